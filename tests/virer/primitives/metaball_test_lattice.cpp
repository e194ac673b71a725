/*
 * metaball_test_lattice.cpp: marching cubes with its vertices shared
 * through the lattice: balls at many cube sides and two merged balls,
 * each one closed outward shell whose volume is held to a bound derived
 * from the sphere (or to an integral of the axisymmetric field); seeded
 * fields whose vertices are found on the lattice edges the test's own
 * field values say are crossed, one each; and the index mesh's mending
 * of flat triangles on hand-built meshes.
 */
#include <math.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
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
#include "virer/primitives/metaball/mc_mesh.h"
#include "voziva/nmg.h"

namespace {

/* One tessellation of a record (taken over) into a fresh model. */
struct LatticeTess {
    struct rt_db_internal in;
    struct model *m;
    struct nmgregion *r = nullptr;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    int ret;
    std::string log;
    shell_check::Shell sh;
    LatticeTess(struct rt_metaball_internal *mb, double abs, double rel)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_METABALL;
        in.idb_meth = &OBJ[ID_METABALL];
        in.idb_ptr = mb;
        m = nmg_mm();
        struct kg_tess_tol tt = shell_check::ttol_of(abs, rel, 0);
        {
            kt::LogCapture cap;
            ret = rt_metaball_tess(&r, m, &in, &tt, &tol);
            log = cap.text;
        }
        if (ret == 0)
            sh = shell_check::collect(r);
    }
    ~LatticeTess()
    {
        nmg_km(m);
        rt_db_free_internal(&in);
    }
    const struct rt_metaball_internal *mb() const
    {
        return (const struct rt_metaball_internal *)in.idb_ptr;
    }
    /* The shell's distinct vertices' coordinates. */
    std::vector<std::array<double, 3>> vertices() const
    {
        std::set<const struct vertex *> seen;
        std::vector<std::array<double, 3>> out;
        for (const auto &f : sh.same)
            for (const struct vertexuse *vu : f.vus)
                if (seen.insert(vu->v_p).second) {
                    const double *p = shell_check::at(vu);
                    out.push_back({ p[0], p[1], p[2] });
                }
        return out;
    }
    /* The longest edge of the faces. */
    double longest_edge() const
    {
        double L = 0;
        for (const auto &f : sh.same)
            for (size_t i = 0; i < f.vus.size(); i++) {
                double d[3];
                KN_VSUB2(d, shell_check::at(f.vus[i]),
                         shell_check::at(f.vus[(i + 1) % f.vus.size()]));
                L = fmax(L, KN_MAGNITUDE(d));
            }
        return L;
    }
};

/* The field of the points, written here from its definition. */
double field(const std::vector<mbt::Pnt> &pts, int method, const double p[3])
{
    double v = 0;
    for (const mbt::Pnt &q : pts) {
        double d2 =
            (p[0] - q.x) * (p[0] - q.x) + (p[1] - q.y) * (p[1] - q.y) + (p[2] - q.z) * (p[2] - q.z);
        v += method == 1 ? fabs(q.s) * q.s / d2 : exp(q.b * (1 - d2 / (q.s * q.s)));
    }
    return v;
}

/* The cube grid the tessellation cuts the box into: n cubes a side of
 * side side from lo. */
struct Grid {
    double lo[3], side;
    long n;
    double at(int axis, long i) const
    {
        return lo[axis] + (double)i * side;
    }
};

Grid grid_of(const struct rt_metaball_internal *mb, double abs, double rel,
             const struct kn_tol &tol)
{
    point_t c;
    double rad = rt_metaball_bounding_radius(&c, mb->threshold, mb);
    Grid g;
    g.side = fmax(4 * tol.dist, fmax(abs, 10 * rad * rel));
    for (int a = 0; a < 3; a++)
        g.lo[a] = c[a] - rad;
    g.n = (long)ceil(2 * rad / g.side);
    while (g.n > 1 && !(g.lo[0] + (double)(g.n - 1) * g.side < c[0] + rad))
        g.n--;
    return g;
}

/* The volume of the sphere of radius R. */
double ball_volume(double R)
{
    return 4.0 / 3.0 * M_PI * R * R * R;
}

