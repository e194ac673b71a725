/*
 * table_test.cpp: the rows of OBJ (names, labels, flags, internal
 * magics, which slots a row has), rt_id_solid on version 4 records, and
 * the type tables against each other (ID_ list, rows, solid-code map,
 * magic names, version 5 type table).
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include <set>

#include "ku/bomb.h"
#include "ku/external.h"
#include "virer/db5.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/hyp.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

// Checks OBJ, the table of per-type rows indexed by ID_ constant, against expectations spelled out
// here and against the other tables that describe the same types. kRows gives the fixed fields of
// each row, and kIdNames ties each constant to its own spelling. The RtIdSolid tests build version
// 4 records by hand and check which id rt_id_solid returns and what it logs. The TypeTables tests
// then walk the ids, solid codes and version 5 types to see that they agree. Static asserts tie
// the length of both lists to ID_MAXIMUM, so adding a type stops the build until both are
// extended.
struct RowCase {
    int id;
    const char *name;
    const char *label;
    int use_rpp;
    // Zero where the row has no record magic, as for comb and binunif. The value does not identify
    // a row: ell and sph share one, and so do tgc and rec.
    uint32_t magic;
};

/* Written out from the type list, independently of table.cpp. */
const RowCase kRows[] = {
    { 0, "ID_NULL", "NULL", 0, 0 },
    { 1, "ID_TOR", "tor", 1, 0x9bffed87 },
    { 2, "ID_TGC", "tgc", 1, 0xaabbdd87 },
    { 3, "ID_ELL", "ell", 1, 0x93bb23ff },
    { 4, "ID_ARB8", "arb8", 0, 0x9befd010 },
    { 5, "ID_ARS", "ars", 1, 0x77ddbbe3 },
    { 6, "ID_HALF", "half", 0, 0xaa87bbdd },
    { 7, "ID_REC", "rec", 1, 0xaabbdd87 },
    { 8, "ID_POLY", "poly", 1, 0x9bfed887 },
    { 9, "ID_BSPLINE", "bspline", 1, 0x002b2bdd },
    { 10, "ID_SPH", "sph", 0, 0x93bb23ff },
    { 11, "ID_NMG", "nmg", 1, 0x12121212 },
    { 12, "ID_EBM", "ebm", 1, 0xf901b231 },
    { 13, "ID_VOL", "vol", 1, 0x987ba1d0 },
    { 14, "ID_ARBN", "arbn", 0, 0x18236461 },
    { 15, "ID_PIPE", "pipe", 1, 0x7dd7bb3e },
    { 16, "ID_PARTICLE", "part", 0, 0xaaccee87 },
    { 17, "ID_RPC", "rpc", 0, 0xaaccee88 },
    { 18, "ID_RHC", "rhc", 0, 0xaaccee89 },
    { 19, "ID_EPA", "epa", 0, 0xaaccee90 },
    { 20, "ID_EHY", "ehy", 0, 0xaaccee91 },
    { 21, "ID_ETO", "eto", 1, 0xaaccee92 },
    { 22, "ID_GRIP", "grip", 1, 0x31196205 },
    { 23, "ID_JOINT", "joint", 1, 0x4a6f696e },
    { 24, "ID_HF", "hf", 0, 0x4846494d },
    { 25, "ID_DSP", "dsp", 1, 0x00000de6 },
    { 26, "ID_SKETCH", "sketch", 0, 0x736b6574 },
    { 27, "ID_EXTRUDE", "extrude", 1, 0x65787472 },
    { 28, "ID_SUBMODEL", "submodel", 1, 0x7375626d },
    { 29, "ID_CLINE", "cline", 0, 0x43767378 },
    { 30, "ID_BOT", "bot", 0, 0x626f7472 },
    { 31, "ID_COMBINATION", "comb", 0, 0 },
    { 32, "ID_UNUSED1", "unused1", 0, 0 },
    { 33, "ID_BINUNIF", "binunif", 0, 0 },
    { 34, "ID_UNUSED2", "unused2", 0, 0 },
    { 35, "ID_SUPERELL", "superell", 1, 0xff93bb23 },
    { 36, "ID_METABALL", "metaball", 1, 0x62616c6c },
    { 37, "ID_BREP", "brep", 1, 0x42524550 },
    { 38, "ID_HYP", "hyp", 1, 0x68797065 },
    { 39, "ID_CONSTRAINT", "constrnt", 0, 0 },
    { 40, "ID_REVOLVE", "revolve", 1, 0x7265766c },
    { 41, "ID_PNTS", "pnts", 0, 0x706e7473 },
    { 42, "ID_ANNOT", "annot", 0, 0x616e6e6f },
    { 43, "ID_HRT", "hrt", 1, 0x6872743f },
    { 44, "ID_DATUM", "datum", 1, 0x6461746d },
    { 45, "ID_SCRIPT", "script", 1, 0x73637269 },
};

