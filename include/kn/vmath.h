/*
 * kn/vmath.h: the numeric types of the libraries and the element-wise vector
 * and matrix macros built on them.
 *
 * Conventions every routine of the numeric layer keeps:
 *  - a value is near zero when it lies strictly inside (-KN_NEAR_ZERO,
 *    KN_NEAR_ZERO); NaN is never near zero;
 *  - mat_t is row-major (element r*4 + c) and transforms column vectors:
 *    elements 3, 7 and 11 translate, 12..14 are the perspective row and
 *    element 15 is the homogeneous divisor; a product a*b applies b first;
 *  - a plane_t is a normal (x, y, z) and the distance d along it: N.P = d on
 *    the plane, N.P - d > 0 above it (outside the half-space).
 * The macros evaluate their arguments more than once; pass plain lvalues.
 */
#ifndef KN_VMATH_H
#define KN_VMATH_H

#include "korvid_export.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>

/* Vector, matrix and tolerance arithmetic that expands in place on plain arrays of doubles, so
   apart from kn_vec_unitize and sqrt nothing here is a function call. Macros that store a result
   take the destination first and are wrapped in do/while (0), so they act as one statement, for
   example under an unbraced if; those that yield a value are parenthesised expressions or a sqrt
   call. Larger operations build on smaller ones: dot product to squared length to length, minimum
   and maximum to box growth, zeroing to identity, 4-element dot product to matrix product.
   Elements are written one after another, so a destination may also be a source only where each
   element reads no index already overwritten. */
KORVID_BEGIN_C

typedef double fastf_t;       /* the scalar of the libraries */
/* An array type: as a function parameter it becomes a pointer, so the callee writes into the
   caller's storage and sizeof gives the size of a pointer. Arrays cannot be assigned with =, hence
   the MOVE macros. */
typedef fastf_t point_t[3];   /* x, y, z */
/* To the compiler this is the same type as point_t, so mixing the two draws no diagnostic. The
   difference matters when a matrix is applied: KN_MAT4X3PNT adds the translation, while
   KN_MAT3X3VEC and KN_MAT4X3VEC leave it out. */
typedef fastf_t vect_t[3];    /* same layout as point_t */
/* The KN_V2 macros touch elements 0 and 1 only, so they also accept a point_t and leave its z as
   it was. */
typedef fastf_t point2d_t[2]; /* x, y */
typedef fastf_t vect2d_t[2];
/* The point meant is (x/w, y/w, z/w), so (2, 4, 6, 2) stands for (1, 2, 3). KN_MAT4X4PNT stores w
   without dividing by it; that step is left to the caller. */
typedef fastf_t hvect_t[4]; /* homogeneous x, y, z, w */
typedef fastf_t quat_t[4];
/* The plane z = 5 facing up is (0, 0, 1, 5). For the point (0, 0, 7), N.P - d is 7 - 5 = 2, so the
   point lies above it. */
typedef fastf_t plane_t[4]; /* normal x, y, z, then distance d */
/* Row r starts at &m[4 * r], which is how KN_MAT4X4PNT hands whole rows to KN_HDOT. Row 1, column
   3 is element 7, the y translation. */
typedef fastf_t mat_t[16];  /* row-major 4x4 */

/* Pointers to a first element carry no length; the code using one must know whether 3, 4 or 16
   values follow. */
typedef fastf_t *pointp_t;
typedef fastf_t *vectp_t;
typedef fastf_t *matp_t;

/* Magnitude below which a value counts as zero (bounds strict). */
#define KN_NEAR_ZERO 1e-77
/* The bound is absolute and extremely small: 1e-20 is not zero by this test. It suits a check
   before a division, not the absorbing of rounding error, for which KN_NEAR_EQUAL takes a
   tolerance. With NaN both comparisons are false, so the result is 0. */
#define KN_ZERO(x)   (((x) > -KN_NEAR_ZERO) && ((x) < KN_NEAR_ZERO))
/* |a - b| strictly below tol */
#define KN_NEAR_EQUAL(a, b, tol) ((((a) - (b)) > -(tol)) && (((a) - (b)) < (tol)))

/* Unitizing thresholds: squared length within 2^-23 of one stays, length
 * below 2^-52 becomes the zero vector. */
#define KN_UNIT_SQ_TOL  1.1920928955078125e-7
/* This one is compared with a length, the constant above with a squared length. At this bound the
   reciprocal is about 4.5e15, still far from overflow. */
