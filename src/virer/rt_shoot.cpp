/*
 * rt_shoot.cpp: the ray shooter: one application's ray walked through the
 * cells of a prepared instance, each listed solid shot once (solids with
 * pieces piece by piece), the segments woven into partitions, the region
 * trees evaluated over them and the result handed to a_hit or a_miss.
 * Spheres, most shots of a crowded cell, are shot in the loop itself
 * with the sphere's own arithmetic.
 *
 * Invariant: everything a ray uses comes from its resource and is back
 * there when rt_shootray returns: segments on re_seg, partitions on
 * re_parthead, bit vectors on re_solid_bitv, the region table on
 * re_region_ptbl.  Once the pools are warm a ray allocates nothing and
 * takes no lock; the instance is only read.
 */
#include "virer/rt_shoot.h"

#include <math.h>
#include <string.h>

#include "ku/bitv.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_pr_ray.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rt_walk.h"
#include "primitives/sph/sph_roots.h"
#include "rt_slab.h"
#include "rt_tree_internal.h"

/* The registration test names the table slot as this reads. */
#define KU_PTBL_GET(_tbl, _i) ((_tbl)->buffer[(_i)])

/* Trace bits that bracket every ray with its entry and exit lines. */
#define RT_SHOOT_TRACE_BITS                                                                        \
    (RT_DEBUG_ALLRAYS | RT_DEBUG_ALLHITS | RT_DEBUG_SHOOT | RT_DEBUG_BOOLWEAVE)

/* Room for the hits of a piece state before its table grows. */
#define RT_SHOOT_PIECE_HITS 8

/* The lists and scratch records of one ray. */
struct rt_shoot_ray {
    struct application *ap;
    struct rt_i *rtip;
    struct resource *resp;
    struct partition InitialPart; /* woven, not yet evaluated */
    struct partition FinalPart;   /* evaluated, handed to a_hit */
    struct seg waiting_segs;      /* shot, not yet woven */
    struct seg finished_segs;     /* woven (or dropped by the weave) */
    struct seg new_segs;          /* scratch list of one ft_shot */
    struct ku_bitv *solidbits;    /* solids shot (or pruned) on this ray */
    struct ku_bitv *backbits;     /* solids with pieces reaching far back */
    struct ku_ptbl *regiontbl;
    struct rt_shootray_status ss;
    const char *status;
    double last_bool_start;
    uint32_t debug; /* rt_debug as the ray started */
    /* The sphere row when its shots go inline (not traced, not switched
     * off), else null. */
    const struct rt_functab *sph_row;
};

/* A list head: only its links and its solid are read, and clearing the
 * whole record three times a ray was a tenth of the shooter's own time. */
static void rt_shoot_seg_list_init(struct seg *hd)
{
    ku_list_init(&hd->l);
    hd->seg_stp = NULL;
}

/* Every segment of the list back to the resource's free list. */
static void rt_shoot_free_segs(struct seg *hd, struct resource *resp)
{
    while (hd->l.forw != &hd->l) {
        struct ku_list *lp = hd->l.forw;
        ku_list_dequeue(lp);
        ku_list_append(&resp->re_seg, lp);
        resp->re_segs_freed++;
    }
}

/* The first free region table of the resource, or a new one. */
static struct ku_ptbl *rt_shoot_take_regiontbl(struct resource *resp)
{
    if (resp->re_region_ptbl.forw != &resp->re_region_ptbl) {
        struct ku_ptbl *tbl = (struct ku_ptbl *)resp->re_region_ptbl.forw;
        ku_list_dequeue(&tbl->l);
        tbl->l.magic = KU_PTBL_MAGIC;
        return tbl;
    }
    struct ku_ptbl *tbl = (struct ku_ptbl *)ku_calloc(1, sizeof(struct ku_ptbl), "struct ku_ptbl");
    ku_ptbl_init(tbl, 7, "rt_shootray() regionbits ptbl");
    return tbl;
}

/* The piece states of every solid with pieces, made on the resource's
 * first ray into an instance that has such solids. */
