/*
 * bspline_text.cpp: the text slots of the B-spline solid: the description,
 * the text form (get) and the key/value editing (adjust).
 *
 * Invariant: adjust works on a scratch surface array and installs it only
 * when every pair was read and every surface is set and passes
 * nmg_nurb_snurb_check, so a record never holds an empty or broken entry
 * and a refused edit leaves it as it was.
 */
#include "virer/primitives/bspline.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "voziva/nurb_util.h"

static const char nurb_text_bad_surface[] = "ERROR: unable to parse surface\n";

/* ku_free of a block that may not have been made. */
static void nurb_text_free(void *p, const char *label)
{
    if (p)
        ku_free(p, label);
}

/* ---- describe ---- */

static void nurb_text_knots(struct ku_vls *str, const struct knot_vector *kv)
{
    for (int k = 0; k < kv->k_size; k++)
        ku_vls_printf(str, "%g, ", rt_prim_snap(kv->knots[k]));
}

/* Every row of s's mesh, each point scaled by f (a weight unscaled). */
static void nurb_text_rows(struct ku_vls *str, const struct face_g_snurb *s, double f)
{
    int nc = s->pt_type >> 5;
    const fastf_t *p = s->ctl_points;
    for (int r = 0; r < s->s_size[0]; r++) {
        ku_vls_printf(str, "\tRow %d:\n", r);
        for (int c = 0; c < s->s_size[1]; c++, p += nc) {
            if (nc == 4)
                ku_vls_printf(str, "\t\t(%g, %g, %g, %g)\n", rt_prim_snap(p[0] * f),
                              rt_prim_snap(p[1] * f), rt_prim_snap(p[2] * f), rt_prim_snap(p[3]));
            else
                ku_vls_printf(str, "\t\t(%g, %g, %g)\n", rt_prim_snap(p[0] * f),
                              rt_prim_snap(p[1] * f), rt_prim_snap(p[2] * f));
        }
    }
}

int rt_nurb_describe(struct ku_vls *logstr, const struct rt_db_internal *ip, int verbose,
                     double mm2local)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_nurb_internal *sip = (const struct rt_nurb_internal *)ip->idb_ptr;
    RT_NURB_CK_MAGIC(sip);
    ku_vls_strcat(logstr, "Non-Uniform Rational B-Spline (NURBS) solid\n");
    ku_vls_printf(logstr, "\t%d surfaces\n", sip->nsrf);
    if (verbose < 2)
        return RT_NURB_OK;
    for (int i = 0; i < sip->nsrf; i++) {
        const struct face_g_snurb *s = sip->srfs[i];
        KU_CK_MAGIC(s, NMG_FACE_G_SNURB_MAGIC, "snurb");
        ku_vls_printf(logstr, "\tSurface %d: order %d x %d, mesh %d x %d\n", i, s->order[0],
                      s->order[1], s->s_size[0], s->s_size[1]);
        const fastf_t *p = s->ctl_points;
        ku_vls_printf(logstr, "\t\tVert (%g, %g, %g)\n", rt_prim_snap(p[0] * mm2local),
                      rt_prim_snap(p[1] * mm2local), rt_prim_snap(p[2] * mm2local));
        if (verbose < 3)
            continue;
        ku_vls_strcat(logstr, "\tU: ");
        nurb_text_knots(logstr, &s->u);
        ku_vls_strcat(logstr, "\n\tV: ");
        nurb_text_knots(logstr, &s->v);
        ku_vls_strcat(logstr, "\n");
        nurb_text_rows(logstr, s, mm2local);
    }
    return RT_NURB_OK;
}

/* ---- get ---- */

static void nurb_text_values(struct ku_vls *str, const fastf_t *v, long n)
{
    for (long k = 0; k < n; k++)
        ku_vls_printf(str, " %.25G", v[k]);
}

