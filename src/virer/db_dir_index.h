/*
 * db_dir_index.h: the name index kept beside a database's hash chains, so
 * that a lookup costs a few probes however the chain hash clusters names.
 *
 * Invariant: for every name on the chains, the index maps it to the entry
 * a walk of its chain from the head would find first; it maps nothing
 * else.  Changed only where the chains change (db_lookup.cpp) and dropped
 * with them (db_close); read without a lock, like the chains.
 */
#ifndef VIRER_DB_DIR_INDEX_H
#define VIRER_DB_DIR_INDEX_H

struct db_i;
struct directory;

/* The entry named name, or null; also null when dbip has no index yet. */
struct directory *db_dir_index_find(const struct db_i *dbip, const char *name);

/* 1 when dbip has an index (lookups may trust a miss), else 0. */
int db_dir_index_active(const struct db_i *dbip);

/* dp was just put at the head of its name's chain. */
void db_dir_index_insert(struct db_i *dbip, struct directory *dp);

/* dp was just taken off its chain (its name still set); the index falls
 * back to the next entry of the same name on the chain, if any. */
void db_dir_index_remove(struct db_i *dbip, struct directory *dp);

/* Drop the whole index (the chains are being emptied). */
void db_dir_index_free(struct db_i *dbip);

#endif /* VIRER_DB_DIR_INDEX_H */
