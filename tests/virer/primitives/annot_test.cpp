/*
 * annot_test.cpp: the annotation's storage and row: bodies checked byte
 * for byte against images written by hand (every segment kind, empty
 * records, rational weights, the units factor), placement through a
 * matrix and the transform slot, refusal of malformed bodies (every
 * prefix, bad counts, unknown kinds) with nothing left behind, and the
 * ray slots of an object without volume.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/annot.h"
#include "virer/primitives/ell.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "aux_test_util.h"
#include "annot_test_util.h"
#include "kt_fatal.h"
#include "walk_test_util.h"

namespace {

using aux::Bytes;

// Compares annotations held in memory with byte images put together by hand, so that reader and
// writer are each checked against the layout and not just against each other. every_kind() and
// every_kind_image() describe the same object and must be changed together. export_of and
// import_of wrap the two storage calls for most of the tests. The malformed bodies start from the
// same fixed head and must be refused without leaving an object. The last tests look at the
// function table row and shoot rays at an annotation in a prepared tree.
const uint32_t kLseg = 0x6c736567, kCarc = 0x63617263, kNurb = 0x6e757262, kBezi = 0x62657a69,
               kTseg = 0x74736567;

/* The fixed part: V, vertex count, segment count. */
Bytes head(double x, double y, double z, uint32_t nv, uint32_t ns)
{
    // Three doubles and two 32-bit words make 32 bytes, all big-endian. The vertex count is
    // therefore at byte 24 and the segment count at byte 28, offsets that later tests use.
    Bytes b;
    aux::be_double(b, x);
    aux::be_double(b, y);
    aux::be_double(b, z);
    aux::be32(b, nv);
    aux::be32(b, ns);
    return b;
}

/* The image of the annotation every_kind() builds, its lengths scaled by
 * f. */
Bytes every_kind_image(double f)
{
    // The 4 and the 7 have to match the vertices and segments appended below, as the reader finds
    // its way by these counts.
    Bytes b = head(1 * f, 2 * f, 3 * f, 4, 7);
    const double v[4][2] = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { -2.5, 4 } };
    for (auto &p : v) {
        aux::be_double(b, p[0] * f);
        aux::be_double(b, p[1] * f);
    }
    aux::be32(b, kLseg); /* line 0 -> 1 */
    aux::be32(b, 0);
    aux::be32(b, 1);
    aux::be32(b, kCarc); /* arc 1 -> 2, radius 10, cw, left */
    aux::be32(b, 1);
    aux::be32(b, 2);
    aux::be32(b, 1); /* orientation */
    aux::be32(b, 1); /* centre-is-left */
    // The radius is a length and takes the factor f, as the anchor and the vertices do. Knots,
    // weights, indices and flags are written unscaled.
    aux::be_double(b, 10 * f);
    aux::be32(b, kNurb); /* order 3, plain */
    aux::be32(b, 3);
    aux::be32(b, 0);
    // Knot count first, then the knots, then the point count and the point indices: six knots for
    // order 3 with three points.
    aux::be32(b, 6);
    for (double k : { 0.0, 0.0, 0.0, 1.0, 1.0, 1.0 })
        aux::be_double(b, k);
    aux::be32(b, 3);
    for (uint32_t c : { 0u, 1u, 2u })
        aux::be32(b, c);
    aux::be32(b, kNurb); /* order 2, rational: weights after the indices */
    aux::be32(b, 2);
    aux::be32(b, 1);
    aux::be32(b, 4);
    for (double k : { 0.0, 0.0, 2.0, 2.0 })
        aux::be_double(b, k);
    aux::be32(b, 2);
    aux::be32(b, 2);
    aux::be32(b, 3);
    aux::be_double(b, 0.5);
    aux::be_double(b, 2.0);
    aux::be32(b, kBezi); /* degree 2 */
    // A Bezier segment stores its degree and no point count. The reader must take degree + 1
    // indices, here three.
    aux::be32(b, 2);
    for (uint32_t c : { 3u, 0u, 1u })
        aux::be32(b, c);
    aux::be32(b, kTseg); /* empty label: 13 bytes */
    aux::be32(b, 3);
    aux::be32(b, 5);
    b.push_back(0);
    aux::be32(b, kTseg);
    aux::be32(b, 0);
    aux::be32(b, 9);
    aux::text(b, "Hi!");
    // The reverse flags come after the last segment, one word per segment in the same order.
    // Segments 0, 3 and 6 are reversed.
    for (uint32_t r : { 1u, 0u, 0u, 1u, 0u, 0u, 1u })
        aux::be32(b, r);
    return b;
}

