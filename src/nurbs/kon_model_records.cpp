/*
 * kon_model_records.cpp: the records a model holds besides its geometry:
 * layers (1.8), dimension styles (1.5), object attributes (1.7) and the
 * revision history, in the forms of archive version 4.
 *
 * Invariant: a reader takes the fields of the minor versions it knows and
 * leaves later fields to the chunk's end; a major version it does not
 * know fails the record.
 */
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

#include "nurbs/kon_model.h"

namespace kon {

// The constructor gets the address of the ON_Object id, and taking the address of a static is
// valid whatever order the translation units initialise in.
const ON_ClassId ON_Layer::m_class_id("ON_Layer", &ON_Object::m_class_id);

const ON_ClassId *ON_Layer::ClassId() const
{
    return &m_class_id;
}

// The dynamic_cast gives null both for a null p and for an object of another class, so callers
// must test the result.
ON_Layer *ON_Layer::Cast(ON_Object *p)
{
    return dynamic_cast<ON_Layer *>(p);
}

const ON_Layer *ON_Layer::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_Layer *>(p);
}

const ON_ClassId ON_DimStyle::m_class_id("ON_DimStyle", &ON_Object::m_class_id);

const ON_ClassId *ON_DimStyle::ClassId() const
{
    return &m_class_id;
}

ON_DimStyle *ON_DimStyle::Cast(ON_Object *p)
{
    return dynamic_cast<ON_DimStyle *>(p);
}

const ON_DimStyle *ON_DimStyle::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_DimStyle *>(p);
}

/* The obsolete line style fields: short, short, double, double. */
static bool records_write_line_style(ON_BinaryArchive &a)
{
    // Four placeholder values keep the later fields at the offsets records_read_line_style
    // expects; the types and their order must change in both functions or in neither.
    return a.WriteShort(0) && a.WriteShort(0) && a.WriteDouble(0.0) && a.WriteDouble(1.0);
}

static bool records_read_line_style(ON_BinaryArchive &a)
{
    // The values land in locals and are dropped; reading them only moves the archive on to the
    // next field.
    short s[2];
    double d[2];
    return a.ReadShort(&s[0]) && a.ReadShort(&s[1]) && a.ReadDouble(2, d);
}

/* ---- ON_Layer ---- */

ON_Layer::ON_Layer() = default;

// Emptying comes first, so a null name clears the layer name and counts as success. If the append
// fails, the old name is already gone.
bool ON_Layer::SetLayerName(const char *name)
{
    m_name.Empty();
    return !name || m_name.AppendNarrow(name);
}

bool ON_Layer::SetLayerName(const wchar_t *name)
{
    m_name.Empty();
    return !name || m_name.Append(name);
}

bool ON_Layer::Write(ON_BinaryArchive &a) const
{
    // The one mode value cannot say both hidden and locked: a hidden layer gives 1 even when
    // locked, a visible locked one 2, a plain visible one 0. The separate visible and locked flags
    // further on carry the full state.
    int mode = m_bVisible ? (m_bLocked ? 2 : 0) : 1;
    // The order of this chain is the file layout, and the first failed write stops it. A new field
    // belongs at the end with a raised minor version, since Read picks fields by minor number.
    bool ok = a.Write3dmChunkVersion(1, 8) && a.WriteInt(mode) && a.WriteInt(m_layer_index) &&
              a.WriteInt(m_iges_level) && a.WriteInt(m_material_index) && a.WriteInt(0) &&
              a.WriteColor(m_color) && records_write_line_style(a) && a.WriteString(m_name) &&
              a.WriteBool(m_bVisible) && a.WriteInt(m_linetype_index) &&
              a.WriteColor(m_plot_color) && a.WriteDouble(m_plot_weight_mm) &&
              a.WriteBool(m_bLocked) && a.WriteUuid(m_layer_id) && a.WriteUuid(m_parent_layer_id) &&
              a.WriteBool(m_bExpanded);
    /* rendering attributes: no material references */
    ok = ok && a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0);
    if (ok) {
        ok = a.WriteInt(0);
        // Once the chunk has been opened it is closed even if the write inside failed; putting the
        // call before "&& ok" makes sure it runs.
        ok = a.EndWrite3dmChunk() && ok;
    }
    return ok && a.WriteUuid(m_display_material_id);
}

