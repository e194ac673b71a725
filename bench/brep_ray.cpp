/*
 * brep_ray.cpp: rays through prepared B-reps: the sphere r = 10 and the
 * torus R = 10, r = 2 as rational NURBS faces, and a closed sphere cut
 * into 40 x 25 trimmed patch faces that share one surface.  Rays per
 * second for the first hit on a 1024 x 1024 grid and for all partitions
 * of random rays, on one thread and on every hardware thread (total and
 * per thread; the issue states no figure to reach); Newton iterations per hit
 * (mean and largest) and leaves tried per ray; preparation time of the
 * patched sphere on one worker and on all, and nodes per face.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/avs.h"
#include "ku/list.h"
#include "ku/parallel.h"
#include "kn/tol.h"
#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_circle.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sphere.h"
#include "virer/primitives/brep/brep_prep.h"
#include "virer/primitives/brep/brep_shot.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

using namespace kon;

namespace {

ON_Brep *bench_sphere()
{
    ON_Sphere sph(ON_3dPoint(0, 0, 0), 10);
    ON_NurbsSurface *s = ON_NurbsSurface::New();
    sph.GetNurbForm(*s);
    ON_Brep *b = ON_Brep::New();
    int si = b->AddSurface(s);
    int fi = b->NewFace(si).m_face_index;
    b->NewOuterLoop(fi);
    return b;
}

ON_Brep *bench_torus()
{
    ON_Plane pl(ON_3dPoint(10, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1));
    ON_RevSurface rev;
    rev.m_curve = new ON_ArcCurve(ON_Circle(pl, 2));
    rev.m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    ON_NurbsSurface ns;
    rev.GetNurbForm(ns);
    ON_Brep *b = ON_Brep::New();
    b->NewFace(ns);
    return b;
}

/* The sphere r = 10 cut into nu x nv patches of its parameters, each a
   face on the one shared surface bounded by four straight trims. */
ON_Brep *bench_patched_sphere(int nu = 40, int nv = 25)
{
    ON_Sphere sph(ON_3dPoint(0, 0, 0), 10);
    ON_NurbsSurface *s = ON_NurbsSurface::New();
    sph.GetNurbForm(*s);
    ON_Interval U = s->Domain(0), V = s->Domain(1);
    ON_Brep *b = ON_Brep::New();
    int si = b->AddSurface(s);
    for (int i = 0; i < nu; i++) {
        for (int j = 0; j < nv; j++) {
            double u0 = U.ParameterAt((double)i / nu), u1 = U.ParameterAt((double)(i + 1) / nu);
            double v0 = V.ParameterAt((double)j / nv), v1 = V.ParameterAt((double)(j + 1) / nv);
            ON_BrepFace &f = b->NewFace(si);
            int li = b->NewLoop(ON_BrepLoop::outer, f).m_loop_index;
            const ON_2dPoint c[4] = { ON_2dPoint(u0, v0), ON_2dPoint(u1, v0), ON_2dPoint(u1, v1),
                                      ON_2dPoint(u0, v1) };
            for (int k = 0; k < 4; k++) {
                int c2i = b->AddTrimCurve(new ON_LineCurve(c[k], c[(k + 1) % 4]));
                b->NewTrim(false, b->m_L[li], c2i);
            }
        }
    }
    return b;
}

struct BenchSolid {
    struct soltab st;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_attribute_value_set avs;
    BenchSolid(ON_Brep *b, size_t ncpu = 0)
    {
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        ku_avs_init_empty(&avs);
        rt_brep_prep_solid(&st, b, 1, &avs, &tol, ncpu);
    }
    ~BenchSolid()
    {
        rt_brep_free(&st);
        ku_avs_free(&avs);
    }
};

/* The three prepared shapes, made once. */
BenchSolid *bench_shape(int which)
{
    static BenchSolid *shapes[3];
    if (!shapes[which]) {
        ON_Brep *b = which == 0   ? bench_sphere()
                     : which == 1 ? bench_torus()
                                  : bench_patched_sphere();
        shapes[which] = new BenchSolid(b);
    }
    return shapes[which];
}

const char *bench_name(int which)
{
    return which == 0 ? "sphere" : which == 1 ? "torus" : "1000 faces";
}

/* One worker's rays: a ray request with its own resource. */
struct BenchRays {
    BenchSolid *s;
    int grid;   /* > 0: the first hit on a grid x grid of rays along -z */
    long count; /* random rays otherwise */
    long next;  /* the next ray, taken atomically */
    long hits;
    long long iterations, roots, leaves, rays;
    int max_iterations;
};

