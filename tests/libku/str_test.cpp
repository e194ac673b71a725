/*
 * str_test.cpp: null-tolerant comparisons, the allocating duplicator and
 * the bounded copies with their warnings.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "ku/str.h"

namespace {

// Pins the return values, buffer contents and exact warning texts of the ku string helpers.
// Comparisons are checked through tables and single calls, some for an exact value and some only
// for their sign. Warning checks wrap calls in a stderr capture, which must be read back before
// the next one starts because googletest allows one at a time. Tests that set the global ku_debug
// use the DebugWord fixture, which puts the old value back.
int sign(int x)
{
    return (x > 0) - (x < 0);
}

TEST(KuStrcmp, NullReadsAsEmpty)
{
    struct {
        const char *a, *b;
        int want;
    } cases[] = {
        { NULL, "", 0 },     { "", NULL, 0 },      { NULL, NULL, 0 },   { "a", NULL, 1 },
        { NULL, "a", -1 },   { "abc", "abd", -1 }, { "abd", "abc", 1 }, { "abc", "abc", 0 },
        { "ab", "abc", -1 }, { "\xff", "a", 1 }, /* bytes compare unsigned */
    };
    for (const auto &c : cases)
        EXPECT_EQ(ku_strcmp(c.a, c.b), c.want)
            << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
    // The first bytes differ by 25, so a result taken from a byte difference would fail here.
    EXPECT_EQ(ku_strcmp("zzz", "a"), 1); /* exactly 1, not a difference */
}

TEST(KuStrcmp, BoundedAndCaseInsensitiveForms)
{
    // The strings first differ at their fourth byte, so a limit of 3 never reaches it and a limit
    // of 4 does.
    EXPECT_EQ(ku_strncmp("abcx", "abcy", 3), 0);
    EXPECT_LT(ku_strncmp("abcx", "abcy", 4), 0);
    EXPECT_GT(ku_strncmp("a", NULL, 5), 0);
    EXPECT_EQ(ku_strncmp(NULL, NULL, 5), 0);

    EXPECT_EQ(ku_strcasecmp("HeLLo", "hello"), 0);
    // Case folding decides this one: as raw bytes 'a' (97) is above 'B' (66), but folded, a comes
    // before b.
    EXPECT_EQ(sign(ku_strcasecmp("apple", "BANANA")), -1);
    EXPECT_EQ(ku_strcasecmp(NULL, ""), 0);
    EXPECT_GT(ku_strcasecmp("x", NULL), 0);

    EXPECT_EQ(ku_strncasecmp("ABCdef", "abcXYZ", 3), 0);
    EXPECT_NE(ku_strncasecmp("ABCdef", "abcXYZ", 4), 0);
    // A limit of 0 compares nothing, so unlike strings count as equal.
    EXPECT_EQ(ku_strncasecmp("different", "texts", 0), 0);
    EXPECT_LT(ku_strncasecmp(NULL, "a", 1), 0);
}

