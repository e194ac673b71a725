/*
 * shootray_interface.cpp: the cost of ConstDatabase::ShootRay over
 * rt_shootray called directly, on one prepared scene of 1,000 spheres in
 * 10 regions, full partitions, one thread; and heap calls per ray through
 * the interface after warm-up.
 *
 * Prints at exit "RATIO shootray_interface=<interface ns / direct ns>
 * goal=1.10" and "HEAP shootray_interface=<calls per ray> goal=0".
 */
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "coreInterface/Combination.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Sphere.h"
#include "ku/malloc.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"

using namespace KORVID;

namespace {

// Times the same rays along two paths over one lazily built scene: rt_shootray with a hand-filled
// application, and ShootRay with a callback object. The registered benchmarks report each path by
// itself. The printed ratio does not use their results: the destructor of g_report takes its own
// interleaved timings at exit, then swaps counting functions into ku_heap for one more pass
// through the interface. Both paths share the scene's prepared instance and resource, so the scene
// must outlive every static destructor that uses it.
const int kRays = 4096;

/* The test scene and a view of the database's engine state. */
class Scene : public MemoryDatabase {
  public:
    Scene()
    {
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> pos(-50, 50), rad(0.5, 2.0);
        std::vector<Combination> regions(10);
        for (int i = 0; i < 1000; i++) {
            std::string name = "s" + std::to_string(i);
            Sphere s(Vector3D(pos(gen), pos(gen), pos(gen)), rad(gen));
            s.SetName(name.c_str());
            Add(s);
            // Sphere i goes to region i % 10, so each region gets 100 spheres: s3, s13, s23 and so
            // on belong to r3.
            regions[i % 10].AddLeaf(name.c_str());
        }
        for (int r = 0; r < 10; r++) {
            std::string name = "r" + std::to_string(r);
            regions[r].SetName(name.c_str());
            regions[r].SetIsRegion(true);
            Add(regions[r]);
            Select(name.c_str());
        }
        (void)BoundingBoxMinima(); // prepares
        // Sphere centres lie within 50 of the origin on each axis and radii stay below 2, so a
        // start at x = -100 is outside every sphere and the ray travels towards them along +x.
        for (int i = 0; i < kRays; i++) {
            Ray3D ray;
            ray.start = Vector3D(-100, pos(gen), pos(gen));
            ray.direction = Vector3D(1, 0, 0);
            rays.push_back(ray);
        }
    }
    rt_i *Instance() const
    {
        return m_instance;
    }
    resource *Resource() const
    {
        return m_resp;
    }
    std::vector<Ray3D> rays;
};

// The scene is built on first use and deliberately not destroyed. A static object built here would
// be constructed after g_report and so destroyed before it, leaving ~Report with a dead scene.
Scene &TheScene()
{
    static Scene *scene = new Scene;
    return *scene;
}

// Does the same small work per hit as direct_hit, one comparison and one addition, so that the
// ratio reflects the paths and not the callbacks.
struct Count : ConstDatabase::HitCallback {
    long n = 0;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        n += h.InDistance() > 0;
        return true;
    }
};

int direct_hit(application *ap, partition *head, seg *)
{
    long *n = (long *)ap->a_user_ptr;
    // The partition list is circular and head carries no hit, so the walk starts after head and
    // ends on returning to it.
    for (partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw)
        *n += pp->pt_inhit->hit_dist > 0;
    return 0;
}

double g_direct_ns = 0, g_interface_ns = 0;
double g_heap_per_ray = -1;

std::atomic<long> g_heap_calls(0);
// Holds the real heap functions while the counters are installed. It must be filled before the
// swap, because each counter forwards through it.
ku_heap_ops g_saved_heap;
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
void count_release(void *p)
{
    // Releases count too, so one allocation and its release add two calls.
    g_heap_calls++;
    g_saved_heap.release(p);
}

