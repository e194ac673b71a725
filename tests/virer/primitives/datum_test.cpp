/*
 * datum_test.cpp: the datum set row: the body against bytes written out by
 * hand and read back through a database, the kind truth table, the units
 * factor and the placement matrix, the refusal of unreadable bodies with
 * nothing leaked, describe, the wireframe against its closed forms, the
 * preparation's message and a loaded tree that rays pass through.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aux_test_util.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "plot_test_util.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/datum.h"
#include "virer/rt_tree.h"
#include "kt_fatal.h"
#include "prim_db_test_util.h"

namespace {

// The values of one datum without magic and link, so that chains can be written as lists and
// compared by index.
struct D {
    double v[3], dir[3], w;
};

/* A chain of the datums in order. */
struct rt_datum_internal *chain(const std::vector<D> &ds)
{
    // tail points at the link to fill next: head at first, then the next field of the last record.
    // This keeps the order of the list without a special first case, and an empty list gives a
    // null chain.
    struct rt_datum_internal *head = nullptr, **tail = &head;
    for (const D &d : ds) {
        struct rt_datum_internal *p =
            (struct rt_datum_internal *)ku_calloc(1, sizeof(*p), "test datum");
        p->magic = RT_DATUM_INTERNAL_MAGIC;
        KN_VMOVE(p->v, d.v);
        KN_VMOVE(p->dir, d.dir);
        p->w = d.w;
        *tail = p;
        tail = &p->next;
    }
    return head;
}

// Follows the links to the null end, checking each record's magic on the way. A form without a
// record gives an empty list.
std::vector<D> datums_of(const struct rt_db_internal *in)
{
    std::vector<D> out;
    for (const struct rt_datum_internal *p = (const struct rt_datum_internal *)in->idb_ptr; p;
         p = p->next) {
        EXPECT_EQ(p->magic, RT_DATUM_INTERNAL_MAGIC);
        D d;
        KN_VMOVE(d.v, p->v);
        KN_VMOVE(d.dir, p->dir);
        d.w = p->w;
        out.push_back(d);
    }
    return out;
}

void expect_same(const std::vector<D> &got, const std::vector<D> &want)
{
    // The sizes must agree before the loop, which indexes want by the length of got. A failed
    // ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        for (int k = 0; k < 3; k++) {
            EXPECT_DOUBLE_EQ(got[i].v[k], want[i].v[k]) << i;
            EXPECT_DOUBLE_EQ(got[i].dir[k], want[i].dir[k]) << i;
            EXPECT_DOUBLE_EQ(got[i].w, want[i].w) << i;
        }
}

// One datum of each kind: the point has neither direction nor w, the line has a direction, and the
// plane also has a nonzero w. Tests below rely on this order when they index the line as 1 and the
// plane as 2.
const std::vector<D> kThree = {
    { { 1, 2, 3 }, { 0, 0, 0 }, 0 },
    { { 4, 5, 6 }, { 0, 0, 10 }, 0 },
    { { 7, 8, 9 }, { 0, 3, 0 }, 2 },
};

TEST(DatumStorage, PointLinePlaneBodyAgainstBytesWrittenByHand)
{
    aux::Db db;
    ASSERT_EQ(wdb_export(db.wdb(), "d", chain(kThree), ID_DATUM, 25.4), 0);
    // The body is a big-endian count of datums, then for each datum its number of values and the
    // values themselves: 3 for V, 6 for V and DIR, 7 for V, DIR and w.
    aux::Bytes want;
    aux::be32(want, 3);
    aux::be32(want, 3);
    for (double x : { 1, 2, 3 })
        aux::be_double(want, x * 25.4);
    aux::be32(want, 6);
    for (double x : { 4, 5, 6, 0, 0, 10 })
        aux::be_double(want, x * 25.4);
    aux::be32(want, 7);
    for (double x : { 7, 8, 9, 0, 3, 0 })
        aux::be_double(want, x * 25.4);
    aux::be_double(want, 2); /* w as held */
    // 4 bytes of count, then 4 + 24 for the point, 4 + 48 for the line and 4 + 56 for the plane: 4
    // + 28 + 52 + 60 = 144.
    ASSERT_EQ(want.size(), 144u);
    // The stored body has room for seven values in every datum, 4 + 3 * 60 = 184 bytes, and the 40
    // bytes not used stay zero at the end.
    want.resize(184, 0);
    EXPECT_EQ(db.body("d"), want);

    struct rt_db_internal in;
    ASSERT_EQ(db.get("d", &in), ID_DATUM);
    // The factor is applied on writing and not undone on reading, so V and DIR come back 25.4
    // times larger while w is still 2.
    std::vector<D> scaled = kThree;
    for (D &d : scaled)
        for (int k = 0; k < 3; k++) {
            d.v[k] *= 25.4;
            d.dir[k] *= 25.4;
        }
    expect_same(datums_of(&in), scaled);
    rt_db_free_internal(&in);
}

