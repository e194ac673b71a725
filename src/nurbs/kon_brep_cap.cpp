/*
 * kon_brep_cap.cpp: faces on edges the B-rep already holds: planar caps
 * bounded by a chain of edges, and faces whose sides run along given
 * edges (ON_BrepNewPlanarCap, ON_BrepNewFaceOnSides), and faces joined
 * to the coincident edges and vertices already there
 * (ON_BrepNewFaceJoined).
 *
 * Invariant: a cap's trims view the images of its edges in the plane's
 * coordinates, counter-clockwise about the plane's normal; a refused call
 * rolls back everything it added.
 */
#include "nurbs/kon_brep_cap.h"

#include <new>
#include <vector>

#include "kon_brep_build.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_xform.h"

namespace kon {

/* The map from model space to plane coordinates (z the height). */
static ON_Xform brep_cap_map(const ON_Plane &pl)
{
    ON_Xform x;
    x.Zero();
    const ON_3dVector *ax[3] = { &pl.xaxis, &pl.yaxis, &pl.zaxis };
    for (int d = 0; d < 3; d++) {
        const ON_3dVector &a = *ax[d];
        x.m_xform[d][0] = a.x;
        x.m_xform[d][1] = a.y;
        x.m_xform[d][2] = a.z;
        x.m_xform[d][3] = -(pl.origin.x * a.x + pl.origin.y * a.y + pl.origin.z * a.z);
    }
    x.m_xform[3][3] = 1.0;
    return x;
}

/* Whether each edge of the chain is taken against its direction; false
   when an edge is missing or the chain does not close at shared
   vertices. */
static bool brep_cap_chain(const ON_Brep &b, const int *edges, int count, std::vector<bool> &rev)
{
    rev.assign((size_t)count, false);
    const ON_BrepEdge *e0 = b.Edge(edges[0]);
    if (!e0 || !e0->EdgeCurveOf())
        return false;
    if (count == 1)
        return e0->m_vi[0] == e0->m_vi[1];
    const ON_BrepEdge *e1 = b.Edge(edges[1]);
    if (!e1)
        return false;
    /* the first edge runs towards the vertex it shares with the second */
    rev[0] = !(e0->m_vi[1] == e1->m_vi[0] || e0->m_vi[1] == e1->m_vi[1]);
    int start = e0->m_vi[rev[0] ? 1 : 0], at = e0->m_vi[rev[0] ? 0 : 1];
    for (int k = 1; k < count; k++) {
        const ON_BrepEdge *e = b.Edge(edges[k]);
        if (!e || !e->EdgeCurveOf())
            return false;
        if (e->m_vi[0] == at)
            rev[(size_t)k] = false;
        else if (e->m_vi[1] == at)
            rev[(size_t)k] = true;
        else
            return false;
        at = e->m_vi[rev[(size_t)k] ? 0 : 1];
    }
    return at == start;
}

/* The box of the chain's edges' images in plane coordinates; false when
   an image cannot be made. */
static bool brep_cap_box(const ON_Brep &b, const ON_Xform &x, const int *edges, int count,
                         ON_BoundingBox &box)
{
    for (int k = 0; k < count; k++) {
        ON_Curve *c = kon_brep_planar_image(*b.Edge(edges[k]), x, false);
        if (!c)
            return false;
        c->GetBoundingBox(box, k > 0);
        delete c;
    }
    return true;
}

int ON_BrepNewPlanarCap(ON_Brep &brep, const ON_Plane &plane, const int *edges, int count)
{
    if (!edges || count < 1 || !plane.IsValid())
        return -1;
    std::vector<bool> rev;
    ON_BoundingBox box;
    if (!brep_cap_chain(brep, edges, count, rev) ||
        !brep_cap_box(brep, brep_cap_map(plane), edges, count, box))
        return -1;
    ON_PlaneSurface *ps = new (std::nothrow) ON_PlaneSurface(plane);
    ON_Xform x;
    if (!ps || !ps->SetExtents(0, ON_Interval(box.m_min.x, box.m_max.x), true) ||
        !ps->SetExtents(1, ON_Interval(box.m_min.y, box.m_max.y), true) ||
        !kon_brep_planar_map(*ps, x)) {
        delete ps;
        return -1;
    }
    kon_brep_mark mark = kon_brep_mark_take(brep);
    int si = brep.AddSurface(ps);
    if (si < 0) {
        delete ps;
        return -1;
    }
    int fi = brep.NewFace(si).m_face_index;
    if (kon_brep_planar_edge_loop(brep, fi, ON_BrepLoop::outer, x,
                                  std::vector<int>(edges, edges + count), rev) < 0) {
        kon_brep_rollback(brep, mark);
        return -1;
    }
    return fi;
}

/* A face on a copy of s with the outer loop plan describes; its index, or
   -1 with nothing added. */
static int brep_cap_face_on_plan(ON_Brep &brep, const ON_Surface &s, const kon_brep_sides &plan)
{
    kon_brep_mark mark = kon_brep_mark_take(brep);
    ON_Surface *copy = s.DuplicateSurface();
    int si = copy ? brep.AddSurface(copy) : -1;
    if (si < 0) {
        delete copy;
        return -1;
    }
    int fi = brep.NewFace(si).m_face_index;
    if (!kon_brep_sides_loop(brep, fi, plan)) {
        kon_brep_rollback(brep, mark);
        return -1;
    }
    return fi;
}

int ON_BrepNewFaceOnSides(ON_Brep &brep, const ON_Surface &s, const int edge[4], const bool rev[4])
{
    kon_brep_sides plan;
    kon_brep_sides_from_surface(s, plan);
    for (int k = 0; k < 4; k++) {
        if (edge[k] < 0)
            continue;
        const ON_BrepEdge *e = brep.Edge(edge[k]);
        if (!e || !brep.Vertex(e->m_vi[0]) || !brep.Vertex(e->m_vi[1]))
            return -1;
        plan.edge[k] = edge[k];
        plan.rev[k] = rev[k];
        plan.singular[k] = false;
        /* side k runs from corner k to corner k + 1 */
        plan.vertex[k] = e->m_vi[rev[k] ? 1 : 0];
        plan.vertex[(k + 1) % 4] = e->m_vi[rev[k] ? 0 : 1];
    }
    return brep_cap_face_on_plan(brep, s, plan);
}

/* Whether closed edge e runs against a side whose point a quarter of the
   way along is q: its ends tell nothing, so the nearer of its own quarter
   points decides. */
static bool brep_cap_closed_rev(const ON_BrepEdge &e, const ON_3dPoint &q)
{
    ON_Interval d = e.Domain();
    return e.PointAt(d.ParameterAt(0.75)).DistanceTo(q) < e.PointAt(d.ParameterAt(0.25)).DistanceTo(q);
}

/* The edge with one trim whose ends and middle lie within tol of a to b
   through m (rev: from b to a; q, a quarter of the way, orients a closed
   one), or -1. */
static int brep_cap_coincident(const ON_Brep &b, const ON_3dPoint &a, const ON_3dPoint &m,
                               const ON_3dPoint &c, const ON_3dPoint &q, double tol, bool *rev)
{
    for (int ei = 0; ei < b.m_E.Count(); ei++) {
        const ON_BrepEdge &e = b.m_E[ei];
        if (e.TrimCount() != 1 || !e.EdgeCurveOf())
            continue;
        ON_Interval d = e.Domain();
        ON_3dPoint e0 = e.PointAt(d[0]), em = e.PointAt(d.Mid()), e1 = e.PointAt(d[1]);
        if (em.DistanceTo(m) > tol)
            continue;
        if (e0.DistanceTo(a) <= tol && e1.DistanceTo(c) <= tol) {
            *rev = e.m_vi[0] == e.m_vi[1] && brep_cap_closed_rev(e, q);
            return ei;
        }
        if (e0.DistanceTo(c) <= tol && e1.DistanceTo(a) <= tol) {
            *rev = true;
            return ei;
        }
    }
    return -1;
}

int ON_BrepNewFaceJoined(ON_Brep &brep, const ON_Surface &s, double tol)
{
    kon_brep_sides plan;
    kon_brep_sides_from_surface(s, plan);
    ON_Interval du = s.Domain(0), dv = s.Domain(1);
    if (!du.IsIncreasing() || !dv.IsIncreasing())
        return -1;
    const ON_2dPoint uv[4] = { ON_2dPoint(du[0], dv[0]), ON_2dPoint(du[1], dv[0]),
                               ON_2dPoint(du[1], dv[1]), ON_2dPoint(du[0], dv[1]) };
    const ON_2dPoint mid[4] = { ON_2dPoint(du.Mid(), dv[0]), ON_2dPoint(du[1], dv.Mid()),
                                ON_2dPoint(du.Mid(), dv[1]), ON_2dPoint(du[0], dv.Mid()) };
    const ON_2dPoint quarter[4] = { ON_2dPoint(du.ParameterAt(0.25), dv[0]),
                                    ON_2dPoint(du[1], dv.ParameterAt(0.25)),
                                    ON_2dPoint(du.ParameterAt(0.75), dv[1]),
                                    ON_2dPoint(du[0], dv.ParameterAt(0.75)) };
    ON_3dPoint corner[4];
    for (int k = 0; k < 4; k++)
        corner[k] = s.PointAt(uv[k].x, uv[k].y);
    for (int k = 0; k < 4; k++) {
        if (plan.singular[k])
            continue;
        ON_3dPoint m = s.PointAt(mid[k].x, mid[k].y);
        bool rev = false;
        ON_3dPoint q = s.PointAt(quarter[k].x, quarter[k].y);
        int ei = brep_cap_coincident(brep, corner[k], m, corner[(k + 1) % 4], q, tol, &rev);
        if (ei < 0)
            continue;
        const ON_BrepEdge &e = brep.m_E[ei];
        plan.edge[k] = ei;
        plan.rev[k] = rev;
        plan.vertex[k] = e.m_vi[rev ? 1 : 0];
        plan.vertex[(k + 1) % 4] = e.m_vi[rev ? 0 : 1];
    }
    for (int k = 0; k < 4; k++)
        for (int vi = 0; plan.vertex[k] < 0 && vi < brep.m_V.Count(); vi++)
            if (brep.m_V[vi].point.DistanceTo(corner[k]) <= tol)
                plan.vertex[k] = vi;
    return brep_cap_face_on_plan(brep, s, plan);
}

} // namespace kon
