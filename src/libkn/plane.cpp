/*
 * plane.cpp: tolerant intersections of lines, segments and planes, plane
 * construction, box classification and plane/box transformation.
 *
 * Invariant: pure functions of their arguments; side effects are only log
 * traces under KU_DEBUG_MATH and fatal errors for inputs that callers must
 * never pass (zero directions, broken internal consistency, bad tol).
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kn/plane.h"
#include "kn/line.h"

#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"

#define MATH_TRACE (ku_debug & KU_DEBUG_MATH)

/* Quotient with the guards of the line-line closest-point solution:
 * a vanishing denominator gives a huge value, a vanishing numerator zero,
 * both vanishing one; the guarded operand is cleared. */
static fastf_t plane_guarded_quotient(fastf_t *num, fastf_t *den)
{
    // Both flags are taken before either operand is cleared. The operands come by pointer, so the
    // caller goes on with the cleared values: kn_isect_line3_line3() passes the same den twice and
    // later derives its scale from it.
    int nz = KN_ZERO(*num), dz = KN_ZERO(*den);

    if (dz && !nz) {
        *den = 0.0;
        return 1e73;
    }
    if (nz && !dz) {
        *num = 0.0;
        return 0.0;
    }
    if (nz && dz) {
        *num = 0.0;
        *den = 0.0;
        return 1.0;
    }
    return *num / *den;
}

// Results are signed distances, not multiples of the direction vectors. For crossing lines t runs
// from p along pdir and u from q along qdir. For collinear lines both run from p along pdir: t
// locates q and u locates q + qdir. With p at the origin, pdir=(2,0,0), q=(5,0,0) and qdir=(1,0,0)
// they are 5 and 6. For parallel or skew lines both stay 0.
int kn_isect_line3_line3(fastf_t *t, fastf_t *u, const point_t p, const vect_t pdir,
                         const point_t q, const vect_t qdir, const struct kn_tol *tol)
{
    if (tol->dist_sq > KN_MAGSQ(pdir) || tol->dist_sq > KN_MAGSQ(qdir)) {
        ku_log("  p0 = %g %g %g\n", p[0], p[1], p[2]);
        ku_log("pdir = %g %g %g\n", pdir[0], pdir[1], pdir[2]);
        ku_log("  q0 = %g %g %g\n", q[0], q[1], q[2]);
        ku_log("qdir = %g %g %g\n", qdir[0], qdir[1], qdir[2]);
        ku_bomb(
            "kn_isect_line3_line3(): input vector(s) 'pdir' and/or 'qdir' is zero magnitude.\n");
    }

    *t = 0.0;
    *u = 0.0;

    point_t p1, q1;
    KN_VADD2(p1, p, pdir);
    KN_VADD2(q1, q, qdir);

    if (kn_lseg3_lseg3_parallel(p, p1, q, q1, tol)) {
        // The distance is checked both ways, because the two ends of a short vector can lie within
        // tolerance of a long line while the far end of the long vector strays from the short
        // one's line.
        int colinear = kn_distsq_line3_pnt3(q, qdir, p) < tol->dist_sq &&
                       kn_distsq_line3_pnt3(q, qdir, p1) < tol->dist_sq &&
                       kn_distsq_line3_pnt3(p, pdir, q) < tol->dist_sq &&
                       kn_distsq_line3_pnt3(p, pdir, q1) < tol->dist_sq;
        if (!colinear)
            return KN_LINES_PARALLEL;

        vect_t pq, qp1;
        KN_VSUB2(pq, p, q);
        fastf_t tv = KN_MAGNITUDE(pq);
        // pq points from q to p, so a positive product means q lies behind p and the distance
        // turns negative. The test for qp1 below has the opposite sense because that vector starts
        // at p.
        if (KN_VDOT(pq, pdir) > KN_NEAR_ZERO)
            tv = -tv;
        KN_VSUB2(qp1, q1, p);
        fastf_t uv = KN_MAGNITUDE(qp1);
        if (KN_VDOT(pdir, qp1) < -KN_NEAR_ZERO)
            uv = -uv;
        *t = tv;
        *u = uv;
        return KN_LINES_COLLINEAR;
    }

    // Least-squares solution for the closest points p + s*pdir and q + v*qdir. With p=(0,0,0),
    // pdir=(2,0,0), q=(4,-3,0), qdir=(0,1,0): den=4, sn=8 and tn=12, so s=2 and v=3, and the
    // distances returned are 4 and 3.
    vect_t w;
    KN_VSUB2(w, p, q);
    fastf_t A = KN_VDOT(pdir, pdir), B = KN_VDOT(pdir, qdir), C = KN_VDOT(qdir, qdir);
    fastf_t D = KN_VDOT(w, pdir), E = KN_VDOT(w, qdir);
    fastf_t den = A * C - B * B;
    fastf_t sn = B * E - C * D;
    fastf_t tn = A * E - B * D;

    // These two calls must precede the computation of k and g, since they may clear sn, tn and
    // den.
    fastf_t s = plane_guarded_quotient(&sn, &den);
    fastf_t v = plane_guarded_quotient(&tn, &den);
    fastf_t k = KN_ZERO(den) ? 1e73 : 1.0 / den;

    // g is the vector between the two closest points; the lines count as crossing only if it is no
    // longer than the tolerance distance.
    vect_t g;
    for (int i = 0; i < 3; i++)
        g[i] = w[i] + k * (sn * pdir[i] - tn * qdir[i]);
    if (KN_MAGSQ(g) > tol->dist_sq)
        return KN_LINES_SKEW;

    *t = KN_MAGNITUDE(pdir) * s;
    *u = KN_MAGNITUDE(qdir) * v;
    return KN_LINES_CROSS;
}