TEST(DatumStorage, KindFollowsTheTruthTableOverWAndDirection)
{
    // A w of size 1e-78 counts as zero and one of 1e-77 does not, whatever its sign. A w that
    // counts makes a plane even with no direction. The direction has no such margin: a length of
    // 1e-100 still makes a line.
    const struct {
        double w, dir_len;
        int kind;
    } cases[] = {
        { 0, 0, RT_DATUM_POINT },    { 1e-78, 0, RT_DATUM_POINT },  { -1e-78, 1, RT_DATUM_LINE },
        { 1e-78, 1, RT_DATUM_LINE }, { -1e-77, 0, RT_DATUM_PLANE }, { 1e-77, 1, RT_DATUM_PLANE },
        { 2, 0, RT_DATUM_PLANE },    { 0, 1e-100, RT_DATUM_LINE },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " " << c.dir_len);
        D d = { { 1, 1, 1 }, { 0, c.dir_len, 0 }, c.w };
        struct rt_datum_internal *p = chain({ d });
        EXPECT_EQ(rt_datum_kind(p), c.kind);
        /* and the stored value count follows it */
        struct rt_db_internal in;
        aux::wrap(&in, ID_DATUM, p);
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        ASSERT_EQ(rt_datum_export5(&e, &in, 1, nullptr, nullptr), 0);
        aux::Bytes b = aux::take(&e);
        // 4 bytes of count, 4 of value count and room for seven doubles, 4 + 4 + 56 = 64, for a
        // point just as for a plane.
        ASSERT_EQ(b.size(), 64u);
        // Byte 7 is the low byte of the first datum's big-endian value count, so the kind
        // constants must equal the counts 3, 6 and 7.
        EXPECT_EQ(b[7], c.kind);
        rt_db_free_internal(&in);
    }
}

TEST(DatumStorage, MatrixPlacesVAsPointAndDirAsDirection)
{
    aux::Db db;
    ASSERT_EQ(wdb_export(db.wdb(), "d", chain(kThree), ID_DATUM, 1), 0);
    mat_t m;
    KN_MAT_IDN(m);
    m[3] = 10;
    // The element m[15] divides the result. For the line's V, x becomes (4 + 10) / 0.5 = 28 and y
    // becomes 5 / 0.5 = 10. DIR is scaled but not moved, so its z goes from 10 to 20, and w keeps
    // its 2.
    m[15] = 0.5; /* a uniform scale of 2 */
    struct rt_db_internal in;
    ASSERT_EQ(db.get("d", &in, m), ID_DATUM);
    std::vector<D> got = datums_of(&in);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got[1].v[0], 28);
    EXPECT_DOUBLE_EQ(got[1].v[1], 10);
    EXPECT_DOUBLE_EQ(got[1].dir[2], 20);
    EXPECT_DOUBLE_EQ(got[2].dir[1], 6);
    EXPECT_DOUBLE_EQ(got[2].w, 2);
    rt_db_free_internal(&in);
}

TEST(DatumStorage, ShortValueCountsGiveAnOriginOrOnlyV)
{
    // Value counts 0, 4 and 5 match none of the three kinds. The reader keeps V when there are at
    // least three values and drops the rest, but must still step over the dropped ones to find the
    // next count. The body has no zero padding, which reading does not need.
    aux::Bytes b;
    aux::be32(b, 3);
    aux::be32(b, 0);
    aux::be32(b, 4);
    for (double x : { 1, 2, 3, 4 })
        aux::be_double(b, x);
    aux::be32(b, 5);
    for (double x : { 5, 6, 7, 8, 9 })
        aux::be_double(b, x);
    struct ku_external e = aux::view(b);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_datum_import5(&in, &e, nullptr, nullptr, nullptr), 0);
    expect_same(datums_of(&in), { { { 0, 0, 0 }, { 0, 0, 0 }, 0 },
                                  { { 1, 2, 3 }, { 0, 0, 0 }, 0 },
                                  { { 5, 6, 7 }, { 0, 0, 0 }, 0 } });
    rt_db_free_internal(&in);
}

