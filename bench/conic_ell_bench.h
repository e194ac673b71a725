/*
 * conic_ell_bench.h: what the elliptical paraboloid and hyperboloid
 * benchmarks share: a tilted elliptical solid of either row, its
 * prepared solid with random rays aimed at its box (every tenth along
 * the axis through the base), and the shot, wireframe and tessellation
 * loops.  The figures: nanoseconds per ray for the shot alone (first hit)
 * and with every hit's normal, curvature and surface parameters (full);
 * the tessellation's time, faces and the model's memory at relative
 * 1e-2, 1e-3 and 1e-4.
 */
#ifndef CONIC_ELL_BENCH_H
#define CONIC_ELL_BENCH_H

#include <malloc.h>
#include <math.h>
#include <stdlib.h>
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
#include "virer/primitives/ehy.h"
#include "virer/primitives/epa.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"

static inline int ceb_quiet(void *, const char *)
{
    return 0;
}

/* A tilted solid of row id: V (10, -20, 5), H (0, 6, 8), r1 4 along x,
 * r2 2.5, c 3 for the hyperboloid. */
static inline void *ceb_record(int id)
{
    const double V[3] = { 10, -20, 5 }, H[3] = { 0, 6, 8 }, A[3] = { 1, 0, 0 };
    if (id == ID_EPA) {
        struct rt_epa_internal *p = (struct rt_epa_internal *)ku_calloc(1, sizeof(*p), "bench");
        p->magic = RT_EPA_INTERNAL_MAGIC;
        KN_VMOVE(p->V, V);
        KN_VMOVE(p->H, H);
        KN_VMOVE(p->Au, A);
        p->r_1 = 4;
        p->r_2 = 2.5;
        return p;
    }
    struct rt_ehy_internal *p = (struct rt_ehy_internal *)ku_calloc(1, sizeof(*p), "bench");
    p->magic = RT_EHY_INTERNAL_MAGIC;
    KN_VMOVE(p->V, V);
    KN_VMOVE(p->H, H);
    KN_VMOVE(p->Au, A);
    p->r_1 = 4;
    p->r_2 = 2.5;
    p->c = 3;
    return p;
}

static inline void ceb_form(struct rt_db_internal *in, int id)
{
    rt_db_internal_init(in);
    in->idb_major_type = 1;
    in->idb_type = id;
    in->idb_meth = &OBJ[id];
    in->idb_ptr = ceb_record(id);
}

struct CebBed : PrimBed {
    explicit CebBed(int id) : PrimBed(id, ceb_record(id), NO_RAYS)
    {
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> uni(0, 1), sym(-1, 1);
        const double hu[3] = { 0, 0.6, 0.8 }, V[3] = { 10, -20, 5 };
        rays.resize(100000);
        for (size_t i = 0; i < rays.size(); i++) {
            struct xray &r = rays[i];
            double tgt[3];
            memset(&r, 0, sizeof(r));
            r.magic = RT_RAY_MAGIC;
            if (i % 10 == 0) {
                /* up the axis's direction through the base */
                double x = sym(rng) * 3, y = sym(rng) * 2;
                KN_VSET(tgt, V[0] + x, V[1] + 0.8 * y, V[2] - 0.6 * y);
                KN_VMOVE(r.r_dir, hu);
            } else {
                for (int k = 0; k < 3; k++) {
                    tgt[k] = st.st_min[k] + (st.st_max[k] - st.st_min[k]) * uni(rng);
                    r.r_dir[k] = sym(rng);
                }
                kn_vec_unitize(r.r_dir);
            }
            KN_VJOIN1(r.r_pt, tgt, -50, r.r_dir);
        }
    }
};

static inline void ceb_shot(benchmark::State &state, int id)
{
    CebBed b(id);
    const struct rt_functab *row = &OBJ[id];
    bool full = state.range(0) != 0;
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

static inline void ceb_plot(benchmark::State &state, int id)
{
    double rel = pow(10.0, -(double)state.range(0));
    struct rt_db_internal in;
    ceb_form(&in, id);
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, rel, 0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_list head;
    ku_list_init(&head);
    size_t cmds = 0;
    ku_log_add_hook(ceb_quiet, NULL);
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
    ku_log_delete_hook(ceb_quiet, NULL);
    state.counters["commands"] = (double)cmds;
    rt_db_free_internal(&in);
}

static inline void ceb_tess(benchmark::State &state, int id)
{
    double rel = pow(10.0, -(double)state.range(0));
    struct rt_db_internal in;
    ceb_form(&in, id);
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, rel, 0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    double faces = 0, bytes = 0;
    if (!OBJ[id].ft_tessellate) {
        state.SkipWithError("no tessellation slot");
        rt_db_free_internal(&in);
        return;
    }
    ku_log_add_hook(ceb_quiet, NULL);
    for (auto _ : state) {
        size_t before = mallinfo2().uordblks;
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        if (OBJ[id].ft_tessellate(&r, m, &in, &ttol, &tol) != 0) {
            state.SkipWithError("tessellation failed");
            nmg_km(m);
            break;
        }
        state.PauseTiming();
        /* the finished model is the most the call holds */
        bytes = (double)(mallinfo2().uordblks - before);
        faces = 0;
        struct shell *s = (struct shell *)r->s_hd.forw;
        for (struct ku_list *lp = s->fu_hd.forw; lp != &s->fu_hd; lp = lp->forw)
            faces++;
        nmg_km(m);
        state.ResumeTiming();
    }
    ku_log_delete_hook(ceb_quiet, NULL);
    state.counters["faces"] = faces / 2; /* both uses of each face */
    state.counters["model_MB"] = bytes / 1048576.0;
    rt_db_free_internal(&in);
}

#endif /* CONIC_ELL_BENCH_H */
