/*
 * loop_growth.cpp: the patch loop of the repair: a closed loop polygon next
 * to a bad triangle, grown triangle by triangle over the mesh until the
 * seed and every target point lie inside, then triangulated anew.
 *
 * Invariant: the growth changes the mesh only through
 * refresh_boundary_sets; its triangles change in process_seed alone.  The
 * loop maps polygon point i to mesh vertex i, so its edges name mesh
 * vertices directly.  Messages go through ku_log; diagnostic files are
 * written only into `debug_dir`, never over an existing file.
 */
#include "brep_mesh/face_mesh.h"
#include "brep_mesh/debug_file.h"
#include "brep_mesh/mesher_state.h"

#include "kg/trimesh.h"
#include "kn/plot.h"
#include "ku/color.h"
#include "ku/log.h"
#include "ku/sort.h"

#include <cmath>
#include <cstdio>

namespace kbm {

// Slack in degrees on the angle limit in candidate_ctris: with a limit of 45, a triangle at
// 45.0000000001 still passes.
static const double LOOP_GROWTH_EPS = 1.0 / 4294967296.0; /* 2^-32 */
static const double LOOP_GROWTH_MAX_ANGLE = 170.0;
static const double LOOP_GROWTH_TWO_PI = 6.283185307179586;
// Factor applied to the angle limit each time a round's candidates are used up, in non-repair
// growth on a fitted plane: 40 becomes 30, then 22.5.
static const double LOOP_GROWTH_ANGLE_SHRINK = 0.75;
static const int LOOP_GROWTH_GOLDEN_COLOR = 1;

/* name formatted with the face index. */
static void loop_growth_name(char *out, size_t n, const char *fmt, int face)
{
    snprintf(out, n, fmt, face);
}

/* Projects mesh vertex j into the loop's plane as polygon point j and
 * enters it in the index maps, once. */
static void loop_growth_enter(const face_tri_mesh &m, loop_polygon &lp, int j)
{
    // Membership in mesh_to_poly is what makes the entry happen once, so callers may pass the same
    // vertex repeatedly. An index outside poly_points is ignored.
    if (j < 0 || (size_t)j >= lp.poly_points.size() || lp.mesh_to_poly.count(j))
        return;
    double s = 0.0, t = 0.0;
    // A vertex whose point is null is still entered, at plane coordinates (0, 0).
    if (m.points[j])
        lp.projection_plane.ClosestPointTo(*m.points[j], &s, &t);
    lp.poly_points[j] = ON_2dPoint(s, t);
    lp.poly_to_mesh[j] = j;
    lp.mesh_to_poly[j] = j;
    lp.poly_point_index[lp.poly_points[j]] = j;
    if (m.on_brep_edge(j))
        lp.brep_edge_verts.insert(j);
    lp.moved_points();
}

/* Whether the loop has an edge joining mesh vertices a and b. */
static bool loop_growth_on_loop(const loop_polygon &lp, int a, int b)
{
    // A vertex the growth has not reached yet is missing from the map, so it cannot be on the
    // loop.
    auto pa = lp.mesh_to_poly.find(a), pb = lp.mesh_to_poly.find(b);
    if (pa == lp.mesh_to_poly.end() || pb == lp.mesh_to_poly.end())
        return false;
    auto it = lp.point_edges.find(pa->second);
    if (it == lp.point_edges.end())
        return false;
    for (const polygon_edge *e : it->second)
        if ((e->v[0] == pb->second || e->v[1] == pb->second) && e->v[0] != e->v[1])
            return true;
    return false;
}

/* Adds t's three edges as (smaller, larger) pairs, (a,b), (b,c), (c,a). */
static void loop_growth_add_tri_edges(loop_polygon &lp, const int v[3])
{
    // Corners (7, 3, 5) give the edges (3,7), (3,5) and (5,7), whichever way the triangle runs.
    for (int k = 0; k < 3; k++) {
        int a = v[k], b = v[(k + 1) % 3];
        lp.add_edge(a < b ? a : b, a < b ? b : a);
    }
}

/* Whether polygon point p lies inside the loop made of candidate ct's
 * edges alone: the same answer as a fresh polygon of ct's three edges,
 * without copying every point of the loop for it.  That polygon's first
 * edge runs between the smaller and the larger of v[0], v[1], and its end
 * points count as inside. */
static bool loop_growth_tri_contains(const loop_polygon &lp, const ctriangle &ct, int p)
{
    size_t n = lp.poly_points.size();
    if (p < 0 || (size_t)p >= n)
        return false;
    for (int k = 0; k < 3; k++)
        if (ct.v[k] < 0 || (size_t)ct.v[k] >= n)
            return false;
    // For corners (7, 3, 5) this gives a = 3 and b = 7, which count as inside at once. Corner 5
    // gets no such shortcut and takes its answer from the polygon test below.
    int a = ct.v[0] < ct.v[1] ? ct.v[0] : ct.v[1];
    int b = ct.v[0] < ct.v[1] ? ct.v[1] : ct.v[0];
    if (p == a || p == b)
        return true;
    const ON_2dPoint &pa = lp.poly_points[a], &pb = lp.poly_points[b],
                     &pc = lp.poly_points[ct.v[2]], &pp = lp.poly_points[p];
    // The ring repeats its first point to close, while the count passed on is 3, the number of
    // distinct corners.
    point2d_t ring[4] = { { pa.x, pa.y }, { pb.x, pb.y }, { pc.x, pc.y }, { pa.x, pa.y } };
    point2d_t pt = { pp.x, pp.y };
    return kg_pnt2_in_polygon(3, ring, pt) != 0;
}

/* Positive when a ranks above b, negative when below, 0 when equal. */
static int loop_growth_rank_cmp(const void *va, const void *vb, void *)
{
    // The criteria apply strictly in turn: the first flag that differs decides, then the larger
    // approach, then the smaller vertex indices. With everything else equal, (4,9,2) ranks above
    // (5,1,3). Since the sort puts the highest rank last, grow_loop gets the best candidate by
    // popping the back.
    const ctriangle &a = *static_cast<const ctriangle *>(va);
    const ctriangle &b = *static_cast<const ctriangle *>(vb);
    const bool fa[4] = { a.on_self_isect_edge, a.uses_target_vertex, a.contains_target_vertex,
                         a.all_brep_edge_vertices };
    const bool fb[4] = { b.on_self_isect_edge, b.uses_target_vertex, b.contains_target_vertex,
                         b.all_brep_edge_vertices };
    for (int k = 0; k < 4; k++)
        if (fa[k] != fb[k])
            return fa[k] ? 1 : -1;
    if (a.approach != b.approach)
        return a.approach > b.approach ? 1 : -1;
    for (int k = 0; k < 3; k++)
        if (a.v[k] != b.v[k])
            return a.v[k] < b.v[k] ? 1 : -1; /* smaller indices rank higher */
    return 0;
}

// Compares position by position and looks at the vertices alone, so it relies on both lists coming
// sorted from candidate_ctris. The same triangles in a changed rank order count as a different
// list, which gives the growth another round.
static bool loop_growth_same_candidates(const std::vector<ctriangle> &x,
                                        const std::vector<ctriangle> &y)
{
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); i++)
        for (int k = 0; k < 3; k++)
            if (x[i].v[k] != y[i].v[k])
                return false;
    return true;
}

