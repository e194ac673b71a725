/*
 * pnts_test.cpp: the point cloud row: bodies of every kind against bytes
 * written out by hand and read back through a database (the list reverses
 * the stored order, so two round trips restore a body), the units factor
 * and the placement matrix, colours outside 0 to 1, the refusal of
 * unreadable bodies, the box, describe, the wireframe, the null B-rep and
 * a loaded tree that rays pass through.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aux_test_util.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/vlist.h"
#include "plot_test_util.h"
#include "prim_db_test_util.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/pnts.h"
#include "virer/rt_tree.h"
#include "kt_fatal.h"

namespace {

/* One stored point: position, colour, scale, normal (those the kind has). */
struct P {
    // A case fills all four members even when its kind stores fewer; body() writes only those the
    // kind selects, so the rest can hold anything.
    double v[3], c[3], s, n[3];
};

/* The hand-written body of the points in order. */
aux::Bytes body(double scale, int kind, const std::vector<P> &pts, long long count = -1)
{
    // Layout: an 8-byte scale, a 2-byte kind and a 4-byte count make a header of 14 bytes, then
    // the points follow with no padding. The tests on sizes and cut bodies rely on that 14.
    aux::Bytes b;
    aux::be_double(b, scale);
    aux::be16(b, (uint16_t)kind);
    // A negative count means the real number of points; any other value is stored as given, so a
    // body can claim more points than it holds. The parameter is long long so that 0xffffffff
    // arrives as 4294967295 and not as -1.
    aux::be32(b, count < 0 ? (uint32_t)pts.size() : (uint32_t)count);
    for (const P &p : pts) {
        for (double x : p.v)
            aux::be_double(b, x);
        // The kind is a set of bits, so colour, scale and normal are tested one by one and always
        // follow the position in this order. A kind of 8 sets none of the three and yields bare
        // positions.
        if (kind & RT_PNT_COLOR)
            for (double x : p.c)
                aux::be_double(b, x);
        if (kind & RT_PNT_SCALE)
            aux::be_double(b, p.s);
        if (kind & RT_PNT_NORMAL)
            for (double x : p.n)
                aux::be_double(b, x);
    }
    return b;
}

// The three points differ in every position and scale, so a swapped order shows up in the bytes.
// Their colours all lie within 0 to 1, which lets them pass the reader unchanged.
const std::vector<P> kABC = {
    { { 1, 2, 3 }, { 0.1, 0.2, 0.3 }, 4, { 0, 0, 1 } },
    { { 5, 6, 7 }, { 1, 0, 0.5 }, 8, { 0, 1, 0 } },
    { { -1, -2, -3 }, { 0, 0, 0 }, 0.5, { 1, 0, 0 } },
};

// Takes its argument by value, so kABC itself stays in stored order.
std::vector<P> reversed(std::vector<P> v)
{
    return std::vector<P>(v.rbegin(), v.rend());
}

// Casts without looking at the type or the magic number, so the form must already hold a point
// cloud; the pointer is good only until the form is freed.
const struct rt_pnts_internal *rec(const struct rt_db_internal *in)
{
    return (const struct rt_pnts_internal *)in->idb_ptr;
}

