/*
 * nmg_ray.cpp: the non-manifold primitive's ray slots: preparation, the
 * shot over the ray/non-manifold intersector, normal, curvature, surface
 * parameters, release and print.
 *
 * Invariant: the prepared model is only read by shots.  Each thread keeps
 * one element table (one slot per structure index) that a shot grows to
 * the model's maxindex and hands back with every slot it wrote cleared,
 * so no shot zero-fills maxindex pointers and no two threads share one.
 * A shot left through a fatal error leaves its thread's table marked busy;
 * the next shot on that thread zero-fills it once.
 */
#include "virer/primitives/nmg_ray.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/nmg_row.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_pr.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_rt.h"
#include "voziva/nurb_util.h"

/* Used when preparation has no ray-trace instance to take one from. */
static const struct kn_tol nmg_ray_default_tol = { KN_TOL_MAGIC, 0.0005, 2.5e-07, 1e-06,
                                                   0.999999 };

/* The calling thread's element table; released at thread exit. */
struct nmg_ray_thread {
    struct nmg_hitmiss **table;
    int32_t cap;
    int busy; /* a shot is running, or one left through a fatal error */
    ~nmg_ray_thread()
    {
        rt_nmg_thread_release();
    }
};

static thread_local struct nmg_ray_thread nmg_ray_tls;

void rt_nmg_thread_release(void)
{
    if (nmg_ray_tls.table)
        ku_free(nmg_ray_tls.table, "nmg geom hit list");
    nmg_ray_tls.table = NULL;
    nmg_ray_tls.cap = 0;
    nmg_ray_tls.busy = 0;
    nmg_hitmiss_free_thread();
}

int rt_nmg_thread_table_clear(void)
{
    for (int32_t i = 0; i < nmg_ray_tls.cap; i++)
        if (nmg_ray_tls.table[i])
            return 0;
    return 1;
}

/* The thread's table with at least n null slots, marked busy. */
static struct nmg_hitmiss **nmg_ray_table(int32_t n)
{
    struct nmg_ray_thread *t = &nmg_ray_tls;
    if (t->busy && t->table)
        memset(t->table, 0, (size_t)t->cap * sizeof(*t->table));
    if (t->cap < n) {
        t->table = (struct nmg_hitmiss **)ku_realloc(t->table, (size_t)n * sizeof(*t->table),
                                                     "nmg geom hit list");
        memset(t->table + t->cap, 0, (size_t)(n - t->cap) * sizeof(*t->table));
        t->cap = n;
    }
    t->busy = 1;
    return t->table;
}

/* 0 when every NURBS face of m passes the surface check the ray routines
 * rely on; a model read from a file may hold surfaces the reader keeps
 * (2-coordinate points) that no shot can evaluate. */
static int nmg_ray_surfaces_ok(const struct model *m)
{
    const struct nmgregion *r;
    const struct shell *s;
    const struct faceuse *fu;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        {
            KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
            {
                const struct face *f = fu->f_p;
                if (f && f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC &&
                    nmg_nurb_snurb_check(f->g.snurb_p, "rt_nmg_prep") != 0)
                    return -1;
            }
        }
    }
    return 0;
}

int rt_nmg_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    struct model *m = (struct model *)ip->idb_ptr;
    NMG_CK_MODEL(m);
    const struct kn_tol *tol = &nmg_ray_default_tol;
    if (rtip) {
        RT_CK_RTI(rtip);
        tol = &rtip->rti_tol;
    }
    if (rt_nmg_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0)
        return 1;
    for (int k = 0; k < 3; k++)
        if (!(stp->st_min[k] <= stp->st_max[k])) /* no region: an empty box */
            return 1;
    if (nmg_ray_surfaces_ok(m) != 0)
        return 1;
    vect_t half;
    KN_VADD2(stp->st_center, stp->st_min, stp->st_max);
    KN_VSCALE(stp->st_center, stp->st_center, 0.5);
    KN_VSUB2(half, stp->st_max, stp->st_min);
    KN_VSCALE(half, half, 0.5);
    stp->st_aradius = stp->st_bradius = KN_MAGNITUDE(half);
    struct nmg_specific *ns =
        (struct nmg_specific *)ku_calloc(1, sizeof(*ns), "struct nmg_specific (KU_GET)");
    ns->nmg_smagic = NMG_SPEC_START_MAGIC;
    ns->nmg_emagic = NMG_SPEC_END_MAGIC;
    ns->nmg_tol = *tol;
    ns->nmg_model = m;
    ip->idb_ptr = NULL;
    if (m->manifolds) /* a table of an earlier shape of the model */
        nmg_free(m->manifolds, "nmg manifolds");
    m->manifolds = NULL;
    ns->nmg_manifolds = nmg_manifolds(m);
    m->manifolds = ns->nmg_manifolds;
    stp->st_specific = ns;
    return 0;
}

