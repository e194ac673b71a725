/*
 * kon_nurbs_curve_edit.cpp: ON_NurbsCurve's shape-keeping edits (knot
 * insertion, trimming, reversal, degree raising, dimension change), its
 * linearity test and its NURBS form.
 *
 * Invariant: every edit either succeeds and leaves a valid curve tracing
 * the same points (up to rounding), or fails and leaves the curve as it
 * was; each builds into fresh storage and swaps it in at the end.
 */
#include "nurbs/kon_nurbs_curve.h"

#include <cstdlib>
#include <cstring>

#include "kon_basis.h"
#include "nurbs/kon_line.h"

namespace kon {

// Rewrites the curve's knots and control points without moving the curve, apart from
// ChangeDimension, which adds or drops coordinates. InsertKnot is the base: Trim uses it to give
// both cut parameters full multiplicity and then copies out the part between them, and
// IncreaseDegree uses Trim and InsertKnot to split the curve into Bezier pieces. mult is the
// multiplicity to reach, not the number of knots to add, so a second identical call changes
// nothing.
bool ON_NurbsCurve::InsertKnot(double t, int mult)
{
    if (nurbs_knot_state() < 0 || !ON_IsValid(t) || mult < 1 || mult > m_order - 1)
        return false;
    ON_Interval d = Domain();
    if (!d.Includes(t))
        return false;
    int kc = KnotCount();
    int have = 0;
    // Knots already equal to t count towards mult. With mult 3 and one knot at t, the loop below
    // runs twice.
    for (int i = 0; i < kc; i++)
        if (m_knot[i] == t)
            have++;
    int cvdim = CVSize();
    for (; have < mult; have++) {
        // The span is looked up on each pass, because the previous insertion shifted the indices.
        int k = kon_basis_find_span(m_order, m_cv_count, m_knot, t, 0);
        double *nk = (double *)std::malloc(sizeof(double) * (size_t)(kc + 1));
        double *nc = (double *)std::malloc(sizeof(double) * (size_t)(m_cv_count + 1) * cvdim);
        if (!nk || !nc) {
            std::free(nk);
            std::free(nc);
            return false;
        }
        // Reads the old arrays while writing the new ones, so the old blocks can be freed only
        // after this call. The new points are packed, whatever the old stride was.
        kon_basis_insert_once(cvdim, m_order, m_cv_count, m_cv_stride, m_cv, m_knot, k, t, nc,
                              cvdim, nk);
        std::free(m_knot);
        std::free(m_cv);
        m_knot = nk;
        m_cv = nc;
        m_cv_count++;
        kc++;
        m_knot_capacity = kc;
        m_cv_capacity = m_cv_count * cvdim;
        m_cv_stride = cvdim;
        nurbs_changed();
    }
    return true;
}

// Works on a copy, so a refusal on the way leaves this curve alone. An order 4 curve on knots
// 0,0,0,1,1,1 cut to 0.25 and 0.75 gets both values three times; then last0 = 5, first1 = 6, a = 3
// and count = 4, so knots 3 to 8 and points 3 to 6 are kept.
bool ON_NurbsCurve::Trim(const ON_Interval &sub)
{
    if (nurbs_knot_state() < 0 || !sub.IsIncreasing() || !Domain().Includes(sub))
        return false;
    ON_NurbsCurve c(*this);
    if (!c.InsertKnot(sub[0], m_order - 1) || !c.InsertKnot(sub[1], m_order - 1))
        return false;
    int kc = c.KnotCount();
    // The last copy of the start and the first copy of the end enclose the kept spans.
    int last0 = -1, first1 = -1;
    for (int i = 0; i < kc; i++) {
        if (c.m_knot[i] == sub[0])
            last0 = i;
        if (c.m_knot[i] == sub[1] && first1 < 0)
            first1 = i;
    }
    // Steps back from the last copy of the start to the first of its m_order - 1 copies, which is
    // also the index of the control point lying on the curve there.
    int a = last0 - (m_order - 2);
    if (a < 0 || first1 <= last0)
        return false;
    int count = first1 - a + 1;
    ON_NurbsCurve r;
    if (!r.Create(m_dim, m_is_rat != 0, m_order, count))
        return false;
    std::memcpy(r.m_knot, c.m_knot + a, sizeof(double) * (size_t)r.KnotCount());
    for (int i = 0; i < count; i++)
        std::memcpy(r.CV(i), c.CV(a + i), sizeof(double) * (size_t)CVSize());
    r.nurbs_changed();
    if (r.nurbs_knot_state() < 0)
        return false;
    *this = r;
    return true;
}

// Negates the knots as well as reversing them, which keeps them increasing: 0,0,1,2,2 becomes
// -2,-2,-1,0,0. The domain [a, b] therefore turns into [-b, -a], and the point once at t is now at
// -t.
bool ON_NurbsCurve::Reverse()
{
    if (nurbs_knot_state() < 0)
        return false;
    int kc = KnotCount();
    // The loop includes i == j, unlike the one for the points, because a middle knot stays in
    // place but must still be negated.
    for (int i = 0, j = kc - 1; i <= j; i++, j--) {
        double a = m_knot[i], b = m_knot[j];
        m_knot[i] = -b;
        m_knot[j] = -a;
    }
    int cvdim = CVSize();
    for (int i = 0, j = m_cv_count - 1; i < j; i++, j--) {
        double *p = CV(i), *q = CV(j);
        for (int k = 0; k < cvdim; k++) {
            double t = p[k];
            p[k] = q[k];
            q[k] = t;
        }
    }
    nurbs_changed();
    return true;
}

// Raises the degree to desired; a lower value is refused and the present degree is a no-op. The
// result has full multiplicity at its inner knots, so it carries more points than the smallest
// form might need.
bool ON_NurbsCurve::IncreaseDegree(int desired)
{
    if (nurbs_knot_state() < 0 || desired < m_order - 1 || desired > (1 << 16))
        return false;
    int deg = m_order - 1;
    if (desired == deg)
        return true;
    /* Cut into Bezier pieces (every distinct knot of full multiplicity),
       raise each piece, and join them back at full multiplicity. */
    ON_NurbsCurve b(*this);
    ON_Interval d = Domain();
    // Trimming to the whole domain gives the end knots full multiplicity, which the count of
    // pieces relies on.
    if (!b.Trim(d))
        return false;
    // b grows while the loop runs, so both limit and knot are read afresh. Copies of a knot
    // already raised meet the target at once and add nothing.
    for (int i = b.m_order - 1; i < b.m_cv_count - 1; i++) {
        double t = b.m_knot[i];
        if (t > d[0] && t < d[1] && !b.InsertKnot(t, deg))
            return false;
    }
    // Neighbouring pieces share an end point: an order 4 curve with 7 points has (7 - 1) / 3 = 2
    // pieces.
    int pieces = (b.m_cv_count - 1) / deg;
    int cvdim = CVSize();
    ON_NurbsCurve r;
    if (!r.Create(m_dim, m_is_rat != 0, desired + 1, pieces * desired + 1))
        return false;
    double *work = (double *)std::malloc(sizeof(double) * 2 * (size_t)(desired + 1) * cvdim);
    if (!work)
        return false;
    for (int p = 0; p < pieces; p++) {
        double *cur = work, *next = work + (size_t)(desired + 1) * cvdim;
        for (int i = 0; i <= deg; i++)
            std::memcpy(cur + i * cvdim, b.CV(p * deg + i), sizeof(double) * cvdim);
        // One degree per pass, with the two halves of work swapped. Going from degree 3 to 5 runs
        // with o = 4 and o = 5.
        for (int o = deg + 1; o <= desired; o++) {
            kon_basis_bezier_raise(cvdim, o, cur, next);
            double *t = cur;
            cur = next;
            next = t;
        }
        // The last point of a piece is written again as the first of the next; both are the same
        // joint, since raising keeps the end points.
        for (int i = 0; i <= desired; i++)
            std::memcpy(r.CV(p * desired + i), cur + i * cvdim, sizeof(double) * cvdim);
        /* Knots: the piece's start, desired times (the curve's end at last). */
        double t0 = b.m_knot[b.m_order - 2 + p * deg];
        for (int i = 0; i < desired; i++)
            r.m_knot[p * desired + i] = t0;
    }
    for (int i = 0; i < desired; i++)
        r.m_knot[pieces * desired + i] = d[1];
    std::free(work);
    r.nurbs_changed();
    if (r.nurbs_knot_state() < 0)
        return false;
    *this = r;
    return true;
}

bool ON_NurbsCurve::ChangeDimension(int desired)
{
    if (desired < 1 || desired > 64 || m_order < 2 || m_cv_count < m_order)
        return false;
    if (desired == m_dim)
        return true;
    int stride = desired + (m_is_rat ? 1 : 0);
    // Zeroed storage supplies the value 0 for added coordinates.
    double *c = (double *)std::calloc((size_t)m_cv_count * stride, sizeof(double));
    if (!c)
        return false;
    for (int i = 0; i < m_cv_count; i++) {
        const double *p = CV(i);
        double *q = c + (size_t)i * stride;
        for (int k = 0; k < desired && k < m_dim; k++)
            q[k] = p[k];
        // The weight follows the last coordinate, so its index moves with the dimension.
        if (m_is_rat)
            q[desired] = p[m_dim];
    }
    std::free(m_cv);
    m_cv = c;
    m_cv_capacity = m_cv_count * stride;
    m_cv_stride = stride;
    m_dim = desired;
    nurbs_changed();
    return true;
}

// False when the ends are no farther apart than tolerance, so a closed curve is never linear here.
// The form !(x > y) also turns away NaN.
bool ON_NurbsCurve::IsLinear(double tolerance) const
{
    if (nurbs_knot_state() < 0 || m_dim > 3 || !(tolerance >= 0.0))
        return false;
    ON_Line l(PointAtStart(), PointAtEnd());
    double len = l.Length();
    if (!l.from.IsValid() || !l.to.IsValid() || !(len > tolerance))
        return false;
    /* The curve lies in its control points' hull: all of them on the
       segment (within tolerance) makes the curve a segment. */
    for (int i = 0; i < m_cv_count; i++) {
        ON_3dPoint p;
        double t;
        if (!GetCV(i, p) || !l.ClosestPointTo(p, &t))
            return false;
        if (p.DistanceTo(l.PointAt(t)) > tolerance)
            return false;
        // t is a fraction of the segment, so t * len is a distance. With length 10 and tolerance
        // 0.01, t = -0.002 lies 0.02 before the start and fails.
        if (t * len < -tolerance || (t - 1.0) * len > tolerance)
            return false;
    }
    return true;
}

// Returns 1 on success and 0 on failure. nc may be this very curve, in which case it is trimmed in
// place; if the trim is refused, nc keeps the untrimmed form.
int ON_NurbsCurve::GetNurbForm(ON_NurbsCurve &nc, double tolerance,
                               const ON_Interval *subdomain) const
{
    if (nurbs_knot_state() < 0)
        return 0;
    if (&nc != this)
        nc = *this;
    if (subdomain && !nc.Trim(*subdomain))
        return 0;
    return 1;
}

} // namespace kon
