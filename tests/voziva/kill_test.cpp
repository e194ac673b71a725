/* Killing and demoting: results, emptied parents and freed shared records. */
#include "nmg_fixture.h"

using Kill = NmgModel;

// Kills and demotes parts of small models and checks the return value, the records freed and what
// remains. A kill returns 1 when it leaves the parent without children, so a caller knows that the
// parent must be dealt with next; 0 means something is left. Several tests rely on this chain,
// going from edge to loop to face to shell. Live block counts show when a vertex or edge shared by
// several uses is really released.
TEST_F(Kill, NullArgumentsGiveTheirOwnValues)
{
    EXPECT_EQ(nmg_kr(nullptr), 0);
    EXPECT_EQ(nmg_ks(nullptr), 0);
    EXPECT_EQ(nmg_keu(nullptr), 0);
    // For null these three answer 1, the value that otherwise reports an emptied parent, unlike
    // the three above.
    EXPECT_EQ(nmg_kfu(nullptr), 1);
    EXPECT_EQ(nmg_klu(nullptr), 1);
    EXPECT_EQ(nmg_kvu(nullptr), 1);
    nmg_km(nullptr);
    long before = nmg_live_blocks();
    nmg_free(nullptr, "nothing");
    EXPECT_EQ(nmg_live_blocks(), before);
}

TEST_F(Kill, LastRegionResetsNumbering)
{
    struct nmgregion *r = nmg_mrsv(m);
    nmg_mrsv(m);
    // A new region goes to the head of the list, so this kills the second one and leaves r for the
    // next line.
    EXPECT_EQ(nmg_kr(NMG_LIST_FIRST(struct nmgregion, &m->r_hd)), 0);
    EXPECT_EQ(nmg_kr(r), 1);
    // Only the model's own index 0 is still in use, so numbering starts again at 1.
    EXPECT_EQ(m->maxindex, 1);
    struct nmgregion *again = nmg_mrsv(m);
    EXPECT_EQ(again->index, 1);
    check("after renumbering");
}

TEST_F(Kill, LastShellLeavesTheRegion)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s2 = nmg_msv(r);
    EXPECT_EQ(nmg_ks(s2), 0);
    EXPECT_EQ(nmg_ks(NMG_LIST_FIRST(struct shell, &r->s_hd)), 1);
    EXPECT_EQ(NMG_LIST_FIRST(struct nmgregion, &m->r_hd), r);
    check("empty region");
}

TEST_F(Kill, FaceWireEdgeAndLoopKillsReportEmptyShells)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct faceuse *fu = nmg_mf(nmg_mlv(&s->l.magic, nullptr, OT_SAME));
    plane_t pl = { 0, 0, 1, 2 };
    nmg_face_g(fu, pl);
    struct loopuse *wl = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct edgeuse *we = nmg_me(nullptr, nullptr, s);
    check("three children");
    // 0 because the face and the wire loop remain; the last kill, of the face, empties the shell
    // and gives 1.
    EXPECT_EQ(nmg_keu(we), 0);
    check("keu");
    EXPECT_EQ(nmg_klu(wl), 0);
    check("klu");
    EXPECT_EQ(nmg_kfu(fu), 1);
    EXPECT_TRUE(nmg_shell_is_empty(s));
    check("kfu");
}

TEST_F(Kill, LastEdgeOfALoopLeavesTheLoopEmpty)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct edgeuse *eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    EXPECT_EQ(nmg_keu(eu), 1);
    EXPECT_TRUE(ku_list_is_empty(&lu->down_hd));
    // The mate edgeuse goes together with eu, so the loopuses on both sides run empty at once.
    EXPECT_TRUE(ku_list_is_empty(&lu->lumate_p->down_hd));
    /* an emptied loop is only a step for the caller: the verifier refuses it */
    EXPECT_EQ(fatal_of([&] { nmg_vregion(m); }), "nmg_vlu() bad down_hd magic\n");
    EXPECT_EQ(nw::census(m).fault, "");
    EXPECT_EQ(nmg_klu(lu), 1);
    check("killed loop");
}

TEST_F(Kill, VertexUseFreesTheVertexOnlyWithItsLastUse)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct vertex *v = s->vu_p->v_p;
    at(v, 1, 1, 1);
    struct vertexuse *extra = nmg_mvu(v, &s->l.magic, m);
    long before = nmg_live_blocks();
    extra->up.magic_p = nullptr; /* a use no parent holds: result 0 */
    EXPECT_EQ(nmg_kvu(extra), 0);
    // The shell's own use still holds v, so just one vertexuse goes. The next kill takes the last
    // use, and with it the vertex and its coordinates: 1 + 3 = 4.
    EXPECT_EQ(before - nmg_live_blocks(), 1);
    EXPECT_EQ(nmg_kvu(s->vu_p), 1);
    EXPECT_EQ(before - nmg_live_blocks(), 4); /* vertexuse, vertex, vertex_g */
    check("no vertex left");
}

