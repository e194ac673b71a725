/*
 * db_lookup.cpp: the directory of named objects: the name hash, lookup,
 * adding with renaming of duplicates, renaming, deleting, the entry pool
 * taken from rt_uniresource and the recount of references.
 *
 * Invariant: every entry of a database is on exactly the hash chain of
 * its current name, and the name index beside the chains (db_dir_index)
 * finds what a walk of that chain would; an entry off every chain is on
 * the pool's free list.
 */
#include <string.h>

#include <mutex>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "virer/comb.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/fullpath.h"
#include "virer/functab.h"
#include "virer/primitives/dsp.h"
#include "virer/primitives/extrude.h"
#include "virer/primitives/revolve.h"
#include "virer/resource.h"
#include "db_dir_index.h"
#include "db_pool.h"

// Keeps a database's named objects on the hash chains of dbi_dirhash, using entries drawn from a
// process-wide pool. An add goes through db_diradd, which vets the name and renames a duplicate,
// and then db_enter_entry, which takes a pool entry, names it and links it. Deleting and renaming
// both begin with db_unlink_entry, which finds the chain from the entry's current name, so the
// name may be released only afterwards. Chain and name index are changed together in these steps.
// db_update_nref walks the same chains to rebuild d_nref, handing bodies and combinations to
// type-specific counters or to the two hooks below.
db_nref_body_hook_t db_nref_body_hook = NULL;
db_nref_comb_hook_t db_nref_comb_hook = rt_comb_nref_leaves;

// Weights each byte by its 1-based position, so that anagrams tend to land on different chains:
// "ab" sums to 1*97 + 2*98 = 293, "ba" to 1*98 + 2*97 = 292. The mask then cuts the sum down to a
// chain index. A null name hashes to 0.
int db_dirhash(const char *name)
{
    if (!name)
        return 0;
    // Read as unsigned, bytes above 127 add the same amount whether or not the platform's char is
    // signed.
    const unsigned char *s = (const unsigned char *)name;
    uint64_t sum = 0;
    for (uint64_t i = 1; *s; s++, i++)
        sum += i * (uint64_t)*s;
    return (int)(sum & RT_DBHASHMASK);
}

// Returns NULL for a null or empty name, a null database or a name not found. Messages about a bad
// or missing name appear when noisy is set or database debugging is on; a hit is logged under
// debugging alone.
struct directory *db_lookup(const struct db_i *dbip, const char *name, int noisy)
{
    int debug = (rt_debug & RT_DEBUG_DB) != 0;
    if (!name || name[0] == '\0') {
        if (noisy || debug)
            ku_log("db_lookup received NULL or empty name\n");
        return NULL;
    }
    if (!dbip)
        return NULL;
    RT_CK_DBI(dbip);

    /* A path "a/b" names its last entry. */
    if (strchr(name, '/')) {
        struct db_full_path path;
        struct directory *dp = NULL;
        if (db_string_to_path(&path, dbip, name) == 0 && path.fp_len > 0)
            dp = path.fp_names[path.fp_len - 1];
        // Runs after a failed parse as well, since both outcomes share this exit. The entry found
        // belongs to the directory, so dp outlives the path.
        db_free_full_path(&path);
        return dp;
    }
    // With the index active a miss there is final and the chain is not walked, so an entry linked
    // without db_dir_index_insert would not be found.
    if (db_dir_index_active(dbip)) {
        struct directory *dp = db_dir_index_find(dbip, name);
        if (dp) {
            if (debug)
                ku_log("db_lookup(%s) %p\n", name, (void *)dp);
            return dp;
        }
    } else {
        struct directory *dp = dbip->dbi_dirhash[db_dirhash(name)];
        for (; dp; dp = dp->d_next) {
            const char *n = dp->d_namep;
            // Comparing two characters first spares most strcmp calls. The test that n[0] is
            // non-zero comes before n[1] is read, so an empty stored name is not read past its
            // terminator.
            if (n[0] == name[0] && n[0] && n[1] == name[1] && strcmp(n, name) == 0) {
                if (debug)
                    ku_log("db_lookup(%s) %p\n", name, (void *)dp);
                return dp;
            }
        }
    }
    if (noisy || debug)
        ku_log("db_lookup(%s) failed: %s does not exist\n", name, name);
    return NULL;
}

