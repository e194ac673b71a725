/*
 * wdb_test.cpp: write handles of every kind storing objects into files
 * and memory, their refusals, failed stores, and the in-memory databases.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/avs.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "virer/db5_attr.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/db_stream.h"
#include "virer/dirbuild.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/resource.h"
#include "virer/wdb.h"

#include "virer_test_util.h"
#include "walk_test_util.h"

namespace {

// The process id and the tag together make the name, so two runs of the program at once, or two
// tests with different tags, do not share a file. For process 41 and tag v4 the result is
// /tmp/korvid-wdb-41-v4.g.
std::string tmp_name(const char *tag)
{
    char buf[256];
    snprintf(buf, sizeof(buf), "/tmp/korvid-wdb-%d-%s.g", (int)getpid(), tag);
    return buf;
}

/* Centre x of the sphere stored under name, or NaN. */
double sphere_x(struct db_i *dbip, const char *name)
{
    // A missing name, or an object that does not import as an ellipsoid, gives -1e300. No sphere
    // in these tests is centred there, so a failed lookup shows up as a failed comparison instead
    // of a crash.
    struct directory *dp = db_lookup(dbip, name, 0);
    if (!dp)
        return -1e300;
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, dp, dbip, nullptr, nullptr) != ID_ELL)
        return -1e300;
    // The coordinate is copied out before the internal form is freed, because idb_ptr may not be
    // used after that.
    double x = ((struct rt_ell_internal *)in.idb_ptr)->v[0];
    rt_db_free_internal(&in);
    return x;
}

// Gives each test a fresh disk database behind a replacing handle. The handle owns the database,
// so a test that closes it early must also set wdbp to null, or TearDown would close it a second
// time.
class DiskHandleTest : public ::testing::Test {
  protected:
    std::string path;
    struct rt_wdb *wdbp = nullptr;
    void SetUp() override
    {
        path = tmp_name(::testing::UnitTest::GetInstance()->current_test_info()->name());
        wdbp = wdb_fopen(path.c_str());
        ASSERT_NE(wdbp, nullptr);
    }
    void TearDown() override
    {
        // Cleared first, so that a test which stopped early at an ASSERT with a failure still
        // armed cannot make writes fail during the close or in a later test.
        db_stream_fail_countdown = 0;
        if (wdbp)
            wdb_close(wdbp);
        unlink(path.c_str());
    }
    struct db_i *dbip()
    {
        return wdbp->wdb_dbip;
    }
};

} // namespace

TEST(WdbOpen, UnknownKindsAreRefusedAndDefaultsSet)
{
    struct db_i *dbip = db_open_inmem();
    ASSERT_NE(dbip, nullptr);
    struct rt_wdb *own = dbip->dbi_wdb;
    // The captured message shows (null) where the file name would stand, since an in-memory
    // database has no file name.
    for (int bad : { 1, 6 }) {
        kt::LogCapture cap;
        EXPECT_EQ(wdb_dbopen(dbip, bad), nullptr);
        EXPECT_TRUE(
            contains(cap.text, "wdb_dbopen((null)) mode " + std::to_string(bad) + " unknown\n"))
            << cap.text;
    }
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(dbip->dbi_wdb, own);
    EXPECT_EQ(own->l.magic, RT_WDB_MAGIC);
    // A forward link pointing back at its own head means the handle is on no list with others.
    EXPECT_EQ(own->l.forw, &own->l);
    EXPECT_EQ(own->wdb_type, RT_WDB_TYPE_DB_INMEM);
    EXPECT_EQ(own->wdb_initial_tree_state.magic, DB_TREE_STATE_MAGIC);
    // The tree state points at the tolerances inside this same handle instead of holding copies,
    // so a change to wdb_ttol or wdb_tol is seen through it.
    EXPECT_EQ(own->wdb_initial_tree_state.ts_ttol, &own->wdb_ttol);
    EXPECT_EQ(own->wdb_initial_tree_state.ts_tol, &own->wdb_tol);
    EXPECT_DOUBLE_EQ(own->wdb_ttol.rel, 0.01);
    EXPECT_DOUBLE_EQ(own->wdb_tol.dist, 0.0005);
    // The square must agree with dist: 0.0005 * 0.0005 = 2.5e-7.
    EXPECT_DOUBLE_EQ(own->wdb_tol.dist_sq, 2.5e-7);
    EXPECT_DOUBLE_EQ(own->wdb_tol.para, 0.999999);
    EXPECT_EQ(own->wdb_resp, &rt_uniresource);
    EXPECT_EQ(own->wdb_item_default, 1000);
    EXPECT_EQ(own->wdb_mat_default, 1);
    EXPECT_EQ(own->wdb_los_default, 100);
    // The two refused opens above must not have raised the use count, or the close below would
    // leave the database open.
    EXPECT_EQ(dbip->dbi_uses, 1);
    wdb_close(own);

    // Both a null name and a path in a directory that does not exist give a null handle.
    EXPECT_EQ(wdb_fopen(nullptr), nullptr);
    EXPECT_EQ(wdb_fopen("/nonexistent-korvid-dir/x.g"), nullptr);
}

