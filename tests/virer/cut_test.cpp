/*
 * cut_test.cpp: the space partition checked by what it must guarantee,
 * not by its shape: every solid (and piece) whose box holds a point is
 * listed in the leaf holding that point, the leaves tile the model box,
 * the parallel build equals the serial one, and the node pool hands each
 * node to one taker at a time.  Plus the limits, the cut choice and the
 * empty-space split against worked examples, and the statistics lines.
 */
#include <math.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/log.h"
#include "ku/parallel.h"
#include "virer/debug.h"
#include "virer/functab.h"
#include "cut_test_util.h"
#include "kt_fatal.h"

namespace {

bool box_holds(const double *min, const double *max, const double p[3])
{
    for (int k = 0; k < 3; k++)
        if (p[k] < min[k] || p[k] > max[k])
            return false;
    return true;
}

/* A model of random solids, a few unbounded ones and a few with pieces. */
void fill_mixed(CutModel &m, int n, unsigned seed)
{
    m.add_random(n, 100.0, 12.0, seed);
    m.add_unbounded();
    m.add_unbounded();
    std::mt19937 rng(seed + 1);
    std::uniform_real_distribution<double> pos(0.0, 90.0), size(0.1, 8.0);
    for (int s = 0; s < 3; s++) {
        std::vector<struct bound_rpp> pieces;
        for (int i = 0; i < 40; i++) {
            double x = pos(rng), y = pos(rng), z = pos(rng);
            pieces.push_back(cut_test_rpp(x, y, z, x + size(rng), y + size(rng), z + size(rng)));
        }
        m.add_pieces(pieces);
    }
}

/* Completeness at random points: the leaf holding the point lists every
 * solid and piece whose box holds it; unbounded solids are also in the
 * infinite box. */
void expect_complete(const CutModel &m, unsigned seed, int min_checked = 4000)
{
    const struct rt_i *rtip = m.rtip;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int checked = 0;

    for (int i = 0; i < 4000; i++) {
        double p[3];
        for (int k = 0; k < 3; k++)
            p[k] =
                rtip->rti_model_min[k] + u(rng) * (rtip->rti_model_max[k] - rtip->rti_model_min[k]);
        const union cutter *leaf = cut_test_leaf(&rtip->rti_cut_root, p);
        ASSERT_EQ(CUT_BOXNODE, leaf->cut_type);
        ASSERT_TRUE(box_holds(leaf->bn.box_min, leaf->bn.box_max, p));
        for (const struct soltab *stp : m.solids) {
            if (!box_holds(stp->st_min, stp->st_max, p))
                continue;
            if (isinf(stp->st_aradius))
                EXPECT_TRUE(cut_test_lists(&rtip->rti_infinite_box, stp));
            if (stp->st_npieces > 0) {
                for (int j = 0; j < stp->st_npieces; j++)
                    if (box_holds(stp->st_piece_rpps[j].min, stp->st_piece_rpps[j].max, p)) {
                        EXPECT_TRUE(cut_test_lists_piece(leaf, stp, j))
                            << "piece " << j << " of solid " << stp->st_bit;
                        checked++;
                    }
            } else {
                EXPECT_TRUE(cut_test_lists(leaf, stp)) << "solid " << stp->st_bit;
                checked++;
            }
        }
    }
    EXPECT_GT(checked, min_checked);
}

/* The leaves' volumes add up to the model box's: no hole, no overlap
 * (together with every point landing in a leaf that holds it). */
void expect_tiling(const struct rt_i *rtip)
{
    std::vector<const union cutter *> leaves;
    cut_test_leaves(&rtip->rti_cut_root, &leaves);
    double total = 0, model = 1;
    for (const union cutter *c : leaves) {
        double v = 1;
        for (int k = 0; k < 3; k++) {
            EXPECT_LE(c->bn.box_min[k], c->bn.box_max[k]);
            v *= c->bn.box_max[k] - c->bn.box_min[k];
        }
        total += v;
    }
    for (int k = 0; k < 3; k++)
        model *= rtip->rti_model_max[k] - rtip->rti_model_min[k];
    EXPECT_NEAR(model, total, model * 1e-9);
}

TEST(CutBuild, EveryListedSolidIsInItsLeaf)
{
    CutModel m;
    fill_mixed(m, 600, 7);
    m.cut();
    EXPECT_EQ(CUT_CUTNODE, m.rtip->rti_cut_root.cut_type);
    EXPECT_EQ(2u, m.rtip->rti_infinite_box.bn.box_count);
    expect_complete(m, 11);
    expect_tiling(m.rtip);
}

TEST(CutBuild, ParallelBuildIsComplete)
{
    CutModel m;
    fill_mixed(m, 600, 8);
    m.cut(8);
    expect_complete(m, 12);
    expect_tiling(m.rtip);
    EXPECT_EQ(0, m.rtip->rti_cuts_waiting.end);
}

/* Node kind, cut and contents agree all the way down. */
void expect_same_tree(const union cutter *a, const union cutter *b)
{
    ASSERT_EQ(a->cut_type, b->cut_type);
    if (a->cut_type == CUT_CUTNODE) {
        EXPECT_EQ(a->cn.cut_axis, b->cn.cut_axis);
        EXPECT_EQ(a->cn.cut_point, b->cn.cut_point);
        expect_same_tree(a->cn.cut_left, b->cn.cut_left);
        expect_same_tree(a->cn.cut_right, b->cn.cut_right);
        return;
    }
    ASSERT_EQ(a->bn.box_count, b->bn.box_count);
    for (size_t i = 0; i < a->bn.box_count; i++)
        EXPECT_EQ(a->bn.box_solids[i]->st_bit, b->bn.box_solids[i]->st_bit);
    ASSERT_EQ(a->bn.box_piece_count, b->bn.box_piece_count);
    for (size_t i = 0; i < a->bn.box_piece_count; i++)
        EXPECT_EQ(a->bn.box_piecelists[i].npieces, b->bn.box_piecelists[i].npieces);
}

/* Also with enough solids for the root's lists to be read on workers. */
TEST(CutBuild, ParallelBuildEqualsSerial)
{
    for (int n : { 800, 6000 }) {
        CutModel serial, parallel;
        fill_mixed(serial, n, 21);
        fill_mixed(parallel, n, 21);
        serial.cut(1);
        parallel.cut(6);
        expect_same_tree(&serial.rtip->rti_cut_root, &parallel.rtip->rti_cut_root);
        EXPECT_EQ(serial.rtip->rti_cut_count[CUT_BOXNODE],
                  parallel.rtip->rti_cut_count[CUT_BOXNODE]);
        EXPECT_EQ(serial.rtip->rti_cut_maxdepth, parallel.rtip->rti_cut_maxdepth);
        const struct boxnode *a = &serial.rtip->rti_infinite_box.bn,
                             *b = &parallel.rtip->rti_infinite_box.bn;
        ASSERT_EQ(2u, b->box_count);
        for (size_t i = 0; i < a->box_count; i++)
            EXPECT_EQ(a->box_solids[i]->st_bit, b->box_solids[i]->st_bit);
    }
}

TEST(CutBuild, LimitsFollowTheSolidCount)
{
    struct Case {
        uint64_t nsolids;
        uint64_t len, depth;
    } cases[] = { { 10, 3, 12 }, { 1000, 6, 12 }, { 1000000, 13, 24 } };
    for (const Case &c : cases) {
        CutModel m;
        KN_VSET(m.rtip->rti_model_min, 0, 0, 0);
        KN_VSET(m.rtip->rti_model_max, 1, 1, 1);
        m.rtip->nsolids = c.nsolids;
        rt_cut_it(m.rtip);
        EXPECT_EQ(c.len, m.rtip->rti_cut_len) << c.nsolids;
        EXPECT_EQ(c.depth, m.rtip->rti_cut_depth) << c.nsolids;
    }
}

TEST(CutBuild, ShallowCutStopsBelowLevelSix)
{
    CutModel m;
    m.add_random(3000, 200.0, 3.0, 5);
    m.rtip->rti_shallow_cut = 1;
    m.cut();
    EXPECT_EQ(6u, m.rtip->rti_cut_depth);
    /* A deep build of the same solids goes further. */
    CutModel deep;
    deep.add_random(3000, 200.0, 3.0, 5);
    deep.cut();
    EXPECT_GT(deep.rtip->rti_cut_maxdepth, 8);
    expect_complete(m, 3, 0);
}

TEST(CutBuild, OptimLeavesAtMostOneLevelBelowTheLimit)
{
    CutModel m;
    m.add_random(2000, 100.0, 2.0, 9);
    union cutter *root = &m.rtip->rti_cut_root;
    root->cut_type = CUT_BOXNODE;
    KN_VSET(root->bn.box_min, 0, 0, 0);
    KN_VSET(root->bn.box_max, 103, 103, 103);
    for (struct soltab *stp : m.solids)
        rt_cut_extend(root, stp, m.rtip);
    m.rtip->rti_cut_depth = 6;
    m.rtip->rti_cut_len = 3;
    rt_ct_optim(m.rtip, root, 0);
    ku_hist_init(&m.rtip->rti_hist_cell_solids, 0, 400, 400);
    ku_hist_init(&m.rtip->rti_hist_cell_pieces, 0, 400, 400);
    ku_hist_init(&m.rtip->rti_hist_depth, 0, 8, 8);
    rt_ct_measure(m.rtip, root, 0);
    EXPECT_EQ(7, m.rtip->rti_cut_maxdepth);
}

TEST(CutBuild, UnboundedSolidsAloneAreNeverCut)
{
    CutModel m;
    for (int i = 0; i < 6; i++)
        m.add_unbounded();
    KN_VSET(m.rtip->rti_model_min, 0, 0, 0);
    KN_VSET(m.rtip->rti_model_max, 100, 100, 100);
    rt_cut_it(m.rtip);
    EXPECT_EQ(CUT_BOXNODE, m.rtip->rti_cut_root.cut_type);
    EXPECT_EQ(6u, m.rtip->rti_cut_root.bn.box_count);
    EXPECT_EQ(6u, m.rtip->rti_infinite_box.bn.box_count);
}

TEST(CutBuild, DeadSolidsAreLeftOut)
{
    CutModel m;
    double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
    m.add_box(lo, hi);
    m.add_box(lo, hi)->st_aradius = -1;
    m.cut();
    EXPECT_EQ(1u, m.rtip->rti_cut_root.bn.box_count);
}

/* A root box over [0, 10]^3 holding the given solids, outside the pool. */
union cutter *box_over(CutModel &m, double width)
{
    union cutter *root = &m.rtip->rti_cut_root;
    root->cut_type = CUT_BOXNODE;
    KN_VSET(root->bn.box_min, 0, 0, 0);
    KN_VSET(root->bn.box_max, width, width, width);
    for (struct soltab *stp : m.solids)
        rt_cut_extend(root, stp, m.rtip);
    return root;
}

TEST(CutChoice, LowestNearestBoundaryWinsJustOutsideTheObject)
{
    CutModel m;
    double a0[3] = { 0, 0, 0 }, a1[3] = { 1, 10, 10 }, b0[3] = { 9, 0, 0 }, b1[3] = { 10, 10, 10 };
    m.add_box(a0, a1);
    m.add_box(b0, b1);
    union cutter *root = box_over(m, 10);
    double where = 0, off = 0;
    ASSERT_EQ(1, rt_ct_old_assess(root, 0, &where, &off));
    EXPECT_DOUBLE_EQ(1.1, where);
    EXPECT_DOUBLE_EQ(4.0, off);
    /* Narrower than 2: never cut. */
    EXPECT_EQ(0, rt_ct_old_assess(root, 1, &where, &off));

    /* Listed the other way round (as workers that finish in another order
     * list them), the tie goes the same way: the partition must not depend
     * on the order of a cell's solids. */
    CutModel swapped;
    swapped.add_box(b0, b1);
    swapped.add_box(a0, a1);
    root = box_over(swapped, 10);
    ASSERT_EQ(1, rt_ct_old_assess(root, 0, &where, &off));
    EXPECT_DOUBLE_EQ(1.1, where);
    EXPECT_DOUBLE_EQ(4.0, off);
}

TEST(CutChoice, NarrowCellsAreNotCut)
{
    CutModel m;
    double a0[3] = { 0, 0, 0 }, a1[3] = { 0.2, 0.2, 0.2 }, b0[3] = { 1.7, 1.7, 1.7 },
           b1[3] = { 1.9, 1.9, 1.9 };
    m.add_box(a0, a1);
    m.add_box(b0, b1);
    union cutter *root = box_over(m, 1.9);
    rt_ct_optim(m.rtip, root, 0);
    EXPECT_EQ(CUT_BOXNODE, root->cut_type);

    CutModel wide;
    double c1[3] = { 1.5, 4, 4 }, d0[3] = { 2.5, 0, 0 }, d1[3] = { 4, 4, 4 };
    wide.add_box(a0, c1);
    wide.add_box(d0, d1);
    root = box_over(wide, 4);
    rt_ct_optim(wide.rtip, root, 0);
    EXPECT_EQ(CUT_CUTNODE, root->cut_type);
}

TEST(CutChoice, MostlyEmptyCellIsSplitAtTheContents)
{
    CutModel m;
    double a0[3] = { 0, 0, 0 }, a1[3] = { 3, 10, 10 };
    m.add_box(a0, a1);
    union cutter *root = box_over(m, 10);
    EXPECT_EQ(1, rt_split_mostly_empty_cells(m.rtip, root));
    ASSERT_EQ(CUT_CUTNODE, root->cut_type);
    EXPECT_EQ(0, root->cn.cut_axis);
    EXPECT_DOUBLE_EQ(3.0 + m.rtip->rti_tol.dist, root->cn.cut_point);
    EXPECT_EQ(1u, root->cn.cut_left->bn.box_count);
    EXPECT_EQ(0u, root->cn.cut_right->bn.box_count);
}

/* A box over [0, 100]^3 holding the given boxes, cut from depth 6 with a
 * count limit (10 unless given) that alone would leave it whole. */
union cutter *cut_below_the_limit(CutModel &m, const std::vector<std::vector<double>> &boxes,
                                  size_t limit = 10)
{
    for (const std::vector<double> &b : boxes)
        m.add_box(&b[0], &b[3]);
    union cutter *root = box_over(m, 100);
    m.rtip->rti_cut_len = limit;
    m.rtip->rti_cut_depth = 24;
    rt_ct_optim(m.rtip, root, 6);
    return root;
}

/* Eight unit boxes in the corners of [0, 100]^3. */
std::vector<std::vector<double>> corner_boxes()
{
    std::vector<std::vector<double>> boxes;
    for (int i = 0; i < 8; i++) {
        double x = i & 1 ? 99 : 0, y = i & 2 ? 99 : 0, z = i & 4 ? 99 : 0;
        boxes.push_back({ x, y, z, x + 1, y + 1, z + 1 });
    }
    return boxes;
}

TEST(CutChoice, CellBelowTheLimitIsCutWhereTheCutPays)
{
    /* A ray through the cell meets all eight boxes uncut, about half once
     * cut: worth the extra step.  The halves (4 entries, not above half
     * the limit) are left whole. */
    CutModel m;
    union cutter *root = cut_below_the_limit(m, corner_boxes());
    ASSERT_EQ(CUT_CUTNODE, root->cut_type);
    /* At the nearest boundary of the axis of depth 6, just outside. */
    EXPECT_EQ(0, root->cn.cut_axis);
    EXPECT_DOUBLE_EQ(1.1, root->cn.cut_point);
    ASSERT_EQ(CUT_BOXNODE, root->cn.cut_left->cut_type);
    ASSERT_EQ(CUT_BOXNODE, root->cn.cut_right->cut_type);
    EXPECT_EQ(4u, root->cn.cut_left->bn.box_count);
    EXPECT_EQ(4u, root->cn.cut_right->bn.box_count);
    for (const struct soltab *stp : m.solids) {
        double mid[3] = { stp->st_min[0] + 0.5, stp->st_min[1] + 0.5, stp->st_min[2] + 0.5 };
        EXPECT_TRUE(cut_test_lists(cut_test_leaf(root, mid), stp)) << stp->st_bit;
    }
}

TEST(CutChoice, CellAtHalfTheLimitStaysWhole)
{
    /* The same cell under a limit of 16: eight entries are not above half
     * of it, so it is not judged at all. */
    CutModel m;
    union cutter *root = cut_below_the_limit(m, corner_boxes(), 16);
    EXPECT_EQ(CUT_BOXNODE, root->cut_type);
    EXPECT_EQ(8u, root->bn.box_count);
}

TEST(CutChoice, CellBelowTheLimitStaysWholeWhereNoCutPays)
{
    /* Eight boxes over nearly the whole cell: any cut leaves all of them
     * on one side and only adds a step. */
    CutModel m;
    std::vector<std::vector<double>> boxes;
    for (int i = 0; i < 8; i++)
        boxes.push_back({ 5.0 + i, 5, 5, 95, 95, 95.0 - i });
    union cutter *root = cut_below_the_limit(m, boxes);
    EXPECT_EQ(CUT_BOXNODE, root->cut_type);
    EXPECT_EQ(8u, root->bn.box_count);
}

TEST(CutChoice, PieceListThatEmptiesIsDroppedWithoutProgress)
{
    CutModel m;
    m.add_pieces({ cut_test_rpp(0, 0, 0, 1, 1, 1), cut_test_rpp(2, 0, 0, 3, 1, 1) });
    union cutter *root = box_over(m, 10);
    union cutter *fresh = rt_ct_get(m.rtip);

    fresh->cut_type = CUT_BOXNODE;
    KN_VSET(fresh->bn.box_min, 6, 0, 0);
    KN_VSET(fresh->bn.box_max, 10, 10, 10);
    EXPECT_EQ(0, rt_ct_fill_box(fresh, root, m.rtip));
    EXPECT_EQ(0u, fresh->bn.box_piece_count);
    rt_ct_release_storage(fresh);

    fresh->cut_type = CUT_BOXNODE;
    KN_VSET(fresh->bn.box_min, 0, 0, 0);
    KN_VSET(fresh->bn.box_max, 1.5, 10, 10);
    EXPECT_EQ(1, rt_ct_fill_box(fresh, root, m.rtip));
    ASSERT_EQ(1u, fresh->bn.box_piece_count);
    EXPECT_EQ(1u, fresh->bn.box_piecelists[0].npieces);
    EXPECT_EQ(0, fresh->bn.box_piecelists[0].pieces[0]);
    rt_ct_release_storage(fresh);
    rt_ct_put(m.rtip, fresh);
}

/* Classifies every box beyond x = 5 as outside the solid. */
int classify_left_only(const struct soltab *, const fastf_t *min, const fastf_t *,
                       const struct kn_tol *)
{
    return min[0] > 5.0 ? 3 : 0;
}

TEST(CutChoice, ClassifierKeepsSolidOutOfCellsOutsideIt)
{
    static struct rt_functab row;
    row.ft_magic = RT_FUNCTAB_MAGIC;
    row.ft_classify = classify_left_only;
    CutModel m;
    double a0[3] = { 0, 0, 0 }, a1[3] = { 10, 10, 10 }, b0[3] = { 7, 0, 0 }, b1[3] = { 8, 1, 1 };
    m.add_box(a0, a1)->st_functab = &row;
    m.add_box(b0, b1);
    m.cut();
    std::vector<const union cutter *> leaves;
    cut_test_leaves(&m.rtip->rti_cut_root, &leaves);
    ASSERT_GT(leaves.size(), 1u);
    for (const union cutter *c : leaves)
        EXPECT_EQ(c->bn.box_min[0] <= 5.0, cut_test_lists(c, m.solids[0]));
}

/* Solids alone, crowded and sparse: many small boxes over a large span,
 * a dense cluster, a few long slabs across it, unbounded and dead solids
 * and one that the classifier keeps out of cells beyond x = 5; enough of
 * them for the top cells' passes to be split over workers. */
void fill_solids_only(CutModel &m, unsigned seed)
{
    static struct rt_functab row;
    row.ft_magic = RT_FUNCTAB_MAGIC;
    row.ft_classify = classify_left_only;
    m.add_random(70000, 2000.0, 6.0, seed);
    m.add_random(3000, 20.0, 1.0, seed + 1);
    std::mt19937 rng(seed + 2);
    std::uniform_real_distribution<double> pos(0.0, 2000.0);
    for (int i = 0; i < 12; i++) {
        double lo[3] = { 0, pos(rng), pos(rng) }, hi[3] = { 2000, lo[1] + 3, lo[2] + 3 };
        m.add_box(lo, hi);
    }
    double c0[3] = { 0, 0, 0 }, c1[3] = { 10, 10, 10 };
    m.add_box(c0, c1)->st_functab = &row;
    m.add_box(c0, c1)->st_aradius = -1;
    m.add_unbounded();
    m.add_unbounded()->st_aradius = 0;
}

/* The partition of m as box nodes are cut: the root listing every live
 * solid in chain order, rt_ct_optim, then the empty-side splits, with the
 * given limits. */
void cut_as_box_nodes(CutModel &m, uint64_t len, uint64_t depth)
{
    struct rt_i *rtip = m.rtip;
    union cutter *root = &rtip->rti_cut_root;

    for (int k = 0; k < 3; k++) {
        rtip->rti_model_min[k] = floor(rtip->rti_model_min[k]);
        rtip->rti_model_max[k] = ceil(rtip->rti_model_max[k]);
    }
    root->cut_type = CUT_BOXNODE;
    KN_VMOVE(root->bn.box_min, rtip->rti_model_min);
    KN_VMOVE(root->bn.box_max, rtip->rti_model_max);
    for (int h = 0; h < RT_NHASH; h++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[h])
        {
            if (stp->st_aradius > 0)
                rt_cut_extend(root, stp, rtip);
        }
    }
    rtip->rti_cut_len = len;
    rtip->rti_cut_depth = depth;
    rt_ct_optim(rtip, root, 0);
    rt_split_mostly_empty_cells(rtip, root);
}

