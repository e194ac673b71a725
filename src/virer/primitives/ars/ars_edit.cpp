/*
 * ars_edit.cpp: the triangle-strip solid's text interface: get (NC, PPC,
 * C, C#, C#P#) and adjust (the same keywords with values), in millimetres.
 *
 * Invariant: after every pair the record is valid (counts and arrays
 * agree, closing copies set); curve and point numbers outside the counts
 * and negative counts are refused with a message, never used; the
 * caller's argument texts are never written.
 */
#include "virer/primitives/ars.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/primitive_util.h"

/* A parsed keyword: NC, PPC, C alone, a curve or a point. */
enum ars_key {
    ARS_KEY_NC,
    ARS_KEY_PPC,
    ARS_KEY_ALL,
    ARS_KEY_CURVE,
    ARS_KEY_POINT,
    // A name starting with C where a digit should follow the C or the P but does not, such as "CX"
    // or "C1P".
    ARS_KEY_BAD,
    // A name not starting with C and matching no keyword. Reading answers it with empty text and
    // success, while adjusting refuses it.
    ARS_KEY_OTHER
};

/* The kind of attr, with the curve (and point) number it names. */
static enum ars_key ars_edit_key(const char *attr, unsigned long long *ci, unsigned long long *pj)
{
    const char *p;
    char *end;

    if (strcmp(attr, "NC") == 0)
        return ARS_KEY_NC;
    if (strcmp(attr, "PPC") == 0)
        return ARS_KEY_PPC;
    if (strcmp(attr, "C") == 0)
        return ARS_KEY_ALL;
    if (attr[0] != 'C')
        return ARS_KEY_OTHER;
    // Requiring a digit keeps out the signs and blanks strtoull would accept; "C-1" would
    // otherwise wrap to a huge number.
    if (!isdigit((unsigned char)attr[1]))
        return ARS_KEY_BAD;
    *ci = strtoull(attr + 1, &end, 10);
    // "C2P5" gives curve 2, point 5, and "C2" has no P and names the whole curve. A number too
    // long for the type is capped at its maximum by strtoull and then fails the range check.
    p = strchr(attr, 'P');
    if (!p)
        return ARS_KEY_CURVE;
    if (!isdigit((unsigned char)p[1]))
        return ARS_KEY_BAD;
    *pj = strtoull(p + 1, NULL, 10);
    return ARS_KEY_POINT;
}

static void ars_edit_pr_curve(struct ku_vls *str, const struct rt_ars_internal *ars, size_t i)
{
    size_t j;

    // Stops before the closing copy, which is not part of the text form, and prints nothing for a
    // missing curve. The 25 digits are more than a double needs to read back unchanged.
    for (j = 0; j < ars->pts_per_curve && ars->curves[i]; j++) {
        const fastf_t *p = &ars->curves[i][3 * j];
        ku_vls_printf(str, " { %.25g %.25g %.25g }", p[0], p[1], p[2]);
    }
}

static void ars_edit_pr_all(struct ku_vls *str, const struct rt_ars_internal *ars)
{
    size_t i;

    for (i = 0; i < ars->ncurves; i++) {
        // Two points come out as " C0 { { 0 0 0 } { 1 0 0 } }". The name and braced value form a
        // pair that rt_ars_adjust accepts.
        ku_vls_printf(str, " C%zu {", i);
        ars_edit_pr_curve(str, ars, i);
        ku_vls_strcat(str, " }");
    }
}

/* 0 when curve ci (and point pj when want_point) exist, else 1 with the
 * message in str. */
static int ars_edit_in_range(struct ku_vls *str, const struct rt_ars_internal *ars,
                             unsigned long long ci, unsigned long long pj, int want_point)
{
    // Callers index curves only after this has passed. The limit on pj also keeps the closing
    // copy, at index pts_per_curve, from being named as a point.
    if (ci >= ars->ncurves) {
        ku_vls_printf(str, "ERROR: curve number %llu out of range\n", ci);
        return RT_ARS_TEXT_ERROR;
    }
    if (want_point && pj >= ars->pts_per_curve) {
        ku_vls_printf(str, "ERROR: point number %llu out of range\n", pj);
        return RT_ARS_TEXT_ERROR;
    }
    return RT_TEXT_OK;
}

