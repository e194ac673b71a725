/*
 * bot_shot.cpp: ray intersection of a prepared triangle mesh: the shot
 * over the whole face list or through the engine (front to back, stopping
 * at the first partition, when that is all the boolean evaluation will
 * use), the shot of the pieces of one space-partition cell with the
 * segments made once when the solid's hits are complete, and the normal,
 * curvature and uv slots.
 *
 * Invariant: the shots only read the prepared state; hits go to growable
 * tables owned by the calling thread (the resource's scratch table or the
 * piece state's table), so no hit is ever dropped and nothing is
 * allocated per ray once the tables have grown to the largest ray.
 */
#include <math.h>

#include <algorithm>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/primitives/bot/bot_engine.h"
#include "virer/primitives/bot/bot_tri.h"
#include "virer/primitives/bot_ray.h"
#include "virer/rt_cut.h"
#include "virer/rt_htbl.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"

struct rt_htbl *bot_tri_scratch(struct resource *resp)
{
    if (!resp)
        resp = &rt_uniresource;
    if (!resp->re_shot_hits) {
        resp->re_shot_hits =
            (struct rt_htbl *)ku_calloc(1, sizeof(struct rt_htbl), "re_shot_hits");
        rt_htbl_init(resp->re_shot_hits, 64, "re_shot_hits hits");
    }
    resp->re_shot_hits->end = 0;
    return resp->re_shot_hits;
}

/* Sort hits by distance, equal distances by face number, so that every
 * path hands the segment maker the same order whatever order it found
 * the hits in. */
static void bot_shot_sort(struct hit *h, size_t n)
{
    std::sort(h, h + n, [](const struct hit &a, const struct hit &b) {
        return a.hit_dist < b.hit_dist || (a.hit_dist == b.hit_dist && a.hit_surfno < b.hit_surfno);
    });
}

/* Every triangle of the face list against the ray, into tbl. */
template <class TRI, class V>
static void bot_shot_list(const struct bot_specific *bs, const struct bot_tri_ray *r,
                          struct xray *rayp, struct rt_htbl *tbl)
{
    const V *verts = (const V *)bs->bot_vertices;
    struct hit h;
    for (const TRI *tri = (const TRI *)bs->bot_facelist; tri; tri = tri->tri_forw)
        if (bot_tri_shoot(r, tri, verts, bs->bot_toler, bs->bot_los, 0.0, rayp, &h))
            *rt_htbl_get(tbl) = h;
}

/* Whether the boolean evaluation of ap's ray ends at the first
 * partition of stp that it keeps, so that a shot may stop once that one
 * is known: an oriented solid or a surface (an unoriented solid pairs
 * its hits by their count along the whole line), the only solid of the
 * instance, alone in its region, the only region; a request for one
 * partition (one or two hits, not counting an air region's when
 * negative) with booleans. */
static int bot_shot_first_only(const struct soltab *stp, const struct bot_specific *bs,
                               const struct application *ap)
{
    int solid = bs->bot_mode == RT_BOT_SOLID && bs->bot_orientation != RT_BOT_UNORIENTED;
    if (!solid && bs->bot_mode != RT_BOT_SURFACE)
        return 0;
    if (ap->a_onehit == 0 || ap->a_onehit > 2 || ap->a_onehit < -2 || ap->a_no_booleans)
        return 0;
    const struct rt_i *rtip = ap->a_rt_i;
    if (!rtip || rtip->nsolids != 1 || rtip->nregions != 1 || !rtip->Regions)
        return 0;
    const struct region *regp = rtip->Regions[0];
    if (!regp || (ap->a_onehit < 0 && regp->reg_aircode != 0))
        return 0;
    const union tree *tp = regp->reg_treetop;
    return tp && tp->tr_op == OP_SOLID && tp->tr_a.tu_stp == stp;
}

/* What the front-to-back walk's decision needs. */
struct bot_shot_first {
    struct soltab *stp;
    struct application *ap;
    struct seg *seghead;
    double shift; /* from the caller's start to the shot ray's */
    int used;     /* hits the segments use, once decided */
};

/* The walk's decision: the segments when the known hits decide them. */
static int bot_shot_decide(void *ctx, struct rt_htbl *tbl, double complete, double *need)
{
    struct bot_shot_first *f = (struct bot_shot_first *)ctx;
    bot_shot_sort(tbl->hits, tbl->end);
    f->used = rt_bot_first_segs(tbl, f->stp, f->ap, f->seghead, complete, f->shift, need);
    return f->used > 0;
}

/* The engine's shot.  The walk starts where the caller's ray does when
 * the shot ray runs the same way, as the pieces do, so that the engine
 * and the pieces make the same hits and break the same ties; distances
 * are then moved to the shot ray's start once they are sorted. */
