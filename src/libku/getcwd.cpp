/*
 * getcwd.cpp: the current working directory with its fallbacks.
 *
 * Invariant: the result is always a terminated text within the caller's
 * size; it is never empty ("." at worst) when size allows a character.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/prog.h"

#include <stdlib.h>

#include "ku/file.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "plat_proc.h"

char *ku_getcwd(char *buf, size_t size)
{
    char cwd[KU_MAXPATHLEN];
    const char *pwd, *result = ".";
    int rc;

    if (!buf) {
        buf = (char *)ku_calloc(1, KU_MAXPATHLEN, "alloc ku_getcwd");
        size = KU_MAXPATHLEN;
    }
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    rc = ku_plat_getcwd(cwd, sizeof(cwd));
    ku_semaphore_release(KU_SEM_SYSCALL);
    if (rc == 0 && cwd[0] && ku_file_exists(cwd, NULL)) {
        result = cwd;
    } else {
        pwd = getenv("PWD");
        if (pwd && *pwd && ku_file_exists(pwd, NULL))
            result = pwd;
    }
    ku_strlcpy(buf, result, size, "ku_getcwd");
    return buf;
}
