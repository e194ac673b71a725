// The archive's chunks and values against byte layouts written out by
// hand and zlib's CRC, and its refusals of lengths and counts that do not
// fit the bytes there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "archive_test_support.h"
#include "nurbs/kon_line_curve.h"

using namespace kon;
using kontest::MemArchive;

namespace {

std::uint32_t le32(const std::vector<unsigned char> &b, size_t at)
{
    return (std::uint32_t)b[at] | ((std::uint32_t)b[at + 1] << 8) |
           ((std::uint32_t)b[at + 2] << 16) | ((std::uint32_t)b[at + 3] << 24);
}

std::uint32_t zcrc(const std::vector<unsigned char> &own)
{
    return (std::uint32_t)crc32(0, own.data(), (uInt)own.size());
}

// A CRC chunk holding an int, a nested CRC chunk with a double, then a
// byte: the outer CRC covers the int and the byte only.
std::vector<unsigned char> nested_sample()
{
    MemArchive a;
    EXPECT_TRUE(a.BeginWrite3dmChunk(0x20008050u, 0));
    EXPECT_TRUE(a.WriteInt(0x01020304));
    EXPECT_TRUE(a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0));
    EXPECT_TRUE(a.WriteDouble(1.5));
    EXPECT_TRUE(a.EndWrite3dmChunk());
    EXPECT_TRUE(a.WriteChar(0x7f));
    EXPECT_TRUE(a.EndWrite3dmChunk());
    EXPECT_EQ(a.ChunkDepth(), 0);
    return a.m_buffer;
}

} // namespace

TEST(ArchiveChunks, LongChunkLengthAndCrcCoverOwnBytesOnly)
{
    std::vector<unsigned char> b = nested_sample();
    // outer: 8 header + 4 int + 24 nested (8 + 8 + 4 CRC) + 1 byte + 4 CRC
    ASSERT_EQ(b.size(), 8u + 4 + 20 + 1 + 4);
    EXPECT_EQ(le32(b, 0), 0x20008050u);
    EXPECT_EQ(le32(b, 4), (std::uint32_t)(b.size() - 8));
    EXPECT_EQ(le32(b, 12), TCODE_ANONYMOUS_CHUNK);
    EXPECT_EQ(le32(b, 16), 12u);
    std::vector<unsigned char> inner(b.begin() + 20, b.begin() + 28);
    EXPECT_EQ(le32(b, 28), zcrc(inner));
    std::vector<unsigned char> own = { 0x04, 0x03, 0x02, 0x01, 0x7f };
    EXPECT_EQ(le32(b, 33), zcrc(own));
}

TEST(ArchiveChunks, ChunksOfOnlyNestedChunksStoreTheCrcOfNothing)
{
    MemArchive a;
    ASSERT_TRUE(a.BeginWrite3dmChunk(TCODE_OBJECT_RECORD, 0));
    ASSERT_TRUE(a.BeginWrite3dmChunk(TCODE_OBJECT_RECORD_TYPE, 0x10));
    ASSERT_TRUE(a.EndWrite3dmChunk());
    ASSERT_TRUE(a.EndWrite3dmChunk());
    const std::vector<unsigned char> want = { 0x70, 0x80, 0x00, 0x20, 12, 0, 0, 0, 0x71, 0x00,
                                              0x00, 0x82, 0x10, 0,    0,  0, 0, 0, 0,    0 };
    EXPECT_EQ(a.m_buffer, want);
}

