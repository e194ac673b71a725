// The B-rep wireframe: edge polylines (straight edges as their two ends,
// curved ones within the chord tolerance, the hundredth-step fallback and
// its 101-point bound, tolerances no chord meets), the adaptive plot's
// pieces against the point spacing, iso-lines of closed surfaces of
// revolution and sum surfaces drawn from one-leaf and depth-2 trees,
// trimmed iso-lines between pairs of crossings (nothing for an odd
// count), and records, faces and edges missing what they draw from.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "brep_form.h"
#include "brep_test_shapes.h"
#include "kt_fatal.h"
#include "ku/malloc.h"
#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sum_surface.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep/brep_curve_plot.h"
#include "virer/primitives/brep/brep_wireframe.h"
#include "virer/primitives/brep_plot.h"

using namespace kon;

namespace {

using brepshape::BrepForm;

std::vector<pt::Cmd> plot(BrepForm &form, double dist = 0.0005)
{
    pt::List l;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    tol.dist = dist;
    EXPECT_EQ(OBJ[ID_BREP].ft_plot(&l.head, &form.f.in, nullptr, &tol, nullptr), 0);
    return l.cmds();
}

std::vector<pt::Cmd> adaptive(BrepForm &form, double spacing, int *rc = nullptr)
{
    pt::List l;
    struct view_info v = pt::view(&l.head, spacing, 1.0);
    int r = OBJ[ID_BREP].ft_adaptive_plot(nullptr, &form.f.in, &v);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(r, 0);
    return l.cmds();
}

// The cylinder x^2 + y^2 = r^2, 0 <= z <= h as a closed surface of
// revolution (u the angle, v the profile's parameter) or as a sum
// surface (a circle plus a line).
ON_Surface *cylinder_surface(bool sum, double r, double h)
{
    if (sum) {
        ON_SumSurface *s = new ON_SumSurface();
        ON_ArcCurve circle(ON_Circle(ON_Plane::World_xy, r));
        ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, h));
        EXPECT_TRUE(s->Create(circle, line));
        return s;
    }
    ON_RevSurface *s = ON_RevSurface::New();
    s->m_curve = new ON_LineCurve(ON_3dPoint(r, 0, 0), ON_3dPoint(r, 0, h));
    s->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    return s;
}

// One face on srf without loops: the whole surface, no edges.
ON_Brep *bare_face(ON_Surface *srf)
{
    ON_Brep *b = ON_Brep::New();
    b->NewFace(b->AddSurface(srf));
    return b;
}

// The pieces drawn: each a move and a draw.
std::vector<std::pair<pt::Cmd, pt::Cmd>> pieces(const std::vector<pt::Cmd> &c)
{
    std::vector<std::pair<pt::Cmd, pt::Cmd>> out;
    for (size_t i = 0; i + 1 < c.size(); i += 2) {
        EXPECT_EQ(c[i].cmd, KN_VLIST_LINE_MOVE) << i;
        EXPECT_EQ(c[i + 1].cmd, KN_VLIST_LINE_DRAW) << i;
        out.push_back({ c[i], c[i + 1] });
    }
    EXPECT_EQ(c.size() % 2, 0u);
    return out;
}

// A circle edge of radius r about the origin in z = 0 (rational degree 2),
// between one vertex at (r, 0, 0): the only edge of the B-rep.
ON_Brep *circle_edge(double r)
{
    ON_Brep *b = ON_Brep::New();
    ON_BrepVertex &v = b->NewVertex(ON_3dPoint(r, 0, 0), 0.0);
    int c3 = b->AddEdgeCurve(brepshape::circle_curve(0, 0, r));
    b->NewEdge(v, b->m_V[0], c3, nullptr, 0.0);
    return b;
}

