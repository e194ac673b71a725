/*
 * malloc.h: the library's only way to obtain and return memory.
 *
 * Every block comes without a lock of ours from per-thread pools (up to
 * 256 bytes, while ku_heap is the platform's own) or from the thread-safe
 * platform heap, is at least 8 bytes (per element for ku_calloc), is
 * aligned for any type, and is never null:
 * a zero-sized request or exhaustion is a fatal error through ku_bomb.
 * ku_free poisons the first 32-bit word with 0xFFFFFFFF so a freed record
 * fails its magic check.  Labels name what is allocated; they are used only
 * in messages.
 */
#ifndef KU_MALLOC_H
#define KU_MALLOC_H

#include <stddef.h>
#include "korvid_export.h"

KORVID_BEGIN_C

/* At least max(size, 8) bytes of uninitialised memory; never null. */
void *ku_malloc(size_t size, const char *label);

/* A ku_malloc copy of the n elements of size bytes at p; null when p is
 * null or n is 0. */
void *ku_memdup(const void *p, size_t n, size_t size, const char *label);

/* count elements of max(size, 8) bytes each, zeroed; never null. */
KORVID_EXPORT void *ku_calloc(size_t count, size_t size, const char *label);

/* Resize block to max(size, 8) bytes.  (null, n) is ku_malloc; (p, 0) frees p
 * and returns a fresh 8-byte block; (null, 0) is a fatal error. */
void *ku_realloc(void *block, size_t size, const char *label);

/* Release a block from the routines above.  Null or the poison address is
 * reported on stderr and otherwise ignored. */
KORVID_EXPORT void ku_free(void *block, const char *label);

/* Block allocators pass their chosen size through here; returns size. */
size_t ku_malloc_len_roundup(size_t size);

/* Memory report: writes two lines naming str to stderr, nothing else. */
KORVID_EXPORT void ku_prmem(const char *str);

/* Frees the 64 KB failsafe reserve if it is still held (used by ku_bomb so
 * that a fatal error caused by exhaustion has memory to report with). */
void ku_malloc_release_reserve(void);

/* Non-zero while the failsafe reserve block is held. */
int ku_malloc_reserve_held(void);

/* Seconds ku_free sleeps after a bad free, given the text of
 * KU_NIL_FREE_SLEEP_SEC: a decimal integer above 0, else 0. */
long ku_nil_free_sleep_seconds(const char *text);

/* The platform heap behind the four routines.  Tests swap entries in to
 * observe freed blocks or to simulate exhaustion; nothing else may. */
struct ku_heap_ops {
    void *(*alloc)(size_t size);
    void *(*zalloc)(size_t count, size_t size);
    void *(*resize)(void *block, size_t size);
    void (*release)(void *block);
};
extern struct ku_heap_ops ku_heap;

KORVID_END_C

#endif /* KU_MALLOC_H */
