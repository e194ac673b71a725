/*
 * db_open.cpp: opening, version detection, creation, sharing and closing
 * of database instances.
 *
 * Invariant: dbi_uses changes only under VIRER_SEM_USES; a read-only open
 * of an unchanged file already open read-only shares that record through
 * the mapping's application pointer, which is cleared before the record
 * is freed.  Each live record holds one use of the region colour table.
 */
#include <errno.h>
#include <mutex>
#include <string.h>

#include "ku/bomb.h"
#include "ku/file.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/mapped_file.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db4.h"
#include "virer/db_io.h"
#include "virer/anim.h"
#include "virer/debug.h"
#include "virer/dirbuild.h"
#include "virer/mater.h"
#include "virer/resource.h"
#include "db_dir_index.h"
#include "db_pool.h"
#include "db_stream.h"

// Opens database files and manages the lifetime of their db_i records. db_open either shares the
// record attached to an existing mapping or builds one, fills it through db_init_record and then
// reads the header through db_version. db_create writes a header, closes the file and goes back
// through db_open. Uses are counted in dbi_uses: db_clone and a shared open add one, db_close
// takes one away, and the close that brings it to zero tears the record down. A separate count of
// live records moves in step with holds on the process-wide colour table.
#define DB_DEBUG (rt_debug & RT_DEBUG_DB)

static int db_live_records = 0;

/* Guards the count of live records and their uses of the colour table:
 * databases open and close on any thread. */
static std::mutex db_records_mutex;

int db_open_count(void)
{
    db_records_mutex.lock();
    int n = db_live_records;
    db_records_mutex.unlock();
    return n;
}

// Must be matched by the release and decrement in db_close. Hold and count change under one lock,
// so db_open_count does not see one without the other being under way.
void db_note_opened(void)
{
    db_records_mutex.lock();
    db_live_records++;
    rt_color_table_hold();
    db_records_mutex.unlock();
}

/* Registers once, whichever threads open databases first. */
static void db_register_semaphores(void)
{
    static std::mutex once;
    once.lock();
    // Zero means not yet registered; testing it inside the lock keeps two first-time openers from
    // both registering.
    if (!VIRER_SEM_USES)
        VIRER_SEM_USES = ku_semaphore_register("VIRER_SEM_USES");
    rt_register_engine_semaphores();
    once.unlock();
}

/* Fields every opened record shares (steps after the file is open). */
static void db_init_record(struct db_i *dbip, const char *name)
{
    for (int i = 0; i < RT_DBNHASH; i++)
        dbip->dbi_dirhash[i] = NULL;
    dbip->dbi_title = NULL;
    dbip->dbi_local2mm = dbip->dbi_mm2local = 1.0;
    dbip->dbi_uses = 1;
    // Three slots hold two search directories, "." and the directory of the file, plus a null that
    // ends the list. db_close stops at that null when freeing the strings.
    dbip->dbi_filepath = (char **)ku_calloc(3, sizeof(char *), "dbi_filepath[3]");
    dbip->dbi_filepath[0] = ku_strdup(".", "dbi_filepath[0]");
    dbip->dbi_filepath[1] = ku_path_dirname(name);
    dbip->dbi_filepath[2] = NULL;
    dbip->dbi_filename = ku_strdup(name, "dbi_filename");
    ku_ptbl_init(&dbip->dbi_clients, 128, "dbi_clients[]");
    // Set before db_version is called, because that function checks the magic and would reject the
    // record without it.
    dbip->dbi_magic = RT_DBI_MAGIC;
    db_note_opened();
}

// Zeroing matters to later code: db_close tests pointers such as dbi_mf and dbi_title for null to
// decide what to release.
static struct db_i *db_new_record(void)
{
    struct db_i *dbip = (struct db_i *)ku_malloc(sizeof(struct db_i), "struct db_i");
    memset((void *)dbip, 0, sizeof(*dbip));
    return dbip;
}

// Exactly "r" opens read-only through a mapping; any other mode, null included, opens for reading
// and writing without one. Returns NULL if the name is null or the file cannot be opened. An
// unrecognized header does not fail the open, so callers must look at dbi_version.
struct db_i *db_open(const char *name, const char *mode)
{
    db_register_semaphores();
    if (!name)
        return NULL;
    if (DB_DEBUG)
        ku_log("db_open(%s, %s)\n", name, mode ? mode : "(null)");

