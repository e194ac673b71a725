/*
 * cline_test.cpp: the line element: both stored forms against byte
 * layouts written out by hand and round trips bit for bit, the refusals
 * of defective bodies, describe and the text slots; rays by the element's
 * own closest-approach rules (and, for rays meeting the axis at right
 * angles, against a true cylinder); the wireframe's counts and radii; the
 * tessellation's counts, closed outward shell and polygon volume; and the
 * conversion into a two-point pipe.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/cline_ray.h"
#include "virer/primitives/pipe.h"
#include "virer/rt_ray.h"
#include "kt_fatal.h"
#include "pipe_test_util.h"
#include "plot_test_util.h"
#include "prim_ray_test_util.h"
#include "shell_check.h"

namespace {

// Takes V, H, radius and thickness in that order. The record is zeroed first, so bytes that no
// assignment reaches, padding included, hold zero when later code copies the record as raw memory.
struct rt_cline_internal cline(double vx, double vy, double vz, double hx, double hy, double hz,
                               double r, double t)
{
    struct rt_cline_internal c;
    memset(&c, 0, sizeof(c));
    c.magic = RT_CLINE_INTERNAL_MAGIC;
    KN_VSET(c.v, vx, vy, vz);
    KN_VSET(c.h, hx, hy, hz);
    c.radius = r;
    c.thickness = t;
    return c;
}

/* An internal form holding a copy of c. */
struct Form {
    struct rt_db_internal in;
    // The copy goes on the ku_malloc heap because the destructor gives the whole internal form to
    // rt_db_free_internal. Type and method table are set to match the record, so the form can be
    // passed straight to the functions of the OBJ table.
    explicit Form(const struct rt_cline_internal &c)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_CLINE;
        in.idb_meth = &OBJ[ID_CLINE];
        void *rec = ku_malloc(sizeof(c), "test cline");
        memcpy(rec, &c, sizeof(c));
        in.idb_ptr = rec;
    }
    ~Form()
    {
        // A form whose record is already gone has a null pointer and is left alone.
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
    // The pointer is borrowed from the form: a test can watch the record change in place through
    // it, but must not use it once the form is destroyed.
    struct rt_cline_internal *rec()
    {
        return (struct rt_cline_internal *)in.idb_ptr;
    }
    // A copied form would share idb_ptr, and both destructors would then free the same record.
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;
};

// V is (1.25, -0.0, 3e-300), H is (-7.5, 1e10, 0.1), radius 2.5, thickness -1.5. The values show
// up loss in storage: -0.0 differs from 0.0 only in its sign bit, 3e-300 is far below the range of
// a float, and 0.1 has no exact binary form.
const struct rt_cline_internal kOdd = cline(1.25, -0.0, 3e-300, -7.5, 1e10, 0.1, 2.5, -1.5);

// Decodes one big-endian double, so b must have eight readable bytes. Working from a byte pointer
// allows offsets such as 18, which is not a multiple of eight.
double be_double(const uint8_t *b)
{
    double d;
    ku_cv_ntohd(&d, b, 1);
    return d;
}

