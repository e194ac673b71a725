/*
 * nurb_curve_test.cpp: NURBS curves: points against the basis functions
 * summed by brute force, the derivative curve of a cubic against its hand
 * values, and the drawing step against the chord error it promises.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "nurb_basis.h"
#include "voziva/nurb.h"

namespace {

// The point type packs the coordinate count from bit 5 up, so shifting right by 5 gives 3 here and
// 4 for PT_XYZW. The lowest bit is set in the rational type, whose last coordinate is the weight.
const int PT_XYZ = (3 << 5) | (2 << 1);
const int PT_XYZW = (4 << 5) | (2 << 1) | 1;

// The point count is derived from the flat list: 15 values of PT_XYZ make 5 points. The list must
// hold whole points, since the copy loop writes each value it contains. The caller frees the
// curve.
struct edge_g_cnurb *make_crv(int order, const std::vector<double> &kn, int pt_type,
                              const std::vector<double> &pts)
{
    int nc = pt_type >> 5;
    struct edge_g_cnurb *c =
        nmg_nurb_new_cnurb(order, (int)kn.size(), (int)(pts.size() / nc), pt_type);
    for (size_t i = 0; i < kn.size(); i++)
        c->k.knots[i] = kn[i];
    for (size_t i = 0; i < pts.size(); i++)
        c->ctl_points[i] = pts[i];
    return c;
}

using nb::basis;

TEST(NurbCurve, EvaluationAgreesWithTheBasisSum)
{
    std::vector<double> kn = { 0, 0, 0, 0.3, 0.7, 1, 1, 1 };
    std::vector<double> pts = { 0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 1, 0, 4, 0, 2 };
    struct edge_g_cnurb *c = make_crv(3, kn, PT_XYZ, pts);
    // The samples include both ends, the interior knot 0.3 and a value just past 0.7, where a
    // wrong choice of span would show. At t = 1 the basis needs its end argument to close the last
    // span; otherwise the expected sum would be zero.
    for (double t : { 0.0, 0.1, 0.3, 0.5, 0.71, 0.99, 1.0 }) {
        double out[3];
        nmg_nurb_c_eval(c, t, out);
        for (int k = 0; k < 3; k++) {
            double e = 0;
            for (int i = 0; i < 5; i++)
                e += basis(kn, i, 3, t, 1.0) * pts[3 * i + k];
            EXPECT_NEAR(out[k], e, 1e-13) << t;
        }
    }
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] {
        double out[3];
        nmg_nurb_c_eval(c, 1.5, out);
    }, &msg));
    EXPECT_EQ(msg, "nmg_nurb_c_eval: param value outside parameter range\n");
    nmg_nurb_free_cnurb(c);
}

TEST(NurbCurve, RationalQuarterCircleStaysHomogeneous)
{
    // The middle point (1, 1) is stored multiplied by its weight w. At t = 0.5 the curve gives x =
    // y = 0.6036 with weight 0.8536, and the division yields 0.7071 for each, which is on the unit
    // circle.
    double w = sqrt(0.5);
    struct edge_g_cnurb *c =
        make_crv(3, { 0, 0, 0, 1, 1, 1 }, PT_XYZW, { 1, 0, 0, 1, w, w, 0, w, 0, 1, 0, 1 });
    for (double t : { 0.0, 0.25, 0.5, 0.9 }) {
        double h[4];
        nmg_nurb_c_eval(c, t, h);
        EXPECT_NEAR(hypot(h[0] / h[3], h[1] / h[3]), 1.0, 1e-14);
    }
    nmg_nurb_free_cnurb(c);
}

TEST(NurbCurve, DerivativeOfACubicBezier)
{
    std::vector<double> p = { 0, 0, 0, 1, 2, 0, 3, 3, 0, 4, 0, 1 };
    struct edge_g_cnurb *c = make_crv(4, { 0, 0, 0, 0, 1, 1, 1, 1 }, PT_XYZ, p);
    struct edge_g_cnurb *d = nmg_nurb_c_diff(c);
    EXPECT_EQ(d->order, 3);
    ASSERT_EQ(d->k.k_size, 6);
    ASSERT_EQ(d->c_size, 3);
    const double kn[6] = { 0, 0, 0, 1, 1, 1 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(d->k.knots[i], kn[i]);
    // A cubic Bezier over [0, 1] has derivative points 3 (P[i+1] - P[i]); the first is 3 (1, 2, 0)
    // = (3, 6, 0). Order, point count and end knot multiplicity each drop by one.
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(d->ctl_points[3 * i + k], 3 * (p[3 * (i + 1) + k] - p[3 * i + k]));
    nmg_nurb_free_cnurb(d);
    nmg_nurb_free_cnurb(c);
}

TEST(NurbCurve, DrawingStepKeepsChordsWithinTolerance)
{
    struct edge_g_cnurb *line = make_crv(2, { 0, 0, 1, 1 }, PT_XYZ, { 0, 0, 0, 1, 1, 1 });
    EXPECT_EQ(nmg_cnurb_par_edge(line, 0.1), -1.0);
    nmg_nurb_free_cnurb(line);
    // Evenly spaced points on a line make the second derivative zero although the order is 3, so
    // the answer is the same -1 as for the order 2 line.
    struct edge_g_cnurb *straight =
        make_crv(3, { 0, 0, 0, 1, 1, 1 }, PT_XYZ, { 0, 0, 0, 1, 1, 1, 2, 2, 2 });
    EXPECT_EQ(nmg_cnurb_par_edge(straight, 0.1), -1.0);
    nmg_nurb_free_cnurb(straight);

    /* a parabola: chords of the step stay within epsilon of the curve */
    struct edge_g_cnurb *c = make_crv(3, { 0, 0, 0, 1, 1, 1 }, PT_XYZ, { 0, 0, 0, 1, 4, 0, 2, 0, 0 });
    // Here x = 2t and y = 8t(1 - t), so a chord over a step h leaves a vertical gap of 2 h^2. A
    // step of 0.02 gives 0.0008, within the 0.001 allowed.
    double eps = 1e-3, step = nmg_cnurb_par_edge(c, eps);
    ASSERT_GT(step, 0);
    for (double t = 0; t + step <= 1; t += step) {
        double a[3], b[3], m[3];
        nmg_nurb_c_eval(c, t, a);
        nmg_nurb_c_eval(c, t + step, b);
        // On a parabola the point at the middle parameter is the one farthest from the chord, so
        // one sample per step is enough.
        nmg_nurb_c_eval(c, t + step / 2, m);
        double dx = b[0] - a[0], dy = b[1] - a[1];
        double dist = fabs(dx * (m[1] - a[1]) - dy * (m[0] - a[0])) / hypot(dx, dy);
        EXPECT_LT(dist, eps);
    }
    nmg_nurb_free_cnurb(c);

    // The control points stay unset because the coordinate count of 6 alone must trigger the fatal
    // error.
    struct edge_g_cnurb *six = nmg_nurb_new_cnurb(3, 6, 3, (6 << 5));
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { nmg_cnurb_par_edge(six, 0.1); }, &msg));
    EXPECT_EQ(msg, "ERROR: rt_cnurb_par_edge() cannot handle curves with more than 5 coordinates\n");
    nmg_nurb_free_cnurb(six);
}

} // namespace
