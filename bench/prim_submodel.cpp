// The submodel: rays per second through a placed subassembly against the
// same tree traced directly under the same member matrix, with 1 and 8
// threads; and the preparation of 1,000 placements of one subassembly,
// which must load it once.  Prints "RATIO submodel(<threads>)=<submodel
// rays/s over direct rays/s>" lines at exit.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/submodel.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/wdb.h"

namespace {

// BM_Shoot writes the rates, and report reads them at exit.
std::map<int, double> g_rate[2]; /* [direct, submodel][threads] */

int discard(void *, const char *)
{
    return 0;
}

// A thread count is printed only if both variants ran. The count test also keeps the operator[]
// below from inserting a zero rate and dividing by it, as when a filter selects the submodel runs
// alone.
void report()
{
    for (auto &kv : g_rate[1])
        if (g_rate[0].count(kv.first))
            printf("RATIO submodel(%d)=%.3f (direct %.0f rays/s, submodel %.0f rays/s)\n", kv.first,
                   kv.second / g_rate[0][kv.first], g_rate[0][kv.first], kv.second);
}

// A sphere is stored as an ellipsoid whose three perpendicular semi-axes all have length r.
void sphere(struct rt_wdb *wdbp, const std::string &name, double x, double y, double z, double r)
{
    struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "ell");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e->v, x, y, z);
    KN_VSET(e->a, r, 0, 0);
    KN_VSET(e->b, 0, r, 0);
    KN_VSET(e->c, 0, 0, r);
    wdb_export(wdbp, name.c_str(), e, ID_ELL, 1.0);
}

void comb(struct rt_wdb *wdbp, const std::string &name, union tree *t, int region)
{
    struct rt_comb_internal *c = rt_comb_new();
    c->tree = t;
    c->is_region = (uint8_t)region;
    wdb_export(wdbp, name.c_str(), c, ID_COMBINATION, 1.0);
}

// A null l returns r alone, so a loop can start from an empty tree. Repeated calls grow the left
// side: three leaves give ((r0 u r1) u r2), and n leaves give a tree n - 1 unions deep.
union tree *unite(union tree *l, union tree *r)
{
    if (!l)
        return r;
    union tree *t = db_tree_new_node(OP_UNION);
    t->tr_b.tb_left = l;
    t->tr_b.tb_right = r;
    return t;
}

/* A subassembly "sub" of 64 sphere regions in a 100-unit cube; "direct"
 * holds it under a rotation and move, "placed" a submodel of it under
 * the same matrix; "many" 1,000 placements of the submodel. */
struct db_i *database(mat_t place)
{
    // The database and its matrix are built on the first call and kept for the whole run. Later
    // calls only copy m out, so every benchmark aims at the same placement.
    static struct db_i *dbip = nullptr;
    static mat_t m;
    if (dbip) {
        KN_MAT_COPY(place, m);
        return dbip;
    }
    ku_log_add_hook(discard, nullptr);
    dbip = db_open_inmem();
    struct rt_wdb *wdbp = dbip->dbi_wdb;
    // The fixed seed makes the same 64 spheres in every run, which keeps rates comparable between
    // runs.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, 100), rad(3, 8);
    union tree *sub = nullptr;
    for (int i = 0; i < 64; i++) {
        std::string s = "s" + std::to_string(i), r = "r" + std::to_string(i);
        sphere(wdbp, s, pos(rng), pos(rng), pos(rng), rad(rng));
        comb(wdbp, r, db_tree_new_leaf(s.c_str(), nullptr), 1);
        sub = unite(sub, db_tree_new_leaf(r.c_str(), nullptr));
    }
    comb(wdbp, "sub", sub, 0);
    struct rt_submodel_internal *sm =
        (struct rt_submodel_internal *)ku_calloc(1, sizeof(*sm), "submodel");
    sm->magic = RT_SUBMODEL_INTERNAL_MAGIC;
    ku_vls_init(&sm->file);
    ku_vls_init(&sm->treetop);
    ku_vls_strcpy(&sm->treetop, "sub");
    // With an identity placement inside the submodel, the matrix on the leaf that refers to "sm"
    // is the whole transform, as it is for "sub" in "direct".
    KN_MAT_IDN(sm->placement);
    wdb_export(wdbp, "sm", sm, ID_SUBMODEL, 1.0);
    const double axis[3] = { 0, 0.6, 0.8 }, at[3] = { 50, 50, 50 };
    // The axis has unit length (0.36 + 0.64 = 1) and the turn is about the cube's centre. The 200
    // is added to the x translation afterwards, so the centre lands at (250, 50, 50).
    kn_mat_axis_rot(m, at, axis, 0.5);
    m[3] += 200;
    comb(wdbp, "direct", db_tree_new_leaf("sub", m), 0);
    // The submodel is a single solid here, so it needs a region around it; "direct" needs none, as
    // r0 to r63 inside "sub" are regions already.
    comb(wdbp, "placed_r", db_tree_new_leaf("sm", m), 1);
    comb(wdbp, "placed", db_tree_new_leaf("placed_r", nullptr), 0);
    union tree *many = nullptr;
    for (int i = 0; i < 1000; i++) {
        mat_t t;
        KN_MAT_IDN(t);
        // The placements fill a 10 x 10 x 10 grid: i = 234 goes to x = 600, y = 450, z = 300.
        // Spheres reach at most 8 beyond the cube, so a copy spans up to 116 units and the 150
        // step keeps copies apart.
        t[3] = 150.0 * (i % 10);
        t[7] = 150.0 * (i / 10 % 10);
        t[11] = 150.0 * (i / 100);
        std::string r = "m" + std::to_string(i);
        comb(wdbp, r, db_tree_new_leaf("sm", t), 1);
        many = unite(many, db_tree_new_leaf(r.c_str(), nullptr));
    }
    comb(wdbp, "many", many, 0);
    // Registered while the program runs, after g_rate was constructed, so report is called before
    // the maps are destroyed.
    atexit(report);
    KN_MAT_COPY(place, m);
    return dbip;
}

