/*
 * comb_v5_test.cpp: the version 5 combination body: byte layouts
 * written out by hand, the width switch, the balanced union of a body
 * without expression, caller matrices, round trips, and malformed
 * bodies (each refused with -1 and a message, nothing left allocated).
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/tree.h"
#include "tree_test_util.h"

namespace {

typedef std::vector<uint8_t> bytes;

// The encoder leaves its result in a heap buffer that the caller has to free. The bytes are copied
// out first, so tests can compare bodies as plain vectors.
bytes encode(const union tree *tp)
{
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    rt_comb_v5_encode(&ext, tp);
    bytes b(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    ku_free(ext.ext_buf, "rt_comb_export5 ext_buf");
    return b;
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The length is passed in because the tables contain NUL bytes, where strlen() would stop. Callers
// split their literals after each \xff, since a hex escape takes in as many hex digits as follow:
// "\xffb" would read as a single escape.
bytes str_bytes(const char *s, size_t n)
{
    return bytes((const uint8_t *)s, (const uint8_t *)s + n);
}

// Sixteen doubles of eight bytes make the 128 bytes of one matrix table entry, in big-endian
// order.
bytes mat_bytes(const mat_t m)
{
    bytes b(128);
    ku_cv_htond(b.data(), m, 16);
    return b;
}

void translation(mat_t m, double x)
{
    // sizeof is given the type because the parameter m is really a pointer, whose own size would
    // copy too little.
    memcpy(m, kn_mat_identity, sizeof(mat_t));
    m[3] = x;
}

/* Decode; on failure the log text goes to *log. */
int decode(const bytes &b, union tree **tp, const fastf_t *mat = NULL, std::string *log = nullptr)
{
    // The capture has to be alive during the call, and its text is copied out before it goes out
    // of scope.
    kt::LogCapture cap;
    int ret = rt_comb_v5_decode(tp, b.data(), b.size(), mat, NULL);
    if (log)
        *log = cap.text;
    return ret;
}

} // namespace

TEST(CombV5Body, EmptyCombination)
{
    EXPECT_EQ(encode(NULL), bytes({ 0, 0, 0, 0, 0, 0 }));
    // The non-null start value shows that the decoder itself stores NULL for an empty tree; a
    // pointer that began as NULL would pass even if left untouched.
    union tree *tp = (union tree *)1;
    EXPECT_EQ(decode(bytes({ 0, 0, 0, 0, 0, 0 }), &tp), 0);
    EXPECT_EQ(tp, nullptr);
}

TEST(CombV5Body, UnionOfLeavesHasNoExpression)
{
    union tree *tp = tt_parse("u {u {l a} {l b}} {l c}");
    // Header bytes in order: width code 0, no matrices, 3 leaves, 9 bytes of leaf table,
    // expression length 0, stack depth 1. A leaf is its name, a NUL and a matrix index, 0xff for
    // none, so three one-letter names take 3 x 3 bytes.
    bytes want = cat({ { 0, 0, 3, 9, 0, 1 },
                       str_bytes("a\0\xff"
                                 "b\0\xff"
                                 "c\0\xff",
                                 9) });
    EXPECT_EQ(encode(tp), want);
    union tree *back = NULL;
    ASSERT_EQ(decode(want, &back), 0);
    // Without an expression the decoder builds a balanced union. For three leaves that is (a u b)
    // u c, the shape encoded here, so the listings match.
    EXPECT_EQ(tt_list(back), "u {u {l a} {l b}} {l c}");
    db_free_tree(back, NULL);
    db_free_tree(tp, NULL);
}

TEST(CombV5Body, SubtractionWithAMatrix)
{
    mat_t m;
    translation(m, 7.5);
    union tree *tp = tt_parse("- {l a} {l b}");
    tp->tr_b.tb_right->tr_l.tl_mat = kn_mat_dup(m);
    // The matrix table lies between the header and the leaf table. Leaf b has index 0, the first
    // matrix, and a has 0xff. The expression 1, 1, 4 pushes a, pushes b and subtracts.
    bytes want = cat({ { 0, 1, 2, 6, 3, 1 },
                       mat_bytes(m),
                       str_bytes("a\0\xff"
                                 "b\0\0",
                                 6),
                       { 1, 1, 4 } });
    // 6 header bytes + 128 for the matrix + 2 x 3 for the leaves + 3 tokens = 143.
    ASSERT_EQ(want.size(), 143u);
    EXPECT_EQ(encode(tp), want);

    union tree *back = NULL;
    ASSERT_EQ(decode(want, &back), 0);
    EXPECT_EQ(tt_list(back), tt_list(tp));
    EXPECT_EQ(back->tr_b.tb_left->tr_l.tl_mat, nullptr);
    db_free_tree(back, NULL);

    /* The length is fixed by the counts: one byte more is malformed. */
    for (uint8_t extra : { 0x00, 0x01, 0xff }) {
        bytes longer = want;
        // A 1 would be a valid push token, yet it is refused like the others: the header's
        // expression length of 3 is already used up.
        longer.push_back(extra);
        back = (union tree *)1;
        std::string log;
        EXPECT_EQ(decode(longer, &back, NULL, &log), -1) << (int)extra;
        EXPECT_EQ(back, nullptr);
        EXPECT_NE(log.find("body of 144 bytes holds 1 bytes after its tables"), std::string::npos)
            << log;
    }
    db_free_tree(tp, NULL);
}

