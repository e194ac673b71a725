/* Refusals of the kill, join and geometry operations not covered beside
 * their main paths: each names its function; the model is restored after. */
#include "nmg_fixture.h"

// The tests here share a pattern: save a pointer, break it, compare the text of the fatal error,
// put the pointer back and run check(). The restore has to come before the check and before the
// next case, since each refusal should see a single fault.
class Refuse : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        // The base class makes m, so this must run before the shell is fetched.
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
};

TEST_F(Refuse, LoopAndFaceMatesMustShare)
{
    struct loopuse *a = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct loopuse *b = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct loop *keep = a->lumate_p->l_p;
    // The mate now claims b's loop, so the two uses of a disagree about which loop they belong to.
    a->lumate_p->l_p = b->l_p;
    EXPECT_EQ(fatal_of([&] { nmg_klu(a); }), "nmg_klu() loopmates do not share loop!\n");
    a->lumate_p->l_p = keep;
    // nmg_mf needs intact loopuse mates, so the loops become faces only after the repair above.
    struct faceuse *fa = nmg_mf(a);
    struct faceuse *fb = nmg_mf(b);
    struct face *fkeep = fa->fumate_p->f_p;
    fa->fumate_p->f_p = fb->f_p;
    EXPECT_EQ(fatal_of([&] { nmg_kfu(fa); }), "nmg_kfu() faceuse mates do not share face!\n");
    fa->fumate_p->f_p = fkeep;
    check("restored");
}

TEST_F(Refuse, GeometryRefusals)
{
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    // Gives the face a spline surface, so that the later attempt to set a plane meets geometry of
    // another kind.
    nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, 3 << 5, nullptr);
    plane_t pl = { 0, 0, 1, 0 };
    std::string msg = fatal_of([&] { nmg_face_g(fu, pl); });
    EXPECT_NE(msg, "");
    EXPECT_EQ(msg.find("nmg_face_g"), std::string::npos); /* a bad-magic report */
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;

    struct loopuse *empty = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    // Both vertexuses are fetched before either is killed. Afterwards the two loopuses remain with
    // empty child lists, a state that nmg_loop_g refuses.
    struct vertexuse *v1 = (struct vertexuse *)empty->down_hd.forw;
    struct vertexuse *v2 = (struct vertexuse *)empty->lumate_p->down_hd.forw;
    at(v1->v_p, 0, 0, 0);
    nmg_kvu(v1);
    nmg_kvu(v2);
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_loop_g(empty->l_p, &tol); }),
              "nmg_loop_g() loopuse has bad child\n");
    EXPECT_NE(log.text.find("nmg_loop_g() loopuse down is "), std::string::npos) << log.text;
    // The refusal comes after a geometry record was attached to the loop. It is freed here and the
    // pointer cleared, so that nmg_klu does not meet a freed block.
    nmg_free(empty->l_p->lg_p, "test");
    empty->l_p->lg_p = nullptr;
    nmg_klu(empty);
    check("after geometry refusals");
}

TEST_F(Refuse, EdgeGeometryJoins)
{
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    at(w->vu_p->v_p, 0, 0, 0);
    at(w->eumate_p->vu_p->v_p, 1, 0, 0);
    nmg_edge_g(w);
    // A second edge between the same two vertices, with a line of its own: nmg_jeg needs two
    // separate geometries to join.
    struct edgeuse *w2 = nmg_me(w->vu_p->v_p, w->eumate_p->vu_p->v_p, s);
    nmg_edge_g(w2);
    struct edgeuse *mate = w2->eumate_p;
    w2->eumate_p = w2;
    EXPECT_EQ(fatal_of([&] { nmg_use_edge_g(w2, &w->g.lseg_p->l.magic); }),
              "nmg_use_edge_g() eu == eumate_p!\n");
    w2->eumate_p = mate;
    struct edge_g_lseg *g2 = w2->g.lseg_p;
    // w2 is still on g2's list of users while its pointer names w's line, and it is this mismatch
    // that the join reports.
    w2->g.lseg_p = w->g.lseg_p; /* first user of g2 now claims another line */
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_jeg(w->g.lseg_p, g2); }), "nmg_jeg() edge geometry fumble\n");
    w2->g.lseg_p = g2;
    EXPECT_EQ(fatal_of([&] { nmg_jeg(nullptr, g2); }).empty(), false);
    check("after join refusals");
}

