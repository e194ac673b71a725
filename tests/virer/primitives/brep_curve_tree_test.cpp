// The curve tree of a face: circular trims cut at their extremes into
// pieces monotone in u and v, straight trims cut at their spans, the faces
// across the edges, the estimates of a piece's v and u against the circle
// itself, and the segment test's orientation.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "brep_test_shapes.h"
#include "virer/primitives/brep/brep_curve_tree.h"

using namespace kon;

namespace {

struct TreeOf {
    ON_Brep *brep;
    trim_curve_tree *tree;
    TreeOf(ON_Brep *b, int fi = 0) : brep(b), tree(brep_curve_tree_new(*b->Face(fi)))
    {}
    ~TreeOf()
    {
        brep_curve_tree_free(tree);
        delete brep;
    }
};

/* u and v never turn back along the piece (dense samples). */
void expect_monotone(const trim_curve_node *s)
{
    const int n = 64;
    int su = 0, sv = 0;
    ON_3dPoint prev = s->curve->PointAt(s->t[0]);
    for (int i = 1; i <= n; i++) {
        ON_3dPoint p = s->curve->PointAt(s->t[0] + (s->t[1] - s->t[0]) * i / n);
        double du = p.x - prev.x, dv = p.y - prev.y;
        int cu = du > 1e-9 ? 1 : (du < -1e-9 ? -1 : 0);
        int cv = dv > 1e-9 ? 1 : (dv < -1e-9 ? -1 : 0);
        if (cu && su)
            EXPECT_EQ(cu, su) << "u turns inside [" << s->t[0] << ", " << s->t[1] << "]";
        if (cv && sv)
            EXPECT_EQ(cv, sv) << "v turns inside [" << s->t[0] << ", " << s->t[1] << "]";
        if (cu)
            su = cu;
        if (cv)
            sv = cv;
        prev = p;
    }
}

bool has_end_near(const trim_curve_tree *t, double x, double y)
{
    for (const trim_curve_node *s : t->sorted_leaves) {
        if (s->start.DistanceTo(ON_3dPoint(x, y, 0)) < 1e-4 ||
            s->end.DistanceTo(ON_3dPoint(x, y, 0)) < 1e-4)
            return true;
    }
    return false;
}

} // namespace

TEST(BrepCurveTree, CircleIsCutAtItsFourExtremesIntoMonotonePieces)
{
    const double starts[] = { 0.0, 0.5235987755982988, 2.0, -1.1 };
    for (double st : starts) {
        SCOPED_TRACE(st);
        const double cx = 2.0, cy = -1.0, r = 3.0;
        TreeOf t(brepshape::disc_plate(cx, cy, r, st));
        ASSERT_GE(t.tree->sorted_leaves.size(), 4u);
        for (const trim_curve_node *s : t.tree->sorted_leaves) {
            ASSERT_TRUE(s->is_segment);
            EXPECT_EQ(s->curve, t.brep->m_T[0].TrimCurveOf());
            EXPECT_EQ(s->face, t.brep->Face(0));
            EXPECT_FALSE(s->inner_loop);
            EXPECT_EQ(s->adj_face_index, -1); /* a boundary edge */
            expect_monotone(s);
            /* the end points lie on the circle, in the plane z = 0 */
            EXPECT_NEAR(s->start.DistanceTo(ON_3dPoint(cx, cy, 0)), r, 1e-9);
            EXPECT_EQ(s->start.z, 0.0);
        }
        EXPECT_TRUE(has_end_near(t.tree, cx - r, cy));
        EXPECT_TRUE(has_end_near(t.tree, cx + r, cy));
        EXPECT_TRUE(has_end_near(t.tree, cx, cy - r));
        EXPECT_TRUE(has_end_near(t.tree, cx, cy + r));
        /* sorted by the smaller x of the end points */
        for (size_t i = 1; i < t.tree->sorted_leaves.size(); i++)
            EXPECT_LE(std::min(t.tree->sorted_leaves[i - 1]->start.x,
                               t.tree->sorted_leaves[i - 1]->end.x),
                      std::min(t.tree->sorted_leaves[i]->start.x, t.tree->sorted_leaves[i]->end.x));
    }
}

