/*
 * kon_archive_object.cpp: class chunks: the table of classes with a
 * stored form (class, UUID, maker) and ON_BinaryArchive's WriteObject and
 * ReadObject over it.
 *
 * Invariant: a class is found by its exact class id when writing and by
 * its UUID when reading; an object ReadObject returns was read whole, and
 * a failed read deletes what it made.
 */
#include <new>

#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_archive.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_model.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_poly_curve.h"
#include "nurbs/kon_polyline_curve.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sum_surface.h"
#include "nurbs/kon_textlog.h"

namespace kon {

namespace {

// Writes and reads one object as a class chunk that holds a UUID chunk, then a data chunk and an
// end chunk. The class table links both directions: WriteObject looks up a row by class id to get
// the UUID, and ReadObject looks it up by UUID to get the maker of an empty object, which then
// reads its own data. A null object is stored as a nil UUID with nothing after it, and reads back
// as success with a null pointer. On both sides a chunk that was begun is ended even after a
// failure, so the archive's nesting stays balanced.
struct archive_class {
    const ON_ClassId *id;
    ON_UUID uuid;
    ON_Object *(*make)();
};

// With nothrow a failed allocation gives null, which ReadObject tests; an exception from T's
// constructor would still pass through.
template <class T> ON_Object *archive_make()
{
    return new (std::nothrow) T();
}

// The UUIDs go into the written data, so changing one makes objects stored under the old value
// come back as skipped. A class needs a row here to be written in its own form and to be read at
// all.
const archive_class archive_classes[] = {
    { &ON_Brep::m_class_id,
      { 0x60B5DBC5, 0xE660, 0x11D3, { 0xBF, 0xE4, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_Brep> },
    { &ON_NurbsCurve::m_class_id,
      { 0x4ED7D4DD, 0xE947, 0x11D3, { 0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_NurbsCurve> },
    { &ON_NurbsSurface::m_class_id,
      { 0x4ED7D4DE, 0xE947, 0x11D3, { 0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_NurbsSurface> },
    { &ON_LineCurve::m_class_id,
      { 0x4ED7D4DB, 0xE947, 0x11D3, { 0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_LineCurve> },
    { &ON_ArcCurve::m_class_id,
      { 0xCF33BE2A, 0x09B4, 0x11D4, { 0xBF, 0xFB, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_ArcCurve> },
    { &ON_PolyCurve::m_class_id,
      { 0x4ED7D4E0, 0xE947, 0x11D3, { 0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_PolyCurve> },
    { &ON_PolylineCurve::m_class_id,
      { 0x4ED7D4E6, 0xE947, 0x11D3, { 0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_PolylineCurve> },
    { &ON_PlaneSurface::m_class_id,
      { 0x4ED7D4DF, 0xE947, 0x11D3, { 0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_PlaneSurface> },
    { &ON_RevSurface::m_class_id,
      { 0xA16220D3, 0x163B, 0x11D4, { 0x80, 0x00, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_RevSurface> },
    { &ON_SumSurface::m_class_id,
      { 0xC4CD5359, 0x446D, 0x4690, { 0x9F, 0xF5, 0x29, 0x05, 0x97, 0x32, 0x47, 0x2B } },
      archive_make<ON_SumSurface> },
    { &ON_Layer::m_class_id,
      { 0x95809813, 0xE985, 0x11D3, { 0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 } },
      archive_make<ON_Layer> },
    { &ON_DimStyle::m_class_id,
      { 0x81BD83D5, 0x7120, 0x41C4, { 0x9A, 0x57, 0xC4, 0x49, 0x33, 0x6F, 0xF1, 0x2C } },
      archive_make<ON_DimStyle> },
};

// Compares addresses, so a class derived from a listed one does not match its base's row.
const archive_class *archive_class_of(const ON_ClassId *id)
{
    for (const archive_class &c : archive_classes)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Null here is not an error: ReadObject turns it into the skipped result.
const archive_class *archive_class_of(const ON_UUID &uuid)
{
    for (const archive_class &c : archive_classes)
        if (c.uuid == uuid)
            return &c;
    return nullptr;
}

} // namespace

// Writes o, or a nil UUID when o is null. The class is settled before any chunk is begun, so an
// object without a stored form leaves nothing half written.
bool ON_BinaryArchive::WriteObject(const ON_Object *o)
{
    const archive_class *c = nullptr;
    if (o) {
        c = archive_class_of(o->ClassId());
        if (!c) {
            /* a curve or surface of another class goes as its NURBS form
               when that keeps its parameters */
            const ON_Curve *crv = ON_Curve::Cast(o);
            const ON_Surface *srf = ON_Surface::Cast(o);
            if (crv) {
                ON_NurbsCurve nc;
                // Only a return of exactly 1 is accepted. The recursion ends at the next level
                // because ON_NurbsCurve has a row in the table; what is read back is therefore a
                // NURBS curve, not the original class.
                if (crv->GetNurbForm(nc) == 1)
                    return WriteObject(&nc);
            } else if (srf) {
                ON_NurbsSurface ns;
                if (srf->GetNurbForm(ns) == 1)
                    return WriteObject(&ns);
            }
            return ArchiveError("class %s has no stored form", o->ClassId()->ClassName());
        }
    }
    if (!BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS, 0))
        return false;
    bool ok = BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_UUID, 0);
    if (ok) {
        ok = WriteUuid(c ? c->uuid : ON_nil_uuid);
        // The end call stands first in the && so that it runs even when the UUID failed to write.
        ok = EndWrite3dmChunk() && ok;
    }
    // A null object gets no data and no end chunk, matching ReadObject, which returns right after
    // a nil UUID.
    if (ok && c) {
        ok = BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_DATA, 0);
        if (ok) {
            ok = o->Write(*this);
            ok = EndWrite3dmChunk() && ok;
        }
        ok = ok && BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_END, 0) && EndWrite3dmChunk();
    }
    return EndWrite3dmChunk() && ok;
}

/* The chunks after the class data: user data and unknown chunks skipped,
   up to the class end (or the class chunk's end). */
static bool archive_read_class_tail(ON_BinaryArchive &a)
{
    // Fewer than 8 bytes cannot hold another chunk header, so the loop stops there and accepts a
    // class chunk without an end chunk.
    while (a.BytesLeftInChunk() >= 8) {
        unsigned tc = 0;
        ON__INT64 v = 0;
        if (!a.PeekAt3dmChunkType(&tc, &v))
            return false;
        if (tc == 0)
            return a.ArchiveError("a class chunk holds typecode 0");
        if (!a.SkipChunk())
            return false;
        // Tested after the skip, so the end chunk itself is consumed too.
        if (tc == TCODE_OPENNURBS_CLASS_END)
            return true;
    }
    return true;
}

// Sets *o only on full success, and the caller then owns the object. On a skipped class, a failure
// or a stored null, *o stays null, so callers must tell these apart by the return value.
int ON_BinaryArchive::ReadObject(ON_Object **o)
{
    *o = nullptr;
    unsigned tc = 0;
    ON__INT64 len = 0;
    if (!BeginRead3dmChunk(&tc, &len))
        return ON_READ_OBJECT_FAILED;
    // 28 is the 20 bytes required of the UUID chunk below plus 8 for its header; anything shorter
    // cannot start with a UUID.
    if (tc != TCODE_OPENNURBS_CLASS || len < 28) {
        EndRead3dmChunk();
        ArchiveError("chunk 0x%08X is not a class chunk", tc);
        return ON_READ_OBJECT_FAILED;
    }
    ON_UUID uuid = ON_nil_uuid;
    // tc and len are reused for the inner chunks from here on, so the outer chunk's values are
    // gone.
    bool ok = BeginRead3dmChunk(&tc, &len);
    if (ok) {
        bool right = tc == TCODE_OPENNURBS_CLASS_UUID && len == 20;
        ok = right && ReadUuid(uuid);
        ok = EndRead3dmChunk() && ok;
        if (!right)
            ArchiveError("a class chunk does not start with its UUID");
    }
    if (!ok) {
        EndRead3dmChunk();
        return ON_READ_OBJECT_FAILED;
    }
    if (ON_UuidIsNil(uuid))
        return EndRead3dmChunk() ? ON_READ_OBJECT_OK : ON_READ_OBJECT_FAILED;
    const archive_class *c = archive_class_of(uuid);
    if (!c) {
        /* a class this layer does not know: skipped whole */
        return EndRead3dmChunk() ? ON_READ_OBJECT_SKIPPED : ON_READ_OBJECT_FAILED;
    }
    ON_Object *obj = c->make();
    if (!obj) {
        EndRead3dmChunk();
        ArchiveError("memory is short for a %s", c->id->ClassName());
        return ON_READ_OBJECT_FAILED;
    }
    ok = BeginRead3dmChunk(&tc, &len);
    if (ok) {
        bool right = tc == TCODE_OPENNURBS_CLASS_DATA && len > 4;
        if (!right)
            ArchiveError("a %s class chunk holds no class data", c->id->ClassName());
        // Taken while the data chunk is open, so it is the depth the object's reader must return
        // to.
        int depth = m_depth;
        ok = right && obj->Read(*this);
        // Restoring the depth makes the next end call close the data chunk rather than one the
        // reader left open. The object is still rejected, even if its Read returned true.
        if (m_depth != depth) {
            /* a class reader left a chunk open: the stream is not usable */
            m_depth = depth;
            ok = false;
        }
        if (right && !ok)
            ArchiveError("a %s could not be read", c->id->ClassName());
        ok = EndRead3dmChunk() && ok;
    }
    // The tail is walked only after a good read; after a failure the end call below closes the
    // class chunk directly.
    ok = ok && archive_read_class_tail(*this);
    ok = EndRead3dmChunk() && ok;
    if (!ok) {
        // The object was never handed out, so it must be deleted here.
        delete obj;
        return ON_READ_OBJECT_FAILED;
    }
    *o = obj;
    return ON_READ_OBJECT_OK;
}

} // namespace kon
