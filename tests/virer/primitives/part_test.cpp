/*
 * part_test.cpp: the particle's storage slots against byte layouts written
 * out by hand (the version 4 'p' record's unaligned big-endian doubles),
 * the type each pair of radii imports as, the refusals, placement
 * matrices, describe, and the measures of the hull against closed forms
 * and a Monte Carlo estimate over the union-of-balls membership test.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/part.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

// Owns a heap particle record wrapped in an rt_db_internal, built straight from the arguments so
// the export, describe and measure tests need no import first. Pass it by reference: a copy would
// share idb_ptr, and both destructors would release the same record.
struct PartForm {
    struct rt_db_internal in;
    // The type is stored as given, never derived from or checked against the radii. That lets a
    // test hold an unknown type such as 7, or a cone whose hull is really one sphere.
    PartForm(const double v[3], const double h[3], double rv, double rh, int type)
    {
        rt_db_internal_init(&in);
        struct rt_part_internal *p =
            (struct rt_part_internal *)ku_calloc(1, sizeof(*p), "test part");
        p->magic = RT_PART_INTERNAL_MAGIC;
        KN_VMOVE(p->part_V, v);
        KN_VMOVE(p->part_H, h);
        p->part_vrad = rv;
        p->part_hrad = rh;
        p->part_type = type;
        in.idb_major_type = 1;
        in.idb_type = ID_PARTICLE;
        in.idb_meth = &OBJ[ID_PARTICLE];
        in.idb_ptr = p;
    }
    struct rt_part_internal *rec()
    {
        return (struct rt_part_internal *)in.idb_ptr;
    }
    ~PartForm()
    {
        // Releases the record along with the wrapper, so a test that alters idb_type puts it back
        // before the form goes out of scope.
        rt_db_free_internal(&in);
    }
};

// The version 5 body is eight big-endian doubles back to back, 64 bytes in the order V, H, V
// radius, H radius. Value i starts at byte 8i, so the V radius, vals[6], is at byte 48.
ot_bytes v5_body(const double vals[8])
{
    ot_bytes b(64);
    for (int i = 0; i < 8; i++)
        ot_put_be_double(&b[8 * i], vals[i]);
    return b;
}

/* The 'p' record of vals, laid out by hand. */
ot_bytes v4_record(const double vals[8])
{
    ot_bytes b(128, 0);
    b[0] = 'p';
    // The doubles follow one another from byte 18, so none falls on a multiple of 8. The last
    // covers bytes 74 to 81, which makes 82 the shortest record that still holds both radii.
    const int at[8] = { 18, 26, 34, 42, 50, 58, 66, 74 };
    for (int i = 0; i < 8; i++)
        ot_put_be_double(&b[at[i]], vals[i]);
    return b;
}

// Runs the importer of the given version over a private copy of the bytes. The copy dies on
// return, so whatever the tests read from the record afterwards cannot depend on the buffer.
int import_body(struct rt_db_internal *in, ot_bytes body, int version, const fastf_t *mat = nullptr)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = body.data();
    e.ext_nbytes = body.size();
    // Overwrites the wrapper without freeing what it held. After a successful import the caller
    // must call rt_db_free_internal before reusing the same variable here.
    rt_db_internal_init(in);
    return version == 5 ? rt_part_import5(in, &e, mat, nullptr, nullptr)
                        : rt_part_import4(in, &e, mat, nullptr, nullptr);
}