bool ON_Layer::Read(ON_BinaryArchive &a)
{
    int major = 0, minor = 0, mode = 0, obsolete = 0;
    if (!a.Read3dmChunkVersion(&major, &minor))
        return false;
    if (major != 1)
        return a.ArchiveError("ON_Layer of version %d.%d", major, minor);
    // These are the fields present from 1.0 on. Members that belong to a minor version above the
    // record's are not touched and keep whatever the layer held before the call.
    bool ok = a.ReadInt(&mode) && a.ReadInt(&m_layer_index) && a.ReadInt(&m_iges_level) &&
              a.ReadInt(&m_material_index) && a.ReadInt(&obsolete) && a.ReadColor(&m_color) &&
              records_read_line_style(a) && a.ReadString(m_name);
    // The mode supplies both flags for old records, and newer ones overwrite them: visible from
    // 1.1, locked from 1.4. A hidden locked layer arrives as mode 1, which gives hidden and
    // unlocked, and the 1.4 flag then sets the lock again.
    m_bVisible = mode != 1;
    m_bLocked = mode == 2;
    if (ok && minor >= 1)
        ok = a.ReadBool(&m_bVisible);
    if (ok && minor >= 2)
        ok = a.ReadInt(&m_linetype_index);
    if (ok && minor >= 3)
        ok = a.ReadColor(&m_plot_color) && a.ReadDouble(&m_plot_weight_mm);
    if (ok && minor >= 4)
        ok = a.ReadBool(&m_bLocked);
    if (ok && minor >= 5)
        ok = a.ReadUuid(m_layer_id);
    // A minor of 6 is not enough to expect the parent id and expanded flag: the archive's version
    // number must also be 0 or above 200505110. At exactly 200505110 both are passed over and
    // reading goes straight on to the 1.7 chunk.
    int v = a.ArchiveOpenNURBSVersion();
    if (ok && minor >= 6 && (v == 0 || v > 200505110))
        ok = a.ReadUuid(m_parent_layer_id) && a.ReadBool(&m_bExpanded);
    if (ok && minor >= 7) {
        int rmaj = 0, rmin = 0;
        // The chunk is opened and closed with nothing read from it, so its contents may grow
        // without affecting the layer. The close runs only if the open succeeded.
        ok = a.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &rmaj, &rmin);
        ok = ok && a.EndRead3dmChunk();
    }
    if (ok && minor >= 8)
        ok = a.ReadUuid(m_display_material_id);
    return ok;
}

/* ---- ON_DimStyle ---- */

ON_DimStyle::ON_DimStyle() = default;

// Assigning a fresh object resets the index and id along with the measurements, and drops the old
// name before the new one is appended.
void ON_DimStyle::SetDefaults()
{
    *this = ON_DimStyle();
    m_name.AppendNarrow("Default");
}

