/*
 * arb8_test.cpp: the eight-vertex polyhedron's storage slots against byte
 * layouts written out by hand (version 4 differences from vertex 1,
 * version 5 absolute), units and placement, malformed bodies, the
 * classification into the standard layouts with bounded list writes, and
 * the describe text.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

// Owns a heap record wrapped the way the library expects, released by the destructor. It must not
// be copied, since both copies would hold the same idb_ptr and release it twice.
struct ArbForm {
    struct rt_db_internal in;
    // The points are copied by the size of pt, so the argument must really hold 24 doubles.
    // Passing another id presents the same arb record under a foreign type, which the refusal
    // tests need.
    explicit ArbForm(const double pts[24], int id = ID_ARB8)
    {
        rt_db_internal_init(&in);
        struct rt_arb_internal *a = (struct rt_arb_internal *)ku_calloc(1, sizeof(*a), "test arb");
        a->magic = RT_ARB_INTERNAL_MAGIC;
        memcpy(a->pt, pts, sizeof(a->pt));
        in.idb_major_type = 1;
        in.idb_type = id;
        in.idb_meth = &OBJ[id];
        in.idb_ptr = a;
    }
    // Gives a borrowed pointer into the wrapper; it is valid only as long as the form lives.
    struct rt_arb_internal *rec()
    {
        return (struct rt_arb_internal *)in.idb_ptr;
    }
    ~ArbForm()
    {
        rt_db_free_internal(&in);
    }
};

// Coordinate k of vertex i sits at 3 * i + k, counting from 0; vertex 6, the corner (1,1,1),
// starts at index 18.
const double kCube[24] = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1 };

// Builds the expected body by hand, 24 doubles of 8 bytes each, so the exporter is compared with
// bytes it did not produce itself.
ot_bytes v5_body(const double pts[24])
{
    ot_bytes b(192);
    for (int i = 0; i < 24; i++)
        ot_put_be_double(&b[8 * i], pts[i]);
    return b;
}

TEST(ArbStorage, Version5IsAbsoluteBigEndianDoublesInUnits)
{
    ArbForm f(kCube);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_arb_export5(&ext, &f.in, 25.4, nullptr, nullptr), 0);
    double want[24];
    // The unit factor is applied on export, so the stored body holds 25.4 where the cube has 1.
    // The import below has no factor to undo and must return these scaled values.
    for (int i = 0; i < 24; i++)
        want[i] = kCube[i] * 25.4;
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), v5_body(want));

    struct rt_db_internal back;
    rt_db_internal_init(&back);
    ASSERT_EQ(rt_arb_import5(&back, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_ARB8);
    // Without a matrix the values must come back bit for bit, which is why bytes are compared and
    // not rounded numbers.
    EXPECT_EQ(memcmp(((struct rt_arb_internal *)back.idb_ptr)->pt, want, sizeof(want)), 0);
    rt_db_free_internal(&back);

    // The last element of the matrix is the homogeneous scale: points are divided by 4, so 25.4
    // becomes 6.35. This shows that the import applies the whole matrix, not just its rotation
    // part.
    const mat_t quarter = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4 };
    ASSERT_EQ(rt_arb_import5(&back, &ext, quarter, nullptr, nullptr), 0);
    for (int i = 0; i < 24; i++)
        EXPECT_NEAR(((struct rt_arb_internal *)back.idb_ptr)->pt[i / 3][i % 3], want[i] / 4, 1e-14);
    rt_db_free_internal(&back);
    ku_free_external(&ext);
}

/* A wrong body length is outside input: -1 and a message, no record. */
TEST(ArbStorage, Version5BodyOfAnotherLengthIsRefused)
{
    // 192 bytes is the only valid length. 191 and 193 sit one byte either side of it, and 144 is a
    // body that holds six whole vertices.
    for (size_t n : { 0, 144, 191, 193 }) {
        SCOPED_TRACE(n);
        // A length of 0 still gets a one-byte buffer, so ext_buf points at real storage and the
        // refusal must come from ext_nbytes.
        ot_bytes body(n ? n : 1, 0x3f);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        // The buffer belongs to the vector, so this ext must not go through ku_free_external.
        ext.ext_buf = body.data();
        ext.ext_nbytes = n;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        int r = 0;
        EXPECT_FALSE(
            kt::raises_fatal([&] { r = rt_arb_import5(&in, &ext, nullptr, nullptr, nullptr); }));
        EXPECT_EQ(r, -1);
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_NE(log.text.find("rt_arb_import5"), std::string::npos);
    }
}

