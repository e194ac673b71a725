/*
 * edge_sampling.cpp: the mesher's boundary: edge kinds, the first segment
 * of every edge, each face's loop polygons paired with the segments, and
 * the splits of a segment (on both of its trims at once) and of a trim
 * polygon edge without an edge.
 *
 * Invariant: every point on an edge is one ON_3dPoint object that both
 * faces of the edge list and map their own 2-D points to; after every
 * split the segments of an edge cover [0, ctrl_len] without gaps, each
 * segment's two polygon edges point back to it, and p_end of one segment
 * is p_begin of the next.  A point one face reaches through two trims
 * (the sides of a seam) has one normal in that face's mesh for both.
 */
#include "virer/primitives/brep_eval.h"
#include "brep_mesh/crease_lines.h"
#include "brep_mesh/mesher_state.h"

#include "ku/log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kbm {

using kon::ON_BrepEdge;
using kon::ON_BrepFace;
using kon::ON_BrepLoop;
using kon::ON_Curve;
using kon::ON_Interval;
using kon::ON_Plane;
using kon::ON_Surface;

static const double EDGE_SAMPLING_LINEAR = 0.0005;
/* Unit normals whose cosine is within this of 1 already agree (2^-23). */
static const double EDGE_SAMPLING_SAME_NORMAL = 1.1920928955078125e-7;
/* A trim point this far from its edge point (relative to the point's
 * distance from the origin, at least 1) misses it (2^-30). */
static const double EDGE_SAMPLING_TRIM_MISS = 9.313225746154785e-10;

/* Length of the control polygon of c (rational points divided by their
 * weights); false when it cannot be measured. */
static bool edge_sampling_ctrl_len(const ON_NurbsCurve &c, double &len)
{
    if (c.CVCount() < 1)
        return false;
    return kon::ON_GetPolylineLength(c.Dimension(), c.IsRational(), c.CVCount(), c.CVStride(),
                                     c.CV(0), &len);
}

bool brep_mesher_state::check_edge_curves() const
{
    if (!brep)
        return false;
    for (int ei = 0; ei < brep->m_E.Count(); ei++) {
        const ON_Curve *c = brep->m_E[ei].EdgeCurveOf();
        if (!c) {
            ku_log("Edge %d has no 3-D curve - can't mesh\n", ei);
            return false;
        }
        ON_NurbsCurve nc;
        double len = 0.0;
        if (!c->GetNurbForm(nc, 0.0, nullptr) || !edge_sampling_ctrl_len(nc, len) ||
            !(len > MESH_SET_MIN) || !std::isfinite(len)) {
            ku_log("Edge %d curve has no control polygon length - can't mesh\n", ei);
            return false;
        }
    }
    return true;
}

std::vector<int32_t> brep_mesher_state::classify_edges() const
{
    int ne = brep->m_E.Count();
    std::vector<int32_t> kinds(ne, 0);
    std::vector<char> curved_vertex(brep->m_V.Count(), 0);
    for (int vi = 0; vi < brep->m_V.Count(); vi++) {
        const ON_BrepVertex &V = brep->m_V[vi];
        for (int k = 0; k < V.m_ei.Count(); k++) {
            const ON_BrepEdge *E = brep->Edge(V.m_ei[k]);
            const ON_Curve *c = E ? E->EdgeCurveOf() : nullptr;
            if (c && !c->IsLinear(EDGE_SAMPLING_LINEAR))
                curved_vertex[vi] = 1;
        }
    }
    for (int ei = 0; ei < ne; ei++) {
        const ON_BrepEdge &E = brep->m_E[ei];
        const ON_Curve *c = E.EdgeCurveOf();
        if (!c)
            continue;
        if (!c->IsLinear(EDGE_SAMPLING_LINEAR)) {
            kinds[ei] = 1;
            continue;
        }
        bool planar = true;
        for (int k = 0; k < 2; k++) {
            const ON_BrepTrim *t = E.Trim(k);
            const ON_Surface *s = t ? t->SurfaceOf() : nullptr;
            if (!s || !s->IsPlanar(nullptr, EDGE_SAMPLING_LINEAR))
                planar = false;
        }
        if (!planar) {
            kinds[ei] = 2;
            continue;
        }
        bool curved = false;
        for (int k = 0; k < 2; k++) {
            int vi = E.m_vi[k];
            if (vi >= 0 && vi < (int)curved_vertex.size() && curved_vertex[vi])
                curved = true;
        }
        kinds[ei] = curved ? 3 : 4;
    }
    return kinds;
}