/* Rewrite the name in vls to the first free "X_name"; 0, or -1 when all
 * 26 exist (logged). */
static int db_rename_duplicate(const struct db_i *dbip, struct ku_vls *vls)
{
    // A free name is left as it is. For a taken "box" the loop tries "A_box", then "B_box", and so
    // on to "Z_box".
    if (!db_lookup(dbip, ku_vls_addr(vls), 0))
        return 0;
    struct ku_vls cand = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&cand, "A_");
    ku_vls_vlscat(&cand, vls);
    // The pointer stays valid through the loop because only the first character is overwritten,
    // which never resizes the string.
    char *c = ku_vls_addr(&cand);
    for (int i = 0; i < 26; i++) {
        c[0] = (char)('A' + i);
        if (!db_lookup(dbip, c, 0)) {
            ku_log("db_dircheck: Duplicate of '%s', given temporary name '%s'\n", ku_vls_addr(vls),
                   c);
            ku_vls_strcpy(vls, c);
            ku_vls_free(&cand);
            return 0;
        }
    }
    ku_log("db_dircheck: Duplicate of name '%s', ignored\n", c);
    ku_vls_free(&cand);
    return -1;
}

// May rewrite the caller's name, so use vls and not the original text afterwards. The chain head
// stored in headp is hashed from the final name. On -1 headp is not written.
int db_dircheck(struct db_i *dbip, struct ku_vls *vls, int noisy, struct directory ***headp)
{
    (void)noisy;
    RT_CK_DBI(dbip);
    if (db_rename_duplicate(dbip, vls) < 0)
        return -1;
    if (headp)
        *headp = &dbip->dbi_dirhash[db_dirhash(ku_vls_addr(vls))];
    return 0;
}

// A plain std::mutex is not recursive: a thread that holds the pool lock must not call
// db_take_entry or db_give_back_entry, which lock it again.
static std::mutex db_pool_mutex;

void db_pool_lock(void)
{
    db_pool_mutex.lock();
}

void db_pool_unlock(void)
{
    db_pool_mutex.unlock();
}

/* A pool entry with its counts, list and name cleared. */
static struct directory *db_take_entry(void)
{
    struct resource *resp = &rt_uniresource;
    db_pool_lock();
    // The refill happens under the same lock as the take, so two threads that find the list empty
    // cannot both refill it or pop the same entry.
    if (!resp->re_directory_hd)
        db_alloc_directory_block(resp);
    struct directory *dp = resp->re_directory_hd;
    RT_CK_DIR(dp);
    resp->re_directory_hd = dp->d_next;
    db_pool_unlock();
    // Once off the free list the entry belongs to this caller, so it is reset outside the lock. A
    // recycled entry still carries values from its last use, such as d_nref and d_major, which is
    // why these are cleared here.
    dp->d_next = NULL;
    dp->d_namep = NULL;
    dp->d_anim = NULL;
    dp->d_uses = 0;
    dp->d_nref = 0;
    dp->d_flags = 0;
    dp->d_major = dp->d_minor = 0;
    dp->d_un.d_addr = RT_DIR_PHONY_ADDR;
    dp->d_len = 0;
    ku_list_init(&dp->d_use_hd);
    return dp;
}

// The caller must have unlinked the entry and released a heap name first: d_next is reused for the
// free list, and d_namep is simply dropped.
static void db_give_back_entry(struct directory *dp)
{
    dp->d_namep = NULL;
    db_pool_lock();
    dp->d_next = rt_uniresource.re_directory_hd;
    rt_uniresource.re_directory_hd = dp;
    db_pool_unlock();
}

