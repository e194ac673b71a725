/*
 * exe_path.cpp: the full path of the running program, from /proc/self/exe.
 *
 * Invariant: the caller's buffer is written only when the whole path and
 * its terminating zero fit.
 */
#include "ku/dir.h"

#include <string.h>

#include "ku/file.h"
#include "ku/malloc.h"
#include "plat_file.h"

#define EXE_FIRST_CAP 260

int ku_executable_path(char *buffer, size_t capacity, size_t *dirlen)
{
    size_t cap = EXE_FIRST_CAP;
    char *path = NULL;
    int64_t len;

    /* The link's length is unknown beforehand: grow until it fits. */
    for (;;) {
        path = (char *)ku_malloc(cap, "ku_executable_path");
        len = ku_plat_readlink("/proc/self/exe", path, cap);
        if (len < 0 || (uint64_t)len < cap - 1)
            break;
        ku_free(path, "ku_executable_path");
        path = NULL;
        if (cap >= ((size_t)1 << 20)) {
            len = -1;
            break;
        }
        cap *= 2;
    }
    if (len <= 0 || path[0] != '/' || len > INT32_MAX) {
        if (path)
            ku_free(path, "ku_executable_path");
        return -1;
    }
    if (buffer && capacity > (size_t)len) {
        memcpy(buffer, path, (size_t)len + 1);
        if (dirlen)
            *dirlen = (size_t)(strrchr(buffer, '/') - buffer);
    }
    ku_free(path, "ku_executable_path");
    return (int)len;
}
