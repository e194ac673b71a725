/*
 * db_io.cpp: stored bytes of objects: positioned reads and writes, whole
 * object get and put for both versions, placing version 5 objects whose
 * size changed, releasing storage, and in-memory copies.
 *
 * Invariant: at every moment of a version 5 store, a writer killed there
 * leaves a file that builds with the object wholly old or wholly new under
 * its own name, and every other object untouched.  A store never writes
 * over the copy it replaces; in order (db5_store_file):
 *   1. a free block taken for the copy first gets one free head over the
 *      whole block (the map joins free objects the file holds apart),
 *      then its surplus a free object of its own, then its front a free
 *      head of the copy's length and length width, closing magic first;
 *   2. the copy is written marked free (free code in its HFlags, all else
 *      its own): at the end of the file in one write, into a block all
 *      but its first 8 bytes and then those;
 *   3. flush; 4. the old copy gets a free head (its closing magic is in
 *      place); 5. flush; 6. the copy's HFlags byte gets its own code.
 * Every write is a positioned write the kernel holds in order for later
 * readers, so a killed process needs no flush; the flushes keep steps 2,
 * 4 and 6 in order on the device too when the machine stops, and are made
 * only when an old copy is replaced: a new object has no old bytes to
 * lose, and writers storing many new objects do not wait on the device.
 * Each head that changes the meaning of the file lands whole even when a
 * kill cuts its write: a write is cut only where it crosses a page, and a
 * head either lies in its first 8 bytes, or its further bytes are what
 * the file holds there already, or it crosses no page (else the block is
 * not used).  Every other cut write falls inside a free object or past
 * the end of the file.  The
 * directory build settles what a kill leaves: a cut end is cut off, and a
 * marked copy is free space beside a live object of its name, else the
 * object (db_dirbuild.cpp).  An object entered under a derived name that
 * still carries the name of the one about to move is renamed in the file
 * first, so that the next build gives both the names they have now.
 *
 * A store that fails leaves the file holding the object's old bytes at its
 * old place: while it runs every write first saves the bytes it
 * overwrites, so that a failure puts back the file, its end, the free map
 * and the entry.  Write and flush failures force the database read-only
 * and are returned as negative results.  Bytes read for an entry are
 * checked to be the whole object the build found there.
 */
#include "virer/db_io.h"

#include <errno.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/interrupt.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/pages.h"
#include "ku/sem.h"
#include "ku/vls.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/dirbuild.h"
#include "db_stream.h"

#define DB_DEBUG (rt_debug & RT_DEBUG_DB)

static int db5_settle_duplicates(struct db_i *dbip, const struct directory *dp);

int db_read(const struct db_i *dbip, void *addr, size_t count, int64_t offset)
{
    RT_CK_DBI(dbip);
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db_read(dbip=%p, addr=%p, count=%zu., offset=%jd)\n", (const void *)dbip, addr,
               count, (intmax_t)offset);
    if (count == 0)
        return DB_IO_FAILED;
    if (offset < 0 || (dbip->dbi_eof >= 0 && offset + (int64_t)count > dbip->dbi_eof)) {
        /* text kept byte for byte */
        ku_log("db_read(%s) ERROR offset=%jd, count=%zu, dbi_eof=%jd\n", dbip->dbi_filename,
               (intmax_t)offset, count, (intmax_t)dbip->dbi_eof);
        return DB_IO_FAILED;
    }
    if (dbip->dbi_image) {
        ku_copy_large(addr, dbip->dbi_image + offset, count);
        return DB_IO_OK;
    }
    if (!dbip->dbi_fp)
        return DB_IO_FAILED;
    ku_semaphore_acquire((unsigned)KU_SEM_SYSCALL);
    int64_t got = db_stream_pread(dbip->dbi_fp, addr, count, offset);
    int err = errno;
    ku_semaphore_release((unsigned)KU_SEM_SYSCALL);
    if (got != (int64_t)count) {
        /* text kept byte for byte */
        ku_log("%s: %s\n", dbip->dbi_filename, got < 0 ? strerror(err) : "unexpected end of file");
        /* text kept byte for byte */
        ku_log("db_read(%s):  read error.  Wanted %zu, got %zu bytes\n", dbip->dbi_filename, count,
               (size_t)(got < 0 ? 0 : got));
        return DB_IO_FAILED;
    }
    return DB_IO_OK;
}

/* The write itself, without the read-only test; a failure forces the
 * database read-only.  Used directly only to undo a failed store. */
static int db_write_raw(struct db_i *dbip, const void *addr, size_t count, int64_t offset)
{
    ku_semaphore_acquire((unsigned)KU_SEM_SYSCALL);
    ku_suspend_interrupts();
    int64_t got = db_stream_pwrite(dbip->dbi_fp, addr, count, offset);
    int err = errno;
    ku_restore_interrupts();
    ku_semaphore_release((unsigned)KU_SEM_SYSCALL);
    if (got != (int64_t)count) {
        ku_log("db_write: %s\n", strerror(err)); /* text kept byte for byte */
        /* text kept byte for byte */
        ku_log("db_write(%s):  write error.  Wanted %zu, got %zu bytes.\nFile forced read-only.\n",
               dbip->dbi_filename, count, (size_t)(got < 0 ? 0 : got));
        dbip->dbi_read_only = 1;
        return DB_IO_FAILED;
    }
    return DB_IO_OK;
}

/* ---- undo log of a store ---- */

/* Bytes a write of the running store overwrote. */
struct db_saved {
    int64_t addr;
    size_t len;
    uint8_t *bytes;
};

/* What a store changed.  A store runs on one thread from its start to
 * its commit or rollback, so each thread keeps its own log: stores to
 * different databases on different threads never share one. */
