/* Spot checks: loopuse lists, worthless edges, a vertex against two faces
 * and a region's vertices against their planes; and the verifier's broken
 * loop report and its one walk of a vertex's uses. */
#include "nmg_fixture.h"
#include "voziva/nmg_pr.h"

class Spot : public NmgModel {
  protected:
    struct shell *s = nullptr;
    struct vertex *v = nullptr;
    struct faceuse *fa = nullptr, *fb = nullptr;
    struct edgeuse *ea = nullptr, *eb = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
        v = s->vu_p->v_p;
        at(v, 0, 0, 0);
        ea = one_edge_face(&fa);
        eb = one_edge_face(&fb);
        plane_t pz = { 0, 0, 1, 0 }, px = { 1, 0, 0, 0 };
        nmg_face_g(fa, pz);
        nmg_face_g(fb, px);
        check("two faces on one vertex");
    }
    /* A face of one one-edge loop on v, its faceuse OT_SAME. */
    struct edgeuse *one_edge_face(struct faceuse **fu)
    {
        struct loopuse *lu = nmg_mlv(&s->l.magic, v, OT_SAME);
        *fu = nmg_mf(lu);
        (*fu)->orientation = OT_SAME;
        (*fu)->fumate_p->orientation = OT_OPPOSITE;
        return nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    }
    static std::string hex(const void *p)
    {
        char b[64];
        snprintf(b, sizeof b, "%p", p);
        return b;
    }
};

TEST_F(Spot, VertexAgainstTwoFacesIsStrictlyWithinTolerance)
{
    /* the vertex sits on both planes */
    EXPECT_EQ(fatal_of([&] { nmg_ck_v_in_2fus(v, fa, fb, &tol); }), "");
    /* 0.9 dist off the z plane passes, exactly dist does not */
    at(v, 0, 0, 0.9 * tol.dist);
    EXPECT_EQ(fatal_of([&] { nmg_ck_v_in_2fus(v, fa, fb, &tol); }), "");
    at(v, 0, 0, tol.dist);
    EXPECT_EQ(fatal_of([&] { nmg_ck_v_in_2fus(v, fa, fb, &tol); }),
              "nmg_ck_v_in_2fus: vertex " + hex(v) + " (0 0 0.0005) not in plane of faceuse " +
                  hex(fa) + " (off by 0.0005)");
    /* the OPPOSITE use measures from the turned plane: the sign flips */
    EXPECT_EQ(fatal_of([&] { nmg_ck_v_in_2fus(v, fa->fumate_p, fb, &tol); }),
              "nmg_ck_v_in_2fus: vertex " + hex(v) + " (0 0 0.0005) not in plane of faceuse " +
                  hex(fa->fumate_p) + " (off by -0.0005)");
    /* a flipped face turns it back */
    fa->f_p->flip = 1;
    EXPECT_EQ(fatal_of([&] { nmg_ck_v_in_2fus(v, fa->fumate_p, fb, &tol); }),
              "nmg_ck_v_in_2fus: vertex " + hex(v) + " (0 0 0.0005) not in plane of faceuse " +
                  hex(fa->fumate_p) + " (off by 0.0005)");
    fa->f_p->flip = 0;
    at(v, 0.001, 0, -0.001);
    EXPECT_EQ(fatal_of([&] { nmg_ck_v_in_2fus(v, fa, fb, &tol); }),
              "nmg_ck_v_in_2fus: vertex " + hex(v) + " (0.001 0 -0.001) not in plane of faceuse " +
                  hex(fa) + " (off by -0.001) faceuse " + hex(fb) + " (off by 0.001)");
    at(v, 0, 0, 0);
    check("restored");
}

TEST_F(Spot, VertexNotUsedInAFaceIsNamed)
{
    struct faceuse *fc;
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    fc = nmg_mf(lu);
    at(((struct vertexuse *)lu->down_hd.forw)->v_p, 5, 5, 5);
    EXPECT_EQ(fatal_of([&] { nmg_ck_v_in_2fus(v, fa, fc, &tol); }),
              "nmg_ck_v_in_2fus: vertex " + hex(v) + " not used in faceuse " + hex(fc));
    EXPECT_EQ(fatal_of([&] { nmg_ck_v_in_2fus(v, fc, fc->fumate_p, &tol); }),
              "nmg_ck_v_in_2fus: vertex " + hex(v) + " not used in faceuse " + hex(fc) +
                  " faceuse " + hex(fc->fumate_p));
    check("third face");
}

