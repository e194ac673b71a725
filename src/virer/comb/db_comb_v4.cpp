/*
 * db_comb_v4.cpp: version 4 combination records (one 'C' granule and one
 * 'M' granule per member) and the conversion between boolean trees and
 * flat member lists: the version 4 form check, flattening, the old
 * evaluation rule in which unions separate groups, and the verbose
 * member-list description.
 *
 * Invariant: a member list is only ever written for a tree that it
 * describes exactly; a tree or region data that the record cannot hold
 * is refused, never stored as something else.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them), except those marked "own wording".
 */
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/shader.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/debug.h"
#include "virer/tree.h"
#include "../db_tree_stack.h"

// Converts between granule records and combination trees, passing through a flat array of relation
// and leaf pairs in both directions. Reading fills one entry per 'M' granule and folds the array
// into a tree; writing checks the tree, rewrites its shape if needed, flattens it and stores each
// entry as a granule. The verbose description takes the writer's path, but on a copy of the tree.
// Order matters: the operator check precedes the form check, and the form check precedes
// flattening, because a flat list keeps no grouping of its own. The tree walks here keep pending
// nodes on an explicit stack instead of recursing.
#define TREE_ARRAY_LABEL "rt_tree_array"

/* ---- form checks and flattening ---- */

/* The relations a member list can hold. */
static int v4_is_member_op(int op)
{
    return op == OP_UNION || op == OP_INTERSECT || op == OP_SUBTRACT;
}

// Accepts a tree whose intersections and subtractions all have a single leaf on the right, such as
// ((a - b) + c) - d. With no_unions set, a union met anywhere on the way also fails the tree;
// without it, both operands of the union are checked as chains.
int db_ck_left_heavy_tree(const union tree *tp, int no_unions)
{
    int ret = DB_TREE_V4_FORM;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    /* Each frame is a chain followed down its left side; the right
     * operand of a union waits as a chain of its own, checked first. */
    while (ret == DB_TREE_V4_FORM && db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        for (;;) {
            RT_CK_TREE(tp);
            if (tp->tr_op == OP_DB_LEAF)
                break;
            if (tp->tr_op == OP_UNION) {
                if (no_unions) {
                    ret = DB_TREE_NOT_V4_FORM;
                    break;
                }
                // The left operand is put on the stack and the loop goes straight on down the
                // right one.
                db_tree_stack_push(&st, tp->tr_b.tb_left, NULL, 0, 0);
                tp = tp->tr_b.tb_right;
                continue;
            }
            if (tp->tr_op == OP_INTERSECT || tp->tr_op == OP_SUBTRACT) {
                /* A member list applies each relation to one member: a
                 * subtree on the right, as in a - (b - c), would be
                 * flattened into (a - b) - c, a different solid. */
                RT_CK_TREE(tp->tr_b.tb_right);
                if (tp->tr_b.tb_right->tr_op != OP_DB_LEAF) {
                    ret = DB_TREE_NOT_V4_FORM;
                    break;
                }
                // The right side is a single leaf and needs no more checking, so only the left
                // side is left to follow.
                tp = tp->tr_b.tb_left;
                continue;
            }
            db_tree_bad_op("db_ck_left_heavy_tree", tp->tr_op, "db_ck_left_heavy_tree\n");
        }
    }
    db_tree_stack_free(&st);
    return ret;
}

// Accepts unions at the top whose terms are each a union-free, left-heavy chain. (a - b) u c
// passes. (a u b) - c fails, because its list "u a, u b, - c" would be read back as a u (b - c).
int db_ck_v4velt_tree(const union tree *tp)
{
    int ret = DB_TREE_V4_FORM;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    /* Unions are followed down the right side; each left operand waits
     * as a tree of its own and is checked before the right one. */
    while (ret == DB_TREE_V4_FORM && db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
        case OP_DB_LEAF: break;
        case OP_UNION: db_tree_stack_push_operands(&st, tp); break;
        case OP_INTERSECT:
        // Below the first non-union node no union may appear, hence the 1: in a flat list a union
        // starts a new group.
        case OP_SUBTRACT: ret = db_ck_left_heavy_tree(tp, 1); break;
        default: db_tree_bad_op("db_ck_v4velt_tree", tp->tr_op, "db_ck_v4velt_tree\n");
        }
    }
    db_tree_stack_free(&st);
    return ret;
}

