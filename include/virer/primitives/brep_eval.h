/*
 * virer/primitives/brep_eval.h: the small numerical routines over NURBS
 * surfaces and trims that the B-rep primitive and the B-rep mesher share:
 * boxes of a surface over a parameter rectangle, the middle interior knot
 * of an interval, normals that cope with singular points, the singular
 * side of a parameter point, the closest trim parameter to a point, and a
 * ray as the meeting line of two planes
 * (primitives/brep/brep_eval.cpp).
 *
 * Invariant: the box and knot routines keep scratch state per worker:
 * a table of 1024 slots indexed by ku_parallel_id for the library's
 * workers, and a slot of its own for every other thread (id 0 is shared
 * by the main thread and every thread the library did not start, and ids
 * beyond the table have no slot), so no two running threads ever share a
 * slot.  The knot routine's span cache is keyed by build, never by
 * surface address alone: it is reused only between
 * brep_eval_build_begin and brep_eval_build_end on the same thread and
 * for the same surface, so a surface allocated where a freed one lived
 * never meets stale spans.  No routine here changes the geometry it is
 * given; none reaches the fatal-error path except through the allocator.
 *
 * Sides: 0 south (v start), 1 east (u end), 2 north (v end), 3 west
 * (u start).  Evaluation sides: 0 default, 1 to 4 the quadrants.
 */
#ifndef VIRER_PRIMITIVES_BREP_EVAL_H
#define VIRER_PRIMITIVES_BREP_EVAL_H

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_interval.h"
#include "nurbs/kon_point.h"

namespace kon {
class ON_BrepTrim;
class ON_Surface;
} // namespace kon

/* A ray for the plane pair: origin and direction (need not be unit). */
struct brep_ray {
    kon::ON_3dPoint m_origin;
    kon::ON_3dVector m_dir;
};

/* Results of brep_trim_closest_search below the top level. */
#define BREP_TRIM_NOT_HERE (-2.0) /* the closest point is not in this interval */

/* Starts a build (one face's surface tree) on the calling thread: the span
 * cache of the thread's slot is emptied and keyed by a new build number.
 * Until brep_eval_build_end, surface_interior_knot reuses the spans of the
 * surface it last saw there.  Without a build begun it refills on every
 * call.  The surfaces seen must stay alive until brep_eval_build_end. */
void brep_eval_build_begin(void);

/* Ends the calling thread's build: the span cache is never reused again. */
void brep_eval_build_end(void);

/* The up to two pieces of u (pieces[0][*]) and of v (pieces[1][*]) inside
 * the domain of a surface closed in that direction: an interval running
 * past the domain's end wraps onto its start, one at least as long as the
 * domain is the domain.  Pieces not needed are unset; a direction that is
 * not closed keeps its interval as the first piece. */
void wrap_closed_intervals(const kon::ON_Surface *surface, const kon::ON_Interval &u,
                           const kon::ON_Interval &v, kon::ON_Interval pieces[2][2]);

/* The model-space box of surface over u x v (pieces wrapped as above, each
 * cut from a per-slot scratch copy) into bbox, grown into what bbox holds
 * when grow is set.  False only when a piece's box fails; pieces that
 * cannot be cut are skipped, and a surface of an unknown class writes
 * "Unknown Surface Type" to the standard error stream per piece. */
bool surface_subdomain_bbox(const kon::ON_Surface *surface, const kon::ON_Interval &u,
                            const kon::ON_Interval &v, kon::ON_BoundingBox &bbox, bool grow);

/* The middle distinct knot (span end) of direction dir strictly inside
 * interval, into knot; on a surface closed in dir, the domain's start
 * (else end) when it lies strictly inside.  False, knot untouched, when
 * there is none. */
bool surface_interior_knot(const kon::ON_Surface *surface, int dir,
                           const kon::ON_Interval &interval, double &knot);

/* The point and unit normal at (u, v); where the normal cannot be
 * evaluated near a singular side (within 0.001) the evaluation at that
 * side's domain corner (sides 0, 3: both starts; 1, 2: both ends), else
 * the first of the four quadrant evaluations that succeeds.  False when
 * every attempt fails. */
bool brep_surface_normal(const kon::ON_Surface *surface, double u, double v, kon::ON_3dPoint &point,
                         kon::ON_3dVector &normal, int side = 0, int *hint = nullptr);

/* The singular side (0 to 3) that (u, v) lies within tol of, or -1. */
int surface_singular_side(const kon::ON_Surface *surface, double u, double v, double tol);

/* The parameter on trim (inside *range when given, else its domain) whose
 * surface point is closest to point, into *t.  False without t or trim,
 * when the trim has no surface, or when within_distance > 0 and the
 * distance found exceeds it (t still set, except for a singular trim,
 * which answers the range's start without a search). */
bool brep_trim_closest_param(double *t, const kon::ON_BrepTrim *trim, const kon::ON_3dPoint &point,
                             double within_distance, const kon::ON_Interval *range = nullptr);

/* The bisecting search behind brep_trim_closest_param over [a, b]: the
 * distance found (t set), or BREP_TRIM_NOT_HERE below depth 0 when the
 * closest point lies outside the interval. */
double brep_trim_closest_search(double *t, const kon::ON_BrepTrim *trim, double a, double b,
                                const kon::ON_3dPoint &point, double within, int depth,
                                bool forced);

/* Two planes whose meeting line is the ray's: unit n1 with offset d1, n2
 * = n1 x dir with offset d2; X lies on plane k when nk . X + dk = 0. */
void brep_ray_planes(const brep_ray &ray, kon::ON_3dVector &n1, double &d1, kon::ON_3dVector &n2,
                     double &d2);

#endif /* VIRER_PRIMITIVES_BREP_EVAL_H */
