// Edge refinement: the split test's limits checked on every final segment
// against the curve itself (sagitta, tangent turn, minimum length), the
// seam's bound from its loop's curved edges and, with a distance tolerance,
// from the triangles beside it (measured on the meshed side against the
// section), the grading of a curved edge down to its finer neighbour, and
// the invalid-kind and budget messages.
#include <gtest/gtest.h>

#include "boundary_check.h"
#include "boundary_fixture.h"
#include "watertight_check.h"

using namespace kbm;
using namespace kon;

namespace {

double chord(const edge_segment *s)
{
    return s->p_begin->DistanceTo(*s->p_end);
}

double sagitta(const edge_segment *s)
{
    ON_3dPoint mid = s->curve->PointAt((s->t_begin + s->t_end) / 2);
    return ON_Line(*s->p_begin, *s->p_end).DistanceTo(mid);
}

double turn(const edge_segment *s)
{
    ON_3dVector a = s->curve->TangentAt(s->t_begin), b = s->curve->TangentAt(s->t_end);
    return std::acos(std::max(-1.0, std::min(1.0, ON_DotProduct(a, b))));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The distance of (x, y) from the ellipse (a cos t, b sin t): the nearest
// of a dense set of samples, refined by golden-section steps around it.
double ellipse_distance(double a, double b, double x, double y)
{
    auto d2 = [&](double t) {
        double dx = a * std::cos(t) - x, dy = b * std::sin(t) - y;
        return dx * dx + dy * dy;
    };
    const int n = 1024;
    const double step = 2 * M_PI / n;
    int best = 0;
    for (int i = 1; i < n; i++)
        if (d2(i * step) < d2(best * step))
            best = i;
    double lo = (best - 1) * step, hi = (best + 1) * step;
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int it = 0; it < 60; it++) {
        double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        if (d2(m1) < d2(m2))
            hi = m2;
        else
            lo = m1;
    }
    return std::sqrt(d2((lo + hi) / 2));
}

// A prism of height h over the ellipse of semi-axes a (along x, where its
// seam lies) and b: the circle's rational form scaled in y.
void build_elliptic_prism(ON_Brep &b, double ax, double by, double h)
{
    ON_NurbsCurve circle;
    ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)), ax)
        .GetNurbForm(circle);
    for (int i = 0; i < circle.CVCount(); i++) {
        ON_4dPoint cv;
        circle.GetCV(i, cv);
        cv.y *= by / ax;
        circle.SetCV(i, cv);
    }
    kontest::build_prism(b, circle, h);
}

} // namespace

TEST(EdgeRefine, CapCirclesMeetTheirTolerancesOrTheMinimumLength)
{
    struct row {
        double abs, rel, norm;
    } rows[] = {
        { -1, -1, -1 },                         // only the default relative limit: stays at 8
        { 0.01, -1, -1 },                       // sagitta
        { 0.001, 1e-6, -1 }, { -1, 1e-6, 0.1 }, // tangent turn
        { 1e-6, 0.02, -1 },                     // the minimum length stops first
    };
    for (const row &r : rows) {
        ON_Brep b;
        kontest::build_cylinder(b);
        kbmtest::state_ptr s = kbmtest::make_state(b, r.abs, r.rel, r.norm);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        std::vector<int32_t> kinds = s->classify_edges();
        for (int ei = 0; ei < s->brep->m_E.Count(); ei++) {
            if (kinds[ei] != 1)
                continue;
            const edge_segment_set &segs = s->edge_segments[ei];
            double Lmin = s->tol.rel * (*segs.begin())->ctrl_len;
            if (r.abs < 0 && r.norm < 0)
                EXPECT_EQ(segs.size(), 8u);
            double worst = 0;
            for (const edge_segment *seg : segs) {
                bool small = chord(seg) < Lmin;
                if (r.abs > 0)
                    EXPECT_TRUE(small || sagitta(seg) <= r.abs)
                        << r.abs << ": sagitta " << sagitta(seg) << " chord " << chord(seg);
                if (r.norm > 0)
                    EXPECT_TRUE(small || turn(seg) <= r.norm + 1e-12) << turn(seg);
                // Halving stops as soon as the test refuses: a half is never
                // below half the minimum length.
                EXPECT_GT(chord(seg), 0.45 * Lmin);
                worst = std::max(worst, r.abs > 0 ? sagitta(seg) : turn(seg));
            }
            // Nothing split further than needed: the coarsest segment is
            // near its limit (a half has a quarter of its parent's sagitta).
            if (r.abs > 0 && r.rel < 0.01)
                EXPECT_GT(worst, r.abs / 5);
            if (r.norm > 0)
                EXPECT_GT(worst, r.norm / 2.5);
        }
        EXPECT_EQ(kbmtest::check_segments(*s), "");
    }
}

