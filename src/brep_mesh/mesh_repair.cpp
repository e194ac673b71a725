/*
 * mesh_repair.cpp: the repair of one face mesh: bad triangles (seeds) are
 * replaced, each with the triangles around it, by grown and re-triangulated
 * patches.
 *
 * Invariant: the triangle set changes only in process_seed, which removes
 * a finished patch's absorbed triangles (and drops them from
 * `repair_seeds`) before adding its new ones, so every seed left names a
 * live triangle.  Every seed pass must shrink the seed set to go on, so the
 * repair ends.  Messages go through ku_log; diagnostic files are written
 * only into `debug_dir`, never over an existing file.
 */
#include "brep_mesh/face_mesh.h"
#include "brep_mesh/mesher_state.h"

#include "ku/log.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace kbm {

static const double MESH_REPAIR_MAX_ANGLE = 170.0;
static const double MESH_REPAIR_MIN_REFINE_ANGLE = 10.0;
/* Below this cosine against the surface a triangle faces the wrong way
 * (the test of bad_normal_tris). */
static const double MESH_REPAIR_MIN_COS = 0.1;

/* The three dumps of a seed that could not be processed. */
static void mesh_repair_failure_dumps(face_tri_mesh &m, const mesh_tri &seed)
{
    if (m.debug_dir.empty())
        return;
    char name[96];
    snprintf(name, sizeof name, "%d-failed_seed.plot3", m.face_index);
    m.plot_tri_file(seed, name);
    snprintf(name, sizeof name, "%d-failed_seed_mesh.plot3", m.face_index);
    m.plot_mesh(name);
    snprintf(name, sizeof name, "%d-failed_seed.cdtmesh", m.face_index);
    m.serialize(name);
}

static bool mesh_repair_seed_failure(face_tri_mesh &m, const mesh_tri &seed)
{
    ku_log("%d: Error - failed to process repair seed triangle!\n", m.face_index);
    mesh_repair_failure_dumps(m, seed);
    return false;
}

/* A patch may bring back a replaced triangle with its corners in another
 * order: its facing then differs by rounding alone. */
static const double MESH_REPAIR_FACING_SLACK = 1e-9;

/* The lowest cosine between a triangle of ts and its vertex normals' mean
 * (1 when no triangle has both directions). */
template <typename Tris> static double mesh_repair_worst_facing(face_tri_mesh &m, const Tris &ts)
{
    double worst = 1.0;
    for (const mesh_tri &vt : ts) {
        mesh_tri t = vt;
        t.mesh = &m;
        ON_3dVector tn = m.tri_normal(t), sn = m.surface_normal(t);
        if (tn.Length() > 0.0 && sn.Length() > 0.0)
            worst = std::min(worst, tn * sn);
    }
    return worst;
}

/* Whether a triangle of ts runs along the face's boundary: two of its
 * edges are B-rep edges, so its three corners lie on consecutive boundary
 * points (beside a superellipsoid's tip, on its seam).  The face across
 * the boundary can make the very same triangle; the refinement patch that
 * replaced it is kept even when it faces a little further off, or the
 * solid has that edge in four triangles. */
template <typename Tris>
static bool mesh_repair_along_boundary(const face_tri_mesh &m, const Tris &ts)
{
    for (const mesh_tri &t : ts) {
        int on = 0;
        for (int k = 0; k < 3; k++)
            on += m.brep_edges.count(mesh_uedge(t.v[k], t.v[(k + 1) % 3])) ? 1 : 0;
        if (on >= 2)
            return true;
    }
    return false;
}

/* Whether t runs from vertex a to vertex b. */
static bool mesh_repair_runs(const mesh_tri &t, int a, int b)
{
    for (int k = 0; k < 3; k++)
        if (t.v[k] == a && t.v[(k + 1) % 3] == b)
            return true;
    return false;
}

/* The edges of the triangles in a and b: a patch changes no other edge's
 * use. */
static std::set<mesh_uedge> mesh_repair_patch_edges(const mesh_tri_set &a, const mesh_tri_set &b)
{
    std::set<mesh_uedge> edges;
    for (const mesh_tri_set *list : { &a, &b })
        for (const mesh_tri &t : *list)
            for (int k = 0; k < 3; k++)
                edges.insert(mesh_uedge(t.v[k], t.v[(k + 1) % 3]));
    return edges;
}

/* How many of edges two live triangles run the same way. */
static size_t mesh_repair_misoriented(const face_tri_mesh &m, const std::set<mesh_uedge> &edges)
{
    size_t n = 0;
    for (const mesh_uedge &e : edges) {
        auto it = m.uedge_tris.find(e);
        if (it == m.uedge_tris.end() || it->second.size() != 2)
            continue;
        const mesh_tri &x = m.tris[*it->second.begin()], &y = m.tris[*it->second.rbegin()];
        const int a = e.v[0], b = e.v[1];
        n += mesh_repair_runs(x, a, b) == mesh_repair_runs(y, a, b);
    }
    return n;
}

