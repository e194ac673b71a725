/*
 * vls_test.cpp: growth, trimming, copies, ownership and line input of
 * ku_vls, and the record checks on its entry points.
 */
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "ku/vls.h"
#include "text_test_util.h"

namespace {

// Every TEST_F below starts with a record that has no storage. TearDown also runs after a failed
// ASSERT, so storage is released on that path too. A test may free v itself, because freeing an
// already freed record is accepted.
struct VlsTest : testing::Test {
    struct ku_vls v = KU_VLS_INIT_ZERO;
    void TearDown() override
    {
        ku_vls_free(&v);
    }
};

// "abc" and its zero fit the first block of 32. Forty more characters need 3 + 40 + 1 = 44 bytes,
// so one block of 128 is added: 32 + 128 = 160. The request for 200 becomes 256, giving 416.
TEST_F(VlsTest, GrowsByFirstBlockThenMultiplesOf128)
{
    ku_vls_strcat(&v, "abc");
    EXPECT_EQ(v.vls_max, 32u);
    ku_vls_strcat(&v, std::string(40, 'x').c_str());
    EXPECT_EQ(v.vls_max, 160u);
    EXPECT_EQ(text_of(&v), "abc" + std::string(40, 'x'));

    /* A request above 128 is rounded up to the next multiple of 128. */
    ku_vls_extend(&v, 200);
    EXPECT_EQ(v.vls_max, 160u + 256u);
    /* Enough room already: nothing changes. */
    ku_vls_extend(&v, 10);
    EXPECT_EQ(v.vls_max, 416u);
}

// A first putc allocates 128 bytes, unlike the 32 that a short strcat gets.
TEST_F(VlsTest, PutcGrowsByFixedBlock)
{
    ku_vls_putc(&v, 'a');
    EXPECT_EQ(v.vls_max, 128u);
    // Starts at 1 because one character is already stored; the 126 rounds bring the length to 127,
    // the last that fits beside the zero.
    for (int i = 1; i < 127; i++)
        ku_vls_putc(&v, 'a' + i % 26);
    EXPECT_EQ(v.vls_max, 128u); /* 127 characters and the zero fit */
    ku_vls_putc(&v, '!');
    EXPECT_EQ(v.vls_max, 256u);
    EXPECT_EQ(ku_vls_strlen(&v), 128u);
    EXPECT_EQ(strlen(ku_vls_addr(&v)), 128u);
}

TEST_F(VlsTest, SpacesOnFreshRecordKeepTerminatorInBounds)
{
    /* A first block of exactly n bytes would leave no byte for the zero. */
    ku_vls_spaces(&v, 40);
    EXPECT_EQ(text_of(&v), std::string(40, ' '));
    ku_vls_strcpy(&v, "ab");
    // On a record that already holds text the spaces are appended, so the length becomes 2 + 3 =
    // 5, and a count of zero leaves it there.
    ku_vls_spaces(&v, 3);
    EXPECT_STREQ(ku_vls_addr(&v), "ab   ");
    ku_vls_spaces(&v, 0);
    EXPECT_EQ(ku_vls_strlen(&v), 5u);
}

// A record without storage still yields a readable "". Appending an empty or NULL string must not
// allocate, which is why vls_str is checked as well as the text.
TEST_F(VlsTest, EmptyRecordHasSharedEmptyText)
{
    EXPECT_STREQ(ku_vls_addr(&v), "");
    EXPECT_EQ(v.vls_str, nullptr);
    ku_vls_strcat(&v, "");
    ku_vls_strcat(&v, NULL);
    ku_vls_strncpy(&v, "", 5);
    EXPECT_EQ(v.vls_str, nullptr);
    EXPECT_STREQ(ku_vls_addr(&v), "");

    struct ku_vls w;
    // The fill pattern proves that ku_vls_init sets the fields itself and does not depend on
    // memory that happens to be zero.
    memset(&w, 0x5a, sizeof w);
    ku_vls_init(&w);
    EXPECT_EQ(w.vls_magic, KU_VLS_MAGIC);
    EXPECT_EQ(w.vls_str, nullptr);
    EXPECT_EQ(w.vls_len + w.vls_offset + w.vls_max, 0u);
}

// A negative n counts from the end: -1 on "abcd" keeps three characters and -4 keeps none. An n
// that reaches past either end, such as -9 or 10, leaves the text as it was.
TEST_F(VlsTest, Trunc)
{
    struct {
        int n;
        const char *want;
    } cases[] = {
        { -1, "abc" }, { -9, "abcd" }, { 10, "abcd" }, { 4, "abcd" },
        { 2, "ab" },   { 0, "" },      { -4, "" },
    };
    for (const auto &c : cases) {
        ku_vls_strcpy(&v, "abcd");
        ku_vls_trunc(&v, c.n);
        EXPECT_STREQ(ku_vls_addr(&v), c.want) << "n=" << c.n;
        EXPECT_EQ(ku_vls_strlen(&v), strlen(c.want)) << "n=" << c.n;
    }
    /* Truncating a nibbled text to 0 resets the offset. */
    ku_vls_strcpy(&v, "abcd");
    ku_vls_nibble(&v, 2);
    ku_vls_trunc(&v, 0);
    EXPECT_EQ(v.vls_offset, 0u);
}

// Nibbling drops characters from the front by advancing vls_offset, so the storage pointer stays
// the same and a negative n can bring them back. Taking back is limited by the offset: after 2, a
// request for -5 returns to 0.
TEST_F(VlsTest, NibbleMovesOffsetAndTakesBack)
{
    ku_vls_strcpy(&v, "abcd");
    char *storage = v.vls_str;
    ku_vls_nibble(&v, 2);
    EXPECT_STREQ(ku_vls_addr(&v), "cd");
    EXPECT_EQ(v.vls_offset, 2u);
    EXPECT_EQ(v.vls_str, storage);
    ku_vls_nibble(&v, -5);
    EXPECT_STREQ(ku_vls_addr(&v), "abcd");
    EXPECT_EQ(v.vls_offset, 0u);

    ku_vls_nibble(&v, 3);
    // The offset goes from 3 back to 2, which uncovers "c" again.
    ku_vls_nibble(&v, -1);
    EXPECT_STREQ(ku_vls_addr(&v), "cd");

    ku_vls_nibble(&v, 2); /* n equal to the length: empty */
    EXPECT_STREQ(ku_vls_addr(&v), "");
    EXPECT_EQ(v.vls_offset, 0u);
    ku_vls_nibble(&v, 1);
    // INT64_MIN has no positive counterpart in 64 bits, so it covers the extreme of the range. The
    // offset was already reset to 0, so no character can come back.
    ku_vls_nibble(&v, INT64_MIN); /* nothing before the offset */
    EXPECT_STREQ(ku_vls_addr(&v), "");
}

// The expected offset shows that leading blanks are skipped and the text is not moved: five
// control characters and a space give 6.
TEST_F(VlsTest, Trimspace)
{
    struct {
        const char *in, *want;
        size_t offset;
    } cases[] = {
        { "   ", "", 0 },        { " a b ", "a b", 1 }, { "\t\n\v\f\r x y\r\n", "x y", 6 },
        { "plain", "plain", 0 }, { "", "", 0 },
    };
    for (const auto &c : cases) {
        ku_vls_strcpy(&v, c.in);
        ku_vls_trimspace(&v);
        EXPECT_STREQ(ku_vls_addr(&v), c.want) << '"' << c.in << '"';
        // For a text that ends up empty only the text is compared, not the offset.
        if (*c.want != '\0')
            EXPECT_EQ(v.vls_offset, c.offset) << '"' << c.in << '"';
    }
}

TEST_F(VlsTest, CopiesAndBoundedAppends)
{
    ku_vls_strcpy(&v, "hello");
    ku_vls_strncat(&v, " world and more", 6);
    EXPECT_STREQ(ku_vls_addr(&v), "hello world");
    ku_vls_strncpy(&v, "xyz", 2);
    EXPECT_STREQ(ku_vls_addr(&v), "xy");
    // A NULL source leaves the old text in place; it does not clear it.
    ku_vls_strcpy(&v, NULL);
    EXPECT_STREQ(ku_vls_addr(&v), "xy");

    /* The bound also limits how far the source is read. */
    char raw[3] = { 'p', 'q', 'r' };
    // raw has no terminating zero, so the expected text comes out only if reading stops after
    // three bytes.
    ku_vls_strncat(&v, raw, sizeof raw);
    EXPECT_STREQ(ku_vls_addr(&v), "xypqr");
    ku_vls_strncpy(&v, raw, 2);
    EXPECT_STREQ(ku_vls_addr(&v), "pq");

    /* A copy replaces a nibbled text from the start of the storage. */
    ku_vls_strcpy(&v, "0123456789");
    ku_vls_nibble(&v, 5);
    ku_vls_strcpy(&v, "ab");
    EXPECT_EQ(v.vls_offset, 0u);
    EXPECT_STREQ(ku_vls_addr(&v), "ab");

    ku_vls_strcpy(&v, std::string(300, 'k').c_str());
    EXPECT_EQ(text_of(&v), std::string(300, 'k'));

    ku_vls_strncpy(&v, "", 4); /* with storage: empty and terminated */
    EXPECT_EQ(ku_vls_strlen(&v), 0u);
    EXPECT_STREQ(ku_vls_addr(&v), "");
}

// The source here lies inside the destination's own storage, so a resize may move it during the
// call. Thirty characters and the zero fit the first 32 bytes, while doubling them needs 61, which
// forces that case.
TEST_F(VlsTest, AppendingItsOwnTextSurvivesGrowth)
{
    ku_vls_strcpy(&v, std::string(30, 'a').c_str());
    ku_vls_vlscat(&v, &v);
    EXPECT_EQ(text_of(&v), std::string(60, 'a'));
    ku_vls_strcat(&v, ku_vls_addr(&v));
    EXPECT_EQ(text_of(&v), std::string(120, 'a'));
    // The bound is 50, but only 20 characters remain from position 100, so the length becomes 140.
    ku_vls_strncat(&v, ku_vls_addr(&v) + 100, 50);
    EXPECT_EQ(text_of(&v), std::string(140, 'a'));
    // Source and destination overlap in one storage; the last two of the 140 characters move to
    // the front.
    ku_vls_strcpy(&v, ku_vls_addr(&v) + 138);
    EXPECT_STREQ(ku_vls_addr(&v), "aa");

    /* A full first block copied onto itself has to grow first. */
    ku_vls_free(&v);
    ku_vls_strcpy(&v, std::string(31, 'c').c_str());
    ASSERT_EQ(v.vls_max, 32u);
    ku_vls_strcpy(&v, ku_vls_addr(&v));
    EXPECT_EQ(text_of(&v), std::string(31, 'c'));
}

TEST_F(VlsTest, VlscatAndVlscatzap)
{
    struct ku_vls src = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&v, "left-");
    ku_vls_strcpy(&src, "right");
    ku_vls_vlscat(&v, &src);
    EXPECT_STREQ(ku_vls_addr(&v), "left-right");
    EXPECT_STREQ(ku_vls_addr(&src), "right");
    // Unlike vlscat, vlscatzap empties the source after appending it. Appending the emptied source
    // again therefore adds nothing.
    ku_vls_vlscatzap(&v, &src);
    EXPECT_STREQ(ku_vls_addr(&v), "left-rightright");
    EXPECT_EQ(ku_vls_strlen(&src), 0u);
    EXPECT_STREQ(ku_vls_addr(&src), "");
    ku_vls_vlscat(&v, &src);
    EXPECT_STREQ(ku_vls_addr(&v), "left-rightright");
    ku_vls_free(&src);
}

