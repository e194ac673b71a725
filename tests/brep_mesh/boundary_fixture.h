// Shared support of the mesher boundary tests and benchmarks: the set-up
// sequence of a first tessellation (working copy, face domains, vertex
// points and normals, edge segments, loop polygons, tangents, the
// refinement passes, the singular-trim subdivision and the tree rebuild),
// and closed B-reps built through the NURBS layer: box, cylinder, sphere,
// torus, a box of n x n quads per side, a prism whose side's seam runs
// along a crease and the polygons of prisms with creases inside.
#ifndef BREP_MESH_BOUNDARY_FIXTURE_H
#define BREP_MESH_BOUNDARY_FIXTURE_H

#include "../nurbs/brep_test_support.h"

#include "brep_mesh/mesher_state.h"
#include "ku/log.h"

#include <cmath>
#include <map>
#include <string>
#include <memory>
#include <tuple>
#include <vector>

namespace kbmtest {

using namespace kon;

// Where a partial set-up stops: after the initial splits, after the
// overlap pass, or after every step.
enum setup_stop { AFTER_INITIAL_SPLITS, AFTER_OVERLAP, SETUP_ALL };

// Runs the boundary set-up on st as a first tessellation does: 0, or -1
// when the B-rep is refused or a step fails.
inline int setup_boundary(kbm::brep_mesher_state &st, setup_stop stop = SETUP_ALL)
{
    const ON_Brep *orig = st.orig_brep;
    if (!orig)
        return -1;
    for (int ei = 0; ei < orig->m_E.Count(); ei++)
        if (orig->m_E[ei].TrimCount() != 2)
            return -1;
    if (!st.brep) {
        st.brep = new ON_Brep(*orig);
        st.brep->ShrinkSurfaces();
    }
    if (!st.all_points.empty())
        return 0;
    st.derive_mesher_limits();
    for (int fi = 0; fi < st.brep->m_F.Count(); fi++) {
        ON_BrepFace &f = st.brep->m_F[fi];
        const ON_Surface *s = f.SurfaceOf();
        double w = 0, h = 0;
        if (s && s->GetSurfaceSize(&w, &h)) {
            f.SetDomain(0, 0.0, w);
            f.SetDomain(1, 0.0, h);
        }
    }
    if (!st.check_edge_curves())
        return -1;
    for (int vi = 0; vi < st.brep->m_V.Count(); vi++) {
        ON_3dPoint *p = new ON_3dPoint(st.brep->m_V[vi].point);
        st.vertex_points[vi] = p;
        st.register_point(p, -1, vi, -1, -1, -1, -1);
        st.edge_points.insert(p);
    }
    for (int ti = 0; ti < st.brep->m_T.Count(); ti++) {
        const ON_BrepTrim &t = st.brep->m_T[ti];
        if (t.m_type == ON_BrepTrim::singular) {
            st.singular_vertex_normal(t.m_vi[0]);
            st.singular_vertex_normal(t.m_vi[1]);
        }
    }
    if (!st.make_edge_segments() || !st.init_trim_polygons())
        return -1;
    st.set_segment_tangents();
    if (!st.initial_edge_splits())
        return -1;
    if (stop == AFTER_INITIAL_SPLITS)
        return 0;
    st.split_overlapping_trim_edges();
    if (stop == AFTER_OVERLAP)
        return 0;
    st.refine_curved_edges();
    st.grade_curved_edges();
    st.refine_linear_edges();
    st.split_singular_trims();
    st.finalize_2d_rtrees();
    return 0;
}

// Collects the log's lines while alive.
struct log_capture {
    std::string text;
    static int hook(void *self, const char *msg)
    {
        ((log_capture *)self)->text += msg;
        return 0;
    }
    log_capture()
    {
        ku_log_add_hook(hook, this);
    }
    ~log_capture()
    {
        ku_log_delete_hook(hook, this);
    }
};

struct state_deleter {
    void operator()(kbm::brep_mesher_state *s) const
    {
        kbm::brep_mesher_destroy(s);
    }
};
typedef std::unique_ptr<kbm::brep_mesher_state, state_deleter> state_ptr;

// A state over b with abs, rel and norm set (values <= 0 stay unset).
inline state_ptr make_state(const ON_Brep &b, double abs_tol = -1, double rel = -1,
                            double norm = -1)
{
    state_ptr st(kbm::brep_mesher_create(&b, nullptr));
    kbm::mesher_tolerances t;
    t.abs = abs_tol > 0 ? abs_tol : -1;
    t.rel = rel > 0 ? rel : -1;
    t.norm = norm > 0 ? norm : -1;
    kbm::brep_mesher_set_tol(st.get(), &t);
    return st;
}

// A box of n x n planar quads on each side of [0, a] x [0, b] x [0, c].
inline void build_grid_box(ON_Brep &brep, int n, double a = 1.0, double b = 1.0, double c = 1.0)
{
    std::vector<ON_3dPoint> pts;
    std::map<std::tuple<int, int, int>, int> index;
    auto vid = [&](int i, int j, int k) {
        auto key = std::make_tuple(i, j, k);
        auto it = index.find(key);
        if (it != index.end())
            return it->second;
        pts.emplace_back(a * i / n, b * j / n, c * k / n);
        return index[key] = (int)pts.size() - 1;
    };
    std::vector<std::vector<int>> faces;
    for (int p = 0; p < n; p++)
        for (int q = 0; q < n; q++) {
            // Corners counter-clockwise seen from outside.
            faces.push_back(
                { vid(p, q, 0), vid(p, q + 1, 0), vid(p + 1, q + 1, 0), vid(p + 1, q, 0) });
            faces.push_back(
                { vid(p, q, n), vid(p + 1, q, n), vid(p + 1, q + 1, n), vid(p, q + 1, n) });
            faces.push_back(
                { vid(p, 0, q), vid(p + 1, 0, q), vid(p + 1, 0, q + 1), vid(p, 0, q + 1) });
            faces.push_back(
                { vid(p, n, q), vid(p, n, q + 1), vid(p + 1, n, q + 1), vid(p + 1, n, q) });
            faces.push_back(
                { vid(0, p, q), vid(0, p, q + 1), vid(0, p + 1, q + 1), vid(0, p + 1, q) });
            faces.push_back(
                { vid(n, p, q), vid(n, p + 1, q), vid(n, p + 1, q + 1), vid(n, p, q + 1) });
        }
    kontest::build_quads(brep, pts, faces);
}

// A half cylinder of radius r and height h: the base bounded by a half
// circle and its diameter, extruded along +z.  Its diameters are straight
// edges between planar faces that end at curved vertices.
inline void build_half_cylinder(ON_Brep &b, double r = 1.0, double h = 2.0)
{
    ON_PlaneSurface *ps = new ON_PlaneSurface(ON_Plane());
    ps->SetDomain(0, -2 * r, 2 * r);
    ps->SetDomain(1, -2 * r, 2 * r);
    ps->SetExtents(0, ps->Domain(0));
    ps->SetExtents(1, ps->Domain(1));
    int fi = b.NewFace(b.AddSurface(ps)).m_face_index;
    ON_SimpleArray<ON_Curve *> boundary;
    boundary.Append(new ON_ArcCurve(ON_Arc(ON_3dPoint(0, 0, 0), r, M_PI)));
    boundary.Append(new ON_LineCurve(ON_3dPoint(-r, 0, 0), ON_3dPoint(r, 0, 0)));
    b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, boundary, false);
    b.SetTrimIsoFlags(b.m_F[fi]);
    ON_LineCurve path(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, h));
    ON_BrepExtrudeFace(b, fi, path, true);
}

