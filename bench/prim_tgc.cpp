/*
 * prim_tgc.cpp: nanoseconds per ray through one prepared cone or cylinder
 * (a right circular cylinder on the cylinder row, a frustum whose similar
 * ends give a quadratic, an elliptical cone with dissimilar ends that
 * needs the quartic), for random rays aimed at the solid's bounding box.
 * "first" shoots and reads the entry distance only; "full" also asks for
 * the normal, curvature and surface parameters of every hit.
 */
#include <string.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/obj_prep.h"
#include "virer/primitives/tgc.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "prim_bed.h"

namespace {

const double kShapes[3][18] = {
    { 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0 },
    { 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 1, 0 },
    { 0, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0.5, 0, 0.5, 0, 0, 0, 3, 0 },
};
const char *const kNames[3] = { "cylinder", "frustum", "quartic" };

struct Bench : PrimBed {
    explicit Bench(const double vals[18]) : PrimBed(ID_TGC, record(vals))
    {}
    static void *record(const double vals[18])
    {
        struct rt_tgc_internal *t = (struct rt_tgc_internal *)ku_calloc(1, sizeof(*t), "bench tgc");
        t->magic = RT_TGC_INTERNAL_MAGIC;
        double *dst[6] = { t->v, t->h, t->a, t->b, t->c, t->d };
        for (int i = 0; i < 18; i++)
            dst[i / 3][i % 3] = vals[i];
        return t;
    }
};

void BM_TgcShot(benchmark::State &state)
{
    Bench b(kShapes[state.range(0)]);
    const bool full = state.range(1) != 0;
    const struct rt_functab *ft = b.st.st_functab;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        struct xray *rp = &b.rays[i++ & 4095];
        if (ft->ft_shot(&b.st, rp, &b.ap, &b.head) > 0) {
            hits++;
            struct seg *sp = (struct seg *)b.head.l.forw;
            benchmark::DoNotOptimize(sp->seg_in.hit_dist);
            if (full) {
                for (struct ku_list *lp = b.head.l.forw; lp != &b.head.l; lp = lp->forw) {
                    struct seg *s = (struct seg *)lp;
                    for (struct hit *h : { &s->seg_in, &s->seg_out }) {
                        struct hit_curvature cv;
                        struct hit_uv uv;
                        ft->ft_norm(h, &b.st, rp);
                        ft->ft_curve(&cv, h, &b.st);
                        ft->ft_uv(&b.ap, &b.st, h, &uv);
                        benchmark::DoNotOptimize(uv.u);
                    }
                }
            }
            b.recycle();
        }
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (full ? " full" : " first"));
    state.counters["hit_fraction"] = (double)hits / (double)(i ? i : 1);
}

int quiet(void *, const char *)
{
    return 0;
}
const int kQuiet = (ku_log_add_hook(quiet, NULL), 0);

} // namespace

BENCHMARK(BM_TgcShot)->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } });
