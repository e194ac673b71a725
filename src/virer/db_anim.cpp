/*
 * db_anim.cpp: applying animations to the matrices and material of a tree
 * walk, matching them against the walk's path, and releasing them.
 *
 * Invariant: an animation is applied only when its path and the walk's
 * path agree entry by entry, counted back from their last entries; the
 * material changes only while the walk is outside a region.
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/anim.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/tree_state.h"

// Codes 1 to 5 index the table, so op 3 gives names[2], "ANM_LMUL". A code outside that range
// still yields a printable text, so the result can go straight to a %s.
static const char *db_anim_op_name(int op)
{
    static const char *const names[] = { "ANM_RSTACK", "ANM_RARC", "ANM_LMUL", "ANM_RMUL",
                                         "ANM_RBOTH" };
    if (op < 1)
        return "(nope)";
    if (op > 5)
        return "eh?";
    return names[op - 1];
}

/* Log the animation's path text followed by fmt. */
static void db_anim_log_path(const char *fmt, const struct animate *anp)
{
    // The path text is allocated for this call and released after logging, so fmt must hold
    // exactly one %s and no other conversion.
    char *s = db_path_to_string(&anp->an_path);
    ku_log(fmt, s);
    ku_free(s, "path string");
}

// Changes stack and arc in place. An unknown operation returns before either matrix is touched.
static int db_anim_matrix(struct animate *anp, mat_t stack, mat_t arc)
{
    mat_t tmp;
    if (rt_debug & RT_DEBUG_ANIM_FULL) {
        kn_mat_print("on original arc", arc);
        kn_mat_print("on original stack", stack);
    }
    switch (anp->an_mat_op) {
    case ANM_RSTACK: KN_MAT_COPY(stack, anp->an_mat); break;
    case ANM_RARC: KN_MAT_COPY(arc, anp->an_mat); break;
    case ANM_RBOTH:
        // The animation's matrix replaces the stack and the arc becomes identity, so the arc adds
        // nothing on top of it.
        KN_MAT_COPY(stack, anp->an_mat);
        KN_MAT_IDN(arc);
        break;
    case ANM_LMUL:
        // The product is built in tmp because arc is also an input; writing into it directly would
        // spoil elements still to be read. ANM_LMUL puts the animation's matrix on the left of
        // arc, ANM_RMUL on the right.
        kn_mat_mul(tmp, anp->an_mat, arc);
        KN_MAT_COPY(arc, tmp);
        break;
    case ANM_RMUL:
        kn_mat_mul(tmp, arc, anp->an_mat);
        KN_MAT_COPY(arc, tmp);
        break;
    default: return DB_ANIM_UNKNOWN;
    }
    if (rt_debug & RT_DEBUG_ANIM_FULL) {
        kn_mat_print("arc result", arc);
        kn_mat_print("stack result", stack);
    }
    return DB_ANIM_OK;
}

// The caller must have ruled out a null materp. ma_shader is either null or a heap string owned by
// the material, since both operations free the old one.
static void db_anim_property(struct animate *anp, struct mater_info *materp)
{
    switch (anp->an_prop_op) {
    case AN_PROP_REPLACE:
        if (materp->ma_shader)
            ku_free(materp->ma_shader, "ma_shader");
        // The material gets its own copy, because the animation keeps an_shader and may be applied
        // again.
        materp->ma_shader = ku_vls_strdup(&anp->an_shader);
        break;
    case AN_PROP_APPEND: {
        struct ku_vls str;
        ku_vls_init(&str);
        // A null shader counts as empty text: "plastic" with "sh=5" added gives "plastic sh=5",
        // while null gives " sh=5" with the leading space.
        ku_vls_strcat(&str, materp->ma_shader ? materp->ma_shader : "");
        ku_vls_strcat(&str, " ");
        ku_vls_vlscat(&str, &anp->an_shader);
        // The old string may go only now, after its text has been copied into str.
        if (materp->ma_shader)
            ku_free(materp->ma_shader, "ma_shader");
        // The buffer passes from str to the material, so str is not freed here.
        materp->ma_shader = ku_vls_strgrab(&str);
        break;
    }
    default: ku_log("Unknown anp_op=%d\n", (int)anp->an_prop_op); break;
    }
}

