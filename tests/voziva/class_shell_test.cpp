/* A point against a shell (box, faces, ray parity and its undecided
 * directions) and a shell against a shell, on boxes whose answers are
 * known by construction. */
#include <string>

#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_class_shell.h"

class ClassShell : public NmgShellModel {
  protected:
    /* Boxes of every shell and region made current. */
    void bound()
    {
        struct nmgregion *rr;
        KU_LIST_FOR(rr, struct nmgregion, &m->r_hd)
        {
            struct shell *ss;
            KU_LIST_FOR(ss, struct shell, &rr->s_hd) nmg_shell_a(ss, &tol);
            nmg_region_a(rr, &tol);
        }
    }
    int pnt(double x, double y, double z, int in_or_out_only = 0, const struct shell *in = nullptr)
    {
        point_t p = { x, y, z };
        return nmg_class_pnt_s(p, in ? in : s, in_or_out_only, nullptr, &tol);
    }
};

TEST_F(ClassShell, PointsAgainstABox)
{
    ns::box(s, 0, 0, 0, 1, &tol);
    bound();
    struct Case {
        double x, y, z;
        int want;
    } cases[] = {
        { 0.5, 0.5, 0.5, NMG_CLASS_AinB },     { 0.1, 0.9, 0.2, NMG_CLASS_AinB },
        { 2, 0.5, 0.5, NMG_CLASS_AoutB },      { 0.5, 0.5, 1, NMG_CLASS_AonBanti },
        { 0, 0.3, 0.7, NMG_CLASS_AonBanti },   { 0.5, 0, 1, NMG_CLASS_AonBanti },
        { 1, 1, 1, NMG_CLASS_AonBanti },       { 0.5, 0.5, 1.0002, NMG_CLASS_AonBanti },
        { 0.5, 0.5, 1.01, NMG_CLASS_AoutB },   { -0.001, 0.5, 0.5, NMG_CLASS_AoutB },
    };
    for (const Case &c : cases)
        EXPECT_EQ(pnt(c.x, c.y, c.z), c.want) << c.x << " " << c.y << " " << c.z;
    check("box");
}

/* Inside the shell's box but outside both of its solids: only the rays
 * can tell, and the parity over the faces of both boxes does. */
TEST_F(ClassShell, RaysDecideInsideTheBox)
{
    ns::box(s, 0, 0, 0, 1, &tol);
    ns::box(s, 3, 3, 3, 1, &tol);
    bound();
    EXPECT_EQ(pnt(2, 2, 2), NMG_CLASS_AoutB);
    EXPECT_EQ(pnt(0.5, 3.5, 0.5), NMG_CLASS_AoutB);
    EXPECT_EQ(pnt(3.5, 3.5, 3.5), NMG_CLASS_AinB);
    EXPECT_EQ(pnt(0.5, 0.5, 0.5, 1), NMG_CLASS_AinB);
    EXPECT_EQ(pnt(2, 2, 2, 1), NMG_CLASS_AoutB);
}

/* A box with a box inside it in one shell: the parity makes the inner
 * box's interior a void. */
TEST_F(ClassShell, NestedBoxesByParity)
{
    ns::box(s, 0, 0, 0, 4, &tol);
    /* the inner box is a void: its faces wind inward */
    ns::Box v;
    ns::box_faces(s, v, 0x3f);
    ns::box_place(v, 1, 1, 1, 1);
    for (struct faceuse *f : v.fu)
        nmg_fu_planeeqn(f, &tol);
    bound();
    EXPECT_EQ(pnt(1.5, 1.5, 1.5), NMG_CLASS_AoutB);
    EXPECT_EQ(pnt(3, 3, 3), NMG_CLASS_AinB);
    EXPECT_EQ(pnt(0.5, 1.5, 1.5), NMG_CLASS_AinB);
    EXPECT_EQ(pnt(1, 1.5, 1.5), NMG_CLASS_AonBanti);
}

/* The first direction, (3, 2, 1), runs through the corner (1, 1, 1): it
 * is undecided and the second decides. */
