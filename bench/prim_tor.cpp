// The torus row's ray slots: nanoseconds per ray for random rays aimed at
// the solid's bounding box (first hit: shot and the first normal; full:
// shot, then normal, curvature and surface parameters of every hit), the
// share of the shot's time the quartic's root finder takes, and the
// accuracy: the largest |t - t_ref| over 10^5 random rays against a
// long-double evaluation of the signed distance.
#include <math.h>
#include <string.h>

#include <chrono>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/poly.h"
#include "virer/primitives/tor.h"
#include "virer/primitives/tor_ray.h"
#include "virer/roots.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"
#include "../tests/virer/primitives/tor_ref.h"

namespace {

// All the benchmarks share one Bench: a tilted torus prepared once, a reference built from the
// same geometry, and 4096 rays. The shot benchmarks take one ray per iteration and recycle its
// segments before the next, while the root share times whole passes over the rays. The accuracy
// run makes its own rays and pairs each distance with a reference root. With ring radius kR and
// tube radius kr, the solid reaches from 750 to 1250 mm from its axis.
const double kR = 1000, kr = 250;

// The constructor's order matters: the axis is made unit before the frame is derived from it, and
// the solid is prepared before make_rays reads its box.
struct Bench {
    double v[3] = { 120, -40, 75 }, h[3] = { 0.2, -0.4, 0.9 }, a[3];
    PrimSolid *s;
    TorRef ref;
    std::vector<struct xray> rays;

    Bench()
    {
        kn_vec_unitize(h);
        kn_vec_ortho(a, h);
        struct rt_tor_internal *t = (struct rt_tor_internal *)ku_calloc(1, sizeof(*t), "bench tor");
        t->magic = RT_TOR_INTERNAL_MAGIC;
        KN_VMOVE(t->v, v);
        KN_VMOVE(t->h, h);
        t->r_a = t->r_b = kR;
        t->r_h = kr;
        KN_VSCALE(t->a, a, kR);
        // With h and a perpendicular unit vectors, h x a is unit as well, so scaling by kR gives b
        // the length stored in r_b.
        KN_VCROSS(t->b, h, a);
        KN_VSCALE(t->b, t->b, kR);
        s = new PrimSolid(ID_TOR, t);
        s->prep();
        ref = tor_ref_make(v, h, a, kR, kr);
        // The count is a power of two so that the timed loops can wrap their index with & 4095
        // instead of a division.
        rays = make_rays(4096, 1);
    }

