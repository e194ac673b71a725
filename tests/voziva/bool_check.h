/*
 * bool_check.h: independent judges of boolean results: the generalized
 * winding number of a shell's faces about a point, and random points of
 * two boxes' hull checked against the set operation on the boxes.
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

namespace bc {

/* Winding number of the OT_SAME loops of s about p: the signed solid
 * angles of each loop's fan (Van Oosterom and Strackee) over 4 pi. */
inline double winding(const struct shell *s, const double p[3])
{
    double sum = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
                continue;
            std::vector<std::array<double, 3>> q;
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
                q.push_back({ c[0] - p[0], c[1] - p[1], c[2] - p[2] });
            }
            for (size_t i = 1; i + 1 < q.size(); i++) {
                const auto &a = q[0], &b = q[i], &c = q[i + 1];
                double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
                double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
                double lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
                double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                             a[2] * (b[0] * c[1] - b[1] * c[0]);
                double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                double bc = b[0] * c[0] + b[1] * c[1] + b[2] * c[2];
                double ca = c[0] * a[0] + c[1] * a[1] + c[2] * a[2];
                sum += 2 * std::atan2(det, la * lb * lc + ab * lc + bc * la + ca * lb);
            }
        }
    }
    return sum / (4 * M_PI);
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
