/*
 * cdt_test.cpp: the constrained Delaunay triangulator checked by
 * properties: ring edges present, unconstrained edges locally Delaunay,
 * areas adding up to the domain's, nothing outside it, Euler counts; on a
 * table of polygons, on degenerate layouts and on random input.
 */
#include "libkg/cdt.h"

#include "kg/tri.h"

#include <math.h>

#include <random>

#include <gtest/gtest.h>

#include "tri_test_util.h"

namespace {

using tri_test::P;
using tri_test::polygon;

struct cdt_run {
    int rc = 0;
    std::vector<int> tris;
};

cdt_run run_cdt(const polygon &pg)
{
    struct kg_cdt c;
    kg_cdt_init(&c);
    for (const P &p : pg.pts)
        kg_cdt_add_point(&c, p.x, p.y);
    kg_cdt_add_ring(&c, pg.outer.data(), pg.outer.size(), 0);
    for (const auto &h : pg.holes)
        kg_cdt_add_ring(&c, h.data(), h.size(), 1);
    cdt_run r;
    r.rc = kg_cdt_triangulate(&c);
    if (r.rc == KG_CDT_OK)
        r.tris.assign(c.tris, c.tris + 3 * c.ntris);
    kg_cdt_free(&c);
    return r;
}

/* Every edge shared by two triangles and lying on no ring passes the
 * empty-circle test against the far corner of its neighbour. */
void expect_locally_delaunay(const polygon &pg, const std::vector<int> &tris)
{
    auto redges = tri_test::ring_edges(pg);
    std::map<std::pair<int, int>, int> far; /* directed edge -> opposite corner */
    for (size_t t = 0; t < tris.size() / 3; t++)
        for (int k = 0; k < 3; k++)
            far[{ tris[3 * t + k], tris[3 * t + (k + 1) % 3] }] = tris[3 * t + (k + 2) % 3];
    int bad = 0;
    for (const auto &e : far) {
        int a = e.first.first, b = e.first.second;
        auto twin = far.find({ b, a });
        if (twin == far.end() || redges.count({ std::min(a, b), std::max(a, b) }))
            continue;
        const double pa[2] = { pg.pts[a].x, pg.pts[a].y }, pb[2] = { pg.pts[b].x, pg.pts[b].y };
        const double pc[2] = { pg.pts[e.second].x, pg.pts[e.second].y };
        const double pd[2] = { pg.pts[twin->second].x, pg.pts[twin->second].y };
        if (kg_cdt_incircle(pa, pb, pc, pd) > 0)
            bad++;
    }
    EXPECT_EQ(bad, 0) << "edges failing the empty-circle test";
}

/* V - E + F = 1 - holes for a connected domain whose holes are disjoint. */
void expect_euler(const std::vector<int> &tris, int holes)
{
    std::set<std::pair<int, int>> edges;
    std::set<int> verts;
    for (size_t k = 0; k < tris.size(); k++) {
        int a = tris[k], b = tris[k % 3 == 2 ? k - 2 : k + 1];
        edges.insert({ std::min(a, b), std::max(a, b) });
        verts.insert(a);
    }
    EXPECT_EQ((long)verts.size() - (long)edges.size() + (long)(tris.size() / 3), 1L - holes);
}

void expect_full(const polygon &pg, const cdt_run &r, const std::string &what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(r.rc, KG_CDT_OK);
    ASSERT_FALSE(r.tris.empty());
    tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, true, what);
    expect_locally_delaunay(pg, r.tris);
    expect_euler(r.tris, (int)pg.holes.size());
}

polygon square_with_square_hole()
{
    polygon pg;
    pg.pts = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 3, 3 }, { 7, 3 }, { 7, 7 }, { 3, 7 } };
    pg.outer = { 0, 1, 2, 3 };
    pg.holes = { { 4, 5, 6, 7 } };
    return pg;
}

