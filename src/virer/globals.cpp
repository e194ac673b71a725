/*
 * globals.cpp: the ray-tracing layer's exported global record.
 *
 * Invariant: RTG.rtg_vlfree is either all zero (never used) or a valid
 * ku_list head; once set it stays set for the life of the process, and
 * rt_vlfree_set says so without reading the list, whose links other
 * threads may be moving under their own lock.
 */
#include <atomic>
#include <mutex>

#include "virer/rtg.h"

struct rt_g RTG;

static std::atomic<int> rt_vlfree_set{0};
static std::mutex rt_vlfree_init_lock;

int rt_vlfree_is_set(void)
{
    return rt_vlfree_set.load(std::memory_order_acquire);
}

struct ku_list *rt_vlfree(void)
{
    if (!rt_vlfree_set.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(rt_vlfree_init_lock);
        if (RTG.rtg_vlfree.forw == NULL)
            ku_list_init(&RTG.rtg_vlfree);
        rt_vlfree_set.store(1, std::memory_order_release);
    }
    return &RTG.rtg_vlfree;
}
