/*
 * sort.cpp: ku_sort, a three-way-partitioning quicksort (pivot from a
 * median of three or of nine, equal keys gathered in the middle,
 * insertion sort for short runs) after Bentley and McIlroy.
 *
 * Loop invariant of sort_range: the elements outside [a, a + n*size) are
 * already in their final places.
 */
#include "ku/sort.h"

#include <stdint.h>
#include <string.h>

/* How elements are exchanged: one 32-bit word, several, or bytes. */
enum { SWAP_ONE_WORD = 0, SWAP_WORDS = 1, SWAP_BYTES = 2 };

struct sort_ctx {
    size_t size;
    int swaptype;
    ku_sort_cmp_t cmp;
    void *context;
};

static inline void swap_n(char *a, char *b, size_t n, int swaptype)
{
    if (swaptype != SWAP_BYTES) {
        for (size_t i = 0; i < n; i += 4) {
            uint32_t t;
            memcpy(&t, a + i, 4);
            memcpy(a + i, b + i, 4);
            memcpy(b + i, &t, 4);
        }
    } else {
        for (size_t i = 0; i < n; i++) {
            char t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
}

static inline void swap_el(const struct sort_ctx *s, char *a, char *b)
{
    if (s->swaptype == SWAP_ONE_WORD) {
        uint32_t t;
        memcpy(&t, a, 4);
        memcpy(a, b, 4);
        memcpy(b, &t, 4);
    } else {
        swap_n(a, b, s->size, s->swaptype);
    }
}

static inline int cmp_el(const struct sort_ctx *s, const char *a, const char *b)
{
    return s->cmp(a, b, s->context);
}

static char *med3(const struct sort_ctx *s, char *a, char *b, char *c)
{
    if (cmp_el(s, a, b) < 0)
        return cmp_el(s, b, c) < 0 ? b : (cmp_el(s, a, c) < 0 ? c : a);
    return cmp_el(s, b, c) > 0 ? b : (cmp_el(s, a, c) < 0 ? a : c);
}

/* Insertion sort of n elements at a.  With a budget, gives up (returning
 * 0) once more than budget elements have been moved; the array is then
 * still a permutation of its input. */
static int insertion(const struct sort_ctx *s, char *a, size_t n, size_t budget)
{
    const size_t es = s->size;
    size_t moves = 0;
    for (char *pm = a + es; pm < a + n * es; pm += es) {
        for (char *pl = pm; pl > a && cmp_el(s, pl - es, pl) > 0; pl -= es) {
            swap_el(s, pl, pl - es);
            if (budget && ++moves > budget)
                return 0;
        }
    }
    return 1;
}

static void sort_range(const struct sort_ctx *s, char *a, size_t n)
{
    const size_t es = s->size;
    int try_insertion = 1;

    for (;;) {
        if (n < 7) {
            insertion(s, a, n, 0);
            return;
        }
        char *pm = a + (n / 2) * es;
        if (n > 7) {
            char *pl = a;
            char *pn = a + (n - 1) * es;
            if (n > 40) {
                size_t d = (n / 8) * es;
                pl = med3(s, pl, pl + d, pl + 2 * d);
                pm = med3(s, pm - d, pm, pm + d);
                pn = med3(s, pn - 2 * d, pn - d, pn);
            }
            pm = med3(s, pl, pm, pn);
        }
        swap_el(s, a, pm);

        /* [a, pa): equal to the pivot; [pa, pb): smaller; (pc, pd]: greater;
         * (pd, end): equal. */
        char *pa = a + es, *pb = a + es;
        char *pc = a + (n - 1) * es, *pd = pc;
        int swapped = 0;
        for (;;) {
            int r;
            while (pb <= pc && (r = cmp_el(s, pb, a)) <= 0) {
                if (r == 0) {
                    swapped = 1;
                    swap_el(s, pa, pb);
                    pa += es;
                }
                pb += es;
            }
            while (pb <= pc && (r = cmp_el(s, pc, a)) >= 0) {
                if (r == 0) {
                    swapped = 1;
                    swap_el(s, pc, pd);
                    pd -= es;
                }
                pc -= es;
            }
            if (pb > pc)
                break;
            swap_el(s, pb, pc);
            swapped = 1;
            pb += es;
            pc -= es;
        }

        /* Nothing moved: the range is probably nearly sorted.  The
         * insertion sort is bounded so that a range which merely happens
         * to be split around its pivot cannot take quadratic time; when it
         * gives up the range is partitioned again without this shortcut. */
        if (!swapped && try_insertion) {
            if (insertion(s, a, n, n))
                return;
            try_insertion = 0;
            continue;
        }

        char *end = a + n * es;
        size_t r1 = (size_t)(pa - a) < (size_t)(pb - pa) ? (size_t)(pa - a) : (size_t)(pb - pa);
        if (r1)
            swap_n(a, pb - r1, r1, s->swaptype);
        size_t r2 = (size_t)(pd - pc) < (size_t)(end - pd - es) ? (size_t)(pd - pc)
                                                                : (size_t)(end - pd - es);
        if (r2)
            swap_n(pb, end - r2, r2, s->swaptype);

        size_t nless = (size_t)(pb - pa) / es;
        size_t nmore = (size_t)(pd - pc) / es;
        /* Recurse into the shorter part and loop on the longer one, so the
         * stack stays logarithmic whatever the keys. */
        char *more = end - nmore * es;
        if (nless <= nmore) {
            if (nless > 1)
                sort_range(s, a, nless);
            if (nmore <= 1)
                return;
            a = more;
            n = nmore;
        } else {
            if (nmore > 1)
                sort_range(s, more, nmore);
            n = nless;
        }
        try_insertion = 1;
    }
}

void ku_sort(void *base, size_t count, size_t size, ku_sort_cmp_t compare, void *context)
{
    if (base == NULL || count < 2 || size == 0 || compare == NULL)
        return;
    struct sort_ctx s;
    s.size = size;
    s.cmp = compare;
    s.context = context;
    const uintptr_t addr = (uintptr_t)base;
    if (size == 4 && addr % 4 == 0)
        s.swaptype = SWAP_ONE_WORD;
    else if (size % 4 == 0 && addr % 4 == 0)
        s.swaptype = SWAP_WORDS;
    else
        s.swaptype = SWAP_BYTES;
    sort_range(&s, (char *)base, count);
}
