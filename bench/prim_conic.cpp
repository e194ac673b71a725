/*
 * prim_conic.cpp: the right parabolic and hyperbolic cylinders: nanoseconds
 * per ray of the shot for random rays aimed at the box (the shot alone,
 * and with the normal, curvature and surface parameters of every hit), and
 * the time and command count of the tolerance-driven wireframe, and the
 * time and face count of the tessellation, at relative tolerances 1e-2,
 * 1e-4, 1e-6 and one that reaches the point cap.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "prim_bed.h"

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"

namespace {

/* The cap's message, once per plot, is not what is measured. */
int bench_quiet(void *, const char *)
{
    return 0;
}

/* A tilted solid of row id (c used by the hyperbolic one). */
void *conic_record(int id)
{
    const double V[3] = { 10, -20, 5 }, H[3] = { 0, 6, 8 }, B[3] = { 4, 0, 0 };
    if (id == ID_RPC) {
        struct rt_rpc_internal *p = (struct rt_rpc_internal *)ku_calloc(1, sizeof(*p), "bench");
        p->magic = RT_RPC_INTERNAL_MAGIC;
        KN_VMOVE(p->V, V);
        KN_VMOVE(p->H, H);
        KN_VMOVE(p->B, B);
        p->r = 3;
        return p;
    }
    struct rt_rhc_internal *p = (struct rt_rhc_internal *)ku_calloc(1, sizeof(*p), "bench");
    p->magic = RT_RHC_INTERNAL_MAGIC;
    KN_VMOVE(p->V, V);
    KN_VMOVE(p->H, H);
    KN_VMOVE(p->B, B);
    p->r = 3;
    p->c = 2;
    return p;
}

struct Bed : PrimBed {
    explicit Bed(int id) : PrimBed(id, conic_record(id), THROUGH_BOX)
    {}
};

void BM_ConicShot(benchmark::State &state)
{
    Bed b((int)state.range(0));
    const struct rt_functab *row = &OBJ[state.range(0)];
    bool full = state.range(1) != 0;
    size_t i = 0;
    for (auto _ : state) {
        struct xray *r = &b.rays[i++ % b.rays.size()];
        benchmark::DoNotOptimize(row->ft_shot(&b.st, r, &b.ap, &b.head));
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
}
BENCHMARK(BM_ConicShot)->ArgsProduct({ { ID_RPC, ID_RHC }, { 0, 1 } });

void BM_ConicPlot(benchmark::State &state)
{
    int id = (int)state.range(0);
    double rel = pow(10.0, -(double)state.range(1));
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = id;
    in.idb_meth = &OBJ[id];
    in.idb_ptr = conic_record(id);
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, rel, 0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_list head;
    ku_list_init(&head);
    size_t cmds = 0;
    ku_log_add_hook(bench_quiet, NULL);
    for (auto _ : state) {
        OBJ[id].ft_plot(&head, &in, &ttol, &tol, NULL);
        cmds = 0;
        while (!ku_list_is_empty(&head)) {
            struct ku_list *lp = head.forw;
            cmds += ((struct kn_vlist *)lp)->nused;
            ku_list_dequeue(lp);
            ku_list_insert(rt_vlfree(), lp);
        }
    }
    ku_log_delete_hook(bench_quiet, NULL);
    state.counters["commands"] = (double)cmds;
    rt_db_free_internal(&in);
}
/* relative 1e-2, 1e-4, 1e-6 and 1e-15 (at the cap of 3600 points) */
BENCHMARK(BM_ConicPlot)->ArgsProduct({ { ID_RPC, ID_RHC }, { 2, 4, 6, 15 } });

void BM_ConicTess(benchmark::State &state)
{
    int id = (int)state.range(0);
    double rel = pow(10.0, -(double)state.range(1));
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = id;
    in.idb_meth = &OBJ[id];
    in.idb_ptr = conic_record(id);
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, rel, 0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    size_t faces = 0;
    ku_log_add_hook(bench_quiet, NULL);
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        if (OBJ[id].ft_tessellate(&r, m, &in, &ttol, &tol) != 0)
            abort();
        state.PauseTiming();
        faces = 0;
        struct shell *s = (struct shell *)r->s_hd.forw;
        for (struct ku_list *lp = s->fu_hd.forw; lp != &s->fu_hd; lp = lp->forw)
            faces++;
        nmg_km(m);
        state.ResumeTiming();
    }
    ku_log_delete_hook(bench_quiet, NULL);
    state.counters["faces"] = (double)faces / 2; /* both uses of each face */
    rt_db_free_internal(&in);
}
BENCHMARK(BM_ConicTess)->ArgsProduct({ { ID_RPC, ID_RHC }, { 2, 4, 6, 15 } });

} // namespace
