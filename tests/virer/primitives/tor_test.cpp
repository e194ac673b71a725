/*
 * tor_test.cpp: the torus storage slots against byte layouts written out
 * by hand, placement matrices, the describe text, the bounding box against
 * points of the surface, the measures against closed forms, and the
 * generic text slots through the TOR row.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/tor.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

/* A wrapper holding a torus of centre v, unit axis h, radii ra, rh; a and
 * b built as the version 5 import builds them. */
struct TorForm {
    // Owned by the wrapper: the constructor hangs a heap record on it and the destructor gives it
    // back through the library.
    struct rt_db_internal in;
    // h must already be a unit vector. B is h x ua scaled by ra, so its length is ra only if h has
    // length 1. The radii are not checked, which lets tests build tori the exporters refuse, such
    // as rh = 11 with ra = 10.
    TorForm(const double v[3], const double h[3], double ra, double rh)
    {
        rt_db_internal_init(&in);
        struct rt_tor_internal *t = (struct rt_tor_internal *)ku_calloc(1, sizeof(*t), "test tor");
        t->magic = RT_TOR_INTERNAL_MAGIC;
        KN_VMOVE(t->v, v);
        KN_VMOVE(t->h, h);
        t->r_a = t->r_b = ra;
        t->r_h = rh;
        vect_t ua;
        kn_vec_ortho(ua, h);
        KN_VSCALE(t->a, ua, ra);
        // The order h x ua, not ua x h, makes (A x B) . H positive, the right-handed frame that
        // the round trip test expects.
        KN_VCROSS(t->b, h, ua);
        KN_VSCALE(t->b, t->b, ra);
        in.idb_major_type = 1;
        in.idb_type = ID_TOR;
        in.idb_meth = &OBJ[ID_TOR];
        in.idb_ptr = t;
    }
    // Reads idb_ptr at each call instead of keeping a pointer, so it stays right if a method such
    // as ft_xform hangs another record on the wrapper.
    struct rt_tor_internal *rec()
    {
        return (struct rt_tor_internal *)in.idb_ptr;
    }
    // Freeing works on the type and record as they stand then, so a test that alters idb_type or
    // the magic has to restore it before the form goes out of scope.
    ~TorForm()
    {
        rt_db_free_internal(&in);
    }
};

struct rt_tor_internal *tor_of(struct rt_db_internal *ip)
{
    return (struct rt_tor_internal *)ip->idb_ptr;
}

const double kV[3] = { 1, 2, 3 }, kZ[3] = { 0, 0, 1 };

// Takes the values in stored order: V, H, r_a, r_h. Value i starts at byte 8 * i, so r_a is at
// byte 48 and r_h at byte 56. A, B and r_b have no place in the body.
ot_bytes v5_body(const double vals[8])
{
    ot_bytes b(64);
    for (int i = 0; i < 8; i++)
        ot_put_be_double(&b[8 * i], vals[i]);
    return b;
}

// The result borrows the bytes of b: b must outlive it and must not be resized, and the view must
// not go to ku_free_external.
struct ku_external view(ot_bytes &b)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.data();
    e.ext_nbytes = b.size();
    return e;
}

TEST(TorStorage, Version5BodyIsEightBigEndianDoublesWithTheAxisUnscaled)
{
    TorForm f(kV, kZ, 10, 2);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_tor_export5(&ext, &f.in, 2.0, nullptr, nullptr), 0);
    // With a factor of 2, V = (1, 2, 3) becomes (2, 4, 6) and the radii 10 and 2 become 20 and 4,
    // while the axis stays (0, 0, 1). Doubling is exact in binary, so the bytes can be compared
    // without a tolerance.
    const double want[8] = { 2, 4, 6, 0, 0, 1, 20, 4 };
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), v5_body(want));
    ku_free_external(&ext);
}

