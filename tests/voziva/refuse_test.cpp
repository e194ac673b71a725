/* Refusals of the kill, join and geometry operations not covered beside
 * their main paths: each names its function; the model is restored after. */
#include "nmg_fixture.h"

class Refuse : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
};

TEST_F(Refuse, LoopAndFaceMatesMustShare)
{
    struct loopuse *a = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct loopuse *b = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct loop *keep = a->lumate_p->l_p;
    a->lumate_p->l_p = b->l_p;
    EXPECT_EQ(fatal_of([&] { nmg_klu(a); }), "nmg_klu() loopmates do not share loop!\n");
    a->lumate_p->l_p = keep;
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
    nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, 3 << 5, nullptr);
    plane_t pl = { 0, 0, 1, 0 };
    std::string msg = fatal_of([&] { nmg_face_g(fu, pl); });
    EXPECT_NE(msg, "");
    EXPECT_EQ(msg.find("nmg_face_g"), std::string::npos); /* a bad-magic report */
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;

    struct loopuse *empty = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct vertexuse *v1 = (struct vertexuse *)empty->down_hd.forw;
    struct vertexuse *v2 = (struct vertexuse *)empty->lumate_p->down_hd.forw;
    at(v1->v_p, 0, 0, 0);
    nmg_kvu(v1);
    nmg_kvu(v2);
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_loop_g(empty->l_p, &tol); }),
              "nmg_loop_g() loopuse has bad child\n");
    EXPECT_NE(log.text.find("nmg_loop_g() loopuse down is "), std::string::npos) << log.text;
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
    struct edgeuse *w2 = nmg_me(w->vu_p->v_p, w->eumate_p->vu_p->v_p, s);
    nmg_edge_g(w2);
    struct edgeuse *mate = w2->eumate_p;
    w2->eumate_p = w2;
    EXPECT_EQ(fatal_of([&] { nmg_use_edge_g(w2, &w->g.lseg_p->l.magic); }),
              "nmg_use_edge_g() eu == eumate_p!\n");
    w2->eumate_p = mate;
    struct edge_g_lseg *g2 = w2->g.lseg_p;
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
    fu->f_p->min_pt[1] = 1;
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_vregion(m); }), "Invalid NMG\n");
    EXPECT_NE(log.text.find("nmg_vface() face min_pt[1]:1 greater than max_pt[1]:0\n"),
              std::string::npos);
    fu->f_p->min_pt[1] = 0;
    check("restored");
}
