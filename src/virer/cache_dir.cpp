/*
 * cache_dir.cpp: the preparation cache's directory: creating and checking
 * D, its "format" file and its "objects" folder, reading the format
 * version, wiping the layout of older formats, and composing entry paths.
 *
 * Invariant: caching is disabled (with a two-line warning naming the
 * path) rather than trusted whenever a folder of the cache is missing and
 * cannot be made, is not a folder, is a symbolic link or belongs to
 * another user.  Folders are made 0700 and the format file appears whole,
 * because the cache may live in a shared temporary folder and several
 * processes may set it up at once.
 *
 * Fixed texts: the quoted warnings are matched byte for byte by tests and
 * readers of the output; never reword them.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/dir.h"
#include "ku/file.h"
#include "ku/hash.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/prog.h"
#include "ku/sem.h"
#include "libku/plat_file.h"
#include "libku/plat_proc.h"
#include "libku/plat_publish.h"
#include "cache_internal.h"

#define CACHE_DIR_TABLE_BUCKETS 1024
#define CACHE_DIR_FOLDER_MODE   0700
#define CACHE_DIR_FILE_MODE     0600

#define CACHE_DIR_KEYCHAR       "[A-Z0-9]"
#define CACHE_DIR_K4            CACHE_DIR_KEYCHAR CACHE_DIR_KEYCHAR CACHE_DIR_KEYCHAR CACHE_DIR_KEYCHAR
#define CACHE_DIR_SUB_PATTERN   CACHE_DIR_KEYCHAR CACHE_DIR_KEYCHAR
#define CACHE_DIR_KEY_PATTERN                                                                      \
    CACHE_DIR_K4 CACHE_DIR_K4 "-" CACHE_DIR_K4 "-" CACHE_DIR_K4 "-" CACHE_DIR_K4                   \
                              "-" CACHE_DIR_K4 CACHE_DIR_K4 CACHE_DIR_K4

void rt_cache_warn(const struct rt_cache *cache, const char *path, const char *message)
{
    if (!cache->log)
        return;
    cache->log("  CACHE  %s\n", path);
    cache->log("WARNING: ^ %s\n", message);
}

void rt_cache_trace(const struct rt_cache *cache, const char *what, const char *text)
{
    if (cache->trace)
        cache->trace("[%d:%d] %s %s\n", ku_process_id(), ku_parallel_id(), what, text);
}

/* a "/" b into out; 0, or -1 when it does not fit. */
static int cache_dir_join(char *out, size_t size, const char *a, const char *b)
{
    int n = snprintf(out, size, "%s%c%s", a, '/', b);
    return (n < 0 || (size_t)n >= size) ? -1 : 0;
}

int rt_cache_create_path(const char *path, int is_file)
{
    if (ku_file_exists(path, NULL))
        return is_file ? !ku_file_directory(path) : ku_file_directory(path);
    if (!path || !*path || strcmp(path, "/") == 0 || strcmp(path, "\\") == 0)
        return 1;
    char *parent = ku_path_dirname(path);
    int made = strcmp(parent, path) == 0 || rt_cache_create_path(parent, 0);
    ku_free(parent, "ku_path_dirname");
    if (!made)
        return 0;
    if (is_file) {
        int fd = ku_plat_create_new(path, CACHE_DIR_FILE_MODE);
        if (fd < 0 && errno != EEXIST)
            ku_plat_perror("fopen");
        if (fd >= 0)
            ku_plat_close(fd);
    } else {
        ku_plat_mkdir(path, CACHE_DIR_FOLDER_MODE);
    }
    if (!ku_file_exists(path, NULL))
        return 0;
    return is_file ? !ku_file_directory(path) : ku_file_directory(path);
}

int rt_cache_folder_safe(struct rt_cache *cache, const char *path)
{
    struct ku_plat_stat st;
    const char *why = NULL;

    if (ku_plat_is_link(path))
        why = "Cache folder is a symbolic link.  Caching disabled.";
    else if (ku_plat_stat(path, &st) != 0)
        return 1;
    else if (st.uid != ku_plat_uid())
        why = "Cache folder is not owned by the user.  Caching disabled.";
    if (!why)
        return 1;
    rt_cache_warn(cache, path, why);
    __atomic_store_n(&cache->off, 1, __ATOMIC_RELAXED);
    return 0;
}

