/*
 * dir.cpp: the installation root, the home, cache, configuration and
 * temporary directories, and paths composed from them.
 *
 * Invariants: every path is built within KU_MAXPATHLEN bytes (components
 * that do not fit are cut, a root candidate that would not fit is passed
 * over); dir_path and root_path are the static results of ku_dir and
 * ku_korvid_root and are not for concurrent use.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/dir.h"

#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/file.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/prog.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "plat_file.h"

/* Where the build installs the library; the build may override it. */
#ifndef KORVID_INSTALL_ROOT
#define KORVID_INSTALL_ROOT "/usr/local"
#endif

#define DIR_TRACE      (ku_debug & KU_DEBUG_PATHS)
#define DIR_WANTED_MAX (KU_MAXPATHLEN - 2)

static char dir_path[KU_MAXPATHLEN];
static char root_path[KU_MAXPATHLEN];

/* Append s to out (KU_MAXPATHLEN bytes), cutting what does not fit. */
static void dir_cat(char *out, const char *s)
{
    size_t len = strlen(out), add = strlen(s);

    if (len + add >= KU_MAXPATHLEN)
        add = KU_MAXPATHLEN - 1 - len;
    memcpy(out + len, s, add);
    out[len + add] = '\0';
}

/* Append a '/' unless out is empty or already ends with one, then s. */
static void dir_join(char *out, const char *s)
{
    size_t len = strlen(out);

    if (len > 0 && out[len - 1] != '/')
        dir_cat(out, "/");
    dir_cat(out, s);
}

/* Drop one trailing '/' from a path longer than one character. */
static void dir_strip_one(char *path)
{
    size_t len = strlen(path);

    if (len > 1 && path[len - 1] == '/')
        path[len - 1] = '\0';
}

/* $HOME when set and not empty, else the password database; -1 when
 * neither gives one. */
static int dir_home_lookup(char *out)
{
    const char *home = getenv("HOME");

    if (home && *home) {
        out[0] = '\0';
        dir_cat(out, home);
        return 0;
    }
    return ku_plat_passwd_home(out, KU_MAXPATHLEN);
}

char *ku_dir_home(char *result, size_t size)
{
    char home[KU_MAXPATHLEN];

    if (!result || size == 0)
        return result;
    if (dir_home_lookup(home) != 0)
        strcpy(home, "/");
    dir_strip_one(home);
    ku_strlcpy(result, home, size, "ku_dir_home");
    return result;
}

static int dir_usable_temp(const char *path)
{
    return path && *path && ku_file_writable(path) && ku_file_executable(path);
}

char *ku_dir_temp(char *result, size_t size)
{
    static const char *const vars[] = { "TMPDIR", "TEMP", "TMP" };
    static const char *const fixed[] = { "/tmp", "/usr/tmp", "/var/tmp" };
    char temp[KU_MAXPATHLEN];
    const char *pick = NULL, *tmp;
    size_t i;

    if (!result || size == 0)
        return result;
    for (i = 0; !pick && i < sizeof(vars) / sizeof(vars[0]); i++)
        if (dir_usable_temp(getenv(vars[i])))
            pick = getenv(vars[i]);
    tmp = getenv("TMP");
    if (!pick && tmp && *tmp)
        pick = tmp;
    for (i = 0; !pick && i < sizeof(fixed) / sizeof(fixed[0]); i++)
        if (dir_usable_temp(fixed[i]))
            pick = fixed[i];
    if (!pick)
        pick = ".";
    temp[0] = '\0';
    dir_cat(temp, pick);
    dir_strip_one(temp);
    ku_strlcpy(result, temp, size, "ku_dir_temp");
    return result;
}

char *ku_dir_cache(char *result, size_t size)
{
    char cache[KU_MAXPATHLEN];
    const char *xdg = getenv("XDG_CACHE_HOME");

    if (!result || size == 0)
        return result;
    cache[0] = '\0';
    if (xdg && *xdg) {
        dir_cat(cache, xdg);
    } else {
        if (dir_home_lookup(cache) != 0)
            ku_dir_temp(cache, sizeof(cache));
        dir_join(cache, ".cache");
    }
    dir_strip_one(cache);
    dir_join(cache, "Korvid");
    ku_strlcpy(result, cache, size, "ku_dir_cache");
    return result;
}

/*
 * Join wanted to candidate into root_path.  0 when the candidate and the
 * joined path exist; -1 otherwise (a join too long is reported and passed
 * over).
 */
static int root_try(const char *cand, const char *wanted)
{
    size_t clen = strlen(cand), wlen = wanted ? strlen(wanted) : 0, jlen;
    int skip_lead = 0, insert = 0;

    if (wlen > DIR_WANTED_MAX) {
        ku_log("Warning: path is way too long (%zu characters > %d)\n", wlen, DIR_WANTED_MAX);
        return -1;
    }
    if (!ku_file_exists(cand, NULL))
        return -1;
    if (wlen > 0) {
        if (clen > 0 && cand[clen - 1] == '/')
            skip_lead = wanted[0] == '/';
        else
            insert = wanted[0] != '/';
    }
    jlen = clen + (size_t)insert + wlen - (size_t)skip_lead;
    if (jlen >= KU_MAXPATHLEN) {
        ku_log("Warning: path is way too long (%zu characters > %d)\n", jlen, KU_MAXPATHLEN - 1);
        return -1;
    }
    memcpy(root_path, cand, clen);
    if (insert)
        root_path[clen] = '/';
    if (wlen > 0)
        memcpy(root_path + clen + insert, wanted + skip_lead, wlen - (size_t)skip_lead);
    root_path[jlen] = '\0';
    if (wlen > 0 && !ku_file_exists(root_path, NULL))
        return -1;
    return 0;
}

