/* Cutting, splitting and joining loops, removing spikes and spurs, and
 * orientation from winding; every step is checked by the walk, and areas
 * by a shoelace sum in the face's plane. */
#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_loop.h"

namespace {

using V = std::vector<struct vertex *>;

using nf::first_lu;
using nf::use_in;

/* Two uses of lu's vertex v, in loop order. */
std::vector<struct vertexuse *> uses_in(const struct loopuse *lu, const struct vertex *v)
{
    // Holds one entry per visit, so its size tells how often the loop passes v. Callers check for
    // 2 before they index it.
    std::vector<struct vertexuse *> out;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p == v)
        out.push_back(eu->vu_p);
    return out;
}

} // namespace

class Loops : public NmgModel {
  protected:
    struct shell *s = nullptr;
    // Twelve empty slots, one for each point in pts, shared by all faces of a test: two faces
    // naming the same id get the same vertex, which is what makes them touch.
    V p = V(12, nullptr);
    /* A, B, C, D a unit square; E.. spare points around it */
    std::vector<nf::P3> pts = { { 0, 0, 0 },  { 1, 0, 0 },   { 1, 1, 0 },     { 0, 1, 0 },
                                { -1, 0, 0 }, { -1, -1, 0 }, { 0.5, 2, 0 },   { 2, 0, 0 },
                                { 2, 1, 0 },  { 3, 3, 0 },   { 0.5, 0.5, 0 }, { 9, 9, 0 } };
    // The names are indices into p and pts, so their order matters: X is 6 and stands before G.
    // Points 9 to 11 have no name and are used by number.
    enum { A, B, C, D, E, F, X, G, H };
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    struct faceuse *make(const std::vector<int> &ids)
    {
        return nf::face_ids(s, p, ids, pts, &tol);
    }
    V vs(std::initializer_list<int> ids)
    {
        // Reads the slots at the time of the call, so the face that fills them has to be made
        // first.
        V out;
        for (int i : ids)
            out.push_back(p[i]);
        return out;
    }
};

TEST_F(Loops, CutSquareAcrossItsDiagonal)
{
    struct faceuse *fu = make({ A, B, C, D });
    struct loopuse *old = first_lu(fu);
    // The new loop takes the stretch from the second use, C, on to A; the old one keeps A to C.
    // Each gains a side along the diagonal, so 4 edgeuses become 6.
    struct loopuse *lu = nmg_cut_loop(use_in(old, p[A]), use_in(old, p[C]), nullptr);
    check("cut");
    // The cycles are turned to start at a known vertex, so the test does not depend on where a
    // list begins.
    EXPECT_EQ(nf::from(nf::cycle(lu), p[C]), vs({ C, D, A }));
    EXPECT_EQ(nf::from(nf::cycle(old), p[A]), vs({ A, B, C }));
    // A cut leaves both pieces and their mates without an orientation, so the caller has to set it
    // again, as done at the end of this test.
    for (const struct loopuse *l : { old, lu, old->lumate_p, lu->lumate_p })
        EXPECT_EQ(l->orientation, OT_UNSPEC);
    /* the two new edgeuses share one edge */
    const struct edgeuse *ca = nullptr, *ac = nullptr, *eu;
    // Looks for the side that leaves A in the new loop, the next walk for the one that leaves C in
    // the old loop: the two directions of the diagonal.
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p == p[A])
        ac = eu;
    KU_LIST_FOR(eu, const struct edgeuse, &old->down_hd)
    if (eu->vu_p->v_p == p[C])
        ca = eu;
    ASSERT_TRUE(ca && ac);
    EXPECT_EQ(ca->e_p, ac->e_p);
    // Two triangles of 0.5 each.
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 1.0);
    nmg_lu_reorient(lu);
    nmg_lu_reorient(old);
    EXPECT_TRUE(nf::orientations_agree(fu));
}

TEST_F(Loops, CutAtOneVertexSplits)
{
    struct faceuse *fu = make({ A, B, C, A, D, E });
    struct loopuse *old = first_lu(fu);
    auto a = uses_in(old, p[A]);
    ASSERT_EQ(a.size(), 2u);
    // Both uses are at the same vertex, so no edge is added and the 6 edgeuses are just shared
    // out, 3 and 3. As before, the new loop starts from the second use.
    struct loopuse *lu = nmg_cut_loop(a[0], a[1], nullptr);
    check("split by cut");
    EXPECT_EQ(nf::cycle(lu).size() + nf::cycle(old).size(), 6u);
    EXPECT_EQ(nf::from(nf::cycle(lu), p[A]), vs({ A, D, E }));
    EXPECT_EQ(nf::from(nf::cycle(old), p[A]), vs({ A, B, C }));
    // B and D were in one loop before the split and are in two now, which the cut refuses.
    EXPECT_EQ(fatal_of([&] { nmg_cut_loop(use_in(old, p[B]), use_in(lu, p[D]), nullptr); }),
              "nmg_cut_loop() vertices not descendants of same loop\n");
}

