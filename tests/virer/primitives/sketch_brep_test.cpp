/*
 * sketch_brep_test.cpp: sketches converted into planar B-rep faces,
 * checked against the sketch itself: every segment kind joins its loop
 * (curves out of order or stored backwards included), holes are left
 * out, plane points lie in the face exactly where the sketch's own
 * containment test says (away from the outline), the face lies on the
 * sketch's placement, and sketches whose outline does not close add
 * nothing.
 */
#include <math.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brep_conv_check.h"
#include "extrude_test_util.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_plane_surface.h"
#include "sketch_test_util.h"
#include "virer/functab.h"
#include "virer/primitives/sketch.h"

namespace {

using kon::ON_Brep;

// Runs the sketch row's ft_brep slot on a new, empty B-rep with the default tolerance. The slot
// gets the pointer's address, so the pointer is read back only after the call. The caller deletes
// the result; the record stays the caller's too.
ON_Brep *convert(struct rt_db_internal *ip)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *b = ON_Brep::New();
    OBJ[ID_SKETCH].ft_brep(&b, ip, &tol);
    return b;
}

// One sketch and the counts its B-rep must show. make builds a new sketch at each call; the test
// hangs it on a record and frees it through that record.
struct Case {
    const char *what;
    std::function<rt_sketch_internal *()> make;
    // Totals over the whole B-rep, holes included: the island case has 2 faces but 3 loops, as the
    // outer face owns two of them.
    int faces, loops;
    // False for the Bezier and NURBS cases, which are then checked only for validity, counts,
    // plane and normal.
    bool lines_and_arcs; /* the sketch's containment test applies */
};

std::vector<Case> cases()
{
    return {
        { "square", [] { return sk::square(0, 0, 2); }, 1, 1, true },
        { "square with a round hole",
          [] {
              // Points 0 to 3 are the corners; 4 lies on the circle and 5 is its centre, giving
              // radius 0.5.
              rt_sketch_internal *sp =
                  sk::make({ { -2, -2 }, { 2, -2 }, { 2, 2 }, { -2, 2 }, { 0.5, 0 }, { 0, 0 } });
              for (int i = 0; i < 4; i++)
                  sk::line(sp, i, (i + 1) % 4);
              // The negative radius asks for a full circle, so this single segment closes a loop
              // by itself and no other curve shares its points.
              sk::arc(sp, 4, 5, -1, 0, 0);
              return sp;
          },
          1, 2, true },
        { "lines out of order and backwards",
          [] {
              // Walking the outline from point 0 takes the first line, then the fourth, then the
              // second reversed (2 to 3), then the third reversed (3 to 0), so neither stored
              // order nor stored direction can be relied on.
              rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 3, 0 }, { 3, 1 }, { 0, 1 } });
              sk::line(sp, 0, 1);
              sk::line(sp, 3, 2);
              sk::line(sp, 0, 3);
              sk::line(sp, 1, 2);
              return sp;
          },
          1, 1, true },
        { "chord and the long way round a partial arc",
          [] {
              rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 0, 2 } });
              sk::line(sp, 0, 1);
              // The chord is 2 long, so the centre lies sqrt(1.25^2 - 1) = 0.75 off it. Two arcs
              // of unequal length then join the ends on that circle, and the flags must pick the
              // longer.
              sk::arc(sp, 1, 0, 1.25, 1, 1);
              return sp;
          },
          1, 1, true },
        { "rounded slot of counter-clockwise arcs",
          [] {
              rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 4, 0 }, { 4, 2 }, { 0, 2 } });
              sk::line(sp, 0, 1);
              // The ends are 2 apart and the radius is 1, so the centre is the chord's midpoint
              // (4, 1) and the arc is exactly a half circle, the limit at which an arc can still
              // span its ends.
              sk::arc(sp, 1, 2, 1, 1, 0);
              sk::line(sp, 2, 3);
              sk::arc(sp, 3, 0, 1, 1, 0);
              return sp;
          },
          1, 1, true },
        { "Bezier and a line",
          [] {
              rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 2, 3 }, { 4, 0 } });
              // A Bezier curve starts at its first control point and ends at its last, so the line
              // from 2 to 0 closes the loop; point 1 is only approached.
              sk::bez(sp, { 0, 1, 2 });
              sk::line(sp, 2, 0);
              return sp;
          },
          1, 1, false },
        { "rational NURBS and a line",
          [] {
              rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 2 }, { 3, 2 }, { 4, 0 } });
              // Four control points at order 3 need 7 knots. The end knots are repeated three
              // times, so the curve starts at point 0 and ends at point 3, where the line meets
              // it; that line is stored against the loop's direction.
              sk::nurb(sp, 3, { 0, 0, 0, 0.5, 1, 1, 1 }, { 0, 1, 2, 3 }, { 1, 2, 0.5, 1 });
              sk::line(sp, 0, 3);
              return sp;
          },
          1, 1, false },
        { "two separate squares",
          [] {
              rt_sketch_internal *sp =
                  sk::make({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 3, 0 }, { 4, 0 }, { 4, 1 }, { 3, 1 } });
              // Square q owns points 4q to 4q + 3, and the remainder brings its last side back to
              // its own first corner: for q = 1, i = 3 the line joins 7 to 4.
              for (int q = 0; q < 2; q++)
                  for (int i = 0; i < 4; i++)
                      sk::line(sp, 4 * q + i, 4 * q + (i + 1) % 4);
              return sp;
          },
          2, 2, true },
        { "an island in a hole",
          [] {
              // Nested squares of half side 3, 2 and 1. The middle one is a hole of the outer
              // face, while the innermost is solid again and must become a face of its own.
              rt_sketch_internal *sp = sk::make({ { -3, -3 }, { 3, -3 }, { 3, 3 }, { -3, 3 }, { -2, -2 }, { 2, -2 },
                                                  { 2, 2 }, { -2, 2 }, { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } });
              for (int q = 0; q < 3; q++)
                  for (int i = 0; i < 4; i++)
                      sk::line(sp, 4 * q + i, 4 * q + (i + 1) % 4);
              return sp;
          },
          2, 3, true },
    };
}

