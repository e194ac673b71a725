/*
 * bool_eval_test.cpp: the action tables as typed by hand, the evaluator's
 * refusals, and whole booleans of boxes (cut, classified both ways,
 * evaluated) judged by closed-form volumes, closure and the verifier.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "bool_check.h"
#include "bool_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_shell.h"

namespace {

// Tests the boolean evaluator from its smallest part to whole results. First come the action
// tables, which map an element's class to keep or kill, then booleans of boxes run through the
// fixture's classify() and nmg_evaluate_boolean(). The remaining cases mark class lists by hand,
// or alter a flag, to reach single decisions without a classifier run. Tests that loop over cases
// work in the same shell s throughout, so each pass has to empty it before the next box is placed.
TEST(BoolActions, TablesKeepWhatEachOperationKeeps)
{
    /* class-list index: A in, A on-shared, A on-anti, A out, B in, B on-shared, B on-anti, B out */
    const int K = BACTION_KILL, R = BACTION_RETAIN;
    // Faces lying on both solids are kept from A only, never from B, so a shared face does not
    // appear twice. A union or intersection keeps A's when the normals agree, a difference when
    // they oppose.
    const struct {
        int oper;
        int want[8];
    } cases[] = {
        { NMG_BOOL_SUB, { K, K, R, R, R, K, K, K } },
        { NMG_BOOL_ADD, { K, R, K, R, K, K, K, R } },
        { NMG_BOOL_ISECT, { R, R, K, K, R, K, K, K } },
    };
    for (const auto &c : cases) {
        const int *t = nmg_bool_actions(c.oper);
        ASSERT_NE(t, nullptr) << c.oper;
        for (int k = 0; k < 8; k++)
            EXPECT_EQ(t[k], c.want[k]) << "oper " << c.oper << " list " << k;
    }
    // A code that names no operation gets a null table, not a default one.
    for (int bad : { 0, 3, 5, -1 })
        EXPECT_EQ(nmg_bool_actions(bad), nullptr) << bad;
    // Codes without a name still give a printable string carrying the number.
    EXPECT_STREQ(nmg_baction_name(0), "*undefined 0*");
    EXPECT_STREQ(nmg_baction_name(BACTION_RETAIN_AND_FLIP), "BACTION_RETAIN_AND_FLIP");
    EXPECT_STREQ(nmg_baction_name(4), "*undefined 4*");
}

class BoolEval : public BoolModel {
  protected:
    // Expects both shells placed. The result is read from s; s2 is cleared because it must not be
    // used after the evaluation. The class lists stay in cl for the caller to free.
    void boolean(int oper)
    {
        classify();
        nmg_evaluate_boolean(s, s2, oper, cl, nullptr, &tol);
        s2 = nullptr;
    }
};

