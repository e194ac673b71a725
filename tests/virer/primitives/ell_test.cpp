/*
 * ell_test.cpp: the ellipsoid and sphere storage slots against byte
 * layouts written out by hand, placement matrices, the describe text, and
 * the measures against closed forms and numerical integration; the
 * generic text and transform slots through the ELL row.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/avs.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

/* A wrapper holding an ellipsoid of the given type id. */
struct EllForm {
    // Owns the record that idb_ptr points to; the destructor releases both together.
    struct rt_db_internal in;
    // Copies the four vectors into a record from the library's allocator, because
    // rt_db_free_internal later releases it. The id selects only the type and the row: the record
    // has the same layout for a sphere, which lets the tests pass ID_SPH with the same data.
    EllForm(const double v[3], const double a[3], const double b[3], const double c[3],
            int id = ID_ELL)
    {
        rt_db_internal_init(&in);
        struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "test ell");
        // The slots check this number, and a wrong one is a fatal error, as BadMagicsAreFatal
        // shows.
        e->magic = RT_ELL_INTERNAL_MAGIC;
        memcpy(e->v, v, sizeof(point_t));
        memcpy(e->a, a, sizeof(vect_t));
        memcpy(e->b, b, sizeof(vect_t));
        memcpy(e->c, c, sizeof(vect_t));
        in.idb_major_type = 1;
        in.idb_type = id;
        in.idb_meth = &OBJ[id];
        in.idb_ptr = e;
    }
    // Reads the pointer anew on each call. A transform in place may put another record into the
    // wrapper, so the result should not be kept across such a call.
    struct rt_ell_internal *rec()
    {
        return (struct rt_ell_internal *)in.idb_ptr;
    }
    // Tests that alter the type or the magic for a check put them back before this runs, so that
    // the record is released as the ellipsoid it is.
    ~EllForm()
    {
        rt_db_free_internal(&in);
    }
};

const double kV[3] = { 1, 2, 3 }, kA[3] = { 3, 0, 0 }, kB[3] = { 0, 2, 0 }, kC[3] = { 0, 0, 1 };

// Builds the expected body apart from the exporter: V, A, B and C in turn, each as x, y, z, 8
// bytes per value and 96 in all. Value 3, the x of A, therefore starts at byte 24.
ot_bytes v5_body(const double vals[12])
{
    ot_bytes b(96);
    for (int i = 0; i < 12; i++)
        ot_put_be_double(&b[8 * i], vals[i]);
    return b;
}

// Index i runs through the same order as the body: i / 3 picks the vector and i % 3 the component,
// so 7 is the y of B. The default tolerance of 0 demands equal values.
void expect_rec(const struct rt_ell_internal *e, const double vals[12], double tol = 0)
{
    const double *got[4] = { e->v, e->a, e->b, e->c };
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(got[i / 3][i % 3], vals[i], tol) << "value " << i;
}

// The factor 2.0 applies to the axes as well as to V, since all four are lengths: A goes from 3 to
// 6 and V from (1, 2, 3) to (2, 4, 6).
TEST(EllStorage, Version5BodyIsTwelveBigEndianDoublesScaled)
{
    EllForm f(kV, kA, kB, kC);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_ell_export5(&ext, &f.in, 2.0, nullptr, nullptr), 0);
    const double want[12] = { 2, 4, 6, 6, 0, 0, 0, 4, 0, 0, 0, 2 };
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), v5_body(want));
    ku_free_external(&ext);
}

