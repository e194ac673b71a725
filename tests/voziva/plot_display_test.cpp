/* Face displays and the classifier display: debug bits, file numbering,
 * the animation hook, the interrupt wait, and class colours. */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <thread>

#include "kt_fatal.h"
#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "plot_support.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_plot.h"

namespace {

/* What the animation hook was handed. */
struct HookCall {
    int wait, flag;
    std::map<uint32_t, size_t> cmds; /* commands per 0xRRGGBB */
};
// Shared by all tests, since the hook is a plain function with no context argument. The fixture
// empties it before each test.
std::vector<HookCall> g_calls;

void record_hook(struct kn_vlblock *vbp, int wait, int flag)
{
    HookCall c{ wait, flag, {} };
    for (size_t i = 0; i < vbp->nused; i++) {
        // Colours with no commands are left out, so a test can compare the whole map with just the
        // colours it expects to see.
        size_t n = pt::commands_of(&vbp->head[i]).size();
        if (n)
            c.cmds[vbp->rgb[i]] = n;
    }
    g_calls.push_back(c);
}

int g_polls = 0;
void poll_then_interrupt()
{
    // The interrupt comes on the third poll, so a display that stopped waiting sooner, or polled
    // on afterwards, shows up in the count.
    if (++g_polls == 3)
        raise(SIGINT);
}

int g_old_handler_hits = 0;
void old_handler(int)
{
    g_old_handler_hits++;
}

} // namespace

class PlotDisplay : public NmgShellModel {
  protected:
    pt::Lists ls;
    struct faceuse *fu = nullptr;
    std::vector<struct vertex *> v = std::vector<struct vertex *>(4, nullptr);
    // The debug word and the two hooks are globals that outlive a test; TearDown puts them back so
    // one test's bits can't make another one draw.
    uint32_t keep_debug = 0;

    void SetUp() override
    {
        NmgShellModel::SetUp();
        keep_debug = nmg_debug;
        g_calls.clear();
        struct faceuse *f =
            nf::face(s, v, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }, &tol);
        // The face may come back as either of its two uses; the tests want the OT_SAME one.
        fu = f->orientation == OT_SAME ? f : f->fumate_p;
        // A lone vertex still held by the shell is removed, leaving the square as the shell's only
        // content.
        if (s->vu_p)
            nmg_kvu(s->vu_p);
    }
    void TearDown() override
    {
        nmg_debug = keep_debug;
        nmg_vlblock_anim_upcall = nullptr;
        nmg_debug_display_poll = nullptr;
        NmgShellModel::TearDown();
    }
    struct edgeuse *first_eu() const
    {
        return NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd);
    }
};

TEST_F(PlotDisplay, WithoutDebugBitsNothingHappens)
{
    pt::ScratchDir dir;
    kt::LogCapture log;
    // The hook is set on purpose: with it in place, only the cleared debug bits can be what keeps
    // the calls quiet.
    nmg_vlblock_anim_upcall = record_hook;
    nmg_debug = 0;
    long blocks = nmg_live_blocks();
    nmg_face_plot(fu, &ls.free_hd);
    nmg_2face_plot(fu, fu->fumate_p, &ls.free_hd);
    nmg_pl_2fu("two%d.plot3", fu, fu->fumate_p, 1, &ls.free_hd);
    EXPECT_TRUE(dir.files().empty());
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(nmg_live_blocks(), blocks);
    EXPECT_TRUE(ku_list_is_empty(&ls.free_hd)) << "no chunk was ever taken";
}

