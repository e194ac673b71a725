/*
 * edge_refine.cpp: how many boundary points every edge gets: the derived
 * limits, the split test (chord, deviation, tangent and normal turning,
 * the faces' bend across a curved edge when abs is set, neighbouring
 * chords for straight edges), chord statistics and the refinement passes.
 *
 * Invariant: every pass splits through split_edge_segment, so the shared
 * points and both trims' polygons stay in step; a refinement pass ends
 * because every split halves a parameter interval and splits stop below
 * the minimum length or at the face point budget.
 */
#include "brep_mesh/mesher_state.h"

#include "ku/log.h"
#include "nurbs/kon_line.h"

#include <algorithm>
#include <cmath>

namespace kbm {

using kon::ON_BrepEdge;
using kon::ON_BrepLoop;
using kon::ON_Curve;
using kon::ON_Line;

static const double EDGE_REFINE_LINEAR = 0.0005;
static const double EDGE_REFINE_NORMAL_SLACK = 1.1920928955078125e-7; /* 2^-23 */

static double edge_refine_median(std::vector<double> v)
{
    if (v.empty())
        return -1.0;
    size_t n = v.size();
    std::nth_element(v.begin(), v.begin() + n / 2, v.end());
    double hi = v[n / 2];
    if (n % 2)
        return hi;
    double lo = *std::max_element(v.begin(), v.begin() + n / 2);
    return (lo + hi) / 2.0;
}

static double edge_refine_chord(const edge_segment *s)
{
    return s->p_begin && s->p_end ? s->p_begin->DistanceTo(*s->p_end) : 0.0;
}

static bool edge_refine_curved(const ON_BrepEdge &E)
{
    const ON_Curve *c = E.EdgeCurveOf();
    return c && !c->IsLinear(EDGE_REFINE_LINEAR);
}

void brep_mesher_state::derive_mesher_limits()
{
    bool no_abs = !mesh_value_set(tol.abs) && !mesh_value_set(tol.len_max_abs);
    if ((no_abs || !mesh_value_set(tol.len_min_abs)) && !mesh_value_set(tol.rel) &&
        !mesh_value_set(tol.len_max_rel) && !mesh_value_set(tol.len_min_rel) &&
        !mesh_value_set(tol.aux_limit_1) && !mesh_value_set(tol.aux_limit_2))
        tol.rel = 0.01;
    norm_cos = mesh_value_set(tol.norm) ? std::cos(tol.norm) : -1.0;
}

/* The loop median of the loop of polygon edge e, -1 on a planar surface. */
static double edge_refine_loop_median(const brep_mesher_state &st, const polygon_edge *e)
{
    const ON_BrepTrim *t = e ? st.brep->Trim(e->trim_index) : nullptr;
    const ON_BrepLoop *l = t ? t->Loop() : nullptr;
    const kon::ON_Surface *s = t ? t->SurfaceOf() : nullptr;
    if (!l || !s || s->IsPlanar(nullptr, EDGE_REFINE_LINEAR))
        return -1.0;
    auto it = st.loop_median_chord.find(l->m_loop_index);
    return it == st.loop_median_chord.end() ? -1.0 : it->second;
}

/* The trim, surface and parameter-space ends of polygon edge e; false
 * when one is missing. */
static bool edge_refine_edge_uv(const brep_mesher_state &st, const polygon_edge *e,
                                const ON_BrepTrim *&trim, const kon::ON_Surface *&srf,
                                ON_2dPoint &a, ON_2dPoint &b)
{
    trim = e ? st.brep->Trim(e->trim_index) : nullptr;
    srf = trim ? trim->SurfaceOf() : nullptr;
    const loop_polygon *poly = e ? e->polygon : nullptr;
    if (!srf || !poly || e->v[0] < 0 || e->v[1] < 0 ||
        (size_t)e->v[0] >= poly->poly_points.size() || (size_t)e->v[1] >= poly->poly_points.size())
        return false;
    a = poly->poly_points[e->v[0]];
    b = poly->poly_points[e->v[1]];
    return true;
}

/* p clamped into the domain of srf. */
static ON_2dPoint edge_refine_clamp(const kon::ON_Surface *srf, const ON_2dPoint &p)
{
    kon::ON_Interval u = srf->Domain(0), v = srf->Domain(1);
    return ON_2dPoint(std::min(u.Max(), std::max(u.Min(), p.x)),
                      std::min(v.Max(), std::max(v.Min(), p.y)));
}

/* The share of the distance tolerance the surface may stand off the chord
 * across the band that a straight edge's segment keeps free of samples;
 * the sampler's patches take the same share. */
static const double EDGE_REFINE_BAND_SHARE = 0.5;

/* The triangles bridging that band reach the samples beyond it, so the
 * surface is measured across this many bands. */
static const double EDGE_REFINE_BAND_SPAN = 2.0;

/* How far the surface beside polygon edge e (of a segment of the given
 * chord) bows away from the chord across the band the sampler keeps clear
 * of it, taken EDGE_REFINE_BAND_SPAN times: from the edge's middle
 * inwards, as far as its control point lies (half the edge's length in
 * the parameters) or as far as the 3-D trim tree's boxes reach (a quarter
 * chord on each axis: half the chord is taken), whichever is further;
 * kept in the surface's domain and within half a closed direction's
 * period.  0 when a point is missing or does not evaluate. */
static double edge_refine_band_deviation(const brep_mesher_state &st, const polygon_edge *e,
                                         double chord)
{
    const ON_BrepTrim *t = nullptr;
    const kon::ON_Surface *s = nullptr;
    ON_2dPoint a, b;
    if (!edge_refine_edge_uv(st, e, t, s, a, b))
        return 0.0;
    double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0))
        return 0.0;
    /* The face lies left of every trim: n = (-dy, dx) / len points inside. */
    double nu = -dy / len, nv = dx / len;
    double mu = (a.x + b.x) / 2.0, mv = (a.y + b.y) / 2.0;
    ON_3dPoint p0;
    ON_3dVector su, sv;
    if (!s->Ev1Der(mu, mv, p0, su, sv))
        return 0.0;
    double speed = (nu * su + nv * sv).Length();
    double reach = len / 2.0;
    if (speed > 0.0 && std::isfinite(speed))
        reach = std::max(reach, chord / 2.0 / speed);
    reach *= EDGE_REFINE_BAND_SPAN;
    /* Round a closed direction the far side of the band comes back to
     * the edge (a cone's section closes on its seam): a reach past half
     * the period, clamped at the domain's end, measured nothing.  (The
     * direction is tested first: asking a surface of revolution whether
     * it closes builds its NURBS form.) */
    const double inward[2] = { nu, nv };
    for (int d = 0; d < 2; d++)
        if (std::fabs(inward[d]) > 0.0 && s->IsClosed(d))
            reach = std::min(reach, 0.5 * s->Domain(d).Length() / std::fabs(inward[d]));
    ON_2dPoint c = edge_refine_clamp(s, ON_2dPoint(mu + reach * nu, mv + reach * nv));
    double cu = c.x, cv = c.y;
    ON_3dPoint p1 = s->PointAt(cu, cv);
    ON_3dPoint pm = s->PointAt((mu + cu) / 2.0, (mv + cv) / 2.0);
    if (!p1.IsValid() || !pm.IsValid() || !(p0.DistanceTo(p1) > 0.0))
        return 0.0;
    double d = ON_Line(p0, p1).DistanceTo(pm);
    return std::isfinite(d) ? d : 0.0;
}

