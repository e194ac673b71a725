// Builds the second kernel's B-spline surface from an ON_NurbsSurface:
// per direction the distinct knots with multiplicities (the stored vector
// plus one more copy of each end), Euclidean poles and weights.  Shared by
// the oracle test and the benchmark; only included where that kernel is
// installed.
#ifndef KON_OCCT_SURFACE_H
#define KON_OCCT_SURFACE_H

#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <vector>

#include "nurbs/kon_nurbs_surface.h"

namespace kontest {

struct OcctKnots {
    std::vector<double> k;
    std::vector<int> m;
};

inline OcctKnots occt_knots(const kon::ON_NurbsSurface &s, int dir)
{
    std::vector<double> full;
    int n = s.KnotCount(dir);
    full.push_back(s.Knot(dir, 0));
    for (int i = 0; i < n; i++)
        full.push_back(s.Knot(dir, i));
    full.push_back(s.Knot(dir, n - 1));
    OcctKnots out;
    for (double x : full) {
        if (!out.k.empty() && out.k.back() == x) {
            out.m.back()++;
        } else {
            out.k.push_back(x);
            out.m.push_back(1);
        }
    }
    return out;
}

inline Handle(Geom_BSplineSurface) occt_surface(const kon::ON_NurbsSurface &s)
{
    int n0 = s.CVCount(0), n1 = s.CVCount(1);
    TColgp_Array2OfPnt poles(1, n0, 1, n1);
    TColStd_Array2OfReal weights(1, n0, 1, n1);
    for (int i = 0; i < n0; i++)
        for (int j = 0; j < n1; j++) {
            kon::ON_3dPoint p;
            s.GetCV(i, j, p);
            poles.SetValue(i + 1, j + 1, gp_Pnt(p.x, p.y, p.z));
            weights.SetValue(i + 1, j + 1, s.Weight(i, j));
        }
    OcctKnots ku = occt_knots(s, 0), kv = occt_knots(s, 1);
    TColStd_Array1OfReal uk(1, (int)ku.k.size()), vk(1, (int)kv.k.size());
    TColStd_Array1OfInteger um(1, (int)ku.k.size()), vm(1, (int)kv.k.size());
    for (size_t i = 0; i < ku.k.size(); i++) {
        uk.SetValue((int)i + 1, ku.k[i]);
        um.SetValue((int)i + 1, ku.m[i]);
    }
    for (size_t i = 0; i < kv.k.size(); i++) {
        vk.SetValue((int)i + 1, kv.k[i]);
        vm.SetValue((int)i + 1, kv.m[i]);
    }
    return new Geom_BSplineSurface(poles, weights, uk, vk, um, vm, s.Degree(0), s.Degree(1));
}

} // namespace kontest

#endif
