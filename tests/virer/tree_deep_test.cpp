/*
 * tree_deep_test.cpp: trees a million levels deep, as a plate minus a
 * million holes reads from a file: every tree routine of the database
 * (release, copy, checks, counts, search, printers, push, flattening,
 * the version 5 body both ways) and the walk on several workers must
 * finish without exhausting a thread's stack.  The in-memory routines
 * also run on a thread with a 256 KiB stack.
 */
#include <pthread.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/comb.h"
#include "virer/tree.h"
#include "virer/tree_state.h"

#include "tree_test_util.h"
#include "walk_test_util.h"

namespace {

const size_t kDeep = 1000000; /* members of the chain */

/* ((s - h) - h) - ... with members - 1 subtractions: left-deep. */
union tree *deep_chain(size_t members, int op = OP_SUBTRACT)
{
    union tree *tp = db_tree_new_leaf("s", nullptr);
    for (size_t i = 1; i < members; i++) {
        union tree *np = db_tree_new_node(op);
        np->tr_b.tb_left = tp;
        np->tr_b.tb_right = db_tree_new_leaf("h", nullptr);
        tp = np;
    }
    return tp;
}

/* Run fn on a thread whose stack is far smaller than a recursive
 * descent of these trees would need. */
void on_small_stack(const std::function<void()> &fn)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t t;
    auto run = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, run, (void *)&fn), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

bool starts_with(const std::string &s, const std::string &p)
{
    return s.compare(0, p.size(), p) == 0;
}
bool ends_with(const std::string &s, const std::string &p)
{
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

} // namespace

TEST(DeepTree, CountsChecksCopiesAndSearchesOnASmallStack)
{
    on_small_stack([] {
        union tree *tp = deep_chain(kDeep);
        db_ck_tree(tp);
        EXPECT_EQ(db_tree_nleaves(tp), kDeep);
        EXPECT_EQ(db_count_subtree_regions(tp), 1);
        EXPECT_EQ(db_is_tree_all_unions(tp), 0);
        EXPECT_EQ(db_find_named_leaf(tp, "zz"), nullptr);
        union tree *s = db_find_named_leaf(tp, "s");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->tr_l.tl_name[0], 's');

        union tree *cp = db_dup_subtree(tp, nullptr);
        EXPECT_EQ(db_tree_nleaves(cp), kDeep);
        db_free_tree(cp, nullptr);

        EXPECT_EQ(db_ck_v4velt_tree(tp), 0);
        EXPECT_EQ(db_ck_left_heavy_tree(tp, 1), 0);
        db_free_tree(tp, nullptr);

        /* A union chain as deep: a million pieces, counted and tallied. */
        union tree *u = deep_chain(kDeep, OP_UNION);
        EXPECT_EQ(db_ck_v4velt_tree(u), 0);
        EXPECT_EQ(db_is_tree_all_unions(u), 1);
        int n = db_count_subtree_regions(u);
        EXPECT_EQ(n, (int)kDeep);
        std::vector<union tree *> pieces((size_t)n + 1, nullptr);
        EXPECT_EQ(db_tally_subtree_regions(u, pieces.data(), 0, n + 1, nullptr), n);
        db_free_tree(u, nullptr);
        for (union tree *p : pieces)
            db_free_tree(p, nullptr);

        u = deep_chain(kDeep, OP_UNION);
        EXPECT_EQ(db_take_subtree_regions(u, pieces.data(), 0, n + 1, nullptr), n);
        for (union tree *p : pieces)
            db_free_tree(p, nullptr);
    });
}

