/* Growth, lookup, removal and concatenation of ku_ptbl. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "containers_testutil.h"
#include "ku/bomb.h"
#include "ku/ptbl.h"
#include "ku/vls.h"

namespace {

/* Distinct fake pointers; never dereferenced except in ku_pr_ptbl. */
int cells[64];
// Keep i within 0..63, the bounds of the array, since nothing checks it here. The highest id used
// below is 41.
void *P(int i)
{
    return &cells[i];
}

// Copies just the used part, slots 0 to end - 1, so comparisons ignore spare slots up to blen. The
// result is a copy and stays valid when the table later grows or is freed.
std::vector<void *> contents(const struct ku_ptbl &t)
{
    return std::vector<void *>(t.buffer, t.buffer + t.end);
}

class KuPtbl : public ::testing::Test {
  protected:
    struct ku_ptbl t;
    void SetUp() override
    {
        // A length of 0 asks for the default size, which the tests below rely on being 16.
        ku_ptbl_init(&t, 0, "test ptbl");
    }
    void TearDown() override
    {
        // ku_ptbl_free zeroes the magic, so a test that has freed t itself does not have it freed
        // a second time here.
        if (t.l.magic == KU_PTBL_MAGIC)
            ku_ptbl_free(&t);
    }
    // A negative id inserts a null entry; other ids go through P.
    void fill(std::initializer_list<int> ids)
    {
        for (int i : ids)
            ku_ptbl_ins(&t, i < 0 ? nullptr : P(i));
    }
};

TEST_F(KuPtbl, InitGivesSixteenZeroedSlotsAndSelfLinks)
{
    EXPECT_EQ(t.blen, 16u);
    EXPECT_EQ(t.end, 0);
    // Links that point back at their own record in both directions are those of a circular list
    // with no other member.
    EXPECT_EQ(t.l.forw, &t.l);
    EXPECT_EQ(t.l.back, &t.l);
    for (uint64_t i = 0; i < t.blen; i++)
        EXPECT_EQ(t.buffer[i], nullptr);

    struct ku_ptbl u;
    ku_ptbl_init(&u, 5, "five");
    EXPECT_EQ(u.blen, 5u);
    ku_ptbl_free(&u);
}

TEST_F(KuPtbl, InsertReturnsIndicesAndGrowsFourfold)
{
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(ku_ptbl_ins(&t, P(i)), i);
    EXPECT_EQ(t.blen, 16u);
    // The seventeenth entry finds end equal to blen, so the table grows from 16 to 16 * 4 = 64
    // slots. The loop after it checks that the first sixteen entries survived.
    EXPECT_EQ(ku_ptbl_ins(&t, P(16)), 16);
    EXPECT_EQ(t.blen, 64u);
    for (int i = 0; i <= 16; i++)
        EXPECT_EQ(t.buffer[i], P(i));
    EXPECT_EQ(ku_ptbl_ins(&t, nullptr), 17); /* null entries are allowed */
}

TEST_F(KuPtbl, TableWithMagicButNoSlotsGetsSixteenOnFirstInsert)
{
    struct ku_ptbl z;
    // Here blen is 0 and buffer is null. Four times 0 is still 0, so the usual growth rule cannot
    // help and the first insertion has to choose a size itself.
    memset(&z, 0, sizeof z);
    z.l.magic = KU_PTBL_MAGIC;
    // A return of -1 means the pointer was not there yet and has been appended.
    EXPECT_EQ(ku_ptbl_ins_unique(&z, P(1)), -1);
    EXPECT_EQ(z.blen, 16u);
    EXPECT_EQ(z.end, 1);
    ku_ptbl_free(&z);
}

TEST_F(KuPtbl, LocateAndInsUniqueFindTheLastEqualEntry)
{
    fill({ 1, 2, 1, 3, 4 });
    // P(1) sits at indices 0 and 2. The answer 2 shows that the last match wins.
    EXPECT_EQ(ku_ptbl_locate(&t, P(1)), 2);
    EXPECT_EQ(ku_ptbl_locate(&t, P(9)), -1);
    // A pointer that is found gives its index, and end stays at 5. One that is missing gives -1
    // and end moves to 6, as the P(9) call shows.
    EXPECT_EQ(ku_ptbl_ins_unique(&t, P(3)), 3);
    EXPECT_EQ(t.end, 5);
    EXPECT_EQ(ku_ptbl_ins_unique(&t, P(9)), -1);
    EXPECT_EQ(t.end, 6);
    EXPECT_EQ(t.buffer[5], P(9));
}

