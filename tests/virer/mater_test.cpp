/*
 * mater_test.cpp: the region colour table: insertion over existing
 * ranges, lookup of region colours, and release by the last user.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "virer/mater.h"
#include "virer_test_util.h"

namespace {

// Exercises the one region colour table of the process: how a new range displaces the ranges
// already there, what colour a region id then gets, and when the table is freed. The insertion
// cases feed ranges to rt_color_addrec in order and compare the whole list, rendered as text by
// table(), along with the log. Because the table is global, the fixture empties it before and
// after each test. The last test covers the user count that decides its lifetime.
struct Range {
    int low, high, r, g, b;
};

// Follows the links from the head, so comparing the result checks the order and number of entries
// as well as their values. An entry reads like "5..6 0,255,0".
std::vector<std::string> table()
{
    std::vector<std::string> r;
    for (const struct mater *mp = rt_color_head(); mp; mp = mp->mt_next)
        r.push_back(std::to_string(mp->mt_low) + ".." + std::to_string(mp->mt_high) + " " +
                    std::to_string(mp->mt_r) + "," + std::to_string(mp->mt_g) + "," +
                    std::to_string(mp->mt_b));
    return r;
}

// The ranges in adds are inserted from first to last, and result is the full table after the final
// one. The message is looked for inside the log, so part of a line is enough.
struct InsertCase {
    const char *what;
    std::vector<Range> adds;
    std::vector<std::string> result;
    const char *message;
};

struct MaterTest : ::testing::Test {
    void SetUp() override
    {
        rt_color_free();
    }
    void TearDown() override
    {
        rt_color_free();
    }
};

TEST_F(MaterTest, InsertionKeepsRangesOrderedAndDisjoint)
{
    // In the gap case 7..15 is laid over 1..5 and 10..20: the first is not touched, and the second
    // loses its ids up to 15 and becomes 16..20. The newest range wins wherever two overlap.
    const InsertCase cases[] = {
        { "split",
          { { 1, 10, 255, 0, 0 }, { 5, 6, 0, 255, 0 } },
          { "1..4 255,0,0", "5..6 0,255,0", "7..10 255,0,0" },
          "Splitting region-id based material property entry into 3 ranges\n" },
        { "overwrite",
          { { 1, 10, 255, 0, 0 }, { 1, 20, 0, 255, 0 } },
          { "1..20 0,255,0" },
          "dropping overwritten region-id based material property entry:\n" },
        { "rhs",
          { { 5, 10, 255, 0, 0 }, { 1, 7, 0, 255, 0 } },
          { "1..7 0,255,0", "8..10 255,0,0" },
          "Shortening region-id based material property entry rhs range, from:\n" },
        { "equal start, shorter",
          { { 1, 10, 255, 0, 0 }, { 1, 5, 0, 255, 0 } },
          { "1..0 255,0,0", "1..5 0,255,0" },
          "Shortening region-id based material property entry lhs range, from:\n" },
        { "lhs",
          { { 1, 10, 255, 0, 0 }, { 8, 20, 0, 255, 0 } },
          { "1..7 255,0,0", "8..20 0,255,0" },
          "Shortening region-id based material property entry lhs range" },
        { "starting on the last id",
          { { 1, 10, 255, 0, 0 }, { 10, 20, 0, 255, 0 } },
          { "1..9 255,0,0", "10..20 0,255,0" },
          "Shortening region-id based material property entry lhs range" },
        { "disjoint, any order",
          { { 20, 30, 1, 1, 1 }, { 1, 5, 2, 2, 2 }, { 10, 12, 3, 3, 3 }, { 40, 41, 4, 4, 4 } },
          { "1..5 2,2,2", "10..12 3,3,3", "20..30 1,1,1", "40..41 4,4,4" },
          "" },
        { "gap filled into the next",
          { { 1, 5, 1, 1, 1 }, { 10, 20, 2, 2, 2 }, { 7, 15, 3, 3, 3 } },
          { "1..5 1,1,1", "7..15 3,3,3", "16..20 2,2,2" },
          "rhs range" },
        { "covering from the front",
          { { 5, 6, 1, 1, 1 }, { 8, 9, 2, 2, 2 }, { 1, 20, 3, 3, 3 } },
          { "1..20 3,3,3" },
          "dropping overlapping region-id based material property entry:\n" },
        { "overwrite drops followers",
          { { 1, 5, 1, 1, 1 }, { 6, 8, 2, 2, 2 }, { 1, 10, 3, 3, 3 } },
          { "1..10 3,3,3" },
          "dropping overlapping" },
    };
    for (const InsertCase &c : cases) {
        // The fixture clears the table once per test, not once per case, so leftovers of the
        // previous case must go here.
        rt_color_free();
        kt::LogCapture log;
        for (const Range &r : c.adds)
            rt_color_addrec(r.low, r.high, r.r, r.g, r.b, 0);
        EXPECT_EQ(table(), c.result) << c.what;
        EXPECT_TRUE(contains(log.text, c.message)) << c.what << ": " << log.text;
    }
}

TEST_F(MaterTest, SplitPrintsAllThreeEntries)
{
    rt_color_addrec(1, 10, 255, 0, 0, 640);
    kt::LogCapture log;
    rt_color_addrec(5, 6, 0, 255, 0, 0);
    EXPECT_EQ(log.text, "Splitting region-id based material property entry into 3 ranges\n"
                        "    1..4\t255, 0, 0\t    5..6\t0, 255, 0\t    7..10\t255, 0, 0\t");
    // After a split the first piece keeps the address of the old entry, 640, while the new third
    // piece gets 0.
    const struct mater *mp = rt_color_head();
    EXPECT_EQ(mp->mt_addr, 640);
    EXPECT_EQ(mp->mt_next->mt_next->mt_addr, 0);
}

TEST_F(MaterTest, LookupGivesChannelFractionsAtMostOne)
{
    rt_color_addrec(1, 10, 255, 0, 0, 0);
    rt_color_addrec(20, 20, 254, 128, 1, 0);
    float rgb[3] = { -1, -1, -1 };
    ASSERT_EQ(rt_color_lookup(7, rgb), 1);
    /* 255.5 / 255 would exceed 1 and trip the colour range checks. */
    EXPECT_EQ(rgb[0], 1.0f);
    // A channel value n reads as (n + 0.5) / 255, limited to 1. The added half makes truncation
    // give the same byte back: 128 becomes 128.5 / 255, and times 255 that truncates to 128.
    EXPECT_FLOAT_EQ(rgb[1], 0.5f / 255);
    EXPECT_FLOAT_EQ(rgb[2], 0.5f / 255);
    ASSERT_EQ(rt_color_lookup(20, rgb), 1);
    EXPECT_FLOAT_EQ(rgb[0], 254.5f / 255);
    /* Back to bytes by truncation, as the region printer does. */
    EXPECT_EQ((int)(rgb[0] * 255), 254);
    EXPECT_EQ((int)(rgb[1] * 255), 128);
    EXPECT_EQ((int)(rgb[2] * 255), 1);
    ASSERT_EQ(rt_color_lookup(1, rgb), 1);
    EXPECT_EQ((int)(rgb[0] * 255), 255);

    // A miss returns 0 and leaves the caller's colour as it was, so a default may be set
    // beforehand.
    float keep[3] = { 0.25f, 0.5f, 0.75f };
    EXPECT_EQ(rt_color_lookup(11, keep), 0);
    EXPECT_EQ(rt_color_lookup(-3, keep), 0);
    EXPECT_EQ(keep[0], 0.25f);
    EXPECT_EQ(keep[2], 0.75f);
}

