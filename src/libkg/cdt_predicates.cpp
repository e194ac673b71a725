/*
 * cdt_predicates.cpp: exact orientation and in-circle tests for the
 * constrained triangulator.
 *
 * Each test first evaluates its determinant in plain floating point and
 * accepts the sign when the value exceeds a bound on the rounding error;
 * the bound carries an absolute term for products that underflow, and an
 * overflow makes it fail (inf or NaN).  When the coordinate differences
 * are all tiny the test is tried once more with them scaled up by a power
 * of two (exact, and the sign does not change).  Otherwise comes the
 * exact evaluation: every coordinate becomes an integer multiple of the
 * smallest unit in the last place among them, and the determinant is
 * computed in integers of as many 32-bit limbs as its value can need, in
 * two's complement modulo 2^(32 n).  Arithmetic modulo
 * 2^(32 n) gives the true value whenever that value fits, whatever the
 * intermediate results, so the sign is exact for every finite input from
 * the smallest subnormal to the largest double.
 *
 * Invariant: a big integer is n limbs, least significant first; n is fixed
 * per call and large enough for the determinant plus its sign bit.  The
 * quick bounds rely on round-to-nearest binary64 without extended
 * precision or contracted multiply-adds (the build uses SSE2 arithmetic
 * and ISO mode, which keeps a*b+c as two roundings).
 */
#include "libkg/cdt.h"

#include <float.h>
#include <math.h>
#include <string.h>

#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "the exact predicates need plain binary64 arithmetic"
#endif

/* 2^-53; the relative error bounds of the quick evaluations. */
static const double CDT_EPS = 1.1102230246251565e-16;
static const double CDT_CCW_BOUND = (3.0 + 16.0 * CDT_EPS) * CDT_EPS;
static const double CDT_ICC_BOUND = (10.0 + 96.0 * CDT_EPS) * CDT_EPS;
/* The absolute error a product may add by underflowing is 2^-1075; the
 * quick bounds add a multiple of this, 32 times or more what they need.
 * They compare margins scaled by 2^100 so that no subnormal arithmetic
 * (slow on common processors) runs on the usual path. */
static const double CDT_MARGIN_SCALE = 0x1p100;
static const double CDT_UNDERFLOW_SLACK = 0x1p-970; /* 2^-1070, scaled */
/* Differences all below this are scaled up for a second quick try. */
static const double CDT_SMALL_DIFF = 0x1p-300;

/* Bits of an integer coordinate: at most 1024 above and 1074 below the
 * binary point.  The orientation value needs 2 * 2098 + 4 bits, the
 * in-circle value 4 * 2098 + 9. */
#define CDT_WIDTH_MAX    2098
#define CDT_LIMBS_ORIENT ((2 * CDT_WIDTH_MAX + 4 + 31) / 32)
#define CDT_LIMBS        ((4 * CDT_WIDTH_MAX + 9 + 31) / 32)

#if defined(__GNUC__)
#define KG_CDT_NOINLINE __attribute__((noinline))
#else
#define KG_CDT_NOINLINE
#endif

typedef uint32_t cdt_big[CDT_LIMBS];
typedef uint32_t cdt_big_orient[CDT_LIMBS_ORIENT];

/* ---- coordinates as integers ---- */

/* A finite double as sign * m * 2^low with m odd, or m = 0. */
struct cdt_coord {
    uint64_t m;
    int low, top; /* |v| < 2^top */
    int neg;
};

static inline int cdt_ctz(uint64_t m)
{
#if defined(__GNUC__)
    return __builtin_ctzll(m);
#else
    int z = 0;
    while (!(m & 1)) {
        m >>= 1;
        z++;
    }
    return z;
#endif
}

static inline int cdt_bits(uint64_t m)
{
#if defined(__GNUC__)
    return 64 - __builtin_clzll(m);
#else
    int b = 0;
    while (m) {
        m >>= 1;
        b++;
    }
    return b;
#endif
}

/* Decode v from its binary64 fields; 0 when it is not finite. */
static int cdt_decode(double v, struct cdt_coord *c)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof(bits));
    int field = (int)((bits >> 52) & 0x7ff);
    uint64_t m = bits & ((UINT64_C(1) << 52) - 1);
    if (field == 0x7ff)
        return 0;
    c->neg = (int)(bits >> 63);
    if (field == 0) {
        c->low = -1074; /* subnormal */
    } else {
        m |= UINT64_C(1) << 52;
        c->low = field - 1075;
    }
    c->m = m;
    if (m) {
        int z = cdt_ctz(m);
        c->m = m >> z;
        c->low += z;
        c->top = c->low + cdt_bits(c->m);
    }
    return 1;
}

/* Decode the k coordinates and find the unit (as an exponent of two) and
 * the width in bits of the integers that represent them exactly; 1 when
 * done, 0 when all are zero, -1 when one is not finite. */
