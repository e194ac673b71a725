/*
 * annot_test_text.cpp: the annotation as text: the description written
 * out by hand (snapping, three vertices a line, reversed segments, the
 * arc and circle forms, labels and their position names), the parameter
 * text and its round trip through adjust, the segment-list parser's
 * errors (each keeping the list the record had), vertex and anchor
 * edits, and the form template.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/annot.h"
#include "annot_test_util.h"

namespace {

/* A text that frees itself. */
struct Text {
    ku_vls v = KU_VLS_INIT_ZERO;
    ~Text()
    {
        // The destructor also runs when an ASSERT leaves a test early, so the text is released on
        // that path too.
        ku_vls_free(&v);
    }
    std::string str() const
    {
        return ku_vls_addr(&v);
    }
};

// So near 2 that the description prints it as plain 2, while the parameter text must show it as
// 2.000000059604644775390625. A double holds this sum exactly, so the long form can be compared
// digit for digit.
const double kNear2 = 2.0 + 5.9604644775390625e-08; /* 2 + 2^-24 */

// The anchor and the radii are multiplied by mm2local on their way into the text: with 0.5 an
// anchor coordinate of 10 is printed as 5.
std::string describe(const an::Form &f, int verbose, double mm2local = 1.0)
{
    Text t;
    EXPECT_EQ(rt_annot_describe(&t.v, &f.in, verbose, mm2local), 0);
    return t.str();
}

// A null attr asks for the whole parameter text. The text is returned for a failing call too,
// because the error message arrives in the same place as the answer.
std::string get(const an::Form &f, const char *attr, int want = 0)
{
    Text t;
    EXPECT_EQ(rt_annot_get(&t.v, &f.in, attr), want) << (attr ? attr : "(all)");
    return t.str();
}

// args holds attribute names and values in turn. The text starts empty on each call, so msg
// receives only what this call wrote; the return code is left for the caller to check.
int adjust(an::Form &f, std::vector<const char *> args, std::string *msg = nullptr)
{
    Text t;
    int ret = rt_annot_adjust(&t.v, &f.in, (int)args.size(), args.data());
    if (msg)
        *msg = t.str();
    return ret;
}

/* The words of the whole parameter text after its first, for adjust. */
std::vector<std::string> words_of(const std::string &text)
{
    int argc = 0;
    const char **argv = nullptr;
    EXPECT_EQ(ku_argv_from_tcl_list(text.c_str(), &argc, &argv), 0);
    // The words are copied into strings before argv is released. Starting at argv + 1 drops the
    // leading type word, so the text must hold at least one word.
    std::vector<std::string> out(argv + 1, argv + argc);
    ku_free((void *)argv, "argv");
    return out;
}

// With verbose 0 the text stops after the vertex count. At 0.5 the anchor (10, -20, 2 + 2^-24)
// becomes (5, -10, 1 + 2^-25), and the last coordinate is snapped to 1.
TEST(AnnotText, TerseDescriptionIsTheHeaderAnchorAndCount)
{
    an::Form f(an::make({ { 1, 2 }, { 3, 4 } }, 10, -20, kNear2));
    // This segment is there to show that the terse text leaves it out.
    an::line(f.rec(), 0, 1);
    EXPECT_EQ(describe(f, 0, 0.5), "2D annotations (annotation)\n\tV = (5 -10 1)\n\t2 vertices\n");
}

