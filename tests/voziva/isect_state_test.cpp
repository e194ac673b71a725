/* The intersection state's clean-up, the touching-loop check and a vertex
 * meeting an edge of the other shell. */
#include <string>

#include "isect_fixture.h"

namespace {

// Calls single routines of the intersection code directly, with the fixture's state is and its two
// vertexuse lists l1 and l2, rather than through a whole crack. The tests check what the clean-up
// releases and what it leaves, which loops count as touching themselves, and how a lone vertex of
// s joins an edge of a face in s2. The state carries over between calls, so repeated cases reset
// the lists first.
class IsectState : public IsectModel {};

TEST_F(IsectState, CleanupFreesOnlyTheCache)
{
    long before = nmg_live_blocks();
    is.vert2d = (struct nmg_isect2d_slot *)nmg_calloc(3, sizeof(struct nmg_isect2d_slot), "vert2d");
    is.twod = &s->l.magic;
    // The lists stay the caller's: this entry must survive the clean-up, which drops only the
    // vert2d block and the twod pointer.
    ku_ptbl_ins(&l1, s);
    nmg_isect2d_cleanup(&is);
    EXPECT_EQ(is.vert2d, nullptr);
    EXPECT_EQ(is.twod, nullptr);
    EXPECT_EQ(nmg_live_blocks(), before);
    EXPECT_EQ(l1.end, 1);
    nmg_isect2d_cleanup(&is); /* a second clean-up is harmless */
    // A state without its magic number must be refused; the number is put back so that is can be
    // used again.
    is.magic = 0;
    EXPECT_NE(fatal_of([&] { nmg_isect2d_cleanup(&is); }), "");
    is.magic = NMG_INTER_STRUCT_MAGIC;
}

TEST_F(IsectState, TouchingLoopsSeesARepeatedVertex)
{
    std::vector<struct vertex *> pool(5, nullptr);
    std::vector<nf::P3> pts = { { 0, 0, 0 }, { 2, 0, 0 }, { 1, 1, 0 }, { 0, 2, 0 }, { 2, 2, 0 } };
    // Index 2 occurs twice, so one loop passes through (1,1,0) two times and forms two triangles
    // that meet there.
    struct faceuse *bow = nf::face_ids(s, pool, { 0, 1, 2, 4, 3, 2 }, pts, &tol);
    struct faceuse *sq = poly(s2, { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } });
    EXPECT_EQ(nmg_fu_touchingloops(bow), 1);
    EXPECT_EQ(nmg_fu_touchingloops(bow->fumate_p), 1);
    EXPECT_EQ(nmg_fu_touchingloops(sq), 0);
    kt::LogCapture log;
    nmg_debug = 0x4000000;
    EXPECT_EQ(nmg_fu_touchingloops(bow), 1);
    nmg_debug = 0;
    EXPECT_NE(log.text.find("nmg_fu_touchingloops(lu="), std::string::npos);
    check("touching");
}

/* Where the vertex lies against edge (0,0,0)-(4,0,0) of a square. */
struct VertexEdgeCase {
    const char *name;
    double x;
    bool meets;
    // True only where the vertex lies strictly between the ends, so that the edge must be split;
    // at an end the existing vertex is joined instead.
    bool breaks;
};

TEST_F(IsectState, VertexAgainstEdge)
{
    const VertexEdgeCase cases[] = {
        { "at start", 0, true, false },
        { "at end", 4, true, false },
        { "inside", 1, true, true },
        { "beyond the end", 5, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list lengths are checked as absolute numbers, so entries of the previous case must
        // go.
        ku_ptbl_reset(&l1);
        ku_ptbl_reset(&l2);
        std::vector<struct vertex *> v;
        struct faceuse *fu = poly(s2, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
        struct edgeuse *eu2 = nmg_find_eu_in_face(v[0], v[1], fu, nullptr, 0);
        ASSERT_NE(eu2, nullptr);
        struct vertexuse *vu1 = lone(s, c.x, 0, 0);
        struct vertex *v1 = vu1->v_p;
        size_t edges = edges_in(fu);
        nmg_isect_vertex3_edge3p(&is, vu1, eu2);
        // At x = 1 the side from 0 to 4 becomes two, and the square goes from 4 edges to 5.
        EXPECT_EQ(edges_in(fu), edges + (c.breaks ? 1 : 0));
        if (!c.meets) {
            EXPECT_EQ(l1.end, 0);
            EXPECT_EQ(l2.end, 0);
            EXPECT_EQ(use_in_fu(fu, v1), nullptr);
        } else {
            // The lists grow in step: l1 takes the use from s and l2 the use of the same vertex in
            // the face of s2.
            ASSERT_EQ(l1.end, 1);
            ASSERT_EQ(l2.end, 1);
            EXPECT_EQ(l1.buffer[0], vu1);
            struct vertexuse *vu2 = (struct vertexuse *)l2.buffer[0];
            EXPECT_EQ(vu2->v_p, vu1->v_p) << "the two vertices are one";
            EXPECT_EQ(nmg_find_fu_of_vu(vu2), fu);
            EXPECT_EQ(vu1->v_p->vg_p->coord[0], c.x);
            /* a second meeting adds nothing */
            nmg_isect_vertex3_edge3p(&is, vu1, vu2->up.eu_p);
            EXPECT_EQ(l1.end, 1);
            EXPECT_EQ(l2.end, 1);
        }
        check(c.name);
        nmg_kfu(fu);
    }
}

} // namespace
