/*
 * ku/hash.h: ku_hash_tbl, a chained hash table from byte-string keys to
 * opaque pointer values.
 *
 * The bucket count is fixed at creation (a power of two, at least 64);
 * keys hash with djb2 and are equal when their lengths and bytes are.  The
 * table keeps its own copy of each key; values belong to the caller.  The
 * table, its entries and key copies come from the platform allocator.
 * Insertion and iteration hold the shared semaphore "SEM_HASH"; lookups
 * take no lock, so readers beside a writer need the caller's own
 * serialisation.
 */
#ifndef KU_HASH_H
#define KU_HASH_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct ku_hash_entry {
    uint32_t magic; /* KU_HASH_ENTRY_MAGIC */
    uint8_t *key;   /* the table's copy of the key */
    void *value;    /* owned by the caller */
    uint64_t key_len;
    struct ku_hash_entry *next; /* next of the chain */
};

struct ku_hash_tbl {
    uint32_t magic;               /* KU_HASH_TBL_MAGIC */
    int semaphore;                /* number of "SEM_HASH" */
    uint32_t mask;                /* buckets - 1 */
    uint32_t buckets;             /* a power of two, >= 64 */
    uint64_t entries;             /* keys stored */
    struct ku_hash_entry **lists; /* head of each bucket's chain */
};

#define KU_CK_HASH_TBL(_p) KU_CK_MAGIC(_p, KU_HASH_TBL_MAGIC, "ku_hash_tbl")

/* A new table of the smallest power-of-two bucket count that is at least
 * 64 and at least n (at most 2^31); null, with a message on stderr, when
 * it cannot be allocated. */
struct ku_hash_tbl *ku_hash_create(size_t n);

/* Store value under key: 1 for a new key, 0 when an existing key's value
 * was replaced, -1 for a null key or len 0 (or when the entry cannot be
 * allocated); nothing is stored on -1. */
int ku_hash_set(struct ku_hash_tbl *t, const uint8_t *key, size_t len, void *value);

/* The value stored under key, or null. */
void *ku_hash_get(const struct ku_hash_tbl *t, const uint8_t *key, size_t len);

/* Iteration: the first entry when e is null, else the entry after e, in
 * bucket order and chain order; null at the end. */
struct ku_hash_entry *ku_hash_next(struct ku_hash_tbl *t, const struct ku_hash_entry *e);

/* With a null value, e's value; otherwise set it and return it.  Null for a
 * null entry. */
void *ku_hash_value(struct ku_hash_entry *e, void *value);

/* Free every entry and key copy, the buckets and the table; values are
 * untouched. */
void ku_hash_destroy(struct ku_hash_tbl *t);

KORVID_END_C

#endif /* KU_HASH_H */
