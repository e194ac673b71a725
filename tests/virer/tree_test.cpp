/*
 * tree_test.cpp: the boolean tree utilities: release and its payload
 * hooks, deep copy, counting and tallying, leaf search, collapse, the
 * text form (writer and parser) and the one-line printers.
 */
#include <string.h>

#include <functional>
#include <string>

#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/db_dir.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "tree_test_util.h"

namespace {

// Stands in for the engine's struct soltab, which reaches the tree code only through a cast. The
// magic word comes first, where the test sets RT_SOLTAB_MAGIC. A test starts uses at 1, so a
// single release brings it to 0 and a second would show as -1.
struct fake_soltab {
    uint32_t magic;
    int uses;
    const char *name;
};
struct fake_region {
    uint32_t magic;
    int killed;
};
struct fake_cts {
    uint32_t magic;
    int released;
};

// Call counts shared by the fake hooks and zeroed in SetUp. They show a repeated call, which the
// killed and released flags cannot, since setting a flag to 1 twice looks the same as once.
int g_soltab_released, g_regions_killed, g_cts_released;

void fake_soltab_release(struct soltab *stp)
{
    ((fake_soltab *)stp)->uses--;
    g_soltab_released++;
}
int fake_kill_region(struct nmgregion *r)
{
    ((fake_region *)r)->killed = 1;
    g_regions_killed++;
    return 0;
}
void fake_cts_release(struct combined_tree_state *c)
{
    ((fake_cts *)c)->released = 1;
    g_cts_released++;
}
const char *fake_soltab_name(const struct soltab *stp)
{
    return ((const fake_soltab *)stp)->name;
}

// Swaps fakes into the global db_tree_hooks table for one test. The whole struct is saved and put
// back, because later tests in the same process use the table too, and one of them checks the
// functions installed at load time. Slots not assigned here keep their real functions.
class TreeHooks : public ::testing::Test {
  protected:
    struct db_tree_payload_hooks saved;
    void SetUp() override
    {
        // The copy has to be taken before the assignments below, or TearDown would restore the
        // fakes.
        saved = db_tree_hooks;
        g_soltab_released = g_regions_killed = g_cts_released = 0;
        db_tree_hooks.soltab_release = fake_soltab_release;
        db_tree_hooks.nmg_kill_region = fake_kill_region;
        db_tree_hooks.cts_release = fake_cts_release;
        db_tree_hooks.soltab_name = fake_soltab_name;
    }
    void TearDown() override
    {
        db_tree_hooks = saved;
    }
};

} // namespace

// Builds one tree with a prepared solid, a tessellated region, a tree state and a named leaf,
// placed under union, subtraction, NOT and exclusive-or, so one release has to descend through
// binary and unary nodes to reach each payload.
TEST_F(TreeHooks, ReleaseHandsEveryPayloadToItsOwner)
{
    alignas(8) fake_soltab st = { RT_SOLTAB_MAGIC, 1, "sol" };
    alignas(8) fake_region reg = { NMG_REGION_MAGIC, 0 };
    alignas(8) fake_cts cts = { RT_CTS_MAGIC, 0 };

    union tree *sol = db_tree_new_node(OP_SOLID);
    sol->tr_a.tu_stp = (struct soltab *)&st;
    union tree *tess = db_tree_new_node(OP_NMG_TESS);
    // The name is heap memory because releasing the node frees it; a string literal here would be
    // handed to the allocator.
    tess->tr_d.td_name = ku_strdup("r1", "region name");
    tess->tr_d.td_r = (struct nmgregion *)&reg;
    union tree *rl = db_tree_new_node(OP_REGION);
    rl->tr_c.tc_ctsp = (struct combined_tree_state *)&cts;
    union tree *nt = db_tree_new_node(OP_NOT);
    nt->tr_b.tb_left = db_tree_new_leaf("x", kn_mat_identity);

    union tree *u1 = db_tree_new_node(OP_UNION);
    u1->tr_b.tb_left = sol;
    u1->tr_b.tb_right = tess;
    union tree *u2 = db_tree_new_node(OP_SUBTRACT);
    u2->tr_b.tb_left = rl;
    u2->tr_b.tb_right = nt;
    union tree *root = db_tree_new_node(OP_XOR);
    root->tr_b.tb_left = u1;
    root->tr_b.tb_right = u2;

    db_free_tree(root, NULL);
    EXPECT_EQ(st.uses, 0);
    EXPECT_EQ(reg.killed, 1);
    EXPECT_EQ(cts.released, 1);
    // One call for each of the three payloads; a sum of 4 would mean that something was released
    // twice.
    EXPECT_EQ(g_soltab_released + g_regions_killed + g_cts_released, 3);
}