TEST(PntsStorage, EveryKindReadsReversedAndTwoRoundTripsRestoreTheBody)
{
    // Indexed by kind: 24 bytes of position, plus 24 for colour (bit 1), 8 for scale (bit 2) and
    // 24 for a normal (bit 4). Kind 5 gives 24 + 24 + 24 = 72, kind 7 gives 80.
    const size_t sizes[8] = { 24, 48, 32, 56, 48, 72, 56, 80 };
    for (int kind = 0; kind < 8; kind++) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(rt_pnts_point_bytes(kind), sizes[kind]);
        aux::Db db;
        aux::Bytes orig = body(1.5, kind, kABC);
        // Checks the hand-written layout itself before the reader sees it: kind 7 must come to 14
        // + 3 * 80 = 254 bytes.
        ASSERT_EQ(orig.size(), 14 + 3 * sizes[kind]);
        ASSERT_EQ(db.put_body("a", ID_PNTS, orig), 0);
        struct rt_db_internal in;
        ASSERT_EQ(db.get("a", &in), ID_PNTS);
        EXPECT_EQ(rec(&in)->kind, kind);
        EXPECT_EQ(rec(&in)->count, 3u);
        EXPECT_EQ(rec(&in)->scale, 1.5);
        // The factor of 1.0 keeps every number bit for bit, which is what allows whole bodies to
        // be compared with ==.
        ASSERT_EQ(wdb_put_internal(db.wdb(), "b", &in, 1.0), 0);
        // Stored A B C is read into the list C B A and written in list order, so "b" holds C B A.
        // Reading "b" turns the list round again, and "c" must equal the original bytes.
        EXPECT_EQ(db.body("b"), body(1.5, kind, reversed(kABC)));
        ASSERT_EQ(db.get("b", &in), ID_PNTS);
        ASSERT_EQ(wdb_put_internal(db.wdb(), "c", &in, 1.0), 0);
        EXPECT_EQ(db.body("c"), orig);
    }
}