TEST(CombV5Body, IdentityMatricesAreNotStored)
{
    union tree *tp = tt_parse("n {l a} {l b}");
    tp->tr_b.tb_left->tr_l.tl_mat = kn_mat_dup(kn_mat_identity);
    bytes b = encode(tp);
    EXPECT_EQ(b[1], 0);    /* matrix count */
    // The header takes bytes 0 to 5, the name is at 6 and its NUL at 7, which puts the index at 8.
    EXPECT_EQ(b[8], 0xff); /* leaf a: no index */
    db_free_tree(tp, NULL);
}

TEST(CombV5Body, ManyLeavesOrLongNamesWidenEveryNumber)
{
    /* 256 one-letter leaves: 256 > 255 */
    union tree *tp = db_tree_new_leaf("x", NULL);
    // Each round hangs the tree so far on the left of a new union, so the result is a chain of 255
    // unions, and freeing the last one frees the whole chain.
    for (int i = 1; i < 256; i++) {
        union tree *u = db_tree_new_node(OP_UNION);
        u->tr_b.tb_left = tp;
        u->tr_b.tb_right = db_tree_new_leaf("x", NULL);
        tp = u;
    }
    bytes b = encode(tp);
    EXPECT_EQ(b[0], 1);
    // One width byte, five two-byte header numbers, then 256 leaves of name, NUL and two-byte
    // index: 11 + 1024 = 1035.
    EXPECT_EQ(b.size(), 1 + 5 * 2 + 256 * (2 + 2u));
    EXPECT_EQ(b[3], 1); /* leaf count 256, big-endian */
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b[13], 0xff); /* first index -1 in two bytes */
    EXPECT_EQ(b[14], 0xff);
    union tree *back = NULL;
    ASSERT_EQ(decode(b, &back), 0);
    // Just the leaf count is compared, because the decoded union is balanced and its listing would
    // differ from that of the chain.
    EXPECT_EQ(db_tree_nleaves(back), 256u);
    db_free_tree(back, NULL);
    db_free_tree(tp, NULL);

    /* names adding up past 255 with 9 bytes per leaf: 2 leaves of 120 */
    std::string n1(120, 'p'), n2(120, 'q');
    // The width follows from an estimate, not from the final size: 240 name bytes + 2 x 9 = 258 is
    // above 255, although with one-byte indices the table would take 2 x 122 = 244.
    tp = db_tree_new_node(OP_UNION);
    tp->tr_b.tb_left = db_tree_new_leaf(n1.c_str(), NULL);
    tp->tr_b.tb_right = db_tree_new_leaf(n2.c_str(), NULL);
    b = encode(tp);
    EXPECT_EQ(b[0], 1);
    ASSERT_EQ(decode(b, &back), 0);
    EXPECT_EQ(tt_list(back), tt_list(tp));
    db_free_tree(back, NULL);
    db_free_tree(tp, NULL);
}

TEST(CombV5Body, UnionOnlyBodyReadsAsBalancedUnion)
{
    bytes b = cat({ { 0, 0, 5, 15, 0, 1 },
                    str_bytes("1\0\xff"
                              "2\0\xff"
                              "3\0\xff"
                              "4\0\xff"
                              "5\0\xff",
                              15) });
    union tree *tp = NULL;
    ASSERT_EQ(decode(b, &tp), 0);
    // Neighbours are paired in stored order, 1 with 2 and 3 with 4, then the two pairs are joined,
    // and the odd leaf 5 comes last.
    EXPECT_EQ(tt_str(tp), "((1 u 2) u (3 u 4)) u 5");
    db_free_tree(tp, NULL);
}