// Compares the stored bytes rather than the values, because == would accept 0.0 where -0.0 is
// wanted and would reject a NaN that came back unchanged.
bool same_bits(double a, double b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// Magic numbers are not compared; only the eight doubles that the stored forms carry count.
void expect_same(const struct rt_cline_internal *a, const struct rt_cline_internal *b)
{
    for (int k = 0; k < 3; k++) {
        EXPECT_TRUE(same_bits(a->v[k], b->v[k])) << k;
        EXPECT_TRUE(same_bits(a->h[k], b->h[k])) << k;
    }
    EXPECT_TRUE(same_bits(a->radius, b->radius));
    EXPECT_TRUE(same_bits(a->thickness, b->thickness));
}

TEST(ClineStore, Version4GranuleByHandAndBack)
{
    Form f(kOdd);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // The scale of 1.0 matters: any other factor would change the bits that are compared below.
    ASSERT_EQ(OBJ[ID_CLINE].ft_export4(&ext, &f.in, 1.0, nullptr, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 128u);
    const uint8_t *b = ext.ext_buf;
    EXPECT_EQ(b[0], 'c');
    // The identifying letter is followed by 17 zero bytes, which puts the first double at offset
    // 18.
    for (int i = 1; i < 18; i++)
        EXPECT_EQ(b[i], 0) << i;
    // Stored order in this form is V, H, radius, thickness, the same as the arguments of cline().
    const double want[8] = { 1.25, -0.0, 3e-300, -7.5, 1e10, 0.1, 2.5, -1.5 };
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(same_bits(be_double(b + 18 + 8 * i), want[i])) << i;
    // The eight doubles end at 18 + 8 * 8 = 82, and the rest of the 128 bytes must be zero rather
    // than leftover memory.
    for (int i = 82; i < 128; i++)
        EXPECT_EQ(b[i], 0) << i;
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    // A null matrix stands for no transformation, so the values must come back with identical
    // bits.
    ASSERT_EQ(OBJ[ID_CLINE].ft_import4(&back, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_CLINE);
    expect_same((const struct rt_cline_internal *)back.idb_ptr, &kOdd);
    // The imported record and the external buffer are separate allocations, and each needs its own
    // release.
    rt_db_free_internal(&back);
    ku_free_external(&ext);
}

TEST(ClineStore, Version5BodyByHandAndBack)
{
    Form f(kOdd);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_CLINE].ft_export5(&ext, &f.in, 1.0, nullptr, nullptr), 0);
    // Eight doubles and nothing else: this form has no identifying byte, so its length is all the
    // importer can check.
    ASSERT_EQ(ext.ext_nbytes, 64u);
    /* thickness, radius, V, H */
    const double want[8] = { -1.5, 2.5, 1.25, -0.0, 3e-300, -7.5, 1e10, 0.1 };
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(same_bits(be_double(ext.ext_buf + 8 * i), want[i])) << i;
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    ASSERT_EQ(OBJ[ID_CLINE].ft_import5(&back, &ext, nullptr, nullptr, nullptr), 0);
    expect_same((const struct rt_cline_internal *)back.idb_ptr, &kOdd);
    rt_db_free_internal(&back);
    ku_free_external(&ext);
}

// Export applies the unit factor and import applies the matrix, so V is scaled before it is moved:
// 1 * 2 + 1 = 3, 1 * 2 + 2 = 4 and 1 * 2 + 3 = 5.
TEST(ClineStore, MatrixMovesOnlyTheStartAndUnitsScale)
{
    Form f(cline(1, 1, 1, 0, 0, 10, 2, 0.5));
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_CLINE].ft_export5(&ext, &f.in, 2.0, nullptr, nullptr), 0);
    mat_t m;
    KN_MAT_IDN(m);
    // Elements 3, 7 and 11 are the translation column of the row-major matrix.
    m[3] = 1;
    m[7] = 2;
    m[11] = 3;
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    ASSERT_EQ(OBJ[ID_CLINE].ft_import5(&back, &ext, m, nullptr, nullptr), 0);
    const struct rt_cline_internal *c = (const struct rt_cline_internal *)back.idb_ptr;
    EXPECT_DOUBLE_EQ(c->v[0], 3);
    EXPECT_DOUBLE_EQ(c->v[1], 4);
    EXPECT_DOUBLE_EQ(c->v[2], 5);
    // H is a direction with length, so the translation must not touch it: 10 * 2 = 20, where
    // treating it as a point would give 23. Radius and thickness take the unit factor only.
    EXPECT_DOUBLE_EQ(c->h[2], 20);
    EXPECT_DOUBLE_EQ(c->radius, 4);
    EXPECT_DOUBLE_EQ(c->thickness, 1);
    rt_db_free_internal(&back);
    ku_free_external(&ext);
}