/* Every slot of a row as raw pointers, in order (data slots included). */
bool row_is_empty(const struct rt_functab &r)
{
    // Compares everything from ft_prep to the end of the row with zero bytes, so a slot declared
    // after ft_prep is covered without a change here. Fields declared before it, such as the name
    // and label the callers check themselves, must stay in front.
    const unsigned char *p = (const unsigned char *)&r.ft_prep;
    const unsigned char *end = (const unsigned char *)(&r + 1);
    struct rt_functab zero;
    // memset, not member initialization, because memcmp also sees any padding bytes.
    memset((void *)&zero, 0, sizeof(zero));
    // The magic is copied over so that it cannot make a row count as filled; it is checked
    // separately against kRows.
    zero.ft_internal_magic = r.ft_internal_magic;
    return memcmp(p, (const unsigned char *)&zero.ft_prep, (size_t)(end - p)) == 0;
}

TEST(FunctabRows, NamesLabelsFlagsAndMagicsOfEveryRow)
{
    static_assert(sizeof(kRows) / sizeof(kRows[0]) == ID_MAXIMUM, "one case per type row");
    for (const RowCase &c : kRows) {
        SCOPED_TRACE(c.name);
        const struct rt_functab &r = OBJ[c.id];
        EXPECT_EQ(r.ft_magic, RT_FUNCTAB_MAGIC);
        EXPECT_STREQ(r.ft_name, c.name);
        EXPECT_STREQ(r.ft_label, c.label);
        EXPECT_EQ(r.ft_use_rpp, c.use_rpp);
        EXPECT_EQ(r.ft_internal_magic, c.magic);
    }
    // The table has one row more than there are types. This end row has a zero magic, so it cannot
    // pass for a real row, and its name and label start with '>'.
    const struct rt_functab &t = OBJ[ID_MAXIMUM];
    EXPECT_EQ(t.ft_magic, 0u);
    EXPECT_STREQ(t.ft_name, ">ID_MAXIMUM");
    EXPECT_STREQ(t.ft_label, ">id_max");
    EXPECT_EQ(t.ft_use_rpp, 0);
    EXPECT_TRUE(row_is_empty(t));
}

TEST(FunctabRows, EmptyRowsHaveNoSlots)
{
    // These ids only hold a place in the numbering. Their rows keep a valid ft_magic, name and
    // label, so code that calls through a row must test the slot for null and not rely on the
    // magic.
    for (int id : { ID_NULL, ID_UNUSED1, ID_UNUSED2 }) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(row_is_empty(OBJ[id]));
    }
}

TEST(FunctabRows, EllipsoidAndSphereShareStorageButNotParams)
{
    // A sphere is stored as an ellipsoid record, so import, export, free, describe and bounding
    // box must be the very same functions. A change to one of them for ellipsoids therefore
    // changes spheres too.
    const struct rt_functab &e = OBJ[ID_ELL], &s = OBJ[ID_SPH];
    EXPECT_EQ(e.ft_import5, s.ft_import5);
    EXPECT_EQ(e.ft_export5, s.ft_export5);
    EXPECT_EQ(e.ft_import4, s.ft_import4);
    EXPECT_EQ(e.ft_export4, s.ft_export4);
    EXPECT_EQ(e.ft_ifree, s.ft_ifree);
    EXPECT_EQ(e.ft_describe, s.ft_describe);
    EXPECT_EQ(e.ft_parsetab, s.ft_parsetab);
    EXPECT_EQ(e.ft_bbox, s.ft_bbox);
    EXPECT_EQ(e.ft_internal_size, sizeof(struct rt_ell_internal));
    EXPECT_EQ(s.ft_internal_size, sizeof(struct rt_ell_internal));
    EXPECT_EQ(e.ft_xform, &rt_generic_xform);
    EXPECT_EQ(e.ft_get, &rt_generic_get);
    EXPECT_NE(e.ft_params, s.ft_params);
    // Calling both with null arguments shows that the two slots differ in result, not only in
    // address: -1 for the ellipsoid and 0 for the sphere.
    EXPECT_EQ(e.ft_params(nullptr, nullptr), -1);
    EXPECT_EQ(s.ft_params(nullptr, nullptr), 0);
    // Make and classify are empty even for these basic shapes, so callers have to allow for null.
    EXPECT_EQ(e.ft_make, nullptr);
    EXPECT_EQ(e.ft_classify, nullptr);
}