TEST_F(Loops, SplitTouchingLoopAndRefusals)
{
    struct faceuse *fu = make({ A, B, C, A, D, E });
    struct loopuse *lu = first_lu(fu);
    // Shares no vertex with the first face, so its uses are foreign to lu.
    struct faceuse *other = make({ G, H, X });
    // A use from another loop gives null and changes nothing, while a vertex of the loop itself
    // that is passed once is a fatal error, tested at the end.
    EXPECT_EQ(nmg_split_lu_at_vu(lu, use_in(first_lu(other), p[G])), nullptr);
    EXPECT_EQ(nf::cycle(lu).size(), 6u);
    EXPECT_EQ(nmg_find_repeated_v_in_lu(use_in(lu, p[B])), nullptr);
    // The answer is the other use of A, not the one passed in.
    struct vertexuse *rep = nmg_find_repeated_v_in_lu(use_in(lu, p[A]));
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->v_p, p[A]);
    EXPECT_NE(rep, use_in(lu, p[A]));
    nmg_split_touchingloops(lu, &tol);
    check("split touching");
    ASSERT_EQ(nf::count(&fu->lu_hd), 2u);
    std::vector<V> got;
    struct loopuse *l;
    KU_LIST_FOR(l, struct loopuse, &fu->lu_hd)
    {
        got.push_back(nf::from(nf::cycle(l), p[A]));
        // Both pieces must come out with loop geometry, not only the one that is new.
        EXPECT_NE(l->l_p->lg_p, nullptr);
    }
    std::sort(got.begin(), got.end(), [&](const V &x, const V &y) { return x[1] == p[B]; });
    EXPECT_EQ(got[0], vs({ A, B, C }));
    EXPECT_EQ(got[1], vs({ A, D, E }));
    /* a vertex visited once cannot be split at */
    EXPECT_EQ(fatal_of([&] { nmg_split_lu_at_vu(first_lu(other), use_in(first_lu(other), p[G])); }),
              "nmg_split_lu_at_vu:  infinite loop\n");
}

/* The walk of a split is bounded by the loop's length, not a fixed count:
 * a loop of 30000 edgeuses is split 20000 moves in. */
TEST_F(Loops, SplitLongLoop)
{
    // The list has 20004 entries: the n arc points, point n, point 0 again, then n + 1 and n + 2.
    // Point 0 divides it into loops of 20001 and 3 edgeuses.
    const int n = 20000;
    V pool(n + 3, nullptr);
    // This local vector hides the fixture's at() within the test.
    std::vector<nf::P3> at(n + 3);
    std::vector<int> ids;
    for (int i = 0; i < n; i++) {
        // The angle runs from 0 to just under half a turn, so the arc points are all distinct; the
        // three points added below close the outline underneath.
        double t = M_PI * i / n;
        at[i] = { std::cos(t), std::sin(t), 0 };
        ids.push_back(i);
    }
    at[n] = { -1, -0.5, 0 };
    at[n + 1] = { 0, -1, 0 };
    at[n + 2] = { 1, -0.5, 0 };
    ids.push_back(n);
    ids.push_back(0); /* back at the first vertex */
    ids.push_back(n + 1);
    ids.push_back(n + 2);
    struct faceuse *fu = nf::face_ids(s, pool, ids, at, &tol);
    struct loopuse *lu = first_lu(fu);
    auto a = uses_in(lu, pool[0]);
    ASSERT_EQ(a.size(), 2u);
    struct loopuse *nl = nmg_split_lu_at_vu(lu, a[0]);
    ASSERT_NE(nl, nullptr);
    EXPECT_EQ(nf::cycle(nl).size() + nf::cycle(lu).size(), ids.size());
    // Which piece is the new loop is left open, so the short one may be either.
    EXPECT_TRUE(nf::cycle(nl).size() == 3u || nf::cycle(lu).size() == 3u);
}

