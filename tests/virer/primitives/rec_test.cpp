/*
 * rec_test.cpp: the right elliptical cylinder's preparation and ray slots:
 * chords and normals against an independent inside test and the ellipse's
 * gradient, plate hits along the axis, tangent and rim rays, curvature
 * against the closed form of the ellipse, surface parameters, and the
 * vector slot against the single-ray slot.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/debug.h"
#include "virer/functab.h"
#include "virer/primitives/rec.h"
#include "virer/primitives/tgc.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

// Shoots rays at elliptical cylinders through the solid's preparation and its function-table
// slots, and compares the results with values worked out separately. An array of 18 numbers
// becomes a cylinder record, which the PrimSolid base is given; a PrimShot then aims a ray and
// returns segments, whose hits go on to the normal, curvature and parameter slots. Two constant
// cylinders serve the ray tests: one turned 45 degrees with unequal half axes, one round about z.
// The normal slot runs on a hit before its point, curvature or parameters are read.
struct RecSolid : PrimSolid {
    explicit RecSolid(const double vals[18], int id = ID_REC)
        : PrimSolid(id, rec_of(vals), sizeof(struct rt_tgc_internal))
    {}
    static const struct rt_tgc_internal *rec_of(const double vals[18])
    {
        // One record per thread is reused, so the returned pointer holds these values only until
        // the next call on the same thread.
        static thread_local struct rt_tgc_internal t;
        memset(&t, 0, sizeof(t));
        t.magic = RT_TGC_INTERNAL_MAGIC;
        double *dst[6] = { t.v, t.h, t.a, t.b, t.c, t.d };
        // The quotient picks the vector and the remainder its component: vals[7] goes to
        // dst[2][1], the y of A.
        for (int i = 0; i < 18; i++)
            dst[i / 3][i % 3] = vals[i];
        return &t;
    }
};

/* An elliptical cylinder tilted in space: A, B, H mutually perpendicular. */
const double s2 = sqrt(0.5);
// A has length 2 and B length 1, both turned 45 degrees about z, while H runs 4 along z from (1,
// 2, 3). C and D repeat A and B, which keeps the section constant over the height.
const double kTilted[18] = { 1,   2,  3, 0,      0,      4, 2 * s2, 2 * s2, 0,
                             -s2, s2, 0, 2 * s2, 2 * s2, 0, -s2,    s2,     0 };
// Radius 1 about the z axis, from z = 0 to z = 2.
const double kRound[18] = { 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0 };

TEST(RecPrep, OnlyRightCylindersAreTakenAndRefusalsChangeNothing)
{
    // The top vectors are half the base ones, so the section shrinks with height.
    const double cone[18] = { 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 1, 0, 0.5, 0, 0, 0, 0.5, 0 };
    // H leans 0.1 towards A, so the two are no longer perpendicular.
    const double slanted[18] = { 0, 0, 0, 0.1, 0, 2, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0 };
    for (const double *v : { cone, slanted }) {
        RecSolid s(v, ID_TGC);
        kt::LogCapture log;
        EXPECT_EQ(rt_rec_prep(&s.st, &s.in, NULL), RT_REC_PREP_NOT_REC);
        EXPECT_EQ(log.text, "");
        EXPECT_EQ(s.st.st_id, ID_TGC);
        EXPECT_EQ(s.st.st_specific, nullptr);
    }
    // Starting as ID_TGC lets the test see an accepted solid change its id and table row. The two
    // calls with a null argument come first and must not spoil the good one after them.
    RecSolid s(kTilted, ID_TGC);
    EXPECT_EQ(rt_rec_prep(NULL, &s.in, NULL), RT_REC_PREP_NO_ARG);
    EXPECT_EQ(rt_rec_prep(&s.st, NULL, NULL), RT_REC_PREP_NO_ARG);
    EXPECT_EQ(rt_rec_prep(&s.st, &s.in, NULL), RT_REC_PREP_OK);
    EXPECT_EQ(s.st.st_id, ID_REC);
    EXPECT_EQ(s.st.st_functab, &OBJ[ID_REC]);
    EXPECT_GT(s.st.st_bradius, s.st.st_aradius);
}

