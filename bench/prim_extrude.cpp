/*
 * prim_extrude.cpp: the extrusion's shot on profiles of 4, 64, 10^3 and
 * 10^4 lines and of 64 and 10^3 arcs (nanoseconds per ray over random
 * rays through the box, and heap allocations per ray, goal 0), and the
 * tessellation of 10^3- and 10^4-segment profiles and of a plate with
 * 100 holes.
 */
#include <math.h>
#include <string.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/extrude.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "voziva/nmg.h"

namespace {

// Takes each log message and drops it, so that printing does not enter the timings. The same
// function and null pointer are passed when the hook is added and when it is deleted.
int discard(void *, const char *)
{
    return 0;
}

/* ---- allocation counting through the heap's entry points ---- */

long bench_allocs = 0;
// The heap's table as it was before counting(true). The wrappers below call through this copy,
// since calling through ku_heap would bring them back to themselves.
struct ku_heap_ops bench_saved;

void *count_alloc(size_t n)
{
    bench_allocs++;
    return bench_saved.alloc(n);
}
void *count_zalloc(size_t c, size_t n)
{
    bench_allocs++;
    return bench_saved.zalloc(c, n);
}
// A resize counts as one allocation, whether or not the block moves.
void *count_resize(void *b, size_t n)
{
    bench_allocs++;
    return bench_saved.resize(b, n);
}

// Calls must come in pairs, on and then off. A second on would save the wrappers as the originals,
// and they would then call themselves without end.
void counting(bool on)
{
    if (on) {
        bench_saved = ku_heap;
        ku_heap.alloc = count_alloc;
        ku_heap.zalloc = count_zalloc;
        ku_heap.resize = count_resize;
    } else {
        ku_heap = bench_saved;
    }
}

/* ---- profiles ---- */

/* A sketch of n points on the unit circle joined by lines, or by arcs of
 * the circle itself. */
struct rt_sketch_internal *ring(size_t n, bool arcs)
{
    struct rt_sketch_internal *sp =
        (struct rt_sketch_internal *)ku_calloc(1, sizeof(*sp), "bench sketch");
    sp->magic = RT_SKETCH_INTERNAL_MAGIC;
    KN_VSET(sp->u_vec, 1, 0, 0);
    KN_VSET(sp->v_vec, 0, 1, 0);
    sp->vert_count = n;
    sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * n, "bench verts");
    sp->curve.count = n;
    // Zeroed, so no segment is marked as reversed and each runs from its start to its end.
    sp->curve.reverse = (int *)ku_calloc(n, sizeof(int), "bench rev");
    sp->curve.segment = (void **)ku_malloc(sizeof(void *) * n, "bench segs");
    for (size_t i = 0; i < n; i++) {
        // Points go counter-clockwise from (1, 0); n = 4 gives (1, 0), (0, 1), (-1, 0) and (0,
        // -1), up to rounding.
        double a = 2 * M_PI * (double)i / (double)n;
        sp->verts[i][0] = cos(a);
        sp->verts[i][1] = sin(a);
        if (arcs) {
            struct carc_seg *c = (struct carc_seg *)ku_calloc(1, sizeof(*c), "bench arc");
            c->magic = CURVE_CARC_MAGIC;
            c->start = (int)i;
            // The remainder closes the ring: with n = 4 the last segment runs from point 3 back to
            // point 0.
            c->end = (int)((i + 1) % n);
            c->radius = 1;
            // Travelling counter-clockwise round the circle keeps its centre on the left.
            c->center_is_left = 1;
            sp->curve.segment[i] = c;
        } else {
            struct line_seg *l = (struct line_seg *)ku_malloc(sizeof(*l), "bench line");
            l->magic = CURVE_LSEG_MAGIC;
            l->start = (int)i;
            l->end = (int)((i + 1) % n);
            sp->curve.segment[i] = l;
        }
    }
    return sp;
}