TEST(EdgeRefine, SeamFollowsTheMedianChordOfItsLoopsCurvedEdges)
{
    // Without a distance tolerance (the circles split by their tangent
    // turn) the median rule alone sets the seam's segments.  With one the
    // side takes no samples (it is straight along its axis), and the seam
    // stays whole: a point on it would only fan out to the rims.
    struct row {
        double abs, norm;
    } rows[] = { { -1, 0.2 }, { -1, 0.05 }, { 0.05, -1 }, { 0.005, -1 } };
    for (const row &r : rows) {
        double abs_tol = r.abs > 0 ? r.abs : r.norm;
        ON_Brep b;
        kontest::build_cylinder(b, 1.5, 4.0);
        kbmtest::state_ptr s = kbmtest::make_state(b, r.abs, 1e-6, r.norm);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        std::vector<int32_t> kinds = s->classify_edges();
        std::vector<double> circle_chords;
        int seam = -1;
        for (int ei = 0; ei < s->brep->m_E.Count(); ei++) {
            if (kinds[ei] == 2)
                seam = ei;
            else
                for (const edge_segment *seg : s->edge_segments[ei])
                    circle_chords.push_back(chord(seg));
        }
        ASSERT_GE(seam, 0);
        if (r.abs > 0) {
            EXPECT_EQ(s->edge_segments[seam].size(), 1u) << abs_tol;
            continue;
        }
        double m = median(circle_chords);
        double longest = 0;
        for (const edge_segment *seg : s->edge_segments[seam]) {
            EXPECT_LE(chord(seg), 5 * m + 1e-12) << abs_tol;
            longest = std::max(longest, chord(seg));
        }
        EXPECT_GT(2 * longest, 5 * m) << abs_tol;
    }
}

TEST(EdgeRefine, SeamIsSplitUntilTheTrianglesBesideItKeepTheDistanceTolerance)
{
    // The samples keep off the seam by a share of its segments' length; a
    // seam five section chords long left the triangles bridging that band
    // up to twice abs off the side.  Every triangle of the side, its
    // centroid's distance from the section, stays within abs.  An
    // ellipse's seam at the end of its long axis bends sharpest, where
    // the parameters run slowest in space.
    struct row {
        double a, b, h, abs;
    } rows[] = { { 1.5, 1.5, 4.0, 0.05 }, { 3.0, 3.0, 10.0, 0.17 }, { 3.0, 3.0, 10.0, 0.034 },
                 { 0.5, 0.5, 6.0, 0.01 }, { 4.0, 1.0, 7.0, 0.1 },   { 4.0, 1.0, 7.0, 0.05 },
                 { 4.0, 1.0, 7.0, 0.02 } };
    for (const row &c : rows) {
        SCOPED_TRACE(testing::Message()
                     << "a " << c.a << " b " << c.b << " h " << c.h << " abs " << c.abs);
        ON_Brep b;
        build_elliptic_prism(b, c.a, c.b, c.h);
        kbmtest::state_ptr s = kbmtest::make_state(b, c.abs);
        ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
        int side = -1;
        for (int fi = 0; fi < b.m_F.Count(); fi++)
            if (!b.m_F[fi].SurfaceOf()->IsPlanar())
                side = fi;
        ASSERT_GE(side, 0);
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false, { side });
        ASSERT_GT(m.face_count(), 0);
        double worst = 0.0;
        for (int t = 0; t < m.face_count(); t++) {
            double x = 0.0, y = 0.0;
            for (int k = 0; k < 3; k++) {
                x += m.vertex(m.faces[3 * t + k])[0] / 3.0;
                y += m.vertex(m.faces[3 * t + k])[1] / 3.0;
            }
            worst = std::max(worst, ellipse_distance(c.a, c.b, x, y));
        }
        EXPECT_LE(worst, c.abs);
    }
}

