/*
 * epa_test.cpp: the storage slots of the elliptical paraboloid (and,
 * where the two agree, of its hyperbolic twin) against byte layouts
 * written out by hand, placement matrices, refusals of malformed bodies
 * and invalid records, the validity rule, the describe text, the box,
 * the measures against closed forms and quadrature, and the generic text
 * slots.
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
#include "virer/primitives/ehy.h"
#include "virer/primitives/epa.h"
#include "conic_ell_test_util.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

// The result borrows b's buffer: b must outlive it and must not be resized meanwhile, and it must
// not go to ku_free_external(), which is for buffers the export slots fill.
struct ku_external view(ot_bytes &b)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.data();
    e.ext_nbytes = b.size();
    return e;
}

// Eight bytes a value, in the order the caller gives. The tests pass V, H, Au, r1, r2 and, for the
// twin, c: 11 values make 88 bytes, 12 make 96.
ot_bytes v5_body(const std::vector<double> &vals)
{
    ot_bytes b(8 * vals.size());
    for (size_t i = 0; i < vals.size(); i++)
        ot_put_be_double(&b[8 * i], vals[i]);
    return b;
}

// The values are narrowed to float on the way in, so 0.6 is stored as about 0.60000002. Twelve
// floats end at byte 68 (20 + 4 * 12); the rest of the 128 bytes stay zero. With swap set, the
// floats go out in the other byte order.
ot_bytes v4_granule(int code, const std::vector<double> &vals, bool swap)
{
    ot_bytes g(128, 0);
    g[0] = 'S';
    g[1] = (uint8_t)code;
    for (size_t i = 0; i < vals.size(); i++)
        ot_put_float(&g[20 + 4 * i], (float)vals[i], swap);
    return g;
}

// A valid record with no two lengths alike, so that swapped fields show up: |H| = 4, Au is a unit
// vector across H, and r1 > r2, which the writers demand. A c of zero marks the paraboloid; the
// twin differs in c alone. Its numbers other than 0.6 and 0.8 are exact in a float.
const CeShape kOdd = { { 1.5, -2, 3.25 }, { 0, 0, 4 }, { 0.6, 0.8, 0 }, 0.75, 0.5, 0 };
const CeShape kOddTwin = { { 1.5, -2, 3.25 }, { 0, 0, 4 }, { 0.6, 0.8, 0 }, 0.75, 0.5, 0.125 };

// The second byte of the granule tells the two shapes apart, since both share the same layout up
// to c.
int v4_code(const CeShape &s)
{
    return s.c == 0 ? 28 : 29;
}

TEST(EpaStorage, Version5BodiesAreBigEndianDoublesInMillimetres)
{
    // Both shapes go through their own method tables, so one set of expectations holds the two
    // implementations to the same layout.
    for (const CeShape &sh : { kOdd, kOddTwin }) {
        SCOPED_TRACE(sh.c);
        CeForm f(sh);
        const struct rt_functab *ftp = f.in.idb_meth;
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        // The factor 2.0 is the size of the local unit in millimetres. V, H and the radii must
        // come out doubled: V[0] = 1.5 is stored as 3 and r1 = 0.75 as 1.5.
        ASSERT_EQ(ftp->ft_export5(&ext, &f.in, 2.0, nullptr, nullptr), 0);
        std::vector<double> twice = ce_values(sh);
        // Indices 6 to 8 are Au, a direction, which must not take the unit factor.
        for (size_t i = 0; i < twice.size(); i++)
            if (i < 6 || i >= 9) /* Au stays a unit vector */
                twice[i] *= 2;
        ot_bytes want = v5_body(twice);
        ASSERT_EQ(ext.ext_nbytes, want.size());
        EXPECT_EQ(want.size(), sh.c == 0 ? 88u : 96u);
        EXPECT_EQ(memcmp(ext.ext_buf, want.data(), want.size()), 0);
        ku_free_external(&ext);

        // The way back starts from unscaled values and passes no matrix, so the record must equal
        // them bit for bit, and exact comparison is right.
        ot_bytes body = v5_body(ce_values(sh));
        struct ku_external e = view(body);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(ftp->ft_import5(&in, &e, nullptr, nullptr, nullptr), 0);
        // The reader itself has to fill in the type and the method table, because the record was
        // merely initialised before the call.
        EXPECT_EQ(in.idb_type, ce_id(sh));
        EXPECT_EQ(in.idb_meth, ftp);
        EXPECT_EQ(ce_values(ce_shape_of(&in)), ce_values(sh));
        rt_db_free_internal(&in);
    }
}

