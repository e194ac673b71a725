/*
 * metaball_test_ray.cpp: the metaball's ray slots against closed-form
 * spheres and a long-double bisection of the field, called directly and
 * through the engine, and the refusals of fields that cannot be walked.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "kt_fatal.h"
#include "metaball_test_util.h"
#include "prim_ray_test_util.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/wdb.h"
#include "walk_test_util.h"

namespace {

/* The ray's box interval as the engine's box test leaves it. */
void box_interval(struct xray *r, const struct soltab *st)
{
    // The slab test starts from the whole line, and each axis can only narrow it, so t0 ends as
    // the largest entry and t1 as the smallest exit. Both may be negative when the box lies behind
    // the start.
    double t0 = -INFINITY, t1 = INFINITY;
    for (int k = 0; k < 3; k++) {
        double a = (st->st_min[k] - r->r_pt[k]) / r->r_dir[k];
        double b = (st->st_max[k] - r->r_pt[k]) / r->r_dir[k];
        // The divisions above gave an infinity, or a NaN when the start lies exactly on a face.
        // Both are replaced, so an axis the ray does not move along sets no limit.
        if (r->r_dir[k] == 0) {
            a = -INFINITY;
            b = INFINITY;
        }
        // A negative direction component swaps the two faces, hence fmin and fmax. For a slab from
        // -2 to 2, a ray from 10 along -1 gives a = 12 and b = 8, and must still enter at 8.
        t0 = fmax(t0, fmin(a, b));
        t1 = fmin(t1, fmax(a, b));
    }
    r->r_min = t0;
    r->r_max = t1;
}

// in[i] and out[i] are the distances held in segs[i], kept in the order the shot returned the
// segments. The pointers remain so that tests can ask for normals and uv at the same hits.
struct Hits {
    int ret = 0;
    std::vector<double> in, out;
    std::vector<struct seg *> segs;
};

// Order matters: aim sets the ray, box_interval reads that ray to fill r_min and r_max, and only
// then is the solid shot. a_onehit is written on each call, so a shot object used again carries no
// limit over from the ray before.
Hits shoot(PrimSolid &s, PrimShot &shot, const double p[3], const double d[3], int onehit = 0)
{
    shot.aim(p, d);
    shot.ap.a_onehit = onehit;
    box_interval(&shot.ap.a_ray, &s.st);
    Hits h;
    h.segs = shot.shoot(s, &h.ret);
    for (struct seg *sg : h.segs) {
        h.in.push_back(sg->seg_in.hit_dist);
        h.out.push_back(sg->seg_out.hit_dist);
    }
    return h;
}

/* The field in long double, independent of the library. */
long double field(const std::vector<mbt::Pnt> &pts, int method, const long double p[3])
{
    // Method 1 adds |s| s / d2, which keeps the sign, so a negative strength lowers the sum. The
    // other branch gives exactly 1 at a distance of |s| from a lone point, whatever its blobbiness
    // q.b.
    long double v = 0;
    for (const auto &q : pts) {
        long double d2 =
            (p[0] - q.x) * (p[0] - q.x) + (p[1] - q.y) * (p[1] - q.y) + (p[2] - q.z) * (p[2] - q.z);
        if (method == 1)
            v += fabsl((long double)q.s) * q.s / d2;
        else
            v += expl(q.b * (1 - d2 / ((long double)q.s * q.s)));
    }
    return v;
}

/* Crossings of the level t along p + s d for s in [a, b], sampled at n
 * points and bisected. */
std::vector<double> crossings(const std::vector<mbt::Pnt> &pts, int method, double t,
                              const double p[3], const double d[3], double a, double b, int n)
{
    // A point exactly at the level counts as inside.
    auto in = [&](long double s) {
        long double q[3] = { p[0] + s * d[0], p[1] + s * d[1], p[2] + s * d[2] };
        return field(pts, method, q) >= t;
    };
    // Only a change of flag between neighbouring samples is noticed, so two crossings closer
    // together than (b - a) / n can go missing. From a start outside the solid, the results
    // alternate entry, exit, entry, exit.
    std::vector<double> out;
    long double prev = a;
    bool was = in(prev);
    for (int i = 1; i <= n; i++) {
        long double s = a + (b - a) * (long double)i / n;
        bool now = in(s);
        if (now != was) {
            // lo keeps the flag of the earlier sample and hi the flag of the later one, so the
            // crossing stays between them. Eighty halvings take the bracket well below what a
            // double can tell apart.
            long double lo = prev, hi = s;
            for (int k = 0; k < 80; k++) {
                long double mid = 0.5L * (lo + hi);
                (in(mid) == was ? lo : hi) = mid;
            }
            out.push_back((double)(0.5L * (lo + hi)));
        }
        prev = s;
        was = now;
    }
    return out;
}

