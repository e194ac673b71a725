/*
 * annot_text.cpp: the annotation as text: the describe slot, the keyword
 * list form printed by get and read back by adjust (the segment list
 * through rt_annot_ant_to_text and rt_annot_text_to_ant), and the form
 * template.
 *
 * Invariant: a segment list read from text is built aside and installed
 * only when every element was read; a failure keeps the list the record
 * had.  Every list installed holds only complete records (a Bezier with
 * degree + 1 indices, a NURBS curve with one weight a point when
 * rational).  Text never indexes verts or a control array with an index
 * it has not checked.
 */
#include "virer/primitives/annot.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/common/primitive_util.h"

// The container is checked before its idb_ptr is read, and the record's magic before any field is
// used, so the describe and get slots can dereference the result directly.
static const struct rt_annot_internal *text_record(const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_annot_internal *a = (const struct rt_annot_internal *)ip->idb_ptr;
    RT_CK_ANNOT(a);
    return a;
}

// With 4 vertices, 0 to 3 pass while -1 and 4 fail; with none, every index fails. The sign is
// tested before the cast because a negative int turns into a huge size_t.
static int text_idx_ok(const struct rt_annot_internal *a, int idx)
{
    return idx >= 0 && (size_t)idx < a->vert_count;
}

/* ---- describe ---- */

static void text_describe_txt(struct ku_vls *str, const struct rt_annot_internal *a,
                              const struct txt_seg *t)
{
    // ref_pt comes from the record and may lie outside verts, so an index that fails the check is
    // printed as a plain number instead of being followed.
    if (text_idx_ok(a, t->ref_pt))
        ku_vls_printf(str, "\t\tReference point (%g %g)\n", rt_prim_snap(a->verts[t->ref_pt][0]),
                      rt_prim_snap(a->verts[t->ref_pt][1]));
    else
        ku_vls_printf(str, "\t\tReference point vertex #%d\n", t->ref_pt);
    ku_vls_printf(str, "\t\tRelative position: %s\n", rt_annot_pos_label(t->rel_pos));
    ku_vls_printf(str, "\tLabel text: %s\n", ku_vls_addr(&t->label));
}

static void text_describe_seg(struct ku_vls *str, const struct rt_annot_internal *a,
                              const void *seg, int reversed, double mm2local)
{
    // The magic is read as the leading 32-bit word, which tells the segment kinds apart behind a
    // void pointer. Null skips that read and goes to the shared profile describer; a segment
    // neither side recognizes is raised through ku_bomb, not passed over.
    if (seg && *(const uint32_t *)seg == ANN_TSEG_MAGIC)
        text_describe_txt(str, a, (const struct txt_seg *)seg);
    else if (!rt_seg_text_describe(str, a->verts, a->vert_count, seg, reversed, mm2local))
        ku_bomb("rt_annot_describe: ERROR: unrecognized segment type\n");
}

int rt_annot_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local)
{
    KU_CK_VLS(str);
    const struct rt_annot_internal *a = text_record(ip);
    ku_vls_strcat(str, "2D annotations (annotation)\n");
    ku_vls_printf(str, "\tV = (%g %g %g)\n\t%lu vertices\n", rt_prim_snap(a->V[0] * mm2local),
                  rt_prim_snap(a->V[1] * mm2local), rt_prim_snap(a->V[2] * mm2local),
                  (unsigned long)a->vert_count);
    // The short form ends here, after the origin and the vertex count.
    if (!verbose)
        return RT_ANNOT_OK;
    if (a->vert_count) {
        ku_vls_strcat(str, "\tVertices:\n\t");
        for (size_t i = 0; i < a->vert_count; i++) {
            ku_vls_printf(str, " %lu-(%g %g)", (unsigned long)i, rt_prim_snap(a->verts[i][0]),
                          rt_prim_snap(a->verts[i][1]));
            // Breaks the line after every third vertex: i = 2 gives 3 % 3 == 0, then i = 5 and i =
            // 8.
            if (i > 0 && (i + 1) % 3 == 0)
                ku_vls_strcat(str, "\n\t");
        }
    }
    ku_vls_strcat(str, "\n");
    ku_vls_strcat(str, "\n\tAnt:\n");
    // The reverse array may be null, in which case each segment is described as not reversed.
    for (size_t i = 0; i < a->ant.count; i++)
        text_describe_seg(str, a, a->ant.segments[i], a->ant.reverse ? a->ant.reverse[i] : 0,
                          mm2local);
    return RT_ANNOT_OK;
}

