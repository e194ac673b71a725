/*
 * kon_basis.cpp: span search, evaluation of a span's point and derivatives
 * (basis derivatives on the homogeneous points, then the quotient rule),
 * single knot insertion and Bezier degree raising.
 *
 * Invariant: the evaluator allocates nothing for order <= 16 and at most
 * 15 derivatives; every index it forms stays inside the knot and control
 * point arrays of a curve whose knots passed kon_basis_knots_ok.
 */
#include "kon_basis.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kon {

// Checks knot vectors, finds the span of a parameter, evaluates a curve piece there, and refines
// curves by inserting a knot or raising a Bezier's degree. Knots should pass the check first,
// because the span search relies on their order and on end spans with length. The span index it
// returns then goes to evaluation or insertion, where it selects the control points and knots
// used. Rational points stay homogeneous throughout, and only evaluation divides by the weight.
bool kon_basis_knots_ok(int order, int cv_count, const double *knot)
{
    if (order < 2 || cv_count < order || !knot)
        return false;
    int n = order + cv_count - 2;
    for (int i = 0; i < n; i++) {
        if (!std::isfinite(knot[i]))
            return false;
        if (i > 0 && knot[i] < knot[i - 1])
            return false;
    }
    /* Multiplicity above order - 1 would break the curve apart. */
    for (int i = 0; i + order - 1 < n; i++)
        if (knot[i] == knot[i + order - 1])
            return false;
    return knot[order - 2] < knot[order - 1] && knot[cv_count - 2] < knot[cv_count - 1];
}

// The span returned has length even among repeated knots, which keeps the divisors of evaluation
// and insertion above zero. With order 4, five points and knots 0 0 0 1 2 2 2, t = 1 gives span 3,
// but span 2 when side is -1.
int kon_basis_find_span(int order, int cv_count, const double *knot, double t, int side)
{
    int lo = order - 2, hi = cv_count - 2;
    // Written as a negation so that a NaN parameter also ends in the first span.
    if (!(t > knot[lo]) || (side >= 0 && t < knot[lo + 1]))
        return lo;
    if (t >= knot[hi] && !(side < 0 && t == knot[hi]))
        return hi;
    /* Largest k in [lo, hi] with knot[k] <= t (or < t from the left). */
    int a = lo, b = hi;
    while (a < b) {
        // Rounds up, since with b = a + 1 rounding down would give m = a and the loop would never
        // end.
        int m = (a + b + 1) / 2;
        bool left_of = side < 0 ? knot[m] < t : knot[m] <= t;
        if (left_of)
            a = m;
        else
            b = m - 1;
    }
    return a;
}

void kon_basis_ders(int order, const double *knot, int k, double t, int n, double *ders,
                    double *work)
{
    // The zero ORDER makes the template take both order and derivative count from the arguments.
    kon_basis_ders_fixed<0, 0>(order, knot, k, t, n, ders, work);
}

