// Builds the second kernel's B-spline from an ON_NurbsCurve: distinct
// knots with multiplicities (the stored vector plus one more copy of each
// end), Euclidean poles and weights.  Shared by the oracle test and the
// benchmark; only included where that kernel is installed.
#ifndef KON_OCCT_CURVE_H
#define KON_OCCT_CURVE_H

#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <vector>

#include "nurbs/kon_nurbs_curve.h"

namespace kontest {

inline Handle(Geom_BSplineCurve) occt_curve(const kon::ON_NurbsCurve &c)
{
    int n = c.CVCount();
    TColgp_Array1OfPnt poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; i++) {
        kon::ON_3dPoint p;
        c.GetCV(i, p);
        poles.SetValue(i + 1, gp_Pnt(p.x, p.y, p.z));
        weights.SetValue(i + 1, c.Weight(i));
    }
    std::vector<double> full;
    full.push_back(c.Knot(0));
    for (int i = 0; i < c.KnotCount(); i++)
        full.push_back(c.Knot(i));
    full.push_back(c.Knot(c.KnotCount() - 1));
    std::vector<double> k;
    std::vector<int> m;
    for (double x : full) {
        if (!k.empty() && k.back() == x) {
            m.back()++;
        } else {
            k.push_back(x);
            m.push_back(1);
        }
    }
    TColStd_Array1OfReal knots(1, (int)k.size());
    TColStd_Array1OfInteger mults(1, (int)k.size());
    for (size_t i = 0; i < k.size(); i++) {
        knots.SetValue((int)i + 1, k[i]);
        mults.SetValue((int)i + 1, m[i]);
    }
    return new Geom_BSplineCurve(poles, weights, knots, mults, c.Degree());
}

} // namespace kontest

#endif