// Strdup returns a separate copy and leaves the record alone. Strgrab hands over the storage
// itself and leaves the record without any. In both cases the caller owns the result and releases
// it with ku_free.
TEST_F(VlsTest, StrdupAndStrgrab)
{
    ku_vls_strcpy(&v, "abcd");
    char *copy = ku_vls_strdup(&v);
    EXPECT_STREQ(copy, "abcd");
    EXPECT_NE(copy, v.vls_str);
    ku_free(copy, "test");

    char *storage = v.vls_str;
    char *own = ku_vls_strgrab(&v);
    EXPECT_EQ(own, storage);
    EXPECT_STREQ(own, "abcd");
    EXPECT_EQ(v.vls_str, nullptr);
    EXPECT_EQ(v.vls_max, 0u);
    ku_free(own, "test");

    ku_vls_strcpy(&v, "abcd");
    // After a nibble the text no longer begins where the allocation begins, and a pointer into its
    // middle could not be freed. The grab therefore has to return a different block.
    ku_vls_nibble(&v, 1);
    storage = v.vls_str;
    char *grabbed = ku_vls_strgrab(&v);
    EXPECT_NE(grabbed, storage);
    EXPECT_STREQ(grabbed, "bcd");
    EXPECT_EQ(v.vls_str, nullptr);
    ku_free(grabbed, "test");

    char *empty = ku_vls_strgrab(&v); /* no storage: an allocated "" */
    EXPECT_STREQ(empty, "");
    ku_free(empty, "test");
}

