/*
 * ehy_plot.cpp: the elliptical hyperboloid's wireframes (tolerance- and
 * view-driven) and tessellation, over the ellipse stack it shares with the paraboloid.
 *
 * Invariant: nothing is drawn for a record ehy_is_valid refuses (the
 * view-driven wireframe included: a zero H or a negative c would draw
 * points that are not numbers).
 */
#include "ku/bomb.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_ell.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/ehy.h"
#include "virer/view_info.h"
#include "voziva/nmg.h"

/* The record of ip, checked, and its shared view in *ce. */
static const struct rt_ehy_internal *ehy_plot_record(const struct rt_db_internal *ip,
                                                     struct conic_ell *ce)
{
    const struct rt_ehy_internal *ehy;

    RT_CK_DB_INTERNAL(ip);
    ehy = (const struct rt_ehy_internal *)ip->idb_ptr;
    RT_CK_EHY(ehy);
    ce->V = ehy->V;
    ce->H = ehy->H;
    ce->Au = ehy->Au;
    ce->r1 = ehy->r_1;
    ce->r2 = ehy->r_2;
    ce->c = ehy->c;
    ce->hyperbolic = 1;
    return ehy;
}

int rt_ehy_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    struct conic_ell ce;

    KU_CK_LIST_HEAD(vhead);
    if (!ehy_is_valid(ehy_plot_record(ip, &ce)))
        return RT_EHY_INVALID;
    KG_CK_TESS_TOL(ttol);
    return rt_conic_ell_plot(vhead, &ce, ttol, "rt_ehy_plot");
}

int rt_ehy_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info)
{
    struct conic_ell ce;
    struct ku_list *head = prim_plot_adaptive_head(vhead, info);

    if (!ehy_is_valid(ehy_plot_record(ip, &ce)))
        return RT_EHY_INVALID;
    return rt_conic_ell_adaptive_plot(head, &ce, info, "rt_ehy_adaptive_plot");
}

int rt_ehy_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    struct conic_ell ce;

    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    KG_CK_TESS_TOL(ttol);
    if (!ehy_is_valid(ehy_plot_record(ip, &ce)))
        return RT_EHY_INVALID;
    return rt_conic_ell_tess(r, m, &ce, ttol, tol, "rt_ehy_tess");
}
