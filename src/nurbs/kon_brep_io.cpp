/*
 * kon_brep_io.cpp: the 3dm class data of ON_Brep (version 3.2, faces 1.1):
 * the curve and surface tables, the element tables, the box, empty face
 * meshes and the solid flag.
 *
 * Invariant: Read leaves either a B-rep whose every index names an entry
 * of its table (or is -1 where an element may have none), linked through
 * RelinkElements, or an empty B-rep and false; stored meshes are skipped
 * whole and the box is worked out again.
 */
#include <cstring>

#include "nurbs/kon_archive.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_curve.h"
#include "nurbs/kon_surface.h"
#include "nurbs/kon_textlog.h"

namespace kon {

/* The least bytes one stored element of each table takes. */
enum {
    // Index 4, point 24, edge count 4 and tolerance 8 bytes make 40, with an empty edge list.
    // brep_io_begin hands this least size to ReadCount together with the count, so it must not
    // exceed what a real element can take.
    BREP_IO_VERTEX_BYTES = 40,
    // Three ints 12, curve domain 16, two vertex indexes 8, trim count 4 and tolerance 8 make 48;
    // the second domain is left out because older files lack it.
    BREP_IO_EDGE_BYTES = 48,
    // Eight ints 32, one interval 16, two tolerances 16 and the trim's type data within those ints
    // come to 64 plus the second vertex index's 4, so 68; the later domain, flags and two doubles
    // are not counted.
    BREP_IO_TRIM_BYTES = 68,
    BREP_IO_LOOP_BYTES = 16,
    BREP_IO_FACE_BYTES = 20
};

/* The first library version whose edges and trims carry their domains. */
static const int brep_io_domains_version = 200206180;

// Opens a table's chunk and reads its version and count. On false the chunk is already closed
// again, so a caller must call brep_io_end exactly when this returned true.
static bool brep_io_begin(ON_BinaryArchive &a, int *major, int *minor, int *count,
                          size_t element_bytes, const char *what)
{
    unsigned tc = 0;
    ON__INT64 len = 0;
    if (!a.BeginRead3dmChunk(&tc, &len))
        return false;
    if (tc != TCODE_ANONYMOUS_CHUNK) {
        a.EndRead3dmChunk();
        return a.ArchiveError("ON_Brep %s: chunk 0x%08X in place of an array", what, tc);
    }
    if (!a.Read3dmChunkVersion(major, minor) || !a.ReadCount(count, element_bytes)) {
        a.EndRead3dmChunk();
        return false;
    }
    // A higher minor version is let through, since closing a chunk moves past whatever was left
    // unread in it; another major version may be laid out differently and is refused.
    if (*major != 1) {
        a.EndRead3dmChunk();
        return a.ArchiveError("ON_Brep %s of version %d.%d", what, *major, *minor);
    }
    return true;
}

// The chunk is closed first and ok tested second; the other way round, a failed read would skip
// the close and leave the archive inside the table.
static bool brep_io_end(ON_BinaryArchive &a, bool ok)
{
    return a.EndRead3dmChunk() && ok;
}

/* ---- writing ---- */

template <class A> static bool brep_io_write_geometry(ON_BinaryArchive &a, const A &arr)
{
    // Each slot is a flag, 1 followed by an object or 0 for a null entry. Writing the nulls keeps
    // later entries at their index, which the elements refer to.
    if (!a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0))
        return false;
    bool ok = a.Write3dmChunkVersion(1, 0) && a.WriteInt(arr.Count());
    for (int i = 0; ok && i < arr.Count(); i++) {
        ok = a.WriteInt(arr[i] ? 1 : 0);
        if (ok && arr[i])
            ok = a.WriteObject(arr[i]);
    }
    return a.EndWrite3dmChunk() && ok;
}

// The order of the fields here is the format: brep_io_read_vertices takes them back in the same
// order, and the same holds for the loop and face writers and their readers.
static bool brep_io_write_vertex(ON_BinaryArchive &a, const ON_BrepVertex &v)
{
    return a.WriteInt(v.m_vertex_index) && a.WritePoint(v.point) && a.WriteArray(v.m_ei) &&
           a.WriteDouble(v.m_tolerance);
}

