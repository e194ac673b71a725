/*
 * rt_bool_test.cpp: boolean evaluation of region trees and the final
 * evaluation of partitions.  bool_eval is compared with a recursive
 * evaluator on random trees (NOT and exclusive-or included, at any
 * depth); rt_boolfinal with a one-dimensional interval model on random
 * segments and regions: every gap between segment ends is claimed by the
 * regions whose trees hold there (among those using a solid present),
 * the smallest region number winning overlaps, neighbours of one region
 * merged.
 */
#include <math.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "rt_hand_scene.h"
#include "virer/debug.h"
#include "virer/rt_tree_internal.h"

namespace {

/* The recursive truth: present is the set of solids covering the interval. */
bool model_eval(const union tree *tp, const std::set<const struct soltab *> &present)
{
    switch (tp->tr_op) {
    case OP_SOLID: return present.count(tp->tr_a.tu_stp) != 0;
    case OP_UNION:
        return model_eval(tp->tr_b.tb_left, present) || model_eval(tp->tr_b.tb_right, present);
    case OP_INTERSECT:
        return model_eval(tp->tr_b.tb_left, present) && model_eval(tp->tr_b.tb_right, present);
    case OP_SUBTRACT:
        return model_eval(tp->tr_b.tb_left, present) && !model_eval(tp->tr_b.tb_right, present);
    case OP_XOR:
        return model_eval(tp->tr_b.tb_left, present) != model_eval(tp->tr_b.tb_right, present);
    case OP_NOT: return !model_eval(tp->tr_b.tb_left, present);
    case OP_NOP: return false;
    default: ADD_FAILURE() << "op " << tp->tr_op; return false;
    }
}

void model_solids(const union tree *tp, std::set<const struct soltab *> *out)
{
    if (tp->tr_op == OP_SOLID) {
        out->insert(tp->tr_a.tu_stp);
    } else if (tp->tr_op >= OP_UNION && tp->tr_op <= OP_XOR) {
        model_solids(tp->tr_b.tb_left, out);
        model_solids(tp->tr_b.tb_right, out);
    } else if (tp->tr_op == OP_NOT) {
        model_solids(tp->tr_b.tb_left, out);
    }
}

union tree *random_tree(HandScene &s, std::mt19937 &rng, const std::vector<struct soltab *> &sols,
                        int depth)
{
    if (depth == 0 || rng() % 4 == 0)
        return s.leaf(sols[rng() % sols.size()]);
    static const int ops[] = { OP_UNION, OP_INTERSECT, OP_SUBTRACT, OP_XOR, OP_NOT };
    int op = ops[rng() % 5];
    if (op == OP_NOT)
        return s.op(OP_NOT, random_tree(s, rng, sols, depth - 1));
    union tree *l = random_tree(s, rng, sols, depth - 1);
    return s.op(op, l, random_tree(s, rng, sols, depth - 1));
}

/* A partition covered by the given segments (test-owned record). */
struct TestPt {
    struct partition pt;
    explicit TestPt(const std::vector<struct seg *> &segs)
    {
        memset(&pt, 0, sizeof(pt));
        pt.pt_magic = RT_PT_MAGIC;
        ku_ptbl_init(&pt.pt_seglist, 8, "test seglist");
        for (struct seg *sp : segs)
            ku_ptbl_ins(&pt.pt_seglist, sp);
        pt.pt_inseg = pt.pt_outseg = segs.empty() ? nullptr : segs[0];
    }
    ~TestPt()
    {
        ku_ptbl_free(&pt.pt_seglist);
    }
};

TEST(RtBoolEval, RandomTreesMatchTheRecursiveTruth)
{
    std::mt19937 rng(7);
    HandScene s;
    std::vector<struct soltab *> sols;
    std::vector<struct seg *> segs;
    for (int i = 0; i < 6; i++) {
        sols.push_back(s.solid("s" + std::to_string(i)));
        segs.push_back(s.seg(sols.back(), 1, 2));
    }
    for (int trial = 0; trial < 3000; trial++) {
        union tree *tp = random_tree(s, rng, sols, 1 + trial % 7);
        std::vector<struct seg *> cover;
        std::set<const struct soltab *> present;
        for (int i = 0; i < 6; i++)
            if (rng() & 1) {
                cover.push_back(segs[i]);
                present.insert(sols[i]);
            }
        TestPt tpt(cover);
        int got = bool_eval(tp, &tpt.pt, &s.res);
        bool want = model_eval(tp, present);
        /* -1 is a false value decided by an exclusive-or. */
        ASSERT_TRUE(got == -1 || got == 0 || got == 1) << "trial " << trial;
        ASSERT_EQ(got == 1, want) << "trial " << trial;
    }
}

/* A tree of about n leaves: long chains (subtraction chains like a plate
 * minus its holes, unions, intersections, exclusive-ors) mixed with plain
 * binary nodes and NOTs, nested.  Leaves take runs of consecutive solids
 * or random ones, so bit ranges are both tight and loose. */
union tree *big_tree(HandScene &s, std::mt19937 &rng, const std::vector<struct soltab *> &sols,
                     int n, size_t *cursor)
{
    if (n <= 1) {
        if (rng() % 3 == 0)
            return s.leaf(sols[rng() % sols.size()]);
        return s.leaf(sols[(*cursor)++ % sols.size()]);
    }
    static const int ops[] = { OP_UNION, OP_INTERSECT, OP_SUBTRACT, OP_XOR };
    int op = ops[rng() % 4];
    unsigned shape = rng() % 8;
    if (shape < 4) {
        /* A chain of k operands joined by op, leaning left or right. */
        int k = 2 + (int)(rng() % (unsigned)std::min(n, 300));
        k = std::min(k, n);
        bool left = rng() & 1;
        union tree *tp = big_tree(s, rng, sols, n / k, cursor);
        for (int i = 1; i < k; i++) {
            union tree *t = big_tree(s, rng, sols, n / k, cursor);
            tp = left ? s.op(op, tp, t) : s.op(op, t, tp);
        }
        return tp;
    }
    if (shape == 4)
        return s.op(OP_NOT, big_tree(s, rng, sols, n, cursor));
    int nl = 1 + (int)(rng() % (unsigned)(n - 1));
    union tree *l = big_tree(s, rng, sols, nl, cursor);
    return s.op(op, l, big_tree(s, rng, sols, n - nl, cursor));
}

/* After preparation (chains folded and balanced, subtrees given bit
 * ranges) large trees give what the recursive truth gives on the tree as
 * built, and exactly what the walk of every subtree gives. */
TEST(RtBoolEval, LargePreparedTreesSkipOnlyAbsentSubtrees)
{
    std::mt19937 rng(91);
    HandScene s;
    std::vector<struct soltab *> sols;
    std::vector<struct seg *> segs;
    for (int i = 0; i < 700; i++) {
        sols.push_back(s.solid("s" + std::to_string(i)));
        segs.push_back(s.seg(sols.back(), 1, 2));
    }
    int skipped_some = 0;
    for (int trial = 0; trial < 120; trial++) {
        size_t cursor = rng() % sols.size();
        union tree *tp = big_tree(s, rng, sols, 100 + (int)(rng() % 600), &cursor);
        /* The truth on the tree as built, before preparation rewrites it. */
        std::set<const struct soltab *> used;
        model_solids(tp, &used);
        std::vector<const struct soltab *> usedv(used.begin(), used.end());
        std::vector<std::vector<struct seg *>> covers;
        std::vector<bool> wants;
        for (int q = 0; q < 60; q++) {
            std::vector<struct seg *> cover;
            std::set<const struct soltab *> present;
            int k = (int)(rng() % 6);
            for (int i = 0; i < k; i++) {
                /* Mostly solids of the tree, now and then a stranger. */
                const struct soltab *stp = (rng() % 5 == 0) ? sols[rng() % sols.size()]
                                                      : usedv[rng() % usedv.size()];
                if (present.insert(stp).second)
                    cover.push_back(segs[(size_t)stp->st_bit]);
            }
            covers.push_back(cover);
            wants.push_back(model_eval(tp, present));
        }
        rt_optim_tree(tp, &s.res);
        for (size_t q = 0; q < covers.size(); q++) {
            TestPt tpt(covers[q]);
            rt_bool_skip_absent = 0;
            int plain = bool_eval(tp, &tpt.pt, &s.res);
            rt_bool_skip_absent = 1;
            int got = bool_eval(tp, &tpt.pt, &s.res);
            ASSERT_EQ(got, plain) << "trial " << trial << " query " << q;
            ASSERT_EQ(got == 1, (bool)wants[q]) << "trial " << trial << " query " << q;
        }
        std::function<bool(const union tree *)> marked = [&](const union tree *t) {
            if (t->tr_op == OP_SOLID || t->tr_op == OP_NOP)
                return false;
            if (t->tr_b.tb_bitend > t->tr_b.tb_bitlo)
                return true;
            return marked(t->tr_b.tb_left) || (t->tr_b.tb_right && marked(t->tr_b.tb_right));
        };
        if (marked(tp))
            skipped_some++;
    }
    rt_bool_skip_absent = 1;
    /* Nearly every tree has marked subtrees, so the skip was exercised. */
    EXPECT_GT(skipped_some, 100);
}

/* A plate minus a long chain of holes: the subtrahend becomes a balanced
 * union, so its depth is logarithmic, and a partition of the plate alone
 * or with one hole evaluates right. */
TEST(RtBoolEval, SubtractionChainBecomesABalancedUnion)
{
    HandScene s;
    struct soltab *plate = s.solid("plate");
    std::vector<struct soltab *> holes;
    union tree *tp = s.leaf(plate);
    for (int i = 0; i < 1000; i++) {
        holes.push_back(s.solid("h" + std::to_string(i)));
        tp = s.op(OP_SUBTRACT, tp, s.leaf(holes.back()));
    }
    rt_optim_tree(tp, &s.res);
    ASSERT_EQ(tp->tr_op, OP_SUBTRACT);
    union tree *u = tp->tr_b.tb_right;
    std::function<int(const union tree *)> depth = [&](const union tree *t) {
        return t->tr_op == OP_UNION ? 1 + std::max(depth(t->tr_b.tb_left), depth(t->tr_b.tb_right))
                                    : 0;
    };
    EXPECT_EQ(depth(u), 10);
    EXPECT_EQ(u->tr_b.tb_bitlo, holes.front()->st_bit);
    EXPECT_EQ(u->tr_b.tb_bitend, holes.back()->st_bit + 1);
    struct seg *sp = s.seg(plate, 1, 2), *sh = s.seg(holes[617], 1, 2);
    TestPt alone({ sp }), holed({ sp, sh }), hole_only({ sh });
    EXPECT_EQ(bool_eval(tp, &alone.pt, &s.res), 1);
    EXPECT_EQ(bool_eval(tp, &holed.pt, &s.res), 0);
    EXPECT_EQ(bool_eval(tp, &hole_only.pt, &s.res), 0);
}

TEST(RtBoolEval, DeepTreesGrowTheStack)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    struct seg *sa = s.seg(a, 1, 2);
    /* ((((a - b) - b) ...) - b) 500 levels deep, then one exclusive-or. */
    union tree *tp = s.leaf(a);
    for (int i = 0; i < 500; i++)
        tp = s.op(OP_SUBTRACT, tp, s.leaf(b));
    tp = s.op(OP_XOR, s.leaf(b), tp);
    TestPt only_a({ sa });
    EXPECT_EQ(bool_eval(tp, &only_a.pt, &s.res), 1);
    EXPECT_GE(s.res.re_boolstack_len, 512);
    /* And right-leaning: a chain of NOTs under intersections. */
    union tree *rt = s.leaf(a);
    for (int i = 0; i < 300; i++)
        rt = s.op(OP_INTERSECT, s.leaf(a), s.op(OP_NOT, s.op(OP_NOT, rt)));
    EXPECT_EQ(bool_eval(rt, &only_a.pt, &s.res), 1);
}

