/*
 * cut_root.cpp: the root cell of the space partition: every live solid
 * listed in the root, and the unbounded ones also in the instance's
 * infinite box, the solid chains read on workers when there are several.
 *
 * Invariant: the lists are the ones of one walk of the chains in order
 * (chain 0 first): the root's solids, its piece lists and the infinite
 * box each in chain order, whatever the number of workers.  A worker
 * writes only its own range's record and its own slots of the root list.
 */
#include <math.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/parallel.h"
#include "virer/debug.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "cut_private.h"

/* Chains read per range; ranges are claimed by the workers in turn. */
#define ROOT_RANGE_CHAINS 64
#define ROOT_RANGES       (RT_NHASH / ROOT_RANGE_CHAINS)
/* Below this many solids one walk of the chains is quicker. */
#define ROOT_PARALLEL_SOLIDS 4096

/* What one range of chains adds: its count of whole solids for the root
 * list, then the first slot they take; its solids with pieces or without
 * bounds, in chain order, for the lists built on one thread. */
struct root_range {
    size_t plain, first;
    struct soltab **special;
    size_t nspecial, special_cap;
};

struct root_fill {
    struct rt_i *rtip;
    union cutter *root;
    struct root_range range[ROOT_RANGES];
    int pass;    /* 0 count, 1 write */
    size_t next; /* the next range to claim (atomic) */
};

/* A solid the root lists in its solid list (not as pieces). */
static int root_plain(const struct soltab *stp)
{
    return stp->st_npieces < 1;
}

/* A solid that needs rt_cut_extend on one thread: pieces, or no bounds. */
static int root_special(const struct soltab *stp)
{
    return !root_plain(stp) || isinf(stp->st_aradius);
}

static void root_add_special(struct root_range *r, struct soltab *stp)
{
    if (r->nspecial == r->special_cap) {
        r->special_cap = r->special_cap ? 2 * r->special_cap : 16;
        r->special = (struct soltab **)ku_realloc(
            r->special, r->special_cap * sizeof(struct soltab *), "root special solids");
    }
    r->special[r->nspecial++] = stp;
}

/* Pass 0: count range k's whole solids and note its special ones; pass
 * 1: write its whole solids from its first slot on. */
static void root_range_walk(struct root_fill *f, size_t k)
{
    struct rt_i *rtip = f->rtip;
    struct root_range *r = &f->range[k];
    struct soltab **list = f->root->bn.box_solids;
    size_t h, at = r->first;

    for (h = k * ROOT_RANGE_CHAINS; h < (k + 1) * ROOT_RANGE_CHAINS; h++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[h])
        {
            if (!(stp->st_aradius > 0))
                continue;
            if (f->pass == 0) {
                r->plain += (size_t)root_plain(stp);
                if (root_special(stp))
                    root_add_special(r, stp);
            } else if (root_plain(stp)) {
                list[at++] = stp;
            }
        }
    }
}

static void root_worker(int id, void *data)
{
    struct root_fill *f = (struct root_fill *)data;
    size_t k;

    (void)id;
    while ((k = __atomic_fetch_add(&f->next, 1, __ATOMIC_RELAXED)) < ROOT_RANGES)
        root_range_walk(f, k);
}

/* rt_cut_fill_root on ncpu workers: both passes over the chains on the
 * workers, the special solids' lists then on this thread in chain order. */
static void root_fill_parallel(struct rt_i *rtip, union cutter *root, size_t ncpu)
{
    struct root_fill *f = (struct root_fill *)ku_calloc(1, sizeof(struct root_fill), "root fill");
    struct boxnode *bp = &root->bn;
    size_t k, i, total = 0;

    f->rtip = rtip;
    f->root = root;
    ku_parallel(root_worker, ncpu, f);
    for (k = 0; k < ROOT_RANGES; k++) {
        f->range[k].first = total;
        total += f->range[k].plain;
    }
    /* The list has room for every solid (rt_cut_it_parallel sized it). */
    f->pass = 1;
    f->next = 0;
    ku_parallel(root_worker, ncpu, f);
    bp->box_count = total;
    for (k = 0; k < ROOT_RANGES; k++) {
        struct root_range *r = &f->range[k];
        for (i = 0; i < r->nspecial; i++) {
            struct soltab *stp = r->special[i];
            if (!root_plain(stp))
                rt_cut_extend(root, stp, rtip);
            if (isinf(stp->st_aradius))
                rt_cut_extend(&rtip->rti_infinite_box, stp, rtip);
        }
        if (r->special)
            ku_free(r->special, "root special solids");
    }
    ku_free(f, "root fill");
}

void rt_cut_fill_root(struct rt_i *rtip, union cutter *root, size_t ncpu)
{
    int h;

    if (ncpu > 1 && rtip->nsolids >= ROOT_PARALLEL_SOLIDS && !(rt_debug & RT_DEBUG_CUTDETAIL)) {
        root_fill_parallel(rtip, root, ncpu);
        return;
    }
    for (h = 0; h < RT_NHASH; h++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[h])
        {
            if (!(stp->st_aradius > 0))
                continue;
            rt_cut_extend(root, stp, rtip);
            if (isinf(stp->st_aradius))
                rt_cut_extend(&rtip->rti_infinite_box, stp, rtip);
        }
    }
}
