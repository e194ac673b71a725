/*
 * nurb_eval.cpp: points of NURBS surfaces and curves by the de Boor
 * recurrence, and the parameter step that draws a curve within a chord
 * tolerance.
 *
 * Invariant: the surface is only read; the recurrence runs in place on a
 * scratch copy of the order-many points it uses, on the stack for the
 * orders and point sizes in common use and from nmg_malloc beyond, and
 * every parameter is checked against the knot range before any scratch is
 * taken, so the fatal path leaves nothing allocated.  Results keep the
 * stored form: homogeneous, weight last, for a rational surface.
 */
#include "voziva/nurb.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"

#define EVAL_SMALL 1e-77
/* Doubles of scratch kept on the stack per stage of a surface point. */
#define EVAL_STACK 128

/* The recurrence over pts[0 .. k-1], which stand for the control points
 * s-k+1 .. s; the result is left in pts[k-1]. */
static void eval_de_boor_local(fastf_t *pts, int k, fastf_t t, const fastf_t *knot, int s, int nc)
{
    int base = s - k + 1;
    for (int r = k; r >= 2; r--) {
        for (int i = s; i >= s - r + 2; i--) {
            fastf_t a = knot[i + r - 1], b = knot[i];
            fastf_t span = a - b;
            if (span > -EVAL_SMALL && span < EVAL_SMALL)
                continue;
            fastf_t *pi = pts + (size_t)(i - base) * nc;
            const fastf_t *pm = pi - nc;
            for (int c = 0; c < nc; c++)
                pi[c] = ((a - t) * pm[c] + (t - b) * pi[c]) / span;
        }
    }
}

fastf_t *nmg_nurb_de_boor(fastf_t *pts, int order, fastf_t t, const struct knot_vector *kv,
                          int span, int ncoords)
{
    fastf_t *first = pts + (size_t)(span - order + 1) * ncoords;
    eval_de_boor_local(first, order, t, kv->knots, span, ncoords);
    return pts + (size_t)span * ncoords;
}

/* The parameter clamped into the knot range (the span search accepted it
 * within its snapping distance). */
static fastf_t eval_clamp(fastf_t x, const struct knot_vector *kv, int order)
{
    fastf_t lo = kv->knots[order - 1], hi = kv->knots[kv->k_size - order];
    return x < lo ? lo : x > hi ? hi : x;
}

/* The span of x, or the fatal error naming the direction. */
static int eval_span(const struct face_g_snurb *srf, const struct knot_vector *kv, int order,
                     fastf_t x, const char *dir, fastf_t u, fastf_t v)
{
    int s = nmg_nurb_knot_index(kv, x, order);
    if (s >= 0)
        return s;
    ku_log("nmg_nurb_s_eval: %s value outside parameter range\n", dir);
    ku_log("\tUV = (%g %g)\n", u, v);
    nmg_nurb_s_print("", srf);
    if (dir[0] == 'u')
        ku_bomb("nmg_nurb_s_eval: u value outside parameter range\n");
    ku_bomb("nmg_nurb_s_eval: v value outside parameter range\n");
    return -1;
}

