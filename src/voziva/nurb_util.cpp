/*
 * nurb_util.cpp: stand-alone NURBS surfaces and curves, the knot-vector
 * toolkit (generation, copy, extraction, merging, multiplicity,
 * normalisation, span search), printing, and the control-mesh box of a
 * surface.
 *
 * Invariant: inputs are only read; every array made here comes from
 * nmg_malloc and is owned by the vector or record it was stored in, and a
 * stand-alone record (ku_calloc) owns its arrays.
 */
#include "voziva/nurb_util.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"

#define NURB_SMALL 1e-77
/* How far outside its knot range a parameter may lie and still be taken
 * as the end it is near. */
#define NURB_SNAP 1e-4

void nmg_nurb_kvknot(struct knot_vector *kv, int order, fastf_t lower, fastf_t upper,
                     int num_interior)
{
    int total = num_interior + 2 * order;
    kv->k_size = total;
    kv->knots =
        (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)total, "nmg_nurb_kvknot: new knots values");
    fastf_t step = (upper - lower) / (num_interior + 1);
    int i = 0;
    for (; i < order; i++)
        kv->knots[i] = lower;
    fastf_t knot = lower;
    for (int j = 0; j < num_interior; j++, i++) {
        knot += step;
        kv->knots[i] = knot;
    }
    for (int j = 0; j < order; j++, i++)
        kv->knots[i] = upper;
}

void nmg_nurb_gen_knot_vector(struct knot_vector *kv, int order, fastf_t lower, fastf_t upper)
{
    kv->k_size = 2 * order;
    kv->knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)(2 * order),
                                      "nmg_nurb_gen_knot_vector: new knots values");
    for (int i = 0; i < order; i++) {
        kv->knots[i] = lower;
        kv->knots[order + i] = upper;
    }
}

void nmg_nurb_kvgen(struct knot_vector *kv, fastf_t lower, fastf_t upper, int num)
{
    kv->k_size = num;
    kv->knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)(num > 0 ? num : 1),
                                      "nmg_nurb_kvgen: kv knots");
    fastf_t step = (upper - lower) / (num + 1);
    for (int i = 1; i <= num; i++)
        kv->knots[i - 1] = lower + i * step;
}

void nmg_nurb_kvcopy(struct knot_vector *out, const struct knot_vector *in)
{
    out->k_size = in->k_size;
    out->knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)(in->k_size > 0 ? in->k_size : 1),
                                       "spl_kvcopy: new knot values");
    if (in->k_size > 0)
        memcpy(out->knots, in->knots, sizeof(fastf_t) * (size_t)in->k_size);
}

void nmg_nurb_kvextract(struct knot_vector *out, const struct knot_vector *in, int lower, int upper)
{
    int n = upper - lower;
    out->k_size = n > 0 ? n : 0;
    out->knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)(n > 0 ? n : 1),
                                       "spl_kvextract: nkw kv values");
    for (int i = 0; i < n; i++)
        out->knots[i] = in->knots[lower + i];
}

/* Merges two sorted runs into out; on a tie the knot of b (or the tied
 * copy when b_first is 0) is taken first. */
static void nurb_merge(fastf_t *out, const fastf_t *a, int na, const fastf_t *b, int nb,
                       int b_first)
{
    int i = 0, j = 0, o = 0;
    while (i < na && j < nb) {
        int take_a = b_first ? a[i] < b[j] : a[i] <= b[j];
        out[o++] = take_a ? a[i++] : b[j++];
    }
    while (i < na)
        out[o++] = a[i++];
    while (j < nb)
        out[o++] = b[j++];
}

void nmg_nurb_kvmerge(struct knot_vector *out, const struct knot_vector *a,
                      const struct knot_vector *b)
{
    int n = a->k_size + b->k_size;
    out->k_size = n;
    out->knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)(n > 0 ? n : 1),
                                       "nmg_nurb_kvmerge: new knot values");
    nurb_merge(out->knots, a->knots, a->k_size, b->knots, b->k_size, 1);
}

int nmg_nurb_kvmult_count(const struct knot_vector *kv, fastf_t val)
{
    int have = 0;
    for (int i = 0; i < kv->k_size; i++)
        if (fabs(kv->knots[i] - val) < NURB_SMALL)
            have++;
    return have;
}