#define KN_UNIT_LEN_MIN 2.220446049250313e-16

/* Defined here because strict standard C does not require math.h to supply M_PI. The literal has
   more digits than a double holds and is rounded to the nearest one. */
#define KN_PI           3.14159265358979323846
/* This and KN_HALF_PI round to exactly twice and half the double KN_PI, so mixing them with
   expressions in KN_PI adds no error. */
#define KN_TWO_PI       6.283185307179586
#define KN_HALF_PI      1.5707963267948966
/* Multiply degrees by this: 90 * 0.0174533 is about 1.5708, which is KN_HALF_PI. */
#define KN_DEG2RAD      0.017453292519943295
/* Converting to radians and back can change the last bits, so compare a round trip with a
   tolerance and not with ==. */
#define KN_RAD2DEG      57.29577951308232
/* The length of (1, 1, 1), that is, the space diagonal of a unit cube. */
#define KN_SQRT3        1.7320508075688772

/* ---- 3-vectors ---- */
#define KN_VSET(a, x, y, z)                                                                        \
    do {                                                                                           \
        (a)[0] = (x);                                                                              \
        (a)[1] = (y);                                                                              \
        (a)[2] = (z);                                                                              \
    } while (0)
/* The chained assignment evaluates s once, before any element is stored, so s may be an element of
   a. KN_VSET gives no such freedom, because its later arguments are read after the earlier stores. */
#define KN_VSETALL(a, s)                                                                           \
    do {                                                                                           \
        (a)[0] = (a)[1] = (a)[2] = (s);                                                            \
    } while (0)
#define KN_VZERO(a) KN_VSETALL(a, 0.0)
/* Copies exactly three elements, so the distance of a plane_t stays behind; KN_HMOVE takes all
   four. Overlap shifted by one element goes wrong: KN_VMOVE(p + 1, p) spreads p[0] over p[1] to
   p[3]. */
#define KN_VMOVE(o, a)                                                                             \
    do {                                                                                           \
        (o)[0] = (a)[0];                                                                           \
        (o)[1] = (a)[1];                                                                           \
        (o)[2] = (a)[2];                                                                           \
    } while (0)
/* May work in place. On a plane_t it turns only the normal: flipping (0, 0, 1, 5) also needs
   element 3 negated, otherwise (0, 0, -1, 5) describes z = -5. */
#define KN_VREVERSE(o, a)                                                                          \
    do {                                                                                           \
        (o)[0] = -(a)[0];                                                                          \
        (o)[1] = -(a)[1];                                                                          \
        (o)[2] = -(a)[2];                                                                          \
    } while (0)
/* Each sum reads only the index it writes, so o may be a or b, as when adding up a running total. */
#define KN_VADD2(o, a, b)                                                                          \
    do {                                                                                           \
        (o)[0] = (a)[0] + (b)[0];                                                                  \
        (o)[1] = (a)[1] + (b)[1];                                                                  \
        (o)[2] = (a)[2] + (b)[2];                                                                  \
    } while (0)
/* The result points from b to a: (5, 2, 1) minus (1, 2, 3) is (4, 0, -2). Here too o may be either
   operand. */
#define KN_VSUB2(o, a, b)                                                                          \
    do {                                                                                           \
        (o)[0] = (a)[0] - (b)[0];                                                                  \
        (o)[1] = (a)[1] - (b)[1];                                                                  \
        (o)[2] = (a)[2] - (b)[2];                                                                  \
    } while (0)
/* s is evaluated again for each element, after earlier ones have been stored. With v = (2, 4, 6),
   KN_VSCALE(v, v, 1.0 / v[0]) gives (1, 4, 6) instead of (1, 2, 3), because v[0] is already 1 at
   the second step. Compute such a factor into a local variable first. */
#define KN_VSCALE(o, a, s)                                                                         \
    do {                                                                                           \
        (o)[0] = (a)[0] * (s);                                                                     \
        (o)[1] = (a)[1] * (s);                                                                     \
        (o)[2] = (a)[2] * (s);                                                                     \
    } while (0)
/* o = a + s*b */
#define KN_VJOIN1(o, a, s, b)                                                                      \
    do {                                                                                           \
        (o)[0] = (a)[0] + (s) * (b)[0];                                                            \
        (o)[1] = (a)[1] + (s) * (b)[1];                                                            \
        (o)[2] = (a)[2] + (s) * (b)[2];                                                            \
    } while (0)
