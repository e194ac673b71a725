/*
 * rt_weave.cpp: weaving a ray's new segments into its sorted list of
 * partitions, splitting partitions where segments begin or end inside
 * them, and the separate path for segments of zero thickness.
 *
 * Invariant: after each segment is woven the list is in increasing
 * distance, every partition's entry is not beyond its exit, and every
 * segment covering a partition is listed in its pt_seglist.  Distances
 * within the instance's distance tolerance of each other count as equal;
 * fusing moves hit distances in place, so neighbours share exact values.
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_pr_ray.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* segp as the only entry of tbl, emptied by rt_pt_take: in place when
 * the table has slots and its insertions are not traced, which is what
 * ku_ptbl_ins would do at four times the cost. */
static inline void rt_weave_first_seg(struct ku_ptbl *tbl, struct seg *segp)
{
    // The table's end and slot count decide between the two paths, so rt_pt_take must have emptied
    // the table; a table with no slots yet falls through to ku_ptbl_ins.
    if (tbl->end == 0 && tbl->blen > 0 && !(ku_debug & KU_DEBUG_PTBL)) {
        tbl->buffer[0] = segp;
        tbl->end = 1;
        return;
    }
    ku_ptbl_ins(tbl, segp);
}

/* A partition covering exactly segp: entry seg_in, exit seg_out. */
static struct partition *rt_weave_pt_for_seg(struct seg *segp, struct resource *resp)
{
    // The new partition points at the hits inside segp instead of copying them, so segp must
    // outlive it, and a later change to either hit distance moves the partition's boundary as
    // well. Callers that need a different entry or exit overwrite those fields afterwards.
    struct partition *pp = rt_pt_take(resp);
    pp->pt_inseg = segp;
    pp->pt_inhit = &segp->seg_in;
    pp->pt_outseg = segp;
    pp->pt_outhit = &segp->seg_out;
    pp->pt_regionp = NULL;
    pp->pt_inflip = 0;
    pp->pt_outflip = 0;
    pp->pt_overlap_reg = NULL;
    pp->pt_unclaimed_segs = 0;
    rt_weave_first_seg(&pp->pt_seglist, segp);
    return pp;
}

/* A partition starting as a copy of src (its segments too, no overlap
 * list); the same segments keep src's verdict of no claimant. */
static struct partition *rt_weave_pt_copy(const struct partition *src, struct resource *resp)
{
    // The copy shares src's hits, so two partitions over the same span exist until the caller
    // moves one boundary of each; both splits in rt_weave_seg do so at once.
    struct partition *pp = rt_pt_take(resp);
    pp->pt_inseg = src->pt_inseg;
    pp->pt_inhit = src->pt_inhit;
    pp->pt_outseg = src->pt_outseg;
    pp->pt_outhit = src->pt_outhit;
    pp->pt_regionp = src->pt_regionp;
    pp->pt_inflip = src->pt_inflip;
    pp->pt_outflip = src->pt_outflip;
    pp->pt_overlap_reg = NULL;
    pp->pt_unclaimed_segs = src->pt_unclaimed_segs;
    ku_ptbl_cat(&pp->pt_seglist, &src->pt_seglist);
    return pp;
}

// For trace messages only; a segment without a solid, directory entry or name prints as a question
// mark.
static const char *rt_weave_solid_name(const struct seg *segp)
{
    const struct soltab *stp = segp->seg_stp;
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "?";
}

static const char *rt_weave_type_name(const struct seg *segp)
{
    const struct soltab *stp = segp->seg_stp;
    return (stp && stp->st_functab) ? stp->st_functab->ft_name : "?";
}

static void rt_weave_trace_input(const struct seg *segp)
{
    // The ray of the entry hit serves for both printed points.
    const struct xray *rp = segp->seg_in.hit_rayp;
    ku_log("************ Input segment:\n");
    rt_pr_hit(" In", &segp->seg_in);
    rt_pr_hit("Out", &segp->seg_out);
    ku_log(" IPoint (%.6f, %.6f, %.6f)\n", rp->r_pt[0] + segp->seg_in.hit_dist * rp->r_dir[0],
           rp->r_pt[1] + segp->seg_in.hit_dist * rp->r_dir[1],
           rp->r_pt[2] + segp->seg_in.hit_dist * rp->r_dir[2]);
    ku_log(" OPoint (%.6f, %.6f, %.6f)\n", rp->r_pt[0] + segp->seg_out.hit_dist * rp->r_dir[0],
           rp->r_pt[1] + segp->seg_out.hit_dist * rp->r_dir[1],
           rp->r_pt[2] + segp->seg_out.hit_dist * rp->r_dir[2]);
    ku_log("***********\n");
}

