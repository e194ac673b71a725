/*
 * cdt_predicates.cpp: exact orientation and in-circle tests for the
 * constrained triangulator.
 *
 * Each test first evaluates its determinant in plain floating point and
 * accepts the sign when the value exceeds a bound on the rounding error;
 * otherwise it recomputes the determinant exactly as a floating-point
 * expansion (a sum of non-overlapping doubles, largest last) and returns
 * its most significant component.
 *
 * Invariant: every expansion routine takes and yields non-overlapping
 * expansions in increasing order of magnitude with zeros removed; an
 * empty expansion is zero.  Exactness relies on round-to-nearest binary64
 * without extended precision or contracted multiply-adds (the build uses
 * SSE2 arithmetic and ISO mode, which keeps a*b+c as two roundings).
 */
#include "libkg/cdt.h"

#include <float.h>
#include <math.h>

#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "the exact predicates need plain binary64 arithmetic"
#endif

/* 2^-53, and 2^27 + 1 to split a binary64 into two 26-bit halves. */
static const double CDT_EPS = 1.1102230246251565e-16;
static const double CDT_SPLITTER = 134217729.0;
static const double CDT_CCW_BOUND = (3.0 + 16.0 * CDT_EPS) * CDT_EPS;
static const double CDT_ICC_BOUND = (10.0 + 96.0 * CDT_EPS) * CDT_EPS;

/* Largest expansion an exact in-circle determinant can need: three terms
 * of 16 x 16 components, each product yielding 2 * 16 * 16. */
#define CDT_EXP_MAX 1536

/* ---- error-free transformations ---- */

static inline void cdt_two_sum(double a, double b, double *x, double *y)
{
    double s = a + b;
    double bv = s - a;
    double av = s - bv;
    *x = s;
    *y = (a - av) + (b - bv);
}

static inline void cdt_fast_two_sum(double a, double b, double *x, double *y)
{
    double s = a + b;
    *x = s;
    *y = b - (s - a);
}

static inline void cdt_two_diff(double a, double b, double *x, double *y)
{
    double s = a - b;
    double bv = a - s;
    double av = s + bv;
    *x = s;
    *y = (a - av) + (bv - b);
}

static inline void cdt_split(double a, double *hi, double *lo)
{
    double c = CDT_SPLITTER * a;
    double abig = c - a;
    *hi = c - abig;
    *lo = a - *hi;
}

static inline void cdt_two_product(double a, double b, double *x, double *y)
{
    double p = a * b;
    double ahi, alo, bhi, blo;
    cdt_split(a, &ahi, &alo);
    cdt_split(b, &bhi, &blo);
    double err1 = p - ahi * bhi;
    double err2 = err1 - alo * bhi;
    double err3 = err2 - ahi * blo;
    *x = p;
    *y = alo * blo - err3;
}

/* ---- expansions ---- */

/* The next component of e and f merged by magnitude (both have one
 * left); the index of the expansion it came from moves on. */
static inline double cdt_exp_next(const double *e, int *ei, const double *f, int *fi)
{
    double enow = e[*ei], fnow = f[*fi];
    if ((fnow > enow) == (fnow > -enow)) {
        (*ei)++;
        return enow;
    }
    (*fi)++;
    return fnow;
}

/* *q += x exactly: the rounding error goes to h[*hi] unless it is zero. */
static inline void cdt_exp_grow(double *q, double x, double *h, int *hi)
{
    double qnew, hh;
    cdt_two_sum(*q, x, &qnew, &hh);
    *q = qnew;
    if (hh != 0)
        h[(*hi)++] = hh;
}

/* End expansion h[0 .. hi-1] with its largest component q; gives the
 * length, 0 for an expansion that is zero. */
static inline int cdt_exp_close(double *h, int hi, double q)
{
    if (q != 0 || hi == 0)
        h[hi++] = q;
    /* A lone zero stands for the empty expansion. */
    if (hi == 1 && h[0] == 0)
        return 0;
    return hi;
}