TEST_F(Loops, AccordionRemovesSpikes)
{
    // The loop runs B to C and straight back to B. Removing this spike takes two edgeuses away, so
    // 5 become 3.
    struct faceuse *fu = make({ A, B, C, B, D });
    struct loopuse *lu = first_lu(fu);
    EXPECT_EQ(nmg_loop_split_at_touching_jaunt(lu, &tol), 0);
    check("accordion");
    EXPECT_EQ(nf::from(nf::cycle(lu), p[A]), vs({ A, B, D }));
    /* a two-edgeuse loop stays */
    struct faceuse *two = make({ G, H });
    // A loop of two edgeuses is itself one way out and back, so removing it as a spike would leave
    // nothing.
    EXPECT_EQ(nmg_loop_split_at_touching_jaunt(first_lu(two), &tol), 0);
    EXPECT_EQ(nf::cycle(first_lu(two)).size(), 2u);
}

TEST_F(Loops, KillSnakes)
{
    struct faceuse *fu = make({ A, X, A, B, C });
    struct loopuse *lu = first_lu(fu);
    // 0 means the loop still has edges; 1, as for the last face here, means that nothing is left.
    EXPECT_EQ(nmg_kill_snakes(lu, nullptr), 0);
    check("snake");
    EXPECT_EQ(nf::from(nf::cycle(lu), p[A]), vs({ A, B, C }));
    /* the spur's tip used by another face: it stays */
    struct faceuse *fu2 = make({ D, E, F, E, G });
    // Gives the spur's tip F a second user, which is enough to keep the whole spur E to F to E.
    make({ F, H, 9 });
    EXPECT_EQ(nmg_kill_snakes(first_lu(fu2), nullptr), 0);
    EXPECT_EQ(nf::cycle(first_lu(fu2)).size(), 5u);
    /* a loop made only of a spur empties */
    struct faceuse *spur = make({ 10, 11 });
    EXPECT_EQ(nmg_kill_snakes(first_lu(spur), nullptr), 1);
    // The emptied loop is still on its face, so the caller has to remove the loop and then the
    // face.
    nmg_klu(first_lu(spur));
    nmg_kfu(spur);
    check("spur loop");
}

TEST_F(Loops, JoinAcrossSharedEdge)
{
    struct faceuse *f1 = make({ A, B, C, D });
    struct faceuse *f2 = make({ B, G, H, C });
    // Both loops have to be in one face before they can be joined; from here on the test works
    // through f1 alone.
    nf::merge_faces(f1, f2);
    check("merged");
    struct loopuse *lu = first_lu(f1);
    struct edgeuse *shared = nullptr, *eu;
    // In the square A, B, C, D the side that leaves B is B to C, the one both squares use.
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p == p[B])
        shared = eu;
    ASSERT_NE(shared, nullptr);
    nmg_jl(lu, shared);
    check("jl");
    ASSERT_EQ(nf::count(&f1->lu_hd), 1u);
    // The two uses of the common side disappear: 4 + 4 - 2 = 6 edgeuses, and the areas 1 + 1 add
    // up to 2.
    EXPECT_EQ(nf::from(nf::cycle(first_lu(f1)), p[A]), vs({ A, B, G, H, C, D }));
    EXPECT_DOUBLE_EQ(nf::face_area(f1), 2.0);
    EXPECT_EQ(first_lu(f1)->orientation, OT_SAME);
}

TEST_F(Loops, JoinRefusesEdgeOfThreeFaces)
{
    struct faceuse *f1 = make({ A, B, C, D });
    struct faceuse *f2 = make({ B, G, H, C });
    nf::merge_faces(f1, f2);
    struct faceuse *f3 = make({ C, B, X });
    struct loopuse *lu = first_lu(f1);
    struct edgeuse *shared = nullptr, *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p == p[B])
        shared = eu;
    nmg_je(shared,
           NMG_LIST_FIRST(struct edgeuse, &first_lu(f3)->down_hd)); /* a third face on B-C */
    check("three faces");
    std::string msg = fatal_of([&] { nmg_jl(lu, shared); });
    // Which message comes depends on whether the neighbour met first around the edge belongs to
    // the merged face or to the third one, so either is accepted.
    EXPECT_TRUE(msg == "nmg_jl: edgeuses must be sole uses of edge to join loops\n" ||
                msg == "nmg_jl: loopuses do not share parent\n")
        << "[" << msg << "]";
}

