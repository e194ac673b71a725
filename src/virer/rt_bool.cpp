/*
 * rt_bool.cpp: boolean evaluation of region trees over woven partitions
 * and the final evaluation that moves claimed partitions, merged per
 * region, to the list a ray's a_hit receives, deciding on the way whether
 * a first-hit request is satisfied.
 *
 * Invariant: a partition is claimed only by a region whose tree holds
 * over it (bool_eval gives 1); the final list stays in increasing
 * distance with pt_regionp set.  bool_eval runs on the resource's own
 * stack with per-CPU marker nodes, so rays shot with distinct CPU numbers
 * share nothing writable.
 */
#include <math.h>
#include <stdlib.h>

#include "ku/bitv.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_pr_ray.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "rt_tree_internal.h"

#define RT_BOOL_STACK_INITIAL 128

/* Marker nodes per CPU number: a pending subtraction (OP_NOT) and an
 * exclusive-or whose left side held (OP_GUARD) or failed (OP_XNOP).  They
 * are written once, at load, and only read afterwards. */
static union tree rt_bool_not[RT_MAX_PSW];
static union tree rt_bool_guard[RT_MAX_PSW];
static union tree rt_bool_xnop[RT_MAX_PSW];

static int rt_bool_markers_fill(void)
{
    for (int i = 0; i < RT_MAX_PSW; i++) {
        rt_bool_not[i].magic = RT_TREE_MAGIC;
        rt_bool_not[i].tr_op = OP_NOT;
        rt_bool_guard[i].magic = RT_TREE_MAGIC;
        rt_bool_guard[i].tr_op = OP_GUARD;
        rt_bool_xnop[i].magic = RT_TREE_MAGIC;
        rt_bool_xnop[i].tr_op = OP_XNOP;
    }
    return 1;
}
static int rt_bool_markers_ready = rt_bool_markers_fill();

void bool_extend_boolstack(struct resource *resp)
{
    if (!resp->re_boolstack || resp->re_boolstack_len <= 0) {
        if (resp->re_boolstack)
            ku_free(resp->re_boolstack, "boolstack");
        resp->re_boolstack_len = RT_BOOL_STACK_INITIAL;
        resp->re_boolstack = (union tree **)ku_malloc(
            sizeof(union tree *) * (size_t)resp->re_boolstack_len, "initial boolstack");
        return;
    }
    resp->re_boolstack_len <<= 1;
    resp->re_boolstack = (union tree **)ku_realloc(
        resp->re_boolstack, sizeof(union tree *) * (size_t)resp->re_boolstack_len,
        "extend boolstack");
}

/* 1 when a segment of stp covers partp. */
static inline int rt_bool_has_solid(const struct partition *partp, const struct soltab *stp)
{
    void *const *buf = partp->pt_seglist.buffer;
    for (int64_t i = partp->pt_seglist.end - 1; i >= 0; i--)
        if (((const struct seg *)buf[i])->seg_stp == stp)
            return 1;
    return 0;
}

int rt_bool_skip_absent = 1;

/* 1 when no segment of partp is of a solid in treep's bit range, which
 * makes the (marked) subtree false. */
static inline int rt_bool_absent(const union tree *treep, const struct partition *partp)
{
    const int32_t lo = treep->tr_b.tb_bitlo, end = treep->tr_b.tb_bitend;
    if (end <= lo || !rt_bool_skip_absent)
        return 0;
    void *const *buf = partp->pt_seglist.buffer;
    for (int64_t i = partp->pt_seglist.end - 1; i >= 0; i--) {
        const int bit = ((const struct seg *)buf[i])->seg_stp->st_bit;
        if (bit >= lo && bit < end)
            return 0;
    }
    return 1;
}

