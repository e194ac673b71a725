/*
 * Tests of the standard directories, path composition, the installation
 * root search and the program's own path.
 */
#include <limits.h>
#include <pwd.h>

#include "files_test_util.h"
#include "ku/dir.h"
#include "ku/file.h"
#include "ku/prog.h"

static std::string passwd_home()
{
    struct passwd *pw = getpwuid(geteuid());
    std::string h = pw && pw->pw_dir ? pw->pw_dir : "";
    if (h.size() > 1 && h.back() == '/')
        h.pop_back();
    return h;
}

static std::string home_of(const char *value)
{
    files_env env;
    env.set("HOME", value);
    char buf[KU_MAXPATHLEN];
    return ku_dir_home(buf, sizeof(buf));
}

TEST(DirHome, EnvironmentThenPasswordDatabase)
{
    EXPECT_EQ("/h", home_of("/h/"));
    EXPECT_EQ("/h//", home_of("/h///")); /* only one separator goes */
    EXPECT_EQ("/", home_of("/"));
    EXPECT_EQ(passwd_home(), home_of("")); /* empty counts as unset */
    EXPECT_EQ(passwd_home(), home_of(nullptr));

    files_env env;
    env.set("HOME", "/home/someone");
    char small[4] = "xy";
    EXPECT_STREQ("/ho", ku_dir_home(small, sizeof(small)));
    char untouched[4] = "xy";
    EXPECT_EQ(untouched, ku_dir_home(untouched, 0));
    EXPECT_STREQ("xy", untouched);
    EXPECT_EQ(nullptr, ku_dir_home(nullptr, 10));
}

struct DirTemp : ::testing::Test {
    files_tmpdir t;
    files_env env;
    std::string ok, ro;
    void SetUp() override
    {
        ok = t / "ok";
        ro = t / "ro";
        ASSERT_EQ(0, mkdir(ok.c_str(), 0700));
        ASSERT_EQ(0, mkdir(ro.c_str(), 0500));
        for (const char *v : { "TMPDIR", "TEMP", "TMP" })
            env.set(v, nullptr);
    }
    std::string temp()
    {
        char buf[KU_MAXPATHLEN];
        return ku_dir_temp(buf, sizeof(buf));
    }
};

TEST_F(DirTemp, FirstWritableSearchableVariable)
{
    env.set("TMPDIR", (ok + "/").c_str());
    EXPECT_EQ(ok, temp());
    env.set("TMPDIR", ro.c_str());
    env.set("TEMP", "");
    env.set("TMP", ok.c_str());
    EXPECT_EQ(ok, temp());
    std::string file = t / "file";
    ASSERT_TRUE(files_write(file, "x"));
    ASSERT_EQ(0, chmod(file.c_str(), 0600)); /* writable, not searchable */
    env.set("TEMP", file.c_str());
    EXPECT_EQ(ok, temp());
}

TEST_F(DirTemp, TmpStillTakenThenFixedPlaces)
{
    env.set("TMPDIR", ro.c_str());
    env.set("TMP", "/no/such/dir");
    EXPECT_EQ("/no/such/dir", temp());
    env.set("TMP", nullptr);
    EXPECT_EQ("/tmp", temp());
}

TEST(DirCache, XdgThenHome)
{
    char buf[KU_MAXPATHLEN];
    files_env env;
    env.set("XDG_CACHE_HOME", "/x/y/");
    EXPECT_STREQ("/x/y/Korvid", ku_dir_cache(buf, sizeof(buf)));
    env.set("XDG_CACHE_HOME", "/x/y");
    EXPECT_STREQ("/x/y/Korvid", ku_dir_cache(buf, sizeof(buf)));
    env.set("XDG_CACHE_HOME", "");
    env.set("HOME", "/h/");
    EXPECT_STREQ("/h/.cache/Korvid", ku_dir_cache(buf, sizeof(buf)));
    env.set("XDG_CACHE_HOME", nullptr);
    env.set("HOME", nullptr);
    EXPECT_EQ(passwd_home() + "/.cache/Korvid", ku_dir_cache(buf, sizeof(buf)));
}

