/*
 * pipe_brep.cpp: the pipe as a closed boundary representation built from
 * the element chain the ray slots trace: a cone face (outer wall, and the
 * bore's) per straight run, a revolved face per bend, planar caps at both
 * ends, every circle between two steps one edge that both steps share.
 *
 * Invariant: the sections' circles are made from one frame carried along
 * the chain (unchanged along a run, turned with each bend), so a run's
 * end circle is its neighbour's start circle with the same parameters and
 * the faces meet on shared edges.  The caller's record is only read; the
 * faces go into a scratch B-rep appended to the caller's when complete.
 */
#include "virer/primitives/pipe.h"

#include <math.h>

#include "ku/list.h"
#include "ku/log.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_brep_cap.h"
#include "nurbs/kon_brep_shared.h"
#include "nurbs/kon_circle.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_xform.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"
#include "virer/primitives/pipe_ray.h"

using kon::ON_Brep;

/* Neighbouring elements meet within this, relative to the pipe's size. */
#define PIPE_BREP_JOIN 1e-9

/* One circle section between two steps of the chain: centre, travel
 * direction, the frame carried along, radii and the edges made for it
 * (bore edge -1 without a bore). */
struct pipe_brep_section {
    point_t c;
    vect_t dir, x, y;
    double ro, ri;
    int eo, ei;
};

/* Start and end of element e: point, travel direction, outer and inner
 * radius at each end. */
struct pipe_brep_ends {
    point_t p[2];
    vect_t d[2];
    double ro[2], ri[2];
};

static void pipe_brep_ends_of(const struct pipe_elem *e, struct pipe_brep_ends *en)
{
    if (e->is_bend == PIPE_ELEM_LINEAR) {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        KN_VMOVE(en->p[0], lp->start);
        KN_VJOIN1(en->p[1], lp->start, lp->length, lp->axis);
        KN_VMOVE(en->d[0], lp->axis);
        KN_VMOVE(en->d[1], lp->axis);
        en->ro[0] = lp->outer_base, en->ro[1] = lp->outer_top;
        en->ri[0] = lp->inner_base, en->ri[1] = lp->inner_top;
        return;
    }
    const struct bend_pipe *bp = (const struct bend_pipe *)e;
    KN_VMOVE(en->p[0], bp->start);
    KN_VMOVE(en->p[1], bp->end);
    KN_VMOVE(en->d[0], bp->rb);
    KN_VMOVE(en->d[1], bp->end_normal);
    en->ro[0] = en->ro[1] = bp->outer_r;
    en->ri[0] = en->ri[1] = bp->inner_r;
}

static int pipe_brep_finite(const struct pipe_brep_ends *en)
{
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 3; j++)
            if (!isfinite(en->p[k][j]) || !isfinite(en->d[k][j]))
                return 0;
    return isfinite(en->ro[0]) && isfinite(en->ro[1]) && isfinite(en->ri[0]) &&
           isfinite(en->ri[1]);
}

/* NULL when the chain makes one closed tube, else why not. */
static const char *pipe_brep_fault(const struct ku_list *head)
{
    const struct pipe_elem *e;
    struct pipe_brep_ends prev = {};
    int have_prev = 0;

    KU_LIST_FOR(e, const struct pipe_elem, head)
    {
        struct pipe_brep_ends en;
        pipe_brep_ends_of(e, &en);
        if (!pipe_brep_finite(&en))
            return "a value is not finite";
        for (int k = 0; k < 2; k++) {
            if (!(en.ro[k] > 0))
                return "an outer diameter is not above 0";
            if (en.ri[k] >= en.ro[k])
                return "an inner diameter is not below the outer";
        }
        if ((en.ri[0] > 0) != (en.ri[1] > 0))
            return "the inner diameter is 0 at one end of a run only";
        if (e->is_bend == PIPE_ELEM_BEND) {
            const struct bend_pipe *bp = (const struct bend_pipe *)e;
            if (bp->outer_r > bp->arc_radius)
                return "a bend is tighter than its outer radius";
        }
        if (have_prev) {
            double size = 1.0 + fabs(en.p[0][0]) + fabs(en.p[0][1]) + fabs(en.p[0][2]) + en.ro[0];
            vect_t gap;
            KN_VSUB2(gap, en.p[0], prev.p[1]);
            if (KN_MAGNITUDE(gap) > PIPE_BREP_JOIN * size || KN_VDOT(en.d[0], prev.d[1]) < 1 - 1e-9)
                return "the pipe turns a corner without a bend";
            if ((en.ri[0] > 0) != (prev.ri[1] > 0))
                return "the bore starts or stops between two runs";
        }
        prev = en;
        have_prev = 1;
    }
    return have_prev ? NULL : "the points make no element";
}

/* A closed circle edge of radius r in the section's plane (its curve
 * starting on the frame's x axis); -1 when it cannot be made. */
