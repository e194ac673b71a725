/*
 * sketch_text_test.cpp: the sketch's text forms: the keyword text written
 * out by hand, get and adjust round trips of the curve, vertex keys and
 * their errors, curves cut to the segments built, the description and the
 * form template.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/sketch.h"
#include "kt_fatal.h"
#include "sketch_test_util.h"

namespace {

// Checks a sketch's text form in both directions. Records are built by hand and hung on an
// internal form, then printed by rt_sketch_get or rt_sketch_describe, or changed by
// rt_sketch_adjust; curve text is also read straight into an rt_curve by get_tcl_curve. Text owns
// the output string and frees it at the end of its scope. After a sketch is hung,
// rt_db_free_internal releases it, while the tests go on reading the record through their own sp
// pointer to see what an adjust changed in place.
struct Text {
    ku_vls v = KU_VLS_INIT_ZERO;
    ~Text()
    {
        ku_vls_free(&v);
    }
    std::string str() const
    {
        return ku_vls_addr(&v) ? ku_vls_addr(&v) : "";
    }
};

int adjust(rt_db_internal *in, Text &t, std::initializer_list<const char *> words)
{
    // The words are copied into a vector because the callee wants one array of pointers with a
    // count. The strings themselves are not copied, so they must live until the call returns.
    std::vector<const char *> argv(words);
    return rt_sketch_adjust(&t.v, in, (int)argv.size(), argv.data());
}

TEST(SketchText, GetPrintsTheWholeSketch)
{
    rt_db_internal in;
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 0 } });
    sk::line(sp, 0, 1);
    sk::hang(&in, sp);
    Text t;
    // The expected text starts at "sketch", so rt_sketch_get has to replace what the string held,
    // not append to it.
    ku_vls_strcat(&t.v, "old text");
    ASSERT_EQ(rt_sketch_get(&t.v, &in, nullptr), 0);
    EXPECT_EQ(t.str(),
              "sketch V {0 0 0} A {1 0 0} B {0 1 0} VL { {0 0} {1 0} } SL { { line S 0 E 1 } }");
    Text v1, bad;
    // Vertex keys count from zero: with two vertices V1 is the last one, {1 0}, and V2 is the
    // first number refused.
    EXPECT_EQ(rt_sketch_get(&v1.v, &in, "V1"), 0);
    EXPECT_EQ(v1.str(), "1 0");
    EXPECT_EQ(rt_sketch_get(&bad.v, &in, "V2"), 1);
    EXPECT_EQ(bad.str(), "ERROR: Illegal vertex number\n");
    Text unk;
    EXPECT_EQ(rt_sketch_get(&unk.v, &in, "Q"), 1);
    EXPECT_EQ(unk.str(), "ERROR: Unknown attribute, choices are V, A, B, VL, SL, or V#\n");
    rt_db_free_internal(&in);
}

TEST(SketchText, AdjustSlRebuildsWhatGetPrints)
{
    rt_db_internal in;
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } });
    sk::line(sp, 0, 1);
    sk::arc(sp, 1, 2, 0.625, 1, 1);
    sk::bez(sp, { 2, 3, 0 });
    // The radius 0.625 and the weight 0.25 are exact in binary, so the round trip can be compared
    // with EXPECT_EQ instead of a tolerance.
    sk::nurb(sp, 3, { 0, 0, 0, 1, 1, 1 }, { 3, 0, 1 }, { 1, 0.25, 1 });
    // The flag is expected back as 0 after the adjust: the text does not carry it, so equal text
    // at the end does not mean equal records.
    sp->curve.reverse[1] = 1;
    sk::hang(&in, sp);
    Text sl;
    ASSERT_EQ(rt_sketch_get(&sl.v, &in, "SL"), 0);
    std::string text = sl.str();
    ASSERT_EQ(text.rfind(" SL {", 0), 0u);
    /* the value as a list reader hands it over: the braced list's text */
    int argc = 0;
    const char **argv = nullptr;
    ASSERT_EQ(ku_argv_from_tcl_list(text.c_str(), &argc, &argv), 0);
    ASSERT_EQ(argc, 2);
    // Splitting " SL {...}" gives two words, the key and the list without its outer braces. The
    // list is copied before argv is freed.
    std::string list = argv[1];
    ku_free((void *)argv, "argv");
    Text err;
    ASSERT_EQ(adjust(&in, err, { "SL", list.c_str() }), 0) << err.str();
    EXPECT_EQ(sp->curve.count, 4u);
    EXPECT_EQ(sp->curve.reverse[1], 0);
    // Segment pointers are fetched after the adjust, since it rebuilds the segments; a pointer
    // kept from sk::nurb would be stale.
    nurb_seg *n = (nurb_seg *)sp->curve.segment[3];
    EXPECT_EQ(n->c_size, 3);
    ASSERT_NE(n->weights, nullptr);
    EXPECT_EQ(n->weights[1], 0.25);
    EXPECT_EQ(((carc_seg *)sp->curve.segment[1])->radius, 0.625);
    Text again;
    ASSERT_EQ(rt_sketch_get(&again.v, &in, "SL"), 0);
    EXPECT_EQ(again.str(), text);
    rt_db_free_internal(&in);
}