/* ---- keyword text ---- */

/* One list entry: the profile kinds as the sketch writes them, then the
 * annotation's own text segment. */
static void text_seg_to_text(struct ku_vls *str, const void *seg)
{
    // The shared writer is tried first. If it declines, a null or a kind other than the text
    // segment adds nothing, and the null test has to come before the magic is read.
    if (rt_seg_text_list_entry(str, seg) || !seg || *(const uint32_t *)seg != ANN_TSEG_MAGIC)
        return;
    const struct txt_seg *t = (const struct txt_seg *)seg;
    ku_vls_printf(str, " { label %s ref_pt %d position %s }", ku_vls_addr(&t->label), t->ref_pt,
                  rt_annot_pos_label(t->rel_pos));
}

// Appends the keyword and its braces along with the entries, so an empty list still prints as " SL
// { }".
void rt_annot_ant_to_text(struct ku_vls *str, const struct rt_ant *ant)
{
    ku_vls_strcat(str, " SL {");
    for (size_t i = 0; i < ant->count; i++)
        text_seg_to_text(str, ant->segments[i]);
    ku_vls_strcat(str, " }");
}

static void text_verts(struct ku_vls *str, const struct rt_annot_internal *a)
{
    // 25 significant digits are more than the 17 a double needs, so a coordinate read back gives
    // the same value.
    for (size_t i = 0; i < a->vert_count; i++)
        ku_vls_printf(str, " {%.25g %.25g}", a->verts[i][0], a->verts[i][1]);
}

int rt_annot_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    KU_CK_VLS(str);
    const struct rt_annot_internal *a = text_record(ip);
    if (!attr) {
        // The full form replaces what str held; the single-attribute forms below append to it.
        ku_vls_strcpy(str, "annotation");
        ku_vls_printf(str, " V {%.25g %.25g %.25g}", a->V[0], a->V[1], a->V[2]);
        ku_vls_strcat(str, " VL {");
        text_verts(str, a);
        ku_vls_strcat(str, " }");
        rt_annot_ant_to_text(str, &a->ant);
        return RT_ANNOT_OK;
    }
    // The exact names are compared before the V# form, since "VL" also begins with V and would
    // otherwise be parsed as a vertex number.
    if (!strcmp(attr, "V")) {
        ku_vls_printf(str, "%.25g %.25g %.25g", a->V[0], a->V[1], a->V[2]);
        return RT_ANNOT_OK;
    }
    if (!strcmp(attr, "VL")) {
        text_verts(str, a);
        return RT_ANNOT_OK;
    }
    // Unlike V and VL, which print bare values, this answer carries the SL keyword and the outer
    // braces.
    if (!strcmp(attr, "SL")) {
        rt_annot_ant_to_text(str, &a->ant);
        return RT_ANNOT_OK;
    }
    if (attr[0] == 'V') {
        long n = strtol(attr + 1, NULL, 10);
        // "V3" needs at least 4 vertices. The sign is tested before the unsigned comparison, and a
        // number too large for long is clamped by strtol to LONG_MAX, which fails the bound.
        if (n < 0 || (unsigned long)n >= a->vert_count) {
            ku_vls_strcat(str, "ERROR: Illegal vertex number\n");
            return RT_ANNOT_TEXT_ERR;
        }
        ku_vls_printf(str, "%.25g %.25g", a->verts[n][0], a->verts[n][1]);
        return RT_ANNOT_OK;
    }
    ku_vls_strcat(str, "ERROR: Unknown attribute, choices are V, VL, SL, or V#\n");
    return RT_ANNOT_TEXT_ERR;
}