TEST_F(MaterTest, EmptyRangeAfterEqualStartColoursNothing)
{
    rt_color_addrec(1, 10, 255, 0, 0, 0);
    rt_color_addrec(1, 5, 0, 255, 0, 0);
    float rgb[3];
    ASSERT_EQ(rt_color_lookup(1, rgb), 1);
    EXPECT_LT(rgb[0], 0.01f);
    // The old range 1..10 was cut to end just before the new start, at 0. It stays in the list as
    // 1..0, matches no id, and ids 6 to 10 have no colour any more.
    EXPECT_EQ(rt_color_lookup(6, rgb), 0);
}

TEST_F(MaterTest, TableLastsUntilTheLastDatabaseCloses)
{
    // The counts below are absolute, so this test needs a start with no holders.
    ASSERT_EQ(rt_color_table_users(), 0);
    rt_color_table_hold();
    rt_color_table_hold();
    rt_color_addrec(1, 10, 1, 2, 3, 0);
    // Two holds need two releases: the first leaves one user and the table in place, the second
    // frees it.
    EXPECT_EQ(rt_color_table_release(), 1);
    EXPECT_NE(rt_color_head(), nullptr);
    EXPECT_EQ(rt_color_table_release(), 0);
    EXPECT_EQ(rt_color_head(), nullptr);

    /* A release with nobody counted frees at once and stays at 0. */
    rt_color_addrec(1, 10, 1, 2, 3, 0);
    EXPECT_EQ(rt_color_table_release(), 0);
    EXPECT_EQ(rt_color_head(), nullptr);
    EXPECT_EQ(rt_color_table_users(), 0);
}

} // namespace
