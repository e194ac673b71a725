/*
 * cache.cpp: the preparation cache: opening and closing it, the key of a
 * solid, loading a prepared state from an entry and storing one after an
 * ordinary preparation.
 *
 * Invariant: every path out of rt_cache_prep leaves the solid prepared as
 * rt_obj_prep would, or reports rt_obj_prep's failure; the cache itself
 * never fails a preparation.  The entry table and the mapping of entries
 * are touched only under the cache's "SEM_CACHE" semaphore; an entry
 * stays mapped (also once replaced) until the cache is closed, so the
 * views handed to loaders stay valid without the lock.
 *
 * Fixed texts: the quoted messages are matched byte for byte by tests and
 * readers of the output; never reword them.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ku/dir.h"
#include "ku/endian.h"
#include "ku/file.h"
#include "ku/hash.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/mapped_file.h"
#include "ku/parallel.h"
#include "ku/prog.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "ku/text.h"
#include "ku/uuid.h"
#include "kn/mat.h"
#include "libku/plat_file.h"
#include "libku/plat_publish.h"
#include "virer/db5.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/obj_prep.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "cache_internal.h"

#define CACHE_MAPPED_TAG      "rt_cache"
#define CACHE_ENTRY_FILE_MODE 0600

const struct rt_functab *rt_cache_row_override = NULL;

/* The namespace of every key: fixed, so every process agrees on keys. */
static const uint8_t cache_namespace[KU_UUID_LEN] = {
    0x4b, 0x6f, 0x72, 0x76, 0x69, 0x64, 0x50, 0x72, 0xa5, 0x70, 0x43, 0x61, 0x63, 0x68, 0x65, 0x33,
};

/* ------------------------------------------------------------------ */
/* Opening and closing                                                */

static void cache_discard(struct rt_cache *c)
{
    if (c->entries)
        ku_hash_destroy(c->entries);
    c->entries = NULL;
}

/* Bring an older layout up to format 3; the version found afterwards. */
static int cache_upgrade(struct rt_cache *c, int version)
{
    char path[RT_CACHE_PATH_MAX];

    if (version == 0) {
        ku_dir(path, sizeof(path), c->dir, "rt.db", KU_DIR_END);
        ku_file_delete(path);
        ku_dir(path, sizeof(path), c->dir, "format", KU_DIR_END);
        if (!ku_file_delete(path))
            return -1;
        if (!rt_cache_init(c))
            return -1;
        return rt_cache_read_format(c);
    }
    if (version == 1 || version == 2) {
        rt_cache_wipe_old(c);
        return rt_cache_read_format(c);
    }
    return version;
}

/* Fill and check the record; 1 when it is an open format 3 cache. */
static int cache_open_dir(struct rt_cache *c)
{
    if (!rt_cache_init(c))
        return 0;
    int version = rt_cache_read_format(c);
    if (version < 0)
        return 0;
    version = cache_upgrade(c, version);
    if (version > RT_CACHE_FORMAT) {
        c->log("NOTE: Cache at %s was created with a newer version of %s\n", c->dir, "Korvid");
        c->log("      Delete or move folder to enable caching with this version.\n");
        return 0;
    }
    return version == RT_CACHE_FORMAT;
}

struct rt_cache *rt_cache_open(void)
{
    struct rt_cache c;
    const char *env = getenv("VIRER_CACHE");

    memset(&c, 0, sizeof(c));
    c.log = ku_log;
    c.semaphore = ku_semaphore_register("SEM_CACHE");
    if (env && *env && ku_str_false(env))
        return NULL;
    ku_semaphore_acquire((unsigned)c.semaphore);
    if (env && *env)
        ku_strlcpy(c.dir, env, sizeof(c.dir), "rt_cache_open");
    else
        ku_dir(c.dir, sizeof(c.dir), KU_DIR_CACHE, ".rt", KU_DIR_END);
    int ok = cache_open_dir(&c);
    ku_semaphore_release((unsigned)c.semaphore);
    if (!ok) {
        cache_discard(&c);
        return NULL;
    }
    struct rt_cache *cache =
        (struct rt_cache *)ku_malloc(sizeof(*cache), "struct rt_cache (KU_GET) rt_cache_open");
    memcpy(cache, &c, sizeof(c));
    return cache;
}

static void cache_free_entry(struct rt_cache_entry *e)
{
    ku_close_mapped_file(e->mapped);
    e->ext.ext_buf = NULL;
    ku_free(e, "struct rt_cache_entry (KU_GET)");
}

