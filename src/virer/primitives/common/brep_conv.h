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

/* Appends scratch to *b when it is a valid B-rep; else logs "<who>():
 * conversion failed: <first fault>\n" and leaves *b unchanged.
 * RT_BREP_CONV_OK or RT_BREP_CONV_REFUSED. */
int rt_brep_conv_finish(kon::ON_Brep **b, const kon::ON_Brep &scratch, const char *who);

#endif /* VIRER_PRIMITIVES_COMMON_BREP_CONV_H */
