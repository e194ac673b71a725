/*
 * reg.cpp: member lists and the combination and region writers: members
 * are collected with mk_addmember, turned into a left-deep tree (or a
 * version 4 tree) and stored as one combination.
 *
 * Invariant: mk_comb empties the member list whatever its result, and
 * stores nothing when it fails (an unconvertible shader, a tree that
 * cannot take members in version 4 form, or an existing object of the
 * name that is not a combination when appending).
 */
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/shader.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/tree.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

// Checks its arguments before allocating, so a NULL result leaves the list as it was. The name and
// matrix are copied. The returned member belongs to the list: mk_freemembers, which mk_comb calls
// on each path, frees it, so the pointer must not be used after that.
struct wmember *mk_addmember(const char *name, struct ku_list *headp, const fastf_t *mat, int op)
{
    if (!headp)
        return NULL;
    if (!name || !name[0]) {
        ku_log("mk_addmember() cannot make a member with an empty name\n");
        return NULL;
    }
    if (op != WMOP_UNION && op != WMOP_INTERSECT && op != WMOP_SUBTRACT) {
        ku_log("mk_addmember() op=x%x is bad\n", (unsigned)op);
        return NULL;
    }
    struct wmember *wp = (struct wmember *)ku_malloc(sizeof(*wp), "wmember");
    wp->l.magic = WDB_WMEMBER_MAGIC;
    wp->wm_name = ku_strdup(name, "wm_name");
    wp->wm_op = op;
    memcpy(wp->wm_mat, mat ? mat : kn_mat_identity, sizeof(mat_t));
    ku_list_insert(headp, &wp->l);
    return wp;
}

// Leaves the head empty but still valid, so the caller can collect new members on it. The head
// itself is not freed.
void mk_freemembers(struct ku_list *headp)
{
    while (!ku_list_is_empty(headp)) {
        struct wmember *wp = (struct wmember *)headp->forw;
        WDB_CK_WMEMBER(wp);
        // Unlinking comes before the frees because the list links lie inside the member being
        // freed.
        ku_list_dequeue(&wp->l);
        ku_free(wp->wm_name, "wm_name");
        ku_free(wp, "wmember");
    }
}

/* The leaf of one member: its name, and its matrix unless the identity. */
static union tree *reg_member_leaf(const struct wmember *wp)
{
    // mk_comb frees the members as soon as the tree is built, so nothing in the leaf may point
    // back into wp.
    return db_tree_new_leaf(wp->wm_name, kn_mat_is_identity(wp->wm_mat) ? NULL : wp->wm_mat);
}

// Applies the members strictly in list order, with no precedence among operators: union A,
// subtract B, intersect C gives ((A - B) + C), where + is intersection. An existing comb->tree
// becomes the leftmost operand.
void mk_tree_pure(struct rt_comb_internal *comb, struct ku_list *member_hd)
{
    RT_CK_COMB(comb);
    struct wmember *wp;
    KU_LIST_FOR(wp, struct wmember, member_hd)
    {
        WDB_CK_WMEMBER(wp);
        int op;
        switch (wp->wm_op) {
        case WMOP_INTERSECT: op = OP_INTERSECT; break;
        case WMOP_SUBTRACT: op = OP_SUBTRACT; break;
        case WMOP_UNION: op = OP_UNION; break;
        default: ku_bomb("mk_tree_pure() bad wm_op");
        }
        union tree *leaf = reg_member_leaf(wp);
        // The first leaf of an empty tree has no left operand, so its operator is dropped: a list
        // that starts with subtract A still starts from plain A.
        if (!comb->tree) {
            comb->tree = leaf;
            continue;
        }
        union tree *node = db_tree_new_node(op);
        node->tr_b.tb_left = comb->tree;
        node->tr_b.tb_right = leaf;
        comb->tree = node;
    }
}

