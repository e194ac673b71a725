/*
 * kon_plane_surface.cpp: ON_PlaneSurface: the linear map from the domain
 * onto the extents, evaluation, trimming, box and NURBS form.
 *
 * Invariant: domains and extents are changed only through members that
 * check them, so every stored interval is valid with distinct ends.
 */
#include "nurbs/kon_plane_surface.h"

#include <cmath>

#include "kon_curve_form.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

const ON_ClassId ON_PlaneSurface::m_class_id("ON_PlaneSurface", &ON_Surface::m_class_id);

const ON_ClassId *ON_PlaneSurface::ClassId() const
{
    return &m_class_id;
}

ON_PlaneSurface *ON_PlaneSurface::Cast(ON_Object *p)
{
    return dynamic_cast<ON_PlaneSurface *>(p);
}

const ON_PlaneSurface *ON_PlaneSurface::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_PlaneSurface *>(p);
}

namespace {

bool kon_plane_surface_interval_ok(const ON_Interval &i)
{
    // Only equal or non-finite ends are refused. An interval that runs backwards is accepted for
    // extents, where it reverses the surface in that direction.
    return i.IsValid() && std::isfinite(i[0]) && std::isfinite(i[1]) && i[0] != i[1];
}

} // namespace

bool ON_PlaneSurface::SetExtents(int dir, const ON_Interval &extents, bool sync_domain)
{
    if ((dir != 0 && dir != 1) || !kon_plane_surface_interval_ok(extents))
        return false;
    // A domain must increase although extents need not, so extents that run backwards can't be
    // copied into the domain. Both tests come before the first write, so a refused call changes
    // nothing.
    if (sync_domain && !extents.IsIncreasing())
        return false;
    m_extents[dir] = extents;
    if (sync_domain)
        m_domain[dir] = extents;
    return true;
}

ON_Interval ON_PlaneSurface::Extents(int dir) const
{
    return (dir == 0 || dir == 1) ? m_extents[dir] : ON_Interval();
}

bool ON_PlaneSurface::IsValid(ON_TextLog *log) const
{
    if (!m_plane.IsValid()) {
        if (log)
            log->Print("ON_PlaneSurface: the plane is not valid\n");
        return false;
    }
    return true;
}

bool ON_PlaneSurface::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (!boxmin || !boxmax || !m_plane.IsValid())
        return false;
    ON_BoundingBox b;
    // Visits the four corners: i & 1 picks the end in the first direction and i >> 1 the end in
    // the second, giving (0,0), (1,0), (0,1), (1,1). The first corner starts the box and the
    // others grow it. Corners suffice because the surface is a flat parallelogram.
    for (int i = 0; i < 4; i++)
        b.Set(m_plane.PointAt(m_extents[0][i & 1], m_extents[1][i >> 1]), i > 0);
    return b.IsValid() && b.GetBBox(boxmin, boxmax, grow);
}

// The plane keeps unit axes, so any stretch has to move into the extents. Doubling the size turns
// extents 0..3 into 0..6, while the domain stays the same and a parameter still leads to the moved
// image of its old point.
bool ON_PlaneSurface::Transform(const ON_Xform &xf)
{
    if (!m_plane.IsValid() || !xf.IsValid())
        return false;
    ON_3dPoint o = m_plane.origin, x = o + m_plane.xaxis, y = o + m_plane.yaxis;
    if (!o.Transform(xf) || !x.Transform(xf) || !y.Transform(xf))
        return false;
    ON_3dVector X = x - o, Y = y - o;
    double lx = X.Length(), ly = Y.Length();
    // Shear is refused, because CreateFromFrame would square up the axes and change the shape. The
    // test is relative to both lengths, so it does not depend on the scale, and the negated
    // comparisons reject NaN as well as zero.
    if (!(lx > 0.0) || !(ly > 0.0) || std::fabs(X * Y) > 1e-12 * lx * ly)
        return false;
    ON_Plane p;
    if (!p.CreateFromFrame(o, X, Y))
        return false;
    m_plane = p;
    m_extents[0] = ON_Interval(m_extents[0][0] * lx, m_extents[0][1] * lx);
    m_extents[1] = ON_Interval(m_extents[1][0] * ly, m_extents[1][1] * ly);
    return true;
}

ON_Interval ON_PlaneSurface::Domain(int dir) const
{
    return (dir == 0 || dir == 1) ? m_domain[dir] : ON_Interval();
}

// Changes only the parameters, not the shape, since the extents stay as they are. Writing the test
// as !(t0 < t1) refuses NaN along with equal or decreasing ends.
bool ON_PlaneSurface::SetDomain(int dir, double t0, double t1)
{
    if ((dir != 0 && dir != 1) || !(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1))
        return false;
    m_domain[dir] = ON_Interval(t0, t1);
    return true;
}

int ON_PlaneSurface::SpanCount(int dir) const
{
    return (dir == 0 || dir == 1) ? 1 : 0;
}

