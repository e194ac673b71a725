/*
 * color.cpp: colour conversions and random colours.
 *
 * A ku_color is valid when every component lies in [0, 1]; the routines
 * that read one out assert it.
 */
#include "ku/color.h"

#include <math.h>
#include <random>

#include "ku/bomb.h"

// Converts colours between hue-saturation-value, doubles and 0 to 255 integers, and generates
// random ones. The routines reading a ku_color go through color_check first, while ku_hsv_to_rgb
// clamps its input instead. Random colours come from a Mersenne Twister seeded anew on each call,
// and the spread mode ends in ku_hsv_to_rgb. Return conventions differ: ku_hsv_to_rgb and
// ku_color_rand give 0 for success and -1 for bad arguments, the other conversions 1 and 0.
enum { RED = 0, GRN = 1, BLU = 2 };

// Far below the spacing of doubles near 360, so the hue test with it amounts to exact equality.
#define COLOR_SMALL 1.0e-77

// The upper bound is hi, not 1: hue is clamped to 360 with it.
static double clamp01(double v, double hi)
{
    return v < 0.0 ? 0.0 : (v > hi ? hi : v);
}

// Splits the hue circle into six sectors of 60 degrees. Hue 90 with s = v = 1 gives h = 1.5,
// sector 1, f = 0.5, p = 0 and q = 0.5, hence (0.5, 1, 0).
int ku_hsv_to_rgb(struct ku_color *rgb, const double hsv[3])
{
    if (rgb == NULL || hsv == NULL)
        return -1;
    double hue = clamp01(hsv[0], 360.0);
    double s = clamp01(hsv[1], 1.0);
    double v = clamp01(hsv[2], 1.0);
    double r, g, b;

    if (s < COLOR_SMALL) {
        r = g = b = v;
    } else {
        // 360 is the same hue as 0. Left alone it would give i = 6 and f = 0, fall into the
        // default case and turn red into magenta.
        if (fabs(hue - 360.0) < COLOR_SMALL)
            hue = 0.0;
        double h = hue / 60.0;
        double i = floor(h);
        double f = h - i;
        // p is the lowest component; across a sector q falls from v to p while t rises from p to
        // v.
        double p = v * (1.0 - s);
        double q = v * (1.0 - s * f);
        double t = v * (1.0 - s * (1.0 - f));
        switch ((int)i) {
        case 0:
            r = v;
            g = t;
            b = p;
            break;
        case 1:
            r = q;
            g = v;
            b = p;
            break;
        case 2:
            r = p;
            g = v;
            b = t;
            break;
        case 3:
            r = p;
            g = q;
            b = v;
            break;
        case 4:
            r = t;
            g = p;
            b = v;
            break;
        // Sector 5, hues from 300 up to 360.
        default:
            r = v;
            g = p;
            b = q;
            break;
        }
    }
    rgb->buc_rgb[RED] = r;
    rgb->buc_rgb[GRN] = g;
    rgb->buc_rgb[BLU] = b;
    return 0;
}

int ku_color_from_rgb_floats(struct ku_color *color, const double rgb[3])
{
    if (color == NULL || rgb == NULL)
        return 0;
    if (rgb[RED] > 1.0 || rgb[GRN] > 1.0 || rgb[BLU] > 1.0)
        return 0;
    color->buc_rgb[RED] = rgb[RED];
    color->buc_rgb[GRN] = rgb[GRN];
    color->buc_rgb[BLU] = rgb[BLU];
    return 1;
}

/* The range check shared by the readers; the expressions are the text of
 * the assertion messages. */
static void color_check(const struct ku_color *cp)
{
    KU_ASSERT(!(cp->buc_rgb[RED] < 0.0 || cp->buc_rgb[GRN] < 0.0 || cp->buc_rgb[BLU] < 0.0));
    KU_ASSERT(!(cp->buc_rgb[RED] > 1.0 || cp->buc_rgb[GRN] > 1.0 || cp->buc_rgb[BLU] > 1.0));
}

