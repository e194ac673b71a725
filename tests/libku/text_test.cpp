// List splitting, truth words, unit names and option converters, as tables
// of inputs and expected results.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ku/malloc.h"
#include "ku/text.h"
#include "ku/vls.h"

namespace {

// Runs tables of inputs through the list splitter, the truth-word tests, the unit lookup and the
// option converters, and compares results, values and message texts. Output variables start with
// marker values such as 99 or 7, so a row can show that a rejected input left the target alone.
// The converters share one signature, which lets run() call each of them with a single argument or
// none and return the outcome as an OptRun. Vectors and messages handed out by the library are
// released by the tests.
struct ListCase {
    const char *text;
    int result;
    std::vector<std::string> elems;
};

TEST(TclList, SplitsAndSubstitutes)
{
    // The C++ compiler consumes one level of backslashes first: "\\x4142" reaches the splitter as
    // \x4142 and yields byte 0x42, "B". Rows with result 1 are malformed lists, such as an
    // unclosed brace or text directly after a closing one.
    const std::vector<ListCase> cases = {
        { "a {b c} \"d e\" f", 0, { "a", "b c", "d e", "f" } },
        { "", 0, {} },
        { "  \t\n ", 0, {} },
        { "w\\x41 \\101 \\u00e9", 0, { "wA", "A", "\xc3\xa9" } },
        { "\\x \\u \\xg", 0, { "x", "u", "xg" } },
        { "\\x4142", 0, { "B" } },                           // only the last two hex digits count
        { "{a {nested} \\} b}", 0, { "a {nested} \\} b" } }, // braces keep everything literally
        { "\"q\\tx\" {q\\tx}", 0, { "q\tx", "q\\tx" } },
        { "a\\ b c", 0, { "a b", "c" } },
        { "x\\\n   y", 0, { "x y" } },
        { "\\a\\b\\f\\n\\r\\v", 0, { "\a\b\f\n\r\v" } },
        { "\\u20ac", 0, { "\xe2\x82\xac" } },
        { "end\\", 0, { "end\\" } },
        { "\\q", 0, { "q" } },
        { "{} \"\"", 0, { "", "" } },
        { "a {b", 1, {} },
        { "{a}b", 1, {} },
        { "\"a\"b", 1, {} },
        { "\"open", 1, {} },
        { "{a {b}", 1, {} },
    };
    for (const auto &c : cases) {
        int argc = -7;
        const char **argv = nullptr;
        ASSERT_EQ(ku_argv_from_tcl_list(c.text, &argc, &argv), c.result) << c.text;
        // For a rejected list only the result is checked; argc and argv are neither read nor
        // freed.
        if (c.result != 0)
            continue;
        ASSERT_EQ(argc, (int)c.elems.size()) << c.text;
        // The right-hand side is a std::string, so this compares characters and not pointers.
        for (int i = 0; i < argc; i++)
            EXPECT_EQ(argv[i], c.elems[i]) << c.text;
        // The vector has one slot beyond argc, and it must be null.
        EXPECT_EQ(argv[argc], nullptr);
        // This one call is the whole release, with no strings freed singly, unlike the vectors
        // given to ku_argv_free.
        ku_free(argv, "test argv");
    }
}

TEST(TclList, ManyElementsFitTheVector)
{
    std::string text;
    // Each round adds a braced, a quoted and a bare element, 1500 in all, so index 1499 is the
    // last bare z.
    for (int i = 0; i < 500; i++)
        text += "{x} \"y\" z ";
    int argc = 0;
    const char **argv = nullptr;
    ASSERT_EQ(ku_argv_from_tcl_list(text.c_str(), &argc, &argv), 0);
    EXPECT_EQ(argc, 1500);
    EXPECT_STREQ(argv[1499], "z");
    ku_free(argv, "test argv");
}

TEST(ArgvFree, FreesEachStringThenTheVector)
{
    char **v = (char **)ku_calloc(3, sizeof(char *), "test vec");
    // Slot 1 keeps the null that ku_calloc left there, so ku_argv_free has to cope with a gap
    // between the strings.
    v[0] = (char *)ku_malloc(4, "s0");
    v[2] = (char *)ku_malloc(4, "s2");
    ku_argv_free(3, v); // the sanitizer build checks nothing leaks
    ku_argv_free(0, nullptr);
}

TEST(StrTrue, TruthWords)
{
    // Words of truth give 1 and words of falsehood 0. Text that is neither gives its first
    // character, so "10" gives '1' (49) and not 1. Digits count by value where they amount to 0 or
    // 1: "000" is 0 and "001" is 1.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        { "  Yes  ", 1 }, { "OFF", 0 },     { "0", 0 },     { "000", 0 },  { "1", 1 },
        { "001", 1 },     { "maybe", 'm' }, { "y", 1 },     { "TRUE", 1 }, { "on", 1 },
        { "n", 0 },       { "No", 0 },      { "false", 0 }, { "", 0 },     { " \t", 0 },
        { "(null)", 0 },  { "10", '1' },    { "2", '2' },   { "-1", '-' }, { "yess", 'y' },
        { "0x0", '0' },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ku_str_true(c.text), c.value) << '"' << c.text << '"';
        // Only a value of 0 counts as false, so an unknown word such as "maybe" is not false
        // either.
        EXPECT_EQ(ku_str_false(c.text), c.value == 0 ? 1 : 0) << '"' << c.text << '"';
    }
    EXPECT_EQ(ku_str_true(nullptr), 0);
    EXPECT_EQ(ku_str_false(nullptr), 1);
}