struct db_journal {
    struct db_i *dbip;    /* NULL: no store running */
    struct directory *dp; /* the entry stored, or NULL */
    int64_t d_addr;       /* its place at the start */
    uint64_t d_len;
    int64_t file_size; /* the file, its end and count of granules */
    int64_t eof;
    uint64_t nobj;
    struct db_saved *saved; /* overwritten bytes, oldest first */
    size_t nsaved, cap;
    int64_t *map; /* the free map: address, size pairs */
    size_t nmap;
};

static thread_local struct db_journal db_journal;

static void db_journal_discard(void)
{
    struct db_journal *j = &db_journal;
    for (size_t i = 0; i < j->nsaved; i++)
        ku_free(j->saved[i].bytes, "db_journal bytes");
    if (j->saved)
        ku_free(j->saved, "db_journal saved");
    if (j->map)
        ku_free(j->map, "db_journal map");
    memset(j, 0, sizeof(*j));
}

/* Start logging the writes of a store to dbip of the entry dp (or NULL). */
static void db_journal_begin(struct db_i *dbip, struct directory *dp)
{
    struct db_journal *j = &db_journal;
    db_journal_discard(); /* a store cut short by a fatal error left it */
    j->dbip = dbip;
    j->dp = dp;
    if (dp) {
        j->d_addr = dp->d_un.d_addr;
        j->d_len = dp->d_len;
    }
    j->file_size = dbip->dbi_fp ? db_stream_size(dbip->dbi_fp) : -1;
    j->eof = dbip->dbi_eof;
    j->nobj = dbip->dbi_nobj;
    for (struct mem_map *mp = dbip->dbi_freemap; mp; mp = mp->m_next)
        j->nmap++;
    if (j->nmap) {
        j->map = (int64_t *)ku_malloc(j->nmap * 2 * sizeof(int64_t), "db_journal map");
        size_t i = 0;
        for (struct mem_map *mp = dbip->dbi_freemap; mp; mp = mp->m_next, i += 2) {
            j->map[i] = mp->m_addr;
            j->map[i + 1] = (int64_t)mp->m_size;
        }
    }
}

/* Before a write of count bytes at offset: keep the bytes of the file it
 * will overwrite.  0, or -1 when they cannot be read (write nothing). */
static int db_journal_save(struct db_i *dbip, size_t count, int64_t offset)
{
    struct db_journal *j = &db_journal;
    if (j->dbip != dbip || offset >= j->file_size)
        return DB_IO_OK;
    size_t n = (size_t)(j->file_size - offset) < count ? (size_t)(j->file_size - offset) : count;
    uint8_t *bytes = (uint8_t *)ku_malloc(n, "db_journal bytes");
    ku_semaphore_acquire((unsigned)KU_SEM_SYSCALL);
    int64_t got = db_stream_pread(dbip->dbi_fp, bytes, n, offset);
    ku_semaphore_release((unsigned)KU_SEM_SYSCALL);
    if (got != (int64_t)n) {
        ku_log("db_write(%s):  cannot keep the bytes at %jd for undoing\n", dbip->dbi_filename,
               (intmax_t)offset);
        ku_free(bytes, "db_journal bytes");
        return DB_IO_FAILED;
    }
    if (j->nsaved == j->cap) {
        j->cap = j->cap ? j->cap * 2 : 8;
        j->saved = (struct db_saved *)(j->saved ? ku_realloc(j->saved, j->cap * sizeof(*j->saved),
                                                             "db_journal saved")
                                                : ku_malloc(j->cap * sizeof(*j->saved),
                                                            "db_journal saved"));
    }
    j->saved[j->nsaved].addr = offset;
    j->saved[j->nsaved].len = n;
    j->saved[j->nsaved].bytes = bytes;
    j->nsaved++;
    return DB_IO_OK;
}

/* Put back one saved range, writing only the bytes that differ now: a
 * write cut short (a full disk, a file-size limit) changed only a front
 * part, and rewriting just that part succeeds where the whole would not. */
static void db_journal_restore(struct db_i *dbip, const struct db_saved *sv)
{
    uint8_t *now = (uint8_t *)ku_malloc(sv->len, "db_journal bytes");
    ku_semaphore_acquire((unsigned)KU_SEM_SYSCALL);
    int64_t got = db_stream_pread(dbip->dbi_fp, now, sv->len, sv->addr);
    ku_semaphore_release((unsigned)KU_SEM_SYSCALL);
    size_t first = 0, end = sv->len;
    if (got == (int64_t)sv->len) {
        while (first < end && now[first] == sv->bytes[first])
            first++;
        while (end > first && now[end - 1] == sv->bytes[end - 1])
            end--;
    }
    ku_free(now, "db_journal bytes");
    if (end > first)
        (void)db_write_raw(dbip, sv->bytes + first, end - first, sv->addr + (int64_t)first);
}

/* The store failed: put the file, its end, the map and the entry back. */
static void db_journal_rollback(struct db_i *dbip)
{
    struct db_journal *j = &db_journal;
    if (j->dbip != dbip)
        return;
    for (size_t i = j->nsaved; i-- > 0;)
        db_journal_restore(dbip, &j->saved[i]);
    if (j->file_size >= 0 && db_stream_size(dbip->dbi_fp) > j->file_size &&
        db_stream_truncate(dbip->dbi_fp, j->file_size) < 0)
        ku_log("db_write(%s):  cannot cut the file back to %jd bytes\n", dbip->dbi_filename,
               (intmax_t)j->file_size);
    dbip->dbi_eof = j->eof;
    dbip->dbi_nobj = j->nobj;
    rt_memmap_release(&dbip->dbi_freemap);
    for (size_t i = 0; i < j->nmap; i++)
        rt_memfree(&dbip->dbi_freemap, (size_t)j->map[2 * i + 1], j->map[2 * i]);
    if (j->dp) {
        j->dp->d_un.d_addr = j->d_addr;
        j->dp->d_len = j->d_len;
    }
    db_journal_discard();
}

