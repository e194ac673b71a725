/*
 * prep_test.cpp: preparation of loaded instances: rounded and padded
 * model bounds, the region and solid tables, per-type tables, region
 * lists of solids, the empty cases, a second call, region boxes, and the
 * stand-in partition it hands the solids to.
 */
#include <math.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/log.h"
#include "virer/debug.h"
#include "rt_test_util.h"

namespace {

/* An ellipsoid whose box is exactly lo .. hi. */
int box_ell(struct rt_wdb *w, const char *name, const point_t lo, const point_t hi)
{
    // The centre is the midpoint and the axes are half the extents: for x from 0.25 to 3.75 the
    // centre is 2 and the half axis 1.75. The axes lie along x, y and z, which makes the bounding
    // box exact.
    struct rt_ell_internal *ell = (struct rt_ell_internal *)ku_calloc(1, sizeof(*ell), "test ell");
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    for (int i = 0; i < 3; i++)
        ell->v[i] = (lo[i] + hi[i]) / 2;
    KN_VSET(ell->a, (hi[0] - lo[0]) / 2, 0, 0);
    KN_VSET(ell->b, 0, (hi[1] - lo[1]) / 2, 0);
    KN_VSET(ell->c, 0, 0, (hi[2] - lo[2]) / 2);
    return wdb_export(w, name, ell, ID_ELL, 1.0);
}

// The model box is rounded out to whole numbers, 0.25 down to 0 and 1.125 up to 2, giving 4 by 2
// by 2. The padded box adds 0.4 on every side, a tenth of the longest edge, on the short axes too.
// The radius is half the diagonal of the unpadded box: 16 + 4 + 4 = 24 under the root.
TEST_F(RtTest, BoundsAreRoundedOutwardThenPadded)
{
    const point_t lo = { 0.25, 0.25, 0.25 }, hi = { 3.75, 1.125, 1.125 };
    ASSERT_EQ(box_ell(wdbp, "e", lo, hi), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "l e", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    rt_prep(r);
    const point_t want_min = { 0, 0, 0 }, want_max = { 4, 2, 2 };
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r->rti_model_min[i], want_min[i]);
        EXPECT_EQ(r->rti_model_max[i], want_max[i]);
        EXPECT_DOUBLE_EQ(r->rti_pad_min[i], want_min[i] - 0.4);
        EXPECT_DOUBLE_EQ(r->rti_pad_max[i], want_max[i] + 0.4);
    }
    EXPECT_DOUBLE_EQ(r->rti_radius, 0.5 * sqrt(24.0));
    EXPECT_EQ(r->rti_needprep, 0);
}

// With no finite solid there is nothing to take bounds from, so each axis falls back to -1 .. 1
// and the log says so for minimum and maximum separately.
TEST_F(RtTest, OnlyHalfSpacesGiveAUnitBox)
{
    ASSERT_EQ(wt_sphere(wdbp, "half", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "l half", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    kt::LogCapture log;
    rt_prep(r);
    EXPECT_TRUE(contains(log.text, "All primitives are halfspaces, setting minimum\n"));
    EXPECT_TRUE(contains(log.text, "All primitives are halfspaces, setting maximum\n"));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r->rti_model_min[i], -1);
        EXPECT_EQ(r->rti_model_max[i], 1);
    }
    /* The unbounded solid is listed in the infinite box as well. */
    EXPECT_EQ(r->rti_infinite_box.bn.box_count, 1u);
}

