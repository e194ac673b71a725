/*
 * conic_cyl_ray_test.cpp: the ray slots of the right parabolic and
 * hyperbolic cylinders: the unit solids' rays with their surfaces,
 * normals, surface parameters and curvatures worked out by hand, tangent
 * rays and rays from inside, random rays against a long-double bisection
 * of each solid's inside test, normals against the inside test's gradient,
 * curvatures against finite differences of the section, and moved and
 * turned copies against the unit solids.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/rhc_ray.h"
#include "virer/primitives/rpc_ray.h"
#include "virer/rt_ray.h"
#include "conic_cyl_test_util.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

// The constructor picks the record type and table id from the shape's c (0 is parabolic) and preps
// at once. A failed prep is reported by EXPECT, so the test body still runs.
struct Solid {
    PrimSolid s;
    explicit Solid(const CcShape &sh) : s(cc_id(sh), cc_record(sh))
    {
        EXPECT_EQ(s.prep(), 0);
    }
};

struct Hit {
    double dist;
    int surf;
    double n[3];
    struct hit_uv uv;
    struct hit_curvature cv;
};

/* Shoot from pt along dir: the in and out hits with their answers. */
std::vector<Hit> shoot(Solid &so, PrimShot &shot, const double pt[3], const double dir[3],
                       int *result = nullptr)
{
    shot.aim(pt, dir);
    std::vector<Hit> out;
    int ret = 0;
    std::vector<struct seg *> segs = shot.shoot(so.s, &ret);
    if (result)
        *result = ret;
    // Each segment gives its entry and then its exit, so for one segment index 0 is the entry and
    // index 1 the exit. The tests below index the result on that order.
    for (struct seg *sp : segs)
        for (struct hit *h : { &sp->seg_in, &sp->seg_out }) {
            Hit x;
            x.dist = h->hit_dist;
            x.surf = h->hit_surfno;
            // norm fills hit_normal, so it has to run before the copy on the next line.
            so.s.norm(h, &shot.ap.a_ray);
            KN_VMOVE(x.n, h->hit_normal);
            so.s.uv(&shot.ap, h, &x.uv);
            so.s.curve(&x.cv, h);
            out.push_back(x);
        }
    return out;
}

