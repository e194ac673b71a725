/*
 * metaball_test.cpp: the metaball's stored body against an image written
 * by hand, the round trips through storage and text, the editor's errors,
 * describe, the box and the wireframe.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ku/external.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kt_fatal.h"
#include "metaball_test_util.h"
#include "plot_test_util.h"
#include "virer/functab.h"
#include "virer/internal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the most significant byte first, whatever the byte order of the machine: 2 becomes 00 00
// 00 02.
void put32(Bytes &b, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// Copies the bit pattern into an integer and appends it from the top byte down, so 1.5 starts with
// 3f f8. The memcpy avoids reading a double through a pointer of another type.
void putd(Bytes &b, double d)
{
    uint64_t u;
    memcpy(&u, &d, 8);
    for (int i = 7; i >= 0; i--)
        b.push_back((uint8_t)(u >> (8 * i)));
}

/* A body laid out by hand: n, method, threshold, then five doubles a point. */
Bytes body(uint32_t n, uint32_t method, double t, const std::vector<mbt::Pnt> &pts)
{
    // The header takes 16 bytes and each point 40, so the two-point body is 96 bytes long. The
    // count is written as given and not taken from the points, which lets a test declare more
    // points than it supplies.
    Bytes b;
    put32(b, n);
    put32(b, method);
    putd(b, t);
    for (const auto &p : pts) {
        putd(b, p.x);
        putd(b, p.y);
        putd(b, p.z);
        putd(b, p.s);
        putd(b, p.b);
    }
    return b;
}

// Owns a metaball record for the length of a scope. Built without a record it is an empty target
// for an import; built with one it is filled in as the library expects and releases the record at
// the end. It is passed by reference, since a copy would free the same record twice.
struct Internal {
    struct rt_db_internal in;
    Internal()
    {
        rt_db_internal_init(&in);
    }
    explicit Internal(struct rt_metaball_internal *mb) : Internal()
    {
        in.idb_major_type = 1;
        in.idb_type = ID_METABALL;
        in.idb_meth = &OBJ[ID_METABALL];
        in.idb_ptr = mb;
    }
    ~Internal()
    {
        // A refused import leaves no record, so there may be nothing to release.
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
    struct rt_metaball_internal *mb() const
    {
        return (struct rt_metaball_internal *)in.idb_ptr;
    }
};

// The external only borrows the bytes of the vector, which is why it is never released here. The
// cast is needed because the buffer pointer is not const.
int import(Internal &d, const Bytes &b, const fastf_t *mat = nullptr)
{
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    ext.ext_buf = const_cast<uint8_t *>(b.data());
    ext.ext_nbytes = b.size();
    return rt_metaball_import5(&d.in, &ext, mat, nullptr, nullptr);
}

Bytes exported(const Internal &d, double f)
{
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    EXPECT_EQ(rt_metaball_export5(&ext, &d.in, f, nullptr, nullptr), 0);
    Bytes out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    // The export allocates the buffer, so it is released once the bytes have been copied out.
    ku_free_external(&ext);
    return out;
}

// Takes the text and frees the string in one step, so the same string can be used again for the
// next call and starts empty.
std::string text(struct ku_vls *s)
{
    std::string out(ku_vls_addr(s));
    ku_vls_free(s);
    return out;
}

// x, y, z, strength and blobbiness, in that order. Within a point the values differ, so swapped
// fields are noticed.
const std::vector<mbt::Pnt> two = { { 1, 2, 3, 4, 5 }, { -1.5, 0.25, 0, 2, 0.125 } };

} // namespace

TEST(MetaballStorage, BodyMatchesTheImageWrittenByHand)
{
    Internal d(mbt::record(2, 1.5, two));
    EXPECT_EQ(exported(d, 1.0), body(2, 2, 1.5, two));
    /* only x, y, z and strength carry units */
    EXPECT_EQ(exported(d, 25.4), body(2, 2, 1.5,
                                      { { 25.4, 2 * 25.4, 3 * 25.4, 4 * 25.4, 5 },
                                        { -1.5 * 25.4, 0.25 * 25.4, 0, 2 * 25.4, 0.125 } }));
    Internal back;
    ASSERT_EQ(import(back, exported(d, 1.0)), 0);
    EXPECT_EQ(back.in.idb_type, ID_METABALL);
    EXPECT_EQ(back.in.idb_meth, &OBJ[ID_METABALL]);
    EXPECT_EQ(back.mb()->method, 2);
    EXPECT_EQ(back.mb()->threshold, 1.5);
    auto p = mbt::points(back.mb());
    ASSERT_EQ(p.size(), 2u);
    // A bitwise comparison: the trip through storage must return the very same doubles, not just
    // close ones.
    for (size_t i = 0; i < 2; i++)
        EXPECT_EQ(memcmp(&p[i], &two[i], sizeof(mbt::Pnt)), 0) << i;
}