int ku_color_to_rgb_floats(const struct ku_color *color, double rgb[3])
{
    if (color == NULL || rgb == NULL)
        return 0;
    color_check(color);
    rgb[RED] = color->buc_rgb[RED];
    rgb[GRN] = color->buc_rgb[GRN];
    rgb[BLU] = color->buc_rgb[BLU];
    return 1;
}

// lround rounds halves away from zero: 0.5 becomes 127.5 and then 128. Components in [0, 1] give 0
// to 255.
int ku_color_to_rgb_ints(const struct ku_color *color, int *r, int *g, int *b)
{
    if (color == NULL || r == NULL || g == NULL || b == NULL)
        return 0;
    color_check(color);
    *r = (int)lround(color->buc_rgb[RED] * 255.0);
    *g = (int)lround(color->buc_rgb[GRN] * 255.0);
    *b = (int)lround(color->buc_rgb[BLU] * 255.0);
    return 1;
}

// Must run before the first ku_mt19937_next. Setting index to 624 marks the batch as used up, so
// the first draw refills it.
void ku_mt19937_seed(struct ku_mt19937 *g, uint32_t seed)
{
    g->mt[0] = seed;
    for (int i = 1; i < 624; i++)
        g->mt[i] = 1812433253U * (g->mt[i - 1] ^ (g->mt[i - 1] >> 30)) + (uint32_t)i;
    g->index = 624;
}

uint32_t ku_mt19937_next(struct ku_mt19937 *g)
{
    if (g->index >= 624) {
        // The refill works in place: from i = 227 on, (i + 397) % 624 reads words already renewed
        // in this pass, as the recurrence requires, so the loop order matters.
        for (int i = 0; i < 624; i++) {
            uint32_t y = (g->mt[i] & 0x80000000U) | (g->mt[(i + 1) % 624] & 0x7fffffffU);
            uint32_t v = g->mt[(i + 397) % 624] ^ (y >> 1);
            if (y & 1)
                v ^= 0x9908b0dfU;
            g->mt[i] = v;
        }
        g->index = 0;
    }
    // Tempering changes only this copy; the stored state word stays untouched for the next refill.
    uint32_t y = g->mt[g->index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    return y;
}

/* One uniform number in [0, 1). */
static double color_uniform(struct ku_mt19937 *g)
{
    // The largest draw, 4294967295, still gives less than 1, and a double holds the product
    // exactly.
    return ku_mt19937_next(g) * (1.0 / 4294967296.0);
}

/* A generator seeded from the system's non-deterministic source.  Nothing
 * here can reach ku_bomb, so the device may live on the stack. */
static void color_seed(struct ku_mt19937 *g)
{
    std::random_device rd;
    ku_mt19937_seed(g, rd());
}

int ku_color_rand(struct ku_color *color, int mode)
{
    if (color == NULL || (mode != KU_COLOR_RAND && mode != KU_COLOR_RAND_SPREAD))
        return -1;
    // Local to the call, so threads share no generator state.
    struct ku_mt19937 gen;
    color_seed(&gen);
    if (mode == KU_COLOR_RAND) {
        for (int i = 0; i < 3; i++)
            color->buc_rgb[i] = color_uniform(&gen);
        return 0;
    }
    double hsv[3];
    // The fmod wraps the sum back below 1: a draw of 0.5 gives 1.118, then 0.118, a hue of about
    // 42.5 degrees.
    hsv[0] = fmod(0.618033988749895 + color_uniform(&gen), 1.0) * 360.0;
    // With s = 0.5 and v = 0.95 the lowest component is 0.475, so only the hue varies and no
    // result is dark or grey.
    hsv[1] = 0.5;
    hsv[2] = 0.95;
    return ku_hsv_to_rgb(color, hsv);
}
