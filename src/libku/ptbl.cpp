/*
 * ptbl.cpp: the growable pointer table.
 *
 * Invariant of an initialised table: 0 <= end <= blen and buffer holds blen
 * slots (buffer may be null only while blen is 0).  Slots at and beyond end
 * are kept null so that ku_ptbl_trunc can expose them as null entries.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/ptbl.h"

#include <string.h>
#include <sys/types.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"

#define KUP_TRACE (ku_debug & KU_DEBUG_PTBL)

/* Resize tbl's buffer to nslots (more than blen), zeroing the new slots. */
static void kup_grow(struct ku_ptbl *tbl, uint64_t nslots, const char *label)
{
    tbl->buffer = (void **)ku_realloc(tbl->buffer, nslots * sizeof(void *), label);
    memset(tbl->buffer + tbl->blen, 0, (nslots - tbl->blen) * sizeof(void *));
    tbl->blen = nslots;
}

/* Make room for one more entry by the insertion rules: a slotless table
 * gets 16 slots, a full one four times as many. */
static void kup_room_for_one(struct ku_ptbl *tbl)
{
    if (tbl->blen == 0) {
        if (KUP_TRACE)
            ku_log("ku_ptbl_init(%p, len=%zu, %s)\n", (void *)tbl, (size_t)16,
                   "ku_ptbl_ins() buffer");
        tbl->buffer = (void **)ku_calloc(16, sizeof(void *), "ku_ptbl_ins() buffer");
        tbl->blen = 16;
        tbl->end = 0;
    } else if ((uint64_t)tbl->end >= tbl->blen) {
        kup_grow(tbl, tbl->blen * 4, "ku_ptbl.buffer[] (ins)");
    }
}

static int64_t kup_append(struct ku_ptbl *tbl, const void *p)
{
    kup_room_for_one(tbl);
    int64_t i = tbl->end++;
    tbl->buffer[i] = (void *)p;
    return i;
}

void ku_ptbl_init(struct ku_ptbl *tbl, size_t n, const char *label)
{
    if (tbl == NULL) {
        /* Same report as the assertion on the table's list header. */
        ku_log("KU_ASSERT(%s), failed, file %s, line %d\n", "(void *)((&b->l)) != (void *)NULL",
               __FILE__, __LINE__);
        ku_bomb("KU_ASSERT failure\n");
    }
    if (n == 0)
        n = 16;
    if (KUP_TRACE)
        ku_log("ku_ptbl_init(%p, len=%zu, %s)\n", (void *)tbl, n, label);
    tbl->l.magic = KU_PTBL_MAGIC;
    tbl->l.forw = tbl->l.back = &tbl->l;
    tbl->end = 0;
    tbl->blen = n;
    tbl->buffer = (void **)ku_calloc(n, sizeof(void *), label);
}

int64_t ku_ptbl_ins(struct ku_ptbl *tbl, const void *p)
{
    KU_CK_PTBL(tbl);
    if (KUP_TRACE)
        ku_log("ku_ptbl_ins(%p, %p)\n", (void *)tbl, p);
    return kup_append(tbl, p);
}

int64_t ku_ptbl_locate(const struct ku_ptbl *tbl, const void *p)
{
    KU_CK_PTBL(tbl);
    for (int64_t i = tbl->end - 1; i >= 0; i--)
        if (tbl->buffer[i] == p)
            return i;
    return -1;
}

int64_t ku_ptbl_ins_unique(struct ku_ptbl *tbl, const void *p)
{
    int64_t i = ku_ptbl_locate(tbl, p);
    if (i >= 0)
        return i;
    if (KUP_TRACE)
        ku_log("ku_ptbl_ins_unique(%p, %p)\n", (void *)tbl, p);
    kup_append(tbl, p);
    return -1;
}

void ku_ptbl_zero(struct ku_ptbl *tbl, const void *p)
{
    KU_CK_PTBL(tbl);
    for (int64_t i = tbl->end - 1; i >= 0; i--)
        if (tbl->buffer[i] == p)
            tbl->buffer[i] = NULL;
}