/* One isopotential point of strength 2 at threshold 1 bounds the sphere of
 * radius 2.  Vertices lie within eps of it, so every face point p (a
 * convex combination of vertices at most L apart) has |p|^2 >= (2 - eps)^2
 * - L^2 / 3: the shell holds the ball of that radius and lies inside the
 * ball of radius 2 + eps. */
TEST(MarchingCubesLattice, BallsAreClosedOutwardShellsAtManySides)
{
    const double c[3] = { 0.37, -1.25, 3.5 };
    const double eps = 0.001; /* the corner move (1.5 tolerances) and bisection */
    for (double rel : { 0.01, 0.0051, 0.0037, 0.0029, 0.0022, 0.0015 }) {
        LatticeTess t(mbt::record(1, 1, { { c[0], c[1], c[2], 2, 0 } }), 0, rel);
        ASSERT_EQ(t.ret, 0) << rel;
        ASSERT_EQ(t.sh.fault, "") << rel;
        EXPECT_EQ(t.sh.shells, 1) << rel;
        EXPECT_EQ(shell_check::closed_fault(t.sh), "") << rel;
        EXPECT_EQ(t.sh.euler(), 2) << rel;
        EXPECT_EQ(t.log.find("Tiny triangle"), std::string::npos) << rel;
        EXPECT_EQ(shell_check::plane_fault(t.sh, t.tol.dist), "") << rel;
        double off = shell_check::max_over_vertices(t.sh, [&](const double p[3]) {
            double d[3];
            KN_VSUB2(d, p, c);
            return fabs(KN_MAGNITUDE(d) - 2);
        });
        EXPECT_LT(off, eps) << rel;
        double L = t.longest_edge();
        double inner = sqrt((2 - eps) * (2 - eps) - L * L / 3);
        double vol = (double)shell_check::volume(t.sh);
        EXPECT_GT(vol, ball_volume(inner)) << rel;
        EXPECT_LT(vol, ball_volume(2 + eps)) << rel;
    }
}

/* Two isopotential points of strength 2, 2.5 apart, at threshold 1: the
 * solid turns about the x axis, so its volume is the integral of pi rho^2
 * over x, with rho(x) where the field falls to 1 (found by bisection; the
 * field falls along rho). */
double two_ball_volume(const std::vector<mbt::Pnt> &pts)
{
    const int steps = 20000;
    const double x0 = -3.0, x1 = 5.5, h = (x1 - x0) / steps;
    double vol = 0;
    for (int i = 0; i < steps; i++) {
        double x = x0 + (i + 0.5) * h, lo = 0, hi = 4;
        double p[3] = { x, 0, 0 };
        if (field(pts, 1, p) < 1)
            continue;
        for (int k = 0; k < 60; k++) {
            double mid = 0.5 * (lo + hi);
            p[1] = mid;
            (field(pts, 1, p) >= 1 ? lo : hi) = mid;
        }
        vol += M_PI * lo * lo * h;
    }
    return vol;
}

TEST(MarchingCubesLattice, TwoMergedBallsAtAFineSide)
{
    const std::vector<mbt::Pnt> pts = { { 0, 0, 0, 2, 0 }, { 2.5, 0, 0, 2, 0 } };
    const double want = two_ball_volume(pts);
    /* each point's own field reaches 1 on its sphere of radius 2, so the
     * solid holds the union of the two balls (their volumes less the lens
     * they share): a check of the integral itself */
    const double lens = M_PI * (4 * 2 + 2.5) * (2 * 2 - 2.5) * (2 * 2 - 2.5) / 12;
    EXPECT_GT(want, 2 * ball_volume(2) - lens);
    for (double abs : { 0.1, 0.05 }) {
        LatticeTess t(mbt::record(1, 1, pts), abs, 0);
        ASSERT_EQ(t.ret, 0) << abs;
        ASSERT_EQ(t.sh.fault, "") << abs;
        EXPECT_EQ(t.sh.shells, 1) << abs;
        EXPECT_EQ(shell_check::closed_fault(t.sh), "") << abs;
        EXPECT_EQ(t.sh.euler(), 2) << abs;
        EXPECT_EQ(shell_check::plane_fault(t.sh, t.tol.dist), "") << abs;
        /* a chord of length L across a surface of curvature radius 2 or more
         * strays L^2 / 16 from it; faces span at most a cube's diagonal
         * (3 side^2 squared): the volume within the surface area (under 100)
         * times 3 side^2 / 16 */
        double vol = (double)shell_check::volume(t.sh);
        EXPECT_NEAR(vol, want, 100 * 3 * abs * abs / 16) << abs;
        /* every vertex within the corner move of the surface: the field
         * there against the threshold, over its gradient */
        double off = shell_check::max_over_vertices(t.sh, [&](const double p[3]) {
            double g[3] = { 0, 0, 0 };
            for (const mbt::Pnt &q : pts) {
                double d[3] = { p[0] - q.x, p[1] - q.y, p[2] - q.z };
                double d2 = KN_MAGSQ(d);
                KN_VJOIN1(g, g, -2 * q.s * q.s / (d2 * d2), d);
            }
            return fabs(field(pts, 1, p) - 1) / KN_MAGNITUDE(g);
        });
        EXPECT_LT(off, 0.001) << abs;
    }
}