TEST(TorStorage, Version5RoundTripRebuildsThePlaneVectors)
{
    double h[3] = { 0.6, 0, 0.8 };
    TorForm f(kV, h, 10, 2);
    /* whatever A and B were, import rebuilds them from H */
    KN_VSET(f.rec()->a, 0, 10, 0);
    // r_b is not stored, so this 3 is lost in writing and the reader sets r_b to r_a, which is 10.
    f.rec()->r_b = 3;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_tor_export5(&ext, &f.in, 1.0, nullptr, nullptr), 0);
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    ASSERT_EQ(rt_tor_import5(&back, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_TOR);
    EXPECT_EQ(back.idb_meth, &OBJ[ID_TOR]);
    EXPECT_EQ(back.idb_major_type, 1);
    struct rt_tor_internal *t = tor_of(&back);
    // A factor of 1 and no matrix leave V bit for bit as it was, hence memcmp and not a tolerance.
    EXPECT_EQ(memcmp(t->v, kV, sizeof(point_t)), 0);
    EXPECT_EQ(t->r_a, 10);
    EXPECT_EQ(t->r_b, 10);
    EXPECT_EQ(t->r_h, 2);
    vect_t ua, ub;
    kn_vec_ortho(ua, h);
    KN_VCROSS(ub, h, ua);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(t->h[k], h[k], 1e-15);
        EXPECT_NEAR(t->a[k], 10 * ua[k], 1e-14);
        EXPECT_NEAR(t->b[k], 10 * ub[k], 1e-14);
    }
    /* right-handed: (A x B) . H > 0 */
    vect_t axb;
    KN_VCROSS(axb, t->a, t->b);
    EXPECT_GT(KN_VDOT(axb, t->h), 0);
    rt_db_free_internal(&back);
    ku_free_external(&ext);
}

TEST(TorStorage, ImportAppliesThePlacementMatrix)
{
    const double vals[8] = { 1, 2, 3, 0, 0, 1, 10, 2 };
    ot_bytes body = v5_body(vals);
    struct ku_external ext = view(body);
    struct Case {
        const char *what;
        // Row by row, with the translation in elements 3, 7 and 11 and element 15 as a divisor of
        // lengths: 2 there turns V = (1, 2, 3) into (0.5, 1, 1.5) and radius 10 into 5. The
        // rotation sends (x, y, z) to (x, -z, y), so V becomes (1, -3, 2) and the axis (0, -1, 0).
        mat_t m;
        double v[3], h[3], ra, rh;
        // Set for the matrix that stretches z alone by 3: V's z goes from 3 to 9, but the axis
        // stays a unit vector and the radii stay 10 and 2.
        bool warns;
    } cases[] = {
        { "element 15 = 2 halves every length",
          { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2 },
          { 0.5, 1, 1.5 },
          { 0, 0, 1 },
          5,
          1,
          false },
        { "translation moves only V",
          { 1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1 },
          { 11, 22, 33 },
          { 0, 0, 1 },
          10,
          2,
          false },
        { "rotation about x turns the axis",
          { 1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1 },
          { 1, -3, 2 },
          { 0, -1, 0 },
          10,
          2,
          false },
        { "non-uniform scale warns and is applied",
          { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1 },
          { 1, 2, 9 },
          { 0, 0, 1 },
          10,
          2,
          true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        // Made anew in each pass, so the text compared below belongs to this case alone.
        kt::LogCapture log;
        ASSERT_EQ(rt_tor_import5(&in, &ext, c.m, nullptr, nullptr), 0);
        struct rt_tor_internal *t = tor_of(&in);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(t->v[k], c.v[k], 1e-12);
            EXPECT_NEAR(t->h[k], c.h[k], 1e-12);
        }
        EXPECT_DOUBLE_EQ(t->r_a, c.ra);
        EXPECT_DOUBLE_EQ(t->r_h, c.rh);
        // A is not in the body; these two checks show it was rebuilt from the transformed axis and
        // radius, with length r_a and at right angles to H.
        EXPECT_NEAR(KN_MAGNITUDE(t->a), c.ra, 1e-12);
        EXPECT_NEAR(KN_VDOT(t->a, t->h), 0, 1e-12);
        const std::string warn = "------------------ WARNING ----------------\n"
                                 "Non-uniform matrix transform on torus.  Ignored\n";
        EXPECT_EQ(log.text, c.warns ? warn : "");
        rt_db_free_internal(&in);
    }
}

TEST(TorStorage, MalformedBodiesAreRefusedWithoutFatalError)
{
    // Sizes around the one accepted length, 64: empty, one double, a byte short, a byte long, and
    // two bodies' worth.
    for (size_t n : { 0, 8, 63, 65, 128 }) {
        SCOPED_TRACE(n);
        ot_bytes b(n, 0);
        struct ku_external ext = view(b);
        // data() of an empty vector may or may not be null; setting it makes the empty case the
        // same on every platform.
        if (n == 0)
            ext.ext_buf = nullptr;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_tor_import5(&in, &ext, nullptr, nullptr, nullptr), -1);
        EXPECT_NE(log.text.find("rt_tor_import5: body of"), std::string::npos) << log.text;
        // A refused import leaves the wrapper as rt_db_internal_init made it, so there is nothing
        // to free here.
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(in.idb_meth, nullptr);
    }
}

