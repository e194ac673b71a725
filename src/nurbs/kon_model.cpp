/*
 * kon_model.cpp: ONX_Model: the whole-model writer of archive version 4
 * (every table in the order readers expect), the reader that takes what
 * it knows and skips the rest, and Polish.
 *
 * Invariant: Write emits header, comment, properties, settings, bitmap,
 * texture-mapping, material, linetype, layer, group, font, dimension-
 * style, light, hatch-pattern, instance-definition, object and history
 * tables, then the end mark; Read appends an object only once its whole
 * record has been read, and answers false after any malformed part or
 * CRC mismatch.
 */
#include "nurbs/kon_model.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "nurbs/kon_brep.h"
#include "nurbs/kon_curve.h"
#include "nurbs/kon_surface.h"

namespace kon {

// Turns a model into a version 4 archive and back. Write checks the object table first, then emits
// nested chunks; Read empties the model, checks header and comment, and dispatches tables by type
// code, with helpers walking the records inside. Both sides share an archive whose open chunks
// must be closed in order, so results are gathered in flags instead of returning early with a
// chunk open. The field order in the writing helpers must match that in the reading ones. While
// either runs, the caller's log replaces the archive's.
static const char model_signature[] = "3D Geometry File Format ";

/* The version number written: a valid date with the archive version as
   its last digit. */
int ON_3dmArchiveWriterVersion()
{
    return 202612274;
}

/* Ids of layers, styles and fonts that have none: fixed per index, so two
   writes of one model give the same bytes. */
static ON_UUID model_fixed_id(std::uint32_t base, int index)
{
    ON_UUID id = { base, 0xae18, 0x4516, { 0x85, 0x15, 0xb7, 0x94, 0xb6, 0x2a, 0x0e, 0x11 } };
    // The index is folded into the last four bytes, so different indices under one base give
    // different ids. Index 258 (0x0102) turns the last two bytes 0x0e, 0x11 into 0x0f, 0x13.
    id.Data4[4] ^= (unsigned char)(index >> 24);
    id.Data4[5] ^= (unsigned char)(index >> 16);
    id.Data4[6] ^= (unsigned char)(index >> 8);
    id.Data4[7] ^= (unsigned char)index;
    return id;
}

// Separate bases keep a layer, a style and a font of the same index from sharing an id.
static const std::uint32_t model_layer_id_base = 0xfb5e0cfb;
static const std::uint32_t model_dimstyle_id_base = 0x13354850;
static const std::uint32_t model_font_id_base = 0xba353338;

/* ---- ONX_Model_Object ---- */

ONX_Model_Object::ONX_Model_Object(const ONX_Model_Object &o)
    : m_object(o.m_object), m_bDeleteObject(o.m_bDeleteObject), m_attributes(o.m_attributes)
{
    // Copying moves the duty to delete to the new copy, although the source is const. The source
    // keeps its pointer and must not be used once the owning copy has gone.
    o.m_bDeleteObject = false;
}

ONX_Model_Object &ONX_Model_Object::operator=(const ONX_Model_Object &o)
{
    if (this != &o) {
        bool owns = o.m_bDeleteObject;
        o.m_bDeleteObject = false;
        // The old object goes only if it was owned and differs from the incoming one; otherwise
        // the pointer taken over next would already be freed.
        if (m_bDeleteObject && m_object != o.m_object)
            delete m_object;
        m_object = o.m_object;
        m_bDeleteObject = owns;
        m_attributes = o.m_attributes;
    }
    return *this;
}

ONX_Model_Object::~ONX_Model_Object()
{
    if (m_bDeleteObject)
        delete m_object;
}

/* ---- ONX_Model ---- */

ONX_Model::ONX_Model() = default;

ONX_Model::~ONX_Model()
{
    Destroy();
}

// Brings the model back to its empty state. Read calls this first, so nothing from an earlier read
// mixes with the new content.
void ONX_Model::Destroy()
{
    m_object_table.Destroy();
    m_layer_table.Destroy();
    m_dimstyle_table.Destroy();
    m_properties = ON_3dmProperties();
    m_settings = ON_3dmSettings();
    m_sStartSectionComments.Empty();
    m_3dm_file_version = 0;
    m_3dm_opennurbs_version = 0;
}

void ONX_Model::Polish()
{
    // A count of zero or less means no revision was recorded yet, so a first one is made; Write
    // does the same for callers that skip Polish.
    if (m_properties.m_RevisionHistory.m_revision_count <= 0)
        m_properties.m_RevisionHistory.NewRevision();
    for (int i = 0; i < m_layer_table.Count(); i++) {
        ON_Layer &l = m_layer_table[i];
        // Indices follow the position in the table, whatever they held before, because objects
        // name their layer by position.
        l.m_layer_index = i;
        if (ON_UuidIsNil(l.m_layer_id))
            l.m_layer_id = model_fixed_id(model_layer_id_base, i);
    }
    for (int i = 0; i < m_dimstyle_table.Count(); i++) {
        ON_DimStyle &d = m_dimstyle_table[i];
        d.m_dimstyle_index = i;
        // Write emits one font record per dimension style under the same index, so style i must
        // name font i.
        d.m_fontindex = i;
        if (ON_UuidIsNil(d.m_dimstyle_id))
            d.m_dimstyle_id = model_fixed_id(model_dimstyle_id_base, i);
    }
    for (int i = 0; i < m_object_table.Count(); i++) {
        ON_3dmObjectAttributes &at = m_object_table[i].m_attributes;
        // Ids already set are kept. New ones are random, with the version and variant bits of a
        // random UUID: masking with 0x0FFF and adding 0x4000 sets the version, and the top two
        // bits of Data4[0] become binary 10.
        if (ON_UuidIsNil(at.m_uuid)) {
            std::random_device rd;
            at.m_uuid.Data1 = rd();
            at.m_uuid.Data2 = (std::uint16_t)rd();
            at.m_uuid.Data3 = (std::uint16_t)((rd() & 0x0FFF) | 0x4000);
            std::uint32_t r0 = rd(), r1 = rd();
            std::memcpy(at.m_uuid.Data4, &r0, 4);
            std::memcpy(at.m_uuid.Data4 + 4, &r1, 4);
            at.m_uuid.Data4[0] = (unsigned char)((at.m_uuid.Data4[0] & 0x3F) | 0x80);
        }
    }
}

/* ---- writing ---- */

static bool model_write_end_of_table(ON_BinaryArchive &a)
{
    return a.BeginWrite3dmChunk(TCODE_ENDOFTABLE, 0) && a.EndWrite3dmChunk();
}

static bool model_write_empty_table(ON_BinaryArchive &a, unsigned tc)
{
    if (!a.BeginWrite3dmChunk(tc, 0))
        return false;
    bool ok = model_write_end_of_table(a);
    // The chunk is closed even when its content failed, as the chunks around it can only be closed
    // in order. The failure is still passed on through ok.
    return a.EndWrite3dmChunk() && ok;
}

static bool model_write_properties(ON_BinaryArchive &a, const ON_3dmProperties &p)
{
    if (!a.BeginWrite3dmChunk(TCODE_PROPERTIES_TABLE, 0))
        return false;
    // The number travels as the chunk's own value, with no body; model_read_properties takes it
    // from the value too.
    bool ok = a.BeginWrite3dmChunk(TCODE_PROPERTIES_OPENNURBS_VERSION,
                                   (ON__INT64)ON_3dmArchiveWriterVersion()) &&
              a.EndWrite3dmChunk();
    const ON_3dmRevisionHistory &r = p.m_RevisionHistory;
    // An invalid history, empty notes or an unnamed application leaves out its chunk, and the
    // reader then keeps the defaults for that part.
    if (ok && r.IsValid()) {
        ok = a.BeginWrite3dmChunk(TCODE_PROPERTIES_REVISIONHISTORY, 0);
        if (ok) {
            ok = a.Write3dmChunkVersion(1, 0) && a.WriteString(r.m_sCreatedBy) &&
                 a.WriteTime(r.m_create_time) && a.WriteString(r.m_sLastEditedBy) &&
                 a.WriteTime(r.m_last_edit_time) && a.WriteInt(r.m_revision_count);
            ok = a.EndWrite3dmChunk() && ok;
        }
    }
    if (ok && !p.m_notes.IsEmpty()) {
        ok = a.BeginWrite3dmChunk(TCODE_PROPERTIES_NOTES, 0);
        if (ok) {
            // The reader expects two integers around the text and four more after it, so they are
            // written as zeros. Minor version 0 tells it that no locked flag follows.
            int window[4] = { 0, 0, 0, 0 };
            ok = a.Write3dmChunkVersion(1, 0) && a.WriteInt(0) && a.WriteString(p.m_notes) &&
                 a.WriteInt(0) && a.WriteInt(4, window);
            ok = a.EndWrite3dmChunk() && ok;
        }
    }
    const ON_3dmApplication &app = p.m_Application;
    if (ok && !app.m_application_name.IsEmpty()) {
        ok = a.BeginWrite3dmChunk(TCODE_PROPERTIES_APPLICATION, 0);
        if (ok) {
            ok = a.Write3dmChunkVersion(1, 0) && a.WriteString(app.m_application_name) &&
                 a.WriteString(app.m_application_URL) && a.WriteString(app.m_application_details);
            ok = a.EndWrite3dmChunk() && ok;
        }
    }
    ok = ok && model_write_end_of_table(a);
    return a.EndWrite3dmChunk() && ok;
}

static bool model_write_settings(ON_BinaryArchive &a, const ON_3dmSettings &s)
{
    if (!a.BeginWrite3dmChunk(TCODE_SETTINGS_TABLE, 0))
        return false;
    const ON_3dmUnitsAndTolerances &u = s.m_ModelUnitsAndTolerances;
    bool ok = a.BeginWrite3dmChunk(TCODE_SETTINGS_UNITSANDTOLS, 0);
    if (ok) {
        // 102 names the record layout, and model_read_settings takes the fields only for numbers
        // from 102 to 199. The order here must stay equal to the order there.
        ok = a.WriteInt(102) && a.WriteInt(u.m_unit_system) &&
             a.WriteDouble(u.m_absolute_tolerance) && a.WriteDouble(u.m_angle_tolerance) &&
             a.WriteDouble(u.m_relative_tolerance) && a.WriteInt(u.m_distance_display_mode) &&
             a.WriteInt(u.m_distance_display_precision) && a.WriteDouble(u.m_meters_per_unit) &&
             a.WriteString(u.m_custom_unit_name);
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && model_write_end_of_table(a);
    return a.EndWrite3dmChunk() && ok;
}

/* A record chunk holding one class chunk. */
static bool model_write_record(ON_BinaryArchive &a, unsigned tc, const ON_Object &o)
{
    if (!a.BeginWrite3dmChunk(tc, 0))
        return false;
    bool ok = a.WriteObject(&o);
    return a.EndWrite3dmChunk() && ok;
}

/* The text style a version 4 dimension style names (one per style, same
   index). */
static bool model_write_font_record(ON_BinaryArchive &a, int index)
{
    static const ON_UUID font_class = {
        0x4F0F51FB, 0x35D0, 0x4865, { 0x99, 0x98, 0x6D, 0x2C, 0x6A, 0x99, 0x72, 0x1D }
    };
    // Built by hand from nested chunks, a record holding a class chunk with its id, data and end
    // mark, because the model keeps no font objects to pass to WriteObject.
    bool ok = a.BeginWrite3dmChunk(TCODE_FONT_RECORD, 0);
    ok = ok && a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS, 0);
    ok = ok && a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_UUID, 0) && a.WriteUuid(font_class) &&
         a.EndWrite3dmChunk();
    ok = ok && a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_DATA, 0);
    if (ok) {
        unsigned char face[128];
        std::memset(face, 0, sizeof face);
        const char *name = "Arial";
        // The face name goes into a fixed field of 64 two-byte characters, low byte first, so the
        // five letters fill bytes 0, 2, 4, 6 and 8 and the zeros after them end the name.
        for (int i = 0; name[i]; i++)
            face[2 * i] = (unsigned char)name[i];
        ok = a.Write3dmChunkVersion(1, 2) && a.WriteInt(index) &&
             a.WriteString(ON_wString("Arial")) && a.WriteByte(sizeof face, face) &&
             a.WriteInt(400) && a.WriteInt(0) && a.WriteDouble(1.6) &&
             a.WriteUuid(model_fixed_id(model_font_id_base, index));
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_END, 0) && a.EndWrite3dmChunk();
    ok = ok && a.EndWrite3dmChunk();
    return ok && a.EndWrite3dmChunk();
}

