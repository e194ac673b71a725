/*
 * comb_v4_test.cpp: version 4 combination records: granules written out
 * by hand, reading with and without swapped byte order, writing member
 * lists (checked by truth table), refusing what a record cannot hold,
 * and the shader fields.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/tree.h"
#include "tree_test_util.h"

namespace {

typedef std::vector<uint8_t> bytes;

// With swap set the two bytes are stored opposite to the host's order, so the same test works on
// hosts of either order. The memcpy calls avoid any alignment demand on p.
void put16(uint8_t *p, int16_t v, bool swap)
{
    uint8_t b[2];
    memcpy(b, &v, 2);
    if (swap)
        std::swap(b[0], b[1]);
    memcpy(p, b, 2);
}

// Builds the head granule by hand: the kind at byte 1, a 16-byte name at 2, and 16-bit numbers at
// 18 (region id), 20 (aircode), 26 (VELTmater) and 28 (los). The last three are fixed at -2, 3 and
// 4, which the region test expects back.
bytes c_granule(char kind, const char *name, bool swap = false, int16_t id = 0)
{
    bytes g(128, 0);
    g[0] = 'C';
    g[1] = (uint8_t)kind;
    memcpy(&g[2], name, strnlen(name, 16));
    put16(&g[18], id, swap);
    put16(&g[20], -2, swap);
    put16(&g[26], 3, swap);
    put16(&g[28], 4, swap);
    return g;
}

// Builds a member granule: the relation at byte 1, a 16-byte name at 18 and sixteen 4-byte floats
// from 36 up to 99. Without a matrix the identity is written.
bytes m_granule(char rel, const char *name, const fastf_t *mat = NULL, bool swap = false)
{
    bytes g(128, 0);
    g[0] = 'M';
    g[1] = (uint8_t)rel;
    // A name of 16 characters fills the field, leaving no terminator inside it.
    memcpy(&g[18], name, strnlen(name, 16));
    for (int k = 0; k < 16; k++) {
        float f = (float)(mat ? mat[k] : kn_mat_identity[k]);
        uint8_t b[4];
        memcpy(b, &f, 4);
        if (swap) {
            std::swap(b[0], b[3]);
            std::swap(b[1], b[2]);
        }
        memcpy(&g[36 + 4 * k], b, 4);
    }
    return g;
}

// A record is the head granule followed directly by its members, so n members make 128 * (n + 1)
// bytes.
bytes record(const bytes &c, std::initializer_list<bytes> members)
{
    bytes r = c;
    for (const auto &m : members)
        r.insert(r.end(), m.begin(), m.end());
    return r;
}

// The caller owns the returned combination and releases it with free_comb. On failure the pointer
// is still null, since it starts that way, and the messages are captured so that tests can search
// them.
struct rt_comb_internal *decode(const bytes &r, const fastf_t *mat = NULL, int flip = 0,
                                int *ret = nullptr, std::string *log = nullptr)
{
    kt::LogCapture cap;
    struct rt_comb_internal *comb = NULL;
    int rv = rt_comb_v4_decode(&comb, r.data(), r.size(), mat, flip);
    if (ret)
        *ret = rv;
    if (log)
        *log = cap.text;
    return comb;
}

// Wrapping the bare record in an internal form lets the ordinary release path free its tree and
// strings as well. The type and the table row must be set for that path to find its handler.
void free_comb(struct rt_comb_internal *comb)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_COMBINATION;
    in.idb_meth = &OBJ[ID_COMBINATION];
    in.idb_ptr = comb;
    rt_db_free_internal(&in);
}

/* Encode comb; the record bytes, or empty on refusal (log in *log). */
bytes encode(struct rt_comb_internal *comb, int *ret, std::string *log = nullptr)
{
    kt::LogCapture cap;
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    *ret = rt_comb_v4_encode(&ext, comb, NULL);
    if (log)
        *log = cap.text;
    bytes b;
    // The bytes are copied into the vector, so the external buffer can be freed here and callers
    // have nothing to release.
    if (ext.ext_buf) {
        b.assign(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
        ku_free(ext.ext_buf, "v4 comb external");
    }
    return b;
}

std::string members(const bytes &r)
{
    std::string s;
    // Starts at 128 to step over the head granule. Names are read as C strings, so a zero byte
    // must follow them, which holds for the short names used here.
    for (size_t off = 128; off + 128 <= r.size(); off += 128) {
        if (!s.empty())
            s += ", ";
        s += (char)r[off + 1];
        s += ' ';
        s += (const char *)&r[off + 18];
    }
    return s;
}

} // namespace

