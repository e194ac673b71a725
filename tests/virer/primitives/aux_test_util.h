/*
 * aux_test_util.h: helpers of the tests of the objects without volume
 * (script, constraint, datum set, point cloud, joint): big-endian byte
 * images written out by hand, a body stored as an object of an in-memory
 * database and read back through its row, the raw body of a stored
 * object, and an internal form over a hand-made record.
 */
#ifndef AUX_TEST_UTIL_H
#define AUX_TEST_UTIL_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/wdb.h"

namespace aux {

typedef std::vector<uint8_t> Bytes;

/* Appenders of big-endian fields. */
inline void be_double(Bytes &b, double d)
{
    uint64_t u;
    memcpy(&u, &d, 8);
    for (int i = 7; i >= 0; i--)
        b.push_back((uint8_t)(u >> (8 * i)));
}
inline void be32(Bytes &b, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        b.push_back((uint8_t)(v >> (8 * i)));
}
inline void be16(Bytes &b, uint16_t v)
{
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
inline void text(Bytes &b, const char *s)
{
    b.insert(b.end(), s, s + strlen(s) + 1);
}

/* A read-only view of b as a body. */
inline struct ku_external view(const Bytes &b)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = const_cast<uint8_t *>(b.data());
    e.ext_nbytes = b.size();
    return e;
}

/* The bytes of an exported body, which is freed. */
inline Bytes take(struct ku_external *e)
{
    Bytes b(e->ext_buf, e->ext_buf + e->ext_nbytes);
    ku_free_external(e);
    return b;
}

/* An internal form of row id over rec (which it owns from now on). */
inline void wrap(struct rt_db_internal *in, int id, void *rec)
{
    rt_db_internal_init(in);
    in->idb_major_type = 1;
    in->idb_type = id;
    in->idb_meth = &OBJ[id];
    in->idb_ptr = rec;
}

/* An in-memory database for one test. */
struct Db {
    struct db_i *dbip;
    Db() : dbip(db_open_inmem())
    {}
    ~Db()
    {
        wdb_close(dbip->dbi_wdb);
    }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    struct rt_wdb *wdb()
    {
        return dbip->dbi_wdb;
    }
    /* Store the hand-written body as object name of type id. */
    int put_body(const char *name, int id, const Bytes &body)
    {
        struct ku_external b = view(body), obj = KU_EXTERNAL_INIT_ZERO;
        db5_export_object3(&obj, DB5_DLI_APPLICATION, name, 0, nullptr, &b, 1, id, 0, 0);
        return wdb_export_external(wdb(), &obj, name, RT_DIR_SOLID, (unsigned char)id);
    }
    /* The stored body of object name (empty when there is none). */
    Bytes body(const char *name)
    {
        struct directory *dp = db_lookup(dbip, name, 0);
        EXPECT_NE(dp, nullptr) << name;
        if (!dp)
            return Bytes();
        struct ku_external ext;
        KU_EXTERNAL_INIT(&ext);
        EXPECT_EQ(db_get_external(&ext, dp, dbip), 0);
        struct db5_raw_internal raw;
        Bytes out;
        if (db5_get_raw_internal_ptr(&raw, ext.ext_buf, ext.ext_nbytes))
            out.assign(raw.body.ext_buf, raw.body.ext_buf + raw.body.ext_nbytes);
        else
            ADD_FAILURE() << "object " << name << " does not parse";
        ku_free_external(&ext);
        return out;
    }
    /* Read object name into in through its row: the type id or negative. */
    int get(const char *name, struct rt_db_internal *in, const fastf_t *mat = nullptr)
    {
        rt_db_internal_init(in);
        struct directory *dp = db_lookup(dbip, name, 0);
        if (!dp)
            return -100;
        return rt_db_get_internal(in, dp, dbip, mat, nullptr);
    }
};

} // namespace aux

#endif /* AUX_TEST_UTIL_H */
