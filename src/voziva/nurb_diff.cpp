/*
 * nurb_diff.cpp: derivative curves and surfaces of NURBS curves and
 * surfaces, and the unit surface normal built on them.
 *
 * Invariant: input surfaces are only read; a derivative surface is a new
 * stand-alone record owned by the caller, and the normal frees the ones it
 * makes before it returns.  Rational derivatives are turned into
 * derivatives of the divided point before they are crossed.
 */
#include "voziva/nurb.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "unit_internal.h"

#define DIFF_SMALL 1e-77
/* Coordinates per point the normal works with on the stack. */
#define DIFF_MAX_COORDS 8

void nmg_nurb_mesh_diff(int order, const fastf_t *pts, fastf_t *out, const fastf_t *knots,
                        int stride, int out_stride, int n, int pt_type)
{
    int nc = pt_type >> 5;
    for (int i = 0; i < n - 1; i++, pts += stride, out += out_stride) {
        fastf_t d = knots[i + order] - knots[i + 1];
        if (fabs(d) < DIFF_SMALL) {
            for (int c = 0; c < nc; c++)
                out[c] = 0.0;
            continue;
        }
        for (int c = 0; c < nc; c++)
            out[c] = (order - 1) * (pts[stride + c] - pts[c]) / d;
    }
}

/* knots[1 .. count-2] of in into out (count - 2 entries). */
static void diff_inner_knots(struct knot_vector *out, const struct knot_vector *in)
{
    for (int i = 0; i < in->k_size - 2; i++)
        out->knots[i] = in->knots[i + 1];
}

static void diff_copy_knots(struct knot_vector *out, const struct knot_vector *in)
{
    for (int i = 0; i < in->k_size; i++)
        out->knots[i] = in->knots[i];
}

struct face_g_snurb *nmg_nurb_s_diff(const struct face_g_snurb *srf, int dir)
{
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    int along_u = dir == 0;
    int order = srf->order[along_u ? 0 : 1];
    if (order < 2) {
        /* an order-1 surface would give order 0, which no span exists for */
        ku_log("nmg_nurb_s_diff: order %d along %s\n", order, along_u ? "u" : "v");
        ku_bomb("nmg_nurb_s_diff: order below 2\n");
    }
    int nc = srf->pt_type >> 5, rows = srf->s_size[0], cols = srf->s_size[1];
    struct face_g_snurb *d;
    if (along_u) {
        d = nmg_nurb_new_snurb(order - 1, srf->order[1], srf->u.k_size - 2, srf->v.k_size, rows,
                               cols - 1, srf->pt_type);
        for (int r = 0; r < rows; r++)
            nmg_nurb_mesh_diff(order, srf->ctl_points + (size_t)r * cols * nc,
                               d->ctl_points + (size_t)r * (cols - 1) * nc, srf->u.knots, nc, nc,
                               cols, srf->pt_type);
        diff_inner_knots(&d->u, &srf->u);
        diff_copy_knots(&d->v, &srf->v);
    } else {
        d = nmg_nurb_new_snurb(srf->order[0], order - 1, srf->u.k_size, srf->v.k_size - 2, rows - 1,
                               cols, srf->pt_type);
        for (int q = 0; q < cols; q++)
            nmg_nurb_mesh_diff(order, srf->ctl_points + (size_t)q * nc,
                               d->ctl_points + (size_t)q * nc, srf->v.knots, nc * cols, nc * cols,
                               rows, srf->pt_type);
        diff_copy_knots(&d->u, &srf->u);
        diff_inner_knots(&d->v, &srf->v);
    }
    return d;
}

struct edge_g_cnurb *nmg_nurb_c_diff(const struct edge_g_cnurb *crv)
{
    KU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    if (crv->order < 2) {
        ku_log("nmg_nurb_c_diff: order %d\n", crv->order);
        ku_bomb("nmg_nurb_c_diff: order below 2\n");
    }
    int nc = crv->pt_type >> 5;
    struct edge_g_cnurb *d =
        nmg_nurb_new_cnurb(crv->order - 1, crv->k.k_size - 2, crv->c_size - 1, crv->pt_type);
    nmg_nurb_mesh_diff(crv->order, crv->ctl_points, d->ctl_points, crv->k.knots, nc, nc,
                       crv->c_size, crv->pt_type);
    diff_inner_knots(&d->k, &crv->k);
    return d;
}

/* The knot next to x that the bilinear normal differences against: the
 * start of x's span, the next knot when x starts its span, and at the
 * last knot (which no span holds) the previous distinct knot. */