// Solves p + t*d = a + u*c by Cramer's rule. For crossing lines dist holds t and u as multiples of
// d and c, not lengths. For collinear lines both are multiples of d, locating a and a + c as seen
// from p. For parallel lines dist is not written.
int kn_isect_line2_line2(fastf_t dist[2], const point2d_t p, const vect2d_t d, const point2d_t a,
                         const vect2d_t c, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    if (MATH_TRACE)
        ku_log("kn_isect_line2_line2() p=(%g, %g), d=(%g, %g)\n\t\t\ta=(%g, %g), c=(%g, %g)\n",
               p[0], p[1], d[0], d[1], a[0], a[1], c[0], c[1]);

    vect2d_t h;
    KN_V2SUB2(h, a, p);
    fastf_t det = c[0] * d[1] - d[0] * c[1];
    fastf_t det1 = c[0] * h[1] - c[1] * h[0];

    // The unit copies, padded with z = 0, serve only the angle tests. The solution itself uses the
    // unscaled d, c and h, so that t and u stay multiples of the given vectors.
    vect_t ud = { d[0], d[1], 0.0 }, uc = { c[0], c[1], 0.0 }, uh = { h[0], h[1], 0.0 };
    kn_vec_unitize(ud);
    kn_vec_unitize(uc);
    kn_vec_unitize(uh);

    if (fabs(KN_VDOT(uc, ud)) >= tol->para || KN_NEAR_EQUAL(det, 0.0, 1e-14)) {
        // Parallel lines are called apart only if the offset h is clearly not along c by both
        // tests. When p equals a, h is zero and so is det1, which leads to the collinear branch.
        if (fabs(KN_VDOT(uh, uc)) < tol->para && !KN_NEAR_EQUAL(det1, 0.0, 1e-14)) {
            if (MATH_TRACE)
                ku_log("\tparallel, not co-linear.  det=%e, det1=%g\n", det, det1);
            return KN_LINES2_PARALLEL;
        }
        // Dividing by the larger component of d avoids a zero divisor for axis-aligned lines:
        // d=(0,2) must use the y values.
        if (fabs(d[0]) >= fabs(d[1])) {
            dist[0] = h[0] / d[0];
            dist[1] = (h[0] + c[0]) / d[0];
        } else {
            dist[0] = h[1] / d[1];
            dist[1] = (h[1] + c[1]) / d[1];
        }
        if (MATH_TRACE)
            ku_log("\tcollinear, t = %g, u = %g\n", dist[0], dist[1]);
        return KN_LINES2_COLLINEAR;
    }

    if (MATH_TRACE)
        ku_log("\thx=%g, hy=%g, det=%g, det1=%g, det2=%g\n", h[0], h[1], det, det1,
               d[0] * h[1] - d[1] * h[0]);
    // With p=(0,0), d=(2,0), a=(4,-3), c=(0,1): det=-2 and det1=-4, giving t=2 and u=3, the point
    // (4,0).
    fastf_t inv = 1.0 / det;
    dist[0] = det1 * inv;
    dist[1] = (h[1] * d[0] - h[0] * d[1]) * inv;
    if (MATH_TRACE)
        ku_log("\tintersection, t = %g, u = %g\n", dist[0], dist[1]);
    return KN_LINES2_CROSS;
}