void rt_cache_close(struct rt_cache *cache)
{
    if (!cache)
        return;
    ku_semaphore_acquire((unsigned)cache->semaphore);
    for (struct ku_hash_entry *he = ku_hash_next(cache->entries, NULL); he;
         he = ku_hash_next(cache->entries, he))
        cache_free_entry((struct rt_cache_entry *)ku_hash_value(he, NULL));
    while (cache->retired) {
        struct rt_cache_entry *e = cache->retired;
        cache->retired = e->retired_next;
        cache_free_entry(e);
    }
    cache_discard(cache);
    ku_semaphore_release((unsigned)cache->semaphore);
    memset(cache, 0, sizeof(*cache));
    ku_free(cache, "struct rt_cache (KU_GET) rt_cache_open");
    ku_free_mapped_files(0);
}

/* ------------------------------------------------------------------ */
/* The solid's row and key                                            */

static const struct rt_functab *cache_row(const struct soltab *stp)
{
    if (rt_cache_row_override)
        return rt_cache_row_override;
    if (stp->st_id < 0 || stp->st_id > ID_MAXIMUM)
        return NULL;
    return &OBJ[stp->st_id];
}

static int cache_prep_plain(struct soltab *stp, struct rt_db_internal *ip)
{
    if (!rt_cache_row_override)
        return rt_obj_prep(stp, ip, stp->st_rtip);
    if (!rt_cache_row_override->ft_prep)
        return RT_OBJ_PREP_NO_SLOT;
    return rt_cache_row_override->ft_prep(stp, ip, stp->st_rtip);
}

static int cache_serialize(struct soltab *stp, const struct rt_db_internal *ip,
                           struct ku_external *ext, size_t *version)
{
    if (!rt_cache_row_override)
        return rt_obj_prep_serialize(stp, ip, ext, version);
    return rt_cache_row_override->ft_prep_serialize(stp, ip, ext, version);
}

/* The key text of stp: a name-based UUID of its placement, then of its
 * stored body within that.  0, or -1 when one cannot be formed. */
static int cache_key(const struct soltab *stp, char key[KU_UUID_TEXT_LEN])
{
    unsigned char mat[16 * 8];
    uint8_t u1[KU_UUID_LEN], u2[KU_UUID_LEN];
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    struct db5_raw_internal raw;

    if (!stp->st_dp || !stp->st_rtip || !stp->st_rtip->rti_dbip)
        return -1;
    ku_cv_htond(mat, stp->st_matp ? stp->st_matp : kn_mat_identity, 16);
    if (ku_uuid_create(u1, sizeof(mat), mat, cache_namespace) != 5)
        return -1;
    if (db_get_external(&ext, stp->st_dp, stp->st_rtip->rti_dbip) != 0)
        return -1;
    int made = db5_get_raw_internal_ptr(&raw, ext.ext_buf, (size_t)ext.ext_nbytes) != NULL &&
               ku_uuid_create(u2, (size_t)raw.body.ext_nbytes, raw.body.ext_buf, u1) == 5;
    ku_free_external(&ext);
    if (!made)
        return -1;
    ku_uuid_encode(u2, key);
    return 0;
}

/* ------------------------------------------------------------------ */
/* Entries                                                            */

/* The folder holding name's entry (D/objects/XY). */
static int cache_sub_path(const struct rt_cache *cache, char *path, size_t size, const char *name)
{
    if (rt_cache_entry_path(cache, path, size, name) < 0)
        return -1;
    char *slash = strrchr(path, '/');
    if (!slash)
        return -1;
    *slash = '\0';
    return 0;
}

/* Map the entry file of key as a new table entry (replacing any held);
 * null when there is none usable.  Under the semaphore. */
static struct rt_cache_entry *cache_map_entry(struct rt_cache *cache, const char *key)
{
    char path[RT_CACHE_PATH_MAX], sub[RT_CACHE_PATH_MAX];

    if (cache_sub_path(cache, sub, sizeof(sub), key) < 0 || !rt_cache_folder_safe(cache, sub) ||
        rt_cache_entry_path(cache, path, sizeof(path), key) < 0)
        return NULL;
    int size = ku_file_size(path);
    if (size <= 0)
        return NULL;
    struct ku_mapped_file *mp = ku_open_mapped_file(path, CACHE_MAPPED_TAG);
    if (!mp || !mp->buf || mp->buflen != (uint64_t)size) {
        ku_close_mapped_file(mp);
        return NULL;
    }
    struct rt_cache_entry *e =
        (struct rt_cache_entry *)ku_malloc(sizeof(*e), "struct rt_cache_entry (KU_GET)");
    e->mapped = mp;
    e->ext.ext_magic = KU_EXTERNAL_MAGIC;
    e->ext.ext_buf = (uint8_t *)mp->buf;
    e->ext.ext_nbytes = mp->buflen;
    e->retired_next = NULL;
    return e;
}

/* The bytes of key's entry into *view: 1 found, 0 none.  With refresh
 * the file is mapped again even when the table holds the key (after the
 * entry was replaced); the old entry stays mapped until close. */