/* The evaluation cases of single regions, including the two that used
 * to claim wrongly: a tree holding NOT, and an exclusive-or whose two
 * sides are present. */
TEST(RtBoolEval, SubtractionNotAndExclusiveOr)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    struct seg *sa = s.seg(a, 1, 2), *sb = s.seg(b, 1, 2);
    TestPt both({ sa, sb }), only_a({ sa }), only_b({ sb });
    union tree *minus = s.op(OP_SUBTRACT, s.leaf(a), s.leaf(b));
    union tree *xr = s.op(OP_XOR, s.leaf(a), s.leaf(b));
    union tree *andnot = s.op(OP_INTERSECT, s.leaf(a), s.op(OP_NOT, s.leaf(b)));
    struct Case {
        union tree *tp;
        struct partition *pp;
        int want;
    } cases[] = {
        { minus, &both.pt, 0 },  { minus, &only_a.pt, 1 },  { minus, &only_b.pt, 0 },
        { xr, &both.pt, -1 },    { xr, &only_a.pt, 1 },     { xr, &only_b.pt, 1 },
        { andnot, &both.pt, 0 }, { andnot, &only_a.pt, 1 }, { andnot, &only_b.pt, 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(bool_eval(c.tp, c.pp, &s.res), c.want);
}

TEST(RtBoolEval, BadOperatorsLogAndClaim)
{
    HandScene s;
    struct soltab *a = s.solid("a");
    struct seg *sa = s.seg(a, 1, 2);
    TestPt pt({ sa });
    union tree *bad = s.op(OP_DB_LEAF, nullptr);
    kt::LogCapture cap;
    EXPECT_EQ(bool_eval(s.op(OP_INTERSECT, s.leaf(a), bad), &pt.pt, &s.res), 1);
    EXPECT_NE(cap.text.find("bool_eval:  bad stack op [12]\n"), std::string::npos) << cap.text;
}

TEST(RtBoolTestTree, FixedOnlyWhenEverySolidWasShot)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    union tree *tp = s.op(OP_UNION, s.leaf(a), s.op(OP_NOT, s.leaf(b)));
    TestPt pt({});
    EXPECT_EQ(bool_test_tree(tp, s.bits, nullptr, &pt.pt), 0);
    KU_BITV_SET(s.bits, a->st_bit);
    EXPECT_EQ(bool_test_tree(tp, s.bits, nullptr, &pt.pt), 0);
    KU_BITV_SET(s.bits, b->st_bit);
    EXPECT_EQ(bool_test_tree(tp, s.bits, nullptr, &pt.pt), 1);
    std::string msg;
    union tree *bad = s.op(OP_GUARD, s.leaf(a));
    EXPECT_TRUE(kt::raises_fatal([&] { bool_test_tree(bad, s.bits, nullptr, &pt.pt); }, &msg));
    EXPECT_EQ(msg, "bool_test_tree: bad op\n");
}

