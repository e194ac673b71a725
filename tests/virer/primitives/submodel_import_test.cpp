/*
 * submodel_import_test.cpp: submodel bodies that hold no text at all (no
 * buffer, or a buffer of zero bytes) are refused like a text without a
 * tree top, and nothing is read from the absent buffer.
 */
#include <string>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/submodel.h"
#include "virer/wdb.h"

namespace {

TEST(SubmodelImport, BodiesWithoutTextAreRefusedWithTheMessage)
{
    struct db_i *d = db_open_inmem();
    static uint8_t one[1] = { 'x' };
    const struct {
        const char *what;
        uint8_t *buf;
        size_t n;
    } bodies[] = {
        { "no buffer", nullptr, 0 },
        { "zero bytes of a buffer", one, 0 },
    };
    for (const auto &b : bodies) {
        SCOPED_TRACE(b.what);
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        e.ext_buf = b.buf;
        e.ext_nbytes = b.n;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_submodel_import5(&in, &e, nullptr, d, nullptr), RT_SUBMODEL_NO_TOP);
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(in.idb_type, 0);
        EXPECT_EQ(log.text, "rt_submodel_import4() treetop= must be specified\n");
    }
    wdb_close(d->dbi_wdb);
}

} // namespace