TEST(BrepPlot, BoxOfPlaneFacesDrawsItsTwelveEdgesOnly)
{
    // Bilinear faces never close: no iso-lines, one move and one draw per
    // edge, plain and adaptive alike, whatever the spacing.
    const double a = 2, bb = 3, c = 5;
    std::set<std::pair<std::vector<double>, std::vector<double>>> want;
    for (int i = 0; i < 8; i++) {
        for (int j = 0; j < 8; j++) {
            std::vector<double> p = { (i & 1) * a, (i >> 1 & 1) * bb, (i >> 2 & 1) * c };
            std::vector<double> q = { (j & 1) * a, (j >> 1 & 1) * bb, (j >> 2 & 1) * c };
            int diff = __builtin_popcount(i ^ j);
            if (diff == 1 && i < j)
                want.insert({ p, q });
        }
    }
    ASSERT_EQ(want.size(), 12u);
    BrepForm form(brepshape::box(a, bb, c));
    std::vector<std::vector<pt::Cmd>> runs = { plot(form), adaptive(form, 0.01),
                                               adaptive(form, 1.0), adaptive(form, 1e6) };
    for (const std::vector<pt::Cmd> &cmds : runs) {
        ASSERT_EQ(cmds.size(), 24u);
        std::set<std::pair<std::vector<double>, std::vector<double>>> got;
        for (const auto &pc : pieces(cmds)) {
            std::vector<double> p(pc.first.p, pc.first.p + 3), q(pc.second.p, pc.second.p + 3);
            got.insert(p < q ? std::make_pair(p, q) : std::make_pair(q, p));
        }
        EXPECT_EQ(got, want);
    }
}

TEST(BrepPlot, ClosedSurfacesDrawIsoLinesOnTheSurface)
{
    // The revolution's tree is one untrimmed leaf: a line round the
    // circle at the first profile parameter and one along the profile at
    // the first angle, 100 pieces each and nothing else.  The sum
    // surface's depth-2 tree gives the same two lines per leaf.
    const double r = 3, h = 7;
    for (bool sum : { false, true }) {
        SCOPED_TRACE(sum ? "sum surface" : "surface of revolution");
        BrepForm form(bare_face(cylinder_surface(sum, r, h)));
        ASSERT_TRUE(form.brep()->m_F[0].SurfaceOf()->IsClosed(0));
        std::vector<pt::Cmd> cmds = plot(form);
        std::vector<std::pair<pt::Cmd, pt::Cmd>> pc = pieces(cmds);
        if (!sum) // one leaf
            ASSERT_EQ(pc.size(), 200u);
        ASSERT_GE(pc.size(), 200u);
        EXPECT_EQ(pc.size() % 200, 0u);
        for (const auto &p : pc) {
            for (const pt::Cmd *c : { &p.first, &p.second }) {
                EXPECT_NEAR(hypot(c->p[0], c->p[1]), r, 1e-9);
                EXPECT_GE(c->p[2], -1e-9);
                EXPECT_LE(c->p[2], h + 1e-9);
            }
        }
        if (sum)
            continue;
        // The first 100 pieces: a closed chain round the circle at z = 0;
        // the next 100: a chain up the line at angle 0.
        double around = 0;
        for (int k = 0; k < 100; k++) {
            EXPECT_NEAR(pc[k].first.p[2], 0.0, 1e-12);
            EXPECT_NEAR(pc[k].second.p[2], 0.0, 1e-12);
            if (k > 0)
                EXPECT_LT(pt::dist(pc[k - 1].second.p, pc[k].first.p), 1e-9);
            around += pt::dist(pc[k].first.p, pc[k].second.p);
        }
        EXPECT_LT(pt::dist(pc[0].first.p, pc[99].second.p), 1e-12); // ends on 2 pi
        EXPECT_NEAR(around, 2 * M_PI * r, 2 * M_PI * r * 1e-3);
        for (int k = 100; k < 200; k++) {
            EXPECT_NEAR(pc[k].first.p[0], r, 1e-9);
            EXPECT_NEAR(pc[k].first.p[1], 0.0, 1e-9);
            EXPECT_NEAR(pc[k].second.p[2] - pc[k].first.p[2], h / 100, 1e-9);
        }
        // the adaptive plot draws the same iso-lines
        std::vector<pt::Cmd> ad = adaptive(form, 0.5);
        ASSERT_EQ(ad.size(), cmds.size());
        for (size_t i = 0; i < ad.size(); i++)
            EXPECT_EQ(pt::dist(ad[i].p, cmds[i].p), 0.0) << i;
    }
}

