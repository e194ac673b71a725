/*
 * db_follow_path.cpp: applying what combinations and their members
 * contribute to a tree state (colour, temperature, shader, region data,
 * animations and matrices), finding one member in a combination's tree,
 * and following a path of objects into a state and a matrix.
 *
 * Invariant: a state is only ever extended along the path it is given;
 * a member is searched left to right on an explicit stack (stored trees
 * can be a million levels deep) and applied at most once.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them).
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/shader.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/anim.h"
#include "virer/comb.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/fullpath.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "db_tree_stack.h"
#include "db_walk_internal.h"

// Returns DB_COMB_STARTS_REGION only for the topmost region on a path. Once TS_SOFAR_REGION is
// set, colour, temperature, shader and region data of lower combinations leave the state as it is
// and cause only warnings, which the TS_SOFAR_MINUS and TS_SOFAR_INTER bits silence. The bit is
// read here at the start and set near the end, so the region combination's own colour and shader
// still count. pathp serves the messages alone.
int db_apply_state_from_comb(struct db_tree_state *tsp, const struct db_full_path *pathp,
                             const struct rt_comb_internal *comb)
{
    RT_CK_DBTS(tsp);
    RT_CK_COMB(comb);
    int inside = (tsp->ts_sofar & TS_SOFAR_REGION) != 0;
    int quiet = (tsp->ts_sofar & (TS_SOFAR_MINUS | TS_SOFAR_INTER)) != 0;

    if (comb->has_color == 1) {
        if (inside) {
            if (!quiet)
                db_walk_log_path("db_apply_state_from_comb(): WARNING: color override in "
                                 "combination within region '%s', ignored\n",
                                 pathp);
        } else if (!tsp->ts_mater.ma_color_inherit) {
            tsp->ts_mater.ma_color_set = 1;
            // Bytes become fractions of one: 255 gives 1.0, 51 gives 0.2.
            for (int i = 0; i < 3; i++)
                tsp->ts_mater.ma_color[i] = (float)(comb->rgb[i] / 255.0);
            // A nonzero inherit locks the colour against combinations further down; with zero the
            // next coloured one above the region replaces it.
            tsp->ts_mater.ma_color_inherit = (char)comb->inherit;
        }
    }

    // Zero or less means no temperature. This block tests ma_mater_inherit but does not set it, so
    // it has to run before the shader block: a combination with inherit and both settings would
    // otherwise lock out its own temperature.
    if (comb->temperature > 0) {
        if (inside) {
            if (!quiet)
                db_walk_log_path("db_apply_state_from_comb(): WARNING: temperature in "
                                 "combination below region '%s', ignored\n",
                                 pathp);
        } else if (!tsp->ts_mater.ma_mater_inherit) {
            tsp->ts_mater.ma_temperature = comb->temperature;
        }
    }

    if (ku_vls_strlen(&comb->shader) > 0) {
        if (inside) {
            if (!quiet)
                db_walk_log_path("db_apply_state_from_comb(): WARNING: material property spec "
                                 "in combination below region '%s', ignored\n",
                                 pathp);
        } else if (!tsp->ts_mater.ma_mater_inherit) {
            // The state owns its shader string, so the one from higher up is released before
            // another takes its place.
            if (tsp->ts_mater.ma_shader) {
                ku_free(tsp->ts_mater.ma_shader, "ma_shader");
                tsp->ts_mater.ma_shader = NULL;
            }
            struct ku_vls tmp;
            ku_vls_init(&tmp);
            if (ku_shader_to_key_eq(ku_vls_addr(&comb->shader), &tmp)) {
                db_walk_log_path("db_apply_state_from_comb: Warning: bad shader in %s "
                                 "(ignored):\n",
                                 pathp);
                ku_vls_free(&tmp);
            } else {
                // The string passes from tmp to the state, which is why only the other branch
                // frees tmp.
                tsp->ts_mater.ma_shader = ku_vls_strgrab(&tmp);
            }
            tsp->ts_mater.ma_mater_inherit = (char)comb->inherit;
        }
    }

    if (!comb->is_region)
        return DB_COMB_NO_REGION;
    if (!inside) {
        tsp->ts_sofar |= TS_SOFAR_REGION;
        tsp->ts_regionid = comb->region_id;
        tsp->ts_is_fastgen = comb->fastgen;
        tsp->ts_aircode = comb->aircode;
        tsp->ts_gmater = comb->VELTmater;
        tsp->ts_los = comb->los;
        return DB_COMB_STARTS_REGION;
    }
    if (!quiet)
        db_walk_log_path("WARNING: region unioned into region at '%s', lower region info "
                         "ignored\n",
                         pathp);
    return DB_COMB_NO_REGION;
}

// Steps from a combination to one member: the path grows by that member and ts_mat takes in its
// matrix. A name that is not in the directory fails before the path or the matrix is touched.
int db_apply_member_state(struct db_tree_state *tsp, struct db_full_path *pathp,
                          const union tree *tp)
{
    RT_CK_DBTS(tsp);
    DB_CK_PATH(pathp);
    DB_CK_TREE(tp);
    struct directory *dp = db_lookup(tsp->ts_dbip, tp->tr_l.tl_name, 0);
    if (!dp) {
        db_walk_log_name_path("db_lookup(%s) failed in %s\n", tp->tr_l.tl_name, pathp);
        return DB_STATE_FAIL;
    }
    // Appended before the animations run, because db_apply_path_anims is handed the path with the
    // member already at its end.
    db_full_path_append(pathp, dp);

    mat_t stack, arc;
    // Animations get working copies of both matrices, and ts_mat is written only by the final
    // product, accumulated matrix on the left and member matrix on the right. A member stored
    // without a matrix counts as identity.
    KN_MAT_COPY(stack, tsp->ts_mat);
    if (tp->tr_l.tl_mat)
        KN_MAT_COPY(arc, tp->tr_l.tl_mat);
    else
        KN_MAT_IDN(arc);
    // Inside a region the material is withheld by passing NULL, matching the rule that nothing
    // below a region changes it.
    db_apply_path_anims(pathp, dp, stack, arc,
                        (tsp->ts_sofar & TS_SOFAR_REGION) ? NULL : &tsp->ts_mater);
    kn_mat_mul(tsp->ts_mat, stack, arc);
    return DB_STATE_OK;
}

// Applies the leftmost leaf named cp; a second leaf of that name is not reached. DB_MEMBER_FAILED
// also ends the search, so it means the leaf was found but its object could not be looked up.
int db_apply_state_from_one_member(struct db_tree_state *tsp, struct db_full_path *pathp,
                                   const char *cp, int sofar, const union tree *tp)
{
    RT_CK_DBTS(tsp);
    int ret = DB_MEMBER_NOT_FOUND;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, sofar);
    struct db_tree_frame f;
    /* Left to right; a frame's bits are those gathered above its node. */
    while (ret == DB_MEMBER_NOT_FOUND && db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        // Operators have their operands pushed and are done with; what gets past this test has no
        // operands and should be a leaf.
        DB_CK_TREE(tp);
        /* A stored NOT's operand is searched with the same bits. */
        if (db_walk_push_operands(&st, tp, f.bits) >= DB_TREE_ARITY_UNARY)
            continue;
        if (tp->tr_op != OP_DB_LEAF) {
            db_tree_bad_op("db_apply_state_from_one_member", tp->tr_op,
                           "db_apply_state_from_one_member\n");
        }
        if (ku_strcmp(cp, tp->tr_l.tl_name) != 0)
            continue;
        // The bits are merged only on a match, so a search that finds nothing leaves ts_sofar
        // unchanged.
        tsp->ts_sofar |= f.bits;
        ret = db_apply_member_state(tsp, pathp, tp) == DB_STATE_FAIL ? DB_MEMBER_FAILED
                                                                     : DB_MEMBER_APPLIED;
    }
    db_tree_stack_free(&st);
    return ret;
}

