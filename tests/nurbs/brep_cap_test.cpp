// The faces built on edges the B-rep already holds: planar caps on a chain
// of edges (counter-clockwise whatever the chain's order, refusals adding
// nothing), faces whose sides take given edges, and faces joined to the
// coincident edges and vertices already there (a box of six patches built
// apart closes into one solid).
#include <gtest/gtest.h>

#include <vector>

#include "brep_test_support.h"
#include "nurbs/kon_brep_cap.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_rev_surface.h"

namespace {

using namespace kon;

// Edges on straight lines through the points, closed end to start.
std::vector<int> polygon_edges(ON_Brep &b, const std::vector<ON_3dPoint> &p)
{
    std::vector<int> vi, ei;
    for (const ON_3dPoint &q : p)
        vi.push_back(b.NewVertex(q, 0.0).m_vertex_index);
    for (size_t k = 0; k < p.size(); k++) {
        size_t n = (k + 1) % p.size();
        int c = b.AddEdgeCurve(new ON_LineCurve(p[k], p[n]));
        ei.push_back(b.NewEdge(b.m_V[vi[k]], b.m_V[vi[n]], c, nullptr, 0.0).m_edge_index);
    }
    return ei;
}

// The bilinear patch through the corners, counter-clockwise seen from
// where Su x Sv points.
ON_NurbsSurface *patch(const ON_3dPoint &a, const ON_3dPoint &b, const ON_3dPoint &c,
                       const ON_3dPoint &d)
{
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
    for (int k = 0; k < 2; k++) {
        s->SetKnot(k, 0, 0.0);
        s->SetKnot(k, 1, 1.0);
    }
    s->SetCV(0, 0, a);
    s->SetCV(1, 0, b);
    s->SetCV(1, 1, c);
    s->SetCV(0, 1, d);
    return s;
}

// Twice the signed area of the loop's trims in parameters.
double loop_area2(const ON_Brep &b, int fi)
{
    const ON_BrepLoop *l = b.m_F[fi].OuterLoop();
    double a2 = 0;
    for (int k = 0; l && k < l->TrimCount(); k++) {
        const ON_BrepTrim *t = l->Trim(k);
        ON_Interval d = t->Domain();
        ON_3dPoint p = t->PointAt(d[0]);
        for (int j = 1; j <= 32; j++) {
            ON_3dPoint q = t->PointAt(d.ParameterAt(j / 32.0));
            a2 += p.x * q.y - q.x * p.y;
            p = q;
        }
    }
    return a2;
}

TEST(BrepPlanarCap, ChainInEitherOrderGivesACounterClockwiseLoop)
{
    const std::vector<ON_3dPoint> square = { ON_3dPoint(0, 0, 5), ON_3dPoint(2, 0, 5),
                                             ON_3dPoint(2, 3, 5), ON_3dPoint(0, 3, 5) };
    for (int reversed = 0; reversed < 2; reversed++) {
        SCOPED_TRACE(reversed);
        ON_Brep b;
        std::vector<ON_3dPoint> p = square;
        if (reversed)
            p = { square[3], square[2], square[1], square[0] };
        std::vector<int> e = polygon_edges(b, p);
        ON_Plane pl(ON_3dPoint(1, 1, 5), ON_3dVector(0, 0, 1));
        int fi = ON_BrepNewPlanarCap(b, pl, e.data(), 4);
        ASSERT_EQ(fi, 0);
        EXPECT_EQ(kontest::report(b), "");
        EXPECT_GT(loop_area2(b, fi), 0);
        EXPECT_NEAR(loop_area2(b, fi), 12, 1e-9);
        EXPECT_EQ(b.m_E.Count(), 4); /* the given edges, no others */
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(b.m_E[k].TrimCount(), 1);
        const ON_PlaneSurface *ps = ON_PlaneSurface::Cast(b.m_F[0].SurfaceOf());
        ASSERT_NE(ps, nullptr);
        EXPECT_NEAR(ps->Domain(0).Length(), 2, 1e-12);
        EXPECT_NEAR(ps->Domain(1).Length(), 3, 1e-12);
    }
}

TEST(BrepPlanarCap, RefusedChainsAddNothing)
{
    ON_Brep b;
    std::vector<int> e = polygon_edges(
        b, { ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0) });
    ON_Plane pl(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    int open_chain[3] = { e[0], e[1], e[2] };
    int missing[2] = { e[0], 99 };
    int single[1] = { e[0] }; /* an open edge alone */
    const struct {
        const char *name;
        const int *edges;
        int n;
    } cases[] = { { "open chain", open_chain, 3 },
                  { "missing edge", missing, 2 },
                  { "one open edge", single, 1 },
                  { "no edges", single, 0 } };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ON_BrepNewPlanarCap(b, pl, k.edges, k.n), -1);
        EXPECT_EQ(b.m_F.Count(), 0);
        EXPECT_EQ(b.m_S.Count(), 0);
        EXPECT_EQ(b.m_T.Count(), 0);
        EXPECT_EQ(b.m_C2.Count(), 0);
    }
}

