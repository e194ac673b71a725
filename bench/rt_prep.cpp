/*
 * rt_prep.cpp: loading, preparing and partitioning 10^4 and 10^5 random
 * spheres (each its own region, 100 regions per group) with 1 worker and
 * with every available one, reporting the partition's figures: cells,
 * empty cells, average and largest solids per cell and depth (the
 * statistics rt_pr_cut_info prints); and regions loaded per second with
 * 1, 2, 4 and 8 workers.
 *
 * Spheres are prepared by the sphere row itself.  Prints
 * "RATE rt_gettree(<workers>)=<regions per second>" lines at exit.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "kn/vmath.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/wdb.h"

namespace {

const int kPerGroup = 100;

// One database per size, built on first use and kept for the life of the process, so repeated runs
// do not pay for building it again.
std::map<int, struct db_i *> g_dbs;
// Regions per second by worker count. The library may call a benchmark several times while it
// settles on an iteration count; the last call's figure stays.
std::map<long, double> g_rate;

int discard(void *, const char *)
{
    return 0;
}

void report()
{
    for (auto &kv : g_rate)
        printf("RATE rt_gettree(%ld)=%.0f\n", kv.first, kv.second);
}

void sphere(struct rt_wdb *wdbp, const std::string &name, const point_t v, double r)
{
    // A fresh heap record for each sphere: wdb_export is given the pointer, and nothing here
    // touches it afterwards.
    struct rt_ell_internal *ell = (struct rt_ell_internal *)ku_calloc(1, sizeof(*ell), "ell");
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VMOVE(ell->v, v);
    KN_VSET(ell->a, r, 0, 0);
    KN_VSET(ell->b, 0, r, 0);
    KN_VSET(ell->c, 0, 0, r);
    wdb_export(wdbp, name.c_str(), ell, ID_ELL, 1.0);
}

void comb(struct rt_wdb *wdbp, const std::string &name, union tree *tree, int region, int id)
{
    struct rt_comb_internal *c = rt_comb_new();
    c->tree = tree;
    c->is_region = (uint8_t)region;
    c->region_id = id;
    wdb_export(wdbp, name.c_str(), c, ID_COMBINATION, 1.0);
}

union tree *unite(union tree *l, union tree *r)
{
    // A null left side means an empty tree, so callers can start from nullptr. Adding a, b and c
    // in turn gives ((a u b) u c); a group of 100 leaves holds 99 union nodes.
    if (!l)
        return r;
    union tree *t = db_tree_new_node(OP_UNION);
    t->tr_b.tb_left = l;
    t->tr_b.tb_right = r;
    return t;
}

/* n spheres in a 1000-unit cube, each the region r<k>, grouped 100 at a
 * time under g<j>, all groups under "all". */
struct db_i *database(int n)
{
    auto it = g_dbs.find(n);
    if (it != g_dbs.end())
        return it->second;
    ku_log_add_hook(discard, nullptr);
    // Set before any load runs, when the machine has fewer processors than the 8 workers that
    // BM_LoadRegions asks for at most.
    if (ku_avail_cpus() < 8)
        ku_debug |= KU_DEBUG_PARALLEL;
    struct db_i *dbip = db_open_inmem();
    struct rt_wdb *wdbp = dbip->dbi_wdb;
    // Seeded afresh for each database, and each sphere takes its draws in the same order, so the
    // first 10^4 spheres of the larger model are those of the smaller one.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> pos(0, 1000), rad(0.5, 5);
    union tree *all = nullptr;
    // The last group takes what is left: n = 250 would give groups of 100, 100 and 50.
    for (int g = 0; g * kPerGroup < n; g++) {
        union tree *group = nullptr;
        for (int k = g * kPerGroup; k < n && k < (g + 1) * kPerGroup; k++) {
            point_t v = { pos(rng), pos(rng), pos(rng) };
            std::string s = "s" + std::to_string(k), r = "r" + std::to_string(k);
            sphere(wdbp, s, v, rad(rng));
            comb(wdbp, r, db_tree_new_leaf(s.c_str(), nullptr), 1, k);
            group = unite(group, db_tree_new_leaf(r.c_str(), nullptr));
        }
        std::string gname = "g" + std::to_string(g);
        comb(wdbp, gname, group, 0, 0);
        all = unite(all, db_tree_new_leaf(gname.c_str(), nullptr));
    }
    comb(wdbp, "all", all, 0, 0);
    g_dbs[n] = dbip;
    // The size is 1 only just after the first database is stored, so report is registered once.
    // Exit handlers run in reverse order, so it prints before g_rate, constructed earlier, is
    // destroyed.
    if (g_dbs.size() == 1)
        atexit(report);
    return dbip;
}

// Zero or less means every available processor, which is how the second argument 0 of the cases
// below is read.
int workers(int arg)
{
    return arg > 0 ? arg : (int)ku_avail_cpus();
}

/* The partition's figures, as rt_pr_cut_info reports them. */
void cut_counters(benchmark::State &state, const struct rt_i *rtip)
{
    int cells = rtip->rti_cut_count[2];
    state.counters["cells"] = cells;
    state.counters["empty_cells"] = (double)rtip->rti_empty_cells;
    // The cast keeps the fraction: 10 solids in 4 cells give 2.5. With no cells the average is
    // given as 0 rather than divided.
    state.counters["avg_per_cell"] = cells ? (double)rtip->rti_cut_total_solids / cells : 0;
    state.counters["max_per_cell"] = rtip->rti_cut_maxlen;
    state.counters["depth"] = rtip->rti_cut_maxdepth;
}

// Each iteration loads into a new instance of the same database, so no iteration finds work done
// by an earlier one.
void BM_LoadPrepPartition(benchmark::State &state)
{
    struct db_i *dbip = database((int)state.range(0));
    int ncpu = workers((int)state.range(1));
    const char *names[] = { "all" };
    for (auto _ : state) {
        struct rt_i *rtip = rt_new_rti(dbip);
        int ret = rt_gettrees(rtip, 1, names, ncpu);
        benchmark::DoNotOptimize(ret);
        rt_prep_parallel(rtip, ncpu);
        // Reading the figures and freeing the instance are kept out of the time. The counters are
        // overwritten each time, so the last iteration's are shown.
        state.PauseTiming();
        cut_counters(state, rtip);
        rt_free_rti(rtip);
        state.ResumeTiming();
    }
    state.counters["workers"] = ncpu;
}

void BM_LoadRegions(benchmark::State &state)
{
    struct db_i *dbip = database(10000);
    int ncpu = (int)state.range(0);
    const char *names[] = { "all" };
    long regions = 0;
    double seconds = 0;
    for (auto _ : state) {
        struct rt_i *rtip = rt_new_rti(dbip);
        auto t0 = std::chrono::steady_clock::now();
        int ret = rt_gettrees(rtip, 1, names, ncpu);
        // This clock covers rt_gettrees alone, while the library's own time also includes
        // rt_new_rti.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(ret);
        // Summed over the iterations to match seconds: three loads of 10000 regions count as
        // 30000.
        regions += (long)rtip->nregions;
        state.PauseTiming();
        rt_free_rti(rtip);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(regions);
    if (seconds > 0)
        g_rate[ncpu] = (double)regions / seconds;
}

BENCHMARK(BM_LoadPrepPartition)
    ->Args({ 10000, 1 })
    ->Args({ 10000, 0 })
    ->Args({ 100000, 1 })
    ->Args({ 100000, 0 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Real time is used because the load spreads over worker threads, whose processor time the calling
// thread's clock would not show.
BENCHMARK(BM_LoadRegions)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
