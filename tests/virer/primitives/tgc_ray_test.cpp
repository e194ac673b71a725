/*
 * tgc_ray_test.cpp: the cone's preparation (refusals with their messages,
 * the hand-over to the cylinder, the end exchange on a copy) and its ray
 * slots: chords against an independent inside test by bisection, normals
 * against the tangents of the ruled surface, curvature against the closed
 * form of a circular cone and the fundamental forms of the ruled side,
 * surface parameters, grazes, rays starting inside, and the vector slot
 * against the single-ray slot.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/rec.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tgc_ray.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

// Spreads the 18 numbers over V, H, A, B, C and D, three to a vector: index i goes to vector i /
// 3, component i % 3. Index 12 is therefore C's x, which the cylinder hand-over test nudges.
struct rt_tgc_internal make_tgc(const double vals[18])
{
    struct rt_tgc_internal t;
    // Zeroing comes before the magic and the vectors are set, so any member not assigned here
    // reads as zero and not as stack garbage.
    memset(&t, 0, sizeof(t));
    t.magic = RT_TGC_INTERNAL_MAGIC;
    double *dst[6] = { t.v, t.h, t.a, t.b, t.c, t.d };
    for (int i = 0; i < 18; i++)
        dst[i / 3][i % 3] = vals[i];
    return t;
}

struct TgcSolid : PrimSolid {
    explicit TgcSolid(const double vals[18], int id = ID_TGC)
        : PrimSolid(id, rec_of(vals), sizeof(struct rt_tgc_internal))
    {}
    // Runs while the base class is still being constructed, so it is static and touches no member.
    // The thread-local record keeps the returned pointer valid after the call, but the next call
    // on the same thread overwrites what it points to.
    static const struct rt_tgc_internal *rec_of(const double vals[18])
    {
        static thread_local struct rt_tgc_internal t;
        t = make_tgc(vals);
        return &t;
    }
    // The record the solid was built with, as the internal form still holds it. The exchange test
    // compares it before and after the preparation.
    struct rt_tgc_internal *rec()
    {
        return (struct rt_tgc_internal *)in.idb_ptr;
    }
};

/* Independent geometry of a stored cone: the cross-section at height z
 * along the end-plane normal is the ellipse V + zH + cos A(z) + sin B(z). */
struct ConeGeom {
    struct rt_tgc_internal t;
    vect_t n; /* unit normal of the end planes */
    explicit ConeGeom(const double vals[18]) : t(make_tgc(vals))
    {
        // The end planes are parallel, so either end's pair of semi-axes gives the normal. A
        // pointed or line-shaped base makes A x B zero, and C x D then takes over.
        KN_VCROSS(n, t.a, t.b);
        if (KN_MAGSQ(n) == 0)
            KN_VCROSS(n, t.c, t.d);
        kn_vec_unitize(n);
        // Turns n to the side H points to, so that z runs from 0 at V to 1 at V + H. In kApexBase
        // C x D points along +z while H is (0, 0, -3), so n becomes -z.
        if (KN_VDOT(n, t.h) < 0)
            KN_VREVERSE(n, n);
    }
    /* z of p and its coordinates in the section's semi-axes (unit when on
     * the rim). */
    void coords(const double *p, double *z, double *u, double *w, vect_t az, vect_t bz,
                point_t cz) const
    {
        vect_t rel;
        // Dividing by H's own share along n makes z a fraction of the height, even when H leans.
        // With H = (1, 1, 4) from the origin, a point at height 2 has z = 0.5 and its section is
        // centred on (0.5, 0.5, 2).
        KN_VSUB2(rel, p, t.v);
        *z = KN_VDOT(rel, n) / KN_VDOT(t.h, n);
        // Both semi-axes run linearly from the base's to the top's, which is what makes the side a
        // ruled surface. On kFrustum z = 0.5 gives az = (1.5, 0, 0).
        for (int k = 0; k < 3; k++) {
            az[k] = t.a[k] + *z * (t.c[k] - t.a[k]);
            bz[k] = t.b[k] + *z * (t.d[k] - t.b[k]);
            cz[k] = t.v[k] + *z * t.h[k];
        }
        vect_t d;
        KN_VSUB2(d, p, cz);
        // Dividing by the squared length turns the projection into a multiple of the semi-axis: at
        // (1.5, 0, 1) on kFrustum, u = 2.25 / 2.25 = 1. A semi-axis of zero length cannot divide,
        // so u or w becomes 0 at the section's centre and 2, which is outside the unit circle,
        // anywhere else.
        double ma = KN_MAGSQ(az), mb = KN_MAGSQ(bz);
        *u = ma > 0 ? KN_VDOT(d, az) / ma : (KN_MAGSQ(d) > 0 ? 2 : 0);
        *w = mb > 0 ? KN_VDOT(d, bz) / mb : (KN_MAGSQ(d) > 0 ? 2 : 0);
    }
    // Boundary points count as inside. The test only interpolates and compares and solves no
    // equation for the ray, so it shares no root finding with the slots it checks.
    bool inside(const double *p) const
    {
        double z, u, w;
        vect_t az, bz;
        point_t cz;
        coords(p, &z, &u, &w, az, bz, cz);
        return z >= 0 && z <= 1 && u * u + w * w <= 1;
    }
};

