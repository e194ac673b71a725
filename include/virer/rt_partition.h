/*
 * virer/rt_partition.h: the partition, one interval of a ray covered by
 * the same set of segments, the lists of them a ray builds, and the
 * engine's boolean module that makes and evaluates them: weaving segments
 * into partitions, the boolean evaluation of region trees over them, the
 * final list handed to a_hit, and the overlap rules.
 *
 * Invariant: a partition is never freed on its own: it comes from and
 * returns to its ray's resource (re_parthead).  On a list after a weave,
 * partitions lie in increasing distance and each entry hit is not beyond
 * its exit hit; pt_inhit points into pt_inseg, pt_outhit into pt_outseg.
 */
#ifndef VIRER_RT_PARTITION_H
#define VIRER_RT_PARTITION_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "ku/ptbl.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct ku_bitv;
struct region;
struct resource;
struct rt_i;
struct seg;
union tree;

/* Magic of a partition list head (RT_PT_MAGIC is a member's). */
#define RT_PT_HD_MAGIC_NAME "struct partition list head"

struct partition {
    uint32_t pt_magic;         /* RT_PT_MAGIC, head RT_PT_HD_MAGIC */
    struct partition *pt_forw; /* list links; layout of ku_list */
    struct partition *pt_back;
    struct seg *pt_inseg;  /* segment whose hit opens the interval */
    struct hit *pt_inhit;  /* its seg_in or seg_out */
    struct seg *pt_outseg; /* segment whose hit closes it */
    struct hit *pt_outhit;
    struct region *pt_regionp;      /* claimant; null until evaluated */
    char pt_inflip;                 /* 1: pt_inhit is an exit hit */
    char pt_outflip;                /* 1: pt_outhit is an entry hit */
    /* On a ray's input list: pt_seglist's count when no region claimed
     * the partition (the segments only grow), 0 when not yet evaluated,
     * so a later final pass over the same segments need not evaluate it
     * again.  Fills padding: the record keeps its size. */
    uint32_t pt_unclaimed_segs;
    struct region **pt_overlap_reg; /* null-terminated claimants, or null */
    struct ku_ptbl pt_seglist;      /* segments covering the interval */
    /* Storage pt_overlap_reg points into when set; kept while the
     * partition sits in its resource's pool, so rays reuse it. */
    struct region **pt_overlap_buf;
    size_t pt_overlap_cap; /* slots of pt_overlap_buf */
};

#define RT_CK_PT(_p)    KU_CK_MAGIC(_p, RT_PT_MAGIC, "struct partition")
#define RT_CK_PT_HD(_p) KU_CK_MAGIC(_p, RT_PT_HD_MAGIC, RT_PT_HD_MAGIC_NAME)

/* Make hp an empty partition list head. */
static inline void rt_pt_list_init(struct partition *hp)
{
    hp->pt_magic = RT_PT_HD_MAGIC;
    hp->pt_forw = hp->pt_back = hp;
}

/* Insert pp before x; before the head appends at the tail. */
static inline void rt_pt_insert(struct partition *x, struct partition *pp)
{
    pp->pt_forw = x;
    pp->pt_back = x->pt_back;
    x->pt_back->pt_forw = pp;
    x->pt_back = pp;
}

/* Unlink pp from its list. */
static inline void rt_pt_dequeue(struct partition *pp)
{
    pp->pt_forw->pt_back = pp->pt_back;
    pp->pt_back->pt_forw = pp->pt_forw;
    pp->pt_forw = pp->pt_back = NULL;
}

/* A partition from resp's free list, or a new one; counted as taken (and
 * made when new).  Its links and other fields are stale but for an empty
 * pt_seglist: callers fill every field. */
struct partition *rt_pt_take(struct resource *resp);

/* Give pp (unlinked) back to the front of resp's free list, its
 * pt_overlap_reg cleared (the storage stays with pp); counted as freed. */
void rt_pt_give_back(struct partition *pp, struct resource *resp);

/* Unlink and give back every partition of the list headed by hp. */
void rt_pt_give_back_list(struct partition *hp, struct resource *resp);

/* Weaving.  Moves every segment of the list headed by in_hd (its link l)
 * to the tail of out_hd's list and weaves it into the list headed by
 * PartHdp; segments dropped as defective, inside-out, far behind, or of
 * zero thickness inside a partition, stay on out_hd without a partition. */
void rt_boolweave(struct seg *out_hd, struct seg *in_hd, struct partition *PartHdp,
                  struct application *ap);

/* Weave one segment whose entry and exit lie within tolerance. */
void bool_weave0seg(struct seg *segp, struct partition *PartHdp, struct application *ap);

/* Boolean evaluation of tree over partp: 1 when the region claims it, 0
 * when not, -1 when not because the exclusive-or that decides the value
 * has both sides holding (no claim either).  A bad operator logs and
 * gives 1. */
int bool_eval(union tree *treep, struct partition *partp, struct resource *resp);

/* 1 when the tree's value on partp is fixed by the solids marked in
 * solidbits, else 0. */
int bool_test_tree(const union tree *treep, const struct ku_bitv *solidbits,
                   const struct region *regionp, const struct partition *partp);

/* Grow resp's evaluation stack: 128 entries first, then doubling. */
void bool_extend_boolstack(struct resource *resp);

/* Evaluate the pending partitions of InputHdp in order and move claimed
 * ones to FinalHdp, merging neighbours of one region; startdist is only
 * traced, enddist is the far end of the cells walked so far.  1 when
 * ap->a_onehit is satisfied and shooting may stop, else 0.  regiontbl is
 * the caller's scratch table, solidbits the solids shot so far. */
int rt_boolfinal(struct partition *InputHdp, struct partition *FinalHdp, double startdist,
                 double enddist, struct ku_ptbl *regiontbl, struct application *ap,
                 const struct ku_bitv *solidbits);

/* Overlap callbacks: report (log) and resolve (null losing slots of
 * regiontbl, or empty it to drop the partition). */
void rt_default_logoverlap(struct application *ap, const struct partition *pp,
                           const struct ku_ptbl *regiontbl, const struct partition *InputHdp);
void rt_default_multioverlap(struct application *ap, struct partition *pp,
                             struct ku_ptbl *regiontbl, struct partition *InputHdp);

/* The two-region rule: 0 drop the partition, 1 keep reg1, 2 keep reg2. */
int rt_default_overlap(struct application *ap, struct partition *pp, struct region *reg1,
                       struct region *reg2, struct partition *InputHdp);

/* FASTGEN rules on two slots of a region table: the plate keeps the
 * partition over a volume; of two volumes one is chosen by where their
 * segments start. */
void rt_fastgen_plate_vol_overlap(struct region **fr1, struct region **fr2, struct partition *pp,
                                  struct application *ap);
void rt_fastgen_vol_vol_overlap(struct region **fr1, struct region **fr2,
                                const struct partition *pp);

/* Fill sl (initialised here) with pp's segments of solids used by regp. */
void bool_region_seglist_for_partition(struct ku_ptbl *sl, const struct partition *pp,
                                       const struct region *regp);

/* Largest ray number among tree's solids with a segment in pp, or -1. */
int bool_max_raynum(const union tree *tp, const struct partition *pp);

/* Overlap reports made so far in this process. */
int rt_overlap_report_count(void);

KORVID_END_C

#endif /* VIRER_RT_PARTITION_H */
