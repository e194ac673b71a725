/*
 * kon_archive.cpp: ON_BinaryArchive's chunks (headers, lengths patched on
 * close, CRC-32 over a chunk's own bytes) and its little-endian values.
 *
 * Invariant: header bytes and CRC words go through the raw calls and so
 * count in no CRC; every body byte goes through WriteByte / ReadByte and
 * counts in the innermost chunk's CRC only.  A read never passes the
 * innermost chunk's data limit (its body end less its CRC word).
 */
#include "nurbs/kon_archive.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <zlib.h>

#include "nurbs/kon_arc.h"
#include "nurbs/kon_base.h"
#include "nurbs/kon_bbox.h"
#include "nurbs/kon_circle.h"
#include "nurbs/kon_line.h"
#include "nurbs/kon_plane.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

// Reads and writes a binary stream of nested, typed chunks and the values inside them, in a byte
// order that does not depend on the machine. A fixed stack of open chunks is the shared state:
// opening pushes an entry, closing pops it, and the top entry bounds each read and gathers the
// checksum. Compound values are built from points, vectors, doubles and ints, which all end in the
// byte calls. Begin and end calls must pair up, and a value must be read in the order it was
// written. Failures return false, many with a message to the error log.
const ON_UUID ON_nil_uuid = { 0, 0, 0, { 0, 0, 0, 0, 0, 0, 0, 0 } };

bool ON_UuidIsNil(const ON_UUID &id)
{
    return id == ON_nil_uuid;
}

bool operator==(const ON_UUID &a, const ON_UUID &b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, 8) == 0;
}

bool operator!=(const ON_UUID &a, const ON_UUID &b)
{
    return !(a == b);
}

/* Short chunks whose datum is unsigned. */
static bool archive_unsigned_short_value(unsigned tc)
{
    // For these codes the stored word 0xFFFFFFFF is read as 4294967295; for other short chunks it
    // is read as -1. BeginRead3dmChunk and PeekAt3dmChunkType both ask here, so that they report
    // the same value.
    return tc == 0x80400001u || tc == 0x80400006u || tc == 0xA0000026u || tc == 0x82000071u;
}

static void archive_put_u32(unsigned char *b, std::uint32_t v)
{
    // Shifts fix the order whatever the host's own: 0x01020304 is stored as the bytes 04 03 02 01.
    b[0] = (unsigned char)v;
    b[1] = (unsigned char)(v >> 8);
    b[2] = (unsigned char)(v >> 16);
    b[3] = (unsigned char)(v >> 24);
}

static std::uint32_t archive_get_u32(const unsigned char *b)
{
    return (std::uint32_t)b[0] | ((std::uint32_t)b[1] << 8) | ((std::uint32_t)b[2] << 16) |
           ((std::uint32_t)b[3] << 24);
}

ON_BinaryArchive::ON_BinaryArchive(int mode) : m_mode(mode)
{
    std::memset(m_chunk, 0, sizeof m_chunk);
}

ON_BinaryArchive::~ON_BinaryArchive() = default;

bool ON_BinaryArchive::LoadUserDataApplication(ON_UUID)
{
    return false;
}

bool ON_BinaryArchive::ReadMode() const
{
    return m_mode == ON::on_read3dm;
}

bool ON_BinaryArchive::WriteMode() const
{
    return m_mode == ON::on_write3dm;
}

// The result is false with or without a log, so callers can report and fail in one return
// statement.
bool ON_BinaryArchive::ArchiveError(const char *format, ...)
{
    if (m_error_log) {
        va_list ap;
        va_start(ap, format);
        m_error_log->Print("3dm archive: ");
        m_error_log->PrintV(format, ap);
        m_error_log->Print("\n");
        va_end(ap);
    }
    return false;
}

ON_BinaryArchive::archive_chunk *ON_BinaryArchive::archive_top()
{
    return m_depth > 0 ? &m_chunk[m_depth - 1] : nullptr;
}

const ON_BinaryArchive::archive_chunk *ON_BinaryArchive::archive_top() const
{
    return m_depth > 0 ? &m_chunk[m_depth - 1] : nullptr;
}

size_t ON_BinaryArchive::archive_data_limit() const
{
    const archive_chunk *c = archive_top();
    if (!c)
        return SIZE_MAX;
    // With a checksum and a body ending at 100, data may be read up to 96. A short chunk has an
    // empty body, so nothing can be read inside it.
    return c->body_end - (c->do_crc ? 4 : 0);
}

size_t ON_BinaryArchive::BytesLeftInChunk() const
{
    if (m_depth == 0)
        return SIZE_MAX;
    size_t limit = archive_data_limit(), pos = CurrentPosition();
    // A position beyond the limit counts as nothing left; a plain subtraction would wrap to a huge
    // size.
    return pos < limit ? limit - pos : 0;
}

