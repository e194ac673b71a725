/*
 * Sketch_test.cpp: the sketch wrapper: vertex sharing and release with
 * renumbering (arc centres counted), segment insertion and deletion with
 * their reverse flags, the segment views' edges (no control points,
 * indices out of range, unattached views), NURBS weights, copies, and
 * round trips through a memory and a file database.
 *
 * The record's vertex table is not part of the interface; the tests read
 * it through the wrapper's private accessor, opened to this file alone.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Sphere.h"
// Sketches are built and edited through the segment views that the Append, Insert and Get calls
// hand out, then checked both through those views and in the record beneath. Destroying a view
// leaves its segment in the sketch; DeleteSegment takes the segment out. Vertices are shared
// between segments and renumbered when one is released, so the tests compare coordinates after
// edits rather than keep vertex numbers. The macro spans Sketch.h alone and must come after the
// other includes, since redefining a keyword would disturb the standard headers.
#define private public
#include "coreInterface/Sketch.h"
#undef private
#include "virer/primitives/sketch.h"

using namespace KORVID;

namespace {

// Hands out the sketch's live record, not a copy, so a later call sees every edit made through the
// views. Vertex numbers and array pointers read from it may be stale after the next edit.
const rt_sketch_internal *Rec(const Sketch &s)
{
    return s.Internal();
}

// Compares exactly, without a tolerance: coordinates must come back as the same doubles that were
// stored.
void ExpectPt(const Vector2D &p, double x, double y)
{
    EXPECT_EQ(p.components[0], x);
    EXPECT_EQ(p.components[1], y);
}

// The segment array is untyped and nothing is checked here: i must be in range and segment i must
// be a line.
const line_seg *LineAt(const Sketch &s, size_t i)
{
    return (const line_seg *)Rec(s)->curve.segment[i];
}

TEST(Sketch, EndsShareAndReleaseVertices)
{
    Sketch s;
    Sketch::Line *l = s.AppendLine();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Rec(s)->vert_count, 1u);
    EXPECT_EQ(l->Type(), Sketch::Segment::Line);
    // The new line has both ends on vertex 0. The end still uses it, so the start cannot move it
    // and gets a vertex of its own, number 1.
    l->SetStartPoint(Vector2D(1, 2));
    EXPECT_EQ(Rec(s)->vert_count, 2u);
    EXPECT_EQ(LineAt(s, 0)->start, 1);
    EXPECT_EQ(LineAt(s, 0)->end, 0);
    // The point lies 1e-8 from vertex 1, close enough to share it. Vertex 0 then has no user and
    // is removed, and vertex 1 becomes vertex 0 for both ends.
    l->SetEndPoint(Vector2D(1 + 1e-8, 2));
    ASSERT_EQ(Rec(s)->vert_count, 1u);
    EXPECT_EQ(LineAt(s, 0)->start, 0);
    EXPECT_EQ(LineAt(s, 0)->end, 0);
    // The shared vertex keeps its first coordinates: the end reads exactly 1, not 1 + 1e-8.
    ExpectPt(l->EndPoint(), 1, 2);
    l->Destroy();
}

TEST(Sketch, MovingACornerKeepsTheOtherSegmentsVertex)
{
    Sketch s;
    Sketch::Line *a = s.AppendLine(), *b = s.AppendLine(), *c = s.AppendLine();
    a->SetStartPoint(Vector2D(0, 0));
    a->SetEndPoint(Vector2D(1, 0));
    b->SetStartPoint(Vector2D(1, 0));
    b->SetEndPoint(Vector2D(1, 1));
    c->SetStartPoint(Vector2D(5, 5));
    c->SetEndPoint(Vector2D(6, 5));
    // Six ends but five vertices, because a's end and b's start share (1, 0).
    EXPECT_EQ(Rec(s)->vert_count, 5u);
    // Moving the shared vertex in place would drag b along, so a gets a sixth vertex for (2, 0).
    a->SetEndPoint(Vector2D(2, 0)); /* b keeps (1, 0) */
    ExpectPt(b->StartPoint(), 1, 0);
    EXPECT_EQ(Rec(s)->vert_count, 6u);
    /* moving both ends of a, which nobody else uses, drops its vertices
     * and renumbers everybody else's */
    a->SetStartPoint(Vector2D(9, 9));
    a->SetEndPoint(Vector2D(9, 8));
    // (0, 0) and (2, 0) go, (9, 9) and (9, 8) come, so the count stays at six.
    EXPECT_EQ(Rec(s)->vert_count, 6u);
    ExpectPt(b->StartPoint(), 1, 0);
    ExpectPt(b->EndPoint(), 1, 1);
    ExpectPt(c->StartPoint(), 5, 5);
    ExpectPt(c->EndPoint(), 6, 5);
    // Only a's old start lay at the origin, so finding (0, 0) here would mean a vertex left behind
    // without a user.
    for (size_t i = 0; i < Rec(s)->vert_count; i++)
        EXPECT_FALSE(Rec(s)->verts[i][0] == 0 && Rec(s)->verts[i][1] == 0);
    Sketch::Segment::Destroy(a);
    b->Destroy();
    c->Destroy();
}