bool brep_mesher_state::make_edge_segments()
{
    if (!check_edge_curves())
        return false;
    std::vector<int32_t> kinds = classify_edges();
    for (int ei = 0; ei < brep->m_E.Count(); ei++) {
        ON_BrepEdge &E = brep->m_E[ei];
        ON_NurbsCurve *nc = E.EdgeCurveOf()->NurbsCurve(nullptr, 0.0, nullptr);
        double len = 0.0;
        if (!nc || !edge_sampling_ctrl_len(*nc, len)) {
            delete nc;
            return false;
        }
        edge_curves.push_back(nc);
        nc->SetDomain(0.0, len);
        for (int k = 0; k < 2; k++) {
            ON_BrepTrim *t = E.Trim(k);
            if (t)
                t->SetDomain(0.0, len);
        }
        edge_segment *s = new_segment(nullptr);
        s->edge_index = ei;
        s->edge_kind = kinds[ei];
        s->ctrl_len = len;
        s->curve = nc;
        s->brep = brep;
        s->t_begin = 0.0;
        s->t_end = len;
        s->v_begin = s->p_begin =
            vertex_points.count(E.m_vi[0]) ? vertex_points[E.m_vi[0]] : nullptr;
        s->v_end = s->p_end = vertex_points.count(E.m_vi[1]) ? vertex_points[E.m_vi[1]] : nullptr;
        edge_segments[ei].insert(s);
    }
    return true;
}

/* Maps 2-D index i2 to 3-D index i3 in m, saying so when it was mapped. */
static void edge_sampling_map(face_tri_mesh &m, int i2, int i3)
{
    if (m.p2d_to_3d.count(i2))
        ku_log("%d: 2d->3d mapping already exists for %d\n", m.face_index, i2);
    m.p2d_to_3d[i2] = i3;
}

/* Point p, about to be registered in face m again with normal n: the face
 * reaches it through a second trim, the other side of a seam.  Both
 * registrations are one mesh vertex, whose triangles lie on both sides;
 * where the sides' normals differ (the seam runs along a crease of the
 * surface) each is the wrong one for the other side's triangles, turning
 * them over, so both take the mean.  Points at a pole keep their own
 * normals (the singular normal serves there), as do normals that agree. */
static void edge_sampling_share_normal(const brep_mesher_state &st, face_tri_mesh &m, ON_3dPoint *p,
                                       ON_3dVector *n)
{
    if (!p || !n || !n->IsValid() || st.singular_normals.count(p))
        return;
    auto pi = m.point_index.find(p);
    if (pi == m.point_index.end())
        return;
    auto ni = m.normal_map.find(pi->second);
    if (ni == m.normal_map.end() || ni->second < 0 || (size_t)ni->second >= m.normals.size())
        return;
    ON_3dVector *prev = m.normals[ni->second];
    if (!prev || prev == n || !prev->IsValid())
        return;
    ON_3dVector a = *prev, b = *n;
    if (!a.Unitize() || !b.Unitize() || a * b > 1.0 - EDGE_SAMPLING_SAME_NORMAL)
        return;
    ON_3dVector mean = a + b;
    if (!mean.Unitize())
        return; /* opposite sides: no mean to take */
    *prev = mean;
    *n = mean;
}

/* One trim end point of face f: 2-D point, polygon point, shared 3-D
 * point, normal; returns the polygon point index. */