/* The normal of p in face's mesh; false when it has none that is set. */
static bool edge_refine_point_normal(brep_mesher_state &st, int face, ON_3dPoint *p, ON_3dVector &n)
{
    face_tri_mesh &m = st.mesh(face);
    auto pi = m.point_index.find(p);
    if (pi == m.point_index.end())
        return false;
    auto ni = m.normal_map.find(pi->second);
    if (ni == m.normal_map.end() || ni->second < 0 || (size_t)ni->second >= m.normals.size() ||
        !m.normals[ni->second])
        return false;
    n = *m.normals[ni->second];
    return n.IsValid();
}

/* How far srf stands off the triangle on the chord from a2 to b2 (in
 * its parameters) whose third corner lies on the surface to the left, an
 * equilateral triangle's height from the chord's middle: the best
 * triangle a face can make on that chord.  0 where it does not evaluate. */
static double edge_refine_bridge_deviation(const kon::ON_Surface *srf, const ON_2dPoint &a2,
                                           const ON_2dPoint &b2)
{
    ON_2dPoint m2((a2.x + b2.x) / 2.0, (a2.y + b2.y) / 2.0);
    double dx = b2.x - a2.x, dy = b2.y - a2.y, d = std::sqrt(dx * dx + dy * dy);
    ON_3dPoint p, A = srf->PointAt(a2.x, a2.y), B = srf->PointAt(b2.x, b2.y);
    ON_3dVector su, sv;
    if (!(d > 0.0) || !A.IsValid() || !B.IsValid() || !srf->Ev1Der(m2.x, m2.y, p, su, sv))
        return 0.0;
    ON_2dPoint left(-dy / d, dx / d);
    double j = (su * left.x + sv * left.y).Length();
    double height = 0.5 * std::sqrt(3.0) * A.DistanceTo(B);
    if (!(j > 0.0) || !std::isfinite(height / j))
        return 0.0;
    ON_2dPoint q2 =
        edge_refine_clamp(srf, ON_2dPoint(m2.x + left.x * height / j, m2.y + left.y * height / j));
    ON_2dPoint c2((a2.x + b2.x + q2.x) / 3.0, (a2.y + b2.y + q2.y) / 3.0);
    ON_3dPoint Q = srf->PointAt(q2.x, q2.y), C = srf->PointAt(c2.x, c2.y);
    ON_3dVector n = kon::ON_CrossProduct(B - A, Q - A);
    double len = n.Length();
    if (!Q.IsValid() || !C.IsValid() || !(len > 0.0))
        return 0.0;
    double dev = std::fabs((C - A) * n) / len;
    return std::isfinite(dev) ? dev : 0.0;
}

