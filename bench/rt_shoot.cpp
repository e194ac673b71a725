/*
 * rt_shoot.cpp: rays per second of rt_shootray on 1,000 and 100,000
 * random spheres, in one region and in 1,000 regions, first-hit and full
 * partitions, on one thread and on every processor (one resource per
 * thread).  Each run also counts heap calls per ray after warm-up (goal:
 * zero), and segments and partitions per ray.
 *
 * Prints at exit, per case, "RATE rt_shoot(<case>)=<rays/s> per_thread=
 * <rays/s> goal=<goal>" with the goal of at least 3 million first-hit
 * rays per second per thread on 1,000 spheres, near-linear scaling.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/primitives/ell.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/wdb.h"

namespace {

// Length of Scene::res. The warm-up and the threaded cases are capped by it, so a thread index
// stays inside the array.
const int kMaxThreads = 256;
// 65536 rays per scene; longer runs wrap round and shoot them again.
const int kRays = 1 << 16;
const double kGoalPerThread = 3e6;

/* One thread's resource on cache lines of its own. */
struct alignas(128) PaddedResource {
    // The alignment also rounds the size up to a multiple of 128, so neighbours in an array never
    // share a 128-byte block. Otherwise threads updating their own resources could slow each other
    // down.
    struct resource r;
};

// Built once by scene() and then shared by all threads of a case. The rays are only read; what a
// thread changes while shooting goes through its own entry in res.
struct Scene {
    struct db_i *dbip = nullptr;
    struct rt_i *rtip = nullptr;
    std::vector<struct xray> rays;
    PaddedResource res[kMaxThreads];
};

/* Heap calls counted while a case measures. */
std::atomic<long> g_heap_calls(0);
// The heap functions in force before counting began. The wrappers below forward to them, so this
// must be filled before any wrapper is installed.
struct ku_heap_ops g_saved_heap;
void *count_alloc(size_t n)
{
    g_heap_calls++;
    return g_saved_heap.alloc(n);
}
void *count_zalloc(size_t c, size_t n)
{
    g_heap_calls++;
    return g_saved_heap.zalloc(c, n);
}
void *count_resize(void *p, size_t n)
{
    g_heap_calls++;
    return g_saved_heap.resize(p, n);
}
// Releases count as well, so a block allocated and freed within one ray adds 2.
void count_release(void *p)
{
    g_heap_calls++;
    g_saved_heap.release(p);
}

// Running totals over all rays shot with it. Each thread has its own, so the fields need no
// atomics.
struct Tally {
    long segs = 0;
    long parts = 0;
};

int on_hit(struct application *ap, struct partition *PartHeadp, struct seg *segHeadp)
{
    Tally *t = (Tally *)ap->a_user_ptr;
    // The list is circular and its head is not a partition, so the walk ends on coming back to the
    // head, and an empty list adds nothing.
    for (struct partition *pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw)
        t->parts++;
    t->segs += (long)ku_list_len(&segHeadp->l);
    return 1;
}

// Spheres placed at random may overlap between regions. Reporting that would cost time inside the
// measured loop, so this does nothing.
void no_log(struct application *, const struct partition *, const struct ku_ptbl *,
            const struct partition *)
{}

/* Every heap call of the process is counted from the first scene on;
 * a case reads the calls made while it measures. */
void count_heap_calls()
{
    // Installing twice would save the wrappers as the originals, and count_alloc would then call
    // itself without end. The flag needs no lock of its own because scene() calls this while
    // holding g_lock.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_saved_heap = ku_heap;
    ku_heap.alloc = count_alloc;
    ku_heap.zalloc = count_zalloc;
    ku_heap.resize = count_resize;
    ku_heap.release = count_release;
}

/* Shoot n rays from ray k on with resp, first-hit or not. */
void shoot_some(Scene *s, struct resource *resp, size_t k, int n, int onehit, Tally *tally);