TEST(MetaballStorage, ImportPlacesPointsAndScalesStrength)
{
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 10;   /* move x by 10 */
    // Results are divided by element 15. The point (1, 2, 3) becomes (11, 2, 3) and then (22, 4,
    // 6), and the strength 4 becomes 8. Blobbiness and threshold are not lengths here and stay at
    // 7 and 3.
    m[15] = 0.5; /* and scale everything by 2 */
    Internal d;
    ASSERT_EQ(import(d, body(1, 1, 3, { { 1, 2, 3, 4, 7 } }), m), 0);
    auto p = mbt::points(d.mb());
    ASSERT_EQ(p.size(), 1u);
    EXPECT_DOUBLE_EQ(p[0].x, 22);
    EXPECT_DOUBLE_EQ(p[0].y, 4);
    EXPECT_DOUBLE_EQ(p[0].z, 6);
    EXPECT_DOUBLE_EQ(p[0].s, 8);
    EXPECT_EQ(p[0].b, 7);
    EXPECT_EQ(d.mb()->threshold, 3);
}

TEST(MetaballStorage, MalformedBodiesAreRefused)
{
    Bytes ok = body(2, 1, 1, two);
    // The header claims 4294967295 points, about 172 GB, while only 80 bytes of points follow. The
    // count must be held against the size of the body before it is relied on.
    Bytes huge = body(0xffffffffu, 1, 1, two);
    // 15 bytes is one less than the header. The last method value has its top bit set and turns
    // negative in a signed int, so a test of the upper limit alone would let it through.
    const struct {
        const char *what;
        Bytes b;
    } cases[] = {
        { "shorter than the header", Bytes(ok.begin(), ok.begin() + 15) },
        { "one byte short of its points", Bytes(ok.begin(), ok.end() - 1) },
        { "a count no body can hold", huge },
        { "method 3", body(2, 3, 1, two) },
        { "method 0x80000000", body(2, 0x80000000u, 1, two) },
    };
    for (const auto &k : cases) {
        Internal d;
        kt::LogCapture log;
        EXPECT_EQ(import(d, k.b), -1) << k.what;
        EXPECT_EQ(d.in.idb_ptr, nullptr) << k.what;
        EXPECT_NE(log.text.find("rt_metaball_import5: "), std::string::npos) << k.what;
    }
    /* a longer body is read for what it declares */
    Bytes longer = ok;
    // Trailing bytes are not an error, and they must not add a point.
    longer.push_back(0);
    Internal d;
    EXPECT_EQ(import(d, longer), 0);
    EXPECT_EQ(mbt::points(d.mb()).size(), 2u);
}

TEST(MetaballStorage, ExportRefusesForeignAndUninitialisedRecords)
{
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    Internal never(mbt::record(1, 1, {}));
    // A wrong magic number in the list head marks a record whose point list was never set up, and
    // the export must refuse it instead of walking the list.
    never.mb()->metaball_ctrl_head.magic = 0;
    EXPECT_EQ(rt_metaball_export5(&ext, &never.in, 1.0, nullptr, nullptr), -1);
    Internal other(mbt::record(1, 1, two));
    other.in.idb_type = ID_BREP;
    EXPECT_EQ(rt_metaball_export5(&ext, &other.in, 1.0, nullptr, nullptr), -1);
    // The type is put back so that the record is released as a metaball when the scope ends. Both
    // refusals must have left the external without a buffer.
    other.in.idb_type = ID_METABALL;
    EXPECT_EQ(ext.ext_buf, nullptr);
    // An initialised list with no points is a valid record and gives just the 16-byte header with
    // a count of 0.
    Internal none(mbt::record(1, 1, {}));
    EXPECT_EQ(exported(none, 1.0), body(0, 1, 1, {}));
}