/* Record checks of a segment taken for weaving. */
static void rt_weave_check(struct seg *segp, const struct rt_i *rtip)
{
    // Runs before the segment changes lists or any distance is used, so a corrupt record stops the
    // weave while the partitions are still untouched by it.
    KU_CK_MAGIC(segp, RT_SEG_MAGIC, "struct seg");
    KU_CK_MAGIC(&segp->seg_in, RT_HIT_MAGIC, "struct hit");
    KU_CK_MAGIC(&segp->seg_out, RT_HIT_MAGIC, "struct hit");
    KU_CK_MAGIC(segp->seg_in.hit_rayp, RT_RAY_MAGIC, "struct xray");
    KU_CK_MAGIC(segp->seg_out.hit_rayp, RT_RAY_MAGIC, "struct xray");
    // The sign is tested first because a negative bit would turn into a huge value in the unsigned
    // comparison. Valid bits run from 0 to nsolids - 1.
    if (segp->seg_stp->st_bit < 0 || (uint64_t)segp->seg_stp->st_bit >= rtip->nsolids)
        ku_bomb("rt_boolweave: st_bit");
}

/* Snap distances near the start to it; 0 when the segment is dropped
 * (far behind the start, defective or inside-out). */
static int rt_weave_snap_and_test(struct seg *segp, double tol)
{
    // Each end is snapped on its own, and the bounds are strict. With a tolerance of 0.005, a
    // segment from -0.003 to 0.004 becomes 0 to 0 and is then treated as having zero thickness.
    if (segp->seg_in.hit_dist > -tol && segp->seg_in.hit_dist < tol)
        segp->seg_in.hit_dist = 0;
    if (segp->seg_out.hit_dist > -tol && segp->seg_out.hit_dist < tol)
        segp->seg_out.hit_dist = 0;
    // Only the exit counts here: a segment from -20 to 5 stays, and so does one that ends at -3,
    // while one that ends at -12 is dropped.
    if (segp->seg_out.hit_dist < -10.0)
        return 0;
    /* Written as the negations so that a distance that is not a number
     * fails; infinite distances pass.  The distances first: the solid's
     * radius sits on a line of its record the shot did not read. */
    if (!(segp->seg_in.hit_dist >= -INFINITY && segp->seg_out.hit_dist <= INFINITY) &&
        segp->seg_stp->st_aradius < INFINITY) {
        if (rt_debug & RT_DEBUG_BOOLWEAVE)
            ku_log("rt_boolweave:  Defective %s segment %s (%.18e, %.18e) %d, %d\n",
                   rt_weave_type_name(segp), rt_weave_solid_name(segp), segp->seg_in.hit_dist,
                   segp->seg_out.hit_dist, segp->seg_in.hit_surfno, segp->seg_out.hit_surfno);
        return 0;
    }
    // Equal distances pass, so zero thickness is not an error. This test also drops a distance
    // that is not a number on a solid of infinite radius, which the test above lets through.
    if (!(segp->seg_in.hit_dist <= segp->seg_out.hit_dist)) {
        if (rt_debug & RT_DEBUG_BOOLWEAVE)
            ku_log("rt_boolweave:  Inside-out %s segment %s (%.18e, %.18e) %d, %d\n",
                   rt_weave_type_name(segp), rt_weave_solid_name(segp), segp->seg_in.hit_dist,
                   segp->seg_out.hit_dist, segp->seg_in.hit_surfno, segp->seg_out.hit_surfno);
        return 0;
    }
    return 1;
}

/* No booleans: partitions overlap freely, ordered by entry distance. */
static void rt_weave_nobool(struct seg *segp, struct partition *PartHdp, struct resource *resp)
{
    // The search stops at the first partition with a strictly greater entry, so segments with
    // equal entries keep their order of arrival. When none is greater, pp ends up as the list
    // head, and inserting before the head appends.
    struct partition *pp;
    for (pp = PartHdp->pt_forw; pp != PartHdp; pp = pp->pt_forw) {
        if (pp->pt_inhit->hit_dist > segp->seg_in.hit_dist)
            break;
    }
    if (rt_debug & RT_DEBUG_BOOLWEAVE)
        ku_log(pp != PartHdp ? "Insert nobool seg before next pt\n"
                             : "Append nobool seg at end of list\n");
    rt_pt_insert(pp, rt_weave_pt_for_seg(segp, resp));
}

