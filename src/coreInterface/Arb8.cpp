/*
 * Arb8.cpp: KORVID::Arb8 over rt_arb_internal: slot layouts of 2 and 4 to
 * 8 points, logical vertices of the standard types, and the face tests.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * access checks the record's magic; the tables are indexed only with a
 * standard type of 4 to 8.
 */
#include "coreInterface/Arb8.h"

#include <math.h>

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/malloc.h"
#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"

namespace KORVID {

using guard::Guarded;

/* Logical vertex (1-based) of each raw slot, per standard type 4..8. */
static const int arb8_vertex_map[5][8] = {
    { 1, 2, 3, 1, 4, 4, 4, 4 }, { 1, 2, 3, 4, 5, 5, 5, 5 }, { 1, 2, 3, 4, 5, 5, 6, 6 },
    { 1, 2, 3, 4, 5, 6, 7, 5 }, { 1, 2, 3, 4, 5, 6, 7, 8 },
};

/* Slot indices of each face's two edge pairs (and a second half). */
static const int arb8_faces[6][8] = {
    { 1, 2, 1, 0, 0, 1, 0, 3 }, { 5, 4, 5, 6, 4, 7, 4, 5 }, { 0, 3, 0, 4, 4, 0, 4, 7 },
    { 1, 5, 1, 2, 5, 6, 5, 1 }, { 1, 0, 1, 5, 5, 1, 5, 4 }, { 2, 6, 2, 3, 6, 7, 6, 2 },
};

/* Face kinds per type 4..8: 'Q' four-sided, 'T' three-sided, 'S' skipped. */
static const char arb8_face_kinds[5][7] = { "TSSTTT", "QSTTTT", "QSQQTT", "QTTQQQ", "QQQQQQ" };

// Far below the rounding step of ordinary coordinates, so near-zero and near-equal tests with it
// amount in practice to exact comparison. The face tests and SetPoint both use it.
static const double arb8_zero = 1e-39;

// Returns a zeroed record with its magic set, or null when the allocation inside Guarded fails,
// because made is then never assigned. Constructors must test for null before calling SetPoints.
static rt_arb_internal *arb8_new_record()
{
    rt_arb_internal *made = nullptr;
    rt_arb_internal **slot = &made;
    Guarded([&] {
        *slot =
            (rt_arb_internal *)ku_calloc(1, sizeof(rt_arb_internal), "rt_arb_internal (KU_GET)");
        (*slot)->magic = RT_ARB_INTERNAL_MAGIC;
    });
    return made;
}

static bool arb8_is_zero(const double v[3])
{
    return KN_VNEAR_ZERO(v, arb8_zero);
}

/* Write the eight slots from points p[order[i]]. */
static void arb8_fill(rt_arb_internal *arb, const Vector3D *const *p, const int order[8])
{
    // Entries of order are 0-based and must stay below the number of points in p, which may be
    // fewer than eight; repeating an entry collapses slots onto one point.
    for (int i = 0; i < 8; i++)
        shape::Store(arb->pt[i], *p[order[i]]);
}

// Uses only the first four indices of a face row, as two edges whose cross product is the normal.
// A zero normal means a collapsed face; otherwise the normal must not point towards the centre c.
static bool arb8_three_sided(const rt_arb_internal *arb, const int *s, const double c[3])
{
    vect_t e1, e2, n, d;
    KN_VSUB2(e1, arb->pt[s[1]], arb->pt[s[0]]);
    KN_VSUB2(e2, arb->pt[s[3]], arb->pt[s[2]]);
    KN_VCROSS(n, e1, e2);
    if (arb8_is_zero(n))
        return false;
    KN_VSUB2(d, arb->pt[s[0]], c);
    return KN_VDOT(d, n) >= 0.0;
}

// Builds one normal from each half of the face and requires both to be parallel, in the same sense
// and pointing away from c. For the unit cube, face 0 gives (0,0,1) x (0,-1,0) = (1,0,0) and
// (0,1,0) x (0,0,1) = (1,0,0); d is (0.5,0.5,-0.5), so the last product is 0.5 and the face
// passes.
static bool arb8_four_sided(const rt_arb_internal *arb, const int *s, const double c[3])
{
    vect_t e1, e2, e3, e4, n1, n2, x, d;
    KN_VSUB2(e1, arb->pt[s[1]], arb->pt[s[0]]);
    KN_VSUB2(e2, arb->pt[s[3]], arb->pt[s[2]]);
    KN_VCROSS(n1, e1, e2);
    KN_VSUB2(e3, arb->pt[s[5]], arb->pt[s[4]]);
    KN_VSUB2(e4, arb->pt[s[7]], arb->pt[s[6]]);
    KN_VCROSS(n2, e3, e4);
    if (arb8_is_zero(n1) && !arb8_is_zero(n2))
        return false;
    KN_VCROSS(x, n1, n2);
    KN_VSUB2(d, arb->pt[s[0]], c);
    // The strict test on n1 and n2 also rejects a face with a collapsed half, whose zero normal
    // would pass the parallel test.
    return arb8_is_zero(x) && KN_VDOT(n1, n2) > 0.0 && KN_VDOT(d, n1) >= 0.0;
}

// Starts as the unit cube, so a new object already holds eight distinct points.
Arb8::Arb8() : Object(), m_internalp(arb8_new_record())
{
    if (m_internalp != nullptr)
        SetPoints(Vector3D(0, 0, 0), Vector3D(1, 1, 1));
}

Arb8::Arb8(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4,
           const Vector3D &p5, const Vector3D &p6, const Vector3D &p7, const Vector3D &p8)
    : Object(), m_internalp(arb8_new_record())
{
    if (m_internalp != nullptr)
        SetPoints(p1, p2, p3, p4, p5, p6, p7, p8);
}

Arb8::Arb8(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4,
           const Vector3D &p5, const Vector3D &p6, const Vector3D &p7)
    : Object(), m_internalp(arb8_new_record())
{
    if (m_internalp != nullptr)
        SetPoints(p1, p2, p3, p4, p5, p6, p7);
}

Arb8::Arb8(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4,
           const Vector3D &p5, const Vector3D &p6)
    : Object(), m_internalp(arb8_new_record())
{
    if (m_internalp != nullptr)
        SetPoints(p1, p2, p3, p4, p5, p6);
}

Arb8::Arb8(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4,
           const Vector3D &p5)
    : Object(), m_internalp(arb8_new_record())
{
    if (m_internalp != nullptr)
        SetPoints(p1, p2, p3, p4, p5);
}

Arb8::Arb8(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4)
    : Object(), m_internalp(arb8_new_record())
{
    if (m_internalp != nullptr)
        SetPoints(p1, p2, p3, p4);
}

Arb8::Arb8(const Vector3D &corner1, const Vector3D &corner2)
    : Object(), m_internalp(arb8_new_record())
{
    if (m_internalp != nullptr)
        SetPoints(corner1, corner2);
}

Arb8::Arb8(const Arb8 &original) : Object(original), m_internalp(arb8_new_record())
{
    // Copies the contents through Internal(), so the source may equally be stand-alone or bound to
    // a decoded object.
    if (m_internalp != nullptr)
        *m_internalp = *original.Internal();
}

Arb8::Arb8(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Arb8::~Arb8()
{
    if (m_internalp != nullptr)
        ku_free(m_internalp, "KORVID::Arb8::~Arb8::m_internalp");
}

const Arb8 &Arb8::operator=(const Arb8 &original)
{
    if (&original != this) {
        // The record's contents are copied, never its pointer, so the two objects do not end up
        // freeing the same m_internalp.
        Copy(original);
        *Internal() = *original.Internal();
    }
    return *this;
}

// An original that is not an Arb8 leaves this object unchanged, without any report.
const Object &Arb8::operator=(const Object &original)
{
    const Arb8 *other = dynamic_cast<const Arb8 *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

// The caller gets null when the object itself cannot be allocated. If only its record fails, the
// clone is still returned, with a null m_internalp.
Object *Arb8::Clone() const
{
    return new (std::nothrow) Arb8(*this);
}

const char *Arb8::ClassName()
{
    return "Arb8";
}

const char *Arb8::Type() const
{
    return ClassName();
}

// Classifies the current slots on every call, so the answer follows any point change. Gives 0 when
// classification fails or yields no type from 4 to 8; callers rely on that before indexing tables
// with n - 4.
size_t Arb8::NumberOfVertices() const
{
    rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_type = ID_ARB8;
    // Borrowed for the call only: ip must not be freed, since the record belongs to this object or
    // to its decoded one.
    ip.idb_ptr = const_cast<rt_arb_internal *>(Internal());
    // The values are paired: 1e-8 is 0.0001 squared and 0.99999 is 1 - 1e-5, so change them
    // together.
    kn_tol tol = { KN_TOL_MAGIC, 0.0001, 1e-8, 1e-5, 0.99999 };
    int type = 0;
    int *ptype = &type;
    rt_db_internal *pip = &ip;
    kn_tol *ptol = &tol;
    if (!Guarded([&] { *ptype = rt_arb_std_type(pip, ptol); }))
        return 0;
    return type >= 4 && type <= 8 ? (size_t)type : 0;
}

Vector3D Arb8::Point(size_t index) const
{
    size_t n = NumberOfVertices();
    // Indices are 1-based. When n is 0 every index is refused here, so n - 4 below is never
    // negative.
    if (index < 1 || index > 8 || index > n)
        return Vector3D();
    const int *map = arb8_vertex_map[n - 4];
    for (int slot = 0; slot < 8; slot++)
        if (map[slot] == (int)index)
            return shape::Load(Internal()->pt[slot]);
    return Vector3D();
}

void Arb8::SetPoint(size_t index, const Vector3D &point)
{
    size_t n = NumberOfVertices();
    if (index < 1 || index > 8 || index > n)
        return;
    rt_arb_internal *arb = Internal();
    vect_t p;
    shape::Store(p, point);
    // A position already held by any slot is refused silently, so this call cannot merge two
    // vertices or rewrite one in place.
    for (int slot = 0; slot < 8; slot++)
        if (KN_VNEAR_EQUAL(p, arb->pt[slot], arb8_zero))
            return;
    const int *map = arb8_vertex_map[n - 4];
    // Every slot sharing the vertex moves together, or the solid would change type. With 5
    // vertices, index 5 writes slots 4 to 7; with 7, it writes slots 4 and 7.
    for (int slot = 0; slot < 8; slot++)
        if (map[slot] == (int)index)
            KN_VMOVE(arb->pt[slot], p);
}

Vector3D Arb8::RawPoint(size_t index) const
{
    return index < 8 ? shape::Load(Internal()->pt[index]) : Vector3D();
}

// Index is 0-based and only one slot is written, with no test for coincident points, so this can
// change the number of vertices reported afterwards.
void Arb8::SetRawPoint(size_t index, const Vector3D &point)
{
    if (index < 8)
        shape::Store(Internal()->pt[index], point);
}

void Arb8::SetPoints(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4,
                     const Vector3D &p5, const Vector3D &p6, const Vector3D &p7, const Vector3D &p8)
{
    const Vector3D *p[] = { &p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8 };
    static const int order[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
    arb8_fill(Internal(), p, order);
}

void Arb8::SetPoints(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4,
                     const Vector3D &p5, const Vector3D &p6, const Vector3D &p7)
{
    const Vector3D *p[] = { &p1, &p2, &p3, &p4, &p5, &p6, &p7 };
    // Slot 7 repeats the fifth point. This order and the shorter ones below must match the rows of
    // arb8_vertex_map less one, or Point would return other vertices than were set.
    static const int order[8] = { 0, 1, 2, 3, 4, 5, 6, 4 };
    arb8_fill(Internal(), p, order);
}

void Arb8::SetPoints(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4,
                     const Vector3D &p5, const Vector3D &p6)
{
    const Vector3D *p[] = { &p1, &p2, &p3, &p4, &p5, &p6 };
    static const int order[8] = { 0, 1, 2, 3, 4, 4, 5, 5 };
    arb8_fill(Internal(), p, order);
}

void Arb8::SetPoints(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4,
                     const Vector3D &p5)
{
    const Vector3D *p[] = { &p1, &p2, &p3, &p4, &p5 };
    static const int order[8] = { 0, 1, 2, 3, 4, 4, 4, 4 };
    arb8_fill(Internal(), p, order);
}

void Arb8::SetPoints(const Vector3D &p1, const Vector3D &p2, const Vector3D &p3, const Vector3D &p4)
{
    const Vector3D *p[] = { &p1, &p2, &p3, &p4 };
    static const int order[8] = { 0, 1, 2, 0, 3, 3, 3, 3 };
    arb8_fill(Internal(), p, order);
}

// Corners may come in any order, as each axis is sorted separately: x values 3 and 1 give lo 1 and
// hi 3. Equal values give a flat box.
void Arb8::SetPoints(const Vector3D &corner1, const Vector3D &corner2)
{
    double lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        double a = corner1.components[i], b = corner2.components[i];
        lo[i] = hi[i] = a;
        if (b < a)
            lo[i] = b;
        if (b > a)
            hi[i] = b;
    }
    rt_arb_internal *arb = Internal();
    // Slots 0 to 3 go round the high-x side and 4 to 7 repeat the same y and z at low x. This
    // winding makes the normals in IsValid point outwards.
    KN_VSET(arb->pt[0], hi[0], lo[1], lo[2]);
    KN_VSET(arb->pt[1], hi[0], hi[1], lo[2]);
    KN_VSET(arb->pt[2], hi[0], hi[1], hi[2]);
    KN_VSET(arb->pt[3], hi[0], lo[1], hi[2]);
    KN_VSET(arb->pt[4], lo[0], lo[1], lo[2]);
    KN_VSET(arb->pt[5], lo[0], hi[1], lo[2]);
    KN_VSET(arb->pt[6], lo[0], hi[1], hi[2]);
    KN_VSET(arb->pt[7], lo[0], lo[1], hi[2]);
}

bool Arb8::IsValid() const
{
    if (!Validate())
        return false;
    size_t n = NumberOfVertices();
    if (n < 4 || n > 8)
        return false; /* no standard type: no faces to test */
    const rt_arb_internal *arb = Internal();
    double c[3] = { 0, 0, 0 };
    // Averages raw slots, so repeated vertices weigh more: a 5-point apex counts four times out of
    // eight. The result still lies within the hull of the points, which is enough to tell inside
    // from outside.
    for (int i = 0; i < 8; i++)
        KN_VADD2(c, c, arb->pt[i]);
    KN_VSCALE(c, c, 1.0 / 8.0);
    for (int face = 0; face < 6; face++) {
        // A face marked 'S' matches neither test and is passed over. With 5 vertices, face 1 is
        // skipped because its four slots all hold the apex.
        char kind = arb8_face_kinds[n - 4][face];
        if (kind == 'T' && !arb8_three_sided(arb, arb8_faces[face], c))
            return false;
        if (kind == 'Q' && !arb8_four_sided(arb, arb8_faces[face], c))
            return false;
    }
    return true;
}

rt_arb_internal *Arb8::Internal()
{
    // A decoded object's record takes precedence and is looked up afresh on each call. The const
    // overload must choose the same way.
    rt_arb_internal *a = m_decoded != nullptr ? (rt_arb_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_ARB(a);
    return a;
}

const rt_arb_internal *Arb8::Internal() const
{
    const rt_arb_internal *a =
        m_decoded != nullptr ? (const rt_arb_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_ARB(a);
    return a;
}

} // namespace KORVID
