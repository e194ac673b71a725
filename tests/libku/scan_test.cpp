/*
 * scan_test.cpp: ku_sscanf, checked against values written out by hand:
 * conversions one at a time, positions, the %V extension, refused
 * unbounded strings and destinations that are never overrun.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/str.h"
#include "ku/vls.h"
#include "text_test_util.h"

namespace {

TEST(KuSscanf, IntegersAndBoundedStrings)
{
    int d = 0;
    // A width of 2 needs three bytes, because the scan adds a terminating NUL.
    char s[3] = "";
    EXPECT_EQ(ku_sscanf("12 abc", "%d %2s", &d, s), 2);
    EXPECT_EQ(d, 12);
    EXPECT_STREQ(s, "ab");

    unsigned x = 0;
    int i = 0;
    long l = 0;
    long long ll = 0;
    short h = 0;
    // Each length modifier has to match the type of its pointer. %i takes its base from the
    // prefix, so 0x1f is read as hexadecimal.
    EXPECT_EQ(ku_sscanf("ff 0x1f -77 1099511627776 -5", "%x %i %ld %lld %hd", &x, &i, &l, &ll, &h),
              5);
    EXPECT_EQ(x, 0xffu);
    EXPECT_EQ(i, 0x1f);
    EXPECT_EQ(l, -77);
    // The value is 2 to the power 40, which a 32-bit store would cut to 0.
    EXPECT_EQ(ll, 1LL << 40);
    EXPECT_EQ(h, -5);

    // The input is 2 to the power 64 less 1, so the comparison with SIZE_MAX needs a 64-bit
    // size_t.
    size_t z = 0;
    EXPECT_EQ(ku_sscanf("18446744073709551615", "%zu", &z), 1);
    EXPECT_EQ(z, SIZE_MAX);
}

/* Formats of numeric conversions and literals, where the step-by-step scan
 * must end where the C library's whole-format scan ends. */
TEST(KuSscanf, NumericFormatsAgreeWithCLibrary)
{
    // A format added here may assign at most three ints, since the calls below pass three
    // pointers. One that assigns fewer is fine: the remaining slots keep -1 on both sides.
    const char *formats[] = {
        "%d %d %d", "%d,%d,%d",  "%2d%3d%d",     "(%d) [%x] %o",
        "%i%i%i",   "%d-%*d-%d", "%u x %u x %u", " %d%% %d %d",
    };
    const char *inputs[] = {
        "1 2 3",     "1,2,3",     "123456789", "(12) [ff] 17", "0x10 010 -7", "5-6-7", "9 x 8 x 7",
        "  42% 1 2", "1 2",       "",          "   ",          "x",           "1,,3",  "12345",
        "-1 -2 -3",  "7 x 8 y 9",
    };
    for (const char *f : formats)
        for (const char *in : inputs) {
            // Both arrays start out equal, so a value stored by one scanner but not by the other
            // shows up as a difference.
            int a[3] = { -1, -1, -1 }, b[3] = { -1, -1, -1 };
            int ra = ku_sscanf(in, f, &a[0], &a[1], &a[2]);
            int rb = sscanf(in, f, &b[0], &b[1], &b[2]);
            EXPECT_EQ(ra, rb) << '"' << f << "\" on \"" << in << '"';
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(a[i], b[i]) << '"' << f << "\" on \"" << in << "\" value " << i;
        }
    // inf equals itself and can be compared this way. A NaN input would fail the equality below
    // even if both scanners agreed.
    for (const char *in : { "1.5 2.25e2 -3", "inf 1e-300 0x1p4", "1.", ".5 6 7" }) {
        double a[3] = { 0, 0, 0 }, b[3] = { 0, 0, 0 };
        EXPECT_EQ(ku_sscanf(in, "%lf %lg %le", &a[0], &a[1], &a[2]),
                  sscanf(in, "%lf %lg %le", &b[0], &b[1], &b[2]))
            << in;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(a[i], b[i]) << in;
    }
}

