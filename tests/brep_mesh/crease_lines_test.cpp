// Creases and kinks: the kinks of edge curves and the crease lines of
// surfaces, found against the corners the shapes were built with; the
// normal at a crease point against the mean of the sides' normals worked
// out from the polygon; the recovery of crease edges in planar
// triangulations checked from the triangles alone; and the boundary of
// prisms over polygons, whose corners must be boundary points whose 2-D
// points map onto them.
#include <gtest/gtest.h>

#include "boundary_check.h"
#include "boundary_fixture.h"
#include "tri_check.h"

#include "brep_mesh/crease_lines.h"
#include "kg/tri.h"
#include "ku/malloc.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

using namespace kon;
using kbm::mesh_tri;
using kbm::mesh_uedge;

namespace {

// A square of side 2 whose bottom side has an extra point in its middle:
// a span end where the curve runs straight on, no kink.
ON_NurbsCurve square_with_straight_knot()
{
    const double P[6][2] = { { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 }, { -1, -1 } };
    ON_NurbsCurve c(3, false, 2, 6);
    for (int k = 0; k < 6; k++) {
        c.SetCV(k, ON_3dPoint(P[k][0], P[k][1], 0));
        c.SetKnot(k, k);
    }
    return c;
}

ON_NurbsCurve circle_curve()
{
    ON_NurbsCurve c;
    ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)), 1.5)
        .GetNurbForm(c);
    return c;
}

struct section_row {
    const char *what;
    ON_NurbsCurve curve;
    std::vector<double> kinks; // curve parameters of the corners inside
};

std::vector<section_row> section_rows()
{
    std::vector<double> star;
    for (int k = 1; k < 10; k++)
        star.push_back(k);
    return {
        { "triangle", kbmtest::polygon_section(3, -1), { 1, 2 } },
        { "star of 5", kbmtest::polygon_section(5, 0.6), star },
        { "square with a straight knot", square_with_straight_knot(), { 2, 3, 4 } },
        { "circle", circle_curve(), {} },
    };
}

TEST(CreaseLines, KinksOfACurveAreItsCornersAlone)
{
    for (const section_row &r : section_rows()) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(kbm::edge_curve_kinks(r.curve), r.kinks);
        for (double t : r.kinks) {
            ON_3dVector left, right;
            ASSERT_TRUE(kbm::edge_curve_kink(r.curve, t, &left, &right));
            // The sides' directions, from the control points by hand.
            ON_3dVector in = r.curve.PointAt(t) - r.curve.PointAt(t - 0.5);
            ON_3dVector out = r.curve.PointAt(t + 0.5) - r.curve.PointAt(t);
            ASSERT_TRUE(in.Unitize() && out.Unitize());
            EXPECT_LT((left - in).Length(), 1e-12);
            EXPECT_LT((right - out).Length(), 1e-12);
        }
    }
}

// The side face of the prism over r's curve, its surface and the
// curve's parameters mapped onto the surface's u.
struct prism_side {
    ON_Brep brep;
    const ON_Surface *s = nullptr;
    double u0 = 0, du = 1; // u = u0 + du * t
};

void make_side(const ON_NurbsCurve &c, prism_side &out)
{
    kontest::build_prism(out.brep, c, 3.0);
    ASSERT_EQ(out.brep.m_F.Count(), 3);
    out.s = out.brep.m_F[2].SurfaceOf();
    ASSERT_TRUE(out.s);
    ON_Interval cd = c.Domain(), ud = out.s->Domain(0);
    out.u0 = ud[0];
    out.du = ud.Length() / cd.Length();
    ASSERT_GT(out.s->Domain(1).Length(), 0.0);
}