TEST(PartStorage, BothVersionsLayOutTheDoublesAsWrittenByHand)
{
    const double v[3] = { 1, 2, 3 }, h[3] = { 0, 0, 10 };
    PartForm f(v, h, 4, 2, PART_TYPE_CONE);
    // Every length is multiplied by the export scale of 2.0: V (1, 2, 3) becomes (2, 4, 6), the
    // height 10 becomes 20, and the radii 4 and 2 become 8 and 4.
    const double want[8] = { 2, 4, 6, 0, 0, 20, 8, 4 };
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_part_export5(&ext, &f.in, 2.0, nullptr, nullptr), 0);
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), v5_body(want));
    ku_free_external(&ext);
    ASSERT_EQ(rt_part_export4(&ext, &f.in, 2.0, nullptr, nullptr), 0);
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), v4_record(want));
    ku_free_external(&ext);
    // A wrapper that claims another solid type must be refused by both exporters, even though the
    // record behind it is a valid particle.
    f.in.idb_type = ID_ELL;
    EXPECT_EQ(rt_part_export5(&ext, &f.in, 1.0, nullptr, nullptr), RT_PART_BAD_BODY);
    EXPECT_EQ(rt_part_export4(&ext, &f.in, 1.0, nullptr, nullptr), RT_PART_BAD_BODY);
    // ext was emptied by the ku_free_external above, so a null buffer here shows that neither
    // refused export attached anything that would need freeing.
    EXPECT_EQ(ext.ext_buf, nullptr);
    f.in.idb_type = ID_PARTICLE;
}

TEST(PartStorage, RoundTripIsExactInBothVersions)
{
    // The radii 2.5 and 1e-3 are far apart and H is about 7 long, so the import keeps a cone and
    // has no cause to merge radii or zero H. With no matrix and a scale of 1.0, the comparison can
    // then be byte for byte.
    const double vals[8] = { 0.1, -1e-300, 12345.678901234567, 1.0 / 3, 0, -7, 2.5, 1e-3 };
    for (int version : { 5, 4 }) {
        SCOPED_TRACE(version);
        struct rt_db_internal in;
        ASSERT_EQ(import_body(&in, version == 5 ? v5_body(vals) : v4_record(vals), version), 0);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ASSERT_EQ(version == 5 ? rt_part_export5(&ext, &in, 1.0, nullptr, nullptr)
                               : rt_part_export4(&ext, &in, 1.0, nullptr, nullptr),
                  0);
        EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes),
                  version == 5 ? v5_body(vals) : v4_record(vals));
        ku_free_external(&ext);
        rt_db_free_internal(&in);
    }
}

TEST(PartStorage, RadiiAndHeightGiveTheType)
{
    // The rows sit on both sides of each limit. With radii of 10, a height of 0.005 collapses to a
    // sphere and 0.02 does not; 9.995 against 10 counts as equal and 9.9 does not. When radii
    // merge, both take the larger one whichever end it is on, and a sphere's H becomes zero. The
    // last row shows a tiny height winning over unequal radii: 3 and 1 give a sphere of radius 3.
    struct Case {
        double h, rv, rh;
        int type;
        double want_rv, want_rh, want_h;
    } cases[] = {
        { 0.005, 10, 10, PART_TYPE_SPHERE, 10, 10, 0 },
        { 0.02, 10, 10, PART_TYPE_CYLINDER, 10, 10, 0.02 },
        { 100, 10, 9.995, PART_TYPE_CYLINDER, 10, 10, 100 },
        { 100, 9.995, 10, PART_TYPE_CYLINDER, 10, 10, 100 },
        { 100, 10, 9.9, PART_TYPE_CONE, 10, 9.9, 100 },
        { 100, 0, 5, PART_TYPE_CONE, 0, 5, 100 },
        { 0.001, 3, 1, PART_TYPE_SPHERE, 3, 3, 0 },
    };
    for (const Case &c : cases) {
        for (int version : { 5, 4 }) {
            SCOPED_TRACE(testing::Message()
                         << c.h << " " << c.rv << "/" << c.rh << " v" << version);
            // The height lies along Y, which is why part_H[1] is the component checked below.
            const double vals[8] = { 1, 2, 3, 0, c.h, 0, c.rv, c.rh };
            struct rt_db_internal in;
            ASSERT_EQ(import_body(&in, version == 5 ? v5_body(vals) : v4_record(vals), version), 0);
            struct rt_part_internal *p = (struct rt_part_internal *)in.idb_ptr;
            EXPECT_EQ(p->part_type, c.type);
            // Exact equality is intended: a radius is either kept or replaced by the other one,
            // never averaged.
            EXPECT_EQ(p->part_vrad, c.want_rv);
            EXPECT_EQ(p->part_hrad, c.want_rh);
            EXPECT_EQ(p->part_H[1], c.want_h);
            EXPECT_EQ(in.idb_meth, &OBJ[ID_PARTICLE]);
            rt_db_free_internal(&in);
        }
    }
}

