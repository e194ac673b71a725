/*
 * ku/ptbl.h: ku_ptbl, a growable array of untyped pointers used as a set
 * or a stack.
 *
 * Entries 0 .. end-1 of buffer are the contents (they may be null); blen
 * slots are allocated.  Callers read end and buffer[i] directly.  Appends
 * grow the buffer geometrically; lookups scan from the last entry.  Not
 * synchronised.
 */
#ifndef KU_PTBL_H
#define KU_PTBL_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct ku_ptbl {
    struct ku_list l; /* l.magic is KU_PTBL_MAGIC; links point to the table */
    int64_t end;      /* entries in use */
    uint64_t blen;    /* slots allocated */
    void **buffer;    /* blen slots */
};

#define KU_CK_PTBL(_p) KU_CK_MAGIC(_p, KU_PTBL_MAGIC, "ku_ptbl")

/* Make tbl an empty table of n zeroed slots (16 when n is 0), the buffer
 * allocated with label.  A null tbl is a fatal assertion. */
KORVID_EXPORT void ku_ptbl_init(struct ku_ptbl *tbl, size_t n, const char *label);

/* Append p; returns its index. */
int64_t ku_ptbl_ins(struct ku_ptbl *tbl, const void *p);

/* Index of the last entry equal to p; when there is none, p is appended
 * and the result is -1. */
int64_t ku_ptbl_ins_unique(struct ku_ptbl *tbl, const void *p);

/* Index of the last entry equal to p, or -1. */
int64_t ku_ptbl_locate(const struct ku_ptbl *tbl, const void *p);

/* Replace every entry equal to p by null. */
void ku_ptbl_zero(struct ku_ptbl *tbl, const void *p);

/* Remove every entry equal to p, keeping the order of the others; returns
 * the number removed. */
int64_t ku_ptbl_rm(struct ku_ptbl *tbl, const void *p);

/* Append all entries of src to dest, in order. */
void ku_ptbl_cat(struct ku_ptbl *dest, const struct ku_ptbl *src);

/* Append the entries of src not yet in dest, taking src from its last entry
 * to its first. */
void ku_ptbl_cat_uniq(struct ku_ptbl *dest, const struct ku_ptbl *src);

/* end becomes 0 and every slot null; the buffer stays allocated. */
void ku_ptbl_reset(struct ku_ptbl *tbl);

/* end becomes n when 0 <= n <= blen; otherwise nothing changes. */
void ku_ptbl_trunc(struct ku_ptbl *tbl, int64_t n);

/* Free the buffer and zero the whole record, magic included. */
KORVID_EXPORT void ku_ptbl_free(struct ku_ptbl *tbl);

/* Log the table's size and, when verbose, one line per entry naming the
 * record type found at it. */
void ku_pr_ptbl(const char *title, const struct ku_ptbl *tbl, int verbose);

KORVID_END_C

#endif /* KU_PTBL_H */
