// Class data of every stored curve and surface class and of B-reps: round
// trips that must give back the same evaluations bit for bit, and
// hand-written bodies with bad counts, knots and indexes that the reader
// must refuse with a message.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "brep_test_support.h"
#include "nurbs/kon_poly_curve.h"
#include "nurbs/kon_polyline_curve.h"
#include "nurbs/kon_sum_surface.h"

using namespace kon;
using kontest::MemArchive;

namespace {

// Serialises one object into a memory archive and returns the bytes, which read_object() takes
// back. A failed write is recorded but does not stop the test, so the caller still gets whatever
// bytes were written.
std::vector<unsigned char> write_object(const ON_Object &o)
{
    MemArchive w;
    EXPECT_TRUE(w.WriteObject(&o));
    return w.m_buffer;
}

// Reads one object and hands its ownership to the caller. The reader's return code and the text of
// its error log are copied out only when asked for. A null result alone does not mean failure,
// since a stored null object also reads back as null with ON_READ_OBJECT_OK; callers that care
// must look at rc.
std::unique_ptr<ON_Object> read_object(const std::vector<unsigned char> &b, int *rc = nullptr,
                                       std::string *msg = nullptr)
{
    MemArchive r(b);
    ON_wString w;
    ON_TextLog log(w);
    r.SetErrorLog(&log);
    ON_Object *o = nullptr;
    int c = r.ReadObject(&o);
    if (rc)
        *rc = c;
    if (msg)
        *msg = ON_String(w).Array();
    return std::unique_ptr<ON_Object>(o);
}

// A curve of order 3 with 5 weighted points, hence 3 + 5 - 2 = 6 knots and the domain 0 to 2. The
// weights run from 0.5 to 1.5 and the inner knots are unevenly spaced, so a lost weight or knot
// shows up in the evaluated points. The caller owns the result.
ON_NurbsCurve *rational_curve(int dim)
{
    ON_NurbsCurve *c = ON_NurbsCurve::New(dim, true, 3, 5);
    const double k[] = { 0, 0, 0.3, 1.1, 2, 2 };
    for (int i = 0; i < 6; i++)
        c->SetKnot(i, k[i]);
    for (int i = 0; i < 5; i++)
        c->SetCV(i,
                 ON_4dPoint(i * 0.7, std::sin(i) * 0.5, dim == 3 ? 0.25 * i : 0.0, 0.5 + 0.25 * i));
    return c;
}

// Compares class, dimension, domain and 13 evaluated points with exact equality, because doubles
// stored as bytes must come back unchanged. A class mismatch returns from this helper only; the
// calling test goes on.
void expect_same_curve(const ON_Curve &a, const ON_Curve &b, const char *what)
{
    ASSERT_STREQ(a.ClassId()->ClassName(), b.ClassId()->ClassName()) << what;
    EXPECT_EQ(a.Dimension(), b.Dimension()) << what;
    ON_Interval d = a.Domain(), e = b.Domain();
    EXPECT_EQ(d[0], e[0]) << what;
    EXPECT_EQ(d[1], e[1]) << what;
    // Steps 0 and 12 land on the two ends of the domain, so the end points are compared as well as
    // the inside.
    for (int i = 0; i <= 12; i++) {
        double t = d.ParameterAt(i / 12.0);
        ON_3dPoint p = a.PointAt(t), q = b.PointAt(t);
        EXPECT_EQ(p.x, q.x) << what << " t " << t;
        EXPECT_EQ(p.y, q.y) << what << " t " << t;
        EXPECT_EQ(p.z, q.z) << what << " t " << t;
    }
}

// The surface counterpart of expect_same_curve(): both domains, then a 7 by 7 grid of points that
// includes the borders, again without any tolerance.
void expect_same_surface(const ON_Surface &a, const ON_Surface &b, const char *what)
{
    ASSERT_STREQ(a.ClassId()->ClassName(), b.ClassId()->ClassName()) << what;
    for (int dir = 0; dir < 2; dir++) {
        EXPECT_EQ(a.Domain(dir)[0], b.Domain(dir)[0]) << what;
        EXPECT_EQ(a.Domain(dir)[1], b.Domain(dir)[1]) << what;
    }
    for (int i = 0; i <= 6; i++)
        for (int j = 0; j <= 6; j++) {
            double u = a.Domain(0).ParameterAt(i / 6.0), v = a.Domain(1).ParameterAt(j / 6.0);
            ON_3dPoint p = a.PointAt(u, v), q = b.PointAt(u, v);
            EXPECT_EQ(p.x, q.x) << what;
            EXPECT_EQ(p.y, q.y) << what;
            EXPECT_EQ(p.z, q.z) << what;
        }
}

// The object's own listing as a string, used both to compare two B-reps and to check the listing's
// exact text.
std::string dump(const ON_Object &o)
{
    ON_wString w;
    ON_TextLog log(w);
    o.Dump(log);
    return ON_String(w).Array();
}

} // namespace

