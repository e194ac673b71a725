/*
 * tgc_test.cpp: the cone and cylinder storage slots against byte layouts
 * written out by hand, placement matrices, malformed bodies, the describe
 * text, the bounding boxes, and the measures against closed forms and
 * numerical integration.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/rec.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tgc_plot.h"
#include "virer/primitives/tgc_tess.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

/* A wrapper holding a cone record of the given type id. */
struct TgcForm {
    struct rt_db_internal in;
    // Value i goes to vector i / 3, component i % 3, in the order V, H, A, B, C, D, so vals[5]
    // becomes h[2] and vals[7] becomes a[1].
    explicit TgcForm(const double vals[18], int id = ID_TGC)
    {
        rt_db_internal_init(&in);
        struct rt_tgc_internal *t = (struct rt_tgc_internal *)ku_calloc(1, sizeof(*t), "test tgc");
        t->magic = RT_TGC_INTERNAL_MAGIC;
        double *dst[6] = { t->v, t->h, t->a, t->b, t->c, t->d };
        for (int i = 0; i < 18; i++)
            dst[i / 3][i % 3] = vals[i];
        // The type id and the method row must name the same solid, so both are taken from id. The
        // record layout is the same for cone and cylinder, which lets one constructor serve both.
        in.idb_major_type = 1;
        in.idb_type = id;
        in.idb_meth = &OBJ[id];
        in.idb_ptr = t;
    }
    // The pointer is borrowed: edits through it change the wrapped record in place, and it ends
    // with the form, whose destructor frees the wrapper.
    struct rt_tgc_internal *rec()
    {
        return (struct rt_tgc_internal *)in.idb_ptr;
    }
    ~TgcForm()
    {
        rt_db_free_internal(&in);
    }
};

/* V, H, A, B, C, D of a truncated elliptical cone. */
const double kCone[18] = { 1, 2, 3, 0, 0, 4, 2, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1.5, 0 };

// Eighteen doubles of 8 bytes make 144, with value i at byte 8 * i. The z of H, value 5, therefore
// starts at byte 40.
ot_bytes v5_body(const double vals[18])
{
    ot_bytes b(144);
    for (int i = 0; i < 18; i++)
        ot_put_be_double(&b[8 * i], vals[i]);
    return b;
}

// With the default tolerance of 0 the values must match exactly. A tolerance is passed only where
// a matrix has been applied and rounding may enter.
void expect_rec(const struct rt_tgc_internal *t, const double vals[18], double tol = 0)
{
    const double *got[6] = { t->v, t->h, t->a, t->b, t->c, t->d };
    for (int i = 0; i < 18; i++)
        EXPECT_NEAR(got[i / 3][i % 3], vals[i], tol) << "value " << i;
}

