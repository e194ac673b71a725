/*
 * bool_tori_test.cpp: booleans of tessellated tori lying in one plane and
 * overlapping, whose grids put vertices of the two inputs a few distance
 * tolerances apart on their plane of symmetry.  Each result must come out
 * closed (every edge in two faces, run once each way) with a vertex
 * pinched only where the exact boolean of the two polyhedra is pinched
 * too; its volume must be that boolean's (found by columns through the
 * input faces) within what fusing moves, and the analytic tori's within
 * what the tessellation tolerance allows; the three operations agree by
 * inclusion and exclusion, and random points lie as the inputs' windings
 * say.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bool_truth.h"
#include "nmg_fixture.h"
#include "virer/primitives/tor.h"
#include "voziva/nmg_bool.h"

namespace {

const double kR = 10, kr = 3; /* sweep and tube radii of every torus */

/* A region of m holding the torus about (cx, 0, 0), axis z, tessellated
 * for the absolute tolerance absd; null when the slot refused. */
struct nmgregion *tor_region(struct model *m, double cx, double absd, const struct kn_tol *tol)
{
    struct rt_tor_internal t = {};
    t.magic = RT_TOR_INTERNAL_MAGIC;
    t.v[0] = cx;
    t.h[2] = 1;
    t.r_a = t.r_b = kR;
    t.r_h = kr;
    t.a[0] = kR;
    t.b[1] = kR;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_TOR;
    in.idb_meth = &OBJ[ID_TOR];
    in.idb_ptr = &t;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, absd, 0, 0 };
    struct nmgregion *reg = nullptr;
    if (OBJ[ID_TOR].ft_tessellate(&reg, m, &in, &tt, tol) != 0)
        return nullptr;
    return reg;
}

/* Half the height of the analytic torus about (cx, 0, 0) over (x, y);
 * 0 outside it. */
double half_height(double cx, double x, double y)
{
    double d = std::hypot(x - cx, y) - kR;
    double h2 = kr * kr - d * d;
    return h2 > 0 ? std::sqrt(h2) : 0;
}

/* Volume of op on the analytic tori about the origin and (cx, 0, 0): both
 * are symmetric in z, so each column's part is an interval about z = 0 and
 * the volume is a plane integral, taken by the midpoint rule on n x n
 * cells of the common box. */
double analytic_volume(int op, double cx, int n)
{
    double x0 = -kR - kr, x1 = cx + kR + kr, y0 = -kR - kr, y1 = kR + kr;
    double dx = (x1 - x0) / n, dy = (y1 - y0) / n, sum = 0;
    for (int i = 0; i < n; i++) {
        double x = x0 + (i + 0.5) * dx;
        for (int j = 0; j < n; j++) {
            double y = y0 + (j + 0.5) * dy;
            double a = half_height(0, x, y), b = half_height(cx, x, y);
            sum += op == NMG_BOOL_ADD     ? std::max(a, b)
                   : op == NMG_BOOL_ISECT ? std::min(a, b)
                                          : std::max(a - b, 0.0);
        }
    }
    return 2 * sum * dx * dy;
}

/* Volume of op on the closed polygons pa and pb, their own boolean:
 * each column of an n x n grid over box lo..hi crosses the faces of each
 * input at heights that pair into the input's intervals; the op on the
 * two interval sets gives the column's length (midpoint rule in x and y,
 * faces found through a bucket grid of their xy boxes). */