TEST_F(PlotDisplay, AnimationHookWaitValuesAndNullHook)
{
    pt::ScratchDir dir;
    struct Case {
        uint32_t bits;
        int face_wait, two_wait, pl_wait;
    } cases[] = {
        { NMG_DEBUG_PL_ANIM, 0, 0, 0 },
        { NMG_DEBUG_PL_ANIM | NMG_DEBUG_PL_SLOW, 750000, 750000, 10 },
    };
    for (const Case &c : cases) {
        nmg_debug = c.bits;
        g_calls.clear();
        nmg_vlblock_anim_upcall = record_hook;
        nmg_face_plot(fu, &ls.free_hd);
        nmg_2face_plot(fu, fu->fumate_p, &ls.free_hd);
        nmg_pl_2fu("two%d.plot3", fu, fu->fumate_p, 0, &ls.free_hd);
        // One hook call from each of the three routines, in the order they were called. The
        // indices below rely on that order.
        ASSERT_EQ(g_calls.size(), 3u);
        EXPECT_EQ(g_calls[0].wait, c.face_wait);
        EXPECT_EQ(g_calls[1].wait, c.two_wait);
        EXPECT_EQ(g_calls[2].wait, c.pl_wait);
        for (const HookCall &h : g_calls)
            EXPECT_EQ(h.flag, 0);
        /* four edges, middle 80 % each, in the loop colour */
        EXPECT_EQ(g_calls[0].cmds[0x5064aa], 8u);
        EXPECT_TRUE(dir.files().empty()) << "no file without bit 0x10";
    }
    nmg_vlblock_anim_upcall = nullptr;
    kt::LogCapture log;
    nmg_face_plot(fu, &ls.free_hd);
    nmg_2face_plot(fu, fu->fumate_p, &ls.free_hd);
    nmg_pl_2fu("two%d.plot3", fu, fu->fumate_p, 0, &ls.free_hd);
    // Three calls but two lines: one of the routines stays silent when there is no hook.
    EXPECT_EQ(log.text, "null nmg_vlblock_anim_upcall, no animation\n"
                        "null nmg_vlblock_anim_upcall, no animation\n");
}

/* A fresh process (the death-test child re-runs this test alone) numbers
 * its first files face1, x0 and cbroke0. */
