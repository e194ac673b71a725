/*
 * virer/primitives/extrude.h: rt_extrude_internal, a named sketch placed
 * by V, u_vec and v_vec and swept along h; its prepared state, the slots
 * of row 27 (primitives/extrude/) and the 2-D conic and loop routines the
 * shot and the tessellation share.
 *
 * Invariant: the record owns sketch_name and sketch; sketch is read under
 * the identity and stays in its own 2-D coordinates whatever matrix the
 * extrusion was read with.  Every slot that measures or traces refuses a
 * record whose sketch is missing or unusable (an arc that has no circle,
 * u or h of length zero, h in the sketch plane, no vertices) with a
 * failure result, never a fatal error.
 */
#ifndef VIRER_PRIMITIVES_EXTRUDE_H
#define VIRER_PRIMITIVES_EXTRUDE_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"
#include "virer/primitives/sketch.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct directory;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_list;
struct ku_vls;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct rt_functab;
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

struct rt_extrude_internal {
    uint32_t magic; /* RT_EXTRUDE_INTERNAL_MAGIC; 0 once freed */
    point_t V;      /* where the sketch origin lies */
    vect_t h;       /* bottom face to top face */
    vect_t u_vec;   /* the sketch's x unit in the model */
    vect_t v_vec;   /* the sketch's y unit in the model */
    int keypoint;   /* kept, never used */
    char *sketch_name;
    struct rt_sketch_internal *sketch; /* null: no database, or not found */
};

#define RT_CK_EXTRUDE(_p) KU_CK_MAGIC(_p, RT_EXTRUDE_INTERNAL_MAGIC, "rt_extrude_internal")

/* Results besides 0 (done). */
#define RT_EXTRUDE_OK         0
#define RT_EXTRUDE_FAIL       (-1) /* refused body, export, preparation, box */
#define RT_EXTRUDE_OPEN_LOOP  (-2) /* tessellation: a loop does not close */
#define RT_EXTRUDE_TEXT_ERR   1    /* get/adjust: unknown key, wrong count, no name */
#define RT_EXTRUDE_V5_FIXED   100  /* version 5: twelve doubles and keypoint */
#define RT_EXTRUDE_V4_BYTES   256  /* version 4: two granules */
#define RT_EXTRUDE_V4_NAME_AT 122

/* Surface numbers of hits (out-hits carry them negated). */
#define RT_EXTRUDE_SURF_TOP    1
#define RT_EXTRUDE_SURF_BOTTOM 2
#define RT_EXTRUDE_SURF_LINE   3
#define RT_EXTRUDE_SURF_ARC    4
#define RT_EXTRUDE_SURF_BEZIER 6

/* The prepared state: the frame in which h runs along +Z and V is the
 * origin, the sketch's vertices and arc centres placed in it, and a copy
 * of the curve whose arcs carry model-space radii (negative: full circle)
 * and the index of their centre in verts. */
struct extrude_specific {
    mat_t rotation;         /* model to local */
    mat_t inverse_rotation; /* local to model */
    vect_t h_unit;
    vect_t u_vec, v_vec;  /* local */
    fastf_t radius_scale; /* |u_vec| */
    vect_t rotation_axis; /* local, first axis of an arc's projected ellipse */
    vect_t axis_perp;     /* local, the second (its length: the foreshortening) */
    plane_t bottom_plane, top_plane, local_plane;
    size_t nverts;
    point_t *verts; /* sketch vertices, then arc centres; null when none */
    struct rt_curve curve;
    fastf_t (*arc_bound)[3]; /* per segment: a local x, y and radius enclosing its arc */
};

/* ---- extrude.cpp: storage, text and reference counting ---- */

/* Bytes from files: a version 5 body shorter than 101 bytes or whose name
 * has no NUL within it, or a version 4 record that is not 256 bytes of an
 * 'e' record, is RT_EXTRUDE_FAIL with a message and nothing on ip.  The
 * sketch is looked up and read when dbip is given; a named object that is
 * not a sketch is RT_EXTRUDE_FAIL, a missing one is logged and left
 * null. */
int rt_extrude_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                       const struct db_i *dbip, struct resource *resp);
int rt_extrude_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                       const struct db_i *dbip, struct resource *resp);
/* RT_EXTRUDE_FAIL for another type or a record without a sketch name
 * (logged). */
int rt_extrude_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip, struct resource *resp);
int rt_extrude_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip, struct resource *resp);
void rt_extrude_ifree(struct rt_db_internal *ip);
int rt_extrude_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                     int release, struct db_i *dbip);
int rt_extrude_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                        double mm2local);
int rt_extrude_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr);
int rt_extrude_tcladjust(struct ku_vls *str, struct rt_db_internal *ip, int argc,
                         const char **argv);
