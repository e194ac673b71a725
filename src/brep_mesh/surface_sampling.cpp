/*
 * surface_sampling.cpp: interior points of one face: the parameter box of
 * its outer loop is subdivided breadth first into patches until each is
 * small and flat enough (for the boundary's segments and, when set, the
 * distance tolerance), one jittered point goes into every leaf clear of
 * the boundary, one near every trim edge's control point, and the points
 * that stay clear of the trims are added with their normals to the face's
 * mesh.  With a distance tolerance the samples are then refined against
 * the face's own triangulation: a triangle whose middle stands off the
 * surface by more than abs gets a sample there.
 *
 * Invariant: the subdivision ends: below MESH_SAMPLE_MAX_DEPTH levels and
 * within the face's point budget (a patch that would pass either stays a
 * leaf, and the patch size reached is logged); the refinement within
 * MESH_SAMPLE_REFINE_ROUNDS rounds and the budget.  Jitter comes from the
 * fixed random table with private cursors, and leaves and points are kept
 * in creation order, so the samples repeat from run to run.
 */
#include "virer/primitives/brep_eval.h"
#include "brep_mesh/crease_lines.h"
#include "brep_mesh/mesher_state.h"

#include "kn/rand.h"
#include "ku/log.h"
#include "nurbs/kon_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory_resource>
#include <unordered_map>

