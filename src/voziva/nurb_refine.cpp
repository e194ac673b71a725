/*
 * nurb_refine.cpp: knot insertion by the Oslo algorithm: the sparse matrix
 * that gives each control point over a refined knot vector as a
 * combination of a few old ones, its application to strided points, and
 * the refinement of a surface in one direction.
 *
 * Invariant: inputs are only read.  The matrix's working arrays are sized
 * from the order of the call (any order works), every matrix index stays
 * inside the two knot vectors, and the caller owns the chain of rows.
 */
#include "voziva/nurb.h"

#include <string.h>

#include "ku/bomb.h"

#define REFINE_SMALL 1e-77

/* Knots closer than 1e-77 count as equal. */
static int refine_eq(fastf_t a, fastf_t b)
{
    fastf_t d = a - b;
    return d > -REFINE_SMALL && d < REFINE_SMALL;
}

/* A row of size + 1 coefficients (none for a negative size). */
static struct oslo_mat *refine_new_row(int size, const char *label)
{
    struct oslo_mat *o = (struct oslo_mat *)nmg_malloc(sizeof(struct oslo_mat), label);
    o->next = NULL;
    o->offset = 0;
    o->size = size;
    o->coef = size >= 0 ? (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)(size + 1),
                                                "nmg_nurb_calc_oslo: oslo vector")
                        : NULL;
    return o;
}

/* The scratch of one matrix: the working coefficients (k + 1 entries, the
 * recurrence reads one past the last) and the row's new knots. */
struct refine_scratch {
    fastf_t *ah;
    fastf_t *newknots;
};

/* The discrete B-spline values of row j into ah; returns v, the count of
 * new knots the row meets, with *muprim_out the old index its last
 * coefficient belongs to.  *mu carries the old span from row to row. */
static int refine_row(int k, const struct knot_vector *tau, const struct knot_vector *t, int j,
                      int n, int *mu, int *muprim_out, struct refine_scratch *w)
{
    const fastf_t *tk = tau->knots, *nk = t->knots;
    int ntau = tau->k_size;
    while (*mu < ntau - k - 1 && tk[*mu + 1] <= nk[j])
        (*mu)++;
    int muprim = *mu;
    for (int i = j + 1; i < j + k && muprim > 0 && refine_eq(nk[i], tk[muprim]); i++)
        muprim--;
    int ih = muprim + 1, v = 0;
    for (int p = 1; p < k; p++) {
        if (ih < ntau && refine_eq(nk[j + p], tk[ih]))
            ih++;
        else
            w->newknots[v++] = nk[j + p];
    }
    fastf_t *ah = w->ah;
    for (int i = 0; i <= k; i++)
        ah[i] = 0.0;
    ah[k - 1] = 1.0;
    fastf_t last = tk[ntau - 1];
    for (int p = 1; p <= v; p++) {
        fastf_t tj = w->newknots[p - 1];
        int o = k - muprim;
        fastf_t beta1 = 0.0;
        if (p > muprim)
            beta1 = (tj - tk[0]) * ah[o] / (tk[p + k - v] - tk[0]);
        int il = muprim - p + 1 > 1 ? muprim - p + 1 : 1;
        int iu = muprim < n - 1 + v - p ? muprim : n - 1 + v - p;
        for (int i = il; i <= iu; i++) {
            fastf_t d1 = tj - tk[i];
            fastf_t d2 = tk[i + p + k - v - 1] - tj;
            fastf_t beta = ah[i + o - 1] / (d1 + d2);
            ah[i + o - 2] = d2 * beta + beta1;
            beta1 = d1 * beta;
        }
        ah[iu + o - 1] = beta1;
        if (iu < muprim)
            ah[iu + o - 1] = beta1 + (last - tj) * ah[iu + o] / (last - tk[iu + 1]);
    }
    *muprim_out = muprim;
    return v;
}

