// Building B-reps: outer loops of untrimmed surfaces (counts, singular and
// seam trims, corners), planar loops from curve chains in any order and
// their orientation, ruled faces, sweeps into solids, surfaces of
// revolution, and the failures that must leave the B-rep unchanged.
#include <gtest/gtest.h>

#include <cmath>

#include "brep_test_support.h"
#include "nurbs/kon_poly_curve.h"
#include "nurbs/kon_xform.h"

using namespace kon;
using kontest::euler;
using kontest::report;

namespace {

struct counts {
    int v, e, t, l, f, c2, c3, s;
};

counts count(const ON_Brep &b)
{
    return { b.m_V.Count(), b.m_E.Count(),  b.m_T.Count(),  b.m_L.Count(),
             b.m_F.Count(), b.m_C2.Count(), b.m_C3.Count(), b.m_S.Count() };
}

void expect_same_counts(const counts &a, const counts &b)
{
    EXPECT_EQ(a.v, b.v);
    EXPECT_EQ(a.e, b.e);
    EXPECT_EQ(a.t, b.t);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.f, b.f);
    EXPECT_EQ(a.c2, b.c2);
    EXPECT_EQ(a.c3, b.c3);
    EXPECT_EQ(a.s, b.s);
}

// The unit square [0, 1]^2 in the plane z = 0 as four line curves in chain
// order (counter-clockwise seen from +z), optionally scaled and moved.
std::vector<ON_Curve *> square(double s = 1.0, double x0 = 0.0, double y0 = 0.0)
{
    ON_3dPoint p[4] = { ON_3dPoint(x0, y0, 0), ON_3dPoint(x0 + s, y0, 0),
                        ON_3dPoint(x0 + s, y0 + s, 0), ON_3dPoint(x0, y0 + s, 0) };
    std::vector<ON_Curve *> c;
    for (int k = 0; k < 4; k++)
        c.push_back(new ON_LineCurve(p[k], p[(k + 1) % 4]));
    return c;
}

// A face on a plane surface of z = 0 with extents and domain [-10, 10].
int plane_face(ON_Brep &b, const ON_Plane &pl = ON_Plane())
{
    ON_PlaneSurface *ps = new ON_PlaneSurface(pl);
    ps->SetExtents(0, ON_Interval(-10, 10), true);
    ps->SetExtents(1, ON_Interval(-10, 10), true);
    return b.NewFace(b.AddSurface(ps)).m_face_index;
}

void free_all(std::vector<ON_Curve *> &c)
{
    for (ON_Curve *x : c)
        delete x;
    c.clear();
}

// Twice the signed area of a loop in parameters, from its trims.
double loop_area(const ON_BrepLoop &l)
{
    double a2 = 0.0;
    for (int k = 0; k < l.TrimCount(); k++) {
        const ON_BrepTrim *t = l.Trim(k);
        ON_Interval d = t->Domain();
        ON_3dPoint p = t->PointAt(d[0]);
        for (int j = 1; j <= 200; j++) {
            ON_3dPoint q = t->PointAt(d.ParameterAt(j / 200.0));
            a2 += p.x * q.y - q.x * p.y;
            p = q;
        }
    }
    return a2;
}

} // namespace