TEST(PartStorage, RefusalsLeaveNothingAndAreNeverFatal)
{
    kt::LogCapture log;
    struct rt_db_internal in;
    // Either radius may be zero alone, as the 0 and 5 cone in the type table shows, but not both.
    // That case has its own return code and message.
    struct Case {
        double rv, rh;
        int ret;
        const char *msg;
    } cases[] = {
        { -1, 2, RT_PART_NEG_VRAD, "unable to import particle, negative v radius\n" },
        { 2, -1, RT_PART_NEG_HRAD, "unable to import particle, negative h radius\n" },
        { 0, 0, RT_PART_NO_RADIUS, "unable to import particle, negative radius\n" },
    };
    for (const Case &c : cases) {
        const double vals[8] = { 0, 0, 0, 0, 0, 10, c.rv, c.rh };
        for (int version : { 5, 4 }) {
            // Emptied for each import so that the search below cannot match a message left by the
            // previous version or case.
            log.text.clear();
            EXPECT_EQ(import_body(&in, version == 5 ? v5_body(vals) : v4_record(vals), version),
                      c.ret);
            // A refused import must leave no record behind, which is why these cases never call
            // rt_db_free_internal.
            EXPECT_EQ(in.idb_ptr, nullptr);
            EXPECT_NE(log.text.find(c.msg), std::string::npos) << log.text;
        }
    }
    const double good[8] = { 0, 0, 0, 0, 0, 10, 2, 1 };
    // Only 64 bytes is a valid version 5 body. The lengths tried are empty, one byte off on each
    // side, and one whole double short or long.
    for (size_t len : { 0, 56, 63, 65, 72 }) {
        ot_bytes b = v5_body(good);
        b.resize(len);
        // A wrong length has to come back as a return code; raises_fatal would report true if the
        // importer bailed out instead.
        EXPECT_FALSE(kt::raises_fatal([&] { EXPECT_EQ(import_body(&in, b, 5), RT_PART_BAD_BODY); }))
            << len;
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    // Puts each non-finite value in each of the eight slots in turn, so a check that skipped one
    // component of V or H, or one radius, would show up.
    for (int i = 0; i < 8; i++)
        for (double bad : { NAN, INFINITY, -INFINITY }) {
            double vals[8];
            memcpy(vals, good, sizeof(vals));
            vals[i] = bad;
            EXPECT_EQ(import_body(&in, v5_body(vals), 5), RT_PART_BAD_BODY) << i;
            EXPECT_EQ(import_body(&in, v4_record(vals), 4), RT_PART_BAD_BODY) << i;
            EXPECT_EQ(in.idb_ptr, nullptr);
        }
    /* a singular placement makes every length infinite */
    mat_t m;
    KN_MAT_IDN(m);
    m[15] = 0;
    EXPECT_EQ(import_body(&in, v5_body(good), 5, m), RT_PART_BAD_BODY);
    EXPECT_EQ(in.idb_ptr, nullptr);
    /* version 4: another identifier, a record too short for the radii */
    ot_bytes rec = v4_record(good);
    rec[0] = 'S';
    log.text.clear();
    EXPECT_EQ(import_body(&in, rec, 4), RT_PART_BAD_BODY);
    EXPECT_NE(log.text.find("rt_part_import4: defective record\n"), std::string::npos);
    rec = v4_record(good);
    // The H radius ends at byte 81, so 81 bytes cut off its last byte and are refused, while 82
    // are enough. The padding up to 128 is not required.
    rec.resize(81);
    EXPECT_EQ(import_body(&in, rec, 4), RT_PART_BAD_BODY);
    rec = v4_record(good);
    rec.resize(82);
    EXPECT_EQ(import_body(&in, rec, 4), 0);
    rt_db_free_internal(&in);
}

TEST(PartStorage, PlacementMatrixScalesAndMoves)
{
    const double vals[8] = { 1, 2, 3, 0, 0, 10, 4, 2 };
    mat_t half, move;
    KN_MAT_IDN(half);
    // Element 15 is the homogeneous divisor, so 2 halves every length: V z goes from 3 to 1.5, H
    // from 10 to 5, and the radii from 4 and 2 to 2 and 1.
    half[15] = 2;
    KN_MAT_IDN(move);
    // Elements 3, 7 and 11 hold the translation. It moves the point V, from x 1 to 11 and z 3 to
    // 33, but must leave the vector H and the radii alone.
    move[3] = 10;
    move[7] = 20;
    move[11] = 30;
    struct rt_db_internal in;
    ASSERT_EQ(import_body(&in, v5_body(vals), 5, half), 0);
    struct rt_part_internal *p = (struct rt_part_internal *)in.idb_ptr;
    EXPECT_DOUBLE_EQ(p->part_V[2], 1.5);
    EXPECT_DOUBLE_EQ(p->part_H[2], 5);
    EXPECT_DOUBLE_EQ(p->part_vrad, 2);
    EXPECT_DOUBLE_EQ(p->part_hrad, 1);
    rt_db_free_internal(&in);
    ASSERT_EQ(import_body(&in, v4_record(vals), 4, move), 0);
    p = (struct rt_part_internal *)in.idb_ptr;
    EXPECT_DOUBLE_EQ(p->part_V[0], 11);
    EXPECT_DOUBLE_EQ(p->part_V[2], 33);
    EXPECT_DOUBLE_EQ(p->part_H[2], 10);
    EXPECT_DOUBLE_EQ(p->part_vrad, 4);
    rt_db_free_internal(&in);
}

TEST(PartText, DescribeByType)
{
    // Lengths are in millimetres and describe is given 1/25.4, so the text is in inches: 25.4
    // prints as 1, 254 as 10 and 50.8 as 2.
    const double v[3] = { 25.4, 0, 0 }, h[3] = { 0, 0, 254 }, z[3] = { 0, 0, 0 };
    struct Case {
        const double *h;
        double rv, rh;
        int type;
        const char *brief, *verbose;
    } cases[] = {
        { z, 50.8, 50.8, PART_TYPE_SPHERE, "spherical particle\n",
          "spherical particle\n\tV (1, 0, 0)\n\tradius = 2\n" },
        { h, 50.8, 50.8, PART_TYPE_CYLINDER, "cylindrical particle (lozenge)\n",
          "cylindrical particle (lozenge)\n\tV (1, 0, 0)\n\tH (0, 0, 10)\n\tradius = 2\n" },
        { h, 50.8, 25.4, PART_TYPE_CONE, "conical particle\n",
          "conical particle\n\tV (1, 0, 0)\n\tH (0, 0, 10)\n\tv end radius = 2\n"
          "\th end radius = 1\n" },
        { h, 1, 1, 7, "Unknown particle type\n", "Unknown particle type\n" },
    };
    for (const Case &c : cases) {
        PartForm f(v, c.h, c.rv, c.rh, c.type);
        // An unknown type returns an error yet still writes its one line, the same in brief and
        // verbose form.
        int want = c.type == 7 ? RT_PART_BAD_TYPE : 0;
        for (int verbose : { 0, 1 }) {
            struct ku_vls s;
            ku_vls_init(&s);
            EXPECT_EQ(rt_part_describe(&s, &f.in, verbose, 1 / 25.4), want);
            EXPECT_EQ(ot_vls(&s), verbose ? c.verbose : c.brief);
            ku_vls_free(&s);
        }
    }
}

/* Inside the union of the balls of centre V + tH and radius
 * a + t(b - a), t in [0, 1]: the minimum over t of the convex function
 * |P - V - tH| - r(t), found by ternary search. */
bool inside_hull(const double v[3], const double h[3], double a, double b, const double p[3])
{
    // Signed distance from p to the ball at parameter t, negative inside it. A distance to a point
    // moving linearly is convex in t and the radius is linear, so the difference has no false
    // minimum to trap the search.
    auto f = [&](long double t) {
        long double d2 = 0;
        for (int k = 0; k < 3; k++) {
            long double d = p[k] - v[k] - t * h[k];
            d2 += d * d;
        }
        return sqrtl(d2) - (a + t * (b - a));
    };
    long double lo = 0, hi = 1;
    // Each pass keeps two thirds of the interval, so 45 passes shrink it to about 1e-8 of the
    // segment. By convexity the third dropped lies beyond the larger of the two samples and cannot
    // hold the only minimum.
    for (int i = 0; i < 45; i++) {
        long double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (f(m1) < f(m2))
            hi = m2;
        else
            lo = m1;
    }
    return f((lo + hi) / 2) <= 0;
}

TEST(PartMeasures, HullClosedFormsOfTheTwoOneCone)
{
    const double v[3] = { 1, -2, 3 }, h[3] = { 0, 2, 0 };
    // The tangent circles cut the V sphere to a cap of height 2(1 + s) = 3, with volume 9 pi, and
    // the H sphere to one of height 1 - s = 0.5, with volume 5 pi/24. The frustum between them has
    // height 1.5 and radii 2c and c, giving 2.625 pi.
    PartForm f(v, h, 2, 1, PART_TYPE_CONE);
    fastf_t vol, area;
    point_t c;
    rt_part_volume(&vol, &f.in);
    rt_part_surf_area(&area, &f.in);
    rt_part_centroid(&c, &f.in);
    /* a = 2, b = 1, h = 2: s = 1/2, c^2 = 3/4 */
    EXPECT_NEAR(vol, M_PI * (9.0 + 5.0 / 24.0 + 2.625), 1e-12);
    EXPECT_NEAR(vol, 37.1755, 5e-5);
    // The terms are the V cap, 12 pi, the H cap, pi, and the side of the frustum, pi times the
    // radius sum 3c times the slant 2c, which is 4.5 pi.
    EXPECT_NEAR(area, 2 * M_PI * 4 * 1.5 + 2 * M_PI * 0.5 + M_PI * 3 * 3 / 2.0, 1e-12);
    EXPECT_NEAR(area, 54.9779, 5e-5);
    EXPECT_NEAR(c[0], 1, 1e-15);
    // H runs along Y, so only this coordinate moves, and towards H by less than half its length
    // because the V end is the fatter one.
    EXPECT_NEAR(c[1], -2 + 0.20951, 5e-6);
    EXPECT_NEAR(c[2], 3, 1e-15);
}

TEST(PartMeasures, EqualRadiiSphereAndEnclosedSphere)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 5 }, z[3] = { 0, 0, 0 };
    fastf_t vol, area;
    point_t c;
    {
        PartForm f(v, h, 2, 2, PART_TYPE_CYLINDER);
        rt_part_volume(&vol, &f.in);
        rt_part_surf_area(&area, &f.in);
        rt_part_centroid(&c, &f.in);
        EXPECT_NEAR(vol, M_PI * 4 * (8.0 / 3 + 5), 1e-12);
        EXPECT_NEAR(area, 2 * M_PI * 2 * (4 + 5), 1e-12);
        EXPECT_NEAR(c[2], 2.5, 1e-14);
    }
    {
        // H has no direction here, so the measures must reduce to those of a plain ball without
        // producing a NaN from the zero length.
        PartForm f(v, z, 2, 2, PART_TYPE_SPHERE);
        rt_part_volume(&vol, &f.in);
        rt_part_surf_area(&area, &f.in);
        rt_part_centroid(&c, &f.in);
        EXPECT_NEAR(vol, 32 * M_PI / 3, 1e-12);
        EXPECT_NEAR(area, 16 * M_PI, 1e-12);
        EXPECT_EQ(c[2], 0);
    }
    /* one sphere holds the other: the hull is the larger, at either end */
    for (double rv : { 8.0, 1.0 }) {
        double rh = rv == 8.0 ? 1.0 : 8.0;
        // The type still says cone, but the centres are 5 apart and the radii differ by 7, so one
        // ball holds the other. The measures have to notice this from the radii and length, not
        // from part_type.
        PartForm f(v, h, rv, rh, PART_TYPE_CONE);
        rt_part_volume(&vol, &f.in);
        rt_part_surf_area(&area, &f.in);
        rt_part_centroid(&c, &f.in);
        EXPECT_NEAR(vol, 4 * M_PI * 512 / 3, 1e-9);
        EXPECT_NEAR(area, 4 * M_PI * 64, 1e-10);
        EXPECT_NEAR(c[2], rv == 8.0 ? 0 : 5, 1e-15);
    }
    /* a zero radius end keeps the measures finite */
    PartForm g(v, h, 0, 2, PART_TYPE_CONE);
    rt_part_volume(&vol, &g.in);
    rt_part_centroid(&c, &g.in);
    EXPECT_TRUE(isfinite(vol) && vol > 0);
    EXPECT_TRUE(isfinite(c[2]));
}