TEST(Units, NamesFromSizes)
{
    // The last two rows are off by relative errors of 1e-12 and 5e-10 and must still find their
    // unit, so the lookup cannot demand exact equality.
    const struct {
        double mm;
        const char *name;
    } cases[] = {
        { 1.0, "mm" },
        { 25.4, "in" },
        { 304.8, "ft" },
        { 1000.0, "m" },
        { 1e-9, "none" },
        { 1e-21, "none" },
        { 10.0, "cm" },
        { 1609344.0, "mi" },
        { 3.08568025e19, "pc" },
        { 1.495979e14, "AU" },
        { 1000.0 * (1 + 1e-12), "m" },
        { 9.4605284e18 * (1 + 5e-10), "light year" },
    };
    for (const auto &c : cases) {
        const char *got = ku_units_string(c.mm);
        // Stops the test on a null result before it is compared as a string.
        ASSERT_NE(got, nullptr) << c.mm;
        EXPECT_STREQ(got, c.name) << c.mm;
    }
    EXPECT_EQ(ku_units_string(0.0), nullptr);
    EXPECT_EQ(ku_units_string(-1.0), nullptr);
    // A positive size that matches no unit gives null, just as zero and negative sizes do.
    EXPECT_EQ(ku_units_string(12.345), nullptr);

    int rows = 0;
    // A row with an empty name ends the table, and the loop relies on it. Adding or removing a
    // unit means changing the expected count below.
    while (ku_units_table[rows].name[0])
        rows++;
    EXPECT_EQ(rows, 77);
}

// One converter call: its result, the value and the message text.
template <typename T> struct OptRun {
    int result;
    T value;
    std::string msg;
};

// T must be the type that fn writes through its void pointer: int for ku_opt_int and ku_opt_bool,
// double for ku_opt_fastf_t. The compiler cannot check this.
template <typename T>
OptRun<T> run(int (*fn)(struct ku_vls *, size_t, const char **, void *), const char *arg, T init)
{
    struct ku_vls msg = KU_VLS_INIT_ZERO;
    OptRun<T> r;
    // The starting value survives in the result if the converter does not write, which is how the
    // tests see that a failure left it alone.
    r.value = init;
    const char *argv[1] = { arg };
    // A null arg stands for a missing argument: the count passed is 0 although argv still has one
    // slot.
    r.result = fn(&msg, arg ? 1 : 0, argv, &r.value);
    // The text is copied into the std::string before ku_vls_free releases the record.
    r.msg = ku_vls_addr(&msg);
    ku_vls_free(&msg);
    return r;
}