TEST_F(TreeHooks, TessellatedLeafWithoutRegionMagicOnlyLosesItsName)
{
    // Any value other than NMG_REGION_MAGIC serves here. The region hook must then not be called,
    // while the node and its name are still released.
    alignas(8) fake_region reg = { 0x12345678U, 0 };
    union tree *tess = db_tree_new_node(OP_NMG_TESS);
    tess->tr_d.td_name = ku_strdup("r1", "region name");
    tess->tr_d.td_r = (struct nmgregion *)&reg;
    db_free_tree(tess, NULL);
    EXPECT_EQ(reg.killed, 0);
}

// This test does not use the fixture, so it saves and restores the hook table itself. The release
// stops at the missing hook, before the node's memory is given back.
TEST(Tree, SolidLeafWithoutTheEngineHookIsFatal)
{
    struct db_tree_payload_hooks saved = db_tree_hooks;
    db_tree_hooks.soltab_release = NULL;
    alignas(8) fake_soltab st = { RT_SOLTAB_MAGIC, 1, "sol" };
    union tree *sol = db_tree_new_node(OP_SOLID);
    sol->tr_a.tu_stp = (struct soltab *)&st;
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { db_free_tree(sol, NULL); }, &msg));
    EXPECT_EQ(msg, "db_free_tree: no release for prepared solids\n");
    db_tree_hooks = saved;
    // The node is freed directly, because db_free_tree would go on to hand the stack object st to
    // the restored hook.
    ku_free(sol, "union tree");
}

// For an OP_FREE node the release only stamps the freed magic and sets the operator to 0. The
// memory stays allocated, which is why the fields can still be read afterwards and the test frees
// the node itself.
TEST(Tree, ReleasingAnOpFreeNodeLeavesItInPlace)
{
    union tree *tp = db_tree_new_node(OP_FREE);
    db_free_tree(tp, NULL);
    EXPECT_EQ(tp->magic, RT_TREE_FREED_MAGIC);
    EXPECT_EQ(tp->tr_op, 0);
    ku_free(tp, "union tree");
}

// The release stamps a node as freed before it descends. When the right link leads back to u, the
// stamp is met and reported as a bad pointer instead of recursing without end.
TEST(Tree, ANodeMetTwiceInOneReleaseIsCaught)
{
    union tree *u = db_tree_new_node(OP_UNION);
    u->tr_b.tb_left = db_tree_new_leaf("a", NULL);
    u->tr_b.tb_right = u; /* a cycle: a broken tree */
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { db_free_tree(u, NULL); }, &msg));
    EXPECT_NE(msg.find("bad pointer"), std::string::npos) << msg;
    EXPECT_EQ(u->magic, RT_TREE_FREED_MAGIC);
    // By now the left leaf has been released, and only u, stamped but still allocated, is left to
    // free.
    ku_free(u, "union tree");
}