/* With a distance tolerance, whether a refinement patch stands off the
 * surface further than it and than the triangles it replaced, while it
 * mended nothing: none of those faced against the surface, and no fewer
 * edges run the same way in two triangles.  Re-patched in a plane, the
 * fan round an ellipsoid's pole took triangles across a wide ring. */
static bool mesh_repair_stands_off(const face_tri_mesh &m, const loop_polygon &lp,
                                   const std::vector<mesh_tri> &added,
                                   const std::set<mesh_uedge> &edges, size_t misoriented_before)
{
    if (!(m.standoff_tol > 0.0))
        return false;
    double after = -1.0, before = -1.0;
    for (const mesh_tri &t : added)
        after = std::max(after, m.tri_standoff(t));
    if (!(after > m.standoff_tol))
        return false;
    for (const mesh_tri &t : lp.visited_tris) {
        ON_3dVector tn = m.tri_normal(t), sn = m.surface_normal(t);
        if (tn.Length() > 0.0 && sn.Length() > 0.0 && tn * sn < MESH_REPAIR_MIN_COS)
            return false;
        before = std::max(before, m.tri_standoff(t));
    }
    return after > before && mesh_repair_misoriented(m, edges) >= misoriented_before;
}

/* A refinement patch only improves shapes: one that leaves more open or
 * misoriented edges than were there, a triangle facing against the
 * surface (its projection folded it over the triangles around it, or laid
 * it flat across a neighbouring face), a triangle facing further from
 * its vertex normals than every triangle it replaced (round a narrow
 * apex the projection crowds both sides of the tip, and the patch spans
 * the section several tolerances off the surface; not when it replaced a
 * triangle along the boundary), or that stands off the surface further
 * than asked (mesh_repair_stands_off) is taken out again and the
 * triangles it replaced come back.  misoriented_before counts the
 * misoriented ones of edges (the patch's) before the patch. */
static void mesh_repair_undo_worse(face_tri_mesh &m, const loop_polygon &lp,
                                   const std::vector<mesh_tri> &added, size_t bad_before,
                                   const std::set<mesh_uedge> &edges, size_t misoriented_before)
{
    m.refresh_boundary_sets();
    bool worse = m.bad_boundary_edges.size() > bad_before;
    for (size_t k = 0; k < added.size() && !worse; k++) {
        ON_3dVector tn = m.tri_normal(added[k]), sn = m.surface_normal(added[k]);
        worse = tn.Length() > 0.0 && sn.Length() > 0.0 && tn * sn < MESH_REPAIR_MIN_COS;
    }
    if (!worse && !mesh_repair_along_boundary(m, lp.visited_tris))
        worse = mesh_repair_worst_facing(m, added) <
                mesh_repair_worst_facing(m, lp.visited_tris) - MESH_REPAIR_FACING_SLACK;
    if (!worse)
        worse = mesh_repair_stands_off(m, lp, added, edges, misoriented_before);
    if (!worse)
        return;
    for (const mesh_tri &t : added)
        m.remove_triangle(t);
    for (const mesh_tri &vt : lp.visited_tris) {
        mesh_tri t = vt;
        t.mesh = &m;
        t.index = MESH_TRI_UNSET;
        m.add_triangle(t);
    }
    m.refresh_boundary_sets();
    ku_log("%d: refinement patch of %zu triangles undone\n", m.face_index, added.size());
}

bool face_tri_mesh::process_seed(const mesh_tri &seed, bool repair_mode, double max_angle_deg,
                                 const ON_Plane *plane)
{
    loop_polygon *lp = start_patch_loop(seed, repair_mode, plane);
    if (!lp) {
        ku_log("Could not build initial valid loop\n");
        return false;
    }
    long r = grow_loop(*lp, max_angle_deg, repair_mode, seed, plane == nullptr);
    if (r < 0) {
        ku_log("grow_loop failure\n");
        delete lp;
        return false;
    }
    if (r > 0) {
        size_t bad_before = 0, misoriented_before = 0;
        std::set<mesh_uedge> edges;
        if (!repair_mode) {
            refresh_boundary_sets();
            bad_before = bad_boundary_edges.size();
            if (standoff_tol > 0.0) {
                edges = mesh_repair_patch_edges(lp->visited_tris, lp->patch_tris);
                misoriented_before = mesh_repair_misoriented(*this, edges);
            }
        }
        std::vector<mesh_tri> added;
        for (const mesh_tri &t : lp->visited_tris) {
            repair_seeds.erase(t);
            remove_triangle(t);
        }
        for (const mesh_tri &pt : lp->patch_tris) {
            mesh_tri t = pt;
            t.mesh = this;
            t.index = MESH_TRI_UNSET;
            add_triangle(t); /* a vertex set still live elsewhere is skipped */
            if (t.index != MESH_TRI_UNSET)
                added.push_back(t);
        }
        if (!repair_mode)
            mesh_repair_undo_worse(*this, *lp, added, bad_before, edges, misoriented_before);
    }
    delete lp;
    return true;
}