void nmg_nurb_s_eval(const struct face_g_snurb *srf, fastf_t u, fastf_t v, fastf_t *out)
{
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    int ku = srf->order[0], kv = srf->order[1];
    int su = eval_span(srf, &srf->u, ku, u, "u", u, v);
    int sv = eval_span(srf, &srf->v, kv, v, "v", u, v);
    u = eval_clamp(u, &srf->u, ku);
    v = eval_clamp(v, &srf->v, kv);
    int nc = srf->pt_type >> 5, cols = srf->s_size[1];
    size_t row_len = (size_t)ku * nc, col_len = (size_t)kv * nc;
    fastf_t row_stack[EVAL_STACK], col_stack[EVAL_STACK];
    fastf_t *row = row_len <= EVAL_STACK ? row_stack
                                         : (fastf_t *)nmg_malloc(sizeof(fastf_t) * row_len,
                                                                 "nmg_nurb_s_eval:crv_ptr");
    fastf_t *col = col_len <= EVAL_STACK ? col_stack
                                         : (fastf_t *)nmg_malloc(sizeof(fastf_t) * col_len,
                                                                 "rt_nurb_s__eval: diff_curve");
    /* only the rows sv-kv+1 .. sv and in each the points su-ku+1 .. su
     * take part */
    for (int j = 0; j < kv; j++) {
        int r = sv - kv + 1 + j;
        const fastf_t *src = srf->ctl_points + ((size_t)r * cols + (size_t)(su - ku + 1)) * nc;
        memcpy(row, src, sizeof(fastf_t) * row_len);
        eval_de_boor_local(row, ku, u, srf->u.knots, su, nc);
        memcpy(col + (size_t)j * nc, row + (size_t)(ku - 1) * nc, sizeof(fastf_t) * nc);
    }
    eval_de_boor_local(col, kv, v, srf->v.knots, sv, nc);
    memcpy(out, col + (size_t)(kv - 1) * nc, sizeof(fastf_t) * nc);
    if (row != row_stack)
        nmg_free(row, "nmg_nurb_s_eval: curves");
    if (col != col_stack)
        nmg_free(col, "nmg_nurb_s_eval: diff curve");
}

void nmg_nurb_c_eval(const struct edge_g_cnurb *crv, fastf_t t, fastf_t *out)
{
    KU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    int k = crv->order;
    int s = nmg_nurb_knot_index(&crv->k, t, k);
    if (s < 0) {
        ku_log("nmg_nurb_c_eval: param value outside parameter range\n");
        ku_log("\tparam = (%g)\n", t);
        nmg_nurb_c_print(crv);
        ku_bomb("nmg_nurb_c_eval: param value outside parameter range\n");
    }
    t = eval_clamp(t, &crv->k, k);
    int nc = crv->pt_type >> 5;
    size_t len = (size_t)k * nc;
    fastf_t stack[EVAL_STACK];
    fastf_t *pts = len <= EVAL_STACK
                       ? stack
                       : (fastf_t *)nmg_malloc(sizeof(fastf_t) * len, "diff: nmg_nurb_c_eval");
    memcpy(pts, crv->ctl_points + (size_t)(s - k + 1) * nc, sizeof(fastf_t) * len);
    eval_de_boor_local(pts, k, t, crv->k.knots, s, nc);
    memcpy(out, pts + (size_t)(k - 1) * nc, sizeof(fastf_t) * nc);
    if (pts != stack)
        nmg_free(pts, "nmg_nurb_c_eval");
}

fastf_t nmg_cnurb_par_edge(const struct edge_g_cnurb *crv, fastf_t epsilon)
{
    KU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    if (crv->order <= 2)
        return -1.0;
    int nc = crv->pt_type >> 5;
    if (crv->pt_type >= 192) {
        ku_log("ERROR: rt_cnurb_par_edge() cannot handle curves with more than 5 coordinates "
               "(curve has %d)\n",
               nc);
        ku_bomb("ERROR: rt_cnurb_par_edge() cannot handle curves with more than 5 coordinates\n");
    }
    struct edge_g_cnurb *d1 = nmg_nurb_c_diff(crv);
    struct edge_g_cnurb *d2 = nmg_nurb_c_diff(d1);
    fastf_t maxc[5] = { 0, 0, 0, 0, 0 };
    for (int i = 0; i < d2->c_size; i++)
        for (int j = 0; j < nc; j++)
            maxc[j] = fmax(maxc[j], fabs(d2->ctl_points[(size_t)i * nc + j]));
    nmg_nurb_free_cnurb(d1);
    nmg_nurb_free_cnurb(d2);
    fastf_t best = INFINITY;
    for (int j = 0; j < nc; j++)
        if (maxc[j] >= EVAL_SMALL)
            best = fmin(best, sqrt(2.0 * epsilon / (sqrt((fastf_t)nc) * maxc[j])));
    return isinf(best) ? -1.0 : best / 2.0;
}