TEST_F(Refuse, FaceBoxInsideOutIsFatalInTheVerifier)
{
    struct faceuse *fu = nmg_mf(nmg_mlv(&s->l.magic, nullptr, OT_SAME));
    // The face has no coordinates and its box is all zeros, so a minimum of 1 on axis 1 exceeds
    // the maximum of 0. The fatal text is general; the axis and both values appear only in the
    // log.
    fu->f_p->min_pt[1] = 1;
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_vregion(m); }), "Invalid NMG\n");
    EXPECT_NE(log.text.find("nmg_vface() face min_pt[1]:1 greater than max_pt[1]:0\n"),
              std::string::npos);
    fu->f_p->min_pt[1] = 0;
    check("restored");
}

TEST_F(Refuse, EdgeOnVertexNeedsASoleVertexuse)
{
    // The vertexuse still names the shell as its parent, but the shell no longer points back.
    struct vertexuse *lone = s->vu_p;
    s->vu_p = nullptr;
    EXPECT_EQ(fatal_of([&] { nmg_meonvu(lone); }),
              "nmg_meonvu() vertexuse parent shell disowns vertexuse!\n");
    s->vu_p = lone;
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct loopuse *mate = lu->lumate_p;
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    struct ku_list *mate_child = mate->down_hd.forw;
    lu->lumate_p = lu;
    EXPECT_EQ(fatal_of([&] { nmg_meonvu(vu); }), "nmg_meonvu() lu mate is lu\n");
    lu->lumate_p = mate;
    // A list head that points to itself is an empty list, so the mate seems to have no child at
    // all.
    mate->down_hd.forw = &mate->down_hd;
    EXPECT_EQ(fatal_of([&] { nmg_meonvu(vu); }),
              "nmg_meonvu() mate of vertex-loop is not vertex-loop!\n");
    // Now both loopuses lead to the same vertexuse, which passes the child test above and fails as
    // its own mate.
    mate->down_hd.forw = &vu->l;
    EXPECT_EQ(fatal_of([&] { nmg_meonvu(vu); }), "nmg_meonvu() vu mate is vu\n");
    mate->down_hd.forw = mate_child;
    /* the mate loopuse in another parent cannot become a face */
    mate->up.magic_p = &m->magic;
    EXPECT_EQ(fatal_of([&] { nmg_mf(lu); }), "nmg_mf() loopuse mate does not have same parent\n");
    mate->up.s_p = s;
    check("restored");
}

TEST_F(Refuse, EdgeKillsCheckParentsBeforeChangingAnything)
{
    struct loopuse *la = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct edgeuse *ea = nmg_meonvu((struct vertexuse *)la->down_hd.forw);
    struct loopuse *lb = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct edgeuse *eb = nmg_meonvu((struct vertexuse *)lb->down_hd.forw);
    struct edgeuse *mate = ea->eumate_p;
    struct loopuse *mate_lu = mate->up.lu_p;
    kt::LogCapture log;
    // Each row is a false parent for the mate of ea: a shell where a loopuse is due, the loopuse
    // that already holds ea, and a loopuse that is not the mate of la.
    struct {
        uint32_t *mate_up;
        const char *msg;
    } cases[] = {
        { &s->l.magic, "nmg_keu() bad up pointer\n" },
        { &la->l.magic, "nmg_keu() edgeuses on same loopuse\n" },
        { &lb->l.magic, "nmg_keu() edgeuse mates don't belong to loopuse mates\n" },
    };
    for (auto &c : cases) {
        mate->up.magic_p = c.mate_up;
        // Counted anew for each case, so that a block freed by a refused kill shows up beside the
        // message that caused it.
        long blocks = nmg_live_blocks();
        EXPECT_EQ(fatal_of([&] { nmg_keu(ea); }), c.msg);
        EXPECT_EQ(nmg_live_blocks(), blocks) << c.msg; /* nothing was freed */
        mate->up.lu_p = mate_lu;
        check(c.msg);
    }
    EXPECT_NE(log.text.find("nmg_keu() lu1="), std::string::npos);
    /* a wire edge whose mate claims another shell */
    struct shell *s2 = nmg_msv(s->r_p);
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    w->eumate_p->up.s_p = s2;
    EXPECT_EQ(fatal_of([&] { nmg_keu(w); }), "nmg_keu() edgeuses don't share parent shell\n");
    w->eumate_p->up.s_p = s;
    /* a vertexuse parent is neither loopuse nor shell */
    w->up.magic_p = w->eumate_p->up.magic_p = &eb->l.magic;
    // Both uses name the edgeuse eb as parent. As they agree, the complaint about unshared parents
    // does not come first and the type of the parent is what fails.
    EXPECT_EQ(fatal_of([&] { nmg_keu(w); }), "nmg_keu() bad up pointer\n");
    w->up.s_p = w->eumate_p->up.s_p = s;
    check("wire edge restored");
}

