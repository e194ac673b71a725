/*
 * polygon_test.cpp: polygon area and centroid against closed forms in
 * every plane orientation, face vertices of bounded polyhedra, and the
 * angular sort.
 */
#include "kg/polygon.h"

#include <gtest/gtest.h>

#include <math.h>
#include <vector>

namespace {

using Poly = std::vector<std::array<double, 3>>;

// Views the packed triples as the library's point array without copying, so point_t must have the
// layout of three doubles. The pointer is good only while p lives and is not resized.
const point_t *pts(const Poly &p)
{
    return reinterpret_cast<const point_t *>(p.data());
}

/* rotate by angle about the unit axis, then translate */
Poly place(const Poly &in, const double axis[3], double angle, const double t[3])
{
    // Rodrigues' formula: p cos + (axis x p) sin + axis (axis . p)(1 - cos), then the shift. The
    // axis is not normalised here, so a non-unit one would also scale the shape. A quarter turn
    // about x takes (0, 2, 0) to (0, 0, 2): d is 0 and x is (0, 0, 2).
    Poly out;
    double c = cos(angle), s = sin(angle);
    for (auto &p : in) {
        double d = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
        double x[3] = { axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2],
                        axis[0] * p[1] - axis[1] * p[0] };
        std::array<double, 3> q;
        for (int k = 0; k < 3; k++)
            q[k] = p[k] * c + x[k] * s + axis[k] * d * (1 - c) + t[k];
        out.push_back(q);
    }
    return out;
}

/* an L-shaped hexagon in z = 0: area 3, centroid (5/6, 5/6) */
const Poly ell = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 1, 1, 0 }, { 1, 2, 0 }, { 0, 2, 0 } };

TEST(PolygonArea, UnitSquareTriangleAndConcaveHexagon)
{
    // Starts at a value no area can have, so a call that returns 0 without storing a result still
    // fails.
    fastf_t a = -1;
    Poly sq = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
    ASSERT_EQ(kn_polygon_area(&a, 4, pts(sq)), 0);
    EXPECT_DOUBLE_EQ(a, 1.0);

    // The edges (3, 0, 0) and (0, 3, 3) have cross product (0, -9, 9), of length 9 sqrt(2); the
    // area is half of that.
    Poly tri = { { 0, 0, 0 }, { 3, 0, 0 }, { 0, 3, 3 } };
    ASSERT_EQ(kn_polygon_area(&a, 3, pts(tri)), 0);
    EXPECT_DOUBLE_EQ(a, 4.5 * sqrt(2.0));

    /* the general sum is over p_i x p_(i+1): exact for polygons in planes
	 * through the origin */
    ASSERT_EQ(kn_polygon_area(&a, 6, pts(ell)), 0);
    EXPECT_DOUBLE_EQ(a, 3.0);
    // The axis is of unit length (0.36 + 0.64), and the zero shift keeps the tilted plane through
    // the origin, which the exact sum needs.
    const double axis[3] = { 0.6, 0.8, 0 }, zero[3] = { 0, 0, 0 };
    Poly tilted = place(ell, axis, 1.0, zero);
    ASSERT_EQ(kn_polygon_area(&a, 6, pts(tilted)), 0);
    EXPECT_NEAR(a, 3.0, 1e-12);
}

TEST(PolygonArea, RejectedInputLeavesAreaAlone)
{
    // 42 is a marker that must survive each rejected call below.
    fastf_t a = 42;
    // Only the first three points are collinear; the quadrilateral itself has area, yet rejection
    // is expected.
    Poly line = { { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 }, { 0, 5, 0 } };
    EXPECT_EQ(kn_polygon_area(&a, 4, pts(line)), 1);
    Poly dup = { { 0, 0, 0 }, { 0, 0, 0 }, { 1, 0, 0 } };
    EXPECT_EQ(kn_polygon_area(&a, 3, pts(dup)), 1);
    EXPECT_EQ(kn_polygon_area(&a, 2, pts(ell)), 1);
    EXPECT_EQ(kn_polygon_area(nullptr, 6, pts(ell)), 1);
    EXPECT_EQ(kn_polygon_area(&a, 6, nullptr), 1);
    EXPECT_EQ(a, 42);
}