TEST_F(Spot, RegionVerticesAreLoggedOncePerFaceOffTheirPlane)
{
    struct nmgregion *r = s->r_p;
    kt::LogCapture log;
    nmg_ck_vs_in_region(r, nullptr, &tol);
    EXPECT_EQ(log.text, "");
    /* v is 1 above fa's plane; fb's plane x = 0 still holds; the
     * OPPOSITE uses are passed over, and v is examined once */
    at(v, 0, 0, 1);
    nmg_ck_vs_in_region(r, nullptr, &tol);
    EXPECT_EQ(log.text, "ERROR - nmg_ck_vs_in_region: vertex " + hex(v) +
                            " (0 0 1) is 1 from "
                            "faceuse " +
                            hex(fa) + "\n");
    /* a face without geometry is reported, not fatal */
    log.text.clear();
    at(v, 0, 0, 0);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct faceuse *fc = nmg_mf(lu);
    fc->orientation = OT_SAME;
    fc->fumate_p->orientation = OT_OPPOSITE;
    at(((struct vertexuse *)lu->down_hd.forw)->v_p, 5, 5, 5);
    nmg_ck_vs_in_region(r, nullptr, &tol);
    EXPECT_EQ(log.text, "ERROR - nmg_ck_vs_in_region: fu (" + hex(fc) + ") has no geometry\n");
    check("region checked");
}

TEST_F(Spot, OneEdgeLoopsAreWorthlessAndListsAreChecked)
{
    EXPECT_EQ(fatal_of([&] { nmg_ck_face_worthless_edges(fa); }),
              "nmg_ck_face_worthless_edges() lu has only one edge?\n");
    struct loopuse *lu = ea->up.lu_p;
    kt::LogCapture log;
    nmg_ck_lueu(lu, "here");
    EXPECT_EQ(log.text, "");

    /* the head's back link astray: logged with a dump, not fatal */
    struct ku_list *keep = lu->down_hd.back;
    lu->down_hd.back = &eb->l;
    EXPECT_EQ(fatal_of([&] { nmg_ck_lueu(lu, "here"); }), "");
    EXPECT_EQ(log.text.find("nmg_cl_lueu() here next edge (" + hex(&lu->down_hd) +
                            ") doesn't point back to me (" + hex(ea) + ")!\nLOOPUSE "),
              0u)
        << log.text;
    lu->down_hd.back = keep;

    /* an edgeuse of another loop in the mate's list is fatal */
    struct loopuse *mate = lu->lumate_p;
    ea->eumate_p->up.lu_p = eb->up.lu_p;
    log.text.clear();
    EXPECT_EQ(fatal_of([&] { nmg_ck_lueu(lu, "here"); }), "nmg_ck_lueu\n");
    EXPECT_EQ(log.text,
              "nmg_cl_lueu() edgeuse of here (lumate going next) has lost proper parent\n");
    ea->eumate_p->up.lu_p = mate;

    /* a first element not linked back to the head */
    struct ku_list *first = mate->down_hd.forw;
    struct ku_list *back = first->back;
    first->back = &eb->l;
    EXPECT_EQ(fatal_of([&] { nmg_ck_lueu(lu, "here"); }),
              "nmg_ck_lueu first element in lumate list doesn't point back to head\n");
    first->back = back;

    struct loopuse *vl = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    EXPECT_EQ(fatal_of([&] { nmg_ck_lueu(vl, "here"); }),
              "NMG nmg_ck_lueu.  I got a vertex loop!\n");
    check("restored");
}

