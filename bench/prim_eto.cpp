/*
 * prim_eto.cpp: nanoseconds per ray of the elliptical torus's shot, for
 * random rays aimed at its box, and the largest |t - t_ref| over 10^5
 * rays, t_ref each hit refined by long-double bisection of the implicit
 * function (printed as "ACCURACY eto max|t-t_ref|=<mm> goal=<1e-9 r>").
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "prim_bed.h"

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/eto_ray.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

namespace {

// The normal and the semi-axis c are deliberately not of unit length here; implicit() divides by
// their lengths itself.
static void *eto_record()
{
    struct rt_eto_internal *e = (struct rt_eto_internal *)ku_calloc(1, sizeof(*e), "bench eto");
    e->magic = RT_ETO_INTERNAL_MAGIC;
    KN_VSET(e->v, 10, -20, 5);
    KN_VSET(e->n, 0.2, 0.3, 1);
    KN_VSET(e->c, 2, 0, 2);
    e->r = 10;
    e->rd = 1.5;
    return e;
}

struct Bed : PrimBed {
    Bed() : PrimBed(ID_ETO, eto_record(), THROUGH_BOX)
    {}
};

// The torus's implicit function: -1 at the centre of the tube's section, 0 on the surface and
// positive outside. It works in long double so that its own rounding stays below the errors being
// measured.
long double implicit(const struct rt_eto_internal *e, const long double p[3])
{
    long double nn = sqrtl((long double)e->n[0] * e->n[0] + (long double)e->n[1] * e->n[1] +
                           (long double)e->n[2] * e->n[2]);
    long double rc = sqrtl((long double)e->c[0] * e->c[0] + (long double)e->c[1] * e->c[1] +
                           (long double)e->c[2] * e->c[2]);
    // z is the height of p along the unit normal, and cz the cosine of the angle between c and the
    // normal. For the record above cz is 2.4 / (1.063 * 2.828), about 0.798.
    long double z = 0, cz = 0, rel[3], rho2 = 0;
    for (int k = 0; k < 3; k++) {
        rel[k] = p[k] - e->v[k];
        z += rel[k] * e->n[k] / nn;
        cz += e->c[k] * e->n[k] / (nn * rc);
    }
    for (int k = 0; k < 3; k++) {
        // Taking the axial part away leaves the vector from the axis to p, whose length is rho.
        long double q = rel[k] - z * e->n[k] / nn;
        rho2 += q * q;
    }
    // The sine of the same angle, about 0.602 for this record; cz and cr together turn the
    // section's axes.
    long double cr = sqrtl(1 - cz * cz), rho = sqrtl(rho2);
    // The offset from the tube's centre, (rho - r, z), is turned into the ellipse's own axes: X
    // along c with semi-axis rc, Y across it with semi-axis rd.
    long double X = cr * (rho - e->r) + cz * z, Y = -cz * (rho - e->r) + cr * z;
    return X * X / (rc * rc) + Y * Y / ((long double)e->rd * e->rd) - 1;
}

void BM_EtoShot(benchmark::State &state)
{
    Bed b;
    size_t i = 0;
    for (auto _ : state) {
        struct xray *r = &b.rays[i++ % b.rays.size()];
        benchmark::DoNotOptimize(rt_eto_shot(&b.st, r, &b.ap, &b.head));
        b.recycle();
    }
    state.counters["ns_per_ray"] = benchmark::Counter(
        (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    /* accuracy over all rays, outside the timing, once */
    static bool reported = false;
    // The library may enter this function more than once; the static flag keeps the accuracy pass
    // and its printed line to the first entry.
    if (reported)
        return;
    reported = true;
    const struct rt_eto_internal *e = (const struct rt_eto_internal *)b.in.idb_ptr;
    double worst = 0;
    for (struct xray &r : b.rays) {
        rt_eto_shot(&b.st, &r, &b.ap, &b.head);
        // The list is circular with head as its sentinel, so the walk ends on coming back to head.
        for (struct ku_list *lp = b.head.l.forw; lp != &b.head.l; lp = lp->forw) {
            struct seg *sg = (struct seg *)lp;
            for (double t : { sg->seg_in.hit_dist, sg->seg_out.hit_dist }) {
                long double lo = t - 1e-6, hi = t + 1e-6, p[3];
                auto f = [&](long double s) {
                    for (int k = 0; k < 3; k++)
                        p[k] = r.r_pt[k] + s * (long double)r.r_dir[k];
                    return implicit(e, p);
                };
                long double flo = f(lo);
                // Equal signs at both ends mean that no single crossing is bracketed, so bisection
                // has nothing to close in on and the hit is left out of the maximum.
                if ((flo < 0) == (f(hi) < 0))
                    continue; /* a grazing pair within the bracket */
                // Eighty halvings shrink the 2e-6 bracket to about 1.7e-30, far finer than the
                // double t can resolve.
                for (int it = 0; it < 80; it++) {
                    long double mid = 0.5L * (lo + hi), fm = f(mid);
                    // lo moves only to points with the sign of flo, and hi only to points with the
                    // other, so the root stays between them.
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
    // The goal is 1e-9 times the radius r, which is 10 in eto_record; change the two together.
    printf("ACCURACY eto max|t-t_ref|=%.3g mm goal=%.3g\n", worst, 1e-9 * 10);
}
BENCHMARK(BM_EtoShot);

} // namespace
