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

/* Writes the form of the elliptic arc from angle a0 to a1 (|a1 - a0| in
   (0, 2 pi]) into nc; false when the sizes or angles are unusable. */
bool kon_conic_arc_form(const ON_Plane &pl, double r0, double r1, double a0, double a1,
                        ON_NurbsCurve &nc);

} // namespace kon

#endif /* KON_CONIC_H */
