/*
 * virer/db_i.h: an open geometry database instance.
 *
 * A db_i is shared by use count (dbi_uses, changed only under
 * VIRER_SEM_USES).  It owns its file stream or its use of the shared
 * mapping, its directory entries, its free-space map, title, file name and
 * search path.  Opening, writing and closing are single-threaded; many
 * threads may read objects from an open database at once.
 */
#ifndef VIRER_DB_I_H
#define VIRER_DB_I_H

#include <stdint.h>
#include <stdio.h>

#include "korvid_export.h"
#include "ku/list.h"
#include "ku/ptbl.h"
#include "virer/directory.h"

KORVID_BEGIN_C

#define RT_DBI_MAGIC_FREED 0x10101010U /* stamped just before the free */
#define RT_DBNHASH         8192        /* directory hash chains */
#define RT_DBHASHMASK      (RT_DBNHASH - 1)

struct directory;
struct animate;
struct ku_mapped_file;
struct rt_wdb;

/* One node of a free-space map: bytes (version 5) or granules (4). */
struct mem_map {
    struct mem_map *m_next;
    uint64_t m_size;
    int64_t m_addr;
};

struct db_dir_index;

struct db_i {
    uint32_t dbi_magic; /* RT_DBI_MAGIC while open */
    char *dbi_filename;
    int dbi_read_only;
    double dbi_local2mm;
    double dbi_mm2local;
    char *dbi_title;
    char **dbi_filepath; /* ".", the file's directory, NULL */
    struct directory *dbi_dirhash[RT_DBNHASH];
    FILE *dbi_fp;
    int64_t dbi_eof; /* RT_DIR_PHONY_ADDR when unknown */
    uint64_t dbi_nobj;
    int dbi_uses;
    struct mem_map *dbi_freemap;
    const uint8_t *dbi_image; /* mapped image when read-only */
    struct animate *dbi_anim;
    struct ku_mapped_file *dbi_mf;
    struct ku_ptbl dbi_clients;
    int dbi_version; /* 5, 4, -4, 0 or -1 */
    struct rt_wdb *dbi_wdb;
    struct db_dir_index *dbi_name_index; /* beside dbi_dirhash; null until the first entry */
};

#define RT_CK_DBI(_p) KU_CK_MAGIC(_p, RT_DBI_MAGIC, "struct db_i")

/* Open name: mode exactly "r" maps it read-only (sharing the record of an
 * earlier read-only open of the same unchanged file); any other mode opens
 * an existing file for reading and writing.  NULL on failure.  The
 * directory is not built. */
KORVID_EXPORT struct db_i *db_open(const char *name, const char *mode);

/* Create or truncate name, write an empty database of version 5 (any
 * version other than 4 is written as 5, with a warning), open it
 * read-write and build its directory.  NULL on failure. */
struct db_i *db_create(const char *name, int version);

/* db_version when the database is none of the versions it knows. */
#define DB_VERSION_UNKNOWN (-1)

/* Absolute stored version, or 5, 4 or DB_VERSION_UNKNOWN from the file's
 * first 8 bytes. */
int db_version(struct db_i *dbip);

/* One more use; a non-NULL client joins dbi_clients once. */
struct db_i *db_clone(struct db_i *dbip, void *client);

/* Drop one use; the last frees everything.  NULL is ignored. */
KORVID_EXPORT void db_close(struct db_i *dbip);

/* Remove client from dbi_clients, then db_close.  NULL is ignored. */
void db_close_client(struct db_i *dbip, void *client);

/* Databases open right now (records not yet freed). */
int db_open_count(void);

/* Count one more open database (and its hold on the shared colour table);
 * every opener calls it once, db_close undoes it. */
void db_note_opened(void);

KORVID_END_C

#endif /* VIRER_DB_I_H */
