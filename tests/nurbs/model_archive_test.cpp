// Whole models of archive version 4: the stored body's layout (table order
// and sizes written out by hand), what reading it back gives, the writer's
// refusals, and the reader against versions, foreign classes, truncations
// and every flipped byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "brep_test_support.h"

using namespace kon;
using kontest::MemArchive;

namespace {

// Builds the word byte by byte, low byte first, so the result does not depend on the host's byte
// order. Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
// not fit a signed int. There is no bounds check: the caller must have four bytes from `at` on.
std::uint32_t le32(const std::vector<unsigned char> &b, size_t at)
{
    return (std::uint32_t)b[at] | ((std::uint32_t)b[at + 1] << 8) |
           ((std::uint32_t)b[at + 2] << 16) | ((std::uint32_t)b[at + 3] << 24);
}

// One chunk's 8-byte header and where it was found. The offset is that of the typecode, so the
// body begins at offset + 8.
struct TopChunk {
    std::uint32_t typecode;
    std::uint32_t length;
    size_t offset;
};

// The top-level chunks after the 32-byte header.
std::vector<TopChunk> top_chunks(const std::vector<unsigned char> &b)
{
    std::vector<TopChunk> out;
    size_t at = 32;
    // Stops when fewer than 8 bytes are left, since a header needs two whole words. A chunk's
    // length is not checked against the stream, so this walk suits complete streams from the
    // writer, not damaged ones.
    while (at + 8 <= b.size()) {
        TopChunk c = { le32(b, at), le32(b, at + 4), at };
        out.push_back(c);
        // With the high bit of the typecode set, the second word is the chunk's value and no body
        // follows. Otherwise the body is stepped over: the comment block at 32 with length 9 leads
        // to 32 + 8 + 9 = 49.
        at += 8 + ((c.typecode & 0x80000000u) ? 0 : c.length);
    }
    return out;
}

// The undamaged stream that the layout and damage tests start from. The latter change a copy of
// it, so a refusal can be put down to that one change.
std::vector<unsigned char> box_body()
{
    ON_Brep b;
    kontest::build_box(b);
    return kontest::write_body(b);
}

std::string describe(const ONX_Model &m)
{
    std::string s;
    const ON_Brep *b = kontest::first_brep(m);
    if (b) {
        ON_wString w;
        ON_TextLog log(w);
        b->Dump(log);
        s = ON_String(w).Array();
    }
    if (m.m_object_table.Count() > 0)
        s += ON_String(m.m_object_table[0].m_attributes.m_name).Array();
    if (m.m_layer_table.Count() > 0)
        s += ON_String(m.m_layer_table[0].LayerName()).Array();
    s += ON_String(m.m_properties.m_Application.m_application_name).Array();
    return s;
}

// The id of a class as its 16 stored bytes.
std::vector<unsigned char> uuid_bytes(const ON_UUID &id)
{
    // The archive writer itself produces the bytes, so a search for them follows the stored byte
    // order and not the memory layout of ON_UUID.
    MemArchive w;
    w.WriteUuid(id);
    return w.m_buffer;
}

// Replaces the first class id `from` by `to`, mending the CRC of its chunk.
bool replace_class_id(std::vector<unsigned char> &b, const ON_UUID &from, const ON_UUID &to)
{
    std::vector<unsigned char> f = uuid_bytes(from), t = uuid_bytes(to);
    // Starts at 8 because the chunk header in front of the id is read at i - 8, and needs 20 bytes
    // from i on: 16 of the id and 4 of its CRC.
    for (size_t i = 8; i + 20 <= b.size(); i++) {
        // The typecode is compared too, so the same 16 bytes lying in other data are not taken for
        // a class id.
        if (le32(b, i - 8) == TCODE_OPENNURBS_CLASS_UUID &&
            std::equal(f.begin(), f.end(), b.begin() + i)) {
            std::copy(t.begin(), t.end(), b.begin() + i);
            // Taken after the copy, over the 16 new bytes alone. With the old CRC the reader could
            // refuse the stream for its checksum, and the tests would say nothing about unknown
            // classes.
            std::uint32_t crc = (std::uint32_t)crc32(0, b.data() + i, 16);
            for (int k = 0; k < 4; k++)
                b[i + 16 + k] = (unsigned char)(crc >> (8 * k));
            return true;
        }
    }
    return false;
}

// Its first occurrence in the box's stream marks the stored B-rep; replace_class_id and
// own_data_ranges both search for it.
const ON_UUID brep_class = {
    0x60B5DBC5, 0xE660, 0x11D3, { 0xBF, 0xE4, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 }
};
const ON_UUID line_class = {
    0x4ED7D4DB, 0xE947, 0x11D3, { 0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 }
};
// Must stay an id that no class is registered under, or the skipping and refusing tests lose their
// meaning.
const ON_UUID foreign_class = { 0x01234567, 0x89ab, 0xcdef, { 1, 2, 3, 4, 5, 6, 7, 8 } };

} // namespace

