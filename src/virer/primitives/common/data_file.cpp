/*
 * data_file.cpp: finding, mapping and reading the data files named by
 * stored objects.
 *
 * Invariant: every path tried is first checked to be a regular file, and
 * reading checks the open descriptor again, so a name swapped for a device
 * or a pipe between the two is refused; nothing is ever opened for writing.
 */
#include "virer/primitives/common/data_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "ku/mapped_file.h"
#include "ku/sem.h"
#include "libku/plat_file.h"
#include "virer/db_i.h"

/* File-type bits of a status mode, as POSIX numbers them. */
#define DATA_FILE_TYPE_MASK 0170000U
#define DATA_FILE_REGULAR   0100000U

static int data_file_is_regular(const struct ku_plat_stat *st)
{
    // The mask drops the permission bits before the compare: mode 0100644 leaves 0100000 and
    // passes, while a directory's 0040755 leaves 0040000 and fails.
    return (st->mode & DATA_FILE_TYPE_MASK) == DATA_FILE_REGULAR;
}

int rt_data_file_regular(const char *path)
{
    struct ku_plat_stat st;
    int rc;

    if (!path || !path[0])
        return 0;
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    rc = ku_plat_stat(path, &st);
    ku_semaphore_release(KU_SEM_SYSCALL);
    return rc == 0 && data_file_is_regular(&st);
}

/* path if it names a regular file: its size into *size; else 0. */
static int data_file_try(const char *path, uint64_t *size)
{
    struct ku_plat_stat st;
    int rc;

    ku_semaphore_acquire(KU_SEM_SYSCALL);
    rc = ku_plat_stat(path, &st);
    ku_semaphore_release(KU_SEM_SYSCALL);
    // A negative size is refused here, so the cast below cannot wrap it to a huge unsigned count.
    if (rc != 0 || !data_file_is_regular(&st) || st.size < 0)
        return 0;
    if (size)
        *size = (uint64_t)st.size;
    return 1;
}

int rt_data_file_find(char *buf, size_t n, uint64_t *size, const struct db_i *dbip,
                      const char *name)
{
    size_t i;

    if (!buf || n == 0 || !name || !name[0] || !dbip || !dbip->dbi_filepath)
        return RT_DATA_FILE_MISSING;
    if (name[0] == '/') {
        // The length test keeps room for the terminating null: with n = 4096 the longest name
        // accepted has 4095 characters. On failure buf is left as it was.
        if (strlen(name) >= n || !data_file_try(name, size))
            return RT_DATA_FILE_MISSING;
        memcpy(buf, name, strlen(name) + 1);
        return RT_DATA_FILE_OK;
    }
    // The list ends at a null entry, and its order decides which of several files of the same name
    // wins.
    for (i = 0; dbip->dbi_filepath[i]; i++) {
        int len = snprintf(buf, n, "%s/%s", dbip->dbi_filepath[i], name);

        // snprintf returns the length it wanted, so a result of n or more means buf holds a
        // cut-off path, which could name a different file; that directory is skipped and the
        // search goes on.
        if (len < 0 || (size_t)len >= n)
            continue;
        if (data_file_try(buf, size))
            return RT_DATA_FILE_OK;
    }
    // buf still holds the last candidate tried, so it is emptied to keep a failed path from being
    // used.
    buf[0] = '\0';
    return RT_DATA_FILE_MISSING;
}

struct ku_mapped_file *rt_data_file_map(const struct db_i *dbip, const char *name, const char *appl)
{
    char path[4096];

    if (rt_data_file_find(path, sizeof(path), NULL, dbip, name) != RT_DATA_FILE_OK)
        return NULL;
    return ku_open_mapped_file(path, appl);
}

int rt_data_file_read(const char *path, void *buf, uint64_t nbytes)
{
    struct ku_plat_stat st;
    int fd, rc = RT_DATA_FILE_OK;

    // A null buf is accepted when nbytes is 0; the call then only checks that the file opens and
    // is regular.
    if (!path || !path[0] || (!buf && nbytes))
        return RT_DATA_FILE_MISSING;
    // The semaphore is held from open to close, so every outcome below sets rc and falls through
    // to the one release.
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    fd = ku_plat_open_read(path);
    if (fd < 0) {
        rc = RT_DATA_FILE_MISSING;
    } else if (ku_plat_fstat(fd, &st) != 0) {
        rc = RT_DATA_FILE_FAILED;
    } else if (!data_file_is_regular(&st)) {
        rc = RT_DATA_FILE_MISSING;
    } else if (st.size < 0 || (uint64_t)st.size < nbytes) {
        rc = RT_DATA_FILE_SHORT;
    } else if (nbytes) {
        int got = ku_plat_read_full(fd, buf, nbytes);
        // The size test above does not rule out a short read, since the file may shrink after it.
        rc = got == 0 ? RT_DATA_FILE_OK : got == -2 ? RT_DATA_FILE_SHORT : RT_DATA_FILE_FAILED;
    }
    if (fd >= 0)
        ku_plat_close(fd);
    ku_semaphore_release(KU_SEM_SYSCALL);
    return rc;
}

int rt_data_file_open(struct rt_data_file *f, const char *path)
{
    struct ku_plat_stat st;
    int rc = RT_DATA_FILE_OK;

    // Set before any return, so that after a failure rt_data_file_next reports FAILED and
    // rt_data_file_close does nothing.
    f->fd = -1;
    f->size = 0;
    if (!path || !path[0]) {
        // No system call has run yet, so errno is set by hand.
        errno = ENOENT;
        return RT_DATA_FILE_MISSING;
    }
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    f->fd = ku_plat_open_read(path);
    if (f->fd < 0) {
        rc = errno == ENOENT || errno == ENOTDIR ? RT_DATA_FILE_MISSING : RT_DATA_FILE_FAILED;
    } else if (ku_plat_fstat(f->fd, &st) != 0) {
        rc = RT_DATA_FILE_FAILED;
    } else if (!data_file_is_regular(&st) || st.size < 0) {
        errno = EINVAL;
        rc = RT_DATA_FILE_MISSING;
    } else {
        f->size = (uint64_t)st.size;
    }
    if (rc != RT_DATA_FILE_OK && f->fd >= 0) {
        // Closing may overwrite errno, which the caller needs to learn why the open failed.
        int keep = errno;
        ku_plat_close(f->fd);
        f->fd = -1;
        errno = keep;
    }
    ku_semaphore_release(KU_SEM_SYSCALL);
    return rc;
}

int rt_data_file_next(struct rt_data_file *f, void *buf, uint64_t nbytes)
{
    int got;

    if (f->fd < 0)
        return RT_DATA_FILE_FAILED;
    if (nbytes == 0)
        return RT_DATA_FILE_OK;
    // Taken for each piece, so other holders can run between two reads of one file.
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    got = ku_plat_read_full(f->fd, buf, nbytes);
    ku_semaphore_release(KU_SEM_SYSCALL);
    return got == 0 ? RT_DATA_FILE_OK : got == -2 ? RT_DATA_FILE_SHORT : RT_DATA_FILE_FAILED;
}

void rt_data_file_close(struct rt_data_file *f)
{
    if (f->fd < 0)
        return;
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    ku_plat_close(f->fd);
    ku_semaphore_release(KU_SEM_SYSCALL);
    // The system may reuse the descriptor number, so forgetting it keeps a second close from
    // hitting another file.
    f->fd = -1;
}