// Exits of kn_isect_line2_lseg2() pass through here, so the trace shows the final dist and code
// together.
static int plane_line2_lseg2_ret(const fastf_t dist[2], int ret)
{
    if (MATH_TRACE)
        ku_log("kn_isect_line2_lseg2() dist[0]=%g, dist[1]=%g, ret=%d\n", dist[0], dist[1], ret);
    return ret;
}

static fastf_t plane_dist2_sq(const point2d_t a, const point2d_t b)
{
    vect2d_t d;
    KN_V2SUB2(d, a, b);
    return KN_V2MAGSQ(d);
}

// The line p + t*pdir is unbounded, while the segment runs from a to a + adir. On a crossing,
// dist[0] is the multiple of pdir and dist[1] that of adir, with 0 at a and 1 at b. In the
// collinear case both entries locate a and b along the line instead.
int kn_isect_line2_lseg2(fastf_t dist[2], const point2d_t p, const vect2d_t pdir, const point2d_t a,
                         const vect2d_t adir, const struct kn_tol *tol)
{
    int trace = MATH_TRACE;

    KN_CK_TOL(tol);
    if (trace)
        ku_log(
            "kn_isect_line2_lseg2() p=(%g, %g), pdir=(%g, %g)\n\t\t\ta=(%g, %g), adir=(%g, %g)\n",
            p[0], p[1], pdir[0], pdir[1], a[0], a[1], adir[0], adir[1]);

    // A segment no longer than the tolerance has no usable direction, so it is turned away before
    // anything is stored in dist.
    if (tol->dist_sq >= KN_V2MAGSQ(adir))
        return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_DEGENERATE);

    point2d_t b;
    KN_V2ADD2(b, a, adir);

    // Collinearity is settled by distance first, as the angle test in kn_isect_line2_line2() knows
    // nothing of how far the ends stray. If only one end is near the line, the general solution
    // decides.
    if (kn_distsq_line2_pnt2(p, pdir, a) <= tol->dist_sq) {
        fastf_t bd = kn_distsq_line2_pnt2(p, pdir, b);
        if (trace)
            ku_log("b=(%g, %g), b_dist_sq=%g\n", b[0], b[1], bd);
        if (bd <= tol->dist_sq) {
            if (trace)
                ku_log("kn_isect_line2_lseg2() pnts A and B within tol of line\n");
            dist[0] = kn_dist_pnt2_along_line2(p, pdir, a);
            dist[1] = kn_dist_pnt2_along_line2(p, pdir, b);
            return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_COLLINEAR);
        }
    }

    int r = kn_isect_line2_line2(dist, p, pdir, a, adir, tol);
    if (r == KN_LINES2_PARALLEL)
        return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_MISS);

    if (r == KN_LINES2_COLLINEAR) {
        // dist is in multiples of pdir, so the tolerance length is divided by its magnitude: 0.005
        // with a pdir of length 10 becomes 0.0005.
        fastf_t k = tol->dist / KN_V2MAGNITUDE(pdir);
        if (trace)
            ku_log("kn_isect_line2_lseg2() dtol=%g, dist[0]=%g, dist[1]=%g\n", k, dist[0], dist[1]);
        for (int i = 0; i < 2; i++) {
            if (KN_NEAR_EQUAL(dist[i], 0.0, k))
                dist[i] = 0.0;
            else if (KN_NEAR_EQUAL(dist[i], 1.0, k))
                dist[i] = 1.0;
        }
        return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_COLLINEAR);
    }

    // The same crossing is rebuilt from each line. If either version comes within tolerance of an
    // end, dist[1] snaps to that end; b is tested last and wins if both apply.
    point2d_t hit, other;
    KN_V2JOIN1(hit, p, dist[0], pdir);
    KN_V2JOIN1(other, a, dist[1], adir);
    if (plane_dist2_sq(hit, a) < tol->dist_sq || plane_dist2_sq(other, a) < tol->dist_sq)
        dist[1] = 0.0;
    if (plane_dist2_sq(hit, b) < tol->dist_sq || plane_dist2_sq(other, b) < tol->dist_sq)
        dist[1] = 1.0;

    fastf_t f = 0.0;
    int s = kn_isect_pnt2_lseg2(&f, a, b, hit, tol);
    if (trace) {
        fprintf(stderr, "%s (%.6f, %.6g)\n", "a", a[0], a[1]);
        fprintf(stderr, "%s (%.6f, %.6g)\n", "hit", hit[0], hit[1]);
        fprintf(stderr, "%s (%.6f, %.6g)\n", "b", b[0], b[1]);
        ku_log("kn_isect_pnt2_lseg2() hit2d=(%g, %g) ab_dist=%g, ret=%d\n", hit[0], hit[1], f, s);
        ku_log("\tother hit2d=(%g, %g)\n", other[0], other[1]);
    }

    // Here only the sign of f matters: negative means the hit lies before a, anything else beyond
    // b.
    if (s <= 0) /* off the line, or on it outside a..b */
        return plane_line2_lseg2_ret(dist, (f < 0.0) ? KN_LINE2_LSEG2_BEFORE_START
                                                     : KN_LINE2_LSEG2_BEYOND_END);
    // Writing the exact 0 or 1 keeps dist[1] consistent with the returned end code, so callers can
    // compare it without a tolerance.
    if (s == KN_PNT_ISECT_AT_A) {
        dist[1] = 0.0;
        return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_AT_START);
    }
    if (s == KN_PNT_ISECT_AT_B) {
        dist[1] = 1.0;
        return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_AT_END);
    }

    // By now the point test has placed the hit within the segment, so a coordinate outside the
    // range of a and b means the computations contradict each other.
    if (!kn_between(a[0], hit[0], b[0], tol) || !kn_between(a[1], hit[1], b[1], tol))
        ku_bomb("kn_isect_line2_lseg2() hit_pt not between A and B!\n");

    // The parameter is classified once more, with the tolerance in units of adir. For k=0.0005,
    // v=0.0004 snaps to 0 and v=0.9996 snaps to 1. The two outside cases go first, which lets the
    // end tests below be one-sided.
    fastf_t k = tol->dist / KN_V2MAGNITUDE(adir);
    if (trace)
        ku_log("kn_isect_line2_lseg2() ctol=%g, dist[1]=%g\n", k, dist[1]);
    fastf_t v = dist[1];
    if (v < -k)
        return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_BEFORE_START);
    if (v - 1.0 > k)
        return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_BEYOND_END);
    if (k > v) {
        dist[1] = 0.0;
        return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_AT_START);
    }
    if (v - 1.0 >= -k) {
        dist[1] = 1.0;
        return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_AT_END);
    }
    return plane_line2_lseg2_ret(dist, KN_LINE2_LSEG2_INSIDE);
}

