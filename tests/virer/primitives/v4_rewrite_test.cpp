/*
 * v4_rewrite_test.cpp: version 4 records that are read, written, read
 * again and written again: whatever the library read from a file it can
 * write, and what it wrote reads back as the same object.  Tori of equal
 * radii (stored as single-precision vectors whose lengths round apart),
 * hand-written torus records at and past the rounding of their floats,
 * extrusions whose stored sketch name is longer than a version 4 name, and
 * the fuzzer's inputs that showed both faults.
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
#include "kn/vmath.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/extrude.h"
#include "virer/primitives/tor.h"
#include "aux_test_util.h"
#include "extrude_test_util.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "prim_ray_test_util.h"

namespace {

std::string described(const struct rt_db_internal *ip)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ip->idb_meth->ft_describe(&s, ip, 1, 1.0);
    std::string t = ku_vls_addr(&s);
    ku_vls_free(&s);
    return t;
}

/* ---- tori ---- */

/* A torus record of centre v, unit axis h and radii ra, rh, hung on in
 * as the version 5 reader leaves it. */
void hang_tor(struct rt_db_internal *in, const double v[3], const double h[3], double ra, double rh)
{
    struct rt_tor_internal *t = (struct rt_tor_internal *)ku_calloc(1, sizeof(*t), "test tor");
    t->magic = RT_TOR_INTERNAL_MAGIC;
    KN_VMOVE(t->v, v);
    KN_VMOVE(t->h, h);
    t->r_a = t->r_b = ra;
    t->r_h = rh;
    vect_t ua;
    kn_vec_ortho(ua, h);
    KN_VSCALE(t->a, ua, ra);
    KN_VCROSS(t->b, h, ua);
    KN_VSCALE(t->b, t->b, ra);
    aux::wrap(in, ID_TOR, t);
}

const struct rt_tor_internal *tor(const struct rt_db_internal *in)
{
    return (const struct rt_tor_internal *)in->idb_ptr;
}

/* in written as a version 4 record and read back into out; false with
 * the library's messages in *why when either step refuses. */
bool tor_v4_again(struct rt_db_internal *out, const struct rt_db_internal *in, std::string *why)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    kt::LogCapture log;
    rt_db_internal_init(out);
    bool ok = rt_tor_export4(&ext, in, 1.0, nullptr, nullptr) == 0 &&
              rt_tor_import4(out, &ext, nullptr, nullptr, nullptr) == 0;
    ku_free_external(&ext);
    *why = log.text;
    return ok;
}

/* Whether the torus read into in prepares for tracing. */
int tor_prepares(struct rt_db_internal *in)
{
    PrimSolid s(ID_TOR, in->idb_ptr);
    in->idb_ptr = nullptr;
    rt_db_free_internal(in);
    kt::LogCapture log;
    return s.prep();
}

/* Axes spread over the sphere (a spiral of equal-area steps), so that
 * their in-plane vectors round in every way. */
std::vector<std::vector<double>> sphere_axes(int n)
{
    std::vector<std::vector<double>> axes;
    for (int i = 0; i < n; i++) {
        double z = 1 - (2.0 * i + 1) / n, r = sqrt(1 - z * z), phi = i * 2.399963229728653;
        axes.push_back({ r * cos(phi), r * sin(phi), z });
    }
    return axes;
}

/* t is a horn torus of radius R about the unit axis h, up to the
 * rounding of single-precision floats (2^-24 of a length at each
 * writing). */
void expect_horn(const struct rt_tor_internal *t, double R, const double h[3])
{
    EXPECT_LE(t->r_h, t->r_a);
    EXPECT_NEAR(t->r_a, R, R * 0x1p-22);
    EXPECT_NEAR(t->r_h, R, R * 0x1p-22);
    EXPECT_NEAR(t->r_b, R, R * 0x1p-22);
    EXPECT_NEAR(KN_VDOT(t->h, h), 1.0, 1e-6);
}