struct oslo_mat *nmg_nurb_calc_oslo(int order, const struct knot_vector *tau_kv,
                                    const struct knot_vector *t_kv)
{
    int k = order, n = t_kv->k_size - k;
    if (n < 1) {
        struct oslo_mat *o = refine_new_row(-1, "nmg_nurb_calc_oslo: oslo mat head");
        return o;
    }
    struct refine_scratch w;
    w.ah = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)(k + 1), "nmg_nurb_calc_oslo: ah");
    w.newknots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)k, "nmg_nurb_calc_oslo: newknots");
    struct oslo_mat *head = NULL, *tail = NULL;
    int mu = 0;
    for (int j = 0; j < n; j++) {
        int muprim = 0;
        int v = refine_row(k, tau_kv, t_kv, j, n, &mu, &muprim, &w);
        struct oslo_mat *o = refine_new_row(v, head ? "nmg_nurb_calc_oslo: oslo mat struct"
                                                    : "nmg_nurb_calc_oslo: oslo mat head");
        o->offset = muprim - v > 0 ? muprim - v : 0;
        memcpy(o->coef, w.ah + (k - 1 - v), sizeof(fastf_t) * (size_t)(v + 1));
        if (tail)
            tail->next = o;
        else
            head = o;
        tail = o;
    }
    nmg_free(w.ah, "nmg_nurb_calc_oslo: ah");
    nmg_free(w.newknots, "nmg_nurb_calc_oslo: newknots");
    return head;
}

void nmg_nurb_map_oslo(const struct oslo_mat *oslo, const fastf_t *old_pts, fastf_t *new_pts,
                       int o_stride, int n_stride, int lower, int upper, int pt_type)
{
    if (lower >= upper)
        return;
    int nc = pt_type >> 5;
    const struct oslo_mat *o = oslo;
    for (int j = 0; j < lower && o; j++)
        o = o->next;
    for (int j = lower; j < upper && o; j++, o = o->next, new_pts += n_stride) {
        for (int c = 0; c < nc; c++)
            new_pts[c] = 0.0;
        const fastf_t *op = old_pts + (size_t)o->offset * o_stride;
        for (int i = 0; i <= o->size; i++, op += o_stride)
            for (int c = 0; c < nc; c++)
                new_pts[c] += o->coef[i] * op[c];
    }
}

void nmg_nurb_free_oslo(struct oslo_mat *om)
{
    while (om) {
        struct oslo_mat *next = om->next;
        if (om->coef)
            nmg_free(om->coef, "nmg_nurb_free_oslo: ovec");
        nmg_free(om, "nmg_nurb_free_oslo: struct oslo");
        om = next;
    }
}

struct face_g_snurb *nmg_nurb_s_refine(const struct face_g_snurb *srf, int dir,
                                       const struct knot_vector *kv)
{
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    int along_u = dir == 0;
    int nc = srf->pt_type >> 5;
    int rows = along_u ? srf->s_size[0] : kv->k_size - srf->order[1];
    int cols = along_u ? kv->k_size - srf->order[0] : srf->s_size[1];
    struct face_g_snurb *n =
        nmg_nurb_new_snurb(srf->order[0], srf->order[1], along_u ? kv->k_size : srf->u.k_size,
                           along_u ? srf->v.k_size : kv->k_size, rows, cols, srf->pt_type);
    const struct knot_vector *nu = along_u ? kv : &srf->u, *nv = along_u ? &srf->v : kv;
    memcpy(n->u.knots, nu->knots, sizeof(fastf_t) * (size_t)nu->k_size);
    memcpy(n->v.knots, nv->knots, sizeof(fastf_t) * (size_t)nv->k_size);
    int old_cols = srf->s_size[1];
    if (along_u) {
        struct oslo_mat *om = nmg_nurb_calc_oslo(srf->order[0], &srf->u, kv);
        for (int r = 0; r < rows; r++)
            nmg_nurb_map_oslo(om, srf->ctl_points + (size_t)r * old_cols * nc,
                              n->ctl_points + (size_t)r * cols * nc, nc, nc, 0, cols, srf->pt_type);
        nmg_nurb_free_oslo(om);
    } else {
        struct oslo_mat *om = nmg_nurb_calc_oslo(srf->order[1], &srf->v, kv);
        for (int q = 0; q < cols; q++)
            nmg_nurb_map_oslo(om, srf->ctl_points + (size_t)q * nc, n->ctl_points + (size_t)q * nc,
                              nc * old_cols, nc * cols, 0, rows, srf->pt_type);
        nmg_nurb_free_oslo(om);
    }
    return n;
}
