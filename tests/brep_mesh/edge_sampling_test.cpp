// Edge and trim sampling: edge kinds, first segments and loop polygons,
// shared split points on both faces, the initial splits, singular trims,
// and the refusal of edges that cannot be sampled.
#include <gtest/gtest.h>

#include "boundary_check.h"
#include "boundary_fixture.h"
#include "virer/primitives/brep_eval.h"

#include <algorithm>
#include <cfloat>
#include <functional>
#include <random>
#include <string>

using namespace kbm;
using namespace kon;

namespace {

size_t segment_count(const brep_mesher_state &s, int edge)
{
    auto it = s.edge_segments.find(edge);
    return it == s.edge_segments.end() ? 0 : it->second.size();
}

// The boundary of b set up at abs 0.01 in *s, and b's seam edge (the last
// edge of kind 2), -1 when there is none.
int seam_after_setup(const ON_Brep &b, kbmtest::state_ptr *s)
{
    /* A normal tolerance, no distance tolerance: with one, the seam
     * between faces that take no samples stays whole. */
    *s = kbmtest::make_state(b, -1, -1, 0.1);
    if (kbmtest::setup_boundary(**s) != 0)
        return -1;
    std::vector<int32_t> kinds = (*s)->classify_edges();
    int seam = -1;
    for (int ei = 0; ei < (*s)->brep->m_E.Count(); ei++)
        if (kinds[ei] == 2)
            seam = ei;
    return seam;
}

// The trim parameter a split takes as the mesher first found it: the
// halving search, then a golden-section search of eighty steps over a
// 32nd of the range either side, kept when it is nearer p.
double golden_trim_param(const ON_BrepTrim &trim, const ON_Interval &range, const ON_3dPoint &p)
{
    const ON_Surface *s = trim.SurfaceOf();
    auto dist = [&](double x) {
        ON_3dPoint uv = trim.PointAt(x);
        return s->PointAt(uv.x, uv.y).DistanceTo(p);
    };
    double t = 0.0;
    if (!brep_trim_closest_param(&t, &trim, p, 0.0, &range))
        return (range[0] + range[1]) * 0.5;
    double lo = std::min(range[0], range[1]), hi = std::max(range[0], range[1]);
    double h = (hi - lo) / 32.0;
    double a = std::max(lo, t - h), b = std::min(hi, t + h);
    const double g = 0.6180339887498949;
    double c = b - g * (b - a), d = a + g * (b - a), fc = dist(c), fd = dist(d);
    for (int i = 0; i < 80 && b - a > 0; i++) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = dist(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = dist(d);
        }
    }
    double best = (a + b) / 2;
    return dist(best) < dist(t) ? best : t;
}

} // namespace

TEST(EdgeSampling, BoxIsTwelveStraightEdgesOnEightVertexPoints)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    std::vector<int32_t> kinds = s->classify_edges();
    ASSERT_EQ(kinds.size(), 12u);
    for (int ei = 0; ei < 12; ei++) {
        EXPECT_EQ(kinds[ei], 4) << ei;
        EXPECT_EQ(segment_count(*s, ei), 1u) << ei;
        const edge_segment *seg = *s->edge_segments[ei].begin();
        EXPECT_NEAR(seg->ctrl_len,
                    s->brep->m_E[ei].PointAtStart().DistanceTo(s->brep->m_E[ei].PointAtEnd()),
                    1e-12);
    }
    EXPECT_EQ(s->edge_points.size(), 8u);
    EXPECT_EQ(s->all_points.size(), 8u);
    for (int fi = 0; fi < 6; fi++) {
        face_tri_mesh &m = s->mesh(fi);
        EXPECT_EQ(m.outer_loop.poly_edges.size(), 4u);
        std::set<ON_3dPoint *> corners;
        for (size_t i = 0; i < m.points_2d.size(); i++)
            corners.insert(m.points[m.p2d_to_3d[(int)i]]);
        EXPECT_EQ(corners.size(), 4u) << fi;
        for (ON_3dPoint *p : corners)
            EXPECT_EQ(s->edge_points.count(p), 1u);
    }
    EXPECT_EQ(kbmtest::check_segments(*s), "");
}

