/* The face cutter's choices: edgeuse angles, the loop to cut with the uses
 * to cut at, and the use a joining edge passes through. */
#include <cmath>
#include <cstring>
#include <string>

#include "isect_fixture.h"
#include "voziva/nmg_fcut.h"

namespace {

class FcutChoice : public IsectModel {
  protected:
    struct nmg_ray_state rs;
    std::vector<struct vertexuse *> vus;

    void state(struct faceuse *fu, std::vector<struct vertexuse *> list)
    {
        vus = list;
        std::memset(&rs, 0, sizeof rs);
        rs.magic = NMG_RAY_STATE_MAGIC;
        rs.vu = vus.data();
        rs.nvu = (int)vus.size();
        rs.fu1 = fu;
        rs.fu2 = fu;
        rs.sA = rs.sB = fu->s_p;
        rs.tol = tol;
    }
    static void free_cuts(struct ku_ptbl *cuts)
    {
        for (int64_t i = 0; i < cuts->end; i++)
            nmg_free(cuts->buffer[i], "struct loop_cuts");
        ku_ptbl_free(cuts);
        nmg_free(cuts, " cuts");
    }
    /* The use of v in fu whose edgeuse runs to w. */
    static struct vertexuse *use_towards(const struct faceuse *fu, const struct vertex *v,
                                         const struct vertex *w)
    {
        struct edgeuse *eu = nmg_find_eu_in_face(v, w, fu, nullptr, 0);
        return eu ? eu->vu_p : nullptr;
    }
    /* Loop 0 1 2 3 4 2 of a face: two triangles meeting at vertex 2. */
    struct faceuse *touching(std::vector<struct vertex *> &pool)
    {
        pool.assign(5, nullptr);
        std::vector<nf::P3> pts = { { 0, 0, 0 }, { 4, 0, 0 }, { 2, 2, 0 }, { 4, 4, 0 }, { 0, 4, 0 } };
        struct faceuse *fu = nf::face_ids(s, pool, { 0, 1, 2, 3, 4, 2 }, pts, &tol);
        return fu->orientation == OT_SAME ? fu : fu->fumate_p;
    }
};

TEST_F(FcutChoice, EdgeuseAngle)
{
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    struct vertexuse *o = lone(s2, 4, -2, 0);
    struct vertexuse *o2 = lone(s2, 0, 0, 0);
    struct edgeuse *up = nmg_find_eu_in_face(v[1], v[2], fu, nullptr, 0);
    struct edgeuse *down = up->eumate_p; /* (4,4) to (4,0) in the mate face */
    ASSERT_TRUE(up && down);
    const struct {
        const struct edgeuse *eu;
        const struct vertex *o;
        double want;
    } cases[] = {
        { up, o->v_p, 0.0 },             /* straight on from o */
        { up, o2->v_p, M_PI / 2 },       /* left turn seen from the origin */
        { down, o2->v_p, 3 * M_PI / 4 }, /* the mate face turns the other way */
    };
    for (const auto &c : cases)
        EXPECT_NEAR(nmg_eu_angle(c.eu, c.o), c.want, 1e-12);
    struct edgeuse *wire = nmg_me(v[0], v[2], s2);
    EXPECT_NE(fatal_of([&] { nmg_eu_angle(wire, o->v_p); }), "");
}

TEST_F(FcutChoice, OneLoopHoldingBothVertices)
{
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    state(fu, { use_in_fu(fu, v[0]), use_in_fu(fu, v[2]) });
    point_t mid = { 2, 2, 0 };
    int i1 = -1, i2 = -1;
    struct ku_ptbl *cuts = find_loop_to_cut(&i1, &i2, 0, 1, 1, 2, mid, &rs, nullptr);
    ASSERT_NE(cuts, nullptr);
    ASSERT_EQ(cuts->end, 1);
    auto *lc = (struct loop_cuts *)cuts->buffer[0];
    EXPECT_EQ(lc->lc_lu, nf::first_lu(fu));
    EXPECT_EQ(lc->lc_vu1, vus[0]);
    EXPECT_EQ(lc->lc_vu2, vus[1]);
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(i2, 1);
    free_cuts(cuts);
    /* two loops apart: nothing to cut */
    struct faceuse *other = poly(s, { { 0, 0, 5 }, { 1, 0, 5 }, { 1, 1, 5 } });
    state(fu, { use_in_fu(fu, v[0]), NMG_LIST_FIRST(struct edgeuse, &nf::first_lu(other)->down_hd)->vu_p });
    EXPECT_EQ(find_loop_to_cut(&i1, &i2, 0, 1, 1, 2, mid, &rs, nullptr), nullptr);
}

TEST_F(FcutChoice, TouchingLoopCutsAtTheLeftmostUse)
{
    std::vector<struct vertex *> p;
    struct faceuse *fu = touching(p);
    struct vertexuse *to3 = use_towards(fu, p[2], p[3]);
    struct vertexuse *to0 = use_towards(fu, p[2], p[0]);
    ASSERT_TRUE(to3 && to0);
    /* seen from vertex 1 towards vertex 2, the edge to vertex 0 turns left
     * (+90 degrees), the edge to vertex 3 right; either list order */
    for (int order = 0; order < 2; order++) {
        SCOPED_TRACE(order);
        state(fu, { use_in_fu(fu, p[1]), order ? to0 : to3, order ? to3 : to0 });
        point_t mid = { 3, 1, 0 };
        int i1 = -1, i2 = -1;
        struct ku_ptbl *cuts = find_loop_to_cut(&i1, &i2, 0, 1, 1, 3, mid, &rs, nullptr);
        ASSERT_NE(cuts, nullptr);
        ASSERT_EQ(cuts->end, 1);
        auto *lc = (struct loop_cuts *)cuts->buffer[0];
        EXPECT_EQ(lc->lc_vu2, to0);
        EXPECT_EQ(vus[i2], to0);
        EXPECT_EQ(lc->lc_vu1, vus[0]);
        free_cuts(cuts);
    }
}

TEST_F(FcutChoice, HoleHoldingBothVerticesGivesWayToTheOuterLoop)
{
    /* a hole touching the square at two opposite corners: both loops hold
     * both vertices; the hole's record goes, the outer loop stays */
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    std::vector<struct vertex *> h = { v[0], nullptr, v[2], nullptr };
    struct loopuse *hole = nf::add_loop(s, fu, h, { { 0, 0, 0 }, { 1, 3, 0 }, { 4, 4, 0 }, { 3, 1, 0 } },
                                        OT_OPPOSITE, &tol);
    ASSERT_TRUE(nf::orientations_agree(fu));
    struct loopuse *outer = nf::first_lu(fu);
    struct vertexuse *a1 = nf::use_in(outer, v[0]), *a2 = nf::use_in(hole, v[0]);
    struct vertexuse *b1 = nf::use_in(outer, v[2]), *b2 = nf::use_in(hole, v[2]);
    ASSERT_TRUE(a1 && a2 && b1 && b2);
    /* the outer loop's uses first: the hole joins the candidates as a loop
     * inside it, and is then dropped as a hole */
    state(fu, { a1, a2, b1, b2 });
    point_t mid = { 2, 2, 0 };
    int i1 = -1, i2 = -1;
    struct ku_ptbl *cuts = find_loop_to_cut(&i1, &i2, 0, 2, 2, 4, mid, &rs, nullptr);
    ASSERT_NE(cuts, nullptr);
    ASSERT_EQ(cuts->end, 1);
    auto *lc = (struct loop_cuts *)cuts->buffer[0];
    EXPECT_EQ(lc->lc_lu, outer);
    EXPECT_EQ(lc->lc_vu1, a1);
    EXPECT_EQ(lc->lc_vu2, b1);
    free_cuts(cuts);
}

TEST_F(FcutChoice, BestUseForAJoin)
{
    std::vector<struct vertex *> p;
    struct faceuse *fu = touching(p);
    struct vertexuse *to3 = use_towards(fu, p[2], p[3]);
    struct vertexuse *to0 = use_towards(fu, p[2], p[0]);
    struct loopuse *dot = nmg_mlv(&fu->l.magic, nullptr, OT_BOOLPLACE);
    struct vertexuse *o = (struct vertexuse *)dot->down_hd.forw;
    at(o->v_p, 2, 1, 0);
    nmg_loop_g(dot->l_p, &tol);
    /* a group of one is returned as it is */
    state(fu, { to3 });
    EXPECT_EQ(find_best_vu(0, 1, o->v_p, &rs, nullptr), 0);
    /* from (2,1) the edge to vertex 0 leaves at 135 degrees, the edge to
     * vertex 3 at -45: the join passes through the use towards vertex 0 */
    for (int order = 0; order < 2; order++) {
        SCOPED_TRACE(order);
        state(fu, { order ? to0 : to3, order ? to3 : to0 });
        int best = find_best_vu(0, 2, o->v_p, &rs, nullptr);
        EXPECT_EQ(vus[best], to0);
    }
}

} // namespace
