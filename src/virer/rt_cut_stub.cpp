/*
 * rt_cut_stub.cpp: a stand-in space partition until the real one lands:
 * one root cell holding every live solid (and all pieces of solids with
 * pieces), the unbounded solids also in the infinite box, and the
 * statistics of that single cell.  Every definition is weak, so the real
 * partition replaces it; this file goes away when it does.
 *
 * Invariant: the root and the infinite box are box nodes whose arrays
 * this file allocated; no node block is ever made.
 */
#include <math.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"

#define RT_CUT_STUB_WEAK __attribute__((weak))

static void rt_cut_stub_add(union cutter *cutp, struct soltab *stp)
{
    struct boxnode *bp = &cutp->bn;
    if (stp->st_npieces < 1) {
        if (bp->box_count >= bp->box_capacity) {
            bp->box_capacity = bp->box_capacity ? bp->box_capacity * 2 : 16;
            bp->box_solids = (struct soltab **)ku_realloc(
                bp->box_solids, bp->box_capacity * sizeof(struct soltab *), "box_solids");
        }
        bp->box_solids[bp->box_count++] = stp;
        return;
    }
    if (bp->box_piece_count >= bp->box_piece_capacity) {
        bp->box_piece_capacity = bp->box_piece_capacity ? bp->box_piece_capacity * 2 : 8;
        bp->box_piecelists = (struct rt_piecelist *)ku_realloc(
            bp->box_piecelists, bp->box_piece_capacity * sizeof(struct rt_piecelist),
            "box_piecelists");
    }
    struct rt_piecelist *plp = &bp->box_piecelists[bp->box_piece_count++];
    plp->magic = RT_PIECELIST_MAGIC;
    plp->stp = stp;
    plp->npieces = (size_t)stp->st_npieces;
    plp->pieces = (int *)ku_malloc(plp->npieces * sizeof(int), "pieces[]");
    for (size_t i = 0; i < plp->npieces; i++)
        plp->pieces[i] = (int)i;
}

RT_CUT_STUB_WEAK void rt_ct_release_storage(union cutter *cutp)
{
    if (cutp->cut_type != CUT_BOXNODE)
        return;
    struct boxnode *bp = &cutp->bn;
    if (bp->box_solids)
        ku_free(bp->box_solids, "box_solids");
    for (size_t i = 0; i < bp->box_piece_count; i++)
        ku_free(bp->box_piecelists[i].pieces, "pieces[]");
    if (bp->box_piecelists)
        ku_free(bp->box_piecelists, "box_piecelists");
    bp->box_solids = NULL;
    bp->box_piecelists = NULL;
    bp->box_count = bp->box_capacity = 0;
    bp->box_piece_count = bp->box_piece_capacity = 0;
}

RT_CUT_STUB_WEAK void rt_cut_it(struct rt_i *rtip)
{
    union cutter *root = &rtip->rti_cut_root;
    memset((void *)root, 0, sizeof(*root));
    root->cut_type = CUT_BOXNODE;
    KN_VMOVE(root->bn.box_min, rtip->rti_model_min);
    KN_VMOVE(root->bn.box_max, rtip->rti_model_max);
    rtip->rti_infinite_box.cut_type = CUT_BOXNODE;
    for (int i = 0; i < RT_NHASH; i++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[i]) {
            if (!(stp->st_aradius > 0))
                continue;
            rt_cut_stub_add(root, stp);
            if (isinf(stp->st_aradius))
                rt_cut_stub_add(&rtip->rti_infinite_box, stp);
        }
    }
    rtip->rti_cut_count[2] = 1;
    rtip->rti_cut_total_solids = (int)root->bn.box_count;
    rtip->rti_cut_maxlen = (int)root->bn.box_count;
    rtip->rti_cut_maxdepth = 0;
    if (root->bn.box_piece_count == 0)
        rtip->rti_empty_cells++;
}

RT_CUT_STUB_WEAK void rt_fr_cut(struct rt_i *rtip, union cutter *cutp)
{
    (void)rtip;
    if (!cutp) {
        ku_log("rt_fr_cut NULL\n");
        return;
    }
    rt_ct_release_storage(cutp);
}

RT_CUT_STUB_WEAK void rt_ct_release_nodes(struct rt_i *rtip)
{
    if (rtip->rti_cuts_waiting.l.magic == KU_PTBL_MAGIC)
        ku_ptbl_free(&rtip->rti_cuts_waiting);
    rtip->rti_cut_free = NULL;
}

RT_CUT_STUB_WEAK void rt_pr_cut_info(const struct rt_i *rtip, const char *str)
{
    ku_log("%s %s: %d cut, %d box (%ld empty)\n", str, "NUBSP", rtip->rti_cut_count[1],
           rtip->rti_cut_count[2], (long)rtip->rti_empty_cells);
    ku_log("Cut: maxdepth=%d, nbins=%d, maxlen=%d, avg=%g\n", rtip->rti_cut_maxdepth,
           rtip->rti_cut_count[2], rtip->rti_cut_maxlen,
           rtip->rti_cut_count[2] ? (double)rtip->rti_cut_total_solids / rtip->rti_cut_count[2]
                                  : 0.0);
}
