/*
 * submodel_ray.cpp: the submodel's shot — the caller's ray carried into
 * the nested instance and shot there — and the mapping of every nested
 * partition back to one segment of the caller's ray; normal, surface
 * parameters and curvature of those hits.
 *
 * Invariants: the nested ray is a unit ray (the placement may scale), and
 * a nested distance t maps back to t / scale along the caller's ray, scale
 * being the nested length of a unit caller step (the 3x3 image's length
 * times element 15).  A segment comes from a nested partition's own entry
 * and exit hits, their normals reversed by its flip flags and carried to
 * the model by the inverse transpose of the placement.  Each CPU number
 * reaches only its own slot of the nested resource table.
 */
#include "virer/primitives/submodel.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kn/mat.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"

#define KU_PTBL_LEN(_tbl) ((_tbl)->end)

/* Cosine of a unit normal with a unit direction, past rounding. */
#define SUBMODEL_RAY_COS_LIMIT 1.00001

static void submodel_ray_ck_ap(const struct application *ap)
{
    RT_CK_APPLICATION(ap);
    if (ap->a_guard1 != 0 || ap->a_guard2 != 0)
        ku_bomb("corrupt application struct");
}

static const char *submodel_ray_name(const struct soltab *stp)
{
    return stp && stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* The nested resource of cpu, made on its first shot. */
static struct resource *submodel_ray_resource(struct rt_i *nested, int cpu)
{
    const struct ku_ptbl *restbl = &nested->rti_resources;
    struct resource *resp;

    KU_ASSERT(cpu < KU_PTBL_LEN(restbl));
    resp = (struct resource *)restbl->buffer[cpu];
    if (resp)
        return resp;
    resp = (struct resource *)ku_calloc(1, sizeof(*resp), "struct resource (submodel)");
    rt_init_resource(resp, cpu, nested);
    return resp;
}

int rt_submodel_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead)
{
    const struct submodel_specific *sp;
    struct submodel_shot_state gs;
    struct application sub_ap;
    vect_t dir;
    double len;
    int cpu;

    RT_CK_SOLTAB(stp);
    submodel_ray_ck_ap(ap);
    RT_CK_RTI(ap->a_rt_i);
    sp = (const struct submodel_specific *)stp->st_specific;
    RT_CK_SUBMODEL_SPECIFIC(sp);

    KN_MAT3X3VEC(dir, sp->m2subm, ap->a_ray.r_dir);
    len = KN_MAGNITUDE(dir);
    if (!(len > 0.0))
        return 0;
    gs.up_ap = ap;
    gs.up_seghead = seghead;
    gs.up_stp = stp;
    gs.delta = (rp->r_pt[0] - ap->a_ray.r_pt[0]) * ap->a_ray.r_dir[0] +
               (rp->r_pt[1] - ap->a_ray.r_pt[1]) * ap->a_ray.r_dir[1] +
               (rp->r_pt[2] - ap->a_ray.r_pt[2]) * ap->a_ray.r_dir[2];
    gs.scale = len * sp->subm2m[15];

    sub_ap = *ap;
    sub_ap.a_rt_i = sp->rtip;
    sub_ap.a_hit = rt_submodel_a_hit;
    sub_ap.a_miss = rt_submodel_miss;
    sub_ap.a_user_ptr = &gs;
    sub_ap.a_purpose = "rt_submodel_shot";
    /* whole partitions only: an odd count would stop inside one */
    if (sub_ap.a_onehit & 1)
        sub_ap.a_onehit += sub_ap.a_onehit < 0 ? -1 : 1;
    if (ap->a_ray_length > 0.0)
        sub_ap.a_ray_length = ap->a_ray_length * gs.scale;
    cpu = ap->a_resource ? ap->a_resource->re_cpu : 0;
    sub_ap.a_resource = submodel_ray_resource(sp->rtip, cpu);
    KN_MAT4X3PNT(sub_ap.a_ray.r_pt, sp->m2subm, ap->a_ray.r_pt);
    KN_VSCALE(sub_ap.a_ray.r_dir, dir, 1.0 / len);
    return rt_shootray(&sub_ap) > 0 ? 1 : 0;
}

/* The normal n (nested) in the model: the inverse transpose of the
 * placement's 3x3, which is the transpose of m2subm's, made unit. */
static void submodel_ray_normal(vect_t out, const mat_t m2subm, const vect_t n)
{
    int j;

    for (j = 0; j < 3; j++)
        out[j] = m2subm[j] * n[0] + m2subm[4 + j] * n[1] + m2subm[8 + j] * n[2];
    kn_vec_unitize(out);
}

static void submodel_ray_ck_cos(const char *who, const char *field, const vect_t n,
                                const vect_t dir, const struct soltab *stp, int surfno)
{
    double c = fabs(KN_VDOT(n, dir));

    if (c <= SUBMODEL_RAY_COS_LIMIT)
        return;
    ku_log("%s cos=1+%g, %s surfno=%d\n", who, c - 1.0, submodel_ray_name(stp), surfno);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", field, n[0], n[1], n[2]);
}

/* The nested normal of a partition end, outward of the partition. */
static void submodel_ray_nested_normal(struct hit *h, struct soltab *stp, int flip,
                                       const struct application *ap)
{
    struct xray *rp = h->hit_rayp ? h->hit_rayp : (struct xray *)&ap->a_ray;

    RT_CK_SOLTAB(stp);
    if (stp->st_functab->ft_norm)
        stp->st_functab->ft_norm(h, stp, rp);
    if (flip)
        KN_VREVERSE(h->hit_normal, h->hit_normal);
}

