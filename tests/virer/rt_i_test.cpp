/*
 * rt_i_test.cpp: ray-trace instances: the state a new instance starts in,
 * reading VIRER_DEBUG, the table of registered resources, cleaning back
 * to the created state and the one-call directory builders.
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/log.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/debug.h"
#include "virer/rtg.h"
#include "rt_test_util.h"

namespace {

// The text is read as a signed hex number and clamped to 32 bits before it becomes the unsigned
// word. Leading blanks, a sign and 0x are accepted, and reading stops at the first character that
// is not a hex digit: "+10z" gives 0x10. "80000000" is one above the largest signed value, so it
// gives 0x7fffffff, while "-80000001" is one below the smallest and gives 0x80000000.
TEST(RtDebugWord, ParsesSigned32BitHexClamped)
{
    struct {
        const char *text;
        uint32_t want;
    } cases[] = {
        { "20", 0x20 },
        { "  0x40", 0x40 },
        { "+10z", 0x10 },
        { "-1", 0xffffffffU },
        { "80000000", 0x7fffffffU },
        { "-80000001", 0x80000000U },
        { "ffffffffff", 0x7fffffffU },
        { "zz", 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(rt_parse_debug_word(c.text), c.want) << c.text;
}

TEST_F(RtTest, NewInstanceStartsEmptyWithDefaults)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    struct directory *dp = dir("s");
    // A stale count, so the zero checked below can come only from making the instance.
    dp->d_uses = 5;
    struct rt_i *r = instance();
    EXPECT_EQ(r->rti_magic, RT_I_MAGIC);
    EXPECT_EQ(r->rti_needprep, 1);
    EXPECT_EQ(dp->d_uses, 0);
    EXPECT_EQ(r->rti_tol.magic, KN_TOL_MAGIC);
    EXPECT_DOUBLE_EQ(r->rti_tol.dist, 0.0005);
    // The square of the distance above: 0.0005 * 0.0005 = 2.5e-7. Likewise para is 1 - perp, or 1
    // - 1e-6.
    EXPECT_DOUBLE_EQ(r->rti_tol.dist_sq, 2.5e-7);
    EXPECT_DOUBLE_EQ(r->rti_tol.perp, 1e-6);
    EXPECT_DOUBLE_EQ(r->rti_tol.para, 0.999999);
    EXPECT_EQ(r->rti_tess_tol.magic, KG_TESS_TOL_MAGIC);
    EXPECT_DOUBLE_EQ(r->rti_tess_tol.rel, 0.01);
    for (int i = 0; i < 3; i++) {
        // The model box starts inside out, so the first box merged into it by minimum and maximum
        // replaces both ends.
        EXPECT_EQ(r->rti_model_min[i], INFINITY);
        EXPECT_EQ(r->rti_model_max[i], -INFINITY);
        EXPECT_DOUBLE_EQ(r->rti_infinite_box.bn.box_min[i], -0.1);
        EXPECT_DOUBLE_EQ(r->rti_infinite_box.bn.box_max[i], 0.1);
    }
    EXPECT_EQ(r->rti_infinite_box.cut_type, CUT_BOXNODE);
    EXPECT_EQ(r->rti_resources.end, 1024);
    // ASSERT rather than EXPECT: one filled slot ends the test instead of logging up to 1024
    // failures.
    for (int i = 0; i < 1024; i++)
        ASSERT_EQ(r->rti_resources.buffer[i], nullptr);
    EXPECT_EQ(r->rti_delete_regions.l.magic, KU_PTBL_MAGIC);
    EXPECT_TRUE(ku_list_is_empty(&r->HeadRegion));
    /* The database counts the instance as a client use. */
    EXPECT_EQ(dbip->dbi_uses, 2);
    EXPECT_EQ(ku_ptbl_locate(&dbip->dbi_clients, r), 0);
    EXPECT_TRUE(rt_vlfree_is_set());
}

/* Each test runs in its own process, so the first instance here is the
 * first of the process. */
TEST_F(RtTest, VirerDebugIsReadOnceAndYieldsToTheApplication)
{
    // The variable is read when the first instance of the process is made. If one exists already,
    // setenv below would change nothing and the checks would fail for the wrong reason.
    if (rt_vlfree_is_set())
        GTEST_SKIP() << "an instance was made earlier in this process";
    setenv("VIRER_DEBUG", "20", 1);
    uint32_t saved = rt_debug;
    // A nonzero word set before the first instance counts as the application's choice, so the 0x20
    // from the environment has to give way.
    rt_debug = RT_DEBUG_CUT;
    std::string text;
    {
        kt::LogCapture log;
        struct rt_i *a = rt_new_rti(dbip);
        struct rt_i *b = rt_new_rti(dbip);
        rt_free_rti(b);
        rt_free_rti(a);
        text = log.text;
    }
    // The environment and rt_debug are put back before the ASSERT below, which may leave the
    // function early.
    unsetenv("VIRER_DEBUG");
    EXPECT_EQ(rt_debug, RT_DEBUG_CUT);
    rt_debug = saved;
    const std::string warn = "WARNING: discarding VIRER_DEBUG value in favor of "
                             "application-specified flags\n";
    size_t first = text.find(warn);
    ASSERT_NE(first, std::string::npos);
    // Two instances were made but one warning is allowed. The search resumes one past the first
    // match, so a second reading of the variable would be found here.
    EXPECT_EQ(text.find(warn, first + 1), std::string::npos);
}

