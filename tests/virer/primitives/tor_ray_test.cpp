/*
 * tor_ray_test.cpp: the torus row's ray slots against closed forms (rays
 * in the plane and along the axis, the normal and curvature at the
 * equators) and against an independent long-double evaluation of the
 * signed distance (tor_ref.h) over random rays: through the hole,
 * grazing, starting inside, and at a huge torus far from the origin.
 * Preparation's refusals, and that it leaves the caller's record alone.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/tor.h"
#include "virer/primitives/tor_ray.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"
#include "tor_ref.h"

namespace {

/* A torus record with centre v, axis h, in-plane a (both unit), radii. */
struct rt_tor_internal *tor_rec(const double v[3], const double h[3], const double a[3], double ra,
                                double rh)
{
    struct rt_tor_internal *t = (struct rt_tor_internal *)ku_calloc(1, sizeof(*t), "test tor");
    t->magic = RT_TOR_INTERNAL_MAGIC;
    // h and a must be unit and perpendicular. Then h x a is unit as well, and A and B both come
    // out with length ra.
    KN_VMOVE(t->v, v);
    KN_VMOVE(t->h, h);
    t->r_a = t->r_b = ra;
    t->r_h = rh;
    KN_VSCALE(t->a, a, ra);
    vect_t b;
    KN_VCROSS(b, h, a);
    KN_VSCALE(t->b, b, ra);
    return t;
}

// The frame shared by most tests: centre at the origin, axis z, A along x and so B along +y.
// Expected values can then be read off the coordinates.
const double kO[3] = { 0, 0, 0 }, kZ[3] = { 0, 0, 1 }, kX[3] = { 1, 0, 0 };

/* A prepared torus with its independent twin. */
struct Tor {
    // The solid under test and the reference are built from the same arguments, so a difference
    // between them comes from the evaluation and not from the input.
    PrimSolid s;
    TorRef ref;
    Tor(const double v[3], const double h[3], const double a[3], double ra, double rh)
        : s(ID_TOR, tor_rec(v, h, a, ra, rh)), ref(tor_ref_make(v, h, a, ra, rh))
    {}
};

TEST(TorRay, InPlaneRayThroughTheCentreCrossesRadii12_8_8_12NearPieceFirst)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    PrimShot shot;
    // From x = -100 along +x the ray meets the surface at x = -12, -8, 8 and 12, hence the
    // distances 88, 92, 108 and 112.
    const double pt[3] = { -100, 0, 0 };
    shot.aim(pt, kX);
    int n = 0;
    std::vector<struct seg *> segs = shot.shoot(t.s, &n);
    // The count is of crossings, two to a segment.
    ASSERT_EQ(n, 4);
    ASSERT_EQ(segs.size(), 2u);
    const double want[4] = { 88, 92, 108, 112 };
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, want[0], 1e-9);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, want[1], 1e-9);
    EXPECT_NEAR(segs[1]->seg_in.hit_dist, want[2], 1e-9);
    EXPECT_NEAR(segs[1]->seg_out.hit_dist, want[3], 1e-9);
    for (struct seg *sp : segs) {
        EXPECT_EQ(sp->seg_stp, &t.s.st);
        EXPECT_EQ(sp->seg_in.hit_magic, RT_HIT_MAGIC);
        EXPECT_EQ(sp->seg_out.hit_magic, RT_HIT_MAGIC);
        EXPECT_EQ(sp->l.magic, RT_SEG_MAGIC);
    }
    /* the normals at the four crossings: out, toward the axis, away, out */
    const double nx[4] = { -1, 1, -1, 1 };
    // Listed in order along the ray, to match want and nx.
    struct hit *hits[4] = { &segs[0]->seg_in, &segs[0]->seg_out, &segs[1]->seg_in,
                            &segs[1]->seg_out };
    for (int i = 0; i < 4; i++) {
        // The hit point is read after the normal slot has run on the hit: the distance 88 must
        // give x = 88 - 100 = -12.
        t.s.norm(hits[i], &shot.ap.a_ray);
        EXPECT_NEAR(hits[i]->hit_normal[0], nx[i], 1e-12) << i;
        EXPECT_NEAR(hits[i]->hit_normal[1], 0, 1e-12) << i;
        EXPECT_NEAR(hits[i]->hit_normal[2], 0, 1e-12) << i;
        EXPECT_NEAR(hits[i]->hit_point[0], want[i] - 100, 1e-9) << i;
    }
}

