// Ray tracing of large triangle meshes: 10^6-triangle closed sphere (of
// even triangles, none thinner than the tolerance) and torus and a random soup of 10^6 triangles, each one region shot through
// rt_shootray on the engine path (and the piece path for comparison) at
// 1, 2, 4 .. all threads: first hits on a coherent orthographic 1024^2
// grid and all partitions on incoherent rays from a bounding sphere; the
// slot alone on the same rays; preparation of 10^6 triangles on one
// core; bytes of prepared state per triangle.  The goals print beside
// the figures (the machine is shared: figures are indicative).
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/virer/primitives/bot_ray_test_util.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/bot_ray.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/wdb.h"
#include "zovavo/mk_bot.h"
#include "zovavo/wdb.h"

namespace {

const double kCoherentGoal = 2.0e6;   // first-hit rays/s per thread, closed mesh
const double kIncoherentGoal = 1.5e6; // all-partition rays/s per thread
const double kPrepGoal = 1.0;         // seconds to prepare 10^6 triangles, one core
// Sizes the per-scene array of resources and caps all_threads(), so a thread index from these
// benchmarks stays inside Scene::res. Raise it here and both follow.
const int kMaxThreads = 64;
const int kGrid = 1024;
// Must stay a power of two: the shot loops wrap their index with & (kIncoherent - 1), so ray 65536
// & 65535 becomes ray 0 again.
const int kIncoherent = 1 << 16;

int discard(void *, const char *)
{
    return 0;
}

// The values are passed as benchmark arguments and index g_scenes, so a new kind also needs a
// larger first dimension there.
enum Kind { SPHERE, TORUS, SOUP };
const char *kind_name(int k)
{
    return k == SPHERE ? "sphere" : k == TORUS ? "torus" : "soup";
}

BotMesh mesh_of(int kind)
{
    // Six cube sides of 289 x 289 cells with two triangles a cell make the 1,002,252.
    if (kind == SPHERE)
        return bot_cube_sphere(1.0, 289); // 1,002,252 even triangles
    if (kind == TORUS)
        return bot_torus(3.0, 1.0, 1000, 500);
    return bot_soup(1000000, 0.02, 42);
}

// The alignment also rounds the size up to a multiple of 128, so neighbouring threads' resources
// in Scene::res share no cache line of up to 128 bytes.
struct alignas(128) PaddedResource {
    struct resource r;
};

// Built once by scene() and kept for the rest of the process. The threads of a run share it: they
// read the geometry and the ray list, and each one shoots with only the resource at its own thread
// index.
struct Scene {
    struct db_i *dbip = nullptr;
    struct rt_i *rtip = nullptr;
    double lo[3], hi[3], centre[3], radius;
    std::vector<struct xray> incoherent;
    PaddedResource res[kMaxThreads];
    size_t bytes = 0, faces = 0;
};

// Cache indexed by kind and by engine flag; null means not built yet. Read and write it only under
// g_lock.
Scene *g_scenes[3][2];
std::mutex g_lock;

/* The scene of one mesh in one region, prepared on the engine path
 * (engine 1) or in pieces (engine 0). */
Scene *scene(int kind, int engine)
{
    // Held for the whole build. Threads of one run arrive together: the first prepares the mesh
    // while the others wait and then find the finished pointer. It also keeps two builds from
    // changing the environment variable under each other.
    std::lock_guard<std::mutex> g(g_lock);
    if (g_scenes[kind][engine])
        return g_scenes[kind][engine];
    ku_log_add_hook(discard, nullptr);
    Scene *s = new Scene;
    BotMesh m = mesh_of(kind);
    s->faces = m.faces();
    s->dbip = db_open_inmem();
    struct rt_wdb *wdbp = s->dbip->dbi_wdb;
    // The sphere and torus are closed, so they are solids with counter-clockwise faces. The soup
    // encloses nothing and has no consistent winding, hence surface mode, unoriented.
    mk_bot(wdbp, "m.bot", kind == SOUP ? RT_BOT_SURFACE : RT_BOT_SOLID,
           kind == SOUP ? RT_BOT_UNORIENTED : RT_BOT_CCW, 0, m.v.size() / 3, m.faces(),
           m.v.data(), m.f.data(), nullptr, nullptr);
    mk_region1(wdbp, "r", "m.bot", nullptr, nullptr, nullptr);
    // Chooses the path for this mesh, so it has to be set before the tree is read and prepared,
    // and is removed afterwards to leave later preparations unaffected.
    setenv("VIRER_BOT_MINTIE", engine ? "1000" : "0", 1);
    s->rtip = rt_new_rti(s->dbip);
    rt_gettree(s->rtip, "r");
    rt_prep(s->rtip);
    unsetenv("VIRER_BOT_MINTIE");
    // The region holds a single solid, so entry 0 is the mesh.
    struct soltab *stp = s->rtip->rti_Solids[0];
    s->bytes = rt_bot_prepared_bytes(stp);
    KN_VMOVE(s->lo, stp->st_min);
    KN_VMOVE(s->hi, stp->st_max);
    KN_VMOVE(s->centre, stp->st_center);
    s->radius = stp->st_bradius;
    // All 64 are set up whatever the current thread count, because the cached scene is used again
    // by later runs with more threads.
    for (int t = 0; t < kMaxThreads; t++) {
        memset(&s->res[t].r, 0, sizeof(s->res[t].r));
        rt_init_resource(&s->res[t].r, t, s->rtip);
    }
    // A fixed seed repeats the same draws in every scene, so the engine and the pieces are
    // compared on the same rays when their bounds agree.
    uint64_t seed = 5;
    for (int i = 0; i < kIncoherent; i++) {
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        ray.magic = RT_RAY_MAGIC;
        double u[3] = { prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1) };
        kn_vec_unitize(u);
        double tgt[3];
        for (int k = 0; k < 3; k++) {
            // Starts outside the bounding sphere: with a radius of 4 the origin lies 6 from the
            // centre. The target is a random point of the box, so a ray can still miss the mesh.
            ray.r_pt[k] = s->centre[k] + 1.5 * s->radius * u[k];
            tgt[k] = prim_rand(&seed, s->lo[k], s->hi[k]);
        }
        KN_VSUB2(ray.r_dir, tgt, ray.r_pt);
        kn_vec_unitize(ray.r_dir);
        s->incoherent.push_back(ray);
    }
    g_scenes[kind][engine] = s;
    return s;
}