bool ON_BinaryArchive::archive_raw_write(size_t count, const void *p)
{
    if (!WriteMode())
        return false;
    return count == 0 || Write(count, p) == count;
}

bool ON_BinaryArchive::archive_raw_read(size_t count, void *p)
{
    if (!ReadMode())
        return false;
    // The message may use the top chunk without a test: with no chunk open the bytes left are
    // SIZE_MAX, which no count exceeds.
    if (count > BytesLeftInChunk())
        return ArchiveError("a value runs past the end of chunk 0x%08X", archive_top()->typecode);
    if (count > 0 && Read(count, p) != count)
        return ArchiveError("the stream ends inside a value");
    return true;
}

bool ON_BinaryArchive::WriteByte(size_t count, const void *p)
{
    if (!archive_raw_write(count, p))
        return false;
    archive_chunk *c = archive_top();
    // Bytes enter the sum after they were written successfully. A nested chunk's bytes go to its
    // own sum, and the enclosing chunk's sum resumes once it is closed. ReadByte follows the same
    // rule, so both sides arrive at the same value.
    if (c && c->do_crc && count > 0)
        c->crc = (ON__UINT32)crc32(c->crc, (const Bytef *)p, (uInt)count);
    return true;
}

bool ON_BinaryArchive::ReadByte(size_t count, void *p)
{
    if (!archive_raw_read(count, p))
        return false;
    archive_chunk *c = archive_top();
    if (c && c->do_crc && count > 0)
        c->crc = (ON__UINT32)crc32(c->crc, (const Bytef *)p, (uInt)count);
    return true;
}

/* ---- chunks ---- */

bool ON_BinaryArchive::BeginWrite3dmChunk(unsigned typecode, ON__INT64 value)
{
    if (!WriteMode())
        return false;
    if (m_depth >= kMaxDepth)
        return ArchiveError("chunks nest too deeply");
    unsigned char h[8];
    archive_put_u32(h, typecode);
    // A short chunk carries its value in the header, cut to 32 bits. For a long one this word is a
    // zero that EndWrite3dmChunk replaces with the length, whatever value was passed.
    archive_put_u32(h + 4, (typecode & TCODE_SHORT) ? (std::uint32_t)value : 0u);
    size_t at = CurrentPosition();
    if (!archive_raw_write(8, h))
        return ArchiveError("cannot write a chunk header");
    archive_chunk &c = m_chunk[m_depth++];
    c.typecode = typecode;
    c.value = value;
    c.value_offset = at + 4;
    c.body_start = at + 8;
    c.body_end = at + 8;
    c.do_crc = !(typecode & TCODE_SHORT) && (typecode & TCODE_CRC);
    c.crc = 0;
    return true;
}

bool ON_BinaryArchive::BeginWrite3dmChunk(unsigned typecode, int major_version, int minor_version)
{
    if (!BeginWrite3dmChunk(typecode, 0))
        return false;
    if (!WriteInt(major_version) || !WriteInt(minor_version)) {
        // The header is already out and the chunk is on the stack, so it is closed here to keep
        // the depth balanced for the caller.
        EndWrite3dmChunk();
        return false;
    }
    return true;
}

bool ON_BinaryArchive::EndWrite3dmChunk()
{
    archive_chunk *c = archive_top();
    if (!c || !WriteMode())
        return false;
    // Popping lowers the depth and leaves the entry in the array, so c can still be used until
    // another chunk is opened.
    m_depth--;
    if (c->typecode & TCODE_SHORT)
        return true;
    unsigned char b[4];
    if (c->do_crc) {
        archive_put_u32(b, c->crc);
        if (!archive_raw_write(4, b))
            return false;
    }
    // The end is taken after the checksum word, so the length includes it: 10 data bytes with a
    // checksum are recorded as 14.
    size_t end = CurrentPosition();
    size_t length = end - c->body_start;
    if (length > 0xFFFFFFFFu)
        return ArchiveError("chunk 0x%08X is too long for a version 4 archive", c->typecode);
    archive_put_u32(b, (std::uint32_t)length);
    // The last seek returns to the end of the chunk; without it the next write would land on the
    // body just finished.
    if (!SeekFromStart(c->value_offset) || !archive_raw_write(4, b) || !SeekFromStart(end))
        return ArchiveError("cannot patch the length of chunk 0x%08X", c->typecode);
    return true;
}