int64_t ku_ptbl_rm(struct ku_ptbl *tbl, const void *p)
{
    KU_CK_PTBL(tbl);
    /* One stable compaction pass: the same result as removing each run with
     * a shift, without the quadratic cost when runs are many. */
    int64_t out = 0;
    for (int64_t i = 0; i < tbl->end; i++)
        if (tbl->buffer[i] != p)
            tbl->buffer[out++] = tbl->buffer[i];
    int64_t ndel = tbl->end - out;
    if (ndel > 0)
        memset(tbl->buffer + out, 0, (size_t)ndel * sizeof(void *));
    tbl->end = out;
    if (KUP_TRACE)
        ku_log("ku_ptbl_rm(%p, %p) ndel=%zd\n", (void *)tbl, p, (ssize_t)ndel);
    return ndel;
}

void ku_ptbl_cat(struct ku_ptbl *dest, const struct ku_ptbl *src)
{
    KU_CK_PTBL(dest);
    KU_CK_PTBL(src);
    if (KUP_TRACE)
        ku_log("ku_ptbl_cat(%p, %p)\n", (void *)dest, (const void *)src);
    uint64_t n = (uint64_t)src->end;
    if (n == 0)
        return;
    if (dest->blen - (uint64_t)dest->end < n)
        kup_grow(dest, (dest->blen + n) * 2 + 8, "ku_ptbl.buffer[] (cat)");
    /* Read src->buffer only now: src may be dest, whose buffer just moved. */
    memcpy(dest->buffer + dest->end, src->buffer, n * sizeof(void *));
    dest->end += (int64_t)n;
}

void ku_ptbl_cat_uniq(struct ku_ptbl *dest, const struct ku_ptbl *src)
{
    KU_CK_PTBL(dest);
    KU_CK_PTBL(src);
    if (KUP_TRACE)
        ku_log("ku_ptbl_cat_uniq(%p, %p)\n", (void *)dest, (const void *)src);
    if (dest->blen - (uint64_t)dest->end < (uint64_t)src->end)
        kup_grow(dest, dest->blen + src->blen + 8, "ku_ptbl.buffer[] (cat_uniq)");
    for (int64_t i = src->end - 1; i >= 0; i--)
        ku_ptbl_ins_unique(dest, src->buffer[i]);
}

void ku_ptbl_reset(struct ku_ptbl *tbl)
{
    KU_CK_PTBL(tbl);
    if (KUP_TRACE)
        ku_log("ku_ptbl_reset(%p)\n", (void *)tbl);
    tbl->end = 0;
    if (tbl->buffer != NULL)
        memset(tbl->buffer, 0, tbl->blen * sizeof(void *));
}

void ku_ptbl_trunc(struct ku_ptbl *tbl, int64_t n)
{
    KU_CK_PTBL(tbl);
    if (n < 0 || (uint64_t)n > tbl->blen)
        return;
    if (n < tbl->end)
        memset(tbl->buffer + n, 0, (size_t)(tbl->end - n) * sizeof(void *));
    tbl->end = n;
}

void ku_ptbl_free(struct ku_ptbl *tbl)
{
    KU_CK_PTBL(tbl);
    if (KUP_TRACE)
        ku_log("ku_ptbl_free(%p)\n", (void *)tbl);
    if (tbl->buffer != NULL)
        ku_free(tbl->buffer, "ku_ptbl.buffer[]");
    memset(tbl, 0, sizeof(*tbl));
}

void ku_pr_ptbl(const char *title, const struct ku_ptbl *tbl, int verbose)
{
    KU_CK_PTBL(tbl);
    ku_log("%s: ku_ptbl array with %jd entries\n", title, (intmax_t)tbl->end);
    if (!verbose)
        return;
    for (int64_t i = 0; i < tbl->end; i++) {
        const void *e = tbl->buffer[i];
        if (e == NULL) {
            ku_log("  %p NULL entry\n", e);
            continue;
        }
        uint32_t word;
        memcpy(&word, e, sizeof(word));
        ku_log("  %p %s\n", e, ku_identify_magic(word));
    }
}
