/*
 * isect_wire_test.cpp: wire edges, wire loops and lone vertices of one
 * shell against a face of the other.
 */
#include "isect_fixture.h"
#include "isect_wires.h"
#include "voziva/nmg_isect.h"

namespace {

// Runs the routines that take a wire edge, a wire loop or a lone vertex of s against one square
// face of s2. Each test checks three traces of the meeting: how often the wire was split, whether
// a side of the square was split, and whether the meeting vertex got a one-vertex loop in the
// face. The state is must name the current square as fu2, so every test that rebuilds the square
// sets it again. Tables of cases clear the wires, the square, the state's cache and both lists
// after each round.
class IsectWire : public IsectModel {
  protected:
    struct faceuse *sq = nullptr; /* [0,2]^2 at z = 0, in s2 */
    std::vector<struct vertex *> sqv;

    // The base set-up comes first, since it provides s2, tol and the state used here.
    void SetUp() override
    {
        IsectModel::SetUp();
        sq = poly(s2, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } }, &sqv);
        is.fu2 = sq;
    }
    struct vertex *vat(double x, double y, double z)
    {
        point_t p = { x, y, z };
        return nmg_find_pnt_in_model(m, p, &tol);
    }
    /* Orientation of v's one-vertex loop in sq, or -1 when it has none. */
    int dot_in_sq(const struct vertex *v)
    {
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &sq->lu_hd)
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC &&
            NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p == v)
            return lu->orientation;
        return -1;
    }
};

// An edge has two uses, so wire_uses is 2 for a whole wire and 4 for one split in two; sq_edges is
// 4, or 5 when the crossing splits a side of the square.
struct WireEdgeCase {
    const char *name;
    nf::P3 a, b;
    size_t wire_uses; /* edgeuses of s's wire list after */
    size_t sq_edges;
    bool crossing;    /* a vertex at the plane with a use in sq */
    nf::P3 at;
    int dot;          /* orientation of its vertex loop in sq, -1 none */
};

TEST_F(IsectWire, AWireEdgeMeetsTheFacePlaneWhereItCrossesIt)
{
    // The wire is met with the face's plane, not just its area: the crossing at (3, 1, 0) lies
    // outside the square and still gets a vertex loop in it. On a side, at (1, 0, 0), the vertex
    // becomes part of the split edge and needs no loop.
    const std::vector<WireEdgeCase> cases = {
        { "through the face", { 1, 1, -1 }, { 1, 1, 1 }, 4, 4, true, { 1, 1, 0 }, OT_BOOLPLACE },
        { "beyond its ends", { 1, 1, 1 }, { 1, 1, 2 }, 2, 4, false, {}, -1 },
        { "crossing outside the face", { 3, 1, -1 }, { 3, 1, 1 }, 4, 4, true, { 3, 1, 0 },
          OT_BOOLPLACE },
        { "starting on the plane", { 1, 1, 0 }, { 1, 1, 1 }, 2, 4, true, { 1, 1, 0 },
          OT_BOOLPLACE },
        { "ending on the plane", { 1, 1, 1 }, { 1, 1, 0 }, 2, 4, true, { 1, 1, 0 },
          OT_BOOLPLACE },
        { "parallel above", { 0, 0, 1 }, { 2, 2, 1 }, 2, 4, false, {}, -1 },
        { "through the face's edge", { 1, 0, -1 }, { 1, 0, 1 }, 4, 5, true, { 1, 0, 0 }, -1 },
        { "near its start, still split", { 1, 1, -0.001 }, { 1, 1, 1 }, 4, 4, true, { 1, 1, 0 },
          OT_BOOLPLACE },
    };
    // Every case makes its own square, so the one from SetUp is removed first.
    nmg_kfu(sq);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sq = poly(s2, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
        is.fu2 = sq;
        struct edgeuse *eu = iw::edge(s, c.a, c.b);
        EXPECT_EQ(nmg_isect_wireedge3p_face3p(&is, eu, sq, nullptr), 0);
        check(c.name);
        EXPECT_EQ(nf::count(&s->eu_hd), c.wire_uses);
        EXPECT_EQ(edges_in(sq), c.sq_edges);
        if (c.crossing) {
            struct vertex *v = vat(c.at.x, c.at.y, c.at.z);
            ASSERT_NE(v, nullptr);
            EXPECT_NE(use_in_fu(sq, v), nullptr);
            EXPECT_NE(nmg_find_v_in_shell(v, s, 1), nullptr);
            EXPECT_EQ(dot_in_sq(v), c.dot);
        }
        // The wire's pieces are removed from the head until the list is empty, as a split leaves
        // more than one.
        while (s->eu_hd.forw != &s->eu_hd)
            nmg_keu((struct edgeuse *)s->eu_hd.forw);
        nmg_kfu(sq);
        // The cache and lists may still refer to the wire and square just killed, so they are
        // cleared before the next case.
        nmg_isect2d_cleanup(&is);
        ku_ptbl_reset(&l1);
        ku_ptbl_reset(&l2);
    }
}

