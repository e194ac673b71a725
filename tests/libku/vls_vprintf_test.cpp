/*
 * vls_vprintf_test.cpp: the formatting engine.  Numeric, character and
 * pointer conversions are checked against the C library's snprintf; %s, %V
 * and the reports for obsolete or unknown conversions against texts
 * written out by hand.
 */
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/vls.h"
#include "text_test_util.h"

namespace {

// Fixture that runs one format through two engines: ours() uses ku_vls_printf, theirs() uses
// snprintf, and same() demands equal texts. The record is emptied before each call and keeps its
// storage between calls, so a long loop of comparisons does not allocate afresh each time.
struct Fmt : testing::Test {
    struct ku_vls v = KU_VLS_INIT_ZERO;
    void TearDown() override
    {
        ku_vls_free(&v);
    }

    // Arguments must have exactly the type the conversion expects, as they go on through a
    // variable argument list. They must not point into v, because it is emptied first; tests that
    // print the record's own text call ku_vls_printf directly.
    template <class... A> std::string ours(const char *fmt, A... a)
    {
        ku_vls_trunc(&v, 0);
        ku_vls_printf(&v, fmt, a...);
        return text_of(&v);
    }
    template <class... A> static std::string theirs(const char *fmt, A... a)
    {
        char buf[1024];
        int n = snprintf(buf, sizeof buf, fmt, a...);
        // snprintf returns the length it wanted to write, which can exceed the buffer. The result
        // is then limited to the 1023 characters actually stored, and an error gives an empty
        // string.
        return std::string(buf, n < 0 ? 0 : n >= (int)sizeof buf ? sizeof buf - 1 : (size_t)n);
    }
    template <class... A> void same(const char *fmt, A... a)
    {
        // The format is added to the message because the loops call this many times from one line.
        EXPECT_EQ(ours(fmt, a...), theirs(fmt, a...)) << "format \"" << fmt << '"';
    }
};

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

TEST_F(Fmt, IntegersAgreeWithCLibrary)
{
    const char *int_formats[] = {
        "%d",  "%i", "%5d",  "%-5d|", "%05d",   "%+d", "% d",  "%x",   "%#x", "%X",  "%#X",  "%o",
        "%#o", "%u", "%.3d", "%8.3d", "%-+8d|", "%hd", "%hhd", "%hhu", "%hx", "%'d", "[%d]",
    };
    // 70000 and 300 do not fit a short and a char, so a dropped modifier shows: %hd must print
    // 4464 and %hhd must print 44.
    for (const char *f : int_formats)
        for (int x : { 0, 7, -42, 70000, INT_MAX, INT_MIN, 300 })
            same(f, x);

    // 1L << 40 needs more than 32 bits, so reading the argument as an int would lose it.
    for (const char *f : { "%ld", "%li", "%lu", "%lx", "%lo", "%20ld", "%-20lX|" })
        for (long x : { 0L, 1L << 40, -(1L << 40), LONG_MAX, LONG_MIN })
            same(f, x);
    for (const char *f : { "%lld", "%llu", "%llx", "%+lld" })
        for (long long x : { 0LL, 1LL << 40, LLONG_MIN, LLONG_MAX })
            same(f, x);
    same("%zu", SIZE_MAX);
    same("%zx", (size_t)0xdeadbeefcafeULL);
    same("%zd", (ssize_t)-5);
    same("%td", (ptrdiff_t)PTRDIFF_MIN);
    same("%jd", (intmax_t)INTMAX_MIN);
    same("%ju", (uintmax_t)UINTMAX_MAX);
}

TEST_F(Fmt, FloatsCharsPointersAgreeWithCLibrary)
{
    const char *double_formats[] = {
        "%f",    "%.3f", "%e", "%E",    "%g",      "%G",    "%10.4f", "%-10.2e|",
        "%+.0f", "%#g",  "%F", "%#.0f", "%012.3f", "%.15g", "%.0e",
    };
    // The values include negative zero, whose sign must survive, and 1.0 / 0.0, which gives
    // infinity.
    for (const char *f : double_formats)
        for (double x : { 0.0, -0.0, 3.14159, -2.5e-300, 1e300, 123456789.125, 1.0 / 0.0 })
            same(f, x);
    // A long double has to be fetched from the argument list as its own type; 1e-4000 is also far
    // below the range of a double.
    for (const char *f : { "%Lf", "%.20Lg", "%Le" })
        for (long double x : { 3.14159L, -1e40L, 1e-4000L })
            same(f, x);
    for (const char *f : { "%c", "%5c", "%-3c|" })
        for (int x : { 'a', ' ', '~' })
            same(f, x);
    int local = 0;
    same("%p", (void *)&local);
    same("%20p", (void *)&local);
    same("%p", (void *)NULL);
}

/* Generated conversion texts: flags, widths, precisions and modifiers in
 * every combination the parser has to pass through unchanged. */
TEST_F(Fmt, GeneratedConversionsAgreeWithCLibrary)
{
    const char *flags[] = { "", "-", "+", " ", "#", "0", "'", "-+", "0#", "+ 0", "-0" };
    const char *widths[] = { "", "1", "7", "24" };
    const char *precs[] = { "", ".", ".0", ".3", ".17" };
    for (const char *fl : flags)
        for (const char *w : widths)
            for (const char *pr : precs) {
                // The parts are joined into one conversion, for example "-", "7" and ".3" with "l"
                // and "d" into "<%-7.3ld>". The angle brackets make padding visible at both ends.
                std::string base = std::string("<%") + fl + w + pr;
                for (char conv : std::string("diouxX")) {
                    same((base + conv + ">").c_str(), -123456);
                    same((base + "l" + conv + ">").c_str(), -(1L << 50) - 3);
                    // 0x1ff does not fit a char: %hhd must give -1 and %hhu must give 255.
                    same((base + "hh" + conv + ">").c_str(), 0x1ff);
                    same((base + "z" + conv + ">").c_str(), (size_t)987654321987ULL);
                }
                for (char conv : std::string("eEfFgG"))
                    same((base + conv + ">").c_str(), -1234.5678e-3);
                same((base + "c>").c_str(), 'q');
            }
}

// Each star takes an int ahead of the value, width first and precision second; any other order
// shifts all that follow. A width of -6 acts like the flag '-' with width 6, so 42 is followed by
// four spaces.
TEST_F(Fmt, StarArgumentsReachTheCLibraryInOrder)
{
    same("%*d", 6, 42);
    same("%-*d|", 6, 42);
    same("%*d|", -6, 42);
    same("%.*d", 4, 42);
    same("%*.*f", 10, 3, 2.71828);
    same("%-*.*e|", 14, 2, -1.5e10);
    EXPECT_EQ(ours("%.*f", 2, 3.14159), "3.14");
}

TEST_F(Fmt, MixedFormatAgreesWithCLibrary)
{
    // Arguments of different sizes and kinds alternate here, so fetching one with the wrong type
    // would also spoil those after it.
    const char *f = "id=%d name=%s ratio=%.3f hex=%#lx %c%% left=%-6s| big=%lld";
    EXPECT_EQ(ours(f, 12, "tor", 0.125, 0xabcdefUL, 'z', "ab", 1LL << 40),
              theirs(f, 12, "tor", 0.125, 0xabcdefUL, 'z', "ab", 1LL << 40));
    /* A conversion text longer than the engine's own buffer. */
    std::string longconv = "%" + std::string(90, '0') + "7d";
    // The text has 93 characters, yet the repeated zeros are one and the same flag, so the result
    // is just 0000042.
    same(longconv.c_str(), 42);
}

TEST_F(Fmt, LengthModifiersTakeTheirOwnWidth)
{
    EXPECT_EQ(ours("%lld", 1LL << 40), "1099511627776");
    EXPECT_EQ(ours("%ld", 1L << 40), "1099511627776"); /* long is 64 bits here */
    // The 7 after the 64-bit value shows that the next argument is still found at its place.
    EXPECT_EQ(ours("%zu|%d", SIZE_MAX, 7), "18446744073709551615|7");
    /* A 32-bit argument followed by another: no modifier reads 8 bytes. */
    EXPECT_EQ(ours("%d %u %x", -1, 4000000000U, 0xffffffffU), "-1 4000000000 ffffffff");
}

// Width 600 would give 599 spaces and the digit, so cutting at 511 leaves spaces alone. The "|" is
// literal text outside the conversion and still appears. same() would not do here, as its buffer
// holds longer results.
TEST_F(Fmt, OnePlatformConversionIsCutAt511)
{
    EXPECT_EQ(ours("%600d|", 1), std::string(511, ' ') + "|");
    EXPECT_EQ(ours("%.600f", 1.0).size(), 511u);
}

TEST_F(Fmt, PercentAndFormatEnds)
{
    EXPECT_EQ(ours("100%% of %d", 3), "100% of 3");
    EXPECT_EQ(ours("%%%d%%", 5), "%5%");
    // A format that ends inside a conversion prints what came before it and drops the unfinished
    // part.
    EXPECT_EQ(ours("abc%"), "abc");
    EXPECT_EQ(ours("x%-5"), "x");
    EXPECT_EQ(ours("%l"), "");
    EXPECT_EQ(ours("plain text"), "plain text");
}

// Neither an empty nor a NULL format allocates storage, and a NULL format keeps text that is
// already there.
TEST_F(Fmt, NullAndEmptyArgumentsDoNothing)
{
    ku_vls_printf(&v, "");
    EXPECT_EQ(v.vls_str, nullptr);
    ku_vls_printf(&v, NULL);
    EXPECT_EQ(v.vls_str, nullptr);
    ku_vls_strcpy(&v, "kept");
    ku_vls_printf(&v, NULL);
    EXPECT_EQ(text_of(&v), "kept");
}

// ku_vls_vprintf takes a va_list, which can only be made inside a function with variable
// arguments.
static void vprintf_null_vls(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    ku_vls_vprintf(NULL, fmt, ap);
    va_end(ap);
}

// Passing means returning at all. ku_vls_printf and ku_vls_sprintf differ: they treat a NULL
// record as fatal.
TEST_F(Fmt, VprintfWithNullRecordDoesNothing)
{
    vprintf_null_vls("%d", 1);
    SUCCEED();
}

// For real text the width pads and the precision cuts. For a NULL argument the width cuts "(null)"
// instead and the precision has no effect.
TEST_F(Fmt, StringConversion)
{
    struct {
        const char *fmt;
        const char *arg;
        const char *want;
    } cases[] = {
        { "%5s", "ab", "   ab" },
        { "%-5s|", "ab", "ab   |" },
        { "%.2s", "abcd", "ab" },
        { "%6.2s|", "abcd", "    ab|" },
        { "%-6.3s|", "abcd", "abc   |" },
        { "%05s", "ab", "   ab" }, /* no zero padding for strings */
        { "%1s", "abcd", "abcd" },
        { "%s", NULL, "(null)" },
        { "%3s", NULL, "(nu" },
        { "%10s", NULL, "(null)" }, /* cut, never padded */
        { "%.2s", NULL, "(null)" },
        { "%s", "", "" },
        { "<%s>", "multi\nline", "<multi\nline>" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ours(c.fmt, c.arg), c.want) << c.fmt;
}

TEST_F(Fmt, StringStarWidthAndPrecision)
{
    EXPECT_EQ(ours("%*s|", 5, "ab"), "   ab|");
    EXPECT_EQ(ours("%*s|", -5, "ab"), "ab   |"); /* negative width left-justifies */
    EXPECT_EQ(ours("%.*s|", 2, "abcd"), "ab|");
    EXPECT_EQ(ours("%.*s|", -1, "abcd"), "abcd|"); /* negative precision: none */
    EXPECT_EQ(ours("%*.*s|", 4, 1, "xyz"), "   x|");
    // A star width cuts the NULL text just as digits do.
    EXPECT_EQ(ours("%*s", 2, (const char *)NULL), "(n");

    /* A precision bounds the read: the argument need not be terminated. */
    char raw[3] = { 'r', 's', 't' };
    EXPECT_EQ(ours("%.3s", raw), "rst");
    EXPECT_EQ(ours("%.*s", 2, raw), "rs");
}

// With %V a star width is both minimum and maximum: 6 cuts eight characters to six and pads "ab"
// to six, and 0 prints nothing. Digits written in the format have no effect, also for a NULL
// argument, where only the star cuts "(null)".
TEST_F(Fmt, VlsConversion)
{
    struct ku_vls arg = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&arg, "abcdefgh");
    EXPECT_EQ(ours("%*V", 6, &arg), "abcdef");
    EXPECT_EQ(ours("%10V|", &arg), "abcdefgh|"); /* digits are ignored */
    EXPECT_EQ(ours("%.2V", &arg), "abcdefgh");
    EXPECT_EQ(ours("%V", &arg), "abcdefgh");
    EXPECT_EQ(ours("%*V|", 0, &arg), "|");
    ku_vls_strcpy(&arg, "ab");
    EXPECT_EQ(ours("%*V|", -6, &arg), "ab    |");
    EXPECT_EQ(ours("%*V|", 6, &arg), "    ab|");
    EXPECT_EQ(ours("%-*V|", 4, &arg), "ab  |");
    EXPECT_EQ(ours("%V", (struct ku_vls *)NULL), "(null)");
    EXPECT_EQ(ours("%*V", 3, (struct ku_vls *)NULL), "(nu");
    EXPECT_EQ(ours("%3V", (struct ku_vls *)NULL), "(null)");

    struct ku_vls empty = KU_VLS_INIT_ZERO;
    EXPECT_EQ(ours("[%V]", &empty), "[]");
    ku_vls_free(&arg);
}

TEST_F(Fmt, VlsConversionOfTheDestinationItself)
{
    // 31 characters and the zero fill the first block, so the first %V must grow the record it is
    // reading. The second %V sees what the first one added: 31 becomes 62, then 124.
    ku_vls_strcpy(&v, std::string(31, 'w').c_str());
    ku_vls_printf(&v, "%V%V", &v, &v);
    EXPECT_EQ(text_of(&v), std::string(31 * 4, 'w'));
    // The pointer is taken before the call, so the engine has to cope with the storage being
    // resized after that.
    ku_vls_printf(&v, "%s", ku_vls_addr(&v));
    EXPECT_EQ(text_of(&v), std::string(31 * 8, 'w'));
}

/* Leading padding grows the storage before the text is copied: the text
 * must be read from where it lives after the growth. */
TEST_F(Fmt, PaddedOwnTextSurvivesGrowth)
{
    const std::string w(31, 'w');
    ku_vls_strcpy(&v, w.c_str());
    // Width 100 puts 69 spaces ahead of the 31 characters.
    ku_vls_printf(&v, "%*V", 100, &v);
    EXPECT_EQ(text_of(&v), w + std::string(69, ' ') + w);

    ku_vls_free(&v);
    ku_vls_strcpy(&v, w.c_str());
    // After the nibble the %s argument points one byte into the storage, not at its start. Thirty
    // characters remain, so 270 spaces lead.
    ku_vls_nibble(&v, 1);
    ku_vls_printf(&v, "%300s|", ku_vls_addr(&v));
    const std::string rest(30, 'w');
    EXPECT_EQ(text_of(&v), rest + std::string(270, ' ') + rest + "|");
}

// The count starts with the call, so "prefix" is left out: 3 after "abc", 8 after "12345" and 11
// after "|zz". The modifier selects the type stored through the pointer, and the starting -1 shows
// that a store took place.
TEST_F(Fmt, CountConversionStoresCharactersSoFar)
{
    int n = -1;
    long ln = -1;
    signed char hn = -1;
    ku_vls_strcpy(&v, "prefix");
    ku_vls_printf(&v, "abc%n%ld%ln|%s%hhn", &n, 12345L, &ln, "zz", &hn);
    EXPECT_EQ(text_of(&v), "prefixabc12345|zz");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ln, 8);
    EXPECT_EQ(hn, 11);
}