static int cdt_frame(const double *v, int k, struct cdt_coord *c, int *unit, int *width)
{
    int hi = INT32_MIN, lo = INT32_MAX;
    for (int i = 0; i < k; i++) {
        if (!cdt_decode(v[i], &c[i]))
            return -1;
        if (c[i].m == 0)
            continue;
        hi = c[i].top > hi ? c[i].top : hi;
        lo = c[i].low < lo ? c[i].low : lo;
    }
    if (hi == INT32_MIN)
        return 0;
    *unit = lo;
    *width = hi - lo;
    return 1;
}

/* r = c / 2^unit, an exact integer, in n limbs (unit <= c->low). */
static void cdt_big_set(uint32_t *r, int n, const struct cdt_coord *c, int unit)
{
    memset(r, 0, (size_t)n * sizeof(uint32_t));
    if (c->m == 0)
        return;
    int shift = c->low - unit;
    int limb = shift / 32, bit = shift % 32;
    uint64_t lo = c->m << bit; /* bits 0..63 of the shifted value */
    uint64_t hi = bit ? c->m >> (64 - bit) : 0;
    uint32_t part[3] = { (uint32_t)lo, (uint32_t)(lo >> 32), (uint32_t)hi };
    for (int i = 0; i < 3 && limb + i < n; i++)
        r[limb + i] = part[i];
    if (c->neg) {
        uint64_t carry = 1;
        for (int i = 0; i < n; i++) {
            uint64_t t = (uint64_t)(uint32_t)~r[i] + carry;
            r[i] = (uint32_t)t;
            carry = t >> 32;
        }
    }
}

static void cdt_big_add(uint32_t *r, const uint32_t *a, const uint32_t *b, int n)
{
    uint64_t carry = 0;
    for (int i = 0; i < n; i++) {
        uint64_t s = (uint64_t)a[i] + b[i] + carry;
        r[i] = (uint32_t)s;
        carry = s >> 32;
    }
}

static void cdt_big_sub(uint32_t *r, const uint32_t *a, const uint32_t *b, int n)
{
    uint64_t carry = 1; /* a + ~b + 1 */
    for (int i = 0; i < n; i++) {
        uint64_t s = (uint64_t)a[i] + (uint32_t)~b[i] + carry;
        r[i] = (uint32_t)s;
        carry = s >> 32;
    }
}

/* r = a * b modulo 2^(32 n); r is neither a nor b. */
static void cdt_big_mul(uint32_t *r, const uint32_t *a, const uint32_t *b, int n)
{
    memset(r, 0, (size_t)n * sizeof(uint32_t));
    for (int i = 0; i < n; i++) {
        if (a[i] == 0)
            continue;
        uint64_t carry = 0;
        for (int j = 0; i + j < n; j++) {
            uint64_t s = (uint64_t)a[i] * b[j] + r[i + j] + carry;
            r[i + j] = (uint32_t)s;
            carry = s >> 32;
        }
    }
}

static double cdt_big_sign(const uint32_t *a, int n)
{
    if (a[n - 1] >> 31)
        return -1.0;
    for (int i = 0; i < n; i++)
        if (a[i])
            return 1.0;
    return 0.0;
}

/* Limbs for a value below 2^bits plus its sign bit; the bounds above
 * keep this within max, the size of the caller's integers. */
static int cdt_limbs(int bits, int max)
{
    int n = (bits + 1 + 31) / 32;
    return n < 1 ? 1 : n > max ? max : n;
}

/* Scale the k differences up so the largest lies in [1, 2) when all are
 * small but not all zero; 1 when scaled. */
static int cdt_scale_small(double *d, int k)
{
    double m = 0;
    for (int i = 0; i < k; i++) {
        double a = fabs(d[i]);
        m = a > m ? a : m;
    }
    if (!(m > 0 && m < CDT_SMALL_DIFF))
        return 0;
    int e = ilogb(m);
    for (int i = 0; i < k; i++)
        d[i] = ldexp(d[i], -e); /* up: never rounds */
    return 1;
}

/* ---- orientation ---- */

/* Kept out of line: its large frame must not burden the quick path. */
KG_CDT_NOINLINE static double cdt_orient2d_exact(const double *a, const double *b, const double *c)
{
    const double v[6] = { a[0], a[1], b[0], b[1], c[0], c[1] };
    struct cdt_coord q[6];
    int unit = 0, width = 0;
    if (cdt_frame(v, 6, q, &unit, &width) <= 0)
        return 0.0;
    /* differences below 2^(w+1), products 2^(2w+2), their difference 2^(2w+3) */
    int n = cdt_limbs(2 * width + 3, CDT_LIMBS_ORIENT);

    cdt_big_orient p[6], acx, bcx, acy, bcy, l, r;
    for (int i = 0; i < 6; i++)
        cdt_big_set(p[i], n, &q[i], unit);
    cdt_big_sub(acx, p[0], p[4], n);
    cdt_big_sub(acy, p[1], p[5], n);
    cdt_big_sub(bcx, p[2], p[4], n);
    cdt_big_sub(bcy, p[3], p[5], n);
    cdt_big_mul(l, acx, bcy, n);
    cdt_big_mul(r, acy, bcx, n);
    cdt_big_sub(acx, l, r, n);
    return cdt_big_sign(acx, n);
}