TEST(ClineStore, DefectiveBodiesAreRefusedWithAMessage)
{
    uint8_t buf[200];
    memset(buf, 0, sizeof(buf));
    // The version picks the importer. For version 4 the first row has the right length but a wrong
    // letter, and the next two the right letter but a wrong length, so each check is tried alone.
    // The version 5 rows lie one byte either side of 64, and at zero.
    struct Case {
        int version;
        size_t len;
        uint8_t first;
        const char *msg;
    } cases[] = {
        { 4, 128, 'x', "rt_cline_import4: defective record\n" },
        { 4, 127, 'c', "rt_cline_import4: defective record\n" },
        { 4, 0, 'c', "rt_cline_import4: defective record\n" },
        { 5, 63, 0, "rt_cline_import5: body of 63 bytes, expected 64\n" },
        { 5, 65, 0, "rt_cline_import5: body of 65 bytes, expected 64\n" },
        { 5, 0, 0, "rt_cline_import5: body of 0 bytes, expected 64\n" },
    };
    for (const Case &c : cases) {
        kt::LogCapture log;
        // The block has exactly the stated length, so a read beyond it leaves the allocation. One
        // byte is the minimum because body[0] is written even when the length is 0.
        uint8_t *body = (uint8_t *)ku_malloc(c.len ? c.len : 1, "test body");
        memset(body, 0, c.len ? c.len : 1);
        body[0] = c.first;
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = body;
        ext.ext_nbytes = c.len;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        int r = 0;
        // A bad body must be reported through the return code; a fatal error would count as a
        // failure here.
        EXPECT_FALSE(kt::raises_fatal([&] {
            r = c.version == 4 ? OBJ[ID_CLINE].ft_import4(&in, &ext, nullptr, nullptr, nullptr)
                               : OBJ[ID_CLINE].ft_import5(&in, &ext, nullptr, nullptr, nullptr);
        }));
        EXPECT_EQ(r, RT_CLINE_BAD);
        // A refused import leaves no record behind, so there is nothing to free through the
        // internal form.
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(log.text, c.msg);
        ku_free(body, "test body");
    }
    /* export of another type */
    Form f(kOdd);
    // Only the type label is changed, and the exporters are called by name, since the table entry
    // for a pipe would lead to other functions.
    f.in.idb_type = ID_PIPE;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_cline_export5(&ext, &f.in, 1.0, nullptr, nullptr), RT_CLINE_BAD);
    EXPECT_EQ(rt_cline_export4(&ext, &f.in, 1.0, nullptr, nullptr), RT_CLINE_BAD);
    // The label is put back so that type and record agree again when the form's destructor frees
    // them.
    f.in.idb_type = ID_CLINE;
}

TEST(ClineText, DescribeGetAdjustForm)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    Form plate(cline(1, 2, 3, 0, 0, 25.4, 2.54, 0.254));
    // The last argument converts lengths for display, here from millimetres to inches: radius 2.54
    // / 25.4 = 0.1 and thickness 0.254 / 25.4 = 0.01.
    OBJ[ID_CLINE].ft_describe(&s, &plate.in, 1, 1 / 25.4);
    EXPECT_STREQ(ku_vls_addr(&s), "cline solid (CLINE)\n\tV (0.0393701 0.0787402 0.11811)\n\tH "
                                  "(0 0 1)\n\tradius 0.1\n\tplate mode thickness 0.01");
    ku_vls_trunc(&s, 0);
    // Thickness 0 selects the volume mode wording, which ends in a newline, whereas the plate mode
    // text does not.
    Form vol(cline(0, 0, 0, 0, 0, 100, 10, 0));
    OBJ[ID_CLINE].ft_describe(&s, &vol.in, 1, 1.0);
    EXPECT_STREQ(ku_vls_addr(&s),
                 "cline solid (CLINE)\n\tV (0 0 0)\n\tH (0 0 100)\n\tradius 10\n\tVolume mode\n");
    ku_vls_trunc(&s, 0);
    // With verbosity 0 only the title line is written.
    OBJ[ID_CLINE].ft_describe(&s, &vol.in, 0, 1.0);
    EXPECT_STREQ(ku_vls_addr(&s), "cline solid (CLINE)\n");

    // Leftover text is planted on purpose: a get of the whole element has to replace it, not
    // append to it.
    ku_vls_strcpy(&s, "old text");
    EXPECT_EQ(OBJ[ID_CLINE].ft_get(&s, &vol.in, nullptr), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "cline V {0 0 0} H {0 0 100} R 10 T 0");
    ku_vls_trunc(&s, 0);
    EXPECT_EQ(OBJ[ID_CLINE].ft_get(&s, &vol.in, "T"), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "0");
    ku_vls_trunc(&s, 0);
    EXPECT_EQ(OBJ[ID_CLINE].ft_get(&s, &plate.in, "H"), 0);
    // Numbers are printed to 25 significant digits, more than the 17 needed to read the same
    // double back, so 25.4 appears as its nearest binary value.
    EXPECT_STREQ(ku_vls_addr(&s), "0 0 25.39999999999999857891453");
    ku_vls_trunc(&s, 0);
    // An unknown attribute returns 1 and puts its message in the same string that would have held
    // the value.
    EXPECT_EQ(OBJ[ID_CLINE].ft_get(&s, &vol.in, "Q"), 1);
    EXPECT_STREQ(ku_vls_addr(&s), "ERROR: unrecognized attribute, must be V, H, R, or T!!!");

    struct rt_cline_internal *c = vol.rec();
    ku_vls_trunc(&s, 0);
    // Too few numbers make the call fail, yet the ones that were read are already stored: V starts
    // at (0, 0, 0) and has x = 1 and y = 2 afterwards. A failed adjust is therefore not a
    // rollback.
    const char *a1[] = { "V", "1 2" };
    EXPECT_EQ(OBJ[ID_CLINE].ft_adjust(&s, &vol.in, 2, a1), 1);
    EXPECT_STREQ(ku_vls_addr(&s), "ERROR: Incorrect number of coordinates for vector\n");
    EXPECT_EQ(c->v[0], 1);
    EXPECT_EQ(c->v[1], 2);
    ku_vls_trunc(&s, 0);
    const char *a2[] = { "H", "1 2" };
    EXPECT_EQ(OBJ[ID_CLINE].ft_adjust(&s, &vol.in, 2, a2), 1);
    EXPECT_STREQ(ku_vls_addr(&s), "ERROR: Incorrect number of coordinates for point\n");
    ku_vls_trunc(&s, 0);
    // Four name and value pairs make the count of 8. The surplus 7 is ignored, the unknown X is
    // skipped along with its value, and the pairs after it still take effect.
    const char *a3[] = { "V", "4 5 6 7", "X", "9", "R", "3.5", "T", "0.5" };
    EXPECT_EQ(OBJ[ID_CLINE].ft_adjust(&s, &vol.in, 8, a3), 0);
    EXPECT_EQ(c->v[0], 4);
    EXPECT_EQ(c->v[2], 6);
    EXPECT_EQ(c->radius, 3.5);
    EXPECT_EQ(c->thickness, 0.5);
    EXPECT_STREQ(ku_vls_addr(&s), "");

    ku_vls_trunc(&s, 0);
    EXPECT_EQ(OBJ[ID_CLINE].ft_form(&s, &OBJ[ID_CLINE]), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "V {%f %f %f} H {%f %f %f} R %f T %f");
    ku_vls_free(&s);
}