bool ON_DimStyle::Write(ON_BinaryArchive &a) const
{
    // The arrays group neighbouring fields of one type into single writes. Element order here is
    // file order, and Read unpacks by the same positions, for example d[2] as the arrow size and
    // i6[4] as the length resolution.
    double d[5] = { m_extextension, m_extoffset, m_arrowsize, m_centermark, m_textgap };
    int i6[6] = { m_arrowtype,   m_angularunits,     m_lengthformat,
                  m_angleformat, m_lengthresolution, m_angleresolution };
    int i4[4] = { m_alternate_lengthformat, m_alternate_lengthresolution, m_alternate_angleformat,
                  m_alternate_angleresolution };
    return a.Write3dmChunkVersion(1, 5) && a.WriteInt(m_dimstyle_index) && a.WriteString(m_name) &&
           a.WriteDouble(5, d) && a.WriteInt(m_textalign) && a.WriteInt(6, i6) &&
           a.WriteInt(m_fontindex) && a.WriteDouble(m_textheight) &&
           a.WriteDouble(m_lengthfactor) && a.WriteString(m_prefix) && a.WriteString(m_suffix) &&
           a.WriteBool(m_bAlternate) && a.WriteDouble(m_alternate_lengthfactor) &&
           a.WriteInt(4, i4) && a.WriteString(m_alternate_prefix) &&
           a.WriteString(m_alternate_suffix) && a.WriteInt(0) && a.WriteUuid(m_dimstyle_id) &&
           a.WriteDouble(m_dimextension) && a.WriteDouble(m_leaderarrowsize) &&
           a.WriteInt(m_leaderarrowtype) && a.WriteBool(m_bSuppressExtension1) &&
           a.WriteBool(m_bSuppressExtension2);
}

bool ON_DimStyle::Read(ON_BinaryArchive &a)
{
    int major = 0, minor = 0;
    if (!a.Read3dmChunkVersion(&major, &minor))
        return false;
    if (major != 1)
        return a.ArchiveError("ON_DimStyle of version %d.%d", major, minor);
    double d[5];
    int i6[6], i4[4], unused = 0;
    bool ok = a.ReadInt(&m_dimstyle_index) && a.ReadString(m_name) && a.ReadDouble(5, d) &&
              a.ReadInt(&m_textalign) && a.ReadInt(6, i6) && a.ReadInt(&m_fontindex);
    // Leaving here keeps partly filled arrays from being copied into the members. The index, name
    // and text alignment may already have changed by then.
    if (!ok)
        return false;
    m_extextension = d[0];
    m_extoffset = d[1];
    m_arrowsize = d[2];
    m_centermark = d[3];
    m_textgap = d[4];
    m_arrowtype = i6[0];
    m_angularunits = i6[1];
    m_lengthformat = i6[2];
    m_angleformat = i6[3];
    m_lengthresolution = i6[4];
    m_angleresolution = i6[5];
    if (ok && minor >= 1)
        ok = a.ReadDouble(&m_textheight);
    if (ok && minor >= 2) {
        // The last integer is read only to reach the 1.3 id that follows; Write puts a 0 there.
        ok = a.ReadDouble(&m_lengthfactor) && a.ReadString(m_prefix) && a.ReadString(m_suffix) &&
             a.ReadBool(&m_bAlternate) && a.ReadDouble(&m_alternate_lengthfactor) &&
             a.ReadInt(4, i4) && a.ReadString(m_alternate_prefix) &&
             a.ReadString(m_alternate_suffix) && a.ReadInt(&unused);
        // i4 is sure to be filled only when the whole chain succeeded, so the alternate formats
        // are copied under this test.
        if (ok) {
            m_alternate_lengthformat = i4[0];
            m_alternate_lengthresolution = i4[1];
            m_alternate_angleformat = i4[2];
            m_alternate_angleresolution = i4[3];
        }
    }
    if (ok && minor >= 3)
        ok = a.ReadUuid(m_dimstyle_id);
    if (ok && minor >= 4)
        ok = a.ReadDouble(&m_dimextension);
    if (ok && minor >= 5)
        ok = a.ReadDouble(&m_leaderarrowsize) && a.ReadInt(&m_leaderarrowtype) &&
             a.ReadBool(&m_bSuppressExtension1) && a.ReadBool(&m_bSuppressExtension2);
    return ok;
}

/* ---- ON_3dmObjectAttributes ---- */

