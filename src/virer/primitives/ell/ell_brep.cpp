/*
 * ell_brep.cpp: the ellipsoid (and sphere) as a B-rep of one face on the
 * exact rational sphere surface mapped onto the semi-axes.
 *
 * Invariant: the face's surface is the unit sphere's NURBS form with every
 * control point (x, y, z, w) replaced by (x A + y B + z C + w V, w), C
 * reversed on a copy when A, B, C is left-handed so the natural normal
 * points out; its poles lie at V - C and V + C, both parameters run over
 * [0, 1].  The caller's record is never written and the caller's B-rep
 * gains the whole face or nothing.
 */
#include "virer/primitives/ell.h"

#include <math.h>

#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_sphere.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

/* Semi-axes a converter may use: finite, longer than the distance
 * tolerance, mutually perpendicular within it.  0, or -1 with a message. */
static int ell_brep_check(const struct rt_ell_internal *eip, const struct kn_tol *tol,
                          const char *who)
{
    if (rt_brep_conv_finite(who, eip->v, 3) || rt_brep_conv_finite(who, eip->a, 3) ||
        rt_brep_conv_finite(who, eip->b, 3) || rt_brep_conv_finite(who, eip->c, 3))
        return -1;
    double a2 = KN_MAGSQ(eip->a), b2 = KN_MAGSQ(eip->b), c2 = KN_MAGSQ(eip->c);
    if (tol->dist_sq > a2 || tol->dist_sq > b2 || tol->dist_sq > c2) {
        ku_log("%s():  ell zero length A(%g), B(%g), or C(%g) vector\n", who, a2, b2, c2);
        return -1;
    }
    double ab = KN_VDOT(eip->a, eip->b) / sqrt(a2 * b2);
    double bc = KN_VDOT(eip->b, eip->c) / sqrt(b2 * c2);
    double ac = KN_VDOT(eip->a, eip->c) / sqrt(a2 * c2);
    if (!(fabs(ab) < tol->dist && fabs(bc) < tol->dist && fabs(ac) < tol->dist)) {
        ku_log("%s():  ell semi-axes not perpendicular (A.B %f, B.C %f, A.C %f)\n", who, ab, bc,
               ac);
        return -1;
    }
    return 0;
}

/* The mapped sphere surface into scratch, with its face and outer loop.
 * 0, or -1 when the library cannot make it. */
static int ell_brep_face(kon::ON_Brep &scratch, const struct rt_ell_internal *eip)
{
    vect_t c, w;
    KN_VMOVE(c, eip->c);
    KN_VCROSS(w, eip->a, eip->b);
    if (KN_VDOT(w, c) < 0.0)
        KN_VREVERSE(c, c); /* a reflection would turn the surface inside out */

    kon::ON_Sphere unit;
    kon::ON_NurbsSurface ns;
    if (!unit.GetNurbForm(ns))
        return -1;
    for (int i = 0; i < ns.CVCount(0); i++)
        for (int j = 0; j < ns.CVCount(1); j++) {
            kon::ON_4dPoint p;
            if (!ns.GetCV(i, j, p))
                return -1;
            kon::ON_4dPoint q;
            q.x = p.x * eip->a[0] + p.y * eip->b[0] + p.z * c[0] + p.w * eip->v[0];
            q.y = p.x * eip->a[1] + p.y * eip->b[1] + p.z * c[1] + p.w * eip->v[1];
            q.z = p.x * eip->a[2] + p.y * eip->b[2] + p.z * c[2] + p.w * eip->v[2];
            q.w = p.w;
            if (!ns.SetCV(i, j, q))
                return -1;
        }
    if (!ns.SetDomain(0, 0.0, 1.0) || !ns.SetDomain(1, 0.0, 1.0))
        return -1;
    return scratch.NewFace(ns) ? 0 : -1;
}

int rt_ell_brep_face(kon::ON_Brep &scratch, const struct rt_ell_internal *eip,
                     const struct kn_tol *tol, const char *who)
{
    static const struct kn_tol default_tol = KN_TOL_INIT_DEFAULT;
    if (!tol)
        tol = &default_tol;
    if (ell_brep_check(eip, tol, who) != 0)
        return -1;
    if (ell_brep_face(scratch, eip) != 0) {
        ku_log("%s(): the sphere surface could not be made\n", who);
        return -1;
    }
    return 0;
}

void rt_ell_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_ell_internal *eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    if (rt_brep_conv_target(b, "rt_ell_brep") != RT_BREP_CONV_OK)
        return;
    kon::ON_Brep scratch;
    if (rt_ell_brep_face(scratch, eip, tol, "rt_ell_brep") == 0)
        rt_brep_conv_finish(b, scratch, "rt_ell_brep");
}
