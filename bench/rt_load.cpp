/*
 * rt_load.cpp: loading (rt_gettrees) and preparing (rt_prep_parallel)
 * 10^3 to 10^6 sphere regions, and 10^5 regions of five spheres each in a
 * boolean tree, at 1, 2, 4 and 8 workers, from in-memory databases made
 * through the object writers.
 *
 * Each case reports the seconds of each phase (wall, the median over its
 * runs: sizes up to 10^4 run 101 times an iteration; and processor time
 * of all threads, the mean), the preparation time per solid, the process's peak
 * resident memory so far (and after building the database) and, at exit, one
 * "LOAD" line per case with the speed-up over one worker and the goals
 * beside the figures.  Peak memory is a per-process high-water mark, so
 * for a size's own peak run that size alone, e.g.
 *
 *     bench_rt_load --benchmark_filter='Spheres/1000000/'
 *
 * (bench/README.md has a loop that runs every size in its own process).
 */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "kn/vmath.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/primitives/ell.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/wdb.h"

namespace {

const int kPerGroup = 100;

/* Loads and preparations per iteration of the sizes up to 10^4, whose
 * figures are their medians: one of them takes a few milliseconds. */
const int kSmallRepeats = 101;

/* Goals for the sphere case at 10^6. */
const double kGoalOneWorker = 8.0;  /* s, loaded and prepared, 1 worker */
const double kGoalEight = 3.0;      /* s, 8 workers */
const double kGoalPeakMB = 1536.0;  /* peak resident memory */
const double kGoalSpeedup = 4.0;    /* 8 workers over 1 */
const double kGoalPrepGrowth = 2.0; /* prep per solid, 10^6 over 10^3 */

struct Figures {
    double gettrees = 0, prep = 0, per_solid_us = 0, peak_mb = 0, db_mb = 0;
    double gettrees_cpu = 0, prep_cpu = 0;
    long regions = 0, solids = 0;
};

/* key: (kind, n, workers); kind 0 spheres, 1 boolean regions */
std::map<std::pair<int, std::pair<int, int>>, Figures> g_fig;
std::map<std::pair<int, int>, struct db_i *> g_dbs;

int discard(void *, const char *)
{
    return 0;
}

double peak_mb()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_maxrss / 1024.0;
}

/* Processor seconds of every thread of the process so far: on a shared
 * machine the work done, where wall time also counts waiting for a core. */
double cpu_seconds()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_utime.tv_sec + 1e-6 * (double)ru.ru_utime.tv_usec +
           (double)ru.ru_stime.tv_sec + 1e-6 * (double)ru.ru_stime.tv_usec;
}

std::map<std::pair<int, int>, double> g_db_mb;

void report()
{
    for (auto &kv : g_fig) {
        int kind = kv.first.first, n = kv.first.second.first, w = kv.first.second.second;
        const Figures &f = kv.second;
        double total = f.gettrees + f.prep;
        auto one = g_fig.find({ kind, { n, 1 } });
        double speedup = one != g_fig.end() && total > 0
                             ? (one->second.gettrees + one->second.prep) / total
                             : 0;
        printf("LOAD %s n=%d workers=%d regions=%ld solids=%ld gettrees=%.3fs prep=%.3fs "
               "total=%.3fs (cpu %.3fs + %.3fs) prep/solid=%.2fus peak=%.0fMB (database %.0fMB) "
               "speedup=%.2f",
               kind ? "bool5" : "spheres", n, w, f.regions, f.solids, f.gettrees, f.prep, total,
               f.gettrees_cpu, f.prep_cpu, f.per_solid_us, f.peak_mb, f.db_mb, speedup);
        if (kind == 0 && n == 1000000) {
            if (w == 1)
                printf(" (goal total < %.0fs)", kGoalOneWorker);
            if (w == 8)
                printf(" (goals total < %.0fs, speedup >= %.0fx)", kGoalEight, kGoalSpeedup);
            printf(" (goal peak < %.0fMB)", kGoalPeakMB);
        } else if (w == 8) {
            printf(" (goal speedup >= %.0fx)", kGoalSpeedup);
        }
        printf("\n");
    }
    for (int w : { 1, 8 }) {
        auto small = g_fig.find({ 0, { 1000, w } }), big = g_fig.find({ 0, { 1000000, w } });
        if (small != g_fig.end() && big != g_fig.end() && small->second.per_solid_us > 0)
            printf("LOAD prep/solid growth 10^3 -> 10^6 at %d workers: %.2fx (goal <= %.0fx)\n", w,
                   big->second.per_solid_us / small->second.per_solid_us, kGoalPrepGrowth);
    }
}

