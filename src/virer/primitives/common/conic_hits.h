/*
 * primitives/common/conic_hits.h: the candidate hits of one shot at a
 * conic shape, counted in its local frame: the ray taken into the frame,
 * each hit recorded with its local point, and two hits made a segment.
 *
 * Invariant: a conic_hits lives in the caller's frame for one shot and
 * holds at most three hits (a solid of one curved surface and flat faces
 * is crossed at most that often by a ray counted once per surface).
 * Private to the library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_CONIC_HITS_H
#define VIRER_PRIMITIVES_COMMON_CONIC_HITS_H

#include "kn/vmath.h"
#include "virer/rt_ray.h"

struct application;
struct seg;
struct soltab;
struct xray;

/* The candidate hits of one shot, in the caller's storage. */
struct conic_hits {
    struct hit h[3];
    int n;
};

/* The ray's start P and direction D in the frame p' = SoR (p - V). */
void rt_conic_local(const point_t V, const mat_t SoR, const struct xray *rp, vect_t P, vect_t D);

/* Record the hit at k on surface surfno, with Q = P + k D kept in its
 * private vector; fatal past three hits. */
void rt_conic_record(struct conic_hits *hits, double k, const vect_t P, const vect_t D, int surfno);

/* The hit at k would lie at local Q. */
static inline void rt_conic_at(vect_t Q, double k, const vect_t P, const vect_t D)
{
    KN_VJOIN1(Q, P, k, D);
}

/* Exactly two hits make a segment of stp, nearer first (the second the
 * entry on equal distances), appended to seghead: 2; any other count: 0. */
int rt_conic_finish(const struct conic_hits *hits, struct soltab *stp, struct application *ap,
                    struct seg *seghead);

#endif /* VIRER_PRIMITIVES_COMMON_CONIC_HITS_H */