/* Cuts, leaf boxes and each leaf's solids in order agree all the way down;
 * the number of leaves to *leaves. */
void expect_same_cells(const union cutter *a, const union cutter *b, size_t *leaves)
{
    ASSERT_EQ(a->cut_type, b->cut_type);
    if (a->cut_type == CUT_CUTNODE) {
        ASSERT_EQ(a->cn.cut_axis, b->cn.cut_axis);
        ASSERT_EQ(a->cn.cut_point, b->cn.cut_point);
        expect_same_cells(a->cn.cut_left, b->cn.cut_left, leaves);
        expect_same_cells(a->cn.cut_right, b->cn.cut_right, leaves);
        return;
    }
    ++*leaves;
    for (int k = 0; k < 3; k++) {
        ASSERT_EQ(a->bn.box_min[k], b->bn.box_min[k]);
        ASSERT_EQ(a->bn.box_max[k], b->bn.box_max[k]);
    }
    ASSERT_EQ(a->bn.box_count, b->bn.box_count);
    for (size_t i = 0; i < a->bn.box_count; i++)
        ASSERT_EQ(a->bn.box_solids[i]->st_bit, b->bn.box_solids[i]->st_bit) << i;
    ASSERT_EQ(0u, a->bn.box_piece_count);
}

/* The counters and histograms of two partitions agree. */
void expect_same_statistics(const struct rt_i *a, const struct rt_i *b)
{
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(a->rti_cut_count[k], b->rti_cut_count[k]) << k;
    EXPECT_EQ(a->rti_cut_total_solids, b->rti_cut_total_solids);
    EXPECT_EQ(a->rti_cut_maxlen, b->rti_cut_maxlen);
    EXPECT_EQ(a->rti_cut_maxdepth, b->rti_cut_maxdepth);
    EXPECT_EQ(a->rti_empty_cells, b->rti_empty_cells);
    const struct ku_hist *ha[3] = { &a->rti_hist_cell_solids, &a->rti_hist_cell_pieces,
                                    &a->rti_hist_depth };
    const struct ku_hist *hb[3] = { &b->rti_hist_cell_solids, &b->rti_hist_cell_pieces,
                                    &b->rti_hist_depth };
    for (int k = 0; k < 3; k++) {
        ASSERT_EQ(ha[k]->hg_nbins, hb[k]->hg_nbins);
        EXPECT_EQ(ha[k]->hg_nsamples, hb[k]->hg_nsamples);
        for (uint64_t i = 0; i <= ha[k]->hg_nbins; i++)
            EXPECT_EQ(ha[k]->hg_bins[i], hb[k]->hg_bins[i]) << k << " bin " << i;
    }
}

