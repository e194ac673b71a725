/*
 * dsp_test.cpp: the displacement map's storage (bodies written by hand,
 * both versions, refusals), text slots, elevation sources and their
 * sharing, the pyramid and the preparation, and its count in the
 * directory's reference recount.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp_test_util.h"
#include "ku/mapped_file.h"
#include "ku/vls.h"
#include "virer/binunif.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_io.h"
#include "virer/primitives/ell.h"
#include "virer/wdb.h"

using dspt::DiskDb;
using dsptri::Grid;

namespace {

// Maps (x, y, z) to (2x + 0.5y + 10, 3y - 4, 0.25z + 1). Scale, shear and offset differ on each
// axis, so a transposed or dropped element shows.
const double kShear[16] = { 2, 0.5, 0, 10, 0, 3, 0, -4, 0, 0, 0.25, 1, 0, 0, 0, 1 };

TEST(DspStorage, VersionFiveBodyRoundTripsByteForByte)
{
    DiskDb db;
    std::vector<uint8_t> body = dspt::v5_body(3, 2, kShear, 2, 'f', 'L', "none.dat");
    // 141 bytes is the size of a body with an empty name; the name adds its eight characters and
    // no terminating NUL.
    ASSERT_EQ(body.size(), 141u + 8u);
    struct rt_db_internal in;
    ASSERT_EQ(db.import(&in, body), 0); /* a missing file is no failure */
    const struct rt_dsp_internal *d = dspt::rec(&in);
    EXPECT_EQ(d->dsp_width, 3u);
    EXPECT_EQ(d->dsp_length, 2u);
    EXPECT_EQ(d->dsp_smoothing, 2);
    EXPECT_EQ(d->dsp_source, 'f');
    EXPECT_EQ(d->dsp_cut_style, 'L');
    EXPECT_STREQ(ku_vls_addr(&d->dsp_source_name), "none.dat");
    EXPECT_EQ(d->dsp_elevations, nullptr);
    // Compared exactly: the doubles are copied through the body, not computed, so not even the
    // last bit may change.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(d->dsp_solid_to_model[i], kShear[i]);
    /* model_to_solid is the inverse */
    mat_t prod;
    kn_mat_mul(prod, d->dsp_solid_to_model, d->dsp_model_to_solid);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(prod[i], kn_mat_identity[i], 1e-12);

    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    // The factor 1.0 must leave the matrix bits alone, otherwise the byte comparison with the
    // hand-written body would fail.
    ASSERT_EQ(rt_dsp_export4_v5(&out, &in, 1.0, db.dbip, nullptr), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.ext_buf, out.ext_buf + out.ext_nbytes), body);
    ku_free_external(&out);
    rt_db_free_internal(&in);
}

