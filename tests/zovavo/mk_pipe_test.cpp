/*
 * mk_pipe_test.cpp: the pipe writers: a point list built with
 * mk_pipe_init and mk_add_pipe_pnt is stored by mk_pipe in databases of
 * both versions and read back point by point; a list that fails the
 * pipe's check is refused with its message and nothing written.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "kt_fatal.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "virer/resource.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

namespace {

// Fixture parameterised by database version. SetUp leaves an empty database on disk and an
// initialised, empty point list; TearDown frees whatever points the test left, so tests need not
// clean up.
class MkPipeTest : public ::testing::TestWithParam<int> {
  protected:
    struct db_i *dbip = nullptr;
    struct rt_wdb *wdbp = nullptr;
    std::string path;
    struct ku_list pts;

    void SetUp() override
    {
        // mkstemp overwrites the X's in place, so the name must be a writable array. The file is
        // then renamed to carry the .g suffix.
        char tmpl[] = "/tmp/mk_pipe_test_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = std::string(tmpl) + ".g";
        rename(tmpl, path.c_str());
        dbip = db_create(path.c_str(), GetParam());
        ASSERT_NE(dbip, nullptr);
        wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
        ASSERT_NE(wdbp, nullptr);
        mk_pipe_init(&pts);
    }
    void TearDown() override
    {
        mk_pipe_free(&pts);
        if (wdbp)
            wdb_close(wdbp);
        unlink(path.c_str());
    }
    // Takes the outer diameter before the inner one, the order mk_add_pipe_pnt expects.
    void add(double x, double y, double z, double od, double id, double bend)
    {
        const point_t p = { x, y, z };
        mk_add_pipe_pnt(&pts, p, od, id, bend);
    }
};

INSTANTIATE_TEST_SUITE_P(Versions, MkPipeTest, ::testing::Values(5, 4));

TEST_P(MkPipeTest, StoresTheCheckedPointsAndEmptiesTheList)
{
    EXPECT_EQ(pts.magic, WDB_PIPESEG_MAGIC);
    add(0, 0, 0, 10, 4, 20);
    // A right-angle turn of radius 30 uses 30 * tan(45 deg) = 30 of the leg on either side, well
    // within the two legs of 100, so the check passes.
    add(100, 0, 0, 12, 0, 30);
    add(100, 100, 0, 10, 2, 20);
    EXPECT_EQ(rt_pipe_count_points(&pts), 3);
    ASSERT_EQ(mk_pipe(wdbp, "p", &pts), 0);
    EXPECT_TRUE(ku_list_is_empty(&pts));

    struct directory *dp = db_lookup(dbip, "p", 0);
    ASSERT_NE(dp, nullptr);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_db_get_internal(&in, dp, dbip, nullptr, &rt_uniresource), ID_PIPE);
    const struct rt_pipe_internal *pip = (const struct rt_pipe_internal *)in.idb_ptr;
    EXPECT_EQ(pip->pipe_count, 3);
    // Columns are x, y, z, inner diameter, outer diameter, bend radius. The inner one comes first
    // here, so the point added with 10, 4 is expected as 4, 10.
    const double want[3][6] = { { 0, 0, 0, 4, 10, 20 },
                                { 100, 0, 0, 0, 12, 30 },
                                { 100, 100, 0, 2, 10, 20 } };
    int i = 0;
    for (const struct ku_list *lp = pip->pipe_segs_head.forw; lp != &pip->pipe_segs_head;
         lp = lp->forw, i++) {
        const struct wdb_pipe_pnt *pp = (const struct wdb_pipe_pnt *)lp;
        // Stops a list that is too long before want is indexed past its end; the count after the
        // loop catches one that is too short.
        ASSERT_LT(i, 3);
        EXPECT_EQ(pp->l.magic, WDB_PIPESEG_MAGIC);
        EXPECT_EQ(pp->position[0], want[i][0]);
        EXPECT_EQ(pp->position[1], want[i][1]);
        EXPECT_EQ(pp->position[2], want[i][2]);
        EXPECT_EQ(pp->inner_diameter, want[i][3]);
        EXPECT_EQ(pp->outer_diameter, want[i][4]);
        EXPECT_EQ(pp->bend_radius, want[i][5]);
    }
    EXPECT_EQ(i, 3);
    // Frees the points that pip refers to, so pip must not be used afterwards.
    rt_db_free_internal(&in);
}

TEST_P(MkPipeTest, RefusesAnInvalidListWritingNothingAndKeepingIt)
{
    add(0, 0, 0, 10, 0, 20);
    add(10, 0, 0, 10, 0, 20); /* the bend here needs 20 of a 10 leg */
    add(10, 50, 0, 10, 0, 20);
    kt::LogCapture log;
    EXPECT_EQ(mk_pipe(wdbp, "bad", &pts), MK_PIPE_REJECTED);
    EXPECT_NE(log.text.find("mk_pipe: BAD PIPE SOLID (bad)\n"), std::string::npos) << log.text;
    EXPECT_EQ(db_lookup(dbip, "bad", 0), nullptr);
    // A refused list still belongs to the caller with its points linked, unlike a stored one,
    // which mk_pipe empties.
    EXPECT_EQ(rt_pipe_count_points(&pts), 3);
    log.text.clear();
    mk_pipe_free(&pts);
    EXPECT_TRUE(ku_list_is_empty(&pts));
    // The head stays usable after mk_pipe_free, and a list without points is refused like a bad
    // bend.
    EXPECT_EQ(mk_pipe(wdbp, "empty", &pts), MK_PIPE_REJECTED);
    EXPECT_NE(log.text.find("mk_pipe: BAD PIPE SOLID (empty)\n"), std::string::npos);
}

TEST(MkPipeList, AddingToAHeadThatIsNoPipeListIsFatal)
{
    struct ku_list plain;
    ku_list_init(&plain);
    const point_t p = { 0, 0, 0 };
    // A head from ku_list_init lacks the pipe magic that mk_pipe_init sets. The call must fail
    // before linking anything, which the last check confirms.
    EXPECT_TRUE(kt::raises_fatal([&] { mk_add_pipe_pnt(&plain, p, 10, 0, 20); }));
    EXPECT_TRUE(kt::raises_fatal([&] { mk_pipe_init(nullptr); }));
    EXPECT_TRUE(ku_list_is_empty(&plain));
}

} // namespace
