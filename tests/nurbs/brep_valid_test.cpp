// B-rep checks: sound solids and open shells answer as they should, each
// broken fixture is invalid with a report naming the faulty element, and
// B-reps with random indexes (as a malformed file leaves them) are answered
// by every member without a crash.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "brep_test_support.h"
#include "nurbs/kon_xform.h"

using namespace kon;
using kontest::euler;
using kontest::report;

// The box of the NMG converter's layout is a valid solid; one of its faces
// alone is a manifold with boundary; the solid closes its loops in
// parameters and in space.
TEST(BrepValid, BoxSolidAndLoneFace)
{
    ON_Brep b;
    kontest::build_box(b);
    bool valid = false;
    std::string rep = report(b, &valid);
    EXPECT_TRUE(valid) << rep;
    EXPECT_TRUE(b.IsValidTopology());
    EXPECT_TRUE(b.IsValidGeometry());
    EXPECT_TRUE(b.IsSolid());
    EXPECT_EQ(euler(b), 2);
    EXPECT_TRUE(kontest::faces_point_away(b, ON_3dPoint(0.5, 1, 1.5)));
    EXPECT_FALSE(b.IsSurface());
    ON_BoundingBox box = b.BoundingBox();
    EXPECT_EQ(box.m_min.DistanceTo(ON_3dPoint(0, 0, 0)), 0.0);
    EXPECT_EQ(box.m_max.DistanceTo(ON_3dPoint(1, 2, 3)), 0.0);

    ON_Brep face;
    kontest::build_quads(
        face,
        { ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0) },
        { { 0, 1, 2, 3 } });
    rep = report(face, &valid);
    EXPECT_TRUE(valid) << rep;
    bool oriented = false, boundary = false;
    EXPECT_TRUE(face.IsManifold(&oriented, &boundary));
    EXPECT_TRUE(oriented);
    EXPECT_TRUE(boundary);
    EXPECT_FALSE(face.IsSolid());
    EXPECT_TRUE(face.IsSurface());
    for (int i = 0; i < face.m_T.Count(); i++)
        EXPECT_EQ(face.m_T[i].m_type, ON_BrepTrim::boundary);
}

// A box with two faces whose normals both turn the same way across their
// shared edges is manifold but not oriented.
TEST(BrepValid, MisorientedFaceIsNotSolid)
{
    ON_Brep b;
    kontest::build_box(b);
    b.m_F[3].m_bRev = true;
    bool oriented = true, boundary = true;
    EXPECT_TRUE(b.IsManifold(&oriented, &boundary));
    EXPECT_FALSE(oriented);
    EXPECT_FALSE(boundary);
    EXPECT_FALSE(b.IsSolid());
    EXPECT_TRUE(b.IsValid()); // orientation is not a validity fault
}

// Each broken fixture is invalid, its report names the element at fault,
// and the other members still answer.
TEST(BrepValid, BrokenFixturesAreReported)
{
    struct row {
        const char *name;
        std::function<void(ON_Brep &)> breakit;
        const char *names;
    };
    const row rows[] = {
        { "surface index out of range", [](ON_Brep &b) { b.m_F[2].m_si = 40; }, "ON_Brep.m_F[2]" },
        { "vertex lists an edge out of range", [](ON_Brep &b) { b.m_V[0].m_ei.Append(77); },
          "ON_Brep.m_V[0]" },
        { "trim curve index out of range", [](ON_Brep &b) { b.m_T[9].m_c2i = -3; },
          "ON_Brep.m_T[9]" },
        { "open loop",
          [](ON_Brep &b) {
              int t = b.m_L[0].m_ti[1];
              b.m_L[0].m_ti[1] = b.m_L[0].m_ti[2];
              b.m_L[0].m_ti[2] = t;
          },
          "ON_Brep.m_L[0]" },
        { "edge with three trims",
          [](ON_Brep &b) {
              int c2i = b.AddTrimCurve(new ON_LineCurve(ON_2dPoint(0, 0), ON_2dPoint(1, 0)));
              b.NewTrim(b.m_E[0], false, b.m_L[0], c2i);
          },
          "ON_Brep.m_E[0]" },
        { "vertex off its curve", [](ON_Brep &b) { b.m_V[6].point.z += 0.01; }, "m_V[6]" },
        { "singular trim with an edge", [](ON_Brep &b) { b.m_T[5].m_type = ON_BrepTrim::singular; },
          "ON_Brep.m_T[5]" },
        { "wrong trim type", [](ON_Brep &b) { b.m_T[7].m_type = ON_BrepTrim::boundary; },
          "ON_Brep.m_T[7]" },
        { "seam between faces", [](ON_Brep &b) { b.m_T[8].m_type = ON_BrepTrim::seam; },
          "ON_Brep.m_T[8]" },
        { "missing 3-D curve",
          [](ON_Brep &b) {
              delete b.m_C3[2];
              b.m_C3[2] = nullptr;
          },
          "ON_Brep.m_E[2]" },
        { "loop taken by another face", [](ON_Brep &b) { b.m_F[1].m_li[0] = 0; },
          "ON_Brep.m_L[1]" },
        { "trim ends off its vertex",
          [](ON_Brep &b) {
              delete b.m_C2[0];
              b.m_C2[0] = new ON_LineCurve(ON_2dPoint(0, 0), ON_2dPoint(0.5, 0));
              b.RelinkElements();
          },
          "ON_Brep.m_T[0]" },
        { "face without loops", [](ON_Brep &b) { b.NewFace(0); }, "ON_Brep.m_F[6]" },
        { "index not its position", [](ON_Brep &b) { b.m_L[3].m_loop_index = 4; },
          "ON_Brep.m_L[3]" },
        { "inner loop first", [](ON_Brep &b) { b.m_L[4].m_type = ON_BrepLoop::inner; },
          "ON_Brep.m_F[4]" },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ON_Brep b;
        kontest::build_box(b);
        r.breakit(b);
        bool valid = true;
        std::string rep = report(b, &valid);
        EXPECT_FALSE(valid);
        EXPECT_NE(rep.find(r.names), std::string::npos) << rep;
        // The rest answers without trouble.
        b.IsManifold();
        b.IsSolid();
        b.IsSurface();
        b.BoundingBox();
        ON_Brep copy(b);
        EXPECT_EQ(copy.m_T.Count(), b.m_T.Count());
        EXPECT_FALSE(copy.IsValid());
    }
}

