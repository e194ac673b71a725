/*
 * parse_test.cpp: setting record fields through structure descriptions,
 * from keyword=value text and from argument vectors.
 */
#include "ku/parse.h"

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parse_test_util.h"
#include "text_test_util.h"

using testing::HasSubstr;

namespace {

// Sets fields of a test record from text or from an argument vector and compares the whole record
// with an expected one. Both case tables work alike: a row gives the input, the return code, the
// output and an edit function that turns a fresh record into the expected one, with null for no
// change. The text parser returns 0, -1 for a null table, -2 for malformed input and -3 for an
// unclosed quote; the argument parser returns 0 or 1. Neither takes back what it stored before an
// error. Hook calls gather in one global list, which tests clear before each parse they check.
struct text_case {
    const char *text;
    int rc;
    prec_edit edit;
    const char *log; /* expected in the log; null: nothing logged */
};

// In "s=1,,2" the first element is stored before the empty one ends the parse with -2, so the
// expected record has the 1. A refused double is milder: "r=abc n=3" warns, returns 0 and still
// sets n.
const text_case text_cases[] = {
    { "V=1,2,3 r=4", 0,
      [](prec *p) {
          p->V[0] = 1;
          p->V[1] = 2;
          p->V[2] = 3;
          p->r = 4;
      },
      NULL },
    { "V=\"1 2 3\"", 0,
      [](prec *p) {
          // The quotes keep the blanks inside the value. Without them, as in the row "V=1 2 3",
          // the value ends after 1 and "2 3" is taken for the next keyword.
          p->V[0] = 1;
          p->V[1] = 2;
          p->V[2] = 3;
      },
      NULL },
    { "V=\"1, 2 ,3\"", 0,
      [](prec *p) {
          // Blanks may stand on either side of a comma as long as the value is quoted.
          p->V[0] = 1;
          p->V[1] = 2;
          p->V[2] = 3;
      },
      NULL },
    { "V=1 2 3", -2, [](prec *p) { p->V[0] = 1; },
      "ku_structparse: input keyword '2 3' is not followed by '=' in 'V=1 2 3'\n"
      "Input must be in keyword=value format.\n" },
    /* Extra elements are ignored, never stored past the field. */
    { "V=1,2,3,4,5", 0,
      [](prec *p) {
          // V has three elements, so 4 and 5 are dropped and the result is still 0.
          p->V[0] = 1;
          p->V[1] = 2;
          p->V[2] = 3;
      },
      NULL },
    { "V=5", 0, [](prec *p) { p->V[0] = 5; }, NULL },
    { "V=1e2;.5;-3.25E-1", 0,
      [](prec *p) {
          // Semicolons separate elements just as commas do, and a number may start with its
          // decimal point.
          p->V[0] = 100;
          p->V[1] = 0.5;
          p->V[2] = -0.325;
      },
      NULL },
    { "r=+.25e+1", 0, [](prec *p) { p->r = 2.5; }, NULL },
    { "r=1e", 0, [](prec *p) { p->r = 1; }, NULL },
    { "V=1e,2E+,3", 0,
      [](prec *p) {
          // An exponent letter with no digits after it is read over, so "1e" is 1 and "2E+" is 2,
          // and the next element still starts in the right place.
          p->V[0] = 1;
          p->V[1] = 2;
          p->V[2] = 3;
      },
      NULL },
    { "r=0x10", 0, [](prec *p) { p->r = 0; }, NULL },
    { "n=-42", 0, [](prec *p) { p->n = -42; }, NULL },
    { "n=+7", 0, [](prec *p) { p->n = 7; }, NULL },
    { "n=12x", 0, [](prec *p) { p->n = 12; }, NULL },
    { "n=abc", -2, NULL, NULL },
    { "n=-", -2, NULL, NULL },
    { "s=1,,2", -2, [](prec *p) { p->s[0] = 1; }, NULL },
    { "s=70000,-3", 0,
      [](prec *p) {
          // The value wraps to 16 bits: 70000 - 65536 = 4464. It is neither refused nor clamped.
          p->s[0] = (int16_t)70000;
          p->s[1] = -3;
      },
      NULL },
    { "s=!", -2, NULL, NULL },
    /* Empty values change nothing, for every kind that reads numbers. */
    { "n= r= V= s=", 0, NULL, NULL },
    { "n=", 0, NULL, NULL },
    { "", 0, NULL, NULL },
    { " \t\n ", 0, NULL, NULL },
    { "name=abcdef", 0, [](prec *p) { memcpy(p->name, "abc", 4); }, NULL },
    { "name=ab", 0, [](prec *p) { memcpy(p->name, "ab", 3); }, NULL },
    { "name=\"a\\\"b\"", 0, [](prec *p) { memcpy(p->name, "a\"b", 4); }, NULL },
    { "name=\"\" r=3", 0,
      [](prec *p) {
          // A quoted empty text does clear the name, whereas "c=" leaves its field as it was.
          p->name[0] = '\0';
          p->r = 3;
      },
      NULL },
    { "name=\"x y\"r=3", 0,
      [](prec *p) {
          // The closing quote ends the value, so the next keyword may follow without a blank.
          memcpy(p->name, "x y", 4);
          p->r = 3;
      },
      NULL },
    { "c=xyz", 0, [](prec *p) { p->c = 'x'; }, NULL },
    { "c=", 0, NULL, NULL },
    { "file=\"a b\"", 0, [](prec *p) { ku_vls_strcpy(&p->file, "a b"); }, NULL },
    { "fname=other", 0, [](prec *p) { ku_vls_strcpy(&p->file, "other"); }, NULL },
    { "file=\"a\\\"b\"", 0, [](prec *p) { ku_vls_strcpy(&p->file, "a\\\"b"); }, NULL },
    { "name=\"abc", -3, NULL, "ku_structparse: keyword 'name'=\" without closing \"\n" },
    { "name=\"ab\\\"", -3, NULL, "ku_structparse: keyword 'name'=\" without closing \"\n" },
    { "r=2 name=\"ab", -3, [](prec *p) { p->r = 2; }, "keyword 'name'=\" without closing" },
    { "r", -2, NULL, "ku_structparse: input keyword 'r' is not followed by '=' in 'r'\n" },
    /* Unknown keywords and refused values warn, dump the record, go on. */
    { "bogus=1 r=2", 0, [](prec *p) { p->r = 2; },
      "WARNING: Keyword 'bogus=1' not recognized.\nCurrent key values:\n" },
    { "r=abc n=3", 0, [](prec *p) { p->n = 3; }, "WARNING: Keyword 'r=abc' not recognized.\n" },
    { "V=1,.,3", 0, [](prec *p) { p->V[0] = 1; }, "WARNING: Keyword 'V=1,.,3' not recognized.\n" },
    { "flags=5", 0, NULL,
      "parse_struct_lookup(flags): unknown format '%x'\n"
      "WARNING: Keyword 'flags=5' not recognized.\nCurrent key values:\n" },
};

class ParseText : public testing::TestWithParam<text_case> {};

TEST_P(ParseText, SetsFieldsAndReports)
{
    const text_case &tc = GetParam();
    // Both start out the same. got goes through the parser and want only through the row's edit,
    // so a store into any other compared field shows as a difference.
    prec got, want;
    struct ku_vls in = KU_VLS_INIT_ZERO;
    prec_init(&got);
    prec_init(&want);
    if (tc.edit)
        tc.edit(&want);
    ku_vls_strcpy(&in, tc.text);
    kt::LogCapture log;
    EXPECT_EQ(tc.rc, ku_structparse(&in, prec_tab, &got, NULL)) << tc.text;
    expect_same(got, want, tc.text);
    // Only part of the log is compared, because a warning is followed by a dump of the record. A
    // row without log text requires complete silence.
    if (tc.log)
        EXPECT_THAT(log.text, HasSubstr(tc.log));
    else
        EXPECT_EQ("", log.text);
    EXPECT_EQ(tc.text, text_of(&in)) << "input must be left unchanged";
    ku_vls_free(&in);
    prec_free(&got);
    prec_free(&want);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseText, testing::ValuesIn(text_cases));

// Parses a plain C string through a temporary ku_vls. base may be null for tables that hold
// absolute addresses.
int parse_text(const char *text, const struct ku_structparse *tab, void *base, void *data = NULL)
{
    struct ku_vls in = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&in, text);
    int rc = ku_structparse(&in, tab, base, data);
    ku_vls_free(&in);
    return rc;
}