static int pipe_brep_circle_edge(ON_Brep *b, const struct pipe_brep_section *s, double r)
{
    kon::ON_Plane pl(kon::ON_3dPoint(s->c[0], s->c[1], s->c[2]),
                     kon::ON_3dVector(s->x[0], s->x[1], s->x[2]),
                     kon::ON_3dVector(s->y[0], s->y[1], s->y[2]));
    kon::ON_NurbsCurve *nc = kon::ON_NurbsCurve::New();
    if (!nc || !kon::ON_Circle(pl, r).GetNurbForm(*nc)) {
        delete nc;
        return -1;
    }
    int c3i = b->AddEdgeCurve(nc);
    if (c3i < 0) {
        delete nc;
        return -1;
    }
    kon::ON_BrepVertex &v = b->NewVertex(nc->PointAtStart(), 0.0);
    return b->NewEdge(v, v, c3i, nullptr, 0.0).m_edge_index;
}

static int pipe_brep_section_edges(ON_Brep *b, struct pipe_brep_section *s)
{
    s->eo = pipe_brep_circle_edge(b, s, s->ro);
    s->ei = s->ri > 0 ? pipe_brep_circle_edge(b, s, s->ri) : -1;
    return s->eo >= 0 && (s->ri <= 0 || s->ei >= 0) ? 0 : -1;
}

/* The face's normal at the middle of its domain and the point there. */
static void pipe_brep_face_mid(const ON_Brep *b, int fi, kon::ON_3dPoint *p, kon::ON_3dVector *n)
{
    const kon::ON_BrepFace &f = b->m_F[fi];
    const kon::ON_Surface *s = f.SurfaceOf();
    double u = s->Domain(0).ParameterAt(0.37), v = s->Domain(1).ParameterAt(0.61);
    *p = s->PointAt(u, v);
    *n = s->NormalAt(u, v);
    if (f.m_bRev)
        *n = -*n;
}

/* Flip wall face fi unless its normal points away from the centre line
 * point axis_pt (outer walls) or towards it (bores). */
static void pipe_brep_orient(ON_Brep *b, int fi, const point_t axis_pt, int bore)
{
    kon::ON_3dPoint p;
    kon::ON_3dVector n;

    pipe_brep_face_mid(b, fi, &p, &n);
    double out = n.x * (p.x - axis_pt[0]) + n.y * (p.y - axis_pt[1]) + n.z * (p.z - axis_pt[2]);
    if ((out < 0) != (bore != 0))
        b->FlipFace(b->m_F[fi]);
}

/* The centre-line point of element e nearest the middle of face fi. */
static void pipe_brep_axis_point(const ON_Brep *b, int fi, const struct pipe_elem *e, point_t q)
{
    kon::ON_3dPoint p;
    kon::ON_3dVector n;
    vect_t w;

    pipe_brep_face_mid(b, fi, &p, &n);
    if (e->is_bend == PIPE_ELEM_LINEAR) {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        KN_VSET(w, p.x - lp->start[0], p.y - lp->start[1], p.z - lp->start[2]);
        KN_VJOIN1(q, lp->start, KN_VDOT(w, lp->axis), lp->axis);
        return;
    }
    const struct bend_pipe *bp = (const struct bend_pipe *)e;
    KN_VSET(w, p.x - bp->centre[0], p.y - bp->centre[1], p.z - bp->centre[2]);
    KN_VJOIN1(w, w, -KN_VDOT(w, bp->normal), bp->normal);
    kn_vec_unitize(w);
    KN_VJOIN1(q, bp->centre, bp->arc_radius, w);
}

/* The wall between section edges e0 and e1 along element e: a ruled face
 * for a run, a revolved one for a bend.  The face index, or -1. */
static int pipe_brep_wall(ON_Brep *b, const struct pipe_elem *e, int e0, int e1, int bore)
{
    int fi = -1;

    if (e->is_bend == PIPE_ELEM_LINEAR) {
        kon::ON_BrepFace *f = b->NewRuledFace(b->m_E[e0], false, b->m_E[e1], false);
        fi = f ? f->m_face_index : -1;
    } else {
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        kon::ON_RevSurface *rs = kon::ON_RevSurface::New();
        if (!rs)
            return -1;
        rs->m_curve = b->m_E[e0].EdgeCurveOf()->DuplicateCurve();
        kon::ON_3dPoint o(bp->centre[0], bp->centre[1], bp->centre[2]);
        rs->m_axis = kon::ON_Line(o, o + kon::ON_3dVector(bp->normal[0], bp->normal[1], bp->normal[2]));
        const int edge[4] = { -1, e1, -1, e0 };
        const bool rev[4] = { false, false, false, true };
        if (rs->m_curve && rs->SetAngleRadians(0.0, bp->angle))
            fi = kon::ON_BrepNewFaceOnSides(*b, *rs, edge, rev);
        delete rs;
    }
    if (fi >= 0) {
        point_t q;
        pipe_brep_axis_point(b, fi, e, q);
        pipe_brep_orient(b, fi, q, bore);
    }
    return fi;
}

/* A planar cap on section s facing along sign * s->dir: a disc, or an
 * annulus with a bore.  0 or -1. */