/* o = a + s*b + t*c */
#define KN_VJOIN2(o, a, s, b, t, c)                                                                \
    do {                                                                                           \
        (o)[0] = (a)[0] + (s) * (b)[0] + (t) * (c)[0];                                             \
        (o)[1] = (a)[1] + (s) * (b)[1] + (t) * (c)[1];                                             \
        (o)[2] = (a)[2] + (s) * (b)[2] + (t) * (c)[2];                                             \
    } while (0)
/* o = s*a + t*b */
#define KN_VCOMB2(o, s, a, t, b)                                                                   \
    do {                                                                                           \
        (o)[0] = (s) * (a)[0] + (t) * (b)[0];                                                      \
        (o)[1] = (s) * (a)[1] + (t) * (b)[1];                                                      \
        (o)[2] = (s) * (a)[2] + (t) * (b)[2];                                                      \
    } while (0)
/* Reads three elements only, so a plane_t can be passed directly for N.P. The sign is positive for
   an angle under 90 degrees, zero for a right angle and negative beyond it. */
#define KN_VDOT(a, b) ((a)[0] * (b)[0] + (a)[1] * (b)[1] + (a)[2] * (b)[2])
/* o = a x b; o must not alias a or b */
#define KN_VCROSS(o, a, b)                                                                         \
    do {                                                                                           \
        (o)[0] = (a)[1] * (b)[2] - (a)[2] * (b)[1];                                                \
        (o)[1] = (a)[2] * (b)[0] - (a)[0] * (b)[2];                                                \
        (o)[2] = (a)[0] * (b)[1] - (a)[1] * (b)[0];                                                \
    } while (0)
/* Gives 25 for (3, 4, 0). To compare lengths without a square root, square the limit as well. */
#define KN_MAGSQ(a)     KN_VDOT(a, a)
/* The squares are formed first, so components above about 1e154 overflow to infinity, and very
   small ones can underflow to a length of 0. */
#define KN_MAGNITUDE(a) sqrt(KN_MAGSQ(a))
/* Exact comparison: 0.0 equals -0.0, a NaN component makes it false, and a difference in the last
   bit counts. Use KN_VNEAR_EQUAL for computed values. */
#define KN_VEQUAL(a, b) ((a)[0] == (b)[0] && (a)[1] == (b)[1] && (a)[2] == (b)[2])
/* every component of a - b strictly inside (-tol, tol) */
#define KN_VNEAR_EQUAL(a, b, tol)                                                                  \
    (KN_NEAR_EQUAL((a)[0], (b)[0], tol) && KN_NEAR_EQUAL((a)[1], (b)[1], tol) &&                   \
     KN_NEAR_EQUAL((a)[2], (b)[2], tol))
/* Tests a cube, not a sphere: (0.9, 0.9, 0.9) passes with tol 1 although its length is about 1.56.
   The bounds are strict, so a tol of 0 rejects even the zero vector. */
#define KN_VNEAR_ZERO(a, tol)                                                                      \
    (((a)[0] > -(tol)) && ((a)[0] < (tol)) && ((a)[1] > -(tol)) && ((a)[1] < (tol)) &&             \
     ((a)[2] > -(tol)) && ((a)[2] < (tol)))
/* Updates a in place, each component on its own, so the result need not equal either input point.
   A NaN in b is ignored because the comparison fails, but a NaN already in a stays there. */
#define KN_VMIN(a, b)                                                                              \
    do {                                                                                           \
        (a)[0] = ((b)[0] < (a)[0]) ? (b)[0] : (a)[0];                                              \
        (a)[1] = ((b)[1] < (a)[1]) ? (b)[1] : (a)[1];                                              \
        (a)[2] = ((b)[2] < (a)[2]) ? (b)[2] : (a)[2];                                              \
    } while (0)
#define KN_VMAX(a, b)                                                                              \
    do {                                                                                           \
        (a)[0] = ((b)[0] > (a)[0]) ? (b)[0] : (a)[0];                                              \
        (a)[1] = ((b)[1] > (a)[1]) ? (b)[1] : (a)[1];                                              \
        (a)[2] = ((b)[2] > (a)[2]) ? (b)[2] : (a)[2];                                              \
    } while (0)
/* Both corners must hold values before the first point, either that point itself or a huge
   positive minimum with a huge negative maximum; starting from zeros would pull the origin into
   the box. With mn (0, 0, 0), mx (1, 1, 1) and p (2, -1, 0.5), the box becomes (0, -1, 0) to (2,
   1, 1). */
