/*
 * primitives/common/data_file.h: the data files that sampled shapes read
 * beside their database, named by a stored object: an absolute name as it
 * stands, a relative one on the database's search list (".", then the
 * database file's directory).
 *
 * Invariant: only regular files are opened (never devices, pipes or
 * directories), read-only and without blocking, and never written; a
 * file's size is known before any buffer is sized from it, and no more
 * bytes are read than asked for.  A database in memory, or none, has no
 * data files.  Private to the library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_DATA_FILE_H
#define VIRER_PRIMITIVES_COMMON_DATA_FILE_H

#include <stddef.h>
#include <stdint.h>

struct db_i;
struct ku_mapped_file;

/* Results of the routines below. */
#define RT_DATA_FILE_OK      0
#define RT_DATA_FILE_MISSING (-1) /* no regular file of that name to read */
#define RT_DATA_FILE_SHORT   (-2) /* the file holds fewer bytes than asked */
#define RT_DATA_FILE_FAILED  (-3) /* it could not be read */

/* 1 when path names a regular file (links followed), else 0. */
int rt_data_file_regular(const char *path);

/* The first regular file called name on dbip's search list: its path into
 * buf (n bytes) and its size into *size (when not null); RT_DATA_FILE_OK
 * or RT_DATA_FILE_MISSING. */
int rt_data_file_find(char *buf, size_t n, uint64_t *size, const struct db_i *dbip,
                      const char *name);

/* The shared image (ku_open_mapped_file, tag appl) of the file that
 * rt_data_file_find finds, holding one use the caller gives back with
 * ku_close_mapped_file; null when there is none or it cannot be read. */
struct ku_mapped_file *rt_data_file_map(const struct db_i *dbip, const char *name,
                                        const char *appl);

/* The first nbytes of the regular file at path into buf, under
 * KU_SEM_SYSCALL; the open file's size is checked first.  RT_DATA_FILE_OK,
 * RT_DATA_FILE_MISSING (not there, or not a regular file),
 * RT_DATA_FILE_SHORT (nothing read) or RT_DATA_FILE_FAILED. */
int rt_data_file_read(const char *path, void *buf, uint64_t nbytes);

/* A regular file open for reading piece by piece: its descriptor and the
 * size it had when opened. */
struct rt_data_file {
    int fd;
    uint64_t size;
};

/* Opens the regular file at path (checked on the open descriptor) under
 * KU_SEM_SYSCALL: RT_DATA_FILE_OK, RT_DATA_FILE_MISSING (not there, or
 * not a regular file; errno from the failed open, or EINVAL) or
 * RT_DATA_FILE_FAILED (errno set).  Nothing is held on failure. */
int rt_data_file_open(struct rt_data_file *f, const char *path);

/* The next nbytes of f into buf under KU_SEM_SYSCALL: RT_DATA_FILE_OK,
 * RT_DATA_FILE_SHORT (the file ended first) or RT_DATA_FILE_FAILED. */
int rt_data_file_next(struct rt_data_file *f, void *buf, uint64_t nbytes);

/* Closes f under KU_SEM_SYSCALL; a closed f may be closed again. */
void rt_data_file_close(struct rt_data_file *f);

#endif /* VIRER_PRIMITIVES_COMMON_DATA_FILE_H */