static void rt_shoot_piece_states(struct rt_i *rtip, struct resource *resp)
{
    if (!resp->re_pieces && rtip->rti_piece_solids > 0) {
        resp->re_pieces = (struct rt_piecestate *)ku_calloc(
            rtip->rti_piece_solids, sizeof(struct rt_piecestate), "re_pieces[]");
        for (uint64_t i = 0; i < rtip->nsolids; i++) {
            struct soltab *stp = rtip->rti_Solids[i];
            if (!stp || stp->st_npieces <= 1)
                continue;
            struct rt_piecestate *psp = &resp->re_pieces[stp->st_piece_state_index];
            psp->magic = RT_PIECESTATE_MAGIC;
            psp->ps_stp = stp;
            psp->ps_shot = ku_bitv_new((size_t)stp->st_npieces);
            psp->htab.l.magic = RT_HTBL_MAGIC;
            psp->htab.l.forw = psp->htab.l.back = &psp->htab.l;
            psp->htab.blen = RT_SHOOT_PIECE_HITS;
            psp->htab.hits =
                (struct hit *)ku_calloc(RT_SHOOT_PIECE_HITS, sizeof(struct hit), "psp->htab");
            psp->htab.end = 0;
            psp->ps_cell = NULL;
        }
    }
    if (resp->re_pieces_pending.l.magic != KU_PTBL_MAGIC)
        ku_ptbl_init(&resp->re_pieces_pending, 100, "re_pieces_pending");
    if (resp->re_pieces_pending.end != 0)
        ku_ptbl_reset(&resp->re_pieces_pending);
}

/* 0 when the direction cannot be shot (zero length or not finite); the
 * refusal is logged on the resource's first such ray only.  A direction
 * of another length is scaled to unit length when tracing. */
static int rt_shoot_check_dir(struct rt_shoot_ray *sr)
{
    struct application *ap = sr->ap;
    double *dir = ap->a_ray.r_dir;
    double s = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    double d = sr->rtip->rti_tol.dist;
    if (!isfinite(s) || (s > -d && s < d)) {
        if (sr->resp->re_bad_dirs++ == 0)
            ku_log("rt_shootray: %s dir vector (%g, %g, %g) x%d y%d lvl%d, ray not shot\n",
                   isfinite(s) ? "zero length" : "non-finite", dir[0], dir[1], dir[2], ap->a_x,
                   ap->a_y, ap->a_level);
        return 0;
    }
    if (rt_debug && !(s - 1 > -d && s - 1 < d)) {
        ku_log("rt_shootray: non-unit dir vect (x%d y%d lvl%d)\n", ap->a_x, ap->a_y, ap->a_level);
        double inv = 1.0 / sqrt(s);
        dir[0] *= inv;
        dir[1] *= inv;
        dir[2] *= inv;
    }
    return 1;
}

/* Inverse direction, its magnitude and the step signs; tiny components
 * become exactly 0 in the caller's ray. */
static void rt_shoot_inverse_dir(struct rt_shoot_ray *sr)
{
    struct rt_shootray_status *ss = &sr->ss;
    double *dir = sr->ap->a_ray.r_dir;
    for (int i = 0; i < 3; i++) {
        if (dir[i] < -1e-39) {
            /* Negation is exact, so one division gives both. */
            ss->inv_dir[i] = 1.0 / dir[i];
            ss->abs_inv_dir[i] = -ss->inv_dir[i];
            ss->step_sign[i] = -1;
        } else if (dir[i] > 1e-39) {
            ss->inv_dir[i] = ss->abs_inv_dir[i] = 1.0 / dir[i];
            ss->step_sign[i] = 1;
        } else {
            ss->inv_dir[i] = ss->abs_inv_dir[i] = INFINITY;
            dir[i] = 0;
            ss->step_sign[i] = 0;
        }
        sr->ap->a_inv_dir[i] = ss->inv_dir[i];
    }
}

/* The first cell of the walk, or null for none; sets *model_miss when
 * the ray misses the model and nothing unbounded is there to meet. */
