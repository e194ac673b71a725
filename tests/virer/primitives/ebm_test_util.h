/*
 * ebm_test_util.h: what the extruded bitmap's tests share: a record built
 * by hand around a bitmap (its grid owned by the record), bitmaps drawn
 * from strings or at random, and a scratch directory holding a database
 * file beside which data files are written.
 */
#ifndef EBM_TEST_UTIL_H
#define EBM_TEST_UTIL_H

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbi_test_util.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ebm.h"

namespace ebmt {

/* w * n cell bytes, row y = 0 first. */
struct Bitmap {
    uint32_t w = 0, n = 0;
    std::vector<uint8_t> cells;
    uint8_t at(long x, long y) const
    {
        if (x < 0 || y < 0 || x >= (long)w || y >= (long)n)
            return 0;
        return cells[(size_t)y * w + (size_t)x];
    }
};

/* Rows given top row (largest y) first, '#' solid, anything else empty,
 * so that a test reads as the bitmap looks seen from local +Z. */
inline Bitmap picture(const std::vector<std::string> &rows, uint8_t solid = 1)
{
    Bitmap b;
    b.n = (uint32_t)rows.size();
    b.w = (uint32_t)rows[0].size();
    b.cells.assign((size_t)b.w * b.n, 0);
    for (uint32_t r = 0; r < b.n; r++)
        for (uint32_t x = 0; x < b.w; x++)
            if (rows[r][x] == '#')
                b.cells[(size_t)(b.n - 1 - r) * b.w + x] = solid;
    return b;
}

/* A pseudo-random bitmap with about fill of its cells solid. */
inline Bitmap random_bitmap(uint64_t *s, uint32_t w, uint32_t n, double fill)
{
    Bitmap b;
    b.w = w;
    b.n = n;
    b.cells.resize((size_t)w * n);
    for (auto &c : b.cells) {
        *s = *s * 6364136223846793005ULL + 1442695040888963407ULL;
        c = ((double)(*s >> 11) / 9007199254740992.0) < fill ? 1 : 0;
    }
    return b;
}

/* A new record of b, depth d, matrix mat (null: identity) on ip, its
 * bordered grid built here and owned by the record (object source). */
inline struct rt_ebm_internal *wrap(struct rt_db_internal *ip, const Bitmap &b, double d,
                                    const fastf_t *mat = nullptr)
{
    rt_db_internal_init(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_EBM;
    ip->idb_meth = &OBJ[ID_EBM];
    struct rt_ebm_internal *eip =
        (struct rt_ebm_internal *)ku_calloc(1, sizeof(*eip), "rt_ebm_internal");
    eip->magic = RT_EBM_INTERNAL_MAGIC;
    snprintf(eip->name, sizeof(eip->name), "%s", "hand");
    eip->w = b.w;
    eip->n = b.n;
    eip->d = d;
    memcpy(eip->mat, mat ? mat : kn_mat_identity, sizeof(mat_t));
    eip->datasrc = RT_EBM_SRC_OBJECT;
    eip->object_bitmap =
        (unsigned char *)ku_calloc(1, ((size_t)b.w + 4) * ((size_t)b.n + 4), "ebm bitmap");
    for (uint32_t y = 0; y < b.n; y++)
        memcpy(eip->object_bitmap + (size_t)(y + 2) * (b.w + 4) + 2, &b.cells[(size_t)y * b.w],
               b.w);
    ip->idb_ptr = eip;
    return eip;
}

inline struct rt_ebm_internal *rec(const struct rt_db_internal *ip)
{
    return (struct rt_ebm_internal *)ip->idb_ptr;
}

/* A version 5 body: the text and its NUL. */
inline struct ku_external body(const std::string &text, std::vector<uint8_t> *store)
{
    store->assign(text.begin(), text.end());
    store->push_back(0);
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = store->data();
    e.ext_nbytes = store->size();
    return e;
}

/* A scratch directory with an empty version 5 database file "t.g" open
 * in it (search list: ".", the directory). */
struct DiskDb {
    dbi_tmpdir dir;
    struct db_i *dbip = nullptr;
    DiskDb()
    {
        dbip = db_create((dir / "t.g").c_str(), 5);
    }
    ~DiskDb()
    {
        if (dbip)
            db_close(dbip);
    }
    void write(const std::string &name, const std::vector<uint8_t> &bytes) const
    {
        FILE *fp = fopen((dir / name).c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        if (!bytes.empty())
            ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
        fclose(fp);
    }
    DiskDb(const DiskDb &) = delete;
    DiskDb &operator=(const DiskDb &) = delete;
};

} // namespace ebmt

#endif /* EBM_TEST_UTIL_H */
