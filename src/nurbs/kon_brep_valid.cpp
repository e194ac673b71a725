/*
 * kon_brep_valid.cpp: the B-rep's checks: topology (indexes, links both
 * ways, loop closure, trim types), geometry (curves and surfaces, vertices
 * at their edges' ends, trims' ends on their vertices and meeting in
 * parameters), and the manifold, solid and single-surface tests.
 *
 * Invariant: every check reads elements only through bounded lookups, so
 * a B-rep from a file with any indexes is answered without a crash; the
 * first fault found is reported, naming the table and the element.
 */
#include <cmath>

#include "nurbs/kon_brep.h"
#include "nurbs/kon_textlog.h"

namespace kon {

// Answers whether a B-rep's index tables and its geometry agree, and classifies it by how its
// trims use its edges. IsValid runs the topology pass over vertices, edges, trims, loops and
// faces, then the geometry pass, which evaluates curves and surfaces against the vertex points.
// Both passes are chains of static checks joined by &&, so the first failing check ends the run,
// and the log is optional throughout. IsManifold, IsSolid and IsSurface run neither pass: they
// read counts, flags and links directly and write nothing to a log.
static bool brep_valid_has(const ON_SimpleArray<int> &a, int x)
{
    for (int k = 0; k < a.Count(); k++)
        if (a[k] == x)
            return true;
    return false;
}

/* The distance below which two points of a B-rep count as one: the
   larger set tolerance, never below rounding of the points' size. */
static double brep_valid_tol(const ON_3dPoint &p, double t0, double t1)
{
    // The floor grows with the coordinates: at (3, 4, 0) size is 7 and the floor 8e-8. A set
    // tolerance of 0 leaves it there, while one of 0.001 replaces it.
    double size = std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
    double tol = 1e-8 * (1.0 + size);
    // A tolerance that fails ON_IsValid is ignored, so an unset value neither loosens nor breaks
    // the comparison.
    if (ON_IsValid(t0) && t0 > tol)
        tol = t0;
    if (ON_IsValid(t1) && t1 > tol)
        tol = t1;
    return tol;
}

// Follows the links from vertex to edge only; brep_valid_edges follows them back. A vertex with an
// empty m_ei passes.
static bool brep_valid_vertices(const ON_Brep &b, ON_TextLog *log)
{
    for (int i = 0; i < b.m_V.Count(); i++) {
        const ON_BrepVertex &v = b.m_V[i];
        if (v.m_vertex_index != i) {
            if (log)
                log->Print("ON_Brep.m_V[%d].m_vertex_index is %d\n", i, v.m_vertex_index);
            return false;
        }
        for (int k = 0; k < v.m_ei.Count(); k++) {
            const ON_BrepEdge *e = b.Edge(v.m_ei[k]);
            // Either end will do, so a closed edge with the same vertex at both ends passes too.
            if (!e || (e->m_vi[0] != i && e->m_vi[1] != i)) {
                if (log)
                    log->Print("ON_Brep.m_V[%d].m_ei[%d] = %d is not an edge of the vertex\n", i, k,
                               v.m_ei[k]);
                return false;
            }
        }
    }
    return true;
}

// Keeps the rule the trim check builds on: an edge that passes has one or two trims, all distinct,
// and each names that edge in its m_ei.
static bool brep_valid_edges(const ON_Brep &b, ON_TextLog *log)
{
    for (int i = 0; i < b.m_E.Count(); i++) {
        const ON_BrepEdge &e = b.m_E[i];
        const char *fault = nullptr;
        // The order of the tests matters: the curve must be known to exist before its dimension is
        // read, and the first fault found stops the loops below through their !fault condition.
        if (e.m_edge_index != i)
            fault = "m_edge_index is not its index";
        else if (!e.EdgeCurveOf())
            fault = "m_c3i is not a 3-D curve";
        else if (e.ProxyCurve() != e.EdgeCurveOf())
            fault = "does not view m_C3[m_c3i]";
        else if (e.EdgeCurveOf()->Dimension() != 3)
            fault = "its curve is not 3-D";
        else if (e.m_ti.Count() < 1)
            fault = "has no trims";
        else if (e.m_ti.Count() > 2)
            fault = "has more than two trims (non-manifold edges are not supported)";
        for (int k = 0; !fault && k < 2; k++) {
            const ON_BrepVertex *v = b.Vertex(e.m_vi[k]);
            if (!v)
                fault = "m_vi is not a vertex index";
            else if (!brep_valid_has(v->m_ei, i))
                fault = "is not in its vertex's m_ei";
        }
        for (int k = 0; !fault && k < e.m_ti.Count(); k++) {
            const ON_BrepTrim *t = b.Trim(e.m_ti[k]);
            if (!t)
                fault = "m_ti is not a trim index";
            else if (t->m_ei != i)
                fault = "a trim in m_ti is on another edge";
            // A trim listed twice, as in m_ti = {5, 5}, would pass the count test as two uses of
            // the edge, and brep_valid_trim_type would then take the trim for its own partner and
            // accept it as a seam.
            for (int j = 0; !fault && j < k; j++)
                if (e.m_ti[j] == e.m_ti[k])
                    fault = "lists a trim twice";
        }
        if (fault) {
            if (log)
                log->Print("ON_Brep.m_E[%d] %s (m_c3i %d, m_vi %d %d, %d trims)\n", i, fault,
                           e.m_c3i, e.m_vi[0], e.m_vi[1], e.m_ti.Count());
            return false;
        }
    }
    return true;
}

/* The type a trim with an edge must have from its edge's use. */
static const char *brep_valid_trim_type(const ON_Brep &b, const ON_BrepTrim &t,
                                        const ON_BrepEdge &e)
{
    int n = e.m_ti.Count();
    const ON_BrepTrim *o = nullptr;
    // Picks the other trim of the pair: with m_ti = {4, 9}, trim 4 matches entry 0 and gets 9,
    // while trim 9 does not and gets 4.
    if (n == 2)
        o = b.Trim(e.m_ti[e.m_ti[0] == t.m_trim_index ? 1 : 0]);
    // Mated and seam trims both need a partner and differ only in where it lies: in another loop
    // for mated, in the same loop for a seam. The east and west trims that kon_brep_sides_loop
    // puts on one edge of a closed surface share a loop, so they are a seam.
    switch (t.m_type) {
    case ON_BrepTrim::boundary: return n == 1 ? nullptr : "is boundary on an edge with two trims";
    case ON_BrepTrim::mated:
        if (n != 2 || !o)
            return "is mated on an edge without a second trim";
        return o->m_li != t.m_li ? nullptr : "is mated to a trim of its own loop (a seam)";
    case ON_BrepTrim::seam:
        if (n != 2 || !o)
            return "is a seam on an edge without a second trim";
        return o->m_li == t.m_li ? nullptr : "is a seam mated to another loop";
    case ON_BrepTrim::singular: return "is singular but has an edge";
    default: return "has no usable type";
    }
}

// Runs after brep_valid_edges and relies on it for the trim lists of the edges it looks up.
static bool brep_valid_trims(const ON_Brep &b, ON_TextLog *log)
{
    for (int i = 0; i < b.m_T.Count(); i++) {
        const ON_BrepTrim &t = b.m_T[i];
        const char *fault = nullptr;
        const ON_BrepLoop *l = b.Loop(t.m_li);
        const ON_BrepEdge *e = b.Edge(t.m_ei);
        // The loop and the 2-D curve are tested for null before later branches read through them.
        // A null e is no fault yet, because a singular trim has no edge; it becomes one only in
        // the branch after the singular case.
        if (t.m_trim_index != i)
            fault = "m_trim_index is not its index";
        else if (!l)
            fault = "m_li is not a loop index";
        else if (!brep_valid_has(l->m_ti, i))
            fault = "is not in its loop's m_ti";
        else if (!t.TrimCurveOf())
            fault = "m_c2i is not a 2-D curve";
        else if (t.ProxyCurve() != t.TrimCurveOf())
            fault = "does not view m_C2[m_c2i]";
        else if (t.TrimCurveOf()->Dimension() != 2)
            fault = "its curve is not 2-D";
        else if (!b.Vertex(t.m_vi[0]) || !b.Vertex(t.m_vi[1]))
            fault = "m_vi is not a vertex index";
        else if (t.m_type == ON_BrepTrim::singular) {
            // With no edge to compare against, a singular trim is held to its own rule: it starts
            // and ends at one vertex, as kon_brep_sides_loop sets it for a collapsed side.
            if (t.m_ei != -1)
                fault = "is singular but has an edge";
            else if (t.m_vi[0] != t.m_vi[1])
                fault = "is singular with two vertices";
        } else if (!e) {
            fault = "m_ei is not an edge index";
        } else if (!brep_valid_has(e->m_ti, i)) {
            fault = "is not in its edge's m_ti";
        } else if (t.m_vi[0] != e->m_vi[t.m_bRev3d ? 1 : 0] ||
                   t.m_vi[1] != e->m_vi[t.m_bRev3d ? 0 : 1]) {
            // A reversed trim sees its edge's vertices swapped: on an edge with m_vi {2, 5}, a
            // trim with m_bRev3d set must hold {5, 2}, and one without it {2, 5}.
            fault = "has vertices other than its edge's (with m_bRev3d)";
        } else {
            fault = brep_valid_trim_type(b, t, *e);
        }
        if (fault) {
            if (log)
                log->Print("ON_Brep.m_T[%d] %s (type %d, m_ei %d, m_li %d, m_c2i %d)\n", i, fault,
                           (int)t.m_type, t.m_ei, t.m_li, t.m_c2i);
            return false;
        }
    }
    return true;
}

static bool brep_valid_loops(const ON_Brep &b, ON_TextLog *log)
{
    for (int i = 0; i < b.m_L.Count(); i++) {
        const ON_BrepLoop &l = b.m_L[i];
        const char *fault = nullptr;
        const ON_BrepFace *f = b.Face(l.m_fi);
        int n = l.m_ti.Count();
        if (l.m_loop_index != i)
            fault = "m_loop_index is not its index";
        else if (!f)
            fault = "m_fi is not a face index";
        else if (!brep_valid_has(f->m_li, i))
            fault = "is not in its face's m_li";
        else if (l.m_type != ON_BrepLoop::outer && l.m_type != ON_BrepLoop::inner)
            fault = "is neither outer nor inner";
        else if (n < 1)
            fault = "has no trims";
        // The successor index wraps, so the last trim is checked against the first. With a single
        // trim, t and u are the same, and the trim must end at the vertex it starts from.
        for (int k = 0; !fault && k < n; k++) {
            const ON_BrepTrim *t = b.Trim(l.m_ti[k]);
            const ON_BrepTrim *u = b.Trim(l.m_ti[(k + 1) % n]);
            if (!t || t->m_li != i)
                fault = "m_ti names a trim of another loop";
            else if (!u || t->m_vi[1] != u->m_vi[0])
                fault = "is open: a trim ends at another vertex than the next starts";
        }
        if (fault) {
            if (log)
                log->Print("ON_Brep.m_L[%d] %s (m_fi %d, %d trims)\n", i, fault, l.m_fi, n);
            return false;
        }
    }
    return true;
}

static bool brep_valid_faces(const ON_Brep &b, ON_TextLog *log)
{
    for (int i = 0; i < b.m_F.Count(); i++) {
        const ON_BrepFace &f = b.m_F[i];
        const char *fault = nullptr;
        if (f.m_face_index != i)
            fault = "m_face_index is not its index";
        else if (!f.SurfaceOf())
            fault = "m_si is not a surface";
        else if (f.m_li.Count() < 1)
            fault = "has no loops";
        // The two sides of the comparison must agree: entry 0 has to be outer and each later entry
        // must not be. As brep_valid_loops has already refused other types, the later ones are
        // inner.
        for (int k = 0; !fault && k < f.m_li.Count(); k++) {
            const ON_BrepLoop *l = b.Loop(f.m_li[k]);
            if (!l || l->m_fi != i)
                fault = "m_li names a loop of another face";
            else if ((k == 0) != (l->m_type == ON_BrepLoop::outer))
                fault = "does not have exactly one outer loop, first";
            for (int j = 0; !fault && j < k; j++)
                if (f.m_li[j] == f.m_li[k])
                    fault = "lists a loop twice";
        }
        if (fault) {
            if (log)
                log->Print("ON_Brep.m_F[%d] %s (m_si %d, %d loops)\n", i, fault, f.m_si,
                           f.m_li.Count());
            return false;
        }
    }
    return true;
}

bool ON_Brep::IsValidTopology(ON_TextLog *log) const
{
    // Edges come before trims because the trim type test takes for granted that an edge lists
    // distinct trims and no more than two of them.
    return brep_valid_vertices(*this, log) && brep_valid_edges(*this, log) &&
           brep_valid_trims(*this, log) && brep_valid_loops(*this, log) &&
           brep_valid_faces(*this, log);
}

// Null slots in m_C2, m_C3 and m_S are passed over, so a table may have gaps. An edge, trim or
// face that lacks its curve or surface is the topology pass's concern.
static bool brep_valid_objects(const ON_Brep &b, ON_TextLog *log)
{
    for (int i = 0; i < b.m_C2.Count(); i++)
        if (b.m_C2[i] && !b.m_C2[i]->IsValid(log)) {
            if (log)
                log->Print("ON_Brep.m_C2[%d] is not valid\n", i);
            return false;
        }
    for (int i = 0; i < b.m_C3.Count(); i++)
        if (b.m_C3[i] && !b.m_C3[i]->IsValid(log)) {
            if (log)
                log->Print("ON_Brep.m_C3[%d] is not valid\n", i);
            return false;
        }
    for (int i = 0; i < b.m_S.Count(); i++)
        if (b.m_S[i] && !b.m_S[i]->IsValid(log)) {
            if (log)
                log->Print("ON_Brep.m_S[%d] is not valid\n", i);
            return false;
        }
    for (int i = 0; i < b.m_V.Count(); i++)
        if (!b.m_V[i].point.IsValid()) {
            if (log)
                log->Print("ON_Brep.m_V[%d] has no point\n", i);
            return false;
        }
    return true;
}

static bool brep_valid_edge_ends(const ON_Brep &b, ON_TextLog *log)
{
    for (int i = 0; i < b.m_E.Count(); i++) {
        const ON_BrepEdge &e = b.m_E[i];
        for (int k = 0; k < 2; k++) {
            const ON_BrepVertex *v = b.Vertex(e.m_vi[k]);
            // IsValidGeometry can be called without the topology pass, so a missing vertex or
            // curve is skipped here, not reported.
            if (!v || !e.EdgeCurveOf())
                continue;
            ON_3dPoint p = k == 0 ? e.PointAtStart() : e.PointAtEnd();
            double tol = brep_valid_tol(v->point, v->m_tolerance, e.m_tolerance);
            // Written as !(distance <= tol) so that a NaN distance counts as a failure; distance >
            // tol would be false for NaN and let it through. The log shows -1 when the end point
            // itself is invalid.
            if (!p.IsValid() || !(p.DistanceTo(v->point) <= tol)) {
                if (log)
                    log->Print("ON_Brep.m_E[%d]: its %s is %g from vertex m_V[%d]\n", i,
                               k == 0 ? "start" : "end",
                               p.IsValid() ? p.DistanceTo(v->point) : -1.0, e.m_vi[k]);
                return false;
            }
        }
    }
    return true;
}

static bool brep_valid_trim_ends(const ON_Brep &b, ON_TextLog *log)
{
    for (int i = 0; i < b.m_T.Count(); i++) {
        const ON_BrepTrim &t = b.m_T[i];
        const ON_Surface *s = t.SurfaceOf();
        if (!s || !t.TrimCurveOf())
            continue;
        const ON_BrepEdge *e = b.Edge(t.m_ei);
        for (int k = 0; k < 2; k++) {
            const ON_BrepVertex *v = b.Vertex(t.m_vi[k]);
            if (!v)
                continue;
            // The trim's end is a parameter pair, so it is lifted through the surface to a 3-D
            // point before it is compared with the vertex.
            ON_3dPoint uv = k == 0 ? t.PointAtStart() : t.PointAtEnd();
            ON_3dPoint p = s->PointAt(uv.x, uv.y);
            double tol = brep_valid_tol(v->point, v->m_tolerance, t.m_tolerance[k]);
            // The second call folds in a third tolerance by passing the first result as t0. With 0
            // on the vertex, 0.001 on the trim and 0.01 on the edge, tol goes from 0.001 to 0.01.
            // Singular trims have no edge and keep the first result.
            if (e)
                tol = brep_valid_tol(v->point, tol, e->m_tolerance);
            if (!p.IsValid() || !(p.DistanceTo(v->point) <= tol)) {
                if (log)
                    log->Print("ON_Brep.m_T[%d]: its %s on the surface is %g from vertex m_V[%d]\n",
                               i, k == 0 ? "start" : "end",
                               p.IsValid() ? p.DistanceTo(v->point) : -1.0, t.m_vi[k]);
                return false;
            }
        }
    }
    return true;
}

// Sharing a vertex does not prove that trims meet in parameters. On a surface closed in u over [0,
// 1], a trim ending at u = 1 and the next starting at u = 0 touch the same 3-D point, yet are 1
// apart here and are refused.
static bool brep_valid_loop_uv(const ON_Brep &b, ON_TextLog *log)
{
    for (int i = 0; i < b.m_L.Count(); i++) {
        const ON_BrepLoop &l = b.m_L[i];
        int n = l.m_ti.Count();
        for (int k = 0; k < n; k++) {
            const ON_BrepTrim *t = b.Trim(l.m_ti[k]);
            const ON_BrepTrim *u = b.Trim(l.m_ti[(k + 1) % n]);
            if (!t || !u || !t->TrimCurveOf() || !u->TrimCurveOf())
                continue;
            ON_3dPoint p = t->PointAtEnd(), q = u->PointAtStart();
            double size = std::fabs(p.x) + std::fabs(p.y);
            // The limit depends only on the size of the parameters, 8e-8 at (3, 4); the tolerances
            // stored on vertices, edges and trims measure model space and play no part.
            if (!p.IsValid() || !q.IsValid() || !(p.DistanceTo(q) <= 1e-8 * (1.0 + size))) {
                if (log)
                    log->Print("ON_Brep.m_L[%d]: trim m_T[%d] ends in parameters away from the "
                               "start of m_T[%d]\n",
                               i, l.m_ti[k], l.m_ti[(k + 1) % n]);
                return false;
            }
        }
    }
    return true;
}

bool ON_Brep::IsValidGeometry(ON_TextLog *log) const
{
    // The objects' own validity comes first because the later checks evaluate those curves and
    // surfaces.
    return brep_valid_objects(*this, log) && brep_valid_edge_ends(*this, log) &&
           brep_valid_trim_ends(*this, log) && brep_valid_loop_uv(*this, log);
}

bool ON_Brep::IsValid(ON_TextLog *log) const
{
    // Topology has to pass first: the geometry checks skip elements with missing links, so on
    // their own they would not reveal them. A B-rep with empty tables passes both.
    return IsValidTopology(log) && IsValidGeometry(log);
}

bool ON_Brep::IsManifold(bool *is_oriented, bool *has_boundary) const
{
    // A bad edge does not end the loop, so has_boundary still reflects the remaining edges when
    // the result is false.
    bool manifold = true, oriented = true, boundary = false;
    for (int i = 0; i < m_E.Count(); i++) {
        const ON_BrepEdge &e = m_E[i];
        int n = e.m_ti.Count();
        if (n < 1 || n > 2) {
            manifold = false;
            continue;
        }
        if (n == 1) {
            boundary = true;
            continue;
        }
        const ON_BrepTrim *a = Trim(e.m_ti[0]), *c = Trim(e.m_ti[1]);
        const ON_BrepFace *fa = a ? a->Face() : nullptr, *fc = c ? c->Face() : nullptr;
        if (!fa || !fc) {
            manifold = false;
            continue;
        }
        // Each value is the trim's direction along the edge, flipped when its face is flipped.
        // Consistently oriented neighbours run a shared edge in opposite directions: m_bRev3d
        // false and true on unflipped faces differ and pass, but setting m_bRev on one face makes
        // them equal. A seam's two trims pass the same way within one face.
        bool da = a->m_bRev3d != fa->m_bRev, dc = c->m_bRev3d != fc->m_bRev;
        if (da == dc)
            oriented = false;
    }
    // Either pointer may be null. Orientation is reported true only for a manifold B-rep, whatever
    // the edges counted so far said.
    if (is_oriented)
        *is_oriented = manifold && oriented;
    if (has_boundary)
        *has_boundary = boundary;
    return manifold;
}

bool ON_Brep::IsSolid() const
{
    bool oriented = false, boundary = true;
    // The face count keeps an empty B-rep, which IsManifold accepts, from being called solid. One
    // face can be enough: closed in u with its south and north sides collapsed, it has a single
    // seam edge with two opposed trims and no boundary.
    return m_F.Count() > 0 && IsManifold(&oriented, &boundary) && oriented && !boundary;
}

bool ON_Brep::IsSurface() const
{
    // The face must have no holes, hence exactly one loop.
    if (m_F.Count() != 1 || m_F[0].m_li.Count() != 1)
        return false;
    const ON_BrepLoop *l = m_F[0].Loop(0);
    if (!l || l->m_ti.Count() < 1)
        return false;
    // Decided from the m_iso flags alone, without evaluating a curve. Loops from
    // kon_brep_sides_loop pass because it stamps each trim with its side; one trim with any other
    // flag is enough to fail.
    for (int k = 0; k < l->m_ti.Count(); k++) {
        const ON_BrepTrim *t = Trim(l->m_ti[k]);
        if (!t || (t->m_iso != ON_BrepTrim::S_iso && t->m_iso != ON_BrepTrim::E_iso &&
                   t->m_iso != ON_BrepTrim::N_iso && t->m_iso != ON_BrepTrim::W_iso))
            return false;
    }
    return true;
}

} // namespace kon
