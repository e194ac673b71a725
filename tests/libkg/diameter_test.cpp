/*
 * diameter_test.cpp: the diameter search against the O(n^2) maximum, in 3-D
 * and projected, on sets shaped to exercise splitting, pruning and the
 * degenerate ranges (coincident points, boxes a few ulps wide).
 */
#include "kg/diameter.h"

#include <gtest/gtest.h>

#include <math.h>
#include <random>
#include <string>
#include <vector>

#include "point_cloud.h"

namespace {

using Points = kgt::Cloud;

// With a null `dir` this is the plain distance. Otherwise it is the length of the part of p - q
// perpendicular to `dir`, which must have unit length: (3, 4, 0) along (1, 0, 0) gives sqrt(25 -
// 9) = 4.
double dist(const double *p, const double *q, const double *dir)
{
    double d[3] = { p[0] - q[0], p[1] - q[1], p[2] - q[2] };
    double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!dir)
        return sqrt(l2);
    double t = d[0] * dir[0] + d[1] * dir[1] + d[2] * dir[2];
    double r = l2 - t * t;
    // Rounding can push `r` slightly below zero when p - q is parallel to `dir`; the clamp avoids
    // a NaN from `sqrt`.
    return r > 0 ? sqrt(r) : 0.0;
}

// Starts from 0, so fewer than two points give 0.
double brute(const Points &p, const double *dir)
{
    double best = 0;
    for (int i = 0; i < p.n(); i++)
        for (int j = i + 1; j < p.n(); j++)
            best = fmax(best, dist(p.refs[i], p.refs[j], dir));
    return best;
}

enum Shape { CUBE, SPHERE, SEGMENT, DISC, CLUSTERS };

// The same shape, count and seed repeat the same cloud. SEGMENT and DISC have no thickness in two
// and one directions, and the final scaling and shift move the cloud off the origin.
Points make(Shape shape, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> g(0.0, 1.0);
    Points p;
    for (int i = 0; i < n; i++) {
        double x = u(rng), y = u(rng), z = u(rng);
        switch (shape) {
        case CUBE: break;
        case SPHERE: {
            x = g(rng), y = g(rng), z = g(rng);
            // Normal draws divided by their length spread evenly over the unit sphere; after
            // scaling the radius is 37.
            double l = sqrt(x * x + y * y + z * z);
            x /= l, y /= l, z /= l;
            break;
        }
        case SEGMENT: y = 2 * x + 1, z = -x; break;
        case DISC: z = 0.25 * x - 0.5 * y; break;
        case CLUSTERS: {
            // Three tight groups with x centres 0, 10 and 20 before scaling, each only about 0.01
            // wide either way.
            double c = (i % 3) * 10.0;
            x = c + 0.01 * x, y = 0.01 * y, z = c * 0.5 + 0.01 * z;
            break;
        }
        }
        p.xyz.push_back(x * 37.0 + 5);
        p.xyz.push_back(y * 37.0 - 2);
        p.xyz.push_back(z * 37.0);
    }
    p.finish();
    return p;
}

// `p` and `q` are expected to be the caller's own point pointers, so they stay usable after the
// search is destroyed.
struct Found {
    double length;
    const double *p, *q;
};

Found run(const Points &pts, const double *dir)
{
    obb_diameter_search *s = kg_obb_diameter_search_create(pts.refs.data(), pts.n());
    EXPECT_NE(s, nullptr);
    if (dir) {
        kg_obb_diameter(s, 0.0);
        // Runs on the same search object after the 3-D pass, so `best` must end up holding the
        // projected pair and not the longer 3-D one.
        kg_obb_projected_diameter(s, 0.0, dir);
    } else {
        kg_obb_diameter(s, 0.0);
    }
    Found r = { s->best.length, s->best.p, s->best.q };
    kg_obb_diameter_search_destroy(s);
    return r;
}

bool is_input(const Points &pts, const double *p)
{
    // Compares addresses, not coordinates: a copy of an input point would not pass.
    for (const double *r : pts.refs)
        if (r == p)
            return true;
    return false;
}

struct Case {
    Shape shape;
    int n;
};

class DiameterVsBrute : public ::testing::TestWithParam<Case> {};

TEST_P(DiameterVsBrute, ExactIn3dAndProjected)
{
    Case c = GetParam();
    Points pts = make(c.shape, c.n, 1234u + c.n);
    std::vector<const double *> before = pts.refs;

    testing::internal::CaptureStdout();
    Found r = run(pts, nullptr);
    // Already of unit length: 0.2304 + 0.36 + 0.4096 = 1.
    double dir[3] = { 0.48, -0.6, 0.64 };
    Found pr = run(pts, dir);
    testing::internal::GetCapturedStdout();

    EXPECT_DOUBLE_EQ(r.length, brute(pts, nullptr));
    ASSERT_TRUE(is_input(pts, r.p) && is_input(pts, r.q));
    EXPECT_DOUBLE_EQ(dist(r.p, r.q, nullptr), r.length);

    // Looser than the 3-D check because subtracting the squared component along `dir` loses
    // digits.
    EXPECT_NEAR(pr.length, brute(pts, dir), 1e-9 * (1 + pr.length));
    ASSERT_TRUE(is_input(pts, pr.p) && is_input(pts, pr.q));
    EXPECT_NEAR(dist(pr.p, pr.q, dir), pr.length, 1e-9 * (1 + pr.length));

    EXPECT_EQ(pts.refs, before) << "the caller's reference array was reordered";
}

