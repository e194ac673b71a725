/*
 * rt_overlap.cpp: the library's rules for a partition claimed by several
 * regions: the overlap report, the resolution by air codes, FASTGEN
 * plate and volume modes, ray bundles and the two-region decision, and
 * the helpers those rules use.
 *
 * Invariant: a handler resolves only by nulling slots of the region table
 * (or emptying it); the partitions it may give back are the partition's
 * predecessor on the input list, never the partition itself or later
 * ones, so the final evaluation's walk stays valid.
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"

/* Values of reg_is_fastgen. */
#define RT_OVERLAP_FASTGEN_PLATE  1
#define RT_OVERLAP_FASTGEN_VOLUME 2

/* Thickness below which FASTGEN rules treat a partition as thin. */
#define RT_OVERLAP_FASTGEN_THIN 6.35

/* Reports made by rt_default_logoverlap in this process; never reset. */
static int rt_overlap_reports = 0;

int rt_overlap_report_count(void)
{
    return __atomic_load_n(&rt_overlap_reports, __ATOMIC_RELAXED);
}

static const char *rt_overlap_solid_name(const struct seg *segp)
{
    const struct soltab *stp = segp->seg_stp;
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "?";
}

// Logs one overlap as a single block: the claiming regions, the solids whose segments open and
// close the partition, and the depth and entry point on the ray. The partition and region table
// are only read, so the caller still has to resolve the claim.
void rt_default_logoverlap(struct application *ap, const struct partition *pp,
                           const struct ku_ptbl *regiontbl, const struct partition *InputHdp)
{
    (void)InputHdp;
    RT_CK_PT(pp);
    KU_CK_PTBL(regiontbl);
    int n = __atomic_add_fetch(&rt_overlap_reports, 1, __ATOMIC_RELAXED);
    if (n > 100) {
        // Reports 1 to 100 are all printed. After that, one call in each hundred gets through,
        // when the count ends in 03: calls 101 and 102 return silently, while 103 logs the notice
        // and then its full report.
        if (n % 100 != 3)
            return;
        ku_log("(overlaps omitted)\n");
    }

    // The report is gathered in one string and logged by one call, so its lines are not issued
    // separately.
    struct ku_vls str;
    ku_vls_init(&str);
    ku_vls_strcat(&str, "\n");
    for (int64_t i = 0; i < regiontbl->end; i++) {
        // Slots already nulled by a rule are skipped but still numbered: with slots 0 and 2 set,
        // the labels are OVERLAP1 and OVERLAP3.
        const struct region *regp = (const struct region *)regiontbl->buffer[i];
        if (regp)
            ku_vls_printf(&str, "OVERLAP%zu: %s\n", (size_t)(i + 1), regp->reg_name);
    }
    double in = pp->pt_inhit->hit_dist, out = pp->pt_outhit->hit_dist;
    const struct xray *rp = &ap->a_ray;
    ku_vls_printf(&str, "OVERLAPa: dist=(%g, %g) isol=%s osol=%s\n", in, out,
                  rt_overlap_solid_name(pp->pt_inseg), rt_overlap_solid_name(pp->pt_outseg));
    ku_vls_printf(&str, "OVERLAPb: depth %.5fmm at (%g, %g, %g) x%d y%d lvl%d\n", out - in,
                  rp->r_pt[0] + in * rp->r_dir[0], rp->r_pt[1] + in * rp->r_dir[1],
                  rp->r_pt[2] + in * rp->r_dir[2], ap->a_x, ap->a_y, ap->a_level);
    ku_log("%s", ku_vls_addr(&str));
    ku_vls_free(&str);
}

// Initialises sl and fills it with the partition's segments whose solid is used by regp, so the
// caller must pass a table that holds nothing and free it afterwards. Finding no segment means the
// region has no claim here, and that is fatal.
void bool_region_seglist_for_partition(struct ku_ptbl *sl, const struct partition *pp,
                                       const struct region *regp)
{
    ku_ptbl_init(sl, 8, "region seglist for partition");
    for (int64_t i = pp->pt_seglist.end - 1; i >= 0; i--) {
        struct seg *segp = (struct seg *)pp->pt_seglist.buffer[i];
        const struct ku_ptbl *regs = &segp->seg_stp->st_regions;
        for (int64_t j = regs->end - 1; j >= 0; j--) {
            // A solid may list the same region more than once, so the unique insert keeps each
            // segment single.
            if (regs->buffer[j] == regp)
                ku_ptbl_ins_unique(sl, segp);
        }
    }
    if (sl->end == 0)
        ku_bomb("bool_region_seglist_for_partition() didn't find any segments\n");
}

