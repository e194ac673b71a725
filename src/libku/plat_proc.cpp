/*
 * plat_proc.cpp: process facts on POSIX and glibc.
 *
 * Nothing here allocates or can raise a fatal error, so the fatal-error
 * path may use every routine.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "plat_proc.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern char *program_invocation_name; /* glibc: argv[0] as given */

int ku_plat_getpid(void)
{
    return (int)getpid();
}

/* strerror_r comes in two flavours; these overloads accept either. */
__attribute__((unused)) static const char *strerror_pick(int rc, const char *buf)
{
    return rc == 0 ? buf : "Unknown error";
}
__attribute__((unused)) static const char *strerror_pick(const char *msg, const char *)
{
    return msg ? msg : "Unknown error";
}

void ku_plat_strerror(int err, char *buf, size_t n)
{
    char tmp[256];
    const char *msg;

    if (n == 0)
        return;
    tmp[0] = '\0';
    msg = strerror_pick(strerror_r(err, tmp, sizeof(tmp)), tmp);
    snprintf(buf, n, "%s", msg);
}

void ku_plat_perror(const char *label)
{
    char text[256];
    int err = errno;

    ku_plat_strerror(err, text, sizeof(text));
    if (label && *label)
        fprintf(stderr, "%s: %s\n", label, text);
    else
        fprintf(stderr, "%s\n", text);
    fflush(stderr);
    errno = err;
}

const char *ku_plat_recorded_argv0(void)
{
    return program_invocation_name ? program_invocation_name : "";
}

int ku_plat_exe_path(char *buf, size_t n)
{
    ssize_t len;

    if (n == 0)
        return -1;
    len = readlink("/proc/self/exe", buf, n - 1);
    if (len <= 0) {
        buf[0] = '\0';
        return -1;
    }
    buf[len] = '\0';
    return 0;
}

int ku_plat_getcwd(char *buf, size_t n)
{
    if (n == 0)
        return -1;
    if (getcwd(buf, n) == NULL) {
        buf[0] = '\0';
        return -1;
    }
    return 0;
}

int ku_plat_path_present(const char *path)
{
    struct stat sb;

    if (!path || !*path)
        return 0;
    return lstat(path, &sb) == 0;
}

int ku_plat_path_exists(const char *path)
{
    struct stat sb;

    if (!path || !*path)
        return 0;
    return stat(path, &sb) == 0;
}

void ku_plat_tty_write(const char *text, size_t len)
{
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);

    if (fd <= 0) {
        if (fd == 0)
            close(fd);
        return;
    }
    if (write(fd, text, len) != (ssize_t)len)
        ku_plat_perror("write failed");
    close(fd);
}
