/*
 * revolve_brep.cpp: the revolution as a closed boundary representation.
 * Every element of the traced profile (its lines, arcs, full circles and
 * the level pieces that close loose ends) is turned about the axis into a
 * face of its own, neighbouring faces sharing the circle of their common
 * vertex; a partial sweep is closed by planar faces at both ends, bounded
 * by the elements' end curves and the stretches of the axis between them.
 *
 * Invariant: the profile is the one the shot traces (revolve_prof_build),
 * placed where the shot places it (V + x x_unit + y z_unit), so the B-rep
 * bounds the traced solid; every face is turned to face out of it by the
 * profile's own containment test.  Faces are built in a scratch B-rep
 * handed to the caller only when it is closed and valid.  Frames that own
 * NURBS-layer objects never reach the fatal path.
 */
#include "virer/primitives/revolve.h"

#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_arc.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_brep_cap.h"
#include "nurbs/kon_brep_shared.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_xform.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"
#include "virer/primitives/sketch.h"
#include "revolve_prof.h"

using kon::ON_3dPoint;
using kon::ON_3dVector;
using kon::ON_Brep;

#define REVOLVE_BREP_WHO "rt_revolve_brep"

/* Ends of faces meet within this when no tolerance is given. */
#define REVOLVE_BREP_JOIN 0.0005

/* Where the orientation probe steps off a face, relative to the profile. */
#define REVOLVE_BREP_PROBE 1e-6

/* What the builder works with. */
struct revolve_brep {
    ON_Brep *b;
    const struct revolve_frame *fr;
    const struct revolve_prof *pr;
    ON_3dVector axis; /* x_unit x y_unit: the sweep is right-handed about it */
    double join;      /* faces' ends meet within this */
    double sweep;     /* the angle of every face */
    std::vector<int> start_edge, end_edge; /* per element; -1: no face */
};

static ON_3dVector revolve_brep_vec(const vect_t v)
{
    return ON_3dVector(v[0], v[1], v[2]);
}

/* The profile point (x, y) at angle 0. */
static ON_3dPoint revolve_brep_point(const struct revolve_frame *fr, double x, double y)
{
    return ON_3dPoint(fr->V[0] + x * fr->x_unit[0] + y * fr->z_unit[0],
                      fr->V[1] + x * fr->x_unit[1] + y * fr->z_unit[1],
                      fr->V[2] + x * fr->x_unit[2] + y * fr->z_unit[2]);
}

/* The element's curve at angle 0, from p0 to p1 (arcs counter-clockwise
 * in the profile); null when the layer cannot make it. */
static kon::ON_Curve *revolve_brep_curve(const struct revolve_frame *fr, const struct revolve_elem *e)
{
    if (e->kind == REVOLVE_EL_LINE || e->kind == REVOLVE_EL_LEVEL)
        return new kon::ON_LineCurve(revolve_brep_point(fr, e->p0[0], e->p0[1]),
                                     revolve_brep_point(fr, e->p1[0], e->p1[1]));
    kon::ON_Plane pl(revolve_brep_point(fr, e->c[0], e->c[1]), revolve_brep_vec(fr->x_unit),
                     revolve_brep_vec(fr->z_unit));
    kon::ON_Arc arc(kon::ON_Circle(pl, e->r), kon::ON_Interval(e->a0, e->a0 + e->span));
    kon::ON_NurbsCurve *nc = kon::ON_NurbsCurve::New();
    if (nc && !arc.GetNurbForm(*nc)) {
        delete nc;
        return nullptr;
    }
    return nc;
}

/* The least x element e reaches (an arc only over its span). */
static double revolve_brep_elem_min_x(const struct revolve_elem *e)
{
    if (e->kind == REVOLVE_EL_LINE || e->kind == REVOLVE_EL_LEVEL)
        return fmin(e->p0[0], e->p1[0]);
    if (e->kind == REVOLVE_EL_CIRCLE || (e->a0 < M_PI && e->a0 + e->span > M_PI) ||
        e->a0 + e->span > 3.0 * M_PI)
        return e->c[0] - e->r;
    return fmin(e->p0[0], e->p1[0]);
}

/* 1 when the element lies on the axis: it sweeps no area. */
static int revolve_brep_on_axis(const struct revolve_elem *e)
{
    return e->kind != REVOLVE_EL_CIRCLE && e->kind != REVOLVE_EL_ARC && e->p0[0] == 0.0 &&
           e->p1[0] == 0.0;
}