bool ON_BinaryArchive::BeginRead3dmChunk(unsigned *typecode, ON__INT64 *value)
{
    if (!ReadMode())
        return false;
    if (m_depth >= kMaxDepth)
        return ArchiveError("chunks nest too deeply");
    unsigned char h[8];
    size_t at = CurrentPosition();
    if (!archive_raw_read(8, h))
        return false;
    unsigned tc = archive_get_u32(h);
    std::uint32_t raw = archive_get_u32(h + 4);
    ON__INT64 v;
    size_t end = at + 8;
    if (tc & TCODE_SHORT) {
        v = archive_unsigned_short_value(tc) ? (ON__INT64)raw : (ON__INT64)(std::int32_t)raw;
    } else {
        v = (ON__INT64)raw;
        // A header at offset 100 with length 20 gives a body from 108 to 128.
        end = at + 8 + (size_t)raw;
        if (m_depth > 0) {
            // The enclosing limit leaves out that chunk's checksum word, so a nested chunk may not
            // reach into it.
            if (end > archive_data_limit())
                return ArchiveError("chunk 0x%08X runs past its enclosing chunk", tc);
        } else {
            /* outside every chunk: the body must exist in the stream */
            bool there = SeekFromStart(end);
            // The seek back stands first in the condition so that it runs even when the seek to
            // the end has failed.
            if (!SeekFromStart(at + 8) || !there)
                return ArchiveError("chunk 0x%08X runs past the end of the stream", tc);
        }
        // With fewer than 4 bytes the data limit would lie before the start of the body.
        if ((tc & TCODE_CRC) && raw < 4)
            return ArchiveError("chunk 0x%08X is too short for its CRC", tc);
    }
    // The entry is pushed after all the checks, so a failed call leaves nothing for the caller to
    // close.
    archive_chunk &c = m_chunk[m_depth++];
    c.typecode = tc;
    c.value = v;
    c.value_offset = at + 4;
    c.body_start = at + 8;
    c.body_end = end;
    c.do_crc = !(tc & TCODE_SHORT) && (tc & TCODE_CRC);
    c.crc = 0;
    if (typecode)
        *typecode = tc;
    if (value)
        *value = v;
    return true;
}

bool ON_BinaryArchive::BeginRead3dmChunk(unsigned typecode, int *major_version, int *minor_version)
{
    unsigned tc = 0;
    ON__INT64 v = 0;
    if (!BeginRead3dmChunk(&tc, &v))
        return false;
    int major = 0, minor = 0;
    // Two version ints need 8 bytes. The tests run from left to right, so nothing is read from a
    // chunk of the wrong type or from a short one.
    bool ok = tc == typecode && !(tc & TCODE_SHORT) && v >= 8 && ReadInt(&major) &&
              ReadInt(&minor) && major >= 1 && minor >= 0;
    if (!ok) {
        // The chunk is closed before the error is returned, since the caller will not call
        // EndRead3dmChunk after a failure. The version outputs are left untouched.
        EndRead3dmChunk();
        return ArchiveError("chunk 0x%08X is not a versioned chunk 0x%08X", tc, typecode);
    }
    *major_version = major;
    *minor_version = minor;
    return true;
}

bool ON_BinaryArchive::EndRead3dmChunk()
{
    archive_chunk *c = archive_top();
    if (!c || !ReadMode())
        return false;
    m_depth--;
    if (c->typecode & TCODE_SHORT)
        return true;
    size_t pos = CurrentPosition();
    bool ok = true;
    // The checksum is compared when the reader stopped exactly in front of it, that is, after
    // reading all the data. Stopping earlier leads to the branch below, which moves to the end of
    // the chunk without a comparison.
    if (c->do_crc && pos + 4 == c->body_end) {
        unsigned char b[4];
        if (Read(4, b) != 4)
            return ArchiveError("the stream ends inside the CRC of chunk 0x%08X", c->typecode);
        if (archive_get_u32(b) != c->crc) {
            // A mismatch makes the call return false, yet the chunk is closed and the position is
            // at its end, so the caller can count the damage and read on.
            m_bad_crc_count++;
            ok = ArchiveError("CRC mismatch in chunk 0x%08X at offset %zu", c->typecode,
                              c->body_start - 8);
        }
    } else if (pos != c->body_end) {
        if (pos > c->body_end || !SeekFromStart(c->body_end))
            return ArchiveError("cannot skip to the end of chunk 0x%08X", c->typecode);
    }
    return ok;
}

