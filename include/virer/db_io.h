/*
 * virer/db_io.h: moving an object's stored bytes between a database and a
 * ku_external, placing objects whose size changed, releasing storage, and
 * the free-space map.
 *
 * Invariants: a free-space map is a list of non-overlapping blocks in
 * ascending address order; nodes that leave a map go to one process-wide
 * spare list (not locked: writes are single-threaded).  Stream reads and
 * writes run under KU_SEM_SYSCALL; reads of a mapped image take no lock.
 * A failed write leaves the database read-only and is never reported as
 * success.
 */
#ifndef VIRER_DB_IO_H
#define VIRER_DB_IO_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/external.h"

KORVID_BEGIN_C

struct db_i;
struct directory;
struct mem_map;

#define DB_GRANULE         128  /* bytes per version 4 granule */
#define DB5_FREE_WHOLE_MAX 8192 /* longer free objects get head and tail only */

/* Results of the reads, writes and space calls below. */
#define DB_IO_OK     0
#define DB_IO_FAILED (-1)

/* Results of the whole-object stores db_put_external, db_put_external5
 * and db5_put_placed. */
#define DB_PUT_OK             0
#define DB_PUT_FAILED         (-1) /* read-only, unusable object, or a write failed */
#define DB_PUT_RELEASE_FAILED (-2) /* version 4: old space not released */
#define DB_PUT_ALLOC_FAILED   (-3) /* version 4: no new space */
#define DB_PUT_PLACE_FAILED   (-5) /* version 5: no new place */

/* count bytes at offset; 0, or -1 (count 0, past dbi_eof, read error). */
int db_read(const struct db_i *dbip, void *addr, size_t count, int64_t offset);

/* count bytes at offset; 0, or -1 (read-only, count 0, mapped, write
 * error; a write error forces the database read-only). */
int db_write(struct db_i *dbip, const void *addr, size_t count, int64_t offset);

/* Version 4 granule access inside one object; 0 or -1. */
int db_get(const struct db_i *dbip, const struct directory *dp, void *where, int64_t offset,
           size_t len);
int db_put(struct db_i *dbip, const struct directory *dp, const void *where, int64_t offset,
           size_t len);

/* The whole stored object in a new buffer ("db_get_ext ext_buf"); 0, or
 * -1 with ep left empty. */
int db_get_external(struct ku_external *ep, const struct directory *dp, const struct db_i *dbip);

/* Store a whole object under dp: a DB_PUT_ result.  Both versions place
 * and write the new copy before the old storage is released (version 4
 * when its size changed; version 5 always moves it and flushes the copy
 * first, so that a killed writer leaves it old or new), and a failure
 * puts the file (appended bytes cut back), its free map and dp back as
 * they were, so the old object stays intact and in use. */
int db_put_external(struct ku_external *ep, struct directory *dp, struct db_i *dbip);

/* The version 5 store: DB_PUT_OK, DB_PUT_FAILED or DB_PUT_PLACE_FAILED;
 * ep first gets dp's name. */
int db_put_external5(struct ku_external *ep, struct directory *dp, struct db_i *dbip);

/* The version 5 store of an object that already carries dp's name, with
 * the sequence and results of db_put_external5 but without its own
 * messages: the one store every version 5 writer goes through. */
int db5_put_placed(struct db_i *dbip, struct directory *dp, const struct ku_external *ep);

/* Make the version 5 object in ep carry name; 0 or -1. */
int db_wrap_v5_external(struct ku_external *ep, const char *name);

/* Give ep's buffer to dp as its in-memory copy; ep is left empty. */
void db_inmem(struct directory *dp, struct ku_external *ep, int flags, struct db_i *dbip);

/* Version 4 space: 0 or -1. */
int db_alloc(struct db_i *dbip, struct directory *dp, size_t count);
int db_zapper(struct db_i *dbip, struct directory *dp, size_t start);

/* Release the stored bytes of dp; 0, or -1 when the overwrite failed (the
 * object is then left whole and its space is not freed). */
int db_delete(struct db_i *dbip, struct directory *dp);

/* Give a version 5 entry storage of exactly ep->ext_nbytes and store
 * ep's bytes there before the old storage is released (db5_put_placed);
 * 0, or -1 with file, map and entry as they were.  A caller that then
 * writes ep at d_addr rewrites the same bytes. */
int db5_realloc(struct db_i *dbip, struct directory *dp, struct ku_external *ep);

/* Overwrite dp's storage with one free object of length bytes; 0 or -1. */
int db5_write_free(struct db_i *dbip, struct directory *dp, size_t length);

/* Free-space map (first fit, best fit, release, whole-map release). */
int64_t rt_memalloc(struct mem_map **pp, size_t size);
struct mem_map *rt_memalloc_bestfit(struct mem_map **pp, size_t size);
void rt_memfree(struct mem_map **pp, size_t size, int64_t addr);
void rt_memmap_release(struct mem_map **pp);

/* Take the block (addr, size) back out of the map, splitting the node
 * that holds it; 0, or -1 when no node holds all of it. */
int rt_memfree_remove(struct mem_map **pp, size_t size, int64_t addr);
void rt_memspare_purge(void);

/* Nodes on the process-wide spare list (for checks). */
size_t rt_memspare_count(void);

KORVID_END_C

#endif /* VIRER_DB_IO_H */