// Finds the highest ray index among the segments that the tree's solids have in this partition. A
// solid without a segment here gives -1, which loses every maximum. Operators make no difference
// to the result, so a subtracted solid counts like a united one.
int bool_max_raynum(const union tree *tp, const struct partition *pp)
{
    switch (tp->tr_op) {
    case OP_SOLID:
        for (int64_t i = pp->pt_seglist.end - 1; i >= 0; i--) {
            const struct seg *segp = (const struct seg *)pp->pt_seglist.buffer[i];
            if (segp->seg_stp == tp->tr_a.tu_stp)
                return segp->seg_in.hit_rayp->index;
        }
        return -1;
    case OP_NOP: return -1;
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR: {
        int a = bool_max_raynum(tp->tr_b.tb_left, pp);
        int b = bool_max_raynum(tp->tr_b.tb_right, pp);
        return a > b ? a : b;
    }
    case OP_NOT: return bool_max_raynum(tp->tr_b.tb_left, pp);
    default: ku_bomb("bool_max_raynum: bad op\n");
    }
}

// Chooses between two regions: 1 keeps reg1, 2 keeps reg2. When reg1 is air it gives way.
// Otherwise the region that owns the preceding partition continues, which avoids a change of owner
// in mid-material, and failing that the lower reg_bit wins, so the answer does not depend on
// argument order for two solid regions.
int rt_default_overlap(struct application *ap, struct partition *pp, struct region *reg1,
                       struct region *reg2, struct partition *InputHdp)
{
    (void)ap;
    RT_CK_PT(pp);
    RT_CK_REGION(reg1);
    RT_CK_REGION(reg2);
    if (reg1->reg_aircode != 0)
        return 2;
    // At the front of the list the predecessor is the head itself, which has no owner to compare.
    if (pp->pt_back != InputHdp) {
        if (pp->pt_back->pt_regionp == reg1)
            return 1;
        if (pp->pt_back->pt_regionp == reg2)
            return 2;
    }
    return reg1->reg_bit < reg2->reg_bit ? 1 : 2;
}

// The plate in fr1 always keeps the partition and the volume in fr2 loses its slot. A thin piece
// of that same volume ending where this partition begins is removed too.
void rt_fastgen_plate_vol_overlap(struct region **fr1, struct region **fr2, struct partition *pp,
                                  struct application *ap)
{
    RT_CK_PT(pp);
    if (rt_debug & RT_DEBUG_BOOLWEAVE)
        ku_log("Resolving FASTGEN plate/volume overlap: %s %s\n", (*fr1)->reg_name,
               (*fr2)->reg_name);
    struct partition *prev = pp->pt_back;
    // The magic test must come first, because the predecessor may be the list head, whose hit
    // pointers must not be followed. For example, a predecessor from 10 to 14 owned by the volume
    // is 4 thick and is given back if this partition starts at 14; one from 4 to 14 is 10 thick
    // and stays.
    if (prev->pt_magic == RT_PT_MAGIC &&
        fabs(prev->pt_outhit->hit_dist - pp->pt_inhit->hit_dist) < 0.001 &&
        prev->pt_regionp == *fr2 &&
        prev->pt_outhit->hit_dist - prev->pt_inhit->hit_dist < RT_OVERLAP_FASTGEN_THIN) {
        rt_pt_dequeue(prev);
        rt_pt_give_back(prev, ap->a_resource);
    }
    *fr2 = NULL;
}

/* Smallest entry distance of the table's segments (1e73 when none). */
static double rt_overlap_first_entry(const struct ku_ptbl *sl)
{
    double d = 1e73;
    for (int64_t i = sl->end - 1; i >= 0; i--) {
        const struct seg *segp = (const struct seg *)sl->buffer[i];
        if (segp->seg_in.hit_dist < d)
            d = segp->seg_in.hit_dist;
    }
    return d;
}

