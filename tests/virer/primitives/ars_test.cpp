/*
 * ars_test.cpp: the triangle-strip solid's storage: both stored forms
 * against byte layouts written out by hand, round trips, the refusal of
 * bodies that are short for their counts, of negative and oversized
 * counts; describe, box, and the text interface (out-of-range numbers
 * refused, the caller's arguments untouched).
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ars.h"
#include "ars_test_util.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

// Owns one internal form for the length of a test: built empty it is the target of an import,
// built over a record it is the source of an export or a text call. The helpers take it by pointer
// or reference, because two copies would each free the same idb_ptr.
struct ArsForm {
    struct rt_db_internal in;
    explicit ArsForm(struct rt_ars_internal *a = nullptr)
    {
        rt_db_internal_init(&in);
        if (a) {
            in.idb_major_type = 1;
            in.idb_type = ID_ARS;
            in.idb_meth = &OBJ[ID_ARS];
            in.idb_ptr = a;
        }
    }
    struct rt_ars_internal *ars() const
    {
        return (struct rt_ars_internal *)in.idb_ptr;
    }
    ~ArsForm()
    {
        // A refused import leaves idb_ptr null, so there is nothing to free; a record from
        // ars_make or a successful import is released here, even when an ASSERT leaves the test
        // early.
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
};

/* Point j of curve i of the test solids: distinct, away from the origin. */
void pt_of(size_t i, size_t j, double p[3])
{
    p[0] = 10.0 + (double)i;
    p[1] = -3.0 + 0.5 * (double)j;
    p[2] = 0.25 * (double)(i * j);
}

// Runs the version 4 reader for 4 and the version 5 reader for any other number. ext only borrows
// the vector's bytes, hence the cast and no free; img must outlive the call.
int import(int version, ArsForm *f, const ot_bytes &img, const fastf_t *mat = nullptr,
           const struct db_i *dbip = nullptr)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = img.size();
    ext.ext_buf = const_cast<uint8_t *>(img.data());
    return version == 4 ? rt_ars_import4(&f->in, &ext, mat, dbip, nullptr)
                        : rt_ars_import5(&f->in, &ext, mat, dbip, nullptr);
}

// Returns the exported bytes, or an empty vector when the writer reports failure. The bytes are
// copied out before ext is freed, so the result doesn't depend on the library's buffer.
ot_bytes export_of(int version, const ArsForm &f, double local2mm = 1.0, int *rc = nullptr)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    int r = version == 4 ? rt_ars_export4(&ext, &f.in, local2mm, nullptr, nullptr)
                         : rt_ars_export5(&ext, &f.in, local2mm, nullptr, nullptr);
    if (rc)
        *rc = r;
    ot_bytes out;
    if (r == 0)
        out.assign(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    ku_free_external(&ext);
    return out;
}

// Writes the low 16 bits of v in the host's byte order, or reversed when swap is set. Going
// through memcpy keeps the expected image right on hosts of either order and avoids an unaligned
// store.
void put_short(uint8_t *p, int v, bool swap = false)
{
    int16_t s = (int16_t)v;
    uint8_t b[2];
    memcpy(b, &s, 2);
    p[0] = swap ? b[1] : b[0];
    p[1] = swap ? b[0] : b[1];
}

