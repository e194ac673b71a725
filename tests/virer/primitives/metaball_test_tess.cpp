/*
 * metaball_test_tess.cpp: the marching-cubes triangle table checked row
 * by row against the cube, the one-cube routine, and tessellations of
 * balls checked through the shared shell checks: one closed outward
 * shell, its Euler characteristic, its divergence volume against the
 * sphere's, its vertices on the sphere, and the cubes that made triangles
 * against the closed-form straddle test.
 */
#include <math.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "kt_fatal.h"
#include "metaball_test_util.h"
#include "shell_check.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/facet.h"
#include "virer/wdb.h"
#include "voziva/nmg.h"
#include "walk_test_util.h"

namespace {

using Tri = std::array<int, 3>;

/* The row's triangles, each turned to start at its smallest edge. */
std::multiset<Tri> row_tris(const int *row)
{
    std::multiset<Tri> out;
    for (int i = 0; row[i] >= 0; i += 3) {
        Tri t = { row[i], row[i + 1], row[i + 2] };
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        out.insert(t);
    }
    return out;
}

/* The triangle table's own corner order: corner c of the unit cube. */
const int corner_xyz[8][3] = { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 0, 0 }, { 0, 0, 0 },
                               { 0, 1, 1 }, { 1, 1, 1 }, { 1, 1, 0 }, { 0, 1, 0 } };
const int edge_pairs[12][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 0, 3 }, { 4, 5 }, { 5, 6 },
                                { 6, 7 }, { 4, 7 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } };

struct Tess {
    struct rt_db_internal in;
    struct model *m;
    struct nmgregion *r = nullptr;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    int ret;
    shell_check::Shell sh;
    Tess(struct rt_metaball_internal *mb, double abs, double rel)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_METABALL;
        in.idb_meth = &OBJ[ID_METABALL];
        in.idb_ptr = mb;
        m = nmg_mm();
        kt::LogCapture quiet; /* the timing line */
        struct kg_tess_tol tt = shell_check::ttol_of(abs, rel, 0);
        ret = rt_metaball_tess(&r, m, &in, &tt, &tol);
        if (ret == 0)
            sh = shell_check::collect(r);
    }
    ~Tess()
    {
        nmg_km(m);
        rt_db_free_internal(&in);
    }
    bool model_empty() const
    {
        return m->r_hd.forw == &m->r_hd;
    }
};

/* Closest approach of a grid corner of side s from the ball's box corner
 * (-2, -2, -2) to the sphere of radius 2. */
double closest_corner(double s)
{
    int n = (int)ceil(4 / s);
    double best = INFINITY;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++)
            for (int k = 0; k <= n; k++) {
                double p[3] = { -2 + i * s, -2 + j * s, -2 + k * s };
                best = fmin(best, fabs(KN_MAGNITUDE(p) - 2));
            }
    return best;
}

/* A region holding the ball, facetized through the tree walk, is the
 * ball's own shell: the same faces, vertices and volume. */
class MetaballFacetize : public WalkDbTest {};

TEST_F(MetaballFacetize, ARegionOfTheBallGivesTheBallsShell)
{
    const std::vector<mbt::Pnt> pts = { { 0.5, -1, 2, 2, 0 }, { 2.0, -1, 2.5, 1.5, 0 } };
    ASSERT_EQ(wdb_export(wdbp, "ball", mbt::record(1, 1, pts), ID_METABALL, 1.0), 0);
    wt_comb_opts region;
    region.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "ball.r", "l ball", region), 0);

    Tess direct(mbt::record(1, 1, pts), 0, 0.01);
    ASSERT_EQ(direct.ret, 0);
    struct model *m = nmg_mm();
    struct kg_tess_tol ttol = shell_check::ttol_of(0, 0.01, 0);
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    const char *names[1] = { "ball.r" };
    long failed = -1;
    int ret;
    {
        kt::LogCapture quiet;
        ret = rt_facetize(m, dbip, 1, names, 1, &ttol, &tol, &failed);
    }
    ASSERT_EQ(ret, RT_FACETIZE_OK);
    EXPECT_EQ(failed, 0);
    ASSERT_FALSE(ku_list_is_empty(&m->r_hd));
    shell_check::Shell sh = shell_check::collect(NMG_LIST_FIRST(struct nmgregion, &m->r_hd));
    EXPECT_EQ(sh.shells, 1);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_EQ(sh.same.size(), direct.sh.same.size());
    EXPECT_EQ(sh.euler(), direct.sh.euler());
    EXPECT_NEAR((double)shell_check::volume(sh), (double)shell_check::volume(direct.sh), 1e-9);
    nmg_km(m);
}

} // namespace

