/* Ring operations, length, release and verification of ku_list. */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "containers_testutil.h"
#include "ku/list.h"
#include "ku/malloc.h"

namespace {

const uint32_t ITEM_MAGIC = 0x62697476U; /* any known record magic: ku_bitv */

// The link comes first, so a pointer to it is also a pointer to the item. Walking the ring as
// items and releasing an element through its link both depend on this.
struct item {
    struct ku_list l;
    int value;
};

std::vector<int> values_of(struct ku_list *hp)
{
    std::vector<int> v;
    // Visits the elements along the forward links; the head itself carries no value and is not
    // included.
    struct item *p;
    KU_LIST_FOR(p, struct item, hp)
    v.push_back(p->value);
    return v;
}

TEST(KuList, InsertAppendAndDequeueKeepTheRing)
{
    struct ku_list head;
    ku_list_init(&head);
    EXPECT_TRUE(ku_list_is_empty(&head));
    EXPECT_EQ(ku_list_len(&head), 0u);

    item a{ { ITEM_MAGIC, nullptr, nullptr }, 1 }, b{ { ITEM_MAGIC, nullptr, nullptr }, 2 },
        c{ { ITEM_MAGIC, nullptr, nullptr }, 3 };
    ku_list_insert(&head, &a.l); /* before head: tail */
    ku_list_insert(&head, &b.l);
    ku_list_append(&head, &c.l); /* after head: front */
    // Inserting 1 and 2 before the head gives 1, 2; appending 3 after the head puts it in front,
    // hence 3, 1, 2.
    EXPECT_EQ(values_of(&head), (std::vector<int>{ 3, 1, 2 }));
    EXPECT_EQ(ku_list_len(&head), 3u);
    EXPECT_EQ(head.forw, &c.l);
    EXPECT_EQ(head.back, &b.l);
    ku_ck_list_magic(&head, "ring", ITEM_MAGIC);

    // The removed element must lose both links, and its neighbours c and b must be joined in both
    // directions.
    ku_list_dequeue(&a.l);
    EXPECT_EQ(a.l.forw, nullptr);
    EXPECT_EQ(a.l.back, nullptr);
    EXPECT_EQ(values_of(&head), (std::vector<int>{ 3, 2 }));
    EXPECT_EQ(c.l.forw, &b.l);
    EXPECT_EQ(b.l.back, &c.l);
    ku_ck_list_magic(&head, "ring", ITEM_MAGIC);
}

TEST(KuList, LengthStopsAtANullLink)
{
    struct ku_list head;
    ku_list_init(&head);
    item a{ { ITEM_MAGIC, nullptr, nullptr }, 1 }, b{ { ITEM_MAGIC, nullptr, nullptr }, 2 };
    ku_list_insert(&head, &a.l);
    ku_list_insert(&head, &b.l);
    // b is the last element, so its forward link should lead back to the head. With a null there
    // the count ends after a and b, giving 2 instead of running on.
    b.l.forw = nullptr;
    EXPECT_EQ(ku_list_len(&head), 2u);
}

TEST(KuList, FreeReleasesEveryElementAndEmptiesTheHead)
{
    struct ku_list head;
    ku_list_init(&head);
    for (int i = 0; i < 5; i++) {
        // ku_list_free releases each element itself, so the elements have to come from ku_malloc;
        // the items on the stack in the other tests must not be passed to it.
        item *p = static_cast<item *>(ku_malloc(sizeof(item), "test item"));
        p->l.magic = ITEM_MAGIC;
        p->value = i;
        ku_list_insert(&head, &p->l);
    }
    ku_list_free(&head); /* the leak checker sees anything left behind */
    EXPECT_TRUE(ku_list_is_empty(&head));
    EXPECT_EQ(head.back, &head);
    ku_list_free(&head); /* an empty list stays empty */
    EXPECT_EQ(ku_list_len(&head), 0u);
}

TEST(KuList, FreeAssertsOnANullForwardLink)
{
    struct ku_list head;
    ku_list_init(&head);
    item *p = static_cast<item *>(ku_malloc(sizeof(item), "test item"));
    p->l.magic = ITEM_MAGIC;
    ku_list_insert(&head, &p->l);
    // The sole element no longer leads back to the head, so the release has to stop before it
    // follows the null.
    p->l.forw = nullptr;

    kct::LogCapture log;
    std::string msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_list_free(&head); }, &msg));
    // The fatal message is short; the failed expression and its place go to the log, which is why
    // both are captured.
    EXPECT_EQ(msg, "KU_ASSERT failure\n");
    EXPECT_NE(log.text.find("KU_ASSERT((void *)(p) != (void *)NULL), failed, file "),
              std::string::npos)
        << log.text;
    // The fatal error came before the element was released, so the test still has to free it.
    ku_free(p, "test item");
}