static void db_set_name(struct directory *dp, const char *name)
{
    size_t n = strlen(name);
    // Strictly less leaves room for the terminator: the n + 1 bytes copied come to at most
    // RT_DIR_INLINE_NAME. Longer names go to the heap, and db_free_name tells the two apart by
    // comparing d_namep with the inline buffer.
    if (n < RT_DIR_INLINE_NAME) {
        memcpy(dp->d_inline_name, name, n + 1);
        dp->d_namep = dp->d_inline_name;
    } else {
        dp->d_namep = ku_strdup(name, "d_namep");
    }
}

static void db_free_name(struct directory *dp)
{
    if (dp->d_namep && dp->d_namep != dp->d_inline_name)
        ku_free(dp->d_namep, "d_namep");
    dp->d_namep = NULL;
}

// Makes no check for duplicates or empty names; db_diradd does that before calling. The entry goes
// to the head of its chain, and its name must be set before the index insert.
struct directory *db_enter_entry(struct db_i *dbip, const char *name)
{
    struct directory *dp = db_take_entry();
    db_set_name(dp, name);
    struct directory **headp = &dbip->dbi_dirhash[db_dirhash(name)];
    dp->d_next = *headp;
    *headp = dp;
    db_dir_index_insert(dbip, dp);
    return dp;
}

// Returns the new entry, or NULL when the name is refused or all its substitutes are taken. The
// stored name can differ from the one passed in, so callers should read d_namep from the result.
struct directory *db_diradd(struct db_i *dbip, const char *name, int64_t laddr, uint64_t len,
                            int flags, const void *minor_type)
{
    RT_CK_DBI(dbip);
    if (rt_debug & RT_DEBUG_DB)
        ku_log("db_diradd(dbip=%p, name='%s', addr=%jd, len=%zu, flags=0x%x, ptr=%p)\n",
               (void *)dbip, name ? name : "(null)", (intmax_t)laddr, (size_t)len, flags,
               minor_type);
    if (!name || name[0] == '\0') {
        ku_log("db_diradd() object with empty name is illegal, ignored\n");
        return NULL;
    }
    int v4 = db_version(dbip) < 5;
    if (v4) {
        const char *slash = strchr(name, '/');
        // Version 4 names are cut to 16 characters, so only a slash at index 0 to 15 would survive
        // into the stored name. One at index 16 or later is cut off and does not cause a refusal.
        if (slash && slash - name < 16) {
            ku_log("db_diradd() object named '%s' is illegal, ignored\n", name);
            return NULL;
        }
    } else if (!minor_type) {
        ku_log(
            "WARNING: db_diradd() called with a null minor type pointer for object %s\nIgnoring %s\n",
            name, name);
        return NULL;
    }

    struct ku_vls local = KU_VLS_INIT_ZERO;
    if (v4)
        ku_vls_strncpy(&local, name, 16);
    else
        ku_vls_strcpy(&local, name);
    if (db_rename_duplicate(dbip, &local) < 0) {
        ku_vls_free(&local);
        return NULL;
    }
    if (v4)
        ku_vls_trunc(&local, 16);

    struct directory *dp = db_enter_entry(dbip, ku_vls_addr(&local));
    ku_vls_free(&local);
    dp->d_un.d_addr = laddr;
    // d_un has just been given a file address. Were RT_DIR_INMEM left set, db_dirdelete and
    // db_close would take that value for a heap pointer and free it.
    dp->d_flags = flags & ~RT_DIR_INMEM;
    dp->d_len = len;
    if (v4) {
        dp->d_major = dp->d_minor = 0;
    } else {
        dp->d_major = 1;
        // Only the first byte behind minor_type is read. The null check above covers this branch,
        // while version 4 callers may pass null.
        dp->d_minor = *(const unsigned char *)minor_type;
    }
    return dp;
}

