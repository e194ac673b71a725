/*
 * virer/dirbuild.h: building the directory of a version 5 database by
 * scanning it, and the _GLOBAL object that carries title, units and the
 * region colour table.
 *
 * Invariant: a failed scan leaves the database read-only, so nothing is
 * ever appended behind objects the scan could not see.
 */
#ifndef VIRER_DIRBUILD_H
#define VIRER_DIRBUILD_H

#include <stdint.h>
#include <stddef.h>
#include <stdio.h>

#include "korvid_export.h"

KORVID_BEGIN_C

struct db_i;
struct directory;
struct db5_raw_internal;

#define DB5_GLOBAL_OBJECT_NAME "_GLOBAL"
#define DB_DEFAULT_TITLE       "Untitled Korvid Database"

typedef void (*db5_scan_handler_t)(struct db_i *dbip, const struct db5_raw_internal *rip,
                                   int64_t laddr, void *client_data);

/* Build the directory of a database opened from a file; 0 or -1. */
KORVID_EXPORT int db_dirbuild(struct db_i *dbip);

/* Build the directory of an in-memory database (db_open_inmem) from a
 * caller's version 5 image of len bytes; every named object is copied and
 * owned by its entry.  0 or -1 (the database is then read-only). */
int db_dirbuild_inmem(struct db_i *dbip, const void *data, size_t len);

/* Call handler for every object after the header; 0 or -1 (the database
 * is then read-only). */
int db5_scan(struct db_i *dbip, db5_scan_handler_t handler, void *client_data);

/* The builders' handler: free objects to the map, named objects entered. */
void db5_diradd_handler(struct db_i *dbip, const struct db5_raw_internal *rip, int64_t laddr,
                        void *client_data);

/* Enter one parsed object; the new entry or NULL. */
struct directory *db5_diradd(struct db_i *dbip, const struct db5_raw_internal *rip, int64_t laddr,
                             void *client_data);

/* Write the header and _GLOBAL ("title", "units") to a new file; 0/-1. */
int db5_fwrite_ident(FILE *fp, const char *title, double local2mm);

/* Rewrite "title" and "units" of _GLOBAL, recreating it when missing. */
int db5_update_ident(struct db_i *dbip, const char *title, double local2mm);
int db_update_ident(struct db_i *dbip, const char *title, double local2mm);

/* Add every "{low high r g b}" group of text to the region colour table. */
void db5_import_color_table(const char *text);

KORVID_END_C

#endif /* VIRER_DIRBUILD_H */