// Adds the members through a flat array of operator and leaf pairs: the old leaves come first, the
// new members follow, and db_mkvelt_tree builds the tree from the whole array. An empty member
// list returns early and leaves the existing tree as it is.
int mk_tree_velt(struct rt_comb_internal *comb, struct ku_list *member_hd)
{
    RT_CK_COMB(comb);
    size_t nmem = 0;
    struct wmember *wp;
    KU_LIST_FOR(wp, struct wmember, member_hd)
    nmem++;
    if (nmem == 0)
        return MK_OK;

    // Flattening needs a tree that passes db_ck_v4velt_tree. One that fails gets a single rewrite
    // by db_non_union_push and a second check; if that fails too, the call ends before the array
    // is allocated.
    if (comb->tree && db_ck_v4velt_tree(comb->tree) < 0) {
        db_non_union_push(comb->tree, &rt_uniresource);
        if (db_ck_v4velt_tree(comb->tree) < 0) {
            ku_log("mk_tree_velt() Cannot flatten tree for editing\n");
            return MK_FAIL;
        }
    }
    // Room for old and new leaves together: 2 leaves in the tree and 3 new members need 5 slots.
    size_t nold = comb->tree ? db_tree_nleaves(comb->tree) : 0;
    struct rt_tree_array *list =
        (struct rt_tree_array *)ku_calloc(nold + nmem, sizeof(struct rt_tree_array), "tree list");
    struct rt_tree_array *next = list;
    if (comb->tree) {
        // The returned pointer marks the slot after the last old leaf, where the new members go
        // on. The comb lets go of the old tree here and gets the rebuilt one below.
        next = db_flatten_tree(list, comb->tree, OP_UNION, 1, &rt_uniresource);
        comb->tree = NULL;
    }
    KU_LIST_FOR(wp, struct wmember, member_hd)
    {
        WDB_CK_WMEMBER(wp);
        switch (wp->wm_op) {
        case WMOP_INTERSECT: next->rta_op = OP_INTERSECT; break;
        case WMOP_SUBTRACT: next->rta_op = OP_SUBTRACT; break;
        // Unlike mk_tree_pure, which bombs, an unknown operator is logged and taken as a union.
        // The default label stands above WMOP_UNION so that it can fall into it.
        default:
            ku_log("mk_tree_velt() unrecognized relation %c (assuming UNION)\n", wp->wm_op);
            /* fall through */
        case WMOP_UNION: next->rta_op = OP_UNION; break;
        }
        next->rta_tree = reg_member_leaf(wp);
        next++;
    }
    // The length comes from the slots actually filled, next - list.
    comb->tree = db_mkvelt_tree(list, (size_t)(next - list), &rt_uniresource);
    ku_free(list, "mk_tree_velt: tree_list");
    return MK_OK;
}

/* The stored shader text: name, blank, arguments; key=value arguments
 * converted to list form.  0, or -1 (logged) when conversion fails. */
static int reg_shader_text(struct ku_vls *out, const char *shadername, const char *shaderargs)
{
    // The joined text serves both as input to the conversion and as the result when none is
    // needed. Without arguments it is the name alone, with no trailing blank.
    struct ku_vls raw = KU_VLS_INIT_ZERO;
    ku_vls_strcat(&raw, shadername ? shadername : "");
    if (shaderargs) {
        ku_vls_strcat(&raw, " ");
        ku_vls_strcat(&raw, shaderargs);
    }
    int ret = 0;
    // Only the arguments are searched, not the name. Name "plastic" with "sh=16" is converted,
    // while "{sh 16}" is kept as "plastic {sh 16}"; arguments holding both '=' and '{' are also
    // kept as given.
    if (shaderargs && strchr(shaderargs, '=') && !strchr(shaderargs, '{')) {
        struct ku_vls list = KU_VLS_INIT_ZERO;
        if (ku_shader_to_list(ku_vls_addr(&raw), &list) != 0) {
            ku_log("Unable to convert shader string '%s %s'\n", shadername ? shadername : "",
                   shaderargs);
            // out is not touched on this path, and both temporary strings are still freed below.
            ret = -1;
        } else {
            ku_vls_trunc(out, 0);
            ku_vls_vlscat(out, &list);
        }
        ku_vls_free(&list);
    } else {
        ku_vls_trunc(out, 0);
        ku_vls_vlscat(out, &raw);
    }
    ku_vls_free(&raw);
    return ret;
}