void sphere(struct rt_wdb *wdbp, const char *name, const point_t v, double r)
{
    struct rt_ell_internal *ell = (struct rt_ell_internal *)ku_calloc(1, sizeof(*ell), "ell");
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VMOVE(ell->v, v);
    KN_VSET(ell->a, r, 0, 0);
    KN_VSET(ell->b, 0, r, 0);
    KN_VSET(ell->c, 0, 0, r);
    wdb_export(wdbp, name, ell, ID_ELL, 1.0);
}

void comb(struct rt_wdb *wdbp, const char *name, union tree *tree, int region, int id)
{
    struct rt_comb_internal *c = rt_comb_new();
    c->tree = tree;
    c->is_region = (uint8_t)region;
    c->region_id = id;
    wdb_export(wdbp, name, c, ID_COMBINATION, 1.0);
}

union tree *binop(int op, union tree *l, union tree *r)
{
    if (!l)
        return r;
    union tree *t = db_tree_new_node(op);
    t->tr_b.tb_left = l;
    t->tr_b.tb_right = r;
    return t;
}

union tree *leaf(const char *name)
{
    return db_tree_new_leaf(name, nullptr);
}

/* Region k's tree.  Spheres: the sphere s<k>.  Boolean: five spheres
 * around one centre, ((a u b) - c) n (d u e), so every operator is met
 * and the region is not empty. */
union tree *region_tree(struct rt_wdb *wdbp, int kind, int k, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> pos(0, 1000), rad(0.5, 5);
    point_t v = { pos(rng), pos(rng), pos(rng) };
    double r = rad(rng);
    char name[32];
    if (kind == 0) {
        snprintf(name, sizeof(name), "s%d", k);
        sphere(wdbp, name, v, r);
        return leaf(name);
    }
    static const double off[5][4] = { { 0, 0, 0, 1 },       { 0.5, 0, 0, 0.8 },
                                      { 0, 0.6, 0, 0.4 },   { 0.2, 0.1, 0, 1.3 },
                                      { -0.2, -0.1, 0, 0.6 } };
    char names[5][32];
    for (int i = 0; i < 5; i++) {
        point_t c = { v[0] + off[i][0] * r, v[1] + off[i][1] * r, v[2] + off[i][2] * r };
        snprintf(names[i], sizeof(names[i]), "s%d.%d", k, i);
        sphere(wdbp, names[i], c, off[i][3] * r);
    }
    union tree *ab = binop(OP_UNION, leaf(names[0]), leaf(names[1]));
    union tree *abc = binop(OP_SUBTRACT, ab, leaf(names[2]));
    union tree *de = binop(OP_UNION, leaf(names[3]), leaf(names[4]));
    return binop(OP_INTERSECT, abc, de);
}