TEST(EpaStorage, Version4GranuleHoldsFloatsFromByte20)
{
    for (const CeShape &sh : { kOdd, kOddTwin }) {
        SCOPED_TRACE(sh.c);
        CeForm f(sh);
        const struct rt_functab *ftp = f.in.idb_meth;
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ASSERT_EQ(ftp->ft_export4(&ext, &f.in, 1.0, nullptr, nullptr), 0);
        // All 128 bytes are compared, so the writer must also leave the unused bytes zero, not
        // just place the floats correctly.
        ot_bytes want = v4_granule(v4_code(sh), ce_values(sh), false);
        ASSERT_EQ(ext.ext_nbytes, 128u);
        EXPECT_EQ(memcmp(ext.ext_buf, want.data(), 128), 0);
        ku_free_external(&ext);

        /* a granule of the other byte order reads the same */
        struct db_i flipped = ot_fake_dbi(-4), plain = ot_fake_dbi(4);
        // The reader learns the byte order from the database handle, not from the granule: the
        // handle made with -4 goes with the swapped floats, the one made with 4 with the unswapped
        // ones.
        for (bool swap : { false, true }) {
            ot_bytes g = v4_granule(v4_code(sh), ce_values(sh), swap);
            struct ku_external e = view(g);
            struct rt_db_internal in;
            rt_db_internal_init(&in);
            ASSERT_EQ(ftp->ft_import4(&in, &e, nullptr, swap ? &flipped : &plain, nullptr), 0);
            std::vector<double> got = ce_values(ce_shape_of(&in)), exp = ce_values(sh);
            // The expected value is rounded to float first, because the granule cannot hold 0.6 or
            // 0.8 exactly.
            for (size_t i = 0; i < exp.size(); i++)
                EXPECT_NEAR(got[i], (double)(float)exp[i], 1e-7) << i;
            rt_db_free_internal(&in);
        }
    }
}

TEST(EpaStorage, MatrixPlacesThePointAndScalesTheLengths)
{
    /* translation (10, 0, 0) and a uniform scale of 2 (element 15 = 0.5) */
    const mat_t m = { 1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5 };
    // Each kind of field reacts differently to the matrix: V is moved and scaled, H is scaled but
    // not moved, Au keeps its length, and r1, r2 and c take the scale alone.
    for (const CeShape &sh : { kOdd, kOddTwin }) {
        SCOPED_TRACE(sh.c);
        ot_bytes body = v5_body(ce_values(sh));
        struct ku_external e = view(body);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(OBJ[ce_id(sh)].ft_import5(&in, &e, m, nullptr, nullptr), 0);
        CeShape got = ce_shape_of(&in);
        // Element 15 divides the whole point, translation included, so the result is (1.5 + 10) /
        // 0.5 = 23 and not 1.5 * 2 + 10 = 13.
        EXPECT_EQ(got.V[0], (1.5 + 10) * 2);
        EXPECT_EQ(got.V[2], 6.5);
        EXPECT_EQ(got.H[2], 8);
        // Au is checked within a tolerance because bringing it back to unit length may round the
        // last bits; the other values are products by 2 and stay exact.
        EXPECT_NEAR(KN_MAGNITUDE(got.Au), 1, 1e-15);
        EXPECT_NEAR(got.Au[0], 0.6, 1e-15);
        EXPECT_EQ(got.r1, 1.5);
        EXPECT_EQ(got.r2, 1);
        if (sh.c != 0)
            EXPECT_EQ(got.c, 0.25);
        rt_db_free_internal(&in);
    }
}

