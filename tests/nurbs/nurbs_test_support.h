// Helpers of the NURBS layer's tests: an independent evaluator (the
// recursive basis definition on the full knot vector), random curves from
// a fixed seed, and tolerance comparisons.
#ifndef KON_NURBS_TEST_SUPPORT_H
#define KON_NURBS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "nurbs/kon_nurbs_curve.h"

namespace kontest {

// B-spline basis N_{i,p}(t) by the recursive definition on the full knot
// vector U (the stored knots with one more copy of each end), right-
// continuous except at the very end of the domain.
inline double basis(const std::vector<double> &U, int i, int p, double t, double tmax)
{
    if (p == 0) {
        if (U[i] <= t && t < U[i + 1])
            return 1.0;
        // The last nonempty span also holds its right end.
        if (t == tmax && U[i] < U[i + 1] && U[i + 1] == tmax)
            return 1.0;
        return 0.0;
    }
    double a = 0.0, b = 0.0;
    if (U[i + p] != U[i])
        a = (t - U[i]) / (U[i + p] - U[i]) * basis(U, i, p - 1, t, tmax);
    if (U[i + p + 1] != U[i + 1])
        b = (U[i + p + 1] - t) / (U[i + p + 1] - U[i + 1]) * basis(U, i + 1, p - 1, t, tmax);
    return a + b;
}

// The curve's point at t from the definition: sum N_i w_i P_i / sum N_i w_i.
inline kon::ON_3dPoint reference_point(const kon::ON_NurbsCurve &c, double t)
{
    int order = c.Order(), n = c.CVCount();
    std::vector<double> U;
    U.push_back(c.Knot(0));
    for (int i = 0; i < c.KnotCount(); i++)
        U.push_back(c.Knot(i));
    U.push_back(c.Knot(c.KnotCount() - 1));
    double tmax = c.Knot(n - 1);
    double num[3] = { 0, 0, 0 }, den = 0.0;
    for (int i = 0; i < n; i++) {
        double N = basis(U, i, order - 1, t, tmax);
        const double *cv = c.CV(i);
        double w = c.IsRational() ? cv[c.Dimension()] : 1.0;
        for (int k = 0; k < c.Dimension() && k < 3; k++)
            num[k] += N * cv[k];
        den += N * w;
    }
    return kon::ON_3dPoint(num[0] / den, num[1] / den, num[2] / den);
}

// A random clamped curve: given order and span count, random interior
// knots (some doubled), points in [-10, 10]^3 and weights in [0.5, 2].
inline kon::ON_NurbsCurve random_curve(std::mt19937 &rng, int order, int spans, bool rational)
{
    std::uniform_real_distribution<double> coord(-10.0, 10.0), weight(0.5, 2.0), gap(0.2, 1.0);
    std::vector<double> interior;
    double t = 0.0;
    for (int s = 1; s < spans; s++) {
        t += gap(rng);
        interior.push_back(t);
        if (order > 2 && s % 3 == 0)
            interior.push_back(t); // a doubled knot
    }
    double end = t + gap(rng);
    int count = order + (int)interior.size();
    kon::ON_NurbsCurve c(3, rational, order, count);
    int k = 0;
    for (int i = 0; i < order - 1; i++)
        c.SetKnot(k++, 0.0);
    for (double x : interior)
        c.SetKnot(k++, x);
    for (int i = 0; i < order - 1; i++)
        c.SetKnot(k++, end);
    for (int i = 0; i < count; i++) {
        double w = rational ? weight(rng) : 1.0;
        c.SetCV(i, kon::ON_4dPoint(w * coord(rng), w * coord(rng), w * coord(rng), w));
    }
    return c;
}

inline double rel_err(const kon::ON_3dVector &got, const kon::ON_3dVector &want)
{
    return (got - want).Length() / (1.0 + want.Length());
}

inline double rel_err(const kon::ON_3dPoint &got, const kon::ON_3dPoint &want)
{
    return got.DistanceTo(want) / (1.0 + kon::ON_3dVector(want).Length());
}

} // namespace kontest

#endif
