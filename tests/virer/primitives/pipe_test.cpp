/*
 * pipe_test.cpp: the pipe row's storage (both stored layouts written out
 * by hand, bit-for-bit round trips, placement, malformed records), its
 * text slots (describe, get, the editor) and the validity check of a
 * control-point list.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "pipe_test_util.h"

namespace {

/* A big-endian double or count, written out without the library. */
void put_be64(std::vector<uint8_t> &b, size_t at, double v)
{
    // The bits go through an integer, so the result doesn't depend on the byte order of the host.
    // With k = 0 the shift is 56 and the top byte lands at b[at]; with k = 7 the shift is 0. The
    // caller must have sized b to at least at + 8 bytes.
    uint64_t u;
    memcpy(&u, &v, 8);
    for (int k = 0; k < 8; k++)
        b[at + k] = (uint8_t)(u >> (56 - 8 * k));
}
// Inverse of put_be64: each turn pushes the earlier bytes up by eight bits, so p[0] ends in the
// top byte. The pointer needs no alignment, which matters because version 4 points start at offset
// 26.
double get_be64(const uint8_t *p)
{
    uint64_t u = 0;
    for (int k = 0; k < 8; k++)
        u = u << 8 | p[k];
    double v;
    memcpy(&v, &u, 8);
    return v;
}
void put_be32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        b[at + k] = (uint8_t)(v >> (24 - 8 * k));
}
uint32_t get_be32(const uint8_t *p)
{
    // Each byte is widened to uint32_t before its shift. Left as a promoted int, a first byte of
    // 0x80 or more shifted by 24 would run into the sign bit.
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Comparing patterns instead of values is stricter than ==: -0.0 == 0.0 holds for doubles, but
// their bits differ, so a lost sign on the y of the second kOdd point shows up.
uint64_t bits(double v)
{
    uint64_t u;
    memcpy(&u, &v, 8);
    return u;
}

// A size mismatch stops this helper before the loop can index past the shorter list. ASSERT_EQ
// returns only from the helper, so the calling test still runs on to its own cleanup.
void expect_same_bits(const std::vector<PipePt> &a, const std::vector<PipePt> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(bits(a[i].x), bits(b[i].x)) << i;
        EXPECT_EQ(bits(a[i].y), bits(b[i].y)) << i;
        EXPECT_EQ(bits(a[i].z), bits(b[i].z)) << i;
        EXPECT_EQ(bits(a[i].id), bits(b[i].id)) << i;
        EXPECT_EQ(bits(a[i].od), bits(b[i].od)) << i;
        EXPECT_EQ(bits(a[i].bend), bits(b[i].bend)) << i;
    }
}

/* Values that a decimal or float detour would not keep. */
const std::vector<PipePt> kOdd = {
    { 0.1, -1.0 / 3.0, 1e300, 0.3, 7.000000000000001, 4.9e-324 },
    { M_PI, -0.0, 123456789.123456789, 0.0, 10.5, 20.25 },
    { 5e-310, 2.5, -7.75, 1.25, 3.5, 1e-3 },
};

// Owns one external buffer for a scope. What an export allocates is released by the destructor,
// also when an ASSERT leaves the test early.
struct Ext {
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    ~Ext()
    {
        ku_free_external(&e);
    }
    // Borrows the vector's storage without copying it. The vector must stay alive and keep its
    // size while e is in use, and ext_buf must be set back to null before the destructor runs, or
    // ku_free_external would be given memory that the vector owns.
    void set(std::vector<uint8_t> &b)
    {
        e.ext_buf = b.data();
        e.ext_nbytes = b.size();
    }
};