TEST(TorRay, AxisRayThroughTheHoleMisses)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    PrimShot shot;
    // The hole has radius 10 - 2 = 8, so 7.9 passes within 0.1 of the tube without touching it.
    const double pt[3] = { 0, 0, -50 }, pt2[3] = { 7.9, 0, -50 };
    shot.aim(pt, kZ);
    // Starting at -1 shows that the shot reports the 0 itself.
    int n = -1;
    EXPECT_TRUE(shot.shoot(t.s, &n).empty());
    EXPECT_EQ(n, 0);
    /* just inside the hole, parallel to the axis */
    shot.aim(pt2, kZ);
    EXPECT_TRUE(shot.shoot(t.s, &n).empty());
}

TEST(TorRay, GrazingTheOuterEquatorGivesOneSegmentOfNearZeroLength)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    PrimShot shot;
    // The line x = 12 touches the outer equator at y = 0, 50 from the start, where two crossings
    // fall together.
    const double pt[3] = { 12, -50, 0 }, dir[3] = { 0, 1, 0 };
    shot.aim(pt, dir);
    int n = 0;
    std::vector<struct seg *> segs = shot.shoot(t.s, &n);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(segs.size(), 1u);
    // The bound is loose because a double root is sensitive: an error e in the polynomial moves
    // the root by about the square root of e, so 1e-12 in it can show as 1e-6 here.
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 50, 1e-3);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 50, 1e-3);
    // Even when rounding splits the double root, entry may not come after exit.
    EXPECT_LE(segs[0]->seg_in.hit_dist, segs[0]->seg_out.hit_dist);
}

TEST(TorRay, RayStartingInsideTheTubeEntersBehindItsStart)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    PrimShot shot;
    // The start lies 0.5 out from the tube's centre circle and 0.5 above its plane, well within
    // the tube radius of 2.
    const double pt[3] = { 10.5, 0, 0.5 };
    shot.aim(pt, kZ);
    std::vector<struct seg *> segs = shot.shoot(t.s);
    ASSERT_EQ(segs.size(), 1u);
    // Half the chord at 0.5 from the tube's centre is sqrt(3.75) = 1.936. Measured from z = 0.5,
    // that puts the entry at -2.436 and the exit at 1.436: the segment is not clipped at the ray's
    // start.
    double z = sqrt(4 - 0.25);
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, -z - 0.5, 1e-9);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, z - 0.5, 1e-9);
}

TEST(TorRay, NormalAndCurvatureAtTheEquatorsAndTheTop)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    PrimShot shot;
    // Curvature is negative where the surface bends away from its normal. The sweep circle has
    // radius 12 at the outer equator and 8 at the inner one, giving -1/12 and +1/8. On top of the
    // tube the normal is parallel to the axis, and the sweep adds no curvature.
    struct Case {
        const char *what;
        double pt[3], dir[3];
        double n[3]; /* normal at the entry */
        double c1;   /* curvature along the sweep circle */
    } cases[] = {
        { "outer equator", { 20, 0, 0 }, { -1, 0, 0 }, { 1, 0, 0 }, -1.0 / 12 },
        { "inner equator", { 0, 0, 0 }, { 1, 0, 0 }, { -1, 0, 0 }, 1.0 / 8 },
        { "top of the tube", { 0, 10, 20 }, { 0, 0, -1 }, { 0, 0, 1 }, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shot.aim(c.pt, c.dir);
        std::vector<struct seg *> segs = shot.shoot(t.s);
        /* the first entry ahead of the start */
        struct hit *h = nullptr;
        // The inner equator ray starts at the centre, so the piece from x = -12 to -8 lies behind
        // it with an entry at -12. Skipping negative entries picks the one at 8.
        for (struct seg *sp : segs)
            if (!h && sp->seg_in.hit_dist > 0)
                h = &sp->seg_in;
        ASSERT_NE(h, nullptr);
        // This must come before the curvature call, which works on a hit whose point and normal
        // are already filled in.
        t.s.norm(h, &shot.ap.a_ray);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(h->hit_normal[k], c.n[k], 1e-9);
        struct hit_curvature cv;
        t.s.curve(&cv, h);
        EXPECT_NEAR(cv.c1, c.c1, 1e-9);
        // Across the tube the section is a circle of radius 2 wherever the hit is, so c2 is -1/2
        // in all three cases.
        EXPECT_DOUBLE_EQ(cv.c2, -0.5);
        /* the direction of c1 is the sweep circle's tangent */
        vect_t tangent;
        // The hit point can stand for the radius vector because the torus is centred on the
        // origin.
        KN_VCROSS(tangent, kZ, h->hit_point);
        kn_vec_unitize(tangent);
        // A principal direction has no preferred sign, so either tangent is accepted.
        EXPECT_NEAR(fabs(KN_VDOT(cv.pdir, tangent)), 1.0, 1e-9);
        EXPECT_NEAR(KN_VDOT(cv.pdir, h->hit_normal), 0.0, 1e-9);
    }
}