/* The element of the ray cases: V 0, H (0, 0, 100), radius 10. */
struct Shot {
    PrimSolid s;
    PrimShot shot;
    // The cast to a const reference gives the temporary from cline() an address. The temporary is
    // gone once s has been constructed, so that pointer is good for the constructor call only.
    explicit Shot(double thickness)
        : s(ID_CLINE, &(const struct rt_cline_internal &)cline(0, 0, 0, 0, 0, 100, 10, thickness),
            sizeof(struct rt_cline_internal))
    {
        // Prep has to come before any shot, so it is done here once for all rays of a test.
        EXPECT_EQ(s.prep(), 0);
    }
    /* [in, out, in normal . dir sign, ...] of each segment */
    std::vector<std::pair<double, double>> segs(const double p[3], const double d[3],
                                                std::vector<struct hit> *hits = nullptr)
    {
        // Returns one (entry, exit) distance pair per segment. If hits is given, the entry and
        // exit hits are appended to it alternately, so a caller who reuses the vector must clear
        // it first.
        shot.aim(p, d);
        std::vector<std::pair<double, double>> out;
        for (struct seg *sp : shot.shoot(s)) {
            out.push_back({ sp->seg_in.hit_dist, sp->seg_out.hit_dist });
            if (hits) {
                // The normals are computed before the hits are copied out; copies made earlier
                // would lack them.
                s.norm(&sp->seg_in, &shot.ap.a_ray);
                s.norm(&sp->seg_out, &shot.ap.a_ray);
                hits->push_back(sp->seg_in);
                hits->push_back(sp->seg_out);
            }
        }
        return out;
    }
};

// The sign is part of the check: a normal that points inward fails even if it lies along the right
// line.
void expect_normal(const struct hit &h, double x, double y, double z)
{
    EXPECT_NEAR(h.hit_normal[0], x, 1e-12);
    EXPECT_NEAR(h.hit_normal[1], y, 1e-12);
    EXPECT_NEAR(h.hit_normal[2], z, 1e-12);
}