TEST(Tree, CopyIsDeepAndIndependent)
{
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    // Element 3 is the x translation; a value other than identity lets the copy be recognised
    // after the original has gone.
    m[3] = 5;
    union tree *tp = tt_parse("u {l a} {- {! {l b}} {n {N} {l c}}}");
    ASSERT_TRUE(tp);
    // From the root: right to the subtraction, left to the NOT, then left again to leaf b. A unary
    // node keeps its operand in tb_left.
    union tree *b = tp->tr_b.tb_right->tr_b.tb_left->tr_b.tb_left;
    b->tr_l.tl_mat = kn_mat_dup(m);

    union tree *cp = db_dup_subtree(tp, NULL);
    EXPECT_EQ(tt_list(cp), tt_list(tp));
    union tree *cb = cp->tr_b.tb_right->tr_b.tb_left->tr_b.tb_left;
    EXPECT_NE(cb, b);
    EXPECT_NE(cb->tr_l.tl_mat, b->tr_l.tl_mat);
    EXPECT_NE(cb->tr_l.tl_name, b->tr_l.tl_name);
    // The original goes first, so that a name, matrix or node still shared with the copy would be
    // dangling in the checks that follow.
    db_free_tree(tp, NULL);
    db_ck_tree(cp);
    EXPECT_EQ(cb->tr_l.tl_mat[3], 5.0);
    db_free_tree(cp, NULL);
    EXPECT_EQ(db_dup_subtree(NULL, NULL), nullptr);
}

TEST(Tree, TallyMovesUnionPiecesAndLeavesNoOps)
{
    union tree *tp = tt_parse("u {u {l a} {N}} {- {l b} {l c}}");
    ASSERT_TRUE(tp);
    // The count includes the no-op: l a, N and the subtraction make 3. The tally below skips
    // no-ops and returns 2, so the count is an upper bound for sizing the array.
    EXPECT_EQ(db_count_subtree_regions(tp), 3);
    union tree *pieces[4] = {};
    EXPECT_EQ(db_tally_subtree_regions(tp, pieces, 0, 4, NULL), 2);
    EXPECT_EQ(tt_list(pieces[0]), "l a");
    EXPECT_EQ(tt_list(pieces[1]), "- {l b} {l c}");
    // Each moved piece leaves a no-op in its place. The tree therefore stays well formed and no
    // longer owns the pieces, and the tree and the pieces are released separately.
    EXPECT_EQ(tt_list(tp), "u {u {N} {N}} {N}");
    db_free_tree(tp, NULL);
    db_free_tree(pieces[0], NULL);
    db_free_tree(pieces[1], NULL);
}

/* Taking over gives the tally's pieces in its order, the nodes
 * themselves, and releases the unions and no-ops above them (the leak
 * checker of the sanitizer build sees any left behind). */
