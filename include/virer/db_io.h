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

#define DB_GRANULE 128   /* bytes per version 4 granule */
#define DB5_FREE_WHOLE_MAX 8192   /* longer free objects get head and tail only */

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

/* Store a whole object under dp, moving it when its size changed:
 * 0, -1, -2 (release failed), -3 (allocation failed) or -5. */
int db_put_external(struct ku_external *ep, struct directory *dp, struct db_i *dbip);

/* The version 5 store: 0, -1 or -5.  When the object must move, the new
 * copy is placed and written before the old storage is released, so a
 * failure leaves the old object intact and still in use. */
int db_put_external5(struct ku_external *ep, struct directory *dp, struct db_i *dbip);

/* Make the version 5 object in ep carry name; 0 or -1. */
int db_wrap_v5_external(struct ku_external *ep, const char *name);

/* Give ep's buffer to dp as its in-memory copy; ep is left empty. */
void db_inmem(struct directory *dp, struct ku_external *ep, int flags, struct db_i *dbip);

/* Version 4 space: 0 or -1. */
int db_alloc(struct db_i *dbip, struct directory *dp, size_t count);
int db_zapper(struct db_i *dbip, struct directory *dp, size_t start);

/* Release the stored bytes of dp; 0 or -1 (the overwrite failed). */
int db_delete(struct db_i *dbip, struct directory *dp);

/* Give a version 5 entry storage of exactly ep->ext_nbytes; 0 or -1.  A
 * moved object's new place is taken before its old one is released. */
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