static int edge_sampling_end_point(brep_mesher_state &st, face_tri_mesh &m, loop_polygon &poly,
                                   const ON_BrepTrim &trim, double t, int vi)
{
    ON_3dPoint p = trim.PointAt(t);
    ON_2dPoint uv(p.x, p.y);
    int i2 = m.add_2d_point(uv);
    int pi = poly.add_polygon_point(uv, i2);
    ON_3dPoint *vp = st.vertex_points.count(vi) ? st.vertex_points[vi] : nullptr;
    ON_3dVector nrm = ON_3dVector::UnsetVector;
    const ON_BrepVertex *V = st.brep->Vertex(vi);
    if (trim.m_type == ON_BrepTrim::singular) {
        st.singular_trim_points[m.face_index][trim.m_trim_index] = vp;
        if (st.vertex_normals.count(vi))
            st.singular_trim_normals[m.face_index][trim.m_trim_index] = st.vertex_normals[vi];
    } else if (V) {
        nrm = st.trim_vertex_normal(*V, trim);
    }
    ON_3dVector *n = new ON_3dVector(nrm);
    edge_sampling_share_normal(st, m, vp, n);
    int ni = m.add_normal(n);
    int i3 = m.add_point(vp);
    st.register_normal(n, vp ? *vp : ON_3dPoint(0, 0, 0), m.face_index, vi, trim.m_trim_index, -1,
                       uv.x, uv.y);
    edge_sampling_map(m, i2, i3);
    m.normal_map[i3] = ni;
    return pi;
}

loop_polygon *brep_mesher_state::face_loop_polygon(int face, int j)
{
    const ON_BrepFace *f = brep ? brep->Face(face) : nullptr;
    const ON_BrepLoop *l = f ? f->Loop(j) : nullptr;
    if (!l)
        return nullptr;
    face_tri_mesh &m = mesh(face);
    const ON_BrepLoop *outer = f->OuterLoop();
    if (outer && outer->m_loop_index == l->m_loop_index)
        return &m.outer_loop;
    auto it = m.inner_loops.find(j);
    return it == m.inner_loops.end() ? nullptr : it->second;
}

bool brep_mesher_state::init_trim_polygons()
{
    for (int fi = 0; fi < brep->m_F.Count(); fi++) {
        const ON_BrepFace &f = brep->m_F[fi];
        face_tri_mesh &m = mesh(fi);
        m.face_index = fi;
        m.m_bRev = f.m_bRev;
        m.has_singular_trims = false;
        const ON_BrepLoop *outer = f.OuterLoop();
        for (int j = 0; j < f.LoopCount(); j++) {
            const ON_BrepLoop *l = f.Loop(j);
            if (!l || l->TrimCount() < 1)
                continue;
            bool is_outer = outer && outer->m_loop_index == l->m_loop_index;
            loop_polygon *poly = &m.outer_loop;
            if (!is_outer) {
                delete m.inner_loops[j];
                poly = m.inner_loops[j] = new loop_polygon;
            }
            int first = -1, prev = -1;
            for (int k = 0; k < l->TrimCount(); k++) {
                const ON_BrepTrim *trim = l->Trim(k);
                if (!trim)
                    return false;
                ON_Interval d = trim->Domain();
                if (k == 0)
                    first = prev =
                        edge_sampling_end_point(*this, m, *poly, *trim, d[0], trim->m_vi[0]);
                int end = first;
                if (k != l->TrimCount() - 1)
                    end = edge_sampling_end_point(*this, m, *poly, *trim, d[1], trim->m_vi[1]);
                polygon_edge *e = poly->add_ordered_edge(prev, end);
                e->trim_index = trim->m_trim_index;
                e->loop_type = is_outer ? 1 : 2;
                e->trim_start = d[0];
                e->trim_end = d[1];
                rtree2d_add_trim_edge(e, false);
                if (trim->m_ei < 0) {
                    singular_trim_segs.insert(e);
                    m.has_singular_trims = true;
                } else {
                    auto it = edge_segments.find(trim->m_ei);
                    if (it == edge_segments.end() || it->second.size() != 1) {
                        ku_log("error - trim %d has no single segment on its edge\n",
                               trim->m_trim_index);
                        return false;
                    }
                    edge_segment *s = *it->second.begin();
                    e->eseg = s;
                    if (!s->poly_edge_a) {
                        s->poly_edge_a = e;
                    } else if (!s->poly_edge_b) {
                        s->poly_edge_b = e;
                    } else {
                        ku_log("error - more than two trims associated with an edge\n");
                        return false;
                    }
                    rtree3d_add_trim_edge(e);
                }
                prev = end;
            }
        }
    }
    return true;
}