// Sprintf discards the old text together with its nibbled offset, and an empty result leaves an
// empty record.
TEST_F(Fmt, SprintfReplaces)
{
    ku_vls_strcpy(&v, "old text here");
    ku_vls_nibble(&v, 4);
    ku_vls_sprintf(&v, "%d-%s", 7, "new");
    EXPECT_EQ(text_of(&v), "7-new");
    EXPECT_EQ(v.vls_offset, 0u);
    ku_vls_sprintf(&v, "%s", "");
    EXPECT_EQ(text_of(&v), "");
}

/* ---- reports on stderr ---- */

struct Refused {
    const char *fmt;
    // Compared with the whole output for refused conversions, but only with its beginning for
    // fatal ones.
    const char *err;
};

// The callback's pointer argument is unused, so the format goes in and the printed text comes out
// through these two variables.
static std::string g_out;
static const char *g_fmt;

static void print_refused(void *)
{
    struct ku_vls out = KU_VLS_INIT_ZERO;
    // 1234 is meant for the conversion under test and 99 for a "%d" that follows it.
    ku_vls_printf(&out, g_fmt, 1234, 99);
    g_out.assign(ku_vls_addr(&out), ku_vls_strlen(&out));
    ku_vls_free(&out);
}

// A refused conversion prints nothing but still uses up its argument, and formatting goes on. If
// it left the argument in place, the result would be "[][1234]" and not "[][99]".
TEST(FmtReports, ObsoleteAndUnknownConsumeOneArgument)
{
    const Refused cases[] = {
        { "[%C][%d]", "Format specifier 'C' is obsolete.\n  Use 'lc' instead.\n" },
        { "[%D][%d]", "Format specifier 'D' is obsolete.\n  Use 'ld' instead.\n" },
        { "[%O][%d]", "Format specifier 'O' is obsolete.\n  Use 'lo' instead.\n" },
        { "[%S][%d]", "Format specifier 'S' is obsolete.\n  Use 'ls' instead.\n" },
        { "[%U][%d]", "Format specifier 'U' is obsolete.\n  Use 'lu' instead.\n" },
        { "[%m][%d]", "Format specifier 'm' is not allowed.\n"
                      "  Use normal formatting to print 'strerror' and 'errno').\n" },
        { "[%Z][%d]", "Format length modifier 'Z' is obsolete.\n  Use 'z' instead.\n" },
        { "[%I][%d]", "Format flag 'I' is not yet supported.\n" },
        { "[%k][%d]", "ERROR: Unknown format character 'k'.\n" },
        { "[%5q][%d]", "ERROR: Unknown format character 'q'.\n" },
        { "[%$][%d]", "ERROR: Unknown format character '$'.\n" },
    };
    for (const auto &c : cases) {
        g_fmt = c.fmt;
        // Starts at -1 so that the expected 0 must have been stored by text_stderr.
        int fatal = -1;
        std::string err = text_stderr(print_refused, NULL, &fatal);
        EXPECT_EQ(fatal, 0) << c.fmt;
        EXPECT_EQ(err, c.err) << c.fmt;
        EXPECT_EQ(g_out, "[][99]") << c.fmt;
    }
}