TEST(DspStorage, StoredBytesAreRefusedNotFatal)
{
    DiskDb db;
    const double singular[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    const double not_finite[16] = { NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    struct Case {
        const char *what;
        std::vector<uint8_t> body;
        const char *msg;
    } cases[] = {
        { "empty name", dspt::v5_body(2, 2, nullptr, 0, 'f', 'a', ""), "body of 141 bytes" },
        { "truncated", std::vector<uint8_t>(100, 0), "body of 100 bytes" },
        { "zero width", dspt::v5_body(0, 2, nullptr, 0, 'f', 'a', "x"), "DSP X dimension (0) < 1" },
        { "zero length", dspt::v5_body(2, 0, nullptr, 0, 'f', 'a', "x"),
          "'' zero dimension on map" },
        { "huge side", dspt::v5_body(65537, 2, nullptr, 0, 'f', 'a', "x"),
          "dimension above 65536" },
        { "singular", dspt::v5_body(2, 2, singular, 0, 'f', 'a', "x"), "singular matrix" },
        { "nan", dspt::v5_body(2, 2, not_finite, 0, 'f', 'a', "x"), "matrix not finite" },
        { "bad source", dspt::v5_body(2, 2, nullptr, 0, 'x', 'a', "x"), "bogus DSP datasrc 'x'" },
    };
    for (auto &c : cases) {
        dbi_log log;
        struct rt_db_internal in;
        // Refusal is -2 with the record emptied, so the caller has nothing to free and the loop
        // can go on with a fresh one.
        EXPECT_EQ(db.import(&in, c.body), -2) << c.what;
        EXPECT_EQ(in.idb_ptr, nullptr) << c.what;
        EXPECT_EQ(in.idb_type, 0) << c.what;
        EXPECT_TRUE(log.has(c.msg)) << c.what << ": " << log.text;
    }
    /* a placement that flattens the map */
    mat_t flat;
    memcpy(flat, kn_mat_identity, sizeof(flat));
    // The stored matrix is sound here and the placement passed to the import is not. Their product
    // has to be tested too, which is why the message differs from the one for a singular stored
    // matrix.
    flat[10] = 0;
    dbi_log log;
    struct rt_db_internal in;
    EXPECT_EQ(db.import(&in, dspt::v5_body(2, 2, nullptr, 0, 'f', 'a', "x"), flat), -2);
    EXPECT_TRUE(log.has("placed matrix is singular")) << log.text;
    /* one character of name is enough */
    EXPECT_EQ(db.import(&in, dspt::v5_body(2, 2, nullptr, 0, 'f', 'a', "x")), 0);
    rt_db_free_internal(&in);
}

TEST(DspStorage, ExportWritesKnownSourceAndCut)
{
    DiskDb db;
    struct rt_db_internal in;
    dbi_log log;
    // An unknown cut style only earns a message and is kept, whereas an unknown source makes the
    // import fail. A bad source therefore has to be written into the record by hand below.
    ASSERT_EQ(db.import(&in, dspt::v5_body(2, 2, nullptr, 0, 'f', 'q', "x")), 0);
    EXPECT_TRUE(log.has("bogus DSP cut type 'q'"));
    EXPECT_EQ(dspt::rec(&in)->dsp_cut_style, 'q'); /* kept by import */
    ((struct rt_dsp_internal *)in.idb_ptr)->dsp_source = 'z';
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_dsp_export4_v5(&out, &in, 1.0, db.dbip, nullptr), 0);
    // Source and cut are the bytes at offsets 138 and 139. The export replaces the unknown 'z' and
    // 'q' by 'f' and 'a', so the body it writes can be imported again.
    EXPECT_EQ(out.ext_buf[138], 'f');
    EXPECT_EQ(out.ext_buf[139], 'a');
    ku_free_external(&out);
    /* another shape's record is refused */
    in.idb_type = ID_ELL;
    EXPECT_EQ(rt_dsp_export4_v5(&out, &in, 1.0, db.dbip, nullptr), -1);
    EXPECT_EQ(rt_dsp_export4_v4(&out, &in, 1.0, db.dbip, nullptr), -1);
    in.idb_type = ID_DSP;
    rt_db_free_internal(&in);
}

/* The model-space corner (w - 1, n - 1, 0) of a record. */
static void far_corner(const struct rt_dsp_internal *d, point_t out)
{
    // Samples sit at whole coordinates from 0, so the last one is at w - 1 and n - 1.
    point_t s = { (double)d->dsp_width - 1, (double)d->dsp_length - 1, 0 };
    KN_MAT4X3PNT(out, d->dsp_solid_to_model, s);
}

TEST(DspStorage, UnitsFactorGrowsTheMapLikeEveryShape)
{
    DiskDb db;
    struct rt_db_internal in, back;
    ASSERT_EQ(db.import(&in, dspt::v5_body(5, 3, kShear, 0, 'f', 'a', "x")), 0);
    struct ku_external out = KU_EXTERNAL_INIT_ZERO, again = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_dsp_export4_v5(&out, &in, 25.4, db.dbip, nullptr), 0);
    // The second export must give the same bytes: had the first one scaled the record itself, the
    // factor would be applied twice here.
    ASSERT_EQ(rt_dsp_export4_v5(&again, &in, 25.4, db.dbip, nullptr), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.ext_buf, out.ext_buf + out.ext_nbytes),
              std::vector<uint8_t>(again.ext_buf, again.ext_buf + again.ext_nbytes));
    EXPECT_EQ(dspt::rec(&in)->dsp_solid_to_model[15], 1.0); /* record unchanged */
    rt_db_internal_init(&back);
    ASSERT_EQ(rt_dsp_import4_v5(&back, &out, nullptr, db.dbip, nullptr), 0);
    point_t a, b;
    // For the 5 x 3 map the corner (4, 2, 0) goes to (19, 2, 1). After the round trip it must be
    // 25.4 times that, (482.6, 50.8, 25.4), so the offset grows along with the size.
    far_corner(dspt::rec(&in), a);
    far_corner(dspt::rec(&back), b);

    /* an ellipsoid written with the same factor grows by the same ratio */
    struct rt_ell_internal ell;
    memset(&ell, 0, sizeof(ell));
    ell.magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(ell.a, 1, 0, 0);
    KN_VSET(ell.b, 0, 1, 0);
    KN_VSET(ell.c, 0, 0, 1);
    struct rt_db_internal ein, eback;
    rt_db_internal_init(&ein);
    ein.idb_major_type = 1;
    ein.idb_type = ID_ELL;
    ein.idb_meth = &OBJ[ID_ELL];
    // The ellipsoid lives on the stack, so ein is not freed at the end, unlike eback, whose data
    // the import allocated.
    ein.idb_ptr = &ell;
    struct ku_external eout = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_ELL].ft_export5(&eout, &ein, 25.4, db.dbip, nullptr), 0);
    rt_db_internal_init(&eback);
    ASSERT_EQ(OBJ[ID_ELL].ft_import5(&eback, &eout, nullptr, db.dbip, nullptr), 0);
    double ell_ratio = ((const struct rt_ell_internal *)eback.idb_ptr)->a[0] / ell.a[0];
    // The allowance is relative to the coordinate, with a small absolute part for values near
    // zero.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(b[k], a[k] * ell_ratio, 1e-9 * fabs(a[k] * ell_ratio) + 1e-12) << k;
    EXPECT_NEAR(ell_ratio, 25.4, 1e-12);
    rt_db_free_internal(&eback);
    ku_free_external(&eout);
    ku_free_external(&out);
    ku_free_external(&again);
    rt_db_free_internal(&back);
    rt_db_free_internal(&in);
}