TEST_F(RtTest, TablesListEveryRegionAndSolid)
{
    ASSERT_EQ(wt_sphere(wdbp, "a", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "b", 3), 0);
    ASSERT_EQ(wt_sphere(wdbp, "c", 6), 0);
    // Read as (a - b) - c; preparation rewrites it, which the tree checks further down rely on.
    ASSERT_EQ(wt_comb(wdbp, "r1", "- {- {l a} {l b}} {l c}", region()), 0);
    ASSERT_EQ(wt_comb(wdbp, "r2", "^ {l b} {l c}", region()), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "u {l r1} {l r2}"), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "g"), 0);
    rt_prep(r);
    ASSERT_EQ(r->nregions, 2u);
    // The two regions refer to five leaves, but b and c are shared, so there are three solids.
    ASSERT_EQ(r->nsolids, 3u);
    struct region *r1 = rt_test_find_region(r, "/g/r1");
    struct region *r2 = rt_test_find_region(r, "/g/r2");
    // reg_bit is the region's index in Regions, and st_bit the solid's index in rti_Solids. Table
    // and number must agree, or a lookup by bit gives the wrong object.
    EXPECT_EQ(r->Regions[r1->reg_bit], r1);
    EXPECT_EQ(r->Regions[r2->reg_bit], r2);
    for (const char *n : { "a", "b", "c" }) {
        struct soltab *stp = rt_test_find_solid(r, n);
        ASSERT_NE(stp, nullptr);
        EXPECT_EQ(r->rti_Solids[stp->st_bit], stp) << n;
    }
    EXPECT_EQ(r->rti_type_count[ID_ELL], 3);
    EXPECT_EQ(r->rti_type_count_max, 3);
    ASSERT_NE(r->rti_sol_by_type[ID_ELL], nullptr);
    /* The subtraction chain became a - (b u c). */
    EXPECT_EQ(r1->reg_treetop->tr_op, OP_SUBTRACT);
    EXPECT_EQ(r1->reg_treetop->tr_b.tb_right->tr_op, OP_UNION);
    /* b and c are used by both regions, the exclusive or included. */
    EXPECT_EQ(rt_test_find_solid(r, "a")->st_regions.end, 1);
    EXPECT_EQ(rt_test_find_solid(r, "b")->st_regions.end, 2);
    EXPECT_EQ(rt_test_find_solid(r, "c")->st_regions.end, 2);
    // The region list of a solid follows the order of the regions, so r2 comes second for c.
    EXPECT_EQ(rt_test_find_solid(r, "c")->st_regions.buffer[1], r2);
    /* The partition lists each solid in the cell holding its centre. */
    for (const char *n : { "a", "b", "c" }) {
        struct soltab *stp = rt_test_find_solid(r, n);
        const union cutter *cutp = &r->rti_cut_root;
        // Descends from the root to a leaf cell. A centre lying exactly on the cutting plane goes
        // to the right, so the comparison must stay >=.
        while (cutp->cut_type == CUT_CUTNODE)
            cutp = stp->st_center[cutp->cn.cut_axis] >= cutp->cn.cut_point ? cutp->cn.cut_right
                                                                           : cutp->cn.cut_left;
        ASSERT_EQ(cutp->cut_type, CUT_BOXNODE);
        bool listed = false;
        for (size_t i = 0; i < cutp->bn.box_count; i++)
            listed = listed || cutp->bn.box_solids[i] == stp;
        EXPECT_TRUE(listed) << n;
    }
}

TEST_F(RtTest, SolidsWithPiecesAreIndexedAndLoseTheirBoxesAtPreparation)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "piece1", 10), 0);
    ASSERT_EQ(wt_sphere(wdbp, "piece2", 20), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "u {u {l piece1} {l s}} {l piece2}", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    EXPECT_EQ(r->rti_piece_solids, 2u);
    struct soltab *p1 = rt_test_find_solid(r, "piece1"), *p2 = rt_test_find_solid(r, "piece2");
    ASSERT_TRUE(p1 && p2);
    // Indices are handed out to solids with pieces alone. There are two of them, so the values are
    // 0 and 1 although the plain sphere s stands between them in the tree.
    EXPECT_NE(p1->st_piece_state_index, p2->st_piece_state_index);
    EXPECT_LT(p1->st_piece_state_index, 2);
    EXPECT_LT(p2->st_piece_state_index, 2);
    // The sphere at x = 20 has radius 1, so the model ends at 21.
    EXPECT_DOUBLE_EQ(r->rti_model_max[0], 21);
    rt_prep(r);
    // The boxes of the pieces serve to build the partition and are dropped once preparation is
    // over.
    EXPECT_EQ(p1->st_piece_rpps, nullptr);
    EXPECT_EQ(p2->st_piece_rpps, nullptr);
    /* The partition lists the whole solid and every piece of the others. */
    std::vector<const union cutter *> todo = { &r->rti_cut_root };
    std::map<const struct soltab *, std::set<int>> pieces;
    bool whole = false;
    while (!todo.empty()) {
        const union cutter *cutp = todo.back();
        todo.pop_back();
        if (cutp->cut_type == CUT_CUTNODE) {
            todo.push_back(cutp->cn.cut_left);
            todo.push_back(cutp->cn.cut_right);
            continue;
        }
        ASSERT_EQ(cutp->cut_type, CUT_BOXNODE);
        for (size_t i = 0; i < cutp->bn.box_count; i++)
            whole = whole || cutp->bn.box_solids[i] == rt_test_find_solid(r, "s");
        for (size_t i = 0; i < cutp->bn.box_piece_count; i++)
            for (size_t j = 0; j < cutp->bn.box_piecelists[i].npieces; j++)
                pieces[cutp->bn.box_piecelists[i].stp].insert(cutp->bn.box_piecelists[i].pieces[j]);
    }
    EXPECT_TRUE(whole);
    EXPECT_EQ(pieces[p1], (std::set<int>{ 0, 1, 2, 3 }));
    EXPECT_EQ(pieces[p2], (std::set<int>{ 0, 1, 2, 3 }));
}