/* ---- reading the segment list ---- */

/* A new array from the list text val into *arr (an earlier one freed) and
 * its length into *len; nothing changes when val holds no numbers. */
static void text_ints(const char *val, int **arr, int *len)
{
    int n = 0, *got = NULL;
    if (rt_tcl_list_to_int_array(val, &got, &n) <= 0)
        return;
    if (*arr)
        ku_free(*arr, "array");
    *arr = got;
    *len = n;
}

// The counterpart of text_ints for knots and weights: the list is parsed into a fresh array, which
// replaces the old one only when numbers were found. A repeated key therefore keeps the last
// usable list, and the record owns the array.
static void text_doubles(const char *val, fastf_t **arr, int *len)
{
    int n = 0;
    fastf_t *got = NULL;
    if (rt_tcl_list_to_double_array(val, &got, &n) <= 0)
        return;
    if (*arr)
        ku_free(*arr, "array");
    *arr = got;
    *len = n;
}

/* A Bezier element, or null after the message when its index list is not
 * degree + 1 long once every pair is read. */
static void *text_bezier(struct ku_vls *str, int argc, const char **argv)
{
    struct bezier_seg *b = (struct bezier_seg *)ku_calloc(1, sizeof(*b), "struct bezier_seg");
    int npts = 0;
    // Keys and values alternate from word 1, after the kind name. A last key without a value is
    // ignored, and so are unknown letters.
    for (int j = 1; j + 1 < argc; j += 2) {
        const char *val = argv[j + 1];
        if (argv[j][0] == 'D')
            (void)ku_opt_int(NULL, 1, &val, &b->degree);
        else if (argv[j][0] == 'P')
            text_ints(val, &b->ctl_points, &npts);
    }
    // Set before the check, because the failure path hands the record to rt_annot_seg_free as a
    // bare pointer, with the magic as the only sign of its kind.
    b->magic = CURVE_BEZIER_MAGIC;
    // Degree 3 needs 4 indices. An element with neither D nor P has degree 0 and 0 indices from
    // the zeroed record, and 0 != 1 rejects it. Widening to long keeps the + 1 from overflowing
    // where long is wider than int.
    if ((long)npts != (long)b->degree + 1) {
        ku_vls_strcat(str, "ERROR: degree and number of control points disagree for a Bezier "
                           "segment\n");
        rt_annot_seg_free(b);
        return NULL;
    }
    return b;
}

/* A NURBS element, or null after the message when a rational curve lacks
 * one weight a control point.  The indices and the weights are read into
 * arrays of their own; weights are kept only for a rational curve. */
static void *text_nurb(struct ku_vls *str, int argc, const char **argv)
{
    struct nurb_seg *n = (struct nurb_seg *)ku_calloc(1, sizeof(*n), "struct nurb_seg");
    // The weight count lives only here, since c_size counts the control points; it is compared
    // with c_size once all pairs are read, so W and P may come in either order.
    int nw = 0;
    for (int j = 1; j + 1 < argc; j += 2) {
        const char *val = argv[j + 1];
        switch (argv[j][0]) {
        case 'O': (void)ku_opt_int(NULL, 1, &val, &n->order); break;
        case 'T': (void)ku_opt_int(NULL, 1, &val, &n->pt_type); break;
        case 'K': text_doubles(val, &n->k.knots, &n->k.k_size); break;
        case 'P': text_ints(val, &n->ctl_points, &n->c_size); break;
        case 'W': text_doubles(val, &n->weights, &nw); break;
        default: break;
        }
    }
    n->magic = CURVE_NURB_MAGIC;
    // The low bit of pt_type marks a rational curve.
    int rational = n->pt_type & 1;
    // Weights given for a non-rational curve must match in number too, even though they are
    // dropped below. A rational curve with 4 points and no W fails as 0 != 4.
    if ((rational || n->weights) && nw != n->c_size) {
        ku_vls_strcat(str, "ERROR: number of weights and control points disagree for a NURB "
                           "segment\n");
        rt_annot_seg_free(n);
        return NULL;
    }
    if (!rational && n->weights) {
        ku_free(n->weights, "array");
        n->weights = NULL;
    }
    return n;
}