TEST(MarchingCubesTable, RowsCutExactlyTheCrossedEdges)
{
    for (int k = 0; k < 256; k++) {
        const int *row = mc_tri_row(k);
        std::set<int> want, got;
        for (int e = 0; e < 12; e++)
            if (((k >> edge_pairs[e][0]) & 1) != ((k >> edge_pairs[e][1]) & 1))
                want.insert(e);
        int n = 0;
        while (n < 16 && row[n] >= 0)
            got.insert(row[n++]);
        ASSERT_LT(n, 16) << k;
        EXPECT_EQ(n % 3, 0) << k;
        EXPECT_LE(n / 3, 5) << k;
        EXPECT_EQ(got, want) << k;
        /* every triangle's edges are distinct */
        for (int i = 0; i + 2 < n; i += 3)
            EXPECT_TRUE(row[i] != row[i + 1] && row[i] != row[i + 2] && row[i + 1] != row[i + 2])
                << k;
    }
    EXPECT_EQ(mc_tri_row(0)[0], -1);
    EXPECT_EQ(mc_tri_row(255)[0], -1);
    std::string why;
    EXPECT_TRUE(kt::raises_fatal([] { mc_tri_row(256); }, &why));
    EXPECT_NE(why.find("outside 0-255"), std::string::npos);
}

TEST(MarchingCubesTable, RowsFaceTheInsideCorners)
{
    /* each triangle over edge midpoints, by the right-hand rule, points
     * towards the corner side of its edges that is inside */
    for (int k = 1; k < 255; k++) {
        const int *row = mc_tri_row(k);
        for (int i = 0; row[i] >= 0; i += 3) {
            double p[3][3], dir[3] = { 0, 0, 0 };
            for (int v = 0; v < 3; v++) {
                int e = row[i + v], a = edge_pairs[e][0], b = edge_pairs[e][1];
                int in = (k >> a) & 1 ? a : b, out = in == a ? b : a;
                for (int c = 0; c < 3; c++) {
                    p[v][c] = 0.5 * (corner_xyz[a][c] + corner_xyz[b][c]);
                    dir[c] += corner_xyz[in][c] - corner_xyz[out][c];
                }
            }
            double u[3], w[3], n[3];
            KN_VSUB2(u, p[1], p[0]);
            KN_VSUB2(w, p[2], p[0]);
            KN_VCROSS(n, u, w);
            EXPECT_GT(KN_VDOT(n, dir), 0) << "row " << k << " triangle " << i / 3;
        }
    }
}

TEST(MarchingCubesTable, QuotedRowsMatch)
{
    const struct {
        int row;
        std::vector<int> tris;
    } cases[] = {
        { 1, { 0, 8, 3 } },          { 2, { 0, 1, 9 } },
        { 3, { 1, 8, 3, 9, 8, 1 } }, { 7, { 2, 8, 3, 2, 10, 8, 10, 9, 8 } },
        { 128, { 7, 6, 11 } },       { 254, { 0, 3, 8 } },
    };
    for (const auto &k : cases) {
        std::vector<int> w = k.tris;
        w.push_back(-1);
        EXPECT_EQ(row_tris(mc_tri_row(k.row)), row_tris(w.data())) << k.row;
    }
}

TEST(MarchingCubes, RealizeSkipsTrianglesWithinTolerance)
{
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    point_t pts[12];
    for (int e = 0; e < 12; e++)
        KN_VSET(pts[e], 1 + e * 1e-5, 2, 3); /* all within 0.0005 */
    kt::LogCapture log;
    EXPECT_EQ(mc_realize_cube(s, 1, pts, &tol), 0);
    EXPECT_EQ(mc_realize_cube(s, 7, pts, &tol), 0);
    /* collinear points make nothing either */
    for (int e = 0; e < 12; e++)
        KN_VSET(pts[e], e, 2 * e, 3 * e);
    EXPECT_EQ(mc_realize_cube(s, 1, pts, &tol), 0);
    /* a proper corner cut makes its face */
    KN_VSET(pts[0], 0.5, 0, 1);
    KN_VSET(pts[8], 0, 0.5, 1);
    KN_VSET(pts[3], 0, 0, 0.5);
    EXPECT_EQ(mc_realize_cube(s, 1, pts, &tol), 1);
    EXPECT_EQ(log.text, "");
    nmg_km(m);
}