// Checks containment both ways: samples taken on the faces must lie in the sketch, and random
// plane points must get the same answer from the faces' trimming loops as from the sketch. Samples
// alone would miss a face that covers too little.
TEST(SketchBrep, EverySegmentKindBoundsTheFaceTheSketchContains)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        rt_sketch_internal *sp = c.make();
        struct rt_db_internal ip;
        // sp is still read below, for the curve count and the containment calls, so the record may
        // be freed only at the end of the pass.
        sk::hang(&ip, sp);
        ON_Brep *b = convert(&ip);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsValid());
        ASSERT_EQ(b->m_F.Count(), c.faces);
        EXPECT_EQ(b->m_L.Count(), c.loops);
        // One trim per sketch segment: curves are neither split nor merged, and a full circle
        // counts as one.
        EXPECT_EQ(b->m_T.Count(), (int)sp->curve.count);
        auto ss = brep_conv_check::face_samples(*b, 300, 21);
        // Keeps the loop below from passing on an empty or nearly empty sample set.
        ASSERT_GT(ss.size(), 100u);
        for (const auto &s : ss) {
            EXPECT_NEAR(s.p.z, 0, 1e-12);
            EXPECT_NEAR(s.n.z, -1, 1e-12); /* against u x v */
            // World x and y serve as sketch coordinates here because these sketches lie in the z =
            // 0 plane with u and v along x and y.
            point2d_t pt = { s.p.x, s.p.y };
            if (c.lines_and_arcs)
                EXPECT_TRUE(rt_sketch_contains(sp, pt)) << s.p.x << " " << s.p.y;
        }
        if (c.lines_and_arcs) {
            /* the plane maps onto the face's parameters one to one */
            std::vector<std::vector<std::vector<kon::ON_2dPoint>>> faces;
            for (int f = 0; f < b->m_F.Count(); f++)
                faces.push_back(brep_conv_check::face_polygons(b->m_F[f], 512));
            fastf_t bounds[4];
            rt_sketch_bounds(sp, bounds);
            // The fixed seed repeats the same points on every run, so a failure can be reproduced.
            std::mt19937 rng(5);
            // The bounds come as x low, x high, y low, y high. The box is widened by 1 on each
            // side so that points outside the outline are tried as well.
            std::uniform_real_distribution<double> ux(bounds[0] - 1, bounds[1] + 1),
                uy(bounds[2] - 1, bounds[3] + 1);
            int in = 0;
            for (int k = 0; k < 2000; k++) {
                double x = ux(rng), y = uy(rng);
                bool near = false, face = false;
                for (const auto &loops : faces) {
                    near = near || brep_conv_check::near_polygons(loops, x, y, 1e-3);
                    // A point counts as inside when any one face holds it, since separate pieces
                    // of the sketch become separate faces.
                    face = face || brep_conv_check::inside_polygons(loops, x, y);
                }
                if (near)
                    continue; /* the polyline and the outline may disagree there */
                point2d_t pt = { x, y };
                EXPECT_EQ(face, rt_sketch_contains(sp, pt) != 0) << x << " " << y;
                in += face;
            }
            // Agreement on outside points alone would prove little, so a fair number must fall
            // inside.
            EXPECT_GT(in, 100);
        }
        delete b;
        rt_db_free_internal(&ip);
    }
}

