/*
 * face_triangulate.cpp: the face's first triangles from its loops in
 * parameter space, and the re-projection and triangulation of repair
 * patches.
 *
 * Invariant: triangles reach the mesh only through add_triangle; a face's
 * triangles keep the one orientation of the parameter-space triangulation,
 * all turned when most of them lean away from the averaged surface normal;
 * a triangle the same in space as a live one run the other way takes that
 * one out instead.  Messages go through ku_log.
 */
#include "brep_mesh/face_mesh.h"

#include "kg/tri.h"
#include "kn/plane.h"
#include "ku/log.h"
#include "ku/malloc.h"

namespace kbm {

/* Within this cosine either way of the surface a new face triangle is seen
 * edge on. */
static const double FACE_TRIANGULATE_MIN_COS = 0.1;

/* The live triangle of m on t's three vertices running them the other way
 * round, or MESH_TRI_UNSET. */
static uint64_t face_triangulate_reverse_twin(const face_tri_mesh &m, const mesh_tri &t)
{
    auto it = m.uedge_tris.find(mesh_uedge(t.v[0], t.v[1]));
    if (it == m.uedge_tris.end())
        return MESH_TRI_UNSET;
    for (uint64_t u : it->second) {
        const mesh_tri &o = m.tris[u];
        if (!o.has_vertex(t.v[2]))
            continue;
        for (int j = 0; j < 3; j++)
            if (o.v[j] == t.v[1] && o.v[(j + 1) % 3] == t.v[0])
                return u;
    }
    return MESH_TRI_UNSET;
}

/* The triangles of cdt_tris on the mesh's vertices, in order; a 2-D point
 * without a vertex drops its triangle (it matches nothing). */
static std::vector<mesh_tri> face_triangulate_mapped(const face_tri_mesh &m)
{
    std::vector<mesh_tri> out;
    for (const mesh_tri &c : m.cdt_tris) {
        mesh_tri t;
        bool mapped = true;
        for (int k = 0; k < 3 && mapped; k++) {
            auto v3 = m.p2d_to_3d.find(c.v[k]);
            mapped = v3 != m.p2d_to_3d.end() && v3->second >= 0 &&
                     (size_t)v3->second < m.points.size();
            auto pi = mapped ? m.point_index.find(m.points[v3->second]) : m.point_index.end();
            mapped = mapped && pi != m.point_index.end();
            if (mapped)
                t.v[k] = pi->second;
        }
        if (mapped)
            out.push_back(t);
    }
    return out;
}

/* Whether the face's triangles are to be turned: when more of them lean
 * away from the averaged surface normal than toward it.  The triangulation
 * runs one way round in parameter space, so the face turns as a whole; a
 * sliver folded over its neighbours (where the surface curves sharply, as
 * round a superellipsoid's cusps) turned on its own would run two of its
 * edges the same way as its neighbours and pass every later normal test:
 * misoriented edges no repair seed covers.  Kept, it is a seed. */
static bool face_triangulate_face_turned(const face_tri_mesh &m, const std::vector<mesh_tri> &tris)
{
    size_t toward = 0, away = 0;
    for (const mesh_tri &t : tris) {
        ON_3dVector tn = m.tri_normal(t), sn = m.surface_normal(t);
        if (tn.Length() > 0.0 && sn.Length() > 0.0)
            (tn * sn < 0.0 ? away : toward)++;
    }
    return away > toward;
}

/* Whether t is turned: with the face, except a triangle seen nearly edge
 * on (a cosine within 0.1 either way after the face's turn), which is
 * turned against it, as every triangle below 0.1 once was: it stays a
 * repair seed either way.  With `turn_pole_folds` a triangle at a pole
 * that leans away (below 0.1) is turned on its own, for the refinement to
 * re-patch. */
static bool face_triangulate_turned(const face_tri_mesh &m, const mesh_tri &t, bool face_turned)
{
    ON_3dVector tn = m.tri_normal(t), sn = m.surface_normal(t);
    if (!(tn.Length() > 0.0 && sn.Length() > 0.0))
        return face_turned;
    bool at_pole = false;
    for (int k = 0; k < 3 && m.turn_pole_folds; k++)
        at_pole |= m.pole_vertices.count(t.v[k]) != 0;
    if (at_pole)
        return tn * sn < FACE_TRIANGULATE_MIN_COS;
    double c = (face_turned ? -1.0 : 1.0) * (tn * sn);
    bool edge_on = c < FACE_TRIANGULATE_MIN_COS && c > -FACE_TRIANGULATE_MIN_COS;
    return edge_on ? !face_turned : face_turned;
}

bool face_tri_mesh::triangulate_loops()
{
    if (!outer_loop.closed()) {
        ku_log("%d: outer loop reports not closed!\n", face_index);
        return false;
    }
    for (auto &kv : inner_loops) {
        if (!kv.second->closed()) {
            ku_log("inner loop reports not closed!\n");
            return false;
        }
    }
    std::vector<ON_2dPoint> pts(points_2d);
    pts.push_back(ON_2dPoint());
    std::vector<int> steiner(sample_points.begin(), sample_points.end());
    std::vector<int> outer = outer_loop.outer_point_indices();
    if (outer.empty())
        return false;
    std::vector<std::vector<int>> hole_rings;
    for (auto &kv : inner_loops) {
        hole_rings.push_back(kv.second->outer_point_indices());
        if (hole_rings.back().empty())
            return false;
    }
    std::vector<const int *> holes;
    std::vector<size_t> hole_lens;
    for (const std::vector<int> &h : hole_rings) {
        holes.push_back(h.data());
        hole_lens.push_back(h.size());
    }

    int *faces = nullptr;
    int nfaces = 0;
    int rc = kg_nested_polygon_triangulate(
        &faces, &nfaces, nullptr, nullptr, outer.data(), outer.size(),
        holes.empty() ? nullptr : holes.data(), hole_lens.empty() ? nullptr : hole_lens.data(),
        holes.size(), steiner.empty() ? nullptr : steiner.data(), steiner.size(),
        reinterpret_cast<const point2d_t *>(pts.data()), points_2d.size(),
        KG_TRI_CONSTRAINED_DELAUNAY);
    cdt_tris.clear();
    if (rc == 0) {
        for (int i = 0; i < nfaces; i++)
            cdt_tris.push_back(mesh_tri(faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]));
        ku_free(faces, "faces array");
    }

