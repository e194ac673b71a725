/*
 * hf_ray_test.cpp: the height field's ray slots: closed-form shots of
 * flat and planar fields (rotated, with cells that are not square), the
 * brute-force triangle set of every cell split from (i, j) to
 * (i+1, j+1) for random terrain and random or grazing rays, rays with
 * more hits than any fixed buffer, normals, surface parameters and the
 * preparation's refusal.
 */
#include <math.h>

#include "hf_test_util.h"
#include "kn/mat.h"

using namespace hft;

namespace {

/* A field's frame: sample (i, j) of value h at v + i xw x + j yw y + h f N. */
struct Frame {
    // The tests take x and y as perpendicular unit vectors, and N is their cross product. A
    // different handedness would turn the terrain over.
    double v[3] = { 0, 0, 0 }, x[3] = { 1, 0, 0 }, y[3] = { 0, 1, 0 };
    // Both lengths span the whole side, not one cell, so the spacing is xlen / (w - 1): 300 across
    // 5 samples gives cells 75 wide.
    double xlen = 1000, ylen = 1000, file2mm = 1;
    std::string text(const dsptri::Grid &g, const std::string &f) const
    {
        // Seventeen significant digits bring a double back exactly, so the imported field and the
        // matrix from stom() start from the same numbers.
        char b[512];
        snprintf(b, sizeof(b),
                 "v=%.17g,%.17g,%.17g x=%.17g,%.17g,%.17g y=%.17g,%.17g,%.17g xlen=%.17g "
                 "ylen=%.17g file2mm=%.17g",
                 v[0], v[1], v[2], x[0], x[1], x[2], y[0], y[1], y[2], xlen, ylen, file2mm);
        return text_for(g, f, b);
    }
    /* the solid-to-model matrix of the triangle set */
    void stom(mat_t m, const dsptri::Grid &g) const
    {
        double nrm[3];
        KN_VCROSS(nrm, x, y);
        memcpy(m, kn_mat_identity, sizeof(mat_t));
        // The columns carry grid axes into the model: one step in i, one step in j, one unit of
        // sample value, then the origin. The bottom row stays that of the identity, so no division
        // by a weight is needed.
        for (int r = 0; r < 3; r++) {
            m[4 * r] = x[r] * xlen / (g.w - 1);
            m[4 * r + 1] = y[r] * ylen / (g.n - 1);
            m[4 * r + 2] = nrm[r] * file2mm;
            m[4 * r + 3] = v[r];
        }
    }
};

/* An orthonormal frame turned by angles a, b. */
Frame rotated(double a, double b, double xlen, double ylen, double f2mm)
{
    Frame fr;
    double ca = cos(a), sa = sin(a), cb = cos(b), sb = sin(b);
    // x has unit length by construction, since its squares sum to cb² + sb² = 1. Crossing z0 with
    // x makes y perpendicular to it, and x cross y then leans to the side of z0. The angles must
    // not bring x onto the line of z0, where the cross product vanishes.
    double x[3] = { ca * cb, sa * cb, sb }, z0[3] = { 0.3, -0.2, 1 }, y[3];
    KN_VCROSS(y, z0, x);
    kn_vec_unitize(y);
    KN_VMOVE(fr.x, x);
    KN_VMOVE(fr.y, y);
    KN_VSET(fr.v, 12.5, -40, 7);
    fr.xlen = xlen;
    fr.ylen = ylen;
    fr.file2mm = f2mm;
    return fr;
}

// Keeps one field in two forms: the prepared solid under test and the grid with its frame, from
// which the expected answer is computed independently. shoot() and truth() both return intervals
// in model distance along the ray, so their results compare directly.
struct Field {
    Dir d;
    dsptri::Grid g;
    Frame fr;
    struct rt_db_internal in;
    Solid *solid = nullptr;
    Field(const dsptri::Grid &grid, const Frame &frame) : g(grid), fr(frame)
    {
        std::string f = d.write("f.nus", nus_bytes(g));
        // Failures here are reported but do not end the test, because googletest's ASSERT macros
        // cannot be used in a constructor.
        EXPECT_EQ(import(&in, fr.text(g, f)), 0);
        // Solid takes the record out of in and leaves it empty, so the destructor has just the
        // solid to delete.
        solid = new Solid(&in);
        EXPECT_EQ(solid->s.prep(), 0);
    }
    ~Field()
    {
        delete solid;
    }
    dsptri::Intervals shoot(PrimShot &shot, const double p[3], const double dir[3], int *nhits = nullptr)
    {
        shot.aim(p, dir);
        dsptri::Intervals out;
        for (struct seg *s : shot.shoot(solid->s, nhits))
            out.push_back({ s->seg_in.hit_dist, s->seg_out.hit_dist });
        return out;
    }
    dsptri::Intervals truth(const std::vector<dsptri::Tri> &tris, const double p[3],
                            const double dir[3]) const
    {
        // Instead of moving every triangle into the model, the ray is moved into grid space by the
        // inverse of stom().
        mat_t m, inv;
        fr.stom(m, g);
        EXPECT_TRUE(kn_mat_inverse(inv, m));
        double d[3], ps[3], ds[3];
        KN_VMOVE(d, dir);
        // The direction is made unit length before the transform and is not normalised again after
        // it. An affine map keeps the ray parameter, so the distances found in grid space are
        // still model distances, even where cells are not square.
        kn_vec_unitize(d);
        KN_MAT4X3PNT(ps, inv, p);
        KN_MAT3X3VEC(ds, inv, d);
        return dsptri::shoot(g, 'l', tris, ps, ds);
    }
    /* p + t dir in the model for grid point (i, j) at model height h */
    void model_point(double out[3], double i, double j, double h) const
    {
        double nrm[3];
        KN_VCROSS(nrm, fr.x, fr.y);
        // i and j may be fractions or lie outside the grid; the tests use this to place ray ends
        // beyond the sides.
        KN_VJOIN2(out, fr.v, i * fr.xlen / (g.w - 1), fr.x, j * fr.ylen / (g.n - 1), fr.y);
        // h is already in model units. A sample value must be multiplied by file2mm first, unlike
        // the third coordinate that stom() takes.
        KN_VJOIN1(out, out, h, nrm);
    }
};

TEST(HfRay, FlatFieldVerticalRayGivesOneSegmentFromTheTopToTheBase)
{
    for (Frame fr : { Frame(), rotated(0.7, 0.3, 300, 90, 2.5) }) {
        Field f(dsptri::plane_grid(5, 4, 0, 0, 40), fr);
        PrimShot shot;
        double p[3], q[3], dir[3];
        // The ray runs straight down from height 500 to the base, so distance along it is 500
        // minus height. The top at 40 is met at 460 in the first frame and, with file2mm 2.5, at
        // 400 in the second.
        f.model_point(p, 1.3, 2.6, 500);
        f.model_point(q, 1.3, 2.6, 0);
        KN_VSUB2(dir, q, p);
        int n = 0;
        std::vector<struct seg *> segs;
        shot.aim(p, dir);
        segs = shot.shoot(f.solid->s, &n);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(n, 2);
        EXPECT_NEAR(segs[0]->seg_in.hit_dist, 500 - 40 * fr.file2mm, 1e-9);
        EXPECT_NEAR(segs[0]->seg_out.hit_dist, 500, 1e-9);
        // A top hit carries its cell as i + j * w, counted with the 5 samples of a row and not its
        // 4 cells. The ray at (1.3, 2.6) is in cell (1, 2), which gives 11.
        EXPECT_EQ(segs[0]->seg_in.hit_surfno, 1 + 2 * 5);
        EXPECT_EQ(segs[0]->seg_out.hit_surfno, HF_PLANE_BOTTOM);
        // norm() fills in the normal of the hit it is given, so it works on a copy and the segment
        // stays as it was shot.
        struct hit h = segs[0]->seg_out;
        f.solid->s.norm(&h, &shot.ap.a_ray);
        double nrm[3];
        KN_VCROSS(nrm, fr.x, fr.y);
        // Normals point out of the solid: against N on the base and along N on the top.
        EXPECT_NEAR(KN_VDOT(h.hit_normal, nrm), -1, 1e-12);
        h = segs[0]->seg_in;
        f.solid->s.norm(&h, &shot.ap.a_ray);
        EXPECT_NEAR(KN_VDOT(h.hit_normal, nrm), 1, 1e-12);
    }
}

TEST(HfRay, LevelRaysBelowTheLowestSampleAndAboveTheHighest)
{
    Frame fr = rotated(-0.4, 0.2, 80, 200, 1);
    Field f(dsptri::plane_grid(6, 7, 3, 2, 20), fr); /* 20 .. 47 */
    PrimShot shot;
    // Below the lowest sample the field is solid from side to side, so a level ray gives one
    // segment even at 19.999, just under the minimum of 20. Above the highest sample, 47, it gives
    // none.
    struct Case {
        double h;
        size_t segs;
    } cases[] = { { 10, 1 }, { 19.999, 1 }, { 60, 0 } };
    for (const Case &c : cases) {
        double p[3], q[3], dir[3];
        f.model_point(p, -3, 2.5, c.h);
        f.model_point(q, 9, 2.5, c.h);
        KN_VSUB2(dir, q, p);
        shot.aim(p, dir);
        std::vector<struct seg *> segs = shot.shoot(f.solid->s);
        ASSERT_EQ(segs.size(), c.segs) << c.h;
        if (!c.segs)
            continue;
        // Five cells across 80 make each 16 wide. The ray starts at i = -3, so it enters the side
        // i = 0 after 3 cells, at 48, and leaves at i = 5 after 8 cells, at 128.
        double w = 80.0 / 5;
        EXPECT_NEAR(segs[0]->seg_in.hit_dist, 3 * w, 1e-9);
        EXPECT_NEAR(segs[0]->seg_out.hit_dist, 8 * w, 1e-9);
        EXPECT_EQ(segs[0]->seg_in.hit_surfno, HF_PLANE_XMIN);
        EXPECT_EQ(segs[0]->seg_out.hit_surfno, HF_PLANE_XMAX);
    }
}

TEST(HfRay, PlanarFieldsGiveClosedFormHits)
{
    /* E = a i + b j + c: a descending ray meets the plane where the closed
     * form says, and leaves through the base or a side */
    struct Case {
        long a, b, c;
        Frame fr;
    } cases[] = {
        { 2, 3, 10, Frame() },
        { 5, 0, 1, rotated(0.9, -0.5, 50, 400, 1) },
        { 0, 7, 30, rotated(2.0, 0.1, 900, 30, 0.5) },
        { 4, 4, 0, rotated(-1.2, 0.7, 10, 10, 3) },
    };
    uint64_t s = 7;
    for (const Case &c : cases) {
        Field f(dsptri::plane_grid(9, 6, c.a, c.b, c.c), c.fr);
        PrimShot shot;
        for (int k = 0; k < 50; k++) {
            // The start keeps half a cell from the sides and the end moves by at most 0.4, so the
            // whole ray stays at least 0.1 cell inside. It therefore leaves through the base, at
            // distance L.
            double i0 = prim_rand(&s, 0.5, 7.5), j0 = prim_rand(&s, 0.5, 4.5);
            double i1 = i0 + prim_rand(&s, -0.4, 0.4), j1 = j0 + prim_rand(&s, -0.4, 0.4);
            double p[3], q[3], dir[3];
            // The slopes in the table are not negative, so the far corner is the highest point,
            // and the ray starts 50 above it. For the first case that is 16 + 15 + 10 + 50 = 91.
            double e0 = (c.a * 8 + c.b * 5 + c.c) * c.fr.file2mm + 50;
            f.model_point(p, i0, j0, e0);
            f.model_point(q, i1, j1, 0);
            KN_VSUB2(dir, q, p);
            double L = KN_MAGNITUDE(dir);
            /* closed form in grid units: height along the ray is linear */
            auto surf = [&](double t) { /* fraction t from p to q */
                double i = i0 + t * (i1 - i0), j = j0 + t * (j1 - j0);
                return (c.a * i + c.b * j + c.c) * c.fr.file2mm;
            };
            // The ray is above the plane at t = 0 and below it at t = 1, where its height is 0 and
            // the surface is still positive. Both heights are linear in t, so there is exactly one
            // crossing for the bisection to close in on.
            double lo = 0, hi = 1; /* ray height e0 (1 - t) meets surf(t) */
            // Two hundred halvings go far past the 53 bits of a double, so the error of lo is
            // rounding alone.
            for (int it = 0; it < 200; it++) {
                double m = 0.5 * (lo + hi);
                if (e0 * (1 - m) > surf(m))
                    lo = m;
                else
                    hi = m;
            }
            std::vector<struct seg *> segs;
            shot.aim(p, dir);
            segs = shot.shoot(f.solid->s);
            ASSERT_EQ(segs.size(), 1u);
            EXPECT_NEAR(segs[0]->seg_in.hit_dist, lo * L, 1e-7 * L);
            EXPECT_NEAR(segs[0]->seg_out.hit_dist, L, 1e-7 * L);
            struct hit h = segs[0]->seg_in;
            f.solid->s.norm(&h, &shot.ap.a_ray);
            /* normal against the gradient of the plane in the model */
            double gx[3], gy[3], nrm[3], gn[3];
            KN_VCROSS(nrm, c.fr.x, c.fr.y);
            // gx and gy are the model steps along the surface for one grid step in i and in j,
            // hence the division by 8 and 5 cells. Their cross product, taken in this order,
            // points up out of the terrain.
            KN_VSCALE(gx, c.fr.x, c.fr.xlen / 8);
            KN_VJOIN1(gx, gx, c.a * c.fr.file2mm, nrm);
            KN_VSCALE(gy, c.fr.y, c.fr.ylen / 5);
            KN_VJOIN1(gy, gy, c.b * c.fr.file2mm, nrm);
            KN_VCROSS(gn, gx, gy);
            kn_vec_unitize(gn);
            EXPECT_NEAR(KN_VDOT(h.hit_normal, gn), 1, 1e-9);
        }
    }
}

TEST(HfRay, RandomTerrainMatchesTheTriangleSet)
{
    struct Case {
        uint32_t w, n;
        unsigned lo, hi;
        Frame fr;
    } cases[] = {
        { 7, 5, 0, 100, Frame() },
        { 12, 9, 20, 400, rotated(0.6, 0.4, 100, 35, 0.25) },
        { 5, 16, 0, 3000, rotated(-2.3, -0.2, 7, 90, 0.01) },
        { 2, 2, 0, 50, rotated(1.1, 0.9, 10, 20, 1) },
        { 40, 40, 0, 1000, Frame() }, /* white noise as the benchmark shoots it */
    };
    uint64_t s = 99;
    for (const Case &c : cases) {
        dsptri::Grid g = dsptri::random_grid(&s, c.w, c.n, c.lo, c.hi);
        Field f(g, c.fr);
        std::vector<dsptri::Tri> tris = dsptri::triangles(g, 'l');
        PrimShot shot;
        double top = c.hi * c.fr.file2mm;
        for (int k = 0; k < 400; k++) {
            double p[3], q[3], dir[3];
            // Odd rays are nearly level: their ends differ in height by at most a twentieth of the
            // top, so they can cut many slopes. Even rays may start or end below the base or well
            // above the terrain.
            bool grazing = k % 2;
            double ha = grazing ? prim_rand(&s, 0, top) : prim_rand(&s, -0.2 * top, 1.5 * top);
            double hb = grazing ? ha + prim_rand(&s, -0.05, 0.05) * top
                                : prim_rand(&s, -0.2 * top, 1.5 * top);
            // Both ends may lie up to two cells outside the grid, so rays also enter and leave
            // through the sides or miss the field.
            f.model_point(p, prim_rand(&s, -2, c.w + 1), prim_rand(&s, -2, c.n + 1), ha);
            f.model_point(q, prim_rand(&s, -2, c.w + 1), prim_rand(&s, -2, c.n + 1), hb);
            KN_VSUB2(dir, q, p);
            // Two ends that nearly coincide give no usable direction to normalise.
            if (KN_MAGNITUDE(dir) < 1e-9)
                continue;
            dsptri::Intervals got = f.shoot(shot, p, dir), want = f.truth(tris, p, dir);
            // The tolerance grows with the field's size. The 5 by 16 case has 7 + 90 + 30 = 127,
            // which allows a difference of about 1.3e-5.
            double scale = c.fr.xlen + c.fr.ylen + top;
            EXPECT_LT(dsptri::sym_diff(got, want), 1e-7 * scale)
                << "case " << c.w << "x" << c.n << " ray " << k;
        }
    }
}

TEST(HfRay, MoreHitsThanAFixedBufferHoldsAreKept)
{
    /* a comb seen edge-on: every tooth a segment, far more than 128 hits */
    dsptri::Grid g;
    g.w = 400;
    g.n = 2;
    g.e.resize(800);
    // Samples are stored row by row, so the second row starts at 400. Giving both rows the same
    // heights makes each tooth a ridge across the field.
    for (uint32_t i = 0; i < 400; i++)
        g.e[i] = g.e[400 + i] = (uint16_t)(i % 2 ? 1000 : 0);
    Field f(g, Frame());
    PrimShot shot;
    // At height 500 the ray is halfway up every slope: it enters at i = 0.5, leaves at 1.5, enters
    // again at 2.5, and so on.
    double p[3] = { -10, 500, 500 }, dir[3] = { 1, 0, 0 };
    int n = 0;
    shot.aim(p, dir);
    std::vector<struct seg *> segs = shot.shoot(f.solid->s, &n);
    EXPECT_EQ(segs.size(), 200u); /* odd samples 1 .. 399, the last cut by the side */
    EXPECT_EQ(n, 2 * 200);
    std::vector<dsptri::Tri> tris = dsptri::triangles(g, 'l');
    EXPECT_LT(dsptri::sym_diff(f.shoot(shot, p, dir), f.truth(tris, p, dir)), 1e-6);
}

TEST(HfRay, RaysAlongGridLinesAndThroughCorners)
{
    uint64_t s = 5;
    dsptri::Grid g = dsptri::random_grid(&s, 6, 6, 0, 60);
    Frame fr = rotated(0.3, 0.0, 50, 50, 1);
    Field f(g, fr);
    std::vector<dsptri::Tri> tris = dsptri::triangles(g, 'l');
    PrimShot shot;
    // A hit on a grid line, diagonal or corner belongs to several triangles at once. The crossing
    // there must be neither lost nor counted twice, or the inside and outside stretches behind it
    // would change places.
    struct Case {
        double i0, j0, h0, i1, j1, h1;
    } cases[] = {
        { -1, 2, 30, 7, 2, 30 },   /* along a grid line */
        { 2, -1, 20, 2, 7, 40 },   /* along the other */
        { -1, -1, 50, 7, 7, 0 },   /* along the cells' diagonals */
        { 3, 3, 100, 3, 3, -5 },   /* down through a corner */
        { 0, 0, 100, 0, 0, -5 },   /* down the field's corner */
        { 5, 5, 100, 5, 5, -5 },   /* down the far corner */
        { 7, 6, 30, -1, -2, 30 },  /* through corners, both ways */
        { 1e-9, -1, 10, 1e-9, 7, 10 },      /* just inside the x = 0 side */
        { 5 - 1e-9, -1, 10, 5 - 1e-9, 7, 10 }, /* just inside the far side */
    };
    for (const Case &c : cases) {
        double p[3], q[3], dir[3];
        f.model_point(p, c.i0, c.j0, c.h0);
        f.model_point(q, c.i1, c.j1, c.h1);
        KN_VSUB2(dir, q, p);
        // The limit is a length along the ray. The last two rays run 1e-8 inside a side, yet
        // treating them as outside would lose whole stretches of terrain and exceed it.
        EXPECT_LT(dsptri::sym_diff(f.shoot(shot, p, dir), f.truth(tris, p, dir)), 1e-6)
            << c.i0 << "," << c.j0 << " -> " << c.i1 << "," << c.j1;
    }
}

TEST(HfRay, SurfaceParametersAreGridFractionsClamped)
{
    Frame fr = rotated(1.0, 0.5, 40, 20, 1);
    Field f(dsptri::plane_grid(3, 3, 0, 0, 5), fr);
    // Three samples make two cells a side, so u = i / 2 and v = j / 2. The point at 2.0000001
    // would give 1.00000005 unclamped, which the tolerance of 1e-12 would catch.
    struct Case {
        double i, j, u, v;
    } cases[] = { { 0, 0, 0, 0 }, { 1, 1, 0.5, 0.5 }, { 2, 0.5, 1, 0.25 }, { 2.0000001, 2.1, 1, 1 },
                  { -0.1, 1.5, 0, 0.75 } };
    for (const Case &c : cases) {
        struct hit h;
        // This hit is built by hand, not shot, so it is cleared and given its magic number; the
        // point is all that is set besides.
        memset(&h, 0, sizeof(h));
        h.hit_magic = RT_HIT_MAGIC;
        f.model_point(h.hit_point, c.i, c.j, 5);
        struct hit_uv uv;
        f.solid->s.uv(nullptr, &h, &uv);
        EXPECT_NEAR(uv.u, c.u, 1e-12);
        EXPECT_NEAR(uv.v, c.v, 1e-12);
        EXPECT_EQ(uv.du, 0);
    }
}

TEST(HfRay, AxesThatAreNotPerpendicularFailPreparation)
{
    Dir d;
    dsptri::Grid g = dsptri::plane_grid(2, 2, 0, 0, 1);
    std::string f = d.write("p.nus", nus_bytes(g));
    struct rt_db_internal in;
    // Import accepts the skewed axes and preparation is what refuses them. An error of 0.001 is
    // too much, while the rounding left in the turned frames of the other tests passes.
    ASSERT_EQ(import(&in, text_for(g, f, "y=0.001,1,0")), 0);
    Solid s(&in);
    dbi_log log;
    EXPECT_EQ(s.s.prep(), RT_HF_CROSSED);
    EXPECT_EQ(s.s.st.st_specific, nullptr);
    EXPECT_TRUE(log.has("Hf(s1): X not perpendicular to Y.\n"));
}

TEST(HfRay, BoxHoldsTheBaseAndTheHighestSample)
{
    Dir d;
    dsptri::Grid g = dsptri::plane_grid(3, 2, 10, 0, 5); /* 5 .. 25 */
    std::string f = d.write("b.nus", nus_bytes(g));
    struct rt_db_internal in;
    ASSERT_EQ(import(&in, text_for(g, f, "v=1,2,3 xlen=20 ylen=10 file2mm=2")), 0);
    point_t mn, mx;
    // The box is taken from the record first, because Solid empties in further down.
    EXPECT_EQ(rt_hf_bbox(&in, &mn, &mx, nullptr), 0);
    EXPECT_NEAR(mn[0], 1, 1e-12);
    EXPECT_NEAR(mn[1], 2, 1e-12);
    // The box starts at the base, z = 3, and not at the lowest sample, which would be 3 + 5 * 2 =
    // 13. The top is 3 + 25 * 2 = 53.
    EXPECT_NEAR(mn[2], 3, 1e-12);
    EXPECT_NEAR(mx[0], 21, 1e-12);
    EXPECT_NEAR(mx[1], 12, 1e-12);
    EXPECT_NEAR(mx[2], 53, 1e-12);
    Solid s(&in);
    ASSERT_EQ(s.s.prep(), 0);
    // Preparation must arrive at the same box as rt_hf_bbox().
    EXPECT_NEAR(s.s.st.st_max[2], 53, 1e-12);
    EXPECT_NEAR(s.s.st.st_min[2], 3, 1e-12);
}

} // namespace
