/*
 * rpc_test.cpp: the storage slots of the right parabolic cylinder (and,
 * where the two agree, of its hyperbolic twin) against byte layouts
 * written out by hand, placement matrices, refusals of malformed bodies
 * and invalid records, the validity rule, the describe text, the box
 * against points of the solid, the measures against closed forms and
 * quadrature, and the generic text and transform slots.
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
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "conic_cyl_test_util.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

// Borrows the bytes of b without copying them. b must outlive the view and must not be resized
// while it is in use, and the view must not go to ku_free_external, since the vector owns the
// memory.
struct ku_external view(ot_bytes &b)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.data();
    e.ext_nbytes = b.size();
    return e;
}

/* The stored values of a shape: V, H, B, r (and c for the twin). */
std::vector<double> values(const CcShape &s)
{
    // The order is the stored one, and the tests index it directly: V at 0 to 2, H at 3 to 5, B at
    // 6 to 8, r at 9 and c at 10.
    std::vector<double> v(s.V, s.V + 3);
    v.insert(v.end(), s.H, s.H + 3);
    v.insert(v.end(), s.B, s.B + 3);
    v.push_back(s.r);
    // A zero c marks the parabolic shape throughout these tests, so it yields ten values and its
    // twin eleven.
    if (s.c != 0)
        v.push_back(s.c);
    return v;
}

// Eight bytes a value with no header: 80 bytes for the parabolic cylinder's ten values and 88 for
// its twin's eleven.
ot_bytes v5_body(const std::vector<double> &vals)
{
    ot_bytes b(8 * vals.size());
    for (size_t i = 0; i < vals.size(); i++)
        ot_put_be_double(&b[8 * i], vals[i]);
    return b;
}

// The granule is zero filled, so its unused bytes have a known value. Floats are four bytes apart
// from byte 20: r, value 9, lands at byte 56 and the twin's c at byte 60. swap writes them in the
// other byte order.
ot_bytes v4_granule(int code, const std::vector<double> &vals, bool swap)
{
    ot_bytes g(128, 0);
    g[0] = 'S';
    g[1] = (uint8_t)code;
    for (size_t i = 0; i < vals.size(); i++)
        ot_put_float(&g[20 + 4 * i], (float)vals[i], swap);
    return g;
}

/* The record read back from in, as stored values. */
std::vector<double> read_back(struct rt_db_internal *in)
{
    // The type chosen by the reader decides how idb_ptr is cast, so the import must have succeeded
    // before this is called.
    CcShape s;
    if (in->idb_type == ID_RPC) {
        const struct rt_rpc_internal *p = (const struct rt_rpc_internal *)in->idb_ptr;
        memcpy(&s, p->V, sizeof(double) * 9);
        KN_VMOVE(s.V, p->V);
        KN_VMOVE(s.H, p->H);
        KN_VMOVE(s.B, p->B);
        s.r = p->r;
        // Zero makes values() leave c out, so the result has the parabolic record's ten entries.
        s.c = 0;
    } else {
        const struct rt_rhc_internal *p = (const struct rt_rhc_internal *)in->idb_ptr;
        KN_VMOVE(s.V, p->V);
        KN_VMOVE(s.H, p->H);
        KN_VMOVE(s.B, p->B);
        s.r = p->r;
        s.c = p->c;
    }
    return values(s);
}

// Each number is a short binary fraction that a float holds exactly, so the tests can compare with
// EXPECT_EQ even after a trip through version 4. B and H have a dot product of 0, which keeps the
// records valid.
const CcShape kOdd = { { 1.5, -2, 3.25 }, { 0, 0, 4 }, { 0.5, 0.25, 0 }, 0.75, 0 };
const CcShape kOddTwin = { { 1.5, -2, 3.25 }, { 0, 0, 4 }, { 0.5, 0.25, 0 }, 0.75, 0.125 };

