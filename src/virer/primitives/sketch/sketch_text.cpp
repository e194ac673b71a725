/*
 * sketch_text.cpp: the sketch as text: the describe slot, the keyword
 * list form printed by get and read back by adjust (the curve through
 * curve_to_tcl_list and get_tcl_curve), and the form template.
 *
 * Invariant: get_tcl_curve leaves a curve holding exactly the segments it
 * finished (count cut to them, null arrays for none), so any result can
 * be released; a segment whose text lacked its control list keeps a null
 * array, which every reader treats as a bad segment.  Text never indexes
 * verts with an index it has not checked.
 */
#include "virer/primitives/sketch.h"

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
#include "sketch_internal.h"

// Prints a sketch as a report or a keyword list and applies keyword changes to it in place.
// Reading goes from rt_sketch_adjust, one key and value at a time, through text_adjust_pair to the
// vertex parser, a coordinate reader or get_tcl_curve. get_tcl_curve splits the curve text into
// entries and hands each to the builder for its type. Key order matters: adjust applies pairs as
// they come, so a numbered vertex is checked against whatever vertex list is in place at that
// moment.
static const struct rt_sketch_internal *text_record(const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_sketch_internal *sp = (const struct rt_sketch_internal *)ip->idb_ptr;
    RT_CK_SKETCH(sp);
    return sp;
}

/* ---- describe ---- */

static void text_describe_seg(struct ku_vls *str, const struct rt_sketch_internal *sp,
                              const void *seg, int reversed, double mm2local)
{
    // A segment of unknown type goes to ku_bomb here, while curve_to_tcl_list drops the same entry
    // silently.
    if (!rt_seg_text_describe(str, sp->verts, sp->vert_count, seg, reversed, mm2local))
        ku_bomb("rt_sketch_describe: ERROR: unrecognized segment type\n");
}

// Without verbose only the frame and the vertex count are printed; otherwise the vertices and
// segments follow.
int rt_sketch_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                       double mm2local)
{
    const struct rt_sketch_internal *sp = text_record(ip);
    ku_vls_strcat(str, "2D sketch (SKETCH)\n");
    // Origin and axes are scaled to local units before snapping.
    ku_vls_printf(str, "\tV = (%g %g %g),  A = (%g %g %g), B = (%g %g %g)\n\t%lu vertices\n",
                  rt_prim_snap(sp->V[0] * mm2local), rt_prim_snap(sp->V[1] * mm2local),
                  rt_prim_snap(sp->V[2] * mm2local), rt_prim_snap(sp->u_vec[0] * mm2local),
                  rt_prim_snap(sp->u_vec[1] * mm2local), rt_prim_snap(sp->u_vec[2] * mm2local),
                  rt_prim_snap(sp->v_vec[0] * mm2local), rt_prim_snap(sp->v_vec[1] * mm2local),
                  rt_prim_snap(sp->v_vec[2] * mm2local), (unsigned long)sp->vert_count);
    if (!verbose)
        return 0;
    if (sp->vert_count) {
        ku_vls_strcat(str, "\tVertices:\n\t");
        for (size_t i = 0; i < sp->vert_count; i++) {
            ku_vls_printf(str, " %lu-(%g %g)", (unsigned long)i, rt_prim_snap(sp->verts[i][0]),
                          rt_prim_snap(sp->verts[i][1]));
            // Breaks the line after every third vertex, that is after numbers 2, 5 and 8.
            if (i % 3 == 2)
                ku_vls_strcat(str, "\n\t");
        }
        ku_vls_strcat(str, "\n");
    }
    ku_vls_strcat(str, "\n\tCurve:\n");
    // A null reverse array means that no segment is reversed.
    for (size_t i = 0; i < sp->curve.count; i++)
        text_describe_seg(str, sp, sp->curve.segment[i],
                          sp->curve.reverse ? sp->curve.reverse[i] : 0, mm2local);
    return 0;
}

/* ---- keyword text ---- */

int curve_to_tcl_list(struct ku_vls *str, const struct rt_curve *crv)
{
    // The key is part of the output, so a request for SL alone returns the key together with its
    // list.
    ku_vls_strcat(str, " SL {");
    for (size_t i = 0; i < crv->count; i++)
        (void)rt_seg_text_list_entry(str, crv->segment[i]);
    ku_vls_strcat(str, " }");
    return 0;
}

/* "%.25g %.25g %.25g" of v. */
static void text_triple(struct ku_vls *str, const fastf_t *v)
{
    ku_vls_printf(str, "%.25g %.25g %.25g", v[0], v[1], v[2]);
}

