/* Models drawn into vector lists, decoded and checked against an
 * independent walk of the model. */
#include "kt_fatal.h"
#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "nmg_rich.h"
#include "plot_support.h"
#include "voziva/nmg_plot.h"

using pt::Cmd;

namespace {

// The point stored with a command is not always a position: PSTART and PVNORM carry a normal. PEND
// carries the loop's first corner again, which closes the polygon.
enum { MOVE = 0, DRAW = 1, PSTART = 2, PMOVE = 3, PDRAW = 4, PEND = 5, PVNORM = 6 };

Cmd cmd(int c, const double *p)
{
    return { c, p[0], p[1], p[2] };
}

/* The start points of a loop's edgeuses in list order. */
std::vector<const double *> corners(const struct loopuse *lu)
{
    std::vector<const double *> out;
    const struct edgeuse *eu;
    // The pointers lead into the live vertex geometry, so they follow later changes to it. The
    // children are read as edgeuses with coordinates; a loop on a single vertex must be sorted out
    // by the caller first.
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    out.push_back(eu->vu_p->v_p->vg_p->coord);
    return out;
}

} // namespace

// make_triangle must run before same() or loop(), because tri is null until then. Tests that draw
// several cases use a local pt::Lists, since drawing into ls appends to what is already there.
class PlotVlist : public NmgShellModel {
  protected:
    pt::Lists ls;
    // Whichever use the maker returned, not necessarily the outward one; same() picks that.
    struct faceuse *tri = nullptr;
    std::vector<struct vertex *> v = std::vector<struct vertex *>(3, nullptr);

    void make_triangle()
    {
        tri = nf::face(s, v, { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 2, 0 } }, &tol);
        /* the maker leaves the lone vertex; drawing it would add two commands */
        if (s->vu_p)
            nmg_kvu(s->vu_p);
    }
    // Reads the orientation at the time of the call, so a test that overwrites orientations
    // changes the answer. If tri is not OT_SAME the mate is returned without a look at its own
    // orientation.
    struct faceuse *same() const
    {
        return tri->orientation == OT_SAME ? tri : tri->fumate_p;
    }
    const struct loopuse *loop() const
    {
        return NMG_LIST_FIRST(struct loopuse, &same()->lu_hd);
    }
};

TEST_F(PlotVlist, TriangleLoopInEachStyle)
{
    make_triangle();
    const struct loopuse *lu = loop();
    std::vector<const double *> c = corners(lu);
    ASSERT_EQ(c.size(), 3u);
    /* vertex normals on every use of the outward loop */
    double nv[3][3] = { { 0, 0, 1 }, { 0.6, 0, 0.8 }, { 0, 0.6, 0.8 } };
    // This walk has the same order as corners(), so nv[i] belongs to the vertex at c[i] in the
    // tables below.
    int k = 0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    nmg_vertexuse_nv(eu->vu_p, nv[k++]);
    const double n[3] = { 0, 0, 1 };
    // Either style returns to c[0]: lines with a fourth command, DRAW, and polygons with PEND.
    // With vertex normals a PVNORM precedes each corner, the closing one included, so nv[0]
    // appears twice and 5 commands become 1 + 4 x 2 = 9.
    struct Case {
        int flags;
        std::vector<Cmd> want;
    } cases[] = {
        { 0, { cmd(MOVE, c[0]), cmd(DRAW, c[1]), cmd(DRAW, c[2]), cmd(DRAW, c[0]) } },
        { NMG_DRAW_POLYGONS,
          { cmd(PSTART, n), cmd(PMOVE, c[0]), cmd(PDRAW, c[1]), cmd(PDRAW, c[2]), cmd(PEND, c[0]) } },
        { NMG_DRAW_POLYGONS | NMG_DRAW_VERTEX_NORMALS,
          { cmd(PSTART, n), cmd(PVNORM, nv[0]), cmd(PMOVE, c[0]), cmd(PVNORM, nv[1]), cmd(PDRAW, c[1]),
            cmd(PVNORM, nv[2]), cmd(PDRAW, c[2]), cmd(PVNORM, nv[0]), cmd(PEND, c[0]) } },
        /* vertex normals only count in polygon style */
        { NMG_DRAW_VERTEX_NORMALS,
          { cmd(MOVE, c[0]), cmd(DRAW, c[1]), cmd(DRAW, c[2]), cmd(DRAW, c[0]) } },
    };
    for (const Case &cs : cases) {
        // A new list per case, so that each comparison starts from an empty one.
        pt::Lists out;
        nmg_lu_to_vlist(&out.head, lu, cs.flags, n, &out.free_hd);
        EXPECT_EQ(out.cmds(), cs.want) << "flags " << cs.flags;
    }
}

