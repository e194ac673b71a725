/*
 * kon_brep_sides.cpp: faces bounded by the four sides of their surface's
 * domain: the generic side loop, the outer loop of an untrimmed face, the
 * ruled face between two edges and the B-rep of a surface of revolution.
 *
 * Invariant: a side loop runs south, east, north, west (counter-clockwise
 * in parameters); corners that closure or a collapsed side make one point
 * get one vertex, a closed direction one seam edge for its two trims, a
 * collapsed side a singular trim without an edge.  On failure nothing is
 * left added.
 */
#include <cmath>

#include "kon_brep_build.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_rev_surface.h"

namespace kon {

void kon_brep_sides_from_surface(const ON_Surface &s, kon_brep_sides &plan)
{
    for (int k = 0; k < 4; k++) {
        plan.edge[k] = -1;
        plan.rev[k] = false;
        plan.vertex[k] = -1;
        plan.singular[k] = s.IsSingular(k);
    }
    plan.closed[0] = s.IsClosed(0);
    plan.closed[1] = s.IsClosed(1);
}

/* Union-find root of corner k. */
static int brep_sides_root(const int *parent, int k)
{
    while (parent[k] != k)
        k = parent[k];
    return k;
}

static void brep_sides_join(int *parent, int a, int b)
{
    a = brep_sides_root(parent, a);
    b = brep_sides_root(parent, b);
    if (a != b)
        parent[a > b ? a : b] = a < b ? a : b;
}

/* The vertex of every corner: given ones, else one new vertex per class of
   corners made one point; false when a corner's point cannot be
   evaluated. */
static bool brep_sides_vertices(ON_Brep &b, const ON_Surface &s, const kon_brep_sides &p,
                                const ON_2dPoint *uv, int *vi)
{
    int parent[4] = { 0, 1, 2, 3 };
    if (p.closed[0]) {
        brep_sides_join(parent, 0, 1);
        brep_sides_join(parent, 3, 2);
    }
    if (p.closed[1]) {
        brep_sides_join(parent, 0, 3);
        brep_sides_join(parent, 1, 2);
    }
    for (int k = 0; k < 4; k++)
        if (p.singular[k])
            brep_sides_join(parent, k, (k + 1) % 4);
    int class_v[4] = { -1, -1, -1, -1 };
    for (int k = 0; k < 4; k++) {
        int r = brep_sides_root(parent, k);
        if (p.vertex[k] >= 0 && class_v[r] < 0)
            class_v[r] = p.vertex[k];
    }
    for (int k = 0; k < 4; k++) {
        int r = brep_sides_root(parent, k);
        if (p.vertex[k] >= 0) {
            vi[k] = p.vertex[k];
            continue;
        }
        if (class_v[r] < 0) {
            ON_3dPoint pt = s.PointAt(uv[r].x, uv[r].y);
            if (!pt.IsValid())
                return false;
            class_v[r] = b.NewVertex(pt, 0.0).m_vertex_index;
        }
        vi[k] = class_v[r];
    }
    return true;
}

/* The edge along side k made from the surface's iso-curve, increasing in
   its parameter: south and east run with their trims, north and west
   against.  -1 when the curve cannot be made. */
static int brep_sides_new_edge(ON_Brep &b, const ON_Surface &s, int k, const int *vi)
{
    ON_Interval du = s.Domain(0), dv = s.Domain(1);
    ON_Curve *c = nullptr;
    int from = 0, to = 1;
    switch (k) {
    case 0:
        c = s.IsoCurve(0, dv[0]);
        from = 0, to = 1;
        break;
    case 1:
        c = s.IsoCurve(1, du[1]);
        from = 1, to = 2;
        break;
    case 2:
        c = s.IsoCurve(0, dv[1]);
        from = 3, to = 2;
        break;
    default:
        c = s.IsoCurve(1, du[0]);
        from = 0, to = 3;
        break;
    }
    int c3i = b.AddEdgeCurve(c);
    if (c3i < 0) {
        delete c;
        return -1;
    }
    ON_BrepVertex *v0 = b.Vertex(vi[from]), *v1 = b.Vertex(vi[to]);
    if (!v0 || !v1)
        return -1;
    ON_BrepEdge &e = b.NewEdge(*v0, *v1, c3i, nullptr, 0.0);
    return e.m_edge_index;
}

ON_BrepLoop *kon_brep_sides_loop(ON_Brep &b, int fi, const kon_brep_sides &p)
{
    kon_brep_mark mark = kon_brep_mark_take(b);
    ON_BrepFace *face = b.Face(fi);
    const ON_Surface *s = face ? face->SurfaceOf() : nullptr;
    if (!s)
        return nullptr;
    ON_Interval du = s->Domain(0), dv = s->Domain(1);
    if (!du.IsIncreasing() || !dv.IsIncreasing())
        return nullptr;
    const ON_2dPoint uv[4] = { ON_2dPoint(du[0], dv[0]), ON_2dPoint(du[1], dv[0]),
                               ON_2dPoint(du[1], dv[1]), ON_2dPoint(du[0], dv[1]) };
    static const ON_BrepTrim::ISO iso[4] = { ON_BrepTrim::S_iso, ON_BrepTrim::E_iso,
                                             ON_BrepTrim::N_iso, ON_BrepTrim::W_iso };
    int vi[4];
    int side_edge[4] = { -1, -1, -1, -1 };
    bool side_rev[4] = { false, false, false, false };
    if (!brep_sides_vertices(b, *s, p, uv, vi))
        goto fail;
    for (int k = 0; k < 4; k++) {
        if (p.singular[k])
            continue;
        if (p.edge[k] >= 0) {
            side_edge[k] = p.edge[k];
            side_rev[k] = p.rev[k];
        } else if (p.closed[0] && k == 3 && side_edge[1] >= 0 && p.edge[1] < 0) {
            side_edge[3] = side_edge[1]; /* the seam: west runs down the east edge */
            side_rev[3] = true;
        } else if (p.closed[1] && k == 2 && side_edge[0] >= 0 && p.edge[0] < 0) {
            side_edge[2] = side_edge[0];
            side_rev[2] = true;
        } else {
            side_edge[k] = brep_sides_new_edge(b, *s, k, vi);
            side_rev[k] = k >= 2;
            if (side_edge[k] < 0)
                goto fail;
        }
        if (!b.Edge(side_edge[k]))
            goto fail;
    }
    {
        int li = b.NewLoop(ON_BrepLoop::outer, *b.Face(fi)).m_loop_index;
        for (int k = 0; k < 4; k++) {
            ON_BrepEdge *e = b.Edge(side_edge[k]);
            ON_Interval d = e ? e->Domain() : ON_Interval(0.0, 1.0);
            int c2i = b.AddTrimCurve(kon_brep_line_2d(uv[k], uv[(k + 1) % 4], d));
            if (c2i < 0)
                goto fail;
            ON_BrepLoop &loop = b.m_L[li];
            ON_BrepTrim &t =
                e ? b.NewTrim(*e, side_rev[k], loop, c2i) : b.NewTrim(false, loop, c2i);
            if (!e) {
                t.m_type = ON_BrepTrim::singular;
                t.m_vi[0] = t.m_vi[1] = vi[k];
            }
            t.m_iso = iso[k];
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        }
        if (b.m_L.Count() != mark.l + 1 || b.m_T.Count() != mark.t + 4)
            goto fail;
        return b.Loop(li);
    }
fail:
    kon_brep_rollback(b, mark);
    return nullptr;
}

ON_BrepLoop *ON_Brep::NewOuterLoop(int face_index)
{
    ON_BrepFace *f = Face(face_index);
    const ON_Surface *s = f ? f->SurfaceOf() : nullptr;
    if (!s)
        return nullptr;
    kon_brep_sides plan;
    kon_brep_sides_from_surface(*s, plan);
    return kon_brep_sides_loop(*this, face_index, plan);
}

/* The NURBS form of what edge e views, reversed when rev, over [0, 1]. */
static bool brep_sides_edge_form(const ON_BrepEdge &e, bool rev, ON_NurbsCurve &nc)
{
    if (!e.EdgeCurveOf() || e.GetNurbForm(nc) == 0 || nc.Dimension() != 3)
        return false;
    if (rev && !nc.Reverse())
        return false;
    return nc.SetDomain(0.0, 1.0);
}

/* Distinct interior knot values of nc with their multiplicities. */
static int brep_sides_knots(const ON_NurbsCurve &nc, double *value, int *mult, int room)
{
    int n = 0, kc = nc.KnotCount(), o = nc.Order();
    for (int i = o - 1; i < kc - o + 1; i++) {
        double k = nc.Knot(i);
        if (k <= nc.Knot(o - 2) || k >= nc.Knot(kc - o + 1))
            continue;
        if (n > 0 && value[n - 1] == k) {
            mult[n - 1]++;
        } else if (n < room) {
            value[n] = k;
            mult[n++] = 1;
        }
    }
    return n;
}

/* Raises a to every interior knot of b at b's multiplicity. */
static bool brep_sides_merge_knots(ON_NurbsCurve &a, const ON_NurbsCurve &b)
{
    int room = b.KnotCount();
    double *kb = new (std::nothrow) double[2 * (size_t)room + 2];
    int *mb = new (std::nothrow) int[2 * (size_t)room + 2];
    bool ok = kb && mb;
    if (ok) {
        double *ka = kb + room + 1;
        int *ma = mb + room + 1;
        int nb = brep_sides_knots(b, kb, mb, room);
        for (int i = 0; ok && i < nb; i++) {
            int na = brep_sides_knots(a, ka, ma, room), have = 0;
            for (int j = 0; j < na; j++)
                if (std::fabs(ka[j] - kb[i]) <= 1e-13)
                    have = ma[j];
            if (have < mb[i])
                ok = a.InsertKnot(kb[i], mb[i]);
        }
    }
    delete[] kb;
    delete[] mb;
    return ok;
}

/* Makes a and b one degree and knot vector (b takes a's knots where they
   agree to rounding). */
static bool brep_sides_compatible(ON_NurbsCurve &a, ON_NurbsCurve &b)
{
    if (a.IsRational() != b.IsRational() && !(a.MakeRational() && b.MakeRational()))
        return false;
    int deg = a.Degree() > b.Degree() ? a.Degree() : b.Degree();
    if ((a.Degree() < deg && !a.IncreaseDegree(deg)) ||
        (b.Degree() < deg && !b.IncreaseDegree(deg)))
        return false;
    if (!brep_sides_merge_knots(a, b) || !brep_sides_merge_knots(b, a))
        return false;
    return a.CVCount() == b.CVCount() && a.KnotCount() == b.KnotCount();
}

/* The ruled surface (1 - v) a(u) + v b(u) of compatible curves, u and v
   over [0, 1]. */
static ON_NurbsSurface *brep_sides_ruled(const ON_NurbsCurve &a, const ON_NurbsCurve &b)
{
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, a.IsRational(), a.Order(), 2, a.CVCount(), 2);
    if (!s)
        return nullptr;
    for (int i = 0; i < a.KnotCount(); i++)
        s->SetKnot(0, i, a.Knot(i));
    s->SetKnot(1, 0, 0.0);
    s->SetKnot(1, 1, 1.0);
    for (int i = 0; i < a.CVCount(); i++) {
        ON_4dPoint pa, pb;
        a.GetCV(i, pa);
        b.GetCV(i, pb);
        s->SetCV(i, 0, pa);
        s->SetCV(i, 1, pb);
    }
    return s;
}

