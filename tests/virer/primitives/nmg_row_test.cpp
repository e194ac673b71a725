// The non-manifold primitive's row: the text form read back, editing by
// vertex and face lists (and its refusals, which change nothing), the
// measures against closed forms on convex, non-convex, holed and
// multi-shell models, description, box, tessellation and wireframe.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vlist.h"
#include "ku/malloc.h"
#include "ku/text.h"
#include "nmg_row_test_util.h"
#include "virer/rtg.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_info.h"

namespace {

/* The parsed text form: vertices, and each face's loops of indices. */
struct ParsedNmg {
    // A vertex's position in this vector is the number that the loops in f use for it.
    std::vector<std::array<double, 3>> v;
    // Nested as face, loop, corner: f[0][1][2] is the third vertex index in the second loop of the
    // first face.
    std::vector<std::vector<std::vector<int>>> f;
};

// Splits one level of a Tcl list and leaves inner braces to the caller: "{0 0 0} {1 0 0}" gives
// the two words "0 0 0" and "1 0 0", which parse_get splits again for the numbers.
std::vector<std::string> split_list(const std::string &text)
{
    int argc = 0;
    const char **argv = nullptr;
    EXPECT_EQ(ku_argv_from_tcl_list(text.c_str(), &argc, &argv), 0) << text;
    // The words are copied into strings before argv is freed, so the result outlives the parser's
    // allocation.
    std::vector<std::string> out(argv, argv + argc);
    ku_free((void *)argv, "argv");
    return out;
}

// Takes the whole text form apart: word 0 is the type, words 1 and 2 the vertex key and its list,
// and from word 3 on keys and face lists alternate. Faces, loops and corners keep the order of the
// text, which the tests compare.
ParsedNmg parse_get(const std::string &text)
{
    ParsedNmg p;
    std::vector<std::string> w = split_list(text);
    EXPECT_GE(w.size(), 3u);
    EXPECT_EQ(w[0], "nmg");
    EXPECT_EQ(w[1], "V");
    for (const std::string &item : split_list(w[2])) {
        std::vector<std::string> c = split_list(item);
        EXPECT_EQ(c.size(), 3u);
        p.v.push_back({ atof(c[0].c_str()), atof(c[1].c_str()), atof(c[2].c_str()) });
    }
    // Steps over key and value together. A text with two faces has seven words, so i takes the
    // values 3 and 5.
    for (size_t i = 3; i + 1 < w.size(); i += 2) {
        EXPECT_EQ(w[i], "F");
        std::vector<std::vector<int>> face;
        for (const std::string &loop : split_list(w[i + 1])) {
            std::vector<int> l;
            for (const std::string &n : split_list(loop))
                l.push_back(atoi(n.c_str()));
            face.push_back(l);
        }
        p.f.push_back(face);
    }
    return p;
}

/* The loop's points rotated to start at its smallest point. */
std::vector<std::array<double, 3>> canonical_loop(const ParsedNmg &p, const std::vector<int> &l)
{
    std::vector<std::array<double, 3>> pts;
    for (int i : l)
        pts.push_back(p.v.at(i));
    // Points compare by x, then y, then z. Rotating removes the choice of starting corner but
    // keeps the direction, so a loop wound the other way still compares unequal: (1,0,0) (0,1,0)
    // (0,0,0) becomes (0,0,0) (1,0,0) (0,1,0).
    auto it = std::min_element(pts.begin(), pts.end());
    std::rotate(pts.begin(), it, pts.end());
    return pts;
}

// The counterpart of canonical_loop for the input lists, giving both sides of a comparison the
// same starting point. Coordinates are then compared exactly, without a tolerance.
std::vector<std::array<double, 3>> pts_of(const NmgText &t, const std::vector<int> &l)
{
    std::vector<std::array<double, 3>> pts;
    for (int i : l)
        pts.push_back({ t.v[i].x, t.v[i].y, t.v[i].z });
    auto it = std::min_element(pts.begin(), pts.end());
    std::rotate(pts.begin(), it, pts.end());
    return pts;
}

size_t count_regions(const struct model *m)
{
    return ku_list_len(&m->r_hd);
}

TEST(NmgText, EmptyModelReadsAsAnEmptyVertexList)
{
    NmgForm f;
    // Without an attribute name, get writes the type word and the complete form; with a name it
    // writes the value alone.
    EXPECT_EQ(f.get(), "nmg V { }");
    int r = -1;
    EXPECT_EQ(f.get("V", &r), "");
    EXPECT_EQ(r, 0);
    // F is a key for adjust but not an attribute for get, since a model may hold many faces.
    EXPECT_EQ(f.get("F", &r), "Unrecognized parameter\n");
    EXPECT_EQ(r, 1);
}

TEST(NmgText, TriangleMakesOneRegionShellAndPlanedFace)
{
    NmgForm f;
    std::string msg;
    ASSERT_EQ(f.adjust({ "V", "{0 0 0} {1 0 0} {0 1 0}", "F", "{0 1 2}" }, &msg), 0) << msg;
    const struct model *m = f.m();
    ASSERT_EQ(count_regions(m), 1u);
    const struct nmgregion *r = NMG_LIST_FIRST(const struct nmgregion, &m->r_hd);
    ASSERT_EQ(ku_list_len(&r->s_hd), 1u);
    const struct shell *s = NMG_LIST_FIRST(const struct shell, &r->s_hd);
    ASSERT_EQ(ku_list_len(&s->fu_hd), 2u); /* the face's two uses */
    const struct faceuse *fu = NMG_LIST_FIRST(const struct faceuse, &s->fu_hd);
    // The two uses of a face look at it from opposite sides, and either may come first in the
    // shell's list. The plane is checked on the use that agrees with the face.
    if (fu->orientation != OT_SAME)
        fu = fu->fumate_p;
    const struct face_g_plane *fg = fu->f_p->g.plane_p;
    ASSERT_NE(fg, nullptr);
    // A flipped face has its normal opposite to the stored plane, so the sign has to be undone
    // before comparing. Corners (0,0), (1,0), (0,1) run counter-clockwise seen from +z, hence the
    // expected +1.
    double sign = fu->f_p->flip ? -1 : 1;
    EXPECT_NEAR(sign * fg->N[2], 1.0, 1e-12);
    EXPECT_NEAR(fg->N[3], 0.0, 1e-12);

    ParsedNmg p = parse_get(f.get());
    ASSERT_EQ(p.v.size(), 3u);
    ASSERT_EQ(p.f.size(), 1u);
    ASSERT_EQ(p.f[0].size(), 1u);
    std::vector<std::array<double, 3>> want = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } };
    EXPECT_EQ(canonical_loop(p, p.f[0][0]), want); /* the same cyclic triangle */
    EXPECT_EQ(f.get("V"), " { 0 0 0 } { 1 0 0 } { 0 1 0 }");
}

