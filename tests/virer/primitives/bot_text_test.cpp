/*
 * bot_text_test.cpp: the triangle mesh's text forms (get, form,
 * describe), editing by name/value pairs, the transformation and
 * condensing, from tables of cases with their exact texts.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/avs.h"
#include "ku/bitv.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "bot_test_util.h"
#include "kt_fatal.h"

namespace {

// Checks the bag-of-triangles calls by building small meshes in a BotForm, running one library
// call, and comparing exact strings, return codes and record fields. Text written by an edit is
// verified by reading an attribute back with get, so the edit tests also depend on the get tests
// passing. The table of edits builds a new mesh for each row, while the plate, face-list and
// transformation tests chain calls on one record, where each step relies on the state left by the
// one before. This triangle of three vertices is the mesh most tests start from.
const std::vector<double> kTri = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };

// A BotForm given just vertices and faces reads back as mode volume and orientation rh. With no
// plate mode and no normals, the form ends after F: the T, fm, N and fn sections are left out.
TEST(BotGet, OneFaceSolidReadsExactly)
{
    BotForm m(kTri, { 0, 1, 2 });
    EXPECT_EQ(
        m.get(nullptr),
        "bot mode volume orient rh flags {} V { { 0 0 0 } { 1 0 0 } { 0 1 0 }} F { { 0 1 2 }}");
}

// Covers the optional sections, which follow F in the order T, fm, N, fn. The has_normals flag
// shows up although the test sets only the use_normals bit, because set_normals sets it.
TEST(BotGet, WholeFormOfPlateWithNormals)
{
    BotForm m(kTri, { 0, 1, 2 }, RT_BOT_PLATE, RT_BOT_CW);
    // 0.1 has no exact binary value and the form prints 25 significant digits, so the expected
    // text shows the stored double, 0.1000000000000000055511151. A change of print precision
    // breaks this string.
    m.set_thickness({ 0.1 });
    // One bit is asked for, yet the vector prints as two hex digits: bit 0 set gives 01.
    m.bot()->face_mode = ku_bitv_new(1);
    KU_BITV_SET(m.bot()->face_mode, 0);
    m.set_normals({ 0, 0, 1 }, { 0, 0, 0 });
    m.bot()->bot_flags |= RT_BOT_USE_NORMALS;
    EXPECT_EQ(m.get(nullptr),
              "bot mode plate orient lh flags { has_normals use_normals} V { { 0 0 0 } { 1 0 0 }"
              " { 0 1 0 }} F { { 0 1 2 }} T { 0.1000000000000000055511151} fm 01"
              " N { { 0 0 1 }} fn { { 0 0 0 }}");
    /* the whole form replaces what the string held */
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&v, "junk");
    rt_bot_get(&v, &m.in, nullptr);
    // Comparing the first 8 characters is enough: had the call appended, the string would still
    // begin with junk.
    EXPECT_EQ(strncmp(ku_vls_addr(&v), "bot mode", 8), 0);
    ku_vls_free(&v);
}

// One attribute query. On failure the expected text is the error message, since get returns values
// and messages through the same string, and ret tells them apart.
struct GetCase {
    const char *attr;
    const char *text;
    int ret;
};

