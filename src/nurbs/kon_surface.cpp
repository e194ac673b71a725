/*
 * kon_surface.cpp: ON_Surface's evaluators built on Evaluate (points,
 * derivatives, normals with the limit at poles and apexes, frames) and its
 * generic tests by sampling (closed, singular, planar through the NURBS
 * form, size by quadrature, iso-curves through the NURBS form).
 *
 * Invariant: nothing here writes to the surface; every sample it takes is
 * an Evaluate call, so an invalid surface fails every test.
 */
#include "nurbs/kon_surface.h"

#include <cmath>
#include <cstdlib>

#include "kon_surface_eval.h"
#include "nurbs/kon_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_textlog.h"

namespace kon {

const ON_ClassId ON_Surface::m_class_id("ON_Surface", &ON_Geometry::m_class_id);

const ON_ClassId *ON_Surface::ClassId() const
{
    return &m_class_id;
}

ON_Surface *ON_Surface::Cast(ON_Object *p)
{
    return dynamic_cast<ON_Surface *>(p);
}

const ON_Surface *ON_Surface::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_Surface *>(p);
}

namespace {

/* Relative size below which Su x Sv counts as vanished. */
constexpr double KON_SURFACE_DEGENERATE = 1e-12;

/* Gauss-Legendre nodes and weights on [-1, 1], 8 points. */
const double kon_surface_gauss_x[8] = { -0.9602898564975363, -0.7966664774136267,
                                        -0.5255324099163290, -0.1834346424956498,
                                        0.1834346424956498,  0.5255324099163290,
                                        0.7966664774136267,  0.9602898564975363 };
const double kon_surface_gauss_w[8] = { 0.1012285362903763, 0.2223810344533745,
                                        0.3137066458778873, 0.3626837833783620,
                                        0.3626837833783620, 0.3137066458778873,
                                        0.2223810344533745, 0.1012285362903763 };

/* Pieces of each span the quadrature and the sampling tests use. */
constexpr int KON_SURFACE_PIECES = 8;

/* The span vector of direction dir into a new array (the caller frees
   it); null when there is none. */
double *kon_surface_spans(const ON_Surface &s, int dir, int *count)
{
    int n = s.SpanCount(dir);
    *count = n;
    if (n < 1)
        return nullptr;
    double *v = (double *)std::malloc(sizeof(double) * (size_t)(n + 1));
    if (v && !s.GetSpanVector(dir, v)) {
        std::free(v);
        v = nullptr;
    }
    return v;
}

/* Parameter k of the samples of direction dir: every span split into
   KON_SURFACE_PIECES pieces, ends included. */
double kon_surface_sample(const double *spans, int k)
{
    int span = k / KON_SURFACE_PIECES, piece = k % KON_SURFACE_PIECES;
    if (piece == 0)
        return spans[span];
    double a = spans[span], b = spans[span + 1];
    return a + (b - a) * piece / KON_SURFACE_PIECES;
}

/* The length of the iso-curve of direction dir at constant c of the other
   direction, by Gauss quadrature of |S'| over each span piece; negative
   when evaluation fails. */
double kon_surface_iso_length(const ON_Surface &s, int dir, double c, const double *spans,
                              int count)
{
    double len = 0.0;
    for (int k = 0; k < count * KON_SURFACE_PIECES; k++) {
        double a = kon_surface_sample(spans, k), b = kon_surface_sample(spans, k + 1);
        double h = 0.5 * (b - a), m = 0.5 * (a + b);
        for (int g = 0; g < 8; g++) {
            double x = m + h * kon_surface_gauss_x[g];
            ON_3dPoint p;
            ON_3dVector du, dv;
            bool ok = dir == 0 ? s.Ev1Der(x, c, p, du, dv) : s.Ev1Der(c, x, p, du, dv);
            if (!ok)
                return -1.0;
            len += h * kon_surface_gauss_w[g] * (dir == 0 ? du : dv).Length();
        }
    }
    return len;
}

/* The longest iso-curve of direction dir over the start, middle and end of
   the other one; negative on failure. */
double kon_surface_longest(const ON_Surface &s, int dir)
{
    int count = 0;
    double *spans = kon_surface_spans(s, dir, &count);
    if (!spans)
        return -1.0;
    ON_Interval other = s.Domain(1 - dir);
    double at[3] = { other[0], other.Mid(), other[1] };
    double best = -1.0;
    for (int i = 0; i < 3; i++) {
        double l = kon_surface_iso_length(s, dir, at[i], spans, count);
        if (l < 0.0) {
            best = -1.0;
            break;
        }
        if (l > best)
            best = l;
    }
    std::free(spans);
    return best;
}

} // namespace