TEST(MetaballText, DescribeNamesTheMethodAndEveryPoint)
{
    const struct {
        int method;
        std::string want;
    } cases[] = {
        { 0, "Metaball with 2 points and a threshold of 1.5 (Metaball rendering)\n"
             "\t1: 4 field strength at (1, 2, 3) and blobbiness factor of 5\n"
             "\t2: 2 field strength at (-1.5, 0.25, 0) and blobbiness factor of 0.125\n" },
        { 1, "Metaball with 2 points and a threshold of 1.5 (Isopotential rendering)\n"
             "\t1: 4 field strength at (1, 2, 3)\n"
             "\t2: 2 field strength at (-1.5, 0.25, 0)\n" },
        { 2, "Metaball with 2 points and a threshold of 1.5 (Blob rendering)\n"
             "\t1: 4 field strength at (1, 2, 3) and blobbiness factor of 5\n"
             "\t2: 2 field strength at (-1.5, 0.25, 0) and blobbiness factor of 0.125\n" },
    };
    for (const auto &k : cases) {
        Internal d(mbt::record(k.method, 1.5, two));
        struct ku_vls s = KU_VLS_INIT_ZERO;
        EXPECT_EQ(rt_metaball_describe(&s, &d.in, 1, 1.0), 0);
        EXPECT_EQ(text(&s), k.want);
        // Without verbosity the text stops after the first line, so the wanted string is cut just
        // behind its first newline.
        EXPECT_EQ(rt_metaball_describe(&s, &d.in, 0, 1.0), 0);
        EXPECT_EQ(text(&s), k.want.substr(0, k.want.find('\n') + 1));
    }
    // A method outside 0 to 2 has no name to print, and describe treats this as fatal instead of
    // returning an error.
    Internal bad(mbt::record(7, 1, two));
    struct ku_vls s = KU_VLS_INIT_ZERO;
    std::string why;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_metaball_describe(&s, &bad.in, 0, 1.0); }, &why));
    EXPECT_NE(why.find("Bad metaball method"), std::string::npos) << why;
    ku_vls_free(&s);
}

TEST(MetaballText, GetThenAdjustGivesBackTheRecord)
{
    // Thirds and sevenths have no exact decimal form, so the text must carry enough digits for
    // each double to be read back bit for bit.
    Internal d(mbt::record(2, 1.0 / 3.0, { { 0.1, -2e-7, 3e5, 1.0 / 7.0, 2.5 }, two[1] }));
    struct ku_vls s = KU_VLS_INIT_ZERO;
    EXPECT_EQ(rt_metaball_get(&s, &d.in, "anything"), 0);
    std::string t = text(&s);
    ASSERT_EQ(t.rfind("metaball method 2 thresh ", 0), 0u) << t;
    /* split "metaball method M thresh T PL {...}" into the editor's pairs */
    size_t th = t.find(" thresh "), pl = t.find(" PL ");
    /* the outer braces of the list are the caller's quoting, as a list
     * split of the text takes them */
    size_t open = t.find('{', pl), close = t.rfind('}');
    // 16 is the length of "metaball method " and 8 that of " thresh ", so each piece holds the
    // bare value between two keywords.
    std::string m = t.substr(16, th - 16), thr = t.substr(th + 8, pl - th - 8),
                pts = t.substr(open + 1, close - open - 1);
    EXPECT_EQ(m, "2");
    // Every field starts out different from the source, so equal values afterwards can come only
    // from the adjust. The one old point must be replaced, not kept beside the new ones.
    Internal e(mbt::record(0, 99, { { 9, 9, 9, 9, 9 } }));
    const char *argv[] = { "method", m.c_str(), "threshold", thr.c_str(), "PL", pts.c_str() };
    EXPECT_EQ(rt_metaball_adjust(&s, &e.in, 6, argv), 0) << text(&s);
    ku_vls_free(&s);
    EXPECT_EQ(e.mb()->method, 2);
    EXPECT_EQ(e.mb()->threshold, 1.0 / 3.0);
    auto a = mbt::points(d.mb()), b = mbt::points(e.mb());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
        EXPECT_EQ(memcmp(&a[i], &b[i], sizeof(mbt::Pnt)), 0) << i;
}

