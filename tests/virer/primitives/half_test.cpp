/*
 * half_test.cpp: the half-space row: storage against byte layouts written
 * out by hand, the plane carried through matrices (import and its own
 * transform), describe, the fixed wireframe, the refusing tessellation
 * and B-rep slots, and the ray slots against the closed form of a plane:
 * infinite segments in all four start/heading cases, parallel rays,
 * normals, curvature and the tent-shaped surface parameters.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/avs.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "virer/debug.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/half.h"
#include "virer/primitives/half_ray.h"
#include "virer/rtg.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "prim_ray_test_util.h"

namespace {

// The plane is the set of points x with N . x = d, and the solid is the side where N . x <= d. The
// record is heap memory that the wrapper it is put into will free, so two wrappers must not both
// free it. No length is forced on N; several tests pass one that is not unit.
struct rt_half_internal *half_rec(double nx, double ny, double nz, double d)
{
    struct rt_half_internal *h = (struct rt_half_internal *)ku_calloc(1, sizeof(*h), "test half");
    h->magic = RT_HALF_INTERNAL_MAGIC;
    KN_HSET(h->eqn, nx, ny, nz, d);
    return h;
}

// Wraps a record the way an import would leave it, so slots can be called on it directly. A test
// that changes idb_type puts it back before the destructor frees the record through this wrapper.
struct HalfForm {
    struct rt_db_internal in;
    HalfForm(double nx, double ny, double nz, double d)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_HALF;
        in.idb_meth = &OBJ[ID_HALF];
        in.idb_ptr = half_rec(nx, ny, nz, d);
    }
    struct rt_half_internal *rec()
    {
        return (struct rt_half_internal *)in.idb_ptr;
    }
    ~HalfForm()
    {
        rt_db_free_internal(&in);
    }
};

struct rt_half_internal *half_of(struct rt_db_internal *ip)
{
    return (struct rt_half_internal *)ip->idb_ptr;
}

ot_bytes v5_body(double nx, double ny, double nz, double d)
{
    ot_bytes b(32);
    const double v[4] = { nx, ny, nz, d };
    for (int i = 0; i < 4; i++)
        ot_put_be_double(&b[8 * i], v[i]);
    return b;
}

struct ku_external view(ot_bytes &b)
{
    // Borrows the vector's bytes: the vector has to stay alive and unresized while the view is
    // used, and the view itself is not to be freed.
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.data();
    e.ext_nbytes = b.size();
    return e;
}

TEST(HalfStorage, Version5BodyIsFourBigEndianDoublesWithOnlyDScaled)
{
    HalfForm f(0, 0.6, 0.8, 5);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_hlf_export5(&ext, &f.in, 10.0, nullptr, nullptr), 0);
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), v5_body(0, 0.6, 0.8, 50));
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    ASSERT_EQ(rt_hlf_import5(&back, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_HALF);
    EXPECT_EQ(back.idb_meth, &OBJ[ID_HALF]);
    EXPECT_EQ(half_of(&back)->eqn[3], 50);
    EXPECT_EQ(half_of(&back)->eqn[2], 0.8);
    rt_db_free_internal(&back);
    ku_free_external(&ext);
}

TEST(HalfStorage, ImportCarriesThePlaneThroughTheMatrix)
{
    // The wanted planes follow from one rule: take the point d * N, put it through the matrix,
    // turn N, make N unit if it is too far from that, and let the new d be N . point. For N = (0,
    // 0, 2) and d = 10 the point is (0, 0, 20), N becomes (0, 0, 1) and d is 20, not 5. For the
    // translation the point (0, 3, 0) moves to (5, 10, 11), and N . point is 10.
    struct Case {
        const char *what;
        double in[4];
        mat_t m;
        double want[4];
    } cases[] = {
        { "a normal of length 2 is divided with d after the point is placed",
          { 0, 0, 2, 10 },
          { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
          { 0, 0, 1, 20 } },
        { "a normal of length 1.0005 stays as it is",
          { 0, 0, 1.0005, 1 },
          { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
          { 0, 0, 1.0005, 1.0005 * 1.0005 } },
        { "translation T moves d to d + N . T",
          { 0, 1, 0, 3 },
          { 1, 0, 0, 5, 0, 1, 0, 7, 0, 0, 1, 11, 0, 0, 0, 1 },
          { 0, 1, 0, 10 } },
        { "rotation turns N and keeps d",
          { 1, 0, 0, 4 },
          { 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
          { 0, 1, 0, 4 } },
        { "global scale 2 in element 15 halves d",
          { 0, 0, 1, 8 },
          { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2 },
          { 0, 0, 1, 4 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ot_bytes b = v5_body(c.in[0], c.in[1], c.in[2], c.in[3]);
        struct ku_external ext = view(b);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_hlf_import5(&in, &ext, c.m, nullptr, nullptr), 0);
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(half_of(&in)->eqn[k], c.want[k], 1e-12) << k;
        rt_db_free_internal(&in);
    }
}

/* Read, written and read again, a plane stays where it is: a normal kept
 * unnormalised (within 0.001 of unit) or one a caller gave at any length. */
