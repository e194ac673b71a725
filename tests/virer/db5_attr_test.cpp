/*
 * db5_attr_test.cpp: the attribute block against hand-written bytes, round
 * trips through whole objects, and malformed blocks from files.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/avs.h"
#include "ku/malloc.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"
#include "virer_test_util.h"

namespace {

// Returns an owned copy of the exported block and releases the export buffer before returning. A
// null buffer means that nothing was written; it becomes an empty vector here instead of being
// passed on to be copied.
virer_bytes encode(struct ku_attribute_value_set *avs)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    db5_export_attributes(&ext, avs);
    virer_bytes r = ext.ext_buf ? virer_ext_bytes(&ext) : virer_bytes();
    ku_free_external(&ext);
    return r;
}

TEST(Db5AttrExport, PairsThenFinalNul)
{
    struct ku_attribute_value_set avs;
    ku_avs_init(&avs, 0, "test");
    ku_avs_add(&avs, "a", "1");
    ku_avs_add(&avs, "b", "");
    // Each name and each value ends with its own NUL, and one more NUL closes the block: "a", "1",
    // "b" and the empty value take 2 + 2 + 2 + 1 bytes, the final NUL makes 8.
    EXPECT_EQ(encode(&avs), (virer_bytes{ 0x61, 0x00, 0x31, 0x00, 0x62, 0x00, 0x00, 0x00 }));

    /* A null value is stored as an empty string. */
    ku_avs_add(&avs, "c", nullptr);
    EXPECT_EQ(encode(&avs),
              (virer_bytes{ 0x61, 0x00, 0x31, 0x00, 0x62, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00 }));
    ku_avs_free(&avs);
}

TEST(Db5AttrExport, EmptySetGivesNoBlock)
{
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    db5_export_attributes(&ext, &avs);
    EXPECT_EQ(ext.ext_nbytes, 0u);
    EXPECT_EQ(ext.ext_buf, nullptr);
}

// An empty name would read as the final NUL, and the importer refuses a repeated name, so the
// exporter has to leave such pairs out for its own output to be readable.
TEST(Db5AttrExport, RepeatedAndEmptyNamesStillReadBack)
{
    struct ku_attribute_value_set avs, back;
    ku_avs_init(&avs, 0, "test");
    ku_avs_add_nonunique(&avs, "a", "old");
    ku_avs_add_nonunique(&avs, "b", "2");
    ku_avs_add_nonunique(&avs, "a", "new");
    ku_avs_add_nonunique(&avs, "", "lost");
    virer_bytes b = encode(&avs);
    // The first "a" is dropped and the last one keeps its later place, so "b" comes first: 4 bytes
    // for b/2, 6 for a/new and the final NUL.
    EXPECT_EQ(b, (virer_bytes{ 'b', 0, '2', 0, 'a', 0, 'n', 'e', 'w', 0, 0 }));
    // The view borrows the bytes of b, so b has to outlive ext, and ext is not freed.
    struct ku_external ext = virer_ext_view(b);
    ku_avs_init_empty(&back);
    EXPECT_EQ(db5_import_attributes(&back, &ext), 2);
    EXPECT_STREQ(ku_avs_get(&back, "a"), "new");
    ku_avs_free(&back);

    /* Only an empty name: nothing can be written. */
    struct ku_attribute_value_set only;
    ku_avs_init(&only, 0, "test");
    ku_avs_add_nonunique(&only, "", "v");
    EXPECT_TRUE(encode(&only).empty());
    ku_avs_free(&only);
    ku_avs_free(&avs);
}

TEST(Db5AttrImport, DecodesInBlockOrderWithExactSlots)
{
    // The block is 19 bytes. The NUL right after "e" and its terminator stands where a value is
    // expected, so it is an empty value; only a NUL in the place of a name ends the block.
    const virer_bytes b = { 'r', 'e', 'g', 'i', 'o', 'n', 0,   'R', 0, 'e',
                            0,   0,   'c', 0,   '1', '/', '2', 0,   0 };
    struct ku_external ext = virer_ext_view(b);
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    ASSERT_EQ(db5_import_attributes(&avs, &ext), 3);
    EXPECT_EQ(avs.count, 3u);
    // The slot count equals the pair count, so the importer reserves room for the pairs it finds
    // and no spare slots.
    EXPECT_EQ(avs.max, 3u);
    EXPECT_STREQ(avs.avp[0].name, "region");
    EXPECT_STREQ(avs.avp[0].value, "R");
    EXPECT_STREQ(avs.avp[1].name, "e");
    EXPECT_STREQ(avs.avp[1].value, "");
    EXPECT_STREQ(avs.avp[2].name, "c");
    EXPECT_STREQ(avs.avp[2].value, "1/2");
    /* The set owns copies, not views into the block. */
    EXPECT_FALSE(avs.avp[0].name >= (const char *)b.data() &&
                 avs.avp[0].name < (const char *)b.data() + b.size());
    ku_avs_free(&avs);
}

struct BadBlock {
    const char *what;
    virer_bytes bytes;
    const char *message;
};

