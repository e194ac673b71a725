/* The vertexuse lists on an intersection line: distances, growth, duals
 * found, split out of edges or made as vertex loops, and the refusals. */
#include <functional>
#include <string>

#include "isect_fixture.h"

namespace {

class IsectList : public IsectModel {
  protected:
    struct faceuse *sq1 = nullptr, *sq2 = nullptr;
    std::vector<struct vertex *> v1, v2;

    void squares()
    {
        sq1 = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v1);
        sq2 = poly(s2, { { 2, -2, 0 }, { 6, -2, 0 }, { 6, 2, 0 }, { 2, 2, 0 } }, &v2);
        is.fu1 = sq1;
        is.fu2 = sq2;
    }
    /* A vertex of neither face at p, used by a new vertex loop of sq1. */
    struct vertexuse *loop_in_sq1(double x, double y)
    {
        struct loopuse *lu = nmg_mlv(&sq1->l.magic, nullptr, OT_BOOLPLACE);
        struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
        at(vu->v_p, x, y, 0);
        nmg_loop_g(lu->l_p, &tol);
        return vu;
    }
};

TEST_F(IsectList, FirstEnlistAllocatesTwoUnknownSlots)
{
    squares();
    struct vertexuse *a = use_in_fu(sq1, v1[0]);
    nmg_enlist_one_vu(&is, a, NMG_INTER_NO_DIST);
    ASSERT_EQ(is.mag_len, 2u);
    EXPECT_EQ(l1.end, 1);
    EXPECT_EQ(l2.end, 0);
    /* a use enlisted without a distance must read as unknown, not 0 */
    EXPECT_EQ(is.mag1[0], NMG_INTER_NO_DIST);
    EXPECT_EQ(is.mag1[1], NMG_INTER_NO_DIST);
    EXPECT_EQ(is.mag2[0], NMG_INTER_NO_DIST);
    nmg_enlist_one_vu(&is, a, 3.5);
    EXPECT_EQ(l1.end, 1) << "a use is listed once";
    EXPECT_EQ(is.mag1[0], 3.5);
    nmg_enlist_one_vu(&is, a, NMG_INTER_NO_DIST);
    EXPECT_EQ(is.mag1[0], 3.5) << "no distance keeps the old one";
}

TEST_F(IsectList, GrowthKeepsDistancesAndMarksNewSlotsUnknown)
{
    squares();
    kt::LogCapture log;
    for (int k = 0; k < 4; k++)
        nmg_enlist_one_vu(&is, use_in_fu(sq1, v1[k]), k < 2 ? 10.0 + k : NMG_INTER_NO_DIST);
    for (int k = 0; k < 3; k++)
        nmg_enlist_one_vu(&is, use_in_fu(sq2, v2[k]), 20.0 + k);
    ASSERT_EQ(l1.end, 4);
    ASSERT_EQ(l2.end, 3);
    ASSERT_GT(is.mag_len, 4u);
    EXPECT_EQ(is.mag1[0], 10.0);
    EXPECT_EQ(is.mag1[1], 11.0);
    for (size_t i = 2; i < is.mag_len; i++)
        EXPECT_EQ(is.mag1[i], NMG_INTER_NO_DIST) << i;
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(is.mag2[i], 20.0 + (double)i);
    for (size_t i = 3; i < is.mag_len; i++)
        EXPECT_EQ(is.mag2[i], NMG_INTER_NO_DIST) << i;
    EXPECT_NE(log.text.find("Array for distances to vertexuses is too small"), std::string::npos);
}