TEST(ParseStruct, BangTogglesTheFirstInteger)
{
    prec p;
    prec_init(&p);
    // The field starts at 5: any nonzero value turns into 0, and the second call turns 0 into 1.
    // For the "%i" field s the text parser refuses the same mark with -2.
    EXPECT_EQ(0, parse_text("n=!", prec_tab, &p));
    EXPECT_EQ(0, p.n);
    EXPECT_EQ(0, parse_text("n=!", prec_tab, &p));
    EXPECT_EQ(1, p.n);
    prec_free(&p);
}

TEST(ParseStruct, OverlongValuesStayInTheirFields)
{
    prec p;
    prec_init(&p);
    std::string longtext(10000, 'x');
    // A 1 with 300 zeros times ten to the power -280 is 1e20. The exponent stands after more than
    // 300 characters, so a parser that cut the number short would get another value.
    std::string bignum = "1" + std::string(300, '0') + ".5e-280";
    EXPECT_EQ(0, parse_text(("name=" + longtext + " c=" + longtext + " file=\"" + longtext +
                             "\" r=" + bignum + " V=" + bignum + "," + std::string(400, '7'))
                                .c_str(),
                            prec_tab, &p));
    // Three characters and the terminator fit in name. The guard fields checked next would change
    // if the rest of the 10000 were written past name or c.
    EXPECT_EQ(0, memcmp(p.name, "xxx", 4));
    EXPECT_EQ('G', p.guard1);
    EXPECT_EQ('x', p.c);
    EXPECT_EQ('H', p.guard2);
    // A "%V" field grows as needed, so the full text is kept.
    EXPECT_EQ(longtext, text_of(&p.file));
    EXPECT_DOUBLE_EQ(1e20, p.r);
    EXPECT_DOUBLE_EQ(1e20, p.V[0]);
    // 400 sevens are about 7.8e399, beyond the largest double, so the element becomes infinity.
    EXPECT_EQ(HUGE_VAL, p.V[1]);
    // Only two elements were given; the third keeps its starting value.
    EXPECT_EQ(9, p.V[2]);
    prec_free(&p);
}