// The caller's array needs room for two doubles, one more than SpanCount.
bool ON_PlaneSurface::GetSpanVector(int dir, double *s) const
{
    if (!s || (dir != 0 && dir != 1))
        return false;
    s[0] = m_domain[dir][0];
    s[1] = m_domain[dir][1];
    return true;
}

int ON_PlaneSurface::Degree(int dir) const
{
    return (dir == 0 || dir == 1) ? 1 : 0;
}

// The surface is a single linear piece, so side and hint have no effect on the result.
bool ON_PlaneSurface::Evaluate(double s, double t, int der_count, int v_stride, double *v,
                               int side, int *hint) const
{
    if (!v || v_stride < 3 || der_count < 0 || !ON_IsValid(s) || !ON_IsValid(t) ||
        !m_plane.IsValid())
        return false;
    double x = kon_curve_form_map(m_domain[0], m_extents[0], s);
    double y = kon_curve_form_map(m_domain[1], m_extents[1], t);
    // These are the slopes of the map from parameter to plane coordinate, which the chain rule
    // puts on the first derivatives. A domain 0..2 over extents 0..10 gives 5.
    double fx = m_extents[0].Length() / m_domain[0].Length();
    double fy = m_extents[1].Length() / m_domain[1].Length();
    ON_3dPoint p = m_plane.PointAt(x, y);
    ON_3dVector du = m_plane.xaxis * fx, dv = m_plane.yaxis * fy;
    // Counts the point and all partial derivatives up to der_count: for 2 it is 3 * 4 / 2 = 6,
    // meaning the point, two first and three second derivatives. The caller's array must hold that
    // many slots of v_stride doubles.
    int slots = (der_count + 1) * (der_count + 2) / 2;
    for (int k = 0; k < slots; k++) {
        double *o = v + (size_t)k * v_stride;
        // Slot 0 is the point, slots 1 and 2 the first derivatives; beyond them a linear map has
        // only zeros. Reading three values from &p.x relies on x, y and z lying next to each other
        // in that order.
        const double *src = k == 0 ? &p.x : (k == 1 ? &du.x : (k == 2 ? &dv.x : nullptr));
        for (int c = 0; c < 3; c++)
            o[c] = src ? src[c] : 0.0;
    }
    return p.IsValid() && std::isfinite(fx) && std::isfinite(fy);
}

// The surface is exactly flat, so any tolerance that is not negative or NaN is met. plane may be
// null if only the answer matters; otherwise its origin is the surface point at the middle of the
// domain.
bool ON_PlaneSurface::IsPlanar(ON_Plane *plane, double tolerance) const
{
    if (!m_plane.IsValid() || !(tolerance >= 0.0))
        return false;
    if (plane) {
        /* The natural normal turns over when one extent runs backwards. */
        ON_3dPoint o;
        ON_3dVector du, dv;
        if (!Ev1Der(m_domain[0].Mid(), m_domain[1].Mid(), o, du, dv))
            return false;
        ON_Plane p;
        if (!p.CreateFromFrame(o, du, dv))
            return false;
        *plane = p;
    }
    return true;
}

bool ON_PlaneSurface::Trim(int dir, const ON_Interval &sub)
{
    if ((dir != 0 && dir != 1) || !sub.IsIncreasing() || !m_domain[dir].Includes(sub))
        return false;
    // The new extents have to be computed while the old domain is still in place. With domain 0..1
    // and extents 0..10, trimming to 0.2..0.5 gives extents 2..5, so each remaining point keeps
    // its parameters.
    ON_Interval e(kon_curve_form_map(m_domain[dir], m_extents[dir], sub[0]),
                  kon_curve_form_map(m_domain[dir], m_extents[dir], sub[1]));
    // A sub so narrow that both its ends map to one value is refused, leaving the surface
    // unchanged.
    if (!kon_plane_surface_interval_ok(e))
        return false;
    m_extents[dir] = e;
    m_domain[dir] = sub;
    return true;
}

// A flat parallelogram is reproduced exactly by order 2 with two points each way, so tolerance is
// not needed. Each direction then has just two knots, the ends of its domain.
int ON_PlaneSurface::GetNurbForm(ON_NurbsSurface &ns, double tolerance) const
{
    if (!m_plane.IsValid() || !ns.Create(3, false, 2, 2, 2, 2))
        return 0;
    for (int d = 0; d < 2; d++) {
        ns.SetKnot(d, 0, m_domain[d][0]);
        ns.SetKnot(d, 1, m_domain[d][1]);
    }
    // i follows the first direction and j the second, the same pairing of extents that Evaluate
    // uses, so both forms agree at equal parameters.
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            ns.SetCV(i, j, m_plane.PointAt(m_extents[0][i], m_extents[1][j]));
    return 1;
}

// The caller owns the copy.
ON_Surface *ON_PlaneSurface::DuplicateSurface() const
{
    return new ON_PlaneSurface(*this);
}

} // namespace kon