// Strength 2 and blobbiness 1 give the sphere of radius 2 at threshold 1 under both methods: 4 /
// d2 is 1 at d = 2, and so is exp(1 - d2 / 4). One set of expected distances therefore serves
// both.
const std::vector<mbt::Pnt> ball = { { 0, 0, 0, 2, 1 } };

} // namespace

TEST(MetaballRay, OneBallIsTheClosedFormSphere)
{
    const double from[3] = { -10, 0, 0 }, off[3] = { -10, 1, 0 }, mid[3] = { 0, 0, 0 };
    const double x[3] = { 1, 0, 0 };
    for (int method : { 1, 2 }) {
        PrimSolid s(ID_METABALL, mbt::record(method, 1, ball));
        ASSERT_EQ(s.prep(), 0);
        const struct rt_metaball_internal *mb =
            (const struct rt_metaball_internal *)s.st.st_specific;
        EXPECT_DOUBLE_EQ(s.st.st_aradius, 2);
        // Here strength / 2 is 1 and r / 10 is 0.2, so the radius sets the step.
        EXPECT_DOUBLE_EQ(mb->march_step, 0.2); /* strength / 2, at most r / 10 */
        EXPECT_DOUBLE_EQ(mb->refine_step, 2e-5);
        // The closed-form distances are held to the solid's own refinement step, with no further
        // slack.
        const double tol = mb->refine_step;
        PrimShot shot;
        // Off the axis by 1, the half chord of a sphere of radius 2 is sqrt(4 - 1), hence 10 minus
        // and plus sqrt(3).
        const struct {
            const double *p;
            double in, out;
        } cases[] = {
            { from, 8, 12 },
            { off, 10 - sqrt(3.0), 10 + sqrt(3.0) },
            { mid, -2, 2 }, /* from inside: the entry lies behind the start */
        };
        for (const auto &k : cases) {
            Hits h = shoot(s, shot, k.p, x);
            // The return value counts hits, two for each segment.
            ASSERT_EQ(h.ret, 2) << method;
            ASSERT_EQ(h.segs.size(), 1u);
            EXPECT_NEAR(h.in[0], k.in, tol) << method << " " << k.p[1];
            EXPECT_NEAR(h.out[0], k.out, tol) << method << " " << k.p[1];
            struct hit *hin = &h.segs[0]->seg_in, *hout = &h.segs[0]->seg_out;
            s.norm(hin, &shot.ap.a_ray);
            s.norm(hout, &shot.ap.a_ray);
            /* normals of the sphere: the unit hit point */
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(hin->hit_normal[i], hin->hit_point[i] / 2, 1e-4) << i;
                EXPECT_NEAR(hout->hit_normal[i], hout->hit_point[i] / 2, 1e-4) << i;
            }
        }
        /* u runs round z from +x, v up from the equator */
        Hits h = shoot(s, shot, from, x);
        struct hit_uv uv;
        s.norm(&h.segs[0]->seg_in, &shot.ap.a_ray);
        s.uv(&shot.ap, &h.segs[0]->seg_in, &uv);
        // The entry point is (-2, 0, 0), half a turn from +x and on the equator, so u is 0.5 and v
        // is 0.
        EXPECT_NEAR(uv.u, 0.5, 1e-6);
        EXPECT_NEAR(uv.v, 0, 1e-6);
    }
}

TEST(MetaballRay, RaysFarFromTheBoxStillMeetTheSolid)
{
    PrimSolid s(ID_METABALL, mbt::record(1, 1, ball));
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    const double far[3] = { -1000, 0, 0 }, x[3] = { 1, 0, 0 };
    Hits h = shoot(s, shot, far, x);
    ASSERT_EQ(h.segs.size(), 1u);
    // Distances count from the ray's start, not from the box: 1000 - 2 and 1000 + 2. The bound is
    // looser than the refinement step of 2e-5 that this ball gets.
    EXPECT_NEAR(h.in[0], 998, 1e-4);
    EXPECT_NEAR(h.out[0], 1002, 1e-4);
}