TEST(CombV4Record, GroupsReadWithTheOldRule)
{
    bytes r =
        record(c_granule(' ', "g"), { m_granule('u', "A"), m_granule('-', "B"), m_granule('-', "C"),
                                      m_granule('u', "D"), m_granule('-', "E") });
    struct rt_comb_internal *comb = decode(r);
    ASSERT_TRUE(comb);
    // Each u opens a new group, and the - or + members after it apply to that group only, from
    // left to right. The list therefore reads ((A - B) - C) u (D - E).
    EXPECT_EQ(tt_list(comb->tree), "u {- {- {l A} {l B}} {l C}} {- {l D} {l E}}");
    EXPECT_EQ(comb->is_region, 0);
    EXPECT_EQ(comb->region_id, 0);
    // A member stored with the identity matrix comes back with no matrix at all.
    EXPECT_EQ(comb->tree->tr_b.tb_left->tr_b.tb_left->tr_b.tb_left->tr_l.tl_mat, nullptr);
    free_comb(comb);
}

TEST(CombV4Record, RegionKindsAndNumbers)
{
    struct {
        char kind;
        int region, fastgen;
    } kinds[] = {
        { 'R', 1, 0 }, { 'P', 1, 1 }, { 'V', 1, 2 }, { ' ', 0, 0 }, { '\0', 0, 0 },
    };
    // Negative numbers show up a missed swap: the bytes of -5, read in the wrong order, give
    // -1025.
    for (bool swap : { false, true }) {
        for (const auto &k : kinds) {
            bytes r =
                record(c_granule(k.kind, "reg", swap, -5), { m_granule('u', "a", NULL, swap) });
            struct rt_comb_internal *comb = decode(r, NULL, swap);
            ASSERT_TRUE(comb);
            EXPECT_EQ(comb->is_region, k.region) << k.kind;
            EXPECT_EQ(comb->fastgen, k.fastgen) << k.kind;
            if (k.region) {
                EXPECT_EQ(comb->region_id, -5);
                EXPECT_EQ(comb->aircode, -2);
                EXPECT_EQ(comb->VELTmater, 3);
                EXPECT_EQ(comb->los, 4);
                // The record holds no material name, so one is made from the VELTmater number 3.
                EXPECT_STREQ(ku_vls_addr(&comb->material), "velt3");
            }
            EXPECT_EQ(comb->tree->tr_l.tl_mat, nullptr);
            free_comb(comb);
        }
    }
    std::string log;
    // An unknown kind is only a warning, which shows the byte in hex (Q is x51), and the record is
    // read as a plain combination. Without members the tree is null.
    struct rt_comb_internal *comb = decode(record(c_granule('Q', "odd"), {}), NULL, 0, NULL, &log);
    ASSERT_TRUE(comb);
    EXPECT_EQ(comb->is_region, 0);
    EXPECT_EQ(comb->tree, nullptr);
    EXPECT_NE(log.find("WARNING: combination odd has illegal c_flag=x51\n"), std::string::npos);
    free_comb(comb);
}