static int bot_shot_engine(struct soltab *stp, const struct bot_specific *bs, struct xray *rp,
                           struct application *ap, struct seg *seghead, struct rt_htbl *tbl)
{
    const struct bot_engine *e = (const struct bot_engine *)bs->tie;
    const double *o = rp->r_pt;
    double shift = 0;
    if (KN_VEQUAL(ap->a_ray.r_dir, rp->r_dir)) {
        vect_t off;
        KN_VSUB2(off, rp->r_pt, ap->a_ray.r_pt);
        o = ap->a_ray.r_pt;
        shift = -KN_VDOT(off, ap->a_ray.r_dir);
    }
    struct bot_tri_ray r;
    bot_tri_ray_init(&r, o, rp->r_dir);
    if (o == ap->a_ray.r_pt && bot_shot_first_only(stp, bs, ap)) {
        struct bot_shot_first f = { stp, ap, seghead, shift, 0 };
        if (bot_engine_shoot_first(e, bs, &r, &ap->a_ray, tbl, bot_shot_decide, &f))
            return f.used;
    } else {
        bot_engine_shoot(e, bs, &r, &ap->a_ray, tbl);
    }
    if (tbl->end == 0)
        return 0;
    bot_shot_sort(tbl->hits, tbl->end);
    if (shift != 0)
        for (size_t k = 0; k < tbl->end; k++)
            tbl->hits[k].hit_dist += shift;
    return rt_bot_makesegs(tbl, stp, rp, ap, seghead);
}

int rt_bot_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    if (!stp || !ap || !seghead || !rp)
        return 0;
    const struct bot_specific *bs = (const struct bot_specific *)stp->st_specific;
    if (!bs)
        return 0;
    struct rt_htbl *tbl = bot_tri_scratch(ap->a_resource);
    if (bs->tie)
        return bot_shot_engine(stp, bs, rp, ap, seghead, tbl);
    struct bot_tri_ray r;
    bot_tri_ray_init(&r, rp->r_pt, rp->r_dir);
    if (bs->bot_flags & RT_BOT_USE_FLOATS)
        bot_shot_list<struct tri_specific_float, float>(bs, &r, &ap->a_ray, tbl);
    else
        bot_shot_list<struct tri_specific_double, double>(bs, &r, &ap->a_ray, tbl);
    if (tbl->end == 0)
        return 0;
    bot_shot_sort(tbl->hits, tbl->end);
    return rt_bot_makesegs(tbl, stp, rp, ap, seghead);
}

/* The triangles of the listed pieces not yet shot on this ray, into the
 * piece state's table: the number of hits added. */
template <class TRI, class V>
static int bot_shot_pieces(struct rt_piecestate *psp, const struct rt_piecelist *plp,
                           const struct bot_tri_ray *r, double corr, struct xray *rayp,
                           struct resource *resp)
{
    const struct soltab *stp = psp->ps_stp;
    const struct bot_specific *bs = (const struct bot_specific *)stp->st_specific;
    const V *verts = (const V *)bs->bot_vertices;
    const int trace = (rt_debug & RT_DEBUG_SHOOT) != 0;
    size_t start = psp->htab.end;
    if (trace)
        ku_log("In rt_bot_piece_shot(), looking at %zu pieces\n", plp->npieces);
    for (size_t i = plp->npieces; i-- > 0;) {
        long p = plp->pieces[i];
        if (KU_BITV_TEST(psp->ps_shot, p)) {
            if (trace)
                ku_log("%s piece %ld already shot\n", stp->st_dp->d_namep, p);
            resp->re_dup_skips++; /* a repeated visit */
            continue;
        }
        KU_BITV_SET(psp->ps_shot, p);
        if (trace)
            ku_log("%s piece %ld ...\n", stp->st_dp->d_namep, p);
        size_t lo = (size_t)p * bs->bot_tri_per_piece;
        size_t hi = lo + bs->bot_tri_per_piece;
        if (hi > bs->bot_ntri)
            hi = bs->bot_ntri;
        struct hit h;
        for (size_t k = lo; k < hi; k++) {
            const TRI *tri = (const TRI *)bs->bot_facearray[k];
            if (!bot_tri_shoot(r, tri, verts, bs->bot_toler, bs->bot_los, corr, rayp, &h))
                continue;
            *rt_htbl_get(&psp->htab) = h;
            if (trace)
                ku_log("%s piece %ld surfno %d ... HIT %g\n", stp->st_dp->d_namep, p,
                       tri->tri_surfno, h.hit_dist);
        }
    }
    return (int)(psp->htab.end - start);
}

