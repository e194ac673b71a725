/*
 * color.h: floating-point RGB colours (components 0 to 1), conversion from
 * HSV, to and from component arrays and 8-bit integers, random colours.
 */
#ifndef KU_COLOR_H
#define KU_COLOR_H

#include <stdint.h>
#include "korvid_export.h"

KORVID_BEGIN_C

struct ku_color {
    double buc_rgb[3]; /* red, green, blue */
};

#define KU_COLOR_RAND        0 /* independent uniform components */
#define KU_COLOR_RAND_SPREAD 1 /* well-spread hues, S 0.5, V 0.95 */

/* hsv: hue in degrees, saturation and value 0 to 1 (clamped).  -1 for a
 * null pointer, else 0. */
int ku_hsv_to_rgb(struct ku_color *rgb, const double hsv[3]);

/* Copy rgb into color; 0 (nothing copied) for a null pointer or a
 * component above 1, else 1. */
int ku_color_from_rgb_floats(struct ku_color *color, const double rgb[3]);

/* Copy the components out; 0 for a null pointer, else 1.  A component
 * outside 0 to 1 is a fatal assertion. */
int ku_color_to_rgb_floats(const struct ku_color *color, double rgb[3]);

/* Components times 255, rounded; same checks as above. */
int ku_color_to_rgb_ints(const struct ku_color *color, int *r, int *g, int *b);

/* A random colour by mode; -1 for a null colour or an unknown mode. */
int ku_color_rand(struct ku_color *color, int mode);

/* The MT19937 generator behind ku_color_rand (32-bit outputs). */
struct ku_mt19937 {
    uint32_t mt[624];
    int index;
};
void ku_mt19937_seed(struct ku_mt19937 *g, uint32_t seed);
uint32_t ku_mt19937_next(struct ku_mt19937 *g);

KORVID_END_C

#endif /* KU_COLOR_H */