TEST(BrepCurveTree, EstimatesFollowTheCircle)
{
    const double cx = 1.0, cy = 2.0, r = 4.0;
    TreeOf t(brepshape::disc_plate(cx, cy, r, 0.3));
    for (const trim_curve_node *s : t.tree->sorted_leaves) {
        bool upper = s->start.y + s->end.y > 2 * cy;
        bool right = s->start.x + s->end.x > 2 * cx;
        for (int i = 1; i < 8; i++) {
            double u = s->u_range[0] + (s->u_range[1] - s->u_range[0]) * i / 8.0;
            double h = sqrt(std::max(0.0, r * r - (u - cx) * (u - cx)));
            EXPECT_NEAR(getCurveEstimateOfV(s, u, 1e-9), upper ? cy + h : cy - h, 1e-6);
            double v = s->v_range[0] + (s->v_range[1] - s->v_range[0]) * i / 8.0;
            double w = sqrt(std::max(0.0, r * r - (v - cy) * (v - cy)));
            EXPECT_NEAR(getCurveEstimateOfU(s, v, 1e-9), right ? cx + w : cx - w, 1e-6);
        }
    }
}

/* The segment test a hair's breadth either side of a circle's pieces:
 * the answer is whether the point lies outside the circle, and dist the
 * piece's height above the point, both from the circle itself. */
TEST(BrepCurveTree, SegmentTestBesideACurvedTrim)
{
    const double cx = 1.0, cy = 2.0, r = 4.0;
    TreeOf t(brepshape::disc_plate(cx, cy, r, 0.3));
    int checked = 0;
    for (const trim_curve_node *s : t.tree->sorted_leaves) {
        bool upper = s->start.y + s->end.y > 2 * cy;
        for (int i = 1; i < 8; i++) {
            double u = s->u_range[0] + (s->u_range[1] - s->u_range[0]) * i / 8.0;
            double h = sqrt(r * r - (u - cx) * (u - cx));
            double v = upper ? cy + h : cy - h;
            for (double off : { 1e-4, 6e-4, -1e-4, -6e-4 }) {
                double y = v + off, dist = 99;
                bool outside = hypot(u - cx, y - cy) > r;
                EXPECT_EQ(s->is_trimmed(ON_3dPoint(u, y, 0), dist), outside)
                    << u << ", " << y << (upper ? " under the upper arc" : " over the lower arc");
                EXPECT_NEAR(dist, -off, 1e-6) << u << ", " << y;
                checked++;
            }
        }
    }
    EXPECT_GE(checked, 4 * 7 * 4);
}

TEST(BrepCurveTree, StraightTrimsAreCutAtEverySpan)
{
    /* a rectangle whose bottom side is a polyline of three collinear
       pieces: five segments in all */
    std::vector<ON_3dPoint> pts = { ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(2.5, 0, 0),
                                    ON_3dPoint(4, 0, 0), ON_3dPoint(4, 3, 0), ON_3dPoint(0, 3, 0) };
    TreeOf t(brepshape::polygon_plate(pts, 0, 3));
    ASSERT_EQ(t.tree->sorted_leaves.size(), 6u);
    int vertical = 0, horizontal = 0;
    for (const trim_curve_node *s : t.tree->sorted_leaves) {
        vertical += s->vertical;
        horizontal += s->horizontal;
        EXPECT_EQ(s->slope, 0.0);
        EXPECT_NEAR(s->diag, s->start.DistanceTo(s->end), 1e-12);
    }
    EXPECT_EQ(vertical, 2);
    EXPECT_EQ(horizontal, 4);
    /* a slanted side: slope and direction */
    std::vector<ON_3dPoint> tri = { ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0), ON_3dPoint(0, 2, 0) };
    TreeOf t2(brepshape::polygon_plate(tri));
    ASSERT_EQ(t2.tree->sorted_leaves.size(), 3u);
    int slanted = 0;
    for (const trim_curve_node *s : t2.tree->sorted_leaves) {
        if (!s->vertical && !s->horizontal) {
            slanted++;
            /* counter-clockwise: from (4, 0) back to (0, 2) */
            EXPECT_FALSE(s->x_increasing);
            EXPECT_NEAR(s->slope, -0.5, 1e-12);
        }
    }
    EXPECT_EQ(slanted, 1);
}

