/*
 * triangulate.cpp: speed of the three triangulators on large inputs:
 * ear clipping of a 10,000-vertex polygon with 10 holes, Delaunay of 10^5
 * random points, and the constrained triangulation of the same polygon
 * with 10^3, 10^4 and 10^5 interior points; the constrained triangulator's
 * exact predicate path (cocircular and collinear quadruples the quick test
 * cannot decide) and a polygon whose interior points form a 1e-170 cluster,
 * where nearly every test takes that path.
 */
#include "kg/tri.h"

#include "ku/malloc.h"
#include "libkg/cdt.h"

#include <math.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

/* A wavy outer ring of n points around the origin (radius 90 to 100) and
 * ten small square-ish holes of 16 points at radius 50. */
struct holed_polygon {
    std::vector<double> xy; /* point2d_t pairs */
    std::vector<int> outer;
    std::vector<std::vector<int>> holes;

    int add(double x, double y)
    {
        xy.push_back(x);
        xy.push_back(y);
        return (int)(xy.size() / 2 - 1);
    }
};

holed_polygon make_polygon(int n)
{
    holed_polygon pg;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> r(90, 100);
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n, rr = r(rng);
        pg.outer.push_back(pg.add(rr * cos(a), rr * sin(a)));
    }
    for (int h = 0; h < 10; h++) {
        double a = 2 * M_PI * h / 10, cx = 50 * cos(a), cy = 50 * sin(a);
        std::vector<int> ring;
        for (int k = 0; k < 16; k++) {
            double b = -2 * M_PI * k / 16;
            ring.push_back(pg.add(cx + 8 * cos(b), cy + 8 * sin(b)));
        }
        pg.holes.push_back(ring);
    }
    return pg;
}

void BM_EarClipPolygonWithHoles(benchmark::State &state)
{
    holed_polygon pg = make_polygon(10000);
    std::vector<kg_ring2> rings;
    rings.push_back({ (const point2d_t *)pg.xy.data(), pg.outer.size() });
    size_t at = pg.outer.size();
    for (const auto &h : pg.holes) {
        rings.push_back({ (const point2d_t *)pg.xy.data() + at, h.size() });
        at += h.size();
    }
    for (auto _ : state) {
        uint32_t *out = nullptr;
        size_t n = kg_ear_clip_triangulate(&out, rings.data(), rings.size());
        benchmark::DoNotOptimize(n);
        if (out)
            ku_free(out, "bench");
    }
}
BENCHMARK(BM_EarClipPolygonWithHoles)->Unit(benchmark::kMillisecond);

void BM_DelaunayRandomPoints(benchmark::State &state)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-1000, 1000);
    std::vector<double> coords(2 * (size_t)state.range(0));
    for (double &c : coords)
        c = u(rng);
    for (auto _ : state) {
        struct kg_delaunay_tri d;
        int rc = kg_delaunay_triangulate(&d, coords.data(), coords.size());
        benchmark::DoNotOptimize(rc);
        kg_delaunay_tri_free(&d);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DelaunayRandomPoints)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ConstrainedPolygonWithSteinerPoints(benchmark::State &state)
{
    holed_polygon pg = make_polygon(10000);
    /* interior points in the annulus between the holes and the boundary */
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(62, 85);
    std::vector<int> steiner;
    for (int k = 0; k < state.range(0); k++) {
        double a = ang(rng), r = rad(rng);
        steiner.push_back(pg.add(r * cos(a), r * sin(a)));
    }
    std::vector<const int *> hp;
    std::vector<size_t> hl;
    for (const auto &h : pg.holes) {
        hp.push_back(h.data());
        hl.push_back(h.size());
    }
    for (auto _ : state) {
        int *tris = nullptr, ntri = 0;
        int rc = kg_nested_polygon_triangulate(
            &tris, &ntri, nullptr, nullptr, pg.outer.data(), pg.outer.size(), hp.data(), hl.data(),
            hp.size(), steiner.data(), steiner.size(), (const point2d_t *)pg.xy.data(),
            pg.xy.size() / 2, KG_TRI_CONSTRAINED_DELAUNAY);
        if (rc != 0) {
            state.SkipWithError("triangulation failed");
            break;
        }
        ku_free(tris, "bench");
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(pg.xy.size() / 2));
}
BENCHMARK(BM_ConstrainedPolygonWithSteinerPoints)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

/* Quadruples of a small quarter grid that are cocircular or have three
 * collinear points: the quick evaluation cannot decide them. */
std::vector<double> undecided_quads(bool incircle)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> g(-12, 12);
    std::vector<double> out;
    while (out.size() < 8 * 1024) {
        double q[8];
        for (double &v : q)
            v = g(rng) * 0.25 + 0.1;
        double v =
            incircle ? kg_cdt_incircle(q, q + 2, q + 4, q + 6) : kg_cdt_orient2d(q, q + 2, q + 4);
        if (v == 0)
            out.insert(out.end(), q, q + 8);
    }
    return out;
}

void BM_CdtPredicateExactPath(benchmark::State &state)
{
    bool incircle = state.range(0) != 0;
    std::vector<double> q = undecided_quads(incircle);
    size_t n = q.size() / 8;
    for (auto _ : state) {
        double sum = 0;
        for (size_t k = 0; k < n; k++) {
            const double *p = &q[8 * k];
            sum += incircle ? kg_cdt_incircle(p, p + 2, p + 4, p + 6)
                            : kg_cdt_orient2d(p, p + 2, p + 4);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)n);
}
BENCHMARK(BM_CdtPredicateExactPath)->Arg(0)->Arg(1);

/* A square of side 2 holding a triangular hole and range(0) interior
 * points, all within 1e-169 of the centre. */
void BM_ConstrainedTinyCluster(benchmark::State &state)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(1, 9);
    std::vector<double> xy = { -1, -1,      1,       -1,      1,       1,       -1,
                               1,  -3e-170, -3e-170, -3e-170, -1e-170, -1e-170, -2e-170 };
    std::vector<int> outer = { 0, 1, 2, 3 }, hole = { 4, 5, 6 }, steiner;
    for (int k = 0; k < state.range(0); k++) {
        steiner.push_back((int)(xy.size() / 2));
        xy.push_back(u(rng) * 1e-170);
        xy.push_back(u(rng) * 1e-170);
    }
    const int *hp = hole.data();
    size_t hl = hole.size();
    for (auto _ : state) {
        int *tris = nullptr, ntri = 0;
        int rc = kg_nested_polygon_triangulate(&tris, &ntri, nullptr, nullptr, outer.data(), 4, &hp,
                                               &hl, 1, steiner.data(), steiner.size(),
                                               (const point2d_t *)xy.data(), xy.size() / 2,
                                               KG_TRI_CONSTRAINED_DELAUNAY);
        if (rc != 0) {
            state.SkipWithError("triangulation failed");
            break;
        }
        ku_free(tris, "bench");
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(xy.size() / 2));
}
BENCHMARK(BM_ConstrainedTinyCluster)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
