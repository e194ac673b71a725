/*
 * FileDatabase.cpp: KORVID::FileDatabase: a database file opened
 * read-write, created as a new version 5 file only when none exists.
 *
 * Invariant: m_writer and m_instance are both set or both null.
 */
#include "coreInterface/FileDatabase.h"

#include <errno.h>
#include <sys/stat.h>

#include "coreInterface/guard.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/wdb.h"

namespace KORVID {

using guard::Serialized;

/* True when nothing at all exists at path (so creating it destroys nothing). */
static bool filedb_absent(const char *path)
{
    struct stat st;
    return path != nullptr && path[0] != '\0' && stat(path, &st) != 0 && errno == ENOENT;
}

FileDatabase::FileDatabase() : Database()
{}

FileDatabase::~FileDatabase()
{}

bool FileDatabase::Load(const char *path)
{
    if (m_resp == nullptr)
        return false;
    rt_i **instance = &m_instance;
    rt_wdb **writer = &m_writer;
    if (m_instance != nullptr)
        Serialized([&] { rt_free_rti(*instance); });
    m_instance = nullptr;
    if (m_writer != nullptr)
        Serialized([&] { wdb_close(*writer); });
    m_writer = nullptr;
    bool ok = false;
    bool *pok = &ok;
    resource *resp = m_resp;
    bool create = filedb_absent(path);
    if (!Serialized([&] {
            db_i *db = create ? db_create(path, 5) : db_open(path, "rw");
            if (db == nullptr)
                return;
            if (!create && db_dirbuild(db) < 0) {
                db_close(db);
                return;
            }
            *writer = wdb_dbopen(db, RT_WDB_TYPE_DB_DISK);
            if (*writer == nullptr) {
                db_close(db);
                return;
            }
            *instance = rt_new_rti((*writer)->wdb_dbip);
            if (*instance == nullptr) {
                wdb_close(*writer);
                *writer = nullptr;
                return;
            }
            rt_init_resource(resp, 0, *instance);
            *pok = true;
        })) {
        m_writer = nullptr;
        m_instance = nullptr;
        ok = false;
    }
    return ok;
}

} // namespace KORVID