/* Quick orientation from the differences a - c and b - c (x then y):
 * 1 with *det when the bound settles the sign. */
static inline int cdt_orient_quick(const double *d, double *det)
{
    double detleft = d[0] * d[3];
    double detright = d[2] * d[1];
    *det = detleft - detright;
    double errbound = CDT_CCW_BOUND * (fabs(detleft) + fabs(detright));
    /* false for an overflow: inf - inf or NaN */
    return (fabs(*det) - errbound) * CDT_MARGIN_SCALE > CDT_UNDERFLOW_SLACK;
}

double kg_cdt_orient2d(const double *a, const double *b, const double *c)
{
    double d[4] = { a[0] - c[0], b[0] - c[0], a[1] - c[1], b[1] - c[1] }, det;
    if (cdt_orient_quick(d, &det))
        return det;
    if (cdt_scale_small(d, 4) && cdt_orient_quick(d, &det))
        return det;
    return cdt_orient2d_exact(a, b, c);
}

/* ---- in-circle ---- */

KG_CDT_NOINLINE static double cdt_incircle_exact(const double *a, const double *b, const double *c,
                                                 const double *d)
{
    const double v[8] = { a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1] };
    struct cdt_coord q[8];
    int unit = 0, width = 0;
    if (cdt_frame(v, 8, q, &unit, &width) <= 0)
        return 0.0;
    /* differences below 2^(w+1), lifts and minors 2^(2w+3), terms
	 * 2^(4w+6), their sum 2^(4w+8) */
    int n = cdt_limbs(4 * width + 8, CDT_LIMBS);

    cdt_big dx[3], dy[3], pd, s1, s2, lift, minor, term, acc;
    cdt_big_set(pd, n, &q[6], unit);
    for (int i = 0; i < 3; i++) {
        cdt_big_set(s1, n, &q[2 * i], unit);
        cdt_big_sub(dx[i], s1, pd, n);
    }
    cdt_big_set(pd, n, &q[7], unit);
    for (int i = 0; i < 3; i++) {
        cdt_big_set(s1, n, &q[2 * i + 1], unit);
        cdt_big_sub(dy[i], s1, pd, n);
    }

    /* lift of a times minor bc, of b times ca, of c times ab */
    memset(acc, 0, (size_t)n * sizeof(uint32_t));
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3, k = (i + 2) % 3;
        cdt_big_mul(s1, dx[i], dx[i], n);
        cdt_big_mul(s2, dy[i], dy[i], n);
        cdt_big_add(lift, s1, s2, n);
        cdt_big_mul(s1, dx[j], dy[k], n);
        cdt_big_mul(s2, dx[k], dy[j], n);
        cdt_big_sub(minor, s1, s2, n);
        cdt_big_mul(term, lift, minor, n);
        cdt_big_add(acc, acc, term, n);
    }
    return cdt_big_sign(acc, n);
}

/* Quick in-circle from the differences a - d, b - d, c - d (x, y each):
 * 1 with *det when the bound settles the sign.  Besides the relative
 * bound, an underflowing product costs at most 2^-1075 times the lift or
 * minor it meets, or alone. */
static inline int cdt_incircle_quick(const double *f, double *det)
{
    double adx = f[0], ady = f[1], bdx = f[2], bdy = f[3], cdx = f[4], cdy = f[5];
    double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    double cdxady = cdx * ady, adxcdy = adx * cdy;
    double adxbdy = adx * bdy, bdxady = bdx * ady;
    double alift = adx * adx + ady * ady;
    double blift = bdx * bdx + bdy * bdy;
    double clift = cdx * cdx + cdy * cdy;

    *det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    double pa = fabs(bdxcdy) + fabs(cdxbdy), pb = fabs(cdxady) + fabs(adxcdy);
    double pc = fabs(adxbdy) + fabs(bdxady);
    double permanent = pa * alift + pb * blift + pc * clift;
    double slack = (alift + blift + clift + pa + pb + pc + 1.0) * (4 * CDT_UNDERFLOW_SLACK);
    double errbound = CDT_ICC_BOUND * permanent;
    /* false for an overflow: the permanent is then inf or NaN */
    return (fabs(*det) - errbound) * CDT_MARGIN_SCALE > slack;
}

double kg_cdt_incircle(const double *a, const double *b, const double *c, const double *d)
{
    double f[6] = { a[0] - d[0], a[1] - d[1], b[0] - d[0], b[1] - d[1], c[0] - d[0], c[1] - d[1] };
    double det;
    if (cdt_incircle_quick(f, &det))
        return det;
    if (cdt_scale_small(f, 6) && cdt_incircle_quick(f, &det))
        return det;
    return cdt_incircle_exact(a, b, c, d);
}
