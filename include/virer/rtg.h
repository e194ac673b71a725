/*
 * virer/rtg.h: the ray-tracing layer's global record RTG.
 *
 * The library reads one field of it: the library-wide free list of
 * vector-list chunks.  The list head is unset (all zero) in the stored
 * image and is made an empty list by the first user that finds it unset;
 * it is never emptied, and chunks on it are never returned to the heap.
 * Nothing here is locked: the first use happens single-threaded (instance
 * creation or the object interface's start-up).
 */
#ifndef VIRER_RTG_H
#define VIRER_RTG_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/list.h"

KORVID_BEGIN_C

struct rt_g {
    uint32_t rtg_word;         /* leading word; read by nothing here */
    struct ku_list rtg_vlfree; /* free kn_vlist chunks; magic 0 = unset */
};

KORVID_EXPORT extern struct rt_g RTG;

/* Non-zero once the shared chunk free list has been set up. */
int rt_vlfree_is_set(void);

/* The shared chunk free list, set up as an empty list on first use. */
struct ku_list *rt_vlfree(void);

KORVID_END_C

#endif /* VIRER_RTG_H */
