/*
 * comb_describe_test.cpp: the verbose member list of a combination for
 * trees that need pushing first, whose pushed copy holds more leaves than
 * the tree itself.  The lines are checked against lists worked out by
 * hand, and read back with the old grouping rule they must give the same
 * solid as the tree.
 */
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/comb.h"
#include "virer/tree.h"
#include "tree_test_util.h"

namespace {

std::string describe(const union tree *tp, int no_indent, int lvl)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    db_tree_flatten_describe(&v, tp, no_indent, lvl, 1.0, nullptr);
    std::string s = ku_vls_addr(&v);
    ku_vls_free(&v);
    return s;
}

/* The tree a member list (" u a\n" lines, indentation stripped) stands
 * for under the old grouping rule; null when a line is malformed. */
union tree *tree_of_lines(const std::string &text)
{
    std::istringstream in(text);
    std::string line;
    std::vector<struct rt_tree_array> rta;
    while (std::getline(in, line)) {
        size_t k = line.find_first_not_of(' ');
        if (k == std::string::npos || k + 2 >= line.size() || line[k + 1] != ' ')
            return nullptr;
        int op = line[k] == 'u' ? OP_UNION : line[k] == '+' ? OP_INTERSECT
                                           : line[k] == '-' ? OP_SUBTRACT : 0;
        if (!op)
            return nullptr;
        struct rt_tree_array e;
        e.rta_op = op;
        e.rta_tree = db_tree_new_leaf(line.substr(k + 2).c_str(), nullptr);
        rta.push_back(e);
    }
    if (rta.empty())
        return nullptr;
    return db_mkvelt_tree(rta.data(), rta.size(), nullptr);
}

TEST(CombDescribe, PushedTreesListEveryMemberOfTheCopy)
{
    struct {
        const char *tree, *lines;
    } cases[] = {
        /* (a u b) + c: the push copies c into both groups */
        { "n {u {l a} {l b}} {l c}", " u a| + c| u b| + c" },
        /* ((a u b) u c) + d */
        { "n {u {u {l a} {l b}} {l c}} {l d}", " u a| + d| u b| + d| u c| + d" },
        /* (((a u b) u c) + d) u e */
        { "u {n {u {u {l a} {l b}} {l c}} {l d}} {l e}",
          " u a| + d| u b| + d| u c| + d| u e" },
        /* (a + (b u c)) - d: a and d both copied */
        { "- {n {l a} {u {l b} {l c}}} {l d}", " u a| + b| - d| u a| + c| - d" },
        /* (a - (b u c)) + (d u e) */
        { "n {- {l a} {u {l b} {l c}}} {u {l d} {l e}}",
          " u a| - b| - c| + d| u a| - b| - c| + e" },
        /* already listable: nothing copied */
        { "u {l a} {- {l b} {l c}}", " u a| u b| - c" },
        { "- {l a} {u {l b} {l c}}", " u a| - b| - c" },
        { "l solo", " u solo" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tree);
        union tree *tp = tt_parse(c.tree);
        ASSERT_NE(tp, nullptr);
        std::string want, flat;
        for (const char *p = c.lines; *p; p++)
            want += *p == '|' ? '\n' : *p;
        want += '\n';
        flat = describe(tp, 1, 0);
        EXPECT_EQ(flat, want);

        /* Indented: two spaces per level before every line. */
        std::string indented;
        for (size_t at = 0; at < want.size();) {
            size_t nl = want.find('\n', at);
            indented += "    " + want.substr(at, nl + 1 - at);
            at = nl + 1;
        }
        EXPECT_EQ(describe(tp, 0, 2), indented);

        union tree *back = tree_of_lines(flat);
        ASSERT_NE(back, nullptr) << flat;
        EXPECT_TRUE(tt_same_solid(tp, back));
        /* Describing reads the tree only. */
        EXPECT_EQ(tt_list(tp), c.tree);
        db_free_tree(back, nullptr);
        db_free_tree(tp, nullptr);
    }
}

TEST(CombDescribe, EmptyTrees)
{
    EXPECT_EQ(describe(nullptr, 0, 3), "-empty-\n");
    union tree *nop = db_tree_new_node(OP_NOP);
    EXPECT_EQ(describe(nop, 0, 1), "  -empty-\n");
    EXPECT_EQ(describe(nop, 1, 1), "-empty-\n");
    db_free_tree(nop, nullptr);
}

} // namespace
