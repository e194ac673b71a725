/*
 * Tests of the file tests, deletion, 64-bit seek, absolute paths and the
 * base-name and directory parts of paths.
 */
#include <limits.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "files_test_util.h"
#include "ku/file.h"
#include "ku/malloc.h"

// Exercises ku_file_*, ku_fseek, ku_ftell, ku_path_* and ku_fchmod on real files and on tables of
// expected strings. Tests that need the file system build what they use under a files_tmpdir and
// join names to it with the / operator. Preconditions use ASSERT, so a failed setup step ends the
// test, while most results use EXPECT so that the remaining checks still run. Where a trace
// matters a files_log collects it, and relative names are tried from inside a files_chdir.
TEST(FileExists, DescriptorOutFollowsTheOpen)
{
    files_tmpdir t;
    std::string f = t / "f";
    ASSERT_TRUE(files_write(f, "hello"));

    // 1234 is neither a likely descriptor nor the failure value, so the later checks prove that
    // the call writes the variable: a missing or empty path must replace it with -1.
    int fd = 1234;
    EXPECT_EQ(1, ku_file_exists(f.c_str(), &fd));
    ASSERT_GE(fd, 0);
    char buf[8] = { 0 };
    EXPECT_EQ(5, read(fd, buf, sizeof(buf)));
    EXPECT_STREQ("hello", buf);
    close(fd);

    fd = 1234;
    EXPECT_EQ(0, ku_file_exists((t / "missing").c_str(), &fd));
    EXPECT_EQ(-1, fd);
    fd = 1234;
    EXPECT_EQ(0, ku_file_exists("", &fd));
    EXPECT_EQ(-1, fd);
    EXPECT_EQ(0, ku_file_exists(nullptr, nullptr));
    EXPECT_EQ(1, ku_file_exists(t.path.c_str(), nullptr));
}

/* A FIFO without a writer must not hold the caller in the open. */
TEST(FileExists, FifoDoesNotBlock)
{
    files_tmpdir t;
    std::string fifo = t / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    int fd = -2;
    EXPECT_EQ(1, ku_file_exists(fifo.c_str(), &fd));
    ASSERT_GE(fd, 0);
    // The open must not wait for a writer, yet the descriptor handed out must be in blocking mode.
    // Otherwise a later read could fail with EAGAIN whenever a connected writer had nothing ready.
    EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_NONBLOCK);
    close(fd);
    EXPECT_EQ(0, ku_file_size(fifo.c_str()));
    EXPECT_EQ(1, ku_file_delete(fifo.c_str()));
}

TEST(FileExists, TraceUnderThePathsDebugBit)
{
    files_tmpdir t;
    files_log log(KU_DEBUG_PATHS);
    ku_file_exists(t.path.c_str(), nullptr);
    ku_file_exists((t / "nope").c_str(), nullptr);
    // The whole text is compared, not searched, so an extra or reordered line from either call
    // fails too.
    EXPECT_EQ("Does [" + t.path + "] exist? YES\nDoes [" + t.path + "/nope] exist? NO\n", log.text);
}

TEST(FileDirectory, OnlyRealDirectories)
{
    files_tmpdir t;
    std::string f = t / "f", sock = t / "s";
    ASSERT_TRUE(files_write(f, "x"));

    /* A socket's type bits share the directory bit; it must not count. */
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    struct sockaddr_un sa;
    memset(&sa, 0, sizeof(sa));
    sa.sun_family = AF_UNIX;
    snprintf(sa.sun_path, sizeof(sa.sun_path), "%s", sock.c_str());
    // Binding is what creates the socket's entry in the file system, so it has to come before the
    // directory test on that path.
    ASSERT_EQ(0, bind(s, (struct sockaddr *)&sa, sizeof(sa)));

    EXPECT_NE(0, ku_file_directory(t.path.c_str()));
    EXPECT_EQ(0, ku_file_directory(f.c_str()));
    // S_IFSOCK is 0140000 and S_IFDIR is 0040000, so a plain AND with S_IFDIR is non-zero here.
    // Only a comparison of the whole type field gives 0.
    EXPECT_EQ(0, ku_file_directory(sock.c_str()));
    EXPECT_EQ(0, ku_file_directory((t / "missing").c_str()));
    EXPECT_EQ(0, ku_file_directory(""));
    close(s);
}