TEST(TorRay, SurfaceParametersRoundTheAxisAndRoundTheTube)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    // Both parameters are an angle over 2 pi plus a half. u turns about the axis from A: +x gives
    // 0.5, +y gives 0.25 + 0.5 = 0.75. v turns about the tube from its outward side: the outer
    // equator gives 0.5, the top 0.75.
    struct Case {
        double p[3];
        double u, v;
    } cases[] = {
        { { 12, 0, 0 }, 0.5, 0.5 }, /* outer equator on +x */
        { { 0, 12, 0 }, 0.75, 0.5 },
        { { -8, 0, 0 }, 0.0, 0.0 },  /* inner equator on -x: both angles pi */
        { { 10, 0, 2 }, 0.5, 0.75 }, /* top of the tube */
        { { 0, -10, -2 }, 0.25, 0.25 },
    };
    for (const Case &c : cases) {
        struct hit h;
        memset(&h, 0, sizeof(h));
        KN_VMOVE(h.hit_point, c.p);
        // The -7 marks the fields so that a write to du would show.
        struct hit_uv uv = { 0, 0, -7, -7 };
        t.s.uv(nullptr, &h, &uv);
        // At an angle of pi a parameter may come out as 0 or as 1, which are the same place on the
        // seam. fmod folds the 1 to 0 before comparing.
        double u = fmod(uv.u, 1.0), v = fmod(uv.v, 1.0);
        EXPECT_NEAR(u, fmod(c.u, 1.0), 1e-12) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_NEAR(v, fmod(c.v, 1.0), 1e-12) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_GE(uv.u, 0.0);
        EXPECT_LE(uv.u, 1.0);
        EXPECT_EQ(uv.du, -7);
    }
    /* null hit or record: nothing happens */
    t.s.uv(nullptr, nullptr, nullptr);
}

/* Random unit vector. */
void random_unit(std::mt19937_64 &rng, double out[3])
{
    // Three independent normal draws have no preferred direction, so the unit vector is uniform
    // over the sphere. Uniform draws from a cube would crowd toward its corners.
    std::normal_distribution<double> g(0, 1);
    // Very short draws are thrown away, since making them unit would divide by nearly nothing.
    do {
        out[0] = g(rng);
        out[1] = g(rng);
        out[2] = g(rng);
    } while (KN_MAGSQ(out) < 1e-6);
    kn_vec_unitize(out);
}

// hit_rays and four let the callers prove that the sample really met the torus, and met it in four
// crossings. unclear counts rays that the reference would not decide. The maxima are kept for
// reporting beside the per-hit checks.
struct RandomStats {
    int rays = 0, hit_rays = 0, unclear = 0, four = 0;
    double max_dist_err = 0, max_normal_err = 0, max_curv_err = 0;
};

/*
 * Random rays at torus t: starts uniform in a box round it (some inside
 * the tube), directions uniform, plus rays aimed at random points of the
 * tube; every crossing against the reference.  dist_tol is absolute.
 */