// Builds in memory what every_kind_image() writes by hand. The order of the calls is the order of
// the segments in the image.
rt_annot_internal *every_kind()
{
    rt_annot_internal *a = an::make({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { -2.5, 4 } }, 1, 2, 3);
    an::line(a, 0, 1, 1);
    an::arc(a, 1, 2, 10, 1, 1);
    an::nurb(a, 3, { 0, 0, 0, 1, 1, 1 }, { 0, 1, 2 });
    an::nurb(a, 2, { 0, 0, 2, 2 }, { 2, 3 }, { 0.5, 2.0 });
    // The flag can be set only after its segment has been added; index 3 is the rational spline
    // just pushed.
    a->ant.reverse[3] = 1;
    an::bez(a, { 3, 0, 1 });
    an::txt(a, 3, 5, "");
    an::txt(a, 0, 9, "Hi!");
    a->ant.reverse[6] = 1;
    return a;
}

// Uses EXPECT because the fatal assertions of GoogleTest return without a value and so cannot
// stand in a function that returns bytes.
Bytes export_of(const rt_db_internal *ip, double f)
{
    ku_external e = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_annot_export5(&e, ip, f, nullptr, nullptr), 0);
    return aux::take(&e);
}

// The form is initialised first, so after a refusal the callers can test idb_ptr for null. Without
// a matrix the annotation is read where it was stored.
int import_of(rt_db_internal *ip, const Bytes &b, const fastf_t *mat = nullptr)
{
    rt_db_internal_init(ip);
    ku_external e = aux::view(b);
    return rt_annot_import5(ip, &e, mat, nullptr, nullptr);
}

