/*
 * nested_polygon_test.cpp: the nested-polygon entry: argument checks and
 * their results, untouched outputs on failure, method dispatch, index
 * mapping back to the caller's points, and the used-point count.
 */
#include "kg/tri.h"

#include "ku/malloc.h"

#include <random>

#include <gtest/gtest.h>

#include "tri_test_util.h"

namespace {

using tri_test::P;
using tri_test::polygon;

// The state one call left behind. tris is a copy, so it outlives the library's buffer. used_pts is
// null and used_count is -7 when the entry did not write those outputs.
struct entry_result {
    int rc;
    std::vector<int> tris;
    const point2d_t *used_pts;
    int used_count;
};

/* Runs the entry on pg; outputs start with sentinels so that untouched
 * ones can be recognised. */
entry_result call(const polygon &pg, int method, const std::vector<P> *pts_override = nullptr)
{
    // pts_override replaces only the coordinates; the rings and their indices still come from pg.
    const std::vector<P> &pv = pts_override ? *pts_override : pg.pts;
    std::vector<const int *> hp;
    std::vector<size_t> hl;
    // hp and hl run in parallel, one pointer and one length per hole. The pointers lead into
    // pg.holes, which must stay unchanged until the entry returns.
    for (const auto &h : pg.holes) {
        hp.push_back(h.data());
        hl.push_back(h.size());
    }
    // The address of a static array cannot be one that the entry allocates or the caller's point
    // array, so finding it afterwards proves that an output was not written. It is compared, never
    // read through.
    static int sentinel[1];
    int *tri = sentinel;
    int count = -7;
    const point2d_t *used = (const point2d_t *)sentinel;
    int used_count = -7;
    entry_result r;
    // Empty vectors are passed as null with a count of zero. The cast of pv.data() relies on P
    // having the same layout as point2d_t.
    r.rc = kg_nested_polygon_triangulate(
        &tri, &count, &used, &used_count, pg.outer.data(), pg.outer.size(),
        hp.empty() ? nullptr : hp.data(), hl.empty() ? nullptr : hl.data(), hp.size(),
        pg.steiner.empty() ? nullptr : pg.steiner.data(), pg.steiner.size(),
        (const point2d_t *)pv.data(), pv.size(), method);
    // On success the triangle array belongs to the caller. It is copied and then released with
    // ku_free. count is in triangles, so 2 of them give 6 indices.
    if (r.rc == 0) {
        EXPECT_NE(tri, sentinel);
        r.tris.assign(tri, tri + 3 * count);
        ku_free(tri, "test");
    } else {
        // Any nonzero result, 1 or -1 alike, must leave the triangle outputs as they were.
        EXPECT_EQ(tri, sentinel);
        EXPECT_EQ(count, -7);
    }
    r.used_pts = used == (const point2d_t *)sentinel ? nullptr : used;
    r.used_count = used_count;
    // The count is checked here only for failures, because a successful call may leave it
    // untouched too, depending on the method.
    if (r.rc != 0)
        EXPECT_EQ(used_count, -7);
    return r;
}

// Unit square with its corners counter-clockwise at indices 0 to 3. Points that a test appends
// therefore start at index 4.
polygon square()
{
    polygon pg;
    pg.pts = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    pg.outer = { 0, 1, 2, 3 };
    return pg;
}

TEST(NestedPolygon, SquareWithEveryMethod)
{
    polygon pg = square();
    for (int m :
         { KG_TRI_DEFAULT, KG_TRI_EAR_CLIPPING, KG_TRI_CONSTRAINED_DELAUNAY, KG_TRI_DELAUNAY }) {
        entry_result r = call(pg, m);
        ASSERT_EQ(r.rc, 0) << m;
        // A ring of 4 corners without holes splits into 4 - 2 = 2 triangles, which is 6 indices.
        EXPECT_EQ(r.tris.size(), 6u) << m;
        tri_test::expect_valid(pg, r.tris.data(), 2, m != KG_TRI_DELAUNAY, true,
                               "method " + std::to_string(m));
        // The default and constrained methods report the used points, and the pointer is the
        // caller's own array, not a copy. The other two succeed without writing either output.
        if (m == KG_TRI_DEFAULT || m == KG_TRI_CONSTRAINED_DELAUNAY) {
            EXPECT_EQ(r.used_pts, (const point2d_t *)pg.pts.data());
            EXPECT_EQ(r.used_count, 4);
        } else {
            EXPECT_EQ(r.used_pts, nullptr) << m;
            EXPECT_EQ(r.used_count, -7) << m;
        }
    }
}

TEST(NestedPolygon, BadArgumentsGiveOne)
{
    // The entry is called directly here because call() supplies valid output pointers. tri and
    // count are shared by these calls.
    polygon pg = square();
    int *tri = nullptr, count = 0;
    const int two[2] = { 0, 1 };
    const point2d_t *pts = (const point2d_t *)pg.pts.data();

    // A ring of two indices is too short to enclose anything.
    EXPECT_EQ(kg_nested_polygon_triangulate(&tri, &count, nullptr, nullptr, two, 2, nullptr,
                                            nullptr, 0, nullptr, 0, pts, 4, 0),
              1);
    // Only 2 points are declared for a ring that uses indices 0 to 3.
    EXPECT_EQ(kg_nested_polygon_triangulate(&tri, &count, nullptr, nullptr, pg.outer.data(), 4,
                                            nullptr, nullptr, 0, nullptr, 0, pts, 2, 0),
              1);
    EXPECT_EQ(kg_nested_polygon_triangulate(nullptr, &count, nullptr, nullptr, pg.outer.data(), 4,
                                            nullptr, nullptr, 0, nullptr, 0, pts, 4, 0),
              1);
    EXPECT_EQ(kg_nested_polygon_triangulate(&tri, nullptr, nullptr, nullptr, pg.outer.data(), 4,
                                            nullptr, nullptr, 0, nullptr, 0, pts, 4, 0),
              1);
    EXPECT_EQ(kg_nested_polygon_triangulate(&tri, &count, nullptr, nullptr, pg.outer.data(), 4,
                                            nullptr, nullptr, 0, nullptr, 0, nullptr, 4, 0),
              1);
    EXPECT_EQ(kg_nested_polygon_triangulate(&tri, &count, nullptr, nullptr, nullptr, 4, nullptr,
                                            nullptr, 0, nullptr, 0, pts, 4, 0),
              1);
    /* holes announced but not given */
    size_t hl = 3;
    EXPECT_EQ(kg_nested_polygon_triangulate(&tri, &count, nullptr, nullptr, pg.outer.data(), 4,
                                            nullptr, &hl, 1, nullptr, 0, pts, 4, 2),
              1);
    /* an unknown method with bad arguments is still a bad argument */
    EXPECT_EQ(kg_nested_polygon_triangulate(&tri, &count, nullptr, nullptr, two, 2, nullptr,
                                            nullptr, 0, nullptr, 0, pts, 4, 4),
              1);
    // The failed calls above share these variables, so one stray write in any of them that
    // received their addresses would show here.
    EXPECT_EQ(tri, nullptr);
    EXPECT_EQ(count, 0);

    /* indices outside the points, or interior points without an array */
    polygon bad = square();
    // With 4 points the valid indices are 0 to 3, so 4 is the first one past the end. The next
    // case covers the negative side.
    bad.outer = { 0, 1, 4 };
    EXPECT_EQ(call(bad, 2).rc, 1);
    bad.outer = { 0, 1, -1 };
    EXPECT_EQ(call(bad, 1).rc, 1);
    bad = square();
    // Hole indices are checked as well, even for method 6, which does not use the rings for its
    // result.
    bad.holes = { { 0, 9, 2 } };
    EXPECT_EQ(call(bad, 6).rc, 1);
    EXPECT_EQ(kg_nested_polygon_triangulate(&tri, &count, nullptr, nullptr, pg.outer.data(), 4,
                                            nullptr, nullptr, 0, nullptr, 2, pts, 4, 2),
              1);
}

TEST(NestedPolygon, UnknownMethodsGiveMinusOne)
{
    polygon pg = square();
    // The arguments are valid here, so -1 can only come from the method number. call() also
    // confirms that the outputs stay untouched.
    for (int m : { 3, 4, 5, 7, -1, 100 })
        EXPECT_EQ(call(pg, m).rc, -1) << m;
}

TEST(NestedPolygon, SteinerPointsByMethod)
{
    polygon pg = square();
    pg.pts.push_back({ 0.5, 0.25 });
    pg.steiner = { 4 };
    // Ear clipping has no way to use interior points and reports them as an error instead of
    // dropping them.
    EXPECT_EQ(call(pg, KG_TRI_EAR_CLIPPING).rc, 1);

    entry_result r = call(pg, KG_TRI_CONSTRAINED_DELAUNAY);
    ASSERT_EQ(r.rc, 0);
    std::set<int> used(r.tris.begin(), r.tris.end());
    EXPECT_TRUE(used.count(4));
    // Four corners and the interior point make 5.
    EXPECT_EQ(r.used_count, 5);
    tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, true, "steiner");
}

