/*
 * path.cpp: existence, permission and size tests, deletion with a retry,
 * 64-bit seek and tell, absolute paths, and the base-name and directory
 * parts of a path.
 *
 * Invariant: every test answers 0 for a null or empty path; no routine
 * writes past a buffer it was given or allocated (path buffers are
 * KU_MAXPATHLEN bytes), and none raises a fatal error except through an
 * allocation.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/file.h"

#include <errno.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "plat_file.h"
#include "plat_proc.h"

#define PATH_TRACE (ku_debug & KU_DEBUG_PATHS)

static int path_empty(const char *path)
{
    return !path || !*path;
}

static int path_is_sep(char c)
{
    return c == '/' || c == '\\';
}

static int path_is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int ku_file_exists(const char *path, int *fd)
{
    struct ku_plat_stat st;

    if (fd)
        *fd = -1;
    if (PATH_TRACE)
        ku_log("Does [%s] exist? ", path);
    if (!path_empty(path)) {
        if (fd)
            *fd = ku_plat_open_read(path);
        if (ku_plat_stat(path, &st) == 0) {
            if (PATH_TRACE)
                ku_log("YES\n");
            return 1;
        }
    }
    if (PATH_TRACE)
        ku_log("NO\n");
    return 0;
}

int ku_file_directory(const char *path)
{
    struct ku_plat_stat st;

    if (path_empty(path) || ku_plat_stat(path, &st) != 0)
        return 0;
    return st.is_dir;
}

int ku_file_regular(const char *path)
{
    struct ku_plat_stat st;

    if (path_empty(path) || ku_plat_stat(path, &st) != 0)
        return 0;
    return st.is_reg;
}

/* The permission bit that applies to the calling process: owner, group or
 * others, chosen by the file's ids. */
static int path_perm(const char *path, uint32_t owner, uint32_t group, uint32_t other)
{
    struct ku_plat_stat st;
    uint32_t bit;

    if (path_empty(path) || ku_plat_stat(path, &st) != 0)
        return 0;
    if (st.uid == ku_plat_uid())
        bit = owner;
    else if (st.gid == ku_plat_gid())
        bit = group;
    else
        bit = other;
    return (st.mode & bit) != 0;
}

int ku_file_readable(const char *path)
{
    return path_perm(path, 0x100, 0x20, 0x4);
}

int ku_file_writable(const char *path)
{
    return path_perm(path, 0x80, 0x10, 0x2);
}

int ku_file_executable(const char *path)
{
    return path_perm(path, 0x40, 0x8, 0x1);
}

int ku_file_size(const char *path)
{
    struct ku_plat_stat st;
    int fd, rc;

    if (!ku_file_exists(path, NULL))
        return -1;
    fd = ku_plat_open_read(path);
    if (fd < 0)
        return -1;
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    rc = ku_plat_fstat(fd, &st);
    ku_semaphore_release(KU_SEM_SYSCALL);
    ku_plat_close(fd);
    if (rc != 0 || st.size < 0 || st.size > INT32_MAX)
        return -1;
    return (int)st.size;
}

/* One removal attempt: rmdir for a directory, unlink for anything else (a
 * link to a directory included: the link goes, not its target). */
static int path_remove(const char *path)
{
    return ku_plat_remove(path, !ku_plat_is_link(path) && ku_file_directory(path));
}