int bool_eval(union tree *treep, struct partition *partp, struct resource *resp)
{
    union tree **sp, **stackend;
    int ret;
    const int cpu = resp->re_cpu;
    (void)rt_bool_markers_ready;

    if (!resp->re_boolstack || resp->re_boolstack_len <= 0)
        bool_extend_boolstack(resp);
    sp = resp->re_boolstack;
    stackend = resp->re_boolstack + resp->re_boolstack_len;
    *sp++ = NULL;

/* Push one node, growing the stack once it is full. */
#define RT_BOOL_PUSH(_tp)                                                                          \
    do {                                                                                           \
        *sp++ = (_tp);                                                                             \
        if (sp >= stackend) {                                                                      \
            ptrdiff_t off_ = sp - resp->re_boolstack;                                              \
            bool_extend_boolstack(resp);                                                           \
            sp = resp->re_boolstack + off_;                                                        \
            stackend = resp->re_boolstack + resp->re_boolstack_len;                                \
        }                                                                                          \
    } while (0)

stack:
    switch (treep->tr_op) {
    case OP_SOLID: ret = rt_bool_has_solid(partp, treep->tr_a.tu_stp); goto pop;
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR:
        if (rt_bool_absent(treep, partp)) {
            ret = 0;
            goto pop;
        }
        /* FALLTHROUGH */
    case OP_NOT: /* a stored NOT is evaluated like a pending subtraction */
        RT_BOOL_PUSH(treep);
        treep = treep->tr_b.tb_left;
        goto stack;
    case OP_NOP: ret = 0; goto pop;
    default: ku_log("bool_eval:  bad stack op [%d]\n", treep->tr_op); return 1;
    }

pop:
    treep = *--sp;
    if (!treep)
        return ret;
    switch (treep->tr_op) {
    case OP_UNION:
        if (ret)
            goto pop;
        treep = treep->tr_b.tb_right;
        goto stack;
    case OP_INTERSECT:
        if (!ret)
            goto pop;
        treep = treep->tr_b.tb_right;
        goto stack;
    case OP_SUBTRACT:
        if (!ret)
            goto pop;
        treep = treep->tr_b.tb_right;
        if (treep->tr_op == OP_SOLID) {
            /* A subtracted solid is read in place, without a marker. */
            ret = !rt_bool_has_solid(partp, treep->tr_a.tu_stp);
            goto pop;
        }
        RT_BOOL_PUSH(&rt_bool_not[cpu]);
        goto stack;
    case OP_XOR: {
        union tree *rhs = treep->tr_b.tb_right;
        RT_BOOL_PUSH(rhs);
        RT_BOOL_PUSH(ret ? &rt_bool_guard[cpu] : &rt_bool_xnop[cpu]);
        treep = rhs;
        goto stack;
    }
    case OP_NOT: ret = !ret; goto pop;
    case OP_GUARD:
        --sp; /* the slot below held the right operand */
        if (ret) {
            /* Both sides hold: the exclusive-or fails.  When nothing
             * above is pending it decides the tree and reports -1 (false);
             * otherwise the evaluation goes on with the false value. */
            if (sp[-1] == NULL)
                return -1;
            ret = 0;
        } else {
            ret = 1;
        }
        goto pop;
    case OP_XNOP: --sp; goto pop;
    case OP_SOLID: ku_log("bool_eval:  pop SOLID?\n"); return 1;
    default: ku_log("bool_eval:  bad pop op [%d]\n", treep->tr_op); return 1;
    }
#undef RT_BOOL_PUSH
}

int bool_test_tree(const union tree *treep, const struct ku_bitv *solidbits,
                   const struct region *regionp, const struct partition *partp)
{
    switch (treep->tr_op) {
    case OP_SOLID: return KU_BITV_TEST(solidbits, treep->tr_a.tu_stp->st_bit) ? 1 : 0;
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR:
        if (!bool_test_tree(treep->tr_b.tb_left, solidbits, regionp, partp))
            return 0;
        return bool_test_tree(treep->tr_b.tb_right, solidbits, regionp, partp);
    case OP_NOP: return 1;
    case OP_NOT:
        /* NOT a is as settled as a itself. */
        return bool_test_tree(treep->tr_b.tb_left, solidbits, regionp, partp);
    default: ku_bomb("bool_test_tree: bad op\n");
    }
}

