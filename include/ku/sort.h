/*
 * sort.h: the library's two sorts: ku_sort in place (not stable, a caller
 * context in every comparison) and ku_sort_stable (equal elements keep
 * their order) through a caller's scratch array.  Neither allocates, locks
 * or raises an error, so they serve callers of every allocation policy.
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

#ifdef __cplusplus
/*
 * Sort count elements at base so that before(a, b) never holds for an
 * element after b, keeping equal elements in their input order; scratch
 * holds count elements and is left with no meaning.  T is a plain record
 * (copied by assignment); before is inlined, which is why this is a
 * template: the callers sort in their hot loops.  The passes are a fixed
 * bottom-up merge (widths 1, 2, 4, ...; an element of the right run goes
 * first only when before(right, left)), so the result depends only on the
 * answers of before, and an inconsistent before (NaN keys, rounding) still
 * yields a permutation of the input without leaving the two arrays.
 */
template <class T, class Before>
inline void ku_sort_stable(T *base, size_t count, T *scratch, Before before)
{
    if (base == NULL || scratch == NULL || count < 2)
        return;
    T *src = base, *dst = scratch;
    for (size_t w = 1; w < count; w *= 2) {
        for (size_t lo = 0; lo < count; lo += 2 * w) {
            size_t mid = w < count - lo ? lo + w : count;
            size_t hi = 2 * w < count - lo ? lo + 2 * w : count;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                dst[k++] = before(src[j], src[i]) ? src[j++] : src[i++];
            while (i < mid)
                dst[k++] = src[i++];
            while (j < hi)
                dst[k++] = src[j++];
        }
        T *t = src;
        src = dst;
        dst = t;
    }
    if (src != base)
        for (size_t i = 0; i < count; i++)
            base[i] = src[i];
}
#endif

#endif /* KU_SORT_H */