/* The store succeeded: forget what it overwrote. */
static void db_journal_commit(void)
{
    db_journal_discard();
}

int db_write(struct db_i *dbip, const void *addr, size_t count, int64_t offset)
{
    RT_CK_DBI(dbip);
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db_write(dbip=%p, addr=%p, count=%zu., offset=%jd)\n", (void *)dbip, addr, count,
               (intmax_t)offset);
    if (dbip->dbi_read_only) {
        ku_log("db_write(%s):  READ-ONLY file\n", dbip->dbi_filename); /* text kept byte for byte */
        return DB_IO_FAILED;
    }
    if (count == 0)
        return DB_IO_FAILED;
    if (dbip->dbi_image) {
        ku_log("db_write() in memory?\n"); /* text kept byte for byte */
        return DB_IO_FAILED;
    }
    if (!dbip->dbi_fp || offset < 0)
        return DB_IO_FAILED;
    if (db_journal_save(dbip, count, offset) < 0)
        return DB_IO_FAILED;
    return db_write_raw(dbip, addr, count, offset);
}

/* ---- version 4 granules ---- */

int db_get(const struct db_i *dbip, const struct directory *dp, void *where, int64_t offset,
           size_t len)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db_get(%s) %p, %p %p off=%jd len=%zu\n", dp->d_namep, (const void *)dbip,
               (const void *)dp, where, (intmax_t)offset, len);
    if (!(dp->d_flags & RT_DIR_INMEM) && dp->d_un.d_addr == RT_DIR_PHONY_ADDR) {
        ((char *)where)[0] = 0;
        return DB_IO_FAILED;
    }
    if (offset < 0 || (uint64_t)offset + len > dp->d_len) {
        /* text kept byte for byte */
        ku_log("db_get(%s):  xfer %jd..%jd exceeds 0..%zu\n", dp->d_namep, (intmax_t)offset,
               (intmax_t)(offset + (int64_t)len), (size_t)dp->d_len);
        ((char *)where)[0] = 0;
        return DB_IO_FAILED;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy(where, (const char *)dp->d_un.ptr + offset * DB_GRANULE, len * DB_GRANULE);
        return DB_IO_OK;
    }
    if (db_read(dbip, where, len * DB_GRANULE, dp->d_un.d_addr + offset * DB_GRANULE) < 0) {
        ((char *)where)[0] = 0;
        return DB_IO_FAILED;
    }
    return DB_IO_OK;
}

int db_put(struct db_i *dbip, const struct directory *dp, const void *where, int64_t offset,
           size_t len)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db_put(%s) %p, %p %p off=%jd len=%zu\n", dp->d_namep, (void *)dbip,
               (const void *)dp, where, (intmax_t)offset, len);
    if (offset < 0 || (uint64_t)offset + len > dp->d_len) {
        /* text kept byte for byte */
        ku_log("db_put(%s):  xfer %jd..%jd exceeds 0..%zu\n", dp->d_namep, (intmax_t)offset,
               (intmax_t)(offset + (int64_t)len), (size_t)dp->d_len);
        return DB_IO_FAILED;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy((char *)dp->d_un.ptr + offset * DB_GRANULE, where, len * DB_GRANULE);
        return DB_IO_OK;
    }
    if (dbip->dbi_read_only) {
        ku_log("db_put(%s):  READ-ONLY file\n", dp->d_namep); /* text kept byte for byte */
        return DB_IO_FAILED;
    }
    return db_write(dbip, where, len * DB_GRANULE, dp->d_un.d_addr + offset * DB_GRANULE);
}

int db_zapper(struct db_i *dbip, struct directory *dp, size_t start)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db_zapper(%s) %p, %p, start=%zu\n", dp->d_namep, (void *)dbip, (void *)dp, start);
    if (dp->d_flags & RT_DIR_INMEM)
        ku_bomb("db_zapper() called on RT_DIR_INMEM object\n"); /* text kept byte for byte */
    if (dbip->dbi_read_only)
        return DB_IO_FAILED;
    KU_ASSERT(dbip->dbi_version == 4);
    if (start > dp->d_len)
        return DB_IO_FAILED;
    if (start == dp->d_len)
        return DB_IO_OK;
    size_t n = dp->d_len - start;
    uint8_t *buf = (uint8_t *)ku_malloc(n * DB_GRANULE, "db_zapper buf");
    memset(buf, 0, n * DB_GRANULE);
    for (size_t i = 0; i < n; i++)
        buf[i * DB_GRANULE] = 'F';
    int ret = db_put(dbip, dp, buf, (int64_t)start, n);
    ku_free(buf, "db_zapper buf");
    return ret;
}

int db_alloc(struct db_i *dbip, struct directory *dp, size_t count)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db_alloc(%s) %p, %p, count=%zu\n", dp->d_namep, (void *)dbip, (void *)dp, count);
    if (count == 0) {
        ku_log("db_alloc(0)\n"); /* text kept byte for byte */
        return DB_IO_FAILED;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        dp->d_un.ptr = dp->d_un.ptr
                           ? ku_realloc(dp->d_un.ptr, count * DB_GRANULE, "db_alloc() d_un.ptr")
                           : ku_malloc(count * DB_GRANULE, "db_alloc() d_un.ptr");
        dp->d_len = count;
        return DB_IO_OK;
    }
    if (dbip->dbi_read_only) {
        ku_log("db_alloc on READ-ONLY file\n"); /* text kept byte for byte */
        return DB_IO_FAILED;
    }
    for (;;) {
        int64_t start = rt_memalloc(&dbip->dbi_freemap, count);
        if (start == 0)
            break;
        dp->d_un.d_addr = start * DB_GRANULE;
        dp->d_len = count;
        unsigned char rec[DB_GRANULE];
        if (db_get(dbip, dp, rec, 0, 1) < 0)
            return DB_IO_FAILED;
        if (rec[0] == 'F')
            return db_zapper(dbip, dp, 0);
        /* text kept byte for byte */
        ku_log("db_alloc():  len %ld non-FREE (id %d), skipping\n", (long)count, rec[0]);
    }
    if (dbip->dbi_eof < 0) {
        ku_log("db_alloc: bad EOF\n"); /* text kept byte for byte */
        return DB_IO_FAILED;
    }
    dp->d_un.d_addr = dbip->dbi_eof;
    dp->d_len = count;
    dbip->dbi_nobj += count;
    dbip->dbi_eof += (int64_t)(count * DB_GRANULE);
    return db_zapper(dbip, dp, 0);
}

