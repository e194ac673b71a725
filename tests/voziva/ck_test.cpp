/* Verification: sound models pass; each broken invariant names itself,
 * both through the raising form and through the non-raising core. */
#include "nmg_fixture.h"

// The fixture is one shell holding a face with a one-edge loop and a separate wire edge, so face,
// loop, edge and vertex checks all have something to look at. Tests damage it by writing straight
// into the structures, ask fault() what the verifier says, and mostly undo the write before the
// next case, since a leftover would mask the fault under test.
class Verify : public NmgModel {
  protected:
    struct shell *s = nullptr;
    struct faceuse *fu = nullptr;
    struct edgeuse *eu = nullptr; /* the face's one-edge loop */
    struct edgeuse *we = nullptr; /* a wire edge */
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
        struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
        fu = nmg_mf(lu);
        eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
        at(eu->vu_p->v_p, 0, 0, 0);
        plane_t pl = { 0, 0, 1, 0 };
        nmg_face_g(fu, pl);
        we = nmg_me(nullptr, nullptr, s);
        at(we->vu_p->v_p, 1, 0, 0);
        at(we->eumate_p->vu_p->v_p, 2, 0, 0);
        nmg_edge_g(we);
        nmg_region_a(s->r_p, &tol);
        check("sound model");
    }
    /* The message of the raising form and of the core must agree. */
    std::string fault()
    {
        // An empty string means nothing was raised, and the core must then return 0; otherwise it
        // must return -1.
        std::string raised = fatal_of([&] { nmg_vregion(m); });
        struct nmg_vfault f;
        int rc = nmg_vregion_core(m, &f);
        if (raised.empty()) {
            EXPECT_EQ(rc, 0);
            return "";
        }
        EXPECT_EQ(rc, -1);
        // When the core fills in bad_name or list, its msg is not compared; the raised text is
        // still returned to the caller.
        if (!f.bad_name && !f.list)
            EXPECT_EQ(raised, f.msg);
        return raised;
    }
};

TEST_F(Verify, FaceuseOrientations)
{
    fu->fumate_p->orientation = OT_SAME;
    EXPECT_EQ(fault(), "nmg_vfu() faceuse of \"SAME\" orientation has mate that is not "
                       "\"OPPOSITE\" orientation\n");
    // The mate is still OT_SAME here, so this expects the unknown value to be reported ahead of
    // any mismatch.
    fu->orientation = OT_BOOLPLACE;
    EXPECT_EQ(fault(), "nmg_vfu() unknown faceuse orientation\n");
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    EXPECT_EQ(fault(), "");
}

TEST_F(Verify, LoopuseBoolplacePassesEdgeuseBoolplaceFails)
{
    struct loopuse *lu = eu->up.lu_p;
    // Both mates change together so that they still agree; changing one alone gives the mismatch
    // expected next.
    lu->orientation = lu->lumate_p->orientation = OT_BOOLPLACE;
    EXPECT_EQ(fault(), "");
    lu->lumate_p->orientation = OT_SAME;
    EXPECT_EQ(fault(), "nmg_vlu() loopuse and mate have different orientation\n");
    lu->orientation = lu->lumate_p->orientation = OT_SAME;
    we->orientation = OT_BOOLPLACE;
    EXPECT_EQ(fault(), "nmg_veu() unknown loopuse orientation\n");
    we->orientation = OT_NONE;
}

TEST_F(Verify, PlaneWithoutNormal)
{
    struct face_g_plane *fg = fu->f_p->g.plane_p;
    fg->N[2] = 0;
    // The normal is now (0, 0, 0) with distance 5, which is refused; with distance 0 as well, the
    // all-zero plane passes.
    fg->N[3] = 5;
    EXPECT_EQ(fault(), "nmg_vfg() Bad NMG geometry\n");
    fg->N[3] = 0;
    EXPECT_EQ(fault(), "");
    fg->N[2] = 1;
}

