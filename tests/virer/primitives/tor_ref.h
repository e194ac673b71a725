/*
 * tor_ref.h: an independent torus in long double for checking the torus
 * slots: the exact signed distance to the surface, the crossings of a ray
 * found by sampling that distance and bisecting each sign change, and the
 * closed-form normal and curvature at a surface point.  Shared by the
 * torus tests and its benchmark.
 *
 * The signed distance is 1-Lipschitz, so two samples of one sign whose
 * magnitudes add up to more than the sample spacing cannot hide a pair of
 * crossings between them; where they could, the extreme of the distance
 * over that short interval decides, and a ray that comes within 1e-7 tube
 * radii of the surface there is reported as unclear (it grazes it).
 */
#ifndef TOR_REF_H
#define TOR_REF_H

#include <math.h>

#include <vector>

struct TorRef {
    long double v[3], a[3], b[3], h[3]; /* centre and unit frame */
    long double R, r;                   /* sweep and tube radii */
};

/* From a centre, a unit axis h and a unit in-plane a: b = h x a. */
static inline TorRef tor_ref_make(const double v[3], const double h[3], const double a[3], double R,
                                  double r)
{
    TorRef t;
    for (int k = 0; k < 3; k++) {
        t.v[k] = v[k];
        t.h[k] = h[k];
        t.a[k] = a[k];
    }
    t.b[0] = t.h[1] * t.a[2] - t.h[2] * t.a[1];
    t.b[1] = t.h[2] * t.a[0] - t.h[0] * t.a[2];
    t.b[2] = t.h[0] * t.a[1] - t.h[1] * t.a[0];
    t.R = R;
    t.r = r;
    return t;
}

/* p in the torus's frame: (along a, along b, along h). */
static inline void tor_ref_local(const TorRef &t, const long double p[3], long double q[3])
{
    long double d[3] = { p[0] - t.v[0], p[1] - t.v[1], p[2] - t.v[2] };
    q[0] = d[0] * t.a[0] + d[1] * t.a[1] + d[2] * t.a[2];
    q[1] = d[0] * t.b[0] + d[1] * t.b[1] + d[2] * t.b[2];
    q[2] = d[0] * t.h[0] + d[1] * t.h[1] + d[2] * t.h[2];
}

/* Signed distance of p from the surface: negative inside. */
static inline long double tor_ref_dist(const TorRef &t, const long double p[3])
{
    long double q[3];
    tor_ref_local(t, p, q);
    long double rho = hypotl(q[0], q[1]) - t.R;
    return hypotl(rho, q[2]) - t.r;
}

static inline long double tor_ref_along(const TorRef &t, const double pt[3], const double dir[3],
                                        long double s)
{
    long double p[3] = { pt[0] + s * dir[0], pt[1] + s * dir[1], pt[2] + s * dir[2] };
    return tor_ref_dist(t, p);
}

/* The crossing in [a, b] where the sign of g changes, by bisection. */
static inline long double tor_ref_bisect(const TorRef &t, const double pt[3], const double dir[3],
                                         long double a, long double b)
{
    long double ga = tor_ref_along(t, pt, dir, a);
    for (int it = 0; it < 200; it++) {
        long double m = 0.5L * (a + b);
        if (m <= a || m >= b)
            break;
        long double gm = tor_ref_along(t, pt, dir, m);
        if ((gm < 0) == (ga < 0)) {
            a = m;
            ga = gm;
        } else {
            b = m;
        }
    }
    return 0.5L * (a + b);
}

/*
 * The distances along the ray (unit dir) at which it crosses the surface,
 * ascending, into *ts; false when the ray grazes the surface closer than
 * the sampling can tell.  steps_per_tube samples per tube radius.
 */
static inline bool tor_ref_roots(const TorRef &t, const double pt[3], const double dir[3],
                                 std::vector<long double> *ts, int steps_per_tube = 200)
{
    ts->clear();
    long double c = 0;
    for (int k = 0; k < 3; k++)
        c += (t.v[k] - pt[k]) * (long double)dir[k];
    long double reach = t.R + t.r + t.r;
    long double lo = c - reach, hi = c + reach, step = t.r / steps_per_tube;
    bool clear = true;
    long double s0 = lo, g0 = tor_ref_along(t, pt, dir, s0);
    while (s0 < hi) {
        /* no crossing lies nearer than |g0|; a stride of half that keeps
         * the hidden-pair test below to strides of one step */
        long double s1 = s0 + fmaxl(step, 0.5L * fabsl(g0)), g1 = tor_ref_along(t, pt, dir, s1);
        if ((g0 < 0) != (g1 < 0)) {
            ts->push_back(tor_ref_bisect(t, pt, dir, s0, s1));
        } else if (fabsl(g0) + fabsl(g1) <= s1 - s0) {
            /* a pair of crossings could hide here: find the extreme of g
             * over the short interval, where it has a single one */
            long double sg = g0 < 0 ? -1 : 1, a = s0, b = s1;
            for (int it = 0; it < 100; it++) {
                long double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
                if (sg * tor_ref_along(t, pt, dir, m1) < sg * tor_ref_along(t, pt, dir, m2))
                    b = m2;
                else
                    a = m1;
            }
            long double m = 0.5L * (a + b), gm = sg * tor_ref_along(t, pt, dir, m);
            if (fabsl(gm) < 1e-7L * t.r) {
                clear = false;
            } else if (gm < 0) {
                ts->push_back(tor_ref_bisect(t, pt, dir, s0, m));
                ts->push_back(tor_ref_bisect(t, pt, dir, m, s1));
            }
        }
        s0 = s1;
        g0 = g1;
    }
    return clear;
}

/* Outward unit normal at the surface point p (model frame). */
static inline void tor_ref_normal(const TorRef &t, const long double p[3], long double n[3])
{
    long double q[3];
    tor_ref_local(t, p, q);
    long double rho = hypotl(q[0], q[1]);
    long double l[3] = { q[0] - t.R * q[0] / rho, q[1] - t.R * q[1] / rho, q[2] };
    long double m = sqrtl(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    for (int k = 0; k < 3; k++)
        n[k] = (l[0] * t.a[k] + l[1] * t.b[k] + l[2] * t.h[k]) / m;
}

/* Principal curvatures at the surface point p (negative: convex): along
 * the circle round the axis, and round the tube; the unit tangent of that
 * circle into dir. */
static inline void tor_ref_curvature(const TorRef &t, const long double p[3], long double *c1,
                                     long double *c2, long double dir[3])
{
    long double q[3];
    tor_ref_local(t, p, q);
    long double rho = hypotl(q[0], q[1]);
    /* cos of the angle round the tube is (rho - R) / r */
    *c1 = -((rho - t.R) / t.r) / rho;
    *c2 = -1.0L / t.r;
    long double tl[2] = { -q[1] / rho, q[0] / rho };
    for (int k = 0; k < 3; k++)
        dir[k] = tl[0] * t.a[k] + tl[1] * t.b[k];
}

#endif /* TOR_REF_H */