TEST(ArchiveClassData, EveryCurveClassComesBackEvaluatingTheSame)
{
    std::vector<std::unique_ptr<ON_Curve>> curves;
    curves.emplace_back(rational_curve(3));
    curves.emplace_back(rational_curve(2));
    curves.emplace_back(new ON_LineCurve(ON_3dPoint(1, 2, 3), ON_3dPoint(-4, 5, 0.5)));
    curves.emplace_back(new ON_LineCurve(ON_2dPoint(0.25, 0), ON_2dPoint(1, 0.75)));
    ON_Plane tilted(ON_3dPoint(1, 1, 1), ON_3dVector(1, 1, 0), ON_3dVector(0, 0.5, 1));
    // The domain -1 to 4 differs from the angles 0.3 to 2.9, so a reader that rebuilt the one from
    // the other would fail the domain comparison.
    curves.emplace_back(
        new ON_ArcCurve(ON_Arc(ON_Circle(tilted, 2.5), ON_Interval(0.3, 2.9)), -1.0, 4.0));
    ON_3dPointArray pts;
    for (int i = 0; i < 5; i++)
        pts.Append(ON_3dPoint(i, i * i * 0.1, -i));
    curves.emplace_back(new ON_PolylineCurve(pts));
    // a polycurve holding a polycurve
    ON_PolyCurve *inner = new ON_PolyCurve;
    inner->Append(new ON_LineCurve(ON_3dPoint(2, 0, 0), ON_3dPoint(2, 1, 0)));
    // The line before it ends at (2, 1, 0) while this curve begins at the origin, so the segments
    // do not join. The gap has to survive the round trip like any other data.
    inner->Append(rational_curve(3));
    ON_PolyCurve *outer = new ON_PolyCurve;
    outer->Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0)));
    outer->Append(inner);
    curves.emplace_back(outer);
    for (const auto &c : curves) {
        int rc = 0;
        std::unique_ptr<ON_Object> back = read_object(write_object(*c), &rc);
        ASSERT_EQ(rc, ON_READ_OBJECT_OK) << c->ClassId()->ClassName();
        const ON_Curve *bc = ON_Curve::Cast(back.get());
        ASSERT_NE(bc, nullptr);
        expect_same_curve(*c, *bc, c->ClassId()->ClassName());
        // Only the same verdict is asked for, not validity, so curves such as the polycurve with a
        // gap can take part.
        EXPECT_EQ(c->IsValid(), bc->IsValid()) << c->ClassId()->ClassName();
    }
}