static bool brep_io_write_loop(ON_BinaryArchive &a, const ON_BrepLoop &l)
{
    return a.WriteInt(l.m_loop_index) && a.WriteArray(l.m_ti) && a.WriteInt((int)l.m_type) &&
           a.WriteInt(l.m_fi);
}

static bool brep_io_write_face(ON_BinaryArchive &a, const ON_BrepFace &f)
{
    // The closing 0 fills the place of the material index, which brep_io_read_faces reads and
    // drops.
    return a.WriteInt(f.m_face_index) && a.WriteArray(f.m_li) && a.WriteInt(f.m_si) &&
           a.WriteInt(f.m_bRev ? 1 : 0) && a.WriteInt(0);
}

// Writes the tables in the fixed order that Read expects: 2-D curves, 3-D curves, surfaces,
// vertices, edges, trims, loops, faces. After the first failure ok keeps the later steps from
// writing.
bool ON_Brep::Write(ON_BinaryArchive &a) const
{
    bool ok = a.Write3dmChunkVersion(3, 2) && brep_io_write_geometry(a, m_C2) &&
              brep_io_write_geometry(a, m_C3) && brep_io_write_geometry(a, m_S);

    // Begin is tested apart from the contents so that EndWrite3dmChunk runs for each chunk that
    // was opened, even when an element in it failed, and not for one that was not.
    ok = ok && a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0);
    if (ok) {
        ok = a.Write3dmChunkVersion(1, 0) && a.WriteInt(m_V.Count());
        for (int i = 0; ok && i < m_V.Count(); i++)
            ok = brep_io_write_vertex(a, m_V[i]);
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0);
    if (ok) {
        ok = a.Write3dmChunkVersion(1, 0) && a.WriteInt(m_E.Count());
        for (int i = 0; ok && i < m_E.Count(); i++) {
            const ON_BrepEdge &e = m_E[i];
            // Both domains are written: the part of the 3-D curve in use and the edge's own
            // parameters. The reader decides from the archive's library version, not from this
            // chunk's version, whether the second is there.
            ok = a.WriteInt(e.m_edge_index) && a.WriteInt(e.m_c3i) &&
                 a.WriteInt(e.m_bReversed ? 1 : 0) && a.WriteInterval(e.m_real_curve_domain) &&
                 a.WriteInt(2, e.m_vi) && a.WriteArray(e.m_ti) && a.WriteDouble(e.m_tolerance) &&
                 a.WriteInterval(e.m_this_domain);
        }
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0);
    if (ok) {
        ok = a.Write3dmChunkVersion(1, 0) && a.WriteInt(m_T.Count());
        for (int i = 0; ok && i < m_T.Count(); i++) {
            const ON_BrepTrim &t = m_T[i];
            // The first of the 32 bytes carries m_bReversed and the rest are zero. An edge stores
            // the same flag as an int among its early fields instead.
            unsigned char flags[32];
            std::memset(flags, 0, sizeof flags);
            flags[0] = t.m_bReversed ? 1 : 0;
            // The two unset doubles at the end fill places that brep_io_read_trims reads into
            // legacy and drops.
            ok = a.WriteInt(t.m_trim_index) && a.WriteInt(t.m_c2i) &&
                 a.WriteInterval(t.m_real_curve_domain) && a.WriteInt(t.m_ei) &&
                 a.WriteInt(2, t.m_vi) && a.WriteInt(t.m_bRev3d ? 1 : 0) &&
                 a.WriteInt((int)t.m_type) && a.WriteInt((int)t.m_iso) && a.WriteInt(t.m_li) &&
                 a.WriteDouble(2, t.m_tolerance) && a.WriteInterval(t.m_this_domain) &&
                 a.WriteByte(sizeof flags, flags) && a.WriteDouble(ON_UNSET_VALUE) &&
                 a.WriteDouble(ON_UNSET_VALUE);
        }
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0);
    if (ok) {
        ok = a.Write3dmChunkVersion(1, 0) && a.WriteInt(m_L.Count());
        for (int i = 0; ok && i < m_L.Count(); i++)
            ok = brep_io_write_loop(a, m_L[i]);
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0);
    if (ok) {
        // Version 1.1 announces the face ids. They follow as a block after the last face, not one
        // beside each face, so the reader needs a second loop for them.
        ok = a.Write3dmChunkVersion(1, 1) && a.WriteInt(m_F.Count());
        for (int i = 0; ok && i < m_F.Count(); i++)
            ok = brep_io_write_face(a, m_F[i]);
        for (int i = 0; ok && i < m_F.Count(); i++)
            ok = a.WriteUuid(ON_nil_uuid);
        ok = a.EndWrite3dmChunk() && ok;
    }
    /* the true box for readers that keep it; no meshes */
    ON_BoundingBox box;
    GetBoundingBox(box);
    ok = ok && a.WriteBoundingBox(box);
    // Two chunks, each with a 0 byte per face to say it has no mesh; Read passes over both with
    // SkipChunk.
    for (int m = 0; ok && m < 2; m++) {
        ok = a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0);
        for (int i = 0; ok && i < m_F.Count(); i++)
            ok = a.WriteChar(0);
        ok = a.EndWrite3dmChunk() && ok;
    }
    /* solid flag: 0 leaves the reader to work it out */
    return ok && a.WriteInt(0);
}

