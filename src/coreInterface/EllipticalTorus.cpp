/*
 * EllipticalTorus.cpp: KORVID::EllipticalTorus over rt_eto_internal.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic.
 */
#include "coreInterface/EllipticalTorus.h"

#include <math.h>

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/eto.h"

namespace KORVID {

using guard::Guarded;

// Describes a torus whose tube has an elliptical cross-section: centre v, axis direction n, radius
// r of the tube's centre line, semi-major vector c and semi-minor length rd. Construction
// allocates a record and fills it with Set() or by copying; later reads and edits go through
// Internal(), which selects the decoded record of a bound object or the owned one. The setters
// unitize n but take the lengths and c as given, so IsValid() judges whether they fit together.
static const double ellipticaltorus_min_length = 0.0001;

static rt_eto_internal *ellipticaltorus_new_record()
{
    rt_eto_internal *made = nullptr;
    rt_eto_internal **slot = &made;
    Guarded([&] {
        *slot =
            (rt_eto_internal *)ku_calloc(1, sizeof(rt_eto_internal), "rt_eto_internal (KU_GET)");
        (*slot)->magic = RT_ETO_INTERNAL_MAGIC;
    });
    return made;
}

EllipticalTorus::EllipticalTorus() : Object(), m_internalp(ellipticaltorus_new_record())
{
    // These defaults pass IsValid(): c is perpendicular to the normal, so q = 1 stays within r =
    // 2.
    if (m_internalp != nullptr)
        Set(Vector3D(0, 0, 0), Vector3D(0, 0, 1), 2.0, Vector3D(1, 0, 0), 1.0);
}

EllipticalTorus::EllipticalTorus(const Vector3D &center, const Vector3D &normal, double r,
                                 const Vector3D &c, double rd)
    : Object(), m_internalp(ellipticaltorus_new_record())
{
    if (m_internalp != nullptr)
        Set(center, normal, r, c, rd);
}

EllipticalTorus::EllipticalTorus(const EllipticalTorus &original)
    : Object(original), m_internalp(ellipticaltorus_new_record())
{
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

EllipticalTorus::EllipticalTorus(resource *resp, directory *entry, rt_db_internal *decoded,
                                 db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

EllipticalTorus::~EllipticalTorus()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::EllipticalTorus::~EllipticalTorus::m_internalp");
}

const EllipticalTorus &EllipticalTorus::operator=(const EllipticalTorus &original)
{
    // The record is copied into whichever one this object uses, so assigning to a bound object
    // overwrites its decoded record.
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &EllipticalTorus::operator=(const Object &original)
{
    const EllipticalTorus *other = dynamic_cast<const EllipticalTorus *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *EllipticalTorus::Clone() const
{
    return new (std::nothrow) EllipticalTorus(*this);
}

const char *EllipticalTorus::ClassName()
{
    return "EllipticalTorus";
}

// Must be the same pointer as ClassName(), because Database::RecordFor matches classes by
// comparing pointers.
const char *EllipticalTorus::Type() const
{
    return ClassName();
}

/* The cross-section must not reach across the axis: its extent q away from
 * the axis, and its semi-minor length leaned along C's slope, stay within
 * r.  A NaN from rounding makes neither test fail. */
bool EllipticalTorus::IsValid() const
{
    const rt_eto_internal *e = Internal();
    if (shape::IsZero(e->n))
        return false;
    double c_len = KN_MAGNITUDE(e->c);
    // Lengths this close to zero are refused; c_len has to pass here because it is a divisor
    // below.
    if (KN_NEAR_EQUAL(c_len, 0.0, ellipticaltorus_min_length) ||
        KN_NEAR_EQUAL(e->r, 0.0, ellipticaltorus_min_length) ||
        KN_NEAR_EQUAL(e->rd, 0.0, ellipticaltorus_min_length))
        return false;
    vect_t nu;
    // Unitizing a copy makes p a true projection length and leaves the record unchanged.
    KN_VMOVE(nu, e->n);
    shape::Unitize(nu);
    double p = KN_VDOT(e->c, nu);
    // By Pythagoras, q is the part of c perpendicular to the axis: c = (3, 0, 4) with normal (0,
    // 0, 1) gives p = 4 and q = sqrt(25 - 16) = 3, so r must be at least 3.
    double q = sqrt(KN_MAGSQ(e->c) - p * p);
    if (q > e->r)
        return false;
    // p / c_len is the cosine of the angle between c and the normal. With p = 4, c_len = 5 and rd
    // = 2 the leaned length is 0.8 * 2 = 1.6.
    return !(cos(acos(p / c_len)) * e->rd > e->r);
}

Vector3D EllipticalTorus::Center() const
{
    return shape::Load(Internal()->v);
}
void EllipticalTorus::SetCenter(const Vector3D &center)
{
    shape::Store(Internal()->v, center);
}
Vector3D EllipticalTorus::Normal() const
{
    return shape::Load(Internal()->n);
}
void EllipticalTorus::SetNormal(const Vector3D &normal)
{
    rt_eto_internal *e = Internal();
    shape::Store(e->n, normal);
    // Only the direction of the argument counts: (0, 0, 5) is stored as (0, 0, 1).
    shape::Unitize(e->n);
}
double EllipticalTorus::TubeCenterLineRadius() const
{
    return Internal()->r;
}
void EllipticalTorus::SetTubeCenterLineRadius(double radius)
{
    Internal()->r = radius;
}
Vector3D EllipticalTorus::TubeSemiMajorAxis() const
{
    return shape::Load(Internal()->c);
}
// The vector carries both the length and the tilt of the cross-section's long axis, so it is
// stored without being unitized.
void EllipticalTorus::SetTubeSemiMajorAxis(const Vector3D &axis)
{
    shape::Store(Internal()->c, axis);
}
double EllipticalTorus::TubeSemiMinorAxis() const
{
    return Internal()->rd;
}
void EllipticalTorus::SetTubeSemiMinorAxis(double length)
{
    Internal()->rd = length;
}

void EllipticalTorus::Set(const Vector3D &center, const Vector3D &normal, double r,
                          const Vector3D &c, double rd)
{
    rt_eto_internal *e = Internal();
    shape::Store(e->v, center);
    shape::Store(e->n, normal);
    shape::Unitize(e->n);
    e->r = r;
    shape::Store(e->c, c);
    e->rd = rd;
}

// For a bound object the caller edits the decoded record in place, and Database::Get stores it
// after the callback.
rt_eto_internal *EllipticalTorus::Internal()
{
    rt_eto_internal *e = m_decoded != nullptr ? (rt_eto_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_ETO(e);
    return e;
}

const rt_eto_internal *EllipticalTorus::Internal() const
{
    const rt_eto_internal *e =
        m_decoded != nullptr ? (const rt_eto_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_ETO(e);
    return e;
}

} // namespace KORVID
