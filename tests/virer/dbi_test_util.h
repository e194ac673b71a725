/*
 * dbi_test_util.h: helpers for the database tests: scratch directories,
 * log capture, version 5 object and file images built byte by byte with
 * the format routines, and whole-file reads.
 */
#ifndef DBI_TEST_UTIL_H
#define DBI_TEST_UTIL_H

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/avs.h"
#include "ku/external.h"
#include "ku/log.h"
#include "kt_fatal.h"
#include "ku/malloc.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/dirbuild.h"

typedef std::vector<uint8_t> dbi_bytes;

static inline int dbi_rm_one(const char *p, const struct stat *, int, struct FTW *)
{
    return remove(p);
}

/* A scratch directory, in memory when the machine has a memory file
 * system: every store flushes the file, which on a disk costs a device
 * write per object and would make the tests that write thousands slow. */
struct dbi_tmpdir {
    std::string path;
    dbi_tmpdir()
    {
        struct stat st;
        char shm[] = "/dev/shm/korvid-dbi-XXXXXX", tmp[] = "/tmp/korvid-dbi-XXXXXX";
        const char *p = NULL;
        if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode))
            p = mkdtemp(shm);
        if (!p)
            p = mkdtemp(tmp);
        path = p ? p : "";
    }
    ~dbi_tmpdir()
    {
        if (!path.empty())
            nftw(path.c_str(), dbi_rm_one, 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string operator/(const std::string &name) const
    {
        return path + "/" + name;
    }
};

/* Collects everything logged while alive. */
struct dbi_log : kt::LogCapture {
    bool has(const std::string &s) const
    {
        return text.find(s) != std::string::npos;
    }
};

static inline dbi_bytes dbi_ext_bytes(struct ku_external *ext)
{
    dbi_bytes b(ext->ext_buf, ext->ext_buf + ext->ext_nbytes);
    ku_free_external(ext);
    return b;
}

/* One stored object.  attrs: name/value pairs; body: raw body bytes. */
static inline dbi_bytes
dbi_object(const char *name, int major, int minor,
           const std::vector<std::pair<std::string, std::string>> &attrs = {},
           const dbi_bytes &body = {}, int hidden = 0)
{
    struct ku_attribute_value_set avs;
    ku_avs_init(&avs, 8, "dbi_object");
    for (auto &a : attrs)
        ku_avs_add(&avs, a.first.c_str(), a.second.c_str());
    struct ku_external ae = KU_EXTERNAL_INIT_ZERO, be = KU_EXTERNAL_INIT_ZERO,
                       out = KU_EXTERNAL_INIT_ZERO;
    db5_export_attributes(&ae, &avs);
    dbi_bytes bodycopy = body;
    be.ext_nbytes = bodycopy.size();
    be.ext_buf = bodycopy.empty() ? NULL : bodycopy.data();
    db5_export_object3(&out, DB5_DLI_APPLICATION, name, (uint8_t)hidden, &ae, &be, major, minor, 0,
                       0);
    ku_free_external(&ae);
    ku_avs_free(&avs);
    return dbi_ext_bytes(&out);
}

static inline dbi_bytes dbi_free_object(size_t len)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    db5_make_free_object(&e, len);
    return dbi_ext_bytes(&e);
}

static inline dbi_bytes dbi_header()
{
    return dbi_bytes{ 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 };
}

static inline dbi_bytes dbi_global(const char *title = "T", const char *units = "1.0",
                                   const char *colortable = NULL)
{
    std::vector<std::pair<std::string, std::string>> a = { { "title", title }, { "units", units } };
    if (colortable)
        a.push_back({ "regionid_colortable", colortable });
    return dbi_object("_GLOBAL", DB5_MAJORTYPE_ATTRIBONLY, 0, a, {}, 1);
}

static inline void dbi_cat(dbi_bytes &a, const dbi_bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
}

static inline bool dbi_write_file(const std::string &path, const dbi_bytes &b)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, b.data(), b.size()) == (ssize_t)b.size();
    close(fd);
    return ok;
}

static inline dbi_bytes dbi_read_file(const std::string &path)
{
    dbi_bytes b;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return b;
    uint8_t buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        b.insert(b.end(), buf, buf + n);
    close(fd);
    return b;
}

/* Names of all entries, sorted. */
static inline std::vector<std::string> dbi_names(const struct db_i *dbip)
{
    std::vector<std::string> v;
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next)
            v.push_back(dp->d_namep);
    std::sort(v.begin(), v.end());
    return v;
}

/* The stored bytes of one entry. */
static inline dbi_bytes dbi_stored(const struct db_i *dbip, const char *name)
{
    struct directory *dp = db_lookup(dbip, name, 0);
    if (!dp)
        return {};
    struct ku_external e;
    if (db_get_external(&e, dp, dbip) < 0)
        return {};
    return dbi_ext_bytes(&e);
}

/* Free-space map as (addr, size) pairs. */
static inline std::vector<std::pair<int64_t, uint64_t>> dbi_map(const struct mem_map *mp)
{
    std::vector<std::pair<int64_t, uint64_t>> v;
    for (; mp; mp = mp->m_next)
        v.push_back({ mp->m_addr, mp->m_size });
    return v;
}

/* Store object bytes under a new or existing name of a read-write db. */
static inline int dbi_store(struct db_i *dbip, const char *name, const dbi_bytes &obj)
{
    struct directory *dp = db_lookup(dbip, name, 0);
    if (!dp) {
        unsigned char minor = 1;
        dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        if (!dp)
            return -99;
    }
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_nbytes = obj.size();
    e.ext_buf = (uint8_t *)ku_malloc(obj.size(), "dbi_store");
    memcpy(e.ext_buf, obj.data(), obj.size());
    int r = db_put_external(&e, dp, dbip);
    ku_free_external(&e);
    return r;
}

#endif /* DBI_TEST_UTIL_H */