namespace kbm {

using kon::ON_BrepFace;
using kon::ON_Interval;
using kon::ON_Line;
using kon::ON_Surface;

static const double SURFACE_SAMPLING_EPS = 1.0 / 4294967296.0; /* 2^-32 */

struct surface_patch {
    double ulo, uhi, vlo, vhi;
};

struct surface_sampling_info {
    std::vector<ON_2dPoint> leaf_points;
    std::vector<ON_2dPoint> trim_points;
    brep_mesher_state *state = nullptr;
    const ON_Surface *surface = nullptr;
    bool is_planar = false;
    /* Whether the surface is closed in u and in v, asked once per face:
     * each patch split wants it, and the surface answers by sampling. */
    bool closed[2] = { false, false };
    /* Some trim of the face is singular (a pole, an apex). */
    bool singular = false;
    /* The parameter boxes of the face's singular trims. */
    std::vector<ON_BoundingBox> singular_boxes;
    const ON_BrepFace *face = nullptr;
    trim_rtree_2d *face_trim_rtree = nullptr;
    trim_rtree_2d exclusion_rtree;
    double u_min = 0, u_max = 0, v_min = 0, v_max = 0;
    double u_span = 0, u_len_vmin = 0, u_len_vmid = 0, u_len_vmax = 0;
    double v_span = 0, v_len_umin = 0, v_len_umid = 0, v_len_umax = 0;
    double min_edge = DBL_MAX, max_edge = -DBL_MAX, max_deviation = -DBL_MAX;
    /* The flatness a patch of a curved face must reach when a distance
     * tolerance is set (-1: none). */
    double abs_deviation = -1.0;
    std::vector<surface_patch> leaf_boxes;
    /* The subdivision's surface points by their exact parameters: a
     * patch's corners are its parent's side middles, and neighbours share
     * side middles. */
    struct eval_key_hash {
        size_t operator()(const std::pair<uint64_t, uint64_t> &k) const
        {
            uint64_t h = (k.first ^ (k.second * 0x9e3779b97f4a7c15ULL)) * 0xff51afd7ed558ccdULL;
            return (size_t)(h ^ (h >> 32));
        }
    };
    struct eval_value {
        bool ok;
        ON_3dPoint q;
    };
    /* The points' nodes come from an arena freed with the face's
     * sampling: a block per point was most of a lookup's cost. */
    std::pmr::monotonic_buffer_resource evals_arena;
    std::pmr::unordered_map<std::pair<uint64_t, uint64_t>, eval_value, eval_key_hash> evals{
        &evals_arena
    };
};

/* The share of the distance tolerance a patch's middle may stand off the
 * chords across it on a face with a pole or an apex: a triangle over
 * neighbouring patches spans about two of them, which doubles the height,
 * and the jitter adds a little more. */
static const double SURFACE_SAMPLING_ABS_SHARE = 0.5;

/* The share elsewhere: the whole tolerance, the refinement against the
 * face's own triangulation adding a middle wherever a triangle stands off
 * further.  Half of it put twice the samples needed on a torus; under an
 * apex the refinement cannot reach the crowded fans, which keep the
 * finer share. */
static const double SURFACE_SAMPLING_ABS_SHARE_SMOOTH = 1.0;

/* A patch of a face with a pole or an apex within this many of its own
 * widths (in each direction) of a singular trim samples as by the pole:
 * the fans there reach across the first rows of samples, and the
 * refinement skips their triangles.  One width left triangles of a
 * near-spherical hyperboloid 1.03x off; farther out the face samples as
 * a smooth one, which halved the samples of a sphere. */
static const double SURFACE_SAMPLING_POLE_REACH = 2.0;

/* A 2-D point within this share of its direction's span of a crease line
 * lies on it (2^-30, as the crease normals snap). */
static const double SURFACE_SAMPLING_CREASE_TOL = 9.313225746154785e-10;

/* A cursor at the start the table's first value gives. */
static kn_rand_cursor surface_sampling_cursor()
{
    kn_rand_cursor c;
    kn_rand_half_start(&c, kn_rand_half_table[0]);
    return c;
}

static void surface_sampling_tiny(const ON_2dPoint &p, double lo[2], double hi[2])
{
    lo[0] = p.x - SURFACE_SAMPLING_EPS;
    lo[1] = p.y - SURFACE_SAMPLING_EPS;
    hi[0] = p.x + SURFACE_SAMPLING_EPS;
    hi[1] = p.y + SURFACE_SAMPLING_EPS;
}

static double surface_sampling_len3(const ON_Surface *s, double u0, double v0, double u1, double v1,
                                    double u2, double v2)
{
    ON_3dPoint a = s->PointAt(u0, v0), b = s->PointAt(u1, v1), c = s->PointAt(u2, v2);
    return a.DistanceTo(b) + b.DistanceTo(c);
}

struct surface_sampling_cover_ctx {
    const polygon_edge *edge;
    bool refused;
};

static bool surface_sampling_control_point_covered(polygon_edge *hit, void *context)
{
    surface_sampling_cover_ctx *c = (surface_sampling_cover_ctx *)context;
    if (hit == c->edge)
        return true;
    if (hit->bbox.IsPointIn(ON_3dPoint(c->edge->control_point), false)) {
        c->refused = true;
        return false;
    }
    return true;
}

static double surface_sampling_diag(const ON_BoundingBox &b)
{
    return b.IsValid() ? b.Diagonal().Length() : 0.0;
}

static void surface_sampling_control_points(surface_sampling_info &si, int face)
{
    brep_mesher_state &st = *si.state;
    std::vector<polygon_edge *> edges = st.cdt_face_polyedges(face);
    kn_rand_cursor cur = surface_sampling_cursor();
    for (polygon_edge *e : edges) {
        if (!e->has_control_point)
            continue;
        double diag = surface_sampling_diag(e->bbox);
        double L = 0.01 * diag;
        double r1 = kn_rand_half_draw(&cur), r2 = kn_rand_half_draw(&cur);
        ON_2dPoint jp(e->control_point.x + r1 * L, e->control_point.y + r2 * L);
        double lo[2], hi[2];
        surface_sampling_tiny(jp, lo, hi);
        surface_sampling_cover_ctx ctx{ e, false };
        si.face_trim_rtree->search(lo, hi, surface_sampling_control_point_covered, &ctx);
        if (!ctx.refused && mesh_box_finite(lo, hi, 2)) {
            si.exclusion_rtree.insert(lo, hi, e);
            si.trim_points.push_back(jp);
        }
        const ON_BrepTrim *trim = st.brep->Trim(e->trim_index);
        if (trim) {
            ON_3dPoint tp = trim->PointAt(e->trim_start);
            double h = 0.25 * diag;
            double slo[2] = { tp.x - h, tp.y - h }, shi[2] = { tp.x + h, tp.y + h };
            if (mesh_box_finite(slo, shi, 2))
                si.exclusion_rtree.insert(slo, shi, e);
        }
    }
}

static ON_3dPoint *surface_sampling_mesh_point(face_tri_mesh &m, const loop_polygon &poly, int pi)
{
    auto a = poly.poly_to_mesh.find(pi);
    if (a == poly.poly_to_mesh.end())
        return nullptr;
    auto b = m.p2d_to_3d.find(a->second);
    if (b == m.p2d_to_3d.end() || b->second < 0 || (size_t)b->second >= m.points.size())
        return nullptr;
    return m.points[b->second];
}

static void surface_sampling_update_edge_limits(surface_sampling_info &si, face_tri_mesh &m,
                                                const polygon_edge *e)
{
    if (!e->eseg)
        return;
    ON_3dPoint *p0 = surface_sampling_mesh_point(m, *e->polygon, e->v[0]);
    ON_3dPoint *p1 = surface_sampling_mesh_point(m, *e->polygon, e->v[1]);
    if (!p0 || !p1)
        return;
    double d = p0->DistanceTo(*p1);
    si.min_edge = std::min(si.min_edge, d);
    si.max_edge = std::max(si.max_edge, d);
    const edge_segment *s = e->eseg;
    if (s->edge_kind == 1 && e->next && e->next->eseg && e->next->eseg->edge_kind == 1 &&
        s->curve) {
        ON_3dPoint mid = s->curve->PointAt((s->t_begin + s->t_end) / 2.0);
        double dev = ON_Line(*p0, *p1).DistanceTo(mid);
        if (std::isfinite(dev))
            si.max_deviation = std::max(si.max_deviation, dev);
    }
}

static void surface_sampling_tol_calc(surface_sampling_info &si, int face)
{
    const ON_Surface *s = si.surface;
    double tol = std::min(0.001 * surface_sampling_diag(s->BoundingBox()), 0.05);
    si.is_planar = s->IsPlanar(nullptr, tol);
    for (int k = 0; si.face && k < si.face->LoopCount(); k++)
        for (int j = 0; si.face->Loop(k) && j < si.face->Loop(k)->TrimCount(); j++) {
            const ON_BrepTrim *t = si.face->Loop(k)->Trim(j);
            si.singular = si.singular || !t || t->m_type == ON_BrepTrim::singular;
            if (t && t->m_type == ON_BrepTrim::singular)
                si.singular_boxes.push_back(t->BoundingBox());
        }
    if (!si.is_planar && mesh_value_set(si.state->tol.abs))
        si.abs_deviation =
            (si.singular ? SURFACE_SAMPLING_ABS_SHARE : SURFACE_SAMPLING_ABS_SHARE_SMOOTH) *
            si.state->tol.abs;
    si.face_trim_rtree = &si.state->rtree_2d(face);
    s->GetDomain(0, &si.u_min, &si.u_max);
    s->GetDomain(1, &si.v_min, &si.v_max);
    si.u_span = std::fabs(si.u_max - si.u_min);
    si.v_span = std::fabs(si.v_max - si.v_min);
    double um = (si.u_min + si.u_max) / 2.0, vm = (si.v_min + si.v_max) / 2.0;
    si.u_len_vmin = surface_sampling_len3(s, si.u_min, si.v_min, um, si.v_min, si.u_max, si.v_min);
    si.u_len_vmid = surface_sampling_len3(s, si.u_min, vm, um, vm, si.u_max, vm);
    si.u_len_vmax = surface_sampling_len3(s, si.u_min, si.v_max, um, si.v_max, si.u_max, si.v_max);
    si.v_len_umin = surface_sampling_len3(s, si.u_min, si.v_min, si.u_min, vm, si.u_min, si.v_max);
    si.v_len_umid = surface_sampling_len3(s, um, si.v_min, um, vm, um, si.v_max);
    si.v_len_umax = surface_sampling_len3(s, si.u_max, si.v_min, si.u_max, vm, si.u_max, si.v_max);

    surface_sampling_control_points(si, face);

    face_tri_mesh &m = si.state->mesh(face);
    loop_polygon &outer = m.outer_loop;
    if (outer.poly_edges.empty())
        return;
    const polygon_edge *first = *outer.poly_edges.begin(), *e = first;
    size_t steps = 0;
    do {
        if (++steps > outer.poly_edges.size()) {
            ku_log("\nsinfo_tol_calc: ERROR! encountered infinite loop\n");
            return;
        }
        surface_sampling_update_edge_limits(si, m, e);
        e = e->next;
    } while (e && e != first);
}

/* Estimated 3-D length of the patch side from ulo to uhi at v (dir 0), or
 * from vlo to vhi at u (dir 1). */
static double surface_sampling_side(const surface_sampling_info &si, int dir, double lo, double hi,
                                    double at)
{
    double amin = dir ? si.u_min : si.v_min, amax = dir ? si.u_max : si.v_max;
    double lmin = dir ? si.v_len_umin : si.u_len_vmin;
    double lmid = dir ? si.v_len_umid : si.u_len_vmid;
    double lmax = dir ? si.v_len_umax : si.u_len_vmax;
    double span = dir ? si.v_span : si.u_span;
    double h = std::fabs((amax - amin) / 2.0);
    double len;
    if (std::fabs(amax - at) <= std::fabs(at - amin)) {
        double t = h > 0 ? std::fabs(amax - at) / h : 0.0;
        len = (1 - t) * lmax + t * lmid;
    } else {
        double t = h > 0 ? std::fabs(at - amin) / h : 0.0;
        len = (1 - t) * lmin + t * lmid;
    }
    return span > 0 ? len * (hi - lo) / span : 0.0;
}

static bool surface_sampling_collect(polygon_edge *hit, void *context)
{
    ((trim_edge_set *)context)->insert(hit);
    return true;
}

static bool surface_sampling_disjoint(const ON_BoundingBox &a, const double lo[3],
                                      const double hi[3])
{
    for (int d = 0; d < 3; d++)
        if (a.m_max[d] < lo[d] || a.m_min[d] > hi[d])
            return true;
    return false;
}

static bool surface_sampling_local_length(double &out, surface_sampling_info &si, int face,
                                          const ON_BoundingBox &box)
{
    ON_3dPoint c = box.Center();
    double lo[3], hi[3];
    for (int d = 0; d < 3; d++) {
        double half = (box.m_max[d] - box.m_min[d]) / 2.0 * 1.1;
        lo[d] = c[d] - half;
        hi[d] = c[d] + half;
    }
    trim_edge_set hits;
    si.state->rtree_3d(face).search(lo, hi, surface_sampling_collect, &hits);
    if (hits.empty())
        return false;
    if (hits.size() >= 6) {
        out = si.min_edge;
        return true;
    }
    out = si.max_edge;
    for (const polygon_edge *e : hits) {
        const edge_segment *s = e->eseg;
        if (!s || !s->p_begin || !s->p_end)
            continue;
        ON_BoundingBox sb;
        sb.Set(*s->p_begin, false);
        sb.Set(*s->p_end, true);
        double diag = surface_sampling_diag(sb);
        if (!surface_sampling_disjoint(sb, lo, hi) && diag > 0.0005)
            out = std::min(out, diag);
    }
    return true;
}

static double surface_sampling_line_dist(const ON_3dPoint &a, const ON_3dPoint &b,
                                         const ON_3dPoint &p)
{
    return ON_Line(a, b).DistanceTo(p);
}

/* The point brep_surface_normal gives at (u, v) and whether it
 * evaluated, made once per parameter pair for the subdivision. */
static bool surface_sampling_point(surface_sampling_info &si, double u, double v, ON_3dPoint &q)
{
    uint64_t bu, bv;
    std::memcpy(&bu, &u, sizeof bu);
    std::memcpy(&bv, &v, sizeof bv);
    auto key = std::make_pair(bu, bv);
    auto known = si.evals.find(key);
    if (known == si.evals.end()) {
        surface_sampling_info::eval_value e;
        ON_3dVector n;
        e.ok = brep_surface_normal(si.surface, u, v, e.q, n);
        known = si.evals.emplace(key, e).first;
    }
    q = known->second.q;
    return known->second.ok;
}

/* How far the middle of patch p stands off the chord across it in u
 * (*du) and in v (*dv); false when a point does not evaluate. */
static bool surface_sampling_middle_deviation(surface_sampling_info &si, const surface_patch &p,
                                              double *du, double *dv)
{
    double umid = (p.ulo + p.uhi) / 2.0, vmid = (p.vlo + p.vhi) / 2.0;
    const double mu[5] = { umid, umid, p.ulo, p.uhi, umid };
    const double mv[5] = { p.vlo, p.vhi, vmid, vmid, vmid };
    ON_3dPoint q[5];
    for (int k = 0; k < 5; k++)
        if (!surface_sampling_point(si, mu[k], mv[k], q[k]))
            return false;
    *du = surface_sampling_line_dist(q[2], q[3], q[4]);
    *dv = surface_sampling_line_dist(q[0], q[1], q[4]);
    return true;
}

/* The box of patch p's four corners on s; false when one cannot be
 * evaluated. */
static bool surface_sampling_corner_box(surface_sampling_info &si, const surface_patch &p,
                                        ON_BoundingBox &box)
{
    const double cu[4] = { p.ulo, p.uhi, p.uhi, p.ulo }, cv[4] = { p.vlo, p.vlo, p.vhi, p.vhi };
    for (int k = 0; k < 4; k++) {
        ON_3dPoint q;
        if (!surface_sampling_point(si, cu[k], cv[k], q))
            return false;
        box.Set(q, k > 0);
    }
    return true;
}

/* Whether patch p samples as by a pole: on a face with a singular trim
 * (or a loop that lost one), within SURFACE_SAMPLING_POLE_REACH of the
 * patch's own widths of a singular trim's parameter box. */
static bool surface_sampling_by_pole(const surface_sampling_info &si, const surface_patch &p)
{
    if (!si.singular)
        return false;
    if (si.singular_boxes.empty())
        return true; /* a missing trim: no box to keep clear of */
    double du = SURFACE_SAMPLING_POLE_REACH * (p.uhi - p.ulo);
    double dv = SURFACE_SAMPLING_POLE_REACH * (p.vhi - p.vlo);
    for (const ON_BoundingBox &b : si.singular_boxes)
        if (!(b.m_max.x < p.ulo - du || b.m_min.x > p.uhi + du || b.m_max.y < p.vlo - dv ||
              b.m_min.y > p.vhi + dv))
            return true;
    return false;
}

/* Appends the children of patch p to next and returns true, or false for
 * a leaf. */
static bool surface_sampling_split_patch(surface_sampling_info &si, int face,
                                         const surface_patch &p, std::deque<surface_patch> &next,
                                         int depth)
{
    double umid = (p.ulo + p.uhi) / 2.0, vmid = (p.vlo + p.vhi) / 2.0;
    double Lu1 = surface_sampling_side(si, 0, p.ulo, p.uhi, p.vlo);
    double Lu2 = surface_sampling_side(si, 0, p.ulo, p.uhi, p.vhi);
    double Lv1 = surface_sampling_side(si, 1, p.vlo, p.vhi, p.ulo);
    double Lv2 = surface_sampling_side(si, 1, p.vlo, p.vhi, p.uhi);
    double U = (Lu1 + Lu2) / 2.0, V = (Lv1 + Lv2) / 2.0;
    double w = 0.01 * si.max_deviation;
    /* A patch is thin in one direction only when its middle line is short
     * too: both u sides of a patch from pole to pole have no length. */
    bool thin_u = w > Lu1 && w > Lu2 && w > surface_sampling_side(si, 0, p.ulo, p.uhi, vmid);
    bool thin_v = w > Lv1 && w > Lv2 && w > surface_sampling_side(si, 1, p.vlo, p.vhi, umid);
    if (thin_u || thin_v)
        return false;
    /* A distance tolerance splits a curved patch until its middle is
     * flat enough, whatever the boundary's segments are. */
    double dev_u = 0.0, dev_v = 0.0;
    int dev_known = -1; /* evaluated on first need: 1 evaluated, 0 failed */
    auto have_dev = [&]() {
        if (dev_known < 0)
            dev_known = !si.is_planar && surface_sampling_middle_deviation(si, p, &dev_u, &dev_v);
        return dev_known == 1;
    };
    bool by_pole = surface_sampling_by_pole(si, p);
    double abs_dev = si.abs_deviation;
    if (si.singular && !by_pole && abs_dev > 0.0)
        abs_dev = SURFACE_SAMPLING_ABS_SHARE_SMOOTH * si.state->tol.abs;
    bool bent = abs_dev > 0.0 && have_dev() && (dev_u > abs_dev || dev_v > abs_dev);
    if (!bent && si.min_edge > U && si.min_edge > V)
        return false;
    /* With a distance tolerance a flat enough patch away from the
     * boundary is a leaf: only near the boundary do its segments set the
     * spacing.  Splitting every patch down to the face's shortest segment
     * crowded the whole face for one short seam segment.  Round a pole or
     * an apex the parameters shrink and the triangles there need the
     * denser samples. */
    if (si.abs_deviation > 0.0 && !by_pole && dev_known == 1 && depth > 1 && !bent) {
        ON_BoundingBox box;
        bool ok = surface_sampling_corner_box(si, p, box);
        double len = 0.0;
        if (ok && !surface_sampling_local_length(len, si, face, box))
            return false;
    }
    bool su = false, sv = false;
    if (depth == 0 && !si.is_planar) {
        su = sv = true;
    } else if (depth <= 1) {
        su = si.closed[0];
        sv = si.closed[1];
    }
    if (U > 2.0 * V)
        su = true;
    if (V > 2.0 * U)
        sv = true;
    if (!(su && sv) && !si.is_planar && U > si.max_edge && V > si.max_edge)
        su = sv = true;
    if (!(su && sv)) {
        ON_BoundingBox box;
        bool ok = surface_sampling_corner_box(si, p, box);
        double len = 0.0;
        if (ok && surface_sampling_local_length(len, si, face, box) && len > 0 && U > len &&
            V > len)
            su = sv = true;
    }
    /* The boundary's largest sagitta sets the flatness only without a
     * distance tolerance, or by a pole: elsewhere abs does (the bent test
     * above), and at coarse tolerances the halved boundary's sagittas lie
     * well below abs (a torus's tube circle at a third of it), which
     * sampled the face twice as densely in each direction as asked. */
    bool by_boundary = !(abs_dev > 0.0 && !by_pole);
    if (!(su && sv) && !si.is_planar && by_boundary && have_dev()) {
        if (dev_u > si.max_deviation)
            su = true;
        if (dev_v > si.max_deviation)
            sv = true;
    }
    if (bent) {
        su = su || dev_u > abs_dev;
        sv = sv || dev_v > abs_dev;
    }
    if (su && sv) {
        next.push_back({ p.ulo, umid, p.vlo, vmid });
        next.push_back({ p.ulo, umid, vmid, p.vhi });
        next.push_back({ umid, p.uhi, p.vlo, vmid });
        next.push_back({ umid, p.uhi, vmid, p.vhi });
    } else if (su) {
        next.push_back({ p.ulo, umid, p.vlo, p.vhi });
        next.push_back({ umid, p.uhi, p.vlo, p.vhi });
    } else if (sv) {
        next.push_back({ p.ulo, p.uhi, p.vlo, vmid });
        next.push_back({ p.ulo, p.uhi, vmid, p.vhi });
    } else {
        return false;
    }
    return true;
}

static void surface_sampling_subdivide(surface_sampling_info &si, int face, size_t cap)
{
    const kon::ON_BrepLoop *outer = si.face->OuterLoop();
    if (!outer)
        return;
    ON_BoundingBox lb;
    if (!outer->GetBoundingBox(lb) || !lb.IsValid())
        return;
    double a0 = lb.m_min.x, a1 = lb.m_max.x, b0 = lb.m_min.y, b1 = lb.m_max.y;
    double am = (a0 + a1) / 2.0, bm = (b0 + b1) / 2.0;
    si.closed[0] = si.surface->IsClosed(0);
    si.closed[1] = si.surface->IsClosed(1);
    bool cu = si.closed[0], cv = si.closed[1];
    std::deque<surface_patch> level, next;
    if (cu && cv) {
        level = { { a0, am, b0, bm }, { am, a1, b0, bm }, { a0, am, bm, b1 }, { am, a1, bm, b1 } };
    } else if (cu) {
        level = { { a0, am, b0, b1 }, { am, a1, b0, b1 } };
    } else if (cv) {
        level = { { a0, a1, b0, bm }, { a0, a1, bm, b1 } };
    } else {
        level = { { a0, a1, b0, b1 } };
    }
    int depth = 0;
    bool clamped = false;
    while (!level.empty()) {
        surface_patch p = level.front();
        level.pop_front();
        /* Four children more must still fit the budget and the depth. */
        bool room = depth < MESH_SAMPLE_MAX_DEPTH &&
                    si.leaf_boxes.size() + level.size() + next.size() + 4 <= cap;
        if (!room && !clamped) {
            clamped = true;
            ku_log("face %d: surface sampling stops at depth %d with patches of %g x %g\n", face,
                   depth, p.uhi - p.ulo, p.vhi - p.vlo);
        }
        if (!room || !surface_sampling_split_patch(si, face, p, next, depth))
            si.leaf_boxes.push_back(p);
        if (level.empty() && !next.empty()) {
            level.swap(next);
            depth++;
        }
    }
}

struct surface_sampling_near_ctx {
    ON_2dPoint p;
    bool drop;
};

static bool surface_sampling_reject_near_trim(polygon_edge *hit, void *context)
{
    surface_sampling_near_ctx *c = (surface_sampling_near_ctx *)context;
    const loop_polygon *poly = hit->polygon;
    if (!poly || !hit->has_control_point)
        return true;
    int a = hit->v[0], b = hit->v[1];
    if (a < 0 || b < 0 || (size_t)a >= poly->poly_points.size() ||
        (size_t)b >= poly->poly_points.size())
        return true;
    ON_Line seg(ON_3dPoint(poly->poly_points[a]), ON_3dPoint(poly->poly_points[b]));
    double t = 0.0;
    if (!seg.ClosestPointTo(ON_3dPoint(c->p), &t) || t < 0.0 || t > 1.0)
        return true;
    if (seg.DistanceTo(ON_3dPoint(hit->control_point)) > seg.DistanceTo(ON_3dPoint(c->p))) {
        c->drop = true;
        return false;
    }
    return true;
}

/* With a distance tolerance, an interior sample nearer a boundary
 * segment's chord than this share of its length is too near: the share
 * by which the 3-D tree widens a segment's box on either side. */
static const double SURFACE_SAMPLING_NEAR_CHORD = 0.25;

struct surface_sampling_chord_ctx {
    ON_3dPoint p;
    bool near;
};

/* Stops at the first segment whose chord lies within its share of p. */
static bool surface_sampling_near_chord(polygon_edge *hit, void *context)
{
    surface_sampling_chord_ctx *c = (surface_sampling_chord_ctx *)context;
    const edge_segment *s = hit->eseg;
    double t = 0.0;
    if (!s || !s->p_begin || !s->p_end) {
        c->near = true;
        return false;
    }
    ON_Line chord(*s->p_begin, *s->p_end);
    if (!chord.ClosestPointTo(c->p, &t)) {
        c->near = true;
        return false;
    }
    t = std::min(1.0, std::max(0.0, t));
    c->near = c->p.DistanceTo(chord.PointAt(t)) <= SURFACE_SAMPLING_NEAR_CHORD * chord.Length();
    return !c->near;
}

/* True when the interior sample p (its tiny box lo, hi) lies too near the
 * face's boundary in space.  Without a distance tolerance any 3-D box of a
 * boundary segment that holds p drops it.  With one, p must also lie
 * within a quarter chord of that segment: a box is the segment's axis box,
 * and a segment running across the axes fills its box far from itself,
 * which kept samples up to half a chord off long boundary segments and
 * left the triangles bridging the gap further from the surface than
 * asked. */
static bool surface_sampling_near_boundary(surface_sampling_info &si, int face, const ON_3dPoint &p,
                                           const double lo[3], const double hi[3])
{
    trim_rtree_3d &tree = si.state->rtree_3d(face);
    if (si.abs_deviation <= 0.0)
        return tree.search(lo, hi) > 0;
    surface_sampling_chord_ctx ctx{ p, false };
    tree.search(lo, hi, surface_sampling_near_chord, &ctx);
    return ctx.near;
}

static void surface_sampling_add_point(surface_sampling_info &si, int face, const ON_2dPoint &uv,
                                       bool interior)
{
    brep_mesher_state &st = *si.state;
    face_tri_mesh &m = st.mesh(face);
    if (m.points.size() >= MESH_FACE_POINT_BUDGET) {
        st.over_budget(face, "surface sampling", 0.0);
        return;
    }
    ON_3dPoint p;
    ON_3dVector n = ON_3dVector::UnsetVector;
    if (!crease_surface_normal(si.surface, uv.x, uv.y, p, n))
        p = si.surface->PointAt(uv.x, uv.y);
    if (!p.IsValid())
        return;
    if (interior) {
        double lo[3] = { p.x - SURFACE_SAMPLING_EPS, p.y - SURFACE_SAMPLING_EPS,
                         p.z - SURFACE_SAMPLING_EPS };
        double hi[3] = { p.x + SURFACE_SAMPLING_EPS, p.y + SURFACE_SAMPLING_EPS,
                         p.z + SURFACE_SAMPLING_EPS };
        if (surface_sampling_near_boundary(si, face, p, lo, hi))
            return;
    }
    int i2 = m.add_2d_point(uv);
    m.sample_points.insert(i2);
    if (m.m_bRev && n.IsValid())
        n = -n;
    ON_3dPoint *np = new ON_3dPoint(p);
    ON_3dVector *nn = new ON_3dVector(n);
    int i3 = m.add_point(np);
    int ni = m.add_normal(nn);
    st.register_point(np, face, -1, -1, -1, uv.x, uv.y);
    st.register_normal(nn, p, face, -1, -1, -1, uv.x, uv.y);
    m.p2d_to_3d[i2] = i3;
    m.normal_map[i3] = ni;
}

struct surface_sampling_ray_ctx {
    ON_2dPoint p;
    int crossings;
};

/* Counts the edges a ray from p towards +u crosses (half-open in v, so a
 * vertex on the ray counts once). */
static bool surface_sampling_cross(polygon_edge *hit, void *context)
{
    surface_sampling_ray_ctx *c = (surface_sampling_ray_ctx *)context;
    const loop_polygon *poly = hit->polygon;
    int i = hit->v[0], j = hit->v[1];
    if (!poly || i < 0 || j < 0 || (size_t)i >= poly->poly_points.size() ||
        (size_t)j >= poly->poly_points.size())
        return true;
    ON_2dPoint a = poly->poly_points[i], b = poly->poly_points[j];
    if ((a.y > c->p.y) == (b.y > c->p.y))
        return true;
    double x = a.x + (c->p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x > c->p.x)
        c->crossings++;
    return true;
}

/* Inside the face's loop polygons (odd crossings of every loop together):
 * leaf patches cover the outer loop's box, whose corners lie outside a
 * round face. */
static bool surface_sampling_inside(surface_sampling_info &si, const ON_2dPoint &p, double umax)
{
    double lo[2] = { p.x, p.y }, hi[2] = { umax, p.y };
    surface_sampling_ray_ctx ctx{ p, 0 };
    si.face_trim_rtree->search(lo, hi, surface_sampling_cross, &ctx);
    return ctx.crossings % 2 == 1;
}

/* A u beyond every trim edge of the face: the end of the inside test's
 * ray. */
static double surface_sampling_ray_end(surface_sampling_info &si)
{
    ON_BoundingBox all;
    trim_rtree_2d::iterator it;
    for (si.face_trim_rtree->get_first(it); !si.face_trim_rtree->is_null(it);
         si.face_trim_rtree->next(it)) {
        const trim_rtree_2d::branch &br = si.face_trim_rtree->current(it);
        all.Set(ON_3dPoint(br.max[0], br.max[1], 0.0), all.IsValid());
    }
    return all.IsValid() ? all.m_max.x + 1.0 : 0.0;
}

/* Adds the leaf points that lie inside the face and keep clear of the
 * trims (and, when keep_clear, of the exclusion squares and of the
 * boundary in space: add_point's test); the number of points the mesh
 * gained. */
static size_t surface_sampling_add_leaf_points(surface_sampling_info &si, int face, double umax,
                                               bool keep_clear)
{
    face_tri_mesh &m = si.state->mesh(face);
    size_t before = m.points.size();
    for (const ON_2dPoint &p : si.leaf_points) {
        double lo[2], hi[2];
        surface_sampling_tiny(p, lo, hi);
        if ((keep_clear && si.exclusion_rtree.search(lo, hi) > 0) ||
            !surface_sampling_inside(si, p, umax))
            continue;
        surface_sampling_near_ctx ctx{ p, false };
        si.face_trim_rtree->search(lo, hi, surface_sampling_reject_near_trim, &ctx);
        if (!ctx.drop)
            surface_sampling_add_point(si, face, p, keep_clear);
    }
    return m.points.size() - before;
}

static void surface_sampling_add_samples(surface_sampling_info &si, int face)
{
    double umax = surface_sampling_ray_end(si);
    surface_sampling_add_leaf_points(si, face, umax, true);
    for (const ON_2dPoint &p : si.trim_points)
        if (surface_sampling_inside(si, p, umax))
            surface_sampling_add_point(si, face, p, false);
}

/* The face's crease lines into its mesh, and one sample on each line in
 * every leaf patch it passes through (at the height of the patch's own
 * point, which is dropped when it lies within a quarter of the patch of
 * the line): the triangulation joins neighbouring crease samples, so no
 * triangle spans a crease and cuts into the solid there. */
static void surface_sampling_creases(surface_sampling_info &si, face_tri_mesh &m)
{
    for (int dir = 0; dir < 2; dir++) {
        m.creases[dir].clear();
        double lo = dir == 0 ? si.v_min : si.u_min, hi = dir == 0 ? si.v_max : si.u_max;
        double span = dir == 0 ? si.u_span : si.v_span;
        m.crease_tol[dir] = SURFACE_SAMPLING_CREASE_TOL * span;
        if (!si.is_planar)
            m.creases[dir] = crease_lines_of(si.surface, dir, lo, hi);
    }
    if (m.creases[0].empty() && m.creases[1].empty())
        return;
    std::vector<ON_2dPoint> kept, added;
    for (size_t i = 0; i < si.leaf_points.size(); i++) {
        const surface_patch &b = si.leaf_boxes[i];
        ON_2dPoint p = si.leaf_points[i];
        bool near = false;
        for (int dir = 0; dir < 2; dir++) {
            double blo = dir == 0 ? b.ulo : b.vlo, bhi = dir == 0 ? b.uhi : b.vhi;
            for (double c : m.creases[dir]) {
                if (!(blo < c && c <= bhi))
                    continue;
                ON_2dPoint q = p;
                q[dir] = c;
                added.push_back(q);
                near = near || std::fabs(p[dir] - c) < 0.25 * (bhi - blo);
            }
        }
        if (!near)
            kept.push_back(p);
    }
    /* Where two crease lines cross (a corner of the solid) both lines
     * need the point, or their edges there would cross. */
    for (double cu : m.creases[0])
        for (double cv : m.creases[1])
            added.push_back(ON_2dPoint(cu, cv));
    kept.insert(kept.end(), added.begin(), added.end());
    si.leaf_points.swap(kept);
}

/* The parameter-space middle of 2-D triangle t of m when its middle in
 * space stands off the surface by more than tol along the surface's
 * normal there; false otherwise, or when a corner has no vertex or two
 * corners share one (a pole's fan edge). */
static bool surface_sampling_far_middle(const surface_sampling_info &si, const face_tri_mesh &m,
                                        const mesh_tri &t, double tol, ON_2dPoint *uv)
{
    ON_3dPoint c(0.0, 0.0, 0.0);
    ON_2dPoint mid(0.0, 0.0);
    int vid[3];
    for (int k = 0; k < 3; k++) {
        if (t.v[k] < 0 || (size_t)t.v[k] >= m.points_2d.size())
            return false;
        vid[k] = m.vertex_of_2d(t.v[k]);
        if (vid[k] < 0)
            return false;
        c = c + *m.points[vid[k]] * (1.0 / 3.0);
        mid.x += m.points_2d[t.v[k]].x / 3.0;
        mid.y += m.points_2d[t.v[k]].y / 3.0;
    }
    if (vid[0] == vid[1] || vid[1] == vid[2] || vid[0] == vid[2])
        return false;
    ON_3dPoint q;
    ON_3dVector n;
    if (!brep_surface_normal(si.surface, mid.x, mid.y, q, n) || !(n.Length() > 0.0))
        return false;
    if (!(std::fabs((q - c) * n) / n.Length() > tol))
        return false;
    *uv = mid;
    return true;
}

/* A point within this share of the surface's box diagonal of a line lies
 * on it (2^-30: rounding, not shape). */
static const double SURFACE_SAMPLING_STRAIGHT_TOL = 9.313225746154785e-10;

/* Iso-curves sampled across the other direction by the straightness
 * test. */
static const int SURFACE_SAMPLING_STRAIGHT_CURVES = 9;

/* Normals along a line that differ by less than this sine are one. */
static const double SURFACE_SAMPLING_RULING_SINE = 1e-7;

/* Whether every iso-curve of s in direction dir (dir 0: u varies) is a
 * straight segment within tol along which the normal stays the same (the
 * surface is developable: one tangent plane along each line, so a
 * triangle between two lines stands off no further than their ends'
 * chords), tested on iso-curves spread across the other direction; a
 * curve whose ends meet (a closed direction, a pole) is straight only
 * when it is one point.  A ruled surface that twists (a cone between
 * ellipses turned to each other) keeps its samples: the triangles
 * between its lines stood off by more than the rims' chords. */
static bool surface_sampling_straight(const ON_Surface *s, int dir, double tol)
{
    double a0, a1, b0, b1;
    if (!s->GetDomain(dir, &a0, &a1) || !s->GetDomain(1 - dir, &b0, &b1))
        return false;
    auto at = [&](double a, double b) { return dir == 0 ? s->PointAt(a, b) : s->PointAt(b, a); };
    const int n = SURFACE_SAMPLING_STRAIGHT_CURVES;
    for (int i = 0; i < n; i++) {
        double b = b0 + (b1 - b0) * i / (n - 1);
        ON_3dPoint p0 = at(a0, b), p1 = at(a1, b);
        if (!p0.IsValid() || !p1.IsValid())
            return false;
        bool point = !(p0.DistanceTo(p1) > tol);
        ON_3dVector n0 = ON_3dVector::UnsetVector;
        for (double f : { 0.0, 0.25, 0.5, 0.75, 1.0 }) {
            double a = a0 + f * (a1 - a0);
            ON_3dPoint q;
            ON_3dVector n;
            bool normal = dir == 0 ? s->EvNormal(a, b, q, n) : s->EvNormal(b, a, q, n);
            double d = point ? q.DistanceTo(p0) : ON_Line(p0, p1).DistanceTo(q);
            if (!normal || !q.IsValid() || !(d <= tol))
                return false;
            if (point)
                continue;
            if (!n0.IsValid())
                n0 = n;
            else if (!(kon::ON_CrossProduct(n0, n).Length() <= SURFACE_SAMPLING_RULING_SINE) ||
                     !(n0 * n > 0.0))
                return false;
        }
    }
    return true;
}

bool brep_mesher_state::boundary_only(int face)
{
    auto known = boundary_only_faces.find(face);
    if (known != boundary_only_faces.end())
        return known->second;
    const ON_BrepFace *f = brep ? brep->Face(face) : nullptr;
    const ON_Surface *s = f ? f->SurfaceOf() : nullptr;
    bool only = false;
    /* A curved face's fan round a pole or an apex is left to the samples
     * and the refinement round the singular point: from its loops alone it
     * folds.  A plane's does not (a disc sector run into its axis): there
     * the loop's points are the triangulation exactly. */
    bool singular = false, missing = false;
    for (int k = 0; f && k < f->LoopCount(); k++)
        for (int j = 0; f->Loop(k) && j < f->Loop(k)->TrimCount(); j++) {
            const ON_BrepTrim *t = f->Loop(k)->Trim(j);
            missing = missing || !t;
            singular = singular || (t && t->m_type == ON_BrepTrim::singular);
        }
    if (mesh_value_set(tol.abs) && s && f->LoopCount() >= 1 && !missing) {
        double diag = surface_sampling_diag(s->BoundingBox());
        double planar_tol = std::min(0.001 * diag, 0.05);
        /* A plane is its loops' triangulation exactly, holes or not: a
         * point inside only adds triangles. */
        if (s->IsPlanar(nullptr, planar_tol)) {
            only = true;
        } else if (!singular && f->LoopCount() == 1 && diag > 0.0 && std::isfinite(diag)) {
            double tol = SURFACE_SAMPLING_STRAIGHT_TOL * diag;
            bool straight =
                surface_sampling_straight(s, 0, tol) || surface_sampling_straight(s, 1, tol);
            double u0, u1, v0, v1;
            if (straight && s->GetDomain(0, &u0, &u1) && s->GetDomain(1, &v0, &v1))
                only =
                    crease_lines_of(s, 0, v0, v1).empty() && crease_lines_of(s, 1, u0, u1).empty();
        }
    }
    boundary_only_faces[face] = only;
    return only;
}

/* The refinement's answer for one parameter-space triangle: whether its
 * middle stands off, and where. */
struct surface_sampling_far_answer {
    bool far = false;
    ON_2dPoint uv;
};

/* A parameter-space triangle by its corners in their order. */
struct surface_sampling_tri_hash {
    size_t operator()(const mesh_tri &t) const
    {
        uint64_t h = 1469598103934665603ULL;
        for (int k = 0; k < 3; k++)
            h = (h ^ (uint64_t)(uint32_t)t.v[k]) * 1099511628211ULL;
        return (size_t)h;
    }
};
struct surface_sampling_tri_same {
    bool operator()(const mesh_tri &a, const mesh_tri &b) const
    {
        return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2];
    }
};

