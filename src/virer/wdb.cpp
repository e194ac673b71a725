/*
 * wdb.cpp: write handles: making and closing them, and storing objects
 * through them into a file or into memory, replacing or appending.
 *
 * Invariant: a store either leaves the object stored under its entry or
 * leaves the directory as it was before the call: an entry this call
 * added is removed again, and an existing entry keeps its old flags,
 * so no entry is ever left without bytes or with the wrong kind.
 */
#include "virer/wdb.h"

#include <string.h>

#include <mutex>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/comb.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"

#define WDB_V4_NAME_OFFSET 2 /* name field of a version 4 record */
#define WDB_V4_NAME_LEN    16

struct rt_wdb *wdb_dbopen(struct db_i *dbip, int mode)
{
    RT_CK_DBI(dbip);
    if (mode < RT_WDB_TYPE_DB_DISK || mode > RT_WDB_TYPE_DB_INMEM_APPEND_ONLY) {
        /* text kept byte for byte */
        ku_log("wdb_dbopen(%s) mode %d unknown\n",
               dbip->dbi_filename ? dbip->dbi_filename : "(null)", mode);
        return NULL;
    }
    /* Handles may be made on several threads at once. */
    static std::mutex init;
    init.lock();
    if (rt_uniresource.re_magic != RT_RESOURCE_MAGIC)
        rt_init_resource(&rt_uniresource, 0, NULL);
    init.unlock();

    struct rt_wdb *wdbp = (struct rt_wdb *)ku_calloc(1, sizeof(*wdbp), "struct rt_wdb");
    wdbp->wdb_type = mode;
    wdbp->wdb_dbip = dbip;
    wdbp->l.forw = wdbp->l.back = &wdbp->l;
    wdbp->l.magic = RT_WDB_MAGIC;
    dbip->dbi_wdb = wdbp;

    wdbp->wdb_ttol.magic = KG_TESS_TOL_MAGIC;
    wdbp->wdb_ttol.abs = 0.0;
    wdbp->wdb_ttol.rel = 0.01;
    wdbp->wdb_ttol.norm = 0.0;
    wdbp->wdb_tol.magic = KN_TOL_MAGIC;
    wdbp->wdb_tol.dist = 0.0005;
    wdbp->wdb_tol.dist_sq = 0.0005 * 0.0005;
    wdbp->wdb_tol.perp = 1e-6;
    wdbp->wdb_tol.para = 1 - 1e-6;
    ku_vls_init(&wdbp->wdb_name);
    ku_vls_init(&wdbp->wdb_prestr);
    wdbp->wdb_initial_tree_state = rt_initial_tree_state;
    wdbp->wdb_initial_tree_state.ts_ttol = &wdbp->wdb_ttol;
    wdbp->wdb_initial_tree_state.ts_tol = &wdbp->wdb_tol;
    wdbp->wdb_resp = &rt_uniresource;
    wdbp->wdb_item_default = 1000;
    wdbp->wdb_air_default = 0;
    wdbp->wdb_mat_default = 1;
    wdbp->wdb_los_default = 100;
    return wdbp;
}

struct rt_wdb *wdb_fopen(const char *filename)
{
    if (!filename)
        return NULL;
    struct db_i *dbip = db_create(filename, 5);
    if (!dbip)
        return NULL;
    return wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
}

void wdb_close(struct rt_wdb *wdbp)
{
    RT_CK_WDB(wdbp);
    ku_list_dequeue(&wdbp->l);
    wdbp->l.magic = 0;
    if (wdbp->wdb_dbip) {
        /* The database may outlive the handle through other uses. */
        if (wdbp->wdb_dbip->dbi_wdb == wdbp)
            wdbp->wdb_dbip->dbi_wdb = NULL;
        db_close(wdbp->wdb_dbip);
        wdbp->wdb_dbip = NULL;
    }
    ku_vls_free(&wdbp->wdb_name);
    ku_vls_free(&wdbp->wdb_prestr);
    wdbp->wdb_type = 0;
    wdbp->wdb_resp = NULL;
    ku_free(wdbp, "struct rt_wdb");
}

