/*
 * Tests of the command search along PATH and in system locations.
 */
#include "files_test_util.h"
#include "ku/file.h"
#include "ku/prog.h"

// Each test starts with three empty directories, sets PATH through path() and puts files only
// where the search should or should not find them, so an expected result names the directory that
// won.
struct Which : ::testing::Test {
    files_tmpdir t;
    files_env env;
    std::string d1, d2, d3;
    void SetUp() override
    {
        d1 = t / "d1";
        d2 = t / "d2";
        d3 = t / "d3";
        for (const auto &d : { d1, d2, d3 })
            ASSERT_EQ(0, mkdir(d.c_str(), 0755));
    }
    void path(const std::string &value)
    {
        env.set("PATH", value.c_str());
    }
};

TEST_F(Which, FirstElementHoldingTheCommand)
{
    // d1 stays empty, so the hit in d2 shows that a miss moves on to the next element and that the
    // search stops before d3.
    ASSERT_TRUE(files_write(d2 + "/tool", "x"));
    ASSERT_TRUE(files_write(d3 + "/tool", "x"));
    path(d1 + ":" + d2 + ":" + d3);
    const char *r = ku_which("tool");
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(d2 + "/tool", r);
    EXPECT_EQ(nullptr, ku_which("absent"));
}

TEST_F(Which, EmptyElementMeansTheCurrentDirectory)
{
    ASSERT_TRUE(files_write(d1 + "/tool", "x"));
    ASSERT_TRUE(files_write(d2 + "/tool", "x"));
    files_chdir cd(d1);
    path(":" + d2);
    ASSERT_NE(nullptr, ku_which("tool"));
    EXPECT_STREQ("./tool", ku_which("tool"));
    // The empty element now comes last, so d2 wins although the current directory d1 also holds a
    // tool.
    path(d2 + ":");
    EXPECT_EQ(d2 + "/tool", ku_which("tool"));
}

TEST_F(Which, OneBufferRewrittenByEachCall)
{
    ASSERT_TRUE(files_write(d1 + "/one", "x"));
    ASSERT_TRUE(files_write(d1 + "/two", "x"));
    path(d1);
    const char *a = ku_which("one");
    const char *b = ku_which("two");
    // The pointers are compared, not the texts: the second call overwrites the first result, so a
    // caller that keeps one must copy it.
    EXPECT_EQ(a, b);
    EXPECT_EQ(d1 + "/two", a);
}

TEST_F(Which, PathsGivenAndRefusals)
{
    std::string tool = d3 + "/tool";
    ASSERT_TRUE(files_write(tool, "x"));
    path(d1);
    // d3 is not on PATH; a name that already holds a path is returned as given.
    EXPECT_EQ(tool, ku_which(tool.c_str()));
    EXPECT_EQ(nullptr, ku_which(nullptr));
    EXPECT_EQ(nullptr, ku_which(""));
    EXPECT_EQ(nullptr, ku_which(std::string(3000, 'c').c_str()));
    env.set("PATH", nullptr);
    EXPECT_EQ(nullptr, ku_which("tool"));
}

TEST_F(Which, TracesUnderThePathsDebugBit)
{
    path(d1);
    files_log log(KU_DEBUG_PATHS);
    EXPECT_EQ(nullptr, ku_which("absent"));
    EXPECT_EQ(1u, log.count("ku_which: [absent]\n"));
    EXPECT_EQ(1u, log.count("PATH is " + d1 + "\n"));
    EXPECT_EQ(1u, log.count("no absent in " + d1 + "\n"));
    env.set("PATH", nullptr);
    ku_which("absent");
    EXPECT_EQ(1u, log.count("PATH is NULL\n"));
}

/* A candidate too long for the result buffer is passed over; cut short it
 * would name another, existing file. */
TEST_F(Which, OverlongCandidateIsNotCut)
{
    std::string deep = d1;
    while (deep.size() < 1900) {
        deep += "/" + std::string(100, 'd');
        ASSERT_EQ(0, mkdir(deep.c_str(), 0755));
    }
    // The 1 is for the slash. With deep at 1950 characters keep is 96, so the directory, slash and
    // kept part fill 2047 exactly and "tail" overruns them by 4.
    size_t keep = 2047 - deep.size() - 1; /* characters of the command that fit */
    std::string cmd = std::string(keep, 'c') + "tail";
    ASSERT_TRUE(files_write(deep + "/" + cmd.substr(0, keep), "x"));
    path(deep);
    EXPECT_EQ(nullptr, ku_which(cmd.c_str()));
}

TEST_F(Which, OverlongPathValue)
{
    ASSERT_TRUE(files_write(d1 + "/tool", "x"));
    std::string filler(40000, 'p');
    path("/" + filler);
    EXPECT_EQ(nullptr, ku_which("tool"));
    /* The element cut by the copy's limit is dropped, the others searched. */
    path(d2 + ":" + d1 + ":/" + filler);
    // d2 is searched first and holds nothing, so the hit in d1 shows that the search goes on past
    // a miss even when the value is overlong.
    EXPECT_EQ(d1 + "/tool", ku_which("tool"));
}

TEST_F(Which, WhereisSystemLocationsThenCurrentDirectory)
{
    const char *sh = ku_whereis("sh");
    ASSERT_NE(nullptr, sh);
    EXPECT_TRUE(std::string(sh) == "/usr/bin/sh" || std::string(sh) == "/bin/sh") << sh;

    files_chdir cd(d1);
    ASSERT_TRUE(files_write("korvid-private-tool", "x"));
    EXPECT_STREQ("./korvid-private-tool", ku_whereis("korvid-private-tool"));
    EXPECT_EQ(nullptr, ku_whereis("korvid-absent-tool"));
    EXPECT_EQ(nullptr, ku_whereis(nullptr));
    // Addresses are compared here: the two functions must not hand out the same buffer.
    EXPECT_NE(ku_whereis("korvid-private-tool"), ku_which("sh"));
}