/* A square plate of side 21 with a 10 by 10 grid of unit square holes. */
struct rt_sketch_internal *plate()
{
    struct rt_sketch_internal *sp =
        (struct rt_sketch_internal *)ku_calloc(1, sizeof(*sp), "bench sketch");
    sp->magic = RT_SKETCH_INTERNAL_MAGIC;
    // One outline and 100 holes, each with four points and four lines: 404 of both.
    size_t nloops = 101, n = 4 * nloops;
    sp->vert_count = n;
    sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * n, "bench verts");
    sp->curve.count = n;
    sp->curve.reverse = (int *)ku_calloc(n, sizeof(int), "bench rev");
    sp->curve.segment = (void **)ku_malloc(sizeof(void *) * n, "bench segs");
    for (size_t l = 0; l < nloops; l++) {
        // Loop 0 is the outline. Holes sit at odd coordinates: loop 1 at (1, 1), loop 10 at (19,
        // 1), loop 11 at (1, 3) and loop 100 at (19, 19). That leaves a unit of material between
        // neighbours and along the rim.
        double x0 = l == 0 ? 0 : 1 + 2 * (double)((l - 1) % 10);
        // The division is done in integers before the cast, so ten holes in a row share the same
        // y0.
        double y0 = l == 0 ? 0 : 1 + 2 * (double)((l - 1) / 10);
        double s = l == 0 ? 21 : 1;
        double xs[4] = { x0, x0 + s, x0 + s, x0 }, ys[4] = { y0, y0, y0 + s, y0 + s };
        for (int k = 0; k < 4; k++) {
            sp->verts[4 * l + k][0] = xs[k];
            sp->verts[4 * l + k][1] = ys[k];
            struct line_seg *ls = (struct line_seg *)ku_malloc(sizeof(*ls), "bench line");
            ls->magic = CURVE_LSEG_MAGIC;
            ls->start = (int)(4 * l + k);
            // The remainder acts on k alone, so each square closes on its own first point and
            // never joins the next loop.
            ls->end = (int)(4 * l + (k + 1) % 4);
            sp->curve.segment[4 * l + k] = ls;
        }
    }
    return sp;
}