TEST_F(PlotVlist, NormalLinesFromTheCentroid)
{
    make_triangle();
    const struct loopuse *lu = loop();
    std::vector<const double *> c = corners(lu);
    double nv[3] = { 0, 0.6, 0.8 };
    // One use alone gets a normal, and not the first, so the test shows that uses without one are
    // passed over.
    const struct edgeuse *second = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
    second = (const struct edgeuse *)second->l.forw;
    nmg_vertexuse_nv(second->vu_p, nv);
    const double n[3] = { 0, 0, 1 };
    nmg_lu_to_vlist(&ls.head, lu, NMG_DRAW_NORMALS, n, &ls.free_hd);
    /* centroid of (0,0) (1,0) (0,2) is (1/3, 2/3); f is half its distance
     * from the first counted corner */
    double cx = (c[0][0] + c[1][0] + c[2][0]) / 3, cy = (c[0][1] + c[1][1] + c[2][1]) / 3;
    // Taken from c[0] rather than written as a number, because the loop may start at any corner:
    // from (0,0) f is about 0.373, from (1,0) about 0.471.
    double f = 0.5 * std::sqrt((c[0][0] - cx) * (c[0][0] - cx) + (c[0][1] - cy) * (c[0][1] - cy));
    std::vector<Cmd> got = ls.cmds();
    // Four commands for the outline, two for the face normal and two for the one vertex normal.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[4].cmd, MOVE);
    EXPECT_NEAR(got[4].x, 1.0 / 3, 1e-15);
    EXPECT_NEAR(got[4].y, 2.0 / 3, 1e-15);
    EXPECT_EQ(got[5].cmd, DRAW);
    EXPECT_NEAR(got[5].z, f, 1e-15);
    const double *p = second->vu_p->v_p->vg_p->coord;
    // The vertex normal starts on the vertex itself and has length f, as (0, 0.6, 0.8) is a unit
    // vector.
    EXPECT_EQ(got[6], cmd(MOVE, p));
    EXPECT_EQ(got[7].cmd, DRAW);
    EXPECT_NEAR(got[7].y, p[1] + 0.6 * f, 1e-15);
    EXPECT_NEAR(got[7].z, p[2] + 0.8 * f, 1e-15);
}