TEST(BrepPlot, TrimmedClosedFaceStaysOnItsSurface)
{
    // The converter-made cylinder side (a loop of trims along its domain
    // and its edges): whatever its leaves draw lies on the cylinder.
    const double r = 2, h = 4;
    ON_RevSurface *rev = static_cast<ON_RevSurface *>(cylinder_surface(false, r, h));
    ON_Brep *b = ON_BrepRevSurface(rev, false, false);
    ASSERT_NE(b, nullptr);
    BrepForm form(b);
    std::vector<pt::Cmd> cmds = plot(form);
    ASSERT_FALSE(cmds.empty());
    for (const pt::Cmd &c : cmds) {
        EXPECT_NEAR(hypot(c.p[0], c.p[1]), r, 1e-6);
        EXPECT_GE(c.p[2], -1e-9);
        EXPECT_LE(c.p[2], h + 1e-9);
    }
}

TEST(BrepPlot, AdaptiveCurvedEdgeKeepsEveryPieceWithinTheSpacing)
{
    // Degree 2: at least three pieces before the last one, none longer
    // than the spacing, every point on the circle, from start to end.
    const double r = 10;
    for (double s : { 0.25, 3.0, 15.0, 1e9 }) {
        SCOPED_TRACE(s);
        BrepForm form(circle_edge(r));
        std::vector<pt::Cmd> c = adaptive(form, s);
        ASSERT_GE(c.size(), 5u);
        EXPECT_EQ(c[0].cmd, KN_VLIST_LINE_MOVE);
        EXPECT_EQ(pt::count_moves(c), 1);
        EXPECT_GE(c.size() - 2, 3u); // draws before the final one
        for (size_t i = 1; i < c.size(); i++) {
            EXPECT_LE(pt::dist(c[i - 1].p, c[i].p), s * (1 + 1e-12)) << i;
            EXPECT_NEAR(hypot(c[i].p[0], c[i].p[1]), r, 1e-9);
        }
        const double start[3] = { r, 0, 0 };
        EXPECT_LT(pt::dist(c.front().p, start), 1e-9);
        EXPECT_LT(pt::dist(c.back().p, start), 1e-9);
        if (s > 2 * r)
            EXPECT_EQ(c.size(), 5u); // three steps of a third, then the end
        else
            EXPECT_GE((double)c.size(), 2 * M_PI * r / s);
    }
}

TEST(BrepPlot, AdaptiveSpacingNotAboveZeroDrawsThePlainWireframe)
{
    // Such a spacing is met by no step: the edges are drawn as the plain
    // plot draws them at the view's tolerance (and the call returns).
    BrepForm form(circle_edge(5));
    const struct kn_tol def = KN_TOL_INIT_DEFAULT;
    std::vector<pt::Cmd> plain = plot(form, def.dist);
    ASSERT_GT(plain.size(), 2u);
    for (double s : { 0.0, -1.0, (double)NAN }) {
        SCOPED_TRACE(s);
        std::vector<pt::Cmd> c = adaptive(form, s);
        ASSERT_EQ(c.size(), plain.size());
        for (size_t i = 0; i < c.size(); i++) {
            EXPECT_EQ(c[i].cmd, plain[i].cmd);
            EXPECT_EQ(pt::dist(c[i].p, plain[i].p), 0.0);
        }
    }
}

