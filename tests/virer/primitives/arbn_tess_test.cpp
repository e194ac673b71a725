/*
 * arbn_tess_test.cpp: the plane-bounded polyhedron's tessellation checked
 * independently: the counts of the cube and the square pyramid, a
 * redundant plane, random polytopes of planes tangent to a sphere against
 * the measure slot's volume and the planes themselves, and the loop
 * sorting on edge lists written out by hand.
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/tol.h"
#include "shell_check.h"
#include "virer/functab.h"
#include "virer/primitives/arbn.h"
#include "virer/primitives/arbn_tess.h"
#include "voziva/nmg.h"

namespace {

using Planes = std::vector<std::vector<double>>;

/* The record by value, its planes on the heap for the run's copy to own. */
struct rt_arbn_internal arbn_of(const Planes &p)
{
    struct rt_arbn_internal a;
    a.magic = RT_ARBN_INTERNAL_MAGIC;
    a.neqn = p.size();
    a.eqn = (plane_t *)ku_malloc(p.size() * sizeof(plane_t), "arbn planes");
    for (size_t i = 0; i < p.size(); i++)
        for (int k = 0; k < 4; k++)
            a.eqn[i][k] = p[i][k];
    return a;
}

const Planes kCube = { { 1, 0, 0, 1 }, { -1, 0, 0, 0 }, { 0, 1, 0, 1 },
                       { 0, -1, 0, 0 }, { 0, 0, 1, 1 }, { 0, 0, -1, 0 } };

struct kn_tol tol_of()
{
    struct kn_tol t = KN_TOL_INIT_DEFAULT;
    return t;
}

TEST(ArbnTess, CubeAndPyramidGiveClosedOutwardShells)
{
    const double s = 1.0 / sqrt(2.0);
    const Planes pyramid = { { 0, 0, -1, 0 }, { s, 0, s, s }, { -s, 0, s, s },
                             { 0, s, s, s },  { 0, -s, s, s } };
    Planes redundant = kCube;
    redundant.push_back({ 1, 1, 1, 10 }); /* far outside: touches nothing */
    Planes doubled = kCube; /* normals of length 2: the same half-spaces */
    for (auto &e : doubled)
        for (double &x : e)
            x *= 2;
    struct Case {
        const char *what;
        Planes planes;
        int faces, vertices, edges;
        double volume;
    } cases[] = {
        { "cube", kCube, 6, 8, 12, 1 },
        { "pyramid", pyramid, 5, 5, 8, 4.0 / 3 },
        { "cube and a redundant plane", redundant, 6, 8, 12, 1 },
        { "cube of doubled planes", doubled, 6, 8, 12, 1 },
    };
    const struct kn_tol tol = tol_of();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_arbn_internal a = arbn_of(c.planes);
        shell_check::TessRun run(ID_ARBN, &a, sizeof(a), shell_check::ttol_of(0, 0.01, 0), tol);
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(run.sh.shells, 1);
        EXPECT_EQ(run.sh.faces(), c.faces);
        EXPECT_EQ(run.sh.vertices, c.vertices);
        EXPECT_EQ(run.sh.edges, c.edges);
        EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        EXPECT_EQ(shell_check::plane_fault(run.sh, tol.dist), "");
        EXPECT_NEAR((double)shell_check::volume(run.sh), c.volume, 1e-12);
    }
}

/* Planes tangent to a sphere of radius 3 about (1, -2, 0.5) in random
 * directions (with the six axis ones, so the solid stays bounded). */
Planes tangent_planes(std::mt19937 &rng, int n)
{
    std::normal_distribution<double> g(0, 1);
    const double c[3] = { 1, -2, 0.5 }, r = 3;
    Planes p;
    for (int i = 0; i < n; i++) {
        double d[3] = { g(rng), g(rng), g(rng) };
        if (i < 6) {
            d[0] = d[1] = d[2] = 0;
            d[i / 2] = i % 2 ? -1 : 1;
        }
        double len = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double &x : d)
            x /= len;
        p.push_back({ d[0], d[1], d[2], d[0] * c[0] + d[1] * c[1] + d[2] * c[2] + r });
    }
    return p;
}

/* Two distinct corners nearer than 0.01, corners counted as the
 * tessellation counts them (within the distance tolerance outside the
 * other planes): an edge too short for the tolerances to resolve, where
 * the edge search may find a vertex on more edges than a loop can take. */
