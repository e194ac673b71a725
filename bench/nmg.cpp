/*
 * nmg.cpp: making and killing non-manifold records as the tessellators and
 * booleans do it, killing whole models, and verifying them.
 *
 * Items processed are records made (or walked), so the reports read as
 * time per record; the valence case counts vertex loops.  Goals: nmg_km's
 * time per record flat from 10^5 to 10^7 records, and the verifier linear
 * in a vertex's valence.  Face building reports faces per second and the
 * kill of the mesh time per record; gluing faces made apart should cost
 * about the same per face from 10^4 to 10^6 faces although the grid's
 * vertices share x by columns.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_mod.h"

namespace {

struct shell *first_shell(struct nmgregion *r)
{
    return NMG_LIST_FIRST(struct shell, &r->s_hd);
}

void BM_nmg_mrsv_kr(benchmark::State &state)
{
    struct model *m = nmg_mm();
    nmg_mrsv(m); /* keeps the numbering from resetting */
    for (auto _ : state)
        nmg_kr(nmg_mrsv(m));
    state.SetItemsProcessed(state.iterations() * 4);
    nmg_km(m);
}
BENCHMARK(BM_nmg_mrsv_kr);

void BM_nmg_me_keu(benchmark::State &state)
{
    struct model *m = nmg_mm();
    struct shell *s = first_shell(nmg_mrsv(m));
    struct edgeuse *keep = nmg_me(nullptr, nullptr, s);
    struct vertex *a = keep->vu_p->v_p, *b = keep->eumate_p->vu_p->v_p;
    for (auto _ : state)
        nmg_keu(nmg_me(a, b, s));
    state.SetItemsProcessed(state.iterations() * 5);
    nmg_km(m);
}
BENCHMARK(BM_nmg_me_keu);

void BM_nmg_mlv_mf_kfu(benchmark::State &state)
{
    struct model *m = nmg_mm();
    struct shell *s = first_shell(nmg_mrsv(m));
    nmg_mlv(&s->l.magic, nullptr, OT_SAME); /* takes the lone vertex */
    for (auto _ : state)
        nmg_kfu(nmg_mf(nmg_mlv(&s->l.magic, nullptr, OT_SAME)));
    state.SetItemsProcessed(state.iterations() * 9);
    nmg_km(m);
}
BENCHMARK(BM_nmg_mlv_mf_kfu);

/* A model of n wire edges (five records each) in one shell. */
struct model *wire_model(long n)
{
    struct model *m = nmg_mm();
    struct shell *s = first_shell(nmg_mrsv(m));
    for (long i = 0; i < n; i++)
        nmg_me(nullptr, nullptr, s);
    return m;
}

void BM_nmg_km(benchmark::State &state)
{
    long n = state.range(0) / 7;
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = wire_model(n);
        state.ResumeTiming();
        nmg_km(m);
    }
    state.SetItemsProcessed(state.iterations() * n * 7);
}
BENCHMARK(BM_nmg_km)->Arg(100000)->Arg(1000000)->Arg(10000000)->Iterations(3)->Unit(
    benchmark::kMillisecond);

void BM_nmg_vregion(benchmark::State &state)
{
    long n = state.range(0) / 7;
    struct model *m = wire_model(n);
    for (auto _ : state)
        nmg_vregion(m);
    state.SetItemsProcessed(state.iterations() * n * 7);
    nmg_km(m);
}
BENCHMARK(BM_nmg_vregion)->Arg(1000000)->Unit(benchmark::kMillisecond);

/* One vertex carrying n wire vertex loops (2n uses): the verifier walks the
 * vertex's use list once, so time per loop stays flat as n grows. */
