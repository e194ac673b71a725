/*
 * virer/primitives/arb8_ray.h: the ray-tracing slots of the eight-vertex
 * polyhedron, its prepared record and the face derivation that the
 * tessellation shares (primitives/arb8/arb8_ray.cpp).
 *
 * Invariant: an arb_specific holds 4 to 6 outward face planes, fixed at
 * preparation and never rewritten; the surface-parameter frames are built
 * from the vertices kept at preparation on the first ft_uv call and
 * published once, whole, so that readers on other threads see either no
 * frames or all of them.
 */
#ifndef VIRER_PRIMITIVES_ARB8_RAY_H
#define VIRER_PRIMITIVES_ARB8_RAY_H

#include "korvid_export.h"
#include "kn/vmath.h"
#include "virer/primitives/arb8.h"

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

#define RT_ARB_MAX_FACES 6

/* Results of preparation and face derivation. */
#define RT_ARB_PREP_OK        0
#define RT_ARB_PREP_NO_FACES  (-2) /* fewer than four faces; the solid is dropped */
#define RT_ARB_FACES_OK       0
#define RT_ARB_FACES_TOO_FEW  (-1)
#define RT_ARB_POINT_ACCEPTED 0
#define RT_ARB_POINT_REJECTED (-1)

/* One face: its first vertex and outward plane (normal . X - peqn[3] <= 0
 * inside). */
struct arb_face {
    point_t A;
    plane_t peqn;
};

/* The surface-parameter frame of one face: (X - UVorig) . U and . V run
 * from 0 to 1 across the face's bounding rectangle. */
struct arb_face_uv {
    point_t UVorig;
    vect_t U;     /* unit u direction / u extent */
    vect_t V;     /* unit v direction / v extent */
    fastf_t Ulen; /* 1 / u extent */
    fastf_t Vlen; /* 1 / v extent */
};

/* Prepared polyhedron. */
struct arb_specific {
    int arb_nmfaces;             /* 4 to 6 */
    struct arb_face_uv *arb_opt; /* frames, null until the first ft_uv; set once */
    struct arb_face arb_face[RT_ARB_MAX_FACES];
    point_t arb_pt[8];  /* the vertices the faces came from */
    fastf_t arb_tol_sq; /* and the tolerance they were merged under */
};

/* The working record of one face derivation. */
struct arb_face_builder {
    point_t center; /* mean of the eight stored vertices */
    int nfaces;     /* faces accepted; the one being built is at nfaces */
    int npts[RT_ARB_MAX_FACES];
    int pindex[4][RT_ARB_MAX_FACES];
    int flipped[RT_ARB_MAX_FACES];
    struct arb_face faces[RT_ARB_MAX_FACES];
    struct arb_face_uv uv[RT_ARB_MAX_FACES];
    fastf_t tol_sq; /* set by the caller */
    int want_uv;    /* set by the caller */
};

/* Faces of arb into the builder (tol_sq and want_uv set first):
 * RT_ARB_FACES_OK for 4 to 6 faces, else RT_ARB_FACES_TOO_FEW with a
 * message naming name. */
int rt_arb_make_faces(struct arb_face_builder *pa, const struct rt_arb_internal *arb,
                      const char *name);
/* Offers point as vertex npts of the face being built:
 * RT_ARB_POINT_ACCEPTED or RT_ARB_POINT_REJECTED. */
int rt_arb_add_point(const fastf_t *point, const char *title, struct arb_face_builder *pa, int npts,
                     const char *name);

/* RT_ARB_PREP_OK or RT_ARB_PREP_NO_FACES. */
int rt_arb_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* As rt_arb_prep for arb, with the frames at once when want_uv is set. */
int rt_arb_setup(struct soltab *stp, const struct rt_arb_internal *arb, struct rt_i *rtip,
                 int want_uv);
/* Appends one segment and returns 2, or returns 0. */
int rt_arb_shoot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* One segment per ray; seg_stp null for a miss or a null
 * solid. */
void rt_arb_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap);
void rt_arb_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_arb_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* u, v of a hit whose point is set; the frames are made on first use. */
void rt_arb_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
/* RT_CLASSIFY_OUTSIDE when the box lies beyond one face plane, else 0. */
int rt_arb_classify(const struct soltab *stp, const fastf_t *min, const fastf_t *max,
                    const struct kn_tol *tol);
void rt_arb_print(const struct soltab *stp);
void rt_arb_free(struct soltab *stp);
/* The box of the eight vertices; 0. */
int rt_arb_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ARB8_RAY_H */
