/*
 * common_test.cpp: the helpers every shape shares (primitives/common/):
 * new records from a row's size and magic, the version 5 and version 4
 * point codecs against byte layouts written out by hand, placement, and
 * the describe number formatting.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

TEST(PrimRecord, EveryRowWithARecordGetsAZeroedOneOfItsSizeAndMagic)
{
    int rows = 0;
    for (int id = 1; id < ID_MAXIMUM; id++) {
        const struct rt_functab &r = OBJ[id];
        // A row of size zero has no record, and asking for one is fatal, as the next test shows,
        // so such rows must be skipped here.
        if (r.ft_internal_size == 0)
            continue;
        SCOPED_TRACE(r.ft_name);
        rows++;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        const unsigned char *rec = (const unsigned char *)rt_prim_new_internal(&in, id);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(in.idb_ptr, rec);
        EXPECT_EQ(in.idb_major_type, 1);
        EXPECT_EQ(in.idb_type, id);
        EXPECT_EQ(in.idb_meth, &r);
        uint32_t magic;
        memcpy(&magic, rec, 4);
        EXPECT_EQ(magic, r.ft_internal_magic);
        // The magic takes the first four bytes, so the zero check starts at byte 4 and covers the
        // rest, padding included.
        for (size_t i = 4; i < r.ft_internal_size; i++)
            ASSERT_EQ(rec[i], 0) << "byte " << i;
        rt_db_free_internal(&in);
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    // Without this count the test would pass on a table whose rows all had size zero.
    EXPECT_GE(rows, 2); /* at least the ellipsoid and the sphere */
}

TEST(PrimRecord, RowsWithoutARecordAndBadWrappersAreFatal)
{
    // The ids -1, ID_MAXIMUM and ID_MAXIMUM + 1 lie outside the range walked above, so they have
    // to be caught before they index OBJ.
    for (int id : { -1, ID_NULL, ID_COMBINATION, ID_BINUNIF, ID_MAXIMUM, ID_MAXIMUM + 1 }) {
        SCOPED_TRACE(id);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_TRUE(kt::raises_fatal([&] { rt_prim_new_internal(&in, id); }));
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    // A record of 2 bytes cannot hold its own four-byte magic.
    EXPECT_TRUE(kt::raises_fatal(
        [&] { rt_prim_new_record(&in, 1, ID_ELL, &OBJ[ID_ELL], 2, RT_ELL_INTERNAL_MAGIC); }));
    // ID_ELL does have a record, so the fatal error expected here can only come from the wrapper's
    // cleared magic.
    in.idb_magic = 0;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_prim_new_internal(&in, ID_ELL); }));
}

// Borrows the bytes of b without copying them: b must outlive the view and not be resized
// meanwhile, and ext must not go to ku_free_external. An empty b gives a null buffer explicitly,
// since data() of an empty vector may or may not be null.
struct ExtView {
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    explicit ExtView(ot_bytes &b)
    {
        ext.ext_buf = b.empty() ? nullptr : b.data();
        ext.ext_nbytes = b.size();
    }
};

TEST(PrimPoints, Version5DoublesReadAndWriteNetworkOrder)
{
    const double vals[3] = { 1.5, -0.0, 1e300 };
    ot_bytes body(24);
    for (int i = 0; i < 3; i++)
        ot_put_be_double(&body[8 * i], vals[i]);
    ExtView in(body);
    fastf_t got[3];
    ASSERT_EQ(rt_prim_v5_get_doubles(got, &in.ext, 3, "who"), RT_PRIM_OK);
    // Compares bytes because -0.0 == 0.0 would hide a lost sign. This relies on fastf_t having the
    // size of double.
    EXPECT_EQ(memcmp(got, vals, sizeof(got)), 0);

    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    rt_prim_v5_put_doubles(&out, vals, 3, "test body");
    EXPECT_EQ(ot_bytes(out.ext_buf, out.ext_buf + out.ext_nbytes), body);
    ku_free_external(&out);
}

TEST(PrimPoints, Version5BodyOfAnotherSizeIsRefusedWithItsSizes)
{
    // Three doubles need 3 * 8 = 24 bytes. 23 and 25 miss by one, while 16 and 48 are whole
    // numbers of doubles, so neither a minimum nor a multiple of 8 is enough.
    for (size_t n : { 0u, 16u, 23u, 25u, 48u }) {
        SCOPED_TRACE(n);
        ot_bytes body(n, 0x40);
        ExtView in(body);
        // The sevens show whether a refused body was partly decoded: eight bytes of 0x40 would
        // read as about 32.5.
        fastf_t got[3] = { 7, 7, 7 };
        kt::LogCapture log;
        EXPECT_EQ(rt_prim_v5_get_doubles(got, &in.ext, 3, "who"), RT_PRIM_BAD_BODY);
        EXPECT_EQ(log.text, "who: body of " + std::to_string(n) + " bytes, expected 24\n");
        EXPECT_EQ(got[0], 7);
    }
}