/* The read-only test of a location: warned once per open. */
static void cache_dir_check_writable(struct rt_cache *cache, const char *path)
{
    if (ku_file_writable(path) || cache->read_only)
        return;
    rt_cache_warn(cache, path, "Location is READ-ONLY.");
    cache->read_only = 1;
}

/* Write "3\n" beside the format file, then give it the name: a reader
 * never finds a format file without its version. */
static int cache_dir_write_format(struct rt_cache *cache, const char *format)
{
    char tmp[RT_CACHE_PATH_MAX];
    char line[16];
    int n =
        snprintf(tmp, sizeof(tmp), "%s.%d.%lld", format, ku_process_id(), (long long)ku_gettime());

    if (n < 0 || (size_t)n >= sizeof(tmp)) {
        rt_cache_warn(cache, format, "Cannot create format file.  Caching disabled.");
        return 0;
    }
    int fd = ku_plat_create_new(tmp, CACHE_DIR_FILE_MODE);
    if (fd < 0) {
        rt_cache_warn(cache, format, "Cannot create format file.  Caching disabled.");
        return 0;
    }
    n = snprintf(line, sizeof(line), "%d\n", RT_CACHE_FORMAT);
    int wrote = ku_plat_write_all(fd, line, (size_t)n) == 0;
    ku_plat_close(fd);
    int published = wrote ? ku_plat_publish(tmp, format, 0) : KU_PLAT_PUBLISH_FAILED;
    if (published != 0)
        ku_plat_remove(tmp, 0);
    if (!wrote) {
        rt_cache_warn(cache, format, "Cannot set version in format file.  Caching disabled.");
        return 0;
    }
    if (published == KU_PLAT_PUBLISH_FAILED) {
        rt_cache_warn(cache, format, "Cannot initialize format file.  Caching disabled.");
        return 0;
    }
    return 1;
}

static int cache_dir_format_file(struct rt_cache *cache, const char *format)
{
    if (ku_file_directory(format)) {
        rt_cache_warn(cache, format, "Directory blocking format file creation.  Caching disabled.");
        return 0;
    }
    if (!ku_file_exists(format, NULL)) {
        if (cache->read_only) {
            rt_cache_warn(cache, format, "Cannot create format file.  Caching disabled.");
            return 0;
        }
        return cache_dir_write_format(cache, format);
    }
    cache_dir_check_writable(cache, format);
    return 1;
}

static int cache_dir_objects(struct rt_cache *cache, const char *objects)
{
    if (!rt_cache_create_path(objects, 0)) {
        rt_cache_warn(cache, objects, "Cannot create objects directory.  Caching disabled.");
        return 0;
    }
    if (!rt_cache_folder_safe(cache, objects))
        return 0;
    if (!ku_file_directory(objects)) {
        rt_cache_warn(cache, objects, "Cannot initialize objects directory.  Caching disabled.");
        return 0;
    }
    cache_dir_check_writable(cache, objects);
    if (!cache->entries)
        cache->entries = ku_hash_create(CACHE_DIR_TABLE_BUCKETS);
    cache->semaphore = ku_semaphore_register("SEM_CACHE");
    return cache->entries != NULL;
}

int rt_cache_init(struct rt_cache *cache)
{
    const char *dir = cache->dir;
    char path[RT_CACHE_PATH_MAX];

    if (!ku_file_exists(dir, NULL)) {
        rt_cache_warn(cache, dir, "Directory does not exist.  Initializing.");
        if (!rt_cache_create_path(dir, 0)) {
            rt_cache_warn(cache, dir, "Cannot create cache directory.  Caching disabled.");
            return 0;
        }
    }
    if (!rt_cache_folder_safe(cache, dir))
        return 0;
    if (!ku_file_directory(dir)) {
        rt_cache_warn(cache, dir, "Location must be a directory.  Caching disabled.");
        return 0;
    }
    if (!ku_file_readable(dir)) {
        rt_cache_warn(cache, dir, "Location must be readable.  Caching disabled.");
        return 0;
    }
    cache_dir_check_writable(cache, dir);
    if (cache_dir_join(path, sizeof(path), dir, "format") < 0 ||
        !cache_dir_format_file(cache, path))
        return 0;
    if (cache_dir_join(path, sizeof(path), dir, "objects") < 0) {
        rt_cache_warn(cache, dir, "Cannot create objects directory.  Caching disabled.");
        return 0;
    }
    return cache_dir_objects(cache, path);
}

