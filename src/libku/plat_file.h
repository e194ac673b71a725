/*
 * plat_file.h: the file-system calls of the file, path, directory and
 * mapped-file routines, on POSIX.
 *
 * Nothing here allocates, logs or raises a fatal error; every routine
 * reports failure by its result and leaves errno as the failing call set it.
 * Sizes and offsets are 64-bit.
 */
#ifndef KU_PLAT_FILE_H
#define KU_PLAT_FILE_H

#include <stddef.h>
#include <stdint.h>

/* What the file routines need of a status query. */
struct ku_plat_stat {
    uint32_t mode; /* type and permission bits, as st_mode */
    uint32_t uid;
    uint32_t gid;
    int is_dir;
    int is_reg; /* a regular file */
    int64_t size;
    int64_t mtime_ns; /* modification time, nanoseconds since 1970 */
    uint64_t dev;
    uint64_t ino;
};

/* Status of path (links followed) or of an open descriptor; 0 or -1. */
int ku_plat_stat(const char *path, struct ku_plat_stat *st);
int ku_plat_fstat(int fd, struct ku_plat_stat *st);

/* 1 when path itself is a symbolic link, else 0. */
int ku_plat_is_link(const char *path);

/* Open path read-only (close-on-exec) without blocking on FIFOs or
 * devices; the descriptor (in blocking mode) or -1. */
int ku_plat_open_read(const char *path);
void ku_plat_close(int fd);

/* The effective user and group ids of the process. */
uint32_t ku_plat_uid(void);
uint32_t ku_plat_gid(void);

/* Remove a directory (rmdir) or anything else (unlink); 0 or -1. */
int ku_plat_remove(const char *path, int is_dir);

/* Push the data of fd written so far (and the size) to the device before
 * returning, so that later writes never reach it ahead of them; 0 or -1. */
int ku_plat_fdatasync(int fd);

/* Set the permission bits of path; 0 or -1. */
int ku_plat_chmod(const char *path, uint32_t mode);

/* The path of the file behind fd, through /proc/self/fd, into buf.  0 only
 * when the path fits and still names the very file fd is open on (a
 * renamed or deleted file gives -1). */
int ku_plat_fd_path(int fd, char *buf, size_t n);

/* Absolute form of path without touching the file system beyond the
 * working-directory query: joined with the working directory when
 * relative, "." and ".." and repeated '/' resolved lexically.  0, or -1
 * when path is empty, the working directory is unknown or the result does
 * not fit in n bytes (buf then holds ""). */
int ku_plat_full_path(const char *path, char *buf, size_t n);

/* Target of the symbolic link path into buf (terminated); its length, or
 * -1.  A result of n - 1 or more means buf was too small. */
int64_t ku_plat_readlink(const char *path, char *buf, size_t n);

/* Home directory of the effective user from the password database; 0, or
 * -1 when there is none or it does not fit. */
int ku_plat_passwd_home(char *buf, size_t n);

/* Read exactly size bytes from fd into buf, in chunks of at most
 * 2,147,483,647 bytes.  0 when all arrived; -1 on a read error (errno
 * set); -2 when the file ended first. */
int ku_plat_read_full(int fd, void *buf, uint64_t size);

/* Map size bytes of fd read-only and private; null on failure.  Unmap
 * with ku_plat_unmap. */
void *ku_plat_map_readonly(int fd, uint64_t size);
int ku_plat_unmap(void *addr, uint64_t size);

/* Directory reading: a handle, or null when path cannot be read.  Each
 * readdir returns the next entry's name (valid until the next call) or
 * null at the end. */
void *ku_plat_opendir(const char *path);
const char *ku_plat_readdir(void *dir);
void ku_plat_closedir(void *dir);

#endif /* KU_PLAT_FILE_H */