/* ---- reading ---- */

template <class A, class T>
static bool brep_io_read_geometry(ON_BinaryArchive &a, A &arr, const char *what)
{
    // The least size of 4 is the flag alone, which is all a null entry takes.
    int major = 0, minor = 0, count = 0;
    if (!brep_io_begin(a, &major, &minor, &count, 4, what))
        return false;
    // ArchiveError returns false, so this form reports the shortage and clears ok in one
    // expression.
    bool ok = arr.Reserve(count) || a.ArchiveError("memory is short for %d %s", count, what);
    for (int i = 0; ok && i < count; i++) {
        int flag = 0;
        ok = a.ReadInt(&flag);
        if (!ok)
            break;
        if (flag == 0) {
            // A null entry is appended like any other, so the entries behind it keep their stored
            // index.
            ok = arr.Append(nullptr);
            continue;
        }
        if (flag != 1) {
            ok = a.ArchiveError("ON_Brep %s[%d] flag %d", what, i, flag);
            break;
        }
        ON_Object *o = nullptr;
        // The archive makes an object of whatever class the file names, and the cast checks that
        // it belongs in this table; a surface among the curves ends the read. An object the table
        // did not take is deleted here, while those already appended are left to Destroy in Read.
        int rc = a.ReadObject(&o);
        T *g = T::Cast(o);
        if (rc != ON_READ_OBJECT_OK || (o && !g)) {
            delete o;
            ok = a.ArchiveError("ON_Brep %s[%d] is not of a known %s class", what, i,
                                T::m_class_id.ClassName());
        } else if (!arr.Append(g)) {
            delete o;
            ok = a.ArchiveError("memory is short for %s", what);
        }
    }
    return brep_io_end(a, ok);
}

static bool brep_io_read_vertices(ON_BinaryArchive &a, ON_BrepVertexArray &v)
{
    int major = 0, minor = 0, count = 0;
    if (!brep_io_begin(a, &major, &minor, &count, BREP_IO_VERTEX_BYTES, "m_V"))
        return false;
    bool ok = v.Reserve(count) || a.ArchiveError("memory is short for %d vertices", count);
    for (int i = 0; ok && i < count; i++) {
        ON_BrepVertex &x = v.AppendNew();
        // The count test comes first: if AppendNew could not add an element, nothing is read into
        // what it returned. It also relies on the table having been empty at the start.
        ok = v.Count() == i + 1 && a.ReadInt(&x.m_vertex_index) && a.ReadPoint(x.point) &&
             a.ReadArray(x.m_ei) && a.ReadDouble(&x.m_tolerance);
    }
    return brep_io_end(a, ok);
}

