// The B-rep row's storage and text slots: bodies read back by the NURBS
// layer's own model reader, round trips through export, get and adjust,
// placing matrices, refusals of bodies that hold no B-rep, a record whose
// B-rep the preparation took, the generic transform, mk_brep, and the
// in-memory archive's seeks, reads and writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../nurbs/archive_test_support.h"
#include "../../nurbs/brep_test_support.h"
#include "aux_test_util.h"
#include "kt_fatal.h"
#include "ku/base64.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "nurbs/kon_nurbs_curve.h"
#include "objtab_test_util.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep/brep_archive.h"
#include "virer/wdb.h"
#include "zovavo/mk_brep.h"

using namespace kon;

namespace {

typedef std::vector<unsigned char> Bytes;

// A wrapper holding a record of its own over a copy of b.
struct Form {
    // Owned by the form. A null idb_ptr marks an empty form, and the destructor then has nothing
    // to free; a failed import has to leave it in that state.
    struct rt_db_internal in;
    // The caller keeps b and still has to delete it, which lets a test change or compare its
    // original after the form has been altered. A null b gives a record whose brep is null, the
    // same state as a record whose B-rep the preparation took.
    explicit Form(const ON_Brep *b)
    {
        struct rt_brep_internal *bip = (struct rt_brep_internal *)ku_calloc(
            1, sizeof(struct rt_brep_internal), "rt_brep_internal");
        bip->magic = RT_BREP_INTERNAL_MAGIC;
        bip->brep = b ? ON_Brep::New(*b) : nullptr;
        aux::wrap(&in, ID_BREP, bip);
    }
    // An empty form, meant to be filled by import_body.
    Form()
    {
        rt_db_internal_init(&in);
    }
    ~Form()
    {
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
    // Two forms sharing one idb_ptr would both free it, so copying is ruled out.
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;
    struct rt_brep_internal *rec() const
    {
        return (struct rt_brep_internal *)in.idb_ptr;
    }
    // The pointer is borrowed from the record. Null stands for two cases: the form holds no
    // record, or it holds one whose B-rep has been taken.
    ON_Brep *brep() const
    {
        return rec() ? rec()->brep : nullptr;
    }
};

// The bytes are copied out before the external is freed, so the result stands on its own. An
// export that leaves no buffer comes back as an empty vector; pass rc to see the slot's return
// value as well.
Bytes export_body(const struct rt_db_internal *in, double local2mm = 1.0, int *rc = nullptr)
{
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    int r = rt_brep_export5(&ext, in, local2mm, nullptr, nullptr);
    if (rc)
        *rc = r;
    Bytes out;
    if (ext.ext_buf)
        out.assign(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    ku_free_external(&ext);
    return out;
}

// Pass only an empty form. The wrapper is initialised again here, so a record that f already held
// would be lost without being freed.
int import_body(Form &f, const Bytes &body, const fastf_t *mat = nullptr)
{
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    ext.ext_nbytes = body.size();
    // ku_free_external releases this buffer, so it has to be a heap copy and not the vector's own
    // storage. An empty body is passed as a null pointer with length 0.
    ext.ext_buf = body.empty() ? nullptr : (uint8_t *)ku_memdup(body.data(), body.size(), 1, "t");
    rt_db_internal_init(&f.in);
    int rc = rt_brep_import5(&f.in, &ext, mat, nullptr, nullptr);
    ku_free_external(&ext);
    return rc;
}

std::string dump_of(const ON_Brep &b)
{
    ON_wString w;
    ON_TextLog log(w);
    b.Dump(log);
    // The narrow ON_String is a temporary; it lives until the std::string has been built from its
    // array.
    return ON_String(w).Array();
}

// Same tables, same vertex points and same surface control points.
void expect_same_brep(const ON_Brep &a, const ON_Brep &b, double tol = 0.0)
{
    // Two empty dumps would compare equal at the end of this function, so the dump must be shown
    // to hold text first.
    EXPECT_EQ(dump_of(a).empty(), false);
    // The counts are fatal checks because the loops below index both B-reps with a's counts. A
    // fatal failure leaves only this helper; the calling test runs on.
    ASSERT_EQ(a.m_V.Count(), b.m_V.Count());
    ASSERT_EQ(a.m_E.Count(), b.m_E.Count());
    ASSERT_EQ(a.m_T.Count(), b.m_T.Count());
    ASSERT_EQ(a.m_L.Count(), b.m_L.Count());
    ASSERT_EQ(a.m_F.Count(), b.m_F.Count());
    ASSERT_EQ(a.m_S.Count(), b.m_S.Count());
    for (int i = 0; i < a.m_V.Count(); i++)
        EXPECT_LE(a.m_V[i].point.DistanceTo(b.m_V[i].point), tol) << i;
    for (int i = 0; i < a.m_S.Count(); i++) {
        const ON_Surface *sa = a.m_S[i], *sb = b.m_S[i];
        ASSERT_TRUE(sa && sb);
        // The fractions are mapped through a's domains, and both surfaces are evaluated at the
        // same u and v. That makes 4 x 3 = 12 points a surface, and a copy of the right shape but
        // with another parametrisation would fail here too.
        for (double x : { 0.0, 0.3, 0.7, 1.0 })
            for (double y : { 0.0, 0.5, 1.0 }) {
                double u = sa->Domain(0).ParameterAt(x), v = sa->Domain(1).ParameterAt(y);
                EXPECT_LE(sa->PointAt(u, v).DistanceTo(sb->PointAt(u, v)), tol) << i;
            }
    }
    // The text dumps can be expected to match only when no difference is allowed; with a
    // tolerance, small changes in the numbers could alter the text.
    if (tol == 0.0)
        EXPECT_EQ(dump_of(a), dump_of(b));
}

// The caller owns the result. The box has one corner at the origin and the opposite one at (1, 2,
// 3), so each axis has its own length and a swap of axes would show.
ON_Brep *box_brep()
{
    ON_Brep *b = new ON_Brep();
    kontest::build_box(*b, 1.0, 2.0, 3.0);
    return b;
}

ON_Brep *sphere_brep()
{
    ON_Brep *b = new ON_Brep();
    kontest::build_sphere(*b, ON_3dPoint(1, 2, 3), 2.0);
    return b;
}

// Reads and empties in one go, so a test can hand the same ku_vls to the next slot without
// leftovers from the last one.
std::string vls_text(struct ku_vls *v)
{
    std::string s = ku_vls_addr(v);
    ku_vls_free(v);
    return s;
}

} // namespace

TEST(BrepStore, BodyIsAOneObjectModelTheLayerReads)
{
    ON_Brep *box = box_brep();
    Form f(box);
    // Neither 0 nor -1, so a return code that was not written cannot pass for a result.
    int rc = -9;
    Bytes body = export_body(&f.in, 1.0, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_FALSE(body.empty());
    ONX_Model m;
    std::string log;
    ASSERT_TRUE(kontest::read_model(body, m, &log)) << log;
    EXPECT_NE(std::string(m.m_sStartSectionComments.Array()).find("export5"), std::string::npos);
    ASSERT_EQ(m.m_object_table.Count(), 1);
    EXPECT_EQ(std::string(ON_String(m.m_object_table[0].m_attributes.m_name).Array()), "brep");
    EXPECT_TRUE(m.m_object_table[0].m_attributes.m_uuid == kontest::body_object_id());
    EXPECT_EQ(m.m_object_table[0].m_attributes.m_layer_index, 0);
    ASSERT_EQ(m.m_layer_table.Count(), 1);
    EXPECT_EQ(std::string(ON_String(m.m_layer_table[0].LayerName()).Array()), "Default");
    EXPECT_EQ(m.m_dimstyle_table.Count(), 1);
    EXPECT_EQ(std::string(ON_String(m.m_properties.m_Application.m_application_name).Array()),
              "Korvid B-Rep primitive");
    const ON_Brep *back = kontest::first_brep(m);
    ASSERT_NE(back, nullptr);
    expect_same_brep(*box, *back);
    // The form still owns its B-rep, untouched by the write.
    expect_same_brep(*box, *f.brep());
    delete box;
}

TEST(BrepStore, ExportThenImportGivesAnEqualBrep)
{
    // Round 0 is the box and round 1 the sphere. The comparisons use the default tolerance 0, so
    // storing and reading must give back each sampled point exactly.
    for (int which = 0; which < 2; which++) {
        ON_Brep *b = which ? sphere_brep() : box_brep();
        Form f(b);
        Bytes body = export_body(&f.in);
        Form g;
        ASSERT_EQ(import_body(g, body), 0);
        EXPECT_EQ(g.in.idb_type, ID_BREP);
        EXPECT_EQ(g.in.idb_major_type, 1);
        EXPECT_EQ(g.in.idb_meth, &OBJ[ID_BREP]);
        ASSERT_NE(g.brep(), nullptr);
        EXPECT_EQ(g.rec()->magic, RT_BREP_INTERNAL_MAGIC);
        expect_same_brep(*b, *g.brep());
        // The units factor is not applied.
        Bytes inch = export_body(&f.in, 25.4);
        Form h;
        ASSERT_EQ(import_body(h, inch), 0);
        expect_same_brep(*b, *h.brep());
        delete b;
    }
}

TEST(BrepStore, PlacingMatrix)
{
    ON_Brep *b = box_brep();
    Form f(b);
    Bytes body = export_body(&f.in);
    const fastf_t identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    // Matrices are row by row, with the translation in elements 3, 7 and 11: here (10, -20, 30),
    // the same vector as d below.
    const fastf_t shift[16] = { 1, 0, 0, 10, 0, 1, 0, -20, 0, 0, 1, 30, 0, 0, 0, 1 };
    Form none, same, moved;
    ASSERT_EQ(import_body(none, body, nullptr), 0);
    ASSERT_EQ(import_body(same, body, identity), 0);
    ASSERT_EQ(import_body(moved, body, shift), 0);
    expect_same_brep(*b, *none.brep());
    expect_same_brep(*b, *same.brep());
    const ON_3dVector d(10, -20, 30);
    // Vertex points and surfaces are separate tables of the B-rep, so both are checked: a
    // transform that moved only one of them would leave the body inconsistent. The small tolerance
    // allows for rounding in the added translation.
    for (int i = 0; i < b->m_V.Count(); i++)
        EXPECT_LE(moved.brep()->m_V[i].point.DistanceTo(b->m_V[i].point + d), 1e-12);
    for (int i = 0; i < b->m_S.Count(); i++) {
        ON_3dPoint p = moved.brep()->m_S[i]->PointAt(0.25, 0.75);
        EXPECT_LE(p.DistanceTo(b->m_S[i]->PointAt(0.25, 0.75) + d), 1e-12);
    }
    delete b;

    // A surface of revolution follows similarities only: a stretch is
    // refused rather than leaving the torus where it was.
    ON_Brep *torus = kontest::build_torus(3.0, 1.0);
    ASSERT_NE(torus, nullptr);
    Form t(torus);
    Bytes tb = export_body(&t.in);
    // Only z is doubled, so circles about the z axis stay circles but the tube's section does not.
    const fastf_t stretch[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 };
    // A quarter turn about z followed by a shift: (x, y, z) goes to (1 - y, x + 2, z + 3), so the
    // point (4, 0, 0) lands on (1, 6, 3).
    const fastf_t turn[16] = { 0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1 };
    Form stretched, turned;
    kt::LogCapture log;
    EXPECT_EQ(import_body(stretched, tb, stretch), -1);
    EXPECT_EQ(stretched.in.idb_ptr, nullptr);
    EXPECT_NE(log.text.find("rt_brep_import5: the B-rep cannot follow the placing matrix\n"),
              std::string::npos);
    ASSERT_EQ(import_body(turned, tb, turn), 0);
    double lo[3], hi[3];
    // With false the box is computed afresh, so lo and hi need no starting values. The tube of
    // radius 1 spans z from -1 to 1, and the shift by 3 makes that 2 to 4.
    ASSERT_TRUE(turned.brep()->GetBBox(lo, hi, false));
    EXPECT_NEAR(lo[2], 3.0 - 1.0, 1e-9);
    EXPECT_NEAR(hi[2], 3.0 + 1.0, 1e-9);
    delete torus;
}

TEST(BrepStore, BodiesWithoutABrepAreRefused)
{
    ON_Brep *b = box_brep();
    Form f(b);
    Bytes good = export_body(&f.in);
    // A circle in NURBS form is a sound model object of another class, so this body gets past the
    // reader and is refused only by the check of the object's type.
    ON_NurbsCurve curve;
    ON_Circle(ON_Plane(), 2.0).GetNurbForm(curve);
    Bytes of_curve = kontest::write_body(curve);
    ASSERT_FALSE(of_curve.empty());
    ONX_Model empty_model;
    kontest::MemArchive ea;
    // A complete model with no objects: it reads without error, so the refusal has to come from
    // the count of objects.
    ASSERT_TRUE(empty_model.Write(ea, 4, "export5", nullptr));
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    // One changed bit leaves the length as it was, so a check of size alone would let this body
    // through.
    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0x20;
    // The messages follow the stages of the import: reading the model, finding an object, then
    // checking that it is a B-rep. Each case must fail at its own stage, not merely fail.
    struct Case {
        const char *what;
        Bytes body;
        const char *message;
    } cases[] = {
        { "empty", Bytes(), "the body is not a readable model" },
        { "garbage", Bytes(300, 0x5a), "the body is not a readable model" },
        { "truncated", truncated, "the body is not a readable model" },
        { "flipped byte", flipped, "the body is not a readable model" },
        { "no object", ea.m_buffer, "the model holds no object" },
        { "a curve", of_curve, "the model's first object is not a B-rep" },
    };
    for (const Case &c : cases) {
        Form g;
        kt::LogCapture log;
        // Keeps what the reader prints out of the test output. Googletest allows one stderr
        // capture at a time, so each round must end its own before the next begins; the check in
        // between is therefore an EXPECT, which does not leave the loop.
        testing::internal::CaptureStderr();
        EXPECT_EQ(import_body(g, c.body), -1) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g.in.idb_ptr, nullptr) << c.what;
        EXPECT_NE(log.text.find(std::string("rt_brep_import5: ") + c.message), std::string::npos)
            << c.what << ": " << log.text;
    }
    delete b;
}

// A body cut short anywhere is refused whole, however little it lacks:
// the tail holds only the last tables and the end mark, which a reader
// that stops at the end of the stream would never miss.
TEST(BrepStore, EveryShortenedBodyIsRefused)
{
    ON_Brep *b = box_brep();
    Form f(b);
    Bytes good = export_body(&f.in);
    // Keeps the fixed cuts, the largest of which is 2048 bytes, well inside the body, so that the
    // end iterator below stays behind the start.
    ASSERT_GT(good.size(), 4096u);
    std::vector<size_t> cuts;
    // Every length from 1 to 64 is tried because the smallest losses are the hardest to notice;
    // the larger steps reach further back into the tables.
    for (size_t k = 1; k <= 64; k++)
        cuts.push_back(k);
    for (size_t k : { 100, 333, 1000, 2048 })
        cuts.push_back(k);
    cuts.push_back(good.size() - 33); // only the header is left
    for (size_t k : cuts) {
        Bytes body(good.begin(), good.end() - (long)k);
        Form g;
        kt::LogCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(import_body(g, body), -1) << "short by " << k;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g.in.idb_ptr, nullptr) << "short by " << k;
        EXPECT_NE(log.text.find("rt_brep_import5: the body is not a readable model\n"),
                  std::string::npos)
            << "short by " << k << ": " << log.text;
    }
    // The control: the same bytes at full length import, so the refusals above come from the cut
    // and not from the body itself.
    Form whole;
    ASSERT_EQ(import_body(whole, good), 0);
    ASSERT_NE(whole.brep(), nullptr);
    expect_same_brep(*b, *whole.brep());
    delete b;
}

TEST(BrepStore, ImportThroughTheDatabaseRefusesABadBody)
{
    aux::Db db;
    aux::Bytes junk(64, 0x11);
    ASSERT_EQ(db.put_body("junk", ID_BREP, junk), 0);
    // Left uninitialised on purpose of the check below: a failed get must itself set idb_ptr to
    // null. With nothing held there is nothing to free.
    struct rt_db_internal in;
    kt::LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_LT(db.get("junk", &in), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(BrepStore, BoundingBoxAndTakenBrep)
{
    ON_Brep *box = box_brep(), *sph = sphere_brep();
    Form fb(box), fs(sph);
    point_t lo, hi;
    // The box's corners are whole numbers, so its bounds are compared exactly: lo is (0, 0, 0) and
    // hi is (1, 2, 3), which is k + 1 on axis k.
    ASSERT_EQ(rt_brep_bbox(&fb.in, &lo, &hi, nullptr), 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(lo[k], 0.0);
        EXPECT_EQ(hi[k], (double)(k + 1));
    }
    // The rational sphere's hull: the cube about its centre.
    ASSERT_EQ(rt_brep_bbox(&fs.in, &lo, &hi, nullptr), 0);
    // Centre (1, 2, 3) and radius 2 give bounds from (-1, 0, 1) to (3, 4, 5).
    const double c[3] = { 1, 2, 3 };
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(lo[k], c[k] - 2.0, 1e-12);
        EXPECT_NEAR(hi[k], c[k] + 2.0, 1e-12);
    }

    // Preparation takes the B-rep: the slots that need it answer -1.
    ON_Brep *taken = fb.rec()->brep;
    fb.rec()->brep = nullptr;
    kt::LogCapture log;
    // A marker value: a refused call must leave the caller's point as it was.
    lo[0] = 77;
    EXPECT_EQ(rt_brep_bbox(&fb.in, &lo, &hi, nullptr), -1);
    EXPECT_EQ(lo[0], 77);
    int rc = 0;
    EXPECT_TRUE(export_body(&fb.in, 1.0, &rc).empty());
    EXPECT_EQ(rc, -1);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    EXPECT_EQ(rt_brep_get(&s, &fb.in, nullptr), -1);
    EXPECT_EQ(vls_text(&s), "brep: the B-rep has been taken by its preparation\n");
    // Describing is the exception: with the B-rep gone it still succeeds and gives the title line,
    // even though the verbose dump was asked for.
    EXPECT_EQ(rt_brep_describe(&s, &fb.in, 1, 1.0), 0);
    EXPECT_EQ(vls_text(&s), "Boundary Representation (BREP) object\n");
    delete taken;
    delete box;
    delete sph;
}

TEST(BrepText, DescribeAddsTheDumpWhenVerbose)
{
    ON_Brep *box = box_brep();
    Form f(box);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    // The text already in the string must survive, since describe appends. This differs from
    // rt_brep_get, which replaces what the string held.
    ku_vls_strcpy(&s, "before\n");
    ASSERT_EQ(rt_brep_describe(&s, &f.in, 0, 25.4), 0);
    EXPECT_EQ(vls_text(&s), "before\nBoundary Representation (BREP) object\n");
    ASSERT_EQ(rt_brep_describe(&s, &f.in, 1, 1.0), 0);
    // The dump's own first line, "ON_Brep:", gives way to the title line, so the expected text is
    // the title followed by the dump from its second line on.
    std::string dump = dump_of(*box);
    ASSERT_EQ(dump.compare(0, 8, "ON_Brep:"), 0);
    EXPECT_EQ(vls_text(&s),
              "Boundary Representation (BREP) object\n" + dump.substr(dump.find('\n') + 1));
    delete box;
}

TEST(BrepText, GetThenAdjustRestoresTheBrep)
{
    ON_Brep *sph = sphere_brep();
    Form f(sph);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&s, "old text");
    ASSERT_EQ(rt_brep_get(&s, &f.in, nullptr), 0);
    std::string text = vls_text(&s);
    ASSERT_EQ(text.compare(0, 6, "brep \""), 0);
    ASSERT_GE(text.size(), 9u);
    EXPECT_EQ(text.substr(text.size() - 2), "\n\"");
    // Drops the six characters of the opening word, blank and quote, and the closing quote: 6 + 1
    // = 7. The line feed before the closing quote stays in.
    std::string b64 = text.substr(6, text.size() - 7);
    // Base64 lines of 72 characters, the last one ending in a line feed.
    size_t at = 0;
    while (true) {
        size_t nl = b64.find('\n', at);
        ASSERT_NE(nl, std::string::npos);
        // Only the line whose feed is the very last character may be short; a line before it must
        // have the full 72. A text without a closing feed fails the check above instead of looping
        // on.
        if (nl + 1 == b64.size()) {
            EXPECT_LE(nl - at, 72u);
            break;
        }
        EXPECT_EQ(nl - at, 72u);
        at = nl + 1;
    }
    // The decoded text is a body import accepts.
    unsigned char *raw = nullptr;
    // The decoder allocates raw, and the test frees it once import_body has worked on a copy.
    long n = ku_b64_decode(&raw, b64.c_str());
    ASSERT_GT(n, 0);
    Form g;
    ASSERT_EQ(import_body(g, Bytes(raw, raw + n)), 0);
    ku_free(raw, "t");
    expect_same_brep(*sph, *g.brep());

    // Adjust a box form with the sphere's text (line feeds and blanks
    // inside are skipped by the decoder).
    ON_Brep *box = box_brep();
    Form h(box);
    std::string spaced = b64;
    // Offset 10 falls inside the third group of four characters (8 to 11), so the decoder has to
    // carry a part-filled group across the blanks.
    spaced.insert(10, "\n  \n");
    // The argument is the bare base64 text, without the leading word and quotes that get puts
    // around it.
    const char *argv[] = { spaced.c_str() };
    ASSERT_EQ(rt_brep_adjust(&s, &h.in, 1, argv), 0);
    EXPECT_EQ(vls_text(&s), "");
    expect_same_brep(*sph, *h.brep());
    delete sph;
    delete box;
}

TEST(BrepText, RefusalsKeepWhatTheFormHeld)
{
    ON_Brep *box = box_brep();
    Form f(box);
    // Kept to compare addresses: after a refusal the form must hold this same object, not just an
    // equal one.
    ON_Brep *held = f.brep();
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&s, "keep");
    // A request for a single attribute is refused, and unlike a successful get it leaves the
    // string alone.
    EXPECT_EQ(rt_brep_get(&s, &f.in, "V"), -1);
    EXPECT_EQ(vls_text(&s), "keep");

