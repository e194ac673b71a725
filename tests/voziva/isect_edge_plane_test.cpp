/*
 * isect_edge_plane_test.cpp: an edge lying in a face's plane: the face's
 * edges broken where the edge's line crosses them inside the edge's side,
 * collinear lines merged, shared topology joined, and the cut of a face
 * whose edge lies in the other's plane.
 */
#include "isect_fixture.h"
#include <array>

#include "voziva/nmg_isect.h"
#include "voziva/nmg_shell.h"

namespace {

class IsectEdgePlane : public IsectModel {
  protected:
    struct faceuse *sq = nullptr; /* [0,2]^2 at z = 0, in s2 */
    std::vector<struct vertex *> sqv;

    void SetUp() override
    {
        IsectModel::SetUp();
        sq = poly(s2, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } }, &sqv);
    }
    struct edgeuse *wire(double x0, double y0, double x1, double y1)
    {
        struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
        at(eu->vu_p->v_p, x0, y0, 0);
        at(eu->eumate_p->vu_p->v_p, x1, y1, 0);
        nmg_edge_g(eu);
        return eu;
    }
    struct vertex *vat(double x, double y)
    {
        point_t p = { x, y, 0 };
        return nmg_find_pnt_in_model(m, p, &tol);
    }
    static bool has_edge(const struct faceuse *fu, const struct vertex *a, const struct vertex *b)
    {
        return a && b &&
               (nmg_find_eu_in_face(a, b, fu, nullptr, 0) || nmg_find_eu_in_face(b, a, fu, nullptr, 0));
    }
};

struct WireCase {
    const char *name;
    double x0, y0, x1, y1;
    size_t sq_edges;
    std::vector<std::array<double, 2>> on_square; /* new vertices of the square */
};

TEST_F(IsectEdgePlane, AWireInThePlaneBreaksTheFaceEdgesItsSegmentCrosses)
{
    const std::vector<WireCase> cases = {
        { "across", -1, 1, 3, 1, 6, { { 0, 1 }, { 2, 1 } } },
        { "half in", 1, 1, 3, 1, 5, { { 2, 1 } } },
        { "line misses the box", -1, 5, 3, 5, 4, {} },
        { "inside, touching nothing", 0.5, 1, 1.5, 1, 4, {} },
    };
    nmg_kfu(sq);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sq = poly(s2, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
        struct edgeuse *eu = wire(c.x0, c.y0, c.x1, c.y1);
        struct nmg_inter_struct copy = is;
        EXPECT_EQ(nmg_isect_edge2p_face2p(&copy, eu, sq, nullptr, nullptr), 0);
        nmg_isect2d_cleanup(&copy);
        check(c.name);
        EXPECT_EQ(edges_in(sq), c.sq_edges);
        for (auto &p : c.on_square) {
            struct vertex *v = vat(p[0], p[1]);
            ASSERT_NE(v, nullptr);
            EXPECT_NE(use_in_fu(sq, v), nullptr);
        }
        nmg_keu(eu);
        nmg_kfu(sq);
        while (s->lu_hd.forw != &s->lu_hd)
            nmg_klu((struct loopuse *)s->lu_hd.forw);
        ku_ptbl_reset(&l1);
        ku_ptbl_reset(&l2);
    }
}

TEST_F(IsectEdgePlane, AnEdgeJoiningTwoFaceVerticesIsJoinedRadially)
{
    struct edgeuse *eu = nmg_me(sqv[0], sqv[1], s);
    nmg_edge_g(eu);
    struct nmg_inter_struct copy = is;
    EXPECT_EQ(nmg_isect_edge2p_face2p(&copy, eu, sq, nullptr, nullptr), 0);
    nmg_isect2d_cleanup(&copy);
    check("after");
    struct edgeuse *feu = nmg_find_eu_in_face(sqv[0], sqv[1], sq, nullptr, 0);
    ASSERT_NE(feu, nullptr);
    EXPECT_EQ(feu->e_p, eu->e_p);
    EXPECT_EQ(edges_in(sq), 4u);
}