void brep_mesher_state::set_segment_tangents()
{
    for (auto &kv : edge_segments) {
        for (edge_segment *s : kv.second) {
            double a0 = s->poly_edge_a ? s->poly_edge_a->trim_start : DBL_MAX;
            double b0 = s->poly_edge_b ? s->poly_edge_b->trim_start : DBL_MAX;
            double a1 = s->poly_edge_a ? s->poly_edge_a->trim_end : DBL_MAX;
            double b1 = s->poly_edge_b ? s->poly_edge_b->trim_end : DBL_MAX;
            s->tangent_begin = edge_segment_tangent(*s, s->t_begin, a0, b0);
            s->tangent_end = edge_segment_tangent(*s, s->t_end, a1, b1);
        }
    }
}

/* Distance from p to the surface point of the trim at t. */
static double edge_sampling_trim_dist(const ON_BrepTrim &trim, const ON_Surface &s, double t,
                                      const ON_3dPoint &p)
{
    ON_3dPoint uv = trim.PointAt(t);
    double d = s.PointAt(uv.x, uv.y).DistanceTo(p);
    return std::isfinite(d) ? d : DBL_MAX;
}

/* Steps of the Newton polish before it gives way to the golden-section
 * search: from the halving search's point it settles in three to five. */
static const int EDGE_SAMPLING_NEWTON_STEPS = 12;

/* Newton (Gauss-Newton) steps on the trim's surface point towards p
 * within [a, b]: each moves t along the composed tangent by p's offset
 * projected onto it, which settles quadratically where the trim passes
 * through p and on the nearest point otherwise.  False when a step has no
 * tangent, leaves [a, b] or the steps do not settle, *t untouched then. */
static bool edge_sampling_newton(const ON_BrepTrim &trim, const ON_Surface &s, double a, double b,
                                 const ON_3dPoint &p, double *t)
{
    double x = *t;
    for (int i = 0; i < EDGE_SAMPLING_NEWTON_STEPS; i++) {
        ON_3dPoint uv, q;
        ON_3dVector duv, su, sv;
        if (!trim.Ev1Der(x, uv, duv) || !s.Ev1Der(uv.x, uv.y, q, su, sv))
            return false;
        ON_3dVector T = su * duv.x + sv * duv.y;
        double tt = T * T;
        if (!(tt > 0.0) || !std::isfinite(tt))
            return false;
        double step = ((p - q) * T) / tt;
        double y = x + step;
        if (!(y >= a && y <= b))
            return false;
        /* A few units in the last place of t or of the bracket: what the
         * golden-section search also ends with. */
        if (y == x || std::fabs(step) <= 4.0 * DBL_EPSILON * std::max(std::fabs(x), b - a)) {
            *t = y;
            return true;
        }
        x = y;
    }
    return false;
}

/* The golden-section search over [a, b] for the trim point nearest p:
 * the fallback where Newton's steps do not settle (no tangent, a kink). */
static double edge_sampling_golden(const ON_BrepTrim &trim, const ON_Surface &s, double a,
                                   double b, const ON_3dPoint &p)
{
    const double g = 0.6180339887498949;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = edge_sampling_trim_dist(trim, s, c, p), fd = edge_sampling_trim_dist(trim, s, d, p);
    for (int i = 0; i < 80 && b - a > 0; i++) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = edge_sampling_trim_dist(trim, s, c, p);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = edge_sampling_trim_dist(trim, s, d, p);
        }
    }
    return (a + b) / 2;
}

/* The halving search ends once an interval's chord is near 2^-16 (its
 * test is on squared lengths), leaving t that far off; Newton's steps
 * over the neighbouring intervals (or a golden-section search where they
 * fail) bring the trim point onto p.  The nearer of t and the polished
 * point is returned. */