int rt_ars_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_ars_internal *ars;
    unsigned long long ci = 0, pj = 0;

    RT_CK_DB_INTERNAL(ip);
    ars = (const struct rt_ars_internal *)ip->idb_ptr;
    RT_CK_ARS(ars);
    if (!attr) {
        ku_vls_strcpy(str, "ars");
        ku_vls_printf(str, " NC %zu PPC %zu", ars->ncurves, ars->pts_per_curve);
        ars_edit_pr_all(str, ars);
        return RT_TEXT_OK;
    }
    switch (ars_edit_key(attr, &ci, &pj)) {
    case ARS_KEY_NC: ku_vls_printf(str, "%zu", ars->ncurves); return RT_TEXT_OK;
    case ARS_KEY_PPC: ku_vls_printf(str, "%zu", ars->pts_per_curve); return RT_TEXT_OK;
    case ARS_KEY_ALL: ars_edit_pr_all(str, ars); return RT_TEXT_OK;
    case ARS_KEY_CURVE:
        // The point number is not looked at here, as want_point is 0.
        if (ars_edit_in_range(str, ars, ci, 0, 0))
            return RT_ARS_TEXT_ERROR;
        ars_edit_pr_curve(str, ars, (size_t)ci);
        return RT_TEXT_OK;
    case ARS_KEY_POINT: {
        const fastf_t *p;
        if (ars_edit_in_range(str, ars, ci, pj, 1))
            return RT_ARS_TEXT_ERROR;
        // A missing curve yields empty text and success, not an error.
        if (!ars->curves[ci])
            return RT_TEXT_OK;
        p = &ars->curves[ci][3 * pj];
        ku_vls_printf(str, "%.25g %.25g %.25g", p[0], p[1], p[2]);
        return RT_TEXT_OK;
    }
    case ARS_KEY_BAD:
        ku_vls_strcat(str, "ERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n");
        return RT_ARS_TEXT_ERROR;
    default: return RT_TEXT_OK;
    }
}

/* ---- adjust ---- */

static void ars_edit_close(struct rt_ars_internal *ars, size_t i)
{
    // Needed after any write that may touch point 0 and after any change of pts_per_curve, which
    // decides where the copy sits.
    if (ars->curves[i])
        KN_VMOVE(&ars->curves[i][3 * ars->pts_per_curve], ars->curves[i]);
}

/* Curve i, allocated zeroed when it is still null. */
static fastf_t *ars_edit_curve(struct rt_ars_internal *ars, size_t i)
{
    if (!ars->curves[i])
        ars->curves[i] =
            (fastf_t *)ku_calloc(3 * (ars->pts_per_curve + 1), sizeof(fastf_t), "ars curve");
    return ars->curves[i];
}

// Added curves repeat the last existing one. Going from 2 to 4 curves, curve 2 copies curve 1 and
// curve 3 copies the new curve 2, so all three are alike. With no points per curve yet, the new
// slots stay null until PPC is set.
static void ars_edit_set_nc(struct rt_ars_internal *ars, size_t n)
{
    size_t i, ppc = ars->pts_per_curve;

    // Dropped curves are freed first, because shrinking the array loses their addresses.
    for (i = n; i < ars->ncurves; i++)
        if (ars->curves[i])
            ku_free(ars->curves[i], "ars curve");
    ars->curves =
        (fastf_t **)ku_realloc(ars->curves, (n + 1) * sizeof(fastf_t *), "ars curve ptrs");
    // Memory gained by ku_realloc is not relied on to be zero, so every new slot is cleared.
    for (i = ars->ncurves; i < n; i++)
        ars->curves[i] = NULL;
    ars->curves[n] = NULL; /* the spare slot */
    // Ascending order matters, since each new curve copies the one before it. The copied length
    // includes the closing point, so no separate closing step is needed; a curve without a
    // predecessor stays zero.
    for (i = ars->ncurves; i < n && ppc > 0; i++) {
        fastf_t *c = (fastf_t *)ku_calloc(3 * (ppc + 1), sizeof(fastf_t), "ars curve");
        if (i > 0 && ars->curves[i - 1])
            memcpy(c, ars->curves[i - 1], 3 * (ppc + 1) * sizeof(fastf_t));
        ars->curves[i] = c;
    }
    // Set last, because the loops above still need the old count to tell kept, dropped and added
    // curves apart.
    ars->ncurves = n;
}

static void ars_edit_set_ppc(struct rt_ars_internal *ars, size_t n)
{
    size_t i, j, old = ars->pts_per_curve;

    for (i = 0; i < ars->ncurves; i++) {
        fastf_t *c = (fastf_t *)ku_calloc(3 * (n + 1), sizeof(fastf_t), "ars curve");
        if (ars->curves[i]) {
            // Copies real points only, the smaller of the old and new number. The old closing copy
            // is left behind, as it would otherwise turn up as an ordinary point when growing.
            memcpy(c, ars->curves[i], 3 * (old < n ? old : n) * sizeof(fastf_t));
            ku_free(ars->curves[i], "ars curve");
        }
        // Growing repeats the last point: from 3 to 5 points, points 3 and 4 both equal point 2.
        // If there were no points before, all of them stay zero.
        for (j = old; j < n; j++)
            if (j > 0)
                KN_VMOVE(&c[3 * j], &c[3 * (j - 1)]);
        ars->curves[i] = c;
    }
    // The count has to change before the closing loop, which uses it to find the closing slot.
    ars->pts_per_curve = n;
    for (i = 0; i < ars->ncurves; i++)
        ars_edit_close(ars, i);
}