// Untrimmed surfaces: each closed direction, collapsed side and plain side
// gives the counts the sides rule predicts, and the result checks valid.
TEST(BrepOuterLoop, CountsForPlaneSphereTorus)
{
    struct row {
        const char *name;
        int v, e, t, singular, seam, euler;
        bool solid;
    };
    const row rows[] = {
        { "plane", 4, 4, 4, 0, 0, 1, false },
        { "sphere", 2, 1, 4, 2, 2, 2, true },
        { "torus", 1, 2, 4, 0, 4, 0, true },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ON_Brep *b = nullptr;
        ON_Brep local;
        if (std::string(r.name) == "plane") {
            ON_PlaneSurface ps(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 1)));
            ps.SetExtents(0, ON_Interval(0, 2), true);
            ps.SetExtents(1, ON_Interval(0, 5), true);
            ASSERT_NE(local.NewFace(ps), nullptr);
            b = &local;
        } else if (std::string(r.name) == "sphere") {
            kontest::build_sphere(local);
            b = &local;
        } else {
            b = kontest::build_torus();
            ASSERT_NE(b, nullptr);
        }
        bool valid = false;
        std::string rep = report(*b, &valid);
        EXPECT_TRUE(valid) << rep;
        EXPECT_EQ(b->m_V.Count(), r.v);
        EXPECT_EQ(b->m_E.Count(), r.e);
        EXPECT_EQ(b->m_T.Count(), r.t);
        EXPECT_EQ(euler(*b), r.euler);
        int singular = 0, seam = 0;
        for (int i = 0; i < b->m_T.Count(); i++) {
            singular += b->m_T[i].m_type == ON_BrepTrim::singular;
            seam += b->m_T[i].m_type == ON_BrepTrim::seam;
        }
        EXPECT_EQ(singular, r.singular);
        EXPECT_EQ(seam, r.seam);
        EXPECT_EQ(b->IsSolid(), r.solid);
        EXPECT_TRUE(b->IsSurface());
        // Sides in order south, east, north, west.
        const ON_BrepLoop *l = b->m_F[0].OuterLoop();
        ASSERT_NE(l, nullptr);
        const ON_BrepTrim::ISO iso[4] = { ON_BrepTrim::S_iso, ON_BrepTrim::E_iso,
                                          ON_BrepTrim::N_iso, ON_BrepTrim::W_iso };
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(l->Trim(k)->m_iso, iso[k]);
        EXPECT_GT(loop_area(*l), 0.0);
        if (b != &local)
            delete b;
    }
}

// The sphere's two vertices are its poles and its one edge the meridian
// between them; the plane's four vertices its corners in side order.
TEST(BrepOuterLoop, VerticesSitAtPolesAndCorners)
{
    ON_Brep s;
    kontest::build_sphere(s, ON_3dPoint(1, 2, 3), 2.0);
    ASSERT_EQ(s.m_V.Count(), 2);
    EXPECT_LT(s.m_V[0].point.DistanceTo(ON_3dPoint(1, 2, 1)), 1e-12);
    EXPECT_LT(s.m_V[1].point.DistanceTo(ON_3dPoint(1, 2, 5)), 1e-12);
    const ON_Curve *meridian = s.m_E[0].EdgeCurveOf();
    ASSERT_NE(meridian, nullptr);
    ON_3dPoint mid = meridian->PointAt(meridian->Domain().Mid());
    EXPECT_NEAR(mid.DistanceTo(ON_3dPoint(1, 2, 3)), 2.0, 1e-12);

    ON_Brep p;
    ON_PlaneSurface ps(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    ps.SetExtents(0, ON_Interval(0, 2), true);
    ps.SetExtents(1, ON_Interval(0, 5), true);
    ASSERT_NE(p.NewFace(ps), nullptr);
    const ON_3dPoint corner[4] = { ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 5, 0),
                                   ON_3dPoint(0, 5, 0) };
    const ON_BrepLoop *l = p.m_F[0].OuterLoop();
    for (int k = 0; k < 4; k++)
        EXPECT_LT(l->Trim(k)->Vertex(0)->point.DistanceTo(corner[k]), 1e-14) << k;
    // North and west run against their edges, south and east along them.
    EXPECT_FALSE(l->Trim(0)->m_bRev3d);
    EXPECT_FALSE(l->Trim(1)->m_bRev3d);
    EXPECT_TRUE(l->Trim(2)->m_bRev3d);
    EXPECT_TRUE(l->Trim(3)->m_bRev3d);
}

// The cone converter's cylinder: 3 faces, 3 edges, 2 vertices, a solid
// facing outward.
TEST(BrepRuledFace, CylinderFromTwoCircleEdges)
{
    ON_Brep b;
    kontest::build_cylinder(b, 1.5, 4.0);
    bool valid = false;
    std::string rep = report(b, &valid);
    EXPECT_TRUE(valid) << rep;
    EXPECT_EQ(b.m_F.Count(), 3);
    EXPECT_EQ(b.m_E.Count(), 3);
    EXPECT_EQ(b.m_V.Count(), 2);
    EXPECT_EQ(euler(b), 2);
    EXPECT_TRUE(b.IsSolid());
    EXPECT_TRUE(kontest::faces_point_away(b, ON_3dPoint(0, 0, 2)));
    // The side passes through the circles point for point: its surface at
    // v = 0.5 lies at radius 1.5, half way up.
    const ON_Surface *side = b.m_F[2].SurfaceOf();
    ON_Interval du = side->Domain(0), dv = side->Domain(1);
    for (int k = 0; k <= 8; k++) {
        ON_3dPoint p = side->PointAt(du.ParameterAt(k / 8.0), dv.Mid());
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.5, 1e-12);
        EXPECT_NEAR(p.z, 2.0, 1e-12);
    }
    // Compact left no curve or surface unused.
    EXPECT_EQ(b.m_C3.Count(), 3);
    EXPECT_EQ(b.m_S.Count(), 3);
}