TEST(DspStorage, VersionFourTextParsesWithDefaults)
{
    DiskDb db;
    struct Case {
        std::string text;
        int rc;
        uint16_t sm;
        char src, cut;
        uint32_t w;
    } cases[] = {
        { "file=\"a.dat\" w=4 n=3", 0, 1, 'f', 'a', 4 },
        { "file=a.dat sm=0 w=7 n=2 cut=L", 0, 0, 'f', 'L', 7 },
        { "name=b src=o w=2 n=2", -2, 0, 0, 0, 0 }, /* no database object */
        { "file=a.dat w=0 n=3", -2, 0, 0, 0, 0 },
        { "file=\"a.dat w=4 n=3", -2, 0, 0, 0, 0 }, /* unclosed quote */
    };
    for (auto &c : cases) {
        std::vector<uint8_t> rec = dspt::v4_record(c.text);
        struct ku_external e = dspt::ext_of(rec);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        dbi_log log;
        ASSERT_EQ(rt_dsp_import4_v4(&in, &e, nullptr, db.dbip, nullptr), c.rc) << c.text;
        // Refused text leaves no record, so there is nothing to free, and the remaining columns of
        // such a row are not looked at.
        if (c.rc != 0) {
            EXPECT_EQ(in.idb_ptr, nullptr);
            continue;
        }
        const struct rt_dsp_internal *d = dspt::rec(&in);
        EXPECT_EQ(d->dsp_smoothing, c.sm) << c.text;
        EXPECT_EQ(d->dsp_source, c.src) << c.text;
        EXPECT_EQ(d->dsp_cut_style, c.cut) << c.text;
        EXPECT_EQ(d->dsp_width, c.w) << c.text;
        rt_db_free_internal(&in);
    }
    std::vector<uint8_t> bad = dspt::v4_record("file=a w=2 n=2");
    // The first byte must be 's'. Another letter means it is not this kind of record and gives -1,
    // while a right letter with bad text gives -2.
    bad[0] = 'P';
    struct ku_external e = dspt::ext_of(bad);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    EXPECT_EQ(rt_dsp_import4_v4(&in, &e, nullptr, db.dbip, nullptr), -1);
    /* a record whose text runs to its end without a NUL is read within it */
    std::vector<uint8_t> full(1024, 'w');
    full[0] = 's';
    // The buffer is exactly 1024 bytes, so a reader that looks for a NUL past its end leaves the
    // vector's storage.
    e = dspt::ext_of(full);
    EXPECT_EQ(rt_dsp_import4_v4(&in, &e, nullptr, db.dbip, nullptr), -2);
}

TEST(DspStorage, VersionFourExportTextAndLimit)
{
    DiskDb db;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    rt_dsp_make(&OBJ[ID_DSP], &in);
    struct rt_dsp_internal *d = (struct rt_dsp_internal *)in.idb_ptr;
    ku_vls_strcpy(&d->dsp_source_name, "m.dat");
    // rt_dsp_make leaves a map of size 0 x 0 with /dev/null as its data, so name, size and
    // smoothing are filled in before the export.
    d->dsp_width = d->dsp_length = 256;
    d->dsp_smoothing = 1;
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_dsp_export4_v4(&out, &in, 1.0, db.dbip, nullptr), 0);
    // The record has a fixed size. The solid's name starts at byte 18 and the parameter text at
    // 34, which leaves 990 bytes for the text and its NUL.
    ASSERT_EQ(out.ext_nbytes, 1024u);
    EXPECT_EQ(out.ext_buf[0], 's');
    EXPECT_STREQ((const char *)out.ext_buf + 18, "dsp");
    // Neither source nor cut is written for a file map cut 'a'; these are the values the import
    // assumes when they are absent.
    EXPECT_STREQ((const char *)out.ext_buf + 34,
                 "file=\"m.dat\" sm=1 w=256 n=256 stom=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1");
    ku_free_external(&out);
    /* a name that would push the matrix out of the record is refused */
    ku_vls_strcpy(&d->dsp_source_name, std::string(950, 'n').c_str());
    dbi_log log;
    EXPECT_EQ(rt_dsp_export4_v4(&out, &in, 1.0, db.dbip, nullptr), -1);
    EXPECT_TRUE(log.has("does not fit a version 4 record"));
    rt_db_free_internal(&in);
}

