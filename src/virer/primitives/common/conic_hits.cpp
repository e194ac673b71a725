/*
 * primitives/common/conic_hits.cpp: the hit bookkeeping of the conic
 * shapes' shots.
 *
 * Invariant: nothing here allocates but the one segment a finished shot
 * takes from the caller's resource.
 */
#include "conic_hits.h"

#include "ku/bomb.h"
#include "ku/list.h"
#include "kn/mat.h"
#include "virer/resource.h"
#include "virer/rt_tree.h"

void rt_conic_local(const point_t V, const mat_t SoR, const struct xray *rp, vect_t P, vect_t D)
{
    vect_t rel;

    KN_MAT4X3VEC(D, SoR, rp->r_dir);
    KN_VSUB2(rel, rp->r_pt, V);
    KN_MAT4X3VEC(P, SoR, rel);
}

void rt_conic_record(struct conic_hits *hits, double k, const vect_t P, const vect_t D, int surfno)
{
    struct hit *h;

    KU_ASSERT(hits->n < 3);
    h = &hits->h[hits->n++];
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = k;
    KN_VJOIN1(h->hit_vpriv, P, k, D);
    h->hit_surfno = surfno;
}

int rt_conic_finish(const struct conic_hits *hits, struct soltab *stp, struct application *ap,
                    struct seg *seghead)
{
    struct seg *segp;
    int in;

    KU_ASSERT(seghead != NULL);
    if (hits->n != 2)
        return 0;
    /* equal distances: the second is the entry */
    in = hits->h[1].hit_dist > hits->h[0].hit_dist ? 0 : 1;
    segp = rt_seg_take(ap->a_resource);
    segp->seg_in = hits->h[in];
    segp->seg_out = hits->h[1 - in];
    segp->seg_stp = stp;
    ku_list_insert(&seghead->l, &segp->l);
    return 2;
}
