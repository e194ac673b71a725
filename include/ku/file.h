/*
 * file.h: small file-system services: existence and permission tests, file
 * size, deletion with a permission-fixing retry, 64-bit seek and tell, the
 * absolute form of a path, and the base-name and directory parts of a path.
 *
 * The path-part routines accept both '\\' and '/' as separators and skip a
 * leading drive letter, because stored paths may come from Windows.  A null
 * or empty path makes every test return 0.  Traces go to ku_log while
 * KU_DEBUG_PATHS is set in ku_debug.
 */
#ifndef KU_FILE_H
#define KU_FILE_H

#include <stdint.h>
#include <stdio.h>
#include "korvid_export.h"

KORVID_BEGIN_C

/* Size of every path buffer the library allocates. */
#define KU_MAXPATHLEN 2048

/* 1 when something exists at path (its status can be read), else 0.  When
 * fd is given it receives a read-only descriptor on path (-1 when the open
 * failed, or for a null or empty path); the caller closes it. */
KORVID_EXPORT int ku_file_exists(const char *path, int *fd);

/* Non-zero when path exists and is a directory. */
int ku_file_directory(const char *path);

/* Non-zero when path exists and is a regular file (links followed): the
 * test for names read from stored objects, before anything opens them. */
int ku_file_regular(const char *path);

/* Non-zero when the owner's, group's or others' permission bit applies and
 * is set: the owner's when the file's user is the process's effective user,
 * else the group's when the groups match, else the others'. */
int ku_file_readable(const char *path);
int ku_file_writable(const char *path);
int ku_file_executable(const char *path);

/* Size of the file in bytes; -1 when it is missing, cannot be opened, or
 * is 2 GiB or larger (the result type cannot hold it). */
int ku_file_size(const char *path);

/* Remove path (a directory when it is one).  When the first attempt leaves
 * it in place, its permissions are widened and the removal retried; when
 * that fails too, the permissions are restored.  1 when path no longer
 * exists afterwards, 0 otherwise (also for null, "", "." and ".."). */
int ku_file_delete(const char *path);

/* 64-bit seek (0 on success, -1 on failure) and position (-1 on failure). */
int ku_fseek(FILE *stream, int64_t offset, int origin);
int64_t ku_ftell(FILE *stream);

/* Absolute form of path, which need not exist: relative paths are joined
 * with the working directory, "." , ".." and repeated '/' are resolved
 * without consulting the file system.  buf must hold KU_MAXPATHLEN bytes;
 * a null buf is replaced by a new zeroed block (label "resolved_path
 * alloc") that the caller frees.  Null when path is null or empty, or the
 * result does not fit (an allocated block is then freed again). */
char *ku_file_realpath(const char *path, char *buf);

/* Last component of path: "." for null or empty, trailing separators
 * dropped but at least one character kept ("/" stays "/").  Written into
 * buf when given (room for strlen(path) + 1 bytes is enough), else into a
 * new block (label "ku_path_basename alloc") that the caller frees. */
char *ku_path_basename(const char *path, char *buf);

/* Directory part of path as a new string (ku_strdup) that the caller
 * frees: "." when path has no separator, the separator alone for a path
 * directly under the root. */
char *ku_path_dirname(const char *path);

/* Change the permission bits of the file behind an open descriptor, found
 * through its path.  0, or -1 when no path reaching the same file was found
 * or the change failed (the mode is then left unchanged). */
int ku_fchmod(int fd, uint32_t mode);

KORVID_END_C

#endif /* KU_FILE_H */
