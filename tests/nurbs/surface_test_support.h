// Helpers of the NURBS surface tests: random clamped surfaces from a fixed
// seed, the surface point from the recursive basis definition, and central
// differences of any surface.
#ifndef KON_SURFACE_TEST_SUPPORT_H
#define KON_SURFACE_TEST_SUPPORT_H

#include <random>
#include <vector>

#include "nurbs/kon_nurbs_surface.h"
#include "nurbs_test_support.h"

namespace kontest {

// Clamped knots for order and spans: random gaps, some interior knots doubled.
inline std::vector<double> random_knots(std::mt19937 &rng, int order, int spans)
{
    std::uniform_real_distribution<double> gap(0.2, 1.0);
    std::vector<double> k(order - 1, 0.0);
    double t = 0.0;
    for (int s = 1; s < spans; s++) {
        t += gap(rng);
        k.push_back(t);
        if (order > 2 && s % 3 == 0)
            k.push_back(t);
    }
    t += gap(rng);
    for (int i = 0; i < order - 1; i++)
        k.push_back(t);
    return k;
}

// A random surface: points in [-10, 10]^3, weights in [0.5, 2] when rational.
inline kon::ON_NurbsSurface random_surface(std::mt19937 &rng, int order0, int order1,
                                           int spans0, int spans1, bool rational)
{
    std::vector<double> k0 = random_knots(rng, order0, spans0);
    std::vector<double> k1 = random_knots(rng, order1, spans1);
    int c0 = (int)k0.size() - order0 + 2, c1 = (int)k1.size() - order1 + 2;
    kon::ON_NurbsSurface s(3, rational, order0, order1, c0, c1);
    for (size_t i = 0; i < k0.size(); i++)
        s.SetKnot(0, (int)i, k0[i]);
    for (size_t i = 0; i < k1.size(); i++)
        s.SetKnot(1, (int)i, k1[i]);
    std::uniform_real_distribution<double> coord(-10.0, 10.0), weight(0.5, 2.0);
    for (int i = 0; i < c0; i++)
        for (int j = 0; j < c1; j++) {
            double w = rational ? weight(rng) : 1.0;
            s.SetCV(i, j, kon::ON_4dPoint(w * coord(rng), w * coord(rng), w * coord(rng), w));
        }
    return s;
}

// The full knot vector of direction dir (one more copy of each end).
inline std::vector<double> full_knots(const kon::ON_NurbsSurface &s, int dir)
{
    std::vector<double> U;
    int n = s.KnotCount(dir);
    U.push_back(s.Knot(dir, 0));
    for (int i = 0; i < n; i++)
        U.push_back(s.Knot(dir, i));
    U.push_back(s.Knot(dir, n - 1));
    return U;
}

// The point from the definition: sum N_i M_j w_ij P_ij / sum N_i M_j w_ij.
inline kon::ON_3dPoint reference_point(const kon::ON_NurbsSurface &s, double u, double v)
{
    std::vector<double> U = full_knots(s, 0), V = full_knots(s, 1);
    double umax = s.Domain(0)[1], vmax = s.Domain(1)[1];
    double num[3] = { 0, 0, 0 }, den = 0.0;
    for (int i = 0; i < s.CVCount(0); i++) {
        double N = basis(U, i, s.Order(0) - 1, u, umax);
        if (N == 0.0)
            continue;
        for (int j = 0; j < s.CVCount(1); j++) {
            double M = N * basis(V, j, s.Order(1) - 1, v, vmax);
            const double *cv = s.CV(i, j);
            for (int k = 0; k < 3; k++)
                num[k] += M * cv[k];
            den += M * (s.IsRational() ? cv[3] : 1.0);
        }
    }
    return kon::ON_3dPoint(num[0] / den, num[1] / den, num[2] / den);
}

// Central differences of the first and second partials at (u, v).
struct Differences {
    kon::ON_3dVector du, dv, duu, duv, dvv;
};

inline Differences central_differences(const kon::ON_Surface &s, double u, double v, double h)
{
    auto P = [&](double a, double b) { return kon::ON_3dVector(s.PointAt(a, b)); };
    Differences d;
    d.du = (P(u + h, v) - P(u - h, v)) / (2 * h);
    d.dv = (P(u, v + h) - P(u, v - h)) / (2 * h);
    d.duu = (P(u + h, v) - P(u, v) * 2.0 + P(u - h, v)) / (h * h);
    d.dvv = (P(u, v + h) - P(u, v) * 2.0 + P(u, v - h)) / (h * h);
    d.duv = (P(u + h, v + h) - P(u + h, v - h) - P(u - h, v + h) + P(u - h, v - h)) / (4 * h * h);
    return d;
}

} // namespace kontest

#endif