TEST(ArchiveClassData, EverySurfaceClassComesBackEvaluatingTheSame)
{
    std::vector<std::unique_ptr<ON_Surface>> surfaces;
    // Orders 3 and 2 over 4 by 3 points need 3 + 4 - 2 = 5 and 2 + 3 - 2 = 3 knots, the sizes of
    // ku and kv. Unequal numbers in the two directions expose any mix-up between them.
    ON_NurbsSurface *ns = ON_NurbsSurface::New(3, true, 3, 2, 4, 3);
    const double ku[] = { 0, 0, 0.4, 1, 1 }, kv[] = { -1, 0.5, 2 };
    for (int i = 0; i < 5; i++)
        ns->SetKnot(0, i, ku[i]);
    for (int i = 0; i < 3; i++)
        ns->SetKnot(1, i, kv[i]);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            ns->SetCV(i, j, ON_4dPoint(i, j + 0.1 * i, std::cos(i + j), 1.0 + 0.1 * (i + 2 * j)));
    surfaces.emplace_back(ns);
    ON_PlaneSurface *ps = new ON_PlaneSurface(
        ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1)));
    // Extents and domains are set to different intervals, so both pairs must be stored: parameter
    // 10 to 11 spans -2 to 5 along the plane's first axis.
    ps->SetExtents(0, ON_Interval(-2, 5));
    ps->SetExtents(1, ON_Interval(1, 3));
    ps->SetDomain(0, 10, 11);
    ps->SetDomain(1, 0, 4);
    surfaces.emplace_back(ps);
    ON_RevSurface *rev = ON_RevSurface::New();
    rev->m_curve = new ON_LineCurve(ON_3dPoint(2, 0, 0), ON_3dPoint(1, 0, 3));
    rev->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    rev->SetAngleRadians(0.5, 4.0);
    // Transposing swaps the parameters of the angle and of the profile curve; a lost flag would
    // exchange the two domains.
    rev->m_bTransposed = true;
    surfaces.emplace_back(rev);
    ON_SumSurface *sum = new ON_SumSurface;
    ON_LineCurve l0(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 0, 0));
    std::unique_ptr<ON_NurbsCurve> l1(rational_curve(3));
    sum->Create(l0, *l1);
    surfaces.emplace_back(sum);
    for (const auto &s : surfaces) {
        int rc = 0;
        std::unique_ptr<ON_Object> back = read_object(write_object(*s), &rc);
        ASSERT_EQ(rc, ON_READ_OBJECT_OK) << s->ClassId()->ClassName();
        const ON_Surface *bs = ON_Surface::Cast(back.get());
        ASSERT_NE(bs, nullptr);
        expect_same_surface(*s, *bs, s->ClassId()->ClassName());
    }
}

TEST(ArchiveClassData, NullObjectsAreTheNilClassChunk)
{
    MemArchive w;
    ASSERT_TRUE(w.WriteObject(nullptr));
    // class chunk of 28 bytes holding only the UUID chunk of the nil id
    ASSERT_EQ(w.m_buffer.size(), 36u);
    int rc = 0;
    std::unique_ptr<ON_Object> back = read_object(w.m_buffer, &rc);
    EXPECT_EQ(rc, ON_READ_OBJECT_OK);
    EXPECT_EQ(back.get(), nullptr);
}

namespace {

// The class chunk of an ON_NurbsCurve whose body is written by body().
template <class F> std::vector<unsigned char> nurbs_curve_chunk(F body)
{
    // The body sits between the class id and the end marker, all inside the class chunk. Chunk
    // lengths and CRCs are worked out by the archive as it writes, so they are right even around a
    // bad body and a refusal comes from the body's values.
    MemArchive w;
    // The reader picks the class to create by this id, so it must stay equal to the one
    // ON_NurbsCurve is registered under.
    const ON_UUID id = {
        0x4ED7D4DD, 0xE947, 0x11D3, { 0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0 }
    };
    w.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS, 0);
    w.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_UUID, 0);
    w.WriteUuid(id);
    w.EndWrite3dmChunk();
    w.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_DATA, 0);
    body(w);
    w.EndWrite3dmChunk();
    w.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_END, 0);
    w.EndWrite3dmChunk();
    w.EndWrite3dmChunk();
    return w.m_buffer;
}

// One hand-written body and its expected outcome. knot_count and cv_again are the counts as
// stored, kept apart from order and cv_count so that a row can make them disagree. message is a
// fragment of the expected log text, or null when the body must be accepted.
struct CurveBody {
    const char *what;
    int dim, order, cv_count, knot_count, cv_again;
    std::vector<double> knots;
    const char *message;
};

} // namespace

