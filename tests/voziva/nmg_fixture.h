/*
 * nmg_fixture.h: a model per test, checked by the plain walk after every
 * step and proven fully freed by nmg_km at the end.
 */
#ifndef NMG_FIXTURE_H
#define NMG_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "kt_fatal.h"
#include "nmg_walk.h"
#include "voziva/nmg.h"
#include "voziva/nmg_ck.h"

class NmgModel : public ::testing::Test {
  protected:
    struct model *m = nullptr;
    long base = 0;
    kn_tol tol = KN_TOL_INIT_DEFAULT;

    void SetUp() override
    {
        base = nmg_live_blocks();
        m = nmg_mm();
    }
    void TearDown() override
    {
        nmg_km(m);
        EXPECT_EQ(nmg_live_blocks(), base) << "blocks still live after nmg_km";
    }
    /* The walk finds no fault and accounts for every live block. */
    void check(const char *where)
    {
        EXPECT_EQ(fatal_of([&] { nmg_vregion(m); }), "") << where;
        nw::Census c = nw::census(m);
        EXPECT_EQ(c.fault, "") << where;
        EXPECT_EQ(c.blocks(), nmg_live_blocks() - base) << where;
    }
    /* The message fn raised, or "" when it returned. */
    template <class F> static std::string fatal_of(F &&fn)
    {
        std::string msg;
        if (!kt::raises_fatal(fn, &msg))
            return "";
        return msg;
    }
    static void at(struct vertex *v, double x, double y, double z)
    {
        point_t p = { x, y, z };
        nmg_vertex_gv(v, p);
    }
};

/* A model holding one region with its one shell, the start of most shell
 * tests. */
class NmgShellModel : public NmgModel {
  protected:
    struct nmgregion *r = nullptr;
    struct shell *s = nullptr;

    void SetUp() override
    {
        NmgModel::SetUp();
        r = nmg_mrsv(m);
        s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    }
};

#endif /* NMG_FIXTURE_H */
