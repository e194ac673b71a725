/*
 * resource_test.cpp: per-thread resources: initialisation that keeps
 * pools, cleaning, the segment refill, bit-vector recycling, CPU number
 * checks, starting points in the random table, the directory entry pool
 * and the shared hit/miss list.
 */
#include <setjmp.h>

#include "dbi_test_util.h"
#include "ku/bitv.h"
#include "ku/bomb.h"
#include "virer/resource.h"

namespace {

/* 1 when fn(arg) raised a fatal error, 0 when it returned. */
int is_fatal(void (*fn)(void *), void *arg)
{
    // Static storage keeps the recovery point out of the automatic variables, whose values can be
    // indeterminate after a jump back to setjmp.
    static thread_local struct ku_recovery_point rp;
    // setjmp has to run in this frame, which stays active while fn runs. A fatal error returns
    // here a second time with a non-zero value. The jump skips destructors, so fn must not hold
    // C++ objects that need them.
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        fn(arg);
        ku_recovery_disarm(&rp);
        return 0;
    }
    return 1;
}

struct Res : ::testing::Test {
    struct resource r;
    void SetUp() override
    {
        // Initialisation keeps pools it finds already set up, so the memory must be zero before
        // the first call.
        memset(&r, 0, sizeof(r));
        rt_init_resource(&r, 3, NULL);
    }
    void TearDown() override
    {
        // Complete cleaning clears the magic number, so a test that has already cleaned r is not
        // cleaned twice.
        if (r.re_magic == RT_RESOURCE_MAGIC)
            rt_clean_resource_complete(NULL, &r);
    }
};

TEST_F(Res, InitialisedResourceIsEmptyAndNumbered)
{
    EXPECT_EQ(r.re_magic, RT_RESOURCE_MAGIC);
    EXPECT_EQ(r.re_cpu, 3);
    EXPECT_TRUE(ku_list_is_empty(&r.re_seg));
    EXPECT_TRUE(ku_list_is_empty(&r.re_parthead));
    EXPECT_EQ(r.re_seg_blocks.end, 0);
    EXPECT_EQ(r.re_seg_blocks.blen, 64u);
    EXPECT_EQ(r.re_directory_blocks.blen, 64u);
    EXPECT_EQ(r.re_boolstack, nullptr);
    EXPECT_NE(RT_SEM_WORKER, 0);
    EXPECT_NE(RT_SEM_TREE3, 0);
    rt_init_resource(NULL, 0, NULL); /* nothing happens */
}

TEST_F(Res, RefillAddsOneBlockOf64AndReinitKeepsThem)
{
    rt_alloc_seg_block(&r);
    EXPECT_EQ(ku_list_len(&r.re_seg), 64u);
    EXPECT_EQ(r.re_seg_blocks.end, 1);
    EXPECT_EQ(r.re_segs_made, 64);
    for (struct ku_list *lp = r.re_seg.forw; lp != &r.re_seg; lp = lp->forw)
        ASSERT_EQ(lp->magic, RT_SEG_MAGIC);
    /* The first segment starts the block, so the block reads as a segment. */
    EXPECT_EQ((void *)r.re_seg.forw, r.re_seg_blocks.buffer[0]);

    // A second initialisation must leave the 64 segments and their block in place.
    rt_init_resource(&r, 3, NULL);
    EXPECT_EQ(ku_list_len(&r.re_seg), 64u);
    EXPECT_EQ(r.re_seg_blocks.end, 1);

    // This cleaning empties the pools but leaves the magic number set, unlike the complete one.
    rt_clean_resource(NULL, &r);
    EXPECT_EQ(r.re_magic, RT_RESOURCE_MAGIC);
    EXPECT_TRUE(ku_list_is_empty(&r.re_seg));
    EXPECT_EQ(r.re_seg_blocks.end, 0);
}

TEST_F(Res, SolidBitVectorsAreRecycledWhenLargeEnough)
{
    struct ku_bitv *b64 = ku_bitv_new(64), *b128 = ku_bitv_new(128);
    KU_BITV_SET(b128, 5);
    ku_list_insert(&r.re_solid_bitv, &b64->l);
    ku_list_insert(&r.re_solid_bitv, &b128->l);
    // The vector of 64 bits is too small for 100, so the one of 128 is taken off the list. It
    // comes back with its magic number restored and bit 5 cleared, and now belongs to the caller.
    struct ku_bitv *got = rt_take_solid_bitv(100, &r);
    EXPECT_EQ(got, b128);
    EXPECT_EQ(got->l.magic, KU_BITV_MAGIC);
    EXPECT_EQ(KU_BITV_TEST(got, 5), 0u);
    ku_bitv_free(got);
    // Only the 64-bit vector is left, so a new one is made and the small one stays on the list.
    got = rt_take_solid_bitv(100, &r);
    EXPECT_NE(got, b64);
    EXPECT_GE(got->nbits, 100u);
    EXPECT_EQ(ku_list_len(&r.re_solid_bitv), 1u);
    ku_bitv_free(got);
    // Without a resource there is no list to search, and a vector is still returned.
    got = rt_take_solid_bitv(10, NULL);
    EXPECT_GE(got->nbits, 10u);
    ku_bitv_free(got);
    /* The rest is freed with the pools. */
}