/* Instances of whole solids are cut over copies of their boxes, on one
 * worker or several; the tree must be the box-node path's, leaf lists in
 * the same order, for the normal and the shallow method, and its
 * statistics (gathered on the workers) the one-worker build's. */
TEST(CutBuild, SolidsAloneGiveTheBoxNodeTree)
{
    for (int shallow = 0; shallow < 2; shallow++) {
        CutModel ref;
        fill_solids_only(ref, 31);
        ref.rtip->rti_shallow_cut = shallow;
        CutModel first;
        fill_solids_only(first, 31);
        first.rtip->rti_shallow_cut = shallow;
        first.cut(1);
        cut_as_box_nodes(ref, first.rtip->rti_cut_len, first.rtip->rti_cut_depth);
        size_t leaves = 0;
        expect_same_cells(&ref.rtip->rti_cut_root, &first.rtip->rti_cut_root, &leaves);
        EXPECT_GT(leaves, shallow ? 20u : 10000u);
        EXPECT_EQ(1u, first.rtip->rti_infinite_box.bn.box_count);
        for (size_t ncpu : { 3, 8 }) {
            CutModel many;
            fill_solids_only(many, 31);
            many.rtip->rti_shallow_cut = shallow;
            many.cut(ncpu);
            size_t again = 0;
            expect_same_cells(&ref.rtip->rti_cut_root, &many.rtip->rti_cut_root, &again);
            EXPECT_EQ(leaves, again) << ncpu;
            EXPECT_EQ(0, many.rtip->rti_cuts_waiting.end);
            EXPECT_EQ(1u, many.rtip->rti_infinite_box.bn.box_count);
            expect_same_statistics(first.rtip, many.rtip);
        }
    }
}