TEST(SketchText, CurveErrorsLeaveTheSegmentsBuilt)
{
    rt_curve c;
    Text err;
    // Degree 2 needs three control points and P gives two. Reading stops there: the first line
    // stays, the valid line after the bad entry is not built, and the caller must still free the
    // curve.
    EXPECT_EQ(get_tcl_curve(&err.v, &c, "{line S 0 E 1} {bezier D 2 P {0 1}} {line S 1 E 0}"), 1);
    EXPECT_EQ(err.str(), "ERROR: degree and number of control points disagree for a Bezier segment\n");
    EXPECT_EQ(c.count, 1u);
    rt_curve_free(&c);
    Text e2;
    ku_vls_strcat(&e2.v, "replaced");
    EXPECT_EQ(get_tcl_curve(&e2.v, &c, "{line S 0 E 1} {spline S 0}"), 1);
    EXPECT_EQ(e2.str(), "ERROR: Unrecognized segment type: spline\n");
    EXPECT_EQ(c.count, 1u);
    rt_curve_free(&c);
    // The outer brace is never closed, so the list cannot be split at all. That returns -1, not 1,
    // and leaves an empty curve.
    EXPECT_EQ(get_tcl_curve(&e2.v, &c, "{bezier D 1 P {0 1}"), -1);
    EXPECT_EQ(c.count, 0u);
    EXPECT_EQ(c.segment, nullptr);
    /* W before P: the weights set c_size, P fills at most that many */
    EXPECT_EQ(get_tcl_curve(&e2.v, &c, "{nurb O 2 T 1 K {0 0 1 1} W {1 2} P {4 5 6}} {}"), 0);
    // The trailing {} entry is accepted and adds no segment, hence a count of 1.
    ASSERT_EQ(c.count, 1u);
    nurb_seg *n = (nurb_seg *)c.segment[0];
    EXPECT_EQ(n->c_size, 2);
    EXPECT_EQ(n->ctl_points[1], 5);
    rt_curve_free(&c);
    /* a Bezier entry without P keeps no array: a bad segment */
    EXPECT_EQ(get_tcl_curve(&e2.v, &c, "{bezier D 2}"), 0);
    ASSERT_EQ(c.count, 1u);
    rt_sketch_internal *sp = sk::make({ { 0, 0 } });
    EXPECT_EQ(rt_check_sketch_curve(&c, sp, 0), 1);
    rt_curve_free(&c);
    rt_sketch_free_record(sp);
}

TEST(SketchText, AdjustVerticesAndPlane)
{
    rt_db_internal in;
    rt_sketch_internal *sp = sk::make({ { 5, 5 } });
    sk::hang(&in, sp);
    Text t;
    EXPECT_EQ(adjust(&in, t, { "VL", "{0 0} {1 0} {1 1}" }), 0);
    EXPECT_EQ(sp->vert_count, 3u);
    EXPECT_EQ(adjust(&in, t, { "VL", "0 0 1 0 1 1" }), 0);
    EXPECT_EQ(sp->vert_count, 3u);
    EXPECT_EQ(sp->verts[2][1], 1);
    // Three numbers do not make whole pairs. The refusal must come before the old vertices are
    // replaced, as the count afterwards shows.
    EXPECT_EQ(adjust(&in, t, { "VL", "0 0 1" }), 1);
    EXPECT_EQ(t.str(), "ERROR: Incorrect number of coordinates for vertices\n");
    EXPECT_EQ(sp->vert_count, 3u);
    Text t2;
    EXPECT_EQ(adjust(&in, t2, { "V3", "1 2" }), 1);
    EXPECT_EQ(t2.str(), "ERROR: Illegal vertex number\n");
    Text t3;
    EXPECT_EQ(adjust(&in, t3, { "V", "1 2 3", "V2", "7 8", "A", "1 2" }), 1);
    EXPECT_EQ(sp->V[2], 3); /* applied before the failing pair */
    EXPECT_EQ(sp->verts[2][0], 7);
    EXPECT_EQ(t3.str(), "ERROR: Incorrect number of coordinates for vertex\n");
    rt_db_free_internal(&in);
}

TEST(SketchText, DescribeNamesCentresAndSnapsCoordinates)
{
    rt_db_internal in;
    rt_sketch_internal *sp = sk::make({ { 1 - 1e-8, -1e-9 }, { 0, 0 }, { 3, 4 } });
    // A negative radius means a full circle: the end vertex 1 is the centre and the start vertex 0
    // lies on the circle. Their tiny offsets print as (0 0) and (1 0).
    sk::arc(sp, 0, 1, -1, 0, 0);
    sk::arc(sp, 0, 2, 1e-9, 1, 1);
    // The sketch has three vertices, so #9 does not exist; the description still prints the
    // number.
    sk::line(sp, 2, 9);
    sk::hang(&in, sp);
    Text t;
    ASSERT_EQ(rt_sketch_describe(&t.v, &in, 1, 1.0), 0);
    std::string s = t.str();
    EXPECT_EQ(s.rfind("2D sketch (SKETCH)\n\tV = (0 0 0),  A = (1 0 0), B = (0 1 0)\n\t3 vertices\n", 0),
              0u);
    EXPECT_NE(s.find("\tVertices:\n\t 0-(1 0) 1-(0 0) 2-(3 4)\n\t\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\t\tFull Circle:\n\t\t\tcenter: (0 0)\n\t\t\tpoint on circle: (1 0)\n"),
              std::string::npos);
    EXPECT_NE(s.find("\t\t\tradius: 1e-09\n"), std::string::npos); /* not snapped */
    EXPECT_NE(s.find("\t\t\tcurve is clock-wise\n"), std::string::npos);
    EXPECT_NE(s.find("\t\tLine segment from vertex #2 to #9\n"), std::string::npos);
    Text f;
    EXPECT_EQ(rt_sketch_form(&f.v, &OBJ[ID_SKETCH]), 0);
    EXPECT_EQ(f.str(), "V {%f %f %f} A {%f %f %f} B {%f %f %f} VL {{%f %f} {%f %f} ...} SL "
                       "{{segment_data} {segment_data}}");
    rt_db_free_internal(&in);
}

} // namespace