TEST(PrimPoints, Version4SolidRecordFloatsFromByteTwenty)
{
    const float f[6] = { 1, 2, 3, -4.5f, 0.25f, 1e10f };
    for (bool swap : { false, true }) {
        SCOPED_TRACE(swap);
        ot_bytes g = ot_granule('S', "s");
        for (int i = 0; i < 6; i++)
            ot_put_float(&g[20 + 4 * i], f[i], swap);
        ExtView in(g);
        // A negative version marks a database whose floats are byte-swapped, so -4 goes with the
        // swapped granule.
        struct db_i dbi = ot_fake_dbi(swap ? -4 : 4);
        fastf_t got[6];
        ASSERT_EQ(rt_prim_v4_get_points(got, &in.ext, 2, &dbi, "who"), RT_PRIM_OK);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(got[i], (double)f[i]) << i;
    }
}

TEST(PrimPoints, DefectiveVersion4RecordsAreRefused)
{
    ot_bytes other = ot_granule('A', "a"), shorter = ot_granule('S', "s"), none;
    // One byte short of the 128-byte granule.
    shorter.resize(127);
    for (ot_bytes *g : { &other, &shorter, &none }) {
        ExtView in(*g);
        fastf_t got[3];
        kt::LogCapture log;
        EXPECT_EQ(rt_prim_v4_get_points(got, &in.ext, 1, nullptr, "who"), RT_PRIM_BAD_BODY);
        EXPECT_EQ(log.text, "who: defective record\n");
    }
    /* more triples than one granule holds */
    ot_bytes g = ot_granule('S', "s");
    ExtView in(g);
    // Ten triples are 30 floats or 120 bytes, which from byte 20 would end at 140, past the
    // granule's 128; nine end exactly at 128.
    std::vector<fastf_t> got(3 * 10);
    kt::LogCapture log;
    EXPECT_EQ(rt_prim_v4_get_points(got.data(), &in.ext, 10, nullptr, "who"), RT_PRIM_BAD_BODY);
}

TEST(PrimPoints, Version4SolidRecordLayout)
{
    // 0.1 has no exact float, so the expected bytes below are built from the value rounded to
    // float.
    const fastf_t vals[3] = { 1, -2, 0.1 };
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    rt_prim_v4_put_solid(&out, 19, vals, 3, "test record");
    ot_bytes want = ot_granule('S');
    want[1] = 19;
    for (int i = 0; i < 3; i++)
        ot_put_float(&want[20 + 4 * i], (float)vals[i], false);
    EXPECT_EQ(ot_bytes(out.ext_buf, out.ext_buf + out.ext_nbytes), want);
    ku_free_external(&out);

    /* 27 floats fill the granule; a 28th would not fit */
    std::vector<fastf_t> many(28, 1.0);
    struct ku_external full = KU_EXTERNAL_INIT_ZERO;
    // 20 + 27 * 4 = 128, while 28 floats would end at 132. Too many floats are fatal when writing,
    // whereas the reader returns RT_PRIM_BAD_BODY.
    rt_prim_v4_put_solid(&full, 1, many.data(), 27, "test record");
    ku_free_external(&full);
    struct ku_external over = KU_EXTERNAL_INIT_ZERO;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_prim_v4_put_solid(&over, 1, many.data(), 28, "x"); }));
}

TEST(PrimPoints, PlacementTranslatesPointsOnlyAndScalingGathers)
{
    // A quarter turn about z, then a shift by (10, 20, 30): the point (1, 2, 3) turns to (-2, 1,
    // 3) and lands on (8, 21, 33).
    const mat_t m = { 0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1 };
    const fastf_t src[9] = { 1, 2, 3, 1, 2, 3, 0, 0, 1 };
    point_t p, q;
    vect_t d;
    fastf_t *const dst[3] = { p, q, d };
    // The first 2 of the 3 triples are points; the third is a vector and is only rotated, so (0,
    // 0, 1) stays as it is.
    rt_prim_place(dst, src, 3, 2, m);
    const double want[9] = { 8, 21, 33, 8, 21, 33, 0, 0, 1 };
    for (int i = 0; i < 9; i++)
        EXPECT_DOUBLE_EQ(dst[i / 3][i % 3], want[i]) << i;
    // A null matrix copies the triples unchanged. The scaling below depends on this call having
    // put (1, 2, 3) back into p.
    rt_prim_place(dst, src, 3, 1, nullptr);
    EXPECT_EQ(memcmp(q, &src[3], sizeof(q)), 0);

    const fastf_t *const from[2] = { p, d };
    fastf_t flat[6];
    rt_prim_scaled(flat, from, 2, 0.5);
    const double half[6] = { 0.5, 1, 1.5, 0, 0, 0.5 };
    for (int i = 0; i < 6; i++)
        EXPECT_DOUBLE_EQ(flat[i], half[i]) << i;
}