void BM_nmg_vregion_valence(benchmark::State &state)
{
    long n = state.range(0);
    struct model *m = nmg_mm();
    struct shell *s = first_shell(nmg_mrsv(m));
    struct vertex *v = s->vu_p->v_p;
    for (long i = 0; i < n; i++)
        nmg_mlv(&s->l.magic, v, OT_SAME);
    for (auto _ : state)
        nmg_vregion(m);
    state.SetItemsProcessed(state.iterations() * n);
    nmg_km(m);
}
BENCHMARK(BM_nmg_vregion_valence)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond);

/* A k x k grid of quadrilaterals sharing vertices and edges; closed into a
 * torus when wrap is set.  Returns the model; vertices get coordinates. */
struct model *quad_grid(int k, bool wrap)
{
    struct model *m = nmg_mm();
    struct shell *s = first_shell(nmg_mrsv(m));
    int n = wrap ? k : k + 1;
    std::vector<struct vertex *> v((size_t)n * n, nullptr);
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
            int i1 = (i + 1) % n, j1 = (j + 1) % n;
            struct vertex **vp[4] = { &v[(size_t)i * n + j], &v[(size_t)i1 * n + j],
                                      &v[(size_t)i1 * n + j1], &v[(size_t)i * n + j1] };
            nmg_cmface(s, vp, 4);
        }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            point_t p = { (double)i, (double)j, 0 };
            nmg_vertex_gv(v[(size_t)i * n + j], p);
        }
    return m;
}

void BM_nmg_cmface_grid(benchmark::State &state)
{
    int k = (int)state.range(0);
    bool wrap = state.range(1) != 0;
    for (auto _ : state) {
        struct model *m = quad_grid(k, wrap);
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)k * k);
    state.SetLabel(wrap ? "torus, faces/s" : "open grid, faces/s");
}
BENCHMARK(BM_nmg_cmface_grid)
    ->Args({ 1000, 0 })
    ->Args({ 1000, 1 })
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

void BM_nmg_fu_planeeqn(benchmark::State &state)
{
    int k = (int)state.range(0);
    struct model *m = quad_grid(k, false);
    struct shell *s = first_shell(NMG_LIST_FIRST(struct nmgregion, &m->r_hd));
    std::vector<struct faceuse *> fus;
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    if (fu->orientation == OT_SAME)
        fus.push_back(fu);
    kn_tol tol = KN_TOL_INIT_DEFAULT;
    for (auto _ : state)
        for (struct faceuse *f : fus)
            benchmark::DoNotOptimize(nmg_fu_planeeqn(f, &tol));
    state.SetItemsProcessed(state.iterations() * (int64_t)fus.size());
    nmg_km(m);
}
BENCHMARK(BM_nmg_fu_planeeqn)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_nmg_km_mesh(benchmark::State &state)
{
    int k = (int)state.range(0);
    int64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = quad_grid(k, true);
        records = m->maxindex - 1;
        state.ResumeTiming();
        nmg_km(m);
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.SetLabel("records/s");
}
BENCHMARK(BM_nmg_km_mesh)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_nmg_gluefaces(benchmark::State &state)
{
    int64_t n = state.range(0);
    int k = 1;
    while ((int64_t)k * k < n)
        k++;
    kn_tol tol = KN_TOL_INIT_DEFAULT;
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct shell *s = first_shell(nmg_mrsv(m));
        std::vector<struct faceuse *> fus;
        const double cx[4] = { 1, 1, 0, 0 }, cy[4] = { 0, 1, 1, 0 };
        for (int i = 0; i < k; i++)
            for (int j = 0; j < k; j++) {
                struct vertex *v[4] = {};
                fus.push_back(nmg_cface(s, v, 4));
                for (int q = 0; q < 4; q++) {
                    point_t p = { i + cx[q], j + cy[q], 0 };
                    nmg_vertex_gv(v[q], p);
                }
            }
        state.ResumeTiming();
        nmg_gluefaces(fus.data(), (int)fus.size(), nullptr, &tol);
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)k * k);
    state.SetLabel("faces/s");
}
BENCHMARK(BM_nmg_gluefaces)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