TEST(FunctabRows, UniformBinaryRowHasOnlyItsSlots)
{
    // The row can write, free, describe, transform and edit its data, but cannot read it or be
    // raytraced. Code that reads through ft_import5 therefore has to treat this type separately.
    const struct rt_functab &b = OBJ[ID_BINUNIF];
    EXPECT_NE(b.ft_export5, nullptr);
    EXPECT_NE(b.ft_ifree, nullptr);
    EXPECT_NE(b.ft_describe, nullptr);
    EXPECT_NE(b.ft_xform, nullptr);
    EXPECT_NE(b.ft_get, nullptr);
    EXPECT_NE(b.ft_adjust, nullptr);
    EXPECT_NE(b.ft_make, nullptr);
    /* the reader is called directly with the minor type */
    EXPECT_EQ(b.ft_import5, nullptr);
    EXPECT_EQ(b.ft_import4, nullptr);
    EXPECT_EQ(b.ft_prep, nullptr);
    EXPECT_EQ(b.ft_parsetab, nullptr);
}

struct IdCase {
    const char *what;
    // The case owns the record's bytes; the external in the test only points at them.
    ot_bytes rec;
    int id;
    // For null the test still demands an empty log, so an unexpected message fails the case.
    const char *msg; /* expected log text, or null for none */
};

// Builds a granule with the record letter in byte 0, the solid code in byte 1 and, for 's'
// records, a keyword from byte 18. The keyword is copied without its terminator, so its end
// depends on the bytes already in the granule.
ot_bytes rec_with(char k, int b1 = 0, const char *kw = nullptr)
{
    ot_bytes g = ot_granule(k, "obj");
    g[1] = (uint8_t)b1;
    if (kw)
        memcpy(&g[18], kw, strlen(kw));
    return g;
}

