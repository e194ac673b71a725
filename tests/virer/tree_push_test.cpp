/*
 * tree_push_test.cpp: the non-union push and the version 4 member-list
 * rewrites (form check, flattening, the old group evaluation), each
 * checked by truth table against the tree it started from.
 */
#include <stdint.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/malloc.h"
#include "virer/debug.h"
#include "virer/tree.h"
#include "tree_test_util.h"

namespace {

/* Push text; expect the given result, and the same solid as before. */
void expect_push(const char *in, const char *out)
{
    // Parsed separately from tp because the push rewrites its argument in place; this second tree
    // stays as it was, to compare with afterwards.
    union tree *before = tt_parse(in);
    union tree *tp = tt_parse(in);
    ASSERT_TRUE(tp) << in;
    // The root node keeps its address whatever happens to it, so tp still names the whole tree
    // even when a subtraction at the top turns into a union, a leaf or a no-op.
    db_non_union_push(tp, NULL);
    // The text pins the exact shape and operand order, which the truth-table comparison below
    // would let vary.
    EXPECT_EQ(tt_list(tp), out) << in;
    EXPECT_TRUE(tt_same_solid(before, tp)) << in;
    db_free_tree(tp, NULL);
    db_free_tree(before, NULL);
}

/* A random tree over leaves a..e with unions, intersections,
 * subtractions and (rarely) no-ops. */
union tree *random_tree(std::mt19937 &rng, int depth)
{
    // One draw serves as both shape and operator: 0 to 2 end the branch, 3 and 4 give a union, 5
    // to 7 a subtraction, 8 and 9 an intersection. At depth 0 the branch ends whatever was drawn.
    std::uniform_int_distribution<int> pick(0, 9);
    int k = pick(rng);
    if (depth == 0 || k < 3) {
        // No-ops appear only once depth has fallen below 3, so a tree started at 5 has none at its
        // root or in the two levels under it.
        if (k == 0 && depth < 3)
            return db_tree_new_node(OP_NOP);
        // Ten equally likely values modulo 5 give each letter two chances. With only five names,
        // leaves repeat within a tree and a truth table needs at most 32 rows.
        char name[2] = { (char)('a' + pick(rng) % 5), '\0' };
        return db_tree_new_leaf(name, NULL);
    }
    union tree *tp = db_tree_new_node(k < 5 ? OP_UNION : k < 8 ? OP_SUBTRACT : OP_INTERSECT);
    // Left and right are built in separate statements so that the order of draws from rng is
    // fixed; as arguments of one call they could be evaluated in either order.
    tp->tr_b.tb_left = random_tree(rng, depth - 1);
    tp->tr_b.tb_right = random_tree(rng, depth - 1);
    return tp;
}

bool has_nop(const union tree *tp)
{
    if (tp->tr_op == OP_NOP)
        return true;
    // The range test relies on the binary operators having consecutive codes from OP_UNION to
    // OP_XOR. Other nodes end the search, so a no-op under a unary operator is not reported;
    // random_tree builds no unary nodes.
    if (tp->tr_op >= OP_UNION && tp->tr_op <= OP_XOR)
        return has_nop(tp->tr_b.tb_left) || has_nop(tp->tr_b.tb_right);
    return false;
}

/* A union may only sit above intersections and subtractions where no
 * rule could move it. */
bool unions_on_top(const union tree *tp, bool below_non_union)
{
    // below_non_union says whether the parent is an intersection or subtraction. For (a u b) - c
    // the subtraction passes true, and the union then fails. Exclusive-or and unary nodes end the
    // descent, since the push moves no union across them.
    switch (tp->tr_op) {
    case OP_UNION:
        if (below_non_union)
            return false;
        return unions_on_top(tp->tr_b.tb_left, false) && unions_on_top(tp->tr_b.tb_right, false);
    case OP_INTERSECT:
    case OP_SUBTRACT:
        return unions_on_top(tp->tr_b.tb_left, true) && unions_on_top(tp->tr_b.tb_right, true);
    default: return true;
    }
}

/* No union has a union as its right operand. */
bool leans_left(const union tree *tp)
{
    if (tp->tr_op < OP_UNION || tp->tr_op > OP_XOR)
        return true;
    // Only the right operand matters: (a u b) u c passes, a u (b u c) fails.
    if (tp->tr_op == OP_UNION && tp->tr_b.tb_right->tr_op == OP_UNION)
        return false;
    return leans_left(tp->tr_b.tb_left) && leans_left(tp->tr_b.tb_right);
}

/* Flatten a copy into a member list and rebuild it by the version 4 rule. */
union tree *v4_round_trip(const union tree *tp)
{
    // Flattening with flag 1 takes the tree over, so it is given a copy and the caller keeps tp.
    union tree *cp = db_dup_subtree(tp, NULL);
    size_t n = db_tree_nleaves(cp);
    struct rt_tree_array *rta = (struct rt_tree_array *)ku_calloc(n, sizeof(*rta), "rt_tree_array");
    struct rt_tree_array *end = db_flatten_tree(rta, cp, OP_UNION, 1, NULL);
    // A non-fatal check, because the ASSERT macros return without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_EQ((size_t)(end - rta), n);
    union tree *back = db_mkvelt_tree(rta, n, NULL);
    // Only the array is released here; db_mkvelt_tree has already moved the leaves into the tree
    // it returns.
    ku_free(rta, "rt_tree_array");
    return back;
}

} // namespace