TEST(Tree, TakingPiecesGivesTheTallysPiecesAndReleasesTheRest)
{
    const char *texts[] = {
        "l a",
        "N",
        "- {l a} {l b}",
        "u {u {l a} {N}} {- {l b} {l c}}",
        "u {N} {u {n {l a} {! {l b}}} {u {l c} {u {N} {l d}}}}",
        "u {u {u {l a} {l b}} {l c}} {^ {l d} {u {l e} {l f}}}",
        "", /* below: 179 pieces under unions and no-ops, past the first array */
    };
    std::string many = "l p0";
    // Starting from p0, i runs from 1 to 149, and the 21 multiples of 7 add a no-op instead of a
    // leaf. That gives 150 - 21 = 129 leaf pieces.
    for (int i = 1; i < 150; i++)
        many = "u {" + many + "} {" + (i % 7 ? "l p" + std::to_string(i) : "N") + "}";
    // Adds 50 subtractions (i = 0, 3, ... 147), each a single piece, which brings the total to 129
    // + 50 = 179.
    for (int i = 0; i < 150; i += 3)
        many = "u {" + many + "} {- {l q" + std::to_string(i) + "} {l r}}";
    texts[6] = many.c_str();
    for (const char *text : texts) {
        union tree *tp = tt_parse(text);
        ASSERT_TRUE(tp) << text;
        // Both copies are made before tp is consumed: ref goes to the tally for the expected
        // pieces, own to the variant that allocates its array.
        union tree *ref = db_dup_subtree(tp, NULL);
        union tree *own = db_dup_subtree(tp, NULL);
        int n = db_count_subtree_regions(tp);
        // The count n includes no-ops, so n slots are enough for the pieces; the extra one is
        // spare and stays null.
        std::vector<union tree *> want((size_t)n + 1, nullptr), got((size_t)n + 1, nullptr);
        int nw = db_tally_subtree_regions(ref, want.data(), 0, n + 1, NULL);
        // The leftmost non-union node has to be found now, since the take below releases the
        // unions that lead to it.
        union tree *left = tp; /* the first piece, when not a no-op */
        while (left->tr_op == OP_UNION)
            left = left->tr_b.tb_left;
        const bool left_is_piece = left->tr_op != OP_NOP;
        // From here on tp must not be used or freed: its unions and no-ops are gone and its pieces
        // belong to got.
        int ng = db_take_subtree_regions(tp, got.data(), 0, n + 1, NULL);
        ASSERT_EQ(ng, nw) << text;
        for (int i = 0; i < nw; i++)
            EXPECT_EQ(tt_list(got[(size_t)i]), tt_list(want[(size_t)i])) << text << " piece " << i;
        if (left_is_piece)
            EXPECT_EQ(got[0], left) << text; /* taken over, not copied */
        /* into an array of its own: the same pieces */
        int na = -1;
        // Starting na at -1 makes a count that was never written differ from nw, which is at least
        // 0.
        union tree **all = db_take_all_subtree_regions(own, &na, NULL);
        ASSERT_EQ(na, nw) << text;
        for (int i = 0; i < nw; i++)
            EXPECT_EQ(tt_list(all[i]), tt_list(want[(size_t)i])) << text << " piece " << i;
        for (int i = 0; i < nw; i++) {
            db_free_tree(want[(size_t)i], NULL);
            db_free_tree(got[(size_t)i], NULL);
            db_free_tree(all[i], NULL);
        }
        // The array is a separate allocation owned by the caller, apart from the pieces it pointed
        // to.
        ku_free(all, "pieces");
        // Unlike tp and own, ref still exists after the tally, as unions over no-ops, and needs
        // its own release.
        db_free_tree(ref, NULL);
    }
}

TEST(Tree, TakingPiecesPastTheArrayOrMeetingAUnionTwiceIsFatal)
{
    union tree *tp = tt_parse("u {l a} {l b}");
    // Both leaves are remembered because the failed take leaves three separate things to free: a,
    // already stored in the array, b, not stored, and the root node.
    union tree *a = tp->tr_b.tb_left, *b = tp->tr_b.tb_right;
    union tree *pieces[1] = {};
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { db_take_subtree_regions(tp, pieces, 0, 1, NULL); }, &msg));
    EXPECT_EQ(msg, "db_take_subtree_regions: array overflow\n");
    EXPECT_EQ(pieces[0], a);
    db_free_tree(a, NULL);
    db_free_tree(b, NULL);
    ku_free(tp, "union tree"); /* stamped, not yet released, when the fatal error came */

    union tree *u = db_tree_new_node(OP_UNION);
    u->tr_b.tb_left = db_tree_new_leaf("a", NULL);
    u->tr_b.tb_right = u; /* a cycle: a broken tree */
    // Two slots leave room to spare, so the error has to come from meeting u again and not from
    // the array limit. By then leaf a is in two[0].
    union tree *two[2] = {};
    EXPECT_TRUE(kt::raises_fatal([&] { db_take_subtree_regions(u, two, 0, 2, NULL); }, &msg));
    EXPECT_NE(msg.find("bad pointer"), std::string::npos) << msg;
    EXPECT_EQ(two[1], nullptr);
    db_free_tree(two[0], NULL);
    ku_free(u, "union tree");
}