/* The crossing of the lattice edge a..b by the test's own bisection. */
double edge_crossing(const std::vector<mbt::Pnt> &pts, int method, double t, const double a[3],
                     const double b[3])
{
    double lo = 0, hi = 1;
    bool a_in = field(pts, method, a) >= t;
    for (int k = 0; k < 60; k++) {
        double m = 0.5 * (lo + hi), p[3];
        for (int c = 0; c < 3; c++)
            p[c] = (1 - m) * a[c] + m * b[c];
        ((field(pts, method, p) >= t) == a_in ? lo : hi) = m;
    }
    return 0.5 * (lo + hi);
}

using LEdge = std::tuple<long, long, long, int>; /* low end i, j, k and axis */

/* Seeded fields of one to three points: each shell vertex lies on the
 * lattice, inside a lattice edge the test's field values say is crossed
 * (one vertex on each such edge) or on a lattice point next to a crossing
 * closer to it than the corner move.  Where no crossing comes near a
 * lattice point, the vertices are exactly the crossed edges and the faces
 * exactly the table's triangles of the crossed cubes. */
TEST(MarchingCubesLattice, VerticesAreTheCrossedLatticeEdges)
{
    std::mt19937_64 rng(94);
    std::uniform_real_distribution<double> pos(-1, 1), str(0.6, 1.4), blob(0.5, 3);
    int exact = 0;
    for (int seed = 0; seed < 40; seed++) {
        int method = seed % 2 ? 2 : 1, np = 1 + seed % 3;
        double thr = method == 1 ? 1.0 : 0.5;
        std::vector<mbt::Pnt> pts;
        for (int i = 0; i < np; i++)
            pts.push_back({ pos(rng), pos(rng), pos(rng), str(rng), blob(rng) });
        double abs = 0.15 + 0.1 * (seed % 4);
        LatticeTess t(mbt::record(method, thr, pts), abs, 0);
        ASSERT_EQ(t.ret, 0) << seed;
        ASSERT_EQ(t.sh.fault, "") << seed;
        EXPECT_EQ(shell_check::closed_fault(t.sh), "") << seed;
        const Grid g = grid_of(t.mb(), abs, 0, t.tol);
        const double snap = fmax(1.5 * t.tol.dist, 1e-6 * g.side);
        /* lattice flags and crossed edges, from the field values here */
        const long w = g.n + 1;
        std::vector<char> in((size_t)(w * w * w));
        for (long i = 0; i < w; i++)
            for (long j = 0; j < w; j++)
                for (long k = 0; k < w; k++) {
                    double p[3] = { g.at(0, i), g.at(1, j), g.at(2, k) };
                    in[(size_t)((i * w + j) * w + k)] = field(pts, method, p) >= thr;
                }
        auto flag = [&](long i, long j, long k) { return in[(size_t)((i * w + j) * w + k)]; };
        std::map<LEdge, double> crossed; /* crossing's fraction along the edge */
        bool near_corner = false;
        for (long i = 0; i < w; i++)
            for (long j = 0; j < w; j++)
                for (long k = 0; k < w; k++)
                    for (int a = 0; a < 3; a++) {
                        long d[3] = { a == 0, a == 1, a == 2 };
                        if (i + d[0] >= w || j + d[1] >= w || k + d[2] >= w)
                            continue;
                        if (flag(i, j, k) == flag(i + d[0], j + d[1], k + d[2]))
                            continue;
                        double p[3] = { g.at(0, i), g.at(1, j), g.at(2, k) };
                        double q[3] = { g.at(0, i + d[0]), g.at(1, j + d[1]), g.at(2, k + d[2]) };
                        double f = edge_crossing(pts, method, thr, p, q);
                        crossed[LEdge(i, j, k, a)] = f;
                        /* the bisection stops at 1e-5 of the strength: judge only
                         * crossings clear of the corner move by some of that */
                        double reach = (snap + 1e-4) / g.side;
                        near_corner |= f < reach || f > 1 - reach;
                    }
        /* each vertex on the lattice: a lattice point or inside an edge */
        std::map<LEdge, int> on_edge;
        bool all_placed = true;
        for (const auto &v : t.vertices()) {
            long idx[3];
            int on = 0, off_axis = -1;
            for (int a = 0; a < 3; a++) {
                idx[a] = (long)floor((v[a] - g.lo[a]) / g.side + 0.5);
                if (g.at(a, idx[a]) == v[a]) {
                    on++;
                } else {
                    off_axis = a;
                    idx[a] = (long)floor((v[a] - g.lo[a]) / g.side);
                }
            }
            if (on == 3) {
                /* a corner a crossing was moved onto */
                bool next_to = false;
                for (int a = 0; a < 3; a++)
                    for (int s = -1; s <= 0; s++) {
                        long e[3] = { idx[0], idx[1], idx[2] };
                        e[a] += s;
                        auto it = crossed.find(LEdge(e[0], e[1], e[2], a));
                        if (it == crossed.end())
                            continue;
                        double from = s == 0 ? it->second : 1 - it->second;
                        next_to |= from * g.side <= snap + 1e-4;
                    }
                EXPECT_TRUE(next_to) << seed << ": a lattice point with no crossing near it";
            } else if (on == 2) {
                on_edge[LEdge(idx[0], idx[1], idx[2], off_axis)]++;
            } else {
                all_placed = false;
            }
        }
        EXPECT_TRUE(all_placed) << seed << ": a vertex off the lattice lines";
        for (const auto &e : on_edge) {
            auto it = crossed.find(e.first);
            ASSERT_NE(it, crossed.end()) << seed << ": a vertex on an edge not crossed";
            EXPECT_EQ(e.second, 1) << seed << ": two vertices on one lattice edge";
        }
        if (near_corner)
            continue;
        exact++;
        EXPECT_EQ((size_t)t.sh.vertices, crossed.size()) << seed;
        long tris = 0;
        for (long i = 0; i < g.n; i++)
            for (long j = 0; j < g.n; j++)
                for (long k = 0; k < g.n; k++) {
                    static const int cxyz[8][3] = { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 0, 0 },
                                                    { 0, 0, 0 }, { 0, 1, 1 }, { 1, 1, 1 },
                                                    { 1, 1, 0 }, { 0, 1, 0 } };
                    int index = 0;
                    for (int c = 0; c < 8; c++)
                        if (flag(i + cxyz[c][0], j + cxyz[c][1], k + cxyz[c][2]))
                            index |= 1 << c;
                    const int *row = mc_tri_row(index);
                    while (*row >= 0) {
                        row += 3;
                        tris++;
                    }
                }
        EXPECT_EQ(t.sh.faces(), tris) << seed;
    }
    /* enough fields met the exact count to mean something */
    EXPECT_GE(exact, 5);
}