TEST(AnnotStorage, EmptyAnnotationIs32BytesAndReadsBackWithNullArrays)
{
    an::Form f(an::make({}, 1.5, -2, 7));
    Bytes want = head(1.5, -2, 7, 0, 0);
    Bytes got = export_of(&f.in, 1.0);
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(got, want);
    rt_db_internal in;
    ASSERT_EQ(import_of(&in, got), 0);
    EXPECT_EQ(in.idb_type, ID_ANNOT);
    EXPECT_EQ(in.idb_major_type, 1);
    EXPECT_EQ(in.idb_meth, &OBJ[ID_ANNOT]);
    const rt_annot_internal *a = (const rt_annot_internal *)in.idb_ptr;
    EXPECT_EQ(a->magic, RT_ANNOT_INTERNAL_MAGIC);
    EXPECT_EQ(a->V[0], 1.5);
    EXPECT_EQ(a->V[1], -2);
    EXPECT_EQ(a->V[2], 7);
    EXPECT_EQ(a->vert_count, 0u);
    // A count of zero leaves the pointer null, so the arrays may be read only as far as their
    // counts allow.
    EXPECT_EQ(a->verts, nullptr);
    EXPECT_EQ(a->ant.count, 0u);
    EXPECT_EQ(a->ant.reverse, nullptr);
    EXPECT_EQ(a->ant.segments, nullptr);
    rt_db_free_internal(&in);
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(AnnotStorage, EveryKindMatchesTheHandImageBothWays)
{
    an::Form f(every_kind());
    Bytes want = every_kind_image(1.0);
    EXPECT_EQ(export_of(&f.in, 1.0), want);
    /* read the image and check every field the segments carry */
    rt_db_internal in;
    ASSERT_EQ(import_of(&in, want), 0);
    const rt_annot_internal *a = (const rt_annot_internal *)in.idb_ptr;
    ASSERT_EQ(a->vert_count, 4u);
    EXPECT_EQ(a->verts[3][0], -2.5);
    EXPECT_EQ(a->verts[3][1], 4);
    ASSERT_EQ(a->ant.count, 7u);
    const int rev[7] = { 1, 0, 0, 1, 0, 0, 1 };
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(a->ant.reverse[i], rev[i]) << i;
    // A segment pointer has no type of its own. The magic number is asserted before the fields of
    // the cast pointer are read.
    const carc_seg *c = (const carc_seg *)a->ant.segments[1];
    ASSERT_EQ(c->magic, CURVE_CARC_MAGIC);
    EXPECT_EQ(c->orientation, 1);
    EXPECT_EQ(c->center_is_left, 1);
    EXPECT_EQ(c->radius, 10);
    const nurb_seg *plain = (const nurb_seg *)a->ant.segments[2];
    ASSERT_EQ(plain->magic, CURVE_NURB_MAGIC);
    // Null weights are what marks a plain spline in memory; the image has a flag word for it.
    EXPECT_EQ(plain->weights, nullptr);
    EXPECT_EQ(plain->k.k_size, 6);
    const nurb_seg *rat = (const nurb_seg *)a->ant.segments[3];
    ASSERT_NE(rat->weights, nullptr);
    EXPECT_EQ(rat->weights[0], 0.5);
    EXPECT_EQ(rat->weights[1], 2.0);
    EXPECT_EQ(rat->ctl_points[1], 3);
    const bezier_seg *bz = (const bezier_seg *)a->ant.segments[4];
    EXPECT_EQ(bz->degree, 2);
    EXPECT_EQ(bz->ctl_points[0], 3);
    const txt_seg *empty = (const txt_seg *)a->ant.segments[5];
    ASSERT_EQ(empty->magic, ANN_TSEG_MAGIC);
    EXPECT_EQ(empty->ref_pt, 3);
    EXPECT_EQ(empty->rel_pos, 5);
    EXPECT_STREQ(ku_vls_addr(&empty->label), "");
    const txt_seg *hi = (const txt_seg *)a->ant.segments[6];
    EXPECT_STREQ(ku_vls_addr(&hi->label), "Hi!");
    EXPECT_EQ(hi->rel_pos, 9);
    /* and it writes the same bytes again */
    EXPECT_EQ(export_of(&in, 1.0), want);
    rt_db_free_internal(&in);
}

TEST(AnnotStorage, SegmentSizes)
{
    /* each kind alone: the body is 32 + 16 n + 4 s plus the segment */
    struct Case {
        const char *what;
        void (*add)(rt_annot_internal *);
        size_t seg_bytes;
    };
    // The sizes come from the layout. A plain spline has four words (16), four knots (32), the
    // point count (4) and two indices (8); the rational one adds two weights (16). A Bezier of
    // degree 3 has two words and four indices, 8 + 16.
    const Case cases[] = {
        { "line", [](rt_annot_internal *a) { an::line(a, 0, 0); }, 12 },
        { "arc", [](rt_annot_internal *a) { an::arc(a, 0, 0, 1, 0, 0); }, 28 },
        { "empty label", [](rt_annot_internal *a) { an::txt(a, 0, 1, ""); }, 13 },
        { "label", [](rt_annot_internal *a) { an::txt(a, 0, 1, "abcd"); }, 17 },
        { "bezier 3",
          [](rt_annot_internal *a) {
              an::bez(a, { 0, 0, 0, 0 });
          },
          8 + 16 },
        { "plain nurb",
          [](rt_annot_internal *a) {
              an::nurb(a, 2, { 0, 0, 1, 1 }, { 0, 0 });
          },
          16 + 32 + 4 + 8 },
        { "rational nurb",
          [](rt_annot_internal *a) {
              an::nurb(a, 2, { 0, 0, 1, 1 }, { 0, 0 }, { 1, 1 });
          },
          16 + 32 + 4 + 8 + 16 },
    };
    for (const Case &c : cases) {
        rt_annot_internal *a = an::make({ { 1, 2 } });
        c.add(a);
        an::Form f(a);
        // Every case has one vertex (16) and one reverse flag (4) on top of the 32-byte head. An
        // arc body is thus 32 + 16 + 4 + 28 = 80 bytes.
        EXPECT_EQ(export_of(&f.in, 1.0).size(), 32 + 16 + 4 + c.seg_bytes) << c.what;
    }
}

TEST(AnnotStorage, UnitsFactorScalesAnchorVerticesAndRadiiOnly)
{
    an::Form f(every_kind());
    // With 25.4 the arc radius 10 is stored as 254, while a knot at 2 stays 2.
    EXPECT_EQ(export_of(&f.in, 25.4), every_kind_image(25.4));
}

TEST(AnnotStorage, MatrixMovesTheAnchorOnlyThroughImportAndTransform)
{
    mat_t m;
    KN_MAT_IDN(m);
    {
        vect_t d = { 10, 0, 0 };
        // A shift by 10 along x, enough to tell the anchor, which moves from x = 1 to 11, from the
        // vertices, which must not move.
        KN_MAT_DELTAS_VEC(m, d);
    }
    Bytes img = every_kind_image(1.0);
    rt_db_internal in;
    ASSERT_EQ(import_of(&in, img, m), 0);
    const rt_annot_internal *a = (const rt_annot_internal *)in.idb_ptr;
    EXPECT_EQ(a->V[0], 11);
    EXPECT_EQ(a->V[1], 2);
    EXPECT_EQ(a->V[2], 3);
    /* everything else as stored: the body written back differs in V only */
    Bytes back = export_of(&in, 1.0);
    Bytes want = img;
    Bytes v = head(11, 2, 3, 4, 7);
    // Only the first 24 bytes, the anchor, are replaced in the expected image. Comparing the rest
    // unchanged shows that the matrix touched nothing else.
    std::copy(v.begin(), v.begin() + 24, want.begin());
    EXPECT_EQ(back, want);

    aux::Db db;
    rt_db_internal out;
    rt_db_internal_init(&out);
    ASSERT_EQ(rt_generic_xform(&out, m, &in, 0, db.dbip), 0);
    const rt_annot_internal *b = (const rt_annot_internal *)out.idb_ptr;
    // The shift is applied to the anchor that import had already moved: 1 + 10 + 10 = 21. The
    // result is an object of its own, so both forms are freed.
    EXPECT_EQ(b->V[0], 21);
    Bytes v2 = head(21, 2, 3, 4, 7);
    std::copy(v2.begin(), v2.begin() + 24, want.begin());
    EXPECT_EQ(export_of(&out, 1.0), want);
    rt_db_free_internal(&out);
    rt_db_free_internal(&in);
}

TEST(AnnotStorage, StoredAndReadThroughTheDatabase)
{
    aux::Db db;
    Bytes img = every_kind_image(1.0);
    // Puts the hand-made body into a database, so the reading below passes through the stored
    // object and its type and not straight into the import function.
    ASSERT_EQ(db.put_body("note", ID_ANNOT, img), 0);
    EXPECT_EQ(db.body("note"), img);
    rt_db_internal in;
    ASSERT_EQ(db.get("note", &in), ID_ANNOT);
    EXPECT_EQ(((const rt_annot_internal *)in.idb_ptr)->ant.count, 7u);
    rt_db_free_internal(&in);
}

TEST(AnnotStorage, EveryProperPrefixIsRefusedWithNothingLeft)
{
    Bytes img = every_kind_image(1.0);
    // Runs from the empty body to one that lacks a single byte. As the reverse flags stand last,
    // the longest prefixes have complete segments and must still be refused.
    for (size_t n = 0; n < img.size(); n++) {
        Bytes cut(img.begin(), img.begin() + n);
        rt_db_internal in;
        kt::LogCapture log;
        EXPECT_EQ(import_of(&in, cut), -1) << n;
        // A null pointer shows that the partly read annotation was dropped, so a caller has
        // nothing to free after a refusal.
        EXPECT_EQ(in.idb_ptr, nullptr) << n;
        EXPECT_FALSE(log.text.empty()) << n;
    }
}

TEST(AnnotStorage, MalformedBodiesAreRefused)
{
    struct Case {
        const char *what;
        Bytes body;
        const char *msg;
    };
    // Makes a body of nv zero vertices followed by the given words. It adds no reverse flags of
    // its own: the words must include them if a case is to get that far.
    auto with = [](uint32_t nv, uint32_t ns, std::initializer_list<uint32_t> words,
                   size_t extra = 0) {
        Bytes b = head(0, 0, 0, nv, ns);
        for (uint32_t i = 0; i < nv; i++) {
            aux::be_double(b, 0);
            aux::be_double(b, 0);
        }
        for (uint32_t w : words)
            aux::be32(b, w);
        b.insert(b.end(), extra, 0);
        return b;
    };
    // Eight characters follow the two words of the label, but no zero byte, so the search for the
    // end of the text runs into the end of the body.
    Bytes unterminated = with(1, 1, { kTseg, 0, 1 });
    for (char ch : std::string("abcdefgh"))
        unterminated.push_back((uint8_t)ch);
    // The same text with its closing zero reads as a complete label, and the body then ends where
    // the reverse flag should be.
    Bytes no_flags = with(1, 1, { kTseg, 0, 1 });
    aux::text(no_flags, "abcdefgh");
    // An empty annotation ends at byte 32; one more byte is enough for a refusal, so the length
    // has to match exactly.
    Bytes trailing = with(0, 0, {});
    trailing.push_back(0);
    // The second and third entries are patched by index after the list, so new cases belong behind
    // them.
    std::vector<Case> cases = {
        { "unknown kind", with(1, 1, { 0x78787878, 0, 0, 0 }),
          "rt_annot_import5: ERROR: unrecognized segment type!\n" },
        { "negative vertex count", with(0, 0, {}, 0), "negative count" },
        { "negative segment count", with(0, 0, {}, 0), "negative count" },
        { "vertices beyond the body", head(0, 0, 0, 1000, 0), "vertices" },
        { "huge vertex count", head(0, 0, 0, 0x7fffffff, 0), "vertices" },
        { "segments beyond the body", with(0, 0x7fffffff, {}), "segments" },
        { "negative degree", with(1, 1, { kBezi, 0xffffffff, 0, 0 }), "Bezier" },
        { "degree beyond the body", with(1, 1, { kBezi, 0x7fffffff, 0, 0 }), "Bezier" },
        { "negative knot count", with(1, 1, { kNurb, 3, 0, 0xfffffff0, 0 }), "knots" },
        { "negative point count", with(1, 1, { kNurb, 3, 0, 0, 0xffffffff, 0 }), "control points" },
        { "rational weights missing", with(1, 1, { kNurb, 2, 1, 0, 1, 0, 0 }), "control points" },
        { "label without its zero", unterminated, "label" },
        { "trailing byte", trailing, "end at byte 32" },
        { "flags missing", no_flags, "reverse flags" },
    };
    /* the two negative counts: patch the words after V */
    cases[1].body[24] = 0xff;
    // In big-endian order the first byte holds the sign. Setting it to 0x80 turns a segment count
    // of 0 into the most negative 32-bit number.
    cases[2].body[28] = 0x80;
    for (const Case &c : cases) {
        rt_db_internal in;
        kt::LogCapture log;
        EXPECT_EQ(import_of(&in, c.body), -1) << c.what;
        EXPECT_EQ(in.idb_ptr, nullptr) << c.what;
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << c.what << ": " << log.text;
    }
}

TEST(AnnotStorage, ExportOfAnotherTypeWritesNothing)
{
    an::Form f(an::make({}));
    f.in.idb_type = ID_SKETCH;
    ku_external e = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_annot_export5(&e, &f.in, 1.0, nullptr, nullptr), -1);
    // The type is checked before a buffer is made, so a refused export leaves nothing to free.
    EXPECT_EQ(e.ext_buf, nullptr);
    // Puts back the type that fits the body before f goes out of scope.
    f.in.idb_type = ID_ANNOT;
}