/* 1 when every node is a union, intersection, subtraction or database
 * leaf: the only trees a member list can express at all. */
static int tree_is_v4_expressible(const union tree *tp)
{
    // Runs before the form checks, which treat any other operator as an error of the caller; here
    // it is an ordinary "no".
    int ok = 1;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (ok && db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        if (tp->tr_op == OP_DB_LEAF)
            continue;
        if (!v4_is_member_op(tp->tr_op)) {
            ok = 0;
            continue;
        }
        db_tree_stack_push_operands(&st, tp);
    }
    db_tree_stack_free(&st);
    return ok;
}

// Writes one entry per leaf, left to right, and returns the position just past the last one, so
// the caller gets the count by subtraction. The array must have room for every leaf. The top
// call's op becomes the relation of the very first member: (a - b) u c with OP_UNION gives u a, -
// b, u c. With freeflag the inner nodes are freed on the way and the leaves belong to the array;
// without it the array only points into the tree.
struct rt_tree_array *db_flatten_tree(struct rt_tree_array *rt_tree_array, union tree *tp, int op,
                                      int freeflag, struct resource *resp)
{
    (void)resp;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, op);
    struct db_tree_frame f;
    /* bits of a frame: the relation its subtree's first member takes */
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        if (tp->tr_op == OP_DB_LEAF) {
            rt_tree_array->rta_tree = tp;
            rt_tree_array->rta_op = f.bits;
            rt_tree_array++;
            continue;
        }
        if (!v4_is_member_op(tp->tr_op)) {
            db_tree_bad_op("db_flatten_tree", tp->tr_op, "db_flatten_tree\n");
        }
        // The left operand inherits the relation of the whole subtree, while the right one takes
        // this node's operator. The operands must be on the stack before the node is released
        // below, since their pointers are cleared there.
        db_tree_stack_push_operands_bits(&st, tp, f.bits, tp->tr_op);
        if (freeflag) {
            tp->tr_b.tb_left = NULL;
            tp->tr_b.tb_right = NULL;
            tp->magic = RT_TREE_FREED_MAGIC;
            tp->tr_op = 0;
            ku_free(tp, "union tree");
        }
    }
    db_tree_stack_free(&st);
    return rt_tree_array;
}

// Folds the entries strictly from left to right, with no grouping by unions: a, - b, + c becomes
// (a - b) + c. Entries with a NULL tree are skipped, and each tree used is taken out of its entry,
// so the array no longer owns it. Returns NULL if no entry holds a tree.
union tree *db_mkbool_tree(struct rt_tree_array *rt_tree_array, size_t howfar,
                           struct resource *resp)
{
    struct rt_tree_array *tlp;
    struct rt_tree_array *first = NULL;
    size_t inuse = 0;

    if (howfar == 0)
        return NULL;
    for (size_t i = 0; i < howfar; i++) {
        tlp = &rt_tree_array[i];
        if (!tlp->rta_tree)
            continue;
        if (!first)
            first = tlp;
        inuse++;
    }
    if (inuse == 0)
        return NULL;
    // The first tree found is the starting left operand; a lone entry is returned as it is,
    // without a new node.
    union tree *xtp = first->rta_tree;
    first->rta_tree = NULL;
    if (inuse == 1)
        return xtp;
    // The first member has nothing to its left to be combined with, so its relation cannot be
    // applied.
    if (first->rta_op != OP_UNION) {
        if (rt_debug & RT_DEBUG_TREEWALK)
            ku_log("db_mkbool_tree() WARNING: non-union (%c) first operation ignored\n",
                   first->rta_op == OP_INTERSECT  ? '+'
                   : first->rta_op == OP_SUBTRACT ? '-'
                                                  : '?');
        first->rta_op = OP_UNION;
    }
    for (tlp = first + 1; tlp < &rt_tree_array[howfar]; tlp++) {
        if (!tlp->rta_tree)
            continue;
        union tree *tp = db_tree_new_node(tlp->rta_op);
        tp->tr_b.tb_left = xtp;
        tp->tr_b.tb_right = tlp->rta_tree;
        tlp->rta_tree = NULL;
        xtp = tp;
    }
    return xtp;
}