/* The vertex number of a key "V<digits...>" as the C library reads it. */
static long text_vertex_number(const char *key)
{
    // "V12" gives 12. Without digits strtol returns 0, and anything after the digits is ignored.
    return strtol(key + 1, NULL, 10);
}

// A null attr returns the whole sketch as a type name and keyword pairs; otherwise only the named
// attribute is returned. An unknown name or vertex number leaves a message in str and returns
// RT_SKETCH_TEXT_ERR.
int rt_sketch_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    KU_CK_VLS(str);
    const struct rt_sketch_internal *sp = text_record(ip);
    if (!attr) {
        ku_vls_strcpy(str, "sketch");
        ku_vls_strcat(str, " V {");
        text_triple(str, sp->V);
        ku_vls_strcat(str, "} A {");
        text_triple(str, sp->u_vec);
        ku_vls_strcat(str, "} B {");
        text_triple(str, sp->v_vec);
        ku_vls_strcat(str, "} VL {");
        for (size_t i = 0; i < sp->vert_count; i++)
            ku_vls_printf(str, " {%.25g %.25g}", sp->verts[i][0], sp->verts[i][1]);
        ku_vls_strcat(str, " }");
        return curve_to_tcl_list(str, &sp->curve);
    }
    // The exact names are tested before the general V form, which would otherwise take "VL" for
    // vertex 0.
    if (!strcmp(attr, "V") || !strcmp(attr, "A") || !strcmp(attr, "B")) {
        text_triple(str, attr[0] == 'V' ? sp->V : attr[0] == 'A' ? sp->u_vec : sp->v_vec);
        return 0;
    }
    if (!strcmp(attr, "VL")) {
        for (size_t i = 0; i < sp->vert_count; i++)
            ku_vls_printf(str, " {%.25g %.25g}", sp->verts[i][0], sp->verts[i][1]);
        return 0;
    }
    if (!strcmp(attr, "SL"))
        return curve_to_tcl_list(str, &sp->curve);
    if (attr[0] == 'V') {
        long n = text_vertex_number(attr);
        // The sign is tested before the cast, since a negative number would become a huge unsigned
        // one.
        if (n < 0 || (unsigned long)n >= sp->vert_count) {
            ku_vls_strcat(str, "ERROR: Illegal vertex number\n");
            return RT_SKETCH_TEXT_ERR;
        }
        ku_vls_printf(str, "%.25g %.25g", sp->verts[n][0], sp->verts[n][1]);
        return 0;
    }
    ku_vls_strcat(str, "ERROR: Unknown attribute, choices are V, A, B, VL, SL, or V#\n");
    return RT_SKETCH_TEXT_ERR;
}

/* ---- reading the curve ---- */

/* A Bezier entry, or null with the message for a count mismatch. */
static void *text_bezier(struct ku_vls *str, int argc, const char **argv)
{
    struct bezier_seg *b = (struct bezier_seg *)ku_calloc(1, sizeof(*b), "struct bezier_seg");
    // Starts after the type name and takes pairs; a last key without a value is ignored.
    for (int j = 1; j + 1 < argc; j += 2) {
        const char *val = argv[j + 1];
        // D has to come before P, because the list is checked against the degree known at that
        // point.
        if (argv[j][0] == 'D') {
            (void)ku_opt_int(NULL, 1, &val, &b->degree);
        } else if (argv[j][0] == 'P' && !b->ctl_points) {
            // Only the first P list is taken, so a repeated key cannot leak the array already
            // stored.
            int len = 0, *arr = NULL;
            int got = rt_tcl_list_to_int_array(val, &arr, &len);
            // "D 3 P {0 1 2 3}" passes, as 4 equals 3 + 1. On a mismatch both the list and the
            // segment are freed, and the null result stops get_tcl_curve.
            if ((long)got != (long)b->degree + 1) {
                if (arr)
                    ku_free(arr, "array");
                ku_free(b, "struct bezier_seg");
                ku_vls_strcat(str, "ERROR: degree and number of control points disagree for a "
                                   "Bezier segment\n");
                return NULL;
            }
            // The segment takes over the parsed array, so it is not freed here.
            b->ctl_points = arr;
        }
    }
    b->magic = CURVE_BEZIER_MAGIC;
    return b;
}

/* The int list val into *arr (made here): c_size from it when *size is
 * 0 and no other list set it, else at most *size entries. */
