/*
 * kon_brep_extrude.cpp: sweeping a face along a straight path into a
 * closed solid (ON_BrepExtrudeFace): the translated vertices and edges,
 * one side face per trim of the base, the cap, and the orientation.
 *
 * Invariant: every edge of the solid has two trims used in opposite
 * directions, and the base faces against the path, so the solid faces
 * outward; a sweep that cannot be made whole adds nothing.
 */
#include <vector>

#include "kon_brep_build.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_xform.h"

namespace kon {

/* The surface c(u) + v d, u over c's NURBS form's domain, v over [0, 1]. */
static ON_NurbsSurface *brep_extrude_side(const ON_BrepEdge &e, const ON_3dVector &d)
{
    ON_NurbsCurve nc;
    if (e.GetNurbForm(nc) == 0 || nc.Dimension() != 3)
        return nullptr;
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, nc.IsRational(), nc.Order(), 2, nc.CVCount(), 2);
    if (!s)
        return nullptr;
    for (int i = 0; i < nc.KnotCount(); i++)
        s->SetKnot(0, i, nc.Knot(i));
    s->SetKnot(1, 0, 0.0);
    s->SetKnot(1, 1, 1.0);
    for (int i = 0; i < nc.CVCount(); i++) {
        ON_4dPoint p;
        nc.GetCV(i, p);
        s->SetCV(i, 0, p);
        s->SetCV(i, 1, ON_4dPoint(p.x + p.w * d.x, p.y + p.w * d.y, p.z + p.w * d.z, p.w));
    }
    return s;
}

/* The outward normal of the face near the middle of its outer loop;
   false when it cannot be evaluated. */
static bool brep_extrude_normal(const ON_BrepFace &f, ON_3dVector &n)
{
    const ON_Surface *s = f.SurfaceOf();
    const ON_BrepLoop *l = f.OuterLoop();
    if (!s || !l)
        return false;
    ON_BoundingBox box;
    for (int k = 0; k < l->m_ti.Count(); k++) {
        const ON_BrepTrim *t = l->Trim(k);
        ON_BoundingBox b;
        if (t && t->TrimCurveOf() && t->TrimCurveOf()->GetBoundingBox(b))
            box.Union(b);
    }
    if (!box.IsValid())
        return false;
    ON_3dPoint p;
    if (!s->EvNormal(0.5 * (box.m_min.x + box.m_max.x), 0.5 * (box.m_min.y + box.m_max.y), p, n))
        return false;
    if (f.m_bRev)
        n = -n;
    return true;
}

/* Sweep state: the base's vertices and edges and their translated
   counterparts, by index into the B-rep (-1 where none yet). */
struct brep_extrude_maps {
    std::vector<int> cap_v, up_e, cap_e;
};

/* The cap vertex and the vertical edge of base vertex vi. */
static bool brep_extrude_vertex(ON_Brep &b, int vi, const ON_3dVector &d, brep_extrude_maps &m)
{
    if (m.cap_v[(size_t)vi] >= 0)
        return true;
    ON_3dPoint p = b.m_V[vi].point;
    int cv = b.NewVertex(p + d, 0.0).m_vertex_index;
    m.cap_v[(size_t)vi] = cv;
    int c3i = b.AddEdgeCurve(new (std::nothrow) ON_LineCurve(p, p + d));
    if (c3i < 0)
        return false;
    m.up_e[(size_t)vi] = b.NewEdge(b.m_V[vi], b.m_V[cv], c3i, nullptr, 0.0).m_edge_index;
    return true;
}

/* The cap edge of base edge ei. */
static bool brep_extrude_edge(ON_Brep &b, int ei, const ON_Xform &x, brep_extrude_maps &m)
{
    if (m.cap_e[(size_t)ei] >= 0)
        return true;
    ON_Curve *c = b.m_E[ei].DuplicateCurve();
    if (c && !c->Transform(x)) {
        delete c;
        c = nullptr;
    }
    int c3i = b.AddEdgeCurve(c);
    if (c3i < 0) {
        delete c;
        return false;
    }
    int v0 = m.cap_v[(size_t)b.m_E[ei].m_vi[0]], v1 = m.cap_v[(size_t)b.m_E[ei].m_vi[1]];
    m.cap_e[(size_t)ei] = b.NewEdge(b.m_V[v0], b.m_V[v1], c3i, nullptr, 0.0).m_edge_index;
    return true;
}

/* The side face swept by base trim ti; false when it cannot be made. */
static bool brep_extrude_side_face(ON_Brep &b, int ti, bool base_rev, const ON_3dVector &d,
                                   const brep_extrude_maps &m)
{
    const ON_BrepTrim &t = b.m_T[ti];
    bool face_rev = !(t.m_bRev3d != base_rev);
    int ei = t.m_ei;
    int va = b.m_E[ei].m_vi[0], vb = b.m_E[ei].m_vi[1];
    int si = b.AddSurface(brep_extrude_side(b.m_E[ei], d));
    if (si < 0)
        return false;
    int fi = b.NewFace(si).m_face_index;
    kon_brep_sides plan;
    for (int k = 0; k < 4; k++)
        plan.singular[k] = false;
    plan.edge[0] = ei;
    plan.rev[0] = false;
    plan.edge[1] = m.up_e[(size_t)vb];
    plan.rev[1] = false;
    plan.edge[2] = m.cap_e[(size_t)ei];
    plan.rev[2] = true;
    plan.edge[3] = m.up_e[(size_t)va];
    plan.rev[3] = true;
    plan.vertex[0] = va;
    plan.vertex[1] = vb;
    plan.vertex[2] = m.cap_v[(size_t)vb];
    plan.vertex[3] = m.cap_v[(size_t)va];
    plan.closed[0] = va == vb;
    plan.closed[1] = false;
    if (!kon_brep_sides_loop(b, fi, plan))
        return false;
    b.m_F[fi].m_bRev = face_rev;
    return true;
}