/* ---- the index mesh ---- */

/* A hand-built index mesh, freed with the fixture. */
struct Mesh {
    struct mc_mesh m;
    Mesh(const std::vector<std::array<double, 3>> &pts,
         const std::vector<std::array<long, 3>> &tris,
         const std::vector<std::array<long, 3>> &flats)
    {
        mc_mesh_init(&m);
        for (const auto &p : pts) {
            const point_t q = { p[0], p[1], p[2] };
            mc_mesh_vertex(&m, q);
        }
        for (const auto &t : tris)
            mc_mesh_triangle(&m, t[0], t[1], t[2], 0);
        for (const auto &t : flats)
            mc_mesh_triangle(&m, t[0], t[1], t[2], 1);
    }
    ~Mesh()
    {
        mc_mesh_free(&m);
    }
};

/* The tetrahedron P Q R S (outward faces) with its face P Q S split at M
 * on P Q, and the flat M P Q that closes the split. */
enum { P, Q, R, S, M };
const std::vector<std::array<double, 3>> tet_pts = {
    { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 0.5, 0, 0 }
};
const std::vector<std::array<long, 3>> tet_split = {
    { P, R, Q }, { P, M, S }, { M, Q, S }, { P, S, R }, { Q, R, S }
};
const std::vector<std::array<long, 3>> tet_whole = {
    { P, R, Q }, { P, Q, S }, { P, S, R }, { Q, R, S }
};