TEST(EllStorage, Version5RoundTripIsExactAndSphereKeepsTheBody)
{
    // These values expose a loss of precision on the way: 0.1 has no exact binary form, -1e-300 is
    // far below the range of a float, and the last needs nearly all the digits of a double.
    const double odd[3] = { 0.1, -1e-300, 12345.678901234567 };
    EllForm ell(odd, kA, kB, kC, ID_ELL), sph(odd, kA, kB, kC, ID_SPH);
    struct ku_external e1 = KU_EXTERNAL_INIT_ZERO, e2 = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_ell_export5(&e1, &ell.in, 1.0, nullptr, nullptr), 0);
    ASSERT_EQ(rt_ell_export5(&e2, &sph.in, 1.0, nullptr, nullptr), 0);
    EXPECT_EQ(ot_bytes(e1.ext_buf, e1.ext_buf + 96), ot_bytes(e2.ext_buf, e2.ext_buf + 96));

    struct rt_db_internal back;
    rt_db_internal_init(&back);
    // Reads the body written from the sphere. Nothing in the 96 bytes tells the two types apart,
    // as the comparison above shows.
    ASSERT_EQ(rt_ell_import5(&back, &e2, nullptr, nullptr, nullptr), 0);
    /* the shared importer stamps the ellipsoid row whatever was stored */
    EXPECT_EQ(back.idb_type, ID_ELL);
    EXPECT_EQ(back.idb_meth, &OBJ[ID_ELL]);
    EXPECT_EQ(back.idb_major_type, 1);
    // Compares bytes and not values, so even a difference in the last bit of V would show.
    EXPECT_EQ(memcmp(((struct rt_ell_internal *)back.idb_ptr)->v, odd, sizeof(point_t)), 0);
    rt_db_free_internal(&back);
    ku_free_external(&e1);
    ku_free_external(&e2);
}

// V is a point and takes the whole matrix, translation and perspective included. The axes are
// directions, so they take the rotation part and the division by element 15 only.
TEST(EllStorage, ImportAppliesThePlacementMatrix)
{
    const double vals[12] = { 1, 2, 3, 3, 0, 0, 0, 2, 0, 0, 0, 1 };
    ot_bytes body = v5_body(vals);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // The buffer is borrowed from the vector, so body must outlive ext, and ext must not go to
    // ku_free_external.
    ext.ext_buf = body.data();
    ext.ext_nbytes = body.size();

    struct Case {
        const char *what;
        // Stored row by row, with the translation in elements 3, 7 and 11. In the perspective case
        // the last row is (0, 0, 1, 1), so V = (1, 2, 3) has the divisor 3 + 1 = 4 and becomes
        // (0.25, 0.5, 0.75), while the axes are divided by element 15, which is 1, and stay as
        // they were.
        mat_t m;
        double want[12];
    } cases[] = {
        { "global scale 2 in element 15 halves everything",
          { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2 },
          { 0.5, 1, 1.5, 1.5, 0, 0, 0, 1, 0, 0, 0, 0.5 } },
        { "translation moves only V",
          { 1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1 },
          { 11, 22, 33, 3, 0, 0, 0, 2, 0, 0, 0, 1 } },
        { "rotation by 90 degrees about z",
          { 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
          { -2, 1, 3, 0, 3, 0, -2, 0, 0, 0, 0, 1 } },
        { "perspective row divides V only",
          { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1 },
          { 0.25, 0.5, 0.75, 3, 0, 0, 0, 2, 0, 0, 0, 1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_ell_import5(&in, &ext, c.m, nullptr, nullptr), 0);
        expect_rec((struct rt_ell_internal *)in.idb_ptr, c.want, 1e-15);
        rt_db_free_internal(&in);
    }
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    // A null matrix stands for no placement: the stored values must come back unchanged, hence the
    // comparison without a tolerance.
    ASSERT_EQ(rt_ell_import5(&in, &ext, nullptr, nullptr, nullptr), 0);
    expect_rec((struct rt_ell_internal *)in.idb_ptr, vals);
    rt_db_free_internal(&in);
}

// Only 96 bytes are a valid body. 95 and 97 miss it by one on either side, 192 is two bodies long,
// and 0 comes with a null buffer. Each must give -1 and not a fatal error, because such lengths
// can come from a damaged file.
TEST(EllStorage, MalformedBodiesAreRefusedWithoutFatalError)
{
    kt::LogCapture log;
    for (size_t n : { 0u, 8u, 95u, 97u, 192u }) {
        SCOPED_TRACE(n);
        // The vector keeps at least one byte, although for length 0 the external gets a null
        // pointer in its place.
        ot_bytes body(n ? n : 1, 0x3f);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = n ? body.data() : nullptr;
        ext.ext_nbytes = n;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_EQ(rt_ell_import5(&in, &ext, nullptr, nullptr, nullptr), -1);
        // The wrapper must still look freshly initialised, with no record and type -1, so the
        // caller has nothing to release after a refusal.
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(in.idb_type, -1);
    }
    EXPECT_NE(log.text.find("rt_ell_import5"), std::string::npos);
}

// Version 4 stores the twelve numbers as floats inside a larger record. The values chosen are
// small integers, which a float holds exactly, so the whole record can be compared byte by byte.
TEST(EllStorage, Version4RecordLayout)
{
    EllForm f(kV, kA, kB, kC, ID_SPH);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_ell_export4(&ext, &f.in, 1.0, nullptr, nullptr), 0);
    const float want[12] = { 1, 2, 3, 3, 0, 0, 0, 2, 0, 0, 0, 1 };
    /* a sphere still carries the ellipsoid's solid code */
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), ot_ell_record(nullptr, want));
    ku_free_external(&ext);
}