RandomStats check_random_rays(Tor &t, int nrays, uint64_t seed, double dist_tol)
{
    RandomStats st;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    PrimShot shot;
    std::vector<long double> ref;
    double R = (double)t.ref.R, r = (double)t.ref.r, span = R + r;
    for (int i = 0; i < nrays; i++) {
        double pt[3], dir[3];
        // Even rays start anywhere in the box and often miss, or begin inside the tube. Odd rays
        // are aimed at the tube, so that hits stay frequent even when it is thin.
        if (i % 2 == 0) {
            for (int k = 0; k < 3; k++)
                pt[k] = (double)t.ref.v[k] + 1.5 * span * u(rng);
            random_unit(rng, dir);
        } else {
            /* aim from far away at a point near the tube's centre circle */
            double ang = M_PI * u(rng), target[3], off[3];
            // The target lies up to 1.2 tube radii from the centre circle. Some targets are
            // therefore just outside the surface, which brings in grazes and near misses.
            random_unit(rng, off);
            for (int k = 0; k < 3; k++)
                target[k] =
                    (double)(t.ref.v[k] + R * (cosl(ang) * t.ref.a[k] + sinl(ang) * t.ref.b[k])) +
                    1.2 * r * u(rng) * off[k];
            random_unit(rng, dir);
            // Backing off by four outer radii puts the start outside the torus with all of it
            // ahead. The target is at most 1.2 span from the centre, so at least 4 - 1.2 - 1 = 1.8
            // span remains before any surface.
            for (int k = 0; k < 3; k++)
                pt[k] = target[k] - 4 * span * dir[k];
        }
        shot.aim(pt, dir);
        st.rays++;
        // The reference takes the direction stored in the shot, not dir, so both sides trace the
        // same ray. Where it cannot settle the roots, the ray is counted and left out.
        if (!tor_ref_roots(t.ref, pt, shot.ap.a_ray.r_dir, &ref)) {
            st.unclear++;
            continue;
        }
        int n = -1;
        std::vector<struct seg *> segs = shot.shoot(t.s, &n);
        // A wrong count is reported here and the ray dropped, because the pairing by index below
        // would otherwise read past the end of ref.
        EXPECT_EQ((size_t)n, ref.size()) << "ray " << i;
        if ((size_t)n != ref.size())
            continue;
        if (n == 0)
            continue;
        st.hit_rays++;
        st.four += n == 4;
        // Entries and exits are laid out flat so that hit j pairs with root j. This relies on the
        // segments and the reference roots both running from near to far.
        std::vector<struct hit *> hits;
        for (struct seg *sp : segs) {
            hits.push_back(&sp->seg_in);
            hits.push_back(&sp->seg_out);
        }
        for (size_t j = 0; j < hits.size(); j++) {
            struct hit *h = hits[j];
            double err = fabs(h->hit_dist - (double)ref[j]);
            st.max_dist_err = fmax(st.max_dist_err, err);
            EXPECT_LE(err, dist_tol) << "ray " << i << " hit " << j;
            /* normal and curvature at the reference point */
            t.s.norm(h, &shot.ap.a_ray);
            long double p[3], nref[3], c1, c2, tdir[3];
            // The point is formed in long double from the reference root, so the normal and
            // curvature errors below include the effect of the distance error.
            for (int k = 0; k < 3; k++)
                p[k] = pt[k] + ref[j] * (long double)shot.ap.a_ray.r_dir[k];
            tor_ref_normal(t.ref, p, nref);
            double nerr = 0;
            for (int k = 0; k < 3; k++)
                nerr = fmax(nerr, fabs(h->hit_normal[k] - (double)nref[k]));
            st.max_normal_err = fmax(st.max_normal_err, nerr);
            EXPECT_LE(nerr, 1e-5) << "ray " << i << " hit " << j;
            struct hit_curvature cv;
            t.s.curve(&cv, h);
            tor_ref_curvature(t.ref, p, &c1, &c2, tdir);
            // Multiplied by the tube radius, the error has no unit and is relative to the tube's
            // own curvature 1/r. One bound then serves a radius of 0.9 as well as one of 150.
            double cerr = fabs(cv.c1 - (double)c1) * r;
            st.max_curv_err = fmax(st.max_curv_err, cerr);
            EXPECT_LE(cerr, 1e-5) << "ray " << i << " hit " << j;
            EXPECT_NEAR(cv.c2, (double)c2, 1e-12 / r);
            // The absolute cosine between the two directions, so opposite signs count as
            // agreement.
            double dd = fabs(cv.pdir[0] * (double)tdir[0] + cv.pdir[1] * (double)tdir[1] +
                             cv.pdir[2] * (double)tdir[2]);
            EXPECT_NEAR(dd, 1.0, 1e-6);
        }
    }
    return st;
}