/* True when polygon edge e's face, curving smoothly across e, stands off
 * every triangle on e's chord by more than limit.  Smoothly: the triangle
 * on half the chord stands off within a factor two of a quarter as much,
 * as on a smooth surface.  Across a crease or a cusp halving gains no
 * more than the chord's own shrinking, or moves the triangle off the
 * crease altogether, and splitting there would only crowd the crease. */
static bool edge_refine_bent_face(const brep_mesher_state &st, const polygon_edge *e, double limit)
{
    const ON_BrepTrim *t = nullptr;
    const kon::ON_Surface *srf = nullptr;
    ON_2dPoint a2, b2;
    if (!edge_refine_edge_uv(st, e, t, srf, a2, b2))
        return false;
    double full = edge_refine_bridge_deviation(srf, a2, b2);
    if (!(full > limit))
        return false;
    ON_3dPoint m = t->PointAt((e->trim_start + e->trim_end) / 2.0);
    if (!m.IsValid())
        return false;
    double half = edge_refine_bridge_deviation(srf, a2, ON_2dPoint(m.x, m.y));
    return half > 0.125 * full && half < 0.5 * full;
}

/* True when a triangle on the chord of curved segment s stands off one of
 * its faces by more than abs however it is shaped.  The curve's own
 * sagitta follows the edge alone, but the triangles along the edge reach
 * a chord's length into each face, and where a face curves more sharply
 * across the edge than along it (a torus's outer seam, an ellipsoid's
 * seam near a pole) they stood off the surface by more than abs.  A
 * segment ending at a pole or apex keeps the curve's own test: a seam
 * point brought nearer that one point meets it from both sides of the
 * seam in the parameter-space triangulation (an edge in four triangles). */
