/*
 * kon_surface_eval.h: evaluation of one span of a tensor-product (rational)
 * B-spline surface with its partial derivatives, shared by the NURBS and
 * Bezier surfaces.  Not installed.
 *
 * Invariant: control point (i, j) lies at cv + i * stride0 + j * stride1;
 * span (k0, k1) uses the points k0 - order0 + 2 .. k0 + 1 by
 * k1 - order1 + 2 .. k1 + 1, and no index outside them is formed.  Results
 * go out in the order S, Su, Sv, Suu, Suv, Svv, ...: derivative n (of n - b
 * in u and b in v) in slot n (n + 1) / 2 + b, slots v_stride doubles apart.
 */
#ifndef KON_SURFACE_EVAL_H
#define KON_SURFACE_EVAL_H

namespace kon {

/* Largest derivative count the surface evaluator takes. */
constexpr int KON_SURFACE_MAX_DER = 8;

/* The form of a tensor-product surface as the evaluator reads it. */
struct kon_surface_form {
    int dim;
    bool is_rat;
    int order[2];
    int stride[2];
    const double *cv;
    const double *knot[2];
};

/* Evaluates the piece of span (k0, k1) at (s, t) with der_count orders of
   partial derivatives into v.  False when a weight vanishes, der_count is
   outside 0 .. KON_SURFACE_MAX_DER, memory is short, or a result is not
   finite. */
bool kon_surface_eval_span(const kon_surface_form &f, int k0, int k1, double s, double t,
                           int der_count, int v_stride, double *v);

/* The u and v sides (-1 from below, +1 from above, 0 default) of an
   evaluation side: 1 NE, 2 NW, 3 SW, 4 SE. */
inline void kon_surface_eval_sides(int side, int *su, int *sv)
{
    static const int table[5][2] = { { 0, 0 }, { 1, 1 }, { -1, 1 }, { -1, -1 }, { 1, -1 } };
    int k = (side >= 1 && side <= 4) ? side : 0;
    *su = table[k][0];
    *sv = table[k][1];
}

} // namespace kon

#endif /* KON_SURFACE_EVAL_H */
