/*
 * BagOfTriangles.cpp: KORVID::BagOfTriangles over rt_bot_internal and its
 * face handles.
 *
 * Invariant: a stand-alone object owns m_internalp (null only when its
 * allocation failed); a bound one uses the decoded object's record.  Every
 * index read from the record is checked against its table before use (a
 * record read from a file may hold bad ones), so a stale handle or a bad
 * index reads zeros and edits nothing.
 */
#include "coreInterface/BagOfTriangles.h"

#include <new>

#include "coreInterface/guard.h"
#include "coreInterface/shape_vector.h"
#include "ku/bitv.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "bot_record.h"

namespace KORVID {

using guard::Guarded;
namespace br = bot_record;

// Indexed by BotMode: SetMode() writes entry m and Mode() searches for the byte to get m back, so
// the entries must stay in the order of the enumerators.
static const unsigned char bot_mode_byte[4] = { RT_BOT_SURFACE, RT_BOT_SOLID, RT_BOT_PLATE,
                                                RT_BOT_PLATE_NOCOS };

/* ---- face handles ---- */

BagOfTriangles::Face::Face() : m_bot(nullptr), m_faceIndex(0) {}

BagOfTriangles::Face::Face(const Face &original)
    : m_bot(original.m_bot), m_faceIndex(original.m_faceIndex)
{}

// The handle keeps a raw record pointer and an index and owns neither, so the record must outlive
// it. A default handle has a null record; its getters return zeros and its setters do nothing.
BagOfTriangles::Face::Face(rt_bot_internal *bot, size_t index) : m_bot(bot), m_faceIndex(index) {}

const BagOfTriangles::Face &BagOfTriangles::Face::operator=(const Face &original)
{
    m_bot = original.m_bot;
    m_faceIndex = original.m_faceIndex;
    return *this;
}

BagOfTriangles::Face::operator void *() const
{
    // Non-null tells that the handle has a record. The index is not tested here; the accessors do
    // that through bot_face_record().
    return m_bot;
}

/* The record when the handle names one of its faces, else null. */
static rt_bot_internal *bot_face_record(rt_bot_internal *bot, size_t f)
{
    return bot != nullptr && f < bot->num_faces ? bot : nullptr;
}

Vector3D BagOfTriangles::Face::Point(size_t index) const
{
    const rt_bot_internal *b = bot_face_record(m_bot, m_faceIndex);
    if (!b || index > 2)
        return Vector3D();
    // Corners lie three to a face and coordinates three to a vertex: corner 1 of face 2 is
    // faces[7], and if that holds 4, the point starts at vertices + 12.
    int v = b->faces[3 * m_faceIndex + index];
    return v >= 0 && (size_t)v < b->num_vertices ? shape::Load(b->vertices + 3 * v) : Vector3D();
}

void BagOfTriangles::Face::SetPoint(size_t index, const Vector3D &point)
{
    rt_bot_internal *b = bot_face_record(m_bot, m_faceIndex);
    if (!b || index > 2)
        return;
    double p[3];
    shape::Store(p, point);
    size_t corner = 3 * m_faceIndex + index;
    int v = b->faces[corner];
    // A corner already at this point is left alone, so its vertex is neither removed nor added
    // again.
    if (v >= 0 && (size_t)v < b->num_vertices && br::Same(b->vertices + 3 * v, p))
        return;
    Guarded([&] {
        // Removing a vertex can renumber the table, so v is stale after this call. The new index
        // comes from AddVertex() afterwards and goes straight into the corner.
        br::RemoveVertex(b, v);
        b->faces[corner] = br::AddVertex(b, p);
    });
}

void BagOfTriangles::Face::SetPoints(const Vector3D &point1, const Vector3D &point2,
                                     const Vector3D &point3)
{
    SetPoint(0, point1);
    SetPoint(1, point2);
    SetPoint(2, point3);
}

Vector3D BagOfTriangles::Face::Normal(size_t index) const
{
    const rt_bot_internal *b = bot_face_record(m_bot, m_faceIndex);
    // Normals are optional and have their own face count, which may be smaller than num_faces, so
    // the index is checked against num_face_normals as well.
    if (!b || index > 2 || !b->face_normals || m_faceIndex >= b->num_face_normals)
        return Vector3D();
    int n = b->face_normals[3 * m_faceIndex + index];
    return n >= 0 && (size_t)n < b->num_normals ? shape::Load(b->normals + 3 * n) : Vector3D();
}

void BagOfTriangles::Face::SetNormal(size_t index, const Vector3D &normal)
{
    rt_bot_internal *b = bot_face_record(m_bot, m_faceIndex);
    if (!b || index > 2)
        return;
    double v[3];
    shape::Store(v, normal);
    size_t corner = 3 * m_faceIndex + index;
    Guarded([&] {
        // This must come before the read below: a mesh without normals has no face_normals array
        // yet, and the read has no check of its own.
        br::EnsureFaceNormals(b);
        int n = b->face_normals[corner];
        // An unchanged normal ends the work here; the return leaves the lambda, not SetNormal()
        // itself.
        if (n >= 0 && (size_t)n < b->num_normals && br::Same(b->normals + 3 * n, v))
            return;
        br::RemoveNormal(b, n);
        b->face_normals[corner] = br::AddNormal(b, v);
    });
}

void BagOfTriangles::Face::SetNormals(const Vector3D &normal1, const Vector3D &normal2,
                                      const Vector3D &normal3)
{
    SetNormal(0, normal1);
    SetNormal(1, normal2);
    SetNormal(2, normal3);
}

double BagOfTriangles::Face::Thickness() const
{
    const rt_bot_internal *b = bot_face_record(m_bot, m_faceIndex);
    // A mesh without a thickness array reads as 0.0 for any face.
    return b && b->thickness ? b->thickness[m_faceIndex] : 0.0;
}

void BagOfTriangles::Face::SetThickness(double thickness)
{
    rt_bot_internal *b = bot_face_record(m_bot, m_faceIndex);
    if (!b)
        return;
    // The array is made on the first write, zero-filled and sized for all current faces, so the
    // other faces still read 0.0 as before. AddFace() lengthens it once it exists.
    if (!b->thickness &&
        !Guarded([&] {
            b->thickness = (double *)ku_calloc(b->num_faces, sizeof(double),
                                               "KORVD::BagOfTriangles::Face::SetThickness(): thickness");
        }))
        return;
    b->thickness[m_faceIndex] = thickness;
}

bool BagOfTriangles::Face::ApendThickness() const
{
    const rt_bot_internal *b = bot_face_record(m_bot, m_faceIndex);
    return b && b->face_mode && m_faceIndex < b->face_mode->nbits &&
           KU_BITV_TEST(b->face_mode, m_faceIndex);
}

void BagOfTriangles::Face::SetApendThickness(bool apendThickness)
{
    rt_bot_internal *b = bot_face_record(m_bot, m_faceIndex);
    if (!b)
        return;
    // The bit vector holds one bit per face and is made on first use, even when the bit is to be
    // cleared. If that fails, the record is unchanged.
    if (!b->face_mode && !Guarded([&] { b->face_mode = ku_bitv_new(b->num_faces); }))
        return;
    // A vector that was already there may be shorter than the face count; a write past its end is
    // dropped, just as ApendThickness() reads false there.
    if (m_faceIndex >= b->face_mode->nbits)
        return;
    if (apendThickness)
        KU_BITV_SET(b->face_mode, m_faceIndex);
    else
        KU_BITV_CLR(b->face_mode, m_faceIndex);
}

/* ---- the mesh ---- */

static rt_bot_internal *bot_new_record()
{
    // Zero-filled memory gives an empty mesh with no faces and null arrays. The magic has to be
    // set because Internal() checks it on each use. If the allocation fails, made stays null and
    // is returned so.
    rt_bot_internal *made = nullptr;
    rt_bot_internal **slot = &made;
    Guarded([&] {
        *slot = (rt_bot_internal *)ku_calloc(1, sizeof(rt_bot_internal), "rt_bot_internal (KU_GET)");
        (*slot)->magic = RT_BOT_INTERNAL_MAGIC;
    });
    return made;
}

BagOfTriangles::BagOfTriangles() : Object(), m_internalp(bot_new_record()), m_vertexCache(br::NewVertexCache()) {}

// The source may be bound or stand-alone, since original.Internal() picks its record. The copy
// gets a cloned record of its own and a new vertex cache; the cache is not shared because it
// describes one vertex table.
BagOfTriangles::BagOfTriangles(const BagOfTriangles &original) : Object(), m_internalp(nullptr), m_vertexCache(br::NewVertexCache())
{
    rt_bot_internal **slot = &m_internalp;
    const rt_bot_internal *src = original.Internal();
    Guarded([&] { *slot = CloneBotInternal(src); });
}

// m_internalp stays null because the record belongs to the decoded object; the destructor sees the
// null and leaves that record alone.
BagOfTriangles::BagOfTriangles(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr), m_vertexCache(br::NewVertexCache())
{}

BagOfTriangles::~BagOfTriangles()
{
    // Both kinds of object have a cache, so it is freed before the early return for bound ones.
    br::FreeVertexCache(m_vertexCache);
    if (m_internalp == nullptr)
        return;
    rt_bot_internal *rec = m_internalp;
    Guarded([&] {
        CleanBotInternal(rec);
        rec->magic = 0;
        ku_free(rec, "bot interface FreeBotInternal(): rt_bot_internal");
    });
}

const BagOfTriangles &BagOfTriangles::operator=(const BagOfTriangles &original)
{
    // The contents are copied into the record this object already uses, so assigning to a bound
    // object edits the decoded record. The cache is dropped afterwards because its entries
    // describe the replaced vertices.
    if (&original != this) {
        Copy(original);
        rt_bot_internal *dst = Internal();
        const rt_bot_internal *src = original.Internal();
        Guarded([&] { CopyBotInternal(dst, src); });
        br::ForgetVertexCache(m_vertexCache);
    }
    return *this;
}

const Object &BagOfTriangles::operator=(const Object &original)
{
    // An object of another class gives a null cast and the assignment changes nothing; the caller
    // gets no signal of that.
    const BagOfTriangles *other = dynamic_cast<const BagOfTriangles *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *BagOfTriangles::Clone() const
{
    // The caller owns the result, which is null when there is no memory for the object itself.
    return new (std::nothrow) BagOfTriangles(*this);
}

const char *BagOfTriangles::ClassName()
{
    return "BagOfTriangles";
}

const char *BagOfTriangles::Type() const
{
    return ClassName();
}

bool BagOfTriangles::IsValid() const
{
    return true;
}

BagOfTriangles::BotMode BagOfTriangles::Mode() const
{
    // A mode byte that matches none of the four entries, as a record from a file may hold, reads
    // as Surface.
    for (int m = 0; m < 4; m++)
        if (Internal()->mode == bot_mode_byte[m])
            return (BotMode)m;
    return Surface;
}

void BagOfTriangles::SetMode(BotMode mode)
{
    // An enum variable can carry a number outside its list through a cast, so the range is tested
    // before it indexes the table.
    if ((int)mode >= 0 && (int)mode < 4)
        Internal()->mode = bot_mode_byte[(int)mode];
}

BagOfTriangles::BotOrientation BagOfTriangles::Orientation() const
{
    switch (Internal()->orientation) {
    case RT_BOT_CW: return ClockWise;
    case RT_BOT_CCW: return CounterClockWise;
    default: return Unoriented;
    }
}

void BagOfTriangles::SetOrientation(BotOrientation orientation)
{
    switch (orientation) {
    case Unoriented: Internal()->orientation = RT_BOT_UNORIENTED; break;
    case ClockWise: Internal()->orientation = RT_BOT_CW; break;
    case CounterClockWise: Internal()->orientation = RT_BOT_CCW; break;
    default: break;
    }
}

/* Flag bit of the record set or cleared. */
static void bot_set_flag(rt_bot_internal *b, unsigned char bit, bool on)
{
    // The complement is computed as an int and cut back to a byte: for bit 2 the mask is 0xFD, so
    // flags 3 become 1 and the other bits stay.
    if (on)
        b->bot_flags |= bit;
    else
        b->bot_flags &= (unsigned char)~bit;
}

bool BagOfTriangles::FacesHaveNormals() const
{
    // This reads the flag alone; whether the normal arrays exist is not looked at.
    return (Internal()->bot_flags & RT_BOT_HAS_NORMALS) != 0;
}

void BagOfTriangles::SetFacesHaveNormals(bool facesHaveNormals)
{
    bot_set_flag(Internal(), RT_BOT_HAS_NORMALS, facesHaveNormals);
}

bool BagOfTriangles::UseFaceNormals() const
{
    return (Internal()->bot_flags & RT_BOT_USE_NORMALS) != 0;
}

void BagOfTriangles::SetUseFaceNormals(bool useFaceNormals)
{
    bot_set_flag(Internal(), RT_BOT_USE_NORMALS, useFaceNormals);
}

bool BagOfTriangles::UseFloats() const
{
    return (Internal()->bot_flags & RT_BOT_USE_FLOATS) != 0;
}

void BagOfTriangles::SetUseFloats(bool useFloats)
{
    bot_set_flag(Internal(), RT_BOT_USE_FLOATS, useFloats);
}

size_t BagOfTriangles::NumberOfFaces() const
{
    return Internal()->num_faces;
}

/* The bit vector of bv (n bits used) grown by one bit, the new one a copy
 * of the last. */
static ku_bitv *bot_bits_grown(const ku_bitv *bv, size_t n)
{
    // With n = 3 and bits 1, 0, 1 the result has 1, 0, 1, 1: the loop copies the first three and
    // the last step repeats bit 2 at index 3. With n = 0 nothing is set. Bits beyond the old
    // vector's end count as clear.
    ku_bitv *out = ku_bitv_new(n + 1);
    for (size_t i = 0; i < n && i < bv->nbits; i++)
        if (KU_BITV_TEST(bv, i))
            KU_BITV_SET(out, i);
    if (n > 0 && n - 1 < bv->nbits && KU_BITV_TEST(bv, n - 1))
        KU_BITV_SET(out, n);
    return out;
}

BagOfTriangles::Face BagOfTriangles::AddFace(const Vector3D &point1, const Vector3D &point2,
                                             const Vector3D &point3)
{
    rt_bot_internal *b = Internal();
    double p[3][3];
    shape::Store(p[0], point1);
    shape::Store(p[1], point2);
    shape::Store(p[2], point3);
    bool ran = Guarded([&] {
        size_t n = b->num_faces;
        // With n = 2 the array grows from 6 to 9 ints and the new corners go to 6, 7 and 8.
        // AddVertexCached() supplies the index of each corner's vertex.
        b->faces = (int *)ku_realloc(b->faces, sizeof(int) * 3 * (n + 1), "BagOfTriangles::AddFace(): faces");
        for (int k = 0; k < 3; k++)
            b->faces[3 * n + k] = br::AddVertexCached(m_vertexCache, b, p[k]);
        // Thickness and mode are optional, so they grow only if present. A new face starts with
        // thickness 1.0 here, unlike the zeros SetThickness() fills in.
        if (b->thickness) {
            b->thickness = (double *)ku_realloc(b->thickness, sizeof(double) * (n + 1),
                                                "BagOfTriangles::InsertFace: thickness");
            b->thickness[n] = 1.0;
        }
        if (b->face_mode) {
            // The grown vector is built before the old one is freed, since its bits are copied
            // from it.
            ku_bitv *grown = bot_bits_grown(b->face_mode, n);
            ku_bitv_free(b->face_mode);
            b->face_mode = grown;
        }
        // The count goes up once the arrays above have room for the face, so an error before this
        // point leaves the old count. EnsureFaceNormals() follows so that it sees the new face.
        b->num_faces = n + 1;
        br::EnsureFaceNormals(b);
    });
    return ran ? Face(b, b->num_faces - 1) : Face();
}

BagOfTriangles::Face BagOfTriangles::GetFace(size_t index)
{
    rt_bot_internal *b = Internal();
    return index < b->num_faces ? Face(b, index) : Face();
}

void BagOfTriangles::DeleteFace(size_t index)
{
    rt_bot_internal *b = Internal();
    if (index >= b->num_faces)
        return;
    Guarded([&] {
        // The corners are read from the face's row, so the row is removed last. Each pass reads
        // its index afresh, as the removal before it may have renumbered the vertices.
        for (int k = 0; k < 3; k++)
            br::RemoveVertex(b, b->faces[3 * index + k]);
        br::RemoveFace(b, index);
    });
    br::ForgetVertexCache(m_vertexCache); /* renumbered */
}

rt_bot_internal *BagOfTriangles::Internal()
{
    // A bound object is told by m_decoded. Going through this method on each use lets the other
    // methods ignore which kind they work on.
    rt_bot_internal *p = m_decoded != nullptr ? (rt_bot_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_BOT(p);
    return p;
}

const rt_bot_internal *BagOfTriangles::Internal() const
{
    const rt_bot_internal *p =
        m_decoded != nullptr ? (const rt_bot_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_BOT(p);
    return p;
}

} // namespace KORVID