static const union cutter *rt_shoot_start_walk(struct rt_shoot_ray *sr, int *model_miss)
{
    struct application *ap = sr->ap;
    struct rt_i *rtip = sr->rtip;
    struct rt_shootray_status *ss = &sr->ss;

    ss->odist_corr = ss->obox_start = ss->obox_end = -99;
    ss->old_status = NULL;
    ss->walk_stacked = 0;
    ss->walk_sp = 0;
    ss->box_num = 0;
    ss->lastcut = NULL;
    ss->dist_corr = 0;
    ss->newray = ap->a_ray;
    for (int i = 0; i < 3; i++) {
        ss->walk_min[i] = rtip->rti_model_min[i];
        ss->walk_max[i] = rtip->rti_model_max[i];
    }
    sr->last_bool_start = -2;
    *model_miss = 0;

    if (!rt_slab_test(&ap->a_ray, ss->inv_dir, rtip->rti_model_min, rtip->rti_model_max) ||
        ap->a_ray.r_max < 0) {
        const struct boxnode *inf = &rtip->rti_infinite_box.bn;
        if (inf->box_count == 0 && inf->box_piece_count == 0) {
            *model_miss = 1;
            return NULL;
        }
        ss->model_start = 0;
        ss->model_end = INFINITY;
        ss->box_start = -2;
        ss->box_end = INFINITY;
        ss->curcut = ss->lastcell = &rtip->rti_infinite_box;
        ss->lastcut = &rtip->rti_infinite_box;
        return &rtip->rti_infinite_box;
    }
    ss->model_start = ss->box_start = ap->a_ray.r_min;
    ss->model_end = ss->box_end = ap->a_ray.r_max;
    if (ss->box_start < -2) {
        if (rtip->rti_piece_solids > 0) {
            sr->backbits = rt_take_solid_bitv(rtip->nsolids, sr->resp);
            ss->box_start = rt_backing_distance(ss, sr->backbits);
        } else {
            ss->box_start = -2;
        }
    }
    ss->curcut = ss->lastcell = &rtip->rti_cut_root;
    /* A finished partition is walked with one descent and a stack; the
     * point-by-point walk stays for partitions still being split and for
     * the walk's trace lines. */
    if (rtip->rti_cut_linked && !(rt_debug & RT_DEBUG_ADVANCE))
        rt_walk_stack_start(ss, &rtip->rti_cut_root);
    return rt_advance_to_next_cell(ss);
}

/* Step 14: the piece lists of a cell, last to first. */
static void rt_shoot_cell_pieces(struct rt_shoot_ray *sr, const union cutter *cutp)
{
    struct application *ap = sr->ap;
    struct resource *resp = sr->resp;
    struct rt_shootray_status *ss = &sr->ss;
    const int trace = (rt_debug & RT_DEBUG_SHOOT) != 0;

    for (size_t k = cutp->bn.box_piece_count; k-- > 0;) {
        struct rt_piecelist *plp = &cutp->bn.box_piecelists[k];
        struct soltab *stp = plp->stp;
        struct rt_piecestate *psp = &resp->re_pieces[stp->st_piece_state_index];
        int had_hits;
        if (sr->backbits && ss->box_end < -2 && !KU_BITV_TEST(sr->backbits, stp->st_bit))
            continue;
        if (psp->ps_ray == resp->re_rays_shot) {
            if (KU_BITV_TEST(sr->solidbits, stp->st_bit)) {
                resp->re_dup_skips++;
                continue;
            }
            had_hits = psp->htab.end > 0;
        } else {
            ku_bitv_clear(psp->ps_shot);
            psp->ps_ray = resp->re_rays_shot;
            psp->htab.end = 0;
            if (!rt_slab_test(&ss->newray, ss->inv_dir, stp->st_min, stp->st_max)) {
                if (trace)
                    ku_log("rpp miss %s (all pieces)\n", stp->st_dp->d_namep);
                resp->re_box_prunes++;
                KU_BITV_SET(sr->solidbits, stp->st_bit);
                continue;
            }
            psp->ps_mindist = ss->newray.r_min + ss->dist_corr;
            psp->ps_maxdist = ss->newray.r_max + ss->dist_corr;
            if (trace)
                ku_log("%s mindist=%g, maxdist=%g\n", stp->st_dp->d_namep, psp->ps_mindist,
                       psp->ps_maxdist);
            had_hits = 0;
        }
        resp->re_piece_shots++;
        psp->ps_cell = cutp;
        int nhit = stp->st_functab->ft_piece_shot
                       ? stp->st_functab->ft_piece_shot(psp, plp, ss->dist_corr, &ss->newray, ap,
                                                        &sr->waiting_segs)
                       : 0;
        if (nhit > 0)
            resp->re_piece_hits++;
        else
            resp->re_piece_misses++;
        if (trace)
            ku_log("shooting %s pieces, nhit=%d\n", stp->st_dp->d_namep, nhit);
        if (ss->box_end > psp->ps_maxdist && psp->htab.end > 0) {
            if (trace)
                ku_log("shooting %s pieces complete, making segs\n", stp->st_dp->d_namep);
            if (stp->st_functab->ft_piece_hitsegs)
                stp->st_functab->ft_piece_hitsegs(psp, &sr->waiting_segs, ap);
            psp->htab.end = 0;
            KU_BITV_SET(sr->solidbits, stp->st_bit);
            if (had_hits)
                ku_ptbl_rm(&resp->re_pieces_pending, psp);
        } else if (!had_hits) {
            ku_ptbl_ins_unique(&resp->re_pieces_pending, psp);
        }
    }
}