// The anchor (1, 2, 3) is printed as (0.5 1 1.5) and the radius 5 as 2.5, while vertex coordinates
// are printed unscaled. The segments are described in the order in which they are appended here.
TEST(AnnotText, VerboseDescriptionOfEveryKind)
{
    rt_annot_internal *a = an::make({ { kNear2, -0.5 }, { 10, 0 }, { 1.25, 3 } }, 1, 2, 3);
    // A reversed line is printed with its ends exchanged: vertex 1 first, then vertex 0.
    an::line(a, 0, 1, 1);
    an::arc(a, 1, 2, 0, 0, 0);
    // A negative radius means a full circle: the end vertex is the centre and the start vertex
    // lies on the circle, so (10 0) is printed as the centre.
    an::arc(a, 0, 1, -1, 1, 1);
    // Unlike a line, a reversed arc keeps the order of its ends and gets an extra line saying that
    // it is reversed.
    an::arc(a, 0, 2, 5, 1, 1, 1);
    // Vertex 5 does not exist among three vertices. Both ends are then printed as vertex numbers,
    // even though vertex 0 exists.
    an::arc(a, 0, 5, 2, 0, 0);
    an::bez(a, { 0, 1, 2 });
    // Both effects at once: the reversed curve starts at its last control point, and since 7 is
    // out of range both ends are printed by number.
    an::bez(a, { 0, 7 }, 1);
    // Knots are snapped as well, so the range ends at 2. The weights are what make the curve
    // rational.
    an::nurb(a, 3, { 0, 0, 0, kNear2, kNear2, kNear2 }, { 0, 1, 2 }, { 1, 2, 1 });
    // Position 12 is outside 1 to 9 and is printed as unknown; the next label has a valid position
    // but a reference vertex that does not exist.
    an::txt(a, 2, 12, "hello");
    an::txt(a, 9, 1, "x");
    an::Form f(a);
    // Three vertices fill a line exactly, so the line break and tab written after every third
    // vertex are followed directly by the end of the list. That gives the lone tab before the
    // blank line.
    const char *want = "2D annotations (annotation)\n"
                       "\tV = (0.5 1 1.5)\n\t3 vertices\n"
                       "\tVertices:\n\t 0-(2 -0.5) 1-(10 0) 2-(1.25 3)\n\t\n"
                       "\n\tAnt:\n"
                       "\t\tLine segment (10 0) <-> (2 -0.5)\n"
                       "\t\tCircular Arc:\n\t\t\tstart: (10, 0)\n\t\t\tend: (1.25, 3)\n"
                       "\t\t\tradius: 0\n\t\t\tcurve is counter-clock-wise\n"
                       "\t\t\tcenter of curvature is right of the line from start point to end "
                       "point\n"
                       "\t\tFull Circle:\n\t\t\tcenter: (10 0)\n\t\t\tpoint on circle: (2 -0.5)\n"
                       "\t\tCircular Arc:\n\t\t\tstart: (2, -0.5)\n\t\t\tend: (1.25, 3)\n"
                       "\t\t\tradius: 2.5\n\t\t\tcurve is clock-wise\n"
                       "\t\t\tcenter of curvature is left of the line from start point to end "
                       "point\n"
                       "\t\t\tarc is reversed\n"
                       "\t\tCircular Arc:\n\t\t\tstart at vertex #0\n\t\t\tend at vertex #5\n"
                       "\t\t\tradius: 1\n\t\t\tcurve is counter-clock-wise\n"
                       "\t\t\tcenter of curvature is right of the line from start point to end "
                       "point\n"
                       "\t\tBezier segment:\n\t\t\tdegree = 2\n"
                       "\t\t\tstarts at (2 -0.5)\n\t\t\tends at (1.25 3)\n"
                       "\t\tBezier segment:\n\t\t\tdegree = 1\n"
                       "\t\t\tstarts at vertex #7\n\t\t\tends at vertex #0\n"
                       "\t\tNURB Curve:\n\t\t\tCurve is rational\n"
                       "\t\t\torder = 3, number of control points = 3\n"
                       "\t\t\tstarts at (2 -0.5)\n\t\t\tends at (1.25 3)\n"
                       "\t\t\tknot values are 0 to 2\n"
                       "\t\tReference point (1.25 3)\n\t\tRelative position: unknown\n"
                       "\tLabel text: hello\n"
                       "\t\tReference point vertex #9\n\t\tRelative position: bottom left\n"
                       "\tLabel text: x\n";
    EXPECT_EQ(describe(f, 1, 0.5), want);
}