TEST(MetaballRay, OnehitCountsCrossings)
{
    // At 100 apart the balls stay separate, yet each still feels the other: about 4 / 102^2 =
    // 0.0004 is added at the outer surfaces, which moves them out by about 0.0004. That is why the
    // checks against 8 and 112 allow 1e-3.
    const std::vector<mbt::Pnt> pair = { { 0, 0, 0, 2, 0 }, { 100, 0, 0, 2, 0 } };
    PrimSolid s(ID_METABALL, mbt::record(1, 1, pair));
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    const double p[3] = { -10, 0, 0 }, x[3] = { 1, 0, 0 };
    const struct {
        int onehit;
        size_t segs;
    } cases[] = { { 0, 2 }, { 1, 1 }, { -1, 1 }, { 2, 1 }, { 3, 2 } };
    // The limit counts surface crossings and a segment has two of them, so limits 1 and 2 both end
    // after one whole segment, while 3 needs the second. Zero sets no limit, and -1 is expected to
    // stop where 1 does.
    for (const auto &k : cases) {
        Hits h = shoot(s, shot, p, x, k.onehit);
        ASSERT_EQ(h.segs.size(), k.segs) << k.onehit;
        EXPECT_EQ(h.ret, (int)(2 * k.segs)) << k.onehit;
        EXPECT_NEAR(h.in[0], 8, 1e-3);
        if (k.segs == 2)
            EXPECT_NEAR(h.out[1], 112, 1e-3);
    }
}

TEST(MetaballRay, RadiusBoundsFieldsStrongerThanStrengthOverThreshold)
{
    /* strength 2, threshold 4: the surface lies 1 from the point */
    PrimSolid s(ID_METABALL, mbt::record(1, 4, ball));
    ASSERT_EQ(s.prep(), 0);
    // 4 / d2 reaches 4 at d = 1, so the radius is strength over the square root of the threshold.
    // Plain strength / threshold would give 0.5.
    EXPECT_DOUBLE_EQ(s.st.st_aradius, 1);
    PrimShot shot;
    // At y = 0.7 the ray passes outside a ball of radius 0.5 but inside the true one, so a bound
    // that is too small would lose the hit. The half chord is sqrt(1 - 0.49) = sqrt(0.51).
    const double p[3] = { -10, 0.7, 0 }, x[3] = { 1, 0, 0 };
    Hits h = shoot(s, shot, p, x);
    ASSERT_EQ(h.segs.size(), 1u);
    EXPECT_NEAR(h.in[0], 10 - sqrt(0.51), 1e-4);
    EXPECT_NEAR(h.out[0], 10 + sqrt(0.51), 1e-4);
}

TEST(MetaballRay, BlobsAgreeWithBisectionOfTheField)
{
    // The sets mix in a point of strength zero, one of negative strength that dents the surface,
    // and unequal blobbiness.
    const struct {
        int method;
        double t;
        std::vector<mbt::Pnt> pts;
    } cases[] = {
        { 1, 1, { { 0, 0, 0, 2, 0 }, { 3, 0.5, 0, 1.5, 0 }, { 1, -1, 1, 0, 0 } } },
        { 1, 0.5, { { 0, 0, 0, 1, 0 }, { 2.5, 0, 0, 1, 0 }, { 1.2, 0, 0, -0.3, 0 } } },
        { 2, 0.8, { { 0, 0, 0, 2, 1 }, { 2.8, 0.3, 0, 1.5, 2 }, { 0, 2, 1, 1, 0.5 } } },
    };
    std::mt19937 rng(58);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const auto &k : cases) {
        PrimSolid s(ID_METABALL, mbt::record(k.method, k.t, k.pts));
        ASSERT_EQ(s.prep(), 0);
        const double r = s.st.st_aradius;
        PrimShot shot;
        int compared = 0;
        for (int n = 0; n < 60; n++) {
            double d[3] = { u(rng), u(rng), u(rng) }, p[3];
            kn_vec_unitize(d);
            // The aim lies within 0.6 r of the centre on each axis, so at most about 1.04 r away.
            // Backing off 3 r starts the ray outside the bounding sphere, and the sphere lies
            // wholly within distances 0 to 6 r, the range searched below.
            double aim[3] = { s.st.st_center[0] + 0.6 * r * u(rng),
                              s.st.st_center[1] + 0.6 * r * u(rng),
                              s.st.st_center[2] + 0.6 * r * u(rng) };
            KN_VJOIN1(p, aim, -3 * r, d);
            Hits h = shoot(s, shot, p, d);
            // Samples lie 1e-4 r apart.
            auto want = crossings(k.pts, k.method, k.t, p, d, 0, 6 * r, 60000);
            std::vector<double> got;
            // Interleaved as entry, exit, to line up with the alternating order of want.
            for (size_t i = 0; i < h.in.size(); i++) {
                got.push_back(h.in[i]);
                got.push_back(h.out[i]);
            }
            /* the march may step over a sliver thinner than its step */
            if (got.size() != want.size())
                continue;
            compared++;
            for (size_t i = 0; i < got.size(); i++)
                EXPECT_NEAR(got[i], want[i], 1e-4) << k.method << " ray " << n << " hit " << i;
            for (struct seg *sg : h.segs) {
                struct hit *hs[2] = { &sg->seg_in, &sg->seg_out };
                for (struct hit *hp : hs) {
                    s.norm(hp, &shot.ap.a_ray);
                    /* outward: against the field's rise, by central differences */
                    double g[3];
                    // The minus sign turns the field's rise into the outward direction, since the
                    // field falls on leaving the solid. Dividing by the 2e-6 spacing is not
                    // needed, because g is made a unit vector afterwards.
                    for (int a = 0; a < 3; a++) {
                        long double q0[3] = { hp->hit_point[0], hp->hit_point[1],
                                              hp->hit_point[2] };
                        long double q1[3] = { q0[0], q0[1], q0[2] };
                        q0[a] -= 1e-6L;
                        q1[a] += 1e-6L;
                        g[a] = -(double)(field(k.pts, k.method, q1) - field(k.pts, k.method, q0));
                    }
                    kn_vec_unitize(g);
                    // A dot product above 0.99999 allows about a quarter of a degree between the
                    // two normals.
                    EXPECT_GT(KN_VDOT(g, hp->hit_normal), 0.99999) << k.method << " ray " << n;
                }
            }
        }
        // Rays with differing hit counts are skipped above, so this floor keeps the skip from
        // hiding a real failure: at least 51 of the 60 must have been compared.
        EXPECT_GT(compared, 50) << k.method;
    }
}

