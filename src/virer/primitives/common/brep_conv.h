/*
 * primitives/common/brep_conv.h: what the shapes' B-rep converters (the
 * ft_brep slots) share: the check of the caller's B-rep pointer, the
 * refusal of records holding numbers that are not finite, and the
 * hand-over of a finished scratch B-rep to the caller's.
 *
 * Invariant: a converter builds into a scratch B-rep of its own and hands
 * it over through rt_brep_conv_finish only when every face is made, so
 * the caller's B-rep is either extended by the whole shape or left as it
 * was.  Private to the library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_BREP_CONV_H
#define VIRER_PRIMITIVES_COMMON_BREP_CONV_H

#include <stddef.h>

namespace kon {
class ON_Brep;
}

/* Results of the helpers. */
#define RT_BREP_CONV_OK      0
#define RT_BREP_CONV_REFUSED (-1)

/* RT_BREP_CONV_OK when b and *b are not null; else logs "<who>(): no
 * B-rep to add to\n" and refuses. */
int rt_brep_conv_target(kon::ON_Brep **b, const char *who);

/* RT_BREP_CONV_OK when every one of the n numbers is finite; else logs
 * "<who>(): record holds a number that is not finite\n" and refuses. */
int rt_brep_conv_finite(const char *who, const double *v, size_t n);

/* The closed solid of a conic cylinder into scratch: the end face at v
 * bounded by the chord from v + x to v - x (x = r times the unit h x b)
 * and the rational quadratic arc from v - x over the control point
 * v + depth (unit b) of weight w to v + x, swept along h into the body,
 * the chord's rectangle and the far end (faces out).  RT_BREP_CONV_OK, or
 * RT_BREP_CONV_REFUSED when the layer cannot build it. */
int rt_brep_conv_conic_cyl(kon::ON_Brep &scratch, const double v[3], const double h[3],
                           const double b[3], double r, double depth, double w);

/* One ring of a conic surface of revolution's profile: the ellipse
 * centre + rho (cos t ax + sin t ay), of profile weight w (rho 0: a
 * point). */
struct rt_brep_conv_ring {
    double centre[3];
    double rho, w;
};

/* The closed solid of a quadric swept round an axis into scratch: the
 * surface whose first parameter runs once round the ellipse of semi-axis
 * vectors ax, ay (ax x ay along the axis from ring 0 to ring 2) and whose
 * second is the rational quadratic profile through the three rings, exact
 * for conics (each ring's ellipse is the first one scaled); a planar cap
 * on each end ring that is not a point, sharing the surface's edge.
 * Faces out.  RT_BREP_CONV_OK, or RT_BREP_CONV_REFUSED when the layer
 * cannot build it. */
int rt_brep_conv_swept_conic(kon::ON_Brep &scratch, const double ax[3], const double ay[3],
                             const struct rt_brep_conv_ring ring[3]);

/* The closed solid of a dome over an elliptical base into scratch (the
 * paraboloid's and the elliptical hyperboloid's): the base at v of
 * semi-axes r1 along the unit au and r2 across it, the apex v + h, the
 * profile's middle control point at the apex's height and the fraction
 * rho of the radius with weight w; through rt_brep_conv_swept_conic. */
int rt_brep_conv_dome(kon::ON_Brep &scratch, const double v[3], const double h[3],
                      const double au[3], double r1, double r2, double rho, double w);

/* Appends scratch to *b when it is a valid B-rep; else logs "<who>():
 * conversion failed: <first fault>\n" and leaves *b unchanged.
 * RT_BREP_CONV_OK or RT_BREP_CONV_REFUSED. */
int rt_brep_conv_finish(kon::ON_Brep **b, const kon::ON_Brep &scratch, const char *who);

#endif /* VIRER_PRIMITIVES_COMMON_BREP_CONV_H */
