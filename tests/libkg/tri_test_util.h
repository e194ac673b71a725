/*
 * tri_test_util.h: property checks shared by the triangulation tests.
 *
 * A triangulation is judged by what must hold whatever diagonals were
 * chosen: areas add up to the polygon's, no edge is used twice the same
 * way or by more than two triangles, edges used once are boundary edges,
 * and every triangle lies in the domain.
 */
#ifndef KG_TRI_TEST_UTIL_H
#define KG_TRI_TEST_UTIL_H

#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tri_test {

struct P {
    double x, y;
};

inline long double cross_at(const P &a, const P &b, const P &c)
{
    return ((long double)b.x - a.x) * ((long double)c.y - a.y) -
           ((long double)b.y - a.y) * ((long double)c.x - a.x);
}

inline long double dist2(const P &a, const P &b)
{
    long double dx = (long double)a.x - b.x, dy = (long double)a.y - b.y;
    return dx * dx + dy * dy;
}

/* Twice the signed area, counter-clockwise positive, in long double.
 * Taken at the corner opposite the longest edge, where the two products
 * are smallest: a sliver with one tiny edge far from the origin keeps its
 * area instead of cancelling to 0. */
inline long double cross3(const P &a, const P &b, const P &c)
{
    long double ab = dist2(a, b), bc = dist2(b, c), ca = dist2(c, a);
    if (bc >= ab && bc >= ca)
        return cross_at(a, b, c);
    if (ca >= ab)
        return cross_at(b, c, a);
    return cross_at(c, a, b);
}

inline long double ring_area(const std::vector<P> &pts, const std::vector<int> &ring)
{
    long double s = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        s += ((long double)pts[ring[j]].x * pts[ring[i]].y -
              (long double)pts[ring[i]].x * pts[ring[j]].y);
    return s / 2;
}

/* Even-odd test, written independently of the library's. */
inline bool inside_ring(const std::vector<P> &pts, const std::vector<int> &ring, long double x,
                        long double y)
{
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const P &a = pts[ring[i]], &b = pts[ring[j]];
        if ((a.y > y) != (b.y > y)) {
            long double xi =
                (long double)a.x + (y - a.y) * ((long double)b.x - a.x) / ((long double)b.y - a.y);
            if (x < xi)
                in = !in;
        }
    }
    return in;
}

struct polygon {
    std::vector<P> pts;
    std::vector<int> outer;
    std::vector<std::vector<int>> holes;
    std::vector<int> steiner;
};

inline long double domain_area(const polygon &pg)
{
    long double a = std::fabs(ring_area(pg.pts, pg.outer));
    for (const auto &h : pg.holes)
        if (h.size() >= 3)
            a -= std::fabs(ring_area(pg.pts, h));
    return a;
}

struct tri_report {
    long double area = 0;
    int clockwise = 0, counter_clockwise = 0, flat = 0;
    int same_direction_twice = 0;            /* a directed edge used by two triangles */
    int overused = 0;                        /* an undirected edge in more than two */
    std::map<std::pair<int, int>, int> uses; /* undirected edge -> count */
    std::set<std::pair<int, int>> directed;
    std::set<int> vertices;
};

/* Triangles as point indices into pts. */
inline tri_report inspect(const std::vector<P> &pts, const int *tris, size_t ntri)
{
    tri_report r;
    for (size_t t = 0; t < ntri; t++) {
        const int *v = tris + 3 * t;
        long double c = cross3(pts[v[0]], pts[v[1]], pts[v[2]]);
        if (c > 0)
            r.counter_clockwise++;
        else if (c < 0)
            r.clockwise++;
        else
            r.flat++;
        r.area += std::fabs(c) / 2;
        for (int k = 0; k < 3; k++) {
            int a = v[k], b = v[(k + 1) % 3];
            r.vertices.insert(a);
            if (!r.directed.insert({ a, b }).second)
                r.same_direction_twice++;
            int &u = r.uses[{ std::min(a, b), std::max(a, b) }];
            if (++u == 3)
                r.overused++;
        }
    }
    return r;
}

/* Edges of the rings as undirected pairs. */
inline std::set<std::pair<int, int>> ring_edges(const polygon &pg)
{
    std::set<std::pair<int, int>> s;
    auto add = [&](const std::vector<int> &ring) {
        for (size_t i = 0; i < ring.size(); i++) {
            int a = ring[i], b = ring[(i + 1) % ring.size()];
            if (a != b)
                s.insert({ std::min(a, b), std::max(a, b) });
        }
    };
    add(pg.outer);
    for (const auto &h : pg.holes)
        add(h);
    return s;
}

/*
 * The full check of a triangulation of pg (every triangle counter-
 * clockwise when ccw is set): area, manifold edges, boundary edges only
 * on rings, every triangle's centroid inside the domain.
 * rings_whole: every ring edge appears unsplit.
 */
inline void expect_valid(const polygon &pg, const int *tris, size_t ntri, bool ccw,
                         bool rings_whole, const std::string &what)
{
    SCOPED_TRACE(what);
    tri_report r = inspect(pg.pts, tris, ntri);
    long double want = domain_area(pg);
    EXPECT_NEAR((double)r.area, (double)want, 1e-9 * (double)std::max<long double>(1, want));
    EXPECT_EQ(r.flat, 0);
    if (ccw)
        EXPECT_EQ(r.clockwise, 0);
    EXPECT_EQ(r.same_direction_twice, 0);
    EXPECT_EQ(r.overused, 0);

    auto redges = ring_edges(pg);
    if (rings_whole) {
        for (const auto &e : redges)
            EXPECT_TRUE(r.uses.count(e))
                << "ring edge " << e.first << "-" << e.second << " missing";
        for (const auto &u : r.uses)
            if (u.second == 1)
                EXPECT_TRUE(redges.count(u.first)) << "boundary edge " << u.first.first << "-"
                                                   << u.first.second << " is on no ring";
    }
    for (size_t t = 0; t < ntri; t++) {
        const int *v = tris + 3 * t;
        long double cx = ((long double)pg.pts[v[0]].x + pg.pts[v[1]].x + pg.pts[v[2]].x) / 3;
        long double cy = ((long double)pg.pts[v[0]].y + pg.pts[v[1]].y + pg.pts[v[2]].y) / 3;
        bool in = inside_ring(pg.pts, pg.outer, cx, cy);
        for (const auto &h : pg.holes)
            if (h.size() >= 3 && inside_ring(pg.pts, h, cx, cy))
                in = false;
        EXPECT_TRUE(in) << "triangle " << t << " lies outside the domain";
    }
}

/* A star-shaped random polygon of n points around (cx, cy). */
inline std::vector<P> star(std::mt19937 &rng, int n, double cx, double cy, double rmin, double rmax)
{
    std::uniform_real_distribution<double> rad(rmin, rmax);
    std::vector<P> out;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n;
        double r = rad(rng);
        out.push_back({ cx + r * std::cos(a), cy + r * std::sin(a) });
    }
    return out;
}

/* Append pts to pg.pts and return their indices. */
inline std::vector<int> add_points(polygon &pg, const std::vector<P> &pts)
{
    std::vector<int> idx;
    for (const P &p : pts) {
        idx.push_back((int)pg.pts.size());
        pg.pts.push_back(p);
    }
    return idx;
}

inline std::vector<int> reversed(std::vector<int> v)
{
    std::reverse(v.begin(), v.end());
    return v;
}

} // namespace tri_test

#endif /* KG_TRI_TEST_UTIL_H */
