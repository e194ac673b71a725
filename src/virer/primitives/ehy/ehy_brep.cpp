/*
 * ehy_brep.cpp: the elliptical hyperboloid as an exact closed B-rep: the
 * curved face swept round the base ellipse with the hyperbola from the
 * rim at V to the apex V + H as its profile, and the planar base sharing
 * the rim's edge.
 *
 * Invariant: with h = |H| and c the apex-to-asymptotes distance, the half
 * of the symmetric conic arc (middle weight (c + h) / c) from the apex to
 * the rim has its middle control point at the apex's height and the
 * fraction c / (2c + h) of the radius, weight sqrt((1 + (c + h) / c) / 2).
 * Only records ehy_is_valid accepts (its cosine test of Au against H) are
 * converted; the caller's record is never written and the caller's B-rep
 * gains both faces or none.
 */
#include "virer/primitives/ehy.h"

#include <math.h>

#include "ku/log.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

void rt_ehy_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    const char *who = "rt_ehy_brep";
    RT_CK_DB_INTERNAL(ip);
    const struct rt_ehy_internal *ehy = (const struct rt_ehy_internal *)ip->idb_ptr;
    RT_CK_EHY(ehy);
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return;
    if (!ehy_is_valid(ehy)) {
        ku_log("%s(): invalid record\n", who);
        return;
    }
    double h = KN_MAGNITUDE(ehy->H), c = ehy->c, w = (c + h) / c;
    kon::ON_Brep scratch;
    if (rt_brep_conv_dome(scratch, ehy->V, ehy->H, ehy->Au, ehy->r_1, ehy->r_2, c / (2.0 * c + h),
                          sqrt(0.5 * (1.0 + w))) != RT_BREP_CONV_OK) {
        ku_log("%s(): the faces could not be made\n", who);
        return;
    }
    rt_brep_conv_finish(b, scratch, who);
}