bool ON_BinaryArchive::PeekAt3dmChunkType(unsigned *typecode, ON__INT64 *value)
{
    // Too few bytes for a header gives false without a message, which lets a caller use this to
    // find the end of the enclosing chunk.
    if (!ReadMode() || BytesLeftInChunk() < 8)
        return false;
    size_t at = CurrentPosition();
    unsigned char h[8];
    // The header is read past the checksum code and the position is put back, so a peek does not
    // alter the enclosing chunk's sum.
    if (Read(8, h) != 8) {
        SeekFromStart(at);
        return false;
    }
    if (!SeekFromStart(at))
        return false;
    unsigned tc = archive_get_u32(h);
    std::uint32_t raw = archive_get_u32(h + 4);
    if (typecode)
        *typecode = tc;
    if (value)
        *value = ((tc & TCODE_SHORT) && !archive_unsigned_short_value(tc))
                     ? (ON__INT64)(std::int32_t)raw
                     : (ON__INT64)raw;
    return true;
}

bool ON_BinaryArchive::SkipChunk()
{
    if (!BeginRead3dmChunk((unsigned *)nullptr, (ON__INT64 *)nullptr))
        return false;
    archive_chunk *c = archive_top();
    /* a skipped chunk is not read to its end, so its CRC goes unchecked */
    if (!(c->typecode & TCODE_SHORT) && !SeekFromStart(c->body_end)) {
        // The entry is dropped here too, so the depth is the same after a failed seek as after a
        // successful skip.
        m_depth--;
        return ArchiveError("cannot skip chunk 0x%08X", c->typecode);
    }
    m_depth--;
    return true;
}

bool ON_BinaryArchive::Write3dmChunkVersion(int major_version, int minor_version)
{
    if (major_version < 0 || major_version > 15 || minor_version < 0 || minor_version > 15)
        return false;
    // Each number gets four bits, hence the limit of 15: version 1.2 is stored as 18, and
    // Read3dmChunkVersion splits that into 1 and 2.
    return WriteChar((unsigned char)(major_version * 16 + minor_version));
}

bool ON_BinaryArchive::Read3dmChunkVersion(int *major_version, int *minor_version)
{
    unsigned char c = 0;
    if (!ReadChar(&c))
        return false;
    *major_version = c >> 4;
    *minor_version = c & 15;
    return true;
}

/* ---- values ---- */

bool ON_BinaryArchive::WriteChar(unsigned char c)
{
    return WriteByte(1, &c);
}

bool ON_BinaryArchive::ReadChar(unsigned char *c)
{
    return ReadByte(1, c);
}

bool ON_BinaryArchive::WriteBool(bool b)
{
    return WriteChar(b ? 1 : 0);
}

bool ON_BinaryArchive::ReadBool(bool *b)
{
    unsigned char c = 0;
    if (!ReadChar(&c))
        return false;
    // Values other than 0 and 1 are refused instead of being taken as true, which helps to reveal
    // a reader that is out of step.
    if (c > 1)
        return ArchiveError("a boolean holds %u", (unsigned)c);
    *b = c != 0;
    return true;
}

bool ON_BinaryArchive::WriteShort(short s)
{
    // The conversion to unsigned makes the shift work on the plain bit pattern: -2 is stored as FE
    // FF.
    unsigned char b[2] = { (unsigned char)s, (unsigned char)((unsigned short)s >> 8) };
    return WriteByte(2, b);
}

bool ON_BinaryArchive::ReadShort(short *s)
{
    unsigned char b[2];
    if (!ReadByte(2, b))
        return false;
    *s = (short)(unsigned short)(b[0] | (b[1] << 8));
    return true;
}

bool ON_BinaryArchive::WriteInt32(size_t count, const std::int32_t *p)
{
    unsigned char buf[256];
    while (count > 0) {
        // Blocks of 64 ints fill the 256-byte buffer exactly; a change to one number needs the
        // other changed as well.
        size_t n = count < 64 ? count : 64;
        for (size_t i = 0; i < n; i++)
            archive_put_u32(buf + 4 * i, (std::uint32_t)p[i]);
        if (!WriteByte(4 * n, buf))
            return false;
        p += n;
        count -= n;
    }
    return true;
}

bool ON_BinaryArchive::ReadInt32(size_t count, std::int32_t *p)
{
    // The whole array is checked before its first byte is read. Dividing the bytes left avoids the
    // overflow that 4 * count could have.
    if (count > BytesLeftInChunk() / 4)
        return ArchiveError("an int array runs past its chunk");
    unsigned char buf[256];
    while (count > 0) {
        size_t n = count < 64 ? count : 64;
        if (!ReadByte(4 * n, buf))
            return false;
        for (size_t i = 0; i < n; i++)
            p[i] = (std::int32_t)archive_get_u32(buf + 4 * i);
        p += n;
        count -= n;
    }
    return true;
}

bool ON_BinaryArchive::WriteInt(size_t count, const int *p)
{
    static_assert(sizeof(int) == 4, "3dm ints are 4 bytes");
    return WriteInt32(count, (const std::int32_t *)p);
}

