/* Tests of the patch loop growth on hand-built planar grids: the start
 * loop and its projection, the candidates (found by brute force) and their
 * ranking, the classification of candidates, the angle limit, the grown
 * patch against the triangles it replaces, and the failure reports with
 * their files (only into a named directory). */
#include "boundary_fixture.h"
#include "debug_files.h"
#include "repair_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <tuple>

using kbm::ctriangle;
using kbm::loop_polygon;
using kbm::mesh_tri;
using kbm::mesh_uedge;
using kbmtest::log_capture;

namespace {

// start_patch_loop hands back a raw pointer that the caller owns, or null when it finds no start,
// so each result is wrapped at once.
typedef std::unique_ptr<loop_polygon> loop_ptr;

/* A 4 x 4 grid whose triangle in cell (1,1) is turned over. */
mesh_tri flipped_grid(planar_grid &f)
{
    // The triangle is copied before it is removed, since its vertices are still needed afterwards.
    // Swapping the last two reverses the winding, which turns the normal from +z to -z while the
    // three edges stay the same. The triangle is then looked up again so that the caller gets the
    // entry now in the mesh, with its current index, not the removed one.
    f.build(4);
    mesh_tri t = *f.find(f.id(1, 1), f.id(2, 1), f.id(2, 2));
    f.m.remove_triangle(t);
    f.add(t.v[0], t.v[2], t.v[1]);
    return *f.find(t.v[0], t.v[1], t.v[2]);
}

/* classify_candidate of mesh triangle t, as an unmarked candidate. */
int classify_tri(kbm::face_tri_mesh &m, loop_polygon &lp, const mesh_tri &t,
                 std::set<mesh_uedge> &fresh, std::set<mesh_uedge> &shared, int &nv)
{
    // Only the vertices and the index are filled in. The ranking flags keep their defaults, so the
    // answer rests on the edges and vertices alone.
    ctriangle ct;
    for (int k = 0; k < 3; k++)
        ct.v[k] = t.v[k];
    ct.index = t.index;
    // Callers pass nv uninitialised. Resetting it here means that -1 afterwards says no vertex was
    // named.
    nv = -1;
    return m.classify_candidate(lp, fresh, shared, nv, ct);
}

/* Undirected edges used once by the set, and its area (points in z = 0). */
std::set<mesh_uedge> rim_of(const mesh_fixture &f, const kbm::mesh_tri_set &set, double &area)
{
    // An edge inside the set is used by two triangles and drops out, so what is left is the
    // outline. Two triangles that share a cell's diagonal use five edges: the diagonal counts 2,
    // the four sides count 1 and form the rim.
    std::map<mesh_uedge, int> uses;
    area = 0.0;
    for (const mesh_tri &t : set) {
        const kon::ON_3dPoint &a = f.pts[t.v[0]], &b = f.pts[t.v[1]], &c = f.pts[t.v[2]];
        // The absolute value makes a turned-over triangle add its area. Signed, the flipped seed
        // would subtract 0.5 and a set holding it could not match its patch.
        area += std::fabs(0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)));
        for (int k = 0; k < 3; k++)
            uses[mesh_uedge(t.v[k], t.v[(k + 1) % 3])]++;
    }
    std::set<mesh_uedge> out;
    for (const auto &kv : uses)
        if (kv.second == 1)
            out.insert(kv.first);
    return out;
}

