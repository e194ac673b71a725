/*
 * line.cpp: tolerant tests and measures on points, lines and segments.
 *
 * Invariant: pure functions of their arguments; the only side effects are
 * log traces under KU_DEBUG_MATH and fatal errors for bad tolerance records
 * or zero directions that callers must never pass.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kn/line.h"

#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"

// Expands to a fresh read of ku_debug at each use, so the flag can be switched while the program
// runs. The segment tests read it once into a local to keep one call's trace consistent.
#define MATH_TRACE (ku_debug & KU_DEBUG_MATH)

// Adds up the squared separation one axis at a time and stops once the partial sum passes dist_sq;
// squares never lower the sum, so an early 0 is final. A separation exactly at the tolerance
// counts as equal: with dist_sq 25 and offsets (3, 4, 0) the sums run 9, 25, 25 and the result is
// 1. The tolerance record is read without KN_CK_TOL.
int kn_pnt3_pnt3_equal(const point_t a, const point_t b, const struct kn_tol *tol)
{
    fastf_t dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    fastf_t s = dx * dx;

    if (tol->dist_sq < s)
        return 0;
    s += dy * dy;
    if (tol->dist_sq < s)
        return 0;
    s += dz * dz;
    if (tol->dist_sq < s)
        return 0;
    return 1;
}

static fastf_t line_distsq(const point_t a, const point_t b)
{
    vect_t d;
    KN_VSUB2(d, a, b);
    return KN_MAGSQ(d);
}

// A pair exactly at the tolerance counts as one point, which agrees with kn_pnt3_pnt3_equal. One
// close pair is enough to return 0.
int kn_3pnts_distinct(const point_t a, const point_t b, const point_t c, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    if (tol->dist_sq >= line_distsq(b, a))
        return 0;
    if (tol->dist_sq >= line_distsq(c, a))
        return 0;
    if (tol->dist_sq >= line_distsq(c, b))
        return 0;
    return 1;
}

// Measures the triangle's height over its longest side and compares its square with dist_sq. For
// a=(0,0,0), b=(3,4,0), c=(6,0,0) the longest side is ca=6, cosv is 18/30=0.6 and t is 0.64*25=16,
// the square of the height 4. Two coincident points count as collinear, and that early return also
// keeps near-zero lengths out of the divisions below.
int kn_3pnts_collinear(const point_t a, const point_t b, const point_t c, const struct kn_tol *tol)
{
    vect_t ab_v, bc_v, ca_v;
    KN_VSUB2(ab_v, b, a);
    KN_VSUB2(bc_v, c, b);
    KN_VSUB2(ca_v, a, c);
    fastf_t ab = KN_MAGNITUDE(ab_v), bc = KN_MAGNITUDE(bc_v), ca = KN_MAGNITUDE(ca_v);

    /* lengths against dist_sq, as the callers' tolerances were tuned to */
    if (KN_NEAR_EQUAL(ab, 0.0, tol->dist_sq) || KN_NEAR_EQUAL(bc, 0.0, tol->dist_sq) ||
        KN_NEAR_EQUAL(ca, 0.0, tol->dist_sq))
        return 1;

    fastf_t cosv, t;
    // The longest side is the base, so the angles at its ends are acute and the height falls
    // inside it. The edge vectors run head to tail around the triangle, hence the minus sign; it
    // has no effect on t, which uses only the square of cosv.
    if (ca > ((ab > bc) ? ab : bc)) {
        cosv = -KN_VDOT(ca_v, ab_v) / (ca * ab);
        t = (1.0 - cosv * cosv) * ab * ab;
    } else if (bc > ab) {
        cosv = -KN_VDOT(ca_v, bc_v) / (ca * bc);
        t = (1.0 - cosv * cosv) * ca * ca;
    } else {
        cosv = -KN_VDOT(bc_v, ab_v) / (bc * ab);
        t = (1.0 - cosv * cosv) * bc * bc;
    }
    return tol->dist_sq >= t;
}

double kn_dist_pnt3_pnt3(const point_t a, const point_t b)
{
    return sqrt(line_distsq(a, b));
}