TEST_F(Loops, JoinHoleByBridge)
{
    std::vector<nf::P3> big = { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } };
    V ov(4, nullptr), hv(4, nullptr);
    struct faceuse *fu = nf::face(s, ov, big, &tol);
    struct loopuse *outer = first_lu(fu);
    // The corners are listed clockwise, opposite to the outer loop, so the hole's area of 4 is
    // taken off the 16.
    struct loopuse *hole = nf::add_loop(
        s, fu, hv, { { 1, 1, 0 }, { 1, 3, 0 }, { 3, 3, 0 }, { 3, 1, 0 } }, OT_OPPOSITE, &tol);
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 12.0);
    struct vertexuse *ret = nmg_join_2loops(use_in(outer, ov[0]), use_in(hole, hv[0]));
    check("bridge");
    ASSERT_EQ(nf::count(&fu->lu_hd), 1u);
    // 4 + 4 sides plus the bridge out and back make 10.
    EXPECT_EQ(nf::count(&outer->down_hd), 10u);
    EXPECT_EQ(ret->v_p, hv[0]);
    // The bridge is run once each way, so its two parts cancel in the area.
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 12.0);
    EXPECT_EQ(outer->orientation, OT_SAME);
    /* the bridge edge is used twice in the loop */
    int bridge = 0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &outer->down_hd)
    {
        // An edgeuse stores only its start; the far end is the start of its mate.
        const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
        if ((a == ov[0] && b == hv[0]) || (a == hv[0] && b == ov[0]))
            bridge++;
    }
    EXPECT_EQ(bridge, 2);
    // After the bridge both corners are in the same loop, and a loop cannot be joined to itself.
    EXPECT_EQ(fatal_of([&] { nmg_join_2loops(use_in(outer, ov[1]), use_in(outer, ov[2])); }),
              "nmg_join_2loops: can't join loop to itself\n");
}

TEST_F(Loops, JoinTouchingLoopsAtSharedVertex)
{
    struct faceuse *f1 = make({ A, B, C, D });
    // Meets the square at C alone, with no common side.
    struct faceuse *f2 = make({ C, G, H });
    nf::merge_faces(f1, f2);
    EXPECT_EQ(nmg_join_touchingloops(first_lu(f1)), 1);
    check("touching joined");
    ASSERT_EQ(nf::count(&f1->lu_hd), 1u);
    // Joining at a vertex adds and removes no sides: 4 + 3 = 7. The second call finds no other
    // loop to join and returns 0.
    EXPECT_EQ(nf::count(&first_lu(f1)->down_hd), 7u);
    EXPECT_EQ(nmg_join_touchingloops(first_lu(f1)), 0);
}

TEST_F(Loops, JoinVertexLoops)
{
    struct faceuse *fu = make({ A, B, C, D });
    struct loopuse *v1 = nmg_mlv(&fu->l.magic, p[10] ? p[10] : nullptr, OT_SAME);
    // A lone-vertex loop holds a vertexuse directly in its list, where other loops hold edgeuses,
    // so the list has to be read as the matching type.
    struct vertex *x = NMG_LIST_FIRST(struct vertexuse, &v1->down_hd)->v_p;
    at(x, 0.5, 0.5, 0);
    struct vertexuse *r = nmg_join_singvu_loop(use_in(first_lu(fu), p[A]),
                                               NMG_LIST_FIRST(struct vertexuse, &v1->down_hd));
    check("singvu");
    EXPECT_EQ(r->v_p, x);
    EXPECT_EQ(nf::count(&fu->lu_hd), 1u);
    // The vertex is reached by an edge out and back, so 4 sides become 6 and the lone-vertex loop
    // is gone.
    EXPECT_EQ(nf::count(&first_lu(fu)->down_hd), 6u);
    struct loopuse *a = nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    struct loopuse *b = nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    struct vertexuse *va = NMG_LIST_FIRST(struct vertexuse, &a->down_hd);
    struct vertexuse *vb = NMG_LIST_FIRST(struct vertexuse, &b->down_hd);
    at(va->v_p, 0.2, 0.2, 0);
    at(vb->v_p, 0.3, 0.2, 0);
    // Kept apart from vb, so that nothing is read through that use once its loop has been joined.
    struct vertex *bv = vb->v_p;
    r = nmg_join_2singvu_loops(va, vb);
    check("2singvu");
    EXPECT_EQ(r->v_p, bv);
    // Two lone vertices become one loop that runs from one to the other and back.
    EXPECT_EQ(nf::count(&a->down_hd), 2u);
    // Refused: the same use is passed twice, and its loop now has edges.
    EXPECT_EQ(fatal_of([&] { nmg_join_2singvu_loops(use_in(a, bv), use_in(a, bv)); }),
              "nmg_join_2singvu_loops bad args\n");
}

