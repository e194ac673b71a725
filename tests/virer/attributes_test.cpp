/*
 * attributes_test.cpp: standard attribute names and aliases, normalising
 * sets, and the mapping between region fields and attributes.
 */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ku/avs.h"
#include "ku/str.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/comb.h"
#include "virer/db5_attr.h"
#include "virer/directory.h"
#include "virer_test_util.h"

namespace {

// Checks the attribute-name lookup, the normaliser for attribute sets, and the two functions that
// copy between a combination record and such a set. Sets are built from literal pairs and read
// back as "name=value" texts, sorted where order does not matter and in place where it does.
// Normalising is checked twice: against written-out results, and against a slower reference
// implementation kept here. The sync tests share a fixture whose record, directory entry and set
// are fresh for each test, and they read warnings through a log capture that must exist before the
// call that logs.
typedef std::vector<std::pair<const char *, const char *>> pairs;

// Initialises the set itself, so the caller passes a raw struct and must free it afterwards. Pairs
// go in from first to last, which the order-sensitive test depends on.
void fill(struct ku_attribute_value_set *avs, const pairs &p)
{
    ku_avs_init(avs, 0, "test");
    for (const auto &kv : p)
        ku_avs_add(avs, kv.first, kv.second);
}

/* The set as sorted "name=value" texts, so that order does not matter. */
std::vector<std::string> contents(const struct ku_attribute_value_set *avs)
{
    // The texts are copies, so they stay valid after the set is freed. A null value is spelled
    // "(nil)" because a std::string cannot be built from a null pointer.
    std::vector<std::string> r;
    for (size_t i = 0; i < avs->count; i++)
        r.push_back(std::string(avs->avp[i].name) + "=" +
                    (avs->avp[i].value ? avs->avp[i].value : "(nil)"));
    std::sort(r.begin(), r.end());
    return r;
}

TEST(Db5StdAttr, NamesAndAliases)
{
    // Matching ignores case but needs the whole name: "Mat" gives 2, while the prefix "ma" and the
    // joined "veltmater,mat" give 9, the answer for a name that is not standard. Empty and null
    // names get the same answer instead of failing.
    const struct {
        const char *name;
        int number;
    } cases[] = {
        { "region", 0 },
        { "REGION", 0 },
        { "id", 1 },
        { "Region_Id", 1 },
        { "Mat", 2 },
        { "veltmater", 2 },
        { "material_id", 2 },
        { "air", 3 },
        { "los", 4 },
        { "RGB", 5 },
        { "color", 5 },
        { "oshader", 6 },
        { "inherit", 7 },
        { "timestamp", 8 },
        { "MOD_TIME", 8 },
        { "mtime", 8 },
        { "color2", 9 },
        { "ma", 9 },
        { "", 9 },
        { "veltmater,mat", 9 },
        { nullptr, 9 },
    };
    // The message needs its own null fallback, since the last case has no name to print.
    for (const auto &c : cases)
        EXPECT_EQ(db5_standardize_attribute(c.name), c.number) << (c.name ? c.name : "(null)");

    // The one canonical spelling for each number, in number order. An alias such as "rgb" finds 5,
    // and 5 leads back to "color".
    const char *names[] = { "region", "region_id", "material_id", "aircode", "los",
                            "color",  "shader",    "inherit",     "mtime" };
    // Each table row must sit at the index equal to its number, because the table is indexed
    // directly by number. Only row 8, mtime, is marked binary.
    for (int i = 0; i < 9; i++) {
        EXPECT_STREQ(db5_standard_attribute(i), names[i]);
        EXPECT_EQ(db5_std_attr_table[i].number, i);
        EXPECT_EQ(db5_std_attr_table[i].is_binary, i == 8 ? 1 : 0);
    }
    // Both ends just outside 0 to 8 give null, including 9, although the table does have a closing
    // row there.
    EXPECT_EQ(db5_standard_attribute(9), nullptr);
    EXPECT_EQ(db5_standard_attribute(-1), nullptr);
    EXPECT_EQ(db5_std_attr_table[9].number, DB5_ATTR_NOT_STANDARD);
    EXPECT_STREQ(db5_std_attr_table[5].examples, "\"0 255 255\"");
}

// One set before and after normalising. The expected texts must be listed in sorted order because
// contents() sorts what it returns; conflicts is the expected return value.
struct NormCase {
    const char *what;
    pairs in;
    std::vector<std::string> out;
    int conflicts;
};

TEST(Db5StdAttr, NormalisingSets)
{
    // A conflict is counted when a pair's value differs from what is already held under the
    // standard name. "region=yes" is first stored as "R", and "yes" then differs from "R", giving
    // 1. With region_id=5 and id=6 the standard name keeps 5 and the loser stays under its own
    // name. A false flag is removed and counts nothing.
    const NormCase cases[] = {
        { "region flag and alias",
          { { "region", "yes" }, { "id", "5" } },
          { "region=R", "region_id=5" },
          1 },
        { "standard name wins",
          { { "region_id", "5" }, { "id", "6" } },
          { "id=6", "region_id=5" },
          1 },
        { "false inherit removed", { { "inherit", "no" } }, {}, 0 },
        { "true inherit", { { "inherit", "Yes" } }, { "inherit=1" }, 1 },
        { "aliases only",
          { { "rgb", "1/2/3" }, { "Mat", "7" }, { "other", "x" } },
          { "color=1/2/3", "material_id=7", "other=x" },
          0 },
        { "same value twice", { { "los", "50" }, { "LOS", "50" } }, { "los=50" }, 0 },
        { "alias region false", { { "REGION", "no" } }, {}, 0 },
    };
    for (const NormCase &c : cases) {
        struct ku_attribute_value_set avs;
        fill(&avs, c.in);
        EXPECT_EQ(db5_standardize_avs(&avs), c.conflicts) << c.what;
        EXPECT_EQ(contents(&avs), c.out) << c.what;
        ku_avs_free(&avs);
    }

    // A set with no pairs must be accepted and report no conflicts.
    struct ku_attribute_value_set empty;
    ku_avs_init_empty(&empty);
    EXPECT_EQ(db5_standardize_avs(&empty), 0);
}

/* Standardizing as it was first written, kept as the reference: a new
 * set of standard names (stored from the last pair to the first), then
 * the rest, merged back into the emptied set. */
int reference_standardize(struct ku_attribute_value_set *avs)
{
    // Region and inherit are flags: a true text is rewritten to "R" or "1", and any other text
    // removes the name from the new set. All other attributes keep their value unchanged.
    auto store = [](struct ku_attribute_value_set *s, int t, const char *name, const char *value) {
        if (t == DB5_ATTR_REGION || t == DB5_ATTR_INHERIT) {
            if (ku_str_true(value))
                ku_avs_add(s, name, t == DB5_ATTR_REGION ? "R" : "1");
            else
                ku_avs_remove(s, name);
            return;
        }
        ku_avs_add(s, name, value);
    };
    if (avs->count == 0)
        return 0;
    struct ku_attribute_value_set s;
    ku_avs_init(&s, avs->count, "reference");
    int conflicts = 0;
    // First pass: only names spelled exactly like the standard one, so they claim their place
    // before any alias is looked at. The test "i-- > 0" counts an unsigned index down to 0 without
    // wrapping inside the loop.
    for (size_t i = avs->count; i-- > 0;)
        for (int t = 0; t < DB5_ATTR_NOT_STANDARD; t++)
            if (strcmp(avs->avp[i].name, db5_std_attr_table[t].name) == 0) {
                store(&s, t, avs->avp[i].name, avs->avp[i].value);
                break;
            }
    // Second pass over the same pairs, now with aliases and other letter cases recognised. Exact
    // standard names come round again, which is how a rewritten flag such as "yes" against "R"
    // gets counted.
    for (size_t i = avs->count; i-- > 0;) {
        const char *name = avs->avp[i].name, *value = avs->avp[i].value;
        int t = db5_standardize_attribute(name);
        if (t == DB5_ATTR_NOT_STANDARD) {
            ku_avs_add(&s, name, value);
            continue;
        }
        const char *std = db5_std_attr_table[t].name;
        const char *have = ku_avs_get(&s, std);
        // The standard name is still free, so the alias is stored under it. A false flag also
        // lands here, since the first pass left nothing behind, and is simply removed again.
        if (have == NULL) {
            store(&s, t, std, value);
        } else if (ku_strcmp(have, value) != 0) {
            // The value is stored under the name it came with, not the standard one, so id=6
            // survives beside region_id=5.
            store(&s, t, name, value);
            conflicts++;
        }
    }
    // The old set can be freed only now, because both passes read names and values straight out of
    // it. The new set in turn must live until the merge is done.
    ku_avs_free(avs);
    ku_avs_merge(avs, &s);
    ku_avs_free(&s);
    return conflicts;
}

/* The set in its order, as "name=value" texts. */
std::vector<std::string> in_order(const struct ku_attribute_value_set *avs)
{
    // Same texts as contents() but unsorted, so two sets compare equal only when their pairs also
    // stand in the same order.
    std::vector<std::string> r;
    for (size_t i = 0; i < avs->count; i++)
        r.push_back(std::string(avs->avp[i].name) + "=" +
                    (avs->avp[i].value ? avs->avp[i].value : "(nil)"));
    return r;
}

/* The order of the pairs is part of the result (lookups scan from the
 * last pair, region attributes keep it): sets already standard, which
 * come back as they are, and sets one pair away from that, against the
 * reference. */
TEST(Db5StdAttr, NormalisingKeepsTheReferenceOrder)
{
    const pairs cases[] = {
        { { "region", "R" }, { "region_id", "12" }, { "material_id", "3" }, { "los", "40" } },
        { { "los", "40" }, { "region", "R" }, { "region_id", "12" } },
        { { "owner", "me" }, { "note", nullptr }, { "region", "R" }, { "inherit", "1" } },
        { { "region", "R" }, { "owner", "me" }, { "region_id", "12" } },
        { { "region", "yes" }, { "region_id", "12" } },
        { { "inherit", "true" }, { "los", "40" } },
        { { "owner", "me" }, { "id", "7" }, { "region", "R" } },
        { { "Region", "R" }, { "region_id", "12" } },
        { { "region_id", "12" }, { "REGION_ID", "13" }, { "owner", "x" } },
        { { "shader", "plastic" }, { "color", "1/2/3" }, { "mtime", "5" } },
        { { "region", "no" }, { "los", "40" } },
    };
    for (const pairs &c : cases) {
        // Both functions change their set in place, so each needs its own copy built from the same
        // pairs.
        struct ku_attribute_value_set got, want;
        fill(&got, c);
        fill(&want, c);
        int want_conflicts = reference_standardize(&want);
        EXPECT_EQ(db5_standardize_avs(&got), want_conflicts);
        EXPECT_EQ(in_order(&got), in_order(&want));
        /* and again, where most sets are standard already */
        want_conflicts = reference_standardize(&want);
        // The second round runs on the output of the first, and the count may change: "region=yes"
        // gives one conflict at first and none once the pair has been rewritten, while an alias
        // kept with a differing value is counted again.
        EXPECT_EQ(db5_standardize_avs(&got), want_conflicts);
        EXPECT_EQ(in_order(&got), in_order(&want));
        ku_avs_free(&got);
        ku_avs_free(&want);
    }
}

/* A combination record and a directory entry to sync against. */
struct CombFixture : ::testing::Test {
    struct rt_comb_internal comb;
    struct directory dir;
    struct ku_attribute_value_set avs;
    void SetUp() override
    {
        // Clearing comes first; done after the string initialisers it would wipe them out.
        memset(&comb, 0, sizeof(comb));
        comb.magic = RT_COMB_MAGIC;
        ku_vls_init(&comb.shader);
        ku_vls_init(&comb.material);
        memset(&dir, 0, sizeof(dir));
        dir.d_magic = RT_DIR_MAGIC;
        strcpy(dir.d_inline_name, "r1");
        // The name pointer refers to the buffer inside the same struct. This name is what the
        // warnings print as "[r1]".
        dir.d_namep = dir.d_inline_name;
        // The entry starts without the region flag, so a test can see the sync add it.
        dir.d_flags = RT_DIR_COMB;
        ku_avs_init(&avs, 0, "test");
    }
    void TearDown() override
    {
        ku_vls_free(&comb.shader);
        ku_vls_free(&comb.material);
        ku_avs_free(&avs);
    }
};

TEST_F(CombFixture, AttributesSetRegionFields)
{
    // Surrounding blanks are accepted, and numbers follow C prefixes: " 0x10 " is hexadecimal and
    // gives 16, "010" is octal and gives 8.
    ku_avs_add(&avs, "region", " R ");
    ku_avs_add(&avs, "region_id", " 0x10 ");
    ku_avs_add(&avs, "material_id", "010");
    ku_avs_add(&avs, "aircode", "-2");
    ku_avs_add(&avs, "los", "100");
    ku_avs_add(&avs, "color", "0 255 255");
    ku_avs_add(&avs, "shader", " plastic ");
    ku_avs_add(&avs, "inherit", "yes");
    db5_sync_attr_to_comb(&comb, &avs, &dir);
    EXPECT_EQ(comb.is_region, 1);
    // The sync updates the directory entry as well as the record, adding the region flag and
    // leaving the combination flag in place.
    EXPECT_EQ(dir.d_flags, RT_DIR_COMB | RT_DIR_REGION);
    EXPECT_EQ(comb.region_id, 16);
    EXPECT_EQ(comb.VELTmater, 8);
    EXPECT_EQ(comb.aircode, -2);
    EXPECT_EQ(comb.los, 100);
    EXPECT_EQ(comb.has_color, 1);
    EXPECT_EQ(comb.rgb[0], 0);
    EXPECT_EQ(comb.rgb[1], 255);
    EXPECT_EQ(comb.rgb[2], 255);
    EXPECT_STREQ(ku_vls_addr(&comb.shader), "plastic");
    EXPECT_EQ(comb.inherit, 1);

    /* Absent attributes clear what they stand for. */
    struct ku_attribute_value_set none;
    ku_avs_init_empty(&none);
    // The same record is synced again from an empty set, so every field checked below has to be
    // actively reset from its earlier value.
    db5_sync_attr_to_comb(&comb, &none, &dir);
    EXPECT_EQ(comb.is_region, 0);
    EXPECT_EQ(dir.d_flags, RT_DIR_COMB);
    EXPECT_EQ(comb.region_id, 0);
    EXPECT_EQ(comb.VELTmater, 0);
    EXPECT_EQ(comb.has_color, 0);
    EXPECT_STREQ(ku_vls_addr(&comb.shader), "");
    EXPECT_EQ(comb.inherit, 0);
}

TEST_F(CombFixture, InvalidNumbersKeepTheFieldAndWarn)
{
    comb.region_id = 42;
    comb.los = 7;
    // Three ways to be invalid: trailing letters, no digits at all, and a number too large for a
    // 32-bit int. "del" is different: it is a request to clear, so material_id drops from 5 to 0
    // instead of staying.
    ku_avs_add(&avs, "region_id", "12abc");
    ku_avs_add(&avs, "los", "lots");
    ku_avs_add(&avs, "aircode", "99999999999");
    ku_avs_add(&avs, "material_id", "del");
    comb.aircode = 3;
    comb.VELTmater = 5;
    kt::LogCapture log;
    db5_sync_attr_to_comb(&comb, &avs, &dir);
    EXPECT_EQ(comb.region_id, 42);
    EXPECT_EQ(comb.los, 7);
    EXPECT_EQ(comb.aircode, 3);
    EXPECT_EQ(comb.VELTmater, 0);
    // The warning names the rejected text and the value that stays. The texts are matched exactly,
    // and the los message has no brackets around the value.
    EXPECT_TRUE(contains(
        log.text, "WARNING: [r1] has invalid region_id value [12abc]\nregion_id remains at 42\n"));
    EXPECT_TRUE(contains(log.text, "WARNING: [r1] has invalid los value lots\nlos remains at 7\n"));
    EXPECT_TRUE(contains(
        log.text, "WARNING: [r1] has invalid aircode value [99999999999]\naircode remains at 3\n"));
}

// One colour text with the state before and after. The r, g and b values are compared only when a
// colour is expected afterwards.
struct ColorCase {
    const char *value;
    int had; /* has_color before, with 10/20/30 */
    int has;
    int r, g, b;
    bool warns;
};

TEST_F(CombFixture, ColourTexts)
{
    // Components above 255 are clamped, so "300 20 20" gives 255/20/20. A negative component,
    // "del" or an empty text drops the colour silently. An incomplete text such as "1/2" keeps an
    // existing colour and warns, but with no colour to keep it stays silent.
    const ColorCase cases[] = {
        { "300/-1/20", 1, 0, 10, 20, 30, false }, { "300 20 20", 0, 1, 255, 20, 20, false },
        { "1,2,3", 0, 1, 1, 2, 3, false },        { "-1", 1, 0, 10, 20, 30, false },
        { "del", 1, 0, 10, 20, 30, false },       { "", 1, 0, 10, 20, 30, false },
        { "red", 1, 1, 10, 20, 30, true },        { "1/2", 1, 1, 10, 20, 30, true },
        { "1/2", 0, 0, 10, 20, 30, false },       { "7", 1, 1, 10, 20, 30, true },
    };
    for (const ColorCase &c : cases) {
        // Record state is set again for each case, because the previous sync may have changed or
        // dropped the colour. The attribute set is not emptied, so the newly added value must be
        // the one the sync finds.
        comb.has_color = (uint8_t)c.had;
        comb.rgb[0] = 10;
        comb.rgb[1] = 20;
        comb.rgb[2] = 30;
        ku_avs_add(&avs, "color", c.value);
        kt::LogCapture log;
        db5_sync_attr_to_comb(&comb, &avs, &dir);
        EXPECT_EQ(comb.has_color, c.has) << c.value;
        if (c.has) {
            EXPECT_EQ(comb.rgb[0], c.r) << c.value;
            EXPECT_EQ(comb.rgb[1], c.g) << c.value;
            EXPECT_EQ(comb.rgb[2], c.b) << c.value;
        }
        // Comparing with the flag checks both directions: the warning must appear when expected
        // and be absent otherwise.
        EXPECT_EQ(contains(log.text, "WARNING: [r1] color does not match an R/G/B pattern\n"
                                     "Color remains unchanged at 10/20/30\n"),
                  c.warns)
            << c.value;
    }
}

TEST_F(CombFixture, ColourScanAgreesWithTheCLibrary)
{
    const char *texts[] = {
        "300 20 20", "1/2/3", "0x1f 2 3", "010:2:3", "12345", "1  2  3", "4-5-6"
    };
    for (const char *t : texts) {
        int a[3] = { 0, 0, 0 }, b[3] = { 0, 0, 0 };
        // Each number takes at most three characters and one character is skipped between them.
        // "12345" reads 123, skips 4 and reads 5, then runs out, so two conversions are returned.
        // "0x1f 2 3" reads "0x1" as 1 and skips the f.
        int n1 = ku_sscanf(t, "%3i%*c%3i%*c%3i", &a[0], &a[1], &a[2]);
        int n2 = sscanf(t, "%3i%*c%3i%*c%3i", &b[0], &b[1], &b[2]);
        EXPECT_EQ(n1, n2) << t;
        // Only values that were really converted are compared.
        for (int i = 0; i < n2; i++)
            EXPECT_EQ(a[i], b[i]) << t;
    }
}

TEST_F(CombFixture, RegionFieldsBecomeAttributes)
{
    comb.is_region = 1;
    comb.region_id = 1000;
    comb.aircode = 0;
    comb.VELTmater = 3;
    comb.los = 50;
    comb.has_color = 1;
    comb.rgb[0] = 1;
    comb.rgb[1] = 2;
    comb.rgb[2] = 3;
    ku_vls_strcpy(&comb.shader, "plastic");
    comb.inherit = 1;
    // A stale aircode is planted against a zero field, which must remove it, and an unrelated
    // attribute is planted that must survive.
    ku_avs_add(&avs, "aircode", "9");
    ku_avs_add(&avs, "other", "kept");
    db5_sync_comb_to_attr(&avs, &comb);
    EXPECT_EQ(contents(&avs), (std::vector<std::string>{ "color=1/2/3", "inherit=1", "los=50",
                                                         "material_id=3", "other=kept", "region=R",
                                                         "region_id=1000", "shader=plastic" }));

    /* And back: the same fields come out. */
    struct rt_comb_internal copy = comb;
    // Struct assignment copied the string heads as they were, so copy and comb would share one
    // buffer. Initialising the copy's strings gives it its own, and freeing both records later
    // does not release the same memory twice.
    ku_vls_init(&copy.shader);
    ku_vls_init(&copy.material);
    db5_sync_attr_to_comb(&copy, &avs, &dir);
    EXPECT_EQ(copy.is_region, 1);
    EXPECT_EQ(copy.region_id, 1000);
    EXPECT_EQ(copy.VELTmater, 3);
    EXPECT_EQ(copy.los, 50);
    EXPECT_EQ(copy.aircode, 0);
    EXPECT_STREQ(ku_vls_addr(&copy.shader), "plastic");
    ku_vls_free(&copy.shader);

    /* Cleared fields remove their attributes. */
    comb.is_region = 0;
    comb.VELTmater = 0;
    comb.los = 0;
    comb.has_color = 0;
    // The literal text "(null)" counts as no shader, so the attribute goes away.
    ku_vls_strcpy(&comb.shader, "(null)");
    comb.inherit = 0;
    db5_sync_comb_to_attr(&avs, &comb);
    // The record still holds region_id 1000, yet the attribute is gone: once the record is no
    // region, its id is not written out.
    EXPECT_EQ(contents(&avs), (std::vector<std::string>{ "other=kept" }));
}

} // namespace
