/*
 * nurb_make.h: stand-alone NURBS records built from plain lists, and the
 * independent truth the NURBS tests compare against: points of curves and
 * surfaces summed from Cox-de Boor basis functions in long double.
 *
 * Invariant: the truth reads the records only; it shares no code with
 * the library's evaluator.
 */
#ifndef NURB_MAKE_H
#define NURB_MAKE_H

#include <vector>

#include "voziva/nurb.h"

namespace nm {

const int PT_XYZ = (3 << 5) | (2 << 1);
const int PT_XYZW = (4 << 5) | (2 << 1) | 1;
const int PT_UV = (2 << 5) | (3 << 1);
const int PT_UVW = (3 << 5) | (3 << 1) | 1;

inline struct face_g_snurb *srf(int ku, int kv, const std::vector<double> &uk,
                                const std::vector<double> &vk, int rows, int cols, int pt_type,
                                const std::vector<double> &pts)
{
    struct face_g_snurb *s =
        nmg_nurb_new_snurb(ku, kv, (int)uk.size(), (int)vk.size(), rows, cols, pt_type);
    for (size_t i = 0; i < uk.size(); i++)
        s->u.knots[i] = uk[i];
    for (size_t i = 0; i < vk.size(); i++)
        s->v.knots[i] = vk[i];
    for (size_t i = 0; i < pts.size() && i < (size_t)rows * cols * (pt_type >> 5); i++)
        s->ctl_points[i] = pts[i];
    return s;
}

inline struct edge_g_cnurb *crv(int order, const std::vector<double> &kn, int pt_type,
                                const std::vector<double> &pts)
{
    int nc = pt_type >> 5;
    struct edge_g_cnurb *c =
        nmg_nurb_new_cnurb(order, (int)kn.size(), (int)(pts.size() / nc), pt_type);
    for (size_t i = 0; i < kn.size(); i++)
        c->k.knots[i] = kn[i];
    for (size_t i = 0; i < pts.size(); i++)
        c->ctl_points[i] = pts[i];
    return c;
}

/* Every N_{i,k}(t) over the m knots kn (m - k values), built level by
 * level from the order-1 indicators by the Cox-de Boor recurrence; the
 * last non-empty span is closed at its right end hi, the range's end. */
inline std::vector<long double> basis_all(const fastf_t *kn, int m, int k, long double t,
                                          long double hi)
{
    std::vector<long double> n(m - 1, 0.0L);
    for (int i = 0; i < m - 1; i++) {
        long double a = kn[i], b = kn[i + 1];
        n[i] = (t == hi ? (a < t && t <= b) : (a <= t && t < b)) ? 1.0L : 0.0L;
    }
    for (int q = 2; q <= k; q++)
        for (int i = 0; i + q < m; i++) {
            long double r = 0;
            if (kn[i + q - 1] > kn[i])
                r += (t - kn[i]) / ((long double)kn[i + q - 1] - kn[i]) * n[i];
            if (kn[i + q] > kn[i + 1])
                r += ((long double)kn[i + q] - t) / ((long double)kn[i + q] - kn[i + 1]) * n[i + 1];
            n[i] = r;
        }
    n.resize(m - k);
    return n;
}

/* The stored (homogeneous) point of s at (u, v), nc values. */
inline std::vector<long double> srf_point(const struct face_g_snurb *s, double u, double v)
{
    int nc = s->pt_type >> 5, rows = s->s_size[0], cols = s->s_size[1];
    int ku = s->order[0], kv = s->order[1];
    long double uhi = s->u.knots[s->u.k_size - ku], vhi = s->v.knots[s->v.k_size - kv];
    std::vector<long double> out(nc, 0.0L);
    std::vector<long double> nu = basis_all(s->u.knots, s->u.k_size, ku, u, uhi);
    std::vector<long double> nv = basis_all(s->v.knots, s->v.k_size, kv, v, vhi);
    for (int i = 0; i < rows; i++) {
        long double bv = nv[i];
        if (bv == 0)
            continue;
        for (int j = 0; j < cols; j++) {
            long double b = bv * nu[j];
            for (int c = 0; c < nc; c++)
                out[c] += b * s->ctl_points[((size_t)i * cols + j) * nc + c];
        }
    }
    return out;
}

/* The Euclidean point of s at (u, v) (divided when rational). */
inline std::vector<long double> srf_xyz(const struct face_g_snurb *s, double u, double v)
{
    std::vector<long double> h = srf_point(s, u, v);
    long double w = (s->pt_type & 1) ? h.back() : 1.0L;
    return { h[0] / w, h[1] / w, h[2] / w };
}

/* The stored point of c at t, nc values. */
inline std::vector<long double> crv_point(const struct edge_g_cnurb *c, double t)
{
    int nc = c->pt_type >> 5, k = c->order;
    long double hi = c->k.knots[c->k.k_size - k];
    std::vector<long double> out(nc, 0.0L);
    std::vector<long double> n = basis_all(c->k.knots, c->k.k_size, k, t, hi);
    for (int i = 0; i < c->c_size; i++) {
        long double b = n[i];
        for (int q = 0; q < nc; q++)
            out[q] += b * c->ctl_points[(size_t)i * nc + q];
    }
    return out;
}

/* A random bicubic over clamped uniform knots, rows x cols points. */
inline struct face_g_snurb *bump(int rows, int cols, unsigned seed)
{
    std::vector<double> uk, vk;
    for (int i = 0; i < cols + 4; i++)
        uk.push_back(i < 4 ? 0.0 : i >= cols ? cols - 3.0 : i - 3.0);
    for (int i = 0; i < rows + 4; i++)
        vk.push_back(i < 4 ? 0.0 : i >= rows ? rows - 3.0 : i - 3.0);
    std::vector<double> pts;
    unsigned x = seed;
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            x = x * 1103515245u + 12345u;
            double h = ((x >> 8) % 1000) / 1000.0 - 0.5;
            pts.push_back(j);
            pts.push_back(i);
            pts.push_back(h);
        }
    return srf(4, 4, uk, vk, rows, cols, PT_XYZ, pts);
}

} // namespace nm

#endif /* NURB_MAKE_H */
