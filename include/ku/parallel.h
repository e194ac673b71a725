/*
 * parallel.h: parallel execution on worker threads, and the thread slots
 * that give each worker its parallel id.
 *
 * The id is thread-local: 0 in the main thread and in every thread the
 * library did not start; a worker sets its own id when it begins.  Ids
 * index a process-wide table of thread slots, which also records who
 * started whom (parent_id) and how many workers a slot has running
 * (started - finished); nested calls with a count of 0 inherit their
 * ancestor's count and throttle on it.  Slot 0 belongs to the main thread
 * and is never handed to a worker.  The table changes only under
 * KU_SEM_THREAD.
 */
#ifndef KU_PARALLEL_H
#define KU_PARALLEL_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"

KORVID_BEGIN_C

/* The calling thread's parallel id (0 outside the library's workers). */
int ku_parallel_id(void);

/* Read and write the thread-local parallel id. */
int ku_get_parallel_id(void);
void ku_set_parallel_id(int id);

/* Most workers one ku_parallel call runs. */
#define KU_MAX_PSW 1024

/* Entries of the slot table. */
#define KU_THREAD_SLOTS (1 << 20)

struct ku_thread_slot {
    int32_t thread_id; /* the slot's own number while claimed; 0 when free */
    int32_t parent_id; /* parallel id of the thread that started the worker */
    int64_t ncpu;      /* worker count of the slot's first ku_parallel use; 0 unset */
    int64_t started;   /* workers started with this slot as parent */
    int64_t finished;  /* of those, the ones that have finished */
};

/*
 * Run func(id, data) on ncpu worker threads and return when all have
 * finished.  ncpu 1 runs func(0, data) on the calling thread; ncpu 0
 * inherits the count of the nearest enclosing call (the processor count at
 * top level) and waits before each start while that many workers of the
 * parent are running.  Counts above KU_MAX_PSW are lowered to it and,
 * unless KU_DEBUG_PARALLEL is set, counts above the processor count to
 * that.  A null func does nothing.  LIBKU_AFFINITY (hexadecimal, non-zero)
 * pins each worker to a processor.  A worker whose thread cannot be
 * created runs on the calling thread, with its own id.
 */
void ku_parallel(void (*func)(int id, void *data), size_t ncpu, void *data);

/* Processors reported by the platform, at least 1. */
size_t ku_avail_cpus(void);

/* Sleep for the given number of microseconds; the timed wait's result. */
int ku_snooze(int64_t microseconds);

/* Pin the calling thread to processor (id mod ku_avail_cpus()) mod 64;
 * 0, or -1 on failure. */
int ku_set_affinity(int id);

/*
 * operation 0: the slot of id (a free slot claimed when id is negative),
 * its thread_id set to its number and, when its ncpu is 0, its ncpu set to
 * ncpu; null when id is out of range or no slot is free.
 * operation 1: clear the slot of id; null.
 * Other operations: null.
 */
struct ku_thread_slot *ku_thread_slot_get(int operation, int id, int64_t ncpu);

KORVID_END_C

#endif /* KU_PARALLEL_H */