TEST(EdgeRefine, CoarseCurvedEdgeIsGradedToTwiceItsFinerNeighbour)
{
    // The torus's swept circle (radius 4) needs longer chords than its
    // profile circle (radius 1) for the same sagitta; the two meet at one
    // vertex, so the swept circle is forced to chords of at most twice the
    // profile's median.
    ON_Brep *tor = kontest::build_torus(3.0, 1.0);
    kbmtest::state_ptr s = kbmtest::make_state(*tor, 0.002, 1e-6);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    ASSERT_EQ(s->brep->m_E.Count(), 2);
    std::vector<double> med(2);
    double radius[2];
    for (int ei = 0; ei < 2; ei++) {
        std::vector<double> c;
        for (const edge_segment *seg : s->edge_segments[ei])
            c.push_back(chord(seg));
        med[ei] = median(c);
        ON_BoundingBox bb = s->brep->m_E[ei].BoundingBox();
        radius[ei] = std::max(bb.m_max.x - bb.m_min.x, bb.m_max.z - bb.m_min.z) / 2;
    }
    int big = radius[0] > radius[1] ? 0 : 1, small = 1 - big;
    double longest = 0;
    for (const edge_segment *seg : s->edge_segments[big]) {
        EXPECT_LE(chord(seg), 2 * med[small] + 1e-12);
        longest = std::max(longest, chord(seg));
    }
    EXPECT_GT(longest, med[small]);
    EXPECT_EQ(kbmtest::check_segments(*s), "");
    s.reset();
    delete tor;
}

TEST(EdgeRefine, StraightEdgeAtACurvedVertexIsSplitOnlyAtItsEnds)
{
    // Without a distance tolerance the planes take samples, which the
    // grading spaces.
    ON_Brep b;
    kbmtest::build_half_cylinder(b, 1.0, 2.0);
    ASSERT_TRUE(b.IsSolid());
    kbmtest::state_ptr s = kbmtest::make_state(b, -1, 1e-6);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    std::vector<int32_t> kinds = s->classify_edges();
    int kind3 = 0;
    for (int ei = 0; ei < s->brep->m_E.Count(); ei++) {
        if (kinds[ei] != 3)
            continue;
        kind3++;
        const edge_segment_set &segs = s->edge_segments[ei];
        ASSERT_GT(segs.size(), 1u);
        for (const edge_segment *seg : segs) {
            for (ON_3dPoint *v : { seg->v_begin, seg->v_end }) {
                if (seg->p_begin != v && seg->p_end != v)
                    continue;
                double g = s->vertex_min_chord[v];
                EXPECT_LE(chord(seg), 2 * g + 1e-12) << ei;
                // Halving stops at the first half below the limit.
                EXPECT_GT(chord(seg), g - 1e-12) << ei;
            }
        }
    }
    EXPECT_EQ(kind3, 2);
    EXPECT_EQ(kbmtest::check_segments(*s), "");
}