/* The directory above the one holding the running program, or -1. */
static int root_from_program(char *out)
{
    char exe[KU_MAXPATHLEN], real[KU_MAXPATHLEN];
    char *d1, *d2;
    int n = ku_executable_path(exe, sizeof(exe), NULL);

    if (n <= 0 || (size_t)n >= sizeof(exe) || !ku_file_realpath(exe, real))
        return -1;
    d1 = ku_path_dirname(real);
    d2 = ku_path_dirname(d1);
    out[0] = '\0';
    dir_cat(out, d2);
    ku_free(d1, "ku_path_dirname");
    ku_free(d2, "ku_path_dirname");
    return 0;
}

const char *ku_korvid_root(const char *wanted, int quiet)
{
    struct ku_vls tried = KU_VLS_INIT_ZERO;
    char prog[KU_MAXPATHLEN];
    const char *env = getenv("KORVID_ROOT");
    const char *found = NULL;

    if (DIR_TRACE)
        ku_log("ku_korvid_root: searching for [%s]\n", wanted ? wanted : "");

    if (env) {
        const char *cand = *env ? env : ".";

        ku_vls_printf(&tried, "\tKORVID_ROOT environment variable [%s]\n", cand);
        if (root_try(cand, wanted) == 0) {
            found = root_path;
            if (DIR_TRACE)
                ku_log("Found: KORVID_ROOT environment variable [%s]\n", found);
        }
    } else {
        ku_vls_strcat(&tried, "\tKORVID_ROOT environment variable\n");
    }

    if (!found) {
        if (root_from_program(prog) == 0) {
            ku_vls_printf(&tried, "\trun-time path identification [%s]\n", prog);
            if (root_try(prog, wanted) == 0) {
                found = root_path;
                if (DIR_TRACE)
                    ku_log("Found: Run-time path identification [%s]\n", found);
            }
        } else {
            ku_vls_strcat(&tried, "\trun-time path identification [UNKNOWN]\n");
        }
    }

    if (!found) {
        ku_vls_printf(&tried, "\tKORVID_ROOT compile-time path [%s]\n", KORVID_INSTALL_ROOT);
        if (root_try(KORVID_INSTALL_ROOT, wanted) == 0) {
            found = root_path;
            if (DIR_TRACE)
                ku_log("Found: KORVID_ROOT compile-time path [%s]\n", found);
        }
    }

    if (!found) {
        ku_vls_strcat(&tried, "\tcurrent directory\n");
        if (root_try(".", wanted) == 0) {
            found = root_path;
            if (DIR_TRACE)
                ku_log("Found: current directory [%s]\n", found);
        }
    }

    if (!found && !quiet) {
        ku_log("Unable to locate where Korvid %s is installed while searching:\n%s\n"
               "This version of Korvid was compiled to be installed at:\n\t%s\n\n",
               KORVID_VERSION_TEXT, ku_vls_addr(&tried), KORVID_INSTALL_ROOT);
        if (wanted && *wanted)
            ku_log("Unable to find '%s' within the Korvid software installation.\n"
                   "This copy of Korvid may not be properly installed.\n\n",
                   wanted);
        else
            ku_log("Unable to find the Korvid software installation.\n"
                   "This copy of Korvid may not be properly installed.\n\n");
    }
    ku_vls_free(&tried);
    return found;
}

/* Append the installation root joined with sub (nothing when not found). */
static void dir_root_part(char *out, const char *sub)
{
    const char *root = ku_korvid_root(sub, 1);
    char copy[KU_MAXPATHLEN];

    copy[0] = '\0';
    if (root)
        dir_cat(copy, root);
    dir_join(out, copy);
}

char *ku_vdir(char *result, size_t size, va_list args)
{
    char part[KU_MAXPATHLEN];
    const char *arg;

    dir_path[0] = '\0';
    while ((arg = va_arg(args, const char *)) != KU_DIR_END) {
        uintptr_t code = (uintptr_t)arg;

        part[0] = '\0';
        switch (code) {
        case 1: dir_join(dir_path, ku_getcwd(part, sizeof(part))); break;
        case 2: dir_join(dir_path, ku_getcwd_initial(part, sizeof(part))); break;
        case 3: dir_root_part(dir_path, "bin"); break;
        case 4: dir_root_part(dir_path, "lib"); break;
        case 5: dir_root_part(dir_path, "libexec"); break;
        case 6: dir_root_part(dir_path, "include"); break;
        case 7: dir_root_part(dir_path, "share"); break;
        case 8: dir_root_part(dir_path, "share/doc"); break;
        case 9: dir_root_part(dir_path, "share/man"); break;
        case 10: dir_join(dir_path, ku_dir_temp(part, sizeof(part))); break;
        case 11: dir_join(dir_path, ku_dir_home(part, sizeof(part))); break;
        case 12: dir_join(dir_path, ku_dir_cache(part, sizeof(part))); break;
        case 13:
            ku_dir_home(part, sizeof(part));
            dir_join(part, ".config");
            dir_join(dir_path, part);
            break;
        case 14: break; /* executables have no suffix here */
        case 15: dir_cat(dir_path, ".so"); break;
        default: dir_join(dir_path, arg); break;
        }
    }
    if (result && size != 0 && dir_path[0]) {
        ku_strlcpy(result, dir_path, size, "ku_dir");
        return result;
    }
    return dir_path;
}

char *ku_dir(char *result, size_t size, ...)
{
    va_list args;
    char *r;

    va_start(args, size);
    r = ku_vdir(result, size, args);
    va_end(args);
    return r;
}