static void text_nurb_ints(const char *val, int **arr, int *size)
{
    // The array is zeroed and made for the known size, so a shorter list leaves its last entries
    // 0. If W gave 3 weights first, P gets 3 slots.
    if (*size > 0) {
        *arr = (int *)ku_calloc((size_t)*size, sizeof(int), "nsg->ctl_points");
        int len = *size;
        (void)rt_tcl_list_to_int_array(val, arr, &len);
        return;
    }
    int len = 0;
    // The first nonempty list fixes the size for the other one. A failed or empty list leaves it
    // 0, so the next list may still set it.
    if (rt_tcl_list_to_int_array(val, arr, &len) > 0)
        *size = len;
}

static void text_nurb_doubles(const char *val, fastf_t **arr, int *size)
{
    // Same rule as for the indices: P and W share c_size, and whichever comes first sets it.
    if (*size > 0) {
        *arr = (fastf_t *)ku_calloc((size_t)*size, sizeof(fastf_t), "nsg->weights");
        int len = *size;
        (void)rt_tcl_list_to_double_array(val, arr, &len);
        return;
    }
    int len = 0;
    if (rt_tcl_list_to_double_array(val, arr, &len) > 0)
        *size = len;
}

// Builds a NURBS entry from its pairs. Unlike text_bezier it does not return null, and reports no
// disagreement between order, knots and points.
static void *text_nurb(int argc, const char **argv)
{
    struct nurb_seg *n = (struct nurb_seg *)ku_calloc(1, sizeof(*n), "struct nurb_seg");
    for (int j = 1; j + 1 < argc; j += 2) {
        const char *val = argv[j + 1];
        switch (argv[j][0]) {
        case 'O': (void)ku_opt_int(NULL, 1, &val, &n->order); break;
        case 'T': (void)ku_opt_int(NULL, 1, &val, &n->pt_type); break;
        case 'K':
            // Only the first knot list is kept; later ones are skipped so that the stored array is
            // not lost.
            if (!n->k.knots) {
                int len = 0;
                if (rt_tcl_list_to_double_array(val, &n->k.knots, &len) > 0)
                    n->k.k_size = len;
            }
            break;
        case 'P':
            if (!n->ctl_points)
                text_nurb_ints(val, &n->ctl_points, &n->c_size);
            break;
        case 'W':
            if (!n->weights)
                text_nurb_doubles(val, &n->weights, &n->c_size);
            break;
        default: break;
        }
    }
    n->magic = CURVE_NURB_MAGIC;
    return n;
}

/* Cuts crv to its first built segments; an empty curve has no arrays. */
static int text_cut(struct rt_curve *crv, size_t built, int ret)
{
    // The arrays keep their allocated length; only the count shrinks. ret is passed through so
    // that the caller can end with this call.
    crv->count = built;
    if (built == 0) {
        if (crv->reverse)
            ku_free(crv->reverse, "crv->reverse");
        if (crv->segment)
            ku_free(crv->segment, "crv->segments");
        crv->reverse = NULL;
        crv->segment = NULL;
    }
    return ret;
}

// Fills crv from a list of segment entries. Returns 0 on success, 1 for a bad entry and -1 when a
// list cannot be split. Old contents are overwritten without being freed, so the caller must
// release them first.
int get_tcl_curve(struct ku_vls *str, struct rt_curve *crv, const char *text)
{
    int count = 0;
    const char **entries = NULL;
    // Cleared before the text is split, so a failure there still leaves a valid empty curve.
    crv->count = 0;
    crv->reverse = NULL;
    crv->segment = NULL;
    if (ku_argv_from_tcl_list(text, &count, &entries) != 0)
        return -1;
    if (count > 0) {
        // Zeroed, so every segment read from text runs forward.
        crv->reverse = (int *)ku_calloc((size_t)count, sizeof(int), "crv->reverse");
        crv->segment = (void **)ku_calloc((size_t)count, sizeof(void *), "crv->segments");
    }
    size_t built = 0;
    int ret = 0;
    // Stops at the first entry that gives no segment. For line, carc, an unknown word and line,
    // the curve keeps 2 segments, ret is 1 and the fourth entry is not read.
    for (int i = 0; i < count; i++) {
        int argc = 0;
        const char **argv = NULL;
        if (ku_argv_from_tcl_list(entries[i], &argc, &argv) != 0) {
            ret = -1;
            break;
        }
        void *seg = NULL;
        // An empty entry ends the curve without an error; ret stays 0.
        if (argc == 0) {
            ku_free((void *)argv, "argv");
            break;
        }
        if (!strcmp(argv[0], "line") || !strcmp(argv[0], "carc")) {
            // Both words share one builder, and the first letter tells it whether to make an arc.
            seg = rt_seg_text_line_or_arc(argc, argv, argv[0][0] == 'c');
        } else if (!strcmp(argv[0], "bezier")) {
            seg = text_bezier(str, argc, argv);
            if (!seg)
                ret = 1;
        } else if (!strcmp(argv[0], "nurb")) {
            seg = text_nurb(argc, argv);
        } else {
            ku_vls_sprintf(str, "ERROR: Unrecognized segment type: %s\n", argv[0]);
            ret = 1;
        }
        // Freed only after the last use of argv[0], which the error message above still prints.
        ku_free((void *)argv, "argv");
        if (!seg)
            break;
        // The curve owns the segment from here on. built counts finished segments only, so there
        // are no gaps.
        crv->segment[built++] = seg;
    }
    ku_free((void *)entries, "argv");
    return text_cut(crv, built, ret);
}