TEST(ModelArchive, BodyHoldsEveryTableInOrderWithItsSize)
{
    std::vector<unsigned char> b = box_body();
    ASSERT_FALSE(b.empty());
    // The header is 32 characters: 23 of text, then the version right-aligned in the last 9.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 32), "3D Geometry File Format        4");
    std::vector<TopChunk> top = top_chunks(b);
    const std::vector<std::uint32_t> order = { TCODE_COMMENTBLOCK,
                                               TCODE_PROPERTIES_TABLE,
                                               TCODE_SETTINGS_TABLE,
                                               TCODE_BITMAP_TABLE,
                                               TCODE_TEXTURE_MAPPING_TABLE,
                                               TCODE_MATERIAL_TABLE,
                                               TCODE_LINETYPE_TABLE,
                                               TCODE_LAYER_TABLE,
                                               TCODE_GROUP_TABLE,
                                               TCODE_FONT_TABLE,
                                               TCODE_DIMSTYLE_TABLE,
                                               TCODE_LIGHT_TABLE,
                                               TCODE_HATCHPATTERN_TABLE,
                                               TCODE_INSTANCE_DEFINITION_TABLE,
                                               TCODE_OBJECT_TABLE,
                                               TCODE_HISTORYRECORD_TABLE,
                                               TCODE_ENDOFFILE };
    // Fatal on a mismatch, because the loop and the fixed indices up to 16 below need 17 entries.
    ASSERT_EQ(top.size(), order.size());
    for (size_t i = 0; i < order.size(); i++)
        EXPECT_EQ(top[i].typecode, order[i]) << i;
    // the comment, then the sizes a reader of this format expects
    EXPECT_EQ(top[0].length, 9u);
    // The body starts at 32 + 8 = 40. The expected string is given its length, 7 letters plus 0x1a
    // and the zero, because a plain literal would end at the zero.
    EXPECT_EQ(std::string(b.begin() + 40, b.begin() + 49), std::string("export5\x1a\0", 9));
    // These are the tables with no entries: 8 bytes is just the end-of-table chunk, a typecode and
    // a value without a body.
    for (size_t i : { 3, 4, 5, 6, 8, 11, 12, 13, 15 })
        EXPECT_EQ(top[i].length, 8u) << i;
    // 72 is the 8-byte header of the units chunk, its 56 bytes and the 8-byte end of table.
    EXPECT_EQ(top[2].length, 72u);   // units and tolerances (56) and the end of table
    EXPECT_EQ(top[7].length, 232u);  // the default layer
    EXPECT_EQ(top[9].length, 257u);  // one text style
    EXPECT_EQ(top[10].length, 272u); // the default dimension style
    // the end mark holds the stream's length
    EXPECT_EQ(top[16].length, 4u);
    // The stored length counts the end mark too: its 8-byte header and 4-byte value finish exactly
    // at the last byte of the stream.
    EXPECT_EQ(le32(b, top[16].offset + 8), (std::uint32_t)b.size());
    EXPECT_EQ(top[16].offset + 12, b.size());
    // about 13 KB for a box of six bilinear faces
    EXPECT_GT(b.size(), 12000u);
    EXPECT_LT(b.size(), 14500u);
}