bool ON_Brep::brep_io_read_edges(ON_BinaryArchive &a)
{
    int major = 0, minor = 0, count = 0;
    if (!brep_io_begin(a, &major, &minor, &count, BREP_IO_EDGE_BYTES, "m_E"))
        return false;
    // Version 0, where the archive gives none, is treated as new enough to carry the domains.
    int v = a.ArchiveOpenNURBSVersion();
    bool domains = v == 0 || v >= brep_io_domains_version;
    bool ok = m_E.Reserve(count) || a.ArchiveError("memory is short for %d edges", count);
    for (int i = 0; ok && i < count; i++) {
        ON_BrepEdge &e = m_E.AppendNew();
        int rev = 0;
        ok = m_E.Count() == i + 1 && a.ReadInt(&e.m_edge_index) && a.ReadInt(&e.m_c3i) &&
             a.ReadInt(&rev) && a.ReadInterval(e.m_real_curve_domain) && a.ReadInt(2, e.m_vi) &&
             a.ReadArray(e.m_ti) && a.ReadDouble(&e.m_tolerance);
        e.m_bReversed = rev != 0;
        // For a file without its own domains the edge takes over the curve's; a newer file
        // overwrites this with the stored value.
        e.m_this_domain = e.m_real_curve_domain;
        if (ok && domains)
            ok = a.ReadInterval(e.m_this_domain);
    }
    return brep_io_end(a, ok);
}

bool ON_Brep::brep_io_read_trims(ON_BinaryArchive &a)
{
    int major = 0, minor = 0, count = 0;
    if (!brep_io_begin(a, &major, &minor, &count, BREP_IO_TRIM_BYTES, "m_T"))
        return false;
    int v = a.ArchiveOpenNURBSVersion();
    bool domains = v == 0 || v >= brep_io_domains_version;
    bool ok = m_T.Reserve(count) || a.ArchiveError("memory is short for %d trims", count);
    for (int i = 0; ok && i < count; i++) {
        ON_BrepTrim &t = m_T.AppendNew();
        int rev3d = 0, type = 0, iso = 0;
        ok = m_T.Count() == i + 1 && a.ReadInt(&t.m_trim_index) && a.ReadInt(&t.m_c2i) &&
             a.ReadInterval(t.m_real_curve_domain) && a.ReadInt(&t.m_ei) && a.ReadInt(2, t.m_vi) &&
             a.ReadInt(&rev3d) && a.ReadInt(&type) && a.ReadInt(&iso) && a.ReadInt(&t.m_li) &&
             a.ReadDouble(2, t.m_tolerance);
        /* the stored index is forced to the element's place */
        t.m_trim_index = i;
        t.m_bRev3d = rev3d != 0;
        // A number outside the enum becomes unknown, or not_iso for the iso flag below, so an odd
        // value in the file costs this detail and not the whole B-rep.
        t.m_type = (type >= 0 && type < ON_BrepTrim::trim_type_count) ? (ON_BrepTrim::TYPE)type
                                                                      : ON_BrepTrim::unknown;
        t.m_iso = (iso >= 0 && iso < ON_BrepTrim::iso_count) ? (ON_BrepTrim::ISO)iso
                                                             : ON_BrepTrim::not_iso;
        t.m_this_domain = t.m_real_curve_domain;
        if (ok && domains) {
            unsigned char flags[32];
            double legacy[2];
            ok = a.ReadInterval(t.m_this_domain) && a.ReadByte(sizeof flags, flags) &&
                 a.ReadDouble(2, legacy);
            // flags is filled only by a successful ReadByte, so ok is tested before its first byte
            // is looked at.
            t.m_bReversed = ok && flags[0] != 0;
        }
    }
    return brep_io_end(a, ok);
}