bool ON_3dmObjectAttributes::Write(ON_BinaryArchive &a) const
{
    // The two literal zeros, after the visible flag and after m_space, are empty counts; Read
    // passes those positions to records_skip_material_refs.
    bool ok = a.Write3dmChunkVersion(1, 7) && a.WriteUuid(m_uuid) && a.WriteInt(m_layer_index) &&
              a.WriteInt(m_material_index) && a.WriteColor(m_color) &&
              records_write_line_style(a) && a.WriteInt(m_wire_density) && a.WriteChar(m_mode) &&
              a.WriteChar(m_color_source) && a.WriteChar(m_linetype_source) &&
              a.WriteChar(m_material_source) && a.WriteString(m_name) && a.WriteString(m_url) &&
              a.WriteArray(m_group) && a.WriteBool(m_bVisible) && a.WriteInt(0) &&
              a.WriteInt(m_object_decoration) && a.WriteChar(m_plot_color_source) &&
              a.WriteColor(m_plot_color) && a.WriteChar(m_plot_weight_source) &&
              a.WriteDouble(m_plot_weight_mm) && a.WriteInt(m_linetype_index) &&
              a.WriteChar(m_space) && a.WriteInt(0);
    ok = ok && a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 3);
    if (ok) {
        // Two empty list counts come first, then the shadow flags. Read stops after the flags, so
        // the final false is left to the closing of the chunk.
        ok = a.WriteInt(0) && a.WriteInt(0) && a.WriteBool(m_bCastsShadows) &&
             a.WriteBool(m_bReceivesShadows) && a.WriteBool(false);
        ok = a.EndWrite3dmChunk() && ok;
    }
    return ok;
}

/* Display-material references: count, then pairs of ids. */
static bool records_skip_material_refs(ON_BinaryArchive &a)
{
    int n = 0;
    // An id takes 16 bytes, so a pair takes 32: a count of 3 is followed by 96 bytes of ids.
    if (!a.ReadCount(&n, 32))
        return false;
    for (int i = 0; i < n; i++) {
        ON_UUID id[2];
        // The ids are discarded but must still be consumed, because the next attribute follows
        // them directly in the same record.
        if (!a.ReadUuid(id[0]) || !a.ReadUuid(id[1]))
            return false;
    }
    return true;
}

bool ON_3dmObjectAttributes::Read(ON_BinaryArchive &a)
{
    int major = 0, minor = 0;
    if (!a.Read3dmChunkVersion(&major, &minor))
        return false;
    if (major != 1)
        return a.ArchiveError("object attributes of version %d.%d", major, minor);
    bool ok = a.ReadUuid(m_uuid) && a.ReadInt(&m_layer_index) && a.ReadInt(&m_material_index) &&
              a.ReadColor(&m_color) && records_read_line_style(a) && a.ReadInt(&m_wire_density) &&
              a.ReadChar(&m_mode) && a.ReadChar(&m_color_source) &&
              a.ReadChar(&m_linetype_source) && a.ReadChar(&m_material_source) &&
              a.ReadString(m_name) && a.ReadString(m_url);
    // Each minor version adds its fields after those of the one before, so these tests must stay
    // in ascending order. Once one read fails, ok keeps the later ones from running out of step.
    if (ok && minor >= 1)
        ok = a.ReadArray(m_group);
    if (ok && minor >= 2)
        ok = a.ReadBool(&m_bVisible);
    if (ok && minor >= 3)
        ok = records_skip_material_refs(a);
    if (ok && minor >= 4)
        ok = a.ReadInt(&m_object_decoration) && a.ReadChar(&m_plot_color_source) &&
             a.ReadColor(&m_plot_color) && a.ReadChar(&m_plot_weight_source) &&
             a.ReadDouble(&m_plot_weight_mm);
    if (ok && minor >= 5)
        ok = a.ReadInt(&m_linetype_index);
    if (ok && minor >= 6)
        ok = a.ReadChar(&m_space) && records_skip_material_refs(a);
    if (ok && minor >= 7) {
        int rmaj = 0, rmin = 0;
        ok = a.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &rmaj, &rmin);
        if (ok) {
            /* materials and mappings are skipped; the shadow flags kept */
            bool inner = true;
            for (int k = 0; inner && k < 2; k++) {
                int n = 0;
                // Entries of these lists are not parsed, so a nonzero count ends the reading here.
                // With a first count of 2, the second count and the shadow flags go unread and the
                // flags keep their earlier values.
                inner = a.ReadCount(&n, 1) && n == 0;
            }
            if (inner)
                inner = a.ReadBool(&m_bCastsShadows) && a.ReadBool(&m_bReceivesShadows);
            // Only the result of the close goes into ok; a stop inside the chunk does not by
            // itself fail the attributes.
            ok = a.EndRead3dmChunk();
        }
    }
    return ok;
}

