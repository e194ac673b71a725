/*
 * plat_proc_test.cpp: the portable process layer against the C library:
 * error texts, the perror form, and presence versus existence of paths.
 */
#include "libku/plat_proc.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "core_test_util.h"

namespace {

// Compares the ku_plat_* calls with what the C library and the system report for the same errors,
// paths and process. Each test prepares its own input, such as an errno value or a dangling link,
// and relies on no other test.
TEST(PlatProc, ErrorTextMatchesTheCLibrary)
{
    for (int err : { ENOENT, EACCES, EEXIST, EINVAL }) {
        char buf[256];
        ku_plat_strerror(err, buf, sizeof(buf));
        EXPECT_STREQ(strerror(err), buf) << err;
    }
    char tiny[4];
    // Four bytes hold three characters and the terminator, so the text must be cut and still end
    // properly.
    ku_plat_strerror(ENOENT, tiny, sizeof(tiny));
    EXPECT_EQ(std::string(strerror(ENOENT)).substr(0, 3), tiny);
}

TEST(PlatProc, PerrorWritesLabelAndTextAndKeepsErrno)
{
    errno = EEXIST;
    testing::internal::CaptureStderr();
    ku_plat_perror("write failed");
    EXPECT_EQ(std::string("write failed: ") + strerror(EEXIST) + "\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(EEXIST, errno);
}

TEST(PlatProc, DanglingLinkIsPresentButDoesNotExist)
{
    core_tmpdir d;
    std::string link = d.path + "/dangling";
    ASSERT_EQ(0, symlink("nowhere", link.c_str()));
    // The link itself is there, so it is present; the existence check follows it to a missing
    // target and gives 0.
    EXPECT_EQ(1, ku_plat_path_present(link.c_str()));
    EXPECT_EQ(0, ku_plat_path_exists(link.c_str()));
    EXPECT_EQ(1, ku_plat_path_exists(d.path.c_str()));
    EXPECT_EQ(0, ku_plat_path_present(""));
    EXPECT_EQ(0, ku_plat_path_exists(nullptr));
}

TEST(PlatProc, ProcessIdAndExecutable)
{
    EXPECT_EQ((int)getpid(), ku_plat_getpid());
    char exe[4096];
    ASSERT_EQ(0, ku_plat_exe_path(exe, sizeof(exe)));
    EXPECT_EQ('/', exe[0]);
    EXPECT_EQ(0, access(exe, X_OK));
}

} // namespace
