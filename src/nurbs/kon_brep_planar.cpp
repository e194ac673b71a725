/*
 * kon_brep_planar.cpp: loops of planar faces from chains of 3-D curves
 * (NewPlanarFaceLoop): the chain order, the curves' images in the plane
 * surface's parameters and the loop's orientation.
 *
 * Invariant: a loop made here is closed end to start in 3-D and in
 * parameters, its outer form counter-clockwise and its inner form
 * clockwise in parameters; a refused chain adds nothing.
 */
#include <cmath>
#include <vector>

#include "kon_brep_build.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_xform.h"

namespace kon {

/* True when two chain ends are one point (to rounding of their size). */
static bool brep_planar_meet(const ON_3dPoint &a, const ON_3dPoint &b)
{
    if (!a.IsValid() || !b.IsValid())
        return false;
    double size = std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z);
    return a.DistanceTo(b) <= 1e-9 * (1.0 + size);
}

/* The chain order of the curves into order (n entries); false when they
   do not form one closed chain end to start. */
static bool brep_planar_chain(const ON_SimpleArray<ON_Curve *> &c, std::vector<int> &order)
{
    int n = c.Count();
    std::vector<bool> used((size_t)n, false);
    order.assign(1, 0);
    used[0] = true;
    for (int step = 1; step < n; step++) {
        ON_3dPoint end = c[order.back()]->PointAtEnd();
        int next = -1;
        for (int j = 0; j < n && next < 0; j++)
            if (!used[(size_t)j] && brep_planar_meet(end, c[j]->PointAtStart()))
                next = j;
        if (next < 0)
            return false;
        used[(size_t)next] = true;
        order.push_back(next);
    }
    return brep_planar_meet(c[order.back()]->PointAtEnd(), c[order[0]]->PointAtStart());
}

/* The affine map from model space to the plane surface's parameters
   (z 0); false when its extents or domain have no length. */
bool kon_brep_planar_map(const ON_PlaneSurface &ps, ON_Xform &x)
{
    const ON_Plane &pl = ps.m_plane;
    x.Zero();
    for (int d = 0; d < 2; d++) {
        ON_Interval e = ps.Extents(d), dom = ps.Domain(d);
        if (e.Length() == 0.0 || !e.IsValid() || !dom.IsIncreasing())
            return false;
        double s = dom.Length() / e.Length();
        const ON_3dVector &ax = d == 0 ? pl.xaxis : pl.yaxis;
        double o = pl.origin.x * ax.x + pl.origin.y * ax.y + pl.origin.z * ax.z;
        x.m_xform[d][0] = s * ax.x;
        x.m_xform[d][1] = s * ax.y;
        x.m_xform[d][2] = s * ax.z;
        x.m_xform[d][3] = dom[0] - s * (o + e[0]);
    }
    x.m_xform[3][3] = 1.0;
    return true;
}

/* The image of c in parameters, reversed when rev; null when c has no
   NURBS form. */
ON_Curve *kon_brep_planar_image(const ON_Curve &c, const ON_Xform &x, bool rev)
{
    if (ON_LineCurve::Cast(&c)) {
        ON_3dPoint a = x * c.PointAtStart(), b = x * c.PointAtEnd();
        if (rev)
            return kon_brep_line_2d(ON_2dPoint(b.x, b.y), ON_2dPoint(a.x, a.y), c.Domain());
        return kon_brep_line_2d(ON_2dPoint(a.x, a.y), ON_2dPoint(b.x, b.y), c.Domain());
    }
    ON_NurbsCurve *nc = ON_NurbsCurve::New();
    if (!nc)
        return nullptr;
    if (c.GetNurbForm(*nc) == 0 || nc->Dimension() != 3 || !nc->Transform(x) ||
        !nc->ChangeDimension(2) || (rev && !nc->Reverse())) {
        delete nc;
        return nullptr;
    }
    return nc;
}

/* Twice the signed area the closed chain of 2-D curves encloses, from 64
   samples per curve. */