TEST(Cdt, TableOfPolygons)
{
    std::vector<std::pair<std::string, polygon>> table;
    {
        polygon pg;
        pg.pts = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
        pg.outer = { 0, 1, 2 };
        table.push_back({ "triangle", pg });
    }
    {
        polygon pg;
        pg.pts = { { 0, 0 }, { 4, 0 }, { 4, 1 }, { 1, 1 }, { 1, 4 }, { 0, 4 } };
        pg.outer = { 0, 1, 2, 3, 4, 5 };
        table.push_back({ "L shape", pg });
    }
    {
        /* a comb: deep notches whose bottoms see little of the polygon */
        polygon pg;
        int teeth = 12;
        for (int i = 0; i <= teeth; i++) {
            pg.pts.push_back({ (double)2 * i, 10 });
            if (i < teeth)
                pg.pts.push_back({ 2.0 * i + 1, 0.5 });
        }
        pg.pts.push_back({ 2.0 * teeth, -1 });
        pg.pts.push_back({ 0, -1 });
        for (int i = (int)pg.pts.size() - 1; i >= 0; i--)
            pg.outer.push_back(i); /* clockwise as built; reversed here */
        table.push_back({ "comb", pg });
    }
    {
        polygon pg = square_with_square_hole();
        table.push_back({ "square hole", pg });
        pg.outer = tri_test::reversed(pg.outer);
        pg.holes[0] = tri_test::reversed(pg.holes[0]);
        table.push_back({ "square hole, rings clockwise", pg });
    }
    {
        /* three holes side by side */
        polygon pg;
        pg.pts = { { 0, 0 }, { 20, 0 }, { 20, 6 }, { 0, 6 } };
        pg.outer = { 0, 1, 2, 3 };
        for (int h = 0; h < 3; h++) {
            double x = 2 + 6 * h;
            pg.holes.push_back(
                tri_test::add_points(pg, { { x, 2 }, { x + 4, 2 }, { x + 4, 4 }, { x, 4 } }));
        }
        table.push_back({ "three holes", pg });
    }
    {
        /* collinear runs along the outer ring and a hole */
        polygon pg;
        for (int i = 0; i < 10; i++)
            pg.pts.push_back({ (double)i, 0 });
        for (int i = 0; i < 10; i++)
            pg.pts.push_back({ 10, (double)i });
        for (int i = 0; i < 10; i++)
            pg.pts.push_back({ (double)(10 - i), 10 });
        for (int i = 0; i < 10; i++)
            pg.pts.push_back({ 0, (double)(10 - i) });
        for (int i = 0; i < 40; i++)
            pg.outer.push_back(i);
        pg.holes.push_back(tri_test::add_points(
            pg, { { 4, 4 }, { 5, 4 }, { 6, 4 }, { 6, 6 }, { 5, 6 }, { 4, 6 } }));
        table.push_back({ "collinear runs", pg });
    }
    for (const auto &row : table)
        expect_full(row.second, run_cdt(row.second), row.first);
}

TEST(Cdt, CocircularGridOfInteriorPoints)
{
    /* Every grid cell is four cocircular points: the Delaunay choice is
     * free, but the result must stay valid and use each point. */
    polygon pg;
    pg.pts = { { 0, 0 }, { 12, 0 }, { 12, 12 }, { 0, 12 } };
    pg.outer = { 0, 1, 2, 3 };
    for (int i = 1; i < 12; i++)
        for (int j = 1; j < 12; j++)
            pg.pts.push_back({ (double)i, (double)j });
    cdt_run r = run_cdt(pg);
    expect_full(pg, r, "grid");
    EXPECT_EQ(tri_test::inspect(pg.pts, r.tris.data(), r.tris.size() / 3).vertices.size(),
              pg.pts.size());
    /* 4 + 121 points, 4 on the hull: 2n - 2 - h triangles */
    EXPECT_EQ(r.tris.size() / 3, 2 * pg.pts.size() - 2 - 4);
}

