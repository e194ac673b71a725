/*
 * brep_conv_rays.cpp: rays per second through converted B-reps against the
 * shapes' own ray slots: a sphere, a truncated cone, a pipe of 100 bends
 * and a triangle mesh of 10^5 triangles, each converted once, its B-rep
 * prepared as a B-rep solid, and both shot on one thread with the same
 * 4096 rays from around the shape's box (the hit counts printed beside
 * them agree).  The issue states no figure to reach.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "brep_conv_beds.h"
#include "kn/tol.h"
#include "ku/malloc.h"
#include "nurbs/kon_brep.h"
#include "prim_bed.h"
#include "virer/primitives/brep.h"

namespace {

const char *const kNames[] = { "sphere", "cone", "pipe, 100 bends", "mesh, 99224 triangles" };

/* A new record of shape k (kNames). */
void *bench_record(int k)
{
    switch (k) {
    case 0:
        return conv_bed::ell_sphere(10);
    case 1:
        return conv_bed::tgc_cone();
    case 2:
        return conv_bed::pipe_zigzag(100);
    default:
        return conv_bed::bot_sphere(158, 100);
    }
}

const int kIds[] = { ID_ELL, ID_TGC, ID_PIPE, ID_BOT };

/* Shape k prepared by its own row and, converted, by the B-rep row, with
 * the shape's rays on both; made once. */
struct Pair {
    PrimBed *own = nullptr, *brep = nullptr;
    int faces = 0;
};

Pair &bench_pair(int k)
{
    static Pair pairs[4];
    Pair &p = pairs[k];
    if (p.own)
        return p;
    p.own = new PrimBed(kIds[k], bench_record(k));
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    kon::ON_Brep *b = kon::ON_Brep::New();
    OBJ[kIds[k]].ft_brep(&b, &p.own->in, &tol);
    if (!b || b->m_F.Count() == 0)
        abort();
    p.faces = b->m_F.Count();
    struct rt_brep_internal *bip =
        (struct rt_brep_internal *)ku_calloc(1, sizeof(*bip), "bench brep");
    bip->magic = RT_BREP_INTERNAL_MAGIC;
    bip->brep = b;
    p.brep = new PrimBed(ID_BREP, bip, PrimBed::NO_RAYS);
    p.brep->rays = p.own->rays;
    return p;
}

/* Args: shape (kNames), side (0 the shape's own slot, 1 its B-rep). */
void BM_ConvertedRays(benchmark::State &state)
{
    Pair &p = bench_pair((int)state.range(0));
    PrimBed &bed = state.range(1) ? *p.brep : *p.own;
    long rays = 0, hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (struct xray &r : bed.rays) {
            hits += bed.st.st_functab->ft_shot(&bed.st, &r, &bed.ap, &bed.head) > 0;
            bed.recycle();
        }
        rays += (long)bed.rays.size();
    }
    state.SetLabel(std::string(kNames[state.range(0)]) +
                   (state.range(1) ? ", converted B-rep" : ", own slot"));
    state.counters["rays/s"] = benchmark::Counter((double)rays, benchmark::Counter::kIsRate);
    state.counters["hit rays"] = (double)hits;
    state.counters["faces"] = state.range(1) ? (double)p.faces : 0.0;
}
BENCHMARK(BM_ConvertedRays)
    ->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);

} // namespace
