// Trim R-trees and the overlap pass: which rectangles split, the bound on
// iterations, the trees after the rebuild, and a broken ring that must not
// leave deleted edges in any tree.
#include <gtest/gtest.h>

#include "boundary_check.h"
#include "boundary_fixture.h"

#include <set>

using namespace kbm;
using namespace kon;

namespace {

size_t segment_count(const brep_mesher_state &s, int edge)
{
    auto it = s.edge_segments.find(edge);
    return it == s.edge_segments.end() ? 0 : it->second.size();
}

std::multiset<polygon_edge *> tree_entries_2d(const trim_rtree_2d &t)
{
    std::multiset<polygon_edge *> out;
    trim_rtree_2d::iterator it;
    for (t.get_first(it); !t.is_null(it); t.next(it))
        out.insert(t.current(it).payload);
    return out;
}

std::multiset<polygon_edge *> tree_entries_3d(const trim_rtree_3d &t)
{
    std::multiset<polygon_edge *> out;
    trim_rtree_3d::iterator it;
    for (t.get_first(it); !t.is_null(it); t.next(it))
        out.insert(t.current(it).payload);
    return out;
}

// Every live polygon edge of every face once in the 2-D tree under its
// tight box, every one covering a segment twice in the 3-D tree, nothing
// else in either.
std::string check_trees(brep_mesher_state &s)
{
    for (int fi = 0; fi < s.brep->m_F.Count(); fi++) {
        face_tri_mesh &m = s.mesh(fi);
        std::vector<loop_polygon *> polys{ &m.outer_loop };
        for (auto &kv : m.inner_loops)
            polys.push_back(kv.second);
        std::multiset<polygon_edge *> want2, want3;
        for (loop_polygon *p : polys)
            for (polygon_edge *e : p->poly_edges) {
                want2.insert(e);
                if (e->eseg) {
                    want3.insert(e);
                    want3.insert(e);
                }
                ON_2dPoint a = p->poly_points[e->v[0]], b = p->poly_points[e->v[1]];
                if (std::fabs(e->bbox.m_min.x - (std::min(a.x, b.x) - MESH_SET_MIN)) > 1e-15 ||
                    std::fabs(e->bbox.m_max.y - (std::max(a.y, b.y) + MESH_SET_MIN)) > 1e-15)
                    return "face " + std::to_string(fi) + ": an edge's box is not tight";
            }
        if (tree_entries_2d(s.rtree_2d(fi)) != want2)
            return "face " + std::to_string(fi) + ": 2-D tree differs from its live edges";
        if (tree_entries_3d(s.rtree_3d(fi)) != want3)
            return "face " + std::to_string(fi) + ": 3-D tree differs from its covering edges";
    }
    return "";
}

} // namespace

TEST(TrimRtrees, RectanglesSplitTheirLongSidesOnlyWhenClose)
{
    // Faces of a 1 x H x 1 box: the 1 x H faces' long sides meet when
    // H < 0.505 (search reach 0.255 plus stored reach 0.25).  The halves
    // carry control points half their length inside the face, so they
    // reach 0.25 + 0.1275 and split again below that.
    struct row {
        double h;
        size_t long_segments;
    } rows[] = { { 1.0, 1 }, { 0.52, 1 }, { 0.5, 2 }, { 0.3, 4 } };
    for (const row &r : rows) {
        ON_Brep b;
        kontest::build_box(b, 1.0, r.h, 1.0);
        kbmtest::state_ptr s = kbmtest::make_state(b);
        ASSERT_EQ(kbmtest::setup_boundary(*s, kbmtest::AFTER_OVERLAP), 0);
        for (int ei = 0; ei < s->brep->m_E.Count(); ei++) {
            const ON_BrepEdge &E = s->brep->m_E[ei];
            bool is_long = std::fabs(E.PointAtStart().DistanceTo(E.PointAtEnd()) - 1.0) < 1e-12;
            size_t want = is_long ? r.long_segments : 1u;
            EXPECT_EQ(segment_count(*s, ei), want) << "H " << r.h << " edge " << ei;
        }
        EXPECT_EQ(kbmtest::check_segments(*s), "") << r.h;
    }
}

TEST(TrimRtrees, ThinFaceStopsWithinTenIterations)
{
    // A 1 x 0.001 strip: halving the long sides never makes them clear of
    // each other, so only the iteration bound ends the pass: at most 2^10
    // segments on each long edge.
    ON_Brep b;
    kontest::build_box(b, 1.0, 0.001, 1.0);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbmtest::setup_boundary(*s, kbmtest::AFTER_OVERLAP), 0);
    size_t most = 0;
    for (int ei = 0; ei < s->brep->m_E.Count(); ei++)
        most = std::max(most, segment_count(*s, ei));
    EXPECT_GT(most, 16u);
    EXPECT_LE(most, 1024u);
    EXPECT_EQ(kbmtest::check_segments(*s), "");
}