TEST(PrimDescribe, SnapToNearIntegersOnly)
{
    // The cases near 3 bracket the snapping distance: an offset of 1e-7 snaps, 2e-7 does not.
    const struct {
        double in, out;
    } cases[] = {
        { 2.99999999, 3 }, { 3.0000001, 3 },    { 3.0000002, 3.0000002 }, { 0.5, 0.5 },
        { -1e-12, 0 },     { -7.00000001, -7 }, { 1e-6, 1e-6 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rt_prim_snap(c.in), c.out) << c.in;
    }
    // The comparison above accepts -0.0 as 0, so the sign needs its own check.
    EXPECT_FALSE(signbit(rt_prim_snap(-1e-12)));
}

TEST(PrimDescribe, PointVectorAndDirectionLines)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    const fastf_t p[3] = { 1, -1e-13, 2.5 }, v[3] = { 0, -4, 0 };
    // Scaling by 2 gives (2, -2e-13, 5), and the middle value snaps to 0.
    rt_prim_pr_point(&s, "V", p, 2.0);
    rt_prim_pr_vector(&s, "H", v, 0.5);
    // Takes no scale. For (0, -4, 0) the angles to the axes are 90, 180 and 90, and the angle in
    // the xy plane is given as 270, not -90.
    rt_prim_pr_direction(&s, "H", v);
    EXPECT_EQ(ot_vls(&s), "\tV (2, 0, 5)\n"
                          "\tH (0, -2, 0) mag=2\n"
                          "\tH direction cosines=(90, 180, 90)\n"
                          "\tH rotation angle=270, fallback angle=0\n");
}

} // namespace

TEST(PrimStrsol, Version4GranuleLayoutAndRefusalOfTextsThatDoNotFit)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_prim_strsol_export4(&ext, "ebm", "file=a w=1", "test"), RT_PRIM_OK);
    ASSERT_EQ(ext.ext_nbytes, 1024u);
    // Starting from zeros makes the comparison cover the unused bytes too.
    std::vector<uint8_t> want(1024, 0);
    want[0] = 's';
    memcpy(&want[18], "ebm", 3);
    memcpy(&want[34], "file=a w=1", 10);
    EXPECT_EQ(memcmp(ext.ext_buf, want.data(), 1024), 0);
    ku_free_external(&ext);

    /* 989 characters and the zero byte fill the granule; one more is refused whole */
    std::string text(989, 'x');
    ext = (struct ku_external)KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_prim_strsol_export4(&ext, "vol", text.c_str(), "test"), RT_PRIM_OK);
    // The text starts at byte 34, so 989 characters end at 1022 and the terminator takes the last
    // byte, 1023.
    EXPECT_EQ(ext.ext_buf[1023], 0);
    ku_free_external(&ext);
    text += 'y';
    ext = (struct ku_external)KU_EXTERNAL_INIT_ZERO;
    kt::LogCapture log;
    EXPECT_EQ(rt_prim_strsol_export4(&ext, "vol", text.c_str(), "rt_vol_export4"),
              RT_PRIM_BAD_BODY);
    // A refusal leaves no buffer behind, so there is nothing to free before ext is reset.
    EXPECT_EQ(ext.ext_buf, nullptr);
    EXPECT_NE(log.text.find("rt_vol_export4: parameter text of 990 characters does not fit"),
              std::string::npos);

    ext = (struct ku_external)KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_prim_text_export5(&ext, "w=2"), RT_PRIM_OK);
    // The version 5 body is the bare text with its zero byte, 3 + 1 = 4, and the comparison
    // includes that terminator.
    ASSERT_EQ(ext.ext_nbytes, 4u);
    EXPECT_EQ(memcmp(ext.ext_buf, "w=2", 4), 0);
    ku_free_external(&ext);
}