// A null materp means the walk is inside a region: matrix animations still apply, while the
// material kinds are logged, skipped and reported as DB_ANIM_OK. DB_ANIM_UNKNOWN comes back only
// for an unknown kind or matrix operation; an unknown property operation is merely logged.
int db_do_anim(struct animate *anp, mat_t stack, mat_t arc, struct mater_info *materp)
{
    RT_CK_ANIMATE(anp);
    if (rt_debug & RT_DEBUG_ANIM) {
        ku_log("db_do_anim(%p) ", (void *)anp);
        if (!materp)
            ku_log("(null materp) ");
    }
    switch (anp->an_kind) {
    case AN_MATRIX:
        if (rt_debug & RT_DEBUG_ANIM)
            ku_log("matrix, op=%s (%d)\n", db_anim_op_name(anp->an_mat_op), anp->an_mat_op);
        return db_anim_matrix(anp, stack, arc);
    case AN_PROPERTY:
        if (rt_debug & RT_DEBUG_ANIM)
            ku_log("property\n");
        if (!materp) {
            db_anim_log_path("ERROR db_do_anim(%s) property animation below region, ignored\n",
                             anp);
            return DB_ANIM_OK;
        }
        db_anim_property(anp, materp);
        return DB_ANIM_OK;
    case AN_COLOR:
        if (rt_debug & RT_DEBUG_ANIM)
            ku_log("color\n");
        if (!materp) {
            db_anim_log_path("ERROR db_do_anim(%s) color animation below region, ignored\n", anp);
            return DB_ANIM_OK;
        }
        materp->ma_color_set = 1;
        // Adding a half before scaling makes 127 come out as exactly 0.5, and 0 as about 0.002
        // rather than zero.
        for (int i = 0; i < 3; i++)
            materp->ma_color[i] = (float)(((double)anp->an_rgb[i] + 0.5) / 255.0);
        return DB_ANIM_OK;
    case AN_TEMPERATURE:
        if (rt_debug & RT_DEBUG_ANIM)
            ku_log("temperature = %g\n", (double)anp->an_temp);
        if (!materp) {
            db_anim_log_path("ERROR db_do_anim(%s) temperature animation below region, ignored\n",
                             anp);
            return DB_ANIM_OK;
        }
        materp->ma_temperature = anp->an_temp;
        return DB_ANIM_OK;
    default:
        if (rt_debug & RT_DEBUG_ANIM)
            ku_log("unknown op\n");
        return DB_ANIM_UNKNOWN;
    }
}

/* 1 when a and b agree entry by entry from their last entries back, for
 * the shorter of the two lengths. */
static int db_anim_paths_match(const struct db_full_path *anpath, const struct db_full_path *pathp)
{
    // The indexes are signed so that an empty path starts at -1 and skips the loop, which counts
    // as a match. With animation path b/c and walk a/b/c, i runs 1, 0 and j runs 2, 1; both pairs
    // agree and the leftover a is not examined.
    long i = (long)anpath->fp_len - 1;
    long j = (long)pathp->fp_len - 1;
    if (rt_debug & RT_DEBUG_ANIM)
        ku_log("an_path.fp_len-1:%d  pathp->fp_len-1:%d\n", (int)i, (int)j);
    for (; i >= 0 && j >= 0; i--, j--) {
        const struct directory *a = anpath->fp_names[i];
        const struct directory *b = pathp->fp_names[j];
        // Entries are compared by pointer, so both paths must refer to the same directory entry,
        // not just to equal names.
        if (a != b) {
            if (rt_debug & RT_DEBUG_ANIM)
                ku_log("%s != %s\n", a ? a->d_namep : "(null)", b ? b->d_namep : "(null)");
            return 0;
        }
    }
    return 1;
}

void db_apply_path_anims(const struct db_full_path *pathp, const struct directory *dp, mat_t stack,
                         mat_t arc, struct mater_info *materp)
{
    RT_CK_FULL_PATH(pathp);
    RT_CK_DIR(dp);
    if (!dp->d_anim)
        return;
    if (rt_debug & RT_DEBUG_ANIM) {
        char *s = db_path_to_string(pathp);
        ku_log("Animate %s with...\n", s);
        ku_free(s, "path string");
    }
    // Matching animations apply in list order, each working on what the earlier ones left, so
    // reordering the list can change the result. A failed one does not stop the rest.
    for (struct animate *anp = dp->d_anim; anp; anp = anp->an_next) {
        RT_CK_ANIMATE(anp);
        if (rt_debug & RT_DEBUG_ANIM)
            db_anim_log_path("\t%s\t", anp);
        if (db_anim_paths_match(&anp->an_path, pathp))
            (void)db_do_anim(anp, stack, arc, materp);
    }
}

// Uses the database's own list rather than the one on dp, and compares only the first path entry
// with dp; the rest of the path plays no part.
void db_apply_root_anims(const struct db_i *dbip, const struct directory *dp, mat_t stack,
                         mat_t arc, struct mater_info *materp)
{
    RT_CK_DBI(dbip);
    for (struct animate *anp = dbip->dbi_anim; anp; anp = anp->an_next) {
        RT_CK_ANIMATE(anp);
        // The length test must come first, as an empty path has no entry 0 to read.
        if (anp->an_path.fp_len < 1 || anp->an_path.fp_names[0] != dp)
            continue;
        (void)db_do_anim(anp, stack, arc, materp);
    }
}

/* Release one list; the head is cleared. */
static void db_free_anim_list(struct animate **headp)
{
    struct animate *anp = *headp;
    while (anp) {
        RT_CK_ANIMATE(anp);
        // The link is read before the node is freed.
        struct animate *next = anp->an_next;
        if (anp->an_kind == AN_PROPERTY)
            ku_vls_free(&anp->an_shader);
        db_free_full_path(&anp->an_path);
        // Clearing the magic number lets RT_CK_ANIMATE catch a stale pointer to this node.
        anp->magic = 0;
        ku_free(anp, "animate");
        anp = next;
    }
    *headp = NULL;
}

// Empties the root list and the list on every hashed directory entry, leaving the entries
// themselves in place. The heads end up null, so a second call finds nothing to free.
void db_free_anim(struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    db_free_anim_list(&dbip->dbi_anim);
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next)
            db_free_anim_list(&dp->d_anim);
}
