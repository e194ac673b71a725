/*
 * nurb_copy.cpp: deep copies of stand-alone NURBS surfaces and curves.
 *
 * Invariant: the source is only read; the copy owns fresh arrays of the
 * same sizes and is self-linked, in no list.
 */
#include "voziva/nurb_util.h"

#include <string.h>

#include "ku/bomb.h"

struct face_g_snurb *nmg_nurb_s_copy(const struct face_g_snurb *srf)
{
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    struct face_g_snurb *n =
        nmg_nurb_new_snurb(srf->order[0], srf->order[1], srf->u.k_size, srf->v.k_size,
                           srf->s_size[0], srf->s_size[1], srf->pt_type);
    memcpy(n->u.knots, srf->u.knots, sizeof(fastf_t) * (size_t)srf->u.k_size);
    memcpy(n->v.knots, srf->v.knots, sizeof(fastf_t) * (size_t)srf->v.k_size);
    memcpy(n->ctl_points, srf->ctl_points,
           sizeof(fastf_t) * (size_t)srf->s_size[0] * (size_t)srf->s_size[1] *
               (size_t)(srf->pt_type >> 5));
    return n;
}

struct edge_g_cnurb *nmg_nurb_c_copy(const struct edge_g_cnurb *crv)
{
    KU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    struct edge_g_cnurb *n =
        nmg_nurb_new_cnurb(crv->order, crv->k.k_size, crv->c_size, crv->pt_type);
    if (crv->k.k_size > 0)
        memcpy(n->k.knots, crv->k.knots, sizeof(fastf_t) * (size_t)crv->k.k_size);
    if (crv->c_size > 0 && (crv->pt_type >> 5) > 0)
        memcpy(n->ctl_points, crv->ctl_points,
               sizeof(fastf_t) * (size_t)crv->c_size * (size_t)(crv->pt_type >> 5));
    return n;
}
