/*
 * kon_archive.h: ON_BinaryArchive, the 3dm stream of archive version 4 as
 * chunks over a byte source or sink a derived class supplies (position,
 * seeks, reads, writes), with the values stored in chunk bodies: numbers,
 * points, strings, arrays, version bytes and class chunks named by UUID.
 *
 * Invariant: every chunk begun is ended in the reverse order; a long
 * chunk's length is patched when it ends and, when its typecode carries
 * the CRC flag, its CRC-32 covers exactly its own body bytes (nested
 * chunks excluded).  While reading, no value is taken from beyond the
 * innermost chunk's body (its CRC excluded), no count is believed before
 * the bytes it needs are known to be there, and the nesting depth is
 * bounded, so no stream can make the reader overrun, over-allocate or
 * recurse without end: a malformed stream gives false and a message.
 */
#ifndef KON_ARCHIVE_H
#define KON_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "nurbs/kon_array.h"
#include "nurbs/kon_export.h"
#include "nurbs/kon_interval.h"
#include "nurbs/kon_point.h"

namespace kon {

class ON_Arc;
class ON_BoundingBox;
class ON_Circle;
class ON_Line;
class ON_Object;
class ON_Plane;
class ON_String;
class ON_TextLog;
class ON_wString;
class ON_Xform;

typedef std::int64_t ON__INT64;
typedef std::uint32_t ON__UINT32;

/* A UUID in the memory layout 3dm files store (Data1..3 little-endian). */
struct KON_EXPORT ON_UUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    unsigned char Data4[8];
};
extern KON_EXPORT const ON_UUID ON_nil_uuid;
KON_EXPORT bool ON_UuidIsNil(const ON_UUID &id);
KON_EXPORT bool operator==(const ON_UUID &a, const ON_UUID &b);
KON_EXPORT bool operator!=(const ON_UUID &a, const ON_UUID &b);

/* Typecodes (bit 31 short chunk, bit 15 CRC). */
constexpr unsigned TCODE_SHORT = 0x80000000u;
constexpr unsigned TCODE_CRC = 0x00008000u;
constexpr unsigned TCODE_TABLE = 0x10000000u;
constexpr unsigned TCODE_COMMENTBLOCK = 0x00000001u;
constexpr unsigned TCODE_ENDOFFILE = 0x00007FFFu;
constexpr unsigned TCODE_ENDOFTABLE = 0xFFFFFFFFu;
constexpr unsigned TCODE_PROPERTIES_TABLE = 0x10000014u;
constexpr unsigned TCODE_SETTINGS_TABLE = 0x10000015u;
constexpr unsigned TCODE_BITMAP_TABLE = 0x10000016u;
constexpr unsigned TCODE_TEXTURE_MAPPING_TABLE = 0x10000025u;
constexpr unsigned TCODE_MATERIAL_TABLE = 0x10000010u;
constexpr unsigned TCODE_LINETYPE_TABLE = 0x10000023u;
constexpr unsigned TCODE_LAYER_TABLE = 0x10000011u;
constexpr unsigned TCODE_GROUP_TABLE = 0x10000018u;
constexpr unsigned TCODE_FONT_TABLE = 0x10000019u;
constexpr unsigned TCODE_DIMSTYLE_TABLE = 0x10000020u;
constexpr unsigned TCODE_LIGHT_TABLE = 0x10000012u;
constexpr unsigned TCODE_HATCHPATTERN_TABLE = 0x10000022u;
constexpr unsigned TCODE_INSTANCE_DEFINITION_TABLE = 0x10000021u;
constexpr unsigned TCODE_OBJECT_TABLE = 0x10000013u;
constexpr unsigned TCODE_HISTORYRECORD_TABLE = 0x10000026u;
constexpr unsigned TCODE_USER_TABLE = 0x10000017u;
constexpr unsigned TCODE_PROPERTIES_OPENNURBS_VERSION = 0xA0000026u;
constexpr unsigned TCODE_PROPERTIES_REVISIONHISTORY = 0x20008021u;
constexpr unsigned TCODE_PROPERTIES_NOTES = 0x20008022u;
constexpr unsigned TCODE_PROPERTIES_APPLICATION = 0x20008024u;
constexpr unsigned TCODE_SETTINGS_UNITSANDTOLS = 0x20008031u;
constexpr unsigned TCODE_LAYER_RECORD = 0x20008050u;
constexpr unsigned TCODE_FONT_RECORD = 0x20008074u;
constexpr unsigned TCODE_DIMSTYLE_RECORD = 0x20008075u;
constexpr unsigned TCODE_OBJECT_RECORD = 0x20008070u;
constexpr unsigned TCODE_OBJECT_RECORD_TYPE = 0x82000071u;
constexpr unsigned TCODE_OBJECT_RECORD_ATTRIBUTES = 0x02008072u;
constexpr unsigned TCODE_OBJECT_RECORD_END = 0x8200007Fu;
constexpr unsigned TCODE_OPENNURBS_CLASS = 0x00027FFAu;
constexpr unsigned TCODE_OPENNURBS_CLASS_UUID = 0x0002FFFBu;
constexpr unsigned TCODE_OPENNURBS_CLASS_DATA = 0x0002FFFCu;
constexpr unsigned TCODE_OPENNURBS_CLASS_USERDATA = 0x00027FFDu;
constexpr unsigned TCODE_OPENNURBS_CLASS_END = 0x80027FFFu;
constexpr unsigned TCODE_ANONYMOUS_CHUNK = 0x40008000u;