/* The version 4 record of nc curves of ppc points of pt_of, by hand. */
ot_bytes v4_by_hand(int nc, int ppc, bool swap = false)
{
    // A granule holds 8 points, so the count rounds up: 8 points need 1 granule, 9 need 2. With
    // the header, 3 curves of 9 points take 1 + 3 * 2 = 7 records of 128 bytes.
    int gpc = (ppc + 7) / 8;
    ot_bytes img((size_t)(1 + nc * gpc) * 128, 0);
    img[0] = 'A';
    img[1] = 21;
    put_short(&img[18], nc, swap);
    put_short(&img[20], ppc, swap);
    put_short(&img[22], gpc, swap);
    put_short(&img[24], gpc * nc, swap);
    double first[3];
    pt_of(0, 0, first);
    for (int i = 0; i < nc; i++)
        for (int g = 0; g < gpc; g++) {
            uint8_t *gp = &img[(size_t)(1 + i * gpc + g) * 128];
            gp[0] = 'B';
            gp[1] = 22;
            // Curve and granule numbers are stored counting from 1, although the loops count from
            // 0.
            put_short(gp + 2, i + 1, swap);
            put_short(gp + 4, g + 1, swap);
            // The second condition stops inside the last granule: with 9 points, granule 1 writes
            // k = 0 only, and the other slots keep the zeros img was filled with.
            for (int k = 0; k < 8 && g * 8 + k < ppc; k++) {
                double p[3];
                pt_of((size_t)i, (size_t)(g * 8 + k), p);
                for (int c = 0; c < 3; c++) {
                    // Only the very first point of the solid is absolute. Every other one,
                    // including the first point of later curves, is stored as its difference from
                    // it: point 5 of curve 2 is (12, -0.5, 2.5) - (10, -3, 0) = (2, 2.5, 2.5).
                    double v = (i == 0 && g == 0 && k == 0) ? p[c] : p[c] - first[c];
                    ot_put_float(gp + 8 + 12 * k + 4 * c, (float)v, swap);
                }
            }
        }
    return img;
}

// Checks the counts, every point within tol, and the extra point after the last one. A failed
// ASSERT returns from this helper only, before any curve is indexed with wrong counts; the calling
// test goes on.
void expect_points(const struct rt_ars_internal *a, size_t nc, size_t ppc, double tol)
{
    ASSERT_EQ(a->ncurves, nc);
    ASSERT_EQ(a->pts_per_curve, ppc);
    for (size_t i = 0; i < nc; i++) {
        for (size_t j = 0; j < ppc; j++) {
            double p[3];
            pt_of(i, j, p);
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(a->curves[i][3 * j + c], p[c], tol) << i << "," << j;
        }
        // Compared exactly, without tol: the closing point has to be a copy of the point as read,
        // not a second computation of it.
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(a->curves[i][3 * ppc + c], a->curves[i][c]) << "closing copy of " << i;
    }
}

TEST(ArsStorage, Version4GranulesMatchTheLayoutAndReadBack)
{
    ArsForm f(ars_make(3, 9, pt_of));
    ot_bytes out = export_of(4, f);
    ot_bytes want = v4_by_hand(3, 9);
    ASSERT_EQ(out.size(), 7u * 128);
    EXPECT_EQ(out, want);
    /* the second granule of a curve holds one point and seven zero slots */
    for (size_t b = 8 + 12; b < 128; b++)
        EXPECT_EQ(out[2 * 128 + b], 0) << b;

    ArsForm back;
    ASSERT_EQ(import(4, &back, out), 0);
    expect_points(back.ars(), 3, 9, 1e-5);

    /* a database of the other byte order */
    struct db_i flipped = ot_fake_dbi(-4);
    ArsForm sw;
    ASSERT_EQ(import(4, &sw, v4_by_hand(3, 9, true), nullptr, &flipped), 0);
    expect_points(sw.ars(), 3, 9, 1e-5);

    /* placed: the base moves as a point, the differences as directions */
    mat_t m = { 2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 };
    ArsForm moved;
    ASSERT_EQ(import(4, &moved, out, m), 0);
    double p[3];
    pt_of(2, 5, p);
    EXPECT_NEAR(moved.ars()->curves[2][15], 2 * p[0] + 1, 1e-4);
    EXPECT_NEAR(moved.ars()->curves[2][17], 2 * p[2], 1e-4);
}

