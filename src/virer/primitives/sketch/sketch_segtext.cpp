/*
 * sketch_segtext.cpp: the text of the profile segments that the sketch and
 * the annotation share: the describe lines of a line, arc, Bezier or NURBS
 * segment, its list entry, a line or arc read back from that entry, and
 * the vertex list "VL" read from its text.
 *
 * Invariant: no vertex is read through an index not checked against the
 * caller's vertex count; an index outside is printed as a vertex number.
 */
#include "virer/primitives/sketch.h"

#include <stdint.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/common/primitive_util.h"

// Converts profile segments to and from text, working on plain vertex arrays and untyped segment
// pointers so that no sketch record is needed. The describe and list-entry functions read the
// magic number at the head of the segment, write the matching text and return 1, or return 0
// without writing for a null or unknown segment. The letters written by the list entry of a line
// or arc are the ones rt_seg_text_line_or_arc reads back. Vertex text is parsed separately and
// replaces the caller's array only once its count is accepted.
static int segtext_idx_ok(int idx, size_t nverts)
{
    return idx >= 0 && (size_t)idx < nverts;
}

/* The first and last of the n indices ctl (swapped when reversed), as
 * points when both exist, else as vertex numbers (-1 for none). */
static void segtext_ends(struct ku_vls *str, const point2d_t *verts, size_t nverts, const int *ctl,
                         long n, int reversed)
{
    // An empty or null list gives -1 at both ends, which fails the index check and is printed as a
    // vertex number. For ctl = {2, 5, 7, 3} the ends are 2 and 3, or 3 and 2 when reversed.
    int f = n > 0 && ctl ? ctl[0] : -1, l = n > 0 && ctl ? ctl[n - 1] : -1;
    if (reversed) {
        int t = f;
        f = l;
        l = t;
    }
    // If either index is outside, both ends are printed as numbers, so points and numbers are not
    // mixed.
    if (segtext_idx_ok(f, nverts) && segtext_idx_ok(l, nverts))
        ku_vls_printf(str, "\t\t\tstarts at (%g %g)\n\t\t\tends at (%g %g)\n",
                      rt_prim_snap(verts[f][0]), rt_prim_snap(verts[f][1]),
                      rt_prim_snap(verts[l][0]), rt_prim_snap(verts[l][1]));
    else
        ku_vls_printf(str, "\t\t\tstarts at vertex #%d\n\t\t\tends at vertex #%d\n", f, l);
}

static void segtext_arc(struct ku_vls *str, const point2d_t *verts, size_t nverts,
                        const struct carc_seg *c, int reversed, double mm2local)
{
    int ok = segtext_idx_ok(c->start, nverts) && segtext_idx_ok(c->end, nverts);
    // A negative radius marks a full circle, with the center in end and a rim point in start. It
    // returns early because direction and side mean nothing for it.
    if (c->radius < 0.0) {
        ku_vls_strcat(str, "\t\tFull Circle:\n");
        if (ok) {
            ku_vls_printf(str, "\t\t\tcenter: (%g %g)\n", rt_prim_snap(verts[c->end][0]),
                          rt_prim_snap(verts[c->end][1]));
            ku_vls_printf(str, "\t\t\tpoint on circle: (%g %g)\n", rt_prim_snap(verts[c->start][0]),
                          rt_prim_snap(verts[c->start][1]));
        } else {
            ku_vls_printf(str, "\t\tcenter at vertex #%d\n", c->end);
            ku_vls_printf(str, "\t\tpoint on circle at vertex #%d\n", c->start);
        }
        return;
    }
    ku_vls_strcat(str, "\t\tCircular Arc:\n");
    if (ok) {
        ku_vls_printf(str, "\t\t\tstart: (%g, %g)\n", rt_prim_snap(verts[c->start][0]),
                      rt_prim_snap(verts[c->start][1]));
        ku_vls_printf(str, "\t\t\tend: (%g, %g)\n", rt_prim_snap(verts[c->end][0]),
                      rt_prim_snap(verts[c->end][1]));
    } else {
        ku_vls_printf(str, "\t\t\tstart at vertex #%d\n", c->start);
        ku_vls_printf(str, "\t\t\tend at vertex #%d\n", c->end);
    }
    // The stored radius is in millimetres: 50.8 with a factor of 1/25.4 prints as 2.
    ku_vls_printf(str, "\t\t\tradius: %g\n", c->radius * mm2local);
    // A nonzero orientation means clockwise, and the side of the center is judged looking from
    // start to end.
    ku_vls_strcat(str, c->orientation ? "\t\t\tcurve is clock-wise\n"
                                      : "\t\t\tcurve is counter-clock-wise\n");
    ku_vls_strcat(str, c->center_is_left ? "\t\t\tcenter of curvature is left of the line from "
                                           "start point to end point\n"
                                         : "\t\t\tcenter of curvature is right of the line from "
                                           "start point to end point\n");
    // Start and end are printed as stored and reversal gets its own line, unlike the line segment,
    // whose ends are swapped.
    if (reversed)
        ku_vls_strcat(str, "\t\t\tarc is reversed\n");
}