/* ---- whole objects ---- */

/* The bytes read for dp from the file must be the object the directory
 * build found there: one whole object of exactly d_len bytes that parses.
 * A copy whose store was completed by the build still carries the free
 * code in the file; the copy handed out gets its own code back.  0, or
 * -1 with a message. */
static int db5_check_stored(const struct directory *dp, uint8_t *buf, size_t n)
{
    struct db5_raw_internal raw;
    if ((buf[1] & DB5HDR_HFLAGS_DLI_MASK) == DB5_DLI_FREE && (buf[1] & DB5HDR_HFLAGS_NAME_PRESENT))
        buf[1] = (uint8_t)(buf[1] & ~DB5HDR_HFLAGS_DLI_MASK);
    const uint8_t *end = db5_get_raw_internal_ptr(&raw, buf, n);
    if (!end || end != buf + n || raw.h_dli != DB5_DLI_APPLICATION) {
        ku_log("db_get_external(%s): the stored object fails its checks, database possibly "
               "corrupted\n",
               dp->d_namep);
        return DB_IO_FAILED;
    }
    return DB_IO_OK;
}

int db_get_external(struct ku_external *ep, const struct directory *dp, const struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db_get_external(%s) ep=%p, dbip=%p, dp=%p\n", dp->d_namep, (void *)ep,
               (const void *)dbip, (const void *)dp);
    KU_EXTERNAL_INIT(ep);
    if (!(dp->d_flags & RT_DIR_INMEM) && dp->d_un.d_addr == RT_DIR_PHONY_ADDR)
        return DB_IO_FAILED;
    uint64_t n = dp->d_len;
    if (dbip->dbi_version < 5)
        n *= DB_GRANULE;
    if (n == 0)
        return DB_IO_FAILED;
    uint8_t *buf = (uint8_t *)ku_malloc(n, "db_get_ext ext_buf");
    ku_advise_large_pages(buf, (size_t)n); /* a large mesh's record is tens of megabytes */
    if (dp->d_flags & RT_DIR_INMEM) {
        ku_copy_large(buf, dp->d_un.ptr, (size_t)n);
    } else if (db_read(dbip, buf, n, dp->d_un.d_addr) < 0 ||
               (dbip->dbi_version == 5 && db5_check_stored(dp, buf, (size_t)n) < 0)) {
        ku_free(buf, "db_get_ext ext_buf");
        return DB_IO_FAILED;
    }
    ep->ext_buf = buf;
    ep->ext_nbytes = n;
    return DB_IO_OK;
}

int db_wrap_v5_external(struct ku_external *ep, const char *name)
{
    KU_CK_EXTERNAL(ep);
    struct db5_raw_internal raw;
    if (!db5_get_raw_internal_ptr(&raw, ep->ext_buf, ep->ext_nbytes)) {
        ku_log("db_put_external5(%s) failure in db5_get_raw_internal_ptr()\n",
               name); /* text kept byte for byte */
        return DB_IO_FAILED;
    }
    KU_ASSERT(raw.h_dli == DB5_DLI_APPLICATION);
    if (raw.h_name_present && raw.name.ext_nbytes > 0 &&
        strcmp((const char *)raw.name.ext_buf, name) == 0)
        return DB_IO_OK;
    if (raw.a_zzz || raw.b_zzz) {
        ku_log("db_wrap_v5_external(%s): compressed object cannot be renamed\n", name);
        return DB_IO_FAILED;
    }
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    db5_export_object3(&out, DB5_DLI_APPLICATION, name, raw.h_name_hidden, &raw.attributes,
                       &raw.body, raw.major_type, raw.minor_type, raw.a_zzz, raw.b_zzz);
    ku_free_external(ep);
    *ep = out;
    return DB_IO_OK;
}

void db_inmem(struct directory *dp, struct ku_external *ep, int flags, struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    KU_CK_EXTERNAL(ep);
    if ((dp->d_flags & RT_DIR_INMEM) && dp->d_un.ptr)
        ku_free(dp->d_un.ptr, "db_inmem() ext ptr");
    dp->d_un.ptr = ep->ext_buf;
    dp->d_len = dbip->dbi_version < 5 ? ep->ext_nbytes / DB_GRANULE : ep->ext_nbytes;
    dp->d_flags = flags | RT_DIR_INMEM;
    ep->ext_buf = NULL;
    ep->ext_nbytes = 0;
}

/* Write one free object of length bytes at addr (file) or into mem.
 * When the bytes at addr are a whole stored object of that length
 * (over_object), its last byte is already the closing magic and a long
 * free object needs only its head: one write. */
