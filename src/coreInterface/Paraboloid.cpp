/*
 * Paraboloid.cpp: KORVID::Paraboloid over rt_epa_internal.  Setters store their
 * values as given, except that the semi-major axis direction is
 * normalised; IsValid alone judges them.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic.
 */
#include "coreInterface/Paraboloid.h"

#include <new>

#include "coreInterface/conic_ell_record.h"
#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/epa.h"

namespace KORVID {

using guard::Guarded;

// Wraps one elliptical paraboloid record: base point V, height H, a semi-major axis kept as
// direction Au and length r_1, and a semi-minor length r_2. The semi-major axis can be given as
// one vector or as a direction with a separate length, and both forms go through conic_ell so that
// Au and r_1 are set together. Accessors, both Set overloads, IsValid and assignment find the
// record through Internal(), which prefers the decoded record over the owned one. The unbound
// constructors must have obtained a record before they call Set.
static rt_epa_internal *epa_wrap_new_record()
{
    rt_epa_internal *made = nullptr;
    rt_epa_internal **slot = &made;
    // A fatal error in the allocation leaves made null, so the constructors check the result
    // before they touch the record.
    Guarded([&] {
        *slot =
            (rt_epa_internal *)ku_calloc(1, sizeof(rt_epa_internal), "rt_epa_internal (KU_GET)");
        (*slot)->magic = RT_EPA_INTERNAL_MAGIC;
    });
    return made;
}

Paraboloid::Paraboloid() : Object(), m_internalp(epa_wrap_new_record())
{
    // Picks the overload that takes the semi-major axis as one vector, here (0,1,0), at right
    // angles to the height (0,0,1).
    if (m_internalp != nullptr)
        Set(Vector3D(0, 0, 0), Vector3D(0, 0, 1), Vector3D(0, 1, 0), 1.0);
}

Paraboloid::Paraboloid(const Vector3D &basePoint, const Vector3D &height,
                       const Vector3D &semiMajorAxis, double semiMinorAxisLength)
    : Object(), m_internalp(epa_wrap_new_record())
{
    if (m_internalp != nullptr)
        Set(basePoint, height, semiMajorAxis, semiMinorAxisLength);
}

Paraboloid::Paraboloid(const Vector3D &basePoint, const Vector3D &height,
                       const Vector3D &semiMajorAxisDirection, double semiMajorAxisLength,
                       double semiMinorAxisLength)
    : Object(), m_internalp(epa_wrap_new_record())
{
    // Five arguments select the Set overload that takes direction and length apart, so the
    // direction need not carry the length.
    if (m_internalp != nullptr)
        Set(basePoint, height, semiMajorAxisDirection, semiMajorAxisLength, semiMinorAxisLength);
}

Paraboloid::Paraboloid(const Paraboloid &original)
    : Object(original), m_internalp(epa_wrap_new_record())
{
    // Reading through original.Internal() means that a bound original has its decoded record
    // copied, not its null m_internalp.
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

Paraboloid::Paraboloid(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Paraboloid::~Paraboloid()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::Paraboloid::~Paraboloid::m_internalp");
}

const Paraboloid &Paraboloid::operator=(const Paraboloid &original)
{
    // Assignment overwrites the contents of the record that Internal() picks after Copy; the
    // record itself is not replaced, so ownership stays as it was.
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &Paraboloid::operator=(const Object &original)
{
    // An object of another kind gives a null cast, and the target is left unchanged without an
    // error.
    const Paraboloid *other = dynamic_cast<const Paraboloid *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Paraboloid::Clone() const
{
    return new (std::nothrow) Paraboloid(*this);
}

const char *Paraboloid::ClassName()
{
    return "Paraboloid";
}

const char *Paraboloid::Type() const
{
    return ClassName();
}

bool Paraboloid::IsValid() const
{
    const rt_epa_internal *p = Internal();
    // The rules for a usable record are kept in conic_ell::Valid, so a changed limit belongs there
    // and not in the setters.
    return conic_ell::Valid(p);
}

Vector3D Paraboloid::BasePoint() const
{
    return shape::Load(Internal()->V);
}
void Paraboloid::SetBasePoint(const Vector3D &basePoint)
{
    shape::Store(Internal()->V, basePoint);
}
Vector3D Paraboloid::Height() const
{
    return shape::Load(Internal()->H);
}
void Paraboloid::SetHeight(const Vector3D &height)
{
    shape::Store(Internal()->H, height);
}
Vector3D Paraboloid::SemiMajorAxis() const
{
    return conic_ell::Axis(Internal());
}
void Paraboloid::SetSemiMajorAxis(const Vector3D &axis)
{
    conic_ell::SetAxis(Internal(), axis);
}
void Paraboloid::SetSemiMajorAxis(const Vector3D &direction, double length)
{
    conic_ell::SetAxis(Internal(), direction, length);
}
Vector3D Paraboloid::SemiMajorAxisDirection() const
{
    return shape::Load(Internal()->Au);
}
void Paraboloid::SetSemiMajorAxisDirection(const Vector3D &direction)
{
    // Only the direction changes here and r_1 keeps its value. Given (0,3,4), Au becomes
    // (0,0.6,0.8), and that is what SemiMajorAxisDirection then returns; the length 5 is dropped.
    rt_epa_internal *p = Internal();
    shape::Store(p->Au, direction);
    shape::Unitize(p->Au);
}
double Paraboloid::SemiMajorAxisLength() const
{
    return Internal()->r_1;
}
void Paraboloid::SetSemiMajorAxisLength(double length)
{
    // Stored without comparing it to r_2, so the two lengths can be changed one after the other
    // even if they are out of proportion in between.
    Internal()->r_1 = length;
}
double Paraboloid::SemiMinorAxisLength() const
{
    return Internal()->r_2;
}
void Paraboloid::SetSemiMinorAxisLength(double length)
{
    Internal()->r_2 = length;
}

void Paraboloid::Set(const Vector3D &basePoint, const Vector3D &height,
                     const Vector3D &semiMajorAxis, double semiMinorAxisLength)
{
    rt_epa_internal *p = Internal();
    shape::Store(p->V, basePoint);
    shape::Store(p->H, height);
    conic_ell::SetAxis(p, semiMajorAxis);
    p->r_2 = semiMinorAxisLength;
}

void Paraboloid::Set(const Vector3D &basePoint, const Vector3D &height,
                     const Vector3D &semiMajorAxisDirection, double semiMajorAxisLength,
                     double semiMinorAxisLength)
{
    rt_epa_internal *p = Internal();
    shape::Store(p->V, basePoint);
    shape::Store(p->H, height);
    conic_ell::SetAxis(p, semiMajorAxisDirection, semiMajorAxisLength);
    p->r_2 = semiMinorAxisLength;
}

rt_epa_internal *Paraboloid::Internal()
{
    // A bound object has a null m_internalp, so the decoded record has to be tried first.
    rt_epa_internal *p = m_decoded != nullptr ? (rt_epa_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_EPA(p);
    return p;
}

const rt_epa_internal *Paraboloid::Internal() const
{
    const rt_epa_internal *p =
        m_decoded != nullptr ? (const rt_epa_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_EPA(p);
    return p;
}

} // namespace KORVID
