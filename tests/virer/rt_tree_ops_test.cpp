/*
 * rt_tree_ops_test.cpp: rewrites of loaded trees (no-op removal, the
 * subtraction-chain rewrite, dead-solid removal, region marks), tree
 * bounds and the solid-to-region lists, on trees built by hand from
 * stand-in solids.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "virer/resource.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer_test_util.h"

namespace {

/* Stand-in solids: box min..max on every axis; radius <= 0 is dead. */
struct FakeSolids {
    // Owns each solid handed out by make; the destructor is the one place that frees them, so
    // tests release their trees and leave the solids alone.
    std::vector<struct soltab *> all;
    // The box is a cube: make(1, 5) spans (1,1,1) to (5,5,5), which lets a test check whichever
    // axis it likes. Fields not set here stay zero from ku_calloc.
    struct soltab *make(double min, double max, double radius = 1)
    {
        struct soltab *stp = (struct soltab *)ku_calloc(1, sizeof(*stp), "test soltab");
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->st_uses = 1000; /* never released by these tests */
        stp->st_aradius = radius;
        KN_VSETALL(stp->st_min, min);
        KN_VSETALL(stp->st_max, max);
        // rt_solid_bitfinder appends to this table, so it has to be initialised even in tests that
        // never list regions; the destructor frees it too.
        ku_ptbl_init(&stp->st_regions, 7, "st_regions ptbl");
        all.push_back(stp);
        return stp;
    }
    ~FakeSolids()
    {
        // The region table is freed first because its header lies inside the solid.
        for (struct soltab *stp : all) {
            ku_ptbl_free(&stp->st_regions);
            ku_free(stp, "test soltab");
        }
    }
};

// Points at the solid without raising st_uses, which is why release can free the node without
// lowering it.
union tree *leaf(struct soltab *stp)
{
    union tree *tp = db_tree_new_node(OP_SOLID);
    tp->tr_a.tu_stp = stp;
    return tp;
}

// Takes over both operands, so releasing the parent frees them. Unary operators pass one operand,
// which goes in tb_left and leaves tb_right null.
union tree *node(int op, union tree *l, union tree *r = nullptr)
{
    union tree *tp = db_tree_new_node(op);
    tp->tr_b.tb_left = l;
    tp->tr_b.tb_right = r;
    return tp;
}

union tree *nop()
{
    return db_tree_new_node(OP_NOP);
}

/* Release without dropping uses of the stand-in solids. */
void release(union tree *tp)
{
    // An explicit stack instead of recursion, since one test releases a chain a million operators
    // deep and a call per level could exhaust the thread's stack.
    std::vector<union tree *> stack{ tp };
    while (!stack.empty()) {
        union tree *t = stack.back();
        stack.pop_back();
        if (!t)
            continue;
        // A solid leaf keeps its solid pointer in the same union that holds the child pointers, so
        // it must not be descended into. Every other operator except OP_NOP is taken to have two
        // child slots, with null skipped above.
        if (t->tr_op != OP_SOLID && t->tr_op != OP_NOP) {
            stack.push_back(t->tr_b.tb_left);
            stack.push_back(t->tr_b.tb_right);
        }
        ku_free(t, "union tree");
    }
}

// The name is a string literal, so callers free only the struct, never reg_name.
struct region *fake_region()
{
    struct region *rp = (struct region *)ku_calloc(1, sizeof(*rp), "test region");
    rp->l.magic = RT_REGION_MAGIC;
    rp->reg_name = (char *)"/r";
    return rp;
}

class RtTreeOps : public ::testing::Test {
  protected:
    FakeSolids s;
    struct resource *resp = &rt_uniresource;
    void SetUp() override
    {
        // rt_uniresource is global and shared by all these tests, so it is set up again before
        // each one; the trees need no instance, hence the null.
        rt_init_resource(&rt_uniresource, 0, nullptr);
    }
};