double polyhedral_volume(const std::vector<bt::Poly> &pa, const std::vector<bt::Poly> &pb,
                         int op, const double lo[2], const double hi[2], int n)
{
    const int g = 128;
    std::vector<std::vector<std::pair<int, const bt::Poly *>>> bucket((size_t)g * g);
    auto cell = [&](double v, int k) {
        int c = (int)((v - lo[k]) / (hi[k] - lo[k]) * g);
        return std::clamp(c, 0, g - 1);
    };
    for (int which = 0; which < 2; which++)
        for (const bt::Poly &q : which ? pb : pa) {
            double b0[2] = { 1e300, 1e300 }, b1[2] = { -1e300, -1e300 };
            for (const bt::P3 &v : q)
                for (int k = 0; k < 2; k++) {
                    b0[k] = std::min(b0[k], v[k]);
                    b1[k] = std::max(b1[k], v[k]);
                }
            for (int i = cell(b0[0], 0); i <= cell(b1[0], 0); i++)
                for (int j = cell(b0[1], 1); j <= cell(b1[1], 1); j++)
                    bucket[(size_t)i * g + j].push_back({ which, &q });
        }
    double dx = (hi[0] - lo[0]) / n, dy = (hi[1] - lo[1]) / n, sum = 0;
    std::vector<std::pair<double, int>> ev;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            double x = lo[0] + (i + 0.5) * dx, y = lo[1] + (j + 0.5) * dy;
            ev.clear();
            for (const auto &e : bucket[(size_t)cell(x, 0) * g + cell(y, 1)]) {
                const bt::Poly &q = *e.second;
                bool in = false;
                for (size_t a = 0, b = q.size() - 1; a < q.size(); b = a++)
                    if ((q[a][1] > y) != (q[b][1] > y) &&
                        x < q[b][0] + (q[a][0] - q[b][0]) * (y - q[b][1]) / (q[a][1] - q[b][1]))
                        in = !in;
                if (!in)
                    continue;
                bt::P3 nrm = bt::cross(bt::sub(q[1], q[0]), bt::sub(q[2], q[0]));
                if (nrm[2] == 0)
                    continue;
                ev.push_back({ q[0][2] - (nrm[0] * (x - q[0][0]) + nrm[1] * (y - q[0][1])) / nrm[2],
                               e.first });
            }
            std::sort(ev.begin(), ev.end());
            bool in[2] = { false, false };
            for (size_t k = 0; k + 1 < ev.size(); k++) {
                in[ev[k].second] = !in[ev[k].second];
                bool keep = op == NMG_BOOL_ADD     ? (in[0] || in[1])
                            : op == NMG_BOOL_ISECT ? (in[0] && in[1])
                                                   : (in[0] && !in[1]);
                if (keep)
                    sum += ev[k + 1].first - ev[k].first;
            }
        }
    return sum * dx * dy;
}

/* What a result's surface is as a closed manifold, read from the OT_SAME
 * loops of s: the first broken edge rule ("" when none: every edge run by
 * exactly two loop uses, in opposite directions) and the vertices whose
 * corners (the two edges of each loop use there) form more than one cycle,
 * two cones instead of one disk. */
struct Manifold {
    std::string edge_fault;
    std::vector<bt::P3> pinched;
};

Manifold manifold_of(const struct shell *s)
{
    Manifold out;
    std::map<const struct edge *, std::vector<const struct edgeuse *>> uses;
    std::map<const struct vertex *, std::vector<std::pair<const void *, const void *>>> corners;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC) {
                out.edge_fault = "a face loop of one vertex";
                return out;
            }
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                uses[eu->e_p].push_back(eu);
                const struct ku_list *p = eu->l.back;
                if (p == &lu->down_hd)
                    p = p->back;
                const struct edgeuse *prev = (const struct edgeuse *)p;
                corners[eu->vu_p->v_p].push_back({ prev->e_p, eu->e_p });
            }
        }
    }
    for (const auto &u : uses) {
        if (u.second.size() != 2) {
            out.edge_fault = "an edge in " + std::to_string(u.second.size()) + " face loops";
            return out;
        }
        if (u.second[0]->vu_p->v_p == u.second[1]->vu_p->v_p) {
            out.edge_fault = "an edge run twice the same way";
            return out;
        }
    }
    for (const auto &c : corners) {
        /* the corners link the vertex's edges; one cycle when a walk from
         * any edge meets them all */
        std::map<const void *, std::vector<const void *>> next;
        for (const auto &k : c.second) {
            next[k.first].push_back(k.second);
            next[k.second].push_back(k.first);
        }
        std::set<const void *> seen;
        std::vector<const void *> stack = { c.second[0].first };
        while (!stack.empty()) {
            const void *e = stack.back();
            stack.pop_back();
            if (!seen.insert(e).second)
                continue;
            for (const void *f : next[e])
                stack.push_back(f);
        }
        if (seen.size() != next.size()) {
            const fastf_t *p = c.first->vg_p->coord;
            out.pinched.push_back({ p[0], p[1], p[2] });
        }
    }
    return out;
}

/* 1 when p lies inside the closed polygons ps: the parity of the faces
 * met by the ray from p straight up (crossing-number test in the xy
 * projection, the face's height there from its plane). */
bool inside_up(const std::vector<bt::Poly> &ps, const bt::P3 &p)
{
    int n = 0;
    for (const bt::Poly &q : ps) {
        bool in = false;
        for (size_t i = 0, j = q.size() - 1; i < q.size(); j = i++) {
            if ((q[i][1] > p[1]) != (q[j][1] > p[1]) &&
                p[0] < q[j][0] + (q[i][0] - q[j][0]) * (p[1] - q[j][1]) / (q[i][1] - q[j][1]))
                in = !in;
        }
        if (!in)
            continue;
        bt::P3 nrm = bt::cross(bt::sub(q[1], q[0]), bt::sub(q[2], q[0]));
        if (nrm[2] == 0)
            continue;
        double z = q[0][2] - (nrm[0] * (p[0] - q[0][0]) + nrm[1] * (p[1] - q[0][1])) / nrm[2];
        if (z > p[2])
            n++;
    }
    return n & 1;
}

