/* Face drawings as plot3 commands, checked byte by byte. */
#include <cstdio>
#include <algorithm>
#include <set>
#include <string>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "plot_support.h"
#include "voziva/nmg_plot.h"

namespace {

/* Everything written to a temporary stream by fn. */
template <class F> std::string plotted(F &&fn)
{
    // tmpfile opens the stream for binary update, so plot bytes that look like line ends come back
    // unchanged. The rewind between fn's writes and the first fgetc is required: C forbids going
    // from output to input on one stream without a flush or a positioning call.
    FILE *fp = tmpfile();
    fn(fp);
    std::string out;
    rewind(fp);
    // An int, not a char: a data byte of 255, as in the white colour commands, must stay distinct
    // from EOF.
    int c;
    while ((c = fgetc(fp)) != EOF)
        out.push_back((char)c);
    fclose(fp);
    return out;
}

/* A plot3 command of three big-endian doubles. */
std::string cmd3(char letter, double x, double y, double z)
{
    std::string s(1, letter);
    for (double d : { x, y, z }) {
        uint64_t bits;
        memcpy(&bits, &d, 8);
        for (int i = 7; i >= 0; i--)
            s.push_back((char)(bits >> (8 * i)));
    }
    return s;
}

} // namespace

class Plot : public NmgModel {};

// Draws one triangle and sorts the strokes by colour, since colour alone tells edges, vertex dots
// and the three kinds of edgeuse line apart. The edges are then compared, in order, with points
// worked out from the model.
TEST_F(Plot, FaceLoopsAsDecoratedEdgesOnce)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *fu = nf::face(s, v, { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 2, 0 } }, &tol);
    if (fu->orientation != OT_SAME)
        fu = fu->fumate_p;
    // One mark byte per model index, with + 1 to leave room for index maxindex itself. The marks
    // outlive the call, so the same table must be passed again for the repeat below to come out
    // empty.
    std::vector<char> tab((size_t)m->maxindex + 1, 0);
    std::string got = plotted([&](FILE *fp) { nmg_pl_fu(fp, fu, tab.data(), 1, 2, 3, nullptr); });
    std::string bad;
    std::vector<pt::Stroke> st = pt::strokes_of(got, &bad);
    EXPECT_EQ(bad, "");
    /* each edge's middle 80 %, end towards start, in the given colour;
     * each vertex a white dot; each edgeuse's line, radial tick and
     * successor tick in the colours of an outward use of an outer loop */
    std::vector<pt::Stroke> edges, dots;
    size_t deco = 0, radial = 0, succ = 0;
    for (const pt::Stroke &x : st) {
        if (x.r == 1 && x.g == 2 && x.b == 3)
            edges.push_back(x);
        else if (x.r == 255 && x.g == 255 && x.b == 255)
            dots.push_back(x);
        else if (x.r == 75 && x.g == 250 && x.b == 75)
            deco++;
        else if (x.r == 75 && x.g == 230 && x.b == 75)
            radial++;
        else if (x.r == 37 && x.g == 125 && x.b == 37)
            succ++;
        else
            ADD_FAILURE() << "unexpected colour " << x.r << " " << x.g << " " << x.b;
    }
    // Three edgeuses, one line of each kind, and a move and a draw per line: 3 x 2 = 6.
    EXPECT_EQ(deco, 6u);
    EXPECT_EQ(radial, 6u);
    EXPECT_EQ(succ, 6u);
    std::vector<pt::Stroke> want_edges, want_dots;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
    {
        // The edge is drawn along its own first use, which may run against the loop's use, so the
        // ends come from e and not from eu.
        const struct edgeuse *e = eu->e_p->eu_p;
        const double *a = e->vu_p->v_p->vg_p->coord, *b = e->eumate_p->vu_p->v_p->vg_p->coord;
        // t runs from a to b: for a = (0,0,0) and b = (1,0,0) the pen moves to x = 0.9 and draws
        // back to x = 0.1.
        auto mix = [&](double t, char op) {
            return pt::Stroke{ 1, 2, 3, op, a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]),
                               a[2] + t * (b[2] - a[2]) };
        };
        want_edges.push_back(mix(0.9, 'O'));
        want_edges.push_back(mix(0.1, 'Q'));
    }
    EXPECT_EQ(edges, want_edges);
    // The set drops order and duplicates. Six strokes are three dots, so three distinct points
    // mean that no vertex was drawn twice.
    std::set<std::vector<double>> dot_points;
    for (size_t i = 0; i + 1 < dots.size(); i += 2) {
        EXPECT_EQ(dots[i].op, 'O');
        EXPECT_EQ(dots[i + 1].op, 'Q');
        EXPECT_EQ(dots[i].x, dots[i + 1].x);
        dot_points.insert({ dots[i].x, dots[i].y, dots[i].z });
    }
    EXPECT_EQ(dots.size(), 6u);
    EXPECT_EQ(dot_points, (std::set<std::vector<double>>{ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 2, 0 } }));
    /* marked: a second call draws nothing */
    EXPECT_EQ(plotted([&](FILE *fp) { nmg_pl_fu(fp, fu, tab.data(), 1, 2, 3, nullptr); }), "");
    /* without its debug bit the two-face file is not made */
    nmg_pl_2fu("never%d.plot3", fu, fu, 1, nullptr);
    FILE *f = fopen("never1.plot3", "rb");
    EXPECT_EQ(f, nullptr);
    if (f)
        fclose(f);
}