TEST(CutNodes, FreeingTheTreeReturnsEveryNode)
{
    CutModel m;
    m.add_random(500, 100.0, 5.0, 3);
    m.cut();
    std::vector<const union cutter *> leaves;
    cut_test_leaves(&m.rtip->rti_cut_root, &leaves);
    /* The leaves come from the blocks; the cut nodes below the root are
     * small heap blocks, freed to the heap (the leak checker sees them). */
    size_t in_tree = leaves.size();
    size_t free_before = 0, free_after = 0;
    for (union cutter *c = m.rtip->rti_cut_free; c; c = c->cut_forw)
        free_before++;
    rt_fr_cut(m.rtip, &m.rtip->rti_cut_root);
    for (union cutter *c = m.rtip->rti_cut_free; c; c = c->cut_forw)
        free_after++;
    EXPECT_EQ(free_before + in_tree, free_after);
    EXPECT_EQ((size_t)RT_CUT_BLOCK * (size_t)m.rtip->rti_busy_cutter_nodes.end, free_after);
}

struct PoolRun {
    struct rt_i *rtip;
    int give_back; /* nodes returned per round of 50 taken */
    std::atomic<int> bad;
    std::vector<union cutter *> taken[8];
};

void pool_worker(int id, void *data)
{
    PoolRun *run = (PoolRun *)data;
    std::vector<union cutter *> &mine = run->taken[id % 8];
    for (int round = 0; round < 20; round++) {
        for (int i = 0; i < 50; i++) {
            union cutter *c = rt_ct_get(run->rtip);
            if (c->cut_type != 0)
                run->bad++;
            c->cut_type = 1000 + id; /* a double hand-out would show */
            mine.push_back(c);
        }
        for (int i = 0; i < run->give_back; i++) {
            union cutter *c = mine.back();
            mine.pop_back();
            if (c->cut_type != 1000 + id)
                run->bad++;
            c->cut_type = 0;
            rt_ct_put(run->rtip, c);
        }
    }
}