TEST(BotGet, AttributesOfAPlateWithNormals)
{
    // Four vertices make 0..3 the valid range, and face 2 names vertex 9. F prints stored indices
    // and so succeeds, while f looks up coordinates and fails on face 2. For face 1, F1 gives 1 3
    // 2 and f1 gives the points of vertices 1, 3 and 2.
    BotForm m({ 0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0.25, 2 }, { 0, 1, 2, 1, 3, 2, 0, 1, 9 },
              RT_BOT_PLATE_NOCOS);
    m.set_thickness({ 1, 2.5, 4 });
    m.bot()->face_mode = ku_bitv_new(3);
    // Bit 1 alone is binary 10, hence fm reads 02, fm1 append and fm0 center.
    KU_BITV_SET(m.bot()->face_mode, 1);
    // Face 1 exists, but fn1 is out of range because fn is checked against the length of the
    // face-normal table, which is 1, and not against the face count.
    m.set_normals({ 0, 0, 1, 1, 0, 0 }, { 0, 0, 1 }); /* one face-normal entry of three faces */
    const GetCase cases[] = {
        { "N", " { 0 0 1 } { 1 0 0 }", 0 },
        { "N1", "1 0 0", 0 },
        { "N2", "Specified normal index [2] is out of range", 1 },
        { "N-1", "Specified normal index [-1] is out of range", 1 },
        { "fn", " { 0 0 1 }", 0 },
        { "fn0", "0 0 1", 0 },
        { "fn1", "Specified face index [1] is out of range", 1 },
        { "nn", "2", 0 },
        { "nfn", "1", 0 },
        { "fm", "02", 0 },
        { "fm1", "append", 0 },
        { "fm0", "center", 0 },
        { "fm3", "face number [3] out of range (0..2)", 1 },
        { "V", " { 0 0 0 } { 1 0 0 } { 0 1 0 } { 0.5 0.25 2 }", 0 },
        { "V3", "0.5 0.25 2", 0 },
        { "V4", "vertex number [4] out of range (0..3)", 1 },
        { "F", " { 0 1 2 } { 1 3 2 } { 0 1 9 }", 0 },
        { "F1", "1 3 2", 0 },
        { "F-2", "face number [-2] out of range (0..2)", 1 },
        { "flags", "{ has_normals}", 0 },
        { "f1", " { 1 0 0 } { 0.5 0.25 2 } { 0 1 0 }", 0 },
        { "f2", "face 2 has an invalid vertex index [9]", 1 },
        { "f7", "face number [7] out of range (0..2)", 1 },
        { "f", "face 2 has an invalid vertex index [9]", 1 },
        { "T", " 1 2.5 4", 0 },
        { "T2", " 4", 0 },
        { "T3", "face number [3] out of range (0..2)", 1 },
        { "nv", "4", 0 },
        { "nt", "3", 0 },
        { "mode", "plate_nocos", 0 },
        { "orient", "rh", 0 },
        { "colour", "BoT has no attribute 'colour'", 1 },
    };
    for (const GetCase &c : cases) {
        SCOPED_TRACE(c.attr);
        // No row expects -7, so a call that leaves ret untouched fails the comparison below.
        int ret = -7;
        EXPECT_EQ(m.get(c.attr, &ret), c.text);
        EXPECT_EQ(ret, c.ret);
    }
}

// Surface mode stands for the modes without plate data: T and fm are errors here, not empty
// answers. Empty normals read as {} but an empty face-normal table reads as an empty string.
TEST(BotGet, AttributesOfASolid)
{
    // Orientation 7 matches no known name. The query then yields an error text but still returns
    // 0, so a caller can't detect this case from the return code.
    BotForm m(kTri, { 0, 1, 2 }, RT_BOT_SURFACE, 7);
    const GetCase cases[] = {
        { "N", "{}", 0 },
        { "nn", "0", 0 },
        { "nfn", "0", 0 },
        { "fn", "", 0 },
        { "fn0", "Specified face index [0] is out of range", 1 },
        { "T", "Only plate mode BOTs have thicknesses", 1 },
        { "fm", "Only plate mode BOTs have face_modes", 1 },
        { "fm0", "Only plate mode BOTs have face_modes", 1 },
        { "flags", "{}", 0 },
        { "mode", "surf", 0 },
        { "orient", "ERROR: Unrecognized orientation", 0 },
    };
    for (const GetCase &c : cases) {
        SCOPED_TRACE(c.attr);
        int ret = -7;
        EXPECT_EQ(m.get(c.attr, &ret), c.text);
        EXPECT_EQ(ret, c.ret);
    }
}

// A plate record may lack its thickness and face-mode tables. T then gives one zero for each of
// the two faces, a single face mode defaults to center, and the whole vector reads as an empty
// string.
TEST(BotGet, PlateWithoutTablesReadsZeroAndCenter)
{
    BotForm m(kTri, { 0, 1, 2, 0, 2, 1 }, RT_BOT_PLATE);
    EXPECT_EQ(m.get("T"), " 0 0");
    EXPECT_EQ(m.get("fm1"), "center");
    EXPECT_EQ(m.get("fm"), "");
}