TEST(MarchingCubes, OneBallIsOneClosedShellOnTheSphere)
{
    /* rel 0.01 gives the side 0.2, whose corners meet the sphere exactly
     * (4^2 = 0.2^2 * 100); the other side is one whose corners stay at
     * least 0.001 away, picked by search */
    double picked = 0;
    for (double rel = 0.0101; rel < 0.0110 && picked == 0; rel += 0.00001)
        if (closest_corner(10 * 2 * rel) >= 0.001)
            picked = rel;
    ASSERT_GT(picked, 0);
    for (double rel : { 0.01, picked }) {
        const double c[3] = { 0.37, -1.25, 3.5 };
        Tess t(mbt::record(1, 1, { { c[0], c[1], c[2], 2, 0 } }), 0, rel);
        ASSERT_EQ(t.ret, 0) << rel;
        ASSERT_EQ(t.sh.fault, "");
        EXPECT_EQ(t.sh.shells, 1);
        EXPECT_EQ(shell_check::closed_fault(t.sh), "") << rel;
        EXPECT_EQ(t.sh.euler(), 2) << rel;
        long double vol = shell_check::volume(t.sh);
        const double sphere = 4.0 / 3.0 * M_PI * 8;
        EXPECT_GT(vol, 0);
        EXPECT_LT(vol, sphere) << rel;
        EXPECT_GT(vol, 0.98 * sphere) << rel;
        double off = shell_check::max_over_vertices(t.sh, [&](const double p[3]) {
            double d[3];
            KN_VSUB2(d, p, c);
            return fabs(KN_MAGNITUDE(d) - 2);
        });
        EXPECT_LT(off, 0.001) << rel;
        if (rel != picked)
            continue;
        /* the cubes holding triangles: exactly those straddling the sphere */
        const double side = 10 * 2 * rel;
        std::set<std::tuple<int, int, int>> made, straddle;
        for (const auto &f : t.sh.same) {
            double g[3] = { 0, 0, 0 };
            for (const struct vertexuse *vu : f.vus)
                KN_VADD2(g, g, shell_check::at(vu));
            KN_VSCALE(g, g, 1.0 / f.vus.size());
            made.insert(std::make_tuple((int)floor((g[0] - c[0] + 2) / side),
                                        (int)floor((g[1] - c[1] + 2) / side),
                                        (int)floor((g[2] - c[2] + 2) / side)));
        }
        int n = (int)ceil(4 / side);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                for (int k = 0; k < n; k++) {
                    int in = 0;
                    for (int q = 0; q < 8; q++) {
                        double p[3] = { -2 + (i + corner_xyz[q][0]) * side,
                                        -2 + (j + corner_xyz[q][1]) * side,
                                        -2 + (k + corner_xyz[q][2]) * side };
                        in += KN_MAGNITUDE(p) <= 2;
                    }
                    if (in != 0 && in != 8)
                        straddle.insert(std::make_tuple(i, j, k));
                }
        EXPECT_EQ(made, straddle);
    }
}

TEST(MarchingCubes, CoarseGrids)
{
    /* side r: the eight cubes meet at the centre, one corner inside each:
     * the octahedron */
    Tess oct(mbt::record(2, 1, { { 1, 2, 3, 2, 1 } }), 2, 0);
    ASSERT_EQ(oct.ret, 0);
    EXPECT_EQ(oct.sh.faces(), 8);
    EXPECT_EQ(oct.sh.vertices, 6);
    EXPECT_EQ(shell_check::closed_fault(oct.sh), "");
    EXPECT_NEAR((double)shell_check::volume(oct.sh), 4.0 / 3.0 * 8, 1e-3);
    /* a side larger than the box: one cube reaching past it, all outside */
    Tess one(mbt::record(1, 1, { { 0, 0, 0, 2, 0 } }), 10, 0);
    ASSERT_EQ(one.ret, 0);
    EXPECT_NE(one.r, nullptr);
    EXPECT_EQ(one.sh.faces(), 0);
}

