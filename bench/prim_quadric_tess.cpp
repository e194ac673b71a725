/*
 * prim_quadric_tess.cpp: the quadric shapes' tessellations (torus,
 * elliptical torus, ellipsoid, particle, cone): faces per second and the
 * memory of one tessellation, at the library's default tolerance
 * (relative 0.01) and at tolerances that give about 10^5 and 10^6 faces.
 *
 * "model_bytes" is the heap held by the model after the call (the
 * scratch arrays are freed by then), "peak_rss_MiB" the process's
 * high-water mark so far.
 */
#include <malloc.h>
#include <math.h>
#include <string.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/part.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tor.h"
#include "voziva/nmg.h"

namespace {

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* One shape of each row, tilted off the axes. */
struct Shape {
    int id;
    union {
        struct rt_tor_internal tor;
        struct rt_eto_internal eto;
        struct rt_ell_internal ell;
        struct rt_part_internal part;
        struct rt_tgc_internal tgc;
    } u;
    size_t size;
};

Shape make_shape(int id)
{
    Shape s;
    memset(&s, 0, sizeof(s));
    s.id = id;
    const double v[3] = { 3, -4, 5 };
    vect_t h = { 1, 2, 2 }, a = { 2, 1, -2 }, b;
    kn_vec_unitize(h);
    kn_vec_unitize(a);
    KN_VCROSS(b, h, a);
    switch (id) {
    case ID_TOR:
        s.u.tor.magic = RT_TOR_INTERNAL_MAGIC;
        KN_VMOVE(s.u.tor.v, v);
        KN_VMOVE(s.u.tor.h, h);
        KN_VSCALE(s.u.tor.a, a, 10);
        KN_VSCALE(s.u.tor.b, b, 10);
        s.u.tor.r_a = s.u.tor.r_b = 10;
        s.u.tor.r_h = 2;
        s.size = sizeof(s.u.tor);
        break;
    case ID_ETO:
        s.u.eto.magic = RT_ETO_INTERNAL_MAGIC;
        KN_VMOVE(s.u.eto.v, v);
        KN_VMOVE(s.u.eto.n, h);
        KN_VCOMB2(s.u.eto.c, 2, h, 1, a);
        s.u.eto.r = 10;
        s.u.eto.rd = 1.5;
        s.size = sizeof(s.u.eto);
        break;
    case ID_ELL:
        s.u.ell.magic = RT_ELL_INTERNAL_MAGIC;
        KN_VMOVE(s.u.ell.v, v);
        KN_VSCALE(s.u.ell.a, a, 5);
        KN_VSCALE(s.u.ell.b, b, 3);
        KN_VSCALE(s.u.ell.c, h, 2);
        s.size = sizeof(s.u.ell);
        break;
    case ID_PARTICLE:
        s.u.part.magic = RT_PART_INTERNAL_MAGIC;
        KN_VMOVE(s.u.part.part_V, v);
        KN_VSCALE(s.u.part.part_H, h, 8);
        s.u.part.part_vrad = 3;
        s.u.part.part_hrad = 1;
        s.u.part.part_type = PART_TYPE_CONE;
        s.size = sizeof(s.u.part);
        break;
    default:
        s.u.tgc.magic = RT_TGC_INTERNAL_MAGIC;
        KN_VMOVE(s.u.tgc.v, v);
        KN_VSCALE(s.u.tgc.h, h, 8);
        KN_VSCALE(s.u.tgc.a, a, 3);
        KN_VSCALE(s.u.tgc.b, b, 2);
        KN_VSCALE(s.u.tgc.c, a, 1.5);
        KN_VSCALE(s.u.tgc.d, b, 1);
        s.size = sizeof(s.u.tgc);
        break;
    }
    return s;
}

/* A record's internal form (the record stays the caller's). */
struct rt_db_internal internal_of(const Shape &s)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = s.id;
    in.idb_meth = &OBJ[s.id];
    in.idb_ptr = (void *)&s.u;
    return in;
}

/* Faces of one tessellation of s at t (0 when it fails). */
double tess_faces(const Shape &s, const struct kg_tess_tol &t)
{
    struct rt_db_internal in = internal_of(s);
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    double faces = 0;
    if (in.idb_meth->ft_tessellate(&r, m, &in, &t, &kTol) == 0) {
        const struct shell *sh = (const struct shell *)r->s_hd.forw;
        for (const struct ku_list *l = sh->fu_hd.forw; l != &sh->fu_hd; l = l->forw)
            faces += 0.5;
    }
    nmg_km(m);
    return faces;
}

/* A tolerance giving about target faces (0: the default, rel 0.01):
 * the normal angle, which each of these shapes' counts follow; the
 * elliptical torus takes an absolute distance found by bisection on its
 * own count routines. */
struct kg_tess_tol tol_for(const Shape &s, double target)
{
    struct kg_tess_tol t = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    if (target <= 0)
        return t;
    t.rel = 0;
    switch (s.id) {
    case ID_TOR: /* k x k quads, k = pi / norm */ t.norm = M_PI / (sqrt(target) - 0.5); break;
    case ID_ELL: /* 8 nsegs^2 triangles, nsegs = pi/2 / norm */
    case ID_PARTICLE: t.norm = M_PI / 2 / (sqrt(target / 8) - 0.5); break;
    case ID_ETO: {
        double lo = 1e-7, hi = 1.0;
        for (int i = 0; i < 60; i++) {
            double mid = sqrt(lo * hi);
            int np = 0;
            point_t *e = make_ellipse(&np, KN_MAGNITUDE(s.u.eto.c), s.u.eto.rd, mid, M_PI);
            ku_free(e, "make_ellipse pts");
            double faces = (double)np * rt_circle_seg_count(mid, s.u.eto.r);
            (faces > target ? lo : hi) = mid;
        }
        t.abs = hi;
        break;
    }
    default: {
        /* the cone's levels grow with its points: faces go as 1 / norm^2,
         * scaled from one small probe */
        t.norm = 0.05;
        double probe = tess_faces(s, t);
        t.norm *= sqrt(probe / target);
        break;
    }
    }
    return t;
}

void BM_QuadricTess(benchmark::State &state)
{
    Shape s = make_shape((int)state.range(0));
    struct kg_tess_tol tt = tol_for(s, (double)state.range(1));
    struct rt_db_internal in = internal_of(s);
    double faces = 0, bytes = 0;
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        size_t before = mallinfo2().uordblks;
        int ret = in.idb_meth->ft_tessellate(&r, m, &in, &tt, &kTol);
        state.PauseTiming();
        if (ret != 0) {
            state.SkipWithError("tessellation failed");
            nmg_km(m);
            break;
        }
        bytes = (double)(mallinfo2().uordblks - before);
        long nfu = 0;
        const struct shell *sh = (const struct shell *)r->s_hd.forw;
        for (const struct ku_list *l = sh->fu_hd.forw; l != &sh->fu_hd; l = l->forw)
            nfu++;
        faces = nfu / 2.0;
        nmg_km(m);
        state.ResumeTiming();
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["faces"] = faces;
    state.counters["faces_per_s"] =
        benchmark::Counter(faces * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["model_bytes"] = bytes;
    state.counters["bytes_per_face"] = faces > 0 ? bytes / faces : 0;
    state.counters["peak_rss_MiB"] = ru.ru_maxrss / 1024.0;
}

BENCHMARK(BM_QuadricTess)
    ->ArgsProduct({ { ID_TOR, ID_ETO, ID_ELL, ID_PARTICLE, ID_TGC }, { 0, 100000, 1000000 } })
    ->Unit(benchmark::kMillisecond);

} // namespace
