/*
 * bot_segs.cpp: the in/out segments of a ray through a triangle mesh from
 * its sorted triangle hits, by mode: zero-length segments of a surface,
 * one plate-thick segment per hit of a plate, hits paired in order for an
 * unoriented solid, and entries paired with exits for an oriented solid
 * after the ambiguities of shared edges and vertices are repaired.
 *
 * Invariant: the hits are in a growable table (the resource's scratch or
 * a piece state's), so removing hits and appending the closing hit of an
 * odd solid never loses one; every segment comes from the application's
 * resource and lands at the tail of the caller's list.
 */
#include <math.h>
#include <string.h>

#include "ku/bitv.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/primitives/bot_ray.h"
#include "virer/rt_htbl.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* Name of the solid's object for messages. */
static const char *bot_segs_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* The normal of h: the triangle's tri_N, reversed for an in hit that
 * leaves (x > 0) or an out hit that enters (x < 0), so an in normal faces
 * the ray's start and an out normal faces along the ray. */
template <class TRI> static void bot_segs_normal(struct hit *h, int out)
{
    const TRI *tri = (const TRI *)h->hit_private;
    double s = 1.0;
    if ((!out && h->hit_vpriv[0] > 0) || (out && h->hit_vpriv[0] < 0))
        s = -1.0;
    for (int i = 0; i < 3; i++)
        h->hit_normal[i] = s * (double)tri->tri_N[i];
}

/* A segment from in to out through stp at the tail of seghead. */
template <class TRI>
static void bot_segs_add(struct seg *seghead, struct application *ap, struct soltab *stp,
                         const struct hit *in, const struct hit *out)
{
    struct seg *segp = rt_seg_take(ap ? ap->a_resource : NULL);
    segp->seg_in = *in;
    segp->seg_out = *out;
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    bot_segs_normal<TRI>(&segp->seg_in, 0);
    bot_segs_normal<TRI>(&segp->seg_out, 1);
    segp->seg_stp = stp;
    ku_list_insert(&seghead->l, &segp->l);
}

/* Remove hit k of the table. */
static void bot_segs_remove(struct rt_htbl *tbl, size_t k)
{
    memmove(&tbl->hits[k], &tbl->hits[k + 1], (tbl->end - k - 1) * sizeof(struct hit));
    tbl->end--;
}

/* Surface: one zero-length segment per hit; twice the hit count. */
template <class TRI>
static int bot_segs_surface(struct rt_htbl *tbl, struct soltab *stp, struct application *ap,
                            struct seg *seghead)
{
    for (size_t k = 0; k < tbl->end; k++)
        bot_segs_add<TRI>(seghead, ap, stp, &tbl->hits[k], &tbl->hits[k]);
    return (int)(2 * tbl->end);
}

/* Plate: every hit a segment of the plate's line-of-sight thickness,
 * appended to or centred on the hit; twice the hit count. */
template <class TRI>
static int bot_segs_plate(struct rt_htbl *tbl, struct soltab *stp, struct application *ap,
                          struct seg *seghead, const struct bot_specific *bs)
{
    for (size_t k = 0; k < tbl->end; k++) {
        const struct hit *h = &tbl->hits[k];
        int f = h->hit_surfno;
        double t = 0;
        if (bs->bot_thickness && f >= 0 && (size_t)f < bs->bot_nfaces) {
            t = bs->bot_thickness[f];
            if (bs->bot_mode == RT_BOT_PLATE)
                t = fabs(t / h->hit_vpriv[0]);
        }
        int app = bs->bot_facemode && f >= 0 && (uint64_t)f < bs->bot_facemode->nbits &&
                  KU_BITV_TEST(bs->bot_facemode, f);
        struct hit in = *h, out = *h;
        if (!app)
            in.hit_dist = h->hit_dist - 0.5 * t;
        out.hit_dist = in.hit_dist + t;
        bot_segs_add<TRI>(seghead, ap, stp, &in, &out);
    }
    return (int)(2 * tbl->end);
}

/* Unoriented solid: duplicates within tol dropped, hits paired in order;
 * the number of hits used. */
