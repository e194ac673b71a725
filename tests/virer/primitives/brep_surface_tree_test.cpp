// The surface tree of a face: splits at interior knots before shape,
// patches never left long and thin, leaves that tile the parameter box,
// trimmed subtrees dropped, the point-in-face test of the leaves against a
// brute-force crossing count of densely sampled trims, faces without trims,
// and the ray's box test.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "brep_test_shapes.h"
#include "virer/primitives/brep/brep_surface_tree.h"

using namespace kon;

namespace {

void leaves_of(const bv_node *n, std::vector<const bv_node *> &out)
{
    if (n->is_leaf()) {
        out.push_back(n);
        return;
    }
    for (const bv_node *c : n->children->nodes)
        leaves_of(c, out);
}

struct Tree {
    std::unique_ptr<ON_Brep> brep;
    face_bv_tree *tree;
    Tree(ON_Brep *b, bool remove_trimmed = true, int fi = 0)
        : brep(b), tree(face_bv_tree_new(*b->Face(fi), remove_trimmed, 8, 0.005))
    {}
    ~Tree()
    {
        face_bv_tree_free(tree, true);
    }
    std::vector<const bv_node *> leaves() const
    {
        std::vector<const bv_node *> l;
        if (tree->root)
            leaves_of(tree->root, l);
        return l;
    }
};

/* A flat bilinear-in-v, degree-1-in-u NURBS sheet over the given u knots
   (v over [0, 1]), lying in z = 0 with x = u and y = v * height. */
ON_NurbsSurface *sheet_surface(const std::vector<double> &uknots, double height = 1.0)
{
    int n = (int)uknots.size(); /* order 2: cv count = knot count */
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, n, 2);
    for (int i = 0; i < n; i++)
        s->SetKnot(0, i, uknots[i]);
    s->SetKnot(1, 0, 0.0);
    s->SetKnot(1, 1, 1.0);
    for (int i = 0; i < n; i++) {
        s->SetCV(i, 0, ON_3dPoint(uknots[i], 0, 0));
        s->SetCV(i, 1, ON_3dPoint(uknots[i], height, 0));
    }
    return s;
}

ON_Brep *sheet(const std::vector<double> &uknots, double height = 1.0)
{
    ON_NurbsSurface *s = sheet_surface(uknots, height);
    ON_Brep *b = ON_Brep::New();
    int si = b->AddSurface(s);
    b->NewFace(si); /* no loops: bounded by the surface's domain */
    return b;
}