TEST(LoopGrowth, StartLoopProjectsEveryPointAndStartsBesideTheSeed)
{
    planar_grid f;
    mesh_tri seed = flipped_grid(f);
    // In repair mode the start triangle is never one of repair_seeds, so the seed must be entered
    // before the loop is started.
    f.m.repair_seeds.insert(seed);
    loop_ptr lp(f.m.start_patch_loop(seed, true, nullptr));
    ASSERT_TRUE(lp);
    ASSERT_EQ(lp->poly_points.size(), f.pts.size());
    /* Polygon point j is mesh vertex j; the projection of a planar face
     * keeps every distance among the vertices entered (the seed's and the
     * start triangle's at first, the candidates' as they are found). */
    auto entered_distances_kept = [&](const loop_polygon &l) {
        // Without this check an empty map would let both loops below pass without comparing
        // anything.
        ASSERT_FALSE(l.mesh_to_poly.empty());
        for (const auto &a : l.mesh_to_poly) {
            EXPECT_EQ(a.first, a.second);
            EXPECT_EQ(l.poly_to_mesh.at(a.second), a.first);
            for (const auto &b : l.mesh_to_poly) {
                // Distances are compared, not coordinates, because with no plane given the origin
                // and axes of the projection are the mesh's own choice.
                double d2 = std::hypot(l.poly_points[a.first].x - l.poly_points[b.first].x,
                                       l.poly_points[a.first].y - l.poly_points[b.first].y);
                EXPECT_NEAR(d2, f.pts[a.first].DistanceTo(f.pts[b.first]), 1e-12);
            }
        }
    };
    entered_distances_kept(*lp);
    for (int k = 0; k < 3; k++)
        EXPECT_TRUE(lp->mesh_to_poly.count(seed.v[k]));
    // candidate_ctris changes the loop: it enters the vertices of the triangles it finds. The map
    // therefore has to grow, and the distances are checked a second time with the new points in
    // it.
    size_t before = lp->mesh_to_poly.size();
    std::vector<ctriangle> cands = f.m.candidate_ctris(*lp, 170, true, true);
    ASSERT_FALSE(cands.empty());
    EXPECT_GT(lp->mesh_to_poly.size(), before);
    for (const ctriangle &c : cands)
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(lp->mesh_to_poly.count(c.v[k]));
    entered_distances_kept(*lp);
    // All three seed vertices are targets, even the two already on the start triangle, since each
    // has to end up enclosed by the loop before the seed is fully replaced.
    EXPECT_EQ(lp->target_points, std::set<int>(seed.v, seed.v + 3)); /* all interior */
    ASSERT_EQ(lp->visited_tris.size(), 1u);
    const mesh_tri &start = *lp->visited_tris.begin();
    int shared = 0;
    for (int k = 0; k < 3; k++)
        shared += seed.has_vertex(start.v[k]) ? 1 : 0;
    EXPECT_EQ(shared, 2); /* an edge neighbour */
    EXPECT_FALSE(lp->visited_tris.count(seed));
    EXPECT_EQ(lp->poly_edges.size(), 3u);
    EXPECT_TRUE(lp->closed());

    /* Refinement mode starts from the seed itself, in the plane given. */
    kon::ON_Plane plane(kon::ON_3dPoint(1, 2, 0), kon::ON_3dVector(0, 0, 1));
    loop_ptr own(f.m.start_patch_loop(seed, false, &plane));
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->visited_tris.count(seed));
    EXPECT_TRUE(own->target_points.empty());
    for (const auto &kv : own->mesh_to_poly) {
        double s = 0, t = 0;
        plane.ClosestPointTo(f.pts[kv.first], &s, &t);
        // Exact equality is meant: the polygon points must be the very parameters that
        // ClosestPointTo gives on the caller's plane, not merely close to them.
        EXPECT_EQ(own->poly_points[kv.second].x, s);
        EXPECT_EQ(own->poly_points[kv.second].y, t);
    }
}

TEST(LoopGrowth, StartFallsBackToVertexNeighboursThenGivesUp)
{
    planar_grid f;
    f.build(4);
    mesh_tri seed = *f.find(f.id(1, 1), f.id(2, 1), f.id(2, 2));
    f.m.repair_seeds.insert(seed);
    // With the seed and its edge neighbours all marked, no triangle sharing two vertices with the
    // seed is left to start from, which forces the fallback to triangles that touch it at one
    // vertex.
    for (const mesh_tri &n : f.m.edge_neighbor_tris(seed))
        f.m.repair_seeds.insert(n);
    loop_ptr lp(f.m.start_patch_loop(seed, true, nullptr));
    ASSERT_TRUE(lp);
    const mesh_tri &start = *lp->visited_tris.begin();
    int shared = 0;
    for (int k = 0; k < 3; k++)
        shared += seed.has_vertex(start.v[k]) ? 1 : 0;
    EXPECT_EQ(shared, 1);
    EXPECT_TRUE(start.has_vertex(seed.v[0])); /* the first vertex's neighbours come first */

    // Marking every triangle round the three vertices takes away the fallback too, so the start
    // must return null.
    for (int k = 0; k < 3; k++)
        for (const mesh_tri &n : f.m.vertex_neighbor_tris(seed.v[k]))
            f.m.repair_seeds.insert(n);
    EXPECT_FALSE(loop_ptr(f.m.start_patch_loop(seed, true, nullptr)));
    // The capture begins after the direct call above, so the text compared is that of process_seed
    // alone.
    log_capture log;
    EXPECT_FALSE(f.m.process_seed(seed, true, 170, nullptr));
    EXPECT_EQ(log.text, "Could not build initial valid loop\n");
}

