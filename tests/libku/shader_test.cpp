/*
 * shader_test.cpp: shader text between its key=value and list forms, the
 * run-of-pairs converter, the list reader and the word skipper.
 */
#include "ku/shader.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "parse_test_util.h"

using testing::HasSubstr;

namespace {

// Without rc the helper itself expects success, so a caller that provokes an error has to pass rc.
// prefix is placed in the output first, to show that the conversion appends.
std::string to_list(const char *in, const char *prefix = "", int *rc = nullptr)
{
    struct ku_vls out = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&out, prefix);
    int r = ku_shader_to_list(in, &out);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(0, r) << (in ? in : "(null)");
    std::string s = text_of(&out);
    ku_vls_free(&out);
    return s;
}

// The counterpart of to_list, with the same rule for rc. Note that rc comes before prefix here.
std::string to_key_eq(const char *in, int *rc = nullptr, const char *prefix = "")
{
    struct ku_vls out = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&out, prefix);
    int r = ku_shader_to_key_eq(in, &out);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(0, r) << (in ? in : "(null)");
    std::string s = text_of(&out);
    ku_vls_free(&out);
    return s;
}

/* Pairs that convert both ways. */
struct both_case {
    const char *key_eq;
    const char *list_from_key_eq; /* what ku_shader_to_list makes */
    const char *list;             /* a list form ... */
    const char *key_eq_from_list; /* ... and what ku_shader_to_key_eq makes of it */
};

// The two list columns differ only in blanks: ku_shader_to_list leaves two before the brace of a
// quoted value and one before the closing brace of a stack.
const both_case both_cases[] = {
    { "plastic sh=4 sp=.5", "plastic {sh 4 sp .5}", "plastic {sh 4 sp .5}", "plastic sh=4 sp=.5" },
    { "light", "light", "light", "light" },
    { "stack plastic sh=4; light", "stack {{plastic {sh 4}} {light} }",
      "stack {{plastic {sh 4}} {light}}", "stack plastic sh=4; light" },
    { "envmap cubemap file=x", "envmap {cubemap {file x}}", "envmap {cubemap {file x}}",
      "envmap cubemap file=x" },
    { "plastic v=\"1 2 3\"", "plastic {v  {1 2 3}}", "plastic {v {1 2 3}}", "plastic v=\"1 2 3\"" },
    { "stack envmap cubemap file=x; plastic", "stack {{envmap {cubemap {file x}}} {plastic} }",
      "stack {{envmap {cubemap {file x}}} {plastic}}", "stack envmap cubemap file=x; plastic" },
};

TEST(Shader, ConvertsBothWays)
{
    for (const both_case &bc : both_cases) {
        EXPECT_EQ(bc.list_from_key_eq, to_list(bc.key_eq));
        EXPECT_EQ(bc.key_eq_from_list, to_key_eq(bc.list));
        // Feeds the converter's own output back, with its extra blanks, and not the tidy form from
        // the table.
        EXPECT_EQ(bc.key_eq_from_list, to_key_eq(to_list(bc.key_eq).c_str())) << "round trip";
    }
}