bool ON_Surface::GetDomain(int dir, double *t0, double *t1) const
{
    ON_Interval d = Domain(dir);
    if (!d.IsValid())
        return false;
    if (t0)
        *t0 = d[0];
    if (t1)
        *t1 = d[1];
    return true;
}

double ON_Surface::surface_tolerance() const
{
    ON_BoundingBox b;
    if (!GetBoundingBox(b))
        return -1.0;
    double size = b.Diagonal().Length() + ON_3dVector(b.Center()).Length();
    return ON_ZERO_TOLERANCE * (1.0 + size);
}

bool ON_Surface::IsClosed(int dir) const
{
    if (dir != 0 && dir != 1)
        return false;
    double tol = surface_tolerance();
    ON_BoundingBox b;
    if (tol < 0.0 || !GetBoundingBox(b) || !(b.Diagonal().Length() > tol))
        return false;
    ON_Interval d = Domain(dir);
    int count = 0;
    double *spans = kon_surface_spans(*this, 1 - dir, &count);
    if (!spans)
        return false;
    bool closed = true;
    for (int k = 0; closed && k <= count * KON_SURFACE_PIECES; k++) {
        double x = kon_surface_sample(spans, k);
        ON_3dPoint p, q;
        bool ok = dir == 0 ? EvPoint(d[0], x, p) && EvPoint(d[1], x, q, 2)
                           : EvPoint(x, d[0], p) && EvPoint(x, d[1], q, 4);
        closed = ok && p.DistanceTo(q) <= tol;
    }
    std::free(spans);
    return closed;
}

bool ON_Surface::IsSingular(int side) const
{
    if (side < 0 || side > 3)
        return false;
    double tol = surface_tolerance();
    if (tol < 0.0)
        return false;
    int dir = (side == 0 || side == 2) ? 0 : 1; /* the direction the side runs in */
    ON_Interval across = Domain(1 - dir);
    double c = (side == 0 || side == 3) ? across[0] : across[1];
    int count = 0;
    double *spans = kon_surface_spans(*this, dir, &count);
    if (!spans)
        return false;
    ON_3dPoint first;
    bool point = true;
    for (int k = 0; point && k <= count * KON_SURFACE_PIECES; k++) {
        double x = kon_surface_sample(spans, k);
        ON_3dPoint p;
        point = dir == 0 ? EvPoint(x, c, p) : EvPoint(c, x, p);
        if (k == 0)
            first = p;
        point = point && p.DistanceTo(first) <= tol;
    }
    std::free(spans);
    return point;
}

bool ON_Surface::IsPlanar(ON_Plane *plane, double tolerance) const
{
    if (!(tolerance >= 0.0))
        return false;
    ON_Interval u = Domain(0), v = Domain(1);
    ON_3dPoint p;
    ON_3dVector du, dv, n;
    if (!Ev1Der(u.Mid(), v.Mid(), p, du, dv) || !EvNormal(u.Mid(), v.Mid(), p, n))
        return false;
    ON_Plane pl;
    ON_3dVector x = du - n * (du * n);
    if (!x.Unitize() || !pl.CreateFromFrame(p, x, ON_CrossProduct(n, x)))
        pl = ON_Plane(p, n);
    if (!pl.IsValid())
        return false;
    ON_NurbsSurface ns;
    if (!GetNurbForm(ns))
        return false;
    /* With weights of one sign the surface lies in its control points'
       hull, so they decide. */
    for (int i = 0; i < ns.CVCount(0); i++)
        for (int j = 0; j < ns.CVCount(1); j++) {
            ON_3dPoint c;
            if (!ns.GetCV(i, j, c) || ns.Weight(i, j) <= 0.0 ||
                std::fabs(pl.DistanceTo(c)) > tolerance)
                return false;
        }
    if (plane)
        *plane = pl;
    return true;
}

