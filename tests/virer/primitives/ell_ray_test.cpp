/*
 * ell_ray_test.cpp: the ellipsoid row's ray slots against closed forms:
 * hit distances of rays through the (3, 2, 1) ellipsoid, hit points that
 * satisfy the ellipsoid's equation on a rotated and moved one, normals
 * along the gradient, the principal curvatures at the end of A, surface
 * parameters at the axis ends, and the preparation's hand-over to the
 * sphere row and its refusals.
 */
#include <math.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ku/log.h"
#include "kn/mat.h"
#include "kt_fatal.h"
#include "ell_ray_test_util.h"

namespace {

const double kO[3] = { 0, 0, 0 };
// The half-lengths 3, 2 and 1 all differ, so a result that mixes up two axes gives a wrong number.
// Their squares 9, 4 and 1 are what the curvature test divides by and what the zero-length message
// prints.
const double kA[3] = { 3, 0, 0 }, kB[3] = { 0, 2, 0 }, kC[3] = { 0, 0, 1 };

// Expected distances follow from the start point and the half-length along the ray. A start at x =
// -10 with A = 3 enters at 10 - 3 = 7 and leaves at 10 + 3 = 13. Distances are signed, so a start
// at the centre gives -3 and 3. One prepared solid serves all the rays, while each ray gets its
// own RayShot, because shoot() returns everything still on that request's list.
TEST(EllRay, DistancesThroughTheAxisAlignedEllipsoid)
{
    struct Case {
        double pt[3], dir[3];
        int nseg;
        double in, out;
    } cases[] = {
        { { -10, 0, 0 }, { 1, 0, 0 }, 1, 7, 13 },  /* through the centre along A */
        { { 0, 0, 0 }, { 1, 0, 0 }, 1, -3, 3 },    /* from inside */
        { { 0, -10, 0 }, { 0, 1, 0 }, 1, 8, 12 },  /* along B */
        { { 0, 0, 5 }, { 0, 0, -1 }, 1, 4, 6 },    /* along -C */
        { { -10, 5, 0 }, { 1, 0, 0 }, 0, 0, 0 },   /* passes outside */
        { { 10, 0, 0 }, { 1, 0, 0 }, 1, -13, -7 }, /* behind: still reported */
    };
    RaySolid s(kO, kA, kB, kC);
    ASSERT_EQ(0, s.prep());
    EXPECT_EQ(&OBJ[ID_ELL], s.st.st_functab);
    for (const Case &c : cases) {
        RayShot shot;
        shot.aim(c.pt, c.dir);
        // Starts at -1 so that a result left unset cannot pass for a miss, which returns 0.
        int r = -1;
        std::vector<struct seg *> segs = shot.shoot(s, &r);
        // The shot returns the number of hits, two for each segment, not the number of segments.
        EXPECT_EQ(2 * c.nseg, r);
        ASSERT_EQ((size_t)c.nseg, segs.size());
        // A miss leaves the vector empty, so segs[0] must not be read.
        if (!c.nseg)
            continue;
        EXPECT_NEAR(c.in, segs[0]->seg_in.hit_dist, 1e-12);
        EXPECT_NEAR(c.out, segs[0]->seg_out.hit_dist, 1e-12);
        EXPECT_EQ(&s.st, segs[0]->seg_stp);
        EXPECT_EQ(0, segs[0]->seg_in.hit_surfno);
        EXPECT_EQ(RT_HIT_MAGIC, segs[0]->seg_out.hit_magic);
    }
}

// The ray runs along x at height z = 1, exactly |C|, and touches the surface only at (0, 0, 1), 8
// units from its start at x = -8. Half-lengths of 4, 2 and 1 have squares and reciprocals that a
// double holds exactly, so rounding need not turn the touch into a miss or a short chord. That is
// also why A is not the 3 used elsewhere.
TEST(EllRay, TangentRayGivesAZeroLengthSegment)
{
    const double a[3] = { 4, 0, 0 }, b[3] = { 0, 2, 0 }, c[3] = { 0, 0, 1 };
    RaySolid s(kO, a, b, c);
    ASSERT_EQ(0, s.prep());
    RayShot shot;
    const double pt[3] = { -8, 0, 1 }, dir[3] = { 1, 0, 0 };
    shot.aim(pt, dir);
    std::vector<struct seg *> segs = shot.shoot(s);
    ASSERT_EQ(1u, segs.size());
    EXPECT_DOUBLE_EQ(8.0, segs[0]->seg_in.hit_dist);
    EXPECT_DOUBLE_EQ(8.0, segs[0]->seg_out.hit_dist);
}

/* (p - V) in the frame of the semi-axes, squared lengths summed: 1 on the
 * surface. */
double ell_equation(const double p[3], const double v[3], const double *ax[3])
{
    // Each term is the square of the coordinate of p along one axis, counted in lengths of that
    // axis. For p = V + A with |A| = 5, d is 25 and l2 is 25, so the term is 625 / 625 = 1 and the
    // other two are 0. The sum is below 1 inside and above 1 outside.
    double sum = 0;
    for (int i = 0; i < 3; i++) {
        double d = 0, l2 = KN_MAGSQ(ax[i]);
        for (int k = 0; k < 3; k++)
            d += (p[k] - v[k]) * ax[i][k];
        sum += d * d / (l2 * l2);
    }
    return sum;
}

TEST(EllRay, HitsLieOnTheSurfaceWithNormalsAlongTheGradient)
{
    mat_t rot;
    // A rotation keeps lengths and right angles, so the axes still pass the preparation's
    // perpendicularity checks although they are no longer aligned with x, y and z.
    kn_mat_angles(rot, 25, -40, 70);
    const double a0[3] = { 5, 0, 0 }, b0[3] = { 0, 3, 0 }, c0[3] = { 0, 0, 1.5 };
    double a[3], b[3], c[3];
    KN_MAT3X3VEC(a, rot, a0);
    KN_MAT3X3VEC(b, rot, b0);
    KN_MAT3X3VEC(c, rot, c0);
    const double v[3] = { 10, -4, 7 };
    const double *ax[3] = { a, b, c };
    RaySolid s(v, a, b, c);
    ASSERT_EQ(0, s.prep());

    // The fixed seed repeats the same engine sequence on each run. The standard leaves the
    // distribution's mapping to the library, so the exact number of hits may differ between
    // platforms, and the check after the loop only asks for more than 100 of 300.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    int hits = 0;
    for (int i = 0; i < 300; i++) {
        double pt[3], dir[3];
        for (int k = 0; k < 3; k++) {
            pt[k] = v[k] + 20 * u(rng);
            // The target lies within 2 of V on each coordinate while C is only 1.5 long, so some
            // rays may miss and are skipped below.
            dir[k] = v[k] + 2 * u(rng) - pt[k]; /* roughly at the centre */
        }
        RayShot shot;
        shot.aim(pt, dir);
        std::vector<struct seg *> segs = shot.shoot(s);
        if (segs.empty())
            continue;
        hits++;
        for (struct hit *h : { &segs[0]->seg_in, &segs[0]->seg_out }) {
            // The normal slot must run before hit_point and hit_normal are read; up to here the
            // test has used only what the shot itself delivers.
            s.norm(h, &shot.ap.a_ray);
            EXPECT_NEAR(1.0, ell_equation(h->hit_point, v, ax), 1e-9);
            /* The gradient of the equation, made unit. */
            double g[3] = { 0, 0, 0 };
            // Differentiating the sum of (d / l2)^2 gives 2 d / l2^2 times the axis. The factor 2
            // is left out because g is made unit afterwards.
            for (int j = 0; j < 3; j++) {
                double d = 0, l2 = KN_MAGSQ(ax[j]);
                for (int k = 0; k < 3; k++)
                    d += (h->hit_point[k] - v[k]) * ax[j][k];
                for (int k = 0; k < 3; k++)
                    g[k] += d / (l2 * l2) * ax[j][k];
            }
            kn_vec_unitize(g);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(g[k], h->hit_normal[k], 1e-9);
        }
        /* Entry faces the ray, exit faces away. */
        EXPECT_LT(KN_VDOT(segs[0]->seg_in.hit_normal, shot.ap.a_ray.r_dir), 0);
        EXPECT_GT(KN_VDOT(segs[0]->seg_out.hit_normal, shot.ap.a_ray.r_dir), 0);
    }
    // Misses skip the checks, so without this count the test would also pass if no ray hit at all.
    EXPECT_GT(hits, 100);
}

// The order is shot, normal, curvature: the hit comes from the shot and is completed by the normal
// slot before the curvature slot receives it. Near V + A the surface along y is x = 3 sqrt(1 - y^2
// / 4), about 3 - 3 y^2 / 8, whose second derivative is -3/4. Along z the same step gives -3 / 1 =
// -3. Both are negative because the surface bends away from the outward normal.
TEST(EllRay, CurvaturesAtTheEndOfA)
{
    RaySolid s(kO, kA, kB, kC);
    ASSERT_EQ(0, s.prep());
    RayShot shot;
    const double pt[3] = { 10, 0, 0 }, dir[3] = { -1, 0, 0 };
    shot.aim(pt, dir);
    std::vector<struct seg *> segs = shot.shoot(s);
    ASSERT_EQ(1u, segs.size());
    struct hit *h = &segs[0]->seg_in;
    s.norm(h, &shot.ap.a_ray);
    EXPECT_NEAR(1.0, h->hit_normal[0], 1e-12); /* A / |A| */
    struct hit_curvature cv;
    s.curve(&cv, h);
    EXPECT_NEAR(-0.75, cv.c1, 1e-12); /* -|A| / |B|^2, along B */
    EXPECT_NEAR(-3.0, cv.c2, 1e-12);  /* -|A| / |C|^2 */
    // A principal direction has no preferred sign, so +y and -y are both accepted.
    EXPECT_NEAR(1.0, fabs(cv.pdir[1]), 1e-12);
}

// Going from A towards B, u grows from 0 through 0.25 at V + B to 0.5 at V - A, while v runs from
// 0 at V - C to 1 at V + C. On the C axis the components along A and B vanish and leave no angle,
// so a u of -1 in the table marks a value that is not compared.
TEST(EllRay, SurfaceParametersAtTheAxisEnds)
{
    struct Case {
        double pt[3], dir[3];
        double u, v;
    } cases[] = {
        { { 10, 0, 0 }, { -1, 0, 0 }, 0.0, 0.5 },  /* V + A */
        { { 0, 10, 0 }, { 0, -1, 0 }, 0.25, 0.5 }, /* V + B */
        { { -10, 0, 0 }, { 1, 0, 0 }, 0.5, 0.5 },  /* V - A */
        { { 0, 0, 10 }, { 0, 0, -1 }, -1, 1.0 },   /* V + C: u undefined */
        { { 0, 0, -10 }, { 0, 0, 1 }, -1, 0.0 },   /* V - C */
    };
    RaySolid s(kO, kA, kB, kC);
    ASSERT_EQ(0, s.prep());
    for (const Case &c : cases) {
        RayShot shot;
        shot.aim(c.pt, c.dir);
        // The request is zeroed when built and aim() leaves the beam alone, so without these two
        // values the expected spread would be 0 and du and dv would prove nothing.
        shot.ap.a_beam_radius = 0.5;
        shot.ap.a_beam_divergence = 0.1;
        std::vector<struct seg *> segs = shot.shoot(s);
        ASSERT_EQ(1u, segs.size());
        struct hit *h = &segs[0]->seg_in;
        s.norm(h, &shot.ap.a_ray);
        struct hit_uv uv;
        s.uv(&shot.ap, h, &uv);
        if (c.u >= 0)
            EXPECT_NEAR(c.u, uv.u, 1e-12);
        EXPECT_NEAR(c.v, uv.v, 1e-12);
        // Beam radius at the hit over the circumference of the bounding sphere, whose radius is
        // the longest half-length, 3. From (10, 0, 0) the hit is at 7, so the spread is (0.5 +
        // 0.7) / (6 pi), about 0.0637.
        double spread = (0.5 + 0.1 * h->hit_dist) / (2 * M_PI * 3.0);
        EXPECT_NEAR(spread, uv.du, 1e-15);
        EXPECT_NEAR(spread, uv.dv, 1e-15);
    }
}

TEST(EllRay, PreparationSetsTheBounds)
{
    // V lies off the origin, so the box must be V plus and minus the half-lengths: x from 1 - 3 =
    // -2 to 4, y from 2 - 2 = 0 to 4, and z up to 3 + 1 = 4.
    const double v[3] = { 1, 2, 3 };
    RaySolid s(v, kA, kB, kC);
    ASSERT_EQ(0, s.prep());
    EXPECT_DOUBLE_EQ(3.0, s.st.st_aradius);
    EXPECT_DOUBLE_EQ(3.0, s.st.st_bradius);
    EXPECT_DOUBLE_EQ(-2.0, s.st.st_min[0]);
    EXPECT_DOUBLE_EQ(4.0, s.st.st_max[0]);
    EXPECT_DOUBLE_EQ(0.0, s.st.st_min[1]);
    EXPECT_DOUBLE_EQ(4.0, s.st.st_max[2]);
    EXPECT_DOUBLE_EQ(1.0, s.st.st_center[0]);
}

// The solid starts as ID_ELL, and the ellipsoid's preparation itself changes the id and the row
// when the three lengths agree. Callers must therefore read st_id and st_functab again after
// preparing, as RaySolid does when it picks the slot that frees st_specific.
TEST(EllRay, EqualAxesGoToTheSphereRow)
{
    const double a[3] = { 2, 0, 0 }, b[3] = { 0, 2, 0 }, c[3] = { 0, 0, 2 };
    RaySolid s(kO, a, b, c);
    ASSERT_EQ(0, s.prep());
    EXPECT_EQ(ID_SPH, s.st.st_id);
    EXPECT_EQ(&OBJ[ID_SPH], s.st.st_functab);
    // This cast is valid only because the solid now belongs to the sphere row, as the two checks
    // above establish.
    EXPECT_DOUBLE_EQ(2.0, ((struct sph_specific *)s.st.st_specific)->radius);
}

// A and B stay good and only C changes. With C = (0, 0.3, 1) the product B.C is 0.6 and A.C is 0;
// with (0.2, 0, 1) it is the other way round. The zero C must bring a complaint from the sphere's
// preparation as well as the ellipsoid's, which is what a messages value of 2 stands for.
TEST(EllRay, PreparationRefusesBadAxes)
{
    struct Case {
        double c[3];
        const char *message;
        int messages;
    } cases[] = {
        { { 0, 0.3, 1 }, "rt_ell_prep():  ell(e1) B not perpendicular to C, f=", 1 },
        { { 0.2, 0, 1 }, "rt_ell_prep():  ell(e1) A not perpendicular to C, f=", 1 },
        { { 0, 0, 0 }, "rt_ell_prep():  ell(e1) zero length A(9), B(4), or C(0) vector\n", 2 },
    };
    for (const Case &c : cases) {
        RaySolid s(kO, kA, kB, c.c);
        kt::LogCapture log;
        EXPECT_EQ(1, s.prep());
        // A refusal must leave this null, since RaySolid's destructor calls a free slot for any
        // other value.
        EXPECT_EQ(nullptr, s.st.st_specific);
        EXPECT_NE(std::string::npos, log.text.find(c.message)) << log.text;
        if (c.messages == 2)
            EXPECT_NE(std::string::npos, log.text.find("rt_sph_prep():  sph(e1) zero length"));
    }
}

// The three entries cover a hit, a miss (y = 5 lies beyond |B| = 2) and a null solid. The third
// ray copies the first, which hits, so only the null pointer can keep its segment unfilled.
TEST(EllRay, VectorShotFillsOneSegmentPerRay)
{
    RaySolid s(kO, kA, kB, kC);
    ASSERT_EQ(0, s.prep());
    struct xray r[3];
    memset(r, 0, sizeof(r));
    KN_VSET(r[0].r_pt, -10, 0, 0);
    KN_VSET(r[0].r_dir, 1, 0, 0);
    KN_VSET(r[1].r_pt, -10, 5, 0);
    KN_VSET(r[1].r_dir, 1, 0, 0);
    r[2] = r[0];
    struct soltab *stps[3] = { &s.st, &s.st, nullptr };
    struct xray *rps[3] = { &r[0], &r[1], &r[2] };
    struct seg segs[3];
    memset(segs, 0, sizeof(segs));
    // Preset to a real solid, so that finding null afterwards proves that the shot wrote the miss.
    segs[1].seg_stp = &s.st;
    // A marker value that must survive, showing that an entry without a solid is left alone.
    segs[2].seg_in.hit_dist = 42;
    rt_ell_vshot(stps, rps, segs, 3, nullptr);
    EXPECT_EQ(&s.st, segs[0].seg_stp);
    EXPECT_DOUBLE_EQ(7.0, segs[0].seg_in.hit_dist);
    EXPECT_DOUBLE_EQ(13.0, segs[0].seg_out.hit_dist);
    EXPECT_EQ(nullptr, segs[1].seg_stp);
    EXPECT_DOUBLE_EQ(42.0, segs[2].seg_in.hit_dist);
}

TEST(EllRay, PrintAndNullListHead)
{
    RaySolid s(kO, kA, kB, kC);
    ASSERT_EQ(0, s.prep());
    {
        kt::LogCapture log;
        rt_ell_print(&s.st);
        EXPECT_NE(std::string::npos, log.text.find("S o R"));
        EXPECT_NE(std::string::npos, log.text.find("invRSSR"));
    }
    RayShot shot;
    const double pt[3] = { -10, 0, 0 }, dir[3] = { 1, 0, 0 };
    shot.aim(pt, dir);
    std::string msg;
    // A null list head has to end in the fatal handler and not in a return code; the message is
    // then checked to come from an assertion.
    EXPECT_TRUE(
        kt::raises_fatal([&] { rt_ell_shot(&s.st, &shot.ap.a_ray, &shot.ap, nullptr); }, &msg));
    EXPECT_NE(std::string::npos, msg.find("KU_ASSERT failure"));
}

} // namespace