/* Unlink dp from its chain; 0, or -1 when it is not there. */
static int db_unlink_entry(struct db_i *dbip, struct directory *dp)
{
    // Walks by the address of the link rather than by entry, so that the head and later entries
    // are unlinked by the same assignment. The chain comes from d_namep, which must still be the
    // name the entry was linked under.
    struct directory **pp = &dbip->dbi_dirhash[db_dirhash(dp->d_namep)];
    for (; *pp; pp = &(*pp)->d_next) {
        if (*pp == dp) {
            *pp = dp->d_next;
            dp->d_next = NULL;
            db_dir_index_remove(dbip, dp);
            return 0;
        }
    }
    return -1;
}

// Unlinking comes first: an entry that is not on its chain gives -1 with nothing freed. After
// success dp is back in the pool and may be handed out under another name, so pointers to it must
// be dropped.
int db_dirdelete(struct db_i *dbip, struct directory *dp)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (db_unlink_entry(dbip, dp) < 0)
        return -1;
    if ((dp->d_flags & RT_DIR_INMEM) && dp->d_un.ptr) {
        ku_free(dp->d_un.ptr, "db_dirdelete() inmem ptr");
        dp->d_un.ptr = NULL;
    }
    db_free_name(dp);
    dp->d_flags = 0;
    db_give_back_entry(dp);
    return 0;
}

// The entry keeps its address, flags and data, so pointers to it stay good; only the name, chain
// and index place change. On -1 the entry is untouched.
int db_rename(struct db_i *dbip, struct directory *dp, const char *newname)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (!newname || db_unlink_entry(dbip, dp) < 0)
        return -1;
    db_free_name(dp);
    db_set_name(dp, newname);
    struct directory **headp = &dbip->dbi_dirhash[db_dirhash(newname)];
    dp->d_next = *headp;
    *headp = dp;
    db_dir_index_insert(dbip, dp);
    return 0;
}

// Returns 1 at the first chain with a head and 0 when all are empty.
int db_is_directory_non_empty(const struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    for (int i = 0; i < RT_DBNHASH; i++)
        if (dbip->dbi_dirhash[i])
            return 1;
    return 0;
}

// A reference to a name that does not exist is passed over silently, as the lookup is not noisy.
void db_nref_count(struct db_i *dbip, const char *name)
{
    struct directory *dp = db_lookup(dbip, name, 0);
    if (dp)
        dp->d_nref++;
}

/* The references the body of primitive dp holds: the shapes that name
 * other objects (a data object, a sketch) count them themselves. */
static void db_count_body_refs(struct db_i *dbip, struct directory *dp, struct resource *resp)
{
    switch (dp->d_minor) {
    case ID_DSP: dsp_count_nref(dbip, dp); break;
    case ID_EXTRUDE: rt_extrude_nref(dbip, dp, resp); break;
    case ID_REVOLVE: rt_revolve_nref(dbip, dp, resp); break;
    default:
        if (db_nref_body_hook)
            db_nref_body_hook(dbip, dp, resp);
        break;
    }
}

// Rebuilds the counts from scratch, so repeated calls do not add up. A null resp is accepted here
// and passed on to the counters.
void db_update_nref(struct db_i *dbip, struct resource *resp)
{
    RT_CK_DBI(dbip);
    if (resp)
        RT_CK_RESOURCE(resp);
    // Zeroing needs a pass of its own: counting one entry can raise d_nref on any chain, and a
    // combined pass would wipe counts already made on chains it had yet to reach.
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next)
            dp->d_nref = 0;
    for (int i = 0; i < RT_DBNHASH; i++) {
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next) {
            RT_CK_DIR(dp);
            // Entries added for a version 4 database have d_major 0 and so skip body counting.
            if (dp->d_major == 1 && !(dp->d_flags & RT_DIR_COMB))
                db_count_body_refs(dbip, dp, resp);
            if ((dp->d_flags & RT_DIR_COMB) && db_nref_comb_hook) {
                if (db_nref_comb_hook(dbip, dp, resp) == DB_NREF_NOT_COMB) {
                    ku_log("NOTICE: %s was marked a combination, but isn't one?  Clearing flag\n",
                           dp->d_namep);
                    dp->d_flags &= ~RT_DIR_COMB;
                }
            }
        }
    }
}
