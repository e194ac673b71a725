// Whole-B-rep edits: deep copies, transformation (mirrors keep solids
// outward; a map some surface cannot follow changes nothing), a face's
// change of parameters, cutting surfaces to their faces, dropping unused
// geometry and appending; after each the B-rep stays valid and its vertex
// and trim points stay where they were.
#include <gtest/gtest.h>

#include <vector>

#include "brep_test_support.h"
#include "nurbs/kon_xform.h"

using namespace kon;
using kontest::report;

namespace {

// The model-space points of every trim at 9 parameters each.
std::vector<ON_3dPoint> trim_points(const ON_Brep &b)
{
    std::vector<ON_3dPoint> out;
    for (int i = 0; i < b.m_T.Count(); i++) {
        const ON_BrepTrim &t = b.m_T[i];
        ON_Interval d = t.Domain();
        for (int k = 0; k <= 8; k++) {
            ON_3dPoint uv = t.PointAt(d.ParameterAt(k / 8.0));
            out.push_back(t.SurfaceOf()->PointAt(uv.x, uv.y));
        }
    }
    return out;
}

std::vector<ON_3dPoint> vertex_points(const ON_Brep &b)
{
    std::vector<ON_3dPoint> out;
    for (int i = 0; i < b.m_V.Count(); i++)
        out.push_back(b.m_V[i].point);
    return out;
}

void expect_points(const std::vector<ON_3dPoint> &a, const std::vector<ON_3dPoint> &b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
        EXPECT_LT(a[i].DistanceTo(b[i]), tol) << i;
}

void expect_valid(const ON_Brep &b)
{
    bool valid = false;
    std::string rep = report(b, &valid);
    EXPECT_TRUE(valid) << rep;
}

// A plane face of extents and domain [-10, 10] bounded by the square
// [x0, x0 + s] x [y0, y0 + s] on surface si (a new one when si < 0).
int square_face(ON_Brep &b, double x0, double y0, double s, int si = -1)
{
    if (si < 0) {
        ON_PlaneSurface *ps = new ON_PlaneSurface(ON_Plane());
        ps->SetExtents(0, ON_Interval(-10, 10), true);
        ps->SetExtents(1, ON_Interval(-10, 10), true);
        si = b.AddSurface(ps);
    }
    int fi = b.NewFace(si).m_face_index;
    ON_3dPoint p[4] = { ON_3dPoint(x0, y0, 0), ON_3dPoint(x0 + s, y0, 0),
                        ON_3dPoint(x0 + s, y0 + s, 0), ON_3dPoint(x0, y0 + s, 0) };
    ON_LineCurve c[4] = { ON_LineCurve(p[0], p[1]), ON_LineCurve(p[1], p[2]),
                          ON_LineCurve(p[2], p[3]), ON_LineCurve(p[3], p[0]) };
    ON_SimpleArray<ON_Curve *> in;
    for (ON_LineCurve &x : c)
        in.Append(&x);
    EXPECT_TRUE(b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, in, true));
    return fi;
}

} // namespace

// A copy shares nothing with its source: its proxies view its own curves
// and surfaces, its face user values start at 0, and changing one leaves
// the other alone.
TEST(BrepEdit, CopyIsDeep)
{
    ON_Brep b;
    kontest::build_cylinder(b);
    b.m_F[1].m_face_user = 0x1234;
    ON_Brep *c = ON_Brep::New(b);
    ASSERT_NE(c, nullptr);
    expect_valid(*c);
    EXPECT_TRUE(c->IsSolid());
    EXPECT_EQ(c->m_F[1].m_face_user, 0u);
    for (int i = 0; i < c->m_E.Count(); i++) {
        EXPECT_EQ(c->m_E[i].ProxyCurve(), c->m_C3[c->m_E[i].m_c3i]);
        EXPECT_NE(c->m_E[i].EdgeCurveOf(), b.m_E[i].EdgeCurveOf());
        EXPECT_EQ(c->m_E[i].Brep(), c);
    }
    for (int i = 0; i < c->m_F.Count(); i++)
        EXPECT_NE(c->m_F[i].SurfaceOf(), b.m_F[i].SurfaceOf());
    expect_points(vertex_points(*c), vertex_points(b), 1e-300);
    expect_points(trim_points(*c), trim_points(b), 1e-300);
    c->m_V[0].point.x += 1.0;
    EXPECT_NE(c->m_V[0].point.x, b.m_V[0].point.x);
    c->m_V[0].point.x -= 1.0;
    // Assignment over a B-rep that held something else.
    ON_Brep s;
    kontest::build_sphere(s);
    s = *c;
    delete c;
    expect_valid(s);
    EXPECT_EQ(s.m_F.Count(), 3);
    s = s; // self-assignment keeps it
    expect_valid(s);
}

