/*
 * swept_conic_brep_check.h: the closed form the paraboloid's, elliptical
 * hyperboloid's and one-sheet hyperboloid's B-rep tests check against.
 * In the solid's frame (origin o, unit axes ux, uy, uz) the side is
 * g(x, y, z) = 0 with g growing outwards, the caps the planes z = z0 (its
 * normal -uz) and z = z1 (+uz) where the solid has them; a surface
 * point's distance is the smallest of the pieces' (the side's to first
 * order, g / |grad g|) and its outward normal that piece's.
 */
#ifndef SWEPT_CONIC_BREP_CHECK_H
#define SWEPT_CONIC_BREP_CHECK_H

#include <math.h>

#include <functional>

#include "kn/vmath.h"
#include "brep_conv_check.h"

namespace swept_conic_brep_check {

struct Frame {
    double o[3], ux[3], uy[3], uz[3];
    bool cap0, cap1;
    double z0, z1;
};

/* g and its gradient (in frame coordinates). */
typedef std::function<double(double x, double y, double z, double g[3])> Side;

inline brep_conv_check::Truth truth(const Frame &f, Side side)
{
    return [f, side](const double p[3], const double n[3], double *dist, double *nerr) {
        double d[3], g[3];
        KN_VSUB2(d, p, f.o);
        double x = KN_VDOT(d, f.ux), y = KN_VDOT(d, f.uy), z = KN_VDOT(d, f.uz);
        double v = side(x, y, z, g);
        double best = fabs(v) / KN_MAGNITUDE(g), want[3];
        KN_VSCALE(want, f.ux, g[0]);
        KN_VJOIN2(want, want, g[1], f.uy, g[2], f.uz);
        kn_vec_unitize(want);
        if (f.cap0 && fabs(z - f.z0) < best) {
            best = fabs(z - f.z0);
            KN_VREVERSE(want, f.uz);
        }
        if (f.cap1 && fabs(z - f.z1) < best) {
            best = fabs(z - f.z1);
            KN_VMOVE(want, f.uz);
        }
        *dist = best;
        *nerr = 1.0 - KN_VDOT(n, want);
        return true;
    };
}

} // namespace swept_conic_brep_check

#endif /* SWEPT_CONIC_BREP_CHECK_H */
