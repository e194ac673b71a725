/*
 * malloc_pool.cpp: per-thread pools of small blocks (16 to 256 bytes in
 * sixteen size classes), so that loading and walking on many workers takes
 * no lock per allocation.  The platform heap grows each thread's arena a
 * page at a time under the process's address-space lock, which made eight
 * workers barely faster than one.
 *
 * Each thread owns a cache record reached through a thread-local pointer:
 * per class a free list and the unused end of its current slab.  A slab
 * (64 KiB, one class) is taken from one reserved range by an atomic bump,
 * so ownership of a block is an address test and its class a table entry.
 * Freed blocks go on the freeing thread's list; a list that reaches
 * POOL_BATCH blocks goes whole to the depot, from which a thread whose
 * list is empty takes a batch, of the next class up when its own class
 * has none waiting (a block is always its slab's size, whatever list it
 * was handed out from).  Records of ended threads are adopted by
 * new ones.  Memory is kept for reuse, never given back to the platform.
 *
 * Invariant: a block is on at most one list; a free block's link sits at
 * byte 8, past the poisoned first word; the depot and the record lists
 * are touched only under pool_lock, the cache records only by their
 * thread.  Sanitizer builds run without pools, so that the heap checker
 * sees every block.
 */
#include "malloc_pool.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "plat_vmem.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define POOL_BUILT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define POOL_BUILT 0
#endif
#endif
#ifndef POOL_BUILT
#define POOL_BUILT 1
#endif

#define POOL_CLASSES    16
#define POOL_SLAB_SHIFT 16
#define POOL_SLAB       ((size_t)1 << POOL_SLAB_SHIFT)
#define POOL_BATCH      512
#define POOL_LINK       8 /* byte offset of a free block's link */

/* Every 16 bytes: with the coarser steps above 128 a region's records of
 * 168 and 176 bytes each took 192, 30 MB at a million regions. */
static const size_t pool_class_size[POOL_CLASSES] = { 16,  32,  48,  64,  80,  96,  112, 128,
                                                      144, 160, 176, 192, 208, 224, 240, 256 };

struct pool_list {
    void *head;
    size_t count;
};

struct pool_cache {
    struct pool_list free[POOL_CLASSES];
    char *bump[POOL_CLASSES];
    char *end[POOL_CLASSES];
    struct pool_cache *next_free; /* records of ended threads */
};

struct pool_depot {
    struct pool_list *batches;
    size_t count, capacity;
    std::atomic<size_t> waiting; /* count, for a look without the lock */
};

static std::atomic<uintptr_t> pool_base(0);
static std::atomic<size_t> pool_bytes(0);
static std::atomic<size_t> pool_next_slab(0);
static uint8_t *pool_slab_class = NULL; /* class + 1 per slab */

static std::mutex pool_lock;
static struct pool_depot pool_depots[POOL_CLASSES];
static struct pool_cache *pool_spare = NULL;

static thread_local struct pool_cache *pool_mine = NULL;
static thread_local int pool_ended = 0;

static int pool_class_of(size_t n)
{
    return (int)((n + 15) >> 4) - 1;
}

static void **pool_link(void *p)
{
    return (void **)((char *)p + POOL_LINK);
}

/* The range and its class table, once; 0 when the pools stay off. */
static int pool_reserve(void)
{
    if (!POOL_BUILT)
        return 0;
    const char *env = getenv("KU_MALLOC_POOL");
    if (env && strcmp(env, "0") == 0)
        return 0;
    for (size_t gb = 64; gb >= 1; gb /= 4) {
        size_t bytes = gb << 30;
        void *table = ku_plat_vmem_reserve(bytes >> POOL_SLAB_SHIFT);
        if (!table)
            continue;
        void *range = ku_plat_vmem_reserve(bytes + POOL_SLAB);
        if (!range)
            continue; /* the small table stays reserved; it costs no memory */
        uintptr_t base = ((uintptr_t)range + POOL_SLAB - 1) & ~(uintptr_t)(POOL_SLAB - 1);
        pool_slab_class = (uint8_t *)table;
        pool_bytes.store(bytes, std::memory_order_relaxed);
        pool_base.store(base, std::memory_order_release);
        return 1;
    }
    return 0;
}

static int pool_on(void)
{
    static const int on = pool_reserve();
    return on;
}

/* Gives the record back when its thread ends.  Only the destructor of
 * this thread-local object runs; no frame holds it. */
struct pool_release {
    ~pool_release()
    {
        pool_ended = 1;
        if (!pool_mine)
            return;
        pool_lock.lock();
        pool_mine->next_free = pool_spare;
        pool_spare = pool_mine;
        pool_lock.unlock();
        pool_mine = NULL;
    }
};
static thread_local pool_release pool_releaser;