std::vector<double> u_breaks(const std::vector<const bv_node *> &leaves)
{
    std::vector<double> b;
    for (const bv_node *l : leaves) {
        b.push_back(l->u.Min());
        b.push_back(l->u.Max());
    }
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

double leaf_area(const std::vector<const bv_node *> &leaves)
{
    double a = 0;
    for (const bv_node *l : leaves)
        a += fabs(l->u.Length() * l->v.Length());
    return a;
}

/* Dense polylines of every trim of the face, in parameters. */
std::vector<std::vector<ON_3dPoint>> trim_polylines(const ON_BrepFace &f)
{
    std::vector<std::vector<ON_3dPoint>> out;
    for (int li = 0; li < f.LoopCount(); li++) {
        const ON_BrepLoop *l = f.Loop(li);
        for (int k = 0; k < l->TrimCount(); k++) {
            const ON_Curve *c = l->Trim(k)->TrimCurveOf();
            ON_Interval d = c->Domain();
            std::vector<ON_3dPoint> pl;
            for (int i = 0; i <= 2000; i++)
                pl.push_back(c->PointAt(d.ParameterAt(i / 2000.0)));
            out.push_back(pl);
        }
    }
    return out;
}

/* Crossing number of a ray towards +u from p; and the distance from p to
   the polylines. */
bool inside_by_crossings(const std::vector<std::vector<ON_3dPoint>> &pls, double x, double y,
                         double *band)
{
    int crossings = 0;
    double best = 1e300;
    for (const std::vector<ON_3dPoint> &pl : pls) {
        for (size_t i = 1; i < pl.size(); i++) {
            const ON_3dPoint &a = pl[i - 1], &b = pl[i];
            if ((a.y > y) != (b.y > y)) {
                double xc = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (xc > x)
                    crossings++;
            }
            double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            double t = l2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / l2 : 0;
            t = std::max(0.0, std::min(1.0, t));
            best = std::min(best, hypot(a.x + t * dx - x, a.y + t * dy - y));
        }
    }
    *band = best;
    return crossings % 2 == 1;
}

const bv_node *leaf_at(const std::vector<const bv_node *> &leaves, double x, double y)
{
    for (const bv_node *l : leaves) {
        if (l->u.Min() <= x && x <= l->u.Max() && l->v.Min() <= y && y <= l->v.Max())
            return l;
    }
    return nullptr;
}

/* Every grid point of the face's parameter box outside the 0.005 band of
   the trims: the tree's answer (no leaf: outside) against the crossings. */
void expect_point_in_face_matches(const Tree &t, double lo_x, double hi_x, double lo_y, double hi_y,
                                  int n = 80)
{
    std::vector<std::vector<ON_3dPoint>> pls = trim_polylines(*t.brep->Face(0));
    std::vector<const bv_node *> leaves = t.leaves();
    int inside = 0, outside = 0, wrong = 0;
    for (int i = 0; i <= n; i++) {
        for (int j = 0; j <= n; j++) {
            double x = lo_x + (hi_x - lo_x) * (i + 0.37) / (n + 1);
            double y = lo_y + (hi_y - lo_y) * (j + 0.61) / (n + 1);
            double band;
            bool want = inside_by_crossings(pls, x, y, &band);
            if (band < 0.005)
                continue;
            const bv_node *l = leaf_at(leaves, x, y);
            bool got = false;
            if (l) {
                const trim_curve_node *closest = nullptr;
                double cd;
                got = !l->is_trimmed(ON_2dPoint(x, y), &closest, &cd, 0.005);
                EXPECT_EQ(l->face, t.brep->Face(0));
            }
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "point (" << x << ", " << y << ") inside " << want;
            (want ? inside : outside)++;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 0);
}

} // namespace

TEST(BrepSurfaceTree, SplitsAtInteriorKnotsBeforeShape)
{
    struct Case {
        std::vector<double> knots;
        std::vector<double> breaks;
    } cases[] = {
        { { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3, 4 } },
        /* uneven knots: the middle one of the three inside (1.5) first */
        { { 0, 0.75, 1.5, 3, 4 }, { 0, 0.75, 1.5, 3, 4 } },
    };
    for (const Case &c : cases) {
        Tree t(sheet(c.knots, 1.0));
        std::vector<const bv_node *> leaves = t.leaves();
        std::vector<double> b = u_breaks(leaves);
        for (double k : c.breaks)
            EXPECT_TRUE(std::find(b.begin(), b.end(), k) != b.end()) << "no break at " << k;
        /* the root's first split is at the middle interior knot */
        ASSERT_EQ(t.tree->root->children->nodes.size(), 2u);
        EXPECT_EQ(t.tree->root->children->nodes[0]->u.Max(), c.knots[2]);
        EXPECT_NEAR(leaf_area(leaves), 4.0, 1e-12);
        for (const bv_node *l : leaves) {
            EXPECT_FALSE(l->trimmed);
            EXPECT_FALSE(l->check_trim);
            EXPECT_EQ(l->face, t.brep->Face(0));
        }
    }
}

TEST(BrepSurfaceTree, LongThinPatchesAreNeverLeavesByFlatness)
{
    /* one flat span, u over [0, w], v over [0, 1] */
    struct Case {
        double width;
        bool fits; /* halving reaches a ratio inside (0.2, 5) */
    } cases[] = {
        { 30.0, true },  /* 15, 7.5, 3.75 */
        { 40.0, false }, /* 20, 10, 5: at 5 it is cut across, so never fits */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        Tree t(sheet({ 0, c.width }, 1.0));
        std::vector<const bv_node *> leaves = t.leaves();
        ASSERT_GT(leaves.size(), 1u);
        for (const bv_node *l : leaves) {
            double r = l->u.Length() / l->v.Length();
            if (c.fits) {
                EXPECT_LT(r, 5.0);
                EXPECT_GT(r, 0.2);
            } else {
                EXPECT_GE(r, 5.0);
            }
        }
        EXPECT_NEAR(leaf_area(leaves), c.width, 1e-9);
    }
}

TEST(BrepSurfaceTree, FlatFacesGetThicknessAndLeavesTheTolerance)
{
    Tree t(sheet({ 0, 1 }, 1.0));
    std::vector<const bv_node *> leaves = t.leaves();
    ASSERT_EQ(leaves.size(), 1u);
    const ON_BoundingBox &b = leaves[0]->bbox;
    EXPECT_NEAR(b.m_min.z, -0.006, 1e-12);
    EXPECT_NEAR(b.m_max.z, 0.006, 1e-12);
    EXPECT_NEAR(b.m_min.x, -0.005, 1e-12);
    EXPECT_NEAR(b.m_max.y, 1.005, 1e-12);
}

/* Trims ending a rounding error past the surface's domain, far from the
   origin: every node is boxed over the part of the sheet that exists;
   trims wholly off the domain leave nothing to box and no tree. */
TEST(BrepSurfaceTree, TrimsPastTheDomainBoxOnlyTheSheet)
{
    struct Case {
        double u0, u1, v0, v1; /* the rectangle of trims */
        bool tree;
    } cases[] = {
        { 100 - 1.5e-14, 101, 0, 1, true }, /* one unit in the last place */
        { 100 - 1e-12, 101 + 1e-12, -1e-12, 1 + 1e-12, true },
        { 100.25, 101 + 3e-14, -4e-16, 0.5, true },
        { 200, 201, 0, 1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u0);
        const ON_2dPoint p[4] = { ON_2dPoint(c.u0, c.v0), ON_2dPoint(c.u1, c.v0),
                                  ON_2dPoint(c.u1, c.v1), ON_2dPoint(c.u0, c.v1) };
        std::vector<ON_Curve *> loop;
        for (int k = 0; k < 4; k++)
            loop.push_back(new ON_LineCurve(p[k], p[(k + 1) % 4]));
        Tree t(brepshape::face_with_trims(sheet_surface({ 100, 100.5, 101 }), loop));
        if (!c.tree) {
            EXPECT_EQ(t.tree->root, nullptr);
            continue;
        }
        ASSERT_NE(t.tree->root, nullptr);
        std::vector<const bv_node *> all = { t.tree->root };
        for (size_t i = 0; i < all.size(); i++)
            for (const bv_node *k : all[i]->children->nodes)
                all.push_back(k);
        for (const bv_node *n : all) {
            ASSERT_TRUE(n->bbox.IsValid());
            EXPECT_GE(n->bbox.m_min.x, 100 - 0.0051);
            EXPECT_LE(n->bbox.m_max.x, 101 + 0.0051);
            EXPECT_GE(n->bbox.m_min.y, -0.0051);
            EXPECT_LE(n->bbox.m_max.y, 1.0051);
        }
        const ON_BoundingBox &r = t.tree->root->bbox;
        EXPECT_NEAR(r.m_min.x, fmax(c.u0, 100) - 0.005, 1e-9);
        EXPECT_NEAR(r.m_max.x, 101.005, 1e-9);
        EXPECT_NEAR(r.m_max.y, fmin(c.v1, 1) + 0.005, 1e-9);
        EXPECT_FALSE(t.leaves().empty());
    }
}

TEST(BrepSurfaceTree, LeavesSeedOnTheSurface)
{
    std::unique_ptr<ON_Brep> keep(brepshape::sphere(ON_3dPoint(1, 2, 3), 10));
    face_bv_tree *tree = face_bv_tree_new(*keep->Face(0), true, 8, 0.005);
    std::vector<const bv_node *> leaves;
    leaves_of(tree->root, leaves);
    ASSERT_GT(leaves.size(), 8u);
    for (const bv_node *l : leaves) {
        EXPECT_NEAR(l->estimate.DistanceTo(ON_3dPoint(1, 2, 3)), 10.0, 1e-9);
        ON_3dVector radial = (l->estimate - ON_3dPoint(1, 2, 3)) / 10.0;
        EXPECT_NEAR(radial * l->normal, 1.0, 1e-6);
        EXPECT_TRUE(l->bbox.IsPointIn(l->estimate));
        EXPECT_FALSE(l->trimmed);
    }
    face_bv_tree_free(tree, true);
}

TEST(BrepSurfaceTree, PointInFaceMatchesCrossingsOfTheTrims)
{
    {
        SCOPED_TRACE("disc");
        Tree t(brepshape::disc_plate(1.0, -2.0, 3.0, 0.4));
        expect_point_in_face_matches(t, -2.5, 4.5, -5.5, 1.5);
    }
    {
        SCOPED_TRACE("concave polygon");
        std::vector<ON_3dPoint> star;
        for (int k = 0; k < 10; k++) {
            double a = k * ON_PI / 5, r = k % 2 ? 1.5 : 4.0;
            star.push_back(ON_3dPoint(r * cos(a), r * sin(a), 0));
        }
        Tree t(brepshape::polygon_plate(star));
        expect_point_in_face_matches(t, -4.2, 4.2, -4.2, 4.2);
    }
    {
        SCOPED_TRACE("square with a round hole");
        std::vector<ON_3dPoint> sq = { ON_3dPoint(-4, -4, 0), ON_3dPoint(4, -4, 0),
                                       ON_3dPoint(4, 4, 0), ON_3dPoint(-4, 4, 0) };
        ON_Brep *b = brepshape::polygon_plate(sq);
        ON_SimpleArray<ON_Curve *> hole;
        hole.Append(brepshape::circle_curve(0.5, -0.5, 2.0, 1.0));
        ASSERT_TRUE(b->NewPlanarFaceLoop(0, ON_BrepLoop::inner, hole, false));
        Tree t(b);
        expect_point_in_face_matches(t, -4.5, 4.5, -4.5, 4.5);
    }
}

/* Inside the band where the shot keeps near-edge hits anyway, the leaves
 * still answer which side of a curved trim a point lies on: points a few
 * ten-thousandths off a circle all round it, against the circle itself. */
TEST(BrepSurfaceTree, PointsJustBesideACurvedTrimAreOnTheirSide)
{
    struct Circle {
        const char *what;
        std::function<ON_Brep *()> make;
        double cx, cy, r;
        bool hole; /* the face lies outside the circle */
    } circles[] = {
        { "disc", [] { return brepshape::disc_plate(1.0, -2.0, 3.0, 0.4); }, 1.0, -2.0, 3.0, false },
        { "round hole in a square",
          [] {
              std::vector<ON_3dPoint> sq = { ON_3dPoint(-4, -4, 0), ON_3dPoint(4, -4, 0), ON_3dPoint(4, 4, 0),
                                             ON_3dPoint(-4, 4, 0) };
              ON_Brep *b = brepshape::polygon_plate(sq);
              ON_SimpleArray<ON_Curve *> hole;
              hole.Append(brepshape::circle_curve(0.5, -0.5, 2.0, 1.0));
              b->NewPlanarFaceLoop(0, ON_BrepLoop::inner, hole, false);
              return b;
          },
          0.5, -0.5, 2.0, true },
    };
    for (const Circle &c : circles) {
        SCOPED_TRACE(c.what);
        Tree t(c.make());
        ASSERT_EQ(t.brep->m_L.Count(), c.hole ? 2 : 1);
        std::vector<const bv_node *> leaves = t.leaves();
        int wrong = 0, checked = 0;
        for (double off : { 1e-4, 4e-4, 1.5e-3, 4e-3 })
            for (double side : { -1.0, 1.0 })
                for (int k = 0; k < 72; k++) {
                    double a = 2 * M_PI * (k + 0.29) / 72;
                    double rr = c.r + side * off;
                    double x = c.cx + rr * cos(a), y = c.cy + rr * sin(a);
                    bool want = (side < 0) != c.hole;
                    const bv_node *l = leaf_at(leaves, x, y);
                    bool got = false;
                    if (l) {
                        const trim_curve_node *closest = nullptr;
                        double cd;
                        got = !l->is_trimmed(ON_2dPoint(x, y), &closest, &cd, 0.005);
                    }
                    checked++;
                    if (got != want && wrong++ < 5)
                        ADD_FAILURE() << "point (" << x << ", " << y << ") at " << side * off
                                      << " from the circle: inside the face " << got;
                }
        EXPECT_EQ(wrong, 0) << "of " << checked;
    }
}

/* A cap of the sphere r = 10: its parameters cut by a circle of radius
   0.5 about (1, 0.2). */
ON_Brep *sphere_cap()
{
    return brepshape::face_with_trims(brepshape::sphere_surface(ON_3dPoint(0, 0, 0), 10),
                                      { brepshape::circle_curve(1.0, 0.2, 0.5, 0.3) });
}

TEST(BrepSurfaceTree, TrimmedSubtreesAreDroppedOnlyWhenAsked)
{
    Tree kept(sphere_cap(), false);
    Tree dropped(sphere_cap(), true);
    std::vector<const bv_node *> all = kept.leaves(), some = dropped.leaves();
    EXPECT_LT(some.size(), all.size());
    for (const bv_node *l : some)
        EXPECT_FALSE(l->trimmed);
    /* without trimming the leaves tile the trim's parameter box */
    ON_BoundingBox pbox;
    ASSERT_TRUE(kept.brep->m_T[0].GetBoundingBox(pbox));
    EXPECT_NEAR(leaf_area(all), (pbox.m_max.x - pbox.m_min.x) * (pbox.m_max.y - pbox.m_min.y),
                1e-9);
    EXPECT_EQ(kept.tree->ctree, nullptr);
    ASSERT_NE(dropped.tree->ctree, nullptr);
    /* the kept leaves of the trimmed tree still cover the whole disc */
    for (int i = 0; i < 400; i++) {
        double a = i * 0.1, r = 0.49 * ((i * 37) % 100) / 100.0;
        EXPECT_NE(leaf_at(some, 1.0 + r * cos(a), 0.2 + r * sin(a)), nullptr);
    }
    SCOPED_TRACE("point in face on the sphere");
    expect_point_in_face_matches(dropped, 0.45, 1.55, -0.35, 0.75, 60);
}

TEST(BrepSurfaceTree, RayBoxTestIncludesBoundsAndBoxesBehind)
{
    ON_BoundingBox box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    bv_node *n = bv_node_new(box, nullptr, nullptr);
    struct Case {
        ON_3dPoint o;
        ON_3dVector d;
        bool hit;
    } cases[] = {
        { ON_3dPoint(0, 0.5, -5), ON_3dVector(0, 0, 1), true },          /* on the x bound */
        { ON_3dPoint(1, 1, -5), ON_3dVector(0, 0, 1), true },            /* on an edge */
        { ON_3dPoint(1 + 1e-12, 0.5, -5), ON_3dVector(0, 0, 1), false }, /* just outside */
        { ON_3dPoint(0.5, 0.5, 5), ON_3dVector(0, 0, 1), true },         /* box behind */
        { ON_3dPoint(-1, -1, -1), ON_3dVector(1, 1, 1).UnitVector(), true },
        { ON_3dPoint(-1, 0, -1), ON_3dVector(1, 0, -1).UnitVector(), false },
    };
    for (const Case &c : cases) {
        std::vector<const bv_node *> leaves;
        EXPECT_EQ(n->collect_hit_leaves(c.o, c.d, leaves), c.hit);
        EXPECT_EQ(leaves.size(), c.hit ? 1u : 0u);
    }
    n->trimmed = true; /* a trimmed leaf is never listed */
    std::vector<const bv_node *> none;
    EXPECT_FALSE(n->collect_hit_leaves(ON_3dPoint(0.5, 0.5, -5), ON_3dVector(0, 0, 1), none));
    EXPECT_TRUE(none.empty());
    bv_node_free(n);
}

/* A bicubic face over spans x spans unit knot spans whose control points
   are scattered at random in [-100, 100]^3: split at its knots, every
   span is still far from flat, so each starts a full subdivision by
   shape of its own. */
namespace {

ON_Brep *wild_face(int spans, unsigned seed)
{
    const int order = 4, ncv = spans + 3;
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, order, order, ncv, ncv);
    for (int d = 0; d < 2; d++)
        for (int i = 0; i < ncv + order - 2; i++)
            s->SetKnot(d, i, (double)std::min(std::max(i - (order - 2), 0), spans));
    for (int i = 0; i < ncv; i++) {
        for (int j = 0; j < ncv; j++) {
            double c[3];
            for (double &x : c) {
                seed = seed * 1103515245u + 12345u;
                x = ((seed >> 8) & 0xffff) / 65535.0 * 200.0 - 100.0;
            }
            s->SetCV(i, j, ON_3dPoint(c[0], c[1], c[2]));
        }
    }
    ON_Brep *b = ON_Brep::New();
    b->NewFace(b->AddSurface(s));
    return b;
}

long node_count(const bv_node *n)
{
    long c = 1;
    for (const bv_node *k : n->children->nodes)
        c += node_count(k);
    return c;
}

} // namespace