static int db5_free_at_ex(struct db_i *dbip, int64_t addr, uint8_t *mem, size_t length,
                          int over_object)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    int ret = DB_IO_OK;
    if (length <= DB5_FREE_WHOLE_MAX) {
        db5_make_free_object(&ext, length);
        if (mem)
            memcpy(mem, ext.ext_buf, length);
        else
            ret = db_write(dbip, ext.ext_buf, length, addr);
    } else {
        static const uint8_t magic2 = DB5_HEADER_MAGIC2;
        db5_make_free_object_hdr(&ext, length);
        if (mem) {
            memcpy(mem, ext.ext_buf, ext.ext_nbytes);
            mem[length - 1] = magic2;
        } else {
            ret = db_write(dbip, ext.ext_buf, ext.ext_nbytes, addr);
            if (ret == DB_IO_OK && !over_object)
                ret = db_write(dbip, &magic2, 1, addr + (int64_t)length - 1);
        }
    }
    ku_free_external(&ext);
    return ret;
}

static int db5_free_at(struct db_i *dbip, int64_t addr, uint8_t *mem, size_t length)
{
    return db5_free_at_ex(dbip, addr, mem, length, 0);
}

int db5_write_free(struct db_i *dbip, struct directory *dp, size_t length)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (length < 8)
        return DB_IO_FAILED;
    if (dp->d_flags & RT_DIR_INMEM)
        return db5_free_at(dbip, 0, (uint8_t *)dp->d_un.ptr, length);
    return db5_free_at(dbip, dp->d_un.d_addr, NULL, length);
}

/* Version 4: overwrite count granules from byte addr with free records. */
static int db4_free_at(struct db_i *dbip, int64_t addr, size_t count)
{
    uint8_t *buf = (uint8_t *)ku_malloc(count * DB_GRANULE, "db_zapper buf");
    memset(buf, 0, count * DB_GRANULE);
    for (size_t i = 0; i < count; i++)
        buf[i * DB_GRANULE] = 'F';
    int ret = db_write(dbip, buf, count * DB_GRANULE, addr);
    ku_free(buf, "db_zapper buf");
    return ret;
}

int db_delete(struct db_i *dbip, struct directory *dp)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        ku_log("db_delete(%s) %p, %p\n", dp->d_namep, (void *)dbip,
               (void *)dp); /* text kept byte for byte */
    int ret = DB_IO_OK;
    if (dp->d_flags & RT_DIR_INMEM) {
        if (dp->d_un.ptr)
            ku_free(dp->d_un.ptr, "db_delete d_un.ptr");
        dp->d_un.ptr = NULL;
        dp->d_len = 0;
        return DB_IO_OK;
    }
    /* Storage that could not be overwritten still holds the object: it is
     * put back as it was and must not be handed out again. */
    if (dbip->dbi_version == 4) {
        db_journal_begin(dbip, dp);
        ret = db_zapper(dbip, dp, 0);
        if (ret == DB_IO_OK)
            rt_memfree(&dbip->dbi_freemap, dp->d_len, dp->d_un.d_addr / DB_GRANULE);
    } else if (dbip->dbi_version == 5) {
        if (dp->d_un.d_addr == RT_DIR_PHONY_ADDR || dp->d_len == 0)
            return DB_IO_OK;
        if (db5_settle_duplicates(dbip, dp) < 0)
            return DB_IO_FAILED;
        db_journal_begin(dbip, dp);
        ret = db5_write_free(dbip, dp, dp->d_len);
        if (ret == DB_IO_OK)
            rt_memfree(&dbip->dbi_freemap, dp->d_len, dp->d_un.d_addr);
    } else {
        ku_bomb("db_delete() unsupported database version\n"); /* text kept byte for byte */
    }
    if (ret < 0) {
        db_journal_rollback(dbip);
        return ret;
    }
    db_journal_commit();
    dp->d_len = 0;
    dp->d_un.d_addr = RT_DIR_PHONY_ADDR;
    return DB_IO_OK;
}

/* ---- version 5 placement ---- */

/* Width code of the object-length field of the object at bytes. */
static int db5_object_width(const uint8_t *bytes)
{
    return (bytes[1] & DB5HDR_HFLAGS_OBJECT_WIDTH_MASK) >> DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT;
}

/* HFlags of an object written but not yet in use: the free code in place
 * of its own, so that every reader takes it for free space. */
static uint8_t db5_pending_hflags(uint8_t hflags)
{
    return (uint8_t)((hflags & ~DB5HDR_HFLAGS_DLI_MASK) | DB5_DLI_FREE);
}

/* Turn the first length bytes of the free space at addr into a free
 * object whose length field has the given width code: its closing magic
 * first, then its head.  The head holds everything that differs from
 * what a longer free object there already means, and lands in one write
 * of at most 16 bytes, so that a writer killed between the two writes
 * leaves the longer free object as it was. */
static int db5_free_front(struct db_i *dbip, int64_t addr, size_t length, int width)
{
    static const uint8_t magic2 = DB5_HEADER_MAGIC2;
    uint8_t head[16] = { 0 };
    head[0] = DB5_HEADER_MAGIC1;
    head[1] = (uint8_t)((width << DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT) | DB5_DLI_FREE);
    size_t n = (size_t)(db5_encode_length(head + 6, length / 8, width) - head);
    n = n <= 8 ? 8 : 16;
    if (n >= length) {
        n = length;
        head[n - 1] = magic2;
    } else if (db_write(dbip, &magic2, 1, addr + (int64_t)length - 1) < 0) {
        return DB_IO_FAILED;
    }
    return db_write(dbip, head, n, addr);
}

/* Whether a head of width code width written at addr may be cut in two
 * by a writer killed in the middle: only a write that crosses a page can
 * be, and a head within its first 8 bytes never does. */
static int db5_head_may_tear(int64_t addr, int width)
{
    return width >= DB5_ENC_32BIT && (addr % 4096) > 4096 - 16;
}

/* Take a new place of len bytes for dp, never its present one: a free
 * block (its front made a free object of exactly len bytes with the
 * object's length width, the surplus a free object of its own) or the
 * end of the file.  Nothing of dp's old place changes. */
