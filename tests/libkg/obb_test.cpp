/*
 * obb_test.cpp: the oriented bounding box: containment of every point,
 * never larger than the axis-aligned box, known boxes for cuboids, the
 * hull and calipers against brute force, the direction tables.
 */
#include "kg/obb.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stddef.h>
#include <string.h>
#include <random>
#include <string>
#include <vector>

#include "point_cloud.h"

namespace {

using Cloud = kgt::Cloud;

double dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/* rotation by angle about the unit axis (Rodrigues) */
void rotate(double out[3], const double in[3], const double axis[3], double angle)
{
    // d is the part of the vector along the axis, which the turn leaves alone, and x is axis cross
    // in. The axis must have length 1. A quarter turn about z takes (1, 0, 0) to x = (0, 1, 0).
    double c = cos(angle), s = sin(angle), d = dot(axis, in);
    double x[3] = { axis[1] * in[2] - axis[2] * in[1], axis[2] * in[0] - axis[0] * in[2],
                    axis[0] * in[1] - axis[1] * in[0] };
    for (int k = 0; k < 3; k++)
        out[k] = in[k] * c + x[k] * s + axis[k] * d * (1 - c);
}

double aabb_volume(const Cloud &c)
{
    // The limits start inverted so that the first point sets both. An empty cloud would keep them
    // inverted and give a meaningless volume.
    double mn[3] = { 1e300, 1e300, 1e300 }, mx[3] = { -1e300, -1e300, -1e300 };
    for (const double *p : c.refs)
        for (int k = 0; k < 3; k++)
            mn[k] = fmin(mn[k], p[k]), mx[k] = fmax(mx[k], p[k]);
    return (mx[0] - mn[0]) * (mx[1] - mn[1]) * (mx[2] - mn[2]);
}

double scale_of(const Cloud &c)
{
    // Starting at 1 keeps a tolerance built from this from shrinking towards zero for clouds near
    // the origin.
    double s = 1.0;
    for (double v : c.xyz)
        s = fmax(s, fabs(v));
    return s;
}

/* The box is an orthonormal frame and every point lies inside it. */
void expect_holds(const obb_box &b, const Cloud &c)
{
    const double *d[3] = { b.dir1, b.dir2, b.dir3 };
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(dot(d[i], d[j]), i == j ? 1.0 : 0.0, 1e-9) << i << "," << j;
    EXPECT_TRUE(b.set);
    // Rounding in the projections grows with the coordinates, so the tolerance does too:
    // coordinates near 100 allow about 1e-7.
    double tol = 1e-9 * scale_of(c);
    for (int i = 0; i < c.n(); i++)
        for (int k = 0; k < 3; k++) {
            // The extents are plain projections onto each direction, measured from the origin and
            // not from the centre of the box.
            double t = dot(c.refs[i], d[k]);
            ASSERT_GE(t, b.ext[k][0] - tol) << "point " << i << " dir " << k;
            ASSERT_LE(t, b.ext[k][1] + tol) << "point " << i << " dir " << k;
        }
}

obb_box quiet_box(const Cloud &c, int grid, int sample)
{
    // Whatever the search prints is captured and dropped to keep the test output readable. The
    // capture has to be ended before another one can start.
    testing::internal::CaptureStdout();
    obb_box b = kg_obb_min_volume_box(c.refs.data(), c.n(), grid, sample);
    testing::internal::GetCapturedStdout();
    return b;
}

Cloud cuboid(const double half[3], const double axis[3], double angle, const double centre[3])
{
    Cloud c;
    // The three low bits of i choose the signs: i = 5 gives +x, -y, +z. The corner is rotated
    // about the origin first and moved to the centre afterwards, so the centre itself is not
    // rotated.
    for (int i = 0; i < 8; i++) {
        double p[3] = { (i & 1) ? half[0] : -half[0], (i & 2) ? half[1] : -half[1],
                        (i & 4) ? half[2] : -half[2] };
        double r[3];
        rotate(r, p, axis, angle);
        c.add(r[0] + centre[0], r[1] + centre[1], r[2] + centre[2]);
    }
    c.finish();
    return c;
}

TEST(ObbBox, CuboidCornersGiveTheCuboid)
{
    const double z[3] = { 0, 0, 1 };
    // Each component is 1/sqrt(3), which gives the diagonal the unit length that rotate() needs.
    double s = 1 / sqrt(3.0);
    const double diag[3] = { s, s, s };
    const double half[3] = { 3.0, 1.5, 0.5 };
    const double centre[3] = { 10, -4, 2 };
    struct {
        const double *axis;
        double angle;
    } rots[] = { { z, 0.0 }, { z, 0.5 }, { diag, 1.1 } };
    for (auto &r : rots) {
        Cloud c = cuboid(half, r.axis, r.angle, centre);
        obb_box b = quiet_box(c, 5, 400);
        expect_holds(b, c);
        // The volume is 8 * 3 * 1.5 * 0.5 = 18 whatever the rotation. The axis-aligned box reaches
        // it only for the unrotated case.
        EXPECT_NEAR(kg_obb_box_volume(&b), 8 * half[0] * half[1] * half[2], 1e-6) << r.angle;
    }
}

enum Kind { BALL, SLAB, ROD, GAUSS };

Cloud random_cloud(Kind kind, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::normal_distribution<double> g(0, 1);
    const double axis[3] = { 0.6, 0.0, 0.8 };
    Cloud c;
    for (int i = 0; i < n; i++) {
        // These three draws happen for each kind. GAUSS then overwrites them with normal draws
        // from the same generator, so removing them would change its clouds.
        double p[3] = { u(rng), u(rng), u(rng) };
        if (kind == BALL) {
            // Points beyond the unit sphere are pulled back onto it, so the cloud has many points
            // on its surface.
            double l = sqrt(dot(p, p));
            if (l > 1)
                p[0] /= l, p[1] /= l, p[2] /= l;
        } else if (kind == SLAB) {
            p[0] *= 20, p[1] *= 5, p[2] *= 0.5;
        } else if (kind == ROD) {
            p[0] *= 50;
        } else {
            p[0] = 4 * g(rng), p[1] = 2 * g(rng), p[2] = g(rng);
        }
        double r[3];
        rotate(r, p, axis, 0.7);
        // The shift away from the origin makes the coordinates large compared with the thin sides,
        // so a box that assumed a centred cloud would fail.
        c.add(r[0] + 100, r[1] - 50, r[2] + 3);
    }
    c.finish();
    return c;
}

// One parameter set: the shape, the number of points, and the sample size handed to the search.
struct CloudCase {
    Kind kind;
    int n;
    int sample;
};

class ObbClouds : public ::testing::TestWithParam<CloudCase> {};

TEST_P(ObbClouds, HoldsEveryPointAndBeatsTheAxisBox)
{
    CloudCase cc = GetParam();
    Cloud c = random_cloud(cc.kind, cc.n, 77u + cc.n);
    obb_box b = quiet_box(c, 3, cc.sample);
    expect_holds(b, c);
    // The search must not do worse than the axis-aligned box. The factor only absorbs rounding.
    EXPECT_LE(kg_obb_box_volume(&b), aabb_volume(c) * (1 + 1e-12));
    if (cc.kind == SLAB) {
        /* the slab is a rotated 40 x 10 x 1 box: close to it */
        EXPECT_LT(kg_obb_box_volume(&b), 400.0 * 1.1);
    }
}

// The sample sizes lie on both sides of the cloud size: 400 for 300 points, 2000 for 2000, 200 for
// 3000, and a single one for 40.
INSTANTIATE_TEST_SUITE_P(Clouds, ObbClouds,
                         ::testing::Values(CloudCase{ BALL, 300, 400 },
                                           CloudCase{ SLAB, 2000, 2000 },
                                           CloudCase{ SLAB, 3000, 200 }, CloudCase{ ROD, 500, 50 },
                                           CloudCase{ GAUSS, 1000, 400 },
                                           CloudCase{ GAUSS, 40, 1 }));

TEST(ObbBox, SampledSearchIsRepeatable)
{
    /* the sample's random filling uses a fixed-seed generator of its own */
    Cloud c = random_cloud(GAUSS, 5000, 8);
    obb_box a = quiet_box(c, 2, 100), b = quiet_box(c, 2, 100);
    // The comparison is bit for bit and stops before set, which leaves out that field and any
    // bytes after it. Equal results within one process show that the generator starts afresh on
    // each call.
    EXPECT_EQ(memcmp(&a, &b, offsetof(obb_box, set)), 0);
    expect_holds(a, c);
}

TEST(ObbBox, PlanarSetHasZeroVolume)
{
    Cloud c;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int i = 0; i < 200; i++) {
        double x = u(rng), y = u(rng);
        // The plane is tilted against the axes, so the axis-aligned box has volume and only a box
        // turned into the plane is flat.
        c.add(x, y, 0.5 * x - 0.25 * y + 2);
    }
    c.finish();
    obb_box b = quiet_box(c, 2, 400);
    expect_holds(b, c);
    EXPECT_NEAR(kg_obb_box_volume(&b), 0.0, 1e-9);
}

