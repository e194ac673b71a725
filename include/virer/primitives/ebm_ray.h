/*
 * virer/primitives/ebm_ray.h: the extruded bitmap's ray slots
 * (ebm/ebm_ray.cpp): the prepared record, preparation, the shot (a walk of
 * the grid cells the ray crosses, then a clip to the slab 0 <= z <= d),
 * normals, surface parameters, curvature, print and release.
 *
 * Invariant: the prepared record owns the record's use of the data file,
 * its own grid and its binary object from preparation to release; the
 * shot only reads it and takes segments from the caller's resource.
 * Surface numbers: +-1, +-2, +-3 for the faces whose outward normals are
 * local +-X, +-Y, +-Z (top +3).  A hit's hit_vpriv holds the column / w
 * and the row / n of the cell where it was found.
 */
#ifndef VIRER_PRIMITIVES_EBM_RAY_H
#define VIRER_PRIMITIVES_EBM_RAY_H

#include "korvid_export.h"
#include "kn/vmath.h"
#include "virer/primitives/ebm.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct xray;

struct rt_ebm_specific {
    struct rt_ebm_internal ebm_copy; /* with the data the record held */
    vect_t ebm_normals[3];           /* unit model normals of local +X, +Y, +Z faces */
    vect_t cellsize;                 /* (1, 1, 1) */
    point_t ebm_origin;              /* (0, 0, 0) */
    point_t ebm_large;               /* (w, n, d) */
    mat_t ebm_invmat;                /* model to local */
    const unsigned char *grid;       /* the bordered grid, read by the walk */
};

/* Result of a refused preparation. */
#define RT_EBM_PREP_REFUSED 1

/* 0, or RT_EBM_PREP_REFUSED (with a message) for a record without cells,
 * a singular or non-finite matrix or a non-finite depth. */
int rt_ebm_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Hits appended (two per segment), 0 for a miss. */
int rt_ebm_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_ebm_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_ebm_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_ebm_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_ebm_print(const struct soltab *stp);
void rt_ebm_free(struct soltab *stp);

/* The walk of the local ray rp over the grid into seghead: 2 when
 * segments were appended, else 0.  Zero-length cell visits (a ray through
 * a grid vertex) change nothing. */
int rt_ebm_dda(struct xray *rp, struct soltab *stp, struct application *ap, struct seg *seghead);

/* Moves the segments of in_hd that meet the slab between the planes
 * N.p = in and N.p = -out (N = (0, 0, -1), in 0, out d: 0 <= z <= d) to
 * out_hd, cut to it; the rest go back to ap's resource.  The number of
 * hits moved. */
int rt_seg_planeclip(struct seg *out_hd, struct seg *in_hd, const vect_t out_norm, fastf_t in,
                     fastf_t out, struct xray *rp, struct application *ap);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_EBM_RAY_H */