/* The face's point and outward normal (its reversal applied) at angle 0,
 * the middle of its profile parameter. */
static void revolve_brep_face_probe(const ON_Brep *b, int fi, ON_3dPoint *p, ON_3dVector *n)
{
    const kon::ON_BrepFace &f = b->m_F[fi];
    const kon::ON_Surface *s = f.SurfaceOf();
    double u = s->Domain(0).Min(), v = s->Domain(1).ParameterAt(0.5);
    *p = s->PointAt(u, v);
    *n = s->NormalAt(u, v);
    if (f.m_bRev)
        *n = -*n;
}

/* Turns face fi out of the traced solid: 0, or -1 when the profile lies
 * on both sides of it or on neither (it bounds nothing). */
static int revolve_brep_orient(struct revolve_brep *st, int fi)
{
    ON_3dPoint p;
    ON_3dVector n;
    revolve_brep_face_probe(st->b, fi, &p, &n);
    ON_3dVector d = p - revolve_brep_point(st->fr, 0.0, 0.0);
    ON_3dVector x = revolve_brep_vec(st->fr->x_unit), y = revolve_brep_vec(st->fr->z_unit);
    double px = d * x, py = d * y, h = REVOLVE_BREP_PROBE * st->pr->scale;
    double nx = n * x, ny = n * y, nl = hypot(nx, ny);
    if (!(nl > 0))
        return -1;
    nx /= nl;
    ny /= nl;
    int ahead = revolve_prof_contains(st->pr, px + h * nx, py + h * ny);
    int behind = revolve_prof_contains(st->pr, px - h * nx, py - h * ny);
    if (ahead == behind)
        return -1;
    if (ahead)
        st->b->FlipFace(st->b->m_F[fi]);
    return 0;
}

/* The edges of face fi on its sides at angle 0 and at the sweep's end. */
static void revolve_brep_side_edges(struct revolve_brep *st, int fi, int *start, int *end)
{
    kon::ON_BrepFace &f = st->b->m_F[fi];
    *start = *end = -1;
    st->b->SetTrimIsoFlags(f);
    const kon::ON_BrepLoop *lp = f.OuterLoop();
    for (int k = 0; lp && k < lp->m_ti.Count(); k++) {
        const kon::ON_BrepTrim &t = st->b->m_T[lp->m_ti[k]];
        if (t.m_ei < 0)
            continue;
        if (t.m_iso == kon::ON_BrepTrim::W_iso)
            *start = t.m_ei;
        else if (t.m_iso == kon::ON_BrepTrim::E_iso)
            *end = t.m_ei;
    }
}

/* The face of element i: 0, or why not. */
static const char *revolve_brep_elem_face(struct revolve_brep *st, size_t i)
{
    const struct revolve_elem *e = &st->pr->el[i];
    kon::ON_RevSurface *rs = kon::ON_RevSurface::New();
    if (!rs)
        return "a surface cannot be made";
    rs->m_curve = revolve_brep_curve(st->fr, e);
    ON_3dPoint o = revolve_brep_point(st->fr, 0.0, 0.0);
    rs->m_axis = kon::ON_Line(o, o + st->axis);
    int fi = -1;
    if (rs->m_curve && rs->SetAngleRadians(0.0, st->sweep))
        fi = kon::ON_BrepNewFaceJoined(*st->b, *rs, st->join);
    delete rs;
    if (fi < 0)
        return "a face of revolution cannot be made";
    if (revolve_brep_orient(st, fi) != 0)
        return "a profile element bounds no side of the solid";
    if (!st->fr->full) {
        revolve_brep_side_edges(st, fi, &st->start_edge[i], &st->end_edge[i]);
        if (st->start_edge[i] < 0 || st->end_edge[i] < 0)
            return "a face of revolution has no end edge";
    }
    return NULL;
}

/* ---- the end faces of a partial sweep ---- */

/* One loop of an end face: edges in chain order, each run backwards when
 * rev (axis stretches are the same edge at both ends). */
struct revolve_brep_loop {
    std::vector<int> elem; /* element index, or -1 - k for axis edge k */
    std::vector<char> rev;
};

