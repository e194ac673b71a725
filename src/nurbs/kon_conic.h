/*
 * kon_conic.h: the rational quadratic form shared by circles, arcs and
 * ellipses, and the exact cosine and sine at quarter turns.  Not installed.
 *
 * Invariant: the form traces centre + r0 cos a x + r1 sin a y for a from
 * a0 to a1 exactly (up to rounding) in 1, 2 or 4 equal spans.
 */
#ifndef KON_CONIC_H
#define KON_CONIC_H

#include "nurbs/kon_plane.h"

namespace kon {

class ON_NurbsCurve;

/* cos a and sin a, exactly 0 or +-1 at whole multiples of pi/2. */
void kon_conic_cos_sin(double a, double *c, double *s);

/* The point of the circle of radius r in plane pl at the angle whose
 * cosine and sine are c and s (from kon_conic_cos_sin): one body for the
 * circle's point and a curve that takes the cosine once for several
 * derivatives, so both give the same bits. */
inline ON_3dPoint kon_conic_circle_point(const ON_Plane &pl, double r, double c, double s)
{
    return pl.origin + pl.xaxis * (r * c) + pl.yaxis * (r * s);
}

/* Derivative d (d >= 0) of that circle by the angle, at the same angle. */
inline ON_3dVector kon_conic_circle_derivative(const ON_Plane &pl, double r, int d, double c,
                                               double s)
{
    /* Each derivative turns (cos, sin) a quarter turn on. */
    double dc[4] = { c, -s, -c, s }, ds[4] = { s, c, -s, -c };
    int k = ((d % 4) + 4) % 4;
    return pl.xaxis * (r * dc[k]) + pl.yaxis * (r * ds[k]);
}

/* Writes the form of the elliptic arc from angle a0 to a1 (|a1 - a0| in
   (0, 2 pi]) into nc; false when the sizes or angles are unusable. */
bool kon_conic_arc_form(const ON_Plane &pl, double r0, double r1, double a0, double a1,
                        ON_NurbsCurve &nc);

} // namespace kon

#endif /* KON_CONIC_H */
