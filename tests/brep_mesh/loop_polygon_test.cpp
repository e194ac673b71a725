/* Tests of the loop polygon: ring building and closure, self-intersection,
 * point containment, triangle-to-ring queries and triangulation checked
 * against independent properties. */
#include "brep_mesh/loop_polygon.h"

#include "kg/tri.h"
#include "kt_fatal.h"
#include "tri_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

using kbm::loop_polygon;
using kbm::mesh_tri;
using kbm::polygon_edge;
using kon::ON_2dPoint;

namespace {

/* Points given in order, mesh index = 100 + polygon index; a ring of
 * add_edge calls when ring is set. */
void build(loop_polygon &lp, const std::vector<ON_2dPoint> &pts, bool ring)
{
    for (size_t i = 0; i < pts.size(); i++)
        lp.add_polygon_point(pts[i], 100 + (int)i);
    if (ring)
        for (size_t i = 0; i < pts.size(); i++)
            lp.add_edge((int)i, (int)((i + 1) % pts.size()));
}

const std::vector<ON_2dPoint> square = { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } };

} // namespace

TEST(LoopPolygon, ClosedNeedsALinkedRingOfThree)
{
    loop_polygon two;
    build(two, { { 0, 0 }, { 1, 0 } }, false);
    two.add_edge(0, 1);
    two.add_edge(1, 0);
    EXPECT_FALSE(two.closed());

    loop_polygon tri;
    build(tri, { { 0, 0 }, { 1, 0 }, { 0, 1 } }, true);
    EXPECT_TRUE(tri.closed());
    for (const polygon_edge *e : tri.poly_edges) {
        ASSERT_TRUE(e->prev && e->next);
        EXPECT_EQ(e->next->v[0], e->v[1]);
        EXPECT_EQ(e->prev->v[1], e->v[0]);
        EXPECT_EQ(e->polygon, &tri);
    }
    // An open chain of three is not closed.
    loop_polygon chain;
    build(chain, square, false);
    chain.add_edge(0, 1);
    chain.add_edge(1, 2);
    chain.add_edge(2, 3);
    EXPECT_FALSE(chain.closed());
    // A flipped point keeps an otherwise good ring from closing.
    tri.flipped_points.insert(1);
    EXPECT_FALSE(tri.closed());
}

TEST(LoopPolygon, AddEdgeContinuesTheRing)
{
    struct {
        int existing_from, existing_to; // edge already there
        int a, b;                       // add_edge arguments
        int want_from, want_to;
    } cases[] = {
        { 2, 0, 0, 1, 0, 1 }, // onto an edge ending at a: a to b
        { 0, 2, 0, 1, 1, 0 }, // onto an edge starting at a: b to a
        { 2, 1, 0, 1, 1, 0 }, // an edge ending at b: b to a
        { 1, 2, 0, 1, 0, 1 }, // an edge starting at b: a to b
    };
    for (auto &c : cases) {
        loop_polygon lp;
        build(lp, { { 0, 0 }, { 1, 0 }, { 0, 1 } }, false);
        lp.add_ordered_edge(c.existing_from, c.existing_to);
        polygon_edge *e = lp.add_edge(c.a, c.b);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->v[0], c.want_from) << c.existing_from << "->" << c.existing_to;
        EXPECT_EQ(e->v[1], c.want_to);
        EXPECT_TRUE(lp.active_edges.count(kbm::mesh_uedge(c.a, c.b)));
        EXPECT_TRUE(lp.used_points.count(c.a) && lp.used_points.count(c.b));
    }
    loop_polygon lp;
    EXPECT_EQ(lp.add_edge(-1, 2), nullptr);
    EXPECT_EQ(lp.add_ordered_edge(-1, 2), nullptr);
}