// Freeing keeps the magic number and clears the rest, so the record can be freed again or filled
// without another ku_vls_init.
TEST_F(VlsTest, FreeLeavesValidEmptyRecord)
{
    ku_vls_strcpy(&v, "text");
    ku_vls_free(&v);
    EXPECT_EQ(v.vls_magic, KU_VLS_MAGIC);
    EXPECT_EQ(v.vls_str, nullptr);
    EXPECT_EQ(v.vls_len + v.vls_max + v.vls_offset, 0u);
    EXPECT_STREQ(ku_vls_addr(&v), "");
    ku_vls_free(&v);
    ku_vls_strcat(&v, "again");
    EXPECT_STREQ(ku_vls_addr(&v), "again");
}

/* ---- fatal paths ---- */

static void call_addr(void *p)
{
    (void)ku_vls_addr((struct ku_vls *)p);
}
// The callbacks take a void pointer because that is the form in which text_stderr passes on its
// argument.
static void call_strlen(void *p)
{
    (void)ku_vls_strlen((struct ku_vls *)p);
}
static void call_init(void *p)
{
    ku_vls_init((struct ku_vls *)p);
}

// A valid record keeps offset + length below vls_max, leaving room for the zero. Setting the
// length to 32 with a capacity of 32 breaks this.
TEST(VlsFatal, CorruptCountsAreReportedByAddr)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&v, "abc");
    size_t saved = v.vls_len;
    v.vls_len = v.vls_max;
    int fatal = 0;
    std::string err = text_stderr(call_addr, &v, &fatal);
    EXPECT_EQ(fatal, 1);
    EXPECT_NE(err.find("ku_vls_addr: bad VLS.  max=32, len=32, offset=0\n"), std::string::npos)
        << err;
    // The true length is put back so that the record is consistent again when it is freed.
    v.vls_len = saved;
    ku_vls_free(&v);
}