/* ---------------------------------------------------------------- */

TEST(RtBoolFinal, ExclusiveOrAndNotClaimOnlyWhereTheyHold)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    struct region *rx = s.region("/x", s.op(OP_XOR, s.leaf(a), s.leaf(b)));
    s.weave({ s.seg(a, 1, 5), s.seg(b, 3, 8) });
    EXPECT_EQ(s.boolfinal(), 0);
    std::vector<HandPt> want = { { 1, 3, rx }, { 5, 8, rx } };
    EXPECT_EQ(s.finals(), want);
    /* [3, 5], where both hold, stays unclaimed. */
    std::vector<HandPt> left = { { 3, 5, nullptr } };
    EXPECT_EQ(s.woven(), left);

    HandScene t;
    struct soltab *ta = t.solid("a"), *tb = t.solid("b");
    struct region *rn = t.region("/n", t.op(OP_INTERSECT, t.leaf(ta), t.op(OP_NOT, t.leaf(tb))));
    t.weave({ t.seg(ta, 1, 5), t.seg(tb, 3, 8) });
    t.boolfinal();
    std::vector<HandPt> wn = { { 1, 3, rn } };
    EXPECT_EQ(t.finals(), wn);
}

TEST(RtBoolFinal, AdjacentPartitionsOfOneRegionMerge)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    struct region *r = s.region("/r", s.op(OP_UNION, s.leaf(a), s.leaf(b)));
    struct seg *sa = s.seg(a, 2, 4), *sb = s.seg(b, 4.0002, 6);
    s.weave({ sa, sb });
    EXPECT_EQ(s.boolfinal(), 0);
    std::vector<HandPt> want = { { 2, 6, r } };
    EXPECT_EQ(s.finals(), want);
    struct partition *pp = s.final_.pt_forw;
    EXPECT_TRUE(HandScene::covers(pp, sa) && HandScene::covers(pp, sb));
    EXPECT_EQ(pp->pt_outhit, &sb->seg_out);
}

