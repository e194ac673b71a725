/*
 * Tests of the command reader and of region-id rules: the reader's
 * comment, escape and terminator rules, the rules file name, each kind of
 * replacement, bad lines, and the regular-expression matching checked
 * against grep -G on the same names.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kt_fatal.h"
#include "ku/avs.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/regionfix.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "rt_test_util.h"

namespace {

// The tests run rt_read_cmd and rt_regionfix on text they write themselves and compare the results
// with lists worked out by hand or by grep. read_all drives the reader alone over an in-memory
// stream. The fixture opens an rt_i on the walk database and points its rules file name at a
// temporary path. A typical test then adds regions, writes the rules, calls rt_regionfix and reads
// the ids back in the order the regions were added. The last test goes through rt_gettree and
// rt_prep instead, with regions loaded from real combinations.
std::vector<std::string> read_all(const std::string &text)
{
    FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    std::vector<std::string> out;
    char *cmd;
    // The reader hands over a heap string that the caller must free, and a null pointer ends the
    // loop.
    while ((cmd = rt_read_cmd(fp)) != nullptr) {
        out.push_back(cmd);
        ku_free(cmd, "test cmd");
    }
    fclose(fp);
    return out;
}

// mkstemp picks an unused name, but the file is removed again before stem is appended, so the
// returned path names no file yet. The missing-file test depends on this.
std::string temp_path(const char *stem)
{
    // mkstemp writes over the six X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/regionfix_XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    unlink(tmpl);
    return std::string(tmpl) + stem;
}

void write_file(const std::string &path, const std::string &text)
{
    FILE *fp = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), fp);
    fclose(fp);
}

} // namespace

TEST(RtReadCmd, SplitsCommentsEscapesAndBlanks)
{
    // A newline inside a command turns into a blank, and a comment runs to the end of its line,
    // swallowing any semicolon in it. Leading blanks are dropped even when escaped. An empty
    // command ends the reading: "one;;two;" yields only "one", and "two" is never reached.
    struct Case {
        const char *in;
        std::vector<std::string> out;
    } cases[] = {
        { "a\t1;b\t2;", { "a\t1", "b\t2" } },
        { "  \n  lead\t5;", { "lead\t5" } },
        { "two\nlines;", { "two lines" } },
        { "x # note ; not a command\ny;", { "x y" } },
        { "esc\\;aped;", { "esc;aped" } },
        { "\\ \\ x;", { "x" } },
        { "one;;two;", { "one" } },
        { "last", { "last" } },
        { "nul\0after;", { "nul", "after" } },
        { "", {} },
        { "   \n\t", {} },
    };
    for (const Case &c : cases) {
        size_t len = strlen(c.in);
        // strlen stops at the embedded NUL, so this case gets its length by hand: 3 letters, the
        // NUL, 5 letters and the semicolon make 10.
        if (strcmp(c.in, "nul") == 0)
            len = 10;
        EXPECT_EQ(read_all(std::string(c.in, len)), c.out) << c.in;
    }
}

TEST(RtReadCmd, GrowsPastItsFirstBuffer)
{
    // The long command must come back in one piece, and the "z" after it shows that no input was
    // lost at the boundary.
    std::string big(5000, 'q');
    std::vector<std::string> got = read_all(big + ";z;");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], big);
    EXPECT_EQ(got[1], "z");
}

class RegionFixTest : public WalkDbTest {
  protected:
    struct rt_i *rtip = nullptr;
    // Owns the characters that rti_region_fix_file points to, so it must not be reassigned while
    // rtip still holds that pointer.
    std::string rules;
    void SetUp() override
    {
        WalkDbTest::SetUp();
        rtip = rt_new_rti(dbip);
        rules = temp_path(".regexp");
        rtip->rti_region_fix_file = const_cast<char *>(rules.c_str());
    }
    void TearDown() override
    {
        // The name is only borrowed from the string, so it is taken away before rt_free_rti sees
        // the structure.
        rtip->rti_region_fix_file = nullptr;
        rt_free_rti(rtip);
        unlink(rules.c_str());
        WalkDbTest::TearDown();
    }
    // Builds a region by hand, without walking a tree. ku_list_insert on the list head puts it
    // last, so ids() reports regions in the order of the add calls. The list then holds the
    // region.
    struct region *add(const char *name, int id, int inst)
    {
        struct region *rp = (struct region *)ku_calloc(1, sizeof(*rp), "struct region");
        rp->l.magic = RT_REGION_MAGIC;
        rp->reg_name = ku_strdup(name, "region name str");
        rp->reg_region_id = id;
        rp->reg_instance = inst;
        ku_avs_init_empty(&rp->reg_attributes);
        rp->reg_treetop = db_tree_new_node(OP_NOP);
        ku_list_insert(&rtip->HeadRegion, &rp->l);
        return rp;
    }
    std::vector<int> ids()
    {
        std::vector<int> out;
        struct region *rp;
        KU_LIST_FOR(rp, struct region, &rtip->HeadRegion)
        out.push_back(rp->reg_region_id);
        return out;
    }
};

TEST_F(RegionFixTest, UsesOffsetAndPlainIds)
{
    add("/top/wheel.r1", 100, 1);
    add("/top/wheel.r2", 100, 2);
    add("/top/body.r", 7, 0);
    // The rules apply in turn to the current id. Both wheels first get their instance number
    // added, giving 101 and 102, and the last rule raises the second to 1102. The body goes from 7
    // to 27. Blanks or a second tab before the new value are skipped.
    write_file(rules, "wheel.*\t+uses;\nbody\t  +20;\n# later rules see earlier ids\n"
                      "wheel.r2\t\t+1000;");
    kt::LogCapture cap;
    rt_regionfix(rtip);
    EXPECT_EQ(ids(), (std::vector<int>{ 101, 1102, 27 }));
    // Comparing the whole log also shows that the notice appears once although two regions were
    // changed by +uses.
    EXPECT_EQ(cap.text, "virer/rt_regionfix(" + rules + "):  Modifying instanced region-ids.\n");
}

TEST_F(RegionFixTest, BadLinesAreReportedAndSkipped)
{
    add("/a", 1, 0);
    add("/b", 2, 0);
    // The first two lines change nothing, and reading goes on after them. An id of 0 draws a
    // warning but is still stored, and a negative id is taken as it is.
    write_file(rules, "no tab here;\n[unclosed\t5;\n/a\t0;\n/b\t-3;");
    kt::LogCapture cap;
    rt_regionfix(rtip);
    EXPECT_EQ(ids(), (std::vector<int>{ 0, -3 }));
    EXPECT_NE(cap.text.find(rules + ": missing TAB on line 1:\nno tab here\n"), std::string::npos);
    EXPECT_NE(cap.text.find(rules + ": line 2, regcomp error '"), std::string::npos);
    EXPECT_NE(cap.text.find(rules + ", line 3 Warning:  new id = 0\n"), std::string::npos);
}

TEST_F(RegionFixTest, TracesMatchesUnderTheDebugBit)
{
    add("/x.r", 5, 3);
    add("/y.r", 6, 0);
    write_file(rules, "x\t+uses;");
    uint32_t saved = rt_debug;
    rt_debug |= RT_DEBUG_REGION_FIX;
    kt::LogCapture cap;
    rt_regionfix(rtip);
    // rt_debug is global, so it is put back before the checks.
    rt_debug = saved;
    // A pattern may match anywhere in the name: "x" is found inside "/x.r". The new id is 5 plus
    // instance 3.
    EXPECT_NE(cap.text.find("'x' == '/x.r'\n/x.r instance 3:  region id changed from 5 to 8\n"
                            "'x' != '/y.r'\n"),
              std::string::npos)
        << cap.text;
}

TEST_F(RegionFixTest, MissingFileIsSilentOnlyWhenNotNamed)
{
    add("/a", 1, 0);
    kt::LogCapture cap;
    // The complaint about a named file that cannot be opened goes to stderr and not to the log, so
    // both are captured.
    testing::internal::CaptureStderr();
    rt_regionfix(rtip);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(rules), std::string::npos);
    EXPECT_EQ(cap.text, "");
    EXPECT_EQ(ids(), std::vector<int>{ 1 });

    /* An in-memory database has no name to derive the file from. */
    rtip->rti_region_fix_file = nullptr;
    testing::internal::CaptureStderr();
    rt_regionfix(rtip);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RegionFixTest, FileNameFollowsTheDatabaseName)
{
    char *saved = dbip->dbi_filename;
    rtip->rti_region_fix_file = nullptr;
    // Only the last suffix is replaced, so "/d/a.b.g" keeps its ".b". A name without a suffix gets
    // one appended.
    struct Case {
        const char *db, *file;
    } cases[] = { { "model.db", "model.regexp" },
                  { "model", "model.regexp" },
                  { "/d/a.b.g", "/d/a.b.regexp" } };
    for (const Case &c : cases) {
        dbip->dbi_filename = const_cast<char *>(c.db);
        struct ku_vls v = KU_VLS_INIT_ZERO;
        rt_regionfix_file_name(&v, rtip);
        EXPECT_STREQ(ku_vls_addr(&v), c.file);
        ku_vls_free(&v);
    }
    // The database gets its own name back before teardown, since the literals used above are not
    // its to keep.
    dbip->dbi_filename = saved;
    // A name set explicitly wins over the one derived from the database.
    rtip->rti_region_fix_file = const_cast<char *>(rules.c_str());
    struct ku_vls v = KU_VLS_INIT_ZERO;
    rt_regionfix_file_name(&v, rtip);
    EXPECT_EQ(ku_vls_addr(&v), rules);
    ku_vls_free(&v);
}