TEST(ParseStruct, NullTableIsRefused)
{
    prec p;
    prec_init(&p);
    struct ku_vls in = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&in, "r=1");
    // Refused before anything is stored, so r still has its starting value of 9.
    EXPECT_EQ(-1, ku_structparse(&in, NULL, &p, NULL));
    EXPECT_EQ(9, p.r);
    ku_vls_free(&in);
    prec_free(&p);
}

TEST(ParseStruct, WarningDumpsTheRecordUnderItsTitle)
{
    prec p;
    prec_init(&p);
    kt::LogCapture log;
    // An unknown keyword is not an error for the caller: the result is 0, and the warning is
    // followed by the record in the log printer's form.
    EXPECT_EQ(0, parse_text("zz=1", prec_tab, &p));
    EXPECT_THAT(log.text, HasSubstr("Current key values:\n\tV=9,9,9\n\tr=9\n\tn=5\n"));
    prec_free(&p);
}

/* Hooks: called after the store (also on a malformed integer) with the
 * entry, keyword, base, value and the caller's data. */
struct hook_call {
    // Kept as a pointer so that a test can check which table entry the hook was given.
    const struct ku_structparse *sdp;
    // Copies of the text, so they can be examined after the parser has returned.
    std::string name, value;
    void *base, *data;
    // The value of n as the hook saw it, which tells whether the store came before the call.
    int n_at_call;
};
std::vector<hook_call> hook_calls;

// Reads n through base, so it may be used only in tables that describe a prec, and never with a
// null base.
void record_hook(const struct ku_structparse *sdp, const char *name, void *base, const char *value,
                 void *data)
{
    hook_calls.push_back({ sdp, name, value, base, data, ((prec *)base)->n });
}

// n and num write the same field, but only n has a hook, so num can change the value without
// adding a call to the list.
const struct ku_structparse hooked_tab[] = {
    { "%d", 1, "n", offsetof(prec, n), record_hook, NULL, NULL },
    { "%d", 1, "num", offsetof(prec, n), NULL, NULL, NULL },
    { "%f", 1, "r", offsetof(prec, r), record_hook, NULL, NULL },
    PREC_END
};