TEST_F(RtTest, VirerDebugSetsTheWordWhenTheApplicationLeftItZero)
{
    if (rt_vlfree_is_set())
        GTEST_SKIP() << "an instance was made earlier in this process";
    // One above the signed maximum, so the expected 0x7fffffff also shows that the variable goes
    // through the clamping hex parser.
    setenv("VIRER_DEBUG", "0x80000000", 1);
    uint32_t saved = rt_debug;
    rt_debug = 0;
    struct rt_i *a = rt_new_rti(dbip);
    unsetenv("VIRER_DEBUG");
    // Copied before the old word is restored, so that freeing the instance and any later test run
    // with the saved flags.
    uint32_t got = rt_debug;
    rt_debug = saved;
    rt_free_rti(a);
    EXPECT_EQ(got, 0x7fffffffU);
}

TEST_F(RtTest, ResourcesRegisterByCpuAndSurviveCleaning)
{
    struct rt_i *r = instance();
    struct resource a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    rt_init_resource(&a, 3, r);
    EXPECT_EQ(rt_i_resource(r, 3), &a);
    std::string text;
    {
        kt::LogCapture log;
        // Putting b in the slot that holds a logs a message; registering b again finds itself
        // there and stays quiet. Two calls therefore leave one message, which the nested find
        // below confirms.
        rt_init_resource(&b, 3, r);
        rt_init_resource(&b, 3, r);
        text = log.text;
    }
    EXPECT_EQ(rt_i_resource(r, 3), &b);
    EXPECT_TRUE(contains(text, "rt_init_resource(cpu=3) re-registering resource"));
    EXPECT_EQ(text.find("re-registering", text.find("re-registering") + 1), std::string::npos);

    // The shared rt_uniresource is treated apart: it gets cpu 0 whatever number is passed, and it
    // enters the table neither at 7 nor at 0.
    rt_init_resource(&rt_uniresource, 7, r);
    EXPECT_EQ(rt_uniresource.re_cpu, 0);
    EXPECT_EQ(rt_i_resource(r, 7), nullptr);
    EXPECT_EQ(rt_i_resource(r, 0), nullptr);

    // Gives b a segment block, so that rt_clean has something to release. Cleaning must empty the
    // block table and the free segment list but keep the magic, the cpu number and the table slot.
    rt_alloc_seg_block(&b);
    ASSERT_EQ(b.re_seg_blocks.end, 1);
    rt_clean(r);
    EXPECT_EQ(rt_i_resource(r, 3), &b);
    EXPECT_EQ(b.re_magic, RT_RESOURCE_MAGIC);
    EXPECT_EQ(b.re_cpu, 3);
    EXPECT_EQ(b.re_seg_blocks.end, 0);
    EXPECT_TRUE(ku_list_is_empty(&b.re_seg));
    /* The resources live on this frame: end the instance first. */
    rt_free_rti(r);
    // The instance is gone, so the fixture must not keep a pointer to it.
    rtip = nullptr;
    // Resource a lost its slot to b but still needs its own cleanup. Both calls pass null because
    // no instance is left.
    rt_clean_resource_complete(nullptr, &a);
    rt_clean_resource_complete(nullptr, &b);
}