/* The owner's bits decide for the file's owner, whatever group and others
 * allow (and the other way round). */
TEST(FilePermissions, OwnerBitsDecideForTheOwner)
{
    files_tmpdir t;
    std::string f = t / "f";
    ASSERT_TRUE(files_write(f, "x"));
    struct {
        mode_t mode;
        int r, w, x;
    } cases[] = {
        { 0400, 1, 0, 0 }, { 0200, 0, 1, 0 }, { 0100, 0, 0, 1 }, { 0700, 1, 1, 1 },
        { 0077, 0, 0, 0 }, { 0000, 0, 0, 0 }, { 0500, 1, 0, 1 },
    };
    // Row 0077 is the telling one: group and others may do everything, yet all three answers must
    // be 0. The rows hold for root as well, whom access() would let read a 0000 file, so the
    // answer has to follow the mode bits.
    for (const auto &c : cases) {
        ASSERT_EQ(0, chmod(f.c_str(), c.mode));
        // Comparing with 0 first turns any non-zero answer into 1, the form the table uses.
        EXPECT_EQ(c.r, ku_file_readable(f.c_str()) != 0) << std::oct << c.mode;
        EXPECT_EQ(c.w, ku_file_writable(f.c_str()) != 0) << std::oct << c.mode;
        EXPECT_EQ(c.x, ku_file_executable(f.c_str()) != 0) << std::oct << c.mode;
    }
    EXPECT_EQ(0, ku_file_readable((t / "missing").c_str()));
    EXPECT_EQ(0, ku_file_writable(nullptr));
    EXPECT_EQ(0, ku_file_executable(""));
}

TEST(FilePermissions, GroupThenOthersForOtherOwners)
{
    files_tmpdir t;
    std::string f = t / "f";
    ASSERT_TRUE(files_write(f, "x"));
    // An owner id other than the process's own rules out the owner bits, which leaves the group
    // bits and then the others bits to decide.
    uid_t other_uid = geteuid() + 4242;
    gid_t other_gid = getegid() + 4242;
    if (chown(f.c_str(), other_uid, getegid()) != 0)
        GTEST_SKIP() << "changing a file's owner needs privileges";

    // The file still has the process's group, so the middle digit 4 applies: read, but neither
    // write nor execute.
    ASSERT_EQ(0, chmod(f.c_str(), 0740)); /* group may read only */
    EXPECT_NE(0, ku_file_readable(f.c_str()));
    EXPECT_EQ(0, ku_file_writable(f.c_str()));
    EXPECT_EQ(0, ku_file_executable(f.c_str()));

    ASSERT_EQ(0, chown(f.c_str(), other_uid, other_gid));
    // Now neither id matches and the last digit decides: 3 is write (2) plus execute (1). The 7
    // for the group must not make the file readable.
    ASSERT_EQ(0, chmod(f.c_str(), 0773)); /* others may write and search */
    EXPECT_EQ(0, ku_file_readable(f.c_str()));
    EXPECT_NE(0, ku_file_writable(f.c_str()));
    EXPECT_NE(0, ku_file_executable(f.c_str()));
}