    ON_NurbsCurve curve;
    ON_Circle(ON_Plane(), 2.0).GetNurbForm(curve);
    Bytes of_curve = kontest::write_body(curve);
    char *curve_text = ku_b64_encode(of_curve.data(), of_curve.size());
    // Wrong argument counts and a null argument are refused silently; text that decodes to no
    // usable body is refused with a message.
    struct Case {
        int argc;
        const char *arg;
        const char *message; // null: nothing appended
    } cases[] = {
        { 0, "x", nullptr },
        { 2, "x", nullptr },
        { 1, nullptr, nullptr },
        { 1, "", "brep: the body is not a readable model\n" },
        { 1, "not base64 at all!", "brep: the body is not a readable model\n" },
        { 1, curve_text, "brep: the model's first object is not a B-rep\n" },
    };
    for (const Case &c : cases) {
        // Both entries are filled so that the case with argc 2 has a second argument to point at.
        const char *argv[2] = { c.arg, c.arg };
        EXPECT_EQ(rt_brep_adjust(&s, &f.in, c.argc, argv), -1) << c.argc;
        std::string out = vls_text(&s);
        if (c.message) {
            ASSERT_GE(out.size(), strlen(c.message));
            // Only the tail is compared because the reader's own complaints may stand before the
            // refusal. The length check above keeps the subtraction from wrapping round.
            EXPECT_EQ(out.substr(out.size() - strlen(c.message)), c.message) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(f.brep(), held);
    }
    ku_free(curve_text, "t");
    expect_same_brep(*box, *f.brep());
    delete box;
}

TEST(BrepText, AdjustReportsTheReadersComplaints)
{
    ON_Brep *box = box_brep();
    Form f(box);
    Bytes body = export_body(&f.in);
    Bytes flipped = body;
    // Again a change that keeps the length, so the reader meets the fault in the middle of its
    // work and has something to report.
    flipped[body.size() / 2] ^= 0x01;
    char *txt = ku_b64_encode(flipped.data(), flipped.size());
    const char *argv[] = { txt };
    struct ku_vls s = KU_VLS_INIT_ZERO;
    EXPECT_EQ(rt_brep_adjust(&s, &f.in, 1, argv), -1);
    std::string out = vls_text(&s);
    // The reader's own words come first, then the refusal.
    EXPECT_GT(out.size(), strlen("brep: the body is not a readable model\n"));
    EXPECT_NE(out.find("brep: the body is not a readable model\n"), std::string::npos);
    ku_free(txt, "t");
    delete box;
}

TEST(BrepRow, SlotsAndGenericTransform)
{
    const struct rt_functab &row = OBJ[ID_BREP];
    EXPECT_EQ(row.ft_import5, rt_brep_import5);
    EXPECT_EQ(row.ft_export5, rt_brep_export5);
    // There are no version 4 slots, which goes with the refusal of the version 4 database in the
    // last block.
    EXPECT_EQ(row.ft_import4, nullptr);
    EXPECT_EQ(row.ft_export4, nullptr);
    EXPECT_EQ(row.ft_xform, rt_generic_xform);
    EXPECT_EQ(row.ft_internal_size, sizeof(struct rt_brep_internal));
    EXPECT_EQ(row.ft_use_rpp, 1);

    ON_Brep *box = box_brep();
    const mat_t shift = { 1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1 };
    struct db_i v5 = ot_fake_dbi(5), v4 = ot_fake_dbi(4);
    {
        Form f(box);
        ku_avs_add(&f.in.idb_avs, "material", "steel");
        // The form is both output and input, so the result replaces the B-rep it was made from;
        // box stays unmoved as the reference. The attributes have to survive the exchange.
        ASSERT_EQ(row.ft_xform(&f.in, shift, &f.in, 0, &v5), 0);
        EXPECT_STREQ(ku_avs_get(&f.in.idb_avs, "material"), "steel");
        ASSERT_NE(f.brep(), nullptr);
        for (int i = 0; i < box->m_V.Count(); i++)
            EXPECT_LE(f.brep()->m_V[i].point.DistanceTo(box->m_V[i].point + ON_3dVector(5, 6, 7)),
                      1e-12);
    }
    {
        // A version 4 database has no B-rep form: refused, input kept.
        Form f(box);
        // With input and output the same form, a failed transform must not have released the old
        // B-rep; the address check would catch a replacement by an equal copy.
        ON_Brep *held = f.brep();
        kt::LogCapture log;
        EXPECT_EQ(row.ft_xform(&f.in, shift, &f.in, 0, &v4), -1);
        EXPECT_EQ(log.text, "ERROR:  ID_BREP export failure\n");
        EXPECT_EQ(f.brep(), held);
        expect_same_brep(*box, *f.brep());
    }
    delete box;
}

TEST(BrepWriter, StoresACopyOrNothing)
{
    aux::Db db;
    ON_Brep *box = box_brep();
    ASSERT_EQ(mk_brep(db.wdb(), "box", box), 0);
    // The caller keeps its own B-rep.
    box->m_V[0].point = ON_3dPoint(-5, -5, -5);
    struct rt_db_internal in;
    ASSERT_EQ(db.get("box", &in), ID_BREP);
    // A fresh box is needed as the reference, since the vertex of the first one has just been
    // moved.
    ON_Brep *orig = box_brep();
    expect_same_brep(*orig, *((struct rt_brep_internal *)in.idb_ptr)->brep);
    rt_db_free_internal(&in);

    kt::LogCapture log;
    EXPECT_EQ(mk_brep(db.wdb(), "none", nullptr), -1);
    EXPECT_EQ(log.text, "mk_brep: no BREP to store\n");
    // The refusal must come before a directory entry is made, so the name stays unknown.
    EXPECT_EQ(db_lookup(db.dbip, "none", 0), nullptr);
    delete box;
    delete orig;
}

TEST(BrepArchive, SeeksReadsAndWrites)
{
    const unsigned char data[5] = { 1, 2, 3, 4, 5 };
    RT_MemoryArchive r(data, 5);
    EXPECT_EQ(r.Mode(), (int)ON::on_read3dm);
    EXPECT_TRUE(r.SeekFromCurrentPosition(5)); // exactly the end
    EXPECT_TRUE(r.AtEnd());
    unsigned char out[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
    // A read at the end gives 0 bytes and is not an error; out keeps its 9s for the checks that
    // follow.
    EXPECT_EQ(r.Read(3, out), 0u);
    EXPECT_FALSE(r.SeekFromCurrentPosition(1)); // one further
    EXPECT_EQ(r.CurrentPosition(), 5u);
    // From 5 back to 3, so two bytes are left. The read asks for 8 and gets 4 and 5; out[2] still
    // being 9 shows that nothing was written beyond them.
    EXPECT_TRUE(r.SeekFromCurrentPosition(-2));
    EXPECT_EQ(r.Read(8, out), 2u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], 9);
    // The read ended at 5, so this would land on -1. A refused seek leaves the position where it
    // was.
    EXPECT_FALSE(r.SeekFromCurrentPosition(-6)); // before the start
    EXPECT_EQ(r.CurrentPosition(), 5u);
    EXPECT_TRUE(r.SeekFromStart(5));
    EXPECT_FALSE(r.SeekFromStart(6));
    EXPECT_TRUE(r.SeekFromStart(1));
    EXPECT_FALSE(r.AtEnd());
    EXPECT_TRUE(r.Flush());

    RT_MemoryArchive w;
    EXPECT_EQ(w.Mode(), (int)ON::on_write3dm);
    // With nothing written yet there is no copy to give, so null here means an empty archive.
    EXPECT_EQ(w.CreateCopy(), nullptr);
    EXPECT_EQ(w.Write(2, data), 2u);
    // Only two bytes are stored, so 4 lies past the end and is refused, while 2, the end itself,
    // is allowed.
    EXPECT_FALSE(w.SeekFromStart(4));
    // Writing past the end grows the buffer with zeros up to the write.
    EXPECT_TRUE(w.SeekFromStart(2));
    // Position 2 equals the size, so 3, 4 and 5 are appended with no gap and the size becomes 5.
    EXPECT_EQ(w.Write(3, data + 2), 3u);
    EXPECT_TRUE(w.SeekFromStart(1));
    // Overwrites the 2 at index 1 with data[4], which is 5, and leaves the size alone; the
    // contents are then 1, 5, 3, 4, 5.
    EXPECT_EQ(w.Write(1, data + 4), 1u); // in place
    EXPECT_EQ(w.Size(), 5u);
    unsigned char *copy = w.CreateCopy();
    ASSERT_NE(copy, nullptr);
    const unsigned char want[5] = { 1, 5, 3, 4, 5 };
    EXPECT_EQ(std::memcmp(copy, want, 5), 0);
    // The copy belongs to the caller and is released with free, not delete.
    free(copy);
    // A null buffer of length 0 is a valid archive that starts at its end.
    RT_MemoryArchive nothing(nullptr, 0);
    EXPECT_TRUE(nothing.AtEnd());
    EXPECT_EQ(nothing.Read(1, out), 0u);
}