// Writer and reader are each checked against bytes built by hand, not against each other, so an
// error made alike in both would still show.
TEST(RpcStorage, Version5BodiesAreBigEndianDoublesInMillimetres)
{
    for (const CcShape &sh : { kOdd, kOddTwin }) {
        SCOPED_TRACE(sh.c);
        CcForm f(sh);
        const struct rt_functab *ftp = f.in.idb_meth;
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        // The factor 2.0 must reach each stored value, c included, so the body expected below is
        // built from doubled numbers.
        ASSERT_EQ(ftp->ft_export5(&ext, &f.in, 2.0, nullptr, nullptr), 0);
        std::vector<double> twice = values(sh);
        for (double &x : twice)
            x *= 2;
        ot_bytes want = v5_body(twice);
        ASSERT_EQ(ext.ext_nbytes, want.size());
        EXPECT_EQ(memcmp(ext.ext_buf, want.data(), want.size()), 0);
        // The writer allocated this buffer, unlike the one behind view(), so it has to be released
        // here.
        ku_free_external(&ext);

        ot_bytes body = v5_body(values(sh));
        struct ku_external e = view(body);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(ftp->ft_import5(&in, &e, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(in.idb_type, cc_id(sh));
        EXPECT_EQ(in.idb_meth, ftp);
        EXPECT_EQ(read_back(&in), values(sh));
        rt_db_free_internal(&in);
    }
}

TEST(RpcStorage, Version4GranuleHoldsFloatsFromByte20)
{
    for (const CcShape &sh : { kOdd, kOddTwin }) {
        SCOPED_TRACE(sh.c);
        CcForm f(sh);
        const struct rt_functab *ftp = f.in.idb_meth;
        // The record code in byte 1 is what separates the two solids in a version 4 granule.
        int code = sh.c == 0 ? 26 : 27;
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ASSERT_EQ(ftp->ft_export4(&ext, &f.in, 1.0, nullptr, nullptr), 0);
        ot_bytes want = v4_granule(code, values(sh), false);
        ASSERT_EQ(ext.ext_nbytes, 128u);
        // All 128 bytes are compared, so the writer must also leave the bytes it does not use at
        // zero.
        EXPECT_EQ(memcmp(ext.ext_buf, want.data(), 128), 0);
        ku_free_external(&ext);

        /* a granule of the other byte order reads the same */
        struct db_i flipped = ot_fake_dbi(-4), plain = ot_fake_dbi(4);
        // The negative version goes with the swapped granule and the positive one with the native
        // granule.
        for (bool swap : { false, true }) {
            ot_bytes g = v4_granule(code, values(sh), swap);
            struct ku_external e = view(g);
            struct rt_db_internal in;
            rt_db_internal_init(&in);
            ASSERT_EQ(ftp->ft_import4(&in, &e, nullptr, swap ? &flipped : &plain, nullptr), 0);
            std::vector<double> got = read_back(&in), exp = values(sh);
            // The cast to float applies the rounding that the granule's four-byte storage imposes
            // before the value is widened again.
            for (size_t i = 0; i < exp.size(); i++)
                EXPECT_EQ(got[i], (double)(float)exp[i]) << i;
            rt_db_free_internal(&in);
        }
    }
}

TEST(RpcStorage, MatrixPlacesThePointAndScalesTheLengths)
{
    /* translation (10, 0, 0) and a homogeneous scale of 2 */
    const mat_t m = { 1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2 };
    // The matrix is stored by rows, so element 3 is the x translation and element 15 the
    // homogeneous divisor. Halving is exact in binary, which allows the exact comparisons below.
    for (const CcShape &sh : { kOdd, kOddTwin }) {
        SCOPED_TRACE(sh.c);
        ot_bytes body = v5_body(values(sh));
        struct ku_external e = view(body);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(OBJ[cc_id(sh)].ft_import5(&in, &e, m, nullptr, nullptr), 0);
        std::vector<double> got = read_back(&in);
        // V is a point and takes both the translation and the divisor: (1.5 + 10) / 2 = 5.75. H
        // and B are directions and are only halved, as are the lengths r and c.
        EXPECT_EQ(got[0], (1.5 + 10) / 2);
        EXPECT_EQ(got[1], -1);
        EXPECT_EQ(got[5], 2);     /* H z */
        EXPECT_EQ(got[6], 0.25);  /* B x */
        EXPECT_EQ(got[9], 0.375); /* r */
        if (sh.c != 0)
            EXPECT_EQ(got[10], 0.0625);
        rt_db_free_internal(&in);
    }
}

TEST(RpcStorage, MalformedBodiesAreRefusedWithAMessageAndNoRecord)
{
    // good is the exact body length, eight bytes for each of ten or eleven doubles.
    const struct {
        int id;
        size_t good;
        const char *who;
    } rows[] = { { ID_RPC, 80, "rt_rpc_import5" }, { ID_RHC, 88, "rt_rhc_import5" } };
    for (const auto &row : rows) {
        // Eight bytes more than the parabolic body is 88, the twin's own length, and eight fewer
        // than the twin's is 80. Neither reader may therefore accept the other's body.
        for (size_t n : { row.good - 8, row.good - 1, row.good + 1, row.good + 8, (size_t)0 }) {
            SCOPED_TRACE(testing::Message() << row.who << " " << n);
            // The body is all zeros, so its r would be refused too. The exact message expected
            // below shows that the length is tested first.
            ot_bytes body(n, 0);
            struct ku_external e = view(body);
            struct rt_db_internal in;
            rt_db_internal_init(&in);
            kt::LogCapture log;
            EXPECT_EQ(OBJ[row.id].ft_import5(&in, &e, nullptr, nullptr, nullptr), -1);
            EXPECT_EQ(log.text, std::string(row.who) + ": body of " + std::to_string(n) +
                                    " bytes, expected " + std::to_string(row.good) + "\n");
            EXPECT_EQ(in.idb_ptr, nullptr);
        }
    }
    for (int id : { ID_RPC, ID_RHC }) {
        const char *who = id == ID_RPC ? "rt_rpc_import4" : "rt_rhc_import4";
        ot_bytes shortg = v4_granule(26, values(kOddTwin), false);
        // Eleven floats from byte 20 end at byte 64, so the values are all still present. It is
        // the short granule itself that must be refused.
        shortg.resize(64);
        ot_bytes notS = v4_granule(26, values(kOddTwin), false);
        // Only the first byte is wrong here; the length and the values are good.
        notS[0] = 's';
        for (ot_bytes *g : { &shortg, &notS }) {
            struct ku_external e = view(*g);
            struct rt_db_internal in;
            rt_db_internal_init(&in);
            kt::LogCapture log;
            EXPECT_EQ(OBJ[id].ft_import4(&in, &e, nullptr, nullptr, nullptr), -1);
            EXPECT_EQ(log.text, std::string(who) + ": defective record\n");
            EXPECT_EQ(in.idb_ptr, nullptr);
        }
    }
}

TEST(RpcStorage, RadiiNotPositiveAfterTheMatrixAreRefused)
{
    // The homogeneous divisor of -1 negates the lengths: an r of 0.75 arrives as -0.75.
    const mat_t flip = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1 };
    for (const CcShape &base : { kOdd, kOddTwin }) {
        std::vector<std::vector<double>> bad;
        std::vector<double> v = values(base);
        v[9] = 0;
        bad.push_back(v);
        v[9] = -1;
        bad.push_back(v);
        v[9] = NAN;
        bad.push_back(v);
        if (base.c != 0) {
            // v still carries the NaN in r. It is reset so that c alone is at fault in the next
            // two bodies.
            v = values(base);
            v[10] = 0;
            bad.push_back(v);
            v[10] = -1;
            bad.push_back(v);
        }
        // Both readers of a solid report a bad length under the name of the version 4 reader, so
        // one message serves for the two imports.
        const std::string msg =
            base.c == 0 ? "rt_rpc_import4: r is zero\n" : "rt_rhc_import4: r or c are zero\n";
        int id = cc_id(base);
        for (const auto &vals : bad) {
            ot_bytes body = v5_body(vals);
            struct ku_external e = view(body);
            ot_bytes g = v4_granule(id == ID_RPC ? 26 : 27, vals, false);
            struct ku_external e4 = view(g);
            struct rt_db_internal in;
            rt_db_internal_init(&in);
            kt::LogCapture log;
            EXPECT_EQ(OBJ[id].ft_import5(&in, &e, nullptr, nullptr, nullptr), -1);
            EXPECT_EQ(in.idb_ptr, nullptr);
            // The same record is passed to the second reader, which relies on the first refusal
            // having left idb_ptr null.
            EXPECT_EQ(OBJ[id].ft_import4(&in, &e4, nullptr, nullptr, nullptr), -1);
            EXPECT_EQ(in.idb_ptr, nullptr);
            // The capture spans both imports, so the message must appear exactly twice.
            EXPECT_EQ(log.text, msg + msg);
        }
        /* a good body turned inside out by the matrix */
        ot_bytes body = v5_body(values(base));
        struct ku_external e = view(body);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        // The stored r is positive and becomes negative only through the matrix, so a test of the
        // raw body alone would let it pass.
        EXPECT_EQ(OBJ[id].ft_import5(&in, &e, flip, nullptr, nullptr), -1);
        EXPECT_EQ(log.text, msg);
    }
}

TEST(RpcValidity, LengthsPerpendicularityAndFiniteness)
{
    struct Case {
        const char *what;
        CcShape s;
        bool valid;
    };
    // The rows stand on both sides of each limit. A length of 1e-8 is accepted and 0.9e-8 is not.
    // The B vectors of the two cosine rows have length 1, so their z component is the cosine with
    // H: 0.001 is refused and 0.0009 accepted. An r of 1e200 is finite, but its square, 1e400,
    // exceeds the range of a double.
    const Case cases[] = {
        { "unit", kUnitShape, true },
        { "odd", kOdd, true },
        { "r zero", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 0, 0 }, false },
        { "r negative", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, -5, 0 }, false },
        { "r tiny", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 0.9e-8, 0 }, false },
        { "r small", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1e-8, 0 }, true },
        { "H tiny", { { 0, 0, 0 }, { 0, 0, 0.9e-8 }, { 1, 0, 0 }, 1, 0 }, false },
        { "B zero", { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 0 }, 1, 0 }, false },
        { "cos 0.001", { { 0, 0, 0 }, { 0, 0, 1 }, { sqrt(1 - 1e-6), 0, 0.001 }, 1, 0 }, false },
        { "cos 0.0009",
          { { 0, 0, 0 }, { 0, 0, 1 }, { sqrt(1 - 0.81e-6), 0, 0.0009 }, 1, 0 },
          true },
        { "r NaN", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, NAN, 0 }, false },
        { "V infinite", { { INFINITY, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, 0 }, false },
        { "H NaN", { { 0, 0, 0 }, { 0, NAN, 1 }, { 1, 0, 0 }, 1, 0 }, false },
        /* |B| overflows: its cosine with H would come out 0 */
        { "|B| infinite", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, -5.5e303 }, 1, 0 }, false },
        { "r squared infinite", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1e200, 0 }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CcForm f(c.s);
        EXPECT_EQ(rpc_is_valid(f.rpc()) != 0, c.valid);
        CcShape twin = c.s;
        // A good c leaves the verdict to the fields both solids share, so the twin must agree with
        // the parabolic cylinder on each row.
        twin.c = 1;
        CcForm g(twin);
        EXPECT_EQ(rhc_is_valid(g.rhc()) != 0, c.valid);
    }
    // NAN and INFINITY are floats, and the braced list needs a single element type, hence the
    // casts.
    for (double c : { 0.0, -1.0, 0.9e-8, (double)NAN, (double)INFINITY }) {
        /* c == 0 would make the test record a parabolic one: set it after */
        CcForm g(kUnitTwin);
        g.rhc()->c = c;
        EXPECT_FALSE(rhc_is_valid(g.rhc())) << c;
    }
}

