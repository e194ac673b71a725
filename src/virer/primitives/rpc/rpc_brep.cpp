/*
 * rpc_brep.cpp: the right parabolic cylinder as an exact closed B-rep: the
 * end face at V bounded by the parabola (a quadratic Bezier arc from
 * V - x through the vertex V + B to V + x) and its chord, swept along H.
 *
 * Invariant: only records rpc_is_valid accepts are converted; the caller's
 * record is never written and the caller's B-rep gains all four faces or
 * none.
 */
#include "virer/primitives/rpc.h"

#include "ku/log.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

void rt_rpc_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    const char *who = "rt_rpc_brep";
    RT_CK_DB_INTERNAL(ip);
    const struct rt_rpc_internal *rpc = (const struct rt_rpc_internal *)ip->idb_ptr;
    RT_CK_RPC(rpc);
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return;
    if (!rpc_is_valid(rpc)) {
        ku_log("%s(): invalid record\n", who);
        return;
    }
    kon::ON_Brep scratch;
    /* the end tangents of the parabola meet at twice its depth */
    if (rt_brep_conv_conic_cyl(scratch, rpc->V, rpc->H, rpc->B, rpc->r, 2.0 * KN_MAGNITUDE(rpc->B),
                               1.0) != RT_BREP_CONV_OK) {
        ku_log("%s(): the faces could not be made\n", who);
        return;
    }
    rt_brep_conv_finish(b, scratch, who);
}