TEST(TgcStorage, Version5BodyIsEighteenBigEndianDoublesScaledForBothRows)
{
    TgcForm tgc(kCone, ID_TGC), rec(kCone, ID_REC);
    struct ku_external e1 = KU_EXTERNAL_INIT_ZERO, e2 = KU_EXTERNAL_INIT_ZERO;
    // The factor 2.0 is the local-to-database scale, and it must reach the vectors as well as V.
    // Doubling a double is exact, so the results can be compared byte for byte.
    ASSERT_EQ(rt_tgc_export5(&e1, &tgc.in, 2.0, nullptr, nullptr), 0);
    ASSERT_EQ(rt_tgc_export5(&e2, &rec.in, 2.0, nullptr, nullptr), 0);
    double want[18];
    for (int i = 0; i < 18; i++)
        want[i] = 2 * kCone[i];
    // Comparing whole byte vectors checks the length too, so a body longer or shorter than 144
    // bytes fails even if its values are right.
    EXPECT_EQ(ot_bytes(e1.ext_buf, e1.ext_buf + e1.ext_nbytes), v5_body(want));
    EXPECT_EQ(ot_bytes(e2.ext_buf, e2.ext_buf + e2.ext_nbytes), v5_body(want));
    ku_free_external(&e1);
    ku_free_external(&e2);

    /* the importer stamps the cone row whatever was stored */
    ot_bytes body = v5_body(kCone);
    // ext only borrows the storage of body. It must not go to ku_free_external as the exported
    // buffers do, and body has to outlive the import.
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = body.data();
    ext.ext_nbytes = body.size();
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    // With a null matrix the stored numbers must come through unchanged, which is why the record
    // is then compared with no tolerance.
    ASSERT_EQ(rt_tgc_import5(&back, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_TGC);
    EXPECT_EQ(back.idb_meth, &OBJ[ID_TGC]);
    EXPECT_EQ(back.idb_major_type, 1);
    expect_rec((struct rt_tgc_internal *)back.idb_ptr, kCone);
    rt_db_free_internal(&back);
}

TEST(TgcStorage, ExportOfAForeignTypeLeavesTheBufferAlone)
{
    TgcForm f(kCone, ID_ELL);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_tgc_export5(&ext, &f.in, 1.0, nullptr, nullptr), RT_TGC_NOT_MINE);
    EXPECT_EQ(rt_tgc_export4(&ext, &f.in, 1.0, nullptr, nullptr), RT_TGC_NOT_MINE);
    // Both exporters have to look at the type before they allocate: a refusal must leave nothing
    // for the caller to free.
    EXPECT_EQ(ext.ext_buf, nullptr);
    EXPECT_EQ(ext.ext_nbytes, 0u);
    // The wrapper names the kind of record it really holds again before the destructor hands it to
    // rt_db_free_internal.
    f.in.idb_type = ID_TGC;
}

TEST(TgcStorage, ImportPlacesPointsAndVectorsThroughTheMatrix)
{
    ot_bytes body = v5_body(kCone);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = body.data();
    ext.ext_nbytes = body.size();
    // The 2 in the last place is the homogeneous weight, which divides points and vectors alike: V
    // (1, 2, 3) becomes (0.5, 1, 1.5) and the H height 4 becomes 2.
    const mat_t half = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2 };
    // The translation sits in the fourth column and may act on points only, so it tells V apart
    // from the five vectors.
    const mat_t move = { 1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1 };
    double halved[18], moved[18];
    for (int i = 0; i < 18; i++) {
        halved[i] = kCone[i] / 2;
        // Indexes 0 to 2 are V and gain 10, 20 and 30, giving (11, 22, 33). The other fifteen
        // values are direction vectors and stay as they were.
        moved[i] = kCone[i] + (i < 3 ? 10.0 * (i + 1) : 0.0);
    }
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_tgc_import5(&in, &ext, half, nullptr, nullptr), 0);
    expect_rec((struct rt_tgc_internal *)in.idb_ptr, halved, 1e-15);
    rt_db_free_internal(&in);
    ASSERT_EQ(rt_tgc_import5(&in, &ext, move, nullptr, nullptr), 0);
    expect_rec((struct rt_tgc_internal *)in.idb_ptr, moved, 1e-15);
    rt_db_free_internal(&in);
}

/* A wrong body length is outside input: refused with -1 and a message,
 * never a fatal assertion. */
TEST(TgcStorage, Version5BodyOfAnotherLengthIsRefused)
{
    // 143 and 145 lie one byte either side of the right 144. 192 holds 24 whole doubles, so
    // checking only for a multiple of 8, or for a minimum length, would let it through.
    for (size_t n : { 0, 8, 143, 145, 192 }) {
        SCOPED_TRACE(n);
        // At least one byte is kept so that data() points at real storage when n is 0. The refusal
        // then has to come from the length and not from a null buffer.
        ot_bytes body(n ? n : 1, 0x40);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = body.data();
        ext.ext_nbytes = n;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        // r starts at 0, the success value, so the -1 expected below can only have come from the
        // importer's return.
        int r = 0;
        EXPECT_FALSE(
            kt::raises_fatal([&] { r = rt_tgc_import5(&in, &ext, nullptr, nullptr, nullptr); }));
        EXPECT_EQ(r, -1);
        // A refused body must not leave a half-made record behind, since a caller that sees -1 has
        // no reason to free one.
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_NE(log.text.find("rt_tgc_import5"), std::string::npos) << log.text;
    }
}