/* Stored cones: V, H, A, B, C, D. */
const double kFrustum[18] = { 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 1, 0 };
// An elliptical cone, 2 by 1 at the base, with both top semi-axes zero.
const double kApexTop[18] = { 1, -1, 0, 0, 0, 3, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 };
// The same solid as kApexTop told from its other end: V is that cone's apex (1, -1, 3), H runs
// back down to (1, -1, 0), and the ellipse is stored in C and D.
const double kApexBase[18] = { 1, -1, 3, 0, 0, -3, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0 };
// Both top semi-axes are half of the base's, so the ends are similar ellipses although H leans.
const double kSlanted[18] = { 0, 0, 0, 1, 0.5, 3, 0, 1.5, 0, -1, 0, 0, 0, 0.75, 0, -0.5, 0, 0 };
// The base is 3 by 0.5 and the top 0.5 by 3, so |A||D| = 9 against |C||B| = 0.25. The long axis
// changes direction on the way up, which gives the side its two lobes.
const double kQuartic[18] = { 0, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0.5, 0, 0.5, 0, 0, 0, 3, 0 };
// The ends are equal, as in a cylinder, but H is not normal to them.
const double kSlantCyl[18] = { 0, 0, 0, 1, 1, 4, 1, 0, 0, 0, 2, 0, 1, 0, 0, 0, 2, 0 };
// Only C is zero, so the top is a segment along D and the ends are dissimilar: |A||D| = 2 while
// |C||B| = 0.
const double kLineTop[18] = { 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 };

TEST(TgcPrep, InvalidRecordsAreRefusedWithTheirMessage)
{
    struct Case {
        const char *what;
        double vals[18];
        // Compared with the whole captured text, so the solid's name s1, the number format, the
        // line breaks and the absence of further messages are all part of what is checked.
        const char *msg;
    } cases[] = {
        { "zero H",
          { 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0 },
          "tgc(s1):  zero length H vector\n" },
        { "A and C zero",
          { 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 },
          "tgc(s1):  vectors A, C zero length\n" },
        { "B and D zero",
          { 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0 },
          "tgc(s1):  vectors B, D zero length\n" },
        { "both ends lines",
          { 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 },
          "tgc(s1):  Both ends degenerate\n" },
        { "H in the A-B plane",
          { 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0 },
          "tgc(s1):  H lies in A-B plane\n" },
        { "NaN H",
          { 0, 0, 0, NAN, 0, 1, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0 },
          "tgc(s1):  zero length H vector\n" },
        { "A not normal to B",
          { 0, 0, 0, 0, 0, 1, 1, 0, 0, 0.5, 1, 0, 2, 0, 0, 1, 2, 0 },
          "tgc(s1):  A not perpendicular to B, f=0.447214\ntgc: dot=0.5 / a*b=1.11803\n" },
        { "C not normal to D",
          { 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 2, 0, 0, 1, 2, 0 },
          "tgc(s1):  C not perpendicular to D, f=0.447214\ntgc: dot=2 / c*d=4.47214\n" },
        { "A not along C",
          { 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, -2, 0, 0, 0, 1, 0 },
          "tgc(s1):  A not parallel to C, f=2\n" },
        { "B not along D",
          { 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, -1, 0 },
          "tgc(s1):  B not parallel to D, f=2\n" },
    };
    // The figures in the messages can be followed by hand. For A = (1, 0, 0.5) and B = (0, 1,
    // 0)-like rows the quotient is the cosine between the two vectors: in the C and D row the dot
    // product is 2 and the lengths multiply to 2 * sqrt(5) = 4.47214, giving f=0.447214. In the
    // two rows with opposed vectors the cosine is -1, and f=2 equals 1 minus it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TgcSolid s(c.vals);
        kt::LogCapture log;
        EXPECT_EQ(s.prep(), RT_TGC_PREP_REFUSED);
        EXPECT_EQ(log.text, c.msg);
        // A refusal must leave the solid as it was: nothing prepared hangs on it and its type is
        // still the cone's.
        EXPECT_EQ(s.st.st_specific, nullptr);
        EXPECT_EQ(s.st.st_id, ID_TGC);
    }
}

TEST(TgcPrep, RightCylindersGoToTheCylinderRowWithinItsTolerance)
{
    // A and C are equal, B and D are equal, and H is normal to both ends, which is all a right
    // cylinder needs.
    double vals[18] = { 0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0 };
    {
        TgcSolid s(vals);
        EXPECT_EQ(s.prep(), 0);
        EXPECT_EQ(s.st.st_id, ID_REC);
        // The row has to change along with the id, because later calls reach the primitive's
        // functions through st_functab.
        EXPECT_EQ(s.st.st_functab, &OBJ[ID_REC]);
    }
    // C's x now differs from A's by 5e-10 of its length, which still counts as equal.
    vals[12] = 2 + 1e-9;
    {
        TgcSolid s(vals);
        EXPECT_EQ(s.prep(), 0);
        EXPECT_EQ(s.st.st_id, ID_REC);
    }
    // A difference of 5e-8 of the length is too much, so the solid stays a cone. The limit
    // therefore lies between these two steps.
    vals[12] = 2 + 1e-7;
    {
        TgcSolid s(vals);
        EXPECT_EQ(s.prep(), 0);
        EXPECT_EQ(s.st.st_id, ID_TGC);
        EXPECT_EQ(s.st.st_functab, &OBJ[ID_TGC]);
    }
    /* a slanted cylinder is a cone to the preparation */
    TgcSolid s(kSlantCyl);
    // Equal ends alone do not earn the hand-over: here H = (1, 1, 4) leans off their normal.
    EXPECT_EQ(s.prep(), 0);
    EXPECT_EQ(s.st.st_id, ID_TGC);
}