TEST(LoopPolygon, SelfIntersection)
{
    // Shared end points only: a plain square.
    loop_polygon sq;
    build(sq, square, true);
    EXPECT_FALSE(sq.self_intersects());
    EXPECT_TRUE(sq.crossing_edges.empty());

    // A bow tie: 0-1 and 2-3 of the re-ordered ring cross inside.
    loop_polygon bow;
    build(bow, { { 0, 0 }, { 4, 4 }, { 4, 0 }, { 0, 4 } }, true);
    EXPECT_TRUE(bow.self_intersects());
    EXPECT_EQ(bow.crossing_edges,
              (std::set<kbm::mesh_uedge>{ kbm::mesh_uedge(0, 1), kbm::mesh_uedge(2, 3) }));
    EXPECT_FALSE(bow.closed());

    // A point with three edge ends; a target unless it is on a B-rep edge.
    for (bool on_brep_edge : { false, true }) {
        loop_polygon three;
        build(three, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { -1, -1 } }, false);
        if (on_brep_edge)
            three.brep_edge_verts.insert(0);
        three.add_ordered_edge(0, 1);
        three.add_ordered_edge(1, 2);
        three.add_ordered_edge(2, 0);
        three.add_ordered_edge(0, 3);
        EXPECT_TRUE(three.self_intersects());
        EXPECT_EQ(three.target_points.count(0), on_brep_edge ? 0u : 1u);
    }
}

TEST(LoopPolygon, KeptSelfIntersectionAnswerFollowsEveryEdit)
{
    // Seeded edits (edges made and removed, points added and moved, edge
    // vertices marked): after each, the loop's answer, crossing edges and
    // marked targets must be those of a fresh loop of the same points and
    // edges, asked once and asked again.  A target taken away between two
    // askings is marked again, as a fresh answer marks it.
    std::mt19937 rng(1994);
    std::uniform_int_distribution<int> coord(0, 6);
    for (int trial = 0; trial < 40; trial++) {
        loop_polygon lp;
        std::vector<std::pair<int, int>> edges;
        std::set<int> on_edge;
        auto add_point = [&]() {
            lp.add_polygon_point({ (double)coord(rng), (double)coord(rng) },
                                 100 + (int)lp.poly_points.size());
        };
        for (int k = 0; k < 5; k++)
            add_point();
        for (int step = 0; step < 30; step++) {
            int n = (int)lp.poly_points.size();
            int what = std::uniform_int_distribution<int>(0, 9)(rng);
            int a = std::uniform_int_distribution<int>(0, n - 1)(rng);
            int b = std::uniform_int_distribution<int>(0, n - 1)(rng);
            if (what < 4 && a != b) {
                lp.add_ordered_edge(a, b);
                edges.push_back({ a, b });
            } else if (what < 6 && !edges.empty()) {
                size_t i = std::uniform_int_distribution<size_t>(0, edges.size() - 1)(rng);
                lp.remove_ordered_edge(edges[i].first, edges[i].second);
                edges.erase(edges.begin() + (long)i);
            } else if (what == 6) {
                add_point();
            } else if (what == 7) {
                lp.poly_points[a] = ON_2dPoint(coord(rng), coord(rng));
                lp.moved_points();
            } else if (what == 8) {
                lp.brep_edge_verts.insert(a);
                on_edge.insert(a);
                lp.moved_points();
            } else if (!lp.target_points.empty()) {
                lp.target_points.erase(lp.target_points.begin());
            }
            loop_polygon fresh;
            for (size_t i = 0; i < lp.poly_points.size(); i++)
                fresh.add_polygon_point(lp.poly_points[i], 100 + (int)i);
            fresh.brep_edge_verts = on_edge;
            for (const auto &e : edges)
                fresh.add_ordered_edge(e.first, e.second);
            bool want = fresh.self_intersects();
            for (int ask = 0; ask < 2; ask++) {
                std::set<int> before = lp.target_points;
                EXPECT_EQ(lp.self_intersects(), want) << trial << " " << step;
                EXPECT_EQ(lp.crossing_edges, fresh.crossing_edges) << trial << " " << step;
                // Marked: those held before and the fresh loop's marks.
                std::set<int> expect = before;
                expect.insert(fresh.target_points.begin(), fresh.target_points.end());
                EXPECT_EQ(lp.target_points, expect) << trial << " " << step;
            }
        }
    }
}