TEST(EpaStorage, MalformedBodiesAreRefusedWithAMessageAndNoRecord)
{
    const struct {
        int id;
        size_t good;
        const char *who;
    } rows[] = { { ID_EPA, 88, "rt_epa_import5" }, { ID_EHY, 96, "rt_ehy_import5" } };
    // For the paraboloid the sizes tried are 80, 87, 89, 96 and 0, for the twin 88, 95, 97, 104
    // and 0. The length has to match exactly; a longer body is not cut down to fit.
    for (const auto &row : rows) {
        /* the other shape's size among them */
        for (size_t n : { row.good - 8, row.good - 1, row.good + 1, row.good + 8, (size_t)0 }) {
            SCOPED_TRACE(testing::Message() << row.who << " " << n);
            ot_bytes body(n, 0);
            struct ku_external e = view(body);
            struct rt_db_internal in;
            rt_db_internal_init(&in);
            kt::LogCapture log;
            EXPECT_EQ(OBJ[row.id].ft_import5(&in, &e, nullptr, nullptr, nullptr), -1);
            EXPECT_EQ(log.text, std::string(row.who) + ": body of " + std::to_string(n) +
                                    " bytes, expected " + std::to_string(row.good) + "\n");
            // A refused body must leave no record behind, so a caller has nothing to free after
            // -1.
            EXPECT_EQ(in.idb_ptr, nullptr);
        }
    }
    for (int id : { ID_EPA, ID_EHY }) {
        const char *who = id == ID_EPA ? "rt_epa_import4" : "rt_ehy_import4";
        ot_bytes shortg = v4_granule(29, ce_values(kOddTwin), false);
        // A hundred bytes still hold all twelve floats, which end at byte 68, so what is refused
        // here is the short granule and not missing values.
        shortg.resize(100);
        ot_bytes notS = v4_granule(29, ce_values(kOddTwin), false);
        // The first byte must be a capital 'S'; the rest of this granule is well formed.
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

TEST(EpaStorage, LengthsNotPositiveAfterTheMatrixAreRefused)
{
    // Element 15 = -1 makes the uniform scale 1 / -1 = -1, which turns r1 = 0.75 into -0.75 though
    // the stored body is good.
    const mat_t flip = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1 };
    for (const CeShape &base : { kOdd, kOddTwin }) {
        std::vector<std::vector<double>> bad;
        // The lengths start at index 9, after the three vectors: r1 and r2 for the paraboloid,
        // then c as well for the twin.
        size_t n = base.c == 0 ? 11 : 12;
        for (size_t at = 9; at < n; at++)
            for (double x : { 0.0, -1.0, 1e-78, (double)NAN }) {
                // One length at a time is spoiled and the others stay good, so each of them must
                // be checked by itself. 1e-78 is positive yet counts as zero; in the version 4
                // granule it has already become zero as a float.
                std::vector<double> v = ce_values(base);
                v[at] = x;
                bad.push_back(v);
            }
        int id = ce_id(base);
        for (const auto &vals : bad) {
            ot_bytes body = v5_body(vals);
            struct ku_external e = view(body);
            ot_bytes g = v4_granule(v4_code(base), vals, false);
            struct ku_external e4 = view(g);
            struct rt_db_internal in;
            rt_db_internal_init(&in);
            // A fresh capture for every row, so the text compared below holds just the messages of
            // these two calls.
            kt::LogCapture log;
            EXPECT_EQ(OBJ[id].ft_import5(&in, &e, nullptr, nullptr, nullptr), -1);
            EXPECT_EQ(in.idb_ptr, nullptr);
            EXPECT_EQ(OBJ[id].ft_import4(&in, &e4, nullptr, nullptr, nullptr), -1);
            EXPECT_EQ(in.idb_ptr, nullptr);
            // The texts are matched whole. Both paraboloid readers are expected to log the same
            // line, while the twin's readers log their own names.
            if (base.c == 0)
                EXPECT_EQ(log.text, "rt_epa_import4: r1 or r2 are zero\n"
                                    "rt_epa_import4: r1 or r2 are zero\n");
            else
                EXPECT_EQ(log.text, "rt_ehy_import5: r1, r2, or c are zero\n"
                                    "rt_ehy_import4: r1, r2, or c are zero\n");
        }
        ot_bytes body = v5_body(ce_values(base));
        struct ku_external e = view(body);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        // The same body with no matrix is accepted elsewhere, so this refusal shows that the
        // lengths are tested after scaling.
        EXPECT_EQ(OBJ[id].ft_import5(&in, &e, flip, nullptr, nullptr), -1);
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
}

// The check is picked by c, as for the rest of the helpers: zero means the paraboloid. A twin with
// c = 0 therefore cannot be asked about here.
bool valid(const CeShape &s)
{
    CeForm f(s);
    if (s.c == 0)
        return epa_is_valid((const struct rt_epa_internal *)f.in.idb_ptr) != 0;
    return ehy_is_valid((const struct rt_ehy_internal *)f.in.idb_ptr) != 0;
}

TEST(EpaValidity, LengthsUnitAxisPerpendicularityAndFiniteness)
{
    struct Case {
        const char *what;
        CeShape s;
        bool valid;
    };
    const double z = 0;
    // The rows stand on both sides of the limits: Au off unit length by 1e-8 fails and by 4e-9
    // passes; a cosine between Au and H of 0.001 fails and 0.0009 passes. The square roots keep Au
    // at unit length so that only the angle is at fault. 1e200 squared overflows, and the
    // reciprocal of 1e-320 is infinite.
    const Case cases[] = {
        { "unit", kUnitEpa, true },
        { "odd", kOdd, true },
        { "r2 > r1 still prepares", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, 2, z }, true },
        { "r1 zero", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 0, 1, z }, false },
        { "r2 negative", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, -1, z }, false },
        { "H tiny", { { 0, 0, 0 }, { 0, 0, 0.9e-8 }, { 1, 0, 0 }, 1, 1, z }, false },
        { "Au long", { { 0, 0, 0 }, { 0, 0, 1 }, { 1 + 1e-8, 0, 0 }, 1, 1, z }, false },
        { "Au nearly unit", { { 0, 0, 0 }, { 0, 0, 1 }, { 1 + 4e-9, 0, 0 }, 1, 1, z }, true },
        { "cos 0.001", { { 0, 0, 0 }, { 0, 0, 1 }, { sqrt(1 - 1e-6), 0, 0.001 }, 1, 1, z }, false },
        { "cos 0.0009",
          { { 0, 0, 0 }, { 0, 0, 1 }, { sqrt(1 - 0.81e-6), 0, 0.0009 }, 1, 1, z },
          true },
        { "r1 NaN", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, NAN, 1, z }, false },
        { "V infinite", { { INFINITY, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, 1, z }, false },
        { "H NaN", { { 0, 0, 0 }, { 0, NAN, 1 }, { 1, 0, 0 }, 1, 1, z }, false },
        { "r1 squared infinite", { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1e200, 1, z }, false },
        { "r2 without a reciprocal",
          { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, 1e-320, z },
          false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(valid(c.s), c.valid);
        // With c = 1, a good value, the twin must give the same verdict on every row, which ties
        // the two checks to the same limits.
        CeShape twin = c.s;
        twin.c = 1;
        EXPECT_EQ(valid(twin), c.valid);
    }
    for (double c : { -1.0, 1e-300 * 1e-30, (double)NAN, (double)INFINITY }) {
        CeShape twin = kUnitEhy;
        twin.c = c;
        // The product 1e-300 * 1e-30 underflows to exactly zero, and valid() would then ask the
        // paraboloid's check, so that value is passed over.
        if (c != 0)
            EXPECT_FALSE(valid(twin)) << c;
    }
}

