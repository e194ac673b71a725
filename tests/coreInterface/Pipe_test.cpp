/*
 * Pipe_test.cpp: KORVID::Pipe: appends in front and inserts in place,
 * out-of-range positions, deletes, handles on their points, validity by
 * the pipe's own check (its messages through the log handler), copies
 * without name, and the order of the points through a file and back.
 */
#include <string>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/LogHandler.h"
#include "coreInterface/Pipe.h"

using KORVID::Object;
using KORVID::Pipe;
using KORVID::Vector3D;

namespace {

// x_of reads the x coordinate of a control point, which the tests use as a label to see which
// point sits at which position, counted from 0. GetControlPoint returns a handle on the point
// inside the pipe, so setters called on it change the pipe itself. The tests build pipes in memory
// to check ordering, validity and copying, and the last one sends a pipe through a file.
double x_of(Pipe &p, size_t i)
{
    return p.GetControlPoint(i).Point().components[0];
}

TEST(Pipe, AppendGoesInFrontAndInsertTakesItsPosition)
{
    Pipe p;
    EXPECT_EQ(p.NumberOfControlPoints(), 0u);
    EXPECT_FALSE(p.GetControlPoint(0));
    // A position may be at most the number of points, so 1 is refused while the pipe is empty. The
    // numbers after the point are inner diameter, outer diameter and bend radius.
    EXPECT_FALSE(p.InsertControlPoint(1, Vector3D(1, 0, 0), 4, 8, 10));
    EXPECT_EQ(p.NumberOfControlPoints(), 0u);

    EXPECT_TRUE(p.AppendControlPoint(Vector3D(1, 0, 0), 4, 8, 10));
    EXPECT_TRUE(p.AppendControlPoint(Vector3D(2, 0, 0), 4, 8, 10));
    EXPECT_EQ(x_of(p, 0), 2.0);
    EXPECT_EQ(x_of(p, 1), 1.0);

    Pipe q;
    q.InsertControlPoint(0, Vector3D(1, 0, 0), 4, 8, 10);
    q.InsertControlPoint(1, Vector3D(2, 0, 0), 4, 8, 10);
    // Pushes the point already at position 1 back by one, so x reads 1, 3, 2.
    q.InsertControlPoint(1, Vector3D(3, 0, 0), 4, 8, 10);
    ASSERT_EQ(q.NumberOfControlPoints(), 3u);
    EXPECT_EQ(x_of(q, 0), 1.0);
    EXPECT_EQ(x_of(q, 1), 3.0);
    EXPECT_EQ(x_of(q, 2), 2.0);

    Pipe::ControlPoint kept = q.GetControlPoint(2);
    q.DeleteControlPoint(5);
    EXPECT_EQ(q.NumberOfControlPoints(), 3u);
    q.DeleteControlPoint(1);
    ASSERT_EQ(q.NumberOfControlPoints(), 2u);
    EXPECT_EQ(x_of(q, 1), 2.0);
    // The handle follows its point and not the index: it was taken at position 2, and after the
    // deletion the same point is found at 1.
    kept.SetOuterDiameter(9);
    EXPECT_EQ(q.GetControlPoint(1).OuterDiameter(), 9.0);

    // A handle on no point reads as zero.
    Pipe::ControlPoint empty;
    EXPECT_EQ(empty.InnerDiameter(), 0.0);
    empty.SetBendRadius(3); /* ignored */
    EXPECT_EQ(empty.Point().components[2], 0.0);
}

TEST(Pipe, ValidityIsThePipesOwnCheck)
{
    ci::KeptLog log;
    // Registered before IsValid runs, because the reason for a refusal arrives only as a log
    // message.
    KORVID::RegisterLogHandler(log);
    Pipe bad;
    bad.InsertControlPoint(0, Vector3D(0, 0, 0), 10, 8, 10);
    bad.InsertControlPoint(1, Vector3D(0, 0, 50), 10, 8, 10);
    EXPECT_FALSE(bad.IsValid());
    EXPECT_NE(log.text.find("Inner diameter (10mm) has to be less than outer diameter (8mm)"),
              std::string::npos)
        << log.text;

    Pipe good;
    good.InsertControlPoint(0, Vector3D(0, 0, 0), 4, 8, 10);
    good.InsertControlPoint(1, Vector3D(0, 0, 50), 4, 8, 10);
    EXPECT_TRUE(good.IsValid());

    Pipe one;
    one.InsertControlPoint(0, Vector3D(0, 0, 0), 4, 8, 10);
    EXPECT_FALSE(one.IsValid()); /* one point makes no pipe */
    EXPECT_FALSE(Pipe().IsValid());
    // log is a local, so it has to be taken off before it goes out of scope. The checks above are
    // all EXPECT, which do not return early, so this line is reached.
    KORVID::DeRegisterLogHandler(log);
}

TEST(Pipe, CopiesAreIndependentAndUnnamed)
{
    Pipe p;
    p.SetName("bent");
    for (int i = 0; i < 4; i++)
        p.InsertControlPoint((size_t)i, Vector3D(i, 0, 0), 1, 2, 3);
    Object *c = p.Clone();
    ASSERT_NE(c, nullptr);
    Pipe *copy = static_cast<Pipe *>(c);
    EXPECT_TRUE(copy->Name() == nullptr || copy->Name()[0] == 0);
    ASSERT_EQ(copy->NumberOfControlPoints(), 4u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(x_of(*copy, (size_t)i), i);
    // Changes p through a handle; the clone's first point must stay at x = 0.
    p.GetControlPoint(0).SetPoint(Vector3D(9, 9, 9));
    EXPECT_EQ(x_of(*copy, 0), 0.0);
    Pipe assigned;
    assigned.AppendControlPoint(Vector3D(7, 0, 0), 1, 2, 3);
    // Replaces the point already there, leaving 4 points and not 5.
    assigned = *copy;
    EXPECT_EQ(assigned.NumberOfControlPoints(), 4u);
    EXPECT_EQ(x_of(assigned, 3), 3.0);
    c->Destroy();
}

TEST(Pipe, ThePointOrderSurvivesAFile)
{
    ci::ScratchDir dir;
    std::string path = dir.File("pipe.g");
    {
        KORVID::FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        Pipe p;
        p.SetName("pipe");
        const double z[3] = { 0, 40, 100 };
        // Gives (0, 0, 0), (0, 30, 40) and (0, 0, 100) with outer diameters 6, 7 and 8, so a
        // changed order would show. Inserting at i keeps this order, where AppendControlPoint
        // would reverse it.
        for (int i = 0; i < 3; i++)
            p.InsertControlPoint((size_t)i, Vector3D(0, i == 1 ? 30 : 0, z[i]), 2, 6 + i, 20);
        ASSERT_TRUE(p.IsValid());
        ASSERT_TRUE(db.Add(p));
    }
    KORVID::ConstDatabase reread;
    ASSERT_TRUE(reread.Load(path.c_str()));
    Object *o = reread.Get("pipe");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Type(), Pipe::ClassName());
    Pipe *back = static_cast<Pipe *>(o);
    ASSERT_EQ(back->NumberOfControlPoints(), 3u);
    EXPECT_EQ(back->GetControlPoint(1).Point().components[1], 30.0);
    EXPECT_EQ(back->GetControlPoint(2).Point().components[2], 100.0);
    EXPECT_EQ(back->GetControlPoint(2).OuterDiameter(), 8.0);
    EXPECT_EQ(back->GetControlPoint(0).BendRadius(), 20.0);
    EXPECT_TRUE(back->IsValid());
    o->Destroy();
}

} // namespace
