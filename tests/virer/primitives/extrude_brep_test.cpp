/*
 * extrude_brep_test.cpp: extrusions converted into B-reps, checked
 * against the extrusion's own ray slots: closed valid solids with the
 * faces of their loops (holes and islands included), random points of
 * every face where the traced extrusion is entered with the same normal,
 * whatever the handedness of u, v and h, and refusals adding nothing.
 */
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brep_conv_check.h"
#include "brep_ray_test_util.h"
#include "extrude_test_util.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "nurbs/kon_brep.h"
#include "prim_ray_test_util.h"
#include "virer/functab.h"
#include "virer/primitives/extrude.h"

namespace {

using kon::ON_Brep;

// The sketch is a function rather than a pointer so that one case can yield several separate
// records. The first test builds two from each case, one to convert and one to trace, and they
// share no sketch.
struct Case {
    const char *what;
    std::function<rt_sketch_internal *()> sketch;
    double V[3], h[3], u[3], v[3];
    // Expected face count: one side per curve of the sketch plus the caps. A rectangle gives 4 + 2
    // = 6, a circle 1 + 2 = 3, and a square with a square hole 4 + 4 + 2 = 10.
    int faces;
};

TEST(ExtrudeBrep, SweptSketchesAreClosedSolidsOnTheTracedExtrusion)
{
    const Case cases[] = {
        { "rectangle", [] { return ex::rect(0, 0, 2, 3); }, { 0, 0, 0 }, { 0, 0, 4 }, { 1, 0, 0 }, { 0, 1, 0 }, 6 },
        { "rectangle swept downwards", [] { return ex::rect(-1, -1, 2, 3); }, { 1, 2, 3 }, { 0, 0, -4 }, { 1, 0, 0 }, { 0, 1, 0 }, 6 },
        { "slanted sweep on a turned plane", [] { return ex::rect(0, 0, 2, 1); }, { 5, 0, 0 }, { 1, 1, 3 },
          { 0, 1, 0 }, { 0, 0, 1 }, 6 },
        { "circle", [] { return ex::circle(1, 1, 2); }, { 0, 0, 0 }, { 0, 0, 2 }, { 1, 0, 0 }, { 0, 1, 0 }, 3 },
        { "square with a hole",
          [] {
              rt_sketch_internal *sp = ex::rect(0, 0, 6, 6);
              ex::add_square(sp, 2, 2, 2, true);
              return sp;
          },
          { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 }, 10 },
        { "island in a hole",
          [] {
              // The loops span 0..9, 2..7 and 4..5 on both axes, so the profile is a ring plus a
              // separate unit square inside its hole. Each end then needs two caps, giving 12
              // sides + 4 caps = 16 faces.
              rt_sketch_internal *sp = ex::rect(0, 0, 9, 9);
              ex::add_square(sp, 2, 2, 5);
              ex::add_square(sp, 4, 4, 1);
              return sp;
          },
          { 0, 0, 0 }, { 0, 0, 2 }, { 1, 0, 0 }, { 0, 1, 0 }, 16 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal ip;
        ex::hang(&ip, ex::make(c.sketch(), c.V, c.h, c.u, c.v));
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        ON_Brep *b = ON_Brep::New();
        OBJ[ID_EXTRUDE].ft_brep(&b, &ip, &tol);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsValid());
        EXPECT_TRUE(b->IsSolid());
        EXPECT_EQ(b->m_F.Count(), c.faces);
        EXPECT_EQ(brep_conv_check::edge_fault(*b, 1e-9 * 20), "");
        // A second record with the same numbers is prepared for tracing, so points of the
        // converted faces are judged by the extrusion's own ray slots and not by anything the
        // conversion produced.
        PrimSolid s(ID_EXTRUDE, ex::make(c.sketch(), c.V, c.h, c.u, c.v));
        ASSERT_EQ(s.prep(), 0);
        EXPECT_EQ(brep_conv_check::surface_fault(s, brep_conv_check::face_samples(*b, 40, 13), 1e-3, 1e-9 * 20), "");
        delete b;
        rt_db_free_internal(&ip);
    }
}

/* The converted B-rep's box, and the box it is prepared with as a B-rep
 * solid, are the extrusion's own: the caps' planes span the profile and
 * no more. */
TEST(ExtrudeBrep, BoxesAreTheExtrusionsOwn)
{
    // Several profiles lie away from the sketch origin, so a cap plane reaching beyond its outline
    // would widen the box. The offset rectangle spans x 3..5 and y -2..-1; with V = (1, 2, 3) and
    // h = (0, 0, -4) its box runs from (4, 0, -1) to (6, 1, 3).
    const Case cases[] = {
        { "unit square", [] { return ex::rect(0, 0, 1, 1); }, { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 }, 6 },
        { "offset rectangle swept downwards", [] { return ex::rect(3, -2, 2, 1); }, { 1, 2, 3 }, { 0, 0, -4 },
          { 1, 0, 0 }, { 0, 1, 0 }, 6 },
        { "slanted sweep on a turned plane", [] { return ex::rect(0, 0, 2, 1); }, { 5, 0, 0 }, { 1, 1, 3 },
          { 0, 1, 0 }, { 0, 0, 1 }, 6 },
        { "circle", [] { return ex::circle(4, 1, 0.5); }, { 0, 0, 0 }, { 0, 0, 2 }, { 1, 0, 0 }, { 0, 1, 0 }, 3 },
        { "square with a hole",
          [] {
              rt_sketch_internal *sp = ex::rect(10, 10, 6, 6);
              ex::add_square(sp, 12, 12, 2, true);
              return sp;
          },
          { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 }, 10 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal ip;
        ex::hang(&ip, ex::make(c.sketch(), c.V, c.h, c.u, c.v));
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        point_t elo, ehi;
        ASSERT_EQ(OBJ[ID_EXTRUDE].ft_bbox(&ip, &elo, &ehi, &tol), 0);
        ON_Brep *b = ON_Brep::New();
        OBJ[ID_EXTRUDE].ft_brep(&b, &ip, &tol);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->m_F.Count(), c.faces);
        double lo[3], hi[3];
        // lo and hi hold no values yet, so the last argument has to be false: growing the box
        // would merge it with whatever they contain.
        ASSERT_TRUE(b->GetBBox(lo, hi, false));
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(lo[k], elo[k], 1e-9) << k;
            EXPECT_NEAR(hi[k], ehi[k], 1e-9) << k;
        }
        /* the prepared box is the trees' boxes (flat ones padded by a few
           thousandths) widened by the distance tolerance */
        BrepSolid s;
        ASSERT_EQ(s.prep(b), 0);
        // The prepared box may be slightly larger but must not cut into the solid, or rays tested
        // against it could lose real hits. For the unit square each minimum has to lie in -0.01..0
        // and each maximum in 1..1.01.
        for (int k = 0; k < 3; k++) {
            EXPECT_LE(s.st.st_min[k], elo[k]) << k;
            EXPECT_GE(s.st.st_min[k], elo[k] - 0.01) << k;
            EXPECT_GE(s.st.st_max[k], ehi[k]) << k;
            EXPECT_LE(s.st.st_max[k], ehi[k] + 0.01) << k;
        }
        rt_db_free_internal(&ip);
    }
}

