/*
 * delaunay_test.cpp: the sweep Delaunay triangulation against the convex
 * hull (computed here independently), the empty-circle property, Euler
 * counts, the winding, the seed failures and the coincidence rule.
 */
#include "kg/tri.h"

#include "libkg/cdt.h"

#include <math.h>
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "tri_test_util.h"

namespace {

using tri_test::P;

// Holds a copy of one run's outcome. `tris` is a flat list of indices into the input points, three
// per triangle.
struct dt_result {
    int rc;
    std::string error;
    std::vector<int> tris;
};

dt_result run(const std::vector<P> &pts)
{
    std::vector<double> coords;
    for (const P &p : pts) {
        coords.push_back(p.x);
        coords.push_back(p.y);
    }
    // `d` is not initialised here, so the triangulation call must set `error`, `ncorners` and
    // `corners` on failure too: they are read below without checking `rc`.
    struct kg_delaunay_tri d;
    dt_result r;
    // The length passed is the number of doubles, not of points: four points pass 8.
    r.rc = kg_delaunay_triangulate(&d, coords.data(), coords.size());
    if (d.error)
        r.error = d.error;
    for (size_t k = 0; k < d.ncorners; k++)
        r.tris.push_back((int)d.corners[k]);
    kg_delaunay_tri_free(&d);
    return r;
}

/* Area of the convex hull by the monotone chain. */
long double hull_area(std::vector<P> pts)
{
    std::sort(pts.begin(), pts.end(),
              [](const P &a, const P &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Each of the two passes pushes a point at most once, so 2n slots are enough.
    std::vector<P> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        // Popping on zero as well as on negative drops collinear points and copies, so only strict
        // corners stay on the chain.
        while (k >= 2 && tri_test::cross3(h[k - 2], h[k - 1], pts[i]) <= 0)
            k--;
        h[k++] = pts[i];
    }
    // The upper chain starts at the second-last point, since `i--` runs before the body. The floor
    // `t` keeps this pass from popping the finished lower chain.
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && tri_test::cross3(h[k - 2], h[k - 1], pts[i]) <= 0)
            k--;
        h[k++] = pts[i];
    }
    // The upper chain ends by pushing the starting point again; `k - 1` drops that repeat.
    h.resize(k - 1);
    long double s = 0;
    // Shoelace sum with `j` one corner behind `i`, starting at the last corner. The unit square
    // sums to 2, giving area 1.
    for (size_t i = 0, j = h.size() - 1; i < h.size(); j = i++)
        s += (long double)h[j].x * h[i].y - (long double)h[i].x * h[j].y;
    return std::fabs(s) / 2;
}

/* Hull size, for the triangle count 2n - 2 - h. */
size_t hull_size(std::vector<P> pts)
{
    std::sort(pts.begin(), pts.end(),
              [](const P &a, const P &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<P> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        while (k >= 2 && tri_test::cross3(h[k - 2], h[k - 1], pts[i]) <= 0)
            k--;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && tri_test::cross3(h[k - 2], h[k - 1], pts[i]) <= 0)
            k--;
        h[k++] = pts[i];
    }
    // Counts strict corners only, without the repeated start. The unit square plus its centre
    // gives 4, and 2 * 5 - 2 - 4 = 4 triangles.
    return k - 1;
}

