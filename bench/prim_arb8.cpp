/*
 * prim_arb8.cpp: nanoseconds per ray through one prepared eight-vertex
 * polyhedron (a skewed hexahedron and a tetrahedron), for random rays
 * aimed at its bounding box.  "first" shoots and reads the entry distance
 * only; "full" also asks for the normal, curvature and surface parameters
 * of both hits.  The tessellations (planar and NURBS faces) are timed per
 * solid.
 */
#include <string.h>

#include <string>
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
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arb8_tess.h"
#include "voziva/nmg.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "prim_bed.h"

namespace {

// Times ray shots and tessellations of two solids, each given as eight x, y, z points in one row
// of this table. The shot benchmark goes through the function table of a prepared bed, which owns
// a heap copy of the points; the tessellation benchmark skips preparation and wraps a record on
// the stack. The tetrahedron is written as eight points too: its fourth point repeats the first,
// and the last four coincide at the apex.
const double kShapes[2]
                    [24] = {
                        { 0,   0,   0, 3,   0,   0, 3.5,  2,   0, 0.5,  2,   0,
                          0.5, 0.5, 2, 2.5, 0.5, 2, 2.75, 1.5, 2, 0.75, 1.5, 2 },
                        { 0,   0,   0, 3,   0,   0, 3.5, 2,   0, 0,   0,   0,
                          0.5, 0.5, 2, 0.5, 0.5, 2, 0.5, 0.5, 2, 0.5, 0.5, 2 },
                    };
// Indexed by the same benchmark argument as kShapes, so the two tables must keep the same order.
const char *const kNames[2] = { "hexahedron", "tetrahedron" };

struct Bench : PrimBed {
    explicit Bench(const double pts[24]) : PrimBed(ID_ARB8, record(pts))
    {}
    // Static because it runs before the base class is constructed. The record comes from the heap
    // because the bed frees it in its destructor.
    static void *record(const double pts[24])
    {
        struct rt_arb_internal *a = (struct rt_arb_internal *)ku_calloc(1, sizeof(*a), "bench arb");
        a->magic = RT_ARB_INTERNAL_MAGIC;
        // The size is taken from the destination: pts is really a pointer here, and its sizeof
        // would not cover the 24 values.
        memcpy(a->pt, pts, sizeof(a->pt));
        return a;
    }
};

void BM_Arb8Shot(benchmark::State &state)
{
    Bench b(kShapes[state.range(0)]);
    const bool full = state.range(1) != 0;
    const struct rt_functab *ft = b.st.st_functab;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        // The mask wraps the index round the bed's 4096 rays, so shot 4096 uses ray 0 again. It
        // works only because that count is a power of two.
        struct xray *rp = &b.rays[i++ & 4095];
        if (ft->ft_shot(&b.st, rp, &b.ap, &b.head) > 0) {
            hits++;
            struct seg *sp = (struct seg *)b.head.l.forw;
            benchmark::DoNotOptimize(sp->seg_in.hit_dist);
            if (full) {
                for (struct hit *h : { &sp->seg_in, &sp->seg_out }) {
                    struct hit_curvature cv;
                    struct hit_uv uv;
                    ft->ft_norm(h, &b.st, rp);
                    ft->ft_curve(&cv, h, &b.st);
                    ft->ft_uv(&b.ap, &b.st, h, &uv);
                    benchmark::DoNotOptimize(uv.u);
                }
            }
            // Empties the head for the next shot. Otherwise segments would pile up and the first
            // one read above might belong to an earlier ray.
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
// The comma expression installs the hook during static initialization, before any benchmark runs,
// and leaves 0 as the value.
const int kQuiet = (ku_log_add_hook(quiet, NULL), 0);

} // namespace

BENCHMARK(BM_Arb8Shot)->ArgsProduct({ { 0, 1 }, { 0, 1 } });

/* One tessellation of each shape (planar faces, or bilinear NURBS faces). */
void BM_Arb8Tess(benchmark::State &state)
{
    // This record is on the stack, so in must not go to rt_db_free_internal, which would try to
    // free it.
    struct rt_arb_internal a;
    a.magic = RT_ARB_INTERNAL_MAGIC;
    memcpy(a.pt, kShapes[state.range(0)], sizeof(a.pt));
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ARB8;
    in.idb_meth = &OBJ[ID_ARB8];
    in.idb_ptr = &a;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    for (auto _ : state) {
        // Every round tessellates into a new model and then destroys it, so the time includes both
        // and no geometry carries over.
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        int ret =
            state.range(1) ? rt_arb_tnurb(&r, m, &in, &tol) : rt_arb_tess(&r, m, &in, &tt, &tol);
        benchmark::DoNotOptimize(ret);
        nmg_km(m);
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (state.range(1) ? " nurbs" : " planar"));
}
BENCHMARK(BM_Arb8Tess)->ArgsProduct({ { 0, 1 }, { 0, 1 } });
