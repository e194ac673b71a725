/*
 * bot_test.cpp: the triangle mesh's stored forms against images written
 * big-endian by hand, placement matrices, round trips of every table, and
 * the refusal of short or malformed bodies without a fatal error.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/bitv.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "bot_test_util.h"
#include "kt_fatal.h"

namespace {

/* The version 5 body of a mesh, written field by field. */
BeBytes v5_image(const std::vector<double> &v, const std::vector<int> &f, int orient, int mode,
                 int flags)
{
    BeBytes b;
    // Both counts are element totals divided by three, as a vertex is three doubles and a face
    // three indices. The head takes 4 + 4 + 3 = 11 bytes, then 24 a vertex and 12 a face, so the
    // unit cube gives 11 + 192 + 144 = 347. Tests append the plate or normal tables to the result
    // themselves.
    b.u32((uint32_t)(v.size() / 3));
    b.u32((uint32_t)(f.size() / 3));
    b.u8(orient);
    b.u8(mode);
    b.u8(flags);
    for (double x : v)
        b.d(x);
    for (int i : f)
        b.u32((uint32_t)i);
    return b;
}

/* The version 4 record head and tables (not yet padded). */
BeBytes v4_image(const std::vector<double> &v, const std::vector<int> &f, int orient, int mode,
                 uint32_t granules)
{
    BeBytes b;
    b.u8('t');
    b.zeros(17);
    // The granule field counts the 128-byte blocks after the first one: a 384-byte record says 2,
    // a 512-byte one 3, and a record that fits in a single block says 0.
    b.u32(granules);
    b.u8(orient);
    b.u8(mode);
    // Version 4 import leaves the mesh with no flags set, and this byte is zero in the images the
    // tests expect.
    b.u8(0);
    // Unlike version 5, the counts come after the orientation and mode bytes. The head is 1 + 17 +
    // 4 + 3 + 8 = 33 bytes, the offset the later size sums start from.
    b.u32((uint32_t)(v.size() / 3));
    b.u32((uint32_t)(f.size() / 3));
    for (double x : v)
        b.d(x);
    for (int i : f)
        b.u32((uint32_t)i);
    return b;
}

// Runs the exporter for the given version and returns the stored bytes, or an empty vector when it
// refuses. The factor scales lengths on the way out, thickness as well as vertices. Tests of
// refusals pass ret, since the bytes alone don't carry the code.
std::vector<uint8_t> export_body(const BotForm &m, int version, double factor = 1.0,
                                 int *ret = nullptr)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    int r = version == 5 ? rt_bot_export5(&ext, &m.in, factor, nullptr, nullptr)
                         : rt_bot_export4(&ext, &m.in, factor, nullptr, nullptr);
    if (ret)
        *ret = r;
    std::vector<uint8_t> out;
    // The buffer belongs to this function only after a successful export, so it is copied and
    // freed here and left alone otherwise.
    if (r == 0) {
        out = bt_bytes(ext);
        ku_free_external(&ext);
    }
    return out;
}

// The external form only borrows the by-value vector, which is gone once the call returns. The
// tests read the tables after that, so the importer has to copy what it keeps. Pass a
// default-built BotForm, because the import fills in its idb_ptr.
int import_body(BotForm &m, std::vector<uint8_t> bytes, int version, const fastf_t *mat = nullptr)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = bytes.data();
    ext.ext_nbytes = bytes.size();
    return version == 5 ? rt_bot_import5(&m.in, &ext, mat, nullptr, nullptr)
                        : rt_bot_import4(&m.in, &ext, mat, nullptr, nullptr);
}