TEST(Cdt, NearlyCollinearBoundary)
{
    /* A long edge whose interior vertices sit one unit in the last place
     * off the straight line, alternately inside and outside. */
    polygon pg;
    const int n = 60;
    for (int i = 0; i <= n; i++) {
        double y = 0.5;
        if (i > 0 && i < n)
            y = i % 2 ? nextafter(0.5, 1.0) : nextafter(0.5, 0.0);
        pg.pts.push_back({ 0.5 + i / 64.0, y });
    }
    pg.pts.push_back({ 0.5 + n / 64.0, 2 });
    pg.pts.push_back({ 0.5, 2 });
    for (int i = 0; i < (int)pg.pts.size(); i++)
        pg.outer.push_back(i);
    expect_full(pg, run_cdt(pg), "ulp zigzag");
}

TEST(Cdt, SegmentThroughVerticesIsSplit)
{
    /* Interior points lying exactly on ring edges, and a hole corner on
     * the outer boundary: the edges are recovered in pieces. */
    polygon pg;
    pg.pts = { { 0, 0 }, { 8, 0 }, { 8, 8 }, { 0, 8 }, { 4, 0 }, { 8, 4 },
               { 2, 2 }, { 6, 2 }, { 6, 6 }, { 2, 6 }, { 4, 2 } };
    pg.outer = { 0, 1, 2, 3 };
    pg.holes = { { 6, 7, 8, 9 } };
    cdt_run r = run_cdt(pg);
    ASSERT_EQ(r.rc, KG_CDT_OK);
    /* (4,0), (8,4) and (4,2) split three ring edges, so check area and
     * domain rather than whole edges */
    tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, false, "split");
    auto rep = tri_test::inspect(pg.pts, r.tris.data(), r.tris.size() / 3);
    EXPECT_TRUE(rep.uses.count({ 0, 4 }) && rep.uses.count({ 1, 4 }));
    EXPECT_TRUE(rep.uses.count({ 6, 10 }) && rep.uses.count({ 7, 10 }));
    EXPECT_EQ(rep.vertices.size(), pg.pts.size());
    expect_euler(r.tris, 1);

    /* a hole corner touching the outer edge */
    polygon t;
    t.pts = { { 0, 0 }, { 8, 0 }, { 8, 8 }, { 0, 8 }, { 4, 0 }, { 6, 3 }, { 2, 3 } };
    t.outer = { 0, 1, 2, 3 };
    t.holes = { { 4, 5, 6 } };
    r = run_cdt(t);
    ASSERT_EQ(r.rc, KG_CDT_OK);
    tri_test::expect_valid(t, r.tris.data(), r.tris.size() / 3, true, false, "touching hole");
}

TEST(Cdt, StarsWithHolesAndSteinerPoints)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    for (int trial = 0; trial < 40; trial++) {
        polygon pg;
        int n = 8 + trial * 5;
        pg.outer = tri_test::add_points(pg, tri_test::star(rng, n, 0, 0, 8, 10));
        int nh = trial % 4;
        for (int h = 0; h < nh; h++) {
            double a = 2 * M_PI * h / std::max(nh, 1);
            auto ring = tri_test::star(rng, 5 + trial % 7, 4.5 * cos(a), 4.5 * sin(a), 0.8, 1.5);
            pg.holes.push_back(tri_test::reversed(tri_test::add_points(pg, ring)));
        }
        /* Steiner points in a ring at radius 2.5 clear of holes and boundary */
        for (int k = 0; k < trial; k++) {
            double a = 2 * M_PI * k / std::max(trial, 1);
            pg.pts.push_back({ (2.5 + u(rng)) * cos(a) * (nh ? 0.5 : 1),
                               (2.5 + u(rng)) * sin(a) * (nh ? 0.5 : 1) });
        }
        cdt_run r = run_cdt(pg);
        expect_full(pg, r, "trial " + std::to_string(trial));
        if (!r.tris.empty())
            EXPECT_EQ(tri_test::inspect(pg.pts, r.tris.data(), r.tris.size() / 3).vertices.size(),
                      pg.pts.size());
    }
}