static int cache_get_entry(struct rt_cache *cache, const char *key, int refresh,
                           struct ku_external *view)
{
    size_t len = strlen(key);
    int found = 0;

    ku_semaphore_acquire((unsigned)cache->semaphore);
    struct rt_cache_entry *old =
        (struct rt_cache_entry *)ku_hash_get(cache->entries, (const uint8_t *)key, len);
    struct rt_cache_entry *e = (old && !refresh) ? old : cache_map_entry(cache, key);
    if (e && e != old) {
        if (old) {
            old->retired_next = cache->retired;
            cache->retired = old;
        }
        ku_hash_set(cache->entries, (const uint8_t *)key, len, e);
    }
    if (e) {
        *view = e->ext;
        found = 1;
    }
    ku_semaphore_release((unsigned)cache->semaphore);
    return found;
}

/* Load key's entry into stp: 1 prepared from the cache, 0 not.  *damaged
 * tells that an entry exists but is truncated or corrupt. */
static int cache_load(struct rt_cache *cache, const char *key, struct rt_db_internal *ip,
                      struct soltab *stp, int *damaged)
{
    struct ku_external view, state = KU_EXTERNAL_INIT_ZERO;
    size_t version = 0;

    *damaged = 0;
    if (!cache_get_entry(cache, key, 0, &view)) {
        /* A file there that cannot be used (an empty one) is replaced. */
        char path[RT_CACHE_PATH_MAX];
        *damaged = rt_cache_entry_path(cache, path, sizeof(path), key) == 0 &&
                   ku_file_exists(path, NULL) && !ku_file_directory(path);
        rt_cache_trace(cache, "miss", key);
        return 0;
    }
    int r = rt_cache_entry_decode(view.ext_buf, (size_t)view.ext_nbytes, &state, &version);
    if (r != RT_CACHE_ENTRY_OK) {
        char path[RT_CACHE_PATH_MAX];
        *damaged = r == RT_CACHE_ENTRY_DAMAGED;
        if (*damaged && rt_cache_entry_path(cache, path, sizeof(path), key) == 0)
            rt_cache_warn(cache, path, "Damaged cache entry.  Preparing anew.");
        rt_cache_trace(cache, "unusable", key);
        return 0;
    }
    int s = cache_serialize(stp, ip, &state, &version);
    ku_free_external(&state);
    rt_cache_trace(cache, s == 0 ? "loaded" : "refused", key);
    /* A stream the row could not read (negative) is replaced by a fresh
       preparation's; one of another version is left to its writer. */
    if (s < 0) {
        char path[RT_CACHE_PATH_MAX];
        *damaged = 1;
        if (rt_cache_entry_path(cache, path, sizeof(path), key) == 0)
            rt_cache_warn(cache, path, "Damaged cache entry.  Preparing anew.");
    }
    return s == 0;
}

/* A temporary name for key unique to the process, thread and moment;
 * the moment never repeats within the process. */
