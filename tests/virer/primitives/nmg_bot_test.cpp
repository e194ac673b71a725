/*
 * nmg_bot_test.cpp: shells made triangle meshes (the quadrilateral case
 * lives with the strip solid's tests): a closed mesh through the
 * tessellation and back to the same triangles, and the shells no mesh can
 * hold.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bot_test_util.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "mesh_check.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/nmg_bot.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"

namespace {

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

// Runs nmg_bot on a shell and keeps both outcomes side by side: the mesh, null when the shell was
// refused, and the messages logged on the way. The mesh belongs to this object and goes with it,
// while the shell stays the caller's.
struct BotOf {
    struct rt_bot_internal *bot = nullptr;
    std::string log;
    BotOf(struct shell *s)
    {
        kt::LogCapture cap;
        bot = nmg_bot(s, rt_vlfree(), &kTol);
        // The capture ends with the constructor, so its text is copied out for the tests to search
        // later.
        log = cap.text;
    }
    ~BotOf()
    {
        if (bot)
            rt_bot_internal_free(bot);
    }
};

TEST(NmgBot, AClosedMeshComesBackAsTheSameTriangles)
{
    /* a 2 x 3 x 5 box */
    std::vector<double> v = bt_cube_verts(2, 3, 5);
    BotForm bf(v, bt_cube_faces());
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    ASSERT_EQ(rt_bot_tess(&r, m, &bf.in, nullptr, &kTol), 0);
    BotOf b(NMG_LIST_FIRST(struct shell, &r->s_hd));
    ASSERT_NE(b.bot, nullptr) << b.log;
    // A box has eight corners, so this also shows that corners shared between the twelve triangles
    // are not stored once per triangle.
    EXPECT_EQ(b.bot->num_vertices, 8u);
    EXPECT_EQ(mesh_check::triangles(b.bot), mesh_check::triangles(bf.bot()));
    EXPECT_EQ(mesh_check::closed_fault(b.bot), "");
    // The volume is 2 * 3 * 5 = 30, and its positive sign shows that the triangles still face
    // outward.
    EXPECT_NEAR((double)mesh_check::volume(b.bot), 30.0, 1e-12);
    nmg_km(m);
}

TEST(NmgBot, ShellsNoMeshCanHoldGiveNothing)
{
    /* a face with no outward use */
    {
        BotForm bf(bt_cube_verts(), bt_cube_faces());
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        ASSERT_EQ(rt_bot_tess(&r, m, &bf.in, nullptr, &kTol), 0);
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
        // A face is held as a pair of uses, one for each side. Both marks are cleared, so
        // whichever of the two was OT_SAME, none is left to be found.
        fu->orientation = OT_UNSPEC;
        fu->fumate_p->orientation = OT_UNSPEC;
        BotOf b(s);
        EXPECT_EQ(b.bot, nullptr);
        EXPECT_NE(b.log.find("nmg_bot(): Face has no OT_SAME use!\n"
                             "nmg_bot(): Failed to process shell!\n"),
                  std::string::npos)
            << b.log;
        nmg_km(m);
    }
    /* wires only: no triangle at all */
    {
        struct model *m = nmg_mm();
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        // Null vertices ask for a new wire edge with two new ends, which have no position until
        // the two calls below place them.
        struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
        const double a[3] = { 0, 0, 0 }, c[3] = { 1, 0, 0 };
        nmg_vertex_gv(eu->vu_p->v_p, a);
        nmg_vertex_gv(eu->eumate_p->vu_p->v_p, c);
        BotOf b(s);
        EXPECT_EQ(b.bot, nullptr);
        EXPECT_NE(b.log.find("nmg_bot(): shell has no triangles\n"), std::string::npos) << b.log;
        nmg_km(m);
    }
}

} // namespace