static bool edge_refine_bent_across(const brep_mesher_state &st, const edge_segment &s)
{
    if (!s.p_begin || !s.p_end || st.singular_normals.count(s.p_begin) ||
        st.singular_normals.count(s.p_end))
        return false;
    return edge_refine_bent_face(st, s.poly_edge_a, st.tol.abs) ||
           edge_refine_bent_face(st, s.poly_edge_b, st.tol.abs);
}

bool brep_mesher_state::boundary_only_edge(int edge)
{
    const ON_BrepEdge *E = brep ? brep->Edge(edge) : nullptr;
    if (!E || E->TrimCount() < 1)
        return false;
    for (int k = 0; k < E->TrimCount(); k++) {
        const ON_BrepTrim *t = E->Trim(k);
        if (!t || !boundary_only(t->FaceIndexOf()))
            return false;
    }
    return true;
}

bool brep_mesher_state::segment_needs_split(const edge_segment &s, const ON_3dPoint &P)
{
    double a = edge_refine_chord(&s);
    double Lmax = mesh_value_set(tol.len_max_abs) ? tol.len_max_abs : 1.1 * s.ctrl_len;
    double Lmin = mesh_value_set(tol.rel) ? tol.rel * s.ctrl_len : 0.0;
    double D = mesh_value_set(tol.abs) ? tol.abs : a;
    switch (s.edge_kind) {
    case 0: return false;
    case 1:
    case 4: break;
    case 2: {
        double m1 = edge_refine_loop_median(*this, s.poly_edge_a);
        double m2 = edge_refine_loop_median(*this, s.poly_edge_b);
        if (m1 < 0 && m2 < 0) {
            ku_log("Error - both loops report invalid median lengths\n");
            return false;
        }
        double m = m1 > 0 ? m1 : m2;
        if (m2 > 0)
            m = std::min(m2, m);
        /* Between faces that take no samples (a cylinder's seam) the
         * segments grade nothing: their ends are the only points there. */
        if (boundary_only_edge(s.edge_index)) {
            if (!mesh_value_set(tol.len_max_abs))
                return false;
            break;
        }
        Lmax = 5.0 * m;
        Lmin = 0.2 * m;
        break;
    }
    case 3: {
        /* The grading spaces the samples of the planes beside a curved
         * vertex; planes that take none need only the edge's ends. */
        if (boundary_only_edge(s.edge_index) && !mesh_value_set(tol.len_max_abs))
            return false;
        double e = -1.0, f = -1.0;
        if (s.v_begin && (s.p_begin == s.v_begin || s.p_end == s.v_begin)) {
            auto it = vertex_min_chord.find(s.v_begin);
            e = it == vertex_min_chord.end() ? -1.0 : it->second;
        }
        if (s.v_end && (s.p_begin == s.v_end || s.p_end == s.v_end)) {
            auto it = vertex_min_chord.find(s.v_end);
            f = it == vertex_min_chord.end() ? -1.0 : it->second;
        }
        double g = e > 0 ? e : f;
        if (f > 0)
            g = std::min(f, g);
        if (g > 0 && g < DBL_MAX) {
            Lmax = 2.0 * g;
            Lmin = 0.5 * g;
        }
        break;
    }
    default: ku_log("Error - invalid edge type: %d\n", s.edge_kind); return false;
    }
    if (a > Lmax)
        return true;
    if (a < Lmin)
        return false;
    /* A straight edge on a curved face (a cylinder's seam) keeps the
     * samples off by a share of its own length, and the triangles bridging
     * that band must stay within the distance tolerance too: split until
     * the surface across the band on both sides is flat enough. */
    if (s.edge_kind == 2 && mesh_value_set(tol.abs) && !boundary_only_edge(s.edge_index)) {
        double limit = EDGE_REFINE_BAND_SHARE * tol.abs;
        if (edge_refine_band_deviation(*this, s.poly_edge_a, a) > limit ||
            edge_refine_band_deviation(*this, s.poly_edge_b, a) > limit)
            return true;
    }
    if (s.edge_kind != 1)
        return false;
    if (s.p_begin && s.p_end && ON_Line(*s.p_begin, *s.p_end).DistanceTo(P) > D)
        return true;
    if (mesh_value_set(tol.abs) && edge_refine_bent_across(*this, s))
        return true;
    if (kon::ON_DotProduct(s.tangent_begin, s.tangent_end) < norm_cos)
        return true;
    const ON_BrepEdge *E = brep->Edge(s.edge_index);
    for (int k = 0; E && k < 2; k++) {
        const ON_BrepTrim *t = E->Trim(k);
        ON_3dVector n0, n1;
        if (t && edge_refine_point_normal(*this, t->FaceIndexOf(), s.p_begin, n0) &&
            edge_refine_point_normal(*this, t->FaceIndexOf(), s.p_end, n1) &&
            kon::ON_DotProduct(n0, n1) < norm_cos - EDGE_REFINE_NORMAL_SLACK)
            return true;
    }
    return false;
}

