/*
 * cut_nodes.cpp: the pool of cutter nodes of an instance (blocks of
 * RT_CUT_BLOCK, a free list linked through each free node's first
 * word), the release of box storage and of whole subtrees, and the count
 * of a box's entries.
 *
 * Invariant: rti_cut_free and rti_busy_cutter_nodes are only touched
 * under RT_SEM_MODEL, so nodes may be taken and returned from several
 * threads; a node handed out is owned by its taker alone.
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "ku/sem.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"

/* Push a zeroed block of nodes onto the free list; RT_SEM_MODEL held. */
static void cut_nodes_refill(struct rt_i *rtip)
{
    union cutter *block;
    int i;

    if (rtip->rti_busy_cutter_nodes.l.magic != KU_PTBL_MAGIC)
        ku_ptbl_init(&rtip->rti_busy_cutter_nodes, 128, "rti_busy_cutter_nodes");
    block = (union cutter *)ku_calloc(RT_CUT_BLOCK, sizeof(union cutter), " rt_ct_get");
    ku_ptbl_ins(&rtip->rti_busy_cutter_nodes, block);
    for (i = RT_CUT_BLOCK - 1; i >= 0; i--) {
        block[i].cut_forw = rtip->rti_cut_free;
        rtip->rti_cut_free = &block[i];
    }
}

union cutter *rt_ct_get(struct rt_i *rtip)
{
    union cutter *cutp;

    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    if (rtip->rti_cut_free == NULL)
        cut_nodes_refill(rtip);
    cutp = rtip->rti_cut_free;
    rtip->rti_cut_free = cutp->cut_forw;
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
    cutp->cut_forw = NULL;
    return cutp;
}

void rt_ct_put(struct rt_i *rtip, union cutter *cutp)
{
    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    cutp->cut_forw = rtip->rti_cut_free;
    rtip->rti_cut_free = cutp;
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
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

/* Free the subtree below one child and return the child to the pool. */
static void cut_nodes_drop_child(struct rt_i *rtip, union cutter *child)
{
    rt_fr_cut(rtip, child);
    rt_ct_release_storage(child);
    rt_ct_put(rtip, child);
}

void rt_fr_cut(struct rt_i *rtip, union cutter *cutp)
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
    if (rtip->rti_busy_cutter_nodes.l.magic != KU_PTBL_MAGIC)
        return;
    for (i = 0; i < rtip->rti_busy_cutter_nodes.end; i++)
        ku_free(rtip->rti_busy_cutter_nodes.buffer[i], " rt_ct_get");
    ku_ptbl_free(&rtip->rti_busy_cutter_nodes);
    memset(&rtip->rti_busy_cutter_nodes, 0, sizeof(rtip->rti_busy_cutter_nodes));
}