TEST(CombV4Record, MemberMatricesAndTheCallersMatrix)
{
    mat_t t, c;
    memcpy(t, kn_mat_identity, sizeof(t));
    // The two translations use different axes, x by 2 and y by 5, so each can be recognised in the
    // product.
    t[3] = 2;
    memcpy(c, kn_mat_identity, sizeof(c));
    c[7] = 5;
    for (bool swap : { false, true }) {
        bytes r = record(c_granule(' ', "m", swap),
                         { m_granule('u', "a", NULL, swap), m_granule('+', "b", t, swap) });
        struct rt_comb_internal *comb = decode(r, NULL, swap);
        union tree *a = comb->tree->tr_b.tb_left, *b = comb->tree->tr_b.tb_right;
        EXPECT_EQ(comb->tree->tr_op, OP_INTERSECT);
        EXPECT_EQ(a->tr_l.tl_mat, nullptr);
        ASSERT_TRUE(b->tr_l.tl_mat);
        EXPECT_EQ(b->tr_l.tl_mat[3], 2.0);
        free_comb(comb);

        comb = decode(r, c, swap);
        a = comb->tree->tr_b.tb_left;
        b = comb->tree->tr_b.tb_right;
        // With a caller's matrix even the identity member needs one, so neither leaf may be null
        // here.
        ASSERT_TRUE(a->tr_l.tl_mat && b->tr_l.tl_mat);
        EXPECT_EQ(a->tr_l.tl_mat[7], 5.0); /* identity member: a copy of the caller's */
        EXPECT_EQ(b->tr_l.tl_mat[3], 2.0); /* caller x member */
        EXPECT_EQ(b->tr_l.tl_mat[7], 5.0);
        free_comb(comb);
    }
}

TEST(CombV4Record, BadMatricesOnlyWarn)
{
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    // The two faults are reported separately, 3 being above 1 in the rotation part and 0.5 lying
    // in the perspective row. The combination is still returned.
    m[5] = 3;
    m[13] = 0.5;
    std::string log;
    struct rt_comb_internal *comb =
        decode(record(c_granule(' ', "top"), { m_granule('u', "bad", m) }), NULL, 0, NULL, &log);
    ASSERT_TRUE(comb);
    EXPECT_NE(log.find("ERROR: top/bad improper scaling, rotation matrix elements > 1\n"),
              std::string::npos);
    EXPECT_NE(log.find("ERROR: top/bad has perspective transform\n"), std::string::npos);
    free_comb(comb);
}

TEST(CombV4Record, MalformedRecords)
{
    int ret;
    std::string log;
    // The bytes begin with the right letter but are one short of a full granule.
    EXPECT_EQ(decode(bytes(127, 'C'), NULL, 0, &ret, &log), nullptr);
    EXPECT_EQ(ret, -1);
    EXPECT_NE(log.find("Attempt to import a non-combination"), std::string::npos);

    bytes r = record(c_granule(' ', "x"), { m_granule('u', "a"), m_granule('u', "b") });
    // Byte 256 starts the second member, so the failure comes after a good one has been read. The
    // whole record must be refused, not cut short. Q is 81 in decimal.
    r[256] = 'Q';
    EXPECT_EQ(decode(r, NULL, 0, &ret, &log), nullptr);
    EXPECT_EQ(ret, -1);
    EXPECT_NE(log.find("granule in external buffer is not ID_MEMB, id=81\n"), std::string::npos);

    /* an unknown relation reads as union; names of 16 bytes are cut at 16 */
    r = record(c_granule(' ', "x"), { m_granule('u', "a"), m_granule('*', "sixteen-chars-xx") });
    struct rt_comb_internal *comb = decode(r, NULL, 0, &ret, &log);
    ASSERT_TRUE(comb);
    EXPECT_NE(log.find("unknown op=x2a, assuming UNION\n"), std::string::npos);
    EXPECT_EQ(tt_list(comb->tree), "u {l a} {l sixteen-chars-xx}");
    free_comb(comb);
}

TEST(CombV4Record, WritingMemberLists)
{
    struct {
        const char *tree, *members;
    } cases[] = {
        { "u {l a} {- {l b} {l c}}", "u a, u b, - c" },
        { "- {l a} {u {l b} {l c}}", "u a, - b, - c" },
        { "n {u {l a} {l b}} {l c}", "u a, + c, u b, + c" },
        { "l solo", "u solo" },
    };
    for (const auto &c : cases) {
        struct rt_comb_internal *comb = rt_comb_new();
        comb->tree = tt_parse(c.tree);
        // The tree is parsed a second time because a successful encode consumes the one in comb,
        // leaving nothing to compare with.
        union tree *orig = tt_parse(c.tree);
        int ret;
        bytes r = encode(comb, &ret);
        ASSERT_EQ(ret, 0) << c.tree;
        EXPECT_EQ(comb->tree, nullptr); /* consumed */
        EXPECT_EQ(members(r), c.members);
        EXPECT_EQ(r[0], 'C');
        EXPECT_EQ(r[1], ' ');
        struct rt_comb_internal *back = decode(r);
        ASSERT_TRUE(back);
        // The solids are compared, not the trees, since (a u b) + c is stored with c twice, as a +
        // c u b + c.
        EXPECT_TRUE(tt_same_solid(orig, back->tree)) << c.tree;
        free_comb(back);
        free_comb(comb);
        db_free_tree(orig, NULL);
    }
}