/* A version 4 torus record: V, H, A, B floats from byte 20. */
ot_bytes v4_record(const float vals[12], bool swap = false)
{
    ot_bytes g = ot_granule('S', "tor");
    g[1] = 16;
    // The twelve floats fill bytes 20 to 67. The inner and outer edge vectors that the exporter
    // also writes, from byte 68 on, are not filled in, as the importer gets the torus from V, H, A
    // and B.
    for (int i = 0; i < 12; i++)
        ot_put_float(&g[20 + 4 * i], vals[i], swap);
    return g;
}

float float_at(const struct ku_external &e, size_t off)
{
    // Copied with memcpy because the buffer is plain bytes and need not be aligned for a float;
    // the value is read in the host's byte order.
    float f;
    memcpy(&f, e.ext_buf + off, 4);
    return f;
}

TEST(TorStorage, Version4RecordLayout)
{
    TorForm f(kV, kZ, 10, 2);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_tor_export4(&ext, &f.in, 0.5, nullptr, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 128u);
    EXPECT_EQ(ext.ext_buf[0], 'S');
    EXPECT_EQ(ext.ext_buf[1], 16);
    // The slot leaves the name bytes zero; the object's name is not its to write.
    for (size_t i = 2; i < 20; i++)
        EXPECT_EQ(ext.ext_buf[i], 0) << i;
    // The 24 floats end at 20 + 24 * 4 = 116, and the rest of the 128-byte granule is zero.
    for (size_t i = 116; i < 128; i++)
        EXPECT_EQ(ext.ext_buf[i], 0) << i;
    /* scaled: r1 = 5, r2 = 1; A' = ortho(z) = (0, -1, 0)... whatever it is,
     * B' = z x A' */
    vect_t ua, ub;
    kn_vec_ortho(ua, kZ);
    KN_VCROSS(ub, kZ, ua);
    // In threes: V, H, A, B, then A and B at the inner radius 5 - 1 = 4, then at the outer radius
    // 5 + 1 = 6. H is stored with length r2, here 2 * 0.5 = 1, which is how the record carries the
    // tube radius.
    const double want[24] = { 0.5,       1,         1.5,       0,         0,         1,
                              5 * ua[0], 5 * ua[1], 5 * ua[2], 5 * ub[0], 5 * ub[1], 5 * ub[2],
                              4 * ua[0], 4 * ua[1], 4 * ua[2], 4 * ub[0], 4 * ub[1], 4 * ub[2],
                              6 * ua[0], 6 * ua[1], 6 * ua[2], 6 * ub[0], 6 * ub[1], 6 * ub[2] };
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(float_at(ext, 20 + 4 * i), (float)want[i]) << i;

    /* and back: H unit, r_h from |H| */
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    ASSERT_EQ(rt_tor_import4(&back, &ext, nullptr, nullptr, nullptr), 0);
    struct rt_tor_internal *t = tor_of(&back);
    EXPECT_FLOAT_EQ(t->r_a, 5);
    EXPECT_FLOAT_EQ(t->r_b, 5);
    EXPECT_FLOAT_EQ(t->r_h, 1);
    EXPECT_FLOAT_EQ(t->h[2], 1);
    rt_db_free_internal(&back);
    ku_free_external(&ext);
}

TEST(TorStorage, Version4ImportNegatesALeftHandedAxisAndSwapsForeignFloats)
{
    /* A along x, B along y, H along -z: left-handed */
    const float vals[12] = { 1, 2, 3, 0, 0, -2, 10, 0, 0, 0, 10, 0 };
    // The sign of the version tells the importer the byte order: -4 makes it swap the floats, 4
    // reads them as they are.
    struct db_i same = ot_fake_dbi(4), other = ot_fake_dbi(-4);
    for (bool swap : { false, true }) {
        SCOPED_TRACE(swap);
        ot_bytes rec = v4_record(vals, swap);
        struct ku_external ext = view(rec);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_tor_import4(&in, &ext, nullptr, swap ? &other : &same, nullptr), 0);
        struct rt_tor_internal *t = tor_of(&in);
        EXPECT_EQ(t->v[2], 3);
        // A x B points along +z and the stored H along -z, so the axis is turned to +z. The tube
        // radius is the length of H, 2, and is not affected by the turn.
        EXPECT_EQ(t->h[2], 1);
        EXPECT_EQ(t->r_h, 2);
        EXPECT_EQ(t->r_a, 10);
        rt_db_free_internal(&in);
    }
}

