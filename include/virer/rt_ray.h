/*
 * virer/rt_ray.h: the records that travel along one ray: the ray itself
 * (xray), a surface hit (hit) with its curvature and surface parameters
 * (hit_curvature, hit_uv), the in/out segment of a ray through one solid
 * (seg) and how a shot slot takes and fills one, the caller's ray request
 * (application) and the growable table of hits that pieces of one solid
 * collect (rt_htbl).
 *
 * Invariant: a live record carries its magic; a seg is linked into
 * exactly one list at a time (its resource's free list, a primitive's
 * output list or a shooter list); hit distances are measured from the
 * start of the caller's ray once a segment leaves the shooter.
 */
#ifndef VIRER_RT_RAY_H
#define VIRER_RT_RAY_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "kn/vmath.h"
#include "virer/resource.h"

KORVID_BEGIN_C

struct partition;
struct resource;
struct region;
struct rt_i;
struct soltab;
struct ku_ptbl;

/* One ray: start point and unit direction; r_min / r_max are the entry
 * and exit distances of the last box tested against it. */
struct xray {
    uint32_t magic; /* RT_RAY_MAGIC */
    int index;      /* number within a bundle; 0 alone */
    point_t r_pt;
    vect_t r_dir;
    fastf_t r_min;
    fastf_t r_max;
};

#define RT_CK_RAY(_p) KU_CK_MAGIC(_p, RT_RAY_MAGIC, "struct xray")

/* One surface hit.  hit_point and hit_normal are filled on demand by the
 * primitive's ft_norm slot. */
struct hit {
    uint32_t hit_magic; /* RT_HIT_MAGIC */
    fastf_t hit_dist;
    point_t hit_point;
    vect_t hit_normal; /* outward */
    vect_t hit_vpriv;  /* private to the primitive */
    void *hit_private; /* private to the primitive */
    int hit_surfno;    /* primitive-defined surface number */
    struct xray *hit_rayp;
};

#define RT_CK_HIT(_p) KU_CK_MAGIC(_p, RT_HIT_MAGIC, "struct hit")

/* The in/out span of a ray through one solid. */
struct seg {
    struct ku_list l; /* l.magic is RT_SEG_MAGIC */
    struct hit seg_in;
    struct hit seg_out;
    struct soltab *seg_stp;
};

#define RT_CK_SEG(_p) KU_CK_MAGIC(_p, RT_SEG_MAGIC, "struct seg")

/* Principal curvatures at a hit, filled by a primitive's ft_curve. */
struct hit_curvature {
    vect_t pdir; /* unit principal direction of c1 */
    fastf_t c1;  /* curvatures, 1 / length; c1 the smaller */
    fastf_t c2;  /* in magnitude */
};

/* Surface parameters at a hit, filled by a primitive's ft_uv. */
struct hit_uv {
    fastf_t u; /* 0 .. 1 */
    fastf_t v;
    fastf_t du; /* spread over the ray's footprint */
    fastf_t dv;
};

/* A segment from the head of resp's free list (refilled when empty),
 * unlinked, with both hit magics stamped.  Allocates only when the pool
 * is empty. */
static inline struct seg *rt_seg_take(struct resource *resp)
{
    struct seg *segp;

    if (!resp)
        resp = &rt_uniresource;
    if (resp->re_seg.magic != KU_LIST_HEAD_MAGIC || ku_list_is_empty(&resp->re_seg))
        rt_alloc_seg_block(resp);
    segp = (struct seg *)resp->re_seg.forw;
    ku_list_dequeue(&segp->l);
    segp->l.magic = RT_SEG_MAGIC;
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    return segp;
}

/* Entry and exit of a segment through stp, both on surface 0. */
static inline void rt_seg_fill(struct seg *segp, struct soltab *stp, fastf_t in, fastf_t out)
{
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_in.hit_dist = in;
    segp->seg_out.hit_dist = out;
    segp->seg_in.hit_surfno = 0;
    segp->seg_out.hit_surfno = 0;
    segp->seg_stp = stp;
}

/* rt_seg_fill, then link the segment at the tail of seghead's list. */
static inline void rt_seg_append(struct seg *seghead, struct seg *segp, struct soltab *stp,
                                 fastf_t in, fastf_t out)
{
    rt_seg_fill(segp, stp, in, out);
    ku_list_insert(&seghead->l, &segp->l);
}

/* A growable table of hits; both links point at the table itself. */
struct rt_htbl {
    struct ku_list l; /* l.magic is RT_HTBL_MAGIC */
    size_t end;       /* hits in use */
    size_t blen;      /* capacity */
    struct hit *hits;
};

#define RT_CK_HTBL(_p) KU_CK_MAGIC(_p, RT_HTBL_MAGIC, "rt_htbl")

/* The caller's ray request.  The caller owns the record, zeroes it and
 * sets what it needs; a_magic and a_ray.magic may be left 0. */
struct application {
    uint32_t a_magic; /* RT_AP_MAGIC */
    struct xray a_ray;
    int (*a_hit)(struct application *ap, struct partition *PartHeadp, struct seg *segHeadp);
    int (*a_miss)(struct application *ap);
    int a_onehit;         /* 0: evaluate the whole ray */
    fastf_t a_ray_length; /* > 0: stop beyond this distance */
    struct rt_i *a_rt_i;
    int a_guard1;                /* must be 0 */
    struct resource *a_resource; /* null: rt_uniresource */
    int (*a_overlap)(struct application *ap, struct partition *pp, struct region *reg1,
                     struct region *reg2, struct partition *InputHdp);
    void (*a_multioverlap)(struct application *ap, struct partition *pp,
                           struct ku_ptbl *regiontable, struct partition *InputHdp);
    void (*a_logoverlap)(struct application *ap, const struct partition *pp,
                         const struct ku_ptbl *regiontable, const struct partition *InputHdp);
    int a_level;
    int a_x;
    int a_y;
    const char *a_purpose; /* trace lines only; "?" when null */
    fastf_t a_beam_radius;
    fastf_t a_beam_divergence;
    int a_return;
    int a_no_booleans;
    struct seg *a_seg_list;
    struct partition *a_part_list;
    fastf_t a_inv_dir[3];
    void *a_user_ptr;
    int a_guard2; /* must be 0; last field */
};

#define RT_CK_APPLICATION(_p) KU_CK_MAGIC(_p, RT_AP_MAGIC, "struct application")

KORVID_END_C

#endif /* VIRER_RT_RAY_H */