// Rigid maps and mirrors: vertices land on the mapped points, the solid
// stays valid and outward (a mirror toggles every m_bRev).
TEST(BrepEdit, TransformKeepsSolidsOutward)
{
    ON_Xform rot;
    rot.Rotation(0.7, ON_3dVector(1, 1, 0), ON_3dPoint(1, 0, 0));
    ON_Xform move;
    move.Translation(ON_3dVector(3, -2, 5));
    ON_Xform mirror; // x -> -x
    mirror.m_xform[0][0] = -1.0;
    ON_Xform scale(2.5);
    struct row {
        const char *name;
        ON_Xform x;
        bool flips;
    };
    const row rows[] = {
        { "rotation and move", move * rot, false },
        { "mirror", mirror, true },
        { "mirror, moved", move * mirror * rot, true },
        { "uniform scale", scale, false },
    };
    for (const row &r : rows) {
        for (int shape = 0; shape < 3; shape++) {
            SCOPED_TRACE(testing::Message() << r.name << " shape " << shape);
            ON_Brep own;
            ON_Brep *b = &own;
            ON_3dPoint centre;
            if (shape == 0) {
                kontest::build_box(own);
                centre = ON_3dPoint(0.5, 1, 1.5);
            } else if (shape == 1) {
                kontest::build_cylinder(own);
                centre = ON_3dPoint(0, 0, 2);
            } else {
                kontest::build_sphere(own, ON_3dPoint(1, 2, 3), 2.0);
                centre = ON_3dPoint(1, 2, 3);
            }
            ASSERT_TRUE(kontest::faces_point_away(*b, centre));
            std::vector<ON_3dPoint> before = vertex_points(*b);
            std::vector<bool> rev;
            for (int i = 0; i < b->m_F.Count(); i++)
                rev.push_back(b->m_F[i].m_bRev);
            ASSERT_TRUE(b->Transform(r.x));
            expect_valid(*b);
            EXPECT_TRUE(b->IsSolid());
            EXPECT_TRUE(kontest::faces_point_away(*b, r.x * centre));
            for (size_t i = 0; i < before.size(); i++)
                EXPECT_LT(b->m_V[(int)i].point.DistanceTo(r.x * before[i]), 1e-12);
            for (int i = 0; i < b->m_F.Count(); i++)
                EXPECT_EQ(b->m_F[i].m_bRev, rev[(size_t)i] != r.flips);
        }
    }
}

// A squash the torus's revolution surface cannot follow (its NURBS form
// has other parameters) fails and leaves everything as it was; a plane
// surface that cannot follow a shear becomes its NURBS form.
TEST(BrepEdit, TransformAllOrNothing)
{
    ON_Brep *t = kontest::build_torus();
    ASSERT_NE(t, nullptr);
    ON_Xform squash;
    squash.m_xform[2][2] = 0.5;
    std::vector<ON_3dPoint> before = vertex_points(*t), trims = trim_points(*t);
    const ON_Surface *s0 = t->m_S[0];
    EXPECT_FALSE(t->Transform(squash));
    EXPECT_EQ(t->m_S[0], s0);
    expect_points(vertex_points(*t), before, 1e-300);
    expect_points(trim_points(*t), trims, 1e-300);
    expect_valid(*t);
    delete t;

    ON_Brep b;
    square_face(b, 1, 1, 2);
    ON_Xform shear;
    shear.m_xform[0][1] = 0.5;
    std::vector<ON_3dPoint> pts = trim_points(b);
    ASSERT_TRUE(b.Transform(shear));
    expect_valid(b);
    std::vector<ON_3dPoint> after = trim_points(b);
    for (size_t i = 0; i < pts.size(); i++)
        EXPECT_LT(after[i].DistanceTo(shear * pts[i]), 1e-12);
}