namespace {

// Comparing the pointers shows which functions a row holds, and the calls below show that they
// work together when reached only through st_functab.
TEST(EllRay, RowsCarryTheRaySlots)
{
    const struct rt_functab &ell = OBJ[ID_ELL], &sph = OBJ[ID_SPH];
    EXPECT_EQ(1, ell.ft_use_rpp);
    EXPECT_EQ(0, sph.ft_use_rpp);
    EXPECT_EQ(rt_ell_prep, ell.ft_prep);
    EXPECT_EQ(rt_sph_prep, sph.ft_prep);
    EXPECT_EQ(rt_ell_vshot, ell.ft_vshot);
    EXPECT_EQ(rt_sph_vshot, sph.ft_vshot);

    /* Through the rows alone, as the loader and the shooter go. */
    RaySolid s(kO, kA, kB, kC);
    ASSERT_EQ(0, s.st.st_functab->ft_prep(&s.st, &s.in, NULL));
    RayShot shot;
    const double pt[3] = { -10, 0, 0 }, dir[3] = { 1, 0, 0 };
    shot.aim(pt, dir);
    // Must stop the test on failure: with an empty list, forw would lead back to the head itself
    // and not to a segment.
    ASSERT_EQ(2, s.st.st_functab->ft_shot(&s.st, &shot.ap.a_ray, &shot.ap, &shot.seghead));
    struct seg *segp = (struct seg *)shot.seghead.l.forw;
    s.st.st_functab->ft_norm(&segp->seg_in, &s.st, &shot.ap.a_ray);
    // The ray enters at V - A = (-3, 0, 0), so the normal is -x and u is 0.5, while the curvature
    // equals that at V + A by symmetry.
    EXPECT_DOUBLE_EQ(-1.0, segp->seg_in.hit_normal[0]);
    struct hit_curvature cv;
    s.st.st_functab->ft_curve(&cv, &segp->seg_in, &s.st);
    EXPECT_NEAR(-0.75, cv.c1, 1e-12);
    struct hit_uv uv;
    s.st.st_functab->ft_uv(&shot.ap, &s.st, &segp->seg_in, &uv);
    EXPECT_NEAR(0.5, uv.u, 1e-12);

    const double a2[3] = { 2, 0, 0 }, c2[3] = { 0, 0, 2 };
    RaySolid round(kO, a2, kB, c2);
    // All three lengths are 2 here, so this call replaces the row it was reached through. The shot
    // below goes through st_functab afresh and lands in the sphere's slot.
    ASSERT_EQ(0, round.st.st_functab->ft_prep(&round.st, &round.in, NULL));
    EXPECT_EQ(&sph, round.st.st_functab);
    RayShot shot2;
    shot2.aim(pt, dir);
    EXPECT_EQ(2,
              round.st.st_functab->ft_shot(&round.st, &shot2.ap.a_ray, &shot2.ap, &shot2.seghead));
}

} // namespace