TEST(NestedPolygon, IndicesAreTheCallersNotRingPositions)
{
    polygon pg;
    // The first three points are decoys outside the ring. A result holding ring positions 0, 1, 2
    // would name them instead of the real corners 5, 3, 4.
    pg.pts = { { 9, 9 }, { 8, 8 }, { 7, 7 }, { 1, 0 }, { 0, 1 }, { 0, 0 } };
    pg.outer = { 5, 3, 4 };
    for (int m : { KG_TRI_EAR_CLIPPING, KG_TRI_CONSTRAINED_DELAUNAY }) {
        entry_result r = call(pg, m);
        ASSERT_EQ(r.rc, 0);
        ASSERT_EQ(r.tris.size(), 3u);
        EXPECT_EQ(std::set<int>(r.tris.begin(), r.tris.end()), (std::set<int>{ 3, 4, 5 })) << m;
    }
    // This pins the exact order as well. Point 4 is last in the ring, so it is the ear, with 3
    // before it and 5 after it by wrapping round.
    entry_result e = call(pg, KG_TRI_EAR_CLIPPING);
    EXPECT_EQ(e.tris,
              (std::vector<int>{ 3, 4, 5 })); /* previous, ear, next from the last linked point */
}

TEST(NestedPolygon, UsedPointCountSkipsOutsideAndUnreferencedPoints)
{
    polygon pg = square();
    pg.pts.push_back({ 5, 5 });     /* 4: Steiner point outside */
    pg.pts.push_back({ -3, 2 });    /* 5: referenced by nothing */
    pg.pts.push_back({ 0.5, 0.5 }); /* 6: Steiner point inside */
    pg.steiner = { 4, 6 };
    entry_result r = call(pg, KG_TRI_CONSTRAINED_DELAUNAY);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.used_pts, (const point2d_t *)pg.pts.data());
    // The four corners and point 6 count. Point 4 lies outside the square and point 5 is in no
    // ring or Steiner list.
    EXPECT_EQ(r.used_count, 5);
    tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, true, "outside steiner");

    /* Method 6 ignores the polygon: every point becomes a corner. */
    entry_result d = call(pg, KG_TRI_DELAUNAY);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(std::set<int>(d.tris.begin(), d.tris.end()).size(), pg.pts.size());
}