/* The leading decimal integer of line (after blanks, with an optional
 * sign); -1 when there is none or it does not fit an int. */
static int cache_dir_parse_format(const char *line, int *version)
{
    char *end;

    errno = 0;
    long v = strtol(line, &end, 10);
    if (end == line || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return -1;
    *version = (int)v;
    return 0;
}

int rt_cache_read_format(struct rt_cache *cache)
{
    char path[RT_CACHE_PATH_MAX];
    char line[256];
    int version = 0;

    if (cache_dir_join(path, sizeof(path), cache->dir, "format") < 0 || !ku_file_readable(path)) {
        rt_cache_warn(cache, cache->dir, "Cannot read format file.  Caching disabled.");
        return -1;
    }
    FILE *fp = fopen(path, "r");
    if (!fp) {
        rt_cache_warn(cache, path, "Cannot open format file.  Caching disabled.");
        return -2;
    }
    int got = fgets(line, sizeof(line), fp) != NULL && line[0] != '\0' && line[0] != '\n';
    fclose(fp);
    if (!got) {
        rt_cache_warn(cache, path, "Cannot read format file.  Caching disabled.");
        return -3;
    }
    if (cache_dir_parse_format(line, &version) < 0) {
        rt_cache_warn(cache, path, "Cannot get version from format file.  Caching disabled.");
        return -4;
    }
    return version;
}

/* Delete the entries of one old subfolder, then the subfolder; a link is
 * left alone, so nothing outside the cache is touched. */
static void cache_dir_wipe_sub(const char *sub)
{
    char **names = NULL;
    char path[RT_CACHE_PATH_MAX];

    if (ku_plat_is_link(sub) || !ku_file_directory(sub))
        return;
    size_t n = ku_file_list(sub, CACHE_DIR_KEY_PATTERN, &names);
    for (size_t i = 0; i < n; i++) {
        if (cache_dir_join(path, sizeof(path), sub, names[i]) == 0)
            ku_file_delete(path);
        ku_free(names[i], "ku_file_list");
    }
    if (names)
        ku_free(names, "ku_file_list");
    ku_file_delete(sub);
}

void rt_cache_wipe_old(struct rt_cache *cache)
{
    char objects[RT_CACHE_PATH_MAX], path[RT_CACHE_PATH_MAX];
    char **names = NULL;

    if (cache_dir_join(objects, sizeof(objects), cache->dir, "objects") < 0)
        return;
    size_t n = ku_file_list(objects, CACHE_DIR_SUB_PATTERN, &names);
    for (size_t i = 0; i < n; i++) {
        if (cache_dir_join(path, sizeof(path), objects, names[i]) == 0)
            cache_dir_wipe_sub(path);
        ku_free(names[i], "ku_file_list");
    }
    if (names)
        ku_free(names, "ku_file_list");
    if (!ku_plat_is_link(objects))
        ku_file_delete(objects);
    if (cache_dir_join(path, sizeof(path), cache->dir, "format") == 0)
        ku_file_delete(path);
}

int rt_cache_entry_path(const struct rt_cache *cache, char *path, size_t size, const char *name)
{
    char xy[3];

    if (!name || strlen(name) < 2 || size < 2)
        return -1;
    xy[0] = name[0];
    xy[1] = name[1];
    xy[2] = '\0';
    /* ku_dir composes in one static buffer: one caller at a time. */
    ku_semaphore_acquire((unsigned)cache->semaphore);
    ku_dir(path, size, cache->dir, "objects", xy, name, KU_DIR_END);
    ku_semaphore_release((unsigned)cache->semaphore);
    return strlen(path) + 1 >= size ? -1 : 0;
}
