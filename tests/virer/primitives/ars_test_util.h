/*
 * ars_test_util.h: triangle-strip solids built by hand for the tests and
 * the benchmark: a record of nc curves of ppc points from a point
 * function (closing copies set), and the usual shapes: the bipyramid on
 * the square (+-1, +-1, 0) with apexes (0, 0, +-1), and a closed
 * cylinder-like grid of n by n points.
 */
#ifndef ARS_TEST_UTIL_H
#define ARS_TEST_UTIL_H

#include <math.h>
#include <string.h>

#include <functional>

#include "ku/malloc.h"
#include "virer/primitives/ars.h"

typedef std::function<void(size_t i, size_t j, double p[3])> ArsPointFn;

static inline struct rt_ars_internal *ars_make(size_t nc, size_t ppc, const ArsPointFn &fn)
{
    struct rt_ars_internal *a = (struct rt_ars_internal *)ku_calloc(1, sizeof(*a), "test ars");
    a->magic = RT_ARS_INTERNAL_MAGIC;
    a->ncurves = nc;
    a->pts_per_curve = ppc;
    a->curves = (fastf_t **)ku_calloc(nc + 1, sizeof(fastf_t *), "ars curve ptrs");
    for (size_t i = 0; i < nc; i++) {
        a->curves[i] = (fastf_t *)ku_calloc(3 * (ppc + 1), sizeof(fastf_t), "ars curve");
        for (size_t j = 0; j < ppc; j++)
            fn(i, j, &a->curves[i][3 * j]);
        if (ppc)
            memcpy(&a->curves[i][3 * ppc], a->curves[i], 3 * sizeof(fastf_t));
    }
    return a;
}

/* Apex (0, 0, -1), the square (+-1, +-1, 0) counter-clockwise seen from
 * +z, apex (0, 0, 1): 3 curves of 4 points. */
static inline struct rt_ars_internal *ars_bipyramid()
{
    return ars_make(3, 4, [](size_t i, size_t j, double p[3]) {
        static const double sq[4][2] = { { 1, -1 }, { 1, 1 }, { -1, 1 }, { -1, -1 } };
        if (i == 1) {
            p[0] = sq[j][0];
            p[1] = sq[j][1];
            p[2] = 0;
        } else {
            p[0] = p[1] = 0;
            p[2] = i == 0 ? -1 : 1;
        }
    });
}

/* n curves of n points: a closed tube of radius 1 between z = 0 and 1
 * capped by the first and last curves shrunk to their centre points. */
static inline struct rt_ars_internal *ars_tube(size_t n)
{
    return ars_make(n, n, [n](size_t i, size_t j, double p[3]) {
        double a = 2 * M_PI * (double)j / (double)n;
        double r = (i == 0 || i + 1 == n) ? 0.0 : 1.0;
        double z = i == 0 ? 0.0 : (i + 1 == n ? 1.0 : (double)(i - 1) / (double)(n - 3));
        p[0] = r * cos(a);
        p[1] = r * sin(a);
        p[2] = z;
    });
}

#endif /* ARS_TEST_UTIL_H */
