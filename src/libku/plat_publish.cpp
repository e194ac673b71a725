/*
 * plat_publish.cpp: private directories, exclusive file creation, whole
 * writes and one-step publishing of finished files, on POSIX.
 *
 * Invariant: publishing never exposes a partly written file: the final
 * name is bound to the finished file by rename or link, both atomic.
 */
#include "plat_publish.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int ku_plat_mkdir(const char *path, unsigned mode)
{
    return mkdir(path, (mode_t)mode) == 0 ? 0 : -1;
}

int ku_plat_create_new(const char *path, unsigned mode)
{
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)mode);
}

int ku_plat_write_all(int fd, const void *buf, size_t n)
{
    const char *p = (const char *)buf;

    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        p += w;
        n -= (size_t)w;
    }
    return fsync(fd) == 0 ? 0 : -1;
}

/* Without replacing: link refuses an existing final atomically.  File
 * systems without hard links fall back to a test and a rename, where a
 * racing writer may replace a final file with its own whole one. */
static int plat_publish_keep(const char *tmp, const char *final)
{
    struct stat sb;

    if (link(tmp, final) == 0) {
        unlink(tmp);
        return 0;
    }
    if (errno == EEXIST)
        return KU_PLAT_PUBLISH_EXISTS;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV)
        return KU_PLAT_PUBLISH_FAILED;
    if (lstat(final, &sb) == 0)
        return KU_PLAT_PUBLISH_EXISTS;
    return rename(tmp, final) == 0 ? 0 : KU_PLAT_PUBLISH_FAILED;
}

int ku_plat_publish(const char *tmp, const char *final, int replace)
{
    if (!replace)
        return plat_publish_keep(tmp, final);
    return rename(tmp, final) == 0 ? 0 : KU_PLAT_PUBLISH_FAILED;
}