/* The first pass: every step must shrink the seed set. */
static bool mesh_repair_first_pass(face_tri_mesh &m)
{
    size_t n = m.repair_seeds.size();
    while (n > 0) {
        mesh_tri seed = *m.repair_seeds.begin();
        if (!m.process_seed(seed, true, MESH_REPAIR_MAX_ANGLE, nullptr) ||
            m.repair_seeds.size() >= n)
            return mesh_repair_seed_failure(m, seed);
        n = m.repair_seeds.size();
    }
    return true;
}

/* The pass over the paired-edge seeds: a failed seed is passed over while
 * enough attempts remain, and a walk that tries more seeds than are left
 * without shrinking the set has stalled (a growth with nothing to do keeps
 * its seed) and fails rather than walking on forever. */
static bool mesh_repair_second_pass(face_tri_mesh &m)
{
    size_t attempts = 0, since_shrink = 0;
    mesh_tri seed;
    bool have = !m.repair_seeds.empty();
    if (have)
        seed = *m.repair_seeds.begin();
    while (have) {
        auto it = m.repair_seeds.find(seed);
        auto after = std::next(it);
        bool have_next = after != m.repair_seeds.end();
        mesh_tri next = have_next ? *after : mesh_tri();
        size_t before = m.repair_seeds.size();
        bool ok = m.process_seed(seed, true, MESH_REPAIR_MAX_ANGLE, nullptr);
        if (!ok && m.repair_seeds.size() < attempts)
            return mesh_repair_seed_failure(m, seed);
        attempts++;
        if (m.repair_seeds.empty())
            break;
        since_shrink = m.repair_seeds.size() < before ? 0 : since_shrink + 1;
        if (since_shrink > m.repair_seeds.size())
            return mesh_repair_seed_failure(m, seed);
        if (have_next && m.repair_seeds.count(next))
            seed = *m.repair_seeds.find(next);
        else
            seed = *m.repair_seeds.begin();
    }
    return true;
}

/* One refinement step on seed s: true when the seed set shrank.  The
 * growth first projects along the vertex normals' mean (the seed's
 * surface normal); when that takes nothing, it grows again in the seed
 * triangle's own plane.  The angle limit is the spread of the triangle
 * normals round the singular point measured from the seed's, so in that
 * plane every triangle there lies within it; at a cusp's tip the vertex
 * normals lie across the axis, far from every triangle of the fan, and
 * the first growth finds nothing. */
static bool mesh_repair_refine_step(face_tri_mesh &m, const mesh_tri &s, double max_angle)
{
    size_t n = m.repair_seeds.size();
    if (m.process_seed(s, false, max_angle, nullptr) && m.repair_seeds.size() < n)
        return true;
    double lo[3], hi[3];
    if (!m.tri_box(s, lo, hi))
        return false; /* a vertex the mesh does not have */
    const ON_3dPoint &a = *m.points[s.v[0]], &b = *m.points[s.v[1]], &c = *m.points[s.v[2]];
    ON_Plane own((a + b + c) / 3.0, m.tri_normal(s));
    return own.IsValid() && m.process_seed(s, false, max_angle, &own) && m.repair_seeds.size() < n;
}

/* Whether live triangle s may stay as it is: it faces the surface (the
 * first pass's test) and each of its edges is matched, a B-rep edge used
 * by s alone, any other edge by one more triangle running it the other
 * way. */
static bool mesh_repair_sound(face_tri_mesh &m, const mesh_tri &s)
{
    ON_3dVector tn = m.tri_normal(s), sn = m.surface_normal(s);
    if (!(tn.Length() > 0.0 && sn.Length() > 0.0 && tn * sn >= MESH_REPAIR_MIN_COS))
        return false;
    for (int k = 0; k < 3; k++) {
        mesh_uedge e(s.v[k], s.v[(k + 1) % 3]);
        auto users = m.uedge_tris.find(e);
        size_t want = m.brep_edges.count(e) ? 1 : 2;
        if (users == m.uedge_tris.end() || users->second.size() != want)
            return false;
    }
    for (const mesh_tri &t : m.misoriented_tris())
        if (!(t < s) && !(s < t))
            return false; /* the same vertex set */
    return true;
}