/* ------------------------------------------------------------------ */

/* The bookkeeping of one rt_boolfinal call. */
struct rt_bool_final {
    struct partition *InputHdp;
    struct partition *FinalHdp;
    struct ku_ptbl *regiontbl;
    struct application *ap;
    struct resource *resp;
    const struct ku_bitv *solidbits;
    double tol;
    double startdist;
    double enddist;
    int hits_avail;
    int hits_needed;
};

static int rt_bool_final_return(const struct rt_bool_final *bf, int ret, const char *reason)
{
    if (rt_debug & RT_DEBUG_BOOLWEAVE) {
        ku_log("rt_boolfinal() ret=%d, %s\n", ret, reason);
        rt_pr_partitions(bf->ap->a_rt_i, bf->FinalHdp,
                         "rt_boolfinal: Final partition list at return:");
        rt_pr_partitions(bf->ap->a_rt_i, bf->InputHdp,
                         "rt_boolfinal: Input/pending partition list at return:");
        ku_log("rt_boolfinal() ret=%d, %s\n", ret, reason);
    }
    return ret;
}

/* Whether a partition claimed by regp counts towards a_onehit. */
static inline int rt_bool_counts(const struct application *ap, const struct region *regp)
{
    return ap->a_onehit >= 0 || !regp || regp->reg_aircode == 0;
}

/* Both overlap lists null, or of equal length with every region of a in b. */
static int rt_bool_same_overlaps(const struct partition *a, const struct partition *b)
{
    if (!a->pt_overlap_reg || !b->pt_overlap_reg)
        return a->pt_overlap_reg == b->pt_overlap_reg;
    size_t na = 0, nb = 0;
    while (a->pt_overlap_reg[na])
        na++;
    while (b->pt_overlap_reg[nb])
        nb++;
    if (na != nb)
        return 0;
    for (size_t i = 0; i < na; i++) {
        size_t j = 0;
        while (j < nb && b->pt_overlap_reg[j] != a->pt_overlap_reg[i])
            j++;
        if (j == nb)
            return 0;
    }
    return 1;
}

/* A sorting defect: counted, reported on the resource's first one only. */
static void rt_bool_sort_defect(struct rt_bool_final *bf, struct partition *pp,
                                struct partition *next, double diff)
{
    struct application *ap = bf->ap;
    if (bf->resp->re_sort_defects++ != 0)
        return;
    ku_log("rt_boolfinal:  sorting defect %e > %e! x%d y%d lvl%d, diff = %g\n",
           pp->pt_outhit->hit_dist, next->pt_inhit->hit_dist, ap->a_x, ap->a_y, ap->a_level, diff);
    ku_log("sort defect is between parts %p and %p\n", (void *)pp, (void *)next);
    if (!(rt_debug & RT_DEBUG_BOOLWEAVE))
        rt_pr_partitions(ap->a_rt_i, bf->InputHdp, "With DEFECT");
}

/* Region table of pp: the regions of every covering segment's solid. */
static void rt_bool_region_table(struct rt_bool_final *bf, const struct partition *pp)
{
    /* Emptied without clearing its slots: only entries below end are read,
     * and a reset cleared every slot the table ever grew to, per partition. */
    KU_CK_PTBL(bf->regiontbl);
    bf->regiontbl->end = 0;
    for (int64_t i = pp->pt_seglist.end - 1; i >= 0; i--) {
        const struct seg *segp = (const struct seg *)pp->pt_seglist.buffer[i];
        const struct ku_ptbl *regs = &segp->seg_stp->st_regions;
        if (regs->end != 1) {
            ku_ptbl_cat_uniq(bf->regiontbl, regs);
            continue;
        }
        /* Most solids serve one region: the unique append in place. */
        void *regp = regs->buffer[0];
        int64_t j = bf->regiontbl->end - 1;
        while (j >= 0 && bf->regiontbl->buffer[j] != regp)
            j--;
        if (j < 0)
            ku_ptbl_ins(bf->regiontbl, regp);
    }
    if (rt_debug & RT_DEBUG_BOOLWEAVE) {
        ku_log("Region table for this partition:\n");
        for (int64_t i = 0; i < bf->regiontbl->end; i++) {
            const struct region *regp = (const struct region *)bf->regiontbl->buffer[i];
            ku_log("%p %s\n", (const void *)regp, regp->reg_name);
        }
    }
}