TEST(RpcStorage, WritersRefuseInvalidRecordsAndSayWhy)
{
    struct Case {
        CcShape s;
        const char *why;
    };
    // Each row is refused for one reason, and the text shows which rule spoke: the NaN in B is
    // reported as not finite, not as a bad length or angle.
    const Case cases[] = {
        { { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 0, 0 }, "not all dimensions positive!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, -5, 0 }, "not all dimensions positive!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1e-9 }, { 1, 0, 0 }, 1, 0 }, "not all dimensions positive!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, NAN }, 1, 0 }, "not all values finite!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0.002 }, 1, 0 },
          "B and H are not perpendicular! (dot = 0.002)\n" },
    };
    for (const Case &c : cases)
        for (double twin_c : { 0.0, 1.0 }) {
            CcShape s = c.s;
            // A c of 0 builds the parabolic record and 1 the twin, so each row runs through four
            // writers: two solids in two versions.
            s.c = twin_c;
            CcForm f(s);
            const struct rt_functab *ftp = f.in.idb_meth;
            for (int version : { 4, 5 }) {
                SCOPED_TRACE(testing::Message() << c.why << twin_c << " v" << version);
                struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
                kt::LogCapture log;
                int ret = version == 4 ? ftp->ft_export4(&ext, &f.in, 1.0, nullptr, nullptr)
                                       : ftp->ft_export5(&ext, &f.in, 1.0, nullptr, nullptr);
                EXPECT_EQ(ret, -1);
                // A refused export must leave the buffer null, which is also why nothing is freed
                // here.
                EXPECT_EQ(ext.ext_buf, nullptr);
                // Both parabolic writers report as rt_rpc_export4, while the twin's writers each
                // give their own name.
                std::string who = twin_c == 0
                                      ? "rt_rpc_export4: "
                                      : (version == 4 ? "rt_rhc_export4: " : "rt_rhc_export5: ");
                EXPECT_EQ(log.text, who + c.why);
            }
        }
    /* the twin's own length: a negative c is refused, not stored */
    CcShape s = kUnitTwin;
    // A negative c is still not zero, so CcForm builds the hyperbolic record from it.
    s.c = -1;
    CcForm f(s);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    kt::LogCapture log;
    EXPECT_EQ(rt_rhc_export5(&ext, &f.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(log.text, "rt_rhc_export5: not all dimensions positive!\n");

    /* a record of another row: refused silently */
    CcForm g(kUnitShape);
    // Only the type is changed; the data behind it stays parabolic. The writers must look at the
    // type before they read the record.
    g.in.idb_type = ID_RHC;
    kt::LogCapture quiet;
    EXPECT_EQ(rt_rpc_export5(&ext, &g.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(rt_rpc_export4(&ext, &g.in, 1.0, nullptr, nullptr), -1);
    // The type is put back so that it matches the record again before g goes out of scope.
    g.in.idb_type = ID_RPC;
    EXPECT_EQ(quiet.text, "");
}

TEST(RpcDescribe, TitleAndScaledSnappedValues)
{
    // The -1e-8 in V is there for the snapping: it must print as 0, not as a tiny number or as -0.
    CcShape s = { { 1, -1e-8, 2.5 }, { 0, 0, 4 }, { 3, 0, 0 }, 1.5, 0 };
    CcForm f(s);
    struct ku_vls v = KU_VLS_INIT_ZERO;
    // Verbosity 0 gives the title alone, and 1 adds the values with the magnitudes of B and H.
    ASSERT_EQ(f.in.idb_meth->ft_describe(&v, &f.in, 0, 1.0), 0);
    EXPECT_EQ(ot_vls(&v), "Right Parabolic Cylinder (RPC)\n");
    ASSERT_EQ(f.in.idb_meth->ft_describe(&v, &f.in, 1, 1.0), 0);
    EXPECT_EQ(ot_vls(&v), "Right Parabolic Cylinder (RPC)\n"
                          "\tV (1, 0, 2.5)\n"
                          "\tB (3, 0, 0) mag=3\n"
                          "\tH (0, 0, 4) mag=4\n"
                          "\tr=1.5\n");
    s.c = 0.25;
    CcForm g(s);
    // The last argument scales positions and lengths alike: r = 1.5 prints as 0.15 and c = 0.25 as
    // 0.025.
    ASSERT_EQ(g.in.idb_meth->ft_describe(&v, &g.in, 1, 0.1), 0);
    EXPECT_EQ(ot_vls(&v), "Right Hyperbolic Cylinder (RHC)\n"
                          "\tV (0.1, 0, 0.25)\n"
                          "\tB (0.3, 0, 0) mag=0.3\n"
                          "\tH (0, 0, 0.4) mag=0.4\n"
                          "\tr=0.15\n"
                          "\tc=0.025\n");
}

TEST(RpcBbox, CornersOfTheSolidBoundIt)
{
    /* a tilted solid: the box must hold every point of it and touch it */
    const double c30 = cos(M_PI / 6), s30 = sin(M_PI / 6);
    // H has length 2 and leans 30 degrees out of the xy plane, and B lies along x. The half-width
    // r then runs in the yz plane, across H, so both H and r add to the y and z extents.
    CcShape s = { { 1, 2, 3 }, { 0, 2 * c30, 2 * s30 }, { 1.5, 0, 0 }, 0.8, 0 };
    for (double c : { 0.0, 0.5 }) {
        s.c = c;
        CcForm f(s);
        point_t lo, hi;
        ASSERT_EQ(f.in.idb_meth->ft_bbox(&f.in, &lo, &hi, nullptr), 0);
        uint64_t seed = 7;
        int inside = 0;
        for (int i = 0; i < 20000; i++) {
            // The points are drawn from the box widened by 0.2 on each side, so a box that is too
            // small can be caught by a point of the solid outside it. The shift by 11 keeps 53
            // random bits, and dividing by 2 to the 53rd maps them to [0, 1). The fixed seed
            // repeats the same points on each run.
            ld p[3];
            for (int k = 0; k < 3; k++)
                p[k] = lo[k] - 0.2 +
                       (hi[k] - lo[k] + 0.4) *
                           (double)((seed = seed * 6364136223846793005ULL + 1) >> 11) /
                           9007199254740992.0;
            // Only points of the solid have to lie in the box; the others say nothing about it.
            if (!cc_inside(s, p))
                continue;
            inside++;
            for (int k = 0; k < 3; k++) {
                EXPECT_GE(p[k], lo[k] - 1e-12);
                EXPECT_LE(p[k], hi[k] + 1e-12);
            }
        }
        // Guards against an empty test: if hardly a point were inside, the bounds above would pass
        // unchecked.
        EXPECT_GT(inside, 1000);
        /* V -/+ r u and those + H + B are corners of the solid itself */
        EXPECT_NEAR(lo[0], 1.0, 1e-12);
        // The far x side is V plus B: 1 + 1.5 = 2.5.
        EXPECT_NEAR(hi[0], 2.5, 1e-12);
        // Along y, H covers 2 * cos 30 = 1.732 and the width 2 * 0.8 * sin 30 = 0.8, about 2.532
        // together.
        EXPECT_NEAR(hi[1] - lo[1], 2 * c30 + 2 * 0.8 * s30, 1e-12);
    }
}

/* Simpson's rule with n intervals, in long double. */
template <class F> ld simpson(F f, ld a, ld b, int n)
{
    // The two ends have weight 1 and the inner points alternate 4, 2, ..., 4, a pattern that only
    // closes properly for an even n.
    ld h = (b - a) / n, sum = f(a) + f(b);
    for (int i = 1; i < n; i++)
        sum += f(a + i * h) * (i % 2 ? 4 : 2);
    return sum * h / 3;
}

/* Volume, area and centroid of a shape by quadrature of its section. */
void quadrature_measures(const CcShape &s, double *vol, double *area, double cent[3])
{
    ld r = s.r, hm = sqrtl((ld)KN_MAGSQ(s.H));
    auto depth = [&](ld y) { return cc_depth(s, y); };
    ld face = simpson(depth, -r, r, 20000);
    // A strip of the face reaching from 0 to depth d has area d and first moment d * d / 2 about
    // the rectangle's edge. Dividing the total moment by the face's area gives the centroid's
    // depth.
    ld moment = simpson([&](ld y) { return depth(y) * depth(y) / 2; }, -r, r, 20000);
    ld arc = simpson(
        [&](ld y) {
            // The slope comes from a central difference over a step of 1e-7 r, so one integrand
            // serves both curves without a derivative formula for either. sqrt(1 + d * d) is then
            // the arc length per unit of y.
            ld e = 1e-7L * r, d = (depth(y + e) - depth(y - e)) / (2 * e);
            return sqrtl(1 + d * d);
        },
        -r, r, 20000);
    *vol = (double)(face * hm);
    *area = (double)(arc * hm + 2 * r * hm + 2 * face);
    // Turns the centroid's depth into a fraction of |B|, which then scales the vector B. Along H
    // the centroid sits at one half, because the section does not change.
    ld frac = moment / face / cc_bmag(s);
    for (int k = 0; k < 3; k++)
        cent[k] = (double)(s.V[k] + frac * s.B[k] + 0.5L * s.H[k]);
}

TEST(RpcMeasures, UnitSolidAndQuadrature)
{
    CcForm f(kUnitShape);
    double vol = 0, area = 0;
    point_t cent;
    rt_rpc_volume(&vol, &f.in);
    rt_rpc_surf_area(&area, &f.in);
    rt_rpc_centroid(&cent, &f.in);
    EXPECT_NEAR(vol, 4.0 / 3.0, 1e-15);
    // The terms are the rectangle, 2, the two faces, 2 * 4/3, and the arc of t = 1 - y * y, whose
    // length over -1 to 1 is sqrt(5) + asinh(2) / 2, about 2.958. They add up to the 7.624552 of
    // the next line.
    EXPECT_NEAR(area, 2 + 8.0 / 3.0 + sqrt(5.0) + asinh(2.0) / 2, 1e-14);
    EXPECT_NEAR(area, 7.624552, 1e-6);
    EXPECT_NEAR(cent[0], 0.4, 1e-15);
    EXPECT_EQ(cent[1], 0);
    EXPECT_NEAR(cent[2], 0.5, 1e-15);

    CcForm g(kOdd);
    double qv, qa, qc[3];
    quadrature_measures(kOdd, &qv, &qa, qc);
    rt_rpc_volume(&vol, &g.in);
    rt_rpc_surf_area(&area, &g.in);
    rt_rpc_centroid(&cent, &g.in);
    // The area is held to 1e-7 and the volume to 1e-9; the area's reference includes the arc,
    // which rests on the differenced slope.
    EXPECT_NEAR(vol, qv, 1e-9 * qv);
    EXPECT_NEAR(area, qa, 1e-7 * qa);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(cent[k], qc[k], 1e-9) << k;

    /* null arguments write nothing */
    rt_rpc_volume(nullptr, &g.in);
    // The -1 is a value no volume can have, so any write by the call below would show.
    vol = -1;
    rt_rpc_volume(&vol, nullptr);
    EXPECT_EQ(vol, -1);
}

TEST(RpcGeneric, GetAdjustAndTransformThroughTheRow)
{
    CcForm f(kOdd);
    const struct rt_functab *ftp = &OBJ[ID_RPC];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(ftp->ft_get(&s, &f.in, "r"), 0);
    EXPECT_EQ(ot_vls(&s), "0.75");
    // The arguments are pairs of a name and a value, and a vector is one string of three numbers.
    // The new B stays perpendicular to H, which is (0, 0, 4).
    const char *argv[] = { "r", "2", "B", "3 0 0" };
    ASSERT_EQ(ftp->ft_adjust(&s, &f.in, 4, argv), 0);
    ku_vls_free(&s);
    // The adjustment changes the record in f itself, so the results are read from there.
    EXPECT_EQ(f.rpc()->r, 2);
    EXPECT_EQ(f.rpc()->B[0], 3);

    struct db_i v5 = ot_fake_dbi(5), v4 = ot_fake_dbi(4);
    // The divisor of 0.5 doubles what it divides: V x becomes (1.5 + 10) / 0.5 = 23, r becomes
    // 0.75 / 0.5 = 1.5 and c becomes 0.125 / 0.5 = 0.25.
    const mat_t m = { 1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5 };
    for (struct db_i *dbip : { &v5, &v4 }) {
        // Each version starts from a fresh record, because the transform below writes its result
        // over its input.
        CcShape tw = kOddTwin;
        CcForm g(tw);
        // Source and destination are the same record, so the slot must cope with working in place.
        // The expected numbers are exact in a float too, so both database versions must give them
        // without rounding.
        ASSERT_EQ(g.in.idb_meth->ft_xform(&g.in, m, &g.in, 0, dbip), 0) << dbip->dbi_version;
        EXPECT_EQ(g.rhc()->V[0], 23);
        EXPECT_EQ(g.rhc()->r, 1.5);
        EXPECT_EQ(g.rhc()->c, 0.25);
    }
}

} // namespace
