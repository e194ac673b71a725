/*
 * Tests of the working-directory query with its fallbacks, the clock and
 * the process id.
 */
#include <limits.h>
#include <time.h>

#include "files_test_util.h"
#include "ku/file.h"
#include "ku/malloc.h"
#include "ku/prog.h"

TEST(Getcwd, NewBufferOrCallersBounded)
{
    char sys[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(sys, sizeof(sys)));

    char *owned = ku_getcwd(nullptr, 0);
    ASSERT_NE(nullptr, owned);
    EXPECT_STREQ(sys, owned);
    ku_free(owned, "test");

    char small[4];
    EXPECT_EQ(small, ku_getcwd(small, sizeof(small)));
    EXPECT_EQ(std::string(sys).substr(0, 3), small);
}

TEST(Getcwd, RemovedDirectoryFallsBackToPwdThenDot)
{
    files_tmpdir t;
    std::string gone = t / "gone", other = t / "other";
    ASSERT_EQ(0, mkdir(gone.c_str(), 0755));
    ASSERT_EQ(0, mkdir(other.c_str(), 0755));
    files_chdir cd(gone);
    ASSERT_EQ(0, rmdir(gone.c_str()));

    char buf[KU_MAXPATHLEN];
    files_env env;
    env.set("PWD", nullptr);
    EXPECT_STREQ(".", ku_getcwd(buf, sizeof(buf)));
    env.set("PWD", "");
    EXPECT_STREQ(".", ku_getcwd(buf, sizeof(buf)));
    env.set("PWD", gone.c_str());
    EXPECT_STREQ(".", ku_getcwd(buf, sizeof(buf)));
    env.set("PWD", other.c_str());
    EXPECT_EQ(other, ku_getcwd(buf, sizeof(buf)));
}

TEST(Gettime, MicrosecondsOfTheSystemClock)
{
    /* Bracket with the precise clock: time() reads a coarse clock that can
     * run ahead of it near a second boundary. */
    struct timespec before, after;
    clock_gettime(CLOCK_REALTIME, &before);
    int64_t us = ku_gettime();
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(us, (int64_t)before.tv_sec * 1000000 + before.tv_nsec / 1000);
    EXPECT_LE(us, (int64_t)after.tv_sec * 1000000 + after.tv_nsec / 1000);
}

TEST(ProcessId, IsThisProcess)
{
    EXPECT_EQ((int)getpid(), ku_process_id());
}