TEST(EdgeRefine, StraightEdgesBetweenPlanesWithoutSamplesStayWhole)
{
    // With abs set the half cylinder's planes take no interior samples:
    // their straight edges at the circles' vertices (kind 3) need only
    // their ends, while the circles are still split by their sagitta.
    ON_Brep b;
    kbmtest::build_half_cylinder(b, 1.0, 2.0);
    ASSERT_TRUE(b.IsSolid());
    for (double abs_tol : { 0.01, 0.002 }) {
        kbmtest::state_ptr s = kbmtest::make_state(b, abs_tol, 1e-6);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        std::vector<int32_t> kinds = s->classify_edges();
        int kind3 = 0, curved = 0;
        for (int ei = 0; ei < s->brep->m_E.Count(); ei++) {
            size_t n = s->edge_segments[ei].size();
            if (kinds[ei] == 1) {
                curved++;
                EXPECT_GT(n, 4u) << abs_tol << " edge " << ei;
            } else if (kinds[ei] == 3) {
                kind3++;
                EXPECT_EQ(n, 1u) << abs_tol << " edge " << ei;
            }
        }
        EXPECT_EQ(kind3, 2);
        EXPECT_EQ(curved, 2);
        EXPECT_EQ(kbmtest::check_segments(*s), "");
    }
}

TEST(EdgeRefine, InvalidKindIsLoggedAndNotSplit)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    edge_segment *seg = *s->edge_segments[0].begin();
    seg->edge_kind = 7;
    kbmtest::log_capture log;
    EXPECT_FALSE(s->segment_needs_split(*seg, ON_3dPoint(0, 0, 0)));
    EXPECT_NE(log.text.find("Error - invalid edge type: 7\n"), std::string::npos);
    seg->edge_kind = 0;
    EXPECT_FALSE(s->segment_needs_split(*seg, ON_3dPoint(0, 0, 0)));
}

TEST(EdgeRefine, FineSphereIsClampedAtThePointBudget)
{
    // abs 1e-9 asks for about 5e4 segments on the seam and rel 3e-10 does
    // not stop them: the face's point budget does, and says so.
    ON_Brep sph;
    kontest::build_sphere(sph);
    kbmtest::state_ptr s = kbmtest::make_state(sph, 1e-9, 3e-10);
    kbmtest::log_capture log;
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    s->sample_face_surface(0);
    EXPECT_EQ(s->budget_faces.count(0), 1u);
    EXPECT_NE(log.text.find("point budget reached"), std::string::npos) << log.text;
    EXPECT_LE(s->mesh(0).points.size(), MESH_FACE_POINT_BUDGET);
    EXPECT_EQ(kbmtest::check_segments(*s), "");
    EXPECT_EQ(kbmtest::check_faces(*s, nullptr), "");
}

TEST(EdgeRefine, DistanceToleranceBoundsCurvedChordsByTheFacesSharpestCurvature)
{
    // A torus curves at 1/r across its outer seam (the circle of radius
    // R + r), four times as sharply as along it: with a distance
    // tolerance the triangles on each chord must keep within abs of the
    // tube, so every chord of both seams is at most that of a circle of
    // radius r standing abs off its middle (or stopped at the minimum
    // length), not only of the seam's own curve (a chord of the outer
    // circle twice as long would do for that).  Splits stop as soon as
    // the test refuses, so the longest chord of each seam is above half
    // the bound.
    const double R = 3.0, r = 1.0;
    for (double abs_tol : { 0.05, 0.01 }) {
        SCOPED_TRACE(abs_tol);
        std::unique_ptr<ON_Brep> b(kontest::build_torus(R, r));
        kbmtest::state_ptr s = kbmtest::make_state(*b, abs_tol);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        const double bound = std::sqrt(8.0 * abs_tol * r);
        int seams = 0;
        for (int ei = 0; ei < s->brep->m_E.Count(); ei++) {
            double longest = 0;
            for (const edge_segment *seg : s->edge_segments[ei]) {
                double limit = std::max(bound, s->tol.rel * seg->ctrl_len);
                EXPECT_LE(chord(seg), limit * (1 + 1e-9)) << "edge " << ei;
                EXPECT_LE(sagitta(seg), abs_tol) << "edge " << ei;
                longest = std::max(longest, chord(seg));
            }
            EXPECT_GT(longest, bound / 2) << "edge " << ei;
            seams++;
        }
        EXPECT_EQ(seams, 2);
        EXPECT_EQ(kbmtest::check_segments(*s), "");
    }
}
