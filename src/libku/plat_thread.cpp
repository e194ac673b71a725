/*
 * plat_thread.cpp: POSIX threads behind ku_parallel.
 *
 * Invariant: the injection counter is only ever decremented by a create
 * call that fails because of it.
 */
#include "plat_thread.h"

#include <errno.h>
#include <sched.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

// Creations still to fail. Each injected failure takes one off by compare-exchange, so racing
// creates cannot take it below zero.
static std::atomic<unsigned> plat_fail_count(0);
static std::atomic<int> plat_fail_err(0);

static pthread_mutex_t plat_wake_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t plat_wake_cond = PTHREAD_COND_INITIALIZER;
static std::atomic<int> plat_wake_waiters(0); /* spares wake-ups nobody waits for */

void ku_plat_thread_fail_next(unsigned n, int err)
{
    // The code goes in before the count, so a create that sees the new count cannot pick up the
    // older code.
    plat_fail_err.store(err);
    plat_fail_count.store(n);
}

/* Consume one injected failure, if any is pending. */
static int plat_injected_failure(void)
{
    unsigned n = plat_fail_count.load();
    while (n > 0) {
        // A failed exchange reloads n, so of two threads racing for the last failure one takes it
        // and the other sees 0 and leaves the loop.
        if (plat_fail_count.compare_exchange_weak(n, n - 1))
            return plat_fail_err.load();
    }
    return 0;
}

int ku_plat_thread_create(struct ku_plat_thread *t, ku_plat_thread_fn fn, void *arg)
{
    int err = plat_injected_failure();
    if (err != 0)
        return err;
    return pthread_create(&t->handle, NULL, fn, arg);
}

int ku_plat_thread_join(struct ku_plat_thread *t)
{
    return pthread_join(t->handle, NULL);
}

size_t ku_plat_ncpu(void)
{
    /* Asked once: the query reads a file, and every ku_parallel call
     * wants the count. */
    static std::atomic<size_t> cached(0);
    size_t n = cached.load(std::memory_order_relaxed);
    if (n == 0) {
        long online = sysconf(_SC_NPROCESSORS_ONLN);
        // 0 marks "not asked yet", so a failed query (-1) is cached as 1.
        n = online > 0 ? (size_t)online : 1;
        cached.store(n, std::memory_order_relaxed);
    }
    return n;
}

int ku_plat_pin_self(unsigned cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0 ? 0 : -1;
}

int ku_plat_snooze(int64_t microseconds)
{
    struct timeval tv;
    tv.tv_sec = (time_t)(microseconds / 1000000);
    tv.tv_usec = (suseconds_t)(microseconds % 1000000);
    return select(0, NULL, NULL, NULL, &tv);
}

void ku_plat_wake_lock(void)
{
    pthread_mutex_lock(&plat_wake_mutex);
    // Counted before the caller tests its condition; a waker must change that condition before it
    // calls ku_plat_wake_all, which skips the broadcast at zero.
    plat_wake_waiters.fetch_add(1);
}

void ku_plat_wake_unlock(void)
{
    plat_wake_waiters.fetch_sub(1);
    pthread_mutex_unlock(&plat_wake_mutex);
}

void ku_plat_wake_wait(int64_t microseconds)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += (time_t)(microseconds / 1000000);
    ts.tv_nsec += (long)(microseconds % 1000000) * 1000;
    // The deadline is absolute, and tv_nsec must stay below one second: 1500000 microseconds from
    // 10 s + 700000000 ns gives 11 s + 1200000000 ns, carried to 12 s + 200000000 ns.
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec++;
        ts.tv_nsec -= 1000000000L;
    }
    // Needs the lock held; it is released during the sleep and held again on return. Timeout and
    // wake-up look alike, so callers must retest their condition.
    pthread_cond_timedwait(&plat_wake_cond, &plat_wake_mutex, &ts);
}

void ku_plat_wake_all(void)
{
    if (plat_wake_waiters.load() == 0)
        return;
    // Taking the mutex keeps the broadcast from falling between a waiter's test and its sleep.
    pthread_mutex_lock(&plat_wake_mutex);
    pthread_cond_broadcast(&plat_wake_cond);
    pthread_mutex_unlock(&plat_wake_mutex);
}
