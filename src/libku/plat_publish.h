/*
 * plat_publish.h: the file-system calls of the preparation cache, on
 * POSIX: private directories, exclusive creation of a new file, whole
 * writes, and publishing a finished file under its final name in one
 * step.
 *
 * Invariant: a published file appears whole or not at all; nothing here
 * allocates, logs or raises a fatal error, and every routine leaves errno
 * as the failing call set it.
 */
#ifndef KU_PLAT_PUBLISH_H
#define KU_PLAT_PUBLISH_H

#include <stddef.h>

/* Results of ku_plat_publish besides 0 (published). */
#define KU_PLAT_PUBLISH_EXISTS (-1) /* no replacing, and final was there */
#define KU_PLAT_PUBLISH_FAILED (-2)

/* Make one directory with the given permission bits (the umask may clear
 * some); 0, or -1 (also when something already has that name). */
int ku_plat_mkdir(const char *path, unsigned mode);

/* Create a new file for writing, refusing one that exists (links
 * included); the descriptor, or -1. */
int ku_plat_create_new(const char *path, unsigned mode);

/* Write all n bytes to fd and flush them to the device; 0 or -1. */
int ku_plat_write_all(int fd, const void *buf, size_t n);

/* Give the finished file tmp the name final.  With replace, an existing
 * final is replaced in one step; without it an existing final is kept
 * (KU_PLAT_PUBLISH_EXISTS).  On every result but 0, tmp is left in place
 * for the caller to remove. */
int ku_plat_publish(const char *tmp, const char *final, int replace);

#endif /* KU_PLAT_PUBLISH_H */