/* Pixel i of the orthographic grid looking down -z over the box. */
void grid_ray(const Scene *s, size_t i, struct xray *ray)
{
    // Any i is valid, since both coordinates wrap: 1023 is the end of row 0, 1024 is x 0 in row 1,
    // and 1048576 is pixel (0, 0) again.
    size_t x = i % kGrid, y = (i / kGrid) % kGrid;
    ray->magic = RT_RAY_MAGIC;
    // The half puts the ray at the pixel's centre: over a box from -1 to 1, x = 0 gives -1 + 2 *
    // 0.5 / 1024, about -0.999, so no ray runs along the box's edge.
    ray->r_pt[0] = s->lo[0] + (s->hi[0] - s->lo[0]) * ((double)x + 0.5) / kGrid;
    ray->r_pt[1] = s->lo[1] + (s->hi[1] - s->lo[1]) * ((double)y + 0.5) / kGrid;
    ray->r_pt[2] = s->hi[2] + 1;
    KN_VSET(ray->r_dir, 0, 0, -1);
}

// Leaves the partitions alone, so the figures hold the tracing and no work on its result.
int hit_cb(struct application *, struct partition *, struct seg *)
{
    return 1;
}
int miss_cb(struct application *)
{
    return 0;
}

// Called by every thread after its loop. A goal of 0 marks a case without one.
void report(benchmark::State &state, const Scene *s, double goal)
{
    state.counters["rays_per_s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    // The library sums a counter over the threads before dividing by time. With 4 threads of 1000
    // rays each, the counter above sums to 4000 and this one to 4 x 250 = 1000.
    state.counters["rays_per_s_per_thread"] = benchmark::Counter(
        (double)state.iterations() / state.threads(), benchmark::Counter::kIsRate);
    /* every thread reports; the averages are the values themselves */
    state.counters["goal_per_thread"] = benchmark::Counter(goal, benchmark::Counter::kAvgThreads);
    state.counters["bytes_per_tri"] =
        benchmark::Counter((double)s->bytes / (double)s->faces, benchmark::Counter::kAvgThreads);
}

/* range(0): mesh kind, range(1): 1 engine, 0 pieces. */
void BM_BotCoherentFirstHit(benchmark::State &state)
{
    Scene *s = scene((int)state.range(0), (int)state.range(1));
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_rt_i = s->rtip;
    ap.a_resource = &s->res[state.thread_index()].r;
    ap.a_hit = hit_cb;
    ap.a_miss = miss_cb;
    ap.a_onehit = 1;
    // Spreads the threads over the grid in equal bands: of 4 threads, thread 1 starts at pixel
    // 262144, which is row 256. A thread that outruns its band carries on into the next.
    size_t i = (size_t)state.thread_index() * (kGrid * kGrid / (size_t)state.threads());
    for (auto _ : state) {
        grid_ray(s, i++, &ap.a_ray);
        benchmark::DoNotOptimize(rt_shootray(&ap));
    }
    // The goal is meant for closed meshes, so the soup reports 0.
    report(state, s, state.range(0) == SOUP ? 0 : kCoherentGoal);
    state.SetLabel(std::string(kind_name((int)state.range(0))) +
                   (state.range(1) ? " engine" : " pieces"));
}

// a_onehit keeps the zero from memset, so unlike the coherent case the ray is not cut short at its
// first hit.
void BM_BotIncoherentAll(benchmark::State &state)
{
    Scene *s = scene((int)state.range(0), (int)state.range(1));
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_rt_i = s->rtip;
    ap.a_resource = &s->res[state.thread_index()].r;
    ap.a_hit = hit_cb;
    ap.a_miss = miss_cb;
    // Threads walk the same list from different places, thread 2 from ray 15838, so they don't
    // shoot the same ray in step.
    size_t i = (size_t)state.thread_index() * 7919;
    for (auto _ : state) {
        // Copied into the thread's own application, which leaves the shared list unchanged.
        ap.a_ray = s->incoherent[i++ & (kIncoherent - 1)];
        benchmark::DoNotOptimize(rt_shootray(&ap));
    }
    report(state, s, state.range(0) == SOUP ? 0 : kIncoherentGoal);
    state.SetLabel(std::string(kind_name((int)state.range(0))) +
                   (state.range(1) ? " engine" : " pieces"));
}

/* The shot slot alone on the engine solid: coherent (range(1) 0) or
 * incoherent (1) rays. */
void BM_BotSlotOnly(benchmark::State &state)
{
    Scene *s = scene((int)state.range(0), 1);
    struct soltab *stp = s->rtip->rti_Solids[0];
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_rt_i = s->rtip;
    ap.a_resource = &s->res[state.thread_index()].r;
    struct seg head;
    ku_list_init(&head.l);
    size_t i = (size_t)state.thread_index() * 7919;
    for (auto _ : state) {
        if (state.range(1))
            ap.a_ray = s->incoherent[i++ & (kIncoherent - 1)];
        else
            grid_ray(s, i++, &ap.a_ray);
        benchmark::DoNotOptimize(rt_bot_shot(stp, &ap.a_ray, &ap, &head));
        // Hands the segments back to the resource's free list for the next shot to reuse. Without
        // this the list would grow with every ray. The cost is part of the measured time.
        while (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&ap.a_resource->re_seg, lp);
        }
    }
    report(state, s, 0);
    state.SetLabel(std::string(kind_name((int)state.range(0))) +
                   (state.range(1) ? " incoherent" : " coherent"));
}

