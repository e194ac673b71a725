/*
 * virer/primitives/vol_ray.h: the voxel volume's ray slots
 * (vol/vol_ray.cpp): the prepared record, preparation, the shot (a walk
 * over the voxels the ray crosses, each run of solid voxels one segment),
 * normals, surface parameters, curvature, print and release.
 *
 * Invariant: the prepared record owns the grid from preparation to
 * release; the shot only reads it and takes segments from the caller's
 * resource.  Surface numbers: +-1, +-2, +-3 for the faces whose outward
 * normals are local +-X, +-Y, +-Z.
 */
#ifndef VIRER_PRIMITIVES_VOL_RAY_H
#define VIRER_PRIMITIVES_VOL_RAY_H

#include "korvid_export.h"
#include "kn/vmath.h"
#include "virer/primitives/vol.h"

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

struct rt_vol_specific {
    struct rt_vol_internal vol_copy; /* with the grid the record held */
    vect_t vol_normals[3];           /* unit model normals of the local +X, +Y, +Z faces */
    mat_t vol_invmat;                /* model to local */
    point_t vol_origin;              /* (0, 0, 0) */
    point_t vol_large;               /* (w, n, d) * cellsize */
};

/* Result of a refused preparation. */
#define RT_VOL_PREP_REFUSED 1

/* 0, or RT_VOL_PREP_REFUSED (with a message) for a record without its
 * voxels, or with a singular or non-finite matrix or non-finite cell
 * sizes. */
int rt_vol_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 2 when segments were appended, else 0. */
int rt_vol_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_vol_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Leaves the uv record as it was: the solid has no parameterisation. */
void rt_vol_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_vol_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_vol_print(const struct soltab *stp);
void rt_vol_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_VOL_RAY_H */
