/*
 * epa_plot.cpp: the elliptical paraboloid's wireframes (tolerance- and
 * view-driven) and tessellation, over the ellipse stack it shares with the hyperboloid.
 *
 * Invariant: nothing is drawn for a record epa_is_valid refuses.
 */
#include "ku/bomb.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_ell.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/epa.h"
#include "virer/view_info.h"
#include "voziva/nmg.h"

/* The record of ip, checked, and its shared view in *ce. */
static const struct rt_epa_internal *epa_plot_record(const struct rt_db_internal *ip,
                                                     struct conic_ell *ce)
{
    const struct rt_epa_internal *epa;

    RT_CK_DB_INTERNAL(ip);
    epa = (const struct rt_epa_internal *)ip->idb_ptr;
    RT_CK_EPA(epa);
    // The view borrows the record's V, H and Au arrays instead of copying them, so ce is usable
    // only while ip still holds this record.
    ce->V = epa->V;
    ce->H = epa->H;
    ce->Au = epa->Au;
    ce->r1 = epa->r_1;
    ce->r2 = epa->r_2;
    // The callers pass ce uninitialized, so every field is set here; zero in both c and hyperbolic
    // matches the view epa_is_valid tests.
    ce->c = 0.0;
    ce->hyperbolic = 0;
    return epa;
}

int rt_epa_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    struct conic_ell ce;

    KU_CK_LIST_HEAD(vhead);
    // The inner call runs first and fills ce, so a record that passes leaves the view ready for
    // the plot below.
    if (!epa_is_valid(epa_plot_record(ip, &ce)))
        return RT_EPA_INVALID;
    KG_CK_TESS_TOL(ttol);
    return rt_conic_ell_plot(vhead, &ce, ttol, "rt_epa_plot");
}

int rt_epa_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info)
{
    struct conic_ell ce;
    // The shared plotter appends to this head, not to vhead directly; it is fetched before the
    // record is checked, so a refused record still goes through this call.
    struct ku_list *head = prim_plot_adaptive_head(vhead, info);

    if (!epa_is_valid(epa_plot_record(ip, &ce)))
        return RT_EPA_INVALID;
    return rt_conic_ell_adaptive_plot(head, &ce, info, "rt_epa_adaptive_plot");
}

int rt_epa_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    struct conic_ell ce;

    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    KG_CK_TESS_TOL(ttol);
    // Refusal comes before r and m are handed on, so an invalid record adds no region to the
    // model.
    if (!epa_is_valid(epa_plot_record(ip, &ce)))
        return RT_EPA_INVALID;
    return rt_conic_ell_tess(r, m, &ce, ttol, tol, "rt_epa_tess");
}