TEST(ArbStorage, Version4KeepsDifferencesFromVertexOne)
{
    // Small whole numbers are exact as floats, and so are their differences. That lets the test
    // compare bytes although the version 4 record stores floats and the record in memory holds
    // doubles.
    const double box[24] = { 10, 20, 30, 12, 20, 30, 12, 23, 30, 10, 23, 30,
                             10, 20, 34, 12, 20, 34, 12, 23, 34, 10, 23, 34 };
    ArbForm f(box);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_arb_export4(&ext, &f.in, 1.0, nullptr, nullptr), 0);
    ot_bytes want = ot_granule('S');
    want[1] = 20;
    for (int k = 0; k < 3; k++)
        ot_put_float(&want[20 + 4 * k], (float)box[k], false);
    // From the second vertex on, each value is the difference from vertex 1 on the same axis,
    // picked by i % 3. The seventh vertex (12, 23, 34) is stored as (2, 3, 4).
    for (int i = 3; i < 24; i++)
        ot_put_float(&want[20 + 4 * i], (float)(box[i] - box[i % 3]), false);
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), want);
    ku_free_external(&ext);

    // The same record is written in both byte orders, and the sign of the version in the fake
    // database tells the importer which one to expect.
    for (bool swap : { false, true }) {
        SCOPED_TRACE(swap);
        ot_bytes rec = ot_granule('S');
        rec[1] = 20;
        for (int k = 0; k < 3; k++)
            ot_put_float(&rec[20 + 4 * k], (float)box[k], swap);
        for (int i = 3; i < 24; i++)
            ot_put_float(&rec[20 + 4 * i], (float)(box[i] - box[i % 3]), swap);
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        e.ext_buf = rec.data();
        e.ext_nbytes = rec.size();
        struct db_i dbi = ot_fake_dbi(swap ? -4 : 4);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_arb_import4(&in, &e, nullptr, &dbi, nullptr), 0);
        EXPECT_EQ(memcmp(((struct rt_arb_internal *)in.idb_ptr)->pt, box, sizeof(box)), 0);
        rt_db_free_internal(&in);
    }
}