/* The end exchange happens on a copy: the caller's record is untouched and
 * the cone traces as the same cone stored apex-up. */
TEST(TgcPrep, DegenerateBaseIsExchangedOnACopy)
{
    TgcSolid down(kApexBase), up(kApexTop);
    // Taken before the preparation, since the comparison below is meant to show any write that the
    // preparation makes to the record.
    struct rt_tgc_internal before = *down.rec();
    kt::LogCapture log;
    ASSERT_EQ(down.prep(), 0);
    EXPECT_EQ(log.text, "NOTE: tgc(s1): degenerate end exchanged\n");
    EXPECT_EQ(memcmp(&before, down.rec(), sizeof(before)), 0);
    ASSERT_EQ(up.prep(), 0);
    const struct tgc_specific *a = (const struct tgc_specific *)down.st.st_specific;
    const struct tgc_specific *b = (const struct tgc_specific *)up.st.st_specific;
    // The top has zero length here, so these quotients cannot come from a plain division. The test
    // pins the finite value that stands in for them on both axes.
    EXPECT_EQ(a->a2_over_c2, 1000000.0);
    EXPECT_EQ(a->b2_over_d2, 1000000.0);
    // After the exchange the cone stored apex-down must start from its full ellipse at (1, -1, 0),
    // which is kApexTop's own V.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(a->vertex[k], b->vertex[k], 1e-15);

    PrimShot shot;
    uint64_t seed = 7;
    for (int i = 0; i < 200; i++) {
        // The starts lie at z = -4 and the targets between z = 0 and 3, so each ray climbs by at
        // least 4 and none runs parallel to the end planes.
        double pt[3] = { prim_rand(&seed, -4, 6), prim_rand(&seed, -5, 3), -4 };
        double to[3] = { prim_rand(&seed, -1, 3), prim_rand(&seed, -3, 1), prim_rand(&seed, 0, 3) };
        double dir[3];
        KN_VSUB2(dir, to, pt);
        shot.aim(pt, dir);
        std::vector<struct seg *> sa = shot.shoot(down);
        // The distances are copied out before the same shot is fired at the other solid, so
        // nothing below depends on the first call's segments staying intact.
        std::vector<double> da;
        for (struct seg *sp : sa) {
            da.push_back(sp->seg_in.hit_dist);
            da.push_back(sp->seg_out.hit_dist);
        }
        std::vector<struct seg *> sb = shot.shoot(up);
        // da holds two distances for each segment, entry at 2j and exit at 2j + 1. The sizes have
        // to agree before the loop below may index it.
        ASSERT_EQ(da.size(), 2 * sb.size());
        for (size_t j = 0; j < sb.size(); j++) {
            EXPECT_NEAR(da[2 * j], sb[j]->seg_in.hit_dist, 1e-9);
            EXPECT_NEAR(da[2 * j + 1], sb[j]->seg_out.hit_dist, 1e-9);
        }
    }
}

/* Normal at a hit from the tangents of the ruled surface or the plates. */
void expect_normal(const ConeGeom &g, const struct hit *h)
{
    double z, u, w;
    vect_t az, bz, rel;
    point_t cz;
    g.coords(h->hit_point, &z, &u, &w, az, bz, cz);
    EXPECT_NEAR(KN_MAGNITUDE(h->hit_normal), 1.0, 1e-12);
    if (h->hit_surfno == RT_TGC_SURF_SIDE) {
        /* theta from the section's coordinates; both tangents normal to n */
        double th = atan2(w, u);
        vect_t t1, t2, dc, dd;
        KN_VSUB2(dc, g.t.c, g.t.a);
        KN_VSUB2(dd, g.t.d, g.t.b);
        // t1 is the derivative of the surface point by theta and t2 the derivative by z with theta
        // held fixed. Together they span the tangent plane, and a normal must be perpendicular to
        // both.
        for (int k = 0; k < 3; k++) {
            t1[k] = -sin(th) * az[k] + cos(th) * bz[k];
            t2[k] = g.t.h[k] + cos(th) * dc[k] + sin(th) * dd[k];
        }
        // Unit tangents make the two dot products below sines of an angular error, so 1e-9 means
        // the same for large and small cones.
        kn_vec_unitize(t1);
        kn_vec_unitize(t2);
        EXPECT_NEAR(KN_VDOT(h->hit_normal, t1), 0.0, 1e-9);
        EXPECT_NEAR(KN_VDOT(h->hit_normal, t2), 0.0, 1e-9);
        // The tangents fix the normal only up to its sign. The vector from the section's centre to
        // the hit tells outward from inward.
        KN_VSUB2(rel, h->hit_point, cz);
        EXPECT_GT(KN_VDOT(h->hit_normal, rel), 0.0);
        EXPECT_NEAR(u * u + w * w, 1.0, 1e-9);
    } else {
        /* a plate: outward along the end-plane normal (the stored ends may
         * have been exchanged, so the stored height says which plate) */
        EXPECT_TRUE(fabs(z) < 1e-9 || fabs(z - 1) < 1e-9) << z;
        EXPECT_NEAR(KN_VDOT(h->hit_normal, g.n), z > 0.5 ? 1.0 : -1.0, 1e-12);
    }
}

