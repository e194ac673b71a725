/*
 * facet_leaf.cpp: the tree walk's leaf function of facetizing: one shape
 * tessellated into a model of its own and handed back as a tessellated
 * leaf; and the release hook those leaves need.
 *
 * Invariant: the function writes only the model it makes, the leaf it
 * makes and the caller's failure counter (atomically), so leaves of
 * different shapes may be made on different workers at once.  A shape
 * that yields no region leaves nothing behind.
 */
#include <stddef.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/facet.h"
#include "virer/fullpath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "voziva/nmg.h"
#include "voziva/nmg_ck.h"
#include "facet_internal.h"

#define FACET_LEAF_VERIFY 0x40 /* nmg_debug: verify every leaf's shells */

/* Kills r and, when that empties it, r's model: a tessellated leaf's
 * model holds nothing another leaf owns. */
static int facet_leaf_kill_region(struct nmgregion *r)
{
    NMG_CK_REGION(r);
    struct model *m = r->m_p;
    if (nmg_kr(r)) {
        nmg_km(m);
        return 1;
    }
    return 0;
}

void facet_install_hooks(void)
{
    /* written only the first time: later calls may come while other
     * threads release trees through the hook */
    if (db_tree_hooks.nmg_kill_region != facet_leaf_kill_region)
        db_tree_hooks.nmg_kill_region = facet_leaf_kill_region;
}

static void facet_leaf_failed(const struct db_tree_state *tsp)
{
    if (tsp->ts_failed_leaves)
        __atomic_add_fetch(tsp->ts_failed_leaves, 1, __ATOMIC_RELAXED);
}

union tree *nmg_booltree_leaf_tess(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                   struct rt_db_internal *ip, void *client_data)
{
    (void)client_data;
    if (!tsp || !pathp || !ip)
        return NULL;
    facet_install_hooks();
    RT_CK_DB_INTERNAL(ip);
    RT_CK_FULL_PATH(pathp);
    const struct directory *dp = pathp->fp_len ? pathp->fp_names[pathp->fp_len - 1] : NULL;
    RT_CK_DIR(dp);
    if (!ip->idb_meth || !ip->idb_meth->ft_tessellate) {
        ku_log("ERROR(%s): tessellation support not available\n", dp->d_namep); /* fixed text */
        facet_leaf_failed(tsp);
        return NULL;
    }
    NMG_CK_MODEL(tsp->ts_m ? *tsp->ts_m : NULL);
    KN_CK_TOL(tsp->ts_tol);
    KG_CK_TESS_TOL(tsp->ts_ttol);
    RT_CK_RESOURCE(tsp->ts_resp);

    struct model *m = nmg_mm();
    struct nmgregion *r = NULL;
    /* a slot that answers success without a region made nothing either */
    if (ip->idb_meth->ft_tessellate(&r, m, ip, tsp->ts_ttol, tsp->ts_tol) < 0 || !r) {
        ku_log("ERROR(%s): tessellation failure\n", dp->d_namep); /* fixed text */
        nmg_km(m);
        facet_leaf_failed(tsp);
        return NULL;
    }
    NMG_CK_REGION(r);
    if (nmg_debug & FACET_LEAF_VERIFY)
        nmg_vshell(&r->s_hd, r);

    union tree *tp = (union tree *)ku_calloc(1, sizeof(union tree), "union tree (KU_GET)");
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NMG_TESS;
    tp->tr_d.td_name = ku_strdup(dp->d_namep, "region name");
    tp->tr_d.td_r = r;
    if (rt_debug & RT_DEBUG_TREEWALK)
        ku_log("nmg_booltree_leaf_tess(%s) OK\n", dp->d_namep); /* fixed text */
    return tp;
}