static fastf_t diff_neighbour(const struct knot_vector *kv, fastf_t x)
{
    int found = 0;
    fastf_t nb = x;
    for (int i = 0; i < kv->k_size - 1; i++) {
        if (!(kv->knots[i] <= x && x < kv->knots[i + 1]))
            continue;
        found = 1;
        nb = kv->knots[i];
        if (fabs(x - kv->knots[i]) < DIFF_SMALL) {
            nb = kv->knots[i + 1];
            if (fabs(x - nb) < DIFF_SMALL && i > 1)
                nb = kv->knots[i - 1];
        }
    }
    for (int i = kv->k_size - 1; !found && i >= 0; i--)
        if (kv->knots[i] < x) {
            nb = kv->knots[i];
            break;
        }
    return nb;
}

/* The chord from the point at the neighbouring parameter to p, turned to
 * point along increasing parameter whichever side the neighbour is on. */
static void diff_chord(vect_t t, const point_t p, const point_t pn, fastf_t x, fastf_t xn)
{
    if (xn <= x)
        KN_VSUB2(t, p, pn);
    else
        KN_VSUB2(t, pn, p);
}

/* The divided point of srf at (u, v). */
static void diff_point(point_t p, const struct face_g_snurb *srf, fastf_t u, fastf_t v)
{
    fastf_t h[DIFF_MAX_COORDS];
    nmg_nurb_s_eval(srf, u, v, h);
    fastf_t w = (srf->pt_type & 1) ? h[(srf->pt_type >> 5) - 1] : 1.0;
    for (int k = 0; k < 3; k++)
        p[k] = h[k] / w;
}

/* The derivative of the divided point from the derivative surface d, with
 * h the stored point of the surface at (u, v). */
static void diff_tangent(vect_t t, const struct face_g_snurb *d, fastf_t u, fastf_t v,
                         const fastf_t *h)
{
    fastf_t dh[DIFF_MAX_COORDS];
    nmg_nurb_s_eval(d, u, v, dh);
    if (!(d->pt_type & 1)) {
        KN_VMOVE(t, dh);
        return;
    }
    int wi = (d->pt_type >> 5) - 1;
    fastf_t w = h[wi];
    for (int k = 0; k < 3; k++)
        t[k] = dh[k] / w - (dh[wi] / (w * w)) * h[k];
}

/* The tangent along u (dir 0) or v from a fresh derivative surface. */
static void diff_tangent_of(vect_t t, const struct face_g_snurb *srf, int dir, fastf_t u, fastf_t v,
                            const fastf_t *h)
{
    struct face_g_snurb *d = nmg_nurb_s_diff(srf, dir);
    diff_tangent(t, d, u, v, h);
    nmg_nurb_free_snurb(d);
}

/* Refuses point types the normal cannot read a position from. */
static void diff_ck_coords(const struct face_g_snurb *srf)
{
    int nc = srf->pt_type >> 5;
    int need = (srf->pt_type & 1) ? 4 : 3;
    if (nc >= need && nc <= DIFF_MAX_COORDS)
        return;
    ku_log("nmg_nurb_s_norm: surface has %d coordinates per point\n", nc);
    ku_bomb("nmg_nurb_s_norm: bad point type\n");
}

void nmg_nurb_s_norm(const struct face_g_snurb *srf, fastf_t u, fastf_t v, vect_t norm)
{
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    diff_ck_coords(srf);
    fastf_t h[DIFF_MAX_COORDS];
    nmg_nurb_s_eval(srf, u, v, h);
    point_t p;
    fastf_t w = (srf->pt_type & 1) ? h[(srf->pt_type >> 5) - 1] : 1.0;
    for (int k = 0; k < 3; k++)
        p[k] = h[k] / w;
    int bilinear_u = srf->order[0] == 2, bilinear_v = srf->order[1] == 2;
    vect_t tu, tv;
    if (bilinear_u) {
        point_t pu;
        fastf_t un = diff_neighbour(&srf->u, u);
        diff_point(pu, srf, un, v);
        diff_chord(tu, p, pu, u, un);
    } else if (srf->order[0] < 2) {
        KN_VZERO(tu); /* piecewise constant: no tangent, the zero normal */
    } else {
        diff_tangent_of(tu, srf, 0, u, v, h);
    }
    if (bilinear_v) {
        point_t pv;
        fastf_t vn = diff_neighbour(&srf->v, v);
        diff_point(pv, srf, u, vn);
        diff_chord(tv, p, pv, v, vn);
    } else if (srf->order[1] < 2) {
        KN_VZERO(tv);
    } else {
        diff_tangent_of(tv, srf, 1, u, v, h);
    }
    KN_VCROSS(norm, tu, tv);
    voziva_unitize(norm);
}