TEST(DspText, MakeGetAdjustDescribe)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    rt_dsp_make(&OBJ[ID_DSP], &in);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ku_vls_init(&s);
    EXPECT_EQ(rt_dsp_get(&s, &in, nullptr), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "dsp file {/dev/null} name {/dev/null} src {f} w {0} n {0} "
                                  "sm {0} cut {a} stom {1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}");
    // s is emptied before each call whose text is compared, so that the comparison sees that call
    // alone.
    ku_vls_trunc(&s, 0);
    EXPECT_EQ(rt_dsp_get(&s, &in, "cut"), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "a");
    struct rt_dsp_internal *d = (struct rt_dsp_internal *)in.idb_ptr;
    {
        // A bad width is logged but does not stop the call: the pair after it is still applied and
        // the result is 0. Callers cannot learn of a rejected value from the return code.
        const char *argv[] = { "w", "0", "src", "o" };
        dbi_log log;
        ku_vls_trunc(&s, 0);
        EXPECT_EQ(rt_dsp_adjust(&s, &in, 4, argv), 0);
        EXPECT_TRUE(log.has("Error in DSP width dimension (0)\n"));
        EXPECT_EQ(d->dsp_source, 'o');
    }
    {
        const char *argv[] = { "file", "new.dat" };
        EXPECT_EQ(rt_dsp_adjust(&s, &in, 2, argv), 0);
        EXPECT_EQ(d->dsp_source, 'f'); /* naming a file makes it file-sourced */
    }
    // A source that is neither a file nor an object is reported as if the attribute did not exist,
    // with 1 as the result. It is set back to 'f' afterwards so that the description can name the
    // file.
    d->dsp_source = '4';
    ku_vls_trunc(&s, 0);
    EXPECT_EQ(rt_dsp_get(&s, &in, "src"), 1);
    EXPECT_STREQ(ku_vls_addr(&s), "Objects of type dsp do not have a src attribute.");
    d->dsp_source = 'f';
    d->dsp_width = 3;
    d->dsp_length = 2;
    // The origin is printed as placed, 5 / 2 = 2.5, because element 15 divides the offset, while
    // the matrix below it is printed with its raw elements.
    d->dsp_solid_to_model[3] = 5;
    d->dsp_solid_to_model[15] = 2;
    ku_vls_trunc(&s, 0);
    EXPECT_EQ(rt_dsp_describe(&s, &in, 1, 1.0), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "Displacement Map\n  file='new.dat'\n  w=3 n=2 sm=0 cut=ad "
                                  "(origin at 2.5 0 0)mm\n  stom=\n"
                                  "     1.000    0.000    0.000    5.000\n"
                                  "     0.000    1.000    0.000    0.000\n"
                                  "     0.000    0.000    1.000    0.000\n"
                                  "     0.000    0.000    0.000    2.000\n");
    ku_vls_free(&s);
    rt_db_free_internal(&in);
}

/* ---- elevation sources ---- */

TEST(DspLoad, FileSamplesReadInNetworkOrder)
{
    DiskDb db;
    Grid g;
    g.w = 3;
    g.n = 2;
    // Values whose two bytes differ reveal the byte order: 258 is 0x0102 and would read as 513
    // when swapped, 1 as 256. 65535 and 0 look the same both ways and cover the ends of the range.
    g.e = { 1, 258, 65535, 0, 7, 4096 };
    struct rt_db_internal in;
    ASSERT_EQ(db.load(&in, g), 0);
    const struct rt_dsp_internal *d = dspt::rec(&in);
    ASSERT_NE(d->dsp_elevations, nullptr);
    for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 3; x++)
            EXPECT_EQ(dsp_elev(d, x, y), g.e[y * 3 + x]);
    rt_db_free_internal(&in);
}

