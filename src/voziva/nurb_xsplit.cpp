/*
 * nurb_xsplit.cpp: splitting a NURBS curve in two at a parameter of its
 * first span by raising it to full multiplicity.
 *
 * Invariant: the curve is only read; the two new curves form a ring of
 * two on their list links, the first returned.  A parameter already of
 * full multiplicity is split at without inserting.  The parameter lies
 * strictly inside the curve's range (at an end one piece has no points).
 */
#include "voziva/nurb.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"

#define XSPLIT_SMALL 1e-77

/* A curve of the knots lo .. hi - 1 of nkv, points of matrix rows lo ..
 * hi - k - 1. */
static struct edge_g_cnurb *xsplit_piece(const struct edge_g_cnurb *crv,
                                         const struct knot_vector *nkv, const struct oslo_mat *om,
                                         int lo, int hi)
{
    int k = crv->order;
    struct edge_g_cnurb *c = nmg_nurb_new_cnurb(k, hi - lo, hi - lo - k, crv->pt_type);
    memcpy(c->k.knots, nkv->knots + lo, sizeof(fastf_t) * (size_t)(hi - lo));
    int nc = crv->pt_type >> 5;
    nmg_nurb_map_oslo(om, crv->ctl_points, c->ctl_points, nc, nc, lo, hi - k, crv->pt_type);
    return c;
}

struct edge_g_cnurb *nmg_nurb_c_xsplit(const struct edge_g_cnurb *crv, fastf_t param)
{
    KU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    int k = crv->order;
    struct knot_vector nkv;
    if (nmg_nurb_kvmult_count(&crv->k, param) >= k)
        nmg_nurb_kvcopy(&nkv, &crv->k);
    else
        nmg_nurb_kvmult(&nkv, &crv->k, k, param);
    /* where the parameter's run starts: k for a parameter of the first
     * span, and right for any other */
    int s = 0;
    while (s < nkv.k_size && !(fabs(nkv.knots[s] - param) < XSPLIT_SMALL))
        s++;
    struct oslo_mat *om = nmg_nurb_calc_oslo(k, &crv->k, &nkv);
    struct edge_g_cnurb *a = xsplit_piece(crv, &nkv, om, 0, s + k);
    struct edge_g_cnurb *b = xsplit_piece(crv, &nkv, om, s, nkv.k_size);
    nmg_nurb_free_oslo(om);
    nmg_free(nkv.knots, "nmg_nurb_c_xsplit: new_kv.knots");
    a->l.forw = a->l.back = &b->l;
    b->l.forw = b->l.back = &a->l;
    return a;
}