/* h = e + f; h may hold elen + flen components.  Returns the length. */
static int cdt_exp_sum(int elen, const double *e, int flen, const double *f, double *h)
{
    int ei = 0, fi = 0, hi = 0;

    if (elen == 0) {
        for (int i = 0; i < flen; i++)
            h[i] = f[i];
        return flen;
    }
    if (flen == 0) {
        for (int i = 0; i < elen; i++)
            h[i] = e[i];
        return elen;
    }

    /* Components are taken in order of magnitude, the smaller first. */
    double q = cdt_exp_next(e, &ei, f, &fi), qnew, hh;
    if (ei < elen && fi < flen) {
        cdt_fast_two_sum(cdt_exp_next(e, &ei, f, &fi), q, &qnew, &hh);
        q = qnew;
        if (hh != 0)
            h[hi++] = hh;
        while (ei < elen && fi < flen)
            cdt_exp_grow(&q, cdt_exp_next(e, &ei, f, &fi), h, &hi);
    }
    while (ei < elen)
        cdt_exp_grow(&q, e[ei++], h, &hi);
    while (fi < flen)
        cdt_exp_grow(&q, f[fi++], h, &hi);
    return cdt_exp_close(h, hi, q);
}

/* h = e * b; h may hold 2 * elen components. */
static int cdt_exp_scale(int elen, const double *e, double b, double *h)
{
    if (elen == 0 || b == 0)
        return 0;

    double q, sum, hh, p1, p0;
    int hi = 0;
    cdt_two_product(e[0], b, &q, &hh);
    if (hh != 0)
        h[hi++] = hh;
    for (int i = 1; i < elen; i++) {
        cdt_two_product(e[i], b, &p1, &p0);
        cdt_two_sum(q, p0, &sum, &hh);
        if (hh != 0)
            h[hi++] = hh;
        cdt_fast_two_sum(p1, sum, &q, &hh);
        if (hh != 0)
            h[hi++] = hh;
    }
    return cdt_exp_close(h, hi, q);
}

/* h = e * f, summing one scaled copy of e per component of f; elen <= 16,
 * h and the scratch t may each need 2 * elen * flen components. */
static int cdt_exp_mul(int elen, const double *e, int flen, const double *f, double *h, double *t)
{
    double scaled[2 * 16];
    int hlen = 0;

    for (int i = 0; i < flen; i++) {
        int slen = cdt_exp_scale(elen, e, f[i], scaled);
        int n = cdt_exp_sum(hlen, h, slen, scaled, t);
        for (int k = 0; k < n; k++)
            h[k] = t[k];
        hlen = n;
    }
    return hlen;
}

static double cdt_exp_top(int len, const double *e)
{
    return len > 0 ? e[len - 1] : 0.0;
}

/* Expansion of hi + lo where lo is the exact error of hi; zeros dropped. */
static int cdt_pair(double hi, double lo, double *e)
{
    int n = 0;
    if (lo != 0)
        e[n++] = lo;
    if (hi != 0)
        e[n++] = hi;
    return n;
}

/* h = e - f, f of at most 8 components. */
static int cdt_exp_diff(int elen, const double *e, int flen, const double *f, double *h)
{
    double nf[8];
    for (int i = 0; i < flen; i++)
        nf[i] = -f[i];
    return cdt_exp_sum(elen, e, flen, nf, h);
}

/* ---- orientation ---- */

/* Exact u*v - w*z for doubles, as an expansion of at most 4 components. */
static int cdt_two_two_diff(double u, double v, double w, double z, double *h)
{
    double x, y, p[2], q[2];
    cdt_two_product(u, v, &x, &y);
    int lp = cdt_pair(x, y, p);
    cdt_two_product(w, z, &x, &y);
    int lq = cdt_pair(x, y, q);
    return cdt_exp_diff(lp, p, lq, q, h);
}

static double cdt_orient2d_exact(const double *a, const double *b, const double *c)
{
    /* det = (ax*by - ax*cy) + (bx*cy - bx*ay) + (cx*ay - cx*by) */
    double s1[4], s2[4], s3[4], t[8], h[12];
    int k1 = cdt_two_two_diff(a[0], b[1], a[0], c[1], s1);
    int k2 = cdt_two_two_diff(b[0], c[1], b[0], a[1], s2);
    int k3 = cdt_two_two_diff(c[0], a[1], c[0], b[1], s3);
    int n = cdt_exp_sum(k1, s1, k2, s2, t);
    n = cdt_exp_sum(n, t, k3, s3, h);
    return cdt_exp_top(n, h);
}

