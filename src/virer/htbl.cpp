/*
 * htbl.cpp: the growable table of hits that a solid's ray code fills
 * while it collects the surface hits of one ray.
 *
 * Invariant: hits[0..end-1] are in use and end <= blen; growth multiplies
 * blen by 4, so a table reaches its working size after a few rays and
 * then allocates nothing.
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "virer/rt_htbl.h"

#define HTBL_HITS_LABEL  "rt_htbl.hits[]"
#define HTBL_DEFAULT_LEN 64

void rt_htbl_init(struct rt_htbl *b, size_t len, const char *str)
{
    KU_ASSERT(b != NULL);
    b->l.forw = b->l.back = &b->l;
    b->l.magic = RT_HTBL_MAGIC;
    b->blen = len ? len : HTBL_DEFAULT_LEN;
    b->end = 0;
    b->hits = (struct hit *)ku_calloc(b->blen, sizeof(struct hit), str);
}

struct hit *rt_htbl_get(struct rt_htbl *b)
{
    RT_CK_HTBL(b);
    if (b->end >= b->blen) {
        b->blen *= 4;
        b->hits = (struct hit *)ku_realloc(b->hits, b->blen * sizeof(struct hit), HTBL_HITS_LABEL);
    }
    return &b->hits[b->end++];
}

void rt_htbl_reset(struct rt_htbl *b)
{
    RT_CK_HTBL(b);
    b->end = 0;
}

void rt_htbl_free(struct rt_htbl *b)
{
    RT_CK_HTBL(b);
    ku_free(b->hits, HTBL_HITS_LABEL);
    memset(b, 0, sizeof(*b));
}