/* The text forms have closed forms for the chain. */
TEST(DeepTree, PrintersWriteTheWholeChain)
{
    on_small_stack([] {
        union tree *tp = deep_chain(kDeep);
        /* "- {" T "} {l h}" adds 10 characters per level to "l s" */
        std::string list = tt_list(tp);
        EXPECT_EQ(list.size(), 3 + 10 * (kDeep - 1));
        EXPECT_TRUE(starts_with(list, "- {- {- {"));
        EXPECT_TRUE(ends_with(list, "{l h}} {l h}} {l h}"));

        /* "(" S ") - h" adds 6 per level to "s - h" */
        std::string str = tt_str(tp);
        EXPECT_EQ(str.size(), 5 + 6 * (kDeep - 2));
        EXPECT_TRUE(starts_with(str, "(((("));
        EXPECT_TRUE(ends_with(str, ") - h) - h"));

        /* " (" V ") - (h) " around "s" */
        struct ku_vls v = KU_VLS_INIT_ZERO;
        rt_pr_tree_vls(&v, tp);
        std::string vs = ku_vls_addr(&v);
        ku_vls_free(&v);
        EXPECT_EQ(vs.size(), 1 + 10 * (kDeep - 1));
        EXPECT_TRUE(starts_with(vs, " ( ( ( ("));
        EXPECT_TRUE(ends_with(vs, ") - (h) ) - (h) "));
        db_free_tree(tp, nullptr);

        /* the same rules on a short chain, written out */
        tp = deep_chain(4);
        EXPECT_EQ(tt_str(tp), "((s - h) - h) - h");
        v = KU_VLS_INIT_ZERO;
        rt_pr_tree_vls(&v, tp);
        EXPECT_STREQ(ku_vls_addr(&v), " ( ( (s) - (h) ) - (h) ) - (h) ");
        ku_vls_free(&v);
        EXPECT_EQ(tt_list(tp), "- {- {- {l s} {l h}} {l h}} {l h}");
        db_free_tree(tp, nullptr);
    });
}

TEST(DeepTree, PushLeavesTheChainAndDistributesAboveIt)
{
    on_small_stack([] {
        union tree *tp = deep_chain(kDeep);
        db_non_union_push(tp, nullptr);
        EXPECT_EQ(tp->tr_op, OP_SUBTRACT);
        EXPECT_EQ(db_tree_nleaves(tp), kDeep);
        EXPECT_EQ(db_count_subtree_regions(tp), 1);

        /* (chain u x) - c: the chain is pushed again below the new union. */
        union tree *u = db_tree_new_node(OP_UNION);
        u->tr_b.tb_left = tp;
        u->tr_b.tb_right = db_tree_new_leaf("x", nullptr);
        union tree *root = db_tree_new_node(OP_SUBTRACT);
        root->tr_b.tb_left = u;
        root->tr_b.tb_right = db_tree_new_leaf("c", nullptr);
        db_non_union_push(root, nullptr);
        EXPECT_EQ(root->tr_op, OP_UNION);
        EXPECT_EQ(db_count_subtree_regions(root), 2);
        EXPECT_EQ(db_tree_nleaves(root), kDeep + 3);
        EXPECT_EQ(root->tr_b.tb_right->tr_op, OP_SUBTRACT);
        db_free_tree(root, nullptr);

        /* A deep right-leaning union chain is leaned left. */
        union tree *r = db_tree_new_leaf("h", nullptr);
        const size_t right_deep = 5000; /* leaning is quadratic in it */
        for (size_t i = 1; i < right_deep; i++) {
            union tree *np = db_tree_new_node(OP_UNION);
            np->tr_b.tb_left = db_tree_new_leaf("h", nullptr);
            np->tr_b.tb_right = r;
            r = np;
        }
        db_non_union_push(r, nullptr);
        EXPECT_EQ(r->tr_b.tb_right->tr_op, OP_DB_LEAF);
        EXPECT_EQ(db_tree_nleaves(r), right_deep);
        db_free_tree(r, nullptr);
    });
}

TEST(DeepTree, FlattensIntoMembers)
{
    on_small_stack([] {
        union tree *tp = deep_chain(kDeep);
        std::vector<struct rt_tree_array> rta(kDeep);
        struct rt_tree_array *end = db_flatten_tree(rta.data(), tp, OP_UNION, 1, nullptr);
        ASSERT_EQ((size_t)(end - rta.data()), kDeep);
        EXPECT_EQ(rta[0].rta_op, OP_UNION);
        EXPECT_EQ(rta[0].rta_tree->tr_l.tl_name[0], 's');
        size_t minus = 0;
        for (size_t i = 1; i < kDeep; i++)
            minus += rta[i].rta_op == OP_SUBTRACT && rta[i].rta_tree->tr_l.tl_name[0] == 'h';
        EXPECT_EQ(minus, kDeep - 1);
        /* and back: the chain the version 4 reader builds */
        union tree *back = db_mkvelt_tree(rta.data(), kDeep, nullptr);
        EXPECT_EQ(db_tree_nleaves(back), kDeep);
        EXPECT_EQ(back->tr_op, OP_SUBTRACT);
        db_free_tree(back, nullptr);
    });
}

