/*
 * mesh_checks.cpp: the checks the repair steers by (edge use, orientation
 * against the surface) and the two plot primitives of the diagnostic
 * files.
 *
 * Invariant: the checks change the triangle set only through
 * remove_triangle and read the boundary sets only after refreshing them.
 * Messages go through ku_log; the self-intersection plot is written only
 * into `debug_dir`, and whether it could be written changes no result.
 */
#include "brep_mesh/debug_file.h"
#include "brep_mesh/face_mesh.h"

#include "kn/plot.h"
#include "ku/color.h"
#include "ku/log.h"

namespace kbm {

/* The golden-ratio hue mode of ku_color_rand. */
static const int MESH_CHECKS_GOLDEN_COLOR = 1;
// For unit normals this is an angle of about 84 degrees, so a triangle standing nearly edge-on to
// the surface counts as bad, not only one that faces backwards.
static const double MESH_CHECKS_MIN_COS = 0.1;

// Collects the triangles on bad boundary edges as the rim, then looks for an edge that still has
// more than two users once the rim ones are left out.
bool face_tri_mesh::self_intersecting()
{
    refresh_boundary_sets();
    std::set<uint64_t> rim;
    for (const mesh_uedge &e : bad_boundary_edges) {
        auto it = uedge_tris.find(e);
        if (it != uedge_tris.end())
            rim.insert(it->second.begin(), it->second.end());
    }
    /* The edge table is hashed: the least offending edge is the one
     * plotted, whatever the table's order. */
    bool found = false;
    mesh_uedge worst;
    for (const auto &kv : uedge_tris) {
        if (kv.second.size() <= 2 || (found && !(kv.first < worst)))
            continue;
        // Rim triangles do not count towards the excess. An edge with four users, one of them on
        // the rim, leaves three and is a hit; with three users, one on the rim, it leaves two and
        // passes.
        int away = 0;
        for (uint64_t i : kv.second)
            away += rim.count(i) ? 0 : 1;
        if (away <= 2)
            continue;
        found = true;
        worst = kv.first;
    }
    if (!found)
        return false;
    ku_log("Self intersection in mesh found\n");
    const char *name = "self_intersecting_edge.plot3";
    FILE *fp = debug_file_open(debug_dir.c_str(), name);
    if (fp) {
        struct ku_color c;
        ku_color_rand(&c, MESH_CHECKS_GOLDEN_COLOR);
        kn_plot_color_rec(fp, &c);
        plot_edge(mesh_edge(worst.v[0], worst.v[1]), fp);
        debug_file_close(fp, debug_dir.c_str(), name);
    }
    return true;
}

std::vector<mesh_tri> face_tri_mesh::bad_normal_tris() const
{
    std::vector<mesh_tri> out;
    tri_order_list::iterator it;
    for (tri_order.get_first(it); !tri_order.is_null(it); tri_order.next(it)) {
        const mesh_tri &t = tris[tri_order.current(it).payload];
        ON_3dVector tn = tri_normal(t), sn = surface_normal(t);
        // A zero-length normal gives no direction to compare, so such a triangle is passed over
        // rather than reported.
        if (tn.Length() > 0.0 && sn.Length() > 0.0 && tn * sn < MESH_CHECKS_MIN_COS)
            out.push_back(t);
    }
    return out;
}

std::vector<mesh_tri> face_tri_mesh::bad_boundary_tris()
{
    refresh_boundary_sets();
    // The set keeps a triangle with two or three bad edges from being listed more than once.
    mesh_tri_set found;
    for (const mesh_uedge &e : bad_boundary_edges) {
        auto it = uedge_tris.find(e);
        if (it == uedge_tris.end())
            continue;
        for (uint64_t i : it->second)
            found.insert(tris[i]);
    }
    return std::vector<mesh_tri>(found.begin(), found.end());
}

/* Whether t runs from a to b. */
static bool mesh_checks_runs(const mesh_tri &t, int a, int b)
{
    for (int k = 0; k < 3; k++)
        if (t.v[k] == a && t.v[(k + 1) % 3] == b)
            return true;
    return false;
}

std::vector<mesh_tri> face_tri_mesh::misoriented_tris() const
{
    mesh_tri_set found;
    for (const auto &kv : uedge_tris) {
        // Only an edge with exactly two users has a pair to compare, and for that size the first
        // and last ids are the two triangles.
        if (kv.second.size() != 2)
            continue;
        const mesh_tri &x = tris[*kv.second.begin()], &y = tris[*kv.second.rbegin()];
        const int a = kv.first.v[0], b = kv.first.v[1];
        // Neighbours that agree run their shared edge in opposite directions, so equal answers
        // mean a clash. On edge 1-2, (0,1,2) and (3,1,2) both run 1 to 2 and are reported; (0,1,2)
        // and (3,2,1) are not. Both are listed because the pair alone does not tell which one is
        // turned.
        if (mesh_checks_runs(x, a, b) == mesh_checks_runs(y, a, b)) {
            found.insert(x);
            found.insert(y);
        }
    }
    return std::vector<mesh_tri>(found.begin(), found.end());
}

void face_tri_mesh::prune_open_rim_tris()
{
    refresh_boundary_sets();
    if (bad_boundary_edges.empty())
        return;
    // A snapshot: edges that come open through the removals below are not counted, so one call
    // works only from the rim as it stood at the start.
    const std::set<mesh_uedge> open = bad_boundary_edges;
    for (const mesh_uedge &e : open) {
        auto it = uedge_tris.find(e);
        if (it == uedge_tris.end())
            continue;
        // The ids and the triangle are copied because remove_triangle edits the mesh while this
        // loop is still using them.
        const edge_tri_ids users = it->second;
        for (uint64_t i : users) {
            const mesh_tri t = tris[i];
            int n = 0;
            for (int k = 0; k < 3; k++)
                n += open.count(mesh_uedge(t.v[k], t.v[(k + 1) % 3])) ? 1 : 0;
            // Only a triangle with a single open edge goes. With 4-5 alone open, (4,5,6) is
            // removed; with 5-6 open as well, it stays.
            if (n == 1)
                remove_triangle(t);
        }
    }
}

void face_tri_mesh::paired_edge_seeds()
{
    refresh_boundary_sets();
    for (const auto &kv : edge_tri) {
        const mesh_edge &e = kv.first;
        if (boundary_brep_edges.count(mesh_uedge(e.v[0], e.v[1])))
            continue;
        // Both directions of an edge lead to one triangle only when its corners repeat, as in
        // (3,5,3), which runs 3 to 5 and 5 to 3. The size test keeps the index into `tris` below
        // in range.
        auto rev = edge_tri.find(mesh_edge(e.v[1], e.v[0]));
        if (rev == edge_tri.end() || rev->second != kv.second || kv.second >= tris.size())
            continue;
        ku_log("directional edge pair referencing same triangle!\n");
        const mesh_tri &t = tris[kv.second];
        // Seeds every triangle around the three corners, so the repair starts from the
        // neighbourhood and not just the collapsed triangle.
        for (int k = 0; k < 3; k++)
            for (const mesh_tri &n : vertex_neighbor_tris(t.v[k]))
                repair_seeds.insert(n);
    }
}

void face_tri_mesh::plot_edge(const mesh_edge &e, FILE *fp) const
{
    if (!fp || !vertex_valid(e.v[0]) || !vertex_valid(e.v[1]))
        return;
    const ON_3dPoint &a = *points[e.v[0]], &b = *points[e.v[1]];
    point_t pa = { a.x, a.y, a.z }, pb = { b.x, b.y, b.z };
    kn_plot3_vmove(fp, pa);
    kn_plot3_vcont(fp, pb);
}

void face_tri_mesh::plot_tri(const mesh_tri &t, const struct ku_color *c, FILE *fp) const
{
    if (!fp)
        return;
    // All corners are tested before anything is written, so a bad index never leaves a partial
    // outline in the file.
    for (int k = 0; k < 3; k++)
        if (!vertex_valid(t.v[k]))
            return;
    point_t p[3];
    for (int k = 0; k < 3; k++) {
        p[k][0] = points[t.v[k]]->x;
        p[k][1] = points[t.v[k]]->y;
        p[k][2] = points[t.v[k]]->z;
    }
    kn_plot3_vmove(fp, p[0]);
    kn_plot3_vcont(fp, p[0]);
    kn_plot3_vcont(fp, p[1]);
    kn_plot3_vcont(fp, p[2]);
    kn_plot3_vcont(fp, p[0]);
    if (c)
        kn_plot_color_rec(fp, c);
}

} // namespace kbm