// Converts one placed sketch twice into the same B-rep: the second call must add a second face and
// keep the first, and both must lie on the sketch's plane.
TEST(SketchBrep, FaceLiesOnThePlacementAndAppends)
{
    rt_sketch_internal *sp = sk::square(-1, -1, 2);
    KN_VSET(sp->V, 5, -2, 7);
    const double s = sqrt(0.5);
    // With s = sqrt(0.5) this is a unit vector, so distances in the sketch equal distances in
    // space.
    KN_VSET(sp->u_vec, s, s, 0);
    KN_VSET(sp->v_vec, 0, 0, 1);
    struct rt_db_internal ip;
    sk::hang(&ip, sp);
    ON_Brep *b = ON_Brep::New();
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    OBJ[ID_SKETCH].ft_brep(&b, &ip, &tol);
    OBJ[ID_SKETCH].ft_brep(&b, &ip, &tol);
    ASSERT_EQ(b->m_F.Count(), 2);
    EXPECT_TRUE(b->IsValid());
    for (const auto &p : brep_conv_check::face_samples(*b, 100, 3)) {
        // Subtracting V and taking dot products with u and v gives back the sketch coordinates;
        // the square spans -1 to 1 in both.
        double w[3] = { p.p.x - 5, p.p.y + 2, p.p.z - 7 };
        double x = w[0] * s + w[1] * s, y = w[2];
        double off = w[0] * s - w[1] * s; /* along u x v */
        EXPECT_NEAR(off, 0, 1e-12);
        EXPECT_LE(fabs(x), 1 + 1e-12);
        EXPECT_LE(fabs(y), 1 + 1e-12);
        // u x v is (s, -s, 0), and the face normal is its opposite.
        EXPECT_NEAR(p.n.x, -s, 1e-12);
        EXPECT_NEAR(p.n.y, s, 1e-12);
    }
    delete b;
    rt_db_free_internal(&ip);
}

/* Each face's plane spans exactly its outer loop's box in the sketch's
 * coordinates, so the B-rep's box is the outline's and not a square about
 * V: a face's box is its surface's. */