TEST(TorStorage, DefectiveVersion4RecordsAreRefused)
{
    const float zero_b[12] = { 1, 2, 3, 0, 0, 2, 10, 0, 0, 0, 0, 0 };
    /* subnormal lengths: the axis direction is a few bits only, so a
     * rewrite would not read back as the same torus */
    const float tiny[12] = { 0, 0, 0, 0, 3e-44f, 4e-44f, 1e-41f, 0, 0, 0, 1e-41f, 0 };
    // bad_id has the zero B as well, yet the message expected for it is that of the record check,
    // so that check must come before the one on lengths.
    ot_bytes bad_id = v4_record(zero_b), zero = v4_record(zero_b), short_rec(60, 0);
    ot_bytes subnormal = v4_record(tiny);
    bad_id[0] = 'X';
    // The first byte is that of a solid, but 60 bytes end before B does, at byte 68.
    short_rec[0] = 'S';
    struct Case {
        const char *what;
        ot_bytes *bytes;
        const char *msg;
    } cases[] = {
        { "not a solid record", &bad_id, "rt_tor_import4: defective record\n" },
        { "short record", &short_rec, "rt_tor_import4: defective record\n" },
        { "zero B", &zero, "rt_tor_import4:  zero length A, B, or H vector\n" },
        { "subnormal lengths", &subnormal,
          "rt_tor_import4: A, B, or H vector too short for single precision\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct ku_external ext = view(*c.bytes);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_tor_import4(&in, &ext, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(log.text, c.msg);
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(in.idb_meth, nullptr);
    }
}

// The tube radius must be above zero and at most the sweep radius; equal radii, 10 and 10, are
// still written.
TEST(TorStorage, Version4ExportRefusesImpossibleRadii)
{
    struct Case {
        double rh;
        int result;
        const char *msg;
    } cases[] = {
        { 0, -1, "rt_tor_export4:  illegal r2=0.000000000000e+00 <= 0\n" },
        { 11, -1, "rt_tor_export4:  illegal r2=1.100000000000e+01 > r1=1.000000000000e+01\n" },
        { 10, 0, "" },
    };
    // r2 is below r1 in both rows, so the order check passes and the range check answers. 1e-40 is
    // under the smallest normal float, about 1.18e-38, and 1e39 is over the largest, about 3.4e38.
    struct Range {
        double r1, r2;
        const char *msg;
    } ranges[] = {
        { 1e-40, 1e-41, "rt_tor_export4: radii r1=1.000000000000e-40 r2=1.000000000000e-41 out of single precision range\n" },
        { 1e39, 1e38, "rt_tor_export4: radii r1=1.000000000000e+39 r2=1.000000000000e+38 out of single precision range\n" },
    };
    for (const Range &c : ranges) {
        SCOPED_TRACE(c.r1);
        TorForm f(kV, kZ, c.r1, c.r2);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        kt::LogCapture log;
        EXPECT_EQ(rt_tor_export4(&ext, &f.in, 1.0, nullptr, nullptr), -1);
        EXPECT_EQ(log.text, c.msg);
        EXPECT_EQ(ext.ext_buf, nullptr);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rh);
        TorForm f(kV, kZ, 10, c.rh);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        kt::LogCapture log;
        EXPECT_EQ(rt_tor_export4(&ext, &f.in, 1.0, nullptr, nullptr), c.result);
        EXPECT_EQ(log.text, c.msg);
        // Only a successful export has allocated a buffer; after a refusal ext_buf must still be
        // null.
        if (c.result == 0)
            ku_free_external(&ext);
        else
            EXPECT_EQ(ext.ext_buf, nullptr);
    }
    TorForm f(kV, kZ, 10, 2);
    // The radii stay valid, so the refusal can come only from the axis, which has no direction to
    // scale to r2.
    KN_VZERO(f.rec()->h);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    kt::LogCapture log;
    EXPECT_EQ(rt_tor_export4(&ext, &f.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(log.text, "rt_tor_export4: normal magnitude is zero!\n");
}

TEST(TorStorage, ExportOfAForeignTypeLeavesTheBufferUntouched)
{
    TorForm f(kV, kZ, 10, 2);
    f.in.idb_type = ID_ELL;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // A size that neither exporter writes (64 and 128), so that any store to ext before the type
    // check would show.
    ext.ext_nbytes = 77;
    EXPECT_EQ(rt_tor_export5(&ext, &f.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(rt_tor_export4(&ext, &f.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(ext.ext_nbytes, 77u);
    EXPECT_EQ(ext.ext_buf, nullptr);
    // Restored so that the destructor frees the record as the torus it is.
    f.in.idb_type = ID_TOR;
}

TEST(TorStorage, BadMagicsAreFatal)
{
    TorForm f(kV, kZ, 10, 2);
    f.rec()->magic = 0x1234;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    kt::LogCapture log;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_tor_describe(&s, &f.in, 0, 1.0); }));
    point_t mn, mx;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_tor_bbox(&f.in, &mn, &mx, nullptr); }));
    // The record must be valid again before the destructor hands it to the library.
    f.rec()->magic = RT_TOR_INTERNAL_MAGIC;
    ku_vls_free(&s);
}