// In contrast to the take, a tally that overflows leaves the tree usable: a has moved to the array
// with a no-op in its place, so releasing tp frees b and does not touch a.
TEST(Tree, TallyPastTheArrayIsFatal)
{
    union tree *tp = tt_parse("u {l a} {l b}");
    union tree *pieces[1] = {};
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { db_tally_subtree_regions(tp, pieces, 0, 1, NULL); }, &msg));
    EXPECT_EQ(msg, "db_tally_subtree_regions: array overflow\n");
    db_free_tree(pieces[0], NULL);
    db_free_tree(tp, NULL);
}

TEST(Tree, CountsAndPredicates)
{
    // Leaves are the named ones only, so N has none. A lone leaf or no-op counts as all unions.
    // Pieces are cut at unions reachable from the root through unions alone: the union under NOT
    // is not cut and gives 1, while u {l a} {u {l b} {N}} gives 3, its no-op included.
    struct {
        const char *text;
        size_t nleaves;
        int all_unions;
        int pieces;
    } cases[] = {
        { "l a", 1, 1, 1 },
        { "N", 0, 1, 1 },
        { "u {l a} {u {l b} {N}}", 2, 1, 3 },
        { "u {l a} {- {l b} {l c}}", 3, 0, 2 },
        { "! {u {l a} {l b}}", 2, 0, 1 },
        { "^ {l a} {G {l b}}", 2, 0, 1 },
    };
    for (const auto &c : cases) {
        union tree *tp = tt_parse(c.text);
        ASSERT_TRUE(tp) << c.text;
        EXPECT_EQ(db_tree_nleaves(tp), c.nleaves) << c.text;
        EXPECT_EQ(db_is_tree_all_unions(tp), c.all_unions) << c.text;
        EXPECT_EQ(db_count_subtree_regions(tp), c.pieces) << c.text;
        db_free_tree(tp, NULL);
    }
    EXPECT_EQ(db_tree_nleaves(NULL), 0u);
}

TEST(Tree, FindNamedLeafTakesTheLeftmost)
{
    union tree *tp = tt_parse("u {- {l x} {l a}} {l a}");
    union tree *hit = db_find_named_leaf(tp, "a");
    // The hit is the right operand of the subtraction, deeper than the other leaf named a but
    // further left. Depth does not matter, only left-to-right order.
    EXPECT_EQ(hit, tp->tr_b.tb_left->tr_b.tb_right);
    EXPECT_EQ(db_find_named_leaf(tp, "nope"), nullptr);
    db_free_tree(tp, NULL);
}

// Deleting one side turns the parent node into the remaining child, in place, so the caller's
// pointer stays valid: the subtraction becomes the intersection, which then becomes leaf b.
TEST(Tree, CollapseOntoOneChild)
{
    union tree *tp = tt_parse("- {l a} {n {l b} {l c}}");
    db_tree_del_lhs(tp, NULL);
    EXPECT_EQ(tt_list(tp), "n {l b} {l c}");
    db_tree_del_rhs(tp, NULL);
    EXPECT_EQ(tt_list(tp), "l b");
    db_free_tree(tp, NULL);

    tp = tt_parse("u {u {l a} {l b}} {l c}");
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { db_tree_del_lhs(tp, NULL); }, &msg));
    EXPECT_EQ(msg, "db_tree_del_lhs() lhs is not a leaf node\n");
    // The right child is leaf c, which has no sides to delete. Both refusals leave the tree whole,
    // so it can be released normally below.
    EXPECT_TRUE(kt::raises_fatal([&] { db_tree_del_rhs(tp->tr_b.tb_right, NULL); }, &msg));
    EXPECT_EQ(msg, "db_tree_del_rhs() called with leaf node as parameter\n");
    db_free_tree(tp, NULL);
}

