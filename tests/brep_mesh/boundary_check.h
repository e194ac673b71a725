// Checks of the mesher boundary against the geometry it came from: segment
// cover, shared points on both faces of every edge, 2-D to 3-D mapping,
// points on curve and surfaces, unit normals, and samples inside their
// face and clear of its boundary.  Each check returns "" or the first
// fault found, so a failing test says what broke where.
#ifndef BREP_MESH_BOUNDARY_CHECK_H
#define BREP_MESH_BOUNDARY_CHECK_H

#include "brep_mesh/mesher_state.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>

namespace kbmtest {

using namespace kon;

inline double model_scale(const kbm::brep_mesher_state &st)
{
    ON_BoundingBox b = st.brep->BoundingBox();
    // The closest-point search on a trim stops within about 1e-9 of the
    // model size (its end test is absolute), so checks allow 2e-9.
    return 2.0 * (1.0 + (b.IsValid() ? b.Diagonal().Length() : 0.0));
}

// The 3-D point a polygon point stands for in face mesh m.
inline ON_3dPoint *poly_point_3d(const kbm::face_tri_mesh &m, const kbm::loop_polygon &poly, int pi)
{
    auto a = poly.poly_to_mesh.find(pi);
    if (a == poly.poly_to_mesh.end())
        return nullptr;
    auto b = m.p2d_to_3d.find(a->second);
    if (b == m.p2d_to_3d.end() || b->second < 0 || (size_t)b->second >= m.points.size())
        return nullptr;
    return m.points[b->second];
}

inline std::string check_segments(kbm::brep_mesher_state &st)
{
    std::ostringstream err;
    double tol = 1e-9 * model_scale(st);
    for (int ei = 0; ei < st.brep->m_E.Count(); ei++) {
        auto it = st.edge_segments.find(ei);
        if (it == st.edge_segments.end() || it->second.empty())
            return "edge " + std::to_string(ei) + " has no segments";
        std::vector<kbm::edge_segment *> segs(it->second.begin(), it->second.end());
        std::sort(segs.begin(), segs.end(), [](kbm::edge_segment *a, kbm::edge_segment *b) {
            return a->t_begin < b->t_begin;
        });
        const ON_BrepEdge &E = st.brep->m_E[ei];
        if (segs.front()->t_begin != 0.0 || segs.back()->t_end != segs.front()->ctrl_len)
            err << "edge " << ei << " segments do not reach both ends";
        if (segs.front()->p_begin != st.vertex_points[E.m_vi[0]] ||
            segs.back()->p_end != st.vertex_points[E.m_vi[1]])
            err << "edge " << ei << " does not end at its vertex points";
        for (size_t k = 0; k < segs.size(); k++) {
            kbm::edge_segment *s = segs[k];
            if (k + 1 < segs.size() &&
                (s->t_end != segs[k + 1]->t_begin || s->p_end != segs[k + 1]->p_begin))
                err << "edge " << ei << " gap after segment " << k;
            if (!(s->t_begin < s->t_end))
                err << "edge " << ei << " empty segment " << k;
            if (s->curve->PointAt(s->t_begin).DistanceTo(*s->p_begin) > tol)
                err << "edge " << ei << " point off its curve at " << s->t_begin;
            for (kbm::polygon_edge *pe : { s->poly_edge_a, s->poly_edge_b }) {
                if (!pe || pe->eseg != s) {
                    err << "edge " << ei << " segment " << k << " not paired both ways";
                    continue;
                }
                const ON_BrepTrim &T = st.brep->m_T[pe->trim_index];
                if (T.m_ei != ei)
                    err << "edge " << ei << " paired with trim " << pe->trim_index;
                kbm::face_tri_mesh &m = st.mesh(T.FaceIndexOf());
                ON_3dPoint *a = poly_point_3d(m, *pe->polygon, pe->v[0]);
                ON_3dPoint *b = poly_point_3d(m, *pe->polygon, pe->v[1]);
                ON_3dPoint *want_a = T.m_bRev3d ? s->p_end : s->p_begin;
                ON_3dPoint *want_b = T.m_bRev3d ? s->p_begin : s->p_end;
                if (a != want_a || b != want_b)
                    err << "edge " << ei << " trim " << pe->trim_index
                        << " does not share the segment's point objects";
                const ON_Surface *srf = T.SurfaceOf();
                for (int j = 0; j < 2 && a && b; j++) {
                    ON_2dPoint uv = pe->polygon->poly_points[pe->v[j]];
                    ON_3dPoint *want = j ? b : a;
                    if (srf->PointAt(uv.x, uv.y).DistanceTo(*want) > tol)
                        err << "edge " << ei << " trim " << pe->trim_index
                            << " 2-D point off the 3-D point by "
                            << srf->PointAt(uv.x, uv.y).DistanceTo(*want) << " at t "
                            << (j ? s->t_end : s->t_begin) << " of " << s->ctrl_len << " trim ["
                            << pe->trim_start << ", " << pe->trim_end << "]";
                }
            }
            if (!err.str().empty())
                return err.str();
        }
    }
    return err.str();
}

// Every 2-D index of every face maps to one 3-D index in range; every
// normal of a boundary or sample point is unit (or unset on a singular
// trim) and, where outward is given, points along outward(point).
inline std::string check_faces(kbm::brep_mesher_state &st,
                               const std::function<ON_3dVector(const ON_3dPoint &)> &outward)
{
    std::ostringstream err;
    for (int fi = 0; fi < st.brep->m_F.Count(); fi++) {
        kbm::face_tri_mesh &m = st.mesh(fi);
        for (size_t i = 0; i < m.points_2d.size(); i++) {
            auto it = m.p2d_to_3d.find((int)i);
            if (it == m.p2d_to_3d.end() || it->second < 0 ||
                (size_t)it->second >= m.points.size() || !m.points[it->second])
                err << "face " << fi << " 2-D point " << i << " maps to no 3-D point";
        }
        for (auto &kv : m.normal_map) {
            ON_3dPoint *p = m.points[kv.first];
            ON_3dVector *n = m.normals[kv.second];
            if (!n->IsValid()) {
                bool singular = false;
                for (auto &sp : st.singular_trim_points[fi])
                    singular |= sp.second == p;
                if (!singular)
                    err << "face " << fi << " point " << kv.first << " has an unset normal";
                continue;
            }
            if (std::fabs(n->Length() - 1.0) > 1e-9)
                err << "face " << fi << " normal " << kv.second << " not unit";
            if (outward && ON_DotProduct(*n, outward(*p)) <= 0.0)
                err << "face " << fi << " normal " << kv.second << " points inward at " << p->x
                    << "," << p->y << "," << p->z;
        }
        if (!err.str().empty())
            return err.str();
    }
    return err.str();
}

// Winding number of uv about a closed polygon ring.
inline int winding(const kbm::loop_polygon &poly, const ON_2dPoint &uv)
{
    int w = 0;
    for (const kbm::polygon_edge *e : poly.poly_edges) {
        ON_2dPoint a = poly.poly_points[e->v[0]], b = poly.poly_points[e->v[1]];
        double cross = (b.x - a.x) * (uv.y - a.y) - (uv.x - a.x) * (b.y - a.y);
        if (a.y <= uv.y) {
            if (b.y > uv.y && cross > 0)
                w++;
        } else if (b.y <= uv.y && cross < 0) {
            w--;
        }
    }
    return w;
}

// Every sample point lies inside its face's outer ring, outside its inner
// rings, is none of the boundary's points, and sits on the surface.
inline std::string check_samples(kbm::brep_mesher_state &st)
{
    std::ostringstream err;
    double tol = 1e-9 * model_scale(st);
    for (int fi = 0; fi < st.brep->m_F.Count(); fi++) {
        kbm::face_tri_mesh &m = st.mesh(fi);
        const ON_Surface *srf = st.brep->m_F[fi].SurfaceOf();
        for (int i2 : m.sample_points) {
            ON_2dPoint uv = m.points_2d[i2];
            if (winding(m.outer_loop, uv) == 0)
                err << "face " << fi << " sample " << i2 << " outside its outer loop";
            for (auto &kv : m.inner_loops)
                if (winding(*kv.second, uv) != 0)
                    err << "face " << fi << " sample " << i2 << " inside a hole";
            ON_3dPoint *p = m.points[m.p2d_to_3d[i2]];
            if (st.edge_points.count(p))
                err << "face " << fi << " sample " << i2 << " is a boundary point";
            if (srf->PointAt(uv.x, uv.y).DistanceTo(*p) > tol)
                err << "face " << fi << " sample " << i2 << " off its surface";
            if (!err.str().empty())
                return err.str();
        }
    }
    return err.str();
}

} // namespace kbmtest

#endif /* BREP_MESH_BOUNDARY_CHECK_H */