TEST_F(PlotDisplay, FirstFilesOfAProcess)
{
    // In this style the child starts the program again and runs just this test, so the file
    // counters begin at their first values whatever ran earlier in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [&]() {
        // Declared inside the lambda, so the directory object is destroyed when run() returns;
        // exit() would not unwind it.
        pt::ScratchDir dir;
        nmg_debug = NMG_DEBUG_PL_LOOP | NMG_DEBUG_GRAPHCL;
        nmg_face_plot(fu, &ls.free_hd);
        nmg_face_plot(fu, &ls.free_hd);
        plot_lu_around_eu("x", first_eu(), &ls.free_hd, &tol);
        nmg_show_broken_classifier_stuff(&fu->l.magic, nullptr, 1, 0, nullptr, &ls.free_hd);
        nmg_show_broken_classifier_stuff(&fu->l.magic, nullptr, 1, 0, "again", &ls.free_hd);
        nmg_pl_2fu("two%d.plot3", fu, fu->fumate_p, 1, &ls.free_hd);
        std::set<std::string> want = { "face1.plot3",   "face2.plot3",   "x0.plot3",
                                       "cbroke0.plot3", "cbroke1.plot3", "two1.plot3" };
        // Comparing whole sets catches a surplus file as well as a missing or misnumbered one.
        bool ok = dir.files() == want;
        for (const std::string &f : want) {
            std::string bad;
            // A file counts only if it holds at least one stroke and the parser found nothing to
            // complain about.
            ok = ok && !pt::strokes_of(dir.bytes(f), &bad).empty() && bad.empty();
        }
        return ok;
    };
    // The child can report back only through its exit status, so the verdict is turned into 0 or
    // 1.
    EXPECT_EXIT(exit(run() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(PlotDisplay, UnopenableFilesAreLoggedAndSkipped)
{
    pt::ScratchDir dir;
    /* a working directory that no longer exists */
    ASSERT_EQ(mkdir("gone", 0700), 0);
    ASSERT_EQ(chdir("gone"), 0);
    // The process still stands in the removed directory, so creating a file there fails with "No
    // such file or directory". Unlike a read-only directory, this stops a privileged user too.
    ASSERT_EQ(rmdir((dir.path + "/gone").c_str()), 0);
    nmg_vlblock_anim_upcall = record_hook;
    kt::LogCapture log;
    nmg_debug = NMG_DEBUG_PL_LOOP | NMG_DEBUG_PL_ANIM;
    long blocks = nmg_live_blocks();
    nmg_face_plot(fu, &ls.free_hd);
    nmg_pl_2fu("two%d.plot3", fu, fu->fumate_p, 1, &ls.free_hd);
    EXPECT_TRUE(g_calls.empty()) << "an unwritten display is not animated";
    nmg_pl_isect("isect.plot3", s, &ls.free_hd, &tol);
    plot_lu_around_eu("x", first_eu(), &ls.free_hd, &tol);
    EXPECT_EQ(nmg_live_blocks(), blocks);
    // "overlay" is the line logged for a plot that was written, so it must not appear here.
    EXPECT_EQ(log.text.find("overlay"), std::string::npos) << log.text;
    size_t n = 0;
    for (size_t at = log.text.find("No such file"); at != std::string::npos;
         at = log.text.find("No such file", at + 1))
        n++;
    // One for each of the four plot calls above.
    EXPECT_EQ(n, 4u) << log.text;
    EXPECT_NE(log.text.find("isect.plot3: No such file or directory\n"), std::string::npos);
}

TEST_F(PlotDisplay, IntersectionPlotDrawsOnlySharedEdges)
{
    pt::ScratchDir dir;
    kt::LogCapture log;
    nmg_pl_isect("alone.plot3", s, &ls.free_hd, &tol);
    EXPECT_EQ(log.text, "overlay alone.plot3\n");
    // Nothing is shared yet, so the file is written but holds no strokes.
    EXPECT_TRUE(pt::strokes_of(dir.bytes("alone.plot3")).empty());
    /* a face of another shell on the square's edge v0-v1 */
    struct shell *s2 = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    // Two of the square's own vertices and one new one, so the triangle stands on the edge v0-v1
    // in the plane y = 0.
    std::vector<struct vertex *> w = { v[0], v[1], nullptr };
    struct faceuse *f2 = nf::face(s2, w, { { 0, 0, 0 }, { 1, 0, 0 }, { 0.5, 0, 1 } }, &tol);
    struct edgeuse *mine = nullptr, *theirs = nullptr;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
    if (eu->vu_p->v_p == v[0] && eu->eumate_p->vu_p->v_p == v[1]) mine = eu;
    KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &f2->lu_hd)->down_hd)
    if (eu->vu_p->v_p == v[1] && eu->eumate_p->vu_p->v_p == v[0]) theirs = eu;
    // The triangle may run along the edge either way. The opposite direction is looked for first,
    // then the same one.
    if (!theirs)
        KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &f2->lu_hd)->down_hd)
        if (eu->vu_p->v_p == v[0] && eu->eumate_p->vu_p->v_p == v[1]) theirs = eu;
    ASSERT_TRUE(mine && theirs);
    // Common vertices alone do not make a common edge: each shell may have its own edge record
    // between them. They are joined only if they differ.
    if (mine->e_p != theirs->e_p)
        nmg_je(mine, theirs);
    check("after joining the shells' edge");
    nmg_pl_isect("shared.plot3", s, &ls.free_hd, &tol);
    std::vector<pt::Stroke> st = pt::strokes_of(dir.bytes("shared.plot3"));
    /* only the shared edge (middle 80 %), in the loop colour */
    std::vector<pt::Stroke> edge;
    // (80, 100, 170) is 0x5064aa, the loop colour counted in the hook test. A drawn edge is two
    // strokes, a move and a line.
    for (const pt::Stroke &x : st)
        if (x.r == 80 && x.g == 100 && x.b == 170 && x.z == 0 && x.y == 0)
            edge.push_back(x);
    ASSERT_EQ(edge.size(), 2u);
    // The edge may be drawn from either end, so its ends are sorted. The middle 80 % of 0..1 runs
    // from 0.1 to 0.9.
    double lo = std::min(edge[0].x, edge[1].x), hi = std::max(edge[0].x, edge[1].x);
    EXPECT_NEAR(lo, 0.1, 1e-15);
    EXPECT_NEAR(hi, 0.9, 1e-15);
    for (const pt::Stroke &x : st)
        if (x.r == 80 && x.g == 100 && x.b == 170)
            EXPECT_TRUE(x.y == 0) << "only edges on y = 0: " << x.x << " " << x.y << " " << x.z;
}