TEST(ArchiveClassData, NurbsCurveBodiesWithBadFormsAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A sound curve has order + cv_count - 2 knots. The row with order 1 keeps to that, 1 + 2 - 2
    // = 1, so its knot count gives no cause for refusal and the order itself must.
    const std::vector<CurveBody> cases = {
        { "sound", 3, 2, 2, 2, 2, { 0, 1 }, nullptr },
        { "knot count", 3, 2, 2, 3, 2, { 0, 1, 2 }, "knots" },
        { "points again", 3, 2, 2, 2, 3, { 0, 1 }, "disagree" },
        { "order 1", 3, 1, 2, 1, 2, { 0 }, "order" },
        { "fewer points than order", 3, 3, 2, 3, 2, { 0, 0, 1 }, "order" },
        { "decreasing knots", 3, 2, 3, 3, 3, { 0, 2, 1 }, "decrease" },
        { "knot not finite", 3, 2, 2, 2, 2, { 0, nan }, "not finite" },
        { "points past the chunk", 3, 2, 100000000, 0, 0, {}, "run past" },
        { "dimension 0", 0, 2, 2, 2, 2, { 0, 1 }, "dimension" },
    };
    for (const CurveBody &c : cases) {
        std::vector<unsigned char> b = nurbs_curve_chunk([&](MemArchive &w) {
            // The sequence of these writes is the stored layout of the body; moving one would make
            // every row fail, the sound one included.
            w.Write3dmChunkVersion(1, 0);
            w.WriteInt(c.dim);
            w.WriteInt(0);
            w.WriteInt(c.order);
            w.WriteInt(c.cv_count);
            w.WriteInt(0);
            w.WriteInt(0);
            w.WriteBoundingBox(ON_BoundingBox());
            w.WriteInt(c.knot_count);
            w.WriteDouble(c.knots.size(), c.knots.data());
            w.WriteInt(c.cv_again);
            // The number of values follows the second count, so the "points again" row writes 3 *
            // 3 = 9 of them. The row with 100000000 points has 0 here and writes none, leaving a
            // short chunk that claims a huge array.
            for (int i = 0; i < c.cv_again * c.dim && c.cv_again < 1000; i++)
                w.WriteDouble(0.5 * i);
        });
        int rc = 0;
        std::string msg;
        std::unique_ptr<ON_Object> o = read_object(b, &rc, &msg);
        // The sound row is the control: it proves that the hand-written layout is readable, so the
        // other rows fail for the values they change.
        if (!c.message) {
            EXPECT_EQ(rc, ON_READ_OBJECT_OK) << c.what << ": " << msg;
            ASSERT_NE(o.get(), nullptr);
            EXPECT_TRUE(o->IsValid()) << c.what;
        } else {
            EXPECT_EQ(rc, ON_READ_OBJECT_FAILED) << c.what;
            EXPECT_EQ(o.get(), nullptr) << c.what;
            // Matching the text ties each refusal to the intended check; a failure code alone
            // could come from some other one.
            EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
        }
    }
}

