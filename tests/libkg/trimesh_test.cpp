/*
 * trimesh_test.cpp: the closedness check on hand-built closed and broken
 * meshes (flipped face, missing faces, an edge used four times, degenerate
 * faces), seeded random face lists against a brute force over each edge's
 * uses, and the crossing-number point-in-polygon test.
 */
#include "kg/trimesh.h"

#include "ku/malloc.h"

#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct mesh {
    std::vector<double> v;
    std::vector<int> f;
    int nv() const
    {
        return (int)v.size() / 3;
    }
    int nf() const
    {
        return (int)f.size() / 3;
    }
};

/* Outward-facing tetrahedron (counter-clockwise seen from outside). */
mesh tetra()
{
    return { { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3 } };
}

/* Unit cube, two outward triangles per side; the z = 1 side is last. */
mesh cube()
{
    mesh m;
    for (int i = 0; i < 8; i++) {
        m.v.push_back(i & 1);
        m.v.push_back((i >> 1) & 1);
        m.v.push_back((i >> 2) & 1);
    }
    m.f = { 0, 2, 3, 0, 3, 1,   /* z = 0 */
            0, 1, 5, 0, 5, 4,   /* y = 0 */
            0, 4, 6, 0, 6, 2,   /* x = 0 */
            1, 3, 7, 1, 7, 5,   /* x = 1 */
            2, 6, 7, 2, 7, 3,   /* y = 1 */
            4, 5, 7, 4, 7, 6 }; /* z = 1 */
    return m;
}

struct checked {
    int rc_plain;
    int rc_report;
    kg_trimesh_defects d;
};

checked check(const mesh &m)
{
    checked c;
    c.rc_plain = kg_trimesh_check_solid(m.nv(), m.nf(), m.v.data(), m.f.data(), nullptr);
    memset(&c.d, 0, sizeof(c.d));
    c.rc_report = kg_trimesh_check_solid(m.nv(), m.nf(), m.v.data(), m.f.data(), &c.d);
    return c;
}

std::vector<int> take(int count, int *arr, int per)
{
    std::vector<int> v;
    if (arr) {
        v.assign(arr, arr + per * count);
        ku_free(arr, "test");
    }
    return v;
}

/* The defects of a face list from each edge's uses counted in a map, in
 * (smaller, larger) order; the first non-empty category is the one
 * reported.  Degenerate lists are left to the hand-built cases. */
struct expected {
    int rc = 0;
    std::vector<int> unmatched, misoriented, excess;
};

expected brute_force(const mesh &m)
{
    std::map<std::pair<int, int>, std::vector<int>> uses;
    for (int f = 0; f < m.nf(); f++)
        for (int k = 0; k < 3; k++) {
            int a = m.f[3 * f + k], b = m.f[3 * f + (k + 1) % 3];
            uses[{ std::min(a, b), std::max(a, b) }].push_back(a >= b);
        }
    expected e;
    for (const auto &u : uses) {
        const size_t g = u.second.size();
        std::vector<int> *to = nullptr;
        if (g % 2 == 1)
            to = &e.unmatched;
        if (to) {
            to->push_back(u.first.first);
            to->push_back(u.first.second);
        }
        if (g == 2 && u.second[0] == u.second[1]) {
            e.misoriented.push_back(u.first.first);
            e.misoriented.push_back(u.first.second);
        }
        if (g > 2) {
            e.excess.push_back(u.first.first);
            e.excess.push_back(u.first.second);
        }
    }
    if (!e.unmatched.empty()) {
        e.misoriented.clear();
        e.excess.clear();
        e.rc = (int)e.unmatched.size() / 2;
    } else if (!e.misoriented.empty()) {
        e.excess.clear();
        e.rc = (int)e.misoriented.size() / 2;
    } else {
        e.rc = (int)e.excess.size() / 2;
    }
    return e;
}

