/*
 * primitives/common/primitive_util.h: helpers the shapes' slots share:
 * list texts parsed into number arrays, parabolas and hyperbolas
 * approximated by point lists, ellipses plotted as closed polygons,
 * sample counts and absolute tessellation tolerances, and hit sorting.
 *
 * Invariant: nothing here knows a particular shape; point lists and hit
 * arrays belong to the caller.  Private to the library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_PRIMITIVE_UTIL_H
#define VIRER_PRIMITIVES_COMMON_PRIMITIVE_UTIL_H

#include "ku/list.h"
#include "kn/vmath.h"

struct hit;
struct kg_tess_tol;
struct rt_db_internal;
struct view_info;

/* One point of a singly linked point list (the curves use y and z). */
struct rt_pnt_node {
    point_t p;
    struct rt_pnt_node *next; /* null at the end */
};

/* Split a list text and convert its first min(count, *len) elements into
 * *arr; with *len < 1 an array of the list's length is allocated (label
 * "array") and *len set.  The number converted; 0 for missing arguments,
 * a malformed or an empty list. */
int rt_tcl_list_to_double_array(const char *list, fastf_t **arr, int *len);
int rt_tcl_list_to_int_array(const char *list, int **arr, int *len);

/* Insert n points into pts so that it follows z = z0 + (y - y0)^2 / 4r
 * through the first node; n, or 0 for fewer than two nodes or n < 1. */
int approximate_parabola(struct rt_pnt_node *pts, fastf_t r, int n);

/* The same for z = z0 - a + (a / b) sqrt((y - y0)^2 + b^2). */
int approximate_hyperbola(struct rt_pnt_node *pts, fastf_t a, fastf_t b, int n);

/* Free every node of a list made by the routines above. */
void rt_pnt_list_free(struct rt_pnt_node *pts);

/* center + cos t A + sin t B. */
void ellipse_point_at_angle(point_t out, const point_t center, const vect_t A, const vect_t B,
                            fastf_t t);

/* Append a closed n-gon of the ellipse to vhead: a move to the point at
 * angle (n-1) 2pi/n, then draws at 0, 2pi/n, .., (n-1) 2pi/n. */
void plot_ellipse(struct ku_list *vhead, const point_t center, const vect_t A, const vect_t B,
                  int n);

/* Mean extent of the row's bounding box over the view's point spacing;
 * 0 when the row has no bbox slot. */
fastf_t primitive_bbox_samples(struct rt_db_internal *ip, const struct view_info *info);

/* The absolute tolerance for an object of the given size. */
fastf_t primitive_get_abs_tolerance(const struct kg_tess_tol *ttol, fastf_t size);

/* Sort hits by distance, ascending (equal distances in no set order). */
void primitive_hit_sort(struct hit *h, int nh);

#endif /* VIRER_PRIMITIVES_COMMON_PRIMITIVE_UTIL_H */
