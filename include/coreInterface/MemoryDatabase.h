/*
 * coreInterface/MemoryDatabase.h: KORVID::MemoryDatabase, a version 5
 * database held in memory.  Usable at once (empty, titled "Untitled Korvid
 * Database"); Load copies the objects of a file or of a database image into
 * it (objects of the same name are replaced, the others kept, and the
 * title and units are taken over); Save writes it to a new file.
 */
#ifndef COREINTERFACE_MEMORYDATABASE_H
#define COREINTERFACE_MEMORYDATABASE_H

#include <stddef.h>

#include "coreInterface/Database.h"

namespace KORVID {

class KORVID_EXPORT MemoryDatabase : public Database {
  public:
    MemoryDatabase();
    ~MemoryDatabase() override;

    bool Load(const char *path) override;
    bool Load(const void *data, size_t dataSize);
    bool Save(const char *path); // replaces any file at path
};

} // namespace KORVID

#endif /* COREINTERFACE_MEMORYDATABASE_H */
