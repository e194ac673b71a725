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

#include <gtest/gtest.h>

#include "brep_conv_check.h"
#include "extrude_test_util.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "nurbs/kon_brep.h"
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
