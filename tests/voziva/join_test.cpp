/* Joining and moving uses: radial fans, shared lines, vertices and planes. */
#include "nmg_fixture.h"

// Joins edges, vertices, lines and planes, separates some of them again, and checks the links as
// it goes. The setup puts two faces on one vertex, each bounded by a single edge that starts and
// ends there, so ea and eb can share an edge without moving a vertex. The tests work on those
// faces or on wire edges added to the same shell.
class Join : public NmgModel {
  protected:
    struct shell *s = nullptr;
    struct vertex *v = nullptr;
    struct edgeuse *ea = nullptr, *eb = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
        // Read before any loop is made, because the first loop takes over the shell's lone
        // vertexuse.
        v = s->vu_p->v_p;
        at(v, 0, 0, 0);
        ea = one_edge_face();
        eb = one_edge_face();
    }
    /* A face of one one-edge loop on v; returns the loop's edgeuse. */
    struct edgeuse *one_edge_face()
    {
        struct loopuse *lu = nmg_mlv(&s->l.magic, v, OT_SAME);
        nmg_mf(lu);
        // The cast holds only while the loop is a bare vertex; after this call down_hd leads to
        // edgeuses.
        return nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    }
    /* Uses reached by stepping mate, radial from eu back to eu. */
    static int fan_size(struct edgeuse *eu)
    {
        // Each step crosses one mate pair, hence two uses: in the joined fan ea leads to eb's mate
        // and then back to ea, giving 4. The limit of 100 ends the walk on a ring that does not
        // return to eu.
        int n = 0;
        struct edgeuse *e = eu;
        do {
            n += 2;
            e = e->eumate_p->radial_p;
        } while (e != eu && n < 100);
        return n;
    }
};

TEST_F(Join, TwoFacesOnOneVertexMakeATwoPairFan)
{
    struct edge *old = eb->e_p;
    long before = nmg_live_blocks();
    nmg_je(ea, eb);
    EXPECT_EQ(before - nmg_live_blocks(), 1); /* eb's old edge */
    EXPECT_NE(old, ea->e_p);
    EXPECT_EQ(eb->e_p, ea->e_p);
    EXPECT_EQ(eb->eumate_p->e_p, ea->e_p);
    EXPECT_EQ(fan_size(ea), 4);
    EXPECT_EQ(fan_size(eb->eumate_p), 4);
    EXPECT_EQ(ea->radial_p, eb);
    check("joined");

    kt::LogCapture log;
    nmg_je(ea, eb);
    EXPECT_EQ(log.text, "nmg_je() edgeuses already share edge\n");
    nmg_je(ea, ea->eumate_p);
    EXPECT_NE(log.text.find("nmg_je() moving edgeuse to itself\n"), std::string::npos);
    check("rejoined");

    nmg_unglueedge(eb);
    EXPECT_NE(eb->e_p, ea->e_p);
    EXPECT_EQ(ea->radial_p, ea->eumate_p);
    EXPECT_EQ(eb->radial_p, eb->eumate_p);
    EXPECT_EQ(eb->e_p->eu_p, eb);
    check("unglued");
    nmg_unglueedge(eb); /* one pair: nothing changes */
    check("unglued again");
}

TEST_F(Join, EdgesBetweenOtherVerticesAreRefused)
{
    // Both ends of w are new vertices, while both ends of ea are v, so the ends cannot be matched
    // either way round.
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    at(w->vu_p->v_p, 1, 0, 0);
    at(w->eumate_p->vu_p->v_p, 2, 0, 0);
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_je(ea, w); }),
              "nmg_je() edgeuses do not share vertices, cannot share edge\n");
    EXPECT_NE(log.text.find("eusrc (v="), std::string::npos);
    EXPECT_NE(log.text.find("eudst_mate (v="), std::string::npos);
    check("after refusal");
}

