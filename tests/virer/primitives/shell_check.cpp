/*
 * shell_check.cpp: the independent shell checks of shell_check.h, walking
 * the model's lists and links directly.
 *
 * Invariant: read only; a missing record is reported as a fault, never
 * followed.
 */
#include "shell_check.h"

#include <math.h>

#include <string.h>

#include <map>
#include <set>
#include <utility>

#include "ku/malloc.h"
#include "virer/functab.h"

namespace shell_check {

namespace {

// Follows the forward link only. The lists are circular, so a walk ends on meeting its head again,
// not on null.
const struct ku_list *next(const struct ku_list *l)
{
    return l->forw;
}

/* The loop lu as its edgeuses' start uses. */
bool collect_loop(const struct loopuse *lu, std::vector<const struct vertexuse *> &vus, Shell &sh)
{
    // The magic of the first entry tells what the loop holds. A loop on a lone vertex has a
    // vertexuse here, and an empty list leads back to its head; neither may be cast to an edgeuse.
    const struct ku_list *dh = &lu->down_hd;
    if (next(dh)->magic != NMG_EDGEUSE_MAGIC) {
        sh.fault = "loop without edges";
        return false;
    }
    for (const struct ku_list *l = next(dh); l != dh; l = next(l)) {
        // The cast relies on the list link being the first member of the edgeuse; the same holds
        // for the loopuse, faceuse and shell casts below.
        const struct edgeuse *eu = (const struct edgeuse *)l;
        if (!eu->vu_p || !eu->vu_p->v_p) {
            sh.fault = "edgeuse without a vertex";
            return false;
        }
        // Checked above, so later code may follow v_p of a collected use without testing it.
        vus.push_back(eu->vu_p);
    }
    return true;
}

/* Every loop of fu: the first in f.vus, the others in f.more. */
bool collect_face(const struct faceuse *fu, Face &f, Shell &sh)
{
    f.fu = fu;
    const struct ku_list *lh = &fu->lu_hd;
    if (next(lh) == lh) {
        sh.fault = "faceuse without a loop";
        return false;
    }
    if (!collect_loop((const struct loopuse *)next(lh), f.vus, sh))
        return false;
    // Starts at the second loop, as the first is already in f.vus. Each further loop, such as the
    // rim of a hole, counts in extra_loops.
    for (const struct ku_list *l = next(next(lh)); l != lh; l = next(l)) {
        sh.extra_loops++;
        f.more.emplace_back();
        if (!collect_loop((const struct loopuse *)l, f.more.back(), sh))
            return false;
    }
    return true;
}

/* The edgeuse starting at the loop's use i. */
const struct edgeuse *eu_of(const std::vector<const struct vertexuse *> &vus, size_t i)
{
    // Valid because collect_loop stores only uses it reached through an edgeuse, so the parent
    // pointer names that edgeuse.
    return vus[i]->up.eu_p;
}

} // namespace

// A vertex without geometry gives NaN coordinates, which fail the comparisons of plane_fault. The
// array is static so that the returned pointer stays valid.
const double *at(const struct vertexuse *vu)
{
    static const double nowhere[3] = { NAN, NAN, NAN };
    if (!vu->v_p->vg_p)
        return nowhere;
    return vu->v_p->vg_p->coord;
}

// Stops at the first fault, leaving the faces gathered so far and the edge and vertex counts
// unset, so a caller must look at fault before using the rest. The result points into the model
// and must not outlive it.
Shell collect(const struct nmgregion *r)
{
    Shell sh;
    std::set<const void *> edges, verts;
    for (const struct ku_list *sl = next(&r->s_hd); sl != &r->s_hd; sl = next(sl)) {
        sh.shells++;
        const struct shell *s = (const struct shell *)sl;
        for (const struct ku_list *fl = next(&s->fu_hd); fl != &s->fu_hd; fl = next(fl)) {
            const struct faceuse *fu = (const struct faceuse *)fl;
            Face f;
            if (!collect_face(fu, f, sh))
                return sh;
            // Edges and vertices are counted from the OT_SAME side and told apart by address, so
            // two vertices at one position that are not fused count as two.
            if (fu->orientation == OT_SAME) {
                for (const auto *vus : f.loops())
                    for (size_t i = 0; i < vus->size(); i++) {
                        edges.insert(eu_of(*vus, i)->e_p);
                        verts.insert((*vus)[i]->v_p);
                    }
                sh.same.push_back(f);
            } else if (fu->orientation == OT_OPPOSITE) {
                sh.opposite.push_back(f);
            } else {
                sh.unoriented++;
            }
        }
    }
    sh.edges = (int)edges.size();
    sh.vertices = (int)verts.size();
    return sh;
}

// Works on topology alone and reads no coordinates. In a closed tetrahedron the 4 faces give 12
// directed runs, two opposite ones for each of its 6 edges. A shell without faces passes, so
// callers check the shell count as well.
std::string closed_fault(const Shell &sh)
{
    if (!sh.fault.empty())
        return sh.fault;
    if (sh.unoriented)
        return "unoriented faceuse";
    /* directed runs of the OT_SAME loops, and the uses of each edge */
    std::map<std::pair<const void *, const void *>, int> runs;
    std::map<const struct edge *, std::vector<const struct edgeuse *>> uses;
    std::map<const struct edge *, std::set<const struct faceuse *>> faces_of;
    for (const Face &f : sh.same)
        for (const auto *vus : f.loops())
            for (size_t i = 0; i < vus->size(); i++) {
                // The modulo closes the loop: the last use runs back to the first. A loop of a
                // single use therefore meets a == b and is refused.
                const struct vertex *a = (*vus)[i]->v_p, *b = (*vus)[(i + 1) % vus->size()]->v_p;
                if (a == b)
                    return "edge from a vertex to itself";
                const struct edgeuse *eu = eu_of(*vus, i);
                // The mate runs the same edge backwards, so its start vertex must be the end of
                // this run.
                if (eu->eumate_p->vu_p->v_p != b)
                    return "edgeuse mate does not end the run";
                runs[{ a, b }]++;
                faces_of[eu->e_p].insert(f.fu);
            }
    for (const auto &r : runs) {
        // Two faces wound consistently cross their common edge in opposite directions. The same
        // direction twice means one of them is turned over or a third face joins in.
        if (r.second != 1)
            return "an edge run twice the same way";
        if (!runs.count({ r.first.second, r.first.first }))
            return "an edge run only one way (open shell)";
    }
    for (const auto &e : faces_of) {
        // A set of faceuses, so an edge that one face uses twice counts as one face and is
        // refused.
        if (e.second.size() != 2)
            return "an edge not in exactly two faces";
        /* the fan: every use on the edge, mates and radials closing */
        const struct edgeuse *start = e.first->eu_p, *p = start;
        // Going to the mate and then its radial moves to the next face around the edge. With two
        // faces the walk takes one step away and the next returns to start, leaving n at 1. The
        // limit of 16 ends a walk that never returns.
        int n = 0;
        do {
            if (p->e_p != e.first || p->radial_p->radial_p != p || p->eumate_p->eumate_p != p)
                return "broken radial fan";
            p = p->eumate_p->radial_p;
        } while (p != start && ++n < 16);
        if (n + 1 != 2)
            return "edge fan of other than two faces";
    }
    /* each vertex's corners chain into one cycle */
    std::map<const struct vertex *, std::map<const void *, const void *>> corners;
    for (const Face &f : sh.same)
        for (const auto *vus : f.loops()) {
            size_t n = vus->size();
            for (size_t i = 0; i < n; i++) {
                // Maps the neighbour before the vertex to the one after it, for each corner. The
                // face across the edge to nxt arrives from nxt, so following the map steps from
                // face to face around the vertex.
                auto &c = corners[(*vus)[i]->v_p];
                const void *prev = (*vus)[(i + n - 1) % n]->v_p, *nxt = (*vus)[(i + 1) % n]->v_p;
                if (c.count(prev))
                    return "vertex met twice from one neighbour";
                c[prev] = nxt;
            }
        }
    for (const auto &v : corners) {
        const void *k = v.second.begin()->first;
        size_t len = 0;
        do {
            auto it = v.second.find(k);
            if (it == v.second.end())
                return "vertex fan not closed";
            k = it->second;
            len++;
        } while (k != v.second.begin()->first && len <= v.second.size());
        // With three faces a->b, b->c, c->a the chain returns after 3 steps and covers all 3
        // corners. Two cones joined at their tips have 6 corners there but the chain closes after
        // 3, so the vertex is refused.
        if (len != v.second.size())
            return "non-manifold vertex (fans of several disks)";
    }
    return "";
}

// Sums signed tetrahedra from the origin to a fan of triangles over each loop. Outward winding
// gives a positive volume, and hole loops, wound the other way, subtract. The sum is a volume only
// for a closed shell. For the tetrahedron on the origin and the three unit points only the slanted
// face counts, giving 1/6.
long double volume(const Shell &sh)
{
    long double vol = 0;
    for (const Face &f : sh.same)
        for (const auto *vus : f.loops()) {
            const double *o = at((*vus)[0]);
            for (size_t i = 1; i + 1 < vus->size(); i++) {
                const double *a = at((*vus)[i]), *b = at((*vus)[i + 1]);
                long double cx = (long double)a[1] * b[2] - (long double)a[2] * b[1];
                long double cy = (long double)a[2] * b[0] - (long double)a[0] * b[2];
                long double cz = (long double)a[0] * b[1] - (long double)a[1] * b[0];
                vol += (o[0] * cx + o[1] * cy + o[2] * cz) / 6;
            }
        }
    return vol;
}

// Calls f once for each vertex, however many faces share it. The maximum starts at 0, so a shell
// without faces, or values that are all negative, give 0.
double max_over_vertices(const Shell &sh, const std::function<double(const double p[3])> &f)
{
    double worst = 0;
    std::set<const struct vertex *> seen;
    for (const Face &fc : sh.same)
        for (const auto *vus : fc.loops())
            for (const struct vertexuse *vu : *vus)
                if (seen.insert(vu->v_p).second) {
                    double x = f(at(vu));
                    if (!(x <= worst))
                        worst = x;
                }
    return worst;
}

double max_over_edge_midpoints(const Shell &sh, const std::function<double(const double p[3])> &f)
{
    double worst = 0;
    for (const Face &fc : sh.same)
        for (const auto *vus : fc.loops())
            for (size_t i = 0; i < vus->size(); i++) {
                // The modulo takes in the closing edge. An edge shared by two faces is measured
                // from both, which does not change a maximum.
                const double *a = at((*vus)[i]), *b = at((*vus)[(i + 1) % vus->size()]);
                double m[3] = { (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2 };
                double x = f(m);
                if (!(x <= worst))
                    worst = x;
            }
    return worst;
}

double max_over_face_centroids(const Shell &sh, const std::function<double(const double p[3])> &f)
{
    double worst = 0;
    for (const Face &fc : sh.same) {
        double m[3] = { 0, 0, 0 };
        // The mean of the first loop's vertices, not the centroid of the area; further loops are
        // left out.
        for (const struct vertexuse *vu : fc.vus)
            for (int k = 0; k < 3; k++)
                m[k] += at(vu)[k] / fc.vus.size();
        double x = f(m);
        if (!(x <= worst))
            worst = x;
    }
    return worst;
}

// Newell's sum over the first loop, which also works for loops that are not convex or not quite
// flat. The unit square run counterclockwise in xy sums to (0, 0, 2), twice its area, and gives
// (0, 0, 1). A loop without area gives the zero vector instead of a division by zero.
void winding_normal(const Face &f, double n[3])
{
    long double s[3] = { 0, 0, 0 };
    for (size_t i = 0; i < f.vus.size(); i++) {
        const double *a = at(f.vus[i]), *b = at(f.vus[(i + 1) % f.vus.size()]);
        s[0] += ((long double)a[1] - b[1]) * ((long double)a[2] + b[2]);
        s[1] += ((long double)a[2] - b[2]) * ((long double)a[0] + b[0]);
        s[2] += ((long double)a[0] - b[0]) * ((long double)a[1] + b[1]);
    }
    long double len = sqrtl(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (int k = 0; k < 3; k++)
        n[k] = len > 0 ? (double)(s[k] / len) : 0.0;
}

namespace {

/* The normal a use carries, or null. */
const double *use_normal(const struct vertexuse *vu)
{
    // The attribute is a union, so its magic must be read before the plane member is used.
    if (!vu->a.magic_p || *vu->a.magic_p != NMG_VERTEXUSE_A_PLANE_MAGIC)
        return nullptr;
    return vu->a.plane_p->N;
}

std::string check_use(const struct vertexuse *vu, bool wanted, const double n[3], double sign,
                      double tol)
{
    const double *got = use_normal(vu);
    if (!wanted)
        return got ? "normal on a use that should carry none" : "";
    if (!got)
        return "use without a normal";
    // Written as a negated <= so that a NaN component counts as a fault.
    for (int k = 0; k < 3; k++)
        if (!(fabs(got[k] - sign * n[k]) <= tol))
            return sign > 0 ? "OT_SAME use normal off the analytic normal"
                            : "OT_OPPOSITE use normal not the reverse";
    return "";
}

} // namespace

// For each use, want gets the position and the winding normal, says whether a normal belongs there
// and fills it in. The OT_SAME use must carry it and the mate's uses of the same vertex its
// reverse. Only the first loop of a face is checked.
std::string normal_fault(const Shell &sh, const NormalFn &want, double tol)
{
    for (const Face &f : sh.same) {
        double fn[3];
        winding_normal(f, fn);
        const Face *mate = nullptr;
        for (const Face &o : sh.opposite)
            if (o.fu == f.fu->fumate_p)
                mate = &o;
        if (!mate)
            return "OT_SAME faceuse without its mate";
        for (const struct vertexuse *vu : f.vus) {
            double n[3] = { 0, 0, 0 };
            bool wanted = want(at(vu), fn, n);
            std::string e = check_use(vu, wanted, n, 1.0, tol);
            if (!e.empty())
                return e;
            /* the mate's use of the same vertex */
            for (const struct vertexuse *mu : mate->vus)
                if (mu->v_p == vu->v_p) {
                    e = check_use(mu, wanted, n, -1.0, tol);
                    if (!e.empty())
                        return e;
                }
        }
    }
    return "";
}

std::string plane_fault(const Shell &sh, double dist)
{
    for (const Face &f : sh.same) {
        const struct face *fa = f.fu->f_p;
        if (!fa || !fa->g.magic_p || *fa->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
            return "face without a plane";
        const double *N = fa->g.plane_p->N;
        // The plane is stored for the face, and flip says that the face's own normal is the
        // reverse of the stored one. The limit 0.99 allows about 8 degrees between the two
        // normals.
        double s = fa->flip ? -1.0 : 1.0, wn[3];
        winding_normal(f, wn);
        if (!(s * (N[0] * wn[0] + N[1] * wn[1] + N[2] * wn[2]) > 0.99))
            return "face plane against its winding";
        for (const auto *vus : f.loops())
            for (const struct vertexuse *vu : *vus) {
                const double *p = at(vu);
                // The plane is N . p = N[3], so for a unit N this is the distance of the vertex
                // from it. Hole loops are tested too.
                if (!(fabs(N[0] * p[0] + N[1] * p[1] + N[2] * p[2] - N[3]) <= dist))
                    return "vertex off its face's plane";
            }
    }
    return "";
}

namespace {

/* de Boor's algorithm on n points of dim coordinates (stride dim) of
 * order k with knots kv, at t; the homogeneous result in out[dim]. */
void de_boor(const double *pts, int n, int dim, int stride, int k, const double *kv, double t,
             long double *out)
{
    // Finds the knot span holding t. Stopping at n - 1 puts the end of the domain in the last span
    // instead of past it. With order 2, 3 points and knots 0 0 1 2 2, t = 1.5 gives s = 2 and
    // blends points 1 and 2 half and half.
    int p = k - 1, s = p;
    while (s < n - 1 && !(t < kv[s + 1]))
        s++;
    // Room for order 8 and 4 coordinates; nothing checks this, so callers must keep within it.
    long double d[8][4];
    for (int j = 0; j <= p; j++)
        for (int c = 0; c < dim; c++)
            d[j][c] = pts[(j + s - p) * stride + c];
    // j runs downward because d[j] needs d[j - 1] from the round before.
    for (int r = 1; r <= p; r++)
        for (int j = p; j >= r; j--) {
            long double lo = kv[j + s - p], hi = kv[j + 1 + s - r];
            // Repeated knots can make the interval empty; the weight 0 then avoids dividing by
            // zero.
            long double a = hi > lo ? (t - lo) / (hi - lo) : 0;
            for (int c = 0; c < dim; c++)
                d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
        }
    for (int c = 0; c < dim; c++)
        out[c] = d[p][c];
}

} // namespace

// Reduces each row of control points to one point at u, then treats those points as a curve in v.
// The low bit of pt_type marks rational points and the bits from 5 up give the number of
// coordinates.
void eval_snurb(const struct face_g_snurb *s, double u, double v, double out[3])
{
    int dim = s->pt_type >> 5, rows = s->s_size[0], cols = s->s_size[1];
    bool rational = s->pt_type & 1;
    std::vector<double> col(rows * dim);
    for (int r = 0; r < rows; r++) {
        long double h[4];
        de_boor(&s->ctl_points[r * cols * dim], cols, dim, dim, s->order[0], s->u.knots, u, h);
        for (int c = 0; c < dim; c++)
            col[r * dim + c] = (double)h[c];
    }
    long double h[4];
    de_boor(col.data(), rows, dim, dim, s->order[1], s->v.knots, v, h);
    // Divides by the weight only after both passes, as the weights must be blended along with the
    // coordinates.
    for (int c = 0; c < 3; c++)
        out[c] = (double)(rational ? h[c] / h[dim - 1] : h[c]);
}

void eval_cnurb(const struct edge_g_cnurb *c, double t, double out[3])
{
    int dim = c->pt_type >> 5;
    bool rational = c->pt_type & 1;
    long double h[4];
    de_boor(c->ctl_points, c->c_size, dim, dim, c->order, c->k.knots, t, h);
    // The weight is not an output coordinate. A rational curve with 3 coordinates gives x/w, y/w
    // and 0, so curves in a parameter plane fit the same output.
    int n = rational ? dim - 1 : dim;
    for (int k = 0; k < 3; k++)
        out[k] = k < n ? (double)(rational ? h[k] / h[dim - 1] : h[k]) : 0.0;
}

struct kg_tess_tol ttol_of(double abs, double rel, double norm)
{
    struct kg_tess_tol t = { KG_TESS_TOL_MAGIC, abs, rel, norm };
    return t;
}

void TessRun::init(int id, const void *rec, size_t size)
{
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = id;
    in.idb_meth = &OBJ[id];
    // The internal needs a heap record of its own, since the destructor frees it. The copy is
    // shallow: pointers inside the record still lead to the caller's data, which the caller must
    // not release while this object uses it.
    void *copy = ku_malloc(size, "shell_check record");
    memcpy(copy, rec, size);
    in.idb_ptr = copy;
    m = nmg_mm();
}

TessRun::TessRun(int id, const void *rec, size_t size, const struct kg_tess_tol &ttol,
                 const struct kn_tol &tol)
{
    init(id, rec, size);
    ret = in.idb_meth->ft_tessellate(&r, m, &in, &ttol, &tol);
    // The region is walked only on success; after a refusal sh stays empty and ret carries the
    // result.
    if (ret == 0)
        sh = collect(r);
}

// With nurb false no slot is called, leaving just the record and a new empty model. The shell is
// not collected in either case.
TessRun::TessRun(int id, const void *rec, size_t size, const struct kn_tol &tol, bool nurb)
{
    init(id, rec, size);
    if (nurb)
        ret = in.idb_meth->ft_tnurb(&r, m, &in, &tol);
}

// Frees the model that sh points into, so faces taken from sh must not be used after this object
// is gone.
TessRun::~TessRun()
{
    nmg_km(m);
    rt_db_free_internal(&in);
}

bool TessRun::model_empty() const
{
    // An empty circular list has its head linked to itself; this tells whether a call left a
    // region behind in the model.
    return m->r_hd.forw == &m->r_hd;
}

} // namespace shell_check