// A ruled face between two open edges adds two side edges; between an
// edge and a point (shared end vertices) the side collapses to a singular
// trim.
TEST(BrepRuledFace, OpenEdgesAndCollapsedSide)
{
    ON_Brep b;
    ON_BrepVertex &a0 = b.NewVertex(ON_3dPoint(0, 0, 0), 0.0);
    (void)a0;
    b.NewVertex(ON_3dPoint(2, 0, 0), 0.0);
    b.NewVertex(ON_3dPoint(0, 1, 1), 0.0);
    b.NewVertex(ON_3dPoint(2, 1, 1), 0.0);
    int c0 = b.AddEdgeCurve(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0)));
    int c1 = b.AddEdgeCurve(new ON_LineCurve(ON_3dPoint(0, 1, 1), ON_3dPoint(2, 1, 1)));
    b.NewEdge(b.m_V[0], b.m_V[1], c0);
    b.NewEdge(b.m_V[2], b.m_V[3], c1);
    ON_BrepFace *f = b.NewRuledFace(b.m_E[0], false, b.m_E[1], false);
    ASSERT_NE(f, nullptr);
    bool valid = false;
    std::string rep = report(b, &valid);
    EXPECT_TRUE(valid) << rep;
    EXPECT_EQ(b.m_E.Count(), 4);
    EXPECT_EQ(b.m_V.Count(), 4);
    bool oriented = false, boundary = false;
    EXPECT_TRUE(b.IsManifold(&oriented, &boundary));
    EXPECT_TRUE(boundary);

    // A triangle: the second edge ends where the first starts.
    ON_Brep t;
    t.NewVertex(ON_3dPoint(0, 0, 0), 0.0);
    t.NewVertex(ON_3dPoint(1, 0, 0), 0.0);
    t.NewVertex(ON_3dPoint(0, 1, 0), 0.0);
    int d0 = t.AddEdgeCurve(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    int d1 = t.AddEdgeCurve(new ON_LineCurve(ON_3dPoint(0, 1, 0), ON_3dPoint(1, 0, 0)));
    t.NewEdge(t.m_V[0], t.m_V[1], d0);
    t.NewEdge(t.m_V[2], t.m_V[1], d1);
    ASSERT_NE(t.NewRuledFace(t.m_E[0], false, t.m_E[1], false), nullptr);
    rep = report(t, &valid);
    EXPECT_TRUE(valid) << rep;
    int singular = 0;
    for (int i = 0; i < t.m_T.Count(); i++)
        singular += t.m_T[i].m_type == ON_BrepTrim::singular;
    EXPECT_EQ(singular, 1);
    EXPECT_EQ(t.m_E.Count(), 3);
}

// Curves in any order form their chain; the loop runs counter-clockwise
// when outer and clockwise when inner in parameters, whichever way the
// chain runs, and every trim's ends sit on their vertices.
TEST(BrepPlanarLoop, ChainOrderAndOrientation)
{
    struct row {
        const char *name;
        std::vector<int> order; // positions of the square's sides
        bool backwards;         // the chain runs clockwise in the plane
        ON_BrepLoop::TYPE type;
    };
    const row rows[] = {
        { "in order, outer", { 0, 1, 2, 3 }, false, ON_BrepLoop::outer },
        { "shuffled, outer", { 2, 0, 3, 1 }, false, ON_BrepLoop::outer },
        { "clockwise, outer", { 0, 1, 2, 3 }, true, ON_BrepLoop::outer },
        { "shuffled clockwise, inner", { 3, 1, 0, 2 }, true, ON_BrepLoop::inner },
        { "counter-clockwise, inner", { 1, 2, 3, 0 }, false, ON_BrepLoop::inner },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ON_Brep b;
        int fi = plane_face(b);
        if (r.type == ON_BrepLoop::inner) {
            std::vector<ON_Curve *> outer = square(8.0, -4.0, -4.0);
            ON_SimpleArray<ON_Curve *> ob;
            for (ON_Curve *c : outer)
                ob.Append(c);
            ASSERT_TRUE(b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, ob, true));
            free_all(outer);
        }
        std::vector<ON_Curve *> sq = square();
        if (r.backwards) {
            // Reverse the chain: each side from its end to its start.
            for (ON_Curve *&c : sq) {
                ON_Curve *rev = new ON_LineCurve(c->PointAtEnd(), c->PointAtStart());
                delete c;
                c = rev;
            }
        }
        ON_SimpleArray<ON_Curve *> in;
        for (int k : r.order)
            in.Append(sq[(size_t)k]);
        ASSERT_TRUE(b.NewPlanarFaceLoop(fi, r.type, in, true));
        free_all(sq);
        const ON_BrepLoop *l = b.m_L.Last();
        EXPECT_EQ(l->m_type, r.type);
        EXPECT_EQ(b.m_F[fi].m_li[b.m_F[fi].m_li.Count() - 1], l->m_loop_index);
        double area = loop_area(*l);
        // The unit square's doubled area is 2 (parameters equal plane
        // coordinates here).
        EXPECT_NEAR(std::fabs(area), 2.0, 1e-9);
        EXPECT_EQ(area > 0.0, r.type == ON_BrepLoop::outer);
        EXPECT_NEAR(l->m_pbox.m_min.x, 0.0, 1e-14);
        EXPECT_NEAR(l->m_pbox.m_max.y, 1.0, 1e-14);
        bool valid = false;
        std::string rep = report(b, &valid);
        EXPECT_TRUE(valid) << rep;
    }
}