/* Put name into the name field of a version 4 record; 0 or -1. */
static int wdb_stamp_v4_name(struct ku_external *ep, const char *name)
{
    if (!ep->ext_buf || ep->ext_nbytes < WDB_V4_NAME_OFFSET + WDB_V4_NAME_LEN)
        return -1;
    char *field = (char *)ep->ext_buf + WDB_V4_NAME_OFFSET;
    memset(field, 0, WDB_V4_NAME_LEN);
    size_t n = strlen(name);
    memcpy(field, name, n < WDB_V4_NAME_LEN ? n : WDB_V4_NAME_LEN);
    return 0;
}

/* Undo a failed file store: an entry this call added goes again (with
 * any space it was given), an existing one gets its old flags back. */
static void wdb_undo_store(struct db_i *dbip, struct directory *dp, int added, int old_flags)
{
    if (!added) {
        dp->d_flags = old_flags;
        return;
    }
    if (!(dp->d_flags & RT_DIR_INMEM) && dp->d_un.d_addr != RT_DIR_PHONY_ADDR &&
        !dbip->dbi_read_only)
        (void)db_delete(dbip, dp);
    (void)db_dirdelete(dbip, dp);
}

/* Kinds 2 and 3: into the file. */
static int wdb_store_disk(struct rt_wdb *wdbp, struct ku_external *ep, const char *name, int flags,
                          unsigned char minor_type)
{
    struct db_i *dbip = wdbp->wdb_dbip;
    if (dbip->dbi_read_only) {
        ku_log("wdb_export_external(%s): read-only database, write aborted\n",
               name); /* text kept byte for byte */
        return WDB_READ_ONLY;
    }
    struct directory *dp = NULL;
    if (wdbp->wdb_type == RT_WDB_TYPE_DB_DISK)
        dp = db_lookup(dbip, name, 0);
    int added = 0, old_flags = 0;
    if (!dp) {
        dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, flags, &minor_type);
        if (!dp) {
            ku_log("wdb_export_external(%s): db_diradd error\n",
                   name); /* text kept byte for byte */
            return WDB_STORE_FAILED;
        }
        added = 1;
    } else {
        old_flags = dp->d_flags;
        dp->d_flags &= ~(RT_DIR_SOLID | RT_DIR_COMB | RT_DIR_REGION);
    }
    dp->d_flags |= flags & ~RT_DIR_INMEM;
    if (db_put_external(ep, dp, dbip) < 0) {
        ku_log("wdb_export_external(%s): db_put_external error\n",
               name); /* text kept byte for byte */
        wdb_undo_store(dbip, dp, added, old_flags);
        return WDB_STORE_FAILED;
    }
    /* A replaced object may be of another type now. */
    if (!added && dbip->dbi_version >= 5)
        dp->d_minor = minor_type;
    return 0;
}

/* Kinds 4 and 5: the stored bytes become the entry's in-memory copy. */
static int wdb_store_inmem(struct rt_wdb *wdbp, struct ku_external *ep, const char *name, int flags,
                           unsigned char minor_type)
{
    struct db_i *dbip = wdbp->wdb_dbip;
    struct directory *dp = db_lookup(dbip, name, 0);
    if (dp && wdbp->wdb_type == RT_WDB_TYPE_DB_INMEM_APPEND_ONLY) {
        /* text kept byte for byte */
        ku_log("wdb_export_external(%s): ERROR, that name is already in use, and APPEND_ONLY "
               "mode has been specified.\n",
               name);
        return WDB_STORE_FAILED;
    }
    if (!dp) {
        dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, flags, &minor_type);
        if (!dp) {
            ku_log("wdb_export_external(%s): db_diradd error\n",
                   name); /* text kept byte for byte */
            ku_free_external(ep);
            return WDB_STORE_FAILED;
        }
    } else if (dbip->dbi_version >= 5) {
        dp->d_minor = minor_type; /* the replacement may be of another type */
    }
    db_inmem(dp, ep, flags, dbip);
    return 0;
}