TEST(V4Rewrite, HornToriAreWrittenAgainAsHornToriOnEveryAxis)
{
    const double v[3] = { 1.5, -2.25, 40 };
    for (double R : { 7.25, 1.0, 1e-3, 31415.9 }) {
        for (const std::vector<double> &h : sphere_axes(48)) {
            SCOPED_TRACE(testing::Message()
                         << "R " << R << " axis " << h[0] << " " << h[1] << " " << h[2]);
            struct rt_db_internal in, once, twice;
            hang_tor(&in, v, h.data(), R, R);
            std::string why;
            ASSERT_TRUE(tor_v4_again(&once, &in, &why)) << why;
            rt_db_free_internal(&in);
            /* read as the horn torus it was, within the rounding of the
             * stored floats, and never with the tube above the sweep */
            expect_horn(tor(&once), R, h.data());
            ASSERT_TRUE(tor_v4_again(&twice, &once, &why)) << why;
            expect_horn(tor(&twice), R, h.data());
            rt_db_free_internal(&once);
            /* (past a few thousand the floats of |A| and |B| round further
             * apart than preparation allows, whatever the tube) */
            if (R < 1000)
                EXPECT_EQ(tor_prepares(&twice), 0);
            else
                rt_db_free_internal(&twice);
        }
    }
}

TEST(V4Rewrite, TubeRadiiBelowTheSweepComeBackInOrder)
{
    /* tubes a rounding step below the sweep radius may be read as horn
     * tori; a tube clearly thinner keeps its own radius */
    const double v[3] = { 0, 0, 0 };
    struct Case {
        double rh_over_ra, tol; /* expected r_h / r_a after the reading, within tol */
    } cases[] = {
        { 1 - 1e-9, 0x1p-22 }, { 1 - 0x1p-24, 0x1p-22 }, { 1 - 0x1p-22, 0x1p-22 },
        { 0.999, 1e-6 },       { 0.25, 1e-6 },
    };
    for (const Case &c : cases) {
        for (const std::vector<double> &h : sphere_axes(16)) {
            SCOPED_TRACE(testing::Message() << "ratio " << c.rh_over_ra << " axis " << h[0] << " "
                                            << h[1] << " " << h[2]);
            struct rt_db_internal in, once, twice;
            hang_tor(&in, v, h.data(), 7.25, 7.25 * c.rh_over_ra);
            std::string why;
            ASSERT_TRUE(tor_v4_again(&once, &in, &why)) << why;
            rt_db_free_internal(&in);
            EXPECT_LE(tor(&once)->r_h, tor(&once)->r_a);
            EXPECT_NEAR(tor(&once)->r_h / tor(&once)->r_a, c.rh_over_ra, c.tol);
            ASSERT_TRUE(tor_v4_again(&twice, &once, &why)) << why;
            EXPECT_LE(tor(&twice)->r_h, tor(&twice)->r_a);
            rt_db_free_internal(&once);
            rt_db_free_internal(&twice);
        }
    }
}

/* A version 4 torus record of V = 0, A = (8, 0, 0), B = (0, 8, 0) and
 * H = (0, 0, hz), written out float by float. */
ot_bytes hand_tor(float hz)
{
    ot_bytes g = ot_granule('S', "t");
    g[1] = 16;
    const float f[12] = { 0, 0, 0, 0, 0, hz, 8, 0, 0, 0, 8, 0 };
    for (int i = 0; i < 12; i++)
        ot_put_float(&g[20 + 4 * i], f[i], false);
    return g;
}