TEST(TorRay, RandomRaysMatchTheLongDoubleReference)
{
    double h[3] = { 1, 2, 2 }, a[3];
    kn_vec_unitize(h);
    // Any unit vector perpendicular to h will do for A, as the torus is symmetric about its axis.
    kn_vec_ortho(a, h);
    const double v[3] = { 3, -4, 5 };
    Tor t(v, h, a, 10, 3);
    ASSERT_EQ(t.s.prep(), 0);
    RandomStats st = check_random_rays(t, 6000, 7, 1e-6);
    // Without these floors a run in which rays missed, or were left out as unclear, could pass
    // with nothing compared. The ceiling of 30 unclear rays is 0.5% of the 6000.
    EXPECT_GT(st.hit_rays, 1000);
    EXPECT_GT(st.four, 100);
    EXPECT_LT(st.unclear, 30);
    RecordProperty("max_dist_err", std::to_string(st.max_dist_err));
}

TEST(TorRay, HugeTorusFarFromTheOriginKeepsMillimetreDistances)
{
    double h[3] = { -0.3, 0.5, 0.8 }, a[3];
    kn_vec_unitize(h);
    kn_vec_ortho(a, h);
    // Coordinates this large test cancellation: 2.5e6 to the fourth power is about 4e25, far
    // beyond the 16 or so digits a double holds. The doubles themselves are still about 5e-10
    // apart here, so the bound of 1e-5 can be met.
    const double v[3] = { 2.5e6, -1.25e6, 4e5 };
    Tor t(v, h, a, 1000, 150);
    ASSERT_EQ(t.s.prep(), 0);
    RandomStats st = check_random_rays(t, 3000, 11, 1e-5);
    EXPECT_GT(st.hit_rays, 500);
    EXPECT_GT(st.four, 50);
}

TEST(TorRay, ThinAndHornToriMatchTheReference)
{
    // A tube a hundredth of the sweep, a horn torus whose hole has closed to a point, and one
    // whose hole has a radius of just 0.1.
    const struct {
        double ra, rh;
        double tol;
    } shapes[] = { { 100, 1, 1e-5 }, { 5, 5, 1e-5 }, { 1, 0.9, 1e-6 } };
    for (const auto &sh : shapes) {
        SCOPED_TRACE(sh.rh);
        Tor t(kO, kZ, kX, sh.ra, sh.rh);
        ASSERT_EQ(t.s.prep(), 0);
        RandomStats st = check_random_rays(t, 800, 23, sh.tol);
        EXPECT_GT(st.hit_rays, 100);
    }
}

