/*
 * nmg.cpp: making and killing non-manifold records as the tessellators and
 * booleans do it, killing whole models, and verifying them.
 *
 * Items processed are records made (or walked), so the reports read as
 * time per record; the valence case counts vertex loops.  Goals: nmg_km's
 * time per record flat from 10^5 to 10^7 records, and the verifier linear
 * in a vertex's valence.
 */
#include <benchmark/benchmark.h>

#include "voziva/nmg.h"
#include "voziva/nmg_ck.h"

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
BENCHMARK(BM_nmg_vregion_valence)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