static void segtext_line(struct ku_vls *str, const point2d_t *verts, size_t nverts,
                         const struct line_seg *l, int reversed)
{
    // Swapping the indices before the check lets both output forms follow the direction of travel.
    int f = reversed ? l->end : l->start, e = reversed ? l->start : l->end;
    if (segtext_idx_ok(f, nverts) && segtext_idx_ok(e, nverts))
        ku_vls_printf(str, "\t\tLine segment (%g %g) <-> (%g %g)\n", rt_prim_snap(verts[f][0]),
                      rt_prim_snap(verts[f][1]), rt_prim_snap(verts[e][0]),
                      rt_prim_snap(verts[e][1]));
    else
        ku_vls_printf(str, "\t\tLine segment from vertex #%d to #%d\n", f, e);
}

static void segtext_nurb(struct ku_vls *str, const point2d_t *verts, size_t nverts,
                         const struct nurb_seg *n, int reversed)
{
    ku_vls_strcat(str, "\t\tNURB Curve:\n");
    // The low bit of pt_type marks a rational curve.
    if (n->pt_type & 1)
        ku_vls_strcat(str, "\t\t\tCurve is rational\n");
    ku_vls_printf(str, "\t\t\torder = %d, number of control points = %d\n", n->order, n->c_size);
    segtext_ends(str, verts, nverts, n->ctl_points, n->c_size, reversed);
    // Only the first and last knots are printed; the size test keeps the index k_size - 1 from
    // going below zero.
    if (n->k.knots && n->k.k_size > 0)
        ku_vls_printf(str, "\t\t\tknot values are %g to %g\n", rt_prim_snap(n->k.knots[0]),
                      rt_prim_snap(n->k.knots[n->k.k_size - 1]));
}

// Appends the readable description of one segment. Returns 1 when the kind is known; on 0 nothing
// was appended and the caller decides how serious that is.
int rt_seg_text_describe(struct ku_vls *str, const point2d_t *verts, size_t nverts, const void *seg,
                         int reversed, double mm2local)
{
    switch (seg ? *(const uint32_t *)seg : 0) {
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        ku_vls_strcat(str, "\t\tBezier segment:\n");
        ku_vls_printf(str, "\t\t\tdegree = %d\n", b->degree);
        // A curve of degree d has d + 1 control points. The cast comes before the addition so that
        // it is done in long.
        segtext_ends(str, verts, nverts, b->ctl_points, (long)b->degree + 1, reversed);
        return 1;
    }
    case CURVE_CARC_MAGIC:
        segtext_arc(str, verts, nverts, (const struct carc_seg *)seg, reversed, mm2local);
        return 1;
    case CURVE_LSEG_MAGIC:
        segtext_line(str, verts, nverts, (const struct line_seg *)seg, reversed);
        return 1;
    case CURVE_NURB_MAGIC:
        segtext_nurb(str, verts, nverts, (const struct nurb_seg *)seg, reversed);
        return 1;
    default: return 0;
    }
}

// Builds a line, or an arc when arc is nonzero, from keyword and value pairs. The caller owns the
// result. Fields whose key is absent stay 0 from the zeroed allocation.
void *rt_seg_text_line_or_arc(int argc, const char **argv, int arc)
{
    struct carc_seg *c = NULL;
    struct line_seg *l = NULL;
    if (arc)
        c = (struct carc_seg *)ku_calloc(1, sizeof(*c), "struct carc_seg");
    else
        l = (struct line_seg *)ku_calloc(1, sizeof(*l), "struct line_seg");
    // argv[0] is the type name, so pairs start at 1: for "line S 0 E 1" j takes 1 and 3. A last
    // key without a value is ignored.
    for (int j = 1; j + 1 < argc; j += 2) {
        const char *val = argv[j + 1];
        // Only the first letter of a key counts. Unknown keys, and arc keys given for a line, are
        // skipped.
        switch (argv[j][0]) {
        // The parser's result is dropped, so a malformed number raises no error in this function.
        case 'S': (void)ku_opt_int(NULL, 1, &val, arc ? &c->start : &l->start); break;
        case 'E': (void)ku_opt_int(NULL, 1, &val, arc ? &c->end : &l->end); break;
        case 'R':
            if (arc)
                (void)ku_opt_fastf_t(NULL, 1, &val, &c->radius);
            break;
        case 'L':
            if (arc)
                (void)ku_opt_bool(NULL, 1, &val, &c->center_is_left);
            break;
        case 'O':
            if (arc)
                (void)ku_opt_bool(NULL, 1, &val, &c->orientation);
            break;
        default: break;
        }
    }
    if (arc) {
        c->magic = CURVE_CARC_MAGIC;
        return c;
    }
    l->magic = CURVE_LSEG_MAGIC;
    return l;
}

