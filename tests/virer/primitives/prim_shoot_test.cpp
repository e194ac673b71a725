/*
 * prim_shoot_test.cpp: end to end through the engine: a database of
 * boxes (eight-vertex polyhedra), cylinders and cones, some with a pointed
 * end, combined into regions by subtraction, intersection and union, is
 * loaded, prepared and shot; the partitions must match a one-dimensional
 * interval evaluation of the same trees over the closed-form chords of
 * the solids.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "prim_db_test_util.h"

namespace {

class PrimShootTest : public PrimDbTest {
  protected:
    int op(int o, int l, int r)
    {
        return model.op(o, l, r);
    }
    /* Four regions in four slabs of x, so that none overlaps another. */
    void build()
    {
        const double up[3] = { 0, 0, 8 }, alongx[3] = { 6, 0, 0 }, tilted[3] = { 1, 0.5, 6 };
        const double c1[3] = { -5, 0, -4 }, c2[3] = { 1, 0, -3 }, c3[3] = { 6, 0, 0 };
        const double c4[3] = { 9, 0, 2.5 }, c5[3] = { 17, 0, -3 }, h3[3] = { 0, 0, 3 };
        /* a box with a round hole */
        int a = op(OP_SUBTRACT, box("box1", -8, -3, -3, -2, 3, 3), cone("cyl1", c1, up, 1.5, 1.5));
        /* a cone cut to a box */
        int b =
            op(OP_INTERSECT, cone("cone1", c2, tilted, 3, 1), box("box2", 0, -1.5, -2, 4, 1.5, 2));
        /* a lying cylinder with a slot, and a pointed cone on it */
        int slot = op(OP_SUBTRACT, cone("cyl2", c3, alongx, 2, 2), box("box3", 7, -1, -3, 9, 1, 3));
        int c = op(OP_UNION, slot, cone("cone2", c4, h3, 2, 0));
        /* a cone standing on its point, with a slot */
        const double h6[3] = { 0, 0, 6 };
        int d = op(OP_SUBTRACT, cone("cone3", c5, h6, 0, 3), box("box4", 16, -4, 1, 18, 4, 2));
        load_regions({ a, b, c, d });
    }
};

TEST_F(PrimShootTest, PartitionsMatchTheIntervalEvaluationOfClosedFormChords)
{
    {
        kt::LogCapture log;
        build();
        EXPECT_EQ(log.text, "NOTE: tgc(cone3): degenerate end exchanged\n");
    }
    std::mt19937 rng(12345);
    const double centre[3] = { 6, 0, 0 }, extent[3] = { 14, 4, 4 };
    int hit;
    int compared = compare_rays(rng, 3000, centre, 30, extent, false, &hit);
    EXPECT_GT(compared, 2500);
    EXPECT_GT(hit, 1000);
    /* the cylinders went to their own row, the cones stayed cones */
    int recs = solids_of_row(ID_REC), tgcs = solids_of_row(ID_TGC), arbs = solids_of_row(ID_ARB8);
    EXPECT_EQ(recs, 2);
    EXPECT_EQ(tgcs, 3);
    EXPECT_EQ(arbs, 4);
}

} // namespace