TEST(TgcShot, ChordsAndNormalsMatchAnIndependentEvaluation)
{
    struct Case {
        const char *what;
        const double *vals;
    } cases[] = {
        { "frustum", kFrustum },
        { "apex on top", kApexTop },
        { "apex at base", kApexBase },
        { "slanted elliptical cone", kSlanted },
        { "dissimilar ends (quartic)", kQuartic },
        { "slanted cylinder", kSlantCyl },
        { "top reduced to a line", kLineTop },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TgcSolid s(c.vals);
        ConeGeom g(c.vals);
        ASSERT_EQ(s.prep(), 0);
        // A record handed over to the cylinder would run that primitive's functions instead, and
        // the comparisons below would say nothing about the cone.
        ASSERT_EQ(s.st.st_id, ID_TGC);
        PrimShot shot;
        uint64_t seed = 11;
        int compared = 0, mismatched = 0;
        for (int i = 0; i < 400; i++) {
            double pt[3], to[3], dir[3];
            for (int k = 0; k < 3; k++) {
                double lo = s.st.st_min[k], hi = s.st.st_max[k];
                to[k] = prim_rand(&seed, lo, hi);
                pt[k] = prim_rand(&seed, lo - 5, hi + 5);
            }
            /* every fifth ray starts inside the box, maybe inside the solid */
            if (i % 5 == 0)
                KN_VJOIN1(pt, s.st.st_center, 0.1, to);
            // Computed after the start may have been moved, so that the ray still passes through
            // the chosen target in the bounding box.
            KN_VSUB2(dir, to, pt);
            shot.aim(pt, dir);
            std::vector<struct seg *> segs = shot.shoot(s);
            // The search starts at -30 because a ray that begins inside has its entry at a
            // negative distance. It walks the ray held by the shot and not the local pt and dir,
            // so both lists measure distance on the same scale.
            std::vector<double> want =
                prim_transitions([&](const double *p) { return g.inside(p); }, shot.ap.a_ray.r_pt,
                                 shot.ap.a_ray.r_dir, -30, 30, 0.01);
            std::vector<double> got;
            for (struct seg *sp : segs) {
                EXPECT_EQ(sp->seg_in.hit_magic, RT_HIT_MAGIC);
                EXPECT_EQ(sp->seg_stp, &s.st);
                EXPECT_LE(sp->seg_in.hit_dist, sp->seg_out.hit_dist);
                got.push_back(sp->seg_in.hit_dist);
                got.push_back(sp->seg_out.hit_dist);
                for (struct hit *h : { &sp->seg_in, &sp->seg_out }) {
                    // The normal has to be computed first, as expect_normal reads the normal and
                    // the point out of the hit.
                    s.row()->ft_norm(h, &s.st, &shot.ap.a_ray);
                    expect_normal(g, h);
                }
            }
            /* a ray starting inside: its entry lies behind the start */
            if (!want.empty() && g.inside(shot.ap.a_ray.r_pt) && got.size() >= 2 &&
                want.size() % 2 == 0)
                EXPECT_LT(got[0], 0.0);
            // Lists of different length cannot be paired up, so such a ray is counted and left out
            // of the distance check.
            if (got.size() != want.size()) {
                mismatched++;
                continue;
            }
            // A ray that misses in both evaluations also counts as compared, with no distances to
            // check.
            compared++;
            // Pairing by index also checks the order: the crossings were searched from -30
            // upwards, so the segments must come nearest first.
            for (size_t j = 0; j < got.size(); j++)
                EXPECT_NEAR(got[j], want[j], 1e-7) << "ray " << i << " hit " << j;
        }
        /* the sampling step misses only slivers near grazes */
        EXPECT_LE(mismatched, 4);
        EXPECT_GT(compared, 300);
    }
}

/* A ray through both lobes of a cone whose ends are dissimilar ellipses
 * (a non-convex side): four hits, two segments, nearest first. */
const double kLobeFrom[3] = { 5.6, -2.8, -1.7 }, kLobeTo[3] = { 0, 2.8, 1.9 };