// Appends one brace-wrapped entry with a leading space, so entries can be written one after
// another: a line from vertex 0 to 1 gives " { line S 0 E 1 }".
int rt_seg_text_list_entry(struct ku_vls *str, const void *seg)
{
    switch (seg ? *(const uint32_t *)seg : 0) {
    case CURVE_LSEG_MAGIC: {
        const struct line_seg *l = (const struct line_seg *)seg;
        ku_vls_printf(str, " { line S %d E %d }", l->start, l->end);
        return 1;
    }
    case CURVE_CARC_MAGIC: {
        const struct carc_seg *c = (const struct carc_seg *)seg;
        // 25 significant digits are more than the 17 a double needs, so the radius reads back as
        // the same value.
        ku_vls_printf(str, " { carc S %d E %d R %.25g L %d O %d }", c->start, c->end, c->radius,
                      c->center_is_left, c->orientation);
        return 1;
    }
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        ku_vls_printf(str, " { bezier D %d P {", b->degree);
        // A null control array prints an empty list, keeping the braces balanced.
        for (int j = 0; b->ctl_points && j <= b->degree; j++)
            ku_vls_printf(str, " %d", b->ctl_points[j]);
        ku_vls_strcat(str, " } }");
        return 1;
    }
    case CURVE_NURB_MAGIC: {
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        ku_vls_printf(str, " { nurb O %d T %d K {", n->order, n->pt_type);
        for (int j = 0; n->k.knots && j < n->k.k_size; j++)
            ku_vls_printf(str, " %.25g", n->k.knots[j]);
        ku_vls_strcat(str, "} P {");
        for (int j = 0; n->ctl_points && j < n->c_size; j++)
            ku_vls_printf(str, " %d", n->ctl_points[j]);
        // The W list is written only when weights exist, so its absence tells the reader that
        // there are none.
        if (n->weights) {
            ku_vls_strcat(str, "} W {");
            for (int j = 0; j < n->c_size; j++)
                ku_vls_printf(str, " %.25g", n->weights[j]);
        }
        ku_vls_strcat(str, "} }");
        return 1;
    }
    default: return 0;
    }
}

// Replaces *verts and *count with the points in val. Returns 0 on success, or 1 with a message and
// the old array untouched.
int rt_seg_text_vertices(struct ku_vls *str, point2d_t **verts, size_t *count, const char *val)
{
    char *copy = ku_strdup(val, "VL copy");
    // Flattening the braces turns "{0 0} {10 5}" into four plain numbers, hence two vertices. This
    // is done on a copy because val is const.
    for (char *c = copy; *c; c++)
        if (*c == '{' || *c == '}')
            *c = ' ';
    fastf_t *nums = NULL;
    int len = 0;
    int got = rt_tcl_list_to_double_array(copy, &nums, &len);
    ku_free(copy, "VL copy");
    // The count is checked before the old array is freed, so a failure leaves the caller's
    // vertices intact.
    if (got % 2) {
        ku_free(nums, "array");
        ku_vls_strcat(str, "ERROR: Incorrect number of coordinates for vertices\n");
        return 1;
    }
    // The old array is released here, so pointers into it are dead after a successful call. An
    // empty list leaves a null array and a count of 0.
    if (*verts)
        ku_free(*verts, "verts");
    *verts = NULL;
    *count = (size_t)got / 2;
    if (got > 0) {
        *verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * *count, "verts");
        // Relies on point2d_t being two adjacent fastf_t values, so the flat number list already
        // has the right layout.
        memcpy(*verts, nums, sizeof(fastf_t) * (size_t)got);
    }
    if (nums)
        ku_free(nums, "array");
    return 0;
}