/* The centroid from the XY and XZ projections, where both are finite. */
void projected_centroid(double out[3], const Poly &p)
{
    // Shoelace sums: sxy and sxz are twice the signed projected areas, so dividing by three times
    // them gives the centroid, and the winding sign cancels. For the unrotated L, sxy is 6 and sx
    // is 15, giving 15 / 18 = 5/6.
    double sxy = 0, sx = 0, sy = 0, sxz = 0, sz = 0;
    for (size_t i = 0; i < p.size(); i++) {
        auto &a = p[i], &b = p[(i + 1) % p.size()];
        double c = a[0] * b[1] - b[0] * a[1], d = a[0] * b[2] - b[0] * a[2];
        sxy += c, sx += (a[0] + b[0]) * c, sy += (a[1] + b[1]) * c;
        sxz += d, sz += (a[2] + b[2]) * d;
    }
    // The divisions are unguarded: a projection with no area gives a non-finite value, which the
    // caller must filter out.
    out[0] = sx / (3 * sxy);
    out[1] = sy / (3 * sxy);
    out[2] = sz / (3 * sxz);
}

TEST(PolygonCentroid, KnownTriangle)
{
    Poly tri = { { 0, 0, 0 }, { 3, 0, 0 }, { 0, 3, 3 } };
    point_t c;
    ASSERT_EQ(kn_polygon_centroid(c, 3, pts(tri)), 0);
    EXPECT_DOUBLE_EQ(c[0], 1.0);
    EXPECT_DOUBLE_EQ(c[1], 1.0);
    EXPECT_DOUBLE_EQ(c[2], 1.0);
}

TEST(PolygonCentroid, EveryPlaneOrientationIncludingVertical)
{
    struct {
        double axis[3];
        double angle;
    } rots[] = {
        { { 0, 0, 1 }, 0.0 },      /* the XY plane */
        { { 1, 0, 0 }, M_PI / 2 }, /* the XZ plane: XY projection has no area */
        { { 0, 1, 0 }, M_PI / 2 }, /* the YZ plane: both projections flat */
        { { 0.6, 0.8, 0 }, 1.0 },  /* general */
        { { 0, 0.6, 0.8 }, 2.2 },
    };
    // Moves the polygons off the origin, so a centroid that relied on the plane passing through it
    // would fail.
    const double shift[3] = { 4, -7, 2.5 };
    for (auto &r : rots) {
        Poly p = place(ell, r.axis, r.angle, shift);
        // A centroid moves rigidly with its polygon, so the expected point is the flat one put
        // through the same placement.
        Poly c0 = place({ { 5.0 / 6, 5.0 / 6, 0 } }, r.axis, r.angle, shift);
        point_t c;
        ASSERT_EQ(kn_polygon_centroid(c, p.size(), pts(p)), 0) << r.angle;
        for (int k = 0; k < 3; k++) {
            EXPECT_TRUE(std::isfinite(c[k]));
            EXPECT_NEAR(c[k], c0[0][k], 1e-12) << "angle " << r.angle << " coord " << k;
        }
        double pc[3];
        projected_centroid(pc, p);
        // Skips orientations where a projection is flat. In the XY case every z is 2.5, so the sxz
        // terms cancel to 0 and pc[2] is 0 / 0.
        if (std::isfinite(pc[0]) && std::isfinite(pc[1]) && std::isfinite(pc[2]))
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(c[k], pc[k], 1e-9);
    }
}

TEST(PolygonCentroid, DegenerateInput)
{
    point_t c = { 9, 9, 9 };
    Poly line = { { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 } };
    EXPECT_EQ(kn_polygon_centroid(c, 3, pts(line)), 1);
    EXPECT_EQ(kn_polygon_centroid(c, 2, pts(ell)), 1);
    EXPECT_EQ(kn_polygon_centroid(c, 6, nullptr), 1);
    EXPECT_EQ(kn_polygon_centroid(nullptr, 6, pts(ell)), 1);
    EXPECT_EQ(c[0], 9);
}

// Input planes and output buffers for one call. Fill eqs with outward normals and distances (n . p
// = d), then call run(); face i's corners are the first counts[i] entries of store[i].
struct Faces {
    std::vector<std::array<double, 4>> eqs;
    std::vector<std::vector<std::array<double, 3>>> store;
    std::vector<point_t *> arrays;
    std::vector<size_t> counts;
    int run()
    {
        // Each face gets room for 32 corners, and the call passes no capacity, so larger solids
        // need more. Sizing comes before the pointers are collected, since reallocating store
        // would leave arrays dangling.
        store.assign(eqs.size(), std::vector<std::array<double, 3>>(32));
        arrays.clear();
        for (auto &s : store)
            arrays.push_back(reinterpret_cast<point_t *>(s.data()));
        // A nonzero start shows up a callee that adds to the old count or leaves it unset.
        counts.assign(eqs.size(), 77);
        return kn_polygon_pnts_from_planes(counts.data(), arrays.data(), eqs.size(),
                                           reinterpret_cast<const plane_t *>(eqs.data()));
    }
};