/* Direct plot3 commands of a vertex, an edge and an edgeuse. */
TEST_F(Plot, VertexEdgeAndEdgeuseCommands)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *fu = nf::face(s, v, { { 0, 0, 0 }, { 2, 0, 0 }, { 0, 2, 0 } }, &tol);
    if (fu->orientation != OT_SAME)
        fu = fu->fumate_p;
    // nmg_debug is global, so it is put back before the next drawing, whose expected output has no
    // label.
    uint32_t keep = nmg_debug;
    std::vector<char> tab((size_t)m->maxindex + 1, 0);
    nmg_debug = 0x4000; /* coordinate labels */
    std::string got = plotted([&](FILE *fp) { nmg_pl_v(fp, v[1], tab.data()); });
    nmg_debug = keep;
    EXPECT_EQ(got, pt::color(255, 255, 255) + pt::cmd3('O', 2, 0, 0) + "t2 0 0\n" +
                       pt::cmd3('X', 2, 0, 0));
    EXPECT_EQ(plotted([&](FILE *fp) { nmg_pl_v(fp, v[1], tab.data()); }), "");

    // Without this, v[1] would still count as marked and its point could be missing from the four
    // strokes expected below.
    std::fill(tab.begin(), tab.end(), 0);
    const struct edgeuse *eu =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd);
    const struct edgeuse *e = eu->e_p->eu_p;
    const double *a = e->vu_p->v_p->vg_p->coord, *b = e->eumate_p->vu_p->v_p->vg_p->coord;
    std::string edge = plotted([&](FILE *fp) { nmg_pl_e(fp, eu->e_p, tab.data(), 1, 2, 3); });
    std::vector<pt::Stroke> st = pt::strokes_of(edge);
    ASSERT_EQ(st.size(), 2u + 2u); /* the line, then one point per vertex */
    // Here 5 % is cut from either end, where the face drawing cuts 10 %: along an edge from x = 0
    // to x = 2 the strokes lie at 1.9 and 0.1.
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR((&st[0].x)[k], a[k] + 0.95 * (b[k] - a[k]), 1e-15);
        EXPECT_NEAR((&st[1].x)[k], a[k] + 0.05 * (b[k] - a[k]), 1e-15);
    }
    EXPECT_EQ(st[0].r, 1);
    EXPECT_EQ(st[2].op, 'X');

    /* an outward use: the colour's red raised by 50, one byte, wrapping */
    std::fill(tab.begin(), tab.end(), 0);
    std::string use = plotted([&](FILE *fp) { nmg_pl_eu(fp, eu, tab.data(), 250, 30, 40); });
    std::vector<pt::Stroke> us = pt::strokes_of(use);
    // Four strokes as for the edge alone, then three lines of two strokes, so the lines start at
    // 4, 6 and 8.
    ASSERT_EQ(us.size(), 4u + 6u);
    // 250 + 50 = 300 wraps to 300 - 256 = 44, while green and blue pass through. The second line
    // has that colour with green lowered by 20.
    EXPECT_EQ((std::vector<int>{ us[4].r, us[4].g, us[4].b }), (std::vector<int>{ 44, 30, 40 }));
    EXPECT_EQ((std::vector<int>{ us[6].r, us[6].g, us[6].b }), (std::vector<int>{ 44, 10, 40 }));
    EXPECT_EQ((std::vector<int>{ us[8].r, us[8].g, us[8].b }), (std::vector<int>{ 0, 100, 0 }));
}