TEST(ArsStorage, Version4RefusesWhatItCannotRead)
{
    ot_bytes not_a = v4_by_hand(2, 4);
    not_a[0] = 'S';
    ot_bytes neg = v4_by_hand(2, 4);
    put_short(&neg[18], -2);
    ot_bytes neg_ppc = v4_by_hand(2, 4);
    put_short(&neg_ppc[20], -4);
    ot_bytes cut = v4_by_hand(3, 9);
    cut.resize(cut.size() - 128);
    struct Case {
        const char *what;
        ot_bytes img;
        const char *msg;
    } cases[] = {
        { "header not A", not_a, "rt_ars_import4: defective record\n" },
        { "short header", ot_bytes(100, 'A'), "rt_ars_import4: defective record\n" },
        { "negative curves", neg, "rt_ars_import4: negative counts" },
        { "negative points", neg_ppc, "rt_ars_import4: negative counts" },
        { "granules missing", cut, "need 896 bytes, record has 768" },
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh form for each case, so the null idb_ptr checked below shows that the refused
        // import attached no record.
        ArsForm f;
        kt::LogCapture log;
        EXPECT_EQ(import(4, &f, c.img), RT_ARS_BAD);
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << log.text;
        EXPECT_EQ(f.in.idb_ptr, nullptr);
    }

    /* a curve whose granules end early keeps the points read, then zero
     * differences: the first point */
    ot_bytes early = v4_by_hand(2, 9);
    // Record 0 is the header and record 1 the first granule, so this is record 2. The 8 points
    // already read leave npts = 1 in the log line, and 88 is the code of 'X'.
    early[(1 + 1) * 128] = 'X'; /* curve 0's second granule */
    ArsForm f;
    kt::LogCapture log;
    ASSERT_EQ(import(4, &f, early), 0);
    EXPECT_NE(log.text.find("ars_rd_curve(npts=1):  non-ARS_B record [88]!\n"), std::string::npos);
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(f.ars()->curves[0][3 * 8 + c], f.ars()->curves[0][c]);
    EXPECT_EQ(f.ars()->curves[0][3 * 9], f.ars()->curves[0][0]);
}

TEST(ArsStorage, Version4WriterRefusesCountsBeyondSixteenBits)
{
    // Each round puts one count a single step over 32767, the largest 16-bit signed value, and
    // keeps the other small: 32768 curves of 3 points, then 2 curves of 32768 points.
    for (size_t nc : { (size_t)32768, (size_t)2 }) {
        size_t ppc = nc == 2 ? 32768 : 3;
        SCOPED_TRACE(nc);
        ArsForm f(ars_make(nc, ppc, [](size_t, size_t, double p[3]) { p[0] = p[1] = p[2] = 0; }));
        kt::LogCapture log;
        int rc = 0;
        EXPECT_TRUE(export_of(4, f, 1.0, &rc).empty());
        EXPECT_EQ(rc, RT_ARS_BAD);
        EXPECT_NE(log.text.find("do not fit a version 4 record"), std::string::npos);
    }
    // The largest curve count that still fits. Three points need one granule per curve, so the
    // total granule count is 32767 too and also fits its field.
    ArsForm edge(ars_make(32767, 3, [](size_t, size_t, double p[3]) { p[0] = p[1] = p[2] = 1; }));
    // Starts at a value the test doesn't expect, so the 0 below has to come from the writer.
    int rc = -9;
    ot_bytes out = export_of(4, edge, 1.0, &rc);
    EXPECT_EQ(rc, 0);
    ArsForm back;
    ASSERT_EQ(import(4, &back, out), 0);
    EXPECT_EQ(back.ars()->ncurves, 32767u);
}