void expect_vec(const double *got, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

// Surface numbers, as the expectations here and numeric_normal use them: 1 is the curved body, 2
// the rectangle at V, 3 the end face at V, 4 the end face at V + H.
TEST(ConicCylRay, UnitSolidsAcrossTheRectangleIntoTheBody)
{
    for (const CcShape &sh : { kUnitShape, kUnitTwin }) {
        SCOPED_TRACE(sh.c);
        Solid so(sh);
        PrimShot shot;
        // With V at the origin, H along z and B along x, the rectangle lies at x = 0 and the
        // body's vertex line at x = 1. From x = -1 that gives distances 1 and 2 for both solids;
        // only the curvature differs.
        const double pt[3] = { -1, 0, 0.5 }, dir[3] = { 1, 0, 0 };
        int ret = 0;
        std::vector<Hit> h = shoot(so, shot, pt, dir, &ret);
        EXPECT_EQ(ret, 2);
        ASSERT_EQ(h.size(), 2u);
        EXPECT_NEAR(h[0].dist, 1, 1e-15);
        EXPECT_EQ(h[0].surf, 2);
        expect_vec(h[0].n, -1, 0, 0);
        EXPECT_NEAR(h[0].uv.u, 0.5, 1e-15);
        EXPECT_NEAR(h[0].uv.v, 0.5, 1e-15);
        EXPECT_EQ(h[0].cv.c2, 0);
        EXPECT_NEAR(h[1].dist, 2, 1e-15);
        EXPECT_EQ(h[1].surf, 1);
        expect_vec(h[1].n, 1, 0, 0);
        EXPECT_NEAR(h[1].uv.u, 0.5, 1e-15);
        EXPECT_NEAR(h[1].uv.v, 0.5, 1e-15);
        // The body is straight along H, so the principal direction is the height with c1 = 0, and
        // c2 holds the bending of the section.
        expect_vec(h[1].cv.pdir, 0, 0, 1);
        EXPECT_EQ(h[1].cv.c1, 0);
        /* the vertex curvature 2|B|/r^2 of the parabola; q/(r^2 c) = 3 of
         * the hyperbola */
        EXPECT_NEAR(h[1].cv.c2, sh.c == 0 ? 2 : 3, 1e-14);
        EXPECT_EQ(h[0].uv.du, 0);
        EXPECT_EQ(h[1].uv.dv, 0);
    }
}

TEST(ConicCylRay, AlongTheHeightThroughBothEndFaces)
{
    for (const CcShape &sh : { kUnitShape, kUnitTwin }) {
        SCOPED_TRACE(sh.c);
        Solid so(sh);
        PrimShot shot;
        // The ray runs parallel to the body's straight lines, so only the end planes z = 0 and z =
        // 1 can bound it, at distances 1 and 2.
        const double pt[3] = { 0.5, 0, -1 }, dir[3] = { 0, 0, 1 };
        std::vector<Hit> h = shoot(so, shot, pt, dir);
        ASSERT_EQ(h.size(), 2u);
        EXPECT_NEAR(h[0].dist, 1, 1e-15);
        EXPECT_EQ(h[0].surf, 3);
        expect_vec(h[0].n, 0, 0, -1);
        EXPECT_NEAR(h[1].dist, 2, 1e-15);
        EXPECT_EQ(h[1].surf, 4);
        expect_vec(h[1].n, 0, 0, 1);
        /* end faces: u from the angle about V, v the local distance */
        EXPECT_NEAR(h[0].uv.u, 0.5, 1e-15);
        EXPECT_NEAR(h[0].uv.v, 0.5, 1e-15);
        EXPECT_EQ(h[1].cv.c1, 0);
        // A flat face bends in no direction, so which tangent is reported is left open; it only
        // has to lie in the face.
        EXPECT_NEAR(KN_VDOT(h[1].cv.pdir, h[1].n), 0, 1e-15);
        /* through V itself, where the angle about V is undefined: the
         * middle, not a value that is not a number */
        const double at_v[3] = { 0, 0, -1 };
        h = shoot(so, shot, at_v, dir);
        ASSERT_EQ(h.size(), 2u);
        EXPECT_EQ(h[0].surf, 3);
        EXPECT_EQ(h[0].uv.u, 0.5);
        EXPECT_EQ(h[0].uv.v, 0);
        EXPECT_EQ(h[1].uv.u, 0.5);
    }
}

TEST(ConicCylRay, BodyToBodyAcrossTheSection)
{
    for (const CcShape &sh : { kUnitShape, kUnitTwin }) {
        SCOPED_TRACE(sh.c);
        Solid so(sh);
        PrimShot shot;
        const double pt[3] = { 0.5, 2, 0.5 }, dir[3] = { 0, -1, 0 };
        std::vector<Hit> h = shoot(so, shot, pt, dir);
        ASSERT_EQ(h.size(), 2u);
        // Half the chord at depth 0.5. Parabola: 1 - y^2 = 0.5, so y = 0.7071. Hyperbola: (1 + 1 -
        // 0.5)^2 = 1 + 3y^2, so y^2 = 1.25 / 3 and y = 0.6455. Starting at y = 2, the hyperbola is
        // hit at 1.3545 and 2.6455.
        double half = sh.c == 0 ? sqrt(0.5) : sqrt(1.25 / 3);
        EXPECT_NEAR(h[0].dist, 2 - half, 1e-14);
        EXPECT_NEAR(h[1].dist, 2 + half, 1e-14);
        EXPECT_EQ(h[0].surf, 1);
        EXPECT_EQ(h[1].surf, 1);
        /* mirror images across the axis */
        EXPECT_NEAR(h[0].n[0], h[1].n[0], 1e-14);
        EXPECT_NEAR(h[0].n[1], -h[1].n[1], 1e-14);
        // The ray comes down from +y, so the entry normal must have positive y. The mirror checks
        // alone would also accept both normals flipped.
        EXPECT_GT(h[0].n[1], 0);
    }
}

TEST(ConicCylRay, TangentRaysMissAndInsideRaysStartBehind)
{
    for (const CcShape &sh : { kUnitShape, kUnitTwin }) {
        SCOPED_TRACE(sh.c);
        Solid so(sh);
        PrimShot shot;
        /* across the vertex line: the discriminant is exactly 0 */
        const double pt[3] = { 1, 2, 0.5 }, dir[3] = { 0, -1, 0 };
        int ret = -1;
        EXPECT_TRUE(shoot(so, shot, pt, dir, &ret).empty());
        EXPECT_EQ(ret, 0);
        /* far beside the solid */
        const double far[3] = { 5, 5, 0.5 };
        EXPECT_TRUE(shoot(so, shot, far, dir, &ret).empty());
        EXPECT_EQ(ret, 0);
        /* from inside: entry behind the start */
        const double in[3] = { 0.5, 0, 0.5 }, px[3] = { 1, 0, 0 };
        std::vector<Hit> h = shoot(so, shot, in, px);
        ASSERT_EQ(h.size(), 2u);
        EXPECT_NEAR(h[0].dist, -0.5, 1e-15);
        EXPECT_NEAR(h[1].dist, 0.5, 1e-15);
    }
}

/* A solid turned and moved: V, H, B of the unit one through m. */
CcShape moved(const CcShape &sh, const mat_t m)
{
    // r and c are copied unchanged, which is right only while m turns and moves. A scaling m would
    // need both scaled as well.
    CcShape out = sh;
    // V goes through as a point and picks up the translation; H and B go through as vectors and
    // are only turned.
    KN_MAT4X3PNT(out.V, m, sh.V);
    KN_MAT4X3VEC(out.H, m, sh.H);
    KN_MAT4X3VEC(out.B, m, sh.B);
    return out;
}

// H has length 2, B length 0.6, and they are perpendicular; the across direction is (0, -0.8,
// 0.6). The three sizes 2, 0.6 and 0.9 all differ, so a mixed-up scale or axis shows in the
// results.
const CcShape kTilted = { { 1, -2, 3 }, { 0, 1.2, 1.6 }, { 0.6, 0, 0 }, 0.9, 0 };
const CcShape kTiltedTwin = { { 1, -2, 3 }, { 0, 1.2, 1.6 }, { 0.6, 0, 0 }, 0.9, 0.35 };

/* The local gradient of the inside test at p of the surface hit. */
void numeric_normal(const CcShape &sh, const double p[3], int surf, double n[3])
{
    // f is zero on the chosen surface, negative on the solid's side and positive beyond it, so its
    // gradient points outward. Surface 4 falls to the default case.
    auto f = [&](const ld q[3]) {
        ld h, y, s;
        cc_coords(sh, q, &h, &y, &s);
        switch (surf) {
        case 1: return s - cc_depth(sh, y);
        case 2: return -s;
        case 3: return -h;
        default: return h - 1;
        }
    };
    const ld e = 1e-7L;
    for (int k = 0; k < 3; k++) {
        ld a[3] = { p[0], p[1], p[2] }, b[3] = { p[0], p[1], p[2] };
        a[k] += e;
        b[k] -= e;
        n[k] = (double)((f(a) - f(b)) / (2 * e));
    }
    // The raw gradients differ in length: h is a fraction of H, so on an end face of kTilted the
    // gradient is 1/2 long. Only the direction is compared.
    kn_vec_unitize(n);
}

/* The section's curvature at across-coordinate y, by differences. */
double numeric_curvature(const CcShape &sh, ld y)
{
    // This step is larger than the one for normals because the second difference divides by e
    // squared. With 1e-7 the divisor would be 1e-14, and rounding near 1e-19 in an 80-bit long
    // double would grow to about 1e-5.
    const ld e = 1e-5L;
    ld d1 = (cc_depth(sh, y + e) - cc_depth(sh, y - e)) / (2 * e);
    ld d2 = (cc_depth(sh, y + e) - 2 * cc_depth(sh, y) + cc_depth(sh, y - e)) / (e * e);
    // Curvature of a graph, |f''| / (1 + f'^2)^1.5, with the sign dropped. For kTilted at y = 0
    // the slope is 0 and the value is 2 * 0.6 / 0.81 = 1.48.
    return (double)(fabsl(d2) / powl(1 + d1 * d1, 1.5L));
}

TEST(ConicCylRay, RandomRaysAgreeWithTheBisectedInsideTest)
{
    for (const CcShape &sh : { kTilted, kTiltedTwin }) {
        SCOPED_TRACE(sh.c);
        Solid so(sh);
        PrimShot shot;
        uint64_t seed = 12345;
        int hits = 0, body = 0;
        for (int i = 0; i < 2000; i++) {
            double pt[3], aim[3], dir[3];
            for (int k = 0; k < 3; k++) {
                // Aiming into the bounding box widened by 0.1 gives a mix of hits, near misses and
                // corner clips. The start may fall inside the solid, so negative entry distances
                // occur too.
                aim[k] = prim_rand(&seed, so.s.st.st_min[k] - 0.1, so.s.st.st_max[k] + 0.1);
                pt[k] = aim[k] + prim_rand(&seed, -4, 4);
            }
            KN_VSUB2(dir, aim, pt);
            kn_vec_unitize(dir);
            // dir has unit length, so t is a distance. The aim point is at most 4 * sqrt(3) = 6.93
            // from the start, well within the window of -10 to 10.
            std::vector<double> want = cc_transitions(sh, pt, dir, -10, 10, 0.01);
            std::vector<Hit> got = shoot(so, shot, pt, dir);
            // Sampling every 0.01 can step over a shorter chord, say one from 1.002 to 1.006, and
            // then finds no change. Such a hit is accepted if its midpoint is inside, and it is
            // left out of the counts.
            if (want.empty() && got.size() == 2 && got[1].dist - got[0].dist < 0.01) {
                /* a corner clipped between two samples: its middle is in */
                ld mid[3];
                for (int k = 0; k < 3; k++)
                    mid[k] = pt[k] + 0.5L * (got[0].dist + got[1].dist) * dir[k];
                EXPECT_TRUE(cc_inside(sh, mid)) << i;
                continue;
            }
            // This has to be an ASSERT: the loop below reads both got[j] and want[j], and unequal
            // sizes would run past the end of one of them.
            ASSERT_EQ(got.size(), want.size())
                << i << " pt " << pt[0] << " " << pt[1] << " " << pt[2] << " dir " << dir[0] << " "
                << dir[1] << " " << dir[2] << " first " << (got.empty() ? 0.0 : got[0].dist) << " "
                << (got.empty() ? 0 : got[0].surf) << " " << (got.size() > 1 ? got[1].dist : 0.0)
                << " " << (got.size() > 1 ? got[1].surf : 0);
            if (got.empty())
                continue;
            hits++;
            for (size_t j = 0; j < 2; j++) {
                EXPECT_NEAR(got[j].dist, want[j], 1e-9) << i;
                double p[3], n[3];
                KN_VJOIN1(p, pt, got[j].dist, dir);
                numeric_normal(sh, p, got[j].surf, n);
                // Both vectors are unit length, so a dot product near 1 means the same direction;
                // a flipped normal would give -1.
                EXPECT_NEAR(KN_VDOT(n, got[j].n), 1, 1e-6) << i << " surf " << got[j].surf;
                /* entry faces the ray, exit away from it */
                EXPECT_EQ(KN_VDOT(got[j].n, dir) < 0, j == 0) << i;
                EXPECT_GE(got[j].uv.u, 0);
                EXPECT_LE(got[j].uv.u, 1);
                EXPECT_GE(got[j].uv.v, -1e-12);
                EXPECT_LE(got[j].uv.v, 1 + 1e-12);
                if (got[j].surf == 1) {
                    body++;
                    ld h, y, s, q[3] = { p[0], p[1], p[2] };
                    cc_coords(sh, q, &h, &y, &s);
                    // The tolerance scales with the curvature itself, so flat and sharply bent
                    // parts of the section are held to the same relative error.
                    EXPECT_NEAR(got[j].cv.c2, numeric_curvature(sh, y), 1e-5 * got[j].cv.c2) << i;
                }
            }
        }
        // Lower bounds on the counts keep the test from passing when nearly all rays miss or few
        // reach the curved body.
        EXPECT_GT(hits, 400);
        EXPECT_GT(body, 250);
    }
}

TEST(ConicCylRay, MovedAndTurnedCopiesAgreeWithTheUnitSolid)
{
    mat_t rot, m;
    kn_mat_angles(rot, 30, -50, 110);
    memcpy(m, rot, sizeof(mat_t));
    // Elements 3, 7 and 11 are the translation column. The point macro adds them and the vector
    // macro leaves them out.
    m[3] = 4;
    m[7] = -7;
    m[11] = 2.5;
    for (const CcShape &unit : { kUnitShape, kUnitTwin }) {
        SCOPED_TRACE(unit.c);
        Solid a(unit), b(moved(unit, m));
        PrimShot sa, sb;
        uint64_t seed = 99;
        int hits = 0;
        for (int i = 0; i < 1000; i++) {
            double pt[3], dir[3], aim[3], pt2[3], dir2[3];
            for (int k = 0; k < 3; k++) {
                aim[k] = prim_rand(&seed, -1.1, 1.1);
                pt[k] = aim[k] + prim_rand(&seed, -3, 3);
            }
            KN_VSUB2(dir, aim, pt);
            kn_vec_unitize(dir);
            KN_MAT4X3PNT(pt2, m, pt);
            KN_MAT4X3VEC(dir2, m, dir);
            std::vector<Hit> ha = shoot(a, sa, pt, dir), hb = shoot(b, sb, pt2, dir2);
            ASSERT_EQ(ha.size(), hb.size()) << i;
            for (size_t j = 0; j < ha.size(); j++) {
                double n2[3];
                // Turning the normal as a plain vector is valid because m is rigid; distances also
                // carry over unchanged for that reason.
                KN_MAT4X3VEC(n2, m, ha[j].n);
                EXPECT_NEAR(ha[j].dist, hb[j].dist, 1e-12) << i;
                EXPECT_EQ(ha[j].surf, hb[j].surf);
                expect_vec(hb[j].n, n2[0], n2[1], n2[2], 1e-12);
                EXPECT_NEAR(ha[j].uv.u, hb[j].uv.u, 1e-9);
                EXPECT_NEAR(ha[j].uv.v, hb[j].uv.v, 1e-9);
                /* curvature uses the across coordinate, not model Y */
                EXPECT_NEAR(ha[j].cv.c2, hb[j].cv.c2, 1e-9);
            }
            hits += !ha.empty();
        }
        EXPECT_GT(hits, 100);
    }
    /* the unit solid moved along Y keeps its vertex curvature */
    CcShape up = kUnitShape;
    // The ray meets the vertex line at model y = 5, where the across coordinate is 0 and the
    // curvature is 2. Taking model Y instead would give 2 / (1 + 100)^1.5, about 0.002.
    up.V[1] = 5;
    Solid s(up);
    PrimShot shot;
    const double pt[3] = { -1, 5, 0.5 }, dir[3] = { 1, 0, 0 };
    std::vector<Hit> h = shoot(s, shot, pt, dir);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[1].cv.c2, 2, 1e-14);
}