TEST(BrepPlot, RecordsFacesAndEdgesMissingTheirGeometryDrawNothingForIt)
{
    {
        // the preparation took the B-rep: refused, nothing appended
        BrepForm form(nullptr);
        pt::List l;
        struct view_info v = pt::view(&l.head, 1.0, 1.0);
        kt::LogCapture log;
        EXPECT_EQ(OBJ[ID_BREP].ft_plot(&l.head, &form.f.in, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(OBJ[ID_BREP].ft_adaptive_plot(&l.head, &form.f.in, &v), -1);
        EXPECT_TRUE(l.cmds().empty());
        EXPECT_NE(log.text.find("taken by its preparation"), std::string::npos);
    }
    {
        // an edge without its curve and a face without its surface
        ON_Brep *b = brepshape::box(1, 1, 1);
        b->m_E[3].m_c3i = 99;
        b->m_F[2].m_si = 99;
        BrepForm form(b);
        kt::LogCapture log;
        EXPECT_EQ(plot(form).size(), 22u);
        EXPECT_NE(log.text.find("Surface index 2 not defined.\n"), std::string::npos);
        EXPECT_EQ(adaptive(form, 0.1).size(), 22u);
    }
}

struct CurveCase {
    const char *what;
    double tol;
    size_t min_points, max_points;
    bool fallback;
};

TEST(BrepPlotCurve, PolylinesEndOnTheCurveWithinTheirBounds)
{
    // Chords within 100 tol when the steps succeed (tenths of the domain,
    // one sliver more where the tenths' sum rounds short of 1); a first
    // step that needs more than five halvings falls back to hundredth
    // steps of what remains (at most 101 points); tolerances no chord
    // meets still end.
    // The unit circle as an arc curve (uniform in its parameter): the
    // chord of a tenth is 2 sin(pi / 10) = 0.618, of a tenth halved five
    // times 2 sin(pi / 320) = 0.0196.
    const double r = 1;
    ON_ArcCurve arc(ON_Circle(ON_Plane::World_xy, r));
    const ON_Curve *circle = &arc;
    const CurveCase cases[] = {
        { "coarse: steps of a tenth", 0.01, 11, 12, false },
        { "five halvings accepted", 0.0002, 321, BREP_CURVE_PLOT_MAX_POINTS, false },
        { "fallback", 1e-6, 2, 101, true },
        { "zero tolerance", 0.0, 2, 101, true },
        { "negative tolerance", -1.0, 2, 101, true },
        { "NaN tolerance", (double)NAN, 11, 12, false },
    };
    const ON_Interval dom = circle->Domain();
    for (const CurveCase &c : cases) {
        SCOPED_TRACE(c.what);
        ON_3dPointArray pts;
        int n = brep_plot_curve(&pts, circle, c.tol);
        ASSERT_EQ(n, pts.Count());
        EXPECT_GE((size_t)n, c.min_points);
        EXPECT_LE((size_t)n, c.max_points);
        EXPECT_LT(pts[0].DistanceTo(circle->PointAtStart()), 1e-12);
        EXPECT_LT(pts[n - 1].DistanceTo(circle->PointAtEnd()), 1e-12);
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(ON_3dVector(pts[i]).Length(), r, 1e-9);
        if (c.fallback) {
            // s = 0.01, then 0.01 + 0.99 * 0.02
            EXPECT_EQ(pts[1], circle->PointAt(dom.ParameterAt(0.01)));
            EXPECT_EQ(pts[2], circle->PointAt(dom.ParameterAt(0.01 + 0.99 * 2 / 100)));
        } else {
            double first = c.max_points == 12 ? 0.1 : 0.1 / 32;
            EXPECT_EQ(pts[1], circle->PointAt(dom.ParameterAt(first))) << "first step";
        }
        if (c.tol > 0 && !c.fallback) {
            for (int i = 1; i < n; i++)
                EXPECT_LE(pts[i - 1].DistanceTo(pts[i]), 100 * c.tol);
        }
    }
}

TEST(BrepPlotCurve, StraightCurvesAreTheirTwoEndsAndMissingArgumentsNothing)
{
    for (double len : { 1e-3, 1.0, 1e7 }) {
        ON_LineCurve line(ON_3dPoint(1, 2, 3), ON_3dPoint(1 + len, 2, 3 - len));
        ON_3dPointArray pts;
        ASSERT_EQ(brep_plot_curve(&pts, &line, 1e-9), 2) << len;
        EXPECT_EQ(pts[0], ON_3dPoint(1, 2, 3));
        EXPECT_EQ(pts[1], ON_3dPoint(1 + len, 2, 3 - len));
    }
    ON_3dPointArray pts;
    pts.Append(ON_3dPoint(9, 9, 9));
    ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    EXPECT_EQ(brep_plot_curve(&pts, nullptr, 1.0), 0);
    EXPECT_EQ(brep_plot_curve(nullptr, &line, 1.0), 0);
    ASSERT_EQ(pts.Count(), 1);
    EXPECT_EQ(pts[0], ON_3dPoint(9, 9, 9));
}

TEST(BrepPlotCurve, StepsHalveFiveTimesAtMostAndEndAtOne)
{
    // The chords of the unit circle's arc curve from its start for a step
    // of a tenth and of a tenth halved five times.
    ON_ArcCurve arc(ON_Circle(ON_Plane::World_xy, 1.0));
    const ON_Interval dom = arc.Domain();
    const double c0 = arc.PointAt(dom.ParameterAt(0.0)).DistanceTo(arc.PointAt(dom.ParameterAt(0.1)));
    const double c5 =
        arc.PointAt(dom.ParameterAt(0.0)).DistanceTo(arc.PointAt(dom.ParameterAt(0.1 / 32)));
    ASSERT_GT(c0, 16 * c5);
    struct Case {
        double a, tol;
        int depth;
        double want;
    } cases[] = {
        { 0.0, c0, 0, 0.1 },              // the chord itself is within
        { 0.0, c5 * (1 + 1e-9), 0, 0.1 / 32 }, // five halvings
        { 0.0, c5 * (1 - 1e-9), 0, 0.0 },      // a sixth would be needed
        { 0.0, 0.0, 0, 0.0 },                  // no chord meets it
        { 0.0, -1.0, 0, 0.0 },
        { 0.0, c0, 6, 0.0 },        // already past five halvings
        { 0.95, c0, 0, 1.0 },       // cut to end at 1
        { 0.0, (double)NAN, 0, 0.1 } // NaN compares as within
    };
    for (const Case &k : cases)
        EXPECT_DOUBLE_EQ(brep_curve_step(&arc, k.a, 0.1, k.tol, k.depth), k.want)
            << k.a << " " << k.tol << " " << k.depth;
}

// A face on the plane surface z = 0 (parameters x, y over [-20, 20]) with
// one loop of straight trims through pts, and its plot tree.
struct TrimFace {
    ON_Brep *b;
    face_bv_tree *tree;
    explicit TrimFace(const std::vector<ON_2dPoint> &pts, bool closed)
    {
        std::vector<ON_Curve *> loop;
        size_t n = closed ? pts.size() : pts.size() - 1;
        for (size_t k = 0; k < n; k++)
            loop.push_back(new ON_LineCurve(pts[k], pts[(k + 1) % pts.size()]));
        b = brepshape::face_with_trims(brepshape::plane_surface(20), loop);
        tree = face_bv_tree_new(b->m_F[0], true, 0, 0.005);
    }
    ~TrimFace()
    {
        face_bv_tree_free(tree, true);
        delete b;
    }
};

TEST(BrepPlotIso, TrimmedLinesRunBetweenPairsOfCrossings)
{
    // The square [-5, 5]^2: the line y = 1 is inside for -5 <= x <= 5,
    // the line x = -2 for -5 <= y <= 5, each in 50 pieces; a range that
    // covers only part of the inside is cut to it.
    TrimFace sq({ ON_2dPoint(-5, -5), ON_2dPoint(5, -5), ON_2dPoint(5, 5), ON_2dPoint(-5, 5) },
                true);
    ASSERT_NE(sq.tree->ctree, nullptr);
    struct Case {
        bool iso_u;
        double from, to, c, lo, hi;
    } cases[] = {
        { false, -20, 20, 1.0, -5, 5 },
        { true, -20, 20, -2.0, -5, 5 },
        { false, 0, 20, 1.0, 0, 5 },
    };
    for (const Case &k : cases) {
        pt::List l;
        if (k.iso_u)
            rt_brep_plot_trimmed_iso_u(&l.head, sq.tree, k.from, k.to, k.c);
        else
            rt_brep_plot_trimmed_iso_v(&l.head, sq.tree, k.from, k.to, k.c);
        std::vector<std::pair<pt::Cmd, pt::Cmd>> pc = pieces(l.cmds());
        ASSERT_GE(pc.size(), 50u);
        ASSERT_LE(pc.size(), 51u);
        int run = k.iso_u ? 1 : 0, fixed = 1 - run;
        EXPECT_NEAR(pc.front().first.p[run], k.lo, 1e-3);
        EXPECT_NEAR(pc.back().second.p[run], k.hi, 1e-3);
        for (const auto &p : pc) {
            EXPECT_EQ(p.first.p[fixed], k.c);
            EXPECT_EQ(p.second.p[2], 0.0);
            EXPECT_LE(p.second.p[run] - p.first.p[run], (k.hi - k.lo) / 50 + 1e-9);
        }
    }
}

TEST(BrepPlotIso, OddCrossingsAndShortPiecesDrawNothing)
{
    // An open trim chain crossed once by y = 0; a square so thin that its
    // pieces would be below the smallest step.
    TrimFace open({ ON_2dPoint(0, -5), ON_2dPoint(0, 5) }, false);
    TrimFace thin({ ON_2dPoint(0, -5), ON_2dPoint(0.04, -5), ON_2dPoint(0.04, 5), ON_2dPoint(0, 5) },
                  true);
    for (face_bv_tree *t : { open.tree, thin.tree }) {
        pt::List l;
        rt_brep_plot_trimmed_iso_v(&l.head, t, -20, 20, 0.0);
        EXPECT_TRUE(l.cmds().empty());
    }
    // ... while the thin square's other direction is drawn
    pt::List l;
    rt_brep_plot_trimmed_iso_u(&l.head, thin.tree, -20, 20, 0.02);
    EXPECT_EQ(l.cmds().size(), 100u);
}

TEST(BrepPlotIso, UntrimmedLinesAreBoundedWhateverTheirRange)
{
    // 100 pieces over a plain range, the last ending on its end; nothing
    // over an empty, reversed or NaN one; a range too short for its step
    // to show still 100 pieces, no more.
    TrimFace sq({ ON_2dPoint(-5, -5), ON_2dPoint(5, -5), ON_2dPoint(5, 5), ON_2dPoint(-5, 5) },
                true);
    struct Case {
        double from, to;
        size_t pieces;
    } cases[] = { { -10, 10, 100 }, { 0.1, 0.7, 100 }, { 3, 3, 0 }, { 3, -3, 0 },
                  { (double)NAN, 1, 0 }, { 1e20, 1e20 + 1e5, 100 } };
    for (const Case &k : cases) {
        pt::List l;
        rt_brep_plot_iso_v(&l.head, sq.tree, k.from, k.to, 0.0, 100);
        std::vector<std::pair<pt::Cmd, pt::Cmd>> pc = pieces(l.cmds());
        ASSERT_EQ(pc.size(), k.pieces) << k.from;
        if (k.pieces && k.to < 1e6) {
            EXPECT_NEAR(pc.front().first.p[0], k.from, 1e-12);
            EXPECT_NEAR(pc.back().second.p[0], k.to, 1e-12);
            for (size_t i = 1; i < pc.size(); i++)
                EXPECT_EQ(pc[i].first.p[0], pc[i - 1].second.p[0]);
        }
    }
}

} // namespace
