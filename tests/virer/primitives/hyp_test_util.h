/*
 * hyp_test_util.h: hyperboloids of one sheet for the tests and the
 * benchmark: a shape, its record, and the solid's definition evaluated in
 * long double from the record's own values (the frame of H and A, the
 * neck semi-axes and c^2 derived here, not from the code's prepared
 * record): the implicit function, the inside test and the outward normal.
 */
#ifndef HYP_TEST_UTIL_H
#define HYP_TEST_UTIL_H

#include <math.h>

#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/primitives/hyp.h"

struct HypShape {
    double V[3], H[3], A[3], b, bnr;
};

/* r1 1.5, r2 1, c^2 0.27, volume 30 pi. */
static const HypShape kHyp = { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 0, 0 }, 2, 0.5 };

static inline struct rt_hyp_internal hyp_record_of(const HypShape &s)
{
    struct rt_hyp_internal h;
    h.magic = RT_HYP_INTERNAL_MAGIC;
    KN_VMOVE(h.V, s.V);
    KN_VMOVE(h.H, s.H);
    KN_VMOVE(h.A, s.A);
    h.b = s.b;
    h.bnr = s.bnr;
    return h;
}

typedef long double hld;

/* The solid's frame and quadric, in long double. */
struct HypRef {
    hld centre[3], a[3], w[3], h[3];
    hld hmag, r1, r2, c2;

    explicit HypRef(const HypShape &s)
    {
        hld hm = sqrtl((hld)s.H[0] * s.H[0] + (hld)s.H[1] * s.H[1] + (hld)s.H[2] * s.H[2]);
        hld am = sqrtl((hld)s.A[0] * s.A[0] + (hld)s.A[1] * s.A[1] + (hld)s.A[2] * s.A[2]);
        for (int k = 0; k < 3; k++) {
            h[k] = s.H[k] / hm;
            a[k] = s.A[k] / am;
            centre[k] = s.V[k] + (hld)s.H[k] / 2;
        }
        w[0] = h[1] * a[2] - h[2] * a[1];
        w[1] = h[2] * a[0] - h[0] * a[2];
        w[2] = h[0] * a[1] - h[1] * a[0];
        hmag = hm / 2;
        r1 = am * s.bnr;
        r2 = s.b * s.bnr;
        /* the end's semi-axis |A| = sqrt(r1^2 + c^2 hmag^2) */
        c2 = (am * am - r1 * r1) / (hmag * hmag);
    }
    void local(const hld p[3], hld q[3]) const
    {
        hld d[3] = { p[0] - centre[0], p[1] - centre[1], p[2] - centre[2] };
        q[0] = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
        q[1] = d[0] * w[0] + d[1] * w[1] + d[2] * w[2];
        q[2] = d[0] * h[0] + d[1] * h[1] + d[2] * h[2];
    }
    /* x^2 / r1^2 + y^2 / r2^2 - c^2 z^2 / r1^2 - 1 at model point p */
    hld f(const hld p[3]) const
    {
        hld q[3];
        local(p, q);
        return q[0] * q[0] / (r1 * r1) + q[1] * q[1] / (r2 * r2) - c2 * q[2] * q[2] / (r1 * r1) - 1;
    }
    hld height(const hld p[3]) const
    {
        hld q[3];
        local(p, q);
        return q[2];
    }
    bool inside(const hld p[3]) const
    {
        return fabsl(height(p)) <= hmag && f(p) <= 0;
    }
    /* unit gradient of f at p by central differences */
    void normal(const double p[3], double n[3]) const
    {
        const hld e = 1e-6L;
        hld g[3], len = 0;
        for (int k = 0; k < 3; k++) {
            hld u[3] = { p[0], p[1], p[2] }, v[3] = { p[0], p[1], p[2] };
            u[k] += e;
            v[k] -= e;
            g[k] = (f(u) - f(v)) / (2 * e);
            len += g[k] * g[k];
        }
        len = sqrtl(len);
        for (int k = 0; k < 3; k++)
            n[k] = (double)(g[k] / len);
    }
};

#endif /* HYP_TEST_UTIL_H */
