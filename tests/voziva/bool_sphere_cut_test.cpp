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
    { "2592 faces each, a face vertex the edge breaker would not take",
      18,
      { { 0.45111070874622106, -0.67158060155905086, -0.58777429687258809 },
        { -0.46052014478666087, -0.73930526075370651, 0.49127276300194622 },
        { -0.76447388752013956, 0.049063499992119924, -0.6427849160243011 } },
      { { -0.21349829139979271, 0.9619580761928419, -0.17045568109258291 },
        { 0.59629159135325449, 0.26652099572971177, 0.7572337135367434 },
        { 0.77385710415474851, 0.060026814696515385, -0.63050928927860994 } },
      { 0.22881133266138295, -0.091429015818468809, -0.43507023468882372 } },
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
        auto pa = bt::sphere_polys({ 0, 0, 0 }, 1, pl.nsegs, &tol, pl.ra);
        auto pb = bt::sphere_polys(pl.cb, 1, pl.nsegs, &tol, pl.rb);
        ASSERT_FALSE(pa.empty() || pb.empty());
        double va = bt::volume(pa), vb = bt::volume(pb);
        double slack = 2 * d * (bt::area(pa) + bt::area(pb));
        double vols[2] = {};
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE("op " + std::to_string(kOps[k]));
            struct nmgregion *ra = bt::ell_sphere(m, { 0, 0, 0 }, 1, pl.nsegs, &tol, pl.ra);
            struct nmgregion *rb = bt::ell_sphere(m, pl.cb, 1, pl.nsegs, &tol, pl.rb);
            ASSERT_TRUE(ra && rb);
            struct nmgregion *res = nullptr;
            int status = nmg_do_bool_status(ra, rb, kOps[k], &res, nullptr, &tol);
            EXPECT_EQ(status, NMG_BOOL_DONE);
            EXPECT_NE(res, nullptr);
            if (status == NMG_BOOL_DONE && res) {
                const struct shell *s = NMG_LIST_FIRST(struct shell, &res->s_hd);
                EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
                vols[k] = ns::shell_volume(s);
                EXPECT_EQ(bt::wrong_points(s, pa, pb, kOps[k], { -1.1, -1.1, -1.1 },
                                           { 1.6, 1.6, 1.6 }, 400, 10 * d, 11 + k),
                          0);
            }
            nmg_km(m);
            m = nmg_mm();
        }
        EXPECT_GT(vols[0], 0.5 * std::min(va, vb)) << "centres half a radius apart";
        EXPECT_LT(vols[0], std::min(va, vb));
        EXPECT_NEAR(vols[1], va - vols[0], slack);
    }
}

} // namespace