TEST(ModelArchive, ReadingTheBodyGivesTheOneNamedObjectBack)
{
    ON_Brep box;
    kontest::build_box(box);
    std::vector<unsigned char> b = kontest::write_body(box);
    ONX_Model m;
    std::string log;
    ASSERT_TRUE(kontest::read_model(b, m, &log)) << log;
    // Success alone is not enough here: the reader also reports things it does not refuse, so a
    // clean stream must leave the log empty.
    EXPECT_TRUE(log.empty()) << log;
    EXPECT_STREQ(m.m_sStartSectionComments.Array(), "export5");
    EXPECT_EQ(m.m_3dm_file_version, 4);
    EXPECT_EQ(m.m_3dm_opennurbs_version, ON_3dmArchiveWriterVersion());
    ASSERT_EQ(m.m_object_table.Count(), 1);
    const ONX_Model_Object &mo = m.m_object_table[0];
    // The reader allocated this object, so the model that was read has to own it, unlike the
    // models below that only borrow a box from the stack.
    EXPECT_TRUE(mo.m_bDeleteObject);
    EXPECT_STREQ(ON_String(mo.m_attributes.m_name).Array(), "brep");
    EXPECT_TRUE(mo.m_attributes.m_uuid == kontest::body_object_id());
    EXPECT_EQ(mo.m_attributes.m_layer_index, 0);
    ASSERT_EQ(m.m_layer_table.Count(), 1);
    EXPECT_STREQ(ON_String(m.m_layer_table[0].LayerName()).Array(), "Default");
    ASSERT_EQ(m.m_dimstyle_table.Count(), 1);
    EXPECT_STREQ(ON_String(m.m_dimstyle_table[0].m_name).Array(), "Default");
    EXPECT_STREQ(ON_String(m.m_properties.m_Application.m_application_name).Array(),
                 "Korvid B-Rep primitive");
    EXPECT_EQ(m.m_properties.m_RevisionHistory.m_revision_count, 1);
    EXPECT_EQ(m.m_settings.m_ModelUnitsAndTolerances.m_unit_system, 2);
    EXPECT_EQ(m.m_settings.m_ModelUnitsAndTolerances.m_absolute_tolerance, 0.001);
    const ON_Brep *r = kontest::first_brep(m);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsValid());
    EXPECT_TRUE(r->IsSolid());
    EXPECT_EQ(r->m_F.Count(), 6);
    // Six faces with four sides each make 24 sides, and two faces share each edge, which leaves
    // 12.
    EXPECT_EQ(r->m_E.Count(), 12);
}

TEST(ModelArchive, TwoWritesDifferOnlyInTheRevisionHistory)
{
    ON_Brep box;
    kontest::build_box(box);
    ONX_Model m1, m2;
    kontest::fill_body_model(m1, &box);
    kontest::fill_body_model(m2, &box);
    // The step of 7 modulo 60 changes the seconds whatever they were and keeps them in 0 to 59,
    // for example 58 becomes 5.
    m2.m_properties.m_RevisionHistory.m_last_edit_time.tm_sec =
        (m2.m_properties.m_RevisionHistory.m_last_edit_time.tm_sec + 7) % 60;
    m2.m_properties.m_RevisionHistory.m_create_time =
        m2.m_properties.m_RevisionHistory.m_last_edit_time;
    MemArchive a1, a2;
    // Written from the two models directly, since write_body takes only the B-rep and would leave
    // no chance to alter the times.
    ASSERT_TRUE(m1.Write(a1, 4, "export5"));
    ASSERT_TRUE(m2.Write(a2, 4, "export5"));
    // The comparison below indexes both buffers with one counter, so equal sizes must be certain
    // first.
    ASSERT_EQ(a1.m_buffer.size(), a2.m_buffer.size());
    // locate the revision chunk inside the properties table
    size_t props = 32 + 8 + top_chunks(a1.m_buffer)[0].length;
    // The comment block ends at 49, where the properties table starts. Its header and one 8-byte
    // item come before the revision chunk, so that lies at 49 + 8 + 8 = 65; the next check fails
    // if this order changes.
    size_t rev = props + 8 + 8;
    ASSERT_EQ(le32(a1.m_buffer, rev), TCODE_PROPERTIES_REVISIONHISTORY);
    size_t rev_end = rev + 8 + le32(a1.m_buffer, rev + 4);
    int outside = 0, inside = 0;
    // Only the revision chunk's body counts as inside. Its typecode and length count as outside,
    // so a change in them fails the test as well.
    for (size_t i = 0; i < a1.m_buffer.size(); i++) {
        if (a1.m_buffer[i] == a2.m_buffer[i])
            continue;
        (i >= rev + 8 && i < rev_end) ? inside++ : outside++;
    }
    EXPECT_EQ(outside, 0);
    // Without a difference inside, the edited times would not have reached the stream and the
    // check above would prove nothing.
    EXPECT_GT(inside, 0);
}