bool ON_BinaryArchive::ReadInt(size_t count, int *p)
{
    return ReadInt32(count, (std::int32_t *)p);
}

bool ON_BinaryArchive::WriteInt(int i)
{
    return WriteInt(1, &i);
}

bool ON_BinaryArchive::ReadInt(int *i)
{
    return ReadInt(1, i);
}

bool ON_BinaryArchive::WriteDouble(size_t count, const double *p)
{
    unsigned char buf[512];
    while (count > 0) {
        size_t n = count < 64 ? count : 64;
        for (size_t i = 0; i < n; i++) {
            std::uint64_t u;
            // The bits are copied unchanged, so NaN payloads and negative zero are kept. The low
            // half goes first: 1.0 is stored as six zero bytes followed by F0 3F.
            std::memcpy(&u, p + i, 8);
            archive_put_u32(buf + 8 * i, (std::uint32_t)u);
            archive_put_u32(buf + 8 * i + 4, (std::uint32_t)(u >> 32));
        }
        if (!WriteByte(8 * n, buf))
            return false;
        p += n;
        count -= n;
    }
    return true;
}

bool ON_BinaryArchive::ReadDouble(size_t count, double *p)
{
    // Ten doubles need 80 bytes left; with 79 the division gives 9 and the read is refused before
    // p is touched.
    if (count > BytesLeftInChunk() / 8)
        return ArchiveError("a double array runs past its chunk");
    unsigned char buf[512];
    while (count > 0) {
        size_t n = count < 64 ? count : 64;
        if (!ReadByte(8 * n, buf))
            return false;
        for (size_t i = 0; i < n; i++) {
            std::uint64_t u = (std::uint64_t)archive_get_u32(buf + 8 * i) |
                              ((std::uint64_t)archive_get_u32(buf + 8 * i + 4) << 32);
            std::memcpy(p + i, &u, 8);
        }
        p += n;
        count -= n;
    }
    return true;
}

bool ON_BinaryArchive::WriteDouble(double d)
{
    return WriteDouble(1, &d);
}

bool ON_BinaryArchive::ReadDouble(double *d)
{
    return ReadDouble(1, d);
}

bool ON_BinaryArchive::WriteColor(unsigned int rgba)
{
    unsigned char b[4];
    archive_put_u32(b, rgba);
    return WriteByte(4, b);
}

bool ON_BinaryArchive::ReadColor(unsigned int *rgba)
{
    unsigned char b[4];
    if (!ReadByte(4, b))
        return false;
    *rgba = archive_get_u32(b);
    return true;
}

bool ON_BinaryArchive::WriteUuid(const ON_UUID &id)
{
    unsigned char b[16];
    // The first three fields are stored low byte first, while the last eight bytes keep their
    // order. A plain copy of the struct would depend on the machine.
    archive_put_u32(b, id.Data1);
    b[4] = (unsigned char)id.Data2;
    b[5] = (unsigned char)(id.Data2 >> 8);
    b[6] = (unsigned char)id.Data3;
    b[7] = (unsigned char)(id.Data3 >> 8);
    std::memcpy(b + 8, id.Data4, 8);
    return WriteByte(16, b);
}

bool ON_BinaryArchive::ReadUuid(ON_UUID &id)
{
    unsigned char b[16];
    if (!ReadByte(16, b))
        return false;
    id.Data1 = archive_get_u32(b);
    id.Data2 = (std::uint16_t)(b[4] | (b[5] << 8));
    id.Data3 = (std::uint16_t)(b[6] | (b[7] << 8));
    std::memcpy(id.Data4, b + 8, 8);
    return true;
}

bool ON_BinaryArchive::WritePoint(const ON_2dPoint &p)
{
    double d[2] = { p.x, p.y };
    return WriteDouble(2, d);
}

bool ON_BinaryArchive::ReadPoint(ON_2dPoint &p)
{
    double d[2];
    if (!ReadDouble(2, d))
        return false;
    // The point is assigned after both numbers have arrived, so a failed read leaves the caller's
    // value as it was.
    p = ON_2dPoint(d[0], d[1]);
    return true;
}

bool ON_BinaryArchive::WritePoint(const ON_3dPoint &p)
{
    double d[3] = { p.x, p.y, p.z };
    return WriteDouble(3, d);
}

bool ON_BinaryArchive::ReadPoint(ON_3dPoint &p)
{
    double d[3];
    if (!ReadDouble(3, d))
        return false;
    p = ON_3dPoint(d[0], d[1], d[2]);
    return true;
}