TEST(V4Rewrite, StoredTubeAFloatStepAboveTheSweepIsReadAsEqual)
{
    /* a float step at 8 is 2^-20 */
    struct Case {
        float hz;
        double r_h;      /* as read */
        const char *msg; /* of the writer, when it refuses */
    } cases[] = {
        { 8.0f + 0x1p-20f, 8.0, nullptr },
        { 8.0f + 0x1p-19f, 8.0, nullptr },
        { 8.0f - 0x1p-21f, 8.0 - 0x1p-21, nullptr },
        { 8.0f + 0x1p-17f, 8.0 + 0x1p-17,
          "rt_tor_export4:  illegal r2=8.000007629395e+00 > r1=8.000000000000e+00\n" },
        { 8.5f, 8.5, "rt_tor_export4:  illegal r2=8.500000000000e+00 > r1=8.000000000000e+00\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz);
        ot_bytes rec = hand_tor(c.hz);
        struct ku_external ext = aux::view(rec);
        struct rt_db_internal in, back;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_tor_import4(&in, &ext, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(tor(&in)->r_a, 8.0);
        EXPECT_EQ(tor(&in)->r_h, c.r_h);
        EXPECT_EQ(tor(&in)->h[2], 1.0);
        std::string why;
        bool again = tor_v4_again(&back, &in, &why);
        if (c.msg) {
            EXPECT_FALSE(again);
            EXPECT_EQ(why, c.msg);
        } else {
            EXPECT_TRUE(again) << why;
            if (again)
                EXPECT_EQ(tor(&back)->r_h, c.r_h);
        }
        rt_db_free_internal(&back);
        EXPECT_EQ(tor_prepares(&in), c.msg ? 1 : 0);
    }
}

/* ---- extrusions ---- */

/* The version 4 record of object name as the database's writer leaves
 * it: the slot's bytes with the name in bytes 2-17 of the first
 * granule. */
ot_bytes v4_named(const struct rt_db_internal *ip, const char *name)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(ip->idb_meth->ft_export4(&ext, ip, 1.0, nullptr, nullptr), 0);
    ot_bytes b = aux::take(&ext);
    EXPECT_EQ(b.size() % 128, 0u);
    memcpy(&b[2], name, strnlen(name, 16));
    return b;
}

ot_bytes v4_extrusion(const char *name, const char *sketch_name)
{
    const double O[3] = { 0, 0, 0 }, Z[3] = { 0, 0, 5 };
    struct rt_db_internal in;
    ex::hang(&in, ex::make(nullptr, O, Z, nullptr, nullptr, sketch_name));
    ot_bytes b = v4_named(&in, name);
    rt_db_free_internal(&in);
    return b;
}

/* A version 4 database of sketch "sketch_16_chars_" (a 2 by 3 rectangle),
 * ellipsoid "ellipse_16_chars", and extrusions naming them by longer
 * texts ("long_sk", "long_ell") and by their own names ("exact"). */
struct V4ExtrudeDb : ::testing::Test {
    ot_file *file = nullptr;
    struct db_i *dbip = nullptr;
    void SetUp() override
    {
        ot_bytes img = ot_ident(1, "names");
        struct rt_db_internal sk;
        aux::wrap(&sk, ID_SKETCH, ex::rect(0, 0, 2, 3));
        ot_append(img, v4_named(&sk, "sketch_16_chars_"));
        rt_db_free_internal(&sk);
        const float ell[12] = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 };
        ot_append(img, ot_ell_record("ellipse_16_chars", ell));
        ot_append(img, v4_extrusion("long_sk", "sketch_16_chars_and_more"));
        ot_append(img, v4_extrusion("long_ell", "ellipse_16_chars_and_more"));
        ot_append(img, v4_extrusion("exact", "sketch_16_chars_"));
        file = new ot_file(img, "v4names");
        dbip = db_open(file->path.c_str(), "r");
        ASSERT_NE(dbip, nullptr);
        ASSERT_EQ(db_dirbuild(dbip), 0);
    }
    void TearDown() override
    {
        if (dbip)
            db_close(dbip);
        delete file;
    }
    int read(struct rt_db_internal *in, const char *name)
    {
        struct directory *dp = db_lookup(dbip, name, 0);
        EXPECT_NE(dp, nullptr) << name;
        rt_db_internal_init(in);
        return dp ? rt_db_get_internal(in, dp, dbip, nullptr, nullptr) : -1;
    }
    /* in written and read back through this database into back */
    int again(struct rt_db_internal *back, const struct rt_db_internal *in)
    {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        rt_db_internal_init(back);
        int rc = rt_extrude_export4(&ext, in, 1.0, dbip, nullptr);
        if (rc == 0)
            rc = rt_extrude_import4(back, &ext, nullptr, dbip, nullptr);
        ku_free_external(&ext);
        return rc;
    }
};

const struct rt_extrude_internal *extr(const struct rt_db_internal *in)
{
    return (const struct rt_extrude_internal *)in->idb_ptr;
}

TEST_F(V4ExtrudeDb, LongSketchNameFindsTheSketchItKeepsTheNameOf)
{
    for (const char *name : { "long_sk", "exact" }) {
        SCOPED_TRACE(name);
        struct rt_db_internal in, back;
        kt::LogCapture log;
        ASSERT_EQ(read(&in, name), ID_EXTRUDE);
        EXPECT_STREQ(extr(&in)->sketch_name, "sketch_16_chars_");
        ASSERT_NE(extr(&in)->sketch, nullptr);
        EXPECT_EQ(extr(&in)->sketch->vert_count, 4u);
        EXPECT_EQ(log.text, "");
        ASSERT_EQ(again(&back, &in), 0);
        EXPECT_STREQ(extr(&back)->sketch_name, "sketch_16_chars_");
        ASSERT_NE(extr(&back)->sketch, nullptr);
        EXPECT_EQ(extr(&back)->sketch->vert_count, 4u);
        EXPECT_EQ(described(&back), described(&in));
        rt_db_free_internal(&back);
        rt_db_free_internal(&in);
    }
}