/* Segments of one ft_shot to the waiting list, in distances of the
 * caller's ray. */
static void rt_shoot_take_segs(struct rt_shoot_ray *sr)
{
    double dist_corr = sr->ss.dist_corr;
    while (sr->new_segs.l.forw != &sr->new_segs.l) {
        struct seg *segp = (struct seg *)sr->new_segs.l.forw;
        ku_list_dequeue(&segp->l);
        segp->seg_in.hit_dist += dist_corr;
        segp->seg_out.hit_dist += dist_corr;
        segp->seg_in.hit_rayp = segp->seg_out.hit_rayp = &sr->ap->a_ray;
        ku_list_insert(&sr->waiting_segs.l, &segp->l);
    }
}

int rt_shoot_inline_sph = 1;

/* Step 15: the whole solids of a cell, last to first. */
static void rt_shoot_cell_solids(struct rt_shoot_ray *sr, const union cutter *cutp)
{
    struct application *ap = sr->ap;
    struct resource *resp = sr->resp;
    struct rt_shootray_status *ss = &sr->ss;
    const int trace = (sr->debug & RT_DEBUG_SHOOT) != 0;
    struct soltab *const *solids = cutp->bn.box_solids;
    /* In locals: a store to a bit may alias anything the loop reads
     * through memory. */
    struct ku_bitv *const solidbits = sr->solidbits;
    const struct rt_functab *const sph_row = sr->sph_row;

    for (size_t k = cutp->bn.box_count; k-- > 0;) {
        struct soltab *stp = solids[k];
        if (KU_BITV_TEST(solidbits, stp->st_bit)) {
            resp->re_dup_skips++;
            continue;
        }
        KU_BITV_SET(solidbits, stp->st_bit);
        const struct rt_functab *ft = stp->st_functab;
        /* The sphere row uses no bounding-box test. */
        if (ft == sph_row) {
            /* The sphere's own shot, its miss answered without a call:
             * most listed spheres of a crowded cell are missed. */
            double in, out;
            resp->re_solid_shots++;
            if (!rt_sph_roots((const struct sph_specific *)stp->st_specific, &ss->newray, &in,
                              &out)) {
                resp->re_solid_misses++;
                continue;
            }
            rt_sph_hit_seg(stp, ap, &sr->new_segs, in, out);
            rt_shoot_take_segs(sr);
            resp->re_solid_hits++;
            continue;
        }
        if (ft->ft_use_rpp) {
            if (!rt_slab_test(&ss->newray, ss->inv_dir, stp->st_min, stp->st_max)) {
                if (trace)
                    ku_log("rpp miss %s\n", stp->st_dp->d_namep);
                resp->re_box_prunes++;
                continue;
            }
            if (ss->dist_corr + ss->newray.r_max < -2) {
                if (trace)
                    ku_log("rpp skip %s, dist_corr=%g, r_max=%g\n", stp->st_dp->d_namep,
                           ss->dist_corr, ss->newray.r_max);
                resp->re_box_prunes++;
                continue;
            }
        }
        if (trace)
            ku_log("shooting %s\n", stp->st_dp->d_namep);
        resp->re_solid_shots++;
        if (ft->ft_shot && ft->ft_shot(stp, &ss->newray, ap, &sr->new_segs) > 0) {
            rt_shoot_take_segs(sr);
            resp->re_solid_hits++;
        } else {
            resp->re_solid_misses++;
            /* A slot that reports a miss keeps no segment of the pool. */
            rt_shoot_free_segs(&sr->new_segs, resp);
        }
    }
}