TEST_F(ClassShell, GrazingRayTriesTheNextDirection)
{
    ns::box(s, 0, 0, 0, 1, &tol);
    bound();
    uint32_t saved = nmg_debug;
    nmg_debug |= 0x100;
    kt::LogCapture log;
    int c = pnt(0.7, 0.8, 0.9);
    nmg_debug = saved;
    EXPECT_EQ(c, NMG_CLASS_AinB);
    EXPECT_NE(log.text.find("returning NMG_CLASS_AinB"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("tries=2\n"), std::string::npos) << log.text;
    /* decided by the face test: no ray */
    nmg_debug |= 0x100;
    log.text.clear();
    c = pnt(0.5, 0.5, 1);
    nmg_debug = saved;
    EXPECT_EQ(c, NMG_CLASS_AonBanti);
    EXPECT_NE(log.text.find("tries=0\n"), std::string::npos) << log.text;
}

/* A point on a face with the face test skipped: every ray starts on the
 * face, so all ten directions are undecided. */
TEST_F(ClassShell, TenUndecidedDirectionsAreUnknown)
{
    ns::box(s, 0, 0, 0, 1, &tol);
    bound();
    EXPECT_EQ(pnt(0.5, 0.5, 1, 1), NMG_CLASS_Unknown);
    EXPECT_EQ(pnt(0.25, 0, 0.5, 1), NMG_CLASS_Unknown);
}

/* A face with a hole: a point in the hole is off the surface, a ray
 * through the hole crosses nothing there. */
TEST_F(ClassShell, HoleInAFace)
{
    /* a flat square sheet z = 0.5 with a square hole, beside a box so the
     * shell has volume to be in */
    struct vertex *o[4] = {}, *h[4] = {};
    struct vertex *ov[4], *hv[4];
    struct faceuse *fu = nullptr;
    {
        struct vertex **vp[4] = { &o[0], &o[1], &o[2], &o[3] };
        fu = nmg_cmface(s, vp, 4);
    }
    at(o[0], 0, 0, 0.5), at(o[1], 4, 0, 0.5), at(o[2], 4, 4, 0.5), at(o[3], 0, 4, 0.5);
    for (int i = 0; i < 4; i++)
        ov[i] = o[i];
    (void)ov;
    for (int i = 0; i < 4; i++)
        hv[i] = nullptr;
    nmg_add_loop_to_face(s, fu, hv, 4, OT_OPPOSITE);
    struct loopuse *hole = (struct loopuse *)NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->l.forw;
    int i = 0;
    struct edgeuse *eu;
    const double hc[4][2] = { { 1, 1 }, { 1, 3 }, { 3, 3 }, { 3, 1 } };
    KU_LIST_FOR(eu, struct edgeuse, &hole->down_hd)
    {
        h[i] = eu->vu_p->v_p;
        at(h[i], hc[i][0], hc[i][1], 0.5);
        i++;
    }
    ASSERT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
    bound();
    EXPECT_EQ(pnt(0.5, 0.5, 0.5), NMG_CLASS_AonBanti);
    EXPECT_EQ(pnt(2, 2, 0.5), NMG_CLASS_AoutB) << "in the hole";
    EXPECT_EQ(pnt(1, 2, 0.5), NMG_CLASS_AonBanti) << "on the hole's edge";
    check("holed sheet");
}

TEST_F(ClassShell, ShellAgainstShell)
{
    struct shell *inner = nmg_msv(r);
    struct shell *apart = nmg_msv(r);
    struct shell *poke = nmg_msv(r);
    ns::box(s, 0, 0, 0, 4, &tol);
    ns::box(inner, 1, 1, 1, 1, &tol);
    ns::box(apart, 10, 0, 0, 1, &tol);
    ns::box(poke, 3, 3, 3, 2, &tol);
    bound();
    EXPECT_EQ(nmg_classify_s_vs_s(inner, s, nullptr, &tol), NMG_CLASS_AinB);
    EXPECT_EQ(nmg_classify_s_vs_s(s, inner, nullptr, &tol), NMG_CLASS_AoutB);
    EXPECT_EQ(nmg_classify_s_vs_s(apart, s, nullptr, &tol), NMG_CLASS_AoutB);
    EXPECT_EQ(nmg_classify_s_vs_s(poke, s, nullptr, &tol), NMG_CLASS_AoutB);
    /* every sample of a shell lies on itself */
    EXPECT_EQ(nmg_classify_s_vs_s(s, s, nullptr, &tol), NMG_CLASS_Unknown);
    check("shells");
}

/* A lone-vertex shell is sampled by its vertex. */
TEST_F(ClassShell, LoneVertexSample)
{
    struct shell *dot = nmg_msv(r);
    ns::box(s, 0, 0, 0, 4, &tol);
    point_t p = { 2, 2, 2 };
    nmg_vertex_gv(dot->vu_p->v_p, p);
    bound();
    EXPECT_EQ(nmg_classify_s_vs_s(dot, s, nullptr, &tol), NMG_CLASS_AinB);
    check("dot");
}
