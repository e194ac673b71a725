/*
 * revolve_test.cpp: the revolution's storage slots: the body byte for
 * byte, import through an in-memory database with its sketch (missing,
 * not a sketch, naming itself), malformed bodies, placement by a matrix,
 * transform and ownership of the sketch, make, describe, the field table
 * and the reference count of the directory's recount.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "aux_test_util.h"
#include "kt_fatal.h"
#include "ku/avs.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/db_dir.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/revolve.h"
#include "virer/primitives/sketch.h"
#include "virer/wdb.h"
#include "revolve_test_util.h"

namespace {

/* The body written out by hand. */
aux::Bytes rev_body(const double v[3], const double a[3], const double r[3], double ang,
                    const char *name)
{
    // Layout: ten doubles of 8 bytes (V, axis, R, angle) fill bytes 0 to 79, and the name with its
    // terminating NUL starts at byte 80. The tests below cut and compare bodies by these offsets,
    // so the order here must not change.
    aux::Bytes b;
    for (int i = 0; i < 3; i++)
        aux::be_double(b, v[i]);
    for (int i = 0; i < 3; i++)
        aux::be_double(b, a[i]);
    for (int i = 0; i < 3; i++)
        aux::be_double(b, r[i]);
    aux::be_double(b, ang);
    aux::text(b, name);
    return b;
}

// The axis and R have lengths 2 and 4 rather than 1, so a step that normalised them or lost their
// scale would show. The values are exact in binary, which lets the tests compare bytes and use
// exact equality.
const double kV[3] = { 1, 2, 3 }, kA[3] = { 0, 0, 2 }, kR[3] = { 4, 0, 0 };

/* A database holding the tube sketch "sk". */
struct RevDb : aux::Db {
    RevDb()
    {
        EXPECT_EQ(wdb_export(wdb(), "sk", rev::tube(), ID_SKETCH, 1.0), 0);
    }
};

const rt_revolve_internal *rec(const rt_db_internal *in)
{
    // The cast is unchecked: call this only after an import, make or wrap that left a revolution
    // in idb_ptr.
    return (const rt_revolve_internal *)in->idb_ptr;
}

TEST(RevolveStorage, ExportWritesTheBodyByteForByte)
{
    rt_db_internal in;
    aux::wrap(&in, ID_REVOLVE, rev::make(nullptr, M_PI / 2, "profile"));
    rt_revolve_internal *rip = (rt_revolve_internal *)in.idb_ptr;
    KN_VMOVE(rip->V, kV);
    KN_VMOVE(rip->axis, kA);
    KN_VMOVE(rip->R, kR);
    ku_external ext;
    // The factor 10 multiplies the three length triples on the way out, so V (1, 2, 3) must be
    // stored as (10, 20, 30).
    ASSERT_EQ(OBJ[ID_REVOLVE].ft_export5(&ext, &in, 10.0, nullptr, nullptr), 0);
    const double v10[3] = { 10, 20, 30 }, a10[3] = { 0, 0, 20 }, r10[3] = { 40, 0, 0 };
    aux::Bytes got = aux::take(&ext);
    // 80 bytes of doubles and one NUL make 81; the 7 letters of "profile" bring the body to 88.
    EXPECT_EQ(got.size(), 81u + 7u);
    EXPECT_EQ(got, rev_body(v10, a10, r10, M_PI / 2, "profile")); /* the angle is not scaled */
    rt_db_free_internal(&in);
}

TEST(RevolveStorage, RoundTripThroughADatabaseLoadsTheSketch)
{
    RevDb db;
    // The body is stored as raw bytes instead of through the exporter, so an error made alike in
    // export and import cannot cancel out.
    ASSERT_EQ(db.put_body("rev", ID_REVOLVE, rev_body(kV, kA, kR, 1.25, "sk")), 0);
    rt_db_internal in;
    ASSERT_EQ(db.get("rev", &in), ID_REVOLVE);
    const rt_revolve_internal *rip = rec(&in);
    EXPECT_TRUE(KN_VEQUAL(rip->V, kV) && KN_VEQUAL(rip->axis, kA) && KN_VEQUAL(rip->R, kR));
    EXPECT_EQ(rip->ang, 1.25);
    EXPECT_STREQ(ku_vls_addr(&rip->sketch_name), "sk");
    ASSERT_NE(rip->sketch, nullptr);
    // The tube profile has four vertices and four curve segments; matching counts show that the
    // sketch's contents were read, not just an empty record allocated.
    EXPECT_EQ(rip->sketch->vert_count, 4u);
    EXPECT_EQ(rip->sketch->curve.count, 4u);
    /* and back out: the same bytes */
    ku_external ext;
    // Only the sketch's name goes into the body, never its geometry, so having the sketch loaded
    // must not change the bytes.
    ASSERT_EQ(OBJ[ID_REVOLVE].ft_export5(&ext, &in, 1.0, db.dbip, nullptr), 0);
    EXPECT_EQ(aux::take(&ext), rev_body(kV, kA, kR, 1.25, "sk"));
    rt_db_free_internal(&in); /* frees the sketch too: ASan checks */
}

