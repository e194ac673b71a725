/*
 * bool_shells_test.cpp: booleans of box regions through the whole driver
 * (fuse, cut, classify, evaluate, clean up), judged by closed-form
 * volumes, closure, the verifier and random points against the set
 * operation on the boxes; the disjoint shortcut and the helpers.
 */
#include "bool_check.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_shell.h"

namespace {

class BoolShells : public NmgModel {
  protected:
    /* A region of m holding the box [lo, hi] as its one shell. */
    struct nmgregion *box_region(const double lo[3], const double hi[3])
    {
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        add_box(s, lo, hi);
        return r;
    }
    void add_box(struct shell *s, const double lo[3], const double hi[3])
    {
        ns::Box b;
        ns::box_faces(s, b);
        for (int i = 0; i < 8; i++)
            at(b.v[i], (i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]);
        for (int f = 0; f < 6; f++)
            nmg_fu_planeeqn(b.fu[f], &tol);
    }
    void clear()
    {
        while (m->r_hd.forw != &m->r_hd)
            nmg_kr((struct nmgregion *)m->r_hd.forw);
    }
};

TEST_F(BoolShells, BoxPairsGiveTheirClosedFormResults)
{
    const bc::BoxCase cases[] = {
        { "corners overlapping", { 0, 0, 0 }, { 1, 1, 1 }, { 0.5, 0.25, 0.125 },
          { 1.5, 1.25, 1.125 }, { 1.671875, 0.328125, 0.671875 } },
        { "the same box twice", { 0, 0, 0 }, { 1, 1, 1 }, { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, 0 } },
        { "shared face", { 0, 0, 0 }, { 1, 1, 1 }, { 1, 0, 0 }, { 2, 1, 1 }, { 2, 0, 1 } },
        { "part of a face", { 0, 0, 0 }, { 2, 2, 1 }, { 0.5, 0.5, 1 }, { 1.5, 1.5, 2 },
          { 5, 0, 4 } },
        { "shared planes", { 0, 0, 0 }, { 1, 1, 1 }, { 0.5, 0.25, 0 }, { 1.5, 0.75, 1 },
          { 1.25, 0.25, 0.75 } },
        { "a shared edge", { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, 0 }, { 2, 2, 1 }, { 2, 0, 1 } },
        { "a shared corner", { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, 1 }, { 2, 2, 2 }, { 2, 0, 1 } },
        { "nested", { 0, 0, 0 }, { 3, 3, 3 }, { 1, 1, 1 }, { 2, 2, 2 }, { 27, 1, 26 } },
        { "corner inside", { 0, 0, 0 }, { 2, 2, 2 }, { 0, 0, 0 }, { 1, 1, 1 }, { 8, 1, 7 } },
        { "overlap of ten tolerances", { 0, 0, 0 }, { 1, 1, 1 }, { 1 - 5e-3, 0, 0 },
          { 2 - 5e-3, 1, 1 }, { 2 - 5e-3, 5e-3, 1 - 5e-3 } },
        { "apart", { 0, 0, 0 }, { 1, 1, 1 }, { 3, 0, 0 }, { 4, 1, 1 }, { 2, 0, 1 } },
    };
    const int opers[3] = { NMG_BOOL_ADD, NMG_BOOL_ISECT, NMG_BOOL_SUB };
    for (const auto &c : cases) {
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(opers[k]));
            struct nmgregion *ra = box_region(c.alo, c.ahi);
            struct nmgregion *rb = box_region(c.blo, c.bhi);
            struct nmgregion *res = nmg_do_bool(ra, rb, opers[k], nullptr, &tol);
            check("after the boolean");
            if (c.vol[k] == 0) {
                EXPECT_EQ(res, nullptr);
                EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
                continue;
            }
            ASSERT_EQ(res, ra);
            ASSERT_EQ(ku_list_len(&ra->s_hd), 1u);
            const struct shell *s = NMG_LIST_FIRST(struct shell, &ra->s_hd);
            EXPECT_NEAR(ns::shell_volume(s), c.vol[k], 1e-9);
            EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
            EXPECT_TRUE(ku_list_is_empty(&s->eu_hd));
            EXPECT_EQ(bc::wrong_points(s, c, opers[k]), 0);
            clear();
        }
    }
}

TEST_F(BoolShells, EveryShellOfARegionTakesPart)
{
    /* B holds two boxes: both are cut out of A */
    const double alo[3] = { 0, 0, 0 }, ahi[3] = { 4, 1, 1 };
    const double b1lo[3] = { 0.5, -1, -1 }, b1hi[3] = { 1.5, 2, 2 };
    const double b2lo[3] = { 2.5, -1, -1 }, b2hi[3] = { 3.5, 2, 2 };
    struct nmgregion *ra = box_region(alo, ahi);
    struct nmgregion *rb = box_region(b1lo, b1hi);
    struct shell *extra = nmg_msv(rb);
    add_box(extra, b2lo, b2hi);
    struct nmgregion *res = nmg_do_bool(ra, rb, NMG_BOOL_SUB, nullptr, &tol);
    check("after the boolean");
    ASSERT_EQ(res, ra);
    const struct shell *s = NMG_LIST_FIRST(struct shell, &ra->s_hd);
    EXPECT_NEAR(ns::shell_volume(s), 2.0, 1e-9);
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
}

TEST_F(BoolShells, OpposedLoopsOfOneShellAreRemovedWithTheirFaces)
{
    /* two boxes in one shell touching at x = 1: the touching faces run
     * through the same vertices in opposite directions */
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    ns::Box a, b;
    ns::box_faces(s, a);
    b.v[0] = a.v[1];
    b.v[2] = a.v[3];
    b.v[4] = a.v[5];
    b.v[6] = a.v[7];
    ns::box_faces(s, b);
    for (int i = 0; i < 8; i++) {
        at(a.v[i], i & 1, (i >> 1) & 1, (i >> 2) & 1);
        if (i & 1)
            at(b.v[i], 2, (i >> 1) & 1, (i >> 2) & 1);
    }
    for (int f = 0; f < 6; f++) {
        nmg_fu_planeeqn(a.fu[f], &tol);
        nmg_fu_planeeqn(b.fu[f], &tol);
    }
    EXPECT_EQ(ns::face_count(s), 12);
    nmg_kill_opposed_loops(s);
    check("after the kill");
    EXPECT_EQ(ns::face_count(s), 10);
    EXPECT_NEAR(ns::shell_volume(s), 2.0, 1e-12);
}

TEST_F(BoolShells, AnOpenBoxHasDanglingFacesAndOpenEdges)
{
    const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
    struct nmgregion *r = box_region(lo, hi);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    EXPECT_EQ(nmg_count_dangling_faces(&r->l.magic, nullptr, nullptr), 0);
    EXPECT_EQ(nmg_plot_open_edges(&r->l.magic, "open", nullptr), 0);
    nmg_kfu(NMG_LIST_FIRST(struct faceuse, &s->fu_hd));
    EXPECT_EQ(nmg_count_dangling_faces(&r->l.magic, nullptr, nullptr), 4);
    EXPECT_EQ(nmg_plot_open_edges(&r->l.magic, "open", nullptr), 4);
}

} // namespace