double brep_mesher_state::edge_median_chord(int edge) const
{
    auto it = edge_segments.find(edge);
    if (it == edge_segments.end() || it->second.empty())
        return -DBL_MAX;
    std::vector<double> chords;
    for (const edge_segment *s : it->second)
        chords.push_back(edge_refine_chord(s));
    return edge_refine_median(chords);
}

void brep_mesher_state::compute_loop_median_chords()
{
    for (int li = 0; li < brep->m_L.Count(); li++) {
        const ON_BrepLoop &l = brep->m_L[li];
        std::vector<double> chords;
        for (int k = 0; k < l.TrimCount(); k++) {
            const ON_BrepTrim *t = l.Trim(k);
            const ON_BrepEdge *E = t ? t->Edge() : nullptr;
            if (!E || !edge_refine_curved(*E))
                continue;
            auto it = edge_segments.find(E->m_edge_index);
            if (it == edge_segments.end())
                continue;
            for (const edge_segment *s : it->second)
                chords.push_back(edge_refine_chord(s));
        }
        loop_median_chord[li] = edge_refine_median(chords);
    }
}

void brep_mesher_state::compute_vertex_min_chords()
{
    for (int vi = 0; vi < brep->m_V.Count(); vi++) {
        auto vp = vertex_points.find(vi);
        if (vp == vertex_points.end())
            continue;
        ON_3dPoint *P = vp->second;
        double best = DBL_MAX;
        const ON_BrepVertex &V = brep->m_V[vi];
        for (int k = 0; k < V.m_ei.Count(); k++) {
            auto it = edge_segments.find(V.m_ei[k]);
            if (it == edge_segments.end())
                continue;
            for (const edge_segment *s : it->second)
                if (s->p_begin == P || s->p_end == P)
                    best = std::min(best, edge_refine_chord(s));
        }
        vertex_min_chord[P] = best;
    }
}

/* Splits every segment of segs once (forced, trees kept); false when one
 * refuses and refusal fails the pass. */
static bool edge_refine_split_all(brep_mesher_state &st, edge_segment_set &segs, bool must)
{
    edge_segment_set out;
    for (edge_segment *s : segs) {
        edge_segment_set two = st.split_edge_segment(s, true, true);
        if (two.empty()) {
            if (must)
                return false;
            out.insert(s);
        } else {
            out.insert(two.begin(), two.end());
        }
    }
    segs.swap(out);
    return true;
}

/* Splits the one segment of an edge at every kink of its curve, so each
 * corner of a polygon is a boundary point: a chord across a corner cuts it
 * off both faces, and no later halving of the parameters reaches a corner
 * that is not at a dyadic share of the edge (a triangle's).  False when a
 * split is refused. */
