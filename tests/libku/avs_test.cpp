/* Adding, replacing, removing and releasing attribute/value pairs. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "containers_testutil.h"
#include "ku/avs.h"
#include "ku/malloc.h"
#include "ku/vls.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Exercises the attribute/value set by changing it through the ku_avs calls and then reading it
// back. The fixture initialises a fresh set before a test and frees it afterwards; tests that need
// an unallocated set, a read-only string range or a heap record build their own and release it
// themselves. Lookups by name go through ku_avs_get, while pairs_of flattens the slots in storage
// order, so a test can pin positions as well as contents. Logged text is collected by
// kct::LogCapture, and calls expected to end in a fatal error run inside kct::raises_fatal.
Pairs pairs_of(const struct ku_attribute_value_set &s)
{
    Pairs p;
    // Slots past count are not read. A null becomes "<null>" because a std::string cannot be built
    // from a null pointer.
    for (size_t i = 0; i < s.count; i++)
        p.emplace_back(s.avp[i].name ? s.avp[i].name : "<null>",
                       s.avp[i].value ? s.avp[i].value : "<null>");
    return p;
}

class KuAvs : public ::testing::Test {
  protected:
    struct ku_attribute_value_set s;
    void SetUp() override
    {
        // A length of 0 asks for the default size, which the first test pins at 64 slots.
        ku_avs_init(&s, 0, "test avs");
    }
    void TearDown() override
    {
        ku_avs_free(&s);
    }
};

TEST_F(KuAvs, InitGivesSixtyFourSlots)
{
    EXPECT_EQ(s.magic, KU_AVS_MAGIC);
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.max, 64u);
    EXPECT_EQ(s.readonly_max, nullptr);
    EXPECT_EQ(ku_avs_get(&s, "a"), nullptr);
}

TEST_F(KuAvs, AddAppendsThenReplaces)
{
    // The return value tells the cases apart: 2 for a pair appended, 1 for a value replaced, 0 for
    // a refusal.
    EXPECT_EQ(ku_avs_add(&s, "a", "1"), 2);
    EXPECT_EQ(ku_avs_add(&s, "b", nullptr), 2);
    EXPECT_EQ(ku_avs_add(&s, "a", "2"), 1);
    EXPECT_EQ(s.count, 2u);
    EXPECT_STREQ(ku_avs_get(&s, "a"), "2");
    // A null result does not prove the name is absent: "b" is stored with a null value, as the
    // count of 2 shows.
    EXPECT_EQ(ku_avs_get(&s, "b"), nullptr);
    EXPECT_EQ(ku_avs_get(&s, nullptr), nullptr);

    /* The set keeps copies, not the caller's strings. */
    char name[] = "c", value[] = "v";
    ku_avs_add(&s, name, value);
    name[0] = 'x';
    value[0] = 'w';
    EXPECT_STREQ(ku_avs_get(&s, "c"), "v");
}

TEST_F(KuAvs, AddMayBeGivenTheSetsOwnStrings)
{
    ku_avs_add(&s, "a", "1");
    ku_avs_add(&s, "b", "2");
    // Both arguments point into the set, and the call replaces a value there, so the new text has
    // to be copied before the old one is released.
    EXPECT_EQ(ku_avs_add(&s, s.avp[0].name, s.avp[1].value), 1);
    EXPECT_STREQ(ku_avs_get(&s, "a"), "2");
    // The harder case: the value passed in is the very string being replaced.
    EXPECT_EQ(ku_avs_add(&s, s.avp[1].name, s.avp[1].value), 1);
    EXPECT_STREQ(ku_avs_get(&s, "b"), "2");
}

TEST_F(KuAvs, EmptyAndNullNamesAreRefusedBeforeTheCheck)
{
    kct::LogCapture log;
    EXPECT_EQ(ku_avs_add(&s, "", "x"), 0);
    EXPECT_EQ(log.text, "WARNING: ku_avs_add() received an attribute name with zero length\n");
    log.text.clear();
    EXPECT_EQ(ku_avs_add(&s, nullptr, "x"), 0);
    EXPECT_EQ(ku_avs_add(nullptr, nullptr, "x"), 0); /* no check for a null name */
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(s.count, 0u);

    std::string msg;
    // With a usable name the null set pointer does reach the record check, which is fatal.
    EXPECT_TRUE(kct::raises_fatal([&] { ku_avs_add(nullptr, "a", "x"); }, &msg));
    EXPECT_NE(msg.find("ERROR: NULL ku_attribute_value_set pointer"), std::string::npos) << msg;
}

