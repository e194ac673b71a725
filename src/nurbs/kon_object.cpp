/*
 * kon_object.cpp: the root classes: class identities, the class test, and
 * ON_Geometry's box and motion helpers built on its virtual members.
 *
 * Invariant: ON_Geometry's helpers only call the virtual members, so every
 * derived class gets them right by defining those.
 */
#include "nurbs/kon_object.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

// Follows the base links up to the root and compares addresses, not names, so a class must have a
// single ON_ClassId object. A class counts as derived from itself, and a null base gives false
// because the loop ends before null is compared.
bool ON_ClassId::IsDerivedFrom(const ON_ClassId *base) const
{
    for (const ON_ClassId *c = this; c; c = c->m_base)
        if (c == base)
            return true;
    return false;
}

const ON_ClassId ON_Object::m_class_id("ON_Object", nullptr);

ON_Object::~ON_Object() = default;

const ON_ClassId *ON_Object::ClassId() const
{
    return &m_class_id;
}

// A null id gives false. The test starts from the object's own ClassId(), so a derived class has
// to override that to be recognised.
bool ON_Object::IsKindOf(const ON_ClassId *id) const
{
    return id && ClassId()->IsDerivedFrom(id);
}

bool ON_Object::IsValid(ON_TextLog *log) const
{
    return true;
}

void ON_Object::Dump(ON_TextLog &log) const
{
    log.Print("class %s\n", ClassId()->ClassName());
}

// The root class refuses to be stored or loaded; a derived class that supports archives must
// override both Write and Read.
bool ON_Object::Write(ON_BinaryArchive &) const
{
    return false;
}

bool ON_Object::Read(ON_BinaryArchive &)
{
    return false;
}

const ON_ClassId ON_Geometry::m_class_id("ON_Geometry", &ON_Object::m_class_id);

const ON_ClassId *ON_Geometry::ClassId() const
{
    return &m_class_id;
}

// Gives null both for a null pointer and for an object of another class.
ON_Geometry *ON_Geometry::Cast(ON_Object *p)
{
    return dynamic_cast<ON_Geometry *>(p);
}

const ON_Geometry *ON_Geometry::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_Geometry *>(p);
}

bool ON_Geometry::GetBoundingBox(ON_BoundingBox &bbox, bool grow) const
{
    double lo[3] = { 0.0, 0.0, 0.0 }, hi[3] = { 0.0, 0.0, 0.0 };
    // Growing is honoured only if bbox already holds a valid box; otherwise the box starts fresh,
    // so stale or unset corners can't leak into the result.
    bool use = grow && bbox.IsValid();
    if (use)
        for (int i = 0; i < 3; i++) {
            lo[i] = bbox.m_min[i];
            hi[i] = bbox.m_max[i];
        }
    // bbox is written only after GetBBox succeeds, so the caller's box survives a failure.
    if (!GetBBox(lo, hi, use))
        return false;
    bbox.m_min = ON_3dPoint(lo);
    bbox.m_max = ON_3dPoint(hi);
    return true;
}

bool ON_Geometry::GetBoundingBox(ON_3dPoint &boxmin, ON_3dPoint &boxmax, bool grow) const
{
    // The given corners seed the box, so with grow set they count as the box to extend.
    ON_BoundingBox b(boxmin, boxmax);
    if (!GetBoundingBox(b, grow))
        return false;
    boxmin = b.m_min;
    boxmax = b.m_max;
    return true;
}

ON_BoundingBox ON_Geometry::BoundingBox() const
{
    ON_BoundingBox b;
    if (!GetBoundingBox(b, false))
        b.Destroy();
    return b;
}

// The angle is in radians, as std::sin and std::cos take it.
bool ON_Geometry::Rotate(double angle, const ON_3dVector &axis, const ON_3dPoint &center)
{
    return Rotate(std::sin(angle), std::cos(angle), axis, center);
}

bool ON_Geometry::Rotate(double s, double c, const ON_3dVector &axis, const ON_3dPoint &center)
{
    // A zero axis gives no direction to turn about, so it is refused before Transform is reached
    // and the object stays as it was.
    if (axis.IsZero() || !axis.IsValid() || !center.IsValid())
        return false;
    ON_Xform r;
    r.Rotation(s, c, axis, center);
    return Transform(r);
}

bool ON_Geometry::Translate(const ON_3dVector &delta)
{
    if (!delta.IsValid())
        return false;
    ON_Xform t;
    t.Translation(delta);
    return Transform(t);
}

} // namespace kon