// The sign of the database version carries the byte order: 4 stands for a file in the host's order
// and -4 for one in the other. Without a database the host's order is assumed.
TEST(EllStorage, Version4ImportSwapsFloatsOnlyForTheOtherByteOrder)
{
    const float vals[12] = { 1.5f, -2.25f, 3, 0.1f, 0, 0, 0, 7, 0, 0, 0, 1e-3f };
    double want[12];
    // Widens the floats, since importing cannot restore what the float has lost: 0.1f read back as
    // a double is not 0.1.
    for (int i = 0; i < 12; i++)
        want[i] = vals[i];
    struct db_i host = ot_fake_dbi(4), other = ot_fake_dbi(-4);
    struct Case {
        const char *what;
        bool swapped_bytes;
        const struct db_i *dbip;
    } cases[] = {
        { "host order, no database", false, nullptr },
        { "host order file", false, &host },
        { "other order file", true, &other },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ot_bytes rec = ot_ell_record("e", vals, c.swapped_bytes);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = rec.data();
        ext.ext_nbytes = rec.size();
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_ell_import4(&in, &ext, nullptr, c.dbip, nullptr), 0);
        expect_rec((struct rt_ell_internal *)in.idb_ptr, want);
        rt_db_free_internal(&in);
    }
    /* swapped bytes read as the host's are not the values */
    ot_bytes rec = ot_ell_record("e", vals, true);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = rec.data();
    ext.ext_nbytes = rec.size();
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    // The import succeeds because it takes the byte order from the database alone and does not
    // detect it from the record. The reversed bytes then give some number other than 1.5.
    ASSERT_EQ(rt_ell_import4(&in, &ext, nullptr, &host, nullptr), 0);
    EXPECT_NE(((struct rt_ell_internal *)in.idb_ptr)->v[0], 1.5);
    rt_db_free_internal(&in);
}

// None of the three coordinates is exact as a float, so each must come back as the nearest float
// widened to double, not as the original value.
TEST(EllStorage, Version4RoundTripToSinglePrecision)
{
    const double v[3] = { 0.1, 1.0 / 3.0, -7.7 };
    EllForm f(v, kA, kB, kC);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_ell_export4(&ext, &f.in, 1.0, nullptr, nullptr), 0);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_ell_import4(&in, &ext, nullptr, nullptr, nullptr), 0);
    const struct rt_ell_internal *e = (const struct rt_ell_internal *)in.idb_ptr;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(e->v[i], (double)(float)v[i]);
    rt_db_free_internal(&in);
    ku_free_external(&ext);
}

// One record has a different kind letter in its first byte, the other is cut to 40 bytes. Either
// way the importer must return -1 and leave the wrapper without a record or a row.
TEST(EllStorage, DefectiveVersion4RecordsAreRefused)
{
    const float vals[12] = { 0 };
    ot_bytes wrong_kind = ot_ell_record("e", vals);
    wrong_kind[0] = 'C';
    ot_bytes short_rec = ot_ell_record("e", vals);
    short_rec.resize(40);
    for (const ot_bytes *rec : { &wrong_kind, &short_rec }) {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        // ext_buf is a pointer to writable bytes, so the const of the loop variable has to be cast
        // away.
        ext.ext_buf = const_cast<uint8_t *>(rec->data());
        ext.ext_nbytes = rec->size();
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_ell_import4(&in, &ext, nullptr, nullptr, nullptr), -1);
        // The log is compared in full, so a refusal prints this one line and nothing else.
        EXPECT_EQ(log.text, "rt_ell_import4: defective record\n");
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(in.idb_meth, nullptr);
    }
}