TEST(MarchingCubes, RefusalsMakeNothing)
{
    const struct {
        const char *what;
        int method;
        double t;
        std::vector<mbt::Pnt> pts;
        double abs, rel;
        const char *msg;
    } cases[] = {
        { "no points",
          1,
          1,
          {},
          0,
          0.01,
          "Attempting to tessellate metaball with no control points" },
        { "method 0", 0, 1, { { 0, 0, 0, 2, 0 } }, 0, 0.01, "no field function" },
        { "threshold 0", 1, 0, { { 0, 0, 0, 2, 0 } }, 0, 0.01, "not positive" },
        { "unbounded blob", 2, 1, { { 0, 0, 0, 2, -1 } }, 0, 0.01, "no bound" },
        { "NaN", 1, 1, { { 0, 0, NAN, 2, 0 } }, 0, 0.01, "not finite" },
        /* a strength of 4.5e150 from a file: a box too far out for the
         * tolerance, whose faces would all lose their geometry */
        { "unresolvable",
          1,
          0.5,
          { { 0, 0, 0, 1, 0 },
            { 2.5, 0, 1.6514e-319, 4.4997102126653234e+150, 0 },
            { 1.2, 0, 0, -0.3, 0 } },
          0,
          0.01,
          "cannot be resolved" },
        /* the distance tolerance's side: 5e11 cubes */
        { "too many cubes", 1, 1, { { 0, 0, 0, 2, 0 } }, 0, 0, "cubes exceed the limit of" },
    };
    for (const auto &k : cases) {
        kt::LogCapture log;
        Tess t(mbt::record(k.method, k.t, k.pts), k.abs, k.rel);
        EXPECT_EQ(t.ret, -1) << k.what;
        EXPECT_EQ(t.r, nullptr) << k.what;
        EXPECT_TRUE(t.model_empty()) << k.what;
        EXPECT_NE(log.text.find(k.msg), std::string::npos) << k.what << ": " << log.text;
    }
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    struct kg_tess_tol tt = shell_check::ttol_of(0, 0.01, 0);
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct nmgregion *r;
    struct model *m = nmg_mm();
    EXPECT_EQ(rt_metaball_tess(nullptr, m, &in, &tt, &tol), -1);
    EXPECT_EQ(rt_metaball_tess(&r, nullptr, &in, &tt, &tol), -1);
    nmg_km(m);
}

TEST(MarchingCubes, FuzzedFieldsEndInAShellOrARefusal)
{
    /* found by fuzzing: one strong point among specks, a coarse grid whose
     * corners meet the surface within the bisection's resolution */
    const std::vector<mbt::Pnt> specks = {
        { 1.529738277723701e-308, 1.7766986942711885e-307, 1.42468e-317, 1.7772776118578901e-307,
          4.861730685829017e-63 },
        { 0.0, 4.532030435007442e-305, 4.07051836126e-312, 4.667071547040941e-62, 1.24e-321 },
        { 1.3830107548e-312, 4.667071547040941e-62, 2.0805505607e-314, 1887435.2507812488, 0.0 },
    };
    const struct {
        int method;
        double t, rel;
        std::vector<mbt::Pnt> pts;
    } cases[] = {
        { 1, 0.5001220703125, 0.05, specks },
        /* a ball about as small as the distance tolerance */
        { 1,
          0.5000002030283213,
          0.05,
          { { 0, 1.7765824089018436e-307, 1.428727e-317, 1.777277744482627e-307,
              0.0004767922794117647 },
            { 0.0004767922794117647, 0.0004767922794117647, 0.0004767922794117647,
              0.0004767922794117647, 0.0004767922794117647 },
            { 0.0004767922794117647, 0.0004767922794117647, 0.0004767922794117647,
              0.0004767922794117647, 0.0004767922794117647 } } },
        { 1, 1, 0.0, { { 0, 0, 0, 0.004, 0 } } },
    };
    for (const auto &k : cases) {
        bool fatal = kt::raises_fatal([&] {
            Tess t(mbt::record(k.method, k.t, k.pts), 0, k.rel);
            if (t.ret == 0) {
                EXPECT_EQ(shell_check::closed_fault(t.sh), "");
            } else {
                EXPECT_EQ(t.r, nullptr);
            }
        });
        EXPECT_FALSE(fatal);
    }
}