TEST(ClineRay, VolumeModeAcrossTheAxis)
{
    Shot e(0);
    const double p[3] = { -50, 0, 50 }, d[3] = { 1, 0, 0 };
    std::vector<struct hit> h;
    auto segs = e.segs(p, d, &h);
    ASSERT_EQ(segs.size(), 1u);
    // The ray starts 50 from the axis and the radius is 10, giving 50 - 10 = 40 and 50 + 10 = 60.
    EXPECT_NEAR(segs[0].first, 40, 1e-12);
    EXPECT_NEAR(segs[0].second, 60, 1e-12);
    expect_normal(h[0], -1, 0, 0);
    expect_normal(h[1], 1, 0, 0);
    // The surface number tells entry from exit by its sign.
    EXPECT_EQ(h[0].hit_surfno, 2);
    EXPECT_EQ(h[1].hit_surfno, -2);
    EXPECT_NEAR(h[0].hit_point[0], -10, 1e-12);
    /* off the axis by 5: the chord of a true cylinder, normals still across */
    const double p5[3] = { -50, 5, 50 };
    h.clear();
    segs = e.segs(p5, d, &h);
    ASSERT_EQ(segs.size(), 1u);
    // Half the chord is sqrt(10 * 10 - 5 * 5) = 8.66, so the ray is inside from about 41.34 to
    // 58.66.
    EXPECT_NEAR(segs[0].first, 50 - sqrt(75.0), 1e-12);
    EXPECT_NEAR(segs[0].second, 50 + sqrt(75.0), 1e-12);
    // A true cylinder would have the entry normal (-0.866, 0.5, 0) here. The element instead gives
    // the direction straight across the axis, without regard to the offset.
    expect_normal(h[0], -1, 0, 0);
    expect_normal(h[1], 1, 0, 0);
}

TEST(ClineRay, PlateModeGivesTwoPlates)
{
    Shot e(2);
    const double p[3] = { -50, 0, 50 }, d[3] = { 1, 0, 0 };
    int result = 0;
    e.shot.aim(p, d);
    // Called directly rather than through segs() because the return value of the shot is wanted as
    // well.
    auto segs = e.shot.shoot(e.s, &result);
    EXPECT_EQ(result, 2);
    ASSERT_EQ(segs.size(), 2u);
    // Thickness 2 leaves a bore of radius 8, so the walls span 50 - 10 to 50 - 8 and 50 + 8 to 50
    // + 10, nearest first.
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 40, 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 42, 1e-12);
    EXPECT_NEAR(segs[1]->seg_in.hit_dist, 58, 1e-12);
    EXPECT_NEAR(segs[1]->seg_out.hit_dist, 60, 1e-12);
}

TEST(ClineRay, SlantedRaysFollowTheElementsRules)
{
    Shot e(0);
    /* 45 degrees through (0, 0, 50): half chord 10 / sin 45 */
    const double d[3] = { M_SQRT1_2, 0, M_SQRT1_2 };
    // The start is 100 back along the ray from (0, 0, 50), so the axis is met at distance 100 and
    // the half chord of 14.14 lies evenly on both sides.
    double p[3] = { -100 * M_SQRT1_2, 0, 50 - 100 * M_SQRT1_2 };
    auto segs = e.segs(p, d);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].first, 100 - 10 * M_SQRT2, 1e-9);
    EXPECT_NEAR(segs[0].second, 100 + 10 * M_SQRT2, 1e-9);
    /* crossing the axis at z = 95: the exit is held to the projected end,
     * (V + H - P).d + radius */
    p[2] = 95 - 100 * M_SQRT1_2;
    segs = e.segs(p, d);
    ASSERT_EQ(segs.size(), 1u);
    // With p[2] = 24.29 this is 53.54 + 50 + 10 = 113.54, a little short of the 114.14 that the
    // full chord would reach, so the limit does take effect.
    double hi = (100 - p[2]) * M_SQRT1_2 - p[0] * M_SQRT1_2 + 10;
    EXPECT_NEAR(segs[0].second, hi, 1e-9);
    EXPECT_LT(segs[0].second, 100 + 10 * M_SQRT2);
    /* crossing beyond the end (s > 1): no segment although it clips the rim */
    p[2] = 101 - 100 * M_SQRT1_2;
    // At x = -10 this ray is at z = 91, where a true cylinder would be hit. The rule looks only at
    // where the axis is approached, s = 101 / 100, and rejects it.
    EXPECT_TRUE(e.segs(p, d).empty());
    /* along the axis, and within 0.001 of it */
    const double pa[3] = { 0, 0, -50 }, da[3] = { 0, 0, 1 };
    EXPECT_TRUE(e.segs(pa, da).empty());
    const double dn[3] = { sin(0.04), 0, cos(0.04) }; /* |c| = 0.9992 */
    EXPECT_TRUE(e.segs(pa, dn).empty());
    /* beyond the radius */
    const double pf[3] = { -50, 10.5, 50 }, dx[3] = { 1, 0, 0 };
    EXPECT_TRUE(e.segs(pf, dx).empty());
}

