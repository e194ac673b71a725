/*
 * cache_internal.h: the steps of the preparation cache shared by its
 * files (directory set-up in cache_dir.cpp, loading and storing in
 * cache.cpp), and the seam through which tests stand in for a row that
 * serializes.
 *
 * Invariant: every path built here fits RT_CACHE_PATH_MAX bytes or the
 * step fails; folders the cache makes are private to the user (0700).
 */
#ifndef VIRER_CACHE_INTERNAL_H
#define VIRER_CACHE_INTERNAL_H

#include "virer/cache.h"

struct rt_functab;

/* Tests: when set, this row's ft_prep and ft_prep_serialize serve every
 * solid the cache prepares, in place of the solid's row of OBJ. */
extern const struct rt_functab *rt_cache_row_override;

/* Two-line warning through cache->log: the path, then the message. */
void rt_cache_warn(const struct rt_cache *cache, const char *path, const char *message);

/* One trace line (process and parallel id first) when a trace function
 * is set. */
void rt_cache_trace(const struct rt_cache *cache, const char *what, const char *text);

/* Set up the directory cache->dir: 1 ready, 0 caching disabled (warned). */
int rt_cache_init(struct rt_cache *cache);

/* The format version in D, or -1 .. -4 (warned) when it cannot be read. */
int rt_cache_read_format(struct rt_cache *cache);

/* Remove the entries of format 1 or 2, the objects folder and the format
 * file. */
void rt_cache_wipe_old(struct rt_cache *cache);

/* Make path (a file when is_file, else a folder) with its missing parent
 * folders; 1 when it exists afterwards as what was wanted. */
int rt_cache_create_path(const char *path, int is_file);

/* 1 when the existing folder path may hold cache data: not a symbolic
 * link and owned by the user.  Otherwise warns, turns caching off for the
 * open and gives 0.  A missing folder gives 1. */
int rt_cache_folder_safe(struct rt_cache *cache, const char *path);

/* Entry path of name (D/objects/XY/name) into path; 0, or -1 when the
 * name is shorter than 2 characters or the path does not fit. */
int rt_cache_entry_path(const struct rt_cache *cache, char *path, size_t size, const char *name);

#endif /* VIRER_CACHE_INTERNAL_H */