TEST(DirCompose, CodesAndComponents)
{
    files_env env;
    env.set("HOME", "/h");
    env.set("XDG_CACHE_HOME", "/c");
    char buf[KU_MAXPATHLEN];
    auto d = [&buf](auto... args) {
        return std::string(ku_dir(buf, sizeof(buf), args..., KU_DIR_END));
    };
    EXPECT_EQ("/c/Korvid/.rt", d(KU_DIR_CACHE, ".rt"));
    EXPECT_EQ("/h", d(KU_DIR_HOME, KU_DIR_EXE_EXT));
    EXPECT_EQ("/h/prog.so", d(KU_DIR_HOME, "prog", KU_DIR_LIB_EXT));
    EXPECT_EQ("/h/.config/app", d(KU_DIR_CONFIG, "app"));
    EXPECT_EQ("a/b/c", d("a", "b/", "c"));
    EXPECT_EQ("/abs/x", d("/abs", "", "x"));
    env.set("TMPDIR", "/tmp/");
    EXPECT_EQ("/tmp/x", d(KU_DIR_TEMP, "x"));

    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    EXPECT_EQ(std::string(cwd) + "/f", ku_dir(buf, sizeof(buf), KU_DIR_CWD, "f", KU_DIR_END));
    char initial[KU_MAXPATHLEN];
    ku_getcwd_initial(initial, sizeof(initial));
    EXPECT_STREQ(initial, ku_dir(buf, sizeof(buf), KU_DIR_INITIAL_CWD, KU_DIR_END));
}

TEST(DirCompose, WhereTheResultGoes)
{
    char buf[8] = "unused";
    char *r = ku_dir(buf, sizeof(buf), "abcdefgh", "ij", KU_DIR_END);
    EXPECT_EQ(buf, r);
    EXPECT_STREQ("abcdefg", buf); /* cut to the caller's size */

    char *s = ku_dir(buf, 0, "abcdefgh", "ij", KU_DIR_END);
    EXPECT_NE(buf, s);
    EXPECT_STREQ("abcdefgh/ij", s); /* the static buffer */
    EXPECT_EQ(s, ku_dir(nullptr, 100, "z", KU_DIR_END));
    EXPECT_STREQ("z", s);

    strcpy(buf, "keep");
    r = ku_dir(buf, sizeof(buf), KU_DIR_END); /* empty path: static buffer */
    EXPECT_NE(buf, r);
    EXPECT_STREQ("", r);
    EXPECT_STREQ("keep", buf);

    /* Composition never runs past its own limit. */
    std::string big(KU_MAXPATHLEN + 100, 'x');
    s = ku_dir(nullptr, 0, big.c_str(), "more", KU_DIR_END);
    EXPECT_EQ((size_t)KU_MAXPATHLEN - 1, strlen(s));
}

struct DirRoot : ::testing::Test {
    files_tmpdir t;
    files_env env;
    void SetUp() override
    {
        ASSERT_EQ(0, mkdir((t / "share").c_str(), 0755));
        ASSERT_EQ(0, mkdir((t / "bin").c_str(), 0755));
        env.set("KORVID_ROOT", t.path.c_str());
    }
};

TEST_F(DirRoot, EnvironmentRootJoinsWanted)
{
    const char *r = ku_korvid_root("share", 0);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(t / "share", r);
    EXPECT_EQ(t / "share", ku_korvid_root("/share", 0));
    EXPECT_EQ(t.path, ku_korvid_root(nullptr, 0));
    EXPECT_EQ(t.path, ku_korvid_root("", 0));
    env.set("KORVID_ROOT", (t.path + "/").c_str());
    EXPECT_EQ(t / "share", ku_korvid_root("/share", 0)); /* one separator dropped */

    char buf[KU_MAXPATHLEN];
    env.set("KORVID_ROOT", t.path.c_str());
    EXPECT_STREQ((t / "bin/tool").c_str(),
                 ku_dir(buf, sizeof(buf), KU_DIR_BIN, "tool", KU_DIR_END));
    EXPECT_STREQ("pre/", ku_dir(buf, sizeof(buf), "pre", KU_DIR_LIBEXEC, KU_DIR_END));
}

