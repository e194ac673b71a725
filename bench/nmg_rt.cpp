/*
 * nmg_rt.cpp: rays through a cut cube of 6 n^2 faces (about 10^3, 10^4
 * and 10^5 faces), by the plain walk over every face and through the
 * face-box hierarchy, and nmg_class_pnt_s per point inside the cube.
 *
 * Items processed are rays (points).  Goal: the plain walk is linear in
 * the faces; through the hierarchy a ray's cost grows with the faces it
 * passes near (logarithmically in the face count); a point costs a few
 * rays of the plain walk.
 */
#include <benchmark/benchmark.h>

#include <math.h>

#include "nmg_solids.h"
#include "voziva/nmg_class_shell.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_rt.h"
#include "voziva/nmg_shell.h"

namespace {

struct Cube {
    struct model *m;
    struct shell *s;
    char *manif;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    explicit Cube(int n)
    {
        m = nmg_mm();
        struct nmgregion *r = nmg_mrsv(m);
        s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        bs::cut_cube(s, n, 0, 0, 0, &tol);
        nmg_rebound(m, &tol);
        manif = nmg_manifolds(m);
    }
    ~Cube()
    {
        nmg_free(manif, "bench manif");
        nmg_km(m);
    }
};

/* The i-th pseudo-random ray: from outside the cube [0, n]^3 towards a
 * point inside it. */
void ray_of(int i, double n, struct xray *r, vect_t inv)
{
    double a = (i * 0.6180339887) - floor(i * 0.6180339887);
    double b = (i * 0.7548776662) - floor(i * 0.7548776662);
    double c = (i * 0.5698402910) - floor(i * 0.5698402910);
    point_t o = { -n * (0.5 + a), n * (1.5 * b - 0.25), n * (1.5 * c - 0.25) };
    point_t t = { n * (0.1 + 0.8 * b), n * (0.1 + 0.8 * c), n * (0.1 + 0.8 * a) };
    KN_VMOVE(r->r_pt, o);
    KN_VSUB2(r->r_dir, t, o);
    kn_vec_unitize(r->r_dir);
    for (int k = 0; k < 3; k++)
        inv[k] = 1.0 / r->r_dir[k];
}

void BM_nmg_ray(benchmark::State &state)
{
    int n = (int)state.range(0), tree = (int)state.range(1);
    Cube c(n);
    struct nmg_rt_face_tree *t = tree ? nmg_rt_face_tree_build(c.s, &c.tol) : nullptr;
    struct nmg_hitmiss **table = (struct nmg_hitmiss **)nmg_calloc(
        (size_t)c.m->maxindex, sizeof(void *), "bench table");
    struct xray ray = {};
    ray.magic = RT_RAY_MAGIC;
    int i = 0;
    long hits = 0;
    for (auto _ : state) {
        struct ray_data rd = {};
        rd.magic = NMG_RAY_DATA_MAGIC;
        rd.rd_model = c.m;
        rd.rd_manifolds = c.manif;
        ray_of(i++, n, &ray, rd.rd_inv_dir);
        rd.rd_ray = &ray;
        rd.rd_tol = &c.tol;
        rd.rd_table = table;
        ku_list_init(&rd.rd_hit);
        ku_list_init(&rd.rd_miss);
        ku_list_init(&rd.rd_table_only);
        rd.rd_faces = t;
        nmg_isect_ray_model(&rd, nullptr);
        hits += (long)ku_list_len(&rd.rd_hit);
        nmg_rt_clear_table(&rd);
        nmg_rt_give_back(&rd);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["faces"] = 6.0 * n * n;
    state.SetItemsProcessed(state.iterations());
    nmg_free(table, "bench table");
    nmg_rt_face_tree_free(t);
    nmg_hitmiss_free_thread();
}
BENCHMARK(BM_nmg_ray)
    ->Args({ 13, 0 })
    ->Args({ 41, 0 })
    ->Args({ 129, 0 })
    ->Args({ 13, 1 })
    ->Args({ 41, 1 })
    ->Args({ 129, 1 })
    ->Unit(benchmark::kMicrosecond);

void BM_nmg_class_pnt_s(benchmark::State &state)
{
    int n = (int)state.range(0);
    Cube c(n);
    int i = 0;
    long in = 0;
    for (auto _ : state) {
        double a = (i * 0.6180339887) - floor(i * 0.6180339887);
        double b = (i * 0.7548776662) - floor(i * 0.7548776662);
        i++;
        point_t p = { n * (0.05 + 0.9 * a), n * (0.05 + 0.9 * b), n * 0.4321 };
        in += nmg_class_pnt_s(p, c.s, 0, nullptr, &c.tol) == NMG_CLASS_AinB;
    }
    benchmark::DoNotOptimize(in);
    state.counters["faces"] = 6.0 * n * n;
    state.SetItemsProcessed(state.iterations());
    nmg_hitmiss_free_thread();
}
BENCHMARK(BM_nmg_class_pnt_s)->Arg(13)->Arg(41)->Arg(129)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
