/*
 * prim_part.cpp: nanoseconds per ray of the particle's shot slot for a
 * sphere, a cylinder and a cone particle (random rays aimed into the box,
 * which the engine does not pretest for this row), and rays per second of
 * rt_shootray through a scene of 10^4 random particles on one thread and
 * on every processor (one resource per thread).
 */
#include <math.h>
#include <string.h>

#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/part.h"
#include "virer/primitives/part_ray.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/wdb.h"

namespace {

// Two groups of benchmarks run here. The first builds a single particle from raw numbers, preps it
// without a database and calls its shot function directly. The second traces whole rays through a
// scene that is built once under a lock, kept for the life of the process and shared by all
// threads, each with its own resource and application. This log hook swallows messages from the
// scene's construction onward.
int discard(void *, const char *)
{
    return 0;
}

// Must stay a power of two, because the shot loop wraps its index with kRays - 1.
const int kRays = 4096;

// Puts the particle's base at the origin and its height along z, with radii rv at the base and rh
// at the far end. Only these numbers tell sphere, cylinder and cone apart; no type is passed.
void shot_bench(benchmark::State &state, double rv, double rh, double hz)
{
    double vals[8] = { 0, 0, 0, 0, 0, hz, rv, rh };
    // Eight doubles of 8 bytes each, in the big-endian form that the import reads.
    uint8_t body[64];
    ku_cv_htond(body, vals, 8);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = body;
    ext.ext_nbytes = 64;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    rt_part_import5(&in, &ext, nullptr, nullptr, nullptr);
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    rt_part_prep(&st, &in, nullptr);
    std::mt19937 rng(16);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<struct xray> rays(kRays);
    for (struct xray &r : rays) {
        memset(&r, 0, sizeof(r));
        double l = 0;
        for (int k = 0; k < 3; k++) {
            // Maps a draw from [-1, 1) onto the box's extent: -0.5 becomes 0.25, a quarter of the
            // way from minimum to maximum.
            double t = st.st_min[k] + (u(rng) + 1) / 2 * (st.st_max[k] - st.st_min[k]);
            r.r_dir[k] = u(rng);
            l += r.r_dir[k] * r.r_dir[k];
            r.r_pt[k] = t;
        }
        l = sqrt(l);
        // Needs the length from the loop above. Once the direction is a unit vector, the start
        // sits exactly three bounding radii before the box point.
        for (int k = 0; k < 3; k++) {
            r.r_dir[k] /= l;
            r.r_pt[k] -= 3 * st.st_bradius * r.r_dir[k];
        }
    }
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 2, NULL);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_resource = &res;
    struct seg head;
    ku_list_init(&head.l);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += rt_part_shot(&st, &rays[i++ & (kRays - 1)], &ap, &head);
        // Takes at most one segment off per shot and passes it to the resource's free list; a shot
        // that made more would leave the rest on head.
        if (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
    // The shot returns a count of hit points, two per segment, hence the division by 2.
    state.counters["hit_fraction"] = (double)hits / 2 / (double)state.iterations();
    rt_part_free(&st);
    rt_db_free_internal(&in);
    rt_clean_resource_complete(NULL, &res);
}

void BM_PartShotSphere(benchmark::State &state)
{
    shot_bench(state, 5, 5, 0);
}
void BM_PartShotCylinder(benchmark::State &state)
{
    shot_bench(state, 5, 5, 40);
}
void BM_PartShotCone(benchmark::State &state)
{
    shot_bench(state, 10, 5, 40);
}
BENCHMARK(BM_PartShotSphere);
BENCHMARK(BM_PartShotCylinder);
BENCHMARK(BM_PartShotCone);

// Upper bound for the thread index into Scene::res, which is not checked there; all_threads stays
// far below it.
const int kMaxThreads = 256;

// The alignment also rounds the size up to a multiple of 128, so neighbouring threads' resources
// never share a cache line.
struct alignas(128) PaddedResource {
    struct resource r;
};

struct Scene {
    struct db_i *dbip = nullptr;
    struct rt_i *rtip = nullptr;
    std::vector<struct xray> rays;
    PaddedResource res[kMaxThreads];
};

// Null until the scene is complete; read and set only under g_lock.
Scene *g_scene;
std::mutex g_lock;

// Builds a union over the half-open range [lo, hi) by halving it, so 100 names give a tree 7
// levels deep rather than 99. The range must hold at least one name: an empty one would recurse
// without end.
union tree *balanced(const std::vector<std::string> &names, size_t lo, size_t hi)
{
    if (hi - lo == 1)
        return db_tree_new_leaf(names[lo].c_str(), nullptr);
    size_t mid = (lo + hi) / 2;
    union tree *t = db_tree_new_node(OP_UNION);
    t->tr_b.tb_left = balanced(names, lo, mid);
    t->tr_b.tb_right = balanced(names, mid, hi);
    return t;
}

// Hands the tree to the new combination and that to the export; callers use neither afterwards.
void comb(struct rt_wdb *wdbp, const std::string &name, union tree *tree, int region)
{
    struct rt_comb_internal *c = rt_comb_new();
    c->tree = tree;
    c->is_region = (uint8_t)region;
    wdb_export(wdbp, name.c_str(), c, ID_COMBINATION, 1.0);
}

/* 10^4 particles of every type in a cube, 100 regions of 100. */
Scene *scene()
{
    // Held through the whole build, so threads that arrive together wait and then get the same
    // scene.
    std::lock_guard<std::mutex> g(g_lock);
    if (g_scene)
        return g_scene;
    ku_log_add_hook(discard, nullptr);
    Scene *s = new Scene;
    s->dbip = db_open_inmem();
    struct rt_wdb *wdbp = s->dbip->dbi_wdb;
    const double half = 215;
    std::mt19937 rng(1636);
    std::uniform_real_distribution<double> pos(-half, half), u(-1, 1), rad(1, 4);
    std::vector<std::string> names;
    for (int i = 0; i < 10000; i++) {
        struct rt_part_internal *p = (struct rt_part_internal *)ku_calloc(1, sizeof(*p), "part");
        p->magic = RT_PART_INTERNAL_MAGIC;
        KN_VSET(p->part_V, pos(rng), pos(rng), pos(rng));
        // Gives a length from 2 up to 10; a draw of 0 gives 6.
        double len = 2 + 8 * (u(rng) + 1) / 2;
        KN_VSET(p->part_H, u(rng), u(rng), u(rng));
        kn_vec_unitize(p->part_H);
        KN_VSCALE(p->part_H, p->part_H, len);
        p->part_vrad = rad(rng);
        // Every third particle gets equal radii at both ends; the others draw the second radius
        // independently.
        p->part_hrad = i % 3 == 0 ? p->part_vrad : rad(rng);
        p->part_type = PART_TYPE_CONE;
        names.push_back("p" + std::to_string(i));
        wdb_export(wdbp, names.back().c_str(), p, ID_PARTICLE, 1.0);
    }
    std::vector<std::string> regs;
    // Region r takes a run of 100 names, r3 for example p300 to p399. Positions are random, so
    // each region is scattered through the cube.
    for (int r = 0; r < 100; r++) {
        regs.push_back("r" + std::to_string(r));
        comb(wdbp, regs.back(), balanced(names, r * 100, (r + 1) * 100), 1);
    }
    comb(wdbp, "all", balanced(regs, 0, regs.size()), 0);
    // Order matters: the database must be complete before the tree is loaded, and the tree loaded
    // before prep. The resources below need the rtip made here.
    s->rtip = rt_new_rti(s->dbip);
    rt_gettree(s->rtip, "all");
    rt_prep(s->rtip);
    for (int t = 0; t < kMaxThreads; t++) {
        memset(&s->res[t].r, 0, sizeof(s->res[t].r));
        rt_init_resource(&s->res[t].r, t, s->rtip);
    }
    // The count must match the mask in BM_PartScene.
    for (int i = 0; i < (1 << 14); i++) {
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        double l = 0;
        for (int k = 0; k < 3; k++) {
            ray.r_dir[k] = u(rng);
            l += ray.r_dir[k] * ray.r_dir[k];
        }
        l = sqrt(l);
        for (int k = 0; k < 3; k++) {
            // Starts lie on a sphere of radius 430, outside the cube, whose corners are about 372
            // from the centre. r_pt must be set before the next line overwrites the component of
            // r_dir it uses; the new direction aims at a random point in the cube.
            ray.r_pt[k] = ray.r_dir[k] / l * 2 * half;
            ray.r_dir[k] = u(rng) * half - ray.r_pt[k];
        }
        kn_vec_unitize(ray.r_dir);
        s->rays.push_back(ray);
    }
    g_scene = s;
    return s;
}

// The callback's value becomes rt_shootray's result: 1 for a hit, 0 for a miss.
int scene_hit(struct application *, struct partition *, struct seg *)
{
    return 1;
}

int scene_miss(struct application *)
{
    return 0;
}

void BM_PartScene(benchmark::State &state)
{
    // Called before the timed loop, so building the scene is not measured.
    Scene *s = scene();
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = s->rtip;
    ap.a_resource = &s->res[state.thread_index()].r;
    ap.a_hit = scene_hit;
    ap.a_miss = scene_miss;
    // Staggers the threads, the second starting at ray 977, so they do not trace the same rays in
    // step.
    size_t i = (size_t)state.thread_index() * 977;
    for (auto _ : state) {
        ap.a_ray = s->rays[i++ & ((1 << 14) - 1)];
        benchmark::DoNotOptimize(rt_shootray(&ap));
    }
    // Counters are summed over threads, so this is the rate of all threads together.
    state.counters["rays_per_s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
/* every processor, at most six on the shared build machine */
int all_threads()
{
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1; 4 stays 4 and
    // 64 becomes 6.
    int n = (int)std::thread::hardware_concurrency();
    return n < 1 ? 1 : n > 6 ? 6 : n;
}
// Wall-clock time makes the single-thread and multi-thread rates comparable.
BENCHMARK(BM_PartScene)->Threads(1)->UseRealTime();
BENCHMARK(BM_PartScene)->Threads(all_threads())->UseRealTime();

} // namespace