// These characters end in a fatal error, whereas the refused ones above are reported and skipped.
TEST(FmtReports, UnhandledCharactersAreFatal)
{
    const Refused cases[] = {
        { "%a", "Unknown format character 'a'.\n  Status flags: 6c.\n" },
        { "%A", "Unknown format character 'A'.\n  Status flags: 6c.\n" },
        { "%;", "Unknown format character ';'.\n  Status flags: 6e.\n" },
    };
    for (const auto &c : cases) {
        g_fmt = c.fmt;
        int fatal = -1;
        std::string err = text_stderr(print_refused, NULL, &fatal);
        EXPECT_EQ(fatal, 1) << c.fmt;
        // rfind with position 0 tests whether the output begins with the report; the fatal message
        // is searched for separately.
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
        EXPECT_NE(err.find("ERROR: Shouldn't get here.\n"), std::string::npos) << err;
    }
}

static void print_bad_vls(void *p)
{
    struct ku_vls out = KU_VLS_INIT_ZERO;
    ku_vls_printf(&out, "%V", p);
    ku_vls_free(&out);
}

// The destination is valid here, so the report must come from checking the magic number of the %V
// argument.
TEST(FmtReports, VlsArgumentIsChecked)
{
    struct ku_vls bad = KU_VLS_INIT_ZERO;
    bad.vls_magic = 0x12345678U;
    int fatal = 0;
    std::string err = text_stderr(print_bad_vls, &bad, &fatal);
    EXPECT_EQ(fatal, 1);
    EXPECT_NE(err.find("s/b ku_vls(x89333bbb)"), std::string::npos) << err;
}

static void printf_null(void *)
{
    ku_vls_printf(NULL, "x");
}
static void sprintf_null(void *)
{
    ku_vls_sprintf(NULL, "x");
}

// Both calls must report a NULL destination as fatal, even though the format has no conversions.
TEST(FmtReports, PrintfChecksItsRecord)
{
    for (void (*fn)(void *) : { printf_null, sprintf_null }) {
        int fatal = 0;
        std::string err = text_stderr(fn, NULL, &fatal);
        EXPECT_EQ(fatal, 1);
        EXPECT_NE(err.find("ERROR: NULL ku_vls pointer"), std::string::npos) << err;
    }
}

} // namespace
