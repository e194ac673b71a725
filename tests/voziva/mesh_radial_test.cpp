/*
 * mesh_radial_test.cpp: radial lists of a fan whose faces all lie at one
 * angle: two triangles of one shell folded onto each other across their
 * shared edge, as the pieces of two coplanar faces kept by a boolean lie.
 * The list is in order as built, and harmonising and checking the shell
 * go through.
 */
#include <vector>

#include "nmg_fixture.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_radial.h"

namespace {

class RadialFold : public NmgShellModel {
  protected:
    struct vertex *p0 = nullptr, *p1 = nullptr;
    /* Triangle a-b-c on the shared axis vertices where a or b is one. */
    struct faceuse *tri(struct vertex **a, struct vertex **b, const double pa[3],
                        const double pb[3], const double pc[3])
    {
        struct vertex *c = nullptr;
        struct vertex **vp[3] = { a, b, &c };
        struct faceuse *fu = nmg_cmface(s, vp, 3);
        at(*a, pa[0], pa[1], pa[2]);
        at(*b, pb[0], pb[1], pb[2]);
        at(c, pc[0], pc[1], pc[2]);
        EXPECT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
        return fu;
    }
};

TEST_F(RadialFold, AFanOfFacesAtOneAngleListsAndHarmonises)
{
    const double a[3] = { 0, 0, 0 }, b[3] = { 0, 0, 1 };
    const double c1[3] = { 1, 0, 0.5 }, c2[3] = { 2, 0, 0.3 }; /* both on +x, in y = 0 */
    struct faceuse *f1 = tri(&p0, &p1, a, b, c1);
    tri(&p1, &p0, b, a, c2);
    nmg_edge_fuse(&s->l.magic, nullptr, &tol); /* the face maker may have shared it already */
    check("folded pair joined");
    struct edgeuse *eu = nullptr;
    struct edgeuse *e;
    KU_LIST_FOR(e, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &f1->lu_hd)->down_hd)
    {
        if (e->vu_p->v_p == p0 && e->eumate_p->vu_p->v_p == p1)
            eu = e;
    }
    ASSERT_NE(eu, nullptr);
    ASSERT_NE(eu->radial_p, eu->eumate_p) << "the axis edge carries both faces";

    vect_t x, y, z;
    nmg_eu_2vecs_perp(x, y, z, eu, &tol);
    struct ku_list hd;
    ku_list_init(&hd);
    EXPECT_EQ(fatal_of([&] { nmg_radial_build_list(&hd, nullptr, 1, eu, x, y, z, &tol); }), "");
    std::vector<const struct nmg_radial *> r;
    for (struct ku_list *p = hd.forw; p != &hd; p = p->forw)
        r.push_back((const struct nmg_radial *)p);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->ang, r[1]->ang);
    EXPECT_NE(r[0]->fu->f_p, r[1]->fu->f_p);
    nmg_radial_free_list(&hd);

    EXPECT_EQ(fatal_of([&] { nmg_s_radial_harmonize(s, nullptr, &tol); }), "");
    EXPECT_EQ(fatal_of([&] { nmg_s_radial_check(s, nullptr, &tol); }), "");
    check("harmonised");
}

} // namespace