// A face's new parameters move its trims' curves with them: every trim
// point stays where it was in space; a surface two faces share is copied
// so the other face keeps its parameters.
TEST(BrepEdit, FaceSetDomainMovesTrims)
{
    ON_Brep b;
    kontest::build_cylinder(b);
    std::vector<ON_3dPoint> before = trim_points(b);
    for (int i = 0; i < b.m_F.Count(); i++) {
        double w = 0, h = 0;
        ASSERT_TRUE(b.m_F[i].SurfaceOf()->GetSurfaceSize(&w, &h));
        ASSERT_TRUE(b.m_F[i].SetDomain(0, 0.0, w));
        ASSERT_TRUE(b.m_F[i].SetDomain(1, 0.0, h));
        EXPECT_EQ(b.m_F[i].Domain(0), ON_Interval(0.0, w));
        EXPECT_EQ(b.m_F[i].SurfaceOf()->Domain(1), ON_Interval(0.0, h));
    }
    expect_points(trim_points(b), before, 1e-12);
    expect_valid(b);
    EXPECT_TRUE(b.IsSolid());
    EXPECT_FALSE(b.m_F[0].SetDomain(0, 2.0, 1.0));
    EXPECT_FALSE(b.m_F[0].SetDomain(2, 0.0, 1.0));

    ON_Brep two;
    int f0 = square_face(two, 0, 0, 1);
    int f1 = square_face(two, 3, 3, 1, two.m_F[f0].m_si);
    ASSERT_EQ(two.m_S.Count(), 1);
    std::vector<ON_3dPoint> p2 = trim_points(two);
    ASSERT_TRUE(two.m_F[f1].SetDomain(0, 100.0, 101.0));
    EXPECT_EQ(two.m_S.Count(), 2);
    EXPECT_NE(two.m_F[f0].m_si, two.m_F[f1].m_si);
    EXPECT_EQ(two.m_F[f0].Domain(0), ON_Interval(-10.0, 10.0));
    expect_points(trim_points(two), p2, 1e-12);
    expect_valid(two);
}

// Cutting surfaces to their outer loops: plane extents shrink to the loop,
// shared surfaces are copied first, closed directions stay whole, and no
// trim point moves.
TEST(BrepEdit, ShrinkSurfaces)
{
    ON_Brep b;
    int f0 = square_face(b, 1, 2, 3);
    square_face(b, -5, -6, 1, b.m_F[f0].m_si);
    kontest::build_sphere(b, ON_3dPoint(0, 0, 20), 1.0);
    std::vector<ON_3dPoint> before = trim_points(b), vertices = vertex_points(b);
    ON_Interval sphere_u = b.m_F[2].Domain(0);
    ASSERT_TRUE(b.ShrinkSurfaces());
    expect_valid(b);
    expect_points(trim_points(b), before, 1e-12);
    expect_points(vertex_points(b), vertices, 1e-300);
    EXPECT_NE(b.m_F[0].m_si, b.m_F[1].m_si);
    ON_BoundingBox b0 = b.m_F[0].BoundingBox(), b1 = b.m_F[1].BoundingBox();
    EXPECT_NEAR(b0.m_min.x, 1, 1e-12);
    EXPECT_NEAR(b0.m_max.y, 5, 1e-12);
    EXPECT_NEAR(b1.m_min.x, -5, 1e-12);
    EXPECT_NEAR(b1.m_max.y, -5, 1e-12);
    EXPECT_EQ(b.m_F[2].Domain(0), sphere_u);
}