TEST(TgcShot, DissimilarEndsGiveTwoSegmentsNearestFirst)
{
    TgcSolid s(kQuartic);
    ConeGeom g(kQuartic);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    double dir[3];
    // Halfway along, the ray is at (1.4, 1.4, 1), about 1.98 from the axis, where the section is a
    // circle of radius 1.75, so it is outside. At a quarter of the way, (2.8, 0, 0.1), and at its
    // target, (0, 2.8, 1.9), it is inside the lobes along x and along y.
    KN_VSUB2(dir, kLobeTo, kLobeFrom);
    shot.aim(kLobeFrom, dir);
    int r = 0;
    std::vector<struct seg *> segs = shot.shoot(s, &r);
    // The start lies below the base, so no crossing is behind it and the search can begin at 0.
    // The step is ten times finer than in the random test.
    std::vector<double> want =
        prim_transitions([&](const double *p) { return g.inside(p); }, shot.ap.a_ray.r_pt,
                         shot.ap.a_ray.r_dir, 0, 30, 0.001);
    ASSERT_EQ(want.size(), 4u);
    ASSERT_EQ(segs.size(), 2u);
    // The slot's return value counts segments and not hits: 2 for these four hits, and 1 for the
    // graze tested further down.
    EXPECT_EQ(r, 2);
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, want[0], 1e-7);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, want[1], 1e-7);
    EXPECT_NEAR(segs[1]->seg_in.hit_dist, want[2], 1e-7);
    EXPECT_NEAR(segs[1]->seg_out.hit_dist, want[3], 1e-7);
}

TEST(TgcShot, AxisRayEntersTheBaseAndLeavesTheTop)
{
    TgcSolid s(kFrustum);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    const double pt[3] = { 0, 0, -1 }, up[3] = { 0, 0, 1 }, down[3] = { 0, 0, -1 };
    shot.aim(pt, up);
    std::vector<struct seg *> segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    // The start is 1 below the base and the top is 2 above it, hence distances 1 and 3.
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 1.0, 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 3.0, 1e-12);
    EXPECT_EQ(segs[0]->seg_in.hit_surfno, RT_TGC_SURF_BASE);
    EXPECT_EQ(segs[0]->seg_out.hit_surfno, RT_TGC_SURF_TOP);
    const double top[3] = { 0, 0, 5 };
    // Seen from above, the same two plates must change roles, which shows that the surface number
    // belongs to the plate and not to entry or exit.
    shot.aim(top, down);
    segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0]->seg_in.hit_surfno, RT_TGC_SURF_TOP);
    EXPECT_EQ(segs[0]->seg_out.hit_surfno, RT_TGC_SURF_BASE);
}

TEST(TgcShot, GrazeGivesOneZeroThicknessSegmentAndFlatRaysMissThePlates)
{
    TgcSolid s(kFrustum);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    /* tangent to the side at height 1, where the radius is 1.5 */
    const double pt[3] = { 1.5, -5, 1 }, dir[3] = { 0, 1, 0 };
    shot.aim(pt, dir);
    int r = 0;
    std::vector<struct seg *> segs = shot.shoot(s, &r);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(r, 1);
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 5.0, 1e-12);
    // Compared exactly: both ends of the segment must carry one and the same distance, not two
    // roots that merely lie close together.
    EXPECT_EQ(segs[0]->seg_in.hit_dist, segs[0]->seg_out.hit_dist);

    /* parallel to the end planes, through the solid: side only */
    const double mid[3] = { -5, 0.25, 0.5 }, x[3] = { 1, 0, 0 };
    // The direction has no z component, so the ray never crosses the planes z = 0 and z = 2, and
    // both hits have to come from the side, where the radius is 1.75.
    shot.aim(mid, x);
    segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0]->seg_in.hit_surfno, RT_TGC_SURF_SIDE);
    EXPECT_EQ(segs[0]->seg_out.hit_surfno, RT_TGC_SURF_SIDE);
}

/* Principal curvatures of a circular cone: 0 along the generator and
 * -cos(half angle) / r around it (negative: convex). */
TEST(TgcCurve, CircularConeMatchesTheClosedForm)
{
    TgcSolid s(kFrustum);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    const double half = atan(0.5); /* radius 2 to 1 over a height of 2 */
    for (double az : { 0.0, 0.7, 2.0, 4.0 }) {
        SCOPED_TRACE(az);
        const double pt[3] = { 5 * cos(az), 5 * sin(az), 0.8 };
        const double dir[3] = { -cos(az), -sin(az), 0 };
        // Each ray runs level at height 0.8 straight towards the axis, so the entry is on the side
        // at a known radius.
        shot.aim(pt, dir);
        std::vector<struct seg *> segs = shot.shoot(s);
        ASSERT_EQ(segs.size(), 1u);
        struct hit *h = &segs[0]->seg_in;
        // The curvature is asked for only after the normal has been computed for the same hit, and
        // this order is kept throughout the tests.
        s.row()->ft_norm(h, &s.st, &shot.ap.a_ray);
        struct hit_curvature cv;
        s.row()->ft_curve(&cv, h, &s.st);
        // The radius shrinks by 0.5 per unit of height, so r = 1.6 here. With cos(half) = 0.894427
        // the curvature around the cone is about -0.559.
        double r = 2 - 0.5 * 0.8;
        EXPECT_NEAR(cv.c1, 0.0, 1e-9);
        EXPECT_NEAR(cv.c2, -cos(half) / r, 1e-9);
        // The generator through the hit leans inward by 0.5 for each unit of height.
        const double gen[3] = { -cos(az) * 0.5, -sin(az) * 0.5, 1 };
        vect_t ug;
        KN_VMOVE(ug, gen);
        kn_vec_unitize(ug);
        // A principal direction has no preferred sense, so only the size of the cosine counts.
        EXPECT_NEAR(fabs(KN_VDOT(cv.pdir, ug)), 1.0, 1e-9);
    }
    /* on a plate: flat, any direction in the plate */
    const double pt[3] = { 0.3, 0.2, -1 }, dir[3] = { 0, 0, 1 };
    shot.aim(pt, dir);
    std::vector<struct seg *> segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    s.row()->ft_norm(&segs[0]->seg_in, &s.st, &shot.ap.a_ray);
    struct hit_curvature cv;
    s.row()->ft_curve(&cv, &segs[0]->seg_in, &s.st);
    EXPECT_EQ(cv.c1, 0.0);
    EXPECT_EQ(cv.c2, 0.0);
    EXPECT_NEAR(KN_VDOT(cv.pdir, segs[0]->seg_in.hit_normal), 0.0, 1e-12);
}