TEST(MetaballRay, FieldsThatCannotBeWalkedAreRefused)
{
    const double nan = NAN;
    // Each row should fail for its own reason, so msg is a part of the log text that names it.
    // Blobbiness 0 makes a point's term 1 at any distance, and a negative one makes it grow with
    // distance, so neither surface can be bounded.
    const struct {
        const char *what;
        int method;
        double t;
        std::vector<mbt::Pnt> pts;
        const char *msg;
    } cases[] = {
        { "no points", 1, 1, {}, "no control points" },
        { "threshold 0", 1, 0, ball, "not positive" },
        { "negative threshold", 2, -1, ball, "not positive" },
        { "NaN threshold", 1, nan, ball, "not finite" },
        { "NaN point", 1, 1, { { 0, nan, 0, 2, 0 } }, "not finite" },
        { "infinite strength", 1, 1, { { 0, 0, 0, INFINITY, 0 } }, "not finite" },
        { "blobbiness 0", 2, 1, { { 0, 0, 0, 2, 0 } }, "no bound" },
        { "negative blobbiness", 2, 1, { { 0, 0, 0, 2, -1 } }, "no bound" },
        { "only negative strength", 1, 1, { { 0, 0, 0, -2, 0 } }, "nowhere" },
        { "method 0", 0, 1, ball, "no field function" },
        /* found by fuzzing: a finite radius of 6e307 whose box overflows */
        { "radius at the end of the range",
          2,
          0.8,
          { { 8.289046e-317, 1.486706722953e-311, 0, 2.7136408139459016e+154,
              1.7765824089018436e-307 },
            { 1.7826665952336992e-307, 5.3345276588234e-310, 4.861730685829017e-63,
              1.7783207478538024e-307, 1.7800590868057611e-307 } },
          "cannot be marched" },
    };
    for (const auto &k : cases) {
        PrimSolid s(ID_METABALL, mbt::record(k.method, k.t, k.pts));
        // The capture has to exist before prep runs, or the message would be missed.
        kt::LogCapture log;
        EXPECT_EQ(s.prep(), -1) << k.what;
        // A refused solid must leave no prepared data behind.
        EXPECT_EQ(s.st.st_specific, nullptr) << k.what;
        EXPECT_NE(log.text.find(k.msg), std::string::npos) << k.what << ": " << log.text;
        /* one message and the drop, not one per evaluation */
        EXPECT_LE(std::count(log.text.begin(), log.text.end(), '\n'), 2) << k.what << log.text;
    }
}