int rt_nurb_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_nurb_internal *sip = (const struct rt_nurb_internal *)ip->idb_ptr;
    RT_NURB_CK_MAGIC(sip);
    if (attr) {
        ku_vls_printf(logstr, "Nurb has no attribute '%s'", attr);
        return RT_NURB_REFUSE;
    }
    ku_vls_trunc(logstr, 0);
    ku_vls_printf(logstr, "bspline N %d S {", sip->nsrf);
    for (int i = 0; i < sip->nsrf; i++) {
        const struct face_g_snurb *s = sip->srfs[i];
        KU_CK_MAGIC(s, NMG_FACE_G_SNURB_MAGIC, "snurb");
        ku_vls_printf(logstr, " { O {%d %d} s {%d %d} T %d u {", s->order[0], s->order[1],
                      s->s_size[0], s->s_size[1], s->pt_type);
        nurb_text_values(logstr, s->u.knots, s->u.k_size);
        ku_vls_strcat(logstr, "} v {");
        nurb_text_values(logstr, s->v.knots, s->v.k_size);
        ku_vls_strcat(logstr, "} P {");
        nurb_text_values(logstr, s->ctl_points,
                         (long)s->s_size[0] * s->s_size[1] * (s->pt_type >> 5));
        ku_vls_strcat(logstr, " } }");
    }
    ku_vls_strcat(logstr, " }");
    return RT_NURB_OK;
}

/* ---- adjust ---- */

/* One integer, the whole text; 0 when it is not one. */
static int nurb_text_int(const char *text, int *out)
{
    char *end = NULL;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    *out = (int)v;
    return 1;
}

/* A list of exactly n integers into out; 0 otherwise. */
static int nurb_text_ints(const char *list, int *out, int n)
{
    int argc = 0;
    const char **argv = NULL;
    if (ku_argv_from_tcl_list(list, &argc, &argv) != 0)
        return 0;
    int ok = argc == n;
    for (int k = 0; ok && k < n; k++)
        ok = nurb_text_int(argv[k], &out[k]);
    ku_free((void *)argv, "argv");
    return ok;
}

/* A list of doubles into a new array *out (freed first) of *n values; 0,
 * with *out NULL, for a malformed list or element. */
static int nurb_text_doubles(const char *list, fastf_t **out, int *n)
{
    nurb_text_free(*out, "nurb adjust values");
    *out = NULL;
    *n = 0;
    int argc = 0;
    const char **argv = NULL;
    if (ku_argv_from_tcl_list(list, &argc, &argv) != 0)
        return 0;
    fastf_t *v =
        (fastf_t *)ku_calloc(argc > 0 ? (size_t)argc : 1, sizeof(fastf_t), "nurb adjust values");
    int ok = 1;
    for (int k = 0; ok && k < argc; k++) {
        char *end = NULL;
        v[k] = strtod(argv[k], &end);
        ok = end != argv[k] && *end == '\0';
    }
    ku_free((void *)argv, "argv");
    if (!ok) {
        ku_free(v, "nurb adjust values");
        return 0;
    }
    *out = v;
    *n = argc;
    return 1;
}

/* The values of one surface's list collected so far. */
struct nurb_text_srf {
    int order[2], size[2], type;
    int have_order, have_size;
    fastf_t *knots[2]; /* u, v */
    int nknot[2];
};

/* The surface from the collected values and the point list, checked; NULL
 * with a message in logstr when it cannot be one. */