bool ON_BinaryArchive::WritePoint(const ON_4dPoint &p)
{
    double d[4] = { p.x, p.y, p.z, p.w };
    return WriteDouble(4, d);
}

bool ON_BinaryArchive::ReadPoint(ON_4dPoint &p)
{
    double d[4];
    if (!ReadDouble(4, d))
        return false;
    p = ON_4dPoint(d[0], d[1], d[2], d[3]);
    return true;
}

bool ON_BinaryArchive::WriteVector(const ON_3dVector &v)
{
    double d[3] = { v.x, v.y, v.z };
    return WriteDouble(3, d);
}

bool ON_BinaryArchive::ReadVector(ON_3dVector &v)
{
    double d[3];
    if (!ReadDouble(3, d))
        return false;
    v = ON_3dVector(d[0], d[1], d[2]);
    return true;
}

bool ON_BinaryArchive::WriteInterval(const ON_Interval &t)
{
    double d[2] = { t[0], t[1] };
    return WriteDouble(2, d);
}

bool ON_BinaryArchive::ReadInterval(ON_Interval &t)
{
    double d[2];
    if (!ReadDouble(2, d))
        return false;
    t = ON_Interval(d[0], d[1]);
    return true;
}

bool ON_BinaryArchive::WriteBoundingBox(const ON_BoundingBox &b)
{
    return WritePoint(b.m_min) && WritePoint(b.m_max);
}

bool ON_BinaryArchive::ReadBoundingBox(ON_BoundingBox &b)
{
    // The corners are filled one after the other, so a failure at the second leaves b with a new
    // minimum and its old maximum.
    return ReadPoint(b.m_min) && ReadPoint(b.m_max);
}

bool ON_BinaryArchive::WriteLine(const ON_Line &l)
{
    return WritePoint(l.from) && WritePoint(l.to);
}

bool ON_BinaryArchive::ReadLine(ON_Line &l)
{
    return ReadPoint(l.from) && ReadPoint(l.to);
}

bool ON_BinaryArchive::WritePlane(const ON_Plane &p)
{
    // The record is 16 doubles, or 128 bytes: origin, three axes and the four equation terms.
    // ReadPlane takes the equation from the stream and does not derive it from the axes.
    return WritePoint(p.origin) && WriteVector(p.xaxis) && WriteVector(p.yaxis) &&
           WriteVector(p.zaxis) && WriteDouble(4, p.plane_equation);
}

bool ON_BinaryArchive::ReadPlane(ON_Plane &p)
{
    return ReadPoint(p.origin) && ReadVector(p.xaxis) && ReadVector(p.yaxis) &&
           ReadVector(p.zaxis) && ReadDouble(4, p.plane_equation);
}

bool ON_BinaryArchive::WriteCircle(const ON_Circle &c)
{
    /* the points at angles 0, pi/2 and pi follow for older readers */
    const ON_Plane &pl = c.plane;
    // These points add 72 bytes to the plane's 128 and the radius's 8, so a circle takes 208
    // bytes.
    ON_3dPoint p0 = pl.origin + c.radius * pl.xaxis;
    ON_3dPoint p1 = pl.origin + c.radius * pl.yaxis;
    ON_3dPoint p2 = pl.origin - c.radius * pl.xaxis;
    return WritePlane(c.plane) && WriteDouble(c.radius) && WritePoint(p0) && WritePoint(p1) &&
           WritePoint(p2);
}

bool ON_BinaryArchive::ReadCircle(ON_Circle &c)
{
    // The three points must be read to reach the next value, but plane and radius alone define the
    // circle.
    ON_3dPoint skip;
    return ReadPlane(c.plane) && ReadDouble(&c.radius) && ReadPoint(skip) && ReadPoint(skip) &&
           ReadPoint(skip);
}

bool ON_BinaryArchive::WriteArc(const ON_Arc &a)
{
    // The arc is passed as its circle part, and the angle interval adds 16 bytes for 224 in all.
    // The interval keeps its stored order, so a clockwise arc stays clockwise.
    return WriteCircle(a) && WriteInterval(a.m_angle);
}

bool ON_BinaryArchive::ReadArc(ON_Arc &a)
{
    return ReadCircle(a) && ReadInterval(a.m_angle);
}

bool ON_BinaryArchive::WriteXform(const ON_Xform &x)
{
    // The sixteen doubles are taken from the matrix in memory order, row by row.
    return WriteDouble(16, &x.m_xform[0][0]);
}

bool ON_BinaryArchive::ReadXform(ON_Xform &x)
{
    return ReadDouble(16, &x.m_xform[0][0]);
}

bool ON_BinaryArchive::WriteTime(const struct tm &t)
{
    int v[8] = {
        t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday
    };
    return WriteInt(8, v);
}