// The cross product of two edges has the area of their parallelogram, so half its length is the
// triangle. Vertex order does not matter, and collinear points give zero up to rounding.
double kn_area_of_triangle(const point_t a, const point_t b, const point_t c)
{
    vect_t u, v, n;
    KN_VSUB2(u, b, a);
    KN_VSUB2(v, c, a);
    KN_VCROSS(n, u, v);
    return 0.5 * sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Accepts the bounds in either order and includes both ends. The slack e applies only when the
// bounds nearly coincide; a wider interval is tested exactly. With tol->dist 0.5, e is 0.05:
// bounds 1 and 1.02 widen to 0.95..1.07 and accept 1.06, while bounds 1 and 2 reject 2.01.
int kn_between(double left, double i, double right, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    double e = 0.1 * tol->dist;
    double d = left - right;

    if (left < right) {
        if (d > -e && d < e) {
            left -= e;
            right += e;
        }
        if (left <= i && i <= right)
            return 1;
    } else {
        if (d > -e && d < e) {
            right -= e;
            left += e;
        }
        if (right <= i && i <= left)
            return 1;
    }
    if (MATH_TRACE)
        ku_log("kn_between(%.17e, %.17e, %.17e) ret=0 FAIL\n", left, i, right);
    return 0;
}

// Takes the squared length of w and subtracts the square of its projection on the line, by
// Pythagoras. Dividing by len means dir need not be a unit vector. A direction of near-zero length
// gives 0 wherever a lies.
double kn_distsq_line3_pnt3(const point_t pt, const vect_t dir, const point_t a)
{
    vect_t w;
    KN_VSUB2(w, pt, a);
    fastf_t len = KN_MAGNITUDE(dir);
    fastf_t r;

    if (KN_ZERO(len)) {
        r = 0.0;
    } else {
        fastf_t s = KN_VDOT(w, dir) / len;
        r = KN_MAGSQ(w) - s * s;
        // Rounding can leave the difference of two nearly equal squares slightly negative; such
        // values become exactly 0.
        if (r < KN_NEAR_ZERO)
            r = 0.0;
    }
    if (MATH_TRACE)
        ku_log("kn_distsq_line3_pnt3() ret=%g\n", r);
    return r;
}

// Same construction as kn_distsq_line3_pnt3, with a root at the end. The root is taken only for f
// above KN_NEAR_ZERO, so a rounding residue below zero never reaches sqrt and the result stays 0.
double kn_dist_line3_pnt3(const point_t pt, const vect_t dir, const point_t a)
{
    fastf_t len = KN_MAGNITUDE(dir);
    fastf_t r = 0.0;

    if (len > KN_NEAR_ZERO) {
        vect_t w;
        KN_VSUB2(w, a, pt);
        fastf_t s = KN_VDOT(w, dir) / len;
        fastf_t f = KN_MAGSQ(w) - s * s;
        if (f > KN_NEAR_ZERO)
            r = sqrt(f);
    }
    if (MATH_TRACE)
        ku_log("kn_dist_line3_pnt3() ret=%g\n", r);
    return r;
}

// The planar form of kn_distsq_line3_pnt3: a degenerate direction or a residue at or below
// KN_NEAR_ZERO gives 0, and dir may have any other length.
double kn_distsq_line2_pnt2(const point2d_t pt, const vect2d_t dir, const point2d_t a)
{
    vect2d_t w;
    KN_V2SUB2(w, pt, a);
    fastf_t len = KN_V2MAGNITUDE(dir);

    if (len <= KN_NEAR_ZERO)
        return 0.0;
    fastf_t s = KN_V2DOT(w, dir) / len;
    fastf_t r = KN_V2MAGSQ(w) - s * s;
    if (r <= KN_NEAR_ZERO)
        return 0.0;
    return r;
}

// The result is signed, negative behind pt, and scaled by the length of dir: from the origin with
// dir=(2,0,0), the point (3,0,0) gives 6. It is a true distance only for a unit dir.
double kn_dist_pnt3_along_line3(const point_t pt, const vect_t dir, const point_t x)
{
    vect_t h;
    KN_VSUB2(h, x, pt);
    return KN_VDOT(h, dir);
}

double kn_dist_pnt2_along_line2(const point2d_t pt, const vect2d_t dir, const point2d_t x)
{
    vect2d_t h;
    KN_V2SUB2(h, x, pt);
    fastf_t r = KN_V2DOT(h, dir);
    if (MATH_TRACE)
        ku_log("kn_dist_pnt2_along_line2() p=(%g, %g), d=(%g, %g), x=(%g, %g) ret=%g\n", pt[0],
               pt[1], dir[0], dir[1], x[0], x[1], r);
    return r;
}

// The line runs through a along dir. Nearness to a is tested first, so a point close to both a and
// the line reports AT_A. In the ON case *dist is 0 but pca is still the projected foot, which may
// differ from p by up to the tolerance.
int kn_dist_pnt3_line3(fastf_t *dist, point_t pca, const point_t a, const vect_t dir,
                       const point_t p, const struct kn_tol *tol)
{
    if (MATH_TRACE)
        ku_log("kn_dist_pnt3_line3(a=(%f %f %f), dir=(%f %f %f), p=(%f %f %f)\n", a[0], a[1], a[2],
               dir[0], dir[1], dir[2], p[0], p[1], p[2]);
    KN_CK_TOL(tol);

    vect_t ap;
    KN_VSUB2(ap, p, a);
    fastf_t apsq = KN_MAGSQ(ap);
    if (tol->dist_sq > apsq) {
        KN_VMOVE(pca, a);
        *dist = 0.0;
        return KN_PNT_LINE_AT_A;
    }

    vect_t u;
    // Normalises a copy because dir belongs to the caller; s is then a length along the line and
    // can be squared against apsq.
    KN_VMOVE(u, dir);
    kn_vec_unitize(u);
    fastf_t s = KN_VDOT(ap, u);
    KN_VJOIN1(pca, a, s, u);
    fastf_t f = apsq - s * s;
    // Also catches an f that rounding has pushed just below zero, so sqrt sees only values of at
    // least dist_sq.
    if (tol->dist_sq > f) {
        *dist = 0.0;
        return KN_PNT_LINE_ON;
    }
    *dist = sqrt(f);
    return KN_PNT_LINE_OFF;
}

/* n-dimensional helpers shared by the 2D and 3D segment tests. */
static void line_sub(int n, fastf_t *d, const fastf_t *x, const fastf_t *y)
{
    for (int i = 0; i < n; i++)
        d[i] = x[i] - y[i];
}

static fastf_t line_dot(int n, const fastf_t *x, const fastf_t *y)
{
    fastf_t s = 0.0;
    for (int i = 0; i < n; i++)
        s += x[i] * y[i];
    return s;
}

static void line_copy(int n, fastf_t *d, const fastf_t *x)
{
    for (int i = 0; i < n; i++)
        d[i] = x[i];
}

/* How the 2D and 3D forms differ: the 3D one reports distances (the 2D one
   their squares) and treats a foot within KN_NEAR_ZERO of a as left of it. */
struct line_lseg_form {
    int squared;
    // Compared with t, which is a length measured from a and not a fraction of the segment.
    fastf_t left_of_a;
};

static fastf_t line_lseg_dist(const struct line_lseg_form *form, fastf_t sq)
{
    return form->squared ? sq : sqrt(sq);
}

// Tests the ends by tolerance first, then places the foot of p by its length t along a-b. The
// meaning of *dist depends on the return code: for ON it is the fraction along the segment,
// otherwise a distance, squared in the 2D form. For a=(0,0), b=(10,0), p=(4,3): pasq is 25, t is
// 4, pca is (4,0) and q is 25-16=9, so BESIDE reports 9 in 2D; the same figure in 3D reports 3.
// The local arrays limit n to 3.
static int line_pnt_lseg(int n, const struct line_lseg_form *form, fastf_t *dist, fastf_t *pca,
                         const fastf_t *a, const fastf_t *b, const fastf_t *p,
                         const struct kn_tol *tol, int trace)
{
    fastf_t pa[3], pb[3], ba[3];
    line_sub(n, pa, p, a);
    fastf_t pasq = line_dot(n, pa, pa);
    if (tol->dist_sq > pasq) {
        line_copy(n, pca, a);
        *dist = 0.0;
        if (trace)
            ku_log("  at A\n");
        return KN_PNT_LSEG_AT_A;
    }
    line_sub(n, pb, p, b);
    fastf_t pbsq = line_dot(n, pb, pb);
    if (tol->dist_sq > pbsq) {
        line_copy(n, pca, b);
        *dist = 0.0;
        if (trace)
            ku_log("  at B\n");
        return KN_PNT_LSEG_AT_B;
    }

    line_sub(n, ba, b, a);
    fastf_t len = sqrt(line_dot(n, ba, ba));
    fastf_t t = line_dot(n, ba, pa) / len;
    if (trace)
        ku_log("kn_dist_pnt3_lseg3() B_A=%g, t=%g\n", len, t);

    // At this point p is outside the tolerance of both ends, so a foot before a means that a
    // itself is the nearest point and pasq is the answer.
    if (t <= form->left_of_a) {
        line_copy(n, pca, a);
        *dist = line_lseg_dist(form, pasq);
        if (trace)
            ku_log("  left of A\n");
        return KN_PNT_LSEG_LEFT_OF_A;
    }
    if (t < len) {
        fastf_t f = t / len;
        for (int i = 0; i < n; i++)
            pca[i] = a[i] + f * ba[i];
        fastf_t q = pasq - t * t;
        // Here the caller gets the fraction f, which lets it locate the hit on a-b; pca already
        // holds the same place as coordinates.
        if (tol->dist_sq >= q) {
            *dist = f;
            if (trace)
                ku_log("  ON lseg\n");
            return KN_PNT_LSEG_ON;
        }
        *dist = line_lseg_dist(form, q);
        if (trace)
            ku_log("  closest to lseg\n");
        return KN_PNT_LSEG_BESIDE;
    }
    line_copy(n, pca, b);
    *dist = line_lseg_dist(form, pbsq);
    if (trace)
        ku_log("  right of B\n");
    return KN_PNT_LSEG_RIGHT_OF_B;
}

int kn_dist_pnt3_lseg3(fastf_t *dist, point_t pca, const point_t a, const point_t b,
                       const point_t p, const struct kn_tol *tol)
{
    static const struct line_lseg_form form = { 0, KN_NEAR_ZERO };
    int trace = MATH_TRACE;

    KN_CK_TOL(tol);
    if (trace)
        ku_log(
            "kn_dist_pnt3_lseg3() a=(%g, %g, %g) b=(%g, %g, %g)\n\tp=(%g, %g, %g), tol->dist=%g sq=%g\n",
            a[0], a[1], a[2], b[0], b[1], b[2], p[0], p[1], p[2], tol->dist, tol->dist_sq);
    return line_pnt_lseg(3, &form, dist, pca, a, b, p, tol, trace);
}

int kn_dist_pnt2_lseg2(fastf_t *dist, point2d_t pca, const point2d_t a, const point2d_t b,
                       const point2d_t p, const struct kn_tol *tol)
{
    static const struct line_lseg_form form = { 1, 0.0 };
    int trace = MATH_TRACE;

    KN_CK_TOL(tol);
    if (trace)
        ku_log("kn_dist_pnt2_lseg2() a=(%g, %g) b=(%g, %g)\n\tp=(%g, %g), tol->dist=%g sq=%g\n",
               a[0], a[1], b[0], b[1], p[0], p[1], tol->dist, tol->dist_sq);
    return line_pnt_lseg(2, &form, dist, pca, a, b, p, tol, trace);
}

/* Where p lies on a-b in n dimensions; a fraction below -left counts as
   outside (the 3D form forgives KN_NEAR_ZERO, the 2D form nothing). */
static int line_isect_pnt_lseg(int n, fastf_t left, fastf_t *dist, const fastf_t *a, const fastf_t *b,
                               const fastf_t *p, const struct kn_tol *tol, int trace)
{
    // Only the INSIDE and OUTSIDE results write *dist; for AT_A, AT_B and OFF the caller's value
    // stays as it was. The end tests come first, so a point near an end is reported as that end
    // even if it lies slightly beyond it.
    fastf_t pa[3], pb[3], ab[3];
    line_sub(n, pa, p, a);
    if (tol->dist_sq > line_dot(n, pa, pa))
        return KN_PNT_ISECT_AT_A;
    line_sub(n, pb, p, b);
    if (tol->dist_sq > line_dot(n, pb, pb))
        return KN_PNT_ISECT_AT_B;

    line_sub(n, ab, b, a);
    fastf_t absq = line_dot(n, ab, ab);
    // A segment shorter than the tolerance has no usable direction. Leaving here keeps a near-zero
    // length out of the divisions by ablen and absq.
    if (tol->dist_sq > absq) {
        if (trace)
            ku_log("distsq A=%g\n", absq);
        return KN_PNT_ISECT_OFF;
    }

    fastf_t ablen = sqrt(absq);
    fastf_t u[3];
    for (int i = 0; i < n; i++)
        u[i] = ab[i] * (1.0 / ablen);
    fastf_t s = line_dot(n, u, pa);
    fastf_t q = line_dot(n, pa, pa) - s * s;
    // This measures distance to the infinite line; whether the foot falls between the ends is
    // decided afterwards from f.
    if (q > tol->dist_sq) {
        if (trace) {
            fprintf(stderr, "%s (%.6f, %.6g)\n", "ABunit", u[0], u[1]);
            ku_log("distsq B=%g\n", q);
        }
        return KN_PNT_ISECT_OFF;
    }

    // Fraction of the segment, 0 at a and 1 at b. With a=(0,0,0), b=(10,0,0), p=(12,0,0) and a
    // small tolerance, f is 1.2: the caller gets 1.2 and OUTSIDE. The slack applies only below 0;
    // above 1 there is none.
    fastf_t f = line_dot(n, ab, pa) / absq;
    *dist = f;
    if (f > 1.0 || f < -left)
        return KN_PNT_ISECT_OUTSIDE;
    return KN_PNT_ISECT_INSIDE;
}

int kn_isect_pnt3_lseg3(fastf_t *dist, const point_t a, const point_t b, const point_t p,
                        const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    // Trace is fixed at 0, so the 3D form logs nothing from the shared helper even under
    // KU_DEBUG_MATH.
    return line_isect_pnt_lseg(3, KN_NEAR_ZERO, dist, a, b, p, tol, 0);
}

int kn_isect_pnt2_lseg2(fastf_t *dist, const point2d_t a, const point2d_t b, const point2d_t p,
                        const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    return line_isect_pnt_lseg(2, 0.0, dist, a, b, p, tol, MATH_TRACE);
}

/* Class of one coordinate pair of a direction for the parallel test:
 * 1 along the second axis only, 2 along the first only, 3 neither,
 * 0 both, with the slope in *ratio. */
static int line_pair_class(fastf_t first, fastf_t second, fastf_t dist, fastf_t *ratio)
{
    fastf_t f = fabs(first), s = fabs(second);

    if (f < dist && s > dist)
        return 1;
    if (f > dist && s < dist)
        return 2;
    if (f < dist && s < dist)
        return 3;
    *ratio = second / first;
    return 0;
}

// Compares the two directions in the xy, xz and yz projections: the class must match in each, and
// where both components count, the slopes must agree. Signs cancel in the slope, so opposite
// directions are parallel too: (1,2,0) and (-2,-4,0) both have slope 2 in xy. kn_mat_fromto
// depends on this and sorts out the sense itself. tol->dist serves both as the smallest component
// that counts and as the allowed slope difference.
int kn_lseg3_lseg3_parallel(const point_t p0, const point_t p1, const point_t q0, const point_t q1,
                            const struct kn_tol *tol)
{
    static const int pairs[3][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    vect_t d, e;
    KN_VSUB2(d, p1, p0);
    KN_VSUB2(e, q1, q0);

    for (int k = 0; k < 3; k++) {
        fastf_t rd = 0.0, re = 0.0;
        int cd = line_pair_class(d[pairs[k][0]], d[pairs[k][1]], tol->dist, &rd);
        int ce = line_pair_class(e[pairs[k][0]], e[pairs[k][1]], tol->dist, &re);
        if (cd != ce)
            return 0;
        // Written as a negated <= so that a NaN difference also ends in 0.
        if (cd == 0 && !(fabs(rd - re) <= tol->dist))
            return 0;
    }
    return 1;
}

// A null point or direction gives 0, before the tolerance record is checked, whereas a zero-length
// direction is fatal.
int kn_2line3_colinear(const point_t p1, const vect_t d1, const point_t p2, const vect_t d2,
                       double range, const struct kn_tol *tol)
{
    if (!p1 || !d1 || !p2 || !d2)
        return 0;
    KN_CK_TOL(tol);

    fastf_t m1 = KN_MAGNITUDE(d1), m2 = KN_MAGNITUDE(d2);
    if (m1 < KN_NEAR_ZERO)
        ku_bomb("kn_2line3_colinear() mag1 zero\n");
    if (m2 < KN_NEAR_ZERO)
        ku_bomb("kn_2line3_colinear() mag2 zero\n");

    int ret = 0;
    // A cheap gate on the angle: the cosine must reach 0.9 in absolute value, about 26 degrees,
    // and either sense passes. The exact test follows: each start point, and the point range
    // further along each line, must lie within tolerance of the other line. The far points matter
    // because lines meeting at 1 degree are already about 1.75 apart after a range of 100.
    if (!(0.9 * m1 * m2 > fabs(KN_VDOT(d1, d2)))) {
        point_t e1, e2;
        KN_VJOIN1(e1, p1, range / m1, d1);
        KN_VJOIN1(e2, p2, range / m2, d2);
        ret = kn_distsq_line3_pnt3(p1, d1, p2) <= tol->dist_sq &&
              kn_distsq_line3_pnt3(p2, d2, p1) <= tol->dist_sq &&
              kn_distsq_line3_pnt3(p2, d2, e1) <= tol->dist_sq &&
              kn_distsq_line3_pnt3(p1, d1, e2) <= tol->dist_sq;
    }
    if (MATH_TRACE)
        ku_log("kn_2line3colinear(range=%g) ret=%d\n", range, ret);
    return ret;
}

// Finds the nearest points pt1 and pt2. dist[0] and dist[1] are their parameters in multiples of D
// and E as passed in, and dist[2] is the squared gap. Returns 1 for parallel lines, else 0. With P
// at the origin, D=(2,0,0), Q=(3,4,5), E=(0,0,1): s is 3, t is -5, the points are (3,0,0) and
// (3,4,0), and dist is 1.5, -5, 16.
int kn_distsq_line3_line3(fastf_t dist[3], const point_t P, const vect_t D, const point_t Q,
                          const vect_t E, point_t pt1, point_t pt2)
{
    fastf_t lenD = KN_MAGNITUDE(D), lenE = KN_MAGNITUDE(E);

    if (KN_ZERO(lenE) || KN_ZERO(lenD))
        ku_bomb("kn_distsq_line3_line3() called with zero length vector\n");

    vect_t d, e, qp, r;
    KN_VSCALE(d, D, 1.0 / lenD);
    KN_VSCALE(e, E, 1.0 / lenE);
    fastf_t w = KN_VDOT(d, e);
    fastf_t s, t;
    int ret = 0;

    // For perpendicular directions the two parameters are independent, so each is a plain
    // projection of the vector between the base points.
    if (KN_ZERO(w)) {
        KN_VSUB2(qp, Q, P);
        s = KN_VDOT(d, qp);
        KN_VSUB2(r, P, Q);
        t = KN_VDOT(e, r);
    } else {
        fastf_t h = 1.0 - w * w;
        KN_VSUB2(r, P, Q);
        // h is the squared sine of the angle and divides below. For parallel lines it vanishes and
        // no nearest pair is unique, so pt1 is pinned to P and pt2 is its projection on the other
        // line.
        if (KN_ZERO(h)) {
            s = 0.0;
            t = KN_VDOT(e, r);
            ret = 1;
        } else {
            vect_t ewd;
            // Removing the part of e along d leaves one equation for t; s then follows from t.
            KN_VJOIN1(ewd, e, -w, d);
            t = KN_VDOT(ewd, r) / h;
            s = t * w - KN_VDOT(d, r);
        }
    }
    KN_VJOIN1(pt1, P, s, d);
    KN_VJOIN1(pt2, Q, t, e);
    // s and t are lengths along unit vectors; the division turns them back into multiples of the
    // caller's D and E.
    dist[0] = s / lenD;
    dist[1] = t / lenE;
    dist[2] = line_distsq(pt1, pt2);
    return ret;
}