// One closed curve makes one edge on one vertex; trims map the plane's
// coordinates into the surface's domain (here [0, 1] over extents [-2, 2]).
TEST(BrepPlanarLoop, ClosedCurveAndDomainMapping)
{
    ON_Brep b;
    ON_PlaneSurface *ps = new ON_PlaneSurface(ON_Plane());
    ps->SetExtents(0, ON_Interval(-2, 2));
    ps->SetExtents(1, ON_Interval(-2, 2));
    int fi = b.NewFace(b.AddSurface(ps)).m_face_index;
    ON_ArcCurve circle(ON_Circle(ON_Plane(), 1.0));
    ON_SimpleArray<ON_Curve *> in;
    in.Append(&circle);
    ASSERT_TRUE(b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, in, true));
    EXPECT_EQ(b.m_E.Count(), 1);
    EXPECT_EQ(b.m_V.Count(), 1);
    EXPECT_EQ(b.m_E[0].m_vi[0], b.m_E[0].m_vi[1]);
    const ON_BrepTrim &t = b.m_T[0];
    for (int k = 0; k <= 10; k++) {
        ON_3dPoint uv = t.PointAt(t.Domain().ParameterAt(k / 10.0));
        // radius 1 of 4 units across is a quarter of the unit square
        EXPECT_NEAR(std::hypot(uv.x - 0.5, uv.y - 0.5), 0.25, 1e-12);
        EXPECT_NEAR(ps->PointAt(uv.x, uv.y).DistanceTo(ON_3dPoint(0, 0, 0)), 1.0, 1e-12);
    }
    EXPECT_NEAR(b.m_L[0].m_pbox.m_min.x, 0.25, 1e-12);
    EXPECT_NEAR(b.m_L[0].m_pbox.m_max.x, 0.75, 1e-12);
    bool valid = false;
    std::string rep = report(b, &valid);
    EXPECT_TRUE(valid) << rep;
}

// Refused input adds nothing: a gap in the chain, two chains, a face that
// is not planar, no curves, a loop type other than outer or inner.
TEST(BrepPlanarLoop, RefusalsAddNothing)
{
    ON_Brep b;
    int fi = plane_face(b);
    ON_Brep sph;
    kontest::build_sphere(sph);
    counts before = count(b);
    counts sph_before = count(sph);

    std::vector<ON_Curve *> gap = square();
    delete gap[2];
    gap[2] = new ON_LineCurve(ON_3dPoint(1, 1, 0), ON_3dPoint(0.5, 1, 0));
    std::vector<ON_Curve *> two = square();
    std::vector<ON_Curve *> other = square(0.5, 3.0, 3.0);
    two.insert(two.end(), other.begin(), other.end());
    std::vector<ON_Curve *> ok = square();

    struct row {
        const char *name;
        std::vector<ON_Curve *> *curves;
        ON_Brep *brep;
        int face;
        ON_BrepLoop::TYPE type;
    };
    std::vector<ON_Curve *> none;
    const row rows[] = {
        { "gap", &gap, &b, fi, ON_BrepLoop::outer },
        { "two chains", &two, &b, fi, ON_BrepLoop::outer },
        { "no curves", &none, &b, fi, ON_BrepLoop::outer },
        { "slit type", &ok, &b, fi, ON_BrepLoop::slit },
        { "face index out of range", &ok, &b, 7, ON_BrepLoop::outer },
        { "sphere face", &ok, &sph, 0, ON_BrepLoop::outer },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ON_SimpleArray<ON_Curve *> in;
        for (ON_Curve *c : *r.curves)
            in.Append(c);
        EXPECT_FALSE(r.brep->NewPlanarFaceLoop(r.face, r.type, in, false));
    }
    expect_same_counts(count(b), before);
    expect_same_counts(count(sph), sph_before);
    free_all(gap);
    free_all(two);
    free_all(ok);
}