TEST(AnnotStorage, UnknownKindIsFatalOnExportAndLoggedOnRelease)
{
    rt_annot_internal *a = an::make({ { 0, 0 } });
    // A zeroed block whose first word is no known segment kind. That word is what both the writer
    // and the release code go by.
    uint32_t *odd = (uint32_t *)ku_calloc(1, 16, "odd seg");
    *odd = 0x12345678;
    an::push(a, odd);
    an::Form f(a);
    std::string msg;
    // Export treats an unknown kind as a fatal error, unlike import, which returns -1 for a body
    // it cannot read.
    EXPECT_TRUE(kt::raises_fatal(
        [&] {
            ku_external e = KU_EXTERNAL_INIT_ZERO;
            (void)rt_annot_export5(&e, &f.in, 1.0, nullptr, nullptr);
        },
        &msg));
    EXPECT_EQ(msg, "rt_annot_export5: unsupported segment type\n");
    kt::LogCapture log;
    // Release logs the unknown segment and leaves its memory alone, as it cannot tell what the
    // block holds. The test therefore frees it itself.
    rt_db_free_internal(&f.in);
    EXPECT_EQ(log.text, "ERROR: rt_annot_free: unrecognized annotation segment type!\n");
    ku_free(odd, "odd seg");
}

TEST(AnnotRow, SlotsOfAnObjectWithoutVolume)
{
    const rt_functab &r = OBJ[ID_ANNOT];
    EXPECT_STREQ(r.ft_name, "ID_ANNOT");
    EXPECT_STREQ(r.ft_label, "annot");
    // The null slots below mark operations an annotation does not offer, so callers must test a
    // slot before they call it.
    EXPECT_EQ(r.ft_use_rpp, 0);
    EXPECT_EQ(r.ft_internal_size, sizeof(rt_annot_internal));
    EXPECT_EQ(r.ft_internal_magic, RT_ANNOT_INTERNAL_MAGIC);
    EXPECT_EQ(r.ft_xform, rt_generic_xform);
    EXPECT_NE(r.ft_plot, nullptr);
    EXPECT_NE(r.ft_describe, nullptr);
    EXPECT_EQ(r.ft_tessellate, nullptr);
    EXPECT_EQ(r.ft_brep, nullptr);
    EXPECT_EQ(r.ft_import4, nullptr);
    EXPECT_EQ(r.ft_export4, nullptr);
    EXPECT_EQ(r.ft_bbox, nullptr);
    EXPECT_EQ(r.ft_parsetab, nullptr);
}

