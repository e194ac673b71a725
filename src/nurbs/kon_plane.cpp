/*
 * kon_plane.cpp: ON_Plane's construction from a normal, a frame or three
 * points, its maps between plane and space, and its transformation.
 *
 * Invariant: every successful construction leaves unit, perpendicular,
 * right-handed axes and a matching plane equation; a failed one leaves
 * the plane invalid.
 */
#include "nurbs/kon_plane.h"
#include "nurbs/kon_xform.h"

namespace kon {

const ON_Plane ON_Plane::World_xy;

/* Marks the plane invalid after a failed construction. */
static void kon_plane_unset(ON_Plane &p)
{
    // The zero axes alone are enough to make IsValid fail, since none has unit length.
    p.origin = ON_3dPoint::UnsetPoint;
    p.xaxis = p.yaxis = p.zaxis = ON_3dVector::ZeroVector;
    for (double &e : p.plane_equation)
        e = 0.0;
}

// The constructors drop the result of the Create call they make, so a caller with doubtful input
// must ask IsValid() afterwards.
ON_Plane::ON_Plane(const ON_3dPoint &o, const ON_3dVector &n)
{
    CreateFromNormal(o, n);
}

ON_Plane::ON_Plane(const ON_3dPoint &o, const ON_3dVector &x, const ON_3dVector &y)
{
    CreateFromFrame(o, x, y);
}

ON_Plane::ON_Plane(const ON_3dPoint &o, const ON_3dPoint &xp, const ON_3dPoint &yp)
{
    CreateFromPoints(o, xp, yp);
}

// The normal fixes only zaxis; xaxis is a perpendicular chosen by PerpendicularTo, and yaxis
// follows as z cross x to keep the frame right-handed. A normal of (0,0,5) gives z = (0,0,1), x =
// (1,0,0) and y = (0,1,0).
bool ON_Plane::CreateFromNormal(const ON_3dPoint &o, const ON_3dVector &n)
{
    ON_3dVector z = n, x;
    // The order of the tests matters: z must have been made a unit vector before x is derived from
    // it.
    if (!o.IsValid() || !z.Unitize() || !x.PerpendicularTo(z)) {
        kon_plane_unset(*this);
        return false;
    }
    origin = o;
    zaxis = z;
    xaxis = x;
    yaxis = ON_CrossProduct(z, x).UnitVector();
    return UpdateEquation();
}

bool ON_Plane::CreateFromFrame(const ON_3dPoint &o, const ON_3dVector &xd, const ON_3dVector &yd)
{
    ON_3dVector x = xd;
    if (!o.IsValid() || !x.Unitize()) {
        kon_plane_unset(*this);
        return false;
    }
    // Takes out the part of yd that runs along x, so the given y direction need not be
    // perpendicular. With x = (1,0,0) and yd = (3,4,0) the product is 3, leaving (0,4,0), which
    // becomes (0,1,0).
    ON_3dVector y = yd - x * (yd * x);
    ON_3dVector yu = yd;
    /* A y direction parallel to x (within noise) fixes no plane. */
    if (!yu.Unitize() || !y.Unitize() || std::fabs(yu * x) > 1.0 - 1e-15) {
        kon_plane_unset(*this);
        return false;
    }
    origin = o;
    xaxis = x;
    yaxis = y;
    zaxis = ON_CrossProduct(x, y).UnitVector();
    return UpdateEquation();
}

// The second point gives the x direction and the third the side on which y lies. Three points on
// one line, or two that coincide with o, fail in CreateFromFrame.
bool ON_Plane::CreateFromPoints(const ON_3dPoint &o, const ON_3dPoint &xp, const ON_3dPoint &yp)
{
    return CreateFromFrame(o, xp - o, yp - o);
}

bool ON_Plane::IsValid() const
{
    if (!origin.IsValid() || !xaxis.IsValid() || !yaxis.IsValid() || !zaxis.IsValid())
        return false;
    if (!xaxis.IsUnitVector() || !yaxis.IsUnitVector() || !zaxis.IsUnitVector())
        return false;
    const double eps = 1e-10;
    if (std::fabs(xaxis * yaxis) > eps || std::fabs(xaxis * zaxis) > eps ||
        std::fabs(yaxis * zaxis) > eps)
        return false;
    // Unit, perpendicular axes could still be left-handed; then the cross product is -zaxis, the
    // difference has length 2 and the plane is refused.
    return (ON_CrossProduct(xaxis, yaxis) - zaxis).Length() <= eps;
}

void ON_Plane::SetOrigin(const ON_3dPoint &p)
{
    origin = p;
    // The last term of the equation depends on the origin, so it has to be recomputed whenever the
    // origin moves.
    UpdateEquation();
}

ON_3dPoint ON_Plane::PointAt(double s, double t) const
{
    return origin + xaxis * s + yaxis * t;
}

ON_3dPoint ON_Plane::PointAt(double s, double t, double c) const
{
    return origin + xaxis * s + yaxis * t + zaxis * c;
}

// Finds the plane coordinates of the foot of the perpendicular from p. Either output may be null
// if it isn't wanted.
bool ON_Plane::ClosestPointTo(const ON_3dPoint &p, double *s, double *t) const
{
    if (!IsValid() || !p.IsValid())
        return false;
    ON_3dVector d = p - origin;
    if (s)
        *s = d * xaxis;
    if (t)
        *t = d * yaxis;
    return true;
}

ON_3dPoint ON_Plane::ClosestPointTo(const ON_3dPoint &p) const
{
    double s = 0.0, t = 0.0;
    if (!ClosestPointTo(p, &s, &t))
        return ON_3dPoint::UnsetPoint;
    return PointAt(s, t);
}

// The distance is signed: positive on the side zaxis points to, negative on the other.
double ON_Plane::DistanceTo(const ON_3dPoint &p) const
{
    return (p - origin) * zaxis;
}

bool ON_Plane::UpdateEquation()
{
    plane_equation[0] = zaxis.x;
    plane_equation[1] = zaxis.y;
    plane_equation[2] = zaxis.z;
    // Chosen so that the equation gives zero on the plane and the signed distance elsewhere. With
    // zaxis (0,0,1) and origin (0,0,5) it is -5, and the point (1,2,8) yields 3.
    plane_equation[3] = -(zaxis.x * origin.x + zaxis.y * origin.y + zaxis.z * origin.z);
    return IsValid();
}

// Swapping x and y as well as negating z keeps the frame right-handed. As a result, the point that
// had coordinates (s, t) now has (t, s).
void ON_Plane::Flip()
{
    ON_3dVector t = xaxis;
    xaxis = yaxis;
    yaxis = t;
    zaxis = -zaxis;
    UpdateEquation();
}

// Moves the origin and the tips of the two in-plane axes, then builds a new frame from them. Scale
// is lost because the axes become unit vectors again, and a sheared y is squared up against x. The
// normal is recomputed from x and y, so a mirror through the plane itself leaves it unchanged.
bool ON_Plane::Transform(const ON_Xform &xf)
{
    ON_3dPoint o = origin, xp = origin + xaxis, yp = origin + yaxis;
    if (!o.Transform(xf) || !xp.Transform(xf) || !yp.Transform(xf))
        return false;
    ON_Plane p;
    if (!p.CreateFromFrame(o, xp - o, yp - o))
        return false;
    *this = p;
    return true;
}

bool ON_Plane::Rotate(double angle, const ON_3dVector &axis, const ON_3dPoint &center)
{
    if (axis.IsZero() || !axis.IsValid())
        return false;
    ON_Xform r;
    r.Rotation(angle, axis, center);
    return Transform(r);
}

bool ON_Plane::Translate(const ON_3dVector &d)
{
    if (!d.IsValid())
        return false;
    origin += d;
    return UpdateEquation();
}

} // namespace kon
