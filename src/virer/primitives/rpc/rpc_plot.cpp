/*
 * rpc_plot.cpp: the right parabolic cylinder's wireframes (tolerance- and
 * view-driven) and its tessellation, over the shared conic cylinder code.
 *
 * Invariant: nothing is drawn or made for a record rpc_is_valid refuses;
 * everything allocated here is released before a slot returns.
 */
#include "ku/bomb.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_cyl.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/rpc.h"
#include "virer/view_info.h"
#include "voziva/nmg.h"

/* The record of ip, checked, and its shared view in *cc. */
static const struct rt_rpc_internal *rpc_plot_record(const struct rt_db_internal *ip,
                                                     struct conic_cyl *cc)
{
    const struct rt_rpc_internal *rpc;

    RT_CK_DB_INTERNAL(ip);
    rpc = (const struct rt_rpc_internal *)ip->idb_ptr;
    RT_CK_RPC(rpc);
    cc->V = rpc->V;
    cc->H = rpc->H;
    cc->B = rpc->B;
    cc->r = rpc->r;
    cc->c = 0.0;
    cc->hyperbolic = 0;
    return rpc;
}

int rt_rpc_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    struct conic_cyl cc;

    KU_CK_LIST_HEAD(vhead);
    if (!rpc_is_valid(rpc_plot_record(ip, &cc)))
        return RT_RPC_INVALID;
    rt_conic_cyl_plot(vhead, &cc, ttol);
    return 0;
}

int rt_rpc_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info)
{
    struct conic_cyl cc;
    struct ku_list *head = prim_plot_adaptive_head(vhead, info);

    if (!rpc_is_valid(rpc_plot_record(ip, &cc)))
        return RT_RPC_INVALID;
    rt_conic_cyl_adaptive_plot(head, ip, &cc, info);
    return 0;
}

int rt_rpc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    struct conic_cyl cc;

    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    KG_CK_TESS_TOL(ttol);
    if (!rpc_is_valid(rpc_plot_record(ip, &cc)))
        return RT_RPC_INVALID;
    return rt_conic_cyl_tess(r, m, &cc, ttol, tol);
}