TEST(RtBoolFinal, BehindTheStartAndUnclaimed)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    struct region *r = s.region("/r", s.op(OP_SUBTRACT, s.leaf(a), s.leaf(b)));
    s.weave({ s.seg(a, -1, 0.0001) }); /* behind the start */
    s.weave({ s.seg(b, 2, 3) });       /* b alone: r does not claim */
    s.weave({ s.seg(a, 4, 5) });
    int freed = s.res.re_parts_freed;
    EXPECT_EQ(s.boolfinal(), 0);
    EXPECT_EQ(s.res.re_parts_freed, freed + 1);
    std::vector<HandPt> want = { { 4, 5, r } };
    EXPECT_EQ(s.finals(), want);
    std::vector<HandPt> left = { { 2, 3, nullptr } };
    EXPECT_EQ(s.woven(), left);
    EXPECT_EQ(s.ap.a_multioverlap, rt_default_multioverlap);
    EXPECT_EQ(s.ap.a_logoverlap, rt_default_logoverlap);
}

TEST(RtBoolFinal, OneHitCounts)
{
    { /* a_onehit 1: the first claimed partition ends the evaluation */
        HandScene s;
        struct soltab *a = s.solid("a");
        struct region *r = s.region("/r", s.leaf(a));
        s.ap.a_onehit = 1;
        s.weave({ s.seg(a, 1, 2), s.seg(a, 3, 4) });
        EXPECT_EQ(s.boolfinal(), 1);
        std::vector<HandPt> want = { { 1, 2, r } };
        EXPECT_EQ(s.finals(), want);
        EXPECT_EQ(HandScene::len(&s.input), 1u);
        /* Satisfied at the outset on the next call. */
        EXPECT_EQ(s.boolfinal(), 1);
    }
    { /* a_onehit -1: air is appended but not counted */
        HandScene s;
        struct soltab *a = s.solid("a"), *b = s.solid("b");
        struct region *air = s.region("/air", s.leaf(a), 1);
        struct region *r = s.region("/r", s.leaf(b));
        s.ap.a_onehit = -1;
        s.weave({ s.seg(a, 1, 2), s.seg(b, 3, 4), s.seg(b, 5, 6) });
        EXPECT_EQ(s.boolfinal(), 1);
        std::vector<HandPt> want = { { 1, 2, air }, { 3, 4, r } };
        EXPECT_EQ(s.finals(), want);
    }
    { /* a_onehit 0 never stops; a_onehit 2 needs the whole partition */
        HandScene s;
        struct soltab *a = s.solid("a");
        s.region("/r", s.leaf(a));
        s.weave({ s.seg(a, 1, 9) });
        s.ap.a_onehit = 2;
        EXPECT_EQ(s.boolfinal(-2, 5), 0); /* ends beyond the cells walked */
        EXPECT_TRUE(s.finals().empty());
        s.ap.a_onehit = 0;
        EXPECT_EQ(s.boolfinal(-2, INFINITY), 0);
        EXPECT_EQ(s.finals().size(), 1u);
    }
}

