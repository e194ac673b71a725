/*
 * extrude_bound_test.cpp: inputs that once cost the extrusion a null read
 * or an unbounded search.  A NURBS curve without control points is
 * refused when a sketch is read (both stored forms) and, when a sketch
 * built in memory holds one, by the tessellation before it joins loops.
 * A side made of a straight high-degree Bezier curve, probed along its
 * own line (every piece of it keeps sign changes within rounding), ends
 * with a bounded number of crossings, in the crossing routine and in a
 * whole shot.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extrude_test_util.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "ku/external.h"
#include "prim_ray_test_util.h"
#include "virer/primitives/extrude/extrude_xing.h"
#include "voziva/nmg.h"
#include "voziva/nurb_bezier.h"

namespace {

const double O[3] = { 0, 0, 0 }, Z1[3] = { 0, 0, 1 };

/* A square with a quadratic NURBS side that has no control points. */
rt_sketch_internal *with_empty_nurbs()
{
    rt_sketch_internal *sp = sk::square(0, 0, 1);
    nurb_seg *n = (nurb_seg *)ku_calloc(1, sizeof(*n), "test nurb");
    n->magic = CURVE_NURB_MAGIC;
    n->order = 3;
    n->k.k_size = 3;
    n->k.knots = (fastf_t *)ku_malloc(3 * sizeof(fastf_t), "test knots");
    for (int i = 0; i < 3; i++)
        n->k.knots[i] = i;
    sk::push(sp, n);
    return sp;
}

TEST(ExtrudeBound, ANurbsCurveWithoutControlPointsIsRefusedWhenRead)
{
    for (int version : { 5, 4 }) {
        SCOPED_TRACE(version);
        rt_db_internal in;
        sk::hang(&in, with_empty_nurbs());
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        int wrote = version == 5 ? rt_sketch_export5(&ext, &in, 1.0, nullptr, nullptr)
                                 : rt_sketch_export4(&ext, &in, 1.0, nullptr, nullptr);
        ASSERT_EQ(wrote, 0);
        rt_db_internal back;
        rt_db_internal_init(&back);
        kt::LogCapture log;
        int rc = version == 5 ? rt_sketch_import5(&back, &ext, nullptr, nullptr, nullptr)
                              : rt_sketch_import4(&back, &ext, nullptr, nullptr, nullptr);
        EXPECT_EQ(rc, RT_SKETCH_BAD_BODY);
        EXPECT_EQ(back.idb_ptr, nullptr);
        const char *who = version == 5 ? "rt_sketch_import5" : "rt_sketch_import4";
        EXPECT_NE(log.text.find(std::string(who) + ": NURBS segment has no control points\n"),
                  std::string::npos)
            << log.text;

        /* One control point is a curve: still read. */
        nurb_seg *n = (nurb_seg *)((rt_sketch_internal *)in.idb_ptr)->curve.segment[4];
        n->c_size = 1;
        n->ctl_points = (int *)ku_malloc(sizeof(int), "test nctl");
        n->ctl_points[0] = 2;
        ku_free_external(&ext);
        wrote = version == 5 ? rt_sketch_export5(&ext, &in, 1.0, nullptr, nullptr)
                             : rt_sketch_export4(&ext, &in, 1.0, nullptr, nullptr);
        ASSERT_EQ(wrote, 0);
        rc = version == 5 ? rt_sketch_import5(&back, &ext, nullptr, nullptr, nullptr)
                          : rt_sketch_import4(&back, &ext, nullptr, nullptr, nullptr);
        EXPECT_EQ(rc, 0) << log.text;
        if (rc == 0) {
            const rt_sketch_internal *sp = (const rt_sketch_internal *)back.idb_ptr;
            ASSERT_EQ(sp->curve.count, 5u);
            const nurb_seg *m = (const nurb_seg *)sp->curve.segment[4];
            EXPECT_EQ(m->c_size, 1);
            EXPECT_EQ(m->ctl_points[0], 2);
            rt_db_free_internal(&back);
        }
        ku_free_external(&ext);
        rt_db_free_internal(&in);
    }
}

