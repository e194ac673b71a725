/*
 * ear_clip_test.cpp: the ear clipper on small polygons with known answers,
 * on the position rules (closing repeats, empty and one-point holes), on
 * both ear tests either side of 80 points, and on random polygons with
 * holes checked by area and edge use.
 */
#include "kg/tri.h"

#include "ku/malloc.h"

#include <random>

#include <gtest/gtest.h>

#include "tri_test_util.h"

namespace {

using tri_test::P;
using tri_test::polygon;

/* Rings as given; positions map back through the concatenation. */
std::vector<int> clip(const std::vector<std::vector<P>> &rings)
{
    std::vector<kg_ring2> r;
    std::vector<std::vector<double>> store;
    for (const auto &ring : rings) {
        std::vector<double> flat;
        for (const P &p : ring) {
            flat.push_back(p.x);
            flat.push_back(p.y);
        }
        store.push_back(flat);
    }
    for (size_t i = 0; i < rings.size(); i++)
        r.push_back({ (const point2d_t *)store[i].data(), rings[i].size() });
    uint32_t *out = nullptr;
    size_t n = kg_ear_clip_triangulate(&out, r.data(), r.size());
    std::vector<int> v(out, out + n);
    if (out)
        ku_free(out, "test");
    EXPECT_EQ(n % 3, 0u);
    return v;
}

/* The polygon of the rings in position order, for the property checks. */
polygon as_polygon(const std::vector<std::vector<P>> &rings)
{
    polygon pg;
    for (size_t i = 0; i < rings.size(); i++) {
        auto idx = tri_test::add_points(pg, rings[i]);
        if (i == 0)
            pg.outer = idx;
        else
            pg.holes.push_back(idx);
    }
    return pg;
}

const std::vector<P> kSquare = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };

TEST(EarClip, SmallPolygons)
{
    std::vector<int> t = clip({ { { 0, 0 }, { 2, 0 }, { 1, 1 } } });
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(std::set<int>(t.begin(), t.end()), (std::set<int>{ 0, 1, 2 }));

    t = clip({ kSquare });
    ASSERT_EQ(t.size(), 6u);
    tri_test::expect_valid(as_polygon({ kSquare }), t.data(), 2, true, true, "square");

    /* Nothing to cut: no rings, an empty or too short outer ring, or all
     * points on one line. */
    EXPECT_TRUE(clip({}).empty());
    EXPECT_TRUE(clip({ {} }).empty());
    EXPECT_TRUE(clip({ { { 0, 0 }, { 1, 1 } } }).empty());
    EXPECT_TRUE(clip({ { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } }).empty());
}

TEST(EarClip, WindingOfInputDoesNotMatter)
{
    std::vector<P> l = { { 0, 0 }, { 4, 0 }, { 4, 1 }, { 1, 1 }, { 1, 4 }, { 0, 4 } };
    std::vector<P> lr(l.rbegin(), l.rend());
    for (const auto &ring : { l, lr }) {
        std::vector<int> t = clip({ ring });
        ASSERT_EQ(t.size(), 12u);
        /* every triangle cut as an ear is counter-clockwise */
        tri_test::expect_valid(as_polygon({ ring }), t.data(), 4, true, true, "L");
    }
}

TEST(EarClip, ClosingRepeatIsDropped)
{
    std::vector<P> closed = kSquare;
    closed.push_back(kSquare[0]);
    std::vector<int> t = clip({ closed });
    ASSERT_EQ(t.size(), 6u);
    polygon pg = as_polygon({ closed });
    pg.outer.pop_back();
    tri_test::expect_valid(pg, t.data(), 2, true, true, "closed square");
    /* one copy of the repeated point is a corner of no triangle */
    std::set<int> used(t.begin(), t.end());
    EXPECT_EQ(used.size(), 4u);
    EXPECT_TRUE(!used.count(0) || !used.count(4));
}

TEST(EarClip, PositionsSurviveDroppedPointsAndEmptyHoles)
{
    /* The outer ring repeats its first point (positions 0 and 5) and has
     * a collinear point (position 1); an empty hole takes no positions, so
     * the real hole takes positions 6 to 9. */
    std::vector<P> outer = { { 0, 0 }, { 5, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } };
    std::vector<P> hole = { { 4, 4 }, { 6, 4 }, { 6, 6 }, { 4, 6 } };
    std::vector<int> t = clip({ outer, {}, hole });
    ASSERT_FALSE(t.empty());
    std::set<int> used(t.begin(), t.end());
    EXPECT_EQ(*used.rbegin(), 9);
    for (int p : { 6, 7, 8, 9 })
        EXPECT_TRUE(used.count(p)) << p;

    polygon pg;
    pg.pts = { { 0, 0 }, { 5, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 },
               { 0, 0 }, { 4, 4 }, { 6, 4 },  { 6, 6 },   { 4, 6 } };
    pg.outer = { 0, 1, 2, 3, 4 };
    pg.holes = { { 6, 7, 8, 9 } };
    tri_test::expect_valid(pg, t.data(), t.size() / 3, true, false, "positions");
}