// Nulls exactly one of the two slots, by partition thickness and by where the ray first entered
// each region.
void rt_fastgen_vol_vol_overlap(struct region **fr1, struct region **fr2,
                                const struct partition *pp)
{
    struct ku_ptbl sl1, sl2;
    RT_CK_PT(pp);
    if (rt_debug & RT_DEBUG_BOOLWEAVE)
        ku_log("Resolving FASTGEN volume/volume overlap: %s %s\n", (*fr1)->reg_name,
               (*fr2)->reg_name);
    bool_region_seglist_for_partition(&sl1, pp, *fr1);
    bool_region_seglist_for_partition(&sl2, pp, *fr2);
    double s1 = rt_overlap_first_entry(&sl1);
    double s2 = rt_overlap_first_entry(&sl2);
    double t = pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
    // A thick partition goes to the region entered later, a thin one to the region entered
    // earlier. With entries s1=10 and s2=12, a thickness of 20 nulls fr1 and a thickness of 2
    // nulls fr2. Equal entries keep fr1 when thick and fr2 when thin.
    if (t >= RT_OVERLAP_FASTGEN_THIN) {
        if (s2 <= s1)
            *fr2 = NULL;
        else
            *fr1 = NULL;
    } else {
        if (s1 < s2)
            *fr2 = NULL;
        else
            *fr1 = NULL;
    }
    ku_ptbl_free(&sl1);
    ku_ptbl_free(&sl2);
}

static int rt_overlap_is_kind(const void *slot, int kind)
{
    return slot && ((const struct region *)slot)->reg_is_fastgen == kind;
}

/* Plate over volume, then volume against volume, among FASTGEN regions. */
static void rt_overlap_fastgen_pass(struct application *ap, struct partition *pp,
                                    struct ku_ptbl *tbl)
{
    int nfastgen = 0;
    for (int64_t i = 0; i < tbl->end; i++)
        if (tbl->buffer[i] && ((struct region *)tbl->buffer[i])->reg_is_fastgen)
            nfastgen++;
    if (nfastgen <= 1)
        return;
    if (rt_debug & RT_DEBUG_BOOLWEAVE)
        ku_log("I see %d FASTGEN overlaps in this partition\n", nfastgen);

    struct region **slot = (struct region **)tbl->buffer;
    // Volumes are settled among themselves first, so at most one is left for the plates to
    // displace. The slot pointer stays usable because entries are only nulled, not moved, until
    // both loops have ended.
    for (int64_t i = tbl->end - 1; i >= 0; i--) {
        if (!rt_overlap_is_kind(slot[i], RT_OVERLAP_FASTGEN_VOLUME))
            continue;
        for (int64_t j = i - 1; j >= 0; j--) {
            if (!rt_overlap_is_kind(slot[j], RT_OVERLAP_FASTGEN_VOLUME))
                continue;
            rt_fastgen_vol_vol_overlap(&slot[i], &slot[j], pp);
            // Region i has just lost, so it can no longer compete with the remaining volumes.
            if (!slot[i])
                break;
        }
    }
    for (int64_t i = tbl->end - 1; i >= 0; i--) {
        if (!rt_overlap_is_kind(slot[i], RT_OVERLAP_FASTGEN_PLATE))
            continue;
        for (int64_t j = tbl->end - 1; j >= 0; j--) {
            if (rt_overlap_is_kind(slot[j], RT_OVERLAP_FASTGEN_VOLUME))
                rt_fastgen_plate_vol_overlap(&slot[i], &slot[j], pp, ap);
        }
    }
    // Squeezes out the nulled slots so that the caller's tests on the table's end count surviving
    // regions.
    ku_ptbl_rm(tbl, NULL);
}

/* Copy the table (more than one region) into pp's null-terminated list.
 * The storage belongs to the pooled partition, so once it is big enough
 * for a scene's overlaps no ray allocates. */
static void rt_overlap_save(struct partition *pp, const struct ku_ptbl *tbl)
{
    // One extra slot holds the terminator. Three regions need 4 slots and get 8; a later partition
    // with nine needs 10 and gets exactly 10. Old contents are not carried over, since the list is
    // rewritten in full below.
    size_t need = (size_t)tbl->end + 1;
    if (pp->pt_overlap_cap < need) {
        size_t cap = need < 8 ? 8 : need;
        if (pp->pt_overlap_buf)
            ku_free(pp->pt_overlap_buf, "pt_overlap_reg");
        pp->pt_overlap_buf =
            (struct region **)ku_malloc(cap * sizeof(struct region *), "pt_overlap_reg");
        pp->pt_overlap_cap = cap;
    }
    for (int64_t i = 0; i < tbl->end; i++)
        pp->pt_overlap_buf[i] = (struct region *)tbl->buffer[i];
    pp->pt_overlap_buf[tbl->end] = NULL;
    pp->pt_overlap_reg = pp->pt_overlap_buf;
}

