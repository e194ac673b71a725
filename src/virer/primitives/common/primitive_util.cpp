/*
 * primitive_util.cpp: helpers the shapes' slots share: list texts into
 * number arrays, curve approximation by point lists, ellipse polygons,
 * sample counts, absolute tolerances and hit sorting.
 *
 * Invariant: a curve approximation only inserts nodes after existing
 * ones, so the list's first node (the curve's vertex) never moves.
 */
#include "virer/primitives/common/primitive_util.h"

#include <math.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/text.h"
#include "kg/tess_tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/rt_ray.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

/* coordinate indices of a point */
enum { PU_X = 0, PU_Y = 1, PU_Z = 2 };

#define PRIM_UTIL_NODE_LABEL "struct rt_pnt_node (KU_ALLOC) approximate curve"

typedef int (*prim_util_conv_t)(struct ku_vls *msg, size_t argc, const char **argv, void *value);

/* Shared body of the two list parsers; elem is the element size. */
static int prim_util_list_to_array(const char *list, void **arr, int *len, size_t elem,
                                   prim_util_conv_t conv)
{
    if (!list || !arr || !len)
        return 0;
    int argc = 0;
    const char **argv = NULL;
    if (ku_argv_from_tcl_list(list, &argc, &argv) != 0)
        return 0;
    if (argc < 1) {
        ku_free((void *)argv, "argv");
        return 0;
    }
    if (*len < 1) {
        *arr = ku_calloc((size_t)argc, elem, "array");
        *len = argc;
    }
    int count = argc < *len ? argc : *len;
    for (int i = 0; i < count; i++)
        (void)conv(NULL, 1, &argv[i], (char *)*arr + (size_t)i * elem);
    ku_free((void *)argv, "argv");
    return count;
}

int rt_tcl_list_to_double_array(const char *list, fastf_t **arr, int *len)
{
    return prim_util_list_to_array(list, (void **)arr, len, sizeof(fastf_t), ku_opt_fastf_t);
}

int rt_tcl_list_to_int_array(const char *list, int **arr, int *len)
{
    return prim_util_list_to_array(list, (void **)arr, len, sizeof(int), ku_opt_int);
}

/* The curve's point whose tangent has slope m, relative to the vertex
 * (y0, z0); 0 when no such point exists. */
typedef int (*prim_util_tangent_t)(fastf_t m, const fastf_t *k, fastf_t *dy, fastf_t *dz);

static int prim_util_parabola_tangent(fastf_t m, const fastf_t *k, fastf_t *dy, fastf_t *dz)
{
    *dy = 2.0 * k[0] * m;
    *dz = k[0] * m * m;
    return 1;
}

static int prim_util_hyperbola_tangent(fastf_t m, const fastf_t *k, fastf_t *dy, fastf_t *dz)
{
    fastf_t a = k[0], b = k[1];
    fastf_t disc = a * a - m * m * b * b;
    if (disc <= 0.0)
        return 0; /* steeper than the asymptotes */
    *dy = m * b * b / sqrt(disc);
    *dz = -a + (a / b) * sqrt(*dy * *dy + b * b);
    return 1;
}

/* Distance of (y, z) from the line through chord p-q. */
static fastf_t prim_util_chord_dist(const struct rt_pnt_node *p, const struct rt_pnt_node *q,
                                    fastf_t y, fastf_t z)
{
    fastf_t dy = q->p[PU_Y] - p->p[PU_Y], dz = q->p[PU_Z] - p->p[PU_Z];
    fastf_t len = sqrt(dy * dy + dz * dz);
    if (len <= 0.0)
        return 0.0;
    return fabs(dy * (z - p->p[PU_Z]) - dz * (y - p->p[PU_Y])) / len;
}

/* One refinement step: the chord farthest from its tangent point gets
 * that point after its first node; 0 when no chord has a candidate. */