TEST(CreaseLines, CreaseLinesOfARuledSideAreItsCorners)
{
    for (const section_row &r : section_rows()) {
        SCOPED_TRACE(r.what);
        prism_side side;
        make_side(r.curve, side);
        ON_Interval v = side.s->Domain(1), u = side.s->Domain(0);
        std::vector<double> got = kbm::crease_lines_of(side.s, 0, v[0], v[1]);
        ASSERT_EQ(got.size(), r.kinks.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_NEAR(got[k], side.u0 + side.du * r.kinks[k], 1e-12 * u.Length());
        EXPECT_TRUE(kbm::crease_lines_of(side.s, 1, u[0], u[1]).empty());
    }
}

// The outward unit normal of the polygon side from a to b (counter-
// clockwise polygon).
ON_3dVector side_normal(const ON_3dPoint &a, const ON_3dPoint &b)
{
    ON_3dVector n(b.y - a.y, a.x - b.x, 0.0);
    n.Unitize();
    return n;
}

TEST(CreaseLines, NormalOnACreaseIsTheMeanOfItsSides)
{
    prism_side side;
    make_side(kbmtest::polygon_section(3, -1), side);
    std::vector<ON_3dPoint> c = kbmtest::polygon_corners(3, -1);
    ON_Interval ud = side.s->Domain(0), vd = side.s->Domain(1);
    double v = vd.ParameterAt(0.3);
    // The surface's own normal on a side tells its orientation.
    ON_3dPoint p;
    ON_3dVector probe;
    ASSERT_TRUE(side.s->EvNormal(side.u0 + side.du * 0.5, v, p, probe));
    double sign = probe * side_normal(c[0], c[1]) > 0 ? 1.0 : -1.0;
    ON_3dVector sides[3] = { side_normal(c[0], c[1]), side_normal(c[1], c[2]),
                             side_normal(c[2], c[0]) };
    const struct {
        double t, shift;
        int a, b; // the sides whose mean it is (a == b: one side)
    } rows[] = {
        { 1, 0, 0, 1 },    { 2, 0, 1, 2 },     { 1, 1e-12, 0, 1 }, { 2, -1e-12, 1, 2 },
        { 1, 1e-3, 1, 1 }, { 1, -1e-3, 0, 0 }, { 0.5, 0, 0, 0 },   { 2.5, 0, 2, 2 },
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.t + r.shift);
        double u = side.u0 + side.du * r.t + r.shift * ud.Length();
        ON_3dVector n, want = sides[r.a] + sides[r.b];
        ASSERT_TRUE(want.Unitize());
        ASSERT_TRUE(kbm::crease_surface_normal(side.s, u, v, p, n));
        EXPECT_LT((sign * n - want).Length(), 1e-9);
        EXPECT_LT(p.DistanceTo(side.s->PointAt(u, v)), 1e-12);
    }
}

// A planar fixture: the unit square's boundary, a line of points on
// x = 0.5 (dir 0) or y = 0.5 (dir 1), and beside every gap between them a
// point on either side much nearer the gap than the line's points are to
// each other, so the Delaunay triangulation joins those across the line.
struct recovery_fixture {
    std::vector<ON_2dPoint> pts;
    std::vector<int> ring, steiner, line;
    std::vector<mesh_tri> tris;
};

void build_recovery(int dir, int gaps, double jitter, recovery_fixture &f)
{
    auto at = [dir](double along, double across) {
        return dir == 0 ? ON_2dPoint(0.5 + across, along) : ON_2dPoint(along, 0.5 + across);
    };
    const double square[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    for (int k = 0; k < 4; k++) {
        f.ring.push_back((int)f.pts.size());
        f.pts.push_back(ON_2dPoint(square[k][0], square[k][1]));
    }
    f.ring.push_back(f.ring.front());
    for (int k = 1; k < gaps; k++) {
        f.line.push_back((int)f.pts.size());
        f.steiner.push_back((int)f.pts.size());
        f.pts.push_back(at((double)k / gaps, 0.0));
    }
    for (int k = 1; k + 1 < gaps; k++)
        for (double side : { -1.0, 1.0 }) {
            f.steiner.push_back((int)f.pts.size());
            f.pts.push_back(at((k + 0.5) / gaps + jitter * side, side * 0.1 / gaps));
        }
    int *faces = nullptr, nfaces = 0;
    ASSERT_EQ(kg_nested_polygon_triangulate(&faces, &nfaces, nullptr, nullptr, f.ring.data(),
                                            f.ring.size(), nullptr, nullptr, 0, f.steiner.data(),
                                            f.steiner.size(),
                                            reinterpret_cast<const point2d_t *>(f.pts.data()),
                                            f.pts.size(), KG_TRI_CONSTRAINED_DELAUNAY),
              0);
    for (int i = 0; i < nfaces; i++)
        f.tris.push_back(mesh_tri(faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]));
    ku_free(faces, "faces");
}

