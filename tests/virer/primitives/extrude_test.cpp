/*
 * extrude_test.cpp: the extrusion's storage, text slots and reference
 * count: byte layouts written out by hand, round trips of both versions,
 * refusals of malformed bodies, the sketch loaded through a database, and
 * the edits of the text interface.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "kt_fatal.h"
#include "ku/external.h"
#include "ku/vls.h"
#include "virer/db_dir.h"
#include "virer/directory.h"
#include "aux_test_util.h"
#include "extrude_test_util.h"

namespace {

// A unit extrusion from the origin along z. ex::make copies the vectors into each record, so tests
// can share these constants.
const double O[3] = { 0, 0, 0 }, Z1[3] = { 0, 0, 1 };

/* The version 5 body of V (1,2,3), h (0,0,4), u (1,0,0), v (0,1,0),
 * keypoint 7 and sketch "s1", written out field by field. */
aux::Bytes hand_body(const char *name = "s1")
{
    // Twelve doubles of 8 bytes, a 4-byte keypoint and the name with its closing NUL: 96 + 4 + 3 =
    // 103 bytes for "s1". The order of the appends is the layout under test, so it must not be
    // rearranged to suit a changed exporter.
    aux::Bytes b;
    const double d[12] = { 1, 2, 3, 0, 0, 4, 1, 0, 0, 0, 1, 0 };
    for (double x : d)
        aux::be_double(b, x);
    aux::be32(b, 7);
    aux::text(b, name);
    return b;
}

// Owns one internal record for the length of a scope, so a failing ASSERT that returns early still
// releases it.
struct Rec {
    rt_db_internal in;
    Rec()
    {
        rt_db_internal_init(&in);
    }
    ~Rec()
    {
        // A refused import or a record given away by ft_xform leaves idb_ptr null, and then there
        // is nothing to release.
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
    // The cast is unchecked: it holds only while the wrapper carries an extrusion, and the result
    // is null after a failed import.
    rt_extrude_internal *e() const
    {
        return (rt_extrude_internal *)in.idb_ptr;
    }
};

TEST(ExtrudeStorage, Version5BodyMatchesHandLayout)
{
    double V[3] = { 1, 2, 3 }, h[3] = { 0, 0, 4 };
    Rec r;
    ex::hang(&r.in, ex::make(nullptr, V, h));
    // ex::make leaves the keypoint zero, so it is set here to agree with the 7 in hand_body.
    r.e()->keypoint = 7;
    ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_export5(&ext, &r.in, 1.0, nullptr, nullptr), 0);
    aux::Bytes got = aux::take(&ext);
    EXPECT_EQ(got.size(), 103u);
    EXPECT_EQ(got, hand_body());
}

// Without a database the name cannot be looked up. The import must still succeed, keep the name
// and leave the sketch null, and it must not log that as a missing sketch.
TEST(ExtrudeStorage, Version5ReadsHandBodyWithoutDatabaseQuietly)
{
    aux::Bytes b = hand_body();
    ku_external ext = aux::view(b);
    kt::LogCapture log;
    Rec r;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_import5(&r.in, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(r.in.idb_type, ID_EXTRUDE);
    EXPECT_EQ(r.e()->sketch, nullptr);
    EXPECT_STREQ(r.e()->sketch_name, "s1");
    EXPECT_EQ(r.e()->keypoint, 7);
    EXPECT_EQ(r.e()->V[2], 3.0);
    EXPECT_EQ(r.e()->h[2], 4.0);
    EXPECT_EQ(r.e()->v_vec[1], 1.0);
}

// Import applies the matrix to V, h, u and v alike, and export multiplies all four by its
// local-to-millimetre factor. The u and v vectors are therefore not kept at unit length: u.x goes
// 1, then 2 from the matrix, then 2 * 25.4 = 50.8 after the round trip.
TEST(ExtrudeStorage, MatrixPlacesAllFourAndExportScalesAllFour)
{
    aux::Bytes b = hand_body();
    ku_external ext = aux::view(b);
    mat_t m;
    memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = 2.0;
    m[15] = 1.0;
    Rec r;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_import5(&r.in, &ext, m, nullptr, nullptr), 0);
    EXPECT_EQ(r.e()->V[1], 4.0);
    EXPECT_EQ(r.e()->h[2], 8.0);
    EXPECT_EQ(r.e()->u_vec[0], 2.0);
    EXPECT_EQ(r.e()->v_vec[1], 2.0);
    // Unlike ext, which is a view of b, this buffer is allocated by the export and has to be freed
    // once it has been read back.
    ku_external out = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_export5(&out, &r.in, 25.4, nullptr, nullptr), 0);
    Rec back;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_import5(&back.in, &out, nullptr, nullptr, nullptr), 0);
    ku_free_external(&out);
    EXPECT_DOUBLE_EQ(back.e()->u_vec[0], 50.8);
    EXPECT_DOUBLE_EQ(back.e()->v_vec[1], 50.8);
    EXPECT_DOUBLE_EQ(back.e()->h[2], 8 * 25.4);
}

