/*
 * tess_fixtures.h: the records and checks the tessellation and NURBS tests
 * of the ellipsoid, cone and particle share: record makers, an
 * ellipsoid's own coordinates and the convexity check of a shell.
 *
 * Invariant: the makers return stand-alone records (every unnamed field
 * zero); the checks only read what they are given.
 */
#ifndef TESS_FIXTURES_H
#define TESS_FIXTURES_H

#include <string.h>

#include <string>
#include <vector>

#include "kn/vmath.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/part.h"
#include "virer/primitives/tgc.h"
#include "shell_check.h"

namespace tess_fixture {

inline struct rt_ell_internal ell(const double v[3], const double a[3], const double b[3],
                                  const double c[3])
{
    struct rt_ell_internal e;
    memset(&e, 0, sizeof(e));
    e.magic = RT_ELL_INTERNAL_MAGIC;
    KN_VMOVE(e.v, v);
    KN_VMOVE(e.a, a);
    KN_VMOVE(e.b, b);
    KN_VMOVE(e.c, c);
    return e;
}

/* (p - V) . X / |X|^2 for each semi-axis X. */
inline void ell_coords(const struct rt_ell_internal &e, const double p[3], long double q[3])
{
    const double *ax[3] = { e.a, e.b, e.c };
    for (int i = 0; i < 3; i++) {
        long double dot = 0, len2 = 0;
        for (int k = 0; k < 3; k++) {
            dot += ((long double)p[k] - e.v[k]) * ax[i][k];
            len2 += (long double)ax[i][k] * ax[i][k];
        }
        q[i] = dot / len2;
    }
}

/* A cone or cylinder whose top ellipse is A and B scaled by the ratios. */
inline struct rt_tgc_internal tgc(const double v[3], const double h[3], const double a[3],
                                  const double b[3], double c_over_a, double d_over_b)
{
    struct rt_tgc_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_TGC_INTERNAL_MAGIC;
    KN_VMOVE(t.v, v);
    KN_VMOVE(t.h, h);
    KN_VMOVE(t.a, a);
    KN_VMOVE(t.b, b);
    KN_VSCALE(t.c, a, c_over_a);
    KN_VSCALE(t.d, b, d_over_b);
    return t;
}

/* A particle whose type follows from H and the radii. */
inline struct rt_part_internal particle(const double v[3], const double h[3], double vrad,
                                        double hrad)
{
    struct rt_part_internal p;
    memset(&p, 0, sizeof(p));
    p.magic = RT_PART_INTERNAL_MAGIC;
    KN_VMOVE(p.part_V, v);
    KN_VMOVE(p.part_H, h);
    p.part_vrad = vrad;
    p.part_hrad = hrad;
    p.part_type = KN_MAGNITUDE(h) == 0 ? PART_TYPE_SPHERE
                  : vrad == hrad       ? PART_TYPE_CYLINDER
                                       : PART_TYPE_CONE;
    return p;
}

/* "" when every vertex lies behind (or on) every face's plane. */
inline std::string convex_fault(const shell_check::Shell &sh)
{
    std::vector<const double *> pts;
    for (const shell_check::Face &f : sh.same)
        for (const struct vertexuse *vu : f.vus)
            pts.push_back(shell_check::at(vu));
    for (const shell_check::Face &f : sh.same) {
        double n[3];
        shell_check::winding_normal(f, n);
        const double *o = shell_check::at(f.vus[0]);
        for (const double *q : pts)
            if (n[0] * (q[0] - o[0]) + n[1] * (q[1] - o[1]) + n[2] * (q[2] - o[2]) > 1e-9)
                return "a vertex in front of a face: not convex";
    }
    return "";
}

} // namespace tess_fixture

#endif /* TESS_FIXTURES_H */