TEST(TorRay, VectorShotKeepsTheNearPieceWithStampedHits)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    PrimShot shot;
    struct xray rays[3];
    memset(rays, 0, sizeof(rays));
    // The first ray has two pieces and must keep the near one, the second runs down the hole, and
    // the third crosses the tube at x = 11.
    const double p0[3] = { -100, 0, 0 }, p1[3] = { 0, 0, -50 }, p2[3] = { 11, -30, 0 };
    const double d1[3] = { 0, 1, 0 };
    KN_VMOVE(rays[0].r_pt, p0);
    KN_VMOVE(rays[0].r_dir, kX);
    KN_VMOVE(rays[1].r_pt, p1);
    KN_VMOVE(rays[1].r_dir, kZ);
    KN_VMOVE(rays[2].r_pt, p2);
    KN_VMOVE(rays[2].r_dir, d1);
    // The null entry stands for a slot to be skipped, though its ray is a real one that would hit.
    struct soltab *stps[4] = { &t.s.st, &t.s.st, &t.s.st, nullptr };
    struct xray *rps[4] = { &rays[0], &rays[1], &rays[2], &rays[0] };
    struct seg segs[4];
    memset(segs, 0, sizeof(segs));
    // A mark in the skipped slot's segment, checked below to be unchanged.
    segs[3].seg_in.hit_dist = 123;
    rt_tor_vshot(stps, rps, segs, 4, &shot.ap);

    EXPECT_EQ(segs[0].seg_stp, &t.s.st);
    EXPECT_NEAR(segs[0].seg_in.hit_dist, 88, 1e-9);
    EXPECT_NEAR(segs[0].seg_out.hit_dist, 92, 1e-9);
    EXPECT_EQ(segs[0].seg_in.hit_magic, RT_HIT_MAGIC);
    EXPECT_EQ(segs[0].seg_out.hit_magic, RT_HIT_MAGIC);
    // A miss is reported by a null seg_stp, so callers must look at it before they read the
    // distances.
    EXPECT_EQ(segs[1].seg_stp, nullptr);
    // At x = 11 the line stays outside the hole's radius of 8, so there is one piece between the
    // crossings of the outer circle, y = -4.796 and 4.796. From y = -30 those are 25.204 and
    // 34.796 away.
    double y = sqrt(12.0 * 12.0 - 11.0 * 11.0);
    EXPECT_EQ(segs[2].seg_stp, &t.s.st);
    EXPECT_NEAR(segs[2].seg_in.hit_dist, 30 - y, 1e-9);
    EXPECT_NEAR(segs[2].seg_out.hit_dist, 30 + y, 1e-9);
    EXPECT_EQ(segs[3].seg_in.hit_dist, 123);

    /* the vector shot's hits serve the normal slot as the single shot's */
    t.s.norm(&segs[0].seg_in, &rays[0]);
    EXPECT_NEAR(segs[0].seg_in.hit_normal[0], -1, 1e-12);

    /* every ray: the same first segment as the single shot */
    std::mt19937_64 rng(3);
    // The cube reaches a little past the outer radius of 12, so the starts fall outside, in the
    // hole and inside the tube.
    std::uniform_real_distribution<double> u(-15, 15);
    for (int i = 0; i < 300; i++) {
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        double pt[3] = { u(rng), u(rng), u(rng) }, dir[3];
        random_unit(rng, dir);
        KN_VMOVE(ray.r_pt, pt);
        KN_VMOVE(ray.r_dir, dir);
        struct soltab *sp = &t.s.st;
        struct xray *rp = &ray;
        struct seg one;
        memset(&one, 0, sizeof(one));
        rt_tor_vshot(&sp, &rp, &one, 1, &shot.ap);
        // dir is already unit, so both shots get the same ray.
        shot.aim(pt, dir);
        std::vector<struct seg *> got = shot.shoot(t.s);
        if (got.empty()) {
            EXPECT_EQ(one.seg_stp, nullptr);
            continue;
        }
        ASSERT_EQ(one.seg_stp, &t.s.st);
        // Compared exactly, with no tolerance: the two slots must reach the same bits, so a change
        // to the arithmetic of one has to be made in the other.
        EXPECT_EQ(one.seg_in.hit_dist, got[0]->seg_in.hit_dist);
        EXPECT_EQ(one.seg_out.hit_dist, got[0]->seg_out.hit_dist);
    }
}

TEST(TorRay, SegmentsComeFromTheCallersResource)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    PrimShot shot;
    const double pt[3] = { -100, 0, 0 };
    shot.aim(pt, kX);
    // The first shot is the warm-up that makes the segments; the count is read after it.
    shot.shoot(t.s);
    int made = shot.res.re_segs_made;
    // Two segments a shot would use up 2000 if they were not handed back between shots.
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(shot.shoot(t.s).size(), 2u);
    /* recycled segments are reused: no new block after warm-up */
    EXPECT_EQ(shot.res.re_segs_made, made);
}

TEST(TorRay, NullSegmentListIsFatal)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    PrimShot shot;
    const double pt[3] = { -100, 0, 0 };
    shot.aim(pt, kX);
    kt::LogCapture log;
    // The slot is called directly here because the null list has to be passed by hand.
    EXPECT_TRUE(kt::raises_fatal([&] { rt_tor_shot(&t.s.st, &shot.ap.a_ray, &shot.ap, NULL); }));
}