// Sweeping a square face (either orientation) along a line gives a box
// solid: base, four sides in loop order, the cap last, outward.
TEST(BrepExtrudeFace, SquareBecomesOutwardBox)
{
    for (int flip = 0; flip < 2; flip++) {
        for (int down = 0; down < 2; down++) {
            SCOPED_TRACE(testing::Message() << "flip " << flip << " down " << down);
            ON_Brep b;
            int fi = plane_face(b);
            std::vector<ON_Curve *> sq = square(2.0);
            ON_SimpleArray<ON_Curve *> in;
            for (ON_Curve *c : sq)
                in.Append(c);
            ASSERT_TRUE(b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, in, true));
            free_all(sq);
            if (flip)
                b.FlipFace(b.m_F[fi]);
            double h = down ? -3.0 : 3.0;
            ON_LineCurve path(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, h));
            ASSERT_EQ(ON_BrepExtrudeFace(b, fi, path, true), 1);
            EXPECT_EQ(b.m_F.Count(), 6);
            EXPECT_EQ(b.m_E.Count(), 12);
            EXPECT_EQ(b.m_V.Count(), 8);
            EXPECT_EQ(b.m_T.Count(), 24);
            bool valid = false;
            std::string rep = kontest::report(b, &valid);
            EXPECT_TRUE(valid) << rep;
            EXPECT_TRUE(b.IsSolid());
            EXPECT_TRUE(kontest::faces_point_away(b, ON_3dPoint(1, 1, h / 2)));
            // Side face k sweeps the base's trim k; the cap lies at z = h.
            const ON_BrepLoop *base = b.m_F[fi].OuterLoop();
            for (int k = 0; k < 4; k++) {
                const ON_BrepTrim *side_south = b.m_F[1 + k].OuterLoop()->Trim(0);
                EXPECT_EQ(side_south->m_ei, base->Trim(k)->m_ei);
            }
            ON_BoundingBox cap = b.m_F[5].BoundingBox();
            EXPECT_NEAR(cap.m_min.z, h, 1e-12);
            EXPECT_NEAR(cap.m_max.z, h, 1e-12);
        }
    }
}

// A disc with a hole swept along a slanted path keeps one solid with the
// hole's wall; a curved path, a zero path, a face already sharing its
// edges and a face index out of range change nothing.
TEST(BrepExtrudeFace, HoleAndRefusals)
{
    ON_Brep b;
    int fi = plane_face(b);
    ON_ArcCurve outer(ON_Circle(ON_Plane(), 3.0)), inner(ON_Circle(ON_Plane(), 1.0));
    ON_SimpleArray<ON_Curve *> o, i;
    o.Append(&outer);
    i.Append(&inner);
    ASSERT_TRUE(b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, o, true));
    ASSERT_TRUE(b.NewPlanarFaceLoop(fi, ON_BrepLoop::inner, i, true));
    ON_Brep keep(b);

    ON_ArcCurve bent(ON_Arc(ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0)), 2.0),
                            ON_Interval(0.0, 1.0)));
    ON_LineCurve zero(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1));
    ON_LineCurve up(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 4));
    EXPECT_EQ(ON_BrepExtrudeFace(b, fi, bent, true), 0);
    EXPECT_EQ(ON_BrepExtrudeFace(b, fi, zero, true), 0);
    EXPECT_EQ(ON_BrepExtrudeFace(b, 3, up, true), 0);
    expect_same_counts(count(b), count(keep));
    EXPECT_EQ(b.m_F[fi].m_bRev, keep.m_F[fi].m_bRev);

    ASSERT_EQ(ON_BrepExtrudeFace(b, fi, up, true), 1);
    EXPECT_EQ(b.m_F.Count(), 4); // base, two walls, cap
    // Euler-Poincare with the two inner loops as rings: V - E + F - R =
    // 2 (1 - genus), genus 1.
    EXPECT_EQ(euler(b) - 2, 0);
    bool valid = false;
    std::string rep = report(b, &valid);
    EXPECT_TRUE(valid) << rep;
    EXPECT_TRUE(b.IsSolid());
    // The base now shares its edges: a second sweep is refused.
    counts swept = count(b);
    EXPECT_EQ(ON_BrepExtrudeFace(b, fi, up, true), 0);
    expect_same_counts(count(b), swept);
}