TEST_F(Join, JoinVerticesMovesEveryUseAndKeepsTheCoordinates)
{
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    struct vertex *vb = w->vu_p->v_p;
    point_t p = { 7, 8, 9 };
    nmg_vertex_gv(vb, p);
    // va has no coordinates yet, so the 7 read below must have come over from vb.
    struct vertex *va = w->eumate_p->vu_p->v_p;
    nmg_jv(va, vb);
    EXPECT_EQ(w->vu_p->v_p, va);
    EXPECT_EQ(va->vg_p->coord[0], 7.0);
    EXPECT_EQ(ku_list_len(&va->vu_hd), 2u);
    nmg_jv(va, va);
    check("joined vertices");
}

TEST_F(Join, MoveVertexuseOntoItsOwnVertexLeavesItThere)
{
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    struct vertex *vb = w->eumate_p->vu_p->v_p;
    // This is the only use of vb, so vb must not be freed while the use is taken off and put back.
    nmg_movevu(w->eumate_p->vu_p, vb);
    EXPECT_EQ(vb->magic, NMG_VERTEX_MAGIC);
    EXPECT_EQ(w->eumate_p->vu_p->v_p, vb);
    check("move onto itself");
    nmg_movevu(w->eumate_p->vu_p, v);
    EXPECT_EQ(w->eumate_p->vu_p->v_p, v);
    check("moved");
}

TEST_F(Join, LinesAreSharedAndJoined)
{
    struct edgeuse *w1 = nmg_me(nullptr, nullptr, s);
    struct vertex *a = w1->vu_p->v_p, *b = w1->eumate_p->vu_p->v_p;
    at(a, 0, 0, 0);
    at(b, 1, 0, 0);
    struct edgeuse *w2 = nmg_me(a, b, s);
    nmg_edge_g(w1);
    nmg_edge_g(w2);
    struct edge_g_lseg *g1 = w1->g.lseg_p, *g2 = w2->g.lseg_p;
    ASSERT_NE(g1, g2);
    // 1 means the line was replaced; 0 means nothing changed, because w2 is already on that line
    // or none was given.
    EXPECT_EQ(nmg_use_edge_g(w2, &g1->l.magic), 1);
    EXPECT_EQ(w2->g.lseg_p, g1);
    EXPECT_EQ(nmg_use_edge_g(w2, &g1->l.magic), 0);
    EXPECT_EQ(nmg_use_edge_g(w2, nullptr), 0);
    check("use_edge_g");

    /* a line joined onto itself is a no-op, not an endless loop */
    nmg_jeg(g1, g1);
    // A line lists edgeuses, not edges: two edges with two uses each give 4, and w3 brings two
    // more below.
    EXPECT_EQ(ku_list_len(&g1->eu_hd2), 4u);
    check("jeg onto itself");

    nmg_unglueedge(w2); /* no-op: separate edges */
    struct edgeuse *w3 = nmg_me(a, b, s);
    nmg_edge_g(w3);
    nmg_jeg(g1, w3->g.lseg_p);
    EXPECT_EQ(w3->g.lseg_p, g1);
    EXPECT_EQ(ku_list_len(&g1->eu_hd2), 6u);
    check("jeg");

    EXPECT_EQ(nmg_keg(nullptr), 1);
}

TEST_F(Join, FacePlanesJoinWithTheirFlip)
{
    struct faceuse *fa = ea->up.lu_p->up.fu_p, *fb = eb->up.lu_p->up.fu_p;
    plane_t pl = { 0, 0, 1, 0 };
    nmg_face_g(fa, pl);
    fa->f_p->flip = 1;
    // fb has no plane yet and takes fa's together with its flip; fc below has its own plane, which
    // is merged.
    nmg_jfg(fa->f_p, fb->f_p);
    EXPECT_EQ(fb->f_p->flip, 1);
    EXPECT_EQ(fb->f_p->g.plane_p, fa->f_p->g.plane_p);
    struct faceuse *fc = one_edge_face()->up.lu_p->up.fu_p;
    nmg_face_g(fc, pl);
    nmg_jfg(fa->f_p, fc->f_p);
    EXPECT_EQ(ku_list_len(&fa->f_p->g.plane_p->f_hd), 3u);
    check("joined planes");
}