// The importer must consume the block exactly: every string ends inside it, and the final NUL is
// its last byte. In the case of four zero bytes the first NUL already ends the block, which leaves
// the 3 bytes named in the message.
TEST(Db5AttrImport, MalformedBlocksAreRefusedNotFatal)
{
    const BadBlock cases[] = {
        { "three bytes", { 'a', 0, 0 }, "attribute block of 3 bytes is too short" },
        { "no final NUL", { 'a', 0, '1', 0 }, "ran off end of buffer" },
        { "value without NUL", { 'a', 0, '1', '2' }, "ran off end of buffer" },
        { "name without NUL", { 'a', 'b', 'c', 'd' }, "ran off end of buffer" },
        { "name at the end", { 'a', 0, '1', 0, 'b', 0 }, "ran off end of buffer" },
        { "bytes after the final NUL", { 'a', 0, '1', 0, 0, 0 }, "1 bytes follow the final NUL" },
        { "empty first pair", { 0, 0, 0, 0 }, "3 bytes follow the final NUL" },
        { "repeated name", { 'a', 0, '1', 0, 'a', 0, '2', 0, 0 }, "attribute \"a\" is repeated" },
    };
    for (const BadBlock &c : cases) {
        struct ku_external ext = virer_ext_view(c.bytes);
        struct ku_attribute_value_set avs;
        ku_avs_init_empty(&avs);
        // A new capture for each case keeps an earlier case's message from satisfying this one.
        kt::LogCapture log;
        EXPECT_EQ(db5_import_attributes(&avs, &ext), -1) << c.what;
        EXPECT_TRUE(contains(log.text, c.message)) << c.what << ": " << log.text;
        // Holds for the repeated name too, where a good pair precedes the bad one: a refused block
        // leaves no partial result in the set.
        EXPECT_EQ(avs.count, 0u) << c.what;
        ku_avs_free(&avs);
    }
}

/* An object holding the given attribute block. */
virer_bytes object_with(const virer_bytes &attr)
{
    // The block goes into the object without a check of its pairs, which lets a later test wrap a
    // malformed one. It still needs at least 4 bytes unless it is empty, because the exporter
    // treats a shorter block as fatal.
    struct ku_external out = KU_EXTERNAL_INIT_ZERO, a = virer_ext_view(attr);
    db5_export_object3(&out, DB5_DLI_APPLICATION, "obj", 0, &a, nullptr, 2, 0, 0, 0);
    virer_bytes r = virer_ext_bytes(&out);
    ku_free_external(&out);
    return r;
}

TEST(Db5AttrObject, AttributesRoundTripThroughAWholeObject)
{
    struct ku_attribute_value_set avs, back;
    ku_avs_init(&avs, 0, "test");
    ku_avs_add(&avs, "shader", "plastic {sh 10}");
    ku_avs_add(&avs, "region_id", "1000");
    ku_avs_add(&avs, "note", "");
    virer_bytes o = object_with(encode(&avs));
    struct ku_external ext = virer_ext_view(o);
    ku_avs_init_empty(&back);
    // Success is 0 here, while db5_import_attributes returns the number of pairs.
    ASSERT_EQ(db5_import_object_attributes(&back, &ext), 0);
    ASSERT_EQ(back.count, 3u);
    // Values are looked up by name; the empty "note" has to come back as an empty string, not as a
    // missing attribute.
    for (size_t i = 0; i < avs.count; i++)
        EXPECT_STREQ(ku_avs_get(&back, avs.avp[i].name), avs.avp[i].value);
    ku_avs_free(&back);
    ku_avs_free(&avs);
}

// The results separate three outcomes: 0 for an object that is fine, with or without attributes,
// -3 for a sound object with a bad attribute block, and -2 when the object itself does not parse.
TEST(Db5AttrObject, ResultsForObjectsWithoutOrWithBadAttributes)
{
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);

    /* No attributes: the set stays as it is. */
    struct ku_external none = KU_EXTERNAL_INIT_ZERO;
    db5_export_object3(&none, DB5_DLI_APPLICATION, "x", 0, nullptr, nullptr, 1, 1, 0, 0);
    EXPECT_EQ(db5_import_object_attributes(&avs, &none), 0);
    EXPECT_EQ(avs.count, 0u);
    ku_free_external(&none);

    kt::LogCapture log;
    virer_bytes bad = object_with({ 'a', 0, '1', 0, 'a', 0, '2', 0, 0 });
    struct ku_external ext = virer_ext_view(bad);
    EXPECT_EQ(db5_import_object_attributes(&avs, &ext), -3);
    EXPECT_EQ(avs.count, 0u);

    // This overwrites the final magic in place. The vector is not resized, so ext still views the
    // same storage. The attribute block is still bad, but the object check comes first and turns
    // -3 into -2.
    bad.back() = 0x34;
    EXPECT_EQ(db5_import_object_attributes(&avs, &ext), -2);
    EXPECT_TRUE(contains(log.text, "bad magic2"));

    struct ku_external empty = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(db5_import_object_attributes(&avs, &empty), -2);
    ku_avs_free(&avs);
}

} // namespace

namespace {

TEST(Db5AttrDebug, AttributeTracingPrintsTheSets)
{
    struct ku_attribute_value_set avs, back;
    ku_avs_init(&avs, 0, "test");
    ku_avs_add(&avs, "k", "v");
    uint32_t saved = ku_debug;
    // The flag is added to a global mask, which is put back before the checks so that tracing does
    // not leak into other tests.
    ku_debug |= KU_DEBUG_AVS;
    kt::LogCapture log;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    db5_export_attributes(&ext, &avs);
    ku_avs_init_empty(&back);
    int n = db5_import_attributes(&back, &ext);
    ku_debug = saved;
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(contains(log.text, "db5_export_attributes: 1 attributes:\n  k = v\n")) << log.text;
    EXPECT_TRUE(contains(log.text, "db5_import_attributes: 1 attributes:\n  k = v\n")) << log.text;
    ku_free_external(&ext);
    ku_avs_free(&back);
    ku_avs_free(&avs);
}

} // namespace