class ClassDisplay : public PlotDisplay {
  protected:
    /* The display keeps its table while a hook is set; one call without
     * the hook writes its file and releases it. */
    void TearDown() override
    {
        {
            pt::ScratchDir dir;
            kt::LogCapture quiet;
            // This has to happen before the base TearDown, because the call still needs the face
            // and the free list. The scratch directory takes the file it writes.
            nmg_vlblock_anim_upcall = nullptr;
            nmg_show_broken_classifier_stuff(&fu->l.magic, nullptr, 1, 0, nullptr, &ls.free_hd);
        }
        PlotDisplay::TearDown();
    }
    std::vector<std::vector<char>> store;
    char *lists[4] = {};
    void make_lists()
    {
        // One byte for each index the model has given out. lists only points into store, so
        // elements made later, with higher indices, need a new call.
        store.assign(4, std::vector<char>((size_t)m->maxindex, 0));
        for (int i = 0; i < 4; i++)
            lists[i] = store[i].data();
    }
};

TEST_F(ClassDisplay, ColoursByClass)
{
    nmg_vlblock_anim_upcall = record_hook;
    nmg_debug = 0;
    struct edgeuse *eu = first_eu();
    /* null lists: everything in (255, 255, 125); the edge and two
     * vertices, each vertex a dot and a cross of nine commands */
    nmg_show_broken_classifier_stuff(&eu->l.magic, nullptr, 1, 0, nullptr, &ls.free_hd);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].flag, 1);
    // The edge takes two commands, a move and a line.
    EXPECT_EQ(g_calls[0].cmds, (std::map<uint32_t, size_t>{ { 0xffff7d, 2 + 9 + 9 } }));

    /* in no list: white; the edge found through its edgeuse's index only */
    make_lists();
    lists[NMG_CLASS_AoutB][eu->index] = 1;
    lists[NMG_CLASS_AinB][eu->vu_p->v_p->index] = 1;
    // This marks the vertexuse at the far end, while the line above marks the near vertex itself,
    // so both ways of finding a vertex's class are covered.
    lists[NMG_CLASS_AonBanti][eu->eumate_p->vu_p->index] = 1;
    nmg_show_broken_classifier_stuff(&eu->l.magic, lists, 1, 0, nullptr, &ls.free_hd);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].cmds, (std::map<uint32_t, size_t>{
                                   { 0x32ff32, 2 }, { 0x6464ff, 9 }, { 0xff32ff, 9 } }));

    /* fresh 0: what is drawn stays and nothing is drawn twice */
    nmg_show_broken_classifier_stuff(&eu->l.magic, lists, 0, 0, nullptr, &ls.free_hd);
    // Drawing the same edge again adds no commands, because the display remembers which elements
    // are already there.
    EXPECT_EQ(g_calls[2].cmds, g_calls[1].cmds);
    nmg_debug = NMG_DEBUG_GRAPHCL; /* edgeuses of loops */
    nmg_show_broken_classifier_stuff(&fu->l.magic, lists, 0, 0, nullptr, &ls.free_hd);
    nmg_debug = 0;
    size_t total = 0;
    for (auto &kv : g_calls[3].cmds)
        total += kv.second;
    // The whole square is 4 edges of 2 commands and 4 vertices of 9, 44 in all.
    EXPECT_EQ(total, 4 * 2 + 4 * 9) << "the other three edges and two vertices join";
    // Three edges and two vertices are in no list, 6 + 18 = 24 in white; the other 20 are the
    // coloured ones drawn before.
    EXPECT_EQ(g_calls[3].cmds[0xffffff], 3 * 2 + 2 * 9);
    /* a fresh group starts over */
    nmg_class_display_fresh = 1;
    nmg_show_broken_classifier_stuff(&eu->l.magic, lists, nmg_class_display_fresh, 0, nullptr,
                                     &ls.free_hd);
    // The flag was passed by value, so it is the display itself that clears the global after
    // starting a new group.
    EXPECT_EQ(nmg_class_display_fresh, 0);
    EXPECT_EQ(g_calls[4].cmds, g_calls[1].cmds);
}