std::set<mesh_uedge> edges_of(const std::vector<mesh_tri> &tris)
{
    std::set<mesh_uedge> out;
    for (const mesh_tri &t : tris)
        for (int k = 0; k < 3; k++)
            out.insert(mesh_uedge(t.v[k], t.v[(k + 1) % 3]));
    return out;
}

// "" when tris is a triangulation of the unit square over pts: every
// triangle turning one way, areas summing to 1, no two overlapping, every
// edge in one or two triangles.
std::string square_triangulation_fault(const std::vector<ON_2dPoint> &pts,
                                       const std::vector<mesh_tri> &tris)
{
    std::vector<tc::pt> p;
    for (const ON_2dPoint &q : pts)
        p.push_back({ q.x, q.y });
    std::vector<tc::tri> t;
    std::map<mesh_uedge, int> uses;
    double sum = 0.0;
    for (const mesh_tri &m : tris) {
        t.push_back({ m.v[0], m.v[1], m.v[2] });
        double a = tc::area(p, t.back());
        if (!(a > 0.0))
            return "a triangle turns the other way or is flat";
        sum += a;
        for (int k = 0; k < 3; k++)
            uses[mesh_uedge(m.v[k], m.v[(k + 1) % 3])]++;
    }
    if (std::fabs(sum - 1.0) > 1e-12)
        return "area " + std::to_string(sum);
    for (auto &kv : uses)
        if (kv.second > 2)
            return "an edge in three triangles";
    for (size_t i = 0; i < t.size(); i++)
        for (size_t j = i + 1; j < t.size(); j++)
            if (tc::overlap(p, t[i], t[j], 1e-12))
                return "two triangles overlap";
    return "";
}

TEST(CreaseLines, RecoveryMakesEveryGapOfALineAnEdge)
{
    const struct {
        int dir, gaps;
        double jitter;
    } rows[] = { { 0, 6, 0.0 }, { 1, 6, 0.0 }, { 0, 9, 0.02 }, { 1, 12, -0.015 } };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "dir " << r.dir << " gaps " << r.gaps);
        recovery_fixture f;
        build_recovery(r.dir, r.gaps, r.jitter, f);
        ASSERT_EQ(square_triangulation_fault(f.pts, f.tris), "");
        std::set<mesh_uedge> before = edges_of(f.tris);
        size_t missing = 0;
        for (size_t k = 0; k + 1 < f.line.size(); k++)
            missing += before.count(mesh_uedge(f.line[k], f.line[k + 1])) ? 0 : 1;
        ASSERT_GT(missing, 0u) << "the fixture joins the line already";
        std::set<mesh_uedge> fixed;
        for (size_t k = 0; k + 1 < f.ring.size(); k++)
            fixed.insert(mesh_uedge(f.ring[k], f.ring[k + 1]));
        const std::set<mesh_uedge> loops = fixed;
        std::vector<double> creases[2];
        creases[r.dir].push_back(0.5);
        const double tol[2] = { 1e-12, 1e-12 };
        size_t count = f.tris.size();
        EXPECT_EQ(kbm::crease_recover(f.pts, creases, tol, f.tris, fixed), 0u);
        EXPECT_EQ(f.tris.size(), count);
        EXPECT_EQ(square_triangulation_fault(f.pts, f.tris), "");
        std::set<mesh_uedge> after = edges_of(f.tris);
        for (const mesh_uedge &e : loops)
            EXPECT_TRUE(after.count(e));
        for (size_t k = 0; k + 1 < f.line.size(); k++) {
            mesh_uedge e(f.line[k], f.line[k + 1]);
            EXPECT_TRUE(after.count(e)) << "gap " << k;
            EXPECT_TRUE(fixed.count(e)) << "gap " << k;
        }
        // With no crease line nothing changes.
        std::vector<mesh_tri> again = f.tris;
        std::vector<double> none[2];
        EXPECT_EQ(kbm::crease_recover(f.pts, none, tol, again, fixed), 0u);
        EXPECT_EQ(edges_of(again), after);
    }
}