/* Rank keys, highest last, from the flags alone. */
std::tuple<bool, bool, bool, bool, double, int, int, int> rank_key(const ctriangle &c)
{
    // Tuples compare from left to right, so a later entry matters only when all earlier ones tie.
    // The indices are negated to let smaller ones rank higher: with flags and approach equal,
    // (0,1,6) gives 0,-1,-6 and beats (1,2,7), which gives -1,-2,-7.
    return std::make_tuple(c.on_self_isect_edge, c.uses_target_vertex, c.contains_target_vertex,
                           c.all_brep_edge_vertices, c.approach, -c.v[0], -c.v[1], -c.v[2]);
}

TEST(LoopGrowth, CandidatesAreTheTrianglesOnTheLoopRankedLowestFirst)
{
    planar_grid f;
    mesh_tri seed = flipped_grid(f);
    f.m.repair_seeds.insert(seed);
    loop_ptr lp(f.m.start_patch_loop(seed, true, nullptr));
    ASSERT_TRUE(lp);
    std::vector<ctriangle> c = f.m.candidate_ctris(*lp, 170, true, true);
    /* Brute force: live triangles with an edge on the loop, not visited. */
    std::set<mesh_uedge> loop_edges;
    // The edges carry polygon indices, yet are compared with mesh edges below. That works because
    // polygon point j is mesh vertex j in a loop made by start_patch_loop.
    for (const kbm::polygon_edge *e : lp->poly_edges)
        loop_edges.insert(mesh_uedge(e->v[0], e->v[1]));
    std::set<uint64_t> expect;
    for (uint64_t i : f.live()) {
        const mesh_tri &t = f.m.tris[i];
        if (lp->visited_tris.count(t))
            continue;
        for (int k = 0; k < 3; k++)
            if (loop_edges.count(mesh_uedge(t.v[k], t.v[(k + 1) % 3])))
                expect.insert(i);
    }
    std::set<uint64_t> got;
    for (const ctriangle &ct : c)
        got.insert(ct.index);
    EXPECT_EQ(got, expect);
    // The comparison is strict, so a triangle listed twice would fail here as a tie; the index
    // sets compared above would hide it.
    for (size_t i = 1; i < c.size(); i++)
        EXPECT_LT(rank_key(c[i - 1]), rank_key(c[i])) << i;
    /* The seed holds target vertices: it is taken first. */
    ASSERT_FALSE(c.empty());
    EXPECT_TRUE(c.back().uses_target_vertex);
}

TEST(LoopGrowth, AngleLimitLeavesOutSteepTriangles)
{
    /* A grid folded along x = 2: the right half rises at 60 degrees. */
    planar_grid f;
    f.build(4);
    for (auto &p : f.pts)
        if (p.x > 2) {
            // The fold keeps lengths: a point at x = 3 has run 1 and moves to x = 2.5, z = 0.866,
            // still 1 away from the fold line. Points on x = 2 stay where they are.
            double run = p.x - 2;
            p = kon::ON_3dPoint(2 + run * 0.5, p.y, run * std::sqrt(3.0) / 2);
        }
    // The seed is on the flat side with its edge (2,1)-(2,2) on the fold, so the triangle across
    // that edge is a candidate and the only thing that can keep it out is the angle.
    mesh_tri seed = *f.find(f.id(1, 1), f.id(2, 1), f.id(2, 2));
    loop_ptr lp(f.m.start_patch_loop(seed, false, nullptr));
    ASSERT_TRUE(lp);
    struct {
        // The limit is inclusive: 59.9 leaves the 60 degree slope out and 60 lets it in.
        double max_angle;
        bool steep_included;
    } cases[] = { { 30, false }, { 59.9, false }, { 60, true }, { 170, true } };
    for (const auto &k : cases) {
        bool steep = false;
        // A candidate is steep when any vertex lies beyond the fold. The nearest such column is at
        // x = 2.5, so the 1e-9 only absorbs rounding on the fold line itself.
        for (const ctriangle &ct : f.m.candidate_ctris(*lp, k.max_angle, false, false))
            for (int j = 0; j < 3; j++)
                steep |= f.pts[ct.v[j]].x > 2.0 + 1e-9;
        EXPECT_EQ(steep, k.steep_included) << k.max_angle;
    }
}

