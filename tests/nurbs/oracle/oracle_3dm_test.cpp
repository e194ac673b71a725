// The C++ half of the 3dm oracle run (tests/nurbs/oracle/run_oracle.cmake):
// reads the bodies the toolkit's npm package wrote and compares them with
// what that package read back, then writes our bodies of them and of the
// B-rep fixtures for the package to check.  Skipped unless the run names
// its work directory in KORVID_3DM_ORACLE_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../archive_test_support.h"
#include "../brep_test_support.h"

using namespace kon;

namespace {

const char *oracle_dir()
{
    return std::getenv("KORVID_3DM_ORACLE_DIR");
}

std::vector<unsigned char> slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

std::uint32_t le32(const std::vector<unsigned char> &b, size_t at)
{
    return (std::uint32_t)b[at] | ((std::uint32_t)b[at + 1] << 8) |
           ((std::uint32_t)b[at + 2] << 16) | ((std::uint32_t)b[at + 3] << 24);
}

// The offset of a byte of the B-rep's stored box: own data of the class
// data chunk that no reader uses, so only the CRC can catch its change.
size_t box_byte(const std::vector<unsigned char> &b)
{
    const unsigned char id[16] = { 0xc5, 0xdb, 0xb5, 0x60, 0x60, 0xe6, 0xd3, 0x11,
                                   0xbf, 0xe4, 0x00, 0x10, 0x83, 0x01, 0x22, 0xf0 };
    size_t at = std::search(b.begin(), b.end(), id, id + 16) - b.begin() + 20;
    size_t p = at + 8 + 1;
    for (int k = 0; k < 8; k++)
        p += 8 + le32(b, p + 4);
    return p + 3;
}

// Our counts, solid flag, the byte to flip and surface samples.
void write_ours(const std::string &dir, const std::string &name, const ON_Brep &b)
{
    std::vector<unsigned char> body = kontest::write_body(b);
    ASSERT_FALSE(body.empty()) << name;
    std::ofstream(dir + "/ours_" + name + ".3dm", std::ios::binary)
        .write((const char *)body.data(), (std::streamsize)body.size());
    std::ofstream t(dir + "/ours_" + name + ".txt");
    t.precision(17);
    t << "solid " << (b.IsSolid() ? 1 : 0) << "\n";
    t << "faces " << b.m_F.Count() << " edges " << b.m_E.Count() << " vertices " << b.m_V.Count()
      << "\n";
    t << "flip " << box_byte(body) << "\n";
    for (int k = 0; k < b.m_F.Count(); k++) {
        const ON_Surface *s = b.m_F[k].SurfaceOf();
        ASSERT_NE(s, nullptr);
        t << "face " << k << " 25\n";
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++) {
                double u = s->Domain(0).ParameterAt(i / 4.0), v = s->Domain(1).ParameterAt(j / 4.0);
                ON_3dPoint p = s->PointAt(u, v);
                ON_3dVector n = s->NormalAt(u, v);
                t << u << " " << v << " " << p.x << " " << p.y << " " << p.z << " " << n.x << " "
                  << n.y << " " << n.z << "\n";
            }
    }
}

} // namespace

TEST(Oracle3dm, ReadsTheToolkitsBodies)
{
    if (!oracle_dir())
        GTEST_SKIP() << "run by tests/nurbs/oracle/run_oracle.cmake";
    const std::string dir = oracle_dir();
    for (const char *name :
         { "box", "cylinder", "sphere", "trimmed_plane", "revolved", "extrusion" }) {
        SCOPED_TRACE(name);
        ONX_Model m;
        std::string log;
        ASSERT_TRUE(kontest::read_model(slurp(dir + "/rh_" + name + ".3dm"), m, &log)) << log;
        EXPECT_EQ(m.m_3dm_file_version, 4);
        const ON_Brep *b = kontest::first_brep(m);
        ASSERT_NE(b, nullptr);
        std::ifstream t(dir + "/rh_" + name + ".txt");
        std::string word;
        int nf = 0, ne = 0, nv = 0;
        t >> word >> nf >> word >> ne >> word >> nv;
        EXPECT_EQ(b->m_F.Count(), nf);
        EXPECT_EQ(b->m_E.Count(), ne);
        EXPECT_EQ(b->m_V.Count(), nv);
        double box[6];
        t >> word;
        for (double &x : box)
            t >> x;
        ON_BoundingBox ours = b->BoundingBox();
        const double mine[6] = { ours.m_min.x, ours.m_min.y, ours.m_min.z,
                                 ours.m_max.x, ours.m_max.y, ours.m_max.z };
        // the B-rep's box is its surfaces' boxes: where a cap's plane reaches
        // past its trims (the extrusion) it holds the toolkit's box
        const bool untrimmed_box = std::string(name) != "extrusion";
        for (int i = 0; i < 6; i++) {
            if (untrimmed_box)
                EXPECT_NEAR(mine[i], box[i], 1e-9) << "box " << i;
            else
                EXPECT_TRUE(i < 3 ? mine[i] <= box[i] + 1e-9 : mine[i] >= box[i] - 1e-9)
                    << "box " << i;
        }
        int k = 0, n = 0;
        while (t >> word >> k >> n) {
            ASSERT_LT(k, b->m_F.Count());
            const ON_Surface *s = b->m_F[k].SurfaceOf();
            ASSERT_NE(s, nullptr);
            for (int i = 0; i < n; i++) {
                double x[8];
                for (double &v : x)
                    t >> v;
                ON_3dPoint p = s->PointAt(x[0], x[1]);
                ON_3dVector q = s->NormalAt(x[0], x[1]);
                EXPECT_NEAR(p.x, x[2], 1e-9) << "face " << k << " at " << x[0] << ", " << x[1];
                EXPECT_NEAR(p.y, x[3], 1e-9) << "face " << k << " at " << x[0] << ", " << x[1];
                EXPECT_NEAR(p.z, x[4], 1e-9) << "face " << k << " at " << x[0] << ", " << x[1];
                EXPECT_NEAR(q.x, x[5], 1e-9)
                    << "face " << k << " normal at " << x[0] << ", " << x[1];
                EXPECT_NEAR(q.y, x[6], 1e-9)
                    << "face " << k << " normal at " << x[0] << ", " << x[1];
                EXPECT_NEAR(q.z, x[7], 1e-9)
                    << "face " << k << " normal at " << x[0] << ", " << x[1];
            }
        }
        write_ours(dir, std::string("rh_") + name, *b);
    }
}

TEST(Oracle3dm, WritesBodiesForTheToolkit)
{
    if (!oracle_dir())
        GTEST_SKIP() << "run by tests/nurbs/oracle/run_oracle.cmake";
    const std::string dir = oracle_dir();
    ON_Brep box, sphere, cylinder;
    kontest::build_box(box);
    kontest::build_sphere(sphere);
    kontest::build_cylinder(cylinder);
    std::unique_ptr<ON_Brep> torus(kontest::build_torus());
    write_ours(dir, "box", box);
    write_ours(dir, "sphere", sphere);
    write_ours(dir, "cylinder", cylinder);
    write_ours(dir, "torus", *torus);
}
