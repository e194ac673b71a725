/*
 * class_shells_test.cpp: every element of one box shell classified
 * against another after cutting, judged by where the elements lie (known
 * from the boxes' coordinates), and the classifiers' refusals.
 */
#include <cmath>
#include <vector>

#include "bool_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_shell.h"

namespace {

// The tests place two boxes in s and s2, have them classified, and then compare the lists in cl
// with answers worked out from coordinates alone. The lists come in two groups of four: the group
// at 0 holds elements of s against s2, the group at NMG_CLASSLIST_B those of s2 against s. Within
// a group the offset is the class value itself, and each list is subscripted by element index.
class ClassShells : public BoolModel {
  protected:
    /* The one class list of group g (0: A, 4: B) holding index, or -1
     * when none or several do. */
    int list_of(int g, int32_t index) const
    {
        // Starts at -1 for no list. The first hit stores its offset and a second turns it into 9,
        // so an element marked both in and out gives -1 just like an unmarked one.
        int found = -1;
        for (int k = 0; k < 4; k++)
            if (cl[g + k][index])
                found = found < 0 ? k : 9;
        return found == 9 ? -1 : found;
    }
    /* The class expected for a point of box b's surface against box o
     * (closed, faces axis-aligned). */
    static int truth(const fastf_t *p, const double lo[3], const double hi[3], double d)
    {
        // Being out on one axis settles the matter, while being in needs all three axes, so in
        // starts true and is narrowed. Against the box 0.5..1.5, 0.25..1.25, 0.125..1.125 the
        // point (0, 0, 0) is out at x, (1, 1, 1) is in, and the cut point (0.5, 1, 1) is on.
        bool in = true, on = false;
        for (int i = 0; i < 3; i++) {
            if (p[i] < lo[i] - d || p[i] > hi[i] + d)
                return NMG_CLASS_AoutB;
            if (p[i] < lo[i] + d || p[i] > hi[i] - d)
                on = true;
            in = in && p[i] > lo[i] + d && p[i] < hi[i] - d;
        }
        // The value -2 is no class: it tells judge() that the point lies on the boundary, where
        // coordinates alone don't say whether shared or anti is right.
        return in ? NMG_CLASS_AinB : on ? -2 : NMG_CLASS_AinB;
    }
    /* Every loop of sh with a vertex strictly in or out of the other box
     * has that class, and so has each such vertex; vertices on the other
     * box are on. */
    void judge(const struct shell *sh, int g, const double lo[3], const double hi[3])
    {
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &sh->fu_hd)
        {
            const struct loopuse *lu;
            KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
            {
                /* after cutting a loop is wholly in, on or out: a vertex
                 * strictly on one side decides */
                int t = -2;
                const struct edgeuse *eu;
                KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
                {
                    const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
                    // The same tolerance the boxes were classified with decides what counts as on,
                    // so the expectation and the classifier draw the line at one distance.
                    int tv = truth(p, lo, hi, tol.dist);
                    if (tv >= 0) {
                        EXPECT_EQ(list_of(g, eu->vu_p->v_p->index), tv);
                        t = tv;
                    } else {
                        // Offsets 1 and 2 are the two kinds of on. Either is accepted, since a
                        // boundary vertex may be met by faces of both senses.
                        EXPECT_TRUE(cl[g + 1][eu->vu_p->v_p->index] ||
                                    cl[g + 2][eu->vu_p->v_p->index]);
                    }
                }
                // A loop with all its vertices on the other box may still run inside it, outside
                // it or along its surface, so here it need only be in exactly one list.
                if (t >= 0)
                    EXPECT_EQ(list_of(g, lu->l_p->index), t);
                else
                    EXPECT_NE(list_of(g, lu->l_p->index), -1);
            }
        }
    }
};

TEST_F(ClassShells, OverlappingBoxesClassEveryElementByWhereItLies)
{
    // The three offsets differ, so no face of one box is coplanar with a face of the other. Corner
    // (1, 1, 1) of the first lies in the second and corner (0.5, 0.25, 0.125) of the second lies
    // in the first, which gives both shells in and out parts.
    const double alo[3] = { 0, 0, 0 }, ahi[3] = { 1, 1, 1 };
    const double blo[3] = { 0.5, 0.25, 0.125 }, bhi[3] = { 1.5, 1.25, 1.125 };
    place(s, alo, ahi);
    place(s2, blo, bhi);
    classify();
    judge(s, 0, blo, bhi);
    judge(s2, NMG_CLASSLIST_B, alo, ahi);
}