TEST(NmgText, FaceWithTwoHolesKeepsTheirOrder)
{
    NmgText t;
    t.v = { { 0, 0, 0 }, { 10, 0, 0 }, { 10, 10, 0 }, { 0, 10, 0 }, { 1, 1, 0 },
            { 1, 3, 0 },  { 3, 1, 0 },   { 6, 6, 0 },  { 6, 8, 0 },   { 8, 6, 0 } };
    // The outer loop runs counter-clockwise seen from +z and both holes run clockwise, for example
    // (1,1), (1,3), (3,1).
    t.f = { { { 0, 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } } };
    NmgForm f;
    ASSERT_EQ(f.add(t), 0);
    ParsedNmg p = parse_get(f.get());
    ASSERT_EQ(p.f.size(), 1u);
    ASSERT_EQ(p.f[0].size(), 3u);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(canonical_loop(p, p.f[0][k]), pts_of(t, t.f[0][k])) << "loop " << k;
    /* outer loop as given, holes opposite */
    const struct nmgregion *r = NMG_LIST_FIRST(const struct nmgregion, &f.m()->r_hd);
    const struct shell *s = NMG_LIST_FIRST(const struct shell, &r->s_hd);
    const struct faceuse *fu = NMG_LIST_FIRST(const struct faceuse, &s->fu_hd);
    // Loop orientations are relative to the use they hang on; counted on the opposite use, the
    // outer loop and the holes could not be told apart in the same way.
    if (fu->orientation != OT_SAME)
        fu = fu->fumate_p;
    int same = 0, opp = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        same += lu->orientation == OT_SAME;
        opp += lu->orientation == OT_OPPOSITE;
    }
    EXPECT_EQ(same, 1);
    EXPECT_EQ(opp, 2);
    double area = 0;
    OBJ[ID_NMG].ft_surf_area(&area, &f.in);
    // Each hole is a right triangle with legs of 2, so it takes away an area of 2. The result also
    // shows that the face is counted once, not once for each of its two uses.
    EXPECT_NEAR(area, 100 - 2 - 2, 1e-9);
}