TEST_F(RtTreeOps, ElimNopsKeepsTheSurvivorItself)
{
    // Every check goes through the old t: the surviving operand has to appear in the root node
    // itself, so that pointers held by the caller stay good.
    struct soltab *a = s.make(0, 1), *b = s.make(0, 1);
    union tree *t = node(OP_UNION, nop(), leaf(a));
    EXPECT_EQ(rt_tree_elim_nops(t, resp), 0);
    EXPECT_EQ(t->tr_op, OP_SOLID);
    EXPECT_EQ(t->tr_a.tu_stp, a);
    release(t);

    t = node(OP_XOR, leaf(a), nop());
    EXPECT_EQ(rt_tree_elim_nops(t, resp), 0);
    EXPECT_EQ(t->tr_op, OP_SOLID);
    release(t);

    // The reduction has to work from the bottom up: the union of two no-ops becomes a no-op first,
    // and only then does a minus nothing become a.
    t = node(OP_SUBTRACT, leaf(a), node(OP_UNION, nop(), nop()));
    EXPECT_EQ(rt_tree_elim_nops(t, resp), 0);
    EXPECT_EQ(t->tr_op, OP_SOLID);
    EXPECT_EQ(t->tr_a.tu_stp, a);
    release(t);

    t = node(OP_UNION, node(OP_INTERSECT, leaf(a), leaf(b)), leaf(b));
    EXPECT_EQ(rt_tree_elim_nops(t, resp), 0);
    EXPECT_EQ(t->tr_op, OP_UNION);
    EXPECT_EQ(t->tr_b.tb_left->tr_op, OP_INTERSECT);
    release(t);
}

TEST_F(RtTreeOps, ElimNopsReducesWhatCannotSurvive)
{
    struct soltab *a = s.make(0, 1);
    struct {
        const char *what;
        union tree *t;
    } cases[] = {
        { "nop", nop() },
        { "union of nops", node(OP_UNION, nop(), nop()) },
        { "intersect with nop", node(OP_INTERSECT, nop(), nop()) },
        { "subtract from nop", node(OP_SUBTRACT, nop(), nop()) },
        { "not of nop", node(OP_NOT, nop()) },
        { "guard of nops", node(OP_GUARD, node(OP_UNION, nop(), nop())) },
    };
    // -1 tells the caller that nothing is left, yet the root still exists as an OP_NOP node and
    // remains the caller's to release.
    for (auto &c : cases) {
        EXPECT_EQ(rt_tree_elim_nops(c.t, resp), -1) << c.what;
        EXPECT_EQ(c.t->tr_op, OP_NOP) << c.what;
        release(c.t);
    }
    (void)a;
}

TEST_F(RtTreeOps, ElimNopsOfIntersectionReleasesTheOtherSide)
{
    /* A dead-solid leaf already turned into a no-op by the loader; the
     * other operand is released with its solid's use. */
    struct soltab *a = s.make(0, 1);
    int uses = a->st_uses;
    // A plain decrement replaces the release hook, so dropping leaf a shows as st_uses going from
    // 1000 to 999 and nothing else happens to the solid.
    db_tree_hooks.soltab_release = [](struct soltab *stp) { stp->st_uses--; };
    union tree *t = node(OP_INTERSECT, leaf(a), nop());
    EXPECT_EQ(rt_tree_elim_nops(t, resp), -1);
    EXPECT_EQ(t->tr_op, OP_NOP);
    EXPECT_EQ(a->st_uses, uses - 1);
    release(t);
    // The hooks are global, so they are installed again for the tests that follow. The checks
    // above are EXPECTs, so a failed one still reaches this line.
    rt_tree_install_hooks();
}

TEST_F(RtTreeOps, OptimFoldsSubtractionChains)
{
    // Taking b, c and d away one after another equals taking away their union, so ((a - b) - c) -
    // d may become a single subtraction.
    struct soltab *a = s.make(0, 1), *b = s.make(0, 1), *c = s.make(0, 1), *d = s.make(0, 1);
    union tree *t =
        node(OP_SUBTRACT, node(OP_SUBTRACT, node(OP_SUBTRACT, leaf(a), leaf(b)), leaf(c)), leaf(d));
    rt_optim_tree(t, resp);
    /* A - (B u (C u D)) */
    ASSERT_EQ(t->tr_op, OP_SUBTRACT);
    EXPECT_EQ(t->tr_b.tb_left->tr_a.tu_stp, a);
    union tree *u = t->tr_b.tb_right;
    ASSERT_EQ(u->tr_op, OP_UNION);
    EXPECT_EQ(u->tr_b.tb_left->tr_a.tu_stp, b);
    ASSERT_EQ(u->tr_b.tb_right->tr_op, OP_UNION);
    EXPECT_EQ(u->tr_b.tb_right->tr_b.tb_left->tr_a.tu_stp, c);
    EXPECT_EQ(u->tr_b.tb_right->tr_b.tb_right->tr_a.tu_stp, d);
    release(t);
}

TEST_F(RtTreeOps, OptimLeavesUnaryNodesWithAMessage)
{
    struct soltab *a = s.make(0, 1), *b = s.make(0, 1), *c = s.make(0, 1);
    // Reached on its own, this would fold to a - (b u c). Under OP_NOT it must stay as built,
    // which the check that its left child is still a subtraction shows.
    union tree *inner = node(OP_SUBTRACT, node(OP_SUBTRACT, leaf(a), leaf(b)), leaf(c));
    union tree *t = node(OP_NOT, inner);
    kt::LogCapture log;
    rt_optim_tree(t, resp);
    EXPECT_TRUE(contains(log.text, "rt_optim_tree: bad op x8\n"));
    EXPECT_EQ(inner->tr_b.tb_left->tr_op, OP_SUBTRACT);
    release(t);
}