bool kon_basis_eval(int dim, bool is_rat, int order, int cv_stride, const double *cv,
                    const double *knot, int k, double t, int der_count, int v_stride, double *v)
{
    if (der_count < 0 || der_count > KON_BASIS_MAX_DER || dim < 1)
        return false;
    int cvdim = dim + (is_rat ? 1 : 0);
    // Basis derivatives above the degree are zero and are not computed. The rows of hom above nd
    // are still filled with zeros, because a rational curve's higher derivatives need not vanish
    // and the quotient rule reads them.
    int nd = der_count < order - 1 ? der_count : order - 1;
    size_t ders_n = (size_t)(nd + 1) * (size_t)order;
    size_t work_n = (size_t)order * (size_t)order + 4 * (size_t)order;
    size_t hom_n = (size_t)(der_count + 1) * (size_t)cvdim;
    double stack[(KON_BASIS_MAX_DER + 1) * KON_BASIS_STACK_ORDER +
                 KON_BASIS_STACK_ORDER * KON_BASIS_STACK_ORDER + 4 * KON_BASIS_STACK_ORDER +
                 (KON_BASIS_MAX_DER + 1) * 8];
    double *buf = stack;
    bool heap = false;
    // The total size decides, not the order alone: order 17 with a rational 3D point and no
    // derivatives needs 17 + 357 + 4 = 378 of the 704 doubles and stays on the stack.
    if (ders_n + work_n + hom_n > sizeof stack / sizeof stack[0] || cvdim > 8) {
        buf = (double *)std::malloc(sizeof(double) * (ders_n + work_n + hom_n));
        if (!buf)
            return false;
        heap = true;
    }
    double *ders = buf, *work = ders + ders_n, *hom = work + work_n;
    kon_basis_ders(order, knot, k, t, nd, ders, work);
    /* Homogeneous derivatives: sums of basis derivatives times points. */
    const double *P = cv + (size_t)(k - order + 2) * (size_t)cv_stride;
    for (int d = 0; d <= der_count; d++)
        for (int c = 0; c < cvdim; c++) {
            double s = 0.0;
            if (d <= nd)
                for (int r = 0; r < order; r++)
                    s += ders[d * order + r] * P[(size_t)r * (size_t)cv_stride + c];
            hom[d * cvdim + c] = s;
        }
    bool ok = true;
    if (is_rat) {
        /* Quotient rule: C(d) = (A(d) - sum_i binom(d, i) w(i) C(d - i)) / w. */
        double w = hom[dim];
        // Leaves before the output loop, so v is untouched in this case.
        if (w == 0.0 || !std::isfinite(w)) {
            ok = false;
        } else {
            // Works in place and must go upward: rows below d already hold finished derivatives,
            // while the weight column keeps its homogeneous values.
            for (int d = 0; d <= der_count; d++) {
                double *out = hom + d * cvdim;
                double binom = 1.0;
                for (int i = 1; i <= d; i++) {
                    // Builds binom(d, i) step by step; for d = 3 it runs 3, 3, 1.
                    binom = binom * (d - i + 1) / i;
                    double wi = hom[i * cvdim + dim];
                    const double *prev = hom + (d - i) * cvdim;
                    for (int c = 0; c < dim; c++)
                        out[c] -= binom * wi * prev[c];
                }
                for (int c = 0; c < dim; c++)
                    out[c] /= w;
            }
        }
    }
    // Stops after the first row with a non-finite value, so v may be partly written when the
    // result is false.
    for (int d = 0; ok && d <= der_count; d++)
        for (int c = 0; c < dim; c++) {
            double x = hom[d * cvdim + c];
            if (!std::isfinite(x))
                ok = false;
            v[(size_t)d * (size_t)v_stride + c] = x;
        }
    if (heap)
        std::free(buf);
    return ok;
}

// Points up to i - p are copied, those after i are shifted by one, and the p between are blended.
// With order 3, knots 0 0 1 1, k = 1 and t = 0.5, points 1 and 2 are blended with a = 0.5 and the
// knots become 0 0 0.5 1 1.
void kon_basis_insert_once(int cvdim, int order, int cv_count, int cv_stride, const double *cv,
                           const double *knot, int k, double t, double *new_cv, int new_stride,
                           double *new_knot)
{
    int p = order - 1;
    int i = k + 1; /* the span's index counting the dropped first knot */
    for (int j = 0; j <= cv_count; j++) {
        double *q = new_cv + (size_t)j * (size_t)new_stride;
        if (j <= i - p) {
            std::memcpy(q, cv + (size_t)j * (size_t)cv_stride, sizeof(double) * (size_t)cvdim);
        } else if (j > i) {
            std::memcpy(q, cv + (size_t)(j - 1) * (size_t)cv_stride,
                        sizeof(double) * (size_t)cvdim);
        } else {
            // Both knots of the divisor enclose span k, so it is positive when the span has
            // length, and a lies in [0, 1] for t inside the span.
            double a = (t - knot[j - 1]) / (knot[j + p - 1] - knot[j - 1]);
            const double *P0 = cv + (size_t)(j - 1) * (size_t)cv_stride;
            const double *P1 = cv + (size_t)j * (size_t)cv_stride;
            for (int c = 0; c < cvdim; c++)
                q[c] = a * P1[c] + (1.0 - a) * P0[c];
        }
    }
    int n = order + cv_count - 2;
    for (int j = 0, o = 0; j < n; j++) {
        new_knot[o++] = knot[j];
        // Placing t right after knot[k] keeps the knots in order only if t lies in span k.
        if (j == k)
            new_knot[o++] = t;
    }
}

// out must not overlap cv, because point i of the input is read again for output i + 1. For three
// points, output 1 is cv[0] / 3 + 2 cv[1] / 3.
void kon_basis_bezier_raise(int cvdim, int order, const double *cv, double *out)
{
    int n = order - 1; /* degree */
    for (int i = 0; i <= n + 1; i++) {
        double a = (double)i / (double)(n + 1);
        for (int c = 0; c < cvdim; c++) {
            // The neighbour missing at either end has factor 0; the test only prevents a read
            // outside cv, and the end points carry over unchanged.
            double lo = i > 0 ? cv[(i - 1) * cvdim + c] : 0.0;
            double hi = i <= n ? cv[i * cvdim + c] : 0.0;
            out[i * cvdim + c] = a * lo + (1.0 - a) * hi;
        }
    }
}

} // namespace kon
