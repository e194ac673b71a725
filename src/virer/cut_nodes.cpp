/*
 * cut_nodes.cpp: the pool of cutter nodes of an instance (blocks of
 * RT_CUT_BLOCK nodes handed out by an atomic bump count, and a free list
 * linked through each free node's first word), the release of box storage
 * and of whole subtrees, and the count of a box's entries.
 *
 * Invariant: a node is handed out once, from the free list or as the next
 * unclaimed slot of the current block (rti_cut_block, whose count claims
 * slots without a lock); the free list, the block table
 * rti_busy_cutter_nodes and the change of the current block are only
 * touched under RT_SEM_MODEL.  After rt_ct_settle every node of every
 * block is either in use or on the free list.  A node handed out is owned
 * by its taker alone.  Cut nodes taken by rt_ct_get_cut are heap blocks of
 * a cut node's size, outside every block, and are freed to the heap.
 */
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "ku/sem.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"

/* One allocation of nodes.  Takers claim slots by adding to used, which
 * may run past RT_CUT_BLOCK by the number of racing takers; the header
 * fills a cache line so the count shares it with no node. */
struct rt_cut_block {
    int64_t used;
    char pad[64 - sizeof(int64_t)];
    union cutter nodes[RT_CUT_BLOCK];
};

/* Replace the exhausted current block seen (null at first) by a zeroed
 * one, unless another taker already did. */
static void cut_nodes_new_block(struct rt_i *rtip, struct rt_cut_block *seen)
{
    struct rt_cut_block *block;

    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    if (__atomic_load_n(&rtip->rti_cut_block, __ATOMIC_ACQUIRE) == seen) {
        if (rtip->rti_busy_cutter_nodes.l.magic != KU_PTBL_MAGIC)
            ku_ptbl_init(&rtip->rti_busy_cutter_nodes, 128, "rti_busy_cutter_nodes");
        block = (struct rt_cut_block *)ku_calloc(1, sizeof(struct rt_cut_block), " rt_ct_get");
        ku_ptbl_ins(&rtip->rti_busy_cutter_nodes, block);
        __atomic_store_n(&rtip->rti_cut_block, block, __ATOMIC_RELEASE);
    }
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
}

/* A node from the free list, or null when it is empty. */
static union cutter *cut_nodes_pop_free(struct rt_i *rtip)
{
    union cutter *cutp;

    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    cutp = rtip->rti_cut_free;
    if (cutp != NULL)
        __atomic_store_n(&rtip->rti_cut_free, cutp->cut_forw, __ATOMIC_RELEASE);
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
    return cutp;
}

/* The next unclaimed slot of the current block, or null when there is no
 * block or it is used up (*seenp then names the block seen). */
static union cutter *cut_nodes_bump(struct rt_i *rtip, struct rt_cut_block **seenp)
{
    struct rt_cut_block *block = __atomic_load_n(&rtip->rti_cut_block, __ATOMIC_ACQUIRE);
    int64_t slot;

    *seenp = block;
    if (block == NULL)
        return NULL;
    slot = __atomic_fetch_add(&block->used, 1, __ATOMIC_RELAXED);
    return slot < RT_CUT_BLOCK ? &block->nodes[slot] : NULL;
}

union cutter *rt_ct_get(struct rt_i *rtip)
{
    union cutter *cutp = NULL;
    struct rt_cut_block *seen;

    /* Freed nodes go first; a partition build finds the list empty and
     * takes no lock but once a block. */
    while (cutp == NULL) {
        if (__atomic_load_n(&rtip->rti_cut_free, __ATOMIC_ACQUIRE) != NULL)
            cutp = cut_nodes_pop_free(rtip);
        if (cutp == NULL)
            cutp = cut_nodes_bump(rtip, &seen);
        if (cutp == NULL)
            cut_nodes_new_block(rtip, seen);
    }
    cutp->cut_forw = NULL;
    return cutp;
}

void rt_ct_put(struct rt_i *rtip, union cutter *cutp)
{
    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    cutp->cut_forw = rtip->rti_cut_free;
    __atomic_store_n(&rtip->rti_cut_free, cutp, __ATOMIC_RELEASE);
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
}

void rt_ct_settle(struct rt_i *rtip)
{
    struct rt_cut_block *block = rtip->rti_cut_block;
    int64_t i;

    if (block == NULL)
        return;
    rtip->rti_cut_block = NULL;
    for (i = RT_CUT_BLOCK - 1; i >= block->used; i--) {
        block->nodes[i].cut_forw = rtip->rti_cut_free;
        rtip->rti_cut_free = &block->nodes[i];
    }
}

size_t rt_ct_piece_count(const union cutter *cutp)
{
    size_t n;
    uint64_t i;

    KU_ASSERT(cutp->cut_type == CUT_BOXNODE);
    n = (size_t)cutp->bn.box_count;
    for (i = 0; i < cutp->bn.box_piece_count; i++)
        n += (size_t)cutp->bn.box_piecelists[i].npieces;
    return n;
}

