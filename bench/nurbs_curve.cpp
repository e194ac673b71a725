// Point and first-derivative evaluations per second of a rational cubic of
// 100 spans and of the circle's NURBS form, and the second kernel's D0 and
// D1 on the same curves in the same run when it is installed.  Evaluation
// runs per Newton step of every ray that meets a B-rep face's trims.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "nurbs/kon_circle.h"
#include "nurbs/kon_nurbs_curve.h"

#ifdef KORVID_HAVE_OCCT
#include "occt_curve.h"
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#endif

using namespace kon;

namespace {

// A clamped rational cubic with 100 equal spans and random points.
ON_NurbsCurve cubic_100()
{
    std::mt19937 rng(6820);
    std::uniform_real_distribution<double> coord(-10.0, 10.0), weight(0.5, 2.0);
    const int spans = 100, order = 4, count = spans + order - 1;
    ON_NurbsCurve c(3, true, order, count);
    for (int i = 0; i < c.KnotCount(); i++) {
        int k = i - (order - 2);
        c.SetKnot(i, k < 0 ? 0.0 : (k > spans ? spans : k));
    }
    for (int i = 0; i < count; i++) {
        double w = weight(rng);
        c.SetCV(i, ON_4dPoint(w * coord(rng), w * coord(rng), w * coord(rng), w));
    }
    return c;
}

ON_NurbsCurve circle()
{
    ON_NurbsCurve c;
    ON_Circle(ON_Plane::World_xy, 2.0).GetNurbForm(c);
    return c;
}

// Parameters spread over the domain in a fixed random order, so the span
// search cannot lean on the previous call.
std::vector<double> params(const ON_NurbsCurve &c)
{
    std::mt19937 rng(6821);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> t(1024);
    for (double &x : t)
        x = c.Domain().ParameterAt(u(rng));
    return t;
}

void kon_eval(benchmark::State &state, const ON_NurbsCurve &c, int der)
{
    std::vector<double> t = params(c);
    double v[6];
    size_t i = 0;
    for (auto _ : state) {
        bool ok = c.Evaluate(t[i++ & 1023], der, 3, v);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_KonCubic100Point(benchmark::State &state)
{
    kon_eval(state, cubic_100(), 0);
}
BENCHMARK(BM_KonCubic100Point);

void BM_KonCubic100D1(benchmark::State &state)
{
    kon_eval(state, cubic_100(), 1);
}
BENCHMARK(BM_KonCubic100D1);

void BM_KonCirclePoint(benchmark::State &state)
{
    kon_eval(state, circle(), 0);
}
BENCHMARK(BM_KonCirclePoint);

void BM_KonCircleD1(benchmark::State &state)
{
    kon_eval(state, circle(), 1);
}
BENCHMARK(BM_KonCircleD1);

#ifdef KORVID_HAVE_OCCT

void occt_eval(benchmark::State &state, const ON_NurbsCurve &c, int der)
{
    std::vector<double> t = params(c);
    Handle(Geom_BSplineCurve) g = kontest::occt_curve(c);
    gp_Pnt p;
    gp_Vec d1;
    size_t i = 0;
    for (auto _ : state) {
        if (der == 0)
            g->D0(t[i++ & 1023], p);
        else
            g->D1(t[i++ & 1023], p, d1);
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(d1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OcctCubic100D0(benchmark::State &state)
{
    occt_eval(state, cubic_100(), 0);
}
BENCHMARK(BM_OcctCubic100D0);

void BM_OcctCubic100D1(benchmark::State &state)
{
    occt_eval(state, cubic_100(), 1);
}
BENCHMARK(BM_OcctCubic100D1);

void BM_OcctCircleD0(benchmark::State &state)
{
    occt_eval(state, circle(), 0);
}
BENCHMARK(BM_OcctCircleD0);

void BM_OcctCircleD1(benchmark::State &state)
{
    occt_eval(state, circle(), 1);
}
BENCHMARK(BM_OcctCircleD1);

#endif

} // namespace
