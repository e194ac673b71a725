/*
 * virer/primitives/pipe_ray.h: the chain of solid elements a pipe's
 * control points make (straight tapered tubes and torus-section bends;
 * primitives/pipe/pipe_elem.cpp), which the ray slots and the measures
 * share, and the ray-tracing slots of the pipe row
 * (primitives/pipe/pipe_ray.cpp).
 *
 * Invariant: every element starts with its list link and its kind flag,
 * so a walker reads struct pipe_elem first and then the record of its
 * kind.  A prepared pipe holds at least one element with a finite box
 * and is only read while rays are shot, so the per-ray slots may run on
 * many threads at once.
 */
#ifndef VIRER_PRIMITIVES_PIPE_RAY_H
#define VIRER_PRIMITIVES_PIPE_RAY_H

#include <stddef.h>

#include "korvid_export.h"
#include "ku/list.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kn_tol;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct xray;

#define PIPE_ELEM_LINEAR 0
#define PIPE_ELEM_BEND   1

/* What every element starts with. */
struct pipe_elem {
    struct ku_list l;
    int is_bend; /* PIPE_ELEM_LINEAR or PIPE_ELEM_BEND */
};

/* A straight tube from start to start + length axis whose radii change
 * linearly from the base values to the top values.  In its unit frame
 * (to_unit) the axis runs along z from 0 to 1 and lengths across the
 * axis are unchanged. */
struct lin_pipe {
    struct ku_list l;
    int is_bend; /* PIPE_ELEM_LINEAR */
    point_t start;
    vect_t axis; /* unit */
    fastf_t inner_base, inner_top;
    fastf_t inner_base_sq, inner_top_sq;
    fastf_t inner_diff_sq, inner_diff;
    fastf_t outer_diff_sq, outer_diff;
    fastf_t outer_base, outer_top;
    fastf_t outer_base_sq, outer_top_sq;
    fastf_t length;
    mat_t to_unit;         /* S R: (p - start) into the unit frame */
    mat_t normal_to_world; /* R^T S: a unit-frame gradient back to world */
    point_t box_min, box_max;
};

/* A bend through angle about centre.  In its unit frame (to_unit, whose
 * element 15 is arc_radius) the centre line is the unit circle in the xy
 * plane from the x axis towards +y, and the tube the torus of minor
 * radius alpha_outer (alpha_inner for the bore). */
struct bend_pipe {
    struct ku_list l;
    int is_bend; /* PIPE_ELEM_BEND */
    fastf_t arc_radius;
    fastf_t outer_r, inner_r;
    mat_t from_unit; /* inverse of R (rows ra, rb, normal) */
    mat_t to_unit;   /* R with element 15 arc_radius */
    point_t centre;
    point_t start, end;
    fastf_t alpha_inner, alpha_outer;
    fastf_t angle;       /* radians, below pi */
    vect_t ra;           /* (start - centre) / arc_radius */
    vect_t rb;           /* normal x ra: direction of travel at start */
    vect_t end_normal;   /* direction of travel at end */
    vect_t start_normal; /* -rb */
    vect_t normal;       /* of the bend's plane */
    point_t bound_centre;
    fastf_t bound_radius_sq;
};

/* The prepared pipe: the element list, and the elements by index (the
 * surface numbers of hits count elements from 1). */
struct pipe_specific {
    struct ku_list head;
    size_t count;
    struct pipe_elem **index; /* index[i] is element i + 1 */
};

/* Results besides 0. */
#define RT_PIPE_REFUSED    1    /* prep: the solid is dropped */
#define RT_PIPE_NO_ELEMENT (-1) /* bbox: the points make no element */

/* Build the elements of the pipe of ip in order, appended to head (null:
 * each is built and freed at once), widening min/max, which start at
 * +/- infinity.  Returns the number of elements made. */
size_t pipe_elements_calculate(struct ku_list *head, const struct rt_db_internal *ip, fastf_t *min,
                               fastf_t *max);
/* Free every element of head; nothing for a null head. */
void pipe_elements_free(struct ku_list *head);

/* 0 when prepared; RT_PIPE_REFUSED, with a message naming the solid, for
 * a pipe that makes no element or whose box is not finite. */
int rt_pipe_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 1 when segments were appended to seghead, else 0. */
int rt_pipe_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* hit_point from hit_dist and the outward hit_normal of its surface. */
void rt_pipe_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Both curvatures 0, pdir perpendicular to the normal. */
void rt_pipe_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* Nothing: a pipe has no surface parameters. */
void rt_pipe_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
/* Nothing to print. */
void rt_pipe_print(const struct soltab *stp);
void rt_pipe_free(struct soltab *stp);
/* The box of the elements: 0, or RT_PIPE_NO_ELEMENT (box untouched). */
int rt_pipe_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_PIPE_RAY_H */