/* ---- following a path ---------------------------------------------- */

/* The leaf error of db_follow_path. */
static void db_follow_leaf_error(const struct directory *dp, const struct db_full_path *new_path,
                                 int noisy)
{
    if (noisy)
        db_walk_log_name_path("db_follow_path() ERROR: path ended in leaf at '%s', additional "
                              "path specified '%s'\n",
                              dp->d_namep, new_path);
}

// With an empty total_path the first name of new_path is the root; otherwise new_path continues
// below the last entry of total_path. Each step applies the parent combination's settings, then
// the member's matrix, so the final object's own colour or region data is not applied. tsp and
// total_path advance together and are not rolled back on failure.
int db_follow_path(struct db_tree_state *tsp, struct db_full_path *total_path,
                   const struct db_full_path *new_path, int noisy, long depth)
{
    RT_CK_DBTS(tsp);
    RT_CK_DBI(tsp->ts_dbip);
    DB_CK_PATH(total_path);
    DB_CK_PATH(new_path);

    if (rt_debug & RT_DEBUG_WALK) {
        char *a = db_path_to_string(total_path);
        char *b = db_path_to_string(new_path);
        ku_log("db_follow_path() total_path='%s', tsp=%p, new_path='%s', noisy=%d, depth=%ld\n", a,
               (void *)tsp, b, noisy, depth);
        ku_free(a, "path string");
        ku_free(b, "path string");
    }
    if (new_path->fp_len == 0)
        return DB_STATE_OK;
    long last = (long)new_path->fp_len - 1;
    // depth is the index of the last name to follow. For a/b/c/d, last is 3: 0 or 9 follows the
    // whole path, 2 stops at c, -1 also gives 2, and -4 gives -1, which bombs.
    if (depth < 0) {
        depth = last + depth;
        if (depth < 0)
            ku_bomb("db_follow_path() depth exceeded provided path\n");
    } else if (depth == 0 || depth > last) {
        depth = last;
    }
    // Names beyond depth are checked too, before the state or total_path changes.
    for (long k = 0; k <= last; k++)
        if (!new_path->fp_names[k])
            return DB_STATE_FAIL;

    struct directory *comb_dp;
    long j;
    if (total_path->fp_len > 0) {
        comb_dp = total_path->fp_names[total_path->fp_len - 1];
        j = 0;
    } else {
        // A root has no parent and so no member matrix: it starts from identity, and only root
        // animations can alter it.
        struct directory *dp = new_path->fp_names[0];
        mat_t stack, arc;
        KN_MAT_COPY(stack, tsp->ts_mat);
        KN_MAT_IDN(arc);
        db_apply_root_anims(tsp->ts_dbip, dp, stack, arc, &tsp->ts_mater);
        kn_mat_mul(tsp->ts_mat, stack, arc);
        db_full_path_append(total_path, dp);
        if (!(dp->d_flags & RT_DIR_COMB)) {
            if (last == 0)
                goto out;
            db_follow_leaf_error(dp, new_path, noisy);
            return DB_STATE_FAIL;
        }
        comb_dp = dp;
        j = 1;
    }

    for (; j <= depth; j++) {
        struct directory *dp = new_path->fp_names[j];
        if (rt_debug & RT_DEBUG_WALK)
            ku_log("db_follow_path() at %s/%s\n", comb_dp->d_namep, dp->d_namep);
        // Only an entry that already ended total_path on the way in can fail here; later parents
        // were tested before the loop moved on to them.
        if (!(comb_dp->d_flags & RT_DIR_COMB)) {
            ku_log("db_follow_path() %s isn't combination\n", comb_dp->d_namep);
            return DB_STATE_FAIL;
        }
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, comb_dp, tsp->ts_dbip, NULL, tsp->ts_resp) < 0)
            return DB_STATE_FAIL;
        const struct rt_comb_internal *comb = (const struct rt_comb_internal *)intern.idb_ptr;
        RT_CK_COMB(comb);
        (void)db_apply_state_from_comb(tsp, total_path, comb);
        int got = comb->tree
                      ? db_apply_state_from_one_member(tsp, total_path, dp->d_namep, 0, comb->tree)
                      : DB_MEMBER_NOT_FOUND;
        // Freed before the result is tested, so the error returns below need no cleanup of their
        // own.
        rt_db_free_internal(&intern);
        if (got != DB_MEMBER_APPLIED) {
            ku_log("db_follow_path() ERROR: unable to apply member %s state\n", dp->d_namep);
            return DB_STATE_FAIL;
        }
        // Compared with last, not depth: for a/b/c with a solid b, depth 1 still fails, because c
        // can never follow b.
        if (!(dp->d_flags & RT_DIR_COMB) && j < last) {
            db_follow_leaf_error(dp, new_path, noisy);
            return DB_STATE_FAIL;
        }
        comb_dp = dp;
    }
out:
    if (rt_debug & RT_DEBUG_WALK)
        db_walk_log_path("db_follow_path() returns total_path='%s'\n", total_path);
    return DB_STATE_OK;
}

// Works on a private state and path, so pathp is only read.
int db_path_to_mat(struct db_i *dbip, struct db_full_path *pathp, mat_t mat, long depth,
                   struct resource *resp)
{
    if (!mat)
        ku_bomb("db_path_to_mat() NULL matrix pointer\n");
    RT_CK_DBI(dbip);
    DB_CK_PATH(pathp);
    struct db_tree_state ts;
    db_init_tree_state(&ts, dbip, resp);
    struct db_full_path null_path;
    db_full_path_init(&null_path);
    int ret = db_follow_path(&ts, &null_path, pathp, 1, depth);
    db_free_full_path(&null_path);
    // Copied before the state is freed and also on failure, when mat holds what was accumulated up
    // to the failing step; callers must check the return value.
    KN_MAT_COPY(mat, ts.ts_mat);
    db_free_tree_state(&ts);
    return ret == DB_STATE_FAIL ? DB_PATH_MAT_FAIL : DB_PATH_MAT_OK;
}