// Guards g_scenes and g_rates, which the benchmark threads reach through scene() and BM_Shoot.
std::mutex g_lock;
std::map<std::string, Scene *> g_scenes;
std::map<std::string, std::string> g_rates;

int discard(void *, const char *)
{
    return 0;
}

void report()
{
    for (auto &kv : g_rates)
        printf("RATE rt_shoot(%s)=%s\n", kv.first.c_str(), kv.second.c_str());
}

union tree *binop(int op, union tree *l, union tree *r)
{
    union tree *t = db_tree_new_node(op);
    t->tr_b.tb_left = l;
    t->tr_b.tb_right = r;
    return t;
}

/* A balanced union of the named leaves [lo, hi). */
union tree *balanced(const std::vector<std::string> &names, size_t lo, size_t hi)
{
    // Ends the recursion. The range must hold at least one name, since an empty one never reaches
    // this case; scene() therefore needs at least as many spheres as regions.
    if (hi - lo == 1)
        return db_tree_new_leaf(names[lo].c_str(), nullptr);
    // Five names split into [0, 2) and [2, 5). Halving keeps the tree shallow: 1000 leaves are 10
    // levels deep, where a chain of unions would take 999.
    size_t mid = (lo + hi) / 2;
    return binop(OP_UNION, balanced(names, lo, mid), balanced(names, mid, hi));
}

void comb(struct rt_wdb *wdbp, const std::string &name, union tree *tree, int region)
{
    struct rt_comb_internal *c = rt_comb_new();
    c->tree = tree;
    c->is_region = (uint8_t)region;
    wdb_export(wdbp, name.c_str(), c, ID_COMBINATION, 1.0);
}

/* nsph spheres at constant density (about one sphere met per ray), in
 * nreg regions of equal size, under the group "all". */