TEST(Cdt, RandomPointsWithLongConstraints)
{
    /* Many interior points first, then long diagonal rings through them:
     * recovery must flip through long strips of triangles. */
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(0.01, 0.99);
    polygon pg;
    pg.pts = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    pg.outer = { 0, 1, 2, 3 };
    pg.holes.push_back(tri_test::add_points(pg, { { 0.3, 0.49 }, { 0.7, 0.5 }, { 0.3, 0.51 } }));
    for (int i = 0; i < 3000; i++) {
        P p = { u(rng), u(rng) };
        /* keep clear of the thin hole */
        if (p.x > 0.25 && p.x < 0.75 && p.y > 0.45 && p.y < 0.55)
            continue;
        pg.pts.push_back(p);
    }
    expect_full(pg, run_cdt(pg), "long thin hole");
}

/* Area of the kept triangles. */
long double kept_area(const polygon &pg, const cdt_run &r)
{
    return tri_test::inspect(pg.pts, r.tris.data(), r.tris.size() / 3).area;
}

TEST(Cdt, DomainIsInsideOuterAndOutsideEveryHole)
{
    /* An island ring inside a hole is still inside a hole: left out. */
    polygon nested = square_with_square_hole();
    nested.holes.push_back(
        tri_test::add_points(nested, { { 4, 4 }, { 6, 4 }, { 6, 6 }, { 4, 6 } }));
    cdt_run r = run_cdt(nested);
    ASSERT_EQ(r.rc, KG_CDT_OK);
    EXPECT_NEAR((double)kept_area(nested, r), 100.0 - 16.0, 1e-12);

    /* A hole sharing a stretch of the outer boundary cuts a notch. */
    polygon notch;
    notch.pts = {
        { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 3 }, { 4, 3 }, { 4, 7 }, { 0, 7 }
    };
    notch.outer = { 0, 1, 2, 3 };
    notch.holes = { { 4, 5, 6, 7 } };
    r = run_cdt(notch);
    ASSERT_EQ(r.rc, KG_CDT_OK);
    tri_test::expect_valid(notch, r.tris.data(), r.tris.size() / 3, true, false, "notch");

    /* A hole outside the outer ring takes nothing away. */
    polygon away = square_with_square_hole();
    away.holes[0] = tri_test::add_points(away, { { 20, 20 }, { 22, 20 }, { 22, 22 } });
    r = run_cdt(away);
    ASSERT_EQ(r.rc, KG_CDT_OK);
    EXPECT_NEAR((double)kept_area(away, r), 100.0, 1e-12);

    /* Degenerate holes: one point is a vertex, two points a constrained
     * segment; neither removes area. */
    polygon small = square_with_square_hole();
    small.holes = { { 4 }, { 5, 6 } };
    r = run_cdt(small);
    ASSERT_EQ(r.rc, KG_CDT_OK);
    EXPECT_NEAR((double)kept_area(small, r), 100.0, 1e-12);
    auto rep = tri_test::inspect(small.pts, r.tris.data(), r.tris.size() / 3);
    EXPECT_TRUE(rep.uses.count({ 5, 6 }));
    EXPECT_TRUE(rep.vertices.count(4));
}

