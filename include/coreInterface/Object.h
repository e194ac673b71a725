/*
 * coreInterface/Object.h: KORVID::Object, the base of every database object
 * class of the object interface (Torus, Ellipsoid, Combination, Unknown...).
 *
 * An object lives one of two ways:
 *  - stand-alone: made by the application with a public constructor of a
 *    derived class, by Clone() or by copy construction.  It owns its name,
 *    its attribute/value pairs and its shape data.  Release one from
 *    Clone() or ConstDatabase::Get(name) with Destroy().
 *  - bound: handed to a callback of ConstDatabase::Get or Database::Get.  It
 *    works on the database's own record and must not be kept past the
 *    callback; Clone() makes a stand-alone copy.  Objects bound to a
 *    read-only database ignore SetName and the attribute setters.
 *
 * Attributes are string key/value pairs kept in the order they were added;
 * a key may occur several times.  Attribute(key) answers the pair added
 * last; the iterators walk from the last pair to the first.
 *
 *     KORVID::Ellipsoid e;            // any derived class
 *     e.SetName("egg");
 *     e.SetAttribute("material", "wood");
 *     for (KORVID::Object::AttributeIterator it = e.FirstAttribute(); it.Good(); ++it)
 *         printf("%s=%s\n", it.Key(), it.Value());
 *
 * Failure: calls into the library run under a call guard; a fatal error in
 * the library becomes the operation's failure result (no name, no change,
 * false, null) and the application goes on.  The library's fatal path is a
 * long jump that runs no C++ destructors, so the interface never lets it
 * cross application code or objects with destructors: only library records
 * lie between a guard and the failing call, and nothing leaks but what the
 * interrupted library routine itself had allocated.  No C++ exception leaves
 * the interface except std::bad_alloc from the application's own new.
 *
 * Threads: an object is used by one thread at a time; different threads may
 * use different objects at once.
 */
#ifndef COREINTERFACE_OBJECT_H
#define COREINTERFACE_OBJECT_H

#include <stddef.h>

#include "korvid_export.h"

struct resource;
struct directory;
struct rt_db_internal;
struct db_i;
struct ku_attribute_value_set;

namespace KORVID {

class KORVID_EXPORT Object {
  public:
    class KORVID_EXPORT AttributeIterator {
      public:
        AttributeIterator(); // not Good
        AttributeIterator(const AttributeIterator &original);
        ~AttributeIterator();
        const AttributeIterator &operator=(const AttributeIterator &original);

        bool Good() const;               // on a pair
        const char *Key() const;         // null when not Good
        const char *Value() const;       // null when not Good
        AttributeIterator &operator++(); // towards the first pair

      private:
        const ku_attribute_value_set *m_avs; // null when not Good
        const char *m_searchKey;             // null: every pair
        size_t m_current;

        AttributeIterator(const ku_attribute_value_set *avs, const char *searchKey, size_t current);
        friend class Object;
    };

    virtual ~Object();

    virtual const Object &operator=(const Object &original) = 0;
    virtual Object *Clone() const = 0;    // stand-alone heap copy, or null
    virtual const char *Type() const = 0; // the pointer ClassName() returns
    virtual bool IsValid() const = 0;

    static const char *ClassName(); // "Object"

    const char *Name() const;       // null when none
    void SetName(const char *name); // null removes a stand-alone object's name

    const char *Attribute(const char *key) const; // last pair with key, or null
    bool HasAttribute(const char *key) const;
    AttributeIterator MultiAttribute(const char *key) const;
    AttributeIterator FirstAttribute() const;
    void SetAttribute(const char *key, const char *value); // replace the last such pair, or append
    void AddMultiAttribute(const char *key, const char *value); // append
    void RemoveAttribute(const char *key);                      // every pair with key
    void ClearAttributes();

    void Destroy();                      // delete this object
    static void Destroy(Object *object); // the same; nothing for null

  protected:
    Object();
    Object(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);
    Object(const Object &original);

    void Copy(const Object &original);
    bool Validate() const; // the name is non-empty

    resource *m_resp;          // own (stand-alone) or borrowed (bound)
    directory *m_entry;        // bound: the database entry; null when stand-alone
    rt_db_internal *m_decoded; // bound: the decoded object
    db_i *m_db;                // bound: the database

  private:
    char *m_name;
    ku_attribute_value_set *m_avs;

    ku_attribute_value_set *GetAvs(bool create);
    const ku_attribute_value_set *GetAvs() const;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_OBJECT_H */