TEST(LoopGrowth, ClassifiesCandidatesByTheEdgesTheyShare)
{
    planar_grid f;
    f.build(4);
    mesh_tri t0 = *f.find(f.id(1, 1), f.id(2, 1), f.id(2, 2));
    loop_ptr lp(f.m.start_patch_loop(t0, false, nullptr));
    ASSERT_TRUE(lp);
    auto classify = [&](const mesh_tri &t, std::set<mesh_uedge> &n, std::set<mesh_uedge> &s,
                        int &nv) { return classify_tri(f.m, *lp, t, n, s, nv); };
    struct {
        const char *name;
        mesh_tri t;
        // In these cases the result equals the number of fresh edges, those not yet on the loop.
        // The edge neighbour shares the diagonal, brings two fresh edges and so gives 2, with the
        // vertex they meet at as new_vertex. Fresh and shared edges add up to 3.
        int result, new_vertex;
        size_t fresh, shared;
    } cases[] = {
        { "itself", t0, 0, -1, 0, 3 },
        { "edge neighbour", *f.find(f.id(1, 1), f.id(2, 2), f.id(1, 2)), 2, f.id(1, 2), 2, 1 },
        { "far away", *f.find(f.id(3, 3), f.id(4, 3), f.id(4, 4)), 3, -1, 3, 0 },
    };
    for (const auto &c : cases) {
        std::set<mesh_uedge> n, s;
        int nv;
        EXPECT_EQ(classify(c.t, n, s, nv), c.result) << c.name;
        EXPECT_EQ(nv, c.new_vertex) << c.name;
        EXPECT_EQ(n.size(), c.fresh) << c.name;
        EXPECT_EQ(s.size(), c.shared) << c.name;
    }
}

TEST(LoopGrowth, LastTriangleRoundAVertexSharesTwoEdgesAndClosesOnIt)
{
    /* Round vertex (2,2), from cell (1,1)'s lower triangle: absorb the fan
     * one by one, leaving each other triangle in turn for last. */
    for (int last = 0; last < 6; last++) {
        // The grid is rebuilt for each round because absorbing triangles changes the loop.
        planar_grid f;
        f.build(4);
        int v = f.id(2, 2);
        mesh_tri t0 = *f.find(f.id(1, 1), f.id(2, 1), v);
        loop_ptr lp(f.m.start_patch_loop(t0, false, nullptr));
        ASSERT_TRUE(lp);
        std::vector<mesh_tri> fan = f.m.vertex_neighbor_tris(v);
        ASSERT_EQ(fan.size(), 6u);
        // One of the six is the start triangle, which is already visited and cannot be left for
        // last, so five rounds reach the checks.
        if (lp->visited_tris.count(fan[last]))
            continue;
        auto classify = [&](const mesh_tri &t, std::set<mesh_uedge> &n, std::set<mesh_uedge> &s,
                            int &nv) { return classify_tri(f.m, *lp, t, n, s, nv); };
        // The fan need not come in order round the vertex. A triangle that does not touch the loop
        // yet is not classified 2 and is tried again in a later pass; each pass absorbs at least
        // one until only the last is left.
        for (int pass = 0; pass < 6; pass++)
            for (int i = 0; i < 6; i++) {
                if (i == last || lp->visited_tris.count(fan[i]))
                    continue;
                std::set<mesh_uedge> n, s;
                int nv;
                if (classify(fan[i], n, s, nv) == 2) {
                    // The shared edges go out and the fresh ones come in, so the loop stays the
                    // outline of the visited triangles. Both steps are needed: without the visited
                    // mark the triangle would be classified again.
                    lp->replace_edges(s, n);
                    lp->visited_tris.insert(fan[i]);
                }
            }
        // Five are the start triangle and the four absorbed ones.
        ASSERT_EQ(lp->visited_tris.size(), 5u) << last;
        std::set<mesh_uedge> n, s;
        int nv;
        EXPECT_EQ(classify(fan[last], n, s, nv), 1) << last;
        // Here nv names a vertex already on the loop: the two shared edges are the spokes at v,
        // and replacing them by the one outer edge encloses it.
        EXPECT_EQ(nv, v) << last;
        EXPECT_EQ(s.size(), 2u) << last;
        EXPECT_EQ(n.size(), 1u) << last;
    }
}

