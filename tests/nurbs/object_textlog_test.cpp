// The class tree's tests and casts, ON_Geometry's box and motion helpers,
// and the text log writing into a wide string or a stream with indents.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_curve_proxy.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_textlog.h"

using namespace kon;

TEST(KonObject, ClassTestAndCastFollowTheTree)
{
    ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    // Through the base pointer the static type says nothing, so the answers below must come from
    // the object's own class.
    ON_Object *o = &line;
    EXPECT_TRUE(o->IsKindOf(ON_CLASS_RTTI(ON_Curve)));
    EXPECT_TRUE(o->IsKindOf(ON_CLASS_RTTI(ON_Object)));
    EXPECT_FALSE(o->IsKindOf(ON_CLASS_RTTI(ON_NurbsCurve)));
    EXPECT_FALSE(o->IsKindOf(nullptr));
    EXPECT_STREQ(o->ClassId()->ClassName(), "ON_LineCurve");
    EXPECT_EQ(ON_LineCurve::Cast(o), &line);
    EXPECT_EQ(ON_ArcCurve::Cast(o), nullptr);
    // The static_cast gives the null pointer a type, which picks the overload; casting null yields
    // null.
    EXPECT_EQ(ON_Curve::Cast(static_cast<ON_Object *>(nullptr)), nullptr);
    const ON_Object *co = o;
    EXPECT_EQ(ON_Geometry::Cast(co), &line);
    ON_CurveProxy proxy(&line);
    EXPECT_TRUE(proxy.IsKindOf(ON_CLASS_RTTI(ON_CurveProxy)));
    EXPECT_EQ(ON_CurveProxy::Cast(static_cast<ON_Object *>(&proxy)), &proxy);
}

TEST(KonGeometry, BoxesGrowAndMotionsApply)
{
    ON_LineCurve a(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 0));
    ON_LineCurve b(ON_3dPoint(-1, 5, 3), ON_3dPoint(0, 0, 0));
    ON_BoundingBox box;
    ASSERT_TRUE(a.GetBoundingBox(box));
    // The second box spans (-1,0,0) to (0,5,3), and with the grow flag the result is the union of
    // both.
    ASSERT_TRUE(b.GetBoundingBox(box, true));
    EXPECT_EQ(box.m_min, ON_3dPoint(-1, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 5, 3));
    // Without the flag the old content is replaced, so the largest y falls from 5 back to 2.
    ASSERT_TRUE(a.GetBoundingBox(box, false));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 2, 0));
    double lo[3] = { 0, 0, 0 }, hi[3] = { 0, 0, 0 };
    ASSERT_TRUE(b.GetBBox(lo, hi));
    EXPECT_EQ(hi[1], 5.0);
    // A quarter turn about z takes the end (1,2) to (-2,1); the start lies on the axis and stays
    // put.
    ASSERT_TRUE(a.Rotate(ON_PI / 2, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0)));
    EXPECT_NEAR(a.PointAtEnd().x, -2.0, 1e-15);
    EXPECT_NEAR(a.PointAtEnd().y, 1.0, 1e-15);
    // An axis of zero length gives no direction to turn about, so the call is refused.
    EXPECT_FALSE(a.Rotate(1.0, ON_3dVector(0, 0, 0), ON_3dPoint(0, 0, 0)));
    ASSERT_TRUE(a.Translate(ON_3dVector(0, 0, 1)));
    EXPECT_NEAR(a.PointAtStart().z, 1.0, 1e-15);
    // One unset end is enough to leave the curve without a box.
    ON_LineCurve point(ON_3dPoint::UnsetPoint, ON_3dPoint(0, 0, 0));
    EXPECT_FALSE(point.GetBoundingBox(box));
    EXPECT_FALSE(point.BoundingBox().IsValid());
}

TEST(KonTextLog, WritesIndentedLinesIntoAWideString)
{
    ON_wString text;
    {
        ON_TextLog log(text);
        log.Print("top %d\n", 1);
        log.PushIndent();
        // The indent belongs to the start of a line, not to each call, so the two pieces join as "
        // inside".
        log.Print("in");
        log.Print("side\nnext\n");
        log.PopIndent();
        log.PopIndent(); // more pops than pushes stay at 0
        log.Print("caf\xc3\xa9\n");
        // A line of 1000 characters checks that long output is not cut short.
        std::string longer(1000, 'x');
        log.Print("%s\n", longer.c_str());
    }
    ON_String narrow(text);
    std::string s = narrow.Array();
    EXPECT_EQ(s.substr(0, 36), "top 1\n  inside\n  next\ncaf\xc3\xa9\nxxxxxxxx");
    // The first three lines take 6 + 9 + 7 = 22 characters and "caf" three more. The two UTF-8
    // bytes must have become the single wide character at index 25.
    EXPECT_EQ(text.Array()[25], L'\u00e9');
    EXPECT_EQ((int)s.size(), 6 + 9 + 7 + 6 + 1001);
    ON_wString copy = text;
    EXPECT_EQ(copy.Length(), text.Length());
    copy.Empty();
    EXPECT_TRUE(copy.IsEmpty());
    // An emptied string still hands out a terminated array, not a null pointer.
    EXPECT_EQ(copy.Array()[0], L'\0');
}

TEST(KonTextLog, WritesToAStreamAndTheStandardErrorByDefault)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        ON_TextLog log(f);
        ON_NurbsCurve bad(3, false, 2, 2);
        // Knots 1 and then 0 run backwards, which makes IsValid write its reason to the log.
        bad.SetKnot(0, 1.0);
        bad.SetKnot(1, 0.0);
        EXPECT_FALSE(bad.IsValid(&log));
    }
    std::rewind(f);
    char buf[256] = { 0 };
    // One byte less than the zeroed buffer is read, so the text stays terminated for strstr.
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_GT(n, 0u);
    EXPECT_NE(std::strstr(buf, "decreases"), nullptr);
    // The capture has to begin before the log prints; fetching the captured text ends it.
    testing::internal::CaptureStderr();
    {
        ON_TextLog err;
        err.Print("to stderr %s\n", "ok");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr ok\n");
}
