/* Test support for the mesher's diagnostic files: a fresh directory to
 * write them into, and a file's bytes. */
#ifndef BREP_MESH_DEBUG_FILES_H
#define BREP_MESH_DEBUG_FILES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace kbmtest {

/* A new empty directory under the test's temporary directory, named from
 * prefix; empty when it could not be made. */
inline std::string temp_dir(const char *prefix)
{
    std::string tmpl = testing::TempDir() + prefix + "XXXXXX";
    char *d = mkdtemp(&tmpl[0]);
    return d ? std::string(d) : std::string();
}

/* The file's bytes; empty when it cannot be read. */
inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace kbmtest

#endif /* BREP_MESH_DEBUG_FILES_H */
