/*
 * db_alloc.cpp: free-space maps, the lists of free blocks inside a
 * database file (bytes in version 5, granules in version 4).
 *
 * Invariant: a map is sorted by address, its blocks never overlap and
 * adjacent blocks are merged; nodes that leave a map wait on one
 * process-wide spare list until rt_memspare_purge.  A map belongs to one
 * database and is not locked (one writer per database); the spare list is
 * shared by all and changes only under its lock, so that databases
 * written on different threads never meet there.
 */
#include <mutex>

#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/db_io.h"

static struct mem_map *rt_mem_spare = NULL;
static std::mutex rt_mem_spare_mutex;

/* The node rt_memalloc_bestfit last handed out on this thread: its fields
 * must stay readable until this thread's next map call, whatever other
 * threads take from the spare list meanwhile, so it joins the list only
 * then. */
static thread_local struct mem_map *rt_mem_parked = NULL;

/* How a released block meets its neighbours (the ERROR message prints
 * the overlap bits in octal). */
#define RT_MEMFREE_JOINS_NEXT    1
#define RT_MEMFREE_JOINS_PREV    2
#define RT_MEMFREE_OVERLAPS_NEXT 4
#define RT_MEMFREE_OVERLAPS_PREV 8

static void rt_mem_to_spare(struct mem_map *mp)
{
    rt_mem_spare_mutex.lock();
    mp->m_next = rt_mem_spare;
    rt_mem_spare = mp;
    rt_mem_spare_mutex.unlock();
}

/* Every map call starts here. */
static void rt_mem_unpark(void)
{
    struct mem_map *mp = rt_mem_parked;
    if (mp) {
        rt_mem_parked = NULL;
        rt_mem_to_spare(mp);
    }
}

static struct mem_map *rt_mem_new_node(void)
{
    rt_mem_spare_mutex.lock();
    struct mem_map *mp = rt_mem_spare;
    if (mp)
        rt_mem_spare = mp->m_next;
    rt_mem_spare_mutex.unlock();
    if (mp)
        return mp;
    return (struct mem_map *)ku_malloc(sizeof(struct mem_map), "struct mem_map");
}

int64_t rt_memalloc(struct mem_map **pp, size_t size)
{
    rt_mem_unpark();
    if (size == 0)
        return 0;
    for (struct mem_map **link = pp; *link; link = &(*link)->m_next) {
        struct mem_map *mp = *link;
        if (mp->m_size < size)
            continue;
        int64_t addr = mp->m_addr;
        mp->m_addr += (int64_t)size;
        mp->m_size -= size;
        if (mp->m_size == 0) {
            *link = mp->m_next;
            rt_mem_to_spare(mp);
        }
        return addr;
    }
    return 0;
}

struct mem_map *rt_memalloc_bestfit(struct mem_map **pp, size_t size)
{
    rt_mem_unpark();
    if (size == 0 || !*pp)
        return NULL;
    struct mem_map **best = NULL;
    for (struct mem_map **link = pp; *link; link = &(*link)->m_next) {
        struct mem_map *mp = *link;
        if (mp->m_size == size) {
            best = link;
            break;
        }
        if (mp->m_size > size && (!best || mp->m_size < (*best)->m_size))
            best = link;
    }
    if (!best)
        return NULL;
    struct mem_map *mp = *best;
    *best = mp->m_next;
    rt_mem_parked = mp; /* its fields stay readable until the next map call */
    return mp;
}