/* The prepared state of stp; fatal when either magic is damaged. */
static struct nmg_specific *nmg_ray_state(const struct soltab *stp)
{
    struct nmg_specific *ns = (struct nmg_specific *)stp->st_specific;
    if (!ns || ns->nmg_smagic != NMG_SPEC_START_MAGIC)
        ku_bomb("start of NMG st_specific structure corrupted\n");
    if (ns->nmg_emagic != NMG_SPEC_END_MAGIC)
        ku_bomb("end of NMG st_specific structure corrupted\n");
    return ns;
}

/* The inverse direction; a near-zero component of the ray becomes 0. */
static void nmg_ray_inverse(vect_t inv, struct xray *rp)
{
    for (int i = 0; i < 3; i++) {
        if (rp->r_dir[i] > -1e-77 && rp->r_dir[i] < 1e-77) {
            inv[i] = INFINITY;
            rp->r_dir[i] = 0.0;
        } else {
            inv[i] = 1.0 / rp->r_dir[i];
        }
    }
}

static void nmg_ray_fill(struct ray_data *rd, struct nmg_specific *ns, struct xray *rp,
                         struct application *ap, struct seg *seghead, struct soltab *stp,
                         const struct kn_tol *tol)
{
    rd->magic = NMG_RAY_DATA_MAGIC;
    rd->rd_model = ns->nmg_model;
    rd->rd_manifolds = ns->nmg_manifolds;
    nmg_ray_inverse(rd->rd_inv_dir, rp);
    rd->rd_ray = rp;
    rd->rd_ap = ap;
    rd->rd_seghead = seghead;
    rd->rd_solid = stp;
    rd->rd_tol = tol;
    rd->rd_table = nmg_ray_table(ns->nmg_model->maxindex);
    ku_list_init(&rd->rd_hit);
    ku_list_init(&rd->rd_miss);
    ku_list_init(&rd->rd_table_only);
    KN_VSETALL(rd->plane_pt, 0.0);
    rd->rd_plane_dist = 0.0;
    rd->rd_subhit = 0;
    rd->rd_classifying = 0;
    rd->rd_trouble = 0;
    rd->rd_faces = NULL;
}

int rt_nmg_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                struct seg *seghead)
{
    struct nmg_specific *ns = nmg_ray_state(stp);
    const struct kn_tol *tol = ap && ap->a_rt_i ? &ap->a_rt_i->rti_tol : &ns->nmg_tol;
    if (nmg_debug & NMG_DEBUG_RT_SHOT) {
        ku_log("rt_nmg_shot()\n\t");
        rt_pr_tol(tol);
    }
    struct ray_data rd;
    nmg_ray_fill(&rd, ns, rp, ap, seghead, stp, tol);
    nmg_isect_ray_model(&rd, rt_vlfree());
    int n = nmg_ray_segs(&rd, rt_vlfree());
    nmg_ray_tls.busy = 0;
    return n;
}

void rt_nmg_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    if (!hitp || !rp)
        return;
    if (stp)
        RT_CK_SOLTAB(stp);
    RT_CK_RAY(rp);
    RT_CK_HIT(hitp);
    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
}

void rt_nmg_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    (void)stp;
    if (!cvp || !hitp)
        return;
    RT_CK_HIT(hitp);
    cvp->c1 = cvp->c2 = 0.0;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_nmg_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    (void)uvp;
    if (ap)
        RT_CK_APPLICATION(ap);
    if (stp)
        RT_CK_SOLTAB(stp);
    if (hitp)
        RT_CK_HIT(hitp);
}

void rt_nmg_free(struct soltab *stp)
{
    RT_CK_SOLTAB(stp);
    struct nmg_specific *ns = (struct nmg_specific *)stp->st_specific;
    if (!ns)
        return;
    nmg_km(ns->nmg_model); /* the manifold table goes with it */
    ns->nmg_smagic = 0;
    ku_free(ns, "struct nmg_specific (KU_PUT)");
    stp->st_specific = NULL;
}

void rt_nmg_print(const struct soltab *stp)
{
    const struct nmg_specific *ns = nmg_ray_state(stp);
    NMG_CK_MODEL(ns->nmg_model);
    nmg_pr_m(ns->nmg_model);
}
