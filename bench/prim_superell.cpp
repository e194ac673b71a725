/*
 * prim_superell.cpp: nanoseconds per ray of the superellipsoid's shot at
 * n = e = 1, 0.5 and 3, for random rays aimed at its box, with the largest
 * |t - t_ref| over 10^5 rays (t_ref each hit refined by long-double
 * bisection of the implicit function; printed as "ACCURACY superell(n=e=
 * <x>) max|t-t_ref|=<mm> goal=<1e-9 of the size>"), and the time of the
 * surface area of a 1000 mm solid with n = 0.5, e = 3.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <set>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/superell.h"
#include "virer/primitives/superell_ray.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

namespace {

// Each benchmark builds a Bed, a hand-filled superellipsoid record with the soltab, resource and
// application its functions are called with. For shots, rays_at_box has to run first, since it
// both prepares the solid and fills the rays; segments then gather on head until recycle hands
// them back to the resource. The accuracy pass reuses the same bed after the timed loop, so its
// cost stays out of the timing. The hook quiet, installed by both benchmarks, ignores the message
// and returns 0.
int quiet(void *, const char *)
{
    return 0;
}

struct Bed {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    struct resource res;
    struct application ap;
    struct seg head;
    std::vector<struct xray> rays;

    Bed(double n, double e, double size)
    {
        rt_db_internal_init(&in);
        struct rt_superell_internal *s =
            (struct rt_superell_internal *)ku_calloc(1, sizeof(*s), "bench superell");
        s->magic = RT_SUPERELL_INTERNAL_MAGIC;
        KN_VSET(s->v, 10, -20, 5);
        // The half-axes lie along x, y and z in the ratio 3:2:1, so size 1 gives 3, 2 and 1.
        // implicit depends on this alignment, because it divides by a[0], b[1] and c[2] alone.
        KN_VSET(s->a, 3 * size, 0, 0);
        KN_VSET(s->b, 0, 2 * size, 0);
        KN_VSET(s->c, 0, 0, size);
        s->n = n;
        s->e = e;
        in.idb_major_type = 1;
        in.idb_type = ID_SUPERELL;
        in.idb_meth = &OBJ[ID_SUPERELL];
        in.idb_ptr = s;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = ID_SUPERELL;
        st.st_functab = &OBJ[ID_SUPERELL];
        memset(&dir, 0, sizeof(dir));
        dir.d_namep = const_cast<char *>("bench");
        st.st_dp = &dir;
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 2, NULL);
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_resource = &res;
        memset(&head, 0, sizeof(head));
        ku_list_init(&head.l);
    }
    void rays_at_box()
    {
        // Preparation sets st_min and st_max, which the targets below are drawn between; if it
        // fails there is no box to aim at.
        if (rt_superell_prep(&st, &in, NULL) != 0)
            abort();
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> uni(0, 1), sym(-1, 1);
        rays.resize(100000);
        for (struct xray &r : rays) {
            double tgt[3];
            memset(&r, 0, sizeof(r));
            r.magic = RT_RAY_MAGIC;
            for (int k = 0; k < 3; k++) {
                tgt[k] = st.st_min[k] + (st.st_max[k] - st.st_min[k]) * uni(rng);
                r.r_dir[k] = sym(rng);
            }
            kn_vec_unitize(r.r_dir);
            // The start lies 20 back from the target. At size 1 the solid spans 6 by 4 by 2, a
            // diagonal of about 7.5, so the ray begins well outside it.
            KN_VJOIN1(r.r_pt, tgt, -20, r.r_dir);
        }
    }
    void recycle()
    {
        // Segments move to re_seg instead of being freed. Left on head, they would pile up ray
        // after ray and be measured again against the wrong ray.
        while (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
};

// Negative inside, zero on the surface, positive outside. At size 1 the centre gives -1 and the
// point 3 along x gives u = (1, 0, 0) and so 0. The absolute values matter because powl of a
// negative base with a fractional exponent is not a number.
long double implicit(const struct rt_superell_internal *s, const long double p[3])
{
    long double u[3] = { fabsl((p[0] - s->v[0]) / s->a[0]), fabsl((p[1] - s->v[1]) / s->b[1]),
                         fabsl((p[2] - s->v[2]) / s->c[2]) };
    long double xy = powl(powl(u[0], 2.0L / s->e) + powl(u[1], 2.0L / s->e), s->e / 2.0L);
    return powl(powl(xy, 2.0L / s->n) + powl(u[2], 2.0L / s->n), s->n / 2.0L) - 1;
}

void report_accuracy(Bed &b, double x)
{
    const struct rt_superell_internal *s = (const struct rt_superell_internal *)b.in.idb_ptr;
    double worst = 0;
    for (struct xray &r : b.rays) {
        rt_superell_shot(&b.st, &r, &b.ap, &b.head);
        for (struct ku_list *lp = b.head.l.forw; lp != &b.head.l; lp = lp->forw) {
            struct seg *sg = (struct seg *)lp;
            for (double t : { sg->seg_in.hit_dist, sg->seg_out.hit_dist }) {
                long double lo = t - 1e-6, hi = t + 1e-6, p[3];
                auto f = [&](long double q) {
                    for (int k = 0; k < 3; k++)
                        p[k] = r.r_pt[k] + q * (long double)r.r_dir[k];
                    return implicit(s, p);
                };
                long double flo = f(lo);
                // Bisection needs a sign change across the bracket; without one there is no
                // reference root, and the hit stays out of the maximum.
                if ((flo < 0) == (f(hi) < 0))
                    continue;
                // f(lo) keeps the sign of flo throughout, so the root stays between lo and hi.
                // Eighty halvings shrink the 2e-6 bracket to about 2e-30 on paper, far below the
                // 1e-9 scale being judged.
                for (int it = 0; it < 80; it++) {
                    long double mid = 0.5L * (lo + hi), fm = f(mid);
                    if ((fm < 0) == (flo < 0)) {
                        lo = mid;
                        flo = fm;
                    } else {
                        hi = mid;
                    }
                }
                worst = fmax(worst, fabs((double)(t - 0.5L * (lo + hi))));
            }
        }
        b.recycle();
    }
    // The goal is 1e-9 of the longest half-axis, which is 3 for the size 1 bed used here.
    printf("ACCURACY superell(n=e=%g) max|t-t_ref|=%.3g mm goal=%.3g\n", x, worst, 3e-9);
}

void BM_SuperellShot(benchmark::State &state)
{
    // The library may call this function several times per argument while it settles the iteration
    // count; the set lets the slow accuracy pass run once for each.
    static std::set<long> reported;
    double x = state.range(0) / 10.0;
    ku_log_add_hook(quiet, NULL);
    Bed b(x, x, 1.0);
    b.rays_at_box();
    size_t i = 0;
    for (auto _ : state) {
        struct xray *r = &b.rays[i++ % b.rays.size()];
        benchmark::DoNotOptimize(rt_superell_shot(&b.st, r, &b.ap, &b.head));
        b.recycle();
    }
    // Inverting the rate yields seconds per ray: 10^6 rays in 0.2 s give 2e-7, or 200 ns.
    state.counters["ns_per_ray"] = benchmark::Counter(
        (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (reported.insert(state.range(0)).second)
        report_accuracy(b, x);
    rt_superell_free(&b.st);
}
BENCHMARK(BM_SuperellShot)->Arg(10)->Arg(5)->Arg(30);

void BM_SuperellArea1000mm(benchmark::State &state)
{
    ku_log_add_hook(quiet, NULL);
    // The longest half-axis is 3 * 1000 / 3 = 1000. No rays or preparation are needed, since the
    // area is computed from the record in b.in.
    Bed b(0.5, 3, 1000.0 / 3);
    double area = 0;
    for (auto _ : state)
        rt_superell_surf_area(&area, &b.in);
    state.counters["area_mm2"] = area;
}
BENCHMARK(BM_SuperellArea1000mm)->Unit(benchmark::kMillisecond);

} // namespace