/* Coordinates of p along the unit axes of the tilted cylinder. */
void rec_coords(const double *p, double *x, double *y, double *z)
{
    vect_t rel;
    const double ua[3] = { s2, s2, 0 }, ub[3] = { -s2, s2, 0 };
    // The first three numbers of kTilted are the base vertex, so the coordinates count from there;
    // the height is plain z because H lies along z.
    KN_VSUB2(rel, p, kTilted);
    *x = KN_VDOT(rel, ua);
    *y = KN_VDOT(rel, ub);
    *z = rel[2];
}

TEST(RecShot, ChordsAndNormalsMatchAnIndependentEvaluation)
{
    RecSolid s(kTilted);
    ASSERT_EQ(s.prep(), 0);
    auto inside = [](const double *p) {
        double x, y, z;
        rec_coords(p, &x, &y, &z);
        return z >= 0 && z <= 4 && x * x / 4 + y * y <= 1;
    };
    PrimShot shot;
    uint64_t seed = 3;
    int compared = 0, mismatched = 0;
    for (int i = 0; i < 400; i++) {
        double pt[3], to[3], dir[3];
        for (int k = 0; k < 3; k++) {
            // The target lies in the solid's box and the start in that box grown by 5 on each
            // side, so rays come from outside and inside and some miss.
            to[k] = prim_rand(&seed, s.st.st_min[k], s.st.st_max[k]);
            pt[k] = prim_rand(&seed, s.st.st_min[k] - 5, s.st.st_max[k] + 5);
        }
        if (i % 5 == 0)
            KN_VJOIN1(pt, s.st.st_center, 0.1, to);
        KN_VSUB2(dir, to, pt);
        shot.aim(pt, dir);
        int r = -1;
        std::vector<struct seg *> segs = shot.shoot(s, &r);
        std::vector<double> want =
            prim_transitions(inside, shot.ap.a_ray.r_pt, shot.ap.a_ray.r_dir, -40, 40, 0.01);
        // The slot returns the number of hits, 2 for the one chord a convex solid can have, not
        // the number of segments.
        EXPECT_EQ(r, segs.empty() ? 0 : 2);
        if (2 * segs.size() != want.size()) {
            // A very short chord can fall between samples of the inside test, 0.01 apart, so a few
            // differing counts are tolerated and left out of the comparison.
            mismatched++;
            continue;
        }
        compared++;
        for (struct seg *sp : segs) {
            EXPECT_NEAR(sp->seg_in.hit_dist, want[0], 1e-7);
            EXPECT_NEAR(sp->seg_out.hit_dist, want[1], 1e-7);
            EXPECT_EQ(sp->seg_in.hit_magic, RT_HIT_MAGIC);
            for (struct hit *h : { &sp->seg_in, &sp->seg_out }) {
                s.row()->ft_norm(h, &s.st, &shot.ap.a_ray);
                double x, y, z;
                rec_coords(h->hit_point, &x, &y, &z);
                vect_t g;
                // This is half the gradient, x/4 along the first axis plus y along the second; the
                // length drops out when g is made a unit vector. At x = 2, y = 0 it points along
                // (s2, s2, 0).
                if (h->hit_surfno == RT_TGC_SURF_SIDE) {
                    /* the gradient of x^2/4 + y^2 in model space */
                    KN_VSET(g, s2 * x / 4 - s2 * y, s2 * x / 4 + s2 * y, 0);
                    EXPECT_NEAR(x * x / 4 + y * y, 1.0, 1e-9);
                } else {
                    KN_VSET(g, 0, 0, h->hit_surfno == RT_TGC_SURF_TOP ? 1 : -1);
                    EXPECT_NEAR(z, h->hit_surfno == RT_TGC_SURF_TOP ? 4 : 0, 1e-9);
                }
                kn_vec_unitize(g);
                // A dot product of 1 fixes the sign as well: the normal must point outward on the
                // leaving hit too, where a flipped one would give -1.
                EXPECT_NEAR(KN_VDOT(g, h->hit_normal), 1.0, 1e-9);
            }
        }
    }
    EXPECT_LE(mismatched, 4);
    // A miss that both sides agree on counts as compared. The floor keeps the test from passing
    // because too many rays were skipped.
    EXPECT_GT(compared, 350);
}

