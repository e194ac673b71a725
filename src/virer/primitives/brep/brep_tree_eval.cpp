/*
 * brep_tree_eval.cpp: the surface evaluations of the face trees and the
 * shot (box over a parameter rectangle, interior knots, normals at poles,
 * the two-plane form of a ray).
 *
 * Invariant: only reads the surface; a sub-domain box works on a private
 * copy that lives for one call.
 */
#include "brep_tree_eval.h"

#include <math.h>

#include <vector>

using namespace kon;

/* Up to two pieces of interval inside the domain of a closed direction. */
static int tree_eval_wrap(const ON_Surface &srf, int dir, const ON_Interval &in, ON_Interval out[2])
{
    double lo = in[0], hi = in[1];
    // An open direction is passed through unclipped, so the caller's interval may reach past the
    // domain.
    if (!srf.IsClosed(dir)) {
        out[0] = ON_Interval(lo, hi);
        return 1;
    }
    ON_Interval d = srf.Domain(dir);
    double len = d.Length();
    // An interval at least one period long covers everything. Returning here also leaves len above
    // hi - lo, so the shifts below end and at most one seam crossing remains.
    if (len <= hi - lo) {
        out[0] = d;
        return 1;
    }
    // Shifting by whole periods brings lo into the domain: with domain [0, 10], [-3, 2] becomes
    // [7, 12], which is then split into [7, 10] and [0, 2].
    while (d[0] > lo) {
        lo += len;
        hi += len;
    }
    while (d[1] < lo) {
        lo -= len;
        hi -= len;
    }
    if (hi > d[1]) {
        out[0] = ON_Interval(lo, d[1]);
        out[1] = ON_Interval(d[0], hi - len);
        return 2;
    }
    out[0] = ON_Interval(lo, hi);
    return 1;
}

bool brep_tree_subdomain_bbox(const ON_Surface &srf, const ON_Interval &u, const ON_Interval &v,
                              ON_BoundingBox &bbox, bool grow)
{
    ON_Interval up[2], vp[2];
    int nu = tree_eval_wrap(srf, 0, u, up), nv = tree_eval_wrap(srf, 1, v, vp);
    for (int i = 0; i < nu; i++) {
        for (int j = 0; j < nv; j++) {
            // Trim changes the surface in place, so each of the up to four u and v combinations
            // starts from a fresh copy.
            ON_Surface *piece = srf.DuplicateSurface();
            if (!piece)
                continue;
            bool ok = piece->Trim(0, up[i]) && piece->Trim(1, vp[j]);
            if (ok && !piece->GetBoundingBox(bbox, grow)) {
                delete piece;
                return false;
            }
            delete piece;
            // Once one piece is in bbox, later ones must be merged into it even if the caller
            // passed grow as false, or they would replace it.
            if (ok)
                grow = true;
        }
    }
    return true;
}

bool brep_tree_interior_knot(const ON_Surface &srf, int dir, const ON_Interval &interval,
                             double &knot)
{
    ON_Interval d = srf.Domain(dir);
    if (srf.IsClosed(dir)) {
        if (interval.Includes(d[0], true)) {
            knot = d[0];
            return true;
        }
        if (interval.Includes(d[1], true)) {
            knot = d[1];
            return true;
        }
    }
    int n = srf.SpanCount(dir);
    if (n <= 1)
        return false;
    std::vector<double> s(n + 1);
    if (!srf.GetSpanVector(dir, s.data()))
        return false;
    int sum = 0, count = 0;
    for (int i = 0; i <= n; i++) {
        if (interval.Includes(s[i], true)) {
            sum += i;
            count++;
        }
    }
    if (count == 0)
        return false;
    // The indices inside are consecutive, so their integer mean is the middle one, the lower of
    // two: 1, 2, 3 give 2, while 1, 2 give 1.
    knot = s[sum / count];
    return true;
}

/* The side (0 to 3) collapsed to a point that (u, v) lies on, or -1. */
static int tree_eval_singular_side(const ON_Surface &srf, double u, double v, double tol)
{
    ON_Interval du = srf.Domain(0), dv = srf.Domain(1);
    if (fabs(u - du[0]) < tol) {
        // When this side is not singular, control falls through, since the point may still lie on
        // a collapsed v side.
        if (srf.IsSingular(3))
            return 3;
    } else if (fabs(u - du[1]) < tol && srf.IsSingular(1)) {
        return 1;
    }
    if (fabs(v - dv[0]) < tol)
        return srf.IsSingular(0) ? 0 : -1;
    if (fabs(v - dv[1]) < tol && srf.IsSingular(2))
        return 2;
    return -1;
}

bool brep_tree_surface_normal(const ON_Surface &srf, double u, double v, ON_3dPoint &point,
                              ON_3dVector &normal)
{
    if (srf.EvNormal(u, v, point, normal, 0))
        return true;
    int s = tree_eval_singular_side(srf, u, v, 0.001);
    if (s < 0) {
        bool ok = false;
        // Sides 1 to 4 pick the quadrant to evaluate from, which can succeed at a crease where the
        // default fails.
        for (int side = 1; side <= 4 && !ok; side++)
            ok = srf.EvNormal(u, v, point, normal, side);
        return ok;
    }
    ON_Interval du = srf.Domain(0), dv = srf.Domain(1);
    // Sides 0 and 3 meet at the domain's low corner, sides 1 and 2 at its high corner, so that
    // corner lies on the collapsed side.
    if (s == 0 || s == 3)
        return srf.EvNormal(du[0], dv[0], point, normal, s);
    return srf.EvNormal(du[1], dv[1], point, normal, s);
}

void brep_tree_ray_planes(const ON_3dPoint &origin, const ON_3dVector &dir, ON_3dVector &n1,
                          double &d1, ON_3dVector &n2, double &d2)
{
    // Taking the branch by the largest component keeps n1 nonzero for any nonzero dir. For dir (0,
    // 0, 1) and origin (2, 3, 4), n1 is (0, 1, 0), n2 is (1, 0, 0), d1 is -3 and d2 is -2.
    if (fabs(dir.x) > fabs(dir.y) && fabs(dir.x) > fabs(dir.z))
        n1 = ON_3dVector(dir.y, -dir.x, 0.0);
    else
        n1 = ON_3dVector(0.0, dir.z, -dir.y);
    n1.Unitize();
    // The product is as long as dir, so n2 is a unit vector only when dir is.
    n2 = ON_CrossProduct(n1, dir);
    ON_3dVector o(origin);
    d1 = -(n1 * o);
    d2 = -(n2 * o);
}