TEST_F(BoolEval, BoxPairsGiveTheirClosedFormVolumes)
{
    // The volumes stand in the order union, intersection, A minus B. For the first pair the
    // overlap is 0.5 * 0.75 * 0.875 = 0.328125, so the union is 2 - 0.328125 = 1.671875 and the
    // difference 1 - 0.328125 = 0.671875.
    const bc::BoxCase cases[] = {
        { "corners overlapping", { 0, 0, 0 }, { 1, 1, 1 }, { 0.5, 0.25, 0.125 },
          { 1.5, 1.25, 1.125 }, { 1.671875, 0.328125, 0.671875 } },
        { "shared face", { 0, 0, 0 }, { 1, 1, 1 }, { 1, 0, 0 }, { 2, 1, 1 }, { 2, 0, 1 } },
        { "nested corner", { 0, 0, 0 }, { 2, 2, 2 }, { 0, 0, 0 }, { 1, 1, 1 }, { 8, 1, 7 } },
        { "shared planes", { 0, 0, 0 }, { 1, 1, 1 }, { 0.5, 0.25, 0 }, { 1.5, 0.75, 1 },
          { 1.25, 0.25, 0.75 } },
        { "the same box twice", { 0, 0, 0 }, { 1, 1, 1 }, { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, 0 } },
        { "part of a face", { 0, 0, 0 }, { 2, 2, 1 }, { 0.5, 0.5, 1 }, { 1.5, 1.5, 2 },
          { 5, 0, 4 } },
        { "a shared edge", { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, 0 }, { 2, 2, 1 }, { 2, 0, 1 } },
        { "a shared corner", { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, 1 }, { 2, 2, 2 }, { 2, 0, 1 } },
        { "nested", { 0, 0, 0 }, { 3, 3, 3 }, { 1, 1, 1 }, { 2, 2, 2 }, { 27, 1, 26 } },
        { "overlap of ten tolerances", { 0, 0, 0 }, { 1, 1, 1 }, { 1 - 5e-3, 0, 0 },
          { 2 - 5e-3, 1, 1 }, { 2 - 5e-3, 5e-3, 1 - 5e-3 } },
    };
    // Must keep the order of the volumes in vol, since k indexes both.
    const int opers[3] = { NMG_BOOL_ADD, NMG_BOOL_ISECT, NMG_BOOL_SUB };
    for (const auto &c : cases) {
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(opers[k]));
            struct shell *a = s;
            place(s, c.alo, c.ahi);
            // The previous pass left s2 null, so B needs a new shell in the same region.
            if (!s2)
                s2 = nmg_msv(r);
            place(s2, c.blo, c.bhi);
            boolean(opers[k]);
            nmg_classlist_free(cl);
            check("after the boolean");
            EXPECT_NEAR(ns::shell_volume(a), c.vol[k], 1e-9);
            // Boxes that only touch have an empty intersection, and a box minus itself is empty
            // too: no faces may remain, not even flat leftovers.
            if (c.vol[k] > 0)
                EXPECT_EQ(nmg_check_closed_shell(a, &tol), 0);
            else
                EXPECT_EQ(ns::face_count(a), 0);
            EXPECT_EQ(bc::wrong_points(a, c, opers[k]), 0);
            // Every kill unlinks entries from the list, so the head is read again each time
            // instead of stepping from a dead element.
            while (a->fu_hd.forw != &a->fu_hd)
                nmg_kfu((struct faceuse *)a->fu_hd.forw);
            while (a->eu_hd.forw != &a->eu_hd)
                nmg_keu((struct edgeuse *)a->eu_hd.forw);
            while (a->lu_hd.forw != &a->lu_hd)
                nmg_klu((struct loopuse *)a->lu_hd.forw);
        }
    }
}

TEST_F(BoolEval, AnOperationOutsideTheTablesIsFatalBeforeAnythingChanges)
{
    const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
    const double lo2[3] = { 3, 0, 0 }, hi2[3] = { 4, 1, 1 };
    place(s, lo, hi);
    place(s2, lo2, hi2);
    classify();
    // The boxes lie two units apart and are properly classified, which leaves the operation code
    // as the one thing to refuse.
    double before = ns::shell_volume(s2);
    EXPECT_EQ(fatal_of([&] { nmg_evaluate_boolean(s, s2, 3, cl, nullptr, &tol); }),
              "bad boolean\n");
    EXPECT_DOUBLE_EQ(ns::shell_volume(s2), before);
}

TEST_F(BoolEval, AnElementWithoutAClassIsRetained)
{
    const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
    place(s, lo, hi);
    // The lists are indexed by structure index, so they are allocated after the box exists. No
    // element carries a mark yet.
    nmg_classlist_alloc(cl, m);
    // The state is filled in by hand, starting on A's side, so that nmg_eval_action() can be asked
    // about one loop without evaluating a shell.
    struct nmg_bool_state bs = { s, s2, 1, cl, nmg_bool_actions(NMG_BOOL_ISECT), &tol, nullptr };
    const struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    const struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    EXPECT_EQ(nmg_eval_action(&lu->l_p->magic, &bs), BACTION_RETAIN);
    /* the first list of the group in table order wins: in before out */
    cl[NMG_CLASS_AoutB][lu->l_p->index] = 1;
    // Under intersection, out of B means kill.
    EXPECT_EQ(nmg_eval_action(&lu->l_p->magic, &bs), BACTION_KILL);
    cl[NMG_CLASS_AinB][lu->l_p->index] = 1;
    // The loop is now marked both in and out; in is looked up first and means retain.
    EXPECT_EQ(nmg_eval_action(&lu->l_p->magic, &bs), BACTION_RETAIN);
    // Switching to B's side selects the second group of lists. The marks made for A no longer
    // count, so the loop is again without a class.
    bs.is_a = 0;
    EXPECT_EQ(nmg_eval_action(&lu->l_p->magic, &bs), BACTION_RETAIN);
    cl[NMG_CLASSLIST_B + NMG_CLASS_AonBanti][lu->l_p->index] = 1;
    EXPECT_EQ(nmg_eval_action(&lu->l_p->magic, &bs), BACTION_KILL);
}