TEST(Cdt, DegenerateRandomLayouts)
{
    /* Integer grids put interior points on ring edges and make most
     * quadruples cocircular; points on one circle stress the exact
     * in-circle path.  The result must stay a valid triangulation. */
    std::mt19937 rng(77);
    for (int trial = 0; trial < 30; trial++) {
        polygon pg;
        int W = 12 + trial % 5;
        /* outer rectangle with every grid point of its border */
        for (int x = 0; x < W; x++)
            pg.outer.push_back(tri_test::add_points(pg, { { (double)x, 0 } })[0]);
        for (int y = 0; y < W; y++)
            pg.outer.push_back(tri_test::add_points(pg, { { (double)W, (double)y } })[0]);
        for (int x = W; x > 0; x--)
            pg.outer.push_back(tri_test::add_points(pg, { { (double)x, (double)W } })[0]);
        for (int y = W; y > 0; y--)
            pg.outer.push_back(tri_test::add_points(pg, { { 0, (double)y } })[0]);
        /* two grid-aligned holes */
        pg.holes.push_back(tri_test::add_points(pg, { { 2, 2 }, { 2, 5 }, { 5, 5 }, { 5, 2 } }));
        pg.holes.push_back(tri_test::add_points(pg, { { 7, 7 }, { 7, 9 }, { 9, 9 }, { 9, 7 } }));
        std::set<std::pair<int, int>> taken;
        for (const P &p : pg.pts)
            taken.insert({ (int)p.x, (int)p.y });
        std::uniform_int_distribution<int> g(1, W - 1);
        for (int k = 0; k < 60; k++) {
            int x = g(rng), y = g(rng);
            if (taken.insert({ x, y }).second)
                pg.pts.push_back({ (double)x, (double)y });
        }
        /* points on a circle clear of the holes */
        for (int k = 0; k < 24; k++) {
            double a = 2 * M_PI * k / 24 + trial;
            pg.pts.push_back({ W / 2.0 + 0.1 + 0.45 * cos(a), W / 2.0 - 0.2 + 0.45 * sin(a) });
        }
        cdt_run r = run_cdt(pg);
        ASSERT_EQ(r.rc, KG_CDT_OK) << trial;
        tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, false,
                               "trial " + std::to_string(trial));
        expect_euler(r.tris, 2);
    }
}

/* Triangles as sets of corner triples, rotation and winding removed. */
std::set<std::vector<int>> canonical(const std::vector<int> &t)
{
    std::set<std::vector<int>> s;
    for (size_t k = 0; k + 2 < t.size(); k += 3) {
        std::vector<int> tri = { t[k], t[k + 1], t[k + 2] };
        std::sort(tri.begin(), tri.end());
        s.insert(tri);
    }
    return s;
}

TEST(Cdt, ConvexHullRingGivesTheDelaunayTriangulation)
{
    /* With the convex hull as the only ring, the constrained triangulation
     * of points in general position is their Delaunay triangulation, which
     * the independent sweep triangulator also computes. */
    std::mt19937 rng(314);
    std::uniform_real_distribution<double> u(-50, 50);
    for (int n : { 10, 100, 2000 }) {
        polygon pg;
        std::vector<double> coords;
        for (int i = 0; i < n; i++) {
            pg.pts.push_back({ u(rng), u(rng) });
            coords.push_back(pg.pts.back().x);
            coords.push_back(pg.pts.back().y);
        }
        /* monotone chain, counter-clockwise */
        std::vector<int> idx(n);
        for (int i = 0; i < n; i++)
            idx[i] = i;
        std::sort(idx.begin(), idx.end(), [&](int a, int b) {
            return pg.pts[a].x < pg.pts[b].x ||
                   (pg.pts[a].x == pg.pts[b].x && pg.pts[a].y < pg.pts[b].y);
        });
        std::vector<int> h(2 * n);
        size_t k = 0;
        for (int i = 0; i < n; i++) {
            while (k >= 2 &&
                   tri_test::cross3(pg.pts[h[k - 2]], pg.pts[h[k - 1]], pg.pts[idx[i]]) <= 0)
                k--;
            h[k++] = idx[i];
        }
        for (int i = n - 2, t = (int)k + 1; i >= 0; i--) {
            while ((int)k >= t &&
                   tri_test::cross3(pg.pts[h[k - 2]], pg.pts[h[k - 1]], pg.pts[idx[i]]) <= 0)
                k--;
            h[k++] = idx[i];
        }
        pg.outer.assign(h.begin(), h.begin() + (k - 1));

        cdt_run r = run_cdt(pg);
        ASSERT_EQ(r.rc, KG_CDT_OK);
        struct kg_delaunay_tri d;
        ASSERT_EQ(kg_delaunay_triangulate(&d, coords.data(), coords.size()), 0);
        std::vector<int> dt(d.corners, d.corners + d.ncorners);
        kg_delaunay_tri_free(&d);
        EXPECT_EQ(canonical(r.tris), canonical(dt)) << n;
    }
}