TEST(LoopPolygon, GrowthStepsOnACleanRingGetTheFreshAnswer)
{
    // A growing patch loop: a clean ring whose edge a-b is replaced by
    // a-c, c-b (a triangle absorbed over a new point) or whose edges a-c,
    // c-b become a-b again, each step checked against a fresh loop of the
    // same edges.  Points on a small grid give ties in x, collinear edges,
    // touching boxes and shared points, so clean rings, crossings and
    // third edge ends all come up; a step that leaves the ring crossing
    // is undone (the ring is clean again) half of the time.  Up to three
    // edits come between two askings, so new edges meet new edges too.
    std::mt19937 rng(9404);
    std::uniform_int_distribution<int> coord(0, 9);
    size_t clean_after_edit = 0, hit_after_clean = 0;
    for (int trial = 0; trial < 60; trial++) {
        loop_polygon lp;
        for (int k = 0; k < 24; k++)
            lp.add_polygon_point({ (double)coord(rng), (double)coord(rng) }, 100 + k);
        // The first three points are made a ring, whatever their shape.
        std::vector<int> ring = { 0, 1, 2 };
        for (size_t i = 0; i < ring.size(); i++)
            lp.add_ordered_edge(ring[i], ring[(i + 1) % ring.size()]);
        bool clean = !lp.self_intersects();
        for (int step = 0; step < 40; step++) {
            std::vector<int> before = ring;
            // One to three edits before the loop is asked again.
            int edits = std::uniform_int_distribution<int>(1, 3)(rng);
            for (int k = 0; k < edits; k++) {
                size_t i = std::uniform_int_distribution<size_t>(0, ring.size() - 1)(rng);
                int a = ring[i], b = ring[(i + 1) % ring.size()];
                bool grow = ring.size() < 4 || std::uniform_int_distribution<int>(0, 3)(rng) != 0;
                if (grow) {
                    int c = std::uniform_int_distribution<int>(3, 23)(rng);
                    lp.remove_ordered_edge(a, b);
                    lp.add_ordered_edge(a, c);
                    lp.add_ordered_edge(c, b);
                    ring.insert(ring.begin() + (long)i + 1, c);
                } else {
                    // a-b and b-c become a-c.
                    int c = ring[(i + 2) % ring.size()];
                    lp.remove_ordered_edge(a, b);
                    lp.remove_ordered_edge(b, c);
                    lp.add_ordered_edge(a, c);
                    ring.erase(ring.begin() + (long)((i + 1) % ring.size()));
                }
            }
            auto check = [&](const char *what) {
                loop_polygon fresh;
                for (size_t k = 0; k < lp.poly_points.size(); k++)
                    fresh.add_polygon_point(lp.poly_points[k], 100 + (int)k);
                for (const polygon_edge *e : lp.poly_edges)
                    fresh.add_ordered_edge(e->v[0], e->v[1]);
                bool want = fresh.self_intersects();
                std::set<int> held = lp.target_points;
                bool got = lp.self_intersects();
                EXPECT_EQ(got, want) << what << " " << trial << " " << step;
                EXPECT_EQ(lp.crossing_edges, fresh.crossing_edges) << trial << " " << step;
                std::set<int> expect = held;
                expect.insert(fresh.target_points.begin(), fresh.target_points.end());
                EXPECT_EQ(lp.target_points, expect) << trial << " " << step;
                return got;
            };
            bool hit = check("edit");
            if (clean)
                (hit ? hit_after_clean : clean_after_edit)++;
            if (hit && std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
                // Back to the ring before the step.
                for (size_t k = 0; k < ring.size(); k++)
                    lp.remove_ordered_edge(ring[k], ring[(k + 1) % ring.size()]);
                ring = before;
                for (size_t k = 0; k < ring.size(); k++)
                    lp.add_ordered_edge(ring[k], ring[(k + 1) % ring.size()]);
                hit = check("undo");
            }
            clean = !hit;
            lp.target_points.clear();
        }
    }
    // Both ways out of a clean ring were taken often.
    EXPECT_GT(clean_after_edit, 100u);
    EXPECT_GT(hit_after_clean, 100u);
}