TEST_F(IsectEdgePlane, AFaceEdgeAlongTheLineTakesTheLinesGeometry)
{
    struct edgeuse *eu = wire(-1, 0, 3, 0);
    struct nmg_inter_struct copy = is;
    nmg_isect_edge2p_face2p(&copy, eu, sq, nullptr, nullptr);
    nmg_isect2d_cleanup(&copy);
    check("after");
    struct edgeuse *feu = nmg_find_eu_in_face(sqv[0], sqv[1], sq, nullptr, 0);
    if (!feu)
        feu = nmg_find_eu_in_face(sqv[1], sqv[0], sq, nullptr, 0);
    ASSERT_NE(feu, nullptr);
    EXPECT_EQ(feu->g.lseg_p, eu->g.lseg_p);
    EXPECT_EQ(edges_in(sq), 4u);
}

/* A vertical face of s whose bottom edge lies inside the square; a lone
 * vertex loop of the square on that edge's line must land between the
 * edge's ends, not at the line's start. */
TEST_F(IsectEdgePlane, TheFacesAreCutAlongTheEdgeWithUnplacedUsesInOrder)
{
    std::vector<struct vertex *> wv;
    struct faceuse *wall =
        poly(s, { { 0.5, 1, 0 }, { 1.5, 1, 0 }, { 1.5, 1, 1 }, { 0.5, 1, 1 } }, &wv);
    struct loopuse *dot = nmg_mlv(&sq->l.magic, nullptr, OT_BOOLPLACE);
    struct vertex *mid = ((struct vertexuse *)dot->down_hd.forw)->v_p;
    at(mid, 1, 1, 0);
    nmg_loop_g(dot->l_p, &tol);
    struct edgeuse *bottom = nmg_find_eu_in_face(wv[0], wv[1], wall, nullptr, 0);
    if (!bottom)
        bottom = nmg_find_eu_in_face(wv[1], wv[0], wall, nullptr, 0);
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(bottom->g.magic_p, nullptr);
    struct nmg_inter_struct copy = is;
    EXPECT_EQ(nmg_isect_edge2p_face2p(&copy, bottom, sq, wall, nullptr), 1);
    nmg_isect2d_cleanup(&copy);
    check("after");
    EXPECT_TRUE(has_edge(sq, wv[0], mid));
    EXPECT_TRUE(has_edge(sq, mid, wv[1]));
    EXPECT_FALSE(has_edge(sq, wv[0], wv[1]));
    EXPECT_TRUE(has_edge(wall, wv[0], mid));
    EXPECT_NEAR(nf::face_area(sq), 4.0, 1e-9);
}

/* A vertex loop of the square on the line, outside the wall and last
 * along the line (which enters the square's box at x = 2): nothing gives
 * it a distance, so it must be placed by its coordinates, not at the
 * line's start where it would join the wall's edge. */
TEST_F(IsectEdgePlane, AUseWithNoDistanceSortsByItsPosition)
{
    std::vector<struct vertex *> wv;
    struct faceuse *wall =
        poly(s, { { 0.5, 1, 0 }, { 1.5, 1, 0 }, { 1.5, 1, 1 }, { 0.5, 1, 1 } }, &wv);
    struct loopuse *dot = nmg_mlv(&sq->l.magic, nullptr, OT_BOOLPLACE);
    struct vertex *far = ((struct vertexuse *)dot->down_hd.forw)->v_p;
    at(far, 0.2, 1, 0);
    nmg_loop_g(dot->l_p, &tol);
    struct edgeuse *bottom = nmg_find_eu_in_face(wv[0], wv[1], wall, nullptr, 0);
    if (!bottom)
        bottom = nmg_find_eu_in_face(wv[1], wv[0], wall, nullptr, 0);
    ASSERT_NE(bottom, nullptr);
    struct nmg_inter_struct copy = is;
    EXPECT_EQ(nmg_isect_edge2p_face2p(&copy, bottom, sq, wall, nullptr), 1);
    nmg_isect2d_cleanup(&copy);
    check("after");
    EXPECT_TRUE(has_edge(sq, wv[0], wv[1]));
    EXPECT_FALSE(has_edge(sq, far, wv[0]));
    EXPECT_FALSE(has_edge(sq, far, wv[1]));
    EXPECT_NEAR(nf::face_area(sq), 4.0, 1e-9);
}

} // namespace