TEST(LoopGrowth, ClassifyMakesAVertexBetweenOpenEdgesATarget)
{
    /* The loop is cell (2,1)'s upper triangle; the lower one shares its
     * diagonal, and both of its edges through (3,1) are open once their
     * other triangles are gone. */
    planar_grid f;
    f.build(4);
    mesh_tri t0 = *f.find(f.id(2, 1), f.id(3, 2), f.id(2, 2));
    loop_ptr lp(f.m.start_patch_loop(t0, false, nullptr));
    ASSERT_TRUE(lp);
    // The candidate is copied and the loop started while the mesh is still whole; the removals
    // below then leave its edges (2,1)-(3,1) and (3,1)-(3,2) with no other triangle.
    mesh_tri t = *f.find(f.id(2, 1), f.id(3, 1), f.id(3, 2));
    f.remove(f.id(2, 0), f.id(3, 1), f.id(2, 1));
    f.remove(f.id(3, 1), f.id(4, 2), f.id(3, 2));
    std::set<mesh_uedge> n, s;
    int nv = -1;
    // With its neighbours present this would be an ordinary edge neighbour with result 2 and new
    // vertex (3,1). Here the vertex is recorded as a target instead, and the edge sets and nv stay
    // empty so that nothing is replaced.
    EXPECT_EQ(classify_tri(f.m, *lp, t, n, s, nv), kbm::CANDIDATE_TARGET_FOUND);
    EXPECT_EQ(nv, -1);
    EXPECT_TRUE(n.empty() && s.empty());
    EXPECT_EQ(lp->target_points, std::set<int>{ f.id(3, 1) });
}

TEST(LoopGrowth, AngleOutsideZeroTo170IsADegreeError)
{
    // 170 itself is allowed and 170.5 is not. NAN has a case of its own because it fails every
    // ordered comparison, so a plain test for below 0 or above 170 would let it through.
    struct {
        double angle;
        bool refused;
        const char *text;
    } cases[] = { { 170, false, "" },
                  { 171, true, "Degree error: 171\n" },
                  { -1, true, "Degree error: -1\n" },
                  { 170.5, true, "Degree error: 170.5\n" },
                  { NAN, true, "Degree error: nan\n" } };
    for (const auto &c : cases) {
        planar_grid f;
        mesh_tri seed = flipped_grid(f);
        f.m.repair_seeds.insert(seed);
        loop_ptr lp(f.m.start_patch_loop(seed, true, nullptr));
        ASSERT_TRUE(lp);
        log_capture log;
        long r = f.m.grow_loop(*lp, c.angle, true, seed, true);
        if (c.refused) {
            EXPECT_EQ(r, kbm::LOOP_GROWTH_FAILED) << c.angle;
            // The whole text is compared: a refused angle must log this one line and nothing else.
            EXPECT_EQ(log.text, c.text);
        } else {
            EXPECT_GT(r, 0);
            EXPECT_EQ(log.text.find("Degree error"), std::string::npos);
        }
    }
}

TEST(LoopGrowth, PatchCoversExactlyTheTrianglesItReplaces)
{
    struct {
        const char *name;
        bool repair_mode;
        double max_angle;
    } cases[] = { { "repair", true, 170 }, { "refine", false, 20 } };
    for (const auto &c : cases) {
        planar_grid f;
        // The comma expression builds the plain grid before searching it; flipped_grid builds its
        // own. On a flat grid the 20 degree limit shuts out no triangle.
        mesh_tri seed = c.repair_mode ? flipped_grid(f) : (f.build(4), *f.find(5, 6, 11));
        if (c.repair_mode)
            f.m.repair_seeds.insert(seed);
        loop_ptr lp(f.m.start_patch_loop(seed, c.repair_mode, nullptr));
        ASSERT_TRUE(lp) << c.name;
        log_capture log;
        long r = f.m.grow_loop(*lp, c.max_angle, c.repair_mode, seed, true);
        ASSERT_GT(r, 0) << c.name << "\n" << log.text;
        // In repair mode the loop starts beside the seed, so finding the seed among the visited
        // triangles shows that growth reached and absorbed it.
        EXPECT_TRUE(lp->visited_tris.count(seed)) << c.name;
        EXPECT_TRUE(lp->target_points.empty()) << c.name;
        double va, pa;
        std::set<mesh_uedge> vr = rim_of(f, lp->visited_tris, va);
        std::set<mesh_uedge> pr = rim_of(f, lp->patch_tris, pa);
        // An equal outline means the patch fits the hole left by the visited triangles without a
        // gap, and an equal area rules out overlaps inside it.
        EXPECT_EQ(vr, pr) << c.name;
        EXPECT_NEAR(va, pa, 1e-12) << c.name;
        // Every new triangle faces +z like the rest of the grid, so the turned-over seed is put
        // right by its replacement.
        for (const mesh_tri &t : lp->patch_tris)
            EXPECT_GT(f.m.tri_normal(t).z, 0.0) << c.name;
        /* The mesh is untouched until the patch is applied. */
        EXPECT_EQ(f.live().size(), 32u) << c.name;
    }
}

