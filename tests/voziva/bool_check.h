/*
 * bool_check.h: independent judges of boolean results of boxes: the
 * generalized winding number of a shell's faces about a point (through
 * bool_truth.h), and random points of two boxes' hull checked against the
 * set operation on the boxes.
 */
#ifndef BOOL_CHECK_H
#define BOOL_CHECK_H

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_bool.h"
#include "bool_truth.h"

namespace bc {

/* Winding number of the OT_SAME loops of s about p. */
inline double winding(const struct shell *s, const double p[3])
{
    return bt::winding(bt::polys(s), { p[0], p[1], p[2] });
}

/* Distance from p to the surface of the box [lo, hi]. */
inline double box_surface_dist(const double p[3], const double lo[3], const double hi[3])
{
    double out = 0, in = 1e300;
    for (int i = 0; i < 3; i++) {
        double d = std::max(lo[i] - p[i], p[i] - hi[i]);
        if (d > 0)
            out += d * d;
        in = std::min(in, std::min(p[i] - lo[i], hi[i] - p[i]));
    }
    return out > 0 ? std::sqrt(out) : std::max(in, 0.0);
}

inline bool in_box(const double p[3], const double lo[3], const double hi[3])
{
    for (int i = 0; i < 3; i++)
        if (p[i] < lo[i] || p[i] > hi[i])
            return false;
    return true;
}

struct BoxCase {
    const char *name;
    double alo[3], ahi[3], blo[3], bhi[3];
    double vol[3]; /* union, intersection, subtraction; 0: null result */
};

/* Random points of the two boxes' hull, away from both surfaces, lie in
 * the result exactly when the set operation on the boxes says so. */
inline int wrong_points(const struct shell *a, const BoxCase &c, int oper)
{
    std::mt19937_64 rng(12345);
    double lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        lo[i] = std::min(c.alo[i], c.blo[i]) - 0.1;
        hi[i] = std::max(c.ahi[i], c.bhi[i]) + 0.1;
    }
    int wrong = 0, tried = 0; /* no point tried: -1 */
    for (int n = 0; n < 400; n++) {
        double p[3];
        for (int i = 0; i < 3; i++)
            p[i] = std::uniform_real_distribution<double>(lo[i], hi[i])(rng);
        if (box_surface_dist(p, c.alo, c.ahi) < 5e-3 || box_surface_dist(p, c.blo, c.bhi) < 5e-3)
            continue;
        bool ia = in_box(p, c.alo, c.ahi), ib = in_box(p, c.blo, c.bhi);
        bool want = oper == NMG_BOOL_ADD ? (ia || ib) : oper == NMG_BOOL_ISECT ? (ia && ib) : (ia && !ib);
        double w = winding(a, p);
        tried++;
        if (std::fabs(w - (want ? 1.0 : 0.0)) > 1e-6)
            wrong++;
    }
    return tried > 0 ? wrong : -1;
}

} // namespace bc

#endif /* BOOL_CHECK_H */