/* The edge of a loop entry at the start (end 0) or the end (1). */
static int revolve_brep_loop_edge(const struct revolve_brep *st, const std::vector<int> &axis_edges,
                                  int entry, int end)
{
    if (entry < 0)
        return axis_edges[(size_t)(-1 - entry)];
    return end ? st->end_edge[(size_t)entry] : st->start_edge[(size_t)entry];
}

/* Line edges along the axis joining the start edges' loose vertices in
 * pairs by height: 0, or why not. */
static const char *revolve_brep_axis_edges(struct revolve_brep *st, std::vector<int> &axis_edges)
{
    std::vector<int> degree((size_t)st->b->m_V.Count(), 0);
    for (size_t i = 0; i < st->start_edge.size(); i++)
        if (st->start_edge[i] >= 0)
            for (int k = 0; k < 2; k++)
                degree[(size_t)st->b->m_E[st->start_edge[i]].m_vi[k]]++;
    std::vector<std::pair<double, int>> loose;
    ON_3dPoint o = revolve_brep_point(st->fr, 0.0, 0.0);
    for (size_t v = 0; v < degree.size(); v++) {
        if (!(degree[v] & 1))
            continue;
        ON_3dVector d = st->b->m_V[(int)v].point - o;
        double along = d * revolve_brep_vec(st->fr->z_unit);
        if ((d - along * revolve_brep_vec(st->fr->z_unit)).Length() > st->join)
            return "an end face's outline does not close";
        loose.push_back(std::make_pair(along, (int)v));
    }
    if (loose.size() & 1)
        return "an end face's outline does not close";
    std::sort(loose.begin(), loose.end());
    for (size_t k = 0; k < loose.size(); k += 2) {
        kon::ON_BrepVertex &a = st->b->m_V[loose[k].second];
        kon::ON_BrepVertex &c = st->b->m_V[loose[k + 1].second];
        int ci = st->b->AddEdgeCurve(new kon::ON_LineCurve(a.point, c.point));
        if (ci < 0)
            return "an axis edge cannot be made";
        axis_edges.push_back(st->b->NewEdge(a, c, ci).m_edge_index);
    }
    return NULL;
}

/* The start face's outline chained into loops (entries as in
 * revolve_brep_loop): 0, or why not. */
static const char *revolve_brep_chain(const struct revolve_brep *st, const std::vector<int> &axis_edges,
                                      std::vector<struct revolve_brep_loop> &loops)
{
    std::vector<int> todo;
    for (size_t i = 0; i < st->start_edge.size(); i++)
        if (st->start_edge[i] >= 0)
            todo.push_back((int)i);
    for (size_t k = 0; k < axis_edges.size(); k++)
        todo.push_back(-1 - (int)k);
    std::vector<char> used(todo.size(), 0);
    for (size_t first = 0; first < todo.size(); first++) {
        if (used[first])
            continue;
        struct revolve_brep_loop lp;
        const kon::ON_BrepEdge &e0 = st->b->m_E[revolve_brep_loop_edge(st, axis_edges, todo[first], 0)];
        int home = e0.m_vi[0], at = e0.m_vi[1];
        used[first] = 1;
        lp.elem.push_back(todo[first]);
        lp.rev.push_back(0);
        while (at != home) {
            size_t k = 0;
            for (; k < todo.size(); k++) {
                if (used[k])
                    continue;
                const kon::ON_BrepEdge &e = st->b->m_E[revolve_brep_loop_edge(st, axis_edges, todo[k], 0)];
                if (e.m_vi[0] == at || e.m_vi[1] == at)
                    break;
            }
            if (k == todo.size())
                return "an end face's outline does not close";
            const kon::ON_BrepEdge &e = st->b->m_E[revolve_brep_loop_edge(st, axis_edges, todo[k], 0)];
            used[k] = 1;
            lp.elem.push_back(todo[k]);
            lp.rev.push_back(e.m_vi[0] != at);
            at = e.m_vi[0] == at ? e.m_vi[1] : e.m_vi[0];
        }
        loops.push_back(lp);
    }
    return NULL;
}