    struct db_i *dbip;
    if (mode && strcmp(mode, "r") == 0) {
        struct ku_mapped_file *mfp = ku_open_mapped_file(name, "db_i");
        if (!mfp) {
            if (DB_DEBUG)
                ku_log("db_open(%s) FAILED, unable to open as a mapped file\n", name);
            return NULL;
        }
        if (mfp->apbuf) {
            dbip = (struct db_i *)mfp->apbuf;
            RT_CK_DBI(dbip);
            ku_semaphore_acquire((unsigned)VIRER_SEM_USES);
            dbip->dbi_uses++;
            ku_semaphore_release((unsigned)VIRER_SEM_USES);
            // The shared record already holds its own open of the mapping, which db_close gives up
            // once, so the extra one made by this call is closed right away.
            ku_close_mapped_file(mfp);
            if (DB_DEBUG)
                ku_log("db_open(%s) dbip=%p: reused previously mapped file\n", name, (void *)dbip);
            return dbip;
        }
        dbip = db_new_record();
        dbip->dbi_mf = mfp;
        dbip->dbi_eof = (int64_t)mfp->buflen;
        dbip->dbi_image = (const uint8_t *)mfp->buf;
        // Attaching the record to the mapping is what lets a later "r" open find it. The failure
        // path below has to clear the pointer before freeing the record, or that later open would
        // follow it into freed memory.
        mfp->apbuf = dbip;
        dbip->dbi_fp = fopen(name, "rb");
        if (!dbip->dbi_fp) {
            if (DB_DEBUG)
                ku_log("db_open(%s) FAILED, unable to open file for reading\n", name);
            mfp->apbuf = NULL;
            ku_close_mapped_file(mfp);
            ku_free(dbip, "struct db_i");
            return NULL;
        }
        dbip->dbi_read_only = 1;
    } else {
        dbip = db_new_record();
        dbip->dbi_eof = RT_DIR_PHONY_ADDR;
        dbip->dbi_fp = fopen(name, "r+b");
        if (!dbip->dbi_fp) {
            if (DB_DEBUG)
                ku_log("db_open(%s) FAILED, unable to open file for reading/writing\n", name);
            ku_free(dbip, "struct db_i");
            return NULL;
        }
        dbip->dbi_read_only = 0;
    }
    db_init_record(dbip, name);

    dbip->dbi_version = 0;
    dbip->dbi_version = db_version(dbip);
    if (dbip->dbi_version > 0 && dbip->dbi_version < 5 && db_v4_flipped(dbip)) {
        // The negative sign records flipped byte order: a flipped version 4 file holds -4, while
        // db_version still reports 4. Code that cares about byte order must read the field itself.
        dbip->dbi_version = -dbip->dbi_version;
        dbip->dbi_read_only = 1;
        ku_log("WARNING: Binary-incompatible v4 geometry database detected.\n");
        ku_log(" Endianness flipped.  Converting to READ ONLY.\n");
    }
    if (DB_DEBUG)
        ku_log("db_open(%s) dbip=%p version=%d\n", name, (void *)dbip, dbip->dbi_version);
    return dbip;
}

// Answers from dbi_version when it is non-zero, otherwise from the file's first 8 bytes. It does
// not store what it finds; db_open does that. A null record, a missing stream, a short file or an
// unknown header gives DB_VERSION_UNKNOWN.
int db_version(struct db_i *dbip)
{
    if (!dbip)
        return DB_VERSION_UNKNOWN;
    RT_CK_DBI(dbip);
    if (dbip->dbi_version != 0)
        return dbip->dbi_version < 0 ? -dbip->dbi_version : dbip->dbi_version;
    if (!dbip->dbi_fp)
        return DB_VERSION_UNKNOWN;
    unsigned char hdr[8];
    // The positioned read bypasses the stdio position, so the seek that follows leaves the stream
    // just past the 8 header bytes whether or not the read succeeded.
    int64_t got = db_stream_pread(dbip->dbi_fp, hdr, sizeof(hdr), 0);
    (void)fseek(dbip->dbi_fp, 8L, SEEK_SET);
    if (got != (int64_t)sizeof(hdr)) {
        ku_log("ERROR: file (%s) too short to be a Korvid database\n", /* fixed text */
               dbip->dbi_filename ? dbip->dbi_filename : "unknown");
        return DB_VERSION_UNKNOWN;
    }
    if (db5_header_is_valid(hdr))
        return 5;
    if (hdr[0] == 'I')
        return 4;
    return DB_VERSION_UNKNOWN;
}

// Opening with "w+b" empties an existing file of that name. A version other than 4 gets a version
// 5 header, after a warning if it is not 5 either. The record returned is open for writing and its
// directory is built.
struct db_i *db_create(const char *name, int version)
{
    if (!name)
        return NULL;
    if (DB_DEBUG)
        ku_log("db_create(%s, %d)\n", name, version);
    if (version != 5 && version != 4)
        ku_log("WARNING: db_create() was provided an unrecognized version number: %d\n", version);
    FILE *fp = fopen(name, "w+b");
    if (!fp) {
        ku_log("%s: %s\n", name, strerror(errno));
        return NULL;
    }
    int ok = (version == 4 ? db_fwrite_ident(fp, DB_DEFAULT_TITLE, 1.0)
                           : db5_fwrite_ident(fp, DB_DEFAULT_TITLE, 1.0)) == 0;
    // Buffered bytes may reach the file only at fclose, so a full disk can show up here after the
    // header write seemed to succeed.
    if (fclose(fp) != 0)
        ok = 0;
    if (!ok) {
        ku_log("db_create(%s): unable to write the database header\n", name);
        return NULL;
    }
    struct db_i *dbip = db_open(name, "rw");
    if (!dbip)
        return NULL;
    if (db_dirbuild(dbip) < 0) {
        db_close(dbip);
        return NULL;
    }
    return dbip;
}