TEST_F(ClassShells, NestedBoxesAreInsideAndOutsideWithoutCuts)
{
    const double alo[3] = { 1, 1, 1 }, ahi[3] = { 2, 2, 2 };
    const double blo[3] = { 0, 0, 0 }, bhi[3] = { 3, 3, 3 };
    place(s, alo, ahi);
    place(s2, blo, bhi);
    classify();
    judge(s, 0, blo, bhi);
    judge(s2, NMG_CLASSLIST_B, alo, ahi);
    const struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    // judge() looks at loops and vertices; the face's own entry is checked here.
    EXPECT_EQ(list_of(0, fu->f_p->index), NMG_CLASS_AinB);
    fu = NMG_LIST_FIRST(struct faceuse, &s2->fu_hd);
    EXPECT_EQ(list_of(NMG_CLASSLIST_B, fu->f_p->index), NMG_CLASS_AoutB);
}

TEST_F(ClassShells, TouchingFacesAreAntiSharedAndTheirEdgesFollow)
{
    const double alo[3] = { 0, 0, 0 }, ahi[3] = { 1, 1, 1 };
    const double blo[3] = { 1, 0, 0 }, bhi[3] = { 2, 1, 1 };
    place(s, alo, ahi);
    place(s2, blo, bhi);
    classify();
    int anti = 0;
    for (const struct shell *sh : { s, s2 }) {
        int g = sh == s ? 0 : NMG_CLASSLIST_B;
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &sh->fu_hd)
        {
            const struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
            const fastf_t *N = fu->f_p->g.plane_p->N;
            // A plane at x = 1 has N[0] and N[3] both 1 or both -1, depending on the way its
            // normal points. The parallel sides at x = 0 and x = 2 have an N[3] of size 0 and 2
            // and are left out.
            bool on_x1 = std::fabs(std::fabs(N[0]) - 1) < 1e-9 &&
                         std::fabs(std::fabs(N[3]) - 1) < 1e-9;
            if (on_x1) {
                EXPECT_EQ(list_of(g, lu->l_p->index), NMG_CLASS_AonBanti);
                const struct edgeuse *eu;
                KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
                {
                    EXPECT_EQ(list_of(g, eu->e_p->index), NMG_CLASS_AonBanti);
                    EXPECT_EQ(list_of(g, eu->vu_p->v_p->index), NMG_CLASS_AonBanti);
                }
                anti++;
            } else {
                // The side faces meet the other box along an edge at most, so their loops are out
                // although some of their edges are on.
                EXPECT_EQ(list_of(g, lu->l_p->index), NMG_CLASS_AoutB);
            }
        }
    }
    EXPECT_EQ(anti, 4); /* both uses of each touching face */
}

TEST_F(ClassShells, AnEdgeFarOutsideTheOtherBoxIsOutWithItsEnds)
{
    const double alo[3] = { 0, 0, 0 }, ahi[3] = { 1, 1, 1 };
    const double blo[3] = { 5, 0, 0 }, bhi[3] = { 6, 1, 1 };
    place(s, alo, ahi);
    place(s2, blo, bhi);
    // class_eu_vs_s() is called directly here, so the boxes and the class lists are prepared by
    // hand first.
    nmg_rebound(m, &tol);
    nmg_classlist_alloc(cl, m);
    struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
    EXPECT_EQ(class_eu_vs_s(eu, s2, cl, nullptr, &tol), OUTSIDE);
    EXPECT_EQ(list_of(0, eu->e_p->index), NMG_CLASS_AoutB);
    EXPECT_EQ(list_of(0, eu->vu_p->v_p->index), NMG_CLASS_AoutB);
    EXPECT_EQ(list_of(0, eu->eumate_p->vu_p->v_p->index), NMG_CLASS_AoutB);
    /* cached: the same answer without any list changing */
    EXPECT_EQ(class_eu_vs_s(eu, s2, cl, nullptr, &tol), OUTSIDE);
}

TEST_F(ClassShells, RefusalsAreFatal)
{
    const double alo[3] = { 0, 0, 0 }, ahi[3] = { 1, 1, 1 };
    place(s, alo, ahi);
    nmg_rebound(m, &tol);
    nmg_classlist_alloc(cl, m);
    struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    EXPECT_EQ(fatal_of([&] { class_lu_vs_s(lu, s, cl, nullptr, &tol); }),
              "class_lu_vs_s() is trying to classify lu vs its own shell");
    EXPECT_EQ(fatal_of([&] { nmg_reclassify_lu_eu(lu, cl, NMG_CLASS_AinB); }),
              "nmg_reclassify_lu_eu() bad newclass\n");
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
    // Marking the edge as out by hand makes the next call, whose new class passes the first check,
    // stop at the edge instead.
    cl[NMG_CLASS_AoutB][eu->e_p->index] = 1;
    EXPECT_EQ(fatal_of([&] { nmg_reclassify_lu_eu(lu, cl, NMG_CLASS_AonBanti); }),
              "nmg_reclassify_lu_eu() changing in/out edge to ON?\n");
    EXPECT_STREQ(nmg_class_status_name(ON_SURF), "ON_SURF");
    EXPECT_STREQ(nmg_class_status_name(7), "BOGUS_CLASS_STATUS");
}

} // namespace