TEST(HalfStorage, RewritingKeepsThePlaneInBothVersions)
{
    // The import reads d as a multiple of N, so a kept N of length s comes back with d * s * s.
    // Writing such a plane out as it stands would move it in each round: for s = 1.0005 a d of 3
    // would become 3.003 after one. The length 2 case is the plane 2z = 10, that is z = 5, and
    // this is what has to come back.
    struct Case {
        const char *what;
        bool from_file; /* read through the import first, else a caller's record */
        double n[3], d;
        double want[4]; /* the plane read back, n . x = d */
    } cases[] = {
        { "a stored normal 1.5e-5 long of unit", true,
          { 0, 0, 1.0000152587890625 },
          2.000122,
          { 0, 0, 1.0000152587890625, 2.000122 * 1.0000152587890625 * 1.0000152587890625 } },
        { "a caller's normal of length 2", false, { 0, 0, 2 }, 10, { 0, 0, 1, 5 } },
        { "a caller's normal 1.0005 long", false, { 0, 0.6 * 1.0005, 0.8 * 1.0005 }, 3,
          { 0, 0.6 * 1.0005, 0.8 * 1.0005, 3 } },
    };
    for (int version : { 4, 5 }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " v" + std::to_string(version));
            struct rt_db_internal in;
            rt_db_internal_init(&in);
            if (c.from_file) {
                /* as read from a file: through the import */
                ot_bytes b = v5_body(c.n[0], c.n[1], c.n[2], c.d);
                struct ku_external ext = view(b);
                ASSERT_EQ(rt_hlf_import5(&in, &ext, nullptr, nullptr, nullptr), 0);
            } else {
                in.idb_major_type = 1;
                in.idb_type = ID_HALF;
                in.idb_meth = &OBJ[ID_HALF];
                in.idb_ptr = half_rec(c.n[0], c.n[1], c.n[2], c.d);
            }
            for (int round = 0; round < 3; round++) {
                SCOPED_TRACE(round);
                struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
                ASSERT_EQ(version == 5 ? rt_hlf_export5(&ext, &in, 1.0, nullptr, nullptr)
                                       : rt_hlf_export4(&ext, &in, 1.0, nullptr, nullptr),
                          0);
                struct rt_db_internal back;
                rt_db_internal_init(&back);
                ASSERT_EQ(version == 5 ? rt_hlf_import5(&back, &ext, nullptr, nullptr, nullptr)
                                       : rt_hlf_import4(&back, &ext, nullptr, nullptr, nullptr),
                          0);
                ku_free_external(&ext);
                /* version 4 holds single precision */
                double eps = version == 4 ? 2e-6 : 1e-12;
                const double *e = half_of(&back)->eqn;
                // The same plane can be written with N and d at any common positive scale, so both
                // sides are divided by the length of their N before they are compared.
                double scale = sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
                double want_scale = sqrt(c.want[0] * c.want[0] + c.want[1] * c.want[1] +
                                         c.want[2] * c.want[2]);
                /* the same plane: unit normal and distance agree */
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(e[k] / scale, c.want[k] / want_scale, eps) << k;
                EXPECT_NEAR(e[3] / scale, c.want[3] / want_scale, eps * 10);
                // The old record goes first, then in takes over back's pointers. back is not
                // freed, as the two wrappers now share one record; the free after the loop
                // releases the last one.
                rt_db_free_internal(&in);
                in = back;
            }
            rt_db_free_internal(&in);
        }
    }
}

/* A stored normal whose length overflows a double is still a direction:
 * it was divided down to a zero normal, which its own rewriting could not
 * read back. */
