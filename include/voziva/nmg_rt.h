/*
 * voziva/nmg_rt.h: one ray fired at a non-manifold model: the ray's state,
 * the record made for each element it meets, the in/out state codes, and
 * the routines that intersect, record and classify.
 *
 * Invariant: an element the ray reached has at most one record and its
 * slot in rd_table points to it; a listed record is on exactly one of
 * rd_hit (kind hit, ascending hit_dist, equal distances in insertion order)
 * and rd_miss, except a hit on a face that is not 3-manifold, which is on
 * rd_table_only.  Records come from the calling thread's own supply and go
 * back to it (nmg_rt_give_back), so rays on different threads share
 * nothing.
 */
#ifndef VOZIVA_NMG_RT_H
#define VOZIVA_NMG_RT_H

#include "virer/rt_ray.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

struct application;
struct seg;
struct soltab;

/* In/out states: high nibble before the hit, low nibble after it. */
#define NMG_RAY_STATE_INSIDE  0x1
#define NMG_RAY_STATE_ON      0x2
#define NMG_RAY_STATE_OUTSIDE 0x4
#define NMG_RAY_STATE_ANY     0x8

#define HMG_INBOUND_STATE(_hm)  (((_hm)->in_out & 0x0f0) >> 4)
#define HMG_OUTBOUND_STATE(_hm) ((_hm)->in_out & 0x0f)

#define HMG_HIT_IN_IN   0x11
#define HMG_HIT_IN_ON   0x12
#define HMG_HIT_IN_OUT  0x14
#define HMG_HIT_ON_IN   0x21
#define HMG_HIT_ON_ON   0x22
#define HMG_HIT_ON_OUT  0x24
#define HMG_HIT_OUT_IN  0x41
#define HMG_HIT_OUT_ON  0x42
#define HMG_HIT_OUT_OUT 0x44
#define HMG_HIT_ANY_ANY 0x88

/* Record kinds (the link's magic). */
#define NMG_HITMISS_HIT    0x48697400U
#define NMG_HITMISS_SUBHIT 0x48696d00U
#define NMG_HITMISS_MISS   0x4d697300U

/* seg_mark of the two vertex hits of an edge along the ray. */
#define SEG_START 0x00696e00
#define SEG_STOP  0x6f757400

/* Manifold-table flag of a face bounding a solid. */
#define NMG_RT_3MANIFOLD 16
#define NMG_RT_SURFACE   4

/* The nmg_debug bit of the ray trace. */
#define NMG_DEBUG_RT_ISECT 0x800000U

struct nmg_hitmiss {
    struct ku_list l; /* magic: the kind */
    struct hit hit;
    fastf_t plane_distance;
    int in_out;
    const uint32_t *in_use;
    vect_t in_normal;
    const uint32_t *out_use;
    vect_t out_normal;
    int seg_mark;
    struct nmg_hitmiss *partner;
};

struct ray_data {
    uint32_t magic; /* NMG_RAY_DATA_MAGIC */
    struct model *rd_model;
    char *rd_manifolds;
    vect_t rd_inv_dir;
    struct xray *rd_ray;
    struct application *rd_ap;
    struct seg *rd_seghead;
    struct soltab *rd_solid;
    const struct kn_tol *rd_tol;
    struct nmg_hitmiss **rd_table; /* one slot per structure index */
    struct ku_list rd_hit;
    struct ku_list rd_miss;
    point_t plane_pt;
    fastf_t rd_plane_dist;
    int rd_subhit;
    int rd_classifying;
    /* Hits on faces that are not 3-manifold: reachable from the table
     * only, kept here so they can be given back. */
    struct ku_list rd_table_only;
    /* Set when geometric trouble (a null normal, an intercept off or not
     * classifiable against its face, a ray in a face's plane) made an
     * element's record a miss: a classifying ray is then inconclusive. */
    int rd_trouble;
    /* Optional hierarchy over the face boxes of one shell (null: every
     * face is tried). */
    struct nmg_rt_face_tree *rd_faces;
};

/* ---- Records (rt_hit.cpp) ---- */

/* A zero-filled record from the calling thread's supply (allocated when
 * the supply is empty). */
struct nmg_hitmiss *nmg_hitmiss_get(void);

/* Gives one unlinked record back to the calling thread's supply. */
void nmg_hitmiss_put(struct nmg_hitmiss *a);

/* Moves every record of rd (its three lists) to the calling thread's
 * supply; the lists are left empty. */
void nmg_rt_give_back(struct ray_data *rd);

/* Clears the table slots of the records on rd's lists, so the table can
 * serve the next ray without zeroing all of it. */
void nmg_rt_clear_table(struct ray_data *rd);

/* Releases the calling thread's supply. */
void nmg_hitmiss_free_thread(void);

/* Records in the calling thread's supply. */
size_t nmg_hitmiss_supply_len(void);

/* Fatal (after the log lines) unless hm is a record of a known kind with
 * a hit_private; file and line name the caller. */