ot_bytes v4_record(const double vals[18], bool swap)
{
    ot_bytes g = ot_granule('S', "cone");
    g[1] = 18;
    // Value i is a 4-byte float at byte 20 + 4 * i, so the last one ends at byte 92. The values of
    // kCone are exact as floats, which lets the import be compared without a tolerance.
    for (int i = 0; i < 18; i++)
        ot_put_float(&g[20 + 4 * i], (float)vals[i], swap);
    return g;
}

TEST(TgcStorage, Version4RecordLayoutAndByteOrder)
{
    TgcForm f(kCone);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_tgc_export4(&ext, &f.in, 1.0, nullptr, nullptr), 0);
    ot_bytes want = v4_record(kCone, false);
    // Bytes 2 to 17 hold the name in the hand-made record. The exporter has to leave them zero, so
    // they are cleared before the comparison.
    memset(&want[2], 0, 16); /* the name is the database layer's */
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), want);
    ku_free_external(&ext);

    for (bool swap : { false, true }) {
        SCOPED_TRACE(swap);
        ot_bytes rec = v4_record(kCone, swap);
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        e.ext_buf = rec.data();
        e.ext_nbytes = rec.size();
        // The negative version goes with the byte-swapped record: the importer learns the float
        // order from the database handle, not from the record itself.
        struct db_i dbi = ot_fake_dbi(swap ? -4 : 4);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_tgc_import4(&in, &e, nullptr, &dbi, nullptr), 0);
        expect_rec((struct rt_tgc_internal *)in.idb_ptr, kCone);
        rt_db_free_internal(&in);
    }
}