TEST(DeepTree, VersionFiveBodyRoundTrips)
{
    on_small_stack([] {
        union tree *tp = deep_chain(kDeep);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        rt_comb_v5_encode(&ext, tp);
        /* width 2: header 21, leaves "s"/"h" + NUL + 4-byte index, one
         * token per node; a left-deep chain needs depth 1 */
        EXPECT_EQ(ext.ext_nbytes, 21 + 6 * kDeep + (2 * kDeep - 1));
        EXPECT_EQ(ext.ext_buf[0], 2);
        EXPECT_EQ(ext.ext_buf[20], 1);
        union tree *back = nullptr;
        ASSERT_EQ(rt_comb_v5_decode(&back, ext.ext_buf, ext.ext_nbytes, nullptr, nullptr), 0);
        EXPECT_EQ(tt_list(back), tt_list(tp));
        db_free_tree(back, nullptr);
        db_free_tree(tp, nullptr);
        ku_free(ext.ext_buf, "rt_comb_export5 ext_buf");
    });
}

namespace {

struct DeepWalk {
    std::atomic<size_t> leaves{ 0 };
    std::atomic<size_t> region_leaves{ 0 };
    std::atomic<int> regions{ 0 };
};

union tree *deep_leaf(struct db_tree_state *, const struct db_full_path *, struct rt_db_internal *,
                      void *cd)
{
    static_cast<DeepWalk *>(cd)->leaves++;
    return db_tree_new_leaf("x", nullptr);
}

union tree *deep_end(struct db_tree_state *, const struct db_full_path *, union tree *curtree,
                     void *cd)
{
    DeepWalk *w = static_cast<DeepWalk *>(cd);
    w->region_leaves += db_tree_nleaves(curtree);
    w->regions++;
    return curtree;
}

} // namespace

/* The plate is stored, read back, descended and released by the walk's
 * workers; its member search also runs through the whole chain. */
TEST_F(WalkDbTest, WalkOfAMillionMemberPlateOnFourWorkers)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0, 0, 0, 10), 0);
    ASSERT_EQ(wt_sphere(wdbp, "h", 1), 0);
    ASSERT_EQ(wt_sphere(wdbp, "last", 2), 0);
    wt_comb_opts reg;
    reg.region = 1;
    union tree *plate = deep_chain(kDeep - 1);
    union tree *top = db_tree_new_node(OP_SUBTRACT);
    top->tr_b.tb_left = plate;
    top->tr_b.tb_right = db_tree_new_leaf("last", nullptr);
    ASSERT_EQ(wt_comb_tree(wdbp, "plate", top, reg), 0);
    for (const char *r : { "r1", "r2", "r3" })
        ASSERT_EQ(wt_comb(wdbp, r, "l h", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "u {u {u {l r1} {l plate}} {l r2}} {l r3}"), 0);

    DeepWalk w;
    const char *names[] = { "g" };
    ASSERT_EQ(
        db_walk_tree(dbip, 1, names, 4, &rt_initial_tree_state, nullptr, deep_end, deep_leaf, &w),
        0);
    EXPECT_EQ(w.regions.load(), 4);
    EXPECT_EQ(w.leaves.load(), kDeep + 3);
    EXPECT_EQ(w.region_leaves.load(), kDeep + 3);

    /* Following a path searches the chain for the last member. */
    struct db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip, "/g/plate/last"), 0);
    mat_t m;
    EXPECT_EQ(db_path_to_mat(dbip, &p, m, 0, nullptr), 1);
    db_free_full_path(&p);
}