Scene *scene(int nsph, int nreg)
{
    std::string key = std::to_string(nsph) + "/" + std::to_string(nreg);
    // Held for the whole build: when several threads ask for the same scene, the first makes it
    // and the others wait, then find it in the map.
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_scenes.find(key);
    if (it != g_scenes.end())
        return it->second;
    ku_log_add_hook(discard, nullptr);
    Scene *s = new Scene;
    s->dbip = db_open_inmem();
    struct rt_wdb *wdbp = s->dbip->dbi_wdb;
    // Half the cube's side: 100 for 1000 spheres and about 464 for 100000, so there is one sphere
    // per 8000 cubic units at either size.
    double half = 100.0 * cbrt(nsph / 1000.0);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> pos(-half, half), rad(2, 6);
    std::vector<std::string> names;
    for (int i = 0; i < nsph; i++) {
        struct rt_ell_internal *ell = (struct rt_ell_internal *)ku_calloc(1, sizeof(*ell), "ell");
        ell->magic = RT_ELL_INTERNAL_MAGIC;
        double r = rad(rng);
        KN_VSET(ell->v, pos(rng), pos(rng), pos(rng));
        KN_VSET(ell->a, r, 0, 0);
        KN_VSET(ell->b, 0, r, 0);
        KN_VSET(ell->c, 0, 0, r);
        names.push_back("s" + std::to_string(i));
        wdb_export(wdbp, names.back().c_str(), ell, ID_ELL, 1.0);
    }
    std::vector<std::string> regs;
    // The last region also takes the remainder: 10 spheres in 3 regions would be 3, 3 and 4. With
    // 1000 spheres in 1000 regions, each tree is a single leaf.
    size_t per = names.size() / (size_t)nreg;
    for (int r = 0; r < nreg; r++) {
        regs.push_back("r" + std::to_string(r));
        comb(wdbp, regs.back(),
             balanced(names, r * per, r + 1 == nreg ? names.size() : (r + 1) * per), 1);
    }
    comb(wdbp, "all", balanced(regs, 0, regs.size()), 0);
    s->rtip = rt_new_rti(s->dbip);
    rt_gettree(s->rtip, "all");
    rt_prep(s->rtip);
    // Every slot is set up, not just those the warm-up uses, so any thread index a case may have
    // finds a ready resource.
    for (int t = 0; t < kMaxThreads; t++) {
        memset(&s->res[t].r, 0, sizeof(s->res[t].r));
        rt_init_resource(&s->res[t].r, t, s->rtip);
    }
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < kRays; i++) {
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        double dir[3], l = 0, d2 = 0;
        for (int k = 0; k < 3; k++) {
            dir[k] = u(rng);
            l += dir[k] * dir[k];
        }
        l = sqrt(l);
        for (int k = 0; k < 3; k++) {
            // Starts the ray on a sphere of radius 2 half around the origin. The cube's corners
            // lie at about 1.73 half, so every ray begins outside it.
            ray.r_pt[k] = dir[k] / l * 2 * half;
            // Aims at a random point within the cube. That point is at least about 0.27 half from
            // the start, so the length divided by below is not zero.
            ray.r_dir[k] = u(rng) * half - ray.r_pt[k];
            d2 += ray.r_dir[k] * ray.r_dir[k];
        }
        d2 = sqrt(d2);
        for (int k = 0; k < 3; k++)
            ray.r_dir[k] /= d2;
        s->rays.push_back(ray);
    }
    /* Warm every pool a case may use, both modes, before measuring. */
    unsigned nthreads = std::min(std::thread::hardware_concurrency(), (unsigned)kMaxThreads);
    // Thread t's resource is warmed from ray 7919 t, the same place where BM_Shoot starts that
    // thread, so the pools have already grown on rays it will shoot.
    for (unsigned t = 0; t < nthreads; t++) {
        Tally tally;
        shoot_some(s, &s->res[t].r, (size_t)t * 7919, 2000, 1, &tally);
        shoot_some(s, &s->res[t].r, (size_t)t * 7919, 2000, 0, &tally);
    }
    // Comes after the warm-up, so building the first scene is not slowed by counting. Later scenes
    // are built with it on, which does no harm because BM_Shoot takes differences.
    count_heap_calls();
    g_scenes[key] = s;
    return s;
}

void shoot_some(Scene *s, struct resource *resp, size_t k, int n, int onehit, Tally *tally)
{
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = s->rtip;
    ap.a_resource = resp;
    ap.a_hit = on_hit;
    ap.a_onehit = onehit;
    ap.a_user_ptr = tally;
    ap.a_logoverlap = no_log;
    for (int w = 0; w < n; w++) {
        // The index wraps at the end of the rays: thread 9 starts at 9 * 7919 = 71271, which is
        // ray 5735 of 65536.
        ap.a_ray = s->rays[(k + (size_t)w) % s->rays.size()];
        rt_shootray(&ap);
    }
}