TEST(CombV4Record, RegionAndShaderFields)
{
    struct rt_comb_internal *comb = rt_comb_new();
    comb->tree = tt_parse("l a");
    comb->is_region = 1;
    comb->fastgen = 1;
    // These are the two ends of the signed 16-bit range, so both must come through unchanged.
    comb->region_id = -32768;
    comb->aircode = 32767;
    comb->los = 100;
    comb->has_color = 1;
    comb->rgb[0] = 1;
    comb->rgb[1] = 2;
    comb->rgb[2] = 3;
    comb->inherit = 1;
    ku_vls_strcpy(&comb->shader, "plastic {sh 4}");
    int ret;
    bytes r = encode(comb, &ret);
    ASSERT_EQ(ret, 0);
    EXPECT_EQ(r[1], 'P');
    // Byte 30 flags that a colour is present, and the channels follow in 31 to 33.
    EXPECT_EQ(r[30], 1);
    EXPECT_EQ(r[33], 3);
    EXPECT_STREQ((const char *)&r[34], "plastic");
    // The shader is split into a name at 34 and its parameters at 66, where "{sh 4}" is rewritten
    // as "sh=4". Decoding has to restore the braces.
    EXPECT_STREQ((const char *)&r[66], "sh=4");
    EXPECT_EQ(r[126], 1);

    struct rt_comb_internal *back = decode(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fastgen, 1);
    EXPECT_EQ(back->region_id, -32768);
    EXPECT_EQ(back->aircode, 32767);
    EXPECT_EQ(back->los, 100);
    EXPECT_EQ(back->rgb[1], 2);
    EXPECT_EQ(back->inherit, 1);
    EXPECT_STREQ(ku_vls_addr(&back->shader), "plastic {sh 4}");
    free_comb(back);
    free_comb(comb);
}

TEST(CombV4Record, ShaderFieldLimits)
{
    // The name field holds 32 bytes with its terminator, so 31 characters fit and 32 do not. The
    // parameters run from byte 66 to the inherit byte at 126, 60 bytes in all: "k=" with 58
    // characters leaves no room for the terminator, while "k=" with 56 fits.
    struct {
        std::string shader;
        int ret;
        const char *log;
    } cases[] = {
        { std::string(31, 's'), 0, "" },
        { std::string(32, 's'), -1, "exceeds v4 database field" },
        { std::string(32, 's') + " {a 1}", -1, "exceeds v4 database field" },
        { "p {k " + std::string(58, 'v') + "}", -1, "exceed database field" },
        { "p {k " + std::string(56, 'v') + "}", 0, "" },
    };
    for (const auto &c : cases) {
        struct rt_comb_internal *comb = rt_comb_new();
        comb->tree = tt_parse("l a");
        ku_vls_strcpy(&comb->shader, c.shader.c_str());
        int ret;
        std::string log;
        encode(comb, &ret, &log);
        EXPECT_EQ(ret, c.ret) << c.shader;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.shader << ": " << log;
        free_comb(comb);
    }
}