namespace {

// Sets one of the B-rep's index fields, picked at random, to a value
// that may be in range or not.
void scramble(ON_Brep &b, std::mt19937 &rng)
{
    std::uniform_int_distribution<int> pick(0, 13), value(-3, 40);
    auto any = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    int x = value(rng);
    switch (pick(rng)) {
    case 0:
        if (b.m_V.Count())
            b.m_V[any(b.m_V.Count())].m_ei.Append(x);
        break;
    case 1: b.m_E[any(b.m_E.Count())].m_vi[any(2)] = x; break;
    case 2: b.m_E[any(b.m_E.Count())].m_c3i = x; break;
    case 3: {
        ON_BrepEdge &e = b.m_E[any(b.m_E.Count())];
        if (e.m_ti.Count())
            e.m_ti[any(e.m_ti.Count())] = x;
        break;
    }
    case 4: b.m_T[any(b.m_T.Count())].m_ei = x; break;
    case 5: b.m_T[any(b.m_T.Count())].m_li = x; break;
    case 6: b.m_T[any(b.m_T.Count())].m_c2i = x; break;
    case 7: b.m_T[any(b.m_T.Count())].m_vi[any(2)] = x; break;
    case 8: b.m_T[any(b.m_T.Count())].m_type = (ON_BrepTrim::TYPE)(x & 7); break;
    case 9: {
        ON_BrepLoop &l = b.m_L[any(b.m_L.Count())];
        if (l.m_ti.Count())
            l.m_ti[any(l.m_ti.Count())] = x;
        break;
    }
    case 10: b.m_L[any(b.m_L.Count())].m_fi = x; break;
    case 11: b.m_F[any(b.m_F.Count())].m_si = x; break;
    case 12: {
        ON_BrepFace &f = b.m_F[any(b.m_F.Count())];
        if (f.m_li.Count())
            f.m_li[any(f.m_li.Count())] = x;
        break;
    }
    default: b.m_E[any(b.m_E.Count())].m_ti.Append(x); break;
    }
}

} // namespace

// Random indexes: every query, copy and edit answers without reading
// outside the tables (the sanitizer build checks that).
TEST(BrepValid, ScrambledIndexesNeverCrash)
{
    std::mt19937 rng(70);
    int invalid = 0;
    for (int round = 0; round < 300; round++) {
        ON_Brep b;
        if (round % 3 == 0)
            kontest::build_box(b);
        else if (round % 3 == 1)
            kontest::build_cylinder(b);
        else
            kontest::build_sphere(b);
        int n = 1 + round % 4;
        for (int k = 0; k < n; k++)
            scramble(b, rng);
        b.RelinkElements();
        ON_wString w;
        ON_TextLog log(w);
        if (!b.IsValid(&log)) {
            invalid++;
            EXPECT_FALSE(w.IsEmpty());
        }
        b.IsManifold();
        b.IsSolid();
        b.IsSurface();
        b.BoundingBox();
        b.SetTrimIsoFlags();
        for (int i = 0; i < b.m_T.Count(); i++) {
            const ON_BrepTrim &t = b.m_T[i];
            t.Edge();
            t.Face();
            t.SurfaceOf();
            t.EdgeCurveOf();
            t.Vertex(0);
            t.Vertex(1);
        }
        for (int i = 0; i < b.m_F.Count(); i++) {
            b.m_F[i].OuterLoop();
            b.m_F[i].SetDomain(0, 0.0, 2.0);
        }
        ON_Brep copy(b);
        copy.ShrinkSurfaces();
        copy.Compact();
        ON_Xform x;
        x.Translation(ON_3dVector(1, 2, 3));
        copy.Transform(x);
        copy.Append(b);
        ON_LineCurve up(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
        ON_BrepExtrudeFace(copy, 0, up, true);
        if (copy.m_E.Count() >= 2)
            copy.NewRuledFace(copy.m_E[0], false, copy.m_E[1], false);
        copy.IsValid();
    }
    EXPECT_GT(invalid, 150); // most scrambles break something
}

// The listing starts with one line naming the class (the describe slot
// drops it), gives the table sizes, and lists broken B-reps too.
TEST(BrepValid, DumpListsTables)
{
    ON_Brep b;
    kontest::build_cylinder(b);
    ON_wString w;
    ON_TextLog log(w);
    b.Dump(log);
    std::string text = ON_String(w).Array();
    EXPECT_EQ(text.substr(0, text.find('\n')), "ON_Brep:");
    EXPECT_NE(text.find("faces:     3"), std::string::npos) << text;
    EXPECT_NE(text.find("edges:     3"), std::string::npos) << text;
    EXPECT_NE(text.find("trim[3]: seam"), std::string::npos) << text;
    EXPECT_NE(text.find("(reversed)"), std::string::npos) << text;
    b.m_F[0].m_li.Append(99);
    b.m_L[0].m_ti.Append(-5);
    ON_wString w2;
    ON_TextLog log2(w2);
    b.Dump(log2);
    EXPECT_FALSE(w2.IsEmpty());
}
