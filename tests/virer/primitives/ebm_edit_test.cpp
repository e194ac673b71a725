/*
 * ebm_edit_test.cpp: the extruded bitmap's text slots (adjust, get, form,
 * make, describe), its measures against closed forms and a per-face count
 * done here, and its wireframe read back plate by plate.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebm_test_util.h"
#include "ku/vls.h"
#include "plot_test_util.h"
#include "virer/primitives/ebm_plot.h"

namespace {

using ebmt::Bitmap;

// Copies the text out and then frees the string, so v has to go through ku_vls_init again before
// its next use. The tests below do that between calls.
std::string vls_text(struct ku_vls *v)
{
    std::string s(ku_vls_addr(v));
    ku_vls_free(v);
    return s;
}

// Ties the record's life to a scope: a failed ASSERT leaves the test early, and the destructor
// still frees the record.
struct Hand {
    struct rt_db_internal in;
    // With no matrix given the record gets the identity, which the text expected in GetFormAndMake
    // spells out.
    Hand(const Bitmap &b, double d, const fastf_t *mat = nullptr)
    {
        ebmt::wrap(&in, b, d, mat);
    }
    ~Hand()
    {
        rt_db_free_internal(&in);
    }
    struct rt_ebm_internal *rec()
    {
        return ebmt::rec(&in);
    }
};

// Runs one adjust call on a list of letter and value pairs. The log is replaced on each call, so
// one string can serve a whole sequence of calls without old messages leaking into a later check.
int adjust(struct rt_db_internal *ip, std::vector<const char *> argv, std::string *log)
{
    struct ku_vls v;
    ku_vls_init(&v);
    int r = rt_ebm_adjust(&v, ip, (int)argv.size(), argv.data());
    *log = vls_text(&v);
    return r;
}

TEST(EbmEdit, AdjustSetsByLetterAndStopsAtTheFirstError)
{
    Hand h(ebmt::picture({ "#" }), 1.0);
    std::string log;
    // The two lengths sit on either side of the limit: 255 characters are accepted, 256 are
    // refused.
    std::string name255(255, 'a'), name256(256, 'b');
    EXPECT_EQ(adjust(&h.in, { "F", name255.c_str() }, &log), 0);
    EXPECT_EQ(std::string(h.rec()->name), name255);
    EXPECT_EQ(adjust(&h.in, { "F", name256.c_str() }, &log), 1);
    EXPECT_EQ(log, "ERROR: File name too long");
    // A refused name must leave the earlier one whole, not cut short or half overwritten.
    EXPECT_EQ(std::string(h.rec()->name), name255);
    EXPECT_EQ(adjust(&h.in, { "object", name256.c_str() }, &log), 1);
    EXPECT_EQ(log, "ERROR: Object name too long");
    /* the object letter sets the name only: the source stays as it was */
    h.rec()->datasrc = 'f';
    EXPECT_EQ(adjust(&h.in, { "object", "obj" }, &log), 0);
    EXPECT_STREQ(h.rec()->name, "obj");
    EXPECT_EQ(h.rec()->datasrc, 'f');
    h.rec()->datasrc = 'o';

    // Numbers are read as far as they make sense: leading blanks and a sign are taken, and what
    // follows the number is dropped. So " -3x" gives -3 and "2.5e1junk" gives 25. The field n is
    // unsigned, hence the cast before comparing.
    EXPECT_EQ(adjust(&h.in, { "W", "12", "N", " -3x", "H", "2.5e1junk" }, &log), 0);
    EXPECT_EQ(h.rec()->w, 12u);
    EXPECT_EQ((int32_t)h.rec()->n, -3);
    EXPECT_EQ(h.rec()->d, 25.0);
    // Text with no number at its start counts as 0 and is not an error, so both fields lose the
    // values set just above.
    EXPECT_EQ(adjust(&h.in, { "W", "abc", "H", "none" }, &log), 0);
    EXPECT_EQ(h.rec()->w, 0u);
    EXPECT_EQ(h.rec()->d, 0.0);

    EXPECT_EQ(adjust(&h.in, { "M", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15" }, &log), 1);
    EXPECT_EQ(log, "ERROR: incorrect number of coefficients for matrix\n");
    // The second coefficient in the refused list was 2. Finding 0 here shows that a short list
    // changes nothing in the matrix.
    EXPECT_EQ(h.rec()->mat[1], 0.0);
    // Too many numbers are accepted, unlike too few: the first 16 fill the matrix and the 17 is
    // ignored.
    EXPECT_EQ(adjust(&h.in, { "M", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17" }, &log), 0);
    EXPECT_EQ(h.rec()->mat[15], 16.0);

    /* pairs before a bad letter stay applied; a lone last argument is ignored */
    EXPECT_EQ(adjust(&h.in, { "H", "4", "Q", "1", "W", "9" }, &log), 1);
    EXPECT_EQ(log, "ERROR: illegal argument, choices are F, W, N, or H\n");
    EXPECT_EQ(h.rec()->d, 4.0);
    // The W pair comes after the bad letter and is never reached, so w still holds the 0 left by
    // "abc".
    EXPECT_EQ(h.rec()->w, 0u);
    EXPECT_EQ(adjust(&h.in, { "H", "5", "W" }, &log), 0);
    EXPECT_EQ(h.rec()->d, 5.0);
}

TEST(EbmEdit, AChangedSideOrNameLetsTheCellsGo)
{
    /* the grid was sized for the old sides: reading it with new ones would
     * run past it, so the record is left without cells */
    Hand h(ebmt::picture({ "##", "##" }), 1.0);
    std::string log;
    // The width is set to the value it already has, and the depth plays no part in the size of the
    // grid, so the cells stay.
    EXPECT_EQ(adjust(&h.in, { "W", "2", "H", "3" }, &log), 0);
    EXPECT_NE(ebm_grid(h.rec()), nullptr);
    EXPECT_EQ(adjust(&h.in, { "W", "4000" }, &log), 0);
    EXPECT_EQ(ebm_grid(h.rec()), nullptr);
    pt::List l;
    EXPECT_EQ(rt_ebm_plot(&l.head, &h.in, nullptr, nullptr, nullptr), RT_EBM_NO_GRID);
    EXPECT_TRUE(l.cmds().empty());
    Hand g(ebmt::picture({ "#" }), 1.0);
    // "hand" is the name the record already carries. Only a name that differs makes the cells go.
    EXPECT_EQ(adjust(&g.in, { "F", "hand" }, &log), 0);
    EXPECT_NE(ebm_grid(g.rec()), nullptr);
    EXPECT_EQ(adjust(&g.in, { "F", "elsewhere" }, &log), 0);
    EXPECT_EQ(ebm_grid(g.rec()), nullptr);
}

TEST(EbmEdit, GetFormAndMake)
{
    Hand h(ebmt::picture({ "#" }), 0.5);
    // 0.1 has no exact double, so the expected text shows the 25 significant digits that get
    // prints.
    h.rec()->mat[3] = 0.1;
    struct ku_vls v;
    ku_vls_init(&v);
    // The leftover text must be gone from the result: get replaces what the string held and does
    // not append to it.
    ku_vls_strcpy(&v, "old text ");
    EXPECT_EQ(rt_ebm_get(&v, &h.in, nullptr), 0);
    EXPECT_EQ(vls_text(&v), "ebm F hand W 1 N 1 H 0.5 M { 1 0 0 0.1000000000000000055511151 0 1 "
                            "0 0 0 0 1 0 0 0 0 1 }");
    const struct {
        const char *attr;
        const char *text;
        int result;
    } cases[] = {
        { "F", "hand", 0 },
        { "file", "hand", 0 },
        { "W", "1", 0 },
        { "N", "1", 0 },
        { "H", "0.5", 0 },
        { "M", "1 0 0 0.1000000000000000055511151 0 1 0 0 0 0 1 0 0 0 0 1 ", 0 },
        { "O", "ERROR: Unknown attribute, choices are F, W, N, or H\n", 1 },
        { "d", "ERROR: Unknown attribute, choices are F, W, N, or H\n", 1 },
    };
    // The whole word "file" answers like "F". Lower-case "d" is refused although the record has a
    // field of that name, because the depth goes by the letter H. On refusal the error text lands
    // in the same string that would have held the value.
    for (const auto &c : cases) {
        ku_vls_init(&v);
        EXPECT_EQ(rt_ebm_get(&v, &h.in, c.attr), c.result) << c.attr;
        EXPECT_EQ(vls_text(&v), c.text) << c.attr;
    }

    ku_vls_init(&v);
    EXPECT_EQ(rt_ebm_form(&v, &OBJ[ID_EBM]), 0);
    EXPECT_EQ(vls_text(&v), "F %s W %d N %d H %f M { %f %f %f %f %f %f %f %f %f %f %f %f %f %f "
                            "%f %f }");

    struct rt_db_internal in;
    rt_db_internal_init(&in);
    rt_ebm_make(&OBJ[ID_EBM], &in);
    ASSERT_EQ(in.idb_type, ID_EBM);
    const struct rt_ebm_internal *eip = ebmt::rec(&in);
    EXPECT_EQ(eip->magic, RT_EBM_INTERNAL_MAGIC);
    EXPECT_EQ(eip->d, 1.0);
    EXPECT_EQ(eip->datasrc, 'f');
    EXPECT_EQ(eip->w, 0u);
    EXPECT_STREQ(eip->name, "");
    EXPECT_EQ(kn_mat_is_identity(eip->mat), 1);
    EXPECT_EQ(rt_ebm_params(nullptr, &in), 0);
    rt_db_free_internal(&in);

    rt_db_internal_init(&in);
    std::string msg;
    dbi_log log;
    // The table entry passed in must be the one for the type that make stores in the record. The
    // sphere's entry does not match it, so the assertion fires.
    EXPECT_TRUE(kt::raises_fatal([&] { rt_ebm_make(&OBJ[ID_SPH], &in); }, &msg));
    EXPECT_EQ(msg, "KU_ASSERT failure\n");
    EXPECT_TRUE(log.has("KU_ASSERT(&OBJ[intern->idb_type] == ftp), failed")) << log.text;
}

TEST(EbmEdit, Describe)
{
    // This depth and mat[0] below are a hair off 3 and 2, and describe is expected to print them
    // as plain 3 and 2.
    Hand h(ebmt::picture({ "#" }), 3.0 + 1e-8);
    snprintf(h.rec()->name, sizeof(h.rec()->name), "bits.pix");
    h.rec()->mat[0] = 2.0 - 1e-9;
    h.rec()->mat[3] = 0.25;
    struct ku_vls v;
    ku_vls_init(&v);
    EXPECT_EQ(rt_ebm_describe(&v, &h.in, 0, 1.0), 0);
    EXPECT_EQ(vls_text(&v), "extruded bitmap (EBM)\n\t");
    ku_vls_init(&v);
    EXPECT_EQ(rt_ebm_describe(&v, &h.in, 1, 1.0), 0);
    EXPECT_EQ(vls_text(&v), "extruded bitmap (EBM)\n\t  file=\"bits.pix\" w=1 n=1 depth=3\n"
                            "   mat=2, 0, 0, 0.25, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1\n");
    /* the depth is a length, the matrix is not */
    ku_vls_init(&v);
    EXPECT_EQ(rt_ebm_describe(&v, &h.in, 1, 0.5), 0);
    EXPECT_NE(vls_text(&v).find("depth=1.5\n   mat=2, 0, 0, 0.25,"), std::string::npos);
}

/* ---- measures ---- */

/* The boundary area counted face by face for an axis-aligned scale
 * (sx, sy, sz) of the cells. */
double area_by_faces(const Bitmap &b, double d, double sx, double sy, double sz)
{
    double a = 0;
    // Signed counters let x - 1 and y - 1 become -1 at the border. The count relies on at()
    // reading cells outside the bitmap as empty, so that border walls are included.
    for (long y = 0; y < (long)b.n; y++)
        for (long x = 0; x < (long)b.w; x++) {
            if (!b.at(x, y))
                continue;
            a += 2 * sx * sy;
            // A side wall counts only where the neighbour is empty. Walls facing X measure sy by d
            // * sz, those facing Y sx by d * sz.
            a += (!b.at(x + 1, y) + !b.at(x - 1, y)) * sy * d * sz;
            a += (!b.at(x, y + 1) + !b.at(x, y - 1)) * sx * d * sz;
        }
    return a;
}

TEST(EbmMeasure, OneCellAndTwoCells)
{
    Hand one(ebmt::picture({ "#" }), 3.0);
    fastf_t area = 0;
    rt_ebm_surf_area(&area, &one.in);
    // Two bases of area 1 and four sides of 1 by 3: 2 + 12 = 14.
    EXPECT_DOUBLE_EQ(area, 14.0);
    point_t c, lo, hi;
    rt_ebm_centroid(&c, &one.in);
    EXPECT_DOUBLE_EQ(c[0], 0.5);
    EXPECT_DOUBLE_EQ(c[1], 0.5);
    EXPECT_DOUBLE_EQ(c[2], 1.5);
    // The box starts inside out, so the first real point moves both bounds.
    KN_VSETALL(lo, INFINITY);
    KN_VSETALL(hi, -INFINITY);
    EXPECT_EQ(rt_ebm_bbox(&one.in, &lo, &hi, nullptr), 0);
    EXPECT_EQ(lo[0], 0.0);
    EXPECT_EQ(lo[2], 0.0);
    EXPECT_EQ(hi[0], 1.0);
    EXPECT_EQ(hi[1], 1.0);
    EXPECT_EQ(hi[2], 3.0);

    Hand two(ebmt::picture({ "##" }), 3.0);
    rt_ebm_surf_area(&area, &two.in);
    // Bases 2 * 2 = 4, and a perimeter of 6 times depth 3 gives 18, in total 22. Counting the
    // shared wall would give 28.
    EXPECT_DOUBLE_EQ(area, 22.0);
    rt_ebm_centroid(&c, &two.in);
    EXPECT_DOUBLE_EQ(c[0], 1.0);
}

TEST(EbmMeasure, AreaAgainstAFaceCountUnderScaleAndRotation)
{
    uint64_t s = 7;
    for (int k = 0; k < 20; k++) {
        Bitmap b = ebmt::random_bitmap(&s, 1 + k % 9, 1 + (k * 7) % 11, 0.5);
        /* scale (2, 3, 4), then a rotation about Z, then a move */
        double ang = 0.3 * k, cs = cos(ang), sn = sin(ang);
        // The columns have lengths 2, 3 and 4 and stay perpendicular, so each face remains a
        // rectangle. Rotation and move leave areas alone, which is why area_by_faces needs just
        // the three scales.
        mat_t m = { 2 * cs, -3 * sn, 0, 5, 2 * sn, 3 * cs, 0, -1, 0, 0, 4, 2, 0, 0, 0, 1 };
        Hand h(b, 1.5, m);
        // A negative start value makes the check fail if the output is never written.
        fastf_t area = -5;
        rt_ebm_surf_area(&area, &h.in);
        EXPECT_NEAR(area, area_by_faces(b, 1.5, 2, 3, 4), 1e-9 * (1 + area)) << k;
    }
}

TEST(EbmMeasure, CentroidCountsEveryNonZeroCell)
{
    /* 255s are solid cells like 1s */
    Hand h(ebmt::picture({ "#.", "##" }, 255), 2.0);
    point_t c = { 9, 9, 9 };
    rt_ebm_centroid(&c, &h.in);
    // The solid cells have X centres 0.5, 1.5 and 0.5, whose mean is 2.5 / 3 = 0.5 + 1 / 3.
    // Weighting by cell value or skipping the 255s would miss it.
    EXPECT_DOUBLE_EQ(c[0], 0.5 + 1.0 / 3);
    EXPECT_DOUBLE_EQ(c[1], 0.5 + 1.0 / 3);
    EXPECT_DOUBLE_EQ(c[2], 1.0);
    /* a move of 100 along X carries it along */
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(mat_t));
    m[3] = 100;
    Hand moved(ebmt::picture({ "#.", "##" }, 255), 2.0, m);
    point_t c2;
    rt_ebm_centroid(&c2, &moved.in);
    EXPECT_DOUBLE_EQ(c2[0], c[0] + 100);
    EXPECT_DOUBLE_EQ(c2[1], c[1]);
    /* no solid cell: the output is left alone */
    Hand empty(ebmt::picture({ "..", ".." }), 2.0);
    point_t c3 = { 7, 8, 9 };
    rt_ebm_centroid(&c3, &empty.in);
    EXPECT_EQ(c3[0], 7);
    EXPECT_EQ(c3[2], 9);
}

TEST(EbmMeasure, SingularMatrixAndMissingCells)
{
    mat_t z;
    memcpy(z, kn_mat_identity, sizeof(mat_t));
    z[0] = z[5] = z[10] = 0;
    Hand h(ebmt::picture({ "#" }), 1.0, z);
    fastf_t area = 0;
    rt_ebm_surf_area(&area, &h.in);
    // A singular matrix is reported as an area of -1, whereas the record without cells below
    // leaves the output untouched.
    EXPECT_EQ(area, -1);
    // Null arguments must simply be survived; there is no result to compare.
    rt_ebm_surf_area(nullptr, &h.in);
    rt_ebm_surf_area(&area, nullptr);

    struct rt_db_internal in;
    rt_db_internal_init(&in);
    rt_ebm_make(&OBJ[ID_EBM], &in);
    area = 42;
    point_t c = { 1, 2, 3 };
    rt_ebm_surf_area(&area, &in);
    rt_ebm_centroid(&c, &in);
    EXPECT_EQ(area, 42);
    EXPECT_EQ(c[0], 1);
    pt::List l;
    EXPECT_EQ(rt_ebm_plot(&l.head, &in, nullptr, nullptr, nullptr), RT_EBM_NO_GRID);
    rt_db_free_internal(&in);
}

/* ---- wireframe ---- */

struct Plate {
    // The two ends of a wall's footprint on the base. Heights are left out because plates() checks
    // that they run from 0 to d.
    double x1, y1, x2, y2;
};

/* The plates of a plot with the identity matrix and depth d, each checked
 * to be the closed outline of a wall. */
std::vector<Plate> plates(struct rt_db_internal *ip, double d)
{
    pt::List l;
    EXPECT_EQ(rt_ebm_plot(&l.head, ip, nullptr, nullptr, nullptr), 0);
    std::vector<pt::Cmd> c = l.cmds();
    std::vector<Plate> out;
    EXPECT_EQ(c.size() % 5, 0u);
    // EXPECT does not stop the function, so the i + 4 bound keeps an incomplete last group from
    // being read past the end.
    for (size_t i = 0; i + 4 < c.size(); i += 5) {
        EXPECT_EQ(c[i].cmd, KN_VLIST_LINE_MOVE);
        for (int k = 1; k < 5; k++)
            EXPECT_EQ(c[i + k].cmd, KN_VLIST_LINE_DRAW);
        // Points 0 and 2 are opposite corners of the outline, so together they give both ends of
        // the footprint.
        Plate p = { c[i].p[0], c[i].p[1], c[i + 2].p[0], c[i + 2].p[1] };
        const double want[5][3] = { { p.x1, p.y1, 0 },
                                    { p.x1, p.y1, d },
                                    { p.x2, p.y2, d },
                                    { p.x2, p.y2, 0 },
                                    { p.x1, p.y1, 0 } };
        for (int k = 0; k < 5; k++)
            for (int j = 0; j < 3; j++)
                EXPECT_EQ(c[i + k].p[j], want[k][j]);
        out.push_back(p);
    }
    return out;
}

TEST(EbmPlot, OneCellTwoCellsAndARing)
{
    Hand one(ebmt::picture({ "#" }), 3.0);
    std::vector<Plate> p = plates(&one.in, 3.0);
    ASSERT_EQ(p.size(), 4u);
    /* vertical lines x = 0 and 1 first, then horizontal lines y = 0 and 1 */
    EXPECT_TRUE(p[0].x1 == 0 && p[0].y1 == 0 && p[0].x2 == 0 && p[0].y2 == 1);
    EXPECT_TRUE(p[1].x1 == 1 && p[1].y1 == 0 && p[1].x2 == 1 && p[1].y2 == 1);
    EXPECT_TRUE(p[2].x1 == 0 && p[2].y1 == 0 && p[2].x2 == 1 && p[2].y2 == 0);
    EXPECT_TRUE(p[3].x1 == 0 && p[3].y1 == 1 && p[3].x2 == 1 && p[3].y2 == 1);

    Hand two(ebmt::picture({ "##" }), 1.0);
    p = plates(&two.in, 1.0);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].x1, 0);
    EXPECT_EQ(p[1].x1, 2); /* none between the cells */
    // Walls of neighbouring cells on one line are joined, giving a single plate of length 2.
    EXPECT_EQ(p[2].x2 - p[2].x1, 2);
    EXPECT_EQ(p[3].x2 - p[3].x1, 2);

    /* a wall that changes sides along its line stays one plate */
    Hand zig(ebmt::picture({ ".#", "#." }), 1.0);
    p = plates(&zig.in, 1.0);
    // Three vertical and three horizontal plates. On x = 1 the solid cell is left of the line in
    // row 0 and right of it in row 1, yet the wall runs unbroken from 0 to 2.
    ASSERT_EQ(p.size(), 6u);
    EXPECT_TRUE(p[1].x1 == 1 && p[1].y1 == 0 && p[1].y2 == 2);

    Hand ring(ebmt::picture({ "###", "#.#", "###" }, 255), 1.0);
    // Four plates for the outer sides and four for the hole.
    EXPECT_EQ(plates(&ring.in, 1.0).size(), 8u);
}

TEST(EbmPlot, PlatesGoThroughTheMatrix)
{
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(mat_t));
    m[3] = 10;
    // The last matrix element divides the result, so 0.5 doubles the coordinates after the move.
    m[15] = 0.5;
    Hand h(ebmt::picture({ "#" }), 2.0, m);
    pt::List l;
    ASSERT_EQ(rt_ebm_plot(&l.head, &h.in, nullptr, nullptr, nullptr), 0);
    std::vector<pt::Cmd> c = l.cmds();
    ASSERT_EQ(c.size(), 20u);
    // Point 0 is (0 + 10) / 0.5 = 20, and the top of the first plate is 2 / 0.5 = 4. Index 7 is
    // the third point of the second plate, on x = 1: (1 + 10) / 0.5 = 22.
    EXPECT_DOUBLE_EQ(c[0].p[0], 20.0);
    EXPECT_DOUBLE_EQ(c[1].p[2], 4.0);
    EXPECT_DOUBLE_EQ(c[7].p[0], 22.0);
}

} // namespace
