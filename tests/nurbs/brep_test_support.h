// Fixtures of the B-rep tests: a polyhedron built element by element the
// way the NMG converter builds one (bilinear faces, shared straight edges,
// straight trims), the sphere, cylinder and torus solids the converters
// make, and helpers that read validity reports and check orientation.
#ifndef KON_BREP_TEST_SUPPORT_H
#define KON_BREP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_circle.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sphere.h"
#include "nurbs/kon_textlog.h"

namespace kontest {

// A polyhedron of quadrilateral faces, each listing its corners counter-
// clockwise seen from outside.  Each face gets the bilinear surface through
// its corners (so Su x Sv points out), one outer loop, and one trim per
// side; an edge is made the first time a side uses it, from its lower
// vertex to its higher, and the other face's trim runs against it.
inline void build_quads(kon::ON_Brep &b, const std::vector<kon::ON_3dPoint> &pts,
                        const std::vector<std::vector<int>> &faces)
{
    using namespace kon;
    int v0 = b.m_V.Count();
    for (const ON_3dPoint &p : pts)
        b.NewVertex(p, 0.0);
    std::map<std::pair<int, int>, int> edge_of;
    const ON_2dPoint uv[4] = { ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1),
                               ON_2dPoint(0, 1) };
    for (const std::vector<int> &q : faces) {
        ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
        for (int d = 0; d < 2; d++) {
            s->SetKnot(d, 0, 0.0);
            s->SetKnot(d, 1, 1.0);
        }
        s->SetCV(0, 0, pts[q[0]]);
        s->SetCV(1, 0, pts[q[1]]);
        s->SetCV(1, 1, pts[q[2]]);
        s->SetCV(0, 1, pts[q[3]]);
        int si = b.AddSurface(s);
        ON_BrepFace &f = b.NewFace(si);
        ON_BrepLoop &l = b.NewLoop(ON_BrepLoop::outer, f);
        int li = l.m_loop_index;
        for (int k = 0; k < 4; k++) {
            int a = q[k], c = q[(k + 1) % 4];
            std::pair<int, int> key(std::min(a, c), std::max(a, c));
            if (!edge_of.count(key)) {
                int c3i = b.AddEdgeCurve(new ON_LineCurve(pts[key.first], pts[key.second]));
                ON_BrepEdge &e =
                    b.NewEdge(b.m_V[v0 + key.first], b.m_V[v0 + key.second], c3i, nullptr, 0.0);
                edge_of[key] = e.m_edge_index;
            }
            int ei = edge_of[key];
            int c2i = b.AddTrimCurve(new ON_LineCurve(uv[k], uv[(k + 1) % 4]));
            ON_BrepTrim &t = b.NewTrim(b.m_E[ei], a != key.first, b.m_L[li], c2i);
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        }
    }
    b.SetTrimIsoFlags();
}

// The box [0, a] x [0, b] x [0, c] with outward faces.
inline void build_box(kon::ON_Brep &b, double a = 1.0, double bb = 2.0, double c = 3.0)
{
    using kon::ON_3dPoint;
    std::vector<ON_3dPoint> p = { ON_3dPoint(0, 0, 0),  ON_3dPoint(a, 0, 0), ON_3dPoint(a, bb, 0),
                                  ON_3dPoint(0, bb, 0), ON_3dPoint(0, 0, c), ON_3dPoint(a, 0, c),
                                  ON_3dPoint(a, bb, c), ON_3dPoint(0, bb, c) };
    std::vector<std::vector<int>> f = { { 0, 3, 2, 1 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 },
                                        { 1, 2, 6, 5 }, { 2, 3, 7, 6 }, { 3, 0, 4, 7 } };
    build_quads(b, p, f);
}

// The sphere solid of the ellipsoid converter: its NURBS form as one face
// with the outer loop along the sides of its domain.
inline void build_sphere(kon::ON_Brep &b, const kon::ON_3dPoint &c = kon::ON_3dPoint(1, 2, 3),
                         double r = 2.0)
{
    kon::ON_Sphere sph(c, r);
    kon::ON_NurbsSurface *s = kon::ON_NurbsSurface::New();
    sph.GetNurbForm(*s);
    int si = b.AddSurface(s);
    int fi = b.NewFace(si).m_face_index;
    b.NewOuterLoop(fi);
}