int wdb_export_external(struct rt_wdb *wdbp, struct ku_external *ep, const char *name, int flags,
                        unsigned char minor_type)
{
    RT_CK_WDB(wdbp);
    KU_CK_EXTERNAL(ep);
    struct db_i *dbip = wdbp->wdb_dbip;
    RT_CK_DBI(dbip);

    if (dbip->dbi_version == 5) {
        if (db_wrap_v5_external(ep, name) < 0) {
            ku_log("wdb_export_external(%s): db_wrap_v5_external error\n",
                   name); /* text kept byte for byte */
            return WDB_NAME_FAILED;
        }
    } else if (dbip->dbi_version > 5) {
        /* text kept byte for byte */
        ku_log("wdb_export_external(%s): version %d unsupported\n", name, dbip->dbi_version);
        return WDB_NAME_FAILED;
    } else if (wdb_stamp_v4_name(ep, name) < 0) {
        ku_log("wdb_export_external(%s): record too short to carry a name\n", name);
        return WDB_NAME_FAILED;
    }

    switch (wdbp->wdb_type) {
    case RT_WDB_TYPE_DB_DISK:
    case RT_WDB_TYPE_DB_DISK_APPEND_ONLY: return wdb_store_disk(wdbp, ep, name, flags, minor_type);
    case RT_WDB_TYPE_DB_INMEM:
    case RT_WDB_TYPE_DB_INMEM_APPEND_ONLY:
        return wdb_store_inmem(wdbp, ep, name, flags, minor_type);
    default: return 0;
    }
}

int wdb_put_internal(struct rt_wdb *wdbp, const char *name, struct rt_db_internal *ip,
                     double local2mm)
{
    RT_CK_WDB(wdbp);
    RT_CK_DB_INTERNAL(ip);
    struct db_i *dbip = wdbp->wdb_dbip;
    RT_CK_DBI(dbip);

    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    if (dbip->dbi_version < 5) {
        if (!ip->idb_meth || !ip->idb_meth->ft_export4 ||
            ip->idb_meth->ft_export4(&ext, ip, local2mm, dbip, &rt_uniresource) < 0) {
            ku_log("rt_db_put_internal(%s):  solid export failure\n",
                   name); /* text kept byte for byte */
            ku_free_external(&ext);
            rt_db_free_internal(ip);
            return WDB_EXPORT4_FAILED;
        }
        (void)wdb_stamp_v4_name(&ext, name);
    } else if (rt_db_cvt_to_external5(&ext, name, ip, local2mm, dbip, &rt_uniresource,
                                      ip->idb_major_type) < 0) {
        ku_log("wdb_export(%s): solid export failure\n", name); /* text kept byte for byte */
        ku_free_external(&ext);
        rt_db_free_internal(ip);
        return WDB_EXPORT5_FAILED;
    }
    int flags = db_internal_dir_flags(ip);
    int ret = wdb_export_external(wdbp, &ext, name, flags, (unsigned char)ip->idb_type);
    ku_free_external(&ext);
    rt_db_free_internal(ip);
    return ret;
}

int wdb_export(struct rt_wdb *wdbp, const char *name, void *gp, int id, double local2mm)
{
    RT_CK_WDB(wdbp);
    if (id <= 0 || id > ID_MAXIMUM) {
        ku_log("wdb_export(%s): id=%d bad\n", name, id); /* text kept byte for byte */
        return WDB_BAD_ID;
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_type = id;
    intern.idb_ptr = gp;
    intern.idb_meth = &OBJ[id];
    if (id == ID_DATUM)
        ku_avs_add(&intern.idb_avs, "color", "255/255/0");
    return wdb_put_internal(wdbp, name, &intern, local2mm);
}

int wdb_import(struct rt_wdb *wdbp, struct rt_db_internal *ip, const char *name, const mat_t mat)
{
    RT_CK_WDB(wdbp);
    struct directory *dp = db_lookup(wdbp->wdb_dbip, name, 0);
    if (!dp)
        return WDB_NO_OBJECT;
    return rt_db_get_internal(ip, dp, wdbp->wdb_dbip, mat, &rt_uniresource);
}