// Builds a text segment from R, P and L pairs; omitted numbers stay 0. ref_pt is stored unchecked
// because the vertices are not at hand here, so users of the record must test it against
// vert_count.
static void *text_txt(int argc, const char **argv)
{
    struct txt_seg *t = (struct txt_seg *)ku_calloc(1, sizeof(*t), "struct txt_seg");
    // The label must be initialized before the length test and the appends in the loop.
    ku_vls_init(&t->label);
    for (int j = 1; j + 1 < argc; j += 2) {
        const char *val = argv[j + 1];
        switch (argv[j][0]) {
        case 'R': (void)ku_opt_int(NULL, 1, &val, &t->ref_pt); break;
        case 'P': (void)ku_opt_int(NULL, 1, &val, &t->rel_pos); break;
        case 'L':
            // Repeated L values join with one space: L "north" L "wall" gives "north wall".
            if (ku_vls_strlen(&t->label))
                ku_vls_strcat(&t->label, " ");
            ku_vls_strcat(&t->label, val);
            break;
        default: break;
        }
    }
    t->magic = ANN_TSEG_MAGIC;
    return t;
}

/* One element's words into a new record: null with ret set on failure. */
static void *text_element(struct ku_vls *str, int argc, const char **argv, int *ret)
{
    void *seg = NULL;
    // argv[0] exists because the caller handles empty elements itself. The first letter tells carc
    // from line.
    if (!strcmp(argv[0], "line") || !strcmp(argv[0], "carc"))
        seg = rt_seg_text_line_or_arc(argc, argv, argv[0][0] == 'c');
    else if (!strcmp(argv[0], "bezier"))
        seg = text_bezier(str, argc, argv);
    else if (!strcmp(argv[0], "nurb"))
        seg = text_nurb(str, argc, argv);
    else if (!strcmp(argv[0], "txt"))
        seg = text_txt(argc, argv);
    else
        ku_vls_sprintf(str, "ERROR: Unrecognized segment type: %s\n", argv[0]);
    // Covers an unknown kind as well as a builder that refused its words.
    if (!seg)
        *ret = RT_ANNOT_TEXT_ERR;
    return seg;
}

int rt_annot_text_to_ant(struct ku_vls *str, struct rt_ant *out, const char *text)
{
    int count = 0;
    const char **elems = NULL;
    // Cleared before anything can fail, since callers may pass an uninitialized list.
    out->count = 0;
    out->reverse = NULL;
    out->segments = NULL;
    if (ku_argv_from_tcl_list(text, &count, &elems) != 0)
        return RT_ANNOT_BAD;
    // Both arrays are sized for every element, though the list may end earlier. The reverse flags
    // are not read from the text and stay 0.
    if (count > 0) {
        out->reverse = (int *)ku_calloc((size_t)count, sizeof(int), "ant->reverse");
        out->segments = (void **)ku_calloc((size_t)count, sizeof(void *), "ant->segments");
    }
    int ret = RT_ANNOT_OK;
    for (int i = 0; i < count && ret == RT_ANNOT_OK; i++) {
        int argc = 0;
        const char **argv = NULL;
        if (ku_argv_from_tcl_list(elems[i], &argc, &argv) != 0) {
            ret = RT_ANNOT_BAD;
            break;
        }
        if (argc == 0) {
            /* an empty element ends the list */
            ku_free((void *)argv, "argv");
            break;
        }
        // The words belong to argv, which is freed right after, so a record must hold its own
        // copies.
        void *seg = text_element(str, argc, argv, &ret);
        ku_free((void *)argv, "argv");
        if (seg)
            out->segments[out->count++] = seg;
    }
    ku_free((void *)elems, "argv");
    // An empty result is released as well: a first element of {} leaves allocated arrays with a
    // count of 0, and the call still succeeds.
    if (ret != RT_ANNOT_OK || out->count == 0)
        rt_annot_ant_free(out);
    return ret;
}