TEST(MetaballText, AdjustErrors)
{
    // The last column shows what an edit leaves behind. A new list replaces the old points even
    // when it holds none, and a bad second point is reported after the first has already been
    // stored, so one point remains. A lone opening brace at the end is passed over without an
    // error.
    const struct {
        std::vector<const char *> argv;
        int want;
        std::string msg;
        size_t points; /* left in the list */
    } cases[] = {
        { { "method", "3" }, 1, "Invalid method type, must be 0, 1, or 2.", 2 },
        { { "method", "12" }, 1, "Invalid method type, must be 0, 1, or 2.", 2 },
        { { "method", "" }, 1, "Invalid method type, must be 0, 1, or 2.", 2 },
        { { "method" },
          1,
          "Invalid number of arguments: 1 (see 'form metaball')\n  argv[0] = [method]\n",
          2 },
        { { "PL", "none at all" }, 0, "", 0 },
        { { "PL", "{1 2 3 4 5} {1 2 x}" }, 1, "Failed to parse point information: \"{1 2 x}\"", 1 },
        { { "PL", "{1 2 3 4 5} {" }, 0, "", 1 },
        { { "colour", "red", "methodical", "1" }, 0, "", 2 },
    };
    for (const auto &k : cases) {
        Internal d(mbt::record(2, 1, two));
        struct ku_vls s = KU_VLS_INIT_ZERO;
        EXPECT_EQ(rt_metaball_adjust(&s, &d.in, (int)k.argv.size(),
                                     const_cast<const char **>(k.argv.data())),
                  k.want)
            << k.argv[0];
        EXPECT_EQ(text(&s), k.msg) << k.argv[0];
        EXPECT_EQ(mbt::points(d.mb()).size(), k.points) << k.argv[0];
    }
    // A fresh string, since the form text is the whole of what is expected.
    struct ku_vls s = KU_VLS_INIT_ZERO;
    EXPECT_EQ(rt_metaball_form(&s, &OBJ[ID_METABALL]), 0);
    EXPECT_EQ(text(&s), "method %f thresh %f PL {{ %f %f %f %f %f } ...}");
}

TEST(MetaballBox, BoundsTheSolidProvably)
{
    // Centre and half-width of the expected box. For strengths 3 and 4 at distance 1 from the
    // centre, the 6 is 1 + sqrt(9 + 16), and the point of strength -9 adds nothing. In the last
    // case the two points coincide, and the log(2) accounts for their doubled field.
    const struct {
        int method;
        double t;
        std::vector<mbt::Pnt> pts;
        double c[3], r;
    } cases[] = {
        { 1, 1, {}, { 0, 0, 0 }, -1 }, /* the inverted box (1, 1, 1) .. (-1, -1, -1) */
        { 1, 1, { { 1, 2, 3, 2, 0 } }, { 1, 2, 3 }, 2 },
        { 2, 1, { { 1, 2, 3, 2, 1 } }, { 1, 2, 3 }, 2 },
        /* the surface lies 1 from the point, farther than strength / threshold */
        { 1, 4, { { 0, 0, 0, 2, 0 } }, { 0, 0, 0 }, 1 },
        { 1, 1, { { -1, 0, 0, 3, 0 }, { 1, 0, 0, 4, 0 }, { 0, 0, 0, -9, 0 } }, { 0, 0, 0 }, 6 },
        { 2, 1, { { 0, 0, 0, 2, 1 }, { 0, 0, 0, 1, 1 } }, { 0, 0, 0 }, 2 * sqrt(1 + log(2.0)) },
    };
    for (const auto &k : cases) {
        Internal d(mbt::record(k.method, k.t, k.pts));
        point_t lo, hi;
        EXPECT_EQ(rt_metaball_bbox(&d.in, &lo, &hi, nullptr), 0);
        for (int i = 0; i < 3; i++) {
            // For the empty metaball the half-width of -1 makes the expected minimum 1 and the
            // maximum -1, so the same two checks cover the inverted box.
            EXPECT_NEAR(lo[i], k.c[i] - k.r, 1e-12);
            EXPECT_NEAR(hi[i], k.c[i] + k.r, 1e-12);
        }
    }
}

TEST(MetaballPlot, ThreeCirclesAPointOfStrengthOverThreshold)
{
    Internal d(mbt::record(1, 2, two));
    pt::List l;
    EXPECT_EQ(rt_metaball_plot(&l.head, &d.in, nullptr, nullptr, nullptr), 0);
    auto c = l.cmds();
    // Two points with three circles each and 17 commands a circle give 102, which is 51 for each
    // point.
    ASSERT_EQ(c.size(), 102u);
    pt::expect_closed_runs(c, 0);
    for (size_t i = 0; i < c.size(); i++) {
        const auto &p = two[i / 51];
        const double at[3] = { p.x, p.y, p.z };
        // With a threshold of 2 the radii are 4 / 2 = 2 for the first point and 2 / 2 = 1 for the
        // second.
        EXPECT_NEAR(pt::dist(c[i].p, at), p.s / 2, 1e-6) << i;
    }
    Internal none(mbt::record(1, 2, {}));
    pt::List e;
    EXPECT_EQ(rt_metaball_plot(&e.head, &none.in, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(e.cmds().empty());
    // Strength over threshold has no finite value for a threshold of 0, so the plot must fail
    // before it draws anything. An empty list, by contrast, is a success with no commands.
    Internal zero(mbt::record(1, 0, two));
    pt::List z;
    kt::LogCapture log;
    EXPECT_EQ(rt_metaball_plot(&z.head, &zero.in, nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(z.cmds().empty());
}
