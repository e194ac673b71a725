/*
 * eto_brep.cpp: the elliptical torus as a B-rep of one face on a surface
 * of revolution: its cross-section ellipse, tilted as C lies (the sign of
 * C's axial component kept, as the ray slots trace it), swept once about
 * N.
 *
 * Invariant: the profile's centre is V + r Rv, Rv the radial direction of
 * C, its major axis C and its minor axis r_d across C in that half-plane;
 * the profile turns against the outward sense, so the face is flipped and
 * its normal points out.  The caller's record is never written; the face
 * is appended to the caller's B-rep.
 */
#include "virer/primitives/eto.h"

#include <math.h>

#include "ku/log.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_ellipse.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_rev_surface.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

/* Squared lengths below this leave the tangential direction undecided. */
#define ETO_BREP_SHORT 1.1920928955078125e-7

/* The profile ellipse of a checked record, as a NURBS curve (the
 * caller's); null when it cannot be made. */
static kon::ON_NurbsCurve *eto_brep_profile(const struct rt_eto_internal *t)
{
    vect_t w, rv, y;
    KN_VCROSS(w, t->c, t->n);
    if (KN_MAGSQ(w) < ETO_BREP_SHORT) { /* C along the axis: any half-plane */
        const vect_t ey = { 0, 1, 0 }, ex = { 1, 0, 0 };
        KN_VCROSS(w, ey, t->n);
        if (KN_MAGSQ(w) < ETO_BREP_SHORT)
            KN_VCROSS(w, ex, t->n);
    }
    KN_VCROSS(rv, t->n, w);
    kn_vec_unitize(rv);
    KN_VCROSS(y, t->c, w);
    point_t o;
    KN_VJOIN1(o, t->v, t->r, rv);
    kon::ON_Plane pl(kon::ON_3dPoint(o), kon::ON_3dVector(t->c), kon::ON_3dVector(y));
    kon::ON_Ellipse el(pl, KN_MAGNITUDE(t->c), t->rd);
    kon::ON_NurbsCurve *nc = kon::ON_NurbsCurve::New();
    if (!nc || !el.GetNurbForm(*nc)) {
        delete nc;
        return nullptr;
    }
    return nc;
}

void rt_eto_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_eto_internal *tip = (const struct rt_eto_internal *)ip->idb_ptr;
    RT_CK_ETO(tip);
    if (rt_brep_conv_target(b, "rt_eto_brep") != RT_BREP_CONV_OK)
        return;
    if (rt_brep_conv_finite("rt_eto_brep", tip->v, 3) ||
        rt_brep_conv_finite("rt_eto_brep", tip->n, 3) ||
        rt_brep_conv_finite("rt_eto_brep", tip->c, 3))
        return;
    if (!eto_is_valid(tip)) {
        ku_log("rt_eto_brep(): invalid record\n");
        return;
    }
    if (eto_overlaps_itself(tip)) {
        ku_log("rt_eto_brep(): revolved ellipse overlaps itself\n");
        return;
    }
    kon::ON_RevSurface rev;
    rev.m_curve = eto_brep_profile(tip);
    if (!rev.m_curve) {
        ku_log("rt_eto_brep(): the profile ellipse could not be made\n");
        return;
    }
    point_t to;
    KN_VADD2(to, tip->v, tip->n);
    rev.m_axis = kon::ON_Line(kon::ON_3dPoint(tip->v), kon::ON_3dPoint(to));
    kon::ON_Brep scratch;
    kon::ON_BrepFace *f = scratch.NewFace(rev);
    if (!f) {
        ku_log("rt_eto_brep(): the surface of revolution could not be made\n");
        return;
    }
    scratch.FlipFace(*f);
    rt_brep_conv_finish(b, scratch, "rt_eto_brep");
}