/* The cap: the base's surface and loops moved by x onto the cap edges. */
static bool brep_extrude_cap(ON_Brep &b, int base, const ON_Xform &x, const brep_extrude_maps &m)
{
    const ON_Surface *s = b.m_F[base].SurfaceOf();
    int si = b.AddSurface(s ? kon_brep_moved_surface(*s, x) : nullptr);
    if (si < 0)
        return false;
    int fi = b.NewFace(si).m_face_index;
    int loops = b.m_F[base].m_li.Count();
    for (int k = 0; k < loops; k++) {
        int bl = b.m_F[base].m_li[k];
        int li = b.NewLoop(b.m_L[bl].m_type, b.m_F[fi]).m_loop_index;
        for (int j = 0; j < b.m_L[bl].m_ti.Count(); j++) {
            int bt = b.m_L[bl].m_ti[j];
            const ON_Curve *c2 = b.m_T[bt].TrimCurveOf();
            int c2i = b.AddTrimCurve(c2 ? c2->DuplicateCurve() : nullptr);
            if (c2i < 0)
                return false;
            ON_BrepTrim base_trim = b.m_T[bt];
            ON_BrepTrim &t = base_trim.m_ei >= 0 ? b.NewTrim(b.m_E[m.cap_e[(size_t)base_trim.m_ei]],
                                                             base_trim.m_bRev3d, b.m_L[li], c2i)
                                                 : b.NewTrim(false, b.m_L[li], c2i);
            if (base_trim.m_ei < 0) {
                t.m_type = base_trim.m_type;
                t.m_vi[0] = m.cap_v[(size_t)base_trim.m_vi[0]];
                t.m_vi[1] = m.cap_v[(size_t)base_trim.m_vi[1]];
            }
            t.m_iso = base_trim.m_iso;
            t.m_tolerance[0] = base_trim.m_tolerance[0];
            t.m_tolerance[1] = base_trim.m_tolerance[1];
        }
    }
    b.m_F[fi].m_bRev = !b.m_F[base].m_bRev;
    return true;
}

/* The base's trims in loop order, and whether the face can be swept: every
   trim linked, every edge used by this face alone. */
static bool brep_extrude_trims(const ON_Brep &b, const ON_BrepFace &f, std::vector<int> &trims)
{
    for (int k = 0; k < f.m_li.Count(); k++) {
        const ON_BrepLoop *l = f.Loop(k);
        if (!l)
            return false;
        for (int j = 0; j < l->m_ti.Count(); j++) {
            const ON_BrepTrim *t = l->Trim(j);
            if (!t || !b.Vertex(t->m_vi[0]) || !b.Vertex(t->m_vi[1]))
                return false;
            if (t->m_ei < 0) {
                if (t->m_type != ON_BrepTrim::singular)
                    return false;
                continue;
            }
            const ON_BrepEdge *e = t->Edge();
            if (!e || e->m_ti.Count() != 1 || !b.Vertex(e->m_vi[0]) || !b.Vertex(e->m_vi[1]))
                return false;
            trims.push_back(t->m_trim_index);
        }
    }
    return !trims.empty();
}

int ON_BrepExtrudeFace(ON_Brep &brep, int face_index, const ON_Curve &path_curve, bool bCap)
{
    ON_BrepFace *f = brep.Face(face_index);
    if (!f || !path_curve.IsLinear())
        return 0;
    ON_3dVector d = path_curve.PointAtEnd() - path_curve.PointAtStart();
    ON_3dVector n;
    std::vector<int> trims;
    if (!d.IsValid() || d.Length() == 0.0 || !brep_extrude_normal(*f, n) ||
        !brep_extrude_trims(brep, *f, trims))
        return 0;
    /* the base faces against the path once the sweep is made */
    bool was_rev = f->m_bRev;
    bool base_rev = (ON_DotProduct(n, d) > 0.0) ? !was_rev : was_rev;
    ON_Xform x;
    x.Translation(d);
    kon_brep_mark mark = kon_brep_mark_take(brep);
    brep_extrude_maps m;
    m.cap_v.assign((size_t)brep.m_V.Count(), -1);
    m.up_e.assign((size_t)brep.m_V.Count(), -1);
    m.cap_e.assign((size_t)brep.m_E.Count(), -1);
    bool ok = true;
    for (int k = 0; ok && k < brep.m_F[face_index].m_li.Count(); k++) {
        const ON_BrepLoop *l = brep.Loop(brep.m_F[face_index].m_li[k]);
        for (int j = 0; ok && l && j < l->m_ti.Count(); j++) {
            const ON_BrepTrim &t = brep.m_T[l->m_ti[j]];
            ok = brep_extrude_vertex(brep, t.m_vi[0], d, m) &&
                 brep_extrude_vertex(brep, t.m_vi[1], d, m);
        }
    }
    for (size_t k = 0; ok && k < trims.size(); k++)
        ok = brep_extrude_edge(brep, brep.m_T[trims[k]].m_ei, x, m);
    for (size_t k = 0; ok && k < trims.size(); k++)
        ok = brep_extrude_side_face(brep, trims[k], base_rev, d, m);
    if (ok && bCap) {
        brep.m_F[face_index].m_bRev = base_rev;
        ok = brep_extrude_cap(brep, face_index, x, m);
    }
    if (!ok) {
        kon_brep_rollback(brep, mark);
        brep.m_F[face_index].m_bRev = was_rev;
        return 0;
    }
    brep.m_F[face_index].m_bRev = base_rev;
    return 1;
}

} // namespace kon