double kon_brep_planar_area(const std::vector<ON_Curve *> &img)
{
    double a2 = 0.0;
    for (size_t k = 0; k < img.size(); k++) {
        ON_Interval d = img[k]->Domain();
        ON_3dPoint p = img[k]->PointAt(d[0]);
        for (int j = 1; j <= 64; j++) {
            ON_3dPoint q = img[k]->PointAt(d.ParameterAt(j / 64.0));
            a2 += p.x * q.y - q.x * p.y;
            p = q;
        }
    }
    return a2;
}

static void brep_planar_free(std::vector<ON_Curve *> &img)
{
    for (size_t k = 0; k < img.size(); k++)
        delete img[k];
    img.clear();
}

bool ON_Brep::NewPlanarFaceLoop(int face_index, ON_BrepLoop::TYPE loop_type,
                                ON_SimpleArray<ON_Curve *> &boundary, bool bDuplicateCurves)
{
    ON_BrepFace *face = Face(face_index);
    const ON_PlaneSurface *ps = face ? ON_PlaneSurface::Cast(face->SurfaceOf()) : nullptr;
    int n = boundary.Count();
    ON_Xform x;
    if (!ps || n < 1 || (loop_type != ON_BrepLoop::outer && loop_type != ON_BrepLoop::inner) ||
        !kon_brep_planar_map(*ps, x))
        return false;
    for (int k = 0; k < n; k++)
        if (!boundary[k] || boundary[k]->Dimension() != 3 || !boundary[k]->Domain().IsIncreasing())
            return false;
    std::vector<int> order;
    if (!brep_planar_chain(boundary, order))
        return false;
    std::vector<ON_Curve *> img;
    for (int k = 0; k < n; k++) {
        ON_Curve *c = kon_brep_planar_image(*boundary[order[(size_t)k]], x, false);
        if (!c) {
            brep_planar_free(img);
            return false;
        }
        img.push_back(c);
    }
    double area = kon_brep_planar_area(img);
    if (!(std::fabs(area) > 0.0) || !std::isfinite(area)) {
        brep_planar_free(img);
        return false;
    }
    bool rev = (area > 0.0) != (loop_type == ON_BrepLoop::outer);
    if (rev) {
        brep_planar_free(img);
        for (int k = 0; k < n; k++) {
            ON_Curve *c = kon_brep_planar_image(*boundary[order[(size_t)k]], x, true);
            if (!c) {
                brep_planar_free(img);
                return false;
            }
            img.push_back(c);
        }
    }

    kon_brep_mark mark = kon_brep_mark_take(*this);
    std::vector<int> vi((size_t)n), ei((size_t)n), c2i((size_t)n, -1);
    bool ok = true;
    for (int k = 0; k < n && ok; k++) {
        ON_Curve *c = boundary[order[(size_t)k]];
        vi[(size_t)k] = NewVertex(c->PointAtStart(), 0.0).m_vertex_index;
        c2i[(size_t)k] = AddTrimCurve(img[(size_t)k]);
        if (c2i[(size_t)k] < 0)
            ok = false;
        else
            img[(size_t)k] = nullptr; /* the B-rep owns it now */
    }
    for (int k = 0; k < n && ok; k++) {
        ON_Curve *c = boundary[order[(size_t)k]];
        int c3i = AddEdgeCurve(bDuplicateCurves ? c->DuplicateCurve() : c);
        if (c3i < 0) {
            ok = false;
            break;
        }
        ei[(size_t)k] =
            NewEdge(m_V[vi[(size_t)k]], m_V[vi[(size_t)((k + 1) % n)]], c3i, nullptr, 0.0)
                .m_edge_index;
    }
    if (ok) {
        int li = NewLoop(loop_type, *Face(face_index)).m_loop_index;
        for (int j = 0; j < n; j++) {
            int k = rev ? n - 1 - j : j;
            ON_BrepTrim &t = NewTrim(m_E[ei[(size_t)k]], rev, m_L[li], c2i[(size_t)k]);
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
            SetTrimIsoFlags(t);
        }
        ok = m_T.Count() == mark.t + n && m_L.Count() == mark.l + 1;
    }
    brep_planar_free(img);
    if (!ok) {
        if (!bDuplicateCurves)
            for (int i = mark.c3; i < m_C3.Count(); i++)
                m_C3[i] = nullptr; /* the caller keeps its curves */
        kon_brep_rollback(*this, mark);
    }
    return ok;
}

} // namespace kon