TEST(ObbBox, CoincidentPointsGiveAZeroBoxThatHoldsThem)
{
    Cloud c;
    for (int i = 0; i < 20; i++)
        c.add(5, 6, 7);
    c.finish();
    obb_box b = quiet_box(c, 1, 400);
    expect_holds(b, c);
    // Exact zero is expected, because identical points project to identical values and each extent
    // has equal ends.
    EXPECT_EQ(kg_obb_box_volume(&b), 0.0);
    double corners[8][3];
    kg_obb_box_corners(&b, corners);
    // The eight corners coincide at (5, 6, 7), so each coordinate can be checked on a different
    // corner.
    EXPECT_NEAR(corners[0][0], 5, 1e-12);
    EXPECT_NEAR(corners[7][1], 6, 1e-12);
    EXPECT_NEAR(corners[3][2], 7, 1e-12);
}

TEST(ObbBox, EmptyInputGivesAnUnsetBox)
{
    // A null array is accepted when the count is 0. The box comes back with set false and has
    // volume 0.
    obb_box b = kg_obb_min_volume_box(nullptr, 0, 5, 400);
    EXPECT_FALSE(b.set);
    EXPECT_EQ(kg_obb_box_volume(&b), 0.0);
}

TEST(ObbBox, PointRefsPointIntoThePackedArray)
{
    double pts[12] = { 0 };
    const double **r = kg_obb_point_refs(pts, 4);
    ASSERT_NE(r, nullptr);
    // The points are packed as x, y, z, so point i starts 3 * i doubles in. The pointers refer to
    // pts itself, which must outlive them.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(r[i], pts + 3 * i);
    // The pointer array belongs to the caller and is released with free(). Without points there is
    // no array to release, only null.
    free(r);
    EXPECT_EQ(kg_obb_point_refs(pts, 0), nullptr);
    EXPECT_EQ(kg_obb_point_refs(nullptr, 3), nullptr);
}