void nmg_ck_hitmiss(const struct nmg_hitmiss *hm, const char *file, int line);
#define NMG_CK_HITMISS(hm) nmg_ck_hitmiss(hm, __FILE__, __LINE__)

/* Checks every record of a list with NMG_CK_HITMISS. */
void nmg_ck_hitmiss_list(const struct ku_list *hd, const char *file, int line);

/* Inserts a into rd_hit before the first record farther along the ray;
 * a becomes kind hit. */
void hit_ins(struct ray_data *rd, struct nmg_hitmiss *a);

/* The name of a state code; "?_?\n" for any other code. */
const char *nmg_rt_inout_str(int code);

/* Trace printing of one record and of a list of records. */
void nmg_rt_pr_hitmiss(const struct nmg_hitmiss *a);
void nmg_rt_pr_hitlist(const struct ku_list *hd);

/* 1 when the ray's line meets the box [min, max] (entry and exit into
 * r_min, r_max), else 0; invdir holds the reciprocal direction. */
int nmg_ray_in_rpp(struct xray *rp, const vect_t invdir, const point_t min, const point_t max);

/* v made unit length by the intersector's rule: left alone when nearly
 * unit already, zero when tiny. */
void nmg_rt_unitize(vect_t v);

/* The outward normal of fu: its face's plane normal, reversed unless fu
 * is OT_SAME with an unflipped face or OT_OPPOSITE with a flipped one. */
void nmg_rt_fu_normal(vect_t n, const struct faceuse *fu);

/* 1 when fu's face bounds a solid: the solid flag without the surface
 * flag (a dangling face carries both) at fu's entry of the table. */
int nmg_rt_is_3manifold(const struct ray_data *rd, const struct faceuse *fu);

/* ---- In/out state of vertex and edge hits (rt_state.cpp) ---- */

/* The state, uses and normals of a hit inside eu's edge: 0, or -1 when
 * the inbound face has a null normal (nothing usable was set). */
int edge_hit_ray_state(struct ray_data *rd, const struct edgeuse *eu, struct nmg_hitmiss *rec);

/* The same for a hit on vu's vertex (hit_dist, hit_point and hit_private
 * already set); always 0. */
int vertex_neighborhood(struct ray_data *rd, const struct vertexuse *vu, struct nmg_hitmiss *rec);

/* ---- NURBS faces (rt_snurb.cpp) ---- */

/* Records the hits of the ray on fu's NURBS surface inside its trimming
 * loops (none when it is missed). */
void isect_ray_snurb_face(struct ray_data *rd, const struct faceuse *fu,
                          const struct face_g_snurb *fg);

/* ---- The intersector (rt_isect.cpp) ---- */

/* Intersects the ray of rd with every shell of the model whose box it
 * meets.  The caller filled rd up to the zero-filled table, made the three
 * lists empty and set classifying_ray. */
void nmg_isect_ray_model(struct ray_data *rd, struct ku_list *vlfree);

/* The same for one shell. */
void nmg_isect_ray_shell(struct ray_data *rd, const struct shell *s, struct ku_list *vlfree);

/* ---- Face-box hierarchy (rt_tree.cpp) ---- */

/* A hierarchy over the boxes (grown by dist) of s's faces, for rays that
 * meet few of many faces: with it nmg_isect_ray_shell tries, in list order,
 * only the faces whose grown box the ray's line meets, which gives the same
 * hit list as trying every face (a face whose grown box the line misses
 * gets only miss records).  It reflects s as built: rebuild it after s
 * changes.  Its scratch space makes it one thread's at a time. */
struct nmg_rt_face_tree *nmg_rt_face_tree_build(const struct shell *s, const struct kn_tol *tol);
void nmg_rt_face_tree_free(struct nmg_rt_face_tree *t);

/* The shell t was built over. */
const struct shell *nmg_rt_face_tree_shell(const struct nmg_rt_face_tree *t);

/* The faceuses (OT_OPPOSITE ones excepted) whose grown box the ray of rd
 * meets, in s's list order, into t's scratch: their count; *out points to
 * them. */
int nmg_rt_face_tree_query(struct nmg_rt_face_tree *t, struct ray_data *rd,
                           const struct faceuse *const **out);

/* The faceuses (OT_OPPOSITE ones excepted) whose grown box, grown again
 * by margin, holds pt, in s's list order, into t's scratch: their count;
 * *out points to them. */
int nmg_rt_face_tree_near_point(struct nmg_rt_face_tree *t, const point_t pt, double margin,
                                const struct faceuse *const **out);

/* ---- Point classification by one ray (class_ray.cpp) ---- */

/* The class of rp's origin against s from the nearest hits of the ray's
 * line on either side of it: NMG_CLASS_AinB, NMG_CLASS_AonBanti,
 * NMG_CLASS_AoutB, or NMG_CLASS_Unknown when they disagree or are
 * ambiguous.  A tiny direction component of rp is set to 0. */
int nmg_class_ray_vs_shell(struct xray *rp, const struct shell *s, int in_or_out_only,
                           struct ku_list *vlfree, const struct kn_tol *tol);

KORVID_END_C

#endif /* VOZIVA_NMG_RT_H */