static struct face_g_snurb *nurb_text_make(struct ku_vls *logstr, const struct nurb_text_srf *t,
                                           const char *points)
{
    if (!t->have_order || !t->have_size || t->nknot[0] < 1 || t->nknot[1] < 1 || t->type == 0) {
        ku_vls_strcat(logstr, "ERROR: Need all other details set before ctl points\n");
        return NULL;
    }
    fastf_t *pts = NULL;
    int npts = 0, nc = t->type >> 5;
    int fits = t->order[0] >= 1 && t->order[1] >= 1 && t->size[0] >= 1 && t->size[1] >= 1 &&
               (nc == 3 || nc == 4) && (int64_t)t->nknot[0] == (int64_t)t->order[0] + t->size[1] &&
               (int64_t)t->nknot[1] == (int64_t)t->order[1] + t->size[0];
    if (!fits || !nurb_text_doubles(points, &pts, &npts) ||
        (int64_t)npts != (int64_t)t->size[0] * t->size[1] * nc) {
        nurb_text_free(pts, "nurb adjust values");
        ku_vls_strcat(logstr, nurb_text_bad_surface);
        return NULL;
    }
    struct face_g_snurb *s = nmg_nurb_new_snurb(t->order[0], t->order[1], t->nknot[0], t->nknot[1],
                                                t->size[0], t->size[1], t->type);
    memcpy(s->u.knots, t->knots[0], sizeof(fastf_t) * (size_t)t->nknot[0]);
    memcpy(s->v.knots, t->knots[1], sizeof(fastf_t) * (size_t)t->nknot[1]);
    memcpy(s->ctl_points, pts, sizeof(fastf_t) * (size_t)npts);
    ku_free(pts, "nurb adjust values");
    if (nmg_nurb_snurb_check(s, "rt_nurb_adjust") != 0) {
        nmg_nurb_free_snurb(s);
        ku_vls_strcat(logstr, nurb_text_bad_surface);
        return NULL;
    }
    nmg_nurb_s_bound(s, s->min_pt, s->max_pt);
    return s;
}

/* One pair of a surface's list into t; 0 with a message when refused. */
static int nurb_text_pair(struct ku_vls *logstr, struct nurb_text_srf *t, const char *key,
                          const char *val, struct face_g_snurb **made)
{
    int ok = 1;
    if (strcmp(key, "O") == 0)
        ok = t->have_order = nurb_text_ints(val, t->order, 2);
    else if (strcmp(key, "s") == 0)
        ok = t->have_size = nurb_text_ints(val, t->size, 2);
    else if (strcmp(key, "T") == 0)
        ok = nurb_text_ints(val, &t->type, 1);
    else if (strcmp(key, "u") == 0 || strcmp(key, "v") == 0) {
        int d = key[0] == 'v';
        ok = nurb_text_doubles(val, &t->knots[d], &t->nknot[d]);
    } else if (strcmp(key, "P") == 0) {
        struct face_g_snurb *s = nurb_text_make(logstr, t, val);
        if (!s)
            return 0;
        if (*made)
            nmg_nurb_free_snurb(*made);
        *made = s;
        return 1;
    }
    if (!ok)
        ku_vls_strcat(logstr, nurb_text_bad_surface);
    return ok;
}

/* The surface made from one element of the "S" list (NULL, with no message,
 * when it names no points: the entry keeps its surface); 0 on refusal. */
static int nurb_text_surface(struct ku_vls *logstr, const char *elem, struct face_g_snurb **made)
{
    int argc = 0;
    const char **argv = NULL;
    *made = NULL;
    if (ku_argv_from_tcl_list(elem, &argc, &argv) != 0) {
        ku_vls_strcat(logstr, nurb_text_bad_surface);
        return 0;
    }
    struct nurb_text_srf t;
    memset(&t, 0, sizeof(t));
    int ok = 1;
    for (int k = 0; ok && k + 1 < argc; k += 2)
        ok = nurb_text_pair(logstr, &t, argv[k], argv[k + 1], made);
    nurb_text_free(t.knots[0], "nurb adjust values");
    nurb_text_free(t.knots[1], "nurb adjust values");
    ku_free((void *)argv, "argv");
    if (!ok && *made) {
        nmg_nurb_free_snurb(*made);
        *made = NULL;
    }
    return ok;
}

/* The scratch state of one adjust call. */
struct nurb_text_edit {
    int n;                     /* surfaces */
    struct face_g_snurb **cur; /* n entries: the record's or made here */
    char *made;                /* n flags: entry made by this call */
    int fresh;                 /* "N" given: none of the record's are kept */
};

/* Frees the surfaces this call made and the scratch arrays. */
static void nurb_text_edit_drop(struct nurb_text_edit *e)
{
    for (int i = 0; e->cur && i < e->n; i++)
        if (e->made[i] && e->cur[i])
            nmg_nurb_free_snurb(e->cur[i]);
    nurb_text_free(e->cur, "rt_nurb_internal surfaces");
    nurb_text_free(e->made, "nurb adjust flags");
    e->cur = NULL;
    e->made = NULL;
}

