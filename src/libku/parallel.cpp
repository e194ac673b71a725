/*
 * parallel.cpp: ku_parallel, its workers and the thread-slot table.
 *
 * Invariants: a slot is free exactly when its thread_id is 0 (slot 0, the
 * main thread's, is never claimed); every claimed slot's number is its
 * thread_id; kup_free_hint is never above the lowest free slot numbered 1
 * or more; started and finished change only under KU_SEM_THREAD.  A call
 * returns only after every worker it started has been joined, so the
 * thread_data array and the parent slot outlive all its workers.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/parallel.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "plat_thread.h"

/* Start record of one worker. */
struct thread_data {
    void (*func)(int, void *);
    void *data;
    int32_t id;
    int32_t affinity;
    struct ku_thread_slot *parent;
    struct ku_plat_thread thread; /* valid when created */
    int created;
};

static struct ku_thread_slot kup_slots[KU_THREAD_SLOTS];
static int64_t kup_free_hint = 1;

#define KUP_DEBUG (ku_debug & KU_DEBUG_PARALLEL)

/* Claim the lowest free slot numbered 1 or more; its number, or -1.
 * Caller holds KU_SEM_THREAD. */
static int kup_claim_locked(void)
{
    for (int64_t i = kup_free_hint; i < KU_THREAD_SLOTS; i++) {
        if (kup_slots[i].thread_id == 0) {
            kup_slots[i].thread_id = (int32_t)i;
            kup_free_hint = i + 1;
            return (int)i;
        }
    }
    kup_free_hint = KU_THREAD_SLOTS;
    return -1;
}

/* Caller holds KU_SEM_THREAD. */
static void kup_clear_locked(int id)
{
    memset(&kup_slots[id], 0, sizeof(kup_slots[id]));
    if (id >= 1 && id < kup_free_hint)
        kup_free_hint = id;
}

struct ku_thread_slot *ku_thread_slot_get(int operation, int id, int64_t ncpu)
{
    if (operation != 0 && operation != 1)
        return NULL;
    if (id >= KU_THREAD_SLOTS || (operation == 1 && id < 0))
        return NULL;
    struct ku_thread_slot *slot = NULL;
    ku_semaphore_acquire((unsigned)KU_SEM_THREAD);
    if (operation == 1) {
        kup_clear_locked(id);
    } else {
        if (id < 0)
            id = kup_claim_locked();
        if (id >= 0) {
            slot = &kup_slots[id];
            slot->thread_id = id;
            if (slot->ncpu == 0 && ncpu != 0)
                slot->ncpu = ncpu;
        }
    }
    ku_semaphore_release((unsigned)KU_SEM_THREAD);
    return slot;
}

size_t ku_avail_cpus(void)
{
    size_t n = ku_plat_ncpu();
    if (KUP_DEBUG)
        fprintf(stderr, "ku_avail_cpus: counted %d cpus.\n", (int)n);
    return n;
}

int ku_snooze(int64_t microseconds)
{
    return ku_plat_snooze(microseconds);
}

int ku_set_affinity(int id)
{
    size_t ncpu = ku_avail_cpus();
    unsigned cpu = (unsigned)((size_t)(id < 0 ? -(int64_t)id : id) % ncpu) % 64;
    return ku_plat_pin_self(cpu);
}

/* Steps a worker takes around func, on whichever thread runs it. */
static void kup_worker_body(struct thread_data *td)
{
    ku_semaphore_acquire((unsigned)KU_SEM_THREAD);
    td->parent->started++;
    ku_semaphore_release((unsigned)KU_SEM_THREAD);

    td->func(td->id, td->data);

    ku_semaphore_acquire((unsigned)KU_SEM_THREAD);
    td->parent->finished++;
    kup_clear_locked(td->id);
    ku_semaphore_release((unsigned)KU_SEM_THREAD);
    ku_plat_wake_all();
}

static void *kup_worker_main(void *arg)
{
    struct thread_data *td = (struct thread_data *)arg;
    ku_set_parallel_id(td->id);
    if (td->affinity && ku_set_affinity(td->id) != 0)
        ku_log("WARNING: encountered unexpected problem setting CPU affinity\n");
    kup_worker_body(td);
    return NULL;
}