template <class TRI>
static int bot_segs_unoriented(struct rt_htbl *tbl, struct soltab *stp, struct xray *rp,
                               struct application *ap, struct seg *seghead, double tol)
{
    if (tbl->end == 1) {
        bot_segs_add<TRI>(seghead, ap, stp, &tbl->hits[0], &tbl->hits[0]);
        return 1;
    }
    int removed = 0;
    double kept_dist = 0;
    for (size_t i = 0; i + 1 < tbl->end;) {
        if (fabs(tbl->hits[i].hit_dist - tbl->hits[i + 1].hit_dist) < tol) {
            bot_segs_remove(tbl, i);
            kept_dist = tbl->hits[i].hit_dist;
            removed = 1;
            continue;
        }
        i++;
    }
    if (tbl->end == 1)
        return 0;
    if ((tbl->end & 1) && removed)
        for (size_t i = 0; i < tbl->end; i++)
            if (fabs(tbl->hits[i].hit_dist - kept_dist) < 1e-77) {
                bot_segs_remove(tbl, i);
                break;
            }
    size_t pairs = tbl->end / 2;
    for (size_t k = 0; k < pairs; k++)
        bot_segs_add<TRI>(seghead, ap, stp, &tbl->hits[2 * k], &tbl->hits[2 * k + 1]);
    if ((tbl->end & 1) && (rt_debug & RT_DEBUG_SHOOT)) {
        ku_log("rt_bot_unoriented_segs(%s): WARNING: odd number of hits (%zu), last hit ignored\n",
               bot_segs_name(stp), tbl->end);
        ku_log("\tray = -p %g %g %g -d %g %g %g\n", rp->r_pt[0], rp->r_pt[1], rp->r_pt[2],
               rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
    }
    return (int)(2 * pairs);
}

/* x of hit k: negative an entry, positive an exit. */
static inline double bot_segs_x(const struct rt_htbl *tbl, size_t k)
{
    return tbl->hits[k].hit_vpriv[0];
}

/* Reorder a balanced cluster [i, j) so entries sit at even and exits at
 * odd positions: 1 when it worked, 0 when a hit of the wrong sign stays
 * (the swaps and distances made so far are kept). */
static int bot_segs_alternate(struct rt_htbl *tbl, size_t i, size_t j)
{
    int swapped = 0, ok = 1;
    for (size_t k = i; k < j; k++) {
        int need_entry = (k % 2) == 0;
        double x = bot_segs_x(tbl, k);
        if (need_entry ? x < 0 : x > 0)
            continue;
        size_t l = k + 1;
        while (l < j && !(need_entry ? bot_segs_x(tbl, l) < 0 : bot_segs_x(tbl, l) > 0))
            l++;
        if (l < j) {
            struct hit tmp = tbl->hits[k];
            tbl->hits[k] = tbl->hits[l];
            tbl->hits[l] = tmp;
            swapped = 1;
        } else if (x != 0) {
            ok = 0;
            break;
        }
    }
    if (swapped)
        for (size_t k = i + 1; k < j; k++)
            tbl->hits[k].hit_dist = tbl->hits[i].hit_dist;
    return ok;
}

/* An unbalanced cluster [i, j): 1 when hits were removed and position i
 * must be examined again. */
static int bot_segs_unbalanced(struct rt_htbl *tbl, size_t i, size_t j)
{
    double p = i > 0 ? bot_segs_x(tbl, i - 1) : 1.0;
    size_t flip[2] = { 0, 0 };
    int flips = 0;
    for (size_t k = i; k < j && flips < 2; k++)
        if (bot_segs_x(tbl, k) * p < 0) {
            flip[flips++] = k;
            p = bot_segs_x(tbl, k);
        }
    if (flips == 2) {
        for (size_t k = j; k-- > i;)
            if (k != flip[0] && k != flip[1])
                bot_segs_remove(tbl, k);
        return 1;
    }
    int exits = 0;
    for (size_t k = i; k < j; k++)
        exits += bot_segs_x(tbl, k) > 0;
    if (exits == 0 || (size_t)exits == j - i) {
        for (size_t k = j; k-- > i + 1;)
            bot_segs_remove(tbl, k);
        return 1;
    }
    return 0;
}

/* Pass 1 of the oriented rules: clusters of hits within tol. */
static void bot_segs_clusters(struct rt_htbl *tbl, double tol)
{
    for (size_t i = 0; i + 1 < tbl->end;) {
        size_t j = i + 1;
        while (j < tbl->end && fabs(tbl->hits[j].hit_dist - tbl->hits[i].hit_dist) < tol)
            j++;
        size_t c = j - i;
        if (c == 2 && bot_segs_x(tbl, i) * bot_segs_x(tbl, i + 1) > 0) {
            bot_segs_remove(tbl, i);
            continue;
        }
        if (c > 2) {
            size_t exits = 0, entries = 0;
            for (size_t k = 0; k < j; k++) {
                if (bot_segs_x(tbl, k) > 0)
                    exits++;
                else
                    entries++;
            }
            int balanced = ((j & 1) == 0 && exits == entries) || ((j & 1) && exits + 1 == entries);
            if (balanced && bot_segs_alternate(tbl, i, j)) {
                i++;
                continue;
            }
            if (bot_segs_unbalanced(tbl, i, j))
                continue;
        }
        i++;
    }
}

/* The oriented rules up to the pairing: clusters repaired, runs of
 * entries and of exits shortened, leading exits and trailing entries
 * dropped; entries then sit at even and exits at odd positions. */
static void bot_segs_oriented_prune(struct rt_htbl *tbl, double tol)
{
    bot_segs_clusters(tbl, tol);
    for (size_t k = 1; k < tbl->end;) {
        if (bot_segs_x(tbl, k - 1) < 0 && bot_segs_x(tbl, k) < 0) {
            bot_segs_remove(tbl, k - 1); /* a run of entries keeps its last */
            continue;
        }
        if (bot_segs_x(tbl, k - 1) > 0 && bot_segs_x(tbl, k) > 0) {
            bot_segs_remove(tbl, k); /* a run of exits keeps its first */
            continue;
        }
        k++;
    }
    while (tbl->end > 0 && bot_segs_x(tbl, 0) > 0)
        bot_segs_remove(tbl, 0);
    while (tbl->end > 0 && bot_segs_x(tbl, tbl->end - 1) < 0)
        tbl->end--;
}

/* Oriented solid: the number of hits used (all that remain). */
template <class TRI>
static int bot_segs_oriented(struct rt_htbl *tbl, struct soltab *stp, struct application *ap,
                             struct seg *seghead, double tol)
{
    bot_segs_oriented_prune(tbl, tol);
    if (tbl->end & 1) {
        struct hit last = tbl->hits[tbl->end - 1];
        struct hit *h = rt_htbl_get(tbl);
        *h = last;
        h->hit_vpriv[0] = -last.hit_vpriv[0];
    }
    for (size_t k = 0; k + 1 < tbl->end; k += 2)
        bot_segs_add<TRI>(seghead, ap, stp, &tbl->hits[k], &tbl->hits[k + 1]);
    return (int)tbl->end;
}

/* The distance tolerance of the ray's instance, else of preparation. */
static double bot_segs_tol(const struct application *ap, const struct bot_specific *bs)
{
    return ap && ap->a_rt_i ? ap->a_rt_i->rti_tol.dist : bs->bot_dist;
}

/* The segment maker of one record precision. */
template <class TRI>
static int bot_segs_make(struct rt_htbl *tbl, struct soltab *stp, struct xray *rp,
                         struct application *ap, struct seg *seghead)
{
    const struct bot_specific *bs = (const struct bot_specific *)stp->st_specific;
    if (tbl->end == 0)
        return 0;
    switch (bs->bot_mode) {
    case RT_BOT_PLATE:
    case RT_BOT_PLATE_NOCOS:
        return bot_segs_plate<TRI>(tbl, stp, ap, seghead, bs);
    case RT_BOT_SURFACE:
        return bot_segs_surface<TRI>(tbl, stp, ap, seghead);
    case RT_BOT_SOLID:
        if (bs->bot_orientation == RT_BOT_UNORIENTED)
            return bot_segs_unoriented<TRI>(tbl, stp, rp, ap, seghead, bot_segs_tol(ap, bs));
        return bot_segs_oriented<TRI>(tbl, stp, ap, seghead, bot_segs_tol(ap, bs));
    default:
        ku_bomb("bot->bot_mode == RT_BOT_SOLID");
    }
    return 0;
}

int rt_bot_makesegs(struct rt_htbl *tbl, struct soltab *stp, struct xray *rp,
                    struct application *ap, struct seg *seghead)
{
    RT_CK_HTBL(tbl);
    RT_CK_SOLTAB(stp);
    if (!seghead)
        ku_bomb("(void *)(&(seghead->l)) != (void *)NULL");
    const struct bot_specific *bs = (const struct bot_specific *)stp->st_specific;
    if (!bs)
        ku_bomb("rt_bot_makesegs: solid not prepared");
    if (bs->bot_flags & RT_BOT_USE_FLOATS)
        return bot_segs_make<struct tri_specific_float>(tbl, stp, rp, ap, seghead);
    return bot_segs_make<struct tri_specific_double>(tbl, stp, rp, ap, seghead);
}

/* Whether the partition of pair (in, out) survives the boolean
 * evaluation's cut of partitions behind the ray's start: 1 yes, 0 no, -1
 * too close to tell (m: the rounding the shooter's distances may add). */
static int bot_segs_counts(double in, double out, double tol, double m)
{
    double diff = out - in;
    if (fabs(diff - tol) < m)
        return -1;
    double end = diff < tol ? in : out; /* a thin partition ends at its entry */
    if (fabs(end - tol) < m)
        return -1;
    return end >= tol;
}

/* rt_bot_first_segs for a surface: every hit a zero-length segment; the
 * first that the evaluation keeps, more than 2 tol from the hits on
 * either side (so no other weaves into its partition), is final once
 * every hit within 2 tol after it is known.  The segments before it go
 * too: the evaluation sees the same partitions up to it. */
template <class TRI>
static int bot_segs_first_surface(struct rt_htbl *tbl, struct soltab *stp,
                                  struct application *ap, struct seg *seghead, double tol,
                                  double complete, double shift, double *need)
{
    size_t n = tbl->end;
    double m = 1e-9 * (tol + 1.0);
    for (size_t k = 0; k < n; k++) {
        double d = tbl->hits[k].hit_dist;
        if (!(d + 2 * tol + m < complete)) {
            *need = d + 3 * tol;
            return 0;
        }
        /* a hit near another may weave into its partition */
        if ((k + 1 < n && tbl->hits[k + 1].hit_dist <= d + 2 * tol) ||
            (k > 0 && tbl->hits[k - 1].hit_dist >= d - 2 * tol))
            continue;
        if (bot_segs_counts(d, d, tol, m * (1 + fabs(d))) != 1)
            continue;
        for (size_t j = 0; j <= k; j++) {
            struct hit h = tbl->hits[j];
            h.hit_dist += shift;
            bot_segs_add<TRI>(seghead, ap, stp, &h, &h);
        }
        return (int)(2 * (k + 1));
    }
    return 0;
}

int rt_bot_first_segs(struct rt_htbl *tbl, struct soltab *stp, struct application *ap,
                      struct seg *seghead, double complete, double shift, double *need)
{
    const struct bot_specific *bs = (const struct bot_specific *)stp->st_specific;
    double tol = bot_segs_tol(ap, bs);
    size_t n = tbl->end;
    *need = INFINITY;
    if (n == 0)
        return 0;
    if (bs->bot_mode == RT_BOT_SURFACE)
        return (bs->bot_flags & RT_BOT_USE_FLOATS)
                   ? bot_segs_first_surface<struct tri_specific_float>(tbl, stp, ap, seghead, tol,
                                                                       complete, shift, need)
                   : bot_segs_first_surface<struct tri_specific_double>(
                         tbl, stp, ap, seghead, tol, complete, shift, need);
    /* A lone hit pairs with nothing: the rules below would drop it (or
     * leave one unpaired grazing hit) and decide nothing. */
    if (n < 2)
        return 0;
    /* the rules run on a copy after the hits, in the same table */
    while (tbl->blen < 2 * n + 1)
        rt_htbl_get(tbl);
    tbl->end = n;
    struct rt_htbl view;
    view.l.magic = RT_HTBL_MAGIC;
    view.l.forw = view.l.back = &view.l;
    view.hits = tbl->hits + n;
    view.end = n;
    view.blen = tbl->blen - n;
    memcpy(view.hits, tbl->hits, n * sizeof(struct hit));
    bot_segs_oriented_prune(&view, tol);
    double m = 1e-9 * (tol + 1.0);
    for (size_t k = 0; k + 1 < view.end; k += 2) {
        double in = view.hits[k].hit_dist, out = view.hits[k + 1].hit_dist;
        /* the pair is final once every hit within 2 tol after it is known */
        if (!(out + 2 * tol + m < complete)) {
            *need = out + 3 * tol;
            return 0;
        }
        /* and stays its own partition when the next entry is well apart */
        if (k + 2 < view.end && view.hits[k + 2].hit_dist <= out + 2 * tol)
            continue;
        if (bot_segs_counts(in, out, tol, m * (1 + fabs(in) + fabs(out))) != 1)
            continue;
        int floats = (bs->bot_flags & RT_BOT_USE_FLOATS) != 0;
        if (shift != 0)
            for (size_t j = 0; j <= k + 1; j++)
                view.hits[j].hit_dist += shift;
        for (size_t j = 0; j <= k; j += 2) {
            if (floats)
                bot_segs_add<struct tri_specific_float>(seghead, ap, stp, &view.hits[j],
                                                        &view.hits[j + 1]);
            else
                bot_segs_add<struct tri_specific_double>(seghead, ap, stp, &view.hits[j],
                                                         &view.hits[j + 1]);
        }
        return (int)(k + 2);
    }
    return 0;
}