TEST(Opt, IntAcceptsBasesAndTheWholeRange)
{
    // Prefixes choose the base, so "010" is octal 8. The rows at INT_MAX and INT_MIN and one step
    // beyond them fix the range limits, and an empty string is reported like a missing argument.
    const struct {
        const char *arg;
        int result;
        int value;
        const char *msg;
    } cases[] = {
        { "0x10", 1, 16, "" },
        { "010", 1, 8, "" },
        { "-42", 1, -42, "" },
        { "+7", 1, 7, "" },
        { "2147483647", 1, INT_MAX, "" },
        { "-2147483648", 1, INT_MIN, "" },
        { "2147483648", -1, 99, "Invalid input for int (range error): 2147483648\n" },
        { "-2147483649", -1, 99, "Invalid input for int (range error): -2147483649\n" },
        { "99999999999999999999", -1, 99,
          "Invalid input for int (range error): 99999999999999999999\n" },
        { "12abc", -1, 99, "Invalid string specifier for int: 12abc\n" },
        { "abc", -1, 99, "Invalid string specifier for int: abc\n" },
        { "", -1, 99, "ERROR: missing required argument: ku_opt_int\n" },
        { nullptr, -1, 99, "ERROR: missing required argument: ku_opt_int\n" },
    };
    for (const auto &c : cases) {
        auto r = run<int>(ku_opt_int, c.arg, 99);
        EXPECT_EQ(r.result, c.result) << (c.arg ? c.arg : "(none)");
        EXPECT_EQ(r.value, c.value) << (c.arg ? c.arg : "(none)");
        EXPECT_EQ(r.msg, c.msg);
    }
}

TEST(Opt, FastfBoolAndVls)
{
    auto d = run<double>(ku_opt_fastf_t, "2.5e3", 0.0);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.value, 2500.0);
    d = run<double>(ku_opt_fastf_t, "1.5x", 0.0);
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.msg, "Invalid string specifier for fastf_t: 1.5x\n");
    d = run<double>(ku_opt_fastf_t, "1e999", 0.0);
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.msg, "Invalid input for fastf_t (range error): 1e999\n");
    // Too small for any nonzero double; the underflow is reported as a range error and not taken
    // as 0.
    d = run<double>(ku_opt_fastf_t, "1e-400", 0.0);
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.msg, "Invalid input for fastf_t (range error): 1e-400\n");
    // The smallest subnormal double must be accepted, although strtod may set ERANGE for such
    // values; errno alone would not separate it from the case above.
    d = run<double>(ku_opt_fastf_t, "4.9e-324", 0.0);
    EXPECT_EQ(d.result, 1);
    EXPECT_GT(d.value, 0.0);
    d = run<double>(ku_opt_fastf_t, nullptr, 0.0);
    EXPECT_EQ(d.msg, "ERROR: missing required argument: ku_opt_fastf_t\n");

    auto b = run<int>(ku_opt_bool, "yes", 7);
    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(b.value, 1);
    b = run<int>(ku_opt_bool, "off", 7);
    EXPECT_EQ(b.value, 0);
    b = run<int>(ku_opt_bool, "maybe", 7);
    EXPECT_EQ(b.result, -1);
    // The starting 7 is still there, so a rejected word does not touch the target.
    EXPECT_EQ(b.value, 7);
    EXPECT_EQ(b.msg, "Invalid input for boolean type: maybe\n");

    struct ku_vls v = KU_VLS_INIT_ZERO;
    const char *a1[] = { "first" }, *a2[] = { "second" };
    EXPECT_EQ(ku_opt_vls(nullptr, 1, a1, &v), 1);
    EXPECT_EQ(ku_opt_vls(nullptr, 1, a2, &v), 1);
    // The second call appends after a space instead of replacing the first value.
    EXPECT_STREQ(ku_vls_addr(&v), "first second");
    EXPECT_EQ(ku_opt_vls(nullptr, 0, a1, &v), -1); // a null msg is allowed
    ku_vls_free(&v);

    // A null value pointer only validates.
    EXPECT_EQ(ku_opt_int(nullptr, 1, a1, nullptr), -1);
    const char *n[] = { "5" };
    EXPECT_EQ(ku_opt_int(nullptr, 1, n, nullptr), 1);
}

} // namespace