// Links the sketch to a new extrusion and the extrusion to ip. Callers then release everything
// with one rt_db_free_internal call on ip.
void wrap(struct rt_db_internal *ip, struct rt_sketch_internal *sp)
{
    struct rt_extrude_internal *e =
        (struct rt_extrude_internal *)ku_calloc(1, sizeof(*e), "bench extrude");
    e->magic = RT_EXTRUDE_INTERNAL_MAGIC;
    // The extrusion vector leans off the sketch's normal, so the side walls are slanted.
    KN_VSET(e->h, 0.1, 0.2, 2);
    KN_VSET(e->u_vec, 1, 0, 0);
    KN_VSET(e->v_vec, 0, 1, 0);
    e->sketch = sp;
    rt_db_internal_init(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_EXTRUDE;
    ip->idb_meth = &OBJ[ID_EXTRUDE];
    ip->idb_ptr = e;
}

void shot(benchmark::State &state, bool arcs)
{
    ku_log_add_hook(discard, NULL);
    struct rt_db_internal in;
    wrap(&in, ring((size_t)state.range(0), arcs));
    struct soltab st;
    struct directory dir;
    // The solid is built by hand instead of being read from a database, so it starts zeroed and
    // only the fields set below are filled. dir and in are locals that last as long as st does.
    memset(&st, 0, sizeof(st));
    memset(&dir, 0, sizeof(dir));
    dir.d_namep = const_cast<char *>("bench");
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_id = ID_EXTRUDE;
    st.st_functab = &OBJ[ID_EXTRUDE];
    st.st_dp = &dir;
    if (rt_extrude_prep(&st, &in, NULL) != 0) {
        state.SkipWithError("preparation failed");
        return;
    }
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 1, NULL);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_resource = &res;
    struct seg head;
    // The list must be a valid empty ring before the first shot can add to it.
    ku_list_init(&head.l);
    /* random rays through the box */
    std::vector<struct xray> rays(1024);
    // A fixed seed and unsigned arithmetic, which wraps modulo 2^64, give the same rays on each
    // run.
    uint64_t s = 1;
    auto rnd = [&s]() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the top 53 bits, and dividing by 2^53 gives a value from 0 up to but not
        // including 1, held exactly in a double.
        return (double)(s >> 11) / 9007199254740992.0;
    };
    for (struct xray &r : rays) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        point_t aim;
        for (int k = 0; k < 3; k++) {
            // A point inside the solid's box, so this must come after prep has set st_min and
            // st_max.
            aim[k] = st.st_min[k] + rnd() * (st.st_max[k] - st.st_min[k]);
            r.r_dir[k] = rnd() - 0.5;
        }
        kn_vec_unitize(r.r_dir);
        // Starts 10 units back from the aim point. For the unit circle's extrusion the box
        // diagonal is about 3.6, so the start lies outside the box.
        KN_VJOIN1(r.r_pt, aim, -10, r.r_dir);
    }
    // Moves the finished segments to the resource's free list, where the next shot can take them
    // again instead of allocating, and leaves head empty.
    auto recycle = [&]() {
        while (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    };
    for (struct xray &r : rays) { /* warm-up: the tables reach their size */
        rt_extrude_shot(&st, &r, &ap, &head);
        recycle();
    }
    size_t i = 0;
    long nrays = 0, hits = 0;
    // Switched on only after the warm-up, whose allocations would otherwise spoil the count per
    // ray.
    counting(true);
    bench_allocs = 0;
    for (auto _ : state) {
        hits += rt_extrude_shot(&st, &rays[i], &ap, &head);
        recycle();
        i = (i + 1) % rays.size();
        nrays++;
    }
    // The real heap is put back before the clean-up below uses it.
    counting(false);
    state.counters["ns_per_ray"] = benchmark::Counter(
        (double)nrays, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The fallback to 1 avoids a division by zero when no ray was timed.
    state.counters["allocs_per_ray_goal_0"] = (double)bench_allocs / (double)(nrays ? nrays : 1);
    state.counters["hits_per_ray"] = (double)hits / (double)(nrays ? nrays : 1);
    // By now recycle has emptied head, so the segments are on the resource's list when it is
    // cleaned.
    rt_clean_resource_complete(NULL, &res);
    rt_extrude_free(&st);
    rt_db_free_internal(&in);
    ku_log_delete_hook(discard, NULL);
}

void BM_ExtrudeShotLines(benchmark::State &state)
{
    shot(state, false);
}
BENCHMARK(BM_ExtrudeShotLines)->Arg(4)->Arg(64)->Arg(1000)->Arg(10000);

void BM_ExtrudeShotArcs(benchmark::State &state)
{
    shot(state, true);
}
BENCHMARK(BM_ExtrudeShotArcs)->Arg(64)->Arg(1000);

// The profile comes from make, so rings and the plate share one loop. The record is built once,
// and each iteration tessellates it into a fresh model.
void tess(benchmark::State &state, struct rt_sketch_internal *(*make)(size_t), size_t n)
{
    ku_log_add_hook(discard, NULL);
    struct rt_db_internal in;
    wrap(&in, make(n));
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 10 };
    // The third value is the square of the second and the last is 1 less the fourth, so change
    // them in pairs.
    struct kn_tol tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        if (rt_extrude_tess(&r, m, &in, &ttol, &tol) != 0)
            state.SkipWithError("tessellation failed");
        // Freed inside the loop, so the reported time includes releasing the model.
        nmg_km(m);
    }
    rt_db_free_internal(&in);
    ku_log_delete_hook(discard, NULL);
}

struct rt_sketch_internal *ring_lines(size_t n)
{
    return ring(n, false);
}
// Fits the plate to the signature tess expects; the count is ignored, which is why its caller
// passes 0.
struct rt_sketch_internal *plate_of(size_t)
{
    return plate();
}

void BM_ExtrudeTessRing(benchmark::State &state)
{
    tess(state, ring_lines, (size_t)state.range(0));
}
BENCHMARK(BM_ExtrudeTessRing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ExtrudeTessPlate100Holes(benchmark::State &state)
{
    tess(state, plate_of, 0);
}
BENCHMARK(BM_ExtrudeTessPlate100Holes)->Unit(benchmark::kMillisecond);

} // namespace