int rt_bool_sole_union = 1;
int rt_bool_keep_unclaimed = 1;

/* The region every covering segment's solid serves, when it is one and
 * the same for all of them: the region table would hold it alone.  Null
 * otherwise. */
static inline struct region *rt_bool_sole_region(const struct partition *pp)
{
    void *const *buf = pp->pt_seglist.buffer;
    struct region *sole = NULL;
    for (int64_t i = pp->pt_seglist.end - 1; i >= 0; i--) {
        const struct ku_ptbl *regs = &((const struct seg *)buf[i])->seg_stp->st_regions;
        if (regs->end != 1 || (sole && regs->buffer[0] != sole))
            return NULL;
        sole = (struct region *)regs->buffer[0];
    }
    if (sole)
        RT_CK_REGION(sole);
    return sole;
}

/* 1 when every region of the table has its outcome fixed already. */
static int rt_bool_eligible(struct rt_bool_final *bf, const struct partition *pp)
{
    if (rt_debug & RT_DEBUG_BOOLWEAVE)
        ku_log("indefinite out point, checking partition eligibility for early evaluation.\n");
    for (int64_t i = bf->regiontbl->end - 1; i >= 0; i--) {
        const struct region *regp = (const struct region *)bf->regiontbl->buffer[i];
        if (!bool_test_tree(regp->reg_treetop, bf->solidbits, regp, pp))
            return 0;
    }
    if (rt_debug & RT_DEBUG_BOOLWEAVE)
        ku_log("Partition is eligible for evaluation.\n");
    return 1;
}

/* Evaluate every region of the table over pp, nulling the slots of those
 * that do not claim; returns the claimant count, *lastregion the claimant
 * at the lowest position. */
static int rt_bool_claims(struct rt_bool_final *bf, struct partition *pp,
                          struct region **lastregion)
{
    const int trace = (rt_debug & RT_DEBUG_BOOLWEAVE) != 0;
    int claiming = 0;
    *lastregion = NULL;
    for (int64_t i = bf->regiontbl->end - 1; i >= 0; i--) {
        struct region *regp = (struct region *)bf->regiontbl->buffer[i];
        RT_CK_REGION(regp);
        if (trace) {
            rt_pr_tree_val(regp->reg_treetop, pp, 2, 0);
            rt_pr_tree_val(regp->reg_treetop, pp, 1, 0);
            rt_pr_tree_val(regp->reg_treetop, pp, 0, 0);
            ku_log("%p=bit%d, %s: ", (void *)regp, regp->reg_bit, regp->reg_name);
        }
        if (regp->reg_all_unions) {
            if (trace)
                ku_log("BOOL_TRUE (all union)\n");
        } else if (bool_eval(regp->reg_treetop, pp, bf->resp) == 1) {
            /* -1 (an exclusive-or with both sides present) is no claim. */
            if (trace)
                ku_log("BOOL_TRUE (eval)\n");
        } else {
            if (trace)
                ku_log("BOOL_FALSE\n");
            bf->regiontbl->buffer[i] = NULL;
            continue;
        }
        claiming++;
        *lastregion = regp;
    }
    if (trace)
        ku_log("rt_boolfinal:  claiming_regions=%d (%g <-> %g)\n", claiming, pp->pt_inhit->hit_dist,
               pp->pt_outhit->hit_dist);
    return claiming;
}

/* Several claimants: report, resolve, and return the single winner, or
 * null after giving pp back (none left, or the handlers left several). */
