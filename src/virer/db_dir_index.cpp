/*
 * db_dir_index.cpp: an open-addressing table of directory entries keyed by
 * a well-mixed hash of their names, kept beside the 8192 hash chains.  The
 * chains' weighted byte sum puts names such as s1 .. s100000 into a few
 * hundred chains; this table keeps a lookup to a few probes.
 *
 * Invariant: linear probing over a power-of-two table at most 3/4 full;
 * a slot is empty when its entry pointer is null; deletion shifts later
 * slots back, so no probe sequence ever has a hole.  Each slot keeps the
 * full 64-bit hash to skip most name comparisons.
 */
#include "db_dir_index.h"

#include <stdint.h>
#include <string.h>

#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/db_dir.h"
#include "virer/directory.h"

#define DIR_INDEX_LABEL     "db_dir_index slots"
#define DIR_INDEX_MIN_SLOTS 1024

struct db_dir_index_slot {
    uint64_t hash;
    struct directory *dp; /* null: empty */
};

struct db_dir_index {
    size_t nslots; /* power of two */
    size_t count;
    size_t shadowed; /* entries on the chains behind one of their name */
    struct db_dir_index_slot *slots;
};

/* FNV-1a over the bytes, then a final avalanche so that the low bits,
 * which choose the slot, depend on every byte. */
static uint64_t dir_index_hash(const char *name)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char *s = (const unsigned char *)name; *s; s++) {
        h ^= *s;
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

static struct db_dir_index_slot *dir_index_probe(struct db_dir_index *ix, uint64_t h,
                                                 const char *name)
{
    size_t mask = ix->nslots - 1;
    for (size_t i = (size_t)h & mask;; i = (i + 1) & mask) {
        struct db_dir_index_slot *s = &ix->slots[i];
        if (!s->dp || (s->hash == h && strcmp(s->dp->d_namep, name) == 0))
            return s;
    }
}

static void dir_index_grow(struct db_dir_index *ix)
{
    size_t old_n = ix->nslots;
    struct db_dir_index_slot *old = ix->slots;
    ix->nslots = old_n ? old_n * 2 : DIR_INDEX_MIN_SLOTS;
    ix->slots =
        (struct db_dir_index_slot *)ku_calloc(ix->nslots, sizeof(*ix->slots), DIR_INDEX_LABEL);
    size_t mask = ix->nslots - 1;
    for (size_t k = 0; k < old_n; k++) {
        if (!old[k].dp)
            continue;
        size_t i = (size_t)old[k].hash & mask;
        while (ix->slots[i].dp)
            i = (i + 1) & mask;
        ix->slots[i] = old[k];
    }
    if (old)
        ku_free(old, DIR_INDEX_LABEL);
}

int db_dir_index_active(const struct db_i *dbip)
{
    return dbip->dbi_name_index != NULL;
}

struct directory *db_dir_index_find(const struct db_i *dbip, const char *name)
{
    struct db_dir_index *ix = dbip->dbi_name_index;
    if (!ix)
        return NULL;
    return dir_index_probe(ix, dir_index_hash(name), name)->dp;
}

void db_dir_index_insert(struct db_i *dbip, struct directory *dp)
{
    struct db_dir_index *ix = dbip->dbi_name_index;
    if (!ix) {
        ix = (struct db_dir_index *)ku_calloc(1, sizeof(*ix), "struct db_dir_index");
        dbip->dbi_name_index = ix;
    }
    if ((ix->count + 1) * 4 > ix->nslots * 3)
        dir_index_grow(ix);
    uint64_t h = dir_index_hash(dp->d_namep);
    struct db_dir_index_slot *s = dir_index_probe(ix, h, dp->d_namep);
    if (!s->dp)
        ix->count++;
    else if (s->dp != dp)
        ix->shadowed++;
    /* a newer entry of the same name sits nearer its chain's head */
    s->hash = h;
    s->dp = dp;
}

/* Empty slot i and shift back the slots after it that probed past it. */
static void dir_index_erase(struct db_dir_index *ix, size_t i)
{
    size_t mask = ix->nslots - 1;
    size_t j = i;
    for (;;) {
        ix->slots[i].dp = NULL;
        for (;;) {
            j = (j + 1) & mask;
            if (!ix->slots[j].dp)
                return;
            size_t home = (size_t)ix->slots[j].hash & mask;
            /* slot j may move to i when its home is not in (i, j] cyclically */
            int between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!between)
                break;
        }
        ix->slots[i] = ix->slots[j];
        i = j;
    }
}

void db_dir_index_remove(struct db_i *dbip, struct directory *dp)
{
    struct db_dir_index *ix = dbip->dbi_name_index;
    if (!ix)
        return;
    uint64_t h = dir_index_hash(dp->d_namep);
    struct db_dir_index_slot *s = dir_index_probe(ix, h, dp->d_namep);
    if (s->dp != dp) {
        /* a shadowed duplicate: the index names another */
        if (s->dp && ix->shadowed)
            ix->shadowed--;
        return;
    }
    dir_index_erase(ix, (size_t)(s - ix->slots));
    ix->count--;
    if (!ix->shadowed)
        return;
    /* a duplicate further down the chain becomes the one found */
    struct directory *other = dbip->dbi_dirhash[db_dirhash(dp->d_namep)];
    for (; other; other = other->d_next)
        if (other != dp && strcmp(other->d_namep, dp->d_namep) == 0) {
            ix->shadowed--;
            db_dir_index_insert(dbip, other);
            return;
        }
}

void db_dir_index_free(struct db_i *dbip)
{
    struct db_dir_index *ix = dbip->dbi_name_index;
    if (!ix)
        return;
    if (ix->slots)
        ku_free(ix->slots, DIR_INDEX_LABEL);
    ku_free(ix, "struct db_dir_index");
    dbip->dbi_name_index = NULL;
}
