/*
 * prim_mixed_shoot_test.cpp: end to end through the engine with every
 * kind of solid in one database: boxes, cylinders, tori and half-spaces
 * combined into regions by subtraction, intersection and union are
 * loaded, prepared and shot; each ray's partitions (distances, entry and
 * exit solids and their flips, regions) must match the interval
 * evaluation of the same trees over the closed-form chords.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "prim_db_test_util.h"

namespace {

class PrimMixedShoot : public PrimDbTest {
  protected:
    /* Four regions apart in x, each mixing two or more kinds. */
    void build()
    {
        const double c1[3] = { -16, 0, -4 }, up8[3] = { 0, 0, 8 }, o[3] = { 0, 0, 0 };
        const double c2[3] = { 14, 0, -4 }, t2[3] = { 14, 0, 0 }, c3[3] = { 26, 0, -5 };
        const double up10[3] = { 0, 0, 10 }, x[3] = { 1, 0, 0 }, y[3] = { 0, 1, 0 };
        /* a box with a round hole */
        int a =
            model.op(OP_SUBTRACT, box("box1", -20, -3, -3, -12, 3, 3), cyl("cyl1", c1, up8, 1.5));
        /* a torus cut by a plane */
        int b = model.op(OP_INTERSECT, tor("tor1", o, x, 5, 1.5), half("half1", 1, 0, 0, 1));
        /* a standing cylinder with a groove round its waist, and a box
         * standing out of its top */
        int groove = model.op(OP_SUBTRACT, cyl("cyl2", c2, up8, 3), tor("tor2", t2, y, 3, 1));
        int c = model.op(OP_UNION, groove, box("box2", 12.5, -1, 2, 15.5, 1, 6));
        /* a box cut on a slant, with a hole through it */
        int slant =
            model.op(OP_INTERSECT, box("box3", 22, -4, -4, 30, 4, 4), half("half2", 1, 0, 1, 26));
        int d = model.op(OP_SUBTRACT, slant, cyl("cyl3", c3, up10, 1));
        load_regions({ a, b, c, d });
    }
};

TEST_F(PrimMixedShoot, PartitionsOfBoxesCylindersToriAndHalfSpacesMatchTheIntervalModel)
{
    build();
    ASSERT_FALSE(HasFatalFailure());
    std::mt19937 rng(4242);
    const double centre[3] = { 5, 0, 0 }, extent[3] = { 27, 6, 6 };
    int hit;
    int compared = compare_rays(rng, 4000, centre, 60, extent, true, &hit);
    EXPECT_GT(compared, 3000);
    EXPECT_GT(hit, 1500);
    /* each kind went to its own row */
    EXPECT_EQ(solids_of_row(ID_ARB8), 3);
    EXPECT_EQ(solids_of_row(ID_REC), 3);
    EXPECT_EQ(solids_of_row(ID_TOR), 2);
    EXPECT_EQ(solids_of_row(ID_HALF), 2);
    EXPECT_EQ(rtip->nsolids, 10u);
}

} // namespace