double kg_cdt_orient2d(const double *a, const double *b, const double *c)
{
    double detleft = (a[0] - c[0]) * (b[1] - c[1]);
    double detright = (a[1] - c[1]) * (b[0] - c[0]);
    double det = detleft - detright;
    double errbound = CDT_CCW_BOUND * (fabs(detleft) + fabs(detright));

    if (det > errbound || -det > errbound)
        return det;
    return cdt_orient2d_exact(a, b, c);
}

/* ---- in-circle ---- */

/* Exact u*v - w*z for two-component expansions (at most 16 components). */
static int cdt_minor(int lu, const double *u, int lv, const double *v, int lw, const double *w,
                     int lz, const double *z, double *h)
{
    double p[8], q[8], t[8];
    int lp = cdt_exp_mul(lu, u, lv, v, p, t);
    int lq = cdt_exp_mul(lw, w, lz, z, q, t);
    return cdt_exp_diff(lp, p, lq, q, h);
}

static double cdt_incircle_exact(const double *a, const double *b, const double *c, const double *d)
{
    double x, y;
    double dx[3][2], dy[3][2];
    int ldx[3], ldy[3];
    const double *pt[3] = { a, b, c };

    /* Differences from d are exact as two-component expansions. */
    for (int i = 0; i < 3; i++) {
        cdt_two_diff(pt[i][0], d[0], &x, &y);
        ldx[i] = cdt_pair(x, y, dx[i]);
        cdt_two_diff(pt[i][1], d[1], &x, &y);
        ldy[i] = cdt_pair(x, y, dy[i]);
    }

    /* Minor i pairs with lift i: bc for a, ca for b, ab for c. */
    double minor[3][16], lift[3][16], sq1[8], sq2[8], t8[8];
    int lminor[3], llift[3];
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3, k = (i + 2) % 3;
        lminor[i] = cdt_minor(ldx[j], dx[j], ldy[k], dy[k], ldx[k], dx[k], ldy[j], dy[j], minor[i]);
        int l1 = cdt_exp_mul(ldx[i], dx[i], ldx[i], dx[i], sq1, t8);
        int l2 = cdt_exp_mul(ldy[i], dy[i], ldy[i], dy[i], sq2, t8);
        llift[i] = cdt_exp_sum(l1, sq1, l2, sq2, lift[i]);
    }

    double term[2 * 16 * 16], t[2 * 16 * 16], acc[CDT_EXP_MAX], acc2[CDT_EXP_MAX];
    int lacc = 0;
    for (int i = 0; i < 3; i++) {
        int lt = cdt_exp_mul(llift[i], lift[i], lminor[i], minor[i], term, t);
        int n = cdt_exp_sum(lacc, acc, lt, term, acc2);
        for (int k = 0; k < n; k++)
            acc[k] = acc2[k];
        lacc = n;
    }
    return cdt_exp_top(lacc, acc);
}

double kg_cdt_incircle(const double *a, const double *b, const double *c, const double *d)
{
    double adx = a[0] - d[0], ady = a[1] - d[1];
    double bdx = b[0] - d[0], bdy = b[1] - d[1];
    double cdx = c[0] - d[0], cdy = c[1] - d[1];

    double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    double cdxady = cdx * ady, adxcdy = adx * cdy;
    double adxbdy = adx * bdy, bdxady = bdx * ady;
    double alift = adx * adx + ady * ady;
    double blift = bdx * bdx + bdy * bdy;
    double clift = cdx * cdx + cdy * cdy;

    double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    double permanent = (fabs(bdxcdy) + fabs(cdxbdy)) * alift +
                       (fabs(cdxady) + fabs(adxcdy)) * blift +
                       (fabs(adxbdy) + fabs(bdxady)) * clift;
    double errbound = CDT_ICC_BOUND * permanent;

    if (det > errbound || -det > errbound)
        return det;
    return cdt_incircle_exact(a, b, c, d);
}
