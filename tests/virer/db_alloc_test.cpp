/*
 * db_alloc_test.cpp: free-space maps: first fit, best fit, merging on
 * release, refused overlaps and taking a block back out.
 */
#include "dbi_test_util.h"

namespace {

// Blocks are released into and allocated from a free-space map, and the map is then compared as a
// list of address and size pairs in address order. The fixture owns one map, which starts out NULL
// and is filled by rt_memfree. Nodes of a released map move to a spare list that is not tied to
// any map, so its count carries over until it is purged.
typedef std::vector<std::pair<int64_t, uint64_t>> map_t;

struct FreeMap : ::testing::Test {
    struct mem_map *map = NULL;
    ~FreeMap() override
    {
        // The order matters: releasing the map puts its nodes on the spare list, so purging first
        // would leave them there.
        rt_memmap_release(&map);
        rt_memspare_purge();
    }
    void give(std::initializer_list<std::pair<int64_t, uint64_t>> blocks)
    {
        // The pairs hold address then size, but rt_memfree takes the size first.
        for (auto &b : blocks)
            rt_memfree(&map, b.second, b.first);
    }
};

TEST_F(FreeMap, ReleaseMergesWithNeighbours)
{
    struct Case {
        map_t before;
        int64_t addr;
        uint64_t size;
        map_t after;
    };
    // Blocks merge when one ends exactly where the other starts: 100+10 meets 110, and 110+10
    // meets 120, so the third case ends as one block of 10+10+8 = 28 at 100.
    const Case cases[] = {
        { { { 100, 10 } }, 110, 5, { { 100, 15 } } },              /* joins previous */
        { { { 100, 10 } }, 90, 10, { { 90, 20 } } },               /* joins next */
        { { { 100, 10 }, { 120, 8 } }, 110, 10, { { 100, 28 } } }, /* joins both */
        { { { 100, 10 }, { 200, 8 } }, 150, 10, { { 100, 10 }, { 150, 10 }, { 200, 8 } } },
        { {}, 40, 8, { { 40, 8 } } },
        { { { 100, 10 } }, 300, 0, { { 100, 10 } } }, /* size 0: nothing */
    };
    for (const Case &c : cases) {
        rt_memmap_release(&map);
        for (auto &b : c.before)
            rt_memfree(&map, b.second, b.first);
        rt_memfree(&map, c.size, c.addr);
        EXPECT_EQ(dbi_map(map), c.after) << "release " << c.addr << "+" << c.size;
    }
}

TEST_F(FreeMap, OverlapIsReportedAndChangesNothing)
{
    give({ { 100, 10 }, { 200, 10 } });
    // 105 lies within 100 to 109, and 195+10 = 205 reaches past the start of the block at 200.
    const struct {
        int64_t addr;
        uint64_t size;
        const char *type;
    } cases[] = {
        { 105, 10, "type=010" }, /* starts inside the previous block */
        { 195, 10, "type=04" },  /* runs into the next block */
    };
    for (auto &c : cases) {
        dbi_log log;
        rt_memfree(&map, c.size, c.addr);
        EXPECT_TRUE(log.has("ERROR " + std::string(c.type))) << log.text;
        EXPECT_TRUE(log.has("m_addr=")) << log.text;
        EXPECT_EQ(dbi_map(map), (map_t{ { 100, 10 }, { 200, 10 } }));
    }
}

TEST_F(FreeMap, FirstFitTakesFromTheFrontAndNeverHandsOutZero)
{
    give({ { 0, 8 }, { 100, 16 }, { 300, 64 } });
    EXPECT_EQ(rt_memalloc(&map, 0), 0);
    EXPECT_EQ(rt_memalloc(&map, 16), 100); /* the block at 0 is too small */
    EXPECT_EQ(dbi_map(map), (map_t{ { 0, 8 }, { 300, 64 } }));
    // The request is cut from the front: 64-24 leaves 40 bytes at 324. The exact fit at 100 before
    // it removed its block entirely.
    EXPECT_EQ(rt_memalloc(&map, 24), 300);
    EXPECT_EQ(dbi_map(map), (map_t{ { 0, 8 }, { 324, 40 } }));
    EXPECT_EQ(rt_memalloc(&map, 1000), 0);
    /* A block at address 0 is indistinguishable from "no fit". */
    EXPECT_EQ(rt_memalloc(&map, 8), 0);
}

TEST_F(FreeMap, BestFitPrefersExactThenSmallestLarger)
{
    give({ { 100, 64 }, { 300, 32 }, { 500, 32 }, { 700, 24 } });
    struct mem_map *mp = rt_memalloc_bestfit(&map, 24);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->m_addr, 700);
    // The block is handed over whole, not split: 20 bytes are asked for, and all 32 leave the map.
    mp = rt_memalloc_bestfit(&map, 20);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->m_addr, 300); /* first of the two 32-byte blocks */
    EXPECT_EQ(mp->m_size, 32u);
    EXPECT_EQ(dbi_map(map), (map_t{ { 100, 64 }, { 500, 32 } }));
    EXPECT_EQ(rt_memalloc_bestfit(&map, 65), nullptr);
    EXPECT_EQ(rt_memalloc_bestfit(&map, 0), nullptr);
}

TEST_F(FreeMap, NodesAreRecycledThroughTheSpareList)
{
    // Starts the count from zero, whatever earlier use left on the list.
    rt_memspare_purge();
    give({ { 100, 8 }, { 200, 8 } });
    rt_memmap_release(&map);
    EXPECT_EQ(rt_memspare_count(), 2u);
    // The new block takes one of the two spare nodes instead of allocating.
    give({ { 400, 8 } });
    EXPECT_EQ(rt_memspare_count(), 1u);
    rt_memspare_purge();
    EXPECT_EQ(rt_memspare_count(), 0u);
}

TEST_F(FreeMap, RemoveSplitsTheHoldingBlock)
{
    give({ { 100, 100 } });
    // Size comes before address here too. Taking 140 to 159 out of 100 to 199 leaves 40 bytes on
    // either side.
    EXPECT_EQ(rt_memfree_remove(&map, 20, 140), 0);
    EXPECT_EQ(dbi_map(map), (map_t{ { 100, 40 }, { 160, 40 } }));
    EXPECT_EQ(rt_memfree_remove(&map, 40, 100), 0);
    EXPECT_EQ(dbi_map(map), (map_t{ { 160, 40 } }));
    // 160+50 = 210 goes past the end of the block at 200, so nothing is removed.
    EXPECT_EQ(rt_memfree_remove(&map, 50, 160), -1);
}

} // namespace