TEST(EarClip, OnePointHoleBecomesAVertex)
{
    std::vector<P> outer = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
    std::vector<int> t = clip({ outer, { { 3, 4 } } });
    std::set<int> used(t.begin(), t.end());
    EXPECT_TRUE(used.count(4));
    polygon pg = as_polygon({ outer });
    pg.pts.push_back({ 3, 4 });
    tri_test::expect_valid(pg, t.data(), t.size() / 3, true, false, "point hole");
    EXPECT_EQ(t.size() / 3, 4u); /* four triangles fan round the point */
}

TEST(EarClip, HoleBridgesToOuterVertexAtItsLeftmostPoint)
{
    /* The hole's leftmost point (2, 5) is also a vertex of the outer ring
     * (a notch reaching in): the bridge goes there, and the triangles
     * still cover the area exactly. */
    std::vector<P> outer = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 },
                             { 0, 6 }, { 2, 5 },  { 0, 4 } };
    std::vector<P> hole = { { 2, 5 }, { 5, 3 }, { 5, 7 } };
    std::vector<int> t = clip({ outer, hole });
    polygon pg = as_polygon({ outer, hole });
    tri_test::tri_report r = tri_test::inspect(pg.pts, t.data(), t.size() / 3);
    EXPECT_NEAR((double)r.area, (double)tri_test::domain_area(pg), 1e-12);
    EXPECT_EQ(r.clockwise, 0);
}

TEST(EarClip, PlainAndHashedTestsBothTriangulate)
{
    /* 80 points use the plain ear test, 81 the z-order one. */
    std::mt19937 rng(5);
    for (int n : { 80, 81, 200, 2000 }) {
        std::vector<P> ring = tri_test::star(rng, n, 1, 2, 5, 9);
        std::vector<int> t = clip({ ring });
        ASSERT_EQ(t.size(), 3u * (n - 2)) << n;
        tri_test::expect_valid(as_polygon({ ring }), t.data(), t.size() / 3, true, true,
                               std::to_string(n));
    }
}

TEST(EarClip, RandomPolygonsWithHoles)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 30; trial++) {
        std::vector<std::vector<P>> rings;
        rings.push_back(tri_test::star(rng, 20 + 10 * trial, 0, 0, 30, 40));
        int nh = 1 + trial % 6;
        for (int h = 0; h < nh; h++) {
            double a = 2 * M_PI * h / nh;
            rings.push_back(tri_test::star(rng, 4 + trial % 9, 18 * cos(a), 18 * sin(a), 2, 4));
        }
        std::vector<int> t = clip(rings);
        polygon pg = as_polygon(rings);
        /* each bridge adds two vertices: n + 2h - 2 triangles */
        size_t npts = pg.pts.size();
        EXPECT_EQ(t.size() / 3, npts + 2 * nh - 2) << trial;
        tri_test::expect_valid(pg, t.data(), t.size() / 3, true, true,
                               "trial " + std::to_string(trial));
    }
}

} // namespace

namespace {

TEST(EarClip, DegenerateInputStaysInBounds)
{
    /* Star polygons snapped to a coarse grid repeat points, run collinear
     * and touch themselves; holes land on the outer ring.  Whatever is cut,
     * every position must name an input point (run it under the
     * sanitizers: the removed nodes it walks must stay valid memory). */
    std::mt19937 rng(13);
    for (int trial = 0; trial < 200; trial++) {
        std::vector<std::vector<P>> rings;
        double step = 1 + trial % 3;
        auto snap = [&](std::vector<P> ring) {
            for (P &p : ring) {
                p.x = std::round(p.x / step) * step;
                p.y = std::round(p.y / step) * step;
            }
            return ring;
        };
        rings.push_back(snap(tri_test::star(rng, 10 + trial % 90, 0, 0, 4, 12)));
        for (int h = 0; h < trial % 4; h++)
            rings.push_back(snap(tri_test::star(rng, 3 + h, (h - 1.5) * 3, 0, 1, 3)));
        size_t total = 0;
        for (const auto &r : rings)
            total += r.size();
        std::vector<int> t = clip(rings);
        for (int p : t)
            ASSERT_LT((size_t)p, total) << trial;
    }
}

} // namespace