TEST(PipeStorage, Version4LayoutAndBitForBitRoundTrip)
{
    struct rt_db_internal in, back;
    pipe_internal(&in, kOdd);
    Ext x;
    ASSERT_EQ(OBJ[ID_PIPE].ft_export4(&x.e, &in, 1.0, nullptr, nullptr), 0);
    /* 26 + 3 * 48 = 170 bytes: two granules */
    ASSERT_EQ(x.e.ext_nbytes, 256u);
    const uint8_t *b = x.e.ext_buf;
    // The header is 26 bytes: the letter 'w', seventeen zero bytes, the point count at offset 18
    // and a second count at 22. That second count equals the granules after the first: 256 / 128 -
    // 1 = 1 here, and 0 for the 128-byte record of a single point.
    EXPECT_EQ(b[0], 'w');
    for (int k = 1; k < 18; k++)
        EXPECT_EQ(b[k], 0) << k;
    EXPECT_EQ(get_be32(b + 18), 3u);
    EXPECT_EQ(get_be32(b + 22), 1u);
    for (size_t i = 0; i < kOdd.size(); i++) {
        // Points are packed at 48 bytes each with no alignment, so the second one starts at 26 +
        // 48 = 74. The bend radius comes ahead of the two diameters here, unlike in version 5,
        // where it is last.
        const uint8_t *p = b + 26 + 48 * i;
        /* x, y, z, bend, inner, outer */
        EXPECT_EQ(bits(get_be64(p)), bits(kOdd[i].x));
        EXPECT_EQ(bits(get_be64(p + 8)), bits(kOdd[i].y));
        EXPECT_EQ(bits(get_be64(p + 16)), bits(kOdd[i].z));
        EXPECT_EQ(bits(get_be64(p + 24)), bits(kOdd[i].bend));
        EXPECT_EQ(bits(get_be64(p + 32)), bits(kOdd[i].id));
        EXPECT_EQ(bits(get_be64(p + 40)), bits(kOdd[i].od));
    }
    // The tail from byte 170 up to the granule boundary has to be zero, so that the same pipe
    // gives the same bytes on each export.
    for (size_t k = 26 + 48 * 3; k < 256; k++)
        EXPECT_EQ(b[k], 0) << k;
    // The import fills a record that has been initialised first; it builds its own point list,
    // which is why back and in are freed separately.
    rt_db_internal_init(&back);
    ASSERT_EQ(OBJ[ID_PIPE].ft_import4(&back, &x.e, nullptr, nullptr, nullptr), 0);
    const struct rt_pipe_internal *pip = (const struct rt_pipe_internal *)back.idb_ptr;
    EXPECT_EQ(back.idb_type, ID_PIPE);
    EXPECT_EQ(pip->pipe_count, 3);
    expect_same_bits(pipe_points(pip), kOdd);
    rt_db_free_internal(&back);
    rt_db_free_internal(&in);
}

