/*
 * kn/rand.h: the fixed table of pseudo-random values in [-0.5, 0.5] that
 * the library reads wherever it needs a sequence that repeats from run to
 * run, and the cursor a user keeps into it.
 *
 * The table is read-only and its values never change between builds; the
 * first value is -0.5.  A cursor is private to its user, so readers on
 * many threads never meet.
 */
#ifndef KN_RAND_H
#define KN_RAND_H

#include <stdint.h>

#include "korvid_export.h"

KORVID_BEGIN_C

#define KN_RAND_HALF_TABLE_SIZE 16535

extern const float *const kn_rand_half_table; /* KN_RAND_HALF_TABLE_SIZE values */
extern const int32_t kn_rand_half_table_size;

/* A cursor into the table. */
typedef struct kn_rand_cursor {
    int32_t index;
} kn_rand_cursor;

/* Starts c at int((seed + 0.5) * (size - 1)), truncated toward zero; a
 * seed outside [-0.5, 0.5] (or not a number) starts at 0. */
void kn_rand_half_start(kn_rand_cursor *c, double seed);
/* Advances c by one and reads the value there, wrapping to the first value
 * past the end. */
double kn_rand_half_draw(kn_rand_cursor *c);

KORVID_END_C

#endif /* KN_RAND_H */