ON_BrepFace *ON_Brep::NewRuledFace(const ON_BrepEdge &edge0, bool bRev0, const ON_BrepEdge &edge1,
                                   bool bRev1)
{
    int ei0 = edge0.m_edge_index, ei1 = edge1.m_edge_index;
    if (Edge(ei0) != &edge0 || Edge(ei1) != &edge1)
        return nullptr;
    for (int k = 0; k < 2; k++)
        if (!Vertex(edge0.m_vi[k]) || !Vertex(edge1.m_vi[k]))
            return nullptr;
    ON_NurbsCurve a, c;
    if (!brep_sides_edge_form(edge0, bRev0, a) || !brep_sides_edge_form(edge1, bRev1, c) ||
        !brep_sides_compatible(a, c))
        return nullptr;
    kon_brep_sides plan;
    for (int k = 0; k < 4; k++) {
        plan.edge[k] = -1;
        plan.rev[k] = false;
        plan.singular[k] = false;
    }
    plan.edge[0] = ei0;
    plan.rev[0] = bRev0;
    plan.edge[2] = ei1;
    plan.rev[2] = !bRev1; /* north runs back along the second curve */
    plan.vertex[0] = edge0.m_vi[bRev0 ? 1 : 0];
    plan.vertex[1] = edge0.m_vi[bRev0 ? 0 : 1];
    plan.vertex[3] = edge1.m_vi[bRev1 ? 1 : 0];
    plan.vertex[2] = edge1.m_vi[bRev1 ? 0 : 1];
    plan.closed[0] = plan.vertex[0] == plan.vertex[1] && plan.vertex[3] == plan.vertex[2];
    plan.closed[1] = false;
    plan.singular[1] = plan.vertex[1] == plan.vertex[2];
    plan.singular[3] = plan.vertex[3] == plan.vertex[0];
    kon_brep_mark mark = kon_brep_mark_take(*this);
    int si = AddSurface(brep_sides_ruled(a, c));
    if (si < 0)
        return nullptr;
    int fi = NewFace(si).m_face_index;
    if (fi != m_F.Count() - 1 || !kon_brep_sides_loop(*this, fi, plan)) {
        kon_brep_rollback(*this, mark);
        return nullptr;
    }
    return Face(fi);
}

ON_Brep *ON_BrepRevSurface(ON_RevSurface *&rev_surface, bool bCapStart, bool bCapEnd, ON_Brep *brep)
{
    if (!rev_surface || bCapStart || bCapEnd)
        return nullptr;
    ON_Brep *b = brep ? brep : ON_Brep::New();
    if (!b)
        return nullptr;
    kon_brep_mark mark = kon_brep_mark_take(*b);
    int si = b->AddSurface(rev_surface);
    int fi = si < 0 ? -1 : b->NewFace(si).m_face_index;
    if (si < 0 || fi != b->m_F.Count() - 1 || !b->NewOuterLoop(fi)) {
        if (si >= 0)
            b->m_S[si] = nullptr; /* the caller keeps the surface */
        kon_brep_rollback(*b, mark);
        if (!brep)
            delete b;
        return nullptr;
    }
    rev_surface = nullptr;
    return b;
}

} // namespace kon