static int db5_place_new(struct db_i *dbip, struct directory *dp, size_t len, int width)
{
    struct mem_map *mmp = rt_memalloc_bestfit(&dbip->dbi_freemap, len);
    if (mmp && (db5_head_may_tear(mmp->m_addr, width) ||
                db5_head_may_tear(mmp->m_addr, db5_select_width(mmp->m_size / 8)))) {
        rt_memfree(&dbip->dbi_freemap, (size_t)mmp->m_size, mmp->m_addr);
        mmp = NULL;
    }
    if (!mmp) {
        dp->d_un.d_addr = dbip->dbi_eof;
        dbip->dbi_eof += (int64_t)len;
        dp->d_len = len;
        if (DB_DEBUG)
            /* text kept byte for byte */
            ku_log("db5_realloc(%s) extending database addr=%jd, len=%zu\n", dp->d_namep,
                   (intmax_t)dp->d_un.d_addr, len);
        return DB_IO_OK;
    }
    int64_t baddr = mmp->m_addr;
    uint64_t bsize = mmp->m_size;
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db5_realloc(%s) obtained free block at %jd, len=%zu\n", dp->d_namep,
               (intmax_t)baddr, (size_t)bsize);
    KU_ASSERT((size_t)bsize >= (size_t)len);
    /* The map joins neighbouring free blocks, the file still holds them as
     * several free objects: one head over the whole block first, so that
     * no later write inside it can break the head or magic of a free
     * object the file still has there. */
    if (db5_free_front(dbip, baddr, (size_t)bsize, db5_select_width(bsize / 8)) < 0)
        return DB_IO_FAILED;
    if (bsize > len) {
        if (DB_DEBUG)
            /* text kept byte for byte */
            ku_log("db5_realloc(%s) returning surplus at %jd, len=%zu\n", dp->d_namep,
                   (intmax_t)(baddr + (int64_t)len), (size_t)(bsize - len));
        /* Inside the block until its front shrinks: a partial write there
         * changes nothing a reader sees. */
        if (db5_free_at(dbip, baddr + (int64_t)len, NULL, bsize - len) < 0)
            return DB_IO_FAILED;
        rt_memfree(&dbip->dbi_freemap, bsize - len, baddr + (int64_t)len);
        if (DB_DEBUG)
            /* text kept byte for byte */
            ku_log("db5_realloc(%s) utilizing free block at addr=%jd, len=%zu\n", dp->d_namep,
                   (intmax_t)baddr, len);
    }
    if (db5_free_front(dbip, baddr, len, width) < 0)
        return DB_IO_FAILED;
    dp->d_un.d_addr = baddr;
    dp->d_len = len;
    return DB_IO_OK;
}

/* In-memory entries: a buffer of exactly len bytes. */
static void db5_place_inmem(struct directory *dp, size_t len)
{
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db5_realloc(%s) dbip=%p, dp=%p, ext_nbytes=%ld\n", dp->d_namep, (void *)NULL,
               (void *)dp, (long)len);
    KU_ASSERT((len & 7) == 0);
    if (dp->d_un.ptr) {
        if (DB_DEBUG)
            /* text kept byte for byte */
            ku_log("db5_realloc(%s) ku_realloc()ing memory resident object\n", dp->d_namep);
        dp->d_un.ptr = ku_realloc(dp->d_un.ptr, len, "db5_realloc() d_un.ptr");
    } else {
        if (DB_DEBUG)
            /* text kept byte for byte */
            ku_log("db5_realloc(%s) ku_malloc()ing memory resident object\n", dp->d_namep);
        dp->d_un.ptr = ku_malloc(len, "db5_realloc() d_un.ptr");
    }
    dp->d_len = len;
}

/* Write the object in ep at dp's new place, marked free.  At the end of
 * the file in one write (a writer killed in it leaves a cut tail, which
 * the next directory build removes); into a free block everything after
 * the first 8 bytes first and then those 8 in one write, so that the
 * block stays a free object until the whole copy is there. */
static int db5_write_pending(struct db_i *dbip, const struct directory *dp,
                             const struct ku_external *ep, int at_end)
{
    uint8_t head[8];
    memcpy(head, ep->ext_buf, 8);
    head[1] = db5_pending_hflags(head[1]);
    int64_t addr = dp->d_un.d_addr;
    if (at_end) {
        /* The caller's buffer carries the free code only for this write. */
        uint8_t keep = ep->ext_buf[1];
        ep->ext_buf[1] = head[1];
        int ret = db_write(dbip, ep->ext_buf, ep->ext_nbytes, addr);
        ep->ext_buf[1] = keep;
        return ret;
    }
    if (ep->ext_nbytes > 8 && db_write(dbip, ep->ext_buf + 8, ep->ext_nbytes - 8, addr + 8) < 0)
        return DB_IO_FAILED;
    return db_write(dbip, head, 8, addr);
}

/* Writes so far reach the device before any later one; a failure forces
 * the database read-only, as a failed write does. */
static int db5_sync(struct db_i *dbip)
{
    if (db_stream_sync(dbip->dbi_fp) == 0)
        return DB_IO_OK;
    ku_log("db_write(%s):  cannot flush the file: %s\nFile forced read-only.\n",
           dbip->dbi_filename, strerror(errno));
    dbip->dbi_read_only = 1;
    return DB_IO_FAILED;
}

/* The name stored in the object of dp, into name; 0 or -1. */
static int db5_stored_name(const struct db_i *dbip, const struct directory *dp,
                           struct ku_vls *name)
{
    struct ku_external ext;
    if (db_get_external(&ext, dp, dbip) < 0)
        return DB_IO_FAILED;
    struct db5_raw_internal raw;
    int ret = DB_IO_FAILED;
    if (db5_get_raw_internal_ptr(&raw, ext.ext_buf, ext.ext_nbytes) && raw.h_name_present) {
        ku_vls_strcpy(name, (const char *)raw.name.ext_buf);
        ret = DB_IO_OK;
    }
    ku_free_external(&ext);
    return ret;
}