TEST(TrimRtrees, RebuiltTreesHoldExactlyTheLiveEdges)
{
    std::vector<std::function<ON_Brep *()>> builders = {
        [] {
            ON_Brep *b = new ON_Brep;
            kontest::build_box(*b);
            return b;
        },
        [] {
            ON_Brep *b = new ON_Brep;
            kontest::build_cylinder(*b);
            return b;
        },
        [] {
            ON_Brep *b = new ON_Brep;
            kontest::build_sphere(*b);
            return b;
        },
        [] { return kontest::build_torus(); },
    };
    for (size_t k = 0; k < builders.size(); k++) {
        std::unique_ptr<ON_Brep> b(builders[k]());
        kbmtest::state_ptr s = kbmtest::make_state(*b, 0.02);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0) << k;
        EXPECT_TRUE(s->broken_faces.empty()) << k;
        EXPECT_EQ(check_trees(*s), "") << "fixture " << k;
    }
}

TEST(TrimRtrees, BrokenRingFailsItsFaceAndLeavesNoDeletedEdgeInAnyTree)
{
    // The refinement splits without keeping the trees current; a ring that
    // no longer closes must not stop the rebuild of the later faces or of
    // the 3-D trees, which the sampler searches next.
    ON_Brep b;
    kontest::build_cylinder(b);
    kbmtest::state_ptr s = kbmtest::make_state(b, 0.01);
    ASSERT_EQ(kbmtest::setup_boundary(*s, kbmtest::AFTER_OVERLAP), 0);
    s->refine_curved_edges();
    s->grade_curved_edges();
    s->refine_linear_edges();
    s->split_singular_trims();
    // Face 0's ring loses one link.
    polygon_edge *e = *s->mesh(0).outer_loop.poly_edges.begin();
    polygon_edge *after = e->next;
    e->next = nullptr;
    after->prev = nullptr;
    kbmtest::log_capture log;
    EXPECT_FALSE(s->finalize_2d_rtrees());
    EXPECT_EQ(s->broken_faces, std::set<int>{ 0 });
    EXPECT_NE(log.text.find("finalize_2d_rtrees: ERROR!"), std::string::npos);
    EXPECT_EQ(check_trees(*s), "");
    e->next = after;
    after->prev = e;
    for (int fi = 0; fi < s->brep->m_F.Count(); fi++)
        s->sample_face_surface(fi);
}

TEST(TrimRtrees, FacePolyedgesListsLoopsInRingOrderAndResetsMarks)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    for (polygon_edge *e : s->mesh(2).outer_loop.poly_edges)
        e->split_status = 2;
    std::vector<polygon_edge *> list = s->cdt_face_polyedges(2);
    ASSERT_EQ(list.size(), 4u);
    for (size_t k = 0; k < list.size(); k++) {
        EXPECT_EQ(list[k]->split_status, 0);
        EXPECT_EQ(list[k]->next, list[(k + 1) % list.size()]);
    }
    // A ring whose links run in a circle short of its edges stops.
    list[2]->next = list[1];
    kbmtest::log_capture log;
    EXPECT_LE(s->cdt_face_polyedges(2).size(), 4u);
    EXPECT_NE(log.text.find("cdt_face_polyedges: ERROR! encountered infinite loop"),
              std::string::npos);
    list[2]->next = list[3];
}

TEST(TrimRtrees, EdgesWithoutFiniteBoxesStayOutOfTheTrees)
{
    // A stored B-rep can put unset or huge parameters into its trims: the
    // tree's quadratic split needs finite volumes, so such an edge is
    // simply not indexed; the others still are.
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    loop_polygon &poly = s->mesh(0).outer_loop;
    trim_rtree_2d &tree = s->rtree_2d(0);
    int before = tree.count();
    for (double bad : { ON_UNSET_VALUE, 1e308, std::nan("") }) {
        std::vector<polygon_edge *> edges(poly.poly_edges.begin(), poly.poly_edges.end());
        ON_2dPoint keep = poly.poly_points[edges[0]->v[0]];
        poly.poly_points[edges[0]->v[0]] = ON_2dPoint(bad, -bad);
        for (int k = 0; k < 40; k++)
            s->rtree2d_add_trim_edge(edges[0], k % 2 == 0);
        EXPECT_EQ(tree.count(), before) << bad;
        // Finite edges keep going in (enough to split nodes).
        for (int k = 0; k < 40; k++)
            s->rtree2d_add_trim_edge(edges[1], true);
        EXPECT_EQ(tree.count(), before + 40) << bad;
        for (int k = 0; k < 40; k++)
            s->rtree2d_remove_trim_edge(edges[1]);
        poly.poly_points[edges[0]->v[0]] = keep;
    }
}