TEST_F(DiskHandleTest, StoresReplaceAndSurviveReopening)
{
    ASSERT_EQ(wt_sphere(wdbp, "ball", 1), 0);
    ASSERT_EQ(wt_sphere(wdbp, "ball", 2), 0);
    ASSERT_EQ(wt_sphere(wdbp, "other", 3), 0);
    EXPECT_DOUBLE_EQ(sphere_x(dbip(), "ball"), 2);
    // A replacing handle reuses the entry, so the prefixed name that an append-only handle would
    // make must not appear.
    EXPECT_EQ(db_lookup(dbip(), "A_ball", 0), nullptr);
    struct rt_db_internal in;
    EXPECT_EQ(wdb_import(wdbp, &in, "ball", nullptr), ID_ELL);
    rt_db_free_internal(&in);
    {
        kt::LogCapture cap;
        // An unknown name is reported by the return value alone; the empty capture checks that
        // nothing is logged.
        EXPECT_EQ(wdb_import(wdbp, &in, "nosuch", nullptr), -4);
        EXPECT_EQ(cap.text, "");
    }
    wdb_close(wdbp);
    wdbp = nullptr;

    struct db_i *re = db_open(path.c_str(), "r");
    ASSERT_NE(re, nullptr);
    // Opening does not enter the objects; the directory is filled by this scan, so lookups have to
    // wait for it. It also proves that the replaced record with x = 1 does not come back from the
    // file.
    ASSERT_EQ(db_dirbuild(re), 0);
    EXPECT_DOUBLE_EQ(sphere_x(re, "ball"), 2);
    EXPECT_DOUBLE_EQ(sphere_x(re, "other"), 3);
    db_close(re);
}

TEST_F(DiskHandleTest, ReplacingSolidByCombinationKeepsHidden)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "x", 0), 0);
    struct directory *dp = db_lookup(dbip(), "x", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_flags & (RT_DIR_SOLID | RT_DIR_COMB), RT_DIR_SOLID);
    // The flag is set by hand on the directory entry, so the store below has to carry it over from
    // the old entry.
    dp->d_flags |= RT_DIR_HIDDEN;
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "x", "l s", reg), 0);
    dp = db_lookup(dbip(), "x", 0);
    ASSERT_NE(dp, nullptr);
    // Compares the whole flag word apart from RT_DIR_INMEM: the solid bit must be gone, the
    // combination and region bits come from the new object, and the hidden bit stays from the old
    // one.
    EXPECT_EQ(dp->d_flags & ~RT_DIR_INMEM, RT_DIR_COMB | RT_DIR_REGION | RT_DIR_HIDDEN);
    EXPECT_EQ(dp->d_minor, ID_COMBINATION);
}

TEST_F(DiskHandleTest, AppendOnlyRenamesDuplicates)
{
    // The handle was opened as a replacing one; changing its type in place is enough to switch how
    // later stores treat a name in use.
    wdbp->wdb_type = RT_WDB_TYPE_DB_DISK_APPEND_ONLY;
    ASSERT_EQ(wt_sphere(wdbp, "ball", 1), 0);
    ASSERT_EQ(wt_sphere(wdbp, "ball", 2), 0);
    ASSERT_EQ(wt_sphere(wdbp, "ball", 3), 0);
    // The first sphere keeps its name. The second finds ball taken and becomes A_ball; the third
    // finds that taken too and moves on to B_ball.
    EXPECT_DOUBLE_EQ(sphere_x(dbip(), "ball"), 1);
    EXPECT_DOUBLE_EQ(sphere_x(dbip(), "A_ball"), 2);
    EXPECT_DOUBLE_EQ(sphere_x(dbip(), "B_ball"), 3);
}