/* Before dp's object moves or goes: an object entered under a derived
 * name (A_x for a second x) that still carries dp's name in the file is
 * first stored under its derived name.  Otherwise, once dp's copy lies
 * behind it or is gone, the next directory build would give it dp's name
 * and dp's object the derived one.  0, or -1 (with a message) when that
 * cannot be done: then nothing may move. */
static int db5_settle_duplicates(struct db_i *dbip, const struct directory *dp)
{
    if (dbip->dbi_version != 5 || (dp->d_flags & RT_DIR_INMEM))
        return DB_IO_OK;
    struct ku_vls alias = KU_VLS_INIT_ZERO, stored = KU_VLS_INIT_ZERO;
    int ret = DB_IO_OK;
    for (char c = 'A'; c <= 'Z' && ret == DB_IO_OK; c++) {
        ku_vls_trunc(&alias, 0);
        ku_vls_printf(&alias, "%c_%s", c, dp->d_namep);
        struct directory *dup = db_lookup(dbip, ku_vls_addr(&alias), 0);
        if (!dup || (dup->d_flags & RT_DIR_INMEM) || dup->d_un.d_addr == RT_DIR_PHONY_ADDR)
            continue;
        ku_vls_trunc(&stored, 0);
        if (db5_stored_name(dbip, dup, &stored) < 0 ||
            strcmp(ku_vls_addr(&stored), dp->d_namep) != 0)
            continue;
        struct ku_external ext;
        if (db_get_external(&ext, dup, dbip) < 0 || db_put_external5(&ext, dup, dbip) < 0) {
            ku_log("db_put_external5(%s): %s still carries the name %s and cannot be renamed in "
                   "the file; nothing is moved\n",
                   dp->d_namep, dup->d_namep, dp->d_namep);
            ret = DB_IO_FAILED;
        }
        ku_free_external(&ext);
    }
    ku_vls_free(&alias);
    ku_vls_free(&stored);
    return ret;
}

/* The file store of a version 5 object.  The new copy never overwrites
 * the old one:
 *   1. it goes to a new place, written as free space (db5_write_pending);
 *   2. flush;
 *   3. the old copy becomes a free object (its head, one write);
 *   4. flush;
 *   5. the new copy's HFlags byte gets its own code back (one byte).
 * Killed before 3, the file holds the old object and a free-marked copy;
 * between 3 and 5, a free-marked copy and no object of that name.  The
 * directory build tells the two apart by the name the marked copy still
 * carries (db_dirbuild.cpp), so every kill leaves the object old or new
 * under its name.  A failed write rolls the file, its end, the map and
 * the entry back through the undo log. */
static int db5_store_file(struct db_i *dbip, struct directory *dp, const struct ku_external *ep)
{
    size_t len = ep->ext_nbytes;
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db5_realloc(%s) dbip=%p, dp=%p, ext_nbytes=%ld\n", dp->d_namep, (void *)dbip,
               (void *)dp, (long)len);
    KU_ASSERT((len & 7) == 0);
    if (dp->d_un.d_addr == RT_DIR_PHONY_ADDR)
        KU_ASSERT(dp->d_len == 0);
    /* Built before the log starts: the build is not a change to undo. */
    if (dbip->dbi_eof == RT_DIR_PHONY_ADDR && db_dirbuild(dbip) < 0)
        return DB_PUT_PLACE_FAILED;
    if (dbip->dbi_read_only) {
        ku_log("db5_realloc(%s) on READ-ONLY file\n", dp->d_namep); /* text kept byte for byte */
        return DB_PUT_PLACE_FAILED;
    }
    if (len < 8 || ep->ext_buf[0] != DB5_HEADER_MAGIC1)
        return DB_PUT_FAILED;
    if (db5_settle_duplicates(dbip, dp) < 0)
        return DB_PUT_PLACE_FAILED;
    int64_t old_addr = dp->d_un.d_addr;
    size_t old_len = (size_t)dp->d_len;
    db_journal_begin(dbip, dp);
    int64_t eof = dbip->dbi_eof;
    if (db5_place_new(dbip, dp, len, db5_object_width(ep->ext_buf)) < 0) {
        db_journal_rollback(dbip);
        return DB_PUT_PLACE_FAILED;
    }
    KU_ASSERT(ep->ext_nbytes == dp->d_len);
    const int replaces = old_addr != RT_DIR_PHONY_ADDR && old_len > 0;
    int ok = db5_write_pending(dbip, dp, ep, dp->d_un.d_addr == eof) == DB_IO_OK &&
             (!replaces || db5_sync(dbip) == DB_IO_OK);
    if (ok && replaces) {
        if (DB_DEBUG)
            /* text kept byte for byte */
            ku_log("db5_realloc(%s) releasing storage at %jd, len=%zu\n", dp->d_namep,
                   (intmax_t)old_addr, old_len);
        ok = db5_free_at_ex(dbip, old_addr, NULL, old_len, 1) == DB_IO_OK &&
             db5_sync(dbip) == DB_IO_OK;
        if (ok)
            rt_memfree(&dbip->dbi_freemap, old_len, old_addr);
    }
    if (ok)
        ok = db_write(dbip, &ep->ext_buf[1], 1, dp->d_un.d_addr + 1) == DB_IO_OK;
    if (!ok) {
        db_journal_rollback(dbip);
        return DB_PUT_FAILED;
    }
    db_journal_commit();
    return DB_PUT_OK;
}