#define KN_VMINMAX(mn, mx, p)                                                                      \
    do {                                                                                           \
        KN_VMIN(mn, p);                                                                            \
        KN_VMAX(mx, p);                                                                            \
    } while (0)

/* ---- 2-vectors (first two elements) ---- */
#define KN_V2SET(a, x, y)                                                                          \
    do {                                                                                           \
        (a)[0] = (x);                                                                              \
        (a)[1] = (y);                                                                              \
    } while (0)
#define KN_V2MOVE(o, a)                                                                            \
    do {                                                                                           \
        (o)[0] = (a)[0];                                                                           \
        (o)[1] = (a)[1];                                                                           \
    } while (0)
#define KN_V2ADD2(o, a, b)                                                                         \
    do {                                                                                           \
        (o)[0] = (a)[0] + (b)[0];                                                                  \
        (o)[1] = (a)[1] + (b)[1];                                                                  \
    } while (0)
#define KN_V2SUB2(o, a, b)                                                                         \
    do {                                                                                           \
        (o)[0] = (a)[0] - (b)[0];                                                                  \
        (o)[1] = (a)[1] - (b)[1];                                                                  \
    } while (0)
/* As with KN_VSCALE, s must not depend on o: scaling (2, 3) in place by its own first element
   gives (4, 12), not (4, 6). */
#define KN_V2SCALE(o, a, s)                                                                        \
    do {                                                                                           \
        (o)[0] = (a)[0] * (s);                                                                     \
        (o)[1] = (a)[1] * (s);                                                                     \
    } while (0)
/* The point at parameter s on the line from a along b: a = (1, 2), s = 0.5, b = (4, 6) gives (3,
   5). o may be a or b, but s is evaluated twice. */
#define KN_V2JOIN1(o, a, s, b)                                                                     \
    do {                                                                                           \
        (o)[0] = (a)[0] + (s) * (b)[0];                                                            \
        (o)[1] = (a)[1] + (s) * (b)[1];                                                            \
    } while (0)
/* Together with KN_V2CROSS this gives the signed angle from a to b as atan2(cross, dot), with no
   need to unitize either vector. */
#define KN_V2DOT(a, b) ((a)[0] * (b)[0] + (a)[1] * (b)[1])
/* z component of the cross product of (a, 0) and (b, 0) */
#define KN_V2CROSS(a, b)  ((a)[0] * (b)[1] - (a)[1] * (b)[0])
#define KN_V2MAGSQ(a)     KN_V2DOT(a, a)
#define KN_V2MAGNITUDE(a) sqrt(KN_V2MAGSQ(a))

/* ---- 4-vectors ---- */
#define KN_HSET(a, x, y, z, w)                                                                     \
    do {                                                                                           \
        (a)[0] = (x);                                                                              \
        (a)[1] = (y);                                                                              \
        (a)[2] = (z);                                                                              \
        (a)[3] = (w);                                                                              \
    } while (0)
/* Needed for plane_t, quat_t and hvect_t values, whose fourth element KN_VMOVE would leave
   unchanged. */
#define KN_HMOVE(o, a)                                                                             \
    do {                                                                                           \
        (o)[0] = (a)[0];                                                                           \
        (o)[1] = (a)[1];                                                                           \
        (o)[2] = (a)[2];                                                                           \
        (o)[3] = (a)[3];                                                                           \
    } while (0)
/* Adds the fourth product, so a plane_t with (x, y, z, 1) yields N.P + d and not the signed
   distance, which is KN_VDOT minus d. */
#define KN_HDOT(a, b) ((a)[0] * (b)[0] + (a)[1] * (b)[1] + (a)[2] * (b)[2] + (a)[3] * (b)[3])

/* ---- matrices ---- */
#define KN_MAT_COPY(o, m)                                                                          \
    do {                                                                                           \
        int kn_i_;                                                                                 \
        for (kn_i_ = 0; kn_i_ < 16; kn_i_++)                                                       \
            (o)[kn_i_] = (m)[kn_i_];                                                               \
    } while (0)
/* The counter lives in the macro's own block, so uses can nest or repeat, but an argument must not
   itself be called kn_i_. The count is fixed at 16 because m is often just a pointer. */
#define KN_MAT_ZERO(m)                                                                             \
    do {                                                                                           \
        int kn_i_;                                                                                 \
        for (kn_i_ = 0; kn_i_ < 16; kn_i_++)                                                       \
            (m)[kn_i_] = 0.0;                                                                      \
    } while (0)