// Applies the rule that unions bind loosest, in two passes over the same array. For u a, - b, u c,
// + d the first pass builds a - b and c + d, and the second joins them into (a - b) u (c + d). The
// array is used up: its trees end in the result.
union tree *db_mkvelt_tree(struct rt_tree_array *rt_tree_array, size_t howfar,
                           struct resource *resp)
{
    KU_ASSERT(howfar < 2147483647UL);
    if (howfar == 0)
        return NULL;

    struct rt_tree_array *start = rt_tree_array;
    struct rt_tree_array *end = rt_tree_array + howfar;
    // Runs one step past the last entry so that the final group is closed too; the test tlp < end
    // keeps that extra step from reading beyond the array.
    for (struct rt_tree_array *tlp = rt_tree_array + 1; tlp <= end; tlp++) {
        if (tlp < end && tlp->rta_op != OP_UNION)
            continue;
        if (tlp - start > 0) {
            union tree *curtree = db_mkbool_tree(start, (size_t)(tlp - start), resp);
            // The finished group goes back into its first slot. The fold has emptied the group's
            // other slots, so the last pass sees one union entry per group.
            start->rta_tree = curtree;
            start->rta_op = OP_UNION;
            if ((rt_debug & RT_DEBUG_TREEWALK) && curtree) {
                char *s = rt_pr_tree_str(curtree);
                ku_log("db_mkvelt_tree() intermediate term:\n%s\n", s);
                ku_free(s, "rt_pr_tree_str: return string");
            }
        }
        start = tlp;
    }
    union tree *curtree = db_mkbool_tree(rt_tree_array, howfar, resp);
    if ((rt_debug & RT_DEBUG_TREEWALK) && curtree) {
        char *s = rt_pr_tree_str(curtree);
        ku_log("db_mkvelt_tree() returns:\n%s\n", s);
        ku_free(s, "rt_pr_tree_str: return string");
    }
    return curtree;
}

/* ---- small helpers ---- */

int db_comb_mat_kind(const fastf_t *mat)
{
// Next to 1.0 so small a tolerance amounts to exact equality, since neighbouring floating-point
// values there lie much further apart.
#define NEAR(v, t) ((v) - (t) > -1e-77 && (v) - (t) < 1e-77)
    // The result is a set of bits: 1 for a diagonal element other than 1, 2 for translation, 4 for
    // perspective, 8 for overall scale. A matrix that differs from identity only in mat[3] gives
    // 2; a NULL matrix counts as identity and gives 0.
    int kind = 0;
    if (!mat)
        return 0;
    if (!(NEAR(mat[0], 1.0) && NEAR(mat[5], 1.0) && NEAR(mat[10], 1.0)))
        kind |= 1;
    if (!(NEAR(mat[3], 0.0) && NEAR(mat[7], 0.0) && NEAR(mat[11], 0.0)))
        kind |= 2;
    if (!(NEAR(mat[12], 0.0) && NEAR(mat[13], 0.0) && NEAR(mat[14], 0.0)))
        kind |= 4;
    if (!NEAR(mat[15], 1.0))
        kind |= 8;
    return kind;
#undef NEAR
}

void db_v4_set_name(struct ku_external *ep, const char *name)
{
    KU_CK_MAGIC(ep, KU_EXTERNAL_MAGIC, "ku_external");
    KU_ASSERT(ep->ext_nbytes >= 18);
    // strncpy fills the rest of the field with zero bytes, so nothing of a longer earlier name
    // remains. The last byte is then forced to zero, which leaves 15 characters for the name.
    strncpy((char *)ep->ext_buf + 2, name ? name : "", 16);
    ep->ext_buf[17] = '\0';
}