TEST_F(DiskHandleTest, ReadOnlyDatabaseRefusesStores)
{
    dbip()->dbi_read_only = 1;
    kt::LogCapture cap;
    EXPECT_EQ(wt_sphere(wdbp, "ball", 1), -5);
    EXPECT_TRUE(
        contains(cap.text, "wdb_export_external(ball): read-only database, write aborted\n"));
    EXPECT_EQ(db_lookup(dbip(), "ball", 0), nullptr);
    // Put back before TearDown closes the handle, so the close sees the database as it was opened.
    dbip()->dbi_read_only = 0;
}

TEST_F(DiskHandleTest, FailedStoreLeavesNoEntryBehind)
{
    ASSERT_EQ(wt_sphere(wdbp, "keep", 4), 0);
    /* a fresh name on a replacing handle, and a duplicate (which would be
     * renamed A_keep) on an append-only one */
    struct Case {
        int kind;
        const char *name;
        // The directory name the store would have created, which must be absent after the failure.
        // It differs from name where the handle renames duplicates.
        const char *entry;
    } cases[] = {
        { RT_WDB_TYPE_DB_DISK, "fresh", "fresh" },
        { RT_WDB_TYPE_DB_DISK_APPEND_ONLY, "keep", "A_keep" },
    };
    for (const Case &c : cases) {
        wdbp->wdb_type = c.kind;
        db_stream_fail_countdown = 1; /* the next write fails */
        // Declared outside the block so that the result is checked after the log capture has
        // ended.
        int ret;
        {
            kt::LogCapture cap;
            ret = wt_sphere(wdbp, c.name, 5);
            EXPECT_TRUE(contains(cap.text, std::string("wdb_export_external(") + c.name +
                                               "): db_put_external error\n"))
                << cap.text;
        }
        db_stream_fail_countdown = 0;
        EXPECT_EQ(ret, -3) << c.kind;
        EXPECT_EQ(db_lookup(dbip(), c.entry, 0), nullptr) << c.kind;
        // The earlier object must still read back, also in the second case, where the failed store
        // was given its name.
        EXPECT_DOUBLE_EQ(sphere_x(dbip(), "keep"), 4);
        /* the failed write left the database read-only; open it up again
         * for the next case */
        dbip()->dbi_read_only = 0;
    }
}

// Replacing a solid by a region changes both the record and the entry's kind. When the write
// fails, neither may change: the entry must still say solid, and the old sphere must still read
// back with x = 7.
TEST_F(DiskHandleTest, FailedReplaceKeepsTheOldKind)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "x", 7), 0);
    db_stream_fail_countdown = 1;
    wt_comb_opts reg;
    reg.region = 1;
    int ret;
    {
        kt::LogCapture cap;
        ret = wt_comb(wdbp, "x", "u {l s} {l s}", reg);
    }
    db_stream_fail_countdown = 0;
    EXPECT_EQ(ret, -3);
    struct directory *dp = db_lookup(dbip(), "x", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_flags & (RT_DIR_SOLID | RT_DIR_COMB | RT_DIR_REGION), RT_DIR_SOLID);
    EXPECT_DOUBLE_EQ(sphere_x(dbip(), "x"), 7);
}

