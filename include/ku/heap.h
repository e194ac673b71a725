/*
 * heap.h: the small-object heap, per-thread pages from which objects of 1
 * to 256 bytes are carved without locking and never given back.
 *
 * Other sizes (0 included) are passed on to ku_calloc/ku_free.
 */
#ifndef KU_HEAP_H
#define KU_HEAP_H

#include <stddef.h>
#include "korvid_export.h"

KORVID_BEGIN_C

#define KU_HEAP_MAX      256   /* largest size served from pages */
#define KU_HEAP_PAGESIZE 65536 /* bytes per page */

/* A zeroed block of size bytes; never null.  Size 0 gives a minimal
 * zeroed block from ku_calloc. */
void *ku_heap_get(size_t size);

/* Give a block back: sizes 1 to 256 stay in their page; other sizes (the
 * size passed to ku_heap_get) are freed. */
void ku_heap_put(void *block, size_t size);

/* Log the statistics the first time it is called; later calls do nothing. */
void ku_heap_print(void);

/* Format into a ku_vls and log the text with "%s". */
void ku_heap_log(const char *fmt, ...);

/* Pages in the calling thread's bin for size, its bytes used in the newest
 * page, and the thread's misses (for tests and statistics). */
size_t ku_heap_thread_pages(size_t size);
size_t ku_heap_thread_used(size_t size);
size_t ku_heap_thread_misses(void);

KORVID_END_C

#endif /* KU_HEAP_H */