TEST(Cdt, ExtremeMagnitudesGiveTheSameTriangles)
{
    /* Scaling by a power of two is exact, so near the top and the bottom
     * of the double range the answer must not change (products of such
     * coordinates would overflow or underflow in the predicates). */
    std::mt19937 rng(4);
    polygon base;
    base.outer = tri_test::add_points(base, tri_test::star(rng, 40, 0, 0, 8, 10));
    base.holes.push_back(
        tri_test::reversed(tri_test::add_points(base, tri_test::star(rng, 7, 1, 1, 2, 3))));
    for (int k = 0; k < 30; k++)
        base.pts.push_back({ 5 * cos(k * 0.7), 5 * sin(k * 0.7) });
    cdt_run ref = run_cdt(base);
    ASSERT_EQ(ref.rc, KG_CDT_OK);
    for (int e : { -1000, -300, 300, 1000 }) {
        polygon pg = base;
        for (P &p : pg.pts) {
            p.x = ldexp(p.x, e);
            p.y = ldexp(p.y, e);
        }
        cdt_run r = run_cdt(pg);
        ASSERT_EQ(r.rc, KG_CDT_OK) << e;
        EXPECT_EQ(canonical(r.tris), canonical(ref.tris)) << e;
    }
}

TEST(Cdt, ErrorsAreReportedNotFatal)
{
    struct row {
        const char *what;
        polygon pg;
        int rc;
    };
    std::vector<row> rows;
    {
        polygon pg; /* bow tie: edges 0-1 and 2-3 cross */
        pg.pts = { { 0, 0 }, { 4, 4 }, { 4, 0 }, { 0, 4 } };
        pg.outer = { 0, 1, 2, 3 };
        rows.push_back({ "bow tie", pg, KG_CDT_ECROSS });
    }
    {
        polygon pg = square_with_square_hole(); /* hole sticks out */
        pg.pts[5] = { 12, 3 };
        rows.push_back({ "hole crossing outer", pg, KG_CDT_ECROSS });
    }
    {
        polygon pg = square_with_square_hole();
        pg.pts.push_back({ 3, 3 }); /* a second point on a hole corner */
        rows.push_back({ "duplicate point", pg, KG_CDT_EDUP });
    }
    {
        polygon pg = square_with_square_hole();
        pg.pts[2].x = NAN;
        rows.push_back({ "NaN", pg, KG_CDT_ERANGE });
    }
    {
        polygon pg = square_with_square_hole();
        pg.outer.push_back(17); /* id past the points */
        rows.push_back({ "bad id", pg, KG_CDT_ERANGE });
    }
    {
        /* the boundary needs scaling down, which would round the points */
        polygon pg = square_with_square_hole();
        for (P &p : pg.pts) {
            p.x = ldexp(p.x, 1016);
            p.y = ldexp(p.y, 1016);
        }
        pg.pts.push_back({ ldexp(5.0, 1016), ldexp(3.0, -1074) });
        rows.push_back({ "huge beside subnormal", pg, KG_CDT_ERANGE });
    }
    for (const auto &r : rows)
        EXPECT_EQ(run_cdt(r.pg).rc, r.rc) << r.what;
}

