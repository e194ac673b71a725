/*
 * db_dump.cpp: copying every object of one database into another through
 * a write handle, byte for byte in stored form.
 *
 * Invariant: objects are copied in directory order (bucket by bucket,
 * chain order within a bucket) under their own names, flags (less
 * RT_DIR_INMEM) and minor types; the source is only read.
 */
#include "ku/external.h"
#include "ku/log.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/directory.h"
#include "virer/wdb.h"

int db_dump(struct rt_wdb *wdbp, struct db_i *dbip)
{
    RT_CK_WDB(wdbp);
    RT_CK_DBI(dbip);
    RT_CK_DBI(wdbp->wdb_dbip);
    if (dbip->dbi_version != wdbp->wdb_dbip->dbi_version) {
        ku_log("Internal Error: dumping a v%d database into a v%d database is untested\n",
               dbip->dbi_version, wdbp->wdb_dbip->dbi_version);
        return -1;
    }
    for (int i = 0; i < RT_DBNHASH; i++) {
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next) {
            RT_CK_DIR(dp);
            struct ku_external ext;
            KU_EXTERNAL_INIT(&ext);
            if (db_get_external(&ext, dp, dbip) < 0) {
                ku_log("db_dump() read failed on %s, skipping\n", dp->d_namep);
                continue;
            }
            int ret = wdb_export_external(wdbp, &ext, dp->d_namep, dp->d_flags & ~RT_DIR_INMEM,
                                          dp->d_minor);
            ku_free_external(&ext);
            if (ret < 0) {
                ku_log("db_dump() write failed on %s, aborting\n", dp->d_namep);
                return -1;
            }
        }
    }
    return 0;
}