TEST(NmgText, TextFormReadsBackIntoTheSameSolid)
{
    // Expected counts and volume of each solid. The frame has 8 vertices at each of two heights, 2
    // holed faces plus 8 walls, and a volume of (9 - 1) x 1 = 8.
    struct Case {
        const char *what;
        NmgText t;
        size_t verts, faces;
        double volume;
    } cases[] = {
        { "box", nmg_box(0, 0, 0, 1, 2, 3), 8, 6, 6 },
        { "faces with holes", nmg_square_frame(), 16, 10, 8 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NmgForm a;
        ASSERT_EQ(a.add(c.t), 0);
        std::string text = a.get();
        ParsedNmg p = parse_get(text);
        EXPECT_EQ(p.v.size(), c.verts);
        EXPECT_EQ(p.f.size(), c.faces);
        /* the text, fed back, makes a model that reads the same */
        std::vector<std::string> w = split_list(text);
        // The leading type word is dropped because adjust expects its arguments to start with a
        // key.
        std::vector<std::string> args(w.begin() + 1, w.end());
        NmgForm b;
        ASSERT_EQ(b.adjust(args), 0);
        ParsedNmg q = parse_get(b.get());
        // Vertices are compared in order, and faces by position below, so the round trip must
        // preserve the numbering as well as the shape.
        EXPECT_EQ(q.v, p.v);
        ASSERT_EQ(q.f.size(), p.f.size());
        for (size_t i = 0; i < p.f.size(); i++) {
            ASSERT_EQ(q.f[i].size(), p.f[i].size());
            for (size_t k = 0; k < p.f[i].size(); k++) /* holes may start elsewhere */
                EXPECT_EQ(canonical_loop(q, q.f[i][k]), canonical_loop(p, p.f[i][k]));
        }
        double va = 0, vb = 0, ab = 0;
        OBJ[ID_NMG].ft_volume(&va, &a.in);
        OBJ[ID_NMG].ft_volume(&vb, &b.in);
        OBJ[ID_NMG].ft_surf_area(&ab, &b.in);
        EXPECT_NEAR(va, c.volume, 1e-12);
        EXPECT_NEAR(vb, c.volume, 1e-12);
        double aa = 0;
        OBJ[ID_NMG].ft_surf_area(&aa, &a.in);
        EXPECT_NEAR(ab, aa, 1e-12);
    }
}

TEST(NmgText, AdjustAddsToWhatTheModelHolds)
{
    NmgForm f;
    ASSERT_EQ(f.add(nmg_box(0, 0, 0, 1, 1, 1)), 0);
    // The second box again uses indices 0 to 7. They refer to the vertex list of the same call,
    // not to the vertices already in the model, so the total comes to 16 instead of the boxes
    // sharing corners.
    ASSERT_EQ(f.add(nmg_box(5, 0, 0, 6, 1, 1)), 0);
    ParsedNmg p = parse_get(f.get());
    EXPECT_EQ(p.v.size(), 16u);
    EXPECT_EQ(p.f.size(), 12u);
    double vol = 0;
    OBJ[ID_NMG].ft_volume(&vol, &f.in);
    EXPECT_NEAR(vol, 2, 1e-12); /* one shell of two closed pieces */
}

// One refused edit: args go to adjust as they stand, and message is the entire text it must leave,
// newline included.
struct AdjustRefusal {
    const char *what;
    std::vector<std::string> args;
    const char *message;
};

TEST(NmgText, RefusedEditsReportAndChangeNothing)
{
    // The fourth point makes 3 a valid index, so the case using index 4 tests the first value past
    // the end.
    const std::string tri_v = "{0 0 0} {1 0 0} {0 1 0} {5 5 5}";
    const AdjustRefusal cases[] = {
        { "faces before any vertex list", { "F", "{0 1 2}" },
          "ERROR: cannot set faces without vertices\n" },
        { "a malformed vertex list", { "V", "{0 0 0" }, "ERROR: failed to parse vertex list\n" },
        { "an empty vertex list", { "V", "" }, "ERROR: no vertices found\n" },
        { "a vertex of two numbers", { "V", "{0 0} {1 0 0}" },
          "ERROR: incorrect number of coordinates for vertex\n" },
        { "a vertex with a word", { "V", "{0 0 zero}" },
          "ERROR: incorrect number of coordinates for vertex\n" },
        { "a key other than V or F", { "V", tri_v, "X", "1" },
          "ERROR: Unrecognized parameter, must be V or F\n" },
        { "a malformed face list", { "V", tri_v, "F", "{0 1 2" },
          "ERROR: failed to parse face list\n" },
        { "an empty face list", { "V", tri_v, "F", "" }, "ERROR: no face loops found\n" },
        { "a loop with a word", { "V", tri_v, "F", "{0 1 x}" },
          "ERROR: unable to parse face list\n" },
        { "an index past the vertex list", { "V", tri_v, "F", "{0 1 4}" },
          "ERROR: face vertex index out of range\n" },
        { "a negative index", { "V", tri_v, "F", "{0 -1 2}" },
          "ERROR: face vertex index out of range\n" },
        { "a good face, then a bad one", { "V", tri_v, "F", "{0 1 2}", "F", "{0 1 9}" },
          "ERROR: face vertex index out of range\n" },
        { "a loop of two vertices", { "V", tri_v, "F", "{0 1}" },
          "ERROR: a face loop needs at least three vertices\n" },
        { "a loop repeating a vertex", { "V", tri_v, "F", "{0 1 0 2}" },
          "ERROR: a face loop repeats a vertex\n" },
        { "a good face, then collinear points",
          { "V", "{0 0 0} {1 0 0} {0 1 0} {2 0 0}", "F", "{0 1 2}", "F", "{0 1 3}" },
          "ERROR: a face has no plane (its vertices are collinear)\n" },
        { "two neighbours of a loop at one point",
          { "V", "{0 0 0} {1 0 0} {0 1 0} {1 0 0}", "F", "{0 1 3 2}" },
          "ERROR: a face loop has an edge of no length\n" },
        { "a face that is not flat",
          { "V", "{0 0 0} {1 0 0} {1 1 0} {0 1 0.5}", "F", "{0 1 2 3}" },
          "ERROR: a face's vertices do not lie in one plane\n" },
        { "a key without its value", { "V", tri_v, "F" }, "ERROR: F has no value\n" },
    };
    for (const AdjustRefusal &c : cases) {
        SCOPED_TRACE(c.what);
        NmgForm f;
        // The model starts with a box, so a refused edit has something it could damage. Cases with
        // a good face before the bad one check that the earlier face is not left behind.
        ASSERT_EQ(f.add(nmg_box(0, 0, 0, 1, 1, 1)), 0);
        std::string before = f.get();
        // Compared along with the text, because structures added to the model without showing up
        // in the vertex or face lists could still raise the index count.
        int32_t maxindex = f.m()->maxindex;
        std::string msg;
        EXPECT_EQ(f.adjust(c.args, &msg), 1);
        EXPECT_EQ(msg, c.message);
        EXPECT_EQ(f.get(), before);
        EXPECT_EQ(f.m()->maxindex, maxindex);
    }
}

TEST(NmgText, VertexWithoutCoordinatesIsReported)
{
    NmgForm f;
    (void)nmg_mrsv(f.m()); /* a lone vertex without coordinates */
    int r = 0;
    // The whole output is compared, so the message must stand alone, with no half-written vertex
    // list in front of it.
    EXPECT_EQ(f.get(nullptr, &r), "Vertex has no geometry\n");
    EXPECT_EQ(r, 1);
}

/* ---- Measures ---- */

struct Measured {
    double area, volume;
    point_t c;
};

Measured measure(const NmgForm &f)
{
    // Area and volume must start at zero because their slots add to the value passed in.
    Measured m = { 0, 0, { 0, 0, 0 } };
    OBJ[ID_NMG].ft_surf_area(&m.area, &f.in);
    OBJ[ID_NMG].ft_volume(&m.volume, &f.in);
    OBJ[ID_NMG].ft_centroid(&m.c, &f.in);
    return m;
}

// A solid with its expected surface area, volume and centroid, worked out by hand from its
// dimensions.
struct MeasureCase {
    const char *what;
    NmgText t;
    double area, volume;
    std::array<double, 3> c;
};

TEST(NmgMeasure, ClosedFormsOfConvexNonConvexAndHoledSolids)
{
    const double h = 3;
    // The apex stands over the middle of a base of side 2, so a side triangle has height sqrt(1 +
    // 9) and area 2 x slant / 2 = slant. Four of them and the base of 4 give the expected area.
    const double slant = sqrt(1 + h * h); /* height of a side triangle */
    // For the L, the caps give 2 x 3 and the walls a perimeter of 8 times height 1, together 14.
    // Its centroid in x weighs the two rectangles: (2 x 1 + 1 x 0.5) / 3 = 5/6. The frame has 2 x
    // 8 for the caps, 12 for the outer walls and 4 for the inner ones, together 32.
    const MeasureCase cases[] = {
        { "unit cube", nmg_box(0, 0, 0, 1, 1, 1), 6, 1, { 0.5, 0.5, 0.5 } },
        { "box away from the origin", nmg_box(2, 3, 4, 5, 4, 6), 2 * (3 + 6 + 2), 6,
          { 3.5, 3.5, 5 } },
        { "L prism (not convex)", nmg_l_prism(), 14, 3, { 5.0 / 6, 5.0 / 6, 0.5 } },
        { "square frame (faces with holes)", nmg_square_frame(), 32, 8, { 1.5, 1.5, 0.5 } },
        { "square pyramid (four planes at the apex)", nmg_pyramid(h), 4 + 4 * slant, 4 * h / 3,
          { 1, 1, h / 4 } },
    };
    for (const MeasureCase &c : cases) {
        SCOPED_TRACE(c.what);
        NmgForm f;
        std::string msg;
        ASSERT_EQ(f.add(c.t, &msg), 0) << msg;
        Measured m = measure(f);
        EXPECT_NEAR(m.area, c.area, 1e-9);
        EXPECT_NEAR(m.volume, c.volume, 1e-9);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(m.c[k], c.c[k], 1e-9) << "axis " << k;
    }
}

TEST(NmgMeasure, AreaAndVolumeAddToTheCallersValue)
{
    NmgForm f;
    ASSERT_EQ(f.add(nmg_box(0, 0, 0, 1, 1, 1)), 0);
    // Starting at 10 tells adding from overwriting: 10 + 6 for the area and 10 + 1 for the volume.
    double area = 10, vol = 10;
    OBJ[ID_NMG].ft_surf_area(&area, &f.in);
    OBJ[ID_NMG].ft_volume(&vol, &f.in);
    EXPECT_NEAR(area, 16, 1e-12);
    EXPECT_NEAR(vol, 11, 1e-12);
}

TEST(NmgMeasure, EveryShellCountsNotOnlyTheFirst)
{
    /* two boxes in two regions of one model */
    NmgForm a;
    ASSERT_EQ(a.add(nmg_box(0, 0, 0, 1, 1, 1)), 0);
    NmgForm b;
    ASSERT_EQ(b.add(nmg_box(3, 0, 0, 5, 1, 1)), 0);
    nmg_merge_models(a.m(), b.m());
    // The merge hands b's contents to a and uses up b's model, so b must let go of the pointer or
    // its destructor would free the model again.
    b.in.idb_ptr = nullptr;
    ASSERT_EQ(count_regions(a.m()), 2u);
    Measured m = measure(a);
    // The second box measures 2 x 1 x 1, so it adds an area of 10 and a volume of 2, with its
    // centre at x = 4.
    EXPECT_NEAR(m.area, 6 + 10, 1e-9);
    EXPECT_NEAR(m.volume, 3, 1e-9);
    /* (1 x 0.5 + 2 x 4) / 3 */
    EXPECT_NEAR(m.c[0], (0.5 + 8) / 3, 1e-9);
    EXPECT_NEAR(m.c[1], 0.5, 1e-9);
    EXPECT_NEAR(m.c[2], 0.5, 1e-9);
}

TEST(NmgMeasure, OpenAndEmptyModels)
{
    NmgForm empty;
    Measured e = measure(empty);
    EXPECT_EQ(e.area, 0);
    EXPECT_EQ(e.volume, 0);
    EXPECT_EQ(e.c[0], 0);
    EXPECT_EQ(e.c[1], 0);
    EXPECT_EQ(e.c[2], 0);

    /* one square far from the origin: no volume, its area centroid */
    NmgForm sq;
    ASSERT_EQ(sq.adjust({ "V", "{2 0 5} {4 0 5} {4 2 5} {2 2 5}", "F", "{0 1 2 3}" }), 0);
    Measured s = measure(sq);
    EXPECT_NEAR(s.area, 4, 1e-12);
    // The square lies 5 above the origin, so a plain sum of plane distance times area over three
    // would give 5 x 4 / 3. Zero shows that an open shell is left out of the volume.
    EXPECT_EQ(s.volume, 0);
    EXPECT_NEAR(s.c[0], 3, 1e-12);
    EXPECT_NEAR(s.c[1], 1, 1e-12);
    EXPECT_NEAR(s.c[2], 5, 1e-12);

    /* a box with its top missing is open: area only */
    NmgText t = nmg_box(0, 0, 0, 1, 1, 1);
    // Face 1 of nmg_box is the one at z1, the top.
    t.f.erase(t.f.begin() + 1);
    NmgForm open;
    ASSERT_EQ(open.add(t), 0);
    Measured o = measure(open);
    EXPECT_NEAR(o.area, 5, 1e-12);
    EXPECT_EQ(o.volume, 0);
    EXPECT_NEAR(o.c[2], 2.0 / 5, 1e-12); /* four walls at 1/2, the floor at 0 */
}

/* ---- Record, box, tessellation, wireframe ---- */

TEST(NmgRow, DescribeBoxAndRelease)
{
    NmgForm f;
    ASSERT_EQ(f.add(nmg_box(-1, 2, 3, 4, 5, 7)), 0);
    struct ku_vls s;
    ku_vls_init(&s);
    EXPECT_EQ(OBJ[ID_NMG].ft_describe(&s, &f.in, 1, 1.0), 0);
    char want[96];
    // The expected text takes maxindex from the model, since the number depends on how many
    // structures the build made.
    snprintf(want, sizeof want, "n-Manifold Geometry solid (NMG) maxindex=%ld\n",
             (long)f.m()->maxindex);
    EXPECT_STREQ(ku_vls_addr(&s), want);
    ku_vls_free(&s);
    point_t lo, hi;
    EXPECT_EQ(OBJ[ID_NMG].ft_bbox(&f.in, &lo, &hi, nullptr), 0);
    const double wlo[3] = { -1, 2, 3 }, whi[3] = { 4, 5, 7 };
    for (int k = 0; k < 3; k++) {
        // The box may be slightly larger than the solid, by up to 1e-3 on a side, but must never
        // cut into it; the two one-sided checks below hold it to that.
        EXPECT_NEAR(lo[k], wlo[k], 1e-3);
        EXPECT_NEAR(hi[k], whi[k], 1e-3);
        EXPECT_LE(lo[k], wlo[k]);
        EXPECT_GE(hi[k], whi[k]);
    }
    EXPECT_EQ(OBJ[ID_NMG].ft_params(nullptr, &f.in), 0);
    OBJ[ID_NMG].ft_ifree(&f.in);
    EXPECT_EQ(f.in.idb_ptr, nullptr);
    // A second release must accept the null pointer left by the first. The form's destructor
    // depends on this too, as it runs once more at the end of the test.
    OBJ[ID_NMG].ft_ifree(&f.in); /* nothing left to kill */
}

TEST(NmgRow, TessellationHandsEveryShellOverInOneRegion)
{
    NmgForm a, b, c;
    ASSERT_EQ(a.add(nmg_box(0, 0, 0, 1, 1, 1)), 0);
    ASSERT_EQ(b.add(nmg_box(2, 0, 0, 3, 1, 1)), 0);
    ASSERT_EQ(c.add(nmg_l_prism()), 0);
    nmg_merge_models(a.m(), b.m());
    b.in.idb_ptr = nullptr;
    nmg_merge_models(a.m(), c.m());
    c.in.idb_ptr = nullptr;
    // Each merged model keeps its own region, so the source has three regions of one shell each,
    // and tessellation has to gather them.
    ASSERT_EQ(count_regions(a.m()), 3u);
    double vol_before = 0;
    OBJ[ID_NMG].ft_volume(&vol_before, &a.in);

    struct model *dest = nmg_mm();
    struct nmgregion *r = nullptr;
    // The fields depend on each other: 2.5e-7 is the square of the distance 0.0005, and 0.999999
    // is 1 - 1e-6.
    struct kn_tol tol = { KN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999 };
    ASSERT_EQ(OBJ[ID_NMG].ft_tessellate(&r, dest, &a.in, nullptr, &tol), 0);
    // On success the model passes from the internal form to the destination, so the form is left
    // with nothing to free.
    EXPECT_EQ(a.in.idb_ptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_p, dest);
    EXPECT_EQ(count_regions(dest), 1u);
    EXPECT_EQ(ku_list_len(&r->s_hd), 3u);
    /* the shells arrived whole */
    NmgForm d;
    // The form's constructor already made a model, which is killed before its pointer is replaced.
    // From then on d owns dest and frees it, together with the region r points to.
    nmg_km(d.m());
    d.in.idb_ptr = dest;
    double vol_after = 0;
    OBJ[ID_NMG].ft_volume(&vol_after, &d.in);
    EXPECT_NEAR(vol_after, vol_before, 1e-9);
    EXPECT_NEAR(vol_after, 1 + 1 + 3, 1e-9);

    /* a model without a region gives nothing and keeps its model */
    NmgForm e;
    struct model *dest2 = nmg_mm();
    // The address only has to be non-null and is never read through; a slot that failed without
    // writing r would leave it in place.
    r = (struct nmgregion *)&tol; /* must be cleared */
    EXPECT_EQ(OBJ[ID_NMG].ft_tessellate(&r, dest2, &e.in, nullptr, &tol), -1);
    EXPECT_EQ(r, nullptr);
    EXPECT_NE(e.in.idb_ptr, nullptr);
    // After a refusal dest2 still belongs to the test, while e frees the model it kept.
    nmg_km(dest2);
}

typedef std::array<double, 3> P3;
typedef std::pair<P3, P3> Edge3;

// Puts the smaller end first so that direction does not matter: an edge drawn from (1,0,0) to
// (0,0,0) gets the same key as one drawn the other way.
Edge3 edge_key(P3 a, P3 b)
{
    return a < b ? Edge3(a, b) : Edge3(b, a);
}

TEST(NmgRow, WireframeSegmentsAreTheModelsEdges)
{
    NmgForm f;
    ASSERT_EQ(f.add(nmg_square_frame()), 0);
    struct ku_list vhead;
    ku_list_init(&vhead);
    ASSERT_EQ(OBJ[ID_NMG].ft_plot(&vhead, &f.in, nullptr, nullptr, nullptr), 0);
    // A set, because neighbouring faces share an edge and it may be drawn more than once.
    std::set<Edge3> drawn;
    P3 at = { 0, 0, 0 };
    // Stays false until the first command, so a list that opens with a draw fails: there is no
    // point yet to draw from.
    bool pen = false;
    const struct kn_vlist *vp;
    KU_LIST_FOR(vp, const struct kn_vlist, &vhead)
    {
        // A list node holds several commands. The pen position lives outside both loops, so a line
        // may continue from one node into the next.
        for (size_t i = 0; i < vp->nused; i++) {
            P3 p = { vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] };
            if (vp->cmd[i] == KN_VLIST_LINE_DRAW) {
                EXPECT_TRUE(pen);
                // A draw that ends where it began adds no edge, and would otherwise put a key into
                // the set that the model cannot match.
                if (p != at)
                    drawn.insert(edge_key(at, p));
            } else {
                EXPECT_EQ(vp->cmd[i], KN_VLIST_LINE_MOVE);
            }
            pen = true;
            at = p;
        }
    }
    /* the model's edges, from its own records */
    std::set<Edge3> edges;
    struct ku_ptbl tab; /* made by the tabulator */
    nmg_edge_tabulate(&tab, &f.m()->magic, rt_vlfree());
    for (int64_t i = 0; i < tab.end; i++) {
        const struct edge *e = (const struct edge *)tab.buffer[i];
        // An edge's ends come from one of its uses and that use's mate, which start at opposite
        // vertices.
        const fastf_t *a = e->eu_p->vu_p->v_p->vg_p->coord;
        const fastf_t *b = e->eu_p->eumate_p->vu_p->v_p->vg_p->coord;
        edges.insert(edge_key({ a[0], a[1], a[2] }, { b[0], b[1], b[2] }));
    }
    ku_ptbl_free(&tab);
    // Each height has 4 outer and 4 inner edges, and 8 uprights join the two heights: 8 + 8 + 8 =
    // 24. The count keeps the comparison below from passing on two empty sets.
    EXPECT_EQ(edges.size(), 8u * 3);
    EXPECT_EQ(drawn, edges);
    // The nodes go back to the shared free list instead of being freed. Each is unlinked first,
    // since a node can be on only one list at a time.
    while (!ku_list_is_empty(&vhead)) {
        struct ku_list *l = vhead.forw;
        ku_list_dequeue(l);
        ku_list_insert(rt_vlfree(), l);
    }
}

} // namespace
