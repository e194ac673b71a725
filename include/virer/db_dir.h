/*
 * virer/db_dir.h: the directory of named objects of a database: the name
 * hash, lookup, adding (with renaming of duplicates), renaming, deleting
 * and the recount of references.
 *
 * Every object of an open database has one entry on the hash chain of its
 * name.  Entries come from the free list of rt_uniresource and go back to
 * it; they are never freed one by one.  Adding, renaming and deleting must
 * not overlap each other or lookups; lookups alone may run concurrently.
 */
#ifndef VIRER_DB_DIR_H
#define VIRER_DB_DIR_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/vls.h"
#include "virer/directory.h"

KORVID_BEGIN_C

struct db_i;
struct resource;

#define RT_DIR_BLOCK_ENTRIES 1024 /* entries per pool block */
#define RT_DIR_INLINE_NAME   16   /* names shorter than this live inline */

/* Entry of name, or NULL (a miss is logged when noisy).  A name holding a
 * slash is a path; until full paths exist only plain names resolve. */
KORVID_EXPORT struct directory *db_lookup(const struct db_i *dbip, const char *name, int noisy);

/* New entry for name, renaming a duplicate to "A_name" .. "Z_name".  NULL
 * for an illegal or unresolvable name.  Version 5 needs minor_type. */
struct directory *db_diradd(struct db_i *dbip, const char *name, int64_t laddr, uint64_t len,
                            int flags, const void *minor_type);

/* Resolve duplicates of the name in vls (rewritten in place); 0 and the
 * head of the final name's chain, or -1 when all 26 renames exist. */
int db_dircheck(struct db_i *dbip, struct ku_vls *vls, int noisy, struct directory ***headp);

/* Take dp off its chain and return it to the pool; -1 when not found. */
int db_dirdelete(struct db_i *dbip, struct directory *dp);

/* Move dp to the chain of newname; -1 when dp is not on its chain. */
int db_rename(struct db_i *dbip, struct directory *dp, const char *newname);

/* Weighted byte sum of name, low 13 bits; NULL hashes to 0. */
int db_dirhash(const char *name);

/* 1 when any chain holds an entry. */
int db_is_directory_non_empty(const struct db_i *dbip);

/* Recount d_nref of every entry from the references inside combinations
 * (and, through db_nref_body_hook, inside other object bodies). */
KORVID_EXPORT void db_update_nref(struct db_i *dbip, struct resource *resp);

/* Reference counting of object kinds whose bodies name other objects
 * (extrusion, revolution, displacement map).  Called for every entry of
 * major type 1 that is not a combination; the hook reads the object and
 * calls db_nref_count for each object it names.  NULL: not counted.
 * Statically initialised in db_lookup.cpp to a dispatcher on the entry's
 * stored type; NULL turns the counting off. */
typedef void (*db_nref_body_hook_t)(struct db_i *dbip, struct directory *dp, struct resource *resp);
extern db_nref_body_hook_t db_nref_body_hook;

/* Take a pool entry named name and put it at the head of its chain; all
 * other fields cleared (no address).  No duplicate check. */
struct directory *db_enter_entry(struct db_i *dbip, const char *name);

/* Quietly look name up and add one to its d_nref when found. */
void db_nref_count(struct db_i *dbip, const char *name);

/* Leaf names of a stored combination, handed to db_nref_count once per
 * leaf.  Statically initialised in db_lookup.cpp to rt_comb_nref_leaves
 * (virer/comb.h), the module that decodes combination bodies; returns 0,
 * -1 when dp cannot be read (skipped), or DB_NREF_NOT_COMB when it reads
 * as another type (the caller then clears RT_DIR_COMB).  NULL:
 * combinations are not counted. */
#define DB_NREF_NOT_COMB (-2)
typedef int (*db_nref_comb_hook_t)(struct db_i *dbip, struct directory *dp, struct resource *resp);
extern db_nref_comb_hook_t db_nref_comb_hook;

KORVID_END_C

#endif /* VIRER_DB_DIR_H */