/* Results of ReadObject. */
enum ON_ReadObjectResult {
    ON_READ_OBJECT_FAILED = 0,
    ON_READ_OBJECT_OK = 1,
    ON_READ_OBJECT_SKIPPED = 3 /* a class this layer does not know */
};

class KON_EXPORT ON_BinaryArchive {
  public:
    /* mode is ON::on_read3dm or ON::on_write3dm. */
    explicit ON_BinaryArchive(int mode);
    ON_BinaryArchive(const ON_BinaryArchive &) = delete;
    ON_BinaryArchive &operator=(const ON_BinaryArchive &) = delete;
    virtual ~ON_BinaryArchive();

    /* The byte source or sink. */
    virtual size_t CurrentPosition() const = 0;
    virtual bool SeekFromCurrentPosition(int offset) = 0;
    virtual bool SeekFromStart(size_t offset) = 0;
    virtual bool AtEnd() const = 0;
    /* Reads up to count bytes into buffer; the number read. */
    virtual size_t Read(size_t count, void *buffer) = 0;
    /* Writes count bytes; the number written. */
    virtual size_t Write(size_t count, const void *buffer) = 0;
    virtual bool Flush() = 0;
    /* Whether user data of application id may be loaded: never here (user
       data is skipped). */
    virtual bool LoadUserDataApplication(ON_UUID application_id);

    int Mode() const
    {
        return m_mode;
    }
    bool ReadMode() const;
    bool WriteMode() const;
    /* The archive version (4) and the stored library version number that
       switch fields on and off while reading. */
    int Archive3dmVersion() const
    {
        return m_3dm_version;
    }
    void SetArchive3dmVersion(int v)
    {
        m_3dm_version = v;
    }
    int ArchiveOpenNURBSVersion() const
    {
        return m_3dm_opennurbs_version;
    }
    void SetArchiveOpenNURBSVersion(int v)
    {
        m_3dm_opennurbs_version = v;
    }
    /* Where messages about malformed bytes go (none when null). */
    void SetErrorLog(ON_TextLog *log)
    {
        m_error_log = log;
    }
    ON_TextLog *ErrorLog() const
    {
        return m_error_log;
    }
    /* Chunks whose CRC did not match while reading. */
    int BadCRCCount() const
    {
        return m_bad_crc_count;
    }
    /* Reports a fault through the error log; always false. */
    bool ArchiveError(const char *format, ...) __attribute__((format(printf, 2, 3)));
    /* Nesting of chunks now open. */
    int ChunkDepth() const
    {
        return m_depth;
    }
    /* Bytes of the innermost open chunk's body not yet read (its CRC
       excluded); SIZE_MAX outside every chunk. */
    size_t BytesLeftInChunk() const;

    /* Chunks.  A short typecode (bit 31) takes value as its datum; a long
       one gets its length patched by EndWrite3dmChunk. */
    bool BeginWrite3dmChunk(unsigned typecode, ON__INT64 value);
    /* A long chunk whose body starts with the ints major, minor. */
    bool BeginWrite3dmChunk(unsigned typecode, int major_version, int minor_version);
    bool EndWrite3dmChunk();
    /* Opens the next chunk: typecode and value (a long chunk's length). */
    bool BeginRead3dmChunk(unsigned *typecode, ON__INT64 *value);
    /* Opens a versioned anonymous chunk (major >= 1, minor >= 0). */
    bool BeginRead3dmChunk(unsigned typecode, int *major_version, int *minor_version);
    /* Closes the innermost chunk, skipping what was not read; false when its
       CRC was read to and does not match. */
    bool EndRead3dmChunk();
    /* The next chunk's typecode and value without moving; false when no
       chunk header fits. */
    bool PeekAt3dmChunkType(unsigned *typecode, ON__INT64 *value);
    /* Skips the next chunk whole. */
    bool SkipChunk();
    /* The version byte: major (0-15) * 16 + minor (0-15). */
    bool Write3dmChunkVersion(int major_version, int minor_version);
    bool Read3dmChunkVersion(int *major_version, int *minor_version);

