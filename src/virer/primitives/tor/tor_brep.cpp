/*
 * tor_brep.cpp: the torus as a B-rep of one face on a surface of
 * revolution: the tube's circle at the plane's x axis swept once about H.
 *
 * Invariant: the face's first parameter is the sweep over [0, 2 pi |r_a|],
 * its second the tube's angle over [0, 2 pi |r_h|]; the two seams are its
 * only edges, meeting at one vertex, and the natural normal points out.
 * The caller's record is never written; the face is appended to the
 * caller's B-rep, whose faces stay as they were.
 */
#include "virer/primitives/tor.h"

#include <math.h>

#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_circle.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_torus.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

/* A radius this small counts as 1 when it scales a parameter domain. */
#define TOR_BREP_TINY 1.490116119385e-08

kon::ON_RevSurface *make_torus_surface(const kon::ON_Torus &torus)
{
    const kon::ON_Plane &pl = torus.plane;
    double big = torus.major_radius, small = torus.minor_radius;
    kon::ON_Plane tube(pl.origin + big * pl.xaxis, pl.xaxis, pl.zaxis);
    kon::ON_ArcCurve *profile = new kon::ON_ArcCurve(kon::ON_Circle(tube, small));
    kon::ON_RevSurface *s = kon::ON_RevSurface::New();
    if (!s) {
        delete profile;
        return nullptr;
    }
    s->m_curve = profile;
    s->m_axis = kon::ON_Line(pl.origin, pl.origin + pl.zaxis);
    s->m_angle = kon::ON_Interval(0.0, 2.0 * kon::ON_PI);
    s->m_t = s->m_angle;
    s->m_bTransposed = false;
    double r = fabs(big) + fabs(small), h = fabs(small);
    for (int i = 0; i < 8; i++) {
        kon::ON_3dPoint p = pl.origin + (i & 1 ? r : -r) * pl.xaxis + (i & 2 ? r : -r) * pl.yaxis +
                            (i & 4 ? h : -h) * pl.zaxis;
        s->m_bbox.Set(p, i > 0);
    }
    return s;
}

/* A torus the ray slot would prepare: finite, H of some length, a tube
 * radius above the distance tolerance and no larger than the sweep
 * radius.  0, or -1 with a message. */
static int tor_brep_check(const struct rt_tor_internal *t, const struct kn_tol *tol)
{
    const char *who = "rt_tor_brep";
    if (rt_brep_conv_finite(who, t->v, 3) || rt_brep_conv_finite(who, t->h, 3) ||
        rt_brep_conv_finite(who, &t->r_a, 1) || rt_brep_conv_finite(who, &t->r_h, 1))
        return -1;
    if (!(KN_MAGNITUDE(t->h) > 0.0)) {
        ku_log("%s(): zero length H vector\n", who);
        return -1;
    }
    if (!(t->r_h > tol->dist && t->r_a >= t->r_h)) {
        ku_log("%s(): 0 < r2 <= r1 is not true (r1 = %g, r2 = %g)\n", who, t->r_a, t->r_h);
        return -1;
    }
    return 0;
}

void rt_tor_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    static const struct kn_tol default_tol = KN_TOL_INIT_DEFAULT;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_tor_internal *tip = (const struct rt_tor_internal *)ip->idb_ptr;
    RT_CK_TOR(tip);
    if (!tol)
        tol = &default_tol;
    if (rt_brep_conv_target(b, "rt_tor_brep") != RT_BREP_CONV_OK || tor_brep_check(tip, tol) != 0)
        return;
    kon::ON_Plane pl(kon::ON_3dPoint(tip->v), kon::ON_3dVector(tip->h));
    kon::ON_Torus torus(pl, tip->r_a, tip->r_h);
    kon::ON_RevSurface *s = make_torus_surface(torus);
    double ra = fabs(tip->r_a) > TOR_BREP_TINY ? fabs(tip->r_a) : 1.0;
    double rh = fabs(tip->r_h) > TOR_BREP_TINY ? fabs(tip->r_h) : 1.0;
    kon::ON_Brep scratch;
    if (!s || !s->SetDomain(0, 0.0, 2.0 * kon::ON_PI * ra) ||
        !s->SetDomain(1, 0.0, 2.0 * kon::ON_PI * rh) ||
        !kon::ON_BrepRevSurface(s, false, false, &scratch)) {
        delete s;
        ku_log("rt_tor_brep(): the surface of revolution could not be made\n");
        return;
    }
    rt_brep_conv_finish(b, scratch, "rt_tor_brep");
}