static double edge_sampling_polish(const ON_BrepTrim &trim, double t, const ON_Interval &range,
                                   const ON_3dPoint &p)
{
    const ON_Surface *s = trim.SurfaceOf();
    double lo = std::min(range[0], range[1]), hi = std::max(range[0], range[1]);
    if (!s || !(hi > lo))
        return t;
    double h = (hi - lo) / 32.0;
    double a = std::max(lo, t - h), b = std::min(hi, t + h);
    double best = std::min(std::max(t, a), b);
    if (!edge_sampling_newton(trim, *s, a, b, p, &best))
        best = edge_sampling_golden(trim, *s, a, b, p);
    return edge_sampling_trim_dist(trim, *s, best, p) < edge_sampling_trim_dist(trim, *s, t, p)
               ? best
               : t;
}

bool brep_mesher_state::find_trim_point(const polygon_edge *e, const ON_3dPoint &p, ON_2dPoint &uv,
                                        double &t, const double *hint) const
{
    const ON_BrepTrim *trim = brep->Trim(e->trim_index);
    if (!trim)
        return false;
    ON_Interval range(e->trim_start, e->trim_end);
    const ON_Surface *s = trim->SurfaceOf();
    const double miss =
        EDGE_SAMPLING_TRIM_MISS * std::max(1.0, ON_3dVector(p.x, p.y, p.z).Length());
    /* Newton's steps from the trim's own share of the split land on p in a
     * handful of evaluations wherever trim and edge run alike; only a
     * point that misses p needs the halving search over the range. */
    if (hint && s && trim->m_type != ON_BrepTrim::singular) {
        double lo = std::min(range[0], range[1]), hi = std::max(range[0], range[1]);
        double h = std::min(std::max(*hint, lo), hi);
        if (edge_sampling_newton(*trim, *s, lo, hi, p, &h) &&
            edge_sampling_trim_dist(*trim, *s, h, p) <= miss) {
            t = h;
            ON_3dPoint q = trim->PointAt(t);
            uv = ON_2dPoint(q.x, q.y);
            return true;
        }
    }
    bool found = brep_trim_closest_param(&t, trim, p, 0.0, &range);
    if (!found) {
        if (!hint)
            ku_log("Warning - could not find suitable trim point\n");
        t = (e->trim_start + e->trim_end) * 0.5;
    } else if (trim->m_type != ON_BrepTrim::singular) {
        t = edge_sampling_polish(*trim, t, range, p);
    }
    /* The halving search looks for p inside the ball over an interval's
     * ends: a corner of a polygon whose sides meet at under 90 degrees lies
     * outside every such ball, and the search settles in the interval's
     * middle, a side away (over the whole of a closed trim, always there).
     * The trim point at the curve's own share of the interval is polished
     * too, and the nearer taken when the search's point misses p. */
    if (hint && s && trim->m_type != ON_BrepTrim::singular) {
        double d = edge_sampling_trim_dist(*trim, *s, t, p);
        if (!found || d > miss) {
            double h = edge_sampling_polish(*trim, *hint, range, p);
            if (!found || edge_sampling_trim_dist(*trim, *s, h, p) < d)
                t = h;
        }
    }
    ON_3dPoint q = trim->PointAt(t);
    uv = ON_2dPoint(q.x, q.y);
    return true;
}

ON_3dVector brep_mesher_state::trim_point_normal(const ON_BrepTrim &trim, const ON_2dPoint &uv)
{
    if (trim.m_type == ON_BrepTrim::singular)
        return ON_3dVector::UnsetVector;
    const ON_Surface *s = trim.SurfaceOf();
    const ON_BrepFace *f = trim.Face();
    if (!s || !f)
        return ON_3dVector::UnsetVector;
    auto known = face_planes.find(f->m_face_index);
    if (known == face_planes.end()) {
        double tol = std::min(0.001 * s->BoundingBox().Diagonal().Length(), 0.05);
        ON_Plane plane;
        bool planar = s->IsPlanar(&plane, tol);
        known = face_planes.emplace(f->m_face_index, std::make_pair(planar, plane.zaxis)).first;
    }
    ON_3dVector n = ON_3dVector::UnsetVector;
    if (known->second.first) {
        n = known->second.second;
    } else {
        ON_3dPoint p;
        if (!crease_surface_normal(s, uv.x, uv.y, p, n))
            return ON_3dVector::UnsetVector;
    }
    return f->m_bRev ? -n : n;
}