TEST(TorPrep, FillsBoundsAndLeavesTheRecordAlone)
{
    const double v[3] = { 1, 2, 3 };
    Tor t(v, kZ, kX, 10, 2);
    // A copy by value, taken before preparation, to compare byte by byte afterwards.
    struct rt_tor_internal before = *(struct rt_tor_internal *)t.s.in.idb_ptr;
    ASSERT_EQ(t.s.prep(), 0);
    EXPECT_EQ(memcmp(&before, t.s.in.idb_ptr, sizeof(before)), 0);
    EXPECT_EQ(t.s.st.st_center[0], 1);
    EXPECT_EQ(t.s.st.st_aradius, 12);
    EXPECT_EQ(t.s.st.st_bradius, 12);
    // In the plane of the sweep the box reaches 10 + 2 from the centre: 1 - 12 = -11 in x and 2 +
    // 12 = 14 in y. Along the axis it reaches just the tube radius, 3 + 2 = 5.
    EXPECT_EQ(t.s.st.st_min[0], -11);
    EXPECT_EQ(t.s.st.st_max[1], 14);
    EXPECT_EQ(t.s.st.st_max[2], 5);
    const struct tor_specific *tor = (const struct tor_specific *)t.s.st.st_specific;
    EXPECT_DOUBLE_EQ(tor->alpha, 0.2);
    // The last element of a homogeneous matrix divides the result, so r1 = 10 there scales the
    // torus to a sweep radius of 1, and alpha = 2 / 10 is then the tube's radius.
    EXPECT_EQ(tor->SoR[15], 10);
}

TEST(TorPrep, NonUnitAxisAndAdjustedRadiusTraceOnACopy)
{
    /* an axis of length 3 and a radius changed without its vectors: the
     * caller's record keeps both, the trace uses unit directions */
    Tor t(kO, kZ, kX, 10, 2);
    struct rt_tor_internal *rec = (struct rt_tor_internal *)t.s.in.idb_ptr;
    KN_VSCALE(rec->h, rec->h, 3.0);
    // Copied after the axis is stretched, so the comparison expects the length of 3 to survive.
    struct rt_tor_internal before = *rec;
    ASSERT_EQ(t.s.prep(), 0);
    EXPECT_EQ(memcmp(&before, rec, sizeof(before)), 0);
    // The height follows the unit axis: an unnormalised one would stretch the bound past the tube
    // radius of 2.
    EXPECT_EQ(t.s.st.st_max[2], 2);
    PrimShot shot;
    const double pt[3] = { -100, 0, 0 };
    shot.aim(pt, kX);
    std::vector<struct seg *> segs = shot.shoot(t.s);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 88, 1e-9);
}