TEST(ArchiveChunks, ReadingBackChecksTheCrcAndSkipsWhatWasNotRead)
{
    std::vector<unsigned char> b = nested_sample();
    {
        MemArchive r(b);
        unsigned tc = 0;
        ON__INT64 len = 0;
        int i = 0;
        unsigned char c = 0;
        ASSERT_TRUE(r.BeginRead3dmChunk(&tc, &len));
        EXPECT_EQ(len, (ON__INT64)(b.size() - 8));
        ASSERT_TRUE(r.ReadInt(&i));
        EXPECT_EQ(i, 0x01020304);
        ASSERT_TRUE(r.SkipChunk());
        ASSERT_TRUE(r.ReadChar(&c));
        EXPECT_TRUE(r.EndRead3dmChunk());
        EXPECT_EQ(r.BadCRCCount(), 0);
        EXPECT_TRUE(r.AtEnd());
    }
    // a flipped byte of the outer chunk's own data, of the nested chunk's
    // data: the CRC of the chunk read to its end catches each
    for (size_t at : { (size_t)8, (size_t)32, (size_t)20 }) {
        std::vector<unsigned char> bad = b;
        bad[at] ^= 0x10;
        MemArchive r(bad);
        unsigned tc = 0;
        ON__INT64 len = 0;
        int i = 0;
        unsigned char c = 0;
        double d = 0;
        ASSERT_TRUE(r.BeginRead3dmChunk(&tc, &len));
        ASSERT_TRUE(r.ReadInt(&i));
        ASSERT_TRUE(r.BeginRead3dmChunk(&tc, &len));
        ASSERT_TRUE(r.ReadDouble(&d));
        bool inner_ok = r.EndRead3dmChunk();
        ASSERT_TRUE(r.ReadChar(&c));
        bool outer_ok = r.EndRead3dmChunk();
        EXPECT_EQ(inner_ok, at == 8 || at == 32) << at;
        EXPECT_EQ(outer_ok, at == 20) << at;
        EXPECT_EQ(r.BadCRCCount(), 1) << at;
    }
    // partly read: skipped to the end without a check
    std::vector<unsigned char> bad = b;
    bad[32] ^= 1;
    MemArchive r(bad);
    unsigned tc = 0;
    ON__INT64 len = 0;
    int i = 0;
    ASSERT_TRUE(r.BeginRead3dmChunk(&tc, &len));
    ASSERT_TRUE(r.ReadInt(&i));
    EXPECT_TRUE(r.EndRead3dmChunk());
    EXPECT_EQ(r.BadCRCCount(), 0);
    EXPECT_TRUE(r.AtEnd());
}