TEST(KuList, OperationsRefuseSomethingThatIsNotAHead)
{
    item a{ { ITEM_MAGIC, nullptr, nullptr }, 1 };
    std::string msg;
    // a.l is a valid link but carries an item's magic, and a length may be taken from a head only.
    // The message names both types.
    EXPECT_TRUE(kct::raises_fatal([&] { ku_list_len(&a.l); }, &msg));
    EXPECT_NE(msg.find("s/b ku_list(x1016580), was ku_bitv(x62697476)"), std::string::npos) << msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_list_free(nullptr); }, &msg));
    EXPECT_NE(msg.find("ERROR: NULL ku_list pointer"), std::string::npos) << msg;
}

/* Each case damages a sound three-element ring and names the fatal error
 * and a piece of the log line that must come with it. */
struct Damage {
    // Serves as the name of the generated test, so it is limited to letters, digits and
    // underscores.
    const char *what;
    // Receives the head and the three items in ring order, and changes one field of a ring that is
    // sound until then.
    std::function<void(struct ku_list &, item &, item &, item &)> damage;
    // This text must equal the whole fatal message, while logged needs to occur only somewhere in
    // the log.
    const char *fatal;
    const char *logged;
};

// GoogleTest finds this function through the argument's namespace and uses it to print a
// parameter; otherwise it would show the raw bytes of the struct.
void PrintTo(const Damage &d, std::ostream *os)
{
    *os << d.what;
}

class KuCkListMagic : public ::testing::TestWithParam<Damage> {};

TEST_P(KuCkListMagic, ReportsTheDamage)
{
    const Damage &d = GetParam();
    struct ku_list head;
    ku_list_init(&head);
    item a{ { ITEM_MAGIC, nullptr, nullptr }, 1 }, b{ { ITEM_MAGIC, nullptr, nullptr }, 2 },
        c{ { ITEM_MAGIC, nullptr, nullptr }, 3 };
    // Inserting before the head each time gives the ring head, a, b, c and back to head, which the
    // damage cases rely on.
    ku_list_insert(&head, &a.l);
    ku_list_insert(&head, &b.l);
    ku_list_insert(&head, &c.l);
    d.damage(head, a, b, c);

    kct::LogCapture log;
    std::string msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_ck_list_magic(&head, "title", ITEM_MAGIC); }, &msg));
    EXPECT_EQ(msg, d.fatal);
    EXPECT_NE(log.text.find(d.logged), std::string::npos) << log.text;
}

// Each case breaks a different rule. A foreign magic in b is reported as item 2. Setting b.back to
// b shows up from a, whose successor no longer points back to it. A null head.back leaves all
// forward links intact, so just a check of the back links finds it. Setting c.forw to a shows up
// from the head, as its predecessor c no longer leads to it. Giving b the head's magic makes two
// heads, where a ring must have exactly one.
INSTANTIATE_TEST_SUITE_P(
    Damages, KuCkListMagic,
    ::testing::Values(
        Damage{
            "foreign_record",
            [](struct ku_list &, item &, item &b, item &) { b.l.magic = 0x89333bbbU; },
            "ku_ck_list_magic() cur->magic\n",
            "ku_ck_list(title) cur magic=(ku_vls)0x89333bbb, cur->forw magic=(ku_bitv)0x62697476, "
            "hd magic=(ku_list)0x1016580, item=2\n" },
        Damage{ "null_forw", [](struct ku_list &, item &a, item &, item &) { a.l.forw = nullptr; },
                "ku_ck_list_magic() forw NULL\n", "ku_ck_list_magic(title) cur=" },
        Damage{ "forw_back_mismatch",
                [](struct ku_list &, item &, item &b, item &) { b.l.back = &b.l; },
                "ku_ck_list_magic() cur->forw->back != cur\n",
                " cur=ku_bitv, cur->forw=ku_bitv, cur->forw->back=ku_bitv\n" },
        Damage{ "null_back", [](struct ku_list &h, item &, item &, item &) { h.back = nullptr; },
                "ku_ck_list_magic() back NULL\n", "cur->back=(nil)" },
        Damage{ "back_forw_mismatch",
                [](struct ku_list &, item &a, item &, item &c) { c.l.forw = &a.l; },
                "ku_ck_list_magic() cur->back->forw != cur\n", "cur->back->forw=" },
        Damage{ "second_head",
                [](struct ku_list &, item &, item &b, item &) { b.l.magic = KU_LIST_HEAD_MAGIC; },
                "ku_ck_list_magic() headless!\n", "head_count = 2, hd=" }),
    [](const ::testing::TestParamInfo<Damage> &i) { return std::string(i.param.what); });

} // namespace