static uint16_t v4_get16(const uint8_t *p, int flip)
{
    // Copied byte by byte because the record need not be aligned for a 16-bit read. With flip,
    // 0x0102 comes out as 0x0201.
    uint16_t v;
    memcpy(&v, p, 2);
    return flip ? (uint16_t)((v >> 8) | (v << 8)) : v;
}

static void v4_put16(uint8_t *p, int32_t v)
{
    // The value must already have passed v4_fits16, as the narrowing here drops the high bits.
    // Bytes are stored in the machine's own order.
    int16_t s = (int16_t)v;
    memcpy(p, &s, 2);
}

static float v4_getf(const uint8_t *p, int flip)
{
    uint8_t b[4];
    float f;
    memcpy(b, p, 4);
    // The bytes are reversed before they are viewed as a float, so a float with swapped bytes is
    // never loaded.
    if (flip) {
        uint8_t t = b[0];
        b[0] = b[3];
        b[3] = t;
        t = b[1];
        b[1] = b[2];
        b[2] = t;
    }
    memcpy(&f, b, 4);
    return f;
}

/* Copy a NUL-padded field of at most n bytes as a terminated string. */
static void v4_field(char *out, const uint8_t *field, size_t n)
{
    // The output needs n + 1 bytes, which is why the callers' buffers are 17, 33 and 61 long. The
    // added zero matters when the field is full and holds none itself.
    memcpy(out, field, n);
    out[n] = '\0';
}

/* ---- reading a record ---- */