/* ---- ON_3dmRevisionHistory ---- */

ON_3dmRevisionHistory::ON_3dmRevisionHistory()
{
    // A zeroed tm has year 0, meaning 1900, so IsValid returns false until NewRevision has set the
    // times.
    std::memset(&m_create_time, 0, sizeof m_create_time);
    std::memset(&m_last_edit_time, 0, sizeof m_last_edit_time);
}

/* The name of the user running the process, empty when it has none. */
static void records_user_name(ON_wString &name)
{
    name.Empty();
    struct passwd pw, *res = nullptr;
    char buf[1024];
    // pw_name points into buf, so the name has to be copied before returning. A return of 0 with a
    // null res means there is no such user; an entry too large for buf gives an error code. Both
    // leave the name empty.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_name)
        name.AppendNarrow(res->pw_name);
}

// Stamps the time and the editor, and returns the new count. The first revision also fills in the
// creation data; later ones leave it alone, so a count of 5 becomes 6 with the creator unchanged.
int ON_3dmRevisionHistory::NewRevision()
{
    std::time_t now = std::time(nullptr);
    struct tm t;
    // gmtime_r returns null when the year cannot be represented; the zeroed time then makes
    // IsValid false.
    if (!gmtime_r(&now, &t))
        std::memset(&t, 0, sizeof t);
    m_last_edit_time = t;
    records_user_name(m_sLastEditedBy);
    // A negative count is treated like 0, so the first revision is numbered 1. The editor must
    // already be set here, since the creator is copied from it.
    if (m_revision_count <= 0) {
        m_create_time = t;
        m_sCreatedBy = m_sLastEditedBy;
        m_revision_count = 0;
    }
    return ++m_revision_count;
}

/* Seconds since 1970 of a UTC time; -1 before 1970. */
static double records_seconds(const struct tm &t)
{
    if (t.tm_year < 70)
        return -1.0;
    // Days before each month in a common year; the leap day is added separately below.
    static const int before[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
    int y = t.tm_year + 1900;
    // A month outside 0 to 11 counts as January, which keeps the table index in range.
    int mon = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
    // The divisions count the leap days of the years before y. For 2001: 31 * 365 = 11315, plus 8,
    // minus 1, plus 1, gives 11323.
    long days = (long)(y - 1970) * 365 + (y - 1969) / 4 - (y - 1901) / 100 + (y - 1601) / 400;
    days += before[mon] + t.tm_mday - 1;
    // The current year's own leap day counts only from March on. 1 March 2000 gives 10957 + 59 + 1
    // - 1 = 11016, and this step makes it 11017.
    if (mon > 1 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        days++;
    return (double)days * 86400.0 + t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec;
}

bool ON_3dmRevisionHistory::IsValid() const
{
    // The -1 for years before 1970 fails the tests below, which rejects unset times. Equal times
    // pass, as they must after a first revision, where both hold the same value.
    double c = records_seconds(m_create_time), e = records_seconds(m_last_edit_time);
    return c >= 0.0 && e >= 0.0 && c <= e;
}

} // namespace kon