bool brep_mesher_state::face_surface_size(int face, const ON_Surface *s, double *w, double *h)
{
    auto known = face_sizes.find(face);
    if (known == face_sizes.end()) {
        double sw = 0.0, sh = 0.0;
        bool ok = s->GetSurfaceSize(&sw, &sh);
        known = face_sizes.emplace(face, std::make_pair(std::make_pair(sw, sh), ok)).first;
    }
    *w = known->second.first.first;
    *h = known->second.first.second;
    return known->second.second;
}

size_t brep_mesher_state::refine_face_samples(int face)
{
    const ON_BrepFace *f = brep ? brep->Face(face) : nullptr;
    const ON_Surface *s = f ? f->SurfaceOf() : nullptr;
    double w = 0.0, h = 0.0;
    if (!mesh_value_set(tol.abs) || !s || !face_surface_size(face, s, &w, &h) ||
        !(w >= MESH_SET_MIN) || !(h >= MESH_SET_MIN))
        return 0;
    surface_sampling_info si;
    si.state = this;
    si.surface = s;
    si.face = f;
    surface_sampling_tol_calc(si, face);
    if (si.abs_deviation <= 0.0)
        return 0;
    face_tri_mesh &m = mesh(face);
    if (budget_faces.count(face))
        return 0; /* no point more would be taken */
    double umax = surface_sampling_ray_end(si);
    size_t added = 0;
    std::vector<mesh_tri> kept;
    std::unordered_map<mesh_tri, surface_sampling_far_answer, surface_sampling_tri_hash,
                       surface_sampling_tri_same>
        far; /* by the 2-D corners in their order */
    for (int round = 0; round < MESH_SAMPLE_REFINE_ROUNDS; round++) {
        bool ran = false;
        if (!m.loop_triangles(kept, &ran))
            break; /* the meshing triangulates the face again */
        si.leaf_points.clear();
        for (const mesh_tri &t : m.mapped_cdt_tris) {
            /* Most triangles are the last round's: their answer is kept. */
            auto known = far.find(t);
            if (known == far.end()) {
                surface_sampling_far_answer a;
                a.far = surface_sampling_far_middle(si, m, t, tol.abs, &a.uv);
                known = far.emplace(t, a).first;
            }
            if (known->second.far)
                si.leaf_points.push_back(known->second.uv);
        }
        /* The middle of a triangle too far from the surface lies a third
         * of its height from its edges, on its own side of the boundary.
         * The exclusion squares and the boundary's boxes in space, sized
         * by a long segment (a seam's last one into a pole, a pipe end's
         * circle), refused it just where the triangles across to the
         * first samples stood off. */
        size_t gained = surface_sampling_add_leaf_points(si, face, umax, false);
        if (gained == 0) {
            /* A round that adds nothing made the triangulation the
             * meshing would make: it is taken for it.  Rounds that add
             * points leave the live triangles alone. */
            m.set_loop_triangles(kept);
            m.loops_triangulated = true;
            break;
        }
        added += gained;
    }
    return added;
}

