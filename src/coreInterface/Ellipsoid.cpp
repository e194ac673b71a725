/*
 * Ellipsoid.cpp: KORVID::Ellipsoid over rt_ell_internal.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic.
 */
#include "coreInterface/Ellipsoid.h"

#include <math.h>
#include <string.h>

#include <new>

#include "coreInterface/ellipsoid_record.h"
#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "kn/mat.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"

namespace KORVID {

using guard::Guarded;

// Keeps an ellipsoid as a centre v and three semi-axis vectors a, b and c in one record, which can
// be filled from three axes, from an axis with a radius of revolution, from two foci, or as a
// sphere. Constructors allocate the record first and fill it only when that succeeded. Later reads
// and edits reach it through Internal(), which picks the decoded record of a bound object or the
// object's own. The setters do not check that given axes are perpendicular; IsValid() does.
rt_ell_internal *ellipsoid_new_record()
{
    rt_ell_internal *made = nullptr;
    rt_ell_internal **slot = &made;
    Guarded([&] {
        *slot =
            (rt_ell_internal *)ku_calloc(1, sizeof(rt_ell_internal), "rt_ell_internal (KU_GET)");
        (*slot)->magic = RT_ELL_INTERNAL_MAGIC;
    });
    return made;
}

void ellipsoid_set_sphere(rt_ell_internal *ell, const Vector3D *center, double radius)
{
    // A radius within 1e-77 of zero returns before the centre is stored, so the record stays
    // wholly unchanged. A negative radius passes and points the axes the other way.
    if (radius > -1e-77 && radius < 1e-77)
        return;
    if (center != nullptr)
        shape::Store(ell->v, *center);
    KN_VSET(ell->a, radius, 0.0, 0.0);
    KN_VSET(ell->b, 0.0, radius, 0.0);
    KN_VSET(ell->c, 0.0, 0.0, radius);
}

/* B = r times a unit perpendicular of A, C = r times unit(A x B). */
static void ellipsoid_revolve(rt_ell_internal *ell, double r)
{
    // Needs a non-zero A, which both callers ensure. With A = (5, 0, 0) and r = 4, B has length 4
    // and A x B has length 20, so the cross product is unitized before it is scaled to give C
    // length 4.
    vect_t o, cross;
    kn_vec_ortho(o, ell->a);
    KN_VSCALE(ell->b, o, r);
    KN_VCROSS(cross, ell->a, ell->b);
    shape::Unitize(cross);
    KN_VSCALE(ell->c, cross, r);
}

bool ellipsoid_is_valid(const rt_ell_internal *ell)
{
    if (shape::IsZero(ell->a) || shape::IsZero(ell->b) || shape::IsZero(ell->c))
        return false;
    // The dot products are not divided by the axis lengths, so the 0.001 band is stricter in angle
    // for long axes: (100, 0, 0) and (0.001, 100, 0) give 0.1 and fail. A NaN product fails too.
    double ab = KN_VDOT(ell->a, ell->b), ac = KN_VDOT(ell->a, ell->c), bc = KN_VDOT(ell->b, ell->c);
    return ab > -0.001 && ab < 0.001 && ac > -0.001 && ac < 0.001 && bc > -0.001 && bc < 0.001;
}

Ellipsoid::Ellipsoid() : Object(), m_internalp(ellipsoid_new_record())
{
    if (m_internalp != nullptr)
        ellipsoid_set_sphere(m_internalp, nullptr, 1.0); /* centre stays (0, 0, 0) */
}

Ellipsoid::Ellipsoid(const Vector3D &center, const Vector3D &a, const Vector3D &b,
                     const Vector3D &c)
    : Object(), m_internalp(ellipsoid_new_record())
{
    if (m_internalp != nullptr)
        Set(center, a, b, c);
}

Ellipsoid::Ellipsoid(const Vector3D &center, const Vector3D &axis, double radius)
    : Object(), m_internalp(ellipsoid_new_record())
{
    if (m_internalp != nullptr)
        Set(center, axis, radius);
}

Ellipsoid::Ellipsoid(const Vector3D &center, double radius)
    : Object(), m_internalp(ellipsoid_new_record())
{
    if (m_internalp != nullptr)
        SetSphere(center, radius);
}

Ellipsoid::Ellipsoid(const Ellipsoid &original)
    : Object(original), m_internalp(ellipsoid_new_record())
{
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

Ellipsoid::Ellipsoid(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Ellipsoid::~Ellipsoid()
{
    // Null for a bound object, whose decoded record is not freed here.
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::Ellipsoid::~Ellipsoid::m_internalp");
}

const Ellipsoid &Ellipsoid::operator=(const Ellipsoid &original)
{
    if (&original != this) {
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

// Takes any Object: the cast selects the typed assignment above, and an object of another class
// leaves this one unchanged.
const Object &Ellipsoid::operator=(const Object &original)
{
    const Ellipsoid *other = dynamic_cast<const Ellipsoid *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Ellipsoid::Clone() const
{
    return new (std::nothrow) Ellipsoid(*this);
}

const char *Ellipsoid::ClassName()
{
    return "Ellipsoid";
}

// Database::RecordFor compares type names by pointer, not by text, so this must return the very
// pointer ClassName() gives.
const char *Ellipsoid::Type() const
{
    return ClassName();
}

bool Ellipsoid::IsValid() const
{
    return ellipsoid_is_valid(Internal());
}

Vector3D Ellipsoid::Center() const
{
    return shape::Load(Internal()->v);
}

void Ellipsoid::SetCenter(const Vector3D &center)
{
    shape::Store(Internal()->v, center);
}

Vector3D Ellipsoid::SemiPrincipalAxis(size_t index) const
{
    const rt_ell_internal *ell = Internal();
    switch (index) {
    case 0: return shape::Load(ell->a);
    case 1: return shape::Load(ell->b);
    case 2: return shape::Load(ell->c);
    default: return Vector3D();
    }
}

void Ellipsoid::SetSemiPrincipalAxis(size_t index, const Vector3D &axis)
{
    rt_ell_internal *ell = Internal();
    switch (index) {
    case 0: shape::Store(ell->a, axis); break;
    case 1: shape::Store(ell->b, axis); break;
    case 2: shape::Store(ell->c, axis); break;
    default: break;
    }
}

void Ellipsoid::Set(const Vector3D &center, const Vector3D &a, const Vector3D &b, const Vector3D &c)
{
    rt_ell_internal *ell = Internal();
    shape::Store(ell->v, center);
    shape::Store(ell->a, a);
    shape::Store(ell->b, b);
    shape::Store(ell->c, c);
}

void Ellipsoid::Set(const Vector3D &center, const Vector3D &axis, double radius)
{
    rt_ell_internal *ell = Internal();
    vect_t a;
    shape::Store(a, axis);
    // The length is tested on a local copy, so a zero or NaN axis leaves the whole record, centre
    // included, as it was.
    if (!(KN_MAGNITUDE(a) > 1e-77))
        return;
    shape::Store(ell->v, center);
    KN_VMOVE(ell->a, a);
    ellipsoid_revolve(ell, radius);
}

void Ellipsoid::SetFocals(const Vector3D &focusA, const Vector3D &focusB, double majorAxisLength)
{
    rt_ell_internal *ell = Internal();
    double l = majorAxisLength;
    if (!(l > 1e-77))
        return;
    vect_t f1, f2, d;
    shape::Store(f1, focusA);
    shape::Store(f2, focusB);
    KN_VADD2(ell->v, f1, f2);
    KN_VSCALE(ell->v, ell->v, 0.5);
    KN_VSUB2(d, f2, f1);
    double dist = KN_MAGNITUDE(d);
    // Coinciding foci give no direction for A, so the result is a sphere of radius l.
    if (dist <= 1e-77) {
        KN_VSET(ell->a, l, 0.0, 0.0);
        KN_VSET(ell->b, 0.0, l, 0.0);
        KN_VSET(ell->c, 0.0, 0.0, l);
        return;
    }
    shape::Unitize(d);
    KN_VSCALE(ell->a, d, l);
    // l serves as the semi-major length and each focus lies dist / 2 from the centre, so the other
    // two semi-axes are sqrt(l^2 - (dist / 2)^2). Foci (-3, 0, 0) and (3, 0, 0) with l = 5 give
    // dist = 6 and sqrt(25 - 9) = 4.
    ellipsoid_revolve(ell, sqrt(l * l - dist * dist / 4.0));
}

void Ellipsoid::SetSphere(const Vector3D &center, double radius)
{
    ellipsoid_set_sphere(Internal(), &center, radius);
}

// Edits to a bound object land in the decoded record, which Database::Get writes back after its
// callback returns.
rt_ell_internal *Ellipsoid::Internal()
{
    rt_ell_internal *ell =
        m_decoded != nullptr ? (rt_ell_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_ELL(ell);
    return ell;
}

const rt_ell_internal *Ellipsoid::Internal() const
{
    const rt_ell_internal *ell =
        m_decoded != nullptr ? (const rt_ell_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_ELL(ell);
    return ell;
}

} // namespace KORVID