    // Rays through random points of the bounding box, from outside it.
    std::vector<struct xray> make_rays(int n, uint64_t seed) const
    {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(0, 1);
        // Three independent normal draws, once unitized, give directions spread evenly over the
        // sphere, which draws from a cube would not.
        std::normal_distribution<double> g(0, 1);
        std::vector<struct xray> out(n);
        const fastf_t *mn = s->st.st_min, *mx = s->st.st_max;
        // No two points of the box are farther apart than its diagonal, so backing off that far
        // from a point inside cannot leave the start within the box.
        double diag = sqrt((mx[0] - mn[0]) * (mx[0] - mn[0]) + (mx[1] - mn[1]) * (mx[1] - mn[1]) +
                           (mx[2] - mn[2]) * (mx[2] - mn[2]));
        for (struct xray &r : out) {
            memset(&r, 0, sizeof(r));
            r.magic = RT_RAY_MAGIC;
            double p[3], d[3] = { g(rng), g(rng), g(rng) };
            for (int k = 0; k < 3; k++)
                p[k] = mn[k] + (mx[k] - mn[k]) * u(rng);
            kn_vec_unitize(d);
            KN_VMOVE(r.r_dir, d);
            KN_VJOIN1(r.r_pt, p, -diag, d);
        }
        return out;
    }
};

Bench &bench()
{
    // Built on the first call and kept afterwards. Callers fetch it before their loops, so the
    // setup is never timed.
    static Bench b;
    return b;
}

void BM_tor_shot_first_hit(benchmark::State &state)
{
    Bench &b = bench();
    PrimShot shot;
    size_t i = 0;
    for (auto _ : state) {
        struct xray *rp = &b.rays[i++ & 4095];
        int n = rt_tor_shot(&b.s->st, rp, &shot.ap, &shot.seghead);
        // On a miss the list is empty and forw points back at the head, which holds no hit to take
        // a normal from.
        if (n) {
            struct seg *first = (struct seg *)shot.seghead.l.forw;
            rt_tor_norm(&first->seg_in, &b.s->st, rp);
            benchmark::DoNotOptimize(first->seg_in.hit_normal);
        }
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_tor_shot_full(benchmark::State &state)
{
    Bench &b = bench();
    PrimShot shot;
    size_t i = 0;
    for (auto _ : state) {
        struct xray *rp = &b.rays[i++ & 4095];
        rt_tor_shot(&b.s->st, rp, &shot.ap, &shot.seghead);
        // A miss needs no test here: the empty list ends the walk at once.
        for (struct ku_list *lp = shot.seghead.l.forw; lp != &shot.seghead.l; lp = lp->forw) {
            struct seg *sp = (struct seg *)lp;
            for (struct hit *hp : { &sp->seg_in, &sp->seg_out }) {
                struct hit_curvature cv;
                struct hit_uv uv;
                rt_tor_norm(hp, &b.s->st, rp);
                rt_tor_curve(&cv, hp, &b.s->st);
                rt_tor_uv(&shot.ap, &b.s->st, hp, &uv);
                benchmark::DoNotOptimize(cv);
                benchmark::DoNotOptimize(uv);
            }
        }
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
}

// The quartic of ray rp in unit space, built as the shot builds it.
kn_poly_t unit_space_quartic(const struct tor_specific *tor, const struct xray *rp)
{
    // In unit space the ring radius is 1 and the tube radius is alpha. The mapping changes
    // lengths, so dp is unitized again and the roots are distances in that space.
    vect_t dp, pp, rel, c;
    KN_MAT4X3VEC(dp, tor->SoR, rp->r_dir);
    kn_vec_unitize(dp);
    KN_VSUB2(rel, rp->r_pt, tor->v);
    KN_MAT4X3VEC(pp, tor->SoR, rel);
    double cp = KN_VDOT(pp, dp);
    // c is the point of the ray nearest the centre, and t is measured from there instead of from
    // the distant start. This makes c perpendicular to dp, so L is zero up to rounding.
    KN_VJOIN1(c, pp, -cp, dp);
    double I = KN_VDOT(dp, dp), Hxy = dp[0] * dp[0] + dp[1] * dp[1];
    double K = dp[0] * c[0] + dp[1] * c[1], L = 2 * dp[2] * c[2] + 2 * K;
    double W = KN_VDOT(c, c) + 1 - tor->alpha * tor->alpha, E = c[0] * c[0] + c[1] * c[1];
    kn_poly_t q = { KN_POLY_MAGIC,
                    4,
                    { I * I, 2 * L * I, L * L + 2 * W * I - 4 * Hxy, 2 * W * L - 8 * K,
                      W * W - 4 * E, 0, 0 } };
    return q;
}

// Time the shot and the root finder alone over the same rays; the ratio
// is the root finder's share of the shot.
void BM_tor_root_share(benchmark::State &state)
{
    Bench &b = bench();
    const struct tor_specific *tor = (const struct tor_specific *)b.s->st.st_specific;
    std::vector<kn_poly_t> polys;
    // The quartics are made before the loop so that the second interval holds root finding without
    // their construction.
    for (const struct xray &r : b.rays)
        polys.push_back(unit_space_quartic(tor, &r));
    PrimShot shot;
    double shot_ns = 0, roots_ns = 0;
    long rays = 0;
    for (auto _ : state) {
        // Three clock readings split each pass in two. Timing 4096 rays at a time spreads the cost
        // of reading the clock; recycling counts towards the shot.
        auto t0 = std::chrono::steady_clock::now();
        for (struct xray &r : b.rays) {
            rt_tor_shot(&b.s->st, &r, &shot.ap, &shot.seghead);
            shot.recycle();
        }
        auto t1 = std::chrono::steady_clock::now();
        kn_complex_t roots[4];
        for (const kn_poly_t &p : polys) {
            // The finder takes a non-const pointer, so it works on a copy and the stored quartics
            // stay the same for every pass.
            kn_poly_t q = p;
            benchmark::DoNotOptimize(rt_poly_roots(&q, roots, "bench"));
        }
        auto t2 = std::chrono::steady_clock::now();
        shot_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        roots_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        rays += (long)b.rays.size();
    }
    state.counters["shot_ns_per_ray"] = shot_ns / rays;
    state.counters["roots_ns_per_ray"] = roots_ns / rays;
    state.counters["root_share"] = roots_ns / shot_ns;
}

// Largest |t - t_ref| over 10^5 rays, in millimetres and in tube radii.
void BM_tor_accuracy(benchmark::State &state)
{
    Bench &b = bench();
    // A different seed keeps these rays apart from the ones used for timing.
    std::vector<struct xray> rays = b.make_rays(100000, 99);
    PrimShot shot;
    std::vector<long double> ref;
    double max_err = 0;
    long compared = 0, unclear = 0, count_mismatch = 0;
    for (auto _ : state) {
        for (struct xray &r : rays) {
            // Rays the reference cannot settle are counted and passed over before the shot, so
            // there are no segments to recycle.
            if (!tor_ref_roots(b.ref, r.r_pt, r.r_dir, &ref)) {
                unclear++;
                continue;
            }
            int n = rt_tor_shot(&b.s->st, &r, &shot.ap, &shot.seghead);
            if ((size_t)n != ref.size()) {
                count_mismatch++;
                // Without this, leftover segments would head the next ray's list and shift its
                // pairing with the reference.
                shot.recycle();
                continue;
            }
            // Segment i is paired with ref[2i] and ref[2i + 1], so both lists must run in the same
            // order along the ray. The count check above guards the indexing.
            size_t j = 0;
            for (struct ku_list *lp = shot.seghead.l.forw; lp != &shot.seghead.l; lp = lp->forw) {
                struct seg *sp = (struct seg *)lp;
                max_err = fmax(max_err, fabs(sp->seg_in.hit_dist - (double)ref[j++]));
                max_err = fmax(max_err, fabs(sp->seg_out.hit_dist - (double)ref[j++]));
                compared += 2;
            }
            shot.recycle();
        }
    }
    state.counters["max_abs_err_mm"] = max_err;
    // Relative to the ring radius kR: an error of 1e-6 mm becomes 1e-9.
    state.counters["max_err_per_r1"] = max_err / kR;
    state.counters["hits_compared"] = (double)compared;
    state.counters["unclear_rays"] = (double)unclear;
    state.counters["count_mismatch"] = (double)count_mismatch;
}

} // namespace

BENCHMARK(BM_tor_shot_first_hit);
BENCHMARK(BM_tor_shot_full);
BENCHMARK(BM_tor_root_share)->Iterations(20);
// One iteration already covers all 100000 rays; more would repeat them and inflate the counts,
// which add up across iterations.
BENCHMARK(BM_tor_accuracy)->Iterations(1)->Unit(benchmark::kMillisecond);