bool ON_Surface::GetSurfaceSize(double *width, double *height) const
{
    double w = kon_surface_longest(*this, 0);
    double h = w > 0.0 ? kon_surface_longest(*this, 1) : -1.0;
    if (!(w > 0.0) || !(h > 0.0))
        return false;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

void ON_Surface::ClearBoundingBox() {}

ON_Curve *ON_Surface::IsoCurve(int dir, double c) const
{
    ON_NurbsSurface ns;
    if (GetNurbForm(ns) != 1)
        return nullptr;
    return ns.IsoCurve(dir, c);
}

ON_3dPoint ON_Surface::PointAt(double s, double t) const
{
    ON_3dPoint p;
    return EvPoint(s, t, p) ? p : ON_3dPoint::UnsetPoint;
}

ON_3dVector ON_Surface::NormalAt(double s, double t) const
{
    ON_3dPoint p;
    ON_3dVector n;
    return EvNormal(s, t, p, n) ? n : ON_3dVector::UnsetVector;
}

bool ON_Surface::EvPoint(double s, double t, ON_3dPoint &p, int side, int *hint) const
{
    double v[3] = { 0.0, 0.0, 0.0 };
    if (Dimension() > 3 || !Evaluate(s, t, 0, 3, v, side, hint))
        return false;
    p = ON_3dPoint(v);
    return true;
}

bool ON_Surface::Ev1Der(double s, double t, ON_3dPoint &p, ON_3dVector &du, ON_3dVector &dv,
                        int side, int *hint) const
{
    double v[9] = { 0.0 };
    if (Dimension() > 3 || !Evaluate(s, t, 1, 3, v, side, hint))
        return false;
    p = ON_3dPoint(v);
    du = ON_3dVector(v + 3);
    dv = ON_3dVector(v + 6);
    return true;
}

bool ON_Surface::Ev2Der(double s, double t, ON_3dPoint &p, ON_3dVector &du, ON_3dVector &dv,
                        ON_3dVector &duu, ON_3dVector &duv, ON_3dVector &dvv, int side,
                        int *hint) const
{
    double v[18] = { 0.0 };
    if (Dimension() > 3 || !Evaluate(s, t, 2, 3, v, side, hint))
        return false;
    p = ON_3dPoint(v);
    du = ON_3dVector(v + 3);
    dv = ON_3dVector(v + 6);
    duu = ON_3dVector(v + 9);
    duv = ON_3dVector(v + 12);
    dvv = ON_3dVector(v + 15);
    return true;
}

bool ON_Surface::EvNormal(double s, double t, ON_3dPoint &p, ON_3dVector &n, int side,
                          int *hint) const
{
    n = ON_3dVector::ZeroVector;
    ON_3dVector du, dv, duu, duv, dvv;
    if (!Ev1Der(s, t, p, du, dv, side, hint))
        return false;
    ON_3dVector c = ON_CrossProduct(du, dv);
    double scale = du.Length() > dv.Length() ? du.Length() : dv.Length();
    if (scale > 0.0 && c.Length() > KON_SURFACE_DEGENERATE * scale * scale) {
        n = c.UnitVector();
        return n.IsUnitVector();
    }
    if (!Ev2Der(s, t, p, du, dv, duu, duv, dvv, side, hint))
        return false;
    /* N(s + a du, t + b dv) = a A + b B + O(a^2 + b^2) where Su x Sv
       vanishes; step along the quadrant's diagonal of the domain, turned
       inwards at the domain's edges (a quadrant outside has no surface). */
    int su, sv;
    kon_surface_eval_sides(side, &su, &sv);
    ON_Interval u = Domain(0), v = Domain(1);
    su = s <= u.Min() ? 1 : (s >= u.Max() ? -1 : (su ? su : 1));
    sv = t <= v.Min() ? 1 : (t >= v.Max() ? -1 : (sv ? sv : 1));
    ON_3dVector A = ON_CrossProduct(duu, dv) + ON_CrossProduct(du, duv);
    ON_3dVector B = ON_CrossProduct(duv, dv) + ON_CrossProduct(du, dvv);
    ON_3dVector lim = A * (su * std::fabs(u.Length())) + B * (sv * std::fabs(v.Length()));
    if (!lim.Unitize())
        return false;
    n = lim;
    return true;
}

bool ON_Surface::FrameAt(double s, double t, ON_Plane &frame) const
{
    ON_3dPoint p;
    ON_3dVector du, dv, duu, duv, dvv, n;
    if (!Ev2Der(s, t, p, du, dv, duu, duv, dvv) || !EvNormal(s, t, p, n))
        return false;
    ON_3dVector x = du;
    double scale = du.Length() > dv.Length() ? du.Length() : dv.Length();
    if (!(du.Length() > KON_SURFACE_DEGENERATE * scale)) {
        /* Su vanishes along a collapsed side: its direction just inside,
           Su(s + a, t + b) = a Suu + b Suv + ..., stepping inwards. */
        ON_Interval u = Domain(0), v = Domain(1);
        double a = s >= u.Max() ? -std::fabs(u.Length()) : std::fabs(u.Length());
        double b = t >= v.Max() ? -std::fabs(v.Length()) : std::fabs(v.Length());
        x = duu * a + duv * b;
    }
    x = x - n * (x * n);
    if (!x.Unitize())
        return false;
    return frame.CreateFromFrame(p, x, ON_CrossProduct(n, x));
}

void ON_Surface::Dump(ON_TextLog &log) const
{
    ON_Interval u = Domain(0), v = Domain(1);
    log.Print("%s domain u = [%.17g, %.17g] v = [%.17g, %.17g]\n", ClassId()->ClassName(), u[0],
              u[1], v[0], v[1]);
}

} // namespace kon
