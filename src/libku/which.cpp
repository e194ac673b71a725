/*
 * which.cpp: finding a command along the command path (ku_which) and in
 * the system's program directories (ku_whereis).
 *
 * Invariant: each routine returns its own process-wide buffer or null; a
 * candidate path that does not fit the buffer is skipped, never cut, so a
 * truncated name can never be reported as found.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/prog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/file.h"
#include "ku/log.h"
#include "ku/malloc.h"

#define WHICH_BUF          KU_MAXPATHLEN
#define WHICH_PATH_SCRATCH 32767
#define WHICH_TRACE        (ku_debug & KU_DEBUG_PATHS)

static char which_result[WHICH_BUF];
static char whereis_result[WHICH_BUF];

/* Program directories of a POSIX system, searched before "." by ku_whereis. */
static const char *const whereis_dirs[] = { "/usr/local/bin", "/usr/bin", "/bin", "/usr/local/sbin",
                                            "/usr/sbin",      "/sbin",    ".",    NULL };
static const char whereis_dirs_text[] =
    "/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin:.";

/* Steps shared by both searches: refuse null (and, when refuse_empty, empty)
 * or too long commands; 1 when cmd is a path that exists (out holds it),
 * 0 to go on searching, -1 to give up. */
static int which_start(const char *cmd, char *out, int refuse_empty)
{
    size_t len;

    if (!cmd || (refuse_empty && !*cmd))
        return -1;
    len = strlen(cmd);
    if (len >= WHICH_BUF) {
        if (WHICH_TRACE)
            ku_log("command [%s] is too long\n", cmd);
        return -1;
    }
    memcpy(out, cmd, len + 1);
    if (strchr(cmd, '/') && ku_file_exists(cmd, NULL))
        return 1;
    return 0;
}

/* Try dir/cmd (an empty dir meaning "."); 1 when it exists (out holds it). */
static int which_try(const char *dir, size_t dirlen, const char *cmd, char *out)
{
    char cand[WHICH_BUF];
    int n;

    if (dirlen == 0) {
        dir = ".";
        dirlen = 1;
    }
    n = snprintf(cand, sizeof(cand), "%.*s/%s", (int)dirlen, dir, cmd);
    if (n < 0 || n >= WHICH_BUF)
        return 0;
    if (!ku_file_exists(cand, NULL))
        return 0;
    memcpy(out, cand, (size_t)n + 1);
    return 1;
}

const char *ku_which(const char *cmd)
{
    const char *path, *p;
    char *scratch;
    size_t plen, clen;
    int rc;

    if (WHICH_TRACE)
        ku_log("ku_which: [%s]\n", cmd);
    rc = which_start(cmd, which_result, 1);
    if (rc != 0)
        return rc > 0 ? which_result : NULL;

    path = getenv("PATH");
    if (!path) {
        if (WHICH_TRACE)
            ku_log("PATH is NULL\n");
        return NULL;
    }
    plen = strlen(path);
    clen = plen < WHICH_PATH_SCRATCH - 1 ? plen : WHICH_PATH_SCRATCH - 1;
    scratch = (char *)ku_malloc(clen + 1, "ku_which PATH");
    memcpy(scratch, path, clen);
    scratch[clen] = '\0';
    if (clen < plen) {
        char *last = strrchr(scratch, ':');

        if (!last) {
            if (WHICH_TRACE)
                ku_log("path contains invalid data?\n");
            ku_free(scratch, "ku_which PATH");
            return NULL;
        }
        *last = '\0'; /* the element after it was cut short */
    }
    if (WHICH_TRACE)
        ku_log("PATH is %s\n", scratch);

    for (p = scratch;; p++) {
        const char *e = strchr(p, ':');
        size_t dlen = e ? (size_t)(e - p) : strlen(p);

        if (which_try(p, dlen, cmd, which_result)) {
            ku_free(scratch, "ku_which PATH");
            return which_result;
        }
        if (!e)
            break;
        p = e;
    }
    ku_free(scratch, "ku_which PATH");
    if (WHICH_TRACE)
        ku_log("no %s in %s\n", cmd, path);
    return NULL;
}

const char *ku_whereis(const char *cmd)
{
    int rc, i;

    if (WHICH_TRACE)
        ku_log("ku_whereis: [%s]\n", cmd);
    rc = which_start(cmd, whereis_result, 0);
    if (rc != 0)
        return rc > 0 ? whereis_result : NULL;
    for (i = 0; whereis_dirs[i]; i++)
        if (which_try(whereis_dirs[i], strlen(whereis_dirs[i]), cmd, whereis_result))
            return whereis_result;
    if (WHICH_TRACE)
        ku_log("no %s in %s\n", cmd, whereis_dirs_text);
    return NULL;
}