/* The calling thread's record, or null while the thread ends. */
static struct pool_cache *pool_cache_get(void)
{
    if (pool_mine)
        return pool_mine;
    if (pool_ended)
        return NULL;
    (void)&pool_releaser; /* odr-use: arms the release at thread end */
    pool_lock.lock();
    struct pool_cache *c = pool_spare;
    if (c)
        pool_spare = c->next_free;
    pool_lock.unlock();
    if (!c) {
        c = (struct pool_cache *)calloc(1, sizeof(*c));
        if (!c)
            return NULL;
    }
    c->next_free = NULL;
    pool_mine = c;
    return c;
}

static void pool_depot_put(int k, struct pool_list batch)
{
    struct pool_depot *d = &pool_depots[k];
    std::lock_guard<std::mutex> hold(pool_lock);
    if (d->count == d->capacity) {
        size_t cap = d->capacity ? 2 * d->capacity : 64;
        struct pool_list *grown =
            (struct pool_list *)realloc(d->batches, cap * sizeof(*grown));
        if (!grown)
            return; /* the batch is lost to reuse, never handed out twice */
        d->batches = grown;
        d->capacity = cap;
    }
    d->batches[d->count++] = batch;
    d->waiting.store(d->count, std::memory_order_relaxed);
}

static int pool_depot_take(int k, struct pool_list *out)
{
    struct pool_depot *d = &pool_depots[k];
    /* Threads that only allocate find the depot empty on every refill:
     * they look before they lock. */
    if (d->waiting.load(std::memory_order_relaxed) == 0)
        return 0;
    std::lock_guard<std::mutex> hold(pool_lock);
    if (d->count == 0)
        return 0;
    *out = d->batches[--d->count];
    d->waiting.store(d->count, std::memory_order_relaxed);
    return 1;
}

/* A whole batch of the next class up that no thread has asked for, onto
 * l, rather than new memory: a tree of a million unions, released, left
 * 46 MB of 48-byte blocks that nothing else could use.  A block keeps
 * its slab's class, so it goes back to its own class when released. */
static int pool_borrow(int k, struct pool_list *l)
{
    return k + 1 < POOL_CLASSES && pool_depot_take(k + 1, l);
}

/* A fresh slab for class k as c's bump region; 0 when the range is used. */
static int pool_new_slab(struct pool_cache *c, int k)
{
    size_t n = pool_bytes.load(std::memory_order_relaxed) >> POOL_SLAB_SHIFT;
    size_t i = pool_next_slab.fetch_add(1, std::memory_order_relaxed);
    if (i >= n)
        return 0;
    pool_slab_class[i] = (uint8_t)(k + 1);
    char *slab = (char *)pool_base.load(std::memory_order_relaxed) + (i << POOL_SLAB_SHIFT);
    size_t fit = POOL_SLAB / pool_class_size[k] * pool_class_size[k];
    c->bump[k] = slab;
    c->end[k] = slab + fit;
    return 1;
}

void *ku_pool_alloc(size_t size)
{
    if (size == 0 || size > KU_POOL_MAX || !pool_on())
        return NULL;
    struct pool_cache *c = pool_cache_get();
    if (!c)
        return NULL;
    int k = pool_class_of(size);
    struct pool_list *l = &c->free[k];
    if (!l->head && !pool_depot_take(k, l) && !pool_borrow(k, l)) {
        if (c->bump[k] == c->end[k] && !pool_new_slab(c, k))
            return NULL;
        void *p = c->bump[k];
        c->bump[k] += pool_class_size[k];
        return p;
    }
    void *p = l->head;
    l->head = *pool_link(p);
    l->count--;
    return p;
}

int ku_pool_owns(const void *p)
{
    uintptr_t base = pool_base.load(std::memory_order_relaxed);
    return base && (uintptr_t)p - base < pool_bytes.load(std::memory_order_relaxed);
}

static int pool_class_at(const void *p)
{
    uintptr_t base = pool_base.load(std::memory_order_relaxed);
    return pool_slab_class[((uintptr_t)p - base) >> POOL_SLAB_SHIFT] - 1;
}

size_t ku_pool_block_size(const void *p)
{
    return pool_class_size[pool_class_at(p)];
}

void ku_pool_release(void *p)
{
    int k = pool_class_at(p);
    struct pool_cache *c = pool_cache_get();
    if (!c) {
        struct pool_list one = { p, 1 };
        *pool_link(p) = NULL;
        pool_depot_put(k, one);
        return;
    }
    struct pool_list *l = &c->free[k];
    *pool_link(p) = l->head;
    l->head = p;
    if (++l->count >= POOL_BATCH) {
        pool_depot_put(k, *l);
        l->head = NULL;
        l->count = 0;
    }
}
