/*
 * virer/primitives/arbn.h: rt_arbn_internal, the convex polyhedron given
 * as the intersection of half-spaces (a, b, c) . X <= d, and every slot of
 * its row: storage, text interface and describe (arbn/arbn.cpp), ray
 * tracing and box (arbn/arbn_ray.cpp), measures (arbn/arbn_measure.cpp),
 * wireframe (arbn/arbn_plot.cpp).
 *
 * Invariant: vertices, edges and faces are never stored; every slot
 * derives them from the planes.  Slots other than preparation and the
 * editor work on a copy of the planes divided by the length of their
 * normal, so a plane stored as (0, 0, 2, 2) is z <= 1 everywhere.
 */
#ifndef VIRER_PRIMITIVES_ARBN_H
#define VIRER_PRIMITIVES_ARBN_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct hit;
struct hit_curvature;
struct hit_uv;
struct ku_external;
struct ku_list;
struct ku_vls;
struct kg_tess_tol;
struct kn_tol;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

struct rt_arbn_internal {
    uint32_t magic; /* RT_ARBN_INTERNAL_MAGIC */
    size_t neqn;    /* number of planes */
    plane_t *eqn;   /* neqn planes (a, b, c, d): outward normal, distance */
};

#define RT_CK_ARBN(_p) KU_CK_MAGIC(_p, RT_ARBN_INTERNAL_MAGIC, "rt_arbn_internal")

/* Results of the storage and text slots besides 0. */
#define RT_ARBN_BAD        (-1) /* malformed body, no planes, another type */
#define RT_ARBN_TEXT_ERROR 1    /* get/adjust refused, message in the buffer */

/* Results of preparation besides 0. */
#define RT_ARBN_PREP_ZERO_NORMAL 1    /* a plane with a zero normal */
#define RT_ARBN_PREP_NOT_CONVEX  (-1) /* a plane touches no vertex */

/* One corner of the solid: where planes i < j < k meet inside all others. */
struct arbn_vertex {
    point_t pt;
    int plane[3];
};

/* Storage: 0, or -1 with a message for a malformed body (a short version 4
 * record or a version 5 body of the wrong length) or no planes.  Version 4
 * records and transforming version 5 imports leave unit normals; a plane
 * with a zero normal is kept as stored, for preparation to refuse. */
int rt_arbn_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
int rt_arbn_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
int rt_arbn_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
int rt_arbn_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
void rt_arbn_ifree(struct rt_db_internal *ip);
int rt_arbn_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local);
/* Text interface: attributes N, P and P<i>; 0, or 1 with the message in
 * str.  adjust keeps the pairs applied before an error and never writes
 * into argv. */
int rt_arbn_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr);
int rt_arbn_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv);
int rt_arbn_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* The planes of aip divided by the length of their normals (a zero normal
 * kept as stored), in a new array of aip->neqn planes (NULL for none). */
plane_t *rt_arbn_unit_planes(const struct rt_arbn_internal *aip);

/* 1 when the normals of a and b are parallel or opposite within perp. */
int rt_arbn_parallel(const fastf_t *a, const fastf_t *b, double perp);
/* 1 when pt lies within dist inside every one of the n planes but i, j
 * and k. */
int rt_arbn_inside_others(const point_t pt, const plane_t *eqn, size_t n, size_t i, size_t j,
                          size_t k, double dist);

/* The distance a corner may lie outside a plane it is not on and still be
 * a corner of the solid: rounding only (relative to the planes'
 * distances), never more than dist.  A corner kept though a plane cuts it
 * off by more has edges along lines that plane ends. */
double rt_arbn_corner_slack(const plane_t *eqn, size_t n, double dist);

/* 0 when no point of the line where planes i and j meet lies within dist
 * inside every other plane (beyond rounding), so no triple of the pair
 * can give a corner; 1 when one may.  Most pairs of many planes meet
 * outside the solid: this spares their triples. */
int rt_arbn_pair_may_meet(const plane_t *eqn, size_t n, size_t i, size_t j, double dist);

/* The corners of the solid bounded by the n planes: every triple i < j < k
 * (pairs whose normals are parallel within perp skipped when perp > 0)
 * whose common point lies within dist inside every other plane, in triple
 * order, in a new array (*count entries; NULL for none).  Corners where
 * more than three planes meet appear once per triple. */
struct arbn_vertex *rt_arbn_vertices(size_t *count, const plane_t *eqn, size_t n, double perp,
                                     double dist);

/* Ray slots; the prepared record is the rt_arbn_internal taken over from
 * ip, its planes made unit.  hit_surfno is the plane entered or left. */
int rt_arbn_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
int rt_arbn_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_arbn_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_arbn_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_arbn_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_arbn_print(const struct soltab *stp);
void rt_arbn_free(struct soltab *stp);
/* The box of the corners (inverted when there is none); 0. */
int rt_arbn_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

/* The polygon of one face. */
struct arbn_face_poly {
    size_t npts;              /* corners found on the face, coincident ones merged */
    point_t *pts;             /* npts corners, in angular order about the normal */
    plane_t plane;            /* the face's plane, unit normal */
    fastf_t area;             /* 0 with fewer than three corners */
    fastf_t pyramid_volume;   /* signed volume of the cone from the origin */
    point_t pyramid_centroid; /* the cone's centroid times its volume */
    point_t centroid;         /* of the face polygon */
};

/* The n = aip->neqn face polygons into faces[0..n) (zeroed by the caller):
 * corners, plane and area of each; the point arrays are allocated here,
 * sized from what is found, and released by rt_arbn_faces_free. */
void rt_arbn_faces_area(struct arbn_face_poly *faces, const struct rt_arbn_internal *aip);
void rt_arbn_faces_free(struct arbn_face_poly *faces, size_t n);

/* Measures from the face polygons (coincident corners merged).  With no
 * face polygon: volume 0, area and centroid left as they were. */
void rt_arbn_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_arbn_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_arbn_centroid(point_t *cent, const struct rt_db_internal *ip);

/* One move and one draw per edge where two planes meet the solid; 0. */
int rt_arbn_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info);

/* The boundary representation through the tessellation: one planar face per plane that bounds the solid, edges shared;
 * appended to the caller's *b.  A null b or *b, or a record the
 * tessellation refuses, adds nothing (logged). */
void rt_arbn_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ARBN_H */