TEST(Shader, KeyEqToList)
{
    // Points that are easy to break: stack and envmap are recognised in any letter case and
    // written in lower case, parameters already in braces are not wrapped again, a blank after the
    // last value is kept, and a name without = gets no value.
    const struct {
        const char *in, *want;
    } cases[] = {
        { "  plastic   sh=4  ", "plastic {sh 4 }" },
        { "plastic", "plastic" },
        { "plastic   ", "plastic" },
        { "Stack a; b", "stack {{a} {b} }" },
        { "ENVMAP light", "envmap {light}" },
        { "stack", "stack {}" },
        { "plastic {sh=4 sp=.5}", "plastic {sh 4 sp .5}" },
        { "plastic txt=\"a b\"", "plastic {txt  {a b}}" },
        { "plastic a=\"\" b=1", "plastic {a  {} b 1}" },
        { "plastic t=\"say \\\"hi\\\"\"", "plastic {t  {say \\\"hi\\\"}}" },
        { "plastic sh", "plastic {sh }" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, to_list(c.in)) << c.in;
    // Null input succeeds and adds nothing.
    EXPECT_EQ("", to_list(nullptr));
    EXPECT_EQ("x plastic {sh 4}", to_list("plastic sh=4", "x ")) << "appends";
}

TEST(Shader, UnclosedQuoteStopsAtTheEndWithBalancedBraces)
{
    // The quote is left open after some text, right after it opens, and after an escaped quote
    // that must not count as the closing one.
    const char *texts[] = { "glass ri=\"1.3", "glass ri=\"", "glass ri=\"a\\\"" };
    for (const char *t : texts) {
        std::string list = to_list(t);
        // Balanced braces make the result read as two elements, the shader name and its
        // parameters. The parameters in turn must be two, ri and its value.
        EXPECT_EQ(2, parse_list_length(list.c_str())) << list;
        char *params = parse_list_elem(list.c_str(), 1);
        ASSERT_NE(nullptr, params) << list;
        EXPECT_EQ(2, parse_list_length(params)) << list;
        // parse_list_elem returns allocated text that the caller has to free.
        ku_free(params, "test");
    }
    EXPECT_EQ("glass {ri  {1.3}}", to_list("glass ri=\"1.3"));
}

TEST(Shader, ListToKeyEq)
{
    EXPECT_EQ("plastic", to_key_eq("plastic {}"));
    EXPECT_EQ("plastic sh", to_key_eq("plastic {sh}"));
    // A value with blanks is put in quotes, and its inner braces are kept.
    EXPECT_EQ("plastic a=\"x {y z}\"", to_key_eq("plastic {a {x {y z}}}"));
    // Text already in the output gets a separating blank here. ku_shader_to_list adds none, which
    // is why its test above passes the prefix "x " with its own.
    EXPECT_EQ("x light", to_key_eq("light", nullptr, "x"));
    EXPECT_EQ("x plastic sh=4", to_key_eq("plastic {sh 4}", nullptr, "x"));
    EXPECT_EQ("", to_key_eq(nullptr));
    EXPECT_EQ("", to_key_eq("   "));
}

TEST(Shader, MalformedListsAreRejected)
{
    const struct {
        const char *in;
        const char *out; /* appended before the error */
        const char *log;
    } cases[] = {
        { "a b c", "", "ERROR: expecting exactly two shader parameters (not 3)!!\n\ta b c\n" },
        { "plastic {a b c}", "plastic",
          "ERROR: shader parameters must be even numbered! (key value pairings)\n\ta b c\n" },
        { "plastic {sh 4", "",
          "Error in list (uneven braces?): plastic {sh 4\nERROR: failed to parse valid shader parameters\n" },
    };
    for (const auto &c : cases) {
        kt::LogCapture log;
        int rc = 0;
        // Output written before the error stays: in the second case the name plastic is already
        // there when the three parameters turn out to be an odd number.
        std::string out = to_key_eq(c.in, &rc);
        EXPECT_EQ(1, rc) << c.in;
        EXPECT_EQ(c.out, out) << c.in;
        EXPECT_THAT(log.text, HasSubstr(c.log)) << c.in;
    }
}

/* Whatever key=value text a list is written as must read back as that
 * list: once written, writing again gives the same text. */
TEST(Shader, KeyEqWritingReadsBackTheSame)
{
    // In the texts with control bytes the literal is split before "file" because a hex escape
    // takes as many hex digits as follow, so \x1f would swallow the f.
    const char *texts[] = {
        "plastic a=\"\" b=1",
        "plastic file=\"\"",
        "plastic x=\"\" y",
        "glass t=tre.top<\"r_sph\" meth=0",
        "plastic v=\"a {b c}\" w=x\\y",
        /* stored by a version 4 record with control bytes in front */
        "CCCCCCCC \x01\x0b\x0c\x04\x1f" "file=\"\" tre.top<\"r_sph\" meth=0",
        "CCCCCCCCC  \x01\x0b\x0c\x04\x1f" "file=\"\" tre.top=\"r_est\"hm ph=0",
        "CCCCCCCCC  \x01\x0b\x0c\x04\x1f" "file=\"\" tre.",
    };
    for (const char *t : texts) {
        kt::LogCapture log;
        int rc = 0;
        // The first pass may tidy the text, so its result is compared with the second pass and not
        // with t.
        std::string once = to_key_eq(to_list(t).c_str(), &rc);
        // Refusing a damaged text is an accepted outcome, but text that was written once has to
        // convert again without an error.
        if (rc != 0)
            continue; /* refused: nothing is written */
        std::string twice = to_key_eq(to_list(once.c_str()).c_str(), &rc);
        EXPECT_EQ(0, rc) << t << "\n" << log.text;
        EXPECT_EQ(once, twice) << t;
    }
    // An empty value is written as a pair of quotes, so that a still has a value when the text is
    // read back.
    EXPECT_EQ("plastic a=\"\" b=1", to_key_eq("plastic {a {} b 1}"));
}

TEST(Shader, PairsKeyEqCannotCarryAreRefused)
{
    // An empty name, a name with a blank, and values with a bare quote would not read back as the
    // same pair, so the conversion returns 1 instead of writing them.
    const struct {
        const char *in, *log;
    } cases[] = {
        { "plastic {{} x}", "ERROR: shader parameter name '' cannot be written as key=value\n" },
        { "plastic {{a b} x}",
          "ERROR: shader parameter name 'a b' cannot be written as key=value\n" },
        { "plastic {k {a \"b c}}",
          "ERROR: shader parameter k value 'a \"b c' cannot be written as key=value\n" },
        { "plastic {k \"}", "ERROR: shader parameter k value '\"' cannot be written as key=value\n" },
    };
    for (const auto &c : cases) {
        kt::LogCapture log;
        int rc = 0;
        to_key_eq(c.in, &rc);
        EXPECT_EQ(1, rc) << c.in;
        // The complete log is compared, so one refused pair must produce exactly one message.
        EXPECT_EQ(c.log, log.text) << c.in;
    }
}

TEST(Shader, DeepNestingIsRefusedNotRecursedInto)
{
    // 5000 levels is far beyond the limit of 64. Without a limit, input like this could exhaust
    // the stack, as each level would mean another nested call.
    std::string key_eq, list;
    for (int i = 0; i < 5000; i++) {
        key_eq += "envmap ";
        list += "envmap {";
    }
    key_eq += "light";
    // The closing braces match the opening ones, so the list is well formed and its depth is the
    // reason for the refusal.
    list += "light" + std::string(5000, '}');
    kt::LogCapture log;
    int rc = 0;
    to_list(key_eq.c_str(), "", &rc);
    EXPECT_EQ(1, rc);
    to_key_eq(list.c_str(), &rc);
    EXPECT_EQ(1, rc);
    EXPECT_THAT(log.text, HasSubstr("ERROR: shaders nested deeper than 64 levels\n"));

    /* Well within the limit, nesting converts. */
    EXPECT_EQ("envmap {envmap {envmap {light}}}", to_list("envmap envmap envmap light"));
    EXPECT_EQ("envmap envmap envmap light", to_key_eq("envmap {envmap {envmap {light}}}"));
}

TEST(Shader, KeyEqToKeyValStopsAfterSemicolon)
{
    struct ku_vls out = KU_VLS_INIT_ZERO;
    const char *text = "sh=4 sp=.5; light";
    const char *next = text;
    EXPECT_EQ(0, ku_key_eq_to_key_val(text, &next, &out));
    EXPECT_EQ("sh 4 sp .5 ", text_of(&out));
    // The semicolon is at index 10, so next points just behind it, at the blank before "light". A
    // caller can continue from there with the next shader of a stack.
    EXPECT_EQ(text + 11, next);

    // The converter appends, so the output is emptied between calls.
    ku_vls_trunc(&out, 0);
    EXPECT_EQ(0, ku_key_eq_to_key_val("a=1", &next, &out));
    EXPECT_EQ("a 1", text_of(&out));
    // A null next tells the caller that the text ended without a semicolon.
    EXPECT_EQ(nullptr, next);

    ku_vls_trunc(&out, 0);
    // The semicolon inside the quotes belongs to the value; the one after the closing quote ends
    // the run.
    EXPECT_EQ(0, ku_key_eq_to_key_val("a=\"x;y\";b=2", &next, &out));
    EXPECT_EQ("a  {x;y}", text_of(&out));
    EXPECT_STREQ("b=2", next);

    // Both output arguments are required: a null for either gives -1.
    EXPECT_EQ(-1, ku_key_eq_to_key_val("a=1", nullptr, &out));
    EXPECT_EQ(-1, ku_key_eq_to_key_val("a=1", &next, nullptr));
    ku_vls_free(&out);
}

// elems must hold exactly length entries, because the test takes its size as the first index past
// the end.
struct list_case {
    const char *text;
    int length;
    std::vector<const char *> elems;
};

TEST(ParseList, LengthAndElements)
{
    // An element loses its outer braces and the blanks just inside them but keeps its backslashes.
    // An escaped blank does not separate and an escaped brace does not close. A brace starts a new
    // element even without a blank, so a{b}c has three.
    const list_case cases[] = {
        { "{x} y", 2, { "x", "y" } },
        { "{a b} c {d}", 3, { "a b", "c", "d" } },
        { "a\\ b c", 2, { "a\\ b", "c" } },
        { "{ a b }", 1, { "a b" } },
        { "{}", 1, { "" } },
        { "{   }", 1, { "" } },
        { "{a {b c}} d", 2, { "a {b c}", "d" } },
        { "{a\\ }", 1, { "a\\ " } },
        { "a{b}c", 3, { "a", "b", "c" } },
        { "{a\\}b} c", 2, { "a\\}b", "c" } },
        { " \t\n", 0, {} },
        { "", 0, {} },
    };
    for (const list_case &lc : cases) {
        EXPECT_EQ(lc.length, parse_list_length(lc.text)) << lc.text;
        // The loop goes one step past the last element, where null is expected. For an empty list
        // that is index 0.
        for (size_t i = 0; i <= lc.elems.size(); i++) {
            char *e = parse_list_elem(lc.text, (int)i);
            if (i == lc.elems.size()) {
                EXPECT_EQ(nullptr, e) << lc.text << " past the end";
            } else {
                ASSERT_NE(nullptr, e) << lc.text << " element " << i;
                EXPECT_STREQ(lc.elems[i], e) << lc.text << " element " << i;
            }
            if (e)
                ku_free(e, "test");
        }
    }
    EXPECT_EQ(0, parse_list_length(nullptr));
    EXPECT_EQ(nullptr, parse_list_elem(nullptr, 0));
    EXPECT_EQ(nullptr, parse_list_elem("a b", -1));
}

TEST(ParseList, MissingClosingBrace)
{
    kt::LogCapture log;
    // The unclosed element still counts towards the length, but asking for it gives null. The two
    // calls together log the complaint once.
    EXPECT_EQ(2, parse_list_length("a {b {c}"));
    EXPECT_EQ(nullptr, parse_list_elem("a {b {c}", 1));
    EXPECT_EQ("Error in list (uneven braces?): a {b {c}\n", log.text);
    // An element in front of the unclosed brace can still be read.
    char *e = parse_list_elem("a {b {c}", 0);
    EXPECT_STREQ("a", e);
    ku_free(e, "test");
}

TEST(NextToken, SkipsTheWordAndTheSpaceAfterIt)
{
    const char *t = "ab  cd";
    // Two letters and two blanks are skipped, which leads to the c at index 4.
    EXPECT_EQ(t + 4, ku_next_token(t));
    const char *u = "ab";
    // With no further word the result points at the terminating NUL and is not null.
    EXPECT_EQ(u + 2, ku_next_token(u));
    const char *v = "  cd";
    // Text that starts with a blank has no word to skip, so just the blanks are passed over and cd
    // is not lost.
    EXPECT_EQ(v + 2, ku_next_token(v));
    const char *w = "1.5\t\n2 3";
    // Tab and newline count as space: three characters of the number and two of space give 5.
    EXPECT_EQ(w + 5, ku_next_token(w));
    EXPECT_EQ(nullptr, ku_next_token(nullptr));
}

} // namespace
