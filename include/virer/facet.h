/*
 * virer/facet.h: a boolean tree of shapes made into one non-manifold
 * model: the walk's leaf function that tessellates every shape into a model
 * of its own (facet_leaf.cpp), the bottom-up evaluation of the tree through
 * the shell boolean (facet_eval.cpp), and the whole road from named objects
 * to one region of a caller's model (facetize.cpp).
 *
 * Invariant: a tessellated leaf (OP_NMG_TESS) owns its name and its region,
 * and its region's model holds nothing any other leaf owns; releasing the
 * leaf (db_free_tree) kills the region and, once empty, the model.  A
 * region handed to the caller's model leaves its tree first.
 */
#ifndef VIRER_FACET_H
#define VIRER_FACET_H

#include "korvid_export.h"

KORVID_BEGIN_C

union tree;
struct db_full_path;
struct db_i;
struct db_tree_state;
struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct model;
struct resource;
struct rt_db_internal;

/* The leaf function of db_walk_tree: ip tessellated through its row's
 * ft_tessellate slot into a new model of its own, as a new OP_NMG_TESS leaf
 * named after the path's last entry.  Reads tsp's model pointer (checked
 * only), distance and tessellation tolerances and resource; client_data is
 * not used.  NULL at once for a null tsp, pathp or ip; NULL with a message
 * for a shape without tessellation or whose tessellation fails (the new
 * model is killed), each such leaf counted in *tsp->ts_failed_leaves when
 * that is set.  An empty path or a bad record is fatal. */
KORVID_EXPORT union tree *nmg_booltree_leaf_tess(struct db_tree_state *tsp,
                                                 const struct db_full_path *pathp,
                                                 struct rt_db_internal *ip, void *client_data);

/* Evaluate tp bottom-up, left operand before right, on an explicit stack:
 * every union, intersection and subtraction of two tessellated leaves
 * becomes, in place, a leaf holding the shell boolean of their regions
 * (named "(left op right)"); empty operands follow the set rules.  tp, now
 * a tessellated leaf, or NULL when the tree evaluates to nothing (tp then
 * OP_NOP).  An operator the evaluation does not take (an exclusive or, a
 * unary operator, a database leaf) or a boolean that fails (its operands
 * are then restored, in one model) stops it: NULL with a message naming
 * the operator or the operands, and the node keeps its operator (so tp is
 * not OP_NOP);
 * nodes already evaluated stay leaves, so db_free_tree can release the
 * tree whenever it knows every operator left in it.  Broken records are
 * fatal. */
union tree *nmg_booltree_evaluate(union tree *tp, struct ku_list *vlfree, const struct kn_tol *tol,
                                  struct resource *resp);

/* Results of nmg_boolean. */
#define NMG_BOOLEAN_OK   0 /* one region moved into m */
#define NMG_BOOLEAN_NONE 1 /* empty, unusable or stopped: m unchanged */

/* Evaluate tp and move the surviving region's model into m (the leaf then
 * holds no region, so releasing the tree leaves m alone): NMG_BOOLEAN_OK,
 * or NMG_BOOLEAN_NONE with a message and the tree printed.  The caller
 * releases tp with db_free_tree. */
int nmg_boolean(union tree *tp, struct model *m, struct ku_list *vlfree, const struct kn_tol *tol,
                struct resource *resp);

/* Results of rt_facetize. */
#define RT_FACETIZE_OK         0
#define RT_FACETIZE_INCOMPLETE 1    /* a result, but some leaves are missing from it */
#define RT_FACETIZE_FAIL       (-1) /* no result: m unchanged */

/* The objects argv[0..argc-1] of dbip walked with nmg_booltree_leaf_tess
 * on ncpu workers, their regions joined by unions (left-deep, in the order
 * the regions finish: the order of the names on one worker), evaluated and
 * moved into m.  RT_FACETIZE_OK; RT_FACETIZE_INCOMPLETE when the result
 * is in m but some names were not found or some leaves could not be
 * tessellated (their number in
 * *failed when failed is not null, as for every result); RT_FACETIZE_FAIL
 * (logged) when the walk finds nothing or the evaluation leaves no
 * region. */
int rt_facetize(struct model *m, struct db_i *dbip, int argc, const char **argv, int ncpu,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol, long *failed);

KORVID_END_C

#endif /* VIRER_FACET_H */
