/*
 * bool_debug_test.cpp: the boolean's debug bits print, draw and verify
 * but decide nothing: each boolean run with bits gives the model it gives
 * without them, and without bits no file is written.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "bool_dump.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"

namespace {

/* The names of the files in the current directory. */
std::set<std::string> files_here()
{
    std::set<std::string> out;
    DIR *d = opendir(".");
    if (!d)
        return out;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            out.insert(e->d_name);
    closedir(d);
    return out;
}

class BoolDebug : public NmgModel {
  protected:
    std::string home;
    char dir[64] = "/tmp/bool_debug_XXXXXX";

    void SetUp() override
    {
        NmgModel::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        ASSERT_NE(mkdtemp(dir), nullptr);
        ASSERT_EQ(chdir(dir), 0);
    }
    void TearDown() override
    {
        nmg_debug = 0;
        for (const std::string &f : files_here())
            unlink(f.c_str());
        EXPECT_EQ(chdir(home.c_str()), 0);
        rmdir(dir);
        NmgModel::TearDown();
    }
    /* The box pair of c as regions of a fresh model; the dump of the
     * result of op on them, or the fatal message. */
    std::string run(const double b[3], int op, uint32_t bits, std::string *log = nullptr)
    {
        nmg_km(m);
        m = nmg_mm();
        struct nmgregion *ra = nmg_mrsv(m), *rb = nmg_mrsv(m);
        ns::box(NMG_LIST_FIRST(struct shell, &ra->s_hd), 0, 0, 0, 1, &tol);
        ns::box(NMG_LIST_FIRST(struct shell, &rb->s_hd), b[0], b[1], b[2], 1, &tol);
        kt::LogCapture cap;
        nmg_debug = bits;
        std::string msg = fatal_of([&] { nmg_do_bool(ra, rb, op, nullptr, &tol); });
        nmg_debug = 0;
        if (log)
            *log = cap.text;
        return msg.empty() ? bd::model(m) : "fatal: " + msg;
    }
};

TEST_F(BoolDebug, BitsChangeNoResultAndFilesComeOnlyWhenAsked)
{
    const double pairs[][3] = { { 0.5, 0.25, 0.125 }, { 1, 0, 0 }, { 0.5, 0.25, 0 } };
    struct Bits {
        uint32_t bits;
        bool files;
    };
    const Bits rows[] = {
        { 0x40, false },  /* verification and the re-fuse */
        { 0x80, false },  /* trace and printouts */
        { 0x100, false }, /* classification trace */
        { 0x90, true },   /* trace with plot files */
        { 0x8, true },    /* classifier displays */
        { 0x4 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400, true },
    };
    for (const auto &b : pairs) {
        for (int op : { NMG_BOOL_SUB, NMG_BOOL_ADD, NMG_BOOL_ISECT }) {
            SCOPED_TRACE("B at " + std::to_string(b[0]) + " op " + std::to_string(op));
            std::string plain = run(b, op, 0);
            EXPECT_EQ(plain.find("fatal"), std::string::npos) << plain;
            EXPECT_TRUE(files_here().empty()) << "written without a debug bit";
            for (const Bits &r : rows) {
                SCOPED_TRACE("bits " + std::to_string(r.bits));
                EXPECT_EQ(run(b, op, r.bits), plain);
                EXPECT_EQ(!files_here().empty(), r.files);
                for (const std::string &f : files_here())
                    unlink(f.c_str());
            }
        }
    }
}

TEST_F(BoolDebug, TheTraceBitPrintsTheStagesAndPlotsWithTheFileBit)
{
    const double b[3] = { 0.5, 0.25, 0.125 };
    std::string log;
    run(b, NMG_BOOL_ADD, 0x80, &log);
    for (const char *line : { "Just After Crackshells:\nShell A:\n", "check 2\n",
                              "Just before nmg_evaluate_boolean:\nShell A:\n", "Shell B:\nFreed.\n",
                              "Just after nmg_simplify_shell:\nShell A:\n",
                              "Returning from NMG_BOOL\n" })
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_TRUE(files_here().empty());
    run(b, NMG_BOOL_ADD, 0x90, &log);
    EXPECT_EQ(log.find("check 2\n"), std::string::npos);
    std::set<std::string> got = files_here();
    for (const char *f : { "shellA.plot3", "shellB.plot3", "Cracked_Shells.plot3", "isectA.plot3",
                           "isectB.plot3" })
        EXPECT_EQ(got.count(f), 1u) << f;
}

/* Plot files that cannot be opened (directories in their place) cost the
 * plots, not the boolean. */
TEST_F(BoolDebug, UnopenablePlotFilesAreSkipped)
{
    const double b[3] = { 0.5, 0.25, 0.125 };
    std::string plain = run(b, NMG_BOOL_SUB, 0);
    const char *names[] = { "shellA.plot3", "shellB.plot3", "Cracked_Shells.plot3",
                            "isectA.plot3", "isectB.plot3", "bool_ans.plot3" };
    for (const char *n : names)
        ASSERT_EQ(mkdir(n, 0700), 0) << n;
    EXPECT_EQ(run(b, NMG_BOOL_SUB, 0x80 | 0x200 | 0x10), plain);
    for (const char *n : names)
        EXPECT_EQ(rmdir(n), 0) << n;
}

} // namespace
