/*
 * prim_hyp.cpp: the hyperboloid of one sheet: nanoseconds per ray of the
 * shot for rays parallel to the axis between the neck and the rim, each
 * making two segments (the shot alone, and with the normal, curvature and
 * surface parameters of every hit), and the time and face count of the
 * tessellation at relative tolerances 1e-2, 1e-3 and 1e-4 and at normal
 * tolerance 0.1.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "prim_bed.h"

#include "ku/list.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hyp.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "voziva/nmg.h"

namespace {

/* The solid of the tests, turned and moved: |A| 3, b 2, |H| 10, bnr 0.5. */
struct rt_hyp_internal *hyp_record(mat_t rot)
{
    struct rt_hyp_internal *h = (struct rt_hyp_internal *)ku_calloc(1, sizeof(*h), "bench hyp");
    const double H[3] = { 0, 0, 10 }, A[3] = { 3, 0, 0 };

    kn_mat_angles(rot, 20, 30, 40);
    h->magic = RT_HYP_INTERNAL_MAGIC;
    KN_VSET(h->V, 5, -7, 2);
    KN_MAT4X3VEC(h->H, rot, H);
    KN_MAT4X3VEC(h->A, rot, A);
    h->b = 2;
    h->bnr = 0.5;
    return h;
}

static struct rt_hyp_internal *hyp_bed_record()
{
    mat_t rot;
    return hyp_record(rot);
}

struct Bed : PrimBed {
    Bed() : PrimBed(ID_HYP, hyp_bed_record(), NO_RAYS)
    {
        const struct rt_hyp_internal *h = (const struct rt_hyp_internal *)in.idb_ptr;
        /* starts below the base, between the neck's ellipse and the rim's */
        vect_t hu, bu, au;
        KN_VMOVE(hu, h->H);
        kn_vec_unitize(hu);
        KN_VMOVE(au, h->A);
        kn_vec_unitize(au);
        KN_VCROSS(bu, hu, au);
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(0.55, 0.95);
        rays.resize(100000);
        for (struct xray &r : rays) {
            double t = ang(rng), s = rad(rng);
            memset(&r, 0, sizeof(r));
            r.magic = RT_RAY_MAGIC;
            KN_VJOIN2(r.r_pt, h->V, 3 * s * cos(t), au, 2 * s * sin(t), bu);
            KN_VJOIN1(r.r_pt, r.r_pt, -1, hu);
            KN_VMOVE(r.r_dir, hu);
        }
    }
};

void BM_HypShot(benchmark::State &state)
{
    Bed b;
    const struct rt_functab *row = &OBJ[ID_HYP];
    bool full = state.range(0) != 0;
    size_t i = 0, segs = 0;
    for (auto _ : state) {
        struct xray *r = &b.rays[i++ % b.rays.size()];
        segs += (size_t)row->ft_shot(&b.st, r, &b.ap, &b.head) / 2;
        if (full)
            for (struct ku_list *lp = b.head.l.forw; lp != &b.head.l; lp = lp->forw) {
                struct seg *sg = (struct seg *)lp;
                for (struct hit *h : { &sg->seg_in, &sg->seg_out }) {
                    struct hit_curvature cv;
                    struct hit_uv uv;
                    row->ft_norm(h, &b.st, r);
                    row->ft_curve(&cv, h, &b.st);
                    row->ft_uv(&b.ap, &b.st, h, &uv);
                    benchmark::DoNotOptimize(cv.c2 + uv.u);
                }
            }
        b.recycle();
    }
    state.counters["ns_per_ray"] = benchmark::Counter(
        (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["segs_per_ray"] = (double)segs / (double)state.iterations();
}
BENCHMARK(BM_HypShot)->Arg(0)->Arg(1);

void BM_HypTess(benchmark::State &state)
{
    mat_t rot;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_HYP;
    in.idb_meth = &OBJ[ID_HYP];
    in.idb_ptr = hyp_record(rot);
    /* range 0: relative 10^-range; range 1: normal tolerance in 1/100 rad */
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, pow(10.0, -(double)state.range(0)),
                                (double)state.range(1) / 100 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    size_t faces = 0;
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        if (OBJ[ID_HYP].ft_tessellate(&r, m, &in, &ttol, &tol) != 0)
            abort();
        state.PauseTiming();
        faces = 0;
        struct shell *s = (struct shell *)r->s_hd.forw;
        for (struct ku_list *fl = s->fu_hd.forw; fl != &s->fu_hd; fl = fl->forw)
            faces++;
        nmg_km(m);
        state.ResumeTiming();
    }
    state.counters["faces"] = (double)faces / 2; /* faceuses come in mated pairs */
    rt_db_free_internal(&in);
}
BENCHMARK(BM_HypTess)
    ->Args({ 2, 0 })
    ->Args({ 3, 0 })
    ->Args({ 4, 0 })
    ->Args({ 2, 10 })
    ->Unit(benchmark::kMillisecond);

} // namespace