/* The pieces of op on the input polygons pa, pb that meet the small sphere
 * of radius rho about c: points on a fine grid of azimuth and elevation
 * (the band where nearly level faces cross) in the exact result, counted
 * as connected regions.  Two or more: the exact result itself is pinched
 * at c. */
int exact_pieces(const std::vector<bt::Poly> &pa, const std::vector<bt::Poly> &pb, int op,
                 const bt::P3 &c, double rho)
{
    /* a ray up from a point of the sphere meets only faces over the
     * sphere's xy square */
    auto near = [&](const std::vector<bt::Poly> &ps) {
        std::vector<bt::Poly> out;
        for (const bt::Poly &q : ps) {
            double lo[2] = { 1e300, 1e300 }, hi[2] = { -1e300, -1e300 };
            for (const bt::P3 &v : q)
                for (int k = 0; k < 2; k++) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            if (lo[0] <= c[0] + rho && hi[0] >= c[0] - rho && lo[1] <= c[1] + rho &&
                hi[1] >= c[1] - rho)
                out.push_back(q);
        }
        return out;
    };
    std::vector<bt::Poly> na = near(pa), nb = near(pb);
    const int naz = 360, nel = 241; /* elevations -30 .. 30 degrees */
    std::vector<char> in((size_t)naz * nel);
    for (int i = 0; i < naz; i++)
        for (int j = 0; j < nel; j++) {
            double az = (i + 0.5) * 2 * M_PI / naz, el = (j - (nel - 1) / 2) * M_PI / 720;
            bt::P3 p = { c[0] + rho * std::cos(el) * std::cos(az),
                         c[1] + rho * std::cos(el) * std::sin(az), c[2] + rho * std::sin(el) };
            bool ia = inside_up(na, p), ib = inside_up(nb, p);
            in[(size_t)i * nel + j] = op == NMG_BOOL_ADD     ? (ia || ib)
                                      : op == NMG_BOOL_ISECT ? (ia && ib)
                                                             : (ia && !ib);
        }
    int pieces = 0;
    std::vector<char> seen(in.size());
    for (size_t start = 0; start < in.size(); start++) {
        if (!in[start] || seen[start])
            continue;
        pieces++;
        std::vector<size_t> stack = { start };
        seen[start] = 1;
        while (!stack.empty()) {
            size_t k = stack.back();
            stack.pop_back();
            int i = (int)(k / nel), j = (int)(k % nel);
            const int nb4[4][2] = { { (i + 1) % naz, j }, { (i + naz - 1) % naz, j }, { i, j + 1 },
                                    { i, j - 1 } };
            for (const auto &q : nb4) {
                if (q[1] < 0 || q[1] >= nel)
                    continue;
                size_t m = (size_t)q[0] * nel + q[1];
                if (in[m] && !seen[m]) {
                    seen[m] = 1;
                    stack.push_back(m);
                }
            }
        }
    }
    return pieces;
}

class BoolTori : public NmgModel {
  protected:
    /* op on the tessellated tori about the origin and (cx, 0, 0): the
     * result's shell, null for a failure or an empty result (*failed
     * tells which); the inputs' faces as polygons in *pa and *pb. */
    const struct shell *boolean(int op, double cx, double absd, bool *failed,
                                std::vector<bt::Poly> *pa = nullptr,
                                std::vector<bt::Poly> *pb = nullptr)
    {
        nmg_km(m);
        m = nmg_mm();
        struct nmgregion *a = tor_region(m, 0, absd, &tol);
        struct nmgregion *b = tor_region(m, cx, absd, &tol);
        EXPECT_TRUE(a && b);
        *failed = true;
        if (!a || !b)
            return nullptr;
        if (pa)
            *pa = bt::polys(NMG_LIST_FIRST(struct shell, &a->s_hd));
        if (pb)
            *pb = bt::polys(NMG_LIST_FIRST(struct shell, &b->s_hd));
        struct nmgregion *res = nullptr;
        kt::LogCapture cap; /* the boolean's progress lines stay out of the test's output */
        *failed = nmg_do_bool_status(a, b, op, &res, nullptr, &tol) != NMG_BOOL_DONE;
        if (*failed || !res)
            return nullptr;
        return NMG_LIST_FIRST(struct shell, &res->s_hd);
    }
};

const char *op_name(int op)
{
    return op == NMG_BOOL_ADD ? "union" : op == NMG_BOOL_ISECT ? "intersection" : "subtraction";
}

