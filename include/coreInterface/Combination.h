/*
 * coreInterface/Combination.h: KORVID::Combination, a named boolean tree
 * over other objects of a database, optionally marked as a region with
 * region data (id, air code, material codes, line-of-sight, colour,
 * shader, material, temperature, inherit flag).
 *
 *     KORVID::Combination region;
 *     region.SetName("part.r");
 *     region.SetIsRegion(true);
 *     region.AddLeaf("torus");            // tree: torus
 *     region.AddLeaf("box");              // tree: torus u box
 *     region.Tree().Apply(KORVID::Combination::ConstTreeNode::Subtraction, "egg");
 *                                         // tree: (torus u box) - egg
 *
 * Tree handles (ConstTreeNode, TreeNode) point into the combination's tree
 * and own nothing: copying a handle copies the reference, an empty handle
 * tests false, and a handle is valid only while its node exists (Delete
 * and assignment to the combination end the handles on removed nodes;
 * Apply keeps them).  Operands given to Apply are copied, never taken
 * over, so they may come from another tree.
 *
 * IsValid needs a non-empty name and a well-formed, non-empty tree.
 */
#ifndef COREINTERFACE_COMBINATION_H
#define COREINTERFACE_COMBINATION_H

#include "coreInterface/Object.h"

union tree;
struct rt_comb_internal;

namespace KORVID {

class KORVID_EXPORT Combination : public Object {
  public:
    class KORVID_EXPORT ConstTreeNode {
      public:
        enum Operator {
            Null, // empty handle, or a node of another kind
            Union,
            Intersection,
            Subtraction,
            ExclusiveOr,
            Not,
            Leaf
        };

        ConstTreeNode();
        ConstTreeNode(const ConstTreeNode &original);
        virtual ~ConstTreeNode();
        const ConstTreeNode &operator=(const ConstTreeNode &original);

        Operator Operation() const;
        ConstTreeNode LeftOperand() const; // of a two-operand node
        ConstTreeNode RightOperand() const;
        ConstTreeNode Operand() const; // of a negation
        const char *Name() const;      // of a leaf, else null
        const double *Matrix() const;  // of a leaf (16 values, row-major), null = identity

        operator void *() const; // the node; null when empty

      protected:
        union tree *m_tree;

        explicit ConstTreeNode(union tree *original);

        friend class Combination;
    };

    class KORVID_EXPORT TreeNode : public ConstTreeNode {
      public:
        TreeNode();
        TreeNode(const TreeNode &original);
        ~TreeNode() override;
        const TreeNode &operator=(const TreeNode &original);

        TreeNode LeftOperand() const;
        TreeNode RightOperand() const;
        TreeNode Operand() const;

        // Each rewrites this node in place into the new operator node, so
        // that the parent (or the root pointer) needs no change; returns a
        // handle on it and moves this handle to the old content.  An empty
        // handle is returned, and nothing changes, for unfit arguments.
        TreeNode Apply(Operator op);                                // Not only
        TreeNode Apply(Operator op, const ConstTreeNode &theOther); // this op other
        TreeNode Apply(const ConstTreeNode &theOther, Operator op); // other op this
        TreeNode Apply(Operator op, const char *leafName);
        TreeNode Apply(const char *leafName, Operator op);

        void SetName(const char *leafName) const;   // leaves only; null removes the name
        void SetMatrix(const double *matrix) const; // leaves only; null does nothing
        void Delete();                              // remove this node; the handle becomes empty

      private:
        rt_comb_internal *m_internalp;
        resource *m_resp;

        TreeNode(union tree *original, rt_comb_internal *internalp, resource *resp);

        friend class Combination;
    };

    enum FastgenType { NonFastgen, FastgenPlate, FastgenVolume };

    Combination(); // no name, no tree, temperature -1
    Combination(const Combination &original);
    ~Combination() override;

    const Combination &operator=(const Combination &original);
    const Object &operator=(const Object &original) override; // only from a Combination
    Object *Clone() const override;
    static const char *ClassName(); // "Combination"
    const char *Type() const override;
    bool IsValid() const override;

    ConstTreeNode Tree() const;
    TreeNode Tree();
    void AddLeaf(const char *leafName); // tree u leaf, or the leaf alone

    bool IsRegion() const;
    void SetIsRegion(bool value);
    FastgenType FastgenRegion() const;
    void SetFastgenRegion(FastgenType value); // other values are ignored
    int RegionId() const;
    void SetRegionId(int value);
    int Aircode() const;
    void SetAircode(int value);
    int VeltMaterial() const;
    void SetVeltMaterial(int value);
    int LineOfSight() const;
    void SetLineOfSight(int value);
    bool HasColor() const;
    void SetHasColor(bool colored);
    double Red() const;        // 0 to 1, in steps of 1/255
    void SetRed(double value); // clamped to 0..1; HasColor unchanged
    double Green() const;
    void SetGreen(double value);
    double Blue() const;
    void SetBlue(double value);
    const char *Shader() const;        // never null
    void SetShader(const char *value); // null keeps, "" empties
    const char *Material() const;
    void SetMaterial(const char *value);
    bool Inherit() const;
    void SetInherit(bool value);
    double Temperature() const; // stored as a float
    void SetTemperature(double value);

  protected:
    Combination(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_comb_internal *m_internalp; // own record; null when bound

    virtual rt_comb_internal *Internal();
    const rt_comb_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_COMBINATION_H */