TEST(PipeStorage, Version5LayoutAndBitForBitRoundTrip)
{
    struct rt_db_internal in, back;
    pipe_internal(&in, kOdd);
    Ext x;
    ASSERT_EQ(OBJ[ID_PIPE].ft_export5(&x.e, &in, 1.0, nullptr, nullptr), 0);
    // Version 5 has no type letter and no padding: 4 bytes of count and 3 * 48 of points make
    // exactly 148.
    ASSERT_EQ(x.e.ext_nbytes, 4u + 48 * 3);
    const uint8_t *b = x.e.ext_buf;
    EXPECT_EQ(get_be32(b), 3u);
    for (size_t i = 0; i < kOdd.size(); i++) {
        const uint8_t *p = b + 4 + 48 * i;
        /* x, y, z, inner, outer, bend */
        EXPECT_EQ(bits(get_be64(p)), bits(kOdd[i].x));
        EXPECT_EQ(bits(get_be64(p + 24)), bits(kOdd[i].id));
        EXPECT_EQ(bits(get_be64(p + 32)), bits(kOdd[i].od));
        EXPECT_EQ(bits(get_be64(p + 40)), bits(kOdd[i].bend));
    }
    rt_db_internal_init(&back);
    ASSERT_EQ(OBJ[ID_PIPE].ft_import5(&back, &x.e, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(((const struct rt_pipe_internal *)back.idb_ptr)->pipe_count, 3);
    expect_same_bits(pipe_points((const struct rt_pipe_internal *)back.idb_ptr), kOdd);
    rt_db_free_internal(&back);
    rt_db_free_internal(&in);
}

TEST(PipeStorage, ExportsScaleEveryLengthAndCountTheListNotTheField)
{
    struct rt_db_internal in, back;
    /* the writer's records carry a count of 0 */
    pipe_internal(&in, { { 1, 2, 3, 1, 4, 5 }, { 10, 20, 30, 2, 6, 7 } }, 0);
    // Both versions must give the same numbers. The factor 2.0 is applied on export, and the
    // import gets no matrix, so x goes 10 to 20, the inner diameter 2 to 4 and the bend radius 7
    // to 14.
    for (int v = 4; v <= 5; v++) {
        Ext x;
        int r = v == 4 ? OBJ[ID_PIPE].ft_export4(&x.e, &in, 2.0, nullptr, nullptr)
                       : OBJ[ID_PIPE].ft_export5(&x.e, &in, 2.0, nullptr, nullptr);
        ASSERT_EQ(r, 0);
        rt_db_internal_init(&back);
        r = v == 4 ? OBJ[ID_PIPE].ft_import4(&back, &x.e, nullptr, nullptr, nullptr)
                   : OBJ[ID_PIPE].ft_import5(&back, &x.e, nullptr, nullptr, nullptr);
        ASSERT_EQ(r, 0);
        std::vector<PipePt> got = pipe_points((const struct rt_pipe_internal *)back.idb_ptr);
        // Two points must come back although pipe_count was 0 on the way in, which shows that the
        // exporters walk the list to get their count.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].x, 20);
        EXPECT_EQ(got[1].z, 60);
        EXPECT_EQ(got[1].id, 4);
        EXPECT_EQ(got[1].od, 12);
        EXPECT_EQ(got[1].bend, 14);
        rt_db_free_internal(&back);
    }
    rt_db_free_internal(&in);
}

// The versions differ on a single point: version 4 stores it, version 5 returns RT_PIPE_TOO_FEW.
// An empty list is refused by version 4 too, and a list head without its magic number gives
// RT_PIPE_UNINIT from both.
TEST(PipeStorage, OnePointEmptyAndUninitialisedLists)
{
    struct rt_db_internal in;
    pipe_internal(&in, { { 1, 2, 3, 0, 4, 5 } });
    {
        Ext x;
        ASSERT_EQ(OBJ[ID_PIPE].ft_export4(&x.e, &in, 1.0, nullptr, nullptr), 0);
        // 26 + 48 = 74 bytes, rounded up to one granule of 128.
        EXPECT_EQ(x.e.ext_nbytes, 128u);
        EXPECT_EQ(get_be32(x.e.ext_buf + 22), 0u);
    }
    {
        Ext x;
        EXPECT_EQ(OBJ[ID_PIPE].ft_export5(&x.e, &in, 1.0, nullptr, nullptr), RT_PIPE_TOO_FEW);
        // A refused export leaves the external without a buffer, so a caller has nothing to
        // release after the error.
        EXPECT_EQ(x.e.ext_buf, nullptr);
    }
    rt_db_free_internal(&in);
    pipe_internal(&in, {});
    {
        Ext x;
        EXPECT_EQ(OBJ[ID_PIPE].ft_export4(&x.e, &in, 1.0, nullptr, nullptr), RT_PIPE_TOO_FEW);
        EXPECT_EQ(x.e.ext_buf, nullptr);
    }
    ((struct rt_pipe_internal *)in.idb_ptr)->pipe_segs_head.magic = 0;
    {
        Ext x;
        EXPECT_EQ(OBJ[ID_PIPE].ft_export4(&x.e, &in, 1.0, nullptr, nullptr), RT_PIPE_UNINIT);
        EXPECT_EQ(OBJ[ID_PIPE].ft_export5(&x.e, &in, 1.0, nullptr, nullptr), RT_PIPE_UNINIT);
        EXPECT_EQ(x.e.ext_buf, nullptr);
    }
    rt_db_free_internal(&in);
}

/* A version 4 record of n points declaring count. */
std::vector<uint8_t> v4_record(size_t n, uint32_t count, size_t len)
{
    // n is the number of points written and count the number claimed, kept apart so that a test
    // can make them disagree. Each point holds the values 1 to 6 in stored order.
    std::vector<uint8_t> b(len, 0);
    b[0] = 'w';
    // The count occupies bytes 18 to 21, so it is written only if the record reaches that far. A
    // 20-byte record gets just its letter.
    if (len >= 22)
        put_be32(b, 18, count);
    // Only points that fit whole are written. For three points in 169 bytes the third would end at
    // 170, so the loop stops after two and the rest stays zero.
    for (size_t i = 0; i < n && 26 + 48 * (i + 1) <= len; i++)
        for (int k = 0; k < 6; k++)
            put_be64(b, 26 + 48 * i + 8 * k, 1.0 + k);
    return b;
}

TEST(PipeStorage, MalformedRecordsAreRefusedWithAMessageAndNoRecord)
{
    struct Case {
        int version;
        std::vector<uint8_t> body;
        const char *why;
    };
    std::vector<uint8_t> notw = v4_record(1, 1, 128);
    notw[0] = 'S';
    std::vector<uint8_t> v5 = std::vector<uint8_t>(4 + 48 * 2, 0);
    put_be32(v5, 0, 2);
    // The good body is 4 + 96 = 100 bytes for two points. The variants are 101 and 99 bytes long,
    // since a version 5 body must match its count exactly, and one keeps its length but claims
    // 0xffffffff points.
    std::vector<uint8_t> v5long = v5, v5short = v5, v5zero(4, 0), v5huge = v5;
    v5long.push_back(0);
    v5short.pop_back();
    put_be32(v5huge, 0, 0xffffffffu);
    // The large counts guard the size arithmetic: 0x7fffffff * 48 doesn't fit in 32 bits, so a
    // product that wrapped could pass a length test. 0xffffffff reads as -1 in a signed 32-bit
    // count.
    const Case cases[] = {
        { 4, notw, "not a pipe record" },
        { 4, v4_record(0, 0, 20), "shorter than the header" },
        { 4, v4_record(3, 3, 26 + 48 * 3 - 1), "one byte short of its points" },
        { 4, v4_record(1, 0x7fffffffu, 128), "a count far beyond the record" },
        { 4, v4_record(1, 0xffffffffu, 128), "a negative count" },
        { 5, std::vector<uint8_t>(3, 0), "no count" },
        { 5, v5zero, "no point" },
        { 5, v5long, "one byte too many" },
        { 5, v5short, "one byte too few" },
        { 5, v5huge, "a count far beyond the body" },
    };
    for (const Case &c : cases) {
        // A copy, because Ext::set needs a vector it may write to. It is declared before x and so
        // outlives it.
        std::vector<uint8_t> body = c.body;
        Ext x;
        x.set(body);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        // Must exist before the import is called, so that the message logged by the refusal ends
        // up in log.text.
        kt::LogCapture log;
        int r = c.version == 4 ? OBJ[ID_PIPE].ft_import4(&in, &x.e, nullptr, nullptr, nullptr)
                               : OBJ[ID_PIPE].ft_import5(&in, &x.e, nullptr, nullptr, nullptr);
        // Gives the borrowed buffer back before x is destroyed; body frees its own storage.
        x.e.ext_buf = nullptr;
        EXPECT_EQ(r, RT_PIPE_BAD_BODY) << c.why;
        // A null pointer and a type of -1 mean that no half-built record was attached, so this
        // path has nothing to free.
        EXPECT_EQ(in.idb_ptr, nullptr) << c.why;
        EXPECT_EQ(in.idb_type, -1) << c.why;
        EXPECT_NE(log.text.find(c.version == 4 ? "rt_pipe_import4" : "rt_pipe_import5"),
                  std::string::npos)
            << c.why;
    }
    /* an exact record, and one with trailing granule bytes, are read */
    for (size_t len : { (size_t)(26 + 48 * 2), (size_t)256 }) {
        std::vector<uint8_t> body = v4_record(2, 2, len);
        Ext x;
        x.set(body);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_EQ(OBJ[ID_PIPE].ft_import4(&in, &x.e, nullptr, nullptr, nullptr), 0) << len;
        x.e.ext_buf = nullptr;
        EXPECT_EQ(pipe_points((const struct rt_pipe_internal *)in.idb_ptr).size(), 2u);
        rt_db_free_internal(&in);
    }
}

TEST(PipeStorage, PlacementMovesPointsAndDividesLengthsByTheGlobalScale)
{
    struct rt_db_internal in, back;
    pipe_internal(&in, { { 1, 2, 3, 1, 4, 5 }, { 4, 5, 6, 2, 8, 10 } });
    Ext x;
    ASSERT_EQ(OBJ[ID_PIPE].ft_export5(&x.e, &in, 1.0, nullptr, nullptr), 0);
    /* diagonal scale 3 with a translation: lengths untouched */
    const fastf_t scale[16] = { 3, 0, 0, 10, 0, 3, 0, 20, 0, 0, 3, 30, 0, 0, 0, 1 };
    rt_db_internal_init(&back);
    ASSERT_EQ(OBJ[ID_PIPE].ft_import5(&back, &x.e, scale, nullptr, nullptr), 0);
    std::vector<PipePt> got = pipe_points((const struct rt_pipe_internal *)back.idb_ptr);
    // The matrix is row-major with the translation in elements 3, 7 and 11: x = 3 * 4 + 10 = 22, y
    // = 3 * 5 + 20 = 35, z = 3 * 6 + 30 = 48. Element 15 is 1, so diameters and bend radius keep
    // their values despite the diagonal of 3.
    EXPECT_DOUBLE_EQ(got[1].x, 22);
    EXPECT_DOUBLE_EQ(got[1].y, 35);
    EXPECT_DOUBLE_EQ(got[1].z, 48);
    EXPECT_EQ(got[1].id, 2);
    EXPECT_EQ(got[1].od, 8);
    EXPECT_EQ(got[1].bend, 10);
    rt_db_free_internal(&back);
    /* the scale carried by element 15: points and lengths grow by 2 */
    const fastf_t global[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5 };
    Ext x4;
    ASSERT_EQ(OBJ[ID_PIPE].ft_export4(&x4.e, &in, 1.0, nullptr, nullptr), 0);
    rt_db_internal_init(&back);
    ASSERT_EQ(OBJ[ID_PIPE].ft_import4(&back, &x4.e, global, nullptr, nullptr), 0);
    got = pipe_points((const struct rt_pipe_internal *)back.idb_ptr);
    // Everything is divided by element 15: x = 4 / 0.5 = 8, inner diameter 2 / 0.5 = 4, bend
    // radius 10 / 0.5 = 20.
    EXPECT_DOUBLE_EQ(got[1].x, 8);
    EXPECT_DOUBLE_EQ(got[1].z, 12);
    EXPECT_DOUBLE_EQ(got[1].id, 4);
    EXPECT_DOUBLE_EQ(got[1].od, 16);
    EXPECT_DOUBLE_EQ(got[1].bend, 20);
    rt_db_free_internal(&back);
    rt_db_free_internal(&in);
}

TEST(PipeStorage, TransformThroughEitherVersionMovesPointsAndScalesLengths)
{
    struct db_i v5 = ot_fake_dbi(5), v4 = ot_fake_dbi(4);
    const mat_t m = { 1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5 };
    for (struct db_i *dbip : { &v5, &v4 }) {
        SCOPED_TRACE(dbip->dbi_version);
        struct rt_db_internal in;
        pipe_internal(&in, { { 1, 2, 3, 1, 4, 5 }, { 4, 5, 6, 2, 8, 10 } }, 0);
        // The same record is source and destination, so the old points must have been read before
        // the new ones replace them. The stored pipe_count of 0 must not lose any point here
        // either.
        ASSERT_EQ(OBJ[ID_PIPE].ft_xform(&in, m, &in, 0, dbip), 0);
        std::vector<PipePt> got = pipe_points((const struct rt_pipe_internal *)in.idb_ptr);
        ASSERT_EQ(got.size(), 2u);
        // The translation is divided as well: (1 + 10) / 0.5 = 22, while y is just 2 / 0.5 = 4.
        EXPECT_DOUBLE_EQ(got[0].x, 22);
        EXPECT_DOUBLE_EQ(got[0].y, 4);
        EXPECT_DOUBLE_EQ(got[1].id, 4);
        EXPECT_DOUBLE_EQ(got[1].od, 16);
        EXPECT_DOUBLE_EQ(got[1].bend, 20);
        rt_db_free_internal(&in);
    }
}

std::string describe(struct rt_db_internal *ip, int verbose, double mm2local)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    // EXPECT and not ASSERT, because gtest's fatal checks work only in functions that return void.
    // The text is copied to a std::string before the vls is freed.
    EXPECT_EQ(OBJ[ID_PIPE].ft_describe(&s, ip, verbose, mm2local), 0);
    std::string out = ku_vls_addr(&s);
    ku_vls_free(&s);
    return out;
}

TEST(PipeText, DescribeCountsTheListAndScalesLengths)
{
    struct rt_db_internal in;
    pipe_internal(&in, { { 25.4, 0, 50.8, 0, 254, 508 }, { 0.254, 1, 2, 12.7, 25.4, 0 } }, 0);
    EXPECT_EQ(describe(&in, 0, 1.0), "pipe with 2 points\n");
    // Lengths are multiplied by mm2local, here turning millimetres into inches: 508 / 25.4 = 20
    // and 254 / 25.4 = 10. An inner diameter of 0 is left out of the line, whereas a bend radius
    // of 0 is still printed.
    EXPECT_EQ(describe(&in, 1, 1 / 25.4), "pipe with 2 points\n"
                                          "\t0 \tbend radius = 20  od=10\n"
                                          "\t  at=(1, 0, 2)\n"
                                          "\t1 \tbend radius = 0  od=1, id  = 0.5\n"
                                          "\t  at=(0.01, 0.0393701, 0.0787402)\n");
    rt_db_free_internal(&in);
}

// Result and error text arrive in the same string, so only *r tells them apart. It is overwritten
// by each call, and a check of r speaks for the latest call alone.
std::string get(struct rt_db_internal *ip, const char *attr, int *r)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    *r = OBJ[ID_PIPE].ft_get(&s, ip, attr);
    std::string out = ku_vls_addr(&s);
    ku_vls_free(&s);
    return out;
}