TEST(CreaseLines, GapAcrossAKeptEdgeIsLeftAndCounted)
{
    recovery_fixture f;
    build_recovery(0, 6, 0.0, f);
    // Keep an edge that crosses the line between its 2nd and 3rd points.
    std::set<mesh_uedge> fixed;
    for (size_t k = 0; k + 1 < f.ring.size(); k++)
        fixed.insert(mesh_uedge(f.ring[k], f.ring[k + 1]));
    std::set<mesh_uedge> edges = edges_of(f.tris);
    const ON_2dPoint &a = f.pts[f.line[1]], &b = f.pts[f.line[2]];
    bool kept = false;
    for (const mesh_uedge &e : edges) {
        const ON_2dPoint &p = f.pts[e.v[0]], &q = f.pts[e.v[1]];
        tc::pt A{ a.x, a.y }, B{ b.x, b.y }, P{ p.x, p.y }, Q{ q.x, q.y };
        if (tc::segments_cross(A, B, P, Q)) {
            fixed.insert(e);
            kept = true;
            break;
        }
    }
    ASSERT_TRUE(kept) << "the fixture joins the gap already";
    std::vector<double> creases[2];
    creases[0].push_back(0.5);
    const double tol[2] = { 1e-12, 1e-12 };
    EXPECT_EQ(kbm::crease_recover(f.pts, creases, tol, f.tris, fixed), 1u);
    EXPECT_EQ(square_triangulation_fault(f.pts, f.tris), "");
    std::set<mesh_uedge> after = edges_of(f.tris);
    for (const mesh_uedge &e : fixed)
        EXPECT_TRUE(after.count(e));
    EXPECT_FALSE(after.count(mesh_uedge(f.line[1], f.line[2])));
}

// The boundary of prisms over polygons: every corner is a boundary point
// of both its edges' faces, every 2-D point maps onto its 3-D point (the
// closest-point search alone left a triangle's corners a side away), and
// the side's seam vertex carries the mean of the two sides' normals.
TEST(CreaseLines, PolygonCornersAreBoundaryPointsOnBothFaces)
{
    const struct {
        int points;
        double inner, turn, abs_fraction;
    } rows[] = {
        { 3, -1, 0.1, -1 }, { 3, -1, 0.7, 0.01 }, { 5, 0.6, 0.1, 0.05 }, { 5, -1, 0.3, -1 }
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.points << " corners, inner " << r.inner << ", turn " << r.turn);
        ON_Brep b;
        kontest::build_prism(b, kbmtest::polygon_section(r.points, r.inner, r.turn), 3.0);
        kon::ON_BoundingBox bb = b.BoundingBox();
        double diag = bb.m_min.DistanceTo(bb.m_max);
        kbmtest::state_ptr s = kbmtest::make_state(b, r.abs_fraction * diag);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        EXPECT_EQ(kbmtest::check_segments(*s), "");
        std::vector<ON_3dPoint> corners = kbmtest::polygon_corners(r.points, r.inner, r.turn);
        for (int ei = 0; ei < s->brep->m_E.Count(); ei++) {
            const ON_BrepEdge &E = s->brep->m_E[ei];
            if (!E.EdgeCurveOf() || E.EdgeCurveOf()->IsLinear(1e-9))
                continue; // the seam
            double z = E.EdgeCurveOf()->PointAtStart().z;
            for (const ON_3dPoint &c : corners) {
                ON_3dPoint want(c.x, c.y, z);
                int hits = 0;
                for (const kbm::edge_segment *seg : s->edge_segments[ei])
                    hits += seg->p_begin->DistanceTo(want) < 1e-12 * diag ? 1 : 0;
                EXPECT_EQ(hits, 1) << "corner " << want.x << " " << want.y << " " << want.z;
            }
        }
        // The seam vertex at the base: corner 0, between the last side and
        // the first.
        kbm::face_tri_mesh &m = s->mesh(2);
        const size_t n = corners.size();
        ON_3dVector want =
            side_normal(corners[n - 1], corners[0]) + side_normal(corners[0], corners[1]);
        ASSERT_TRUE(want.Unitize());
        int seen = 0;
        for (auto &kv : m.p2d_to_3d) {
            const ON_3dPoint *p = m.points[kv.second];
            if (p->DistanceTo(corners[0]) > 1e-12 * diag)
                continue;
            const ON_3dVector *held = m.normals[m.normal_map.at(kv.second)];
            EXPECT_LT((*held - want).Length(), 1e-9);
            seen++;
        }
        EXPECT_EQ(seen, 2) << "the seam vertex is reached from both sides";
    }
}

} // namespace
