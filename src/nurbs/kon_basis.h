/*
 * kon_basis.h: the NURBS layer's inner routines on knot vectors and control
 * point arrays: span search, span evaluation with derivatives, knot
 * insertion and Bezier degree raising.  Not installed.
 *
 * Invariant: knot arrays hold order + cv_count - 2 values (no end knots);
 * span k (order - 2 <= k <= cv_count - 2) runs over [knot[k], knot[k + 1]]
 * and uses control points k - order + 2 .. k + 1.  Rational control points
 * are homogeneous (w x, w y, [w z], w).  No routine reads past the arrays
 * it is given.
 */
#ifndef KON_BASIS_H
#define KON_BASIS_H

namespace kon {

/* Largest order and derivative count the evaluator handles on the stack;
   beyond them it uses the heap. */
constexpr int KON_BASIS_STACK_ORDER = 16;
constexpr int KON_BASIS_MAX_DER = 15;

/* True when the knot vector is finite, non-decreasing, no knot repeats more
   than order - 1 times and the first and last spans have length. */
bool kon_basis_knots_ok(int order, int cv_count, const double *knot);

/* The span index k for parameter t: the span whose interval holds t, the
   left one at an interior knot when side < 0; parameters beyond the domain
   use the first or last span.  The knots must be valid. */
int kon_basis_find_span(int order, int cv_count, const double *knot, double t, int side);

/* Basis functions of span k at t and their derivatives up to n (n <=
   order - 1): ders[j * order + r] is the j-th derivative of the r-th one.
   work holds order * order + 4 * order doubles. */
void kon_basis_ders(int order, const double *knot, int k, double t, int n, double *ders,
                    double *work);

/* kon_basis_ders with the order and derivative count fixed at compile time
   (ORDER > 0; order_rt and n_rt are then ignored) or taken from order_rt
   and n_rt (ORDER 0): one body, so both give the same bits; a fixed one
   lets the compiler unroll the small loops of the common low orders. */
template <int ORDER, int NDER>
inline void kon_basis_ders_fixed(int order_rt, const double *knot, int k, double t, int n_rt,
                                 double *ders, double *work)
{
    const int order = ORDER > 0 ? ORDER : order_rt;
    const int n = ORDER > 0 ? NDER : n_rt;
    const int p = order - 1;
    double *ndu = work;                 /* order x order */
    double *left = ndu + order * order; /* order */
    double *right = left + order;       /* order */
    double *a = right + order;          /* 2 x order */
    ndu[0] = 1.0;
    for (int j = 1; j <= p; j++) {
        left[j] = t - knot[k + 1 - j];
        right[j] = knot[k + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; r++) {
            ndu[j * order + r] = right[r + 1] + left[j - r];
            double tmp = ndu[r * order + j - 1] / ndu[j * order + r];
            ndu[r * order + j] = saved + right[r + 1] * tmp;
            saved = left[j - r] * tmp;
        }
        ndu[j * order + j] = saved;
    }
    for (int r = 0; r <= p; r++)
        ders[r] = ndu[r * order + p];
    for (int r = 0; r <= p; r++) {
        int s1 = 0, s2 = 1;
        a[0] = 1.0;
        for (int d = 1; d <= n; d++) {
            double dv = 0.0;
            int rk = r - d, pk = p - d;
            if (d > p) {
                ders[d * order + r] = 0.0;
                continue;
            }
            if (r >= d) {
                a[s2 * order] = a[s1 * order] / ndu[(pk + 1) * order + rk];
                dv = a[s2 * order] * ndu[rk * order + pk];
            }
            int j1 = rk >= -1 ? 1 : -rk;
            int j2 = (r - 1 <= pk) ? d - 1 : p - r;
            for (int j = j1; j <= j2; j++) {
                a[s2 * order + j] =
                    (a[s1 * order + j] - a[s1 * order + j - 1]) / ndu[(pk + 1) * order + rk + j];
                dv += a[s2 * order + j] * ndu[(rk + j) * order + pk];
            }
            if (r <= pk) {
                a[s2 * order + d] = -a[s1 * order + d - 1] / ndu[(pk + 1) * order + r];
                dv += a[s2 * order + d] * ndu[r * order + pk];
            }
            ders[d * order + r] = dv;
            int tmp = s1;
            s1 = s2;
            s2 = tmp;
        }
    }
    double f = p;
    for (int d = 1; d <= n && d <= p; d++) {
        for (int r = 0; r <= p; r++)
            ders[d * order + r] *= f;
        f *= (p - d);
    }
}

/* Evaluates the curve piece of span k at t: the point and der_count
   derivatives, each of dim values, v_stride doubles apart in v.  cv points
   at the first control point of the whole array (cv_stride doubles apart).
   False when a weight vanishes or a result is not finite. */
bool kon_basis_eval(int dim, bool is_rat, int order, int cv_stride, const double *cv,
                    const double *knot, int k, double t, int der_count, int v_stride, double *v);

/* Inserts knot t once into span k: writes cv_count + 1 control points into
   new_cv (new_stride >= dim + rat) and order + cv_count - 1 knots into
   new_knot.  Neither output may overlap the inputs. */
void kon_basis_insert_once(int cvdim, int order, int cv_count, int cv_stride, const double *cv,
                           const double *knot, int k, double t, double *new_cv, int new_stride,
                           double *new_knot);

/* Raises a Bezier of order control points (cvdim doubles each, packed) by
   one degree into order + 1 packed points in out. */
void kon_basis_bezier_raise(int cvdim, int order, const double *cv, double *out);

} // namespace kon

#endif /* KON_BASIS_H */