int rt_comb_v4_decode(struct rt_comb_internal **combp, const uint8_t *buf, size_t len,
                      const fastf_t *mat, int flip)
{
    char cname[17], mname[17];

    *combp = NULL;
    if (!buf || len < DB_V4_GRANULE || buf[0] != 'C') {
        ku_log("rt_comb_import4: Attempt to import a non-combination\n");
        return RT_COMB_FAIL;
    }
    v4_field(cname, buf + 2, 16);
    // The first granule is the combination itself, so three granules mean two members. A partial
    // granule at the end is dropped by the division.
    size_t count = len / DB_V4_GRANULE - 1;

    struct rt_tree_array *rta = NULL;
    if (count)
        rta = (struct rt_tree_array *)ku_calloc(count, sizeof(*rta), TREE_ARRAY_LABEL);
    for (size_t i = 0; i < count; i++) {
        const uint8_t *mp = buf + (i + 1) * DB_V4_GRANULE;
        if (mp[0] != 'M') {
            ku_log("rt_comb_import4(): granule in external buffer is not ID_MEMB, id=%d\n", mp[0]);
            // Only the entries before i hold a leaf yet, and no tree has been built over them, so
            // each is freed on its own.
            for (size_t j = 0; j < i; j++)
                db_free_tree(rta[j].rta_tree, NULL);
            ku_free(rta, TREE_ARRAY_LABEL);
            return RT_COMB_FAIL;
        }
        switch (mp[1]) {
        case '+': rta[i].rta_op = OP_INTERSECT; break;
        case '-': rta[i].rta_op = OP_SUBTRACT; break;
        default:
            ku_log("rt_comb_import4() unknown op=x%x, assuming UNION\n", mp[1]);
            /* fall through */
        case 'u': rta[i].rta_op = OP_UNION; break;
        }
        v4_field(mname, mp + 18, 16);
        union tree *tp = db_tree_new_leaf(mname, NULL);
        rta[i].rta_tree = tp;

        mat_t diskmat;
        for (int k = 0; k < 16; k++)
            diskmat[k] = v4_getf(mp + 36 + 4 * k, flip);
        // Positions of the upper-left 3 by 3 part within the 4 by 4 matrix. An element outside -1
        // to 1 is only reported, once per member, and the matrix is still used.
        static const int rot[9] = { 0, 1, 2, 4, 5, 6, 8, 9, 10 };
        for (int k = 0; k < 9; k++) {
            if (diskmat[rot[k]] > 1 || diskmat[rot[k]] < -1) {
                ku_log("ERROR: %s/%s improper scaling, rotation matrix elements > 1\n", cname,
                       mname);
                break;
            }
        }
        for (int k = 12; k < 15; k++) {
            if (!(diskmat[k] > -1e-77 && diskmat[k] < 1e-77)) {
                ku_log("ERROR: %s/%s has perspective transform\n", cname, mname);
                break;
            }
        }
        // An identity on disk adds nothing, so the leaf gets just the caller's matrix, or is left
        // as created if there is none.
        if (kn_mat_is_identity(diskmat)) {
            if (mat)
                tp->tr_l.tl_mat = kn_mat_dup(mat);
        } else if (mat) {
            mat_t prod;
            kn_mat_mul(prod, mat, diskmat);
            tp->tr_l.tl_mat = kn_mat_dup(prod);
        } else {
            tp->tr_l.tl_mat = kn_mat_dup(diskmat);
        }
    }

    struct rt_comb_internal *comb = rt_comb_new();
    if (count) {
        // The leaves move from the array into the tree, so only the array itself is freed
        // afterwards.
        comb->tree = db_mkvelt_tree(rta, count, NULL);
        ku_free(rta, TREE_ARRAY_LABEL);
    }
    *combp = comb;

    switch (buf[1]) {
    case ' ':
    case '\0': break;
    case 'R': comb->is_region = 1; break;
    case 'P':
        comb->is_region = 1;
        comb->fastgen = 1;
        break;
    case 'V':
        comb->is_region = 1;
        comb->fastgen = 2;
        break;
    default: ku_log("WARNING: combination %s has illegal c_flag=x%x\n", cname, buf[1]); break;
    }
    if (comb->is_region) {
        // The cast through int16_t restores the sign: stored bytes 0xFFFF become -1, not 65535.
        // For a combination that is not a region these fields are not read.
        comb->region_id = (int16_t)v4_get16(buf + 18, flip);
        comb->aircode = (int16_t)v4_get16(buf + 20, flip);
        comb->VELTmater = (int16_t)v4_get16(buf + 26, flip);
        comb->los = (int16_t)v4_get16(buf + 28, flip);
    }
    comb->has_color = buf[30];
    if (comb->has_color)
        memcpy(comb->rgb, buf + 31, 3);

    // An empty name field means no shader, and then the parameter field is ignored as well.
    // Otherwise name and parameters are joined by one space, the form that the writer splits again
    // at the first space.
    if (buf[34] != '\0') {
        char sname[33], sparam[61];
        struct ku_vls text = KU_VLS_INIT_ZERO;
        v4_field(sname, buf + 34, 32);
        v4_field(sparam, buf + 66, 60);
        ku_vls_strcpy(&text, sname);
        ku_vls_putc(&text, ' ');
        ku_vls_strcat(&text, sparam);
        if (ku_shader_to_list(ku_vls_addr(&text), &comb->shader)) {
            ku_log("rt_comb_import4: Error: Cannot convert following shader to TCL format:\n");
            ku_log("\t%s\n", ku_vls_addr(&text));
            ku_vls_trunc(&comb->shader, 0);
            ku_vls_free(&text);
            return RT_COMB_FAIL;
        }
        ku_vls_free(&text);
    }
    // Only the value 1 turns inheritance on; any other byte reads as off.
    comb->inherit = buf[126] == 1;
    if (comb->is_region)
        ku_vls_printf(&comb->material, "velt%ld", (long)comb->VELTmater);
    return RT_COMB_OK;
}

/* ---- writing a record ---- */

static int v4_fits16(int32_t v)
{
    return v >= -32768 && v <= 32767;
}