// A break and a tab follow every third vertex, and a space goes before each vertex. Seven vertices
// thus give two full lines and one line with a single entry.
TEST(AnnotText, VerticesAreDescribedThreeALine)
{
    struct Case {
        int n;
        const char *list;
    };
    // With no vertices the heading is left out too, and only the line ends remain.
    const Case cases[] = {
        { 0, "\n\n\tAnt:\n" },
        { 1, "\tVertices:\n\t 0-(0 0)\n\n\tAnt:\n" },
        { 7, "\tVertices:\n\t 0-(0 0) 1-(1 0) 2-(2 0)\n\t 3-(3 0) 4-(4 0) 5-(5 0)\n\t 6-(6 0)\n"
             "\n\tAnt:\n" },
    };
    for (const Case &c : cases) {
        rt_annot_internal *a = an::make({});
        // The count is known only at run time, so the array is filled by hand here instead of
        // through the initializer list of make.
        if (c.n) {
            a->vert_count = (size_t)c.n;
            a->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * c.n, "verts");
            for (int i = 0; i < c.n; i++) {
                a->verts[i][0] = i;
                a->verts[i][1] = 0;
            }
        }
        // From here the form owns the record and its vertices and releases them at the end of each
        // round.
        an::Form f(a);
        std::string head =
            "2D annotations (annotation)\n\tV = (0 0 0)\n\t" + std::to_string(c.n) + " vertices\n";
        EXPECT_EQ(describe(f, 1), head + c.list) << c.n;
    }
}

// Numbers are written with up to 25 significant digits, more than the 17 that identify a double.
// That is why 0.1 appears as 0.1000000000000000055511151.
TEST(AnnotText, GetPrintsEveryDigitAndEveryKind)
{
    rt_annot_internal *a = an::make({ { kNear2, -0.5 }, { 10, 0 }, { 1.25, 3 } }, 1, 2, 3);
    an::line(a, 0, 1);
    an::arc(a, 1, 2, 0.1, 1, 0);
    an::bez(a, { 0, 1, 2 });
    an::nurb(a, 3, { 0, 0, 0, 1, 1, 1 }, { 0, 1, 2 });
    an::nurb(a, 2, { 0, 0, 1, 1 }, { 1, 2 }, { 0.5, 2 });
    an::txt(a, 2, 8, "note");
    an::txt(a, 0, 0, "odd");
    an::Form f(a);
    // The leading space belongs to the SL text, so the same string serves as the answer for SL
    // alone and as the tail of the whole text.
    const std::string sl = " SL { { line S 0 E 1 }"
                           " { carc S 1 E 2 R 0.1000000000000000055511151 L 1 O 0 }"
                           " { bezier D 2 P { 0 1 2 } }"
                           " { nurb O 3 T 0 K { 0 0 0 1 1 1} P { 0 1 2} }"
                           " { nurb O 2 T 1 K { 0 0 1 1} P { 1 2} W { 0.5 2} }"
                           " { label note ref_pt 2 position top center }"
                           " { label odd ref_pt 0 position unknown } }";
    EXPECT_EQ(get(f, nullptr), "annotation V {1 2 3} VL { {2.000000059604644775390625 -0.5} "
                               "{10 0} {1.25 3} }" +
                                   sl);
    EXPECT_EQ(get(f, "SL"), sl);
    EXPECT_EQ(get(f, "V"), "1 2 3");
    // Asked for alone, the vertex list comes without the attribute name and without the outer
    // braces.
    EXPECT_EQ(get(f, "VL"), " {2.000000059604644775390625 -0.5} {10 0} {1.25 3}");
    EXPECT_EQ(get(f, "V0"), "2.000000059604644775390625 -0.5");
    EXPECT_EQ(get(f, "V2"), "1.25 3");
    EXPECT_EQ(get(f, "Vx"), "2.000000059604644775390625 -0.5"); /* no digits: vertex 0 */
    // Three vertices make 0 to 2 the valid numbers, so 3 is the first one refused.
    EXPECT_EQ(get(f, "V3", 1), "ERROR: Illegal vertex number\n");
    EXPECT_EQ(get(f, "V-1", 1), "ERROR: Illegal vertex number\n");
    EXPECT_EQ(get(f, "Q", 1), "ERROR: Unknown attribute, choices are V, VL, SL, or V#\n");
}