static bool brep_io_read_loops(ON_BinaryArchive &a, ON_BrepLoopArray &l)
{
    int major = 0, minor = 0, count = 0;
    if (!brep_io_begin(a, &major, &minor, &count, BREP_IO_LOOP_BYTES, "m_L"))
        return false;
    bool ok = l.Reserve(count) || a.ArchiveError("memory is short for %d loops", count);
    for (int i = 0; ok && i < count; i++) {
        ON_BrepLoop &x = l.AppendNew();
        int type = 0;
        // The type goes through an int and a range test, as for trims, before it becomes an enum
        // value.
        ok = l.Count() == i + 1 && a.ReadInt(&x.m_loop_index) && a.ReadArray(x.m_ti) &&
             a.ReadInt(&type) && a.ReadInt(&x.m_fi);
        x.m_type = (type >= 0 && type < ON_BrepLoop::type_count) ? (ON_BrepLoop::TYPE)type
                                                                 : ON_BrepLoop::unknown;
    }
    return brep_io_end(a, ok);
}

static bool brep_io_read_faces(ON_BinaryArchive &a, ON_BrepFaceArray &f)
{
    int major = 0, minor = 0, count = 0;
    if (!brep_io_begin(a, &major, &minor, &count, BREP_IO_FACE_BYTES, "m_F"))
        return false;
    bool ok = f.Reserve(count) || a.ArchiveError("memory is short for %d faces", count);
    for (int i = 0; ok && i < count; i++) {
        ON_BrepFace &x = f.AppendNew();
        int rev = 0, material = 0;
        ok = f.Count() == i + 1 && a.ReadInt(&x.m_face_index) && a.ReadArray(x.m_li) &&
             a.ReadInt(&x.m_si) && a.ReadInt(&rev) && a.ReadInt(&material);
        x.m_bRev = rev != 0;
    }
    /* the face ids (1.1 on) and colours (1.2 on) are not kept */
    if (ok && minor >= 1) {
        // The ids are read one by one and dropped; in a 1.2 chunk the colours behind them are left
        // for the closing of the chunk to pass over.
        for (int i = 0; ok && i < count; i++) {
            ON_UUID id;
            ok = a.ReadUuid(id);
        }
    }
    return brep_io_end(a, ok);
}

/* i names an entry of a table of n, or is -1 where none is allowed. */
static bool brep_io_index_ok(int i, int n, bool none_ok)
{
    // For a table of 4, indexes 0 to 3 pass, 4 and -2 fail, and -1 passes only where none_ok is
    // set.
    return (i >= 0 && i < n) || (none_ok && i == -1);
}

// A list may not hold -1: an entry in it stands for a real element, and brep_io_boxes uses such
// entries as subscripts without a further test.
static bool brep_io_list_ok(const ON_SimpleArray<int> &l, int n)
{
    for (int k = 0; k < l.Count(); k++)
        if (!brep_io_index_ok(l[k], n, false))
            return false;
    return true;
}

/* Every index names an entry; the first that does not is reported. */
static bool brep_io_indexes_ok(const ON_Brep &b, ON_BinaryArchive &a)
{
    const int nv = b.m_V.Count(), ne = b.m_E.Count(), nt = b.m_T.Count();
    const int nl = b.m_L.Count(), nf = b.m_F.Count();
    for (int i = 0; i < nv; i++)
        if (!brep_io_list_ok(b.m_V[i].m_ei, ne))
            return a.ArchiveError("ON_Brep.m_V[%d] names an edge out of range", i);
    // An edge may lack a curve or an end vertex, so those may be -1, unlike the entries of its
    // trim list.
    for (int i = 0; i < ne; i++) {
        const ON_BrepEdge &e = b.m_E[i];
        if (!brep_io_index_ok(e.m_c3i, b.m_C3.Count(), true) ||
            !brep_io_index_ok(e.m_vi[0], nv, true) || !brep_io_index_ok(e.m_vi[1], nv, true) ||
            !brep_io_list_ok(e.m_ti, nt))
            return a.ArchiveError("ON_Brep.m_E[%d] has an index out of range", i);
    }
    for (int i = 0; i < nt; i++) {
        const ON_BrepTrim &t = b.m_T[i];
        if (!brep_io_index_ok(t.m_c2i, b.m_C2.Count(), true) ||
            !brep_io_index_ok(t.m_ei, ne, true) || !brep_io_index_ok(t.m_vi[0], nv, true) ||
            !brep_io_index_ok(t.m_vi[1], nv, true) || !brep_io_index_ok(t.m_li, nl, true))
            return a.ArchiveError("ON_Brep.m_T[%d] has an index out of range", i);
    }
    for (int i = 0; i < nl; i++)
        if (!brep_io_list_ok(b.m_L[i].m_ti, nt) || !brep_io_index_ok(b.m_L[i].m_fi, nf, true))
            return a.ArchiveError("ON_Brep.m_L[%d] has an index out of range", i);
    for (int i = 0; i < nf; i++)
        if (!brep_io_list_ok(b.m_F[i].m_li, nl) ||
            !brep_io_index_ok(b.m_F[i].m_si, b.m_S.Count(), true))
            return a.ArchiveError("ON_Brep.m_F[%d] has an index out of range", i);
    return true;
}

