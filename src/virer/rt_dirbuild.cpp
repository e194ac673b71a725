/*
 * rt_dirbuild.cpp: the one-call builders that open a database, build its
 * directory and return a ray-trace instance on it.
 *
 * Invariant: on success the instance holds the only use of the database
 * that the builder took (its own use is dropped); on failure nothing stays
 * open.  A directory is built once per database record.
 */
#include <stdio.h>

#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/wdb.h"

static void rt_dirbuild_copy_title(const struct db_i *dbip, char *buf, int size)
{
    if (!buf || size <= 0)
        return;
    snprintf(buf, (size_t)size, "%s", dbip->dbi_title ? dbip->dbi_title : "");
}

/* 1 when the directory holds an entry.  A read-only open hands back the
 * record that an earlier open of the same file still uses, its directory
 * built: scanning the file again would enter every object a second time
 * under a made-up name. */
static int rt_dirbuild_has_entries(const struct db_i *dbip)
{
    for (int i = 0; i < RT_DBNHASH; i++)
        if (dbip->dbi_dirhash[i])
            return 1;
    return 0;
}

struct rt_i *rt_dirbuild(const char *filename, char *buf, int len)
{
    if (rt_uniresource.re_magic == 0)
        rt_init_resource(&rt_uniresource, 0, NULL);
    struct db_i *dbip = db_open(filename, "r");
    if (!dbip)
        return NULL;
    if (!rt_dirbuild_has_entries(dbip) && db_dirbuild(dbip) < 0) {
        db_close(dbip);
        return NULL;
    }
    struct rt_i *rtip = rt_new_rti(dbip);
    db_close(dbip);
    rt_dirbuild_copy_title(rtip->rti_dbip, buf, len);
    return rtip;
}

/* The in-memory open's use is held by its write handle; closing the
 * handle drops that use without leaking the handle. */
static void rt_dirbuild_drop_inmem_use(struct db_i *dbip)
{
    if (dbip->dbi_wdb)
        wdb_close(dbip->dbi_wdb);
    else
        db_close(dbip);
}

struct rt_i *rt_dirbuild_inmem(const void *data, long len, char *buf, int size)
{
    if (rt_uniresource.re_magic == 0)
        rt_init_resource(&rt_uniresource, 0, NULL);
    struct db_i *dbip = db_open_inmem();
    if (!dbip)
        return NULL;
    if (data && len > 0 && db_dirbuild_inmem(dbip, data, (size_t)len) < 0) {
        rt_dirbuild_drop_inmem_use(dbip);
        return NULL;
    }
    struct rt_i *rtip = rt_new_rti(dbip);
    rt_dirbuild_drop_inmem_use(dbip);
    rt_dirbuild_copy_title(rtip->rti_dbip, buf, size);
    return rtip;
}