int rt_extrude_form(struct ku_vls *str, const struct rt_functab *ftp);
int rt_extrude_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* Counts the reference of the extrusion stored as dp to its sketch
 * (db_nref_count); an object that cannot be read counts nothing. */
void rt_extrude_nref(struct db_i *dbip, struct directory *dp, struct resource *resp);

/* ---- extrude_frame.cpp: the local frame preparation and the box share ---- */

/* Fills es (zeroed by the caller) from the record: frame, planes, local
 * points, the curve copy with its arc radii and centres, and the box
 * min..max of the solid.  name names the solid in messages (null: none).
 * 0, or RT_EXTRUDE_FAIL with a message (no sketch, a bad sketch, an
 * impossible or zero arc radius, u of length zero, h zero or in the sketch
 * plane, no vertices); es then holds whatever was allocated, for
 * extrude_frame_free. */
int extrude_frame_build(struct extrude_specific *es, const struct rt_extrude_internal *eip,
                        const struct kn_tol *tol, const char *name, point_t min, point_t max);
/* Frees verts and the curve copy of es. */
void extrude_frame_free(struct extrude_specific *es);

/* ---- extrude_ray.cpp: ray slots (the contract of virer/functab.h) ---- */

/* 0, or RT_EXTRUDE_FAIL with nothing left on stp (see extrude_frame_build). */
int rt_extrude_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
int rt_extrude_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                    struct seg *seghead);
void rt_extrude_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_extrude_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_extrude_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                   struct hit_uv *uvp);
void rt_extrude_print(const struct soltab *stp);
void rt_extrude_free(struct soltab *stp);

/* ---- extrude_xing.cpp: 2-D line and conic crossings ---- */

/* Crossings of the line P + t D with the ellipse about C of perpendicular
 * semi-axes A and B (x and y used): 0, 1 (a tangent) or 2 parameters in
 * dist, ascending when the line is not degenerate; -1 (logged, dist
 * untouched) when a semi-axis is too short to define the ellipse. */
int isect_line2_ellipse(fastf_t dist[2], const fastf_t *P, const fastf_t *D, const fastf_t *C,
                        const fastf_t *A, const fastf_t *B);
/* The crossings of isect_line2_ellipse that lie on the arc from S to E,
 * running counter-clockwise about N (clockwise with orientation set):
 * their number, kept ones first in dist; -1 as there. */
int isect_line2_arc(fastf_t dist[2], const fastf_t *P, const fastf_t *D, const fastf_t *C,
                    const fastf_t *A, const fastf_t *B, const fastf_t *N, const fastf_t *S,
                    const fastf_t *E, int orientation);

/* ---- extrude_measure.cpp: box, measures, wireframe ---- */

int rt_extrude_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                    const struct kn_tol *tol);
/* A·|(u × v)·h|; 0 without a sketch. */
void rt_extrude_volume(fastf_t *vol, const struct rt_db_internal *ip);
/* V + cx u + cy v + h / 2; V + h / 2 without a sketch. */
void rt_extrude_centroid(point_t *cent, const struct rt_db_internal *ip);
int rt_extrude_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                    const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                    const struct view_info *info);

/* ---- extrude_loops.cpp: closed loops of a sketch and their nesting ---- */

/* A loop: count segments of a curve in joining order. */
struct extrude_loop {
    size_t count;
    const void **seg;
};

/* The closed loops of sp's curve into *loops (*nloops of them, owned by
 * the caller, freed with extrude_loops_free): 0, or RT_EXTRUDE_OPEN_LOOP
 * with nothing allocated when a chain does not close. */
int extrude_find_loops(const struct rt_sketch_internal *sp, struct extrude_loop **loops,
                       size_t *nloops);
void extrude_loops_free(struct extrude_loop *loops, size_t nloops);
/* A point of seg into pt: 1, or 0 for a degenerate arc or a NURBS curve
 * that cannot be evaluated (pt untouched). */
int segment_mid_point(const void *seg, const struct rt_sketch_internal *sp, point2d_t pt);
/* 1: a lies inside b; 2: b inside a; 3: apart; 0: undecided (also for a
 * loop holding a NURBS segment or a degenerate arc). */
int classify_loop_pair(const struct extrude_loop *a, const struct extrude_loop *b,
                       const struct rt_sketch_internal *sp);

/* ---- extrude_tess.cpp ---- */

int rt_extrude_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                    const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* ---- extrude_brep.cpp: boundary representation ---- */

/* The sketch's faces (rt_sketch_face_brep) placed at V + x u_vec +
 * y v_vec, each swept along h with its side faces and its cap into a
 * closed solid, appended to the caller's *b.  A null b or *b, no loaded
 * sketch, a sketch refused there, or an h the sweep refuses (no length)
 * adds nothing (logged).  tol is not used. */
void rt_extrude_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_EXTRUDE_H */