TEST(TgcUv, SideAndPlatesMapIntoTheUnitSquare)
{
    TgcSolid s(kFrustum);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    // The angle is taken in the ellipse's own axes. A hit at (0, -1.5, 1) has atan2(-1, 0) / 2pi +
    // 0.5 = 0.25, one on the base at (1, 0, 0) has 0 + 0.5 = 0.5, and one on the top at (0, 0.5,
    // 2) has 0.25 + 0.5 = 0.75. The first case sits on the seam, where u jumps between 1 and 0.
    struct Case {
        double pt[3], dir[3];
        int surf;
        double u, v;
    } cases[] = {
        /* side at height 1 (v 0.5) facing -x: atan2(0, -1) / 2pi + 0.5 = 1 */
        { { -5, 0, 1 }, { 1, 0, 0 }, RT_TGC_SURF_SIDE, 1.0, 0.5 },
        { { 0, -5, 1 }, { 0, 1, 0 }, RT_TGC_SURF_SIDE, 0.25, 0.5 },
        /* base at half the radius: v = 1 - 0.5 */
        { { 1, 0, -1 }, { 0, 0, 1 }, RT_TGC_SURF_BASE, 0.5, 0.5 },
        /* top at half its radius: v = 0.5 */
        { { 0, 0.5, 5 }, { 0, 0, -1 }, RT_TGC_SURF_TOP, 0.75, 0.5 },
    };
    for (const Case &c : cases) {
        shot.aim(c.pt, c.dir);
        std::vector<struct seg *> segs = shot.shoot(s);
        ASSERT_EQ(segs.size(), 1u);
        struct hit *h = &segs[0]->seg_in;
        ASSERT_EQ(h->hit_surfno, c.surf);
        s.row()->ft_norm(h, &s.st, &shot.ap.a_ray);
        // Starts with values that no case expects, so a member the slot leaves unwritten shows up,
        // du and dv included.
        struct hit_uv uv = { -1, -1, -1, -1 };
        s.row()->ft_uv(&shot.ap, &s.st, h, &uv);
        EXPECT_NEAR(uv.u, c.u, 1e-12);
        EXPECT_NEAR(uv.v, c.v, 1e-12);
        EXPECT_EQ(uv.du, 0.0);
        EXPECT_EQ(uv.dv, 0.0);
    }
}

/* The vector slot keeps the near pair as the single-ray slot gives it
 * first, with stamped hits. */
TEST(TgcVshot, NearPairFirstAndStampedHits)
{
    TgcSolid s(kQuartic);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    uint64_t seed = 5;
    const int n = 300;
    std::vector<struct xray> rays(n);
    std::vector<struct soltab *> stps(n, &s.st);
    std::vector<struct xray *> rps(n);
    std::vector<struct seg> segs(n);
    int fourhit = 0;
    for (int i = 0; i < n; i++) {
        double pt[3], to[3], dir[3];
        for (int k = 0; k < 3; k++) {
            to[k] = prim_rand(&seed, s.st.st_min[k], s.st.st_max[k]);
            pt[k] = prim_rand(&seed, s.st.st_min[k] - 4, s.st.st_max[k] + 4);
        }
        KN_VSUB2(dir, to, pt);
        memset(&rays[i], 0, sizeof(rays[i]));
        rays[i].magic = RT_RAY_MAGIC;
        KN_VMOVE(rays[i].r_pt, pt);
        KN_VMOVE(rays[i].r_dir, dir);
        kn_vec_unitize(rays[i].r_dir);
        rps[i] = &rays[i];
        memset(&segs[i], 0, sizeof(segs[i]));
        // Deliberately not null: a null seg_stp reports a miss, so a ray the slot skipped would
        // otherwise pass for one.
        segs[i].seg_stp = (struct soltab *)&segs[i]; /* overwritten for every ray */
    }
    /* ray 0 crosses both lobes: four hits */
    KN_VMOVE(rays[0].r_pt, kLobeFrom);
    KN_VSUB2(rays[0].r_dir, kLobeTo, kLobeFrom);
    kn_vec_unitize(rays[0].r_dir);
    s.row()->ft_vshot(stps.data(), rps.data(), segs.data(), n, &shot.ap);
    for (int i = 0; i < n; i++) {
        // The prepared ray is copied in whole instead of going through aim(), so both slots work
        // on identical bits. The exact comparisons below depend on that.
        shot.ap.a_ray = rays[i];
        std::vector<struct seg *> one = shot.shoot(s);
        if (one.empty()) {
            EXPECT_EQ(segs[i].seg_stp, nullptr);
            continue;
        }
        // With two segments only the first is compared, since the vector slot has room for a
        // single pair per ray.
        fourhit += one.size() == 2;
        ASSERT_EQ(segs[i].seg_stp, &s.st);
        EXPECT_EQ(segs[i].seg_in.hit_magic, RT_HIT_MAGIC);
        EXPECT_EQ(segs[i].seg_out.hit_magic, RT_HIT_MAGIC);
        EXPECT_EQ(segs[i].seg_in.hit_dist, one[0]->seg_in.hit_dist);
        EXPECT_EQ(segs[i].seg_out.hit_dist, one[0]->seg_out.hit_dist);
        EXPECT_EQ(segs[i].seg_in.hit_surfno, one[0]->seg_in.hit_surfno);
    }
    // Ray 0 was aimed through both lobes for this purpose, so the case of dropping a far pair does
    // not hang on the random rays.
    EXPECT_GT(fourhit, 0);
}