void bench_ray(long i, const BenchRays *w, double o[3], double d[3])
{
    if (w->grid > 0) {
        long gx = i % w->grid, gy = i / w->grid;
        o[0] = -13 + 26.0 * (gx + 0.5) / w->grid;
        o[1] = -13 + 26.0 * (gy + 0.5) / w->grid;
        o[2] = 50;
        d[0] = d[1] = 0;
        d[2] = -1;
        return;
    }
    uint64_t h = (uint64_t)i * 0x9e3779b97f4a7c15ULL + 12345;
    double r[6];
    for (double &x : r) {
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ULL;
        x = (double)(h >> 11) / 9007199254740992.0;
    }
    double z = 2 * r[0] - 1, a = 2 * M_PI * r[1], rr = sqrt(1 - z * z);
    o[0] = 60 * rr * cos(a);
    o[1] = 60 * rr * sin(a);
    o[2] = 60 * z;
    double p[3] = { 24 * r[2] - 12, 24 * r[3] - 12, 24 * r[4] - 12 };
    double len = 0;
    for (int k = 0; k < 3; k++) {
        d[k] = p[k] - o[k];
        len += d[k] * d[k];
    }
    len = sqrt(len);
    for (int k = 0; k < 3; k++)
        d[k] /= len;
}

void bench_rays_worker(int, void *data)
{
    BenchRays *w = static_cast<BenchRays *>(data);
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 4, NULL);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_resource = &res;
    struct seg head;
    memset(&head, 0, sizeof(head));
    ku_list_init(&head.l);
    struct brep_shot_stats *st = rt_brep_shot_stats();
    memset(st, 0, sizeof(*st));
    long total = w->grid > 0 ? (long)w->grid * w->grid : w->count, hits = 0;
    for (long i; (i = __atomic_fetch_add(&w->next, 1, __ATOMIC_RELAXED)) < total;) {
        bench_ray(i, w, ap.a_ray.r_pt, ap.a_ray.r_dir);
        if (rt_brep_shot(&w->s->st, &ap.a_ray, &ap, &head) > 0)
            hits++;
        while (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
    __atomic_add_fetch(&w->hits, hits, __ATOMIC_RELAXED);
    __atomic_add_fetch(&w->iterations, st->iterations, __ATOMIC_RELAXED);
    __atomic_add_fetch(&w->roots, st->roots, __ATOMIC_RELAXED);
    __atomic_add_fetch(&w->leaves, st->leaves, __ATOMIC_RELAXED);
    __atomic_add_fetch(&w->rays, st->rays, __ATOMIC_RELAXED);
    int m = st->max_iterations, cur = __atomic_load_n(&w->max_iterations, __ATOMIC_RELAXED);
    while (m > cur && !__atomic_compare_exchange_n(&w->max_iterations, &cur, m, false,
                                                   __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
    rt_clean_resource_complete(NULL, &res);
}

/* Every hardware thread (the platform's count when the library cannot
   tell). */
size_t bench_all_threads()
{
    unsigned n = std::thread::hardware_concurrency();
    return n ? (size_t)n : ku_avail_cpus();
}

/* Args: shape (0 sphere, 1 torus, 2 patched sphere), threads (0: all),
   grid side (0: 100000 random rays, all partitions). */
void BM_BrepRays(benchmark::State &state)
{
    BenchSolid *s = bench_shape((int)state.range(0));
    size_t threads = state.range(1) ? (size_t)state.range(1) : bench_all_threads();
    BenchRays w;
    long total = 0;
    for (auto _ : state) {
        memset(&w, 0, sizeof(w));
        w.s = s;
        w.grid = (int)state.range(2);
        w.count = 100000;
        total += w.grid > 0 ? (long)w.grid * w.grid : w.count;
        ku_parallel(bench_rays_worker, threads, &w);
    }
    state.SetLabel(std::string(bench_name((int)state.range(0))) + " (goal: none stated)");
    state.counters["rays/s"] = benchmark::Counter((double)total, benchmark::Counter::kIsRate);
    state.counters["rays/s/thread"] =
        benchmark::Counter((double)total / (double)threads, benchmark::Counter::kIsRate);
    state.counters["threads"] = (double)threads;
    state.counters["hit rays"] = (double)w.hits;
    state.counters["newton/hit"] = w.roots ? (double)w.iterations / (double)w.roots : 0.0;
    state.counters["newton max"] = (double)w.max_iterations;
    state.counters["leaves/ray"] = w.rays ? (double)w.leaves / (double)w.rays : 0.0;
}
BENCHMARK(BM_BrepRays)
    ->ArgsProduct({ { 0, 1, 2 }, { 1, 0 }, { 1024, 0 } })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

long bench_nodes(const bv_node *n)
{
    long c = 1;
    for (const bv_node *k : n->children->nodes)
        c += bench_nodes(k);
    return c;
}

/* Preparation of the patched sphere; arg: workers (0: all). */
void BM_BrepPrepPatched(benchmark::State &state)
{
    long nodes = 0, faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ON_Brep *b = bench_patched_sphere();
        state.ResumeTiming();
        BenchSolid s(b, (size_t)state.range(0));
        state.PauseTiming();
        const brep_specific *bs = static_cast<const brep_specific *>(s.st.st_specific);
        nodes = bench_nodes(bs->bv_root) - 1;
        faces = bs->brep->m_F.Count();
        state.ResumeTiming();
    }
    state.counters["workers"] = (double)(state.range(0) ? state.range(0) : (long)ku_avail_cpus());
    state.counters["nodes/face"] = faces ? (double)nodes / (double)faces : 0.0;
}
BENCHMARK(BM_BrepPrepPatched)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