/* Which of two claimants loses before a_overlap is asked: 1 reg, 2 last,
 * 0 undecided. */
static int rt_overlap_prejudge(const struct region *last, const struct region *reg,
                               const struct partition *pp)
{
    if (last->reg_aircode == 0 && reg->reg_aircode != 0)
        return 1;
    if (last->reg_aircode != 0 && reg->reg_aircode == 0)
        return 2;
    // Two regions of the same air code are no real conflict, so the earlier one stays. Different
    // non-zero codes fall through to the later tests.
    if (last->reg_aircode != 0 && last->reg_aircode == reg->reg_aircode)
        return 1;
    // The FASTGEN region gives way to the ordinary one.
    if (last->reg_is_fastgen != reg->reg_is_fastgen)
        return last->reg_is_fastgen != 0 ? 2 : 1;
    int r1 = bool_max_raynum(last->reg_treetop, pp);
    int r2 = bool_max_raynum(reg->reg_treetop, pp);
    // Only an index above 0 shows that a ray other than the first of a bundle is involved;
    // otherwise the choice is left to a_overlap. The smaller index wins: r1=3 and r2=1 make last
    // lose. A tie also keeps reg.
    if (r1 > 0 || r2 > 0) {
        int loser = (r2 <= r1) ? 2 : 1;
        if (rt_debug & RT_DEBUG_BOOLWEAVE)
            ku_log("Potential overlay along ray bundle: r1=%d, r2=%d, resolved to %s\n", r1, r2,
                   loser == 2 ? reg->reg_name : last->reg_name);
        return loser;
    }
    return 0;
}

// Reduces the table by pairwise elimination: last is the survivor so far and meets each later
// region in turn.
void rt_default_multioverlap(struct application *ap, struct partition *pp,
                             struct ku_ptbl *regiontbl, struct partition *InputHdp)
{
    const int trace = (rt_debug & RT_DEBUG_BOOLWEAVE) != 0;
    RT_CK_APPLICATION(ap);
    RT_CK_PT(pp);
    KU_CK_PTBL(regiontbl);
    RT_CK_PT_HD(InputHdp);
    if (!ap->a_overlap)
        ap->a_overlap = rt_default_overlap;

    rt_overlap_fastgen_pass(ap, pp, regiontbl);
    // Saved after the FASTGEN pass but before the elimination below, so the list still names
    // regions that lose there.
    if (regiontbl->end > 1 && ap->a_rt_i->rti_save_overlaps)
        rt_overlap_save(pp, regiontbl);
    if (regiontbl->end < 1)
        return;

    struct region *last = (struct region *)regiontbl->buffer[0];
    for (int64_t j = 1; j < regiontbl->end; j++) {
        struct region *reg = (struct region *)regiontbl->buffer[j];
        if (!reg)
            continue;
        int loser = rt_overlap_prejudge(last, reg, pp);
        if (loser == 0) {
            int code = ap->a_overlap(ap, pp, last, reg, InputHdp);
            if (code == 0) {
                if (trace)
                    ku_log("rt_default_multioverlap:  overlap code=0, partition=%p deleted\n",
                           (void *)pp);
                // Code 0 rejects both claimants, and emptying the table drops every other claim as
                // well.
                ku_ptbl_reset(regiontbl);
                return;
            }
            loser = code == 1 ? 1 : code == 2 ? 2 : 0;
        }
        if (loser == 1) {
            regiontbl->buffer[j] = NULL;
            if (trace)
                ku_log("rt_default_multioverlap:  overlap policy=1, code=%d, p retained in "
                       "region=%s\n",
                       1, last->reg_name);
        } else if (loser == 2) {
            // The loser's slot index is not kept, so it is cleared by value; reg then becomes the
            // survivor that later regions must beat.
            ku_ptbl_zero(regiontbl, last);
            if (trace)
                ku_log("rt_default_multioverlap:  overlap policy!=(0, 1) code=%d, p retained in "
                       "region=%s\n",
                       2, reg->reg_name);
            last = reg;
        }
    }
}
