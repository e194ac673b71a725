/*
 * brep_shot.h: the ray slots of a prepared B-rep solid (shot, surface
 * parameters, curvature) and the candidate-hit record and per-leaf Newton
 * search they are made of.
 *
 * Invariant: the shot only reads the prepared state; its working lists
 * are per thread and reused, and the pseudo-random nudges of a search are
 * seeded from the ray and the leaf, so the same ray gives the same
 * segments on every thread.
 */
#ifndef BREP_SHOT_H
#define BREP_SHOT_H

#include <vector>

#include "brep_prep.h"
#include "virer/primitives/brep_ray.h"

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct seg;
struct xray;

enum brep_hit_kind { HIT_INSIDE = 0, HIT_NEAR_EDGE = 2, MISS_NEAR_EDGE = 3, HIT_ON_EDGE = 4 };

struct brep_ray_hit {
    const kon::ON_BrepFace *face;
    double dist;
    kon::ON_3dPoint point;
    kon::ON_3dVector normal; /* unit, outward for the face */
    double uv[2];
    bool trimmed;
    bool close_to_edge;
    brep_hit_kind kind;
    int leaving;       /* D . normal >= 0 */
    int adjacent_face; /* across the closest trim's edge; -99 when none */
};

/* Search statistics of one thread (for benchmarks): Newton iterations of
   searches that recorded a root, the most of one, roots and leaves. */
struct brep_shot_stats {
    long long iterations;
    long long roots;
    int max_iterations;
    long long leaves;
    long long rays;
};

/* The calling thread's statistics (zeroed by the caller when wanted). */
struct brep_shot_stats *rt_brep_shot_stats(void);

/* The cleaned, sorted hits of the ray (origin o, unit direction d) with
   the prepared state, into hits (cleared first). */
void rt_brep_ray_hits(const struct brep_specific *bs, const kon::ON_3dPoint &o,
                      const kon::ON_3dVector &d, std::vector<brep_ray_hit> &hits);

/* The slots: segments appended at seghead's tail; the number of hits
   used (0 for none). */
int rt_brep_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_brep_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_brep_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* Nothing to do: the shot stores every hit's point and final normal. */
void rt_brep_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

#endif /* BREP_SHOT_H */
