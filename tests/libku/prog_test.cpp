/*
 * prog_test.cpp: the program's base name, full path and the working
 * directory recorded at load.
 */
#include "ku/prog.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "core_test_util.h"
#include "ku/malloc.h"

namespace {

// Checks the recorded program name, the executable's path and the working directory noted at load.
// The name is process-wide state, so the fixture clears it after each of its tests with a null
// name. The case that empties the C library's own name runs in a child process, where the change
// cannot reach other tests.
class ProgName : public testing::Test {
  protected:
    void TearDown() override
    {
        ku_setprogname(nullptr);
    }
};

TEST_F(ProgName, BaseNameOfTheRecordedPath)
{
    struct {
        const char *set;
        const char *name;
    } cases[] = {
        { "/usr/local/bin/prog", "prog" },
        { "prog", "prog" },
        { "./tools/raytrace", "raytrace" },
        { "a/b/", "b" },
        { "/", "(Korvid)" },
        { "//", "(Korvid)" },
        { ".", "(Korvid)" },
    };
    for (const auto &c : cases) {
        ku_setprogname(c.set);
        EXPECT_STREQ(c.name, ku_getprogname()) << c.set;
    }
}

TEST_F(ProgName, DefaultsToTheRuntimesName)
{
    ku_setprogname("elsewhere");
    // An empty name discards the earlier one, so the lookup falls back to the name of the running
    // test binary.
    ku_setprogname("");
    EXPECT_STREQ("test_libku", ku_getprogname());
    const char *a = ku_getprogname();
    EXPECT_EQ(a, ku_getprogname()) << "one process-wide buffer";
}

void print_name_without_runtime_path(void *)
{
    // With this emptied and nothing recorded, only the built-in default is left. The parent reads
    // the answer from the child's standard output.
    program_invocation_name = (char *)"";
    fputs(ku_getprogname(), stdout);
}

TEST_F(ProgName, NoRecordedPathGivesTheDefault)
{
    core_child r = core_run_child(print_name_without_runtime_path, nullptr);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("(Korvid)", r.out);
}

TEST(ProgPath, FullPathIsTheExecutable)
{
    const char *p = ku_argv0_full_path();
    ASSERT_EQ('/', p[0]) << p;
    EXPECT_EQ(0, access(p, X_OK));
    std::string s(p);
    // "/test_libku" is 11 characters long; including the slash rules out a longer file name with
    // the same ending.
    EXPECT_EQ("/test_libku", s.substr(s.size() - 11));
}

TEST(ProgCwd, InitialDirectoryIsTheOneAtLoad)
{
    char now[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(now, sizeof(now)));

    char *fresh = ku_getcwd_initial(nullptr, 0);
    EXPECT_STREQ(now, fresh); /* no test chdirs in this process */
    ku_free(fresh, "alloc ku_getcwd");

    char small[4];
    EXPECT_EQ(small, ku_getcwd_initial(small, sizeof(small)));
    EXPECT_EQ(std::string(now).substr(0, 3), small);

    /* Changing directory later does not change the recorded one. */
    core_tmpdir d;
    ASSERT_EQ(0, chdir(d.path.c_str()));
    char again[2048];
    ku_getcwd_initial(again, sizeof(again));
    // Goes back before the comparison, since the directory is shared by the whole process.
    ASSERT_EQ(0, chdir(now));
    EXPECT_STREQ(now, again);
}

} // namespace
