/*
 * virer/primitives/vol.h: rt_vol_internal, the voxel volume: a grid of
 * w by n by d voxel bytes read from a voxel file, a voxel being solid when
 * its byte lies in [lo, hi]; voxel (x, y, z) is the local box from
 * (x, y, z) * cellsize to (x + 1, y + 1, z + 1) * cellsize and mat places
 * the grid in the model.  Storage and the voxel file (vol/vol.cpp,
 * vol/vol_load.cpp), measures (vol/vol_measure.cpp), wireframe
 * (vol/vol_plot.cpp) and tessellation (vol/vol_tess.cpp).  The ray slots
 * are in vol_ray.h.
 *
 * Invariant: a record's map, when present, is a bordered grid of
 * (map_w + 4) * (map_n + 4) * (map_d + 4) zeroed-border bytes, voxel
 * (x, y, z) at ((z + 2) * (n + 4) + y + 2) * (w + 4) + x + 2; slots read it
 * only while map_w, map_n, map_d still equal w, n, d (an edit of a count
 * leaves the record without a grid until it is read again).  Voxels
 * outside 0 <= x < w, 0 <= y < n, 0 <= z < d are off whatever lo says.
 */
#ifndef VIRER_PRIMITIVES_VOL_H
#define VIRER_PRIMITIVES_VOL_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_list;
struct ku_structparse;
struct ku_vls;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct view_info;

#define RT_VOL_NAME_LEN 128

struct rt_vol_internal {
    uint32_t magic;               /* RT_VOL_INTERNAL_MAGIC */
    char file[RT_VOL_NAME_LEN];   /* voxel file, NUL-terminated */
    uint32_t w;                   /* voxels along local X */
    uint32_t n;                   /* voxels along local Y */
    uint32_t d;                   /* voxels along local Z */
    uint32_t lo;                  /* lowest value of a solid voxel */
    uint32_t hi;                  /* highest value of a solid voxel, <= 255 */
    vect_t cellsize;              /* voxel size along local X, Y, Z */
    mat_t mat;                    /* local to model */
    unsigned char *map;           /* owned bordered grid, or null */
    uint32_t map_w, map_n, map_d; /* the counts map was read for */
    uint64_t file_bytes;          /* without a grid: the bytes the file offered */
};

#define RT_CK_VOL(_p) KU_CK_MAGIC(_p, RT_VOL_INTERNAL_MAGIC, "rt_vol_internal")

/* Results of the importers besides 0. */
#define RT_VOL_BAD      (-1) /* defective record, bad parameters, unreadable file */
#define RT_VOL_BAD_TEXT (-2) /* parameter text that does not parse */
/* Result of the wireframe for a record without a grid. */
#define RT_VOL_PLOT_NO_GRID 1
/* Result of the tessellation without a grid or when a face gets no plane. */
#define RT_VOL_TESS_FAIL (-1)

extern const struct ku_structparse rt_vol_parsetab[];

/* ---- Storage (vol.cpp) ---- */

/* Import of the version 4 string-solid record (1024 bytes): 0;
 * RT_VOL_BAD for a record not starting with 's', unreasonable parameters
 * or a voxel file that is missing, unreadable or shorter than w * n * d;
 * RT_VOL_BAD_TEXT for text that does not parse.  On failure ip holds no
 * record and type id 0. */
int rt_vol_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
/* Import of the version 5 body (parameter text and NUL): as version 4,
 * but a missing, unreadable or short voxel file keeps the record (without
 * a grid, warnings logged) and returns 0. */
int rt_vol_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
/* The record's text with mat[15] divided by local2mm; 0, or -1 when ip is
 * another type. */
int rt_vol_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_vol_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
/* Releases the record and its grid. */
void rt_vol_ifree(struct rt_db_internal *ip);
/* The file, counts, thresholds, cell sizes (times mm2local) and matrix;
 * 0. */