TEST_F(IsectList, DualOnOneEdgeSplitsIt)
{
    squares();
    /* sq1's corner (4,0) lies inside the left edge of a square at x = 4 */
    nmg_kfu(sq2);
    sq2 = poly(s2, { { 4, -2, 0 }, { 8, -2, 0 }, { 8, 2, 0 }, { 4, 2, 0 } }, &v2);
    is.fu2 = sq2;
    struct vertexuse *a = use_in_fu(sq1, v1[1]);
    size_t edges = edges_in(sq2);
    struct vertexuse *dual = nmg_enlist_vu(&is, a, nullptr, 4.0);
    ASSERT_NE(dual, nullptr);
    EXPECT_EQ(dual->v_p, v1[1]);
    EXPECT_EQ(nmg_find_fu_of_vu(dual), sq2);
    EXPECT_EQ(*dual->up.magic_p, NMG_EDGEUSE_MAGIC);
    EXPECT_EQ(edges_in(sq2), edges + 1);
    EXPECT_EQ(edges_in(sq2->fumate_p), edges + 1) << "the mate's use is split too";
    ASSERT_EQ(l1.end, 1);
    ASSERT_EQ(l2.end, 1);
    EXPECT_EQ(l2.buffer[0], dual);
    EXPECT_EQ(is.mag1[0], 4.0);
    EXPECT_EQ(is.mag2[0], 4.0);
    /* asked again, the existing use is the dual */
    EXPECT_EQ(nmg_enlist_vu(&is, a, nullptr, 4.0), dual);
    EXPECT_EQ(l2.end, 1);
    check("one edge");
}

TEST_F(IsectList, DualOnTwoEdgesIsTheSecondSplit)
{
    squares();
    nmg_kfu(sq2);
    /* a crack: the loop runs out to (2,2) and back, so the point (3,1)
     * lies on two edges */
    std::vector<struct vertex *> pool(5, nullptr);
    std::vector<nf::P3> pts = { { 0, -2, 0 }, { 4, -2, 0 }, { 4, 0, 0 }, { 2, 2, 0 }, { 0, 0, 0 } };
    sq2 = nf::face_ids(s2, pool, { 0, 1, 2, 3, 2, 4 }, pts, &tol);
    if (sq2->orientation != OT_SAME)
        sq2 = sq2->fumate_p;
    is.fu2 = sq2;
    /* the two crack edgeuses become two edges */
    struct edgeuse *crack = nmg_find_eu_in_face(pool[2], pool[3], sq2, nullptr, 0);
    ASSERT_NE(crack, nullptr);
    if (crack->e_p == nmg_find_eu_in_face(pool[3], pool[2], sq2, nullptr, 0)->e_p)
        nmg_unglueedge(crack);
    ASSERT_NE(crack->e_p, nmg_find_eu_in_face(pool[3], pool[2], sq2, nullptr, 0)->e_p);
    struct vertexuse *p = loop_in_sq1(3, 1);
    size_t edges = edges_in(sq2);
    struct vertexuse *dual = nmg_enlist_vu(&is, p, nullptr, NMG_INTER_NO_DIST);
    EXPECT_EQ(edges_in(sq2), edges + 2);
    ASSERT_EQ(*dual->up.magic_p, NMG_EDGEUSE_MAGIC);
    /* the dual is the later of the two uses of the vertex in loop order */
    const struct loopuse *lu = nf::first_lu(sq2);
    const struct edgeuse *eu, *last = nullptr;
    int uses = 0;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p == p->v_p) {
        last = eu;
        uses++;
    }
    EXPECT_EQ(uses, 2);
    EXPECT_EQ(dual->up.eu_p, last);
    check("two edges");
}

TEST_F(IsectList, DualInsideTheFaceIsABoolplaceVertexLoop)
{
    squares();
    struct vertexuse *p = loop_in_sq1(3, 1);
    size_t loops = nf::count(&sq2->lu_hd), edges = edges_in(sq2);
    struct vertexuse *dual = nmg_enlist_vu(&is, p, nullptr, 1.0);
    EXPECT_EQ(edges_in(sq2), edges);
    EXPECT_EQ(nf::count(&sq2->lu_hd), loops + 1);
    ASSERT_EQ(*dual->up.magic_p, NMG_LOOPUSE_MAGIC);
    EXPECT_EQ(dual->up.lu_p->orientation, OT_BOOLPLACE);
    EXPECT_EQ(dual->up.lu_p->up.fu_p, sq2);
    EXPECT_NE(dual->up.lu_p->l_p->lg_p, nullptr);
    check("inside");
}