/* The split point's 2-D point, mapping and normal in one face's mesh;
 * returns the 2-D index. */
static int edge_sampling_split_point(brep_mesher_state &st, const ON_BrepTrim &trim, ON_3dPoint *N,
                                     const ON_2dPoint &uv, int edge)
{
    face_tri_mesh &m = st.mesh(trim.FaceIndexOf());
    int i2 = m.add_2d_point(uv);
    ON_3dVector *n = new ON_3dVector(st.trim_point_normal(trim, uv));
    edge_sampling_share_normal(st, m, N, n);
    int i3 = m.add_point(N);
    edge_sampling_map(m, i2, i3);
    m.normals.push_back(n);
    st.register_normal(n, *N, m.face_index, -1, trim.m_trim_index, edge, uv.x, uv.y);
    m.normal_map[i3] = (int)m.normals.size() - 1;
    return i2;
}

bool edge_curve_kink(const ON_NurbsCurve &c, double t, ON_3dVector *left, ON_3dVector *right)
{
    ON_3dPoint p;
    ON_3dVector l, r;
    if (!c.EvTangent(t, p, l, -1) || !c.EvTangent(t, p, r, 1))
        return false;
    if (!(l * r < 1.0 - EDGE_SAMPLING_SAME_NORMAL))
        return false;
    if (left)
        *left = l;
    if (right)
        *right = r;
    return true;
}

std::vector<double> edge_curve_kinks(const ON_NurbsCurve &c)
{
    std::vector<double> out;
    int n = c.SpanCount();
    if (n < 2)
        return out;
    std::vector<double> ends(n + 1);
    if (!c.GetSpanVector(ends.data()))
        return out;
    for (int k = 1; k < n; k++)
        if (edge_curve_kink(c, ends[k], nullptr, nullptr))
            out.push_back(ends[k]);
    return out;
}

/* The trim parameter of polygon edge e (a trim of segment s) at the
 * share of e that curve parameter a has of s: where the trim runs as the
 * curve does, the point itself. */
static double edge_sampling_trim_share(const edge_segment &s, const polygon_edge &e,
                                       const ON_BrepTrim &trim, double a)
{
    double len = s.t_end - s.t_begin;
    double f = len > 0.0 ? (a - s.t_begin) / len : 0.5;
    if (trim.m_bRev3d)
        f = 1.0 - f;
    return e.trim_start + f * (e.trim_end - e.trim_start);
}

/* The one-sided tangents of c at t into left and right where c has a kink
 * there; both left alone elsewhere. */
static void edge_sampling_kink_tangents(const ON_NurbsCurve &c, double t, ON_3dVector &left,
                                        ON_3dVector &right)
{
    ON_3dVector l, r;
    if (edge_curve_kink(c, t, &l, &r)) {
        left = l;
        right = r;
    }
}

/* Replaces e by p-r and r-q in its polygon; the two new edges in order. */
static void edge_sampling_split_poly(polygon_edge *e, const ON_2dPoint &uv, int i2, double s,
                                     polygon_edge *out[2])
{
    loop_polygon *poly = e->polygon;
    int p = e->v[0], q = e->v[1];
    int trim_index = e->trim_index, loop_type = e->loop_type;
    double t0 = e->trim_start, t1 = e->trim_end;
    poly->remove_ordered_edge(p, q);
    int r = poly->add_polygon_point(uv, i2);
    out[0] = poly->add_ordered_edge(p, r);
    out[1] = poly->add_ordered_edge(r, q);
    for (int k = 0; k < 2; k++) {
        out[k]->trim_index = trim_index;
        out[k]->loop_type = loop_type;
    }
    out[0]->trim_start = t0;
    out[0]->trim_end = s;
    out[1]->trim_start = s;
    out[1]->trim_end = t1;
}

edge_segment_set brep_mesher_state::split_edge_segment(edge_segment *s, bool force, bool keep_trees)
{
    if (!s)
        return edge_segment_set();
    return split_segment_at(s, (s->t_begin + s->t_end) * 0.5, force, keep_trees);
}

