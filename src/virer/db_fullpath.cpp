/*
 * db_fullpath.cpp: full paths: growth, copies, release, name search and
 * the conversion between paths and "/a/b/c" text.
 *
 * Invariant: both arrays always have fp_maxlen entries; entries past
 * fp_len are meaningless.  A path never owns its directory entries.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them).
 */
#include <limits.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/fullpath.h"
#include "db_walk_internal.h"

// Handles routes through the database as an array of directory pointers with a parallel array of
// int32_t flags. A path starts with init, a duplicate or a parse, which set the magic number the
// other functions check. These starters overwrite their target without releasing its arrays, so a
// path that already holds arrays must be freed first. Arrays are allocated when the first entry
// arrives, and freeing returns the path to that empty state, ready for new appends.
void db_full_path_init(struct db_full_path *pathp)
{
    if (!pathp)
        return;
    pathp->magic = DB_FULL_PATH_MAGIC;
    pathp->fp_len = 0;
    pathp->fp_maxlen = 0;
    pathp->fp_names = NULL;
    pathp->fp_bool = NULL;
}

// A NULL dp is ignored and leaves the path unchanged, so the length need not grow by one per call.
void db_full_path_append(struct db_full_path *pp, struct directory *dp)
{
    if (!dp)
        return;
    RT_CK_FULL_PATH(pp);
    RT_CK_DIR(dp);
    // Zero capacity needs its own branch because multiplying it by 4 would leave it zero. Growth
    // from here runs 32, 128, 512.
    if (pp->fp_maxlen == 0) {
        pp->fp_maxlen = 32;
        pp->fp_names = (struct directory **)ku_malloc(pp->fp_maxlen * sizeof(struct directory *),
                                                      "db_full_path array");
        pp->fp_bool =
            (int32_t *)ku_calloc(pp->fp_maxlen, sizeof(int32_t), "db_full_path bool array");
    } else if (pp->fp_len >= pp->fp_maxlen) {
        uint64_t old = pp->fp_maxlen;
        pp->fp_maxlen *= 4;
        pp->fp_names = (struct directory **)ku_realloc(pp->fp_names,
                                                       pp->fp_maxlen * sizeof(struct directory *),
                                                       "enlarged db_full_path array");
        pp->fp_bool = (int32_t *)ku_realloc(pp->fp_bool, pp->fp_maxlen * sizeof(int32_t),
                                            "enlarged db_full_path bool array");
        // Realloc leaves the added part uninitialised, so growth from 32 to 128 clears the last 96
        // flags.
        memset(pp->fp_bool + old, 0, (pp->fp_maxlen - old) * sizeof(int32_t));
    }
    pp->fp_names[pp->fp_len] = dp;
    pp->fp_bool[pp->fp_len] = 0;
    pp->fp_len++;
}

// The capacity is room, raised to the source length if smaller: for 5 entries, room 3 gives 5 and
// room 20 gives 20.
void db_dup_full_path_room(struct db_full_path *newp, const struct db_full_path *oldp,
                           uint64_t room)
{
    RT_CK_FULL_PATH(oldp);
    newp->magic = DB_FULL_PATH_MAGIC;
    newp->fp_maxlen = room < oldp->fp_len ? oldp->fp_len : room;
    newp->fp_len = oldp->fp_len;
    // An empty source drops the requested room, and the copy's first append allocates as usual.
    if (oldp->fp_len == 0) {
        newp->fp_maxlen = 0;
        newp->fp_names = NULL;
        newp->fp_bool = NULL;
        return;
    }
    newp->fp_names = (struct directory **)ku_malloc(newp->fp_maxlen * sizeof(struct directory *),
                                                    "db_full_path array (duplicate)");
    newp->fp_bool = (int32_t *)ku_calloc(newp->fp_maxlen, sizeof(int32_t),
                                         "db_full_path bool array (duplicate)");
    memcpy(newp->fp_names, oldp->fp_names, oldp->fp_len * sizeof(struct directory *));
    memcpy(newp->fp_bool, oldp->fp_bool, oldp->fp_len * sizeof(int32_t));
}

void db_dup_full_path(struct db_full_path *newp, const struct db_full_path *oldp)
{
    db_dup_full_path_room(newp, oldp, oldp->fp_maxlen);
}

// Copies entries start to the end: length 4 with start 1 gives 3 entries. A start equal to the
// length is fatal, except 0 on an empty path.
void db_dup_path_tail(struct db_full_path *newp, const struct db_full_path *oldp, int64_t start)
{
    RT_CK_FULL_PATH(oldp);
    if (oldp->fp_len == 0 && start == 0) {
        db_full_path_init(newp);
        return;
    }
    if (start < 0 || (uint64_t)start >= oldp->fp_len)
        ku_bomb("db_dup_path_tail: start offset out of range\n");
    newp->magic = DB_FULL_PATH_MAGIC;
    // No spare slots are kept, so the next append must enlarge the arrays, for example from 3 to
    // 12.
    newp->fp_maxlen = newp->fp_len = oldp->fp_len - (uint64_t)start;
    newp->fp_names = (struct directory **)ku_malloc(newp->fp_len * sizeof(struct directory *),
                                                    "db_full_path array (duplicate)");
    newp->fp_bool =
        (int32_t *)ku_malloc(newp->fp_len * sizeof(int32_t), "db_full_path bool array (duplicate)");
    memcpy(newp->fp_names, oldp->fp_names + start, newp->fp_len * sizeof(struct directory *));
    memcpy(newp->fp_bool, oldp->fp_bool + start, newp->fp_len * sizeof(int32_t));
}

