/*
 * kon_conic.cpp: the rational quadratic form of elliptic and circular
 * arcs, and exact quarter-turn cosines.
 *
 * Invariant: span ends are points of the arc with weight 1; each middle
 * point is the meeting point of the end tangents with weight cos(half the
 * span's angle), stored homogeneous.
 */
#include "kon_conic.h"

#include <cmath>

#include "nurbs/kon_nurbs_curve.h"

namespace kon {

void kon_conic_cos_sin(double a, double *c, double *s)
{
    double q = a / (0.5 * ON_PI);
    double r = std::nearbyint(q);
    if (std::fabs(q - r) <= 4.0 * 2.220446049250313e-16 * (1.0 + std::fabs(q)) &&
        std::fabs(r) < 1e15) {
        long k = ((long)r % 4 + 4) % 4;
        static const double cs[4][2] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
        *c = cs[k][0];
        *s = cs[k][1];
        return;
    }
    *c = std::cos(a);
    *s = std::sin(a);
}

bool kon_conic_arc_form(const ON_Plane &pl, double r0, double r1, double a0, double a1,
                        ON_NurbsCurve &nc)
{
    double sweep = a1 - a0, mag = std::fabs(sweep);
    if (!pl.IsValid() || !std::isfinite(r0) || !std::isfinite(r1) || !std::isfinite(sweep) ||
        !(mag > 0.0) || mag > 2.0 * ON_PI * (1.0 + 1e-15))
        return false;
    const double eps = 1e-15 * ON_PI;
    int spans = mag <= 0.5 * ON_PI + eps ? 1 : (mag <= ON_PI + eps ? 2 : 4);
    if (!nc.Create(3, true, 3, 2 * spans + 1))
        return false;
    double half = 0.5 * sweep / spans;
    double w = std::cos(half);
    const ON_3dPoint &o = pl.origin;
    for (int j = 0; j <= 2 * spans; j++) {
        double a = (j == 2 * spans) ? a1 : a0 + sweep * j / (2 * spans);
        double c, s;
        kon_conic_cos_sin(a, &c, &s);
        ON_3dVector v = pl.xaxis * (r0 * c) + pl.yaxis * (r1 * s);
        if (j % 2 == 0) {
            nc.SetCV(j, ON_4dPoint(o.x + v.x, o.y + v.y, o.z + v.z, 1.0));
        } else {
            /* w (o + v / w) = w o + v */
            nc.SetCV(j, ON_4dPoint(w * o.x + v.x, w * o.y + v.y, w * o.z + v.z, w));
        }
    }
    /* Knots: the span ends, doubled; the angles themselves when the arc
       runs forward, 0 to the sweep when it runs backwards. */
    double k0 = sweep > 0.0 ? a0 : 0.0;
    for (int j = 0; j <= spans; j++) {
        double k = (j == spans) ? k0 + mag : k0 + mag * j / spans;
        nc.SetKnot(2 * j, k);
        nc.SetKnot(2 * j + 1, k);
    }
    return nc.IsValid();
}

} // namespace kon