edge_segment_set brep_mesher_state::split_edge_segment_at(edge_segment *s, double t,
                                                          bool keep_trees)
{
    if (!s || !(t > s->t_begin && t < s->t_end))
        return edge_segment_set();
    return split_segment_at(s, t, true, keep_trees);
}

edge_segment_set brep_mesher_state::split_segment_at(edge_segment *s, double a, bool force,
                                                     bool keep_trees)
{
    edge_segment_set result;
    if (!s || !s->poly_edge_a || !s->poly_edge_b || !s->curve)
        return result;
    const ON_BrepTrim *trimA = brep->Trim(s->poly_edge_a->trim_index);
    const ON_BrepTrim *trimB = brep->Trim(s->poly_edge_b->trim_index);
    if (!trimA || !trimB)
        return result;
    ON_3dPoint P;
    ON_3dVector T;
    if (!s->curve->EvTangent(a, P, T)) {
        P = s->curve->PointAt(a);
        T = ON_3dVector::UnsetVector;
    }
    if (!force && !segment_needs_split(*s, P))
        return result;
    /* At a kink each half keeps the tangent of its own side. */
    ON_3dVector TL = T, TR = T;
    edge_sampling_kink_tangents(*s->curve, a, TL, TR);
    double chord = s->p_begin && s->p_end ? s->p_begin->DistanceTo(*s->p_end) : 0.0;
    /* Test both before either logs, so a seam face is counted once. */
    bool overA = over_budget(trimA->FaceIndexOf(), "edge refinement", chord);
    bool overB = over_budget(trimB->FaceIndexOf(), "edge refinement", chord);
    if (overA || overB)
        return result;

    ON_3dPoint *N = new ON_3dPoint(P);
    register_point(N, -1, -1, -1, s->edge_index, 0.0, 0.0);
    edge_points.insert(N);

    ON_2dPoint uvA, uvB;
    double sA = 0.0, sB = 0.0;
    double hA = edge_sampling_trim_share(*s, *s->poly_edge_a, *trimA, a);
    double hB = edge_sampling_trim_share(*s, *s->poly_edge_b, *trimB, a);
    find_trim_point(s->poly_edge_a, P, uvA, sA, &hA);
    find_trim_point(s->poly_edge_b, P, uvB, sB, &hB);
    int iA2 = edge_sampling_split_point(*this, *trimA, N, uvA, s->edge_index);
    int iB2 = edge_sampling_split_point(*this, *trimB, N, uvB, s->edge_index);

    edge_segment *H = new_segment(s), *J = new_segment(s);
    H->t_begin = s->t_begin;
    H->t_end = a;
    H->p_begin = s->p_begin;
    H->p_end = N;
    H->tangent_begin = s->tangent_begin;
    H->tangent_end = TL;
    J->t_begin = a;
    J->t_end = s->t_end;
    J->p_begin = N;
    J->p_end = s->p_end;
    J->tangent_begin = TR;
    J->tangent_end = s->tangent_end;
    H->v_begin = J->v_begin = s->v_begin;
    H->v_end = J->v_end = s->v_end;

    if (keep_trees) {
        for (polygon_edge *e : { s->poly_edge_a, s->poly_edge_b }) {
            rtree2d_remove_trim_edge(e);
            rtree3d_remove_trim_edge(e);
        }
    }
    polygon_edge *na[2], *nb[2];
    edge_sampling_split_poly(s->poly_edge_a, uvA, iA2, sA, na);
    edge_sampling_split_poly(s->poly_edge_b, uvB, iB2, sB, nb);
    bool revA = trimA->m_bRev3d, revB = trimB->m_bRev3d;
    H->poly_edge_a = revA ? na[1] : na[0];
    J->poly_edge_a = revA ? na[0] : na[1];
    H->poly_edge_b = revB ? nb[1] : nb[0];
    J->poly_edge_b = revB ? nb[0] : nb[1];
    H->poly_edge_a->eseg = H->poly_edge_b->eseg = H;
    J->poly_edge_a->eseg = J->poly_edge_b->eseg = J;
    if (keep_trees) {
        for (polygon_edge *e : { na[0], na[1], nb[0], nb[1] }) {
            rtree2d_add_trim_edge(e, false);
            rtree3d_add_trim_edge(e);
        }
    }
    edge_segment_set &set = edge_segments[s->edge_index];
    set.erase(s);
    delete s;
    set.insert(H);
    set.insert(J);
    result.insert(H);
    result.insert(J);
    return result;
}