// Turns the distances of kn_isect_line3_line3() into fractions of the segments, snaps near-end
// values and then checks the range. For crossing segments dist[0] is a fraction of pdir and
// dist[1] of qdir. For collinear ones both are fractions of pdir, locating q and q + qdir. On the
// skew and parallel exits both are 0.
int kn_isect_lseg3_lseg3(fastf_t dist[2], const point_t p, const vect_t pdir, const point_t q,
                         const vect_t qdir, const struct kn_tol *tol)
{
    int trace = MATH_TRACE;

    KN_CK_TOL(tol);
    if (trace)
        ku_log(
            "kn_isect_lseg3_lseg3() p=(%g, %g, %g), pdir=(%g, %g, %g)\n\t\tq=(%g, %g, %g), qdir=(%g, %g, %g)\n",
            p[0], p[1], p[2], pdir[0], pdir[1], pdir[2], q[0], q[1], q[2], qdir[0], qdir[1],
            qdir[2]);

    int r = kn_isect_line3_line3(&dist[0], &dist[1], p, pdir, q, qdir, tol);
    // This range test relies on the KN_LINES codes having KN_LINES_PARALLEL as the lowest and
    // KN_LINES_CROSS as the highest.
    if (r < KN_LINES_PARALLEL || r > KN_LINES_CROSS)
        ku_bomb(
            "kn_isect_lseg3_lseg3() function 'kn_isect_line3_line3' returned an invalid status\n");
    if (r == KN_LINES_SKEW) {
        if (trace)
            ku_log(
                "kn_isect_lseg3_lseg3(): MISS, line segments do not intersect and are not parallel\n");
        return KN_LSEGS_MISS;
    }
    if (r == KN_LINES_PARALLEL) {
        if (trace)
            ku_log(
                "kn_isect_lseg3_lseg3(): MISS, line segments are parallel, i.e. do not intersect\n");
        return KN_LSEGS_PARALLEL;
    }

    fastf_t pmag = KN_MAGNITUDE(pdir), qmag = KN_MAGNITUDE(qdir);
    if (pmag < KN_NEAR_ZERO)
        ku_bomb("kn_isect_lseg3_lseg3(): |p|=0\n");
    if (qmag < KN_NEAR_ZERO)
        ku_bomb("kn_isect_lseg3_lseg3(): |q|=0\n");

    dist[0] /= pmag;
    // In the collinear case the second distance was also measured from p along pdir, so it takes
    // pdir's length as its unit.
    dist[1] /= (r == KN_LINES_COLLINEAR) ? pmag : qmag;
    fastf_t ptol = tol->dist / pmag, qtol = tol->dist / qmag;
    if (trace)
        ku_log("ptol=%g, qtol=%g\n", ptol, qtol);

    // Snapping must come before the range tests below; otherwise segments that touch only at an
    // end within tolerance would be reported as a miss.
    if (KN_NEAR_EQUAL(dist[0], 0.0, ptol))
        dist[0] = 0.0;
    else if (KN_NEAR_EQUAL(dist[0], 1.0, ptol))
        dist[0] = 1.0;

    if (r == KN_LINES_COLLINEAR) {
        if (KN_NEAR_EQUAL(dist[1], 0.0, ptol))
            dist[1] = 0.0;
        else if (KN_NEAR_EQUAL(dist[1], 1.0, ptol))
            dist[1] = 1.0;
        // Collinear segments are apart only if both ends of q's segment lie past the same end of
        // p's. Fractions 2.5 and 3 are apart; -0.5 and 1.5 overlap, since q's segment then covers
        // p's whole length.
        if ((dist[0] > 1.0 + ptol && dist[1] > 1.0 + ptol) ||
            (dist[0] < -ptol && dist[1] < -ptol)) {
            if (trace)
                ku_log(
                    "kn_isect_lseg3_lseg3(): MISS, line segments are collinear but not overlapping!\n");
            return KN_LSEGS_COLLINEAR_APART;
        }
        if (trace)
            ku_log("kn_isect_lseg3_lseg3(): HIT, line segments are collinear and overlapping!\n");
        return KN_LSEGS_OVERLAP;
    }

    if (KN_NEAR_EQUAL(dist[1], 0.0, qtol))
        dist[1] = 0.0;
    else if (KN_NEAR_EQUAL(dist[1], 1.0, qtol))
        dist[1] = 1.0;

    /* A fraction left exactly on the widened bound (-tol or 1 + tol) would
	 * pass the first test but lies outside the segment: a miss too. */
    if (dist[0] < -ptol || dist[0] > 1.0 + ptol || dist[1] < -qtol || dist[1] > 1.0 + qtol ||
        dist[0] < -KN_NEAR_ZERO || dist[0] > 1.0 || dist[1] < -KN_NEAR_ZERO || dist[1] > 1.0) {
        if (trace)
            ku_log(
                "kn_isect_lseg3_lseg3(): MISS, infinite lines intersect but line segments do not!\n");
        return KN_LSEGS_MISS;
    }
    if (trace)
        ku_log("kn_isect_lseg3_lseg3(): HIT, line segments intersect!\n");
    return KN_LSEGS_CROSS;
}