TEST(FileSize, SmallEmptyMissingAndTooLarge)
{
    files_tmpdir t;
    std::string e = t / "empty", f = t / "five", edge = t / "edge", big = t / "big";
    ASSERT_TRUE(files_write(e, ""));
    ASSERT_TRUE(files_write(f, "12345"));
    EXPECT_EQ(0, ku_file_size(e.c_str()));
    EXPECT_EQ(5, ku_file_size(f.c_str()));
    // A missing file gives -1, which keeps it apart from an empty one, whose size is 0.
    EXPECT_EQ(-1, ku_file_size((t / "missing").c_str()));
    EXPECT_EQ(-1, ku_file_size(nullptr));

    /* Sparse files: the largest size the result holds, and one byte more. */
    ASSERT_TRUE(files_write(edge, ""));
    ASSERT_TRUE(files_write(big, ""));
    ASSERT_EQ(0, truncate(edge.c_str(), (off_t)INT32_MAX));
    // The cast applies before the addition, so the sum is made in off_t; in int it would overflow.
    // The size 2147483648 must be reported as -1, not wrapped to a negative number.
    ASSERT_EQ(0, truncate(big.c_str(), (off_t)INT32_MAX + 1));
    EXPECT_EQ(INT32_MAX, ku_file_size(edge.c_str()));
    EXPECT_EQ(-1, ku_file_size(big.c_str()));
}

TEST(FileDelete, RefusesDotsAndEmpty)
{
    files_tmpdir t;
    // Makes "." and ".." name real directories, so a 0 below means a refusal and not a path that
    // was not found.
    files_chdir cd(t.path);
    ASSERT_TRUE(files_write("keep", "x"));
    for (const char *p : { ".", "..", "" })
        EXPECT_EQ(0, ku_file_delete(p)) << p;
    EXPECT_EQ(0, ku_file_delete(nullptr));
    EXPECT_EQ(0, access("keep", F_OK));
    EXPECT_EQ(0, access(t.path.c_str(), F_OK));
}

TEST(FileDelete, FilesDirectoriesAndLinks)
{
    files_tmpdir t;
    std::string ro = t / "ro", dir = t / "dir", rodir = t / "rodir", target = t / "target",
                link = t / "link";
    ASSERT_TRUE(files_write(ro, "x"));
    ASSERT_EQ(0, chmod(ro.c_str(), 0444));
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, mkdir(rodir.c_str(), 0500));
    ASSERT_EQ(0, mkdir(target.c_str(), 0750));
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));

    // A path that is already gone counts as deleted. A result of 1 therefore does not prove a
    // removal, which is why the deletions below are also checked on disk.
    EXPECT_EQ(1, ku_file_delete((t / "missing").c_str()));
    EXPECT_EQ(1, ku_file_delete(ro.c_str()));
    EXPECT_NE(0, access(ro.c_str(), F_OK));
    EXPECT_EQ(1, ku_file_delete(dir.c_str()));
    EXPECT_NE(0, access(dir.c_str(), F_OK));
    EXPECT_EQ(1, ku_file_delete(rodir.c_str()));
    EXPECT_NE(0, access(rodir.c_str(), F_OK));

    /* A link to a directory goes; the directory stays as it was. */
    EXPECT_EQ(1, ku_file_delete(link.c_str()));
    struct stat st;
    // lstat looks at the link itself. access() would follow it and report a leftover link as
    // missing if its target had gone.
    EXPECT_NE(0, lstat(link.c_str(), &st));
    // chmod follows links, so a deletion that adjusted permissions through the link would show up
    // as a changed mode here.
    EXPECT_EQ(0750u, files_mode(target));
}

TEST(FileDelete, FailureRestoresThePermissions)
{
    files_tmpdir t;
    std::string dir = t / "full", inner = t / "full/inner";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_TRUE(files_write(inner, "x"));
    // Set only after the inner file is written: 0510 has no write bit for the owner, so an
    // unprivileged user could no longer create the file.
    ASSERT_EQ(0, chmod(dir.c_str(), 0510));

    files_log log(KU_DEBUG_PATHS);
    EXPECT_EQ(0, ku_file_delete(dir.c_str()));
    EXPECT_EQ(0510u, files_mode(dir));
    EXPECT_EQ(0, access(inner.c_str(), F_OK));
    EXPECT_EQ(1u, log.count("ku_file_delete: delete failed, Last Error was "));
}