TEST(MetaballRay, ZeroAndNegativeStrengthsEndTheMarch)
{
    const std::vector<mbt::Pnt> pts = { { 0, 0, 0, 2, 0 }, { 1, 0, 0, 0, 0 }, { -1, 0, 0, -1, 0 } };
    PrimSolid s(ID_METABALL, mbt::record(1, 1, pts));
    ASSERT_EQ(s.prep(), 0);
    const struct rt_metaball_internal *mb = (const struct rt_metaball_internal *)s.st.st_specific;
    // Zero and negative strengths must not drive either step to zero or below, since a march with
    // such a step would not advance.
    EXPECT_GT(mb->refine_step, 0);
    EXPECT_GT(mb->march_step, 0);
    PrimShot shot;
    // Passing at y = 0.3 keeps the ray off the control points, where method 1 divides by a squared
    // distance of zero.
    const double p[3] = { -10, 0.3, 0 }, x[3] = { 1, 0, 0 };
    Hits h = shoot(s, shot, p, x);
    auto want = crossings(pts, 1, 1, p, x, 0, 20, 200000);
    // The reference holds two crossings for each segment, so want[2 * i] is the entry and want[2 *
    // i + 1] the exit of segment i.
    ASSERT_EQ(h.in.size() * 2, want.size());
    for (size_t i = 0; i < h.in.size(); i++) {
        EXPECT_NEAR(h.in[i], want[2 * i], 1e-4);
        EXPECT_NEAR(h.out[i], want[2 * i + 1], 1e-4);
    }
}

namespace {

// The partitions form a ring closed by the head pp, which is not itself a partition, so the walk
// starts after it and stops on reaching it. Distances are appended as entry, exit pairs, and the 1
// returned is what the test expects back from rt_shootray.
int mb_hit(struct application *ap, struct partition *pp, struct seg *)
{
    std::vector<double> *io = (std::vector<double> *)ap->a_user_ptr;
    for (struct partition *p = pp->pt_forw; p != pp; p = p->pt_forw) {
        io->push_back(p->pt_inhit->hit_dist);
        io->push_back(p->pt_outhit->hit_dist);
    }
    return 1;
}

// Leaves the caller's vector empty and returns 0, which is how the test tells a miss from a hit.
int mb_miss(struct application *)
{
    return 0;
}

class MetaballTree : public WalkDbTest {};

} // namespace

TEST_F(MetaballTree, ShotThroughTheEngine)
{
    ASSERT_EQ(wdb_export(wdbp, "m.s", mbt::record(2, 1, ball), ID_METABALL, 1.0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "m.r", "l m.s", reg), 0);
    struct rt_i *rtip = rt_new_rti(dbip);
    // The tree must be loaded before rt_prep, and the instance prepared before rays are shot.
    ASSERT_EQ(rt_gettree(rtip, "m.r"), 0);
    rt_prep(rtip);
    struct resource res;
    // The resource is cleared before it is initialised, because a local struct starts with
    // indeterminate contents.
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 0, rtip);
    // These are the sphere of radius 2 again, now through the region. The last ray passes at y =
    // 2.5, outside it, so an empty list stands for a miss.
    const struct {
        double p[3], d[3];
        std::vector<double> want;
    } cases[] = {
        { { -10, 0, 0 }, { 1, 0, 0 }, { 8, 12 } },
        { { 0, 1, -10 }, { 0, 0, 1 }, { 10 - sqrt(3.0), 10 + sqrt(3.0) } },
        { { -500, 0, 0 }, { 1, 0, 0 }, { 498, 502 } },
        { { -10, 2.5, 0 }, { 1, 0, 0 }, {} },
    };
    for (const auto &k : cases) {
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        // Declared inside the loop so that each ray starts with an empty list.
        std::vector<double> io;
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = mb_hit;
        ap.a_miss = mb_miss;
        ap.a_user_ptr = &io;
        KN_VMOVE(ap.a_ray.r_pt, k.p);
        KN_VMOVE(ap.a_ray.r_dir, k.d);
        EXPECT_EQ(rt_shootray(&ap), k.want.empty() ? 0 : 1);
        ASSERT_EQ(io.size(), k.want.size());
        for (size_t i = 0; i < io.size(); i++)
            EXPECT_NEAR(io[i], k.want[i], 2e-5) << k.p[0] << " " << i;
    }
    rt_free_rti(rtip);
    // The instance has already been freed, so NULL is passed in its place.
    rt_clean_resource_complete(NULL, &res);
}