TEST(ArbStorage, DefectiveRecordsAndForeignTypesAreRefused)
{
    // The letter n is 0x6e, which is the id quoted in the expected message.
    ot_bytes rec = ot_granule('n');
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = rec.data();
    e.ext_nbytes = rec.size();
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    {
        kt::LogCapture log;
        EXPECT_EQ(rt_arb_import4(&in, &e, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(log.text, "rt_arb_import4: defective record, id=x6e\n");
    }
    // The id is now right but the record is too short: the 24 floats start at byte 20 and would
    // end at 116.
    rec.assign(100, 0);
    rec[0] = 'S';
    e.ext_buf = rec.data();
    e.ext_nbytes = rec.size();
    EXPECT_EQ(rt_arb_import4(&in, &e, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(in.idb_ptr, nullptr);

    // An arb record under the ellipsoid's type: the exporters must judge by idb_type and return
    // before they allocate anything, so ext_buf stays null.
    ArbForm f(kCube, ID_ELL);
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_arb_export5(&out, &f.in, 1.0, nullptr, nullptr), RT_ARB_NOT_MINE);
    EXPECT_EQ(rt_arb_export4(&out, &f.in, 1.0, nullptr, nullptr), RT_ARB_NOT_MINE);
    EXPECT_EQ(out.ext_buf, nullptr);
    // The memory is still an arb record, so its type is put back before the destructor releases
    // it.
    f.in.idb_type = ID_ARB8;
}

/* Eight vertices from a pattern of indices into the unit cube's corners
 * (a repeated index is an equal vertex). */
std::vector<double> layout(const int idx[8])
{
    std::vector<double> p(24);
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++)
            p[3 * i + k] = kCube[3 * idx[i] + k];
    return p;
}

TEST(ArbClassify, StandardLayoutsAndPatternsGiveTheirTypes)
{
    const struct kn_tol tol = { KN_TOL_MAGIC, 0.0001, 1e-8, 1e-5, 0.99999 };
    // The last field is the count the function returns, which is not the number of different
    // points: the wedge has six different points and returns 4, the tetrahedron four and returns
    // 2.
    struct Case {
        const char *what;
        int idx[8];
        int type;
        int unique;
    } cases[] = {
        { "hexahedron", { 0, 1, 2, 3, 4, 5, 6, 7 }, 8, 8 },
        { "seven vertices", { 0, 1, 2, 3, 4, 5, 6, 4 }, 7, 6 },
        { "wedge", { 0, 1, 2, 3, 4, 4, 7, 7 }, 6, 4 },
        { "pyramid", { 0, 1, 2, 3, 4, 4, 4, 4 }, 5, 4 },
        { "tetrahedron", { 0, 1, 2, 0, 4, 4, 4, 4 }, 4, 2 },
        { "pairs 1=2 3=4 5=6", { 0, 0, 2, 2, 4, 4, 6, 7 }, 6, 4 },
        { "1=2=3 only", { 0, 0, 0, 3, 4, 5, 6, 7 }, 0, 0 },
        /* too many equal vertices for the lists: no type, nothing overrun */
        { "six equal and a pair", { 0, 0, 0, 0, 0, 0, 6, 6 }, 0, 0 },
        { "all equal", { 0, 0, 0, 0, 0, 0, 0, 0 }, 0, 0 },
        { "five equal then three", { 0, 0, 0, 0, 0, 6, 6, 6 }, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> p = layout(c.idx);
        ArbForm f(p.data());
        /* guard words after the lists catch writes past their ends */
        std::vector<int> uvec(RT_ARB_UVEC_LEN + 4, 12345), svec(RT_ARB_SVEC_LEN + 4, 12345);
        int type = -7;
        kt::LogCapture log;
        int n = rt_arb_get_cgtype(&type, f.rec(), &tol, uvec.data(), svec.data());
        EXPECT_EQ(n, c.unique);
        // When no type fits, the output argument is left untouched, so the starting value -7 must
        // still be there. rt_arb_std_type below reports the same case as 0.
        EXPECT_EQ(type, c.type ? c.type : -7);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(uvec[RT_ARB_UVEC_LEN + i], 12345);
            EXPECT_EQ(svec[RT_ARB_SVEC_LEN + i], 12345);
        }
        EXPECT_EQ(rt_arb_std_type(&f.in, &tol), c.type);
        // The capture spans both calls above, so for a valid layout neither of them may log
        // anything.
        if (c.type == 0)
            EXPECT_NE(log.text.find("rt_arb_get_cgtype: bad number of unique vectors ("),
                      std::string::npos);
        else
            EXPECT_EQ(log.text, "");
    }
}

TEST(ArbClassify, SetListsNameTheEqualVertices)
{
    const struct kn_tol tol = { KN_TOL_MAGIC, 0.0001, 1e-8, 1e-5, 0.99999 };
    const int wedge[8] = { 0, 1, 2, 3, 4, 4, 7, 7 };
    std::vector<double> p = layout(wedge);
    ArbForm f(p.data());
    int uvec[8], svec[11], type;
    ASSERT_EQ(rt_arb_get_cgtype(&type, f.rec(), &tol, uvec, svec), 4);
    // The first two entries are the sizes of the two sets, followed by their members: slots 4 and
    // 5 are equal, and so are 6 and 7. Unused entries hold -1.
    const int su[11] = { 2, 2, 4, 5, 6, 7, -1, -1, -1, -1, -1 };
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(svec[i], su[i]) << i;
    const int uu[4] = { 0, 1, 2, 3 };
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(uvec[i], uu[i]);
    ArbForm e(kCube, ID_ELL);
    // Unlike the exporters, which return a code for a foreign type, the classifier treats it as a
    // fatal error. The type is restored afterwards for the destructor.
    EXPECT_TRUE(kt::raises_fatal([&] { rt_arb_std_type(&e.in, &tol); }));
    e.in.idb_type = ID_ARB8;
}

TEST(ArbDescribe, TypesPrintTheirVertices)
{
    const int pyr[8] = { 0, 1, 2, 3, 4, 4, 4, 4 }, tet[8] = { 0, 1, 2, 0, 4, 4, 4, 4 };
    std::vector<double> p = layout(pyr), t = layout(tet);
    ArbForm fp(p.data()), ft(t.data());
    struct ku_vls s = KU_VLS_INIT_ZERO;
    // The last argument scales the printed coordinates, so the unit pyramid shows 2. Its apex
    // fills four slots but is printed once.
    rt_arb_describe(&s, &fp.in, 0, 2.0);
    EXPECT_EQ(ot_vls(&s), "ARB5\n\t1 (0, 0, 0)\n\t2 (2, 0, 0)\n\t3 (2, 2, 0)\n\t4 (0, 2, 0)\n"
                          "\t5 (0, 0, 2)\n");
    rt_arb_describe(&s, &ft.in, 0, 1.0);
    // The fourth printed vertex comes from slot 4, the apex, because slot 3 only repeats vertex 1.
    EXPECT_EQ(ot_vls(&s), "ARB4\n\t1 (0, 0, 0)\n\t2 (1, 0, 0)\n\t3 (1, 1, 0)\n\t4 (0, 0, 1)\n");

    /* no standard type: vertex 1 alone unless verbose; snapped values */
    const int bad[8] = { 0, 0, 0, 3, 4, 5, 6, 7 };
    std::vector<double> b = layout(bad);
    // The three equal vertices are moved alike, so they stay equal and the layout still has no
    // type. 10 + 1e-8 must print as 10, while 10 - 0.0001 is a real difference and stays 9.9999.
    for (int i = 0; i < 3; i++) {
        b[3 * i] = 10 + 1e-8;
        b[3 * i + 1] = 10 - 0.0001;
    }
    ArbForm fb(b.data());
    rt_arb_describe(&s, &fb.in, 0, 1.0);
    EXPECT_EQ(ot_vls(&s), "ARB8\n\t1 (10, 9.9999, 0)\n");
    rt_arb_describe(&s, &fb.in, 1, 1.0);
    std::string v = ot_vls(&s);
    EXPECT_NE(v.find("\t8 (0, 1, 1)\n"), std::string::npos) << v;
}

TEST(ArbRow, GenericTextSlotsUseTheVertexKeywords)
{
    ArbForm f(kCube);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_ARB8].ft_get(&s, &f.in, "V7"), 0);
    EXPECT_EQ(ot_vls(&s), "1 1 1");
    // Arguments come in pairs of keyword and value. Keywords count from 1, so V8 is pt[7], whose y
    // goes from 1 to 2.
    const char *argv[] = { "V8", "0 2 1" };
    ASSERT_EQ(OBJ[ID_ARB8].ft_adjust(&s, &f.in, 2, argv), 0);
    ku_vls_free(&s);
    EXPECT_EQ(f.rec()->pt[7][1], 2.0);
}

} // namespace
