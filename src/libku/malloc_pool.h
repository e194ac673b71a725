/*
 * malloc_pool.h: the per-thread pools behind ku_malloc's small blocks.
 *
 * Invariant: a pool block lies inside the one reserved range, is 16-byte
 * aligned, and its size class is that of its slab; blocks of any other
 * origin are never handed to ku_pool_release.
 */
#ifndef KU_MALLOC_POOL_H
#define KU_MALLOC_POOL_H

#include <stddef.h>

/* Largest request served from the pools. */
#define KU_POOL_MAX 256

/* A block of at least size (1 .. KU_POOL_MAX) bytes, not zeroed; null when
 * the pools are off (sanitizer builds, KU_MALLOC_POOL=0), the range is used
 * up or the calling thread is ending: the caller then uses the heap. */
void *ku_pool_alloc(size_t size);

/* 1 when p is a pool block. */
int ku_pool_owns(const void *p);

/* The usable bytes of pool block p. */
size_t ku_pool_block_size(const void *p);

/* Return pool block p (its first word may already hold the poison; the
 * pool keeps its link past it). */
void ku_pool_release(void *p);

#endif /* KU_MALLOC_POOL_H */