TEST(EpaStorage, WritersRefuseInvalidRecordsAndSayWhy)
{
    struct Case {
        CeShape s;
        const char *why;
    };
    const double z = 0;
    // The writers are stricter than the validity check in one respect: r2 > r1 passes there but is
    // refused here. The messages are compared exactly, so a row should break one rule only, or the
    // order of the checks would matter.
    const Case cases[] = {
        { { { 0, 0, 0 }, { 0, 0, 1 }, { 1 + 2e-8, 0, 0 }, 1, 1, z }, "Au not a unit vector!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 0.9e-8, 0.5e-8, z },
          "not all dimensions positive!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1e-9 }, { 1, 0, 0 }, 1, 1, z }, "not all dimensions positive!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, -1, z }, "not all dimensions positive!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, NAN }, 1, 1, z }, "not all values finite!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1 }, { sqrt(1 - 4e-6), 0, 0.002 }, 1, 1, z },
          "Au and H are not perpendicular!\n" },
        { { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, 2, z },
          "semi-minor axis cannot be longer than semi-major axis!\n" },
    };
    for (const Case &c : cases)
        for (double twin_c : { 0.0, 1.0 }) {
            CeShape s = c.s;
            s.c = twin_c;
            CeForm f(s);
            const struct rt_functab *ftp = f.in.idb_meth;
            // The prefix is expected to be the same for version 4 and version 5.
            const std::string who = twin_c == 0 ? "rt_epa_export4: " : "rt_ehy_export4: ";
            for (int version : { 4, 5 }) {
                SCOPED_TRACE(testing::Message() << c.why << twin_c << " v" << version);
                struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
                kt::LogCapture log;
                int ret = version == 4 ? ftp->ft_export4(&ext, &f.in, 1.0, nullptr, nullptr)
                                       : ftp->ft_export5(&ext, &f.in, 1.0, nullptr, nullptr);
                EXPECT_EQ(ret, -1);
                EXPECT_EQ(log.text, who + c.why);
                // A refusal must come before any buffer is attached, which is why nothing is freed
                // in this loop.
                EXPECT_EQ(ext.ext_buf, nullptr);
            }
        }
    /* off unit length by 5e-9 still writes */
    CeShape s = kUnitEpa;
    s.Au[0] = 1 + 5e-9;
    CeForm f(s);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_epa_export5(&ext, &f.in, 1.0, nullptr, nullptr), 0);
    ku_free_external(&ext);
    /* another row's record is not written */
    CeForm t(kUnitEhy);
    // Both mismatches are tried: the twin's record given to the paraboloid's writer, and then the
    // paraboloid's record to the twin's writer.
    EXPECT_EQ(rt_epa_export5(&ext, &t.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(rt_ehy_export4(&ext, &f.in, 1.0, nullptr, nullptr), -1);
}

TEST(EpaDescribe, SnappedLengthsAndVerboseRadii)
{
    CeShape s = kOdd;
    // Off a whole number by 1e-8, which the text must show as a plain 1.
    s.V[0] = 1.00000001;
    CeForm f(s);
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ASSERT_EQ(rt_epa_describe(&v, &f.in, 0, 1.0), 0);
    EXPECT_EQ(ot_vls(&v), "Elliptical Paraboloid (EPA)\n\tV (1, -2, 3.25)\n\tH (0, 0, 4) mag=4\n");
    // Emptied so that the next text can be compared whole.
    ku_vls_trunc(&v, 0);
    // Verbose adds the A and B lines, and the factor 2 scales every length shown: r1 = 0.75 prints
    // as A=1.5.
    ASSERT_EQ(rt_epa_describe(&v, &f.in, 1, 2.0), 0);
    EXPECT_EQ(ot_vls(&v), "Elliptical Paraboloid (EPA)\n\tV (2, -4, 6.5)\n\tH (0, 0, 8) mag=8\n"
                          "\tA=1.5\n\tB=1\n");
    ku_vls_free(&v);
    CeForm t(kOddTwin);
    ASSERT_EQ(rt_ehy_describe(&v, &t.in, 1, 1.0), 0);
    EXPECT_EQ(ot_vls(&v), "Elliptical Hyperboloid (EHY)\n\tV (1.5, -2, 3.25)\n"
                          "\tH (0, 0, 4) mag=4\n\tA=0.75\n\tB=0.5\n\tc=0.125\n");
    ku_vls_free(&v);
}

TEST(EpaBbox, CornersOfTheBaseAndTheApexPlane)
{
    // The base is the unit circle at z = 0 and the apex stands at z = 1, so the box is -1 to 1 in
    // x and y but 0 to 1 in z.
    CeForm u(kUnitEpa);
    point_t lo, hi;
    ASSERT_EQ(rt_epa_bbox(&u.in, &lo, &hi, nullptr), 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(lo[k], k < 2 ? -1 : 0, 1e-15);
        EXPECT_NEAR(hi[k], 1, 1e-15);
    }
    /* every point of a tilted solid lies inside its box; the twin's box
     * is the paraboloid's */
    CeShape s = { { 1, 2, 3 }, { 0, 3, 4 }, { 0, 0.8, -0.6 }, 2, 0.5, 0 };
    CeForm f(s);
    s.c = 0.3;
    CeForm g(s);
    point_t glo, ghi;
    ASSERT_EQ(rt_epa_bbox(&f.in, &lo, &hi, nullptr), 0);
    ASSERT_EQ(rt_ehy_bbox(&g.in, &glo, &ghi, nullptr), 0);
    // A fixed seed keeps the points, and so the result, the same from run to run.
    uint64_t seed = 3;
    int inside = 0;
    for (int i = 0; i < 20000; i++) {
        double p[3];
        // The points are drawn from the box grown by 0.5 on every side. Drawn from the box itself
        // they could not show that a part of the solid sticks out of it.
        for (int k = 0; k < 3; k++)
            p[k] = prim_rand(&seed, lo[k] - 0.5, hi[k] + 0.5);
        for (const CeShape &sh : { ce_shape_of(&f.in), ce_shape_of(&g.in) })
            if (ce_inside(sh, p)) {
                inside++;
                for (int k = 0; k < 3; k++) {
                    EXPECT_GE(p[k], lo[k]);
                    EXPECT_LE(p[k], hi[k]);
                }
            }
    }
    // Guards against an empty pass: if hardly any point fell inside a solid, the bounds above
    // would have gone untested.
    EXPECT_GT(inside, 100);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(lo[k], glo[k]);
        EXPECT_EQ(hi[k], ghi[k]);
    }
}