TEST(LoopPolygon, PointInPolygon)
{
    loop_polygon lp;
    build(lp, square, true);
    int inside = lp.add_polygon_point({ 1, 1 }, 200);
    int outside = lp.add_polygon_point({ 5, 1 }, 201);
    EXPECT_TRUE(lp.point_in_polygon(inside, false));
    EXPECT_FALSE(lp.point_in_polygon(inside, true));
    EXPECT_FALSE(lp.point_in_polygon(outside, false));
    EXPECT_TRUE(lp.point_in_polygon(outside, true));
    const polygon_edge *first = *lp.poly_edges.begin();
    for (bool flip : { false, true }) {
        EXPECT_TRUE(lp.point_in_polygon(first->v[0], flip));
        EXPECT_TRUE(lp.point_in_polygon(first->v[1], flip));
    }
    EXPECT_FALSE(lp.point_in_polygon(-1, false));
    EXPECT_FALSE(lp.point_in_polygon(99, true)); // no such point
    // A ring through a point the polygon does not have answers false and
    // reads nothing outside the points.
    loop_polygon ghost;
    build(ghost, { { 0, 0 }, { 4, 0 }, { 4, 4 } }, false);
    int probe = ghost.add_polygon_point({ 3, 1 }, 9);
    ghost.add_edge(0, 1);
    ghost.add_edge(1, 7);
    ghost.add_edge(7, 0);
    EXPECT_TRUE(ghost.closed());
    EXPECT_FALSE(ghost.point_in_polygon(probe, false));
    EXPECT_FALSE(ghost.cdt(KG_TRI_CONSTRAINED_DELAUNAY));
    loop_polygon open;
    build(open, square, false);
    open.add_polygon_point({ 1, 1 }, 9);
    EXPECT_FALSE(open.point_in_polygon(4, false));
}

TEST(LoopPolygon, RemoveEdgeMakesLonePointsTargets)
{
    loop_polygon lp;
    build(lp, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }, false);
    lp.add_edge(0, 1);
    lp.add_edge(1, 2);
    lp.flipped_points.insert(0);
    lp.remove_edge(1, 0); // either direction
    EXPECT_EQ(lp.poly_edges.size(), 1u);
    EXPECT_FALSE(lp.active_edges.count(kbm::mesh_uedge(0, 1)));
    EXPECT_TRUE(lp.target_points.count(0));
    EXPECT_FALSE(lp.flipped_points.count(0));
    EXPECT_FALSE(lp.target_points.count(1)); // still has 1-2
    const polygon_edge *left = *lp.poly_edges.begin();
    EXPECT_EQ(left->prev, nullptr); // the link to the removed edge is gone
    lp.remove_edge(2, 3);           // none: nothing happens
    EXPECT_EQ(lp.poly_edges.size(), 1u);
    lp.remove_ordered_edge(2, 1); // wrong direction: nothing
    EXPECT_EQ(lp.poly_edges.size(), 1u);
    lp.remove_ordered_edge(1, 2);
    EXPECT_TRUE(lp.poly_edges.empty());
    EXPECT_TRUE(lp.point_edges[1].empty() && lp.point_edges[2].empty());
}