TEST(RtBoolFinal, IndefinitePartitionWaitsForUnshotSolids)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    struct region *r = s.region("/r", s.op(OP_SUBTRACT, s.leaf(a), s.leaf(b)));
    s.ap.a_onehit = 1;
    s.weave({ s.seg(a, 1, 9) });
    KU_BITV_SET(s.bits, a->st_bit);
    EXPECT_EQ(s.boolfinal(-2, 5), 0); /* b may still cut into [1, 9] */
    EXPECT_TRUE(s.finals().empty());
    KU_BITV_SET(s.bits, b->st_bit);
    EXPECT_EQ(s.boolfinal(-2, 5), 1);
    std::vector<HandPt> want = { { 1, 9, r } };
    EXPECT_EQ(s.finals(), want);
    /* A partition starting beyond the cells walked waits too. */
    HandScene t;
    struct soltab *ta = t.solid("a");
    t.region("/r", t.leaf(ta));
    t.weave({ t.seg(ta, 7, 9) });
    EXPECT_EQ(t.boolfinal(-2, 5), 0);
    EXPECT_EQ(t.boolfinal(-2, 0), 0);
    EXPECT_TRUE(t.finals().empty());
}

TEST(RtBoolFinal, NoBooleansTakesTheEntrySolidsRegion)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    struct region *ra = s.region("/ra", s.leaf(a));
    struct region *rb = s.region("/rb", s.leaf(b));
    s.ap.a_no_booleans = 1;
    s.weave({ s.seg(a, 1, 5), s.seg(b, 3, 8) });
    EXPECT_EQ(s.boolfinal(), 0);
    std::vector<HandPt> want = { { 1, 5, ra }, { 3, 8, rb } };
    EXPECT_EQ(s.finals(), want);
}