static bool edge_refine_split_kinks(brep_mesher_state &st, const edge_segment_set &segs)
{
    if (segs.size() != 1 || !(*segs.begin())->curve)
        return true;
    edge_segment *rest = *segs.begin();
    for (double t : edge_curve_kinks(*rest->curve)) {
        if (!(t > rest->t_begin && t < rest->t_end))
            continue;
        edge_segment_set two = st.split_edge_segment_at(rest, t, true);
        if (two.size() != 2)
            return false;
        edge_segment *lo = *two.begin(), *hi = *two.rbegin();
        rest = lo->t_begin > hi->t_begin ? lo : hi;
    }
    return true;
}

bool brep_mesher_state::initial_edge_splits()
{
    for (auto &kv : edge_segments) {
        const ON_BrepEdge *E = brep->Edge(kv.first);
        const ON_BrepTrim *t0 = E ? E->Trim(0) : nullptr;
        const ON_BrepTrim *t1 = E ? E->Trim(1) : nullptr;
        if (!t0 || !t1 || t0->m_type == ON_BrepTrim::singular)
            return false;
        if (!edge_refine_split_kinks(*this, kv.second))
            return false;
        edge_segment_set segs = kv.second;
        /* The kinks' pieces stand for the first forced halving (of a
         * closed edge, else of a curved one): an octahedron's meridian,
         * kinked in its middle, gets the segments it got before. */
        bool kinked = segs.size() > 1;
        bool closed = t0->IsClosed() || t1->IsClosed();
        if (closed && !kinked && !edge_refine_split_all(*this, segs, true))
            return false;
        if (edge_refine_curved(*E)) {
            if ((closed || !kinked) && !edge_refine_split_all(*this, segs, true))
                return false;
            edge_refine_split_all(*this, segs, false);
        }
    }
    return true;
}

void brep_mesher_state::refine_edge(int edge, bool force, double limit)
{
    edge_segment_set work = edge_segments[edge], done, next;
    while (!work.empty()) {
        while (!work.empty()) {
            edge_segment *s = *work.begin();
            work.erase(work.begin());
            edge_segment_set two;
            if (!force || edge_refine_chord(s) > limit)
                two = split_edge_segment(s, force, false);
            if (two.empty())
                done.insert(s);
            else
                next.insert(two.begin(), two.end());
        }
        work.swap(next);
    }
    edge_segments[edge] = done;
}

void brep_mesher_state::refine_curved_edges()
{
    for (int ei = 0; ei < brep->m_E.Count(); ei++)
        if (edge_refine_curved(brep->m_E[ei]))
            refine_edge(ei, false, -1.0);
}

void brep_mesher_state::grade_curved_edges()
{
    compute_vertex_min_chords();
    std::map<int, double> limits;
    for (int ei = 0; ei < brep->m_E.Count(); ei++) {
        const ON_BrepEdge &E = brep->m_E[ei];
        if (!edge_refine_curved(E))
            continue;
        double h = edge_median_chord(ei), limit = DBL_MAX;
        bool marked = false;
        for (int k = 0; k < 2; k++) {
            const ON_BrepVertex *V = E.Vertex(k);
            for (int j = 0; V && j < V->m_ei.Count(); j++) {
                const ON_BrepEdge *F = brep->Edge(V->m_ei[j]);
                if (!F || !edge_refine_curved(*F))
                    continue;
                double l = edge_median_chord(F->m_edge_index);
                /* A neighbour of no length would force splits without end. */
                if (h > l && mesh_value_set(l)) {
                    limit = std::min(limit, 2.0 * l);
                    marked = true;
                }
            }
        }
        if (marked)
            limits[ei] = limit;
    }
    for (auto &kv : limits)
        refine_edge(kv.first, true, kv.second);
}

void brep_mesher_state::refine_linear_edges()
{
    compute_loop_median_chords();
    for (int ei = 0; ei < brep->m_E.Count(); ei++) {
        const ON_BrepEdge &E = brep->m_E[ei];
        if (E.EdgeCurveOf() && !edge_refine_curved(E))
            refine_edge(ei, false, -1.0);
    }
}

} // namespace kbm
