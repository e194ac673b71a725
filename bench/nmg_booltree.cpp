/*
 * nmg_booltree.cpp: the left-deep union of a row of n spheres (radius 3,
 * centres 4 apart along x, tessellated by the ellipsoid row at absolute
 * tolerance 0.05, each leaf in a model of its own) evaluated as a tree
 * into one region, for n = 10, 20 and 40.
 *
 * Counters: "eval_s" (the tree evaluation), "faces" and "volume" of the
 * result (the same before and after any speed work), "s_per_leaf".
 * Goal: a tree costs about the sum of its booleans, so s_per_leaf stays
 * about flat as n grows (n log n at worst), and the row of 40 runs within
 * 2x of a corefinement on the same triangles.
 *
 * Each evaluation runs in a child process of its own (bench_isolate.h):
 * in one process the row of 40 ran after those of 10 and 20 on their
 * scattered free lists, 5.7-7.5 s against 2.7-4.2 s alone.  BENCH_FORK=0
 * runs them in this process.
 */
#include <chrono>
#include <cmath>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "../tests/voziva/bool_truth.h"
#include "bench_isolate.h"
#include "kn/tol.h"
#include "ku/log.h"
#include "ku/str.h"
#include "virer/facet.h"
#include "virer/resource.h"
#include "virer/rtg.h"
#include "virer/tree.h"
#include "voziva/nmg.h"

namespace {

/* A leaf holding the sphere of radius 3 about (x, 0, 0), or null. */
union tree *row_leaf(double x, const struct kn_tol *tol)
{
    struct rt_ell_internal e = {};
    e.magic = RT_ELL_INTERNAL_MAGIC;
    e.v[0] = x;
    e.a[0] = 3;
    e.b[1] = 3;
    e.c[2] = 3;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ELL;
    in.idb_meth = &OBJ[ID_ELL];
    in.idb_ptr = &e;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0.05, 0, 0 };
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    if (OBJ[ID_ELL].ft_tessellate(&r, m, &in, &tt, tol) != 0 || !r) {
        nmg_km(m);
        return nullptr;
    }
    union tree *tp = db_tree_new_node(OP_NMG_TESS);
    char name[32];
    std::snprintf(name, sizeof name, "s%g", x / 4);
    tp->tr_d.td_name = ku_strdup(name, "region name");
    tp->tr_d.td_r = r;
    return tp;
}

/* Swallows the evaluation's progress lines. */
int row_quiet(void *, const char *)
{
    return 0;
}

/* What one evaluation sends back from its child. */
struct row_result {
    double secs; /* -1: the evaluation died */
    double faces, vol;
};

/* Builds the row of n leaves and evaluates it: its time and result. */
row_result row_run(int n, const struct kn_tol *tol)
{
    row_result out = { 0, 0, 0 };
    union tree *tp = row_leaf(0, tol);
    for (int i = 1; i < n && tp; i++) {
        union tree *u = db_tree_new_node(OP_UNION);
        u->tr_b.tb_left = tp;
        u->tr_b.tb_right = row_leaf(4.0 * i, tol);
        tp = u;
    }
    auto t0 = std::chrono::steady_clock::now();
    union tree *res = tp ? nmg_booltree_evaluate(tp, rt_vlfree(), tol, &rt_uniresource) : nullptr;
    auto t1 = std::chrono::steady_clock::now();
    out.secs = std::chrono::duration<double>(t1 - t0).count();
    if (res && res->tr_op == OP_NMG_TESS && res->tr_d.td_r) {
        std::vector<bt::Poly> ps = bt::polys(NMG_LIST_FIRST(struct shell, &res->tr_d.td_r->s_hd));
        out.faces = (double)ps.size();
        out.vol = bt::volume(ps);
    }
    db_free_tree(tp, &rt_uniresource);
    return out;
}

void BM_sphere_row_union(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    double secs = 0, faces = 0, vol = 0;
    int runs = 0;
    ku_log_add_hook(row_quiet, nullptr);
    for (auto _ : state) {
        long flt = 0;
        const row_result died = { -1, 0, 0 };
        row_result r = bench_isolated([&]() { return row_run(n, &tol); }, died, &flt);
        if (r.secs < 0) {
            state.SkipWithError("the evaluation's process died");
            break;
        }
        secs += r.secs;
        faces = r.faces;
        vol = r.vol;
        runs++;
        std::fprintf(stderr, "row of %d: %.3f s, %ld minor faults\n", n, r.secs, flt);
    }
    ku_log_delete_hook(row_quiet, nullptr);
    state.counters["eval_s"] = runs ? secs / runs : 0;
    state.counters["s_per_leaf"] = runs ? secs / runs / n : 0;
    state.counters["faces"] = faces;
    char v[64];
    std::snprintf(v, sizeof v, "volume %.15g; goal s_per_leaf ~flat in n", vol);
    state.SetLabel(v);
}

BENCHMARK(BM_sphere_row_union)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