TEST(DspLoad, FileOfTheWrongSizeIsRefused)
{
    DiskDb db;
    Grid g = dsptri::plane_grid(4, 3, 1, 1, 0);
    std::vector<uint8_t> bytes = dspt::file_bytes(g);
    // A 4 x 3 map needs exactly 24 bytes, so the sizes tried are 23, 25 and 0. A longer file is
    // refused just like a short one.
    for (int delta : { -1, +1, -24 }) {
        std::vector<uint8_t> b = bytes;
        // The size is made signed before the negative delta is added, then turned back for resize.
        b.resize((size_t)((long)b.size() + delta), 0);
        db.write("s.dat", b);
        dbi_log log;
        struct rt_db_internal in;
        // A file that is there but of the wrong size makes the import fail, while a missing one is
        // accepted and leaves the map without data.
        EXPECT_EQ(db.import(&in, dspt::v5_body(4, 3, nullptr, 0, 'f', 'a', "s.dat")), -2);
        EXPECT_TRUE(log.has("DSP buffer wrong size")) << log.text;
        EXPECT_TRUE(log.has("unable to load displacement map data"));
    }
    /* the size check is a 64-bit product: 65536 x 32768 x 2 wraps to 0
     * in 32 bits, and an empty file must not pass for it */
    db.write("e.dat", {});
    struct rt_db_internal in;
    EXPECT_EQ(db.import(&in, dspt::v5_body(65536, 32768, nullptr, 0, 'f', 'a', "e.dat")), -2);
}