/*
 * The general case (step 10 and 11): walk the partitions carrying the
 * remaining start of the segment (lasthit, lastseg, lastflip), splitting
 * partitions at the segment's ends and adding the segment to those it
 * covers.
 */
static void rt_weave_seg(struct seg *segp, struct partition *PartHdp, struct resource *resp,
                         double tol)
{
    // Until the walk passes a partition, the remaining start is the segment's own entry;
    // afterwards it is the exit hit of the last partition covered. Each pass either skips pp, or
    // brings the remaining start level with pp's start and then compares the ends.
    const int trace = (rt_debug & RT_DEBUG_BOOLWEAVE) != 0;
    struct hit *lasthit = &segp->seg_in;
    struct seg *lastseg = segp;
    char lastflip = 0;
    struct partition *pp, *newpp;

    for (pp = PartHdp->pt_forw; pp != PartHdp; pp = pp->pt_forw) {
        if (trace) {
            ku_log("At start of loop:\n");
            ku_log("\tremaining input segment: (%.12e - %.12e)\n", lasthit->hit_dist,
                   segp->seg_out.hit_dist);
            ku_log("\tcurrent partition: (%.12e - %.12e)\n", pp->pt_inhit->hit_dist,
                   pp->pt_outhit->hit_dist);
        }
        double d_end = lasthit->hit_dist - pp->pt_outhit->hit_dist;
        if (d_end > tol) {
            if (trace)
                ku_log("seg start beyond partition end, skipping.  (%g, %g)\n", lasthit->hit_dist,
                       pp->pt_outhit->hit_dist);
            continue;
        }
        double d_start = lasthit->hit_dist - pp->pt_inhit->hit_dist;
        // The start lies at pp's end, and pp is thicker than the tolerance before it. With a
        // tolerance of 0.005, partition 1 to 5 and a start at 4.998 give d_end = -0.002 and
        // d_start = 3.998, so the start becomes 5 and the walk moves on. Without the d_start
        // condition, a partition thinner than the tolerance would be passed by here instead of
        // matched by its start below.
        if (d_end > -tol && d_start > tol) {
            if (trace)
                ku_log("seg start fused to partition end, diff=%g\n", d_end);
            // This writes through the shared hit, so any partition already bounded by it moves too
            // and neighbours keep one exact value.
            lasthit->hit_dist = pp->pt_outhit->hit_dist;
            continue;
        }
        if (d_start > -tol && d_start < tol) {
            double own = segp->seg_in.hit_dist - pp->pt_inhit->hit_dist;
            // The partition is widened to the segment's slightly earlier start, for example from 5
            // to 4.998, but only if the previous partition ends by then; otherwise the two would
            // overlap.
            if ((pp->pt_back == PartHdp ||
                 pp->pt_back->pt_outhit->hit_dist <= segp->seg_in.hit_dist) &&
                own > -tol && own < 0) {
                if (trace)
                    ku_log("changing partition start point to segment start point\n");
                pp->pt_inseg = segp;
                pp->pt_inhit = &segp->seg_in;
                pp->pt_inflip = 0;
            }
        } else if (d_start <= -tol) {
            if (trace)
                ku_log("seg between 2 partitions\n");
            // The gap before pp is covered by this segment alone, so the new partition lists only
            // segp. Its entry is the remaining start, and its exit stays at seg_out unless the
            // segment reaches into pp.
            newpp = rt_weave_pt_for_seg(segp, resp);
            newpp->pt_inseg = lastseg;
            newpp->pt_inhit = lasthit;
            newpp->pt_inflip = lastflip;
            double e = segp->seg_out.hit_dist - pp->pt_inhit->hit_dist;
            if (e < -tol) {
                rt_pt_insert(pp, newpp);
                return;
            }
            if (e >= tol) {
                if (trace)
                    ku_log("insert seg before p start, ends after p ends.  "
                           "Making new partition for initial portion.\n");
                // The segment runs on into pp, so the new partition ends on pp's entry hit, marked
                // as flipped because it now serves as an exit. Control then falls through to the
                // comparison of ends with pp.
                newpp->pt_outseg = pp->pt_inseg;
                newpp->pt_outhit = pp->pt_inhit;
                newpp->pt_outflip = 1;
                rt_pt_insert(pp, newpp);
                lastseg = pp->pt_inseg;
                lasthit = pp->pt_inhit;
                lastflip = 1;
            } else {
                if (trace)
                    ku_log("seg ends at partition start, fuse\n");
                // The new partition's exit points at seg_out, so moving the distance here also
                // closes the gap to pp exactly.
                segp->seg_out.hit_dist = pp->pt_inhit->hit_dist;
                rt_pt_insert(pp, newpp);
                return;
            }
        } else {
            if (trace)
                ku_log("seg starts within p. Split p at seg start, advance. (diff = %g)\n",
                       d_start);
            // The copy becomes the part before the segment and pp keeps the rest. Copying before
            // segp is added to pp's list keeps segp out of the part it does not cover. For
            // partition 2 to 8 and segment 4 to 6, this gives 2 to 4 and 4 to 8; the code for a
            // shorter segment then cuts the latter into 4 to 6, which lists segp, and 6 to 8,
            // which does not.
            newpp = rt_weave_pt_copy(pp, resp);
            newpp->pt_outseg = segp;
            newpp->pt_outhit = &segp->seg_in;
            newpp->pt_outflip = 1;
            rt_pt_insert(pp, newpp);
            pp->pt_inseg = segp;
            pp->pt_inhit = &segp->seg_in;
            pp->pt_inflip = 0;
        }

        /* The remaining start now coincides with pp's start. */
        if (trace)
            ku_log("equal_start\n");
        // Positive when the segment outlasts pp, negative when it ends inside pp; within the
        // tolerance the ends count as equal.
        double x = segp->seg_out.hit_dist - pp->pt_outhit->hit_dist;
        if (x > tol) {
            if (trace)
                ku_log("seg spans partition and extends beyond it\n");
            ku_ptbl_ins_unique(&pp->pt_seglist, segp);
            // The rest of the segment begins on pp's exit hit, which is flipped because it will
            // serve as an entry if a new partition has to start there.
            lastseg = pp->pt_outseg;
            lasthit = pp->pt_outhit;
            lastflip = 1;
            continue;
        }
        if (x <= -tol) {
            if (trace)
                ku_log("start together, seg shorter than partition\n");
            // Only the copy, which becomes the front part, gets segp. The tail left in pp starts
            // on segp's exit hit, so a partition's pt_inseg need not be in its pt_seglist.
            newpp = rt_weave_pt_copy(pp, resp);
            ku_ptbl_ins_unique(&newpp->pt_seglist, segp);
            newpp->pt_outseg = segp;
            newpp->pt_outhit = &segp->seg_out;
            newpp->pt_outflip = 0;
            rt_pt_insert(pp, newpp);
            pp->pt_inseg = segp;
            pp->pt_inhit = &segp->seg_out;
            pp->pt_inflip = 1;
            return;
        }
        if (trace)
            ku_log("same start&end\n");
        // Both ends match, so pp keeps its exit and only gains the segment.
        ku_ptbl_ins_unique(&pp->pt_seglist, segp);
        return;
    }

    if (trace)
        ku_log("seg extends beyond partition end\n");
    // The walk ran off the list, so what is left lies behind the last partition. For partition 1
    // to 5 and segment 3 to 9, the list is 1 to 3, 3 to 5 and this new 5 to 9, which enters on the
    // old partition's exit hit.
    newpp = rt_weave_pt_for_seg(segp, resp);
    newpp->pt_inseg = lastseg;
    newpp->pt_inhit = lasthit;
    newpp->pt_inflip = lastflip;
    rt_pt_insert(PartHdp, newpp);
}

