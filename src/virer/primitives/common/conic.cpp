/*
 * conic.cpp: refinement of polylines on parabolic and hyperbolic arcs, and
 * closed point loops on ellipses, for the conic shapes' wireframes and
 * tessellations.
 *
 * Invariant: a refinement inserts a node only strictly between the ends
 * of the chord it splits, at the curve's point whose tangent is parallel
 * to that chord, so every node stays on the curve and in order, and each
 * split shortens the chords; with the cap on points per call it always
 * ends, whatever the tolerances.
 */
#include "virer/primitives/common/conic.h"

#include <math.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"

/* A coordinate's rounding, 2^-52 of it, with a margin of 2^8. */
#define CONIC_ROUNDING (256.0 * 2.220446049250313e-16)

#define CONIC_NODE_LABEL "struct rt_pnt_node (KU_ALLOC) approximate curve"

enum { CONIC_Y = 1, CONIC_Z = 2 };

/* The curve refined: a parabola (c == 0) or a hyperbola, in the frame of
 * conic.h, and the tolerances of the call. */
struct conic_curve {
    double r, b, c;
    int hyperbolic;
    double dtol, ntol;
};

struct rt_pnt_node *rt_conic_node(fastf_t y, fastf_t z)
{
    struct rt_pnt_node *n = (struct rt_pnt_node *)ku_calloc(1, sizeof(*n), CONIC_NODE_LABEL);
    KN_VSET(n->p, 0.0, y, z);
    return n;
}

/* The curve's point whose tangent has slope m, into *y, *z; 0 when there
 * is none (a slope the curve never takes, or not a number). */
static int conic_tangent_point(const struct conic_curve *cv, double m, double *y, double *z)
{
    if (!cv->hyperbolic) {
        *y = cv->r * cv->r * m / (2.0 * cv->b);
        *z = cv->b * *y * *y / (cv->r * cv->r) - cv->b;
        return isfinite(*y) && isfinite(*z);
    }
    /* With Z = z + b + c and K = b (b + 2c) / r^2 the branch is
     * Z = sqrt(c^2 + K y^2), of slope K y / Z; slope m is met where
     * Z = c / sqrt(1 - m^2 / K) and y = m Z / K. */
    double K = cv->b * (cv->b + 2.0 * cv->c) / (cv->r * cv->r);
    double q = 1.0 - m * m / K;
    if (!(q > 0.0))
        return 0;
    double Z = cv->c / sqrt(q);
    *y = m * Z / K;
    *z = Z - cv->b - cv->c;
    return isfinite(*y) && isfinite(*z);
}

/* The curve's unit normal direction at (y, z), as (0, n[0], n[1]). */
static void conic_normal(const struct conic_curve *cv, double y, double z, vect_t n)
{
    if (!cv->hyperbolic)
        KN_VSET(n, 0.0, 2.0 * cv->b * y / (cv->r * cv->r), -1.0);
    else
        KN_VSET(n, 0.0, cv->b * (cv->b + 2.0 * cv->c) * y, -cv->r * cv->r * (z + cv->b + cv->c));
    kn_vec_unitize(n);
}

/* Angle between unit vectors; not a number when they cannot be compared. */
static double conic_angle(const vect_t a, const vect_t b)
{
    return fabs(acos(KN_VDOT(a, b)));
}

/* Whether the chord p0-p1 must be split, with the split point in *y, *z. */
static int conic_wants_split(const struct conic_curve *cv, const fastf_t *p0, const fastf_t *p1,
                             double *y, double *z)
{
    double run = p1[CONIC_Y] - p0[CONIC_Y];
    double m = (p1[CONIC_Z] - p0[CONIC_Z]) / run;
    vect_t chord_n, n0, n1;

    if (!conic_tangent_point(cv, m, y, z))
        return 0;
    /* strictly inside: a point onto an end would split the chord into
     * itself for ever */
    if (!(*y > fmin(p0[CONIC_Y], p1[CONIC_Y]) && *y < fmax(p0[CONIC_Y], p1[CONIC_Y])))
        return 0;
    double d = fabs(m * (*y - p0[CONIC_Y]) - (*z - p0[CONIC_Z])) / sqrt(m * m + 1.0);
    if (d > cv->dtol)
        return 1;
    KN_VSET(chord_n, 0.0, m, -1.0);
    kn_vec_unitize(chord_n);
    conic_normal(cv, p0[CONIC_Y], p0[CONIC_Z], n0);
    conic_normal(cv, p1[CONIC_Y], p1[CONIC_Z], n1);
    return conic_angle(chord_n, n0) > cv->ntol || conic_angle(chord_n, n1) > cv->ntol;
}

/*
 * Passes over the chords between pts and its old successor, each pass
 * splitting every chord that fails the tests once (a chord's split point
 * depends on its ends only, so this inserts the same points as splitting
 * depth first), until no chord fails or the cap is reached.  Spreading
 * the splits pass by pass keeps a capped result even along the curve.
 */
static int conic_refine(struct rt_pnt_node *pts, const struct conic_curve *cv, const char *who)
{
    struct rt_pnt_node *end = pts->next;
    int inserted = 0, capped = 0;
    const int budget = RT_CONIC_MAX_POINTS - 2;

    for (;;) {
        int split = 0;
        for (struct rt_pnt_node *p = pts; p != end && !capped;) {
            struct rt_pnt_node *q = p->next;
            double y, z;
            if (conic_wants_split(cv, p->p, q->p, &y, &z)) {
                if (inserted >= budget) {
                    capped = 1;
                    break;
                }
                struct rt_pnt_node *n = rt_conic_node(y, z);
                n->next = q;
                p->next = n;
                inserted++;
                split++;
            }
            p = q;
        }
        if (capped || split == 0)
            break;
    }
    if (capped)
        ku_log("%s: %d points on one curve, tolerance not reached\n", who, RT_CONIC_MAX_POINTS);
    return inserted;
}

int rt_parabola_subdivide(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol, fastf_t ntol)
{
    struct conic_curve cv = { r, b, 0.0, 0, dtol, ntol };

    if (!pts || !pts->next)
        return 0;
    return conic_refine(pts, &cv, "rt_parabola_subdivide");
}

int rt_hyperbola_subdivide(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c, fastf_t dtol,
                           fastf_t ntol)
{
    struct conic_curve cv = { r, b, c, 1, dtol, ntol };

    if (!pts || !pts->next)
        return 0;
    return conic_refine(pts, &cv, "rt_hyperbola_subdivide");
}

void rt_ell_loop(fastf_t *out, const point_t centre, const vect_t A, const vect_t B, int n)
{
    const double step = 6.283185307179586 / n;
    double theta = 0.0;
    int i;

    if (n < 1)
        return;
    for (i = 0; i < n; i++) {
        double c = cos(theta), s = sin(theta);
        KN_VJOIN2(&out[3 * i], centre, c, A, s, B);
        theta += step;
    }
    KN_VMOVE(&out[3 * n], &out[0]);
}

int rt_conic_resolvable(const point_t lo, const point_t hi, const struct kn_tol *tol,
                        const char *who)
{
    double far = 0.0;

    for (int k = 0; k < 3; k++)
        far = fmax(far, fmax(fabs(lo[k]), fabs(hi[k])));
    if (far * CONIC_ROUNDING < tol->dist)
        return 1;
    ku_log("%s: coordinates up to %g cannot be resolved to the distance tolerance %g\n", who, far,
           tol->dist);
    return 0;
}