/* n regions r<k>, 100 to a group g<j>, every group under "all". */
struct db_i *database(int kind, int n)
{
    auto it = g_dbs.find({ kind, n });
    if (it != g_dbs.end())
        return it->second;
    ku_log_add_hook(discard, nullptr);
    struct db_i *dbip = db_open_inmem();
    struct rt_wdb *wdbp = dbip->dbi_wdb;
    std::mt19937 rng(12345);
    union tree *all = nullptr;
    char name[32];
    for (int g = 0; g * kPerGroup < n; g++) {
        union tree *group = nullptr;
        for (int k = g * kPerGroup; k < n && k < (g + 1) * kPerGroup; k++) {
            snprintf(name, sizeof(name), "r%d", k);
            comb(wdbp, name, region_tree(wdbp, kind, k, rng), 1, k);
            group = binop(OP_UNION, group, leaf(name));
        }
        snprintf(name, sizeof(name), "g%d", g);
        comb(wdbp, name, group, 0, 0);
        all = binop(OP_UNION, all, leaf(name));
    }
    comb(wdbp, "all", all, 0, 0);
    if (g_dbs.empty())
        atexit(report);
    g_dbs[{ kind, n }] = dbip;
    g_db_mb[{ kind, n }] = peak_mb();
    return dbip;
}

/* The middle value (the mean of the middle two): a small model's phases
 * take a millisecond, and one iteration that met a busy core or fresh
 * memory moved their mean by half. */
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

/* One load and preparation of dbip's "all" on ncpu workers into f and
 * the per-run times; 1. */
int load_and_prep(benchmark::State &state, struct db_i *dbip, int ncpu, Figures &f,
                  std::vector<double> &gettrees, std::vector<double> &prep)
{
    const char *names[] = { "all" };
    struct rt_i *rtip = rt_new_rti(dbip);
    double c0 = cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    int ret = rt_gettrees(rtip, 1, names, ncpu);
    auto t1 = std::chrono::steady_clock::now();
    double c1 = cpu_seconds();
    rt_prep_parallel(rtip, ncpu);
    auto t2 = std::chrono::steady_clock::now();
    f.gettrees_cpu += c1 - c0;
    f.prep_cpu += cpu_seconds() - c1;
    benchmark::DoNotOptimize(ret);
    gettrees.push_back(std::chrono::duration<double>(t1 - t0).count());
    prep.push_back(std::chrono::duration<double>(t2 - t1).count());
    f.regions = (long)rtip->nregions;
    f.solids = (long)rtip->nsolids;
    f.peak_mb = peak_mb();
    state.PauseTiming();
    rt_free_rti(rtip);
    state.ResumeTiming();
    return 1;
}

void run(benchmark::State &state, int kind)
{
    int n = (int)state.range(0), ncpu = (int)state.range(1);
    struct db_i *dbip = database(kind, n);
    Figures f;
    int iters = 0;
    std::vector<double> gettrees, prep; /* per iteration, for the medians */
    const int reps = n <= 10000 ? kSmallRepeats : 1;
    for (auto _ : state) {
        for (int rep = 0; rep < reps; rep++)
            iters += load_and_prep(state, dbip, ncpu, f, gettrees, prep);
    }
    if (iters == 0)
        return;
    f.gettrees = median(gettrees);
    f.prep = median(prep);
    f.gettrees_cpu /= iters;
    f.prep_cpu /= iters;
    f.db_mb = g_db_mb[{ kind, n }];
    f.per_solid_us = f.solids ? 1e6 * f.prep / (double)f.solids : 0;
    state.counters["gettrees_s"] = f.gettrees;
    state.counters["prep_s"] = f.prep;
    state.counters["prep_us_per_solid"] = f.per_solid_us;
    state.counters["peak_MB"] = f.peak_mb;
    state.counters["regions"] = (double)f.regions;
    g_fig[{ kind, { n, ncpu } }] = f;
}

void BM_Spheres(benchmark::State &state)
{
    run(state, 0);
}

void BM_Bool5(benchmark::State &state)
{
    run(state, 1);
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int n : { 1000, 10000, 100000, 1000000 })
        for (int w : { 1, 2, 4, 8 })
            b->Args({ n, w });
}


void workers(benchmark::internal::Benchmark *b)
{
    for (int w : { 1, 2, 4, 8 })
        b->Args({ 100000, w });
}

BENCHMARK(BM_Spheres)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bool5)->Apply(workers)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