TEST(BrepCurveTree, TrimsKnowTheFaceAcrossTheirEdge)
{
    /* the box fixture's faces, corners counter-clockwise from outside */
    const std::vector<std::vector<int>> quads = { { 0, 3, 2, 1 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 },
                                                  { 1, 2, 6, 5 }, { 2, 3, 7, 6 }, { 3, 0, 4, 7 } };
    std::unique_ptr<ON_Brep> box(brepshape::box(1, 2, 3));
    for (int fi = 0; fi < 6; fi++) {
        trim_curve_tree *tree = brep_curve_tree_new(*box->Face(fi));
        std::vector<int> got, want;
        for (const trim_curve_node *s : tree->sorted_leaves)
            got.push_back(s->adj_face_index);
        for (int k = 0; k < 4; k++) {
            int a = quads[fi][k], b = quads[fi][(k + 1) % 4];
            for (int g = 0; g < 6; g++) {
                if (g == fi)
                    continue;
                const std::vector<int> &q = quads[g];
                if (std::find(q.begin(), q.end(), a) != q.end() &&
                    std::find(q.begin(), q.end(), b) != q.end())
                    want.push_back(g);
            }
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "face " << fi;
        brep_curve_tree_free(tree);
    }
}

TEST(BrepCurveTree, SegmentTestAnswersByDirectionAndSide)
{
    /* the square [0, 2]^2 counter-clockwise: bottom runs +u, top -u */
    std::vector<ON_3dPoint> sq = { ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 2, 0),
                                   ON_3dPoint(0, 2, 0) };
    TreeOf t(brepshape::polygon_plate(sq));
    const trim_curve_node *top = nullptr, *bottom = nullptr, *side = nullptr;
    for (const trim_curve_node *s : t.tree->sorted_leaves) {
        if (s->horizontal && s->start.y > 1)
            top = s;
        else if (s->horizontal)
            bottom = s;
        else
            side = s;
    }
    ASSERT_TRUE(top && bottom && side);
    EXPECT_FALSE(top->x_increasing);
    EXPECT_TRUE(bottom->x_increasing);
    EXPECT_TRUE(side->vertical);
    EXPECT_FALSE(side->x_increasing); /* never decides inside or outside */
    struct Case {
        const trim_curve_node *seg;
        double x, y;
        bool trimmed;
        double dist;
    } cases[] = {
        { top, 0.5, 1.5, false, 0.5 },     /* below the top: inside */
        { top, 0.5, 2.5, true, -0.5 },     /* above it: outside */
        { top, 1.0, 2.0, false, 0.0 },     /* on it: its own answer */
        { bottom, 0.5, -1.0, true, 1.0 },  /* below the bottom: outside */
        { bottom, 0.5, 1.0, false, -1.0 }, /* above it: inside */
        { top, 3.0, 1.0, false, -1.0 },    /* outside its u range: `trimmed` */
    };
    for (const Case &c : cases) {
        double d = 99;
        EXPECT_EQ(c.seg->is_trimmed(ON_3dPoint(c.x, c.y, 0), d), c.trimmed) << c.x << "," << c.y;
        EXPECT_NEAR(d, c.dist, 1e-9) << c.x << "," << c.y;
    }
}

TEST(BrepCurveTree, QueriesAndIndexesAgreeWithTheSortedSegments)
{
    TreeOf t(brepshape::disc_plate(0, 0, 2));
    std::list<trim_curve_node *> above;
    /* the vertical line u = 0.5 meets the circle twice, both above a
       point below the disc; only the upper piece is above its centre */
    t.tree->leaves_above_point(ON_2dPoint(0.5, -3.0), 1e-6, above);
    ASSERT_EQ(above.size(), 2u);
    std::list<trim_curve_node *> above_centre;
    t.tree->leaves_above_point(ON_2dPoint(0.5, 0.0), 1e-6, above_centre);
    ASSERT_EQ(above_centre.size(), 1u);
    EXPECT_GT(above_centre.front()->start.y, 0.0);
    std::list<trim_curve_node *> right;
    t.tree->leaves_right_of_point(ON_2dPoint(-3.0, 1.9), 1e-6, right);
    EXPECT_EQ(right.size(), 2u);
    right.clear();
    t.tree->leaves_right_of_point(ON_2dPoint(0.0, 1.9), 1e-6, right);
    EXPECT_EQ(right.size(), 1u);
    std::vector<int> idx;
    ASSERT_TRUE(t.tree->leaf_indexes(above, idx));
    std::list<trim_curve_node *> back;
    ASSERT_TRUE(t.tree->leaves_at_indexes(idx, back));
    EXPECT_EQ(back, above);
    std::vector<int> bad = { (int)t.tree->sorted_leaves.size() };
    EXPECT_FALSE(t.tree->leaves_at_indexes(bad, back));
    EXPECT_TRUE(back.empty());
    trim_curve_node stranger;
    std::list<trim_curve_node *> foreign = { &stranger };
    EXPECT_FALSE(t.tree->leaf_indexes(foreign, idx));
}