TEST(ArchiveChunks, ValuesNeverComeFromBeyondTheChunk)
{
    // a chunk of 4 body bytes without a CRC: one int, then nothing
    MemArchive w;
    ASSERT_TRUE(w.BeginWrite3dmChunk(0x00000002u, 0));
    ASSERT_TRUE(w.WriteInt(7));
    ASSERT_TRUE(w.EndWrite3dmChunk());
    ASSERT_TRUE(w.WriteInt(99)); // bytes after the chunk
    MemArchive r(w.m_buffer);
    unsigned tc = 0;
    ON__INT64 len = 0;
    int i = 0;
    ASSERT_TRUE(r.BeginRead3dmChunk(&tc, &len));
    ASSERT_TRUE(r.ReadInt(&i));
    EXPECT_FALSE(r.ReadInt(&i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(r.EndRead3dmChunk());
}

TEST(ArchiveChunks, LengthsAndCountsThatDoNotFitAreRefused)
{
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> cases = {
        // a top-level chunk longer than the stream
        { "past the stream", { 0x02, 0, 0, 0, 0xff, 0xff, 0xff, 0x0f, 1, 2, 3 } },
        // a nested chunk longer than its parent
        { "past the parent",
          { 0x02, 0, 0, 0, 12, 0, 0, 0, 0x03, 0, 0, 0, 40, 0, 0, 0, 1, 2, 3, 4 } },
        // a CRC chunk too short to hold its CRC
        { "short CRC chunk", { 0x00, 0x80, 0, 0x20, 2, 0, 0, 0, 1, 2 } },
    };
    for (const Case &c : cases) {
        MemArchive r(c.bytes);
        unsigned tc = 0;
        ON__INT64 len = 0;
        bool ok = r.BeginRead3dmChunk(&tc, &len);
        if (ok)
            ok = r.BeginRead3dmChunk(&tc, &len);
        EXPECT_FALSE(ok) << c.what;
    }
    // an array count of 2^28 ints in a chunk of 8 bytes is refused before
    // anything is allocated
    MemArchive w;
    ASSERT_TRUE(w.BeginWrite3dmChunk(0x00000002u, 0));
    ASSERT_TRUE(w.WriteInt(1 << 28));
    ASSERT_TRUE(w.WriteInt(5));
    ASSERT_TRUE(w.EndWrite3dmChunk());
    MemArchive r(w.m_buffer);
    unsigned tc = 0;
    ON__INT64 len = 0;
    ON_SimpleArray<int> a;
    ASSERT_TRUE(r.BeginRead3dmChunk(&tc, &len));
    EXPECT_FALSE(r.ReadArray(a));
    EXPECT_EQ(a.Capacity(), 0);
}

TEST(ArchiveChunks, NestingIsBounded)
{
    // 200 chunks each holding the next: the reader stops at its bound
    std::vector<unsigned char> b;
    const int n = 200;
    for (int i = 0; i < n; i++) {
        std::uint32_t len = (std::uint32_t)(8 * (n - 1 - i));
        unsigned char h[8] = { 2, 0, 0, 0, (unsigned char)len, (unsigned char)(len >> 8), 0, 0 };
        b.insert(b.end(), h, h + 8);
    }
    MemArchive r(b);
    int opened = 0;
    unsigned tc = 0;
    ON__INT64 len = 0;
    while (opened < n && r.BeginRead3dmChunk(&tc, &len))
        opened++;
    EXPECT_LT(opened, n);
    EXPECT_GT(opened, 16);
}

TEST(ArchiveValues, StringsUuidsAndVersionBytesHaveTheirStoredForms)
{
    MemArchive w;
    ASSERT_TRUE(w.WriteString(ON_wString("Default")));
    ASSERT_TRUE(w.WriteString(ON_wString("")));
    ASSERT_TRUE(w.WriteString(ON_String("ab")));
    ASSERT_TRUE(w.WriteUuid(kontest::body_object_id()));
    ASSERT_TRUE(w.Write3dmChunkVersion(3, 2));
    std::vector<unsigned char> want = { 8, 0, 0, 0 };
    for (char c : std::string("Default")) {
        want.push_back((unsigned char)c);
        want.push_back(0);
    }
    want.insert(want.end(), { 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0 });
    want.insert(want.end(), { 0xda, 0xec, 0xb3, 0x17, 0xba, 0x17, 0x45, 0x4e, 0x9e, 0x67, 0xa2,
                              0xb8, 0xd9, 0xbe, 0x52, 0x0d, 0x32 });
    EXPECT_EQ(w.m_buffer, want);

    MemArchive r(w.m_buffer);
    ON_wString s1, s2;
    ON_String s3;
    ON_UUID id;
    int major = 0, minor = 0;
    ASSERT_TRUE(r.ReadString(s1) && r.ReadString(s2) && r.ReadString(s3) && r.ReadUuid(id) &&
                r.Read3dmChunkVersion(&major, &minor));
    EXPECT_STREQ(ON_String(s1).Array(), "Default");
    EXPECT_TRUE(s2.IsEmpty());
    EXPECT_STREQ(s3.Array(), "ab");
    EXPECT_TRUE(id == kontest::body_object_id());
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 2);
}

TEST(ArchiveValues, WideTextBeyondTheBasicPlaneTakesTwoUnits)
{
    const wchar_t text[] = { L'x', (wchar_t)0x1F600, L'y', 0 };
    MemArchive w;
    ASSERT_TRUE(w.WriteString(ON_wString(text)));
    ASSERT_EQ(w.m_buffer.size(), 4u + 2 * 5);
    EXPECT_EQ(le32(w.m_buffer, 0), 5u);
    EXPECT_EQ(w.m_buffer[6], 0x3d); // 0xD83D
    EXPECT_EQ(w.m_buffer[7], 0xd8);
    MemArchive r(w.m_buffer);
    ON_wString back;
    ASSERT_TRUE(r.ReadString(back));
    ASSERT_EQ(back.Length(), 3);
    EXPECT_EQ((std::uint32_t)back.Array()[1], 0x1F600u);
}

TEST(ArchiveValues, TimesOutOfRangeAndBooleansOtherThanZeroOrOneAreRefused)
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_mday = 1;
    t.tm_year = 126;
    t.tm_hour = 25;
    MemArchive w;
    ASSERT_TRUE(w.WriteTime(t));
    ASSERT_TRUE(w.WriteChar(2));
    MemArchive r(w.m_buffer);
    struct tm back;
    bool b = false;
    EXPECT_FALSE(r.ReadTime(back));
    EXPECT_FALSE(r.ReadBool(&b));
}