// The whole parameter text of one record is fed to another, whose own text must then be the same
// character for character.
TEST(AnnotText, GetThenAdjustReproducesTheSegments)
{
    rt_annot_internal *a = an::make({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 1.5, -2 } }, 4, 5, 6);
    an::line(a, 0, 1, 1);
    an::arc(a, 1, 2, 10, 1, 0, 1);
    an::arc(a, 2, 3, 7.25, 0, 1);
    an::arc(a, 0, 2, -1, 0, 0);
    an::bez(a, { 3, 0, 1, 2 });
    an::nurb(a, 4, { 0, 0, 0, 0, 0.3, 1, 1, 1, 1 }, { 0, 1, 2, 3, 0 });
    an::nurb(a, 3, { 0, 0, 0, 1, 1, 1 }, { 0, 1, 2 }, { 1, 0.25, 3 });
    an::Form src(a);
    std::string text = get(src, nullptr);

    // The target starts with a different vertex and one line, so equal texts also show that the
    // old contents were replaced.
    an::Form dst(an::make({ { 9, 9 } }));
    an::line(dst.rec(), 0, 0);
    std::vector<std::string> w = words_of(text);
    // These pointers refer to the strings in w, which must stay unchanged and alive until adjust
    // returns.
    std::vector<const char *> args;
    for (const std::string &s : w)
        args.push_back(s.c_str());
    ASSERT_EQ(adjust(dst, args), 0);
    // The source has two reversed segments, but the text carries no reverse flag. The texts can
    // therefore agree while the flags differ, as the loop below shows.
    EXPECT_EQ(get(dst, nullptr), text);
    const rt_annot_internal *b = dst.rec();
    ASSERT_EQ(b->ant.count, 7u);
    for (size_t i = 0; i < b->ant.count; i++)
        EXPECT_EQ(b->ant.reverse[i], 0) << i;
    // Order 4 with five control points needs 4 + 5 = 9 knots.
    const nurb_seg *n = (const nurb_seg *)b->ant.segments[5];
    EXPECT_EQ(n->c_size, 5);
    EXPECT_EQ(n->k.k_size, 9);
    EXPECT_EQ(n->weights, nullptr);
    const nurb_seg *r = (const nurb_seg *)b->ant.segments[6];
    ASSERT_NE(r->weights, nullptr);
    EXPECT_EQ(r->weights[1], 0.25);
}

// A txt element joins its repeated L words with a single space, so hello and world become one
// label.
TEST(AnnotText, TextElementsAreReadButPrintedLabelsAreNot)
{
    an::Form f(an::make({ { 0, 0 }, { 1, 1 } }));
    ASSERT_EQ(adjust(f, { "SL", "{ txt R 1 P 9 L hello L world } { line S 0 E 1 }" }), 0);
    ASSERT_EQ(f.rec()->ant.count, 2u);
    const txt_seg *t = (const txt_seg *)f.rec()->ant.segments[0];
    ASSERT_EQ(t->magic, ANN_TSEG_MAGIC);
    EXPECT_EQ(t->ref_pt, 1);
    EXPECT_EQ(t->rel_pos, 9);
    EXPECT_STREQ(ku_vls_addr(&t->label), "hello world");
    /* what get prints for a label is not an element the parser takes */
    std::string msg;
    // words_of drops the first word, so one is put in front of the SL text; the attribute name and
    // its list remain.
    std::vector<std::string> w = words_of("annotation" + get(f, "SL"));
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(adjust(f, { w[0].c_str(), w[1].c_str() }, &msg), 1);
    EXPECT_EQ(msg, "ERROR: Unrecognized segment type: label\n");
    // The two segments read earlier are still there after the refused list.
    EXPECT_EQ(f.rec()->ant.count, 2u);
}