TEST(NonUnionPush, DistributesOverUnions)
{
    expect_push("- {u {l a} {l b}} {l c}", "u {- {l a} {l c}} {- {l b} {l c}}");
    expect_push("n {u {l a} {l b}} {l c}", "u {n {l a} {l c}} {n {l b} {l c}}");
    expect_push("n {l a} {u {l b} {l c}}", "u {n {l a} {l b}} {n {l a} {l c}}");
    // Subtracting a union needs no union in the result: a - (b u c) is (a - b) - c, so a is not
    // copied.
    expect_push("- {l a} {u {l b} {l c}}", "- {- {l a} {l b}} {l c}");
    expect_push("- {u {u {l a} {l b}} {l c}} {l d}",
                "u {u {- {l a} {l d}} {- {l b} {l d}}} {- {l c} {l d}}");
}

TEST(NonUnionPush, CopiesTheOtherOperandOncePerUnion)
{
    union tree *tp = tt_parse("- {u {u {l a} {l b}} {l c}} {l d}");
    db_non_union_push(tp, NULL);
    // The pushed tree is ((a - d) u (b - d)) u (c - d); these paths reach its three d leaves. Were
    // one shared, db_free_tree would release it more than once.
    union tree *d1 = tp->tr_b.tb_left->tr_b.tb_left->tr_b.tb_right;
    union tree *d2 = tp->tr_b.tb_left->tr_b.tb_right->tr_b.tb_right;
    union tree *d3 = tp->tr_b.tb_right->tr_b.tb_right;
    EXPECT_NE(d1, d2);
    EXPECT_NE(d2, d3);
    EXPECT_NE(d1->tr_l.tl_name, d3->tr_l.tl_name);
    db_free_tree(tp, NULL);
}

TEST(NonUnionPush, RotatesUnionChainsLeft)
{
    expect_push("u {l a} {u {l b} {u {l c} {l d}}}", "u {u {u {l a} {l b}} {l c}} {l d}");
    expect_push("u {u {l a} {l b}} {l c}", "u {u {l a} {l b}} {l c}");
    expect_push("l a", "l a");
}

TEST(NonUnionPush, DropsNoOps)
{
    // A no-op stands for the empty solid: intersecting with it or subtracting from it leaves
    // nothing, while subtracting it leaves the left operand.
    struct {
        const char *in, *out;
    } cases[] = {
        { "n {u {N} {N}} {l a}", "N" },
        { "- {u {N} {N}} {l a}", "N" },
        { "n {l a} {u {N} {N}}", "N" },
        { "- {N} {u {l b} {l c}}", "N" },
        { "- {l a} {u {N} {N}}", "l a" },
        { "- {l a} {u {N} {l c}}", "- {l a} {l c}" },
        { "- {l a} {u {l b} {N}}", "- {l a} {l b}" },
        { "n {u {N} {l b}} {l c}", "n {l b} {l c}" },
        { "n {u {l b} {N}} {l c}", "n {l b} {l c}" },
        { "n {l a} {u {N} {l c}}", "n {l a} {l c}" },
        { "n {l a} {u {l b} {N}}", "n {l a} {l b}" },
    };
    for (const auto &c : cases)
        expect_push(c.in, c.out);
}

TEST(NonUnionPush, LeavesExclusiveOrAndUnaryOperatorsAlone)
{
    expect_push("^ {u {l a} {l b}} {l c}", "^ {u {l a} {l b}} {l c}");
    // The unary node stays on top, but the push still works on the tree beneath it.
    expect_push("! {- {u {l a} {l b}} {l c}}", "! {u {- {l a} {l c}} {- {l b} {l c}}}");
}

TEST(NonUnionPush, RandomTreesKeepTheirSolid)
{
    std::mt19937 rng(20261226);
    for (int i = 0; i < 400; i++) {
        union tree *tp = random_tree(rng, 5);
        union tree *before = db_dup_subtree(tp, NULL);
        db_non_union_push(tp, NULL);
        ASSERT_TRUE(tt_same_solid(before, tp)) << "case " << i;
        // Trees that still hold a no-op after the push are excused from this shape rule, though
        // not from leaning left.
        EXPECT_TRUE(unions_on_top(tp, false) || has_nop(tp)) << tt_list(tp);
        EXPECT_TRUE(leans_left(tp)) << tt_list(tp);
        db_free_tree(tp, NULL);
        db_free_tree(before, NULL);
    }
}

