/*
 * plat_file.cpp: status queries, removal, permission changes, the path
 * behind a descriptor, lexical full paths, whole-file reads, read-only
 * mappings and directory reading on POSIX.
 *
 * Invariant: no routine here allocates through the library, logs or can
 * raise a fatal error; results are 0 (or a length) on success, negative on
 * failure, with errno left by the failing call.
 */
#include "plat_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define PLAT_READ_CHUNK 2147483647ULL

static void plat_fill(const struct stat *sb, struct ku_plat_stat *st)
{
    st->mode = (uint32_t)sb->st_mode;
    st->uid = (uint32_t)sb->st_uid;
    st->gid = (uint32_t)sb->st_gid;
    st->is_dir = S_ISDIR(sb->st_mode) ? 1 : 0;
    st->is_reg = S_ISREG(sb->st_mode) ? 1 : 0;
    st->size = (int64_t)sb->st_size;
    st->mtime_ns = (int64_t)sb->st_mtim.tv_sec * 1000000000LL + (int64_t)sb->st_mtim.tv_nsec;
    st->dev = (uint64_t)sb->st_dev;
    st->ino = (uint64_t)sb->st_ino;
}

int ku_plat_stat(const char *path, struct ku_plat_stat *st)
{
    struct stat sb;

    if (!path || stat(path, &sb) != 0)
        return -1;
    plat_fill(&sb, st);
    return 0;
}

int ku_plat_fstat(int fd, struct ku_plat_stat *st)
{
    struct stat sb;

    if (fd < 0 || fstat(fd, &sb) != 0)
        return -1;
    plat_fill(&sb, st);
    return 0;
}

int ku_plat_is_link(const char *path)
{
    struct stat sb;

    return path && lstat(path, &sb) == 0 && S_ISLNK(sb.st_mode);
}

int ku_plat_open_read(const char *path)
{
    int fd, fl;

    /* Opened without waiting, so a FIFO with no writer cannot hang the
     * caller; the descriptor then reads as usual. */
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 && (fl = fcntl(fd, F_GETFL)) != -1)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

void ku_plat_close(int fd)
{
    if (fd >= 0)
        close(fd);
}

uint32_t ku_plat_uid(void)
{
    return (uint32_t)geteuid();
}

uint32_t ku_plat_gid(void)
{
    return (uint32_t)getegid();
}

int ku_plat_remove(const char *path, int is_dir)
{
    return is_dir ? rmdir(path) : unlink(path);
}

int ku_plat_fdatasync(int fd)
{
    int r;
    do
        r = fdatasync(fd);
    while (r != 0 && errno == EINTR);
    return r;
}

int ku_plat_chmod(const char *path, uint32_t mode)
{
    return chmod(path, (mode_t)(mode & 07777));
}

int ku_plat_fd_path(int fd, char *buf, size_t n)
{
    char link[64];
    struct ku_plat_stat a, b;
    int64_t len;

    if (fd < 0 || n == 0)
        return -1;
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    len = ku_plat_readlink(link, buf, n);
    if (len <= 0 || (size_t)len >= n - 1 || buf[0] != '/')
        goto fail;
    /* The link text of a deleted or renamed file can name another file. */
    if (ku_plat_fstat(fd, &a) != 0 || ku_plat_stat(buf, &b) != 0 || a.dev != b.dev ||
        a.ino != b.ino)
        goto fail;
    return 0;
fail:
    buf[0] = '\0';
    return -1;
}

/* Append "/" and the component c (clen bytes) to out, or resolve "." and
 * "..".  0, or -1 when it does not fit. */
static int plat_push(char *out, size_t *len, size_t n, const char *c, size_t clen)
{
    if (clen == 0 || (clen == 1 && c[0] == '.'))
        return 0;
    if (clen == 2 && c[0] == '.' && c[1] == '.') {
        while (*len > 1 && out[*len - 1] != '/')
            (*len)--;
        if (*len > 1)
            (*len)--; /* the separator before the dropped part */
        out[*len] = '\0';
        return 0;
    }
    if (*len + (*len > 1 ? 1 : 0) + clen >= n)
        return -1;
    if (*len > 1)
        out[(*len)++] = '/';
    memcpy(out + *len, c, clen);
    *len += clen;
    out[*len] = '\0';
    return 0;
}

static int plat_push_all(char *out, size_t *len, size_t n, const char *p)
{
    while (*p) {
        const char *e;

        while (*p == '/')
            p++;
        e = p;
        while (*e && *e != '/')
            e++;
        if (plat_push(out, len, n, p, (size_t)(e - p)) != 0)
            return -1;
        p = e;
    }
    return 0;
}

int ku_plat_full_path(const char *path, char *buf, size_t n)
{
    char cwd[PATH_MAX];
    size_t len = 1;

    if (n < 2)
        return -1;
    buf[0] = '\0';
    if (!path || !*path)
        return -1;
    if (path[0] != '/' && !getcwd(cwd, sizeof(cwd)))
        return -1;
    buf[0] = '/';
    buf[1] = '\0';
    if ((path[0] != '/' && plat_push_all(buf, &len, n, cwd) != 0) ||
        plat_push_all(buf, &len, n, path) != 0) {
        buf[0] = '\0';
        return -1;
    }
    return 0;
}

int64_t ku_plat_readlink(const char *path, char *buf, size_t n)
{
    ssize_t len;

    if (n == 0)
        return -1;
    len = readlink(path, buf, n - 1);
    if (len < 0) {
        buf[0] = '\0';
        return -1;
    }
    buf[len] = '\0';
    return (int64_t)len;
}

int ku_plat_passwd_home(char *buf, size_t n)
{
    struct passwd pw, *res = NULL;
    char scratch[4096];

    if (n == 0)
        return -1;
    buf[0] = '\0';
    if (getpwuid_r(geteuid(), &pw, scratch, sizeof(scratch), &res) != 0 || !res || !res->pw_dir ||
        !res->pw_dir[0] || strlen(res->pw_dir) >= n)
        return -1;
    memcpy(buf, res->pw_dir, strlen(res->pw_dir) + 1);
    return 0;
}

int ku_plat_read_full(int fd, void *buf, uint64_t size)
{
    uint64_t got = 0;

    while (got < size) {
        uint64_t want = size - got;
        ssize_t r;

        if (want > PLAT_READ_CHUNK)
            want = PLAT_READ_CHUNK;
        r = read(fd, (char *)buf + got, (size_t)want);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            return -2;
        got += (uint64_t)r;
    }
    return 0;
}

void *ku_plat_map_readonly(int fd, uint64_t size)
{
    void *p;

    if (size == 0 || size > (uint64_t)SIZE_MAX)
        return NULL;
    p = mmap(NULL, (size_t)size, PROT_READ, MAP_PRIVATE, fd, 0);
    return p == MAP_FAILED ? NULL : p;
}

int ku_plat_unmap(void *addr, uint64_t size)
{
    return munmap(addr, (size_t)size);
}

void *ku_plat_opendir(const char *path)
{
    return path ? (void *)opendir(path) : NULL;
}

const char *ku_plat_readdir(void *dir)
{
    struct dirent *e;

    if (!dir)
        return NULL;
    e = readdir((DIR *)dir);
    return e ? e->d_name : NULL;
}

void ku_plat_closedir(void *dir)
{
    if (dir)
        closedir((DIR *)dir);
}