TEST(BotForm, TemplateText)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    // The table row is passed as the second argument; the expected text is a literal template
    // whose %f, %lu and %s stay unexpanded.
    EXPECT_EQ(rt_bot_form(&v, &OBJ[ID_BOT]), 0);
    EXPECT_STREQ(ku_vls_addr(&v),
                 "mode {%s} orient {%s} V { {%f %f %f} {%f %f %f} ...} F { {%lu %lu %lu} "
                 "{%lu %lu %lu} ...} T { %f %f %f ... } fm %s");
    ku_vls_free(&v);
    EXPECT_EQ(rt_bot_params(nullptr, nullptr), 0);
}

/* ---- adjust ---- */

struct AdjCase {
    // Names and values in turn, passed on as argv. An odd count leaves the last name without a
    // value.
    std::vector<const char *> args;
    int ret;
    const char *text;  /* what adjust wrote */
    const char *after; /* one attribute after the call, and its value */
    const char *value;
};

// Runs one edit on the mesh and hands back both the return code and whatever was written. The text
// is copied into *text before the vls is freed, as ku_vls_addr points into the vls's own storage.
int adjust(BotForm &m, const std::vector<const char *> &args, std::string *text)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    // The const vector yields pointers to const elements, which the call's parameter type doesn't
    // accept, hence the cast.
    int r = rt_bot_adjust(&v, &m.in, (int)args.size(), const_cast<const char **>(args.data()));
    *text = ku_vls_addr(&v);
    ku_vls_free(&v);
    return r;
}

// Each row checks the return code, the message and one attribute afterwards. In the rows that fail
// on their first pair, the attribute read back still has its starting value: V with {4 5} as
// second vertex leaves V1 at 1 0 0.
TEST(BotAdjust, TableOfPairs)
{
    // Pairs are applied left to right and stop at the first failure without undoing earlier ones:
    // in the last row surf is kept, bad fails, and plate is not reached. Unknown names such as
    // colour are ignored with return 0. A face index past the last vertex gives a warning but is
    // stored, whereas a negative one is refused.
    const AdjCase cases[] = {
        { { "mode", "surface" }, 0, "", "mode", "surf" },
        { { "mode", "4" }, 0, "", "mode", "plate_nocos" },
        { { "mode", "plate_nocos" }, 0, "", "mode", "plate_nocos" },
        { { "mode", "plated" }, 0, "", "mode", "plate" },
        { { "mode", "7" }, 1, "unrecognized mode!!!", "mode", "volume" },
        { { "mode", "cube" }, 1, "unrecognized mode!!!", "mode", "volume" },
        { { "orientation", "lh" }, 0, "", "orient", "lh" },
        { { "orient", "1" }, 0, "", "orient", "no" },
        { { "orient", "left" }, 1, "unrecognized orientation!!!", "orient", "rh" },
        { { "flags", "use_normals use_floats" }, 0, "", "flags", "{ use_normals use_floats}" },
        { { "flags", "shiny" },
          1,
          "unrecognized flag (must be \"has_normals\", \"use_normals\", or \"use_floats\"!!!",
          "flags",
          "{}" },
        { { "V", "{1 2 3} {4 5 6} {7 8 9}" }, 0, "", "V2", "7 8 9" },
        { { "V", "{1 2 3} {4 5}" }, 1, "incomplete list of vertices", "V1", "1 0 0" },
        { { "V", "" }, 1, "Must provide at least one vertex.", "nv", "3" },
        { { "V", "{1 2" }, 1, "tcl list parse error: 1.", "nv", "3" },
        { { "V1", "4 5 6" }, 0, "", "V1", "4 5 6" },
        { { "V1", "4x 5 6" }, 0, "", "V1", "4 5 6" },
        { { "V3", "4 5 6" }, 1, "vertex number [3] out of range!!!", "nv", "3" },
        { { "V0", "4 5" }, 1, "incomplete vertex", "V0", "0 0 0" },
        { { "F", "{0 1 2} {2 1 0}" }, 0, "", "F", " { 0 1 2 } { 2 1 0 }" },
        { { "F", "{0 1 5}" },
          0,
          "WARNING: BOT has illegal vertex index (5) in face #(0)\n",
          "F0",
          "0 1 5" },
        { { "F", "{0 -1 2}" }, 1, "invalid face index [-1]", "F0", "0 1 2" },
        { { "F", "{0 1}" }, 1, "incomplete list of faces", "F0", "0 1 2" },
        { { "F", "" }, 1, "Must provide at least one face.", "nt", "1" },
        { { "F0", "2 1 0" }, 0, "", "F0", "2 1 0" },
        { { "F0", "2 1 -3" }, 1, "invalid face index [-3]", "F0", "0 1 2" },
        { { "F1", "2 1 0" }, 1, "face number [1] out of range!!!", "F0", "0 1 2" },
        { { "F0", "2 1" }, 1, "incomplete vertex", "F0", "0 1 2" },
        { { "N", "{0 0 1} {1 0 0}" }, 0, "", "N1", "1 0 0" },
        { { "N", "" }, 1, "Must provide at least one normal.", "nn", "0" },
        { { "N", "{0 0}" }, 1, "incomplete list of normals", "nn", "0" },
        { { "N0", "0 0 1" }, 1, "normal number [0] out of range!!!", "nn", "0" },
        { { "nn", "-2" }, 1, "Number of normals [-2] may not be less than 0", "nn", "0" },
        { { "fn", "{0 0 0}" }, 0, "", "fn0", "0 0 0" },
        { { "fn", "{0 0 0} {1 1 1}" },
          1,
          "Only 2 face normals? Must provide normals for all faces.",
          "nfn",
          "0" },
        { { "fn", "{0 -4 0}" }, 1, "invalid face normal index [-4]", "nfn", "0" },
        { { "fn", "{0 0}" }, 1, "incomplete list of face_normals", "nfn", "0" },
        { { "fn0", "0 0 0" }, 1, "face_normal number [0] out of range!!!", "nfn", "0" },
        { { "T", "1 2" },
          1,
          "Too many thicknesses (there are not that many faces)!!!",
          "mode",
          "volume" },
        { { "T1", "2" }, 1, "face number [1] out of range!!!", "mode", "volume" },
        { { "colour", "red" }, 0, "", "mode", "volume" },
        { { "mode", "surf", "orient" }, 0, "", "mode", "surf" }, /* an odd last name is ignored */
        { { "mode", "surf", "orient", "bad", "mode", "plate" },
          1,
          "unrecognized orientation!!!",
          "mode",
          "surf" },
    };
    for (const AdjCase &c : cases) {
        // The label joins the first name and value; the size test keeps a row with a lone name
        // from reading past the vector.
        SCOPED_TRACE(c.args[0] + std::string(" ") + (c.args.size() > 1 ? c.args[1] : ""));
        // A new volume mesh for each row, since even a failed call can leave earlier pairs
        // applied.
        BotForm m(kTri, { 0, 1, 2 });
        std::string text;
        int ret = adjust(m, c.args, &text);
        EXPECT_EQ(ret, c.ret);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(m.get(c.after), c.value);
    }
}