TEST(DspLoad, MissingFilesLeaveAMapWithoutData)
{
    DiskDb db;
    struct rt_db_internal in;
    {
        dbi_log log;
        ASSERT_EQ(db.import(&in, dspt::v5_body(2, 2, nullptr, 0, 'f', 'a', "gone.dat")), 0);
        EXPECT_TRUE(log.has("mapped file open failure: "));
    }
    EXPECT_EQ(dspt::rec(&in)->dsp_mapped_file, nullptr);
    {
        dbi_log log;
        // The Solid takes the record over, which is why in can be filled again below without being
        // freed first. The missing data surfaces only here, as a failed preparation.
        dspt::Solid s(&in);
        EXPECT_EQ(s.s.prep(), 1);
        EXPECT_TRUE(log.has("dsp(s1): no data file or data file empty\n")) << log.text;
    }
    /* a directory of that name is no data file */
    mkdir((db.dir / "d.dat").c_str(), 0700);
    ASSERT_EQ(db.import(&in, dspt::v5_body(2, 2, nullptr, 0, 'f', 'a', "d.dat")), 0);
    EXPECT_EQ(dspt::rec(&in)->dsp_mapped_file, nullptr);
    rt_db_free_internal(&in);
    /* without a database no file is found, even an absolute one */
    Grid g = dsptri::plane_grid(2, 2, 1, 1, 1);
    db.write("abs.dat", dspt::file_bytes(g));
    std::vector<uint8_t> body = dspt::v5_body(2, 2, nullptr, 0, 'f', 'a', db.dir / "abs.dat");
    struct ku_external e = dspt::ext_of(body);
    rt_db_internal_init(&in);
    // The null database is the only thing that differs from the import further down, which finds
    // the same absolute path with the same body.
    ASSERT_EQ(rt_dsp_import4_v5(&in, &e, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(dspt::rec(&in)->dsp_elevations, nullptr);
    rt_db_free_internal(&in);
    ASSERT_EQ(rt_dsp_import4_v5(&in, &e, nullptr, db.dbip, nullptr), 0);
    EXPECT_NE(dspt::rec(&in)->dsp_elevations, nullptr);
    rt_db_free_internal(&in);
}

TEST(DspLoad, MapsOfOneFileShareOneConversion)
{
    DiskDb db;
    uint64_t seed = 7;
    Grid g = dsptri::random_grid(&seed, 5, 4, 0, 900);
    struct rt_db_internal a, b;
    db.write("g.dat", dspt::file_bytes(g));
    ASSERT_EQ(db.import(&a, dspt::v5_body(5, 4, nullptr, 0, 'f', 'a', "g.dat")), 0);
    ASSERT_EQ(db.import(&b, dspt::v5_body(5, 4, nullptr, 0, 'f', 'a', "g.dat")), 0);
    const struct rt_dsp_internal *da = dspt::rec(&a), *dbr = dspt::rec(&b);
    struct ku_mapped_file *mp = da->dsp_mapped_file;
    // Both maps hold the same mapped file, and its count of uses is what keeps the converted
    // samples alive. Freeing one map must only lower the count.
    ASSERT_EQ(mp, dbr->dsp_mapped_file);
    EXPECT_EQ(da->dsp_elevations, dbr->dsp_elevations);
    EXPECT_EQ(mp->uses, 2);
    rt_db_free_internal(&a);
    /* the second map still reads the shared samples (the sanitizer build
     * catches a freed buffer) */
    for (uint32_t i = 0; i < 20; i++)
        EXPECT_EQ(dbr->dsp_elevations[i], g.e[i]);
    /* the transform re-imports over the record: the same samples */
    mat_t move;
    memcpy(move, kn_mat_identity, sizeof(move));
    move[3] = 100;
    // Input and output are the same record, so the transform has to keep the samples reachable
    // while it replaces that record; the check below reads all 20 again.
    ASSERT_EQ(rt_generic_xform(&b, move, &b, 1, db.dbip), 0);
    EXPECT_EQ(dspt::rec(&b)->dsp_solid_to_model[3], 100);
    for (uint32_t i = 0; i < 20; i++)
        EXPECT_EQ(dspt::rec(&b)->dsp_elevations[i], g.e[i]);
    /* a prepared solid keeps its own use beyond the record's */
    {
        dspt::Solid s(&b);
        ASSERT_EQ(s.s.prep(), 0);
        // One use belongs to the record and one to the prepared solid. Freeing the record drops
        // the count to 1, and the solid still reads sample 3 * 5 + 4 = 19, the last one.
        EXPECT_EQ(mp->uses, 2);
        rt_db_free_internal(&s.s.in);
        EXPECT_EQ(mp->uses, 1);
        const struct dsp_specific *ds = (const struct dsp_specific *)s.s.st.st_specific;
        EXPECT_EQ(dsp_elev(&ds->dsp_copy, 4, 3), g.e[19]);
    }
    /* the last use released the converted buffer */
    EXPECT_EQ(mp->uses, 0);
    EXPECT_EQ(mp->apbuf, nullptr);
}

/* An in-memory database holding uniform binary objects. */
struct ObjDb {
    struct db_i *dbip = db_open_inmem();
    ~ObjDb()
    {
        wdb_close(dbip->dbi_wdb);
    }
    void put(const char *name, int minor, const std::vector<uint8_t> &stored)
    {
        // The external structure wants a pointer to writable bytes, so the const input is copied.
        // The copy has to live until the object has been built from it.
        std::vector<uint8_t> copy = stored;
        struct ku_external b = KU_EXTERNAL_INIT_ZERO, obj = KU_EXTERNAL_INIT_ZERO;
        b.ext_buf = copy.empty() ? nullptr : copy.data();
        b.ext_nbytes = copy.size();
        db5_export_object3(&obj, DB5_DLI_APPLICATION, name, 0, nullptr, &b, DB5_MAJORTYPE_BINUNIF,
                           minor, 0, 0);
        // A failed ASSERT leaves only this function, not the test that called it, and it compiles
        // only because the function returns void.
        ASSERT_EQ(wdb_export_external(dbip->dbi_wdb, &obj, name, 0, (unsigned char)minor), 0);
    }
    // Returns the importer's code unchecked, so tests can use it for refusals as well. The record
    // is initialised first because the importer is called directly.
    int import(struct rt_db_internal *in, const std::string &name, uint32_t w, uint32_t n)
    {
        std::vector<uint8_t> body = dspt::v5_body(w, n, nullptr, 0, 'o', 'a', name);
        struct ku_external e = dspt::ext_of(body);
        rt_db_internal_init(in);
        return rt_dsp_import4_v5(in, &e, nullptr, dbip, nullptr);
    }
};

TEST(DspObject, ElevationsAreTheStoredElementsReadInHostOrder)
{
    ObjDb db;
    /* stored elements 0x0102 and 0x0a0b: the object's own import brings
     * them to host order and the map's conversion swaps once more, so a
     * little-endian host reads the stored bytes as they lie */
    db.put("e", DB5_MINORTYPE_BINU_16BITINT_U, { 0x01, 0x02, 0x0a, 0x0b, 0, 5, 0, 0 });
    struct rt_db_internal in;
    ASSERT_EQ(db.import(&in, "e", 2, 2), 0);
    const struct rt_dsp_internal *d = dspt::rec(&in);
    uint16_t want0, want1;
    const uint8_t raw[4] = { 0x01, 0x02, 0x0a, 0x0b };
    // Copying the raw bytes into a uint16_t gives the value this host reads from them, 0x0201 on a
    // little-endian machine and 0x0102 on a big-endian one, so the test holds on both.
    memcpy(&want0, raw, 2);
    memcpy(&want1, raw + 2, 2);
    EXPECT_EQ(dsp_elev(d, 0, 0), want0);
    EXPECT_EQ(dsp_elev(d, 1, 0), want1);
    ASSERT_NE(d->dsp_binary_object, nullptr);
    /* preparation takes the object over; the record can go first */
    dspt::Solid s(&in);
    ASSERT_EQ(s.s.prep(), 0);
    const struct rt_dsp_internal *left = (const struct rt_dsp_internal *)s.s.in.idb_ptr;
    // The object has moved from the record to the prepared solid, and the null pointer keeps it
    // from being released twice. Freeing the record next must leave the samples readable.
    EXPECT_EQ(left->dsp_binary_object, nullptr);
    rt_db_free_internal(&s.s.in);
    const struct dsp_specific *ds = (const struct dsp_specific *)s.s.st.st_specific;
    EXPECT_EQ(dsp_elev(&ds->dsp_copy, 1, 0), want1);
}

TEST(DspObject, WrongKindOrCountIsRefused)
{
    ObjDb db;
    // Four elements are the right count for a 2 x 2 map but of the wrong width; the other object
    // has the right kind but three elements instead of four. The two checks are thus tested apart.
    db.put("bytes", DB5_MINORTYPE_BINU_8BITINT_U, { 1, 2, 3, 4 });
    db.put("short", DB5_MINORTYPE_BINU_16BITINT_U, { 0, 1, 0, 2, 0, 3 });
    struct rt_db_internal in;
    {
        dbi_log log;
        EXPECT_EQ(db.import(&in, "bytes", 2, 2), -2);
        EXPECT_TRUE(log.has("ERROR: Binary object 'bytes' has invalid data (expected type 5, "
                            "found 4).\n       Expecting 4 16-bit unsigned short (nus) integer "
                            "data values.\n"))
            << log.text;
        EXPECT_TRUE(log.has("Cannot retrieve DSP data from object \"bytes\"\n"));
    }
    EXPECT_EQ(db.import(&in, "short", 2, 2), -2);
    EXPECT_EQ(db.import(&in, "nothing", 2, 2), -2);
    // This looks at the last import, of a name the database does not hold: it too leaves no record
    // behind.
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(DspNref, MapsCountTheObjectTheyRead)
{
    ObjDb db;
    db.put("elev", DB5_MINORTYPE_BINU_16BITINT_U, { 0, 1, 0, 2, 0, 3, 0, 4 });
    db.put("other", DB5_MINORTYPE_BINU_16BITINT_U, { 0, 1, 0, 2, 0, 3, 0, 4 });
    struct Put {
        const char *name;
        char src;
        // The third map names an object that exists but declares it as a file. A recount that went
        // by name alone would give "other" one reference.
        const char *data;
    } puts[] = { { "m1", 'o', "elev" }, { "m2", 'o', "elev" }, { "m3", 'f', "other" } };
    for (auto &p : puts) {
        std::vector<uint8_t> body = dspt::v5_body(2, 2, nullptr, 0, p.src, 'a', p.data);
        struct ku_external b = dspt::ext_of(body), obj = KU_EXTERNAL_INIT_ZERO;
        db5_export_object3(&obj, DB5_DLI_APPLICATION, p.name, 0, nullptr, &b, DB5_MAJORTYPE_KORVID,
                           ID_DSP, 0, 0);
        // The maps are stored as raw bodies without being imported, so it does not matter that
        // m3's file cannot be found.
        ASSERT_EQ(wdb_export_external(db.dbip->dbi_wdb, &obj, p.name, 0, ID_DSP), 0);
    }
    // The counts are read only after this recount, which has to look into each stored map for the
    // name of its data.
    db_update_nref(db.dbip, nullptr);
    EXPECT_EQ(db_lookup(db.dbip, "elev", 0)->d_nref, 2);
    EXPECT_EQ(db_lookup(db.dbip, "other", 0)->d_nref, 0); /* a file name, not an object */
    EXPECT_EQ(db_lookup(db.dbip, "m1", 0)->d_nref, 0);
}

/* ---- pyramid and preparation ---- */

TEST(DspPrep, PyramidLayersAndBoxes)
{
    DiskDb db;
    struct Case {
        uint32_t w, n;
        std::vector<int> sides;
    } cases[] = {
        { 2, 2, { 1 } },
        { 256, 256, { 255, 64, 16, 4, 1 } },
        { 6, 300, { 5, 2, 1, 1, 1, 1 } },
    };
    uint64_t seed = 3;
    for (auto &c : cases) {
        Grid g = dsptri::random_grid(&seed, c.w, c.n, 10, 60000);
        struct rt_db_internal in;
        ASSERT_EQ(db.load(&in, g), 0);
        dspt::Solid s(&in);
        ASSERT_EQ(s.s.prep(), 0);
        const struct dsp_specific *ds = (const struct dsp_specific *)s.s.st.st_specific;
        // An assertion and not an expectation, since the count bounds the loops below and picks
        // the top layer.
        ASSERT_EQ(ds->layer_count, (int)c.sides.size()) << c.w;
        for (int i = 0; i < ds->layer_count; i++)
            EXPECT_EQ(ds->layers[i].dim[0], c.sides[i]) << c.w << " layer " << i;
        /* the top box spans the grid and its elevations */
        const struct dsp_bb *top = ds->layers[ds->layer_count - 1].cells;
        // The grid's own extremes are the reference, so a layer that loses a low or high cell on
        // the way up shows in the top box.
        uint16_t lo = *std::min_element(g.e.begin(), g.e.end());
        uint16_t hi = *std::max_element(g.e.begin(), g.e.end());
        EXPECT_EQ(top->dspb_min[0], 0);
        EXPECT_EQ(top->dspb_max[0], c.w - 1);
        EXPECT_EQ(top->dspb_max[1], c.n - 1);
        EXPECT_EQ(top->dspb_min[2], lo);
        EXPECT_EQ(top->dspb_max[2], hi);
        /* every box holds exactly the cells of its children */
        for (int L = 1; L < ds->layer_count; L++)
            for (int k = 0; k < ds->layers[L].dim[0] * ds->layers[L].dim[1]; k++) {
                const struct dsp_bb *b = &ds->layers[L].cells[k];
                int cells = 0;
                // A box at the border may have fewer than four children a side: with 255 cells
                // across, the last box of layer 1 covers 255 - 63 * 4 = 3.
                for (int j = 0; j < b->dspb_ch_dim[1]; j++)
                    for (int i = 0; i < b->dspb_ch_dim[0]; i++) {
                        const struct dsp_bb *ch = dsp_child(ds, L, b, i, j);
                        ASSERT_GE(ch->dspb_min[0], b->dspb_min[0]);
                        ASSERT_LE(ch->dspb_max[0], b->dspb_max[0]);
                        ASSERT_GE(ch->dspb_min[2], b->dspb_min[2]);
                        cells += (ch->dspb_max[0] - ch->dspb_min[0]) *
                                 (ch->dspb_max[1] - ch->dspb_min[1]);
                    }
                // Areas in grid cells are added up. The children's sum equals the parent's area,
                // so a child left out or taken twice changes it, which the range checks above
                // would not notice.
                EXPECT_EQ(cells,
                          (b->dspb_max[0] - b->dspb_min[0]) * (b->dspb_max[1] - b->dspb_min[1]));
            }
        /* the bounding box: 0.1 around the grid and its heights */
        EXPECT_DOUBLE_EQ(s.s.st.st_min[0], -0.1);
        // The upper side is counted from w and not from the last sample at w - 1: for w = 6 the
        // box ends at 6.1. Its bottom is at -0.1 although no sample is below 10, because the solid
        // stands on z = 0.
        EXPECT_DOUBLE_EQ(s.s.st.st_max[0], c.w + 0.1);
        EXPECT_DOUBLE_EQ(s.s.st.st_min[2], -0.1);
        EXPECT_DOUBLE_EQ(s.s.st.st_max[2], hi + 0.1);
    }
}

TEST(DspPrep, BoxSlotLeavesTheRecordAndItsFileAlone)
{
    DiskDb db;
    Grid g = dsptri::plane_grid(3, 3, 0, 0, 0); /* all on the ground */
    struct rt_db_internal in;
    ASSERT_EQ(db.load(&in, g, 'a', 0, kShear), 0);
    const struct rt_dsp_internal *d = dspt::rec(&in);
    // The use count is noted before the call because the box may need the samples for a while; it
    // must not keep a use of the file or give up the record's own.
    int uses = d->dsp_mapped_file->uses;
    point_t lo, hi;
    ASSERT_EQ(rt_dsp_bbox(&in, &lo, &hi, nullptr), 0);
    EXPECT_EQ(d->dsp_mapped_file->uses, uses);
    /* the flat box 0.1 above and below z = 0, through the shear */
    point_t s = { -0.1, -0.1, 0.1 }, m;
    KN_MAT4X3PNT(m, kShear, s);
    EXPECT_NEAR(hi[2], m[2], 1e-12);
    EXPECT_NEAR(lo[0], -0.1 * 2 - 0.1 * 0.5 + 10, 1e-12);
    rt_db_free_internal(&in);
}

TEST(DspPrep, GridsWithoutCellsAndEditedSizesAreRefused)
{
    DiskDb db;
    for (uint32_t w : { 1u, 5u }) {
        Grid g = dsptri::plane_grid(w, w == 1 ? 5 : 3, 1, 1, 1);
        struct rt_db_internal in;
        ASSERT_EQ(db.load(&in, g), 0);
        point_t lo, hi;
        dbi_log log;
        if (w == 5) {
            /* the size edited past the data held */
            const char *argv[] = { "w", "6" };
            struct ku_vls s = KU_VLS_INIT_ZERO;
            ku_vls_init(&s);
            EXPECT_EQ(rt_dsp_adjust(&s, &in, 2, argv), 0);
            ku_vls_free(&s);
        }
        EXPECT_EQ(rt_dsp_bbox(&in, &lo, &hi, nullptr), 1) << w;
        dspt::Solid s(&in);
        EXPECT_EQ(s.s.prep(), 1) << w;
        // The two refusals have their own messages: one sample across leaves no cell, while the
        // edited map has cells but not the samples for them.
        EXPECT_TRUE(log.has(w == 1 ? "has no cells" : "holds no elevations")) << log.text;
    }
}

} // namespace
