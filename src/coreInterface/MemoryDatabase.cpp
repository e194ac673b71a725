/*
 * MemoryDatabase.cpp: KORVID::MemoryDatabase: an in-memory version 5
 * database, filled from files or images and saved to files.
 *
 * Invariant: m_writer is the database's own in-memory write handle and
 * m_instance an instance on it, or both are null (set-up failed).
 */
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/guard.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/wdb.h"

namespace KORVID {

using guard::Serialized;

MemoryDatabase::MemoryDatabase() : Database()
{
    if (m_resp == nullptr)
        return;
    db_i *made = nullptr;
    db_i **pmade = &made;
    rt_i **instance = &m_instance;
    resource *resp = m_resp;
    bool ok = Serialized([&] {
        *pmade = db_create_inmem();
        RT_CK_DBI(*pmade);
        *instance = rt_new_rti(*pmade);
        if (*instance != nullptr)
            rt_init_resource(resp, 0, *instance);
    });
    if (ok && m_instance != nullptr) {
        m_writer = made->dbi_wdb;
        return;
    }
    m_instance = nullptr;
    if (made != nullptr)
        Serialized([&] { db_close(*pmade); });
}

MemoryDatabase::~MemoryDatabase()
{}

/* Dump source into the writer's database and take over its title and units.
 * The identity update stores the units in _GLOBAL only; the open database
 * takes them as well, since SetTitle writes back the open database's units
 * and would otherwise turn a loaded file's units into millimetres. */
static bool memorydb_take(rt_wdb *writer, rt_i *source)
{
    bool ok = false;
    bool *pok = &ok;
    Serialized([&] {
        db_i *from = source->rti_dbip;
        db_i *into = writer->wdb_dbip;
        *pok = db_dump(writer, from) == 0;
        if (db_update_ident(into, from->dbi_title, from->dbi_local2mm) == 0) {
            into->dbi_local2mm = from->dbi_local2mm;
            into->dbi_mm2local = from->dbi_mm2local;
        }
    });
    Serialized([&] { rt_free_rti(source); });
    return ok;
}

bool MemoryDatabase::Load(const char *path)
{
    if (m_writer == nullptr)
        return false;
    rt_i *source = nullptr;
    rt_i **psource = &source;
    Serialized([&] { *psource = rt_dirbuild(path, nullptr, 0); });
    return source != nullptr && memorydb_take(m_writer, source);
}

bool MemoryDatabase::Load(const void *data, size_t dataSize)
{
    if (m_writer == nullptr)
        return false;
    rt_i *source = nullptr;
    rt_i **psource = &source;
    Serialized([&] { *psource = rt_dirbuild_inmem(data, (long)dataSize, nullptr, 0); });
    return source != nullptr && memorydb_take(m_writer, source);
}

bool MemoryDatabase::Save(const char *path)
{
    if (m_writer == nullptr)
        return false;
    bool ok = false;
    bool *pok = &ok;
    db_i *db = m_writer->wdb_dbip;
    Serialized([&] {
        rt_wdb *w = wdb_fopen(path);
        if (w == nullptr)
            return;
        *pok = db_dump(w, db) == 0;
        wdb_close(w);
    });
    return ok;
}

} // namespace KORVID
