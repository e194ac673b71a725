/*
 * virer/rt_htbl.h: the operations of the growable hit table (the record
 * rt_htbl is declared with the ray records in rt_ray.h).
 *
 * Invariant: hits[0..end-1] are in use, end <= blen, and both links of a
 * live table point at the table itself.
 */
#ifndef VIRER_RT_HTBL_H
#define VIRER_RT_HTBL_H

#include <stddef.h>

#include "korvid_export.h"
#include "virer/rt_ray.h"

KORVID_BEGIN_C

/* A table of capacity len (64 when 0), zero-filled hits allocated with
 * label str; a null table is an assertion failure. */
void rt_htbl_init(struct rt_htbl *b, size_t len, const char *str);

/* The next free hit, growing the table fourfold when it is full. */
struct hit *rt_htbl_get(struct rt_htbl *b);

/* Forget the hits in use; the storage stays. */
void rt_htbl_reset(struct rt_htbl *b);

/* Free the hits and zero the record. */
void rt_htbl_free(struct rt_htbl *b);

KORVID_END_C

#endif /* VIRER_RT_HTBL_H */