/* The rules match exactly the names that grep -G selects. */
TEST_F(RegionFixTest, MatchingAgreesWithGrepBasicSyntax)
{
    const char *names[] = { "/top/wheel.r1", "/top/wheel_r2", "/top/body.r", "/grp/aa.s",
                            "/grp/a+b",      "/x/r10",        "/x/r1",       "/x/(p)" };
    // In basic syntax a bare + or parenthesis is an ordinary character, while the backslashed
    // forms are operators. So "a+b" selects only "/grp/a+b", and "a\{2\}" selects only
    // "/grp/aa.s".
    const char *patterns[] = {
        "wheel.r", "wheel\\.r", "^/top/.*\\.r$", "a\\{2\\}",   "a+b",
        "r1$",     "r[0-9]\\+", "(p)",           "\\(a\\)\\1", "^/x/r1\\?$"
    };
    std::string namefile = temp_path(".names");
    std::string all;
    for (const char *n : names)
        all += std::string(n) + "\n";
    write_file(namefile, all);
    for (const char *pat : patterns) {
        // The previous pattern left ids of 2 behind, so the regions are rebuilt with id 1. The
        // loop ends only because rt_free_region unlinks the region it frees.
        while (!ku_list_is_empty(&rtip->HeadRegion))
            rt_free_region((struct region *)rtip->HeadRegion.forw);
        for (const char *n : names)
            add(n, 1, 0);
        /* the command reader takes a backslash as an escape: double it */
        std::string escaped;
        for (const char *c = pat; *c; c++)
            escaped += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
        write_file(rules, escaped + "\t2;");
        kt::LogCapture cap;
        rt_regionfix(rtip);

        // The single quotes keep the shell away from the backslashes, so no pattern may contain a
        // single quote. With -n, grep puts the line number first, and line k of the file is region
        // k - 1 in the list.
        std::string cmd = "grep -G -n -e '" + std::string(pat) + "' " + namefile;
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::vector<int> want(sizeof(names) / sizeof(names[0]), 1);
        char line[256];
        while (fgets(line, sizeof(line), p))
            want[atoi(line) - 1] = 2;
        pclose(p);
        EXPECT_EQ(ids(), want) << pat;
    }
    unlink(namefile.c_str());
}