TEST(ObbBox, CornersSpanTheExtents)
{
    obb_box b = {};
    // The directions are y, z and x in that order, so mixing up direction number and coordinate
    // would show.
    b.dir1[1] = 1, b.dir2[2] = 1, b.dir3[0] = 1;
    b.ext[0][0] = 1, b.ext[0][1] = 2, b.ext[1][0] = -1, b.ext[1][1] = 0, b.ext[2][0] = 3,
    b.ext[2][1] = 7;
    double c[8][3];
    kg_obb_box_corners(&b, c);
    // Corner 0 takes the low end of each extent: x from ext[2] is 3, y from ext[0] is 1, z from
    // ext[1] is -1. Corner 7 takes the high ends.
    EXPECT_EQ(c[0][0], 3);
    EXPECT_EQ(c[0][1], 1);
    EXPECT_EQ(c[0][2], -1);
    EXPECT_EQ(c[7][0], 7);
    EXPECT_EQ(c[7][1], 2);
    EXPECT_EQ(c[7][2], 0);
    // The sides are 2 - 1 = 1, 0 - (-1) = 1 and 7 - 3 = 4.
    EXPECT_EQ(kg_obb_box_volume(&b), 4.0);
}

TEST(ObbPerpPair, TableByZeroComponents)
{
    // Each row holds a normal and the pair expected for it. For (0, 3, 4), u is (0, -4, 3) / 5.
    // The frames do not share one handedness: for (3, 0, 4), v is the opposite of n cross u, so
    // code using the pair must not rely on it.
    struct {
        double n[3];
        double u[3];
        double v[3];
    } rows[] = {
        { { 0, 0, 2 }, { 1, 0, 0 }, { 0, 1, 0 } },
        { { 0, -3, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
        { { 0, 3, 4 }, { 0, -0.8, 0.6 }, { 1, 0, 0 } },
        { { 5, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } },
        { { 3, 0, 4 }, { -0.8, 0, 0.6 }, { 0, 1, 0 } },
        { { 3, 4, 0 }, { -0.8, 0.6, 0 }, { 0, 0, 1 } },
    };
    for (auto &r : rows) {
        double u[3], v[3];
        /* components too small to normalise count as zero */
        double tiny[3];
        // Only the zero components are replaced. The result must match the same row as the exact
        // zeros tested below.
        for (int k = 0; k < 3; k++)
            tiny[k] = r.n[k] != 0 ? r.n[k] : 1e-45;
        kg_obb_perp_pair(tiny, u, v);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(u[k], r.u[k], 1e-15) << "tiny " << r.n[0] << r.n[1] << r.n[2];
            EXPECT_NEAR(v[k], r.v[k], 1e-15) << "tiny " << r.n[0] << r.n[1] << r.n[2];
        }
        kg_obb_perp_pair(r.n, u, v);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(u[k], r.u[k], 1e-15) << r.n[0] << r.n[1] << r.n[2];
            EXPECT_NEAR(v[k], r.v[k], 1e-15) << r.n[0] << r.n[1] << r.n[2];
        }
    }
    /* general: u = unit(-ny, nx, 0), v = unit(n x u), all perpendicular */
    double n[3] = { 1, 2, 2 }, u[3], v[3];
    kg_obb_perp_pair(n, u, v);
    // The length of (-2, 1, 0) is sqrt(5), and the z component stays exactly 0.
    EXPECT_NEAR(u[0], -2 / sqrt(5.0), 1e-15);
    EXPECT_NEAR(u[1], 1 / sqrt(5.0), 1e-15);
    EXPECT_EQ(u[2], 0.0);
    EXPECT_NEAR(dot(u, v), 0, 1e-15);
    EXPECT_NEAR(dot(n, v), 0, 1e-15);
    EXPECT_NEAR(dot(v, v), 1, 1e-15);
}