TEST_F(PlotVlist, ShellDrawsOutwardFacesWireLoopsEdgesAndLoneVertex)
{
    make_triangle();
    /* wire edges (drawn once per use) and wire loops of edges and of a
     * vertex (lines in every style, never normals) */
    rich::wires(s);
    check("after the wires");

    nmg_s_to_vlist(&ls.head, s, NMG_DRAW_POLYGONS | NMG_DRAW_NORMALS, &ls.free_hd);
    std::vector<Cmd> got = ls.cmds();

    /* independent walk: polygon face (5, and 2 for its normal line), wire
     * loop lines (4), wire edge twice (4) */
    std::vector<Cmd> want;
    std::vector<const double *> c = corners(loop());
    // The plane is stored once for the face, and flip tells that its normal points against the
    // OT_SAME side. The copy is negated, so the model stays as it was.
    double n[3] = { same()->f_p->g.plane_p->N[0], same()->f_p->g.plane_p->N[1],
                    same()->f_p->g.plane_p->N[2] };
    if (same()->f_p->flip)
        for (double &x : n)
            x = -x;
    want = { cmd(PSTART, n), cmd(PMOVE, c[0]), cmd(PDRAW, c[1]), cmd(PDRAW, c[2]), cmd(PEND, c[0]) };
    // An ASSERT, because the iterators begin() + 5 and begin() + 7 below need at least seven
    // commands.
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(std::vector<Cmd>(got.begin(), got.begin() + 5), want);
    // Just the kind of the two normal commands is checked here; their place and length are covered
    // by the centroid test.
    EXPECT_EQ(got[5].cmd, MOVE);
    EXPECT_EQ(got[6].cmd, DRAW);
    want.clear();
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd)
    {
        // A loop on a single vertex has a vertexuse as its child and no edgeuses to walk. It comes
        // out as a line of zero length.
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
            const double *p = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p->vg_p->coord;
            want.push_back(cmd(MOVE, p));
            want.push_back(cmd(DRAW, p));
            continue;
        }
        std::vector<const double *> w = corners(lu);
        want.push_back(cmd(MOVE, w[0]));
        for (size_t i = 1; i < w.size(); i++)
            want.push_back(cmd(DRAW, w[i]));
        want.push_back(cmd(DRAW, w[0]));
    }
    const struct edgeuse *eu;
    // The shell's list holds both uses of a wire edge, so one edge gives MOVE a, DRAW b and then
    // MOVE b, DRAW a. This part must follow the loops, as the comparison is ordered.
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
    {
        want.push_back(cmd(MOVE, eu->vu_p->v_p->vg_p->coord));
        want.push_back(cmd(DRAW, eu->eumate_p->vu_p->v_p->vg_p->coord));
    }
    EXPECT_EQ(std::vector<Cmd>(got.begin() + 7, got.end()), want);

    /* a lone vertex alone: a zero-length line */
    pt::Lists lone;
    // A shell in a new region still has its lone vertex, which make_triangle removed from s.
    struct shell *s2 = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    at(s2->vu_p->v_p, 3, 4, 5);
    nmg_s_to_vlist(&lone.head, s2, 0, &lone.free_hd);
    double p[3] = { 3, 4, 5 };
    EXPECT_EQ(lone.cmds(), (std::vector<Cmd>{ cmd(MOVE, p), cmd(DRAW, p) }));
}

// Overwrites the orientations of both uses by hand and counts commands. A drawn use gives four,
// one move and three draws, so two OT_SAME uses give 8 and a face without one gives 0.
TEST_F(PlotVlist, OnlyOtSameFaceusesAreDrawn)
{
    make_triangle();
    struct Case {
        int a, b; /* orientations of the two uses */
        size_t want;
    } cases[] = {
        { OT_SAME, OT_OPPOSITE, 4 },
        { OT_OPPOSITE, OT_SAME, 4 },
        { OT_UNSPEC, OT_OPPOSITE, 0 },
        { OT_UNSPEC, OT_UNSPEC, 0 },
        { OT_SAME, OT_SAME, 8 },
    };
    // Both values are kept, since the last case leaves the two uses with equal orientations.
    int keep[2] = { tri->orientation, tri->fumate_p->orientation };
    for (const Case &c : cases) {
        tri->orientation = c.a;
        tri->fumate_p->orientation = c.b;
        pt::Lists out;
        nmg_m_to_vlist(&out.head, m, 0, &out.free_hd);
        EXPECT_EQ(out.cmds().size(), c.want) << c.a << " " << c.b;
    }
    tri->orientation = keep[0];
    tri->fumate_p->orientation = keep[1];
}

