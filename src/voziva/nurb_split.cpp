/*
 * nurb_split.cpp: splitting a NURBS surface in two along u or v at its
 * middle knot by raising that knot to full multiplicity.
 *
 * Invariant: the surface is only read; both pieces are new stand-alone
 * records whose points reproduce the surface over their halves.  A middle
 * knot already of full multiplicity (a C0 seam, or a joint of Bezier
 * patches) is split at without inserting: the pieces then share no point.
 */
#include "voziva/nurb.h"

#include <string.h>

#include "ku/bomb.h"

#define SPLIT_SMALL 1e-77

/* The first index of kv within 1e-77 of value. */
static int split_first_index(const struct knot_vector *kv, fastf_t value)
{
    for (int i = 0; i < kv->k_size; i++) {
        fastf_t d = kv->knots[i] - value;
        if (d > -SPLIT_SMALL && d < SPLIT_SMALL)
            return i;
    }
    return kv->k_size;
}

/* Chooses the split value of kv (order k), the middle knot or, when that
 * is the first knot, the middle of the range, and makes the new knot
 * vector with it at full multiplicity; returns the split index, where the
 * value's run starts in the new vector. */
static int split_vector(const struct knot_vector *kv, int k, struct knot_vector *nkv)
{
    int m = kv->k_size;
    fastf_t value = kv->knots[(m - 1) / 2];
    if (split_first_index(kv, value) == 0)
        value = (value + kv->knots[m - 1]) / 2.0;
    if (nmg_nurb_kvmult_count(kv, value) >= k)
        nmg_nurb_kvcopy(nkv, kv);
    else
        nmg_nurb_kvmult(nkv, kv, k, value);
    return split_first_index(nkv, value);
}

/* A piece: orders and the other direction's knots from srf, knots
 * lo .. hi - 1 of nkv in the split direction. */
static struct face_g_snurb *split_piece(const struct face_g_snurb *srf, int along_u,
                                        const struct knot_vector *nkv, int lo, int hi)
{
    int nu = along_u ? hi - lo : srf->u.k_size, nv = along_u ? srf->v.k_size : hi - lo;
    struct face_g_snurb *p = nmg_nurb_new_snurb(
        srf->order[0], srf->order[1], nu, nv, nv - srf->order[1], nu - srf->order[0], srf->pt_type);
    p->dir = along_u ? 0 : 1;
    const struct knot_vector *other = along_u ? &srf->v : &srf->u;
    struct knot_vector *mine = along_u ? &p->u : &p->v, *theirs = along_u ? &p->v : &p->u;
    memcpy(mine->knots, nkv->knots + lo, sizeof(fastf_t) * (size_t)(hi - lo));
    memcpy(theirs->knots, other->knots, sizeof(fastf_t) * (size_t)other->k_size);
    return p;
}

void nmg_nurb_s_split(struct ku_list *split_hd, const struct face_g_snurb *srf, int dir)
{
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    int along_u = dir == 0, k = srf->order[along_u ? 0 : 1];
    const struct knot_vector *kv = along_u ? &srf->u : &srf->v;
    struct knot_vector nkv;
    int s = split_vector(kv, k, &nkv);
    struct oslo_mat *om = nmg_nurb_calc_oslo(k, kv, &nkv);
    struct face_g_snurb *a = split_piece(srf, along_u, &nkv, 0, s + k);
    struct face_g_snurb *b = split_piece(srf, along_u, &nkv, s, nkv.k_size);
    int nc = srf->pt_type >> 5, rows = srf->s_size[0], cols = srf->s_size[1];
    int last = nkv.k_size - k;
    if (along_u) {
        for (int r = 0; r < rows; r++) {
            const fastf_t *old = srf->ctl_points + (size_t)r * cols * nc;
            nmg_nurb_map_oslo(om, old, a->ctl_points + (size_t)r * a->s_size[1] * nc, nc, nc, 0, s,
                              srf->pt_type);
            nmg_nurb_map_oslo(om, old, b->ctl_points + (size_t)r * b->s_size[1] * nc, nc, nc, s,
                              last, srf->pt_type);
        }
    } else {
        for (int q = 0; q < cols; q++) {
            const fastf_t *old = srf->ctl_points + (size_t)q * nc;
            nmg_nurb_map_oslo(om, old, a->ctl_points + (size_t)q * nc, nc * cols, nc * cols, 0, s,
                              srf->pt_type);
            nmg_nurb_map_oslo(om, old, b->ctl_points + (size_t)q * nc, nc * cols, nc * cols, s,
                              last, srf->pt_type);
        }
    }
    ku_list_append(split_hd, &b->l);
    ku_list_append(split_hd, &a->l);
    nmg_nurb_free_oslo(om);
    nmg_free(nkv.knots, "nmg_nurb_s_split: new kv knots");
}
