/*
 * Sphere.cpp: KORVID::Sphere over rt_ell_internal, three equal axes along
 * the coordinate axes.
 *
 * Invariant: as for Ellipsoid: own record when stand-alone, the decoded
 * object's when bound; every access checks the magic.
 */
#include "coreInterface/Sphere.h"

#include <math.h>

#include <new>

#include "coreInterface/ellipsoid_record.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"

namespace KORVID {

Sphere::Sphere() : Object(), m_internalp(ellipsoid_new_record())
{
    if (m_internalp != nullptr)
        ellipsoid_set_sphere(m_internalp, nullptr, 1.0);
}

Sphere::Sphere(const Vector3D &center, double radius)
    : Object(), m_internalp(ellipsoid_new_record())
{
    if (m_internalp != nullptr)
        Set(center, radius);
}

Sphere::Sphere(const Sphere &original) : Object(original), m_internalp(ellipsoid_new_record())
{
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

Sphere::Sphere(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Sphere::~Sphere()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::Sphere::~Sphere::m_internalp");
}

const Sphere &Sphere::operator=(const Sphere &original)
{
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &Sphere::operator=(const Object &original)
{
    const Sphere *other = dynamic_cast<const Sphere *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Sphere::Clone() const
{
    return new (std::nothrow) Sphere(*this);
}

const char *Sphere::ClassName()
{
    return "Sphere";
}

const char *Sphere::Type() const
{
    return ClassName();
}

bool Sphere::IsValid() const
{
    const rt_ell_internal *ell = Internal();
    if (!ellipsoid_is_valid(ell))
        return false;
    double la = KN_MAGNITUDE(ell->a), lb = KN_MAGNITUDE(ell->b), lc = KN_MAGNITUDE(ell->c);
    return KN_NEAR_EQUAL(la, lb, 2.5e-7) && KN_NEAR_EQUAL(lb, lc, 2.5e-7);
}

Vector3D Sphere::Center() const
{
    return shape::Load(Internal()->v);
}

void Sphere::SetCenter(const Vector3D &center)
{
    shape::Store(Internal()->v, center);
}

double Sphere::Radius() const
{
    return KN_MAGNITUDE(Internal()->a);
}

void Sphere::SetRadius(double radius)
{
    ellipsoid_set_sphere(Internal(), nullptr, radius);
}

void Sphere::Set(const Vector3D &center, double radius)
{
    ellipsoid_set_sphere(Internal(), &center, radius);
}

rt_ell_internal *Sphere::Internal()
{
    rt_ell_internal *ell =
        m_decoded != nullptr ? (rt_ell_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_ELL(ell);
    return ell;
}

const rt_ell_internal *Sphere::Internal() const
{
    const rt_ell_internal *ell =
        m_decoded != nullptr ? (const rt_ell_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_ELL(ell);
    return ell;
}

} // namespace KORVID