void rt_memfree(struct mem_map **pp, size_t size, int64_t addr)
{
    rt_mem_unpark();
    if (size == 0)
        return;
    struct mem_map *prev = NULL, *next = *pp;
    while (next && next->m_addr <= addr) {
        prev = next;
        next = next->m_next;
    }
    int64_t end = addr + (int64_t)size;
    int type = 0;
    if (prev && addr < prev->m_addr + (int64_t)prev->m_size)
        type |= RT_MEMFREE_OVERLAPS_PREV;
    else if (prev && addr == prev->m_addr + (int64_t)prev->m_size)
        type |= RT_MEMFREE_JOINS_PREV;
    if (next && next->m_addr < end)
        type |= RT_MEMFREE_OVERLAPS_NEXT;
    else if (next && next->m_addr == end)
        type |= RT_MEMFREE_JOINS_NEXT;

    if (type & (RT_MEMFREE_OVERLAPS_PREV | RT_MEMFREE_OVERLAPS_NEXT)) {
        /* text kept byte for byte */
        ku_log("rt_memfree(addr=%jd, size=%zu) ERROR type=0%o\n", (intmax_t)addr, size, type);
        if (prev)
            /* text kept byte for byte */
            ku_log("prevp: m_addr=%jd, m_size=%zu\n", (intmax_t)prev->m_addr, (size_t)prev->m_size);
        if (next)
            /* text kept byte for byte */
            ku_log("curp: m_addr=%jd, m_size=%zu\n", (intmax_t)next->m_addr, (size_t)next->m_size);
        return;
    }
    switch (type) {
    case RT_MEMFREE_JOINS_NEXT:
        next->m_addr -= (int64_t)size;
        next->m_size += size;
        return;
    case RT_MEMFREE_JOINS_PREV: prev->m_size += size; return;
    case RT_MEMFREE_JOINS_PREV | RT_MEMFREE_JOINS_NEXT:
        prev->m_size += size + next->m_size;
        prev->m_next = next->m_next;
        rt_mem_to_spare(next);
        return;
    default: {
        struct mem_map *mp = rt_mem_new_node();
        mp->m_addr = addr;
        mp->m_size = size;
        mp->m_next = next;
        if (prev)
            prev->m_next = mp;
        else
            *pp = mp;
        return;
    }
    }
}

int rt_memfree_remove(struct mem_map **pp, size_t size, int64_t addr)
{
    rt_mem_unpark();
    int64_t end = addr + (int64_t)size;
    for (struct mem_map **link = pp; *link; link = &(*link)->m_next) {
        struct mem_map *mp = *link;
        int64_t mend = mp->m_addr + (int64_t)mp->m_size;
        if (addr < mp->m_addr || end > mend)
            continue;
        if (addr == mp->m_addr && end == mend) {
            *link = mp->m_next;
            rt_mem_to_spare(mp);
        } else if (addr == mp->m_addr) {
            mp->m_addr = end;
            mp->m_size -= size;
        } else if (end == mend) {
            mp->m_size -= size;
        } else {
            struct mem_map *tail = rt_mem_new_node();
            tail->m_addr = end;
            tail->m_size = (uint64_t)(mend - end);
            tail->m_next = mp->m_next;
            mp->m_size = (uint64_t)(addr - mp->m_addr);
            mp->m_next = tail;
        }
        return 0;
    }
    return -1;
}

void rt_memmap_release(struct mem_map **pp)
{
    rt_mem_unpark();
    while (*pp) {
        struct mem_map *mp = *pp;
        *pp = mp->m_next;
        rt_mem_to_spare(mp);
    }
}

void rt_memspare_purge(void)
{
    rt_mem_unpark();
    rt_mem_spare_mutex.lock();
    struct mem_map *mp = rt_mem_spare;
    rt_mem_spare = NULL;
    rt_mem_spare_mutex.unlock();
    while (mp) {
        struct mem_map *next = mp->m_next;
        ku_free(mp, "struct mem_map");
        mp = next;
    }
}

size_t rt_memspare_count(void)
{
    size_t n = rt_mem_parked ? 1 : 0;
    rt_mem_spare_mutex.lock();
    for (struct mem_map *mp = rt_mem_spare; mp; mp = mp->m_next)
        n++;
    rt_mem_spare_mutex.unlock();
    return n;
}
