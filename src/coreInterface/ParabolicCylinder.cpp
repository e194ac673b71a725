/*
 * ParabolicCylinder.cpp: KORVID::ParabolicCylinder over rt_rpc_internal.
 * Every setter stores its value as given; IsValid alone judges them.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic.
 */
#include "coreInterface/ParabolicCylinder.h"

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/rpc.h"

namespace KORVID {

using guard::Guarded;

// Wraps one parabolic cylinder record: base point V, height H, depth B and half width r. The
// unbound constructors allocate a zeroed record under the guard and fill it by Set or by copying
// another record, while the binding constructor leaves m_internalp null. Accessors, Set, IsValid
// and assignment reach the data through Internal(), which picks the decoded record when there is
// one and the owned record otherwise. Values may therefore be changed in whatever order suits the
// caller, with IsValid asked at the end.
static rt_rpc_internal *parabolic_new_record()
{
    rt_rpc_internal *made = nullptr;
    rt_rpc_internal **slot = &made;
    // If the allocation ends in a fatal error, the body stops before the assignment and made is
    // still null, which is what the constructors test for.
    Guarded([&] {
        *slot =
            (rt_rpc_internal *)ku_calloc(1, sizeof(rt_rpc_internal), "rt_rpc_internal (KU_GET)");
        (*slot)->magic = RT_RPC_INTERNAL_MAGIC;
    });
    return made;
}

ParabolicCylinder::ParabolicCylinder() : Object(), m_internalp(parabolic_new_record())
{
    // Set goes through Internal() and its magic check, so it must not run without a record. The
    // default passes IsValid: H (0,0,1) and B (1,0,0) have dot product 0, and r is 1.
    if (m_internalp != nullptr)
        Set(Vector3D(0, 0, 0), Vector3D(0, 0, 1), Vector3D(1, 0, 0), 1.0);
}

ParabolicCylinder::ParabolicCylinder(const Vector3D &basePoint, const Vector3D &height,
                                     const Vector3D &depth, double halfWidth)
    : Object(), m_internalp(parabolic_new_record())
{
    if (m_internalp != nullptr)
        Set(basePoint, height, depth, halfWidth);
}

ParabolicCylinder::ParabolicCylinder(const ParabolicCylinder &original)
    : Object(original), m_internalp(parabolic_new_record())
{
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

ParabolicCylinder::ParabolicCylinder(resource *resp, directory *entry, rt_db_internal *decoded,
                                     db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

ParabolicCylinder::~ParabolicCylinder()
{
    // Null for a bound object, whose record is not owned here and so is not freed.
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::ParabolicCylinder::~ParabolicCylinder::m_internalp");
}

const ParabolicCylinder &ParabolicCylinder::operator=(const ParabolicCylinder &original)
{
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &ParabolicCylinder::operator=(const Object &original)
{
    const ParabolicCylinder *other = dynamic_cast<const ParabolicCylinder *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *ParabolicCylinder::Clone() const
{
    return new (std::nothrow) ParabolicCylinder(*this);
}

const char *ParabolicCylinder::ClassName()
{
    return "ParabolicCylinder";
}

const char *ParabolicCylinder::Type() const
{
    return ClassName();
}

bool ParabolicCylinder::IsValid() const
{
    const rt_rpc_internal *p = Internal();
    if (shape::IsZero(p->H) || shape::IsZero(p->B))
        return false;
    // The negated comparison also refuses a half width that is not a number.
    if (!(p->r > 1e-77))
        return false;
    /* an absolute bound on the stored vectors, as documented */
    double dot = KN_VDOT(p->H, p->B);
    // The bound does not scale with the lengths. B (1,0,0.00001) passes with H (0,0,1), where the
    // dot product is 0.00001, but fails with H (0,0,1000), where it is 0.01. A dot product that is
    // not a number fails both comparisons.
    return dot > -0.001 && dot < 0.001;
}

Vector3D ParabolicCylinder::BasePoint() const
{
    return shape::Load(Internal()->V);
}
void ParabolicCylinder::SetBasePoint(const Vector3D &basePoint)
{
    shape::Store(Internal()->V, basePoint);
}
Vector3D ParabolicCylinder::Height() const
{
    return shape::Load(Internal()->H);
}
void ParabolicCylinder::SetHeight(const Vector3D &height)
{
    shape::Store(Internal()->H, height);
}
Vector3D ParabolicCylinder::Depth() const
{
    return shape::Load(Internal()->B);
}
void ParabolicCylinder::SetDepth(const Vector3D &depth)
{
    shape::Store(Internal()->B, depth);
}
double ParabolicCylinder::HalfWidth() const
{
    return Internal()->r;
}
void ParabolicCylinder::SetHalfWidth(double halfWidth)
{
    Internal()->r = halfWidth;
}

void ParabolicCylinder::Set(const Vector3D &basePoint, const Vector3D &height,
                            const Vector3D &depth, double halfWidth)
{
    rt_rpc_internal *p = Internal();
    shape::Store(p->V, basePoint);
    shape::Store(p->H, height);
    shape::Store(p->B, depth);
    p->r = halfWidth;
}

rt_rpc_internal *ParabolicCylinder::Internal()
{
    rt_rpc_internal *p = m_decoded != nullptr ? (rt_rpc_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_RPC(p);
    return p;
}

const rt_rpc_internal *ParabolicCylinder::Internal() const
{
    const rt_rpc_internal *p =
        m_decoded != nullptr ? (const rt_rpc_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_RPC(p);
    return p;
}

} // namespace KORVID
