/*
 * nurb_surfaces.h: the NURBS surfaces the NURBS benchmarks share: a bicubic
 * patch, a rational biquadratic sphere octant and bicubic meshes of n x n
 * points over clamped uniform knots.
 *
 * Invariant: every surface is a fresh stand-alone record the caller frees
 * with nmg_nurb_free_snurb.
 */
#ifndef BENCH_NURB_SURFACES_H
#define BENCH_NURB_SURFACES_H

#include <math.h>

#include "voziva/nurb.h"

namespace bn {

const int PT_XYZ = (3 << 5) | (2 << 1);
const int PT_XYZW = (4 << 5) | (2 << 1) | 1;

/* A bicubic of n x n points over [0, n - 3]^2, heights a smooth bump. */
inline struct face_g_snurb *bicubic(int n)
{
    struct face_g_snurb *s = nmg_nurb_new_snurb(4, 4, n + 4, n + 4, n, n, PT_XYZ);
    for (int i = 0; i < n + 4; i++) {
        double k = i < 4 ? 0.0 : i >= n ? n - 3.0 : i - 3.0;
        s->u.knots[i] = s->v.knots[i] = k;
    }
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            double *p = s->ctl_points + 3 * (r * n + c);
            p[0] = c;
            p[1] = r;
            p[2] = 0.5 * sin(0.9 * c) * cos(0.7 * r);
        }
    return s;
}

/* The octant of the unit sphere, rational biquadratic. */
inline struct face_g_snurb *sphere_octant()
{
    const double w = sqrt(0.5);
    const double prof[3][3] = { { 0, 1, 1 }, { 1, 1, w }, { 1, 0, 1 } };
    const double arc[3][3] = { { 1, 0, 1 }, { 1, 1, w }, { 0, 1, 1 } };
    struct face_g_snurb *s = nmg_nurb_new_snurb(3, 3, 6, 6, 3, 3, PT_XYZW);
    for (int i = 0; i < 6; i++)
        s->u.knots[i] = s->v.knots[i] = i < 3 ? 0 : 1;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            double wt = prof[r][2] * arc[c][2], *p = s->ctl_points + 4 * (r * 3 + c);
            p[0] = wt * prof[r][0] * arc[c][0];
            p[1] = wt * prof[r][0] * arc[c][1];
            p[2] = wt * prof[r][1];
            p[3] = wt;
        }
    return s;
}

} // namespace bn

#endif /* BENCH_NURB_SURFACES_H */