TEST(BotStore, UnitCubeVersion5BodyIsWrittenAndReadFieldByField)
{
    BotForm m(bt_cube_verts(), bt_cube_faces(), RT_BOT_SOLID, RT_BOT_CCW);
    std::vector<uint8_t> body = export_body(m, 5);
    // The expected image comes from BeBytes and not from the exporter, so a layout mistake shared
    // by export and import still shows up here.
    BeBytes want = v5_image(bt_cube_verts(), bt_cube_faces(), RT_BOT_CCW, RT_BOT_SOLID, 0);
    ASSERT_EQ(body.size(), 347u);
    EXPECT_EQ(body, want.b);
    EXPECT_EQ(body[8], RT_BOT_CCW);
    EXPECT_EQ(body[9], RT_BOT_SOLID);

    // The import reads the hand-written image, which keeps this half of the test independent of
    // the export above.
    BotForm back;
    ASSERT_EQ(import_body(back, want.b, 5), 0);
    const struct rt_bot_internal *b = back.bot();
    EXPECT_EQ(back.in.idb_type, ID_BOT);
    EXPECT_EQ(back.in.idb_major_type, 1);
    EXPECT_EQ(back.in.idb_meth, &OBJ[ID_BOT]);
    EXPECT_EQ(b->mode, RT_BOT_SOLID);
    EXPECT_EQ(b->orientation, RT_BOT_CCW);
    ASSERT_EQ(b->num_vertices, 8u);
    ASSERT_EQ(b->num_faces, 12u);
    EXPECT_EQ(std::vector<double>(b->vertices, b->vertices + 24), bt_cube_verts());
    EXPECT_EQ(std::vector<int>(b->faces, b->faces + 36), bt_cube_faces());
    // A solid body with no flags carries no optional tables, and each must come back as null
    // rather than as an empty block.
    EXPECT_EQ(b->thickness, nullptr);
    EXPECT_EQ(b->face_mode, nullptr);
    EXPECT_EQ(b->normals, nullptr);
    EXPECT_EQ(b->uvs, nullptr);
    EXPECT_EQ(b->tie, nullptr);
}

TEST(BotStore, UnitCubeVersion4RecordIsPaddedToGranules)
{
    BotForm m(bt_cube_verts(), bt_cube_faces(), RT_BOT_SOLID, RT_BOT_CW);
    std::vector<uint8_t> rec = export_body(m, 4);
    BeBytes want = v4_image(bt_cube_verts(), bt_cube_faces(), RT_BOT_CW, RT_BOT_SOLID, 2);
    ASSERT_EQ(want.b.size(), 369u);
    // The head and tables end at 33 + 192 + 144 = 369 bytes, and zeros fill the record up to 3 *
    // 128 = 384.
    want.zeros(384 - 369);
    ASSERT_EQ(rec.size(), 384u);
    EXPECT_EQ(rec, want.b);
    EXPECT_EQ(rec[0], 't');

    BotForm back;
    ASSERT_EQ(import_body(back, rec, 4), 0);
    EXPECT_EQ(back.bot()->orientation, RT_BOT_CW);
    EXPECT_EQ(back.bot()->bot_flags, 0);
    EXPECT_EQ(std::vector<double>(back.bot()->vertices, back.bot()->vertices + 24),
              bt_cube_verts());
}

