/*
 * tree_unary_test.cpp: trees holding NOT and exclusive-or (both storable
 * in a version 5 body) through every tree routine: the walk on one and
 * eight workers, path following, member search, push, counting, the text
 * forms, copy and release, and the version 4 writer's refusal.
 */
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/fullpath.h"
#include "virer/internal.h"
#include "virer/tree.h"
#include "virer/tree_state.h"

#include "kt_fatal.h"
#include "tree_test_util.h"
#include "virer_test_util.h"
#include "walk_test_util.h"

namespace {

/* Trees with a unary node or an exclusive or at the root, under a
 * subtraction and deep inside. */
const char *const kUnaryTrees[] = {
    "! {l a}",
    "^ {l a} {l b}",
    "- {l a} {! {l b}}",
    "- {l a} {^ {l b} {l c}}",
    "u {- {l a} {! {l c}}} {l b}",
    "n {u {l a} {l b}} {! {^ {l c} {l a}}}",
    "- {u {l a} {! {l b}}} {u {l c} {^ {l a} {l b}}}",
    "! {u {l a} {l b}}",
};

struct UnaryRegion {
    std::string path;
    std::string tree;
};

struct UnaryWalk {
    std::mutex mu;
    std::vector<UnaryRegion> regions;
    std::vector<std::pair<std::string, int>> leaves; /* path, ts_sofar */
};

std::string unary_path(const struct db_full_path *pathp)
{
    char *s = db_path_to_string(pathp);
    std::string r = s;
    ku_free(s, "path string");
    return r;
}

union tree *unary_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                       struct rt_db_internal *, void *cd)
{
    UnaryWalk *w = static_cast<UnaryWalk *>(cd);
    std::string p = unary_path(pathp);
    std::lock_guard<std::mutex> g(w->mu);
    w->leaves.push_back({ p, tsp->ts_sofar });
    return db_tree_new_leaf(p.c_str(), nullptr);
}

union tree *unary_end(struct db_tree_state *, const struct db_full_path *pathp, union tree *curtree,
                      void *cd)
{
    UnaryWalk *w = static_cast<UnaryWalk *>(cd);
    UnaryRegion r{ unary_path(pathp), tt_list(curtree) };
    std::lock_guard<std::mutex> g(w->mu);
    w->regions.push_back(r);
    return curtree;
}

class UnaryWalkTest : public WalkDbTest {
  protected:
    void SetUp() override
    {
        WalkDbTest::SetUp();
        ASSERT_EQ(wt_sphere(wdbp, "e1", 0), 0);
        ASSERT_EQ(wt_sphere(wdbp, "e2", 5), 0);
        ASSERT_EQ(wt_sphere(wdbp, "e3", 9), 0);
        wt_comb_opts reg;
        reg.region = 1;
        /* rn = (e1 - !e3) u e2, e2 placed at x + 7 */
        std::string rn = "u {- {l e1} {! {l e3}}} {l e2 " + wt_xlate(7, 0, 0) + "}";
        ASSERT_EQ(wt_comb(wdbp, "rn", rn.c_str(), reg), 0);
        ASSERT_EQ(wt_comb(wdbp, "rx", "^ {l e1} {- {l e2} {^ {l e3} {l e1}}}", reg), 0);
        ASSERT_EQ(wt_comb(wdbp, "rnot", "! {l e1}", reg), 0);
        ASSERT_EQ(wt_comb(wdbp, "r_b", "l e2", reg), 0);
        ASSERT_EQ(wt_comb(wdbp, "gnot", "! {l r_b}"), 0);
        ASSERT_EQ(wt_comb(wdbp, "gx", "u {^ {l rn} {l rx}} {l rnot}"), 0);
    }

    int walk(std::vector<const char *> names, int ncpu, UnaryWalk *w)
    {
        return db_walk_tree(dbip, (int)names.size(), names.data(), ncpu, &rt_initial_tree_state,
                            nullptr, unary_end, unary_leaf, w);
    }
    static std::string region_tree(const UnaryWalk &w, const std::string &path)
    {
        for (const auto &r : w.regions)
            if (r.path == path)
                return r.tree;
        return "(missing)";
    }
};

} // namespace

/* The database the library wrote itself holds NOT: walking it must keep
 * the node and descend its operand, also on worker threads, where a fatal
 * error could not be caught. */