TEST_F(PlotVlist, VerticesWithoutCoordinatesYieldNothing)
{
    /* a face whose vertices never get coordinates */
    std::vector<struct vertex *> w(3, nullptr);
    // The slots point at null vertices, so nmg_cmface makes the vertices itself and they have no
    // coordinates.
    std::vector<struct vertex **> pv = { &w[0], &w[1], &w[2] };
    struct faceuse *fu = nmg_cmface(s, pv.data(), 3);
    const double n[3] = { 0, 0, 1 };
    nmg_lu_to_vlist(&ls.head, NMG_LIST_FIRST(struct loopuse, &fu->lu_hd), NMG_DRAW_POLYGONS, n,
                    &ls.free_hd);
    // Not even PSTART may appear: a polygon start without its end would leave a broken list.
    EXPECT_TRUE(ls.cmds().empty());
    /* a wire edge with an end missing is reported and skipped */
    struct edgeuse *we = nmg_me(nullptr, nullptr, s);
    // One end gets coordinates and the other does not. Both uses of the edge are in the list, and
    // each lacks one of its two points, hence the same message twice.
    at(we->vu_p->v_p, 1, 1, 1);
    kt::LogCapture log;
    nmg_eu_to_vlist(&ls.head, &s->eu_hd, &ls.free_hd);
    EXPECT_TRUE(ls.cmds().empty());
    EXPECT_EQ(log.text, "nmg_eu_to_vlist() no vg or mate?\nnmg_eu_to_vlist() no vg or mate?\n");
    /* nor does a lone vertex without them */
    nmg_vu_to_vlist(&ls.head, s->vu_p ? s->vu_p : we->vu_p, &ls.free_hd);
    // The lone vertex of the shell has no coordinates and yields nothing. If the shell has none,
    // the vertex drawn is the wire edge's start at (1,1,1), which yields a move and a draw.
    EXPECT_EQ(ls.cmds().size(), s->vu_p ? 0u : 2u);
}

TEST_F(PlotVlist, ThirtySixthCommandOpensASecondChunk)
{
    make_triangle();
    const double n[3] = { 0, 0, 1 };
    for (int i = 0; i < 8; i++)
        nmg_lu_to_vlist(&ls.head, loop(), 0, n, &ls.free_hd);
    // Eight loops of four commands make 32, which still fit the first chunk. The pointer is taken
    // now to show that this chunk stays in place when a second one follows.
    const struct kn_vlist *first = (const struct kn_vlist *)ls.head.forw;
    EXPECT_EQ(pt::chunks_of(&ls.head), 1u);
    nmg_lu_to_vlist(&ls.head, loop(), 0, n, &ls.free_hd); /* commands 33 to 36 */
    ASSERT_EQ(pt::chunks_of(&ls.head), 2u);
    // The ninth loop is split: commands 33 to 35 fill the first chunk and its closing DRAW goes to
    // the next.
    EXPECT_EQ(first->nused, 35u);
    EXPECT_EQ(((const struct kn_vlist *)ls.head.back)->nused, 1u);
    EXPECT_EQ(((const struct kn_vlist *)ls.head.back)->l.magic, KN_VLIST_MAGIC);
}

TEST_F(PlotVlist, FaceWithoutGeometryIsFatal)
{
    std::vector<struct vertex *> w(3, nullptr);
    std::vector<struct vertex **> pv = { &w[0], &w[1], &w[2] };
    struct faceuse *fu = nmg_cmface(s, pv.data(), 3);
    if (fu->orientation != OT_SAME)
        fu = fu->fumate_p;
    // The call below can fail for the intended reason only if the face has no geometry at this
    // point.
    ASSERT_EQ(fu->f_p->g.magic_p, nullptr);
    // Flags 0 asks for no normals, yet the shell routine still wants the face's plane.
    std::string msg = fatal_of([&] { nmg_s_to_vlist(&ls.head, s, 0, &ls.free_hd); });
    EXPECT_NE(msg.find("face_g_plane"), std::string::npos) << msg;
}
