/*
 * DatabaseEdit.cpp: Database::Add, Get and Set: writing wrapper objects
 * into a writable database and editing stored objects in place.
 *
 * Invariant: Add stores a copy of the object's record (the write consumes
 * the copy, never the object's own) and then exactly the object's
 * attribute pairs in their order, one per key with its last value; Get writes back only an object whose
 * stored body was decoded.
 */
#include <string.h>

#include "coreInterface/Arb8.h"
#include "coreInterface/NonManifoldGeometry.h"
#include "coreInterface/BagOfTriangles.h"
#include "coreInterface/Combination.h"
#include "coreInterface/Cone.h"
#include "coreInterface/Database.h"
#include "coreInterface/Ellipsoid.h"
#include "coreInterface/EllipticalTorus.h"
#include "coreInterface/Halfspace.h"
#include "coreInterface/HyperbolicCylinder.h"
#include "coreInterface/Hyperboloid.h"
#include "coreInterface/ParabolicCylinder.h"
#include "coreInterface/Paraboloid.h"
#include "coreInterface/Particle.h"
#include "coreInterface/Pipe.h"
#include "coreInterface/Sketch.h"
#include "coreInterface/Sphere.h"
#include "coreInterface/Torus.h"
#include "coreInterface/guard.h"
#include "bot_record.h"
#include "pipe_record.h"
#include "ku/avs.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/comb.h"
#include "virer/db5_update.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/epa.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/half.h"
#include "virer/primitives/part.h"
#include "virer/primitives/pipe.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "virer/primitives/sketch.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tor.h"
#include "virer/rt_i.h"
#include "virer/tree.h"
#include "virer/wdb.h"
#include "voziva/nmg.h"
#include "voziva/nmg_copy.h"

