/*
 * coreInterface/FileDatabase.h: KORVID::FileDatabase, a database file
 * opened for reading and writing; every change reaches the file at once.
 *
 * Load opens an existing file read-write, or creates a new version 5 file
 * titled "Untitled Korvid Database" when none exists at the path.  A file
 * that exists but cannot be opened read-write (or is not a database) is
 * left untouched and Load returns false.
 */
#ifndef COREINTERFACE_FILEDATABASE_H
#define COREINTERFACE_FILEDATABASE_H

#include "coreInterface/Database.h"

namespace KORVID {

class KORVID_EXPORT FileDatabase : public Database {
  public:
    FileDatabase(); // empty until Load
    ~FileDatabase() override;

    bool Load(const char *path) override;
};

} // namespace KORVID

#endif /* COREINTERFACE_FILEDATABASE_H */