TEST(PolygonPntsFromPlanes, CubeFacesGetTheirFourCorners)
{
    Faces f;
    f.eqs = { { 1, 0, 0, 1 },  { -1, 0, 0, 0 }, { 0, 1, 0, 1 },
              { 0, -1, 0, 0 }, { 0, 0, 1, 1 },  { 0, 0, -1, 0 } };
    ASSERT_EQ(f.run(), 0);
    for (size_t i = 0; i < f.eqs.size(); i++) {
        ASSERT_EQ(f.counts[i], 4u) << "face " << i;
        for (size_t j = 0; j < 4; j++) {
            auto &p = f.store[i][j];
            // Exact comparison is intended: the planes are axis-aligned at 0 and 1, so corners
            // should carry no rounding.
            for (int k = 0; k < 3; k++)
                EXPECT_TRUE(p[k] == 0.0 || p[k] == 1.0);
            /* on its own face plane */
            EXPECT_NEAR(f.eqs[i][0] * p[0] + f.eqs[i][1] * p[1] + f.eqs[i][2] * p[2], f.eqs[i][3],
                        1e-15);
        }
    }
}

TEST(PolygonPntsFromPlanes, ApexOfFourPlanesRepeatsPerTriple)
{
    /* a square pyramid: base z = 0, apex (0, 0, 1) on four side planes */
    double s = 1 / sqrt(2.0);
    Faces f;
    // The second plane is x + z = 1 scaled to a unit normal. With the base it meets the two y
    // sides at (1, 1, 0) and (1, -1, 0), while the opposite side gives no point there. Pairing it
    // with any two of the other three sides gives the apex, hence three copies.
    f.eqs = { { 0, 0, -1, 0 }, { s, 0, s, s }, { -s, 0, s, s }, { 0, s, s, s }, { 0, -s, s, s } };
    ASSERT_EQ(f.run(), 0);
    EXPECT_EQ(f.counts[0], 4u);
    for (size_t i = 1; i < 5; i++) {
        EXPECT_EQ(f.counts[i], 5u) << "side " << i << ": two base corners and the apex thrice";
        int apex = 0;
        for (size_t j = 0; j < f.counts[i]; j++)
            apex += fabs(f.store[i][j][2] - 1.0) < 1e-12;
        EXPECT_EQ(apex, 3);
    }
}

TEST(PolygonPntsFromPlanes, Rejects)
{
    Faces f;
    // Three half-spaces cannot enclose a volume, so at least four planes are needed.
    f.eqs = { { 1, 0, 0, 1 }, { -1, 0, 0, 0 }, { 0, 1, 0, 1 } };
    EXPECT_EQ(f.run(), 1);
    size_t n[4];
    EXPECT_EQ(kn_polygon_pnts_from_planes(n, nullptr, 4, nullptr), 1);
}

TEST(PolygonSortCcw, OrdersBySignOfTheCrossProduct)
{
    /* small coordinates and angles spread inside a half turn */
    const double deg[] = { 80, 10, 125, 50, 170, 30 };
    Poly p;
    for (double d : deg)
        p.push_back({ 0.3 * cos(d * M_PI / 180), 0.3 * sin(d * M_PI / 180), 0 });
    const vect_t up = { 0, 0, 1 };
    ASSERT_EQ(kn_polygon_sort_ccw(p.size(), reinterpret_cast<point_t *>(p.data()), up), 0);
    /* b after a means b is clockwise from a */
    const double want[] = { 170, 125, 80, 50, 30, 10 };
    for (size_t i = 0; i < p.size(); i++)
        EXPECT_NEAR(atan2(p[i][1], p[i][0]) * 180 / M_PI, want[i], 1e-9) << i;

    // Reversing the normal flips each cross product's sign, so the already sorted points must come
    // out reversed, with 10 degrees first.
    const vect_t down = { 0, 0, -1 };
    ASSERT_EQ(kn_polygon_sort_ccw(p.size(), reinterpret_cast<point_t *>(p.data()), down), 0);
    EXPECT_NEAR(atan2(p[0][1], p[0][0]) * 180 / M_PI, 10, 1e-9);

    EXPECT_EQ(kn_polygon_sort_ccw(2, reinterpret_cast<point_t *>(p.data()), up), 1);
    EXPECT_EQ(kn_polygon_sort_ccw(6, nullptr, up), 1);
}

} // namespace