/* Split at knots and then by shape, such faces once grew a tree of the
   product of both phases (4^d leaves per knot patch).  The build now
   stops splitting at its node budget: the tree stays within the bound
   and still covers the whole face with boxes around the surface. */
TEST(BrepSurfaceTree, WildFacesWithManyKnotsStayWithinTheNodeBudget)
{
    struct Case {
        int spans, depth;
        long unbudgeted; /* nodes the build made without a budget */
    } cases[] = {
        { 3, 4, 2247 },
        { 4, 4, 3497 },
        { 8, 5, 30061 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.spans << " spans, depth " << c.depth);
        std::unique_ptr<ON_Brep> b(wild_face(c.spans, 12345u));
        face_bv_tree *tree = face_bv_tree_new(*b->Face(0), true, c.depth, 0.005);
        ASSERT_FALSE(tree->estimate_failed);
        ASSERT_NE(tree->root, nullptr);
        long bound = surface_tree_node_bound(c.depth);
        ASSERT_LT(bound, c.unbudgeted);
        EXPECT_GE(tree->nodes_made, tree->node_budget); /* the budget was what stopped it */
        EXPECT_LE(tree->nodes_made, bound);
        EXPECT_LE(node_count(tree->root), bound);

        std::vector<const bv_node *> leaves;
        leaves_of(tree->root, leaves);
        EXPECT_NEAR(leaf_area(leaves), (double)c.spans * c.spans, 1e-9);
        const ON_Surface *s = b->Face(0)->SurfaceOf();
        for (const bv_node *l : leaves) {
            for (double fu : { 0.0, 0.5, 1.0 }) {
                for (double fv : { 0.0, 0.5, 1.0 }) {
                    ON_3dPoint p = s->PointAt(l->u.ParameterAt(fu), l->v.ParameterAt(fv));
                    EXPECT_TRUE(l->bbox.IsPointIn(p)) << p.x << " " << p.y << " " << p.z;
                }
            }
        }
        face_bv_tree_free(tree, true);
    }
}