// The fixed seed makes the 200 rays the same on every run, so a failure can be repeated.
TEST(ClineRay, PerpendicularRaysMatchATrueCylinder)
{
    Shot e(0);
    uint64_t seed = 41;
    for (int i = 0; i < 200; i++) {
        // Offsets up to 9.9 stay clear of grazing rays: the shortest chord is 2 * sqrt(100 -
        // 98.01) = 2.82.
        double ang = prim_rand(&seed, 0, 2 * M_PI), off = prim_rand(&seed, -9.9, 9.9);
        double z = prim_rand(&seed, 1, 99);
        const double d[3] = { cos(ang), sin(ang), 0 };
        // The start is 60 back along the ray and then off to the side, at right angles to it, so
        // off is exactly the distance between ray and axis.
        const double p[3] = { -60 * d[0] - off * d[1], -60 * d[1] + off * d[0], z };
        // The ends need no test because z stays between 1 and 99 along the whole ray.
        auto inside = [](const double *q) { return q[0] * q[0] + q[1] * q[1] < 100; };
        auto want = prim_transitions(inside, p, d, 0, 120, 0.5);
        auto segs = e.segs(p, d);
        ASSERT_EQ(segs.size(), 1u);
        ASSERT_EQ(want.size(), 2u);
        EXPECT_NEAR(segs[0].first, want[0], 1e-9);
        EXPECT_NEAR(segs[0].second, want[1], 1e-9);
    }
}

TEST(ClineRay, PrepBoundsAndRefusesAShortAxis)
{
    PrimSolid s(ID_CLINE, &(const struct rt_cline_internal &)cline(1, 2, 3, 0, 0, 100, 10, 0),
                sizeof(struct rt_cline_internal));
    ASSERT_EQ(s.prep(), 0);
    // The centre is halfway along the axis, 3 + 100 / 2 = 53, and the sphere reaches the rim: half
    // length 50 and radius 10 give sqrt(2600).
    EXPECT_DOUBLE_EQ(s.st.st_center[2], 53);
    EXPECT_DOUBLE_EQ(s.st.st_bradius, sqrt(100.0 + 2500.0));
    EXPECT_DOUBLE_EQ(s.st.st_min[0], -9);
    // The box is widened by the radius along the axis too: 3 + 100 + 10 = 113, not 103.
    EXPECT_DOUBLE_EQ(s.st.st_max[2], 113);
    {
        /* an axis whose length overflows (found by fuzzing): no shot may
         * hand the closest-approach routine a direction of no length */
        kt::LogCapture log;
        // Each component is finite, but the square of 2.76e154 is about 7.6e308, above the largest
        // double, so the computed length becomes infinite.
        PrimSolid z(ID_CLINE,
                    &(const struct rt_cline_internal &)cline(0, 0, 0, 0, 2.763396351185923e+154,
                                                             100, 10, 2),
                    sizeof(struct rt_cline_internal));
        EXPECT_NE(z.prep(), 0);
        EXPECT_NE(log.text.find("too large"), std::string::npos) << log.text;
    }
    // An axis of no length and one that is merely too short must both be refused by return code
    // and message, without a fatal error.
    for (double len : { 0.0, 1e-5 }) {
        kt::LogCapture log;
        PrimSolid z(ID_CLINE, &(const struct rt_cline_internal &)cline(0, 0, 0, 0, 0, len, 10, 0),
                    sizeof(struct rt_cline_internal));
        int r = 0;
        EXPECT_FALSE(kt::raises_fatal([&] { r = z.prep(); }));
        EXPECT_NE(r, 0);
        EXPECT_NE(log.text.find("axis of length"), std::string::npos) << log.text;
    }
}