TEST(ParseStruct, HookRunsAfterTheStoreWithTheCallersData)
{
    prec p;
    prec_init(&p);
    // Only its address is used, as a unique value for the caller's data; it is never read.
    int token;
    hook_calls.clear();
    // Three items are set but num has no hook, so two calls are expected. n becomes 8, its hook
    // runs, and num then sets 3.
    EXPECT_EQ(0, parse_text("n=8 num=3 r=\"2 5\"", hooked_tab, &p, &token));
    ASSERT_EQ(2u, hook_calls.size());
    EXPECT_EQ(&hooked_tab[0], hook_calls[0].sdp);
    EXPECT_EQ("n", hook_calls[0].name);
    EXPECT_EQ("8", hook_calls[0].value);
    EXPECT_EQ(&p, hook_calls[0].base);
    EXPECT_EQ(&token, hook_calls[0].data);
    // Seeing 8 and not 3 shows that the hook runs straight after its own store, not at the end of
    // the text.
    EXPECT_EQ(8, hook_calls[0].n_at_call);
    // The hook gets the whole value without its quotes, even though r takes only the 2.
    EXPECT_EQ("2 5", hook_calls[1].value);

    hook_calls.clear();
    EXPECT_EQ(-2, parse_text("n=x", hooked_tab, &p, &token));
    ASSERT_EQ(1u, hook_calls.size());
    EXPECT_EQ("x", hook_calls[0].value);
    prec_free(&p);
}

/* Chained tables: a "%p" entry is searched whatever its name, the first
 * match in table order wins, and a bad integer found there is an error. */
const struct ku_structparse sub_tab[] = { { "%d", 1, "n", offsetof(prec, n), NULL, NULL, NULL },
                                          { "%f", 1, "r", offsetof(prec, five), NULL, NULL, NULL },
                                          PREC_END };
// r is in both tables, here for the field r and in sub_tab for five[0], so the field that changes
// tells which entry matched.
const struct ku_structparse chain_tab[] = { { "%f", 1, "r", offsetof(prec, r), NULL, NULL, NULL },
                                            { "%p", 1, "more", KU_STRUCTPARSE_SUBTABLE(sub_tab),
                                              NULL, NULL, NULL },
                                            PREC_END };

TEST(ParseStruct, ChainedTableIsSearchedInOrder)
{
    prec p;
    prec_init(&p);
    // n is not in the first table and is found through the chain, while r matches before the chain
    // is reached.
    EXPECT_EQ(0, parse_text("n=3 r=2", chain_tab, &p));
    EXPECT_EQ(3, p.n);
    EXPECT_EQ(2, p.r);
    EXPECT_EQ(1, p.five[0]) << "r belongs to the first table";
    // The error from the chained table passes through unchanged as -2.
    EXPECT_EQ(-2, parse_text("n=q", chain_tab, &p));
    kt::LogCapture log;
    // The name of a chained entry is not a keyword itself, so it gets the usual warning and a
    // result of 0.
    EXPECT_EQ(0, parse_text("more=1", chain_tab, &p));
    EXPECT_THAT(log.text, HasSubstr("WARNING: Keyword 'more=1' not recognized.\n"));
    prec_free(&p);
}

/* With a null base the offsets are absolute addresses. */
double abs_value;
int32_t abs_count;

TEST(ParseStruct, NullBaseTakesOffsetsAsAddresses)
{
    // Each offset is the full address of a variable, which added to a null base gives that address
    // again.
    const struct ku_structparse abs_tab[] = {
        { "%f", 1, "x", (size_t)(uintptr_t)&abs_value, NULL, NULL, NULL },
        { "%d", 1, "k", (size_t)(uintptr_t)&abs_count, NULL, NULL, NULL },
        PREC_END
    };
    EXPECT_EQ(0, parse_text("x=1.5 k=4", abs_tab, NULL));
    EXPECT_EQ(1.5, abs_value);
    EXPECT_EQ(4, abs_count);
}

/* Broken tables are fatal. */
TEST(ParseStruct, BrokenTablesAreFatal)
{
    // A chained entry must have a count of 1; the 2 trips the assertion before the chained table
    // is searched.
    const struct ku_structparse bad_chain[] = {
        { "%p", 2, "more", KU_STRUCTPARSE_SUBTABLE(sub_tab), NULL, NULL, NULL }, PREC_END
    };
    // Offset 0 is fine with a real record, since it is the first field. With a null base it gives
    // a null address, which is fatal.
    const struct ku_structparse at_zero[] = { { "%f", 1, "r", 0, NULL, NULL, NULL }, PREC_END };
    prec p;
    prec_init(&p);
    std::string message;
    {
        kt::LogCapture log;
        // Calls the lookup for one keyword directly, with name and value already split, so no text
        // parsing is involved.
        EXPECT_TRUE(kt::raises_fatal([&] { parse_struct_lookup(bad_chain, "r", &p, "1", NULL); },
                                     &message));
        EXPECT_THAT(log.text, HasSubstr("KU_ASSERT(sdp->sp_count == 1), failed"));
        EXPECT_EQ("KU_ASSERT failure\n", message);
    }
    {
        kt::LogCapture log;
        EXPECT_TRUE(kt::raises_fatal([&] { parse_struct_lookup(at_zero, "r", NULL, "1", NULL); },
                                     &message));
        EXPECT_EQ("Structure inconsistency detected parsing 'r'\n", log.text);
        EXPECT_EQ("INTERNAL ERROR: encountered NULL address.\n", message);
    }
    prec_free(&p);
}

