/*
 * Halfspace.cpp: KORVID::Halfspace over rt_half_internal.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic.
 */
#include "coreInterface/Halfspace.h"

#include <math.h>

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/half.h"

namespace KORVID {

using guard::Guarded;

// Represents a half-space by a plane equation of four numbers: eqn[0] to eqn[2] hold the normal
// and eqn[3] the distance from the origin. SetNormal() writes the first three and
// SetDistanceFromOrigin() the last, so either can change alone, while Set() does both. They all
// reach the equation through Internal(), which picks the decoded record of a bound object or the
// owned one.
static const double halfspace_tiny = 2.220446049250313e-16; /* 2^-52 */

static rt_half_internal *halfspace_new_record()
{
    rt_half_internal *made = nullptr;
    rt_half_internal **slot = &made;
    Guarded([&] {
        *slot =
            (rt_half_internal *)ku_calloc(1, sizeof(rt_half_internal), "rt_half_internal (KU_GET)");
        (*slot)->magic = RT_HALF_INTERNAL_MAGIC;
    });
    return made;
}

Halfspace::Halfspace() : Object(), m_internalp(halfspace_new_record())
{
    // KN_VSET writes three elements; eqn[3] keeps the zero from ku_calloc, so the default plane
    // passes through the origin.
    if (m_internalp != nullptr)
        KN_VSET(m_internalp->eqn, 0.0, 0.0, 1.0);
}

Halfspace::Halfspace(const Vector3D &normal, double d)
    : Object(), m_internalp(halfspace_new_record())
{
    if (m_internalp != nullptr)
        Set(normal, d);
}

Halfspace::Halfspace(const Halfspace &original)
    : Object(original), m_internalp(halfspace_new_record())
{
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

Halfspace::Halfspace(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Halfspace::~Halfspace()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::Halfspace::~Halfspace::m_internalp");
}

const Halfspace &Halfspace::operator=(const Halfspace &original)
{
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &Halfspace::operator=(const Object &original)
{
    const Halfspace *other = dynamic_cast<const Halfspace *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Halfspace::Clone() const
{
    return new (std::nothrow) Halfspace(*this);
}

const char *Halfspace::ClassName()
{
    return "Halfspace";
}

// Database::RecordFor compares this pointer with ClassName(), so the two must be identical, not
// merely equal text.
const char *Halfspace::Type() const
{
    return ClassName();
}

bool Halfspace::IsValid() const
{
    // The length test catches a new object whose normal was rejected, since its eqn still holds
    // zeros.
    return Validate() && KN_MAGNITUDE(Internal()->eqn) > halfspace_tiny;
}

Vector3D Halfspace::Normal() const
{
    return shape::Load(Internal()->eqn);
}

void Halfspace::SetNormal(const Vector3D &normal)
{
    vect_t n;
    shape::Store(n, normal);
    double l = KN_MAGNITUDE(n);
    // Written as a negated test so that a NaN length is rejected too, and the old normal stays.
    // Otherwise (0, 0, 4) gives l = 4 and is stored as (0, 0, 1), with eqn[3] untouched.
    if (!(l >= halfspace_tiny))
        return;
    KN_VSCALE(Internal()->eqn, n, 1.0 / l);
}

double Halfspace::DistanceFromOrigin() const
{
    return Internal()->eqn[3];
}
void Halfspace::SetDistanceFromOrigin(double distance)
{
    Internal()->eqn[3] = distance;
}

void Halfspace::Set(const Vector3D &normal, double d)
{
    // If the normal is rejected the previous one stays, but the distance is still stored.
    SetNormal(normal);
    Internal()->eqn[3] = d;
}

// m_decoded takes precedence; a bound object has no record of its own in m_internalp.
rt_half_internal *Halfspace::Internal()
{
    rt_half_internal *h =
        m_decoded != nullptr ? (rt_half_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_HALF(h);
    return h;
}

const rt_half_internal *Halfspace::Internal() const
{
    const rt_half_internal *h =
        m_decoded != nullptr ? (const rt_half_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_HALF(h);
    return h;
}

} // namespace KORVID