// ON_BrepRevSurface takes the surface on success and refuses caps,
// leaving the surface with the caller.
TEST(BrepRevSurface, OwnershipAndAppend)
{
    ON_Plane pl(ON_3dPoint(3, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1));
    ON_RevSurface *rev = ON_RevSurface::New();
    rev->m_curve = new ON_ArcCurve(ON_Circle(pl, 1.0));
    rev->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    EXPECT_EQ(ON_BrepRevSurface(rev, true, false), nullptr);
    ASSERT_NE(rev, nullptr);
    ON_Brep into;
    kontest::build_box(into);
    ON_Brep *got = ON_BrepRevSurface(rev, false, false, &into);
    EXPECT_EQ(got, &into);
    EXPECT_EQ(rev, nullptr);
    EXPECT_EQ(into.m_F.Count(), 7);
    bool valid = false;
    std::string r = report(into, &valid);
    EXPECT_TRUE(valid) << r;
    EXPECT_TRUE(into.IsSolid()); // two closed solids side by side
}

// Single elements: indexes, back-references, trim types as trims are
// added, iso flags of inner trims, FlipFace toggling m_bRev alone.
TEST(BrepElements, NewElementsLinkBothWays)
{
    ON_Brep b;
    kontest::build_box(b);
    ASSERT_EQ(b.m_F.Count(), 6);
    ASSERT_EQ(b.m_V.Count(), 8);
    ASSERT_EQ(b.m_E.Count(), 12);
    ASSERT_EQ(b.m_T.Count(), 24);
    for (int i = 0; i < b.m_E.Count(); i++) {
        ASSERT_EQ(b.m_E[i].TrimCount(), 2);
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(b.m_E[i].Trim(k)->m_type, ON_BrepTrim::mated);
            EXPECT_EQ(b.m_E[i].Trim(k)->Edge(), &b.m_E[i]);
        }
        EXPECT_NE(b.m_E[i].Trim(0)->m_bRev3d, b.m_E[i].Trim(1)->m_bRev3d);
    }
    for (int i = 0; i < b.m_V.Count(); i++)
        EXPECT_EQ(b.m_V[i].EdgeCount(), 3);
    EXPECT_EQ(b.Edge(12), nullptr);
    EXPECT_EQ(b.Edge(-1), nullptr);
    EXPECT_EQ(b.m_E[0].Trim(2), nullptr);
    EXPECT_EQ(b.m_E[0].Vertex(2), nullptr);
    EXPECT_EQ(b.m_F[0].Loop(1), nullptr);

    // An inner trim on a constant parameter is x_iso or y_iso.
    ON_Brep p;
    int fi = plane_face(p);
    std::vector<ON_Curve *> sq = square(1.0, 2.0, 3.0);
    ON_SimpleArray<ON_Curve *> in;
    for (ON_Curve *c : sq)
        in.Append(c);
    ASSERT_TRUE(p.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, in, true));
    free_all(sq);
    p.SetTrimIsoFlags();
    int x = 0, y = 0;
    for (int i = 0; i < p.m_T.Count(); i++) {
        x += p.m_T[i].m_iso == ON_BrepTrim::x_iso;
        y += p.m_T[i].m_iso == ON_BrepTrim::y_iso;
    }
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);

    bool rev3d[24];
    for (int i = 0; i < 24; i++)
        rev3d[i] = b.m_T[i].m_bRev3d;
    b.FlipFace(b.m_F[2]);
    EXPECT_TRUE(b.m_F[2].m_bRev);
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(b.m_T[i].m_bRev3d, rev3d[i]);
    EXPECT_FALSE(b.IsSolid()); // one face turned in
    b.FlipFace(b.m_F[2]);
    EXPECT_TRUE(b.IsSolid());
}