/* The one version 5 store: in memory, a buffer of the new length; in a
 * file, db5_store_file.  DB_PUT_OK, DB_PUT_FAILED (a write failed) or
 * DB_PUT_PLACE_FAILED. */
static int db5_store(struct db_i *dbip, struct directory *dp, const struct ku_external *ep)
{
    if (!(dp->d_flags & RT_DIR_INMEM))
        return db5_store_file(dbip, dp, ep);
    if (ep->ext_nbytes != dp->d_len || !dp->d_un.ptr)
        db5_place_inmem(dp, ep->ext_nbytes);
    KU_ASSERT(ep->ext_nbytes == dp->d_len);
    memcpy(dp->d_un.ptr, ep->ext_buf, ep->ext_nbytes);
    return DB_PUT_OK;
}

int db5_put_placed(struct db_i *dbip, struct directory *dp, const struct ku_external *ep)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    KU_CK_EXTERNAL(ep);
    KU_ASSERT(dbip->dbi_version == 5);
    return db5_store(dbip, dp, ep);
}

int db5_realloc(struct db_i *dbip, struct directory *dp, struct ku_external *ep)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    KU_CK_EXTERNAL(ep);
    /* The old place may be released only once the new one holds the
     * object, so the bytes are stored here; the caller's own write of the
     * same bytes to the same place changes nothing. */
    return db5_store(dbip, dp, ep) == DB_PUT_OK ? DB_IO_OK : DB_IO_FAILED;
}

int db_put_external5(struct ku_external *ep, struct directory *dp, struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    KU_CK_EXTERNAL(ep);
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db_put_external5(%s) ep=%p, dbip=%p, dp=%p\n", dp->d_namep, (void *)ep,
               (void *)dbip, (void *)dp);
    if (dbip->dbi_read_only) {
        ku_log("db_put_external5(%s):  READ-ONLY file\n",
               dp->d_namep); /* text kept byte for byte */
        return DB_PUT_FAILED;
    }
    KU_ASSERT(dbip->dbi_version == 5);
    if (db_wrap_v5_external(ep, dp->d_namep) < 0) {
        ku_log("db_put_external5(%s) failure in db_wrap_v5_external()\n",
               dp->d_namep); /* text kept byte for byte */
        return DB_PUT_FAILED;
    }
    int ret = db5_store(dbip, dp, ep);
    if (ret == DB_PUT_PLACE_FAILED)
        ku_log("db_put_external(%s) db_realloc5() failed\n",
               dp->d_namep); /* text kept byte for byte */
    return ret;
}

/* ---- version 4 store ---- */

/* The version 4 store of ngran granules: a moved object gets its new
 * space and bytes before its old space becomes free records, and a
 * failure rolls everything back as for version 5. */
static int db4_store(struct db_i *dbip, struct directory *dp, const struct ku_external *ep,
                     size_t ngran)
{
    int64_t old_addr = dp->d_un.d_addr;
    size_t old_len = (size_t)dp->d_len;
    int moved = ngran != dp->d_len;
    db_journal_begin(dbip, dp);
    if (moved && db_alloc(dbip, dp, ngran) < 0) {
        db_journal_rollback(dbip);
        return DB_PUT_ALLOC_FAILED;
    }
    if (ngran != dp->d_len) {
        /* text kept byte for byte */
        ku_log("db_put_external(%s) ngran=%zu != dp->d_len %zu\n", dp->d_namep, ngran,
               (size_t)dp->d_len);
        ku_bomb("db_io.c: db_put_external()"); /* text kept byte for byte */
    }
    if (db_write(dbip, ep->ext_buf, ep->ext_nbytes, dp->d_un.d_addr) < 0) {
        db_journal_rollback(dbip);
        return DB_PUT_FAILED;
    }
    if (moved && old_addr != RT_DIR_PHONY_ADDR && old_len > 0) {
        if (db4_free_at(dbip, old_addr, old_len) < 0) {
            db_journal_rollback(dbip);
            return DB_PUT_RELEASE_FAILED;
        }
        rt_memfree(&dbip->dbi_freemap, old_len, old_addr / DB_GRANULE);
    }
    db_journal_commit();
    return DB_PUT_OK;
}

int db_put_external(struct ku_external *ep, struct directory *dp, struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    KU_CK_EXTERNAL(ep);
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db_put_external(%s) ep=%p, dbip=%p, dp=%p\n", dp->d_namep, (void *)ep, (void *)dbip,
               (void *)dp);
    if (dbip->dbi_read_only) {
        ku_log("db_put_external(%s):  READ-ONLY file\n", dp->d_namep); /* text kept byte for byte */
        return DB_PUT_FAILED;
    }
    if (dbip->dbi_version == 5)
        return db_put_external5(ep, dp, dbip);
    if (dbip->dbi_version > 5)
        ku_bomb("db_put_external(): unknown dbi_version\n"); /* text kept byte for byte */
    size_t ngran = (size_t)((ep->ext_nbytes + DB_GRANULE - 1) / DB_GRANULE);
    if (!(dp->d_flags & RT_DIR_INMEM))
        return db4_store(dbip, dp, ep, ngran);
    if (ngran != dp->d_len) {
        if (db_delete(dbip, dp) < 0)
            return DB_PUT_RELEASE_FAILED;
        if (db_alloc(dbip, dp, ngran) < 0)
            return DB_PUT_ALLOC_FAILED;
    }
    if (ngran != dp->d_len) {
        /* text kept byte for byte */
        ku_log("db_put_external(%s) ngran=%zu != dp->d_len %zu\n", dp->d_namep, ngran,
               (size_t)dp->d_len);
        ku_bomb("db_io.c: db_put_external()"); /* text kept byte for byte */
    }
    memcpy(dp->d_un.ptr, ep->ext_buf, ep->ext_nbytes);
    return DB_PUT_OK;
}