TEST(PntsStorage, EmptyCloudIsTheHeaderAlone)
{
    aux::Db db;
    // Kind 3 would store colour and scale, but with no points the body ends after its 14 header
    // bytes.
    aux::Bytes b = body(2, 3, {});
    ASSERT_EQ(b.size(), 14u);
    ASSERT_EQ(db.put_body("e", ID_PNTS, b), 0);
    struct rt_db_internal in;
    ASSERT_EQ(db.get("e", &in), ID_PNTS);
    // An empty cloud has no list head at all, so code that follows points->forw must test points
    // for null first.
    EXPECT_EQ(rec(&in)->points, nullptr);
    EXPECT_EQ(rec(&in)->count, 0u);
    // The corners start at recognisable values, because the box call has to leave them alone when
    // there is no point. It still returns 0, so the return value does not tell a caller that no
    // box was set.
    point_t lo = { 7, 7, 7 }, hi = { 8, 8, 8 };
    EXPECT_EQ(rt_pnts_bbox(&in, &lo, &hi, nullptr), 0);
    EXPECT_EQ(lo[0], 7);
    EXPECT_EQ(hi[2], 8);
    pt::List l;
    EXPECT_EQ(rt_pnts_plot(&l.head, &in, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(l.cmds().empty());
    ASSERT_EQ(wdb_put_internal(db.wdb(), "f", &in, 1.0), 0);
    EXPECT_EQ(db.body("f"), b);
}

TEST(PntsStorage, FactorScalesPositionsScalesAndNormalsOnly)
{
    aux::Db db;
    // Kind 7 stores every field, so one point shows which of them the factor reaches.
    ASSERT_EQ(db.put_body("a", ID_PNTS, body(3, 7, { kABC[0] })), 0);
    struct rt_db_internal in;
    ASSERT_EQ(db.get("a", &in), ID_PNTS);
    ASSERT_EQ(wdb_put_internal(db.wdb(), "b", &in, 10.0), 0);
    // With factor 10 the position, the point's own scale (4 to 40) and the normal (length 1 to 10)
    // are multiplied. The colour and the default scale of 3 in the header come out as they went
    // in.
    P want = { { 10, 20, 30 }, { 0.1, 0.2, 0.3 }, 40, { 0, 0, 10 } };
    EXPECT_EQ(db.body("b"), body(3, 7, { want }));
}

TEST(PntsStorage, MatrixPlacesPositionsAsPointsAndNormalsAsDirections)
{
    aux::Db db;
    ASSERT_EQ(db.put_body("a", ID_PNTS, body(1, 4, { kABC[0] })), 0);
    mat_t m;
    KN_MAT_IDN(m);
    // An offset of 10 along x tells points from directions, since only points may pick it up. The
    // 0.5 in the last element divides both, which doubles the results.
    m[3] = 10;
    m[15] = 0.5;
    struct rt_db_internal in;
    ASSERT_EQ(db.get("a", &in, m), ID_PNTS);
    // points is the list head and carries no data; the first point is its forw. The cast has to
    // match the kind, here 4, a position with a normal.
    const struct pnt_normal *p = (const struct pnt_normal *)rec(&in)->points->forw;
    // x is (1 + 10) / 0.5 = 22 and z is 3 / 0.5 = 6. The normal (0, 0, 1) takes no offset, so its
    // x stays 0, and its z becomes 1 / 0.5 = 2.
    EXPECT_DOUBLE_EQ(p->v[0], 22);
    EXPECT_DOUBLE_EQ(p->v[2], 6);
    EXPECT_DOUBLE_EQ(p->n[0], 0);
    EXPECT_DOUBLE_EQ(p->n[2], 2);
    rt_db_free_internal(&in);
}

TEST(PntsStorage, ColoursOutsideZeroToOneAreReadAsBlackAndCanBeWritten)
{
    const struct {
        double c[3], want[3];
    } cases[] = {
        { { 1.5, 0, 0 }, { 0, 0, 0 } },
        { { -0.25, 0.5, 0.5 }, { 0, 0, 0 } },
        { { 0.5, 0.5, NAN }, { 0, 0, 0 } },
        { { 0, 1, 0.25 }, { 0, 1, 0.25 } },
    };
    // One bad component turns the whole colour black: (-0.25, 0.5, 0.5) is not clamped to (0, 0.5,
    // 0.5). The last row shows that 0 and 1 themselves are accepted. NaN fails every ordered
    // comparison, so a range check has to accept what lies inside, not reject what lies outside.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.c[0] << " " << c.c[1] << " " << c.c[2]);
        P p = { { 1, 1, 1 }, { c.c[0], c.c[1], c.c[2] }, 0, { 0, 0, 0 } };
        aux::Bytes b = body(0, 1, { p });
        struct ku_external e = aux::view(b);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        // Called directly with a null matrix, so the position is taken as stored.
        ASSERT_EQ(rt_pnts_import5(&in, &e, nullptr, nullptr, nullptr), 0);
        const struct pnt_color *pc = (const struct pnt_color *)rec(&in)->points->forw;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(pc->c.buc_rgb[k], c.want[k]);
        struct ku_external out = KU_EXTERNAL_INIT_ZERO;
        EXPECT_EQ(rt_pnts_export5(&out, &in, 1, nullptr, nullptr), 0);
        P w = { { 1, 1, 1 }, { c.want[0], c.want[1], c.want[2] }, 0, { 0, 0, 0 } };
        // The writer emits the colour the reader settled on, so the bad value does not come back
        // in the new body.
        EXPECT_EQ(aux::take(&out), body(0, 1, { w }));
        rt_db_free_internal(&in);
    }
}

TEST(PntsStorage, UnreadableBodiesAndUnknownKindsAreRefused)
{
    // Two points of kind 7 take 14 + 2 * 80 = 174 bytes. Claiming a third would need 254, and
    // dropping one byte leaves 173, so both variants must fail the length check.
    aux::Bytes two = body(1, 7, { kABC[0], kABC[1] });
    const struct {
        const char *what;
        aux::Bytes b;
        const char *msg;
    } cases[] = {
        { "empty", {}, "holds no header" },
        { "13 bytes", aux::Bytes(two.begin(), two.begin() + 13), "holds no header" },
        { "kind 8", body(1, 8, {}), "ERROR: unknown points primitive type (type=8)\n" },
        { "kind 65535", body(1, 0xffff, { kABC[0] }),
          "ERROR: unknown points primitive type (type=65535)\n" },
        { "count 3, two points", body(1, 7, { kABC[0], kABC[1] }, 3), "too short" },
        { "last point cut", aux::Bytes(two.begin(), two.end() - 1), "too short" },
        { "count 2^32-1", body(1, 0, { kABC[0] }, 0xffffffffu), "too short" },
    };
    // The first unknown kind is 8, as three bits cover 0 to 7, and it is refused even with a count
    // of 0. The largest count needs 4294967295 * 24 bytes, over 103 thousand million; held in a
    // signed 32-bit int that product would be -24 and seem to fit, so the size needs wider
    // arithmetic.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        struct ku_external e = aux::view(c.b);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture cap;
        EXPECT_EQ(rt_pnts_import5(&in, &e, nullptr, nullptr, nullptr), RT_PNTS_BAD);
        // A refused import leaves no record behind, which is why the loop has nothing to free.
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_NE(cap.text.find(c.msg), std::string::npos) << cap.text;
    }
}

