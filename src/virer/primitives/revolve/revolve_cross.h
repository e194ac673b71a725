/*
 * primitives/revolve/revolve_cross.h: the prepared revolution and the
 * record of one ray in its frame, shared by the ray slots
 * (revolve_ray.cpp) and the crossing finders (revolve_cross.cpp), with
 * the surface numbers and the layout of the hits they make.
 *
 * Invariant: a hit of the shot carries its profile point and sweep angle
 * (x, z, phi) in hit_vpriv and, in hit_private, (element index + 1) * 2
 * plus 1 on an out-hit (0 for the element of a face hit).  Private to the
 * library.
 */
#ifndef VIRER_PRIMITIVES_REVOLVE_REVOLVE_CROSS_H
#define VIRER_PRIMITIVES_REVOLVE_REVOLVE_CROSS_H

#include <stdint.h>

#include "kn/vmath.h"
#include "virer/rt_ray.h"
#include "revolve_prof.h"

struct soltab;
struct xray;

/* Surface numbers besides segment indices. */
#define REVOLVE_SURF_START     (-1)
#define REVOLVE_SURF_START_FAR (-2)
#define REVOLVE_SURF_END       (-3)
#define REVOLVE_SURF_END_FAR   (-4)
#define REVOLVE_SURF_CLOSER    (-5)

struct revolve_specific {
    struct revolve_frame fr;
    char *name; /* own copy of the sketch name */
    struct revolve_prof prof;
};

/* One ray in the revolution's frame. */
struct revolve_ray {
    const struct revolve_specific *rs;
    point_t P;           /* start */
    vect_t D;            /* unit direction */
    double dxy2, pd, p2; /* |D_xy|^2, P_xy . D_xy, |P_xy|^2 */
    double tol_t;        /* vertex crossings within this in t are one */
    struct rt_htbl *tbl;
};

/* Element index of hit h (-1 for a face). */
static inline long revolve_cross_elem_of(const struct hit *h)
{
    return (long)((intptr_t)h->hit_private >> 1) - 1;
}

/* ry becomes the ray rp in the frame of rs, its hit table tbl. */
void revolve_cross_local(struct revolve_ray *ry, const struct revolve_specific *rs,
                         const struct xray *rp);
/* The end-face hits of a partial turn. */
void revolve_cross_faces(struct revolve_ray *ry);
/* The hits and vertex crossings of every element the trace may meet. */
void revolve_cross_walk(struct revolve_ray *ry, const struct soltab *stp, const struct xray *rp);
/* Vertex crossings settled into hits or dropped; the table compacted. */
void revolve_cross_vertices(struct revolve_ray *ry);

#endif /* VIRER_PRIMITIVES_REVOLVE_REVOLVE_CROSS_H */
