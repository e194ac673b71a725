/*
 * cut_workers.cpp: cutting the space partition on several workers.
 *
 * Invariant: a box is cut by one worker at a time; the queue of waiting
 * boxes (rti_cuts_waiting) is only touched under RT_SEM_MODEL, the node
 * pool hands out each node once (cut_nodes.cpp), and everything else a
 * worker writes belongs to the subtree it holds.  The tree is the serial one, as each box's cut depends
 * only on its contents and depth.
 */
#include <stdint.h>

#include <atomic>

#include "ku/parallel.h"
#include "ku/ptbl.h"
#include "ku/sem.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "cut_private.h"

/*
 * Parallel cutting.  Boxes near the root are tasks in rti_cuts_waiting
 * (node and depth as two entries, under RT_SEM_MODEL): a worker cuts a
 * task's box once, queues the right child and goes on with the left, so
 * the top levels already spread over the workers; below CUT_TASK_DEPTH a
 * worker cuts its whole subtree itself.  Each box's cut depends only on
 * its contents and depth, so the tree equals the serial one.
 */
#define CUT_TASK_DEPTH        10
#define CUT_IDLE_MICROSECONDS 50

struct cut_workers {
    struct rt_i *rtip;
    std::atomic<long> pending; /* tasks queued or being cut */
    std::atomic<long> queued;  /* tasks queued; idle workers poll this,
                                     * not the semaphore the node pool needs */
};

static void cut_task_push(struct cut_workers *w, union cutter *cutp, size_t depth)
{
    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    ku_ptbl_ins(&w->rtip->rti_cuts_waiting, cutp);
    ku_ptbl_ins(&w->rtip->rti_cuts_waiting, (void *)(uintptr_t)depth);
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
    w->queued.fetch_add(1);
}

/* 1 with the most recent task, 0 when none is queued. */
static int cut_task_pop(struct cut_workers *w, union cutter **cutpp, size_t *depthp)
{
    struct ku_ptbl *q = &w->rtip->rti_cuts_waiting;
    int found = 0;

    if (w->queued.load() <= 0)
        return 0;
    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    if (q->end >= 2) {
        *depthp = (size_t)(uintptr_t)q->buffer[--q->end];
        *cutpp = (union cutter *)q->buffer[--q->end];
        found = 1;
    }
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
    if (found)
        w->queued.fetch_sub(1);
    return found;
}

static void cut_task_run(struct cut_workers *w, union cutter *cutp, size_t depth)
{
    for (;;) {
        if (depth >= CUT_TASK_DEPTH) {
            rt_ct_optim(w->rtip, cutp, depth);
            return;
        }
        if (!rt_ct_step(w->rtip, cutp, depth))
            return;
        w->pending.fetch_add(1);
        cut_task_push(w, cutp->cn.cut_right, depth + 1);
        cutp = cutp->cn.cut_left;
        depth++;
    }
}

static void cut_worker(int id, void *data)
{
    struct cut_workers *w = (struct cut_workers *)data;
    union cutter *cutp;
    size_t depth;

    (void)id;
    for (;;) {
        if (cut_task_pop(w, &cutp, &depth)) {
            cut_task_run(w, cutp, depth);
            w->pending.fetch_sub(1);
        } else if (w->pending.load() == 0) {
            return;
        } else {
            ku_snooze(CUT_IDLE_MICROSECONDS);
        }
    }
}

void rt_ct_optim_workers(struct rt_i *rtip, size_t ncpu)
{
    struct cut_workers w;

    if (ncpu == 1 || rtip->rti_cut_root.cut_type != CUT_BOXNODE) {
        rt_ct_optim(rtip, &rtip->rti_cut_root, 0);
        return;
    }
    w.rtip = rtip;
    w.pending.store(1);
    w.queued.store(0);
    ku_ptbl_reset(&rtip->rti_cuts_waiting);
    cut_task_push(&w, &rtip->rti_cut_root, 0);
    ku_parallel(cut_worker, ncpu, &w);
}
