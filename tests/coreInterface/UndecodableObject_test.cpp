/*
 * UndecodableObject_test.cpp: an object whose stored body cannot be
 * decoded reaches callbacks as Unknown, and Database::Get never writes it
 * back over the stored bytes.
 */
#include <string.h>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Unknown.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_io.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/rt_i.h"
#include "virer/wdb.h"

using namespace KORVID;

namespace {

/* A memory database that can store raw bytes, as a damaged file holds them. */
class RawDatabase : public MemoryDatabase {
  public:
    bool StoreRawEllipsoid(const char *name, size_t bodyBytes)
    {
        ku_external body = KU_EXTERNAL_INIT_ZERO, obj = KU_EXTERNAL_INIT_ZERO;
        body.ext_nbytes = bodyBytes;
        body.ext_buf = (uint8_t *)ku_calloc(1, bodyBytes, "test body");
        db5_export_object3(&obj, DB5_DLI_APPLICATION, name, 0, nullptr, &body, DB5_MAJORTYPE_KORVID,
                           ID_ELL, 0, 0);
        ku_free_external(&body);
        int rc = wdb_export_external(m_writer, &obj, name, RT_DIR_SOLID, ID_ELL);
        ku_free_external(&obj);
        return rc == 0;
    }
    size_t StoredBytes(const char *name) const
    {
        directory *dp = db_lookup(m_instance->rti_dbip, name, 0);
        return dp ? (size_t)dp->d_len : 0;
    }
};

struct Rename : Database::ObjectCallback {
    std::string type;
    void operator()(Object &o) override
    {
        type = o.Type();
        o.SetAttribute("touched", "yes");
    }
};

TEST(UndecodableObject, ReachesCallbacksAsUnknownAndIsNotWrittenBack)
{
    RawDatabase db;
    ASSERT_TRUE(db.StoreRawEllipsoid("broken", 10)); // an ellipsoid body is 96 bytes
    ci::KeptLog log;
    RegisterLogHandler(log);
    size_t before = db.StoredBytes("broken");
    ASSERT_GT(before, 0u);
    Rename edit;
    db.Get("broken", edit);
    DeRegisterLogHandler(log);
    EXPECT_EQ(edit.type, "Unknown");
    EXPECT_EQ(db.StoredBytes("broken"), before);
    EXPECT_NE(log.text.find("import failure"), std::string::npos);
    Object *o = db.Get("broken");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Type(), Unknown::ClassName());
    EXPECT_EQ(o->Attribute("touched"), nullptr);
    o->Destroy();
}

} // namespace