void db_free_full_path(struct db_full_path *pp)
{
    if (!pp)
        return;
    RT_CK_FULL_PATH(pp);
    // Capacity, not length, tells whether arrays exist, since a path shortened to zero entries
    // still owns them.
    if (pp->fp_maxlen > 0) {
        ku_free(pp->fp_names, "db_full_path array");
        ku_free(pp->fp_bool, "db_full_path bool array");
    }
    // With capacity zero and the magic number kept, a second free passes the check and releases
    // nothing.
    pp->fp_maxlen = 0;
    pp->fp_len = 0;
    pp->fp_names = NULL;
    pp->fp_bool = NULL;
}

// Looks from index last back to the first entry, skipping NULL entries. A negative last finds
// nothing.
int db_full_path_search_name(const struct db_full_path *pp, const char *name, int64_t last)
{
    if (!pp || !name)
        return 0;
    RT_CK_FULL_PATH(pp);
    if (last >= (int64_t)pp->fp_len)
        last = (int64_t)pp->fp_len - 1;
    for (int64_t i = last; i >= 0; i--) {
        const struct directory *dp = pp->fp_names[i];
        if (dp && ku_strcmp(dp->d_namep, name) == 0)
            return 1;
    }
    return 0;
}

// The caller must release the returned buffer with ku_free. An empty path gives an empty string.
char *db_path_to_string(const struct db_full_path *pp)
{
    RT_CK_FULL_PATH(pp);
    KU_ASSERT(pp->fp_len < LONG_MAX);

    size_t len = 3;
    // A NULL entry reserves 16 bytes, enough for the 9 of its slash and placeholder.
    for (uint64_t i = 0; i < pp->fp_len; i++)
        len += pp->fp_names[i] ? strlen(pp->fp_names[i]->d_namep) + 1 : 16;
    char *buf = (char *)ku_malloc(len, "pathname string");
    char *cp = buf;
    *cp = '\0';
    for (uint64_t i = 0; i < pp->fp_len; i++) {
        const char *name = pp->fp_names[i] ? pp->fp_names[i]->d_namep : "**NULL**";
        size_t n = strlen(name);
        *cp++ = '/';
        // Copying the terminator too keeps the text ended after each name; the next slash
        // overwrites it.
        memcpy(cp, name, n + 1);
        cp += n;
    }
    return buf;
}

// An unknown name does not stop the parse: its slot becomes NULL and the result is
// DB_PATH_MISSING. The path keeps its full length and arrays, so the caller must free it in that
// case too.
int db_string_to_path(struct db_full_path *pp, const struct db_i *dbip, const char *str)
{
    db_full_path_init(pp);
    if (!str)
        return DB_PATH_PARSED;
    const char *text = str;
    while (*str == '/')
        str++;
    if (!*str)
        return DB_PATH_PARSED;
    RT_CK_DBI(dbip);

    // Trimming and splitting write terminators into the text, so they work on a copy.
    char *copy = ku_strdup(str, "db_string_to_path() duplicate string");
    size_t n = strlen(copy);
    while (n > 0 && copy[n - 1] == '/')
        copy[--n] = '\0';

    // Names number one more than the slashes left after trimming: "/a/b/c/" becomes "a/b/c" and
    // gives 3. A doubled inner slash counts as an empty name, which is looked up too.
    uint64_t nslash = 1;
    for (const char *cp = copy; *cp; cp++)
        if (*cp == '/')
            nslash++;
    pp->fp_maxlen = pp->fp_len = nslash;
    pp->fp_names = (struct directory **)ku_malloc(nslash * sizeof(struct directory *),
                                                  "db_string_to_path path array");
    pp->fp_bool = (int32_t *)ku_calloc(nslash, sizeof(int32_t), "db_string_to_path bool array");

    int ret = DB_PATH_PARSED;
    uint64_t i = 0;
    char *elem = copy;
    for (;;) {
        char *slash = strchr(elem, '/');
        if (slash)
            *slash = '\0';
        struct directory *dp = db_lookup(dbip, elem, 1);
        if (!dp) {
            ku_log("db_string_to_path() of '%s' failed on '%s'\n", text, elem);
            ret = DB_PATH_MISSING;
        }
        pp->fp_names[i++] = dp;
        if (!slash)
            break;
        elem = slash + 1;
    }
    ku_free(copy, "db_string_to_path() duplicate string");
    KU_ASSERT(nslash == pp->fp_len);
    KU_ASSERT(i == nslash);
    return ret;
}
