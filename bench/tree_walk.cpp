/*
 * tree_walk.cpp: regions per second that db_walk_tree hands out with 1,
 * 2, 4 and 8 workers, over a generated in-memory database of 10,000
 * regions (each a sphere minus the intersection of two others, placed
 * under 100 groups with their own matrices).
 *
 * Prints "RATE tree_walk(<n>)=<regions per second>" lines at exit.
 */
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/primitives/ell.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "virer/wdb.h"

namespace {

// Measures how fast db_walk_tree delivers regions as the worker count grows. The first benchmark
// run builds the database, which later runs reuse. During a walk the leaf callback supplies
// placeholder nodes and the end callback counts regions in a shared atomic; each run turns its
// share of that count into a rate, and the exit handler prints the rates.
const int kGroups = 100;
const int kPerGroup = 100;

// Keyed by worker count. The library may run a case several times while choosing its iteration
// count, and the last run's rate overwrites the earlier ones.
std::map<long, double> g_rate;
std::atomic<long> g_regions(0);
struct db_i *g_dbip = nullptr;

int discard(void *, const char *)
{
    return 0;
}

void report()
{
    for (auto &kv : g_rate)
        printf("RATE tree_walk(%ld)=%.0f\n", kv.first, kv.second);
}

void sphere(struct rt_wdb *wdbp, const std::string &name, double x, double y)
{
    struct rt_ell_internal *ell = (struct rt_ell_internal *)ku_calloc(1, sizeof(*ell), "ell");
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(ell->v, x, y, 0);
    KN_VSET(ell->a, 1, 0, 0);
    KN_VSET(ell->b, 0, 1, 0);
    KN_VSET(ell->c, 0, 0, 1);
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

union tree *binop(int op, union tree *l, union tree *r)
{
    union tree *t = db_tree_new_node(op);
    t->tr_b.tb_left = l;
    t->tr_b.tb_right = r;
    return t;
}

void build_once()
{
    // Runs once per process although every benchmark run calls it; this also keeps the hook and
    // exit handler from being registered twice.
    if (g_dbip)
        return;
    ku_log_add_hook(discard, nullptr);
    // 8 is the largest worker count registered below.
    if (ku_avail_cpus() < 8)
        ku_debug |= KU_DEBUG_PARALLEL;
    g_dbip = db_open_inmem();
    struct rt_wdb *wdbp = g_dbip->dbi_wdb;
    sphere(wdbp, "shared", 0, 0);
    union tree *all = nullptr;
    mat_t m;
    for (int g = 0; g < kGroups; g++) {
        union tree *group = nullptr;
        for (int r = 0; r < kPerGroup; r++) {
            // Numbers regions across groups: g = 3, r = 7 gives k = 307, hence a307, b307 and
            // r307.
            int k = g * kPerGroup + r;
            std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k);
            sphere(wdbp, a, k, 0);
            sphere(wdbp, b, 0, k);
            KN_MAT_IDN(m);
            // Each region of a group refers to the one "shared" sphere through a different matrix;
            // r = 0 leaves the identity.
            m[3] = r;
            union tree *t = binop(OP_SUBTRACT, db_tree_new_leaf(a.c_str(), nullptr),
                                  binop(OP_INTERSECT, db_tree_new_leaf(b.c_str(), nullptr),
                                        db_tree_new_leaf("shared", m)));
            std::string reg = "r" + std::to_string(k);
            comb(wdbp, reg, t, 1, k);
            union tree *leaf = db_tree_new_leaf(reg.c_str(), nullptr);
            // Grows a left-leaning chain, ((r0 u r1) u r2) and so on, so 100 regions take 99
            // nested unions. The first leaf stands alone, as there is nothing to join it to.
            group = group ? binop(OP_UNION, group, leaf) : leaf;
        }
        std::string gname = "g" + std::to_string(g);
        comb(wdbp, gname, group, 0, 0);
        KN_MAT_IDN(m);
        m[7] = 10.0 * g;
        union tree *leaf = db_tree_new_leaf(gname.c_str(), m);
        all = all ? binop(OP_UNION, all, leaf) : leaf;
    }
    comb(wdbp, "all", all, 0, 0);
    atexit(report);
}

union tree *leaf_cb(struct db_tree_state *, const struct db_full_path *, struct rt_db_internal *,
                    void *)
{
    // A placeholder instead of geometry, so the timing covers the walk and not any conversion of
    // the spheres.
    return db_tree_new_node(OP_NOP);
}

union tree *end_cb(struct db_tree_state *, const struct db_full_path *, union tree *t, void *)
{
    // Workers may finish regions at the same time, so the addition must be atomic; relaxed order
    // is enough because the counter guards no other data.
    g_regions.fetch_add(1, std::memory_order_relaxed);
    return t;
}

void BM_TreeWalk(benchmark::State &state)
{
    build_once();
    int ncpu = (int)state.range(0);
    const char *names[] = { "all" };
    // The counter is not reset between runs, so each run measures the difference. Reading it after
    // build_once also leaves setup out of the timing.
    long before = g_regions.load();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int ret = db_walk_tree(g_dbip, 1, names, ncpu, &rt_initial_tree_state, nullptr, end_cb,
                               leaf_cb, nullptr);
        benchmark::DoNotOptimize(ret);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    long regions = g_regions.load() - before;
    state.SetItemsProcessed(regions);
    // For example, 5 walks of 10,000 regions in 2 seconds store 25,000.
    if (s > 0)
        g_rate[ncpu] = (double)regions / s;
}

// Real time is used because the default CPU time covers the main thread alone, while the walk is
// spread over workers.
BENCHMARK(BM_TreeWalk)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