    /* Values.  Reads fail past the innermost chunk's body. */
    bool WriteByte(size_t count, const void *p);
    bool ReadByte(size_t count, void *p);
    bool WriteChar(unsigned char c);
    bool ReadChar(unsigned char *c);
    bool WriteBool(bool b);
    bool ReadBool(bool *b);
    bool WriteShort(short s);
    bool ReadShort(short *s);
    bool WriteInt(int i);
    bool ReadInt(int *i);
    bool WriteInt(size_t count, const int *p);
    bool ReadInt(size_t count, int *p);
    bool WriteInt32(size_t count, const std::int32_t *p);
    bool ReadInt32(size_t count, std::int32_t *p);
    bool WriteDouble(double d);
    bool ReadDouble(double *d);
    bool WriteDouble(size_t count, const double *p);
    bool ReadDouble(size_t count, double *p);
    bool WriteColor(unsigned int rgba);
    bool ReadColor(unsigned int *rgba);
    bool WriteUuid(const ON_UUID &id);
    bool ReadUuid(ON_UUID &id);
    bool WritePoint(const ON_2dPoint &p);
    bool ReadPoint(ON_2dPoint &p);
    bool WritePoint(const ON_3dPoint &p);
    bool ReadPoint(ON_3dPoint &p);
    bool WritePoint(const ON_4dPoint &p);
    bool ReadPoint(ON_4dPoint &p);
    bool WriteVector(const ON_3dVector &v);
    bool ReadVector(ON_3dVector &v);
    bool WriteInterval(const ON_Interval &t);
    bool ReadInterval(ON_Interval &t);
    bool WriteBoundingBox(const ON_BoundingBox &b);
    bool ReadBoundingBox(ON_BoundingBox &b);
    bool WriteLine(const ON_Line &l);
    bool ReadLine(ON_Line &l);
    bool WritePlane(const ON_Plane &p);
    bool ReadPlane(ON_Plane &p);
    bool WriteCircle(const ON_Circle &c);
    bool ReadCircle(ON_Circle &c);
    bool WriteArc(const ON_Arc &a);
    bool ReadArc(ON_Arc &a);
    bool WriteXform(const ON_Xform &x);
    bool ReadXform(ON_Xform &x);
    /* Eight ints, UTC; the reader refuses fields out of range. */
    bool WriteTime(const struct tm &t);
    bool ReadTime(struct tm &t);
    /* Counted strings (the count includes the terminating zero; 0 for the
       empty string): UTF-8 bytes, or UTF-16 units for wide text. */
    bool WriteString(const ON_String &s);
    bool ReadString(ON_String &s);
    bool WriteString(const ON_wString &s);
    bool ReadString(ON_wString &s);
    /* Counted arrays. */
    bool WriteArray(const ON_SimpleArray<int> &a);
    bool ReadArray(ON_SimpleArray<int> &a);
    bool WriteArray(const ON_SimpleArray<double> &a);
    bool ReadArray(ON_SimpleArray<double> &a);
    bool WriteArray(const ON_SimpleArray<ON_3dPoint> &a);
    bool ReadArray(ON_SimpleArray<ON_3dPoint> &a);
    /* Reads a count that must be >= 0 and whose count * element_size bytes
       must still be in the chunk. */
    bool ReadCount(int *count, size_t element_size);

    /* A class chunk: the class's UUID, its data, the class end.  A null
       object is a class chunk holding the nil UUID only.  False for a
       class without a stored form. */
    bool WriteObject(const ON_Object *o);
    /* The next class chunk as a new object (*o, null for the nil UUID,
       owned by the caller); ON_READ_OBJECT_SKIPPED for an unknown class
       (the chunk is skipped), ON_READ_OBJECT_FAILED with *o null when the
       bytes are malformed. */
    int ReadObject(ON_Object **o);

  protected:
    bool archive_raw_write(size_t count, const void *p);
    bool archive_raw_read(size_t count, void *p);

  private:
    struct archive_chunk {
        unsigned typecode;
        ON__INT64 value;
        size_t value_offset; /* writing: where the length goes */
        size_t body_start;
        size_t body_end; /* reading: one past the body (CRC included) */
        bool do_crc;
        ON__UINT32 crc;
    };
    static constexpr int kMaxDepth = 48;
    archive_chunk *archive_top();
    const archive_chunk *archive_top() const;
    size_t archive_data_limit() const;

    int m_mode;
    int m_3dm_version = 4;
    int m_3dm_opennurbs_version = 0;
    int m_depth = 0;
    int m_bad_crc_count = 0;
    ON_TextLog *m_error_log = nullptr;
    archive_chunk m_chunk[kMaxDepth];
};

} // namespace kon

#endif /* KON_ARCHIVE_H */
