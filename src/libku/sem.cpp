/*
 * sem.cpp: the table of numbered recursive semaphores, the name
 * registry, per-thread hold counts and the library's load/unload actions.
 *
 * Invariants: entries 0 .. sem_count-1 of sem_table carry
 * KU_SEMAPHORE_MAGIC and an initialised lock; the count only grows (until
 * ku_semaphore_free) and is raised under the spin flag.  Registry position
 * k (0-based) is semaphore number k+1; position 0 is "SEM_LOCK", which
 * guards the registry.  sem_holds[i] counts how often the calling thread
 * holds semaphore i; entries at and above sem_hiwater are 0.
 */
#include "ku/sem.h"

#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "ku/prog.h"
#include "ku/str.h"
#include "plat_mutex.h"

struct ku_semaphore {
    uint32_t magic;
    struct ku_plat_rmutex lock;
};

int KU_SEM_GENERAL;
int KU_SEM_SYSCALL;
int KU_SEM_KN_NOISE;
int KU_SEM_MAPPEDFILE;
int KU_SEM_THREAD;
int KU_SEM_MALLOC;
int KU_SEM_DATETIME;
int KU_SEM_DIR;

static struct ku_semaphore sem_table[KU_SEM_MAX];
static std::atomic<uint32_t> sem_count(0);
static std::atomic<int> sem_spin(0);

/* Registry: the first names sit in static storage so that registering the
 * library's own names at load allocates nothing. */
#define SEM_REG_STATIC 64
static const char *reg_static[SEM_REG_STATIC];
static const char **reg_names = reg_static;
static size_t reg_len;
static size_t reg_cap = SEM_REG_STATIC;
static std::atomic<int> reg_ready(0);

static thread_local uint32_t sem_holds[KU_SEM_MAX];
static thread_local uint32_t sem_hiwater;

static void spin_take(void)
{
    int expected = 0;
    while (!sem_spin.compare_exchange_weak(expected, 1, std::memory_order_acquire))
        expected = 0;
}

static void spin_give(void)
{
    sem_spin.exchange(0, std::memory_order_release);
}

/* Grow the table to n entries; n above the table size stops the process. */
static void sem_init64(uint64_t n)
{
    uint32_t i;

    if (n == 0)
        n = 1;
    if (sem_count.load(std::memory_order_acquire) >= n)
        return;
    if (n > KU_SEM_MAX) {
        fprintf(stderr, "ku_semaphore_init(): could not initialize %lld semaphores, max is %d\n",
                (long long)n, KU_SEM_MAX);
        fflush(stderr);
        exit(2);
    }
    spin_take();
    for (i = sem_count.load(std::memory_order_relaxed); i < n; i++) {
        memset(&sem_table[i], 0, sizeof(sem_table[i]));
        sem_table[i].magic = KU_SEMAPHORE_MAGIC;
        (void)ku_plat_rmutex_init(&sem_table[i].lock);
    }
    if (sem_count.load(std::memory_order_relaxed) < n)
        sem_count.store((uint32_t)n, std::memory_order_release);
    spin_give();
}

void ku_semaphore_init(unsigned int n)
{
    sem_init64(n);
}

static struct ku_semaphore *sem_entry(unsigned int number)
{
    struct ku_semaphore *s;

    sem_init64((uint64_t)number + 1);
    s = &sem_table[number];
    KU_CK_MAGIC(s, KU_SEMAPHORE_MAGIC, "ku_semaphore");
    return s;
}

void ku_semaphore_acquire(unsigned int number)
{
    struct ku_semaphore *s = sem_entry(number);

    ku_plat_rmutex_lock(&s->lock);
    sem_holds[number]++;
    if (number >= sem_hiwater)
        sem_hiwater = number + 1;
}

void ku_semaphore_release(unsigned int number)
{
    struct ku_semaphore *s = sem_entry(number);

    if (sem_holds[number] > 0)
        sem_holds[number]--;
    ku_plat_rmutex_unlock(&s->lock);
}

