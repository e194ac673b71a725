/*
 * virer/cache.h: the preparation cache: prepared solids stored on disk,
 * keyed by a name-based UUID of the solid's placement and stored body,
 * so that a later load of the same geometry installs the prepared state
 * instead of computing it.
 *
 * Layout below the cache directory D: "format" (the text "3\n"),
 * "objects/XY/KEY" for each entry, where KEY is the 36-character key and
 * XY its first two characters.  An entry is one version 5 object whose
 * body is the raw length (4 bytes, big-endian) and one LZ4 block of the
 * row's serialized state.
 *
 * Invariant: the cache never makes a preparation fail; every fault of the
 * directory or of an entry falls back to ordinary preparation.  Entries
 * reach their final name whole (written beside it, then renamed), so a
 * reader never sees a file still being written.  The entry table and the
 * mapping of entry files are used only under the "SEM_CACHE" semaphore.
 */
#ifndef VIRER_CACHE_H
#define VIRER_CACHE_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/external.h"

KORVID_BEGIN_C

struct ku_hash_tbl;
struct ku_mapped_file;
struct rt_db_internal;
struct soltab;

#define RT_CACHE_PATH_MAX  2048
#define RT_CACHE_FORMAT    3
#define RT_CACHE_KEY_LEN   36
#define RT_CACHE_MIME_TYPE "korvid/cache"

typedef int (*rt_cache_log_t)(const char *fmt, ...);

/* One mapped entry file; ext views the mapped bytes (never freed here). */
struct rt_cache_entry {
    struct ku_mapped_file *mapped;
    struct ku_external ext;
    struct rt_cache_entry *retired_next; /* chain of replaced entries */
};

/* An open cache.  dir comes first: the record's address is its path. */
struct rt_cache {
    char dir[RT_CACHE_PATH_MAX];
    int read_only;                  /* nothing is stored */
    int semaphore;                  /* number of "SEM_CACHE" */
    rt_cache_log_t log;             /* ku_log after opening */
    rt_cache_log_t trace;           /* null after opening */
    struct ku_hash_tbl *entries;    /* key text -> rt_cache_entry */
    struct rt_cache_entry *retired; /* replaced entries, kept until close */
    int off;                        /* set when a cache folder proved unsafe */
};

/* Open the cache named by VIRER_CACHE (unset or empty: ".rt" in the
 * per-user cache directory; a false word: none).  Null means caching is
 * off for this use, with the reason logged. */
struct rt_cache *rt_cache_open(void);

/* Release every loaded entry, the table and the record, then the mapped
 * files no longer in use.  Null is ignored. */
void rt_cache_close(struct rt_cache *cache);

/* Prepare stp as rt_obj_prep would (same results), from the cache when it
 * holds the solid and storing the prepared state when it did not.  A null
 * cache, or a row without ft_prep_serialize, is plain rt_obj_prep. */
int rt_cache_prep(struct rt_cache *cache, struct soltab *stp, struct rt_db_internal *ip);

/* The loader's handle: the cache is opened on the first solid whose row
 * can be cached, so loads of other rows never touch the cache directory.
 * Zero-filled is the initial state. */
struct rt_cache_use {
    int tried;
    struct rt_cache *cache;
};

/* rt_cache_prep through the handle, opening the cache when first needed. */
int rt_cache_use_prep(struct rt_cache_use *use, struct soltab *stp, struct rt_db_internal *ip);

/* Close what the handle opened and reset it. */
void rt_cache_use_close(struct rt_cache_use *use);

/* Results of rt_cache_entry_decode. */
#define RT_CACHE_ENTRY_OK      0
#define RT_CACHE_ENTRY_FOREIGN (-1) /* a whole object, but not a cache entry */
#define RT_CACHE_ENTRY_DAMAGED (-2) /* truncated or corrupt */

/* Largest serialized state an entry holds (below INT_MAX). */
#define RT_CACHE_STATE_MAX 0x7ffffffeU

/* Build the entry file for key from the serialized state: *out receives a
 * new buffer.  source_obj and source_g may be null.  0, or -1 when the
 * state cannot be compressed (nothing is made then).  A state of
 * RT_CACHE_STATE_MAX + 1 bytes or more is fatal. */
int rt_cache_entry_encode(struct ku_external *out, const char *key, const struct ku_external *state,
                          size_t version, const char *source_obj, const char *source_g);

/* Read an entry file of n bytes: on RT_CACHE_ENTRY_OK *state receives the
 * serialized state in a new buffer (label "buffer"; the caller frees it)
 * and *version the serializer's version.  The declared length is checked
 * against the cap and the block, the block is decompressed with bounds
 * checks to exactly that length and its digest must match; anything else
 * is RT_CACHE_ENTRY_DAMAGED (or _FOREIGN for another mime type), with
 * *state left empty. */
int rt_cache_entry_decode(const uint8_t *bytes, size_t n, struct ku_external *state,
                          size_t *version);

KORVID_END_C

#endif /* VIRER_CACHE_H */
