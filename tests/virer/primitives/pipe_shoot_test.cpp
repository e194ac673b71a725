/*
 * pipe_shoot_test.cpp: end to end through the engine: a bored, bent pipe
 * written by mk_pipe into a database, made a region, loaded, prepared and
 * shot; the partitions of random rays must match the crossings of the
 * independent pipe of pipe_ref.h.
 */
#include <math.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "pipe_ref.h"
#include "prim_db_test_util.h"
#include "prim_ray_test_util.h"
#include "virer/primitives/pipe.h"
#include "zovavo/wdb.h"

namespace {

class PipeShootTest : public PrimDbTest {};

TEST_F(PipeShootTest, PartitionsOfAWrittenPipeMatchTheIndependentPipe)
{
    struct ku_list pts;
    mk_pipe_init(&pts);
    const double p0[3] = { 0, 0, 0 }, p1[3] = { 100, 0, 0 }, p2[3] = { 100, 100, 0 };
    // The diameters come outer first here, 10 then 4, the reverse of their order in PipePt.
    mk_add_pipe_pnt(&pts, p0, 10, 4, 20);
    mk_add_pipe_pnt(&pts, p1, 10, 4, 20);
    mk_add_pipe_pnt(&pts, p2, 10, 4, 20);
    ASSERT_EQ(mk_pipe(wdbp, "pipe1", &pts), 0);
    wt_comb_opts o;
    // Makes the combination a region, so the partitions below carry its path "/A".
    o.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "A", "l pipe1", o), 0);
    load("A");
    ASSERT_EQ(solids_of_row(ID_PIPE), 1);

    PipeRef ref;
    // The radius of 20 cuts 20 off each leg at the right-angle corner (100, 0, 0), which puts the
    // tangent points at (80, 0, 0) and (100, 20, 0).
    const double b[3] = { 80, 0, 0 }, c[3] = { 100, 20, 0 }, cen[3] = { 80, 20, 0 },
                 e1[3] = { 0, -1, 0 }, e2[3] = { 1, 0, 0 };
    ref.straight(p0, b, 10, 10, 4, 4);
    ref.bend(cen, e1, e2, 20, M_PI / 2, 10, 4);
    ref.straight(c, p2, 10, 10, 4, 4);

    std::mt19937 rng(4242);
    const double centre[3] = { 50, 50, 0 }, extent[3] = { 55, 55, 6 };
    int compared = 0, hit = 0;
    for (int n = 0; n < 300; n++) {
        double p[3], d[3];
        random_ray(rng, centre, 200, extent, p, d);
        std::vector<double> want =
            prim_transitions([&](const double *x) { return ref.inside(x); }, p, d, 0, 400, 0.02);
        bool grazing = false;
        // Crossings closer than 1e-4 mark a grazing ray, which is left out before the engine is
        // asked.
        for (size_t i = 1; i < want.size(); i++)
            grazing |= want[i] - want[i - 1] < 1e-4;
        if (grazing)
            continue;
        std::vector<double> got;
        for (const ShootPt &s : shoot(p, d)) {
            EXPECT_EQ(s.region, "/A");
            // Joins partitions that touch, since the reference has no boundary inside the
            // material.
            if (!got.empty() && fabs(s.in - got.back()) < 1e-9)
                got.back() = s.out;
            else {
                got.push_back(s.in);
                got.push_back(s.out);
            }
        }
        compared++;
        hit += !got.empty();
        // Stops the test on a count mismatch, so the loop below can index want by got's size.
        ASSERT_EQ(got.size(), want.size()) << n;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-6) << n << " " << i;
    }
    // At most 9 of the 300 rays may be skipped as grazing, and more than 60 must meet the pipe;
    // otherwise empty results on both sides could pass.
    EXPECT_GT(compared, 290);
    EXPECT_GT(hit, 60);
}

} // namespace