static int prim_util_refine(struct rt_pnt_node *pts, prim_util_tangent_t tangent, const fastf_t *k)
{
    struct rt_pnt_node *best = NULL;
    fastf_t best_d = 0.0, best_y = 0.0, best_z = 0.0;
    for (struct rt_pnt_node *p = pts; p->next; p = p->next) {
        struct rt_pnt_node *q = p->next;
        fastf_t run = q->p[PU_Y] - p->p[PU_Y];
        if (run == 0.0)
            continue;
        fastf_t dy, dz;
        if (!tangent((q->p[PU_Z] - p->p[PU_Z]) / run, k, &dy, &dz))
            continue;
        fastf_t y = pts->p[PU_Y] + dy, z = pts->p[PU_Z] + dz;
        fastf_t d = prim_util_chord_dist(p, q, y, z);
        if (d > best_d) {
            best = p;
            best_d = d;
            best_y = y;
            best_z = z;
        }
    }
    if (!best)
        return 0;
    struct rt_pnt_node *n = (struct rt_pnt_node *)ku_malloc(sizeof(*n), PRIM_UTIL_NODE_LABEL);
    KN_VSET(n->p, 0.0, best_y, best_z);
    n->next = best->next;
    best->next = n;
    return 1;
}

static int prim_util_approximate(struct rt_pnt_node *pts, prim_util_tangent_t tangent,
                                 const fastf_t *k, int n)
{
    if (!pts || !pts->next || n < 1)
        return 0;
    for (int i = 0; i < n; i++)
        (void)prim_util_refine(pts, tangent, k);
    return n;
}

int approximate_parabola(struct rt_pnt_node *pts, fastf_t r, int n)
{
    fastf_t k[1] = { r };
    return prim_util_approximate(pts, prim_util_parabola_tangent, k, n);
}

int approximate_hyperbola(struct rt_pnt_node *pts, fastf_t a, fastf_t b, int n)
{
    fastf_t k[2] = { a, b };
    return prim_util_approximate(pts, prim_util_hyperbola_tangent, k, n);
}

void rt_pnt_list_free(struct rt_pnt_node *pts)
{
    while (pts) {
        struct rt_pnt_node *next = pts->next;
        ku_free(pts, PRIM_UTIL_NODE_LABEL);
        pts = next;
    }
}

void ellipse_point_at_angle(point_t out, const point_t center, const vect_t A, const vect_t B,
                            fastf_t t)
{
    fastf_t c = cos(t), s = sin(t);
    for (int i = 0; i < 3; i++)
        out[i] = center[i] + c * A[i] + s * B[i];
}

void plot_ellipse(struct ku_list *vhead, const point_t center, const vect_t A, const vect_t B,
                  int n)
{
    if (n < 1)
        return;
    struct ku_list *fr = rt_vlfree();
    fastf_t step = 2.0 * M_PI / n;
    point_t p;
    ellipse_point_at_angle(p, center, A, B, (n - 1) * step);
    kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
    for (int i = 0; i < n; i++) {
        ellipse_point_at_angle(p, center, A, B, i * step);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
    }
}

fastf_t primitive_bbox_samples(struct rt_db_internal *ip, const struct view_info *info)
{
    RT_CK_DB_INTERNAL(ip);
    if (!ip->idb_meth || !ip->idb_meth->ft_bbox)
        return 0.0;
    point_t bmin = { 0, 0, 0 }, bmax = { 0, 0, 0 };
    (void)ip->idb_meth->ft_bbox(ip, &bmin, &bmax, &info->tol);
    fastf_t mean =
        ((bmax[PU_X] - bmin[PU_X]) + (bmax[PU_Y] - bmin[PU_Y]) + (bmax[PU_Z] - bmin[PU_Z])) / 3.0;
    return mean / info->sample_spacing;
}

fastf_t primitive_get_abs_tolerance(const struct kg_tess_tol *ttol, fastf_t size)
{
    fastf_t rel = ttol->rel;
    int rel_valid = rel > 0.0 && rel < 1.0;
    if (ttol->abs > 0.0) {
        /* the relative value is weighed against abs itself, not rel * size */
        if (rel_valid && rel <= ttol->abs)
            return rel * size;
        return ttol->abs;
    }
    return (rel_valid ? rel : 0.1) * size;
}

void primitive_hit_sort(struct hit *h, int nh)
{
    for (int i = 0; i < nh; i++)
        for (int j = i + 1; j < nh; j++)
            if (h[j].hit_dist < h[i].hit_dist) {
                struct hit tmp = h[i];
                h[i] = h[j];
                h[j] = tmp;
            }
}