// Treats p and d as a ray: crossings further behind p than the tolerance are misses. t is a
// distance from p, whatever the length of d, and it is also set when the hit falls outside a..b,
// where the code says on which side.
int kn_isect_line_lseg(fastf_t *t, const point_t p, const vect_t d, const point_t a,
                       const point_t b, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    *t = 0.0;

    fastf_t dsq = KN_MAGSQ(d);
    if (KN_NEAR_EQUAL(dsq, 0.0, tol->dist_sq))
        ku_bomb("kn_isect_line_lseg(): ray direction vector zero magnitude\n");

    vect_t ab, ap, bp;
    KN_VSUB2(ab, b, a);
    if (KN_MAGNITUDE(ab) < tol->dist)
        return KN_LINE_LSEG_DEGENERATE;

    KN_VSUB2(ap, a, p);
    KN_VSUB2(bp, b, p);
    // A start point already at an end of the segment is answered first, a before b, so the later
    // cases can take p as distinct from both.
    if (tol->dist_sq > KN_MAGSQ(ap)) {
        *t = KN_MAGNITUDE(ap);
        return KN_LINE_LSEG_AT_A;
    }
    if (tol->dist_sq > KN_MAGSQ(bp)) {
        *t = KN_MAGNITUDE(bp);
        return KN_LINE_LSEG_AT_B;
    }

    if (kn_distsq_line3_pnt3(p, d, a) < tol->dist_sq &&
        kn_distsq_line3_pnt3(p, d, b) < tol->dist_sq) {
        fastf_t K = KN_MAGNITUDE(ap), I = KN_MAGNITUDE(bp);
        if (KN_VDOT(d, ap) < -KN_NEAR_ZERO)
            K = -K;
        if (KN_VDOT(d, bp) < -KN_NEAR_ZERO)
            I = -I;
        if (K < KN_NEAR_ZERO && I < KN_NEAR_ZERO)
            return KN_LINE_LSEG_MISS;
        if (K > KN_NEAR_ZERO) {
            if (I > KN_NEAR_ZERO) {
                *t = (K < I) ? K : I;
                return KN_LINE_LSEG_COLLINEAR;
            }
            if (I < KN_NEAR_ZERO) {
                *t = K;
                return KN_LINE_LSEG_COLLINEAR;
            }
        } else if (K < KN_NEAR_ZERO && I > KN_NEAR_ZERO) {
            *t = I;
            return KN_LINE_LSEG_COLLINEAR;
        }
    }

    fastf_t t1 = 0.0, u1 = 0.0;
    int r = kn_isect_line3_line3(&t1, &u1, p, d, a, ab, tol);
    if (r == KN_LINES_COLLINEAR)
        ku_bomb("kn_isect_line_lseg(): we should have already detected a collinear condition\n");
    if (r < 0) /* skew or parallel apart */
        return KN_LINE_LSEG_MISS;
    if (r != KN_LINES_CROSS)
        ku_bomb("kn_isect_line_lseg(): logic error, should not be here\n");

    // A crossing slightly behind p, within the tolerance, still counts; its distance is reported
    // as positive.
    if (t1 < -tol->dist)
        return KN_LINE_LSEG_MISS;
    *t = fabs(t1);

    // t is a length, so the hit point must be rebuilt with a unit direction; using d itself would
    // overshoot for any d longer than 1.
    vect_t ud;
    point_t hit;
    KN_VMOVE(ud, d);
    kn_vec_unitize(ud);
    KN_VJOIN1(hit, p, *t, ud);

    vect_t ha, hb;
    KN_VSUB2(ha, hit, a);
    KN_VSUB2(hb, hit, b);
    if (tol->dist_sq > KN_MAGSQ(ha))
        return KN_LINE_LSEG_AT_A;
    if (tol->dist_sq > KN_MAGSQ(hb))
        return KN_LINE_LSEG_AT_B;
    // Projections on ab tell the side: hit - a pointing against ab lies before a, and hit - b
    // pointing along ab lies beyond b.
    if (KN_VDOT(ha, ab) < -KN_NEAR_ZERO)
        return KN_LINE_LSEG_BEFORE_A;
    if (KN_VDOT(hb, ab) > KN_NEAR_ZERO)
        return KN_LINE_LSEG_BEYOND_B;
    return KN_LINE_LSEG_INSIDE;
}