/* ---- adjust and form ---- */

/* Up to three numbers of val into v: 0, or 1 with the message. */
static int text_adjust_triple(struct ku_vls *str, fastf_t *v, const char *val)
{
    // v already points at storage for three numbers, and len tells the parser that capacity.
    int len = 3;
    if (rt_tcl_list_to_double_array(val, &v, &len) < 3) {
        ku_vls_strcat(str, "ERROR: Incorrect number of coordinates for vertex\n");
        return RT_SKETCH_TEXT_ERR;
    }
    return 0;
}

static int text_adjust_vl(struct ku_vls *str, struct rt_sketch_internal *sp, const char *val)
{
    // Turns the shared parser's failure into this file's error code; its message is already in
    // str.
    return rt_seg_text_vertices(str, &sp->verts, &sp->vert_count, val) ? RT_SKETCH_TEXT_ERR : 0;
}

static int text_adjust_pair(struct ku_vls *str, struct rt_sketch_internal *sp, const char *key,
                            const char *val)
{
    if (!strcmp(key, "V"))
        return text_adjust_triple(str, sp->V, val);
    if (!strcmp(key, "A"))
        return text_adjust_triple(str, sp->u_vec, val);
    if (!strcmp(key, "B"))
        return text_adjust_triple(str, sp->v_vec, val);
    if (!strcmp(key, "VL"))
        return text_adjust_vl(str, sp, val);
    if (!strcmp(key, "SL")) {
        // The old curve must be freed first, because get_tcl_curve overwrites its pointers. If the
        // new text is bad, the segments read before the error remain, not the old ones.
        rt_curve_free(&sp->curve);
        return get_tcl_curve(str, &sp->curve, val);
    }
    // The digit test keeps a name such as "Vx" from being read as vertex 0; it falls through and
    // is ignored.
    if (key[0] == 'V' && isdigit((unsigned char)key[1])) {
        long n = text_vertex_number(key);
        // A number too large for long comes back from strtol as the largest long, which this range
        // check rejects.
        if (n < 0 || (unsigned long)n >= sp->vert_count) {
            ku_vls_strcat(str, "ERROR: Illegal vertex number\n");
            return RT_SKETCH_TEXT_ERR;
        }
        // Points at the vertex inside the array, so its two coordinates are changed in place.
        fastf_t *v = sp->verts[n];
        int len = 2;
        if (rt_tcl_list_to_double_array(val, &v, &len) < 2) {
            ku_vls_strcat(str, "ERROR: Incorrect number of coordinates for vertex\n");
            return RT_SKETCH_TEXT_ERR;
        }
    }
    // Unknown keys are accepted and change nothing.
    return 0;
}

// Applies key and value pairs in order and stops at the first nonzero result. Pairs applied before
// that stay in effect; nothing is rolled back.
int rt_sketch_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    RT_CK_DB_INTERNAL(ip);
    struct rt_sketch_internal *sp = (struct rt_sketch_internal *)ip->idb_ptr;
    RT_CK_SKETCH(sp);
    // A key left over without a value is ignored.
    for (; argc >= 2; argc -= 2, argv += 2) {
        int ret = text_adjust_pair(str, sp, argv[0], argv[1]);
        if (ret)
            return ret;
    }
    return 0;
}

int rt_sketch_form(struct ku_vls *str, const struct rt_functab *ftp)
{
    KU_CK_VLS(str);
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs print as single ones, so the template shows %f where a number
    // belongs.
    ku_vls_printf(str, "V {%%f %%f %%f} A {%%f %%f %%f} B {%%f %%f %%f} VL {{%%f %%f} {%%f %%f} "
                       "...} SL {{segment_data} {segment_data}}");
    return 0;
}