TEST(EdgeSampling, MaximumLengthSplitsStraightEdgesEvenly)
{
    struct row {
        double len_max_abs;
        size_t segments;
    } rows[] = { { 0.25, 4 }, { 1.0, 1 }, { 0.3, 4 }, { 0.6, 2 } };
    for (const row &r : rows) {
        ON_Brep b;
        kontest::build_box(b, 1.0, 1.0, 1.0);
        kbmtest::state_ptr s(brep_mesher_create(&b, nullptr));
        mesher_tolerances t;
        t.len_max_abs = r.len_max_abs;
        brep_mesher_set_tol(s.get(), &t);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        for (int ei = 0; ei < 12; ei++) {
            ASSERT_EQ(segment_count(*s, ei), r.segments) << r.len_max_abs << " edge " << ei;
            for (const edge_segment *seg : s->edge_segments[ei])
                EXPECT_NEAR(seg->p_begin->DistanceTo(*seg->p_end), 1.0 / r.segments, 1e-12);
        }
        EXPECT_EQ(kbmtest::check_segments(*s), "") << r.len_max_abs;
    }
}

TEST(EdgeSampling, InitialSplitsByClosednessAndCurvature)
{
    // Cylinder: two circles whose trims are closed (curved closed: 8) and
    // one straight open seam (1).  Torus: its two circles are closed 3-D
    // curves, but their trims run along the domain's sides (curved open:
    // 4).
    ON_Brep cyl;
    kontest::build_cylinder(cyl);
    kbmtest::state_ptr s = kbmtest::make_state(cyl);
    ASSERT_EQ(kbmtest::setup_boundary(*s, kbmtest::AFTER_INITIAL_SPLITS), 0);
    std::vector<int32_t> kinds = s->classify_edges();
    int circles = 0, seams = 0;
    for (int ei = 0; ei < s->brep->m_E.Count(); ei++) {
        if (kinds[ei] == 1) {
            EXPECT_EQ(segment_count(*s, ei), 8u);
            circles++;
        } else {
            EXPECT_EQ(kinds[ei], 2);
            EXPECT_EQ(segment_count(*s, ei), 1u);
            seams++;
        }
    }
    EXPECT_EQ(circles, 2);
    EXPECT_EQ(seams, 1);
    EXPECT_EQ(kbmtest::check_segments(*s), "");

    // A box edge stays whole; a quarter-circle arc edge (curved, open)
    // gets 4.
    ON_Brep box;
    kontest::build_box(box);
    kbmtest::state_ptr sb = kbmtest::make_state(box);
    ASSERT_EQ(kbmtest::setup_boundary(*sb, kbmtest::AFTER_INITIAL_SPLITS), 0);
    for (int ei = 0; ei < 12; ei++)
        EXPECT_EQ(segment_count(*sb, ei), 1u);

    ON_Brep *tor = kontest::build_torus();
    kbmtest::state_ptr st = kbmtest::make_state(*tor);
    ASSERT_EQ(kbmtest::setup_boundary(*st, kbmtest::AFTER_INITIAL_SPLITS), 0);
    for (int ei = 0; ei < st->brep->m_E.Count(); ei++)
        EXPECT_EQ(segment_count(*st, ei), 4u) << ei;
    EXPECT_EQ(kbmtest::check_segments(*st), "");
    st.reset();
    delete tor;
}