int ku_file_delete(const char *path)
{
    struct ku_plat_stat before, now, fst;
    int have_before, fd = -1, second;

    if (path_empty(path) || strcmp(path, ".") == 0 || strcmp(path, "..") == 0)
        return 0;
    path_remove(path);
    if (!ku_file_exists(path, &fd)) {
        ku_plat_close(fd);
        return 1;
    }

    /* Still there: widen the permissions and try once more. */
    have_before = ku_plat_stat(path, &before) == 0;
    if (!have_before && PATH_TRACE)
        ku_log("Warning, could not get file attributes for file %s!", path);
    if (ku_plat_chmod(path, (have_before ? before.mode : 0) | 0600) != 0 && PATH_TRACE)
        ku_log("ku_file_delete: warning, could not set file attributes on %s!", path);
    if (PATH_TRACE && have_before && ku_plat_stat(path, &now) == 0 && now.mode == before.mode)
        ku_log("ku_file_delete: warning, initial delete attempt failed but file attributes "
               "unchanged after SetFileAttributes call to update permissions on %s!",
               path);

    if (ku_plat_fstat(fd, &fst) != 0) {
        if (PATH_TRACE)
            ku_log("Warning, fstat failed on file %s!", path);
    } else {
        ku_fchmod(fd, (fst.mode & 07777) | 0700);
    }
    ku_plat_close(fd);

    second = path_remove(path);
    if (second != 0 && PATH_TRACE) {
        char text[256];

        ku_plat_strerror(errno, text, sizeof(text));
        ku_log("ku_file_delete: delete failed, Last Error was %s\n", text);
    }
    if (second != 0 && ku_file_exists(path, NULL)) {
        if (have_before)
            ku_plat_chmod(path, before.mode);
        return 0;
    }
    return 1;
}

int ku_fseek(FILE *stream, int64_t offset, int origin)
{
    if (!stream)
        return -1;
    return fseeko(stream, (off_t)offset, origin) == 0 ? 0 : -1;
}

int64_t ku_ftell(FILE *stream)
{
    if (!stream)
        return -1;
    return (int64_t)ftello(stream);
}

char *ku_file_realpath(const char *path, char *buf)
{
    char *out = buf;

    if (!out)
        out = (char *)ku_calloc(1, KU_MAXPATHLEN, "resolved_path alloc");
    if (ku_plat_full_path(path, out, KU_MAXPATHLEN) != 0) {
        if (!buf)
            ku_free(out, "resolved_path alloc");
        return NULL;
    }
    return out;
}

char *ku_path_basename(const char *path, char *buf)
{
    const char *p;
    size_t len, start = 0, end, i;
    char *out;

    if (!path) {
        if (buf) {
            memcpy(buf, ".", 2);
            return buf;
        }
        return ku_strdup(".", "ku_path_basename");
    }
    p = path;
    if (path_is_letter(p[0]) && p[1] == ':')
        p += 2;
    len = strlen(p);
    for (i = 0; i + 1 < len; i++)
        if (path_is_sep(p[i]) && !path_is_sep(p[i + 1]))
            start = i + 1;
    end = len;
    while (end > start + 1 && path_is_sep(p[end - 1]))
        end--;
    if (end == start) {
        p = ".";
        start = 0;
        end = 1;
    }
    out = buf ? buf : (char *)ku_calloc(1, end - start + 2, "ku_path_basename alloc");
    memcpy(out, p + start, end - start);
    out[end - start] = '\0';
    return out;
}

char *ku_path_dirname(const char *path)
{
    char *copy, *cut;
    size_t len;

    if (!path)
        return ku_strdup(".", "ku_path_dirname");
    if (strcmp(path, "\\") == 0 || strcmp(path, "/") == 0)
        return ku_strdup(path, "ku_path_dirname");
    if (strcmp(path, ".") == 0 || strcmp(path, "..") == 0 || !strpbrk(path, "/\\"))
        return ku_strdup(".", "ku_path_dirname");

    copy = ku_strdup(path, "ku_path_dirname");
    len = strlen(copy);
    while (len > 1 && path_is_sep(copy[len - 1]))
        copy[--len] = '\0';
    cut = copy + len;
    while (cut > copy && !path_is_sep(cut[-1]))
        cut--;
    if (cut == copy) {
        /* Nothing but trailing separators: no directory part is left. */
        ku_free(copy, "ku_path_dirname");
        return ku_strdup(".", "ku_path_dirname");
    }
    if (cut - 1 == copy) {
        copy[1] = '\0';
        return copy;
    }
    /* Cut at the last of each kind in turn, so in a mixed path the earlier
     * cut wins. */
    if ((cut = strrchr(copy, '\\')) != NULL)
        *cut = '\0';
    if ((cut = strrchr(copy, '/')) != NULL)
        *cut = '\0';
    if (copy[0] == '\0') {
        /* The cut fell on a leading separator: the parent is the root. */
        copy[0] = path[0];
        copy[1] = '\0';
    }
    return copy;
}