TEST_F(V4ExtrudeDb, LongNameWhoseKeptPartNamesANonSketchIsRefusedAtOnce)
{
    struct rt_db_internal in;
    kt::LogCapture log;
    EXPECT_LT(read(&in, "long_ell"), 0);
    EXPECT_EQ(in.idb_ptr, nullptr);
    EXPECT_NE(log.text.find("rt_extrude_import4: ERROR: Cannot import sketch (ellipse_16_chars) "
                            "for extrusion (long_ell)\n"),
              std::string::npos)
        << log.text;
}

/* ---- the fuzzer's inputs ---- */

/* The import fuzz target's layout: byte 0 chooses what goes before the
 * rest (nothing, a version 5 header, or a version 4 ident record). */
ot_bytes fuzz_image(const ot_bytes &input)
{
    ot_bytes img;
    if (input.empty())
        return img;
    if (input[0] % 3 == 1)
        img = { 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 };
    else if (input[0] % 3 == 2)
        img = ot_ident(1, "fuzz");
    img.insert(img.end(), input.begin() + 1, input.end());
    return img;
}

ot_bytes read_case(const char *name)
{
    std::string path = std::string(KORVID_TEST_DATA) + "/../fuzz_cases_import/" + name;
    ot_bytes b;
    FILE *fp = fopen(path.c_str(), "rb");
    EXPECT_NE(fp, nullptr) << path;
    if (!fp)
        return b;
    int ch;
    while ((ch = fgetc(fp)) != EOF)
        b.push_back((uint8_t)ch);
    fclose(fp);
    return b;
}

/* Every object of the version 4 image read, and each one the writer takes
 * written, read back, written again and read again: both writings must
 * succeed and describe the same.  The number of objects written twice is
 * counted per type. */
void rewrite_all(const ot_bytes &img, std::vector<int> *twice)
{
    ot_file f(img, "fuzzv4");
    struct db_i *dbip = db_open(f.path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    ASSERT_EQ(dbip->dbi_version, 4);
    for (int i = 0; i < RT_DBNHASH; i++) {
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next) {
            SCOPED_TRACE(dp->d_namep);
            struct rt_db_internal in, back, back2;
            if (rt_db_get_internal(&in, dp, dbip, nullptr, nullptr) < 0)
                continue;
            const struct rt_functab *ftp = in.idb_meth;
            struct ku_external ext = KU_EXTERNAL_INIT_ZERO, ext2 = KU_EXTERNAL_INIT_ZERO;
            rt_db_internal_init(&back);
            rt_db_internal_init(&back2);
            if (ftp->ft_export4 && ftp->ft_export4(&ext, &in, 1.0, dbip, nullptr) == 0) {
                EXPECT_EQ(ftp->ft_import4(&back, &ext, nullptr, dbip, nullptr), 0);
                back.idb_meth = ftp;
                if (back.idb_ptr) {
                    EXPECT_EQ(ftp->ft_export4(&ext2, &back, 1.0, dbip, nullptr), 0);
                    if (ext2.ext_buf) {
                        EXPECT_EQ(ftp->ft_import4(&back2, &ext2, nullptr, dbip, nullptr), 0);
                        back2.idb_meth = ftp;
                    }
                }
                if (back2.idb_ptr) {
                    EXPECT_EQ(described(&back2), described(&back));
                    (*twice)[in.idb_type]++;
                }
            }
            if (back2.idb_ptr)
                rt_db_free_internal(&back2);
            if (back.idb_ptr)
                rt_db_free_internal(&back);
            ku_free_external(&ext2);
            ku_free_external(&ext);
            rt_db_free_internal(&in);
        }
    }
    db_close(dbip);
}

TEST(V4Rewrite, FuzzedHornTorusIsWrittenTwice)
{
    std::vector<int> twice(ID_MAXIMUM + 1, 0);
    kt::LogCapture log;
    rewrite_all(fuzz_image(read_case("open_tor_horn_v4")), &twice);
    EXPECT_EQ(twice[ID_TOR], 1);
}

TEST(V4Rewrite, FuzzedLongSketchNameNeverWritesARecordItCannotRead)
{
    std::vector<int> twice(ID_MAXIMUM + 1, 0);
    kt::LogCapture log;
    rewrite_all(fuzz_image(read_case("open_extrude_long_sketch_name_v4")), &twice);
    /* the extrusion's kept name names an object that is not a sketch */
    EXPECT_EQ(twice[ID_EXTRUDE], 0);
    EXPECT_NE(log.text.find("Cannot import sketch (bbbbbbbbbbbbbbbb)"), std::string::npos);
}

} // namespace