TEST(LoopGrowth, StalledLoopReportsAnEndlessLoopWithItsFiles)
{
    /* A hole beside the seed: the loop only ever grows over triangles, so
     * its rim vertex can never be enclosed. */
    planar_grid f;
    f.build(5);
    f.remove(f.id(2, 2), f.id(3, 2), f.id(3, 3));
    f.m.prune_open_rim_tris();
    std::vector<mesh_tri> rim = f.m.bad_boundary_tris();
    ASSERT_FALSE(rim.empty());
    // All rim triangles are marked, not just the one used as seed, so that the loop does not start
    // on another bad one.
    f.m.repair_seeds.insert(rim.begin(), rim.end());
    mesh_tri seed = *f.m.repair_seeds.begin();
    std::string dir = kbmtest::temp_dir("loopgrow");
    // The directory has to be set before growing, as the files are written at the moment of
    // failure.
    f.m.debug_dir = dir;
    loop_ptr lp(f.m.start_patch_loop(seed, true, nullptr));
    ASSERT_TRUE(lp);
    log_capture log;
    EXPECT_EQ(f.m.grow_loop(*lp, 170, true, seed, true), kbm::LOOP_GROWTH_FAILED);
    // Only part of the log is matched, since growth may report other things before it gives up.
    EXPECT_NE(log.text.find("Error - new triangle set from polygon edge is the same as the "
                            "previous triangle set.  Infinite loop, aborting\n"),
              std::string::npos)
        << log.text;
    for (const char *name : { "3-infinite_loop_poly_2d.plot3", "3-infinite_loop_poly_3d.plot3",
                              "3-infinite_loop_tris.plot3", "3-infinite_loop.cdtmesh" })
        EXPECT_FALSE(kbmtest::slurp(dir + "/" + name).empty()) << name;
}

TEST(LoopGrowth, CandidateOnAllThreeLoopEdgesIsFatalOutsideRepair)
{
    /* A loop laid round triangle (0,1,6) without visiting it: the
     * triangle ranks highest (smallest indices) and shares all edges. */
    planar_grid f;
    f.build(4);
    mesh_tri t = *f.find(0, 1, 6);
    loop_ptr lp(f.m.start_patch_loop(t, false, nullptr));
    ASSERT_TRUE(lp);
    // Clearing the visited set while the three edges stay makes the start triangle a candidate
    // again. It shares all its edges with the loop, the case classified 0 in the table above, so
    // absorbing it would leave no loop at all.
    lp->visited_tris.clear();
    std::string dir = kbmtest::temp_dir("loopgrow");
    f.m.debug_dir = dir;
    log_capture log;
    EXPECT_EQ(f.m.grow_loop(*lp, 20, false, t, false), kbm::LOOP_GROWTH_FAILED);
    EXPECT_NE(log.text.find("fatal loop growth error!\n"), std::string::npos) << log.text;
    // The failure has its own set of files, including one for the triangle that caused it; each
    // must have content, not merely exist.
    for (const char *name :
         { "3-fatal_loop_growth_poly_3d.plot3", "3-fatal_loop_growth_visited_tris.plot3",
           "3-fatal_loop_growth_unusable_tris.plot3", "3-fatal_loop_growth_bad_tri.plot3" })
        EXPECT_FALSE(kbmtest::slurp(dir + "/" + name).empty()) << name;
}

} // namespace
