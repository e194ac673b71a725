/*
 * Database.cpp: KORVID::Database: the write handle, deleting objects and
 * the title.  Invariant: m_writer, when set, writes to the database of
 * m_instance.
 */
#include "coreInterface/Database.h"
#include "coreInterface/guard.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/dirbuild.h"
#include "virer/rt_i.h"
#include "virer/wdb.h"

namespace KORVID {

using guard::Serialized;

// Edits an open database through the write handle m_writer: deletes an object by name, rewrites
// the title, and closes the handle on destruction, with the library calls run inside Serialized
// and nothing done while the handle is null.
Database::ObjectCallback::~ObjectCallback()
{}

Database::Database() : ConstDatabase(), m_writer(nullptr)
{}

Database::~Database()
{
    if (m_writer != nullptr) {
        rt_wdb *writer = m_writer;
        Serialized([&] { wdb_close(writer); });
        m_writer = nullptr;
    }
}

void Database::Delete(const char *objectName)
{
    if (m_writer == nullptr || m_instance == nullptr)
        return;
    db_i *db = m_instance->rti_dbip;
    db_i *wdb = m_writer->wdb_dbip;
    // db_delete must succeed (return 0) before db_dirdelete drops the directory entry; an unknown
    // name changes nothing.
    Serialized([&] {
        directory *entry = db_lookup(db, objectName, 0);
        if (entry != nullptr && db_delete(wdb, entry) == 0)
            db_dirdelete(wdb, entry);
    });
}

void Database::SetTitle(const char *title)
{
    if (m_writer == nullptr)
        return;
    db_i *wdb = m_writer->wdb_dbip;
    // Passing the current dbi_local2mm back changes the title and keeps the units.
    Serialized([&] { (void)db_update_ident(wdb, title, wdb->dbi_local2mm); });
}

} // namespace KORVID