// The prism over section (a closed planar curve in z = 0, counter-
// clockwise seen from +z) up to z = h, built as the cone converter builds
// a cylinder: planar base (flipped) and top bounded by the section through
// NewPlanarFaceLoop, and the ruled side between the two section edges.
inline void build_prism(kon::ON_Brep &b, const kon::ON_NurbsCurve &section, double h)
{
    using namespace kon;
    for (int end = 0; end < 2; end++) {
        ON_Plane pl(ON_3dPoint(0, 0, end * h), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
        ON_NurbsCurve *nc = new ON_NurbsCurve(section);
        nc->SetDomain(0.0, 1.0);
        if (end == 1)
            nc->Translate(ON_3dVector(0, 0, h));
        ON_PlaneSurface *ps = new ON_PlaneSurface(pl);
        ps->SetDomain(0, -100, 100);
        ps->SetDomain(1, -100, 100);
        ps->SetExtents(0, ps->Domain(0));
        ps->SetExtents(1, ps->Domain(1));
        int si = b.AddSurface(ps);
        int fi = b.NewFace(si).m_face_index;
        ON_SimpleArray<ON_Curve *> boundary;
        boundary.Append(nc);
        b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, boundary, true);
        delete nc;
        const ON_BoundingBox &pb = b.m_L.Last()->m_pbox;
        ps->SetDomain(0, pb.m_min.x, pb.m_max.x);
        ps->SetDomain(1, pb.m_min.y, pb.m_max.y);
        ps->SetExtents(0, ps->Domain(0));
        ps->SetExtents(1, ps->Domain(1));
        b.SetTrimIsoFlags(b.m_F[fi]);
        if (end == 0)
            b.FlipFace(b.m_F[fi]);
    }
    int e0 = 0, e1 = b.m_E.Count() - 1;
    b.NewRuledFace(b.m_E[e0], false, b.m_E[e1], false);
    b.Compact();
}

// The cylinder of the cone converter: the prism over a circle.
inline void build_cylinder(kon::ON_Brep &b, double r = 1.5, double h = 4.0)
{
    using namespace kon;
    ON_NurbsCurve circle;
    ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)), r)
        .GetNurbForm(circle);
    build_prism(b, circle, h);
}

// The torus of the torus converter: an arc-curve profile circle revolved
// by ON_BrepRevSurface.
inline kon::ON_Brep *build_torus(double R = 3.0, double r = 1.0)
{
    using namespace kon;
    ON_Plane pl(ON_3dPoint(R, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1));
    ON_RevSurface *rev = ON_RevSurface::New();
    rev->m_curve = new ON_ArcCurve(ON_Circle(pl, r));
    rev->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    ON_Brep *b = ON_BrepRevSurface(rev, false, false);
    delete rev;
    return b;
}

// The validity report as text (empty when valid).
inline std::string report(const kon::ON_Brep &b, bool *valid = nullptr)
{
    kon::ON_wString w;
    kon::ON_TextLog log(w);
    bool ok = b.IsValid(&log);
    if (valid)
        *valid = ok;
    return std::string(kon::ON_String(w).Array());
}

inline int euler(const kon::ON_Brep &b)
{
    return b.m_V.Count() - b.m_E.Count() + b.m_F.Count();
}

// True when every face's outward normal, at the middle of its outer loop's
// box, points away from c (for convex solids around c).
inline bool faces_point_away(const kon::ON_Brep &b, const kon::ON_3dPoint &c)
{
    using namespace kon;
    for (int i = 0; i < b.m_F.Count(); i++) {
        const ON_BrepFace &f = b.m_F[i];
        const ON_BrepLoop *l = f.OuterLoop();
        if (!l)
            return false;
        ON_BoundingBox box;
        for (int k = 0; k < l->TrimCount(); k++) {
            ON_BoundingBox tb;
            l->Trim(k)->TrimCurveOf()->GetBoundingBox(tb);
            box.Union(tb);
        }
        ON_3dPoint p;
        ON_3dVector n;
        double u = 0.5 * (box.m_min.x + box.m_max.x), v = 0.5 * (box.m_min.y + box.m_max.y);
        if (!f.SurfaceOf()->EvNormal(u, v, p, n))
            return false;
        if (f.m_bRev)
            n = -n;
        if (!(ON_DotProduct(n, p - c) > 0.0))
            return false;
    }
    return true;
}

} // namespace kontest

#endif // KON_BREP_TEST_SUPPORT_H
