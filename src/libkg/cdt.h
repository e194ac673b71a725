/*
 * cdt.h: the library's constrained Delaunay triangulator (private).
 *
 * Usage: kg_cdt_init, then kg_cdt_add_point for every point (ids 0, 1, ...
 * in order), kg_cdt_add_ring for the outer ring and each hole (closed
 * rings of point ids), then kg_cdt_triangulate.  On success the triangles
 * inside the outer ring and outside the holes are in tris (three point ids
 * each, counter-clockwise with y up).  kg_cdt_free releases everything.
 *
 * Points are inserted one by one with Lawson flips (walk location from the
 * previous point, Hilbert order), ring edges are then recovered by flipping
 * the edges that cross them and re-legalising the new ones, and the domain
 * (outer winding number not 0, hole winding number 0) is found by a flood
 * from a triangle of the enclosing triangle.
 * Every geometric decision goes through the exact predicates below, so
 * collinear, cocircular and tiny-beside-ordinary input gives a valid
 * result; every repair loop is bounded and fails with KG_CDT_EINTERNAL
 * rather than hang.
 */
#ifndef KG_CDT_H
#define KG_CDT_H

#include <stddef.h>
#include <stdint.h>

#define KG_CDT_MAGIC 0x6b676364U /* type name "kg_cdt" */

/* Results of kg_cdt_triangulate.  KG_CDT_ERANGE: a non-finite coordinate,
 * too many points, or coordinates above 2^1016 beside subnormal ones that
 * no exact power-of-two scaling brings into range.  KG_CDT_EINTERNAL: a
 * consistency check or a repair loop's bound failed (never for valid
 * input). */
#define KG_CDT_OK        0
#define KG_CDT_EDUP      -2 /* two points at the same spot */
#define KG_CDT_ECROSS    -3 /* ring edges cross */
#define KG_CDT_ERANGE    -4 /* coordinates out of reach, or too many points */
#define KG_CDT_EINTERNAL -5 /* a consistency check failed */

/* What one side of a triangle edge carries: whether a ring runs along it,
 * and by how much the winding numbers of the outer ring and of the holes
 * (each ring taken counter-clockwise) change when the edge is crossed out
 * of this triangle. */
struct kg_cdt_edge {
    int16_t wo, wh;
    uint8_t constrained;
};

struct kg_cdt_ring {
    size_t start; /* first id in ring_ids */
    size_t len;
    int hole;
};

struct kg_cdt {
    uint32_t magic;
    /* input */
    double *xy;            /* 2 per point, then the 3 enclosing vertices;
				 * scaled by a power of two when triangulated */
    int32_t npts, cap_pts; /* caller's points (enclosing ones not counted) */
    int32_t *ring_ids;
    size_t nring_ids, cap_ring_ids;
    struct kg_cdt_ring *rings; /* reversed to counter-clockwise when built */
    size_t nrings, cap_rings;
    /* triangulation: triangle t has corners tv[3t..3t+2] counter-clockwise,
	 * tn[3t+i] the neighbour across the edge opposite corner i (-1: none),
	 * te[3t+i] what that side of the edge carries */
    int32_t *tv, *tn;
    struct kg_cdt_edge *te;
    int32_t ntri, cap_tri;
    int32_t *vt;      /* one triangle incident to each vertex */
    int32_t last_tri; /* where the next walk starts */
    uint32_t walk_seed;
    /* scratch */
    int32_t *stack; /* pairs (triangle, edge) to legalise */
    size_t nstack, cap_stack;
    int32_t *queue; /* vertex pairs */
    size_t qhead, qtail, cap_queue;
    int32_t *fresh; /* vertex pairs made by constraint flips */
    size_t nfresh, cap_fresh;
    int32_t *work; /* pending constraint segments, vertex pairs */
    size_t nwork, cap_work;
    /* result */
    int32_t *tris;
    size_t ntris;
};

void kg_cdt_init(struct kg_cdt *c);
/* Append a point; returns its id. */
int32_t kg_cdt_add_point(struct kg_cdt *c, double x, double y);
/* Append a closed ring of n point ids (the last joins the first). */
void kg_cdt_add_ring(struct kg_cdt *c, const int32_t *ids, size_t n, int hole);
/* Triangulate; KG_CDT_OK or a negative KG_CDT_E* code. */
int kg_cdt_triangulate(struct kg_cdt *c);
void kg_cdt_free(struct kg_cdt *c);

/*
 * Exact predicates (adaptive: a floating-point filter, then integer
 * arithmetic when the filter cannot decide).  Signs are exact for every
 * finite input, subnormal and near-overflow coordinates included; only
 * the sign of the result means anything (it is 0 for a non-finite input).
 * kg_cdt_orient2d > 0 when a, b, c turn counter-clockwise, < 0 clockwise,
 * 0 when collinear.  kg_cdt_incircle > 0 when d lies inside the circle
 * through the counter-clockwise a, b, c, < 0 outside, 0 on it.
 */
double kg_cdt_orient2d(const double *a, const double *b, const double *c);
double kg_cdt_incircle(const double *a, const double *b, const double *c, const double *d);

#endif /* KG_CDT_H */