// A point x is on the plane when its dot product with the normal equals plane[3]. dist is a
// multiple of dir, not a length: for plane (0,0,1,5), pt=(0,0,1) and dir=(0,0,2) it is 4/2=2, and
// the line leaves through the side the normal points to.
int kn_isect_line3_plane(fastf_t *dist, const point_t pt, const vect_t dir, const plane_t plane,
                         const struct kn_tol *tol)
{
    KN_CK_TOL(tol);

    vect_t u;
    KN_VMOVE(u, dir);
    kn_vec_unitize(u);
    fastf_t h = plane[3] - KN_VDOT(plane, pt);
    fastf_t s = KN_VDOT(plane, dir);
    fastf_t c = KN_VDOT(plane, u);

    // The unnormalized s guards the division, while c makes the angle test independent of the
    // length of dir. A line failing either is treated as parallel, and then only the side of pt
    // matters.
    if (s < -KN_NEAR_ZERO && c < -tol->perp) {
        *dist = h / s;
        return KN_LINE_PLANE_ENTERS;
    }
    if (s > KN_NEAR_ZERO && c > tol->perp) {
        *dist = h / s;
        return KN_LINE_PLANE_LEAVES;
    }
    *dist = 0.0;
    // h is plane[3] minus the height of pt along the normal, so a negative h puts the point above.
    if (h < -tol->dist)
        return KN_LINE_PLANE_ABOVE;
    if (h > tol->dist)
        return KN_LINE_PLANE_BELOW;
    return KN_LINE_PLANE_IN;
}

