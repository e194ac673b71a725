/*
 * dirent.cpp: listing the entries of a directory that match a pattern.
 *
 * Invariant: the list handed back holds exactly as many names as the
 * routine returns, followed by a null pointer, even when the directory
 * changes between the counting and the copying pass.
 */
#include "ku/dir.h"

#include "ku/fnmatch.h"
#include "ku/malloc.h"
#include "ku/sort.h"
#include "ku/str.h"
#include "plat_file.h"

static int dirent_match(const char *pattern, const char *name)
{
    return !pattern || !*pattern || ku_fnmatch(pattern, name, 0) == 0;
}

static int dirent_cmp(const void *a, const void *b, void *context)
{
    (void)context;
    return ku_strcmp(*(const char *const *)a, *(const char *const *)b);
}

size_t ku_file_list(const char *dir, const char *pattern, char ***list)
{
    void *d;
    const char *name;
    size_t count = 0, got = 0;
    char **names;

    if (list)
        *list = NULL;
    d = ku_plat_opendir(dir);
    if (!d) {
        if (list)
            *list = (char **)ku_calloc(1, sizeof(char *), "ku_file_list");
        return 0;
    }
    while ((name = ku_plat_readdir(d)) != NULL)
        if (dirent_match(pattern, name))
            count++;
    ku_plat_closedir(d);
    if (!list)
        return count;

    names = (char **)ku_calloc(count + 1, sizeof(char *), "ku_file_list");
    d = ku_plat_opendir(dir);
    while (d && got < count && (name = ku_plat_readdir(d)) != NULL)
        if (dirent_match(pattern, name))
            names[got++] = ku_strdup(name, "ku_file_list");
    ku_plat_closedir(d);
    ku_sort(names, got, sizeof(char *), dirent_cmp, NULL);
    *list = names;
    return got;
}