TEST(BotStore, PlateCubeCarriesThicknessAndFaceModeText)
{
    BotForm m(bt_cube_verts(), bt_cube_faces(), RT_BOT_PLATE, RT_BOT_CCW);
    std::vector<double> th(12);
    // Each face gets a different thickness, from 0.5 to 11.5, so a shifted or reordered table
    // can't compare equal.
    for (int i = 0; i < 12; i++)
        th[i] = 0.5 + i;
    m.set_thickness(th);
    m.bot()->face_mode = ku_bitv_new(12);

    // This image keeps the unit cube's vertices but doubles the thicknesses. It serves only as
    // input to the import below; the export is compared with the scaled image.
    BeBytes want = v5_image(bt_cube_verts(), bt_cube_faces(), RT_BOT_CCW, RT_BOT_PLATE, 0);
    for (double t : th)
        want.d(2 * t);
    // Twelve clear flags fill two bytes, which are written as four hex digits and a zero byte.
    want.text("0000");
    std::vector<uint8_t> body = export_body(m, 5, 2.0);
    // The size is the cube's 347 bytes, 12 * 8 = 96 of thickness and 5 of text, 448 in all.
    ASSERT_EQ(body.size(), 448u);
    BeBytes scaled = v5_image(bt_cube_verts(2, 2, 2), bt_cube_faces(), RT_BOT_CCW, RT_BOT_PLATE, 0);
    for (double t : th)
        scaled.d(2 * t);
    scaled.text("0000");
    EXPECT_EQ(body, scaled.b);

    // This export runs at factor 1, so thicknesses are as set. Its 369 + 96 + 5 = 470 bytes need
    // four blocks, hence a granule field of 3.
    BeBytes w4 = v4_image(bt_cube_verts(), bt_cube_faces(), RT_BOT_CCW, RT_BOT_PLATE, 3);
    for (double t : th)
        w4.d(t);
    w4.text("0000");
    ASSERT_EQ(w4.b.size(), 470u);
    w4.zeros(512 - 470);
    EXPECT_EQ(export_body(m, 4), w4.b);

    BotForm back;
    ASSERT_EQ(import_body(back, want.b, 5), 0);
    ASSERT_NE(back.bot()->thickness, nullptr);
    EXPECT_EQ(back.bot()->thickness[11], 2 * th[11]);
    ASSERT_NE(back.bot()->face_mode, nullptr);
    // The text holds whole bytes only, so the twelve flags come back as a vector of 16 bits.
    EXPECT_EQ(back.bot()->face_mode->nbits, 16u);
}

TEST(BotStore, NineFacePlateStoresHighByteFirst)
{
    std::vector<double> v = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
    std::vector<int> f;
    for (int i = 0; i < 9; i++)
        f.insert(f.end(), { 0, 1, 2 });
    BotForm m(v, f, RT_BOT_PLATE_NOCOS);
    m.set_thickness(std::vector<double>(9, 1.0));
    m.bot()->face_mode = ku_bitv_new(9);
    // Nine faces need a second byte of flags. Bits 0 and 8 are the lowest bits of their own bytes,
    // so each byte is written as 01.
    KU_BITV_SET(m.bot()->face_mode, 0);
    KU_BITV_SET(m.bot()->face_mode, 8);
    std::vector<uint8_t> body = export_body(m, 5);
    // The text follows the 11-byte head, three vertices, nine faces and nine thicknesses: 11 + 72
    // + 108 + 72 = 263. Four digits and the zero byte make the body 268 bytes.
    size_t text_at = 11 + 24 * 3 + 12 * 9 + 8 * 9;
    ASSERT_EQ(body.size(), text_at + 5);
    EXPECT_EQ(std::string((const char *)&body[text_at]), "0101");

    BotForm back;
    ASSERT_EQ(import_body(back, body, 5), 0);
    // Reading the flags back face by face shows that the importer undoes the byte order the
    // exporter used.
    for (size_t i = 0; i < 9; i++)
        EXPECT_EQ(rt_bot_face_appended(back.bot(), i), i == 0 || i == 8) << i;
}

TEST(BotStore, MatrixPlacesVerticesAndNormalsButNotThicknessOrTexture)
{
    BotForm m({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 0, 1, 2 }, RT_BOT_PLATE);
    m.set_thickness({ 3.0 });
    m.bot()->face_mode = ku_bitv_new(1);
    m.set_normals({ 0, 0, 1, 0.5, 0, 0 }, { 0, 1, 0 });
    m.set_uvs({ 0.25, 0.5, 0, 1, 1, 0 }, { 0, 1, 1 });
    std::vector<uint8_t> body = export_body(m, 5);
    mat_t mat;
    memcpy(mat, kn_mat_identity, sizeof(mat_t));
    // A scale of 2 along the three axes, with no translation.
    mat[0] = mat[5] = mat[10] = 2;

    BotForm back;
    ASSERT_EQ(import_body(back, body, 5, mat), 0);
    const struct rt_bot_internal *b = back.bot();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(b->vertices[i], 2.0 * (i + 1));
    EXPECT_EQ(b->thickness[0], 3.0);
    // Normals pass through the matrix and are not made unit length again: (0, 0, 1) becomes (0, 0,
    // 2) and (0.5, 0, 0) becomes (1, 0, 0).
    std::vector<double> n = { 0, 0, 2, 1, 0, 0 };
    EXPECT_EQ(std::vector<double>(b->normals, b->normals + 6), n);
    std::vector<double> uv = { 0.25, 0.5, 0, 1, 1, 0 };
    EXPECT_EQ(std::vector<double>(b->uvs, b->uvs + 6), uv);
}

