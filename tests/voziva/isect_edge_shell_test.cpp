/*
 * isect_edge_shell_test.cpp: a wire edge of shell 1 against shell 2:
 * shared ends joined, crossings with faces and wire edges made shared
 * vertices, collinear overlaps split and joined, and an edge inside shell
 * 2 copied into it.
 */
#include "isect_fixture.h"
#include "isect_wires.h"
#include "nmg_solids.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_shell.h"

namespace {

// Places a wire edge in shell s, intersects it with shell s2 through the fixture's state, then
// judges the result by counting uses and comparing vertex and edge pointers. Three tests give
// nmg_isect_edge3p_shell a whole shell, and two give nmg_isect_edge3p_edge3p a pair of wire edges.
// Bounds are refreshed with nmg_rebound before the shell routine runs. A wire edge puts two
// edgeuses, itself and its mate, on its shell's eu_hd, so a count of 2 means unbroken, 4 broken
// once and 6 broken twice.
class IsectEdgeShell : public IsectModel {
  protected:
    // Looks a vertex up by position within tol, because the tests get no pointer to a vertex the
    // intersector makes; null means none is there.
    struct vertex *vat(double x, double y, double z)
    {
        point_t p = { x, y, z };
        return nmg_find_pnt_in_model(m, p, &tol);
    }
    void cube2()
    {
        ns::box(s2, 0, 0, 0, 2, &tol);
        nmg_rebound(m, &tol);
    }
    /* The wire loops of sh (its list holds each loopuse and its mate). */
    static size_t loops_of(const struct shell *sh)
    {
        return nf::count(&sh->lu_hd) / 2;
    }
    // Steps to the radial neighbour and then to its mate, so one edgeuse of each mate pair is
    // counted: a lone wire edge gives 1.
    static int uses_of_edge(const struct edge *e)
    {
        int n = 0;
        const struct edgeuse *eu = e->eu_p, *r = eu;
        do {
            n++;
            r = r->radial_p->eumate_p;
        } while (r != eu);
        return n;
    }
};

TEST_F(IsectEdgeShell, AnEdgeBetweenVerticesJoinedInShellTwoIsJoinedRadially)
{
    struct edgeuse *eu2 = iw::edge(s2, { 0, 0, 0 }, { 1, 0, 0 });
    // Reuses eu2's two vertices but makes an edge of its own, so the ends are already joined and
    // just the edges remain to be merged.
    struct edgeuse *eu1 = nmg_me(eu2->vu_p->v_p, eu2->eumate_p->vu_p->v_p, s);
    nmg_edge_g(eu1);
    nmg_rebound(m, &tol);
    nmg_isect_edge3p_shell(&is, eu1, s2, nullptr);
    check("after");
    EXPECT_EQ(eu1->e_p, eu2->e_p);
    EXPECT_EQ(loops_of(s2), 0u);
    EXPECT_EQ(nf::count(&s2->eu_hd), 2u);
}

struct InsideCase {
    const char *name;
    nf::P3 a, b;
    size_t loops_added;
};

TEST_F(IsectEdgeShell, AnEdgeInsideShellTwoIsCopiedIntoItAsAWireLoop)
{
    cube2();
    const std::vector<InsideCase> cases = {
        { "inside", { 0.5, 1, 1 }, { 1.5, 1, 1 }, 1 },
        { "outside", { 3, 1, 1 }, { 4, 1, 1 }, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        struct edgeuse *eu1 = iw::edge(s, c.a, c.b);
        nmg_rebound(m, &tol);
        // Edges and copies of earlier cases stay in the shells, so the check is on the growth, not
        // the total.
        size_t before = loops_of(s2);
        nmg_isect_edge3p_shell(&is, eu1, s2, nullptr);
        check(c.name);
        EXPECT_EQ(loops_of(s2) - before, c.loops_added);
        if (c.loops_added) {
            // The inside case runs first, while s2 has no other wire loop, so the tail of the list
            // is the copy or its mate; either will do.
            const struct loopuse *lu = (const struct loopuse *)s2->lu_hd.back;
            EXPECT_EQ(nf::count(&lu->down_hd), 2u);
            const struct edgeuse *e;
            KU_LIST_FOR(e, const struct edgeuse, &lu->down_hd)
            {
                EXPECT_EQ(e->e_p, eu1->e_p);
                EXPECT_EQ(e->g.magic_p, eu1->g.magic_p);
            }
            // One pair is the wire edge in s; the copied loop runs along the edge and back, and
            // its two edgeuses with their mates are the other two.
            EXPECT_EQ(uses_of_edge(eu1->e_p), 3);
        }
    }
}

TEST_F(IsectEdgeShell, AnEdgeLeavingShellTwoIsBrokenAtTheFace)
{
    cube2();
    struct edgeuse *eu1 = iw::edge(s, { 1, 1, 1 }, { 3, 1, 1 });
    nmg_rebound(m, &tol);
    nmg_isect_edge3p_shell(&is, eu1, s2, nullptr);
    check("after");
    struct vertex *v = vat(2, 1, 1);
    ASSERT_NE(v, nullptr);
    // eu1 keeps its start at x = 1, so after the break it is the inner piece and its mate starts
    // at the crossing.
    EXPECT_EQ(eu1->eumate_p->vu_p->v_p, v);
    EXPECT_EQ(nf::count(&s->eu_hd), 4u);
    /* the crossing has a use in shell 2's x = 2 face */
    EXPECT_NE(nmg_find_v_in_shell(v, s2, 0), nullptr);
    EXPECT_EQ(loops_of(s2), 1u) << "the inner piece copied";
    const struct faceuse *fu;
    // Counting just the OT_SAME side keeps a face and its mate from scoring twice.
    int dots = 0;
    KU_LIST_FOR(fu, const struct faceuse, &s2->fu_hd)
    if (fu->orientation == OT_SAME && nmg_find_v_in_face(v, fu))
        dots++;
    EXPECT_EQ(dots, 1) << "a use in the x = 2 face only";
}

struct WireWireCase {
    const char *name;
    nf::P3 a1, b1, a2, b2;
    size_t uses1, uses2; /* wire edgeuses of s and s2 after */
    bool joined_end;     /* eu1's far end and eu2's start became one vertex */
};

TEST_F(IsectEdgeShell, TwoWireEdgesMeetAtOneVertex)
{
    // In the last case eu1 ends at (1, 1, 0), halfway along eu2, so eu2 alone is broken: 2 uses in
    // s, 4 in s2.
    const std::vector<WireWireCase> cases = {
        { "crossing inside both", { 0, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 }, { 2, 0, 0 }, 4, 4, false },
        { "end to end", { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 0 }, { 2, 1, 0 }, 2, 2, true },
        { "apart", { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, 2, 2, false },
        { "end inside the other", { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 2, 1, 0 }, 2, 4, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        struct edgeuse *eu1 = iw::edge(s, c.a1, c.b1);
        struct edgeuse *eu2 = iw::edge(s2, c.a2, c.b2);
        nmg_isect_edge3p_edge3p(&is, eu1, eu2);
        check(c.name);
        EXPECT_EQ(nf::count(&s->eu_hd), c.uses1);
        EXPECT_EQ(nf::count(&s2->eu_hd), c.uses2);
        if (c.joined_end)
            EXPECT_EQ(eu1->eumate_p->vu_p->v_p, eu2->vu_p->v_p);
        if (c.uses1 == 4) {
            struct vertex *mid = vat(1, 1, 0);
            ASSERT_NE(mid, nullptr);
            EXPECT_NE(nmg_find_v_in_shell(mid, s, 1), nullptr);
            EXPECT_NE(nmg_find_v_in_shell(mid, s2, 1), nullptr);
        }
        // The cases share coordinates, so leftovers would be found by the next one. The head is
        // read again on each pass because the kill unlinks it.
        while (s->eu_hd.forw != &s->eu_hd)
            nmg_keu((struct edgeuse *)s->eu_hd.forw);
        while (s2->eu_hd.forw != &s2->eu_hd)
            nmg_keu((struct edgeuse *)s2->eu_hd.forw);
        while (s->lu_hd.forw != &s->lu_hd)
            nmg_klu((struct loopuse *)s->lu_hd.forw);
        while (s2->lu_hd.forw != &s2->lu_hd)
            nmg_klu((struct loopuse *)s2->lu_hd.forw);
        // The fixture owns these lists and they outlive the case, so they are emptied along with
        // the shells.
        ku_ptbl_reset(&l1);
        ku_ptbl_reset(&l2);
    }
}

TEST_F(IsectEdgeShell, OfTwoCollinearEdgesTheOuterSplitsAtBothInnerEnds)
{
    struct edgeuse *eu1 = iw::edge(s, { 0, 0, 0 }, { 3, 0, 0 });
    struct edgeuse *eu2 = iw::edge(s2, { 1, 0, 0 }, { 2, 0, 0 });
    nmg_isect_edge3p_edge3p(&is, eu1, eu2);
    check("after");
    EXPECT_EQ(nf::count(&s->eu_hd), 6u);
    EXPECT_EQ(nf::count(&s2->eu_hd), 2u);
    /* the middle piece of the outer edge is eu2's edge */
    struct edgeuse *mid = nmg_findeu(eu2->vu_p->v_p, eu2->eumate_p->vu_p->v_p, s, nullptr, 0);
    if (!mid)
        mid = nmg_findeu(eu2->eumate_p->vu_p->v_p, eu2->vu_p->v_p, s, nullptr, 0);
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->e_p, eu2->e_p);
}

} // namespace