TEST(MarchingCubesMesh, AFlatGoesIntoTheEdgeAlongItsLongSide)
{
    /* the flat in each of its three rotations: the middle vertex is found
     * by geometry, not by position */
    for (int rot = 0; rot < 3; rot++) {
        std::array<long, 3> flat = { M, P, Q };
        std::rotate(flat.begin(), flat.begin() + rot, flat.end());
        Mesh mesh(tet_pts, tet_split, { flat });
        mc_mesh_mend(&mesh.m);
        EXPECT_EQ(mesh.m.unmended, 0) << rot;
        EXPECT_EQ(mesh.m.mended, 1) << rot;
        /* P R Q runs Q -> P in its third edge */
        for (long t = 0; t < mesh.m.ntri; t++)
            for (int e = 0; e < 3; e++)
                EXPECT_EQ(mesh.m.tri[t].ins[e], t == 0 && e == 2 ? M : -1) << rot;
        struct model *m = nmg_mm();
        struct nmgregion *r = nmg_mrsv(m);
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        EXPECT_EQ(mc_mesh_build((struct shell *)r->s_hd.forw, &mesh.m, &tol), 5);
        shell_check::Shell sh = shell_check::collect(r);
        EXPECT_EQ(shell_check::closed_fault(sh), "") << rot;
        EXPECT_EQ(sh.vertices, 5);
        EXPECT_EQ(sh.edges, 8);
        EXPECT_NEAR((double)shell_check::volume(sh), 1.0 / 6.0, 1e-12);
        nmg_km(m);
    }
}

TEST(MarchingCubesMesh, MirroredFlatsCancel)
{
    /* a flat and its mirror along P Q: both go, whatever else runs along
     * P Q, and the tetrahedron closes by itself */
    Mesh mesh(tet_pts, tet_whole, { { M, P, Q }, { Q, P, M } });
    mc_mesh_mend(&mesh.m);
    EXPECT_EQ(mesh.m.unmended, 0);
    EXPECT_EQ(mesh.m.mended, 2);
    for (long t = 0; t < mesh.m.ntri; t++)
        for (int e = 0; e < 3; e++)
            EXPECT_EQ(mesh.m.tri[t].ins[e], -1);
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    EXPECT_EQ(mc_mesh_build((struct shell *)r->s_hd.forw, &mesh.m, &tol), 4);
    shell_check::Shell sh = shell_check::collect(r);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_EQ(sh.vertices, 4); /* M is used by no face */
    nmg_km(m);
}

TEST(MarchingCubesMesh, AFlatWithoutOneNeighbourIsReported)
{
    const struct {
        const char *what;
        std::vector<std::array<long, 3>> tris, flats;
    } cases[] = {
        /* nothing runs Q -> P */
        { "no neighbour", { { P, M, S }, { M, Q, S }, { P, S, R }, { Q, R, S } }, { { M, P, Q } } },
        /* two flats want Q -> P */
        { "two flats on one side", tet_split, { { M, P, Q }, { P, Q, M } } },
        /* Q -> P run twice */
        { "two neighbours", { { P, R, Q }, { Q, P, S }, { P, M, S } }, { { M, P, Q } } },
    };
    for (const auto &k : cases) {
        Mesh mesh(tet_pts, k.tris, k.flats);
        mc_mesh_mend(&mesh.m);
        EXPECT_EQ(mesh.m.unmended, 1) << k.what;
    }
}

} // namespace
