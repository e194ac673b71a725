/*
 * plat_thread.h: the portable thread layer under ku_parallel (POSIX
 * threads): creating and joining threads, the processor count, pinning,
 * a sub-second sleep, and one process-wide wake-up channel on which
 * throttled starters wait for workers to finish.
 *
 * Tests can make thread creation fail on purpose through
 * ku_plat_thread_fail_next().
 */
#ifndef KU_PLAT_THREAD_H
#define KU_PLAT_THREAD_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

struct ku_plat_thread {
    pthread_t handle;
};

typedef void *(*ku_plat_thread_fn)(void *arg);

/* Start fn(arg) on a new thread; 0, or the platform's error code. */
int ku_plat_thread_create(struct ku_plat_thread *t, ku_plat_thread_fn fn, void *arg);

/* Wait for t to end and release it; 0, or the platform's error code. */
int ku_plat_thread_join(struct ku_plat_thread *t);

/* Processors online (asked once per process), at least 1. */
size_t ku_plat_ncpu(void);

/* Pin the calling thread to processor cpu; 0, or -1 on failure. */
int ku_plat_pin_self(unsigned cpu);

/* Sleep through a timed select() without descriptors; its result. */
int ku_plat_snooze(int64_t microseconds);

/* Wake-up channel: waiters hold the lock while testing their condition and
 * wait at most the given time; ku_plat_wake_all() wakes every waiter. */
void ku_plat_wake_lock(void);
void ku_plat_wake_unlock(void);
void ku_plat_wake_wait(int64_t microseconds);
void ku_plat_wake_all(void);

/* Make the next n calls of ku_plat_thread_create fail with error code err
 * (n 0 ends the injection). */
void ku_plat_thread_fail_next(unsigned n, int err);

#endif /* KU_PLAT_THREAD_H */