int rt_comb_v4_encode(struct ku_external *ep, struct rt_comb_internal *comb, struct resource *resp)
{
    KU_CK_MAGIC(ep, KU_EXTERNAL_MAGIC, "ku_external");
    RT_CK_COMB(comb);

    // This check comes before anything is changed or allocated, so a refusal leaves the
    // combination as it was. A region id of 40000 is refused, since 16 signed bits end at 32767.
    // Other combinations skip the check because these fields are not written for them.
    if (comb->is_region) {
        static const char *const names[4] = { "region id", "air code", "material code",
                                              "line of sight" };
        const int32_t vals[4] = { comb->region_id, comb->aircode, comb->VELTmater, comb->los };
        for (int i = 0; i < 4; i++) {
            if (!v4_fits16(vals[i])) {
                /* own wording */
                ku_log("rt_comb_export4() %s %ld does not fit a version 4 record, aborting.\n",
                       names[i], (long)vals[i]);
                return RT_COMB_FAIL;
            }
        }
    }
    // Must precede the form check, which does not expect other operators.
    if (comb->tree && !tree_is_v4_expressible(comb->tree)) {
        struct ku_vls s = KU_VLS_INIT_ZERO;
        rt_pr_tree_vls(&s, comb->tree);
        /* own wording */
        ku_log("rt_comb_export4() tree holds operators a version 4 record cannot store, "
               "aborting.\n%s\n",
               ku_vls_addr(&s));
        ku_vls_free(&s);
        return RT_COMB_FAIL;
    }
    if (comb->tree && db_ck_v4velt_tree(comb->tree) == DB_TREE_NOT_V4_FORM) {
        // Rewrites the tree in place so that unions rise to the top, then the form is checked
        // again because the rewrite alone proves nothing. A tree already in form is not touched.
        db_non_union_push(comb->tree, resp);
        if (db_ck_v4velt_tree(comb->tree) == DB_TREE_NOT_V4_FORM) {
            struct ku_vls s = KU_VLS_INIT_ZERO;
            ku_log("rt_comb_export4() Unable to V4-ify tree, aborting.\n");
            rt_pr_tree_vls(&s, comb->tree);
            ku_log("%s\n", ku_vls_addr(&s));
            ku_vls_free(&s);
            return RT_COMB_FAIL;
        }
    }

    // Counted only now, because lifting unions can copy operands and so add leaves: (a u b) - c
    // has three, but (a - c) u (b - c) has four.
    size_t node_count = db_tree_nleaves(comb->tree);
    struct rt_tree_array *rta = NULL;
    if (node_count) {
        rta = (struct rt_tree_array *)ku_calloc(node_count, sizeof(*rta), TREE_ARRAY_LABEL);
        // The 1 frees the inner nodes during flattening; from here the leaves belong to the array.
        size_t actual_count = (size_t)(db_flatten_tree(rta, comb->tree, OP_UNION, 1, resp) - rta);
        KU_ASSERT(actual_count == node_count);
    }
    // The old root has been freed or handed to the array, so the pointer must not stay in the
    // combination. The caller's combination is without a tree from here on.
    comb->tree = NULL;

    ep->ext_nbytes = (node_count + 1) * DB_V4_GRANULE;
    // Zeroed memory is relied on below: fields that are not written read as empty, and strings
    // copied without their terminator still end in a zero byte.
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "v4 comb external");
    uint8_t *rp = ep->ext_buf;

    for (size_t i = 0; i < node_count; i++) {
        union tree *tp = rta[i].rta_tree;
        uint8_t *mp = rp + (i + 1) * DB_V4_GRANULE;
        RT_CK_TREE(tp);
        if (tp->tr_op != OP_DB_LEAF)
            ku_bomb("rt_comb_export4() tree not OP_DB_LEAF");
        mp[0] = 'M';
        switch (rta[i].rta_op) {
        case OP_UNION: mp[1] = 'u'; break;
        case OP_INTERSECT: mp[1] = '+'; break;
        case OP_SUBTRACT: mp[1] = '-'; break;
        default: ku_bomb("rt_comb_export4() corrupt rt_tree_array");
        }
        strncpy((char *)mp + 18, tp->tr_l.tl_name, 16);
        mp[18 + 15] = '\0';
        // A leaf without a matrix is stored with an explicit identity, as the record has a matrix
        // in every member; the reader turns it back into no matrix of its own.
        const fastf_t *m = tp->tr_l.tl_mat ? tp->tr_l.tl_mat : kn_mat_identity;
        for (int k = 0; k < 16; k++) {
            // The record holds 4-byte floats, so elements are narrowed and come back with float
            // precision only.
            float f = (float)m[k];
            memcpy(mp + 36 + 4 * k, &f, 4);
        }
        // The granule now has all it needs from the leaf, so the leaf is released at once; after
        // the loop only the array remains to be freed.
        db_free_tree(tp, resp);
        rta[i].rta_tree = NULL;
    }
    if (rta)
        ku_free(rta, TREE_ARRAY_LABEL);

    rp[0] = 'C';
    if (comb->is_region) {
        // Mirrors the reader: 'P' stands for fastgen 1, 'V' for 2, and 'R' for a region with any
        // other value.
        rp[1] = comb->fastgen == 1 ? 'P' : comb->fastgen == 2 ? 'V' : 'R';
        v4_put16(rp + 18, comb->region_id);
        v4_put16(rp + 20, comb->aircode);
        v4_put16(rp + 26, comb->VELTmater);
        v4_put16(rp + 28, comb->los);
    } else {
        rp[1] = ' ';
    }
    if (comb->has_color) {
        rp[30] = 1;
        memcpy(rp + 31, comb->rgb, 3);
    }

    struct ku_vls tmp = KU_VLS_INIT_ZERO;
    if (ku_shader_to_key_eq(ku_vls_addr(&comb->shader), &tmp)) {
        ku_log(
            "rt_comb_export4: Cannot convert following shader string to keyword=value format:\n");
        ku_log("\t%s\n", ku_vls_addr(&comb->shader));
        rp[34] = '\0';
        rp[66] = '\0';
        ku_vls_free(&tmp);
        return RT_COMB_FAIL;
    }
    const char *text = ku_vls_addr(&tmp);
    const char *sp = strchr(text, ' ');
    int ret = RT_COMB_OK;
    if (!sp) {
        // One byte of the 32 is kept for the terminator, so a name of 31 characters fits and one
        // of 32 is refused. An empty text copies nothing and is read back as no shader.
        if (strlen(text) >= 32) {
            ku_log("ERROR:  Shader name '%s' exceeds v4 database field, aborting.\n", text);
            ret = RT_COMB_FAIL;
        } else {
            memcpy(rp + 34, text, strlen(text));
        }
    } else if (sp == text) {
        // Nothing is copied in this case; the name field stays zero, which the reader takes as no
        // shader.
        if (*text)
            ku_log("WARNING: leading spaces on shader '%s' implies NULL shader\n", text);
    } else if ((size_t)(sp - text) >= 32) {
        ku_log("ERROR:  Shader name '%s' exceeds v4 database field, aborting.\n", text);
        ret = RT_COMB_FAIL;
    } else if (strlen(sp + 1) >= 60) {
        ku_log("ERROR:  Shader parameters '%s' exceed database field, aborting.\n"
               "Use \"vormend\" to enable unlimited length strings.\n",
               sp + 1);
        ret = RT_COMB_FAIL;
    } else {
        // The space itself is not stored, since the two fields already separate name and
        // parameters. The limits of 31 and 59 characters leave a zero byte at the end of each.
        memcpy(rp + 34, text, (size_t)(sp - text));
        memcpy(rp + 66, sp + 1, strlen(sp + 1));
    }
    ku_vls_free(&tmp);
    if (ret == RT_COMB_FAIL)
        return RT_COMB_FAIL;
    rp[126] = comb->inherit ? 1 : 0;
    return RT_COMB_OK;
}