TEST_F(IsectWire, AWireInThePlaneGoesToThePlaneRoutine)
{
    struct edgeuse *eu = iw::edge(s, { -1, 1, 0 }, { 3, 1, 0 });
    EXPECT_EQ(nmg_isect_wireedge3p_face3p(&is, eu, sq, nullptr), 0);
    check("after");
    // The wire runs along y = 1 from x = -1 to 3 and splits the sides x = 0 and x = 2: 4 + 2 = 6.
    EXPECT_EQ(edges_in(sq), 6u);
    EXPECT_NE(vat(0, 1, 0), nullptr);
    EXPECT_NE(vat(2, 1, 0), nullptr);
    EXPECT_EQ(is.vert2d, nullptr) << "the plane routine ran on a copy";
}

TEST_F(IsectWire, ABendOfMoreThanFortyFiveDegreesIsFatal)
{
    struct edgeuse *eu = iw::edge(s, { 0, 0, -1 }, { 0, 0, 1 });
    // Going through this point would turn the straight edge by a right angle: the pieces (1,0,1)
    // and (-1,0,1) are perpendicular.
    point_t off = { 1, 0, 0 };
    EXPECT_EQ(fatal_of([&] { nmg_break_3edge_at_plane(off, sq, &is, eu, nullptr); }),
              "nmg_break_3edge_at_plane() eu1 changes direction?\n");
    // The far end of the edge itself; a break there would leave a piece of no length.
    point_t at_end = { 0, 0, 1 };
    EXPECT_EQ(fatal_of([&] { nmg_break_3edge_at_plane(at_end, sq, &is, eu, nullptr); }),
              "nmg_break_3edge_at_plane() hit_pt equal to v1mate\n");
}

struct LoneCase {
    const char *name;
    nf::P3 p;
    int joins_corner; /* 1: joined with the face's corner vertex */
    size_t sq_edges;
    int dot;
};

TEST_F(IsectWire, ALoneVertexOnTheFaceIsPlacedIntoIt)
{
    // The first point is 0.0001 above the corner and still counts as on it, while 0.5 above the
    // plane the vertex leaves the face untouched.
    const std::vector<LoneCase> cases = {
        { "at a corner", { 2, 2, 0.0001 }, 1, 4, -1 },
        { "on an edge", { 1, 0, 0 }, -1, 5, -1 },
        { "inside", { 1, 1, 0 }, -1, 4, OT_BOOLPLACE },
        { "off the plane", { 1, 1, 0.5 }, -1, 4, -1 },
    };
    nmg_kfu(sq);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sq = poly(s2, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } }, &sqv);
        is.fu2 = sq;
        struct vertexuse *vu = lone(s, c.p.x, c.p.y, c.p.z);
        nmg_isect_3vertex_3face(&is, vu, sq);
        check(c.name);
        if (c.joins_corner >= 0) {
            /* the corner's uses moved onto the lone vertex */
            struct vertexuse *cu = use_in_fu(sq, vu->v_p);
            ASSERT_NE(cu, nullptr);
            EXPECT_EQ(*cu->up.magic_p, NMG_EDGEUSE_MAGIC);
            // The corner was replaced in place: the loop still has four vertices, with none
            // inserted beside the old one.
            EXPECT_EQ(nf::cycle(nf::first_lu(sq)).size(), 4u);
        }
        EXPECT_EQ(edges_in(sq), c.sq_edges);
        EXPECT_EQ(dot_in_sq(vu->v_p), c.dot);
        // Placed means joined to a corner, set into a split side, or given a loop of its own; "off
        // the plane" meets none of the three, so no use may exist.
        bool placed = c.joins_corner >= 0 || c.sq_edges > 4 || c.dot >= 0;
        EXPECT_EQ(use_in_fu(sq, vu->v_p) != nullptr, placed);
        nmg_klu(vu->up.lu_p);
        nmg_kfu(sq);
        nmg_isect2d_cleanup(&is);
        ku_ptbl_reset(&l1);
        ku_ptbl_reset(&l2);
    }
}

TEST_F(IsectWire, AWireLoopIsBrokenAtEveryCrossing)
{
    // One corner is below the plane and two are above, so the two slanting sides cross z = 0 at
    // their middles, x = 1.25 and x = 0.75.
    struct loopuse *lu = iw::loop(s, { { 1, 1, -1 }, { 1.5, 1, 1 }, { 0.5, 1, 1 } }, &tol);
    EXPECT_EQ(nmg_isect_wireloop3p_face3p(&is, lu, sq, nullptr), 0);
    check("after");
    // Three sides, two of them split once: 3 + 2 = 5, all still in the one loop.
    EXPECT_EQ(nf::count(&lu->down_hd), 5u);
    for (double x : { 1.25, 0.75 }) {
        struct vertex *v = vat(x, 1, 0);
        ASSERT_NE(v, nullptr) << x;
        EXPECT_EQ(dot_in_sq(v), OT_BOOLPLACE) << x;
    }
}

} // namespace