TEST(KuStrdup, CopiesAndWarnsOnNull)
{
    char *d = ku_strdup("copy me", "test");
    EXPECT_STREQ(d, "copy me");
    ku_free(d, "test");
    d = ku_strdup("", NULL);
    EXPECT_STREQ(d, "");
    ku_free(d, "test");

    testing::internal::CaptureStderr();
    // Only the call with a label is expected to print; with a NULL label the result is still null
    // but stderr stays silent.
    EXPECT_EQ(ku_strdup(NULL, "caller"), nullptr);
    EXPECT_EQ(ku_strdup(NULL, NULL), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: [caller] NULL copy buffer\n");
}

// The member initializer reads ku_debug when the fixture object is built, before the test body
// changes it. TearDown runs even after a failed assertion, so a changed value does not reach later
// tests.
struct DebugWord : testing::Test {
    uint32_t saved = ku_debug;
    void TearDown() override
    {
        ku_debug = saved;
    }
};

TEST_F(DebugWord, StrlcpyTruncates)
{
    char buf[8];
    memset(buf, 'X', sizeof buf);
    ku_debug = 0;
    testing::internal::CaptureStderr();
    // Returns the 7 characters stored, not the source length of 10 that the BSD strlcpy would
    // report.
    EXPECT_EQ(ku_strlcpy(buf, "0123456789", sizeof buf, "lbl"), 7u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(buf, "0123456");

    ku_debug = 0x100;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ku_strlcpy(buf, "0123456789", sizeof buf, "lbl"), 7u);
    // Without a label the warning carries the function's own name.
    EXPECT_EQ(ku_strlcpy(buf, "0123456789", sizeof buf, NULL), 7u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: [lbl] string truncation, exceeding 7 char max copying 10 chars\n"
              "WARNING: [ku_strlcpy] string truncation, exceeding 7 char max copying 10 chars\n");
}

TEST(KuStrlcpy, ZeroFillsAndHandlesBadArguments)
{
    char buf[8];
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(ku_strlcpy(buf, "ab", sizeof buf, "t"), 2u);
    const char want[8] = { 'a', 'b', 0, 0, 0, 0, 0, 'X' }; /* size - 1 bytes written */
    // memcmp over all eight bytes sees what a string comparison would miss: the zeros after the
    // terminator and the untouched last byte.
    EXPECT_EQ(memcmp(buf, want, sizeof buf), 0);

    EXPECT_EQ(ku_strlcpy(buf, "zz", 0, "t"), 0u);
    EXPECT_EQ(ku_strlcpy(buf, NULL, sizeof buf, "t"), 0u);
    // Still 'a' from the first copy, so neither the zero size nor the null source wrote to the
    // start of the buffer.
    EXPECT_EQ(buf[0], 'a');
    // Size 1 has room for the terminator only, so the buffer becomes empty and the count is 0.
    EXPECT_EQ(ku_strlcpy(buf, "zz", 1, "t"), 0u);
    EXPECT_STREQ(buf, "");

    testing::internal::CaptureStderr();
    EXPECT_EQ(ku_strlcpy(NULL, "x", 8, "caller"), 0u);
    EXPECT_EQ(ku_strlcpy(NULL, "x", 8, NULL), 0u);
    EXPECT_EQ(ku_strlcat(NULL, "x", 9, "cat"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: NULL destination string, size 8 [caller]\n"
              "WARNING: NULL destination string, size 9 [cat]\n");
}

TEST_F(DebugWord, StrlcatAppendsAndWarns)
{
    ku_debug = 0;
    char buf[8] = "abc";
    EXPECT_EQ(ku_strlcat(buf, "de", sizeof buf, "t"), 5u);
    EXPECT_STREQ(buf, "abcde");
    testing::internal::CaptureStderr();
    // Five characters are present and seven fit, so only "fg" of "fghij" is added.
    EXPECT_EQ(ku_strlcat(buf, "fghij", sizeof buf, "t"), 7u); /* silent without debug */
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(buf, "abcdefg");

    testing::internal::CaptureStderr();
    // Unlike the truncation above, appending to a full buffer warns even with ku_debug at 0.
    EXPECT_EQ(ku_strlcat(buf, "x", sizeof buf, "full"), 7u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: [full] concatenation string is already full at 7 chars\n");
    EXPECT_STREQ(buf, "abcdefg");

    char over[16] = "0123456789";
    testing::internal::CaptureStderr();
    // The array has 16 bytes but the call claims 8. The 10 characters already there exceed the 7
    // allowed, so the string is cut to that length and nothing is appended.
    EXPECT_EQ(ku_strlcat(over, "x", 8, NULL), 7u);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "WARNING: [ku_strlcat] concatenation string is already full, exceeds size (10 > 7)\n");
    EXPECT_STREQ(over, "0123456");

    ku_debug = 0x100;
    char small[6] = "ab";
    testing::internal::CaptureStderr();
    // Two characters are present and five fit, so "cde" is taken; the message gives the limit, the
    // length offered and the starting length.
    EXPECT_EQ(ku_strlcat(small, "cdefgh", sizeof small, "t"), 5u);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "WARNING: [t] string truncation, exceeding 5 char max concatenating 6 chars (started with 2)\n");
    EXPECT_STREQ(small, "abcde");

    EXPECT_EQ(ku_strlcat(small, "q", 0, "t"), 0u);
    EXPECT_EQ(ku_strlcat(small, NULL, sizeof small, "t"), 0u);
    EXPECT_STREQ(small, "abcde");
}

} // namespace