void BM_Direct(benchmark::State &state)
{
    Scene &scene = TheScene();
    long n = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Ray3D &ray = scene.rays[i++ % scene.rays.size()];
        // The application is zeroed and filled anew inside the timed loop, so the direct figure
        // includes this setup for each ray.
        application ap = {};
        ap.a_magic = RT_AP_MAGIC;
        for (int k = 0; k < 3; k++) {
            ap.a_ray.r_pt[k] = ray.start.components[k];
            ap.a_ray.r_dir[k] = ray.direction.components[k];
        }
        ap.a_hit = direct_hit;
        ap.a_rt_i = scene.Instance();
        ap.a_resource = scene.Resource();
        ap.a_user_ptr = &n;
        rt_shootray(&ap);
    }
    benchmark::DoNotOptimize(n);
}

void BM_Interface(benchmark::State &state)
{
    Scene &scene = TheScene();
    Count count;
    size_t i = 0;
    for (auto _ : state)
        scene.ShootRay(scene.rays[i++ % scene.rays.size()], count);
    benchmark::DoNotOptimize(count.n);
}

/* Nanoseconds per ray of one pass over the rays. */
template <typename F> double pass_ns(F &shoot)
{
    Scene &scene = TheScene();
    auto t0 = std::chrono::steady_clock::now();
    for (const Ray3D &r : scene.rays)
        shoot(r);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / scene.rays.size();
}

/* The fastest of interleaved passes of each, so that drift and cache
 * warmth fall on both alike. */
template <typename A, typename B> void best_of(A &a, B &b, double *ns_a, double *ns_b)
{
    *ns_a = *ns_b = 1e30;
    for (int p = 0; p < 40; p++) {
        *ns_a = std::min(*ns_a, pass_ns(a));
        *ns_b = std::min(*ns_b, pass_ns(b));
    }
}

// Does its work in the destructor, so it runs at exit after the registered benchmarks, and also
// when none of them was selected.
struct Report {
    ~Report()
    {
        Scene &scene = TheScene();
        long n = 0;
        auto direct = [&](const Ray3D &ray) {
            application ap = {};
            ap.a_magic = RT_AP_MAGIC;
            for (int k = 0; k < 3; k++) {
                ap.a_ray.r_pt[k] = ray.start.components[k];
                ap.a_ray.r_dir[k] = ray.direction.components[k];
            }
            ap.a_hit = direct_hit;
            ap.a_rt_i = scene.Instance();
            ap.a_resource = scene.Resource();
            ap.a_user_ptr = &n;
            rt_shootray(&ap);
        };
        Count count;
        auto through = [&](const Ray3D &ray) { scene.ShootRay(ray, count); };
        // These 40 passes through the interface also serve as the warm-up for the heap count
        // below, keeping first-use allocations out of it.
        best_of(direct, through, &g_direct_ns, &g_interface_ns);
        // Save first, then replace: copying ku_heap after the swap would make each counter call
        // itself without end.
        g_saved_heap = ku_heap;
        ku_heap.alloc = count_alloc;
        ku_heap.zalloc = count_zalloc;
        ku_heap.resize = count_resize;
        ku_heap.release = count_release;
        g_heap_calls = 0;
        for (const Ray3D &r : scene.rays)
            through(r);
        // The real functions go back before anything is printed, so later heap calls are neither
        // counted nor routed through the counters.
        ku_heap = g_saved_heap;
        // The count covers one pass, so 8192 calls over 4096 rays would print as 2.000.
        g_heap_per_ray = (double)g_heap_calls / scene.rays.size();
        printf("RATIO shootray_interface=%.3f goal=1.10 (direct %.1f ns, interface %.1f ns)\n",
               g_interface_ns / g_direct_ns, g_direct_ns, g_interface_ns);
        printf("HEAP shootray_interface=%.3f goal=0\n", g_heap_per_ray);
        benchmark::DoNotOptimize(n);
    }
} g_report;

BENCHMARK(BM_Direct);
BENCHMARK(BM_Interface);

} // namespace
