/*
 * nmg_row.cpp: the non-manifold primitive's record slots (make, params,
 * release, describe, box) and the slots that hand the model on: the
 * wireframe and the tessellation.
 *
 * Invariant: the internal record is the model itself; only tessellation
 * takes it away from ip (idb_ptr then null), and release kills it once.
 */
#include "virer/primitives/nmg_row.h"

#include <stdint.h>

#include "ku/bomb.h"
#include "ku/vls.h"
#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/rtg.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_shell.h"

/* The model ip holds; fatal unless ip and it are well formed. */
static struct model *nmg_row_model(const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    struct model *m = (struct model *)ip->idb_ptr;
    NMG_CK_MODEL(m);
    return m;
}

void rt_nmg_make(const struct rt_functab *ftp, struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_NMG;
    ip->idb_meth = ftp;
    ip->idb_ptr = nmg_mm();
}

int rt_nmg_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return 0;
}

void rt_nmg_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_ptr) {
        struct model *m = (struct model *)ip->idb_ptr;
        NMG_CK_MODEL(m);
        nmg_km(m);
    }
    ip->idb_ptr = NULL;
}

int rt_nmg_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    (void)verbose;
    (void)mm2local;
    const struct model *m = nmg_row_model(ip);
    ku_vls_printf(str, "n-Manifold Geometry solid (NMG) maxindex=%ld\n", (long)m->maxindex);
    return 0;
}

int rt_nmg_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    (void)tol;
    const struct model *m = nmg_row_model(ip);
    nmg_model_bb(*min, *max, m);
    return 0;
}

int rt_nmg_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    const struct model *m = nmg_row_model(ip);
    nmg_m_to_vlist(vhead, m, 0, rt_vlfree());
    return 0;
}

int rt_nmg_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    (void)ttol;
    NMG_CK_MODEL(m);
    struct model *lm = nmg_row_model(ip);
    if (ku_list_is_empty(&lm->r_hd)) {
        *r = NULL;
        return -1;
    }
    const struct kn_tol deflt = KN_TOL_INIT_DEFAULT;
    if (!tol)
        tol = &deflt;
    struct nmgregion *first = NMG_LIST_FIRST(struct nmgregion, &lm->r_hd);
    NMG_CK_REGION(first);
    while (first->l.forw != &lm->r_hd) {
        struct nmgregion *next = (struct nmgregion *)first->l.forw;
        nmg_merge_regions(first, next, tol);
    }
    nmg_merge_models(m, lm);
    ip->idb_ptr = NULL;
    *r = first;
    return 0;
}