TEST(WdbVersion4, StoresNamedRecordsThatReadBack)
{
    std::string path = tmp_name("v4");
    struct db_i *dbip = db_create(path.c_str(), 4);
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(dbip->dbi_version, 4);
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
    ASSERT_NE(wdbp, nullptr);
    ASSERT_EQ(wt_sphere(wdbp, "egg", 6), 0);
    EXPECT_DOUBLE_EQ(sphere_x(dbip, "egg"), 6);
    // Closing the handle closes the database with it, so dbip is dead here until it is assigned
    // again.
    wdb_close(wdbp);

    /* the name inside the record is the one the scan enters */
    dbip = db_open(path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    EXPECT_DOUBLE_EQ(sphere_x(dbip, "egg"), 6);
    db_close(dbip);
    unlink(path.c_str());
}

TEST_F(WalkDbTest, UnsupportedVersionIsRefused)
{
    dbip->dbi_version = 6;
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    kt::LogCapture cap;
    // The external is empty and the version alone decides the refusal, so there is nothing to free
    // afterwards.
    EXPECT_EQ(wdb_export_external(wdbp, &ext, "x", RT_DIR_SOLID, ID_ELL), -4);
    EXPECT_TRUE(contains(cap.text, "wdb_export_external(x): version 6 unsupported\n"));
    // Restored before the lookup and before the fixture closes the database.
    dbip->dbi_version = 5;
    EXPECT_EQ(dir("x"), nullptr);
}

TEST_F(WalkDbTest, InMemoryReplaceAndAppendOnly)
{
    ASSERT_EQ(wt_sphere(wdbp, "ball", 1), 0);
    ASSERT_EQ(wt_sphere(wdbp, "ball", 2), 0);
    struct directory *dp = dir("ball");
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_flags, RT_DIR_SOLID | RT_DIR_INMEM);
    EXPECT_DOUBLE_EQ(sphere_x(dbip, "ball"), 2);

    wdbp->wdb_type = RT_WDB_TYPE_DB_INMEM_APPEND_ONLY;
    {
        kt::LogCapture cap;
        // In memory, an append-only handle refuses a name in use with -3, where the disk kind
        // stores the object under a prefixed name. New names are still accepted, as the store of
        // new shows.
        EXPECT_EQ(wt_sphere(wdbp, "ball", 3), -3);
        EXPECT_TRUE(contains(cap.text,
                             "wdb_export_external(ball): ERROR, that name is already in use, "
                             "and APPEND_ONLY mode has been specified.\n"));
    }
    EXPECT_DOUBLE_EQ(sphere_x(dbip, "ball"), 2);
    EXPECT_EQ(dir("A_ball"), nullptr);
    ASSERT_EQ(wt_sphere(wdbp, "new", 4), 0);
    EXPECT_DOUBLE_EQ(sphere_x(dbip, "new"), 4);
    wdbp->wdb_type = RT_WDB_TYPE_DB_INMEM;

    /* a bad type id is refused before anything is stored */
    kt::LogCapture cap;
    int dummy = 0;
    // Tries the ids just outside both ends of the range, 0 and ID_MAXIMUM + 1. The pointer is to a
    // plain int on the stack, so the id must be checked before the object is used or freed.
    EXPECT_EQ(wdb_export(wdbp, "bad", &dummy, 0, 1.0), -1);
    EXPECT_EQ(wdb_export(wdbp, "bad", &dummy, ID_MAXIMUM + 1, 1.0), -1);
    EXPECT_TRUE(contains(cap.text, "wdb_export(bad): id=0 bad\n"));
    EXPECT_EQ(dir("bad"), nullptr);
}

TEST(InMemoryDb, OpenAndCreate)
{
    // Counts are compared with this starting value, not with zero, so databases left open
    // elsewhere in the process do not matter.
    int open_before = db_open_count();
    struct db_i *dbip = db_open_inmem();
    EXPECT_EQ(db_open_count(), open_before + 1);
    ASSERT_NE(dbip, nullptr);
    EXPECT_EQ(dbip->dbi_magic, RT_DBI_MAGIC);
    EXPECT_EQ(dbip->dbi_version, 5);
    EXPECT_EQ(dbip->dbi_fp, nullptr);
    EXPECT_EQ(dbip->dbi_filename, nullptr);
    // With no file there is no end offset, so the phony address stands in its place.
    EXPECT_EQ(dbip->dbi_eof, RT_DIR_PHONY_ADDR);
    EXPECT_STREQ(dbip->dbi_title, "Untitled Korvid Database");
    EXPECT_EQ(db_is_directory_non_empty(dbip), 0);
    wdb_close(dbip->dbi_wdb);

    // Unlike the plain open, which leaves the directory empty, creating also stores a hidden
    // _GLOBAL object holding title and units as attributes.
    dbip = db_create_inmem();
    ASSERT_NE(dbip, nullptr);
    struct directory *dp = db_lookup(dbip, "_GLOBAL", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_flags, RT_DIR_INMEM | RT_DIR_NON_GEOM | RT_DIR_HIDDEN);
    EXPECT_EQ(dp->d_major, 2);
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    ASSERT_EQ(db_get_external(&ext, dp, dbip), 0);
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    ASSERT_EQ(db5_import_object_attributes(&avs, &ext), 0);
    EXPECT_STREQ(ku_avs_get(&avs, "title"), "Untitled Korvid Database");
    EXPECT_STREQ(ku_avs_get(&avs, "units"), "1.0000000000000000000000000e+00");
    ku_avs_free(&avs);
    ku_free_external(&ext);
    wdb_close(dbip->dbi_wdb);
    EXPECT_EQ(db_open_count(), open_before) << "each in-memory database counted once, both ways";
}