// The unit box's six patches built apart, joined as they go: one solid of
// 8 vertices and 12 edges each used twice.
TEST(BrepFaceJoined, BoxOfSeparatePatchesClosesIntoOneSolid)
{
    const ON_3dPoint p[8] = { ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 2, 0),
                              ON_3dPoint(0, 2, 0), ON_3dPoint(0, 0, 3), ON_3dPoint(1, 0, 3),
                              ON_3dPoint(1, 2, 3), ON_3dPoint(0, 2, 3) };
    const int f[6][4] = { { 0, 3, 2, 1 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 },
                          { 1, 2, 6, 5 }, { 2, 3, 7, 6 }, { 3, 0, 4, 7 } };
    ON_Brep b;
    for (int k = 0; k < 6; k++) {
        ON_NurbsSurface *s = patch(p[f[k][0]], p[f[k][1]], p[f[k][2]], p[f[k][3]]);
        EXPECT_EQ(ON_BrepNewFaceJoined(b, *s, 1e-9), k);
        delete s;
    }
    EXPECT_EQ(kontest::report(b), "");
    EXPECT_TRUE(b.IsSolid());
    EXPECT_EQ(b.m_V.Count(), 8);
    EXPECT_EQ(b.m_E.Count(), 12);
    EXPECT_TRUE(kontest::faces_point_away(b, ON_3dPoint(0.5, 1, 1.5)));
}

// The four walls of a tube, each a line turned a full circle about z, built
// apart: each vertex circle is a closed edge, whose ends cannot tell which
// way a neighbour runs along it; the walls still meet as one solid.
TEST(BrepFaceJoined, SurfacesOfRevolutionShareTheirClosedCircles)
{
    const ON_3dPoint p[4] = { ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 0, 1),
                              ON_3dPoint(1, 0, 1) };
    ON_Brep b;
    for (int k = 0; k < 4; k++) {
        ON_RevSurface rs;
        rs.m_curve = new ON_LineCurve(p[k], p[(k + 1) % 4]);
        rs.m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
        EXPECT_EQ(ON_BrepNewFaceJoined(b, rs, 1e-9), k);
    }
    EXPECT_EQ(kontest::report(b), "");
    EXPECT_TRUE(b.IsSolid());
    EXPECT_EQ(b.m_E.Count(), 8); /* four circles and four seams */
}

// Patches a little apart (beyond the tolerance) stay apart.
TEST(BrepFaceJoined, EdgesFartherThanTheToleranceAreNotShared)
{
    ON_Brep b;
    ON_NurbsSurface *s0 =
        patch(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0));
    ON_NurbsSurface *s1 = patch(ON_3dPoint(1, 1e-6, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 1, 0),
                                ON_3dPoint(1, 1, 0));
    ASSERT_EQ(ON_BrepNewFaceJoined(b, *s0, 1e-9), 0);
    ASSERT_EQ(ON_BrepNewFaceJoined(b, *s1, 1e-9), 1);
    EXPECT_EQ(b.m_E.Count(), 8);
    EXPECT_EQ(b.m_V.Count(), 7);                      /* (1, 1, 0) is one vertex */
    ASSERT_EQ(ON_BrepNewFaceJoined(b, *s1, 1e-9), 2); /* a copy of s1 takes all its edges */
    EXPECT_EQ(b.m_E.Count(), 8);
    delete s0;
    delete s1;
}

// A side face on a square's edges given for its south side, then a cap on
// the far edge: the faces share the given edge.
TEST(BrepFaceOnSides, GivenEdgeIsSharedAndItsVerticesAreTheCorners)
{
    ON_Brep b;
    std::vector<int> e = polygon_edges(
        b, { ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0) });
    ON_Plane pl(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    ASSERT_EQ(ON_BrepNewPlanarCap(b, pl, e.data(), 4), 0);
    /* the wall over edge 0, from (0, 0, 0) to (1, 0, 0) */
    ON_NurbsSurface *s =
        patch(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1), ON_3dPoint(0, 0, 1));
    const int edges[4] = { e[0], -1, -1, -1 };
    const bool rev[4] = { false, false, false, false };
    int fi = ON_BrepNewFaceOnSides(b, *s, edges, rev);
    ASSERT_EQ(fi, 1);
    EXPECT_EQ(kontest::report(b), "");
    EXPECT_EQ(b.m_E[e[0]].TrimCount(), 2);
    EXPECT_EQ(b.m_V.Count(), 6);
    const int bad[4] = { 42, -1, -1, -1 };
    EXPECT_EQ(ON_BrepNewFaceOnSides(b, *s, bad, rev), -1);
    EXPECT_EQ(b.m_F.Count(), 2);
    delete s;
}

} // namespace