TEST(CombV4Record, WhatARecordCannotHoldIsRefused)
{
    // The trees fail because no member list gives the same solid or because an operator has no
    // relation letter. The ids fail because they lie outside -32768 to 32767, the second by just
    // one.
    struct {
        const char *tree;
        bool region;
        int32_t id;
        const char *log;
    } cases[] = {
        /* a different solid would be stored as (a - b) - c */
        { "- {l a} {- {l b} {l c}}", false, 0, "Unable to V4-ify tree" },
        { "n {l a} {u {l b} {- {l c} {l d}}}", false, 0, "Unable to V4-ify tree" },
        { "u {l a} {^ {l b} {l c}}", false, 0, "cannot store" },
        { "! {l a}", false, 0, "cannot store" },
        { "u {l a} {N}", false, 0, "cannot store" },
        { "l a", true, 70000, "region id 70000 does not fit" },
        { "l a", true, -32769, "region id -32769 does not fit" },
    };
    for (const auto &c : cases) {
        struct rt_comb_internal *comb = rt_comb_new();
        comb->tree = tt_parse(c.tree);
        // The copy has to be taken before encoding, as a refused tree is compared by solid and may
        // have changed its shape.
        union tree *orig = db_dup_subtree(comb->tree, NULL);
        comb->is_region = c.region;
        comb->region_id = c.id;
        int ret;
        std::string log;
        bytes r = encode(comb, &ret, &log);
        EXPECT_EQ(ret, -1) << c.tree;
        EXPECT_TRUE(r.empty()) << c.tree;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.tree << ": " << log;
        ASSERT_TRUE(comb->tree) << c.tree; /* kept, and still the same solid */
        EXPECT_TRUE(tt_same_solid(orig, comb->tree)) << c.tree;
        db_free_tree(orig, NULL);
        free_comb(comb);
    }
    // The same limit applies to the other three numbers. Each round sets one of them to 40000,
    // above 32767, and leaves the rest alone, so every field is checked by itself.
    for (int field = 0; field < 3; field++) {
        struct rt_comb_internal *comb = rt_comb_new();
        comb->is_region = 1;
        int32_t *f[3] = { &comb->aircode, &comb->VELTmater, &comb->los };
        *f[field] = 40000;
        int ret;
        encode(comb, &ret);
        EXPECT_EQ(ret, -1) << field;
        free_comb(comb);
    }
}

TEST(CombV4Record, SlotsThroughTheInternalForm)
{
    // One form goes through three exports by way of the table: refused for its tree, refused for
    // its shader, then accepted. After either refusal ext must still be empty, as the next attempt
    // reuses it.
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    OBJ[ID_COMBINATION].ft_make(&OBJ[ID_COMBINATION], &in);
    struct rt_comb_internal *comb = (struct rt_comb_internal *)in.idb_ptr;
    comb->tree = tt_parse("- {l a} {- {l b} {l c}}");
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    {
        kt::LogCapture log;
        EXPECT_EQ(OBJ[ID_COMBINATION].ft_export4(&ext, &in, 1.0, NULL, NULL), -1);
    }
    EXPECT_EQ(ext.ext_buf, nullptr);
    // The refused tree still belongs to comb, so it is freed before being replaced.
    db_free_tree(comb->tree, NULL);
    comb->tree = tt_parse("u {l a} {l b}");
    ku_vls_strcpy(&comb->shader, std::string(40, 'z').c_str());
    {
        kt::LogCapture log;
        EXPECT_EQ(OBJ[ID_COMBINATION].ft_export4(&ext, &in, 1.0, NULL, NULL), -1);
    }
    EXPECT_EQ(ext.ext_buf, nullptr);
    EXPECT_EQ(ext.ext_nbytes, 0u);
    ku_vls_trunc(&comb->shader, 0);
    comb->tree = tt_parse("u {l a} {l b}");
    ASSERT_EQ(OBJ[ID_COMBINATION].ft_export4(&ext, &in, 1.0, NULL, NULL), 0);
    db_v4_set_name(&ext, "a-very-long-combination");
    // The name is cut to 15 characters, so that the 16-byte field at offset 2 keeps its
    // terminator.
    EXPECT_STREQ((const char *)ext.ext_buf + 2, "a-very-long-com");
    rt_db_free_internal(&in);

    // Freeing the form also freed the record comb points to, so from here on the result is reached
    // through in only.
    rt_db_internal_init(&in);
    ASSERT_EQ(OBJ[ID_COMBINATION].ft_import4(&in, &ext, NULL, NULL, NULL), 0);
    EXPECT_EQ(in.idb_type, ID_COMBINATION);
    EXPECT_EQ(tt_str(((struct rt_comb_internal *)in.idb_ptr)->tree), "a u b");
    rt_db_free_internal(&in);
    // The import reads the buffer without taking it over, so the test frees it last.
    ku_free(ext.ext_buf, "v4 comb external");
}