// One face's surface cut to its outer loop's box: its parameters and plane
// coordinates both become the box, its trims stay where they were; a
// surface another face stands on, or a face without loops, stays whole.
TEST(BrepEdit, ShrinkSurfaceOfOneFace)
{
    ON_Brep b;
    int f0 = square_face(b, 1, 2, 3);
    int f1 = square_face(b, -5, -6, 1);
    int f2 = square_face(b, 4, 4, 2);
    square_face(b, 7, 7, 1, b.m_F[f2].m_si);
    int bare = b.NewFace(b.AddSurface(new ON_PlaneSurface(ON_Plane()))).m_face_index;
    std::vector<ON_3dPoint> before = trim_points(b);
    ASSERT_TRUE(b.ShrinkSurface(b.m_F[f0]));
    EXPECT_FALSE(b.ShrinkSurface(b.m_F[f2]));
    EXPECT_FALSE(b.ShrinkSurface(b.m_F[bare]));
    expect_points(trim_points(b), before, 1e-12);
    const ON_PlaneSurface *p0 = ON_PlaneSurface::Cast(b.m_F[f0].SurfaceOf());
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(p0->Domain(0), ON_Interval(1, 4));
    EXPECT_EQ(p0->Domain(1), ON_Interval(2, 5));
    EXPECT_EQ(p0->Extents(0), ON_Interval(1, 4));
    EXPECT_EQ(p0->Extents(1), ON_Interval(2, 5));
    EXPECT_EQ(b.m_F[f0].Domain(0), ON_Interval(1, 4));
    for (int f : { f1, f2 })
        EXPECT_EQ(b.m_F[f].Domain(0), ON_Interval(-10, 10)) << f;
    ON_BoundingBox box = b.m_F[f0].BoundingBox();
    EXPECT_EQ(box.m_min, ON_3dPoint(1, 2, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(4, 5, 0));
    /* the square's sides are the new domain's sides, in loop order from
       the bottom; the uncut square's trims stay off its domain's sides */
    const ON_BrepTrim::ISO sides[4] = { ON_BrepTrim::S_iso, ON_BrepTrim::E_iso, ON_BrepTrim::N_iso,
                                        ON_BrepTrim::W_iso };
    const ON_BrepLoop *l0 = b.m_F[f0].OuterLoop(), *l1 = b.m_F[f1].OuterLoop();
    ASSERT_EQ(l0->TrimCount(), 4);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(l0->Trim(k)->m_iso, sides[k]) << k;
        EXPECT_NE(l1->Trim(k)->m_iso, sides[k]) << k;
    }
}

// Compact drops unused and empty curve and surface slots and renumbers;
// Append adds a copy with its indexes moved; both keep every point.
TEST(BrepEdit, CompactAndAppend)
{
    ON_Brep b;
    kontest::build_box(b);
    b.AddEdgeCurve(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(5, 5, 5)));
    b.m_C2.Insert(0, nullptr);
    for (int i = 0; i < b.m_T.Count(); i++)
        b.m_T[i].m_c2i++;
    b.m_S.Insert(2, new ON_PlaneSurface());
    for (int i = 0; i < b.m_F.Count(); i++)
        if (b.m_F[i].m_si >= 2)
            b.m_F[i].m_si++;
    b.RelinkElements();
    expect_valid(b);
    std::vector<ON_3dPoint> before = trim_points(b);
    ASSERT_TRUE(b.Compact());
    EXPECT_EQ(b.m_C3.Count(), 12);
    EXPECT_EQ(b.m_C2.Count(), 24);
    EXPECT_EQ(b.m_S.Count(), 6);
    expect_valid(b);
    expect_points(trim_points(b), before, 1e-300);

    ON_Brep s;
    kontest::build_sphere(s);
    std::vector<ON_3dPoint> sp = trim_points(s), bp = trim_points(b);
    ASSERT_TRUE(b.Append(s));
    EXPECT_EQ(b.m_F.Count(), 7);
    EXPECT_EQ(b.m_V.Count(), 10);
    EXPECT_EQ(b.m_F[6].m_si, 6);
    EXPECT_EQ(b.m_T[24].m_li, 6);
    EXPECT_EQ(b.m_F[6].SurfaceOf(), b.m_S[6]);
    EXPECT_NE(b.m_F[6].SurfaceOf(), s.m_F[0].SurfaceOf());
    expect_valid(b);
    EXPECT_TRUE(b.IsSolid());
    bp.insert(bp.end(), sp.begin(), sp.end());
    expect_points(trim_points(b), bp, 1e-300);
    // Appending a B-rep to itself doubles it.
    ASSERT_TRUE(b.Append(b));
    EXPECT_EQ(b.m_F.Count(), 14);
    expect_valid(b);
}

// The mesher's sequence on a working copy: copy, shrink, face domains to
// the surfaces' sizes; the copy stays valid and its vertices unmoved.
TEST(BrepEdit, MesherPreparationSequence)
{
    ON_Brep orig;
    kontest::build_cylinder(orig);
    ON_Brep work(orig);
    ASSERT_TRUE(work.ShrinkSurfaces());
    for (int i = 0; i < work.m_F.Count(); i++) {
        double w = 0, h = 0;
        if (work.m_F[i].SurfaceOf()->GetSurfaceSize(&w, &h)) {
            work.m_F[i].SetDomain(0, 0.0, w);
            work.m_F[i].SetDomain(1, 0.0, h);
        }
    }
    expect_valid(work);
    expect_points(vertex_points(work), vertex_points(orig), 1e-300);
    expect_points(trim_points(work), trim_points(orig), 1e-12);
    expect_valid(orig);
}
