/* Printing: orientation words, prefixes and indentation, and the
 * indentation buffer kept per thread. */
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "nmg_fixture.h"
#include "voziva/nmg_pr.h"

using Print = NmgModel;

TEST(PrintNames, OrientationWords)
{
    EXPECT_STREQ(nmg_orientation(OT_SAME), "OT_SAME");
    EXPECT_STREQ(nmg_orientation(OT_BOOLPLACE), "OT_BOOLPLACE");
    EXPECT_STREQ(nmg_orientation(9), "OT_IS_BOGUS!!");
    kt::LogCapture log;
    nmg_pr_orient(1, "");
    nmg_pr_orient(7, "");
    EXPECT_EQ(log.text, "    SAME orientation\nBOGUS!!! orientation\n");
}

TEST_F(Print, BriefFaceIndentsEachLevel)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    // The order matters: the loop starts on a vertex, nmg_mf turns it into a face, and nmg_meonvu
    // then replaces the vertexuse by an edgeuse. After that down_hd.forw is no longer a vertexuse.
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    struct edgeuse *eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    at(eu->vu_p->v_p, 1, 2, 3);
    kt::LogCapture log;
    nmg_pr_fu_brief(fu, nullptr);
    char want[512];
    // Each level adds three spaces. The edge has no geometry, and (nil) is how glibc prints a null
    // %p.
    snprintf(want, sizeof want,
             "FACEUSE %p (OT_UNSPEC) f_p=%p\n"
             "   LOOPUSE %p, lumate_p=%p (OT_SAME) \n"
             "      EDGEUSE %p, g=(nil), e_p=%p\n"
             "         VERTEXUSE %p, v=%p, 1.000000 2.000000 3.000000\n",
             (void *)fu, (void *)fu->f_p, (void *)lu, (void *)lu->lumate_p, (void *)eu,
             (void *)eu->e_p, (void *)eu->vu_p, (void *)eu->vu_p->v_p);
    EXPECT_EQ(log.text, want);

    /* a long prefix keeps 63 characters; the next dump starts at column 0 */
    log.text.clear();
    std::string prefix(70, '>');
    nmg_pr_vu_brief(eu->vu_p, prefix.c_str());
    // Position 0 pins the length: with 64 or more characters kept, the match would start later.
    EXPECT_EQ(log.text.find(std::string(63, '>') + "VERTEXUSE"), 0u);
    log.text.clear();
    nmg_pr_vu_brief(eu->vu_p, nullptr);
    EXPECT_EQ(log.text.find("VERTEXUSE"), 0u);

    log.text.clear();
    nmg_pr_m(m);
    EXPECT_EQ(log.text.find("MODEL "), 0u);
    // The newline fixes SHELL at exactly three spaces. The FACEUSE pattern has none, so it would
    // also match deeper down.
    EXPECT_NE(log.text.find("\n   SHELL "), std::string::npos);
    EXPECT_NE(log.text.find("      FACEUSE "), std::string::npos);
    EXPECT_NE(log.text.find("  UNSPEC orientation\n"), std::string::npos);
    EXPECT_NE(log.text.find("VERTEX_G "), std::string::npos);
    check("printed");
}

TEST_F(Print, GeometryDumps)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    // The direction is start minus end, (1,0,0) - (0,0,0), and both points must be set before
    // nmg_edge_g.
    at(eu->vu_p->v_p, 1, 0, 0);
    at(eu->eumate_p->vu_p->v_p, 0, 0, 0);
    nmg_edge_g(eu);
    kt::LogCapture log;
    nmg_pr_eg(eu->g.magic_p, "");
    EXPECT_NE(log.text.find("       eu uses=2  dir:(1.000000 0.000000 0.000000)\n"),
              std::string::npos);
    log.text.clear();
    nmg_eu_print_line("edge", eu);
    EXPECT_EQ(log.text, "edge (1, 0, 0 -> 0, 0, 0)\n");
    // An edge is passed where face geometry is due.
    EXPECT_NE(fatal_of([&] { nmg_pr_fg(&eu->e_p->magic, ""); }), "");
    struct ku_ptbl t;
    ku_ptbl_init(&t, 4, "test");
    ku_ptbl_ins(&t, eu);
    log.text.clear();
    nmg_pr_ptbl("tbl", &t, 0);
    // The count is of entries, not of the 4 slots asked for.
    EXPECT_EQ(log.text, "tbl: ku_ptbl array with 1 entries\n");
    ku_ptbl_free(&t);
}

namespace {

/* Log hooks run one at a time, so a second thread's dump is started from
 * inside the first thread's hook: it sets its prefix up, then waits for the
 * hook to return, while the first dump goes on. */
struct ThreadLog {
    std::string text;
    // Must be set before the hook is added, as the first logged line already uses it.
    const struct loopuse *lu = nullptr;
    std::thread other;
    // Set before the thread starts, because the second dump comes through this hook too and must
    // not start a third.
    bool started = false;

    static int hook(void *cd, const char *t)
    {
        auto *tl = static_cast<ThreadLog *>(cd);
        tl->text += t;
        if (!tl->started) {
            tl->started = true;
            const struct loopuse *lu = tl->lu;
            tl->other = std::thread([lu] { nmg_pr_lu_brief(lu, nullptr); });
            // The second dump sets its empty prefix during this pause. With one shared buffer, the
            // first dump's next line would then lose its BBB.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }
};

} // namespace

TEST_F(Print, DumpsOnTwoThreadsKeepTheirOwnIndentation)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    ThreadLog tl;
    tl.lu = lu;
    ku_log_add_hook(ThreadLog::hook, &tl);
    nmg_pr_lu_brief(lu, "BBB");
    // Joined while the hook is still in place, so the second dump is recorded in full.
    tl.other.join();
    ku_log_delete_hook(ThreadLog::hook, &tl);
    /* the first dump's nested lines keep its prefix */
    EXPECT_EQ(tl.text.find("BBBLOOPUSE"), 0u) << tl.text;
    EXPECT_NE(tl.text.find("BBB   VERTEXUSE"), std::string::npos) << tl.text;
    EXPECT_NE(tl.text.find("\nLOOPUSE"), std::string::npos) << tl.text;
}