/* ---- hull and calipers ---- */

struct Flat {
    // e owns the entries, while list and hull hold pointers into it. Adding to e may move the
    // entries, so build() must run again afterwards. A copied Flat would still point into the
    // original.
    std::vector<obb_proj_entry> e;
    std::vector<obb_proj_entry *> list;
    std::vector<obb_proj_entry *> hull;
    int h = 0;
    void build()
    {
        list.clear();
        for (auto &x : e)
            list.push_back(&x);
        // One slot more than there are entries, because a degenerate hull can name its anchor a
        // second time to close itself.
        hull.assign(e.size() + 1, nullptr);
        h = kg_obb_hull2d(list.data(), (int)list.size(), hull.data());
    }
};

double cross(const obb_proj_entry *o, const obb_proj_entry *a, const obb_proj_entry *b)
{
    // Positive when b lies to the left of the line from o to a: (0,0), (1,0), (0,1) gives 1. Zero
    // means collinear.
    return (a->u - o->u) * (b->v - o->v) - (a->v - o->v) * (b->u - o->u);
}

/* Smallest rectangle with a side along some hull edge, by trying them all. */
double brute_rect(const Flat &f)
{
    double best = 1e300;
    for (int i = 0; i < f.h; i++) {
        const obb_proj_entry *p = f.hull[i], *q = f.hull[(i + 1) % f.h];
        double d[2] = { q->u - p->u, q->v - p->v }, l = hypot(d[0], d[1]);
        // A repeated hull point gives an edge without direction, and normalising it would divide
        // by zero.
        if (l == 0)
            continue;
        d[0] /= l, d[1] /= l;
        double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
        for (auto &x : f.e) {
            // a is the position along the edge and b the position across it, along the edge
            // direction turned by a quarter.
            double a = x.u * d[0] + x.v * d[1], b = -x.u * d[1] + x.v * d[0];
            a0 = fmin(a0, a), a1 = fmax(a1, a), b0 = fmin(b0, b), b1 = fmax(b1, b);
        }
        best = fmin(best, (a1 - a0) * (b1 - b0));
    }
    return best;
}