// Runs once in each thread of a case. Every thread shoots and reports its averages; thread 0 alone
// adds the heap count, the label and the exit line.
void BM_Shoot(benchmark::State &state)
{
    int nsph = (int)state.range(0), nreg = (int)state.range(1), onehit = (int)state.range(2);
    // Called ahead of the timed loop, so building and warming the scene stay out of the
    // measurement.
    Scene *s = scene(nsph, nreg);
    int t = state.thread_index();
    struct resource *resp = &s->res[t].r;
    Tally tally;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = s->rtip;
    ap.a_resource = resp;
    ap.a_hit = on_hit;
    ap.a_onehit = onehit;
    ap.a_user_ptr = &tally;
    ap.a_logoverlap = no_log;
    size_t i = (size_t)t * 7919;
    long heap0 = g_heap_calls.load();
    tally = Tally();
    long rays = 0;
    // The resource's counters keep growing across the warm-up and earlier cases, so the starting
    // values are kept and subtracted afterwards.
    long shots0 = resp->re_solid_shots, cells0 = resp->re_empty_cells, dups0 = resp->re_dup_skips;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ap.a_ray = s->rays[i++ % s->rays.size()];
        rt_shootray(&ap);
        rays++;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetItemsProcessed(rays);
    state.counters["per_thread"] = benchmark::Counter(
        (double)rays, benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
    // The library adds up the threads' values, and kAvgThreads divides the sum again: four threads
    // at 2.5 shots per ray show 2.5, not 10.
    state.counters["shots_per_ray"] = benchmark::Counter(
        (double)(resp->re_solid_shots - shots0) / (double)rays, benchmark::Counter::kAvgThreads);
    state.counters["dups_per_ray"] = benchmark::Counter(
        (double)(resp->re_dup_skips - dups0) / (double)rays, benchmark::Counter::kAvgThreads);
    state.counters["empty_cells_per_ray"] = benchmark::Counter(
        (double)(resp->re_empty_cells - cells0) / (double)rays, benchmark::Counter::kAvgThreads);
    state.counters["segs_per_ray"] =
        benchmark::Counter((double)tally.segs / (double)rays, benchmark::Counter::kAvgThreads);
    state.counters["parts_per_ray"] =
        benchmark::Counter((double)tally.parts / (double)rays, benchmark::Counter::kAvgThreads);
    // Values set below are for the whole process; setting them in every thread would have them
    // summed.
    if (t != 0)
        return;
    const bool goal_case = onehit && nsph == 1000;
    // The heap count covers all threads, so it is divided by all their rays. Each thread runs the
    // same number of iterations: 400 calls over 4 threads of 100000 rays give 0.001.
    double heap = (double)(g_heap_calls.load() - heap0) / ((double)rays * state.threads());
    state.counters["heap_per_ray"] = heap;
    state.counters["goal_per_thread"] = goal_case ? kGoalPerThread : 0;
    state.SetLabel(goal_case ? "goal: >=3e6 first-hit rays/s/thread, linear scaling, 0 heap/ray"
                             : "goal: linear scaling, 0 heap/ray");
    char key[128], val[256];
    snprintf(key, sizeof(key), "spheres=%d,regions=%d,%s,threads=%d", nsph, nreg,
             onehit ? "first-hit" : "full", state.threads());
    // The total is thread 0's rate times the thread count: 2 million rays in one second on 4
    // threads print as 8000000, with per_thread=2000000.
    snprintf(val, sizeof(val),
             "%.0f per_thread=%.0f heap_per_ray=%g segs_per_ray=%.2f "
             "parts_per_ray=%.2f goal=%s",
             rays / secs * state.threads(), rays / secs, heap, (double)tally.segs / (double)rays,
             (double)tally.parts / (double)rays,
             goal_case ? ">=3e6/thread,linear,0heap" : "linear,0heap");
    std::lock_guard<std::mutex> g(g_lock);
    // The map is empty only before the first result, so report is registered once. A repeated case
    // replaces its own line.
    if (g_rates.empty())
        atexit(report);
    g_rates[key] = val;
}

// Two sizes, two region counts and two modes give eight cases, each run by both registrations
// below.
void Cases(benchmark::internal::Benchmark *b)
{
    for (int nsph : { 1000, 100000 })
        for (int nreg : { 1, 1000 })
            for (int onehit : { 1, 0 })
                b->Args({ nsph, nreg, onehit });
}

BENCHMARK(BM_Shoot)
    ->Apply(Cases)
    ->ArgNames({ "spheres", "regions", "onehit" })
    ->Threads(1)
    ->UseRealTime();
// The same cases on every processor. The cap matters because the thread index picks the resource
// in Scene::res.
BENCHMARK(BM_Shoot)
    ->Apply(Cases)
    ->ArgNames({ "spheres", "regions", "onehit" })
    ->Threads((int)std::min(std::thread::hardware_concurrency(), (unsigned)kMaxThreads))
    ->UseRealTime();

} // namespace