/* Step 17 in first-hit mode: weave what the cell gave and evaluate up to
 * the nearest distance still uncertain.  1 when enough is final. */
static int rt_shoot_eval_cell(struct rt_shoot_ray *sr, double *pending_hit)
{
    struct application *ap = sr->ap;
    struct resource *resp = sr->resp;
    rt_boolweave(&sr->finished_segs, &sr->waiting_segs, &sr->InitialPart, ap);
    for (int64_t i = resp->re_pieces_pending.end - 1; i >= 0; i--) {
        struct rt_piecestate *psp = (struct rt_piecestate *)resp->re_pieces_pending.buffer[i];
        double dist = psp->ps_mindist;
        KU_ASSERT(dist < INFINITY);
        if (dist < *pending_hit) {
            *pending_hit = dist;
            if (rt_debug & RT_DEBUG_SHOOT)
                ku_log("pending_hit lowered to %g by %s\n", dist, psp->ps_stp->st_dp->d_namep);
        }
    }
    if (*pending_hit > sr->ss.box_end)
        *pending_hit = sr->ss.box_end;
    if (rt_boolfinal(&sr->InitialPart, &sr->FinalPart, sr->last_bool_start, *pending_hit,
                     sr->regiontbl, ap, sr->solidbits) > 0)
        return 1;
    sr->last_bool_start = *pending_hit;
    return 0;
}

static void rt_shoot_trace_waiting(const struct seg *hd)
{
    ku_log("Waiting segs:\n");
    for (const struct ku_list *lp = hd->l.forw; lp != &hd->l; lp = lp->forw)
        rt_pr_seg((const struct seg *)lp);
}

/* Steps 13 to 18: walk the cells.  1 when first-hit evaluation found
 * enough and the ray goes straight to delivery. */
static int rt_shoot_walk(struct rt_shoot_ray *sr, const union cutter *cutp)
{
    struct application *ap = sr->ap;
    struct rt_shootray_status *ss = &sr->ss;
    struct resource *resp = sr->resp;
    const uint32_t debug = sr->debug;

    while (cutp) {
        if (debug & RT_DEBUG_SHOOT) {
            ku_log("BOX #%d interval is %g..%g\n", ss->box_num, ss->box_start, ss->box_end);
            rt_print_cut(cutp, 0);
        }
        if (cutp->bn.box_count == 0 && cutp->bn.box_piece_count == 0) {
            resp->re_empty_cells++;
            ss->box_start = ss->box_end;
            cutp = rt_advance_to_next_cell(ss);
            continue;
        }
        double pending_hit = ss->box_end;
        if (cutp->bn.box_piece_count > 0)
            rt_shoot_cell_pieces(sr, cutp);
        if (cutp->bn.box_count > 0 && ss->box_end >= -2)
            rt_shoot_cell_solids(sr, cutp);
        if (debug & RT_DEBUG_ADVANCE)
            rt_plot_walk_cell(cutp, ss, &sr->waiting_segs, sr->rtip);
        if (sr->waiting_segs.l.forw != &sr->waiting_segs.l) {
            if (debug & RT_DEBUG_SHOOT)
                rt_shoot_trace_waiting(&sr->waiting_segs);
            if (ap->a_onehit != 0 && rt_shoot_eval_cell(sr, &pending_hit))
                return 1;
        }
        if (ap->a_ray_length > 0 && ss->box_end >= ap->a_ray_length &&
            pending_hit > ap->a_ray_length)
            break;
        ss->box_start = ss->box_end;
        cutp = rt_advance_to_next_cell(ss);
    }
    return 0;
}