TEST(ObbHull, ConvexCounterClockwiseAndHoldsEveryPoint)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int trial = 0; trial < 20; trial++) {
        Flat f;
        int n = 3 + trial * 7;
        for (int i = 0; i < n; i++)
            f.e.push_back({ u(rng), 0.3 * u(rng), nullptr });
        f.build();
        ASSERT_GE(f.h, 3);
        for (int i = 0; i < f.h; i++) {
            const obb_proj_entry *a = f.hull[i], *b = f.hull[(i + 1) % f.h];
            // The strict comparison also rejects collinear points left on the hull, not just
            // dents.
            EXPECT_GT(cross(a, b, f.hull[(i + 2) % f.h]), 0) << "not strictly convex";
            for (auto &x : f.e)
                EXPECT_GE(cross(a, b, &x), -1e-9) << "point outside the hull";
        }
        // The hull starts at the entry with the lowest v, and at the smaller u on a tie.
        for (int i = 1; i < f.h; i++)
            EXPECT_TRUE(f.hull[0]->v < f.hull[i]->v ||
                        (f.hull[0]->v == f.hull[i]->v && f.hull[0]->u < f.hull[i]->u));
    }
}

TEST(ObbHull, CollinearAndRepeatedEntries)
{
    /* a square with points along every side, its corners repeated, and
	 * points in the middle: the hull is the four corners */
    Flat f;
    // The sides are walked in quarter steps, so each corner is entered twice: (1, 0) comes from
    // the bottom side at t = 1 and from the right side at t = 0.
    for (int i = 0; i <= 4; i++) {
        double t = i / 4.0;
        f.e.push_back({ t, 0, nullptr });
        f.e.push_back({ 1, t, nullptr });
        f.e.push_back({ 1 - t, 1, nullptr });
        f.e.push_back({ 0, 1 - t, nullptr });
        f.e.push_back({ 0.5, 0.3 + t * 0.1, nullptr });
    }
    // Almost on the corner (0, 0) but still on the bottom side: it must neither replace that
    // corner nor count as one.
    f.e.push_back({ 1e-9, 0, nullptr });
    f.build();
    ASSERT_EQ(f.h, 4);
    double want[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(f.hull[i]->u, want[i][0]);
        EXPECT_EQ(f.hull[i]->v, want[i][1]);
    }

    /* one vertical line: anchor, farthest, anchor */
    Flat line;
    for (int i = 0; i < 5; i++)
        line.e.push_back({ 2.0, 3.0 - i, nullptr });
    line.build();
    ASSERT_EQ(line.h, 3);
    EXPECT_EQ(line.hull[0]->v, -1.0);
    EXPECT_EQ(line.hull[1]->v, 3.0);
    // The pointers are compared, so the closing entry has to be the anchor itself and not an equal
    // one.
    EXPECT_EQ(line.hull[2], line.hull[0]);
}

