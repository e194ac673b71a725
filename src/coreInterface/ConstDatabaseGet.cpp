/*
 * ConstDatabaseGet.cpp: ConstDatabase::Get, reading one object by name and
 * handing it out as a bound wrapper of the class for its type id.
 *
 * Invariant: the library calls (look-up, decoding, release) run in guarded
 * stretches of their own; the wrapper and the application's callback run
 * outside them, so the fatal path never jumps over either.  The decoded
 * record is released on every path.
 */
#include <new>

#include "coreInterface/Arb8.h"
#include "coreInterface/NonManifoldGeometry.h"
#include "coreInterface/BagOfTriangles.h"
#include "coreInterface/Pipe.h"
#include "coreInterface/Combination.h"
#include "coreInterface/Cone.h"
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/Ellipsoid.h"
#include "coreInterface/EllipticalTorus.h"
#include "coreInterface/Halfspace.h"
#include "coreInterface/HyperbolicCylinder.h"
#include "coreInterface/Hyperboloid.h"
#include "coreInterface/ParabolicCylinder.h"
#include "coreInterface/Paraboloid.h"
#include "coreInterface/Particle.h"
#include "coreInterface/Sketch.h"
#include "coreInterface/Sphere.h"
#include "coreInterface/Torus.h"
#include "coreInterface/Unknown.h"
#include "coreInterface/guard.h"
#include "virer/db_dir.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/rt_i.h"

namespace KORVID {

using guard::Guarded;

ConstDatabase::ObjectCallback::~ObjectCallback()
{}

/* The wrapper is built on the stack and lives for the one call. */
void ConstDatabase::HandOut(int id, resource *resp, directory *entry, rt_db_internal *decoded,
                            db_i *db, ObjectCallback &callback)
{
    // The library's type id picks the wrapper class, and an id without a case, such as a negative
    // one, ends as Unknown. A new wrapper class needs its own case here, or its objects keep
    // arriving as Unknown. Each case has its own braces because a switch may not jump past the
    // initialization of an object into a later label. The wrapper is destroyed at the end of its
    // block, before Get releases the record it was given.
    switch (id) {
    case ID_TOR: {
        Torus object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_TGC: {
        Cone object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_ELL: {
        Ellipsoid object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_ARB8: {
        Arb8 object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_HALF: {
        Halfspace object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_SPH: {
        Sphere object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_PARTICLE: {
        Particle object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_ETO: {
        EllipticalTorus object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_RPC: {
        ParabolicCylinder object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_RHC: {
        HyperbolicCylinder object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_EPA: {
        Paraboloid object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_EHY: {
        Hyperboloid object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_BOT: {
        BagOfTriangles object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_NMG: {
        NonManifoldGeometry object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_PIPE: {
        Pipe object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_SKETCH: {
        Sketch object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    case ID_COMBINATION: {
        Combination object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    default: {
        Unknown object(resp, entry, decoded, db);
        callback(object);
        break;
    }
    }
}

// Looks the object up and decodes it, passes it to the callback, then releases the record. The
// callback runs at most once. For a name that is not found, db_lookup leaves entry null, the
// hand-out is skipped and the release still runs.
void ConstDatabase::Get(const char *objectName, ObjectCallback &callback) const
{
    // With no database or no name there is nothing to read, and the callback is not called.
    if (m_instance == nullptr || objectName == nullptr || objectName[0] == '\0')
        return;
    db_i *db = m_instance->rti_dbip;
    resource *resp = m_resp;
    rt_db_internal decoded;
    directory *entry = nullptr;
    int id = -1;
    rt_db_internal *pdecoded = &decoded;
    directory **pentry = &entry;
    int *pid = &id;
    // Initialized before the guarded read, so the release at the end gets a valid record even when
    // the look-up fails or finds nothing.
    rt_db_internal_init(&decoded);
    // The results leave the stretch through pointers to locals declared outside it. The flag tells
    // whether the stretch ran to its end; a fatal error during decoding can leave entry set with
    // read false, which is why both are tested below.
    bool read = Guarded([&] {
        *pentry = db_lookup(db, objectName, 0);
        if (*pentry != nullptr)
            *pid = rt_db_get_internal(pdecoded, *pentry, db, nullptr, resp);
    });
    if (read && entry != nullptr) {
        // Catching everything here keeps control in this function, so the record is still released
        // after a callback throws.
        try {
            HandOut(id, resp, entry, &decoded, db, callback);
        } catch (...) {
            /* the application's exception ends here, as documented */
        }
    }
    // Runs after the wrapper is gone. The object a callback receives is valid only during the
    // call; one that must last longer has to be cloned, as ObjectCallbackIntern does.
    Guarded([&] { rt_db_free_internal(pdecoded); });
}

namespace {

// Turns the callback form of Get into one that returns an object, by keeping a clone that outlives
// the wrapper on the stack.
class ObjectCallbackIntern : public ConstDatabase::ObjectCallback {
  public:
    // Stays null when the callback is never reached, which is how a missing object shows in the
    // result.
    Object *m_object = nullptr;

    void operator()(const Object &object) override
    {
        // Running out of memory while cloning gives the same null result as an object that was not
        // found. Any other exception passes on to the handler in Get, and m_object then keeps its
        // null, as the assignment did not take place.
        try {
            m_object = object.Clone();
        } catch (const std::bad_alloc &) {
            m_object = nullptr;
        }
    }
};

} // namespace

// Returns a clone that the caller owns and must delete. Null stands for no database, an empty or
// unknown name, a failed read or a failed clone, and the caller cannot tell these apart.
Object *ConstDatabase::Get(const char *objectName) const
{
    ObjectCallbackIntern callback;
    Get(objectName, callback);
    // The callback class has no destructor that frees the clone, so ownership passes out with this
    // pointer.
    return callback.m_object;
}

} // namespace KORVID