TEST(ModelArchive, WriteRefusesOnlyWhatItCannotWriteConsistently)
{
    ON_Brep box;
    kontest::build_box(box);
    ON_BrepLoop loop;
    struct Case {
        const char *what;
        int version;
        const ON_Object *object;
        int layer;
        const char *message;
    };
    // Each row departs from a writable model (version 4, a box, layer 0) in one way. The body
    // model has a single layer, so index 1 is already out of range.
    const std::vector<Case> cases = {
        { "version 5", 5, &box, 0, "archive version 5" },
        { "null object", 4, nullptr, 0, "m_object_table[0] has no object" },
        { "layer out of range", 4, &box, 1, "layer out of range" },
        { "negative layer", 4, &box, -1, "layer out of range" },
        { "no stored form", 4, &loop, 0, "no stored form" },
    };
    for (const Case &c : cases) {
        ONX_Model m;
        kontest::fill_body_model(m, c.object);
        // Set after fill_body_model, so that the index under test is the one that gets written.
        m.m_object_table[0].m_attributes.m_layer_index = c.layer;
        MemArchive a;
        ON_wString w;
        ON_TextLog log(w);
        EXPECT_FALSE(m.Write(a, c.version, "export5", &log)) << c.what;
        std::string text = ON_String(w).Array();
        // The message is checked as well, because a refusal for some other reason would also
        // return false.
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    }
    // a B-rep IsValid rejects is still written
    ON_Brep bad;
    kontest::build_box(bad);
    // The stored form can hold this value although IsValid rejects it, so the writer has nothing
    // inconsistent to refuse. Reading must bring back the same trim type.
    bad.m_T[0].m_type = ON_BrepTrim::unknown;
    ASSERT_FALSE(bad.IsValid());
    ONX_Model m;
    std::vector<unsigned char> body = kontest::write_body(bad);
    ASSERT_FALSE(body.empty());
    ASSERT_TRUE(kontest::read_model(body, m));
    ASSERT_NE(kontest::first_brep(m), nullptr);
    EXPECT_EQ(kontest::first_brep(m)->m_T[0].m_type, ON_BrepTrim::unknown);
}

TEST(ModelArchive, OtherArchiveVersionsAndForeignStreamsAreRefused)
{
    std::vector<unsigned char> b = box_body();
    struct Case {
        const char *what;
        std::string header;
        const char *message;
    };
    const std::vector<Case> cases = {
        { "version 5", "3D Geometry File Format        5", "archive version 5" },
        { "version 50", "3D Geometry File Format       50", "archive version 50" },
        { "not a number", "3D Geometry File Format       4x", "not a number" },
        { "foreign", "Some Other Format Entirely     4", "signature" },
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> x = b;
        // Each replacement is exactly 32 characters, so only the header is overwritten. The tables
        // behind it remain good version 4 data, and the header alone must cause the refusal.
        std::copy(c.header.begin(), c.header.end(), x.begin());
        ONX_Model m;
        std::string log;
        EXPECT_FALSE(kontest::read_model(x, m, &log)) << c.what;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(m.m_object_table.Count(), 0);
    }
}