/* Step 19: pending piece hits become segments; the rest is woven. */
static void rt_shoot_after_walk(struct rt_shoot_ray *sr)
{
    struct resource *resp = sr->resp;
    if (rt_debug & RT_DEBUG_ADVANCE)
        ku_log("rt_shootray: ray has left known space\n");
    for (int64_t i = 0; i < resp->re_pieces_pending.end; i++) {
        struct rt_piecestate *psp = (struct rt_piecestate *)resp->re_pieces_pending.buffer[i];
        if (psp->htab.end > 0 && psp->ps_stp->st_functab->ft_piece_hitsegs)
            psp->ps_stp->st_functab->ft_piece_hitsegs(psp, &sr->waiting_segs, sr->ap);
        psp->htab.end = 0;
    }
    if (resp->re_pieces_pending.end != 0)
        ku_ptbl_reset(&resp->re_pieces_pending);
    if (sr->waiting_segs.l.forw != &sr->waiting_segs.l)
        rt_boolweave(&sr->finished_segs, &sr->waiting_segs, &sr->InitialPart, sr->ap);
}

static int rt_shoot_miss(struct application *ap)
{
    return ap->a_miss ? ap->a_miss(ap) : 0;
}

/* Steps 20 to 22: final evaluation and delivery. */
static void rt_shoot_deliver(struct rt_shoot_ray *sr, int onehit_done)
{
    struct application *ap = sr->ap;
    struct resource *resp = sr->resp;
    if (!onehit_done) {
        if (sr->finished_segs.l.forw == &sr->finished_segs.l) {
            ap->a_return = rt_shoot_miss(ap);
            sr->status = "MISS primitives";
            return;
        }
        rt_boolfinal(&sr->InitialPart, &sr->FinalPart, -2, INFINITY, sr->regiontbl, ap,
                     sr->solidbits);
        if (sr->FinalPart.pt_forw == &sr->FinalPart) {
            ap->a_return = rt_shoot_miss(ap);
            rt_pt_give_back_list(&sr->InitialPart, resp);
            rt_shoot_free_segs(&sr->finished_segs, resp);
            sr->status = "MISS bool";
            return;
        }
    }
    if (rt_debug & RT_DEBUG_SHOOT)
        rt_pr_partitions(sr->rtip, &sr->FinalPart, "a_hit()");
    rt_pt_give_back_list(&sr->InitialPart, resp);
    if (rt_debug & RT_DEBUG_ALLHITS)
        rt_pr_partitions(sr->rtip, &sr->FinalPart, "Partition list passed to a_hit() routine");
    if (ap->a_hit) {
        ap->a_return = ap->a_hit(ap, &sr->FinalPart, &sr->finished_segs);
        sr->status = "HIT";
    } else {
        ap->a_return = 0;
        sr->status = "MISS (unexpected)";
    }
    rt_shoot_free_segs(&sr->finished_segs, resp);
    rt_pt_give_back_list(&sr->FinalPart, resp);
}

/* Step 23: scratch records back to the resource. */
static void rt_shoot_cleanup(struct rt_shoot_ray *sr)
{
    struct resource *resp = sr->resp;
    if (sr->solidbits)
        ku_list_append(&resp->re_solid_bitv, &sr->solidbits->l);
    if (sr->backbits)
        ku_list_append(&resp->re_solid_bitv, &sr->backbits->l);
    if (sr->regiontbl)
        ku_list_append(&resp->re_region_ptbl, &sr->regiontbl->l);
    if (resp->re_pieces_pending.l.magic == KU_PTBL_MAGIC && resp->re_pieces_pending.end != 0) {
        for (int64_t i = 0; i < resp->re_pieces_pending.end; i++)
            ((struct rt_piecestate *)resp->re_pieces_pending.buffer[i])->htab.end = 0;
        ku_ptbl_reset(&resp->re_pieces_pending);
    }
}

/* Steps 1 and 2: record checks and the resource. */
static struct resource *rt_shoot_records(struct application *ap)
{
    if (ap->a_guard1 || ap->a_guard2)
        ku_bomb("corrupt application struct");
    if (ap->a_magic == 0)
        ap->a_magic = RT_AP_MAGIC;
    else
        RT_CK_APPLICATION(ap);
    if (ap->a_ray.magic == 0)
        ap->a_ray.magic = RT_RAY_MAGIC;
    else
        RT_CK_RAY(&ap->a_ray);
    if (!ap->a_resource) {
        ap->a_resource = &rt_uniresource;
        if (rt_debug)
            ku_log("rt_shootray:  defaulting a_resource to &rt_uniresource\n");
        if (rt_uniresource.re_magic == 0)
            rt_init_resource(&rt_uniresource, 0, ap->a_rt_i);
    }
    RT_CK_RTI(ap->a_rt_i);
    RT_CK_RESOURCE(ap->a_resource);
    return ap->a_resource;
}