// The callbacks do no work, so the rates measure tracing alone.
int on_hit(struct application *, struct partition *, struct seg *)
{
    return 1;
}

int on_miss(struct application *)
{
    return 0;
}

/* Rays aimed at random points of the placed cube. */
std::vector<struct xray> rays(const mat_t m, int n)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1), c(0, 100);
    std::vector<struct xray> out(n);
    for (struct xray &r : out) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        // The target is picked in the subassembly's own coordinates and then moved by m. No sphere
        // lies more than about 187 units from a target (108 times the root of 3), so a start 400
        // units back is outside them all.
        point_t local = { c(rng), c(rng), c(rng) }, tgt;
        KN_MAT4X3PNT(tgt, m, local);
        double d[3] = { u(rng), u(rng), u(rng) };
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        KN_VJOIN1(r.r_pt, tgt, -400, d);
    }
    return out;
}

void BM_Shoot(benchmark::State &state)
{
    mat_t m;
    struct db_i *dbip = database(m);
    const int which = (int)state.range(0), threads = (int)state.range(1);
    const char *name = which ? "placed" : "direct";
    struct rt_i *rtip = rt_new_rti(dbip);
    rt_gettrees(rtip, 1, &name, 1);
    rt_prep(rtip);
    // One resource per thread, so threads share no scratch memory. The vector is sized once,
    // because the applications hold pointers to its elements.
    std::vector<struct resource> res(threads);
    for (int t = 0; t < threads; t++) {
        memset(&res[t], 0, sizeof(res[t]));
        rt_init_resource(&res[t], t, rtip);
    }
    const std::vector<struct xray> rs = rays(m, 20000);
    // Thread t takes every threads-th ray from t on: with 8 threads, thread 3 traces rays 3, 11,
    // 19 and so on, 2,500 in all. Interleaving spreads costly rays evenly without a shared
    // counter.
    auto work = [&](int t) {
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_resource = &res[t];
        ap.a_hit = on_hit;
        ap.a_miss = on_miss;
        for (size_t i = (size_t)t; i < rs.size(); i += (size_t)threads) {
            ap.a_ray = rs[i];
            rt_shootray(&ap);
        }
    };
    double secs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> th;
        // The calling thread does share 0 itself, so only threads - 1 are started. Starting and
        // joining them is part of the measured time.
        for (int t = 1; t < threads; t++)
            th.emplace_back(work, t);
        work(0);
        for (auto &x : th)
            x.join();
        secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    // The benchmark library may call this function several times while it settles the iteration
    // count; plain assignment keeps the rate of the last call.
    if (secs > 0)
        g_rate[which][threads] = (double)state.iterations() * (double)rs.size() / secs;
    rt_free_rti(rtip);
    for (int t = 0; t < threads; t++)
        rt_clean_resource_complete(NULL, &res[t]);
}

void BM_PrepareThousandPlacements(benchmark::State &state)
{
    mat_t m;
    struct db_i *dbip = database(m);
    const char *name = "many";
    uint64_t uses = 0;
    for (auto _ : state) {
        struct rt_i *rtip = rt_new_rti(dbip);
        rt_gettrees(rtip, 1, &name, (int)state.range(0));
        rt_prep_parallel(rtip, (int)state.range(0));
        state.PauseTiming();
        // The search ends once a nonzero use count is found: the break leaves only the inner loop,
        // and the !uses test stops the outer one. Later iterations skip it altogether.
        for (int i = 0; i < RT_NHASH && !uses; i++)
            for (struct ku_list *lp = rtip->rti_solidheads[i].forw; lp != &rtip->rti_solidheads[i];
                 lp = lp->forw) {
                struct soltab *st = (struct soltab *)lp;
                if (st->st_id == ID_SUBMODEL && st->st_specific) {
                    // Has to be read before rt_free_rti, which releases the solids that lead to
                    // the nested instance.
                    uses = ((struct submodel_specific *)st->st_specific)->rtip->rti_submodel_uses;
                    break;
                }
            }
        rt_free_rti(rtip);
        state.ResumeTiming();
    }
    /* 999 further placements share the one nested instance */
    state.counters["shared_uses"] = (double)uses;
    state.counters["goal_shared_uses"] = 999;
}

// Real time is used because the calling thread's CPU time would leave out the work of the other
// threads.
BENCHMARK(BM_Shoot)->Args({ 0, 1 })->Args({ 1, 1 })->Args({ 0, 8 })->Args({ 1, 8 })->UseRealTime();
BENCHMARK(BM_PrepareThousandPlacements)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