TEST(Sketch, ArcCentresCountAsUses)
{
    Sketch s;
    Sketch::CircularArc *arc = s.AppendArc();
    arc->SetStartPoint(Vector2D(1, 0));
    arc->SetEndPoint(Vector2D(0, 1));
    arc->SetCenter(Vector2D(0, 0));
    arc->SetRadius(1);
    Sketch::Line *l = s.AppendLine();
    l->SetStartPoint(Vector2D(7, 7)); /* vertex 0 still serves the line's end */
    l->SetEndPoint(Vector2D(8, 8));
    /* the centre keeps naming (0, 0) through every renumbering */
    Vector3D c = arc->Center();
    EXPECT_EQ(c.components[0], 0);
    EXPECT_EQ(c.components[1], 0);
    // Both ends and the radius move from 1 to 2 around the same centre, so the arc is consistent
    // again only after the last of the three calls.
    arc->SetStartPoint(Vector2D(2, 0));
    arc->SetEndPoint(Vector2D(0, 2));
    arc->SetRadius(2);
    c = arc->Center();
    EXPECT_EQ(c.components[0], 0);
    EXPECT_EQ(c.components[1], 0);
    EXPECT_EQ(rt_check_sketch_curve(&Rec(s)->curve, Rec(s), 0), 0);
    // The cast turns a negative centre index into a huge number, so one comparison rejects both a
    // negative index and one past the table.
    EXPECT_LT((size_t)((const carc_seg *)Rec(s)->curve.segment[0])->center, Rec(s)->vert_count);
    arc->Destroy();
    l->Destroy();

    /* a full circle's centre is its end vertex placed by the plane */
    Sketch f;
    f.SetEmbeddingPlaneOrigin(Vector3D(0, 0, 5));
    f.SetEmbeddingPlaneX(Vector3D(1, 0, 0));
    f.SetEmbeddingPlaneY(Vector3D(0, 1, 0));
    Sketch::CircularArc *circle = f.AppendArc();
    // A negative radius marks a full circle. Its centre is the plane's origin plus 3 times X plus
    // 4 times Y: (0, 0, 5) + (3, 0, 0) + (0, 4, 0) = (3, 4, 5).
    circle->SetRadius(-1);
    circle->SetEndPoint(Vector2D(3, 4));
    Vector3D fc = circle->Center();
    EXPECT_EQ(fc.components[0], 3);
    EXPECT_EQ(fc.components[1], 4);
    EXPECT_EQ(fc.components[2], 5);
    circle->Destroy();
}