namespace KORVID {

using guard::Guarded;
using guard::Serialized;

/* A heap copy of record for wdb_export, made under the caller's guard. */
template <typename R> static void *dbedit_copy_record(const R *record, const char *label)
{
    R *copy = (R *)ku_calloc(1, sizeof(R), label);
    *copy = *record;
    return copy;
}

/* The record to write and its type id for object's class; id 0 for a
 * class that is not written.  Runs under the caller's guard. */
void *Database::RecordFor(const Object &object, int *id)
{
    const char *type = object.Type();
    *id = 0;
    if (type == Torus::ClassName()) {
        *id = ID_TOR;
        return dbedit_copy_record(static_cast<const Torus &>(object).Internal(),
                                  "rt_tor_internal (KU_GET)");
    }
    if (type == Cone::ClassName()) {
        *id = ID_TGC;
        return dbedit_copy_record(static_cast<const Cone &>(object).Internal(),
                                  "rt_tgc_internal (KU_GET)");
    }
    if (type == Ellipsoid::ClassName()) {
        *id = ID_ELL;
        return dbedit_copy_record(static_cast<const Ellipsoid &>(object).Internal(),
                                  "rt_ell_internal (KU_GET)");
    }
    if (type == Arb8::ClassName()) {
        *id = ID_ARB8;
        return dbedit_copy_record(static_cast<const Arb8 &>(object).Internal(),
                                  "rt_arb_internal (KU_GET)");
    }
    if (type == Halfspace::ClassName()) {
        *id = ID_HALF;
        return dbedit_copy_record(static_cast<const Halfspace &>(object).Internal(),
                                  "rt_half_internal (KU_GET)");
    }
    if (type == Sphere::ClassName()) {
        *id = ID_SPH;
        return dbedit_copy_record(static_cast<const Sphere &>(object).Internal(),
                                  "rt_ell_internal (KU_GET)");
    }
    if (type == Particle::ClassName()) {
        *id = ID_PARTICLE;
        return dbedit_copy_record(static_cast<const Particle &>(object).Internal(),
                                  "rt_part_internal (KU_GET)");
    }
    if (type == EllipticalTorus::ClassName()) {
        *id = ID_ETO;
        return dbedit_copy_record(static_cast<const EllipticalTorus &>(object).Internal(),
                                  "rt_eto_internal (KU_GET)");
    }
    if (type == ParabolicCylinder::ClassName()) {
        *id = ID_RPC;
        return dbedit_copy_record(static_cast<const ParabolicCylinder &>(object).Internal(),
                                  "rt_rpc_internal (KU_GET)");
    }
    if (type == HyperbolicCylinder::ClassName()) {
        *id = ID_RHC;
        return dbedit_copy_record(static_cast<const HyperbolicCylinder &>(object).Internal(),
                                  "rt_rhc_internal (KU_GET)");
    }
    if (type == Paraboloid::ClassName()) {
        *id = ID_EPA;
        return dbedit_copy_record(static_cast<const Paraboloid &>(object).Internal(),
                                  "rt_epa_internal (KU_GET)");
    }
    if (type == Hyperboloid::ClassName()) {
        *id = ID_EHY;
        return dbedit_copy_record(static_cast<const Hyperboloid &>(object).Internal(),
                                  "rt_ehy_internal (KU_GET)");
    }
    if (type == BagOfTriangles::ClassName()) {
        *id = ID_BOT;
        rt_bot_internal *copy = CloneBotInternal(static_cast<const BagOfTriangles &>(object).Internal());
        CleanUpBotInternal(copy);
        return copy;
    }
    if (type == NonManifoldGeometry::ClassName()) {
        const model *m = static_cast<const NonManifoldGeometry &>(object).Internal();
        NMG_CK_MODEL(m);
        *id = ID_NMG;
        return nmg_clone_model(m);
    }
    if (type == Pipe::ClassName()) {
        *id = ID_PIPE;
        return ClonePipeInternal(static_cast<const Pipe &>(object).Internal());
    }
    if (type == Sketch::ClassName()) {
        *id = ID_SKETCH;
        return rt_copy_sketch(static_cast<const Sketch &>(object).Internal());
    }
    if (type == Combination::ClassName()) {
        const Combination &comb = static_cast<const Combination &>(object);
        const rt_comb_internal *from = comb.Internal();
        rt_comb_internal *copy =
            (rt_comb_internal *)dbedit_copy_record(from, "rt_comb_internal (KU_GET)");
        copy->tree = nullptr;
        ku_vls_init(&copy->shader);
        ku_vls_init(&copy->material);
        *id = ID_COMBINATION;
        copy->tree = db_dup_subtree(from->tree, comb.m_resp);
        ku_vls_strcpy(&copy->shader, ku_vls_addr(&from->shader));
        ku_vls_strcpy(&copy->material, ku_vls_addr(&from->material));
        return copy;
    }
    return nullptr;
}

/* Whether set holds a pair named key. */
static bool dbedit_has_key(const ku_attribute_value_set *set, const char *key)
{
    for (size_t i = 0; i < set->count; i++)
        if (set->avp[i].name != nullptr && key != nullptr && strcmp(set->avp[i].name, key) == 0)
            return true;
    return false;
}

bool Database::Add(const Object &object)
{
    if (m_writer == nullptr || m_instance == nullptr)
        return false;
    const char *name = object.Name();
    if (name == nullptr || name[0] == '\0')
        return false;
    bool result = false;
    bool *presult = &result;
    rt_wdb *writer = m_writer;
    db_i *db = m_instance->rti_dbip;
    Serialized([&] {
        int id = 0;
        void *record = RecordFor(object, &id);
        if (id == 0)
            return;
        *presult = wdb_export(writer, name, record, id, 1.0) == 0;
    });
    const ku_attribute_value_set *avs = object.GetAvs();
    if (!result || db_version(db) != 5 || avs == nullptr || avs->count == 0)
        return result;
    /* Merge the pairs into those the write stored (a region's data live
     * there), each key once (the stored form holds one value per key) with
     * the value Attribute() reports, the last, in the object's order;
     * reading the object back then answers as the object did. */
    result = false;
    ku_attribute_value_set pairs;
    ku_attribute_value_set *ppairs = &pairs;
    memset(&pairs, 0, sizeof pairs);
    Serialized([&] {
        directory *entry = db_lookup(db, name, 0);
        if (entry == nullptr)
            return;
        ku_avs_init(ppairs, avs->count, "KORVID::Database::Add");
        /* Last pair first: the merge adds from the set's last pair to its
         * first, so the stored order ends up the object's. */
        for (size_t i = avs->count; i-- > 0;)
            if (!dbedit_has_key(ppairs, avs->avp[i].name))
                ku_avs_add_nonunique(ppairs, avs->avp[i].name, avs->avp[i].value);
        *presult = db5_update_attributes(entry, ppairs, db) == 0;
    });
    if (pairs.magic == KU_AVS_MAGIC && pairs.avp != nullptr)
        Guarded([&] { ku_avs_free(ppairs); });
    return result;
}

void Database::Get(const char *objectName, ObjectCallback &callback)
{
    class ObjectCallbackIntern : public ConstDatabase::ObjectCallback {
      public:
        explicit ObjectCallbackIntern(Database::ObjectCallback &callback) : m_callback(callback)
        {}

        void operator()(const Object &object) override
        {
            Object &editable = const_cast<Object &>(object);
            m_callback(editable);
            rt_db_internal *decoded = editable.m_decoded;
            if (decoded == nullptr || decoded->idb_meth == nullptr)
                return; /* the body was not decoded: the stored one stays */
            directory *entry = editable.m_entry;
            db_i *db = editable.m_db;
            resource *resp = editable.m_resp;
            Serialized([&] { (void)rt_db_put_internal(entry, db, decoded, resp); });
        }

      private:
        Database::ObjectCallback &m_callback;
    };

    if (m_writer == nullptr)
        return;
    ObjectCallbackIntern inner(callback);
    ConstDatabase::Get(objectName, inner);
}

void Database::Set(const Object &object)
{
    class ObjectCallbackIntern : public Database::ObjectCallback {
      public:
        explicit ObjectCallbackIntern(const Object &object) : m_object(object)
        {}

        void operator()(Object &stored) override
        {
            stored = m_object;
        }

      private:
        const Object &m_object;
    };

    if (m_writer == nullptr)
        return;
    ObjectCallbackIntern inner(object);
    Get(object.Name(), inner);
}

} // namespace KORVID