TEST_F(Verify, LoneVertexBesideAFace)
{
    struct vertexuse *vu = nmg_mvvu(&s->l.magic, m);
    s->vu_p = vu;
    EXPECT_EQ(fault(), "nmg_vsshell()\n");
    // Unhook the vertexuse before killing it, or the shell would keep a pointer to it.
    s->vu_p = nullptr;
    nmg_kvu(vu);
}

TEST_F(Verify, EdgeNotReachingItsUse)
{
    /* another edge between the same two vertices, whose fan lacks we */
    struct edgeuse *other = nmg_me(we->vu_p->v_p, we->eumate_p->vu_p->v_p, s);
    nmg_edge_g(other);
    struct edge *keep = we->e_p;
    // Both mates move together so they still agree on their edge, leaving the walk from that edge
    // back to we as what fails.
    we->e_p = we->eumate_p->e_p = other->e_p;
    EXPECT_EQ(fault(), "nmg_vedge() Cannot get from edge to parent edgeuse\n");
    we->e_p = we->eumate_p->e_p = keep;
}

TEST_F(Verify, BrokenLinksAndMates)
{
    struct edgeuse *mate = we->eumate_p;
    // eu still names its own mate, so the link from we is not returned.
    we->eumate_p = eu;
    EXPECT_EQ(fault(), "nmg_veu() edgeuse mate spurns edgeuse\n");
    we->eumate_p = mate;
    struct nmgregion *r = s->r_p;
    r->m_p = nullptr;
    kt::LogCapture log;
    EXPECT_EQ(fault(), "nmg_vregion()\n");
    // The raised text names only the routine; which pointer was bad appears in the log.
    EXPECT_NE(log.text.find("nmgregion pointer m_p"), std::string::npos);
    r->m_p = m;
    struct vertex *v = we->vu_p->v_p;
    // The use now names eu's vertex while still linked in its old vertex's list.
    we->vu_p->v_p = eu->vu_p->v_p;
    EXPECT_NE(fault(), "");
    we->vu_p->v_p = v;
    uint32_t magic = fu->f_p->l.magic;
    fu->f_p->l.magic = 0;
    EXPECT_NE(fault(), "");
    fu->f_p->l.magic = magic;
    EXPECT_EQ(fault(), "");
}

TEST_F(Verify, ShellBoxInsideOutIsOnlyLogged)
{
    s->sa_p->min_pt[0] = 5;
    s->sa_p->max_pt[0] = 1;
    kt::LogCapture log;
    EXPECT_EQ(fault(), "");
    EXPECT_NE(log.text.find("Min_pt 5"), std::string::npos);
}

TEST_F(Verify, CorruptRadialRingEndsTheCoreWithoutLooping)
{
    /* a fan whose ring never comes back to the edge's eu_p */
    struct edgeuse *other = nmg_me(we->vu_p->v_p, we->eumate_p->vu_p->v_p, s);
    nmg_je(we, other);
    struct edgeuse *keep = we->e_p->eu_p;
    struct edgeuse *r = other->radial_p;
    // From other, radial_p then eumate_p leads straight back to other, so such a walk circles
    // without meeting we.
    other->radial_p = other->eumate_p; /* breaks both the pairing and the ring */
    struct nmg_vfault f;
    EXPECT_EQ(nmg_vregion_core(m, &f), -1);
    other->radial_p = r;
    we->e_p->eu_p = keep;
    check("restored");
}

TEST_F(Verify, ClosureChecksOnlyCheckMagic)
{
    // One face and a wire edge enclose nothing, yet these return 0.
    EXPECT_EQ(nmg_ck_closed_surf(s, &tol), 0);
    EXPECT_EQ(nmg_ck_closed_region(s->r_p, &tol), 0);
    EXPECT_EQ(nmg_check_radial(eu, &tol), 0);
    EXPECT_NE(fatal_of([&] { nmg_ck_closed_surf(nullptr, &tol); }), "");
}