static int model_object_type(const ON_Object *o)
{
    // The first matching cast decides, and other classes give 0. The value only labels the record:
    // model_read_object_record passes over it and takes the class from the object's own chunk.
    if (ON_Brep::Cast(o))
        return 0x10;
    if (ON_Surface::Cast(o))
        return 0x8;
    if (ON_Curve::Cast(o))
        return 0x4;
    return 0;
}

static bool model_write_object(ON_BinaryArchive &a, const ONX_Model_Object &mo)
{
    if (!a.BeginWrite3dmChunk(TCODE_OBJECT_RECORD, 0))
        return false;
    // The order inside a record is type, object, attributes, end mark. The reader stops at the end
    // mark, so anything placed after it would be ignored.
    bool ok = a.BeginWrite3dmChunk(TCODE_OBJECT_RECORD_TYPE, model_object_type(mo.m_object)) &&
              a.EndWrite3dmChunk() && a.WriteObject(mo.m_object);
    ok = ok && a.BeginWrite3dmChunk(TCODE_OBJECT_RECORD_ATTRIBUTES, 0);
    if (ok) {
        ok = mo.m_attributes.Write(a);
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && a.BeginWrite3dmChunk(TCODE_OBJECT_RECORD_END, 0) && a.EndWrite3dmChunk();
    return a.EndWrite3dmChunk() && ok;
}

static bool model_log(ON_TextLog *log, const char *text, int value)
{
    if (log) {
        log->Print(text, value);
        log->Print("\n");
    }
    // The false result lets callers report and fail in one return statement. The text must hold
    // one integer format, for value.
    return false;
}

bool ONX_Model::Write(ON_BinaryArchive &a, int version, const char *comment, ON_TextLog *log)
{
    // The mode, the version and the object table are checked before the first byte goes out, so a
    // refusal here leaves the archive's content as it was.
    if (!a.WriteMode())
        return model_log(log, "ONX_Model::Write: the archive is not open for writing (mode %d)",
                         a.Mode());
    if (version != 4)
        return model_log(log, "ONX_Model::Write: archive version %d is not written (only 4)",
                         version);
    for (int i = 0; i < m_object_table.Count(); i++) {
        const ONX_Model_Object &mo = m_object_table[i];
        if (!mo.m_object)
            return model_log(log, "ONX_Model::Write: m_object_table[%d] has no object", i);
        int li = mo.m_attributes.m_layer_index;
        // With layers present the index must name one of them: three layers allow 0 to 2. With an
        // empty layer table only 0 passes.
        if (li < 0 || (m_layer_table.Count() > 0 && li >= m_layer_table.Count()) ||
            (m_layer_table.Count() == 0 && li != 0))
            return model_log(log, "ONX_Model::Write: m_object_table[%d] names a layer out of range",
                             i);
    }
    // Writing can change the model: a missing first revision is created here and stays in
    // m_properties.
    if (m_properties.m_RevisionHistory.m_revision_count <= 0)
        m_properties.m_RevisionHistory.NewRevision();
    ON_TextLog *keep = a.ErrorLog();
    // From here on there is no early return, so the archive's own log is put back at the end after
    // a failure too.
    a.SetErrorLog(log);
    a.SetArchive3dmVersion(4);
    a.SetArchiveOpenNURBSVersion(ON_3dmArchiveWriterVersion());

    char header[33];
    // The signature is 24 characters and the version is right-justified in 8, giving 32 bytes; the
    // 33rd byte of the buffer only holds the terminator and is not written.
    std::snprintf(header, sizeof header, "%s%8d", model_signature, 4);
    bool ok = a.WriteByte(32, header);
    ok = ok && a.BeginWrite3dmChunk(TCODE_COMMENTBLOCK, 0);
    if (ok) {
        // These two bytes close the comment. model_read_comment strips them again, so the text
        // comes back as it was given. A null comment writes only the tail.
        const unsigned char tail[2] = { 0x1A, 0x00 };
        ok = (!comment || a.WriteByte(std::strlen(comment), comment)) && a.WriteByte(2, tail);
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && model_write_properties(a, m_properties) && model_write_settings(a, m_settings);
    ok = ok && model_write_empty_table(a, TCODE_BITMAP_TABLE) &&
         model_write_empty_table(a, TCODE_TEXTURE_MAPPING_TABLE) &&
         model_write_empty_table(a, TCODE_MATERIAL_TABLE) &&
         model_write_empty_table(a, TCODE_LINETYPE_TABLE);
    ok = ok && a.BeginWrite3dmChunk(TCODE_LAYER_TABLE, 0);
    if (ok) {
        // The loop stops at the first record that fails, and the end-of-table mark is then left
        // out, while the table chunk is still closed.
        for (int i = 0; ok && i < m_layer_table.Count(); i++)
            ok = model_write_record(a, TCODE_LAYER_RECORD, m_layer_table[i]);
        ok = ok && model_write_end_of_table(a);
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && model_write_empty_table(a, TCODE_GROUP_TABLE);
    ok = ok && a.BeginWrite3dmChunk(TCODE_FONT_TABLE, 0);
    if (ok) {
        // It loops over the dimension styles, not over a font table, so that the font index stored
        // in a polished style finds its record.
        for (int i = 0; ok && i < m_dimstyle_table.Count(); i++)
            ok = model_write_font_record(a, i);
        ok = ok && model_write_end_of_table(a);
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && a.BeginWrite3dmChunk(TCODE_DIMSTYLE_TABLE, 0);
    if (ok) {
        for (int i = 0; ok && i < m_dimstyle_table.Count(); i++)
            ok = model_write_record(a, TCODE_DIMSTYLE_RECORD, m_dimstyle_table[i]);
        ok = ok && model_write_end_of_table(a);
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && model_write_empty_table(a, TCODE_LIGHT_TABLE) &&
         model_write_empty_table(a, TCODE_HATCHPATTERN_TABLE) &&
         model_write_empty_table(a, TCODE_INSTANCE_DEFINITION_TABLE);
    ok = ok && a.BeginWrite3dmChunk(TCODE_OBJECT_TABLE, 0);
    if (ok) {
        for (int i = 0; ok && i < m_object_table.Count(); i++) {
            ok = model_write_object(a, m_object_table[i]);
            // The report names the object by index here because the closing message says only that
            // the write failed.
            if (!ok)
                a.ArchiveError("ONX_Model::Write: m_object_table[%d] could not be written", i);
        }
        ok = ok && model_write_end_of_table(a);
        ok = a.EndWrite3dmChunk() && ok;
    }
    ok = ok && model_write_empty_table(a, TCODE_HISTORYRECORD_TABLE);
    if (ok) {
        // The position is taken before the end chunk opens, and 12 is added for that chunk itself:
        // one starting at offset 1000 stores 1012. Read does the same sum and compares. The value
        // is cut to 32 bits.
        size_t at = a.CurrentPosition();
        ok = a.BeginWrite3dmChunk(TCODE_ENDOFFILE, 0) &&
             a.WriteInt((int)(std::uint32_t)(at + 12)) && a.EndWrite3dmChunk();
    }
    // The result counts as success only after the flush has succeeded as well.
    ok = ok && a.Flush();
    if (!ok)
        a.ArchiveError("ONX_Model::Write failed");
    a.SetErrorLog(keep);
    return ok;
}

/* ---- reading ---- */

/* Whether a stored library version number is one a version 4 archive may
   hold: a valid date in 2000-2099 with a last digit that fits it, or a
   number of the later form (the top bit set). */
static bool model_version_number_ok(std::uint32_t v)
{
    if (v & 0x80000000u)
        return true;
    if (v == 200612060u)
        return true;
    // The last digit is split off as n, and the rest is read as year, month and day by decimal
    // places. The table of days allows 29 for February, so the leap-year test below is needed to
    // turn that day down in common years.
    int n = (int)(v % 10), date = (int)(v / 10);
    int y = date / 10000, m = (date / 100) % 100, d = date % 100;
    static const int mdays[12] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (y < 2000 || y > 2099 || m < 1 || m > 12 || d < 1 || d > mdays[m - 1])
        return false;
    if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return false;
    // Which last digits fit depends on the year. For 2014, digits 4, 5, 6 and 9 pass, while 2 is
    // too old a form and 7 needs 2018 or later. For 2017, 9 fails both of its ranges.
    return n == 4 || (n <= 4 && y <= 2011) || (n == 5 && y >= 2006) || (n == 6 && y >= 2012) ||
           (n == 9 && y <= 2016) || (n >= 7 && y >= 2018);
}

/* Opens the next sub-chunk of a table; false at its end-of-table chunk
   (closed) or a fault (*ok false). */
static bool model_next_record(ON_BinaryArchive &a, unsigned *tc, ON__INT64 *v, bool *ok)
{
    // Fewer than 8 bytes cannot hold a chunk's type and length.
    if (a.BytesLeftInChunk() < 8) {
        *ok = true; /* a table without its end-of-table chunk ends here */
        return false;
    }
    if (!a.BeginRead3dmChunk(tc, v)) {
        *ok = false;
        return false;
    }
    if (*tc == TCODE_ENDOFTABLE) {
        *ok = a.EndRead3dmChunk();
        return false;
    }
    // On true the record's chunk is open and the caller must close it. *ok is not written on this
    // path, so callers look at it only after the loop has ended.
    return true;
}

static bool model_read_properties(ON_BinaryArchive &a, ONX_Model &m)
{
    unsigned tc = 0;
    ON__INT64 v = 0;
    bool ok = true;
    bool have_version = false;
    while (model_next_record(a, &tc, &v, &ok)) {
        bool part = true;
        if (tc == TCODE_PROPERTIES_OPENNURBS_VERSION) {
            std::uint32_t n = (std::uint32_t)v;
            // Zero counts as no version given: have_version stays false and the fallback below the
            // loop applies.
            if (n == 0) {
                part = true;
            } else if (!model_version_number_ok(n)) {
                part = a.ArchiveError("the stored library version %u is not valid", (unsigned)n);
            } else {
                have_version = true;
                // Numbers with the top bit set do not fit an int, so they are held at INT_MAX;
                // 0x80000001 is one such case.
                int keep = n > (std::uint32_t)INT_MAX ? INT_MAX : (int)n;
                a.SetArchiveOpenNURBSVersion(keep);
                m.m_3dm_opennurbs_version = keep;
            }
        } else if (tc == TCODE_PROPERTIES_REVISIONHISTORY) {
            // The strings and times go straight into the model, so a record that breaks off can
            // leave some of them filled; Read then answers false.
            ON_3dmRevisionHistory &r = m.m_properties.m_RevisionHistory;
            int major = 0, minor = 0;
            part = a.Read3dmChunkVersion(&major, &minor) &&
                   (major == 1 || a.ArchiveError("revision history of version %d", major)) &&
                   a.ReadString(r.m_sCreatedBy) && a.ReadTime(r.m_create_time) &&
                   a.ReadString(r.m_sLastEditedBy) && a.ReadTime(r.m_last_edit_time) &&
                   a.ReadInt(&r.m_revision_count);
        } else if (tc == TCODE_PROPERTIES_NOTES) {
            int major = 0, minor = 0, html = 0, visible = 0, window[4];
            part = a.Read3dmChunkVersion(&major, &minor) &&
                   (major == 1 || a.ArchiveError("notes of version %d", major)) &&
                   a.ReadInt(&html) && a.ReadString(m.m_properties.m_notes) &&
                   a.ReadInt(&visible) && a.ReadInt(4, window);
            // The flag is read and dropped, as the model has no place for it.
            if (part && minor >= 1) {
                bool locked = false;
                part = a.ReadBool(&locked);
            }
        } else if (tc == TCODE_PROPERTIES_APPLICATION) {
            ON_3dmApplication &app = m.m_properties.m_Application;
            int major = 0, minor = 0;
            part = a.Read3dmChunkVersion(&major, &minor) &&
                   (major == 1 || a.ArchiveError("application of version %d", major)) &&
                   a.ReadString(app.m_application_name) && a.ReadString(app.m_application_URL) &&
                   a.ReadString(app.m_application_details);
        }
        // Closing comes first and runs even after a failed part, to keep the nesting right. Types
        // not handled above arrive here with part still true and are passed over.
        ok = a.EndRead3dmChunk() && part;
        if (!ok)
            return false;
    }
    if (ok && !have_version) {
        /* a damaged properties table: this layer's own number stands in */
        a.ArchiveError("the properties table holds no library version");
        a.SetArchiveOpenNURBSVersion(ON_3dmArchiveWriterVersion());
    }
    return ok;
}

static bool model_read_settings(ON_BinaryArchive &a, ONX_Model &m)
{
    unsigned tc = 0;
    ON__INT64 v = 0;
    bool ok = true;
    while (model_next_record(a, &tc, &v, &ok)) {
        bool part = true;
        if (tc == TCODE_SETTINGS_UNITSANDTOLS) {
            // Filled as a local and copied only when the whole record was read, so a broken record
            // leaves the model's units as they were.
            ON_3dmUnitsAndTolerances u;
            int rv = 0;
            part = a.ReadInt(&rv);
            /* only the layout of record 102 (and later minors) is known */
            if (part && rv >= 102 && rv < 200) {
                part = a.ReadInt(&u.m_unit_system) && a.ReadDouble(&u.m_absolute_tolerance) &&
                       a.ReadDouble(&u.m_angle_tolerance) &&
                       a.ReadDouble(&u.m_relative_tolerance) &&
                       a.ReadInt(&u.m_distance_display_mode) &&
                       a.ReadInt(&u.m_distance_display_precision) &&
                       a.ReadDouble(&u.m_meters_per_unit) && a.ReadString(u.m_custom_unit_name);
                if (part)
                    m.m_settings.m_ModelUnitsAndTolerances = u;
            }
        }
        ok = a.EndRead3dmChunk() && part;
        if (!ok)
            return false;
    }
    return ok;
}

/* A record holding one class chunk of class T, appended to table. */
template <class T>
static bool model_read_component_table(ON_BinaryArchive &a, unsigned record_tc,
                                       ON_ObjectArray<T> &table)
{
    unsigned tc = 0;
    ON__INT64 v = 0;
    bool ok = true;
    while (model_next_record(a, &tc, &v, &ok)) {
        bool part = true;
        if (tc == record_tc) {
            ON_Object *o = nullptr;
            int rc = a.ReadObject(&o);
            // An object of another class casts to null and is dropped without an error; only a
            // failed read or a failed append ends the table. The object read belongs to this
            // function, so it is deleted after the table has taken its copy.
            T *t = T::Cast(o);
            if (rc == ON_READ_OBJECT_FAILED)
                part = false;
            else if (t)
                part = table.Append(*t);
            delete o;
        }
        ok = a.EndRead3dmChunk() && part;
        if (!ok)
            return false;
    }
    return ok;
}

/* One object record: the object and its attributes, appended only when
   the whole record was read; an object of an unknown class is skipped. */
static bool model_read_object_record(ON_BinaryArchive &a, ONX_Model &m)
{
    ON_Object *obj = nullptr;
    ON_3dmObjectAttributes attr;
    bool have_attr = false;
    bool ok = true;
    while (ok && a.BytesLeftInChunk() >= 8) {
        unsigned tc = 0;
        ON__INT64 v = 0;
        // The type is only peeked at because ReadObject opens the class chunk itself; opening it
        // here first would hide its start.
        if (!a.PeekAt3dmChunkType(&tc, &v)) {
            ok = false;
            break;
        }
        // Only the first object of a record is taken. A further class chunk goes through the
        // general path below and is closed unread.
        if (tc == TCODE_OPENNURBS_CLASS && !obj) {
            int rc = a.ReadObject(&obj);
            ok = rc != ON_READ_OBJECT_FAILED;
            continue;
        }
        if (!a.BeginRead3dmChunk(&tc, &v)) {
            ok = false;
            break;
        }
        bool part = true;
        if (tc == TCODE_OBJECT_RECORD_ATTRIBUTES) {
            part = attr.Read(a);
            have_attr = part;
        }
        ok = a.EndRead3dmChunk() && part;
        if (tc == TCODE_OBJECT_RECORD_END)
            break;
    }
    if (ok && obj) {
        ONX_Model_Object &mo = m.m_object_table.AppendNew();
        // The new element is used only if it really is the table's last one, which shows that the
        // append found room.
        if (m.m_object_table.Count() > 0 && &mo == m.m_object_table.Last()) {
            mo.m_object = obj;
            // Ownership passes to the table entry, and clearing obj keeps the delete at the end
            // from freeing it. On the other paths that delete releases what was read.
            mo.m_bDeleteObject = true;
            // A record without attributes still gives an object, with default attributes.
            if (have_attr)
                mo.m_attributes = attr;
            obj = nullptr;
        } else {
            ok = a.ArchiveError("memory is short for an object");
        }
    }
    delete obj;
    return ok;
}

static bool model_read_objects(ON_BinaryArchive &a, ONX_Model &m)
{
    unsigned tc = 0;
    ON__INT64 v = 0;
    bool ok = true;
    while (model_next_record(a, &tc, &v, &ok)) {
        bool part = true;
        if (tc == TCODE_OBJECT_RECORD)
            part = model_read_object_record(a, m);
        ok = a.EndRead3dmChunk() && part;
        if (!ok)
            return false;
    }
    return ok;
}

/* The 32-byte header: the signature and the version right-justified. */
static bool model_read_header(ON_BinaryArchive &a, int *version)
{
    // The buffer has no terminator, so it is compared by length and walked by index.
    char h[32];
    if (!a.ReadByte(32, h))
        return a.ArchiveError("the stream is shorter than a 3dm header");
    if (std::memcmp(h, model_signature, 24) != 0)
        return a.ArchiveError("the stream does not start with the 3dm signature");
    int i = 24;
    while (i < 32 && h[i] == ' ')
        i++;
    if (i == 32)
        return a.ArchiveError("the 3dm header holds no version");
    long v = 0;
    // At most 8 digits follow the blanks, so the sum cannot overflow a long. Seven blanks and a 4
    // give 4; a blank after a digit is refused.
    for (; i < 32; i++) {
        if (h[i] < '0' || h[i] > '9')
            return a.ArchiveError("the 3dm header's version is not a number");
        v = v * 10 + (h[i] - '0');
    }
    if (v <= 0)
        return a.ArchiveError("the 3dm header's version is %ld", v);
    *version = (int)v;
    return true;
}

static bool model_read_comment(ON_BinaryArchive &a, ON_String &comment)
{
    unsigned tc = 0;
    ON__INT64 len = 0;
    if (!a.BeginRead3dmChunk(&tc, &len))
        return false;
    // The length limit comes before the reading loop, so a wild value cannot make it gather text
    // without bound. The chunk is closed before the error is reported.
    if (tc != TCODE_COMMENTBLOCK || len > 0x00FFFFFF) {
        a.EndRead3dmChunk();
        return a.ArchiveError("the start section is not a comment (chunk 0x%08X)", tc);
    }
    bool ok = true;
    char buf[256];
    ON_String text;
    ON__INT64 left = len;
    while (ok && left > 0) {
        // The text is read in pieces of at most 256 bytes: a comment of 600 bytes takes 256, 256
        // and 88.
        int k = left < (ON__INT64)sizeof buf ? (int)left : (int)sizeof buf;
        ok = a.ReadByte((size_t)k, buf) && text.Append(buf, k);
        left -= k;
    }
    ok = a.EndRead3dmChunk() && ok;
    /* trailing zeros and end-of-text marks are not part of the comment */
    int n = text.Length();
    const char *s = text.Array();
    while (n > 0 && (s[n - 1] == 0 || s[n - 1] == 0x1A))
        n--;
    // A zero inside the remaining text ends the comment there, so what is kept has no embedded
    // zeros.
    int first_zero = (int)strnlen(s, (size_t)n);
    comment.Empty();
    comment.Append(s, first_zero);
    return ok;
}

bool ONX_Model::Read(ON_BinaryArchive &a, ON_TextLog *log)
{
    // Done before the mode is checked, so even a refused read leaves the model empty.
    Destroy();
    if (!a.ReadMode())
        return model_log(log, "ONX_Model::Read: the archive is not open for reading (mode %d)",
                         a.Mode());
    ON_TextLog *keep = a.ErrorLog();
    a.SetErrorLog(log);
    int version = 0;
    bool ok = model_read_header(a, &version);
    if (ok && version != 4) {
        ok = a.ArchiveError("archive version %d is not read (only version 4)", version);
    }
    if (ok) {
        m_3dm_file_version = version;
        a.SetArchive3dmVersion(version);
        // Cleared so that a number left in the archive from earlier use cannot pass for this
        // stream's; the properties table sets it.
        a.SetArchiveOpenNURBSVersion(0);
        ok = model_read_comment(a, m_sStartSectionComments);
    }
    bool have_objects = false, have_end = false;
    while (ok && !a.AtEnd()) {
        unsigned tc = 0;
        ON__INT64 len = 0;
        // Taken before the chunk is opened, as the end mark's length counts from the start of its
        // own chunk.
        size_t at = a.CurrentPosition();
        if (!a.BeginRead3dmChunk(&tc, &len)) {
            ok = false;
            break;
        }
        bool part = true, done = false;
        switch (tc) {
        case TCODE_PROPERTIES_TABLE: part = model_read_properties(a, *this); break;
        case TCODE_SETTINGS_TABLE: part = model_read_settings(a, *this); break;
        case TCODE_LAYER_TABLE:
            part = model_read_component_table(a, TCODE_LAYER_RECORD, m_layer_table);
            break;
        case TCODE_DIMSTYLE_TABLE:
            part = model_read_component_table(a, TCODE_DIMSTYLE_RECORD, m_dimstyle_table);
            break;
        case TCODE_OBJECT_TABLE:
            part = model_read_objects(a, *this);
            // An empty object table is enough: the flag asks for the table, not for objects in it.
            have_objects = true;
            break;
        case TCODE_ENDOFFILE: {
            int total = 0;
            // A wrong length is reported but does not fail the read; the presence of the mark is
            // what counts.
            if (len >= 4 && a.ReadInt(&total) && (size_t)(std::uint32_t)total != at + 12)
                a.ArchiveError("the end mark gives the length %u, not %zu", (unsigned)total,
                               at + 12);
            done = have_end = true;
            break;
        }
        default:
            // Table types share their upper 16 bits, so a table of an unknown kind is skipped
            // while a chunk of another sort stops the read.
            if ((tc & 0xFFFF0000u) != TCODE_TABLE)
                part = a.ArchiveError("chunk 0x%08X at offset %zu is not a table", tc, at);
            break;
        }
        ok = a.EndRead3dmChunk() && part;
        if (done)
            break;
    }
    if (ok && !have_objects)
        ok = a.ArchiveError("the stream ends before its object table");
    /* every table is whole and still the stream may be cut short: only
       the end mark tells that nothing is missing after the last one */
    if (ok && !have_end)
        ok = a.ArchiveError("the stream ends before its end mark");
    // Mismatches are counted by the archive and judged only here, so the read goes on past a
    // damaged chunk. Objects already appended stay in the model although the answer is false.
    if (ok && a.BadCRCCount() > 0)
        ok = false;
    if (!ok && log)
        log->Print("ONX_Model::Read: the 3dm stream could not be read\n");
    // When the properties table gave no usable number, the model takes the archive's, which may be
    // the writer's own number used as the fallback.
    if (m_3dm_opennurbs_version == 0)
        m_3dm_opennurbs_version = a.ArchiveOpenNURBSVersion();
    a.SetErrorLog(keep);
    return ok;
}

} // namespace kon