bool ON_BinaryArchive::ReadTime(struct tm &t)
{
    int v[8];
    if (!ReadInt(8, v))
        return false;
    // The limits are inclusive, so a seconds field of 60, a leap second, is accepted.
    static const int hi[8] = { 60, 60, 24, 31, 12, 0x7fffffff, 7, 366 };
    for (int i = 0; i < 8; i++)
        if (v[i] < 0 || v[i] > hi[i])
            return ArchiveError("a time field holds %d", v[i]);
    // Clearing first gives the fields that are not stored, such as tm_isdst, a defined value of
    // zero.
    std::memset(&t, 0, sizeof t);
    t.tm_sec = v[0];
    t.tm_min = v[1];
    t.tm_hour = v[2];
    t.tm_mday = v[3];
    t.tm_mon = v[4];
    t.tm_year = v[5];
    t.tm_wday = v[6];
    t.tm_yday = v[7];
    return true;
}

/* The count of a stored string: bits 24-27 mark impossible sizes. */
bool ON_BinaryArchive::ReadCount(int *count, size_t element_size)
{
    int n = 0;
    if (!ReadInt(&n))
        return false;
    if (n < 0)
        return ArchiveError("a count is negative (%d)", n);
    // This bounds the memory a caller will ask for: with 100 bytes left and 24-byte elements, at
    // most 4 are accepted. An element size of 0 turns the test off, and outside every chunk the
    // limit is practically none.
    if (element_size > 0 && (size_t)n > BytesLeftInChunk() / element_size)
        return ArchiveError("a count of %d runs past its chunk", n);
    *count = n;
    return true;
}

bool ON_BinaryArchive::WriteString(const ON_String &s)
{
    int n = s.Length();
    if (n == 0)
        return WriteInt(0);
    // The count includes the closing zero: "abc" is stored as 4 and four bytes. An empty string is
    // a count of 0 with no bytes after it.
    return WriteInt(n + 1) && WriteByte((size_t)n + 1, s.Array());
}

bool ON_BinaryArchive::ReadString(ON_String &s)
{
    s.Empty();
    int n = 0;
    if (!ReadCount(&n, 1))
        return false;
    if (n & 0x0F000000)
        return ArchiveError("a string count is impossibly large");
    char buf[256];
    bool ended = false;
    while (n > 0) {
        int k = n < (int)sizeof buf ? n : (int)sizeof buf;
        if (!ReadByte((size_t)k, buf))
            return false;
        n -= k;
        // The remaining bytes are still read after the text has ended, because the next value
        // starts after the full count.
        if (ended)
            continue;
        /* the text ends at its first zero, as C strings do */
        int len = (int)strnlen(buf, (size_t)k);
        // A zero inside the block makes len smaller than k; a block without one is appended whole
        // and the text goes on in the next.
        ended = len < k;
        if (len > 0 && !s.Append(buf, len))
            return ArchiveError("memory is short for a string");
    }
    return true;
}

bool ON_BinaryArchive::WriteString(const ON_wString &s)
{
    const wchar_t *w = s.Array();
    int n = s.Length();
    if (n == 0)
        return WriteInt(0);
    /* UTF-16: code points above the basic plane take two units */
    int units = 1;
    // This count must agree with what the loop below emits, or the reader would lose its place.
    // Where wchar_t has 16 bits, a surrogate pair is already two elements and counts as two.
    for (int i = 0; i < n; i++)
        units += ((std::uint32_t)w[i] > 0xFFFF && (std::uint32_t)w[i] <= 0x10FFFF) ? 2 : 1;
    if (!WriteInt(units))
        return false;
    unsigned char buf[256];
    int k = 0;
    for (int i = 0; i <= n; i++) {
        // The extra pass at i == n writes the closing zero, which the initial 1 in units accounts
        // for.
        std::uint32_t c = i < n ? (std::uint32_t)w[i] : 0u;
        std::uint16_t u[2];
        int m = 1;
        if (c > 0xFFFF && c <= 0x10FFFF) {
            // U+1F600 becomes 0xF600 here; its upper ten bits give D83D and its lower ten bits
            // DE00.
            c -= 0x10000;
            u[0] = (std::uint16_t)(0xD800 + (c >> 10));
            u[1] = (std::uint16_t)(0xDC00 + (c & 0x3FF));
            m = 2;
        } else {
            // A value above 0x10FFFF has no UTF-16 form and is written as the replacement
            // character U+FFFD, one unit.
            u[0] = (std::uint16_t)(c > 0xFFFF ? 0xFFFD : c);
        }
        for (int j = 0; j < m; j++) {
            buf[k++] = (unsigned char)u[j];
            buf[k++] = (unsigned char)(u[j] >> 8);
        }
        // A pass begins with at most 248 bytes in the buffer and adds at most 4, so 256 bytes are
        // enough.
        if (k >= 250 || i == n) {
            if (!WriteByte((size_t)k, buf))
                return false;
            k = 0;
        }
    }
    return true;
}