// NewFace from a surface copies it; a surface without NURBS iso-curves
// on a side (an unset plane) is refused with nothing added.
TEST(BrepElements, NewFaceFromSurfaceCopies)
{
    ON_Brep b;
    ON_PlaneSurface ps(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    ps.SetExtents(0, ON_Interval(0, 1), true);
    ps.SetExtents(1, ON_Interval(0, 1), true);
    ON_BrepFace *f = b.NewFace(ps);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->SurfaceOf(), &ps);
    counts before = count(b);
    ON_PlaneSurface bad;
    bad.m_plane.xaxis = ON_3dVector(0, 0, 0);
    bad.m_plane.yaxis = ON_3dVector(0, 0, 0);
    EXPECT_EQ(b.NewFace(bad), nullptr);
    expect_same_counts(count(b), before);
}

// A trim's own parameters change alone (its curve keeps its domain) and
// survive a copy; Cast finds a B-rep behind an object pointer and nothing
// else.
TEST(BrepElements, TrimSetDomainAndCast)
{
    ON_Brep b;
    kontest::build_box(b);
    ON_BrepTrim &t = b.m_T[5];
    ON_Interval curve_domain = t.TrimCurveOf()->Domain();
    ON_3dPoint mid = t.PointAt(t.Domain().Mid());
    ASSERT_TRUE(t.SetDomain(10.0, 30.0));
    EXPECT_EQ(t.Domain(), ON_Interval(10.0, 30.0));
    EXPECT_EQ(t.TrimCurveOf()->Domain(), curve_domain);
    EXPECT_LT(t.PointAt(20.0).DistanceTo(mid), 1e-15);
    ON_Brep c(b);
    EXPECT_EQ(c.m_T[5].Domain(), ON_Interval(10.0, 30.0));
    EXPECT_LT(c.m_T[5].PointAt(20.0).DistanceTo(mid), 1e-15);
    EXPECT_TRUE(c.IsValid());

    ON_Object *o = &b;
    EXPECT_EQ(ON_Brep::Cast(o), &b);
    ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    EXPECT_EQ(ON_Brep::Cast(&line), nullptr);
    EXPECT_EQ(ON_Brep::Cast((ON_Object *)nullptr), nullptr);
    EXPECT_EQ(ON_BrepTrim::Cast(&b.m_T[0]), &b.m_T[0]);
    EXPECT_STREQ(b.ClassId()->ClassName(), "ON_Brep");
}

// Without duplication the B-rep takes the very curves given (and deletes
// them with itself: the sanitizer build would report a leak or a double
// delete otherwise).
TEST(BrepPlanarLoop, TakesCurvesWithoutDuplicating)
{
    ON_Brep b;
    int fi = plane_face(b);
    std::vector<ON_Curve *> sq = square(3.0);
    ON_SimpleArray<ON_Curve *> in;
    for (int k = 3; k >= 0; k--)
        in.Append(sq[(size_t)k]);
    ASSERT_TRUE(b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, in, false));
    ASSERT_EQ(b.m_C3.Count(), 4);
    for (int k = 0; k < 4; k++) {
        bool found = false;
        for (ON_Curve *c : sq)
            found = found || b.m_C3[k] == c;
        EXPECT_TRUE(found) << k;
    }
    // Edges follow the chain from the first curve given, side 3.
    EXPECT_EQ(b.m_E[0].EdgeCurveOf(), sq[3]);
    EXPECT_EQ(b.m_E[1].EdgeCurveOf(), sq[0]);
    EXPECT_TRUE(b.IsValid());
}