// A segment of zero thickness never splits a partition and is never added to an existing one's
// list: if it touches or lies inside a partition it is left out, and otherwise it gets a partition
// of its own. The list must not be empty, which rt_boolweave ensures by handling the first segment
// itself.
void bool_weave0seg(struct seg *segp, struct partition *PartHdp, struct application *ap)
{
    const int trace = (rt_debug & RT_DEBUG_BOOLWEAVE) != 0;
    struct resource *resp = ap->a_resource;
    double tol = ap->a_rt_i->rti_tol.dist;
    struct partition *pp;

    if (PartHdp->pt_forw == PartHdp)
        ku_bomb("bool_weave0seg() with empty partition list\n");
    if (trace)
        ku_log("bool_weave0seg:  Zero thickness seg: %s (%.18e, %.18e) %d, %d\n",
               rt_weave_solid_name(segp), segp->seg_in.hit_dist, segp->seg_out.hit_dist,
               segp->seg_in.hit_surfno, segp->seg_out.hit_surfno);

    double in = segp->seg_in.hit_dist, out = segp->seg_out.hit_dist;
    if (out < PartHdp->pt_forw->pt_inhit->hit_dist) {
        if (trace)
            ku_log("0-len segment ends before start of first partition.\n");
        rt_pt_insert(PartHdp->pt_forw, rt_weave_pt_for_seg(segp, resp));
        return;
    }
    // The loop ends at the first partition that starts beyond the segment, or at the head; either
    // way pp is the place to insert before, which keeps the list in order.
    for (pp = PartHdp->pt_forw; pp != PartHdp && pp->pt_inhit->hit_dist <= out; pp = pp->pt_forw) {
        double pin = pp->pt_inhit->hit_dist, pout = pp->pt_outhit->hit_dist;
        if (fabs(in - pin) < tol || fabs(out - pin) < tol) {
            if (trace)
                ku_log("0-len segment ends right at start of existing partition.\n");
            return;
        }
        if (fabs(in - pout) < tol || fabs(out - pout) < tol) {
            if (trace)
                ku_log("0-len segment ends right at end of existing partition.\n");
            return;
        }
        // The two tests above catch contact with a boundary within the tolerance; this one catches
        // the interior, such as a segment at 5 in partition 2 to 8.
        if (pin <= in && out <= pout) {
            if (trace)
                ku_log("0-len segment in the middle of existing partition.\n");
            return;
        }
    }
    if (trace)
        ku_log("0-len segment after existing partition, but before next partition.\n");
    rt_pt_insert(pp, rt_weave_pt_for_seg(segp, resp));
}

