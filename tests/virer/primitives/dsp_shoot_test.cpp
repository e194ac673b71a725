/*
 * dsp_shoot_test.cpp: a displacement map reading its samples from a
 * binary object of its own database, placed by a rotation, made a
 * region, loaded, prepared and shot through the engine; the partitions
 * must be the brute-force triangle set's inside intervals.
 */
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp_test_util.h"
#include "kt_fatal.h"
#include "prim_db_test_util.h"
#include "virer/db5.h"
#include "virer/directory.h"
#include "virer/wdb.h"

namespace {

class DspShootTest : public PrimDbTest {
  protected:
    dsptri::Grid g;
    double m[16] = { 0, -2, 0, 5, 1, 0, 0, -3, 0, 0, 0.5, 1, 0, 0, 0, 1 };

    void put(const char *name, int major, int minor, std::vector<uint8_t> body, int flags)
    {
        struct ku_external b = dspt::ext_of(body), obj = KU_EXTERNAL_INIT_ZERO;
        db5_export_object3(&obj, DB5_DLI_APPLICATION, name, 0, nullptr, &b, major, minor, 0, 0);
        ASSERT_EQ(wdb_export_external(wdbp, &obj, name, flags, (unsigned char)minor), 0);
    }
    void build()
    {
        uint64_t seed = 8;
        g = dsptri::random_grid(&seed, 14, 11, 0, 12);
        /* the elevations are the stored elements read in host order */
        std::vector<uint8_t> raw(g.e.size() * 2);
        memcpy(raw.data(), g.e.data(), raw.size());
        put("elev", DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_16BITINT_U, raw, RT_DIR_NON_GEOM);
        put("map", DB5_MAJORTYPE_KORVID, ID_DSP, dspt::v5_body(g.w, g.n, m, 0, 'o', 'a', "elev"),
            RT_DIR_SOLID);
        wt_comb_opts o;
        o.region = 1;
        ASSERT_EQ(wt_comb(wdbp, "A", "l map", o), 0);
        load("A");
    }
};

TEST_F(DspShootTest, PartitionsAreTheTriangleSetsInsideIntervals)
{
    build();
    ASSERT_EQ(solids_of_row(ID_DSP), 1);
    std::vector<dsptri::Tri> tris = dsptri::triangles(g, 'a');
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 1);
    int hits = 0;
    for (int i = 0; i < 400; i++) {
        /* a solid-space ray from well outside towards a point of the box */
        double target[3] = { u(rng) * (g.w - 1), u(rng) * (g.n - 1), u(rng) * 12 };
        double d[3] = { u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.7 }, p[3];
        double len = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; k++) {
            d[k] /= len;
            p[k] = target[k] - 60 * d[k];
        }
        point_t mp;
        vect_t md;
        KN_MAT4X3PNT(mp, m, p);
        KN_MAT4X3VEC(md, m, d);
        double scale = KN_MAGNITUDE(md);
        kn_vec_unitize(md);
        dsptri::Intervals want = dsptri::shoot(g, 'a', tris, p, d), got;
        for (auto &w : want)
            w = { w.first * scale, w.second * scale };
        for (const ShootPt &s : shoot(mp, md)) {
            EXPECT_EQ(s.region, "/A");
            got.push_back({ s.in, s.out });
        }
        hits += !got.empty();
        ASSERT_LT(dsptri::sym_diff(want, got), 1e-6 + 8e-4 * (want.size() + got.size()))
            << "ray " << i;
    }
    EXPECT_GT(hits, 200);
}

} // namespace
