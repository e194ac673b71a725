/*
 * kon_nurbs_surface_edit.cpp: ON_NurbsSurface's shape-keeping edits (making
 * it rational, knot insertion, trimming), its iso-curves and its NURBS form.
 *
 * Invariant: every edit either succeeds and leaves a valid surface tracing
 * the same points (up to rounding), or fails and leaves the surface as it
 * was; each builds into fresh storage and swaps it in at the end.
 */
#include "nurbs/kon_nurbs_surface.h"

#include <cstdlib>
#include <cstring>

#include "kon_basis.h"
#include "nurbs/kon_nurbs_curve.h"

namespace kon {

// An ON_NurbsSurface that is already rational is left alone and counts as success. Otherwise the
// points go into a new rational surface, and only their m_dim coordinates are copied, so each
// weight stays as Create left it. The shape holds because equal weights cancel in the rational
// quotient.
bool ON_NurbsSurface::MakeRational()
{
    if (m_is_rat)
        return true;
    if (!m_cv || m_dim < 1)
        return false;
    ON_NurbsSurface r;
    if (!r.Create(m_dim, true, m_order[0], m_order[1], m_cv_count[0], m_cv_count[1]))
        return false;
    for (int d = 0; d < 2; d++)
        std::memcpy(r.m_knot[d], m_knot[d], sizeof(double) * (size_t)KnotCount(d));
    // A rational point takes one more double than a plain one, 4 instead of 3 in space, so the two
    // grids are spaced differently and must be copied point by point, not as one block.
    for (int i = 0; i < m_cv_count[0]; i++)
        for (int j = 0; j < m_cv_count[1]; j++)
            std::memcpy(r.CV(i, j), CV(i, j), sizeof(double) * (size_t)m_dim);
    r.nurbs_check();
    *this = r;
    return true;
}

// mult is the total number of times t should appear, not the number of copies to add. With t
// already present once and mult 3, two insertions are made; with t present three times, nothing
// changes and the call succeeds. The cap of order - 1 is the multiplicity at which the surface
// passes through its points at t.
bool ON_NurbsSurface::InsertKnot(int dir, double t, int mult)
{
    if ((dir != 0 && dir != 1) || !nurbs_ready() || !ON_IsValid(t) || mult < 1 ||
        mult > m_order[dir] - 1 || !Domain(dir).Includes(t))
        return false;
    // Knots are counted by exact equality, so a t that differs from a stored knot by one rounding
    // step counts as a new knot.
    int have = 0;
    for (int i = 0; i < KnotCount(dir); i++)
        if (m_knot[dir][i] == t)
            have++;
    if (have >= mult)
        return true;
    /* Work on a copy so a failed allocation leaves this surface alone. */
    ON_NurbsSurface w(*this);
    // A copy constructor has no return value, so a null m_cv is the sign that the copy failed.
    if (!w.m_cv)
        return false;
    const int cvdim = CVSize(), other = 1 - dir;
    // Each pass adds one knot and one row of points along dir. At order 4 with 4 points and 6
    // knots, two passes give 6 points and 8 knots.
    for (; have < mult; have++) {
        int count[2] = { w.m_cv_count[0], w.m_cv_count[1] };
        count[dir]++;
        ON_NurbsSurface n;
        if (!n.Create(m_dim, m_is_rat != 0, m_order[0], m_order[1], count[0], count[1]))
            return false;
        std::memcpy(n.m_knot[other], w.m_knot[other], sizeof(double) * (size_t)w.KnotCount(other));
        // The span is looked up again on each pass, because the previous insertion lengthened the
        // knot vector and may have shifted the index.
        int k = kon_basis_find_span(m_order[dir], w.m_cv_count[dir], w.m_knot[dir], t, 0);
        /* Every line of points along dir gets the same insertion. */
        for (int l = 0; l < w.m_cv_count[other]; l++)
            kon_basis_insert_once(cvdim, m_order[dir], w.m_cv_count[dir], w.m_cv_stride[dir],
                                  w.m_cv + (size_t)l * w.m_cv_stride[other], w.m_knot[dir], k, t,
                                  n.m_cv + (size_t)l * n.m_cv_stride[other], n.m_cv_stride[dir],
                                  n.m_knot[dir]);
        n.nurbs_check();
        w = n;
        // The assignment may fail as well, and this test catches it while the surface itself is
        // still untouched.
        if (!w.nurbs_ready())
            return false;
    }
    *this = w;
    return nurbs_ready();
}

// Keeps count lines of points along dir, starting at first, with the matching knots starting at
// knot_first. Neither range is checked here, so the caller must pick them inside the current
// arrays; Trim does so from the knot positions it finds.
bool ON_NurbsSurface::nurbs_extract(int dir, int first, int count, int knot_first)
{
    int c[2] = { m_cv_count[0], m_cv_count[1] };
    c[dir] = count;
    ON_NurbsSurface r;
    if (!r.Create(m_dim, m_is_rat != 0, m_order[0], m_order[1], c[0], c[1]))
        return false;
    // The number of knots copied comes from the new, shorter surface, while the offset applies to
    // the old knot vector.
    std::memcpy(r.m_knot[dir], m_knot[dir] + knot_first, sizeof(double) * (size_t)r.KnotCount(dir));
    std::memcpy(r.m_knot[1 - dir], m_knot[1 - dir], sizeof(double) * (size_t)KnotCount(1 - dir));
    for (int i = 0; i < c[0]; i++)
        for (int j = 0; j < c[1]; j++)
            std::memcpy(r.CV(i, j), CV(dir == 0 ? first + i : i, dir == 1 ? first + j : j),
                        sizeof(double) * (size_t)CVSize());
    r.nurbs_check();
    if (!r.nurbs_ready())
        return false;
    *this = r;
    return true;
}

// Both ends of sub are raised to order - 1 knots, which makes the surface start and end exactly on
// its own points there; the part between is then cut out without any fitting.
bool ON_NurbsSurface::Trim(int dir, const ON_Interval &sub)
{
    if ((dir != 0 && dir != 1) || !nurbs_ready() || !sub.IsIncreasing() ||
        !Domain(dir).Includes(sub))
        return false;
    // Trimming to the full domain succeeds at once and leaves the knots as they are, with no
    // insertion at the ends.
    if (sub == Domain(dir))
        return true;
    const int order = m_order[dir];
    ON_NurbsSurface w(*this);
    if (!w.InsertKnot(dir, sub[0], order - 1) || !w.InsertKnot(dir, sub[1], order - 1))
        return false;
    int kc = w.KnotCount(dir);
    const double *k = w.m_knot[dir];
    int last0 = -1, first1 = -1;
    for (int i = 0; i < kc; i++) {
        if (k[i] == sub[0])
            last0 = i;
        if (k[i] == sub[1] && first1 < 0)
            first1 = i;
    }
    // The first kept point shares its index with the first of the order - 1 knots at sub[0]. At
    // order 4 with knots 0,0,0,1,1,1 cut to 0.25..0.75, insertion gives 0 three times, 0.25 three
    // times, 0.75 three times and 1 three times. Then last0 is 5, first1 is 6, a is 3, and 4
    // points are kept with 6 knots from index 3.
    int a = last0 - (order - 2);
    if (a < 0 || first1 <= last0)
        return false;
    if (!w.nurbs_extract(dir, a, first1 - a + 1, a))
        return false;
    *this = w;
    return true;
}

// dir is the direction the curve runs along, and c is the fixed parameter in the other direction,
// which is why c is tested against Domain(1 - dir). The caller owns the returned curve.
ON_Curve *ON_NurbsSurface::IsoCurve(int dir, double c) const
{
    if ((dir != 0 && dir != 1) || !nurbs_ready() || !Domain(1 - dir).Includes(c))
        return nullptr;
    const int other = 1 - dir, order = m_order[other], cvdim = CVSize();
    ON_NurbsCurve *nc = ON_NurbsCurve::New(m_dim, m_is_rat != 0, m_order[dir], m_cv_count[dir]);
    // One block serves two uses: the first order doubles hold the basis values and the rest is
    // scratch for kon_basis_ders. At order 4 that is 36 doubles, 4 for values and 32 for work.
    double *buf = (double *)std::malloc(sizeof(double) * ((size_t)order * (order + 5)));
    if (!nc || !buf) {
        delete nc;
        std::free(buf);
        return nullptr;
    }
    /* Each point of the curve blends one line of points across by the
       other direction's basis at c. */
    int k = kon_basis_find_span(order, m_cv_count[other], m_knot[other], c, 0);
    double *N = buf, *work = buf + order;
    kon_basis_ders(order, m_knot[other], k, c, 0, N, work);
    for (int i = 0; i < KnotCount(dir); i++)
        nc->SetKnot(i, m_knot[dir][i]);
    for (int l = 0; l < m_cv_count[dir]; l++) {
        double *out = nc->CV(l);
        for (int e = 0; e < cvdim; e++)
            out[e] = 0.0;
        for (int r = 0; r < order; r++) {
            // Only order lines of points have a nonzero weight at c, and this picks them: at order
            // 4 with k = 2, q runs from 0 to 3. Weights are blended along with the coordinates, so
            // a rational surface gives an exact rational curve.
            int q = k - order + 2 + r;
            const double *p = dir == 0 ? CV(l, q) : CV(q, l);
            for (int e = 0; e < cvdim; e++)
                out[e] += N[r] * p[e];
        }
    }
    std::free(buf);
    return nc;
}

// The surface already is its own NURBS form, so the result is exact and tolerance plays no part.
// On failure ns is not touched, and passing the surface itself as ns is allowed.
int ON_NurbsSurface::GetNurbForm(ON_NurbsSurface &ns, double tolerance) const
{
    if (!nurbs_ready())
        return 0;
    if (&ns != this)
        ns = *this;
    return 1;
}

} // namespace kon