TEST(EllStorage, ExportOfAForeignTypeLeavesTheBufferUntouched)
{
    EllForm f(kV, kA, kB, kC);
    // The record stays an ellipsoid and only the label changes, so the refusal must come from the
    // type and not from the record's magic.
    f.in.idb_type = ID_TOR;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // With a null buffer and an impossible length of 77, any write to the external before the type
    // check would show.
    ext.ext_nbytes = 77;
    EXPECT_EQ(rt_ell_export5(&ext, &f.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(rt_ell_export4(&ext, &f.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(ext.ext_nbytes, 77u);
    EXPECT_EQ(ext.ext_buf, nullptr);
    // Restores the type so that the wrapper is released as what it holds.
    f.in.idb_type = ID_ELL;
}

// A wrong magic ends in the fatal handler, unlike a malformed body or a foreign type, which are
// reported by returning -1.
TEST(EllStorage, BadMagicsAreFatal)
{
    EllForm f(kV, kA, kB, kC);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    f.rec()->magic = 0x1234;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_ell_export5(&ext, &f.in, 1.0, nullptr, nullptr); }));
    // Must be restored here, as the destructor still has to release this record.
    f.rec()->magic = RT_ELL_INTERNAL_MAGIC;
    struct ku_external bad = KU_EXTERNAL_INIT_ZERO;
    bad.ext_magic = 0;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    EXPECT_TRUE(kt::raises_fatal([&] { rt_ell_import5(&in, &bad, nullptr, nullptr, nullptr); }));
}

TEST(EllDescribe, TextWithSnappedNumbersAndVerboseDirections)
{
    // The y of 1e-9 is small enough to be printed as a plain 0. The id is ID_SPH, and the text
    // still names the ellipsoid.
    const double a[3] = { 3, 1e-9, 0 };
    EllForm f(kV, a, kB, kC, ID_SPH);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(rt_ell_describe(&s, &f.in, 0, 1.0), 0);
    EXPECT_EQ(ot_vls(&s), "ellipsoid (ELL)\n"
                          "\tV (1, 2, 3)\n"
                          "\tA (3, 0, 0) mag=3\n"
                          "\tB (0, 2, 0) mag=2\n"
                          "\tC (0, 0, 1) mag=1\n");

    EllForm g(kV, kA, kB, kC);
    // Verbose output adds the direction lines, and the factor 0.1 scales lengths but not angles.
    // The direction cosines are printed as angles in degrees, so A along x reads (0, 90, 90). B
    // along y has a rotation angle of 90, and C along z has a fallback angle of 90. The text is
    // compared whole although s is reused, so nothing of the first description may remain.
    ASSERT_EQ(rt_ell_describe(&s, &g.in, 1, 0.1), 0);
    EXPECT_EQ(ot_vls(&s), "ellipsoid (ELL)\n"
                          "\tV (0.1, 0.2, 0.3)\n"
                          "\tA (0.3, 0, 0) mag=0.3\n"
                          "\tB (0, 0.2, 0) mag=0.2\n"
                          "\tC (0, 0, 0.1) mag=0.1\n"
                          "\tA direction cosines=(0, 90, 90)\n"
                          "\tA rotation angle=0, fallback angle=0\n"
                          "\tB direction cosines=(90, 0, 90)\n"
                          "\tB rotation angle=90, fallback angle=0\n"
                          "\tC direction cosines=(90, 90, 0)\n"
                          "\tC rotation angle=0, fallback angle=90\n");
}

// Snapping has to remove the sign as well: -1e-12 must not come out as -0.
TEST(EllDescribe, NegativeNumbersNearZeroPrintAsZero)
{
    const double v[3] = { -1e-12, 0, 0 };
    EllForm f(v, kA, kB, kC);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    rt_ell_describe(&s, &f.in, 0, 1.0);
    EXPECT_NE(ot_vls(&s).find("\tV (0, 0, 0)\n"), std::string::npos);
}

// The half-extent along coordinate k is sqrt(a[k]^2 + b[k]^2 + c[k]^2), which is exact for any
// orientation of the axes.
TEST(EllMeasures, BoundingBoxes)
{
    const double o[3] = { 0, 0, 0 }, x2[3] = { 2, 0, 0 }, y2[3] = { 0, 2, 0 }, z2[3] = { 0, 0, 2 };
    EllForm sph(o, x2, y2, z2);
    point_t lo, hi;
    ASSERT_EQ(rt_ell_bbox(&sph.in, &lo, &hi, nullptr), 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(lo[k], -2);
        EXPECT_EQ(hi[k], 2);
    }
    /* A = (3,0,0), B = (0,2,0), C = (0,0,1) rotated 90 degrees about z */
    const double a[3] = { 0, 3, 0 }, b[3] = { -2, 0, 0 }, v[3] = { 1, 1, 1 };
    EllForm rot(v, a, b, kC);
    ASSERT_EQ(rt_ell_bbox(&rot.in, &lo, &hi, nullptr), 0);
    // Along x only B contributes, giving 1 - 2 = -1 to 1 + 2 = 3; along y only A, giving 1 - 3 =
    // -2 to 4; along z only C, giving 0 to 2.
    const double wlo[3] = { -1, -2, 0 }, whi[3] = { 3, 4, 2 };
    for (int k = 0; k < 3; k++) {
        EXPECT_DOUBLE_EQ(lo[k], wlo[k]);
        EXPECT_DOUBLE_EQ(hi[k], whi[k]);
    }
    /* a tilted spheroid: the half-extent is the norm of each row */
    const double ta[3] = { 1, 1, 0 }, tb[3] = { -1, 1, 0 }, tc[3] = { 0, 0, 0.5 };
    EllForm tilt(o, ta, tb, tc);
    ASSERT_EQ(rt_ell_bbox(&tilt.in, &lo, &hi, nullptr), 0);
    // The ends of A and B reach only x = 1, but the surface between them extends to sqrt(1 + 1). A
    // box drawn around the axis ends alone would be too small.
    EXPECT_DOUBLE_EQ(hi[0], sqrt(2.0));
    EXPECT_DOUBLE_EQ(hi[1], sqrt(2.0));
    EXPECT_DOUBLE_EQ(hi[2], 0.5);
}

/* Area of the spheroid of equatorial radius r and polar radius p by
 * Simpson's rule on the surface of revolution. */
double spheroid_area_numeric(double r, double p)
{
    // Simpson's rule needs an even number of intervals, so n must stay even.
    const int n = 20000;
    double h = M_PI / n, sum = 0;
    for (int i = 0; i <= n; i++) {
        double t = -M_PI / 2 + i * h;
        // At latitude t the ring has circumference 2 pi r cos(t), and the root is the arc length
        // per unit of t. For r = p = 1 the root is 1 and the integral is 4 pi, the area of the
        // unit sphere.
        double f = 2 * M_PI * r * cos(t) * sqrt(r * r * sin(t) * sin(t) + p * p * cos(t) * cos(t));
        // Weights are 1 at both ends and otherwise 4 for odd and 2 for even points; the factor h /
        // 3 follows at the return.
        sum += f * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
    }
    return sum * h / 3;
}

// The pairs cover flattened spheroids (2 and 1, 5 and 0.2) and elongated ones (1 and 3, 0.5 and
// 40). The slot has to find out which of A, B and C is the odd one, so each pair is tried with p
// in each position and must give the same area.
TEST(EllMeasures, SurfaceAreaAgainstIntegrationWhicheverAxisIsDistinct)
{
    const double o[3] = { 0, 0, 0 };
    struct Case {
        double r, p;
    } cases[] = { { 2, 1 }, { 1, 3 }, { 5, 0.2 }, { 0.5, 40 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.r);
        double want = spheroid_area_numeric(c.r, c.p);
        double axes[3][3] = { { c.r, 0, 0 }, { 0, c.r, 0 }, { 0, 0, c.r } };
        for (int distinct = 0; distinct < 3; distinct++) {
            double ax[3][3];
            memcpy(ax, axes, sizeof(ax));
            ax[distinct][distinct] = c.p;
            EllForm f(o, ax[0], ax[1], ax[2]);
            // Starts negative so that a call that writes nothing cannot pass.
            double area = -1;
            rt_ell_surf_area(&area, &f.in);
            EXPECT_NEAR(area, want, want * 1e-6) << "distinct axis " << distinct;
        }
    }
}

// Extreme shapes test the closed form where it is numerically weakest. A disc of radius 1 and
// almost no thickness tends to two faces of pi each, and a needle of half-length p and radius 1
// tends to pi^2 p.
TEST(EllMeasures, SurfaceAreaLimitsAndTriaxial)
{
    const double o[3] = { 0, 0, 0 }, x[3] = { 2, 0, 0 }, y[3] = { 0, 2, 0 }, z[3] = { 0, 0, 2 };
    EllForm sph(o, x, y, z);
    double area = 0;
    rt_ell_surf_area(&area, &sph.in);
    EXPECT_DOUBLE_EQ(area, 4 * M_PI * 4);

    const double flat[3] = { 0, 0, 1e-7 }, x1[3] = { 1, 0, 0 }, y1[3] = { 0, 1, 0 };
    EllForm disc(o, x1, y1, flat);
    rt_ell_surf_area(&area, &disc.in);
    EXPECT_NEAR(area, 2 * M_PI, 1e-6);

    const double tall[3] = { 0, 0, 1e6 };
    EllForm needle(o, x1, y1, tall);
    rt_ell_surf_area(&area, &needle.in);
    // Compared as a ratio, because the area is near 1e7 and an absolute tolerance would say
    // little.
    EXPECT_NEAR(area / (M_PI * M_PI * 1e6), 1.0, 1e-5);

    const double z3[3] = { 0, 0, 3 };
    EllForm tri(o, x1, y, z3);
    // Half-lengths 1, 2 and 3 have no elementary area formula. The slot returns no status that is
    // checked here, so the marker 42 must survive and the log must name the reason.
    area = 42;
    kt::LogCapture log;
    rt_ell_surf_area(&area, &tri.in);
    EXPECT_EQ(area, 42);
    EXPECT_EQ(log.text, "rt_ell_surf_area(): triaxial ellipsoid, cannot find surface area");
}

TEST(EllMeasures, VolumeAndCentroid)
{
    const double o[3] = { 0, 0, 0 }, x[3] = { 1, 0, 0 }, y[3] = { 0, 1, 0 }, z[3] = { 0, 0, 1 };
    EllForm unit(o, x, y, z);
    double vol = 0;
    rt_ell_volume(&vol, &unit.in);
    // Demands 4/3 pi to the last bit for the unit sphere; the next volume, with 3 * 2 * 1 = 6, is
    // allowed a few units of rounding.
    EXPECT_EQ(vol, 4.1887902047863905);
    EllForm f(kV, kA, kB, kC);
    rt_ell_volume(&vol, &f.in);
    EXPECT_DOUBLE_EQ(vol, 4.0 / 3.0 * M_PI * 6);
    point_t cent;
    rt_ell_centroid(&cent, &f.in);
    EXPECT_EQ(cent[0], 1);
    EXPECT_EQ(cent[1], 2);
    EXPECT_EQ(cent[2], 3);
}

// The calls go through the row, so the label and the field table of ELL decide the text. Without a
// name, get returns the label and all fields; with a name, it returns the bare values; an unknown
// name gives 1 and a message.
TEST(EllGeneric, GetAdjustAndFormThroughTheFieldTable)
{
    EllForm f(kV, kA, kB, kC);
    const struct rt_functab *ftp = f.in.idb_meth;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(ftp->ft_get(&s, &f.in, nullptr), 0);
    EXPECT_EQ(ot_vls(&s), "ell V {1 2 3}  A {3 0 0}  B {0 2 0}  C {0 0 1} ");
    ASSERT_EQ(ftp->ft_get(&s, &f.in, "B"), 0);
    EXPECT_EQ(ot_vls(&s), "0 2 0");
    EXPECT_EQ(ftp->ft_get(&s, &f.in, "Q"), 1);
    EXPECT_EQ(ot_vls(&s), "Objects of type ell do not have a Q attribute.");

    // The arguments are pairs of name and value, hence a count of 4 for two fields. A and B are
    // not named.
    const char *argv[] = { "V", "7 8 9", "C", "0 0 4" };
    EXPECT_EQ(ftp->ft_adjust(&s, &f.in, 4, argv), 0);
    // Drops anything adjust may have written, so that the template is read alone afterwards.
    ku_vls_free(&s);
    EXPECT_EQ(f.rec()->v[0], 7);
    EXPECT_EQ(f.rec()->v[2], 9);
    EXPECT_EQ(f.rec()->c[2], 4);

    ASSERT_EQ(ftp->ft_form(&s, ftp), 0);
    std::string form = ot_vls(&s);
    EXPECT_NE(form.find("V {%f %f %f}"), std::string::npos) << form;
    EXPECT_NE(form.find("C {%f %f %f}"), std::string::npos) << form;
}

// The wrapper holds no record at all, so the three functions must answer from the row's label
// before they look at any data. Each returns 1 with a message of its own.
TEST(EllGeneric, RowsWithoutFieldTableAnswerWithTheirLabel)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    /* a row without a field table */
    struct rt_functab no_table = OBJ[ID_ELL];
    // Changes a local copy; the shared table OBJ stays as it is for the other tests.
    no_table.ft_parsetab = nullptr;
    in.idb_meth = &no_table;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    EXPECT_EQ(rt_generic_get(&s, &in, nullptr), 1);
    EXPECT_EQ(ot_vls(&s),
              "ell {a Tcl output routine for this type of object has not yet been implemented}");
    EXPECT_EQ(rt_generic_adjust(&s, &in, 0, nullptr), 1);
    EXPECT_EQ(ot_vls(&s), "ell type objects do not yet have a 'db put' (adjust) handler.");
    EXPECT_EQ(rt_generic_form(&s, &no_table), 1);
    EXPECT_EQ(ot_vls(&s),
              "ell is a valid object type, but a 'form' routine has not yet been implemented.");
}