TEST(PntsStorage, ExportRefusesAnUnknownKindAndAnotherType)
{
    aux::Bytes b = body(1, 0, { kABC[0] });
    struct ku_external e = aux::view(b), out = KU_EXTERNAL_INIT_ZERO;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_pnts_import5(&in, &e, nullptr, nullptr, nullptr), 0);
    struct rt_pnts_internal *p = (struct rt_pnts_internal *)in.idb_ptr;
    // The reader would never produce this kind, so it is set on the record by hand to reach the
    // writer's own check.
    p->kind = 9;
    kt::LogCapture cap;
    EXPECT_EQ(rt_pnts_export5(&out, &in, 1, nullptr, nullptr), RT_PNTS_BAD);
    EXPECT_EQ(out.ext_buf, nullptr);
    // The capture keeps collecting, so the exact text is compared before the second refusal can
    // add to it.
    EXPECT_EQ(cap.text, "ERROR: unknown points primitive type (type=9)\n");
    // The kind is made valid again so that the next refusal can come only from the type; the type
    // is then put back before the form is freed.
    p->kind = 0;
    in.idb_type = ID_ELL;
    EXPECT_EQ(rt_pnts_export5(&out, &in, 1, nullptr, nullptr), RT_PNTS_BAD);
    in.idb_type = ID_PNTS;
    rt_db_free_internal(&in);
}

/* A cloud read from the body, for the slots that take one. */
struct Cloud {
    // Owns the record from construction to the end of the scope, so an ASSERT that leaves a test
    // early still releases it.
    struct rt_db_internal in;
    explicit Cloud(const aux::Bytes &b)
    {
        // The bytes are needed only while the constructor runs, so callers can pass a temporary
        // body.
        struct ku_external e = aux::view(b);
        rt_db_internal_init(&in);
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(rt_pnts_import5(&in, &e, nullptr, nullptr, nullptr), 0);
    }
    ~Cloud()
    {
        rt_db_free_internal(&in);
    }
};

TEST(PntsBox, DefaultScaleIsTheRadiusOfEveryPoint)
{
    const struct {
        double scale;
        int kind;
        double lo[3], hi[3];
    } cases[] = {
        { 2, 0, { -1, -1, -1 }, { 3, 3, 3 } },
        { 0, 0, { 1, 1, 1 }, { 1, 1, 1 } },
        { 0, 2, { 1, 1, 1 }, { 1, 1, 1 } }, /* per-point scale 5 is not used */
        { -3, 2, { 1, 1, 1 }, { 1, 1, 1 } },
    };
    // The box reaches the default scale to each side of a point: with scale 2 the point at 1 gives
    // 1 - 2 = -1 and 1 + 2 = 3. Zero and negative scales both give a box of no size, so -3 does
    // not turn the corners inside out.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " kind " << c.kind);
        P p = { { 1, 1, 1 }, { 0, 0, 0 }, 5, { 0, 0, 0 } };
        Cloud cl(body(c.scale, c.kind, { p }));
        point_t lo, hi;
        EXPECT_EQ(rt_pnts_bbox(&cl.in, &lo, &hi, nullptr), 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(lo[k], c.lo[k]);
            EXPECT_EQ(hi[k], c.hi[k]);
        }
    }
    Cloud cl(body(1, 0, kABC));
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    // With radius 1 the box runs from (-2, -3, -4) to (6, 7, 8), so the centre is (2, 2, 2) and
    // the half sizes are 4, 5 and 6. The bounding radius is the half diagonal, the root of 77.
    EXPECT_EQ(rt_pnts_prep(&st, &cl.in, nullptr), 0);
    EXPECT_EQ(st.st_min[0], -2);
    EXPECT_EQ(st.st_max[2], 8);
    EXPECT_EQ(st.st_center[1], 2);
    EXPECT_EQ(st.st_aradius, 6); /* half of the box's 12 along z */
    EXPECT_DOUBLE_EQ(st.st_bradius, sqrt(4.0 * 4 + 5 * 5 + 6 * 6));
    EXPECT_EQ(st.st_specific, nullptr);
}

