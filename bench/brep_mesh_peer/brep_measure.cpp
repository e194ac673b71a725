/*
 * brep_measure.cpp: area and volume of a B-rep of ours by Green's theorem
 * over each face's trimmed parameter domain.
 *
 * Invariant: for a face on S(u, v) with density g (|Su x Sv| for the area,
 * (S - c) . (Su x Sv) / 3 for the volume), the integral over the domain D
 * is the loop integral of G(u, v) dv with G(u, v) = integral of g(x, v)
 * for x from the domain's first u to u; loops run with the domain on
 * their left (outer loops counter-clockwise), so the sum over loops is
 * the integral over D whatever holes it has.  Every quadrature piece lies
 * inside one span of its curve or surface, where the integrand is smooth.
 */
#include "brep_measure.h"

#include <math.h>

#include <vector>

#include "quadrature.h"
#include "nurbs/kon_curve.h"
#include "nurbs/kon_surface.h"

namespace brep_measure {

namespace {

using kon::ON_3dPoint;
using kon::ON_3dVector;
using kon::ON_Brep;
using kon::ON_BrepFace;
using kon::ON_BrepTrim;

struct face_sums {
    const ON_BrepFace &f;
    ON_3dPoint c;
    double rev;
    std::vector<double> ubreaks;

    /* G at (u, v) for the area and the volume. */
    bool inner(double u, double v, double *ga, double *gv) const
    {
        const double u0 = f.Domain(0)[0];
        double a = 0, vol = 0;
        const bool ok = quadrature::over(u0, u, ubreaks, [&](double x, double w) {
            ON_3dPoint p;
            ON_3dVector su, sv;
            if (!f.Ev1Der(x, v, p, su, sv))
                return false;
            const ON_3dVector n = ON_CrossProduct(su, sv);
            a += w * n.Length();
            vol += w * rev * ((p - c) * n) / 3.0;
            return true;
        });
        *ga = a;
        *gv = vol;
        return ok;
    }
};

std::vector<double> spans_of(const kon::ON_Curve &c)
{
    std::vector<double> s(c.SpanCount() + 1);
    if (s.size() < 2 || !c.GetSpanVector(s.data()))
        return {};
    return s;
}

} // namespace

bool area_volume(const ON_Brep &b, double *area, double *volume)
{
    const kon::ON_BoundingBox box = b.BoundingBox();
    double a = 0, vol = 0;
    for (int fi = 0; fi < b.m_F.Count(); fi++) {
        const ON_BrepFace &f = b.m_F[fi];
        face_sums fs{ f, box.Center(), f.m_bRev ? -1.0 : 1.0, {} };
        fs.ubreaks.resize(f.SpanCount(0) + 1);
        if (fs.ubreaks.size() < 2 || !f.GetSpanVector(0, fs.ubreaks.data()))
            return false;
        for (int li = 0; li < f.m_li.Count(); li++) {
            const kon::ON_BrepLoop &l = b.m_L[f.m_li[li]];
            for (int k = 0; k < l.m_ti.Count(); k++) {
                const ON_BrepTrim &t = b.m_T[l.m_ti[k]];
                const std::vector<double> spans = spans_of(t);
                if (spans.size() < 2)
                    return false;
                const bool ok =
                    quadrature::over(spans.front(), spans.back(), spans, [&](double s, double w) {
                        ON_3dPoint q;
                        ON_3dVector d;
                        if (!t.Ev1Der(s, q, d))
                            return false;
                        if (d.y == 0.0)
                            return true;
                        double ga, gv;
                        if (!fs.inner(q.x, q.y, &ga, &gv))
                            return false;
                        a += w * ga * d.y;
                        vol += w * gv * d.y;
                        return true;
                    });
                if (!ok)
                    return false;
            }
        }
    }
    *area = a;
    *volume = vol;
    return true;
}

} // namespace brep_measure