void expect_delaunay(const std::vector<P> &pts, const std::vector<int> &tris,
                     const std::string &what)
{
    SCOPED_TRACE(what);
    size_t nt = tris.size() / 3;
    tri_test::tri_report r = tri_test::inspect(pts, tris.data(), nt);
    EXPECT_EQ(r.counter_clockwise, 0); /* all clockwise with y up */
    EXPECT_EQ(r.flat, 0);
    EXPECT_EQ(r.same_direction_twice, 0);
    EXPECT_EQ(r.overused, 0);
    long double ha = hull_area(pts);
    // Together with the winding and edge checks above, a total equal to the hull's area shows that
    // the triangles cover it without gaps or overlaps. The tolerance is relative to the area.
    EXPECT_NEAR((double)r.area, (double)ha, 1e-9 * (double)ha);

    /* Empty circles, judged exactly (the corners reversed to counter-
     * clockwise); only points the triangulation uses are tested. */
    int bad = 0;
    // A point skipped as nearly coincident can lie just inside a circle through its twin, so it
    // must not be held against the result.
    std::vector<int> used(r.vertices.begin(), r.vertices.end());
    // Stops after the triangle that brings the count to 5, as a broken result would otherwise cost
    // a full scan of triangles times points.
    for (size_t t = 0; t < nt && bad < 5; t++) {
        const double a[2] = { pts[tris[3 * t]].x, pts[tris[3 * t]].y };
        const double b[2] = { pts[tris[3 * t + 2]].x, pts[tris[3 * t + 2]].y };
        const double c[2] = { pts[tris[3 * t + 1]].x, pts[tris[3 * t + 1]].y };
        for (int v : used) {
            const double d[2] = { pts[v].x, pts[v].y };
            // Strictly positive means inside. The triangle's own corners are in `used` too and
            // give 0, as do other cocircular points.
            if (kg_cdt_incircle(a, b, c, d) > 0)
                bad++;
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST(Delaunay, ThreePointsGiveOneClockwiseTriangle)
{
    auto less = [](const P &a, const P &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    std::vector<P> pts = { { 0, 0 }, { 0, 1 }, { 1, 0 } };
    // Six steps of `next_permutation` visit all 3! input orders. The indices in `r.tris` refer to
    // the current order, so the winding is checked before the points are permuted.
    for (int perm = 0; perm < 6; perm++) {
        dt_result r = run(pts);
        ASSERT_EQ(r.rc, 0);
        ASSERT_EQ(r.tris.size(), 3u);
        EXPECT_LT(tri_test::cross3(pts[r.tris[0]], pts[r.tris[1]], pts[r.tris[2]]), 0);
        std::next_permutation(pts.begin(), pts.end(), less);
    }
}

TEST(Delaunay, FourCocircularPointsGiveTwoTriangles)
{
    // Either diagonal is a valid answer here, so the test fixes the count of triangles and not
    // which ones they are.
    dt_result r = run({ { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } });
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.tris.size(), 6u);
    expect_delaunay({ { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } }, r.tris, "diamond");
}

TEST(Delaunay, NoSeedTriangle)
{
    // Too few points, only copies, only collinear points, and two finite points beside one with a
    // NaN or infinite coordinate: none contains a usable first triangle.
    const std::vector<std::vector<P>> sets = {
        {},
        { { 1, 1 } },
        { { 1, 1 }, { 2, 2 } },
        { { 1, 1 }, { 1, 1 }, { 1, 1 } },
        { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { -5, -5 } },
        { { 0, 0 }, { 1, 0 }, { NAN, 1 } },
        { { 0, 0 }, { 1, 0 }, { INFINITY, 1 } },
    };
    for (size_t i = 0; i < sets.size(); i++) {
        dt_result r = run(sets[i]);
        EXPECT_EQ(r.rc, -1) << i;
        EXPECT_EQ(r.error, "not triangulation") << i;
        EXPECT_TRUE(r.tris.empty()) << i;
    }
}

TEST(Delaunay, CoincidentPointsAreSkipped)
{
    /* Near the origin 2^-52 is coarser than the spacing of doubles: a
     * point that close is skipped in distance order. */
    const double e = ldexp(1.0, -53);
    // Doubles near 0.1 are 2^-56 apart, so 0.1 + 2^-53 is a different value, yet closer than 2^-52
    // to its neighbour.
    std::vector<P> pts = { { 0, 0 },     { 1, 0 },     { 0, 1 },        { 1, 1 },
                           { 0.5, 0.5 }, { 0.1, 0.8 }, { 0.1 + e, 0.8 } };
    dt_result r = run(pts);
    ASSERT_EQ(r.rc, 0);
    std::set<int> used(r.tris.begin(), r.tris.end());
    EXPECT_EQ(used.size(), 6u);
    // Exactly one of the twins must be used; which one depends on the processing order, so the
    // test leaves it open.
    EXPECT_TRUE(used.count(5) != used.count(6));

    /* At magnitude 1 and above only exact copies coincide; they are still
     * triangulated, the copy used by no triangle. */
    std::mt19937 rng(3);
    // From 1 upwards neighbouring doubles are at least 2^-52 apart, so points that differ at all
    // are not skipped here.
    std::uniform_real_distribution<double> u(1, 100);
    std::vector<P> many;
    for (int i = 0; i < 300; i++)
        many.push_back({ u(rng), u(rng) });
    for (int i = 0; i < 50; i++)
        many.push_back(many[i * 3]);
    r = run(many);
    ASSERT_EQ(r.rc, 0);
    used = std::set<int>(r.tris.begin(), r.tris.end());
    EXPECT_EQ(used.size(), 300u);
    expect_delaunay(many, r.tris, "with copies");
}

TEST(Delaunay, TranslationDoesNotChangeTheTriangulation)
{
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> u(0, 1000);
    std::vector<P> pos, neg;
    for (int i = 0; i < 400; i++) {
        P p = { (double)u(rng), (double)u(rng) };
        pos.push_back(p);
        // Whole numbers of this size shift without rounding, so both sets have identical
        // differences, and ties between cocircular points must be broken the same way.
        neg.push_back({ p.x - 5000, p.y - 3000 });
    }
    auto canon = [](const std::vector<int> &t) {
        std::set<std::vector<int>> s;
        for (size_t k = 0; k < t.size(); k += 3) {
            std::vector<int> tri = { t[k], t[k + 1], t[k + 2] };
            // Puts the smallest index first but keeps the cyclic order, so winding still counts: {
            // 7, 2, 5 } becomes { 2, 5, 7 }, not { 2, 7, 5 }. The set then removes the order of
            // the triangles.
            std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
            s.insert(tri);
        }
        return s;
    };
    dt_result a = run(pos), b = run(neg);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(canon(a.tris), canon(b.tris));
}

TEST(Delaunay, RandomSetsCoverTheHullWithEmptyCircles)
{
    std::mt19937 rng(21);
    for (int n : { 4, 10, 100, 1000 }) {
        std::normal_distribution<double> g(0, 10);
        std::vector<P> pts;
        for (int i = 0; i < n; i++)
            pts.push_back({ g(rng), g(rng) });
        dt_result r = run(pts);
        ASSERT_EQ(r.rc, 0) << n;
        expect_delaunay(pts, r.tris, std::to_string(n));
        // Four points with three on the hull give 3 triangles, with all four on it 2. The formula
        // needs every border point to be a strict corner, which random real coordinates give in
        // practice.
        EXPECT_EQ(r.tris.size() / 3, 2 * pts.size() - 2 - hull_size(pts)) << n;
    }
}

TEST(Delaunay, IntegerGridWithManyCocircularQuads)
{
    std::vector<P> pts;
    for (int i = 0; i < 20; i++)
        for (int j = 0; j < 15; j++)
            pts.push_back({ (double)i, (double)j });
    dt_result r = run(pts);
    ASSERT_EQ(r.rc, 0);
    // The count formula is not used here: `hull_size` would return 4, while 66 grid points lie on
    // the border.
    expect_delaunay(pts, r.tris, "grid");
}

} // namespace

namespace {

TEST(Delaunay, DegenerateSetsStayInBounds)
{
    /* Tiny grids: copies, collinear runs and cocircular quadruples
     * everywhere.  Either no seed triangle, or triangles over the given
     * points that cover the hull without folding over. */
    std::mt19937 rng(17);
    for (int trial = 0; trial < 300; trial++) {
        // Coordinates run from 0 to `side`, so side 1 leaves only four places and more than four
        // points must include copies.
        int side = 1 + trial % 6;
        std::uniform_int_distribution<int> g(0, side);
        std::vector<P> pts;
        int n = 3 + trial % 40;
        for (int i = 0; i < n; i++)
            pts.push_back({ (double)g(rng), (double)g(rng) });
        dt_result r = run(pts);
        if (r.rc != 0) {
            EXPECT_EQ(r.error, "not triangulation");
            continue;
        }
        // Checked before `inspect` gets the indices. The cast turns a negative index into a huge
        // value, which fails too.
        for (int v : r.tris)
            ASSERT_LT((size_t)v, pts.size());
        tri_test::tri_report rep = tri_test::inspect(pts, r.tris.data(), r.tris.size() / 3);
        EXPECT_EQ(rep.same_direction_twice, 0) << trial;
        EXPECT_EQ(rep.counter_clockwise, 0) << trial;
        EXPECT_NEAR((double)rep.area, (double)hull_area(pts), 1e-9) << trial;
    }
}

} // namespace