TEST(RtBoolFinal, SortingDefectIsCountedAndLoggedOnce)
{
    HandScene s;
    struct soltab *a = s.solid("a");
    s.region("/r", s.leaf(a));
    s.weave({ s.seg(a, 1, 5), s.seg(a, 7, 9) });
    /* Break the order: the second partition now starts inside the first. */
    HandScene::nth(&s.input, 1)->pt_inhit->hit_dist = 3;
    kt::LogCapture cap;
    EXPECT_EQ(s.boolfinal(), 0);
    EXPECT_EQ(s.res.re_sort_defects, 1);
    EXPECT_NE(cap.text.find("rt_boolfinal:  sorting defect"), std::string::npos);
    EXPECT_NE(cap.text.find("With DEFECT"), std::string::npos);
    EXPECT_EQ(HandScene::len(&s.input), 2u); /* left as it was */
    EXPECT_TRUE(s.finals().empty());
    cap.text.clear();
    EXPECT_EQ(s.boolfinal(), 0);
    EXPECT_EQ(s.res.re_sort_defects, 2);
    EXPECT_EQ(cap.text, "");
}

/* ---------------------------------------------------------------- */

struct ModelFinal {
    double in, out;
    const struct region *reg;
};

/* The one-dimensional truth for plain regions (no air, no FASTGEN, one
 * ray): claimants of each gap, smallest region number winning. */
std::vector<ModelFinal> final_model(const std::vector<struct seg *> &segs,
                                    const std::vector<struct region *> &regs, bool merge)
{
    std::vector<double> ends;
    for (const struct seg *sp : segs) {
        ends.push_back(sp->seg_in.hit_dist);
        ends.push_back(sp->seg_out.hit_dist);
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::vector<ModelFinal> out;
    for (size_t i = 0; i + 1 < ends.size(); i++) {
        double in = ends[i], out_d = ends[i + 1];
        std::set<const struct soltab *> present;
        for (const struct seg *sp : segs)
            if (sp->seg_in.hit_dist <= in && out_d <= sp->seg_out.hit_dist)
                present.insert(sp->seg_stp);
        if (present.empty())
            continue;
        const struct region *win = nullptr;
        for (const struct region *rp : regs) {
            std::set<const struct soltab *> used;
            model_solids(rp->reg_treetop, &used);
            bool touched = false;
            for (const struct soltab *stp : used)
                touched = touched || present.count(stp);
            if (!touched || !model_eval(rp->reg_treetop, present))
                continue;
            if (!win || rp->reg_bit < win->reg_bit)
                win = rp;
        }
        if (!win)
            continue;
        if (merge && !out.empty() && out.back().reg == win && out.back().out == in)
            out.back().out = out_d;
        else
            out.push_back({ in, out_d, win });
    }
    return out;
}

TEST(RtBoolFinal, RandomScenesMatchTheIntervalModel)
{
    std::mt19937 rng(99);
    int overlapped = 0;
    for (int trial = 0; trial < 400; trial++) {
        HandScene s;
        kt::LogCapture quiet; /* overlap reports */
        std::vector<struct soltab *> sols;
        int nsol = 2 + (int)(rng() % 6);
        for (int i = 0; i < nsol; i++)
            sols.push_back(s.solid("s" + std::to_string(i)));
        std::vector<struct region *> regs;
        int nreg = 1 + (int)(rng() % 4);
        for (int i = 0; i < nreg; i++)
            regs.push_back(s.region("/r" + std::to_string(i), random_tree(s, rng, sols, 3)));
        std::vector<int> grid(2000);
        for (int i = 0; i < 2000; i++)
            grid[i] = 100 + i;
        std::shuffle(grid.begin(), grid.end(), rng);
        std::vector<struct seg *> segs;
        int nseg = 1 + (int)(rng() % 14);
        for (int i = 0; i < nseg; i++) {
            double x = grid[2 * i] * 0.01, y = grid[2 * i + 1] * 0.01;
            segs.push_back(s.seg(sols[rng() % sols.size()], std::min(x, y), std::max(x, y)));
        }
        bool onehit = (trial % 3) == 0;
        s.ap.a_onehit = onehit ? 1 : 0;
        s.weave(segs);
        s.boolfinal(-2, INFINITY);
        std::vector<ModelFinal> want = final_model(segs, regs, !onehit);
        if (onehit && want.size() > 1)
            want.resize(1);
        std::vector<HandPt> got = s.finals();
        ASSERT_EQ(got.size(), want.size()) << "trial " << trial;
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_EQ(got[k].in, want[k].in) << "trial " << trial << " pt " << k;
            EXPECT_EQ(got[k].out, want[k].out) << "trial " << trial << " pt " << k;
            EXPECT_EQ(got[k].reg, want[k].reg) << "trial " << trial << " pt " << k;
        }
        if (quiet.text.find("OVERLAP") != std::string::npos)
            overlapped++;
    }
    EXPECT_GT(overlapped, 20); /* the scenes do exercise overlaps */
}

} // namespace
