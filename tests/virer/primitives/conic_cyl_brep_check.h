/*
 * conic_cyl_brep_check.h: the closed form the parabolic and hyperbolic
 * cylinders' B-rep tests check against: in the frame of V (x along
 * H x B, t along B, z along H) the solid is 0 <= z <= |H|, t >= 0 and
 * body(x, t) <= 0, where body grows outwards; a surface point's distance
 * is the smallest of the four faces' and its outward normal that face's.
 */
#ifndef CONIC_CYL_BREP_CHECK_H
#define CONIC_CYL_BREP_CHECK_H

#include <math.h>

#include <functional>

#include "kn/vmath.h"
#include "brep_conv_check.h"

namespace conic_cyl_brep_check {

struct Frame {
    double v[3], ux[3], ut[3], uz[3], h;
};

inline Frame frame(const double v[3], const double h[3], const double b[3])
{
    Frame f;
    KN_VMOVE(f.v, v);
    KN_VCROSS(f.ux, h, b);
    kn_vec_unitize(f.ux);
    KN_VMOVE(f.ut, b);
    kn_vec_unitize(f.ut);
    KN_VMOVE(f.uz, h);
    kn_vec_unitize(f.uz);
    f.h = KN_MAGNITUDE(h);
    return f;
}

/* body(x, t) and its gradient (dx, dt). */
typedef std::function<double(double x, double t, double *dx, double *dt)> Body;

inline brep_conv_check::Truth truth(const Frame &f, Body body)
{
    return [f, body](const double p[3], const double n[3], double *dist, double *nerr) {
        double d[3];
        KN_VSUB2(d, p, f.v);
        double x = KN_VDOT(d, f.ux), t = KN_VDOT(d, f.ut), z = KN_VDOT(d, f.uz), gx, gt;
        double g = body(x, t, &gx, &gt);
        double e[4] = { fabs(z), fabs(z - f.h), fabs(t), fabs(g) / hypot(gx, gt) };
        int k = 0;
        for (int i = 1; i < 4; i++)
            if (e[i] < e[k])
                k = i;
        double want[3];
        if (k == 0)
            KN_VREVERSE(want, f.uz);
        else if (k == 1)
            KN_VMOVE(want, f.uz);
        else if (k == 2)
            KN_VREVERSE(want, f.ut);
        else {
            KN_VSCALE(want, f.ux, gx);
            KN_VJOIN1(want, want, gt, f.ut);
            kn_vec_unitize(want);
        }
        *dist = e[k];
        *nerr = 1.0 - KN_VDOT(n, want);
        return true;
    };
}

} // namespace conic_cyl_brep_check

#endif /* CONIC_CYL_BREP_CHECK_H */
