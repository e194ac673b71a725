/*
 * Hyperboloid.cpp: KORVID::Hyperboloid over rt_ehy_internal.  Setters store their
 * values as given, except that the semi-major axis direction is
 * normalised; IsValid alone judges them.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic.
 */
#include "coreInterface/Hyperboloid.h"

#include <new>

#include "coreInterface/conic_ell_record.h"
#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/ehy.h"

namespace KORVID {

using guard::Guarded;

// Allocation and the magic stamp share one guarded call. If the allocation raises a fatal error,
// the assignment through slot never happens and the caller receives null.
static rt_ehy_internal *ehy_wrap_new_record()
{
    rt_ehy_internal *made = nullptr;
    rt_ehy_internal **slot = &made;
    Guarded([&] {
        *slot =
            (rt_ehy_internal *)ku_calloc(1, sizeof(rt_ehy_internal), "rt_ehy_internal (KU_GET)");
        (*slot)->magic = RT_EHY_INTERNAL_MAGIC;
    });
    return made;
}

Hyperboloid::Hyperboloid() : Object(), m_internalp(ehy_wrap_new_record())
{
    // Five arguments select the Set overload that takes the semi-major axis as one vector; six
    // select the one with a separate direction and length. Without a record Set must not run,
    // since it goes through Internal().
    if (m_internalp != nullptr)
        Set(Vector3D(0, 0, 0), Vector3D(0, 0, 1), Vector3D(0, 1, 0), 1.0, 1.0);
}

Hyperboloid::Hyperboloid(const Vector3D &basePoint, const Vector3D &height,
                         const Vector3D &semiMajorAxis, double semiMinorAxisLength,
                         double apexAsymptoteDistance)
    : Object(), m_internalp(ehy_wrap_new_record())
{
    if (m_internalp != nullptr)
        Set(basePoint, height, semiMajorAxis, semiMinorAxisLength, apexAsymptoteDistance);
}

// Here the length comes from its own argument, so the direction vector matters only for where it
// points.
Hyperboloid::Hyperboloid(const Vector3D &basePoint, const Vector3D &height,
                         const Vector3D &semiMajorAxisDirection, double semiMajorAxisLength,
                         double semiMinorAxisLength, double apexAsymptoteDistance)
    : Object(), m_internalp(ehy_wrap_new_record())
{
    if (m_internalp != nullptr)
        Set(basePoint, height, semiMajorAxisDirection, semiMajorAxisLength, semiMinorAxisLength,
            apexAsymptoteDistance);
}

// A copy of a bound object becomes stand-alone: the values are read from the decoded record and
// stored in a newly allocated one, which this object frees.
Hyperboloid::Hyperboloid(const Hyperboloid &original)
    : Object(original), m_internalp(ehy_wrap_new_record())
{
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

// With m_internalp null, Internal() works on the decoded record and the destructor releases
// nothing.
Hyperboloid::Hyperboloid(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Hyperboloid::~Hyperboloid()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::Hyperboloid::~Hyperboloid::m_internalp");
}

const Hyperboloid &Hyperboloid::operator=(const Hyperboloid &original)
{
    // Assigning to itself is skipped. Otherwise the name and attributes go first, then the whole
    // record is copied over the existing one, so ownership stays as it was on both sides.
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &Hyperboloid::operator=(const Object &original)
{
    // The cast gives null for any other kind of object, and the assignment then does nothing.
    const Hyperboloid *other = dynamic_cast<const Hyperboloid *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Hyperboloid::Clone() const
{
    // The result is null when the object cannot be allocated; otherwise the caller owns it and
    // releases it with Destroy.
    return new (std::nothrow) Hyperboloid(*this);
}

const char *Hyperboloid::ClassName()
{
    return "Hyperboloid";
}

const char *Hyperboloid::Type() const
{
    return ClassName();
}

bool Hyperboloid::IsValid() const
{
    const rt_ehy_internal *p = Internal();
    // The distance c is tested here, apart from the checks in conic_ell::Valid. The > comparison
    // also turns down a NaN.
    return conic_ell::Valid(p) && p->c > 1e-77;
}

Vector3D Hyperboloid::BasePoint() const
{
    return shape::Load(Internal()->V);
}
void Hyperboloid::SetBasePoint(const Vector3D &basePoint)
{
    shape::Store(Internal()->V, basePoint);
}
Vector3D Hyperboloid::Height() const
{
    return shape::Load(Internal()->H);
}
void Hyperboloid::SetHeight(const Vector3D &height)
{
    shape::Store(Internal()->H, height);
}
Vector3D Hyperboloid::SemiMajorAxis() const
{
    // The record keeps the axis in two parts, the direction Au and the length r_1, so the full
    // vector has to be put together on each call.
    return conic_ell::Axis(Internal());
}
void Hyperboloid::SetSemiMajorAxis(const Vector3D &axis)
{
    // One vector supplies both parts, so this overload replaces the stored length as well as the
    // direction.
    conic_ell::SetAxis(Internal(), axis);
}
void Hyperboloid::SetSemiMajorAxis(const Vector3D &direction, double length)
{
    conic_ell::SetAxis(Internal(), direction, length);
}
Vector3D Hyperboloid::SemiMajorAxisDirection() const
{
    return shape::Load(Internal()->Au);
}
void Hyperboloid::SetSemiMajorAxisDirection(const Vector3D &direction)
{
    // Only Au changes and r_1 keeps its value, unlike in SetSemiMajorAxis. The direction is stored
    // first and then scaled in place: (0,3,4) has length 5 and ends up as (0,0.6,0.8).
    rt_ehy_internal *p = Internal();
    shape::Store(p->Au, direction);
    shape::Unitize(p->Au);
}
double Hyperboloid::SemiMajorAxisLength() const
{
    return Internal()->r_1;
}
void Hyperboloid::SetSemiMajorAxisLength(double length)
{
    // The direction Au is left alone, so the axis grows or shrinks along its present line.
    Internal()->r_1 = length;
}
double Hyperboloid::SemiMinorAxisLength() const
{
    return Internal()->r_2;
}
void Hyperboloid::SetSemiMinorAxisLength(double length)
{
    // The minor axis has only a length in this interface; no setter takes a direction for it.
    Internal()->r_2 = length;
}
double Hyperboloid::ApexAsymptoteDistance() const
{
    return Internal()->c;
}
void Hyperboloid::SetApexAsymptoteDistance(double distance)
{
    Internal()->c = distance;
}

void Hyperboloid::Set(const Vector3D &basePoint, const Vector3D &height,
                      const Vector3D &semiMajorAxis, double semiMinorAxisLength,
                      double apexAsymptoteDistance)
{
    // One lookup serves all the assignments. The order among them does not matter, because each
    // value lands in its own field and nothing is judged until IsValid is called.
    rt_ehy_internal *p = Internal();
    shape::Store(p->V, basePoint);
    shape::Store(p->H, height);
    conic_ell::SetAxis(p, semiMajorAxis);
    p->r_2 = semiMinorAxisLength;
    p->c = apexAsymptoteDistance;
}

void Hyperboloid::Set(const Vector3D &basePoint, const Vector3D &height,
                      const Vector3D &semiMajorAxisDirection, double semiMajorAxisLength,
                      double semiMinorAxisLength, double apexAsymptoteDistance)
{
    rt_ehy_internal *p = Internal();
    shape::Store(p->V, basePoint);
    shape::Store(p->H, height);
    // This is the same helper that SetSemiMajorAxis(direction, length) uses, so both ways of
    // setting the axis store the same values.
    conic_ell::SetAxis(p, semiMajorAxisDirection, semiMajorAxisLength);
    p->r_2 = semiMinorAxisLength;
    p->c = apexAsymptoteDistance;
}

rt_ehy_internal *Hyperboloid::Internal()
{
    // A bound object reads idb_ptr anew on each call rather than keeping a copy of it, so it
    // follows the decoded object if that pointer changes.
    rt_ehy_internal *p = m_decoded != nullptr ? (rt_ehy_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_EHY(p);
    return p;
}

const rt_ehy_internal *Hyperboloid::Internal() const
{
    // The const overload picks the record by the same rule; keep the two in step.
    const rt_ehy_internal *p =
        m_decoded != nullptr ? (const rt_ehy_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_EHY(p);
    return p;
}

} // namespace KORVID