TEST_F(RtTest, CleaningAfterLoadingAllowsLoadingAgain)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0.5, 0.5, 0.5, 0.5), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "l s", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    ASSERT_EQ(r->nregions, 1u);
    ASSERT_EQ(dir("s")->d_uses, 1);
    // Cleaned here after loading but before rt_prep; the second round below cleans after it, when
    // the region and solid arrays have been built as well.
    rt_clean(r);
    EXPECT_EQ(r->nregions, 0u);
    EXPECT_EQ(r->nsolids, 0u);
    EXPECT_EQ(rt_test_nchained(r), 0);
    EXPECT_EQ(r->rti_needprep, 1);
    EXPECT_EQ(dir("s")->d_uses, 0);
    EXPECT_EQ(dir("r")->d_uses, 0);
    EXPECT_EQ(r->rti_model_min[0], INFINITY);
    EXPECT_TRUE(ku_list_is_empty(&dir("s")->d_use_hd));

    ASSERT_EQ(rt_gettree(r, "r"), 0);
    rt_prep(r);
    EXPECT_EQ(r->rti_needprep, 0);
    rt_clean(r);
    EXPECT_EQ(r->Regions, nullptr);
    EXPECT_EQ(r->rti_Solids, nullptr);
    EXPECT_EQ(r->rti_type_count[ID_ELL], 0);
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    rt_prep(r);
    EXPECT_EQ(r->nregions, 1u);
    // Bit numbers start again from 0 after cleaning, rather than going on from the earlier loads.
    EXPECT_EQ(r->Regions[0]->reg_bit, 0);
}

/* A database file written through a handle, removed at the end. */
class RtDirbuildTest : public ::testing::Test {
  protected:
    std::string path;
    void SetUp() override
    {
        // mkstemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/rt_dirbuild_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = std::string(tmpl) + ".g";
        rename(tmpl, path.c_str());
        struct rt_wdb *w = wdb_fopen(path.c_str());
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(db_update_ident(w->wdb_dbip, "A long title for a test", 1.0), 0);
        ASSERT_EQ(wt_sphere(w, "s", 0), 0);
        // Closed before the test body runs, so rt_dirbuild opens the file afresh and the use
        // counts in the tests start from nothing.
        wdb_close(w);
    }
    void TearDown() override
    {
        unlink(path.c_str());
    }
};

TEST_F(RtDirbuildTest, BuildsAnInstanceAndCutsTheTitle)
{
    char buf[7];
    // Filled with nonzero bytes, so no leftover zero can pass for the terminator. Seven bytes hold
    // six characters of the title and the terminator: "A long".
    memset(buf, 'x', sizeof(buf));
    struct rt_i *r = rt_dirbuild(path.c_str(), buf, sizeof(buf));
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(buf, "A long");
    EXPECT_NE(db_lookup(r->rti_dbip, "s", 0), nullptr);
    /* The instance holds the only use. */
    EXPECT_EQ(r->rti_dbip->dbi_uses, 1);
    rt_free_rti(r);
}

/* Entries in every hash chain of dbip. */
size_t rt_i_test_entries(const struct db_i *dbip)
{
    // Duplicates are counted separately, so a directory scanned twice shows up as a larger total.
    size_t n = 0;
    for (int i = 0; i < RT_DBNHASH; i++)
        for (const struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next)
            n++;
    return n;
}

TEST_F(RtDirbuildTest, SecondBuildOfAnOpenFileSharesItsDirectory)
{
    struct rt_i *first = rt_dirbuild(path.c_str(), nullptr, 0);
    ASSERT_NE(first, nullptr);
    size_t entries = rt_i_test_entries(first->rti_dbip);
    EXPECT_EQ(entries, 2u); // "s" and _GLOBAL
    struct rt_i *second = rt_dirbuild(path.c_str(), nullptr, 0);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->rti_dbip, first->rti_dbip);
    EXPECT_EQ(first->rti_dbip->dbi_uses, 2);
    EXPECT_EQ(rt_i_test_entries(first->rti_dbip), entries);
    // With the unchanged total, this shows that the second build did not enter s again under a
    // prefixed name.
    EXPECT_EQ(db_lookup(first->rti_dbip, "A_s", 0), nullptr);
    EXPECT_STREQ(second->rti_dbip->dbi_title, "A long title for a test");
    // Dropping one of the two uses must leave the shared directory intact for the first instance.
    rt_free_rti(second);
    EXPECT_NE(db_lookup(first->rti_dbip, "s", 0), nullptr);
    rt_free_rti(first);
}

TEST(RtDirbuild, MissingFileGivesNull)
{
    EXPECT_EQ(rt_dirbuild("/nonexistent/dir/none.g", nullptr, 0), nullptr);
}

TEST(RtDirbuild, InMemoryWithoutImageGivesAnEmptyInstance)
{
    char buf[64];
    struct rt_i *r = rt_dirbuild_inmem(nullptr, 0, buf, sizeof(buf));
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(buf, DB_DEFAULT_TITLE);
    // The new instance is the database's one user, as with a file build, so freeing it gives up
    // the last use.
    EXPECT_EQ(r->rti_dbip->dbi_uses, 1);
    rt_free_rti(r);
}

TEST(RtDirbuild, InMemoryImageThatDoesNotParseGivesNull)
{
    const uint8_t junk[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    kt::LogCapture log;
    EXPECT_EQ(rt_dirbuild_inmem(junk, sizeof(junk), nullptr, 0), nullptr);
}

} // namespace