TEST_F(Spot, BrokenLoopReportsBothEndsAndDumpsTheLoops)
{
    /* move the mate's end of fa's one-edge loop to another vertex */
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    struct vertex *b = w->vu_p->v_p;
    at(b, 1, 2, 3);
    nmg_movevu(ea->eumate_p->vu_p, b);
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_vregion(m); }), "nmg_veu() discontinuous edgeloop mine/last\n");
    std::string want = "eu=" + hex(ea) + ", e=" + hex(ea->e_p) + "\n" + "eulast=" + hex(ea) +
                       ", e=" + hex(ea->e_p) + "\n" +
                       "\t    eu: (0, 0, 0) <--> (1, 2, 3)\n"
                       "\teulast: (0, 0, 0) <--> (1, 2, 3)\n"
                       "unshared vertex (mine) v=" +
                       hex(v) + ": (0, 0, 0)\n" + "\t\t (last->eumate_p) v=" + hex(b) +
                       ": (1, 2, 3)\n" + "LOOPUSE " + hex(ea->up.lu_p) + ", lumate_p=";
    EXPECT_EQ(log.text.find(want), 0u) << log.text;
    EXPECT_NE(log.text.find("\nLOOPUSE " + hex(ea->up.lu_p->lumate_p) + ", lumate_p="),
              std::string::npos)
        << log.text;
    /* the core reports the same fault and logs nothing itself */
    log.text.clear();
    struct nmg_vfault f;
    EXPECT_EQ(nmg_vregion_core(m, &f), -1);
    EXPECT_STREQ(f.msg, "nmg_veu() discontinuous edgeloop mine/last\n");
    EXPECT_EQ(f.dump_lu, ea->up.lu_p);
    EXPECT_EQ(log.text, "");
    nmg_movevu(ea->eumate_p->vu_p, v);
    check("restored");
}

TEST_F(Spot, VertexOfManyUsesIsWalkedOnceAndStillMissesAStrayUse)
{
    for (int i = 0; i < 200; i++)
        nmg_mlv(&s->l.magic, v, OT_SAME);
    check("many vertex loops");
    /* the newest use heads v's list: hide it from the forward walk only */
    struct vertexuse *hidden = NMG_LIST_FIRST(struct vertexuse, &v->vu_hd);
    v->vu_hd.forw = hidden->l.forw;
    EXPECT_EQ(fatal_of([&] { nmg_vregion(m); }),
              "nmg_vvertex() vup not found in list of vertexuses\n");
    struct nmg_vfault f;
    EXPECT_EQ(nmg_vregion_core(m, &f), -1);
    EXPECT_STREQ(f.msg, "nmg_vvertex() vup not found in list of vertexuses\n");
    /* the one-use form walks the list itself */
    EXPECT_EQ(fatal_of([&] { nmg_vvu(hidden, hidden->up.magic_p); }),
              "nmg_vvertex() vup not found in list of vertexuses\n");
    v->vu_hd.forw = &hidden->l;
    check("restored");
}

TEST_F(Spot, VertexListTableDump)
{
    struct ku_ptbl t;
    ku_ptbl_init(&t, 4, "test");
    struct vertexuse *loopvu = (struct vertexuse *)nmg_mlv(&s->l.magic, v, OT_SAME)->down_hd.forw;
    ku_ptbl_ins(&t, ea->vu_p);
    ku_ptbl_ins(&t, &fa->l.magic); /* not a vertexuse */
    ku_ptbl_ins(&t, loopvu);
    fastf_t mag[3] = { 0.5, 0, 2 };
    kt::LogCapture log;
    nmg_pr_ptbl_vert_list("tab", &t, mag);
    char want[512];
    snprintf(want, sizeof want,
             "nmg_pr_ptbl_vert_list(tab):\n"
             "0\t0, 0, 0\tEDGEUSE\tv=%p, vu=%p, dist=0.5\n"
             "\tWARNING: vertexuse #1 has bad MAGIC (%u)\n"
             "2\t0, 0, 0\tLOOPUSE\tv=%p, vu=%p, dist=2\n",
             (void *)v, (void *)ea->vu_p, (unsigned)NMG_FACEUSE_MAGIC, (void *)v, (void *)loopvu);
    EXPECT_EQ(log.text, want);
    /* a vertex-loop parent that disowns the use ends the dump */
    struct loopuse *lu = loopvu->up.lu_p;
    lu->down_hd.forw = &lu->lumate_p->down_hd;
    EXPECT_EQ(fatal_of([&] { nmg_pr_ptbl_vert_list("tab", &t, mag); }), "lumate has vertexuse\n");
    lu->down_hd.forw = &loopvu->l;
    ku_ptbl_free(&t);
    check("printed");
}