TEST(EdgeSampling, SeamSplitPointIsListedTwiceInItsFace)
{
    ON_Brep cyl;
    kontest::build_cylinder(cyl);
    kbmtest::state_ptr s;
    int seam = seam_after_setup(cyl, &s);
    ASSERT_GE(seam, 0);
    ASSERT_GT(segment_count(*s, seam), 1u);
    const ON_BrepEdge &E = s->brep->m_E[seam];
    int face = E.Trim(0)->FaceIndexOf();
    ASSERT_EQ(face, E.Trim(1)->FaceIndexOf());
    face_tri_mesh &m = s->mesh(face);
    for (const edge_segment *seg : s->edge_segments[seam]) {
        if (seg->p_begin == seg->v_begin)
            continue;
        ON_3dPoint *p = seg->p_begin;
        std::vector<int> idx3, idx2;
        for (size_t i = 0; i < m.points.size(); i++)
            if (m.points[i] == p)
                idx3.push_back((int)i);
        for (auto &kv : m.p2d_to_3d)
            if (m.points[kv.second] == p)
                idx2.push_back(kv.first);
        EXPECT_EQ(idx3.size(), 2u);
        ASSERT_EQ(idx2.size(), 2u);
        EXPECT_NE(m.p2d_to_3d[idx2[0]], m.p2d_to_3d[idx2[1]]);
        EXPECT_NE(m.points_2d[idx2[0]].x, m.points_2d[idx2[1]].x);
    }
    EXPECT_EQ(kbmtest::check_segments(*s), "");
}

// Both registrations of a seam's split point are one mesh vertex, so
// both carry the mean of the two sides' surface normals, each evaluated
// here at its own 2-D point: on the pinched prism's crease the sides
// differ (a normal from one side turned the other side's triangles
// over), on the cylinder they agree and the mean is each of them.
TEST(EdgeSampling, SeamSplitPointsCarryTheMeanOfBothSidesNormals)
{
    struct row {
        const char *what;
        std::function<void(ON_Brep &)> build;
        bool creased;
    } rows[] = {
        { "pinched prism", [](ON_Brep &b) { kbmtest::build_pinched_prism(b, 0.5, 4.0); }, true },
        { "cylinder", [](ON_Brep &b) { kontest::build_cylinder(b); }, false },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ON_Brep b;
        r.build(b);
        kbmtest::state_ptr s;
        int seam = seam_after_setup(b, &s);
        ASSERT_GE(seam, 0);
        int face = s->brep->m_E[seam].Trim(0)->FaceIndexOf();
        const ON_BrepFace &F = s->brep->m_F[face];
        face_tri_mesh &m = s->mesh(face);
        double least_cos = 1.0;
        size_t checked = 0;
        for (const edge_segment *seg : s->edge_segments[seam]) {
            if (seg->p_begin == seg->v_begin)
                continue;
            ON_3dVector side[2];
            const ON_3dVector *held[2];
            int found = 0;
            for (auto &kv : m.p2d_to_3d) {
                if (m.points[kv.second] != seg->p_begin || found == 2)
                    continue;
                const ON_2dPoint &uv = m.points_2d[kv.first];
                ON_3dPoint p;
                ASSERT_TRUE(F.SurfaceOf()->EvNormal(uv.x, uv.y, p, side[found]));
                if (F.m_bRev)
                    side[found] = -side[found];
                held[found++] = m.normals[m.normal_map.at(kv.second)];
            }
            ASSERT_EQ(found, 2);
            ON_3dVector mean = side[0] + side[1];
            ASSERT_TRUE(mean.Unitize());
            for (const ON_3dVector *n : held)
                EXPECT_LT((*n - mean).Length(), 1e-9);
            least_cos = std::min(least_cos, side[0] * side[1]);
            checked++;
        }
        EXPECT_GT(checked, 0u);
        if (r.creased)
            EXPECT_LT(least_cos, 0.5) << "the sides meet at no crease";
        else
            EXPECT_GT(least_cos, 1.0 - 1e-9);
    }
}