/* Region data of a new combination; -1 when its shader cannot be set. */
static int reg_region_data(struct rt_comb_internal *comb, const char *combname, int region_kind,
                           const char *shadername, const char *shaderargs, const unsigned char *rgb,
                           int id, int air, int material, int los, int inherit)
{
    // Kind 0 makes a plain combination. Kinds 1 and 'R' give an ordinary region, 'P' sets fastgen
    // 1 and 'V' sets 2. An unknown kind is logged but stays a region, since is_region is already
    // set.
    if (region_kind) {
        comb->is_region = 1;
        switch (region_kind) {
        case 1:
        case 'R': break;
        case 'P': comb->fastgen = 1; break;
        case 'V': comb->fastgen = 2; break;
        default:
            ku_log("mk_comb(%s) unknown region_kind=%d (%c), assuming normal non-FASTGEN\n",
                   combname, region_kind, region_kind);
        }
    }
    // Arguments without a shader name are ignored. A failed conversion returns with the record
    // half filled, and mk_comb then frees it.
    if (shadername && reg_shader_text(&comb->shader, shadername, shaderargs) < 0)
        return -1;
    if (rgb) {
        memcpy(comb->rgb, rgb, 3);
        comb->has_color = 1;
    }
    // These numbers are stored for plain combinations too, not just for regions.
    comb->region_id = id;
    comb->aircode = air;
    comb->VELTmater = material;
    comb->los = los;
    comb->inherit = (uint8_t)inherit;
    return 0;
}

/* The combination to extend: the stored one with append_ok, else a new
 * one.  *fresh says which; null (logged) for a stored non-combination. */
static struct rt_comb_internal *reg_start_comb(struct rt_wdb *wdbp, const char *combname,
                                               int append_ok, struct rt_db_internal *intern,
                                               int *fresh)
{
    *fresh = 1;
    // Any failed import, not just a missing name, falls through to a new combination. Without
    // append_ok the store is not read at all.
    if (append_ok && wdb_import(wdbp, intern, combname, NULL) >= 0) {
        if (intern->idb_type != ID_COMBINATION || !intern->idb_ptr) {
            ku_log("mk_comb(%s): the object of that name is not a combination\n", combname);
            rt_db_free_internal(intern);
            return NULL;
        }
        *fresh = 0;
        return (struct rt_comb_internal *)intern->idb_ptr;
    }
    // Clears whatever a failed import left before the fields are set by hand; it also runs when no
    // import was tried.
    rt_db_free_internal(intern);
    struct rt_comb_internal *comb = rt_comb_new();
    intern->idb_major_type = 1;
    intern->idb_type = ID_COMBINATION;
    intern->idb_meth = &OBJ[ID_COMBINATION];
    // From here intern owns the combination, so freeing intern frees comb as well.
    intern->idb_ptr = comb;
    return comb;
}

// Picks the combination to extend, adds the members, fills in the region data and stores the
// result. The member list is used up on each path, so a caller that wants to retry must collect
// its members again.
int mk_comb(struct rt_wdb *wdbp, const char *combname, struct ku_list *headp, int region_kind,
            const char *shadername, const char *shaderargs, const unsigned char *rgb, int id,
            int air, int material, int los, int inherit, int append_ok, int gift_semantics)
{
    RT_CK_WDB(wdbp);
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    int fresh = 1;
    struct rt_comb_internal *comb = reg_start_comb(wdbp, combname, append_ok, &intern, &fresh);
    if (!comb) {
        mk_freemembers(headp);
        return MK_FAIL;
    }
    RT_CK_COMB(comb);
    int ok = 0;
    if (gift_semantics)
        ok = mk_tree_velt(comb, headp);
    else
        mk_tree_pure(comb, headp);
    mk_freemembers(headp);
    // Region data is set only on a new combination. When appending to a stored one, its region
    // kind, shader, colour and numbers stay, and the arguments for them are ignored.
    if (ok == 0 && fresh)
        ok = reg_region_data(comb, combname, region_kind, shadername, shaderargs, rgb, id, air,
                             material, los, inherit);
    if (ok < 0) {
        rt_db_free_internal(&intern);
        return MK_FAIL;
    }
    return wdb_put_internal(wdbp, combname, &intern, mk_conv2mm);
}

int mk_region1(struct rt_wdb *wdbp, const char *combname, const char *membname,
               const char *shadername, const char *shaderargs, const unsigned char *rgb)
{
    struct ku_list head;
    ku_list_init(&head);
    // A refused name leaves the local list empty, so there is nothing to free before returning.
    if (!mk_addmember(membname, &head, NULL, WMOP_UNION))
        return MK_BAD_ARG;
    // Kind 1 is an ordinary region; the id, air, material, los and inherit values are zero, and
    // with append_ok 0 an existing combination of the name is not extended.
    return mk_comb(wdbp, combname, &head, 1, shadername, shaderargs, rgb, 0, 0, 0, 0, 0, 0, 0);
}