void rt_ct_release_storage(union cutter *cutp)
{
    struct boxnode *bp = &cutp->bn;
    uint64_t i;

    switch (cutp->cut_type) {
    case CUT_CUTNODE: return;
    case CUT_BOXNODE: break;
    default:
        /* fixed text */
        ku_log("rt_ct_release_storage: Unknown type [%d]\n", cutp->cut_type);
        return;
    }
    if (bp->box_solids)
        ku_free(bp->box_solids, "union cutter box_solids");
    bp->box_solids = NULL;
    bp->box_count = bp->box_capacity = 0;
    for (i = 0; i < bp->box_piece_count; i++) {
        struct rt_piecelist *plp = &bp->box_piecelists[i];
        RT_CK_PIECELIST(plp);
        ku_free(plp->pieces, "olp->pieces[]");
        plp->pieces = NULL;
        plp->magic = 0;
    }
    if (bp->box_piecelists)
        ku_free(bp->box_piecelists, "rt_piecelist");
    bp->box_piecelists = NULL;
    bp->box_piece_count = bp->box_piece_capacity = 0;
}

union cutter *rt_ct_get_cut(struct rt_i *rtip)
{
    (void)rtip;
    return (union cutter *)ku_calloc(1, sizeof(struct cutnode), "cut node");
}

static int cut_nodes_by_address(const void *a, const void *b)
{
    uintptr_t x = (uintptr_t) * (void *const *)a, y = (uintptr_t) * (void *const *)b;

    return x < y ? -1 : x > y;
}

/* 1 when cutp lies in one of the instance's blocks, whose table is sorted
 * by address. */
static int cut_nodes_in_block(const struct rt_i *rtip, const union cutter *cutp)
{
    const struct ku_ptbl *t = &rtip->rti_busy_cutter_nodes;
    uintptr_t p = (uintptr_t)cutp;
    int64_t lo = 0, hi;

    if (t->l.magic != KU_PTBL_MAGIC)
        return 0;
    hi = t->end;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if ((uintptr_t)t->buffer[mid] + sizeof(struct rt_cut_block) <= p)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < t->end && (uintptr_t)t->buffer[lo] <= p;
}

static void cut_nodes_free_below(struct rt_i *rtip, union cutter *cutp);

/* Free the subtree below one child and return the child to the pool, or
 * to the heap when it is a small cut node. */
static void cut_nodes_drop_child(struct rt_i *rtip, union cutter *child)
{
    cut_nodes_free_below(rtip, child);
    if (child->cut_type == CUT_CUTNODE && !cut_nodes_in_block(rtip, child)) {
        ku_free(child, "cut node");
        return;
    }
    rt_ct_release_storage(child);
    rt_ct_put(rtip, child);
}

void rt_fr_cut(struct rt_i *rtip, union cutter *cutp)
{
    struct ku_ptbl *t = &rtip->rti_busy_cutter_nodes;

    if (t->l.magic == KU_PTBL_MAGIC && t->end > 1)
        qsort(t->buffer, (size_t)t->end, sizeof(t->buffer[0]), cut_nodes_by_address);
    cut_nodes_free_below(rtip, cutp);
}

static void cut_nodes_free_below(struct rt_i *rtip, union cutter *cutp)
{
    if (cutp == NULL) {
        /* fixed text */
        ku_log("rt_fr_cut NULL\n");
        return;
    }
    switch (cutp->cut_type) {
    case CUT_CUTNODE:
        if (cutp->cn.cut_left)
            cut_nodes_drop_child(rtip, cutp->cn.cut_left);
        cutp->cn.cut_left = NULL;
        if (cutp->cn.cut_right)
            cut_nodes_drop_child(rtip, cutp->cn.cut_right);
        cutp->cn.cut_right = NULL;
        return;
    case CUT_BOXNODE: rt_ct_release_storage(cutp); return;
    default:
        /* fixed text */
        ku_log("rt_fr_cut: Unknown type [%d]\n", cutp->cut_type);
        return;
    }
}

void rt_ct_release_nodes(struct rt_i *rtip)
{
    int64_t i;

    if (rtip->rti_cuts_waiting.l.magic == KU_PTBL_MAGIC)
        ku_ptbl_free(&rtip->rti_cuts_waiting);
    memset(&rtip->rti_cuts_waiting, 0, sizeof(rtip->rti_cuts_waiting));
    rtip->rti_cut_free = NULL;
    rtip->rti_cut_block = NULL;
    if (rtip->rti_busy_cutter_nodes.l.magic != KU_PTBL_MAGIC)
        return;
    for (i = 0; i < rtip->rti_busy_cutter_nodes.end; i++)
        ku_free(rtip->rti_busy_cutter_nodes.buffer[i], " rt_ct_get");
    ku_ptbl_free(&rtip->rti_busy_cutter_nodes);
    memset(&rtip->rti_busy_cutter_nodes, 0, sizeof(rtip->rti_busy_cutter_nodes));
}
