/*
 * heap.cpp: the small-object heap.
 *
 * Each thread owns one heap_thread record, reached through a thread-local
 * pointer, so the fast path takes no lock.  Records are never freed: when
 * a thread ends its record goes on a free list and the next new thread
 * adopts it (its pages stay where they are, since objects carved from them
 * live for the whole run).  Every record ever made is on the registry list,
 * which keeps the pages reachable and lets the statistics walk them.
 *
 * Bin invariant: npages == 0 and pages == null, or pages[npages-1] is the
 * newest page and used <= KU_HEAP_PAGESIZE bytes of it are handed out.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/heap.h"

#include <stdarg.h>
#include <stdlib.h>
#include <mutex>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"

struct heap_bin {
    char **pages;
    size_t npages;
    size_t used;
};

struct heap_thread {
    struct heap_bin bins[KU_HEAP_MAX + 1]; /* index = object size; 0 unused */
    size_t misses;
    struct heap_thread *next_all;  /* registry of every record */
    struct heap_thread *next_free; /* records of ended threads */
};

static std::mutex heap_lock; /* guards the two lists only */
static struct heap_thread *heap_all = NULL;
static struct heap_thread *heap_free = NULL;
static int heap_bins_started = 0; /* under heap_lock */
static int heap_printed = 0;      /* under heap_lock */

static thread_local struct heap_thread *heap_mine = NULL;

/* Hands the record back when its thread ends.  Only the destructor of this
 * thread-local object runs; no frame holds it. */
struct heap_release {
    ~heap_release()
    {
        if (heap_mine == NULL)
            return;
        heap_lock.lock();
        heap_mine->next_free = heap_free;
        heap_free = heap_mine;
        heap_lock.unlock();
        heap_mine = NULL;
    }
};
static thread_local heap_release heap_releaser;

static struct heap_thread *heap_record(void)
{
    if (heap_mine)
        return heap_mine;
    (void)&heap_releaser; /* odr-use: arms the release at thread end */

    heap_lock.lock();
    struct heap_thread *t = heap_free;
    if (t)
        heap_free = t->next_free;
    heap_lock.unlock();

    if (t == NULL) {
        /* Allocated outside the lock: ku_calloc may end in ku_bomb. */
        t = (struct heap_thread *)ku_calloc(1, sizeof *t, "heap thread record");
        heap_lock.lock();
        t->next_all = heap_all;
        heap_all = t;
        heap_lock.unlock();
    }
    t->next_free = NULL;
    heap_mine = t;
    return t;
}

/* The first bin set up in the process decides whether statistics are
 * printed at exit. */
static void heap_first_bin(void)
{
    heap_lock.lock();
    int first = heap_bins_started++ == 0;
    heap_lock.unlock();
    if (!first)
        return;
    const char *env = getenv("KU_HEAP_PRINT");
    if (env && atoi(env) > 0)
        atexit(ku_heap_print);
}

static void *heap_miss(struct heap_thread *t, size_t size)
{
    t->misses++;
    if (ku_debug) {
        ku_log("DEBUG: heap size %zd out of range\n", size);
        if (ku_debug & KU_DEBUG_COREDUMP)
            ku_bomb("Intentionally bombing due to KU_DEBUG_COREDUMP\n");
    }
    return ku_calloc(1, size ? size : 1, "heap calloc");
}

void *ku_heap_get(size_t size)
{
    struct heap_thread *t = heap_record();
    if (size == 0 || size > KU_HEAP_MAX)
        return heap_miss(t, size);

    struct heap_bin *bin = &t->bins[size];
    if (bin->npages == 0) {
        heap_first_bin();
        bin->pages = (char **)ku_malloc(sizeof(char *), "heap malloc pages[]");
        bin->pages[0] = (char *)ku_calloc(1, KU_HEAP_PAGESIZE, "heap calloc pages[][0]");
        bin->npages = 1;
        bin->used = 0;
    } else if (bin->used + size > KU_HEAP_PAGESIZE) {
        char **grown = (char **)ku_realloc(bin->pages, (bin->npages + 1) * sizeof(char *),
                                           "heap realloc pages[]");
        bin->pages = grown;
        bin->pages[bin->npages] = (char *)ku_calloc(1, KU_HEAP_PAGESIZE, "heap calloc pages[][]");
        bin->npages++;
        bin->used = 0;
    }
    void *p = bin->pages[bin->npages - 1] + bin->used;
    bin->used += size;
    return p;
}

void ku_heap_put(void *block, size_t size)
{
    if (size >= 1 && size <= KU_HEAP_MAX)
        return;
    ku_free(block, "heap free");
}

void ku_heap_log(const char *fmt, ...)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    va_list ap;
    va_start(ap, fmt);
    ku_vls_vprintf(&v, fmt, ap);
    va_end(ap);
    ku_log("%s", ku_vls_addr(&v));
    ku_vls_free(&v);
}

void ku_heap_print(void)
{
    heap_lock.lock();
    int first = heap_printed++ == 0;
    struct heap_thread *all = heap_all;
    heap_lock.unlock();
    if (!first)
        return;

    size_t pages = 0, allocs = 0, misses = 0;
    ku_heap_log("=======================\nMemory Heap Information\n-----------------------\n");
    /* Records are only ever prepended, so the list from this head is
     * stable; a bin being filled by a live thread may be read mid-update,
     * which only skews a statistic. */
    for (struct heap_thread *t = all; t; t = t->next_all) {
        for (size_t sz = 1; sz <= KU_HEAP_MAX; sz++) {
            const struct heap_bin *bin = &t->bins[sz];
            if (bin->npages == 0)
                continue;
            size_t got =
                bin->npages * (KU_HEAP_PAGESIZE / sz) - (KU_HEAP_PAGESIZE - bin->used) / sz;
            ku_heap_log("%04zu [%02zu] => %zu\n", sz, bin->npages, got);
            pages += bin->npages;
            allocs += got;
        }
        misses += t->misses;
    }
    ku_heap_log(
        "-----------------------\nsize [pages] => count\nHeap range: 1-%d bytes\nPage size: %d bytes\n"
        "Pages: %zu (%.2lfMB)\n%zu allocs, %zu misses\n=======================\n",
        KU_HEAP_MAX, KU_HEAP_PAGESIZE, pages, (double)pages * KU_HEAP_PAGESIZE / 1048576.0, allocs,
        misses);
}

size_t ku_heap_thread_pages(size_t size)
{
    return size >= 1 && size <= KU_HEAP_MAX ? heap_record()->bins[size].npages : 0;
}

size_t ku_heap_thread_used(size_t size)
{
    return size >= 1 && size <= KU_HEAP_MAX ? heap_record()->bins[size].used : 0;
}

size_t ku_heap_thread_misses(void)
{
    return heap_record()->misses;
}