// The new list replaces the old one only when all of it has been read. Unbalanced braces or quotes
// return -1 without a message, and a bad element returns 1 with one.
TEST(AnnotText, FailedSegmentListsKeepTheOldOne)
{
    struct Case {
        const char *sl;
        int ret;
        const char *msg;
    };
    // A Bezier curve of degree D needs D + 1 control points. In the third Bezier case the later D
    // 5 replaces D 1, so six points are wanted and two are there; a check made at the first D
    // would miss this.
    const Case cases[] = {
        { "{ line S 0 E 1 } { blah S 1 }", 1, "ERROR: Unrecognized segment type: blah\n" },
        { "{ line S 0 E 1 } { line S 1", -1, "" },
        { "{ line S 0 E 1 } { line S \"1 }", -1, "" },
        { "{ bezier D 2 P { 0 1 } }", 1,
          "ERROR: degree and number of control points disagree for a Bezier segment\n" },
        { "{ bezier D 2 }", 1,
          "ERROR: degree and number of control points disagree for a Bezier segment\n" },
        { "{ bezier D 1 P { 0 1 } D 5 }", 1,
          "ERROR: degree and number of control points disagree for a Bezier segment\n" },
        { "{ nurb O 3 T 1 K { 0 0 0 1 1 1 } P { 0 1 2 } W { 1 1 } }", 1,
          "ERROR: number of weights and control points disagree for a NURB segment\n" },
        { "{ nurb O 3 T 1 K { 0 0 0 1 1 1 } P { 0 1 2 } }", 1,
          "ERROR: number of weights and control points disagree for a NURB segment\n" },
    };
    for (const Case &c : cases) {
        an::Form f(an::make({ { 0, 0 }, { 1, 1 } }));
        an::line(f.rec(), 1, 0);
        an::arc(f.rec(), 0, 1, 3, 1, 1);
        // Comparing the address shows that the record kept its own segment and not an equal copy
        // of it.
        void *first = f.rec()->ant.segments[0];
        Text t;
        ku_vls_strcpy(&t.v, "");
        const char *args[2] = { "SL", c.sl };
        EXPECT_EQ(rt_annot_adjust(&t.v, &f.in, 2, args), c.ret) << c.sl;
        EXPECT_EQ(t.str(), c.msg) << c.sl;
        ASSERT_EQ(f.rec()->ant.count, 2u) << c.sl;
        EXPECT_EQ(f.rec()->ant.segments[0], first) << c.sl;
        EXPECT_EQ(((const line_seg *)first)->start, 1);
    }
    /* the unknown kind's message replaces what the text held */
    an::Form f(an::make({}));
    Text t;
    ku_vls_strcpy(&t.v, "earlier text ");
    const char *args[2] = { "SL", "{ blah }" };
    EXPECT_EQ(rt_annot_adjust(&t.v, &f.in, 2, args), 1);
    EXPECT_EQ(t.str(), "ERROR: Unrecognized segment type: blah\n");
}

// W may come before P: the weights 1 2 3 and the indices 2 1 0 differ, so a mix-up of the two
// lists would show.
TEST(AnnotText, NurbIndicesAndWeightsAreKeptApart)
{
    an::Form f(an::make({ { 0, 0 }, { 1, 1 }, { 2, 0 } }));
    ASSERT_EQ(adjust(f, { "SL", "{ nurb O 3 T 1 K { 0 0 0 1 1 1 } W { 1 2 3 } P { 2 1 0 } } "
                                "{ nurb O 2 T 0 K { 0 0 1 1 } P { 0 1 } W { 5 5 } }" }),
              0);
    const nurb_seg *n = (const nurb_seg *)f.rec()->ant.segments[0];
    ASSERT_EQ(n->c_size, 3);
    EXPECT_EQ(n->ctl_points[0], 2);
    EXPECT_EQ(n->ctl_points[2], 0);
    ASSERT_NE(n->weights, nullptr);
    EXPECT_EQ(n->weights[0], 1);
    EXPECT_EQ(n->weights[2], 3);
    /* a curve that is not rational keeps no weights */
    const nurb_seg *p = (const nurb_seg *)f.rec()->ant.segments[1];
    EXPECT_EQ(p->c_size, 2);
    EXPECT_EQ(p->weights, nullptr);
}

// An empty element ends the list without an error, so the line after it is not read and one
// segment remains. An empty list clears the record down to null arrays.
TEST(AnnotText, EmptyElementsAndListsEndTheSegmentList)
{
    an::Form f(an::make({ { 0, 0 }, { 1, 1 } }));
    ASSERT_EQ(adjust(f, { "SL", "{ line S 0 E 1 } {} { line S 1 E 0 }" }), 0);
    ASSERT_EQ(f.rec()->ant.count, 1u);
    EXPECT_EQ(((const line_seg *)f.rec()->ant.segments[0])->end, 1);
    ASSERT_EQ(adjust(f, { "SL", "" }), 0);
    EXPECT_EQ(f.rec()->ant.count, 0u);
    EXPECT_EQ(f.rec()->ant.segments, nullptr);
    EXPECT_EQ(f.rec()->ant.reverse, nullptr);
}