TEST(VlsFatal, RecordChecks)
{
    int fatal = 0;
    std::string err = text_stderr(call_strlen, NULL, &fatal);
    EXPECT_EQ(fatal, 1);
    EXPECT_NE(err.find("ERROR: NULL ku_vls pointer"), std::string::npos) << err;

    struct ku_vls bad = KU_VLS_INIT_ZERO;
    bad.vls_magic = 0xffffffffU; /* a freed record */
    err = text_stderr(call_strlen, &bad, &fatal);
    EXPECT_EQ(fatal, 1);
    EXPECT_NE(err.find("s/b ku_vls(x89333bbb), was Unknown_Magic(xffffffff)"), std::string::npos)
        << err;

    err = text_stderr(call_init, NULL, &fatal);
    EXPECT_EQ(fatal, 1);
    EXPECT_NE(err.find("ku_vls_init() passed NULL pointer"), std::string::npos) << err;
}

/* ---- line input ---- */

struct MemStream {
    FILE *fp;
    // The text is copied so that a temporary string may be passed. fmemopen reads from that buffer
    // directly, so it must live as long as the stream; the destructor closes the stream before the
    // member is destroyed.
    explicit MemStream(const std::string &s) : text(s)
    {
        fp = fmemopen((void *)text.data(), text.size(), "r");
    }
    ~MemStream()
    {
        fclose(fp);
    }
    std::string text;
};