static int pipe_brep_cap(ON_Brep *b, const struct pipe_brep_section *s, int sign)
{
    kon::ON_Plane pl(kon::ON_3dPoint(s->c[0], s->c[1], s->c[2]),
                     kon::ON_3dVector(s->x[0], s->x[1], s->x[2]),
                     kon::ON_3dVector(s->y[0], s->y[1], s->y[2]));
    kon::ON_PlaneSurface *ps = new kon::ON_PlaneSurface(pl);
    ps->SetExtents(0, kon::ON_Interval(-s->ro, s->ro), true);
    ps->SetExtents(1, kon::ON_Interval(-s->ro, s->ro), true);
    int si = b->AddSurface(ps);
    if (si < 0) {
        delete ps;
        return -1;
    }
    int fi = b->NewFace(si).m_face_index;
    const bool fwd = false;
    if (!kon::ON_BrepNewPlanarLoopOnEdges(*b, fi, kon::ON_BrepLoop::outer, &s->eo, &fwd, 1))
        return -1;
    if (s->ei >= 0 &&
        !kon::ON_BrepNewPlanarLoopOnEdges(*b, fi, kon::ON_BrepLoop::inner, &s->ei, &fwd, 1))
        return -1;
    /* the plane's normal is x cross y, the travel direction */
    if (sign < 0)
        b->FlipFace(b->m_F[fi]);
    return 0;
}

/* The section at the start of element e (end 0) or its end (end 1), its
 * frame carried from from (the section before; null for the first). */
static void pipe_brep_section_at(struct pipe_brep_section *s, const struct pipe_elem *e, int end,
                                 const struct pipe_brep_section *from)
{
    struct pipe_brep_ends en;

    pipe_brep_ends_of(e, &en);
    KN_VMOVE(s->c, en.p[end]);
    KN_VMOVE(s->dir, en.d[end]);
    s->ro = en.ro[end];
    s->ri = en.ri[end];
    s->eo = s->ei = -1;
    if (!from) {
        kn_vec_ortho(s->x, s->dir);
    } else if (e->is_bend == PIPE_ELEM_BEND && end == 1) {
        /* the frame turns with the bend about its normal */
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        kon::ON_Xform rot;
        rot.Rotation(bp->angle, kon::ON_3dVector(bp->normal[0], bp->normal[1], bp->normal[2]),
                     kon::ON_3dPoint(0, 0, 0));
        kon::ON_3dVector x = rot * kon::ON_3dVector(from->x[0], from->x[1], from->x[2]);
        KN_VSET(s->x, x.x, x.y, x.z);
        KN_VJOIN1(s->x, s->x, -KN_VDOT(s->x, s->dir), s->dir);
        kn_vec_unitize(s->x);
    } else {
        KN_VMOVE(s->x, from->x);
    }
    KN_VCROSS(s->y, s->dir, s->x);
}

/* Every face of the chain into b: 0, or -1 when a face failed. */
static int pipe_brep_build(ON_Brep *b, const struct ku_list *head)
{
    struct pipe_brep_section cur, next;
    const struct pipe_elem *e;
    const struct pipe_elem *first = (const struct pipe_elem *)head->forw;

    pipe_brep_section_at(&cur, first, 0, NULL);
    if (pipe_brep_section_edges(b, &cur) != 0 || pipe_brep_cap(b, &cur, -1) != 0)
        return -1;
    KU_LIST_FOR(e, const struct pipe_elem, head)
    {
        pipe_brep_section_at(&next, e, 1, &cur);
        if (pipe_brep_section_edges(b, &next) != 0)
            return -1;
        if (pipe_brep_wall(b, e, cur.eo, next.eo, 0) < 0)
            return -1;
        if (cur.ei >= 0 && pipe_brep_wall(b, e, cur.ei, next.ei, 1) < 0)
            return -1;
        cur = next;
    }
    if (pipe_brep_cap(b, &cur, 1) != 0)
        return -1;
    b->SetTrimIsoFlags();
    return 0;
}

void rt_pipe_brep(ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    struct ku_list head;
    point_t min, max;

    (void)tol;
    if (rt_brep_conv_target(b, "rt_pipe_brep") != RT_BREP_CONV_OK)
        return;
    RT_CK_DB_INTERNAL(ip);
    RT_CK_PIPE((const struct rt_pipe_internal *)ip->idb_ptr);
    ku_list_init(&head);
    pipe_elements_calculate(&head, ip, min, max);
    const char *fault = pipe_brep_fault(&head);
    if (fault) {
        ku_log("rt_pipe_brep: %s: no boundary representation made\n", fault);
        pipe_elements_free(&head);
        return;
    }
    ON_Brep *scratch = ON_Brep::New();
    int rc = scratch ? pipe_brep_build(scratch, &head) : -1;
    pipe_elements_free(&head);
    if (rc != 0) {
        ku_log("rt_pipe_brep: a face could not be made: no boundary representation made\n");
        delete scratch;
        return;
    }
    rt_brep_conv_finish(b, *scratch, "rt_pipe_brep");
    delete scratch;
}