/* Index of the block holding c, or -1 when no block of the pool does. */
static long pool_block_of(const struct rt_i *rtip, const union cutter *c)
{
    for (long b = 0; b < (long)rtip->rti_busy_cutter_nodes.end; b++) {
        const char *lo = (const char *)rtip->rti_busy_cutter_nodes.buffer[b];
        const char *hi = lo + 64 + RT_CUT_BLOCK * sizeof(union cutter); /* header, nodes */
        if ((const char *)c >= lo && (const char *)c < hi)
            return b;
    }
    return -1;
}

/* Takers that hand nodes back (the free list in play) and takers that
 * only take (racing over the end of each block). */
TEST(CutNodes, PoolServesConcurrentTakers)
{
    for (int give_back : { 25, 0 }) {
        SCOPED_TRACE(give_back);
        CutModel m;
        PoolRun run;
        run.rtip = m.rtip;
        run.give_back = give_back;
        run.bad = 0;
        ku_parallel(pool_worker, 8, &run);
        std::set<union cutter *> all;
        size_t n = 0;
        for (auto &v : run.taken) {
            for (union cutter *c : v) {
                all.insert(c);
                EXPECT_GE(pool_block_of(m.rtip, c), 0);
            }
            n += v.size();
        }
        EXPECT_EQ(0, run.bad.load());
        EXPECT_EQ(n, all.size());

        /* Settled and given back, every node of every block is free once. */
        rt_ct_settle(m.rtip);
        for (union cutter *c : all)
            rt_ct_put(m.rtip, c);
        std::set<union cutter *> free_nodes;
        size_t nfree = 0;
        for (union cutter *c = m.rtip->rti_cut_free; c; c = c->cut_forw, nfree++) {
            free_nodes.insert(c);
            EXPECT_GE(pool_block_of(m.rtip, c), 0);
        }
        EXPECT_EQ(nfree, free_nodes.size());
        EXPECT_EQ((size_t)RT_CUT_BLOCK * (size_t)m.rtip->rti_busy_cutter_nodes.end, nfree);
    }
}