TEST(KuSscanf, EndOfInputAndMismatch)
{
    int d = 5;
    // -1 means that the input ended before anything was converted, and 0 that the input was there
    // but did not match.
    EXPECT_EQ(ku_sscanf("", "%d", &d), -1);
    EXPECT_EQ(ku_sscanf("   ", "%d", &d), -1);
    EXPECT_EQ(ku_sscanf("x", "%d", &d), 0);
    EXPECT_EQ(d, 5);
    // The second %d meets the end of the input, but one value is already stored, so the count is
    // returned and not -1.
    EXPECT_EQ(ku_sscanf("7", "%d %d", &d, &d), 1);
    // The input runs out inside the literal with nothing assigned, which again gives -1.
    EXPECT_EQ(ku_sscanf("ab", "abc"), -1);
    int e = 0;
    // Here the input ends within the literal after one assignment; in the next call x stands where
    // c is wanted. Both return the count so far, 1.
    EXPECT_EQ(ku_sscanf("12 ab", "%d abc%d", &d, &e), 1);
    EXPECT_EQ(ku_sscanf("12 abx", "%d abc%d", &d, &e), 1);
    // White space in the format also matches no input at all, so the trailing blanks do no harm.
    EXPECT_EQ(ku_sscanf("1 2", "%d %d   ", &d, &e), 2);
    EXPECT_EQ(ku_sscanf("1", "%d%k", &d), 1); /* unknown conversion ends the scan */
}

TEST(KuSscanf, FloatingFormsAllReadTheSameInput)
{
    float f = 0, g = 0;
    double df = 0, de = 0;
    long double lf = 0;
    // The conversion letter does not matter for the input form. The length modifier picks the
    // destination: none for float, l for double, L for long double.
    EXPECT_EQ(ku_sscanf("1.5 2.5e1 3.25 -4e-2 0.125", "%f %e %lf %lg %Lf", &f, &g, &df, &de, &lf),
              5);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_FLOAT_EQ(g, 25.0f);
    EXPECT_DOUBLE_EQ(df, 3.25);
    EXPECT_DOUBLE_EQ(de, -0.04);
    // 0.125 is an exact binary fraction, so plain equality is enough here.
    EXPECT_EQ(lf, 0.125L);
}

TEST(KuSscanf, PositionsAndSuppression)
{
    int a = 0, b = 0, n1 = -1, n2 = -1;
    // %n stores the number of characters consumed so far, 2 after "12" and 5 after "12 34", and is
    // not counted in the result.
    EXPECT_EQ(ku_sscanf("12 34", "%d%n %d%n", &a, &n1, &b, &n2), 2);
    EXPECT_EQ(n1, 2);
    EXPECT_EQ(n2, 5);

    long long big = -1;
    signed char tiny = -1;
    short mid = -1;
    char three[3];
    // The literal ends at 3, the blank in the format takes both spaces to reach 5, and %3c takes
    // three characters to reach 8. Since %c adds no NUL, three bytes are enough. The modifiers hh,
    // h and ll set the width of the stored position.
    EXPECT_EQ(ku_sscanf("abc  def", "abc%hhn %hn%3c%lln", &tiny, &mid, three, &big), 1);
    EXPECT_EQ(tiny, 3);
    EXPECT_EQ(mid, 5);
    EXPECT_EQ(big, 8);

    EXPECT_EQ(ku_sscanf("10 20", "%*d %d", &b), 1);
    EXPECT_EQ(b, 20);
    EXPECT_EQ(ku_sscanf("10 20", "%*d %*d%n", &n1), 0);
    EXPECT_EQ(n1, 5);

    /* Only an assigning conversion that matches nothing ends the scan; a
     * suppressed one is passed over where the input stands. */
    char word[4] = "";
    // %*d matches nothing and consumes nothing, so %3s still sees the whole word. Standard sscanf
    // would stop at the failed %*d and return 0, so an input like this cannot join the comparison
    // with the C library above.
    EXPECT_EQ(ku_sscanf("abc", "%*d%3s", word), 1);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(ku_sscanf("x7", "%*2[a-c]%n", &n1), 0);
    EXPECT_EQ(n1, 0);
    // The suppressed %*d is passed over, then the assigning %d fails on the same x and ends the
    // scan.
    EXPECT_EQ(ku_sscanf("x7", "%*d%d", &b), 0);
}