void nmg_nurb_kvmult(struct knot_vector *out, const struct knot_vector *kv, int num, fastf_t val)
{
    int n = num - nmg_nurb_kvmult_count(kv, val);
    if (n <= 0) {
        ku_log("nmg_nurb_kvmult(new_kv=%p, kv=%p, num=%d, val=%g)\n", (void *)out, (const void *)kv,
               num, val);
        nmg_nurb_kv_print(kv);
        ku_bomb("nmg_nurb_kvmult\n");
    }
    fastf_t *copies =
        (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)n, "nmg_nurb_kvmult: check knots");
    for (int i = 0; i < n; i++)
        copies[i] = val;
    out->k_size = kv->k_size + n;
    out->knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)out->k_size,
                                       "nmg_nurb_kvmerge: new knot values");
    /* existing knots equal to val come first, the copies after them */
    nurb_merge(out->knots, kv->knots, kv->k_size, copies, n, 0);
    nmg_free(copies, "nmg_nurb_kvmult:check knots");
}

void nmg_nurb_kvnorm(struct knot_vector *kv)
{
    fastf_t last = kv->k_size > 0 ? kv->knots[kv->k_size - 1] : 0.0;
    int zero = fabs(last) < NURB_SMALL;
    for (int i = 0; i < kv->k_size; i++)
        kv->knots[i] = zero ? 0.0 : kv->knots[i] / last;
}

/* Folds one control point into the box; 0 when its weight was too small. */
static int nurb_fold_point(const fastf_t *p, int rational, point_t min_pt, point_t max_pt)
{
    fastf_t w = 1.0;
    if (rational) {
        w = p[3];
        if (w > -NURB_SMALL && w < NURB_SMALL) {
            ku_log("%s (%.6f, %.6f, %.6f, %.6f)\n", "mesh point", p[0], p[1], p[2], p[3]);
            ku_log("nurb_s_bound:  H too small\n");
            return 0;
        }
    }
    for (int k = 0; k < 3; k++) {
        fastf_t c = p[k] / w;
        if (c < min_pt[k])
            min_pt[k] = c;
        if (c > max_pt[k])
            max_pt[k] = c;
    }
    return 1;
}

int nmg_nurb_s_bound(const struct face_g_snurb *srf, point_t min_pt, point_t max_pt)
{
    for (int k = 0; k < 3; k++) {
        min_pt[k] = INFINITY;
        max_pt[k] = -INFINITY;
    }
    if (!srf) {
        ku_log("nurb_s_bound:  NULL surface\n");
        return -1;
    }
    int ncoord = srf->pt_type >> 5;
    int rational = srf->pt_type & 1;
    long n = (long)srf->s_size[0] * srf->s_size[1];
    const fastf_t *p = srf->ctl_points;
    for (long i = 0; p && i < n; i++, p += ncoord)
        nurb_fold_point(p, rational, min_pt, max_pt);
    return 0;
}

int nmg_nurb_knot_index(const struct knot_vector *kv, fastf_t x, int order)
{
    int m = kv->k_size;
    const fastf_t *k = kv->knots;
    fastf_t lower = k[order - 1];
    if (x < lower) {
        if (fabs(x - lower) >= NURB_SNAP)
            return -1;
        x = lower;
    }
    /* the range ends at knot[m - order], where the last control point
     * stops counting; one knot further would name a span past it */
    fastf_t upper = k[m - order];
    if (x > upper) {
        if (fabs(x - upper) >= NURB_SNAP)
            return -1;
        x = upper;
    }
    if (fabs(x - upper) < NURB_SMALL)
        return m - order - 1;
    if (fabs(x - lower) < NURB_SMALL)
        return order - 1;
    int span = 0;
    for (int i = 0; i < m - 1; i++)
        if (k[i] < x && x <= k[i + 1])
            span = i;
    return span;
}

struct face_g_snurb *nmg_nurb_new_snurb(int u_order, int v_order, int n_u_knots, int n_v_knots,
                                        int n_rows, int n_cols, int pt_type)
{
    struct face_g_snurb *srf = (struct face_g_snurb *)ku_calloc(1, sizeof(struct face_g_snurb),
                                                                "struct face_g_snurb (KU_ALLOC)");
    srf->l.magic = NMG_FACE_G_SNURB_MAGIC;
    srf->l.forw = srf->l.back = &srf->l;
    ku_list_init(&srf->f_hd);
    srf->order[0] = u_order;
    srf->order[1] = v_order;
    srf->dir = 0;
    srf->u.k_size = n_u_knots;
    srf->v.k_size = n_v_knots;
    srf->s_size[0] = n_rows;
    srf->s_size[1] = n_cols;
    srf->pt_type = pt_type;
    srf->u.knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)n_u_knots,
                                         "nmg_nurb_new_snurb: u kv knot values");
    srf->v.knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)n_v_knots,
                                         "nmg_nurb_new_snurb: v kv knot values");
    srf->ctl_points = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)n_rows * (size_t)n_cols *
                                                (size_t)(pt_type >> 5),
                                            "nmg_nurb_new_snurb: control mesh points");
    return srf;
}