TEST_F(IsectList, DualWithoutFaceIsAnyUseOrAShellLoop)
{
    struct vertexuse *a = lone(s, 1, 1, 1);
    struct vertexuse *b = lone(s2, 5, 5, 5);
    kt::LogCapture log;
    /* no use of a's vertex in s2: a vertex loop right in the shell */
    struct vertexuse *d = nmg_enlist_vu(&is, a, nullptr, 2.0);
    ASSERT_EQ(*d->up.magic_p, NMG_LOOPUSE_MAGIC);
    EXPECT_EQ(d->up.lu_p->up.s_p, s2);
    EXPECT_EQ(d->up.lu_p->orientation, OT_BOOLPLACE);
    EXPECT_NE(log.text.find("QUESTION: What do I search for wire intersections?"), std::string::npos);
    /* asked the other way round, a use of the vertex in s already exists
     * (a itself or its loop's mate): nothing is made */
    size_t loops = nf::count(&s->lu_hd);
    struct vertexuse *back = nmg_enlist_vu(&is, d, nullptr, 2.0);
    EXPECT_EQ(back->v_p, a->v_p);
    EXPECT_EQ(nmg_find_s_of_vu(back), s);
    EXPECT_EQ(nf::count(&s->lu_hd), loops);
    struct vertexuse *e = nmg_enlist_vu(&is, b, nullptr, 3.0);
    EXPECT_EQ(nmg_find_s_of_vu(e), s);
    EXPECT_EQ(e->v_p, b->v_p);
    EXPECT_EQ(nf::count(&s->lu_hd), loops + 2) << "one vertex loop and its mate";
    EXPECT_GE(ku_ptbl_locate(&l1, a), 0);
    EXPECT_GE(ku_ptbl_locate(&l2, d), 0);
    EXPECT_GE(ku_ptbl_locate(&l1, e), 0);
    EXPECT_GE(ku_ptbl_locate(&l2, b), 0);
    check("wire");
}

TEST_F(IsectList, Refusals)
{
    squares();
    struct vertexuse *a = use_in_fu(sq1, v1[0]);
    struct vertexuse *b = use_in_fu(sq2, v2[0]);
    struct shell *s3 = nmg_msv(r);
    struct vertexuse *c = lone(s3, 9, 9, 9);
    struct faceuse *other = poly(s, { { 0, 0, 5 }, { 1, 0, 5 }, { 1, 1, 5 } });
    struct vertexuse *o = use_in_fu(other, NMG_LIST_FIRST(struct edgeuse, &nf::first_lu(other)->down_hd)->vu_p->v_p);
    struct {
        const char *want;
        std::function<void()> fn;
    } cases[] = {
        { "nmg_enlist_vu() vu == dualvu\n", [&] { nmg_enlist_vu(&is, a, a, 1.0); } },
        { "nmg_enlist_vu() dual vu has different vertex\n", [&] { nmg_enlist_vu(&is, a, b, 1.0); } },
        { "nmg_enlist_vu: vu is not in s1 or s2\n", [&] { nmg_enlist_vu(&is, c, nullptr, 1.0); } },
        { "nmg_enlist_one_vu: vu is not in s1 or s2\n", [&] { nmg_enlist_one_vu(&is, c, 1.0); } },
        { "nmg_enlist_vu() vu/fu1 mis-match\n", [&] { nmg_enlist_vu(&is, o, nullptr, 1.0); } },
    };
    for (auto &k : cases)
        EXPECT_EQ(fatal_of(k.fn), k.want);
    check("refusals");
}

} // namespace
