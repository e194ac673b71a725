/*
 * sort.h: the library's in-place sort with a caller context in every
 * comparison.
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

KORVID_END_C

#endif /* KU_SORT_H */