TEST(DbDump, CopiesEveryObjectByteForByte)
{
    struct db_i *src = db_create_inmem();
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(wt_sphere(src->dbi_wdb, "s1", 1), 0);
    ASSERT_EQ(wt_sphere(src->dbi_wdb, "s2", 2), 0);
    wt_comb_opts reg;
    reg.region = 1;
    reg.region_id = 77;
    ASSERT_EQ(wt_comb(src->dbi_wdb, "r", "u {l s1} {l s2}", reg), 0);
    db_lookup(src, "s2", 0)->d_flags |= RT_DIR_HIDDEN;

    std::string path = tmp_name("dump");
    struct rt_wdb *dst = wdb_fopen(path.c_str());
    ASSERT_NE(dst, nullptr);
    ASSERT_EQ(db_dump(dst, src), 0);
    /* entry flags travel with the copy (less RT_DIR_INMEM) */
    EXPECT_EQ(db_lookup(dst->wdb_dbip, "s2", 0)->d_flags, RT_DIR_SOLID | RT_DIR_HIDDEN);
    wdb_close(dst);

    struct db_i *re = db_open(path.c_str(), "r");
    ASSERT_NE(re, nullptr);
    ASSERT_EQ(db_dirbuild(re), 0);
    // _GLOBAL is included because db_create_inmem put it in the source, so the dump has to carry
    // it over as well.
    for (const char *name : { "s1", "s2", "r", "_GLOBAL" }) {
        struct directory *a = db_lookup(src, name, 0), *b = db_lookup(re, name, 0);
        ASSERT_NE(b, nullptr) << name;
        struct ku_external ea, eb;
        KU_EXTERNAL_INIT(&ea);
        KU_EXTERNAL_INIT(&eb);
        ASSERT_EQ(db_get_external(&ea, a, src), 0);
        ASSERT_EQ(db_get_external(&eb, b, re), 0);
        EXPECT_EQ(virer_ext_bytes(&ea), virer_ext_bytes(&eb)) << name;
        ku_free_external(&ea);
        ku_free_external(&eb);
    }
    // These flags come from scanning the reopened file, not from the copied entries, so they show
    // that the record itself marks r as a region.
    EXPECT_EQ(db_lookup(re, "r", 0)->d_flags & (RT_DIR_COMB | RT_DIR_REGION),
              RT_DIR_COMB | RT_DIR_REGION);
    db_close(re);
    unlink(path.c_str());

    /* a version 5 database does not go into a version 4 one */
    std::string p4 = tmp_name("dump4");
    struct db_i *v4 = db_create(p4.c_str(), 4);
    ASSERT_NE(v4, nullptr);
    struct rt_wdb *w4 = wdb_dbopen(v4, RT_WDB_TYPE_DB_DISK);
    {
        kt::LogCapture cap;
        EXPECT_EQ(db_dump(w4, src), -1);
        EXPECT_TRUE(contains(cap.text, "Internal Error: dumping a v5 database into a v4 database "
                                       "is untested\n"));
    }
    // The refusal must come before the first object is copied, so the target has no s1.
    EXPECT_EQ(db_lookup(v4, "s1", 0), nullptr);
    wdb_close(w4);
    unlink(p4.c_str());
    // The source stays open until here because both dumps read from it.
    wdb_close(src->dbi_wdb);
}
