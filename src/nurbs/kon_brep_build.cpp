/*
 * kon_brep_build.cpp: adding elements to a B-rep one at a time (vertices,
 * edges, loops, trims, faces), the rollback the compound builders use,
 * the trim types and iso flags, face flipping, and the moved copies of
 * curves and surfaces that transforms and extrusions add.
 *
 * Invariant: every element added here gets its own index, m_brep and the
 * back-references the tables keep (a vertex's edges, an edge's trims, a
 * loop's trims, a face's loops); nothing else is changed.
 */
#include "kon_brep_build.h"

#include <cmath>

#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_xform.h"

namespace kon {

/* ---- mark and rollback ---- */

kon_brep_mark kon_brep_mark_take(const ON_Brep &b)
{
    // The tables only grow at the end while a builder runs, so eight counts are enough: each count
    // is also the index the next element of that kind will get.
    kon_brep_mark m;
    m.c2 = b.m_C2.Count();
    m.c3 = b.m_C3.Count();
    m.s = b.m_S.Count();
    m.v = b.m_V.Count();
    m.e = b.m_E.Count();
    m.t = b.m_T.Count();
    m.l = b.m_L.Count();
    m.f = b.m_F.Count();
    return m;
}

/* Drops the entries of a that are count or more. */
static void brep_build_drop_refs(ON_SimpleArray<int> &a, int count)
{
    // Runs from the end, because removing an entry shifts the later ones down and a forward loop
    // would skip the next. With count 7, the list 3, 7, 8 becomes 3.
    for (int k = a.Count() - 1; k >= 0; k--)
        if (a[k] >= count)
            a.Remove(k);
}

// Undoes additions only: a field changed in an older element stays changed, apart from the index
// lists and the trim types mended below. It relies on nothing older having been removed or
// reordered since the mark.
void kon_brep_rollback(ON_Brep &b, const kon_brep_mark &m)
{
    // Faces, trims and edges go before the surfaces and curves, since their proxies point at the
    // objects deleted next.
    b.m_F.Truncate(m.f);
    b.m_L.Truncate(m.l);
    b.m_T.Truncate(m.t);
    b.m_E.Truncate(m.e);
    b.m_V.Truncate(m.v);
    // The table holds bare pointers, so the objects are deleted by hand before the count drops.
    // The two curve tables below work the same way.
    for (int i = m.s; i < b.m_S.Count(); i++)
        delete b.m_S[i];
    // SetCount is called only to shrink; a table already at or below the mark is left as it is.
    if (b.m_S.Count() > m.s)
        b.m_S.SetCount(m.s);
    for (int i = m.c3; i < b.m_C3.Count(); i++)
        delete b.m_C3[i];
    if (b.m_C3.Count() > m.c3)
        b.m_C3.SetCount(m.c3);
    for (int i = m.c2; i < b.m_C2.Count(); i++)
        delete b.m_C2[i];
    if (b.m_C2.Count() > m.c2)
        b.m_C2.SetCount(m.c2);
    // What remains is older than the mark, but NewEdge, NewTrim and NewLoop may have appended new
    // indexes to its lists.
    for (int i = 0; i < b.m_V.Count(); i++)
        brep_build_drop_refs(b.m_V[i].m_ei, m.e);
    for (int i = 0; i < b.m_E.Count(); i++) {
        int had = b.m_E[i].m_ti.Count();
        brep_build_drop_refs(b.m_E[i].m_ti, m.t);
        // Types are worked out again only where a trim went. If an edge had trims 4 and 9 and the
        // mark was 9, trim 4 is left alone and turns from mated to boundary.
        if (b.m_E[i].m_ti.Count() != had)
            kon_brep_edge_trim_types(b, i);
    }
    for (int i = 0; i < b.m_L.Count(); i++)
        brep_build_drop_refs(b.m_L[i].m_ti, m.t);
    for (int i = 0; i < b.m_F.Count(); i++)
        brep_build_drop_refs(b.m_F[i].m_li, m.l);
}

// Tells a seam from a mated pair by the trims' loop indexes, so m_li must be set before the call.
void kon_brep_edge_trim_types(ON_Brep &b, int ei)
{
    ON_BrepEdge *e = b.Edge(ei);
    if (!e)
        return;
    // The count takes in every trim listed on the edge, even those whose own type is left alone
    // below.
    int n = e->m_ti.Count();
    for (int k = 0; k < n; k++) {
        ON_BrepTrim *t = b.Trim(e->m_ti[k]);
        if (!t || (t->m_type != ON_BrepTrim::unknown && t->m_type != ON_BrepTrim::boundary &&
                   t->m_type != ON_BrepTrim::mated && t->m_type != ON_BrepTrim::seam))
            continue;
        if (n == 1) {
            t->m_type = ON_BrepTrim::boundary;
        } else if (n == 2) {
            // 1 - k picks the other trim of the pair: 1 for 0, and 0 for 1.
            ON_BrepTrim *o = b.Trim(e->m_ti[1 - k]);
            t->m_type = (o && o->m_li == t->m_li) ? ON_BrepTrim::seam : ON_BrepTrim::mated;
        } else {
            t->m_type = ON_BrepTrim::mated;
        }
    }
}

ON_Curve *kon_brep_line_2d(const ON_2dPoint &a, const ON_2dPoint &b, const ON_Interval &d)
{
    ON_LineCurve *c = new (std::nothrow) ON_LineCurve(a, b);
    if (!c)
        return nullptr;
    // SetDomain is tried only on an increasing interval; if the interval is unfit or refused, the
    // line runs over 0 to 1.
    if (!(d.IsIncreasing() && c->SetDomain(d[0], d[1])))
        c->SetDomain(0.0, 1.0);
    return c;
}

void kon_brep_trim_box(ON_Brep &b, ON_BrepTrim &t)
{
    const ON_Curve *c = t.TrimCurveOf();
    ON_BoundingBox box;
    if (!c || !c->GetBoundingBox(box))
        return;
    box.m_min.z = box.m_max.z = 0.0;
    t.m_pbox = box;
    // A trim not yet in a loop gets only its own box. The loop's box is only ever grown here, so
    // repeating the call for the same trim does no harm.
    ON_BrepLoop *l = b.Loop(t.m_li);
    if (l)
        l->m_pbox.Union(box);
}

/* ---- single elements ---- */

ON_BrepVertex &ON_Brep::NewVertex()
{
    ON_BrepVertex &v = m_V.AppendNew();
    v.m_vertex_index = m_V.Count() - 1;
    return v;
}

ON_BrepVertex &ON_Brep::NewVertex(const ON_3dPoint &p, double vertex_tolerance)
{
    ON_BrepVertex &v = NewVertex();
    v.point = p;
    v.m_tolerance = vertex_tolerance;
    return v;
}

ON_BrepEdge &ON_Brep::NewEdge(int c3i)
{
    ON_BrepEdge &e = m_E.AppendNew();
    e.m_edge_index = m_E.Count() - 1;
    e.m_c3i = c3i;
    e.m_brep = this;
    // An index outside the table is still stored in m_c3i, but the edge then has no proxy curve.
    ON_Curve *const *c = m_C3.At(c3i);
    e.SetProxyCurve(c ? *c : nullptr);
    return e;
}

ON_BrepEdge &ON_Brep::NewEdge(ON_BrepVertex &v0, ON_BrepVertex &v1, int c3i,
                              const ON_Interval *sub_domain, double edge_tolerance)
{
    // The vertices are looked up again by index, so the back-references go into this B-rep's own
    // table. An index that finds no vertex is kept in m_vi without one.
    int vi0 = v0.m_vertex_index, vi1 = v1.m_vertex_index;
    ON_BrepEdge &e = NewEdge(c3i);
    ON_Curve *const *c = m_C3.At(c3i);
    // Narrows the proxy to part of the curve; otherwise the whole-curve proxy set by NewEdge(c3i)
    // stays.
    if (c && *c && sub_domain)
        e.SetProxyCurve(*c, *sub_domain);
    e.m_tolerance = edge_tolerance;
    e.m_vi[0] = vi0;
    e.m_vi[1] = vi1;
    ON_BrepVertex *a = Vertex(vi0), *b = Vertex(vi1);
    if (a)
        a->m_ei.Append(e.m_edge_index);
    // On a closed edge both ends are the same vertex, which then lists the edge twice.
    if (b)
        b->m_ei.Append(e.m_edge_index);
    return e;
}

ON_BrepLoop &ON_Brep::NewLoop(ON_BrepLoop::TYPE type)
{
    ON_BrepLoop &l = m_L.AppendNew();
    l.m_loop_index = m_L.Count() - 1;
    l.m_type = type;
    l.m_brep = this;
    return l;
}

ON_BrepLoop &ON_Brep::NewLoop(ON_BrepLoop::TYPE type, ON_BrepFace &face)
{
    int fi = face.m_face_index;
    ON_BrepLoop &l = NewLoop(type);
    ON_BrepFace *f = Face(fi);
    // A face index that finds nothing gives a loop that belongs to no face.
    if (f) {
        l.m_fi = fi;
        f->m_li.Append(l.m_loop_index);
    }
    return l;
}

ON_BrepTrim &ON_Brep::NewTrim(int c2i)
{
    ON_BrepTrim &t = m_T.AppendNew();
    t.m_trim_index = m_T.Count() - 1;
    t.m_c2i = c2i;
    t.m_brep = this;
    ON_Curve *const *c = m_C2.At(c2i);
    t.SetProxyCurve(c ? *c : nullptr);
    kon_brep_trim_box(*this, t);
    return t;
}

// Sets no edge, vertices or type; a caller that needs them fills them in.
ON_BrepTrim &ON_Brep::NewTrim(bool bRev3d, ON_BrepLoop &loop, int c2i)
{
    int li = loop.m_loop_index;
    ON_BrepTrim &t = NewTrim(c2i);
    t.m_bRev3d = bRev3d;
    ON_BrepLoop *l = Loop(li);
    if (l) {
        t.m_li = li;
        l->m_ti.Append(t.m_trim_index);
        // Repeated now that m_li is set, because the call inside NewTrim(c2i) came too early to
        // reach this loop's box.
        kon_brep_trim_box(*this, t);
    }
    return t;
}

ON_BrepTrim &ON_Brep::NewTrim(ON_BrepEdge &edge, bool bRev3d, int c2i)
{
    int ei = edge.m_edge_index;
    ON_BrepTrim &t = NewTrim(c2i);
    int ti = t.m_trim_index;
    t.m_bRev3d = bRev3d;
    ON_BrepEdge *e = Edge(ei);
    if (e) {
        t.m_ei = ei;
        // The trim's ends follow its own direction: on an edge from vertex 5 to vertex 8, a
        // reversed trim runs from 8 to 5.
        t.m_vi[0] = e->m_vi[bRev3d ? 1 : 0];
        t.m_vi[1] = e->m_vi[bRev3d ? 0 : 1];
        e->m_ti.Append(ti);
    }
    return m_T[ti];
}

ON_BrepTrim &ON_Brep::NewTrim(ON_BrepEdge &edge, bool bRev3d, ON_BrepLoop &loop, int c2i)
{
    int li = loop.m_loop_index;
    ON_BrepTrim &t = NewTrim(edge, bRev3d, c2i);
    int ti = t.m_trim_index;
    ON_BrepLoop *l = Loop(li);
    if (l) {
        t.m_li = li;
        l->m_ti.Append(ti);
        kon_brep_trim_box(*this, t);
    }
    // Comes last, as it needs both the edge's list and m_li. It also retypes the trim that was
    // there before, which changes from boundary to mated or seam.
    kon_brep_edge_trim_types(*this, t.m_ei);
    return m_T[ti];
}

ON_BrepFace &ON_Brep::NewFace(int si)
{
    ON_BrepFace &f = m_F.AppendNew();
    f.m_face_index = m_F.Count() - 1;
    f.m_si = si;
    f.m_brep = this;
    ON_Surface *const *s = m_S.At(si);
    f.SetProxySurface(s ? *s : nullptr);
    return f;
}

ON_BrepFace *ON_Brep::NewFace(const ON_Surface &s)
{
    // Taken before the surface is added, so a failed outer loop takes back both the face and the
    // surface copy.
    kon_brep_mark mark = kon_brep_mark_take(*this);
    int si = AddSurface(s.DuplicateSurface());
    if (si < 0)
        return nullptr;
    int fi = NewFace(si).m_face_index;
    if (fi != m_F.Count() - 1 || !NewOuterLoop(fi)) {
        kon_brep_rollback(*this, mark);
        return nullptr;
    }
    return Face(fi);
}

void ON_Brep::FlipFace(ON_BrepFace &face)
{
    // Only the flag turns; surface, loops and trims stay as they are, and a second flip restores
    // the face.
    face.m_bRev = !face.m_bRev;
}

/* ---- iso flags ---- */

void ON_Brep::SetTrimIsoFlags(ON_BrepTrim &trim)
{
    // Set first, so that every early return below leaves the trim as not iso.
    trim.m_iso = ON_BrepTrim::not_iso;
    const ON_Curve *c = trim.TrimCurveOf();
    const ON_Surface *s = trim.SurfaceOf();
    ON_BoundingBox box;
    if (!c || !s || !c->GetBoundingBox(box))
        return;
    ON_Interval d[2] = { s->Domain(0), s->Domain(1) };
    if (!d[0].IsIncreasing() || !d[1].IsIncreasing())
        return;
    double lo[2] = { box.m_min.x, box.m_min.y }, hi[2] = { box.m_max.x, box.m_max.y };
    for (int k = 0; k < 2; k++) {
        // The tolerance scales with the domain: for 0 to 1 it is 1e-12 * (0 + 1 + 1) = 2e-12.
        double tol = 1e-12 * (std::fabs(d[k][0]) + std::fabs(d[k][1]) + d[k].Length());
        // A box with no width in direction k means that parameter is constant along the curve. On
        // the unit square, a line from (1, 0) to (1, 1) has x = 1 for k = 0, the end of the u
        // domain, and gets E_iso.
        if (hi[k] - lo[k] > tol)
            continue;
        double x = 0.5 * (lo[k] + hi[k]);
        if (std::fabs(x - d[k][0]) <= tol)
            trim.m_iso = k == 0 ? ON_BrepTrim::W_iso : ON_BrepTrim::S_iso;
        else if (std::fabs(x - d[k][1]) <= tol)
            trim.m_iso = k == 0 ? ON_BrepTrim::E_iso : ON_BrepTrim::N_iso;
        else
            trim.m_iso = k == 0 ? ON_BrepTrim::x_iso : ON_BrepTrim::y_iso;
        // The first constant direction decides, so a curve shrunk to a point is classed by u.
        return;
    }
}

void ON_Brep::SetTrimIsoFlags(ON_BrepLoop &loop)
{
    for (int k = 0; k < loop.m_ti.Count(); k++) {
        ON_BrepTrim *t = Trim(loop.m_ti[k]);
        if (t)
            SetTrimIsoFlags(*t);
    }
}

void ON_Brep::SetTrimIsoFlags(ON_BrepFace &face)
{
    for (int k = 0; k < face.m_li.Count(); k++) {
        ON_BrepLoop *l = Loop(face.m_li[k]);
        if (l)
            SetTrimIsoFlags(*l);
    }
}

void ON_Brep::SetTrimIsoFlags()
{
    // Goes through the trim table itself, so trims that no loop lists are set too.
    for (int i = 0; i < m_T.Count(); i++)
        SetTrimIsoFlags(m_T[i]);
}

/* A transformed copy of c (its NURBS form when c cannot follow and the
   form keeps its parameters); null when there is none. */
ON_Curve *kon_brep_moved_curve(const ON_Curve &c, const ON_Xform &x)
{
    ON_Curve *d = c.DuplicateCurve();
    if (d && d->Transform(x))
        return d;
    delete d;
    ON_NurbsCurve *nc = ON_NurbsCurve::New();
    // GetNurbForm returns 1 only when the form keeps the parameters; with 2 the shape is right but
    // points fall at other parameters, and domains taken from c would no longer fit. The caller
    // owns the result.
    if (nc && c.GetNurbForm(*nc) == 1 && nc->Transform(x))
        return nc;
    delete nc;
    return nullptr;
}

ON_Surface *kon_brep_moved_surface(const ON_Surface &s, const ON_Xform &x)
{
    ON_Surface *d = s.DuplicateSurface();
    if (d && d->Transform(x))
        return d;
    delete d;
    ON_NurbsSurface *ns = ON_NurbsSurface::New();
    // Parameters matter here because trim curves lie in the surface's parameter plane.
    if (ns && s.GetNurbForm(*ns) == 1 && ns->Transform(x))
        return ns;
    delete ns;
    return nullptr;
}

} // namespace kon