TEST(TorPrep, InvalidRecordsAreRefusedWithTheirMessage)
{
    // Each spoil function alters one thing in a good record, so the expected message has a single
    // cause. Setting b[0], for example, tilts B toward A but leaves it perpendicular to H. The
    // first two entries bracket the allowed difference of the radii: 0.0005 passes, 0.002 does
    // not. msg is null just where result is 0.
    struct Case {
        const char *what;
        void (*spoil)(struct rt_tor_internal *t);
        int result;
        const char *msg;
    } cases[] = {
        { "|B| 0.0005 longer", [](struct rt_tor_internal *t) { t->r_b += 0.0005; }, 0, nullptr },
        { "|B| 0.002 longer", [](struct rt_tor_internal *t) { t->r_b += 0.002; }, 1,
          "tor(s1):  (|A|=10.000000) != (|B|=10.002000) \n" },
        { "A not perpendicular to B", [](struct rt_tor_internal *t) { t->b[0] = 1; }, 1,
          "A not perpendicular to B, f=" },
        { "B not perpendicular to H", [](struct rt_tor_internal *t) { t->b[2] = 1; }, 1,
          "B not perpendicular to H, f=" },
        { "A not perpendicular to H", [](struct rt_tor_internal *t) { t->a[2] = 1; }, 1,
          "A not perpendicular to H, f=" },
        { "tube radius 0", [](struct rt_tor_internal *t) { t->r_h = 0; }, 1,
          "r1 = 10.000000, r2 = 0.000000\ntor(s1):  0 < r2 <= r1 is not true\n" },
        { "tube wider than the sweep", [](struct rt_tor_internal *t) { t->r_h = 10.5; }, 1,
          "tor(s1):  0 < r2 <= r1 is not true\n" },
        { "horn torus", [](struct rt_tor_internal *t) { t->r_h = 10; }, 0, nullptr },
        { "zero axis", [](struct rt_tor_internal *t) { KN_VZERO(t->h); }, 1,
          "tor(s1):  zero length A, B, or H vector\n" },
        { "zero A", [](struct rt_tor_internal *t) { KN_VZERO(t->a); }, 1,
          "tor(s1):  zero length A, B, or H vector\n" },
        { "NaN centre", [](struct rt_tor_internal *t) { t->v[1] = NAN; }, 1,
          "tor(s1):  non-finite value in the record\n" },
        { "infinite radius", [](struct rt_tor_internal *t) { t->r_a = t->r_b = INFINITY; }, 1,
          "tor(s1):  non-finite value in the record\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, since spoil changes the record in place.
        Tor t(kO, kZ, kX, 10, 2);
        c.spoil((struct rt_tor_internal *)t.s.in.idb_ptr);
        kt::LogCapture log;
        EXPECT_EQ(t.s.prep(), c.result);
        if (c.result) {
            // A refused solid carries no prepared data, and the null pointer is how that shows.
            EXPECT_EQ(t.s.st.st_specific, nullptr);
            EXPECT_NE(log.text.find(c.msg), std::string::npos) << log.text;
        } else {
            EXPECT_NE(t.s.st.st_specific, nullptr);
        }
    }
}

TEST(TorPrep, AxesOfExtremeLengthTraceAsUnitOnes)
{
    /* once found by the fuzzer: a squared length that overflowed made a
     * zero axis, and the singular frame a fatal error */
    for (double scale : { 1e200, 1e-70 }) {
        SCOPED_TRACE(scale);
        Tor t(kO, kZ, kX, 10, 2);
        struct rt_tor_internal *rec = (struct rt_tor_internal *)t.s.in.idb_ptr;
        // The square of 1e200 is 1e400, past the largest double of about 1.8e308, and 1e-70
        // squares to a tiny 1e-140. Lengths taken by the plain sum of squares would go wrong here.
        KN_VSCALE(rec->h, rec->h, scale);
        // r_a stays 10 and B keeps its length, so the size must come from the radii and A give
        // just a direction. The far exit is then still at 100 + 12 = 112.
        KN_VSCALE(rec->a, rec->a, scale);
        ASSERT_EQ(t.s.prep(), 0);
        PrimShot shot;
        const double pt[3] = { -100, 0, 0 };
        shot.aim(pt, kX);
        std::vector<struct seg *> segs = shot.shoot(t.s);
        ASSERT_EQ(segs.size(), 2u);
        EXPECT_NEAR(segs[1]->seg_out.hit_dist, 112, 1e-9);
    }
}

TEST(TorPrep, AFrameThatDoesNotSpanSpaceIsRefusedNotFatal)
{
    /* a distance tolerance so wide that parallel axes pass the checks */
    struct rt_i *rtip = (struct rt_i *)ku_calloc(1, sizeof(*rtip), "test rti");
    rtip->rti_magic = RT_I_MAGIC;
    rtip->rti_tol.magic = KN_TOL_MAGIC;
    // Parallel unit directions have a dot product of 1, which is under 2, so the perpendicularity
    // checks let them through and the frame itself has to be tested.
    rtip->rti_tol.dist = 2.0;
    Tor t(kO, kZ, kX, 10, 2);
    struct rt_tor_internal *rec = (struct rt_tor_internal *)t.s.in.idb_ptr;
    // B now equals A, so the three axes span just a plane and the frame has no inverse.
    KN_VSET(rec->b, 10, 0, 0);
    kt::LogCapture log;
    // The inner check covers the return value and the outer one that no fatal error was raised on
    // the way.
    bool fatal = kt::raises_fatal([&] { EXPECT_EQ(t.s.prep(rtip), 1); });
    EXPECT_FALSE(fatal);
    // The whole log is compared, so a second message would fail the test as well.
    EXPECT_EQ(log.text, "tor(s1):  A, B and H do not span space\n");
    EXPECT_EQ(t.s.st.st_specific, nullptr);
    ku_free(rtip, "test rti");
}

TEST(TorPrep, PrintWritesTheRecord)
{
    Tor t(kO, kZ, kX, 10, 2);
    ASSERT_EQ(t.s.prep(), 0);
    // Capturing starts after preparation, so the text found below comes from the print call.
    kt::LogCapture log;
    rt_tor_print(&t.s.st);
    EXPECT_NE(log.text.find("r2/r1 (alpha) = 0.200000\nr1 = 10.000000\nr2 = 2.000000\n"),
              std::string::npos)
        << log.text;
    EXPECT_NE(log.text.find("S o R"), std::string::npos);
}

} // namespace