TEST(LoopPolygon, ReplaceEdgesWorksInMeshIndices)
{
    loop_polygon lp;
    build(lp, { { 0, 0 }, { 2, 0 }, { 1, 2 } }, true);
    lp.add_polygon_point({ 1, 0.5 }, 103);
    // Replace 0-1 (mesh 100-101) by 0-3 and 3-1 (a dent).
    std::set<kbm::mesh_uedge> rm = { kbm::mesh_uedge(100, 101) };
    std::set<kbm::mesh_uedge> add = { kbm::mesh_uedge(100, 103), kbm::mesh_uedge(101, 103) };
    kbm::polygon_edge_set added = lp.replace_edges(rm, add);
    EXPECT_EQ(added.size(), 2u);
    // 3 was not on the ring, so 0 to 3 started a new chain; 3-1 joins it.
    EXPECT_EQ(lp.poly_edges.size(), 4u);
    EXPECT_TRUE(lp.closed());
    std::vector<int> ring = lp.outer_point_indices();
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.front(), ring.back());
    EXPECT_EQ(std::set<int>(ring.begin(), ring.end()), (std::set<int>{ 100, 101, 102, 103 }));
}

TEST(LoopPolygon, OuterPointIndicesOfABrokenRingIsEmptyAndLogged)
{
    loop_polygon lp;
    build(lp, square, false);
    lp.add_edge(0, 1);
    lp.add_edge(1, 2);
    kt::LogCapture log;
    EXPECT_TRUE(lp.outer_point_indices().empty());
    EXPECT_NE(log.text.find("cdt attempt on infinite loop in outer loop"), std::string::npos);
}

TEST(LoopPolygon, TriangleRingWithOneSteinerPointGivesThreeTriangles)
{
    loop_polygon lp;
    build(lp, { { 0, 0 }, { 3, 0 }, { 0, 3 } }, true);
    int s = lp.add_polygon_point({ 1, 1 }, 103);
    lp.interior_points.insert(s);
    lp.interior_points.insert(0); // a ring point is dropped, not a Steiner point
    ASSERT_TRUE(lp.cdt(KG_TRI_CONSTRAINED_DELAUNAY));
    EXPECT_EQ(lp.interior_points, std::set<int>{ s });
    ASSERT_EQ(lp.patch_tris.size(), 3u);
    for (const mesh_tri &t : lp.patch_tris) {
        EXPECT_TRUE(t.has_vertex(103));
        EXPECT_EQ(t.index, kbm::MESH_TRI_UNSET);
        EXPECT_EQ(t.mesh, nullptr);
        for (int k = 0; k < 3; k++)
            EXPECT_GE(t.v[k], 100);
    }
    EXPECT_EQ(lp.patch_tris_2d.size(), 3u);
}

TEST(LoopPolygon, CdtOfAConcaveRingPassesTheIndependentChecks)
{
    // An L shape (4 x 4 less a 3 x 3 notch: area 7) with interior points.
    std::vector<ON_2dPoint> ring = { { 0, 0 }, { 4, 0 }, { 4, 1 }, { 1, 1 }, { 1, 4 }, { 0, 4 } };
    loop_polygon lp;
    build(lp, ring, true);
    std::vector<int> steiner;
    for (ON_2dPoint p : std::vector<ON_2dPoint>{
             { 0.5, 0.5 }, { 2.5, 0.4 }, { 0.4, 2.5 }, { 0.6, 3.3 }, { 3.6, 0.7 } })
        steiner.push_back(lp.add_polygon_point(p, 100 + (int)lp.poly_points.size()));
    lp.interior_points.insert(steiner.begin(), steiner.end());
    ASSERT_TRUE(lp.cdt(KG_TRI_CONSTRAINED_DELAUNAY));
    std::vector<tc::pt> pts;
    for (const ON_2dPoint &p : lp.poly_points)
        pts.push_back({ p.x, p.y });
    std::vector<tc::tri> tris;
    for (const mesh_tri &t : lp.patch_tris_2d)
        tris.push_back({ t.v[0], t.v[1], t.v[2] });
    std::vector<std::pair<int, int>> cons;
    for (int i = 0; i < 6; i++)
        cons.push_back({ i, (i + 1) % 6 });
    EXPECT_EQ(tc::check(pts, tris, cons, 7.0, steiner), "");
    EXPECT_EQ(tris.size(), 6u - 2 + 2 * steiner.size());
}