TEST(EpaMeasures, UnitSolid)
{
    CeForm f(kUnitEpa);
    double vol, area;
    point_t c;
    rt_epa_volume(&vol, &f.in);
    rt_epa_surf_area(&area, &f.in);
    rt_epa_centroid(&c, &f.in);
    // The volume is half that of the enclosing cylinder, pi * r1 * r2 * |H| / 2.
    EXPECT_NEAR(vol, M_PI / 2, 1e-15);
    // The curved surface alone, about 5.33; the flat base would add pi. The 5 is r^2 + 4 h^2 with
    // r = h = 1.
    EXPECT_NEAR(area, M_PI / 6 * (pow(5, 1.5) - 1), 1e-14);
    EXPECT_NEAR(area, 5.330414, 1e-6);
    // The centroid lies a third of the way from the base to the apex.
    EXPECT_NEAR(c[2], 1.0 / 3, 1e-15);
    EXPECT_EQ(c[0], 0);
}

/* The curved area by brute force: the sum of small triangles' areas. */
double area_by_triangles(const CeShape &s, int nt, int nr)
{
    CeFrame fr(s);
    // A point of the curved surface by angle and relative radius: rho = 0 is the apex, rho = 1 the
    // rim, and the height falls as 1 - rho^2. V is left out, since moving the solid does not
    // change its area.
    auto P = [&](double th, double rho, ld out[3]) {
        ld d = fr.h * (1 - (ld)rho * rho);
        for (int k = 0; k < 3; k++)
            out[k] = d * fr.hu[k] + rho * (cosl(th) * s.r1 * fr.au[k] + sinl(th) * s.r2 * fr.bu[k]);
    };
    ld sum = 0;
    for (int i = 0; i < nt; i++)
        for (int j = 0; j < nr; j++) {
            double t0 = 2 * M_PI * i / nt, t1 = 2 * M_PI * (i + 1) / nt;
            double r0 = (double)j / nr, r1 = (double)(j + 1) / nr;
            ld a[3], b[3], c[3], d[3];
            P(t0, r0, a);
            P(t1, r0, b);
            P(t1, r1, c);
            P(t0, r1, d);
            // The diagonal from a to c splits the patch into a, b, c and a, d, c. In the innermost
            // ring a and b are both the apex, so the first triangle has no area and adds nothing.
            for (int tri = 0; tri < 2; tri++) {
                ld *q = tri ? d : b;
                ld u[3] = { q[0] - a[0], q[1] - a[1], q[2] - a[2] };
                ld v[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
                ld x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2],
                   z = u[0] * v[1] - u[1] * v[0];
                // Half the length of the cross product; the length has no sign, so the opposite
                // winding of the two triangles does no harm.
                sum += 0.5L * sqrtl(x * x + y * y + z * z);
            }
        }
    return (double)sum;
}

