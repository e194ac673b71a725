// ku_getopt over tables of argument vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ku/getopt.h"

namespace {

// Runs a whole scan and records each result as "c" or "c=arg", then the
// index where the options ended.
std::vector<std::string> scan(std::vector<std::string> args, const char *optstring,
                              int *endind = nullptr)
{
    // ku_getopt takes char pointers, so argv points into the strings of args. args is this
    // function's own copy and isn't resized below, which keeps the pointers valid for the whole
    // loop.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(&a[0]);
    // The closing null matches what main receives. It isn't counted in the argc passed below,
    // which is args.size().
    argv.push_back(nullptr);
    // The scan position is global state, so each run has to go back to 1, the word after the
    // program name.
    ku_optind = 1;
    ku_opterr = 0;
    std::vector<std::string> out;
    int c;
    while ((c = ku_getopt((int)args.size(), argv.data(), optstring)) != -1) {
        std::string s(1, (char)c);
        // An error result carries the offending letter, so "-b" without its argument is recorded
        // as "?b".
        if (c == '?')
            s += std::string(1, (char)ku_optopt);
        else if (ku_optarg)
            s += "=" + std::string(ku_optarg);
        out.push_back(s);
        // A scanner that never returned -1 would loop for good; after 51 results the loop ends and
        // the comparison fails instead.
        if (out.size() > 50)
            break;
    }
    if (endind)
        *endind = ku_optind;
    ku_opterr = 1;
    return out;
}

TEST(Getopt, ScansTable)
{
    // With "c::" the argument is optional: "-c -x" gives "c=-x" because x is no option letter,
    // while in "-c -a" the a is one, so c stays bare. The same test decides for "b:", where "-5"
    // is taken as an argument but "-a" gives "?b". An unknown letter drops the rest of its word,
    // so "-xa" yields "?x" alone and the "a" comes from the next word.
    const struct {
        std::vector<std::string> args;
        const char *optstring;
        std::vector<std::string> expect;
        int endind;
    } cases[] = {
        { { "prog", "-a", "-b", "5", "-c", "-x" }, "ab:c::", { "a", "b=5", "c=-x" }, 6 },
        { { "prog", "-c", "-a" }, "ab:c::", { "c", "a" }, 3 },
        { { "prog", "-c", "-" }, "ab:c::", { "c" }, 2 },
        { { "prog", "-cval", "file" }, "ab:c::", { "c=val" }, 2 },
        { { "prog", "-ab7", "rest" }, "ab:c::", { "a", "b=7" }, 2 },
        { { "prog", "-b", "-5" }, "ab:", { "b=-5" }, 3 },
        { { "prog", "-b", "-a" }, "ab:", { "?b", "a" }, 3 },
        { { "prog", "-b" }, "ab:", { "?b" }, 2 },
        { { "prog", "-b", "-" }, "ab:", { "?b" }, 2 },
        { { "prog", "-xa", "-a" }, "ab:", { "?x", "a" }, 3 },
        { { "prog", "-:" }, "a:", { "?:" }, 2 },
        { { "prog", "-aa", "--", "-a" }, "a", { "a", "a" }, 3 },
        { { "prog", "file", "-a" }, "a", {}, 1 },
        { { "prog", "-", "-a" }, "a", {}, 1 },
        { { "prog" }, "a", {}, 1 },
    };
    for (const auto &c : cases) {
        int endind = 0;
        EXPECT_EQ(scan(c.args, c.optstring, &endind), c.expect)
            << c.args.size() << " " << c.optstring;
        EXPECT_EQ(endind, c.endind);
    }
}

TEST(Getopt, ReportsErrorsOnStderr)
{
    // The first word holds an unknown letter and the last one an option whose argument is absent,
    // so two calls give '?' and the third reports the end.
    std::vector<std::string> args = { "prog", "-x", "-b" };
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(&a[0]);
    ku_optind = 1;
    ku_opterr = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ku_getopt(3, argv.data(), "b:"), '?');
    EXPECT_EQ(ku_getopt(3, argv.data(), "b:"), '?');
    EXPECT_EQ(ku_getopt(3, argv.data(), "b:"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog: illegal option -- x\nprog: option requires an argument -- b\n");
}

} // namespace