TEST(BotStore, RoundTripKeepsEveryTable)
{
    BotForm m(bt_cube_verts(), bt_cube_faces(), RT_BOT_PLATE, RT_BOT_UNORIENTED);
    std::vector<double> th(12, 1.25);
    m.set_thickness(th);
    m.bot()->face_mode = ku_bitv_new(12);
    KU_BITV_SET(m.bot()->face_mode, 5);
    std::vector<double> n = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    std::vector<int> fn(36, 2);
    // Entry 7 is the second corner of face 2. One entry that differs from the rest exposes a table
    // read from the wrong offset.
    fn[7] = 1;
    m.set_normals(n, fn);
    std::vector<double> uv = { 0, 0, 0, 1, 0.5, 0, 0.75, 1, 0, 0.125, 0.25, 0 };
    std::vector<int> fu(36, 3);
    m.set_uvs(uv, fu);
    // These two bits have no table behind them, so they test that the flags byte is kept whole and
    // not rebuilt from the tables present.
    m.bot()->bot_flags |= RT_BOT_USE_NORMALS | RT_BOT_USE_FLOATS;

    BotForm back;
    ASSERT_EQ(import_body(back, export_body(m, 5), 5), 0);
    const struct rt_bot_internal *a = m.bot(), *b = back.bot();
    EXPECT_EQ(b->mode, a->mode);
    EXPECT_EQ(b->orientation, a->orientation);
    EXPECT_EQ(b->bot_flags, a->bot_flags);
    EXPECT_EQ(std::vector<double>(b->vertices, b->vertices + 24), bt_cube_verts());
    EXPECT_EQ(std::vector<int>(b->faces, b->faces + 36), bt_cube_faces());
    EXPECT_EQ(std::vector<double>(b->thickness, b->thickness + 12), th);
    ASSERT_NE(b->face_mode, nullptr);
    EXPECT_EQ(b->face_mode->nbits, a->face_mode->nbits);
    // Two bytes cover the 16 bits the twelve flags take up.
    EXPECT_EQ(memcmp(b->face_mode->bits, a->face_mode->bits, 2), 0);
    ASSERT_EQ(b->num_normals, 3u);
    EXPECT_EQ(std::vector<double>(b->normals, b->normals + 9), n);
    ASSERT_EQ(b->num_face_normals, 12u);
    EXPECT_EQ(std::vector<int>(b->face_normals, b->face_normals + 36), fn);
    ASSERT_EQ(b->num_uvs, 4u);
    EXPECT_EQ(std::vector<double>(b->uvs, b->uvs + 12), uv);
    ASSERT_EQ(b->num_face_uvs, 12u);
    EXPECT_EQ(std::vector<int>(b->face_uvs, b->face_uvs + 36), fu);
    EXPECT_EQ(b->tie, nullptr);
}