TEST(ClinePlot, CirclesAndLinesOfTheRadii)
{
    // A plate draws the same set of strokes again for its inner radius, which doubles both counts.
    // At thickness 10 the inner radius is 0 and the second set is left out.
    struct Case {
        double t;
        int moves, draws;
    } cases[] = { { 0, 6, 36 }, { 2, 12, 72 }, { 10, 6, 36 } };
    for (const Case &c : cases) {
        Form f(cline(0, 0, 0, 0, 0, 100, 10, c.t));
        pt::List l;
        ASSERT_EQ(OBJ[ID_CLINE].ft_plot(&l.head, &f.in, nullptr, nullptr, nullptr), 0);
        auto cmds = l.cmds();
        EXPECT_EQ(pt::count_moves(cmds), c.moves) << c.t;
        EXPECT_EQ((int)cmds.size() - pt::count_moves(cmds), c.draws) << c.t;
        for (size_t i = 0; i < cmds.size(); i++) {
            double rho = hypot(cmds[i].p[0], cmds[i].p[1]);
            // In plate mode the outer set comes first, so the first half of the commands lies at
            // radius 10 and the second half at 10 - 2 = 8. With one set, every point is an outer
            // one.
            bool outer = i < cmds.size() / (c.moves == 12 ? 2 : 1);
            EXPECT_NEAR(rho, outer ? 10 : 8, 1e-5) << i;
            // Strokes start and stop only on the two end planes, with no points in between.
            EXPECT_TRUE(cmds[i].p[2] == 0 || fabs(cmds[i].p[2] - 100) < 1e-12);
        }
    }
}

TEST(ClineTess, CountsClosedShellAndPolygonVolume)
{
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    // n is the number of sides of the ring, and faces is 4 * n for a solid rod and 8 * n for a
    // bored one. A side strays 10 * (1 - cos(pi / n)) from the circle: 0.76 for 8 sides, too much
    // for a tolerance of 0.1, but 0.086 for 24.
    struct Case {
        double t;
        struct kg_tess_tol ttol;
        int n, faces;
    } cases[] = {
        { 0, shell_check::ttol_of(0, 0, 0), 8, 32 },
        { 2, shell_check::ttol_of(0, 0, 0), 8, 64 },
        { 10, shell_check::ttol_of(0, 0, 0), 8, 32 }, /* thickness = radius: solid */
        { 0, shell_check::ttol_of(0.1, 0, 0), 24, 96 },
        { 0, shell_check::ttol_of(0, 0.01, 0), 24, 96 },
        { 0, shell_check::ttol_of(0, 0, M_PI / 8), 8, 32 },
    };
    for (const Case &c : cases) {
        struct rt_cline_internal rec = cline(0, 0, 0, 0, 0, 100, 10, c.t);
        shell_check::TessRun run(ID_CLINE, &rec, sizeof(rec), c.ttol, tol);
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(run.sh.faces(), c.faces) << c.n;
        // The fault helpers return an empty string when they find nothing, so a failure prints the
        // fault itself.
        EXPECT_EQ(shell_check::closed_fault(run.sh), "") << c.n;
        EXPECT_EQ(shell_check::plane_fault(run.sh, 1e-9), "") << c.n;
        // There is a bore only for a thickness strictly between 0 and the radius; otherwise the
        // rod counts as solid.
        double rin = c.t > 0 && c.t < 10 ? 10 - c.t : 0;
        // Length times the area of a regular n-gon, n / 2 * r * r * sin(2 * pi / n), outer less
        // inner. For 8 sides that is 28284.27 solid, and with a bore of radius 8 it is 0.36 of
        // that, 10182.34.
        double want = 100 * c.n / 2.0 * (100 - rin * rin) * sin(2 * M_PI / c.n);
        EXPECT_NEAR((double)shell_check::volume(run.sh), want, 1e-7) << c.n;
    }
    struct rt_cline_internal rod = cline(0, 0, 0, 0, 0, 100, 10, 0);
    shell_check::TessRun run(ID_CLINE, &rod, sizeof(rod), shell_check::ttol_of(0, 0, 0), tol);
    // A figure written out by hand, so that this check does not depend on the formula above. The
    // round cylinder would hold 31415.93.
    EXPECT_NEAR((double)shell_check::volume(run.sh), 28284.27, 0.01);
}