TEST(ExtrudeBound, TessellationRefusesCurvesWithoutControlPoints)
{
    rt_sketch_internal *bez = sk::square(0, 0, 1);
    bezier_seg *b = (bezier_seg *)ku_calloc(1, sizeof(*b), "test bezier");
    b->magic = CURVE_BEZIER_MAGIC;
    b->degree = -1;
    sk::push(bez, b);
    struct {
        const char *what;
        rt_sketch_internal *sp;
    } cases[] = { { "NURBS", with_empty_nurbs() }, { "Bezier", bez } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rt_db_internal in;
        ex::hang(&in, ex::make(c.sp, O, Z1));
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 10 };
        kn_tol tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
        kt::LogCapture log;
        EXPECT_EQ(OBJ[ID_EXTRUDE].ft_tessellate(&r, m, &in, &ttol, &tol), -1);
        EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
        EXPECT_NE(log.text.find("rt_extrude_tess: a curve of sketch s1 has no control points\n"),
                  std::string::npos)
            << log.text;
        nmg_km(m);
        rt_db_free_internal(&in);
    }
}

/* Control points i = 0..n on the line through the origin at angle a,
 * unevenly spaced: the curve is a straight stretch of that line. */
std::vector<std::pair<double, double>> along(int n, double a)
{
    std::vector<std::pair<double, double>> v;
    for (int i = 0; i <= n; i++) {
        double s = 0.37 * i + 0.013 * (i * i % 5);
        v.push_back({ s * cos(a), s * sin(a) });
    }
    return v;
}

/* The most crossings a budgeted search of degree n can report: one per
 * halving it can afford, and the pieces cut off on the way back. */
long crossing_cap(int n)
{
    long cost = ((long)n + 1) * (n + 2) / 2;
    return BEZIER_ROOTS_WORK / cost + 66;
}

TEST(ExtrudeBound, AProbeAlongAStraightBezierEnds)
{
    for (int n : { 7, 12 }) {
        for (double a : { 0.7, 1.1 }) {
            SCOPED_TRACE("degree " + std::to_string(n) + " angle " + std::to_string(a));
            std::vector<std::pair<double, double>> v = along(n, a);
            std::vector<point2d_t> ctl(v.size());
            for (size_t i = 0; i < v.size(); i++) {
                ctl[i][0] = v[i].first;
                ctl[i][1] = v[i].second;
            }
            struct extrude_probe pr = { { 0.1 * cos(a), 0.1 * sin(a) }, { cos(a), sin(a) } };
            struct extrude_xing *x = nullptr;
            int k = extrude_xing_bezier(&pr, ctl.data(), n, 0, n, &x);
            EXPECT_GE(k, 0);
            EXPECT_LE(k, crossing_cap(n));
            /* whatever is reported lies on the stretch */
            double len = 0.37 * n + 0.013 * (n * n % 5);
            for (int i = 0; i < k; i++) {
                EXPECT_GE(x[i].t, -0.1 - 1e-9);
                EXPECT_LE(x[i].t, len - 0.1 + 1e-9);
            }
            if (x)
                ku_free(x, "extrude bezier crossings");
        }
    }
}

TEST(ExtrudeBound, AShotAlongAStraightBezierSideEnds)
{
    /* A triangle: the straight degree-8 Bezier side from the origin out
     * along angle a, then two lines back through an apex off that line. */
    const double a = 0.7;
    std::vector<std::pair<double, double>> v = along(8, a);
    v.push_back({ -1.0, 3.0 });
    rt_sketch_internal *sp = (rt_sketch_internal *)ku_calloc(1, sizeof(*sp), "test sketch");
    sp->magic = RT_SKETCH_INTERNAL_MAGIC;
    KN_VSET(sp->u_vec, 1, 0, 0);
    KN_VSET(sp->v_vec, 0, 1, 0);
    sp->vert_count = v.size();
    sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * v.size(), "test verts");
    for (size_t i = 0; i < v.size(); i++) {
        sp->verts[i][0] = v[i].first;
        sp->verts[i][1] = v[i].second;
    }
    sk::bez(sp, { 0, 1, 2, 3, 4, 5, 6, 7, 8 });
    sk::line(sp, 8, 9);
    sk::line(sp, 9, 0);
    PrimSolid sol(ID_EXTRUDE, (void *)ex::make(sp, O, Z1));
    ASSERT_EQ(sol.prep(), 0);
    PrimShot shot;
    /* In the middle of the slab, along the Bezier side's own line. */
    const double p[3] = { 0.1 * cos(a), 0.1 * sin(a), 0.5 }, d[3] = { cos(a), sin(a), 0 };
    shot.aim(p, d);
    std::vector<seg *> segs = shot.shoot(sol);
    EXPECT_LE((long)segs.size(), crossing_cap(8));
    /* A ray across the triangle still finds it whole. */
    const double q[3] = { -5, 1, 0.5 }, e[3] = { 1, 0, 0 };
    shot.aim(q, e);
    segs = shot.shoot(sol);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_LT(segs[0]->seg_in.hit_dist, segs[0]->seg_out.hit_dist);
}

} // namespace