TEST(ExtrudeBrep, RefusedExtrusionsAddNothing)
{
    const double V[3] = { 0, 0, 0 }, h[3] = { 0, 0, 1 }, flat[3] = { 0, 0, 0 };
    // Each row stops the conversion for a different reason: no sketch, a sweep vector of length
    // zero, and a sketch with two vertices but no segment between them. The message is the piece
    // of log text that tells these refusals apart.
    struct Bad {
        const char *what;
        rt_extrude_internal *rec;
        const char *message;
    } bad[] = {
        { "no sketch", ex::make(nullptr, V, h), "no sketch" },
        { "sweep without length", ex::make(ex::rect(0, 0, 1, 1), V, flat), "cannot be swept" },
        { "open outline", ex::make(sk::make({ { 0, 0 }, { 1, 0 } }), V, h), "no curves" },
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal ip;
        ex::hang(&ip, c.rec);
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        ON_Brep *b = ON_Brep::New();
        kt::LogCapture cap;
        OBJ[ID_EXTRUDE].ft_brep(&b, &ip, &tol);
        // Counts cannot be negative, so a sum of zero proves that faces, vertices, space curves
        // and surfaces are each still empty in the B-rep that was passed in.
        EXPECT_EQ(b->m_F.Count() + b->m_V.Count() + b->m_C3.Count() + b->m_S.Count(), 0);
        EXPECT_NE(cap.text.find(c.message), std::string::npos) << cap.text;
        delete b;
        rt_db_free_internal(&ip);
    }
}

} // namespace
