/*
 * malloc.cpp: allocation through the per-thread pools (small blocks) and
 * the platform heap, the failsafe reserve and poisoning on free.
 *
 * Invariants: no allocation takes a lock of ours on its fast path (one
 * global semaphore made parallel loading slower with every worker added,
 * and the platform heap's arena growth did the same, hence the pools);
 * KU_SEM_MALLOC stays registered for callers that want it but is not
 * taken here.  Small blocks come from the pools only while ku_heap is the
 * platform's own, so a test that swaps it in sees every request; a block
 * goes back to wherever its address says it came from.  No lock is held at any message or fatal
 * error.  The reserve is made at most once per process (reserve_made never
 * returns to 0) and reserve_block is owned by whoever exchanges it out.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/malloc.h"

#include <atomic>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ku/bomb.h"
#include "malloc_pool.h"

#define KU_MALLOC_MIN   8
#define KU_RESERVE_SIZE 65536

struct ku_heap_ops ku_heap = { malloc, calloc, realloc, free };

static std::atomic<void *> reserve_block(nullptr);
static std::atomic<int> reserve_made(0);

static const char *label_text(const char *label)
{
    return label ? label : "(null)";
}

/* A pool block for size bytes, or null for the heap to serve. */
static void *pool_block(size_t size)
{
    if (size > KU_POOL_MAX || ku_heap.alloc != malloc)
        return NULL;
    return ku_pool_alloc(size);
}

static void reserve_release_at_exit(void)
{
    ku_malloc_release_reserve();
}

/* The reserve is taken before the caller's own request, never inside it;
 * the exchange makes it once even when first allocations race. */
static void reserve_make(void)
{
    int expected = 0;

    if (reserve_made.load(std::memory_order_acquire))
        return;
    if (!reserve_made.compare_exchange_strong(expected, 1))
        return;
    if (reserve_block.load() == nullptr)
        reserve_block.store(malloc(KU_RESERVE_SIZE));
    atexit(reserve_release_at_exit);
}

void ku_malloc_release_reserve(void)
{
    void *p = reserve_block.exchange(nullptr);

    free(p);
}

int ku_malloc_reserve_held(void)
{
    return reserve_block.load() != nullptr;
}

static void zero_size(size_t count, size_t size, const char *label)
{
    fprintf(stderr, "ERROR: alloc size=0 (cnt=%llu, sz=%llu) %s\n", (unsigned long long)count,
            (unsigned long long)size, label_text(label));
    fflush(stderr);
    ku_bomb("ERROR: ku_malloc(0)\n");
}

static void exhausted(void)
{
    fputs("ku_malloc: Insufficient memory available\n", stderr);
    fflush(stderr);
    ku_bomb("ku_malloc: malloc failure");
}

void *ku_malloc(size_t size, const char *label)
{
    void *p;

    reserve_make();
    if (size == 0)
        zero_size(1, 0, label);
    if (size < KU_MALLOC_MIN)
        size = KU_MALLOC_MIN;
    p = pool_block(size);
    if (p)
        return p;
    p = ku_heap.alloc(size);
    if (!p)
        exhausted();
    return p;
}

void *ku_calloc(size_t count, size_t size, const char *label)
{
    void *p;

    reserve_make();
    if (count == 0 || size == 0)
        zero_size(count, size, label);
    if (size < KU_MALLOC_MIN)
        size = KU_MALLOC_MIN;
    if (count <= KU_POOL_MAX && size <= KU_POOL_MAX && ku_heap.zalloc == calloc &&
        (p = pool_block(count * size)) != NULL) {
        memset(p, 0, count * size);
        return p;
    }
    p = ku_heap.zalloc(count, size);
    if (!p)
        exhausted();
    return p;
}

void *ku_realloc(void *block, size_t size, const char *label)
{
    void *p;

    if (!block) {
        if (size == 0)
            ku_bomb("ku_realloc(): invalid input, NULL pointer and zero size\n");
        return ku_malloc(size, label);
    }
    if (size == 0) {
        ku_free(block, label);
        reserve_make();
        p = ku_heap.alloc(KU_MALLOC_MIN);
        if (!p)
            exhausted();
        return p;
    }
    if (size < KU_MALLOC_MIN)
        size = KU_MALLOC_MIN;
    if (ku_pool_owns(block)) {
        size_t have = ku_pool_block_size(block);
        if (size <= have)
            return block;
        p = ku_malloc(size, label);
        memcpy(p, block, have);
        ku_free(block, label);
        return p;
    }
    p = ku_heap.resize(block, size);
    if (!p) {
        fprintf(stderr, "ku_realloc(): unable to allocate requested memory of size %ld, %s\n",
                (long)size, label_text(label));
        fflush(stderr);
        ku_bomb("ku_realloc(): unable to allocate requested memory.\n");
    }
    return p;
}

long ku_nil_free_sleep_seconds(const char *text)
{
    char *end = NULL;
    long v;

    if (!text)
        return 0;
    errno = 0;
    v = strtol(text, &end, 10);
    if (errno != 0 || end == text)
        return 0;
    return v > 0 ? v : 0;
}

void ku_free(void *block, const char *label)
{
    static const uint32_t poison = 0xFFFFFFFFU;
    long secs;

    if (block == NULL || (uintptr_t)block == UINTPTR_MAX) {
        fprintf(stderr, "%p free ERROR %s\n", block, label_text(label));
        fflush(stderr);
        secs = ku_nil_free_sleep_seconds(getenv("KU_NIL_FREE_SLEEP_SEC"));
        if (secs > 0)
            sleep(secs > UINT_MAX ? UINT_MAX : (unsigned int)secs);
        return;
    }
    memcpy(block, &poison, sizeof(poison));
    if (ku_pool_owns(block))
        ku_pool_release(block);
    else
        ku_heap.release(block);
}

size_t ku_malloc_len_roundup(size_t size)
{
    return size;
}

void ku_prmem(const char *str)
{
    fputs("ku_prmem: no op\n", stderr);
    fprintf(stderr, "ku_prmem: str=%s\n", label_text(str));
    fflush(stderr);
}

void *ku_memdup(const void *p, size_t n, size_t size, const char *label)
{
    void *c;

    if (!p || n == 0)
        return NULL;
    if (size && n > SIZE_MAX / size)
        ku_bomb("ku_memdup: size overflow\n"); /* own wording */
    c = ku_malloc(n * size, label);
    memcpy(c, p, n * size);
    return c;
}