TEST(ObbRect, CalipersMatchBruteForceOverHullEdges)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 40; trial++) {
        Flat f;
        int n = 3 + trial * 5;
        // The 8 by 2 spread is turned by a new angle in each trial, so the best rectangle is
        // rarely aligned with the axes.
        double ang = trial * 0.37, c = cos(ang), s = sin(ang);
        for (int i = 0; i < n; i++) {
            double x = 4 * u(rng), y = u(rng);
            f.e.push_back({ c * x - s * y + 7, s * x + c * y - 3, nullptr });
        }
        f.build();
        double corners[4][2];
        double area = kg_obb_min_area_rect(f.hull.data(), f.h, corners);
        EXPECT_NEAR(area, brute_rect(f), 1e-6 * area) << "trial " << trial;
        /* the corners make a rectangle of that area */
        double e1[2] = { corners[1][0] - corners[0][0], corners[1][1] - corners[0][1] };
        double e2[2] = { corners[3][0] - corners[0][0], corners[3][1] - corners[0][1] };
        // Neighbouring sides are perpendicular, and the product of their lengths has to agree with
        // the returned area.
        EXPECT_NEAR(e1[0] * e2[0] + e1[1] * e2[1], 0, 1e-6 * area);
        EXPECT_NEAR(hypot(e1[0], e1[1]) * hypot(e2[0], e2[1]), area, 1e-9 * area);
    }
}

TEST(ObbRect, AxisAlignedRectangleAndDegenerateHulls)
{
    Flat f;
    f.e = { { 0, 0, nullptr }, { 4, 0, nullptr }, { 4, 2, nullptr }, { 0, 2, nullptr } };
    f.build();
    double c[4][2];
    /* the caliper angles are a few 1e-9 off a true quarter turn */
    EXPECT_NEAR(kg_obb_min_area_rect(f.hull.data(), f.h, c), 8.0, 1e-6);

    /* every hull edge of zero length: terminates with a zero rectangle */
    obb_proj_entry p = { 1.5, -2.0, nullptr };
    // Both hull entries are the same point, so no edge has a direction to align with.
    obb_proj_entry *one[2] = { &p, &p };
    EXPECT_EQ(kg_obb_min_area_rect(one, 2, c), 0.0);
    EXPECT_EQ(c[2][0], 1.5);
    EXPECT_EQ(c[2][1], -2.0);

    /* the vertical segment hull (anchor, far end, anchor) too */
    Flat vert;
    vert.e = { { 2, 0, nullptr }, { 2, 5, nullptr }, { 2, 1, nullptr } };
    vert.build();
    ASSERT_EQ(vert.h, 3);
    EXPECT_NEAR(kg_obb_min_area_rect(vert.hull.data(), vert.h, c), 0.0, 1e-9);
    for (int k = 0; k < 4; k++) {
        // A zero area alone would not reveal NaN or infinite corners, so they are checked
        // separately.
        EXPECT_TRUE(std::isfinite(c[k][0]) && std::isfinite(c[k][1]));
        EXPECT_NEAR(c[k][0], 2.0, 1e-6);
    }

    /* a segment hull gives zero area */
    Flat seg;
    // The middle entry lies on the segment between the other two, so the points have no width.
    seg.e = { { 0, 0, nullptr }, { 1, 1, nullptr }, { 3, 3, nullptr } };
    seg.build();
    EXPECT_NEAR(kg_obb_min_area_rect(seg.hull.data(), seg.h, c), 0.0, 1e-9);
}

TEST(ObbBoxForDirection, FirstDirectionIsTheNormal)
{
    const double half[3] = { 2, 1, 0.5 }, axis[3] = { 0, 0, 1 }, centre[3] = { 0, 0, 0 };
    Cloud c = cuboid(half, axis, 0.3, centre);
    // The normal has length 5 on purpose: dir1 must come back with length 1.
    double n[3] = { 0, 0, 5 };
    obb_box b;
    // The output is kept and compared here, since this function must print nothing, whereas
    // quiet_box() discards what it captures.
    testing::internal::CaptureStdout();
    ASSERT_EQ(kg_obb_box_for_direction(&b, c.refs.data(), c.n(), n), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_NEAR(b.dir1[2], 1.0, 1e-15);
    expect_holds(b, c);
    // The cuboid is turned only about z, the given normal, so its exact volume of 8 * 2 * 1 * 0.5
    // = 8 can be reached.
    EXPECT_NEAR(kg_obb_box_volume(&b), 8.0, 1e-6);
}

} // namespace
