// Ray tracing of non-manifold models: geodesic spheres of 1,280, 20,480
// and 81,920 triangular faces made through the row's adjust slot and
// prepared once, shot by random rays through their bounding sphere.
// Reported: nanoseconds per ray at each size with the growth over the
// smallest (the intersector tries every face of a shell it enters, so
// the time grows with the face count), and heap use per ray after warm-up
// (goal 0 allocations of the shot's own state: each thread keeps its hit
// records and clears the element-table slots a ray wrote instead of
// zero-filling maxindex pointers per ray, whose bytes are printed beside
// it for comparison; the point-in-face classifier's own scratch blocks
// are counted in the total).
#include <math.h>
#include <stdio.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/virer/primitives/nmg_row_test_util.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"
#include "ku/malloc.h"
#include "virer/primitives/nmg_ray.h"
#include "voziva/nmg_rt.h"

namespace {

const double kAllocGoal = 0; /* heap allocations per ray after warm-up */

/* ---- geodesic spheres ---- */

struct Ico {
    std::vector<double> v;
    std::vector<int> f;
    std::map<std::pair<int, int>, int> mid;
    int add(double x, double y, double z)
    {
        double l = sqrt(x * x + y * y + z * z);
        v.insert(v.end(), { 10 * x / l, 10 * y / l, 10 * z / l });
        return (int)(v.size() / 3 - 1);
    }
    int middle(int a, int b)
    {
        auto key = std::make_pair(std::min(a, b), std::max(a, b));
        auto it = mid.find(key);
        if (it != mid.end())
            return it->second;
        int m = add(v[3 * a] + v[3 * b], v[3 * a + 1] + v[3 * b + 1], v[3 * a + 2] + v[3 * b + 2]);
        mid[key] = m;
        return m;
    }
};

/* 20 x 4^level counter-clockwise triangles on a sphere of radius 10. */
Ico icosphere(int level)
{
    Ico s;
    double t = (1 + sqrt(5.0)) / 2;
    const double p[12][3] = { { -1, t, 0 }, { 1, t, 0 },  { -1, -t, 0 }, { 1, -t, 0 },
                              { 0, -1, t }, { 0, 1, t },  { 0, -1, -t }, { 0, 1, -t },
                              { t, 0, -1 }, { t, 0, 1 },  { -t, 0, -1 }, { -t, 0, 1 } };
    for (const auto &q : p)
        s.add(q[0], q[1], q[2]);
    s.f = { 0, 11, 5, 0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
            4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9,  4,  3, 4,  2, 3, 2, 6, 3,
            6, 8,  3, 8, 9,  4, 9, 5, 2, 4, 11, 6,  2,  10, 8, 6, 7, 9, 8, 1 };
    for (int l = 0; l < level; l++) {
        std::vector<int> nf;
        s.mid.clear();
        for (size_t i = 0; i < s.f.size(); i += 3) {
            int a = s.f[i], b = s.f[i + 1], c = s.f[i + 2];
            int ab = s.middle(a, b), bc = s.middle(b, c), ca = s.middle(c, a);
            nf.insert(nf.end(), { a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca });
        }
        s.f = nf;
    }
    return s;
}

/* The prepared model of each size, made once. */
std::map<int, PrimSolid *> g_solids;

PrimSolid *solid_of(int level)
{
    auto it = g_solids.find(level);
    if (it != g_solids.end())
        return it->second;
    Ico ico = icosphere(level);
    NmgForm f;
    std::string msg;
    if (f.add(nmg_from_triangles(ico.v, ico.f), &msg) != 0) {
        fprintf(stderr, "model not made: %s\n", msg.c_str());
        return nullptr;
    }
    struct model *m = f.m();
    f.in.idb_ptr = nullptr;
    PrimSolid *s = new PrimSolid(ID_NMG, m);
    if (s->prep() != 0) {
        delete s;
        return nullptr;
    }
    g_solids[level] = s; /* kept for the whole run */
    return s;
}

void random_ray(uint64_t *st, double p[3], double d[3])
{
    double a = prim_rand(st, 0, 2 * M_PI), z = prim_rand(st, -1, 1);
    double r = sqrt(1 - z * z);
    double q[3] = { 30 * r * cos(a), 30 * r * sin(a), 30 * z };
    double aim[3] = { prim_rand(st, -9, 9), prim_rand(st, -9, 9), prim_rand(st, -9, 9) };
    KN_VMOVE(p, q);
    KN_VSUB2(d, aim, q);
    kn_vec_unitize(d);
}

/* ---- ns per ray ---- */

void BM_NmgRay(benchmark::State &state)
{
    int level = (int)state.range(0);
    PrimSolid *s = solid_of(level);
    if (!s) {
        state.SkipWithError("model not prepared");
        return;
    }
    PrimShot sh;
    uint64_t st = 99;
    long segs = 0;
    for (auto _ : state) {
        double p[3], d[3];
        random_ray(&st, p, d);
        sh.aim(p, d);
        segs += (long)sh.shoot(*s).size();
    }
    double faces = 20.0 * pow(4.0, level);
    state.counters["faces"] = faces;
    /* flat when the time grows as the face count */
    state.counters["ns/ray/face"] =
        benchmark::Counter((double)state.iterations() * faces * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["segs/ray"] = (double)segs / (double)state.iterations();
    state.counters["ns/ray"] =
        benchmark::Counter((double)state.iterations() * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NmgRay)->Arg(3)->Arg(5)->Arg(6)->Unit(benchmark::kMicrosecond);

/* ---- heap use per ray ---- */

long g_allocs = 0, g_own = 0;
size_t g_bytes = 0, g_table_bytes = 0;
struct ku_heap_ops g_saved;

/* Counts a block; the shot's own kinds (hit records, the element table)
 * are told apart by their sizes. */
void count(size_t n)
{
    g_allocs++;
    g_bytes += n;
    g_own += n == sizeof(struct nmg_hitmiss) || n >= g_table_bytes;
}
void *count_alloc(size_t n)
{
    count(n);
    return g_saved.alloc(n);
}
void *count_zalloc(size_t c, size_t n)
{
    count(c * n);
    return g_saved.zalloc(c, n);
}
void *count_resize(void *b, size_t n)
{
    count(n);
    return g_saved.resize(b, n);
}

void BM_NmgRayHeap(benchmark::State &state)
{
    int level = (int)state.range(0);
    PrimSolid *s = solid_of(level);
    if (!s) {
        state.SkipWithError("model not prepared");
        return;
    }
    PrimShot sh;
    uint64_t st = 7;
    for (int i = 0; i < 200; i++) { /* warm-up: segment pool, hit records, table */
        double p[3], d[3];
        random_ray(&st, p, d);
        sh.aim(p, d);
        sh.shoot(*s);
    }
    sh.recycle();
    const struct nmg_specific *ns = (const struct nmg_specific *)s->st.st_specific;
    g_table_bytes = (size_t)ns->nmg_model->maxindex * sizeof(struct nmg_hitmiss *);
    g_allocs = g_own = 0;
    g_bytes = 0;
    g_saved = ku_heap;
    ku_heap.alloc = count_alloc;
    ku_heap.zalloc = count_zalloc;
    ku_heap.resize = count_resize;
    for (auto _ : state) {
        double p[3], d[3];
        random_ray(&st, p, d);
        sh.aim(p, d);
        sh.shoot(*s);
    }
    ku_heap = g_saved;
    double n = (double)state.iterations();
    /* every block, the face classifier's scratch included */
    state.counters["allocs/ray"] = (double)g_allocs / n;
    /* hit records and element tables: the shot's own state */
    state.counters["own_allocs/ray"] = (double)g_own / n;
    state.counters["bytes/ray"] = (double)g_bytes / n;
    state.counters["goal_allocs/ray"] = kAllocGoal;
    /* what a table zero-filled per ray would cost */
    state.counters["zero_fill_bytes/ray"] =
        (double)ns->nmg_model->maxindex * sizeof(struct nmg_hitmiss *);
}
BENCHMARK(BM_NmgRayHeap)->Arg(3)->Arg(5)->Arg(6)->Unit(benchmark::kMicrosecond);

} // namespace
