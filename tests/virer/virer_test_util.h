/*
 * virer_test_util.h: helpers for the database tests: bytes written out by
 * hand, externals viewing them, whole files read and written, and
 * searching captured log text.  Fatal
 * errors and log capture come from kt_fatal.h.
 */
#ifndef VIRER_TEST_UTIL_H
#define VIRER_TEST_UTIL_H

#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kt_fatal.h"
#include "ku/external.h"

typedef std::vector<uint8_t> virer_bytes;

/* The bytes of an external, for comparisons. */
static inline virer_bytes virer_ext_bytes(const struct ku_external *ext)
{
    return virer_bytes(ext->ext_buf, ext->ext_buf + ext->ext_nbytes);
}

/* An external viewing (not owning) the given bytes. */
static inline struct ku_external virer_ext_view(const virer_bytes &b)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_nbytes = b.size();
    e.ext_buf = const_cast<uint8_t *>(b.data());
    return e;
}

/* The whole file at path (empty when it cannot be read). */
static inline std::string virer_read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

/* path holds exactly bytes afterwards (when it can be written). */
static inline void virer_write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

static inline bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

#endif /* VIRER_TEST_UTIL_H */
