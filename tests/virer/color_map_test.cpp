/*
 * color_map_test.cpp: colouring a region from the region-id colour table.
 */
#include <string.h>

#include <gtest/gtest.h>

#include "virer/mater.h"
#include "virer/rt_tree.h"
#include "virer_test_util.h"

namespace {

// Every test starts from a zeroed region and a table of two ranges, ids 1 to 10 as 255/0/0 and ids
// 20 to 30 as 0/128/255, with 11 to 19 left uncovered.
class ColorMap : public ::testing::Test {
  protected:
    struct region reg;
    void SetUp() override
    {
        memset(&reg, 0, sizeof(reg));
        reg.l.magic = RT_REGION_MAGIC;
        // The table is not part of the fixture, so records left in it by other tests would survive
        // into this one.
        rt_color_free();
        rt_color_addrec(1, 10, 255, 0, 0, 0);
        rt_color_addrec(20, 30, 0, 128, 255, 0);
    }
    void TearDown() override
    {
        rt_color_free();
    }
};

TEST_F(ColorMap, FullChannelLandsJustAboveOne)
{
    reg.reg_region_id = 7;
    color_map(&reg);
    EXPECT_TRUE(reg.reg_material.ma_color_set);
    // A channel v becomes (v + 0.5) / 255, so 255 gives about 1.002 and 0 gives about 0.002.
    EXPECT_EQ(reg.reg_material.ma_color[0], (float)(255.5 / 255.0));
    EXPECT_GT(reg.reg_material.ma_color[0], 1.0f);
    EXPECT_EQ(reg.reg_material.ma_color[1], (float)(0.5 / 255.0));
    EXPECT_EQ(reg.reg_material.ma_color[2], (float)(0.5 / 255.0));
    // Id 30 is the upper end of its range, which is inclusive.
    reg.reg_region_id = 30;
    color_map(&reg);
    EXPECT_EQ(reg.reg_material.ma_color[1], (float)(128.5 / 255.0));
}

TEST_F(ColorMap, IdOutsideEveryRangeKeepsTheColour)
{
    // Id 15 lies in the gap, and the preset 0.25 would reveal a stray write.
    reg.reg_region_id = 15;
    reg.reg_material.ma_color[0] = 0.25f;
    color_map(&reg);
    EXPECT_FALSE(reg.reg_material.ma_color_set);
    EXPECT_EQ(reg.reg_material.ma_color[0], 0.25f);
}

TEST_F(ColorMap, NullRegionIsLogged)
{
    kt::LogCapture log;
    color_map(nullptr);
    EXPECT_EQ(log.text, "color_map(NULL)\n");
}

} // namespace