uint32_t ku_semaphore_held(unsigned int number)
{
    return number < KU_SEM_MAX ? sem_holds[number] : 0;
}

uint32_t ku_semaphore_holds_snapshot(uint32_t *counts, uint32_t max)
{
    uint32_t n = sem_hiwater < max ? sem_hiwater : max;

    if (n > 0)
        memcpy(counts, sem_holds, n * sizeof(uint32_t));
    return n;
}

void ku_semaphore_release_holds(const uint32_t *counts, uint32_t n)
{
    uint32_t i, keep;

    for (i = 0; i < sem_hiwater; i++) {
        keep = (counts && i < n) ? counts[i] : 0;
        while (sem_holds[i] > keep)
            ku_semaphore_release(i);
    }
}

/* The registry, created with "SEM_LOCK" on first use. */
static void reg_get(void)
{
    if (reg_ready.load(std::memory_order_acquire))
        return;
    spin_take();
    if (!reg_ready.load(std::memory_order_relaxed)) {
        reg_names = reg_static;
        reg_cap = SEM_REG_STATIC;
        reg_names[0] = "SEM_LOCK";
        reg_len = 1;
        reg_ready.store(1, std::memory_order_release);
    }
    spin_give();
}

int ku_semaphore_register(const char *name)
{
    size_t i;
    int number;

    reg_get();
    ku_semaphore_acquire(1);
    for (i = 0; i < reg_len; i++) {
        if (ku_strcmp(reg_names[i], name) == 0) {
            ku_semaphore_release(1);
            return (int)(i + 1);
        }
    }
    if (reg_len == reg_cap) {
        size_t cap = reg_cap * 2;
        const char **grown = (const char **)ku_malloc(cap * sizeof(*grown), "semaphore names");
        memcpy(grown, reg_names, reg_len * sizeof(*grown));
        if (reg_names != reg_static)
            ku_free((void *)reg_names, "semaphore names");
        reg_names = grown;
        reg_cap = cap;
    }
    reg_names[reg_len++] = name;
    number = (int)reg_len;
    ku_semaphore_release(1);
    return number;
}

void ku_semaphore_free(void)
{
    uint32_t i, n;

    /* Heap storage goes back while the locks still exist. */
    if (reg_names != reg_static) {
        const char **heap = reg_names;
        reg_names = reg_static;
        ku_free((void *)heap, "semaphore names");
    }
    spin_take();
    reg_cap = SEM_REG_STATIC;
    reg_len = 0;
    reg_ready.store(0, std::memory_order_release);
    n = sem_count.load(std::memory_order_relaxed);
    for (i = 0; i < n; i++) {
        ku_plat_rmutex_destroy(&sem_table[i].lock);
        sem_table[i].magic = 0;
    }
    sem_count.store(0, std::memory_order_release);
    spin_give();
}

/* Runs before any other use of the library: the utility semaphores get
 * the numbers 2 to 9 in this order, and the initial working directory is
 * recorded while it is still the one the program started in. */
__attribute__((constructor(101))) static void ku_library_load(void)
{
    char cwd[2048];

    KU_SEM_GENERAL = ku_semaphore_register("KU_SEM_GENERAL");
    KU_SEM_SYSCALL = ku_semaphore_register("KU_SEM_SYSCALL");
    KU_SEM_KN_NOISE = ku_semaphore_register("KU_SEM_KN_NOISE");
    KU_SEM_MAPPEDFILE = ku_semaphore_register("KU_SEM_MAPPEDFILE");
    KU_SEM_THREAD = ku_semaphore_register("KU_SEM_THREAD");
    KU_SEM_MALLOC = ku_semaphore_register("KU_SEM_MALLOC");
    KU_SEM_DATETIME = ku_semaphore_register("KU_SEM_DATETIME");
    KU_SEM_DIR = ku_semaphore_register("KU_SEM_DIR");
    (void)ku_getcwd_initial(cwd, sizeof(cwd));
}

/* Unload: the last destructor to run, so other teardown may still lock. */
__attribute__((destructor(101))) static void ku_library_unload(void)
{
    ku_semaphore_free();
}