TEST_F(ClassDisplay, LoopsOnlyWithTheirBits)
{
    nmg_vlblock_anim_upcall = record_hook;
    make_lists();
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    // Only the loop is in a list, so what is drawn of its edges and vertices comes out white and
    // the two counts can be told apart.
    lists[NMG_CLASS_AinB][lu->l_p->index] = 1;
    struct Case {
        uint32_t bits;
        // As lines the square takes 5 commands, one move and four lines back to the start; as a
        // polygon it takes 6. White is 44 or nothing, and the two bits act independently.
        size_t loop_cmds, white;
    } cases[] = {
        { 0, 0, 0 },
        { NMG_DEBUG_GRAPHCL, 0, 4 * 2 + 4 * 9 },
        { NMG_DEBUG_CLASSIFY_LOOPS, 5, 0 },                     /* lines, closed */
        { NMG_DEBUG_CLASSIFY_LOOPS | NMG_DEBUG_GRAPHCL, 6, 4 * 2 + 4 * 9 }, /* polygon */
    };
    for (const Case &c : cases) {
        nmg_debug = c.bits;
        g_calls.clear();
        nmg_show_broken_classifier_stuff(&lu->l.magic, lists, 1, 0, nullptr, &ls.free_hd);
        ASSERT_EQ(g_calls.size(), 1u);
        std::map<uint32_t, size_t> &got = g_calls[0].cmds;
        // count() is asked first because operator[] would add the missing colour to the map.
        EXPECT_EQ(got.count(0x6464ff) ? got[0x6464ff] : 0u, c.loop_cmds) << c.bits;
        EXPECT_EQ(got.count(0xffffff) ? got[0xffffff] : 0u, c.white) << c.bits;
    }
}

TEST_F(ClassDisplay, WaitsForTheInterruptAndRestoresTheHandler)
{
    struct sigaction act, prev;
    memset(&act, 0, sizeof(act));
    act.sa_handler = old_handler;
    sigemptyset(&act.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &act, &prev), 0);
    nmg_vlblock_anim_upcall = record_hook;
    // Nobody presses Ctrl-C in a test, so the poll hook supplies the interrupt that ends the wait.
    nmg_debug_display_poll = poll_then_interrupt;
    g_polls = 0;
    g_old_handler_hits = 0;
    kt::LogCapture log;
    nmg_show_broken_classifier_stuff(&fu->l.magic, nullptr, 1, 0, "stage", &ls.free_hd);
    EXPECT_EQ(g_polls, 3);
    EXPECT_EQ(g_old_handler_hits, 0) << "the display's own handler took the interrupt";
    EXPECT_EQ(log.text, "NMG Intermediate display Ctrl-C to continue (stage)\nContinuing\n");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].flag, 1);
    // Raised again once the display has returned; this time the handler installed above must get
    // it.
    raise(SIGINT);
    EXPECT_EQ(g_old_handler_hits, 1) << "the previous handler is back";
    // The handler in force before the test goes back, as signal handlers belong to the whole
    // process.
    sigaction(SIGINT, &prev, nullptr);
}

TEST_F(ClassDisplay, WithoutHookEachCallWritesItsOwnFile)
{
    pt::ScratchDir dir;
    kt::LogCapture log;
    long blocks = nmg_live_blocks();
    nmg_debug = NMG_DEBUG_GRAPHCL;
    nmg_show_broken_classifier_stuff(&fu->l.magic, nullptr, 0, 0, "phase", &ls.free_hd);
    nmg_show_broken_classifier_stuff(&fu->l.magic, nullptr, 0, 0, nullptr, &ls.free_hd);
    // This is why the second call draws all of it again although fresh is 0: no table is left to
    // remember the first.
    EXPECT_EQ(nmg_live_blocks(), blocks) << "table and drawing released after each file";
    std::set<std::string> files = dir.files();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string &f : files) {
        // Only the prefix is compared, since the number depends on how many displays this process
        // has already written.
        EXPECT_EQ(f.rfind("cbroke", 0), 0u) << f;
        /* each drawn from scratch: four edges and four vertices */
        EXPECT_EQ(pt::strokes_of(dir.bytes(f)).size(), 4u * 2 + 4 * 9) << f;
    }
    EXPECT_NE(log.text.find(".plot3 for phase\n"), std::string::npos) << log.text;
}