bool near_degenerate(const Planes &p)
{
    std::vector<std::array<double, 3>> corners;
    for (size_t i = 0; i < p.size(); i++)
        for (size_t j = i + 1; j < p.size(); j++)
            for (size_t k = j + 1; k < p.size(); k++) {
                const std::vector<double> *e[3] = { &p[i], &p[j], &p[k] };
                double m[3][3], r[3], x[3];
                for (int a = 0; a < 3; a++) {
                    for (int b = 0; b < 3; b++)
                        m[a][b] = (*e[a])[b];
                    r[a] = (*e[a])[3];
                }
                double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                             m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
                if (fabs(det) < 1e-12)
                    continue;
                for (int c = 0; c < 3; c++) { /* Cramer's rule */
                    double t[3][3];
                    memcpy(t, m, sizeof(t));
                    for (int a = 0; a < 3; a++)
                        t[a][c] = r[a];
                    x[c] = (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                            t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                            t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) /
                           det;
                }
                bool inside = true;
                for (const auto &h : p)
                    inside = inside && h[0] * x[0] + h[1] * x[1] + h[2] * x[2] - h[3] <= 0.0005;
                if (inside)
                    corners.push_back({ x[0], x[1], x[2] });
            }
    for (size_t a = 0; a < corners.size(); a++)
        for (size_t b = a + 1; b < corners.size(); b++) {
            double d = 0;
            for (int c = 0; c < 3; c++)
                d += (corners[a][c] - corners[b][c]) * (corners[a][c] - corners[b][c]);
            if (d > 1e-18 && d < 1e-4)
                return true;
        }
    return false;
}

TEST(ArbnTess, RandomPolytopesMatchTheirVolumeAndPlanes)
{
    std::mt19937 rng(17);
    const struct kn_tol tol = tol_of();
    int tried = 0;
    for (int trial = 0; trial < 30; trial++) {
        SCOPED_TRACE(trial);
        const Planes p = tangent_planes(rng, 8 + trial);
        if (near_degenerate(p))
            continue; /* corners closer than the tolerances can tell apart */
        tried++;
        struct rt_arbn_internal a = arbn_of(p);
        struct rt_arbn_internal b = arbn_of(p);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_ARBN;
        in.idb_meth = &OBJ[ID_ARBN];
        in.idb_ptr = &b;
        fastf_t want = 0;
        OBJ[ID_ARBN].ft_volume(&want, &in);
        ku_free(b.eqn, "arbn planes");

        shell_check::TessRun run(ID_ARBN, &a, sizeof(a), shell_check::ttol_of(0, 0.01, 0), tol);
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        EXPECT_EQ(run.sh.euler(), 2);
        EXPECT_EQ(shell_check::plane_fault(run.sh, tol.dist), "");
        EXPECT_NEAR((double)shell_check::volume(run.sh), want, 1e-9 * want);
        double worst = shell_check::max_over_vertices(run.sh, [&](const double q[3]) {
            double w = -INFINITY;
            for (const auto &e : p)
                w = fmax(w, e[0] * q[0] + e[1] * q[1] + e[2] * q[2] - e[3]);
            return w;
        });
        EXPECT_LT(worst, 1e-9); /* on or inside every plane */
        EXPECT_GT(worst, -1e-9); /* and on at least one */
    }
    EXPECT_GE(tried, 15);
}

TEST(ArbnTess, FewerThanThreePlanesMakeNothing)
{
    const Planes two = { { 1, 0, 0, 1 }, { -1, 0, 0, 0 } };
    struct rt_arbn_internal a = arbn_of(two);
    shell_check::TessRun run(ID_ARBN, &a, sizeof(a), shell_check::ttol_of(0, 0.01, 0), tol_of());
    EXPECT_EQ(run.ret, RT_ARBN_TESS_FAIL);
    EXPECT_TRUE(run.model_empty());
}

TEST(ArbnSortEdges, ChainsEachFaceAndRefusesAnOpenOne)
{
    struct rt_arbn_internal a;
    a.magic = RT_ARBN_INTERNAL_MAGIC;
    a.neqn = 2;
    a.eqn = nullptr;
    struct arbn_edge_pair square[4] = { { { 0, 1 } }, { { 2, 3 } }, { { 2, 1 } }, { { 3, 0 } } };
    struct arbn_edge_pair tri[3] = { { { 5, 6 } }, { { 7, 5 } }, { { 6, 7 } } };
    struct arbn_edge_pair *edges[2] = { square, tri };
    int counts[2] = { 4, 3 };
    ASSERT_EQ(Sort_edges(edges, counts, &a), 0);
    const int want_sq[4][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 } };
    for (int e = 0; e < 4; e++) {
        EXPECT_EQ(square[e].v[0], want_sq[e][0]) << e;
        EXPECT_EQ(square[e].v[1], want_sq[e][1]) << e;
    }
    const int want_tri[3][2] = { { 5, 6 }, { 6, 7 }, { 7, 5 } };
    for (int e = 0; e < 3; e++) {
        EXPECT_EQ(tri[e].v[0], want_tri[e][0]) << e;
        EXPECT_EQ(tri[e].v[1], want_tri[e][1]) << e;
    }
    struct arbn_edge_pair open[3] = { { { 0, 1 } }, { { 1, 2 } }, { { 5, 6 } } };
    struct arbn_edge_pair *one[1] = { open };
    int n3[1] = { 3 };
    a.neqn = 1;
    EXPECT_EQ(Sort_edges(one, n3, &a), -1);
}

} // namespace

