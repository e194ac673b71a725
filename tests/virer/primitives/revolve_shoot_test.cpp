/*
 * revolve_shoot_test.cpp: end to end through the engine: sketches and the
 * revolutions that name them written into a database, made regions,
 * loaded (which loads each sketch), prepared and shot; the partitions of
 * random rays must match the crossings of an independent inside test of
 * the torus and of the half-turned tube placed off the origin.
 */
#include <math.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "prim_db_test_util.h"
#include "prim_ray_test_util.h"
#include "revolve_test_util.h"
#include "virer/primitives/revolve.h"
#include "zovavo/wdb.h"

namespace {

class RevolveShootTest : public PrimDbTest {};

TEST_F(RevolveShootTest, PartitionsMatchTheIndependentShapes)
{
    struct Case {
        const char *what;
        rt_sketch_internal *(*profile)();
        double ang;
        std::function<bool(const double *)> inside; /* in model space */
    } cases[] = {
        { "torus", rev::circle, 2 * M_PI,
          [](const double *p) {
              double r = hypot(p[0] - 5, p[1]);
              return (r - 3) * (r - 3) + (p[2] + 2) * (p[2] + 2) < 1;
          } },
        { "half tube", rev::tube, M_PI,
          [](const double *p) {
              /* about the axis through (5, 0, -2) along +z, from +x
               * towards +y */
              double x = p[0] - 5, y = p[1], z = p[2] + 2, r = hypot(x, y);
              return y > 0 && r > 1 && r < 2 && z > 0 && z < 1;
          } },
    };
    for (auto &c : cases) {
        std::string sk = std::string("sk_") + c.what, rv = std::string("rev_") + c.what;
        for (char &ch : sk)
            ch = ch == ' ' ? '_' : ch;
        for (char &ch : rv)
            ch = ch == ' ' ? '_' : ch;
        ASSERT_EQ(wdb_export(wdbp, sk.c_str(), c.profile(), ID_SKETCH, 1.0), 0);
        rt_revolve_internal *rip = rev::make(nullptr, c.ang, sk.c_str());
        KN_VSET(rip->V, 5, 0, -2);
        ASSERT_EQ(wdb_export(wdbp, rv.c_str(), rip, ID_REVOLVE, 1.0), 0);
        wt_comb_opts o;
        o.region = 1;
        std::string reg = "R_" + rv;
        ASSERT_EQ(wt_comb(wdbp, reg.c_str(), ("l " + rv).c_str(), o), 0);
        load(reg.c_str());
        ASSERT_EQ(solids_of_row(ID_REVOLVE), 1) << c.what;

        std::mt19937 rng(77);
        const double centre[3] = { 5, 0, -1.5 }, extent[3] = { 4.2, 4.2, 1.2 };
        int compared = 0, hit = 0;
        for (int n = 0; n < 300; n++) {
            double p[3], d[3];
            random_ray(rng, centre, 30, extent, p, d);
            std::vector<double> want = prim_transitions(c.inside, p, d, 0, 60, 0.005);
            bool grazing = false;
            for (size_t i = 1; i < want.size(); i++)
                grazing |= want[i] - want[i - 1] < 1e-4;
            if (grazing)
                continue;
            std::vector<double> got;
            for (const ShootPt &s : shoot(p, d)) {
                got.push_back(s.in);
                got.push_back(s.out);
            }
            compared++;
            hit += !got.empty();
            ASSERT_EQ(got.size(), want.size()) << c.what << " " << n;
            for (size_t i = 0; i < got.size(); i++)
                EXPECT_NEAR(got[i], want[i], 1e-6) << c.what << " " << n << " " << i;
        }
        EXPECT_GT(compared, 290) << c.what;
        EXPECT_GT(hit, 30) << c.what;
        rt_free_rti(rtip);
        rtip = nullptr;
        rt_clean_resource_complete(NULL, &res);
        memset(&res, 0, sizeof(res));
    }
}

} // namespace