// A closed cubic B-spline in z = 0, counter-clockwise from +z, that
// starts and ends at the corner (2, 0) and is smooth everywhere else:
// the control points next to the corner stand pinch off the x axis (0 <
// pinch < 1.5), so the smaller pinch, the sharper the corner.
inline ON_NurbsCurve pinched_section(double pinch)
{
    const double P[7][2] = { { 2, 0 },       { 0, pinch },  { -1.5, 1.5 }, { -2, 0 },
                             { -1.5, -1.5 }, { 0, -pinch }, { 2, 0 } };
    const double K[9] = { 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1 };
    ON_NurbsCurve c(3, false, 4, 7);
    for (int k = 0; k < 7; k++)
        c.SetCV(k, ON_3dPoint(P[k][0], P[k][1], 0));
    for (int k = 0; k < 9; k++)
        c.SetKnot(k, K[k]);
    return c;
}

// The prism of height h over pinched_section(pinch): its side is one
// closed face whose seam runs along the corner's crease.
inline void build_pinched_prism(ON_Brep &b, double pinch, double h)
{
    kontest::build_prism(b, pinched_section(pinch), h);
}

// The corners of a closed polygon in z = 0, counter-clockwise from +z:
// `points` corners at radius 2 turned by `turn`, with a corner at radius
// `inner` between each two (inner <= 0: none, the regular polygon).
inline std::vector<ON_3dPoint> polygon_corners(int points, double inner, double turn = 0.1)
{
    const int corners = inner > 0 ? 2 * points : points;
    std::vector<ON_3dPoint> out;
    for (int k = 0; k < corners; k++) {
        double a = 2 * M_PI * k / corners + turn;
        double r = inner > 0 && k % 2 ? inner : 2.0;
        out.push_back(ON_3dPoint(r * cos(a), r * sin(a), 0));
    }
    return out;
}

// The closed curve of degree 1 through polygon_corners(points, inner,
// turn), one span per side: its corners are its interior knots.
inline ON_NurbsCurve polygon_section(int points, double inner, double turn = 0.1)
{
    std::vector<ON_3dPoint> p = polygon_corners(points, inner, turn);
    const int n = (int)p.size();
    ON_NurbsCurve c(3, false, 2, n + 1);
    for (int k = 0; k <= n; k++) {
        c.SetCV(k, p[k % n]);
        c.SetKnot(k, k);
    }
    return c;
}

// The benchmarks' shapes: a sphere, a torus and a box of 1,014 planar
// faces (13 x 13 quads per side of a 10 x 10 x 10 box).
enum bench_shape { SPHERE, TORUS, GRID_BOX };

inline ON_Brep *make_bench_shape(int which)
{
    ON_Brep *b = nullptr;
    switch (which) {
    case SPHERE:
        b = new ON_Brep;
        kontest::build_sphere(*b);
        break;
    case TORUS: b = kontest::build_torus(3.0, 1.0); break;
    default: b = new ON_Brep; build_grid_box(*b, 13, 10.0, 10.0, 10.0);
    }
    return b;
}

} // namespace kbmtest

#endif /* BREP_MESH_BOUNDARY_FIXTURE_H */