TEST(AnnotRow, RaySlotsNeverHit)
{
    soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    // Filled with some non-null address, so that the null found after preparation is known to come
    // from rt_annot_prep.
    st.st_specific = &st;
    // Without a solid the preparation fails. With one it returns 0, so an annotation does not stop
    // a tree from being prepared.
    EXPECT_EQ(rt_annot_prep(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(rt_annot_prep(&st, nullptr, nullptr), 0);
    EXPECT_EQ(st.st_specific, nullptr);
    xray ray;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    KN_VSET(ray.r_pt, 1, 2, 3);
    KN_VSET(ray.r_dir, 0, 0, 1);
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    // The hit point is start plus distance times direction: (1, 2, 3) + 4 * (0, 0, 1) = (1, 2, 7).
    // The normal is given odd values to show that it is not written.
    h.hit_dist = 4;
    KN_VSET(h.hit_normal, 7, 8, 9);
    rt_annot_norm(&h, &st, &ray);
    EXPECT_EQ(h.hit_point[0], 1);
    EXPECT_EQ(h.hit_point[2], 7);
    EXPECT_EQ(h.hit_normal[0], 7); /* untouched */
    EXPECT_EQ(rt_annot_shot(&st, &ray, nullptr, nullptr), 0);
    rt_annot_print(&st);
    rt_annot_free(&st);
    EXPECT_EQ(rt_annot_params(nullptr, nullptr), 0);
}

// Adds one for each ray that meets something. a_user_ptr must point at an int that outlives the
// shot, here the counter shared by the three rays.
int count_hit(struct application *ap, struct partition *, struct seg *)
{
    ++*(int *)ap->a_user_ptr;
    return 1;
}

int no_hit(struct application *)
{
    return 0;
}

class AnnotTree : public WalkDbTest {};

/* An annotation beside a sphere: rays along its anchor meet only the
 * sphere, and nothing is left behind. */
TEST_F(AnnotTree, RaysThroughAnAnnotationMeetNothing)
{
    rt_annot_internal *a = every_kind();
    // Moves the anchor to the origin, so that the first ray below passes exactly through it.
    KN_VSET(a->V, 0, 0, 0);
    ASSERT_EQ(wdb_export(wdbp, "a.s", a, ID_ANNOT, 1.0), 0);
    struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "test ell");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e->v, 100, 0, 0);
    KN_VSET(e->a, 1, 0, 0);
    KN_VSET(e->b, 0, 1, 0);
    KN_VSET(e->c, 0, 0, 1);
    ASSERT_EQ(wdb_export(wdbp, "s.s", e, ID_ELL, 1.0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    // Each solid gets a region of its own, so a hit on the annotation would be reported as well
    // and would spoil the count.
    ASSERT_EQ(wt_comb(wdbp, "a.r", "l a.s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "s.r", "l s.s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "all", "u {l a.r} {l s.r}"), 0);
    kt::LogCapture log;
    struct rt_i *rtip = rt_new_rti(dbip);
    ASSERT_NE(rtip, nullptr);
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    rt_prep(rtip);
    struct resource res;
    // The resource is cleared before rt_init_resource sees it, since a local variable starts with
    // arbitrary contents.
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 0, rtip);
    int hits = 0;
    // One ray through the anchor, one between the vertices and one through the sphere at x = 100.
    // The expected total of 1 comes from the third.
    const double starts[3][3] = { { 0, 0, -5 }, { 5, 5, -5 }, { 100, 0, -5 } };
    for (const auto &p : starts) {
        struct application ap;
        // The application is cleared and filled again for every ray, so nothing from one shot
        // carries over into the next.
        memset(&ap, 0, sizeof(ap));
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = count_hit;
        ap.a_miss = no_hit;
        ap.a_user_ptr = &hits;
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VSET(ap.a_ray.r_dir, 0, 0, 1);
        rt_shootray(&ap);
    }
    EXPECT_EQ(hits, 1);
    // The instance is freed first, so the resource is then cleaned with NULL in place of the
    // instance, whose pointer is no longer valid.
    rt_free_rti(rtip);
    rt_clean_resource_complete(NULL, &res);
}

} // namespace
