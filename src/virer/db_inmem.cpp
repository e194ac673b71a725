/*
 * db_inmem.cpp: databases that live only in memory, with an in-memory
 * write handle of their own.
 *
 * Invariant: an in-memory database has no file, stream, mapping or
 * search path; every object's bytes are held by its directory entry
 * (RT_DIR_INMEM).  The handle holds the database's one use.
 */
#include <stdio.h>
#include <string.h>

#include "ku/avs.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"
#include "virer/mater.h"
#include "virer/resource.h"
#include "virer/wdb.h"

struct db_i *db_open_inmem(void)
{
    rt_register_engine_semaphores();
    struct db_i *dbip = (struct db_i *)ku_malloc(sizeof(struct db_i), "struct db_i");
    memset((void *)dbip, 0, sizeof(*dbip));
    dbip->dbi_eof = RT_DIR_PHONY_ADDR;
    dbip->dbi_fp = NULL;
    dbip->dbi_mf = NULL;
    dbip->dbi_read_only = 0;
    for (int i = 0; i < RT_DBNHASH; i++)
        dbip->dbi_dirhash[i] = NULL;
    dbip->dbi_local2mm = dbip->dbi_mm2local = 1.0;
    dbip->dbi_title = ku_strdup(DB_DEFAULT_TITLE, "dbi_title");
    dbip->dbi_uses = 1;
    dbip->dbi_filename = NULL;
    dbip->dbi_filepath = NULL;
    dbip->dbi_version = 5;
    ku_ptbl_init(&dbip->dbi_clients, 128, "dbi_clients[]");
    dbip->dbi_magic = RT_DBI_MAGIC;
    db_note_opened();
    dbip->dbi_wdb = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    return dbip;
}

struct db_i *db_create_inmem(void)
{
    struct db_i *dbip = db_open_inmem();

    struct ku_attribute_value_set avs;
    ku_avs_init(&avs, 4, "db_create_inmem avs");
    char units[64];
    snprintf(units, sizeof(units), "%.25e", dbip->dbi_local2mm);
    ku_avs_add(&avs, "title", dbip->dbi_title);
    ku_avs_add(&avs, "units", units);

    struct ku_external attr, obj;
    KU_EXTERNAL_INIT(&attr);
    KU_EXTERNAL_INIT(&obj);
    db5_export_attributes(&attr, &avs);
    db5_export_object3(&obj, DB5_DLI_APPLICATION, DB5_GLOBAL_OBJECT_NAME, 1, &attr, NULL,
                       DB5_MAJORTYPE_ATTRIBONLY, 0, DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    ku_free_external(&attr);
    ku_avs_free(&avs);

    int ret = wdb_export_external(dbip->dbi_wdb, &obj, DB5_GLOBAL_OBJECT_NAME,
                                  RT_DIR_INMEM | RT_DIR_NON_GEOM | RT_DIR_HIDDEN, 0);
    ku_free_external(&obj);
    if (ret == 0) {
        /* The entry describes an attribute-only object, not a primitive. */
        struct directory *dp = db_lookup(dbip, DB5_GLOBAL_OBJECT_NAME, 0);
        if (dp)
            dp->d_major = DB5_MAJORTYPE_ATTRIBONLY;
    }
    return dbip;
}