// A tessellated node has operator code 11, hence the logged "bad op 11". These routines do not
// accept it, though db_free_tree does, as the last line relies on.
TEST(Tree, OperatorsAFunctionCannotHandleAreFatal)
{
    union tree *tp = db_tree_new_node(OP_NMG_TESS);
    struct {
        const char *fatal;
        // Wrapping each call in a std::function lets routines with different return types share
        // one table.
        std::function<void()> fn;
    } cases[] = {
        { "db_ck_tree\n", [&] { db_ck_tree(tp); } },
        { "db_count_subtree_regions\n", [&] { db_count_subtree_regions(tp); } },
        { "db_is_tree_all_unions\n", [&] { db_is_tree_all_unions(tp); } },
        { "db_find_named_leaf\n", [&] { db_find_named_leaf(tp, "a"); } },
        { "db_tree_nleaves\n", [&] { db_tree_nleaves(tp); } },
        { "db_tree_list\n", [&] { tt_list(tp); } },
    };
    for (auto &c : cases) {
        // A fresh capture for each case, so that a log line from an earlier routine cannot satisfy
        // the check.
        kt::LogCapture log;
        std::string msg;
        EXPECT_TRUE(kt::raises_fatal(c.fn, &msg)) << c.fatal;
        EXPECT_EQ(msg, c.fatal);
        EXPECT_NE(log.text.find(": bad op 11\n"), std::string::npos) << log.text;
    }
    db_free_tree(tp, NULL);
}

TEST(TreeText, WriterForms)
{
    // The spellings x and + both come back as n. Names that are empty or hold a space, a dollar
    // sign or a semicolon are written in braces, so that the list parser reads them as one
    // element.
    struct {
        const char *in;
        const char *out;
    } cases[] = {
        { "u {l a} {- {l b} {l c}}", "u {l a} {- {l b} {l c}}" },
        { "l {my part}", "l {my part}" },
        { "l {}", "l {}" },
        { "! {G {X {N}}}", "! {G {X {N}}}" },
        { "x {l a} {- {l b} {l c}}", "n {l a} {- {l b} {l c}}" },
        { "+ {l a$b} {l c;d}", "n {l {a$b}} {l {c;d}}" },
        { "^ {l a} {l b}", "^ {l a} {l b}" },
    };
    for (const auto &c : cases) {
        union tree *tp = tt_parse(c.in);
        ASSERT_TRUE(tp) << c.in;
        EXPECT_EQ(tt_list(tp), c.out);
        /* and the text reads back into the same tree */
        union tree *again = tt_parse(tt_list(tp));
        ASSERT_TRUE(again);
        EXPECT_EQ(tt_list(again), c.out);
        db_free_tree(again, NULL);
        db_free_tree(tp, NULL);
    }
}

TEST(TreeText, WriterCountsLeavesAndIgnoresNulls)
{
    union tree *tp = tt_parse("u {l a} {- {N} {l c}}");
    struct ku_vls v = KU_VLS_INIT_ZERO;
    // The return value is the number of named leaves written, here a and c; the no-op is printed
    // but not counted.
    EXPECT_EQ(db_tree_list(&v, tp), 2);
    EXPECT_EQ(db_tree_list(NULL, tp), 0);
    EXPECT_EQ(db_tree_list(&v, NULL), 0);
    ku_vls_free(&v);
    db_free_tree(tp, NULL);
}

TEST(TreeText, LeafMatrices)
{
    std::string msg;
    // An identity matrix in the text is dropped, leaving a null tl_mat and no message.
    union tree *tp = tt_parse("l a {1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}", &msg);
    ASSERT_TRUE(tp);
    EXPECT_EQ(tp->tr_l.tl_mat, nullptr);
    EXPECT_EQ(msg, "");
    db_free_tree(tp, NULL);

    // Two numbers are not a matrix. This is only a warning: the leaf is still built, without a
    // matrix, and the message says so.
    tp = tt_parse("l a {1 2}", &msg);
    ASSERT_TRUE(tp);
    EXPECT_EQ(tp->tr_l.tl_mat, nullptr);
    EXPECT_EQ(msg, "db_tree_parse: unable to parse matrix '1 2' using identity\n");
    db_free_tree(tp, NULL);

    /* The identity is written in full when stored, and a translation survives. */
    tp = db_tree_new_leaf("a", kn_mat_identity);
    EXPECT_EQ(tt_list(tp), "l a {1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1}");
    db_free_tree(tp, NULL);
    // Translation sits in elements 3, 7 and 11. The value 0.1 has no exact binary form, so its
    // return as "0.1" also checks how the writer prints numbers.
    tp = tt_parse("l b {1 0 0 10.25 0 1 0 -3 0 0 1 0.1 0 0 0 1}");
    ASSERT_TRUE(tp && tp->tr_l.tl_mat);
    EXPECT_EQ(tp->tr_l.tl_mat[3], 10.25);
    EXPECT_EQ(tp->tr_l.tl_mat[7], -3.0);
    EXPECT_EQ(tt_list(tp), "l b {1 0 0 10.25  0 1 0 -3  0 0 1 0.1  0 0 0 1}");
    db_free_tree(tp, NULL);
}