/* ---- adjust and form ---- */

static int text_adjust_vl(struct ku_vls *str, struct rt_annot_internal *a, const char *val)
{
    return rt_seg_text_vertices(str, &a->verts, &a->vert_count, val) ? RT_ANNOT_TEXT_ERR : RT_ANNOT_OK;
}

static int text_adjust_sl(struct ku_vls *str, struct rt_annot_internal *a, const char *val)
{
    struct rt_ant fresh;
    int ret = rt_annot_text_to_ant(str, &fresh, val);
    if (ret != RT_ANNOT_OK)
        return ret;
    // The old list goes only after the new one was read in full. The struct copy then hands the
    // arrays of fresh to the record, so fresh must not be freed.
    rt_annot_ant_free(&a->ant);
    a->ant = fresh;
    return RT_ANNOT_OK;
}

static int text_adjust_pair(struct ku_vls *str, struct rt_annot_internal *a, const char *key,
                            const char *val)
{
    if (!strcmp(key, "V")) {
        // v points at the record's own V with room for 3 values, so there is no separate array to
        // install or free.
        fastf_t *v = a->V;
        int len = 3;
        if (rt_tcl_list_to_double_array(val, &v, &len) < 3) {
            ku_vls_strcat(str, "ERROR: Incorrect number of coordinates for vertex\n");
            return RT_ANNOT_TEXT_ERR;
        }
        return RT_ANNOT_OK;
    }
    if (!strcmp(key, "VL"))
        return text_adjust_vl(str, a, val);
    if (!strcmp(key, "SL"))
        return text_adjust_sl(str, a, val);
    // A digit must follow, so other words starting with V fall through to the end, where an
    // unmatched key is ignored with success. The cast keeps isdigit defined for negative char
    // values.
    if (key[0] == 'V' && isdigit((unsigned char)key[1])) {
        long n = strtol(key + 1, NULL, 10);
        if (n < 0 || (unsigned long)n >= a->vert_count) {
            ku_vls_strcat(str, "ERROR: Illegal vertex number\n");
            return RT_ANNOT_TEXT_ERR;
        }
        fastf_t *v = a->verts[n];
        int len = 2;
        if (rt_tcl_list_to_double_array(val, &v, &len) < 2) {
            ku_vls_strcat(str, "ERROR: Incorrect number of coordinates for vertex\n");
            return RT_ANNOT_TEXT_ERR;
        }
    }
    return RT_ANNOT_OK;
}

int rt_annot_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    KU_CK_VLS(str);
    RT_CK_DB_INTERNAL(ip);
    struct rt_annot_internal *a = (struct rt_annot_internal *)ip->idb_ptr;
    RT_CK_ANNOT(a);
    // Pairs apply in order, so a VL can be followed by a V# into the new vertices. The first
    // failure stops the loop with earlier pairs still in effect, and a lone last word is ignored.
    for (; argc >= 2; argc -= 2, argv += 2) {
        int ret = text_adjust_pair(str, a, argv[0], argv[1]);
        if (ret)
            return ret;
    }
    return RT_ANNOT_OK;
}

int rt_annot_form(struct ku_vls *str, const struct rt_functab *ftp)
{
    KU_CK_VLS(str);
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs print as literal %f, since the result is itself a template.
    ku_vls_printf(str, "V {%%f %%f %%f} VL {{%%f %%f} {%%f %%f} ...} SL {{segment_data} "
                       "{segment_data}}");
    return RT_ANNOT_OK;
}
