/*
 * bool_fixture.h: two box shells of one model, cut against each other and
 * classified both ways into class lists the fixture owns.
 */
#ifndef BOOL_FIXTURE_H
#define BOOL_FIXTURE_H

#include "isect_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_shell.h"

class BoolModel : public IsectModel {
  protected:
    char *cl[NMG_CLASSLIST_COUNT] = {};

    void TearDown() override
    {
        nmg_classlist_free(cl);
        IsectModel::TearDown();
    }
    /* The box [lo, hi] as faces of sh. */
    void place(struct shell *sh, const double lo[3], const double hi[3])
    {
        ns::Box b;
        ns::box_faces(sh, b);
        for (int i = 0; i < 8; i++) {
            point_t p = { (i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1],
                          (i & 4) ? hi[2] : lo[2] };
            nmg_vertex_gv(b.v[i], p);
        }
        for (int f = 0; f < 6; f++)
            nmg_fu_planeeqn(b.fu[f], &tol);
    }
    /* Cut, classified both ways; the class lists are left in cl. */
    void classify()
    {
        nmg_rebound(m, &tol);
        nmg_crackshells(s, s2, nullptr, &tol);
        nmg_rebound(m, &tol);
        nmg_classlist_alloc(cl, m);
        nmg_class_shells(s, s2, cl, nullptr, &tol);
        nmg_class_shells(s2, s, cl + NMG_CLASSLIST_B, nullptr, &tol);
    }
};

#endif /* BOOL_FIXTURE_H */