// The plate tables follow the mode: entering plate mode allocates them and returning to volume
// frees them, leaving null pointers. The calls below build on one another, so their order matters.
TEST(BotAdjust, PlateModeMakesAndVolumeReleasesThePlateTables)
{
    BotForm m(kTri, { 0, 1, 2, 0, 2, 1 });
    std::string text;
    /* a solid takes a thickness and drops it again at the end */
    ASSERT_EQ(adjust(m, { "T", "2.5" }, &text), 0);
    EXPECT_EQ(m.bot()->thickness, nullptr);
    ASSERT_EQ(adjust(m, { "mode", "plate" }, &text), 0);
    // A fatal assertion, because the next line reads through the pointer.
    ASSERT_NE(m.bot()->thickness, nullptr);
    // The 2.5 given while the mesh was a solid is gone; the new table starts at zero.
    EXPECT_EQ(m.bot()->thickness[1], 0.0);
    ASSERT_NE(m.bot()->face_mode, nullptr);
    EXPECT_EQ(m.get("fm"), "00");
    // Two pairs in one call. Setting face 1 to append sets bit 1 and leaves bit 0 clear, giving
    // 02.
    ASSERT_EQ(adjust(m, { "T", "1.5 2.5", "fm1", "append" }, &text), 0);
    EXPECT_EQ(m.get("T"), " 1.5 2.5");
    EXPECT_EQ(m.get("fm"), "02");
    // Numbers are accepted beside the words: 0 means center, and the nonzero 9 below means append.
    ASSERT_EQ(adjust(m, { "fm1", "0" }, &text), 0);
    EXPECT_EQ(m.get("fm1"), "center");
    ASSERT_EQ(adjust(m, { "fm0", "9" }, &text), 0);
    EXPECT_EQ(m.get("fm0"), "append");
    ASSERT_EQ(adjust(m, { "fm0", "center" }, &text), 0);
    EXPECT_EQ(m.get("fm0"), "center");
    EXPECT_EQ(adjust(m, { "fm2", "append" }, &text), 1);
    EXPECT_EQ(text, "face number [2] out of range (0..1)");
    // The hex text replaces the whole vector. Its eight bits are kept as given, although the mesh
    // has just two faces.
    ASSERT_EQ(adjust(m, { "fm", "ff" }, &text), 0);
    EXPECT_EQ(m.get("fm"), "ff");
    ASSERT_EQ(adjust(m, { "mode", "volume" }, &text), 0);
    EXPECT_EQ(m.bot()->thickness, nullptr);
    EXPECT_EQ(m.bot()->face_mode, nullptr);
}