TEST(PipeText, GetWholePointsAndSingleValues)
{
    struct rt_db_internal in;
    pipe_internal(&in, { { 1, 2, 3, 0.5, 4, 5 }, { 6, 7, 8, 1, 9, 10 } }, 0);
    int r;
    // The whole record lists each point as V, O, I, R, but a single P lists V, I, O, R with a
    // leading space. Scripts may parse either form, so the order and the spacing are compared
    // exactly.
    EXPECT_EQ(get(&in, nullptr, &r), "pipe V0 { 1 2 3 } O0 4 I0 0.5 R0 5 V1 { 6 7 8 } O1 9 I1 1 "
                                     "R1 10");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(get(&in, "N", &r), "2");
    EXPECT_EQ(get(&in, "P1", &r), " V1 { 6 7 8 } I1 1 O1 9 R1 10");
    EXPECT_EQ(get(&in, "V0", &r), "1 2 3");
    EXPECT_EQ(get(&in, "I0", &r), "0.5");
    EXPECT_EQ(get(&in, "O1", &r), "9");
    EXPECT_EQ(get(&in, "R1", &r), "10");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(get(&in, "V2", &r), "segment number out of range (0 - 1)");
    EXPECT_EQ(r, 1);
    // The index is read as a signed number, so -1 must be caught by the lower bound of the range
    // test.
    EXPECT_EQ(get(&in, "O-1", &r), "segment number out of range (0 - 1)");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(get(&in, "X0", &r), "unrecognized attribute (X), choices are V, I, O, R, or P");
    EXPECT_EQ(r, 1);
    rt_db_free_internal(&in);
}