/* One caller hit from a nested one at nested distance t. */
static void submodel_ray_place_hit(struct hit *out, const struct hit *in,
                                   const struct submodel_shot_state *gs)
{
    const struct xray *up_ray = &gs->up_ap->a_ray;
    double t = in->hit_dist / gs->scale;

    *out = *in;
    out->hit_magic = RT_HIT_MAGIC;
    out->hit_dist = t - gs->delta;
    out->hit_rayp = (struct xray *)up_ray;
    KN_VJOIN1(out->hit_point, up_ray->r_pt, t, up_ray->r_dir);
}

/* Surface parameters into the hit's private doubles. */
static void submodel_ray_uv(struct hit *out, struct hit *nested, struct soltab *stp,
                            struct application *ap, struct hit_uv *uv)
{
    if (!stp->st_functab->ft_uv)
        return;
    stp->st_functab->ft_uv(ap, stp, nested, uv);
    out->hit_vpriv[0] = uv->u;
    out->hit_vpriv[1] = uv->v;
    out->hit_vpriv[2] = uv->du > uv->dv ? uv->du : uv->dv;
}

/* The caller's segment of one nested partition. */
static void submodel_ray_partition(struct application *ap, const struct partition *pp,
                                   const struct submodel_shot_state *gs,
                                   const struct submodel_specific *sp)
{
    struct seg *up = rt_seg_take(gs->up_ap->a_resource);
    struct soltab *in_stp = pp->pt_inseg->seg_stp, *out_stp = pp->pt_outseg->seg_stp;
    struct hit h_in = *pp->pt_inhit, h_out = *pp->pt_outhit;
    struct hit_uv uv;

    submodel_ray_place_hit(&up->seg_in, &h_in, gs);
    submodel_ray_place_hit(&up->seg_out, &h_out, gs);
    up->seg_stp = gs->up_stp;
    KU_ASSERT(up->seg_in.hit_dist <= up->seg_out.hit_dist);

    submodel_ray_nested_normal(&h_in, in_stp, pp->pt_inflip, ap);
    submodel_ray_nested_normal(&h_out, out_stp, pp->pt_outflip, ap);
    submodel_ray_ck_cos("rt_submodel_a_hit()", "inseg->seg_in.hit_normal", h_in.hit_normal,
                        ap->a_ray.r_dir, in_stp, h_in.hit_surfno);
    submodel_ray_normal(up->seg_in.hit_normal, sp->m2subm, h_in.hit_normal);
    submodel_ray_ck_cos("rt_submodel_a_hit()", "up_segp->seg_in.hit_normal",
                        up->seg_in.hit_normal, gs->up_ap->a_ray.r_dir, in_stp, h_in.hit_surfno);
    submodel_ray_normal(up->seg_out.hit_normal, sp->m2subm, h_out.hit_normal);

    memset(&uv, 0, sizeof(uv));
    submodel_ray_uv(&up->seg_in, &h_in, in_stp, ap, &uv);
    submodel_ray_uv(&up->seg_out, &h_out, out_stp, ap, &uv);
    up->seg_in.hit_surfno = in_stp->st_bit;
    up->seg_out.hit_surfno = out_stp->st_bit;
    ku_list_insert(&gs->up_seghead->l, &up->l);
}

int rt_submodel_a_hit(struct application *ap, struct partition *PartHeadp, struct seg *segHeadp)
{
    const struct submodel_shot_state *gs;
    const struct submodel_specific *sp;
    struct partition *pp;
    int count = 0;

    (void)segHeadp;
    submodel_ray_ck_ap(ap);
    gs = (const struct submodel_shot_state *)ap->a_user_ptr;
    submodel_ray_ck_ap(gs->up_ap);
    RT_CK_PT_HD(PartHeadp);
    RT_CK_RTI(gs->up_ap->a_rt_i);
    RT_CK_SOLTAB(gs->up_stp);
    sp = (const struct submodel_specific *)gs->up_stp->st_specific;
    RT_CK_SUBMODEL_SPECIFIC(sp);
    if (gs->up_stp->st_regions.end > 0)
        RT_CK_REGION((const struct region *)gs->up_stp->st_regions.buffer[0]);

    for (pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw) {
        submodel_ray_partition(ap, pp, gs, sp);
        count++;
    }
    return count;
}

int rt_submodel_miss(struct application *ap)
{
    (void)ap;
    return 0;
}

void rt_submodel_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    double c;

    RT_CK_HIT(hitp);
    RT_CK_SOLTAB(stp);
    c = fabs(KN_VDOT(hitp->hit_normal, rp->r_dir));
    if (c > SUBMODEL_RAY_COS_LIMIT)
        ku_log("rt_submodel_norm() cos=1+%g, %s surfno=%d\n", c - 1.0, submodel_ray_name(stp),
               hitp->hit_surfno);
}

void rt_submodel_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                    struct hit_uv *uvp)
{
    (void)ap;
    (void)stp;
    if (!hitp || !uvp)
        return;
    uvp->u = hitp->hit_vpriv[0];
    uvp->v = hitp->hit_vpriv[1];
    uvp->du = uvp->dv = hitp->hit_vpriv[2];
}

void rt_submodel_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    (void)stp;
    if (!cvp || !hitp)
        return;
    cvp->c1 = cvp->c2 = 0.0;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
    ku_log("rt_submodel_curve() not implemented, need extra fields in 'struct hit'\n");
}