TEST(HalfStorage, ANormalTooLongToMeasureIsScaledNotZeroed)
{
    // The squares of 3e200 and 4e200 are far past the largest double, about 1.8e308, so a plain
    // sum of squares is infinite. The true length is 5e200 and the direction (0.6, 0.8, 0). The
    // point d * N is (6e200, 8e200, 0), which lies 1e201 from the origin.
    ot_bytes b = v5_body(3e200, 4e200, 0, 2);
    struct ku_external ext = view(b);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_hlf_import5(&in, &ext, nullptr, nullptr, nullptr), 0);
    // The second pass checks what the first one wrote: with N now unit, d = 1e201 has to survive
    // the rewriting. e points into the record that is freed further down, so it is fetched anew in
    // each pass.
    for (int round = 0; round < 2; round++) {
        const double *e = half_of(&in)->eqn;
        EXPECT_NEAR(e[0], 0.6, 1e-15);
        EXPECT_NEAR(e[1], 0.8, 1e-15);
        EXPECT_EQ(e[2], 0);
        /* the plane passes through d N: |d N| = 1e201 from the origin */
        EXPECT_NEAR(e[3] / 1e201, 1, 1e-14);
        struct ku_external out = KU_EXTERNAL_INIT_ZERO;
        ASSERT_EQ(rt_hlf_export5(&out, &in, 1.0, nullptr, nullptr), 0);
        rt_db_free_internal(&in);
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_hlf_import5(&in, &out, nullptr, nullptr, nullptr), 0);
        ku_free_external(&out);
    }
    rt_db_free_internal(&in);
}

TEST(HalfStorage, UnusableNormalsAndMalformedBodiesAreRefused)
{
    ot_bytes zero = v5_body(0, 0, 0, 1), nan_n = v5_body(NAN, 0, 1, 1), shrt(31, 0);
    struct Case {
        const char *what;
        ot_bytes *b;
        const char *msg;
    } cases[] = {
        { "zero normal", &zero, "rt_hlf_import4:  bad normal, len=0\n" },
        { "NaN normal", &nan_n, "rt_hlf_import4:  bad normal, len=nan\n" },
        { "31 bytes", &shrt, "rt_hlf_import5: body of 31 bytes, expected 32\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct ku_external ext = view(*c.b);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_hlf_import5(&in, &ext, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(log.text, c.msg);
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(in.idb_meth, nullptr);
    }
}

ot_bytes v4_record(const float v[4], bool swap = false)
{
    // The four floats start at byte 20, N first and d at byte 32. swap reverses the bytes of each
    // float, as a file of the other byte order would hold them.
    ot_bytes g = ot_granule('S', "h");
    g[1] = 24;
    for (int i = 0; i < 4; i++)
        ot_put_float(&g[20 + 4 * i], v[i], swap);
    return g;
}

TEST(HalfStorage, Version4RecordLayoutAndByteOrder)
{
    HalfForm f(0, 0, 1, 2.5);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_hlf_export4(&ext, &f.in, 2.0, nullptr, nullptr), 0);
    const float v[4] = { 0, 0, 1, 5 };
    ot_bytes want(128, 0);
    want[0] = 'S';
    want[1] = 24;
    for (int i = 0; i < 4; i++)
        ot_put_float(&want[20 + 4 * i], v[i], false);
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), want);
    ku_free_external(&ext);

    // The sign of the version tells the importer the byte order: 4 goes with floats as written, -4
    // with swapped ones. Either pairing has to give the same plane.
    struct db_i same = ot_fake_dbi(4), other = ot_fake_dbi(-4);
    for (bool swap : { false, true }) {
        SCOPED_TRACE(swap);
        ot_bytes rec = v4_record(v, swap);
        struct ku_external e = view(rec);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_hlf_import4(&in, &e, nullptr, swap ? &other : &same, nullptr), 0);
        EXPECT_EQ(half_of(&in)->eqn[2], 1);
        EXPECT_EQ(half_of(&in)->eqn[3], 5);
        rt_db_free_internal(&in);
    }
}

