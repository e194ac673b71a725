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
 * databases may be used (and shoot rays) on separate threads at once, also
 * databases of one file.  Loading, selecting, preparing, writing and
 * releasing databases take one lock that all databases share, so those
 * steps run one at a time; shooting rays and reading objects do not.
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

class NonManifoldGeometry;
class VectorList;

class KORVID_EXPORT ConstDatabase {
  public:
    ConstDatabase();
    virtual ~ConstDatabase();

    // Open the file read-only; true when it is a database.  Whatever was
    // loaded before is dropped first, also when this fails.
    virtual bool Load(const char *path);

    const char *Title() const; // null when nothing is loaded

    class KORVID_EXPORT TopObjectIterator {
      public:
        TopObjectIterator(const TopObjectIterator &original);
        ~TopObjectIterator();
        const TopObjectIterator &operator=(const TopObjectIterator &original);

        TopObjectIterator &operator++();
        bool Good() const;
        const char *Name() const; // null when not Good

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

    // Flags of ShootRay, to be added.
    static const int StopAfterFirstHit = 1; // stop once the nearest partition is known
    static const int WithOverlaps = 2;      // report each region claiming an overlap

    // One partition of a ray: the stretch inside one region.  Valid only
    // during the callback; points, normals, curvatures and surface
    // parameters are computed when first asked for.
    class KORVID_EXPORT Hit {
      public:
        virtual ~Hit();
        virtual const char *RegionName() const = 0;
        virtual double InDistance() const = 0; // from the ray start, along the unit direction
        virtual double OutDistance() const = 0;
        virtual Vector3D InPoint() const = 0;
        virtual Vector3D OutPoint() const = 0;
        virtual Vector3D InNormal() const = 0; // unit, pointing out of the region
        virtual Vector3D OutNormal() const = 0;
        virtual Curvature3D InCurvature() const = 0;
        virtual Curvature3D OutCurvature() const = 0;
        virtual Mapping2D InMapping() const = 0;
        virtual Mapping2D OutMapping() const = 0;
        virtual bool HasColor() const = 0;
        virtual double Red() const = 0; // 0 to 1, also without a colour
        virtual double Green() const = 0;
        virtual double Blue() const = 0;
    };

    class KORVID_EXPORT HitCallback {
      public:
        virtual ~HitCallback();
        // true: go on with the next partition; false: stop the ray.
        virtual bool operator()(const Hit &hit) = 0;
    };

    // Fire ray through the selection and hand its partitions to callback
    // in ascending distance (overlap reports first, with WithOverlaps).
    // The direction is made unit first.  Nothing is reported with nothing
    // selected.  Inside the callback call only the interface; an exception
    // the callback throws stops the ray and ends inside ShootRay.  Costs no
    // allocation per ray once the selection is prepared.
    void ShootRay(const Ray3D &ray, HitCallback &callback) const;
    void ShootRay(const Ray3D &ray, HitCallback &callback, int flags) const;

    void Select(const char *objectName); // add the object's tree to the selection
    void UnSelectAll();
    bool SelectionIsEmpty() const;
    Vector3D BoundingBoxMinima() const; // (0, 0, 0) with nothing selected
    Vector3D BoundingBoxMaxima() const;

    // Append the wireframe of every leaf solid of the named object's tree
    // to vectorList, each in its placement (subtracted solids too, a solid
    // reached twice drawn twice); an unknown name appends nothing.
    void Plot(const char *objectName, VectorList &vectorList) const;

    // What a facetizing made.
    enum FacetizeResult {
        FacetizeComplete, // every leaf tessellated and every boolean done
        FacetizeEmpty,    // nothing to make: unknown name, no region, or an empty result
        FacetizeFailed    // leaves that could not be tessellated, a boolean that failed, or
                          // a result with a shell that is not closed (logged, naming the object)
    };

    class KORVID_EXPORT FacetizeStatus {
      public:
        FacetizeStatus();
        ~FacetizeStatus();
        FacetizeResult Result() const;
        size_t NumberOfFailedLeaves() const;
        const char *FailedLeaf(size_t index) const; // null past the end

      private:
        FacetizeResult m_result;
        char **m_names;
        size_t m_count, m_capacity;

        void Reset();
        FacetizeStatus(const FacetizeStatus &) = delete;
        const FacetizeStatus &operator=(const FacetizeStatus &) = delete;
        friend class ConstDatabase;
    };

    // The named object's tree tessellated leaf by leaf, its regions joined
    // by union and its booleans evaluated, as one new stand-alone model
    // (release it with Object::Destroy).  Never null; a model without
    // faces when there is nothing to make, and whatever could be made when
    // a leaf or a boolean failed: the status says which (leaves that could
    // not be tessellated named), when given.
    NonManifoldGeometry *Facetize(const char *objectName) const;
    NonManifoldGeometry *Facetize(const char *objectName, FacetizeStatus &status) const;

  protected:
    rt_i *m_instance; // null while nothing is loaded
    resource *m_resp; // own; null when it could not be made

  private:
    // Call callback with a bound wrapper of the class for type id.
    static void HandOut(int id, resource *resp, directory *entry, rt_db_internal *decoded, db_i *db,
                        ObjectCallback &callback);

    ConstDatabase(const ConstDatabase &) = delete;
    const ConstDatabase &operator=(const ConstDatabase &) = delete;
};

} // namespace KORVID

#endif /* COREINTERFACE_CONSTDATABASE_H */
