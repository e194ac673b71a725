/*
 * bool_spheres_test.cpp: booleans of two finely tessellated unit spheres
 * (about 10^4 faces each, centres half a radius apart) at recorded
 * placements where a vertex of one sphere falls in a face of the other
 * within the tolerance of an edge's foot but farther than it in space.
 * Judged by the status, closure, |A - B| = |A| - |A & B| and
 * |A + B| = |A| + |B| - |A & B| on the inputs' polygons, and random points
 * against the inputs' winding numbers.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "bool_truth.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"

namespace {

/* One recorded placement: the rotations of both spheres (rows the axes)
 * and the centre of the second; the first sits at the origin. */
struct Placement {
    const char *name;
    double ra[9], rb[9], cb[3];
};

/* Segments per quarter circle of the ellipsoid row's tessellation: 8 * 35^2
 * = 9800 triangles per sphere. */
const int kSegs = 35;

const Placement kPlacements[] = {
    /* a lone vertex in a face whose foot lies on an edge the join towards
     * it would otherwise have to cross */
    { "lone vertex on an edge by its foot",
      { 0x1.3252aec3cb724p-3, -0x1.f479695c85889p-1, -0x1.30c274cd34db2p-3, -0x1.f94a7e763d72dp-1,
        -0x1.412272b2c5208p-3, 0x1.37b67a809dcc1p-5, -0x1.efd889d0ebea9p-5, 0x1.211c3d3819276p-3,
        -0x1.f9eca8c05ca88p-1 },
      { 0x1.02a451f6a188p-2, 0x1.02fa206a99a9p-2, -0x1.de2d3296c7a3dp-1, -0x1.61588389881c2p-3,
        0x1.ec4ec43ac71cdp-1, 0x1.b5b3267c1af45p-3, 0x1.e775a2166042fp-1, 0x1.b6e5e824c656ap-4,
        0x1.25603f23fcb3ap-2 },
      { 0x1.555e7582bf87ep-2, -0x1.b95df07427ecbp-6, -0x1.7c978ca970737p-2 } },
};

class BoolSpheres : public NmgModel {
  protected:
    struct nmgregion *sphere(const double rot[9], const bt::P3 &c)
    {
        const double r[3][3] = { { rot[0], rot[1], rot[2] },
                                 { rot[3], rot[4], rot[5] },
                                 { rot[6], rot[7], rot[8] } };
        return bt::ell_sphere(m, c, 1, kSegs, &tol, r);
    }
    void fresh()
    {
        nmg_km(m);
        m = nmg_mm();
    }
};

TEST_F(BoolSpheres, RecordedPlacementsSucceedWithTheSetOperationsVolumesAndPoints)
{
    const int ops[3] = { NMG_BOOL_SUB, NMG_BOOL_ISECT, NMG_BOOL_ADD };
    for (const Placement &p : kPlacements) {
        SCOPED_TRACE(p.name);
        const bt::P3 cb = { p.cb[0], p.cb[1], p.cb[2] };
        /* the inputs' polygons, for the truth */
        struct nmgregion *qa = sphere(p.ra, { 0, 0, 0 });
        struct nmgregion *qb = sphere(p.rb, cb);
        ASSERT_TRUE(qa && qb);
        auto pa = bt::polys(NMG_LIST_FIRST(struct shell, &qa->s_hd));
        auto pb = bt::polys(NMG_LIST_FIRST(struct shell, &qb->s_hd));
        fresh();
        const double va = bt::volume(pa), vb = bt::volume(pb);
        const double slack = 2 * tol.dist * (bt::area(pa) + bt::area(pb));
        bt::P3 lo, hi;
        for (int i = 0; i < 3; i++) {
            lo[i] = std::min(0.0, cb[i]) - 1.05;
            hi[i] = std::max(0.0, cb[i]) + 1.05;
        }
        double vol[3] = {};
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE("op " + std::to_string(ops[k]));
            struct nmgregion *ra = sphere(p.ra, { 0, 0, 0 });
            struct nmgregion *rb = sphere(p.rb, cb);
            ASSERT_TRUE(ra && rb);
            struct nmgregion *res = nullptr;
            ASSERT_EQ(nmg_do_bool_status(ra, rb, ops[k], &res, nullptr, &tol), NMG_BOOL_DONE);
            ASSERT_NE(res, nullptr);
            const struct shell *s = NMG_LIST_FIRST(struct shell, &res->s_hd);
            EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
            check("after the boolean");
            vol[k] = ns::shell_volume(s);
            EXPECT_GT(vol[k], 0);
            EXPECT_EQ(bt::wrong_points(s, pa, pb, ops[k], lo, hi, 200, 10 * tol.dist, 5 + k), 0);
            fresh();
        }
        EXPECT_NEAR(vol[0], va - vol[1], slack);
        EXPECT_NEAR(vol[2], va + vb - vol[1], slack);
    }
}

} // namespace
