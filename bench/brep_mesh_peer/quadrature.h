/*
 * quadrature.h: composite Gauss-Legendre quadrature over an interval cut
 * at given breaks, shared by the two area and volume integrations of the
 * meshing comparison (ours on our B-rep, ours on the peer's shape).
 *
 * Invariant: every piece lies between two consecutive breaks, so an
 * integrand smooth on each span is integrated to rounding.
 */
#ifndef BENCH_BREP_MESH_PEER_QUADRATURE_H
#define BENCH_BREP_MESH_PEER_QUADRATURE_H

#include <math.h>

#include <vector>

namespace quadrature {

/* Gauss-Legendre, 10 points on [-1, 1]. */
inline const double kNode[5] = { 0.1488743389816312, 0.4333953941292472, 0.6794095682990244,
                                 0.8650633666889845, 0.9739065285171717 };
inline const double kWeight[5] = { 0.2955242247147529, 0.2692667193099963, 0.2190863625159820,
                                   0.1494513491505806, 0.0666713443086881 };

/* Pieces of each span: enough that 10 points integrate a rational span
 * of a quarter turn to rounding. */
inline const int kPieces = 8;

/* Calls f(t, w) at the quadrature points of [a, b], cut at the breaks
 * (increasing) that fall inside, each piece of a span cut kPieces times. */
template <typename F> bool over(double a, double b, const std::vector<double> &breaks, F f)
{
    if (a == b)
        return true;
    const double sign = b > a ? 1.0 : -1.0;
    const double lo = fmin(a, b), hi = fmax(a, b);
    std::vector<double> cut{ lo };
    for (double k : breaks)
        if (k > lo && k < hi)
            cut.push_back(k);
    cut.push_back(hi);
    for (size_t s = 0; s + 1 < cut.size(); s++)
        for (int p = 0; p < kPieces; p++) {
            const double x0 = cut[s] + (cut[s + 1] - cut[s]) * p / kPieces;
            const double x1 = cut[s] + (cut[s + 1] - cut[s]) * (p + 1) / kPieces;
            const double m = 0.5 * (x0 + x1), h = 0.5 * (x1 - x0);
            for (int i = 0; i < 5; i++)
                for (int side = -1; side <= 1; side += 2)
                    if (!f(m + side * h * kNode[i], sign * h * kWeight[i]))
                        return false;
        }
    return true;
}

} // namespace quadrature

#endif /* BENCH_BREP_MESH_PEER_QUADRATURE_H */