std::vector<polygon_edge *> brep_mesher_state::split_unedged_trim_edge(polygon_edge *e,
                                                                       bool keep_trees)
{
    std::vector<polygon_edge *> out;
    const ON_BrepTrim *trim = e ? brep->Trim(e->trim_index) : nullptr;
    if (!trim)
        return out;
    loop_polygon *poly = e->polygon;
    double s = (e->trim_start + e->trim_end) * 0.5;
    ON_3dPoint q = trim->PointAt(s);
    ON_2dPoint uv(q.x, q.y);
    face_tri_mesh &m = mesh(trim->FaceIndexOf());
    int i2 = m.add_2d_point(uv);
    auto first2d = poly->poly_to_mesh.find(e->v[0]);
    auto first3d =
        first2d == poly->poly_to_mesh.end() ? m.p2d_to_3d.end() : m.p2d_to_3d.find(first2d->second);
    if (first3d != m.p2d_to_3d.end())
        edge_sampling_map(m, i2, first3d->second);
    if (keep_trees)
        rtree2d_remove_trim_edge(e);
    singular_trim_segs.erase(e);
    int p = e->v[0], r_end = e->v[1];
    int trim_index = e->trim_index, loop_type = e->loop_type;
    double t0 = e->trim_start, t1 = e->trim_end;
    poly->remove_ordered_edge(p, r_end);
    int r = poly->add_polygon_point(uv, i2);
    polygon_edge *h = poly->add_edge(p, r);
    polygon_edge *j = poly->add_edge(r, r_end);
    if (!h || !j)
        return out;
    h->trim_index = j->trim_index = trim_index;
    h->loop_type = j->loop_type = loop_type;
    h->trim_start = t0;
    h->trim_end = s;
    j->trim_start = s;
    j->trim_end = t1;
    out.push_back(h);
    out.push_back(j);
    if (keep_trees) {
        rtree2d_add_trim_edge(h, false);
        rtree2d_add_trim_edge(j, false);
    }
    return out;
}

/* Polygon edges of one singular trim, in creation order. */
static std::vector<polygon_edge *> edge_sampling_trim_edges(const loop_polygon &poly,
                                                            int trim_index)
{
    std::vector<polygon_edge *> out;
    for (polygon_edge *e : poly.poly_edges)
        if (e->trim_index == trim_index && !e->eseg)
            out.push_back(e);
    return out;
}

void brep_mesher_state::split_singular_trims()
{
    /* The overlap pass may have split a singular trim already (its halves
     * leave the waiting set), so every trim without an edge is counted
     * again here: each ends with SINGULAR_TRIM_EDGES edges, the halvings
     * keeping their parameter lengths equal. */
    singular_trim_segs.clear();
    for (int ti = 0; ti < brep->m_T.Count(); ti++) {
        const ON_BrepTrim &trim = brep->m_T[ti];
        const ON_BrepFace *f = trim.Face();
        if (trim.m_ei >= 0 || !f || !trim.Loop())
            continue;
        loop_polygon *poly = nullptr;
        for (int j = 0; j < f->LoopCount() && !poly; j++)
            if (f->Loop(j) == trim.Loop())
                poly = face_loop_polygon(f->m_face_index, j);
        if (!poly)
            continue;
        std::vector<polygon_edge *> round = edge_sampling_trim_edges(*poly, ti);
        while (!round.empty() && round.size() < SINGULAR_TRIM_EDGES) {
            std::vector<polygon_edge *> made;
            for (polygon_edge *e : round) {
                std::vector<polygon_edge *> two = split_unedged_trim_edge(e, false);
                if (two.empty())
                    return;
                made.insert(made.end(), two.begin(), two.end());
            }
            round.swap(made);
        }
    }
}

} // namespace kbm