// Sets up the loop grow_loop works on: one triangle's three edges, in a projection plane that
// stays fixed. Without repair mode that triangle is the seed; in repair mode it is a neighbour,
// and the seed has to be reached by growing. The caller owns the loop returned. Null means a seed
// vertex or the plane is not valid, no neighbour qualifies, or the first three edges do not close.
loop_polygon *face_tri_mesh::start_patch_loop(const mesh_tri &seed, bool repair_mode,
                                              const ON_Plane *plane)
{
    // Has to come first, because the centroid below dereferences all three points.
    for (int k = 0; k < 3; k++)
        if (!vertex_valid(seed.v[k]))
            return nullptr;
    loop_polygon *lp = new loop_polygon;
    if (plane) {
        lp->projection_plane = *plane;
        lp->projection_normal = plane->Normal();
    } else {
        ON_3dPoint c = (*points[seed.v[0]] + *points[seed.v[1]] + *points[seed.v[2]]) / 3.0;
        ON_3dVector n = surface_normal(seed);
        lp->projection_plane = ON_Plane(c, n);
        lp->projection_normal = n;
    }
    if (!lp->projection_plane.IsValid()) {
        delete lp; /* no direction to project along (no normal at the seed) */
        return nullptr;
    }
    /* Polygon point j stands for mesh vertex j, but only the vertices the
     * growth reaches are projected and entered in the index maps: doing
     * the whole face made each seed cost the face's size. */
    lp->poly_points.resize(points.size());
    // The seed's corners are projected even if the loop starts on a neighbour: they may become
    // target points, and the containment test reads their plane coordinates. An unentered slot in
    // poly_points holds no projection.
    for (int k = 0; k < 3; k++)
        loop_growth_enter(*this, *lp, seed.v[k]);
    mesh_tri start = seed;
    if (repair_mode) {
        // Only corners off the B-rep edges become targets, since a target must end up inside the
        // loop. A seed with all three corners on B-rep edges leaves the set empty.
        for (int k = 0; k < 3; k++)
            if (!brep_edge_points.count(seed.v[k]))
                lp->target_points.insert(seed.v[k]);
        bool found = false;
        // Neighbours across an edge are preferred to those that merely touch a corner. In both
        // passes the first one that is not itself a repair seed wins, and if every neighbour is a
        // seed there is no loop.
        for (const mesh_tri &t : edge_neighbor_tris(seed)) {
            if (!repair_seeds.count(t)) {
                start = t;
                found = true;
                break;
            }
        }
        for (int k = 0; k < 3 && !found; k++) {
            for (const mesh_tri &t : vertex_neighbor_tris(seed.v[k])) {
                if (!repair_seeds.count(t)) {
                    start = t;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            delete lp;
            return nullptr;
        }
    }
    // Corners shared with the seed are already entered and fall through; without repair mode that
    // is all three.
    for (int k = 0; k < 3; k++)
        loop_growth_enter(*this, *lp, start.v[k]);
    loop_growth_add_tri_edges(*lp, start.v);
    // Marks the triangle as taken, so candidate_ctris does not offer it again.
    lp->visited_tris.insert(start);
    if (lp->closed())
        return lp;
    delete lp;
    return nullptr;
}

// Gathers the unvisited triangles that use a loop edge and pass the angle limit, then flags them
// and sorts them by rank, best last. It also changes lp: the vertices it meets are projected and
// entered, and flagged triangles leave unusable_tris.
std::vector<ctriangle> face_tri_mesh::candidate_ctris(loop_polygon &lp, double max_angle_deg,
                                                      bool repair_mode, bool first_round)
{
    // A set, so a triangle reached from two loop edges yields one candidate.
    mesh_tri_set found;
    for (const polygon_edge *e : lp.poly_edges) {
        auto ma = lp.poly_to_mesh.find(e->v[0]), mb = lp.poly_to_mesh.find(e->v[1]);
        if (ma == lp.poly_to_mesh.end() || mb == lp.poly_to_mesh.end())
            continue;
        auto users = uedge_tris.find(mesh_uedge(ma->second, mb->second));
        if (users == uedge_tris.end())
            continue;
        // crossing_edges is looked up by polygon indices here and by mesh indices further down;
        // both work only because polygon point i is mesh vertex i.
        bool crossing = lp.crossing_edges.count(mesh_uedge(e->v[0], e->v[1])) != 0;
        for (uint64_t i : users->second) {
            const mesh_tri &t = tris[i];
            if (lp.visited_tris.count(t))
                continue;
            // Done before the angle test, because the ranking below reads the projected corners.
            for (int k = 0; k < 3; k++)
                loop_growth_enter(*this, lp, t.v[k]);
            // A triangle on a crossing edge is admitted whatever its angle.
            if (crossing) {
                found.insert(t);
                continue;
            }
            // In the first round, a triangle with all three corners on B-rep edges also skips the
            // angle limit.
            if (first_round && on_brep_edge(t.v[0]) && on_brep_edge(t.v[1]) &&
                on_brep_edge(t.v[2])) {
                found.insert(t);
                continue;
            }
            // In repair mode the angle is taken from the surface normal, so a triangle wound the
            // wrong way is not shut out by its own normal.
            ON_3dVector n = repair_mode ? surface_normal(t) : tri_normal(t);
            double ang = vector_angle_deg(lp.projection_normal, n);
            if (ang <= max_angle_deg || std::fabs(ang - max_angle_deg) < LOOP_GROWTH_EPS)
                found.insert(t);
        }
    }

    std::vector<ctriangle> out;
    out.reserve(found.size());
    for (const mesh_tri &t : found) {
        ctriangle ct;
        for (int k = 0; k < 3; k++)
            ct.v[k] = t.v[k];
        ct.index = t.index;
        // Once marked is set the later tests are skipped, so a candidate gets the first reason
        // that fits: crossing edge, target corner, target inside, all corners on B-rep edges,
        // approach. A flagged candidate thus keeps its initial approach, and ties among such
        // candidates fall to the vertex indices.
        bool marked = false;
        for (int k = 0; k < 3 && !marked; k++)
            marked = lp.crossing_edges.count(mesh_uedge(t.v[k], t.v[(k + 1) % 3])) != 0;
        ct.on_self_isect_edge = marked;
        for (int k = 0; k < 3 && !marked; k++)
            marked = lp.target_points.count(t.v[k]) || lp.flipped_points.count(t.v[k]);
        // marked may still be set from the crossing test, so that case is excluded here.
        ct.uses_target_vertex = marked && !ct.on_self_isect_edge;
        if (!marked) {
            for (const std::set<int> *s : { &lp.target_points, &lp.flipped_points })
                for (auto it = s->begin(); it != s->end() && !marked; ++it)
                    marked = loop_growth_tri_contains(lp, ct, *it);
            ct.contains_target_vertex = marked;
        }
        if (!marked && on_brep_edge(t.v[0]) && on_brep_edge(t.v[1]) && on_brep_edge(t.v[2])) {
            ct.all_brep_edge_vertices = true;
            marked = true;
        }
        // Approach is measured only for a triangle that shares exactly one edge with the loop, and
        // it is stored only when positive and below the initial value.
        if (!marked && lp.shared_edge_count(t) == 1) {
            double v = lp.approach_cosine(t);
            if (v > 0.0 && v < ct.approach) {
                ct.approach = v;
                marked = true;
            }
        }
        if (marked)
            lp.unusable_tris.erase(t); /* worth trying again */
        out.push_back(ct);
    }
    if (!out.empty())
        ku_sort(out.data(), out.size(), sizeof(ctriangle), loop_growth_rank_cmp, nullptr);
    return out;
}

// Sorts t's edges into those on the loop and those not, and returns how many new edges absorbing t
// would bring (0 to 3) or one of the CANDIDATE_ codes. Both sets must come in empty, as the case
// is chosen by the size of shared_edges. new_vertex is left as passed in when no edge or all three
// are shared.
int face_tri_mesh::classify_candidate(loop_polygon &lp, std::set<mesh_uedge> &new_edges,
                                      std::set<mesh_uedge> &shared_edges, int &new_vertex,
                                      const ctriangle &t)
{
    // open_through below reads bad_boundary_edges, which has to match the current triangles.
    refresh_boundary_sets();
    for (int k = 0; k < 3; k++)
        loop_growth_enter(*this, lp, t.v[k]);
    mesh_uedge e[3];
    for (int k = 0; k < 3; k++) {
        e[k] = mesh_uedge(t.v[k], t.v[(k + 1) % 3]);
        if (loop_growth_on_loop(lp, t.v[k], t.v[(k + 1) % 3]))
            shared_edges.insert(e[k]);
        else
            new_edges.insert(e[k]);
    }
    /* How many of t's edges through vertex v are open rims. */
    auto open_through = [&](int v) {
        int n = 0;
        for (int k = 0; k < 3; k++)
            if ((e[k].v[0] == v || e[k].v[1] == v) && bad_boundary_edges.count(e[k]))
                n++;
        return n;
    };
    // Makes v a target and empties both edge sets: the caller then marks the triangle visited but
    // leaves the loop's edges alone, and the growth goes on to enclose v.
    auto to_target = [&](int v) {
        lp.target_points.insert(v);
        new_vertex = -1;
        new_edges.clear();
        shared_edges.clear();
        return CANDIDATE_TARGET_FOUND;
    };
    mesh_tri mt(t.v[0], t.v[1], t.v[2]);
    switch (shared_edges.size()) {
    case 0: {
        int sv[3];
        mt.sorted(sv);
        // Two of t's edges meet at each corner, so a count above 1 means both are open rims. Going
        // through the corners in sorted order makes the smallest such index the target.
        for (int k = 0; k < 3; k++)
            if (!on_brep_edge(sv[k]) && open_through(sv[k]) > 1)
                return to_target(sv[k]);
        return 3;
    }
    case 1: {
        int w = lp.unshared_vertex(mt);
        if (w == -1) {
            new_vertex = -1;
            new_edges.clear();
            shared_edges.clear();
            return CANDIDATE_UNUSABLE;
        }
        new_vertex = w;
        // The new corner hangs on two open rims, so it becomes a target instead of a point on the
        // loop.
        if (open_through(w) > 1)
            return to_target(w);
        return 2;
    }
    case 2: {
        const mesh_uedge &x = *shared_edges.begin(), &y = *shared_edges.rbegin();
        // The corner where the two shared edges meet: for {2,5} and {5,9}, 2 is not in the second
        // edge, so the answer is 5.
        new_vertex = (x.v[0] == y.v[0] || x.v[0] == y.v[1]) ? x.v[0] : x.v[1];
        return 1;
    }
    default: return 0;
    }
}

namespace {

/* The one growth in progress: the loop, its arguments and its plots. */
struct loop_growth_run {
    face_tri_mesh &m;
    loop_polygon &lp;
    // A copy of the limit that endless uses to list the candidates again; grow_loop must update it
    // along with its own variable.
    double max_angle;
    bool repair_mode;
    const mesh_tri &seed;
    bool use_fit_plane;

    // A null format skips that plot, and without a debug directory nothing is written.
    void plot_polygon(const char *fmt2d, const char *fmt3d) const
    {
        char name[96];
        if (m.debug_dir.empty())
            return;
        if (fmt2d) {
            loop_growth_name(name, sizeof name, fmt2d, m.face_index);
            lp.plot(m.debug_dir.c_str(), name);
        }
        if (fmt3d) {
            loop_growth_name(name, sizeof name, fmt3d, m.face_index);
            lp.plot_3d(m.debug_dir.c_str(), name);
        }
    }

    // The result is the same with or without a debug directory, so grow_loop can return it
    // directly. ct.index still names the right triangle because the growth leaves the mesh's
    // triangles alone.
    long fatal(const ctriangle &ct) const
    {
        ku_log("fatal loop growth error!\n");
        if (m.debug_dir.empty())
            return LOOP_GROWTH_FAILED;
        char name[96];
        plot_polygon(nullptr, "%d-fatal_loop_growth_poly_3d.plot3");
        loop_growth_name(name, sizeof name, "%d-fatal_loop_growth_visited_tris.plot3",
                         m.face_index);
        m.plot_tris(lp.visited_tris, name);
        loop_growth_name(name, sizeof name, "%d-fatal_loop_growth_unusable_tris.plot3",
                         m.face_index);
        m.plot_tris(lp.unusable_tris, name);
        loop_growth_name(name, sizeof name, "%d-fatal_loop_growth_bad_tri.plot3", m.face_index);
        m.plot_tri_file(m.tris[ct.index], name);
        return LOOP_GROWTH_FAILED;
    }

    // The text goes through "%s", so a percent sign in it would not be read as a format.
    long endless(const char *why) const
    {
        ku_log("%s", why);
        if (m.debug_dir.empty())
            return LOOP_GROWTH_FAILED;
        plot_polygon("%d-infinite_loop_poly_2d.plot3", "%d-infinite_loop_poly_3d.plot3");
        char name[96];
        loop_growth_name(name, sizeof name, "%d-infinite_loop_tris.plot3", m.face_index);
        FILE *fp = debug_file_open(m.debug_dir.c_str(), name);
        if (fp) {
            struct ku_color c;
            ku_color_rand(&c, LOOP_GROWTH_GOLDEN_COLOR);
            kn_plot_color_rec(fp, &c);
            // Lists the candidates afresh from the loop as it now stands, under the current angle
            // limit, instead of plotting the stored list.
            for (const ctriangle &ct : m.candidate_ctris(lp, max_angle, repair_mode, false))
                m.plot_tri(m.tris[ct.index], &c, fp);
            debug_file_close(fp, m.debug_dir.c_str(), name);
        }
        loop_growth_name(name, sizeof name, "%d-infinite_loop.cdtmesh", m.face_index);
        m.serialize(name);
        return LOOP_GROWTH_FAILED;
    }

    /* Triangulates the grown loop after a stall: 1, or a failure. */
    long finish_stalled() const
    {
        // Success gives 1 here, not the number of patch triangles that the regular finish in
        // grow_loop returns.
        if (m.triangulate_patch(lp, use_fit_plane))
            return 1;
        ku_log("cdt() failure\n");
        plot_polygon(nullptr, "%d-cdt_failure_poly_3d.plot3");
        return LOOP_GROWTH_FAILED;
    }

    /* Absorbs ct when the rules allow; false on the fatal case. */
    bool take(const ctriangle &ct, int r, int nv, const std::set<mesh_uedge> &shared,
              const std::set<mesh_uedge> &fresh)
    {
        const mesh_tri &t = m.tris[ct.index];
        // A negative dot product means the triangle faces against the surface; exactly zero does
        // not count as wrong.
        bool wrong = m.tri_normal(t) * m.surface_normal(t) < 0.0;
        // The points of a wrongly facing triangle have to end up inside the loop for the patch to
        // replace it. A new vertex off the B-rep edges is recorded itself; if it lies on one, the
        // triangle's corners that do not are recorded instead.
        if (repair_mode && r == 2 && wrong) {
            if (m.on_brep_edge(nv)) {
                for (int k = 0; k < 3; k++)
                    if (!m.on_brep_edge(ct.v[k]))
                        lp.flipped_points.insert(ct.v[k]);
            } else {
                lp.flipped_points.insert(nv);
            }
        }
        bool absorb;
        // Bringing 0 or 3 new edges is fatal in either mode. One new edge is accepted every time,
        // and so are two outside repair mode or when the loop is a bare triangle with points
        // inside. In the remaining case, two new edges in repair mode, the candidate needs a
        // reason to be taken.
        if ((lp.poly_edges.size() == 3 && !lp.interior_points.empty()) || !repair_mode || r != 2) {
            if (r != 1 && r != 2)
                return false;
            absorb = true;
        } else {
            // The last term accepts an approach from 0 to two pi: 0.3 passes, 7 does not.
            absorb = wrong || ct.on_self_isect_edge || ct.uses_target_vertex ||
                     ct.contains_target_vertex || ct.all_brep_edge_vertices ||
                     !(ct.approach > LOOP_GROWTH_TWO_PI || ct.approach < 0.0);
        }
        // A refused candidate is not marked visited, so a later round can offer it again.
        if (absorb) {
            lp.replace_edges(shared, fresh);
            lp.visited_tris.insert(t);
        }
        return true;
    }
};

} // namespace

// Works through a stack of candidates, best first: classify, absorb, take in what the loop now
// contains, test for the finish. When the stack runs out, a new round collects candidates along
// the current loop. Repair mode finishes once the seed is absorbed and the loop is large enough;
// otherwise growth runs until it stalls. Returns the number of patch triangles, 1 after a stall
// that triangulates, or a LOOP_GROWTH_ code. The loop should come from start_patch_loop.
long face_tri_mesh::grow_loop(loop_polygon &lp, double max_angle_deg, bool repair_mode,
                              const mesh_tri &seed, bool use_fit_plane)
{
    // With no target there is nothing to enclose. A loop fresh from start_patch_loop has one
    // visited triangle and so passes even without targets.
    if (repair_mode && lp.target_points.empty() && lp.visited_tris.size() > 1)
        return LOOP_GROWTH_NOTHING;
    // Written as a negated range so that a NaN angle is rejected too.
    if (!(max_angle_deg >= 0.0 && max_angle_deg <= LOOP_GROWTH_MAX_ANGLE)) {
        ku_log("Degree error: %g\n", max_angle_deg);
        return LOOP_GROWTH_FAILED;
    }
    // Records the seed's corners that are not yet on the loop. If growth starts on a neighbour
    // across an edge, that is the one corner opposite it.
    if (!lp.visited_tris.count(seed))
        for (int k = 0; k < 3; k++)
            if (!lp.used_points.count(seed.v[k]))
                lp.seed_points.insert(seed.v[k]);
    lp.unusable_tris.clear();
    std::vector<ctriangle> cands = candidate_ctris(lp, max_angle_deg, repair_mode, true);
    if (cands.empty()) {
        if (!repair_mode)
            return LOOP_GROWTH_NOTHING;
        ku_log("No triangles available??\n");
        return LOOP_GROWTH_FAILED;
    }
    loop_growth_run run = { *this, lp, max_angle_deg, repair_mode, seed, use_fit_plane };
    // The stack is a copy; cands keeps the round's full list for the comparison with the next one.
    std::vector<ctriangle> stack(cands);
    /* Every productive round absorbs a live triangle: more rounds than the
     * face has ever had triangles means the candidates cycle. */
    size_t rounds = 0, round_limit = tris.size() + 1;
    while (!stack.empty()) {
        ctriangle ct = stack.back();
        stack.pop_back();
        std::set<mesh_uedge> fresh, shared;
        int nv = -1;
        // The loop may have changed since the round began, so shared edges are worked out anew for
        // each candidate, while its flags and approach still date from the start of the round.
        int r = classify_candidate(lp, fresh, shared, nv, ct);
        if (r == CANDIDATE_TARGET_FOUND)
            lp.visited_tris.insert(tris[ct.index]);
        else if (r == CANDIDATE_UNUSABLE)
            lp.unusable_tris.insert(tris[ct.index]);
        else if (!run.take(ct, r, nv, shared, fresh))
            return run.fatal(ct);

        bool grow = lp.absorb_contained();
        // A three-edge loop with at most one interior point is too small to finish on and keeps
        // growing, as does a loop whose last absorb_contained reported a change.
        if (lp.visited_tris.count(seed) && repair_mode && !grow &&
            (lp.interior_points.size() > 1 || lp.poly_edges.size() > 3)) {
            if (triangulate_patch(lp, use_fit_plane))
                return (long)lp.patch_tris.size();
            run.plot_polygon(nullptr, "%d-cdt_failure_poly_3d.plot3");
            return LOOP_GROWTH_FAILED;
        }
        if (!stack.empty())
            continue;

        if (++rounds > round_limit)
            return run.endless("Error - loop growth passed its round limit without closing the "
                               "patch, aborting\n");
        // Each further ring must face closer to the fitted plane than the last: a limit of 20
        // drops to 15, then 11.25.
        if (!repair_mode && use_fit_plane)
            run.max_angle = max_angle_deg = max_angle_deg * LOOP_GROWTH_ANGLE_SHRINK;
        std::vector<ctriangle> next = candidate_ctris(lp, max_angle_deg, repair_mode, false);
        // An unchanged list means the round got nowhere. That is an error if absorb_contained
        // still reports a change or a repair loop is no more than a triangle; otherwise the loop
        // is triangulated as it stands.
        if (loop_growth_same_candidates(cands, next)) {
            if (grow || (repair_mode && lp.poly_edges.size() <= 3))
                return run.endless("Error - new triangle set from polygon edge is the same as "
                                   "the previous triangle set.  Infinite loop, aborting\n");
            return run.finish_stalled();
        }
        cands.swap(next);
        stack = cands;
        // Outside repair mode, running out of candidates is a regular end. In repair mode the
        // empty stack ends the while loop and leads to the error below.
        if (!repair_mode && stack.empty())
            return run.finish_stalled();
    }
    // Reached only in repair mode, when no candidates are left before the finish condition was
    // met.
    ku_log("Error - loop growth terminated but conditions for triangulation were never "
           "satisfied!\n");
    run.plot_polygon("%d-failed_patch_poly_2d.plot3", "%d-failed_patch_poly_3d.plot3");
    return LOOP_GROWTH_FAILED;
}

} // namespace kbm
