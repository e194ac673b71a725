// The pipe row: nanoseconds per ray for random rays aimed at the box and
// for rays along the pipe's length, for a straight pipe, the three-point
// bend and zig-zag pipes of 10, 100, 1000 and 10000 points (goal: time per
// ray grows linearly with the elements, no faster, with no allocation:
// the "ns/elem" counter should stay flat), and the time of preparation
// and of the plain wireframe for the same pipes (goal: linear), and the
// tessellation of the bent zig-zag pipes (goal: linear in the points, the
// "ns/tri" counter flat; "fuse_share" is the share of one edge-fuse pass
// over the finished shell, which must not grow with the size either).
#include <math.h>
#include <string.h>

#include <chrono>
#include <map>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/list.h"
#include "ku/log.h"
#include "kn/vlist.h"
#include "virer/primitives/pipe.h"
#include "virer/primitives/pipe_ray.h"
#include "virer/rtg.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "voziva/nmg.h"
#include "voziva/nmg_fuse.h"
#include "../tests/virer/primitives/pipe_test_util.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

// 0: straight, 1: the bend, n >= 10: a zig-zag of n points with bends.
std::vector<PipePt> shape(int n)
{
    if (n == 0)
        return { { 0, 0, 0, 4, 10, 20 }, { 100, 0, 0, 4, 10, 20 } };
    if (n == 1)
        return { { 0, 0, 0, 4, 10, 20 }, { 100, 0, 0, 4, 10, 20 }, { 100, 100, 0, 4, 10, 20 } };
    std::vector<PipePt> pts;
    for (int i = 0; i < n; i++)
        pts.push_back({ 20.0 * i, i % 2 ? 10.0 : -10.0, 0, 0, 2, 3 });
    return pts;
}

struct Case {
    PrimSolid *s;
    std::vector<struct xray> random, along;
};

int quiet(void *, const char *)
{
    return 0;
}

Case &get(int n)
{
    static std::map<int, Case> cases;
    static bool hooked = false;
    if (!hooked) { /* the long rays overflow the hit table on purpose */
        ku_log_add_hook(quiet, nullptr);
        hooked = true;
    }
    auto it = cases.find(n);
    if (it != cases.end())
        return it->second;
    Case c;
    c.s = new PrimSolid(ID_PIPE, pipe_rec(shape(n)));
    c.s->prep();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1);
    const fastf_t *mn = c.s->st.st_min, *mx = c.s->st.st_max;
    double diag = 2 * c.s->st.st_bradius + 1;
    for (int i = 0; i < 1024; i++) {
        struct xray r;
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        double p[3], d[3] = { g(rng), g(rng), g(rng) };
        for (int k = 0; k < 3; k++)
            p[k] = mn[k] + (mx[k] - mn[k]) * u(rng);
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        KN_VJOIN1(r.r_pt, p, -diag, d);
        c.random.push_back(r);
        // along the length, through the middle of the box's cross-section
        double q[3] = { mn[0] - 1, mn[1] + (mx[1] - mn[1]) * u(rng),
                        mn[2] + (mx[2] - mn[2]) * u(rng) },
               x[3] = { 1, 0, 0 };
        KN_VMOVE(r.r_pt, q);
        KN_VMOVE(r.r_dir, x);
        c.along.push_back(r);
    }
    return cases.emplace(n, c).first->second;
}

void shoot(benchmark::State &state, bool along)
{
    Case &c = get((int)state.range(0));
    const std::vector<struct xray> &rays = along ? c.along : c.random;
    PrimShot shot;
    size_t i = 0;
    for (auto _ : state) {
        struct xray r = rays[i++ % rays.size()];
        int n = c.s->row()->ft_shot(&c.s->st, &r, &shot.ap, &shot.seghead);
        benchmark::DoNotOptimize(n);
        shot.recycle();
    }
    size_t elems = ((const struct pipe_specific *)c.s->st.st_specific)->count;
    state.counters["elements"] = (double)elems;
    state.counters["ns/elem"] =
        benchmark::Counter((double)state.iterations() * (double)elems,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PipeShotRandom(benchmark::State &state)
{
    shoot(state, false);
}
void BM_PipeShotAlong(benchmark::State &state)
{
    shoot(state, true);
}

void BM_PipePrep(benchmark::State &state)
{
    struct rt_db_internal in;
    pipe_internal(&in, shape((int)state.range(0)));
    for (auto _ : state) {
        struct soltab st;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = ID_PIPE;
        st.st_functab = &OBJ[ID_PIPE];
        benchmark::DoNotOptimize(rt_pipe_prep(&st, &in, nullptr));
        rt_pipe_free(&st);
    }
    rt_db_free_internal(&in);
}

void BM_PipePlot(benchmark::State &state)
{
    struct rt_db_internal in;
    pipe_internal(&in, shape((int)state.range(0)));
    struct ku_list head;
    ku_list_init(&head);
    for (auto _ : state) {
        rt_pipe_plot(&head, &in, nullptr, nullptr, nullptr);
        while (!ku_list_is_empty(&head)) {
            struct ku_list *lp = head.forw;
            ku_list_dequeue(lp);
            ku_list_insert(rt_vlfree(), lp);
        }
    }
    rt_db_free_internal(&in);
}

/* Faces of the region's shells. */
long pipe_bench_faces(const struct nmgregion *r)
{
    long n = 0;
    for (const struct ku_list *sl = r->s_hd.forw; sl != &r->s_hd; sl = sl->forw) {
        const struct shell *s = (const struct shell *)sl;
        for (const struct ku_list *fl = s->fu_hd.forw; fl != &s->fu_hd; fl = fl->forw)
            n += ((const struct faceuse *)fl)->orientation == OT_SAME;
    }
    return n;
}

void BM_PipeTess(benchmark::State &state)
{
    struct rt_db_internal in;
    pipe_internal(&in, shape((int)state.range(0)));
    const struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    long faces = 0;
    double fuse_s = 0, all_s = 0;
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rt_pipe_tess(&r, m, &in, &ttol, &tol));
        auto t1 = std::chrono::steady_clock::now();
        faces = r ? pipe_bench_faces(r) : 0;
        if (r)
            nmg_edge_fuse(&((struct shell *)r->s_hd.forw)->l.magic, rt_vlfree(), &tol);
        auto t2 = std::chrono::steady_clock::now();
        all_s += std::chrono::duration<double>(t1 - t0).count();
        fuse_s += std::chrono::duration<double>(t2 - t1).count();
        nmg_km(m);
    }
    rt_db_free_internal(&in);
    state.counters["triangles"] = (double)faces;
    state.counters["ns/tri"] = benchmark::Counter((double)state.iterations() * (double)faces,
                                                  benchmark::Counter::kIsRate |
                                                      benchmark::Counter::kInvert);
    state.counters["fuse_share"] = all_s > 0 ? fuse_s / all_s : 0;
}

} // namespace

BENCHMARK(BM_PipeShotRandom)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PipeShotAlong)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PipePrep)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PipePlot)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PipeTess)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