// argv holds attribute and value in turn, such as "V1", "100 2 0". *msg gets the text the editor
// wrote, which may be empty even when the call fails.
int adjust(struct rt_db_internal *ip, std::vector<const char *> argv, std::string *msg)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    int r = OBJ[ID_PIPE].ft_adjust(&s, ip, (int)argv.size(), argv.data());
    *msg = ku_vls_addr(&s);
    ku_vls_free(&s);
    return r;
}

// The calls build on each other: each starts from the pipe left by the one before, so moving or
// removing a step changes what the later ones expect.
TEST(PipeText, EditorAppendsSetsAndReportsKeepingEarlierChanges)
{
    struct rt_db_internal in;
    pipe_internal(&in, {});
    std::string msg;
    kt::LogCapture log;
    /* an empty pipe: the default point, then a short vertex */
    EXPECT_EQ(adjust(&in, { "V0", "1 2" }, &msg), 1);
    EXPECT_EQ(msg, "incomplete vertex specification");
    // Held across all later edits, which works only as long as ft_adjust changes this record in
    // place.
    const struct rt_pipe_internal *pip = (const struct rt_pipe_internal *)in.idb_ptr;
    std::vector<PipePt> got = pipe_points(pip);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 1);
    EXPECT_EQ(got[0].y, 2);
    EXPECT_EQ(got[0].z, 0);
    EXPECT_EQ(got[0].od, 10);
    EXPECT_EQ(got[0].bend, 20);
    EXPECT_EQ(pip->pipe_count, 1);
    /* a copy of the last point, then moved: a valid two-point pipe */
    EXPECT_EQ(adjust(&in, { "V1", "100 2 0", "I1", "3", "trailing" }, &msg), 0);
    got = pipe_points(pip);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].x, 100);
    EXPECT_EQ(got[1].id, 3);
    EXPECT_EQ(got[1].od, 10);
    EXPECT_EQ(pip->pipe_count, 2);
    EXPECT_EQ(adjust(&in, { "O1", "-5" }, &msg), 1);
    EXPECT_EQ(msg, "outer diameter cannot be 0.0 or less");
    // A refused value is not stored: the diameter is still 10.
    EXPECT_EQ(pipe_points(pip)[1].od, 10);
    EXPECT_EQ(adjust(&in, { "O", "5" }, &msg), 1);
    EXPECT_EQ(msg, "no vertex number specified");
    // With two points only index 2 could append; 5 would leave a gap and is refused.
    EXPECT_EQ(adjust(&in, { "O5", "5" }, &msg), 1);
    EXPECT_EQ(msg, "vertex number out of range");
    EXPECT_EQ(adjust(&in, { "Q0", "5" }, &msg), 1);
    EXPECT_EQ(msg, "unrecognized attribute, choices are V, I, O, or R");
    /* the change before the failing check stays */
    log.text.clear();
    // The validity check runs after the value is stored. A bend radius of 4 is less than 10 / 2 =
    // 5, so the call fails with 4 already in place, and the reason goes to the log while msg stays
    // empty.
    EXPECT_EQ(adjust(&in, { "R0", "4" }, &msg), 1);
    EXPECT_EQ(msg, "");
    EXPECT_EQ(pipe_points(pip)[0].bend, 4);
    EXPECT_NE(log.text.find("Bend radius (4mm) is less than outer radius at (1 2 0)\n"),
              std::string::npos);
    rt_db_free_internal(&in);
}