TEST(RtIdSolid, MapsRecordLettersSolidCodesAndKeywords)
{
    // Letters and keywords are case-sensitive: 'A' is ars but 'a' is annot, and "HF" is not "hf".
    // Failures also differ in noise: an unmapped solid code such as 0 or 200 gives ID_NULL
    // silently, while an unknown keyword or letter gives ID_NULL with a message. The 5a in the
    // last one is 'Z' in hexadecimal.
    const IdCase cases[] = {
        { "ars", rec_with('A'), ID_ARS, nullptr },
        { "nmg", rec_with('N'), ID_NMG, nullptr },
        { "poly", rec_with('P'), ID_POLY, nullptr },
        { "script", rec_with('T'), ID_SCRIPT, nullptr },
        { "annot", rec_with('a'), ID_ANNOT, nullptr },
        { "bspline", rec_with('b'), ID_BSPLINE, nullptr },
        { "cline", rec_with('c'), ID_CLINE, nullptr },
        { "sketch", rec_with('d'), ID_SKETCH, nullptr },
        { "extrude", rec_with('e'), ID_EXTRUDE, nullptr },
        { "arbn", rec_with('n'), ID_ARBN, nullptr },
        { "particle", rec_with('p'), ID_PARTICLE, nullptr },
        { "bot", rec_with('t'), ID_BOT, nullptr },
        { "pipe", rec_with('w'), ID_PIPE, nullptr },
        { "S tor", rec_with('S', 16), ID_TOR, nullptr },
        { "S tgc", rec_with('S', 18), ID_TGC, nullptr },
        { "S ell", rec_with('S', 19), ID_ELL, nullptr },
        { "S arb8", rec_with('S', 20), ID_ARB8, nullptr },
        { "S half", rec_with('S', 24), ID_HALF, nullptr },
        { "S rpc", rec_with('S', 26), ID_RPC, nullptr },
        { "S rhc", rec_with('S', 27), ID_RHC, nullptr },
        { "S epa", rec_with('S', 28), ID_EPA, nullptr },
        { "S ehy", rec_with('S', 29), ID_EHY, nullptr },
        { "S eto", rec_with('S', 30), ID_ETO, nullptr },
        { "S grip", rec_with('S', 31), ID_GRIP, nullptr },
        { "S superellipsoid (its own export's code)", rec_with('S', 32), ID_SUPERELL, nullptr },
        { "S code 0", rec_with('S', 0), ID_NULL, nullptr },
        { "S code outside the map", rec_with('S', 200), ID_NULL, nullptr },
        { "s ebm", rec_with('s', 0, "ebm"), ID_EBM, nullptr },
        { "s vol", rec_with('s', 0, "vol"), ID_VOL, nullptr },
        { "s hf", rec_with('s', 0, "hf"), ID_HF, nullptr },
        { "s dsp", rec_with('s', 0, "dsp"), ID_DSP, nullptr },
        { "s submodel", rec_with('s', 0, "submodel"), ID_SUBMODEL, nullptr },
        { "s HF is unknown", rec_with('s', 0, "HF"), ID_NULL,
          "rt_id_solid(obj):  String solid type 'HF' unknown\n" },
        { "unknown letter", rec_with('Z'), ID_NULL, "rt_id_solid:  u_id=x5a unknown\n" },
    };
    for (const IdCase &c : cases) {
        SCOPED_TRACE(c.what);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        // The cases are const, so the lookup must not write through this pointer.
        ext.ext_buf = const_cast<uint8_t *>(c.rec.data());
        ext.ext_nbytes = c.rec.size();
        // A new capture for each case keeps one record's messages from being compared with
        // another's.
        kt::LogCapture log;
        EXPECT_EQ(rt_id_solid(&ext), c.id);
        if (c.msg)
            EXPECT_EQ(log.text, c.msg);
        else
            EXPECT_EQ(log.text, "");
    }
}

TEST(RtIdSolid, StringKeywordUnterminatedAtBufferEndIsBounded)
{
    /* an 's' record cut short after its keyword: no read past the buffer */
    ot_bytes g = rec_with('s', 0, "submodel");
    // The keyword starts at byte 18, so 22 bytes leave only its first four letters, "subm", with
    // no terminator after them. The lookup must stop at ext_nbytes and report just those four.
    g.resize(22);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = g.data();
    ext.ext_nbytes = g.size();
    kt::LogCapture log;
    EXPECT_EQ(rt_id_solid(&ext), ID_NULL);
    EXPECT_NE(log.text.find("String solid type 'subm' unknown"), std::string::npos);
}

TEST(RtIdSolid, BadExternalIsFatal)
{
    struct ku_external bad = KU_EXTERNAL_INIT_ZERO;
    // The initializer sets a valid magic; overwriting it makes the structure look like something
    // else. That must be a fatal error and not an ID_NULL result.
    bad.ext_magic = 1;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_id_solid(&bad); }));
}

/* ---- the type tables against each other ---- */

/* The ID_ constants with their own spelling, from the preprocessor. */
#define ID_CASE(id)                                                                                \
    {                                                                                              \
        id, #id                                                                                    \
    }
