// Ev1Der evaluations per second, the inner step of the Newton iteration
// that intersects rays with B-rep faces: a non-rational bicubic of 20 x 20
// points, the sphere's rational biquadratic form and a revolution of a
// cubic profile (4 spans in angle), at random parameters on one thread and
// on every thread, with the second kernel's D1 on the same surfaces in the
// same run when it is installed.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sphere.h"

#ifdef KORVID_HAVE_OCCT
#include "occt_curve.h"
#include "occt_surface.h"
#include <Geom_SurfaceOfRevolution.hxx>
#include <gp_Ax1.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#endif

using namespace kon;

namespace {

// Uniform clamped knots of order 4 over count points.
ON_NurbsSurface bicubic_20()
{
    std::mt19937 rng(6970);
    std::uniform_real_distribution<double> coord(-10.0, 10.0);
    const int order = 4, count = 20, spans = count - order + 1;
    ON_NurbsSurface s(3, false, order, order, count, count);
    for (int d = 0; d < 2; d++)
        for (int i = 0; i < s.KnotCount(d); i++) {
            int k = i - (order - 2);
            s.SetKnot(d, i, k < 0 ? 0.0 : (k > spans ? spans : k));
        }
    for (int i = 0; i < count; i++)
        for (int j = 0; j < count; j++)
            s.SetCV(i, j, ON_3dPoint(i + 0.3 * coord(rng), j + 0.3 * coord(rng), coord(rng)));
    return s;
}

ON_NurbsSurface sphere()
{
    ON_NurbsSurface s;
    ON_Sphere(ON_3dPoint(1, 2, 3), 5.0).GetNurbForm(s);
    return s;
}

// A cubic profile of 3 spans beside the z axis, revolved a full turn.
ON_NurbsCurve profile()
{
    ON_NurbsCurve c(3, false, 4, 6);
    const double k[] = { 0, 0, 0, 1, 2, 3, 3, 3 };
    for (int i = 0; i < 8; i++)
        c.SetKnot(i, k[i]);
    const double rz[6][2] = { { 1, 0 }, { 2, 1 }, { 1.5, 2 }, { 3, 3 }, { 2, 4 }, { 1, 5 } };
    for (int i = 0; i < 6; i++)
        c.SetCV(i, ON_3dPoint(rz[i][0], 0, rz[i][1]));
    return c;
}

ON_RevSurface revolution()
{
    ON_RevSurface r;
    r.m_curve = new ON_NurbsCurve(profile());
    r.m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    return r;
}

struct Params {
    std::vector<double> u, v;
};

// Parameters spread over the domain in a fixed random order, so the span
// search cannot lean on the previous call.
Params params(const ON_Surface &s)
{
    std::mt19937 rng(6971);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    Params p;
    for (int i = 0; i < 1024; i++) {
        p.u.push_back(s.Domain(0).ParameterAt(f(rng)));
        p.v.push_back(s.Domain(1).ParameterAt(f(rng)));
    }
    return p;
}

void kon_ev1der(benchmark::State &state, const ON_Surface &s)
{
    Params p = params(s);
    ON_3dPoint pt;
    ON_3dVector du, dv;
    size_t i = state.thread_index() * 97;
    for (auto _ : state) {
        size_t k = i++ & 1023;
        bool ok = s.Ev1Der(p.u[k], p.v[k], pt, du, dv);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(pt);
        benchmark::DoNotOptimize(du);
        benchmark::DoNotOptimize(dv);
    }
    state.SetItemsProcessed(state.iterations());
}

const ON_NurbsSurface &the_bicubic()
{
    static const ON_NurbsSurface s = bicubic_20();
    return s;
}

const ON_NurbsSurface &the_sphere()
{
    static const ON_NurbsSurface s = sphere();
    return s;
}

const ON_RevSurface &the_revolution()
{
    static const ON_RevSurface s = revolution();
    return s;
}

void BM_KonBicubic20Ev1Der(benchmark::State &state)
{
    kon_ev1der(state, the_bicubic());
}
BENCHMARK(BM_KonBicubic20Ev1Der)->Threads(1)->ThreadPerCpu();

void BM_KonSphereEv1Der(benchmark::State &state)
{
    kon_ev1der(state, the_sphere());
}
BENCHMARK(BM_KonSphereEv1Der)->Threads(1)->ThreadPerCpu();

void BM_KonRevolutionEv1Der(benchmark::State &state)
{
    kon_ev1der(state, the_revolution());
}
BENCHMARK(BM_KonRevolutionEv1Der)->Threads(1)->ThreadPerCpu();

#ifdef KORVID_HAVE_OCCT

void occt_d1(benchmark::State &state, const Handle(Geom_Surface) & g, const ON_Surface &s)
{
    Params p = params(s);
    gp_Pnt pt;
    gp_Vec du, dv;
    size_t i = state.thread_index() * 97;
    for (auto _ : state) {
        size_t k = i++ & 1023;
        g->D1(p.u[k], p.v[k], pt, du, dv);
        benchmark::DoNotOptimize(pt);
        benchmark::DoNotOptimize(du);
        benchmark::DoNotOptimize(dv);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OcctBicubic20D1(benchmark::State &state)
{
    static const Handle(Geom_Surface) g = kontest::occt_surface(the_bicubic());
    occt_d1(state, g, the_bicubic());
}
BENCHMARK(BM_OcctBicubic20D1)->Threads(1)->ThreadPerCpu();

void BM_OcctSphereD1(benchmark::State &state)
{
    static const Handle(Geom_Surface) g = kontest::occt_surface(the_sphere());
    occt_d1(state, g, the_sphere());
}
BENCHMARK(BM_OcctSphereD1)->Threads(1)->ThreadPerCpu();

// The same profile revolved by the second kernel's own revolution surface
// (angle first, as ours).
void BM_OcctRevolutionD1(benchmark::State &state)
{
    static const Handle(Geom_Surface) g = new Geom_SurfaceOfRevolution(
        kontest::occt_curve(profile()), gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)));
    occt_d1(state, g, the_revolution());
}
BENCHMARK(BM_OcctRevolutionD1)->Threads(1)->ThreadPerCpu();

#endif

} // namespace