TEST(KuSscanf, CharactersAndScanSets)
{
    char c = 0;
    // %c does not skip white space by itself, so it takes the blank. The leading blank in the next
    // format does the skipping.
    EXPECT_EQ(ku_sscanf(" x", "%c", &c), 1);
    EXPECT_EQ(c, ' ');
    EXPECT_EQ(ku_sscanf(" x", " %c", &c), 1);
    EXPECT_EQ(c, 'x');

    char word[4] = "";
    int d = 0;
    EXPECT_EQ(ku_sscanf("abc123", "%3[a-z]%d", word, &d), 2);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(d, 123);
    // A ] directly after the opening bracket belongs to the set instead of closing it, so the set
    // here is ] and x. The same holds directly after ^ in the next format.
    EXPECT_EQ(ku_sscanf("]x-", "%2[]x]", word), 1);
    EXPECT_STREQ(word, "]x");
    EXPECT_EQ(ku_sscanf("abc]", "%3[^]]", word), 1);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(ku_sscanf("abc", "%3[abc", word), -1); /* no closing bracket */
}

TEST(KuSscanf, ZeroFlagAndRefusedForms)
{
    // a starts as "zz", so finding it empty proves that the zero-width conversion wrote a NUL.
    char a[4] = "zz", b[4] = "";
    // A width of 0 consumes nothing but still counts as an assignment, which leaves the whole
    // input for the next conversion.
    EXPECT_EQ(ku_sscanf("abc", "%0s%3s", a, b), 2);
    EXPECT_STREQ(a, "");
    EXPECT_STREQ(b, "abc");
    EXPECT_EQ(ku_sscanf("abc", "%0[a-c]%3[a-c]", a, b), 2);
    EXPECT_STREQ(a, "");

    // Wide-character conversions are refused with -1, even when they carry a width.
    wchar_t w[8];
    EXPECT_EQ(ku_sscanf("abc", "%5ls", w), -1);
    EXPECT_EQ(ku_sscanf("abc", "%lc", w), -1);
    // A format that ends in the middle of a conversion gives -1, whether or not a width was read.
    EXPECT_EQ(ku_sscanf("abc", "%"), -1);
    EXPECT_EQ(ku_sscanf("abc", "%5"), -1);
}

TEST(KuSscanf, DestinationsAreNotOverrun)
{
    /* Room for width + 1 bytes and a guard behind them. */
    char buf[8];
    // The filler makes an untouched byte recognisable. %4s may write indices 0 to 4, four
    // characters and the NUL, so index 5 has to keep its #.
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(ku_sscanf("abcdefghijklmnop", "%4s", buf), 1);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], '#');
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(ku_sscanf("aaaaaaaaaaaa", "%3[a]", buf), 1);
    EXPECT_STREQ(buf, "aaa");
    EXPECT_EQ(buf[4], '#');
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(ku_sscanf("wxyz", "%2c", buf), 1);
    // %2c writes no NUL, so the string is built with an explicit length and the guard is already
    // the third byte.
    EXPECT_EQ(std::string(buf, 3), "wx#");
}

TEST(KuSscanf, PercentLiteral)
{
    int d = 0;
    // Matching a literal percent sign adds nothing to the count; the 1 comes from %d.
    EXPECT_EQ(ku_sscanf("50%", "%d%%", &d), 1);
    EXPECT_EQ(ku_sscanf("50% 7", "%*d%% %d", &d), 1);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(ku_sscanf("%", "%%"), 0); /* matched, nothing assigned */
    EXPECT_EQ(ku_sscanf("", "%%"), -1);
}