// The largest set, 1500 points, costs the reference about 1.1 million pairs, which keeps the
// quadratic check affordable.
INSTANTIATE_TEST_SUITE_P(Shapes, DiameterVsBrute,
                         ::testing::Values(Case{ CUBE, 2 }, Case{ CUBE, 3 }, Case{ CUBE, 41 },
                                           Case{ CUBE, 42 }, Case{ CUBE, 500 }, Case{ SPHERE, 50 },
                                           Case{ SPHERE, 1500 }, Case{ SEGMENT, 300 },
                                           Case{ DISC, 800 }, Case{ CLUSTERS, 900 }));

TEST(Diameter, SmallFixedSets)
{
    Points sq;
    sq.xyz = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 };
    sq.finish();
    EXPECT_DOUBLE_EQ(run(sq, nullptr).length, sqrt(2.0));

    Points two;
    two.xyz = { 1, 2, 3, 4, 6, 3 };
    two.finish();
    Found r = run(two, nullptr);
    EXPECT_DOUBLE_EQ(r.length, 5.0);
    // The order within the pair is not fixed, so both are accepted.
    EXPECT_TRUE((r.p == two.refs[0] && r.q == two.refs[1]) ||
                (r.p == two.refs[1] && r.q == two.refs[0]));
}

TEST(Diameter, CoincidentPointsCollapseToTheFirst)
{
    Points same;
    for (int i = 0; i < 100; i++)
        same.xyz.insert(same.xyz.end(), { 3.0, -1.0, 2.0 });
    same.finish();
    Found r = run(same, nullptr);
    EXPECT_EQ(r.length, 0.0);
    EXPECT_EQ(r.p, same.refs[0]);
    EXPECT_EQ(r.q, same.refs[0]);

    /* sharing x and y with the first point does not make a point coincide */
    Points col = same;
    // Raises z of point 57 from 2 to 9, so the answer is 7. `finish()` runs again so that `refs`
    // belongs to the copy's own coordinates.
    col.xyz[3 * 57 + 2] = 9.0;
    col.finish();
    EXPECT_DOUBLE_EQ(run(col, nullptr).length, 7.0);
}

TEST(Diameter, ProjectedAlongTheLineItselfIsZero)
{
    Points line = make(SEGMENT, 200, 7);
    // SEGMENT runs along (1, 2, -1), scaled by 37. It is normalised below because the projection
    // needs a unit vector.
    double dir[3] = { 37.0, 74.0, -37.0 };
    double l = sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (double &d : dir)
        d /= l;
    /* sqrt(L^2 - t^2) cancels: "zero" is about L sqrt(eps) here */
    double l3 = brute(line, nullptr);
    Found r = run(line, dir);
    EXPECT_FALSE(std::isnan(r.length));
    // The bound is about 6e-8 of the 3-D length.
    EXPECT_LT(r.length, 4 * l3 * sqrt(2.2e-16));
}

TEST(Diameter, BoxFewUlpsWideStillTerminates)
{
    /* the middle of such a box rounds to its minimum, so a cut at the
	 * middle leaves one side empty */
    Points p;
    double a = 1.0, b = nextafter(1.0, 2.0);
    // The low three bits of `i` choose the corner, so each of the eight corners gets 15 copies; i
    // = 5 gives (b, a, b).
    for (int i = 0; i < 120; i++) {
        p.xyz.push_back((i & 1) ? b : a);
        p.xyz.push_back((i & 2) ? b : a);
        p.xyz.push_back((i & 4) ? b : a);
    }
    p.finish();
    testing::internal::CaptureStdout();
    Found r = run(p, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(r.length, brute(p, nullptr));
    EXPECT_NE(out.find("bb: "), std::string::npos);
}

TEST(Diameter, LargeHeapDoublesTheBruteForceThreshold)
{
    Points p = make(SPHERE, 60000, 99);
    obb_diameter_search *s = kg_obb_diameter_search_create(p.refs.data(), p.n());
    ASSERT_NE(s, nullptr);
    testing::internal::CaptureStdout();
    kg_obb_diameter(s, 0.0);
    std::string out = testing::internal::GetCapturedStdout();
    // An unchanged threshold means the case under test did not occur. The search is destroyed
    // first because `GTEST_SKIP` returns from the test.
    if (s->threshold_brute == KG_OBB_THRESHOLD_BRUTE) {
        kg_obb_diameter_search_destroy(s);
        GTEST_SKIP() << "heap never outgrew its limit on this set";
    }
    // `rfind` with position 0 tests for a prefix, so this line must be the first output.
    EXPECT_EQ(out.rfind("threshold_brute: 80\n", 0), 0u) << out;
    // The sphere's diameter is 74, and the bound is 73.963. Comparing all pairs of 60000 points
    // would take about 1.8 billion distances.
    EXPECT_GT(s->best.length, 1.999 * 37.0);
    kg_obb_diameter_search_destroy(s);
}

TEST(Diameter, EmptyInputLeavesNoPair)
{
    // A null array with count 0 must still give a valid search object, whose best pair stays null
    // with length 0.
    obb_diameter_search *s = kg_obb_diameter_search_create(nullptr, 0);
    ASSERT_NE(s, nullptr);
    kg_obb_diameter(s, 0.0);
    EXPECT_EQ(s->best.length, 0.0);
    EXPECT_EQ(s->best.p, nullptr);
    kg_obb_diameter_search_destroy(s);
}

} // namespace