TEST(PntsPlot, SphereOfTheDefaultScaleOrThreeStrokes)
{
    P p = { { 1, 1, 1 }, { 0, 0, 0 }, 0, { 0, 0, 0 } };
    {
        Cloud cl(body(2, 0, { p }));
        pt::List l;
        ASSERT_EQ(rt_pnts_plot(&l.head, &cl.in, nullptr, nullptr, nullptr), 0);
        std::vector<pt::Cmd> c = l.cmds();
        // Each circle is one move and 16 draws, the last returning to the start, so three of them
        // give 3 * 17 = 51 commands.
        ASSERT_EQ(c.size(), 51u); /* three 16-point circles, closed */
        for (const pt::Cmd &k : c) {
            double d[3] = { k.p[0] - 1, k.p[1] - 1, k.p[2] - 1 };
            EXPECT_NEAR(KN_MAGNITUDE(d), 2, 1e-5);
        }
    }
    // Without a positive default scale the point is drawn as a cross, each stroke reaching 1 to
    // either side: the one along x goes from (0, 1, 1) to (2, 1, 1).
    Cloud cl(body(0, 0, { p }));
    pt::List l;
    ASSERT_EQ(rt_pnts_plot(&l.head, &cl.in, nullptr, nullptr, nullptr), 0);
    std::vector<pt::Cmd> c = l.cmds();
    ASSERT_EQ(c.size(), 6u);
    for (int axis = 0; axis < 3; axis++) {
        const pt::Cmd &a = c[2 * axis], &b = c[2 * axis + 1];
        EXPECT_EQ(a.cmd, KN_VLIST_LINE_MOVE);
        EXPECT_EQ(b.cmd, KN_VLIST_LINE_DRAW);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(a.p[k], k == axis ? 0 : 1);
            EXPECT_EQ(b.p[k], k == axis ? 2 : 1);
        }
    }
}

/* Through the table: points bound no solid, so the B-rep asked for comes
 * back null, the cloud untouched; a record of another type is fatal. */
