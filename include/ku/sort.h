/*
 * sort.h: the library's two sorts, both with a caller context in every
 * comparison: ku_sort in place (not stable) and ku_sort_stable (equal
 * elements keep their order) through a caller's scratch array.  Neither
 * allocates, locks or raises an error, so they serve callers of every
 * allocation policy.
 */
#ifndef KU_SORT_H
#define KU_SORT_H

#include <stddef.h>
#include "korvid_export.h"

KORVID_BEGIN_C

/* Negative, zero or positive as a sorts before, with or after b. */
typedef int (*ku_sort_cmp_t)(const void *a, const void *b, void *context);

/* Sort count elements of size bytes at base in ascending order of compare
 * (not stable); context reaches every comparison unchanged. */
void ku_sort(void *base, size_t count, size_t size, ku_sort_cmp_t compare, void *context);

/* Sort as ku_sort, keeping equal elements in their input order; scratch
 * holds count * size bytes and is left with no meaning.  The passes are a
 * fixed bottom-up merge (widths 1, 2, 4, ...; an element of the right run
 * goes first only when it compares below the left one), so the result
 * depends only on the comparisons' answers, and an inconsistent compare
 * (NaN keys, rounding) still yields a permutation of the input. */
void ku_sort_stable(void *base, size_t count, size_t size, ku_sort_cmp_t compare, void *context,
                    void *scratch);

KORVID_END_C

#endif /* KU_SORT_H */
