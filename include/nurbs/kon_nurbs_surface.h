/*
 * kon_nurbs_surface.h: ON_NurbsSurface, a (rational) tensor-product
 * B-spline surface of any dimension and orders.
 *
 * Invariant: direction d has Order(d) + CVCount(d) - 2 knots; control point
 * (i, j) is CVSize() doubles at m_cv + i m_cv_stride[0] + j m_cv_stride[1],
 * homogeneous (w x, w y, [w z], w) when rational.  Each direction keeps the
 * number of its knot conditions that fail (finite, non-decreasing, no knot
 * order times, end spans of length), brought up to date by every member
 * that changes knots (SetKnot in time of the order, so a file's knots load
 * in linear time) and never by a const member: const members write
 * nothing and are safe on many threads.  A surface with a failing
 * condition answers false from every evaluator.
 */
#ifndef KON_NURBS_SURFACE_H
#define KON_NURBS_SURFACE_H

#include "nurbs/kon_surface.h"

namespace kon {

class ON_NurbsCurve;

class KON_EXPORT ON_NurbsSurface : public ON_Surface {
    KON_OBJECT_DECLARE(ON_NurbsSurface)
  public:
    /* The class data of a 3dm archive of version 4. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;
    ON_NurbsSurface();
    /* A surface of the given form (knots zero, points zero, weights 1). */
    ON_NurbsSurface(int dim, bool is_rat, int order0, int order1, int cv_count0, int cv_count1);
    ON_NurbsSurface(const ON_NurbsSurface &o);
    ON_NurbsSurface &operator=(const ON_NurbsSurface &o);
    ~ON_NurbsSurface() override;
    /* A new empty surface, or one of the given form; null when the form is
       impossible (dim < 1, an order below 2, a count below its order) or
       memory is short.  The caller deletes it. */
    static ON_NurbsSurface *New();
    static ON_NurbsSurface *New(int dim, bool is_rat, int order0, int order1, int cv_count0,
                                int cv_count1);
    /* Makes room for the form and clears knots and points (weights 1);
       false (unchanged) when the form is impossible. */
    bool Create(int dim, bool is_rat, int order0, int order1, int cv_count0, int cv_count1);
    /* Releases the storage; the surface is empty and invalid. */
    void Destroy();

    int Dimension() const override
    {
        return m_dim;
    }
    bool IsRational() const
    {
        return m_is_rat != 0;
    }
    /* Order and control point count of direction dir; 0 for another dir. */
    int Order(int dir) const;
    int CVCount(int dir) const;
    /* All control points: CVCount(0) x CVCount(1). */
    int CVCount() const;
    int KnotCount(int dir) const;
    int CVSize() const
    {
        return m_dim + (m_is_rat ? 1 : 0);
    }
    /* Knot i of direction dir; ON_UNSET_VALUE out of range. */
    double Knot(int dir, int i) const;
    /* Sets knot i of direction dir; false out of range. */
    bool SetKnot(int dir, int i, double k);
    /* The stored doubles of point (i, j) (homogeneous when rational); null
       out of range.  Writing through the pointer changes the point. */
    double *CV(int i, int j);
    const double *CV(int i, int j) const;
    /* Sets point (i, j) from a Euclidean point (weight 1 when rational) or
       a homogeneous one (kept as is when rational; divided by w otherwise,
       false for w 0); false out of range. */
    bool SetCV(int i, int j, const ON_3dPoint &p);
    bool SetCV(int i, int j, const ON_4dPoint &p);
    /* The Euclidean point (false for weight 0) or the homogeneous one;
       false out of range. */
    bool GetCV(int i, int j, ON_3dPoint &p) const;
    bool GetCV(int i, int j, ON_4dPoint &p) const;
    /* Weight of point (i, j) (1 for a plain surface); 0 out of range. */
    double Weight(int i, int j) const;
    /* Makes the surface rational with every weight 1 (points unchanged). */
    bool MakeRational();
    /* Raises the multiplicity of knot t of direction dir (inside the
       domain) to knot_multiplicity (at most the order - 1) without moving
       the surface; false (unchanged) otherwise. */
    bool InsertKnot(int dir, double t, int knot_multiplicity = 1);

    bool IsValid(ON_TextLog *log = nullptr) const override;
    void Dump(ON_TextLog &log) const override;
    /* The control points' box when every weight is positive (the hull
       holds the surface); otherwise the box of a grid of samples. */
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain(int dir) const override;
    using ON_Surface::SetDomain;
    bool SetDomain(int dir, double t0, double t1) override;
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *s) const override;
    int Degree(int dir) const override;
    bool Evaluate(double s, double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool Trim(int dir, const ON_Interval &domain) override;
    /* Exact: an ON_NurbsCurve of the direction's order and knots. */
    ON_Curve *IsoCurve(int dir, double c) const override;
    int GetNurbForm(ON_NurbsSurface &ns, double tolerance = 0.0) const override;
    ON_Surface *DuplicateSurface() const override;

  private:
    /* Failing knot conditions of direction dir: all of them, or those
       that involve knot i. */
    int nurbs_bad_knots(int dir) const;
    int nurbs_bad_near(int dir, int i) const;
    void nurbs_check();
    bool nurbs_ok(int dir) const
    {
        return m_cv && m_knot[dir] && m_knot_bad[dir] == 0;
    }
    bool nurbs_ready() const
    {
        return nurbs_ok(0) && nurbs_ok(1);
    }
    bool nurbs_sampled_box(ON_BoundingBox &box) const;
    /* Replaces this by the block of points first .. first + count - 1 of
       direction dir with the knots from knot_first on. */
    bool nurbs_extract(int dir, int first, int count, int knot_first);

    int m_dim = 0;
    int m_is_rat = 0;
    int m_order[2] = { 0, 0 };
    int m_cv_count[2] = { 0, 0 };
    int m_cv_stride[2] = { 0, 0 };
    double *m_knot[2] = { nullptr, nullptr };
    double *m_cv = nullptr;
    int m_knot_bad[2] = { 1, 1 };
};

} // namespace kon

#endif /* KON_NURBS_SURFACE_H */