TEST(TorDescribe, LengthsScaledDirectionsNot)
{
    TorForm f(kV, kZ, 10, 2);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(rt_tor_describe(&s, &f.in, 0, 1.0), 0);
    EXPECT_EQ(ot_vls(&s), "torus (TOR)\n\tV (1, 2, 3), r1=10 (A), r2=2 (H)\n\tN=(0, 0, 1)\n");

    /* millimetres to centimetres: lengths shrink, unit vectors do not */
    vect_t ua;
    kn_vec_ortho(ua, kZ);
    ASSERT_EQ(rt_tor_describe(&s, &f.in, 1, 0.1), 0);
    char want[512];
    // Adding 0.0 turns a negative zero into plain zero, which %g would otherwise print as -0. B is
    // z x A = (-ua[1], ua[0], 0). The edge vectors are scaled lengths, (10 - 2) * 0.1 = 0.8 and
    // (10 + 2) * 0.1 = 1.2, while A and B print as unit vectors.
    snprintf(want, sizeof(want),
             "torus (TOR)\n\tV (0.1, 0.2, 0.3), r1=1 (A), r2=0.2 (H)\n\tN=(0, 0, 1)\n"
             "\tA=(%g, %g, %g)\n\tB=(%g, %g, %g)\n"
             "\tvector to inner edge = (%g, %g, %g)\n\tvector to outer edge = (%g, %g, %g)\n",
             ua[0] + 0.0, ua[1] + 0.0, ua[2] + 0.0, -ua[1] + 0.0, ua[0] + 0.0, 0.0,
             0.8 * ua[0] + 0.0, 0.8 * ua[1] + 0.0, 0.0, 1.2 * ua[0] + 0.0, 1.2 * ua[1] + 0.0, 0.0);
    EXPECT_EQ(ot_vls(&s), want);
}

TEST(TorDescribe, NumbersNearAnIntegerSnap)
{
    // %g alone would already print 3 + 1e-10 as 3, but would show -1e-12 as it is; that one must
    // come out as 0 with no sign. 3.001 is too far from an integer to snap.
    const double v[3] = { 3 + 1e-10, 3.001, -1e-12 };
    TorForm f(v, kZ, 10, 2);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(rt_tor_describe(&s, &f.in, 0, 1.0), 0);
    EXPECT_NE(ot_vls(&s).find("\tV (3, 3.001, 0), r1=10"), std::string::npos);
}

