/*
 * hf_test_util.h: what the height field's tests share: version 4 records
 * written out by hand, data files of samples in any of the byte forms a
 * field reads (network or host 16-bit, doubles) in a scratch
 * directory, fields imported from them, and a prepared solid around one.
 */
#ifndef HF_TEST_UTIL_H
#define HF_TEST_UTIL_H

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbi_test_util.h"
#include "dsp_tri_set.h"
#include "prim_ray_test_util.h"
#include "ku/external.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hf.h"

namespace hft {

/* A version 4 string record of keyword "hf" with parameter text txt. */
inline std::vector<uint8_t> v4_record(const std::string &txt)
{
    std::vector<uint8_t> b(1024, 0);
    b[0] = 's';
    memcpy(&b[18], "hf", 2);
    memcpy(&b[34], txt.data(), std::min<size_t>(txt.size(), 989));
    return b;
}

/* The samples of g as network-order (big-endian) 16-bit values. */
inline std::vector<uint8_t> nus_bytes(const dsptri::Grid &g)
{
    std::vector<uint8_t> b;
    for (uint16_t v : g.e) {
        b.push_back((uint8_t)(v >> 8));
        b.push_back((uint8_t)v);
    }
    return b;
}

/* The samples of g as host-order 16-bit values. */
inline std::vector<uint8_t> hus_bytes(const dsptri::Grid &g)
{
    std::vector<uint8_t> b(g.e.size() * 2);
    if (!g.e.empty())
        memcpy(b.data(), g.e.data(), b.size());
    return b;
}

/* Values as the conversion routines read "nd": doubles are never
 * reordered by them, so the file holds this host's doubles. */
inline std::vector<uint8_t> nd_bytes(const std::vector<double> &v)
{
    std::vector<uint8_t> b(v.size() * 8);
    if (!v.empty())
        memcpy(b.data(), v.data(), b.size());
    return b;
}

/* A scratch directory for data and control files. */
struct Dir {
    dbi_tmpdir dir;
    std::string path(const std::string &name) const
    {
        return dir / name;
    }
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const
    {
        FILE *fp = fopen(path(name).c_str(), "wb");
        EXPECT_NE(fp, nullptr);
        if (fp && !bytes.empty())
            EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
        if (fp)
            fclose(fp);
        return path(name);
    }
    std::string write_text(const std::string &name, const std::string &text) const
    {
        return write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

/* rt_hf_import4 of the record with text txt into in (mat null: none). */
inline int import(struct rt_db_internal *in, const std::string &txt, const fastf_t *mat = nullptr)
{
    std::vector<uint8_t> b = v4_record(txt);
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.data();
    e.ext_nbytes = b.size();
    rt_db_internal_init(in);
    return rt_hf_import4(in, &e, mat, nullptr, nullptr);
}

/* The text of a field of g's size on data file path. */
inline std::string text_for(const dsptri::Grid &g, const std::string &path,
                            const std::string &rest = "", const std::string &fmt = "nus")
{
    return "dfile=\"" + path + "\" fmt=\"" + fmt + "\" w=" + std::to_string(g.w) +
           " n=" + std::to_string(g.n) + " " + rest;
}

inline const struct rt_hf_internal *rec(const struct rt_db_internal *ip)
{
    return (const struct rt_hf_internal *)ip->idb_ptr;
}

/* A prepared solid taking over the imported record in (left empty). */
struct Solid {
    PrimSolid s;
    explicit Solid(struct rt_db_internal *in, int id = ID_HF) : s(id, in->idb_ptr)
    {
        in->idb_ptr = nullptr;
        rt_db_internal_init(in);
    }
};

} // namespace hft

#endif /* HF_TEST_UTIL_H */
