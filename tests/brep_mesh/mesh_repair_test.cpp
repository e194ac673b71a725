/* Tests of the face mesh repair on hand-built planar faces: a clean mesh
 * stays as it is; holes, flipped and dangling triangles end as a cover of
 * the face whose edges pair up (checked from the live triangles alone);
 * seeds without a free neighbour, and stalls, are failures. */
#include "debug_files.h"
#include "repair_fixture.h"
#include "boundary_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using kbm::mesh_tri;
using kbm::mesh_uedge;
using kbmtest::log_capture;

namespace {

std::vector<std::vector<int>> snapshot(const planar_grid &f)
{
    std::vector<std::vector<int>> out;
    for (uint64_t i : f.live())
        out.push_back({ (int)i, f.m.tris[i].v[0], f.m.tris[i].v[1], f.m.tris[i].v[2] });
    return out;
}

TEST(MeshRepair, CleanMeshIsUnchanged)
{
    for (int n : { 1, 2, 5 }) {
        planar_grid f;
        f.build(n);
        std::vector<std::vector<int>> before = snapshot(f);
        log_capture log;
        EXPECT_TRUE(f.m.repair()) << n;
        EXPECT_EQ(snapshot(f), before) << n;
        EXPECT_TRUE(f.m.repair_seeds.empty());
        EXPECT_EQ(grid_cover_faults(f), "");
    }
}

/* A defect made on a fresh 5 x 5 grid. */
struct defect_case {
    const char *name;
    void (*make)(planar_grid &f);
};

void hole_one(planar_grid &f)
{
    f.remove(f.id(2, 2), f.id(3, 2), f.id(3, 3));
}
void hole_quad(planar_grid &f)
{
    f.remove(f.id(2, 2), f.id(3, 2), f.id(3, 3));
    f.remove(f.id(2, 2), f.id(3, 3), f.id(2, 3));
}
void hole_at_rim(planar_grid &f)
{
    f.remove(f.id(2, 0), f.id(3, 0), f.id(3, 1));
}
void holes_at_one_vertex(planar_grid &f)
{
    /* Once pruned, the two holes meet at vertex (3,2) alone. */
    f.remove(f.id(1, 1), f.id(2, 1), f.id(2, 2));
    f.remove(f.id(3, 2), f.id(4, 2), f.id(4, 3));
}
void hole_beside_flipped(planar_grid &f)
{
    hole_one(f);
    f.remove(f.id(1, 2), f.id(2, 2), f.id(2, 3));
    f.add(f.id(1, 2), f.id(2, 3), f.id(2, 2));
}
void flipped(planar_grid &f)
{
    f.remove(f.id(2, 2), f.id(3, 2), f.id(3, 3));
    f.add(f.id(2, 2), f.id(3, 3), f.id(3, 2));
}
void dangling(planar_grid &f)
{
    /* A third triangle on the interior diagonal of cell (2,2). */
    f.add(f.id(2, 2), f.id(3, 3), f.id(4, 2));
}

TEST(MeshRepair, DefectsEndAsAPairedCover)
{
    const defect_case cases[] = { { "hole", hole_one },
                                  { "quad hole", hole_quad },
                                  { "hole at rim", hole_at_rim },
                                  { "holes at one vertex", holes_at_one_vertex },
                                  { "hole beside flipped", hole_beside_flipped },
                                  { "flipped", flipped },
                                  { "dangling", dangling } };
    /* Flat, and bent into a trough (z rises with (x - 2.5)^2, normals
     * of the surface): the cover is checked in its xy shadow. */
    for (double bend : { 0.0, 0.15 })
        for (const defect_case &c : cases) {
            planar_grid f;
            f.build(5, 3, bend);
            c.make(f);
            ASSERT_NE(grid_cover_faults(f), "") << c.name;
            log_capture log;
            EXPECT_TRUE(f.m.repair()) << c.name << " " << bend << "\n" << log.text;
            f.m.refresh_boundary_sets();
            EXPECT_TRUE(f.m.bad_boundary_edges.empty()) << c.name << " " << bend;
            EXPECT_EQ(grid_cover_faults(f), "") << c.name << " " << bend << "\n" << log.text;
        }
}

/* The corners of each triangle of ts, in list order. */
std::vector<std::vector<int>> corners(const std::vector<mesh_tri> &ts)
{
    std::vector<std::vector<int>> out;
    for (const mesh_tri &t : ts)
        out.push_back({ t.v[0], t.v[1], t.v[2] });
    return out;
}

/* The repair takes the triangles facing away from what the hole fill
 * hands back instead of testing the face again: that list must be the
 * test's answer on the mesh the fill leaves, whether it filled a hole,
 * took triangles away or left the mesh as it was. */
TEST(MeshRepair, HoleFillHandsBackTheTrianglesFacingAwayItLeaves)
{
    const defect_case cases[] = { { "clean", [](planar_grid &) {} },
                                  { "hole", hole_one },
                                  { "quad hole", hole_quad },
                                  { "hole beside flipped", hole_beside_flipped },
                                  { "flipped", flipped },
                                  { "flipped and a hole", [](planar_grid &f) {
                                       flipped(f);
                                       f.remove(f.id(0, 0), f.id(1, 0), f.id(1, 1));
                                       f.remove(f.id(3, 3), f.id(4, 3), f.id(4, 4));
                                   } } };
    for (double bend : { 0.0, 0.15 })
        for (const defect_case &c : cases) {
            planar_grid f;
            f.build(5, 3, bend);
            c.make(f);
            log_capture log;
            f.m.prune_open_rim_tris();
            std::vector<mesh_tri> handed = f.m.fill_holes();
            EXPECT_EQ(corners(handed), corners(f.m.bad_normal_tris())) << c.name << " " << bend;
            if (std::string(c.name) == "flipped") /* inside: no rim takes it */
                EXPECT_FALSE(handed.empty()) << c.name << " " << bend;
        }
}

TEST(MeshRepair, PairedEdgeHitRepatchesAroundTheTriangle)
{
    planar_grid f;
    f.build(5);
    const mesh_tri *t = f.find(f.id(2, 2), f.id(3, 2), f.id(3, 3));
    ASSERT_TRUE(t);
    /* Record the triangle as the owner of its edge's other direction too. */
    f.m.edge_tri[kbm::mesh_edge(t->v[1], t->v[0])] = t->index;
    log_capture log;
    EXPECT_TRUE(f.m.repair()) << log.text;
    EXPECT_NE(log.text.find("directional edge pair referencing same triangle!\n"),
              std::string::npos);
    EXPECT_TRUE(f.m.repair_seeds.empty());
    EXPECT_EQ(grid_cover_faults(f), "") << log.text;
}

TEST(MeshRepair, EdgeRunTheSameWayTwiceIsNotRepaired)
{
    /* Two triangles up on one side of the edge 0-1, both running it from
     * 0 to 1: every normal agrees with the surface and every other edge is
     * a B-rep edge, so no check seeds them, yet the face is not a cover. */
    repair_mesh f;
    f.m.face_index = 4;
    int a = f.point(0, 0, 0), b = f.point(2, 0, 0), c = f.point(1, 1, 0), d = f.point(1, 2, 0);
    for (int v : { a, b, c, d })
        f.normal(v, 0, 0, 1);
    f.add(a, b, c);
    f.add(a, b, d);
    for (auto e : { std::make_pair(b, c), std::make_pair(c, a), std::make_pair(b, d),
                    std::make_pair(d, a) })
        f.rim(e.first, e.second);
    EXPECT_EQ(f.m.misoriented_tris().size(), 2u);
    log_capture log;
    EXPECT_FALSE(f.m.repair());
    EXPECT_NE(log.text.find("4: repaired mesh has misoriented edges\n"), std::string::npos)
        << log.text;

    /* The same two triangles run opposite ways are no fault of this check. */
    repair_mesh g;
    a = g.point(0, 0, 0), b = g.point(2, 0, 0), c = g.point(1, 1, 0), d = g.point(1, -1, 0);
    g.add(a, b, c);
    g.add(b, a, d);
    EXPECT_TRUE(g.m.misoriented_tris().empty());
}

/* Normals below the face: every triangle faces away, so every seed's
 * neighbours are seeds and no loop can start. */
void build_all_facing_away(planar_grid &f)
{
    f.build(3);
    for (auto &n : f.nrm)
        n = kon::ON_3dVector(0.0, 0.0, -1.0);
}

TEST(MeshRepair, SeedWithoutFreeNeighbourFailsWithDumps)
{
    planar_grid f;
    build_all_facing_away(f);
    std::string dir = kbmtest::temp_dir("meshrep");
    ASSERT_FALSE(dir.empty());
    f.m.debug_dir = dir;
    {
        std::ofstream keep(dir + "/3-failed_seed_mesh.plot3");
        keep << "keep";
    }
    log_capture log;
    EXPECT_FALSE(f.m.repair());
    EXPECT_NE(log.text.find("Could not build initial valid loop\n"), std::string::npos);
    EXPECT_NE(log.text.find("3: Error - failed to process repair seed triangle!\n"),
              std::string::npos)
        << log.text;
    EXPECT_FALSE(kbmtest::slurp(dir + "/3-failed_seed.plot3").empty());
    EXPECT_FALSE(kbmtest::slurp(dir + "/3-failed_seed.cdtmesh").empty());
    EXPECT_EQ(kbmtest::slurp(dir + "/3-failed_seed_mesh.plot3"), "keep"); /* never overwritten */
    /* Nothing was applied: the mesh keeps its 18 triangles. */
    EXPECT_EQ(f.live().size(), 18u);
}

TEST(MeshRepair, WritesNoFileWithoutADebugDirectory)
{
    std::string dir = kbmtest::temp_dir("meshrep");
    ASSERT_FALSE(dir.empty());
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    planar_grid f;
    build_all_facing_away(f);
    {
        log_capture log;
        EXPECT_FALSE(f.m.repair());
    }
    ASSERT_EQ(chdir(here), 0);
    for (const char *name :
         { "3-failed_seed.plot3", "3-failed_seed_mesh.plot3", "3-failed_seed.cdtmesh" })
        EXPECT_FALSE(kbmtest::file_exists(dir + "/" + name)) << name;
}

TEST(MeshRepair, SelfIntersectingMeshIsRefusedUnchanged)
{
    /* Edge 0-1 carries three triangles, none near an open edge. */
    repair_mesh f;
    f.m.face_index = 4;
    f.point(0, 0, 0);
    f.point(1, 0, 0);
    f.point(0.5, 1, 0);
    f.point(0.5, -1, 0);
    f.point(0.5, 0.5, 1);
    for (int v = 0; v < 5; v++)
        f.normal(v, 0, 0, 1);
    f.add(0, 1, 2);
    f.add(1, 0, 3);
    f.add(0, 1, 4);
    for (int v : { 2, 3, 4 }) {
        f.rim(0, v);
        f.rim(1, v);
    }
    std::string dir = kbmtest::temp_dir("meshrep");
    f.m.debug_dir = dir;
    log_capture log;
    EXPECT_FALSE(f.m.repair());
    EXPECT_NE(log.text.find("4: self intersecting mesh\n"), std::string::npos) << log.text;
    EXPECT_FALSE(kbmtest::slurp(dir + "/self_intersecting_mesh.plot3").empty());
    EXPECT_EQ(f.live().size(), 3u);
}

/* A half disc: centre c on the straight rim, k fan triangles to an arc. */
struct half_fan : repair_mesh {
    int c = -1;
    double area = 0.0;
    void build(int k)
    {
        m.face_index = 5;
        c = point(0, 0, 0);
        std::vector<int> arc;
        for (int i = 0; i <= k; i++) {
            double a = M_PI * i / k;
            arc.push_back(point(std::cos(a), std::sin(a), 0));
        }
        for (int v = 0; v <= k + 1; v++)
            normal(v, 0, 0, 1);
        for (int i = 0; i < k; i++) {
            add(c, arc[i], arc[i + 1]);
            rim(arc[i], arc[i + 1]);
            area += 0.5 * std::sin(M_PI / k);
        }
        rim(c, arc[0]);
        rim(c, arc[k]);
        m.singularities.insert(c);
    }
};

TEST(MeshRepair, SingularRefinementOnlyWithSingularTrimsAndMoreThanTwoTriangles)
{
    struct fan_case {
        int k;
        bool singular_trims;
        bool changes;
    } cases[] = { { 6, false, false }, { 2, true, false }, { 6, true, true }, { 9, true, true } };
    for (const fan_case &c : cases) {
        half_fan f;
        f.build(c.k);
        f.m.has_singular_trims = c.singular_trims;
        std::set<uint64_t> before = f.live();
        log_capture log;
        EXPECT_TRUE(f.m.repair()) << c.k << "\n" << log.text;
        EXPECT_EQ(f.live() != before, c.changes) << c.k;
        EXPECT_EQ(cover_faults(f, f.area), "") << c.k << "\n" << log.text;
        EXPECT_TRUE(f.m.repair_seeds.empty());
    }
}

/* A half disc in z = 0 round a singular centre c on its straight rim:
 * k fan triangles to an inner arc of radius 0.5 inside the face, and a
 * ring of triangles out to the rim's arc of radius 1.  The normals off
 * the centre lean out from it by tilt degrees, as round the tip of a cusp,
 * where the vertex normals lie far from the fan's triangles. */
struct cusp_fan : repair_mesh {
    int c = -1;
    double area = 0.0;
    void build(int k, double tilt)
    {
        m.face_index = 6;
        m.has_singular_trims = true;
        c = point(0, 0, 0);
        normal(c, 0, 0, 1);
        double lean = tilt * M_PI / 180.0;
        std::vector<int> in, out;
        for (double r : { 0.5, 1.0 })
            for (int i = 0; i <= k; i++) {
                double a = M_PI * i / k;
                int v = point(r * std::cos(a), r * std::sin(a), 0);
                normal(v, std::sin(lean) * std::cos(a), std::sin(lean) * std::sin(a),
                       std::cos(lean));
                (r < 1.0 ? in : out).push_back(v);
            }
        for (int i = 0; i < k; i++) {
            add(c, in[i], in[i + 1]);
            add(in[i], out[i], out[i + 1]);
            add(in[i], out[i + 1], in[i + 1]);
            rim(out[i], out[i + 1]);
            area += 0.5 * std::sin(M_PI / k);
        }
        for (int e : { 0, k }) {
            rim(c, in[e]);
            rim(in[e], out[e]);
        }
        m.singularities.insert(c);
    }
};

/* Round a cusp's tip the vertex normals lie far from the fan's triangles,
 * beyond the spread of the triangle normals that limits the refinement's
 * growth: the refinement still re-patches the fan (in the seed's own
 * plane), and the face ends as the same cover of the half disc, also on
 * a reversed face (both normals turned). */
TEST(MeshRepair, SingularRefinementRepatchesAFanWhoseVertexNormalsLeanAway)
{
    struct lean_case {
        double tilt;
        bool reversed;
    } cases[] = { { 0, false }, { 30, false }, { 60, false }, { 75, false }, { 60, true } };
    for (const lean_case &c : cases) {
        cusp_fan f;
        f.build(8, c.tilt);
        f.m.m_bRev = c.reversed;
        std::string label = std::to_string(c.tilt) + (c.reversed ? " reversed" : "");
        std::set<uint64_t> before = f.live();
        log_capture log;
        EXPECT_TRUE(f.m.repair()) << label << "\n" << log.text;
        EXPECT_EQ(log.text.find("failed to process"), std::string::npos) << label;
        EXPECT_NE(f.live(), before) << label;
        EXPECT_EQ(cover_faults(f, f.area), "") << label << "\n" << log.text;
        EXPECT_TRUE(f.m.repair_seeds.empty()) << label;
    }
}

/* With a distance tolerance, a fan round a singular point that is sound
 * (facing, every edge matched) and within the tolerance stays as it was
 * made; one that stands off further, or has a triangle along the
 * boundary (the half disc's end triangles, two of whose edges are rim
 * edges), is re-patched as without the tolerance.  The standoff of the
 * cusp fan's triangles comes from its arc edge alone (the edges to the
 * singular centre are not measured): chord 2 * 0.5 * sin(pi / 16) times
 * the normals' turn across it, 2 sin(tilt) sin(pi / 16), over 8. */
TEST(MeshRepair, SingularRefinementKeepsASoundFanWithinTheTolerance)
{
    auto standoff = [](double tilt) {
        double chord = std::sin(M_PI / 16.0);
        return chord * 2.0 * std::sin(tilt * M_PI / 180.0) * chord / 8.0;
    };
    struct keep_case {
        bool cusp;
        double tilt, tol;
        bool kept;
    } cases[] = {
        { true, 0, -1.0, false },                   // no tolerance: re-patched
        { true, 0, 1e-3, true },                    // flat and sound
        { true, 30, 2.0 * standoff(30), true },     // within
        { true, 30, 0.5 * standoff(30), false },    // stands off further
        { true, 60, 2.0 * standoff(60), true },     // leaning, still facing
        { false, 0, 1e-3, false },                  // along the boundary
    };
    for (const keep_case &c : cases) {
        std::string label = std::to_string(c.cusp) + " " + std::to_string(c.tilt) + " " +
                            std::to_string(c.tol);
        half_fan h;
        cusp_fan k;
        repair_mesh &f = c.cusp ? static_cast<repair_mesh &>(k) : h;
        double area = 0.0;
        if (c.cusp) {
            k.build(8, c.tilt);
            area = k.area;
        } else {
            h.build(6);
            h.m.has_singular_trims = true;
            area = h.area;
        }
        f.m.standoff_tol = c.tol;
        std::set<uint64_t> before = f.live();
        log_capture log;
        EXPECT_TRUE(f.m.repair()) << label << "\n" << log.text;
        EXPECT_EQ(f.live() == before, c.kept) << label << "\n" << log.text;
        EXPECT_EQ(cover_faults(f, area), "") << label << "\n" << log.text;
        EXPECT_TRUE(f.m.repair_seeds.empty()) << label;
    }
}

/* Grids, flat and bent, with several defects (holes, flipped and
 * dangling triangles) at random places: whenever the repair says it
 * succeeded, the live triangles are a paired cover of the square. */
TEST(MeshRepair, RandomDefectsSucceedOnlyAsAPairedCover)
{
    std::mt19937 rng(76);
    int succeeded = 0, rounds = 200;
    for (int round = 0; round < rounds; round++) {
        planar_grid f;
        f.build(9, 3, round % 2 ? 0.08 : 0.0);
        int defects = 1 + (int)(rng() % 5);
        for (int d = 0; d < defects; d++) {
            int i = 1 + (int)(rng() % 7), j = 1 + (int)(rng() % 7), kind = (int)(rng() % 3);
            const mesh_tri *t = f.find(f.id(i, j), f.id(i + 1, j), f.id(i + 1, j + 1));
            if (kind == 2) {
                f.add(f.id(i, j), f.id(i + 1, j + 1), f.id(i + 2, j)); /* a fin */
                continue;
            }
            if (!t)
                continue;
            mesh_tri copy = *t;
            f.m.remove_triangle(copy);
            if (kind == 1)
                f.add(copy.v[0], copy.v[2], copy.v[1]);
        }
        log_capture log;
        bool ok = f.m.repair();
        f.m.refresh_boundary_sets();
        EXPECT_EQ(ok, f.m.bad_boundary_edges.empty()) << round;
        if (ok) {
            succeeded++;
            EXPECT_EQ(grid_cover_faults(f), "") << round << "\n" << log.text;
        }
    }
    EXPECT_EQ(succeeded, rounds);
}

} // namespace
