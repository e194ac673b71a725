/*
 * tree_test_util.h: helpers for the boolean-tree tests: building trees
 * from their text form, rendering them back, and an independent
 * evaluator that compares two trees over every assignment of their
 * leaves (a no-op is the empty set).
 */
#ifndef TREE_TEST_UTIL_H
#define TREE_TEST_UTIL_H

#include <stdint.h>

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/tree.h"

/* The tree of a text form; null (with the parser's message) when bad. */
static inline union tree *tt_parse(const std::string &text, std::string *msg = nullptr)
{
    struct ku_vls m = KU_VLS_INIT_ZERO;
    union tree *tp = db_tree_parse(&m, text.c_str(), NULL);
    if (msg)
        *msg = ku_vls_addr(&m);
    ku_vls_free(&m);
    return tp;
}

static inline std::string tt_list(const union tree *tp)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    db_tree_list(&v, tp);
    std::string s = ku_vls_addr(&v);
    ku_vls_free(&v);
    return s;
}

static inline std::string tt_str(const union tree *tp)
{
    char *s = rt_pr_tree_str(tp);
    std::string r = s;
    ku_free(s, "rt_pr_tree_str: return string");
    return r;
}

static inline void tt_names(const union tree *tp, std::set<std::string> *names)
{
    if (!tp)
        return;
    if (tp->tr_op == OP_DB_LEAF)
        names->insert(tp->tr_l.tl_name);
    if (db_tree_op_arity(tp->tr_op) >= DB_TREE_ARITY_UNARY)
        tt_names(tp->tr_b.tb_left, names);
    if (db_tree_op_arity(tp->tr_op) == DB_TREE_ARITY_BINARY)
        tt_names(tp->tr_b.tb_right, names);
}

/* Value of the tree at one point where the named leaves in `in` hold. */
static inline bool tt_eval(const union tree *tp, const std::set<std::string> &in)
{
    if (!tp)
        return false;
    switch (tp->tr_op) {
    case OP_DB_LEAF: return in.count(tp->tr_l.tl_name) != 0;
    case OP_NOP: return false;
    case OP_UNION: return tt_eval(tp->tr_b.tb_left, in) || tt_eval(tp->tr_b.tb_right, in);
    case OP_INTERSECT: return tt_eval(tp->tr_b.tb_left, in) && tt_eval(tp->tr_b.tb_right, in);
    case OP_SUBTRACT: return tt_eval(tp->tr_b.tb_left, in) && !tt_eval(tp->tr_b.tb_right, in);
    case OP_XOR: return tt_eval(tp->tr_b.tb_left, in) != tt_eval(tp->tr_b.tb_right, in);
    case OP_NOT: return !tt_eval(tp->tr_b.tb_left, in);
    default: ADD_FAILURE() << "unexpected operator " << tp->tr_op; return false;
    }
}

/* The truth table over the given names, one bit per assignment. */
static inline std::string tt_truth(const union tree *tp, const std::set<std::string> &names)
{
    std::string bits;
    size_t n = names.size();
    for (uint64_t m = 0; m < (uint64_t(1) << n); m++) {
        std::set<std::string> in;
        size_t i = 0;
        for (const auto &nm : names)
            if (m & (uint64_t(1) << i++))
                in.insert(nm);
        bits += tt_eval(tp, in) ? '1' : '0';
    }
    return bits;
}

/* Do a and b describe the same solid (over the leaves of both)? */
static inline ::testing::AssertionResult tt_same_solid(const union tree *a, const union tree *b)
{
    std::set<std::string> names;
    tt_names(a, &names);
    tt_names(b, &names);
    std::string ta = tt_truth(a, names), tb = tt_truth(b, names);
    if (ta == tb)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "truth tables differ: " << tt_list(a) << " -> " << ta
                                         << " vs " << tt_list(b) << " -> " << tb;
}

#endif /* TREE_TEST_UTIL_H */