/*
 * A worker whose thread could not be created runs here, on the calling
 * thread, looking like a fresh worker: its own parallel id and no
 * thread-local recovery point, so a fatal error in func lands where it
 * would have on its own thread (func's recovery point for that id, or the
 * end of the process), never on the caller's frames while other workers
 * still run.  The caller's recovery chain, id and semaphore holds are put
 * back afterwards.
 */
static void kup_run_inline(struct thread_data *td)
{
    /* Nothing here allocates: thread creation fails when memory is short,
     * and a fatal error before the worker ran would lose it. */
    uint32_t holds[KU_SEM_MAX];
    uint32_t saved_held[KU_SEM_MAX];
    static_assert(sizeof(saved_held) == sizeof(((struct ku_recovery_point *)0)->held),
                  "saved hold counts must cover a recovery point's");
    uint32_t nholds = ku_semaphore_holds_snapshot(holds, KU_SEM_MAX);
    int saved_id = ku_get_parallel_id();
    struct ku_recovery_point *top = ku_recovery_current();
    struct ku_recovery_point *top_outer = NULL;
    uint32_t saved_nheld = 0;

    if (top != NULL) {
        struct ku_recovery_point *bottom = top;
        while (bottom->outer != NULL)
            bottom = bottom->outer;
        top_outer = top->outer;
        saved_nheld = top->nheld;
        memcpy(saved_held, top->held, sizeof(saved_held));
        ku_recovery_disarm(bottom); /* empties the chain */
    }

    ku_set_parallel_id(td->id);
    kup_worker_body(td);
    ku_set_parallel_id(saved_id);

    if (top != NULL) {
        /* Re-arming relinks top; its outer link and the hold counts it
         * recorded when first armed are put back as they were. */
        ku_recovery_arm(top);
        top->outer = top_outer;
        top->nheld = saved_nheld;
        memcpy(top->held, saved_held, sizeof(saved_held));
    }
    /* A fatal error caught by func's own point released every hold of
     * this thread, the caller's included: take those back. */
    for (uint32_t i = 0; i < nholds; i++)
        while (ku_semaphore_held(i) < holds[i])
            ku_semaphore_acquire(i);
}

/* Wait while the parent has n or more workers running. */
static void kup_throttle(struct ku_thread_slot *parent, int64_t n)
{
    ku_plat_wake_lock();
    for (;;) {
        ku_semaphore_acquire((unsigned)KU_SEM_THREAD);
        int64_t s = parent->started, f = parent->finished;
        ku_semaphore_release((unsigned)KU_SEM_THREAD);
        if (!(s >= f && s - f >= n))
            break;
        /* Workers wake us when they finish; the timeout is a safety net. */
        ku_plat_wake_wait(1000000);
    }
    ku_plat_wake_unlock();
}

static int kup_affinity_from_env(void)
{
    const char *s = getenv("LIBKU_AFFINITY");
    int v = s ? (int)strtoul(s, NULL, 16) : 0;
    if (KUP_DEBUG) {
        if (v)
            ku_log("CPU affinity enabled. (LIBKU_AFFINITY=%d)\n", v);
        else
            ku_log("CPU affinity disabled.\n");
    }
    return v;
}

/* The slot a count of 0 inherits from: the nearest ancestor (or parent
 * itself) whose ncpu is set, or the main thread's.  The walk is bounded so
 * that a damaged parent chain cannot loop. */
static struct ku_thread_slot *kup_inherit_locked(struct ku_thread_slot *parent)
{
    for (int steps = 0; steps < KU_THREAD_SLOTS; steps++) {
        if (parent->ncpu != 0 || parent->thread_id <= 0)
            break;
        int pid = parent->parent_id;
        if (pid < 0 || pid >= KU_THREAD_SLOTS)
            break;
        parent = &kup_slots[pid];
    }
    return parent;
}