void nmg_nurb_free_snurb(struct face_g_snurb *srf)
{
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    nmg_free(srf->u.knots, "nmg_nurb_free_snurb: u kv knots");
    nmg_free(srf->v.knots, "nmg_nurb_free_snurb: v kv knots");
    nmg_free(srf->ctl_points, "nmg_nurb_free_snurb: mesh points");
    srf->l.magic = 0;
    ku_free(srf, "nmg_nurb_free_snurb: snurb struct");
}

struct edge_g_cnurb *nmg_nurb_new_cnurb(int order, int n_knots, int n_pts, int pt_type)
{
    struct edge_g_cnurb *crv = (struct edge_g_cnurb *)ku_calloc(1, sizeof(struct edge_g_cnurb),
                                                                "struct edge_g_cnurb (KU_ALLOC)");
    crv->l.magic = NMG_EDGE_G_CNURB_MAGIC;
    crv->l.forw = crv->l.back = &crv->l;
    ku_list_init(&crv->eu_hd2);
    crv->order = order;
    crv->k.k_size = n_knots;
    crv->c_size = n_pts;
    crv->pt_type = pt_type;
    crv->k.knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)(n_knots > 0 ? n_knots : 1),
                                         "nmg_nurb_new_cnurb: knot values");
    crv->ctl_points = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)(n_pts > 0 ? n_pts : 1) *
                                                (size_t)((pt_type >> 5) > 0 ? pt_type >> 5 : 1),
                                            "nmg_nurb_new_cnurb: mesh point values");
    return crv;
}

void nmg_nurb_free_cnurb(struct edge_g_cnurb *crv)
{
    KU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    nmg_free(crv->k.knots, "nmg_nurb_free_cnurb: knots");
    nmg_free(crv->ctl_points, "nmg_nurb_free_cnurb: control points");
    crv->l.magic = 0;
    ku_free(crv, "nmg_nurb_free_cnurb: cnurb struct");
}

/* The point-type word of a curve print. */
static void nurb_print_pt_type(int pt_type)
{
    static const char *const names[] = { "", "Point Type = RT_NURB_PT_XY",
                                         "Point Type = RT_NURB_PT_XYX",
                                         "Point Type = RT_NURB_PT_UV" };
    int type = (pt_type >> 1) & 15;
    if (type >= 1 && type <= 3)
        ku_log("%s", names[type]);
    ku_log((pt_type & 1) ? "W\n" : "\n");
}

void nmg_nurb_c_print(const struct edge_g_cnurb *crv)
{
    KU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    ku_log("curve = {\n");
    ku_log("\tOrder = %d\n", crv->order);
    ku_log("\tKnot Vector = {\n\t\t");
    for (int i = 0; i < crv->k.k_size; i++)
        ku_log("%10.8f ", crv->k.knots[i]);
    ku_log("\n\t}\n");
    ku_log("\t");
    nurb_print_pt_type(crv->pt_type);
    ku_log("\tmesh = {\n");
    int nc = crv->pt_type >> 5;
    const fastf_t *p = crv->ctl_points;
    for (int i = 0; i < crv->c_size; i++, p += nc) {
        ku_log("\t\t");
        for (int k = 0; k < nc; k++)
            ku_log("%4.5f\t", p[k]);
        ku_log("\n");
    }
    ku_log("\t}\n}\n");
}

void nmg_nurb_kv_print(const struct knot_vector *kv)
{
    ku_log("[%d]\t", kv->k_size);
    for (int i = 0; i < kv->k_size; i++)
        ku_log("%2.5f  ", kv->knots[i]);
    ku_log("\n");
}

void nmg_nurb_s_print(const char *title, const struct face_g_snurb *srf)
{
    ku_log("%s\n", title);
    ku_log("order %d %d\n", srf->order[0], srf->order[1]);
    ku_log("u knot vector \n");
    nmg_nurb_kv_print(&srf->u);
    ku_log("v knot vector \n");
    nmg_nurb_kv_print(&srf->v);
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    int nc = srf->pt_type >> 5;
    ku_log("\t[%d] [%d]\n", srf->s_size[0], srf->s_size[1]);
    const fastf_t *p = srf->ctl_points;
    for (int i = 0; i < srf->s_size[0]; i++) {
        for (int j = 0; j < srf->s_size[1]; j++, p += nc) {
            ku_log("\t");
            for (int k = 0; k < nc; k++)
                ku_log("%f    ", p[k]);
            ku_log("\n");
        }
        ku_log("\n");
    }
}