TEST(CombV5Body, CallerMatrixPremultipliesLeaves)
{
    mat_t s, c, inv;
    translation(s, 4.0);
    translation(c, 10.0);
    translation(inv, -4.0);
    union tree *tp = tt_parse("- {- {l a} {l b}} {l c}");
    tp->tr_b.tb_left->tr_b.tb_right->tr_l.tl_mat = kn_mat_dup(s);
    tp->tr_b.tb_right->tr_l.tl_mat = kn_mat_dup(s);
    // One body serves the three decodes below, under c, inv and the identity. Each decode builds a
    // new tree, so back is freed before it is used again.
    bytes body = encode(tp);
    db_free_tree(tp, NULL);

    /* a (no index) gets a copy of the caller's matrix, b gets c x s */
    union tree *back = NULL;
    ASSERT_EQ(decode(body, &back, c), 0);
    union tree *a = back->tr_b.tb_left->tr_b.tb_left, *b = back->tr_b.tb_left->tr_b.tb_right;
    ASSERT_TRUE(a->tr_l.tl_mat && b->tr_l.tl_mat);
    EXPECT_EQ(a->tr_l.tl_mat[3], 10.0);
    EXPECT_EQ(b->tr_l.tl_mat[3], 14.0);
    db_free_tree(back, NULL);

    /* a product that is the identity gives no matrix; an identity caller
     * matrix is the same as none */
    ASSERT_EQ(decode(body, &back, inv), 0);
    // The offsets cancel for b, -4 + 4 = 0, which makes the product the identity. Leaf a had no
    // matrix of its own and so takes -4 unchanged.
    EXPECT_EQ(back->tr_b.tb_left->tr_b.tb_right->tr_l.tl_mat, nullptr);
    EXPECT_EQ(back->tr_b.tb_left->tr_b.tb_left->tr_l.tl_mat[3], -4.0);
    db_free_tree(back, NULL);
    ASSERT_EQ(decode(body, &back, kn_mat_identity), 0);
    EXPECT_EQ(back->tr_b.tb_left->tr_b.tb_left->tr_l.tl_mat, nullptr);
    EXPECT_EQ(back->tr_b.tb_right->tr_l.tl_mat[3], 4.0);
    db_free_tree(back, NULL);
}

TEST(CombV5Body, RoundTrips)
{
    // The entries differ in what the expression must keep: none for a lone leaf, a one-operand
    // token for "!", and grouping for the right-nested subtractions, where regrouping would change
    // the solid. The empty name is stored as just a NUL and an index.
    const char *trees[] = {
        "l solo",
        "! {l a}",
        "^ {l a} {n {l b} {! {l c}}}",
        "- {l a} {- {l b} {- {l c} {l d}}}",
        "u {l a} {n {l b} {l c}}",
        "u {l {}} {- {l {with space}} {l x}}",
    };
    for (const char *t : trees) {
        union tree *tp = tt_parse(t);
        ASSERT_TRUE(tp) << t;
        union tree *back = NULL;
        ASSERT_EQ(decode(encode(tp), &back), 0) << t;
        EXPECT_EQ(tt_list(back), tt_list(tp));
        db_free_tree(back, NULL);
        db_free_tree(tp, NULL);
    }
}

