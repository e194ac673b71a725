/*
 * virer/fullpath.h: db_full_path, the chain of directory entries from a
 * top-level object down through the combinations that contain it to one
 * instance of an object, and its operations.
 *
 * Invariant: fp_len <= fp_maxlen; with fp_maxlen 0 the path owns no
 * arrays, otherwise it owns both fp_names and fp_bool (never the entries
 * they point to).  fp_bool travels with every copy.
 */
#ifndef VIRER_FULLPATH_H
#define VIRER_FULLPATH_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct db_i;
struct directory;

struct db_full_path {
    uint32_t magic;              /* DB_FULL_PATH_MAGIC */
    uint64_t fp_len;             /* entries in use */
    uint64_t fp_maxlen;          /* capacity of both arrays */
    struct directory **fp_names; /* index 0 is the top object */
    int32_t *fp_bool;
};

#define RT_CK_FULL_PATH(_p) KU_CK_MAGIC(_p, DB_FULL_PATH_MAGIC, "db_full_path")

/* Stamp the magic and empty the path without arrays; null does nothing. */
void db_full_path_init(struct db_full_path *pathp);
/* Append dp (its magic is checked); a null dp does nothing. */
void db_full_path_append(struct db_full_path *pp, struct directory *dp);
/* newp becomes an independent copy of oldp. */
void db_dup_full_path(struct db_full_path *newp, const struct db_full_path *oldp);
/* newp becomes a copy of oldp's entries from start on (0 <= start < fp_len,
 * or an empty oldp with start 0; otherwise fatal). */
void db_dup_path_tail(struct db_full_path *newp, const struct db_full_path *oldp, int64_t start);
/* Release the arrays and empty the path; the record stays. */
void db_free_full_path(struct db_full_path *pp);
/* 1 when name equals the name of an entry at index last or below. */
int db_full_path_search_name(const struct db_full_path *pp, const char *name, int64_t last);
/* New text such as "/a/b/c", a null entry written as "**NULL**"; the
 * caller frees it. */
char *db_path_to_string(const struct db_full_path *pp);
/* Results of db_string_to_path. */
#define DB_PATH_PARSED  0
#define DB_PATH_MISSING (-1)

/* Parse "/a/b" into pp, looking each element up; 0, or -1 (logged) when
 * an element is missing, its slot left null.  The caller frees pp. */
int db_string_to_path(struct db_full_path *pp, const struct db_i *dbip, const char *str);

KORVID_END_C

#endif /* VIRER_FULLPATH_H */