TEST_F(Kill, KeuOfOnePairOfASharedEdgeKeepsTheEdge)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct vertex *v = s->vu_p->v_p;
    at(v, 0, 0, 0);
    struct loopuse *a = nmg_mlv(&s->l.magic, v, OT_SAME);
    struct loopuse *b = nmg_mlv(&s->l.magic, v, OT_SAME);
    struct faceuse *fa = nmg_mf(a);
    struct faceuse *fb = nmg_mf(b);
    struct edgeuse *ea = nmg_meonvu((struct vertexuse *)a->down_hd.forw);
    struct edgeuse *eb = nmg_meonvu((struct vertexuse *)b->down_hd.forw);
    nmg_je(ea, eb);
    check("two-pair fan");
    struct edge *e = ea->e_p;
    // 1 reports that loop b lost its last edge, though the edge record lives on with ea's pair.
    EXPECT_EQ(nmg_keu(eb), 1);
    EXPECT_EQ(ea->e_p, e);
    EXPECT_EQ(e->magic, NMG_EDGE_MAGIC);
    EXPECT_EQ(ea->radial_p, ea->eumate_p);
    EXPECT_EQ(ea->eumate_p->radial_p, ea);
    (void)fa;
    (void)fb;
    // The emptied loop and then its face have to go before check, as the verifier refuses a loop
    // without children.
    EXPECT_EQ(nmg_klu(b), 1);
    EXPECT_EQ(nmg_kfu(fb), 0);
    check("one pair left");
}

TEST_F(Kill, DemoteWireEdgeLeavesVertexLoops)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    EXPECT_EQ(nmg_demote_eu(eu), 0);
    // Each of the two end vertices becomes a vertex loop with two loopuses, 2 x 2 = 4.
    EXPECT_EQ(ku_list_len(&s->lu_hd), 4u);
    EXPECT_TRUE(ku_list_is_empty(&s->eu_hd));
    check("demoted edge");
}

TEST_F(Kill, DemoteLoopOfOneEdgeGivesWireEdges)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct edgeuse *eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    EXPECT_EQ(nmg_demote_lu(lu), 0);
    // The same edgeuse record moves up to the shell, so pointers to it stay valid.
    EXPECT_EQ(NMG_LIST_FIRST(struct edgeuse, &s->eu_hd), eu);
    EXPECT_EQ(eu->up.s_p, s);
    EXPECT_EQ(eu->eumate_p->up.s_p, s);
    check("demoted loop");
}

TEST_F(Kill, ZeroLengthEdgesOfSameFacesAreRemoved)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    // Keeps the shell from running empty when the face goes.
    struct loopuse *keep = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    at(((struct vertexuse *)lu->down_hd.forw)->v_p, 0, 0, 0);
    nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    EXPECT_EQ(nmg_keu_zl(s, &tol), 0); /* the face is not OT_SAME yet */
    plane_t pl = { 0, 0, 1, 0 };
    nmg_face_g(fu, pl);
    EXPECT_EQ(nmg_keu_zl(s, &tol), 1);
    // The edge was the loop's only one, so the loop and then its face go with it.
    EXPECT_TRUE(ku_list_is_empty(&s->fu_hd));
    (void)keep;
    check("zero-length edge removed");
}

TEST_F(Kill, RefusalsNameTheDestructor)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct edgeuse *we = nmg_me(nullptr, nullptr, s);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    EXPECT_EQ(fatal_of([&] { nmg_demote_lu(lu); }),
              "nmg_demote_lu() demoting loopuse of a single vertex\n");
    struct faceuse *fu = nmg_mf(lu);
    struct edgeuse *eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    EXPECT_EQ(fatal_of([&] { nmg_demote_eu(eu); }), "nmg_demote_eu() up is not shell\n");
    struct edge *keep = we->eumate_p->e_p;
    // Points the mate at a foreign edge for one call; the saved pointer must be back before check
    // walks the pair.
    we->eumate_p->e_p = eu->e_p;
    EXPECT_EQ(fatal_of([&] { nmg_keu(we); }), "nmg_keu() edgeuse pair does not share edge\n");
    we->eumate_p->e_p = keep;
    struct vertexuse *vu = we->vu_p;
    uint32_t *up = vu->up.magic_p;
    vu->up.magic_p = &keep->magic;
    // Made under the real parent, because nmg_mvu refuses an unsuitable one, and given the wrong
    // parent only afterwards.
    struct vertexuse *extra = nmg_mvu(vu->v_p, up, m);
    extra->up.magic_p = &keep->magic;
    EXPECT_EQ(fatal_of([&] { nmg_kvu(extra); }),
              "nmg_kvu() killing vertexuse of unknown parent?\n");
    nmg_free(extra, "refused vertexuse"); /* already off its vertex */
    vu->up.magic_p = up;
    (void)fu;
    check("after refusals");
}