TEST_F(RtTreeOps, BitfinderListsRegionsUnderEveryOperator)
{
    struct soltab *a = s.make(0, 1), *b = s.make(0, 1), *c = s.make(0, 1), *d = s.make(0, 1);
    struct region *rp = fake_region();
    // The finished tree is ((a xor b) u (not c - guard a)) n xnop(d u nop). Leaf a occurs twice,
    // and the unary nodes and the no-op must not stop the walk or add entries.
    union tree *t = node(OP_UNION, node(OP_XOR, leaf(a), leaf(b)),
                         node(OP_SUBTRACT, node(OP_NOT, leaf(c)), node(OP_GUARD, leaf(a))));
    t = node(OP_INTERSECT, t, node(OP_XNOP, node(OP_UNION, leaf(d), nop())));
    rt_solid_bitfinder(t, rp, resp);
    EXPECT_EQ(a->st_regions.end, 2); /* used twice, listed twice */
    EXPECT_EQ(b->st_regions.end, 1);
    EXPECT_EQ(c->st_regions.end, 1);
    EXPECT_EQ(d->st_regions.end, 1);
    EXPECT_EQ(b->st_regions.buffer[0], rp);
    release(t);
    ku_free(rp, "test region");
}

TEST_F(RtTreeOps, BitfinderWalksAMillionDeepChain)
{
    struct soltab *a = s.make(0, 1), *b = s.make(0, 1);
    struct region *rp = fake_region();
    // One leaf a sits at the bottom and one leaf b at each level, so a is listed once and b
    // 1000000 times, without duplicates being merged.
    const int depth = 1000000;
    union tree *t = leaf(a);
    for (int i = 0; i < depth; i++)
        t = node(OP_SUBTRACT, t, leaf(b));
    rt_solid_bitfinder(t, rp, resp);
    EXPECT_EQ(a->st_regions.end, 1);
    EXPECT_EQ(b->st_regions.end, depth);
    /* The same chain also marks and folds without recursion. */
    _rt_tree_region_assign(t, rp, resp);
    EXPECT_EQ(t->tr_b.tb_regionp, rp);
    rt_optim_tree(t, resp);
    ASSERT_EQ(t->tr_op, OP_SUBTRACT);
    // Before the fold the root's left child was the next subtraction down; now it is a itself,
    // with all the b leaves gathered on the right.
    EXPECT_EQ(t->tr_b.tb_left->tr_a.tu_stp, a);
    release(t);
    ku_free(rp, "test region");
}

TEST_F(RtTreeOps, RegionAssignSkipsNopsAndRejectsForeignOperators)
{
    struct soltab *a = s.make(0, 1);
    struct region *rp = fake_region();
    union tree *n = nop();
    // The mark must pass through OP_NOT and stop at the no-op beneath it, whose region stays null.
    union tree *t = node(OP_UNION, leaf(a), node(OP_NOT, n));
    _rt_tree_region_assign(t, rp, resp);
    EXPECT_EQ(t->tr_b.tb_regionp, rp);
    EXPECT_EQ(t->tr_b.tb_left->tr_a.tu_regionp, rp);
    EXPECT_EQ(t->tr_b.tb_right->tr_b.tb_regionp, rp);
    EXPECT_EQ(n->tr_b.tb_regionp, nullptr);
    release(t);
    union tree *bad = db_tree_new_node(OP_DB_LEAF);
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { _rt_tree_region_assign(bad, rp, resp); }, &msg));
    EXPECT_TRUE(contains(msg, "_rt_tree_region_assign: bad op"));
    // Freed directly, because release would take OP_DB_LEAF for an operator node and follow its
    // fields as children.
    ku_free(bad, "union tree");
    ku_free(rp, "test region");
}