static void cache_temp_name(char *out, size_t size, const char *key)
{
    static int64_t last = 0;
    int64_t now = ku_gettime();
    int64_t prev = __atomic_load_n(&last, __ATOMIC_RELAXED);
    int64_t next;

    do {
        next = now > prev ? now : prev + 1;
    } while (
        !__atomic_compare_exchange_n(&last, &prev, next, 0, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    snprintf(out, size, "%s.%d.%d.%lld", key, ku_process_id(), ku_parallel_id(), (long long)next);
}

/* Make name's folders and a new empty file at its entry path (any file
 * there removed first); the open descriptor, or -1 (warned). */
static int cache_create_entry_file(struct rt_cache *cache, const char *name, char *path,
                                   size_t size)
{
    char sub[RT_CACHE_PATH_MAX];

    if (rt_cache_entry_path(cache, path, size, name) < 0 ||
        cache_sub_path(cache, sub, sizeof(sub), name) < 0)
        return -1;
    if (ku_file_exists(path, NULL))
        ku_file_delete(path);
    int fd = -1;
    if (rt_cache_create_path(sub, 0) && rt_cache_folder_safe(cache, sub))
        fd = ku_plat_create_new(path, CACHE_ENTRY_FILE_MODE);
    if (fd < 0)
        rt_cache_warn(cache, path, "Cache object failure.  Continuing.");
    return fd;
}

/* The folders a store writes into must let the user write and search. */
static int cache_store_allowed(struct rt_cache *cache, const char *key)
{
    char sub[RT_CACHE_PATH_MAX], base[RT_CACHE_PATH_MAX];

    if (!ku_file_writable(cache->dir) || !ku_file_executable(cache->dir)) {
        rt_cache_warn(cache, cache->dir, "Directory is not writable.  Caching disabled.");
        return 0;
    }
    if (cache_sub_path(cache, sub, sizeof(sub), key) < 0)
        return 0;
    if (ku_file_exists(sub, NULL) && (!ku_file_writable(sub) || !ku_file_executable(sub))) {
        rt_cache_warn(cache, ku_path_basename(sub, base),
                      "Subdirectory is not writable.  Caching disabled.");
        return 0;
    }
    return rt_cache_folder_safe(cache, sub);
}

/* Write entry beside key's final file and give it the final name
 * (replacing a damaged one when replace is set).  1 when the table now
 * holds an entry for key. */
static int cache_publish(struct rt_cache *cache, const char *key, const struct ku_external *entry,
                         int replace)
{
    char name[RT_CACHE_PATH_MAX], tmp[RT_CACHE_PATH_MAX], final[RT_CACHE_PATH_MAX];
    struct ku_external view;

    cache_temp_name(name, sizeof(name), key);
    if (rt_cache_entry_path(cache, final, sizeof(final), key) < 0)
        return 0;
    int fd = cache_create_entry_file(cache, name, tmp, sizeof(tmp));
    if (fd < 0)
        return 0;
    int wrote = ku_plat_write_all(fd, entry->ext_buf, (size_t)entry->ext_nbytes) == 0;
    ku_plat_close(fd);
    int published = wrote ? ku_plat_publish(tmp, final, replace) : KU_PLAT_PUBLISH_FAILED;
    if (published != 0)
        ku_file_delete(tmp);
    if (published == KU_PLAT_PUBLISH_FAILED) {
        rt_cache_trace(cache, "store failed", key);
        return 0;
    }
    /* Published, or another writer's whole entry was there first. */
    rt_cache_trace(cache, published == 0 ? "stored" : "stored by another", key);
    return cache_get_entry(cache, key, published == 0 && replace, &view);
}

/* Store the prepared state of stp under key: 1 stored, 0 not. */
static int cache_store(struct rt_cache *cache, const char *key, const struct rt_db_internal *ip,
                       struct soltab *stp, int replace)
{
    struct ku_external state = KU_EXTERNAL_INIT_ZERO, entry = KU_EXTERNAL_INIT_ZERO;
    size_t version = SIZE_MAX;

    int s = cache_serialize(stp, ip, &state, &version);
    if (s != 0 || version == SIZE_MAX) {
        ku_free_external(&state);
        return 0;
    }
    const char *obj = stp->st_dp ? stp->st_dp->d_namep : NULL;
    const char *g = stp->st_rtip->rti_dbip ? stp->st_rtip->rti_dbip->dbi_filename : NULL;
    int made = rt_cache_entry_encode(&entry, key, &state, version, obj, g) == 0;
    ku_free_external(&state);
    if (!made)
        return 0;
    int stored = cache_store_allowed(cache, key) && cache_publish(cache, key, &entry, replace);
    ku_free_external(&entry);
    return stored;
}

/* ------------------------------------------------------------------ */
/* Preparation                                                        */

static int cache_usable(const struct rt_cache *cache, const struct soltab *stp)
{
    const struct rt_functab *row = cache_row(stp);
    return cache && row && row->ft_prep_serialize &&
           !__atomic_load_n(&cache->off, __ATOMIC_RELAXED);
}

int rt_cache_prep(struct rt_cache *cache, struct soltab *stp, struct rt_db_internal *ip)
{
    char key[KU_UUID_TEXT_LEN];
    int damaged = 0;

    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    if (!cache_usable(cache, stp) || cache_key(stp, key) < 0)
        return cache_prep_plain(stp, ip);
    if (cache_load(cache, key, ip, stp, &damaged))
        return 0;
    int r = cache_prep_plain(stp, ip);
    if (r == 0 && !cache->read_only && !__atomic_load_n(&cache->off, __ATOMIC_RELAXED))
        cache_store(cache, key, ip, stp, damaged);
    return r;
}

int rt_cache_use_prep(struct rt_cache_use *use, struct soltab *stp, struct rt_db_internal *ip)
{
    RT_CK_SOLTAB(stp);
    const struct rt_functab *row = cache_row(stp);
    if (!use || !row || !row->ft_prep_serialize)
        return rt_cache_prep(NULL, stp, ip);
    unsigned sem = (unsigned)ku_semaphore_register("SEM_CACHE");
    ku_semaphore_acquire(sem);
    if (!use->tried) {
        use->tried = 1;
        use->cache = rt_cache_open();
    }
    struct rt_cache *cache = use->cache;
    ku_semaphore_release(sem);
    return rt_cache_prep(cache, stp, ip);
}

void rt_cache_use_close(struct rt_cache_use *use)
{
    if (!use)
        return;
    rt_cache_close(use->cache);
    use->cache = NULL;
    use->tried = 0;
}