// The normal is (b-a) x (c-a) scaled to unit length, so swapping b and c flips the plane. For
// (0,0,5), (1,0,5), (0,1,5) the result is (0,0,1,5). On -1 the plane is left unwritten.
int kn_make_plane_3pnts(plane_t plane, const point_t a, const point_t b, const point_t c,
                        const struct kn_tol *tol)
{
    KN_CK_TOL(tol);

    vect_t ba, ca, cb;
    KN_VSUB2(ba, b, a);
    KN_VSUB2(ca, c, a);
    KN_VSUB2(cb, c, b);
    if (tol->dist_sq >= KN_MAGSQ(ba) || tol->dist_sq >= KN_MAGSQ(ca) ||
        tol->dist_sq >= KN_MAGSQ(cb))
        return -1;

    vect_t n;
    KN_VCROSS(n, ba, ca);
    fastf_t mag = KN_MAGNITUDE(n);
    // Distinct points can still be collinear; then the cross product vanishes and there is no
    // normal to scale.
    if (mag <= KN_NEAR_ZERO)
        return -1;
    fastf_t inv = 1.0 / mag;
    KN_VSCALE(plane, n, inv);
    plane[3] = KN_VDOT(plane, a);
    return 0;
}

// Cramer's rule with cross products. The determinant vanishes when the normals do not span space,
// as with two parallel planes; then -1 is returned and pt is not written.
int kn_make_pnt_3planes(point_t pt, const plane_t a, const plane_t b, const plane_t c)
{
    vect_t bc, ca, ab;
    KN_VCROSS(bc, b, c);
    KN_VCROSS(ca, c, a);
    KN_VCROSS(ab, a, b);

    fastf_t det = KN_VDOT(a, bc);
    if (KN_ZERO(det))
        return -1;

    // a[3] is taken as a distance from the origin, so a normal that is not unit length needs its
    // magnitude multiplied in: (2,0,0,3) becomes 2x = 6, the plane x = 3.
    fastf_t da = KN_MAGNITUDE(a) * a[3];
    fastf_t db = KN_MAGNITUDE(b) * b[3];
    fastf_t dc = KN_MAGNITUDE(c) * c[3];
    fastf_t inv = 1.0 / det;
    for (int i = 0; i < 3; i++)
        pt[i] = (da * bc[i] + db * ca[i] + dc * ab[i]) * inv;
    return 0;
}