TEST(LoopPolygon, DelaunayOfAllPointsKeepsOnlyTrianglesInside)
{
    std::vector<ON_2dPoint> ring = { { 0, 0 }, { 4, 0 }, { 4, 1 }, { 1, 1 }, { 1, 4 }, { 0, 4 } };
    loop_polygon lp;
    build(lp, ring, true);
    ASSERT_TRUE(lp.cdt(KG_TRI_DELAUNAY));
    ASSERT_FALSE(lp.patch_tris_2d.empty());
    double sum = 0.0;
    for (const mesh_tri &t : lp.patch_tris_2d) {
        tc::pt a = { lp.poly_points[t.v[0]].x, lp.poly_points[t.v[0]].y };
        tc::pt b = { lp.poly_points[t.v[1]].x, lp.poly_points[t.v[1]].y };
        tc::pt c = { lp.poly_points[t.v[2]].x, lp.poly_points[t.v[2]].y };
        double cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3;
        EXPECT_FALSE(cx > 1 && cy > 1) << "centroid in the notch";
        sum += std::fabs(tc::orient(a, b, c)) / 2;
    }
    EXPECT_LE(sum, 7.0 + 1e-9);
    EXPECT_EQ(lp.poly_points.size(), ring.size()); // centroids were taken out again
}

TEST(LoopPolygon, CdtOfAnOpenRingDoesNothing)
{
    loop_polygon lp;
    build(lp, square, false);
    lp.add_edge(0, 1);
    lp.add_edge(1, 2);
    EXPECT_FALSE(lp.cdt(KG_TRI_CONSTRAINED_DELAUNAY));
    EXPECT_TRUE(lp.patch_tris.empty());
}

TEST(LoopPolygon, TriangleQueriesAgainstTheRing)
{
    loop_polygon lp;
    build(lp, square, true); // mesh 100..103
    lp.add_polygon_point({ 2, 2 }, 104);
    lp.add_polygon_point({ 2, -2 }, 105);
    lp.target_points.insert(5);

    mesh_tri one(100, 101, 104);  // shares 0-1
    mesh_tri none(104, 105, 200); // shares nothing
    mesh_tri two(100, 101, 102);  // shares 0-1 and 1-2
    EXPECT_EQ(lp.shared_edge_count(one), 1);
    EXPECT_EQ(lp.shared_edge_count(none), 0);
    EXPECT_EQ(lp.shared_edge_count(two), 2);
    EXPECT_EQ(lp.shared_edge(one), std::make_pair(100, 101));
    EXPECT_EQ(lp.unshared_vertex(one), 104);
    for (const mesh_tri &t : { none, two }) {
        EXPECT_EQ(lp.shared_edge(t), std::make_pair(-1, -1));
        EXPECT_EQ(lp.unshared_vertex(t), -1);
        EXPECT_EQ(lp.approach_cosine(t), -1.0);
    }
    // Triangle (0,0),(4,0),(2,2) points into the square, away from the
    // target (2,-2) outside below: no point leans its way.
    EXPECT_EQ(lp.approach_cosine(one), DBL_MAX);
    // The outward triangle (0,0),(4,0),(2,-1) heads straight at it.
    lp.add_polygon_point({ 2, -1 }, 106);
    EXPECT_NEAR(lp.approach_cosine(mesh_tri(100, 101, 106)), 1.0, 1e-12);
}

TEST(LoopPolygon, AbsorbContainedMovesInsideTargets)
{
    loop_polygon lp;
    build(lp, square, true);
    int in = lp.add_polygon_point({ 1, 3 }, 104);
    int out = lp.add_polygon_point({ 9, 9 }, 105);
    EXPECT_FALSE(lp.absorb_contained()); // no targets
    lp.target_points = { in, out };
    EXPECT_TRUE(lp.absorb_contained()); // out remains
    EXPECT_EQ(lp.target_points, std::set<int>{ out });
    EXPECT_TRUE(lp.interior_points.count(in));
    EXPECT_TRUE(lp.used_points.count(in));
    lp.target_points.erase(out);
    EXPECT_FALSE(lp.absorb_contained());
}

