/*
 * virer/primitives/bot_ray.h: the ray-tracing group of the triangle-mesh
 * row: the prepared state bot_specific, the prepared triangle records of
 * both precisions, the slots (bot/bot_prep.cpp, bot/bot_shot.cpp), the
 * segment makers by mode (bot/bot_segs.cpp) and the large-mesh engine
 * (bot/bot_engine.cpp).
 *
 * Invariant: a prepared state owns copies of everything it reads (vertex
 * table, thickness, face modes) and keeps no pointer into the record it
 * was prepared from.  Every shot path (whole mesh, pieces, engine) tests a
 * triangle with the one watertight test on the state's vertex copy, so
 * they agree ray for ray; hit_private of a hit always points at a
 * prepared triangle of the state.
 */
#ifndef VIRER_PRIMITIVES_BOT_RAY_H
#define VIRER_PRIMITIVES_BOT_RAY_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "kn/vmath.h"
#include "virer/primitives/bot.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct ku_bitv;
struct rt_htbl;
struct rt_i;
struct rt_piecelist;
struct rt_piecestate;
struct seg;
struct soltab;
struct xray;

/* A prepared triangle, double precision. */
struct tri_specific_double {
    double tri_A[3];
    double tri_BA[3];      /* B - A */
    double tri_CA[3];      /* C - A */
    double tri_wn[3];      /* (B - A) x (C - A) */
    double tri_N[3];       /* unit normal, reversed for clockwise meshes */
    double *tri_normals;   /* 9: vertex normals of A, B, C; or null */
    int tri_surfno;        /* face number */
    int tri_v[3];          /* indices of A, B, C in the state's vertex copy */
    struct tri_specific_double *tri_forw;
};

/* A prepared triangle, single precision; vertex normals as 127 x the
 * component, truncated toward zero. */
struct tri_specific_float {
    float tri_A[3];
    float tri_BA[3];
    float tri_CA[3];
    float tri_wn[3];
    float tri_N[3];
    signed char *tri_normals;
    int tri_surfno;
    int tri_v[3];
    struct tri_specific_float *tri_forw;
};

/* The prepared state of a mesh. */
struct bot_specific {
    unsigned char bot_mode;
    unsigned char bot_orientation;
    unsigned char bot_flags;      /* RT_BOT_USE_FLOATS picks the record type */
    size_t bot_ntri;              /* triangles kept */
    fastf_t *bot_thickness;       /* bot_nfaces entries, or null */
    struct ku_bitv *bot_facemode; /* or null */
    void *bot_facelist;           /* newest first: the last kept face leads */
    void **bot_facearray;         /* kept triangles in face order (pieces, engine) */
    size_t bot_tri_per_piece;
    void *tie;                    /* large-mesh engine (struct bot_engine), or null */
    /* storage of this library's own */
    size_t bot_nfaces;            /* faces of the record prepared */
    void *bot_tris;               /* one block of bot_ntri triangle records */
    void *bot_normals;            /* one block of vertex normals, or null */
    void *bot_vertices;           /* 3 per vertex, in the record precision */
    size_t bot_nvertices;
    fastf_t bot_toler;            /* edge slack of the shared test; kept 0 */
    fastf_t bot_los;              /* max(dist, 1e-77): the slack's box margin */
    fastf_t bot_dist;             /* the instance's distance tolerance */
};

/* Process-wide tuning values, fixed at load. */
extern const size_t rt_bot_piece_min_faces; /* 32 */
extern const size_t rt_bot_piece_size;      /* 4 */
extern const long long rt_bot_engine_min_faces; /* 16: the engine's default */

/* ---- bot_prep.cpp ---- */

/* The box of every face's corners (faces with a bad index or a
 * non-finite corner count nothing), each axis thinner than 1e-77 widened
 * by 1e-77 on both sides; tol unused.  0. */
int rt_bot_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

/* Prepare the mesh of ip on stp: 0, or -1 with a message (no faces, a bad
 * vertex index, a mode outside 1..4, every face degenerate); 1 when the
 * box cannot be made.  ip is not changed (its tie field stays null). */
int rt_bot_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

/* Ask the system to back the whole pages of block [p, p + bytes), not
 * yet touched, with large pages where it can (fewer faults when the
 * block is first written); a hint only, ignored for small blocks. */
void rt_bot_advise_pages(void *p, size_t bytes);

/* Release the prepared state of stp (engine first) and null st_specific. */
void rt_bot_free(struct soltab *stp);

/* Bytes held by the prepared state of stp (triangles, vertex copy,
 * tables, engine), for measurements. */
size_t rt_bot_prepared_bytes(const struct soltab *stp);

/* Verify stp; prints nothing. */
void rt_bot_print(const struct soltab *stp);

/* ---- bot_shot.cpp ---- */

/* Segments of the ray through the whole mesh (engine when prepared);
 * the number of hits they use, 0 for a miss or a missing argument. */
int rt_bot_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);

/* Collect the hits of the listed pieces into psp's table, measured from
 * the caller's ray start; the number of hits added.  Makes no segment. */
int rt_bot_piece_shot(struct rt_piecestate *psp, struct rt_piecelist *plp, double dist_corr,
                      struct xray *rp, struct application *ap, struct seg *seghead);

/* Sort psp's collected hits and make their segments once. */
void rt_bot_piece_hitsegs(struct rt_piecestate *psp, struct seg *seghead, struct application *ap);

/* hit_point from hit_dist; the interpolated vertex normal when in use. */
void rt_bot_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

/* Flat: both curvatures 0, a direction perpendicular to the normal. */
void rt_bot_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);

/* Verifies its arguments; the uv record is left unchanged. */
void rt_bot_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);

/* ---- bot_segs.cpp ---- */

/* Segments from the sorted hits tbl->hits[0 .. end-1] (the table may grow
 * by the closing hit of an odd solid, and loses the hits removed):
 * plate rules in modes 3 and 4, else surface or solid rules.  The number
 * of hits the segments use. */
int rt_bot_makesegs(struct rt_htbl *tbl, struct soltab *stp, struct xray *rp,
                    struct application *ap, struct seg *seghead);

/* The first segments of an oriented solid or a surface from the hits tbl->hits[0 ..
 * end-1], sorted, with distances from the caller's start, of which every
 * hit nearer than complete is known: when they decide the first
 * partition the boolean evaluation keeps, the segments up to that one
 * are appended (distances + shift: from the shot ray's start) and the
 * number of hits they use returned; else 0, with *need the completeness
 * that would decide it if no nearer hit turned up (infinity: more hits
 * needed).  The hits stay; the table may grow. */
int rt_bot_first_segs(struct rt_htbl *tbl, struct soltab *stp, struct application *ap,
                      struct seg *seghead, double complete, double shift, double *need);

/* ---- bot_prep.cpp (the engine switch) ---- */

/* The face count from which preparation uses the engine: the leading
 * decimal number of VIRER_BOT_MINTIE (0 or below, or no number: never),
 * rt_bot_engine_min_faces when it is unset. */
long long rt_bot_mintie(void);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_BOT_RAY_H */