TEST(PntsBrep, TheRowSetsTheBrepToNullAndChecksTheRecord)
{
    ASSERT_NE(OBJ[ID_PNTS].ft_brep, nullptr);
    P p = { { 1, 1, 1 }, { 0, 0, 0 }, 0, { 0, 0, 0 } };
    Cloud cl(body(2, 0, { p }));
    // The pointer is never followed; it only has to differ from null so that the slot's write can
    // be seen.
    kon::ON_Brep *b = reinterpret_cast<kon::ON_Brep *>(&cl); /* any non-null pointer */
    OBJ[ID_PNTS].ft_brep(&b, &cl.in, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(rec(&cl.in)->count, 1u);
    // A caller may also pass no place for the result, and that must not be fatal.
    EXPECT_FALSE(kt::raises_fatal([&] { OBJ[ID_PNTS].ft_brep(nullptr, &cl.in, nullptr); }));
    // Stands in for a record whose leading magic number is off by one, the only thing the slot may
    // read before it gives up.
    uint32_t wrong = RT_PNTS_INTERNAL_MAGIC + 1;
    // A shallow copy, so cl still owns the real record and other must not be freed.
    struct rt_db_internal other = cl.in;
    other.idb_ptr = &wrong;
    b = reinterpret_cast<kon::ON_Brep *>(&cl);
    EXPECT_TRUE(kt::raises_fatal([&] { OBJ[ID_PNTS].ft_brep(&b, &other, nullptr); }));
}

TEST(PntsText, DescribeNumbersTheListOrderAndKeepsLongLinesWhole)
{
    Cloud cl(body(1.5, 7, kABC));
    struct ku_vls s = KU_VLS_INIT_ZERO;
    // With the third argument at 0 only the title is written and RT_PNTS_TEXT is returned; the
    // full listing returns 0.
    EXPECT_EQ(rt_pnts_describe(&s, &cl.in, 0, 1), RT_PNTS_TEXT);
    EXPECT_STREQ(ku_vls_addr(&s), "Point Cloud (PNTS)\n");
    ku_vls_free(&s);
    // The factor of 2 applies to the positions alone: -1 prints as -2, while the point scale 0.5,
    // the normals and the default scale 1.5 print as stored. The last point stored comes out as
    // number 1.
    EXPECT_EQ(rt_pnts_describe(&s, &cl.in, 1, 2), 0);
    EXPECT_STREQ(ku_vls_addr(&s),
                 "Point Cloud (PNTS)\n"
                 "Total number of points: 3\nDefault scale: 1.500000\n"
                 "point#, (point), (color), (scale), (normal)\n"
                 "1, \t (-2.000000 -4.000000 -6.000000), (0.000000 0.000000 0.000000), "
                 "(0.500000), (1.000000 0.000000 0.000000)\n"
                 "2, \t (10.000000 12.000000 14.000000), (1.000000 0.000000 0.500000), "
                 "(8.000000), (0.000000 1.000000 0.000000)\n"
                 "3, \t (2.000000 4.000000 6.000000), (0.100000 0.200000 0.300000), "
                 "(4.000000), (0.000000 0.000000 1.000000)\n");
    ku_vls_free(&s);

    // Printed in full, 1e300 has 301 digits before the decimal point, so two such coordinates make
    // a line of over 600 characters, far past a 255-character buffer.
    P big = { { 1e300, -1e300, 0 }, { 0, 0, 0 }, 0, { 0, 0, 0 } };
    Cloud far(body(0, 0, { big }));
    EXPECT_EQ(rt_pnts_describe(&s, &far.in, 1, 1), 0);
    std::string t = ku_vls_addr(&s);
    size_t at = t.find("1, \t (");
    ASSERT_NE(at, std::string::npos);
    // With a single point, everything from its number to the end of the text is that one line.
    std::string line = t.substr(at);
    EXPECT_GT(line.size(), 255u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.substr(line.size() - 11), " 0.000000)\n"); /* the end is kept */
    ku_vls_free(&s);
}

class PntsTree : public PrimDbTest {};

TEST_F(PntsTree, RaysPassThroughACloudBesideABox)
{
    model.scene.prefix = "/";
    // The point lies on the ray's path at z = 3, and its box of radius 1 spans z from 2 to 4, so
    // the ray does run through the cloud's bounds.
    P p = { { 0.5, 0.5, 3 }, { 0, 0, 0 }, 0, { 0, 0, 0 } };
    aux::Bytes b = body(1, 0, { p });
    struct ku_external bv = aux::view(b), obj = KU_EXTERNAL_INIT_ZERO;
    db5_export_object3(&obj, DB5_DLI_APPLICATION, "p", 0, nullptr, &bv, 1, ID_PNTS, 0, 0);
    ASSERT_EQ(wdb_export_external(wdbp, &obj, "p", RT_DIR_SOLID, ID_PNTS), 0);
    int bx = box("b", 0, 0, 0, 1, 1, 1);
    wt_comb_opts reg;
    reg.region = 1;
    // The region unites the box with the cloud, so the cloud is loaded and offered to the ray as a
    // solid in its own right.
    ASSERT_EQ(wt_comb(wdbp, "r", "u {l b} {l p}", reg), 0);
    // The model is told of the box alone, so the expected list has nothing from the cloud. A
    // segment made by the point would show up as a mismatch.
    model.region("r", bx);
    load("r");
    const double from[3] = { 0.5, 0.5, -5 }, d[3] = { 0, 0, 1 };
    std::vector<ShootPt> got = shoot(from, d), want;
    ASSERT_TRUE(model.truth(from, d, &want));
    expect_same(got, want, 1e-9, false, 0);
}

} // namespace