TEST(TgcStorage, DefectiveVersion4RecordsAreRefused)
{
    ot_bytes bad = v4_record(kCone, false);
    // Only the leading type byte is wrong here; length and values are still good, so that byte
    // alone has to cause the refusal.
    bad[0] = 'n';
    // The opposite defect: the type byte is right, but 60 bytes end before the floats do, as those
    // run to byte 92. An importer that checked only the type would read past the end.
    ot_bytes shortrec(60, 0);
    shortrec[0] = 'S';
    for (ot_bytes *b : { &bad, &shortrec }) {
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        e.ext_buf = b->data();
        e.ext_nbytes = b->size();
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_tgc_import4(&in, &e, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(log.text, "rt_tgc_import4: defective record\n");
    }
}

TEST(TgcDescribe, TitleAloneUnlessVerboseAndZeroHIsNamed)
{
    TgcForm f(kCone);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    rt_tgc_describe(&s, &f.in, 0, 1.0);
    EXPECT_EQ(ot_vls(&s), "truncated general cone (TGC)\n");

    /* a length within 2^-23 of 3 prints as 3 */
    f.rec()->a[0] = 3.0 + 1e-9;
    // The added 1e-9 is far below 2^-23, about 1.2e-7, so A prints as a plain 3. Top is V + H,
    // here (1, 2, 7).
    rt_tgc_describe(&s, &f.in, 1, 1.0);
    std::string t = ot_vls(&s);
    // rfind with position 0 can match only at the very start, so this checks a prefix and the
    // t.find below covers the lines further on.
    EXPECT_EQ(t.rfind("truncated general cone (TGC)\n\tV (1, 2, 3)\n\tTop (1, 2, 7)\n"
                      "\tH (0, 0, 4) mag=4\n\tH direction cosines=(90, 90, 0)\n",
                      0),
              0u)
        << t;
    // A x B is along +z for these vectors, so its direction angles to x, y and z are 90, 90 and 0
    // degrees.
    EXPECT_NE(t.find("\tA (3, 0, 0) mag=3\n\tB (0, 3, 0) mag=3\n\tC (1, 0, 0) mag=1\n"
                     "\tD (0, 1.5, 0) mag=1.5\n\tAxB direction cosines=(90, 90, 0)\n"),
              std::string::npos)
        << t;

    KN_VSETALL(f.rec()->h, 0.0);
    // A zero H has no direction, so the message takes the place of the cosine line. The factor 10
    // shows that printed lengths are converted: A of 3 comes out as 30.
    rt_tgc_describe(&s, &f.in, 1, 10.0);
    t = ot_vls(&s);
    EXPECT_NE(t.find("\tH (0, 0, 0) mag=0\nH vector is zero!\n\tA (30, 0, 0) mag=30\n"),
              std::string::npos)
        << t;
}

TEST(TgcBox, ConeBoxHoldsTheEndParallelogramsAndCylinderBoxIsExact)
{
    TgcForm f(kCone);
    point_t mn, mx;
    ASSERT_EQ(rt_tgc_bbox(&f.in, &mn, &mx, nullptr), 0);
    // The base decides x and y: 1 - 2 to 1 + 2, and 2 - 3 to 2 + 3. The smaller top, 1 either side
    // in x and 1.5 in y, falls inside, and z runs from 3 to 3 + 4.
    EXPECT_EQ(mn[0], -1);
    EXPECT_EQ(mn[1], -1);
    EXPECT_EQ(mn[2], 3);
    EXPECT_EQ(mx[0], 3);
    EXPECT_EQ(mx[1], 5);
    EXPECT_EQ(mx[2], 7);

    /* a cylinder tilted 45 degrees about z: the parallelogram box is wider
     * than the ellipse's exact one, sqrt(4 c^2 + 9 c^2) with c = cos 45 */
    const double c = sqrt(0.5);
    // A is 2 long and B is 3 long, both turned 45 degrees in the xy plane, so neither lines up
    // with a box axis.
    const double tilt[18] = { 0,      0,     0, 0,     0,     5, 2 * c,  2 * c, 0,
                              -3 * c, 3 * c, 0, 2 * c, 2 * c, 0, -3 * c, 3 * c, 0 };
    TgcForm r(tilt, ID_REC);
    ASSERT_EQ(rt_rec_bbox(&r.in, &mn, &mx, nullptr), 0);
    // With c squared equal to 1/2 the half-width is sqrt(2 + 4.5), about 2.55.
    double h = sqrt(13.0 / 2.0);
    EXPECT_NEAR(mn[0], -h, 1e-12);
    EXPECT_NEAR(mx[0], h, 1e-12);
    EXPECT_NEAR(mn[1], -h, 1e-12);
    EXPECT_NEAR(mx[1], h, 1e-12);
    EXPECT_NEAR(mn[2], 0, 1e-12);
    EXPECT_NEAR(mx[2], 5, 1e-12);
    // The same record through the cone's box reaches the parallelogram corner A - B, at x = 2c +
    // 3c, about 3.54.
    ASSERT_EQ(rt_tgc_bbox(&r.in, &mn, &mx, nullptr), 0);
    EXPECT_NEAR(mx[0], 5 * c, 1e-12);

    /* a stored cylinder with a zero B still has a box */
    KN_VSETALL(r.rec()->b, 0.0);
    // D goes to zero with B so that both ends flatten to the segment from -A to A, whose reach in
    // x is 2c.
    KN_VSETALL(r.rec()->d, 0.0);
    ASSERT_EQ(rt_rec_bbox(&r.in, &mn, &mx, nullptr), 0);
    EXPECT_NEAR(mx[0], 2 * c, 1e-12);
}

/* Volume and area of a frustum of circular section by integration over
 * the height, independent of the closed forms. */
void integrate_frustum(double a, double c, double h, double *vol, double *area)
{
    const int n = 200000;
    // slant is the length along the side per unit of height. For radii 3 and 0 over height 4 it is
    // 5 / 4. h divides here, so it must not be zero.
    double v = 0, s = 0, slant = sqrt((a - c) * (a - c) + h * h) / h;
    for (int i = 0; i < n; i++) {
        // z is the fraction of the height at the middle of slice i, not a length, so each slice is
        // h / n thick. The radius runs from a at the base to c at the top.
        double z = (i + 0.5) / n, r = a + z * (c - a);
        v += M_PI * r * r * h / n;
        s += 2 * M_PI * r * slant * h / n;
    }
    *vol = v;
    *area = s + M_PI * (a * a + c * c);
}

TEST(TgcMeasures, CircularConesAndCylindersMatchIntegration)
{
    struct Case {
        const char *what;
        double a, c, h;
    } cases[] = {
        { "cylinder", 2, 2, 5 },
        { "apex on top", 3, 0, 4 },
        { "frustum", 3, 1, 2 },
        { "widening frustum", 1, 2.5, 3 },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The base is at the origin with H along z, so cent[2] is directly the height of the
        // centroid. Equal lengths in A and B, and in C and D, keep every section a circle.
        const double vals[18] = { 0, 0, 0, 0, 0, k.h, k.a, 0, 0, 0, k.a, 0, k.c, 0, 0, 0, k.c, 0 };
        TgcForm f(vals);
        double vol = 0, area = 0, ivol, iarea;
        point_t cent;
        rt_tgc_volume(&vol, &f.in);
        rt_tgc_surf_area(&area, &f.in);
        rt_tgc_centroid(&cent, &f.in);
        integrate_frustum(k.a, k.c, k.h, &ivol, &iarea);
        EXPECT_NEAR(vol, ivol, 1e-6 * ivol);
        EXPECT_NEAR(area, iarea, 1e-6 * iarea);
        /* centroid height: the first moment over the volume */
        double m = 0;
        for (int i = 0; i < 100000; i++) {
            double z = (i + 0.5) / 100000, r = k.a + z * (k.c - k.a);
            // Each slab adds its height z * h times its volume, pi r^2 h / n.
            m += z * k.h * M_PI * r * r * k.h / 100000;
        }
        // The moment is divided by the integrated volume, not by the one from rt_tgc_volume, so an
        // error there cannot cancel out.
        EXPECT_NEAR(cent[2], m / ivol, 1e-6);
        EXPECT_EQ(cent[0], 0);
    }
    /* the closed forms of the apex cone */
    const double cone[18] = { 0, 0, 0, 0, 0, 4, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0 };
    // Radius 3 and height 4 give a slant side of 5, hence volume 12 pi, area 15 pi for the side
    // plus 9 pi for the base, and a centroid a quarter of the way up, at 1.
    TgcForm f(cone);
    double vol, area;
    point_t cent;
    rt_tgc_volume(&vol, &f.in);
    rt_tgc_surf_area(&area, &f.in);
    rt_tgc_centroid(&cent, &f.in);
    EXPECT_DOUBLE_EQ(vol, M_PI * 4 * 9 / 3);
    EXPECT_DOUBLE_EQ(area, M_PI * (5 * 3 + 9));
    EXPECT_DOUBLE_EQ(cent[2], 1.0);
}

TEST(TgcMeasures, EllipticalCylinderAndGeneralCone)
{
    /* an elliptical cylinder: pi h a b; its area by the perimeter series */
    const double ecyl[18] = { 0, 0, 0, 0, 0, 2, 3, 0, 0, 0, 1, 0, 3, 0, 0, 0, 1, 0 };
    TgcForm e(ecyl);
    double vol = 0, area = 0;
    rt_tgc_volume(&vol, &e.in);
    rt_tgc_surf_area(&area, &e.in);
    EXPECT_DOUBLE_EQ(vol, M_PI * 2 * 3);
    double perim = 0;
    for (int i = 0; i < 200000; i++) {
        double t = 2 * M_PI * (i + 0.5) / 200000;
        // This sums the speed of the point (3 cos t, sin t) over one turn, which gives the
        // perimeter of the ellipse.
        perim += sqrt(9 * sin(t) * sin(t) + cos(t) * cos(t)) * 2 * M_PI / 200000;
    }
    // The side is the perimeter times the height 2, and each of the two ends adds pi * 3 * 1.
    EXPECT_NEAR(area, perim * 2 + 2 * M_PI * 3, 1e-4);

    /* nearly circular: close to 2 pi a (h + a) */
    const double near[18] = { 0, 0, 0, 0, 0, 2, 1 + 1e-9, 0, 0, 0, 1, 0, 1 + 1e-9, 0, 0, 0, 1, 0 };
    TgcForm n(near);
    rt_tgc_surf_area(&area, &n.in);
    EXPECT_NEAR(area, 2 * M_PI * 3, 1e-7);

    /* a general elliptical cone: the volume formula, no area or centroid */
    TgcForm g(kCone);
    rt_tgc_volume(&vol, &g.in);
    // The formula is pi h (ab + cd + sqrt(ab cd)) / 3. Here ab is 6, cd is 1.5 and the root is 3,
    // which makes 14 pi.
    EXPECT_DOUBLE_EQ(vol, M_PI * 4 * (6 + 1.5 + sqrt(9.0)) / 3);
    kt::LogCapture log;
    // The outputs start at values no measure would give, so a write to them would show. For a
    // shape they cannot handle, both functions must log one line and leave the result alone.
    area = -7;
    point_t cent = { -1, -2, -3 };
    rt_tgc_surf_area(&area, &g.in);
    rt_tgc_centroid(&cent, &g.in);
    EXPECT_EQ(area, -7);
    EXPECT_EQ(cent[0], -1);
    EXPECT_EQ(log.text, "rt_tgc_surf_area(): cannot find surface area\n"
                        "rt_tgc_centroid(): cannot find centroid\n");
}

TEST(TgcRows, ConeAndCylinderShareStorageButNotTheirRaySlots)
{
    const struct rt_functab &t = OBJ[ID_TGC], &r = OBJ[ID_REC];
    EXPECT_EQ(t.ft_import5, r.ft_import5);
    EXPECT_EQ(t.ft_export4, r.ft_export4);
    EXPECT_EQ(t.ft_describe, r.ft_describe);
    EXPECT_EQ(t.ft_volume, r.ft_volume);
    EXPECT_EQ(t.ft_internal_size, sizeof(struct rt_tgc_internal));
    EXPECT_EQ(r.ft_internal_size, sizeof(struct rt_tgc_internal));
    for (const struct rt_functab *f : { &t, &r }) {
        EXPECT_NE(f->ft_prep, nullptr);
        EXPECT_NE(f->ft_vshot, nullptr);
        EXPECT_EQ(f->ft_plot, rt_tgc_plot); /* one wireframe for both rows */
        EXPECT_EQ(f->ft_adaptive_plot, rt_tgc_adaptive_plot);
        EXPECT_EQ(f->ft_tessellate, rt_tgc_tess); /* one tessellation for both rows */
        EXPECT_EQ(f->ft_classify, nullptr);
    }
    // These slots have to differ because the cylinder has its own ray and box code, such as the
    // exact box of rt_rec_bbox, although its record is the cone's.
    EXPECT_NE(t.ft_shot, r.ft_shot);
    EXPECT_NE(t.ft_bbox, r.ft_bbox);
    EXPECT_NE(t.ft_params, r.ft_params);
    const struct rt_functab &a = OBJ[ID_ARB8];
    // A row with a classifier shows that the null slots above belong to the cone and cylinder rows
    // and are not the state of the whole table.
    EXPECT_NE(a.ft_classify, nullptr);
    EXPECT_NE(a.ft_volume, nullptr);
    EXPECT_EQ(a.ft_internal_size, 200u);
}

TEST(TgcRows, GenericTextSlotsWorkThroughTheSharedTable)
{
    TgcForm f(kCone, ID_REC);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_REC].ft_get(&s, &f.in, "H"), 0);
    EXPECT_EQ(ot_vls(&s), "0 0 4");
    // The arguments come in pairs of a name and a value, and the three components travel as one
    // string, hence the count of 2 below.
    const char *argv[] = { "D", "0 2 0" };
    ASSERT_EQ(OBJ[ID_REC].ft_adjust(&s, &f.in, 2, argv), 0);
    ku_vls_free(&s);
    // kCone stores 1.5 here, so 2.0 proves that the adjust reached the wrapped record.
    EXPECT_EQ(f.rec()->d[1], 2.0);
    EXPECT_EQ(OBJ[ID_TGC].ft_parsetab, OBJ[ID_REC].ft_parsetab);
}

} // namespace