TEST_F(KuAvs, NonuniqueAddsReadAsTheLaterAndRemoveTakesAll)
{
    // The slots become a=1, b=x, a=2; a lookup answers with the later "a", and one removal drops
    // both.
    ku_avs_add_nonunique(&s, "a", "1");
    ku_avs_add(&s, "b", "x");
    ku_avs_add_nonunique(&s, "a", "2");
    EXPECT_EQ(s.count, 3u);
    EXPECT_STREQ(ku_avs_get(&s, "a"), "2");
    EXPECT_EQ(ku_avs_remove(&s, "a"), 0);
    EXPECT_EQ(pairs_of(s), (Pairs{ { "b", "x" } }));
    // A null name gives -1, whereas removing a name that is not there gives 0.
    EXPECT_EQ(ku_avs_remove(&s, nullptr), -1);

    kct::LogCapture log;
    ku_avs_add_nonunique(&s, nullptr, "v");
    EXPECT_EQ(log.text, "WARNING: ku_avs_add_nonunique given NULL name and non-null value\n");
    log.text.clear();
    ku_avs_add_nonunique(&s, nullptr, nullptr);
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(s.count, 1u);
}

TEST_F(KuAvs, RemoveMovesTheLastPairIntoTheHole)
{
    for (const char *n : { "a", "b", "c" })
        ku_avs_add(&s, n, n);
    EXPECT_EQ(ku_avs_remove(&s, "a"), 0);
    // Removing slot 0 of a, b, c puts c there, giving c, b. Order is not kept, so an index held
    // across a removal may name another pair.
    EXPECT_EQ(pairs_of(s), (Pairs{ { "c", "c" }, { "b", "b" } }));
    EXPECT_EQ(s.avp[2].name, nullptr);
    EXPECT_EQ(ku_avs_remove(&s, "zz"), 0);
    EXPECT_EQ(s.count, 2u);

    struct ku_attribute_value_set e;
    ku_avs_init_empty(&e);
    // The -1 here comes from a set that has no storage yet. It owns nothing, so it needs no free.
    EXPECT_EQ(ku_avs_remove(&e, "a"), -1);
}

TEST_F(KuAvs, GrowsByThirtyTwoSlots)
{
    char name[16];
    // The 65th add, "n64", finds 64 slots full and grows the set to 64 + 32 = 96.
    for (int i = 0; i < 65; i++) {
        snprintf(name, sizeof name, "n%d", i);
        ku_avs_add(&s, name, "v");
    }
    EXPECT_EQ(s.max, 96u);
    EXPECT_EQ(s.count, 65u);
    EXPECT_STREQ(ku_avs_get(&s, "n0"), "v");
    EXPECT_STREQ(ku_avs_get(&s, "n64"), "v");
}

TEST(KuAvsEmpty, EmptySetFreesToNothingAndFillsLater)
{
    struct ku_attribute_value_set e;
    // Filling the record with a nonzero pattern shows that the initialiser sets the fields itself
    // and does not rely on zeroed memory.
    memset(&e, 0x5a, sizeof e);
    ku_avs_init_empty(&e);
    EXPECT_EQ(e.magic, KU_AVS_MAGIC);
    EXPECT_EQ(e.avp, nullptr);
    ku_avs_free(&e);
    EXPECT_EQ(e.magic, KU_AVS_MAGIC);
    EXPECT_EQ(ku_avs_get(&e, "a"), nullptr);
    EXPECT_EQ(ku_avs_add(&e, "a", "1"), 2);
    // Growth starts from nothing here, so the first add yields 32 slots and not the 64 of
    // ku_avs_init.
    EXPECT_EQ(e.max, 32u);
    ku_avs_free(&e);
    EXPECT_EQ(e.avp, nullptr);
    EXPECT_EQ(e.max, 0u);
    EXPECT_EQ(e.count, 0u);
}

