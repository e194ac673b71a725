/*
 * kon_surface.h: ON_Surface, the abstract parametric surface: domains and
 * spans per direction, evaluation of points, partial derivatives, normals
 * and frames, closedness, singular sides, planarity, size, boxes, trimming,
 * iso-curves and the NURBS form.
 *
 * Invariant: a derived class defines Evaluate and the domain and span
 * members; every other evaluator here is built on Evaluate, so all of them
 * fail together when the surface is invalid or a parameter is not a valid
 * number.  A surface keeps no cache: const members write nothing, so they
 * are safe on many threads at once (ClearBoundingBox included).
 * Directions: 0 is u (the first parameter), 1 is v.  Sides: 0 south
 * (v start), 1 east (u end), 2 north (v end), 3 west (u start).
 * Evaluation sides: 0 default, 1 to 4 the quadrants NE, NW, SW, SE (from
 * above or below in u and v at a span end).
 */
#ifndef KON_SURFACE_H
#define KON_SURFACE_H

#include "nurbs/kon_interval.h"
#include "nurbs/kon_object.h"
#include "nurbs/kon_plane.h"

namespace kon {

class ON_Curve;
class ON_NurbsSurface;

class KON_EXPORT ON_Surface : public ON_Geometry {
    KON_OBJECT_DECLARE(ON_Surface)
  public:
    ON_Surface() = default;
    /* The parameter interval of direction dir (0 or 1); unset otherwise. */
    virtual ON_Interval Domain(int dir) const = 0;
    /* Sets direction dir's domain to [t0, t1]; false (unchanged) unless
       t0 < t1, both finite. */
    virtual bool SetDomain(int dir, double t0, double t1) = 0;
    bool SetDomain(int dir, const ON_Interval &d)
    {
        return SetDomain(dir, d[0], d[1]);
    }
    /* Direction dir's domain ends into t0 and t1 (either may be null). */
    bool GetDomain(int dir, double *t0, double *t1) const;
    /* Number of smooth spans in direction dir; 0 when invalid. */
    virtual int SpanCount(int dir) const = 0;
    /* The SpanCount(dir) + 1 span ends of direction dir, increasing. */
    virtual bool GetSpanVector(int dir, double *s) const = 0;
    virtual int Degree(int dir) const = 0;
    /* The point and der_count orders of partial derivatives at (s, t), in
       the order S, Su, Sv, Suu, Suv, Svv, ... (Dimension() doubles each,
       v_stride doubles apart).  side is an evaluation side; hint, when
       given, points at two ints that may carry span indexes between calls.
       False when the surface is invalid, a parameter is not valid or the
       result is not finite. */
    virtual bool Evaluate(double s, double t, int der_count, int v_stride, double *v,
                          int side = 0, int *hint = nullptr) const = 0;
    /* True when the side u = start meets u = end (dir 0), or v = start
       meets v = end (dir 1), and the surface is not a point. */
    virtual bool IsClosed(int dir) const;
    /* True when side (0 to 3) collapses to a point. */
    virtual bool IsSingular(int side) const;
    /* True when every point lies within tolerance of one plane; that plane
       goes to plane (when given), through the middle point, its normal
       along the natural normal Su x Sv there. */
    virtual bool IsPlanar(ON_Plane *plane = nullptr,
                          double tolerance = ON_ZERO_TOLERANCE) const;
    /* The longest u iso-curve length over v at start, middle and end into
       width, the same across for height (either may be null); false when
       evaluation fails or either is 0. */
    virtual bool GetSurfaceSize(double *width, double *height) const;
    /* Kept for callers that drop a stale box: a surface caches none, so
       this changes nothing. */
    virtual void ClearBoundingBox();
    /* Cuts direction dir to the sub-interval (increasing, inside the
       domain, of length); false (unchanged) otherwise. */
    virtual bool Trim(int dir, const ON_Interval &domain) = 0;
    /* The curve of constant parameter c in the other direction: dir 0 runs
       along u at v = c, dir 1 along v at u = c; a new curve the caller
       deletes, null when c is outside the domain or there is none. */
    virtual ON_Curve *IsoCurve(int dir, double c) const;
    /* Writes the NURBS form into ns: 1 for the same parameterisation, 2 for
       the same shape under another one, 0 when there is none. */
    virtual int GetNurbForm(ON_NurbsSurface &ns, double tolerance = 0.0) const = 0;
    /* A new deep copy (the caller deletes it). */
    virtual ON_Surface *DuplicateSurface() const = 0;

    /* The point; the unset point on failure. */
    ON_3dPoint PointAt(double s, double t) const;
    /* The unit normal (the unset vector on failure). */
    ON_3dVector NormalAt(double s, double t) const;
    bool EvPoint(double s, double t, ON_3dPoint &p, int side = 0, int *hint = nullptr) const;
    bool Ev1Der(double s, double t, ON_3dPoint &p, ON_3dVector &du, ON_3dVector &dv,
                int side = 0, int *hint = nullptr) const;
    bool Ev2Der(double s, double t, ON_3dPoint &p, ON_3dVector &du, ON_3dVector &dv,
                ON_3dVector &duu, ON_3dVector &duv, ON_3dVector &dvv, int side = 0,
                int *hint = nullptr) const;
    /* The point and unit normal along Su x Sv.  Where Su x Sv vanishes
       (a pole, an apex) the normal is its limit, from the second
       derivatives, approached from the evaluation side's quadrant (NE for
       side 0), always from inside the domain at its edges; false, normal
       zero, when that vanishes too or evaluation fails. */
    bool EvNormal(double s, double t, ON_3dPoint &p, ON_3dVector &n, int side = 0,
                  int *hint = nullptr) const;
    /* The frame at (s, t): origin the point, x the unit Su (on a side
       collapsed to a point, Su's direction just inside the domain), z the
       unit normal of EvNormal, y = z x x; false when these vanish. */
    bool FrameAt(double s, double t, ON_Plane &frame) const;
    void Dump(ON_TextLog &log) const override;

  protected:
    /* The distance below which the generic tests take two points as one:
       2^-32 times (1 + the size of the surface's box); -1 without a box. */
    double surface_tolerance() const;
};

} // namespace kon

#endif /* KON_SURFACE_H */