/* Preparation of 10^6 triangles through the slot on one core. */
void BM_BotPrep(benchmark::State &state)
{
    BotMesh m = mesh_of((int)state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        // Each pass prepares a fresh copy of the record; the copying stays off the clock.
        state.PauseTiming();
        struct rt_bot_internal *b =
            (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "bench bot");
        b->magic = RT_BOT_INTERNAL_MAGIC;
        b->mode = RT_BOT_SOLID;
        b->orientation = RT_BOT_CCW;
        b->num_vertices = m.v.size() / 3;
        b->vertices = (fastf_t *)ku_malloc(m.v.size() * sizeof(double), "bench verts");
        memcpy(b->vertices, m.v.data(), m.v.size() * sizeof(double));
        b->num_faces = m.faces();
        b->faces = (int *)ku_malloc(m.f.size() * sizeof(int), "bench faces");
        memcpy(b->faces, m.f.data(), m.f.size() * sizeof(int));
        PrimSolid sol(ID_BOT, b);
        setenv("VIRER_BOT_MINTIE", state.range(1) ? "1000" : "0", 1);
        state.ResumeTiming();
        sol.prep();
        state.PauseTiming();
        unsetenv("VIRER_BOT_MINTIE");
        bytes = rt_bot_prepared_bytes(&sol.st);
        // The clock must run again before the loop turns, since the next pass begins by pausing
        // it.
        state.ResumeTiming();
    }
    state.counters["goal_seconds"] = kPrepGoal;
    state.counters["bytes_per_tri"] = (double)bytes / (double)m.faces();
    state.SetLabel(std::string(kind_name((int)state.range(0))) +
                   (state.range(1) ? " engine" : " pieces"));
}