TEST(LoopPolygon, AbsorbContainedTakesTheTargetsPointInPolygonFinds)
{
    // Seeded concave stars with targets inside, outside and on the ring:
    // absorbing moves exactly the targets that point_in_polygon, asked one
    // at a time on an unchanged copy, finds inside, and keeps the rest.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 20; round++) {
        const int corners = 5 + round % 7;
        std::vector<ON_2dPoint> ring;
        for (int k = 0; k < 2 * corners; k++) {
            double a = 2.0 * M_PI * k / (2 * corners), r = k % 2 ? 1.0 + unit(rng) : 4.0;
            ring.push_back({ r * std::cos(a), r * std::sin(a) });
        }
        std::vector<ON_2dPoint> free_points;
        for (int k = 0; k < 30; k++)
            free_points.push_back({ 10.0 * unit(rng) - 5.0, 10.0 * unit(rng) - 5.0 });
        loop_polygon lp, ref;                      /* built alike */
        std::set<int> targets = { 0, 1, corners }; /* ring points, the first edge's among them */
        for (loop_polygon *p : { &lp, &ref }) {
            build(*p, ring, true);
            for (int k = 0; k < 30; k++)
                targets.insert(p->add_polygon_point(free_points[k], 200 + k));
        }
        lp.target_points = targets;
        std::set<int> inside, outside;
        for (int t : targets)
            (ref.point_in_polygon(t, false) ? inside : outside).insert(t);
        ASSERT_FALSE(inside.empty());
        ASSERT_FALSE(outside.empty());
        for (int k = 0; k < 30; k++) { /* the free points against an even-odd count of our own */
            const ON_2dPoint &q = free_points[k];
            bool odd = false;
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
                if ((ring[i].y > q.y) != (ring[j].y > q.y) &&
                    q.x < ring[j].x +
                              (ring[i].x - ring[j].x) * (q.y - ring[j].y) / (ring[i].y - ring[j].y))
                    odd = !odd;
            EXPECT_EQ(inside.count(2 * corners + k) != 0, odd) << round << " " << k;
        }
        EXPECT_EQ(lp.absorb_contained(), !outside.empty());
        EXPECT_EQ(lp.target_points, outside) << round;
        for (int t : inside) {
            EXPECT_TRUE(lp.interior_points.count(t)) << round << " " << t;
            EXPECT_TRUE(lp.used_points.count(t)) << round << " " << t;
        }
    }
}

TEST(LoopPolygon, TheIndependentCheckerRejectsBrokenTriangulations)
{
    // A flat rhombus: its short diagonal 1-3 is the Delaunay one, the long
    // one 0-2 is not.
    std::vector<tc::pt> p = { { 0, 0 }, { 2, -1 }, { 4, 0 }, { 2, 1 }, { 2, 0.2 } };
    std::vector<std::pair<int, int>> ring = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 } };
    std::vector<tc::tri> good = { { 0, 1, 3 }, { 1, 2, 3 } };
    EXPECT_EQ(tc::check(p, good, ring, 4.0, {}), "");
    struct {
        std::vector<tc::tri> tris;
        std::vector<int> steiner;
        const char *what;
    } cases[] = {
        { { { 0, 1, 2 }, { 0, 2, 3 } }, {}, "not Delaunay" },
        { { { 0, 1, 3 } }, {}, "area" },
        { { { 0, 1, 3 }, { 1, 2, 3 }, { 0, 1, 2 } }, {}, "overlap" },
        { good, { 4 }, "unused" },
    };
    for (auto &c : cases)
        EXPECT_NE(tc::check(p, c.tris, ring, 4.0, c.steiner).find(c.what), std::string::npos)
            << c.what;
    // A constraint that no triangle carries.
    EXPECT_NE(tc::check(p, good, { { 0, 2 } }, 4.0, {}).find("missing"), std::string::npos);
}