TEST_F(UnaryWalkTest, WalkKeepsNotAndXorNodesOnOneAndEightWorkers)
{
    for (int ncpu : { 1, 8 }) {
        SCOPED_TRACE(ncpu);
        UnaryWalk w;
        ASSERT_EQ(walk({ "rn", "rx", "rnot", "gnot" }, ncpu, &w), 0);
        ASSERT_EQ(w.regions.size(), 4u);
        EXPECT_EQ(region_tree(w, "/rn"), "u {- {l /rn/e1} {! {l /rn/e3}}} {l /rn/e2}");
        EXPECT_EQ(region_tree(w, "/rx"), "^ {l /rx/e1} {- {l /rx/e2} {^ {l /rx/e3} {l /rx/e1}}}");
        EXPECT_EQ(region_tree(w, "/rnot"), "! {l /rnot/e1}");
        /* The group's NOT sits above the region and stays in its piece. */
        EXPECT_EQ(region_tree(w, "/gnot/r_b"), "! {l /gnot/r_b/e2}");
        for (const auto &l : w.leaves)
            if (l.first == "/rn/e3")
                EXPECT_TRUE(l.second & TS_SOFAR_MINUS);
    }
    UnaryWalk w;
    {
        kt::LogCapture cap; /* rx is met inside rn's piece */
        ASSERT_EQ(walk({ "gx" }, 8, &w), 0);
    }
    /* ^ is not a union: its two regions stay one piece, the union splits. */
    EXPECT_EQ(w.regions.size(), 2u);
}

TEST_F(UnaryWalkTest, FollowPathSearchesThroughNot)
{
    mat_t m;
    struct db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip, "/rn/e2"), 0);
    EXPECT_EQ(db_path_to_mat(dbip, &p, m, 0, nullptr), 1);
    EXPECT_EQ(wt_mat_text(m), "1 0 0 7  0 1 0 0  0 0 1 0  0 0 0 1");
    db_free_full_path(&p);

    /* e3 is found inside the NOT on the right of the subtraction. */
    ASSERT_EQ(db_string_to_path(&p, dbip, "/rn/e3"), 0);
    struct db_tree_state ts;
    db_init_tree_state(&ts, dbip, nullptr);
    struct db_full_path total;
    db_full_path_init(&total);
    EXPECT_EQ(db_follow_path(&ts, &total, &p, 1, 0), 0);
    EXPECT_EQ(unary_path(&total), "/rn/e3");
    EXPECT_TRUE(ts.ts_sofar & TS_SOFAR_MINUS);
    db_free_full_path(&total);
    db_free_full_path(&p);
    db_free_tree_state(&ts);

    ASSERT_EQ(db_string_to_path(&p, dbip, "/gnot/r_b/e2"), 0);
    EXPECT_EQ(db_path_to_mat(dbip, &p, m, 0, nullptr), 1);
    db_free_full_path(&p);
}

TEST(UnaryTree, ArityOfEveryOperatorCode)
{
    const int want[] = {
        DB_TREE_ARITY_UNKNOWN,                                            /* 0 */
        DB_TREE_ARITY_LEAF,                                               /* OP_SOLID */
        DB_TREE_ARITY_BINARY,  DB_TREE_ARITY_BINARY,                      /* union, intersect */
        DB_TREE_ARITY_BINARY,  DB_TREE_ARITY_BINARY,                      /* subtract, xor */
        DB_TREE_ARITY_LEAF,    DB_TREE_ARITY_LEAF,                        /* region, nop */
        DB_TREE_ARITY_UNARY,   DB_TREE_ARITY_UNARY,  DB_TREE_ARITY_UNARY, /* not, guard, xnop */
        DB_TREE_ARITY_LEAF,    DB_TREE_ARITY_LEAF,                        /* tess, db leaf */
        DB_TREE_ARITY_UNKNOWN,                                            /* OP_FREE */
        DB_TREE_ARITY_UNKNOWN,                                            /* 14 */
    };
    for (int op = 0; op < (int)(sizeof(want) / sizeof(want[0])); op++)
        EXPECT_EQ(db_tree_op_arity(op), want[op]) << op;
    EXPECT_EQ(db_tree_op_arity(-1), DB_TREE_ARITY_UNKNOWN);
}

/* Member search, leaf visits, counts, text forms, copy and release agree
 * on every tree of the table. */