TEST(KuSscanf, VlsConversion)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    // %V without a width takes the rest of the input. It is not refused as %s would be, because
    // the destination is a ku_vls and not a fixed buffer.
    EXPECT_EQ(ku_sscanf("name:value", "name:%V", &v), 1);
    EXPECT_EQ(text_of(&v), "value");
    // The literal fails at the first character, so %V is not reached and the old text stays.
    EXPECT_EQ(ku_sscanf("other:value", "name:%V", &v), 0);
    EXPECT_EQ(text_of(&v), "value");

    ku_vls_trunc(&v, 0);
    int n = 0;
    // The # flag makes %V skip leading white space and stop at the next blank. Two blanks and five
    // letters put the position at 7.
    EXPECT_EQ(ku_sscanf("  hello world", "%#V%n", &v, &n), 1);
    EXPECT_EQ(text_of(&v), "hello");
    EXPECT_EQ(n, 7);

    ku_vls_strcpy(&v, ">");
    EXPECT_EQ(ku_sscanf("  ab cd", "%V", &v), 1); /* appends, keeps white space */
    EXPECT_EQ(text_of(&v), ">  ab cd");

    ku_vls_trunc(&v, 0);
    // The blank in the format skips the leading spaces, %3V takes "abc" and the second %V appends
    // "def" to the same string.
    EXPECT_EQ(ku_sscanf("  abcdef", " %3V%V", &v, &v), 2);
    EXPECT_EQ(text_of(&v), "abcdef");

    ku_vls_trunc(&v, 0);
    int d = 0;
    EXPECT_EQ(ku_sscanf("xyz 5", "%*#V %d", &d), 1);
    EXPECT_EQ(d, 5);
    // A zero width returns 0 for %V, unlike %0s, which counts as an assignment.
    EXPECT_EQ(ku_sscanf("xyz", "%0V", &v), 0);
    EXPECT_EQ(ku_sscanf("", "%V", &v), -1);
    // The literal matched, but the input ended before anything was assigned, so the result is
    // still -1.
    EXPECT_EQ(ku_sscanf("ab", "ab%V", &v), -1);
    EXPECT_EQ(text_of(&v), "");
    ku_vls_free(&v);
}

/* ---- fatal paths ---- */

static void scan_unbounded(void *p)
{
    // The format arrives through p because text_stderr hands its callback a single pointer.
    char buf[64];
    int d;
    (void)ku_sscanf("12 abc", (const char *)p, &d, buf);
}

TEST(KuSscanfFatal, UnboundedStringsAreRefused)
{
    // A conversion without a width is refused even after a %d that could be read; the call ends as
    // a fatal error and not with a count.
    for (const char *fmt : { "%d %s", "%d %[a-z]" }) {
        int fatal = 0;
        std::string err = text_stderr(scan_unbounded, (void *)fmt, &fatal);
        EXPECT_EQ(fatal, 1) << fmt;
        // The message quotes the offending format, so the expected text is put together for each
        // case.
        std::string want =
            std::string("ERROR.\n  ku_sscanf was called with bad format string: \"") + fmt +
            "\"\n  %s and %[...] conversions must be bounded using a maximum field width.";
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
}

// The unnamed parameter is there to fit the callback type that text_stderr calls.
static void scan_null_input(void *)
{
    (void)ku_sscanf(NULL, "%d");
}
static void scan_null_format(void *)
{
    (void)ku_sscanf("1", NULL);
}

TEST(KuSscanfFatal, NullArgumentsAreAssertions)
{
    int fatal = 0;
    std::string err = text_stderr(scan_null_input, NULL, &fatal);
    EXPECT_EQ(fatal, 1);
    // The log quotes the asserted expression, so the parameter names src and fmt0 are part of what
    // these checks compare.
    EXPECT_NE(err.find("KU_ASSERT(src != NULL), failed"), std::string::npos) << err;
    err = text_stderr(scan_null_format, NULL, &fatal);
    EXPECT_EQ(fatal, 1);
    EXPECT_NE(err.find("KU_ASSERT(fmt0 != NULL), failed"), std::string::npos) << err;
}

} // namespace