TEST_F(Refuse, LoopAndFaceKillsRefuseBeforeKilling)
{
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct loopuse *mate = lu->lumate_p;
    struct faceuse *fu = nmg_mf(nmg_mlv(&s->l.magic, nullptr, OT_SAME));
    // One count for the whole test; it must still hold after the last refusal.
    long blocks = nmg_live_blocks();
    mate->up.fu_p = fu;
    EXPECT_EQ(fatal_of([&] { nmg_klu(lu); }),
              "nmg_klu() loopuses do not have same type of parent!\n");
    mate->up.s_p = s;
    struct ku_list *child = mate->down_hd.forw;
    mate->down_hd.forw = &mate->down_hd;
    EXPECT_EQ(fatal_of([&] { nmg_klu(lu); }),
              "nmg_klu() loopuses do not have same type of child!\n");
    mate->down_hd.forw = child;
    // Both sides are changed alike, so the comparison of parent types passes and the unknown type
    // itself is reported.
    lu->up.magic_p = mate->up.magic_p = &m->magic;
    EXPECT_EQ(fatal_of([&] { nmg_klu(lu); }), "nmg_klu() unknown parent for loopuse\n");
    lu->up.s_p = mate->up.s_p = s;
    /* a child that is neither use nor empty list */
    struct ku_list *lchild = lu->down_hd.forw;
    // Again the same on both sides: each list seems to start with a faceuse, so the children match
    // in type but are of no kind a loop may have.
    lu->down_hd.forw = mate->down_hd.forw = &fu->l;
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_klu(lu); }), "nmg_klu: unknown type for loopuse child\n");
    EXPECT_NE(log.text.find(") magic="), std::string::npos) << log.text;
    lu->down_hd.forw = lchild;
    mate->down_hd.forw = child;
    EXPECT_EQ(nmg_live_blocks(), blocks);
    check("loop restored");

    /* the faceuse's mate taken out of the shell's list */
    struct faceuse *fm = fu->fumate_p;
    // fm keeps its own pointers to fu and the face; it is just no longer found in the shell's
    // list. It has to be linked in again before check().
    ku_list_dequeue(&fm->l);
    EXPECT_EQ(fatal_of([&] { nmg_kfu(fu); }), "nmg_kfu() faceuse mate not in parent shell?\n");
    EXPECT_EQ(nmg_live_blocks(), blocks);
    ku_list_append(&s->fu_hd, &fm->l);
    check("face restored");
}

TEST_F(Refuse, ZeroLengthKillThatEmptiesTheShellAndEmptyLoopDemotion)
{
    struct faceuse *fu = nmg_mf(nmg_mlv(&s->l.magic, nullptr, OT_SAME));
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    // Turns the loop's one vertexuse into an edge from that vertex to itself, so its length is
    // zero.
    nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    // Unlike the other refusals, this one comes after the work is done: the edge, its loop and its
    // face are gone. Nothing is restored, and an empty shell still passes check().
    EXPECT_EQ(fatal_of([&] { nmg_keu_zl(s, &tol); }),
              "nmg_keu_zl(): removing zero length edgeuse resulted in an empty shell\n");
    EXPECT_TRUE(nmg_shell_is_empty(s));
    check("emptied shell");

    /* a wire loop whose uses were killed has no child to demote */
    struct loopuse *empty = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    // Both mates must lose their vertexuse, as nmg_klu refuses loopuses whose children differ in
    // type.
    nmg_kvu((struct vertexuse *)empty->down_hd.forw);
    nmg_kvu((struct vertexuse *)empty->lumate_p->down_hd.forw);
    EXPECT_EQ(fatal_of([&] { nmg_demote_lu(empty); }), "nmg_demote_lu: bad loopuse child\n");
    // The shell was empty before this loop was made, so killing it leaves the shell empty again,
    // which the return value 1 reports.
    EXPECT_EQ(nmg_klu(empty), 1);
    check("empty loop killed");
}