TEST(FileSeek, OffsetsBeyondFourGiB)
{
    files_tmpdir t;
    std::string f = t / "f";
    ASSERT_TRUE(files_write(f, "abc"));
    FILE *fp = fopen(f.c_str(), "rb");
    ASSERT_NE(nullptr, fp);
    // 5 GiB is 5368709120. Cut to 32 bits it would become 1073741824, which the ku_ftell check
    // would expose.
    const int64_t far = (int64_t)5 << 30;
    EXPECT_EQ(0, ku_fseek(fp, far, SEEK_SET));
    EXPECT_EQ(far, ku_ftell(fp));
    // From 5368709120 a step of -5368709119 lands on offset 1, the 'b'. Seeking past the end wrote
    // nothing, so the file still ends at 3.
    EXPECT_EQ(0, ku_fseek(fp, -far + 1, SEEK_CUR));
    EXPECT_EQ('b', fgetc(fp));
    EXPECT_EQ(0, ku_fseek(fp, 0, SEEK_END));
    EXPECT_EQ(3, ku_ftell(fp));
    EXPECT_EQ(-1, ku_fseek(fp, -10, SEEK_SET));
    fclose(fp);
    EXPECT_EQ(-1, ku_fseek(nullptr, 0, SEEK_SET));
    EXPECT_EQ(-1, ku_ftell(nullptr));
}

TEST(FileRealpath, ExistingPathsAgreeWithTheSystem)
{
    files_tmpdir t;
    ASSERT_EQ(0, mkdir((t / "a").c_str(), 0755));
    ASSERT_EQ(0, mkdir((t / "a/b").c_str(), 0755));
    char sys[PATH_MAX];
    // The expected text comes from the system, so the test also holds when the temporary directory
    // is itself reached through a link.
    ASSERT_NE(nullptr, realpath((t / "a/b").c_str(), sys));

    files_chdir cd(t.path);
    char buf[KU_MAXPATHLEN];
    for (const char *rel : { "a/b", "./a//b/", "a/../a/b/.", "a/b/../../a/b" }) {
        // Compares pointers: the result must be the caller's own buffer. The next line compares
        // the text.
        EXPECT_EQ(buf, ku_file_realpath(rel, buf)) << rel;
        EXPECT_STREQ(sys, buf) << rel;
    }
    // Without a buffer the result is allocated, and the caller releases it with ku_free.
    char *owned = ku_file_realpath("a/b", nullptr);
    ASSERT_NE(nullptr, owned);
    EXPECT_STREQ(sys, owned);
    ku_free(owned, "test");
}

TEST(FileRealpath, LexicalFormsAndRefusals)
{
    char buf[KU_MAXPATHLEN];
    // Names are resolved even where nothing exists, as in /no/such/dir/../file. A ".." at the root
    // stays there: /a/b/../../.. has three of them for two names and still gives "/".
    struct {
        const char *in, *out;
    } cases[] = {
        { "/", "/" },
        { "/..", "/" },
        { "//x///y//", "/x/y" },
        { "/x/./y/../z", "/x/z" },
        { "/no/such/dir/../file", "/no/such/file" },
        { "/a/b/../../..", "/" },
    };
    for (const auto &c : cases) {
        ASSERT_NE(nullptr, ku_file_realpath(c.in, buf)) << c.in;
        EXPECT_STREQ(c.out, buf) << c.in;
    }
    EXPECT_EQ(nullptr, ku_file_realpath("", buf));
    EXPECT_EQ(nullptr, ku_file_realpath(nullptr, nullptr));

    /* Too long for the buffer: refused, never cut. */
    std::string longp;
    while (longp.size() < KU_MAXPATHLEN + 10)
        longp += "/abcdefghij";
    EXPECT_EQ(nullptr, ku_file_realpath(longp.c_str(), buf));
    EXPECT_EQ(nullptr, ku_file_realpath(longp.c_str(), nullptr));
    // The longest path that fits: KU_MAXPATHLEN - 2 characters plus the x leave one byte for the
    // terminator. The x also keeps the path from ending in a slash, which would be dropped and
    // break the comparison.
    std::string fits = longp.substr(0, KU_MAXPATHLEN - 2) + "x"; /* 2047 characters */
    ASSERT_NE(nullptr, ku_file_realpath(fits.c_str(), buf));
    EXPECT_EQ(fits, buf);
}

