/*
 * Object.cpp: KORVID::Object: name, attribute pairs, the two lives of an
 * object (stand-alone or bound) and its attribute iterator.
 *
 * Invariant: a stand-alone object (m_entry null) owns m_resp, m_name and
 * m_avs; a bound one owns nothing and reads the database's entry and
 * decoded object.  Every library call that can raise a fatal error runs
 * under the call guard.
 */
#include "coreInterface/Object.h"

#include <string.h>

#include "coreInterface/guard.h"
#include "ku/avs.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/internal.h"
#include "virer/resource.h"

namespace KORVID {

using guard::Guarded;
using guard::Serialized;

/* Index of the last pair at or below from whose name is key, or -1. */
static long object_find_last(const ku_attribute_value_set *avs, const char *key, size_t from)
{
    // The index is signed so that it can drop to -1 and end the loop; a size_t would wrap round at
    // 0. With pairs a=1, b=2, a=3, looking for a from index 2 gives 2, and from index 1 gives 0.
    for (long i = (long)from; i >= 0; i--) {
        const char *name = avs->avp[i].name;
        // A pair without a name is passed over, since strcmp needs two real strings.
        if (name != nullptr && strcmp(name, key) == 0)
            return i;
    }
    return -1;
}

/* A zero-filled resource of CPU 0 and no instance, or null after a fatal error. */
static resource *object_new_resource()
{
    // volatile makes the code after the guarded call read the pointer afresh, so an allocation
    // made before a fatal error is still seen.
    resource *volatile made = nullptr;
    resource *volatile *slot = &made;
    /* Setting up and releasing a resource also touch the engine's shared
     * free list of hit records, hence the database lock. */
    bool done = Serialized([&] {
        *slot = (resource *)ku_calloc(1, sizeof(resource), "KORVID::Object::Object::m_resp");
        rt_init_resource(*slot, 0, nullptr);
    });
    // This covers an allocation that succeeded followed by a set-up that failed: the memory is
    // given back and the caller gets null.
    if (!done && made != nullptr) {
        ku_free(made, "KORVID::Object::Object::m_resp");
        made = nullptr;
    }
    return made;
}

// The index is one that no pair can have. It is not used for a lookup, because a null m_avs makes
// Good() false.
Object::AttributeIterator::AttributeIterator()
    : m_avs(nullptr), m_searchKey(nullptr), m_current(~(size_t)0)
{}

Object::AttributeIterator::AttributeIterator(const AttributeIterator &original) = default;

Object::AttributeIterator::~AttributeIterator()
{}

const Object::AttributeIterator &
Object::AttributeIterator::operator=(const AttributeIterator &original)
{
    m_avs = original.m_avs;
    m_searchKey = original.m_searchKey;
    m_current = original.m_current;
    return *this;
}

// The iterator borrows both the set and the key, so it must not be used after the set has been
// changed or freed.
Object::AttributeIterator::AttributeIterator(const ku_attribute_value_set *avs,
                                             const char *searchKey, size_t current)
    : m_avs(avs), m_searchKey(searchKey), m_current(current)
{}

bool Object::AttributeIterator::Good() const
{
    // The set pointer doubles as the end mark: operator++ clears it once there are no more pairs.
    return m_avs != nullptr;
}

const char *Object::AttributeIterator::Key() const
{
    return Good() ? m_avs->avp[m_current].name : nullptr;
}

const char *Object::AttributeIterator::Value() const
{
    return Good() ? m_avs->avp[m_current].value : nullptr;
}

Object::AttributeIterator &Object::AttributeIterator::operator++()
{
    if (!Good())
        return *this;
    // The walk runs downwards, so index 0 is the last pair. This test must precede the steps
    // below, where subtracting 1 from 0 would wrap round.
    if (m_current == 0) {
        m_avs = nullptr;
        return *this;
    }
    // Without a search key the iterator visits every pair; with one it jumps to the next lower
    // pair of that name.
    if (m_searchKey == nullptr) {
        --m_current;
        return *this;
    }
    long next = object_find_last(m_avs, m_searchKey, m_current - 1);
    if (next < 0)
        m_avs = nullptr;
    else
        m_current = (size_t)next;
    return *this;
}

Object::Object()
    : m_resp(nullptr), m_entry(nullptr), m_decoded(nullptr), m_db(nullptr), m_name(nullptr),
      m_avs(nullptr)
{
    // m_entry is null here, which marks the object as stand-alone and makes the destructor release
    // this resource.
    m_resp = object_new_resource();
}

// All four pointers are borrowed; a non-null entry tells the destructor to leave the resource
// alone.
Object::Object(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : m_resp(resp), m_entry(entry), m_decoded(decoded), m_db(db), m_name(nullptr), m_avs(nullptr)
{}

Object::Object(const Object &original)
    : m_resp(nullptr), m_entry(nullptr), m_decoded(nullptr), m_db(nullptr), m_name(nullptr),
      m_avs(nullptr)
{
    // A copy starts out stand-alone with a resource of its own, even when the original is bound.
    // Copy then duplicates the name and attributes into memory this object owns.
    m_resp = object_new_resource();
    Copy(original);
}

Object::~Object()
{
    if (m_name != nullptr)
        ku_free(m_name, "KORVID::Object::~Object::m_name");
    if (m_avs != nullptr) {
        // This frees the pairs but not the set structure, which was allocated separately and needs
        // its own ku_free.
        ku_avs_free(m_avs);
        ku_free(m_avs, "KORVID::Object::~Object::m_avs");
    }
    // A bound object's resource belongs to someone else and must survive it.
    if (m_entry == nullptr && m_resp != nullptr) {
        resource *resp = m_resp;
        Serialized([&] { rt_clean_resource_complete(nullptr, resp); });
        ku_free(m_resp, "KORVID::Object::~Object::m_resp");
    }
}

const char *Object::ClassName()
{
    return "Object";
}

const char *Object::Name() const
{
    return m_entry != nullptr ? m_entry->d_namep : m_name;
}

void Object::SetName(const char *name)
{
    if (m_entry != nullptr) {
        // A bound object is renamed in the database itself. In a read-only database, or with a
        // null name, the call does nothing.
        if (m_db != nullptr && !m_db->dbi_read_only && name != nullptr)
            db_rename(m_db, m_entry, name);
        return;
    }
    if (name == nullptr) {
        if (m_name != nullptr)
            ku_free(m_name, "KORVID::Object::SetName");
        m_name = nullptr;
        return;
    }
    // Besides saving work, this covers a caller passing the object's own Name(), which would
    // otherwise be freed before it was duplicated.
    if (m_name != nullptr && strcmp(m_name, name) == 0)
        return;
    char **slot = &m_name;
    if (!Guarded([&] {
            // The slot is cleared between freeing and duplicating, so a fatal error in ku_strdup
            // cannot leave m_name pointing at freed memory.
            if (*slot != nullptr)
                ku_free(*slot, "KORVID::Object::SetName");
            *slot = nullptr;
            *slot = ku_strdup(name, "KORVID::Object::SetName");
        }))
        m_name = nullptr;
}

const char *Object::Attribute(const char *key) const
{
    const ku_attribute_value_set *avs = GetAvs();
    // The count must be tested first, because count - 1 would wrap round for an empty set.
    if (avs == nullptr || avs->count == 0)
        return nullptr;
    // Searching from the end means that the pair added last wins when a key occurs more than once.
    long i = object_find_last(avs, key, avs->count - 1);
    return i < 0 ? nullptr : avs->avp[i].value;
}

bool Object::HasAttribute(const char *key) const
{
    // A key stored with a null value therefore counts as absent.
    return Attribute(key) != nullptr;
}

Object::AttributeIterator Object::MultiAttribute(const char *key) const
{
    const ku_attribute_value_set *avs = GetAvs();
    if (avs == nullptr || avs->count == 0)
        return AttributeIterator();
    long i = object_find_last(avs, key, avs->count - 1);
    if (i < 0)
        return AttributeIterator();
    // The iterator is given the set's own copy of the name, not the caller's key, so the caller's
    // string need not outlive this call. For a=1, b=2, a=3 the key a yields 3 and then 1.
    return AttributeIterator(avs, avs->avp[i].name, (size_t)i);
}

Object::AttributeIterator Object::FirstAttribute() const
{
    const ku_attribute_value_set *avs = GetAvs();
    if (avs == nullptr || avs->count == 0)
        return AttributeIterator();
    // The walk begins at the highest index and goes down, so the pairs come in reverse of their
    // stored order.
    return AttributeIterator(avs, nullptr, avs->count - 1);
}

void Object::SetAttribute(const char *key, const char *value)
{
    Guarded([&] {
        // The set is created on demand, and inside the guard because that allocation can fail. The
        // result is null for an object bound to a read-only database, which makes the call a
        // no-op.
        ku_attribute_value_set *avs = GetAvs(true);
        if (avs != nullptr)
            ku_avs_add(avs, key, value);
    });
}

void Object::AddMultiAttribute(const char *key, const char *value)
{
    Guarded([&] {
        ku_attribute_value_set *avs = GetAvs(true);
        // Pairs that already have this key are kept, whereas SetAttribute replaces the value.
        if (avs != nullptr)
            ku_avs_add_nonunique(avs, key, value);
    });
}

void Object::RemoveAttribute(const char *key)
{
    // Passing false avoids creating a set merely to remove something from it.
    ku_attribute_value_set *avs = GetAvs(false);
    if (avs != nullptr)
        ku_avs_remove(avs, key);
}

void Object::ClearAttributes()
{
    ku_attribute_value_set *avs = GetAvs(false);
    // The pairs go but the set structure stays, ready for later additions.
    if (avs != nullptr)
        ku_avs_free(avs);
}

void Object::Destroy()
{
    // The object must have come from new, as Clone's results do, and may not be touched
    // afterwards.
    delete this;
}

void Object::Destroy(Object *object)
{
    if (object != nullptr)
        object->Destroy();
}

void Object::Copy(const Object &original)
{
    if (&original == this)
        return;
    // On a bound object this is a rename in the database, subject to the checks in SetName.
    SetName(original.Name());
    // An object that cannot be written keeps its attributes. Past this point a null target can
    // only mean a stand-alone object that has no set yet.
    if (m_entry != nullptr && (m_db == nullptr || m_db->dbi_read_only))
        return;
    ku_attribute_value_set *target = GetAvs(false);
    const ku_attribute_value_set *source = original.GetAvs();
    if (source != nullptr && source->count > 0) {
        ku_attribute_value_set **own = &m_avs;
        Guarded([&] {
            ku_attribute_value_set *t = target;
            if (t != nullptr) {
                ku_avs_free(t);
            } else {
                // The new set is stored in m_avs before any pair is added, so if a later step
                // fails the destructor still frees it.
                t = ku_avs_new(source->count, "KORVID::Object::Copy");
                *own = t;
            }
            // Repeated keys must survive the copy, hence the non-unique add: a source with a=1 and
            // a=3 keeps both pairs, in the same order.
            for (size_t i = 0; i < source->count; i++)
                ku_avs_add_nonunique(t, source->avp[i].name, source->avp[i].value);
        });
    } else if (target != nullptr && target->count > 0) {
        // A source without attributes empties the target, so that no old pairs remain.
        ku_avs_free(target);
    }
}

bool Object::Validate() const
{
    // Name() may be null for an unnamed object, so that is ruled out before the first character is
    // read.
    const char *name = Name();
    return name != nullptr && name[0] != '\0';
}

ku_attribute_value_set *Object::GetAvs(bool create)
{
    // This overload gives access for writing. m_db is set only for bound objects, and a read-only
    // one falls through to the null result below.
    if (m_db != nullptr && !m_db->dbi_read_only)
        return &m_decoded->idb_avs;
    if (m_entry != nullptr)
        return nullptr;
    if (m_avs == nullptr && create)
        m_avs = ku_avs_new(0, "KORVID::Object::GetAvs");
    return m_avs;
}

const ku_attribute_value_set *Object::GetAvs() const
{
    // Reading is allowed for every bound object, read-only or not, and this overload never creates
    // a set. A stand-alone object without attributes gives null.
    if (m_entry != nullptr)
        return &m_decoded->idb_avs;
    return m_avs;
}

} // namespace KORVID