/* Scratch arrays of n entries, empty. */
static void nurb_text_edit_size(struct nurb_text_edit *e, int n)
{
    nurb_text_edit_drop(e);
    e->n = n;
    e->cur = (struct face_g_snurb **)ku_calloc(n > 0 ? (size_t)n : 1, sizeof(struct face_g_snurb *),
                                               "rt_nurb_internal surfaces");
    e->made = (char *)ku_calloc(n > 0 ? (size_t)n : 1, 1, "nurb adjust flags");
}

/* The "S" list applied to e; 0 with a message when refused. */
static int nurb_text_surfaces(struct ku_vls *logstr, struct nurb_text_edit *e, int argc,
                              const char **argv)
{
    if (argc != e->n) {
        ku_vls_printf(logstr, "ERROR: S lists %d surfaces, the solid has %d\n", argc, e->n);
        return 0;
    }
    if (!e->cur) /* after "N": the list has as many entries as it names */
        nurb_text_edit_size(e, argc);
    for (int i = 0; i < argc; i++) {
        struct face_g_snurb *s = NULL;
        if (!nurb_text_surface(logstr, argv[i], &s))
            return 0;
        if (!s)
            continue;
        if (e->made[i] && e->cur[i])
            nmg_nurb_free_snurb(e->cur[i]);
        e->cur[i] = s;
        e->made[i] = 1;
    }
    return 1;
}

/* One top-level pair applied to e; 0 with a message when refused. */
static int nurb_text_top(struct ku_vls *logstr, struct nurb_text_edit *e, const char *key,
                         const char *val)
{
    int argc = 0;
    const char **argv = NULL;
    if (ku_argv_from_tcl_list(val, &argc, &argv) != 0) {
        ku_vls_printf(logstr, "ERROR: malformed list for %s\n", key);
        return 0;
    }
    int ok = 1, n = 0;
    if (strcmp(key, "N") == 0) {
        ok = argc == 1 && nurb_text_int(argv[0], &n) && n >= 0;
        if (ok) {
            /* the entries are made by the "S" list that must follow */
            nurb_text_edit_drop(e);
            e->n = n;
            e->fresh = 1;
        } else {
            ku_vls_printf(logstr, "ERROR: N is not a surface count: %s\n", val);
        }
    } else if (strcmp(key, "S") == 0) {
        ok = nurb_text_surfaces(logstr, e, argc, argv);
    }
    ku_free((void *)argv, "argv");
    return ok;
}

int rt_nurb_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv)
{
    RT_CK_DB_INTERNAL(ip);
    struct rt_nurb_internal *sip = (struct rt_nurb_internal *)ip->idb_ptr;
    RT_NURB_CK_MAGIC(sip);
    struct nurb_text_edit e;
    memset(&e, 0, sizeof(e));
    nurb_text_edit_size(&e, sip->nsrf);
    for (int i = 0; i < sip->nsrf; i++)
        e.cur[i] = sip->srfs[i];
    int ok = 1;
    for (int k = 0; ok && k + 1 < argc; k += 2)
        ok = nurb_text_top(logstr, &e, argv[k], argv[k + 1]);
    for (int i = 0; ok && i < e.n; i++) {
        if (!e.cur || !e.cur[i]) {
            /* an empty entry would be exported, prepared and drawn */
            ku_vls_printf(logstr, "ERROR: surface %d is not set\n", i);
            ok = 0;
        }
    }
    if (!ok) {
        nurb_text_edit_drop(&e);
        return RT_NURB_REFUSE;
    }
    /* the record's surfaces that the new set no longer holds */
    for (int i = 0; i < sip->nsrf; i++)
        if (e.fresh || e.made[i])
            nmg_nurb_free_snurb(sip->srfs[i]);
    ku_free(sip->srfs, "rt_nurb_internal surfaces");
    if (!e.cur) /* "N 0" */
        nurb_text_edit_size(&e, 0);
    ku_free(e.made, "nurb adjust flags");
    sip->srfs = e.cur;
    sip->nsrf = e.n;
    return RT_NURB_OK;
}
