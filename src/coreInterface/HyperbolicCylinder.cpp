/*
 * HyperbolicCylinder.cpp: KORVID::HyperbolicCylinder over rt_rhc_internal.
 * Every setter stores its value as given; IsValid alone judges them.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic.
 */
#include "coreInterface/HyperbolicCylinder.h"

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/rhc.h"

namespace KORVID {

using guard::Guarded;

// The record is written through a pointer to the local variable, so when the allocation raises a
// fatal error the guard returns with made still null and the caller gets null.
static rt_rhc_internal *hyperbolic_new_record()
{
    rt_rhc_internal *made = nullptr;
    rt_rhc_internal **slot = &made;
    Guarded([&] {
        *slot =
            (rt_rhc_internal *)ku_calloc(1, sizeof(rt_rhc_internal), "rt_rhc_internal (KU_GET)");
        (*slot)->magic = RT_RHC_INTERNAL_MAGIC;
    });
    return made;
}

HyperbolicCylinder::HyperbolicCylinder() : Object(), m_internalp(hyperbolic_new_record())
{
    // Set reaches the record through Internal(), which checks its magic, so it may run only when
    // there is a record. The defaults are perpendicular vectors (dot product 0) with both lengths
    // 1, which satisfies the numeric checks in IsValid.
    if (m_internalp != nullptr)
        Set(Vector3D(0, 0, 0), Vector3D(0, 0, 1), Vector3D(1, 0, 0), 1.0, 1.0);
}

HyperbolicCylinder::HyperbolicCylinder(const Vector3D &basePoint, const Vector3D &height,
                                       const Vector3D &depth, double halfWidth,
                                       double apexAsymptoteDistance)
    : Object(), m_internalp(hyperbolic_new_record())
{
    if (m_internalp != nullptr)
        Set(basePoint, height, depth, halfWidth, apexAsymptoteDistance);
}

// The copy is stand-alone even when the original is bound: original.Internal() finds the source
// record in either case, and the structure assignment copies it whole, magic included, into a
// record of its own.
HyperbolicCylinder::HyperbolicCylinder(const HyperbolicCylinder &original)
    : Object(original), m_internalp(hyperbolic_new_record())
{
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

// Leaving m_internalp null keeps the destructor from freeing anything; the record belongs to the
// decoded object.
HyperbolicCylinder::HyperbolicCylinder(resource *resp, directory *entry, rt_db_internal *decoded,
                                       db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

HyperbolicCylinder::~HyperbolicCylinder()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::HyperbolicCylinder::~HyperbolicCylinder::m_internalp");
}

const HyperbolicCylinder &HyperbolicCylinder::operator=(const HyperbolicCylinder &original)
{
    // Copy takes the name and attributes, then the record is overwritten in place. Neither object
    // changes its record pointer, so a bound target writes into the decoded object's record.
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &HyperbolicCylinder::operator=(const Object &original)
{
    // An object of another type leaves this one wholly unchanged, name and attributes included.
    const HyperbolicCylinder *other = dynamic_cast<const HyperbolicCylinder *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *HyperbolicCylinder::Clone() const
{
    // nothrow turns a failed allocation of the object into a null result, which the caller has to
    // test.
    return new (std::nothrow) HyperbolicCylinder(*this);
}

const char *HyperbolicCylinder::ClassName()
{
    return "HyperbolicCylinder";
}

const char *HyperbolicCylinder::Type() const
{
    return ClassName();
}

bool HyperbolicCylinder::IsValid() const
{
    const rt_rhc_internal *p = Internal();
    if (shape::IsZero(p->H) || shape::IsZero(p->B))
        return false;
    // The comparisons are negated rather than written as <= so that a NaN, for which every
    // comparison is false, is rejected along with zero and negative lengths.
    if (!(p->r > 1e-77) || !(p->c > 1e-77))
        return false;
    /* an absolute bound on the stored vectors, as documented */
    double dot = KN_VDOT(p->H, p->B);
    // The bound does not scale with length. H = (0,0,1) with B = (1,0,0.0005) gives 0.0005 and
    // passes, while H = (0,0,1000) with the same B gives 0.5 and fails. A NaN product fails as
    // well.
    return dot > -0.001 && dot < 0.001;
}

Vector3D HyperbolicCylinder::BasePoint() const
{
    return shape::Load(Internal()->V);
}
void HyperbolicCylinder::SetBasePoint(const Vector3D &basePoint)
{
    // On a bound object this changes the decoded record in memory; nothing here writes to the
    // database.
    shape::Store(Internal()->V, basePoint);
}
Vector3D HyperbolicCylinder::Height() const
{
    return shape::Load(Internal()->H);
}
void HyperbolicCylinder::SetHeight(const Vector3D &height)
{
    shape::Store(Internal()->H, height);
}
Vector3D HyperbolicCylinder::Depth() const
{
    return shape::Load(Internal()->B);
}
void HyperbolicCylinder::SetDepth(const Vector3D &depth)
{
    shape::Store(Internal()->B, depth);
}
double HyperbolicCylinder::HalfWidth() const
{
    return Internal()->r;
}
void HyperbolicCylinder::SetHalfWidth(double halfWidth)
{
    Internal()->r = halfWidth;
}
double HyperbolicCylinder::ApexAsymptoteDistance() const
{
    return Internal()->c;
}
void HyperbolicCylinder::SetApexAsymptoteDistance(double distance)
{
    Internal()->c = distance;
}

void HyperbolicCylinder::Set(const Vector3D &basePoint, const Vector3D &height,
                             const Vector3D &depth, double halfWidth, double apexAsymptoteDistance)
{
    // The record is looked up and checked once for all five values. Fields not assigned here, the
    // magic among them, keep their contents.
    rt_rhc_internal *p = Internal();
    shape::Store(p->V, basePoint);
    shape::Store(p->H, height);
    shape::Store(p->B, depth);
    p->r = halfWidth;
    p->c = apexAsymptoteDistance;
}

rt_rhc_internal *HyperbolicCylinder::Internal()
{
    // m_decoded alone decides which record is in use, so all accessors work alike for stand-alone
    // and bound objects.
    rt_rhc_internal *p = m_decoded != nullptr ? (rt_rhc_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_RHC(p);
    return p;
}

const rt_rhc_internal *HyperbolicCylinder::Internal() const
{
    // Same choice as in the non-const overload, but the record comes back const, so the getters
    // and IsValid cannot alter it.
    const rt_rhc_internal *p =
        m_decoded != nullptr ? (const rt_rhc_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_RHC(p);
    return p;
}

} // namespace KORVID
