/*
 * revolve_brep_test.cpp: revolutions converted into B-reps, checked
 * against the revolution's own ray slots: closed valid solids whose face
 * samples lie where the traced solid is entered, with its normal, for
 * full and partial sweeps of closed profiles, profiles closed against the
 * axis or at one level, nested loops and negative sweeps; refusals add
 * nothing to the caller's B-rep.
 */
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brep_conv_check.h"
#include "extrude_test_util.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_plane_surface.h"
#include "prim_ray_test_util.h"
#include "revolve_test_util.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/revolve.h"

namespace {

using brep_conv_check::Conv;
using kon::ON_Brep;

/* The row's conversion of rip (taken over, freed here) into into (taken
 * over) or a new B-rep. */
Conv revolve_convert(rt_revolve_internal *rip, ON_Brep *into = nullptr)
{
    Conv out;
    out.brep.reset(into ? into : new ON_Brep());
    out.faces_before = out.brep->m_F.Count();
    out.surfaces_before = out.brep->m_S.Count();
    out.edges_before = out.brep->m_E.Count();
    out.vertices_before = out.brep->m_V.Count();
    rt_revolve_internal before = *rip;
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_REVOLVE;
    ip.idb_meth = &OBJ[ID_REVOLVE];
    ip.idb_ptr = rip;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *b = out.brep.get();
    OBJ[ID_REVOLVE].ft_brep(&b, &ip, &tol);
    out.passed = b;
    out.record_unchanged = KN_VEQUAL(before.V, rip->V) && KN_VEQUAL(before.axis, rip->axis) &&
                           KN_VEQUAL(before.R, rip->R) && before.ang == rip->ang &&
                           before.sketch == rip->sketch;
    rt_db_free_internal(&ip);
    return out;
}

/* The half disc of radius 2 on the axis: a semicircle from (0, -2) over
 * (2, 0) to (0, 2) closed by the axis line; turned, a sphere. */
rt_sketch_internal *half_disc()
{
    rt_sketch_internal *sp = sk::make({ { 0, -2 }, { 0, 2 } });
    sk::arc(sp, 0, 1, 2.0, 1, 0);
    sk::line(sp, 1, 0);
    return sp;
}

rt_revolve_internal *placed(rt_sketch_internal *sp, double ang)
{
    rt_revolve_internal *rip = rev::make(sp, ang);
    /* an oblique frame away from the origin, R not perpendicular to the axis */
    KN_VSET(rip->V, 3, -2, 1);
    KN_VSET(rip->axis, 0.3, 0.4, 2.0);
    KN_VSET(rip->R, 1.0, -0.5, 0.7);
    return rip;
}

struct Case {
    const char *what;
    std::function<rt_sketch_internal *()> sketch;
    double ang;
    int faces;
    double scale;
};

TEST(RevolveBrep, SweptProfilesAreClosedSolidsOnTheTracedRevolution)
{
    const double half = M_PI / 2;
    const Case cases[] = {
        { "tube, full turn", rev::tube, 2 * M_PI, 4, 2 },
        { "tube, quarter turn", rev::tube, half, 6, 2 },
        { "tube, three quarters", rev::tube, 3 * half, 6, 2 },
        { "tube, negative sweep", rev::tube, -half, 6, 2 },
        { "torus from a circle", rev::circle, 2 * M_PI, 1, 4 },
        { "half torus from a circle", rev::circle, M_PI, 3, 4 },
        { "torus from two arcs", rev::two_arcs, 2 * M_PI, 2, 4 },
        { "cone closed against the axis", rev::cone, 2 * M_PI, 2, 1 },
        { "cone wedge with an axis edge", rev::cone, half, 4, 1 },
        { "cylinder from an open line", rev::open_line, 2 * M_PI, 3, 1 },
        { "cylinder wedge from an open line", rev::open_line, 2.5, 5, 1 },
        { "U closed at one level", rev::u_shape, 2 * M_PI, 4, 2 },
        { "U wedge closed at one level", rev::u_shape, 1.0, 6, 2 },
        { "sphere from a half disc", half_disc, 2 * M_PI, 1, 2 },
        { "sphere wedge from a half disc", half_disc, 2.0, 3, 2 },
        { "twelve-sided ring", [] { return rev::polygon(12); }, 2 * M_PI, 12, 4 },
        { "square with a square hole", [] {
              rt_sketch_internal *sp = sk::make({});
              ex::add_square(sp, 1, 0, 3);
              ex::add_square(sp, 2, 1, 1, true);
              return sp;
          },
          2 * M_PI, 8, 4 },
        { "wedge of a square with a square hole", [] {
              rt_sketch_internal *sp = sk::make({});
              ex::add_square(sp, 1, 0, 3);
              ex::add_square(sp, 2, 1, 1, true);
              return sp;
          },
          2.0, 10, 4 },
    };
    uint64_t seed = 7;
    for (const Case &c : cases) {
        for (int oblique = 0; oblique < 2; oblique++) {
            SCOPED_TRACE(std::string(c.what) + (oblique ? ", oblique frame" : ""));
            auto make = [&] { return oblique ? placed(c.sketch(), c.ang) : rev::make(c.sketch(), c.ang); };
            Conv conv = revolve_convert(make());
            EXPECT_EQ(conv.added_faces(), c.faces);
            PrimSolid s(ID_REVOLVE, make());
            ASSERT_EQ(s.prep(), 0);
            brep_conv_check::expect_closed_brep(conv, brep_conv_check::ray_truth(&s, 1e-3 * c.scale), c.scale,
                                                1e-7, 1e-6, 32, seed++);
        }
    }
}

/* A partial sweep's two end faces are planes spanning the profile's box
 * in the sketch's coordinates (x along R, y along the axis), at angle 0
 * and turned by the sweep about the axis; no end plane reaches further. */
TEST(RevolveBrep, EndFacesSpanTheProfilesBox)
{
    struct End {
        const char *what;
        std::function<rt_sketch_internal *()> sketch;
        double ang;
        double x0, x1, y0, y1; /* the profile's outer box */
    } ends[] = {
        { "tube, quarter turn", rev::tube, M_PI / 2, 1, 2, 0, 1 },
        { "tube, negative sweep", rev::tube, -M_PI / 2, 1, 2, 0, 1 },
        { "sphere wedge from a half disc", half_disc, 2.0, 0, 2, -2, 2 },
        { "wedge of a square with a square hole",
          [] {
              rt_sketch_internal *sp = sk::make({});
              ex::add_square(sp, 1, 0, 3);
              ex::add_square(sp, 2, 1, 1, true);
              return sp;
          },
          2.0, 1, 4, 0, 3 },
    };
    for (const End &c : ends) {
        SCOPED_TRACE(c.what);
        Conv conv = revolve_convert(rev::make(c.sketch(), c.ang));
        ASSERT_TRUE(conv.passed);
        /* the end face at angle a: (x cos a, x sin a, y) over the box */
        std::vector<kon::ON_BoundingBox> want;
        for (double a : { 0.0, c.ang }) {
            kon::ON_BoundingBox box;
            for (double x : { c.x0, c.x1 })
                for (double y : { c.y0, c.y1 })
                    box.Set(kon::ON_3dPoint(x * cos(a), x * sin(a), y), box.IsValid());
            want.push_back(box);
        }
        std::vector<bool> found(want.size(), false);
        int planes = 0;
        for (int f = 0; f < conv.brep->m_F.Count(); f++) {
            const kon::ON_PlaneSurface *ps = kon::ON_PlaneSurface::Cast(conv.brep->m_F[f].SurfaceOf());
            if (!ps)
                continue;
            planes++;
            kon::ON_BoundingBox got;
            ASSERT_TRUE(ps->GetBoundingBox(got));
            for (size_t w = 0; w < want.size(); w++)
                if (got.m_min.DistanceTo(want[w].m_min) < 1e-9 && got.m_max.DistanceTo(want[w].m_max) < 1e-9) {
                    found[w] = true;
                    EXPECT_NEAR(ps->Domain(0)[0], c.x0, 1e-12);
                    EXPECT_NEAR(ps->Domain(0)[1], c.x1, 1e-12);
                    EXPECT_NEAR(ps->Domain(1)[0], c.y0, 1e-12);
                    EXPECT_NEAR(ps->Domain(1)[1], c.y1, 1e-12);
                }
        }
        EXPECT_GE(planes, 2);
        for (size_t w = 0; w < want.size(); w++)
            EXPECT_TRUE(found[w]) << "end " << w << ": " << want[w].m_min.x << " " << want[w].m_min.y << " "
                                  << want[w].m_min.z << " - " << want[w].m_max.x << " " << want[w].m_max.y << " "
                                  << want[w].m_max.z;
    }
}

/* A quarter turn's B-rep box is the swept solid's box in closed form (the
 * quarter circles' control points lie on the box), inside the row's own
 * box: the end planes reach no further than the profile. */
TEST(RevolveBrep, QuarterTurnsBrepBoxIsTheSolidsBox)
{
    struct Box {
        const char *what;
        std::function<rt_sketch_internal *()> sketch;
        double ang;
        double lo[3], hi[3];
    } boxes[] = {
        /* the rectangle x 1..2, y 0..1 swept from +x towards +y */
        { "tube, quarter turn", rev::tube, M_PI / 2, { 0, 0, 0 }, { 2, 2, 1 } },
        { "tube, negative quarter turn", rev::tube, -M_PI / 2, { 0, -2, 0 }, { 2, 0, 1 } },
        /* the triangle (0,0), (1,0), (0,1) */
        { "cone, quarter turn", rev::cone, M_PI / 2, { 0, 0, 0 }, { 1, 1, 1 } },
    };
    for (const Box &c : boxes) {
        SCOPED_TRACE(c.what);
        rt_revolve_internal *rip = rev::make(c.sketch(), c.ang);
        struct rt_db_internal ip;
        rt_db_internal_init(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_REVOLVE;
        ip.idb_meth = &OBJ[ID_REVOLVE];
        ip.idb_ptr = rip;
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        point_t rmin, rmax;
        ASSERT_EQ(OBJ[ID_REVOLVE].ft_bbox(&ip, &rmin, &rmax, &tol), 0);
        ON_Brep b;
        ON_Brep *bp = &b;
        OBJ[ID_REVOLVE].ft_brep(&bp, &ip, &tol);
        rt_db_free_internal(&ip);
        ASSERT_EQ(bp, &b);
        kon::ON_BoundingBox got = b.BoundingBox();
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(got.m_min[k], c.lo[k], 1e-12) << k;
            EXPECT_NEAR(got.m_max[k], c.hi[k], 1e-12) << k;
            EXPECT_GE(got.m_min[k], rmin[k] - 1e-12) << k;
            EXPECT_LE(got.m_max[k], rmax[k] + 1e-12) << k;
        }
    }
}

TEST(RevolveBrep, AppendsToTheCallersBrep)
{
    Conv c = revolve_convert(rev::make(rev::tube(), M_PI), brep_conv_check::prefilled_brep());
    EXPECT_EQ(c.faces_before, 1);
    EXPECT_EQ(c.added_faces(), 6);
    EXPECT_EQ(brep_conv_check::invalid_text(*c.brep), "");
}

TEST(RevolveBrep, RefusedRevolutionsAddNothing)
{
    struct Bad {
        const char *what;
        std::function<rt_revolve_internal *()> rec;
        const char *message;
    } bad[] = {
        { "no sketch", [] { return rev::make(nullptr, M_PI); }, "rt_revolve_brep" },
        { "profile across the axis",
          [] {
              rt_sketch_internal *sp = sk::make({ { -1, 0 }, { 1, 0 }, { 1, 1 } });
              sk::line(sp, 0, 1);
              sk::line(sp, 1, 2);
              sk::line(sp, 2, 0);
              return rev::make(sp, 2 * M_PI);
          },
          "reaches across the axis" },
        { "no sweep", [] { return rev::make(rev::tube(), 0.0); }, "rt_revolve_brep" },
        { "axis along R",
          [] {
              rt_revolve_internal *rip = rev::make(rev::tube(), M_PI);
              KN_VSET(rip->R, 0, 0, 2);
              return rip;
          },
          "rt_revolve_brep" },
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.what);
        kt::LogCapture cap;
        Conv conv = revolve_convert(c.rec(), brep_conv_check::prefilled_brep());
        brep_conv_check::expect_nothing_added(conv);
        EXPECT_NE(cap.text.find(c.message), std::string::npos) << cap.text;
    }
}

} // namespace