/* Argument vectors. */
struct argv_case {
    // Names and values in turn, without the closing null, which the test adds.
    std::vector<const char *> argv;
    int rc;
    const char *echo; /* the whole text appended */
    prec_edit edit;
};

// Each pair is echoed with a trailing blank, and a value for several elements gets braces around
// it. On an error the message follows what was echoed so far. Backslashes are not treated as
// escapes here: from a, backslash, quote, b the name keeps the first three characters, where the
// text parser would drop the backslash.
const argv_case argv_cases[] = {
    { { "V", "1 2 3" },
      0,
      "V {1 2 3} ",
      [](prec *p) {
          // One argument carries all three elements, separated by blanks.
          p->V[0] = 1;
          p->V[1] = 2;
          p->V[2] = 3;
      } },
    { { "V", "{1 2 3}" },
      0,
      "V {{1 2 3}} ",
      [](prec *p) {
          // Braces in the argument are skipped when reading but echoed as given, inside the added
          // pair.
          p->V[0] = 1;
          p->V[1] = 2;
          p->V[2] = 3;
      } },
    { { "V", "1 2" },
      1,
      "V not enough values for \"V\" argument: should have 3, only 2 given",
      [](prec *p) {
          // Both given values are stored before the missing third one is noticed.
          p->V[0] = 1;
          p->V[1] = 2;
      } },
    { { "V", "1 x 3" },
      1,
      "V value \"1 x 3\" to argument V isn't a float",
      [](prec *p) { p->V[0] = 1; } },
    { { "r", "4", "n", "-2" },
      0,
      "r 4 n -2 ",
      [](prec *p) {
          // Pairs are handled from left to right, so an error in a later pair leaves the earlier
          // ones set.
          p->r = 4;
          p->n = -2;
      } },
    { { "r", "2.5e1" }, 0, "r 2.5e1 ", [](prec *p) { p->r = 25; } },
    { { "n", "!" }, 0, "n 0 ", [](prec *p) { p->n = 0; } },
    { { "n", "x" }, 1, "n value \"x\" to argument n isn't an integer", NULL },
    { { "n", "" }, 1, "n not enough values for \"n\" argument: should have 1", NULL },
    { { "s", "3\t\n{4" },
      0,
      "s {3\t\n{4} ",
      [](prec *p) {
          // Tabs, line ends and an opening brace all count as separators between elements.
          p->s[0] = 3;
          p->s[1] = 4;
      } },
    { { "s", "1" },
      1,
      "s not enough values for \"s\" argument: should have 2",
      [](prec *p) { p->s[0] = 1; } },
    { { "s", "!" }, 0, "s 0 ", [](prec *p) { p->s[0] = 0; } },
    { { "name", "abcdef" }, 0, "name abc ", [](prec *p) { memcpy(p->name, "abc", 4); } },
    { { "name", "a\\\"b" }, 0, "name a\\\" ", [](prec *p) { memcpy(p->name, "a\\\"", 4); } },
    { { "c", "qrs" }, 0, "c q ", [](prec *p) { p->c = 'q'; } },
    { { "c", "" }, 0, "c \"\" ", [](prec *p) { p->c = '\0'; } },
    { { "file", "a b" }, 0, "file a b ", [](prec *p) { ku_vls_strcpy(&p->file, "a b"); } },
    { { "fname", "z" }, 0, "fname z ", [](prec *p) { ku_vls_strcpy(&p->file, "z"); } },
    { { "bogus", "1", "r", "2" }, 1, "invalid attribute bogus\n", NULL },
    { { "r", "2", "V" },
      1,
      "r 2 not enough values for \"V\" argument: should have 3, only 0 given",
      [](prec *p) { p->r = 2; } },
    { { "n" }, 1, "not enough values for \"n\" argument: should have 1", NULL },
    { { "name" }, 1, "not enough values for \"name\" argument: should be 4", NULL },
    { { "file" }, 1, "not enough values for \"file\" argument: should be 1", NULL },
    { {}, 0, "", NULL },
};