TEST(V4Form, Check)
{
    struct {
        const char *in;
        int ok;
    } cases[] = {
        { "l a", 0 },
        { "u {l a} {- {l b} {l c}}", 0 },
        { "u {- {l a} {l b}} {n {l c} {l d}}", 0 },
        { "- {- {l a} {l b}} {l c}", 0 },
        { "- {u {l a} {l b}} {l c}", -1 },
        { "- {l a} {u {l b} {l c}}", -1 },
        /* a right operand that is a subtree has no member-list form */
        { "- {l a} {- {l b} {l c}}", -1 },
        { "u {l a} {n {l b} {- {l c} {l d}}}", -1 },
    };
    for (const auto &c : cases) {
        union tree *tp = tt_parse(c.in);
        EXPECT_EQ(db_ck_v4velt_tree(tp), c.ok) << c.in;
        db_free_tree(tp, NULL);
    }
}

TEST(V4Form, ExclusiveOrIsFatalToTheCheck)
{
    // The exclusive-or sits under a union so that the check has to descend to reach it.
    union tree *tp = tt_parse("u {l a} {^ {l b} {l c}}");
    std::string msg;
    kt::LogCapture log;
    EXPECT_TRUE(kt::raises_fatal([&] { db_ck_v4velt_tree(tp); }, &msg));
    EXPECT_EQ(msg, "db_ck_v4velt_tree\n");
    EXPECT_NE(log.text.find("db_ck_v4velt_tree: bad op 5\n"), std::string::npos);
    db_free_tree(tp, NULL);
}

TEST(V4Form, FlatteningWritesOneEntryPerLeaf)
{
    union tree *tp = tt_parse("u {l a} {- {l b} {l c}}");
    struct rt_tree_array rta[3];
    // With flag 0 the entries point at leaves tp still owns, so freeing tp releases everything.
    // The first leaf takes the operator passed in, and b gets a union because it opens the union's
    // right operand.
    EXPECT_EQ(db_flatten_tree(rta, tp, OP_UNION, 0, NULL), rta + 3);
    const char *names[3] = { "a", "b", "c" };
    int ops[3] = { OP_UNION, OP_UNION, OP_SUBTRACT };
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(rta[i].rta_tree->tr_l.tl_name, names[i]);
        EXPECT_EQ(rta[i].rta_op, ops[i]);
    }
    db_free_tree(tp, NULL);
}

TEST(V4Form, GroupsSeparatedByUnions)
{
    /* u A, - B, - C, u D, - E reads ((A - B) - C) u (D - E) */
    const char *names[] = { "A", "B", "C", "D", "E" };
    int ops[] = { OP_UNION, OP_SUBTRACT, OP_SUBTRACT, OP_UNION, OP_SUBTRACT };
    struct rt_tree_array rta[5];
    for (int i = 0; i < 5; i++) {
        rta[i].rta_tree = db_tree_new_leaf(names[i], NULL);
        rta[i].rta_op = ops[i];
    }
    union tree *tp = db_mkvelt_tree(rta, 5, NULL);
    EXPECT_EQ(tt_list(tp), "u {- {- {l A} {l B}} {l C}} {- {l D} {l E}}");
    // Cleared entries show that the leaves now belong to tp.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(rta[i].rta_tree, nullptr);
    db_free_tree(tp, NULL);
    EXPECT_EQ(db_mkvelt_tree(rta, 0, NULL), nullptr);
}

TEST(V4Form, AFirstNonUnionRelationReadsAsUnion)
{
    kt::LogCapture log;
    uint32_t saved = rt_debug;
    rt_debug |= RT_DEBUG_TREEWALK;
    struct rt_tree_array rta[2] = { { db_tree_new_leaf("A", NULL), OP_SUBTRACT },
                                    { db_tree_new_leaf("B", NULL), OP_INTERSECT } };
    union tree *tp = db_mkbool_tree(rta, 2, NULL);
    // rt_debug is global, so it is restored before any check can leave the test.
    rt_debug = saved;
    EXPECT_EQ(tt_list(tp), "n {l A} {l B}");
    EXPECT_NE(log.text.find("db_mkbool_tree() WARNING: non-union (-) first operation ignored\n"),
              std::string::npos);
    db_free_tree(tp, NULL);
}

TEST(V4Form, PushedTreesInV4FormSurviveTheMemberList)
{
    std::mt19937 rng(4);
    int listed = 0;
    for (int i = 0; i < 400; i++) {
        union tree *tp = random_tree(rng, 4);
        if (has_nop(tp)) {
            db_free_tree(tp, NULL);
            continue;
        }
        union tree *before = db_dup_subtree(tp, NULL);
        if (db_ck_v4velt_tree(tp) < 0)
            db_non_union_push(tp, NULL);
        // Checked again because a push cannot bring every tree into the form: a - (b - c) has no
        // union to move and still fails.
        if (db_ck_v4velt_tree(tp) == 0) {
            union tree *back = v4_round_trip(tp);
            EXPECT_TRUE(tt_same_solid(before, back)) << "case " << i;
            db_free_tree(back, NULL);
            listed++;
        }
        db_free_tree(tp, NULL);
        db_free_tree(before, NULL);
    }
    // Guards against a loop that passes because hardly any tree reached the round trip.
    EXPECT_GT(listed, 100);
}