// The sphere's domain is about 2 x 1 in length, so the overlap pass splits
// each pole's trim (the long sides) before the singular subdivision runs;
// the subdivision still halves every pole trim's edges until there are 8,
// all of one parameter length.
TEST(EdgeSampling, SphereSingularTrimsAllMapToThePole)
{
    ON_Brep sph;
    kontest::build_sphere(sph);
    kbmtest::state_ptr s = kbmtest::make_state(sph);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    face_tri_mesh &m = s->mesh(0);
    EXPECT_TRUE(m.has_singular_trims);
    ASSERT_EQ(s->singular_trim_points[0].size(), 2u);
    EXPECT_TRUE(s->singular_trim_segs.empty());
    for (auto &kv : s->singular_trim_points[0]) {
        ON_3dPoint *pole = kv.second;
        ASSERT_TRUE(pole);
        EXPECT_EQ(s->edge_points.count(pole), 1u);
        int on_trim = 0;
        std::set<double> lengths;
        for (polygon_edge *e : m.outer_loop.poly_edges) {
            if (e->trim_index != kv.first)
                continue;
            on_trim++;
            lengths.insert(std::round((e->trim_end - e->trim_start) * 1e9));
            EXPECT_EQ(e->eseg, nullptr);
            EXPECT_EQ(kbmtest::poly_point_3d(m, m.outer_loop, e->v[0]), pole);
            EXPECT_EQ(kbmtest::poly_point_3d(m, m.outer_loop, e->v[1]), pole);
        }
        EXPECT_EQ(on_trim, 8);
        EXPECT_EQ(lengths.size(), 1u);
        // Both poles got a vertex normal along the axis, pointing out.
        ASSERT_EQ(s->singular_trim_normals[0].count(kv.first), 1u);
        ON_3dVector n = *s->singular_trim_normals[0][kv.first];
        ON_3dVector out = *pole - ON_3dPoint(1, 2, 3);
        out.Unitize();
        EXPECT_NEAR(ON_DotProduct(n, out), 1.0, 1e-9);
    }
    EXPECT_EQ(kbmtest::check_segments(*s), "");
}

TEST(EdgeSampling, SingularSubdivisionMakesEightEqualEdgesPerPole)
{
    ON_Brep sph;
    kontest::build_sphere(sph);
    kbmtest::state_ptr s = kbmtest::make_state(sph);
    ASSERT_EQ(kbmtest::setup_boundary(*s, kbmtest::AFTER_INITIAL_SPLITS), 0);
    ASSERT_EQ(s->singular_trim_segs.size(), 2u);
    s->split_singular_trims();
    EXPECT_TRUE(s->singular_trim_segs.empty());
    face_tri_mesh &m = s->mesh(0);
    for (auto &kv : s->singular_trim_points[0]) {
        std::vector<polygon_edge *> on;
        for (polygon_edge *e : m.outer_loop.poly_edges)
            if (e->trim_index == kv.first)
                on.push_back(e);
        ASSERT_EQ(on.size(), 8u);
        double len = on[0]->trim_end - on[0]->trim_start;
        for (polygon_edge *e : on) {
            EXPECT_NEAR(e->trim_end - e->trim_start, len, 1e-12);
            EXPECT_EQ(kbmtest::poly_point_3d(m, m.outer_loop, e->v[0]), kv.second);
        }
    }
    EXPECT_TRUE(m.outer_loop.closed());
}

TEST(EdgeSampling, TrimAgainstItsEdgePairsTheHalfEndingAtTheTrimEnd)
{
    // In the box every edge is used once along and once against; after a
    // split both halves' polygon edges must hold the halves' own points.
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s(brep_mesher_create(&b, nullptr));
    mesher_tolerances t;
    t.len_max_abs = 0.6;
    brep_mesher_set_tol(s.get(), &t);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    int reversed = 0;
    for (int ti = 0; ti < s->brep->m_T.Count(); ti++)
        reversed += s->brep->m_T[ti].m_bRev3d;
    EXPECT_EQ(reversed, 12);
    EXPECT_EQ(kbmtest::check_segments(*s), "");
}

TEST(EdgeSampling, EdgesThatCannotBeSampledAreRefusedBeforeBuilding)
{
    struct row {
        const char *what;
        void (*spoil)(ON_Brep &);
        const char *message;
    } rows[] = {
        { "no 3-D curve", [](ON_Brep &b) { b.m_E[3].m_c3i = -1; }, "has no 3-D curve" },
        { "zero-length control polygon",
          [](ON_Brep &b) {
              ON_3dPoint p = b.m_E[5].PointAtStart();
              delete b.m_C3[b.m_E[5].m_c3i];
              b.m_C3[b.m_E[5].m_c3i] = new ON_LineCurve(p, p);
              b.RelinkElements();
          },
          "no control polygon length" },
    };
    for (const row &r : rows) {
        ON_Brep b;
        kontest::build_box(b);
        r.spoil(b);
        kbmtest::state_ptr s = kbmtest::make_state(b);
        kbmtest::log_capture log;
        EXPECT_EQ(kbmtest::setup_boundary(*s), -1) << r.what;
        EXPECT_NE(log.text.find(r.message), std::string::npos) << r.what << ": " << log.text;
        EXPECT_TRUE(s->edge_segments.empty()) << r.what;
        EXPECT_TRUE(s->all_points.empty()) << r.what;
    }
}