// These edits run on one record, and later checks depend on what earlier ones left behind.
TEST(AnnotText, AnchorAndVertexEdits)
{
    an::Form f(an::make({ { 0, 0 }, { 1, 1 }, { 2, 2 } }));
    std::string msg;
    // The fourth number is ignored; three coordinates are enough.
    EXPECT_EQ(adjust(f, { "V", "4 5 6 7" }), 0);
    EXPECT_EQ(get(f, "V"), "4 5 6");
    EXPECT_EQ(adjust(f, { "V", "8 9" }, &msg), 1);
    EXPECT_EQ(msg, "ERROR: Incorrect number of coordinates for vertex\n");
    EXPECT_EQ(get(f, "V"), "8 9 6"); /* what was read is kept */
    EXPECT_EQ(adjust(f, { "V1", "7 8" }), 0);
    EXPECT_EQ(get(f, "V1"), "7 8");
    EXPECT_EQ(adjust(f, { "V1", "7" }, &msg), 1);
    EXPECT_EQ(msg, "ERROR: Incorrect number of coordinates for vertex\n");
    EXPECT_EQ(adjust(f, { "V3", "1 1" }, &msg), 1);
    EXPECT_EQ(msg, "ERROR: Illegal vertex number\n");
    EXPECT_EQ(adjust(f, { "Zzz", "1", "V0", "3 4" }), 0); /* unknown names are skipped */
    EXPECT_EQ(get(f, "V0"), "3 4");

    EXPECT_EQ(adjust(f, { "VL", "{1 2} {3 4} {5 6}" }), 0);
    EXPECT_EQ(get(f, "VL"), " {1 2} {3 4} {5 6}");
    // Three numbers do not make whole pairs. Unlike the anchor, the vertex list is left as it was
    // after this failure.
    EXPECT_EQ(adjust(f, { "VL", "{1 2} 3" }, &msg), 1);
    EXPECT_EQ(msg, "ERROR: Incorrect number of coordinates for vertices\n");
    EXPECT_EQ(get(f, "VL"), " {1 2} {3 4} {5 6}");
    EXPECT_EQ(adjust(f, { "VL", "{}" }), 0);
    EXPECT_EQ(f.rec()->vert_count, 0u);
    EXPECT_EQ(f.rec()->verts, nullptr);
    /* pairs before a failure stay applied */
    EXPECT_EQ(adjust(f, { "V", "1 1 1", "V0", "2 2" }, &msg), 1);
    EXPECT_EQ(get(f, "V"), "1 1 1");
}

// The percent signs are part of the text to show: a doubled sign, as a printf format needs it,
// must not reach the caller.
TEST(AnnotText, FormTemplateHasSinglePercentSigns)
{
    Text t;
    EXPECT_EQ(rt_annot_form(&t.v, &OBJ[ID_ANNOT]), 0);
    EXPECT_EQ(t.str(), "V {%f %f %f} VL {{%f %f} {%f %f} ...} SL {{segment_data} {segment_data}}");
}

// The numbers run left to right and bottom to top: 8 gives row (8 - 1) / 3 = 2 and column (8 - 1)
// % 3 = 1, top center. Outside 1 to 9 the name is null, so code that prints without a check needs
// the label form.
TEST(AnnotText, PositionNames)
{
    const char *names[] = { "bottom left", "bottom center", "bottom right",
                            "middle left", "middle center", "middle right",
                            "top left",    "top center",    "top right" };
    for (int i = 1; i <= 9; i++)
        EXPECT_STREQ(rt_annot_pos_name(i), names[i - 1]);
    for (int pos : { 0, 10, -3 }) {
        EXPECT_EQ(rt_annot_pos_name(pos), nullptr);
        EXPECT_STREQ(rt_annot_pos_label(pos), "unknown");
    }
}

} // namespace