TEST(Sketch, InsertAndDeleteKeepFlagsAndCounts)
{
    Sketch s;
    for (int i = 0; i < 3; i++) {
        Sketch::Line *l = s.AppendLine();
        l->SetStartPoint(Vector2D(i, 0));
        l->SetEndPoint(Vector2D(i + 1, 0));
        l->Destroy();
    }
    // The reverse flag is set straight in the record, and the cast works because Rec returns the
    // sketch's own record.
    rt_sketch_internal *r = const_cast<rt_sketch_internal *>(Rec(s));
    r->curve.reverse[1] = 1;
    void *second = r->curve.segment[1];
    // Everything from index 0 on moves up by one, and the flag must move with its segment: the
    // marked line goes from 1 to 2, and the new one starts unreversed.
    Sketch::Line *first = s.InsertLine(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(s.NumberOfSegments(), 4u);
    EXPECT_EQ(r->curve.segment[2], second);
    EXPECT_EQ(r->curve.reverse[2], 1);
    EXPECT_EQ(r->curve.reverse[0], 0);
    first->Destroy();
    // With four segments, index 4 is already out of range: inserting there does not append but
    // returns null, and deleting there changes nothing.
    EXPECT_EQ(s.InsertArc(4), nullptr);
    s.DeleteSegment(4);
    EXPECT_EQ(s.NumberOfSegments(), 4u);
    // The order is new, old 0, old 1, old 2; two deletions at the front leave old 1 and old 2, so
    // the marked segment ends up at index 0.
    s.DeleteSegment(0);
    s.DeleteSegment(0);
    EXPECT_EQ(s.NumberOfSegments(), 2u);
    EXPECT_EQ(r->curve.reverse[0], 1); /* the old segment 1 */
    EXPECT_EQ(r->curve.segment[0], second);

    Sketch one;
    Sketch::Line *l = one.AppendLine();
    l->SetStartPoint(Vector2D(3, 3));
    l->SetEndPoint(Vector2D(4, 4));
    l->Destroy();
    // Removing the last segment also releases both arrays and the vertices, leaving null pointers
    // and not empty allocations.
    one.DeleteSegment(0);
    EXPECT_EQ(one.NumberOfSegments(), 0u);
    EXPECT_EQ(Rec(one)->curve.segment, nullptr);
    EXPECT_EQ(Rec(one)->curve.reverse, nullptr);
    EXPECT_EQ(Rec(one)->vert_count, 0u);
}

TEST(Sketch, BezierControlPointsAndDeletion)
{
    Sketch s;
    Sketch::Line *keep = s.AppendLine();
    keep->SetStartPoint(Vector2D(10, 10));
    keep->SetEndPoint(Vector2D(11, 10));
    size_t before = Rec(s)->vert_count;
    Sketch::Bezier *b = s.AppendBezier();
    ExpectPt(b->StartPoint(), 0, 0); /* no control points yet */
    ExpectPt(b->EndPoint(), 0, 0);
    b->SetStartPoint(Vector2D(5, 5)); /* nothing to move */
    b->AddControlPoint(Vector2D(0, 1));
    // The degree is the number of control points less one; with no points or one point it must not
    // wrap below zero.
    EXPECT_EQ(b->Degree(), 0u);
    ExpectPt(b->ControlPoint(0), 0, 1);
    b->AddControlPoint(Vector2D(1, 2));
    b->AddControlPoint(Vector2D(2, 2));
    b->AddControlPoint(Vector2D(3, 1));
    EXPECT_EQ(b->Degree(), 3u);
    ExpectPt(b->StartPoint(), 0, 1);
    ExpectPt(b->EndPoint(), 3, 1);
    ExpectPt(b->ControlPoint(4), 0, 0);
    // Four points were added and the earlier SetStartPoint on the empty curve left no vertex
    // behind, which would have made it five.
    EXPECT_EQ(Rec(s)->vert_count, before + 4);
    b->Destroy();
    s.DeleteSegment(1);
    EXPECT_EQ(Rec(s)->vert_count, before);
    ExpectPt(keep->StartPoint(), 10, 10);
    ExpectPt(keep->EndPoint(), 11, 10);
    keep->Destroy();
}

TEST(Sketch, NurbWeightsFollowControlPoints)
{
    Sketch s;
    Sketch::Nurb *n = s.AppendNurb();
    ExpectPt(n->StartPoint(), 0, 0);
    ExpectPt(n->EndPoint(), 0, 0);
    // The lines fill the vertex table before the curve has any points, so a control point's vertex
    // number differs from its position in the curve and mixing up the two would show.
    for (int i = 0; i < 10; i++) {
        Sketch::Line *l = s.AppendLine(); /* fill vertices 1..9 */
        l->SetStartPoint(Vector2D(100 + i, 0));
        l->SetEndPoint(Vector2D(100 + i, 1));
        l->Destroy();
    }
    n->AddControlPoint(Vector2D(1, 1));
    n->AddControlPoint(Vector2D(2, 1));
    EXPECT_FALSE(n->IsRational());
    // A curve without weights answers 0 for every index, the same as an index out of range.
    EXPECT_EQ(n->ControlPointWeight(0), 0.0);
    // The first weight makes the curve rational, and the two points already there take weight 1. A
    // later point added without a weight also gets 1.
    n->AddControlPointWeight(Vector2D(3, 0), 0.5);
    EXPECT_TRUE(n->IsRational());
    ASSERT_EQ(n->NumberOfControlPoints(), 3u);
    EXPECT_EQ(n->ControlPointWeight(0), 1.0);
    EXPECT_EQ(n->ControlPointWeight(2), 0.5);
    n->AddControlPoint(Vector2D(4, 0));
    EXPECT_EQ(n->ControlPointWeight(3), 1.0);
    EXPECT_EQ(n->ControlPointWeight(9), 0.0);
    ExpectPt(n->EndPoint(), 4, 0);
    ExpectPt(n->ControlPoint(17), 0, 0);
    // Seven knots fit the curve: four control points plus order 3.
    for (double k : { 0., 0., 0., 0.5, 1., 1., 1. })
        n->AddKnot(k);
    EXPECT_EQ(n->NumberOfKnots(), 7u);
    EXPECT_EQ(n->Knot(3), 0.5);
    EXPECT_EQ(n->Knot(7), 0.0);
    n->SetOrder(3);
    EXPECT_EQ(n->Order(), 3);
    n->Destroy();
}

TEST(Sketch, UnattachedViewsAndValidity)
{
    // A view made directly, not by a sketch, has no segment: its setters do nothing and its
    // getters return zeros.
    Sketch::CircularArc arc;
    EXPECT_EQ(arc.Type(), Sketch::Segment::Null);
    ExpectPt(arc.StartPoint(), 0, 0);
    arc.SetStartPoint(Vector2D(1, 1));
    Vector3D c = arc.Center();
    EXPECT_EQ(c.components[0], 0);
    Sketch::Bezier bez;
    ExpectPt(bez.EndPoint(), 0, 0);
    bez.AddControlPoint(Vector2D(1, 1));

    ci::KeptLog log;
    RegisterLogHandler(log);
    Sketch s;
    EXPECT_FALSE(s.IsValid());
    EXPECT_NE(log.text.find("sketch is empty\n"), std::string::npos);
    Sketch::Line *l = s.AppendLine();
    EXPECT_TRUE(s.IsValid());
    // Deregistered before the ASSERT below, which may leave the test early, so log is not
    // destroyed while still registered.
    DeRegisterLogHandler(log);
    EXPECT_EQ(s.Get(1), nullptr);
    Sketch::Segment *g = s.Get(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Type(), Sketch::Segment::Line);
    // g and l are two views of the same segment, and each has to be destroyed on its own.
    g->Destroy();
    l->Destroy();
}

TEST(Sketch, CopiesAreDeepAndCarryNamesAsTheRulesSay)
{
    Sketch s;
    s.SetName("profile");
    s.SetEmbeddingPlaneX(Vector3D(1, 0, 0));
    Sketch::Line *l = s.AppendLine();
    l->SetEndPoint(Vector2D(1, 0));
    Object *clone = s.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Name(), nullptr);
    Sketch *cs = static_cast<Sketch *>(clone);
    EXPECT_EQ(cs->NumberOfSegments(), 1u);
    // Moves the original's end after the copy; the clone must still read (1, 0).
    l->SetEndPoint(Vector2D(2, 0));
    Sketch::Segment *cl = cs->Get(0);
    ExpectPt(cl->EndPoint(), 1, 0);
    cl->Destroy();
    Sketch other;
    other = s;
    EXPECT_STREQ(other.Name(), "profile");
    EXPECT_EQ(other.NumberOfSegments(), 1u);
    EXPECT_NE(Rec(other)->curve.segment[0], Rec(s)->curve.segment[0]);
    Sphere ball(Vector3D(), 1);
    // The cast picks assignment from a general Object, where the class is known only at run time.
    other = static_cast<const Object &>(ball); /* another class: nothing */
    EXPECT_EQ(other.NumberOfSegments(), 1u);
    clone->Destroy();
    l->Destroy();
}

