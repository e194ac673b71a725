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