TEST(TrimeshCheck, RandomFaceListsMatchABruteForceOverEdgeUses)
{
    std::mt19937 rng(94);
    int cases = 0;
    for (int round = 0; round < 400; round++) {
        /* Few vertices so that edges are shared by 1 to many faces; a
         * closed cube or a doubled list now and then so that every
         * category, and none, comes up.  Some rounds claim fewer vertices
         * than the faces use (indices out of range). */
        mesh m = round % 5 == 0 ? cube() : mesh();
        const int nv = 4 + (int)(rng() % 12);
        if (round % 5 != 0) {
            m.v.assign(3 * (size_t)nv, 0.0);
            const int nf = 4 + (int)(rng() % 40);
            for (int f = 0; f < nf; f++) {
                int a = (int)(rng() % nv), b = (int)(rng() % nv), c = (int)(rng() % nv);
                if (a == b || b == c || c == a)
                    continue;
                m.f.insert(m.f.end(), { a, b, c });
            }
            if (round % 7 == 0)
                m.f.insert(m.f.end(), m.f.begin(), m.f.end());
        } else if (round % 2 == 1) {
            std::swap(m.f[3 * (round % 12)], m.f[3 * (round % 12) + 1]);
        }
        if (m.nf() < 4)
            continue;
        int claimed = m.nv();
        if (round % 11 == 3)
            claimed = std::max(4, claimed - 2);
        const expected want = brute_force(m);
        kg_trimesh_defects d;
        memset(&d, 0, sizeof d);
        const int rc = kg_trimesh_check_solid(claimed, m.nf(), m.v.data(), m.f.data(), &d);
        SCOPED_TRACE(round);
        EXPECT_EQ(rc, want.rc);
        EXPECT_EQ(take(d.unmatched_edge_count, d.unmatched_edges, 2), want.unmatched);
        EXPECT_EQ(take(d.misoriented_edge_count, d.misoriented_edges, 2), want.misoriented);
        EXPECT_EQ(take(d.excess_edge_count, d.excess_edges, 2), want.excess);
        EXPECT_EQ(d.degenerate_face_count, 0);
        const int plain = kg_trimesh_check_solid(claimed, m.nf(), m.v.data(), m.f.data(), nullptr);
        EXPECT_EQ(plain == 0, want.rc == 0);
        cases++;
    }
    EXPECT_GT(cases, 300);
}

TEST(TrimeshCheck, ClosedMeshesPass)
{
    for (const mesh &m : { tetra(), cube() }) {
        checked c = check(m);
        EXPECT_EQ(c.rc_plain, 0);
        EXPECT_EQ(c.rc_report, 0);
        EXPECT_EQ(c.d.unmatched_edge_count + c.d.misoriented_edge_count + c.d.excess_edge_count +
                      c.d.degenerate_face_count,
                  0);
    }
}

TEST(TrimeshCheck, FlippedFaceListsItsThreeEdges)
{
    mesh m = tetra();
    std::swap(m.f[1], m.f[2]); /* face 0 now (0, 1, 2) */
    checked c = check(m);
    EXPECT_EQ(c.rc_plain, 1);
    EXPECT_EQ(c.rc_report, 3);
    ASSERT_EQ(c.d.misoriented_edge_count, 3);
    EXPECT_EQ(take(3, c.d.misoriented_edges, 2), (std::vector<int>{ 0, 1, 0, 2, 1, 2 }));
    EXPECT_EQ(c.d.unmatched_edge_count, 0);
}

TEST(TrimeshCheck, OpeningListsTheEdgesAroundIt)
{
    mesh m = cube();
    m.f.resize(m.f.size() - 6); /* remove the z = 1 side */
    checked c = check(m);
    EXPECT_EQ(c.rc_plain, 1);
    EXPECT_EQ(c.rc_report, 4);
    ASSERT_EQ(c.d.unmatched_edge_count, 4);
    EXPECT_EQ(take(4, c.d.unmatched_edges, 2), (std::vector<int>{ 4, 5, 4, 6, 5, 7, 6, 7 }));
    EXPECT_EQ(c.d.misoriented_edges, nullptr);
}

