/*
 * bool_sphere_cut_test.cpp: booleans of tessellated unit spheres in
 * placements recorded from the sphere benchmark, where an edge meets the
 * other sphere's face at a shallow angle next to a vertex that the
 * intersector's tolerant tests snapped the crossing to.  The crossing used
 * to be dropped, the face was left uncut, and the subtraction failed with a
 * loop classified on both sides of the other shell.  Judged by closure,
 * |A - B| = |A| - |A n B| on the inputs' volumes and random points against the
 * inputs' winding numbers.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "bool_truth.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"

namespace {

/* Sphere B's centre and both spheres' axes (rows), as the benchmark drew
 * them; A sits at the origin. */
struct Placement {
    const char *name;
    int nsegs;
    double ra[3][3], rb[3][3];
    bt::P3 cb;
};

const Placement kPlacements[] = {
    { "2048 faces each, an end just outside the face",
      16,
      { { -0.9697661571474141, -0.12962712100962562, 0.20676172264298104 },
        { 0.23824736578399161, -0.68634565703685602, 0.68714469492504671 },
        { 0.052837421857297687, 0.71563010596634513, 0.69647811041415475 } },
      { { -0.14961573268698558, 0.00066384037063543788, 0.98874399712387551 },
        { -0.98592588690399263, 0.075349858072990772, -0.1492398888399325 },
        { -0.07460079131692654, -0.99715693760026669, -0.010619026817269228 } },
      { 0.36119599582443485, -0.091348428062022424, -0.33345602002511865 } },
    { "2048 faces each, another end just outside the face",
      16,
      { { 0.60877249357637053, 0.39112263428564559, -0.69023121924052733 },
        { -0.16143579099432742, -0.79075138853283455, -0.59046653327638243 },
        { -0.77674612097573004, 0.47088780668313185, -0.41824650275442288 } },
      { { -0.58324046173497135, 0.041770077674658568, -0.81122489138723464 },
        { 0.37199762833117206, -0.87406390060577066, -0.31245809666867153 },
        { -0.72211379180234525, -0.48401194021313021, 0.49425106314499778 } },
      { 0.16540281287258191, 0.47178264734767072, -0.0079399720063120082 } },
    { "6272 faces each, a face vertex the edge breaker would not take",
      28,
      { { -0.83779012218796334, 0.33073823245609429, 0.43441907503710797 },
        { -0.50799188078191992, -0.76381554580171795, -0.39815833665926392 },
        { 0.20012985840180253, -0.55425448449556336, 0.80792945619814593 } },
      { { -0.20197995789259271, -0.055794810567648512, -0.97779907737910376 },
        { 0.51606340952738461, -0.85459551676516643, -0.057836494290788631 },
        { -0.83239573158244695, -0.51628813838650001, 0.2014048266669024 } },
      { -0.1939560284896894, 0.3695234269252442, -0.27537882265332342 } },
};

/* A - B = A - (A n B) judges both; the union classifies the same cut
 * shells and adds only time. */
const int kOps[2] = { NMG_BOOL_ISECT, NMG_BOOL_SUB };

class BoolSphereCut : public NmgModel {
};

TEST_F(BoolSphereCut, RecordedPlacementsSucceedWithTheTrueResult)
{
    const double d = tol.dist;
    for (const Placement &pl : kPlacements) {
        SCOPED_TRACE(pl.name);
        /* the inputs again, in a model of their own, for the truth */
        struct model *ref = nmg_mm();
        struct nmgregion *qa = bt::ell_sphere(ref, { 0, 0, 0 }, 1, pl.nsegs, &tol, pl.ra);
        struct nmgregion *qb = bt::ell_sphere(ref, pl.cb, 1, pl.nsegs, &tol, pl.rb);
        ASSERT_TRUE(qa && qb);
        auto pa = bt::polys(NMG_LIST_FIRST(struct shell, &qa->s_hd));
        auto pb = bt::polys(NMG_LIST_FIRST(struct shell, &qb->s_hd));
        nmg_km(ref);
        double va = bt::volume(pa), vb = bt::volume(pb);
        double slack = 2 * d * (bt::area(pa) + bt::area(pb));
        double vols[2] = {};
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE("op " + std::to_string(kOps[k]));
            struct nmgregion *ra = bt::ell_sphere(m, { 0, 0, 0 }, 1, pl.nsegs, &tol, pl.ra);
            struct nmgregion *rb = bt::ell_sphere(m, pl.cb, 1, pl.nsegs, &tol, pl.rb);
            ASSERT_TRUE(ra && rb);
            struct nmgregion *res = nullptr;
            ASSERT_EQ(nmg_do_bool_status(ra, rb, kOps[k], &res, nullptr, &tol), NMG_BOOL_DONE);
            ASSERT_NE(res, nullptr);
            const struct shell *s = NMG_LIST_FIRST(struct shell, &res->s_hd);
            EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
            vols[k] = ns::shell_volume(s);
            EXPECT_EQ(bt::wrong_points(s, pa, pb, kOps[k], { -1.1, -1.1, -1.1 },
                                       { 1.6, 1.6, 1.6 }, 400, 10 * d, 11 + k),
                      0);
            nmg_km(m);
            m = nmg_mm();
        }
        EXPECT_GT(vols[0], 0.5 * std::min(va, vb)) << "centres half a radius apart";
        EXPECT_LT(vols[0], std::min(va, vb));
        EXPECT_NEAR(vols[1], va - vols[0], slack);
    }
}

} // namespace