static struct region *rt_bool_resolve(struct rt_bool_final *bf, struct partition *pp)
{
    struct application *ap = bf->ap;
    ku_ptbl_rm(bf->regiontbl, NULL);
    if (rt_debug & RT_DEBUG_BOOLWEAVE)
        ku_log("rt_boolfinal:  invoking a_multioverlap() pp=%p\n", (void *)pp);
    ap->a_logoverlap(ap, pp, bf->regiontbl, bf->InputHdp);
    ap->a_multioverlap(ap, pp, bf->regiontbl, bf->InputHdp);

    struct region *winner = NULL;
    int left = 0;
    for (int64_t i = 0; i < bf->regiontbl->end; i++) {
        if (bf->regiontbl->buffer[i]) {
            left++;
            winner = (struct region *)bf->regiontbl->buffer[i];
        }
    }
    if (left == 1)
        return winner;
    if (left > 1) {
        ku_log("rt_boolfinal() a_multioverlap() failed to resolve overlap, "
               "discarding bad partition:\n");
        rt_pr_pt(ap->a_rt_i, pp);
    } else if (rt_debug & RT_DEBUG_BOOLWEAVE) {
        ku_log("rt_boolfinal discarding overlap partition %p\n", (void *)pp);
    }
    rt_pt_dequeue(pp);
    rt_pt_give_back(pp, bf->resp);
    return NULL;
}

/* Move pp, claimed by regp, to the final list or merge it into the last
 * final partition of the same region. */
static void rt_bool_deliver(struct rt_bool_final *bf, struct partition *pp, struct region *regp)
{
    struct partition *FinalHdp = bf->FinalHdp;
    rt_pt_dequeue(pp);
    pp->pt_regionp = regp;
    struct partition *lastpp = FinalHdp->pt_back;
    if (lastpp != FinalHdp && lastpp->pt_regionp == regp &&
        fabs(pp->pt_inhit->hit_dist - lastpp->pt_outhit->hit_dist) < bf->tol &&
        (bf->ap->a_rt_i->rti_save_overlaps == 0 || rt_bool_same_overlaps(lastpp, pp))) {
        if (rt_debug & RT_DEBUG_BOOLWEAVE)
            ku_log("rt_boolfinal 'exact match', extending last partition, discarding %p\n",
                   (void *)pp);
        lastpp->pt_outhit = pp->pt_outhit;
        lastpp->pt_outflip = pp->pt_outflip;
        lastpp->pt_outseg = pp->pt_outseg;
        ku_ptbl_ins_unique(&lastpp->pt_seglist, pp->pt_inseg);
        ku_ptbl_ins_unique(&lastpp->pt_seglist, pp->pt_outseg);
        rt_pt_give_back(pp, bf->resp);
        return;
    }
    if (rt_debug & RT_DEBUG_BOOLWEAVE)
        ku_log("Appending partition to result queue: %g, %g\n", pp->pt_inhit->hit_dist,
               pp->pt_outhit->hit_dist);
    rt_pt_insert(FinalHdp, pp);
    if (rt_bool_counts(bf->ap, regp))
        bf->hits_avail += 2;
}

/* Fuse pp's exit with the next partition's entry, or detect a defect.
 * 0 when the list is out of order. */
static int rt_bool_check_order(struct rt_bool_final *bf, struct partition *pp)
{
    struct partition *next = pp->pt_forw;
    if (next == bf->InputHdp)
        return 1;
    double diff = pp->pt_outhit->hit_dist - next->pt_inhit->hit_dist;
    if (!(fabs(diff) >= 1e-77))
        return 1;
    if (fabs(diff) < bf->tol) {
        if (rt_debug & RT_DEBUG_BOOLWEAVE)
            ku_log("rt_boolfinal:  fusing 2 partitions %p %p\n", (void *)pp, (void *)next);
        next->pt_inhit->hit_dist = pp->pt_outhit->hit_dist;
        return 1;
    }
    if (diff > 0) {
        rt_bool_sort_defect(bf, pp, next, diff);
        return 0;
    }
    return 1;
}