// One table row: the path passed in and the exact text expected back.
struct PathCase {
    const char *in, *out;
};

TEST(PathBasename, Table)
{
    // A drive prefix needs a letter, so C:file gives "file" while 1:a comes back whole. Separators
    // alone reduce to one, and a bare "C:" leaves no name and gives ".".
    PathCase cases[] = {
        { "a/b/", "b" },
        { "C:\\dir\\file.txt", "file.txt" },
        { "/", "/" },
        { "C:", "." },
        { "//", "/" },
        { "\\\\server", "server" },
        { "\\\\server\\share", "share" },
        { "a", "a" },
        { "", "." },
        { "/usr/lib", "lib" },
        { "a\\b/c", "c" },
        { "dir///", "dir" },
        { "C:file", "file" },
        { "x:/", "/" },
        { "1:a", "1:a" },
    };
    for (const auto &c : cases) {
        char buf[64];
        // Each row runs twice, into a caller's buffer and into an allocated result, and both must
        // agree.
        EXPECT_STREQ(c.out, ku_path_basename(c.in, buf)) << c.in;
        char *owned = ku_path_basename(c.in, nullptr);
        EXPECT_STREQ(c.out, owned) << c.in;
        ku_free(owned, "test");
    }
    char buf[4];
    EXPECT_STREQ(".", ku_path_basename(nullptr, buf));
    char *owned = ku_path_basename(nullptr, nullptr);
    EXPECT_STREQ(".", owned);
    ku_free(owned, "test");
}

TEST(PathDirname, Table)
{
    // In the rows that mix separators only the slash splits: a/b\c gives "a" and /a\b gives "/".
    // Trailing separators go first, so a/b/ gives "a" and not "a/b".
    PathCase cases[] = {
        { "a/b/c", "a/b" },
        { "/abc", "/" },
        { "abc", "." },
        { "a/b\\c", "a" },
        { "C:\\abc", "C:" },
        { "\\", "\\" },
        { "/", "/" },
        { ".", "." },
        { "..", "." },
        { "a/b/", "a" },
        { "abc/", "." },
        { "//", "/" },
        { "\\abc", "\\" },
        { "/usr/lib/", "/usr" },
        { "\\\\server\\share", "\\\\server" },
        { "/a\\b", "/" },
    };
    for (const auto &c : cases) {
        // There is no buffer argument, so each result, even the one for null, has to be released
        // with ku_free.
        char *d = ku_path_dirname(c.in);
        EXPECT_STREQ(c.out, d) << c.in;
        ku_free(d, "test");
    }
    char *d = ku_path_dirname(nullptr);
    EXPECT_STREQ(".", d);
    ku_free(d, "test");
}

TEST(Fchmod, ReachesTheOpenFileOnly)
{
    files_tmpdir t;
    std::string f = t / "f";
    ASSERT_TRUE(files_write(f, "x"));
    // Read-only access is enough, because changing a mode depends on who owns the file and not on
    // how it was opened.
    int fd = open(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, ku_fchmod(fd, 0604));
    EXPECT_EQ(0604u, files_mode(f));

    /* Follows a rename. */
    std::string moved = t / "moved";
    ASSERT_EQ(0, rename(f.c_str(), moved.c_str()));
    EXPECT_EQ(0, ku_fchmod(fd, 0600));
    EXPECT_EQ(0600u, files_mode(moved));

    /* Once deleted, the descriptor's link text names a path that another
     * file may hold: that file must stay untouched. */
    ASSERT_EQ(0, unlink(moved.c_str()));
    std::string decoy = moved + " (deleted)";
    ASSERT_TRUE(files_write(decoy, "decoy"));
    ASSERT_EQ(0, chmod(decoy.c_str(), 0644));
    // The requested mode 0 differs from the decoy's 0644, so a change made through the old name
    // could not go unnoticed.
    EXPECT_EQ(-1, ku_fchmod(fd, 0));
    EXPECT_EQ(0644u, files_mode(decoy));
    close(fd);

    EXPECT_EQ(-1, ku_fchmod(-1, 0600));
}
