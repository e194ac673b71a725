/*
 * isect_fixture.h: two shells of one model with a face each, and an
 * intersection state between them whose lists the test owns.
 */
#ifndef ISECT_FIXTURE_H
#define ISECT_FIXTURE_H

#include <cstring>
#include <vector>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_inter_state.h"

class IsectModel : public NmgShellModel {
  protected:
    struct shell *s2 = nullptr;
    struct ku_ptbl l1, l2;
    struct nmg_inter_struct is;

    void SetUp() override
    {
        NmgShellModel::SetUp();
        s2 = nmg_msv(r);
        ku_ptbl_init(&l1, 8, "l1");
        ku_ptbl_init(&l2, 8, "l2");
        std::memset(&is, 0, sizeof is);
        is.magic = NMG_INTER_STRUCT_MAGIC;
        is.l1 = &l1;
        is.l2 = &l2;
        is.s1 = s;
        is.s2 = s2;
        is.tol = tol;
    }
    void TearDown() override
    {
        nmg_free(is.mag1, "is->mag1");
        nmg_free(is.mag2, "is->mag2");
        nmg_isect2d_cleanup(&is);
        ku_ptbl_free(&l1);
        ku_ptbl_free(&l2);
        NmgShellModel::TearDown();
    }
    /* The model walk passes; the state's own arrays are the only live
     * blocks outside the model. */
    void check(const char *where)
    {
        EXPECT_EQ(fatal_of([&] { nmg_vregion(m); }), "") << where;
        nw::Census c = nw::census(m);
        EXPECT_EQ(c.fault, "") << where;
        long own = (is.mag1 ? 1 : 0) + (is.mag2 ? 1 : 0) + (is.vert2d ? 1 : 0);
        EXPECT_EQ(c.blocks(), nmg_live_blocks() - base - own) << where;
    }
    /* A face of sh through the points (new vertices), in order. */
    struct faceuse *poly(struct shell *sh, const std::vector<nf::P3> &pts,
                         std::vector<struct vertex *> *out = nullptr)
    {
        std::vector<struct vertex *> v(pts.size(), nullptr);
        struct faceuse *fu = nf::face(sh, v, pts, &tol);
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) nmg_loop_g(lu->l_p, &tol);
        if (out)
            *out = v;
        return fu->orientation == OT_SAME ? fu : fu->fumate_p;
    }
    /* A lone vertex of shell sh at (x, y, z) as a vertex loop of sh. */
    struct vertexuse *lone(struct shell *sh, double x, double y, double z)
    {
        struct loopuse *lu = nmg_mlv(&sh->l.magic, nullptr, OT_SAME);
        struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
        at(vu->v_p, x, y, z);
        nmg_loop_g(lu->l_p, &tol);
        return vu;
    }
    static size_t edges_in(const struct faceuse *fu)
    {
        size_t n = 0;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        if (lu->down_hd.forw->magic == NMG_EDGEUSE_MAGIC)
            n += nf::count(&lu->down_hd);
        return n;
    }
    static struct vertexuse *use_in_fu(const struct faceuse *fu, const struct vertex *v)
    {
        return nmg_find_v_in_face(v, fu);
    }
};

#endif /* ISECT_FIXTURE_H */
