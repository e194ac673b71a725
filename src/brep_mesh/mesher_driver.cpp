/*
 * mesher_driver.cpp: the tessellation driver: the B-rep's admission
 * checks, the one-time set-up of the shared boundary, the per-face step
 * (samples, loop triangulation, B-rep edges, repair) and the solid test of
 * the assembled mesh.
 *
 * Invariant: the boundary is built once per state (while `all_points` is
 * empty) and only ever from a B-rep whose edges all have two trims and
 * whose tables hold together, so no walk leaves its table; a refused
 * B-rep leaves the state as it was.  Faces are meshed one after another on
 * the caller's thread.  Messages go through ku_log.
 */
#include "brep_mesh/mesher.h"

#include "kg/trimesh.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "nurbs/kon_textlog.h"

#include <cfloat>
#include <cstring>
#include <utility>

namespace kbm {

/* False, logged, when the B-rep cannot be meshed watertight: an edge
 * without exactly two trims, or (for a B-rep its validity test rejects)
 * topology tables that point outside themselves or disagree. */
static bool mesher_driver_admit(const ON_Brep &b)
{
    kon::ON_wString discarded;
    kon::ON_TextLog log(discarded);
    bool valid = b.IsValid(&log);
    if (!valid)
        ku_log("brep is NOT valid, cannot produce watertight mesh\n");
    for (int ei = 0; ei < b.m_E.Count(); ei++) {
        const kon::ON_BrepEdge &e = b.m_E[ei];
        if (e.TrimCount() != 2) {
            ku_log("Edge %d trim count: %d - can't (yet) do watertight meshing\n", e.m_edge_index,
                   e.TrimCount());
            return false;
        }
    }
    if (!valid && !b.IsValidTopology(nullptr)) {
        ku_log("brep topology tables are not sound, cannot mesh\n");
        return false;
    }
    return true;
}

/* Parameter distances that approximate lengths: each face's domain set to
 * its surface's size when the surface reports one.  The size is kept as
 * the face's answer to face_surface_size: a new domain leaves lengths as
 * they are, and measuring a curved surface takes some 1,500 derivative
 * evaluations. */
static void mesher_driver_face_domains(brep_mesher_state &st)
{
    ON_Brep &b = *st.brep;
    for (int fi = 0; fi < b.m_F.Count(); fi++) {
        kon::ON_BrepFace &f = b.m_F[fi];
        const kon::ON_Surface *s = f.SurfaceOf();
        double w = 0.0, h = 0.0;
        if (!s)
            continue;
        bool ok = s->GetSurfaceSize(&w, &h);
        if (ok) {
            f.SetDomain(0, 0.0, w);
            f.SetDomain(1, 0.0, h);
        }
        st.face_sizes[fi] = std::make_pair(std::make_pair(w, h), ok);
    }
}

/* One shared point per B-rep vertex, and the normals of vertices on
 * singular trims. */
static void mesher_driver_vertex_points(brep_mesher_state &s)
{
    for (int vi = 0; vi < s.brep->m_V.Count(); vi++) {
        ON_3dPoint *p = new ON_3dPoint(s.brep->m_V[vi].point);
        s.vertex_points[vi] = p;
        s.register_point(p, -1, s.brep->m_V[vi].m_vertex_index, -1, -1, -1.0, -1.0);
        s.edge_points.insert(p);
    }
    for (int ti = 0; ti < s.brep->m_T.Count(); ti++) {
        const ON_BrepTrim &t = s.brep->m_T[ti];
        if (t.m_type == ON_BrepTrim::singular) {
            s.singular_vertex_normal(t.m_vi[0]);
            s.singular_vertex_normal(t.m_vi[1]);
        }
    }
}

/* The shared boundary of a first tessellation; false when a step fails
 * (what was built stays for a later call to skip). */
static bool mesher_driver_setup(brep_mesher_state &s)
{
    s.derive_mesher_limits();
    mesher_driver_face_domains(s);
    if (!s.check_edge_curves())
        return false;
    mesher_driver_vertex_points(s);
    if (!s.make_edge_segments() || !s.init_trim_polygons())
        return false;
    s.set_segment_tangents();
    if (!s.initial_edge_splits()) {
        ku_log("Initialization failed for edges\n");
        return false;
    }
    s.split_overlapping_trim_edges();
    s.refine_curved_edges();
    s.grade_curved_edges();
    s.refine_linear_edges();
    s.split_singular_trims();
    s.finalize_2d_rtrees();
    return true;
}

/* The solid test of the assembled mesh, with the audit when it fails. */
static int mesher_driver_solid_check(brep_mesher_state &s)
{
    int *faces = nullptr, nfaces = 0, nverts = 0;
    double *verts = nullptr;
    if (brep_mesher_export_mesh(&faces, &nfaces, &verts, &nverts, nullptr, nullptr, nullptr,
                                nullptr, &s, 0, nullptr) != MESH_EXPORT_OK)
        return MESH_FAIL;
    kg_trimesh_defects report;
    std::memset(&report, 0, sizeof report);
    int rc = MESH_PARTIAL;
    if (faces && verts && kg_trimesh_check_solid(nverts, nfaces, verts, faces, &report) == 0)
        rc = MESH_SOLID;
    else
        audit_mesh(s, nfaces, faces, verts, report);
    int *lists[4] = { report.degenerate_faces, report.unmatched_edges, report.excess_edges,
                      report.misoriented_edges };
    for (int *l : lists)
        if (l)
            ku_free(l, "trimesh defects");
    brep_mesher_free_mesh(faces, verts, nullptr, nullptr);
    return rc;
}

int brep_mesher_tessellate(brep_mesher_state *state, int face_count, const int *faces)
{
    if (!state || !state->orig_brep)
        return MESH_FAIL;
    brep_mesher_state &s = *state;
    if (!mesher_driver_admit(*s.orig_brep))
        return MESH_FAIL;
    if (!s.brep) {
        s.brep = new ON_Brep(*s.orig_brep);
        s.brep->ShrinkSurfaces();
    }
    if (s.all_points.empty() && !mesher_driver_setup(s))
        return MESH_FAIL;

    int total = s.brep->m_F.Count();
    int ok = 0, failed = 0;
    if (face_count > 0 && faces) {
        for (int k = 0; k < face_count; k++)
            if (faces[k] >= 0 && faces[k] < total)
                (tessellate_face(s, faces[k]) ? ok : failed)++;
    } else {
        for (int f = 0; f < total; f++)
            (tessellate_face(s, f) ? ok : failed)++;
    }
    if (failed > 0)
        return ok > 0 ? MESH_PARTIAL : MESH_FAIL;
    if (ok == 0)
        return MESH_FAIL;
    if (ok < total)
        return MESH_PARTIAL;
    return mesher_driver_solid_check(s);
}

/* The smallest and largest chord of the segments on face f's edges. */
static void mesher_driver_face_chords(brep_mesher_state &s, const kon::ON_BrepFace &f, int i)
{
    double lo = DBL_MAX, hi = 0.0;
    for (int li = 0; li < f.LoopCount(); li++) {
        const kon::ON_BrepLoop *l = f.Loop(li);
        for (int k = 0; l && k < l->TrimCount(); k++) {
            const ON_BrepTrim *t = l->Trim(k);
            const kon::ON_BrepEdge *e = t ? t->Edge() : nullptr;
            if (!e || !e->EdgeCurveOf())
                continue;
            auto segs = s.edge_segments.find(e->m_edge_index);
            if (segs == s.edge_segments.end())
                continue;
            for (const edge_segment *seg : segs->second) {
                if (!seg->p_begin || !seg->p_end)
                    continue;
                double d = seg->p_begin->DistanceTo(*seg->p_end);
                lo = d < lo ? d : lo;
                hi = d > hi ? d : hi;
            }
        }
    }
    s.face_min_chord[i] = lo;
    s.face_max_chord[i] = hi;
}

/* Triangulates m from its loops, reads its B-rep edges and repairs it:
 * whether the repair succeeded. */
static bool mesher_driver_mesh_face(face_tri_mesh &m)
{
    bool ready = m.loops_triangulated;
    m.loops_triangulated = false;
    if (!ready && !m.triangulate_loops())
        return false;
    m.singularities.insert(m.pole_vertices.begin(), m.pole_vertices.end());
    m.brep_edges.clear();
    read_loop_edges(m, m.outer_loop);
    for (auto &kv : m.inner_loops)
        if (kv.second)
            read_loop_edges(m, *kv.second);
    m.refresh_boundary_sets();
    return m.repair();
}

/* Meshes face m, and when that fails at a face with poles, again with the
 * folds at its poles turned. */
static bool mesher_driver_mesh_face_poles(face_tri_mesh &m)
{
    bool meshed = mesher_driver_mesh_face(m);
    if (!meshed && !m.pole_vertices.empty()) {
        /* Kept with their face, folds at a pole (a cusp's tip) are seeds
         * of the first pass whose growth can cycle; turned on their own,
         * the refinement re-patches them.  A face that meshes the first
         * way is meshed exactly so. */
        ku_log("Face %d: repair again with the folds at its poles turned\n", m.face_index);
        m.turn_pole_folds = true;
        meshed = mesher_driver_mesh_face(m);
        m.turn_pole_folds = false;
    }
    return meshed;
}

/* Meshes face m, and when that fails at a face with poles, again without
 * flipping its pole fans: as the parameter-space triangulation made them
 * (round a cusp's tip the refinement may manage those, not the flipped
 * ones), so it meshes wherever it did before the flips. */
static bool mesher_driver_mesh_face_fans(face_tri_mesh &m)
{
    bool meshed = mesher_driver_mesh_face_poles(m);
    if (!meshed && !m.pole_vertices.empty()) {
        ku_log("Face %d: repair again without flipping its pole fans\n", m.face_index);
        m.flip_pole_fans = false;
        meshed = mesher_driver_mesh_face_poles(m);
        m.flip_pole_fans = true;
    }
    return meshed;
}

bool tessellate_face(brep_mesher_state &s, int face)
{
    if (!s.brep || face < 0 || face >= s.brep->m_F.Count())
        return false;
    const kon::ON_BrepFace &f = s.brep->m_F[face];
    int i = f.m_face_index;
    if (s.broken_faces.count(i))
        return false; /* its loop ring does not close */
    mesher_driver_face_chords(s, f, i);
    face_tri_mesh &m = s.mesh(i);
    /* Samples are made once, like the boundary: a second set would lie on
     * the first and the loop triangulation would refuse the face. */
    bool fresh = m.sample_points.empty();
    if (fresh)
        s.sample_face_surface(i);
    m.face_index = i;
    m.m_bRev = f.m_bRev;
    /* The standoff of a triangle comes from its corners' normals, which
     * tell nothing across a crease (its points carry the sides' mean). */
    bool creased = !m.creases[0].empty() || !m.creases[1].empty();
    m.standoff_tol = mesh_value_set(s.tol.abs) && !creased ? s.tol.abs : -1.0;
    m.pole_vertices.clear();
    for (size_t k = 0; k < m.points.size(); k++) {
        if (!s.singular_normals.count(m.points[k]))
            continue;
        auto pi = m.point_index.find(m.points[k]);
        if (pi != m.point_index.end())
            m.pole_vertices.insert(pi->second);
    }
    /* Refined once with the samples, with the poles set as the meshing
     * will see them: the refinement triangulates the face as it will be. */
    if (fresh)
        s.refine_face_samples(i);
    /* Samples folding over the face's edges are left out only when the
     * face does not mesh with them: leaving them out lets the repair close
     * the patches by a crease, but the triangles bridging the gap stand
     * further off the surface. */
    bool meshed = mesher_driver_mesh_face_fans(m);
    if (!meshed) {
        ku_log("Face %d: repair again without the samples folding over its edges\n", m.face_index);
        m.drop_edge_folds = true;
        meshed = mesher_driver_mesh_face_fans(m);
        m.drop_edge_folds = false;
    }
    if (meshed)
        return true;
    ku_log("Face %d: repair FAILED!\n", m.face_index);
    return false;
}

/* The mesh vertex of polygon point a, or -1 when a map misses it. */
static int mesher_driver_loop_vertex(const face_tri_mesh &m, const loop_polygon &polygon, int a)
{
    auto pm = polygon.poly_to_mesh.find(a);
    if (pm == polygon.poly_to_mesh.end())
        return -1;
    return m.vertex_of_2d(pm->second);
}

void read_loop_edges(face_tri_mesh &m, loop_polygon &polygon)
{
    if (polygon.poly_edges.empty())
        return;
    polygon_edge *start = *polygon.poly_edges.begin();
    size_t steps = 0;
    for (polygon_edge *e = start; e;) {
        int a = mesher_driver_loop_vertex(m, polygon, e->v[0]);
        int b = mesher_driver_loop_vertex(m, polygon, e->v[1]);
        if (a >= 0 && b >= 0) {
            m.brep_edge_points.insert(a);
            m.brep_edge_points.insert(b);
            m.brep_edges.insert(mesh_uedge(a, b));
        }
        e = e->next;
        if (e == start)
            break;
        if (++steps > polygon.poly_edges.size()) {
            ku_log("infinite loop when reading loop edges\n");
            break;
        }
    }
}

} // namespace kbm