TEST_F(KuPtbl, ZeroNullsEveryCopy)
{
    fill({ 1, 2, 1 });
    // Entries are nulled in place and the table is not shortened, so the indices of the other
    // entries still hold.
    ku_ptbl_zero(&t, P(1));
    EXPECT_EQ(contents(t), (std::vector<void *>{ nullptr, P(2), nullptr }));
}

TEST_F(KuPtbl, RemoveKeepsTheOrderOfTheOthers)
{
    // The copies of P(1) at indices 2 and 3 are neighbours: a removal that stepped past the slot
    // it had just closed up would miss the second one.
    fill({ 1, 2, 1, 1, 3 });
    // The result is the number of entries removed, 0 when the pointer is not in the table.
    EXPECT_EQ(ku_ptbl_rm(&t, P(1)), 3);
    EXPECT_EQ(contents(t), (std::vector<void *>{ P(2), P(3) }));
    EXPECT_EQ(ku_ptbl_rm(&t, P(7)), 0);
    EXPECT_EQ(t.end, 2);
}

TEST_F(KuPtbl, RemoveAgreesWithStdRemoveOnRandomTables)
{
    // The fixed seed gives the same tables on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; round++) {
        ku_ptbl_reset(&t);
        std::vector<void *> ref;
        // Sizes run from 0 to 99, which covers empty tables and tables grown past 16 slots. With
        // four distinct pointers, duplicates and runs are common.
        int n = (int)(rng() % 100);
        for (int i = 0; i < n; i++) {
            void *p = P((int)(rng() % 4));
            ku_ptbl_ins(&t, p);
            ref.push_back(p);
        }
        void *victim = P((int)(rng() % 4));
        auto keep_end = std::remove(ref.begin(), ref.end(), victim);
        // Take the count before the erase, which invalidates keep_end.
        int64_t removed = ref.end() - keep_end;
        ref.erase(keep_end, ref.end());
        ASSERT_EQ(ku_ptbl_rm(&t, victim), removed);
        ASSERT_EQ(contents(t), ref);
    }
}

TEST_F(KuPtbl, CatAppendsInOrderAndGrowsByTheRule)
{
    struct ku_ptbl src;
    ku_ptbl_init(&src, 32, "src");
    for (int i = 0; i < 20; i++)
        ku_ptbl_ins(&src, P(i));
    fill({ 40, 41 });
    ku_ptbl_cat(&t, &src);
    // 2 + 20 entries do not fit in 16 slots. The new size is worked out from the old blen, not
    // from the 2 entries in use: (16 + 20) * 2 + 8 = 80.
    EXPECT_EQ(t.blen, (16u + 20u) * 2 + 8);
    EXPECT_EQ(t.end, 22);
    EXPECT_EQ(t.buffer[1], P(41));
    EXPECT_EQ(t.buffer[2], P(0));
    EXPECT_EQ(t.buffer[21], P(19));

    /* A table appended to itself doubles. */
    ku_ptbl_cat(&src, &src);
    // 40 entries do not fit in the 32 slots of src, so the buffer being read is also the one that
    // has to grow. The check is an ASSERT because the loop below reads up to index 39.
    ASSERT_EQ(src.end, 40);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(src.buffer[20 + i], P(i));
    ku_ptbl_free(&src);
}

TEST_F(KuPtbl, CatUniqTakesSourceFromTheBackAndSkipsKnownEntries)
{
    struct ku_ptbl src;
    ku_ptbl_init(&src, 0, "src");
    for (int i : { 1, 2, 3 })
        ku_ptbl_ins(&src, P(i));

    ku_ptbl_cat_uniq(&t, &src);
    EXPECT_EQ(contents(t), (std::vector<void *>{ P(3), P(2), P(1) }));

    struct ku_ptbl d;
    ku_ptbl_init(&d, 1, "dest");
    ku_ptbl_ins(&d, P(2));
    ku_ptbl_cat_uniq(&d, &src);
    // Growth adds the slot count of the source, 16, and not its 3 entries: 1 + 16 + 8 = 25.
    EXPECT_EQ(d.blen, 1u + 16u + 8u);
    // P(2) is already in d and is skipped, while P(3) and P(1) follow in back-to-front order.
    EXPECT_EQ(contents(d), (std::vector<void *>{ P(2), P(3), P(1) }));
    ku_ptbl_free(&d);
    ku_ptbl_free(&src);
}