TEST(ArchiveClassData, BrepFixturesComeBackWhole)
{
    std::vector<std::unique_ptr<ON_Brep>> breps;
    breps.emplace_back(new ON_Brep);
    kontest::build_box(*breps.back());
    breps.emplace_back(new ON_Brep);
    kontest::build_sphere(*breps.back());
    breps.emplace_back(new ON_Brep);
    kontest::build_cylinder(*breps.back());
    breps.emplace_back(kontest::build_torus());
    for (const auto &b : breps) {
        // The fixture is checked before it is written, so an invalid copy points to the archive
        // and not to the builder.
        ASSERT_TRUE(b->IsValid());
        std::unique_ptr<ON_Object> back = read_object(write_object(*b));
        const ON_Brep *r = ON_Brep::Cast(back.get());
        ASSERT_NE(r, nullptr);
        ON_wString why;
        ON_TextLog log(why);
        EXPECT_TRUE(r->IsValid(&log)) << ON_String(why).Array();
        EXPECT_EQ(r->IsSolid(), b->IsSolid());
        // every table entry, index, domain and point of the listing agrees
        EXPECT_EQ(dump(*r), dump(*b));
        // The listing is text, so the geometry is also compared by evaluating it, face by face,
        // edge by edge and trim by trim.
        for (int i = 0; i < b->m_F.Count(); i++)
            expect_same_surface(b->m_F[i], r->m_F[i], "face");
        for (int i = 0; i < b->m_E.Count(); i++)
            expect_same_curve(b->m_E[i], r->m_E[i], "edge");
        for (int i = 0; i < b->m_T.Count(); i++)
            expect_same_curve(b->m_T[i], r->m_T[i], "trim");
        ON_BoundingBox x = b->BoundingBox(), y = r->BoundingBox();
        EXPECT_EQ(x.m_min.x, y.m_min.x);
        EXPECT_EQ(x.m_max.z, y.m_max.z);
        for (int i = 0; i < b->m_L.Count(); i++) {
            // Loop boxes are held to 1e-12 only, unlike the box of the whole body above, which
            // must match exactly.
            EXPECT_NEAR(b->m_L[i].m_pbox.m_min.x, r->m_L[i].m_pbox.m_min.x, 1e-12);
            EXPECT_NEAR(b->m_L[i].m_pbox.m_max.y, r->m_L[i].m_pbox.m_max.y, 1e-12);
        }
    }
}

TEST(ArchiveClassData, BrepsWithIndexesOrKnotsOutOfOrderAreWrittenButRefusedOnRead)
{
    // One way to damage a box. spoil is a plain function pointer, so the lambdas in the table
    // cannot capture anything. message is what the reader must log, for the index faults the name
    // of the element that was damaged.
    struct Fault {
        const char *what;
        void (*spoil)(ON_Brep &);
        const char *message;
    };
    const std::vector<Fault> faults = {
        { "trim loop", [](ON_Brep &b) { b.m_T[3].m_li = 99; }, "ON_Brep.m_T[3]" },
        { "edge curve", [](ON_Brep &b) { b.m_E[1].m_c3i = 50; }, "ON_Brep.m_E[1]" },
        { "loop trim", [](ON_Brep &b) { b.m_L[2].m_ti[1] = 1000; }, "ON_Brep.m_L[2]" },
        { "face surface", [](ON_Brep &b) { b.m_F[4].m_si = -5; }, "ON_Brep.m_F[4]" },
        { "vertex edge", [](ON_Brep &b) { b.m_V[0].m_ei[0] = -1; }, "ON_Brep.m_V[0]" },
        { "decreasing knots",
          [](ON_Brep &b) {
              ON_NurbsSurface *s = ON_NurbsSurface::Cast(b.m_S[2]);
              s->SetKnot(0, 0, 5.0);
          },
          "decrease" },
    };
    for (const Fault &f : faults) {
        // A fresh box for each fault keeps the damage from adding up.
        ON_Brep b;
        kontest::build_box(b);
        f.spoil(b);
        std::string wlog;
        std::vector<unsigned char> body = kontest::write_body(b, &wlog);
        // The writer has to store the damaged B-rep without complaint. Stopping here matters, as
        // an empty body would also fail to read and so hide a reader that accepts the fault.
        ASSERT_FALSE(body.empty()) << f.what << ": " << wlog;
        ONX_Model m;
        std::string rlog;
        EXPECT_FALSE(kontest::read_model(body, m, &rlog)) << f.what;
        // A refused object must not stay behind in the model's table half read.
        EXPECT_EQ(m.m_object_table.Count(), 0) << f.what;
        EXPECT_NE(rlog.find(f.message), std::string::npos) << f.what << ": " << rlog;
    }
}