TEST(ClineTess, UnbuildableElementsFailWithoutFatalError)
{
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct Case {
        struct rt_cline_internal rec;
        const char *msg;
    } cases[] = {
        { cline(0, 0, 0, 0, 0, 0, 10, 0), "within the distance tolerance" },
        { cline(0, 0, 0, 0, 0, 100, 0, 0), "within the distance tolerance" },
        { cline(0, 0, 0, 0, 0, 100, NAN, 0), "not finite" },
        /* found by fuzzing: a radius whose ring cannot be resolved */
        { cline(4.585e-320, 5.486124068793689e+303, 5.4707704e-315, 0, 7.06200199233243e-310, 0, 0,
                100),
          "within the distance tolerance" },
        { cline(0, 0, 0, 0, 0, 100, 5.486124068793689e+303, 0), "cannot be resolved" },
    };
    // ret and empty start at values that the checks reject, so a run that never gets as far as
    // setting them cannot pass.
    for (const Case &c : cases) {
        kt::LogCapture log;
        int ret = 0;
        bool empty = false;
        EXPECT_FALSE(kt::raises_fatal([&] {
            // The run lives inside the lambda, so a fatal error while it is being cleaned up is
            // caught too; the results are copied out before it goes.
            shell_check::TessRun run(ID_CLINE, &c.rec, sizeof(c.rec), shell_check::ttol_of(0, 0, 0),
                                     tol);
            ret = run.ret;
            empty = run.model_empty();
        }));
        EXPECT_EQ(ret, RT_CLINE_TESS_FAIL) << c.msg;
        // A failed tessellation must not leave a half-built shell in the model.
        EXPECT_TRUE(empty) << c.msg;
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << log.text;
    }
    /* a bore within the tolerance of the axis is left solid */
    struct rt_cline_internal thin = cline(0, 0, 0, 0, 0, 100, 10, 10 - 1e-4);
    shell_check::TessRun run(ID_CLINE, &thin, sizeof(thin), shell_check::ttol_of(0, 0, 0), tol);
    ASSERT_EQ(run.ret, 0);
    EXPECT_EQ(run.sh.faces(), 32);
}

TEST(ClinePipe, ConvertsToATwoPointPipe)
{
    // The pipe takes diameters, so a thickness of 2 gives an inner one of 2 * (10 - 2) = 16. Zero,
    // negative and full-radius thicknesses all give 0, a pipe without a bore.
    struct Case {
        double t, id;
    } cases[] = { { 2, 16 }, { 0, 0 }, { -1, 0 }, { 10, 0 } };
    for (const Case &c : cases) {
        Form f(cline(1, 2, 3, 0, 0, 100, 10, c.t));
        struct rt_pipe_internal pipe;
        memset(&pipe, 0, sizeof(pipe));
        ASSERT_EQ(rt_cline_to_pipe(&pipe, &f.in), 0);
        EXPECT_EQ(pipe.magic, RT_PIPE_INTERNAL_MAGIC);
        EXPECT_EQ(pipe.pipe_count, 2);
        auto pts = pipe_points(&pipe);
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_EQ(pts[0].x, 1);
        // The second point is V + H, 3 + 100 = 103.
        EXPECT_EQ(pts[1].z, 103);
        for (auto &p : pts) {
            EXPECT_EQ(p.od, 20);
            EXPECT_EQ(p.bend, 0);
            EXPECT_EQ(p.id, c.id) << c.t;
        }
        /* the record frees as any pipe record does */
        struct rt_db_internal pin;
        rt_db_internal_init(&pin);
        pin.idb_major_type = 1;
        pin.idb_type = ID_PIPE;
        pin.idb_meth = &OBJ[ID_PIPE];
        // The record moves to the heap because rt_db_free_internal releases it, which would be
        // wrong for the local variable.
        pin.idb_ptr = ku_malloc(sizeof(pipe), "test pipe");
        memcpy(pin.idb_ptr, &pipe, sizeof(pipe));
        /* the copied head's neighbours still point at the stack copy */
        struct rt_pipe_internal *pp = (struct rt_pipe_internal *)pin.idb_ptr;
        // The list is circular through its head. Unless both neighbours are pointed at the heap
        // copy, a walk from the new head would run into the old one on the stack and never get
        // back to where it started.
        pp->pipe_segs_head.forw->back = &pp->pipe_segs_head;
        pp->pipe_segs_head.back->forw = &pp->pipe_segs_head;
        rt_db_free_internal(&pin);
    }
    Form f(cline(0, 0, 0, 0, 0, 1, 1, 0));
    struct rt_pipe_internal pipe;
    // A null pipe or a null element is refused with its own code; only that code is looked at, so
    // pipe can stay unset.
    EXPECT_EQ(rt_cline_to_pipe(nullptr, &f.in), RT_CLINE_NO_PIPE);
    EXPECT_EQ(rt_cline_to_pipe(&pipe, nullptr), RT_CLINE_NO_PIPE);
}

} // namespace
