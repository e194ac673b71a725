/*
 * hyp_brep.cpp: the hyperboloid of one sheet as an exact closed B-rep: the
 * side swept round the end ellipse (semi-axes A and b across H) with the
 * hyperbola from the base rim through the neck to the top rim as its
 * profile, and a planar cap on each end sharing the side's rim edges.
 *
 * Invariant: the profile's middle control point lies half-way up at
 * bnr^2 of the end radius (where the rims' tangents meet), weight 1 / bnr,
 * so the arc's middle is the neck at bnr of the end radius; only records
 * rt_hyp_check accepts are converted, the caller's record is never
 * written and the caller's B-rep gains all three faces or none.
 */
#include "virer/primitives/hyp.h"

#include "ku/log.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

void rt_hyp_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    const char *who = "rt_hyp_brep";
    RT_CK_DB_INTERNAL(ip);
    const struct rt_hyp_internal *hyp = (const struct rt_hyp_internal *)ip->idb_ptr;
    RT_CK_HYP(hyp);
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return;
    int why = rt_hyp_check(hyp);
    if (why != RT_HYP_OK) {
        rt_hyp_log_refusal("rt_hyp_brep()", why);
        return;
    }
    vect_t ay;
    KN_VCROSS(ay, hyp->H, hyp->A);
    kn_vec_unitize(ay);
    KN_VSCALE(ay, ay, hyp->b);
    struct rt_brep_conv_ring ring[3];
    KN_VMOVE(ring[0].centre, hyp->V);
    ring[0].rho = 1.0, ring[0].w = 1.0;
    KN_VJOIN1(ring[1].centre, hyp->V, 0.5, hyp->H);
    ring[1].rho = hyp->bnr * hyp->bnr, ring[1].w = 1.0 / hyp->bnr;
    KN_VADD2(ring[2].centre, hyp->V, hyp->H);
    ring[2].rho = 1.0, ring[2].w = 1.0;
    kon::ON_Brep scratch;
    if (rt_brep_conv_swept_conic(scratch, hyp->A, ay, ring) != RT_BREP_CONV_OK) {
        ku_log("%s(): the faces could not be made\n", who);
        return;
    }
    rt_brep_conv_finish(b, scratch, who);
}