class ParseArgv : public testing::TestWithParam<argv_case> {};

TEST_P(ParseArgv, SetsFieldsAndEchoes)
{
    const argv_case &ac = GetParam();
    prec got, want;
    struct ku_vls out = KU_VLS_INIT_ZERO;
    // The row is const, so a copy takes the closing null. The count passed on is that of the row
    // and leaves the null out. For the empty row this gives a count of 0 with a valid pointer.
    std::vector<const char *> argv = ac.argv;
    argv.push_back(NULL);
    prec_init(&got);
    prec_init(&want);
    if (ac.edit)
        ac.edit(&want);
    EXPECT_EQ(ac.rc,
              ku_structparse_argv(&out, (int)ac.argv.size(), argv.data(), prec_tab, &got, NULL));
    // Compared in full, so the missing trailing blank after an error message is checked as well.
    EXPECT_EQ(ac.echo, text_of(&out));
    expect_same(got, want, ac.echo);
    ku_vls_free(&out);
    prec_free(&got);
    prec_free(&want);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseArgv, testing::ValuesIn(argv_cases));

TEST(ParseStructArgv, RefusesWhatItCannotSet)
{
    // "%x" is a format the log printer accepts but this parser cannot set; "f" lacks the percent
    // sign. The two give different messages.
    const struct ku_structparse odd_tab[] = {
        { "%x", 1, "flags", offsetof(prec, flags), NULL, NULL, NULL },
        { "f", 1, "plain", offsetof(prec, r), NULL, NULL, NULL },
        PREC_END
    };
    prec p;
    prec_init(&p);
    const char *flags[] = { "flags", "5", NULL };
    const char *plain[] = { "plain", "5", NULL };
    struct ku_vls out = KU_VLS_INIT_ZERO;

    EXPECT_EQ(1, ku_structparse_argv(&out, 2, flags, odd_tab, &p, NULL));
    EXPECT_THAT(text_of(&out),
                HasSubstr(" Parse error, unknown format: '%x' for element \"flags\""));
    // The message includes a source position that moves with edits, so only its fixed parts are
    // looked for.
    EXPECT_THAT(text_of(&out), HasSubstr("parse.cpp line:"));
    // A refused format must leave the field alone.
    EXPECT_EQ(0xfu, p.flags);

    // Messages are appended, and the next check compares the whole string.
    ku_vls_trunc(&out, 0);
    EXPECT_EQ(1, ku_structparse_argv(&out, 2, plain, odd_tab, &p, NULL));
    EXPECT_EQ("ku_structparse_argv: unknown format\n", text_of(&out));

    ku_vls_trunc(&out, 0);
    EXPECT_EQ(1, ku_structparse_argv(&out, 2, flags, NULL, &p, NULL));
    EXPECT_EQ("ku_structparse_argv: NULL desc pointer\n", text_of(&out));

    ku_vls_trunc(&out, 0);
    // A null output or a null argument vector means there is nothing to do: the result is 0, with
    // no message, unlike the null table above.
    EXPECT_EQ(0, ku_structparse_argv(NULL, 2, flags, prec_tab, &p, NULL));
    EXPECT_EQ(0, ku_structparse_argv(&out, 2, NULL, prec_tab, &p, NULL));
    EXPECT_EQ("", text_of(&out));
    ku_vls_free(&out);
    prec_free(&p);
}

TEST(ParseStructArgv, HookRunsForEachPairSet)
{
    prec p;
    prec_init(&p);
    int token;
    const char *argv[] = { "n", "4", "r", "x", NULL };
    struct ku_vls out = KU_VLS_INIT_ZERO;
    hook_calls.clear();
    // n is set and its hook runs, then the value x for r is refused and the result is 1. The text
    // parser differs here: it calls the hook for a malformed integer too.
    EXPECT_EQ(1, ku_structparse_argv(&out, 4, argv, hooked_tab, &p, &token));
    ASSERT_EQ(1u, hook_calls.size()) << "no hook for the refused value";
    EXPECT_EQ("n", hook_calls[0].name);
    EXPECT_EQ(&token, hook_calls[0].data);
    EXPECT_EQ(4, hook_calls[0].n_at_call);
    ku_vls_free(&out);
    prec_free(&p);
}

} // namespace