// Export and import treat long names differently: the 21 characters are written whole from byte
// 122, but reading back keeps just the first 16, "a_sketch_name_of".
TEST(ExtrudeStorage, Version4RecordLayoutAndNameCutTo16)
{
    Rec r;
    ex::hang(&r.in, ex::make(nullptr, O, Z1, nullptr, nullptr, "a_sketch_name_of_22ch"));
    r.e()->keypoint = -2;
    ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_export4(&ext, &r.in, 1.0, nullptr, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 256u);
    const uint8_t *p = ext.ext_buf;
    EXPECT_EQ(p[0], 'e');
    EXPECT_EQ(p[1], 0);
    aux::Bytes want;
    // The vectors start at byte 18, 24 bytes each, so h starts at 42 and its z lies at 42 + 16 =
    // 58.
    aux::be_double(want, 1.0); /* h.z at 18 + 40 */
    EXPECT_EQ(0, memcmp(p + 58, want.data(), 8));
    // The keypoint is a big-endian 32-bit integer at bytes 114 to 117, so -2 is stored as ff ff ff
    // fe.
    EXPECT_EQ(p[114], 0xff);
    EXPECT_EQ(p[117], 0xfe);
    EXPECT_EQ(p[121], 1);
    EXPECT_STREQ((const char *)p + 122, "a_sketch_name_of_22ch");
    Rec back;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_import4(&back.in, &ext, nullptr, nullptr, nullptr), 0);
    ku_free_external(&ext);
    EXPECT_STREQ(back.e()->sketch_name, "a_sketch_name_of");
    EXPECT_EQ(back.e()->keypoint, -2);
}

