/*
 * facetize.cpp: named objects made into one region of a caller's model:
 * the walk with the tessellating leaf function, the regions joined by
 * unions, the evaluation, and the count of shapes that could not be
 * tessellated, so that a result missing some of them is reported as
 * incomplete instead of passing for the whole.
 *
 * Invariant: the joined tree belongs to this file from the region end
 * callback on and is released on every return; the caller's model
 * changes only when a region is moved into it.
 */
#include <string.h>

#include "ku/log.h"
#include "ku/sem.h"
#include "virer/facet.h"
#include "virer/resource.h"
#include "virer/rtg.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "voziva/nmg.h"

#define FACETIZE_JOIN_MAGIC 0x66616a6eU /* "fajn" */

/* The regions' trees joined so far. */
struct facetize_join {
    uint32_t magic; /* FACETIZE_JOIN_MAGIC */
    union tree *tree;
};

/* The region end callback: the region's tree joins the union (the walk's
 * workers finish regions in any order); empty ones are dropped. */
static union tree *facetize_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                       union tree *curtree, void *client_data)
{
    (void)tsp;
    (void)pathp;
    struct facetize_join *j = (struct facetize_join *)client_data;
    KU_CK_MAGIC(j, FACETIZE_JOIN_MAGIC, "facetize_join");
    if (!curtree)
        return NULL;
    RT_CK_TREE(curtree);
    if (curtree->tr_op == OP_NOP) {
        db_free_tree(curtree, &rt_uniresource);
        return NULL;
    }
    ku_semaphore_acquire((unsigned)RT_SEM_WORKER);
    if (!j->tree) {
        j->tree = curtree;
    } else {
        union tree *u = db_tree_new_node(OP_UNION);
        u->tr_b.tb_left = j->tree;
        u->tr_b.tb_right = curtree;
        j->tree = u;
    }
    ku_semaphore_release((unsigned)RT_SEM_WORKER);
    return NULL;
}

int rt_facetize(struct model *m, struct db_i *dbip, int argc, const char **argv, int ncpu,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol, long *failed)
{
    NMG_CK_MODEL(m);
    long bad = 0;
    struct facetize_join j = { FACETIZE_JOIN_MAGIC, NULL };
    struct db_tree_state init = rt_initial_tree_state;
    init.ts_ttol = ttol;
    init.ts_tol = tol;
    init.ts_m = &m;
    init.ts_resp = &rt_uniresource;
    init.ts_failed_leaves = &bad;
    int walked = db_walk_tree(dbip, argc, argv, ncpu, &init, NULL, facetize_region_end,
                              nmg_booltree_leaf_tess, &j);
    if (failed)
        *failed = bad;
    if (walked == DB_WALK_NOTHING || !j.tree) {
        ku_log("rt_facetize: no shape to facetize\n");
        db_free_tree(j.tree, &rt_uniresource);
        return RT_FACETIZE_FAIL;
    }
    int ret = nmg_boolean(j.tree, m, rt_vlfree(), tol, &rt_uniresource);
    db_free_tree(j.tree, &rt_uniresource);
    if (ret != NMG_BOOLEAN_OK) {
        ku_log("rt_facetize: the tree evaluated to no region\n");
        return RT_FACETIZE_FAIL;
    }
    if (walked == DB_WALK_MISSING)
        return RT_FACETIZE_INCOMPLETE; /* the walk named what it missed */
    if (bad) {
        ku_log("rt_facetize: %ld shape%s could not be tessellated: the result is incomplete\n", bad,
               bad == 1 ? "" : "s");
        return RT_FACETIZE_INCOMPLETE;
    }
    return RT_FACETIZE_OK;
}