TEST(Cdt, CollinearPointsGiveNoTriangles)
{
    polygon pg;
    pg.pts = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } };
    pg.outer = { 0, 1, 2, 3 };
    cdt_run r = run_cdt(pg);
    EXPECT_EQ(r.rc, KG_CDT_OK);
    EXPECT_TRUE(r.tris.empty());
}

/* In-circle sign in long double, whose exponent range holds the products
 * of tiny coordinates; 0 when too close to call that way. */
int incircle_ld(const P &a, const P &b, const P &c, const P &d)
{
    long double adx = (long double)a.x - d.x, ady = (long double)a.y - d.y;
    long double bdx = (long double)b.x - d.x, bdy = (long double)b.y - d.y;
    long double cdx = (long double)c.x - d.x, cdy = (long double)c.y - d.y;
    long double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
    long double det =
        al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) + cl * (adx * bdy - bdx * ady);
    long double perm = al * (fabsl(bdx * cdy) + fabsl(cdx * bdy)) +
                       bl * (fabsl(cdx * ady) + fabsl(adx * cdy)) +
                       cl * (fabsl(adx * bdy) + fabsl(bdx * ady));
    if (fabsl(det) <= 1e-15L * perm)
        return 0;
    return det > 0 ? 1 : -1;
}

/* The empty-circle test of expect_locally_delaunay, judged independently
 * of the library's predicates. */
void expect_locally_delaunay_ld(const polygon &pg, const std::vector<int> &tris)
{
    auto redges = tri_test::ring_edges(pg);
    std::map<std::pair<int, int>, int> far;
    for (size_t t = 0; t < tris.size() / 3; t++)
        for (int k = 0; k < 3; k++)
            far[{ tris[3 * t + k], tris[3 * t + (k + 1) % 3] }] = tris[3 * t + (k + 2) % 3];
    int bad = 0;
    for (const auto &e : far) {
        int a = e.first.first, b = e.first.second;
        auto twin = far.find({ b, a });
        if (twin == far.end() || redges.count({ std::min(a, b), std::max(a, b) }))
            continue;
        bad += incircle_ld(pg.pts[a], pg.pts[b], pg.pts[e.second], pg.pts[twin->second]) > 0;
    }
    EXPECT_EQ(bad, 0) << "edges failing the empty-circle test";
}

/* A triangular hole of size 1e-170 and a Steiner point near it inside an
 * ordinary quadrilateral: an orientation of about 2e-340 came out 0 and
 * the hole edge was split and queued again without end. */
TEST(Cdt, TinyHoleInAnOrdinaryPolygonIsTriangulated)
{
    polygon pg;
    pg.pts = { { 0.36399267424276893, 0.36451700199920356 },
               { 0.86829032677833184, -0.13064628835294997 },
               { -0.42735792604872525, -0.29454641958622219 },
               { -0.98471814374998023, 0.098083554372383433 },
               { -2.5181646052325433e-172, 4.2904291188709445e-171 },
               { -4.0370827146711423e-171, -2.7081584072680304e-171 },
               { 3.0703185460951324e-171, -1.0601164460353913e-171 },
               { 2.4789156109841864e-170, 2.5928568552272328e-170 } };
    pg.outer = { 0, 1, 2, 3 };
    pg.holes = { { 4, 5, 6 } };
    cdt_run r = run_cdt(pg);
    ASSERT_EQ(r.rc, KG_CDT_OK);
    tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, true, "tiny hole");
    expect_locally_delaunay_ld(pg, r.tris);
    expect_locally_delaunay(pg, r.tris);
    expect_euler(r.tris, 1);
    EXPECT_EQ(tri_test::inspect(pg.pts, r.tris.data(), r.tris.size() / 3).vertices.count(7), 1u);
}

/* Subnormal interior points one unit apart inside a boundary of size 3:
 * every one stays a distinct vertex. */