TEST(TgcSortDesc, SortsDescendingAndLeavesShortArraysAlone)
{
    fastf_t none[1] = { 3 };
    rt_sort_desc(none, 0);
    rt_sort_desc(none, 1);
    EXPECT_EQ(none[0], 3);
    // The values include a duplicate, a zero and a negative number, and the largest stands last
    // and has to travel the whole array.
    fastf_t t[6] = { 1, 5, -2, 5, 0, 9 };
    rt_sort_desc(t, 6);
    const fastf_t want[6] = { 9, 5, 5, 1, 0, -2 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(t[i], want[i]);
}

} // namespace

namespace {

TEST(TgcPrint, LogsTheLengthsAndTheEquationKind)
{
    TgcSolid similar(kFrustum), dissimilar(kQuartic);
    ASSERT_EQ(similar.prep(), 0);
    ASSERT_EQ(dissimilar.prep(), 0);
    // Capturing begins after both preparations, so the text holds only what the print slot writes.
    kt::LogCapture log;
    similar.row()->ft_print(&similar.st);
    EXPECT_NE(log.text.find("mag sheared H = 2.000000\nmag A = 2.000000\nmag B = 2.000000\n"
                            "mag C = 1.000000\nmag D = 1.000000\n"),
              std::string::npos)
        << log.text;
    // For the frustum 2 * 1 equals 1 * 2, and C/A - 1 = 1/2 - 1 = -0.5. For kQuartic 3 * 3 differs
    // from 0.5 * 0.5.
    EXPECT_NE(log.text.find("A*D == C*B.  Equal eccentricities gives quadratic equation.\n"
                            "(C/A - 1) = -0.500000\n"),
              std::string::npos);
    // Cleared so that the next search cannot match text left by the first solid.
    log.text.clear();
    dissimilar.row()->ft_print(&dissimilar.st);
    EXPECT_NE(log.text.find("A*D != C*B.  Quartic equation.\n"), std::string::npos);
}

} // namespace

namespace {

/* Principal curvatures of the ruled side from its parametrisation
 * S(theta, z) = V + z H + cos(theta) A(z) + sin(theta) B(z), against the
 * outward normal n: the roots of det(II - k I) = 0, smaller magnitude
 * first (negative where the side is convex). */
void side_curvatures(const ConeGeom &g, const struct hit *h, double *k1, double *k2)
{
    double z, u, w;
    vect_t az, bz, dc, dd;
    point_t cz;
    g.coords(h->hit_point, &z, &u, &w, az, bz, cz);
    double th = atan2(w, u), c = cos(th), s = sin(th);
    KN_VSUB2(dc, g.t.c, g.t.a);
    KN_VSUB2(dd, g.t.d, g.t.b);
    vect_t st, sz, stt, stz;
    for (int k = 0; k < 3; k++) {
        // First and second derivatives of S. There is no second derivative by z, because S is
        // linear in z along each generator.
        st[k] = -s * az[k] + c * bz[k];
        sz[k] = g.t.h[k] + c * dc[k] + s * dd[k];
        stt[k] = -c * az[k] - s * bz[k];
        stz[k] = -s * dc[k] + c * dd[k];
    }
    double E = KN_VDOT(st, st), F = KN_VDOT(st, sz), G = KN_VDOT(sz, sz);
    // N is zero for that reason, so L * N - M * M is never positive: the side is flat along one
    // direction or saddle-shaped, but never domed.
    double L = KN_VDOT(stt, h->hit_normal), M = KN_VDOT(stz, h->hit_normal), N = 0;
    // Expanding det(II - k I) gives a k^2 + b k + cc, with a = EG - F^2. The leading factor
    // vanishes at an apex, so the caller keeps away from pointed ends.
    double a = E * G - F * F, b = -(E * N + G * L - 2 * F * M), cc = L * N - M * M;
    // Rounding could push the discriminant just below zero, and sqrt would then return NaN.
    double disc = sqrt(fmax(b * b - 4 * a * cc, 0.0));
    double r1 = (-b + disc) / (2 * a), r2 = (-b - disc) / (2 * a);
    // The slot's c1 is the curvature of smaller magnitude, so the roots have to be put in the same
    // order before they are compared.
    if (fabs(r1) > fabs(r2))
        std::swap(r1, r2);
    *k1 = r1;
    *k2 = r2;
}

TEST(TgcCurve, SideCurvaturesMatchTheRuledSurfacesFundamentalForms)
{
    for (const double *vals : { kSlanted, kQuartic, kApexTop, kFrustum }) {
        TgcSolid s(vals);
        ConeGeom g(vals);
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        uint64_t seed = 17;
        int checked = 0;
        for (int i = 0; i < 200; i++) {
            double pt[3], to[3], dir[3];
            for (int k = 0; k < 3; k++) {
                to[k] = prim_rand(&seed, s.st.st_min[k], s.st.st_max[k]);
                pt[k] = prim_rand(&seed, s.st.st_min[k] - 4, s.st.st_max[k] + 4);
            }
            KN_VSUB2(dir, to, pt);
            shot.aim(pt, dir);
            for (struct seg *sp : shot.shoot(s)) {
                struct hit *h = &sp->seg_in;
                if (h->hit_surfno != RT_TGC_SURF_SIDE)
                    continue;
                s.row()->ft_norm(h, &s.st, &shot.ap.a_ray);
                double z, u, w;
                vect_t az, bz;
                point_t cz;
                g.coords(h->hit_point, &z, &u, &w, az, bz, cz);
                if (z < 0.02 || z > 0.98)
                    continue; /* keep away from a pointed end */
                struct hit_curvature cv;
                s.row()->ft_curve(&cv, h, &s.st);
                double k1, k2;
                side_curvatures(g, h, &k1, &k2);
                // Curvature grows without limit towards a pointed end, so the tolerance is
                // relative above 1 and absolute below it.
                double scale = fmax(1.0, fabs(k2));
                EXPECT_NEAR(cv.c1, k1, 1e-6 * scale) << "ray " << i;
                EXPECT_NEAR(cv.c2, k2, 1e-6 * scale) << "ray " << i;
                EXPECT_NEAR(KN_VDOT(cv.pdir, h->hit_normal), 0.0, 1e-9);
                EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1.0, 1e-9);
                checked++;
            }
        }
        // Misses, plate hits and hits near the ends are skipped above, so this makes sure that
        // enough side hits remained for the test to mean something.
        EXPECT_GT(checked, 30);
    }
}

} // namespace

