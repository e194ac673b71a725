/*
 * debug_file.cpp: exclusive creation and checked closing of the mesher's
 * diagnostic files.
 *
 * Invariant: a file is opened with O_CREAT | O_EXCL, so nothing that
 * existed before is ever opened, let alone truncated.
 */
#include "brep_mesh/debug_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace kbm {

static bool debug_file_path(const char *dir, const char *name, std::string &path)
{
    if (!dir || !*dir || !name || !*name || std::strchr(name, '/'))
        return false;
    path = dir;
    if (path.back() != '/')
        path += '/';
    path += name;
    return true;
}

FILE *debug_file_open(const char *dir, const char *name)
{
    std::string path;
    if (!debug_file_path(dir, name, path))
        return nullptr;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    FILE *fp = fdopen(fd, "w");
    if (!fp) {
        close(fd);
        unlink(path.c_str());
    }
    return fp;
}

bool debug_file_close(FILE *fp, const char *dir, const char *name)
{
    if (!fp)
        return false;
    bool ok = fflush(fp) == 0 && !ferror(fp);
    ok = (fclose(fp) == 0) && ok;
    std::string path;
    if (!ok && debug_file_path(dir, name, path))
        unlink(path.c_str());
    return ok;
}

} // namespace kbm