TEST(ConicCylRay, PreparationBoundsAndRefusals)
{
    for (const CcShape &sh : { kTilted, kTiltedTwin }) {
        Solid so(sh);
        const struct soltab &st = so.s.st;
        double hm = sqrt(KN_MAGSQ(sh.H)), bm = sqrt(KN_MAGSQ(sh.B));
        // Half the diagonal of the box 2r by |H| by |B| that encloses the solid. For kTilted this
        // is sqrt(3.24 + 4 + 0.36) / 2 = 1.378. The section is symmetric across, so the centre
        // checked below needs no across term.
        EXPECT_NEAR(st.st_aradius, sqrt(4 * sh.r * sh.r + hm * hm + bm * bm) / 2, 1e-14);
        EXPECT_EQ(st.st_aradius, st.st_bradius);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(st.st_center[k], sh.V[k] + 0.5 * sh.H[k] + 0.5 * sh.B[k], 1e-14);
        EXPECT_EQ(st.st_id, cc_id(sh));
        EXPECT_EQ(st.st_functab, &OBJ[cc_id(sh)]);
        /* a bad surface number is logged and leaves the normal alone */
        struct hit h;
        memset(&h, 0, sizeof(h));
        h.hit_magic = RT_HIT_MAGIC;
        h.hit_surfno = 9;
        // A normal of 7s cannot be mistaken for a computed unit normal, so it shows whether norm
        // wrote anything.
        KN_VSET(h.hit_normal, 7, 7, 7);
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        kt::LogCapture log;
        so.s.norm(&h, &ray);
        EXPECT_EQ(log.text,
                  std::string(sh.c == 0 ? "rt_rpc_norm" : "rt_rhc_norm") + ": surfno=9 bad\n");
        EXPECT_EQ(h.hit_normal[0], 7);
    }
    // NaN is listed apart from 0 and -5 because every ordered comparison with it is false: a test
    // such as r <= 0 would let it through.
    for (double r : { 0.0, -5.0, (double)NAN }) {
        CcShape sh = kUnitShape;
        sh.r = r;
        PrimSolid p(ID_RPC, cc_record(sh));
        EXPECT_NE(p.prep(), 0) << r;
        // c is set before cc_record runs because that function chooses the record type by it; the
        // type has to match ID_RHC.
        sh.c = 1;
        PrimSolid q(ID_RHC, cc_record(sh));
        EXPECT_NE(q.prep(), 0) << r;
    }
    // Starting from a valid solid and changing only c ties the refusal to the negative c.
    CcShape neg = kUnitTwin;
    PrimSolid q(ID_RHC, cc_record(neg));
    ((struct rt_rhc_internal *)q.in.idb_ptr)->c = -1;
    EXPECT_NE(q.prep(), 0);
}

} // namespace
