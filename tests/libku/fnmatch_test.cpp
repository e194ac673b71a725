// ku_fnmatch over a table of patterns, names and flags.
#include <gtest/gtest.h>

#include <string>

#include "ku/fnmatch.h"

namespace {

const int NOESC = KU_FNMATCH_NOESCAPE, PATH = KU_FNMATCH_PATHNAME, PERIOD = KU_FNMATCH_PERIOD,
          FOLD = KU_FNMATCH_CASEFOLD;

TEST(Fnmatch, PatternTable)
{
    static const std::string sixty_a(60, 'a');
    const struct {
        const char *pattern, *name;
        int flags, result;
    } cases[] = {
        { "*.txt", "a.txt", 0, 0 },
        { "*.txt", ".txt", 0, 0 },
        { "*.txt", ".txt", PERIOD, 1 },
        { ".*", ".txt", PERIOD, 0 },
        { "?txt", ".txt", PERIOD, 1 },
        { "[.]txt", ".txt", PERIOD, 1 },
        { "a?c", "abc", 0, 0 },
        { "a?c", "ac", 0, 1 },
        { "a/*", "a/b", PATH, 0 },
        { "a/*", "a/b/c", PATH, 1 },
        { "*", "a/b", PATH, 1 },
        { "*", "a/b", 0, 0 },
        { "a?b", "a/b", PATH, 1 },
        { "a[/]b", "a/b", PATH, 1 },
        { "a[/]b", "a/b", 0, 0 },
        { "*/b", "a/b", PATH, 0 },
        { "*/b", "ab", PATH, 1 },
        { "*/*", "a/.b", PATH | PERIOD, 1 },
        { "*/.*", "a/.b", PATH | PERIOD, 0 },
        { "*/x", "a/.b/x", PATH | PERIOD, 1 },
        { "[a-c]x", "bx", 0, 0 },
        { "[a-c]x", "dx", 0, 1 },
        { "[!a-c]x", "dx", 0, 0 },
        { "[^a-c]x", "bx", 0, 1 },
        { "[[:digit:]]", "7", 0, 0 },
        { "[[:digit:]]", "x", 0, 1 },
        { "[[:alpha:][:digit:]]z", "Qz", 0, 0 },
        { "[[:space:]]", "\t", 0, 0 },
        { "[[:xdigit:]]", "F", 0, 0 },
        { "[]a]", "]", 0, 0 },
        { "[!]a]", "]", 0, 1 },
        { "[a-]", "-", 0, 0 },
        { "[abc", "[abc", 0, 0 }, // unterminated: "[" is literal
        { "[abc", "a", 0, 1 },
        { "[\\]]", "]", 0, 0 },
        { "\\*", "*", 0, 0 },
        { "\\*", "x", 0, 1 },
        { "\\*", "\\x", NOESC, 0 }, // backslash literal, then the star matches x
        { "\\*", "*", NOESC, 1 },
        { "a\\", "a\\", 0, 0 }, // trailing backslash matches a backslash
        { "ABC", "abc", FOLD, 0 },
        { "ABC", "abc", 0, 1 },
        { "[A-C]x", "bx", FOLD, 0 },
        { "", "", 0, 0 },
        { "", "a", 0, 1 },
        { "***", "", 0, 0 },
        { "a*b*c", "aXbYc", 0, 0 },
        { "a*b*c", "aXbYd", 0, 1 },
        { "*a*a*a*a*a*a*a*a*a*a*b", sixty_a.c_str(), 0, 1 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ku_fnmatch(c.pattern, c.name, c.flags), c.result)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\" flags " << c.flags;
}

TEST(Fnmatch, UnknownClassIsLoggedAndBracketTakenLiterally)
{
    testing::internal::CaptureStderr();
    // "[" literal, then the bracket "[:bogus:]", then a literal "]".
    EXPECT_EQ(ku_fnmatch("[[:bogus:]]", "[b]", 0), 0);
    EXPECT_EQ(ku_fnmatch("[[:bogus:]]", "b", 0), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unknown character class type: bogus\n"), std::string::npos) << err;
}

TEST(Fnmatch, ManyStarsOnLongNamesStayFast)
{
    // Without pruning this is a combinatorial search over the name.
    std::string pat;
    for (int i = 0; i < 30; i++)
        pat += "*a";
    pat += "*b";
    std::string name(3000, 'a');
    EXPECT_EQ(ku_fnmatch(pat.c_str(), name.c_str(), 0), 1);
    name += "b";
    EXPECT_EQ(ku_fnmatch(pat.c_str(), name.c_str(), 0), 0);
}

TEST(Fnmatch, ExhaustedBudgetIsNoMatch)
{
    // A literal pattern longer than the budget: even the identical name
    // cannot be confirmed within it.
    std::string s(20000, 'x');
    EXPECT_EQ(ku_fnmatch(s.c_str(), s.c_str(), 0), 1);
    std::string shorter(9000, 'x');
    EXPECT_EQ(ku_fnmatch(shorter.c_str(), shorter.c_str(), 0), 0);
    EXPECT_EQ(ku_fnmatch(nullptr, "a", 0), 1);

    // Every "*" nests one trial; a pattern of very many stars must end in a
    // plain no, not in a stack overflow.
    std::string stars, name;
    for (int i = 0; i < 200000; i++) {
        stars += "*a";
        name += "a";
    }
    EXPECT_EQ(ku_fnmatch(stars.c_str(), name.c_str(), 0), 1);
    EXPECT_EQ(ku_fnmatch("*a*a*a", "aaa", 0), 0);
}

} // namespace