TEST_F(Loops, SimplifyJoinsNeighbourLoops)
{
    struct faceuse *f1 = make({ A, B, C, D });
    struct faceuse *f2 = make({ B, G, H, C });
    struct faceuse *f3 = make({ D, C, X });
    nf::merge_faces(f1, f2);
    nf::merge_faces(f1, f3);
    // Taken before the loops are joined: two unit squares and a triangle of 0.5 make 2.5.
    double area = nf::face_area(f1);
    nmg_simplify_loop(first_lu(f1), nullptr);
    check("simplify");
    EXPECT_EQ(nf::count(&f1->lu_hd), 1u);
    // Two common sides go, each with both of its uses: 4 + 4 + 3 - 4 = 7.
    EXPECT_EQ(nf::count(&first_lu(f1)->down_hd), 7u);
    EXPECT_DOUBLE_EQ(nf::face_area(f1), area);
}

TEST_F(Loops, ReorientFollowsWinding)
{
    struct faceuse *fu = make({ A, B, C, D });
    V hv(4, nullptr);
    /* a hole wound counter-clockwise, wrongly marked, and a cw one */
    struct loopuse *h = nf::add_loop(
        s, fu, hv, { { 0.2, 0.2, 0 }, { 0.4, 0.2, 0 }, { 0.4, 0.4, 0 }, { 0.2, 0.4, 0 } },
        OT_OPPOSITE, &tol);
    // The corners run counter-clockwise, so the winding wins over the OT_OPPOSITE the loop was
    // made with, and the mate is changed as well.
    nmg_lu_reorient(h);
    EXPECT_EQ(h->orientation, OT_SAME);
    EXPECT_EQ(h->lumate_p->orientation, OT_SAME);
    // An argument of 1 marks the loop and its mate as OT_OPPOSITE, wrong for this outline, so the
    // next call has something to put right.
    nmg_set_lu_orientation(first_lu(fu), 1);
    EXPECT_EQ(first_lu(fu)->lumate_p->orientation, OT_OPPOSITE);
    nmg_lu_reorient(first_lu(fu)->lumate_p); /* through the mate */
    EXPECT_EQ(first_lu(fu)->orientation, OT_SAME);
    struct loopuse *mark = nmg_mlv(&fu->l.magic, p[A], OT_BOOLPLACE);
    nmg_lu_reorient(mark);
    // A lone-vertex mark has no winding to judge, so its orientation must stay as it was.
    EXPECT_EQ(mark->orientation, OT_BOOLPLACE);
}

TEST_F(Loops, ShellPassSplitsAndReorients)
{
    struct faceuse *fu = make({ A, B, C, A, D, E, F });
    // The shell-wide pass both splits at A, into A, B, C and A, D, E, F, and leaves the
    // orientations right with no further call.
    nmg_s_split_touching_loops(s, &tol);
    check("shell split");
    EXPECT_EQ(nf::count(&fu->lu_hd), 2u);
    EXPECT_TRUE(nf::orientations_agree(fu));
}

TEST_F(Loops, KeyholeSplitsIntoOuterHoleAndCrack)
{
    /* A, H0, H1, H2, H3, H0, A, B, C, D: a hole reached by a crack */
    std::vector<nf::P3> at = { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 },
                               { 1, 1, 0 }, { 1, 3, 0 }, { 3, 3, 0 }, { 3, 1, 0 } };
    V q(8, nullptr);
    // Corners 0 and 4 are each passed twice, so one split is not enough to separate the parts.
    struct faceuse *fu = nf::face_ids(s, q, { 0, 4, 5, 6, 7, 4, 0, 1, 2, 3 }, at, &tol);
    nmg_split_touchingloops(first_lu(fu), &tol);
    check("keyhole split");
    std::vector<size_t> sizes;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        sizes.push_back(nf::count(&lu->down_hd));
        // Null means that no vertex is passed twice, which holds for the crack too, as it visits
        // each of its ends once.
        EXPECT_EQ(nmg_loop_touches_self(lu), nullptr);
    }
    std::sort(sizes.begin(), sizes.end());
    // The crack keeps 2 edgeuses, the hole and the outline 4 each, which accounts for all 10.
    // Sorting makes the order of the pieces irrelevant.
    EXPECT_EQ(sizes, (std::vector<size_t>{ 2, 4, 4 }));
}