TEST(ModelArchive, ForeignClassesAreSkippedOutsideBrepsAndRefusedInside)
{
    std::vector<unsigned char> b = box_body();
    {
        std::vector<unsigned char> x = b;
        // At the level of the object table an unknown class costs only that object: the read
        // succeeds, and the layer shows that the other tables were still taken in.
        ASSERT_TRUE(replace_class_id(x, brep_class, foreign_class));
        ONX_Model m;
        std::string log;
        EXPECT_TRUE(kontest::read_model(x, m, &log)) << log;
        EXPECT_EQ(m.m_object_table.Count(), 0);
        EXPECT_EQ(m.m_layer_table.Count(), 1);
    }
    {
        std::vector<unsigned char> x = b;
        // The first line class in the stream is a curve inside the B-rep. The B-rep cannot do
        // without it, so the whole read fails, and the message must name the element.
        ASSERT_TRUE(replace_class_id(x, line_class, foreign_class));
        ONX_Model m;
        std::string log;
        EXPECT_FALSE(kontest::read_model(x, m, &log));
        EXPECT_EQ(m.m_object_table.Count(), 0);
        EXPECT_NE(log.find("m_C2[0]"), std::string::npos) << log;
    }
}

TEST(ModelArchive, UnknownTablesAreSkippedAndAWrongEndMarkIsOnlyReported)
{
    std::vector<unsigned char> b = box_body();
    std::vector<TopChunk> top = top_chunks(b);
    // a user table before the end mark, whose length then no longer fits
    const std::vector<unsigned char> user = { 0x17, 0, 0,    0x10, 12,   0,    0, 0, 1, 2,
                                              3,    4, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0 };
    // The offset was taken before the insertion and is the end mark's own, so the table goes right
    // in front of it. The end mark then states 20 bytes fewer than the stream has.
    b.insert(b.begin() + (long)top.back().offset, user.begin(), user.end());
    ONX_Model m;
    std::string log;
    EXPECT_TRUE(kontest::read_model(b, m, &log));
    EXPECT_EQ(m.m_object_table.Count(), 1);
    EXPECT_NE(log.find("end mark"), std::string::npos) << log;
}

TEST(ModelArchive, EveryTruncationIsRefusedWithoutHarm)
{
    std::vector<unsigned char> b = box_body();
    std::vector<TopChunk> top = top_chunks(b);
    size_t objects_end = top[14].offset + 8 + top[14].length;
    // Runs from the empty stream to one byte short of the whole one, and so cuts through the
    // header, chunk headers, bodies and CRCs alike.
    for (size_t n = 0; n < b.size(); n++) {
        std::vector<unsigned char> x(b.begin(), b.begin() + (long)n);
        ONX_Model m;
        bool ok = kontest::read_model(x, m);
        // past the object table only the last tables and the end mark are
        // missing, and the stream is still short of what it declares
        EXPECT_FALSE(ok) << n;
        // A cut inside the object table must not leave a partly read object in the model. From
        // objects_end on that table is complete, so its count is left open.
        if (n < objects_end)
            EXPECT_EQ(m.m_object_table.Count(), 0) << n;
    }
}

// Byte ranges [first, last) that only CRC-covered own data fills: the
// bodies of the B-rep's five element tables, its box and solid flag, the
// first surface's class data and the object's attributes.
std::vector<std::pair<size_t, size_t>> own_data_ranges(const std::vector<unsigned char> &b)
{
    std::vector<std::pair<size_t, size_t>> out;
    std::vector<unsigned char> id = uuid_bytes(brep_class);
    size_t at = std::search(b.begin(), b.end(), id.begin(), id.end()) - b.begin();
    at += 16 + 4; // past the id and its CRC: the class data chunk
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has one to return.
    EXPECT_EQ(le32(b, at), TCODE_OPENNURBS_CLASS_DATA);
    size_t p = at + 8 + 1; // past the version byte
    // Walks the three chunks that follow the version byte. The first two are only stepped over by
    // header plus length; the third is the surface table.
    for (int k = 0; k < 3; k++) {
        if (k == 2) {
            // the surface table: version, count, flag, then a class chunk
            size_t cls = p + 8 + 1 + 4 + 4;
            // Past the class chunk's 8-byte header and the id chunk of 8 + 16 + 4 = 28 bytes comes
            // the surface's own class data.
            size_t data = cls + 8 + 28;
            EXPECT_EQ(le32(b, data), TCODE_OPENNURBS_CLASS_DATA);
            // The last 4 bytes of the chunk are its CRC and stay outside the range.
            out.push_back({ data + 8, data + 8 + le32(b, data + 4) - 4 });
        }
        p += 8 + le32(b, p + 4);
    }
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(le32(b, p), TCODE_ANONYMOUS_CHUNK);
        out.push_back({ p + 8, p + 8 + le32(b, p + 4) - 4 });
        p += 8 + le32(b, p + 4);
    }
    // The box is two corner points of three doubles, 2 * 3 * 8 = 48 bytes. It has no chunk of its
    // own.
    out.push_back({ p, p + 48 });
    p += 48;
    // Two more chunks lie between the box and the 4-byte solid flag, and both are passed over by
    // their stored lengths.
    p += 8 + le32(b, p + 4);
    p += 8 + le32(b, p + 4);
    out.push_back({ p, p + 4 });
    size_t attr = at + 8 + le32(b, at + 4) + 8; // past the class end
    EXPECT_EQ(le32(b, attr), TCODE_OBJECT_RECORD_ATTRIBUTES);
    // Besides the CRC, 31 bytes at the tail of the attributes are left out of the range.
    out.push_back({ attr + 8, attr + 8 + le32(b, attr + 4) - 4 - 31 });
    return out;
}

