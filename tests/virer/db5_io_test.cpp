/*
 * db5_io_test.cpp: version 5 objects against byte layouts written out by
 * hand, in both directions, and malformed objects from memory and streams.
 */
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "virer/db5.h"
#include "virer/debug.h"
#include "virer_test_util.h"

namespace {

// A value and the width code expected for it. Codes 0, 1, 2 and 3 stand for fields of 1, 2, 4 and
// 8 bytes.
struct WidthCase {
    uint64_t value;
    int width;
};

// The cases sit on both sides of each boundary. Code 2 stops at 0x7ffffffd, well before the
// largest value that four bytes can hold, so 0x7ffffffe and 0xffffffff already take eight bytes.
TEST(Db5Length, WidthFollowsTheValueRanges)
{
    const WidthCase cases[] = {
        { 0, 0 },          { 255, 0 },           { 256, 1 },           { 65535, 1 },
        { 65536, 2 },      { 0x7ffffffdULL, 2 }, { 0x7ffffffeULL, 3 }, { 0xffffffffULL, 3 },
        { 1ULL << 40, 3 },
    };
    for (const WidthCase &c : cases)
        EXPECT_EQ(db5_select_width(c.value), c.width) << c.value;
}

// A value, the width code to write it with, and the exact bytes that must result.
struct CodeCase {
    uint64_t value;
    int width;
    virer_bytes bytes;
};

// The encoder returns the position after the last byte written, the decoder the number of bytes
// read, so both can be used to step through an object.
TEST(Db5Length, EncodesBigEndianAndDecodesBack)
{
    const CodeCase cases[] = {
        { 0x35, 0, { 0x35 } },
        { 0x1234, 0, { 0x34 } }, /* high bits cut */
        { 0x0102, 1, { 0x01, 0x02 } },
        { 0x01020304, 2, { 0x01, 0x02, 0x03, 0x04 } },
        { 0x0102030405060708ULL, 3, { 1, 2, 3, 4, 5, 6, 7, 8 } },
    };
    for (const CodeCase &c : cases) {
        uint8_t out[8] = { 0 };
        uint8_t *end = db5_encode_length(out, c.value, c.width);
        ASSERT_EQ((size_t)(end - out), c.bytes.size());
        EXPECT_EQ(virer_bytes(out, end), c.bytes) << c.value;
        uint64_t back = 0;
        EXPECT_EQ(db5_decode_length(&back, c.bytes.data(), c.width), (int)c.bytes.size());
        // The encoder does not check that the value fits. With code 0, 0x1234 is stored as 0x34,
        // so the decoded value can match only the low byte.
        EXPECT_EQ(back, c.width == 0 ? (c.value & 0xff) : c.value);
    }
}

// The top bit of the stored field is the sign, whatever its width: 0xfffe in two bytes is -2 and
// 0x80 in one byte is -128, while 0x00000100 in four bytes stays 256.
TEST(Db5Length, SignedDecodeExtendsTheSign)
{
    const uint8_t m2[] = { 0xff, 0xfe }, m128[] = { 0x80 }, p127[] = { 0x7f };
    const uint8_t all[] = { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };
    const uint8_t pos4[] = { 0x00, 0x00, 0x01, 0x00 };
    int64_t v = 0;
    EXPECT_EQ(db5_decode_signed(&v, m2, 1), 2);
    EXPECT_EQ(v, -2);
    db5_decode_signed(&v, m128, 0);
    EXPECT_EQ(v, -128);
    db5_decode_signed(&v, p127, 0);
    EXPECT_EQ(v, 127);
    EXPECT_EQ(db5_decode_signed(&v, all, 3), 8);
    EXPECT_EQ(v, -1);
    db5_decode_signed(&v, pos4, 2);
    EXPECT_EQ(v, 256);
}

// Only codes 0 to 3 exist. Values on both sides of that range must end in the fatal handler, not
// in a read or write of some default size.
TEST(Db5Length, UnknownWidthCodeIsFatal)
{
    std::string msg;
    uint8_t b[8] = { 0 };
    uint64_t v = 0;
    int64_t sv = 0;
    EXPECT_TRUE(kt::raises_fatal([&] { db5_encode_length(b, 1, 4); }, &msg));
    EXPECT_EQ(msg, "db5_encode_length(): unknown width code\n");
    EXPECT_TRUE(kt::raises_fatal([&] { db5_decode_length(&v, b, -1); }, &msg));
    EXPECT_EQ(msg, "db5_decode_length(): unknown width code\n");
    EXPECT_TRUE(kt::raises_fatal([&] { db5_decode_signed(&sv, b, 7); }, &msg));
    // The signed decoder's error carries the name of db5_decode_length, so both decoders share one
    // message.
    EXPECT_EQ(msg, "db5_decode_length(): unknown width code\n");
}

/* Build an object and return its bytes. */
virer_bytes build(int dli, const char *name, int hidden, const virer_bytes *attr,
                  const virer_bytes *body, int major, int minor)
{
    // A null attr or body is passed on as a null pointer, while an empty vector is passed as a
    // part of zero bytes, so callers can test both forms of an absent part. The two views borrow
    // the caller's vectors; only out owns memory and is freed.
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    struct ku_external a = KU_EXTERNAL_INIT_ZERO, b = KU_EXTERNAL_INIT_ZERO;
    if (attr)
        a = virer_ext_view(*attr);
    if (body)
        b = virer_ext_view(*body);
    db5_export_object3(&out, dli, name, (uint8_t)hidden, attr ? &a : nullptr, body ? &b : nullptr,
                       major, minor, 0, 0);
    virer_bytes r = virer_ext_bytes(&out);
    ku_free_external(&out);
    return r;
}

// The layout is the first magic 0x76, three flag bytes for the object, attributes and body, the
// major and minor type, then the object length in units of 8 bytes. The name, attributes and body
// follow, each after its own length field, then zero padding and the final magic 0x35.
TEST(Db5Export, SmallObjectsMatchHandWrittenBytes)
{
    EXPECT_EQ(build(DB5_DLI_APPLICATION, nullptr, 0, nullptr, nullptr, 2, 0),
              (virer_bytes{ 0x76, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x35 }));
    /* An empty name and empty parts count as absent. */
    virer_bytes empty;
    EXPECT_EQ(build(DB5_DLI_FREE, "", 0, &empty, &empty, 0, 0),
              (virer_bytes{ 0x76, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }));

    virer_bytes body = { 0xb0, 0xb1, 0xb2, 0xb3 };
    // The two 0x20 flags mark the name and the body as present. Header 6, object length 1, name 1
    // + 2, body 1 + 4 and the magic make exactly 16 bytes, so the length is 2 units and there is
    // no padding.
    EXPECT_EQ(build(DB5_DLI_APPLICATION, "a", 0, nullptr, &body, 1, 1),
              (virer_bytes{ 0x76, 0x20, 0x00, 0x20, 0x01, 0x01, 0x02, 0x02, 0x61, 0x00, 0x04, 0xb0,
                            0xb1, 0xb2, 0xb3, 0x35 }));

    /* Hidden, with an attribute block: name length 2, block 8, padding. */
    virer_bytes attr = { 0x61, 0x00, 0x31, 0x00, 0x62, 0x00, 0x00, 0x00 };
    // The flag byte 0x24 joins name present, 0x20, with hidden, 0x04. The parts need 6 + 1 + 1 + 2
    // + 1 + 8 + 1 = 20 bytes, which round up to 24, or 3 units; the padding goes before the final
    // magic, which stays the last byte.
    EXPECT_EQ(
        build(DB5_DLI_APPLICATION, "a", 1, &attr, nullptr, 2, 0),
        (virer_bytes{ 0x76, 0x24, 0x20, 0x00, 0x02, 0x00, 0x03, 0x02, 0x61, 0x00, 0x08, 0x61,
                      0x00, 0x31, 0x00, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x35 }));
}

TEST(Db5Export, FifteenCharacterNameKeepsOneByteLength)
{
    virer_bytes o = build(DB5_DLI_APPLICATION, "abcdefghijklmno", 0, nullptr, nullptr, 1, 31);
    ASSERT_EQ(o.size(), 32u); /* 6 + 1 + 1 + 16 + magic, padded */
    EXPECT_EQ(o[1], 0x20);    /* name present, name width 0 */
    EXPECT_EQ(o[6], 4);
    EXPECT_EQ(o[7], 16); /* name length with its NUL */
    EXPECT_EQ(std::string((const char *)&o[8]), "abcdefghijklmno");
    // The name's own NUL is byte 23; byte 24 is the first padding byte, which must be zero.
    EXPECT_EQ(o[24], 0);
    EXPECT_EQ(o[31], 0x35);
}

// A width code sits in the top two bits of its flag byte, so a two-byte length adds 0x40 to the
// present bit 0x20 and gives 0x60.
TEST(Db5Export, BodyLengthWidthSwitchesAt256)
{
    for (size_t n : { 255u, 256u }) {
        virer_bytes body(n, 0xab);
        virer_bytes o = build(DB5_DLI_APPLICATION, nullptr, 0, nullptr, &body, 1, 4);
        size_t lw = n == 255 ? 1 : 2;
        // With 255 bytes the sum is 264, already 33 units. With 256 the length field grows by one
        // byte, the sum is 266, and rounding up gives 272 bytes, or 34 units.
        size_t total = (6 + 1 + lw + n + 1 + 7) / 8 * 8;
        ASSERT_EQ(o.size(), total) << n;
        EXPECT_EQ(o[3], n == 255 ? 0x20 : 0x60) << n;
        EXPECT_EQ(o[1], 0x00);
        EXPECT_EQ(o[6], total / 8);
        if (n == 255) {
            EXPECT_EQ(o[7], 0xff);
        } else {
            EXPECT_EQ(o[7], 0x01);
            EXPECT_EQ(o[8], 0x00);
        }
        EXPECT_EQ(o.back(), 0x35);
    }
}

TEST(Db5Export, ObjectLengthWidthComesFromTheEstimate)
{
    /* A body of 2018 bytes with its 2-byte length field is 2020 bytes:
     * the estimate is 2042 bytes, 256 units, so the object length takes
     * 2 bytes although the object is 2032 bytes (254 units). */
    virer_bytes body(2018, 0x11);
    virer_bytes o = build(DB5_DLI_APPLICATION, nullptr, 0, nullptr, &body, 1, 30);
    ASSERT_EQ(o.size(), 2032u);
    // Code 1 for the object length, although 254 would fit in one byte. A reader therefore has to
    // take the width from the flags and cannot work it out from the value.
    EXPECT_EQ(o[1], 0x40);
    EXPECT_EQ(o[6], 0x00);
    EXPECT_EQ(o[7], 0xfe);
    EXPECT_EQ(o[8], 0x07); /* body length 2018 = 0x07e2 */
    EXPECT_EQ(o[9], 0xe2);
    EXPECT_EQ(o[10], 0x11);
    // The body fills bytes 10 to 2027. Bytes 2028 to 2030 are padding, and the magic closes the
    // object at 2031.
    EXPECT_EQ(o[2027], 0x11);
    EXPECT_EQ(o[2028], 0);
    EXPECT_EQ(o[2030], 0);
    EXPECT_EQ(o[2031], 0x35);
}

TEST(Db5Export, CompressionAndShortAttributeBlocksAreFatal)
{
    std::string msg;
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    EXPECT_TRUE(kt::raises_fatal(
        [&] { db5_export_object3(&out, 0, "x", 0, nullptr, nullptr, 1, 1, 0, 1); }, &msg));
    EXPECT_EQ(msg, "db5_export_object3: compression not supported yet\n");
    // The compression check comes before any buffer is attached, so a caller that survives the
    // fatal error has nothing to free.
    EXPECT_EQ(out.ext_buf, nullptr);
    // The callback takes only a void pointer, so this lambda captures nothing and declares its own
    // externals inside.
    auto shortattr = [](void *) {
        static uint8_t three[3] = { 'a', 0, 0 };
        struct ku_external out = KU_EXTERNAL_INIT_ZERO, a = KU_EXTERNAL_INIT_ZERO;
        a.ext_buf = three;
        a.ext_nbytes = 3;
        db5_export_object3(&out, 0, "x", 0, &a, nullptr, 1, 1, 0, 0);
    };
    EXPECT_EQ(kt::fatal_call(shortattr, nullptr), 1);
}

// The parser copies no data: name, attributes and body are views into o, which must stay alive and
// unchanged while raw is in use.
TEST(Db5Parse, MemoryRoundTripPointsIntoTheCallersBytes)
{
    virer_bytes attr = { 'k', 0, 'v', 0, 0 };
    virer_bytes body(300, 0x5a);
    virer_bytes o = build(DB5_DLI_APPLICATION, "thing", 1, &attr, &body, 1, 26);
    struct db5_raw_internal raw;
    // The struct starts out as garbage, so a field that the parser forgets to set shows up in the
    // checks below.
    memset(&raw, 0xee, sizeof(raw));
    const uint8_t *end = db5_get_raw_internal_ptr(&raw, o.data(), o.size());
    // The return value points just past the object, which is where the next object in a buffer
    // would start.
    ASSERT_EQ(end, o.data() + o.size());
    EXPECT_EQ(raw.magic, DB5_RAW_INTERNAL_MAGIC);
    EXPECT_EQ(raw.object_length, o.size());
    EXPECT_EQ(raw.h_dli, DB5_DLI_APPLICATION);
    // Hidden and present fields hold the masked flag bit, not 0 or 1, whereas the width fields
    // hold the shifted code. Compare the former with the flag constants or test them for nonzero.
    EXPECT_EQ(raw.h_name_hidden, DB5HDR_HFLAGS_HIDDEN_OBJECT);
    EXPECT_EQ(raw.h_name_present, DB5HDR_HFLAGS_NAME_PRESENT);
    EXPECT_EQ(raw.a_present, DB5HDR_AFLAGS_PRESENT);
    EXPECT_EQ(raw.b_present, DB5HDR_BFLAGS_PRESENT);
    EXPECT_EQ(raw.b_width, 1);
    EXPECT_EQ(raw.major_type, 1);
    EXPECT_EQ(raw.minor_type, 26);
    // Parsing from memory allocates nothing; a buffer to free is set only by the stream reader.
    EXPECT_EQ(raw.buf, nullptr);
    EXPECT_EQ(raw.name.ext_magic, KU_EXTERNAL_MAGIC);
    EXPECT_EQ(std::string((const char *)raw.name.ext_buf), "thing");
    // The stored length counts the terminating NUL, so "thing" has 6 bytes.
    EXPECT_EQ(raw.name.ext_nbytes, 6u);
    EXPECT_EQ(virer_ext_bytes(&raw.attributes), attr);
    EXPECT_EQ(virer_ext_bytes(&raw.body), body);
    EXPECT_GE(raw.body.ext_buf, o.data());
    EXPECT_LT(raw.body.ext_buf, o.data() + o.size());

    /* Absent parts come back as empty views with their magic. */
    virer_bytes bare = build(DB5_DLI_APPLICATION, nullptr, 0, nullptr, nullptr, 2, 0);
    // The same raw is used again on purpose: views left from the previous object must be replaced
    // by empty ones.
    ASSERT_NE(db5_get_raw_internal_ptr(&raw, bare.data(), bare.size()), nullptr);
    EXPECT_EQ(raw.name.ext_nbytes, 0u);
    EXPECT_EQ(raw.name.ext_buf, nullptr);
    EXPECT_EQ(raw.attributes.ext_magic, KU_EXTERNAL_MAGIC);
    EXPECT_EQ(raw.body.ext_nbytes, 0u);
}

// These are the bytes that the export test expects for the same object, so reader and writer are
// each checked against one fixed layout and not merely against each other.
TEST(Db5Parse, HandWrittenObjectParses)
{
    const virer_bytes o = { 0x76, 0x20, 0x00, 0x20, 0x01, 0x01, 0x02, 0x02,
                            0x61, 0x00, 0x04, 0xb0, 0xb1, 0xb2, 0xb3, 0x35 };
    struct db5_raw_internal raw;
    ASSERT_EQ(db5_get_raw_internal_ptr(&raw, o.data(), o.size()), o.data() + 16);
    EXPECT_STREQ((const char *)raw.name.ext_buf, "a");
    EXPECT_EQ(virer_ext_bytes(&raw.body), (virer_bytes{ 0xb0, 0xb1, 0xb2, 0xb3 }));
    EXPECT_EQ(raw.attributes.ext_nbytes, 0u);
}

// A malformed buffer and a part of the message that must be logged for it. The text in what only
// labels a failure.
struct BadCase {
    const char *what;
    virer_bytes bytes;
    const char *message;
};

/* Every case is a whole buffer of its own size, so that reading one byte
 * too far is caught by the address sanitizer. */
const BadCase bad_objects[] = {
    { "too few bytes for the header", { 0x76, 0x00, 0x00 }, "only 3 bytes left" },
    { "8-byte length field beyond the buffer",
      { 0x76, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01 },
      "only 8 bytes left" },
    { "first magic", { 0x75, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }, "bad magic1" },
    { "zero length",
      { 0x76, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x35 },
      "object_length=0 is too short" },
    { "length beyond the buffer",
      { 0x76, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x35 },
      "runs past the 8 bytes left" },
    { "huge length",
      { 0x76, 0xc0, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00,
        0x35 },
      "runs past the 16 bytes left" },
    { "length field overlapping the final magic",
      { 0x76, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x35 },
      "object_length=8 is too short" },
    { "second magic",
      { 0x76, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x36 },
      "bad magic2: expected x35, got x36" },
    { "name length field on the final magic",
      { 0x76, 0x20, 0x00, 0x00, 0x01, 0x01, 0x01, 0x35 },
      "name length field runs past the end of the object" },
    { "name longer than the object",
      { 0x76, 0x20, 0x00, 0x00, 0x01, 0x01, 0x02, 0x20, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x35 },
      "name of 32 bytes runs past the end of the object" },
    { "name running into the final magic",
      { 0x76, 0x20, 0x00, 0x00, 0x01, 0x01, 0x02, 0x08, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,
        0x35 },
      "name of 8 bytes runs past" },
    { "name without its NUL",
      { 0x76, 0x20, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00, 0x00,
        0x35 },
      "name is not terminated" },
    { "empty name",
      { 0x76, 0x20, 0x00, 0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x35 },
      "name is not terminated" },
    { "attribute block past the end",
      { 0x76, 0x00, 0x20, 0x00, 0x01, 0x01, 0x02, 0x09, 0x61, 0x00, 0x31, 0x00, 0x00, 0x00, 0x00,
        0x35 },
      "attributes of 9 bytes runs past" },
    { "attribute length field of 8 bytes past the end",
      { 0x76, 0x00, 0xe0, 0x00, 0x01, 0x01, 0x01, 0x35 },
      "attributes length field runs past" },
    { "body past the end",
      { 0x76, 0x00, 0x00, 0x20, 0x01, 0x01, 0x02, 0xff, 0x61, 0x00, 0x31, 0x00, 0x00, 0x00, 0x00,
        0x35 },
      "body of 255 bytes runs past" },
    { "body after a name that fills the object",
      { 0x76, 0x20, 0x00, 0x20, 0x01, 0x01, 0x02, 0x07, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x00,
        0x35 },
      "body length field runs past" },
};

// Each part must end before the final magic, not merely inside the object. In a 16-byte object a
// name of 8 bytes from byte 8 would end on byte 15, the magic, and is refused. A name of 7 bytes
// fits, but a body length field after it would land on that byte. The minimum size depends on the
// width as well: an 8-byte length field needs 6 + 8 + 1 bytes, so a stated length of 8 is too
// short.
TEST(Db5Parse, MalformedObjectsAreRefusedWithAMessage)
{
    for (const BadCase &c : bad_objects) {
        // The capture lives for one case only, so each message must come from its own buffer.
        kt::LogCapture log;
        struct db5_raw_internal raw;
        EXPECT_EQ(db5_get_raw_internal_ptr(&raw, c.bytes.data(), c.bytes.size()), nullptr)
            << c.what;
        EXPECT_TRUE(contains(log.text, c.message)) << c.what << ": " << log.text;
    }
}

// Every proper prefix of a valid 56-byte object is tried, from 0 to 55 bytes. Some cuts fall in
// the header, others leave a complete header whose length runs past the buffer.
TEST(Db5Parse, ObjectCutShortByTheBufferIsRefused)
{
    virer_bytes body(40, 0x22);
    virer_bytes o = build(DB5_DLI_APPLICATION, "cut", 0, nullptr, &body, 1, 1);
    for (size_t n = 0; n < o.size(); n++) {
        // The prefix is copied to a vector of its own size, since a view into o would hide a read
        // past the cut. For n = 0 the data pointer may be null.
        virer_bytes part(o.begin(), o.begin() + (long)n);
        kt::LogCapture log;
        struct db5_raw_internal raw;
        EXPECT_EQ(db5_get_raw_internal_ptr(&raw, part.data(), part.size()), nullptr) << n;
    }
}

TEST(Db5Parse, NameOfNulsAndEmptyPresentPartsParse)
{
    /* Found by fuzzing: name present with 3 NUL bytes, attributes and body
     * present with length 0, in an 80-byte object. */
    virer_bytes o = { 0x76, 0x20, 0x20, 0x20, 0x01, 0x1f, 0x0a, 0x03,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
    o.resize(80, 0);
    o[79] = 0x35;
    struct db5_raw_internal raw;
    // The parser asks only that the last byte of a name is NUL, so three NULs pass. They fill
    // bytes 8 to 10, and the zero lengths of the attributes and the body follow at 11 and 12.
    ASSERT_EQ(db5_get_raw_internal_ptr(&raw, o.data(), o.size()), o.data() + 80);
    EXPECT_EQ(raw.name.ext_nbytes, 3u);
    EXPECT_EQ(raw.attributes.ext_nbytes, 0u);
    EXPECT_EQ(raw.body.ext_nbytes, 0u);
    EXPECT_EQ(raw.minor_type, 0x1f);

    /* Rebuilt, the name of NULs is no name at all. */
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    // The exporter takes the name as a C string, which works on a parsed name because its
    // terminator has been checked. Here the string is empty and both parts have no bytes, so all
    // three are dropped and 80 bytes shrink to 8.
    db5_export_object3(&out, raw.h_dli, (const char *)raw.name.ext_buf, raw.h_name_hidden,
                       &raw.attributes, &raw.body, raw.major_type, raw.minor_type, 0, 0);
    EXPECT_EQ(virer_ext_bytes(&out),
              (virer_bytes{ 0x76, 0x00, 0x00, 0x00, 0x01, 0x1f, 0x01, 0x35 }));
    ku_free_external(&out);
}

TEST(Db5Parse, VersionFourRecordReportsConcatenation)
{
    const virer_bytes v4 = { 'I', 'd', 'v', '4', 0, 0, 0, 0 };
    kt::LogCapture log;
    struct db5_raw_internal raw;
    EXPECT_EQ(db5_get_raw_internal_ptr(&raw, v4.data(), v4.size()), nullptr);
    EXPECT_TRUE(contains(log.text, "crack_disk_header() bad magic1: expected x76, got x49\n"));
    EXPECT_TRUE(contains(log.text, "Concatenation of different database versions detected.\n"));
    EXPECT_TRUE(
        contains(log.text, "Run 'vormend' on all databases before concatenation (cat command).\n"));
}

TEST(Db5Parse, DatabaseTracingLogsTheHeaderFields)
{
    const virer_bytes o = { 0x76, 0x20, 0x00, 0x20, 0x01, 0x01, 0x02, 0x02,
                            0x61, 0x00, 0x04, 0xb0, 0xb1, 0xb2, 0xb3, 0x35 };
    struct db5_raw_internal raw;
    {
        // The inner block ends this capture before the traced run begins, and shows that parsing a
        // good object logs nothing by default.
        kt::LogCapture log;
        db5_get_raw_internal_ptr(&raw, o.data(), o.size());
        EXPECT_EQ(log.text, "");
    }
    // The tracing mask is global. It is restored before the comparison, so a mismatch cannot leave
    // tracing on for later tests.
    uint32_t saved = rt_debug;
    rt_debug = RT_DEBUG_DB;
    kt::LogCapture log;
    db5_get_raw_internal_ptr(&raw, o.data(), o.size());
    rt_debug = saved;
    EXPECT_EQ(
        log.text,
        "crack_disk_header()\n\th_dli=0, h_object_width=0, h_name_present=32, h_name_width=0, \n"
        "\ta_width=0, a_present=0, a_zzz=0, \n"
        "\tb_width=0, b_present=32, b_zzz=0, major=1, minor=1\n");
}

/* A temporary stream holding bytes, positioned at its start. */
FILE *stream_of(const virer_bytes &b)
{
    // Returns null if the file cannot be created or filled, closing it in the second case.
    // Otherwise the caller owns the stream and must close it, which also removes the temporary
    // file.
    FILE *fp = tmpfile();
    if (fp == nullptr)
        return nullptr;
    if (!b.empty() && fwrite(b.data(), 1, b.size(), fp) != b.size()) {
        fclose(fp);
        return nullptr;
    }
    // Besides going back to the start, this is the repositioning that C requires between writing
    // to a stream and reading from it.
    rewind(fp);
    return fp;
}

// The reader must consume exactly one object per call, padding and magic included, or the second
// call would not start on a first magic.
TEST(Db5Stream, ReadsObjectsInTurnThenEndOfFile)
{
    virer_bytes body(70000, 0x3c); /* a 4-byte body length */
    virer_bytes a = build(DB5_DLI_APPLICATION, "first", 0, nullptr, &body, 1, 30);
    virer_bytes attr = { 'x', 0, 'y', 0, 0 };
    virer_bytes b = build(DB5_DLI_APPLICATION, "second", 0, &attr, nullptr, 2, 0);
    virer_bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    FILE *fp = stream_of(all);
    ASSERT_NE(fp, nullptr);

    struct db5_raw_internal raw;
    ASSERT_EQ(db5_get_raw_internal_fp(&raw, fp), 0);
    // The stream reader allocates the object's bytes and hands them to the caller. The name,
    // attributes and body point into this buffer, so they are compared before it is freed.
    ASSERT_NE(raw.buf, nullptr);
    EXPECT_EQ(raw.object_length, a.size());
    EXPECT_EQ(virer_bytes(raw.buf, raw.buf + raw.object_length), a);
    EXPECT_STREQ((const char *)raw.name.ext_buf, "first");
    EXPECT_EQ(virer_ext_bytes(&raw.body), body);
    ku_free(raw.buf, "raw v5 object");

    ASSERT_EQ(db5_get_raw_internal_fp(&raw, fp), 0);
    EXPECT_STREQ((const char *)raw.name.ext_buf, "second");
    EXPECT_EQ(virer_ext_bytes(&raw.attributes), attr);
    ku_free(raw.buf, "raw v5 object");

    // At the end of the file the result is negative and the buffer pointer is reset, although the
    // previous call had set it, so there is no stale pointer to free twice.
    EXPECT_EQ(db5_get_raw_internal_fp(&raw, fp), -1);
    EXPECT_EQ(raw.buf, nullptr);
    fclose(fp);
}

// A whole file's bytes, the exact return value and a part of the message. A stated length that
// cannot be right gives -1; a failed read, a bad magic or a bad part gives -2.
struct StreamCase {
    const char *what;
    virer_bytes bytes;
    int result;
    const char *message;
};

// Lengths count units of 8 bytes, so 2^61 units would be 2^64 bytes and overflow; such a length is
// refused before any multiplication can wrap. In the case of the short file, 3 units are 24 bytes,
// of which header and length field have taken 7: 17 are wanted, and the 16-byte file has 9 left.
// The huge length, 2^56 units, is below the limit, so its refusal has to come from the data
// running out.
TEST(Db5Stream, MalformedStreamsGiveNegativeResults)
{
    const StreamCase cases[] = {
        { "short header",
          { 0x76, 0x00, 0x00 },
          -2,
          "db5_get_raw_internal_fp(): fread header error\n" },
        { "first magic",
          { 'I', 0, 0, 0, 0, 0, 1, 0x35 },
          -2,
          "Concatenation of different database versions" },
        { "length field cut",
          { 0x76, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01 },
          -2,
          "db5_get_raw_internal_fp(): fread lenbuf error\n" },
        { "length above 2^61 - 1",
          { 0x76, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0 },
          -1,
          "db5_get_raw_internal_fp():  bad length read\n" },
        { "zero length",
          { 0x76, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x35 },
          -1,
          "db5_get_raw_internal_fp(): object_length=0 is too short, database possibly corrupted\n" },
        { "length field overlapping the final magic",
          { 0x76, 0xc0, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x35 },
          -1,
          "db5_get_raw_internal_fp(): object_length=8 is too short, database possibly corrupted\n" },
        { "file shorter than the object",
          { 0x76, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x35 },
          -2,
          "db5_get_raw_internal_fp(): database is too short, want=17, got=9\n" },
        { "huge length in a short file",
          { 0x76, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x35 },
          -2,
          "database is too short" },
        { "second magic",
          { 0x76, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00 },
          -2,
          "db5_get_raw_internal_fp() bad magic2: expected x35, got x0\n" },
        { "name past the object",
          { 0x76, 0x20, 0x00, 0x00, 0x01, 0x01, 0x02, 0x20, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x35 },
          -2,
          "db5_get_raw_internal_fp(): name of 32 bytes runs past the end of the object" },
    };
    for (const StreamCase &c : cases) {
        FILE *fp = stream_of(c.bytes);
        ASSERT_NE(fp, nullptr);
        kt::LogCapture log;
        struct db5_raw_internal raw;
        EXPECT_EQ(db5_get_raw_internal_fp(&raw, fp), c.result) << c.what;
        // Every failure leaves the pointer null, also when the object had been read in full before
        // the final magic or a part was rejected, so callers free nothing after an error.
        EXPECT_EQ(raw.buf, nullptr) << c.what;
        EXPECT_TRUE(contains(log.text, c.message)) << c.what << ": " << log.text;
        fclose(fp);
    }
}

// No bytes at all is the normal end of a database: -1 and silence. A file that stops inside the
// header gives -2 and a message instead.
TEST(Db5Stream, EmptyFileIsACleanEnd)
{
    FILE *fp = stream_of(virer_bytes());
    ASSERT_NE(fp, nullptr);
    kt::LogCapture log;
    struct db5_raw_internal raw;
    EXPECT_EQ(db5_get_raw_internal_fp(&raw, fp), -1);
    EXPECT_EQ(log.text, "");
    fclose(fp);
}

// Eight header bytes and the expected answer, 1 or 0.
struct HeaderCase {
    virer_bytes bytes;
    int valid;
};

// The valid rows differ only in bits that are not examined: 0x05 adds the hidden bit and 0x19 the
// name width bits to DLI 1. Each refused row changes one thing: a flag in the object, attribute or
// body byte, a type, the length or one of the two magics. The function is given no size, so its
// argument must hold all 8 bytes.
TEST(Db5Header, ValidityTest)
{
    const HeaderCase cases[] = {
        { { 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }, 1 },
        { { 0x76, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }, 1 }, /* hidden bit not examined */
        { { 0x76, 0x19, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }, 1 }, /* nor the name width */
        { { 0x76, 0x21, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }, 0 }, /* name present */
        { { 0x76, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }, 0 }, /* DLI 0 */
        { { 0x76, 0x41, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }, 0 }, /* object width 1 */
        { { 0x76, 0x01, 0x20, 0x00, 0x00, 0x00, 0x01, 0x35 }, 0 },
        { { 0x76, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x35 }, 0 },
        { { 0x76, 0x01, 0x40, 0x00, 0x00, 0x00, 0x01, 0x35 }, 0 },
        { { 0x76, 0x01, 0x00, 0x20, 0x00, 0x00, 0x01, 0x35 }, 0 },
        { { 0x76, 0x01, 0x00, 0x02, 0x00, 0x00, 0x01, 0x35 }, 0 },
        { { 0x76, 0x01, 0x00, 0x80, 0x00, 0x00, 0x01, 0x35 }, 0 },
        { { 0x76, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x35 }, 0 },
        { { 0x76, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x35 }, 0 },
        { { 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x35 }, 0 },
        { { 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x36 }, 0 },
        { { 0x49, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }, 0 },
    };
    for (const HeaderCase &c : cases)
        EXPECT_EQ(db5_header_is_valid(c.bytes.data()), c.valid)
            << (int)c.bytes[1] << " " << (int)c.bytes[2];

    /* The header that the object builder makes is the valid one. */
    virer_bytes made = build(DB5_DLI_HEADER, nullptr, 0, nullptr, nullptr, 0, 0);
    // These are the bytes of the first row above, so a header written by the exporter passes the
    // test.
    EXPECT_EQ(made, (virer_bytes{ 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }));
}

TEST(Db5Free, FreeObjectsMatchHandWrittenBytes)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    db5_make_free_object(&ext, 8);
    EXPECT_EQ(virer_ext_bytes(&ext),
              (virer_bytes{ 0x76, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }));
    ku_free_external(&ext);

    // 40 bytes are 5 units. Everything between the length and the final magic is zero.
    db5_make_free_object(&ext, 40);
    virer_bytes forty(40, 0);
    forty[0] = 0x76;
    forty[1] = 0x02;
    forty[6] = 0x05;
    forty[39] = 0x35;
    EXPECT_EQ(virer_ext_bytes(&ext), forty);
    ku_free_external(&ext);

    /* 2048 units: the length takes two bytes. */
    db5_make_free_object(&ext, 16384);
    ASSERT_EQ(ext.ext_nbytes, 16384u);
    // 0x42 joins the object width code 1, 0x40, with the DLI value for free space, 0x02. The
    // length 2048 is 0x0800 and takes bytes 6 and 7.
    EXPECT_EQ(ext.ext_buf[1], 0x42);
    EXPECT_EQ(ext.ext_buf[6], 0x08);
    EXPECT_EQ(ext.ext_buf[7], 0x00);
    EXPECT_EQ(ext.ext_buf[16383], 0x35);
    struct db5_raw_internal raw;
    // A free object is a complete object to the parser as well, which steps over all of it in one
    // call.
    EXPECT_EQ(db5_get_raw_internal_ptr(&raw, ext.ext_buf, ext.ext_nbytes), ext.ext_buf + 16384);
    EXPECT_EQ(raw.h_dli, DB5_DLI_FREE);
    ku_free_external(&ext);

    // This form builds only the start of a free object. The length describes the whole space,
    // 10000 / 8 = 1250 = 0x04e2 units, but the buffer has just 16 bytes and no final magic.
    db5_make_free_object_hdr(&ext, 10000);
    EXPECT_EQ(virer_ext_bytes(&ext), (virer_bytes{ 0x76, 0x42, 0x00, 0x00, 0x00, 0x00, 0x04, 0xe2,
                                                   0, 0, 0, 0, 0, 0, 0, 0 }));
    ku_free_external(&ext);

    db5_make_free_object_hdr(&ext, 8);
    // Even when the free space is a single unit the last byte stays 0, where the full form has
    // 0x35. These bytes alone do not parse as an object.
    EXPECT_EQ(virer_ext_bytes(&ext),
              (virer_bytes{ 0x76, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00 }));
    ku_free_external(&ext);
}

// Lengths are stored in whole units, so 12 and 20 bytes cannot be expressed. Zero is a multiple of
// 8 but leaves no room for a header, and is fatal too.
TEST(Db5Free, LengthsThatAreNotWholeUnitsAreFatal)
{
    auto odd = [](void *) {
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        db5_make_free_object(&e, 12);
    };
    auto zero = [](void *) {
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        db5_make_free_object(&e, 0);
    };
    auto hdr = [](void *) {
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        db5_make_free_object_hdr(&e, 20);
    };
    kt::LogCapture log;
    EXPECT_EQ(kt::fatal_call(odd, nullptr), 1);
    EXPECT_EQ(kt::fatal_call(zero, nullptr), 1);
    EXPECT_EQ(kt::fatal_call(hdr, nullptr), 1);
}

} // namespace
