/*
 * rhc_plot.cpp: the right hyperbolic cylinder's wireframes (tolerance- and
 * view-driven) and its tessellation, over the shared conic cylinder code.
 *
 * Invariant: nothing is drawn or made for a record rhc_is_valid refuses;
 * everything allocated here is released before a slot returns.
 */
#include "ku/bomb.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_cyl.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/rhc.h"
#include "virer/view_info.h"
#include "voziva/nmg.h"

/* The record of ip, checked, and its shared view in *cc. */
static const struct rt_rhc_internal *rhc_plot_record(const struct rt_db_internal *ip,
                                                     struct conic_cyl *cc)
{
    const struct rt_rhc_internal *rhc;

    RT_CK_DB_INTERNAL(ip);
    rhc = (const struct rt_rhc_internal *)ip->idb_ptr;
    RT_CK_RHC(rhc);
    cc->V = rhc->V;
    cc->H = rhc->H;
    cc->B = rhc->B;
    cc->r = rhc->r;
    cc->c = rhc->c;
    cc->hyperbolic = 1;
    return rhc;
}

int rt_rhc_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    struct conic_cyl cc;

    KU_CK_LIST_HEAD(vhead);
    if (!rhc_is_valid(rhc_plot_record(ip, &cc)))
        return RT_RHC_INVALID;
    rt_conic_cyl_plot(vhead, &cc, ttol);
    return 0;
}

int rt_rhc_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info)
{
    struct conic_cyl cc;
    struct ku_list *head = prim_plot_adaptive_head(vhead, info);

    if (!rhc_is_valid(rhc_plot_record(ip, &cc)))
        return RT_RHC_INVALID;
    rt_conic_cyl_adaptive_plot(head, ip, &cc, info);
    return 0;
}

int rt_rhc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    struct conic_cyl cc;

    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    KG_CK_TESS_TOL(ttol);
    if (!rhc_is_valid(rhc_plot_record(ip, &cc)))
        return RT_RHC_INVALID;
    return rt_conic_cyl_tess(r, m, &cc, ttol, tol);
}