int kn_halfspace_classify_box(const plane_t plane, const point_t min, const point_t max,
                              const struct kn_tol *tol)
{
    // Zero stands for no corner seen yet, which requires KN_BOX_BELOW and KN_BOX_ABOVE to be
    // nonzero.
    int prev = 0;

    for (int i = 0; i < 8; i++) {
        point_t corner;
        // The three low bits of i select max or min per axis: i=5 takes max x, min y and max z.
        KN_VSET(corner, (i & 1) ? max[0] : min[0], (i & 2) ? max[1] : min[1],
                (i & 4) ? max[2] : min[2]);
        // v is a true distance only for a unit normal. A single corner within tolerance of the
        // plane is enough to call the box straddling, even if the rest lie on one side.
        fastf_t v = KN_VDOT(plane, corner) - plane[3];
        int cls;
        if (v < -tol->dist)
            cls = KN_BOX_BELOW;
        else if (v > tol->dist)
            cls = KN_BOX_ABOVE;
        else
            return KN_BOX_STRADDLES;
        if (prev && cls != prev)
            return KN_BOX_STRADDLES;
        prev = cls;
    }
    return prev;
}

// Moves one point of the plane and the normal separately, then recomputes the offset from both.
// The normal must be unit length for in * in[3] to lie on the plane. A shift of 3 along z takes
// (0,0,1,5) to (0,0,1,8). The moved normal is not rescaled here.
void kn_transform_plane(plane_t out, const mat_t mat, const plane_t in)
{
    point_t on, moved;

    KN_VSCALE(on, in, in[3]);
    KN_MAT4X3PNT(moved, mat, on);
    KN_MAT4X3VEC(out, mat, in);
    out[3] = KN_VDOT(out, moved);
}

// omin and omax are not initialized here, so the caller must set them first. All eight corners are
// moved, because after a rotation any of them can become an extreme.
void kn_transform_bbox(point_t omin, point_t omax, const mat_t mat, const point_t imin,
                       const point_t imax)
{
    for (int i = 0; i < 8; i++) {
        point_t corner, t;
        KN_VSET(corner, (i & 1) ? imax[0] : imin[0], (i & 2) ? imax[1] : imin[1],
                (i & 4) ? imax[2] : imin[2]);
        KN_MAT4X3PNT(t, mat, corner);
        KN_VMINMAX(omin, omax, t);
    }
}

double kn_angle_measure(const vect_t vec, const vect_t x_dir, const vect_t y_dir)
{
    // Negating both arguments and adding pi moves the jump of atan2 from the negative to the
    // positive x direction, giving 0 to 2*pi: along y_dir it is -pi/2 + pi = pi/2, against y_dir
    // pi/2 + pi = 3*pi/2.
    double a = atan2(-KN_VDOT(vec, y_dir), -KN_VDOT(vec, x_dir)) + KN_PI;

    while (a < -KN_NEAR_ZERO)
        a += KN_TWO_PI;
    while (a > KN_TWO_PI)
        a -= KN_TWO_PI;
    if (a < -KN_NEAR_ZERO || a > KN_TWO_PI)
        ku_bomb("kn_angle_measure() angle out of range\n");
    return a;
}