/* Clears first, then sets the diagonal, elements 5 * r. Element 15 must be 1 here: it is the
   divisor in KN_MAT4X3PNT and KN_MAT4X3VEC, and an all-zero matrix would make both divide by zero. */
#define KN_MAT_IDN(m)                                                                              \
    do {                                                                                           \
        KN_MAT_ZERO(m);                                                                            \
        (m)[0] = (m)[5] = (m)[10] = (m)[15] = 1.0;                                                 \
    } while (0)
/* translation part of m */
#define KN_MAT_DELTAS_GET(v, m) KN_VSET(v, (m)[3], (m)[7], (m)[11])
/* Replaces only the translation; rotation, perspective row and element 15 stay. KN_MAT4X3PNT still
   divides by element 15, so storing (2, 0, 0) in a matrix whose element 15 is 2 moves a point by
   1. KN_MAT_DELTAS_GET likewise reads the undivided numbers. */
#define KN_MAT_DELTAS_VEC(m, v)                                                                    \
    do {                                                                                           \
        (m)[3] = (v)[0];                                                                           \
        (m)[7] = (v)[1];                                                                           \
        (m)[11] = (v)[2];                                                                          \
    } while (0)
/* o = point p transformed by m, with homogeneous divide; o must differ from p */
#define KN_MAT4X3PNT(o, m, p)                                                                      \
    do {                                                                                           \
        fastf_t kn_f_ = 1.0 / ((m)[12] * (p)[0] + (m)[13] * (p)[1] + (m)[14] * (p)[2] + (m)[15]);  \
        (o)[0] = ((m)[0] * (p)[0] + (m)[1] * (p)[1] + (m)[2] * (p)[2] + (m)[3]) * kn_f_;           \
        (o)[1] = ((m)[4] * (p)[0] + (m)[5] * (p)[1] + (m)[6] * (p)[2] + (m)[7]) * kn_f_;           \
        (o)[2] = ((m)[8] * (p)[0] + (m)[9] * (p)[1] + (m)[10] * (p)[2] + (m)[11]) * kn_f_;         \
    } while (0)
/* o = direction v turned by the upper-left 3x3 block of m alone */
#define KN_MAT3X3VEC(o, m, v)                                                                      \
    do {                                                                                           \
        (o)[0] = (m)[0] * (v)[0] + (m)[1] * (v)[1] + (m)[2] * (v)[2];                              \
        (o)[1] = (m)[4] * (v)[0] + (m)[5] * (v)[1] + (m)[6] * (v)[2];                              \
        (o)[2] = (m)[8] * (v)[0] + (m)[9] * (v)[1] + (m)[10] * (v)[2];                             \
    } while (0)
/* o = direction v turned by the 3x3 block and divided by the global scale
 * (element 15), as model matrices carry it */
#define KN_MAT4X3VEC(o, m, v)                                                                      \
    do {                                                                                           \
        fastf_t kn_f_ = 1.0 / (m)[15];                                                             \
        (o)[0] = ((m)[0] * (v)[0] + (m)[1] * (v)[1] + (m)[2] * (v)[2]) * kn_f_;                    \
        (o)[1] = ((m)[4] * (v)[0] + (m)[5] * (v)[1] + (m)[6] * (v)[2]) * kn_f_;                    \
        (o)[2] = ((m)[8] * (v)[0] + (m)[9] * (v)[1] + (m)[10] * (v)[2]) * kn_f_;                   \
    } while (0)
/* o = m * h for a homogeneous 4-vector; o must differ from h */
#define KN_MAT4X4PNT(o, m, h)                                                                      \
    do {                                                                                           \
        (o)[0] = KN_HDOT(&(m)[0], h);                                                              \
        (o)[1] = KN_HDOT(&(m)[4], h);                                                              \
        (o)[2] = KN_HDOT(&(m)[8], h);                                                              \
        (o)[3] = KN_HDOT(&(m)[12], h);                                                             \
    } while (0)

/*
 * kn_vec_unitize: makes v unit length in place.  A squared length already
 * within 2^-23 of one leaves v unchanged; a length below 2^-52 yields the
 * zero vector; otherwise v is multiplied by the reciprocal of its length.
 */
void kn_vec_unitize(vect_t v);

/* Closes the extern "C" block that C++ compilers see. The includes stand before its opening, so
   the system headers are not wrapped in it. */
KORVID_END_C

#endif /* KN_VMATH_H */