/* ---- validity ---- */

int check(const std::vector<PipePt> &pts, std::string *msg = nullptr)
{
    // Checks a temporary pipe and returns the number of problems found, with the logged text in
    // *msg if asked for.
    struct rt_pipe_internal *pip = pipe_rec(pts);
    kt::LogCapture log;
    int n = rt_pipe_check(&pip->pipe_segs_head);
    if (msg)
        *msg = log.text;
    // The bare record is wrapped only to be freed: rt_db_free_internal needs the type and method
    // table to release the point list along with the record.
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_PIPE;
    in.idb_meth = &OBJ[ID_PIPE];
    in.idb_ptr = pip;
    rt_db_free_internal(&in);
    return n;
}

TEST(PipeCheck, LegLengthsDiametersAndBendRadii)
{
    // The largest double under 5. With an outer diameter of 10 it shows that the limit is exact: a
    // radius of 5 passes and the next value down fails.
    const double below = nextafter(5.0, 0.0);
    struct Case {
        std::vector<PipePt> pts;
        int problems;
        const char *why;
    };
    // A bend uses up radius * tan(turn / 2) of both legs, which is the full radius at a right
    // angle: 20 fits a leg of 20 but not 19.999. A straight run uses nothing, whatever the radius.
    // A middle leg must hold both its bends, so 40 + 40 > 30 counts as one problem. The bend
    // radius of the last point isn't tested, but its diameters are.
    const Case cases[] = {
        { { { 0, 0, 0, 0, 10, 20 }, { 20, 0, 0, 0, 10, 20 }, { 20, 20, 0, 0, 10, 20 } },
          0,
          "right angle, legs exactly the bend radius" },
        { { { 0, 0, 0, 0, 10, 20 }, { 19.999, 0, 0, 0, 10, 20 }, { 19.999, 19.999, 0, 0, 10, 20 } },
          2,
          "legs a little short: first and last piece" },
        { { { 0, 0, 0, 0, 10, 1e9 }, { 10, 0, 0, 0, 10, 1e9 }, { 30, 0, 0, 0, 10, 1e9 } },
          0,
          "collinear, huge radii" },
        { { { 0, 0, 0, 0, 10, 5 }, { 0, 0, 0, 0, 10, 5 }, { 30, 0, 0, 0, 10, 5 } },
          0,
          "a point on its neighbour" },
        { { { 0, 0, 0, 0, 10, 5 }, { 30, 0, 0, 0, 10, 0 } }, 0, "radius = od/2; last not tested" },
        { { { 0, 0, 0, 0, 10, below }, { 30, 0, 0, 0, 10, 5 } }, 1, "one ulp below od/2" },
        { { { 0, 0, 0, 10, 10, 5 }, { 30, 0, 0, 0, 10, 5 }, { 60, 0, 0, 10, 10, 5 } },
          2,
          "inner = outer at the first and the last" },
        { { { 0, 0, 0, 10, 10, 5 }, { 30, 0, 0, 10, 10, 5 }, { 60, 0, 0, 10, 10, 5 } },
          3,
          "inner = outer everywhere" },
        { { { 0, 0, 0, 0, 10, 20 },
            { 100, 0, 0, 0, 10, 40 },
            { 100, 30, 0, 0, 10, 40 },
            { 200, 30, 0, 0, 10, 20 } },
          1,
          "two bends sharing one short leg" },
        { {}, 1, "no point" },
        { { { 0, 0, 0, 0, 10, 20 } }, 1, "one point" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(check(c.pts), c.problems) << c.why;
}

TEST(PipeCheck, MessagesNameTheFailingPieces)
{
    std::string msg;
    EXPECT_EQ(
        check({ { 0, 0, 0, 0, 10, 20 }, { 10, 0, 0, 0, 10, 20 }, { 10, 30, 0, 0, 10, 20 } }, &msg),
        1);
    // The bend at (10 0 0) needs 20 of a first leg that is 10 long. The end point has no bend and
    // adds 0, hence 20 + 0 > 10. The second leg of 30 is long enough, so the count is 1.
    EXPECT_NE(msg.find("Bend radii (20mm) at (0 0 0) and (20mm) at (10 0 0) are too large\n"
                       "for pipe segment between (0 0 0) and (10 0 0)\n"
                       "failed test: 20 + 0 > 10\n"),
              std::string::npos)
        << msg;
    // Unit vectors from the bend point to its neighbours: back to (0 0 0) and on to (10 30 0).
    EXPECT_NE(msg.find("v1: (-1 0 0)\nv2: (0 1 0)\n"), std::string::npos) << msg;
    EXPECT_EQ(
        check({ { 0, 0, 0, 0, 10, 20 }, { 30, 0, 0, 0, 10, 20 }, { 30, 10, 0, 0, 10, 20 } }, &msg),
        1);
    // Compared whole, so that any further message would fail the test. The first leg of 30 holds
    // the bend of 20; only the last one, 10 long, is too short.
    EXPECT_EQ(msg, "last segment (30 0 0) to (30 10 0) is too short to allow\n"
                   "bend radius of 20mm\n");
    EXPECT_EQ(check({ { 0, 0, 0, 12, 10, 20 }, { 30, 0, 0, 0, 10, 20 } }, &msg), 1);
    EXPECT_EQ(msg, "Inner diameter (12mm) has to be less than outer diameter (10mm)\n");
    EXPECT_EQ(check({ { 0, 0, 0, 0, 10, 20 } }, &msg), 1);
    // With fewer than two points there is no piece to name, so the message is recognised by the
    // name of the function.
    EXPECT_NE(msg.find("rt_pipe_check"), std::string::npos);
}

} // namespace