TEST(SketchBrep, EachFacePlaneSpansItsOutlinesBox)
{
    const double s = sqrt(0.5);
    struct Span {
        double x0, x1, y0, y1;
    };
    struct Fit {
        const char *what;
        std::function<rt_sketch_internal *()> make;
        // Listed in the B-rep's face order, as the test compares by index.
        std::vector<Span> faces; /* per face, in sketch coordinates */
        double lo[3], hi[3];     /* the whole B-rep's box */
    } fits[] = {
        { "unit square", [] { return sk::square(0, 0, 1); }, { { 0, 1, 0, 1 } }, { 0, 0, 0 }, { 1, 1, 0 } },
        { "offset rectangle", [] { return ex::rect(2, -1, 3, 4); }, { { 2, 5, -1, 3 } }, { 2, -1, 0 },
          { 5, 3, 0 } },
        { "circle", [] { return ex::circle(1, 2, 0.5); }, { { 0.5, 1.5, 1.5, 2.5 } }, { 0.5, 1.5, 0 },
          { 1.5, 2.5, 0 } },
        { "square with a square hole",
          [] {
              // The square runs from 1 to 1 + 6 = 7. The hole, 3 to 5, lies within and must not
              // change the span.
              rt_sketch_internal *sp = ex::rect(1, 1, 6, 6);
              ex::add_square(sp, 3, 3, 2, true);
              return sp;
          },
          { { 1, 7, 1, 7 } }, { 1, 1, 0 }, { 7, 7, 0 } },
        { "two separate squares",
          [] {
              rt_sketch_internal *sp = sk::square(0, 0, 1);
              ex::add_square(sp, 3, 0.5, 2);
              return sp;
          },
          { { 0, 1, 0, 1 }, { 3, 5, 0.5, 2.5 } }, { 0, 0, 0 }, { 5, 2.5, 0 } },
        { "square on a turned plane away from the origin",
          [] {
              // World corners are V + x u + y v. With x from -1 to 1 and y from 1 to 3, that gives
              // 5 - s to 5 + s, -2 - s to -2 + s, and 7 + 1 = 8 to 7 + 3 = 10.
              rt_sketch_internal *sp = sk::square(-1, 1, 2);
              KN_VSET(sp->V, 5, -2, 7);
              KN_VSET(sp->u_vec, sqrt(0.5), sqrt(0.5), 0);
              KN_VSET(sp->v_vec, 0, 0, 1);
              return sp;
          },
          { { -1, 1, 1, 3 } }, { 5 - s, -2 - s, 8 }, { 5 + s, -2 + s, 10 } },
    };
    for (const Fit &c : fits) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal ip;
        sk::hang(&ip, c.make());
        ON_Brep *b = convert(&ip);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsValid());
        ASSERT_EQ(b->m_F.Count(), (int)c.faces.size());
        for (int f = 0; f < b->m_F.Count(); f++) {
            // The cast gives null for any other surface type, so this also requires each face to
            // lie on a true plane surface.
            const kon::ON_PlaneSurface *ps = kon::ON_PlaneSurface::Cast(b->m_F[f].SurfaceOf());
            ASSERT_NE(ps, nullptr);
            const Span &w = c.faces[(size_t)f];
            const double want[2][2] = { { w.x0, w.x1 }, { w.y0, w.y1 } };
            for (int d = 0; d < 2; d++)
                for (int e = 0; e < 2; e++) {
                    // Domain and extents must both equal the span, so that a surface parameter is
                    // the sketch coordinate itself, without scale or shift.
                    EXPECT_NEAR(ps->Domain(d)[e], want[d][e], 1e-12) << f << " " << d;
                    EXPECT_NEAR(ps->Extents(d)[e], want[d][e], 1e-12) << f << " " << d;
                }
        }
        double lo[3], hi[3];
        ASSERT_TRUE(b->GetBBox(lo, hi, false));
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(lo[k], c.lo[k], 1e-12) << k;
            EXPECT_NEAR(hi[k], c.hi[k], 1e-12) << k;
        }
        delete b;
        rt_db_free_internal(&ip);
    }
}

// A refused outline must leave the B-rep wholly empty and say why in the log.
TEST(SketchBrep, OutlinesThatDoNotCloseAddNothing)
{
    struct Bad {
        const char *what;
        std::function<rt_sketch_internal *()> make;
        const char *message;
    } bad[] = {
        { "no curves", [] { return sk::make({ { 0, 0 }, { 1, 0 } }); }, "no curves" },
        { "three sides of a square",
          [] {
              // Sides 0-1, 1-2 and 2-3 are drawn; the gap from 3 back to 0 leaves the outline
              // open.
              rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } });
              for (int i = 0; i < 3; i++)
                  sk::line(sp, i, i + 1);
              return sp;
          },
          "not closed" },
        { "arc shorter than its chord",
          [] {
              rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 4, 0 } });
              sk::line(sp, 0, 1);
              // The ends are 4 apart, but a circle of radius 1 spans at most 2, so no such arc
              // exists.
              sk::arc(sp, 1, 0, 1, 1, 0);
              return sp;
          },
          "draws no curve" },
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal ip;
        sk::hang(&ip, c.make());
        ON_Brep *b = ON_Brep::New();
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        // Must exist before the slot is called, or the message would not be caught.
        kt::LogCapture cap;
        OBJ[ID_SKETCH].ft_brep(&b, &ip, &tol);
        // Counts cannot be negative, so a zero sum means each is zero: no stray vertices, curves
        // or surfaces remain from a conversion given up part way.
        EXPECT_EQ(b->m_F.Count() + b->m_V.Count() + b->m_C3.Count() + b->m_S.Count(), 0);
        EXPECT_NE(cap.text.find(c.message), std::string::npos) << cap.text;
        delete b;
        rt_db_free_internal(&ip);
    }
}

} // namespace