void brep_mesher_state::sample_face_surface(int face)
{
    const ON_BrepFace *f = brep ? brep->Face(face) : nullptr;
    const ON_Surface *s = f ? f->SurfaceOf() : nullptr;
    double w = 0.0, h = 0.0;
    if (!s || !face_surface_size(face, s, &w, &h) || !(w >= MESH_SET_MIN) || !(h >= MESH_SET_MIN))
        return;
    /* Its loops' points alone keep such a face within abs; the refinement
     * below still adds a middle wherever a triangle stands off. */
    if (boundary_only(face))
        return;
    surface_sampling_info si;
    si.state = this;
    si.surface = s;
    si.face = f;
    surface_sampling_tol_calc(si, face);
    face_tri_mesh &m = mesh(face);
    size_t used = m.points.size() + si.trim_points.size();
    size_t cap = used < MESH_FACE_POINT_BUDGET ? MESH_FACE_POINT_BUDGET - used : 0;
    surface_sampling_subdivide(si, face, cap);

    /* A plane that needed no split has nothing inside to follow: its loops
     * alone triangulate it (a box face is two triangles). */
    if (si.is_planar && si.leaf_boxes.size() == 1)
        si.leaf_boxes.clear();
    kn_rand_cursor cur = surface_sampling_cursor();
    std::vector<surface_patch> kept_boxes; /* the leaf of each point, in step */
    for (const surface_patch &b : si.leaf_boxes) {
        double r1 = kn_rand_half_draw(&cur), r2 = kn_rand_half_draw(&cur);
        double cu = (b.ulo + b.uhi) / 2.0, cv = (b.vlo + b.vhi) / 2.0;
        ON_2dPoint p(cu + r1 * 0.3 * (b.uhi - b.ulo), cv + r2 * 0.3 * (b.vhi - b.vlo));
        double lo[2] = { b.ulo, b.vlo }, hi[2] = { b.uhi, b.vhi };
        /* With a distance tolerance only the point itself must keep clear
         * of the exclusion boxes (tested with the other filters): a leaf
         * box touching one lost its point, so the whole row of leaves
         * along the boundary went empty, and the triangles bridging a
         * coarse row stood off the surface by more than asked. */
        if (si.abs_deviation > 0.0 || si.exclusion_rtree.search(lo, hi) == 0) {
            si.leaf_points.push_back(p);
            kept_boxes.push_back(b);
        }
    }
    si.leaf_boxes.swap(kept_boxes);
    surface_sampling_creases(si, m);
    surface_sampling_add_samples(si, face);
}

} // namespace kbm