TEST(EpaMeasures, AreaOfAnEllipticalBaseIsIntegrated)
{
    /* the closed form of the round paraboloid gives 5.330, 15.318 and
     * 51.580 for these */
    const struct {
        double r1, r2, h, area;
    } cases[] = { { 2, 0.5, 1, 6.7184828969235512 },
                  { 4, 1, 1, 17.585415414517680 },
                  { 10, 1, 3, 89.704681643762884 } };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.r1);
        CeShape s = { { 5, 0, 0 }, { 0, t.h, 0 }, { 0, 0, 1 }, t.r1, t.r2, 0 };
        CeForm f(s);
        double area;
        rt_epa_surf_area(&area, &f.in);
        /* to 1e-9: the values of a high-precision quadrature */
        EXPECT_NEAR(area, t.area, 1e-9 * t.area);
        // A coarse but independent check: the flat triangles only approximate the surface, hence
        // 2e-5 here against 1e-9 above.
        double brute = area_by_triangles(s, 1500, 800);
        EXPECT_NEAR(area, brute, 2e-5 * area);
    }
    /* a round base, tilted and off the origin: the closed form */
    CeShape s = { { 1, 2, 3 }, { 0, 3, 4 }, { 0, 0.8, -0.6 }, 2, 2, 0 };
    CeForm f(s);
    double area;
    rt_epa_surf_area(&area, &f.in);
    // The closed form pi r / (6 h^2) * ((r^2 + 4 h^2)^1.5 - r^3) with r = 2 and h = |(0, 3, 4)| =
    // 5, so 4 h^2 = 100 and r^3 = 8.
    EXPECT_NEAR(area, M_PI * 2 / (6 * 25) * (pow(4 + 100, 1.5) - 8), 1e-12 * area);
    /* nearly round: the integral meets the closed form */
    s.r2 = 2 * (1 - 1e-12);
    CeForm g(s);
    double near;
    rt_epa_surf_area(&near, &g.in);
    EXPECT_NEAR(near, area, 1e-9 * area);
}

TEST(EpaGeneric, FieldTableKeysAreTheRecordsFields)
{
    CeForm f(kOdd);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(f.in.idb_meth->ft_get(&s, &f.in, "r_2"), 0);
    EXPECT_EQ(ot_vls(&s), "0.5");
    ku_vls_trunc(&s, 0);
    // Keys and values alternate, and the count passed is that of the strings, 4. A vector is a
    // single string of three numbers. The new Au is still a unit vector across H.
    const char *argv[] = { "r_1", "7", "A", "0 1 0" };
    ASSERT_EQ(f.in.idb_meth->ft_adjust(&s, &f.in, 4, argv), 0);
    // Read again from the same record, because the adjustment is made in place.
    CeShape got = ce_shape_of(&f.in);
    EXPECT_EQ(got.r1, 7);
    EXPECT_EQ(got.Au[1], 1);
    ku_vls_trunc(&s, 0);
    CeForm t(kOddTwin);
    ASSERT_EQ(t.in.idb_meth->ft_get(&s, &t.in, "c"), 0);
    EXPECT_EQ(ot_vls(&s), "0.125");
    ku_vls_free(&s);
}

} // namespace