/* The start outline of loop lp in profile coordinates, 16 points an edge. */
static void revolve_brep_loop_poly(const struct revolve_brep *st, const std::vector<int> &axis_edges,
                                   const struct revolve_brep_loop &lp, std::vector<kon::ON_2dPoint> &poly)
{
    ON_3dPoint o = revolve_brep_point(st->fr, 0.0, 0.0);
    ON_3dVector x = revolve_brep_vec(st->fr->x_unit), y = revolve_brep_vec(st->fr->z_unit);
    poly.clear();
    for (size_t k = 0; k < lp.elem.size(); k++) {
        const kon::ON_BrepEdge &e = st->b->m_E[revolve_brep_loop_edge(st, axis_edges, lp.elem[k], 0)];
        kon::ON_Interval d = e.Domain();
        for (int j = 0; j < 16; j++) {
            double t = lp.rev[k] ? 1.0 - j / 16.0 : j / 16.0;
            ON_3dVector q = e.PointAt(d.ParameterAt(t)) - o;
            poly.push_back(kon::ON_2dPoint(q * x, q * y));
        }
    }
}

static int revolve_brep_in_poly(const std::vector<kon::ON_2dPoint> &poly, const kon::ON_2dPoint &p)
{
    int in = 0;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < poly[j].x + (p.y - poly[j].y) * (poly[i].x - poly[j].x) / (poly[i].y - poly[j].y))
            in = !in;
    return in;
}

/* parent[k]: the innermost loop holding loop k, -1 for none; depth[k]:
 * how many hold it.  A loop's probe is a point on its first edge, on its
 * own outline and off the others'. */
static void revolve_brep_nest(const std::vector<std::vector<kon::ON_2dPoint>> &polys,
                              std::vector<int> &parent, std::vector<int> &depth)
{
    size_t n = polys.size();
    parent.assign(n, -1);
    depth.assign(n, 0);
    for (size_t k = 0; k < n; k++)
        for (size_t j = 0; j < n; j++)
            if (j != k && revolve_brep_in_poly(polys[j], polys[k][8]))
                depth[k]++;
    for (size_t k = 0; k < n; k++)
        for (size_t j = 0; j < n; j++)
            if (j != k && depth[j] == depth[k] - 1 && revolve_brep_in_poly(polys[j], polys[k][8]))
                parent[k] = (int)j;
}

/* A loop of face fi on the edges of lp at end end: true when made. */
static bool revolve_brep_cap_loop(struct revolve_brep *st, const std::vector<int> &axis_edges, int fi,
                                  const struct revolve_brep_loop &lp, int end, kon::ON_BrepLoop::TYPE type)
{
    std::vector<int> edges;
    std::unique_ptr<bool[]> rev(new bool[lp.elem.size()]);
    for (size_t k = 0; k < lp.elem.size(); k++) {
        edges.push_back(revolve_brep_loop_edge(st, axis_edges, lp.elem[k], end));
        rev[k] = lp.rev[k] != 0;
    }
    return kon::ON_BrepNewPlanarLoopOnEdges(*st->b, fi, type, edges.data(), rev.get(),
                                            (int)edges.size());
}

/* The planar face at one end (0: angle 0; 1: the sweep's end) bounded by
 * outer loop k and the holes it holds directly, its plane cut to that
 * loop's box: 0, or why not. */
static const char *revolve_brep_cap(struct revolve_brep *st, const std::vector<int> &axis_edges,
                                    const std::vector<struct revolve_brep_loop> &loops,
                                    const std::vector<int> &parent, size_t k, int end)
{
    ON_3dVector x = revolve_brep_vec(st->fr->x_unit), y = revolve_brep_vec(st->fr->z_unit);
    ON_3dVector out = -revolve_brep_vec(st->fr->y_unit);
    if (end) {
        kon::ON_Xform rot;
        rot.Rotation(st->sweep, st->axis, ON_3dPoint(0, 0, 0));
        x = rot * x;
        y = rot * y;
        out = -(rot * out);
    }
    kon::ON_PlaneSurface *ps = new kon::ON_PlaneSurface(kon::ON_Plane(revolve_brep_point(st->fr, 0, 0), x, y));
    double reach = 1.0 + 2.0 * st->pr->scale;
    ps->SetExtents(0, kon::ON_Interval(-reach, reach), true);
    ps->SetExtents(1, kon::ON_Interval(-reach, reach), true);
    int si = st->b->AddSurface(ps);
    if (si < 0) {
        delete ps;
        return "an end face's plane cannot be made";
    }
    int fi = st->b->NewFace(si).m_face_index;
    if (!revolve_brep_cap_loop(st, axis_edges, fi, loops[k], end, kon::ON_BrepLoop::outer))
        return "an end face cannot be made";
    for (size_t h = 0; h < loops.size(); h++)
        if (parent[h] == (int)k &&
            !revolve_brep_cap_loop(st, axis_edges, fi, loops[h], end, kon::ON_BrepLoop::inner))
            return "a hole of an end face cannot be made";
    /* the face's box is its plane's: fit the plane to the outline */
    if (!st->b->ShrinkSurface(st->b->m_F[fi]))
        return "an end face's plane cannot be fitted to its outline";
    ON_3dVector n = ps->NormalAt(ps->Domain(0).Mid(), ps->Domain(1).Mid());
    if (n * out < 0)
        st->b->FlipFace(st->b->m_F[fi]);
    return NULL;
}