TEST(RecShot, AxisRayInsideHitsBothPlates)
{
    RecSolid s(kRound);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    const double pt[3] = { 0.25, 0, 0.5 }, up[3] = { 0, 0, 1 };
    shot.aim(pt, up);
    std::vector<struct seg *> segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    // The ray starts at z = 0.5 between the plates at 0 and 2, so the entry lies behind it at a
    // negative distance.
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_dist, -0.5);
    EXPECT_DOUBLE_EQ(segs[0]->seg_out.hit_dist, 1.5);
    EXPECT_EQ(segs[0]->seg_in.hit_surfno, RT_TGC_SURF_BASE);
    EXPECT_EQ(segs[0]->seg_out.hit_surfno, RT_TGC_SURF_TOP);
}

TEST(RecShot, TangentAndRimRaysGiveOneSegment)
{
    RecSolid s(kRound);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    /* tangent to the side */
    const double pt[3] = { 1, -3, 1 }, y[3] = { 0, 1, 0 };
    // The line x = 1 touches the unit circle at y = 0, 3 from the start. The touch is kept as a
    // segment of zero length.
    shot.aim(pt, y);
    std::vector<struct seg *> segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_dist, 3.0);
    EXPECT_EQ(segs[0]->seg_in.hit_dist, segs[0]->seg_out.hit_dist);

    /* through the rim: plate and side hits at one point are merged */
    const double from[3] = { -5, 0, -3 }, dir[3] = { 0.8, 0, 0.6 };
    // At distance 5 the ray is at (-1, 0, 0), on the base plate's edge and on the side at once. It
    // leaves through the side at (1, 0, 1.5), distance 7.5, below the top.
    shot.aim(from, dir);
    uint32_t saved = rt_debug;
    rt_debug |= 0x80;
    kt::LogCapture log;
    segs = shot.shoot(s);
    // The debug flags are global, so they are put back before an assertion can leave the test.
    rt_debug = saved;
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 5.0, 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 7.5, 1e-12);
    EXPECT_EQ(segs[0]->seg_out.hit_surfno, RT_TGC_SURF_SIDE);
    EXPECT_NE(log.text.find("rt_rec_shot(s1): repeat hit, collapsing"), std::string::npos)
        << log.text;
}

TEST(RecCurve, SideCurvatureIsTheEllipsesAndPlatesAreFlat)
{
    RecSolid s(kTilted);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    struct Case {
        const char *what;
        double x, y; /* hit on the rim, in the axes' coordinates */
        // The third value is -ab / (a^2 sin^2 + b^2 cos^2)^1.5 with a = 2 and b = 1; at angle 0 it
        // gives the -2 of the major end and at 90 degrees the -0.25 of the minor one.
        double c2;
    } cases[] = {
        /* at the end of the major axis: a / b^2; of the minor: b / a^2 */
        { "major end", 2, 0, -2.0 },
        { "minor end", 0, 1, -0.25 },
        { "between", 2 * cos(0.6), sin(0.6),
          -2.0 / pow(4 * sin(0.6) * sin(0.6) + cos(0.6) * cos(0.6), 1.5) },
    };
    const double ua[3] = { s2, s2, 0 }, ub[3] = { -s2, s2, 0 };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double target[3], pt[3];
        for (int k = 0; k < 3; k++)
            target[k] = kTilted[k] + c.x * ua[k] + c.y * ub[k];
        // Lifted off the base edge, so that the ray meets the side and not a plate.
        target[2] += 1.5;
        /* come in along the outward normal of the rim point */
        vect_t n;
        KN_VSET(n, 0, 0, 0);
        KN_VJOIN2(n, n, c.x / 4, ua, c.y, ub);
        kn_vec_unitize(n);
        KN_VJOIN1(pt, target, 5, n);
        vect_t dir;
        KN_VREVERSE(dir, n);
        shot.aim(pt, dir);
        std::vector<struct seg *> segs = shot.shoot(s);
        ASSERT_EQ(segs.size(), 1u);
        struct hit *h = &segs[0]->seg_in;
        ASSERT_EQ(h->hit_surfno, RT_TGC_SURF_SIDE);
        s.row()->ft_norm(h, &s.st, &shot.ap.a_ray);
        struct hit_curvature cv;
        s.row()->ft_curve(&cv, h, &s.st);
        EXPECT_EQ(cv.c1, 0.0);
        EXPECT_NEAR(cv.c2, c.c2, 1e-9);
        // The flat direction, with curvature c1 = 0, runs along the cylinder's height.
        EXPECT_NEAR(cv.pdir[2], 1.0, 1e-12);
    }
}