/* value with every brace turned into a blank, in a copy the caller frees. */
static char *ars_edit_unbraced(const char *value)
{
    char *c = ku_strdup(value ? value : "", "ars value");
    char *p;

    // Blanks instead of deletion keep neighbouring numbers apart: "{1 2 3}{4 5 6}" still reads as
    // six numbers in one flat list.
    for (p = c; *p; p++)
        if (*p == '{' || *p == '}')
            *p = ' ';
    return c;
}

/* Up to room numbers of value into dst; their count. */
static int ars_edit_numbers(fastf_t *dst, int room, const char *value)
{
    char *text = ars_edit_unbraced(value);
    int count = 0;

    // A curve without points has no room, so nothing is parsed and the count is 0.
    if (room > 0) {
        int len = room;
        count = rt_tcl_list_to_double_array(text, &dst, &len);
    }
    ku_free(text, "ars value");
    return count;
}

/* A decimal count from value: 0, or 1 with the message for a negative or
 * unreadable one. */
static int ars_edit_count(struct ku_vls *str, const char *value, size_t *n)
{
    char *end;
    long long v = strtoll(value ? value : "", &end, 10);

    // Tested before the conversion to size_t, where -1 would become the largest possible count.
    if (v < 0) {
        ku_vls_printf(str, "ERROR: count %lld out of range\n", v);
        return RT_ARS_TEXT_ERROR;
    }
    *n = (size_t)v;
    return RT_TEXT_OK;
}

static int ars_edit_pair(struct ku_vls *str, struct rt_ars_internal *ars, const char *name,
                         const char *value)
{
    unsigned long long ci = 0, pj = 0;
    size_t n;
    int room;

    switch (ars_edit_key(name, &ci, &pj)) {
    case ARS_KEY_NC:
        if (ars_edit_count(str, value, &n))
            return RT_ARS_TEXT_ERROR;
        ars_edit_set_nc(ars, n);
        return RT_TEXT_OK;
    case ARS_KEY_PPC:
        if (ars_edit_count(str, value, &n))
            return RT_ARS_TEXT_ERROR;
        // This minimum applies to points only; a curve count of 0 is accepted under NC.
        if (n < RT_ARS_MIN_PPC) {
            ku_vls_strcat(str, "ERROR: must have at least 3 points per curve\n");
            return RT_ARS_TEXT_ERROR;
        }
        ars_edit_set_ppc(ars, n);
        return RT_TEXT_OK;
    case ARS_KEY_CURVE:
        // The range test comes before ars_edit_curve, which reads the slot and may allocate into
        // it.
        if (ars_edit_in_range(str, ars, ci, 0, 0))
            return RT_ARS_TEXT_ERROR;
        room = (int)(3 * ars->pts_per_curve);
        // A wrong number of values only warns: the numbers already read stay in the curve and the
        // pair counts as done. A curve of 4 points expects 12.
        if (ars_edit_numbers(ars_edit_curve(ars, (size_t)ci), room, value) != room)
            ku_vls_strcat(str, "WARNING: incorrect number of parameters provided for a curve\n");
        ars_edit_close(ars, (size_t)ci);
        return RT_TEXT_OK;
    case ARS_KEY_POINT:
        if (ars_edit_in_range(str, ars, ci, pj, 1))
            return RT_ARS_TEXT_ERROR;
        // C1P2 writes numbers 6 to 8 of curve 1. If that curve was missing, its other points are
        // zero.
        if (ars_edit_numbers(&ars_edit_curve(ars, (size_t)ci)[3 * pj], 3, value) != 3)
            ku_vls_strcat(str, "WARNING: incorrect number of parameters provided for a point\n");
        ars_edit_close(ars, (size_t)ci);
        return RT_TEXT_OK;
    // Also catches C alone, which can be read but not set.
    default:
        ku_vls_strcat(str, "ERROR: Illegal argument, must be NC, PPC, C#, or C#P#\n");
        return RT_ARS_TEXT_ERROR;
    }
}

int rt_ars_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    struct rt_ars_internal *ars;

    RT_CK_DB_INTERNAL(ip);
    ars = (struct rt_ars_internal *)ip->idb_ptr;
    RT_CK_ARS(ars);
    // Pairs take effect one by one, so order matters: NC must come before a C# it makes room for.
    // A refused pair ends the run, and the changes of earlier pairs remain.
    for (; argc >= 2; argc -= 2, argv += 2)
        if (ars_edit_pair(str, ars, argv[0], argv[1]) != RT_TEXT_OK)
            return RT_ARS_TEXT_ERROR;
    return RT_TEXT_OK;
}
