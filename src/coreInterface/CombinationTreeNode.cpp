/*
 * CombinationTreeNode.cpp: the tree handles of KORVID::Combination:
 * queries, Apply (rewrite a node in place into a new operator node),
 * leaf names and matrices, and Delete.
 *
 * Invariant: a handle owns nothing; every change keeps the tree well
 * formed: new nodes and operand copies are made first and linked only
 * once all of them exist, so a fatal error leaves the tree as it was.
 */
#include <string.h>

#include "coreInterface/Combination.h"
#include "coreInterface/guard.h"
#include "kn/mat.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "virer/comb.h"
#include "virer/tree.h"

namespace KORVID {

using guard::Guarded;
typedef Combination::ConstTreeNode CTN;

// The reverse of Operation(). Null and unknown values give 0, which the binary forms of Apply()
// rule out beforehand with treenode_binary_fits().
static int treenode_op_code(CTN::Operator op)
{
    switch (op) {
    case CTN::Union: return OP_UNION;
    case CTN::Intersection: return OP_INTERSECT;
    case CTN::Subtraction: return OP_SUBTRACT;
    case CTN::ExclusiveOr: return OP_XOR;
    case CTN::Not: return OP_NOT;
    case CTN::Leaf: return OP_DB_LEAF;
    default: return 0;
    }
}

static bool treenode_is_binary(const union tree *t)
{
    // These are the nodes that use both tb_left and tb_right. A negation uses tb_left alone, and a
    // leaf has a name and matrix in the same union, so the operator must be tested before any of
    // them is read.
    return t != nullptr && (t->tr_op == OP_UNION || t->tr_op == OP_INTERSECT ||
                            t->tr_op == OP_SUBTRACT || t->tr_op == OP_XOR);
}

CTN::ConstTreeNode() : m_tree(nullptr)
{}
CTN::ConstTreeNode(const ConstTreeNode &original) : m_tree(original.m_tree)
{}
CTN::ConstTreeNode(union tree *original) : m_tree(original)
{}
CTN::~ConstTreeNode()
{}

const CTN &CTN::operator=(const ConstTreeNode &original)
{
    // Handles copy the pointer, not the node: both then name the same node and see each other's
    // edits.
    m_tree = original.m_tree;
    return *this;
}

CTN::Operator CTN::Operation() const
{
    if (m_tree == nullptr)
        return Null;
    switch (m_tree->tr_op) {
    case OP_UNION: return Union;
    case OP_INTERSECT: return Intersection;
    case OP_SUBTRACT: return Subtraction;
    case OP_XOR: return ExclusiveOr;
    case OP_NOT: return Not;
    case OP_DB_LEAF: return Leaf;
    default: return Null;
    }
}

CTN CTN::LeftOperand() const
{
    // A leaf, a negation or a null handle gives a null handle, so a caller can walk down without
    // testing first.
    return ConstTreeNode(treenode_is_binary(m_tree) ? m_tree->tr_b.tb_left : nullptr);
}

CTN CTN::RightOperand() const
{
    return ConstTreeNode(treenode_is_binary(m_tree) ? m_tree->tr_b.tb_right : nullptr);
}

CTN CTN::Operand() const
{
    return ConstTreeNode(m_tree != nullptr && m_tree->tr_op == OP_NOT ? m_tree->tr_b.tb_left
                                                                      : nullptr);
}

const char *CTN::Name() const
{
    // The pointer goes into the tree itself and ends when SetName() replaces the name or the leaf
    // is deleted.
    return m_tree != nullptr && m_tree->tr_op == OP_DB_LEAF ? m_tree->tr_l.tl_name : nullptr;
}

const double *CTN::Matrix() const
{
    // Null also for a leaf that has no matrix; otherwise it points at the 16 doubles held by the
    // tree.
    return m_tree != nullptr && m_tree->tr_op == OP_DB_LEAF ? m_tree->tr_l.tl_mat : nullptr;
}

CTN::operator void *() const
{
    return m_tree;
}

typedef Combination::TreeNode TN;

TN::TreeNode() : ConstTreeNode(), m_internalp(nullptr), m_resp(nullptr)
{}
TN::TreeNode(const TreeNode &original)
    : ConstTreeNode(original), m_internalp(original.m_internalp), m_resp(original.m_resp)
{}
TN::TreeNode(union tree *original, rt_comb_internal *internalp, resource *resp)
    : ConstTreeNode(original), m_internalp(internalp), m_resp(resp)
{}
TN::~TreeNode()
{}

const TN &TN::operator=(const TreeNode &original)
{
    m_tree = original.m_tree;
    m_internalp = original.m_internalp;
    m_resp = original.m_resp;
    return *this;
}

TN TN::LeftOperand() const
{
    // The child gets the same record and resource, so it can be edited and deleted like the root
    // handle.
    return TreeNode(ConstTreeNode::LeftOperand().m_tree, m_internalp, m_resp);
}

TN TN::RightOperand() const
{
    return TreeNode(ConstTreeNode::RightOperand().m_tree, m_internalp, m_resp);
}

TN TN::Operand() const
{
    return TreeNode(ConstTreeNode::Operand().m_tree, m_internalp, m_resp);
}

/* Rewrite x into operator op over a node holding x's old content (left
 * or right of operand as otherFirst says; operand null for a negation);
 * the new content node, or null after a fatal error (nothing changed). */
static union tree *treenode_rewrite(union tree *x, int op, const union tree *operand,
                                    bool otherFirst, resource *resp)
{
    // The node x keeps its address because its parent, or the record for a root, points at it; its
    // old content moves to a new node below. Rewriting leaf a with a union and operand b gives x =
    // union of moved a and a copy of b.
    union tree *moved = nullptr, *copy = nullptr;
    union tree **pmoved = &moved, **pcopy = &copy;
    bool ok = Guarded([&] {
        *pmoved = (union tree *)ku_calloc(1, sizeof(union tree), "union tree (KU_GET)");
        // The operand is copied while x is still untouched, so it may be x itself or a part of its
        // subtree, and the caller's tree is not taken over.
        if (operand != nullptr)
            *pcopy = db_dup_subtree(operand, resp);
    });
    if (!ok) {
        // When the copy fails, the new node is still blank and nothing links to it, so freeing
        // that one block is enough.
        union tree *m = moved;
        if (m != nullptr)
            Guarded([&] { ku_free(m, "union tree (KU_PUT)"); });
        return nullptr;
    }
    *moved = *x;
    // The moved node now holds the old name, matrix or child pointers; clearing x keeps two nodes
    // from claiming them.
    memset(x, 0, sizeof *x);
    x->magic = RT_TREE_MAGIC;
    x->tr_b.tb_op = op;
    if (operand == nullptr) {
        x->tr_b.tb_left = moved;
    } else if (otherFirst) {
        // The order matters for subtraction: it gives operand minus old content, where the other
        // branch gives old content minus operand.
        x->tr_b.tb_left = copy;
        x->tr_b.tb_right = moved;
    } else {
        x->tr_b.tb_left = moved;
        x->tr_b.tb_right = copy;
    }
    return moved;
}

TN TN::Apply(Operator op)
{
    // Negation is the one operator that takes no second operand; any other gives a null handle and
    // no change.
    if (m_tree == nullptr || op != Not)
        return TreeNode();
    union tree *moved = treenode_rewrite(m_tree, OP_NOT, nullptr, false, m_resp);
    if (moved == nullptr)
        return TreeNode();
    TreeNode result(m_tree, m_internalp, m_resp);
    // This handle follows its old content down, while the result names the new operator node. From
    // a, two calls on this handle with Union b and then Union c give (a u c) u b; calling the
    // second on the result gives (a u b) u c.
    m_tree = moved;
    return result;
}

/* The common check and rewrite of the operand forms. */
static bool treenode_binary_fits(const union tree *node, const union tree *other, CTN::Operator op)
{
    // The range test relies on the enum listing the four binary operators together from Union to
    // ExclusiveOr, with Null, Not and Leaf outside that span.
    return node != nullptr && other != nullptr && op >= CTN::Union && op <= CTN::ExclusiveOr;
}

TN TN::Apply(Operator op, const ConstTreeNode &theOther)
{
    if (!treenode_binary_fits(m_tree, theOther.m_tree, op))
        return TreeNode();
    union tree *moved =
        treenode_rewrite(m_tree, treenode_op_code(op), theOther.m_tree, false, m_resp);
    if (moved == nullptr)
        return TreeNode();
    TreeNode result(m_tree, m_internalp, m_resp);
    m_tree = moved;
    return result;
}

TN TN::Apply(const ConstTreeNode &theOther, Operator op)
{
    if (!treenode_binary_fits(m_tree, theOther.m_tree, op))
        return TreeNode();
    // Passing true puts theOther on the left, so Apply(b, Subtraction) on a gives b - a.
    union tree *moved =
        treenode_rewrite(m_tree, treenode_op_code(op), theOther.m_tree, true, m_resp);
    if (moved == nullptr)
        return TreeNode();
    TreeNode result(m_tree, m_internalp, m_resp);
    m_tree = moved;
    return result;
}

/* A leaf naming name on the caller's stack; the rewrite copies it. */
static union tree treenode_temp_leaf(const char *name)
{
    union tree leaf;
    memset(&leaf, 0, sizeof leaf);
    leaf.magic = RT_TREE_MAGIC;
    leaf.tr_l.tl_op = OP_DB_LEAF;
    // The const is cast away to fit the field; the name is merely read when the leaf is
    // duplicated, and no block is owned here.
    leaf.tr_l.tl_name = const_cast<char *>(name);
    return leaf;
}

TN TN::Apply(Operator op, const char *leafName)
{
    if (leafName == nullptr)
        return TreeNode();
    // The stack leaf has to live until Apply() returns; the tree afterwards holds a duplicate of
    // it and no pointer to this variable.
    union tree leaf = treenode_temp_leaf(leafName);
    return Apply(op, ConstTreeNode(&leaf));
}

TN TN::Apply(const char *leafName, Operator op)
{
    if (leafName == nullptr)
        return TreeNode();
    union tree leaf = treenode_temp_leaf(leafName);
    return Apply(ConstTreeNode(&leaf), op);
}

void TN::SetName(const char *leafName) const
{
    if (m_tree == nullptr || m_tree->tr_op != OP_DB_LEAF)
        return;
    char **slot = &m_tree->tr_l.tl_name;
    // Besides saving work, this keeps a pointer got from Name() on the same leaf from being freed
    // before it is copied.
    if (leafName != nullptr && *slot != nullptr && strcmp(*slot, leafName) == 0)
        return;
    Guarded([&] {
        // The slot is cleared after the free, so an error in ku_strdup() leaves a leaf without a
        // name and not one with a freed pointer. A null leafName ends in the same state.
        if (*slot != nullptr)
            ku_free(*slot, "KORVID::Combination::TreeNode::SetName::m_tree->tr_l.tl_name");
        *slot = nullptr;
        if (leafName != nullptr)
            *slot = ku_strdup(leafName, "KORVID::Combination::TreeNode::SetName");
    });
}

void TN::SetMatrix(const double *matrix) const
{
    if (matrix == nullptr || m_tree == nullptr || m_tree->tr_op != OP_DB_LEAF)
        return;
    if (m_tree->tr_l.tl_mat != nullptr) {
        // The existing block is reused, so pointers from Matrix() stay valid and show the new
        // values.
        memcpy(m_tree->tr_l.tl_mat, matrix, 16 * sizeof(double));
        return;
    }
    matp_t *slot = &m_tree->tr_l.tl_mat;
    Guarded([&] { *slot = kn_mat_dup(matrix); });
}

/* The node whose operand is node, searching depth first, left first. */
static union tree *treenode_parent(union tree *t, const union tree *node)
{
    if (t == nullptr)
        return nullptr;
    if (treenode_is_binary(t)) {
        // Nodes have no parent pointers, so the search starts at the root and compares addresses,
        // not names; equal leaves elsewhere do not match.
        if (t->tr_b.tb_left == node || t->tr_b.tb_right == node)
            return t;
        union tree *p = treenode_parent(t->tr_b.tb_left, node);
        return p != nullptr ? p : treenode_parent(t->tr_b.tb_right, node);
    }
    if (t->tr_op == OP_NOT)
        return t->tr_b.tb_left == node ? t : treenode_parent(t->tr_b.tb_left, node);
    return nullptr;
}

void TN::Delete()
{
    if (m_tree == nullptr || m_internalp == nullptr)
        return;
    rt_comb_internal *comb = m_internalp;
    resource *resp = m_resp;
    union tree **cur = &m_tree;
    bool ok = Guarded([&] {
        for (;;) {
            // Deleting the root empties the combination, so the record's pointer is cleared along
            // with the tree.
            if (*cur == comb->tree) {
                db_free_tree(*cur, resp);
                comb->tree = nullptr;
                return;
            }
            union tree *parent = treenode_parent(comb->tree, *cur);
            // The node is not in this record's tree: nothing is removed, and the handle is still
            // cleared below.
            if (parent == nullptr)
                return;
            // A binary operator that loses an operand is handled at the parent, on the side that
            // holds the node.
            if (treenode_is_binary(parent)) {
                if (parent->tr_b.tb_left == *cur)
                    db_tree_del_lhs(parent, resp);
                else
                    db_tree_del_rhs(parent, resp);
                return;
            }
            // A negation cannot stand without its operand, so the loop goes up and deletes it
            // instead. For a - !b, deleting b first moves cur to the negation, and the next pass
            // removes the right side of the subtraction.
            if (parent->tr_op != OP_NOT)
                return;
            *cur = parent;
        }
    });
    // The node is gone, so the handle becomes null. Other handles to removed nodes are not updated
    // and must not be used.
    if (ok) {
        m_tree = nullptr;
        m_internalp = nullptr;
        m_resp = nullptr;
    }
}

} // namespace KORVID