int all_threads()
{
    // hardware_concurrency() may return 0 when the count is unknown, which becomes 1; 96 becomes
    // 64.
    int n = (int)std::thread::hardware_concurrency();
    return n < 1 ? 1 : n > kMaxThreads ? kMaxThreads : n;
}

void thread_counts(benchmark::internal::Benchmark *b)
{
    // Powers of two below the full count, then the full count itself: 12 gives 1, 2, 4, 8, 12, and
    // 8 gives 1, 2, 4, 8 with no repeat.
    int all = all_threads();
    for (int t = 1; t < all; t *= 2)
        b->Threads(t);
    b->Threads(all);
}

BENCHMARK(BM_BotPrep)
    ->Args({ SPHERE, 1 })
    ->Args({ SPHERE, 0 })
    ->Args({ SOUP, 1 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Real time makes the rates count rays per second of wall clock, which is what shows the scaling
// over threads.
BENCHMARK(BM_BotCoherentFirstHit)
    ->Args({ SPHERE, 1 })
    ->Args({ TORUS, 1 })
    ->Args({ SOUP, 1 })
    ->Args({ SPHERE, 0 })
    ->Apply(thread_counts)
    ->UseRealTime();
BENCHMARK(BM_BotIncoherentAll)
    ->Args({ SPHERE, 1 })
    ->Args({ TORUS, 1 })
    ->Args({ SOUP, 1 })
    ->Args({ SPHERE, 0 })
    ->Apply(thread_counts)
    ->UseRealTime();
// The second argument here picks the rays, 0 coherent and 1 incoherent, not the path as in the
// benchmarks above.
BENCHMARK(BM_BotSlotOnly)
    ->Args({ SPHERE, 0 })
    ->Args({ SPHERE, 1 })
    ->Args({ SOUP, 1 })
    ->Threads(1)
    ->UseRealTime();

} // namespace
