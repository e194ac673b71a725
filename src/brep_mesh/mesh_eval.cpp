/*
 * mesh_eval.cpp: normals at singular points, singular sides and the
 * closest trim parameter by interval halving.
 *
 * Invariant: the closest-parameter search halves its interval only while
 * the point's foot lies inside it (the end vectors point apart), so it
 * visits O(depth) intervals per answer; it never writes the geometry.
 */
#include "brep_mesh/mesh_eval.h"

#include <cmath>

namespace kbm {

using kon::ON_3dPoint;
using kon::ON_3dVector;
using kon::ON_Interval;

static const double MESH_EVAL_EPS = 1.0 / 4294967296.0; /* 2^-32 */
/* Halving stops here whatever the geometry: 2^-60 of the interval. */
static const int MESH_EVAL_MAX_DEPTH = 60;

bool mesh_surface_normal(const kon::ON_Surface *s, double u, double v, ON_3dPoint &p,
                         ON_3dVector &n)
{
    if (!s)
        return false;
    if (s->EvNormal(u, v, p, n, 0, nullptr))
        return true;
    int side = mesh_singular_side(s, u, v, 0.001);
    if (side < 0) {
        bool ok = false;
        for (int q = 1; q <= 4 && !ok; q++)
            ok = s->EvNormal(u, v, p, n, q, nullptr);
        return ok;
    }
    if (side == 0 || side == 3)
        return s->EvNormal(s->Domain(0)[0], s->Domain(1)[0], p, n, side, nullptr);
    return s->EvNormal(s->Domain(0)[1], s->Domain(1)[1], p, n, side, nullptr);
}

static bool mesh_eval_near(double a, double b, double tol)
{
    double d = a - b;
    return d > -tol && d < tol;
}

int mesh_singular_side(const kon::ON_Surface *s, double u, double v, double tol)
{
    ON_Interval U = s->Domain(0), V = s->Domain(1);
    if (mesh_eval_near(u, U[0], tol)) {
        if (s->IsSingular(3))
            return 3;
    } else if (mesh_eval_near(u, U[1], tol) && s->IsSingular(1)) {
        return 1;
    }
    if (mesh_eval_near(v, V[0], tol))
        return s->IsSingular(0) ? 0 : -1;
    if (mesh_eval_near(v, V[1], tol) && s->IsSingular(2))
        return 2;
    return -1;
}

static ON_3dPoint mesh_eval_trim_point(const kon::ON_BrepTrim &trim, const kon::ON_Surface *s,
                                       double x)
{
    ON_3dPoint uv = trim.PointAt(x);
    return s->PointAt(uv.x, uv.y);
}

/* Distance to the nearest point found on [a, b], t set; -2 when the
 * nearest point is not in this interval (below the top level). */
static double mesh_eval_search(double &t, const kon::ON_BrepTrim &trim, const kon::ON_Surface *s,
                               double a, double b, const ON_3dPoint &p, double within, int depth,
                               bool forced)
{
    double m = (a + b) * 0.5;
    double d = p.DistanceTo(mesh_eval_trim_point(trim, s, m));
    if (d <= within || forced || depth >= MESH_EVAL_MAX_DEPTH) {
        t = m;
        return d;
    }
    double dot = kon::ON_DotProduct(p - mesh_eval_trim_point(trim, s, a),
                                    p - mesh_eval_trim_point(trim, s, b));
    if (dot < 0 && d > MESH_EVAL_EPS) {
        double t0 = m, t1 = m;
        double r0 = mesh_eval_search(t0, trim, s, a, m, p, within, depth + 1, false);
        double r1 = mesh_eval_search(t1, trim, s, m, b, p, within, depth + 1, false);
        if (r0 >= 0 && r1 < -1) {
            t = t0;
            return r0;
        }
        if (r0 < -1 && r1 >= 0) {
            t = t1;
            return r1;
        }
        if (r0 < -1 && r1 < -1) {
            r0 = mesh_eval_search(t0, trim, s, a, m, p, within, depth + 1, true);
            r1 = mesh_eval_search(t1, trim, s, m, b, p, within, depth + 1, true);
            if (r1 > r0 && d > r0) {
                t = t0;
                return r0;
            }
            if (r0 > r1 && d > r1) {
                t = t1;
                return r1;
            }
        }
        t = m;
        return d;
    }
    if (std::fabs(dot) < MESH_EVAL_EPS || depth == 0) {
        t = m;
        return d;
    }
    return -2.0;
}

bool mesh_trim_closest_param(double &t, const kon::ON_BrepTrim &trim, const ON_3dPoint &p,
                             double within, const ON_Interval *range)
{
    ON_Interval I = range ? *range : trim.Domain();
    if (trim.m_type == kon::ON_BrepTrim::singular) {
        const kon::ON_BrepVertex *v = trim.Vertex(0);
        if (within > 0 && v && p.DistanceTo(v->point) > within)
            return false;
        t = I[0];
        return true;
    }
    const kon::ON_Surface *s = trim.SurfaceOf();
    if (!s)
        return false;
    double d = mesh_eval_search(t, trim, s, I[0], I[1], p, within, 0, false);
    return !(d < 0 || (within > 0 && d > within));
}

} // namespace kbm
