/*
 * objtab_test_util.h: helpers for the tests of the function table, the
 * internal form, version 4 files and uniform binary objects: hand-built
 * byte images, temporary database files and wrappers around the C API.
 */
#ifndef OBJTAB_TEST_UTIL_H
#define OBJTAB_TEST_UTIL_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/vls.h"
#include "virer/db_i.h"
#include "virer/internal.h"

typedef std::vector<uint8_t> ot_bytes;

/* Big-endian IEEE double. */
static inline void ot_put_be_double(uint8_t *p, double d)
{
    uint64_t u;
    memcpy(&u, &d, 8);
    for (int i = 7; i >= 0; i--, u >>= 8)
        p[i] = (uint8_t)u;
}

/* A float in host order, or byte-reversed when swap is set. */
static inline void ot_put_float(uint8_t *p, float f, bool swap)
{
    uint8_t b[4];
    memcpy(b, &f, 4);
    if (swap) {
        p[0] = b[3];
        p[1] = b[2];
        p[2] = b[1];
        p[3] = b[0];
    } else {
        memcpy(p, b, 4);
    }
}

static inline void ot_put_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* One 128-byte granule of kind k named name. */
static inline ot_bytes ot_granule(char k, const char *name = nullptr)
{
    ot_bytes g(128, 0);
    g[0] = (uint8_t)k;
    if (name)
        memcpy(&g[2], name, strnlen(name, 16));
    return g;
}

/* The ident granule with units code and title. */
static inline ot_bytes ot_ident(int units = 1, const char *title = "t")
{
    ot_bytes g(128, 0);
    g[0] = 'I';
    g[1] = (uint8_t)units;
    g[2] = 'v';
    g[3] = '4';
    memcpy(&g[8], title, strlen(title));
    return g;
}

/* An 'S' ellipsoid record with V, A, B, C (floats, maybe swapped). */
static inline ot_bytes ot_ell_record(const char *name, const float v[12], bool swap = false)
{
    ot_bytes g = ot_granule('S', name);
    g[1] = 19;
    for (int i = 0; i < 12; i++)
        ot_put_float(&g[20 + 4 * i], v[i], swap);
    return g;
}

static inline void ot_append(ot_bytes &img, const ot_bytes &g)
{
    img.insert(img.end(), g.begin(), g.end());
}

/* A file under the test temporary directory holding bytes; removed by
 * the destructor. */
struct ot_file {
    std::string path;
    explicit ot_file(const ot_bytes &bytes, const char *tag = "db")
    {
        static int seq;
        path = ::testing::TempDir() + "objtab_" + tag + "_" + std::to_string(getpid()) + "_" +
               std::to_string(seq++) + ".g";
        FILE *fp = fopen(path.c_str(), "wb");
        if (fp) {
            if (!bytes.empty())
                fwrite(bytes.data(), 1, bytes.size(), fp);
            fclose(fp);
        }
    }
    ot_bytes read() const
    {
        ot_bytes b;
        FILE *fp = fopen(path.c_str(), "rb");
        if (!fp)
            return b;
        int c;
        while ((c = fgetc(fp)) != EOF)
            b.push_back((uint8_t)c);
        fclose(fp);
        return b;
    }
    ~ot_file()
    {
        unlink(path.c_str());
    }
};

/* A zeroed database record of the given version, for slots that only
 * read dbi_version; never opened. */
static inline struct db_i ot_fake_dbi(int version)
{
    struct db_i d;
    memset((void *)&d, 0, sizeof(d));
    d.dbi_magic = RT_DBI_MAGIC;
    d.dbi_version = version;
    return d;
}

static inline std::string ot_vls(struct ku_vls *v)
{
    std::string s = ku_vls_addr(v);
    ku_vls_free(v);
    return s;
}

#endif /* OBJTAB_TEST_UTIL_H */