/* Both end faces of a partial sweep: 0, or why not. */
static const char *revolve_brep_caps(struct revolve_brep *st)
{
    std::vector<int> axis_edges, parent, depth;
    std::vector<struct revolve_brep_loop> loops;
    const char *why = revolve_brep_axis_edges(st, axis_edges);
    if (!why)
        why = revolve_brep_chain(st, axis_edges, loops);
    if (why)
        return why;
    std::vector<std::vector<kon::ON_2dPoint>> polys(loops.size());
    for (size_t k = 0; k < loops.size(); k++)
        revolve_brep_loop_poly(st, axis_edges, loops[k], polys[k]);
    revolve_brep_nest(polys, parent, depth);
    for (int end = 0; end < 2; end++)
        for (size_t k = 0; k < loops.size(); k++)
            if (!(depth[k] & 1) && (why = revolve_brep_cap(st, axis_edges, loops, parent, k, end)))
                return why;
    return NULL;
}

/* Every face of the revolution into st->b: 0, or why not. */
static const char *revolve_brep_build(struct revolve_brep *st)
{
    const char *why = NULL;
    size_t faces = 0;

    for (size_t i = 0; i < st->pr->n_el; i++)
        if (revolve_brep_elem_min_x(&st->pr->el[i]) < -1e-12 * st->pr->scale)
            return "the profile reaches across the axis";
    st->start_edge.assign(st->pr->n_el, -1);
    st->end_edge.assign(st->pr->n_el, -1);
    for (size_t i = 0; i < st->pr->n_el && !why; i++) {
        if (revolve_brep_on_axis(&st->pr->el[i]))
            continue;
        why = revolve_brep_elem_face(st, i);
        faces++;
    }
    if (!why && faces == 0)
        why = "the profile sweeps no surface";
    if (!why && !st->fr->full)
        why = revolve_brep_caps(st);
    if (!why && !st->b->IsSolid())
        why = "the faces do not close";
    return why;
}

void rt_revolve_brep(ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    if (rt_brep_conv_target(b, REVOLVE_BREP_WHO) != RT_BREP_CONV_OK)
        return;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_revolve_internal *rip = (const struct rt_revolve_internal *)ip->idb_ptr;
    RT_CK_REVOLVE(rip);
    struct revolve_frame fr;
    if (revolve_sketch_usable(rip->sketch, REVOLVE_BREP_WHO) != REVOLVE_PROF_OK ||
        revolve_frame_of(&fr, rip, REVOLVE_BREP_WHO) != REVOLVE_PROF_OK)
        return;
    struct revolve_prof pr;
    if (revolve_prof_build(&pr, rip->sketch, REVOLVE_BREP_WHO) != REVOLVE_PROF_OK)
        return;
    ON_Brep *scratch = ON_Brep::New();
    const char *why = scratch ? NULL : "no scratch B-rep";
    if (scratch) {
        struct revolve_brep st;
        st.b = scratch;
        st.fr = &fr;
        st.pr = &pr;
        st.axis = ON_CrossProduct(revolve_brep_vec(fr.x_unit), revolve_brep_vec(fr.y_unit));
        st.join = tol && tol->dist > 0 ? tol->dist : REVOLVE_BREP_JOIN;
        st.sweep = fr.full ? 2.0 * M_PI : fr.ang;
        why = revolve_brep_build(&st);
    }
    revolve_prof_free(&pr);
    if (why)
        ku_log("%s: %s: no boundary representation made\n", REVOLVE_BREP_WHO, why);
    else
        rt_brep_conv_finish(b, *scratch, REVOLVE_BREP_WHO);
    delete scratch;
}
