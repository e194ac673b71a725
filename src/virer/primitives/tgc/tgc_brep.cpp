/*
 * tgc_brep.cpp: the truncated general cone (and right elliptical
 * cylinder) as a closed B-rep: a planar face on each elliptical end and a
 * ruled side face sharing both end edges; an end shrunk to a point (an
 * apex) makes the side's far row collapse to one vertex instead.
 *
 * Invariant: faces point out of the solid whatever the handedness of A, B
 * and H: the base against H, the top along H, the side away from the
 * axis.  The ends' curves are the exact rational ellipses over [0, 1],
 * both starting on A's (C's) direction, so the side joins them point for
 * point.  The caller's record is never written; the caller's B-rep gains
 * every face or none.
 */
#include "virer/primitives/tgc.h"

#include <math.h>

#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_brep_cap.h"
#include "nurbs/kon_ellipse.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

/* Tolerance of the perpendicular and parallel tests, as the ray slot's. */
#define TGC_BREP_COS_TOL 0.001

/* One end of the working copy: its centre and semi-axes. */
struct tgc_brep_end {
    point_t o;
    vect_t x, y;
    int apex; /* both semi-axes zero */
};

/* The ends of a convertible record, base then top (exchanged so that the
 * base is never an apex); 0, or -1 with a message. */
static int tgc_brep_ends(const struct rt_tgc_internal *t, const struct kn_tol *tol,
                         struct tgc_brep_end e[2], vect_t h)
{
    const char *who = "rt_tgc_brep";
    if (rt_brep_conv_finite(who, t->v, 3) || rt_brep_conv_finite(who, t->h, 3) ||
        rt_brep_conv_finite(who, t->a, 3) || rt_brep_conv_finite(who, t->b, 3) ||
        rt_brep_conv_finite(who, t->c, 3) || rt_brep_conv_finite(who, t->d, 3))
        return -1;
    double mh = KN_MAGNITUDE(t->h);
    if (!(mh > tol->dist)) {
        ku_log("%s(): zero length H vector\n", who);
        return -1;
    }
    KN_VMOVE(e[0].o, t->v);
    KN_VMOVE(e[0].x, t->a);
    KN_VMOVE(e[0].y, t->b);
    KN_VADD2(e[1].o, t->v, t->h);
    KN_VMOVE(e[1].x, t->c);
    KN_VMOVE(e[1].y, t->d);
    KN_VMOVE(h, t->h);
    for (int k = 0; k < 2; k++) {
        int zx = !(KN_MAGNITUDE(e[k].x) > tol->dist), zy = !(KN_MAGNITUDE(e[k].y) > tol->dist);
        if (zx != zy) {
            ku_log("%s(): an end with one zero semi-axis is a line, not a face\n", who);
            return -1;
        }
        e[k].apex = zx;
    }
    if (e[0].apex && e[1].apex) {
        ku_log("%s(): both ends degenerate\n", who);
        return -1;
    }
    if (e[0].apex) {
        struct tgc_brep_end s = e[0];
        e[0] = e[1];
        e[1] = s;
        KN_VREVERSE(h, h);
    }
    double ma = KN_MAGNITUDE(e[0].x), mb = KN_MAGNITUDE(e[0].y);
    vect_t n;
    KN_VCROSS(n, e[0].x, e[0].y);
    if (!(fabs(KN_VDOT(n, h)) / (ma * mb * mh) >= TGC_BREP_COS_TOL)) {
        ku_log("%s(): H lies in the A-B plane\n", who);
        return -1;
    }
    for (int k = 0; k < 2; k++) {
        if (e[k].apex)
            continue;
        double f = KN_VDOT(e[k].x, e[k].y) / (KN_MAGNITUDE(e[k].x) * KN_MAGNITUDE(e[k].y));
        if (!(fabs(f) < TGC_BREP_COS_TOL)) {
            ku_log("%s(): end semi-axes not perpendicular, f=%g\n", who, f);
            return -1;
        }
    }
    if (!e[1].apex) {
        double fx = 1.0 - KN_VDOT(e[0].x, e[1].x) / (ma * KN_MAGNITUDE(e[1].x));
        double fy = 1.0 - KN_VDOT(e[0].y, e[1].y) / (mb * KN_MAGNITUDE(e[1].y));
        if (!(fabs(fx) < TGC_BREP_COS_TOL && fabs(fy) < TGC_BREP_COS_TOL)) {
            ku_log("%s(): top semi-axes not parallel to the base's\n", who);
            return -1;
        }
    }
    return 0;
}

/* The end's plane (origin its centre, x along its first semi-axis). */
static kon::ON_Plane tgc_brep_plane(const struct tgc_brep_end &e)
{
    return kon::ON_Plane(kon::ON_3dPoint(e.o), kon::ON_3dVector(e.x), kon::ON_3dVector(e.y));
}