// Covers a face-mode vector with fewer bits than the mesh has faces, which the fm attribute can
// produce.
TEST(BotAdjust, ShortFaceModeVectorGrowsWhenABitPastItsEndIsSet)
{
    std::vector<int> f;
    for (int i = 0; i < 12; i++)
        f.insert(f.end(), { 0, 1, 2 });
    BotForm m(kTri, f, RT_BOT_PLATE);
    m.set_thickness(std::vector<double>(12, 1.0));
    std::string text;
    ASSERT_EQ(adjust(m, { "fm", "01" }, &text), 0); /* 8 bits for 12 faces */
    // Bit 11 lies past the 8 stored bits, and reading it gives center without growing the vector.
    EXPECT_EQ(m.get("fm11"), "center");
    ASSERT_EQ(adjust(m, { "fm11", "append" }, &text), 0);
    // Face 11 needs 12 bits, and the length becomes 16. The old bit 0 survives the growth, so the
    // text is 0x0800 plus 0x0001, that is 0801.
    EXPECT_EQ(m.bot()->face_mode->nbits, 16u);
    EXPECT_EQ(m.get("fm"), "0801");
}

// Replacing the face list resizes the per-face tables by different rules: the thicknesses follow
// the face count both ways, while the face-normal table grows but does not shrink.
TEST(BotAdjust, FacesCarryTheFaceNormalAndThicknessTables)
{
    BotForm m(kTri, { 0, 1, 2, 0, 2, 1, 1, 2, 0 }, RT_BOT_PLATE);
    m.set_thickness({ 1, 2, 3 });
    m.bot()->face_mode = ku_bitv_new(3);
    // One normal, and nine indices making three face-normal entries, one for each face.
    m.set_normals({ 0, 0, 1 }, { 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    std::string text;
    ASSERT_EQ(adjust(m, { "F", "{0 1 2}" }, &text), 0);
    EXPECT_EQ(m.get("nfn"), "3"); /* a shorter face list keeps the table */
    EXPECT_EQ(m.get("T"), " 1");
    // Growing from one face to five extends the face-normal table from 3 to 5 entries, the new
    // ones filled with -1. The thicknesses 2 and 3 were dropped by the shorter list, so they come
    // back as 0.
    ASSERT_EQ(adjust(m, { "F", "{0 1 2} {0 1 2} {0 1 2} {2 1 0} {2 0 1}" }, &text), 0);
    EXPECT_EQ(m.get("nfn"), "5");
    EXPECT_EQ(m.get("fn4"), "-1 -1 -1");
    EXPECT_EQ(m.get("T"), " 1 0 0 0 0");
    // Raising the count keeps the existing normal and pads with zero vectors. It must come before
    // the N2 edit, which is refused for an index at or past the count.
    ASSERT_EQ(adjust(m, { "nn", "3" }, &text), 0);
    EXPECT_EQ(m.get("N"), " { 0 0 1 } { 0 0 0 } { 0 0 0 }");
    ASSERT_EQ(adjust(m, { "N2", "1 1 1", "fn1", "2 2 2" }, &text), 0);
    EXPECT_EQ(m.get("N2"), "1 1 1");
    EXPECT_EQ(m.get("fn1"), "2 2 2");
    // A count of zero releases the table, so the pointer must be null and not an empty allocation.
    ASSERT_EQ(adjust(m, { "nn", "0" }, &text), 0);
    EXPECT_EQ(m.bot()->normals, nullptr);
    EXPECT_EQ(m.get("N"), "{}");
}

// The flags text replaces the flag bits, but the texture bit is put back when the mesh has texture
// tables: has_normals alone ends up as has_normals plus the UV bit.
TEST(BotAdjust, FlagsKeepTheTextureBitOfPresentTables)
{
    BotForm m(kTri, { 0, 1, 2 });
    m.set_uvs({ 0, 0, 0 }, { 0, 0, 0 });
    std::string text;
    ASSERT_EQ(adjust(m, { "flags", "has_normals" }, &text), 0);
    EXPECT_EQ(m.bot()->bot_flags, RT_BOT_HAS_NORMALS | RT_BOT_HAS_UVS);
}

/* ---- describe ---- */

std::string describe(const BotForm &m, int verbose, double mm2local = 1.0)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    // An EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value.
    EXPECT_EQ(rt_bot_describe(&v, &m.in, verbose, mm2local), 0);
    std::string s = ku_vls_addr(&v);
    ku_vls_free(&v);
    return s;
}

TEST(BotDescribe, VerboseListsFacesAndCountsBadReferences)
{
    // Vertices run 0..4, so 7 in face 1 and -1 in face 2 are the two bad references; they print as
    // question marks. The last vertex's x of 1.0000000001, scaled by 10, shows that the text is
    // rounded to 10.
    BotForm m({ 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 2, 2, 1.0000000001, 3, 3 },
              { 0, 1, 2, 3, 7, 4, 0, -1, 4 }, RT_BOT_PLATE, RT_BOT_CW);
    m.set_thickness({ 1, 2, 3 });
    m.bot()->face_mode = ku_bitv_new(3);
    KU_BITV_SET(m.bot()->face_mode, 1);
    // The single face-normal entry covers face 0. Its third index, 5, is past the one normal and
    // prints none, as do the corners of faces 1 and 2, which have no entry.
    m.set_normals({ 0, 0, 1 }, { 0, 0, 5 });
    // Verbosity 0 stops after the header lines: no face list and no count of bad references.
    EXPECT_EQ(describe(m, 0), "Bag of triangles (BOT)\n"
                              "\t5 vertices, 3 faces (clockwise)\n"
                              "\tThis is a FASTGEN plate mode solid\n"
                              "\twith surface normals (they will be ignored)\n");
    // The factor 10 multiplies coordinates and thicknesses, so thickness 1 prints as 10, but
    // normals stay as they are. The escaped question marks keep the sequence before a closing
    // parenthesis from being read as a trigraph.
    EXPECT_EQ(describe(m, 1, 10.0),
              "Bag of triangles (BOT)\n"
              "\t5 vertices, 3 faces (clockwise)\n"
              "\tThis is a FASTGEN plate mode solid\n"
              "\twith surface normals (they will be ignored)\n"
              "\tface 0: (0 0 0) (10 0 0) (0 10 0) normals: (0 0 1) (0 0 1) none \n"
              "\t\tthickness = 10, centered about hit point\n"
              "\tface 1: (20 20 20) (\?\?\? \?\?\? \?\?\?) (10 30 30) normals: none none none \n"
              "\t\tthickness = 20, appended to hit point\n"
              "\tface 2: (0 0 0) (\?\?\? \?\?\? \?\?\?) (10 30 30) normals: none none none \n"
              "\t\tthickness = 30, centered about hit point\n"
              "\tThis BOT has 2 invalid references to vertices\n");
}

TEST(BotDescribe, ModeAndOrientationTexts)
{
    // The last row uses a mode and an orientation outside the known values, which must give the
    // unknown texts and still return 0.
    struct Case {
        int mode, orient;
        const char *mode_text, *orient_text;
    } cases[] = {
        { 1, 1, "\tThis is a surface with no volume\n", "unoriented" },
        { 2, 2, "\tThis is a solid object (not just a surface)\n", "counter-clockwise" },
        { 4, 3, "\tThis is a plate mode solid with no obliquity angle effect\n", "clockwise" },
        { 9, 0, "\tunknown mode\n", "unknown orientation" },
    };
    for (const Case &c : cases) {
        BotForm m(kTri, { 0, 1, 2 }, (unsigned char)c.mode, (unsigned char)c.orient);
        EXPECT_EQ(describe(m, 0), std::string("Bag of triangles (BOT)\n\t3 vertices, 1 faces (") +
                                      c.orient_text + ")\n" + c.mode_text);
    }
}

/* ---- transformation ---- */

TEST(BotXform, ScaleIntoANewInternalLeavesTheInputAlone)
{
    BotForm m(kTri, { 0, 1, 2 }, RT_BOT_PLATE);
    m.set_thickness({ 3 });
    m.bot()->face_mode = ku_bitv_new(1);
    KU_BITV_SET(m.bot()->face_mode, 0);
    m.set_normals({ 0, 0, 1 }, { 0, 0, 0 });
    m.set_uvs({ 0.5, 0.5, 0 }, { 0, 0, 0 });
    ku_avs_init(&m.in.idb_avs, 4, "test avs");
    ku_avs_add(&m.in.idb_avs, "colour", "red");
    mat_t mat;
    memcpy(mat, kn_mat_identity, sizeof(mat_t));
    // Scales by 2 and moves x by 1, the translation being in the fourth column. Points map as x' =
    // 2x + 1, y' = 2y, z' = 2z.
    mat[0] = mat[5] = mat[10] = 2;
    mat[3] = 1;

    BotForm out;
    ASSERT_EQ(rt_bot_xform(&out.in, mat, &m.in, 0, nullptr), 0);
    const struct rt_bot_internal *b = out.bot();
    EXPECT_EQ(out.in.idb_type, ID_BOT);
    EXPECT_EQ(out.in.idb_meth, &OBJ[ID_BOT]);
    // Index 3 is the x of vertex 1: 2 * 1 + 1 = 3. Index 7 is the y of vertex 2: 2 * 1 = 2.
    EXPECT_EQ(b->vertices[3], 3.0);
    EXPECT_EQ(b->vertices[7], 2.0);
    // Normals go through the matrix as directions, scaled but not moved and not brought back to
    // unit length, so z goes from 1 to 2. The thickness and the texture coordinates keep their
    // values.
    EXPECT_EQ(b->normals[2], 2.0);
    EXPECT_EQ(b->thickness[0], 3.0);
    EXPECT_EQ(rt_bot_face_appended(b, 0), 1);
    ASSERT_EQ(b->num_uvs, 1u);
    EXPECT_EQ(b->uvs[0], 0.5);
    ASSERT_EQ(b->num_face_uvs, 1u);
    EXPECT_EQ(b->bot_flags, RT_BOT_HAS_NORMALS | RT_BOT_HAS_UVS);
    EXPECT_STREQ(ku_avs_get(&out.in.idb_avs, "colour"), "red");
    // The release step below starts from the same record, so it must still hold the untransformed
    // values.
    EXPECT_EQ(m.bot()->vertices[3], 1.0);
    EXPECT_EQ(m.bot()->normals[2], 1.0);

    /* release: the record moves */
    struct rt_bot_internal *moved = m.bot();
    BotForm rel;
    ASSERT_EQ(rt_bot_xform(&rel.in, mat, &m.in, 1, nullptr), 0);
    // With the release argument set, the output takes over the same record pointer and the input's
    // is cleared, which leaves a single owner to free it.
    EXPECT_EQ(rel.bot(), moved);
    EXPECT_EQ(m.in.idb_ptr, nullptr);
    EXPECT_EQ(moved->vertices[3], 3.0);
    EXPECT_STREQ(ku_avs_get(&rel.in.idb_avs, "colour"), "red");

    /* in place */
    ASSERT_EQ(rt_bot_xform(&rel.in, mat, &rel.in, 0, nullptr), 0);
    // The second pass works on values already transformed once: 2 * 3 + 1 = 7 for x, and 2 * 2 = 4
    // for the normal.
    EXPECT_EQ(moved->vertices[3], 7.0);
    EXPECT_EQ(moved->normals[2], 4.0);
}

/* ---- condensing ---- */

TEST(BotCondense, DropsUnusedVerticesAndRenumbers)
{
    // No face uses vertex 1, so old vertices 2 and 3 become 1 and 2, and faces 0 2 3 and 3 2 0
    // become 0 1 2 and 2 1 0. The return value is the number of vertices dropped, hence 0 on the
    // second call.
    BotForm m({ 0, 0, 0, 9, 9, 9, 1, 0, 0, 0, 1, 0 }, { 0, 2, 3, 3, 2, 0 });
    EXPECT_EQ(rt_bot_condense(m.bot()), 1);
    EXPECT_EQ(m.get("F"), " { 0 1 2 } { 2 1 0 }");
    EXPECT_EQ(m.get("V"), " { 0 0 0 } { 1 0 0 } { 0 1 0 }");
    EXPECT_EQ(rt_bot_condense(m.bot()), 0);
}

// Compares condensing with a slow but simple reference. 150 references can name at most 150 of the
// 200 vertices, so at least 50 must be removed.
TEST(BotCondense, MatchesOneByOneShiftingOnARandomMesh)
{
    const size_t nv = 200;
    std::vector<double> v(3 * nv);
    // Each coordinate is distinct, so a vertex moved to the wrong place shows up in the
    // comparison.
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (double)i;
    std::vector<int> f;
    unsigned s = 12345;
    for (int i = 0; i < 150; i++) {
        // A linear congruential step that relies on unsigned wraparound; the fixed start gives the
        // same mesh on each run.
        s = s * 1103515245u + 12345u;
        // The shift discards the lowest bits, which repeat quickly in such a generator, and the
        // remainder keeps indices within 0..199.
        f.push_back((int)((s >> 8) % nv));
    }
    /* the reference: remove unused vertices one at a time from the front */
    std::vector<double> rv = v;
    std::vector<int> rf = f;
    size_t removed = 0;
    // The index advances only past used vertices. After an erase the next vertex slides into slot
    // i and must be tested there.
    for (size_t i = 0; i < rv.size() / 3;) {
        bool used = false;
        for (int x : rf)
            used |= (size_t)x == i;
        if (used) {
            i++;
            continue;
        }
        // Removing vertex i moves the later ones down by one, so indices above i are lowered to
        // match. No index equals i, as the vertex was just found unused.
        rv.erase(rv.begin() + 3 * i, rv.begin() + 3 * i + 3);
        for (int &x : rf)
            if ((size_t)x > i)
                x--;
        removed++;
    }
    BotForm m(v, f);
    EXPECT_EQ(rt_bot_condense(m.bot()), (long)removed);
    EXPECT_EQ(std::vector<double>(m.bot()->vertices, m.bot()->vertices + rv.size()), rv);
    EXPECT_EQ(m.bot()->num_vertices, rv.size() / 3);
    // Faces must keep their order and winding; only the numbers change.
    EXPECT_EQ(std::vector<int>(m.bot()->faces, m.bot()->faces + rf.size()), rf);
}

TEST(BotCondense, BadIndexIsRefusedAndChangesNothing)
{
    // The two values lie just outside the valid range 0..3, one on each side.
    for (int bad : { 4, -1 }) {
        BotForm m({ 0, 0, 0, 9, 9, 9, 1, 0, 0, 0, 1, 0 }, { 0, 2, bad });
        kt::LogCapture log;
        // Wrapped so that a raised fatal error is told apart from the expected RT_BOT_FAIL return
        // with a log line.
        bool fatal = kt::raises_fatal([&] { EXPECT_EQ(rt_bot_condense(m.bot()), RT_BOT_FAIL); });
        EXPECT_FALSE(fatal);
        EXPECT_EQ(log.text,
                  "Illegal vertex number " + std::to_string(bad) + ", should be 0 through 3\n");
        // Vertex 1 is unused, yet the count stays 4 and the face still names vertex 2, so nothing
        // was dropped or renumbered before the refusal.
        EXPECT_EQ(m.bot()->num_vertices, 4u);
        EXPECT_EQ(m.get("F"), " { 0 2 " + std::to_string(bad) + " }");
    }
}

} // namespace
