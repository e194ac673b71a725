/*
 * Cone.cpp: KORVID::Cone over rt_tgc_internal.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic.
 */
#include "coreInterface/Cone.h"

#include <math.h>

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "kn/mat.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/tgc.h"

namespace KORVID {

using guard::Guarded;

// Returns null when the allocation fails. The constructors test for that before calling Set(),
// which goes through Internal() and its magic check.
static rt_tgc_internal *cone_new_record()
{
    rt_tgc_internal *made = nullptr;
    rt_tgc_internal **slot = &made;
    Guarded([&] {
        *slot =
            (rt_tgc_internal *)ku_calloc(1, sizeof(rt_tgc_internal), "rt_tgc_internal (KU_GET)");
        (*slot)->magic = RT_TGC_INTERNAL_MAGIC;
    });
    return made;
}

/* V, H, A, B stored; C and D as ratio times A and B. */
static void cone_set_axes(rt_tgc_internal *tgc, const Vector3D &v, const Vector3D &h,
                          const Vector3D &a, const Vector3D &b, double ratioC, double ratioD)
{
    shape::Store(tgc->v, v);
    shape::Store(tgc->h, h);
    shape::Store(tgc->a, a);
    shape::Store(tgc->b, b);
    // A and B must be stored first, as C and D are computed from them: a = (2, 0, 0) with ratioC
    // 0.5 gives c = (1, 0, 0). A positive ratio keeps C pointing along A, which IsValid()
    // requires; 0 shrinks it to nothing, which it accepts.
    KN_VSCALE(tgc->c, tgc->a, ratioC);
    KN_VSCALE(tgc->d, tgc->b, ratioD);
}

/* The right circular form: axes perpendicular to H from kn_vec_ortho. */
static void cone_set_circular(rt_tgc_internal *tgc, const Vector3D &v, const Vector3D &h, double r1,
                              double r2)
{
    shape::Store(tgc->v, v);
    shape::Store(tgc->h, h);
    vect_t o, b;
    kn_vec_ortho(o, tgc->h);
    // The cross product is perpendicular to both o and H, but its length grows with H, so it is
    // brought to length 1 before the radii scale it. With H = (0, 0, 5) and o = (1, 0, 0), b is
    // (0, -5, 0) and then (0, -1, 0).
    KN_VCROSS(b, o, tgc->h);
    shape::Unitize(b);
    KN_VSCALE(tgc->a, o, r1);
    KN_VSCALE(tgc->b, b, r1);
    // The top uses the same two directions as the base, so C and D stay parallel to A and B. With
    // r2 = 0 both are zero and the cone ends in a point.
    KN_VSCALE(tgc->c, o, r2);
    KN_VSCALE(tgc->d, b, r2);
}

static bool cone_within(double x, double bound)
{
    // Both ends are exclusive: x equal to bound counts as outside.
    return x > -bound && x < bound;
}

Cone::Cone() : Object(), m_internalp(cone_new_record())
{
    // The default is a pointed cone: base at the origin, height 1 along z, base radius 1 and top
    // radius 0.
    if (m_internalp != nullptr)
        Set(Vector3D(0, 0, 0), Vector3D(0, 0, 1), 1.0, 0.0);
}

Cone::Cone(const Vector3D &v, const Vector3D &h, const Vector3D &a, const Vector3D &b)
    : Object(), m_internalp(cone_new_record())
{
    // Without ratios C and D equal A and B, so the top has the size of the base.
    if (m_internalp != nullptr)
        Set(v, h, a, b);
}

Cone::Cone(const Vector3D &v, const Vector3D &h, const Vector3D &a, const Vector3D &b, double ratio)
    : Object(), m_internalp(cone_new_record())
{
    if (m_internalp != nullptr)
        Set(v, h, a, b, ratio);
}

Cone::Cone(const Vector3D &v, const Vector3D &h, const Vector3D &a, const Vector3D &b, double rc,
           double rd)
    : Object(), m_internalp(cone_new_record())
{
    if (m_internalp != nullptr)
        Set(v, h, a, b, rc, rd);
}

Cone::Cone(const Vector3D &v, const Vector3D &h, double radius)
    : Object(), m_internalp(cone_new_record())
{
    if (m_internalp != nullptr)
        Set(v, h, radius);
}

Cone::Cone(const Vector3D &v, const Vector3D &h, double r1, double r2)
    : Object(), m_internalp(cone_new_record())
{
    if (m_internalp != nullptr)
        Set(v, h, r1, r2);
}

Cone::Cone(const Cone &original) : Object(original), m_internalp(cone_new_record())
{
    // The whole struct is copied, from the decoded record if the original is bound; the copy
    // writes to its own record.
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

// The record belongs to the decoded object, so m_internalp stays null and the destructor frees
// nothing.
Cone::Cone(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Cone::~Cone()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::Cone::~Cone::m_internalp");
}

const Cone &Cone::operator=(const Cone &original)
{
    if (&original != this) {
        // The base part is copied first, then the record contents into whichever record this
        // object uses; for a bound object that is the decoded one.
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

const Object &Cone::operator=(const Object &original)
{
    // Assigning from an object of another class leaves this cone unchanged.
    const Cone *other = dynamic_cast<const Cone *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Cone::Clone() const
{
    return new (std::nothrow) Cone(*this);
}

const char *Cone::ClassName()
{
    return "Cone";
}

const char *Cone::Type() const
{
    return ClassName();
}

bool Cone::IsValid() const
{
    const rt_tgc_internal *t = Internal();
    double la = KN_MAGNITUDE(t->a), lb = KN_MAGNITUDE(t->b), lh = KN_MAGNITUDE(t->h);
    double lc = KN_MAGNITUDE(t->c), ld = KN_MAGNITUDE(t->d);
    // The lengths of A, B and H are divisors further down, so vectors near zero are turned away
    // first.
    if (cone_within(la, 1e-8) || cone_within(lb, 1e-8) || cone_within(lh, 1e-8))
        return false;
    // This is the cosine of the angle between A and B, so they must be perpendicular to within
    // about 0.06 degrees. a = (1, 0, 0) with b = (0.01, 1, 0) gives about 0.01 and fails.
    if (!cone_within(KN_VDOT(t->a, t->b) / (la * lb), 0.001))
        return false;
    // The test is skipped when C or D has no length, so a top that is a point or a line can still
    // be valid.
    if (lc * ld > 1e-39 && !cone_within(KN_VDOT(t->c, t->d), 0.001))
        return false;
    // One minus the cosine is 0 when C points along A and 2 when it points the opposite way, so a
    // negative ratio fails here. The next test does the same for D and B.
    if (lc > 1e-39 && !cone_within(1.0 - KN_VDOT(t->a, t->c) / (lc * la), 0.001))
        return false;
    if (ld > 1e-39 && !cone_within(1.0 - KN_VDOT(t->b, t->d) / (ld * lb), 0.001))
        return false;
    vect_t axb;
    KN_VCROSS(axb, t->a, t->b);
    // The triple product over the lengths shows how far H rises out of the plane of A and B: 1 or
    // -1 when upright, about 0.707 when leaning 45 degrees, 0 when flat. Either sign passes, which
    // matters because cone_set_circular() yields a negative one.
    return !cone_within(KN_VDOT(axb, t->h) / (la * lb * lh), 0.001);
}

Vector3D Cone::BasePoint() const
{
    return shape::Load(Internal()->v);
}
void Cone::SetBasePoint(const Vector3D &basePoint)
{
    // The other vectors are directions from the base point, so this alone moves the whole cone.
    shape::Store(Internal()->v, basePoint);
}
Vector3D Cone::Height() const
{
    return shape::Load(Internal()->h);
}
void Cone::SetHeight(const Vector3D &height)
{
    // The axes are not turned along with H; a change of direction makes the cone lean, and
    // IsValid() tells whether it is still usable.
    shape::Store(Internal()->h, height);
}

Vector3D Cone::SemiPrincipalAxis(size_t index) const
{
    const rt_tgc_internal *t = Internal();
    // Indices 0 to 3 are A, B, C and D: the first two span the base, the last two the top. Any
    // other index reads a zero vector and, in the setter, changes nothing.
    switch (index) {
    case 0: return shape::Load(t->a);
    case 1: return shape::Load(t->b);
    case 2: return shape::Load(t->c);
    case 3: return shape::Load(t->d);
    default: return Vector3D();
    }
}

void Cone::SetSemiPrincipalAxis(size_t index, const Vector3D &axis)
{
    rt_tgc_internal *t = Internal();
    switch (index) {
    // Each axis is stored alone. Changing A does not rescale C, so the pair may stop being
    // parallel until both are set.
    case 0: shape::Store(t->a, axis); break;
    case 1: shape::Store(t->b, axis); break;
    case 2: shape::Store(t->c, axis); break;
    case 3: shape::Store(t->d, axis); break;
    default: break;
    }
}

void Cone::Set(const Vector3D &v, const Vector3D &h, const Vector3D &a, const Vector3D &b)
{
    cone_set_axes(Internal(), v, h, a, b, 1.0, 1.0);
}

void Cone::Set(const Vector3D &v, const Vector3D &h, const Vector3D &a, const Vector3D &b,
               double ratio)
{
    cone_set_axes(Internal(), v, h, a, b, ratio, ratio);
}

void Cone::Set(const Vector3D &v, const Vector3D &h, const Vector3D &a, const Vector3D &b,
               double rc, double rd)
{
    cone_set_axes(Internal(), v, h, a, b, rc, rd);
}

void Cone::Set(const Vector3D &v, const Vector3D &h, double radius)
{
    // Equal radii at both ends give a right circular cylinder.
    cone_set_circular(Internal(), v, h, radius, radius);
}

void Cone::Set(const Vector3D &v, const Vector3D &h, double r1, double r2)
{
    cone_set_circular(Internal(), v, h, r1, r2);
}

rt_tgc_internal *Cone::Internal()
{
    // A bound cone works directly in the decoded record, so its setters change that record and not
    // a copy.
    rt_tgc_internal *t = m_decoded != nullptr ? (rt_tgc_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_TGC(t);
    return t;
}

const rt_tgc_internal *Cone::Internal() const
{
    const rt_tgc_internal *t =
        m_decoded != nullptr ? (const rt_tgc_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_TGC(t);
    return t;
}

} // namespace KORVID