TEST(RecUv, SideUIsPastOneHalfForNegativeXAndPlatesUseTheRadius)
{
    RecSolid s(kRound);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    struct Case {
        double pt[3], dir[3];
        // On the side u is 0 at +y, 0.25 at +x and 0.75 at -x, and v is the height over 2. On the
        // base v is one minus the radius, 1 - 0.25 = 0.75.
        double u, v;
    } cases[] = {
        { { -5, 0, 0.5 }, { 1, 0, 0 }, 0.75, 0.25 },
        { { 5, 0, 1.5 }, { -1, 0, 0 }, 0.25, 0.75 },
        { { 0, 5, 1 }, { 0, -1, 0 }, 0.0, 0.5 },
        { { 0, -0.5, 5 }, { 0, 0, -1 }, 0.5, 0.5 },   /* top, radius 0.5 */
        { { 0.25, 0, -5 }, { 0, 0, 1 }, 0.25, 0.75 }, /* base, radius 0.25 */
    };
    for (const Case &c : cases) {
        shot.aim(c.pt, c.dir);
        std::vector<struct seg *> segs = shot.shoot(s);
        ASSERT_EQ(segs.size(), 1u);
        struct hit *h = &segs[0]->seg_in;
        s.row()->ft_norm(h, &s.st, &shot.ap.a_ray);
        struct hit_uv uv;
        s.row()->ft_uv(&shot.ap, &s.st, h, &uv);
        EXPECT_NEAR(uv.u, c.u, 1e-12);
        EXPECT_NEAR(uv.v, c.v, 1e-12);
        EXPECT_EQ(uv.du, 0.0);
    }
}

TEST(RecVshot, MatchesTheSingleRaySlot)
{
    RecSolid s(kTilted);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    uint64_t seed = 9;
    const int n = 200;
    std::vector<struct xray> rays(n);
    std::vector<struct xray *> rps(n);
    std::vector<struct soltab *> stps(n, &s.st);
    std::vector<struct seg> segs(n);
    for (int i = 0; i < n; i++) {
        memset(&rays[i], 0, sizeof(rays[i]));
        rays[i].magic = RT_RAY_MAGIC;
        for (int k = 0; k < 3; k++) {
            rays[i].r_pt[k] = prim_rand(&seed, -6, 6);
            rays[i].r_dir[k] = prim_rand(&seed, s.st.st_min[k], s.st.st_max[k]) - rays[i].r_pt[k];
        }
        kn_vec_unitize(rays[i].r_dir);
        rps[i] = &rays[i];
        memset(&segs[i], 0, sizeof(segs[i]));
    }
    stps[1] = NULL;
    // A non-null pointer is planted so that the slot has to clear it; a segment left at zero would
    // pass without being touched.
    segs[1].seg_stp = (struct soltab *)&segs[1];
    s.row()->ft_vshot(stps.data(), rps.data(), segs.data(), n, &shot.ap);
    EXPECT_EQ(segs[1].seg_stp, nullptr); /* a null solid is a miss */
    for (int i = 0; i < n; i++) {
        if (i == 1)
            continue;
        shot.ap.a_ray = rays[i];
        std::vector<struct seg *> one = shot.shoot(s);
        if (one.empty()) {
            EXPECT_EQ(segs[i].seg_stp, nullptr);
            continue;
        }
        EXPECT_EQ(segs[i].seg_stp, &s.st);
        EXPECT_EQ(segs[i].seg_in.hit_magic, RT_HIT_MAGIC);
        // Distances are compared exactly, not within a tolerance: both slots must arrive at the
        // same doubles for the same ray.
        EXPECT_EQ(segs[i].seg_in.hit_dist, one[0]->seg_in.hit_dist);
        EXPECT_EQ(segs[i].seg_out.hit_dist, one[0]->seg_out.hit_dist);
        EXPECT_EQ(segs[i].seg_out.hit_surfno, one[0]->seg_out.hit_surfno);
    }
}

} // namespace