TEST(Cdt, SubnormalPointsStayDistinct)
{
    polygon pg;
    pg.outer = tri_test::add_points(pg, { { -3, -3 }, { 3, -3 }, { 3, 3 }, { -3, 3 } });
    for (int j = 1; j <= 12; j++)
        pg.pts.push_back({ ldexp((double)j, -1074), ldexp((double)(j * j % 5), -1074) });
    cdt_run r = run_cdt(pg);
    ASSERT_EQ(r.rc, KG_CDT_OK);
    tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, true, "subnormal");
    expect_euler(r.tris, 0);
    EXPECT_EQ(tri_test::inspect(pg.pts, r.tris.data(), r.tris.size() / 3).vertices.size(),
              pg.pts.size());
}

/* Square (+-1, +-1) around the rhombus (+-s, 0), (0, +-0.9s): the
 * Delaunay triangulation joins the rhombus by its shorter diagonal, and
 * it is the same at every scale s. */
TEST(Cdt, TinyRhombusInASquareTakesTheShorterDiagonal)
{
    std::set<std::vector<int>> ref;
    for (double s : { 1e-60, 1e-82, 1e-100, 1e-150, 1e-200, 1e-250, 1e-300, 1e-307 }) {
        polygon pg;
        pg.pts = { { -1, -1 }, { 1, -1 }, { 1, 1 },       { -1, 1 },
                   { s, 0 },   { -s, 0 }, { 0, 0.9 * s }, { 0, -0.9 * s } };
        pg.outer = { 0, 1, 2, 3 };
        cdt_run r = run_cdt(pg);
        ASSERT_EQ(r.rc, KG_CDT_OK) << s;
        tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, true, "rhombus");
        expect_locally_delaunay_ld(pg, r.tris);
        expect_locally_delaunay(pg, r.tris);
        auto rep = tri_test::inspect(pg.pts, r.tris.data(), r.tris.size() / 3);
        EXPECT_TRUE(rep.uses.count({ 6, 7 })) << s;
        EXPECT_FALSE(rep.uses.count({ 4, 5 })) << s;
        if (ref.empty())
            ref = canonical(r.tris);
        EXPECT_EQ(canonical(r.tris), ref) << s;
    }
}

/* Clusters of interior points and holes of size 1e-170 (and far
 * smaller, down to subnormal coordinates) inside ordinary polygons give
 * valid constrained Delaunay triangulations. */
TEST(Cdt, TinyClustersInOrdinaryPolygons)
{
    std::mt19937 rng(170);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 24; trial++) {
        double scale = trial < 12 ? 1e-170 : ldexp(1.0, -1000 - 3 * (trial - 12));
        polygon pg;
        /* a boundary beyond 1 makes the triangulator scale down, which
         * must not round the subnormal points */
        double rmax = trial % 3 ? 1.0 : 3.0;
        pg.outer = tri_test::add_points(pg, tri_test::star(rng, 5 + trial % 7, 0, 0, 0.5, rmax));
        if (trial % 2) {
            std::vector<P> h = tri_test::star(rng, 3 + trial % 4, 0, 0, 2, 4);
            for (P &p : h) {
                p.x *= scale;
                p.y *= scale;
            }
            pg.holes.push_back(tri_test::reversed(tri_test::add_points(pg, h)));
        }
        for (int k = 0; k < 20; k++) {
            double x = u(rng), y = u(rng);
            if (fabs(x) < 0.2 && fabs(y) < 0.2)
                continue;
            pg.pts.push_back({ (5 + 4 * x) * scale, (5 + 4 * y) * scale });
        }
        cdt_run r = run_cdt(pg);
        ASSERT_EQ(r.rc, KG_CDT_OK) << trial;
        tri_test::expect_valid(pg, r.tris.data(), r.tris.size() / 3, true, true,
                               "cluster " + std::to_string(trial));
        if (trial < 12)
            expect_locally_delaunay_ld(pg, r.tris);
        expect_locally_delaunay(pg, r.tris);
        expect_euler(r.tris, (int)pg.holes.size());
    }
}

} // namespace