// Input and output are the same wrapper, so the attributes must not be lost when the record is
// replaced. With a translation of 10 and 0.5 in element 15, V's x becomes (1 + 10) / 0.5 = 22. A
// ignores the translation and becomes 3 / 0.5 = 6.
TEST(EllGeneric, TransformInPlaceKeepsAttributes)
{
    struct db_i v5 = ot_fake_dbi(5), v4 = ot_fake_dbi(4);
    const mat_t m = { 1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5 };
    for (struct db_i *dbip : { &v5, &v4 }) {
        SCOPED_TRACE(dbip->dbi_version);
        EllForm f(kV, kA, kB, kC);
        ku_avs_add(&f.in.idb_avs, "material", "steel");
        ASSERT_EQ(f.in.idb_meth->ft_xform(&f.in, m, &f.in, 0, dbip), 0);
        EXPECT_EQ(f.rec()->v[0], 22);
        EXPECT_EQ(f.rec()->a[0], 6);
        // The attribute is checked for version 5 only; for version 4 the test asks for the
        // geometry alone.
        if (dbip->dbi_version == 5)
            EXPECT_STREQ(ku_avs_get(&f.in.idb_avs, "material"), "steel");
    }
}

// Here the output is a separate wrapper. Both must hold the attribute afterwards, and each is
// released on its own: out by the call at the end, f by its destructor.
TEST(EllGeneric, TransformIntoAnotherWrapperCopiesAttributes)
{
    struct db_i v5 = ot_fake_dbi(5);
    EllForm f(kV, kA, kB, kC);
    ku_avs_add(&f.in.idb_avs, "region_id", "7");
    struct rt_db_internal out;
    rt_db_internal_init(&out);
    ASSERT_EQ(rt_generic_xform(&out, kn_mat_identity, &f.in, 0, &v5), 0);
    EXPECT_STREQ(ku_avs_get(&out.idb_avs, "region_id"), "7");
    EXPECT_STREQ(ku_avs_get(&f.in.idb_avs, "region_id"), "7");
    EXPECT_EQ(((struct rt_ell_internal *)out.idb_ptr)->a[0], 3);
    rt_db_free_internal(&out);
}

// A transform writes the solid out and reads it back through the matrix, so a row without a writer
// cannot be transformed. The null record does no harm, because the missing writer is reported
// first.
TEST(EllGeneric, TransformOfARowWithoutExportFails)
{
    struct db_i v5 = ot_fake_dbi(5);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    /* a row without a version 5 writer */
    struct rt_functab no_export = OBJ[ID_ELL];
    no_export.ft_export5 = nullptr;
    // The message names the type, so it has to be set although the wrapper has no record.
    in.idb_type = ID_ELL;
    in.idb_meth = &no_export;
    kt::LogCapture log;
    EXPECT_EQ(rt_generic_xform(&in, nullptr, &in, 0, &v5), -1);
    EXPECT_EQ(log.text, "ERROR:  ID_ELL export failure\n");
}

} // namespace