TEST_F(BoolEval, ALoopWoundAgainstItsFaceIsFatal)
{
    const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
    place(s, lo, hi);
    struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    const struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    EXPECT_EQ(fatal_of([&] { nmg_ck_lu_orientation(lu, &tol); }), "");
    // Toggling the flag turns the face's normal over while the loop's geometry stays, so the two
    // disagree.
    fu->f_p->flip = !fu->f_p->flip;
    EXPECT_EQ(fatal_of([&] { nmg_ck_lu_orientation(lu, &tol); }),
              "nmg_ck_lu_orientation() loop orientation flags do not match geometry\n");
    // Put back, so that the model is consistent again when the test ends.
    fu->f_p->flip = !fu->f_p->flip;
}

} // namespace

namespace {

// One row marks all of A's elements of a kind with the same class and gives what should be left in
// the shell after an intersection.
struct ChainCase {
    const char *name;
    int loop, edge, vertex; /* class of every loop, edge, vertex of A */
    int faces, wire_pairs, vertex_loops;
};

/* Loops demoted to wire edges are judged again by their edges, and
 * edges demoted to vertex loops by their vertices. */
TEST_F(BoolEval, DemotedElementsAreJudgedAgainByTheirParts)
{
    // Six loops of four edges demote to 24 wire edges, not 12, because each face's loop brings its
    // own copy of a shared edge. Vertex loops come out one per corner, hence 8. In the last row
    // intersection kills on-anti for loops and edges, so only the vertices, marked in, survive.
    const ChainCase cases[] = {
        { "loops kept", NMG_CLASS_AinB, NMG_CLASS_AoutB, NMG_CLASS_AoutB, 6, 0, 0 },
        { "wire edges kept", NMG_CLASS_AoutB, NMG_CLASS_AinB, NMG_CLASS_AoutB, 0, 24, 0 },
        { "vertices kept", NMG_CLASS_AoutB, NMG_CLASS_AoutB, NMG_CLASS_AinB, 0, 0, 8 },
        { "nothing kept", NMG_CLASS_AoutB, NMG_CLASS_AoutB, NMG_CLASS_AoutB, 0, 0, 0 },
        { "on-anti-shared goes", NMG_CLASS_AonBanti, NMG_CLASS_AonBanti, NMG_CLASS_AinB, 0, 0, 8 },
    };
    const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        place(s, lo, hi);
        nmg_classlist_alloc(cl, m);
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
        {
            const struct loopuse *lu;
            KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
            {
                cl[c.loop][lu->l_p->index] = 1;
                const struct edgeuse *eu;
                KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
                {
                    // Neighbouring faces reach the same edge and vertex again; setting the mark
                    // twice does no harm.
                    cl[c.edge][eu->e_p->index] = 1;
                    cl[c.vertex][eu->vu_p->v_p->index] = 1;
                }
            }
        }
        struct nmg_bool_state bs = { s, s2, 1, cl, nmg_bool_actions(NMG_BOOL_ISECT), &tol,
                                     nullptr };
        // Only A is evaluated, so B's lists can stay unmarked.
        nmg_eval_shell(s, &bs);
        nmg_classlist_free(cl);
        check("after the evaluation");
        EXPECT_EQ(ns::face_count(s), c.faces);
        int wires = 0, vloops = 0;
        for (const struct ku_list *p = s->eu_hd.forw; p != &s->eu_hd; p = p->forw)
            wires++;
        const struct loopuse *lu;
        // The comparison adds 0 or 1, so loops made of edges are passed over.
        KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd)
        vloops += NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC;
        // An edge use is listed together with its mate, so a pair counts as two.
        EXPECT_EQ(wires, 2 * c.wire_pairs);
        EXPECT_EQ(vloops, 2 * c.vertex_loops); /* each loop with its mate */
        // Whatever form the box was reduced to, faces, wires or vertex loops, is cleared so the
        // next row starts from a bare shell.
        while (s->fu_hd.forw != &s->fu_hd)
            nmg_kfu((struct faceuse *)s->fu_hd.forw);
        while (s->eu_hd.forw != &s->eu_hd)
            nmg_keu((struct edgeuse *)s->eu_hd.forw);
        while (s->lu_hd.forw != &s->lu_hd)
            nmg_klu((struct loopuse *)s->lu_hd.forw);
    }
}

} // namespace