int rt_bot_piece_shot(struct rt_piecestate *psp, struct rt_piecelist *plp, double dist_corr,
                      struct xray *rp, struct application *ap, struct seg *seghead)
{
    (void)seghead;
    RT_CK_PIECESTATE(psp);
    RT_CK_PIECELIST(plp);
    RT_CK_HTBL(&psp->htab);
    const struct bot_specific *bs = (const struct bot_specific *)psp->ps_stp->st_specific;
    if (!bs || !bs->bot_facearray)
        return 0;
    /* Every cell shoots from the caller's own start when its ray runs the
     * same way, so triangles met in different cells see one ray and stay
     * watertight across piece borders. */
    const double *o = rp->r_pt;
    double corr = dist_corr;
    struct xray *rayp = rp;
    if (ap) {
        rayp = &ap->a_ray;
        if (KN_VEQUAL(ap->a_ray.r_dir, rp->r_dir)) {
            o = ap->a_ray.r_pt;
            corr = 0;
        }
    }
    struct bot_tri_ray r;
    bot_tri_ray_init(&r, o, rp->r_dir);
    struct resource *resp = ap && ap->a_resource ? ap->a_resource : &rt_uniresource;
    if (bs->bot_flags & RT_BOT_USE_FLOATS)
        return bot_shot_pieces<struct tri_specific_float, float>(psp, plp, &r, corr, rayp, resp);
    return bot_shot_pieces<struct tri_specific_double, double>(psp, plp, &r, corr, rayp, resp);
}

void rt_bot_piece_hitsegs(struct rt_piecestate *psp, struct seg *seghead, struct application *ap)
{
    RT_CK_PIECESTATE(psp);
    RT_CK_APPLICATION(ap);
    RT_CK_HTBL(&psp->htab);
    if (psp->htab.end == 0)
        return;
    bot_shot_sort(psp->htab.hits, psp->htab.end);
    rt_bot_makesegs(&psp->htab, psp->ps_stp, &ap->a_ray, ap, seghead);
}

/* v made unit by the face builder's rule. */
static void bot_shot_unit(double v[3])
{
    double sq = KN_MAGSQ(v);
    if (fabs(sq - 1.0) < 1.1920928955078125e-7)
        return;
    double len = sqrt(sq);
    if (len < 2.220446049250313e-16) {
        KN_VSETALL(v, 0);
        return;
    }
    KN_VSCALE(v, v, 1.0 / len);
}

/* The interpolated vertex normal of the hit's triangle into n: 1, or 0
 * when the triangle has none. */
template <class TRI>
static int bot_shot_vertex_normal(const struct hit *hitp, double scale, double n[3])
{
    const TRI *tri = (const TRI *)hitp->hit_private;
    if (!tri || !tri->tri_normals)
        return 0;
    double u = fmin(fmax(hitp->hit_vpriv[1], 0.0), 1.0);
    double v = fmin(fmax(hitp->hit_vpriv[2], 0.0), 1.0);
    double w = fmax(0.0, 1.0 - u - v);
    for (int i = 0; i < 3; i++)
        n[i] = scale * (w * (double)tri->tri_normals[i] + u * (double)tri->tri_normals[3 + i] +
                        v * (double)tri->tri_normals[6 + i]);
    return 1;
}

void rt_bot_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    RT_CK_HIT(hitp);
    RT_CK_SOLTAB(stp);
    RT_CK_RAY(rp);
    const struct bot_specific *bs = (const struct bot_specific *)stp->st_specific;
    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if ((bs->bot_flags & (RT_BOT_HAS_NORMALS | RT_BOT_USE_NORMALS)) !=
        (RT_BOT_HAS_NORMALS | RT_BOT_USE_NORMALS))
        return;
    double n[3], o[3];
    int have = (bs->bot_flags & RT_BOT_USE_FLOATS)
                   ? bot_shot_vertex_normal<struct tri_specific_float>(hitp, 1.0 / 127.0, n)
                   : bot_shot_vertex_normal<struct tri_specific_double>(hitp, 1.0, n);
    if (!have)
        return;
    KN_VMOVE(o, hitp->hit_normal);
    bot_shot_unit(n);
    if (RT_BOT_IS_PLATE(bs->bot_mode) && KN_VDOT(n, o) < 0)
        KN_VREVERSE(n, n);
    double od = KN_VDOT(o, rp->r_dir), nd = KN_VDOT(n, rp->r_dir);
    if ((od < 0 && nd > 0) || (od > 0 && nd < 0)) {
        double c[3];
        KN_VCROSS(c, rp->r_dir, n);
        KN_VCROSS(n, c, rp->r_dir);
        bot_shot_unit(n);
    }
    KN_VMOVE(hitp->hit_normal, n);
}

void rt_bot_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    RT_CK_HIT(hitp);
    RT_CK_SOLTAB(stp);
    cvp->c1 = cvp->c2 = 0;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_bot_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    RT_CK_APPLICATION(ap);
    RT_CK_SOLTAB(stp);
    RT_CK_HIT(hitp);
    (void)uvp;
}