TEST(PartMeasures, MonteCarloAgreesWithinThreeSigma)
{
    struct Case {
        double h[3], a, b;
    } cases[] = {
        { { 0, 0, 2 }, 2, 1 },
        { { 3, 4, 0 }, 1, 2.5 },
        { { 0, 6, 0 }, 0, 2 },
    };
    // A fixed seed repeats the same points on each run, so the three sigma bound does not fail at
    // random.
    std::mt19937_64 rng(36);
    const double v[3] = { 0.5, -1, 2 };
    const int n = 1000000; /* 10^7 belongs in a benchmark, not a test */
    for (const Case &k : cases) {
        PartForm f(v, k.h, k.a, k.b, PART_TYPE_CONE);
        point_t mn, mx, c;
        fastf_t vol;
        // Samples are drawn from the particle's own bounding box, so a box that cut into the hull
        // would lower the estimate and be caught here too.
        rt_part_bbox(&f.in, &mn, &mx, nullptr);
        rt_part_volume(&vol, &f.in);
        rt_part_centroid(&c, &f.in);
        double box = 1;
        std::uniform_real_distribution<double> u[3] = {
            std::uniform_real_distribution<double>(mn[0], mx[0]),
            std::uniform_real_distribution<double>(mn[1], mx[1]),
            std::uniform_real_distribution<double>(mn[2], mx[2])
        };
        for (int j = 0; j < 3; j++)
            box *= mx[j] - mn[j];
        long in = 0;
        double sum[3] = { 0, 0, 0 };
        for (int i = 0; i < n; i++) {
            double p[3] = { u[0](rng), u[1](rng), u[2](rng) };
            if (inside_hull(v, k.h, k.a, k.b, p)) {
                in++;
                for (int j = 0; j < 3; j++)
                    sum[j] += p[j];
            }
        }
        // Standard error of a hit count, scaled to the box. For the 2 and 1 cone a tight box
        // measures 4 by 4 by 5, or 80; the volume of 37.18 gives a fraction of 0.465 and a sigma
        // near 0.04, so the estimate must fall within about 0.12.
        double frac = (double)in / n, sigma = box * sqrt(frac * (1 - frac) / n);
        EXPECT_NEAR(box * frac, vol, 3 * sigma) << k.a << "/" << k.b;
        // The mean of the points that hit estimates the centroid. The allowance grows with the box
        // side: 0.02 for a side of 4.
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(sum[j] / in, c[j], 4e-3 * (mx[j] - mn[j] + 1)) << j;
    }
}

} // namespace