namespace {

/* The traced volume of a prepared cone: chords of a grid of rays along
 * z, each standing for its cell of the bounding box's footprint. */
double traced_volume(TgcSolid &s, int n)
{
    // The box comes from the solid's own slot, so the grid covers its whole footprint, including
    // the part a leaning H pushes sideways.
    point_t lo, hi;
    s.row()->ft_bbox(&s.in, &lo, &hi, NULL);
    PrimShot shot;
    const double dir[3] = { 0, 0, 1 };
    double dx = (hi[0] - lo[0]) / n, dy = (hi[1] - lo[1]) / n, sum = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            // Each ray goes through the middle of its cell and starts 1 below the box, so no chord
            // begins behind the start.
            const double from[3] = { lo[0] + (i + 0.5) * dx, lo[1] + (j + 0.5) * dy, lo[2] - 1 };
            shot.aim(from, dir);
            for (struct seg *sg : shot.shoot(s))
                sum += sg->seg_out.hit_dist - sg->seg_in.hit_dist;
        }
    return sum * dx * dy;
}

} // namespace

/* The volume of ends that are not similar ellipses, and of solids whose
 * H leans off the ends' normal, against the traced solid; the surface
 * area of a leaning solid is not guessed. */
TEST(TgcMeasures, VolumesOfUnlikeEndsAndLeaningSolidsMatchTheTracedSolid)
{
    struct Case {
        const char *what;
        double vals[18];
    } cases[] = {
        { "unlike ends", { 0, 0, 0, 0, 0, 5, 4, 0, 0, 0, 1, 0, 1, 0, 0, 0, 3, 0 } },
        { "leaning circular cylinder", { 0, 0, 0, 2, 1, 4, 1.5, 0, 0, 0, 1.5, 0, 1.5, 0, 0, 0, 1.5, 0 } },
        { "leaning frustum", { 0, 0, 0, -1.5, 0, 3, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 1, 0 } },
        { "leaning unlike ends", { 0, 0, 0, 1, -2, 6, 3, 0, 0, 0, 1, 0, 0.5, 0, 0, 0, 2.5, 0 } },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TgcSolid s(k.vals);
        ASSERT_EQ(s.prep(), 0);
        // A negative start value also makes the tolerance below negative, so a volume that was
        // never written cannot pass.
        double vol = -1;
        rt_tgc_volume(&vol, &s.in);
        // For the unlike ends the sections' areas integrate to 4.5 pi over a unit height, times 5
        // makes 22.5 pi, about 70.7. The tolerance of 0.2 percent leaves room for the grid's error
        // along the curved outline.
        EXPECT_NEAR(vol, traced_volume(s, 600), 2e-3 * vol);
    }
    TgcSolid lean(cases[1].vals);
    // A value no area can have, so finding it unchanged shows that the refusal wrote nothing.
    double area = -7;
    kt::LogCapture log;
    rt_tgc_surf_area(&area, &lean.in);
    EXPECT_EQ(area, -7);
    EXPECT_EQ(log.text, "rt_tgc_surf_area(): cannot find surface area\n");
}
