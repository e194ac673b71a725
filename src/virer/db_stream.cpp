/*
 * db_stream.cpp: positioned database stream access on the descriptor, with
 * the write-failure seam used by the reliability tests.
 *
 * Invariant: nothing here buffers; a write that returns is in the file.
 */
#include "virer/db_stream.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libku/plat_file.h"


long db_stream_fail_countdown = 0;

/* count bytes between buf and the file at offset, retried after signals
 * and short transfers: the bytes moved, -1 when none moved and an error
 * stopped it, fewer at the end of the file. */
static int64_t db_stream_move(int fd, char *buf, size_t count, int64_t offset, int writing)
{
    size_t done = 0;
    while (done < count) {
        off_t at = (off_t)(offset + (int64_t)done);
        ssize_t n = writing ? pwrite(fd, buf + done, count - done, at)
                            : pread(fd, buf + done, count - done, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done ? (int64_t)done : -1;
        }
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (int64_t)done;
}

int64_t db_stream_pread(FILE *fp, void *buf, size_t count, int64_t offset)
{
    return db_stream_move(fileno(fp), (char *)buf, count, offset, 0);
}

int64_t db_stream_size(FILE *fp)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0)
        return -1;
    return (int64_t)st.st_size;
}

int64_t db_stream_pwrite(FILE *fp, const void *buf, size_t count, int64_t offset)
{
    int fd = fileno(fp);
    if (db_stream_fail_countdown > 0 && --db_stream_fail_countdown == 0) {
        int64_t size = db_stream_size(fp);
        int64_t done = 0;
        if (size >= 0 && offset + (int64_t)count > size && count > 1) {
            ssize_t n = pwrite(fd, buf, count / 2, (off_t)offset);
            done = n > 0 ? n : 0;
        }
        errno = done ? ENOSPC : EIO;
        return done;
    }
    /* only read from: the same loop serves both directions */
    return db_stream_move(fd, (char *)const_cast<void *>(buf), count, offset, 1);
}

int db_stream_truncate(FILE *fp, int64_t length)
{
    return ftruncate(fileno(fp), (off_t)length) == 0 ? 0 : -1;
}

int db_stream_sync(FILE *fp)
{
    return ku_plat_fdatasync(fileno(fp));
}