/* Hits already on the final list that count towards a_onehit. */
static int rt_bool_hits_at_outset(const struct rt_bool_final *bf)
{
    int n = 0;
    for (struct partition *pp = bf->FinalHdp->pt_forw; pp != bf->FinalHdp; pp = pp->pt_forw) {
        if (pp->pt_inhit->hit_dist >= 0 && rt_bool_counts(bf->ap, pp->pt_regionp))
            n += 2;
    }
    return n;
}

/* No booleans: every partition goes to the final list as it is. */
static void rt_bool_no_booleans(struct rt_bool_final *bf)
{
    while (bf->InputHdp->pt_forw != bf->InputHdp) {
        struct partition *pp = bf->InputHdp->pt_forw;
        const struct ku_ptbl *regs = &pp->pt_inseg->seg_stp->st_regions;
        rt_pt_dequeue(pp);
        pp->pt_regionp = regs->end > 0 ? (struct region *)regs->buffer[0] : NULL;
        rt_pt_insert(bf->FinalHdp, pp);
    }
}

int rt_boolfinal(struct partition *InputHdp, struct partition *FinalHdp, double startdist,
                 double enddist, struct ku_ptbl *regiontbl, struct application *ap,
                 const struct ku_bitv *solidbits)
{
    const int trace = (rt_debug & RT_DEBUG_BOOLWEAVE) != 0;
    struct rt_bool_final bf;

    RT_CK_PT_HD(InputHdp);
    RT_CK_PT_HD(FinalHdp);
    KU_CK_PTBL(regiontbl);
    RT_CK_RTI(ap->a_rt_i);
    KU_CK_BITV(solidbits);

    if (!ap->a_multioverlap)
        ap->a_multioverlap = rt_default_multioverlap;
    if (!ap->a_logoverlap)
        ap->a_logoverlap = rt_default_logoverlap;

    bf.InputHdp = InputHdp;
    bf.FinalHdp = FinalHdp;
    bf.regiontbl = regiontbl;
    bf.ap = ap;
    bf.resp = ap->a_resource;
    bf.solidbits = solidbits;
    bf.tol = ap->a_rt_i->rti_tol.dist;
    bf.startdist = startdist;
    bf.enddist = enddist;
    bf.hits_avail = 0;
    bf.hits_needed = abs(ap->a_onehit);

    if (trace)
        ku_log("\nrt_boolfinal(%g, %g) x%d y%d lvl%d START\n", startdist, enddist, ap->a_x, ap->a_y,
               ap->a_level);
    if (!(enddist > 0))
        return rt_bool_final_return(&bf, 0, "not done, behind start point");
    if (ap->a_onehit) {
        bf.hits_avail = rt_bool_hits_at_outset(&bf);
        if (bf.hits_avail >= bf.hits_needed)
            return rt_bool_final_return(&bf, 1, "a_onehit request satisfied at outset");
    }
    if (ap->a_no_booleans) {
        rt_bool_no_booleans(&bf);
        return rt_bool_final_return(&bf, 0, "No a_onehit processing in a_no_booleans mode");
    }

    /* Only a first-hit ray comes back for more passes over the list. */
    const int remember = rt_bool_keep_unclaimed && ap->a_onehit != 0 && !trace;
    struct partition *pp = InputHdp->pt_forw;
    while (pp != InputHdp) {
        struct partition *newpp = pp->pt_forw;
        if (trace) {
            ku_log("\nrt_boolfinal(%g, %g) x%d y%d lvl%d, next input pp\n", startdist, enddist,
                   ap->a_x, ap->a_y, ap->a_level);
            rt_pr_pt(ap->a_rt_i, pp);
        }
        RT_CK_PT(pp);
        double diff = pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
        if (diff > -bf.tol && diff < bf.tol) {
            if (trace)
                ku_log("rt_boolfinal:  Zero thickness partition, prims %s %s (%.18e, %.18e) "
                       "x%d y%d lvl%d\n",
                       pp->pt_inseg->seg_stp->st_dp->d_namep,
                       pp->pt_outseg->seg_stp->st_dp->d_namep, pp->pt_inhit->hit_dist,
                       pp->pt_outhit->hit_dist, ap->a_x, ap->a_y, ap->a_level);
            pp->pt_outhit->hit_dist = pp->pt_inhit->hit_dist;
        }
        if (pp->pt_inhit->hit_dist > pp->pt_outhit->hit_dist) {
            ku_log("rt_boolfinal: inverted partition %p x%d y%d lvl%d\n", (void *)pp, ap->a_x,
                   ap->a_y, ap->a_level);
            rt_pr_partitions(ap->a_rt_i, InputHdp, "With problem");
        }
        if (!rt_bool_check_order(&bf, pp))
            return rt_bool_final_return(&bf, 0, "ERROR, sorting defect, give up");

        if (pp->pt_outhit->hit_dist < bf.tol) {
            if (trace)
                ku_log("discarding partition %p behind ray start, out dist=%g\n", (void *)pp,
                       pp->pt_outhit->hit_dist);
            rt_pt_dequeue(pp);
            rt_pt_give_back(pp, bf.resp);
            pp = newpp;
            continue;
        }
        if (pp->pt_inhit->hit_dist > enddist + bf.tol) {
            if (trace)
                ku_log("partition begins %g beyond current box end, returning\n",
                       pp->pt_inhit->hit_dist - enddist);
            return rt_bool_final_return(&bf, 0, "partition begins beyond current box end");
        }
        int indefinite = 0;
        if (pp->pt_outhit->hit_dist > enddist + bf.tol) {
            if (trace)
                ku_log("partition ends beyond current box end\n");
            if (ap->a_onehit != 1)
                return rt_bool_final_return(&bf, 0, "a_onehit != 1, trace remaining boxes");
            indefinite = 1;
        }

        /* A partition no region claimed over these same segments is not
         * claimed now either: the verdict reads nothing else.  Only a
         * partition with a settled end skips, since an unsettled one
         * must first pass the eligibility test that may end the call. */
        if (remember && !indefinite && pp->pt_unclaimed_segs == (uint64_t)pp->pt_seglist.end) {
            pp = newpp;
            continue;
        }

        /* One region behind every segment decides the partition alone,
         * without a table (an all-union one claims unevaluated); the
         * traced path and an indefinite end (which asks whether every
         * solid of the tree is settled) take the general one. */
        struct region *lastregion = NULL;
        int claiming = -1;
        if (rt_bool_sole_union && !trace && !indefinite) {
            struct region *sole = rt_bool_sole_region(pp);
            if (sole) {
                /* -1 (an exclusive-or with both sides present) is no claim. */
                claiming =
                    sole->reg_all_unions || bool_eval(sole->reg_treetop, pp, bf.resp) == 1;
                lastregion = claiming ? sole : NULL;
            }
        }
        if (claiming < 0) {
            if (trace)
                ku_log("Building region table:\n");
            rt_bool_region_table(&bf, pp);
            if (indefinite && !rt_bool_eligible(&bf, pp))
                return rt_bool_final_return(&bf, 0, "Partition not yet eligible for evaluation");
            claiming = rt_bool_claims(&bf, pp, &lastregion);
        }
        if (claiming == 0) {
            if (trace)
                ku_log("rt_boolfinal moving past partition %p\n", (void *)pp);
            if (remember)
                pp->pt_unclaimed_segs = (uint32_t)pp->pt_seglist.end;
            pp = newpp;
            continue;
        }
        if (claiming > 1) {
            lastregion = rt_bool_resolve(&bf, pp);
            if (!lastregion) {
                pp = newpp;
                continue;
            }
        }
        rt_bool_deliver(&bf, pp, lastregion);
        if (ap->a_onehit != 0 && bf.hits_avail >= bf.hits_needed)
            return rt_bool_final_return(&bf, 1,
                                        newpp == InputHdp ? "a_onehit satisfied at bottom"
                                                          : "a_onehit satisfied early");
        pp = newpp;
    }
    if (ap->a_onehit != 0 && bf.hits_avail >= bf.hits_needed)
        return rt_bool_final_return(&bf, 1, "a_onehit satisfied at end");
    return rt_bool_final_return(&bf, 0, "more partitions needed");
}
