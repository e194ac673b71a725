/*
 * brep_test_shapes.h: B-reps for the tree, preparation and shot tests,
 * all built through the geometry layer: plates on a plane surface whose
 * parameters are its plane coordinates (bounded by a circle or by a chain
 * of curves), the box of six bilinear faces, and the sphere and torus as
 * rational NURBS faces bounded by their domains.
 */
#ifndef BREP_TEST_SHAPES_H
#define BREP_TEST_SHAPES_H

#include <math.h>

#include <vector>

#include "../../nurbs/brep_test_support.h"
#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_circle.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_polyline_curve.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sphere.h"

namespace brepshape {

/* A plane surface in plane z = z0 whose parameters are its x and y, over
   [-half, half] in both. */
inline kon::ON_PlaneSurface *plane_surface(double half, double z0 = 0.0)
{
    using namespace kon;
    ON_Plane pl(ON_3dPoint(0, 0, z0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    ON_PlaneSurface *ps = new ON_PlaneSurface(pl);
    ps->SetDomain(0, -half, half);
    ps->SetDomain(1, -half, half);
    ps->SetExtents(0, ps->Domain(0));
    ps->SetExtents(1, ps->Domain(1));
    return ps;
}

/* A one-face plate in z = z0 bounded by the closed chain of curves (taken
   over, in model coordinates = parameters). */
inline kon::ON_Brep *plate_from_chain(std::vector<kon::ON_Curve *> chain, double half = 20.0,
                                      double z0 = 0.0)
{
    using namespace kon;
    ON_Brep *b = ON_Brep::New();
    int si = b->AddSurface(plane_surface(half, z0));
    int fi = b->NewFace(si).m_face_index;
    ON_SimpleArray<ON_Curve *> boundary;
    for (ON_Curve *c : chain)
        boundary.Append(c);
    b->NewPlanarFaceLoop(fi, ON_BrepLoop::outer, boundary, true);
    for (ON_Curve *c : chain)
        delete c;
    b->SetTrimIsoFlags();
    return b;
}

/* A circle of radius r about (cx, cy) in z = 0 starting at angle start
   (radians from +x), as a rational NURBS curve. */
inline kon::ON_NurbsCurve *circle_curve(double cx, double cy, double r, double start = 0.0,
                                        double z0 = 0.0)
{
    using namespace kon;
    ON_Plane pl(ON_3dPoint(cx, cy, z0), ON_3dVector(cos(start), sin(start), 0),
                ON_3dVector(-sin(start), cos(start), 0));
    ON_Circle circ(pl, r);
    ON_NurbsCurve *nc = ON_NurbsCurve::New();
    circ.GetNurbForm(*nc);
    return nc;
}

inline kon::ON_Brep *disc_plate(double cx, double cy, double r, double start = 0.0)
{
    return plate_from_chain({ circle_curve(cx, cy, r, start) });
}

/* The closed polygon through pts (model = parameters), one line curve per
   side, or one polyline for the sides listed in `poly` (a run of
   consecutive points given by its first and last index). */
inline kon::ON_Brep *polygon_plate(const std::vector<kon::ON_3dPoint> &pts, int poly_first = -1,
                                   int poly_last = -1, double half = 20.0, double z0 = 0.0)
{
    using namespace kon;
    std::vector<ON_Curve *> chain;
    int n = (int)pts.size();
    for (int i = 0; i < n;) {
        if (i == poly_first && poly_last > poly_first) {
            ON_3dPointArray a;
            for (int k = poly_first; k <= poly_last; k++)
                a.Append(ON_3dPoint(pts[k % n].x, pts[k % n].y, z0));
            chain.push_back(new ON_PolylineCurve(a));
            i = poly_last;
            continue;
        }
        ON_3dPoint p = pts[i], q = pts[(i + 1) % n];
        p.z = q.z = z0;
        chain.push_back(new ON_LineCurve(p, q));
        i++;
    }
    return plate_from_chain(chain, half, z0);
}

/* The box [0, a] x [0, b] x [0, c] of six bilinear faces. */
inline kon::ON_Brep *box(double a, double b, double c)
{
    kon::ON_Brep *br = kon::ON_Brep::New();
    kontest::build_box(*br, a, b, c);
    return br;
}

/* The sphere of radius r about c: its rational NURBS form as one face. */
inline kon::ON_Brep *sphere(const kon::ON_3dPoint &c, double r)
{
    kon::ON_Brep *b = kon::ON_Brep::New();
    kontest::build_sphere(*b, c, r);
    return b;
}

/* The torus about the z axis (centre origin, radii R and r) as one
   rational NURBS face: the revolved circle's NURBS form. */
inline kon::ON_Brep *torus(double R, double r)
{
    using namespace kon;
    ON_Plane pl(ON_3dPoint(R, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1));
    ON_RevSurface rev;
    rev.m_curve = new ON_ArcCurve(ON_Circle(pl, r));
    rev.m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    ON_NurbsSurface ns;
    if (!rev.GetNurbForm(ns))
        return nullptr;
    ON_Brep *b = ON_Brep::New();
    if (!b->NewFace(ns)) {
        delete b;
        return nullptr;
    }
    return b;
}

/* A one-face B-rep on srf (taken over) with one outer loop of trims on
   the given 2-D curves (taken over) and no edges: enough for the trees,
   not a valid B-rep. */
inline kon::ON_Brep *face_with_trims(kon::ON_Surface *srf, const std::vector<kon::ON_Curve *> &loop)
{
    using namespace kon;
    ON_Brep *b = ON_Brep::New();
    int si = b->AddSurface(srf);
    ON_BrepFace &f = b->NewFace(si);
    ON_BrepLoop &l = b->NewLoop(ON_BrepLoop::outer, f);
    int li = l.m_loop_index;
    for (ON_Curve *c : loop) {
        int c2i = b->AddTrimCurve(c);
        b->NewTrim(false, b->m_L[li], c2i);
    }
    return b;
}

/* The sphere's rational NURBS surface alone. */
inline kon::ON_NurbsSurface *sphere_surface(const kon::ON_3dPoint &c, double r)
{
    kon::ON_Sphere sph(c, r);
    kon::ON_NurbsSurface *s = kon::ON_NurbsSurface::New();
    sph.GetNurbForm(*s);
    return s;
}

/* The sphere r = 10 about the origin cut into nu x nv patches of its
   parameters, each a face on the one shared surface bounded by four line
   trims (40 x 25: the 1,000-face B-rep of the benchmarks). */
inline kon::ON_Brep *patched_sphere(int nu, int nv)
{
    using namespace kon;
    ON_NurbsSurface *s = sphere_surface(ON_3dPoint(0, 0, 0), 10);
    ON_Interval U = s->Domain(0), V = s->Domain(1);
    ON_Brep *b = ON_Brep::New();
    int si = b->AddSurface(s);
    for (int i = 0; i < nu; i++) {
        for (int j = 0; j < nv; j++) {
            double u0 = U.ParameterAt((double)i / nu), u1 = U.ParameterAt((double)(i + 1) / nu);
            double v0 = V.ParameterAt((double)j / nv), v1 = V.ParameterAt((double)(j + 1) / nv);
            ON_BrepFace &f = b->NewFace(si);
            int li = b->NewLoop(ON_BrepLoop::outer, f).m_loop_index;
            const ON_2dPoint c[4] = { ON_2dPoint(u0, v0), ON_2dPoint(u1, v0), ON_2dPoint(u1, v1),
                                      ON_2dPoint(u0, v1) };
            for (int k = 0; k < 4; k++) {
                int c2i = b->AddTrimCurve(new ON_LineCurve(c[k], c[(k + 1) % 4]));
                b->NewTrim(false, b->m_L[li], c2i);
            }
        }
    }
    return b;
}

} // namespace brepshape

#endif /* BREP_TEST_SHAPES_H */