// In ID_CASE the plain use of id expands to its number while #id keeps the spelling as written, so
// a name cannot drift from its constant. Entries must stand in numerical order, because the test
// compares each value with its position.
const struct {
    int id;
    const char *name;
} kIdNames[] = {
    ID_CASE(ID_NULL),     ID_CASE(ID_TOR),     ID_CASE(ID_TGC),     ID_CASE(ID_ELL),
    ID_CASE(ID_ARB8),     ID_CASE(ID_ARS),     ID_CASE(ID_HALF),    ID_CASE(ID_REC),
    ID_CASE(ID_POLY),     ID_CASE(ID_BSPLINE), ID_CASE(ID_SPH),     ID_CASE(ID_NMG),
    ID_CASE(ID_EBM),      ID_CASE(ID_VOL),     ID_CASE(ID_ARBN),    ID_CASE(ID_PIPE),
    ID_CASE(ID_PARTICLE), ID_CASE(ID_RPC),     ID_CASE(ID_RHC),     ID_CASE(ID_EPA),
    ID_CASE(ID_EHY),      ID_CASE(ID_ETO),     ID_CASE(ID_GRIP),    ID_CASE(ID_JOINT),
    ID_CASE(ID_HF),       ID_CASE(ID_DSP),     ID_CASE(ID_SKETCH),  ID_CASE(ID_EXTRUDE),
    ID_CASE(ID_SUBMODEL), ID_CASE(ID_CLINE),   ID_CASE(ID_BOT),     ID_CASE(ID_COMBINATION),
    ID_CASE(ID_UNUSED1),  ID_CASE(ID_BINUNIF), ID_CASE(ID_UNUSED2), ID_CASE(ID_SUPERELL),
    ID_CASE(ID_METABALL), ID_CASE(ID_BREP),    ID_CASE(ID_HYP),     ID_CASE(ID_CONSTRAINT),
    ID_CASE(ID_REVOLVE),  ID_CASE(ID_PNTS),    ID_CASE(ID_ANNOT),   ID_CASE(ID_HRT),
    ID_CASE(ID_DATUM),    ID_CASE(ID_SCRIPT),
};
#undef ID_CASE

TEST(TypeTables, IdConstantsCountUpAndNameTheirRows)
{
    static_assert(sizeof(kIdNames) / sizeof(kIdNames[0]) == ID_MAXIMUM, "one case per id");
    for (size_t i = 0; i < sizeof(kIdNames) / sizeof(kIdNames[0]); i++) {
        SCOPED_TRACE(kIdNames[i].name);
        // Equality with the position proves that the ids run from 0 without gaps or duplicates,
        // which indexing OBJ by id depends on.
        EXPECT_EQ(kIdNames[i].id, (int)i);
        EXPECT_STREQ(OBJ[kIdNames[i].id].ft_name, kIdNames[i].name);
        EXPECT_EQ(OBJ[i].ft_magic, RT_FUNCTAB_MAGIC);
    }
}

TEST(TypeTables, EveryRecordMagicOfARowIsCatalogued)
{
    /* records the catalogue lacks: the hyperboloid's never had a name */
    const std::set<uint32_t> uncatalogued = { RT_HYP_INTERNAL_MAGIC };
    for (int id = 1; id < ID_MAXIMUM; id++) {
        const struct rt_functab &r = OBJ[id];
        SCOPED_TRACE(r.ft_name);
        if (r.ft_internal_magic == 0) {
            // No magic has to mean no record, so the size must be zero too.
            EXPECT_EQ(r.ft_internal_size, 0u);
            continue;
        }
        if (uncatalogued.count(r.ft_internal_magic))
            continue;
        EXPECT_STRNE(ku_identify_magic(r.ft_internal_magic), "Unknown_Magic");
    }
    // The exceptions are checked the other way round as well: once one of these magics gets a
    // name, this fails and the entry has to be removed from the set.
    for (uint32_t m : uncatalogued)
        EXPECT_STREQ(ku_identify_magic(m), "Unknown_Magic");
}

/* The 'S' record of solid code code. */
ot_bytes solid_code_record(int code)
{
    ot_bytes g = ot_granule('S', "s");
    g[1] = (uint8_t)code;
    return g;
}

TEST(TypeTables, SolidCodeMapNamesDistinctShapeRows)
{
    std::set<int> seen;
    // The range runs past 32, the highest code mapped in the cases above, so a code added just
    // beyond it is noticed too.
    for (int code = 0; code < 40; code++) {
        SCOPED_TRACE(code);
        ot_bytes g = solid_code_record(code);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = g.data();
        ext.ext_nbytes = g.size();
        int id = rt_id_solid(&ext);
        ASSERT_GE(id, ID_NULL);
        ASSERT_LT(id, ID_MAXIMUM);
        // Gaps in the code range are normal and come back as ID_NULL.
        if (id == ID_NULL)
            continue;
        // insert reports false for an id already seen, which would mean two codes lead to the same
        // row.
        EXPECT_TRUE(seen.insert(id).second) << "two codes for " << OBJ[id].ft_name;
        EXPECT_NE(OBJ[id].ft_internal_magic, 0u) << "a code maps to a row without a record";
    }
    // The twelve are codes 16, 18, 19, 20, 24 and 26 to 32. The exact count catches both a lost
    // mapping and a new one, so mapping another code means changing this number.
    EXPECT_EQ(seen.size(), 12u);
}

