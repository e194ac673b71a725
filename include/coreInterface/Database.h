/*
 * coreInterface/Database.h: KORVID::Database, a writable database: the
 * read operations of ConstDatabase plus adding, editing, replacing and
 * deleting objects and changing the title.  Abstract: make a FileDatabase
 * (a file, written at once) or a MemoryDatabase (memory, saved on demand).
 *
 *     KORVID::MemoryDatabase db;
 *     KORVID::Sphere ball(KORVID::Vector3D(0, 0, 0), 1.0);
 *     ball.SetName("ball");
 *     db.Add(ball);                   // a copy is stored under "ball"
 *
 * Add stores a copy of the object under its name with its attributes (each
 * key as the object holds it last); objects of classes the interface does
 * not write (Unknown, application classes) and unnamed objects give false.
 * Get hands the stored object to the callback for editing and writes it
 * back afterwards; an object whose stored body could not be read reaches
 * the callback as Unknown and is never written back.  Set replaces a
 * stored object of the same name and class.
 */
#ifndef COREINTERFACE_DATABASE_H
#define COREINTERFACE_DATABASE_H

#include "coreInterface/ConstDatabase.h"

struct rt_wdb;

namespace KORVID {

class KORVID_EXPORT Database : public ConstDatabase {
  public:
    ~Database() override;

    bool Load(const char *path) override = 0;

    bool Add(const Object &object);
    void Delete(const char *objectName);
    void SetTitle(const char *title);

    class KORVID_EXPORT ObjectCallback {
      public:
        virtual ~ObjectCallback();
        virtual void operator()(Object &object) = 0;
    };

    using ConstDatabase::Get;
    void Get(const char *objectName, ObjectCallback &callback);
    void Set(const Object &object);

  protected:
    Database();

    rt_wdb *m_writer; // write handle; null when there is none

  private:
    // A new copy of object's record to write and its type id (0: not written).
    static void *RecordFor(const Object &object, int *id);

    Database(const Database &) = delete;
    const Database &operator=(const Database &) = delete;
};

} // namespace KORVID

#endif /* COREINTERFACE_DATABASE_H */
