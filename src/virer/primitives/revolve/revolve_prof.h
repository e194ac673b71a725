/*
 * primitives/revolve/revolve_prof.h: what the revolution's ray, box and
 * wireframe slots share: the orthonormal frame of a record, the segment
 * end counts and the sorted list of loose ends, the profile bounds, and
 * the compiled profile that the shot walks (lines, arcs, circles and the
 * flat pieces that close open ends, each with its ends' vertex keys) with
 * a containment test over it that allocates nothing, and box indexes over
 * the elements and the containment pieces.
 *
 * Invariant: a compiled profile holds only checked geometry (indices in
 * range, finite values, arcs with a circle) copied out of the sketch, so
 * it outlives the sketch; its containment test decides every point as
 * rt_sketch_contains does.  Private to the library.
 */
#ifndef VIRER_PRIMITIVES_REVOLVE_REVOLVE_PROF_H
#define VIRER_PRIMITIVES_REVOLVE_REVOLVE_PROF_H

#include <stddef.h>

#include "kn/vmath.h"

struct rt_revolve_internal;
struct rt_sketch_internal;

/* Results besides 0. */
#define REVOLVE_PROF_OK      0
#define REVOLVE_PROF_REFUSED (-1)

/* A full turn from this sweep on. */
#define REVOLVE_FULL_TURN 6.283185307179586

/* The frame: profile x along x_unit at angle 0, y along z_unit, the sweep
 * from x_unit towards y_unit; a negative sweep is the positive one of the
 * mirrored frame (y_unit reversed), so ang >= 0. */
struct revolve_frame {
    point_t V;
    vect_t x_unit, y_unit, z_unit, r_end;
    fastf_t ang; /* >= 0 */
    int full;    /* ang >= 2 pi */
};

/* The frame of rip: REVOLVE_PROF_OK, or REVOLVE_PROF_REFUSED with a
 * message naming name for values that are not finite, a zero axis or R,
 * or R along the axis.  x_unit is R's part perpendicular to the axis. */
int revolve_frame_of(struct revolve_frame *fr, const struct rt_revolve_internal *rip,
                     const char *name);

/* The sketch a slot may read: REVOLVE_PROF_OK, or REVOLVE_PROF_REFUSED
 * with a message naming who when there is none, it has no vertices or no
 * segments, a vertex is not finite or a known segment refers to a vertex
 * it lacks (unknown kinds are reported and passed over). */
int revolve_sketch_usable(const struct rt_sketch_internal *sp, const char *who);

/* Segment ends per vertex into count (vert_count entries, zeroed here);
 * unknown kinds are reported and add nothing.  The sketch is usable. */
void revolve_end_counts(const struct rt_sketch_internal *sp, int *count);

/* The vertices of odd count into ends (vert_count entries), by ascending
 * y, equal y by descending x, then -1s; count may be ends itself. */
void revolve_end_list(const struct rt_sketch_internal *sp, const int *count, int *ends);

/* min x, max x, min y, max y of the sketch; min x is 0 when the profile
 * has a loose end and lay beyond the axis. */
void revolve_bounds(const struct rt_sketch_internal *sp, const int *ends, fastf_t bounds[4]);

/* Element kinds of a compiled profile. */
#define REVOLVE_EL_LINE   0 /* a sketch line, not level */
#define REVOLVE_EL_LEVEL  1 /* a level line: a sketch line or a closing piece */
#define REVOLVE_EL_ARC    2 /* a sketch arc of positive radius */
#define REVOLVE_EL_CIRCLE 3 /* a full circle */

/* No vertex at this end (the axis end of a closing disc). */
#define REVOLVE_NO_KEY (-1)

struct revolve_elem {
    int kind;
    int seg;          /* segment index; -1 for a closing piece */
    fastf_t p0[2];    /* start (arcs: the end at angle a0) */
    fastf_t p1[2];    /* end */
    int key0, key1;   /* vertex keys of the ends, or REVOLVE_NO_KEY */
    fastf_t c[2];     /* arc and circle: centre */
    fastf_t r;        /* radius */
    fastf_t a0, span; /* counter-clockwise from a0 over span (2 pi: circle) */
};

/* One piece of the containment test: a line, or an arc piece monotone in y. */
struct revolve_piece {
    int arc; /* 0: line p0-p1; 1: arc piece about c */
    fastf_t p0[2], p1[2];
    fastf_t c[2], r;
    int right; /* arc piece on the side x > c[0] */
};

/* A node of the index over the elements: a box in |x| and y holding
 * every element below it.  A leaf lists order[first .. first + count); an
 * inner node (count 0) has its first child next to it and its second at
 * first. */
struct revolve_node {
    fastf_t rlo, rhi, ylo, yhi;
    int first, count;
};

struct revolve_prof {
    size_t n_el;
    struct revolve_elem *el;
    size_t n_node;
    struct revolve_node *node; /* node 0 the root; none without elements */
    int *order;                /* element indices, leaf by leaf */
    size_t n_pnode;
    struct revolve_node *pnode; /* the same over the pieces, x signed */
    int *porder;
    fastf_t min_x; /* the least x the geometry reaches */
    size_t n_piece;
    struct revolve_piece *piece;
    size_t n_circle;
    fastf_t (*circle)[3]; /* centre x, y, squared radius */
    fastf_t bounds[4];
    fastf_t scale; /* the profile's largest coordinate, at least 1e-30 */
};

/* The compiled profile of the usable sketch sp; REVOLVE_PROF_OK, or
 * REVOLVE_PROF_REFUSED with a message naming name for an arc whose radius
 * is below half its chord.  Freed by revolve_prof_free. */
int revolve_prof_build(struct revolve_prof *pr, const struct rt_sketch_internal *sp,
                       const char *name);
void revolve_prof_free(struct revolve_prof *pr);

/* 1 when (x, y) lies inside the profile, as rt_sketch_contains decides. */
int revolve_prof_contains(const struct revolve_prof *pr, fastf_t x, fastf_t y);

#endif /* VIRER_PRIMITIVES_REVOLVE_REVOLVE_PROF_H */