namespace {

/* Faces of many corners around their centre: a prism on a regular n-gon
 * of apothem a and height h has volume n a^2 tan(pi/n) h and area
 * 2 n a^2 tan(pi/n) + 2 n a tan(pi/n) h; its tessellation agrees. */
TEST(ArbnMeasure, ManySidedFacesMeasureTheirClosedForms)
{
    const double a = 2, h = 3;
    for (int n : { 5, 12, 40 }) {
        SCOPED_TRACE(n);
        Planes p = { { 0, 0, 1, h + 1 }, { 0, 0, -1, -1 } };
        for (int i = 0; i < n; i++) {
            double t = 2 * M_PI * i / n + 0.3;
            p.push_back({ cos(t), sin(t), 0, a + 0.5 * cos(t) - 0.25 * sin(t) });
        }
        std::mt19937 rng(n); /* sides in no angular order */
        std::shuffle(p.begin() + 2, p.end(), rng);
        struct rt_arbn_internal b = arbn_of(p);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_ARBN;
        in.idb_meth = &OBJ[ID_ARBN];
        in.idb_ptr = &b;
        fastf_t vol = 0, area = 0;
        point_t cent = { 0, 0, 0 };
        OBJ[ID_ARBN].ft_volume(&vol, &in);
        OBJ[ID_ARBN].ft_surf_area(&area, &in);
        OBJ[ID_ARBN].ft_centroid(&cent, &in);
        ku_free(b.eqn, "arbn planes");
        const double tn = tan(M_PI / n);
        EXPECT_NEAR(vol, n * a * a * tn * h, 1e-9);
        EXPECT_NEAR(area, 2 * n * a * a * tn + 2 * n * a * tn * h, 1e-9);
        EXPECT_NEAR(cent[0], 0.5, 1e-9); /* the prism is centred on (0.5, -0.25) */
        EXPECT_NEAR(cent[1], -0.25, 1e-9);
        EXPECT_NEAR(cent[2], 1 + h / 2, 1e-9);

        struct rt_arbn_internal c = arbn_of(p);
        shell_check::TessRun run(ID_ARBN, &c, sizeof(c), shell_check::ttol_of(0, 0.01, 0), tol_of());
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(run.sh.faces(), n + 2);
        EXPECT_NEAR((double)shell_check::volume(run.sh), n * a * a * tn * h, 1e-9);
    }
}

} // namespace

namespace {

/* A version 4 record from the fuzzer: huge and degenerate planes whose
 * loops once reached the face maker and ended the process in the radial
 * ordering.  Now refused as bounding no closed solid, or tessellated. */
TEST(ArbnTess, DegeneratePlanesFromAFileAreRefusedNotFatal)
{
    static const uint8_t body[] = {
    0x6e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xbf, 0xf0, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc1, 0x19, 0xa0, 0x9e, 0x66, 0x7f, 0x3b,
    0xcd, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0xe6, 0xa0, 0x9e, 0x66, 0x7f, 0x3b,
    0xa0, 0x3f, 0xcd, 0xe6, 0x9e, 0x00, 0x00, 0x00, 0x00, 0x3f, 0xe6, 0xa0, 0x9e, 0x66, 0x7f, 0x3b,
    0xcd, 0x19, 0xa0, 0x9e, 0x66, 0x7f, 0x3b, 0xcd, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x3f, 0xe6, 0xa0, 0x9e, 0x66, 0x7f, 0x3b, 0xa0, 0x3f, 0xcd, 0xe6, 0x9e, 0x00, 0x00, 0x00, 0x00,
    0x3f, 0xe6, 0xa0, 0x9e, 0x66, 0x7f, 0x3b, 0xcd, 0x3f, 0xe6, 0xa0, 0x08, 0x00, 0x00, 0x00, 0x00,
    0x3f, 0xe6, 0xa0, 0x9e, 0x66, 0x7f, 0x3b, 0xcd, 0x3f, 0xe6, 0xa0, 0x9e, 0x66, 0x7f, 0x3b, 0xcd,
    0x57, 0x00, 0x00, 0x00, 0x00, 0xe6, 0x00, 0x3f, 0x00, 0x00, 0xa0, 0x9e, 0x46, 0x7f, 0x3b, 0xcd,
    0x3f, 0xe6, 0xa0, 0x9e, 0x66, 0x7f, 0x3b, 0xcd, 0x3f, 0xe6, 0xa0, 0x9e, 0x66, 0x7f, 0x3b, 0xcd,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xbf, 0xe6, 0xa0, 0x9e, 0x66, 0x7f, 0x3b, 0xcd,
    0x3f, 0xe6, 0xa0, 0x01, 0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x7f, 0x9e, 0x66,
    0x7f, 0x3b, 0xcd
    };
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(body);
    ext.ext_nbytes = sizeof(body);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(OBJ[ID_ARBN].ft_import4(&in, &ext, nullptr, nullptr, nullptr), 0);
    struct kn_tol tol = tol_of();
    struct kg_tess_tol tt = shell_check::ttol_of(0, 0.01, 0);
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    int ret = 0;
    EXPECT_FALSE(kt::raises_fatal_quiet([&] { ret = rt_arbn_tess(&r, m, &in, &tt, &tol); }));
    EXPECT_TRUE(ret == 0 || ret == RT_ARBN_TESS_FAIL);
    nmg_km(m);
    rt_db_free_internal(&in);
}

} // namespace
