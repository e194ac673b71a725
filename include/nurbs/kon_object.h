/*
 * kon_object.h: ON_Object, the root of the layer's class tree with its run-
 * time class test, and ON_Geometry, the root of every geometric object
 * (dimension, bounding box, transformation).
 *
 * Invariant: every class of the tree has one static ON_ClassId whose base
 * is its parent's; IsKindOf walks that chain and Cast answers null for an
 * object of another kind (or a null pointer).
 */
#ifndef KON_OBJECT_H
#define KON_OBJECT_H

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_point.h"

namespace kon {

class ON_BinaryArchive;
class ON_TextLog;
class ON_Xform;

class KON_EXPORT ON_ClassId {
  public:
    constexpr ON_ClassId(const char *name, const ON_ClassId *base) : m_name(name), m_base(base)
    {}
    const char *ClassName() const
    {
        return m_name;
    }
    const ON_ClassId *BaseClass() const
    {
        return m_base;
    }
    /* True when this is base or derives from it. */
    bool IsDerivedFrom(const ON_ClassId *base) const;

  private:
    const char *m_name;
    const ON_ClassId *m_base;
};

#define ON_CLASS_RTTI(cls) (&cls::m_class_id)

/* Declares the class identity and the Cast pair of class cls. */
#define KON_OBJECT_DECLARE(cls)                                                                    \
  public:                                                                                          \
    static const ON_ClassId m_class_id;                                                            \
    const ON_ClassId *ClassId() const override;                                                    \
    static cls *Cast(ON_Object *p);                                                                \
    static const cls *Cast(const ON_Object *p);

class KON_EXPORT ON_Object {
  public:
    static const ON_ClassId m_class_id;
    ON_Object() = default;
    ON_Object(const ON_Object &) = default;
    ON_Object &operator=(const ON_Object &) = default;
    virtual ~ON_Object();
    virtual const ON_ClassId *ClassId() const;
    /* True when the object is of class id or one derived from it. */
    bool IsKindOf(const ON_ClassId *id) const;
    static ON_Object *Cast(ON_Object *p)
    {
        return p;
    }
    static const ON_Object *Cast(const ON_Object *p)
    {
        return p;
    }
    /* Whether the object is well formed; the reason for a false answer
       goes to log when one is given. */
    virtual bool IsValid(ON_TextLog *log = nullptr) const;
    /* A readable description of the object. */
    virtual void Dump(ON_TextLog &log) const;
    /* The object's class data into a 3dm archive; false for a class
       without a stored form or when the archive refuses the bytes. */
    virtual bool Write(ON_BinaryArchive &archive) const;
    /* Replaces the object by class data from archive; false, with a
       message in the archive's log, when the bytes are malformed. */
    virtual bool Read(ON_BinaryArchive &archive);
};

class KON_EXPORT ON_Geometry : public ON_Object {
    KON_OBJECT_DECLARE(ON_Geometry)
  public:
    ON_Geometry() = default;
    /* The number of coordinates of the object's points (2 or 3). */
    virtual int Dimension() const = 0;
    /* The box of the object into boxmin and boxmax (three doubles each, z
       0 for a 2-D object), grown by what they hold when grow is set and
       they form a valid box; false when the object has no box. */
    virtual bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const = 0;
    /* The same into a box (z of a 2-D object 0); false, the box untouched,
       when the object has none. */
    bool GetBoundingBox(ON_BoundingBox &bbox, bool grow = false) const;
    bool GetBoundingBox(ON_3dPoint &boxmin, ON_3dPoint &boxmax, bool grow = false) const;
    /* The box, empty when there is none. */
    ON_BoundingBox BoundingBox() const;
    /* Applies xform to the object; false when the object cannot follow it. */
    virtual bool Transform(const ON_Xform &xform) = 0;
    /* Rotation about the axis through center (radians; right-handed). */
    bool Rotate(double angle, const ON_3dVector &axis, const ON_3dPoint &center);
    bool Rotate(double sin_angle, double cos_angle, const ON_3dVector &axis,
                const ON_3dPoint &center);
    bool Translate(const ON_3dVector &delta);
};

} // namespace kon

#endif /* KON_OBJECT_H */