    tris.clear();
    tri_tree.remove_all();
    vertex_edges.clear();
    vertex_tris.clear();
    edge_tri.clear();
    uedge_tris.clear();
    boundary_dirty = true;

    std::vector<mesh_tri> mapped = face_triangulate_mapped(*this);
    bool face_turned = face_triangulate_face_turned(*this, mapped);
    for (mesh_tri t : mapped) {
        if (face_triangulate_turned(*this, t, face_turned)) {
            int swap = t.v[1];
            t.v[1] = t.v[2];
            t.v[2] = swap;
        }
        /* Two parameter-space triangles on either side of an edge that
         * runs into a pole both reach the pole's one point: the same
         * triangle twice, facing both ways.  The pair encloses nothing and
         * each of its edges keeps its balance without it: both go. */
        bool degenerate = t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2];
        uint64_t twin = degenerate ? MESH_TRI_UNSET : face_triangulate_reverse_twin(*this, t);
        if (twin != MESH_TRI_UNSET) {
            ku_log("%d: folded triangle pair %d,%d,%d removed\n", face_index, t.v[0], t.v[1],
                   t.v[2]);
            remove_triangle(tris[twin]);
            continue;
        }
        add_triangle(t);
    }
    return rc == 0;
}

void face_tri_mesh::fit_loop_plane(loop_polygon &lp)
{
    std::set<int> verts;
    auto collect = [&](int poly_index) {
        auto it = lp.poly_to_mesh.find(poly_index);
        if (it != lp.poly_to_mesh.end() && vertex_valid(it->second))
            verts.insert(it->second);
    };
    for (const polygon_edge *e : lp.poly_edges) {
        collect(e->v[0]);
        collect(e->v[1]);
    }
    for (int i : lp.interior_points)
        collect(i);
    if (verts.empty())
        return;

    ON_3dVector avg(0.0, 0.0, 0.0);
    int with_normal = 0;
    for (int v : verts) {
        auto it = normal_map.find(v);
        if (it == normal_map.end() || it->second < 0 || (size_t)it->second >= normals.size() ||
            !normals[it->second] || !normals[it->second]->IsValid())
            continue; /* no normal, or a pole's unset marker */
        avg += *normals[it->second];
        with_normal++;
    }
    if (with_normal == 0)
        return; /* nothing to orient the fit by: keep the projection */
    avg = avg / (double)with_normal;

    std::vector<point_t> fit(verts.size() + 1);
    size_t n = 0;
    for (int v : verts) {
        fit[n][0] = points[v]->x;
        fit[n][1] = points[v]->y;
        fit[n][2] = points[v]->z;
        n++;
    }
    point_t centre;
    vect_t normal;
    if (kn_fit_plane(centre, normal, (long)n, fit.data()) != 0)
        return;
    ON_3dVector fn(normal[0], normal[1], normal[2]);
    if (fn * avg < 0.0)
        fn = -fn;
    ON_Plane plane(ON_3dPoint(centre[0], centre[1], centre[2]), fn);
    if (!plane.IsValid())
        return;

    std::vector<ON_2dPoint> saved(lp.poly_points);
    for (size_t i = 0; i < lp.poly_points.size(); i++) {
        auto it = lp.poly_to_mesh.find((int)i);
        if (it == lp.poly_to_mesh.end() || !vertex_valid(it->second))
            continue;
        double s = 0.0, t = 0.0;
        if (plane.ClosestPointTo(*points[it->second], &s, &t))
            lp.poly_points[i] = ON_2dPoint(s, t);
    }
    bool keep = lp.closed();
    if (keep) {
        for (int i : lp.interior_points) {
            if (!lp.point_in_polygon(i, false)) {
                keep = false;
                break;
            }
        }
    }
    if (!keep) {
        lp.poly_points = saved;
        return;
    }
    lp.fit_plane = plane;
}

bool face_tri_mesh::triangulate_patch(loop_polygon &lp, bool use_fit_plane)
{
    if (use_fit_plane)
        fit_loop_plane(lp);
    if (!lp.cdt(KG_TRI_CONSTRAINED_DELAUNAY))
        return false;
    size_t flipped = 0, total = lp.patch_tris.size();
    for (const mesh_tri &t : lp.patch_tris)
        if (tri_normal(t) * surface_normal(t) < 0.0)
            flipped++;
    if (flipped > total / 2) {
        mesh_tri_set turned;
        for (const mesh_tri &t : lp.patch_tris) {
            mesh_tri r = t;
            r.v[1] = t.v[2];
            r.v[2] = t.v[1];
            turned.insert(r);
        }
        lp.patch_tris.swap(turned);
        ku_log("flipping tris\n");
    } else if (flipped != 0 && flipped != total) {
        ku_log("NOT flipping tris, adding %zd flipped tris\n", flipped);
    } else {
        ku_log("NOT flipping tris, OK\n");
    }
    return true;
}

} // namespace kbm