TEST(ArchiveClassData, ListingOfAFaceNamesEveryElementInFixedText)
{
    ON_PlaneSurface ps(ON_Plane(ON_3dPoint(0, 0, 1), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)));
    // The last argument carries the extents over to the domain, which is why the trims below run
    // up to 2 in the first parameter.
    ps.SetExtents(0, ON_Interval(0, 2), true);
    ps.SetExtents(1, ON_Interval(0, 1), true);
    ON_Brep b;
    ASSERT_NE(b.NewFace(ps), nullptr);
    // The loop goes round vertices 0, 1, 2, 3, while edge 2 runs from vertex 3 to 2 and edge 3
    // from 0 to 3. Trims 2 and 3 therefore pass their edges backwards and are listed as reversed.
    // Spacing and number format are part of the comparison.
    const char *want =
        "ON_Brep:\n"
        "  surfaces:  1\n"
        "  3d curves: 4\n"
        "  2d curves: 4\n"
        "  vertices:  4\n"
        "  edges:     4\n"
        "  trims:     4\n"
        "  loops:     1\n"
        "  faces:     1\n"
        "  vertex[0]: (0, 0, 1) edges 0 3\n"
        "  vertex[1]: (2, 0, 1) edges 0 1\n"
        "  vertex[2]: (2, 1, 1) edges 1 2\n"
        "  vertex[3]: (0, 1, 1) edges 2 3\n"
        "  edge[0]: v0 = 0, v1 = 1, 3d curve 0, domain [0, 2] trims 0\n"
        "  edge[1]: v0 = 1, v1 = 2, 3d curve 1, domain [0, 1] trims 1\n"
        "  edge[2]: v0 = 3, v1 = 2, 3d curve 2, domain [0, 2] trims 2\n"
        "  edge[3]: v0 = 0, v1 = 3, 3d curve 3, domain [0, 1] trims 3\n"
        "  face[0]: surface 0 loops 0\n"
        "    loop[0]: outer, face 0 trims 0 1 2 3\n"
        "      trim[0]: boundary, edge 0, 2d curve 0, S, domain [0, 2], (0, 0) to (2, 0)\n"
        "      trim[1]: boundary, edge 1, 2d curve 1, E, domain [0, 1], (2, 0) to (2, 1)\n"
        "      trim[2]: boundary, edge 2 reversed, 2d curve 2, N, domain [0, 2], (2, 1) to "
        "(0, 1)\n"
        "      trim[3]: boundary, edge 3 reversed, 2d curve 3, W, domain [0, 1], (0, 1) to "
        "(0, 0)\n";
    EXPECT_EQ(dump(b), want);
    // each element lists alone the line the B-rep's listing gives it
    EXPECT_EQ(dump(b.m_E[2]), "edge[2]: v0 = 3, v1 = 2, 3d curve 2, domain [0, 2] trims 2\n");
    EXPECT_EQ(dump(b.m_V[3]), "vertex[3]: (0, 1, 1) edges 2 3\n");
}

TEST(ArchiveClassData, PolycurveNestingIsBoundedBothWays)
{
    struct Case {
        int depth;
        bool stored;
    };
    // The two depths lie on either side of the limit without fixing its value: 10 levels must be
    // stored and 40 refused.
    for (const Case c : { Case{ 10, true }, Case{ 40, false } }) {
        ON_PolyCurve *inner = new ON_PolyCurve;
        inner->Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
        // The innermost polycurve already counts as one level, so depth 10 takes 9 wraps. After
        // each wrap inner names the new outermost curve, the only one that top has to own.
        for (int d = 1; d < c.depth; d++) {
            ON_PolyCurve *outer = new ON_PolyCurve;
            outer->Append(inner);
            inner = outer;
        }
        std::unique_ptr<ON_PolyCurve> top(inner);
        MemArchive w;
        ON_wString msg;
        ON_TextLog log(msg);
        w.SetErrorLog(&log);
        EXPECT_EQ(w.WriteObject(top.get()), c.stored) << c.depth;
        if (!c.stored) {
            // The right-hand side is a std::string, so this compares text and asks for a message
            // that is not empty.
            EXPECT_NE(ON_String(msg).Array(), std::string()) << c.depth;
            // After a refused write the buffer holds no complete object, so there is nothing to
            // read back.
            continue;
        }
        int rc = 0;
        std::unique_ptr<ON_Object> back = read_object(w.m_buffer, &rc);
        ASSERT_EQ(rc, ON_READ_OBJECT_OK);
        expect_same_curve(*top, *ON_Curve::Cast(back.get()), "nested polycurve");
    }
}
