/*
 * prog.cpp: the program's base name and full path, and the working
 * directory at load time.
 *
 * Invariants: the returned buffers are process-wide, 2048 bytes, always
 * zero-terminated; prog_initial_cwd is empty until first computed and then
 * never changes (it is computed under KU_SEM_DIR).
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/prog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "plat_proc.h"

#define PROG_BUF          2048
#define PROG_DEFAULT_NAME "(Korvid)"

static char prog_set_name[PROG_BUF];
static char prog_base[PROG_BUF];
static char prog_full[PROG_BUF];
static char prog_initial_cwd[PROG_BUF];

/* Bounded copy that always terminates (n > 0). */
static void prog_copy(char *dst, const char *src, size_t n)
{
    size_t len = strlen(src);

    if (len >= n)
        len = n - 1;
    memcpy(dst, src, len);
    dst[len] = '\0';
}

/* Last component of path into out: trailing separators dropped, at least
 * one character kept ("/" stays "/"), "." for an empty path. */
static void prog_basename(const char *path, char *out, size_t n)
{
    size_t end = strlen(path), start;

    while (end > 1 && path[end - 1] == '/')
        end--;
    start = end;
    while (start > 0 && path[start - 1] != '/')
        start--;
    if (start == end && end > 0)
        start = end - 1; /* the path is made of slashes only */
    if (end == 0) {
        prog_copy(out, ".", n);
        return;
    }
    if (end - start >= n)
        end = start + n - 1;
    memcpy(out, path + start, end - start);
    out[end - start] = '\0';
}

void ku_setprogname(const char *argv0)
{
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    prog_copy(prog_set_name, argv0 ? argv0 : "", PROG_BUF);
    ku_semaphore_release(KU_SEM_SYSCALL);
}

const char *ku_getprogname(void)
{
    char base[PROG_BUF];
    const char *path = prog_set_name[0] ? prog_set_name : ku_plat_recorded_argv0();

    prog_basename(path, base, sizeof(base));
    if (strcmp(base, ".") == 0 || strcmp(base, "/") == 0)
        prog_copy(base, PROG_DEFAULT_NAME, sizeof(base));
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    prog_copy(prog_base, base, PROG_BUF);
    ku_semaphore_release(KU_SEM_SYSCALL);
    return prog_base;
}

const char *ku_argv0_full_path(void)
{
    char name[PROG_BUF];
    char cwd[PROG_BUF];
    char joined[2 * PROG_BUF + 2];
    const char *rest;

    if (ku_plat_exe_path(name, sizeof(name)) != 0 || name[0] == '\0')
        prog_copy(name, PROG_DEFAULT_NAME, sizeof(name));
    if (name[0] == '/') {
        prog_copy(prog_full, name, PROG_BUF);
        return prog_full;
    }
    rest = name;
    while (rest[0] == '.' && rest[1] == '/')
        rest += 2;
    if (ku_plat_getcwd(cwd, sizeof(cwd)) == 0) {
        snprintf(joined, sizeof(joined), "%s/%s", cwd, rest);
        if (ku_plat_path_exists(joined)) {
            prog_copy(prog_full, joined, PROG_BUF);
            return prog_full;
        }
    }
    prog_copy(prog_full, name, PROG_BUF);
    return prog_full;
}

/* The current directory with its fallbacks: $PWD when the query fails or
 * names nothing, else ".". */
static void prog_cwd(char *out, size_t n)
{
    char cwd[PROG_BUF];
    const char *pwd;
    int rc;

    ku_semaphore_acquire(KU_SEM_SYSCALL);
    rc = ku_plat_getcwd(cwd, sizeof(cwd));
    ku_semaphore_release(KU_SEM_SYSCALL);
    if (rc == 0 && cwd[0] && ku_plat_path_exists(cwd)) {
        prog_copy(out, cwd, n);
        return;
    }
    pwd = getenv("PWD");
    if (pwd && *pwd && ku_plat_path_exists(pwd))
        prog_copy(out, pwd, n);
    else
        prog_copy(out, ".", n);
}

char *ku_getcwd_initial(char *buf, size_t size)
{
    ku_semaphore_acquire(KU_SEM_DIR);
    if (prog_initial_cwd[0] == '\0')
        prog_cwd(prog_initial_cwd, PROG_BUF);
    ku_semaphore_release(KU_SEM_DIR);

    if (!buf) {
        buf = (char *)ku_calloc(1, PROG_BUF, "alloc ku_getcwd");
        size = PROG_BUF;
    }
    if (size > 0)
        prog_copy(buf, prog_initial_cwd, size);
    return buf;
}