// The line feed after "cd\r" is swallowed. After "ef\r" the next byte is "g", which must not be
// lost, so it turns up in the following read.
TEST(KuFgets, LineEndings)
{
    MemStream in("ab\ncd\r\nef\rgh");
    char buf[16];
    ASSERT_EQ(ku_fgets(buf, sizeof buf, in.fp), buf);
    EXPECT_STREQ(buf, "ab\n");
    ASSERT_EQ(ku_fgets(buf, sizeof buf, in.fp), buf);
    EXPECT_STREQ(buf, "cd\r"); /* the pair is kept as one carriage return */
    ASSERT_EQ(ku_fgets(buf, sizeof buf, in.fp), buf);
    EXPECT_STREQ(buf, "ef\r"); /* a lone one pushes the next byte back */
    ASSERT_EQ(ku_fgets(buf, sizeof buf, in.fp), buf);
    EXPECT_STREQ(buf, "gh");
    EXPECT_EQ(ku_fgets(buf, sizeof buf, in.fp), nullptr);
}

// A size of zero or less returns the buffer untouched, which the 'X' shows. Size 1 stores only the
// zero and consumes no input, so the next read still begins at "a"; size 3 then takes two
// characters.
TEST(KuFgets, SizeLimitsAndBadArguments)
{
    MemStream in("abcdef\n");
    char buf[8];
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(ku_fgets(buf, 0, in.fp), buf);
    EXPECT_EQ(ku_fgets(buf, -3, in.fp), buf);
    EXPECT_EQ(buf[0], 'X');
    EXPECT_EQ(ku_fgets(NULL, 8, in.fp), nullptr);
    EXPECT_EQ(ku_fgets(buf, 1, in.fp), buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(ku_fgets(buf, 3, in.fp), buf);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(ku_fgets(buf, 8, in.fp), buf);
    EXPECT_STREQ(buf, "cdef\n");
    EXPECT_EQ(ku_fgets(buf, 8, NULL), nullptr);
}

TEST(KuVlsGets, LinesWithoutTerminators)
{
    MemStream in("x\r\ny");
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&v, ">");
    // The line is appended, and the result is the length of the whole text: ">" plus "x" gives 2,
    // although the line has one character.
    EXPECT_EQ(ku_vls_gets(&v, in.fp), 2);
    EXPECT_STREQ(ku_vls_addr(&v), ">x");
    EXPECT_EQ(ku_vls_gets(&v, in.fp), 3);
    EXPECT_STREQ(ku_vls_addr(&v), ">xy");
    EXPECT_EQ(ku_vls_gets(&v, in.fp), -1);
    ku_vls_free(&v);
}

TEST(KuVlsGets, LongLinesSpanChunks)
{
    std::string line(1300, 'q');
    // Distinct letters on both sides of position 512 make a lost, repeated or swapped byte visible
    // there.
    line[511] = 'A';
    line[512] = 'B';
    MemStream in(line + "\n" + "next\n");
    struct ku_vls v = KU_VLS_INIT_ZERO;
    EXPECT_EQ(ku_vls_gets(&v, in.fp), 1300);
    EXPECT_EQ(text_of(&v), line);
    // Without emptying the record the next line would be appended to the 1300 characters and the
    // result would be 1304.
    ku_vls_trunc(&v, 0);
    EXPECT_EQ(ku_vls_gets(&v, in.fp), 4);
    EXPECT_STREQ(ku_vls_addr(&v), "next");
    ku_vls_free(&v);

    /* A last line whose length is a multiple of the chunk is still a line:
     * its length is returned, and only the next call reports the end. */
    for (size_t n : { 512u, 1024u }) {
        MemStream exact(std::string(n, 'z'));
        EXPECT_EQ(ku_vls_gets(&v, exact.fp), (int)n);
        EXPECT_EQ(text_of(&v), std::string(n, 'z'));
        EXPECT_EQ(ku_vls_gets(&v, exact.fp), -1);
        // Empties the record for the next length, since ku_vls_gets appends.
        ku_vls_free(&v);
    }
}

} // namespace