TEST(TreeText, MalformedTextIsReportedNotFatal)
{
    // Each message ends with a newline, and the element-count and operand errors also quote the
    // offending text. In the seventh case the bad operator is in the right operand, so the parse
    // fails after the left one was read.
    struct {
        const char *in;
        const char *msg;
    } cases[] = {
        { "u {l a}", "db_tree_parse: binary operator u has insufficient operands in u {l a}\n" },
        { "", "db_tree_parse: tree node does not have 1, 2 or 3 elements: \n" },
        { "l a b c", "db_tree_parse: tree node does not have 1, 2 or 3 elements: l a b c\n" },
        { "uu {l a} {l b}", "db_tree_parse() operator is not single character: uu\n" },
        { "!", "db_tree_parse: unary operator ! has insufficient operands in !\n" },
        { "q {l a}", "db_tree_parse: unable to interpret operator 'q'\n" },
        { "u {l a} {q}", "db_tree_parse: unable to interpret operator 'q'\n" },
        { "l", "db_tree_parse: leaf has no name\n" },
    };
    for (const auto &c : cases) {
        std::string msg;
        EXPECT_EQ(tt_parse(c.in, &msg), nullptr) << c.in;
        EXPECT_EQ(msg, c.msg) << c.in;
    }
    EXPECT_EQ(tt_parse("u {l a} {l b"), nullptr); /* unbalanced list */
}