TEST(BotStore, PlateWithoutFaceModeVector)
{
    BotForm m({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, { 0, 1, 2 }, RT_BOT_PLATE);
    /* no thickness either: version 5 writes zeros and an empty text */
    std::vector<uint8_t> body = export_body(m, 5);
    BeBytes want =
        v5_image({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, { 0, 1, 2 }, RT_BOT_CCW, RT_BOT_PLATE, 0);
    want.d(0);
    // The missing vector becomes a lone zero byte. On import that means no vector, and nothing is
    // logged about it.
    want.text("");
    EXPECT_EQ(body, want.b);

    kt::LogCapture log;
    BotForm back;
    ASSERT_EQ(import_body(back, body, 5), 0);
    EXPECT_EQ(back.bot()->face_mode, nullptr);
    EXPECT_EQ(log.text, "");
    ASSERT_NE(back.bot()->thickness, nullptr);
    EXPECT_EQ(back.bot()->thickness[0], 0.0);

    /* version 4 writes the all-clear text and leaves the record alone */
    std::vector<uint8_t> rec = export_body(m, 4);
    // The text starts at 33 + 72 + 12 + 8 = 125, and its two digits and zero byte end exactly at
    // 128. The null checks that follow show that the exporter didn't fill in the caller's mesh to
    // write these defaults.
    EXPECT_EQ(std::string((const char *)&rec[33 + 72 + 12 + 8]), "00");
    EXPECT_EQ(m.bot()->face_mode, nullptr);
    EXPECT_EQ(m.bot()->thickness, nullptr);
}

TEST(BotStore, Version4ExportOfNormalsLogsTheLoss)
{
    BotForm m({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, { 0, 1, 2 });
    m.set_normals({ 0, 0, 1 }, { 0, 0, 0 });
    kt::LogCapture log;
    std::vector<uint8_t> rec = export_body(m, 4);
    // Without the normals the record is 33 + 72 + 12 = 117 bytes, padded to one block. The export
    // still succeeds, and the mesh in memory keeps its normal.
    EXPECT_EQ(rec.size(), 128u);
    EXPECT_EQ(log.text,
              "BOT surface normals not supported in older database formats, normals not saved\n"
              "\tPlease update to current database format using \"vormend\"\n");
    EXPECT_EQ(m.bot()->num_normals, 1u);
}

TEST(BotStore, ZeroCountsUnderTheirFlagsGiveNullTables)
{
    BeBytes b = v5_image({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, { 0, 1, 2 }, RT_BOT_CCW, RT_BOT_SOLID,
                         RT_BOT_HAS_NORMALS | RT_BOT_HAS_UVS);
    // Four zero counts: entries and per-face entries, once for the normals and once for the
    // texture coordinates.
    b.u32(0);
    b.u32(0);
    b.u32(0);
    b.u32(0);
    BotForm back;
    ASSERT_EQ(import_body(back, b.b, 5), 0);
    EXPECT_EQ(back.bot()->normals, nullptr);
    EXPECT_EQ(back.bot()->face_normals, nullptr);
    EXPECT_EQ(back.bot()->uvs, nullptr);
    EXPECT_EQ(back.bot()->face_uvs, nullptr);
    EXPECT_EQ(back.bot()->num_normals, 0u);
}

TEST(BotStore, ExportRefusesOtherTypesAndCountsPast32Bits)
{
    BotForm m({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, { 0, 1, 2 });
    int ret = 0;
    m.in.idb_type = ID_ELL;
    export_body(m, 5, 1.0, &ret);
    EXPECT_EQ(ret, RT_BOT_FAIL);
    // The right type is put back so that the next calls get as far as the count checks.
    m.in.idb_type = ID_BOT;

    size_t saved = m.bot()->num_vertices;
    // Only the count changes; the table still holds three vertices. The refusal therefore has to
    // come before the table is read. 2^32 is the first value that no longer fits the stored 32-bit
    // field.
    m.bot()->num_vertices = (size_t)1 << 32;
    kt::LogCapture log;
    export_body(m, 5, 1.0, &ret);
    EXPECT_EQ(ret, RT_BOT_FAIL);
    export_body(m, 4, 1.0, &ret);
    EXPECT_EQ(ret, RT_BOT_FAIL);
    m.bot()->num_vertices = saved;
    m.set_normals({ 0, 0, 1 }, { 0, 0, 0 });
    // Version 4 doesn't store normals, so this count is tried with version 5 alone.
    m.bot()->num_face_normals = (size_t)1 << 32;
    export_body(m, 5, 1.0, &ret);
    EXPECT_EQ(ret, RT_BOT_FAIL);
    m.bot()->num_face_normals = 1;
}

/* Every proper prefix of a valid body is refused without a record. */
TEST(BotStore, EveryTruncationIsRefused)
{
    BotForm m(bt_cube_verts(), bt_cube_faces(), RT_BOT_PLATE);
    m.set_thickness(std::vector<double>(12, 1.0));
    m.bot()->face_mode = ku_bitv_new(12);
    m.set_normals({ 0, 0, 1 }, std::vector<int>(36, 0));
    m.set_uvs({ 0, 0, 0 }, std::vector<int>(36, 0));
    for (int version : { 5, 4 }) {
        std::vector<uint8_t> body = export_body(m, version);
        // A version 5 body needs its last byte. A version 4 record needs only 33 + 192 + 144 + 96
        // + 5 = 470 of its 512 bytes, and a cut inside the padding would lose no data, so the loop
        // stops there.
        size_t need = version == 5 ? body.size() : 33 + 8 * 24 + 12 * 12 + 8 * 12 + 5;
        kt::LogCapture log;
        for (size_t n = 0; n < need; n++) {
            std::vector<uint8_t> cut(body.begin(), body.begin() + n);
            BotForm back;
            // A fatal error must not stand in for a refusal: the importer has to return
            // RT_BOT_FAIL by itself at every length.
            bool fatal = kt::raises_fatal([&] {
                EXPECT_EQ(import_body(back, cut, version), RT_BOT_FAIL) << version << " " << n;
            });
            ASSERT_FALSE(fatal) << version << " " << n;
            EXPECT_EQ(back.in.idb_ptr, nullptr);
        }
    }
}

// One body the importer must refuse, with the exact log text it should give.
struct BadBody {
    const char *what;
    std::vector<uint8_t> bytes;
    int version;
    const char *message;
};

std::vector<BadBody> bad_bodies()
{
    std::vector<BadBody> out;
    BeBytes b = v5_image({ 0, 0, 0 }, {}, RT_BOT_CCW, RT_BOT_SOLID, 0);
    out.push_back({ "no faces", b.b, 5, "WARNING: BoT contains 1 vertices, 0 faces\n" });
    b = v5_image({}, { 0, 0, 0 }, RT_BOT_CCW, RT_BOT_SOLID, 0);
    out.push_back({ "no vertices", b.b, 5, "WARNING: BoT contains 0 vertices, 1 faces\n" });
    b = v5_image({ 0, 0, 0 }, { 0, 0, 0 }, RT_BOT_CCW, RT_BOT_PLATE, 0);
    b.d(1);
    // Two digits and then the end of the body: the length is enough for the counts, so only the
    // search for the text's end can fail.
    b.u8('0');
    b.u8('0');
    out.push_back({ "face-mode text without zero byte", b.b, 5,
                    "rt_bot_import5: face-mode text without its zero byte\n" });
    b = BeBytes();
    b.u32(0xffffffffu);
    b.u32(0xffffffffu);
    // The zeros also supply the orientation, mode and flags bytes. The size needed is 11 + 36 *
    // 4294967295 = 154618822631, which doesn't fit in 32 bits, so the message also checks that the
    // sum doesn't wrap.
    b.zeros(40);
    out.push_back({ "huge counts", b.b, 5,
                    "rt_bot_import5: body of 48 bytes is shorter than its counts need "
                    "(154618822631)\n" });
    b = v5_image({ 0, 0, 0 }, { 0, 0, 0 }, RT_BOT_CCW, RT_BOT_SOLID, RT_BOT_HAS_NORMALS);
    // The 47 bytes of mesh and 8 of counts are present, giving 55. The normals would need 24 *
    // 4294967295 more, 103079215135 in total.
    b.u32(0xffffffffu);
    b.u32(0);
    out.push_back({ "huge normal count", b.b, 5,
                    "rt_bot_import5: body of 55 bytes is shorter than its counts need "
                    "(103079215135)\n" });
    b = v4_image({ 0, 0, 0 }, { 0, 0, 0 }, RT_BOT_CCW, RT_BOT_SOLID, 0);
    b.b[0] = 'u';
    out.push_back({ "version 4 wrong id", b.b, 4, "rt_bot_import4: defective record\n" });
    b = v4_image({ 0, 0, 0 }, {}, RT_BOT_CCW, RT_BOT_SOLID, 0);
    out.push_back(
        { "version 4 zero faces", b.b, 4, "WARNING: BoT contains 1 vertices, 0 faces\n" });
    b = BeBytes();
    b.u8('t');
    // The id is right, but 21 bytes are fewer than the 33 of the head.
    b.zeros(20);
    out.push_back({ "version 4 too short", b.b, 4, "rt_bot_import4: defective record\n" });
    return out;
}

TEST(BotStore, MalformedBodiesAreRefusedWithAMessage)
{
    for (const BadBody &c : bad_bodies()) {
        SCOPED_TRACE(c.what);
        kt::LogCapture log;
        BotForm back;
        EXPECT_EQ(import_body(back, c.bytes, c.version), RT_BOT_FAIL);
        EXPECT_EQ(back.in.idb_ptr, nullptr);
        EXPECT_EQ(log.text, c.message);
    }
}

TEST(BotStore, MalformedFaceModeTextLeavesNoVector)
{
    BeBytes b = v5_image({ 0, 0, 0 }, { 0, 0, 0 }, RT_BOT_CCW, RT_BOT_PLATE, 0);
    b.d(1);
    // Three hex digits don't make whole bytes. The bad text costs only the vector: the import
    // still succeeds and logs the text.
    b.text("abc");
    kt::LogCapture log;
    BotForm back;
    ASSERT_EQ(import_body(back, b.b, 5), 0);
    EXPECT_EQ(back.bot()->face_mode, nullptr);
    EXPECT_NE(log.text.find("Illegal hex bitv: [abc]"), std::string::npos);
}

TEST(BotStore, ShortFaceModeVectorReadsCenterPastItsEnd)
{
    std::vector<int> f;
    // The faces all name vertex 0 three times. The import takes them, as it doesn't judge a face
    // by its shape.
    for (int i = 0; i < 20; i++)
        f.insert(f.end(), { 0, 0, 0 });
    BeBytes b = v5_image({ 0, 0, 0 }, f, RT_BOT_CCW, RT_BOT_PLATE, 0);
    for (int i = 0; i < 20; i++)
        b.d(1);
    b.text("ff"); /* 8 bits for 20 faces */
    BotForm back;
    ASSERT_EQ(import_body(back, b.b, 5), 0);
    EXPECT_EQ(rt_bot_face_appended(back.bot(), 7), 1);
    EXPECT_EQ(rt_bot_face_appended(back.bot(), 8), 0);
    EXPECT_EQ(rt_bot_face_appended(back.bot(), 19), 0);
    // Setting a flag past the end grows the vector to whole bytes, 24 bits for face 19, and keeps
    // the flags already there, as face 3 shows.
    rt_bot_face_mode_set(back.bot(), 19, 1);
    EXPECT_EQ(back.bot()->face_mode->nbits, 24u);
    EXPECT_EQ(rt_bot_face_appended(back.bot(), 19), 1);
    EXPECT_EQ(rt_bot_face_appended(back.bot(), 3), 1);
}

} // namespace

namespace {

TEST(BotStore, EmptyMeshIsNotStored)
{
    BotForm m({ 0, 0, 0 }, {});
    int ret = 0;
    kt::LogCapture log;
    export_body(m, 5, 1.0, &ret);
    EXPECT_EQ(ret, RT_BOT_FAIL);
    export_body(m, 4, 1.0, &ret);
    EXPECT_EQ(ret, RT_BOT_FAIL);
    // Each exporter names itself in the message, so the joined log also shows that both refused,
    // in the order called.
    EXPECT_EQ(log.text, "rt_bot_export5: a mesh of 1 vertices and 0 faces cannot be stored\n"
                        "rt_bot_export4: a mesh of 1 vertices and 0 faces cannot be stored\n");
}

} // namespace