/* ---- verbose member list ---- */

void db_tree_flatten_describe(struct ku_vls *vls, const union tree *tp, int no_indent, int lvl,
                              double mm2local, struct resource *resp)
{
    KU_CK_VLS(vls);
    if (!tp) {
        ku_vls_strcat(vls, "-empty-\n");
        return;
    }
    RT_CK_TREE(tp);
    size_t count = db_tree_nleaves(tp);
    if (count == 0) {
        if (!no_indent)
            ku_vls_spaces(vls, (size_t)(2 * lvl));
        ku_vls_strcat(vls, "-empty-\n");
        return;
    }

    // The rewriting below changes a tree in place, so it works on a duplicate and the caller's
    // tree stays as it is.
    union tree *ntp = db_dup_subtree(tp, resp);
    int listable = tree_is_v4_expressible(ntp);
    if (listable && db_ck_v4velt_tree(ntp) == DB_TREE_NOT_V4_FORM) {
        db_non_union_push(ntp, resp);
        listable = db_ck_v4velt_tree(ntp) == DB_TREE_V4_FORM;
    }
    if (!listable) {
        /* No member list describes this tree; give its one-line form. */
        if (!no_indent)
            ku_vls_spaces(vls, (size_t)(2 * lvl));
        // Prints the caller's tree, not the duplicate, which the rewrite may already have
        // reshaped.
        rt_pr_tree_vls(vls, tp);
        ku_vls_putc(vls, '\n');
        db_free_tree(ntp, resp);
        return;
    }

    /* The push copies operands of the unions it lifts: count again. */
    count = db_tree_nleaves(ntp);
    struct rt_tree_array *rta =
        (struct rt_tree_array *)ku_calloc(count, sizeof(*rta), TREE_ARRAY_LABEL);
    // With freeflag 0 the inner nodes survive and the array merely points at the leaves. That is
    // why the end of the function frees the array alone and then the whole duplicate.
    size_t n = (size_t)(db_flatten_tree(rta, ntp, OP_UNION, 0, resp) - rta);
    KU_ASSERT(n == count);

    for (size_t i = 0; i < n; i++) {
        const union tree *itp = rta[i].rta_tree;
        KU_ASSERT(itp->tr_op == OP_DB_LEAF);
        KU_ASSERT(itp->tr_l.tl_name != NULL);
        char op;
        switch (rta[i].rta_op) {
        case OP_UNION: op = 'u'; break;
        case OP_INTERSECT: op = '+'; break;
        case OP_SUBTRACT: op = '-'; break;
        default: ku_bomb("db_tree_flatten_describe() corrupt rt_tree_array");
        }
        if (!no_indent)
            ku_vls_spaces(vls, (size_t)(2 * lvl));
        ku_vls_printf(vls, " %c %s", op, itp->tr_l.tl_name);
        const fastf_t *m = itp->tr_l.tl_mat;
        // A leaf without a matrix gives kind 0, so none of the branches below touches the NULL
        // pointer.
        int kind = db_comb_mat_kind(m);
        if (kind & 1) {
            fastf_t az, el;
            vect_t v;
            // Takes the first three matrix elements as a direction and reports its azimuth and
            // elevation.
            KN_VMOVE(v, m);
            kn_ae_from_vec(&az, &el, v);
            ku_vls_printf(vls, " az=%g, el=%g, ", az, el);
        }
        // Translations are multiplied by mm2local for display: with a factor of 0.1, a stored 50
        // prints as 5.
        if (kind & 2)
            ku_vls_printf(vls, " [%g, %g, %g]", m[3] * mm2local, m[7] * mm2local, m[11] * mm2local);
        // The last element holds the inverse of the scale, so a stored 0.5 prints as scale 2.
        if (kind & 8)
            ku_vls_printf(vls, " scale %g", 1.0 / m[15]);
        if (kind & 4)
            ku_vls_printf(vls, " Perspective=[%g, %g, %g]??", m[12], m[13], m[14]);
        ku_vls_putc(vls, '\n');
    }
    ku_free(rta, TREE_ARRAY_LABEL);
    db_free_tree(ntp, resp);
}