TEST(TypeTables, EveryVersion4SolidWriterIsReadBackThroughItsCode)
{
    int rows = 0;
    for (int id = 1; id < ID_MAXIMUM; id++) {
        const struct rt_functab &r = OBJ[id];
        // Rows without a version 4 writer or without a record size have nothing to write, so they
        // are passed over.
        if (!r.ft_export4 || r.ft_internal_size == 0)
            continue;
        SCOPED_TRACE(r.ft_name);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        rt_prim_new_internal(&in, id);
        in.idb_type = id;
        in.idb_meth = &r;
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        int ret = r.ft_export4(&ext, &in, 1.0, nullptr, nullptr);
        // Freed before the result is looked at, so a refused export releases its record too.
        rt_db_free_internal(&in);
        if (ret < 0)
            continue; /* a row may refuse a record of zeros */
        rows++;
        // Bytes 0 and 1 are needed next: the record letter and, for 'S' records, the solid code.
        ASSERT_GE(ext.ext_nbytes, 2u);
        /* shapes whose version 4 writers keep records of their own kinds */
        char kind = id == ID_PARTICLE ? 'p'
                    : id == ID_SKETCH ? 'd'
                    : id == ID_EBM    ? 's'
                    : id == ID_VOL    ? 's'
                    : id == ID_HF     ? 's'
                    : id == ID_CLINE  ? 'c'
                    : id == ID_ARS    ? 'A'
                    : id == ID_POLY   ? 'P'
                    : id == ID_BSPLINE ? 'b'
                                      : 'S';
        // A type missing from the list above is expected to write an 'S' record, so a new version
        // 4 writer with its own letter needs an entry there.
        EXPECT_EQ(ext.ext_buf[0], kind);
        int back = rt_id_solid(&ext);
        EXPECT_NE(back, ID_NULL);
        // The reader is compared and not the id, because types can share a record. A sphere goes
        // out through the ellipsoid's writer and comes back as ID_ELL, but both rows have the same
        // ft_import4.
        EXPECT_EQ(OBJ[back].ft_import4, r.ft_import4);
        ku_free_external(&ext);
    }
    // Without this floor the test would pass even if every row were skipped or refused.
    EXPECT_GE(rows, 2); /* the ellipsoid and the sphere */
}

TEST(TypeTables, Version5GeometryTypesAreRowsWithTheirLabels)
{
    std::set<int> seen;
    // The table ends at the entry with a null tag.
    for (const struct db5_type *t = db5_type_table; t->tag; t++) {
        // Only geometry entries whose minor code counts can be matched to a row, since the minor
        // code is used as the index into OBJ.
        if (t->major_code != DB5_MAJORTYPE_KORVID || !t->heed_minor)
            continue;
        SCOPED_TRACE(t->tag);
        ASSERT_GT(t->minor_code, ID_NULL);
        ASSERT_LT(t->minor_code, ID_MAXIMUM);
        // Two tags with the same minor code would make the way back from a code to its tag
        // ambiguous.
        EXPECT_TRUE(seen.insert(t->minor_code).second);
        const struct rt_functab &r = OBJ[t->minor_code];
        // These two rows have shortened labels, "part" and "comb", while the version 5 table
        // spells the words out. In the other entries tag and label must be identical.
        if (t->minor_code == ID_PARTICLE)
            EXPECT_STREQ(t->tag, "particle");
        else if (t->minor_code == ID_COMBINATION)
            EXPECT_STREQ(t->tag, "combination");
        else
            EXPECT_STREQ(t->tag, r.ft_label);
    }
    // Makes sure the walk really reached geometry entries; with an empty table the loop alone
    // would check nothing.
    EXPECT_TRUE(seen.count(ID_ELL) && seen.count(ID_SPH) && seen.count(ID_COMBINATION));
}

} // namespace