TEST(EdgeSampling, RemappedTwoDimensionalPointIsLoggedAndOverwritten)
{
    ON_Brep b;
    kontest::build_box(b);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    // A singular-trim style split on a face edge maps its new 2-D point to
    // the first point's 3-D index; splitting a mapped index again reports.
    face_tri_mesh &m = s->mesh(0);
    polygon_edge *e = *m.outer_loop.poly_edges.begin();
    kbmtest::log_capture log;
    edge_segment_set halves = s->split_edge_segment(e->eseg, true, true);
    EXPECT_EQ(halves.size(), 2u);
    EXPECT_EQ(log.text.find("2d->3d mapping already exists"), std::string::npos);
    m.p2d_to_3d[(int)m.points_2d.size()] = 0; // the next 2-D index is taken
    halves = s->split_edge_segment(*halves.begin(), true, true);
    EXPECT_NE(log.text.find("0: 2d->3d mapping already exists for "), std::string::npos)
        << log.text;
    EXPECT_EQ(kbmtest::check_segments(*s), "");
}

TEST(EdgeSampling, SplitTrimParameterIsTheNearestToRounding)
{
    // Points along every edge of curved shapes, each found on both of its
    // trims: the trim parameter must land where the golden-section search
    // lands, to rounding, and no farther from the edge point.  Exact
    // trims put the surface point onto the edge point itself.
    std::unique_ptr<ON_Brep> torus(kontest::build_torus(3.0, 1.0));
    ON_Brep cyl, sph;
    kontest::build_cylinder(cyl, 1.5, 4.0);
    kontest::build_sphere(sph, ON_3dPoint(1, 2, 3), 2.0);
    std::mt19937 rng(94);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    for (const ON_Brep *b : { torus.get(), &cyl, &sph }) {
        kbmtest::state_ptr s = kbmtest::make_state(*b, 0.01);
        ASSERT_EQ(kbmtest::setup_boundary(*s, kbmtest::AFTER_INITIAL_SPLITS), 0);
        int checked = 0;
        for (auto &kv : s->edge_segments)
            for (edge_segment *seg : kv.second)
                for (polygon_edge *e : { seg->poly_edge_a, seg->poly_edge_b }) {
                    const ON_BrepTrim *trim = e ? s->brep->Trim(e->trim_index) : nullptr;
                    if (!trim || trim->m_type == ON_BrepTrim::singular)
                        continue;
                    const ON_Surface *srf = trim->SurfaceOf();
                    ON_Interval range(e->trim_start, e->trim_end);
                    const double width = std::fabs(range[1] - range[0]);
                    for (int k = 0; k < 6; k++) {
                        double a = seg->t_begin + share(rng) * (seg->t_end - seg->t_begin);
                        ON_3dPoint p = seg->curve->PointAt(a);
                        double t = 0.0, hint = range.ParameterAt(share(rng));
                        ON_2dPoint uv;
                        ASSERT_TRUE(s->find_trim_point(e, p, uv, t, k % 2 ? &hint : nullptr));
                        double ref = golden_trim_param(*trim, range, p);
                        double d = srf->PointAt(uv.x, uv.y).DistanceTo(p);
                        ON_3dPoint q = trim->PointAt(ref);
                        double dref = srf->PointAt(q.x, q.y).DistanceTo(p);
                        double scale = std::max(1.0, ON_3dVector(p.x, p.y, p.z).Length());
                        EXPECT_NEAR(t, ref, 1e-9 * width) << "edge " << seg->edge_index;
                        EXPECT_LE(d, dref + 64 * DBL_EPSILON * scale);
                        EXPECT_LT(d, 1e-12 * scale);
                        checked++;
                    }
                }
        EXPECT_GT(checked, 20);
    }
}