TEST(TreeText, OperatorClass)
{
    // Intersection has three spellings and subtraction two. Leading blanks are skipped; anything
    // else, exclusive-or, empty and null included, gives 0.
    struct {
        const char *in;
        int cls;
    } cases[] = {
        { "+", '+' },   { "n", '+' }, { "x", '+' }, { "-", '-' }, { "\\", '-' },
        { "  u", 'u' }, { "^", 0 },   { "", 0 },    { NULL, 0 },  { "l", 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(db_tree_op_char(c.in), c.cls) << (c.in ? c.in : "(null)");
}

TEST_F(TreeHooks, PrintersRenderEveryOperator)
{
    union tree *tp = tt_parse("u {l a} {- {l b} {l c}}");
    // The string printer puts parentheses only around compound operands below the root, whereas
    // rt_pr_tree_vls below wraps each operand and adds outer blanks.
    EXPECT_EQ(tt_str(tp), "a u (b - c)");
    struct ku_vls v = KU_VLS_INIT_ZERO;
    rt_pr_tree_vls(&v, tp);
    EXPECT_STREQ(ku_vls_addr(&v), " (a) u ( (b) - (c) ) ");
    db_free_tree(tp, NULL);

    tp = tt_parse("n {- {l a} {l b}} {u {l c} {l d}}");
    EXPECT_EQ(tt_str(tp), "(a - b) + (c u d)");
    db_free_tree(tp, NULL);

    ku_vls_trunc(&v, 0);
    tp = tt_parse("^ {! {N}} {G {X {l z}}}");
    rt_pr_tree_vls(&v, tp);
    EXPECT_STREQ(ku_vls_addr(&v), " ( !(NOP) ) ^ ( guard( xnop(z) ) ) ");
    // The string printer has no form for exclusive-or, so with one at the root the whole result is
    // this text.
    EXPECT_EQ(tt_str(tp), "Unknown:tr_op");
    db_free_tree(tp, NULL);

    ku_vls_trunc(&v, 0);
    rt_pr_tree_vls(&v, NULL);
    EXPECT_STREQ(ku_vls_addr(&v), "??NULL_tree??");
    EXPECT_EQ(tt_str(NULL), "NULL_ptr");

    alignas(8) fake_soltab st = { RT_SOLTAB_MAGIC, 1, "ball.s" };
    union tree *sol = db_tree_new_node(OP_SOLID);
    sol->tr_a.tu_stp = (struct soltab *)&st;
    EXPECT_EQ(tt_str(sol), "ball.s");
    // The solid lives on this test's stack, so it is detached before the node is released.
    sol->tr_a.tu_stp = NULL;
    db_free_tree(sol, NULL);
    ku_vls_free(&v);
}

namespace {
// Appends each name to the string behind u1 without a separator, so the result shows both which
// leaves were visited and in what order.
void collect_leaf(struct db_i *, struct rt_comb_internal *, union tree *leaf, void *u1, void *,
                  void *, void *)
{
    *static_cast<std::string *>(u1) += leaf->tr_l.tl_name;
}
} // namespace

TEST(Tree, FunctionOnEveryDatabaseLeafLeftToRight)
{
    // Only the leading magic word is filled in. That is enough here because collect_leaf ignores
    // the database pointer; a callback that used it could not run on this object.
    alignas(8) uint32_t fake_dbi[4] = { RT_DBI_MAGIC, 0, 0, 0 };
    struct db_i *dbip = (struct db_i *)fake_dbi;
    union tree *tp = tt_parse("u {- {l a} {l b}} {^ {l c} {l d}}");
    std::string seen;
    db_tree_funcleaf(dbip, NULL, tp, collect_leaf, &seen, NULL, NULL, NULL);
    EXPECT_EQ(seen, "abcd");
    db_tree_funcleaf(dbip, NULL, NULL, collect_leaf, &seen, NULL, NULL, NULL);
    EXPECT_EQ(seen, "abcd");
    db_free_tree(tp, NULL);

    /* A stored tree may hold NOT: its operand is visited. */
    tp = tt_parse("! {l a}");
    db_tree_funcleaf(dbip, NULL, tp, collect_leaf, &seen, NULL, NULL, NULL);
    // The string is carried over from the first walk, so the visit to the operand of NOT adds one
    // more a.
    EXPECT_EQ(seen, "abcda");
    db_free_tree(tp, NULL);

    union tree *bad = db_tree_new_node(OP_FREE);
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal(
        [&] { db_tree_funcleaf(dbip, NULL, bad, collect_leaf, &seen, NULL, NULL, NULL); }, &msg));
    EXPECT_EQ(msg, "db_tree_funcleaf: bad op\n");
    // Freed directly, since db_free_tree only stamps an OP_FREE node and leaves its memory
    // allocated.
    ku_free(bad, "union tree");
}

/* The database layer's own hooks are in place from load time, without
 * anyone calling an installer. */
TEST(TreeHookRecords, DatabaseSlotsAreStaticallyInstalled)
{
    // The fixture above overwrites this slot, so the check also depends on its TearDown having
    // restored the table.
    EXPECT_EQ(db_tree_hooks.cts_release, &db_free_combined_tree_state);
    EXPECT_EQ(db_tree_hooks.cts_dup, &db_dup_combined_tree_state);
    EXPECT_EQ(db_tree_hooks.cts_check, &db_ck_combined_tree_state);
    EXPECT_EQ(db_tree_hooks.cts_path_string, &db_combined_tree_state_path);
    EXPECT_EQ(db_nref_comb_hook, &rt_comb_nref_leaves);
}