/* Preparation applies the rules to the regions it loaded. */
TEST_F(RtTest, PreparationAppliesTheRegionRules)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "t", 5), 0);
    ASSERT_EQ(wt_comb(wdbp, "wheel.r", "l s", region(100)), 0);
    ASSERT_EQ(wt_comb(wdbp, "body.r", "l t", region(7)), 0);
    // The car uses wheel.r twice, which makes two regions of it with instance numbers 0 and 1, and
    // three regions in all.
    ASSERT_EQ(wt_comb(wdbp, "car", "u {u {l wheel.r} {l wheel.r}} {l body.r}"), 0);
    std::string rules = temp_path(".regexp");
    // The four backslashes are two in the file and one after the command reader, leaving an
    // escaped dot for the expression.
    write_file(rules, "wheel\\\\.r\t+uses;\nbody\t42;");
    struct rt_i *r = instance();
    r->rti_region_fix_file = const_cast<char *>(rules.c_str());
    ASSERT_EQ(rt_gettree(r, "car"), 0);
    kt::LogCapture log;
    rt_prep(r);
    r->rti_region_fix_file = nullptr;
    unlink(rules.c_str());
    EXPECT_TRUE(contains(log.text, "Modifying instanced region-ids.\n"));
    int wheels = 0, instances = 0, n = 0;
    struct region *rp;
    KU_LIST_FOR(rp, struct region, &r->HeadRegion)
    {
        n++;
        if (strstr(rp->reg_name, "wheel")) {
            wheels++;
            instances += rp->reg_instance;
            // +uses turns the shared id 100 into 100 and 101.
            EXPECT_EQ(rp->reg_region_id, 100 + rp->reg_instance) << rp->reg_name;
        } else {
            EXPECT_EQ(rp->reg_region_id, 42) << rp->reg_name;
        }
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(wheels, 2);
    EXPECT_EQ(instances, 1); /* instance numbers 0 and 1 */
}