/* Trim and loop boxes in parameters, which files do not hold. */
static void brep_io_boxes(ON_Brep &b)
{
    // Trims come first because the loop boxes below are unions of theirs. A trim without a curve
    // keeps an empty box, which the unions leave out.
    for (int i = 0; i < b.m_T.Count(); i++) {
        ON_BrepTrim &t = b.m_T[i];
        t.m_pbox = ON_BoundingBox();
        if (t.ProxyCurve())
            t.GetBoundingBox(t.m_pbox);
    }
    for (int i = 0; i < b.m_L.Count(); i++) {
        ON_BrepLoop &l = b.m_L[i];
        l.m_pbox = ON_BoundingBox();
        for (int k = 0; k < l.m_ti.Count(); k++) {
            const ON_BoundingBox &tb = b.m_T[l.m_ti[k]].m_pbox;
            if (tb.IsValid())
                l.m_pbox.Union(tb);
        }
    }
}

bool ON_Brep::Read(ON_BinaryArchive &a)
{
    // Emptying the B-rep first means that even the early returns below leave it empty, and the
    // readers can count on tables that start at zero.
    Destroy();
    int major = 0, minor = 0;
    if (!a.Read3dmChunkVersion(&major, &minor))
        return false;
    if (major != 3)
        return a.ArchiveError("ON_Brep class data of version %d.%d", major, minor);
    // The order is that of the file, and the chain stops at the first table that fails.
    bool ok = brep_io_read_geometry<ON_CurveArray, ON_Curve>(a, m_C2, "m_C2") &&
              brep_io_read_geometry<ON_CurveArray, ON_Curve>(a, m_C3, "m_C3") &&
              brep_io_read_geometry<ON_SurfaceArray, ON_Surface>(a, m_S, "m_S") &&
              brep_io_read_vertices(a, m_V) && brep_io_read_edges(a) && brep_io_read_trims(a) &&
              brep_io_read_loops(a, m_L) && brep_io_read_faces(a, m_F);
    // The stored box is read only to get past it.
    ON_BoundingBox stored;
    ok = ok && a.ReadBoundingBox(stored);
    /* face meshes are skipped whole, never inflated */
    if (ok && minor >= 1)
        ok = a.SkipChunk() && a.SkipChunk();
    // A 3.0 file ends after the box, 3.1 adds the two mesh chunks and 3.2 the solid flag, so each
    // part is read only when minor says it is there. The flag's value is not used.
    if (ok && minor >= 2) {
        int solid = 0;
        ok = a.ReadInt(&solid);
    }
    // The indexes are checked before RelinkElements and brep_io_boxes, which follow them into the
    // tables; one bad index discards the whole B-rep.
    ok = ok && brep_io_indexes_ok(*this, a);
    if (!ok) {
        Destroy();
        return false;
    }
    RelinkElements();
    brep_io_boxes(*this);
    return true;
}

} // namespace kon