TEST_F(ClassDisplay, OtherElementsAreOnlyLogged)
{
    nmg_vlblock_anim_upcall = record_hook;
    kt::LogCapture log;
    nmg_show_broken_classifier_stuff(&v[0]->magic, nullptr, 1, 0, "x", &ls.free_hd);
    struct loop *l = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->l_p;
    nmg_show_broken_classifier_stuff(&l->magic, nullptr, 1, 0, "x", &ls.free_hd);
    EXPECT_TRUE(g_calls.empty());
    // The same number is logged in decimal and in hex: 1192227 is 0x123123, and further down
    // 1734829927 is 0x67676767. rfind with position 0 requires the log to begin with this text.
    EXPECT_EQ(log.text.rfind("Unknown magic number 1192227 123123 ", 0), 0u) << log.text;
    EXPECT_NE(log.text.find("Unknown magic number 1734829927 67676767 "), std::string::npos);
}

TEST(ClassName, NamesOfCodesAndListIndices)
{
    struct Case {
        int c;
        const char *name;
    } cases[] = {
        { -1, "Unknown" },       { 0, "onAinB" },      { 1, "onAonBshared" },
        { 2, "onAonBanti" },     { 3, "onAoutB" },     { 4, "inAonB" },
        { 5, "onAonBshared" },   { 6, "onAonBanti" },  { 7, "outAonB" },
        { 8, "*BAD*CLASS*" },    { 9, "*BAD*CLASS*" }, { -2, "*BAD*CLASS*" },
        { -2147483647 - 1, "*BAD*CLASS*" },
    };
    // Codes outside -1..7 must give the bad-class name and never index past the table. The
    // smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int.
    for (const Case &c : cases)
        EXPECT_STREQ(nmg_class_name(c.c), c.name) << c.c;
}

TEST_F(ClassDisplay, ClassListsOneZeroedByteAnIndex)
{
    char *cl[NMG_CLASSLIST_COUNT];
    nmg_classlist_alloc(cl, m);
    for (int i = 0; i < NMG_CLASSLIST_COUNT; i++)
        for (int k = 0; k < m->maxindex; k++)
            ASSERT_EQ(cl[i][k], 0) << i << " " << k;
    // The byte of the highest index is written, so each list must be maxindex bytes long, counted
    // from 0.
    cl[NMG_CLASSLIST_B + NMG_CLASS_AoutB][m->maxindex - 1] = 1;
    nmg_classlist_free(cl);
    for (char *p : cl)
        EXPECT_EQ(p, nullptr);
}

/* Booleans on different models may run on different threads with debug
 * bits set: the display takes turns and every call gets its own file. */
TEST(ClassDisplayThreads, ConcurrentDisplaysWriteWholeFiles)
{
    // The working directory belongs to the process, so one scratch directory is set up before the
    // threads start and serves them all.
    pt::ScratchDir dir;
    kt::LogCapture log;
    uint32_t keep = nmg_debug;
    // Set before the first thread starts and put back after the last has been joined, so no thread
    // sees it change.
    nmg_debug = NMG_DEBUG_GRAPHCL;
    const int threads = 4, each = 10;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&] {
            kn_tol tol = KN_TOL_INIT_DEFAULT;
            // Each thread has its own model, tolerance and free list; the display's table, its
            // file counter and the debug word are what they share.
            struct model *m = nmg_mm();
            struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
            std::vector<struct vertex *> v(3, nullptr);
            struct faceuse *fu = nf::face(s, v, { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, &tol);
            struct ku_list free_hd;
            ku_list_init(&free_hd);
            for (int i = 0; i < each; i++)
                nmg_show_broken_classifier_stuff(&fu->l.magic, nullptr, 1, 0, nullptr, &free_hd);
            pt::release_chunks(&free_hd);
            nmg_km(m);
        });
    for (std::thread &th : pool)
        th.join();
    nmg_debug = keep;
    std::set<std::string> files = dir.files();
    // Four threads of ten calls must leave 40 files. Two calls given the same number would
    // overwrite each other and leave fewer.
    EXPECT_EQ(files.size(), (size_t)(threads * each));
    // A triangle is 3 edges of 2 strokes and 3 vertices of 9, 33 in all. Any other count would
    // mean that two displays got mixed or one was cut short.
    for (const std::string &f : files)
        EXPECT_EQ(pt::strokes_of(dir.bytes(f)).size(), 3u * 2 + 3 * 9) << f;
}