TEST_F(DirRoot, EmptyVariableMeansCurrentDirectory)
{
    files_chdir cd(t.path);
    env.set("KORVID_ROOT", "");
    EXPECT_STREQ("./share", ku_korvid_root("share", 1));
}

TEST_F(DirRoot, ProgramLocationIsTried)
{
    env.set("KORVID_ROOT", nullptr);
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    std::string p(exe, (size_t)n);
    std::string dir = p.substr(0, p.rfind('/'));
    std::string root = dir.substr(0, dir.rfind('/'));
    std::string wanted = dir.substr(root.size() + 1) + "/" + p.substr(dir.size() + 1);
    files_log log(KU_DEBUG_PATHS);
    EXPECT_EQ(root + "/" + wanted, ku_korvid_root(wanted.c_str(), 0));
    EXPECT_EQ(1u, log.count("Found: Run-time path identification [" + root + "/" + wanted + "]\n"));
}

TEST_F(DirRoot, FailureReport)
{
    files_chdir cd(t.path);
    {
        files_log quiet;
        EXPECT_EQ(nullptr, ku_korvid_root("korvid-no-such-thing", 1));
        EXPECT_EQ("", quiet.text);
    }
    files_log log;
    EXPECT_EQ(nullptr, ku_korvid_root("korvid-no-such-thing", 0));
    std::string head = "Unable to locate where Korvid 7.32.0 is installed while searching:\n"
                       "\tKORVID_ROOT environment variable [" +
                       t.path +
                       "]\n"
                       "\trun-time path identification [";
    EXPECT_EQ(0u, log.text.find(head)) << log.text;
    EXPECT_EQ(1u, log.count("]\n\tKORVID_ROOT compile-time path ["));
    EXPECT_EQ(
        1u,
        log.count(
            "\tcurrent directory\n\nThis version of Korvid was compiled to be installed at:\n\t"));
    EXPECT_EQ(
        1u,
        log.count("Unable to find 'korvid-no-such-thing' within the Korvid software installation.\n"
                  "This copy of Korvid may not be properly installed.\n\n"));
}

TEST_F(DirRoot, OverlongWantedRejectedAtEveryCandidate)
{
    std::string wanted(2047, 'w');
    files_log log;
    EXPECT_EQ(nullptr, ku_korvid_root(wanted.c_str(), 1));
    EXPECT_EQ(4u, log.count("Warning: path is way too long (2047 characters > 2046)\n"));

    /* A join that would not fit is passed over too. */
    std::string longish(2040, 'w');
    EXPECT_EQ(nullptr, ku_korvid_root(longish.c_str(), 1));
    EXPECT_LE(1u, log.count("Warning: path is way too long (") - 4);
}

TEST(ExecutablePath, FullPathAndItsDirectory)
{
    char sys[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", sys, sizeof(sys) - 1);
    ASSERT_GT(n, 0);
    sys[n] = '\0';

    char buf[PATH_MAX];
    size_t dirlen = 0;
    EXPECT_EQ((int)n, ku_executable_path(buf, sizeof(buf), &dirlen));
    EXPECT_STREQ(sys, buf);
    EXPECT_EQ((size_t)(strrchr(sys, '/') - sys), dirlen);

    /* Too small, by one byte for the terminator too: nothing written. */
    memset(buf, 'Z', sizeof(buf));
    dirlen = 77;
    EXPECT_EQ((int)n, ku_executable_path(buf, (size_t)n, &dirlen));
    EXPECT_EQ('Z', buf[0]);
    EXPECT_EQ(77u, dirlen);
    EXPECT_EQ((int)n, ku_executable_path(nullptr, 0, nullptr));
    EXPECT_EQ((int)n, ku_executable_path(buf, (size_t)n + 1, nullptr));
    EXPECT_STREQ(sys, buf);
}