TEST(TrimeshCheck, EdgeSharedByTwoTetrahedraIsExcess)
{
    /* The second tetrahedron shares edge 0-1 only (vertices 4 and 5 are
     * new), so that edge has four uses in two opposite pairs. */
    mesh m = tetra();
    m.v.insert(m.v.end(), { 0, -1, 0, 0, 0, -1 });
    const int g[] = { 0, 1, 4, 0, 5, 1, 0, 4, 5, 1, 5, 4 };
    m.f.insert(m.f.end(), g, g + 12);
    checked c = check(m);
    EXPECT_EQ(c.rc_plain, 1);
    EXPECT_EQ(c.rc_report, 1);
    ASSERT_EQ(c.d.excess_edge_count, 1);
    EXPECT_EQ(take(1, c.d.excess_edges, 2), (std::vector<int>{ 0, 1 }));
    EXPECT_EQ(c.d.unmatched_edge_count + c.d.misoriented_edge_count, 0);
}

TEST(TrimeshCheck, DegenerateFacesComeFirst)
{
    /* A degenerate face is reported alone, whatever the edges say. */
    mesh m = cube();
    m.f.resize(m.f.size() - 3);
    m.f[3 * 4 + 0] = 4;
    m.f[3 * 4 + 1] = 4;
    m.f[3 * 4 + 2] = 7;
    checked c = check(m);
    EXPECT_EQ(c.rc_plain, 1);
    EXPECT_EQ(c.rc_report, 1);
    ASSERT_EQ(c.d.degenerate_face_count, 1);
    EXPECT_EQ(take(1, c.d.degenerate_faces, 1), (std::vector<int>{ 4 }));
    EXPECT_EQ(c.d.unmatched_edge_count, 0);
    EXPECT_EQ(c.d.unmatched_edges, nullptr);
}

TEST(TrimeshCheck, BadArgumentsLeaveTheReportAlone)
{
    mesh t = tetra();
    kg_trimesh_defects d;
    memset(&d, 0, sizeof(d));
    struct row {
        int nv, nf;
        const double *v;
        const int *f;
    } rows[] = {
        { 3, 4, t.v.data(), t.f.data() },
        { 4, 3, t.v.data(), t.f.data() },
        { 4, 4, nullptr, t.f.data() },
        { 4, 4, t.v.data(), nullptr },
    };
    for (const row &r : rows) {
        EXPECT_EQ(kg_trimesh_check_solid(r.nv, r.nf, r.v, r.f, nullptr), 1);
        EXPECT_EQ(kg_trimesh_check_solid(r.nv, r.nf, r.v, r.f, &d), 1);
    }
    kg_trimesh_defects zero;
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(memcmp(&d, &zero, sizeof(d)), 0);

    /* Five faces cannot pair their 15 edge uses: 1 at once without a
     * report; with one the edges are examined. */
    mesh five = tetra();
    five.f.insert(five.f.end(), { 0, 1, 2 });
    EXPECT_EQ(kg_trimesh_check_solid(4, 5, five.v.data(), five.f.data(), nullptr), 1);
    EXPECT_EQ(kg_trimesh_check_solid(4, 5, five.v.data(), five.f.data(), &d), 3);
    EXPECT_EQ(d.unmatched_edge_count, 3);
    take(3, d.unmatched_edges, 2);
}

TEST(PointInPolygon, CrossingRule)
{
    const double sq[4][2] = { { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } };
    const double tri[3][2] = { { 0, 0 }, { 4, 0 }, { 0, 4 } };
    struct row {
        double x, y;
        int sq, tri;
    } rows[] = {
        { 1, 1, 1, 1 },     { -1, 1, 0, 0 }, /* left of the left edge */
        { 2.5, 1, 0, 1 },   { 1, -0.5, 0, 0 },
        { 1.9, 1.9, 1, 1 }, { 2.5, 2.5, 0, 0 }, /* beyond the hypotenuse */
        { 1, 2, 0, 1 }, /* on the square's top edge: counts for the edge above only */
        { 1, 0, 1, 1 }, /* on the bottom edge */
    };
    for (const row &r : rows) {
        const double p[2] = { r.x, r.y };
        EXPECT_EQ(kg_pnt2_in_polygon(4, sq, p), r.sq) << r.x << "," << r.y;
        EXPECT_EQ(kg_pnt2_in_polygon(3, tri, p), r.tri) << r.x << "," << r.y;
    }
    const double c[2] = { 1, 1 };
    EXPECT_EQ(kg_pnt2_in_polygon(0, sq, c), 0);
}

} // namespace