// Empties in_hd one segment at a time and weaves each into PartHdp. The order of the tests
// matters: dropped segments leave first, then the empty list is handled, because the later cases
// look at existing partitions.
void rt_boolweave(struct seg *out_hd, struct seg *in_hd, struct partition *PartHdp,
                  struct application *ap)
{
    const int trace = (rt_debug & RT_DEBUG_BOOLWEAVE) != 0;
    struct rt_i *rtip = ap->a_rt_i;
    struct resource *resp = ap->a_resource;
    double tol = rtip->rti_tol.dist;

    RT_CK_PT_HD(PartHdp);
    if (trace) {
        ku_log("In rt_boolweave, tol_dist = %g\n", tol);
        rt_pr_partitions(rtip, PartHdp, "-----------------BOOL_WEAVE");
    }
    while (in_hd->l.forw != &in_hd->l) {
        struct seg *segp = (struct seg *)in_hd->l.forw;
        rt_weave_check(segp, rtip);
        if (trace)
            rt_weave_trace_input(segp);
        // The segment moves to out_hd before it is judged, so dropped ones end up there too and
        // the loop always advances. Partitions keep pointers into these segments, so the segments
        // on out_hd must stay alive as long as the partitions do.
        ku_list_dequeue(&segp->l);
        ku_list_insert(&out_hd->l, &segp->l);

        if (!rt_weave_snap_and_test(segp, tol))
            continue;
        if (PartHdp->pt_forw == PartHdp) {
            if (trace)
                ku_log("No partitions yet, segment forms first partition\n");
            rt_pt_insert(PartHdp, rt_weave_pt_for_seg(segp, resp));
            continue;
        }
        // Tested before thickness, so without booleans thin segments get partitions as well.
        if (ap->a_no_booleans) {
            rt_weave_nobool(segp, PartHdp, resp);
            continue;
        }
        // Entry minus exit, so it is zero or negative for an ordinary segment: 4 to 6 gives -2,
        // which is not thin.
        double thick = segp->seg_in.hit_dist - segp->seg_out.hit_dist;
        if (thick > -tol && thick < tol) {
            bool_weave0seg(segp, PartHdp, ap);
            continue;
        }
        // Appending here saves the walk over the whole list. The comparison is exact, so a start
        // just short of the last exit goes to rt_weave_seg, which fuses the two.
        if (segp->seg_in.hit_dist >= PartHdp->pt_back->pt_outhit->hit_dist) {
            if (trace)
                ku_log("seg starts beyond last partition end. (%g, %g) Appending new partition\n",
                       PartHdp->pt_back->pt_inhit->hit_dist, PartHdp->pt_back->pt_outhit->hit_dist);
            rt_pt_insert(PartHdp, rt_weave_pt_for_seg(segp, resp));
            continue;
        }
        rt_weave_seg(segp, PartHdp, resp, tol);
    }
    if (trace) {
        rt_pr_partitions(rtip, PartHdp, "After weave");
        ku_log("--------------------Leaving Booleweave\n");
    }
}