TEST(NestedPolygon, HolesThroughEachPolygonMethod)
{
    polygon pg;
    pg.pts = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 2, 2 }, { 4, 2 },
               { 4, 4 }, { 2, 4 },  { 6, 6 },   { 8, 6 },  { 7, 8 }, { 99, 99 } };
    pg.outer = { 3, 2, 1, 0 }; /* clockwise */
    // The first hole runs counter-clockwise and the second clockwise, so neither method may depend
    // on the direction of a ring. Point 11 at (99, 99) is referenced by nothing.
    pg.holes = { { 4, 5, 6, 7 }, { 10, 9, 8 } };
    for (int m : { KG_TRI_EAR_CLIPPING, KG_TRI_CONSTRAINED_DELAUNAY }) {
        entry_result r = call(pg, m);
        ASSERT_EQ(r.rc, 0) << m;
        tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, true,
                               "holes " + std::to_string(m));
    }
}

TEST(NestedPolygon, ConstrainedFailuresAndClosedRings)
{
    /* A ring closed by repeating its first index is the same ring. */
    polygon pg = square();
    pg.outer.push_back(0);
    entry_result r = call(pg, KG_TRI_CONSTRAINED_DELAUNAY);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.tris.size(), 6u);
    // The repeated index adds no point: the count is 4, not 5.
    EXPECT_EQ(r.used_count, 4);

    // The edges 0-2 and 1-3 are the square's diagonals and meet at (0.5, 0.5), where there is no
    // vertex.
    polygon bow = square();
    bow.outer = { 0, 2, 1, 3 }; /* crossing edges */
    EXPECT_EQ(call(bow, KG_TRI_CONSTRAINED_DELAUNAY).rc, 1);

    polygon dup = square();
    dup.pts.push_back({ 1, 1 });
    dup.steiner = { 4 }; /* on top of a corner */
    EXPECT_EQ(call(dup, KG_TRI_DEFAULT).rc, 1);

    // Three collinear points enclose no area, so each method has to fail with 1.
    polygon line;
    line.pts = { { 0, 0 }, { 1, 1 }, { 2, 2 } };
    line.outer = { 0, 1, 2 };
    EXPECT_EQ(call(line, KG_TRI_CONSTRAINED_DELAUNAY).rc, 1);
    EXPECT_EQ(call(line, KG_TRI_EAR_CLIPPING).rc, 1);
    /* no seed triangle is "no triangulation", not a crash */
    EXPECT_EQ(call(line, KG_TRI_DELAUNAY).rc, 1);
}