TEST(ArsStorage, Version5BodyMatchesTheLayout)
{
    ArsForm f(ars_make(2, 3, pt_of));
    // The writer multiplies by local2mm, here 2. The size is 8 bytes of counts plus 2 * 3 points
    // of 3 doubles: 8 + 144 = 152.
    ot_bytes out = export_of(5, f, 2.0);
    ASSERT_EQ(out.size(), 152u);
    ot_bytes want(152, 0);
    ot_put_be32(&want[0], 2);
    ot_put_be32(&want[4], 3);
    for (size_t i = 0, at = 8; i < 2; i++)
        for (size_t j = 0; j < 3; j++)
            for (int c = 0; c < 3; c++, at += 8) {
                double p[3];
                pt_of(i, j, p);
                ot_put_be_double(&want[at], 2.0 * p[c]);
            }
    EXPECT_EQ(out, want);

    ArsForm back;
    // Halving on import undoes the factor 2 of the export, so the points come back as pt_of gives
    // them.
    mat_t half = { 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1 };
    ASSERT_EQ(import(5, &back, out, half), 0);
    expect_points(back.ars(), 2, 3, 1e-12);
}

TEST(ArsStorage, Version5RefusesBodiesShortForTheirCounts)
{
    ot_bytes good(152, 0);
    ot_put_be32(&good[0], 2);
    ot_put_be32(&good[4], 3);
    ot_bytes short_body(good.begin(), good.end() - 1);
    ot_bytes wrapping(8, 0);
    // The product of the two counts still fits 64 bits, but times the 24 bytes of a point it
    // doesn't; a size check on the wrapped value could let this 8-byte body pass.
    ot_put_be32(&wrapping[0], 0xffffffffu);
    ot_put_be32(&wrapping[4], 0xffffffffu);
    ot_bytes no_points(8, 0);
    // With zero points per curve the computed size is just the 8 bytes present, so a length check
    // alone would accept some four billion curves.
    ot_put_be32(&no_points[0], 0xffffffffu);
    struct Case {
        const char *what;
        ot_bytes img;
    } cases[] = {
        { "no counts", ot_bytes(7, 0) },
        { "one byte short", short_body },
        { "counts whose product wraps", wrapping },
        { "curves without points", no_points },
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        ArsForm f;
        kt::LogCapture log;
        EXPECT_EQ(import(5, &f, c.img), RT_ARS_BAD);
        EXPECT_NE(log.text.find("rt_ars_import5: "), std::string::npos);
        EXPECT_EQ(f.in.idb_ptr, nullptr);
    }
    ArsForm f;
    EXPECT_EQ(import(5, &f, good), 0);
    ArsForm empty;
    // Zero curves of zero points is a valid body: it yields a record, not a refusal.
    EXPECT_EQ(import(5, &empty, ot_bytes(8, 0)), 0);
    EXPECT_EQ(empty.ars()->ncurves, 0u);
}

TEST(ArsText, DescribeAndBox)
{
    ArsForm f(ars_make(2, 3, [](size_t i, size_t j, double p[3]) {
        // The tiny offset has to print as 0 in the description, while the box below keeps it and
        // is compared with a tolerance.
        p[0] = 1e-9 + (double)j;
        p[1] = (double)i;
        p[2] = 2.5;
    }));
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ASSERT_EQ(rt_ars_describe(&v, &f.in, 0, 1.0), 0);
    EXPECT_EQ(ot_vls(&v), "arbitrary rectangular solid (ARS)\n\t2 curves, 3 points per curve\n"
                          "\tV (0, 0, 2.5)\n");
    // Asks for the verbose form with a factor of 2, which scales every printed coordinate: z = 2.5
    // prints as 5.
    ASSERT_EQ(rt_ars_describe(&v, &f.in, 1, 2.0), 0);
    EXPECT_EQ(ot_vls(&v), "arbitrary rectangular solid (ARS)\n\t2 curves, 3 points per curve\n"
                          "\tV (0, 0, 5)\n\tCurve 0:\n\t\t(0, 0, 5)\n\t\t(2, 0, 5)\n\t\t(4, 0, 5)\n"
                          "\tCurve 1:\n\t\t(0, 2, 5)\n\t\t(2, 2, 5)\n\t\t(4, 2, 5)\n");
    point_t mn, mx;
    ASSERT_EQ(rt_ars_bbox(&f.in, &mn, &mx, nullptr), 0);
    EXPECT_NEAR(mn[0], 0, 1e-8);
    EXPECT_NEAR(mx[0], 2, 1e-8);
    EXPECT_EQ(mx[1], 1.0);
}

