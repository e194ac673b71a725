/*
 * index_set.h: a set of structure indices for one pass over part of a
 * model, answering "first time?" per index.
 *
 * A pass over a model, region or shell marks indices in the calling
 * thread's stamp table (one word per index, kept between passes: a pass
 * takes a new stamp instead of clearing anything), or in a flag byte per
 * index when an enclosing pass holds the table; a
 * pass over a face, loop, edge or vertex uses a small hash of the indices
 * it meets, so its cost follows the part walked, not the model.  A plain
 * record: it lives in the caller's frame, its blocks come from the nmg_
 * wrappers and end with index_set_free.
 */
#ifndef VOZIVA_INDEX_SET_H
#define VOZIVA_INDEX_SET_H

#include <stddef.h>
#include <stdint.h>

#include "voziva/nmg.h"

#define INDEX_SET_LOCAL 64

struct index_set {
    uint32_t *stamp;      /* flat, the thread's stamp table: an index is met when it holds cur */
    uint32_t cur;
    unsigned char *flags; /* flat while the stamp table is taken: maxindex + 1 bytes */
    int32_t *slots;       /* hashed: cap entries, -1 empty */
    size_t cap, n;
    int32_t local[INDEX_SET_LOCAL]; /* the first slots, so small parts allocate nothing */
};

/* An empty set for a pass of model m starting at the record of start's
 * magic (flat for a model, region or shell, hashed below). */
void index_set_init(struct index_set *s, const struct model *m, const uint32_t *start);

/* 1 the first time index i (not negative) is met, else 0. */
int index_set_first(struct index_set *s, int32_t i);

void index_set_free(struct index_set *s);

#endif /* VOZIVA_INDEX_SET_H */