// Edges of different degree, weights and knots are made one form before
// ruling: the surface's v = 0 and v = 1 sides are the two curves exactly,
// under their parameters mapped linearly onto [0, 1].
TEST(BrepRuledFace, IncompatibleCurvesRuleExactly)
{
    ON_Brep b;
    // A rational half circle (2 spans) and a plain cubic with a knot at 0.3.
    ON_Arc half(ON_Circle(ON_Plane(), 2.0), ON_Interval(0.0, ON_PI));
    ON_NurbsCurve *arc = ON_NurbsCurve::New();
    ASSERT_NE(half.GetNurbForm(*arc), 0);
    ON_NurbsCurve *cubic = ON_NurbsCurve::New(3, false, 4, 5);
    const double knots[] = { 0, 0, 0, 0.3, 1, 1, 1 };
    for (int i = 0; i < 7; i++)
        cubic->SetKnot(i, knots[i]);
    const ON_3dPoint cv[] = { ON_3dPoint(2, 0, 3), ON_3dPoint(1, 2, 3), ON_3dPoint(0, 3, 4),
                              ON_3dPoint(-1, 1, 3), ON_3dPoint(-2, 0, 3) };
    for (int i = 0; i < 5; i++)
        cubic->SetCV(i, cv[i]);
    ON_NurbsCurve keep_arc(*arc), keep_cubic(*cubic);
    int c0 = b.AddEdgeCurve(arc), c1 = b.AddEdgeCurve(cubic);
    b.NewVertex(arc->PointAtStart(), 0.0);
    b.NewVertex(arc->PointAtEnd(), 0.0);
    b.NewVertex(cubic->PointAtStart(), 0.0);
    b.NewVertex(cubic->PointAtEnd(), 0.0);
    b.NewEdge(b.m_V[0], b.m_V[1], c0);
    b.NewEdge(b.m_V[2], b.m_V[3], c1);
    ON_BrepFace *f = b.NewRuledFace(b.m_E[0], false, b.m_E[1], false);
    ASSERT_NE(f, nullptr);
    const ON_Surface *s = f->SurfaceOf();
    ON_Interval da = keep_arc.Domain(), dc = keep_cubic.Domain();
    for (int k = 0; k <= 20; k++) {
        double u = k / 20.0;
        EXPECT_LT(s->PointAt(u, 0.0).DistanceTo(keep_arc.PointAt(da.ParameterAt(u))), 1e-12) << u;
        EXPECT_LT(s->PointAt(u, 1.0).DistanceTo(keep_cubic.PointAt(dc.ParameterAt(u))), 1e-12) << u;
        // Straight rulings between them.
        ON_3dPoint p0 = s->PointAt(u, 0.0), p1 = s->PointAt(u, 1.0), pm = s->PointAt(u, 0.5);
        ON_3dVector along = p1 - p0, off = pm - p0;
        EXPECT_LT(ON_CrossProduct(along, off).Length(), 1e-12 * (1 + along.Length()));
    }
    bool valid = false;
    std::string rep = report(b, &valid);
    EXPECT_TRUE(valid) << rep;
    // Reversed use of the second edge rules the arc's start to its end.
    ON_BrepFace *g = b.NewRuledFace(b.m_E[0], false, b.m_E[1], true);
    ASSERT_NE(g, nullptr);
    EXPECT_LT(g->SurfaceOf()->PointAt(0.0, 1.0).DistanceTo(keep_cubic.PointAtEnd()), 1e-12);
}

// A hemisphere of revolution (the particle converter's end caps): the
// angle direction closes into a seam, the profile's end on the axis
// collapses to a pole; the equator is the one boundary edge.
TEST(BrepOuterLoop, HemisphereOfRevolution)
{
    ON_Plane xz(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1));
    ON_RevSurface rev;
    rev.m_curve = new ON_ArcCurve(ON_Arc(ON_Circle(xz, 2.0), ON_Interval(0.0, 0.5 * ON_PI)));
    rev.m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    ON_Brep b;
    ON_BrepFace *f = b.NewFace(rev);
    ASSERT_NE(f, nullptr);
    bool valid = false;
    std::string rep = report(b, &valid);
    EXPECT_TRUE(valid) << rep;
    EXPECT_EQ(b.m_V.Count(), 2);
    EXPECT_EQ(b.m_E.Count(), 2);
    EXPECT_EQ(euler(b), 1);
    const ON_BrepLoop *l = b.m_F[0].OuterLoop();
    const ON_BrepTrim::TYPE want[4] = { ON_BrepTrim::boundary, ON_BrepTrim::seam,
                                        ON_BrepTrim::singular, ON_BrepTrim::seam };
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(l->Trim(k)->m_type, want[k]) << k;
    EXPECT_LT(l->Trim(2)->Vertex(0)->point.DistanceTo(ON_3dPoint(0, 0, 2)), 1e-12);
    const ON_Curve *equator = l->Trim(0)->EdgeCurveOf();
    ASSERT_NE(equator, nullptr);
    EXPECT_TRUE(equator->IsClosed());
    bool oriented = false, boundary = false;
    EXPECT_TRUE(b.IsManifold(&oriented, &boundary));
    EXPECT_TRUE(oriented);
    EXPECT_TRUE(boundary);
}