// The string starts out as "old", so the expected texts show that rt_ars_get appends to what is
// there, error messages included.
std::string get(const ArsForm &f, const char *attr, int *rc = nullptr)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&v, "old");
    int r = rt_ars_get(&v, &f.in, attr);
    if (rc)
        *rc = r;
    return ot_vls(&v);
}

TEST(ArsText, GetListsCurvesAndPoints)
{
    ArsForm f(ars_make(2, 3, [](size_t i, size_t j, double p[3]) {
        p[0] = (double)i;
        p[1] = (double)j;
        p[2] = 0.5;
    }));
    const std::string c0 = " C0 { { 0 0 0.5 } { 0 1 0.5 } { 0 2 0.5 } }";
    const std::string c1 = " C1 { { 1 0 0.5 } { 1 1 0.5 } { 1 2 0.5 } }";
    struct Case {
        const char *attr;
        std::string text;
        int rc;
    } cases[] = {
        { nullptr, "ars NC 2 PPC 3" + c0 + c1, 0 },
        { "NC", "old2", 0 },
        { "PPC", "old3", 0 },
        { "C", "old" + c0 + c1, 0 },
        { "C1", "old { 1 0 0.5 } { 1 1 0.5 } { 1 2 0.5 }", 0 },
        { "C1P2", "old1 2 0.5", 0 },
        { "Cx", "oldERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n", 1 },
        { "C1Px", "oldERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n", 1 },
        { "Q", "old", 0 },
        { "C2", "oldERROR: curve number 2 out of range\n", 1 },
        { "C1P3", "oldERROR: point number 3 out of range\n", 1 },
        { "C99999999999999999999999P0",
          "oldERROR: curve number 18446744073709551615 out of range\n", 1 },
    };
    // An unknown attribute such as Q appends nothing and still returns 0, unlike a malformed C
    // name. The very long curve number must saturate at the largest 64-bit value, not wrap round
    // to a small valid index.
    for (Case &c : cases) {
        SCOPED_TRACE(c.attr ? c.attr : "(all)");
        int rc = -1;
        EXPECT_EQ(get(f, c.attr, &rc), c.text);
        EXPECT_EQ(rc, c.rc);
    }
}

// Passes args as attribute and value pairs and hands back whatever message the call left. msg is
// overwritten on each call, so an old message can't satisfy a later check.
int adjust(ArsForm &f, std::vector<const char *> args, std::string *msg = nullptr)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    int r = rt_ars_adjust(&v, &f.in, (int)args.size(), args.data());
    std::string s = ot_vls(&v);
    if (msg)
        *msg = s;
    return r;
}