TEST(UnaryTree, EveryRoutineHandlesNotAndXor)
{
    for (const char *text : kUnaryTrees) {
        SCOPED_TRACE(text);
        union tree *tp = tt_parse(text);
        ASSERT_NE(tp, nullptr);
        EXPECT_EQ(tt_list(tp), text);
        db_ck_tree(tp);

        std::set<std::string> names;
        tt_names(tp, &names);
        size_t leaves = 0;
        for (size_t i = 0; text[i]; i++)
            leaves += text[i] == 'l';
        EXPECT_EQ(db_tree_nleaves(tp), leaves);
        for (const auto &nm : names) {
            union tree *lp = db_find_named_leaf(tp, nm.c_str());
            ASSERT_NE(lp, nullptr) << nm;
            EXPECT_EQ(std::string(lp->tr_l.tl_name), nm);
        }
        EXPECT_EQ(db_find_named_leaf(tp, "zz"), nullptr);

        struct ku_vls v = KU_VLS_INIT_ZERO;
        rt_pr_tree_vls(&v, tp);
        EXPECT_EQ(strstr(ku_vls_addr(&v), "Unknown"), nullptr) << ku_vls_addr(&v);
        ku_vls_free(&v);

        /* Cut at unions: only a union root splits. */
        int pieces = db_count_subtree_regions(tp);
        EXPECT_EQ(pieces, tp->tr_op == OP_UNION ? 2 : 1);
        EXPECT_EQ(db_is_tree_all_unions(tp), 0);

        union tree *cp = db_dup_subtree(tp, nullptr);
        EXPECT_EQ(tt_list(cp), text);
        db_free_tree(cp, nullptr);

        /* The push keeps the solid and leaves a well-formed tree. */
        union tree *pushed = db_dup_subtree(tp, nullptr);
        db_non_union_push(pushed, nullptr);
        db_ck_tree(pushed);
        EXPECT_TRUE(tt_same_solid(tp, pushed));
        db_free_tree(pushed, nullptr);
        db_free_tree(tp, nullptr);
    }
}

namespace {
void unary_count_leaf(struct db_i *, struct rt_comb_internal *, union tree *leaf, void *u1, void *,
                      void *, void *)
{
    static_cast<std::vector<std::string> *>(u1)->push_back(leaf->tr_l.tl_name);
}
} // namespace

TEST_F(UnaryWalkTest, FuncleafVisitsOperandsOfNot)
{
    union tree *tp = tt_parse("- {! {l a}} {^ {l b} {! {l c}}}");
    std::vector<std::string> seen;
    db_tree_funcleaf(dbip, nullptr, tp, unary_count_leaf, &seen, nullptr, nullptr, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{ "a", "b", "c" }));
    db_free_tree(tp, nullptr);
}

/* A member list cannot say NOT or exclusive or: the version 4 writer
 * refuses such a tree and keeps it, and the verbose describe falls back
 * to the one-line form. */
TEST(UnaryTree, VersionFourWriterRefusesAndKeepsTheTree)
{
    for (const char *text : kUnaryTrees) {
        SCOPED_TRACE(text);
        struct rt_comb_internal *comb = rt_comb_new();
        comb->tree = tt_parse(text);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        {
            kt::LogCapture cap;
            EXPECT_EQ(rt_comb_v4_encode(&ext, comb, nullptr), -1);
        }
        EXPECT_EQ(ext.ext_buf, nullptr);
        ASSERT_NE(comb->tree, nullptr);
        EXPECT_EQ(tt_list(comb->tree), text);

        struct ku_vls v = KU_VLS_INIT_ZERO;
        db_tree_flatten_describe(&v, comb->tree, 1, 0, 1.0, nullptr);
        std::string d = ku_vls_addr(&v);
        ku_vls_free(&v);
        EXPECT_TRUE(contains(d, "!(") || contains(d, " ^ ")) << d;

        db_free_tree(comb->tree, nullptr);
        comb->tree = nullptr;
        ku_vls_free(&comb->shader);
        ku_vls_free(&comb->material);
        ku_free(comb, "struct rt_comb_internal");
    }
}

/* The version 5 body stores NOT and exclusive or and reads them back. */
TEST(UnaryTree, VersionFiveBodyRoundTrips)
{
    for (const char *text : kUnaryTrees) {
        SCOPED_TRACE(text);
        union tree *tp = tt_parse(text);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        rt_comb_v5_encode(&ext, tp);
        union tree *back = nullptr;
        ASSERT_EQ(rt_comb_v5_decode(&back, ext.ext_buf, ext.ext_nbytes, nullptr, nullptr), 0);
        EXPECT_EQ(tt_list(back), text);
        db_free_tree(back, nullptr);
        db_free_tree(tp, nullptr);
        ku_free(ext.ext_buf, "rt_comb_export5 ext_buf");
    }
}

/* A member list has no relation for NOT or exclusive or: flattening one
 * is a broken invariant of the caller (the writer refuses such trees
 * first, above), and says so wherever the operator sits. */
TEST(UnaryTree, FlatteningNotOrXorIsFatal)
{
    const char *const trees[] = { "! {l a}", "- {l a} {! {l b}}", "u {l a} {^ {l b} {l c}}" };
    for (const char *text : trees) {
        SCOPED_TRACE(text);
        union tree *tp = tt_parse(text);
        struct rt_tree_array rta[4];
        std::string msg;
        {
            kt::LogCapture cap;
            EXPECT_TRUE(
                kt::raises_fatal([&] { db_flatten_tree(rta, tp, OP_UNION, 0, nullptr); }, &msg));
            EXPECT_TRUE(contains(cap.text, "db_flatten_tree: bad op ")) << cap.text;
        }
        EXPECT_EQ(msg, "db_flatten_tree\n");
        db_free_tree(tp, nullptr);
    }
}
