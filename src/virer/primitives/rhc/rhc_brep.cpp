/*
 * rhc_brep.cpp: the right hyperbolic cylinder as an exact closed B-rep:
 * the end face at V bounded by the hyperbola (a rational quadratic arc
 * from V - x to V + x whose middle control point is where the end
 * tangents meet) and its chord, swept along H.
 *
 * Invariant: with depth |B| and c the asymptotes' distance beyond the
 * vertex, the end tangents meet at depth d = |B| (|B| + 2c) / (|B| + c)
 * and the middle weight 1 + |B| / c puts the arc's middle on the vertex
 * V + B.  Only records rhc_is_valid accepts are converted; the caller's
 * record is never written and the caller's B-rep gains all four faces or
 * none.
 */
#include "virer/primitives/rhc.h"

#include "ku/log.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

void rt_rhc_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    const char *who = "rt_rhc_brep";
    RT_CK_DB_INTERNAL(ip);
    const struct rt_rhc_internal *rhc = (const struct rt_rhc_internal *)ip->idb_ptr;
    RT_CK_RHC(rhc);
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return;
    if (!rhc_is_valid(rhc)) {
        ku_log("%s(): invalid record\n", who);
        return;
    }
    double mb = KN_MAGNITUDE(rhc->B), c = rhc->c;
    double depth = mb * (mb + 2.0 * c) / (mb + c), w = 1.0 + mb / c;
    kon::ON_Brep scratch;
    if (rt_brep_conv_conic_cyl(scratch, rhc->V, rhc->H, rhc->B, rhc->r, depth, w) !=
        RT_BREP_CONV_OK) {
        ku_log("%s(): the faces could not be made\n", who);
        return;
    }
    rt_brep_conv_finish(b, scratch, who);
}