TEST(RevolveStorage, ImportRefusesOrReportsWhatItCannotUse)
{
    struct Case {
        const char *what;
        aux::Bytes body;
        // False passes a null database pointer to the import, which then has nowhere to look the
        // name up.
        bool with_db;
        int result;
        const char *log; /* expected in the log; "" for silence */
        // Whether the imported record must hold a loaded sketch; looked at only when the import
        // succeeds.
        bool sketch;
    };
    // With an empty name this is the shortest body that imports: 80 bytes of numbers plus the NUL,
    // 81 in all.
    aux::Bytes head = rev_body(kV, kA, kR, 1, "");
    // Dropping the last byte leaves all ten numbers whole but no name field at all.
    aux::Bytes short_body(head.begin(), head.begin() + 80);
    // Same length as the valid body, but its last byte is 'x' in place of the NUL. A length check
    // alone would let it through, and reading the name would run past the end of the buffer.
    aux::Bytes no_nul(head.begin(), head.end() - 1);
    no_nul.push_back('x');
    RevDb db;
    // The name "self" resolves to an object that exists but is a revolution, which tells the wrong
    // type case apart from the missing one.
    ASSERT_EQ(wdb_export(db.wdb(), "self", rev::make(nullptr, 1, "self"), ID_REVOLVE, 1.0), 0);
    // Three outcomes are kept apart: a malformed body or a name of the wrong type fails with -1; a
    // name that is not found is logged, yet the import succeeds without a sketch; with no database
    // the sketch is skipped silently.
    const Case cases[] = {
        { "80 bytes", short_body, true, -1, "no terminated sketch name", false },
        { "no NUL", no_nul, true, -1, "no terminated sketch name", false },
        { "empty name", head, true, 0, "ERROR: Cannot find sketch () for extrusion\n", false },
        { "missing", rev_body(kV, kA, kR, 1, "nope"), true, 0,
          "ERROR: Cannot find sketch (nope) for extrusion\n", false },
        { "not a sketch", rev_body(kV, kA, kR, 1, "self"), true, -1,
          "ERROR: Cannot import sketch (self) for extrusion\n", false },
        { "no database", rev_body(kV, kA, kR, 1, "sk"), false, 0, "", false },
        { "found", rev_body(kV, kA, kR, 1, "sk"), true, 0, "", true },
    };
    for (const Case &c : cases) {
        // A fresh capture for each case, so a message logged by an earlier case cannot satisfy or
        // spoil this one.
        kt::LogCapture log;
        rt_db_internal in;
        rt_db_internal_init(&in);
        ku_external ext = aux::view(c.body);
        int r =
            OBJ[ID_REVOLVE].ft_import5(&in, &ext, nullptr, c.with_db ? db.dbip : nullptr, nullptr);
        EXPECT_EQ(r, c.result) << c.what;
        if (*c.log)
            EXPECT_NE(log.text.find(c.log), std::string::npos) << c.what << ": " << log.text;
        else
            EXPECT_EQ(log.text, "") << c.what;
        // A failed import must leave no record behind, so there is nothing to free on this path.
        if (r < 0) {
            EXPECT_EQ(in.idb_ptr, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(in.idb_ptr, nullptr) << c.what;
        EXPECT_EQ(rec(&in)->sketch != nullptr, c.sketch) << c.what;
        rt_db_free_internal(&in);
    }
}

// Matrices are row by row with the translation in elements 3, 7 and 11. Translation moves V only,
// (1, 2, 3) to (6, 8, 10). A last element of 0.5 divides everything by 0.5, so R goes from 4 to 8.
// The quarter turn maps (x, y, z) to (-y, x, z), taking V to (-2, 1, 3).
TEST(RevolveStorage, MatrixPlacesVAsAPointAndTheVectorsAsDirections)
{
    aux::Bytes body = rev_body(kV, kA, kR, 2.5, "sk");
    ku_external ext = aux::view(body);
    struct Case {
        const char *what;
        mat_t m;
        double v[3], a[3], r[3];
    } cases[] = {
        { "translate",
          { 1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1 },
          { 6, 8, 10 },
          { 0, 0, 2 },
          { 4, 0, 0 } },
        { "scale 2 by the last element",
          { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5 },
          { 2, 4, 6 },
          { 0, 0, 4 },
          { 8, 0, 0 } },
        { "turn about z",
          { 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
          { -2, 1, 3 },
          { 0, 0, 2 },
          { 0, 4, 0 } },
    };
    for (auto &c : cases) {
        rt_db_internal in;
        rt_db_internal_init(&in);
        // No database is given, so the name "sk" is not looked up and the test depends on the
        // matrix alone.
        ASSERT_EQ(OBJ[ID_REVOLVE].ft_import5(&in, &ext, c.m, nullptr, nullptr), 0);
        const rt_revolve_internal *rip = rec(&in);
        for (int i = 0; i < 3; i++) {
            EXPECT_DOUBLE_EQ(rip->V[i], c.v[i]) << c.what;
            EXPECT_DOUBLE_EQ(rip->axis[i], c.a[i]) << c.what;
            EXPECT_DOUBLE_EQ(rip->R[i], c.r[i]) << c.what;
        }
        // The sweep angle is the same under all three matrices, even the scaling one.
        EXPECT_EQ(rip->ang, 2.5) << c.what;
        rt_db_free_internal(&in);
    }
}

TEST(RevolveStorage, ExportOfAnotherTypeFails)
{
    rt_db_internal in;
    rt_db_internal_init(&in);
    // The record pointer stays null, so the export has to reject the type before it touches the
    // record.
    in.idb_major_type = 1;
    in.idb_type = ID_METABALL;
    in.idb_meth = &OBJ[ID_METABALL];
    ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(OBJ[ID_REVOLVE].ft_export5(&ext, &in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(ext.ext_buf, nullptr);
}

/* The transform keeps exactly one owner of every sketch: ASan would see a
 * leak or a double free otherwise. */
TEST(RevolveStorage, TransformMovesOrCopiesTheSketch)
{
    mat_t m;
    KN_MAT_IDN(m);
    m[3] = 10; /* move along x */
    // Mode 0 transforms in place, mode 1 copies and keeps the input, mode 2 copies and releases
    // the input.
    for (int mode = 0; mode < 3; mode++) {
        rt_db_internal in, out;
        aux::wrap(&in, ID_REVOLVE, rev::make(rev::tube(), 0.75, "prof"));
        ku_avs_init_empty(&in.idb_avs);
        ku_avs_add(&in.idb_avs, "color", "red");
        if (mode == 0) { /* in place */
            rt_sketch_internal *before = ((rt_revolve_internal *)in.idb_ptr)->sketch;
            // Input and output are the same object here, so the sketch must stay where it is: the
            // pointer is compared, not just the contents.
            ASSERT_EQ(OBJ[ID_REVOLVE].ft_xform(&in, m, &in, 0, nullptr), 0);
            EXPECT_EQ(rec(&in)->sketch, before);
            EXPECT_EQ(rec(&in)->V[0], 10);
            rt_db_free_internal(&in);
            continue;
        }
        int release = mode == 2;
        rt_sketch_internal *before = ((rt_revolve_internal *)in.idb_ptr)->sketch;
        rt_db_internal_init(&out);
        ASSERT_EQ(OBJ[ID_REVOLVE].ft_xform(&out, m, &in, release, nullptr), 0);
        const rt_revolve_internal *o = rec(&out);
        EXPECT_EQ(o->ang, 0.75);
        EXPECT_STREQ(ku_vls_addr(&o->sketch_name), "prof");
        EXPECT_EQ(o->V[0], 10);
        ASSERT_NE(o->sketch, nullptr);
        EXPECT_EQ(o->sketch->curve.count, 4u);
        EXPECT_STREQ(ku_avs_get(&out.idb_avs, "color"), "red");
        // On release the sketch pointer itself moves to the output and the input is emptied, so
        // only the output is freed. Otherwise the output gets its own copy and both sides must be
        // freed.
        if (release) {
            EXPECT_EQ(o->sketch, before);
            EXPECT_EQ(in.idb_ptr, nullptr);
        } else {
            EXPECT_NE(o->sketch, before);
            rt_db_free_internal(&in);
        }
        rt_db_free_internal(&out);
    }
}

TEST(RevolveStorage, MakeGivesAnEmptyRevolution)
{
    rt_db_internal in;
    rt_db_internal_init(&in);
    OBJ[ID_REVOLVE].ft_make(&OBJ[ID_REVOLVE], &in);
    ASSERT_EQ(in.idb_type, ID_REVOLVE);
    const rt_revolve_internal *rip = rec(&in);
    const double zero[3] = { 0, 0, 0 };
    EXPECT_TRUE(KN_VEQUAL(rip->V, zero) && KN_VEQUAL(rip->axis, zero) && KN_VEQUAL(rip->R, zero));
    EXPECT_EQ(rip->ang, 0.0);
    EXPECT_EQ(ku_vls_strlen(&rip->sketch_name), 0u);
    EXPECT_EQ(rip->sketch, nullptr);
    rt_db_free_internal(&in);
}

TEST(RevolveStorage, DescribeShowsTheAngleInDegrees)
{
    rt_db_internal in;
    aux::wrap(&in, ID_REVOLVE, rev::make(nullptr, M_PI / 2, "sk"));
    rt_revolve_internal *rip = (rt_revolve_internal *)in.idb_ptr;
    KN_VMOVE(rip->V, kV);
    ku_vls str = KU_VLS_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_REVOLVE].ft_describe(&str, &in, 1, 0.1), 0);
    // The factor 0.1 applies to all three triples: V (1, 2, 3) prints as (0.1, 0.2, 0.3), and the
    // unit axis and R as 0.1. The angle ignores it, and pi/2 prints as 90.
    EXPECT_STREQ(ku_vls_addr(&str), "truncated general revolve (REVOLVE)\n"
                                    "\tV (0.1, 0.2, 0.3)\n"
                                    "\tAxis (0, 0, 0.1)\n"
                                    "\tR (0.1, 0, 0)\n"
                                    "\tAngle=90\n"
                                    "\tsketch name: sk");
    // Emptied first so that the next comparison sees only the text of the second call, where
    // verbosity 0 leaves just the heading line.
    ku_vls_trunc(&str, 0);
    OBJ[ID_REVOLVE].ft_describe(&str, &in, 0, 1.0);
    EXPECT_STREQ(ku_vls_addr(&str), "truncated general revolve (REVOLVE)\n");
    ku_vls_free(&str);
    rt_db_free_internal(&in);
}

TEST(RevolveStorage, FieldTableGetsAndSetsTheName)
{
    rt_db_internal in;
    aux::wrap(&in, ID_REVOLVE, rev::make(rev::tube(), 1.5, "sk"));
    ku_vls str = KU_VLS_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_REVOLVE].ft_get(&str, &in, "sk_name"), 0);
    EXPECT_STREQ(ku_vls_addr(&str), "sk");
    // Name and value pairs, hence the count of 4 below; one call changes both fields.
    const char *argv[] = { "sk_name", "other", "ang", "3" };
    ku_vls_trunc(&str, 0);
    ASSERT_EQ(OBJ[ID_REVOLVE].ft_adjust(&str, &in, 4, argv), 0);
    EXPECT_STREQ(ku_vls_addr(&rec(&in)->sketch_name), "other");
    EXPECT_EQ(rec(&in)->ang, 3.0);
    EXPECT_NE(rec(&in)->sketch, nullptr); /* not reloaded */
    ku_vls_free(&str);
    rt_db_free_internal(&in);
}

TEST(RevolveStorage, RecountAddsOneReferencePerRevolution)
{
    RevDb db;
    ASSERT_EQ(db.put_body("r1", ID_REVOLVE, rev_body(kV, kA, kR, 1, "sk")), 0);
    ASSERT_EQ(db.put_body("r2", ID_REVOLVE, rev_body(kV, kA, kR, 2, "sk")), 0);
    // An empty sketch name refers to nothing, so this revolution must add no reference to any
    // object.
    ASSERT_EQ(db.put_body("r3", ID_REVOLVE, rev_body(kV, kA, kR, 2, "")), 0);
    {
        kt::LogCapture quiet;
        db_update_nref(db.dbip, nullptr);
    }
    // Two of the three revolutions name "sk". The count goes to the object named, so r1, which no
    // object names, stays at 0.
    EXPECT_EQ(db_lookup(db.dbip, "sk", 0)->d_nref, 2);
    EXPECT_EQ(db_lookup(db.dbip, "r1", 0)->d_nref, 0);
}

} // namespace