TEST(CutNodes, BoxOperationsRefuseCutNodes)
{
    CutModel m;
    double a0[3] = { 0, 0, 0 }, a1[3] = { 1, 1, 1 };
    struct soltab *stp = m.add_box(a0, a1);
    union cutter node;
    memset(&node, 0, sizeof(node));
    node.cut_type = CUT_CUTNODE;
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_cut_extend(&node, stp, m.rtip); }, &msg));
    EXPECT_TRUE(kt::raises_fatal([&] { rt_ct_piece_count(&node); }, &msg));
}

TEST(CutInfo, StatisticsLines)
{
    CutModel m;
    double a0[3] = { 0.2, 0.2, 0.2 }, a1[3] = { 0.8, 0.8, 0.8 };
    m.add_box(a0, a1);
    m.cut();
    kt::LogCapture log;
    rt_pr_cut_info(m.rtip, "Cut");
    EXPECT_EQ(0u, log.text.find("Cut NUBSP: 0 cut, 1 box (0 empty)\n"
                                "Cut: maxdepth=0, nbins=1, maxlen=1, avg=1\n"))
        << log.text;
    EXPECT_NE(std::string::npos, log.text.find("cut_tree: Depth (height)"));
}

TEST(CutInfo, CountsEmptyCellsAndAverage)
{
    CutModel m;
    double a0[3] = { 0, 0, 0 }, a1[3] = { 3, 10, 10 }, b0[3] = { 0, 0, 0 }, b1[3] = { 2.5, 9, 9 };
    m.add_box(a0, a1);
    m.add_box(b0, b1);
    m.rtip->rti_model_max[0] = 10;
    m.cut();
    /* Both solids stay left of the empty-space cut; the right cell is
     * empty. */
    EXPECT_EQ(1u, m.rtip->rti_empty_cells);
    EXPECT_EQ(2, m.rtip->rti_cut_count[CUT_BOXNODE]);
    EXPECT_EQ(1, m.rtip->rti_cut_count[CUT_CUTNODE]);
    EXPECT_EQ(2, m.rtip->rti_cut_total_solids);
    kt::LogCapture log;
    rt_print_cut(&m.rtip->rti_cut_root, 0);
    EXPECT_NE(std::string::npos, log.text.find("CUT L X < 3.000500\n")) << log.text;
    EXPECT_NE(std::string::npos, log.text.find("CUT R X >= 3.000500\n"));
    EXPECT_NE(std::string::npos,
              log.text.find("BOX Contains 2 primitives (2 alloc), 0 primitives with pieces:\n"));
}

TEST(CutInfo, TraceLinesOfTheBuild)
{
    CutModel m;
    m.add_random(10, 20.0, 3.0, 4);
    uint32_t saved = rt_debug;
    rt_debug = RT_DEBUG_CUT;
    {
        kt::LogCapture log;
        m.cut();
        rt_debug = saved;
        EXPECT_NE(std::string::npos,
                  log.text.find("Before Space Partitioning: Max Tree Depth=12, Cutoff primitive "
                                "count=3\n"))
            << log.text;
        EXPECT_NE(std::string::npos, log.text.find("rt_split_mostly_empty_cells(): split "));
        EXPECT_NE(std::string::npos, log.text.find("Cut NUBSP: "));
    }
    rt_debug = saved;
}

} // namespace