int rt_shootray(struct application *ap)
{
    struct rt_shoot_ray sr;
    struct resource *resp = rt_shoot_records(ap);
    struct rt_i *rtip = ap->a_rt_i;
    const int bracket = (rt_debug & RT_SHOOT_TRACE_BITS) != 0;

    if (bracket) {
        ku_log_indent_delta(2);
        ku_log("\n**********shootray cpu=%d  %d, %d lvl=%d a_onehit=%d (%s)\n", resp->re_cpu,
               ap->a_x, ap->a_y, ap->a_level, ap->a_onehit, ap->a_purpose ? ap->a_purpose : "?");
        ku_log("Pnt (%.20G, %.20G, %.20G)\nDir (%.20G, %.20G, %.20G)\n", ap->a_ray.r_pt[0],
               ap->a_ray.r_pt[1], ap->a_ray.r_pt[2], ap->a_ray.r_dir[0], ap->a_ray.r_dir[1],
               ap->a_ray.r_dir[2]);
    }
    /* Other threads may be preparing it right now: an acquire load, and
     * a preparation that runs once however many shooters find it needed. */
    if (__atomic_load_n(&rtip->rti_needprep, __ATOMIC_ACQUIRE))
        rt_prep_once(rtip);

    sr.ap = ap;
    sr.rtip = rtip;
    sr.resp = resp;
    sr.ss.ap = ap;
    sr.ss.resp = resp;
    sr.status = "?";
    sr.backbits = NULL;
    sr.debug = rt_debug;
    sr.sph_row = (sr.debug & RT_DEBUG_SHOOT) || !rt_shoot_inline_sph ? NULL : &OBJ[ID_SPH];
    rt_pt_list_init(&sr.InitialPart);
    rt_pt_list_init(&sr.FinalPart);
    rt_shoot_seg_list_init(&sr.waiting_segs);
    rt_shoot_seg_list_init(&sr.finished_segs);
    rt_shoot_seg_list_init(&sr.new_segs);
    ap->a_part_list = &sr.FinalPart;
    ap->a_seg_list = &sr.finished_segs;

    if (resp->re_parthead.magic != KU_LIST_HEAD_MAGIC) {
        ku_log("rt_shootray() resp=%p uninitialized, fixing it\n", (void *)resp);
        rt_init_resource(resp, resp->re_cpu, rtip);
    }
    if (resp != &rt_uniresource)
        KU_ASSERT(KU_PTBL_GET(&rtip->rti_resources, resp->re_cpu) != NULL);

    sr.solidbits = rt_take_solid_bitv(rtip->nsolids, resp);
    sr.regiontbl = rt_shoot_take_regiontbl(resp);
    rt_shoot_piece_states(rtip, resp);

    if (!rt_shoot_check_dir(&sr)) {
        ap->a_return = rt_shoot_miss(ap);
        sr.status = "MISS bad direction";
    } else {
        resp->re_rays_shot++;
        rt_shoot_inverse_dir(&sr);
        int model_miss;
        const union cutter *cutp = rt_shoot_start_walk(&sr, &model_miss);
        if (model_miss) {
            resp->re_model_misses++;
            ap->a_return = rt_shoot_miss(ap);
            sr.status = "MISS model";
        } else {
            int done = rt_shoot_walk(&sr, cutp);
            if (!done)
                rt_shoot_after_walk(&sr);
            rt_shoot_deliver(&sr, done);
        }
    }
    rt_shoot_cleanup(&sr);

    if (bracket) {
        ku_log_indent_delta(-2);
        ku_log("----------shootray cpu=%d  %d, %d lvl=%d (%s) %s ret=%d\n", resp->re_cpu, ap->a_x,
               ap->a_y, ap->a_level, ap->a_purpose ? ap->a_purpose : "?", sr.status, ap->a_return);
    }
    return ap->a_return;
}