bool ON_BinaryArchive::ReadString(ON_wString &s)
{
    s.Empty();
    int n = 0;
    if (!ReadCount(&n, 2))
        return false;
    if (n & 0x0F000000)
        return ArchiveError("a string count is impossibly large");
    // A block is handed on once it holds 120 characters, and a pass adds at most two, so the array
    // has room to spare.
    wchar_t out[129];
    int k = 0;
    std::uint32_t high = 0; /* a pending high surrogate */
    bool ended = false;
    for (int i = 0; i < n; i++) {
        unsigned char b[2];
        if (!ReadByte(2, b))
            return false;
        std::uint32_t u = (std::uint32_t)(b[0] | (b[1] << 8));
        if (ended)
            continue;
        if (high && u >= 0xDC00 && u <= 0xDFFF) {
            // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            out[k++] = (wchar_t)(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
            high = 0;
        } else {
            // A high surrogate without its partner is kept as a character of its own, ahead of the
            // unit that followed it.
            if (high)
                out[k++] = (wchar_t)high;
            high = 0;
            if (u == 0)
                ended = true;
            else if (u >= 0xD800 && u <= 0xDBFF)
                high = u;
            else
                out[k++] = (wchar_t)u;
        }
        if (k >= 120 || ended || i + 1 == n) {
            // A pending high surrogate is held back while more units follow, so a pair that
            // straddles two blocks is still joined. At the last unit no partner can come and it is
            // put out alone.
            if (high && (ended || i + 1 == n)) {
                out[k++] = (wchar_t)high;
                high = 0;
            }
            if (k > 0 && !s.Append(out, k))
                return ArchiveError("memory is short for a string");
            k = 0;
        }
    }
    return true;
}

bool ON_BinaryArchive::WriteArray(const ON_SimpleArray<int> &a)
{
    return WriteInt(a.Count()) && WriteInt((size_t)a.Count(), a.Array());
}

bool ON_BinaryArchive::ReadArray(ON_SimpleArray<int> &a)
{
    int n = 0;
    // Emptying the array first means that a count that cannot be read or is refused leaves it
    // empty, not with its old contents.
    a.SetCount(0);
    if (!ReadCount(&n, 4))
        return false;
    // ReadCount has already compared n with the bytes left in the chunk, so a damaged count is
    // refused before memory is requested for it.
    if (!a.SetCapacity(n) || !a.SetCount(n))
        return ArchiveError("memory is short for %d ints", n);
    return ReadInt((size_t)n, a.Array());
}

bool ON_BinaryArchive::WriteArray(const ON_SimpleArray<double> &a)
{
    return WriteInt(a.Count()) && WriteDouble((size_t)a.Count(), a.Array());
}

bool ON_BinaryArchive::ReadArray(ON_SimpleArray<double> &a)
{
    int n = 0;
    a.SetCount(0);
    if (!ReadCount(&n, 8))
        return false;
    if (!a.SetCapacity(n) || !a.SetCount(n))
        return ArchiveError("memory is short for %d doubles", n);
    // If the stream fails here, the array keeps its n elements though not all of them were filled;
    // callers must heed the result.
    return ReadDouble((size_t)n, a.Array());
}

bool ON_BinaryArchive::WriteArray(const ON_SimpleArray<ON_3dPoint> &a)
{
    static_assert(sizeof(ON_3dPoint) == 3 * sizeof(double), "points are three doubles");
    // An empty array has no first point whose address could be taken, so it is written as a bare
    // count of 0.
    if (a.Count() == 0)
        return WriteInt(0);
    return WriteInt(a.Count()) && WriteDouble(3 * (size_t)a.Count(), &a.Array()->x);
}

bool ON_BinaryArchive::ReadArray(ON_SimpleArray<ON_3dPoint> &a)
{
    int n = 0;
    a.SetCount(0);
    // A point takes 24 bytes, so 3 points need 72 bytes left in the chunk.
    if (!ReadCount(&n, 24))
        return false;
    if (!a.SetCapacity(n) || !a.SetCount(n))
        return ArchiveError("memory is short for %d points", n);
    // The points are filled as one run of 3 * n doubles, which relies on the size check in the
    // writing overload: padding inside a point would shift the coordinates.
    return n == 0 || ReadDouble(3 * (size_t)n, &a.Array()->x);
}

} // namespace kon
