/*
 * trim_rtrees.cpp: the per-face R-trees of trim polygon edges (2-D boxes
 * in the face's parameters, 3-D boxes around the segments they cover), the
 * overlap pass that splits trim edges lying too close to other trim edges
 * of their face, the final rebuild of both trees and the listing of a
 * face's polygon edges.
 *
 * Invariant: after finalize_2d_rtrees every live polygon edge of every
 * face is in its face's 2-D tree once, under its tight box, and every one
 * covering a segment is in the face's 3-D tree twice; no tree holds an
 * edge that was deleted.  Walks stop after as many steps as the polygon
 * has edges, so a broken ring never loops.
 */
#include "brep_mesh/mesher_state.h"

#include "ku/log.h"
#include "nurbs/kon_line.h"

#include <algorithm>
#include <cmath>

namespace kbm {

using kon::ON_BrepFace;
using kon::ON_BrepLoop;
using kon::ON_Line;

static const double TRIM_RTREES_EPS = 1.0 / 4294967296.0; /* 2^-32 */
static const int TRIM_RTREES_MAX_ITERATIONS = 10;

static ON_2dPoint trim_rtrees_p(const polygon_edge *e, int k)
{
    const loop_polygon *poly = e->polygon;
    int i = e->v[k];
    if (!poly || i < 0 || (size_t)i >= poly->poly_points.size())
        return ON_2dPoint(0.0, 0.0);
    return poly->poly_points[i];
}

static double trim_rtrees_length(const polygon_edge *e)
{
    return trim_rtrees_p(e, 0).DistanceTo(trim_rtrees_p(e, 1));
}

static int trim_rtrees_face(const brep_mesher_state &st, const polygon_edge *e)
{
    const ON_BrepTrim *t = st.brep ? st.brep->Trim(e->trim_index) : nullptr;
    return t ? t->FaceIndexOf() : -1;
}

/* The box of the edge's points grown by 2^-32, each axis shorter than h
 * widened by grow on both sides. */
static void trim_rtrees_box(const polygon_edge *e, double h, double grow, double lo[2],
                            double hi[2])
{
    ON_2dPoint a = trim_rtrees_p(e, 0), b = trim_rtrees_p(e, 1);
    lo[0] = std::min(a.x, b.x) - TRIM_RTREES_EPS;
    lo[1] = std::min(a.y, b.y) - TRIM_RTREES_EPS;
    hi[0] = std::max(a.x, b.x) + TRIM_RTREES_EPS;
    hi[1] = std::max(a.y, b.y) + TRIM_RTREES_EPS;
    for (int d = 0; d < 2; d++) {
        if (h > hi[d] - lo[d]) {
            lo[d] -= grow;
            hi[d] += grow;
        }
    }
}

void brep_mesher_state::rtree2d_add_trim_edge(polygon_edge *e, bool tight)
{
    int face = trim_rtrees_face(*this, e);
    if (face < 0)
        return;
    ON_2dPoint a = trim_rtrees_p(e, 0), b = trim_rtrees_p(e, 1);
    double h = a.DistanceTo(b) / 2.0;
    double lo[2], hi[2];
    if (tight) {
        trim_rtrees_box(e, -1.0, 0.0, lo, hi);
    } else {
        if (e->eseg) {
            double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
            ON_2dPoint mid((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
            if (len > 0.0)
                e->control_point = ON_2dPoint(mid.x - h * dy / len, mid.y + h * dx / len);
            else
                e->control_point = mid;
            e->has_control_point = true;
        }
        trim_rtrees_box(e, h, h / 2.0, lo, hi);
        if (e->eseg) {
            lo[0] = std::min(lo[0], e->control_point.x);
            lo[1] = std::min(lo[1], e->control_point.y);
            hi[0] = std::max(hi[0], e->control_point.x);
            hi[1] = std::max(hi[1], e->control_point.y);
        }
    }
    e->bbox = ON_BoundingBox(ON_3dPoint(lo[0], lo[1], 0.0), ON_3dPoint(hi[0], hi[1], 0.0));
    if (mesh_box_finite(lo, hi, 2))
        rtree_2d(face).insert(lo, hi, e);
}

/* The removal (and overlap search) rectangle of e. */
static void trim_rtrees_search_box(const polygon_edge *e, double lo[2], double hi[2])
{
    double h = trim_rtrees_length(e) / 2.0;
    trim_rtrees_box(e, h, 0.51 * h, lo, hi);
}

void brep_mesher_state::rtree2d_remove_trim_edge(polygon_edge *e)
{
    int face = trim_rtrees_face(*this, e);
    if (face < 0)
        return;
    double lo[2], hi[2];
    trim_rtrees_search_box(e, lo, hi);
    trim_rtree_2d &tree = rtree_2d(face);
    int before = tree.count();
    tree.remove(lo, hi, e);
    int after = tree.count();
    if (before - after != 1) {
        ku_log("2D count before: %d\n", before);
        ku_log("2D count after: %d\n", after);
    }
}

/* The two 3-D boxes of e (whose segment is set); widen is the factor of w
 * by which a thin axis of the first grows on each side. */
static bool trim_rtrees_boxes_3d(const brep_mesher_state &st, const polygon_edge *e, double widen,
                                 double lo1[3], double hi1[3], double lo2[3], double hi2[3])
{
    const edge_segment *S = e->eseg;
    const ON_BrepTrim *trim = st.brep->Trim(e->trim_index);
    const kon::ON_Surface *srf = trim ? trim->SurfaceOf() : nullptr;
    if (!S || !S->p_begin || !S->p_end || !srf)
        return false;
    ON_3dPoint uv = trim->PointAt((e->trim_start + e->trim_end) / 2.0);
    ON_3dPoint Q = srf->PointAt(uv.x, uv.y);
    double dev = 2.0 * ON_Line(*S->p_begin, *S->p_end).DistanceTo(Q);
    double c = S->p_begin->DistanceTo(*S->p_end);
    double w = std::max(c / 2.0, dev);
    if (!std::isfinite(w))
        w = c / 2.0;
    for (int d = 0; d < 3; d++) {
        lo1[d] = std::min((*S->p_begin)[d], (*S->p_end)[d]) - TRIM_RTREES_EPS;
        hi1[d] = std::max((*S->p_begin)[d], (*S->p_end)[d]) + TRIM_RTREES_EPS;
        if (hi1[d] - lo1[d] < w) {
            lo1[d] -= widen * w;
            hi1[d] += widen * w;
        }
        lo2[d] = (*S->p_begin)[d] - w / 2.0;
        hi2[d] = (*S->p_begin)[d] + w / 2.0;
    }
    return true;
}

void brep_mesher_state::rtree3d_add_trim_edge(polygon_edge *e)
{
    double lo1[3], hi1[3], lo2[3], hi2[3];
    int face = e ? trim_rtrees_face(*this, e) : -1;
    if (face < 0 || !e->eseg || !trim_rtrees_boxes_3d(*this, e, 0.5, lo1, hi1, lo2, hi2) ||
        !mesh_box_finite(lo1, hi1, 3) || !mesh_box_finite(lo2, hi2, 3))
        return;
    trim_rtree_3d &tree = rtree_3d(face);
    tree.insert(lo1, hi1, e);
    tree.insert(lo2, hi2, e);
}

void brep_mesher_state::rtree3d_remove_trim_edge(polygon_edge *e)
{
    double lo1[3], hi1[3], lo2[3], hi2[3];
    int face = e ? trim_rtrees_face(*this, e) : -1;
    if (face < 0 || !e->eseg || !trim_rtrees_boxes_3d(*this, e, 0.51, lo1, hi1, lo2, hi2))
        return;
    trim_rtree_3d &tree = rtree_3d(face);
    tree.remove(lo1, hi1, e);
    tree.remove(lo2, hi2, e);
}

/* Walks poly's ring from its first edge, calling fn on each; false when
 * the ring does not close within its edge count. */
template <typename F> static bool trim_rtrees_walk(loop_polygon &poly, F fn)
{
    if (poly.poly_edges.empty())
        return true;
    polygon_edge *first = *poly.poly_edges.begin();
    polygon_edge *e = first;
    size_t steps = 0;
    do {
        if (++steps > poly.poly_edges.size())
            return false;
        fn(e);
        e = e->next;
    } while (e && e != first);
    return true;
}

std::vector<polygon_edge *> brep_mesher_state::cdt_face_polyedges(int face)
{
    std::vector<polygon_edge *> out;
    const ON_BrepFace *f = brep ? brep->Face(face) : nullptr;
    if (!f)
        return out;
    for (int j = 0; j < f->LoopCount(); j++) {
        loop_polygon *poly = face_loop_polygon(face, j);
        if (!poly)
            continue;
        bool ok = trim_rtrees_walk(*poly, [&out](polygon_edge *e) {
            e->split_status = 0;
            out.push_back(e);
        });
        if (!ok) {
            ku_log("\ncdt_face_polyedges: ERROR! encountered infinite loop\n");
            return out;
        }
    }
    return out;
}

struct trim_rtrees_mark_ctx {
    polygon_edge *v;
    double lv;
};

static bool trim_rtrees_mark(polygon_edge *w, void *context)
{
    trim_rtrees_mark_ctx *c = (trim_rtrees_mark_ctx *)context;
    polygon_edge *v = c->v;
    if (w == v || w == v->prev || w == v->next)
        return true;
    double lw = trim_rtrees_length(w);
    if (!(lw > c->lv) || std::fabs(c->lv - lw) < TRIM_RTREES_EPS) {
        v->split_status = 2;
        return false;
    }
    v->split_status = 1;
    return true;
}

/* The polygon edge of s on face (its poly_edge_a when that lies there). */
static polygon_edge *trim_rtrees_on_face(const brep_mesher_state &st, edge_segment *s, int face)
{
    return trim_rtrees_face(st, s->poly_edge_a) == face ? s->poly_edge_a : s->poly_edge_b;
}

void brep_mesher_state::split_overlapping_trim_edges()
{
    for (int fi = 0; fi < brep->m_F.Count(); fi++) {
        std::vector<polygon_edge *> list = cdt_face_polyedges(fi);
        for (int it = 0; it < TRIM_RTREES_MAX_ITERATIONS && !list.empty(); it++) {
            trim_rtree_2d &tree = rtree_2d(fi);
            for (polygon_edge *v : list) {
                /* A straight edge between faces without samples keeps
                 * its length whatever lies near (a hole's rim across a
                 * plane): it is exact in the parameters, and every point
                 * on it would fan. */
                if (v->eseg && v->eseg->edge_kind >= 2 && boundary_only_edge(v->eseg->edge_index))
                    continue;
                double lo[2], hi[2];
                trim_rtrees_search_box(v, lo, hi);
                trim_rtrees_mark_ctx ctx{ v, trim_rtrees_length(v) };
                tree.search(lo, hi, trim_rtrees_mark, &ctx);
            }
            trim_edge_set pending(list.begin(), list.end());
            std::vector<polygon_edge *> next;
            bool split = false;
            while (!pending.empty()) {
                polygon_edge *w = *pending.begin();
                pending.erase(pending.begin());
                int status = w->split_status;
                if (w->eseg) {
                    edge_segment *S = w->eseg;
                    pending.erase(S->poly_edge_a);
                    pending.erase(S->poly_edge_b);
                    if (status == 2) {
                        edge_segment_set halves = split_edge_segment(S, true, true);
                        if (halves.empty()) {
                            ku_log("Forced edge split failed???\n");
                            next.push_back(w);
                        } else {
                            for (edge_segment *h : halves)
                                next.push_back(trim_rtrees_on_face(*this, h, fi));
                            split = true;
                        }
                    }
                } else if (status == 2) {
                    std::vector<polygon_edge *> two = split_unedged_trim_edge(w, true);
                    if (two.empty()) {
                        ku_log("Forced trim split failed???\n");
                        next.push_back(w);
                    } else {
                        next.insert(next.end(), two.begin(), two.end());
                        split = true;
                    }
                }
                if (status == 1)
                    next.push_back(w);
            }
            if (!split)
                break;
            list.swap(next);
            if (it + 1 < TRIM_RTREES_MAX_ITERATIONS)
                for (polygon_edge *e : list)
                    e->split_status = 0;
        }
    }
}

bool brep_mesher_state::finalize_2d_rtrees()
{
    bool all_ok = true;
    for (int fi = 0; fi < brep->m_F.Count(); fi++) {
        rtree_2d(fi).remove_all();
        mesh(fi);
        const ON_BrepFace &f = brep->m_F[fi];
        for (int j = 0; j < f.LoopCount(); j++) {
            loop_polygon *poly = face_loop_polygon(fi, j);
            if (!poly)
                continue;
            std::set<polygon_edge *> added;
            bool ok = trim_rtrees_walk(*poly, [this, &added](polygon_edge *e) {
                if (added.insert(e).second)
                    rtree2d_add_trim_edge(e, true);
            });
            if (ok && added.size() == poly->poly_edges.size())
                continue;
            /* A broken ring: the face cannot be meshed, but its tree still
             * gets every live edge so nothing stale is left to search. */
            for (polygon_edge *e : poly->poly_edges)
                if (!added.count(e))
                    rtree2d_add_trim_edge(e, true);
            if (broken_faces.insert(fi).second)
                ku_log("\nfinalize_2d_rtrees: ERROR! face %d: loop %d does not close\n", fi, j);
            all_ok = false;
        }
    }
    for (int fi = 0; fi < brep->m_F.Count(); fi++)
        rtree_3d(fi).remove_all();
    for (int ei = 0; ei < brep->m_E.Count(); ei++) {
        auto it = edge_segments.find(ei);
        if (it == edge_segments.end())
            continue;
        for (edge_segment *s : it->second) {
            if (s->poly_edge_a)
                rtree3d_add_trim_edge(s->poly_edge_a);
            if (s->poly_edge_b)
                rtree3d_add_trim_edge(s->poly_edge_b);
        }
    }
    return all_ok;
}

} // namespace kbm
