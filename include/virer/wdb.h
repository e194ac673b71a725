/*
 * virer/wdb.h: write handles, the way objects are created in a database:
 * a handle carries the database, its kind (file or memory, replacing or
 * append-only), default tolerances and tree state, and region defaults.
 *
 * Invariant: a live handle carries RT_WDB_MAGIC in its link and holds one
 * use of its database, which wdb_close drops.  A store that fails leaves
 * the directory as it was before the call (no entry without bytes) and
 * returns a negative result.
 */
#ifndef VIRER_WDB_H
#define VIRER_WDB_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "ku/vls.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "kg/tess_tol.h"
#include "virer/tree_state.h"

KORVID_BEGIN_C

struct db_i;
struct resource;
struct rt_db_internal;

/* Kinds of handle. */
#define RT_WDB_TYPE_DB_DISK              2 /* file; a name is replaced */
#define RT_WDB_TYPE_DB_DISK_APPEND_ONLY  3 /* file; always a new entry */
#define RT_WDB_TYPE_DB_INMEM             4 /* memory; a name is replaced */
#define RT_WDB_TYPE_DB_INMEM_APPEND_ONLY 5 /* memory; a used name is refused */

struct rt_wdb {
    struct ku_list l; /* magic word RT_WDB_MAGIC */
    int wdb_type;
    struct db_i *wdb_dbip; /* one use held */
    struct db_tree_state wdb_initial_tree_state;
    struct kg_tess_tol wdb_ttol;
    struct kn_tol wdb_tol;
    struct resource *wdb_resp;
    struct ku_vls wdb_name;
    int wdb_ncharadd;
    int wdb_num_dups;
    int wdb_item_default; /* region id 1000 */
    int wdb_air_default;  /* air code 0 */
    int wdb_mat_default;  /* material code 1 */
    int wdb_los_default;  /* line of sight 100 */
    struct ku_vls wdb_prestr;
};

#define RT_CK_WDB(_p) KU_CK_MAGIC(_p, RT_WDB_MAGIC, "rt_wdb")

/* Create a new version 5 file and a disk handle on it; NULL on failure. */
KORVID_EXPORT struct rt_wdb *wdb_fopen(const char *filename);

/* A handle of kind mode (2..5) on dbip, taking over the caller's use;
 * dbip->dbi_wdb points at it.  NULL for an unknown kind. */
struct rt_wdb *wdb_dbopen(struct db_i *dbip, int mode);

/* Unlink and free the handle and drop its use of the database. */
KORVID_EXPORT void wdb_close(struct rt_wdb *wdbp);

/* Results of the stores below. */
#define WDB_OK             0
#define WDB_BAD_ID         (-1) /* wdb_export: no such type */
#define WDB_EXPORT4_FAILED (-1) /* wdb_put_internal: version 4 export failed */
#define WDB_EXPORT5_FAILED (-2) /* wdb_put_internal: version 5 export failed */
#define WDB_STORE_FAILED   (-3) /* no entry, or the store failed */
#define WDB_NAME_FAILED    (-4) /* naming failed or version unsupported */
#define WDB_NO_OBJECT      (-4) /* wdb_import: no object of that name */
#define WDB_READ_ONLY      (-5)

/* Wrap gp (a record of type id) and store it under name; gp is consumed.
 * 0 or negative. */
int wdb_export(struct rt_wdb *wdbp, const char *name, void *gp, int id, double local2mm);

/* Export ip and store it under name; ip is freed.  0 or negative. */
int wdb_put_internal(struct rt_wdb *wdbp, const char *name, struct rt_db_internal *ip,
                     double local2mm);

/* Store an object already in stored form: 0, -3 (entry or store failed),
 * -4 (naming failed or version unsupported) or -5 (read-only). */
int wdb_export_external(struct rt_wdb *wdbp, struct ku_external *ep, const char *name, int flags,
                        unsigned char minor_type);

/* Read name from the handle's database into ip: its type id, or -4 when
 * no object has that name. */
int wdb_import(struct rt_wdb *wdbp, struct rt_db_internal *ip, const char *name, const mat_t mat);

/* Copy every object of dbip into the handle's database, which must be of
 * the same version: 0, or -1 (versions differ, or a store failed; an
 * object that cannot be read is skipped with a message). */
int db_dump(struct rt_wdb *wdbp, struct db_i *dbip);

/* An empty in-memory version 5 database with an in-memory write handle
 * (dbi_wdb).  Close it with wdb_close(dbip->dbi_wdb). */
struct db_i *db_open_inmem(void);

/* The same, with a _GLOBAL object (title and units) already stored. */
struct db_i *db_create_inmem(void);

KORVID_END_C

#endif /* VIRER_WDB_H */
