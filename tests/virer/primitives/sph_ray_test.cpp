/*
 * sph_ray_test.cpp: the sphere row's ray slots against closed forms: the
 * radius-2 sphere's hit distances (through, from the centre, on the
 * surface, pointing away, touching), normals and curvatures at every hit,
 * surface parameters, and when the preparation takes an ellipsoid over.
 */
#include <math.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ku/log.h"
#include "kt_fatal.h"
#include "ell_ray_test_util.h"

namespace {

// Shoots rays at solids prepared through RaySolid and compares the results with values worked out
// from the sphere's equation. Where hits are examined, the solid is prepared first, a RayShot is
// aimed and shot, and norm runs on a hit before its point or normal is read or curve or uv is
// called. The shared vectors describe a radius-2 sphere at the origin, and tests that need another
// shape bring their own axes. Refusals, the vector shot and the printout go through the rt_sph
// functions directly, with messages caught by kt::LogCapture.
const double kO[3] = { 0, 0, 0 };
const double kA[3] = { 2, 0, 0 }, kB[3] = { 0, 2, 0 }, kC[3] = { 0, 0, 2 };

TEST(SphRay, DistancesOfTheRadiusTwoSphere)
{
    // Distances are true lengths even for the diagonal, whose direction is not a unit vector: the
    // centre is sqrt(300) away, so the hits lie 2 before and 2 after that. An entry behind the
    // start keeps its negative distance, -2 from the centre. A ray that only touches, or that
    // leaves from the surface, counts as a miss.
    struct Case {
        const char *what;
        double pt[3], dir[3];
        int nseg;
        double in, out;
    } cases[] = {
        { "through", { -10, 0, 0 }, { 1, 0, 0 }, 1, 8, 12 },
        { "from the centre", { 0, 0, 0 }, { 1, 0, 0 }, 1, -2, 2 },
        { "diagonal", { -10, -10, -10 }, { 1, 1, 1 }, 1, sqrt(300.0) - 2, sqrt(300.0) + 2 },
        { "pointing away", { -10, 0, 0 }, { -1, 0, 0 }, 0, 0, 0 },
        { "touching", { -10, 2, 0 }, { 1, 0, 0 }, 0, 0, 0 },
        { "passing by", { -10, 3, 0 }, { 1, 0, 0 }, 0, 0, 0 },
        { "on the surface, inward", { -2, 0, 0 }, { 1, 0, 0 }, 1, 0, 4 },
        { "on the surface, outward", { 2, 0, 0 }, { 1, 0, 0 }, 0, 0, 0 },
    };
    // Both ids run the same table because an ellipsoid with equal axes is taken over by the sphere
    // row, which the check of st_id confirms.
    for (int id : { ID_SPH, ID_ELL }) {
        RaySolid s(kO, kA, kB, kC, id);
        ASSERT_EQ(0, s.prep());
        EXPECT_EQ(ID_SPH, s.st.st_id);
        for (const Case &c : cases) {
            RayShot shot;
            shot.aim(c.pt, c.dir);
            // Starts at -1 so that a result never written cannot pass for the 0 of a miss. A hit
            // returns 2, one for each end of the segment.
            int r = -1;
            std::vector<struct seg *> segs = shot.shoot(s, &r);
            EXPECT_EQ(2 * c.nseg, r) << c.what;
            ASSERT_EQ((size_t)c.nseg, segs.size()) << c.what;
            if (!c.nseg)
                continue;
            EXPECT_NEAR(c.in, segs[0]->seg_in.hit_dist, 1e-12) << c.what;
            EXPECT_NEAR(c.out, segs[0]->seg_out.hit_dist, 1e-12) << c.what;
            EXPECT_EQ(&s.st, segs[0]->seg_stp);
        }
    }
}

TEST(SphRay, NormalAtTheEntryPoint)
{
    RaySolid s(kO, kA, kB, kC, ID_SPH);
    ASSERT_EQ(0, s.prep());
    RayShot shot;
    const double pt[3] = { -10, 0, 0 }, dir[3] = { 1, 0, 0 };
    shot.aim(pt, dir);
    std::vector<struct seg *> segs = shot.shoot(s);
    ASSERT_EQ(1u, segs.size());
    s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
    EXPECT_DOUBLE_EQ(-2.0, segs[0]->seg_in.hit_point[0]);
    EXPECT_DOUBLE_EQ(-1.0, segs[0]->seg_in.hit_normal[0]);
    EXPECT_DOUBLE_EQ(0.0, segs[0]->seg_in.hit_normal[1]);
    EXPECT_DOUBLE_EQ(0.0, segs[0]->seg_in.hit_normal[2]);
}

TEST(SphRay, NormalsAndCurvaturesAtRandomHits)
{
    const double v[3] = { 3, -1, 4 };
    const double a[3] = { 1.5, 0, 0 }, b[3] = { 0, 1.5, 0 }, c[3] = { 0, 0, 1.5 };
    RaySolid s(v, a, b, c, ID_SPH);
    ASSERT_EQ(0, s.prep());
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    int hits = 0;
    for (int i = 0; i < 200; i++) {
        double pt[3], dir[3];
        for (int k = 0; k < 3; k++) {
            pt[k] = v[k] + 10 * u(rng);
            // The ray is aimed at a random point of a cube reaching 1 from the centre on each
            // axis. Its corners are about 1.73 away, outside the radius 1.5, so some rays may miss
            // and are skipped.
            dir[k] = v[k] + u(rng) - pt[k];
        }
        RayShot shot;
        shot.aim(pt, dir);
        std::vector<struct seg *> segs = shot.shoot(s);
        if (segs.empty())
            continue;
        hits++;
        struct hit *h = &segs[0]->seg_out;
        s.norm(h, &shot.ap.a_ray);
        double rel[3];
        KN_VSUB2(rel, h->hit_point, v);
        EXPECT_NEAR(1.5, KN_MAGNITUDE(rel), 1e-12);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(rel[k] / 1.5, h->hit_normal[k], 1e-12);
        struct hit_curvature cv;
        s.curve(&cv, h);
        // Both curvatures are -1/radius, negative because the surface bends away from its outward
        // normal. As they are equal, pdir may be any unit vector at right angles to the normal,
        // and just that is checked.
        EXPECT_DOUBLE_EQ(-1 / 1.5, cv.c1);
        EXPECT_DOUBLE_EQ(-1 / 1.5, cv.c2);
        EXPECT_NEAR(1.0, KN_MAGNITUDE(cv.pdir), 1e-12);
        EXPECT_NEAR(0.0, KN_VDOT(cv.pdir, h->hit_normal), 1e-12);
    }
    // Misses are skipped above, so without this count the loop could pass with hardly a hit
    // examined.
    EXPECT_GT(hits, 50);
}

TEST(SphRay, SurfaceParameters)
{
    RaySolid s(kO, kA, kB, kC, ID_SPH);
    ASSERT_EQ(0, s.prep());
    // u is the turn about z as a fraction of a circle: 0 at +x, 0.25 at +y, 0.75 at -y. v is 0.5
    // on the equator and 1 at +z. At the pole u has no definite value, and -1 marks it as not to
    // be compared.
    struct Case {
        double pt[3], dir[3];
        double u, v;
    } cases[] = {
        { { 10, 0, 0 }, { -1, 0, 0 }, 0.0, 0.5 },
        { { 0, 10, 0 }, { 0, -1, 0 }, 0.25, 0.5 },
        { { 0, -10, 0 }, { 0, 1, 0 }, 0.75, 0.5 },
        { { 0, 0, 10 }, { 0, 0, -1 }, -1, 1.0 },
    };
    for (const Case &c : cases) {
        RayShot shot;
        shot.aim(c.pt, c.dir);
        shot.ap.a_beam_radius = 1.0;
        std::vector<struct seg *> segs = shot.shoot(s);
        ASSERT_EQ(1u, segs.size());
        s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
        struct hit_uv uv;
        s.uv(&shot.ap, &segs[0]->seg_in, &uv);
        if (c.u >= 0)
            EXPECT_NEAR(c.u, uv.u, 1e-12);
        EXPECT_NEAR(c.v, uv.v, 1e-12);
        // The beam radius 1 is divided by the circumference 2 * pi * 2, which gives about 0.0796.
        EXPECT_NEAR(1.0 / (2 * M_PI * 2.0), uv.du, 1e-15);
    }
}

TEST(SphRay, WhichEllipsoidsArePreparedAsSpheres)
{
    // b2 is the squared length of B, while A and C have 4. A difference of 1e-7 still counts as
    // equal, and 0.001 leaves the solid an ellipsoid, with nothing logged either way.
    struct Case {
        double b2;
        bool sphere;
    } cases[] = { { 4.0, true }, { 4.0 + 1e-7, true }, { 4.001, false } };
    for (const Case &c : cases) {
        const double b[3] = { 0, sqrt(c.b2), 0 };
        RaySolid s(kO, kA, b, kC, ID_ELL);
        kt::LogCapture log;
        ASSERT_EQ(0, s.prep()) << c.b2;
        EXPECT_EQ(c.sphere ? ID_SPH : ID_ELL, s.st.st_id) << c.b2;
        EXPECT_EQ(c.sphere ? &OBJ[ID_SPH] : &OBJ[ID_ELL], s.st.st_functab);
        EXPECT_EQ("", log.text);
    }
    /* The radius comes from A, also when A is a little longer. */
    const double a[3] = { 2.00000005, 0, 0 };
    RaySolid s(kO, a, kB, kC, ID_SPH);
    ASSERT_EQ(0, s.prep());
    EXPECT_EQ(2.00000005, ((struct sph_specific *)s.st.st_specific)->radius);
    EXPECT_EQ(2.00000005, s.st.st_aradius);
}

TEST(SphRay, PreparationRefusesBadAxes)
{
    const double tilted[3] = { 0, 0.3, sqrt(4.0 - 0.09) }; /* |C| = 2, leaning towards B */
    RaySolid s(kO, kA, kB, tilted, ID_SPH);
    kt::LogCapture log;
    // All three axes have length 2 but B dot C is 0.6, so it is the right-angle test that refuses.
    // No specific data may be left on the solid afterwards.
    EXPECT_EQ(1, rt_sph_prep(&s.st, &s.in, NULL));
    EXPECT_NE(std::string::npos,
              log.text.find("rt_sph_prep():  sph(e1) B not perpendicular to C, f="))
        << log.text;
    EXPECT_EQ(ID_SPH, s.st.st_id);
    EXPECT_EQ(nullptr, s.st.st_specific);
}

TEST(SphRay, VectorShotAndPrint)
{
    RaySolid s(kO, kA, kB, kC, ID_SPH);
    ASSERT_EQ(0, s.prep());
    struct xray r[2];
    memset(r, 0, sizeof(r));
    KN_VSET(r[0].r_pt, -10, 0, 0);
    KN_VSET(r[0].r_dir, 1, 0, 0);
    KN_VSET(r[1].r_pt, -10, 0, 0);
    KN_VSET(r[1].r_dir, -1, 0, 0);
    struct soltab *stps[2] = { &s.st, &s.st };
    struct xray *rps[2] = { &r[0], &r[1] };
    struct seg segs[2];
    memset(segs, 0, sizeof(segs));
    // The arrays run in parallel: ray i is shot at solid i and fills segment i. A miss shows as a
    // null seg_stp.
    rt_sph_vshot(stps, rps, segs, 2, nullptr);
    EXPECT_DOUBLE_EQ(8.0, segs[0].seg_in.hit_dist);
    EXPECT_DOUBLE_EQ(12.0, segs[0].seg_out.hit_dist);
    EXPECT_EQ(nullptr, segs[1].seg_stp);

    kt::LogCapture log;
    rt_sph_print(&s.st);
    EXPECT_NE(std::string::npos, log.text.find("Rad 2\nRadsq 4\nInvrad 0.5\n")) << log.text;
    EXPECT_NE(std::string::npos, log.text.find("S o R"));
}

} // namespace