TEST_F(KuPtbl, ResetAndTrunc)
{
    fill({ 1, 2, 3 });
    ku_ptbl_reset(&t);
    EXPECT_EQ(t.end, 0);
    EXPECT_EQ(t.blen, 16u);
    EXPECT_EQ(t.buffer[0], nullptr);

    ku_ptbl_trunc(&t, 17); /* beyond blen: nothing */
    EXPECT_EQ(t.end, 0);
    // A negative length is ignored, like one beyond blen.
    ku_ptbl_trunc(&t, -1);
    EXPECT_EQ(t.end, 0);
    ku_ptbl_trunc(&t, 16); /* a fresh table given 16 null entries at once */
    EXPECT_EQ(t.end, 16);
    EXPECT_EQ(t.buffer[15], nullptr);

    ku_ptbl_reset(&t);
    fill({ 1, 2, 3 });
    // Shortening has to null the dropped slots as well as lower end, because the later call with 3
    // exposes slots 1 and 2 again.
    ku_ptbl_trunc(&t, 1);
    EXPECT_EQ(contents(t), (std::vector<void *>{ P(1) }));
    ku_ptbl_trunc(&t, 3); /* dropped entries do not come back */
    EXPECT_EQ(contents(t), (std::vector<void *>{ P(1), nullptr, nullptr }));
}

TEST_F(KuPtbl, FreeZeroesTheRecordSoLaterUseIsFatal)
{
    fill({ 1 });
    ku_ptbl_free(&t);
    EXPECT_EQ(t.l.magic, 0u);
    EXPECT_EQ(t.buffer, nullptr);
    EXPECT_EQ(t.blen, 0u);
    std::string msg;
    // The insertion checks the magic, which is now 0, and stops with a fatal error instead of
    // writing through the null buffer.
    EXPECT_TRUE(kct::raises_fatal([&] { ku_ptbl_ins(&t, P(1)); }, &msg));
    EXPECT_NE(msg.find("s/b ku_ptbl(x7074626c), was Zero_Magic_Number(x0)"), std::string::npos)
        << msg;
}

TEST(KuPtblInit, NullTableIsAnAssertion)
{
    kct::LogCapture log;
    std::string msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_ptbl_init(nullptr, 4, "x"); }, &msg));
    // The fatal message is this bare text; the failed expression goes to the log. The log check
    // stops at the word "file" so that it does not depend on a path or line number.
    EXPECT_EQ(msg, "KU_ASSERT failure\n");
    EXPECT_NE(log.text.find("KU_ASSERT((void *)((&b->l)) != (void *)NULL), failed, file "),
              std::string::npos)
        << log.text;
}

TEST_F(KuPtbl, PrintNamesTheRecordAtEachEntry)
{
    // Printing looks behind each pointer to name the record, so this test needs a real initialised
    // ku_vls where the others make do with addresses of ints.
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_ptbl_ins(&t, &v);
    ku_ptbl_ins(&t, nullptr);
    char expect[256];
    snprintf(expect, sizeof expect,
             "tbl: ku_ptbl array with 2 entries\n  %p ku_vls\n  %p NULL entry\n", (void *)&v,
             (void *)nullptr);
    {
        kct::LogCapture log;
        // With a last argument of 1 the entries are listed after the heading; with 0 the heading
        // stands alone.
        ku_pr_ptbl("tbl", &t, 1);
        EXPECT_EQ(log.text, expect);
    }
    // The first capture ended with its block, so this one starts from empty text.
    kct::LogCapture log;
    ku_pr_ptbl("tbl", &t, 0);
    EXPECT_EQ(log.text, "tbl: ku_ptbl array with 2 entries\n");
}

TEST_F(KuPtbl, DebugBitTracesTheOperations)
{
    // ku_debug is shared by the whole process. It is put back before the checks so that later
    // tests run without tracing.
    uint32_t saved = ku_debug;
    ku_debug |= KU_DEBUG_PTBL;
    kct::LogCapture log;
    fill({ 1, 2, 1 });
    ku_ptbl_ins_unique(&t, P(2)); /* found: no trace */
    ku_ptbl_rm(&t, P(1));
    ku_debug = saved;
    char expect[128];
    snprintf(expect, sizeof expect, "ku_ptbl_ins(%p, %p)\n", (void *)&t, P(2));
    EXPECT_NE(log.text.find(expect), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("ku_ptbl_ins_unique("), std::string::npos) << log.text;
    // ndel=2 counts the two copies of P(1), at indices 0 and 2.
    snprintf(expect, sizeof expect, "ku_ptbl_rm(%p, %p) ndel=2\n", (void *)&t, P(1));
    EXPECT_NE(log.text.find(expect), std::string::npos) << log.text;
}

} // namespace
