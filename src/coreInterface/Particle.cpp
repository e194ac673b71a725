/*
 * Particle.cpp: KORVID::Particle over rt_part_internal.  The kind is not
 * stored in a body, so every change re-derives it here as reading does.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic; after any setter part_type matches H
 * and the radii.
 */
#include "coreInterface/Particle.h"

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/part.h"

namespace KORVID {

using guard::Guarded;

// Wraps one particle record, a base point, a height H and a radius at either end, and keeps its
// part_type in step with that geometry. Setters write their value through Internal() and then call
// SetType, which classes the shape as sphere, cylinder or cone from H and the two radii. Code that
// writes those fields directly has to call SetType afterwards, as the default constructor does.
// Copying and assignment take the whole record, the kind included, so they need no new
// classification. IsValid reads the stored kind and does not derive it again.
static rt_part_internal *particle_new_record()
{
    rt_part_internal *made = nullptr;
    rt_part_internal **slot = &made;
    Guarded([&] {
        *slot =
            (rt_part_internal *)ku_calloc(1, sizeof(rt_part_internal), "rt_part_internal (KU_GET)");
        (*slot)->magic = RT_PART_INTERNAL_MAGIC;
    });
    return made;
}

Particle::Particle() : Object(), m_internalp(particle_new_record())
{
    // The fields are written directly here, so SetType must follow. With both radii 1 and a height
    // of length 1 the sphere test 1 > 1000000 fails and the radius ratio is 0, which makes the
    // default a cylinder.
    if (m_internalp != nullptr) {
        KN_VSET(m_internalp->part_V, 0.0, 0.0, 0.0);
        KN_VSET(m_internalp->part_H, 0.0, 0.0, 1.0);
        m_internalp->part_vrad = 1.0;
        m_internalp->part_hrad = 1.0;
        SetType();
    }
}

Particle::Particle(const Vector3D &basePoint, const Vector3D &height, double baseRadius,
                   double topRadius)
    : Object(), m_internalp(particle_new_record())
{
    if (m_internalp != nullptr)
        Set(basePoint, height, baseRadius, topRadius);
}

Particle::Particle(const Particle &original) : Object(original), m_internalp(particle_new_record())
{
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

Particle::Particle(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Particle::~Particle()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::Particle::~Particle::m_internalp");
}

const Particle &Particle::operator=(const Particle &original)
{
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &Particle::operator=(const Object &original)
{
    const Particle *other = dynamic_cast<const Particle *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Particle::Clone() const
{
    return new (std::nothrow) Particle(*this);
}

const char *Particle::ClassName()
{
    return "Particle";
}

const char *Particle::Type() const
{
    return ClassName();
}

bool Particle::IsValid() const
{
    const rt_part_internal *p = Internal();
    // Sorting the radii lets either end be the wider one. Radii 2 and 0 are accepted, as a cone
    // that ends in a point.
    double big = p->part_vrad > p->part_hrad ? p->part_vrad : p->part_hrad;
    double small = p->part_vrad > p->part_hrad ? p->part_hrad : p->part_vrad;
    // The negated comparisons also refuse radii that are not numbers, and a positive big makes the
    // division below well defined.
    if (!(big > 0.0) || !(small >= 0.0))
        return false;
    // A sphere has a single radius, so its two stored values must agree. Radii 1 and 0.5 with a
    // tiny H are classed as a sphere by SetType but refused here.
    return p->part_type != PART_TYPE_SPHERE || (big - small) / big < 1e-77;
}

Vector3D Particle::BasePoint() const
{
    return shape::Load(Internal()->part_V);
}
void Particle::SetBasePoint(const Vector3D &basePoint)
{
    shape::Store(Internal()->part_V, basePoint);
    // The base point plays no part in the classification; the call still brings a decoded record's
    // part_type into line with its H and radii.
    SetType();
}
Vector3D Particle::Height() const
{
    return shape::Load(Internal()->part_H);
}
void Particle::SetHeight(const Vector3D &height)
{
    shape::Store(Internal()->part_H, height);
    SetType();
}
double Particle::BaseRadius() const
{
    return Internal()->part_vrad;
}
void Particle::SetBaseRadius(double radius)
{
    Internal()->part_vrad = radius;
    // Changing one radius can change the kind: from radii 1 and 1 to 2 and 1 the ratio becomes (2
    // - 1) / 2 = 0.5, and a cylinder of ordinary height turns into a cone.
    SetType();
}
double Particle::TopRadius() const
{
    return Internal()->part_hrad;
}
void Particle::SetTopRadius(double radius)
{
    Internal()->part_hrad = radius;
    SetType();
}

void Particle::Set(const Vector3D &basePoint, const Vector3D &height, double baseRadius,
                   double topRadius)
{
    rt_part_internal *p = Internal();
    shape::Store(p->part_V, basePoint);
    shape::Store(p->part_H, height);
    p->part_vrad = baseRadius;
    p->part_hrad = topRadius;
    // Must come last, since it reads the height and both radii just stored.
    SetType();
}

/* Spherical when H is under a thousandth of the larger radius, cylindrical
 * when the radii agree to a thousandth of it, else conical (also when the
 * ratio is not a number). */
void Particle::SetType()
{
    rt_part_internal *p = Internal();
    double big = p->part_vrad > p->part_hrad ? p->part_vrad : p->part_hrad;
    double small = p->part_vrad > p->part_hrad ? p->part_hrad : p->part_vrad;
    // Comparing squares avoids a square root, 1000000 being 1000 squared. With radius 5 and a
    // height of length 0.004, 25 > 16 gives a sphere; with length 0.01, 25 > 100 fails. Radii 5
    // and 4.999 then give 0.0002, a cylinder, and 5 and 4 give 0.2, a cone. Two zero radii divide
    // 0 by 0 and end as a cone.
    if (big * big > 1000000.0 * KN_MAGSQ(p->part_H))
        p->part_type = PART_TYPE_SPHERE;
    else if ((big - small) / big < 0.001)
        p->part_type = PART_TYPE_CYLINDER;
    else
        p->part_type = PART_TYPE_CONE;
}

rt_part_internal *Particle::Internal()
{
    rt_part_internal *p =
        m_decoded != nullptr ? (rt_part_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_PART(p);
    return p;
}

const rt_part_internal *Particle::Internal() const
{
    const rt_part_internal *p =
        m_decoded != nullptr ? (const rt_part_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_PART(p);
    return p;
}

} // namespace KORVID
