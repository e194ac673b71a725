/*
 * ConstDatabase.cpp: KORVID::ConstDatabase: loading a file read-only,
 * listing top objects, selecting trees and the selection's bounding box.
 *
 * Invariant: m_instance, when set, is an instance with m_resp registered
 * as its CPU 0; m_resp is null only when it could not be made, and then no
 * instance is ever made.
 */
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/guard.h"
#include "ku/malloc.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_tree.h"

namespace KORVID {

using guard::Serialized;

/* First entry with no references at or after entry in its chain, then in
 * the buckets after *bucket; null when none.  *bucket follows the find. */
static const directory *constdb_next_top(const db_i *dbip, const directory *entry, uint64_t *bucket)
{
    // The inner loop drains the current chain before the outer one moves to the next bucket. With
    // a chain whose entries have reference counts 2, 0, 0, the first call returns the second
    // entry. A following call given that entry's d_next returns the third, and the one after that
    // goes on to the next bucket.
    for (;;) {
        for (; entry != nullptr; entry = entry->d_next)
            if (entry->d_nref == 0)
                return entry;
        // Tested before the increment, so *bucket never passes RT_DBNHASH - 1 and the read of
        // dbi_dirhash below stays inside the table.
        if (*bucket + 1 >= (uint64_t)RT_DBNHASH)
            return nullptr;
        ++*bucket;
        entry = dbip->dbi_dirhash[*bucket];
    }
}

static void constdb_free_instance(rt_i **instance)
{
    if (*instance != nullptr)
        Serialized([&] { rt_free_rti(*instance); });
    *instance = nullptr;
}

ConstDatabase::ConstDatabase() : m_instance(nullptr), m_resp(nullptr)
{
    guard::SetUpOnce();
    resource **slot = &m_resp;
    // The shared rt_uniresource is tested and set up inside the serialized stretch, so two
    // databases constructed at once cannot both initialize it. Later constructors find the magic
    // number in place and only make their own resource.
    Serialized([&] {
        if (rt_uniresource.re_magic != RT_RESOURCE_MAGIC)
            rt_init_resource(&rt_uniresource, 0, nullptr);
        *slot = (resource *)ku_calloc(1, sizeof(resource),
                                      "KORVID::ConstDatabase::~ConstDatabase::m_resp");
        rt_init_resource(*slot, 0, nullptr);
    });
}

ConstDatabase::~ConstDatabase()
{
    // The instance goes first because m_resp is registered with it. The resource may be cleaned
    // and freed only once no instance refers to it.
    constdb_free_instance(&m_instance);
    if (m_resp != nullptr) {
        resource *resp = m_resp;
        Serialized([&] { rt_clean_resource_complete(nullptr, resp); });
        ku_free(m_resp, "KORVID::ConstDatabase::~ConstDatabase::m_resp");
        m_resp = nullptr;
    }
}

// Replaces the loaded database and returns true only when the new one is ready for use. Without a
// resource nothing can be loaded, and the result is then false.
bool ConstDatabase::Load(const char *path)
{
    if (m_resp == nullptr)
        return m_instance != nullptr;
    // The old instance is released before the new path is read, so a failed load leaves the object
    // empty rather than holding the former database. Iterators obtained earlier must not be used
    // after this call.
    constdb_free_instance(&m_instance);
    rt_i **slot = &m_instance;
    Serialized([&] { *slot = rt_dirbuild(path, nullptr, 0); });
    if (m_instance != nullptr) {
        resource *resp = m_resp;
        // Registration can fail after the directory was built. The new instance is then given up,
        // since shooting and tree walks need the resource and the instance together.
        if (!Serialized([&] { rt_init_resource(resp, 0, *slot); }))
            constdb_free_instance(&m_instance);
    }
    return m_instance != nullptr;
}

const char *ConstDatabase::Title() const
{
    if (m_instance == nullptr)
        return nullptr;
    // The text belongs to the loaded database and is not copied here, so a caller that needs it
    // beyond the next Load must copy it.
    return m_instance->rti_dbip->dbi_title;
}

ConstDatabase::TopObjectIterator::TopObjectIterator(uint64_t position, const directory *entry,
                                                    const rt_i *instance)
    : m_hashTablePosition(position), m_pDir(entry), m_rtip(instance)
{}

ConstDatabase::TopObjectIterator::TopObjectIterator(const TopObjectIterator &original) = default;

ConstDatabase::TopObjectIterator::~TopObjectIterator()
{}

const ConstDatabase::TopObjectIterator &
ConstDatabase::TopObjectIterator::operator=(const TopObjectIterator &original)
{
    m_hashTablePosition = original.m_hashTablePosition;
    m_pDir = original.m_pDir;
    m_rtip = original.m_rtip;
    return *this;
}

// Moves on from the entry after the current one, keeping the bucket index in step. At the end it
// does nothing, so m_rtip, which is null in an iterator made without a database, is not read
// there. It relies on the reference counts FirstTopObject refreshed and does not count again.
ConstDatabase::TopObjectIterator &ConstDatabase::TopObjectIterator::operator++()
{
    if (m_pDir != nullptr)
        m_pDir = constdb_next_top(m_rtip->rti_dbip, m_pDir->d_next, &m_hashTablePosition);
    return *this;
}

bool ConstDatabase::TopObjectIterator::Good() const
{
    return m_pDir != nullptr;
}

const char *ConstDatabase::TopObjectIterator::Name() const
{
    return m_pDir != nullptr ? m_pDir->d_namep : nullptr;
}

ConstDatabase::TopObjectIterator ConstDatabase::FirstTopObject() const
{
    if (m_instance == nullptr)
        return TopObjectIterator(0, nullptr, nullptr);
    uint64_t bucket = 0;
    const directory *found = nullptr;
    uint64_t *pbucket = &bucket;
    const directory **pfound = &found;
    db_i *dbip = m_instance->rti_dbip;
    resource *resp = m_resp;
    // References are counted before the search because a top object is one whose d_nref is 0. If
    // the stretch ends early, found is still null and the caller gets an iterator whose Good() is
    // false.
    Serialized([&] {
        db_update_nref(dbip, resp);
        *pfound = constdb_next_top(dbip, dbip->dbi_dirhash[0], pbucket);
    });
    return TopObjectIterator(bucket, found, m_instance);
}

// The result of rt_gettree is dropped, so a name that selects nothing is not reported; a caller
// can only check SelectionIsEmpty afterwards.
void ConstDatabase::Select(const char *objectName)
{
    if (m_instance == nullptr)
        return;
    rt_i *instance = m_instance;
    Serialized([&] { (void)rt_gettree(instance, objectName); });
}

void ConstDatabase::UnSelectAll()
{
    if (m_instance == nullptr)
        return;
    rt_i *instance = m_instance;
    Serialized([&] { rt_clean(instance); });
}

bool ConstDatabase::SelectionIsEmpty() const
{
    return m_instance == nullptr || m_instance->nsolids == 0;
}

/* One corner of the prepared selection's box; (0, 0, 0) on failure. */
static Vector3D constdb_box_corner(rt_i *instance, bool maxima)
{
    Vector3D corner;
    if (instance == nullptr || instance->nsolids == 0)
        return corner;
    Vector3D *out = &corner;
    // The box is read only after the preparation, in the same stretch, so even a const query may
    // prepare the selection. On failure the whole corner is reset, so no mix of copied and default
    // components is returned.
    if (!Serialized([&] {
            rt_prep_once(instance);
            const double *c = maxima ? instance->rti_model_max : instance->rti_model_min;
            out->components[0] = c[0];
            out->components[1] = c[1];
            out->components[2] = c[2];
        }))
        corner = Vector3D();
    return corner;
}

Vector3D ConstDatabase::BoundingBoxMinima() const
{
    return constdb_box_corner(m_instance, false);
}

Vector3D ConstDatabase::BoundingBoxMaxima() const
{
    return constdb_box_corner(m_instance, true);
}

} // namespace KORVID