int rt_vol_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* 0 (the record's magic is checked when both are given). */
int rt_vol_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* 1 when the file name, the counts, mat[15] and hi make a record the
 * importers accept; else 0 with the fields logged. */
int vol_reasonable(const struct rt_vol_internal *vip);

/* ---- The voxel file (vol_load.cpp) ---- */

/* Results of vol_load. */
#define RT_VOL_LOAD_OK      0
#define RT_VOL_LOAD_MISSING 1 /* no regular file of that name */
#define RT_VOL_LOAD_SHORT   2 /* the file could not fill the grid (or not be read) */

/* The grid of vip read from its voxel file (an absolute name as it
 * stands, a relative one on dbip's search list, or from the working
 * directory without one): RT_VOL_LOAD_OK with map set, or a failure with
 * map null, file_bytes set and the messages of version 4 (v5 == 0) or 5
 * logged.  The file's size is checked before any grid is allocated. */
int vol_load(struct rt_vol_internal *vip, const struct db_i *dbip, int v5);

/* The bordered grid when it matches the record's counts, else null. */
const unsigned char *vol_grid(const struct rt_vol_internal *vip);

/* Releases the record's grid. */
void vol_release_grid(struct rt_vol_internal *vip);

/* Byte offset of voxel (x, y, z), each from -2 to its count + 1. */
static inline size_t vol_index(const struct rt_vol_internal *vip, int64_t x, int64_t y, int64_t z)
{
    return ((size_t)(z + 2) * ((size_t)vip->n + 4) + (size_t)(y + 2)) * ((size_t)vip->w + 4) +
           (size_t)(x + 2);
}

/* 1 when voxel (x, y, z) of grid is solid: inside the counts and its byte
 * in [lo, hi]. */
static inline int vol_on(const struct rt_vol_internal *vip, const unsigned char *grid, int64_t x,
                         int64_t y, int64_t z)
{
    unsigned v;

    if (x < 0 || y < 0 || z < 0 || x >= (int64_t)vip->w || y >= (int64_t)vip->n ||
        z >= (int64_t)vip->d)
        return 0;
    v = grid[vol_index(vip, x, y, z)];
    return v >= vip->lo && v <= vip->hi;
}

/* ---- Measures (vol_measure.cpp) ---- */

/* Widens min, max by the local box (0,0,0)-(w,n,d)*cellsize through mat;
 * 0. */
int rt_vol_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
/* Volume of the solid voxels (absolute); -1 for a singular mat; left as
 * it was without a grid. */
void rt_vol_volume(fastf_t *vol, const struct rt_db_internal *ip);
/* Area of the faces between solid and empty voxels; -1 for a singular
 * mat; left as it was without a grid. */
void rt_vol_surf_area(fastf_t *area, const struct rt_db_internal *ip);
/* Mean of the solid voxels' centres through mat (NaN without a solid
 * voxel); left as it was without a grid. */
void rt_vol_centroid(point_t *cent, const struct rt_db_internal *ip);

/* ---- Wireframe (vol_plot.cpp) ---- */

/* The faces between solid and empty voxels, merged into strips, each a
 * closed rectangle; 0, or RT_VOL_PLOT_NO_GRID (nothing drawn).  The
 * tolerances and the view are not used. */
int rt_vol_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);
/* The closed rectangle a, b, c, d (voxel units, scaled by the cell size,
 * through mat): a move to a, draws to b, c, d and a. */
void rt_vol_plate(const double a[3], const double b[3], const double c[3], const double d[3],
                  const mat_t mat, struct ku_list *vhead, const struct rt_vol_internal *vip);

/* ---- Tessellation (vol_tess.cpp) ---- */

/* One quadrilateral per face between a solid and an empty voxel, fused,
 * merged and cleaned in a model of its own whose region then moves into
 * m: 0; RT_VOL_TESS_FAIL without a grid, for a record the model cannot
 * resolve, or when a face gets no plane (m unchanged). */
int rt_vol_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* The boundary representation through the tessellation: one planar face per merged face of the fused shell, edges shared;
 * appended to the caller's *b.  A null b or *b, or a record the
 * tessellation refuses, adds nothing (logged). */
void rt_vol_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_VOL_H */