// Expects the CPU number directly behind the resource in memory, as the local struct in the test
// below lays them out, because is_fatal passes a single pointer.
void init_cpu(void *arg)
{
    rt_init_resource((struct resource *)arg, *(int *)((struct resource *)arg + 1), NULL);
}

TEST(ResCpu, UniresourceIsCpu0AndBadNumbersAreFatal)
{
    // The shared resource becomes CPU 0 whatever number is passed, here 7.
    rt_init_resource(&rt_uniresource, 7, NULL);
    EXPECT_EQ(rt_uniresource.re_cpu, 0);
    EXPECT_EQ(rt_uniresource.re_magic, RT_RESOURCE_MAGIC);

    struct {
        struct resource r;
        int cpu;
    } arg;
    const struct {
        int cpu;
        const char *text;
    } cases[] = {
        { -1, "KU_ASSERT(cpu_num >= 0), failed" },
        { 1024, "KU_ASSERT(cpu_num < MAX_PSW), failed" },
    };
    for (auto &c : cases) {
        memset(&arg, 0, sizeof(arg));
        arg.cpu = c.cpu;
        dbi_log log;
        EXPECT_EQ(is_fatal(init_cpu, &arg), 1) << c.cpu;
        EXPECT_TRUE(log.has(c.text)) << log.text;
    }
}

TEST(ResCpu, EachCpuStartsAtItsOwnPlaceInTheRandomTable)
{
    EXPECT_EQ(rt_rand_table[0], -0.5f);
    // These bounds keep the starting index inside the table: adding 0.5 gives 0 to 1, which is
    // then scaled to 0 to RT_RAND_TABSIZE - 1.
    for (int i = 0; i < RT_RAND_TABSIZE; i++)
        ASSERT_TRUE(rt_rand_table[i] >= -0.5f && rt_rand_table[i] <= 0.5f) << i;
    struct resource a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    rt_init_resource(&a, 0, NULL);
    rt_init_resource(&b, 1, NULL);
    /* CPU 0 reads T[0] = -0.5, which maps to the table's first entry. */
    EXPECT_EQ(a.re_rand_pos, &rt_rand_table[0]);
    // CPU 1 takes its start from entry 1024, and the cast drops the fraction.
    long expect = (long)((rt_rand_table[1024] + 0.5) * (RT_RAND_TABSIZE - 1));
    EXPECT_EQ(b.re_rand_pos, &rt_rand_table[expect]);
    rt_clean_resource_complete(NULL, &a);
    rt_clean_resource_complete(NULL, &b);
    EXPECT_EQ(a.re_magic, 0u);
}

void add_block(void *arg)
{
    db_alloc_directory_block((struct resource *)arg);
}

TEST_F(Res, DirectoryBlocksAreStampedChainedAndFreedWhole)
{
    db_alloc_directory_block(&r);
    ASSERT_EQ(r.re_directory_blocks.end, 1);
    size_t n = 0;
    for (struct directory *dp = r.re_directory_hd; dp; dp = dp->d_next, n++)
        ASSERT_EQ(dp->d_magic, RT_DIR_MAGIC);
    // The allocation is rounded up to a size the allocator favours, and the extra room is used for
    // more entries, so the count can exceed RT_DIR_BLOCK_ENTRIES.
    EXPECT_EQ(n, ku_malloc_len_roundup(RT_DIR_BLOCK_ENTRIES * sizeof(struct directory)) /
                     sizeof(struct directory));
    EXPECT_GE(n, (size_t)RT_DIR_BLOCK_ENTRIES);
    dbi_log log;
    // A new block may be added only when the free chain is empty. The entries just counted are
    // still on it, so the second call is fatal.
    EXPECT_EQ(is_fatal(add_block, &r), 1);
    EXPECT_TRUE(log.has("resp->re_directory_hd == NULL")) << log.text;
    // Cleaned here so that the emptied fields can be checked; TearDown then finds the magic number
    // gone and does nothing.
    rt_clean_resource_complete(NULL, &r);
    EXPECT_EQ(r.re_directory_hd, nullptr);
    EXPECT_NE(r.re_directory_blocks.l.magic, KU_PTBL_MAGIC);
}

} // namespace