/* With a distance tolerance, whether the triangles round the singular
 * points may stay as the triangulation made them: each faces the surface,
 * has every edge matched (a B-rep edge once or, on a seam the face meets
 * from both sides, twice; any other edge twice, never run the same way
 * twice) and stands off within the tolerance, and none runs along the
 * boundary (two of its edges B-rep edges, where the face across may make
 * the same triangle).  The re-patching measures nothing against the
 * surface; it only makes other triangles of a fan that is already sound,
 * and was most of a sphere's meshing. */
static bool mesh_repair_fans_sound(face_tri_mesh &m, const std::vector<mesh_tri> &around)
{
    if (!(m.standoff_tol > 0.0) || mesh_repair_along_boundary(m, around))
        return false;
    std::vector<mesh_tri> listed = m.misoriented_tris();
    mesh_tri_set misoriented(listed.begin(), listed.end());
    for (const mesh_tri &s : around) {
        ON_3dVector tn = m.tri_normal(s), sn = m.surface_normal(s);
        if (!(tn.Length() > 0.0 && sn.Length() > 0.0 && tn * sn >= MESH_REPAIR_MIN_COS))
            return false;
        for (int k = 0; k < 3; k++) {
            mesh_uedge e(s.v[k], s.v[(k + 1) % 3]);
            auto users = m.uedge_tris.find(e);
            size_t n = users == m.uedge_tris.end() ? 0 : users->second.size();
            if (!(n == 2 || (n == 1 && m.brep_edges.count(e))))
                return false;
        }
        if (misoriented.count(s))
            return false;
        double off = m.tri_standoff(s);
        if (!(off >= 0.0 && off <= m.standoff_tol))
            return false;
    }
    return true;
}

/* Re-patches the triangles around singular points without repair mode,
 * each within the spread of their normals.  A seed that no growth can
 * patch stays as it is when it is sound (mesh_repair_sound): the
 * refinement only improves shapes, and the mesh round it is unchanged.
 * With a distance tolerance, fans already sound and within it are left
 * as they are (mesh_repair_fans_sound). */
static bool mesh_repair_refine_singular(face_tri_mesh &m)
{
    std::vector<mesh_tri> around = m.tris_at_singularities();
    if (around.size() <= 2)
        return true;
    if (mesh_repair_fans_sound(m, around))
        return true;
    m.repair_seeds.insert(around.begin(), around.end());
    while (!m.repair_seeds.empty()) {
        mesh_tri s = *m.repair_seeds.begin();
        double max_angle = 0.0;
        for (const mesh_tri &t : around)
            max_angle = std::max(max_angle, vector_angle_deg(m.tri_normal(s), m.tri_normal(t)));
        max_angle =
            std::min(std::max(max_angle, MESH_REPAIR_MIN_REFINE_ANGLE), MESH_REPAIR_MAX_ANGLE);
        if (!mesh_repair_refine_step(m, s, max_angle)) {
            if (mesh_repair_sound(m, s)) {
                m.repair_seeds.erase(s);
                ku_log("%d: refinement seed %d,%d,%d kept as it is\n", m.face_index, s.v[0], s.v[1],
                       s.v[2]);
                continue;
            }
            ku_log("%d:  Error - failed to process refinement seed triangle!\n", m.face_index);
            mesh_repair_failure_dumps(m, s);
            return false;
        }
    }
    return true;
}

bool face_tri_mesh::repair()
{
    if (self_intersecting()) {
        ku_log("%d: self intersecting mesh\n", face_index);
        if (!debug_dir.empty())
            plot_mesh("self_intersecting_mesh.plot3");
        return false;
    }
    prune_open_rim_tris();
    std::vector<mesh_tri> facing_away = fill_holes();
    std::vector<mesh_tri> on_open_rims = bad_boundary_tris();
    repair_seeds.clear();
    repair_seeds.insert(on_open_rims.begin(), on_open_rims.end());
    repair_seeds.insert(facing_away.begin(), facing_away.end());
    if (!mesh_repair_first_pass(*this))
        return false;
    paired_edge_seeds();
    if (!mesh_repair_second_pass(*this))
        return false;
    if (has_singular_trims && !mesh_repair_refine_singular(*this))
        return false;
    refresh_boundary_sets();
    if (!bad_boundary_edges.empty())
        return false;
    if (!misoriented_tris().empty()) {
        ku_log("%d: repaired mesh has misoriented edges\n", face_index);
        return false;
    }
    return true;
}

} // namespace kbm