/* A closed edge on the end's ellipse over [0, 1]; its index or -1. */
static int tgc_brep_ellipse_edge(kon::ON_Brep &b, const struct tgc_brep_end &e)
{
    kon::ON_Ellipse el(tgc_brep_plane(e), KN_MAGNITUDE(e.x), KN_MAGNITUDE(e.y));
    kon::ON_NurbsCurve *nc = kon::ON_NurbsCurve::New();
    if (!nc || !el.GetNurbForm(*nc) || !nc->SetDomain(0.0, 1.0)) {
        delete nc;
        return -1;
    }
    int ci = b.AddEdgeCurve(nc);
    if (ci < 0) {
        delete nc;
        return -1;
    }
    kon::ON_BrepVertex &v = b.NewVertex(nc->PointAtStart(), 0.0);
    return b.NewEdge(v, v, ci, nullptr, 0.0).m_edge_index;
}

/* The side from the base edge to the apex: the base ellipse's points in
 * the first row, the apex (same weights) in the second.  Its face index
 * or -1. */
static int tgc_brep_apex_side(kon::ON_Brep &b, int base_edge, const point_t apex)
{
    const kon::ON_NurbsCurve *c = kon::ON_NurbsCurve::Cast(b.m_E[base_edge].EdgeCurveOf());
    if (!c)
        return -1;
    int n = c->CVCount();
    kon::ON_NurbsSurface s;
    if (!s.Create(3, true, c->Order(), 2, n, 2))
        return -1;
    for (int i = 0; i < c->KnotCount(); i++)
        s.SetKnot(0, i, c->Knot(i));
    s.SetKnot(1, 0, 0.0);
    s.SetKnot(1, 1, 1.0);
    for (int i = 0; i < n; i++) {
        kon::ON_4dPoint p;
        c->GetCV(i, p);
        s.SetCV(i, 0, p);
        s.SetCV(i, 1, kon::ON_4dPoint(apex[0] * p.w, apex[1] * p.w, apex[2] * p.w, p.w));
    }
    const int edges[4] = { base_edge, -1, -1, -1 };
    const bool rev[4] = { false, false, false, false };
    return kon::ON_BrepNewFaceOnSides(b, s, edges, rev);
}

/* The faces into scratch: base, top (none for an apex), side.  0 or -1. */
static int tgc_brep_faces(kon::ON_Brep &b, const struct tgc_brep_end e[2], const vect_t h)
{
    vect_t n0, n1;
    KN_VCROSS(n0, e[0].x, e[0].y);
    KN_VCROSS(n1, e[1].x, e[1].y);
    int along = KN_VDOT(n0, h) > 0.0; /* the base ellipse turns about H */

    int e0 = tgc_brep_ellipse_edge(b, e[0]);
    int e1 = e[1].apex ? -2 : tgc_brep_ellipse_edge(b, e[1]);
    if (e0 < 0 || e1 == -1)
        return -1;
    int base = kon::ON_BrepNewPlanarCap(b, tgc_brep_plane(e[0]), &e0, 1);
    if (base < 0)
        return -1;
    if (along)
        b.FlipFace(b.m_F[base]);
    if (e1 >= 0) {
        int top = kon::ON_BrepNewPlanarCap(b, tgc_brep_plane(e[1]), &e1, 1);
        if (top < 0)
            return -1;
        if (KN_VDOT(n1, h) < 0.0)
            b.FlipFace(b.m_F[top]);
    }
    int side;
    if (e1 >= 0) {
        kon::ON_BrepFace *f = b.NewRuledFace(b.m_E[e0], false, b.m_E[e1], false);
        side = f ? f->m_face_index : -1;
    } else {
        side = tgc_brep_apex_side(b, e0, e[1].o);
    }
    if (side < 0)
        return -1;
    if (!along)
        b.FlipFace(b.m_F[side]);
    return 0;
}

void rt_tgc_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    static const struct kn_tol default_tol = KN_TOL_INIT_DEFAULT;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_tgc_internal *tip = (const struct rt_tgc_internal *)ip->idb_ptr;
    RT_CK_TGC(tip);
    if (!tol)
        tol = &default_tol;
    struct tgc_brep_end e[2];
    vect_t h;
    if (rt_brep_conv_target(b, "rt_tgc_brep") != RT_BREP_CONV_OK ||
        tgc_brep_ends(tip, tol, e, h) != 0)
        return;
    kon::ON_Brep scratch;
    if (tgc_brep_faces(scratch, e, h) != 0) {
        ku_log("rt_tgc_brep(): the faces could not be made\n");
        return;
    }
    rt_brep_conv_finish(b, scratch, "rt_tgc_brep");
}