TEST(CombV5Body, MalformedBodiesAreRefused)
{
    bytes deep_stack; /* 8001 leaves pushed before any operator */
    {
        // Two-byte numbers after width code 1: no matrices, 0x1f41 = 8001 leaves, 0x5dc3 = 24003 =
        // 3 x 8001 leaf table bytes, 8001 tokens, depth 1. The small stated depth keeps the
        // header's own depth check from refusing the body first.
        deep_stack = { 1, 0, 0, 0x1f, 0x41, 0x5d, 0xc3, 0x1f, 0x41, 0, 1 };
        for (int i = 0; i < 8001; i++)
            deep_stack.insert(deep_stack.end(), { 0, 0xff, 0xff });
        deep_stack.insert(deep_stack.end(), 8001, 1);
    }
    // The bodies are kept short so that the intended check is the one that fires. For example, 9
    // leaves in a 3-byte table cannot fit, as even an empty name needs a NUL and an index, 18
    // bytes in total.
    struct {
        const char *what;
        bytes body;
        const char *msg;
    } cases[] = {
        { "empty", {}, "empty body" },
        { "width code 4", { 4, 0, 0, 0, 0, 0 }, "unknown width code 4" },
        { "width code 255", { 255 }, "unknown width code 255" },
        { "short header", { 1, 0, 0, 0, 0 }, "too short for its header" },
        { "matrix past body", { 0, 1, 0, 0, 0, 0 }, "run past" },
        { "leaf table past body", { 0, 0, 1, 3, 0, 1, 'a', 0 }, "run past" },
        { "expression past body", { 0, 0, 1, 3, 2, 1, 'a', 0, 0xff, 1 }, "run past" },
        { "index past matrix table",
          { 0, 0, 1, 3, 1, 1, 'a', 0, 5, 1 },
          "matrix index 5 beyond the 0" },
        { "name without NUL", { 0, 0, 1, 3, 1, 1, 'a', 'b', 'c', 1 }, "runs past its end" },
        { "NUL without index", { 0, 0, 1, 2, 1, 1, 'a', 0, 1 }, "runs past its end" },
        { "too many leaves for the table", { 0, 0, 9, 3, 1, 1, 'a', 0, 0xff, 1 }, "cannot fit" },
        { "push past the leaf table",
          { 0, 0, 1, 3, 3, 1, 'a', 0, 0xff, 1, 1, 2 },
          "more leaves than" },
        { "pop from empty stack", { 0, 0, 0, 0, 1, 1, 2 }, "lacks operands" },
        { "not without operand", { 0, 0, 0, 0, 1, 1, 6 }, "lacks operands" },
        { "unknown token",
          { 0, 0, 1, 3, 2, 1, 'a', 0, 0xff, 1, 7 },
          "unknown RPN expression token=7" },
        { "token zero",
          { 0, 0, 1, 3, 2, 1, 'a', 0, 0xff, 1, 0 },
          "unknown RPN expression token=0" },
        { "two trees left",
          { 0, 0, 2, 6, 2, 1, 'a', 0, 0xff, 'b', 0, 0xff, 1, 1 },
          "2 trees on the stack" },
        { "leaves unused",
          { 0, 0, 2, 6, 1, 1, 'a', 0, 0xff, 'b', 0, 0xff, 1 },
          "1 of 2 leaves unused" },
        { "union table too long",
          { 0, 0, 1, 6, 0, 1, 'a', 0, 0xff, 'b', 0, 0xff },
          "longer than its 1 leaves" },
        { "bytes but no leaves", { 0, 0, 0, 3, 0, 1, 'a', 0, 0xff }, "bytes but no leaves" },
        { "union body plus a byte",
          { 0, 0, 1, 3, 0, 1, 'a', 0, 0xff, 0 },
          "body of 10 bytes holds 1 bytes after its tables" },
        { "depth over 8000",
          { 1, 0, 0, 0, 1, 0, 4, 0, 1, 0x23, 0x28, 'a', 0, 0xff, 0xff, 1 },
          "Combination needs stack depth 9000, only have 8000, aborted\n" },
        { "stack over 8000", deep_stack, "more than 8000 stack entries" },
    };
    for (const auto &c : cases) {
        // The non-null start value proves that a refused body sets the pointer to NULL, so a
        // caller has no partial tree to free.
        union tree *tp = (union tree *)1;
        std::string log;
        EXPECT_EQ(decode(c.body, &tp, NULL, &log), -1) << c.what;
        EXPECT_EQ(tp, nullptr) << c.what;
        EXPECT_NE(log.find(c.msg), std::string::npos) << c.what << ": " << log;
    }
}

TEST(CombV5Body, AnExpressionOfUnionsOnlyIsStoredBackWithoutOne)
{
    /* Found by fuzzing: a stored a u (b u c) expression, read under a
     * placement, writes back as a plain union of the same leaves. */
    bytes body = cat({ { 0, 0, 3, 9, 5, 0xfd },
                       str_bytes("a\0\xff"
                                 "b\0\xff"
                                 "c\0\xff",
                                 9),
                       { 1, 1, 1, 2, 2 } });
    mat_t m;
    translation(m, 2.5);
    union tree *tp = NULL;
    // The tokens 1, 1, 1, 2, 2 push a, b and c, join b with c, then join a with that. The stated
    // depth 0xfd is 253, more than the three entries needed, and is accepted.
    ASSERT_EQ(decode(body, &tp, m), 0);
    EXPECT_EQ(tt_str(tp), "a u (b u c)");
    bytes again = encode(tp);
    EXPECT_EQ(again[4], 0); /* no expression */
    // No leaf had a matrix, so each took a copy of m; the three equal matrices are stored one per
    // leaf rather than shared.
    EXPECT_EQ(again[1], 3); /* three placements */
    union tree *back = NULL;
    ASSERT_EQ(decode(again, &back), 0);
    // The grouping is lost with the expression, but union is associative, so the solid is the
    // same.
    EXPECT_EQ(tt_str(back), "(a u b) u c");
    EXPECT_TRUE(tt_same_solid(tp, back));
    EXPECT_EQ(back->tr_b.tb_right->tr_l.tl_mat[3], 2.5);
    db_free_tree(back, NULL);
    db_free_tree(tp, NULL);
}
