/*
 * virer/primitives/nmg_ray.h: the ray-tracing group of the non-manifold
 * primitive's row: the prepared state, the slots (nmg/nmg_ray.cpp), and
 * the making of segments from the intersector's sorted hit list: the
 * repair of disagreeing neighbour states and the state machine
 * (nmg/nmg_segs.cpp).
 *
 * Invariant: a prepared state owns its model and the model's manifold
 * table; shots only read them.  Every per-ray record (the ray data, its
 * element table, the hit records, the open segment) belongs to the
 * shooting thread, so shots of one prepared model may run on several
 * threads at once.  Every segment a shot takes from the application's
 * resource is either appended to the caller's list or given back.
 */
#ifndef VIRER_PRIMITIVES_NMG_RAY_H
#define VIRER_PRIMITIVES_NMG_RAY_H

#include <stdint.h>

#include "kn/tol.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct ku_list;
struct nmg_hitmiss;
struct ray_data;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct xray;

#define NMG_SPEC_START_MAGIC 6014061U /* 0x5bc46d */
#define NMG_SPEC_END_MAGIC   7013061U /* 0x6b02c5 */

/* The prepared state hung on st_specific. */
struct nmg_specific {
    uint32_t nmg_smagic; /* NMG_SPEC_START_MAGIC */
    struct model *nmg_model;
    char *nmg_manifolds; /* also the model's manifolds: nmg_km frees it */
    struct kn_tol nmg_tol; /* the instance's at preparation: used by shots without one */
    uint32_t nmg_emagic; /* NMG_SPEC_END_MAGIC */
};

/* nmg_debug bits read here. */
#define NMG_DEBUG_RT_SEGS 0x400000U /* segment building */
#define NMG_DEBUG_RT_SHOT 0x10000U  /* shot trace */

/* ---- Slots (nmg_ray.cpp) ---- */

/* 0, with the model moved from ip into a new prepared state and the box
 * and bounding spheres set; 1 when the box cannot be computed. */
int rt_nmg_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

/* The segments of the ray through the model appended to seghead; their
 * number.  A direction component within 1e-77 of zero is set to 0. */
int rt_nmg_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                struct seg *seghead);

/* hit_point from hit_dist (the normal was set with the segment). */
void rt_nmg_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

/* Flat: both curvatures 0, the direction perpendicular to the normal. */
void rt_nmg_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);

/* Checks its records; leaves uvp untouched. */
void rt_nmg_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);

/* Kills the prepared model and frees the state. */
void rt_nmg_free(struct soltab *stp);

/* Prints the prepared model. */
void rt_nmg_print(const struct soltab *stp);

/* Releases the calling thread's element table and hit records (called
 * by itself at thread exit; callable earlier, e.g. by a pool worker). */
void rt_nmg_thread_release(void);

/* 1 when the calling thread's element table is all null (every record
 * of the last shot was cleared from it), else 0. */
int rt_nmg_thread_table_clear(void);

/* ---- Segments from hits (nmg_segs.cpp) ---- */

/* Machine states. */
#define NMG_RAY_NO_SEG 0 /* no segment */
#define NMG_RAY_INSIDE 1
#define NMG_RAY_EXITED 2
#define NMG_RAY_GRAZED 3
#define NMG_RAY_NONMAN 4 /* after a hit on a non-manifold element */
#define NMG_RAY_ENTERED_GRAZE 5 /* entered near a graze */
#define NMG_RAY_GRAZED_ENTRY  6 /* grazed near an entry */

/* Answers of a state step besides a state. */
#define NMG_RAY_BAD_CODE   (-1) /* a state code outside the ten */
#define NMG_RAY_BAD_MOVE   (-2) /* a transition the state does not allow */

/* The segments made from rd's hit list, appended to rd_seghead; every
 * record of rd goes back to the thread's supply and its table slot is
 * cleared. */
int nmg_ray_segs(struct ray_data *rd, struct ku_list *vlfree);

/* 1 when no hit of the list enters from outside (nothing to make), else 0;
 * may rewrite the state codes of neighbouring hits that disagree. */
int check_hitstate(struct ku_list *hd, struct ray_data *rd, struct ku_list *vlfree);

/* Runs the machine over rd_hit; the number of segments added to seghead. */
int nmg_ray_walk_states(struct ray_data *rd, struct application *ap, struct seg *seghead,
                        struct soltab *stp);

/* One step of the machine in state from hit a: the next state, or
 * NMG_RAY_BAD_CODE / NMG_RAY_BAD_MOVE (with a message).  *seg_p is the
 * open segment (null: none); closed segments go to seghead and count in
 * *count. */
int nmg_ray_state_step(int state, struct seg *seghead, struct seg **seg_p, int *count,
                       const struct nmg_hitmiss *a, struct soltab *stp, struct application *ap,
                       const struct kn_tol *tol);

/* The entry and exit actions on the open segment (one is opened from the
 * application's resource when there is none).  Both normals come out
 * pointing out of the solid: the exit of a planar face, whose out_normal
 * the intersector keeps reversed, gets the reverse of it. */
void nmg_seg_set_entry(struct seg **seg_p, const struct nmg_hitmiss *a, struct soltab *stp,
                       struct application *ap);
void nmg_seg_set_exit(struct seg **seg_p, const struct nmg_hitmiss *a);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_NMG_RAY_H */