/* A cluster of interior points and a hole of size 1e-170 inside a polygon
 * of ordinary size is a valid polygon: the constrained method triangulates
 * it and uses every point. */
TEST(NestedPolygon, TinyClusterInAnOrdinaryPolygon)
{
    std::mt19937 rng(1170);
    // The cluster spans 1e-170 to 9e-170 on the positive side and the hole lies at negative
    // coordinates, so no interior point falls into the hole. Products of two such lengths are near
    // 1e-340, below the smallest double, and underflow to zero in a plain orientation test.
    std::uniform_real_distribution<double> u(1, 9);
    polygon pg;
    pg.pts = { { -1, -1 },           { 1, -1 },           { 1, 1 }, { -1, 1 }, { -3e-170, -3e-170 },
               { -3e-170, -1e-170 }, { -1e-170, -2e-170 } };
    pg.outer = { 0, 1, 2, 3 };
    pg.holes = { { 4, 5, 6 } };
    for (int k = 0; k < 30; k++) {
        pg.steiner.push_back((int)pg.pts.size());
        pg.pts.push_back({ u(rng) * 1e-170, u(rng) * 1e-170 });
    }
    entry_result r = call(pg, KG_TRI_CONSTRAINED_DELAUNAY);
    ASSERT_EQ(r.rc, 0);
    tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, true, "tiny cluster");
    // 4 corners, 3 hole points and 30 interior points: all 37 must be used.
    EXPECT_EQ(r.used_count, (int)pg.pts.size());
}

} // namespace
