/*
 * Torus.cpp: KORVID::Torus over rt_tor_internal.  The wrapper reads and
 * writes V, h, r_a and r_h only (what the stored body holds).
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic.
 */
#include "coreInterface/Torus.h"

#include <math.h>

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/tor.h"

namespace KORVID {

using guard::Guarded;

static rt_tor_internal *torus_new_record()
{
    rt_tor_internal *made = nullptr;
    rt_tor_internal **slot = &made;
    Guarded([&] {
        *slot =
            (rt_tor_internal *)ku_calloc(1, sizeof(rt_tor_internal), "rt_tor_internal (KU_GET)");
        (*slot)->magic = RT_TOR_INTERNAL_MAGIC;
    });
    return made;
}

Torus::Torus() : Object(), m_internalp(torus_new_record())
{
    if (m_internalp != nullptr)
        Set(Vector3D(0, 0, 0), Vector3D(0, 0, 1), 2.0, 1.0);
}

Torus::Torus(const Vector3D &center, const Vector3D &normal, double r_a, double r_h)
    : Object(), m_internalp(torus_new_record())
{
    if (m_internalp != nullptr)
        Set(center, normal, r_a, r_h);
}

Torus::Torus(const Torus &original) : Object(original), m_internalp(torus_new_record())
{
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

Torus::Torus(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Torus::~Torus()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::Torus::~Torus::m_internalp");
}

const Torus &Torus::operator=(const Torus &original)
{
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &Torus::operator=(const Object &original)
{
    const Torus *other = dynamic_cast<const Torus *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Torus::Clone() const
{
    return new (std::nothrow) Torus(*this);
}

const char *Torus::ClassName()
{
    return "Torus";
}

const char *Torus::Type() const
{
    return ClassName();
}

bool Torus::IsValid() const
{
    const rt_tor_internal *t = Internal();
    if (KN_NEAR_EQUAL(t->r_a, 0.0, 1e-77) || KN_NEAR_EQUAL(t->r_h, 0.0, 1e-77))
        return false;
    if (!KN_NEAR_EQUAL(KN_MAGNITUDE(t->h), 1.0, 1e-8))
        return false;
    return t->r_a >= t->r_h;
}

Vector3D Torus::Center() const
{
    return shape::Load(Internal()->v);
}
void Torus::SetCenter(const Vector3D &center)
{
    shape::Store(Internal()->v, center);
}
Vector3D Torus::Normal() const
{
    return shape::Load(Internal()->h);
}

void Torus::SetNormal(const Vector3D &normal)
{
    rt_tor_internal *t = Internal();
    shape::Store(t->h, normal);
    shape::Unitize(t->h);
}

double Torus::TubeCenterLineRadius() const
{
    return Internal()->r_a;
}
void Torus::SetTubeCenterLineRadius(double radius)
{
    Internal()->r_a = radius;
}
double Torus::TubeRadius() const
{
    return Internal()->r_h;
}
void Torus::SetTubeRadius(double radius)
{
    Internal()->r_h = radius;
}

void Torus::Set(const Vector3D &center, const Vector3D &normal, double r_a, double r_h)
{
    rt_tor_internal *t = Internal();
    shape::Store(t->v, center);
    shape::Store(t->h, normal);
    shape::Unitize(t->h);
    t->r_a = r_a;
    t->r_h = r_h;
}

rt_tor_internal *Torus::Internal()
{
    rt_tor_internal *t = m_decoded != nullptr ? (rt_tor_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_TOR(t);
    return t;
}

const rt_tor_internal *Torus::Internal() const
{
    const rt_tor_internal *t =
        m_decoded != nullptr ? (const rt_tor_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_TOR(t);
    return t;
}

} // namespace KORVID