void ku_parallel(void (*func)(int, void *), size_t ncpu, void *data)
{
    if (func == NULL)
        return;
    if (KUP_DEBUG)
        ku_log("ku_parallel(%zu, %p)\n", ncpu, data);
    if (ncpu > KU_MAX_PSW) {
        ku_log("WARNING: ku_parallel() ncpu(%zd) > MAX_PSW(%d), adjusting ncpu\n", (ssize_t)ncpu,
               KU_MAX_PSW);
        ncpu = KU_MAX_PSW;
    }
    int affinity = kup_affinity_from_env();
    if (!KUP_DEBUG) {
        size_t avail = ku_avail_cpus();
        if (ncpu > avail) {
            ku_log("%zd cpus requested, but only %zu available\n", (ssize_t)ncpu, avail);
            ncpu = avail;
        }
    }

    int my_id = ku_parallel_id();
    struct ku_thread_slot *parent = ku_thread_slot_get(0, my_id, (int64_t)ncpu);
    if (parent == NULL) /* an id the table cannot hold: count under main */
        parent = ku_thread_slot_get(0, 0, (int64_t)ncpu);

    if (ncpu == 1) {
        func(0, data);
        ku_semaphore_acquire((unsigned)KU_SEM_THREAD);
        parent->ncpu = parent->started = parent->finished = 0;
        ku_semaphore_release((unsigned)KU_SEM_THREAD);
        return;
    }

    int64_t nworkers = (int64_t)ncpu;
    int throttle = 0;
    if (ncpu == 0) {
        ku_semaphore_acquire((unsigned)KU_SEM_THREAD);
        parent = kup_inherit_locked(parent);
        nworkers = parent->ncpu;
        if (parent->started > 0)
            parent->started--;
        ku_semaphore_release((unsigned)KU_SEM_THREAD);
        if (nworkers <= 0)
            nworkers = (int64_t)ku_avail_cpus();
        if (nworkers > KU_MAX_PSW)
            nworkers = KU_MAX_PSW;
        throttle = 1;
    }

    struct thread_data *td = (struct thread_data *)ku_calloc(
        (size_t)nworkers, sizeof(struct thread_data), "struct thread_data *thread_context");
    for (int64_t i = 0; i < nworkers; i++) {
        ku_semaphore_acquire((unsigned)KU_SEM_THREAD);
        int id = kup_claim_locked();
        if (id < 0) {
            /* Give back what this call claimed before leaving. */
            for (int64_t k = 0; k < i; k++)
                kup_clear_locked(td[k].id);
            ku_semaphore_release((unsigned)KU_SEM_THREAD);
            ku_free(td, "struct thread_data *thread_context");
            ku_log("Compile-time parallelism limit reached (%d >= %d).\n", KU_THREAD_SLOTS,
                   KU_THREAD_SLOTS);
            ku_bomb("Unable to track threading.\n");
        }
        struct ku_thread_slot *slot = &kup_slots[id];
        slot->started = slot->finished = 0;
        slot->parent_id = my_id;
        if (slot->ncpu == 0)
            slot->ncpu = nworkers;
        ku_semaphore_release((unsigned)KU_SEM_THREAD);
        td[i].func = func;
        td[i].data = data;
        td[i].id = id;
        td[i].affinity = affinity;
        td[i].parent = parent;
    }

    for (int64_t i = 0; i < nworkers; i++) {
        if (throttle)
            kup_throttle(parent, nworkers);
        int err = ku_plat_thread_create(&td[i].thread, kup_worker_main, &td[i]);
        if (err == 0) {
            td[i].created = 1;
            continue;
        }
        ku_log("ku_parallel(): Error in CreateThread, Win32 error code %d.\n", err);
        kup_run_inline(&td[i]);
    }

    for (int64_t i = 0; i < nworkers; i++) {
        if (!td[i].created)
            continue;
        int err = ku_plat_thread_join(&td[i].thread);
        if (err != 0)
            ku_log("ku_parallel(): Error in WaitForMultipleObjects, Win32 error code %d.\n", err);
    }

    if (KUP_DEBUG)
        ku_log("ku_parallel(%zd) complete\n", (ssize_t)nworkers);
    ku_free(td, "struct thread_data *thread_context");
}