TEST_F(RtTreeOps, BoundTreeByOperator)
{
    // The third box is 0..0 with an infinite radius, so only the radius can make the later union
    // unbounded; the boxes alone would give 0..2.
    struct soltab *a = s.make(0, 2), *b = s.make(1, 5), *inf = s.make(0, 0, INFINITY);
    // With a at 0..2 and b at 1..5, a union or xor reaches from 0 to 5, an intersection from
    // max(0, 1) = 1 to min(2, 5) = 2, and a subtraction keeps the box of a, since removing b can't
    // enlarge it.
    struct {
        const char *what;
        int op;
        double min, max;
    } cases[] = {
        { "union", OP_UNION, 0, 5 },
        { "xor", OP_XOR, 0, 5 },
        { "intersect", OP_INTERSECT, 1, 2 },
        { "subtract", OP_SUBTRACT, 0, 2 },
    };
    for (auto &c : cases) {
        union tree *t = node(c.op, leaf(a), leaf(b));
        point_t mn, mx;
        // Inverted infinities match none of the expected bounds, so a bound the call failed to set
        // would show up.
        KN_VSETALL(mn, INFINITY);
        KN_VSETALL(mx, -INFINITY);
        ASSERT_EQ(rt_bound_tree(t, mn, mx), 0) << c.what;
        EXPECT_EQ(mn[1], c.min) << c.what;
        EXPECT_EQ(mx[2], c.max) << c.what;
        release(t);
    }
    union tree *t = node(OP_UNION, leaf(a), leaf(inf));
    point_t mn, mx;
    ASSERT_EQ(rt_bound_tree(t, mn, mx), 0);
    EXPECT_EQ(mn[0], -INFINITY);
    EXPECT_EQ(mx[0], INFINITY);
    release(t);

    // A no-op has no box: the call succeeds and leaves the seeded 7 as it was.
    union tree *n = nop();
    KN_VSETALL(mn, 7);
    ASSERT_EQ(rt_bound_tree(n, mn, mx), 0);
    EXPECT_EQ(mn[0], 7);
    release(n);
}

TEST_F(RtTreeOps, BoundTreeFailsOnDeadSolidsAndForeignOperators)
{
    // The dead solid has an ordinary box; the negative radius alone makes the call fail.
    struct soltab *a = s.make(0, 1), *dead = s.make(0, 1, -1);
    union tree *t = node(OP_UNION, leaf(a), leaf(dead));
    point_t mn, mx;
    kt::LogCapture log;
    EXPECT_EQ(rt_bound_tree(t, mn, mx), -1);
    EXPECT_TRUE(contains(log.text, "rt_bound_tree: encountered dead solid"));
    release(t);
    t = node(OP_NOT, leaf(a));
    EXPECT_EQ(rt_bound_tree(t, mn, mx), -1);
    EXPECT_TRUE(contains(log.text, "unknown op=x8\n"));
    release(t);
}

TEST(RtInRpp, SlabTestCases)
{
    const point_t mn = { 0, 0, 0 }, mx = { 1, 1, 1 };
    // Inverse of direction (1, 0, 0). On Y and Z the ray runs parallel to the slabs, so only its
    // start decides. At y = 1.0, zero times infinity is NaN, and lying on the face must still
    // count as a hit.
    const fastf_t inv[3] = { 1, INFINITY, INFINITY };
    struct {
        double y;
        int hit;
    } cases[] = { { 0.5, 1 }, { 1.5, 0 }, { 1.0, 1 } };
    for (auto &c : cases) {
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        KN_VSET(ray.r_pt, -5, c.y, 0.5);
        KN_VSET(ray.r_dir, 1, 0, 0);
        // A marker value: a hit overwrites it with 5 and 6, the distances from x = -5 to the
        // planes x = 0 and x = 1, while a miss must leave r_min alone.
        ray.r_min = ray.r_max = -77;
        EXPECT_EQ(rt_in_rpp(&ray, inv, mn, mx), c.hit) << c.y;
        if (c.hit) {
            EXPECT_DOUBLE_EQ(ray.r_min, 5);
            EXPECT_DOUBLE_EQ(ray.r_max, 6);
        } else {
            EXPECT_EQ(ray.r_min, -77);
        }
    }
    /* Backwards along a diagonal: the box lies behind the start. */
    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    KN_VSET(ray.r_pt, 2, 2, 2);
    // The direction in the ray stays zero, so the distances come from the start and this inverse
    // alone: (1 - 2) * -1 = 1 and (0 - 2) * -1 = 2.
    const fastf_t inv2[3] = { -1, -1, -1 };
    ASSERT_EQ(rt_in_rpp(&ray, inv2, mn, mx), 1);
    EXPECT_DOUBLE_EQ(ray.r_min, 1);
    EXPECT_DOUBLE_EQ(ray.r_max, 2);
    const fastf_t away[3] = { 1, 1, 1 };
    // A box wholly behind the start is still reported as hit, at -2 and -1, so a caller who wants
    // only what lies ahead must look at the sign of r_max.
    ASSERT_EQ(rt_in_rpp(&ray, away, mn, mx), 1);
    EXPECT_DOUBLE_EQ(ray.r_min, -2);
    EXPECT_DOUBLE_EQ(ray.r_max, -1);
}

} // namespace