TEST(ArsText, AdjustKeepsTheRecordValid)
{
    ArsForm f(ars_make(2, 4, pt_of));
    std::string msg;
    EXPECT_EQ(adjust(f, { "PPC", "2" }, &msg), 1);
    EXPECT_EQ(msg, "ERROR: must have at least 3 points per curve\n");
    EXPECT_EQ(f.ars()->pts_per_curve, 4u);

    ASSERT_EQ(adjust(f, { "PPC", "5" }), 0);
    for (size_t i = 0; i < 2; i++) {
        // Each curve now has 5 points plus the closing one, 18 numbers: point 3 starts at 9, point
        // 4 at 12 and the closing copy at 15.
        const fastf_t *c = f.ars()->curves[i];
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(c[12 + k], c[9 + k]) << "point 4 repeats point 3";
            EXPECT_EQ(c[15 + k], c[k]) << "closing copy";
        }
    }
    ASSERT_EQ(adjust(f, { "NC", "4" }), 0);
    ASSERT_EQ(f.ars()->ncurves, 4u);
    // Added curves repeat the last existing one, closing point included.
    EXPECT_EQ(memcmp(f.ars()->curves[3], f.ars()->curves[1], 18 * sizeof(fastf_t)), 0);
    ASSERT_EQ(adjust(f, { "NC", "1" }), 0);
    EXPECT_EQ(f.ars()->ncurves, 1u);
    // The pointer array keeps a null entry after the last curve, also after shrinking.
    EXPECT_EQ(f.ars()->curves[1], nullptr);

    /* braces read as blanks; the caller's text is left as it was */
    char value[] = "{1 2 3} {4 5 6} {7 8 9} {10 11 12} {13 14 15}";
    const std::string before = value;
    // The 15 numbers fill the 5 points exactly; index 14 is the last of them and index 15 the
    // refreshed closing copy of point 0.
    ASSERT_EQ(adjust(f, { "C0", value }), 0);
    EXPECT_EQ(before, value);
    EXPECT_EQ(f.ars()->curves[0][14], 15.0);
    EXPECT_EQ(f.ars()->curves[0][15], 1.0);
    ASSERT_EQ(adjust(f, { "C0P0", "-1 -2 -3" }), 0);
    EXPECT_EQ(f.ars()->curves[0][15], -1.0) << "closing copy follows point 0";

    // A wrong number of values gives a warning but returns 0, unlike the refusals below, which
    // return 1.
    EXPECT_EQ(adjust(f, { "C0", "1 2" }, &msg), 0);
    EXPECT_EQ(msg, "WARNING: incorrect number of parameters provided for a curve\n");
    EXPECT_EQ(adjust(f, { "C0P1", "1 2" }, &msg), 0);
    EXPECT_EQ(msg, "WARNING: incorrect number of parameters provided for a point\n");

    // The record has 1 curve of 5 points here, so curve 1 and point 5 are each one past the end.
    struct Case {
        std::vector<const char *> args;
        const char *msg;
    } refused[] = {
        { { "NC", "-1" }, "ERROR: count -1 out of range\n" },
        { { "C1", "1 2 3" }, "ERROR: curve number 1 out of range\n" },
        { { "C0P5", "1 2 3" }, "ERROR: point number 5 out of range\n" },
        { { "C", "1" }, "ERROR: Illegal argument, must be NC, PPC, C#, or C#P#\n" },
        { { "X", "1" }, "ERROR: Illegal argument, must be NC, PPC, C#, or C#P#\n" },
    };
    for (Case &c : refused) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(adjust(f, c.args, &msg), 1);
        EXPECT_EQ(msg, c.msg);
        EXPECT_EQ(f.ars()->ncurves, 1u);
    }
    /* a pair applied before a refused one stays */
    EXPECT_EQ(adjust(f, { "NC", "3", "PPC", "1" }), 1);
    EXPECT_EQ(f.ars()->ncurves, 3u);

    /* growing a record of no points leaves null curves the slots skip */
    ArsForm z(ars_make(0, 0, pt_of));
    ASSERT_EQ(adjust(z, { "NC", "2" }), 0);
    EXPECT_EQ(z.ars()->curves[1], nullptr);
    // Pairs apply in order: PPC gives the null curves their storage before C1P2 writes into it.
    // Index 8 is the z of point 2, and the untouched curve 0 reads as zeros.
    ASSERT_EQ(adjust(z, { "PPC", "3", "C1P2", "1 1 1" }), 0);
    EXPECT_EQ(z.ars()->curves[1][8], 1.0);
    EXPECT_EQ(get(z, "C0P2"), "old0 0 0");
}

TEST(ArsText, RowUsesTheseSlots)
{
    EXPECT_EQ(OBJ[ID_ARS].ft_get, rt_ars_get);
    EXPECT_EQ(OBJ[ID_ARS].ft_import5, rt_ars_import5);
    EXPECT_EQ(OBJ[ID_ARS].ft_internal_size, sizeof(struct rt_ars_internal));
}

} // namespace