TEST(ModelArchive, EveryFlippedDataByteIsRefused)
{
    std::vector<unsigned char> b = box_body();
    size_t bytes = 0;
    for (auto r : own_data_ranges(b)) {
        // An empty range would make the inner loop pass without testing a byte.
        ASSERT_LT(r.first, r.second);
        for (size_t i = r.first; i < r.second; i++, bytes++) {
            std::vector<unsigned char> x = b;
            // Flips a single bit, a change that a CRC-32 is certain to notice. The value itself
            // may still be plausible, so the refusal has to come from the checksum.
            x[i] ^= 0x40;
            ONX_Model m;
            std::string log;
            EXPECT_FALSE(kontest::read_model(x, m, &log)) << "byte " << i;
            EXPECT_EQ(m.m_object_table.Count(), 0) << "byte " << i;
        }
    }
    // the element tables alone hold most of the body
    EXPECT_GT(bytes, 4000u);
}

TEST(ModelArchive, FlippedBytesAnywhereNeverHarmTheReader)
{
    std::vector<unsigned char> b = box_body();
    for (size_t i = 0; i < b.size(); i++) {
        std::vector<unsigned char> x = b;
        // Flips the top and bottom bit of the byte. In the high byte of a typecode this turns a
        // long chunk into a short one or back; in the high byte of a length, 0 becomes 0x81 and
        // the chunk claims over 2 billion bytes.
        x[i] ^= 0x81;
        ONX_Model m;
        kontest::read_model(x, m);
        // The read may succeed or fail. If it left a B-rep, IsValid walks through it, so bad
        // indices that slipped in would show here.
        const ON_Brep *r = kontest::first_brep(m);
        if (r)
            r->IsValid();
    }
}

TEST(ModelArchive, ManyObjectsSurviveTheTableGrowing)
{
    ON_Brep box;
    kontest::build_box(box);
    ONX_Model m;
    kontest::fill_body_model(m, &box);
    for (int i = 1; i < 10; i++) {
        ONX_Model_Object &mo = m.m_object_table.AppendNew();
        // All ten entries point to the one box on the stack, so none of them may own it.
        mo.m_object = &box;
        mo.m_attributes.m_name = ON_wString("more");
    }
    m.Polish();
    MemArchive a;
    ASSERT_TRUE(m.Write(a, 4, "export5"));
    ONX_Model r;
    ASSERT_TRUE(kontest::read_model(a.m_buffer, r));
    ASSERT_EQ(r.m_object_table.Count(), 10);
    for (int i = 0; i < 10; i++) {
        const ON_Brep *b = ON_Brep::Cast(r.m_object_table[i].m_object);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_TRUE(b->IsValid()) << i;
        EXPECT_TRUE(r.m_object_table[i].m_bDeleteObject) << i;
    }
    // the table's copies pass the ownership on, so exactly one deletes
    ONX_Model_Object keep = r.m_object_table[3];
    EXPECT_TRUE(keep.m_bDeleteObject);
    // keep is destroyed before r and deletes the object. If the entry in r still had its flag set,
    // the object would be deleted a second time.
    EXPECT_FALSE(r.m_object_table[3].m_bDeleteObject);
}