struct Collect : Sketch::ConstSegmentCallback {
    std::vector<int> kinds;
    void operator()(const Sketch::Segment &seg) override
    {
        kinds.push_back(seg.Type());
    }
};

// Adds a line from inside the callback; RoundTrip then reads the object again to see that the edit
// was stored.
struct Widen : Database::ObjectCallback {
    void operator()(Object &o) override
    {
        Sketch *s = dynamic_cast<Sketch *>(&o);
        if (!s)
            return;
        Sketch::Line *l = s->AppendLine();
        l->SetEndPoint(Vector2D(0, 7));
        l->Destroy();
    }
};

/* A sketch of every kind, stored, read back equal, edited in place. */
void RoundTrip(Database &db)
{
    // Needs a database without an object named "prof". A failed ASSERT leaves only this function,
    // and the calling test carries on.
    Sketch s;
    s.SetName("prof");
    s.SetEmbeddingPlaneOrigin(Vector3D(1, 2, 3));
    s.SetEmbeddingPlaneX(Vector3D(1, 0, 0));
    s.SetEmbeddingPlaneY(Vector3D(0, 1, 0));
    Sketch::Line *l = s.AppendLine();
    l->SetStartPoint(Vector2D(0, 0));
    l->SetEndPoint(Vector2D(2, 0));
    Sketch::CircularArc *a = s.AppendArc();
    a->SetStartPoint(Vector2D(2, 0));
    a->SetEndPoint(Vector2D(0, 0));
    // The ends are 2 apart, so radius 1 is the smallest that fits and puts the centre midway, at
    // (1, 0).
    a->SetRadius(1);
    a->SetCenterIsLeft(true);
    Sketch::Bezier *b = s.AppendBezier();
    b->AddControlPoint(Vector2D(0, 0));
    b->AddControlPoint(Vector2D(1, -1));
    b->AddControlPoint(Vector2D(2, 0));
    Sketch::Nurb *n = s.AppendNurb();
    // Order 2 with two control points takes four knots.
    n->SetOrder(2);
    for (double k : { 0., 0., 1., 1. })
        n->AddKnot(k);
    n->AddControlPointWeight(Vector2D(0, 0), 1);
    n->AddControlPointWeight(Vector2D(2, 0), 0.5);
    ASSERT_TRUE(s.IsValid());
    ASSERT_TRUE(db.Add(s));
    Object *o = db.Get("prof");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Type(), Sketch::ClassName());
    Sketch *back = static_cast<Sketch *>(o);
    EXPECT_EQ(back->EmbeddingPlaneOrigin().components[2], 3);
    Collect kinds;
    for (size_t i = 0; i < back->NumberOfSegments(); i++)
        back->Get(i, kinds);
    // The kinds in the order appended: line, arc, Bezier, NURBS. The last two read 4 and 3 because
    // the type numbers do not follow that order.
    EXPECT_EQ(kinds.kinds, (std::vector<int>{ 1, 2, 4, 3 }));
    const rt_sketch_internal *x = Rec(s), *y = Rec(*back);
    ASSERT_EQ(x->vert_count, y->vert_count);
    for (size_t i = 0; i < x->vert_count; i++) {
        EXPECT_EQ(x->verts[i][0], y->verts[i][0]);
        EXPECT_EQ(x->verts[i][1], y->verts[i][1]);
    }
    Sketch::Segment *nb = back->Get(3);
    EXPECT_EQ(static_cast<Sketch::Nurb *>(nb)->ControlPointWeight(1), 0.5);
    EXPECT_EQ(static_cast<Sketch::Nurb *>(nb)->Knot(2), 1.0);
    nb->Destroy();
    Sketch::Segment *ab = back->Get(1);
    EXPECT_EQ(static_cast<Sketch::CircularArc *>(ab)->Radius(), 1.0);
    EXPECT_TRUE(static_cast<Sketch::CircularArc *>(ab)->CenterIsLeft());
    ab->Destroy();
    o->Destroy();
    Widen widen;
    db.Get("prof", widen);
    o = db.Get("prof");
    ASSERT_NE(o, nullptr);
    // The four stored segments plus the one Widen added.
    EXPECT_EQ(static_cast<Sketch *>(o)->NumberOfSegments(), 5u);
    o->Destroy();
    for (Sketch::Segment *seg : std::vector<Sketch::Segment *>{ l, a, b, n })
        seg->Destroy();
}

TEST(Sketch, RoundTripThroughMemoryDatabase)
{
    MemoryDatabase db;
    RoundTrip(db);
}

TEST(Sketch, RoundTripThroughFileDatabase)
{
    ci::ScratchDir dir;
    std::string path = dir.File("prof.g");
    {
        // The scope closes the writing database before the file is read again, so the second read
        // depends on what reached the disk, including Widen's fifth segment.
        FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        RoundTrip(db);
    }
    ConstDatabase reread;
    ASSERT_TRUE(reread.Load(path.c_str()));
    Object *o = reread.Get("prof");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Type(), Sketch::ClassName());
    EXPECT_EQ(static_cast<Sketch *>(o)->NumberOfSegments(), 5u);
    o->Destroy();
}

} // namespace