TEST(DatumStorage, UnreadableBodiesAreRefusedWithNothingLeftAllocated)
{
    // Builds a body with the stated count, which need not match the number of datums given. A
    // value count above 7 gets no values, which keeps the 2^32-1 case from filling memory, and cut
    // takes bytes off the end.
    auto body = [](uint32_t count, std::vector<uint32_t> ns, size_t cut = 0) {
        aux::Bytes b;
        aux::be32(b, count);
        for (uint32_t n : ns) {
            aux::be32(b, n);
            for (uint32_t i = 0; i < n && n <= 7; i++)
                aux::be_double(b, i);
        }
        b.resize(b.size() - cut);
        return b;
    };
    const struct {
        const char *what;
        aux::Bytes b;
    } cases[] = {
        { "empty", {} },
        { "short count", { 0, 0, 1 } },
        { "count 0", body(0, {}) },
        { "value count 8 after two", body(3, { 3, 6, 8 }) },
        { "value count 2^32-1", body(1, { 0xffffffffu }) },
        { "datum cut short", body(2, { 3, 7 }, 1) },
        { "count past the body", body(3, { 3, 3 }) },
        { "huge count", body(0xffffffffu, { 7 }) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        struct ku_external e = aux::view(c.b);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture cap;
        EXPECT_EQ(rt_datum_import5(&in, &e, nullptr, nullptr, nullptr), RT_DATUM_BAD);
        // After a refusal the form must look as it did after rt_db_internal_init, with no part of
        // a chain hanging from it.
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(in.idb_meth, nullptr);
        EXPECT_NE(cap.text, "");
    }
    aux::Db db;
    ASSERT_EQ(db.put_body("d", ID_DATUM, body(0, {})), 0);
    struct rt_db_internal in;
    kt::LogCapture cap;
    EXPECT_LT(db.get("d", &in), 0);
}

TEST(DatumText, DescribeSnapsAndScalesVAndDirButNotW)
{
    struct rt_db_internal in;
    std::vector<D> ds = kThree;
    // Scaled by 2 this is 2.000000002, which must print as a plain 2.
    ds[0].v[0] = 1 + 1e-9;
    aux::wrap(&in, ID_DATUM, chain(ds));
    struct ku_vls s = KU_VLS_INIT_ZERO;
    EXPECT_EQ(rt_datum_describe(&s, &in, 0, 2), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "Datum Set (DATUM)\n");
    ku_vls_free(&s);
    // The same string is filled again after ku_vls_free, so the text compared next holds nothing
    // of the first call. The last argument doubles V and DIR, while W prints as held.
    EXPECT_EQ(rt_datum_describe(&s, &in, 1, 2), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "Datum Set (DATUM)\n"
                                  "\tPoint datum\n\t\tV (2, 4, 6)\n"
                                  "\tLine datum\n\t\tV (8, 10, 12)\n\t\tDIR (0, 0, 20)\n"
                                  "\tPlane datum\n\t\tV (14, 16, 18)\n\t\tDIR (0, 6, 0)\n"
                                  "\t\tW (2)\n");
    ku_vls_free(&s);
    rt_db_free_internal(&in);
}

double dist(const double *a, const double *b)
{
    return sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(DatumPlot, LineArrowAndPlaneSquareMatchTheirClosedForms)
{
    struct rt_db_internal in;
    /* a line of |dir| 10 along a slanted axis, a plane of w 2, |dir| 3 */
    const double u[3] = { 0.6, 0, 0.8 };
    // The direction is 10 times the unit vector u, so distances along the line can be checked as
    // plain numbers.
    D line = { { 1, 2, 3 }, { 6, 0, 8 }, 0 };
    D plane = { { -1, 0, 4 }, { 0, 3, 0 }, 2 };
    aux::wrap(&in, ID_DATUM, chain({ { { 5, 5, 5 }, { 0, 0, 0 }, 0 }, line, plane }));
    pt::List l;
    ASSERT_EQ(rt_datum_plot(&l.head, &in, nullptr, nullptr, nullptr), 0);
    std::vector<pt::Cmd> c = l.cmds();
    // One point size command, one point, 13 commands for the line, two end marks for the plane and
    // 7 for its normal and square: 24 in all. The line therefore takes indices 2 to 14 and the
    // plane 15 to 23.
    ASSERT_EQ(c.size(), 1u + 1u + 13u + 2u + 7u);
    EXPECT_EQ(c[0].cmd, KN_VLIST_POINT_SIZE);
    EXPECT_EQ(c[0].p[0], 5);
    EXPECT_EQ(c[1].cmd, KN_VLIST_POINT_DRAW);
    EXPECT_EQ(c[1].p[2], 5);

    /* line: shaft v .. v + 9.5 u, then the head: P1 T P3, P2 T P4, ring */
    const int line_cmds[13] = { 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1 };
    // A 0 moves the pen and a 1 draws: the shaft, two strokes that each go from one corner over
    // the tip to the opposite corner, and the closed ring of the base.
    for (int i = 0; i < 13; i++)
        EXPECT_EQ(c[2 + i].cmd, line_cmds[i]) << i;
    const double *v = c[2].p, *base = c[3].p, *tip = c[5].p;
    EXPECT_NEAR(dist(v, line.v), 0, 1e-12);
    // The shaft stops 0.5 short of the tip, where the base of the head lies.
    EXPECT_NEAR(dist(base, v), 9.5, 1e-12);
    EXPECT_NEAR(tip[0], 1 + 6, 1e-12);
    EXPECT_NEAR(tip[2], 3 + 8, 1e-12);
    const double *p1 = c[4].p, *p3 = c[6].p, *p2 = c[7].p, *p4 = c[9].p;
    for (const double *p : { p1, p2, p3, p4 }) {
        double d[3];
        KN_VSUB2(d, p, base);
        EXPECT_NEAR(KN_VDOT(d, u), 0, 1e-12);                  /* across dir */
        EXPECT_NEAR(KN_MAGNITUDE(d), 0.15 * sqrt(2.0), 1e-12); /* half-side 0.15 */
    }
    // P1 and P2 are neighbours on the base square, a side of 0.3 apart, while P1 and P3 are
    // opposite corners, a diagonal apart.
    EXPECT_NEAR(dist(p1, p2), 0.3, 1e-12);
    EXPECT_NEAR(dist(p1, p3), 0.3 * sqrt(2.0), 1e-12);
    EXPECT_NEAR(dist(c[10].p, p1), 0, 0);
    EXPECT_NEAR(dist(c[14].p, p1), 0, 0);

    /* plane: both ends marked, the normal, the square of half-side 6 */
    EXPECT_EQ(c[15].cmd, KN_VLIST_POINT_DRAW);
    EXPECT_EQ(c[16].cmd, KN_VLIST_POINT_DRAW);
    // The second mark sits at V + DIR, (-1, 0, 4) + (0, 3, 0).
    EXPECT_NEAR(dist(c[16].p, (const double[3]){ -1, 3, 4 }), 0, 1e-12);
    EXPECT_EQ(c[17].cmd, KN_VLIST_LINE_MOVE);
    EXPECT_EQ(c[18].cmd, KN_VLIST_LINE_DRAW);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(c[19 + i].cmd, i ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE);
        EXPECT_NEAR(c[19 + i].p[1], 0, 1e-12); /* perpendicular to dir (y) */
        // A corner of a square of half-side 6 centred on V is 6 * sqrt(2), about 8.49, away from
        // it, and neighbouring corners are 12 apart.
        EXPECT_NEAR(dist(c[19 + i].p, plane.v), 6 * sqrt(2.0), 1e-12);
    }
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(dist(c[19 + i].p, c[20 + i].p), 12, 1e-12);
    rt_db_free_internal(&in);
}

TEST(DatumRay, PreparationLogsTheReferencesAndTessellationIsRefused)
{
    struct rt_db_internal in;
    aux::wrap(&in, ID_DATUM, chain(kThree));
    struct soltab st;
    // With the solid zeroed first, the checks after the preparation show that it leaves no private
    // data and no radius behind.
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    {
        kt::LogCapture cap;
        EXPECT_EQ(rt_datum_prep(&st, &in, nullptr), 0);
        EXPECT_EQ(cap.text, "Datum has 2 references\n");
    }
    EXPECT_EQ(st.st_specific, nullptr);
    EXPECT_EQ(st.st_aradius, 0);
    // Releasing must cope with the null st_specific just checked.
    rt_datum_free(&st);
    struct nmgregion *r = nullptr;
    EXPECT_EQ(rt_datum_tess(&r, nullptr, &in, nullptr, nullptr), RT_DATUM_BAD);
    rt_db_free_internal(&in);
}

class DatumTree : public PrimDbTest {};

TEST_F(DatumTree, RaysPassThroughADatumBesideABox)
{
    model.scene.prefix = "/";
    ASSERT_EQ(wdb_export(wdbp, "d", chain(kThree), ID_DATUM, 1), 0);
    int b = box("b", 0, 0, 0, 1, 1, 1);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "r", "u {l b} {l d}", reg), 0);
    // The expected model maps the region to the box alone, so any hit the datum added in the
    // loaded tree would show up as a difference.
    model.region("r", b);
    // The capture has to be in place before the load, since the message is logged while the tree
    // is prepared.
    kt::LogCapture cap;
    load("r");
    EXPECT_NE(cap.text.find("Datum has 2 references\n"), std::string::npos);
    const double p[3] = { 0.5, 0.5, -5 }, d[3] = { 0, 0, 1 };
    std::vector<ShootPt> got = shoot(p, d), want;
    ASSERT_TRUE(model.truth(p, d, &want));
    expect_same(got, want, 1e-9, false, 0);
    /* a ray through the datums' own points meets nothing */
    const double q[3] = { 4, 5, -5 };
    EXPECT_TRUE(shoot(q, d).empty());
}

} // namespace