TEST(KuAvsReadonly, StringsInTheReadOnlyRangeAreNotFreed)
{
    /* A stand-in for a read-only database image: freeing into it would be
     * caught by the address checker. */
    static char image[] = "name\0value\0other";
    struct ku_attribute_value_set e;
    ku_avs_init(&e, 4, "readonly");
    e.readonly_min = image;
    // The literal takes 17 bytes with its final terminator, so the upper bound is image + 16, the
    // address of that terminator.
    e.readonly_max = image + sizeof image - 1;
    // The slots and count are filled in by hand because ku_avs_add would store copies. The offsets
    // follow the text: "name" at 0, "value" at 5, "other" at 11.
    e.avp[0].name = image;
    e.avp[0].value = image + 5;
    e.avp[1].name = image + 11;
    e.avp[1].value = nullptr;
    e.count = 2;

    EXPECT_STREQ(ku_avs_get(&e, "name"), "value");
    EXPECT_EQ(ku_avs_add(&e, "name", "owned"), 1); /* replaces without freeing the image */
    EXPECT_STREQ(ku_avs_get(&e, "name"), "owned");
    EXPECT_EQ(ku_avs_remove(&e, "other"), 0);
    // The remaining pair is mixed: its name lies in the image and its value is a heap copy, so the
    // range test has to be made per string.
    ku_avs_free(&e);
    EXPECT_EQ(e.readonly_max, image + sizeof image - 1);
    EXPECT_STREQ(image + 5, "value");
}

TEST_F(KuAvs, MergeAddsSourcePairsFromTheBack)
{
    ku_avs_add(&s, "a", "old");
    struct ku_attribute_value_set src;
    ku_avs_init(&src, 2, "src");
    ku_avs_add(&src, "x", "1");
    ku_avs_add(&src, "a", "new");
    ku_avs_add(&src, "y", nullptr);
    // The source is x, a, y. Taken from the back, y is appended, a replaces "old" in slot 0 and x
    // is appended, which gives a, y, x.
    ku_avs_merge(&s, &src);
    EXPECT_EQ(pairs_of(s), (Pairs{ { "a", "new" }, { "y", "<null>" }, { "x", "1" } }));

    ku_avs_merge(&s, &s); /* into itself: every pair replaced by its own copy */
    EXPECT_EQ(pairs_of(s), (Pairs{ { "a", "new" }, { "y", "<null>" }, { "x", "1" } }));
    ku_avs_free(&src);
}

TEST_F(KuAvs, AddVlsUsesTheStringsText)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&v, "from vls");
    EXPECT_EQ(ku_avs_add_vls(&s, "k", &v), 2);
    // Freeing the string before the lookup shows that the set copied the text.
    ku_vls_free(&v);
    EXPECT_STREQ(ku_avs_get(&s, "k"), "from vls");
}

TEST_F(KuAvs, PrintListsEveryPair)
{
    ku_avs_add(&s, "a", "1");
    ku_avs_add(&s, "b", nullptr);
    kct::LogCapture log;
    ku_avs_print(&s, "attrs");
    ku_avs_print(&s, nullptr);
    EXPECT_EQ(log.text, "attrs: 2 attributes:\n  a = 1\n  b = NULL\n  a = 1\n  b = NULL\n");
}

TEST(KuAvsNew, NewRecordAndItsTrace)
{
    uint32_t saved = ku_debug;
    ku_debug |= KU_DEBUG_AVS;
    kct::LogCapture log;
    struct ku_attribute_value_set *n = ku_avs_new(0, "caller");
    // The flags are global, so they are restored at once; otherwise later calls could add trace
    // lines to the captured text.
    ku_debug = saved;
    EXPECT_EQ(n->max, 64u);
    EXPECT_EQ(n->magic, KU_AVS_MAGIC);
    char expect[160];
    snprintf(expect, sizeof expect,
             "ku_avs_init(%p, len=0, ku_avs_new)\nku_avs_new(len=0, caller) = %p\n", (void *)n,
             (void *)n);
    EXPECT_EQ(log.text, expect);
    ku_avs_add(n, "a", "1");
    // ku_avs_free releases the contents but not the record, which came from ku_avs_new and is
    // freed separately, afterwards.
    ku_avs_free(n);
    ku_free(n, "caller");
}

TEST(KuAvsCheck, GetAndFreeCheckTheRecord)
{
    // The 8-byte alignment lets the record get past the alignment test, so the magic comparison is
    // what fails.
    struct alignas(8) {
        uint32_t magic;
    } notaset = { 0x89333bbbU };
    std::string msg;
    EXPECT_TRUE(kct::raises_fatal(
        [&] { ku_avs_get((struct ku_attribute_value_set *)(void *)&notaset, "a"); }, &msg));
    EXPECT_NE(msg.find("s/b ku_attribute_value_set(x41765321), was ku_vls(x89333bbb)"),
              std::string::npos)
        << msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_avs_free(nullptr); }, &msg));
}

} // namespace