TEST_F(RtTest, CleaningAnUnpreparedInstanceFreesPieceBoxes)
{
    ASSERT_EQ(wt_sphere(wdbp, "piece", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "l piece", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    // Without preparation the piece boxes are still there, so rt_clean has to release them itself.
    // It also sets the count of such solids back to 0 and leaves no solid chained.
    ASSERT_NE(rt_test_find_solid(r, "piece")->st_piece_rpps, nullptr);
    rt_clean(r);
    EXPECT_EQ(r->rti_piece_solids, 0u);
    EXPECT_EQ(rt_test_nchained(r), 0);
}

TEST_F(RtTest, NothingToPrepareStillCountsAsPrepared)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    // Both regions carry an air code and use the same solid s. The log counts one discarded
    // primitive per region, hence 2.
    ASSERT_EQ(wt_comb(wdbp, "air1", "l s", region(0, 1)), 0);
    ASSERT_EQ(wt_comb(wdbp, "air2", "l s", region(0, 1)), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "u {l air1} {l air2}"), 0);
    struct rt_i *r = instance();
    kt::LogCapture log;
    (void)rt_gettree(r, "g");
    rt_prep(r);
    EXPECT_TRUE(contains(log.text, "2 primitives discarded due to air regions\n"));
    EXPECT_TRUE(contains(log.text, "rt_prep_parallel:  no primitives left to prep\n"));
    // The instance counts as prepared although no region table was made, so code that reads
    // Regions must cope with a null pointer.
    EXPECT_EQ(r->rti_needprep, 0);
    EXPECT_EQ(r->Regions, nullptr);
}

TEST_F(RtTest, SecondPreparationWarnsAndChangesNothing)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "l s", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    rt_prep(r);
    // The table's address is kept to show that the second call neither rebuilds nor replaces it.
    struct region **regions = r->Regions;
    kt::LogCapture log;
    rt_prep(r);
    EXPECT_TRUE(contains(log.text, "invoked a second time, ignored"));
    EXPECT_EQ(r->Regions, regions);
}

TEST_F(RtTest, RegionBoxByNameOrLastComponent)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 2), 0);
    ASSERT_EQ(wt_comb(wdbp, "r1", "l s", region()), 0);
    ASSERT_EQ(wt_comb(wdbp, "top", "l r1"), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "top"), 0);
    point_t mn, mx;
    // The box starts inside out, so that the bounds of the first region merged in replace it. The
    // sphere at x = 2 with radius 1 then gives 1 .. 3.
    KN_VSETALL(mn, INFINITY);
    KN_VSETALL(mx, -INFINITY);
    EXPECT_EQ(rt_rpp_region(r, "r1", mn, mx), 1);
    EXPECT_DOUBLE_EQ(mn[0], 1);
    EXPECT_DOUBLE_EQ(mx[0], 3);
    // Of the names tried here only the bare last component finds the region; the full path and an
    // unknown name both return 0.
    EXPECT_EQ(rt_rpp_region(r, "/top/r1", mn, mx), 0);
    EXPECT_EQ(rt_rpp_region(r, "nothing", mn, mx), 0);
}

} // namespace
