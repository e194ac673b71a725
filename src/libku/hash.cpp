/*
 * hash.cpp: the chained byte-key hash table.
 *
 * Invariant: buckets is a power of two and mask is buckets - 1; every entry
 * sits on the chain of bucket djb2(key) & mask, new keys at the chain's
 * end; entries counts the entries on all chains; no two entries hold equal
 * keys.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/hash.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/sem.h"

static uint32_t kuh_djb2(const uint8_t *key, size_t len)
{
    uint32_t h = 5381;
    for (size_t i = 0; i < len; i++)
        h = h * 33 + key[i];
    return h;
}

static struct ku_hash_entry *kuh_find(const struct ku_hash_tbl *t, const uint8_t *key, size_t len,
                                      uint32_t bucket)
{
    for (struct ku_hash_entry *e = t->lists[bucket]; e != NULL; e = e->next)
        if (e->key_len == len && memcmp(e->key, key, len) == 0)
            return e;
    return NULL;
}

/* First entry of the first non-empty bucket at or after b. */
static struct ku_hash_entry *kuh_first_from(const struct ku_hash_tbl *t, uint64_t b)
{
    for (; b < t->buckets; b++)
        if (t->lists[b] != NULL)
            return t->lists[b];
    return NULL;
}

struct ku_hash_tbl *ku_hash_create(size_t n)
{
    uint64_t buckets = 64;
    while (buckets < n && buckets < (UINT64_C(1) << 31))
        buckets <<= 1;
    struct ku_hash_tbl *t = (struct ku_hash_tbl *)calloc(1, sizeof(*t));
    if (t == NULL) {
        fprintf(stderr, "Failed to allocate hash table\n");
        return NULL;
    }
    t->lists = (struct ku_hash_entry **)calloc((size_t)buckets, sizeof(struct ku_hash_entry *));
    if (t->lists == NULL) {
        fprintf(stderr, "Failed to allocate hash table\n");
        free(t);
        return NULL;
    }
    t->magic = KU_HASH_TBL_MAGIC;
    t->semaphore = ku_semaphore_register("SEM_HASH");
    t->buckets = (uint32_t)buckets;
    t->mask = (uint32_t)(buckets - 1);
    t->entries = 0;
    return t;
}

int ku_hash_set(struct ku_hash_tbl *t, const uint8_t *key, size_t len, void *value)
{
    KU_CK_HASH_TBL(t);
    if (key == NULL || len == 0)
        return -1;
    uint32_t b = kuh_djb2(key, len) & t->mask;
    ku_semaphore_acquire((unsigned)t->semaphore);
    struct ku_hash_entry *e = kuh_find(t, key, len, b);
    if (e != NULL) {
        e->value = value;
        ku_semaphore_release((unsigned)t->semaphore);
        return 0;
    }
    e = (struct ku_hash_entry *)calloc(1, sizeof(*e));
    uint8_t *copy = (uint8_t *)malloc(len);
    if (e == NULL || copy == NULL) {
        ku_semaphore_release((unsigned)t->semaphore);
        free(e);
        free(copy);
        fprintf(stderr, "ku_hash_set: failed to allocate an entry\n");
        return -1;
    }
    memcpy(copy, key, len);
    e->magic = KU_HASH_ENTRY_MAGIC;
    e->key = copy;
    e->key_len = len;
    e->value = value;
    struct ku_hash_entry **pp = &t->lists[b];
    while (*pp != NULL)
        pp = &(*pp)->next;
    *pp = e;
    t->entries++;
    ku_semaphore_release((unsigned)t->semaphore);
    return 1;
}

void *ku_hash_get(const struct ku_hash_tbl *t, const uint8_t *key, size_t len)
{
    KU_CK_HASH_TBL(t);
    if (key == NULL || len == 0)
        return NULL;
    struct ku_hash_entry *e = kuh_find(t, key, len, kuh_djb2(key, len) & t->mask);
    return e ? e->value : NULL;
}

struct ku_hash_entry *ku_hash_next(struct ku_hash_tbl *t, const struct ku_hash_entry *e)
{
    KU_CK_HASH_TBL(t);
    ku_semaphore_acquire((unsigned)t->semaphore);
    struct ku_hash_entry *r;
    if (e == NULL) {
        r = kuh_first_from(t, 0);
    } else {
        uint32_t b = kuh_djb2(e->key, (size_t)e->key_len) & t->mask;
        if (e->next != NULL) {
            /* Continue along the chain only when e is this table's entry;
             * otherwise start over from the first entry. */
            struct ku_hash_entry *mine = kuh_find(t, e->key, (size_t)e->key_len, b);
            if (mine == NULL)
                r = kuh_first_from(t, 0);
            else
                r = mine->next ? mine->next : kuh_first_from(t, (uint64_t)b + 1);
        } else {
            r = kuh_first_from(t, (uint64_t)b + 1);
        }
    }
    ku_semaphore_release((unsigned)t->semaphore);
    return r;
}

void *ku_hash_value(struct ku_hash_entry *e, void *value)
{
    if (e == NULL)
        return NULL;
    if (value != NULL)
        e->value = value;
    return e->value;
}

void ku_hash_destroy(struct ku_hash_tbl *t)
{
    KU_CK_HASH_TBL(t);
    for (uint64_t b = 0; b < t->buckets; b++) {
        struct ku_hash_entry *e = t->lists[b];
        while (e != NULL) {
            KU_CK_MAGIC(e, KU_HASH_ENTRY_MAGIC, "ku_hash_entry");
            struct ku_hash_entry *next = e->next;
            free(e->key);
            e->magic = 0;
            free(e);
            e = next;
        }
    }
    free(t->lists);
    t->magic = 0;
    free(t);
}
