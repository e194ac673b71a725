/*
 * Combination_test.cpp: region data, tree building with Apply and
 * AddLeaf, Delete, leaf names and matrices, copies and storage of
 * combinations.
 */
#include <math.h>

#include <string>

#include <gtest/gtest.h>

#include "coreInterface/Combination.h"
#include "coreInterface/MemoryDatabase.h"

using namespace KORVID;
// Text takes this read-only node type, and the tests hand it the nodes that Tree() gives on a
// modifiable combination as well, so one printer serves for both. Its operator constants are also
// the ones passed to Apply.
typedef Combination::ConstTreeNode CTN;

namespace {

/* The tree as text: leaves by name, operators as u + - ^ !. */
std::string Text(const CTN &n)
{
    // Both operands of a binary operator are printed inside parentheses, so the text shows the
    // grouping and not just the order of leaves: three unions in a row read "((a u b) u c)".
    switch (n.Operation()) {
    // Building a std::string from a null pointer is undefined, so a leaf without a name prints as
    // "?".
    case CTN::Leaf: return n.Name() ? n.Name() : "?";
    case CTN::Not: return "!" + Text(n.Operand());
    case CTN::Union: return "(" + Text(n.LeftOperand()) + " u " + Text(n.RightOperand()) + ")";
    case CTN::Intersection:
        return "(" + Text(n.LeftOperand()) + " + " + Text(n.RightOperand()) + ")";
    case CTN::Subtraction:
        return "(" + Text(n.LeftOperand()) + " - " + Text(n.RightOperand()) + ")";
    case CTN::ExclusiveOr:
        return "(" + Text(n.LeftOperand()) + " ^ " + Text(n.RightOperand()) + ")";
    // An empty node prints as nothing, while a node that holds something but matches no case above
    // prints as "#" and so spoils the comparison visibly.
    default: return n ? "#" : "";
    }
}

TEST(Combination, DefaultsAndRegionData)
{
    Combination c;
    EXPECT_FALSE(c.IsValid());
    EXPECT_FALSE(c.Tree());
    EXPECT_DOUBLE_EQ(c.Temperature(), -1.0);
    EXPECT_STREQ(c.Shader(), "");
    EXPECT_STREQ(c.Material(), "");
    c.SetRed(1.5);
    // Values outside 0 to 1 are clamped to the nearer end: 1.5 reads back as 1 and -2 as 0.
    EXPECT_DOUBLE_EQ(c.Red(), 1.0);
    c.SetRed(-2);
    EXPECT_DOUBLE_EQ(c.Red(), 0.0);
    // NaN compares false with both bounds, so it needs its own expectation next to the clamping
    // ones.
    c.SetRed(NAN);
    EXPECT_DOUBLE_EQ(c.Red(), 0.0);
    c.SetGreen(0.5);
    // Channels are kept in steps of 1/255: 0.5 * 255 = 127.5 is rounded up to 128, which reads
    // back as about 0.502.
    EXPECT_DOUBLE_EQ(c.Green(), 128 / 255.0);
    // Setting channels does not switch the colour on; that flag is set separately with
    // SetHasColor.
    EXPECT_FALSE(c.HasColor());
    c.SetFastgenRegion(Combination::FastgenType(7));
    EXPECT_EQ(c.FastgenRegion(), Combination::NonFastgen);
    c.SetFastgenRegion(Combination::FastgenVolume);
    EXPECT_EQ(c.FastgenRegion(), Combination::FastgenVolume);
    c.SetTemperature(0.1);
    // The temperature is held in single precision, so the exact comparison must be with 0.1f
    // widened to double; plain 0.1 would differ.
    EXPECT_EQ(c.Temperature(), (double)0.1f);
    c.SetShader("plastic");
    // Null leaves the stored text alone, whereas the empty string below clears it.
    c.SetShader(nullptr);
    EXPECT_STREQ(c.Shader(), "plastic");
    c.SetShader("");
    EXPECT_STREQ(c.Shader(), "");
    c.SetName("r");
    c.AddLeaf("a");
    EXPECT_TRUE(c.IsValid());
}

TEST(Combination, ApplyRewritesInPlace)
{
    Combination c;
    c.AddLeaf("a");
    c.AddLeaf("b");
    EXPECT_EQ(c.Tree().Operation(), CTN::Union);
    EXPECT_EQ(Text(c.Tree()), "(a u b)");
    Combination::TreeNode root = c.Tree();
    // The negation becomes the top of the tree and the union its operand. The older handle follows
    // the union, so code that wants the new operator must use the returned node. The pointer casts
    // compare node identity, not content.
    Combination::TreeNode top = root.Apply(CTN::Not);
    EXPECT_EQ(Text(c.Tree()), "!(a u b)");
    EXPECT_EQ(root.Operation(), CTN::Union); // moved to the old content
    EXPECT_EQ((void *)c.Tree().Operand(), (void *)root);
    EXPECT_EQ((void *)top, (void *)c.Tree());
    // With the name given first, the new leaf becomes the left operand: a turns into (x - a). The
    // order matters because subtraction is not symmetric.
    root.LeftOperand().Apply("x", CTN::Subtraction);
    EXPECT_EQ(Text(c.Tree()), "!((x - a) u b)");
    /* Unfit arguments change nothing. */
    Combination::TreeNode empty;
    // A refusal shows as a returned node that tests false. In turn: there is no node to rewrite,
    // Not takes no second operand, Leaf is not an operator, and a union gets an empty operand or a
    // null name.
    EXPECT_FALSE(empty.Apply(CTN::Union, "z"));
    EXPECT_FALSE(root.Apply(CTN::Not, c.Tree()));
    EXPECT_FALSE(root.Apply(CTN::Leaf, "z"));
    EXPECT_FALSE(root.Apply(CTN::Union, CTN()));
    EXPECT_FALSE(root.Apply(CTN::Union, (const char *)nullptr));
    EXPECT_EQ(Text(c.Tree()), "!((x - a) u b)");
    /* An operand from another tree is copied. */
    Combination other;
    other.AddLeaf("p");
    other.AddLeaf("q");
    c.Tree().Apply(CTN::Intersection, other.Tree());
    // Emptying the source afterwards proves the copy: if the nodes were shared, (p u q) would
    // vanish from c as well.
    other.Tree().Delete();
    EXPECT_EQ(Text(c.Tree()), "(!((x - a) u b) + (p u q))");
}

TEST(Combination, DeleteRules)
{
    Combination c;
    c.AddLeaf("a");
    c.AddLeaf("b");
    // A union cannot stand with one operand, so the remaining sibling takes its place: (a u b)
    // becomes b.
    c.Tree().LeftOperand().Delete();
    EXPECT_EQ(Text(c.Tree()), "b");
    c.Tree().Delete();
    EXPECT_FALSE(c.Tree());

    c.AddLeaf("a");
    c.Tree().Apply(CTN::Not);
    Combination::TreeNode leaf = c.Tree().Operand();
    leaf.Delete(); // the negation goes with it
    EXPECT_FALSE(c.Tree());
    EXPECT_FALSE(leaf);

    c.AddLeaf("a");
    c.AddLeaf("b");
    c.AddLeaf("c"); // ((a u b) u c)
    Combination::TreeNode inner = c.Tree().LeftOperand();
    inner.Delete(); // not a leaf: refused, tree unchanged
    EXPECT_EQ(Text(c.Tree()), "((a u b) u c)");
    EXPECT_TRUE(inner);
    c.Tree().Apply("d", CTN::Union); // (d u ((a u b) u c))
    // The path goes from the root to ((a u b) u c), then to (a u b), then to b. Removing b lets a
    // replace the inner union, and the levels above stay as they were.
    c.Tree().RightOperand().LeftOperand().RightOperand().Delete();
    EXPECT_EQ(Text(c.Tree()), "(d u (a u c))");
}

TEST(Combination, LeafNamesAndMatrices)
{
    Combination c;
    c.SetName("r");
    c.AddLeaf("a");
    Combination::TreeNode leaf = c.Tree();
    const char *before = leaf.Name();
    leaf.SetName("a");
    // This compares addresses, not text: setting an equal name keeps the stored string where it
    // is.
    EXPECT_EQ(leaf.Name(), before);
    leaf.SetName("b");
    EXPECT_STREQ(leaf.Name(), "b");
    EXPECT_EQ(leaf.Matrix(), nullptr);
    double m[16] = { 1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1 };
    leaf.SetMatrix(nullptr); // nothing read, nothing changed
    EXPECT_EQ(leaf.Matrix(), nullptr);
    leaf.SetMatrix(m);
    ASSERT_NE(leaf.Matrix(), nullptr);
    // The matrix is copied into the leaf, so the caller's array may change or go away later.
    EXPECT_NE(leaf.Matrix(), m);
    // Elements run row by row, so index 7 is row 1, column 3: the y translation, 6.
    EXPECT_EQ(leaf.Matrix()[7], 6.0);
    /* a leaf that holds a matrix takes the whole new one */
    const double turn[16] = { 0, -1, 0, 2, 1, 0, 0, -3, 0, 0, 2, 4, 0, 0, 0, 1 };
    leaf.SetMatrix(turn);
    ASSERT_NE(leaf.Matrix(), nullptr);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(leaf.Matrix()[i], turn[i]) << i;
    // Null does not remove a matrix that is already there; element 7 is still the -3 from turn.
    // SetName differs, since null does clear the name.
    leaf.SetMatrix(nullptr);
    EXPECT_EQ(leaf.Matrix()[7], -3.0);
    leaf.SetName(nullptr);
    EXPECT_EQ(leaf.Name(), nullptr);
    EXPECT_FALSE(c.IsValid()); // a leaf without a name
}

TEST(Combination, CopiesAndStorage)
{
    Combination c;
    c.SetName("r");
    c.SetIsRegion(true);
    c.SetRegionId(42);
    c.SetHasColor(true);
    c.SetRed(1.0);
    c.SetMaterial("steel");
    c.AddLeaf("a");
    c.AddLeaf("b");
    c.SetAttribute("note", "x");
    Combination copy(c);
    // The original loses its tree before the copy is looked at, so the copy must own its nodes.
    c.Tree().Delete();
    EXPECT_EQ(Text(copy.Tree()), "(a u b)");
    EXPECT_EQ(copy.RegionId(), 42);
    EXPECT_STREQ(copy.Material(), "steel");

    MemoryDatabase db;
    ASSERT_TRUE(db.Add(copy));
    Object *o = db.Get("r");
    ASSERT_NE(o, nullptr);
    // The class name is compared by address, and this check is what justifies the downcast that
    // follows.
    ASSERT_EQ(o->Type(), Combination::ClassName());
    Combination *back = static_cast<Combination *>(o);
    EXPECT_EQ(Text(back->Tree()), "(a u b)");
    EXPECT_TRUE(back->IsRegion());
    EXPECT_EQ(back->RegionId(), 42);
    EXPECT_TRUE(back->HasColor());
    EXPECT_DOUBLE_EQ(back->Red(), 1.0);
    EXPECT_STREQ(back->Attribute("note"), "x");
    // The object from Get belongs to the caller and is released through Destroy.
    o->Destroy();
}

} // namespace