TEST(HalfStorage, DefectiveVersion4RecordsAreRefused)
{
    const float v[4] = { 0, 0, 1, 5 }, z[4] = { 0, 0, 0, 5 };
    ot_bytes bad = v4_record(v), shrt(40, 0), zero = v4_record(z);
    // 0x80 has the top bit set, so as a signed char it is -128 and prints as xffffff80 when
    // widened to int. The short record starts with 'S' and its 40 bytes even cover the floats,
    // which end at byte 35, yet it is refused for not being a whole record.
    bad[0] = (uint8_t)0x80;
    shrt[0] = 'S';
    struct Case {
        const char *what;
        ot_bytes *b;
        const char *msg;
    } cases[] = {
        { "not a solid", &bad, "rt_hlf_import4: defective record, id=xffffff80\n" },
        { "short", &shrt, "rt_hlf_import4: defective record\n" },
        { "zero normal", &zero, "rt_hlf_import4:  bad normal, len=0\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct ku_external e = view(*c.b);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_hlf_import4(&in, &e, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(log.text, c.msg);
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
}

TEST(HalfStorage, ExportOfAForeignTypeLeavesTheBufferUntouched)
{
    HalfForm f(0, 0, 1, 1);
    f.in.idb_type = ID_TOR;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // A marker: if it is still 9 afterwards and the buffer still null, neither exporter touched
    // ext.
    ext.ext_nbytes = 9;
    EXPECT_EQ(rt_hlf_export5(&ext, &f.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(rt_hlf_export4(&ext, &f.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(ext.ext_nbytes, 9u);
    EXPECT_EQ(ext.ext_buf, nullptr);
    f.in.idb_type = ID_HALF;
}

TEST(HalfTransform, InPlaceAndIntoAFreshWrapperWithAttributes)
{
    // Element 11 moves the plane 6 along z, so d goes from 4 to 10. Input and output are the same
    // wrapper in the first call, which means the transform must have read the plane before it
    // overwrites it.
    const mat_t m = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 6, 0, 0, 0, 1 };
    HalfForm f(0, 0, 1, 4);
    ASSERT_EQ(rt_half_xform(&f.in, m, &f.in, 0, nullptr), 0);
    EXPECT_EQ(f.rec()->eqn[3], 10);

    /* distinct output, release set: the input goes, attributes come along,
     * N and d are normalised together */
    struct rt_db_internal *in = (struct rt_db_internal *)ku_calloc(1, sizeof(*in), "t");
    rt_db_internal_init(in);
    in->idb_major_type = 1;
    in->idb_type = ID_HALF;
    in->idb_meth = &OBJ[ID_HALF];
    in->idb_ptr = half_rec(0, 3, 0, 2);
    ku_avs_add(&in->idb_avs, "color", "red");
    struct rt_db_internal out;
    rt_db_internal_init(&out);
    ASSERT_EQ(rt_half_xform(&out, kn_mat_identity, in, 1, nullptr), 0);
    // With release set the record is gone and idb_ptr is null, but the wrapper's own memory is
    // still the caller's, hence the ku_free below.
    EXPECT_EQ(in->idb_ptr, nullptr);
    EXPECT_EQ(out.idb_type, ID_HALF);
    EXPECT_EQ(out.idb_meth, &OBJ[ID_HALF]);
    EXPECT_STREQ(ku_avs_get(&out.idb_avs, "color"), "red");
    EXPECT_NEAR(half_of(&out)->eqn[1], 1, 1e-15);
    EXPECT_NEAR(half_of(&out)->eqn[3], 6, 1e-15); /* the point (0, 6, 0) stays on it */
    rt_db_free_internal(&out);
    ku_free(in, "t");

    /* a matrix that flattens the normal */
    const mat_t flat = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    HalfForm g(0, 0, 1, 4);
    kt::LogCapture log;
    EXPECT_EQ(rt_half_xform(&g.in, flat, &g.in, 0, nullptr), -1);
    EXPECT_EQ(log.text, "rt_half_xform: bad normal, len = 0\n");
}

TEST(HalfDescribe, TitleAndVerbosePlane)
{
    HalfForm f(0, 0, 1, 25.4);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(rt_hlf_describe(&s, &f.in, 0, 1.0), 0);
    EXPECT_EQ(ot_vls(&s), "halfspace\n");
    ASSERT_EQ(rt_hlf_describe(&s, &f.in, 1, 1 / 25.4), 0);
    EXPECT_EQ(ot_vls(&s), "halfspace\n\tN (0, 0, 1) d=1\n");
}

TEST(HalfGeneric, FieldTableReadsNAndD)
{
    HalfForm f(0, 1, 0, 7);
    const struct rt_functab *ftp = &OBJ[ID_HALF];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(ftp->ft_get(&s, &f.in, nullptr), 0);
    EXPECT_EQ(ot_vls(&s), "half N {0 1 0}  d 7");
    const char *argv[] = { "d", "9" };
    ASSERT_EQ(ftp->ft_adjust(&s, &f.in, 2, argv), 0);
    ku_vls_free(&s);
    EXPECT_EQ(f.rec()->eqn[3], 9);
}

TEST(HalfPlot, TenCommandsOfASquareOnItsCornersAndTheNormal)
{
    HalfForm f(0, 0, 1, 5);
    struct ku_list head;
    ku_list_init(&head);
    ASSERT_EQ(rt_hlf_plot(&head, &f.in, nullptr, nullptr, nullptr), 0);
    std::vector<int> cmds;
    std::vector<std::vector<double>> pts;
    for (struct ku_list *lp = head.forw; lp != &head; lp = lp->forw) {
        struct kn_vlist *vp = (struct kn_vlist *)lp;
        for (size_t i = 0; i < vp->nused; i++) {
            cmds.push_back(vp->cmd[i]);
            pts.push_back({ vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] });
        }
    }
    // Three strokes: the first diagonal, then the second diagonal carried on round the four sides,
    // then the normal. Points 0 to 7 are corners 1000 from the plane's point (0, 0, 5), and the
    // normal is drawn 500 long, from z = 5 to z = 505.
    const std::vector<int> want = { 0, 1, 0, 1, 1, 1, 1, 1, 0, 1 };
    EXPECT_EQ(cmds, want);
    ASSERT_EQ(pts.size(), 10u);
    for (int i = 0; i < 8; i++) {
        EXPECT_DOUBLE_EQ(pts[i][2], 5) << i;
        EXPECT_NEAR(hypot(pts[i][0], pts[i][1]), 1000, 1e-9) << i;
    }
    /* opposite corners of each diagonal */
    EXPECT_NEAR(pts[0][0] + pts[1][0], 0, 1e-9);
    EXPECT_NEAR(pts[2][1] + pts[3][1], 0, 1e-9);
    EXPECT_NEAR(pts[0][0] * pts[2][0] + pts[0][1] * pts[2][1], 0, 1e-6);
    EXPECT_EQ(pts[8], (std::vector<double>{ 0, 0, 5 }));
    EXPECT_EQ(pts[9], (std::vector<double>{ 0, 0, 505 }));
    while (!ku_list_is_empty(&head)) {
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        // The used blocks go back to the shared free list, not to ku_free. Each is taken off the
        // head first, since an entry can be in one list at a time.
        ku_list_insert(rt_vlfree(), lp);
    }
}

TEST(HalfPlot, NoTessellationNoBrep)
{
    HalfForm f(0, 0, 1, 5);
    struct nmgregion *r = (struct nmgregion *)&f;
    EXPECT_EQ(OBJ[ID_HALF].ft_tessellate(&r, nullptr, &f.in, nullptr, nullptr), -1);
    EXPECT_EQ(r, nullptr);
    kon::ON_Brep *b = (kon::ON_Brep *)&f;
    OBJ[ID_HALF].ft_brep(&b, &f.in, nullptr);
    EXPECT_EQ(b, nullptr);
    // The solid has no finite box and no finite volume, and these table entries are null; a caller
    // has to look before it calls through them.
    EXPECT_EQ(OBJ[ID_HALF].ft_bbox, nullptr);
    EXPECT_EQ(OBJ[ID_HALF].ft_volume, nullptr);
}

/* A prepared half-space z <= 10, or the given plane. */
struct Half {
    // Building it does not prepare it. Each test calls prep itself, which lets some of them look
    // at the refusal or at the state before.
    PrimSolid s;
    Half(double nx = 0, double ny = 0, double nz = 1, double d = 10)
        : s(ID_HALF, half_rec(nx, ny, nz, d))
    {}
};

TEST(HalfRay, PrepIsUnboundedAndLeavesTheRecordAlone)
{
    Half h(0, 0, 1.0005, 10);
    struct rt_half_internal before = *(struct rt_half_internal *)h.s.in.idb_ptr;
    ASSERT_EQ(h.s.prep(), 0);
    EXPECT_EQ(memcmp(&before, h.s.in.idb_ptr, sizeof(before)), 0);
    EXPECT_TRUE(isinf(h.s.st.st_aradius) && h.s.st.st_aradius > 0);
    EXPECT_TRUE(isinf(h.s.st.st_bradius));
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(h.s.st.st_min[k], -INFINITY);
        EXPECT_EQ(h.s.st.st_max[k], INFINITY);
    }
    const struct half_specific *hp = (const struct half_specific *)h.s.st.st_specific;
    /* the prepared normal is exactly unit, d divided with it */
    EXPECT_DOUBLE_EQ(KN_MAGNITUDE(hp->half_eqn), 1.0);
    // Dividing N by 1.0005 without d would move the plane, so d becomes 10 / 1.0005, about 9.995.
    // The centre is the plane's point nearest the origin, d along N.
    EXPECT_DOUBLE_EQ(hp->half_eqn[3], 10 / 1.0005);
    EXPECT_NEAR(h.s.st.st_center[2], 10 / 1.0005, 1e-12);
    EXPECT_NEAR(KN_MAGNITUDE(hp->half_Xbase), 1, 1e-15);
    EXPECT_NEAR(KN_MAGNITUDE(hp->half_Ybase), 1, 1e-15);
    EXPECT_NEAR(KN_VDOT(hp->half_Xbase, hp->half_Ybase), 0, 1e-15);
    EXPECT_NEAR(KN_VDOT(hp->half_Xbase, hp->half_eqn), 0, 1e-15);
}

TEST(HalfRay, PrepRefusesAPlaneWithoutANormal)
{
    // No normal at all, a NaN in the normal, and an infinite d with a good normal. prep answers 1
    // for these and hangs no data on the soltab.
    struct {
        double n[3], d;
    } bad[] = { { { 0, 0, 0 }, 1 }, { { 0, NAN, 1 }, 1 }, { { 0, 0, 1 }, INFINITY } };
    for (const auto &b : bad) {
        Half h(b.n[0], b.n[1], b.n[2], b.d);
        kt::LogCapture log;
        EXPECT_EQ(h.s.prep(), 1);
        EXPECT_EQ(h.s.st.st_specific, nullptr);
        EXPECT_NE(log.text.find("half(s1):  bad plane"), std::string::npos) << log.text;
    }
}

TEST(HalfRay, SegmentsInTheFourStartAndHeadingCases)
{
    Half h;
    ASSERT_EQ(h.s.prep(), 0);
    PrimShot shot;
    // The plane is z = 10, so from z = 15 downwards it is met at 5 and from z = 4 upwards at 6.
    // The end of the segment on the solid's side is infinite. A plane behind the start has a
    // negative distance, and such a segment is reported too: from 15 upwards the solid ends at -5.
    struct Case {
        const char *what;
        double z, dz;
        double in, out;
    } cases[] = {
        { "outside, heading away: wholly behind", 15, 1, -INFINITY, -5 },
        { "outside, heading in", 15, -1, 5, INFINITY },
        { "inside, heading out", 4, 1, -INFINITY, 6 },
        { "inside, heading further in", 4, -1, -6, INFINITY },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double pt[3] = { 1, 2, c.z }, dir[3] = { 0, 0, c.dz };
        shot.aim(pt, dir);
        int n = 0;
        std::vector<struct seg *> segs = shot.shoot(h.s, &n);
        EXPECT_EQ(n, 2);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(segs[0]->seg_in.hit_dist, c.in);
        EXPECT_EQ(segs[0]->seg_out.hit_dist, c.out);
        EXPECT_EQ(segs[0]->seg_stp, &h.s.st);
        EXPECT_EQ(segs[0]->seg_in.hit_magic, RT_HIT_MAGIC);
        EXPECT_EQ(segs[0]->seg_in.hit_surfno, 0);
    }
}

TEST(HalfRay, ParallelRaysInsideOrOnThePlaneSpanEverythingOutsideMiss)
{
    Half h;
    ASSERT_EQ(h.s.prep(), 0);
    PrimShot shot;
    // The slope of 1e-11 has to count as parallel. Taken as a crossing it would give a finite
    // distance near (10 - 9) / 1e-11 = 1e11 for the first ray. Lying on the plane, z = 10, counts
    // as inside.
    const double dir[3] = { 1, 0, 1e-11 };
    struct {
        double z;
        bool hit;
    } cases[] = { { 9, true }, { 10, true }, { 10.001, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.z);
        const double pt[3] = { 0, 0, c.z };
        shot.aim(pt, dir);
        std::vector<struct seg *> segs = shot.shoot(h.s);
        ASSERT_EQ(segs.size(), c.hit ? 1u : 0u);
        if (c.hit) {
            EXPECT_EQ(segs[0]->seg_in.hit_dist, -INFINITY);
            EXPECT_EQ(segs[0]->seg_out.hit_dist, INFINITY);
        }
    }
}

TEST(HalfRay, RandomRaysAgainstThePlaneEquation)
{
    double n[3] = { 1, -2, 0.5 };
    kn_vec_unitize(n);
    Half h(n[0], n[1], n[2], -3);
    ASSERT_EQ(h.s.prep(), 0);
    PrimShot shot;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-50, 50);
    for (int i = 0; i < 500; i++) {
        double pt[3] = { u(rng), u(rng), u(rng) }, dir[3] = { u(rng), u(rng), u(rng) };
        shot.aim(pt, dir);
        std::vector<struct seg *> segs = shot.shoot(h.s);
        ASSERT_EQ(segs.size(), 1u);
        // The ray is read back from the application since distances are measured along the
        // direction that was really shot, whatever aim did to dir.
        const struct xray *r = &shot.ap.a_ray;
        /* the finite end lies on the plane; points just inside the
         * segment are inside, just outside are outside */
        double in = segs[0]->seg_in.hit_dist, out = segs[0]->seg_out.hit_dist;
        double t = isinf(in) ? out : in;
        ASSERT_TRUE(isfinite(t));
        double on = KN_VDOT(n, r->r_pt) + t * KN_VDOT(n, r->r_dir) + 3;
        EXPECT_NEAR(on, 0, 1e-9);
        // One unit from the finite end towards the infinite one, so a point inside the segment;
        // with d = -3 the sum N . x + 3 must not be positive there.
        double mid = isinf(in) ? t - 1 : t + 1;
        EXPECT_LE(KN_VDOT(n, r->r_pt) + mid * KN_VDOT(n, r->r_dir) + 3, 0);
        struct hit *hp = isinf(in) ? &segs[0]->seg_out : &segs[0]->seg_in;
        // The normal is N at an entry as well as at an exit; it is not turned towards the ray.
        h.s.norm(hp, &shot.ap.a_ray);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(hp->hit_normal[k], n[k], 1e-15);
    }
}

TEST(HalfRay, VectorShotMatchesTheSingleShot)
{
    Half h;
    ASSERT_EQ(h.s.prep(), 0);
    struct xray rays[3];
    memset(rays, 0, sizeof(rays));
    const double pts[3][3] = { { 0, 0, 15 }, { 0, 0, 4 }, { 0, 0, 12 } };
    const double dirs[3][3] = { { 0, 0, -1 }, { 0, 0, 1 }, { 1, 0, 0 } };
    for (int i = 0; i < 3; i++) {
        KN_VMOVE(rays[i].r_pt, pts[i]);
        KN_VMOVE(rays[i].r_dir, dirs[i]);
    }
    // The fourth slot has no solid and must be passed over, so its preset 77 has to survive. The
    // third ray runs parallel to the plane at z = 12, outside, and is a miss, told by a null
    // seg_stp.
    struct soltab *stps[4] = { &h.s.st, &h.s.st, &h.s.st, nullptr };
    struct xray *rps[4] = { &rays[0], &rays[1], &rays[2], &rays[0] };
    struct seg segs[4];
    memset(segs, 0, sizeof(segs));
    segs[3].seg_in.hit_dist = 77;
    rt_hlf_vshot(stps, rps, segs, 4, nullptr);
    EXPECT_EQ(segs[0].seg_in.hit_dist, 5);
    EXPECT_EQ(segs[0].seg_out.hit_dist, INFINITY);
    EXPECT_EQ(segs[0].seg_stp, &h.s.st);
    EXPECT_EQ(segs[1].seg_in.hit_dist, -INFINITY);
    EXPECT_EQ(segs[1].seg_out.hit_dist, 6);
    EXPECT_EQ(segs[2].seg_stp, nullptr);
    EXPECT_EQ(segs[3].seg_in.hit_dist, 77);
}

TEST(HalfRay, InfiniteHitsAreNeverMadeFinite)
{
    Half h;
    ASSERT_EQ(h.s.prep(), 0);
    PrimShot shot;
    const double pt[3] = { 0, 0, 4 }, dir[3] = { 0, 0, 1 };
    // From z = 4 upwards the entry is at -INFINITY and the exit at 6. The entry has no point that
    // could be computed, so norm logs this and gives an infinite point, though the normal is still
    // good; the exit gives z = 4 + 6 = 10.
    shot.aim(pt, dir);
    std::vector<struct seg *> segs = shot.shoot(h.s);
    ASSERT_EQ(segs.size(), 1u);
    kt::LogCapture log;
    h.s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
    EXPECT_EQ(log.text, "rt_hlf_norm:  hit_dist = -INFINITY, unable to compute pt.\n");
    EXPECT_EQ(segs[0]->seg_in.hit_point[0], -INFINITY);
    EXPECT_EQ(segs[0]->seg_in.hit_normal[2], 1);
    struct hit_uv uv = { 9, 9, 9, 9 };
    h.s.uv(&shot.ap, &segs[0]->seg_in, &uv);
    EXPECT_NE(log.text.find("rt_hlf_uv:  infinite dist\n"), std::string::npos);
    EXPECT_EQ(uv.u, 0);
    EXPECT_EQ(uv.dv, 0);
    h.s.norm(&segs[0]->seg_out, &shot.ap.a_ray);
    EXPECT_EQ(segs[0]->seg_out.hit_point[0], 6 - 6);
    EXPECT_EQ(segs[0]->seg_out.hit_point[2], 10);
}

TEST(HalfRay, TentParametersAlongTheInPlaneAxesAndZeroCurvature)
{
    Half h;
    ASSERT_EQ(h.s.prep(), 0);
    const struct half_specific *hp = (const struct half_specific *)h.s.st.st_specific;
    PrimShot shot;
    shot.ap.a_beam_radius = 1;
    shot.ap.a_beam_divergence = 0.5;
    // Along an axis the parameter climbs from 0 at the centre to 1 at 5000, falls back to 0 at
    // 10000, and mirrors on the other side of the centre. So 7500 gives 0.5, like 2500 and -2500.
    struct {
        double along;
        double u;
    } cases[] = {
        { 0, 0 }, { 2500, 0.5 }, { 5000, 1 }, { 7500, 0.5 }, { 10000, 0 }, { -2500, 0.5 }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.along);
        struct hit hit;
        memset(&hit, 0, sizeof(hit));
        hit.hit_dist = 8;
        KN_VJOIN1(hit.hit_point, h.s.st.st_center, c.along, hp->half_Xbase);
        struct hit_uv uv;
        h.s.uv(&shot.ap, &hit, &uv);
        EXPECT_NEAR(uv.u, c.u, 1e-12);
        EXPECT_NEAR(uv.v, 0, 1e-12);
        // The beam's radius at distance 8 is 1 + 0.5 * 8 = 5, and 5 / 5000 = 0.001 is its size in
        // parameter units.
        EXPECT_DOUBLE_EQ(uv.du, (1 + 0.5 * 8) / 5000);
    }
    struct hit_curvature cv;
    h.s.curve(&cv, nullptr);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_EQ(cv.c2, 0);
    EXPECT_NEAR(cv.pdir[2], 0, 1e-15);
}

TEST(HalfRay, DebugBitLogsTheDistances)
{
    Half h;
    ASSERT_EQ(h.s.prep(), 0);
    PrimShot shot;
    const double pt[3] = { 0, 0, 15 }, dir[3] = { 0, 0, -1 };
    shot.aim(pt, dir);
    // rt_debug is a global, so it is put back straight after the shot; left set, it could add
    // lines to logs that other tests compare in full.
    uint32_t saved = rt_debug;
    rt_debug |= RT_DEBUG_PRIM_HITS;
    kt::LogCapture log;
    shot.shoot(h.s);
    rt_debug = saved;
    EXPECT_EQ(log.text, "half: in=5.000000, out=inf\n");
}

TEST(HalfRay, PrintAndNullSegmentList)
{
    Half h;
    kt::LogCapture log;
    rt_hlf_print(&h.s.st);
    EXPECT_EQ(log.text, "half(s1):  no data?\n");
    ASSERT_EQ(h.s.prep(), 0);
    rt_hlf_print(&h.s.st);
    EXPECT_NE(log.text.find("d = 10.000000\n"), std::string::npos);
    PrimShot shot;
    // Segments need a list head to hang on, and a null one is a fatal error, not a miss.
    EXPECT_TRUE(kt::raises_fatal([&] { rt_hlf_shot(&h.s.st, &shot.ap.a_ray, &shot.ap, NULL); }));
}

} // namespace