TEST_F(BoolTori, CoplanarOverlappingToriMakeClosedSolidsOfTheirVolumes)
{
    struct Row {
        int op;
        double cx, absd;
    };
    const Row rows[] = {
        { NMG_BOOL_SUB, 5, 0.03 },   { NMG_BOOL_SUB, 5, 0.05 }, { NMG_BOOL_SUB, 5, 0.1 },
        { NMG_BOOL_ADD, 5, 0.05 },   { NMG_BOOL_ISECT, 5, 0.05 },
        { NMG_BOOL_ADD, 3, 0.03 },   { NMG_BOOL_SUB, 3, 0.03 }, { NMG_BOOL_ISECT, 3, 0.03 },
        { NMG_BOOL_ADD, 3, 0.05 },   { NMG_BOOL_SUB, 3, 0.05 }, { NMG_BOOL_ISECT, 3, 0.05 },
        { NMG_BOOL_SUB, 4, 0.02 },
    };
    /* a tessellated torus strays from the analytic one by at most the
     * chord sag of its sweep and of its tube, each within the tolerance;
     * the result's volume can differ from the analytic boolean's by no
     * more than that depth over both inputs' surfaces, plus the
     * quadrature's own error */
    const double area = 4 * M_PI * M_PI * kR * kr;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(op_name(row.op)) + " with the torus at x " +
                     std::to_string(row.cx) + ", tolerance " + std::to_string(row.absd));
        bool failed = false;
        std::vector<bt::Poly> pa, pb;
        const struct shell *s = boolean(row.op, row.cx, row.absd, &failed, &pa, &pb);
        ASSERT_FALSE(failed);
        ASSERT_NE(s, nullptr);
        /* a vertex may be pinched only where the exact result of the two
         * polyhedra is: where rings of the two grids cross at one height
         * on a ridge of both, the difference is two wedges meeting at the
         * crossing */
        Manifold mf = manifold_of(s);
        EXPECT_EQ(mf.edge_fault, "");
        for (const bt::P3 &v : mf.pinched)
            EXPECT_GE(exact_pieces(pa, pb, row.op, v, 0.005), 2)
                << "pinched at (" << v[0] << ", " << v[1] << ", " << v[2] << ")";
        /* and the judge tells a plain vertex of the result from those */
        const fastf_t *v0 = NMG_LIST_FIRST(struct edgeuse,
                                           &NMG_LIST_FIRST(struct loopuse,
                                                           &NMG_LIST_FIRST(struct faceuse, &s->fu_hd)
                                                                ->lu_hd)
                                                ->down_hd)
                                ->vu_p->v_p->vg_p->coord;
        EXPECT_EQ(exact_pieces(pa, pb, row.op, { v0[0], v0[1], v0[2] }, 0.005), 1);
        double got = bt::volume(bt::polys(s));
        EXPECT_NEAR(got, analytic_volume(row.op, row.cx, 1500), 2 * row.absd * 2 * area + 0.5);
        /* against the boolean of the two polyhedra themselves: vertices the
         * boolean fuses move by about the distance tolerance over both
         * surfaces; the columns' own error is far below that */
        const double lo[2] = { -kR - kr, -kR - kr }, hi[2] = { row.cx + kR + kr, kR + kr };
        EXPECT_NEAR(got, polyhedral_volume(pa, pb, row.op, lo, hi, 1000),
                    tol.dist * 2 * area + 0.1);
        check("after the boolean");
    }
}

TEST_F(BoolTori, TheThreeOperationsAgreeAndPlacePointsAsTheInputsDo)
{
    const double absd = 0.05;
    for (double cx : { 3.0, 5.0 }) {
        SCOPED_TRACE("torus at x " + std::to_string(cx));
        double vol[3] = {};
        const int ops[3] = { NMG_BOOL_ADD, NMG_BOOL_ISECT, NMG_BOOL_SUB };
        double va = 0, vb = 0;
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(op_name(ops[k]));
            bool failed = false;
            std::vector<bt::Poly> pa, pb;
            const struct shell *s = boolean(ops[k], cx, absd, &failed, &pa, &pb);
            ASSERT_FALSE(failed);
            ASSERT_NE(s, nullptr);
            va = bt::volume(pa);
            vb = bt::volume(pb);
            vol[k] = bt::volume(bt::polys(s));
            bt::P3 lo = { -kR - kr - 1, -kR - kr - 1, -kr - 1 };
            bt::P3 hi = { cx + kR + kr + 1, kR + kr + 1, kr + 1 };
            EXPECT_EQ(bt::wrong_points(s, pa, pb, ops[k], lo, hi, 300, 10 * tol.dist), 0);
        }
        EXPECT_NEAR(vol[0] + vol[1], va + vb, 1e-6 * (va + vb));
        EXPECT_NEAR(vol[2], va - vol[1], 1e-6 * va);
    }
}

} // namespace