// A refusal has three parts: the return of -1, a logged message, and no half-built record left in
// the wrapper.
TEST(ExtrudeStorage, MalformedBodiesAreRefusedLeavingNothing)
{
    struct Case {
        const char *what;
        aux::Bytes body;
        int version;
    };
    aux::Bytes good = hand_body();
    // Dropping the last byte leaves 102 bytes with an unterminated name; the 100-byte body ends
    // just before the name begins.
    aux::Bytes no_nul(good.begin(), good.end() - 1);
    aux::Bytes fixed_only(good.begin(), good.begin() + 100);
    aux::Bytes v4(256, 0);
    v4[0] = 'e';
    for (int i = 122; i < 256; i++)
        v4[i] = 'x'; /* a name without its NUL: bounded to the record */
    aux::Bytes v4_short(v4.begin(), v4.begin() + 200), v4_wrong = v4;
    v4_wrong[0] = 'd';
    const Case cases[] = {
        { "name without NUL", no_nul, 5 }, { "fixed part only", fixed_only, 5 },
        { "empty", aux::Bytes(), 5 },      { "v4 short", v4_short, 4 },
        { "v4 not e", v4_wrong, 4 },
    };
    for (const Case &c : cases) {
        // The external only views the body in cases, which must outlive it, so it is not freed
        // here.
        ku_external ext = aux::view(c.body);
        kt::LogCapture log;
        Rec r;
        int rc = c.version == 5
                     ? OBJ[ID_EXTRUDE].ft_import5(&r.in, &ext, nullptr, nullptr, nullptr)
                     : OBJ[ID_EXTRUDE].ft_import4(&r.in, &ext, nullptr, nullptr, nullptr);
        EXPECT_EQ(rc, -1) << c.what;
        EXPECT_EQ(r.in.idb_ptr, nullptr) << c.what;
        EXPECT_NE(log.text, "") << c.what;
    }
    /* the unterminated version 4 name reads within the record */
    ku_external ext = aux::view(v4);
    Rec r;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_import4(&r.in, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(r.e()->sketch_name, "xxxxxxxxxxxxxxxx");
}

// The name is required by both versions, and a refused export must leave the external without a
// buffer, as nothing here frees one.
TEST(ExtrudeStorage, ExportWithoutSketchNameOrOfAnotherTypeFails)
{
    Rec r;
    ex::hang(&r.in, ex::make(nullptr, O, Z1, nullptr, nullptr, nullptr));
    ku_external ext = KU_EXTERNAL_INIT_ZERO;
    kt::LogCapture log;
    EXPECT_EQ(OBJ[ID_EXTRUDE].ft_export5(&ext, &r.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(OBJ[ID_EXTRUDE].ft_export4(&ext, &r.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(ext.ext_buf, nullptr);
    EXPECT_NE(log.text.find("no sketch name"), std::string::npos);
    // Only the type tag is changed; the record behind it is still an extrusion, so the tag is put
    // back before Rec releases it.
    r.in.idb_type = ID_SKETCH;
    EXPECT_EQ(OBJ[ID_EXTRUDE].ft_export5(&ext, &r.in, 1.0, nullptr, nullptr), -1);
    r.in.idb_type = ID_EXTRUDE;
}

/* A database holding sketch "sk", extrusion "ex" of it, "self" naming
 * itself, "other" naming the extrusion and "lost" naming nothing. */
struct ExtrudeDb : ::testing::Test {
    aux::Db db;
    void SetUp() override
    {
        // The sketch's corners are (0,0), (2,0), (2,3) and (0,3), so vertex 2 has x = 2.
        ASSERT_EQ(wdb_export(db.wdb(), "sk", ex::rect(0, 0, 2, 3), ID_SKETCH, 1.0), 0);
        const char *names[4][2] = {
            { "ex", "sk" }, { "self", "self" }, { "other", "ex" }, { "lost", "nowhere" }
        };
        // Export stores the sketch name without resolving it, which is why "self", "other" and
        // "lost" can be written at all; their names are first looked up on import.
        for (auto &n : names)
            ASSERT_EQ(wdb_export(db.wdb(), n[0], ex::make(nullptr, O, Z1, nullptr, nullptr, n[1]),
                                 ID_EXTRUDE, 1.0),
                      0);
    }
};

// The matrix scales the extrusion's own vectors, h.z from 1 to 3, while the sketch's 2D vertices
// stay as stored. Scaling those as well would apply the factor twice, since u and v already carry
// it.
TEST_F(ExtrudeDb, ImportLoadsTheNamedSketchInItsOwnCoordinates)
{
    mat_t m;
    memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = 3.0;
    m[15] = 1.0;
    Rec r;
    ASSERT_EQ(db.get("ex", &r.in, m), ID_EXTRUDE);
    ASSERT_NE(r.e()->sketch, nullptr);
    EXPECT_EQ(r.e()->sketch->vert_count, 4u);
    EXPECT_EQ(r.e()->sketch->verts[2][0], 2.0); /* not scaled by the matrix */
    EXPECT_EQ(r.e()->h[2], 3.0);
}

// A name that finds an object of the wrong type fails the import, but a name that finds nothing
// only costs a log message and leaves the sketch null.
TEST_F(ExtrudeDb, NamesThatAreNotSketchesFailAndMissingOnesAreLogged)
{
    {
        kt::LogCapture log;
        Rec r;
        EXPECT_LT(db.get("self", &r.in), 0); /* no endless recursion */
        EXPECT_NE(log.text.find("Cannot import sketch (self)"), std::string::npos);
    }
    {
        Rec r;
        EXPECT_LT(db.get("other", &r.in), 0);
    }
    kt::LogCapture log;
    Rec r;
    ASSERT_EQ(db.get("lost", &r.in), ID_EXTRUDE);
    EXPECT_EQ(r.e()->sketch, nullptr);
    EXPECT_NE(log.text.find("Cannot find sketch (nowhere)"), std::string::npos);
}

TEST_F(ExtrudeDb, ReferenceCountReachesTheSketch)
{
    db_update_nref(db.dbip, nullptr);
    // The counts are read after db_update_nref has walked the database. "ex" stays at 0 although
    // "other" names it, because the import of "other" fails.
    struct directory *sk = db_lookup(db.dbip, "sk", 0), *e = db_lookup(db.dbip, "ex", 0);
    ASSERT_NE(sk, nullptr);
    EXPECT_EQ(sk->d_nref, 1); /* "ex" only: "other" cannot be read */
    EXPECT_EQ(e->d_nref, 0);
}

// The fourth argument of ft_xform decides ownership. In place, the sketch pointer is kept; with
// release 0 the result gets its own sketch and vertices; with release 1 into another wrapper the
// source is emptied.
TEST_F(ExtrudeDb, TransformKeepsOrCopiesTheSketch)
{
    Rec r;
    ASSERT_EQ(db.get("ex", &r.in), ID_EXTRUDE);
    rt_sketch_internal *own = r.e()->sketch;
    mat_t m;
    memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = m[15] = 1.0;
    // Element 3 is the x translation, so each transform adds 5 to V.x: 0 to 5 in place, then 5 to
    // 10 in the copy.
    m[3] = 5.0;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_xform(&r.in, m, &r.in, 1, db.dbip), 0);
    EXPECT_EQ(r.e()->sketch, own);
    EXPECT_EQ(r.e()->V[0], 5.0);
    Rec copy;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_xform(&copy.in, m, &r.in, 0, db.dbip), 0);
    ASSERT_NE(copy.e()->sketch, nullptr);
    EXPECT_NE(copy.e()->sketch, own);
    EXPECT_NE(copy.e()->sketch->verts, own->verts);
    EXPECT_EQ(copy.e()->V[0], 10.0);
    EXPECT_STREQ(copy.e()->sketch_name, "sk");
    Rec moved;
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_xform(&moved.in, m, &copy.in, 1, db.dbip), 0);
    // Had the source kept its pointer, both wrappers would release the same record.
    EXPECT_EQ(copy.in.idb_ptr, nullptr);
    EXPECT_NE(moved.e()->sketch, nullptr);
}

/* ---- text ---- */

std::string vls_text(ku_vls *v)
{
    // ku_vls_addr points into the string's own buffer, so the text is copied before the free.
    // Callers may use the emptied vls again.
    std::string s = ku_vls_addr(v);
    ku_vls_free(v);
    return s;
}

TEST(ExtrudeText, DescribeSnapsNearIntegers)
{
    double V[3] = { 1 - 1e-8, 0.5, 0 }, h[3] = { 0, 0, 2 };
    Rec r;
    ex::hang(&r.in, ex::make(nullptr, V, h));
    ku_vls s = KU_VLS_INIT_ZERO;
    OBJ[ID_EXTRUDE].ft_describe(&s, &r.in, 1, 1.0);
    EXPECT_EQ(vls_text(&s), "2D extrude (EXTRUDE)\n\tV = (1 0.5 0)\n\tH = (0 0 2)\n\tu_dir = (1 0 "
                            "0)\n\tv_dir = (0 1 0)\n\tsketch name: s1\n");
}

// Only the first letter selects the attribute, in the cases here: "Vertex" answers as V and
// "sk_name" as S. K is refused by the getter, although ft_adjust accepts it.
TEST(ExtrudeText, GetAnswersByFirstLetter)
{
    Rec r;
    ex::hang(&r.in, ex::make(nullptr, O, Z1));
    struct Case {
        const char *attr;
        int rc;
        const char *text;
    };
    const Case cases[] = {
        { "Vertex", 0, "0 0 0" },
        { "H", 0, "0 0 1" },
        { "B", 0, "0 1 0" },
        { "S", 0, "s1" },
        { "sk_name", 0, "s1" },
        { "K", 1, "ERROR: unrecognized attribute, must be V, H, A, B, or S!" },
    };
    for (const Case &c : cases) {
        ku_vls s = KU_VLS_INIT_ZERO;
        EXPECT_EQ(OBJ[ID_EXTRUDE].ft_get(&s, &r.in, c.attr), c.rc) << c.attr;
        EXPECT_EQ(vls_text(&s), c.text) << c.attr;
    }
    ku_vls s = KU_VLS_INIT_ZERO;
    // A null attribute asks for the whole record in one line, which does not include the keypoint.
    OBJ[ID_EXTRUDE].ft_get(&s, &r.in, nullptr);
    EXPECT_EQ(vls_text(&s), "extrude V {0 0 0} H {0 0 1} A {1 0 0} B {0 1 0} S s1");
}

TEST(ExtrudeText, AdjustEditsAndRescales)
{
    Rec r;
    double v2[3] = { 0, 2, 0 };
    ex::hang(&r.in, ex::make(nullptr, O, Z1, nullptr, v2));
    ku_vls s = KU_VLS_INIT_ZERO;
    // Setting A also rescales B to the same length: v starts as (0, 2, 0) and becomes (0, 3, 0).
    // "12x" is read up to the first non-digit, giving 12.
    const char *a1[] = { "A", "3 0 0", "K", "12x", "sk_name", "other" };
    EXPECT_EQ(OBJ[ID_EXTRUDE].ft_adjust(&s, &r.in, 6, a1), 0);
    EXPECT_EQ(r.e()->v_vec[1], 3.0);
    EXPECT_EQ(r.e()->keypoint, 12);
    EXPECT_STREQ(r.e()->sketch_name, "other");
    // Pairs are applied one by one with no rollback, so H has changed by the time the
    // two-coordinate A is refused.
    const char *a2[] = { "H", "0 0 5", "A", "1 2" };
    EXPECT_EQ(OBJ[ID_EXTRUDE].ft_adjust(&s, &r.in, 4, a2), 1);
    EXPECT_EQ(r.e()->h[2], 5.0); /* earlier pairs stay */
    // The same vls served the first call, so an exact match also shows that the successful edit
    // wrote nothing.
    EXPECT_EQ(vls_text(&s), "ERROR: incorrect number of coordinates for vector\n");
    // A lone attribute with no value is not an error in itself; the same arguments return 1 below,
    // where the record has no sketch name.
    const char *a3[] = { "V" };
    EXPECT_EQ(OBJ[ID_EXTRUDE].ft_adjust(&s, &r.in, 1, a3), 0);
    ku_vls_free(&s);
    Rec none;
    ex::hang(&none.in, ex::make(nullptr, O, Z1, nullptr, nullptr, nullptr));
    EXPECT_EQ(OBJ[ID_EXTRUDE].ft_adjust(&s, &none.in, 1, a3), 1);
    ku_vls_free(&s);
}

// The result is itself a format template, so each conversion must come out literally, neither
// doubled nor expanded.
TEST(ExtrudeText, FormHasSinglePercentSigns)
{
    ku_vls s = KU_VLS_INIT_ZERO;
    EXPECT_EQ(OBJ[ID_EXTRUDE].ft_form(&s, &OBJ[ID_EXTRUDE]), 0);
    EXPECT_EQ(vls_text(&s), "V {%f %f %f} H {%f %f %f} A {%f %f %f} B {%f %f %f} S %s K %d");
}

} // namespace
