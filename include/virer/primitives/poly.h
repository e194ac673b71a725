/*
 * virer/primitives/poly.h: rt_pg_internal, the polysolid (a plain list of
 * planar faces of three to five vertices, each vertex with its own
 * normal), and every slot of its row: storage and describe (poly/poly.cpp),
 * ray tracing through the fan triangles of every face (poly/poly_ray.cpp),
 * wireframe and tessellation (poly/poly_tess.cpp).
 *
 * Invariant: a record read from a file has npoly > 0 faces of 1 to 5
 * vertices and max_npts >= 3; faces are listed counter-clockwise seen from
 * outside, which decides every triangle's outward normal.  The stored
 * per-vertex normals are carried along but never used for tracing.
 */
#ifndef VIRER_PRIMITIVES_POLY_H
#define VIRER_PRIMITIVES_POLY_H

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
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

struct rt_pg_face_internal {
    size_t npts;    /* vertices, 3 to 5 in the stored form */
    fastf_t *verts; /* 3 * npts: the vertices in boundary order, mm */
    fastf_t *norms; /* 3 * npts: one normal per vertex, as stored */
};

struct rt_pg_internal {
    uint32_t magic; /* RT_PG_INTERNAL_MAGIC */
    size_t npoly;
    struct rt_pg_face_internal *poly;
    size_t max_npts; /* largest npts of any face */
};

#define RT_CK_PG(_p) KU_CK_MAGIC(_p, RT_PG_INTERNAL_MAGIC, "rt_pg_internal")

/* Most vertices a stored face holds, and the hits one shot keeps. */
#define RT_PG_MAX_FACE_PTS 5
#define RT_PG_MAX_HITS     128

#define RT_PG_BAD          (-1) /* storage: malformed or refused; prep: no faces */

/* Version 4 only.  Import: 0, or -1 with a message for a header that is
 * not 'P', no face granules, a face granule that is not 'Q' or whose count
 * lies outside 1..5, or faces all below 3 vertices; on -1 ip holds no
 * record.  Export: -1 for another type or a face outside 3..5 vertices;
 * each write logs the type's deprecation. */
int rt_pg_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                  const struct db_i *dbip, struct resource *resp);
int rt_pg_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                  const struct db_i *dbip, struct resource *resp);
void rt_pg_ifree(struct rt_db_internal *ip);
int rt_pg_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                   double mm2local);
int rt_pg_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* Box of every vertex (inverted with none); 0. */
int rt_pg_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

/* Ray slots.  The prepared record is a list of the fan triangles of every
 * face; the shot keeps the RT_PG_MAX_HITS nearest hits, drops doubled
 * hits where triangles meet, repairs an odd count and returns the number
 * of hits made into segments (even), 0 on a miss. */
int rt_pg_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Adds triangle A, B, C to stp's list: 3, or 0 when it is degenerate
 * under tol (a side or the cross product shorter than tol->dist). */
int rt_pgtri_prep(struct soltab *stp, const fastf_t *a, const fastf_t *b, const fastf_t *c,
                  const struct kn_tol *tol);
int rt_pg_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_pg_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_pg_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_pg_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_pg_print(const struct soltab *stp);
void rt_pg_free(struct soltab *stp);

/* Every face outline: a move to the last vertex, draws to each; 0. */
int rt_pg_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
               const struct kn_tol *tol, const struct view_info *info);
/* One shell with a face per polysolid face, vertices shared within tol;
 * 0, or -1 when a face gets no plane (the region stays in m). */
int rt_pg_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
               const struct kg_tess_tol *ttol, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_POLY_H */
