/*
 * dsp_test_util.h: what the displacement map's tests share: stored bodies
 * written out by hand, data files of big-endian samples in a scratch
 * directory beside a database file, maps imported from them, and a
 * prepared solid with a ray request around such a map.
 */
#ifndef DSP_TEST_UTIL_H
#define DSP_TEST_UTIL_H

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbi_test_util.h"
#include "dsp_tri_set.h"
#include "prim_ray_test_util.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/dsp.h"
#include "virer/primitives/dsp_ray.h"

namespace dspt {

inline void put_u32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((uint8_t)(v >> s));
}

inline void put_double(std::vector<uint8_t> &b, double d)
{
    uint64_t u;
    memcpy(&u, &d, 8);
    for (int s = 56; s >= 0; s -= 8)
        b.push_back((uint8_t)(u >> s));
}

/* A version 5 body laid out byte by byte. */
inline std::vector<uint8_t> v5_body(uint32_t w, uint32_t n, const double *stom, uint16_t sm,
                                    char src, char cut, const std::string &name)
{
    std::vector<uint8_t> b;
    put_u32(b, w);
    put_u32(b, n);
    for (int i = 0; i < 16; i++)
        put_double(b, stom ? stom[i] : kn_mat_identity[i]);
    b.push_back((uint8_t)(sm >> 8));
    b.push_back((uint8_t)sm);
    b.push_back((uint8_t)src);
    b.push_back((uint8_t)cut);
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    return b;
}

/* A version 4 string record with the parameter text txt. */
inline std::vector<uint8_t> v4_record(const std::string &txt)
{
    std::vector<uint8_t> b(1024, 0);
    b[0] = 's';
    memcpy(&b[18], "dsp", 3);
    memcpy(&b[34], txt.data(), std::min<size_t>(txt.size(), 989));
    return b;
}

inline struct ku_external ext_of(std::vector<uint8_t> &b)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.empty() ? nullptr : b.data();
    e.ext_nbytes = b.size();
    return e;
}

/* The samples of g as a data file: big-endian, row after row. */
inline std::vector<uint8_t> file_bytes(const dsptri::Grid &g)
{
    std::vector<uint8_t> b;
    for (uint16_t v : g.e) {
        b.push_back((uint8_t)(v >> 8));
        b.push_back((uint8_t)v);
    }
    return b;
}

/* A scratch directory with an empty database file "t.g" open in it. */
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
    /* rt_dsp_import4_v5 of body into in (mat null: none). */
    int import(struct rt_db_internal *in, std::vector<uint8_t> body,
               const fastf_t *mat = nullptr) const
    {
        struct ku_external e = ext_of(body);
        rt_db_internal_init(in);
        return rt_dsp_import4_v5(in, &e, mat, dbip, nullptr);
    }
    /* g written as file name and imported under the placement stom. */
    int load(struct rt_db_internal *in, const dsptri::Grid &g, char cut = 'a', uint16_t sm = 0,
             const double *stom = nullptr, const std::string &name = "g.dat") const
    {
        write(name, file_bytes(g));
        return import(in, v5_body(g.w, g.n, stom, sm, 'f', cut, name));
    }
    DiskDb(const DiskDb &) = delete;
    DiskDb &operator=(const DiskDb &) = delete;
};

inline const struct rt_dsp_internal *rec(const struct rt_db_internal *ip)
{
    return (const struct rt_dsp_internal *)ip->idb_ptr;
}

/* A prepared solid taking over the imported record in (left empty). */
struct Solid {
    PrimSolid s;
    explicit Solid(struct rt_db_internal *in) : s(ID_DSP, in->idb_ptr)
    {
        in->idb_ptr = nullptr;
        rt_db_internal_init(in);
    }
};

} // namespace dspt

#endif /* DSP_TEST_UTIL_H */