TEST(TorMeasures, BoundingBoxHoldsTheSurfaceTightly)
{
    TorForm upright(kV, kZ, 10, 2);
    point_t mn, mx;
    ASSERT_EQ(rt_tor_bbox(&upright.in, &mn, &mx, nullptr), 0);
    // The half size along an axis k is r1 * sqrt(1 - h[k]^2) + r2: 10 + 2 = 12 along x and y, and
    // 0 + 2 = 2 along z.
    const double dz[3] = { 12, 12, 2 };
    for (int k = 0; k < 3; k++) {
        EXPECT_DOUBLE_EQ(mn[k], kV[k] - dz[k]);
        EXPECT_DOUBLE_EQ(mx[k], kV[k] + dz[k]);
    }
    /* a tilted torus: every sampled surface point inside, and the box
     * touched within the sampling's reach on every side */
    double h[3] = { 1, 2, 3 };
    kn_vec_unitize(h);
    TorForm tilted(kV, h, 10, 2);
    ASSERT_EQ(rt_tor_bbox(&tilted.in, &mn, &mx, nullptr), 0);
    const struct rt_tor_internal *t = tilted.rec();
    point_t lo = { INFINITY, INFINITY, INFINITY }, hi = { -INFINITY, -INFINITY, -INFINITY };
    // Steps of 2 pi / 400 put a sample within 0.0079 radians of any extreme point. That loses at
    // most about 14 * 3.1e-5 = 4.3e-4 in position, inside the 1e-3 allowed below.
    const int N = 400;
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) {
            double u = 2 * M_PI * i / N, w = 2 * M_PI * j / N, p[3];
            for (int k = 0; k < 3; k++) {
                // a and b have length 10, so dividing by 10 gives the unit direction from the
                // centre to the tube's circle at angle u; w then runs round the tube.
                double radial = cos(u) * t->a[k] / 10 + sin(u) * t->b[k] / 10;
                p[k] = t->v[k] + (10 + 2 * cos(w)) * radial + 2 * sin(w) * t->h[k];
            }
            KN_VMINMAX(lo, hi, p);
        }
    for (int k = 0; k < 3; k++) {
        // The box may not cut the surface; the 1e-12 covers only rounding in the sampled points.
        EXPECT_LE(mn[k], lo[k] + 1e-12);
        EXPECT_GE(mx[k], hi[k] - 1e-12);
        EXPECT_NEAR(mn[k], lo[k], 1e-3);
        EXPECT_NEAR(mx[k], hi[k], 1e-3);
    }
}

TEST(TorMeasures, VolumeAreaAndCentroidAgainstPappus)
{
    TorForm f(kV, kZ, 10, 2);
    double vol = 0, area = 0;
    point_t c;
    rt_tor_volume(&vol, &f.in);
    rt_tor_surf_area(&area, &f.in);
    rt_tor_centroid(&c, &f.in);
    /* the disc and the circle of the tube swept round the axis */
    EXPECT_NEAR(vol, M_PI * 4 * 2 * M_PI * 10, 1e-9);
    // With a tube radius of 2, area and volume both come to 80 pi^2, about 789.57.
    EXPECT_NEAR(area, 2 * M_PI * 2 * 2 * M_PI * 10, 1e-9);
    EXPECT_EQ(memcmp(c, kV, sizeof(point_t)), 0);
    EXPECT_EQ(OBJ[ID_TOR].ft_params(nullptr, nullptr), 0);
    EXPECT_EQ(OBJ[ID_TOR].ft_params(nullptr, &f.in), 0);
}

TEST(TorGeneric, FieldTableReadsAndSetsVHAndTheRadii)
{
    TorForm f(kV, kZ, 10, 2);
    const struct rt_functab *ftp = &OBJ[ID_TOR];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(ftp->ft_get(&s, &f.in, "r_a"), 0);
    EXPECT_EQ(ot_vls(&s), "10");
    // Name and value alternate, and a vector is passed as one string of three numbers.
    const char *argv[] = { "r_h", "3.5", "V", "4 5 6" };
    ASSERT_EQ(ftp->ft_adjust(&s, &f.in, 4, argv), 0) << ot_vls(&s);
    EXPECT_EQ(f.rec()->r_h, 3.5);
    EXPECT_EQ(f.rec()->v[2], 6);
    ASSERT_EQ(ftp->ft_form(&s, ftp), 0);
    std::string form = ot_vls(&s);
    EXPECT_NE(form.find("H {%f %f %f}"), std::string::npos) << form;
    // r_b is not offered as a field of its own.
    EXPECT_EQ(form.find("r_b"), std::string::npos) << form;
}

TEST(TorGeneric, TransformThroughExportAndImport)
{
    struct db_i v5 = ot_fake_dbi(5), v4 = ot_fake_dbi(4);
    // Moves x by 10 and divides by 0.5: V's x becomes (1 + 10) / 0.5 = 22, and the radii 10 and 2
    // become 20 and 4.
    const mat_t m = { 1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5 };
    for (struct db_i *dbip : { &v5, &v4 }) {
        SCOPED_TRACE(dbip->dbi_version);
        TorForm f(kV, kZ, 10, 2);
        // Source and result are the same wrapper, so the transform has to work in place. The
        // version of dbip differs between the passes; the checks below use float tolerance because
        // version 4 records hold single-precision floats.
        ASSERT_EQ(OBJ[ID_TOR].ft_xform(&f.in, m, &f.in, 0, dbip), 0);
        EXPECT_FLOAT_EQ(f.rec()->v[0], 22);
        EXPECT_FLOAT_EQ(f.rec()->r_a, 20);
        EXPECT_FLOAT_EQ(f.rec()->r_h, 4);
    }
}

} // namespace
