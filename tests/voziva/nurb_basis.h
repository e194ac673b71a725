/*
 * nurb_basis.h: the B-spline basis by its recursive definition, the
 * independent truth the NURBS curve and surface tests check the
 * evaluator against.
 *
 * Invariant: reads the knots only; kn holds at least i + k + 1 values.
 */
#ifndef NURB_BASIS_H
#define NURB_BASIS_H

#include <vector>

namespace nb {

/* N_{i,k}(t) by the Cox-de Boor definition, the last span closed at end. */
inline double basis(const std::vector<double> &kn, int i, int k, double t, double end)
{
    if (k == 1) {
        if (t == end)
            return (kn[i] < t && t <= kn[i + 1]) ? 1.0 : 0.0;
        return (kn[i] <= t && t < kn[i + 1]) ? 1.0 : 0.0;
    }
    double a = 0, b = 0;
    if (kn[i + k - 1] > kn[i])
        a = (t - kn[i]) / (kn[i + k - 1] - kn[i]) * basis(kn, i, k - 1, t, end);
    if (kn[i + k] > kn[i + 1])
        b = (kn[i + k] - t) / (kn[i + k] - kn[i + 1]) * basis(kn, i + 1, k - 1, t, end);
    return a + b;
}

} // namespace nb

#endif /* NURB_BASIS_H */
