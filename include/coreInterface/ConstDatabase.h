/*
 * coreInterface/ConstDatabase.h: KORVID::ConstDatabase, a geometry database
 * file opened read-only: list its top objects, read objects by name as
 * typed wrappers, select object trees for ray tracing and ask for their
 * bounding box.
 *
 *     KORVID::ConstDatabase db;
 *     if (db.Load("model.g")) {
 *         for (auto it = db.FirstTopObject(); it.Good(); ++it)
 *             puts(it.Name());
 *         KORVID::Object *o = db.Get("part.r");   // stand-alone copy or null
 *         KORVID::Object::Destroy(o);
 *     }
 *
 * States: empty after construction or a failed Load (Title null, nothing
 * listed, nothing selected); loaded; selected once Select found solids.
 * The first bounding-box query prepares the selection, after which Select
 * adds nothing until UnSelectAll.
 *
 * Failure: a fatal error inside the library becomes the empty result of
 * the operation (false, null, a not-Good iterator, a zero vector).  The
 * library's log text is discarded unless a LogHandler is registered.
 *
 * Threads: one database is used by one thread at a time; separate
 * databases may be used on separate threads.
 */
#ifndef COREINTERFACE_CONSTDATABASE_H
#define COREINTERFACE_CONSTDATABASE_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_i;
struct resource;
struct directory;
struct rt_db_internal;
struct db_i;

namespace KORVID {

class KORVID_EXPORT ConstDatabase {
public:
    ConstDatabase();
    virtual ~ConstDatabase();

    // Open the file read-only; true when it is a database.  Whatever was
    // loaded before is dropped first, also when this fails.
    virtual bool Load(const char *path);

    const char *Title() const;      // null when nothing is loaded

    class KORVID_EXPORT TopObjectIterator {
    public:
        TopObjectIterator(const TopObjectIterator &original);
        ~TopObjectIterator();
        const TopObjectIterator &operator=(const TopObjectIterator &original);

        TopObjectIterator &operator++();
        bool Good() const;
        const char *Name() const;   // null when not Good

    private:
        uint64_t m_hashTablePosition;
        const directory *m_pDir;
        const rt_i *m_rtip;

        TopObjectIterator(uint64_t position, const directory *entry, const rt_i *instance);
        friend class ConstDatabase;
    };

    // Objects no other object references, in hash order.
    TopObjectIterator FirstTopObject() const;

    class KORVID_EXPORT ObjectCallback {
    public:
        virtual ~ObjectCallback();
        virtual void operator()(const Object &object) = 0;
    };

    // Hand the named object to callback as a bound object of its class
    // (Unknown when the interface does not model it or its body cannot be
    // read).  An exception thrown by callback ends inside Get.
    void Get(const char *objectName, ObjectCallback &callback) const;

    // A stand-alone copy of the named object, or null; release it with
    // Object::Destroy.
    Object *Get(const char *objectName) const;

    void Select(const char *objectName);    // add the object's tree to the selection
    void UnSelectAll();
    bool SelectionIsEmpty() const;
    Vector3D BoundingBoxMinima() const;     // (0, 0, 0) with nothing selected
    Vector3D BoundingBoxMaxima() const;

protected:
    rt_i *m_instance;       // null while nothing is loaded
    resource *m_resp;       // own; null when it could not be made

private:
    // Call callback with a bound wrapper of the class for type id.
    static void HandOut(int id, resource *resp, directory *entry, rt_db_internal *decoded, db_i *db,
                        ObjectCallback &callback);

    ConstDatabase(const ConstDatabase &) = delete;
    const ConstDatabase &operator=(const ConstDatabase &) = delete;
};

} // namespace KORVID

#endif /* COREINTERFACE_CONSTDATABASE_H */
