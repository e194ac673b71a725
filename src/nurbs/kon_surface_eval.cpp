/*
 * kon_surface_eval.cpp: tensor-product span evaluation: the basis
 * derivatives of each direction (kon_basis_ders), the homogeneous partial
 * derivatives as sums over the span's control points, then the rational
 * quotient rule in two variables.
 *
 * Invariant: nothing is allocated for orders up to 16, dimension up to 7
 * and up to 4 derivatives; larger forms use one heap block per call.
 */
#include "kon_surface_eval.h"

#include <cmath>
#include <cstdlib>

#include "kon_basis.h"

namespace kon {

namespace {

constexpr int KON_SURFACE_STACK_DER = 4;
constexpr int KON_SURFACE_STACK_CVDIM = 8;
constexpr int KON_SURFACE_STACK_DOUBLES =
    2 * (KON_SURFACE_STACK_DER + 1) * KON_BASIS_STACK_ORDER +
    KON_BASIS_STACK_ORDER * KON_BASIS_STACK_ORDER + 4 * KON_BASIS_STACK_ORDER +
    (KON_SURFACE_STACK_DER + 1) * KON_SURFACE_STACK_CVDIM +
    (KON_SURFACE_STACK_DER + 1) * (KON_SURFACE_STACK_DER + 2) / 2 * KON_SURFACE_STACK_CVDIM;

inline int kon_surface_eval_slot(int a, int b)
{
    int n = a + b;
    return n * (n + 1) / 2 + b;
}

double kon_surface_eval_binom(int n, int k)
{
    double r = 1.0;
    for (int i = 1; i <= k; i++)
        r = r * (n - k + i) / i;
    return r;
}

/* With DIM > 0 the point size and derivative count are fixed (dim_rt,
   cvdim_rt and der_rt ignored); one body either way.
   S(a, b) = (A(a, b) - sum over (i, j) != (0, 0), i <= a, j <= b of
   C(a, i) C(b, j) w(i, j) S(a - i, b - j)) / w, in place over the
   homogeneous sums, lower orders first. */
template <int DIM, int DER>
bool kon_surface_eval_quotient(int dim_rt, int cvdim_rt, int der_rt, double *hom)
{
    const int dim = DIM > 0 ? DIM : dim_rt, cvdim = DIM > 0 ? DIM + 1 : cvdim_rt;
    const int der_count = DIM > 0 ? DER : der_rt;
    double w = hom[dim];
    if (w == 0.0 || !std::isfinite(w))
        return false;
    for (int n = 0; n <= der_count; n++)
        for (int b = 0; b <= n; b++) {
            int a = n - b;
            double *out = hom + kon_surface_eval_slot(a, b) * cvdim;
            for (int i = 0; i <= a; i++)
                for (int j = 0; j <= b; j++) {
                    if (i == 0 && j == 0)
                        continue;
                    double f = kon_surface_eval_binom(a, i) * kon_surface_eval_binom(b, j) *
                               hom[kon_surface_eval_slot(i, j) * cvdim + dim];
                    const double *prev = hom + kon_surface_eval_slot(a - i, b - j) * cvdim;
                    for (int c = 0; c < dim; c++)
                        out[c] -= f * prev[c];
                }
            for (int c = 0; c < dim; c++)
                out[c] /= w;
        }
    return true;
}

/* The span evaluation with the orders, point size and derivative count
   fixed at compile time (O0 > 0) or read from f and der_rt (O0 0): one
   body, so both give the same bits. */
template <int O0, int O1, int CVDIM, int DER>
bool kon_surface_eval_span_fixed(const kon_surface_form &f, int k0, int k1, double s, double t,
                                 int der_rt, int v_stride, double *v)
{
    const int der_count = O0 > 0 ? DER : der_rt;
    const int o0 = O0 > 0 ? O0 : f.order[0], o1 = O0 > 0 ? O1 : f.order[1];
    const int cvdim = O0 > 0 ? CVDIM : f.dim + (f.is_rat ? 1 : 0);
    const int nd0 = der_count < o0 - 1 ? der_count : o0 - 1;
    const int nd1 = der_count < o1 - 1 ? der_count : o1 - 1;
    const int omax = o0 > o1 ? o0 : o1;
    const size_t n_nu = (size_t)(nd0 + 1) * o0, n_nv = (size_t)(nd1 + 1) * o1;
    const size_t n_work = (size_t)omax * omax + 4 * (size_t)omax;
    const size_t n_tmp = (size_t)(nd1 + 1) * cvdim;
    const size_t n_slots = (size_t)(der_count + 1) * (der_count + 2) / 2;
    const size_t n_hom = n_slots * cvdim;
    const size_t total = n_nu + n_nv + n_work + n_tmp + n_hom;
    double stack[KON_SURFACE_STACK_DOUBLES];
    double *buf = stack;
    if (total > (size_t)KON_SURFACE_STACK_DOUBLES) {
        buf = (double *)std::malloc(sizeof(double) * total);
        if (!buf)
            return false;
    }
    double *nu = buf, *nv = nu + n_nu, *work = nv + n_nv, *tmp = work + n_work,
           *hom = tmp + n_tmp;
    constexpr int ND0 = DER < O0 - 1 ? DER : O0 - 1, ND1 = DER < O1 - 1 ? DER : O1 - 1;
    kon_basis_ders_fixed<O0, ND0>(o0, f.knot[0], k0, s, nd0, nu, work);
    kon_basis_ders_fixed<O1, ND1>(o1, f.knot[1], k1, t, nd1, nv, work);
    for (size_t i = 0; i < n_hom; i++)
        hom[i] = 0.0;
    const double *P = f.cv + (size_t)(k0 - o0 + 2) * (size_t)f.stride[0] +
                      (size_t)(k1 - o1 + 2) * (size_t)f.stride[1];
    for (int r = 0; r < o0; r++) {
        const double *row = P + (size_t)r * (size_t)f.stride[0];
        /* Coordinates innermost: a point's doubles are contiguous. */
        for (size_t i = 0; i < n_tmp; i++)
            tmp[i] = 0.0;
        for (int q = 0; q < o1; q++) {
            const double *pt = row + (size_t)q * (size_t)f.stride[1];
            for (int b = 0; b <= nd1; b++) {
                double nb = nv[b * o1 + q];
                double *t_b = tmp + b * cvdim;
                for (int c = 0; c < cvdim; c++)
                    t_b[c] += nb * pt[c];
            }
        }
        for (int a = 0; a <= nd0; a++) {
            double na = nu[a * o0 + r];
            for (int b = 0; b <= nd1 && a + b <= der_count; b++) {
                double *h = hom + kon_surface_eval_slot(a, b) * cvdim;
                for (int c = 0; c < cvdim; c++)
                    h[c] += na * tmp[b * cvdim + c];
            }
        }
    }
    const int dim = O0 > 0 ? CVDIM - 1 : f.dim;
    constexpr int QDIM = O0 > 0 ? CVDIM - 1 : 0;
    bool ok = !f.is_rat || kon_surface_eval_quotient<QDIM, DER>(dim, cvdim, der_count, hom);
    for (size_t slot = 0; ok && slot < n_slots; slot++)
        for (int c = 0; c < dim; c++) {
            double x = hom[slot * cvdim + c];
            if (!std::isfinite(x))
                ok = false;
            v[slot * (size_t)v_stride + c] = x;
        }
    if (buf != stack)
        std::free(buf);
    return ok;
}

} // namespace

bool kon_surface_eval_span(const kon_surface_form &f, int k0, int k1, double s, double t,
                           int der_count, int v_stride, double *v)
{
    if (der_count < 0 || der_count > KON_SURFACE_MAX_DER || f.dim < 1)
        return false;
    /* The quadrics and tori the converters make: rational 3-D points of
       order 2 or 3, evaluated with up to second derivatives. */
    const int o0 = f.order[0], o1 = f.order[1];
    if (f.dim == 3 && f.is_rat && der_count <= 2 && o0 >= 2 && o0 <= 3 && o1 >= 2 && o1 <= 3) {
        const int key = ((o0 - 2) * 2 + (o1 - 2)) * 3 + der_count;
        switch (key) {
        case 0: return kon_surface_eval_span_fixed<2, 2, 4, 0>(f, k0, k1, s, t, 0, v_stride, v);
        case 1: return kon_surface_eval_span_fixed<2, 2, 4, 1>(f, k0, k1, s, t, 1, v_stride, v);
        case 2: return kon_surface_eval_span_fixed<2, 2, 4, 2>(f, k0, k1, s, t, 2, v_stride, v);
        case 3: return kon_surface_eval_span_fixed<2, 3, 4, 0>(f, k0, k1, s, t, 0, v_stride, v);
        case 4: return kon_surface_eval_span_fixed<2, 3, 4, 1>(f, k0, k1, s, t, 1, v_stride, v);
        case 5: return kon_surface_eval_span_fixed<2, 3, 4, 2>(f, k0, k1, s, t, 2, v_stride, v);
        case 6: return kon_surface_eval_span_fixed<3, 2, 4, 0>(f, k0, k1, s, t, 0, v_stride, v);
        case 7: return kon_surface_eval_span_fixed<3, 2, 4, 1>(f, k0, k1, s, t, 1, v_stride, v);
        case 8: return kon_surface_eval_span_fixed<3, 2, 4, 2>(f, k0, k1, s, t, 2, v_stride, v);
        case 9: return kon_surface_eval_span_fixed<3, 3, 4, 0>(f, k0, k1, s, t, 0, v_stride, v);
        case 10: return kon_surface_eval_span_fixed<3, 3, 4, 1>(f, k0, k1, s, t, 1, v_stride, v);
        default: return kon_surface_eval_span_fixed<3, 3, 4, 2>(f, k0, k1, s, t, 2, v_stride, v);
        }
    }
    return kon_surface_eval_span_fixed<0, 0, 0, 0>(f, k0, k1, s, t, der_count, v_stride, v);
}

} // namespace kon