// Returns the same pointer, not a copy, so each clone needs its own db_close or db_close_client. A
// non-null client is listed once, however often it clones.
struct db_i *db_clone(struct db_i *dbip, void *client)
{
    RT_CK_DBI(dbip);
    ku_semaphore_acquire((unsigned)VIRER_SEM_USES);
    dbip->dbi_uses++;
    ku_semaphore_release((unsigned)VIRER_SEM_USES);
    if (client)
        ku_ptbl_ins_unique(&dbip->dbi_clients, client);
    return dbip;
}

/* Return every directory entry of dbip to the pool. */
static void db_free_directory(struct db_i *dbip)
{
    for (int i = 0; i < RT_DBNHASH; i++) {
        struct directory *dp = dbip->dbi_dirhash[i];
        while (dp) {
            RT_CK_DIR(dp);
            // Saved first, because d_next is about to link the entry into the pool's free list.
            struct directory *next = dp->d_next;
            if (dp->d_namep && dp->d_namep != dp->d_inline_name)
                ku_free(dp->d_namep, "d_namep");
            dp->d_namep = NULL;
            // The union holds an owned heap pointer only while RT_DIR_INMEM is set; otherwise it
            // is a file address and must not be freed.
            if ((dp->d_flags & RT_DIR_INMEM) && dp->d_un.ptr)
                ku_free(dp->d_un.ptr, "db_close d_un.ptr");
            dp->d_un.ptr = NULL;
            dp->d_flags = 0;
            db_pool_lock();
            dp->d_next = rt_uniresource.re_directory_hd;
            rt_uniresource.re_directory_hd = dp;
            db_pool_unlock();
            dp = next;
        }
        dbip->dbi_dirhash[i] = NULL;
    }
    db_dir_index_free(dbip);
}

// Accepts null. While other uses remain it only lowers the count; with the last one the record is
// freed and the pointer is dead.
void db_close(struct db_i *dbip)
{
    if (!dbip)
        return;
    RT_CK_DBI(dbip);
    if (DB_DEBUG)
        ku_log("db_close(%s) %p uses=%d\n", dbip->dbi_filename ? dbip->dbi_filename : "(null)",
               (void *)dbip, dbip->dbi_uses);
    ku_semaphore_acquire((unsigned)VIRER_SEM_USES);
    int left = --dbip->dbi_uses;
    ku_semaphore_release((unsigned)VIRER_SEM_USES);
    if (left > 0)
        return;

    if (dbip->dbi_mf) {
        // Detached before the mapping is closed, so that a mapping that stays cached does not lead
        // a later open to this dying record.
        dbip->dbi_mf->apbuf = NULL;
        ku_close_mapped_file(dbip->dbi_mf);
        ku_free_mapped_files(0);
        dbip->dbi_mf = NULL;
    }
    if (dbip->dbi_fp) {
        ku_semaphore_acquire((unsigned)KU_SEM_SYSCALL);
        fflush(dbip->dbi_fp);
        fclose(dbip->dbi_fp);
        ku_semaphore_release((unsigned)KU_SEM_SYSCALL);
        dbip->dbi_fp = NULL;
    }
    if (dbip->dbi_title)
        ku_free(dbip->dbi_title, "dbi_title");
    if (dbip->dbi_filename)
        ku_free(dbip->dbi_filename, "dbi_filename");
    dbip->dbi_title = dbip->dbi_filename = NULL;
    db_free_anim(dbip);

    /* The colour table is process-wide: only the last database frees it. */
    db_records_mutex.lock();
    // Release and decrement mirror db_note_opened under the same lock, so closes and opens on
    // other threads cannot interleave between them.
    rt_color_table_release();
    db_live_records--;
    db_records_mutex.unlock();

    rt_memmap_release(&dbip->dbi_freemap);
    rt_memspare_purge();
    dbip->dbi_image = NULL;
    if (dbip->dbi_clients.l.magic == KU_PTBL_MAGIC)
        ku_ptbl_free(&dbip->dbi_clients);
    // Entries go back to the process-wide pool rather than to the heap, ready for other databases.
    // This must precede freeing the record, which holds the chain heads.
    db_free_directory(dbip);
    if (dbip->dbi_filepath) {
        for (int i = 0; dbip->dbi_filepath[i]; i++)
            ku_free(dbip->dbi_filepath[i], "dbi_filepath[i]");
        ku_free(dbip->dbi_filepath, "dbi_filepath[3]");
    }
    // Stamped just before the free so that a stale pointer has a chance of failing the magic check
    // while the memory is not yet reused.
    dbip->dbi_magic = RT_DBI_MAGIC_FREED;
    ku_free(dbip, "struct db_i");
}

// The client is removed before db_close, since that call may free the record along with its client
// table.
void db_close_client(struct db_i *dbip, void *client)
{
    if (!dbip)
        return;
    RT_CK_DBI(dbip);
    if (client)
        ku_ptbl_rm(&dbip->dbi_clients, client);
    db_close(dbip);
}
