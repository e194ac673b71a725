/*
 * db_io.cpp: stored bytes of objects: positioned reads and writes, whole
 * object get and put for both versions, placing version 5 objects whose
 * size changed, releasing storage, and in-memory copies.
 *
 * Invariant: a store that fails leaves the file holding the object's old
 * bytes at its old place and a file that scans cleanly: the new copy of a
 * moved object is written before its old storage is released, and while
 * a store runs every write first saves the bytes it overwrites, so that
 * a failure puts back the file, its end, the free map and the entry.
 * Write failures force the database read-only and are returned as
 * negative results.
 */
#include "virer/db_io.h"

#include <errno.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/interrupt.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/dirbuild.h"
#include "db_stream.h"

#define DB_DEBUG (rt_debug & RT_DEBUG_DB)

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
        memcpy(addr, dbip->dbi_image + offset, count);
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

/* What a store changed.  One store runs at a time (writes to databases
 * are single-threaded), so the log is one process-wide record; a store
 * begins it, and either commits it or rolls it back before returning. */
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

static struct db_journal db_journal;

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
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy(buf, dp->d_un.ptr, n);
    } else if (db_read(dbip, buf, n, dp->d_un.d_addr) < 0) {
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

/* What a placement changed, so that the store can complete it. */
struct db5_place {
    int moved;        /* the object got a new place */
    int64_t old_addr; /* its previous place (RT_DIR_PHONY_ADDR: none) */
    uint64_t old_len;
};

/* Take a new place of len bytes for dp without releasing its old one. */
static int db5_place_new(struct db_i *dbip, struct directory *dp, size_t len)
{
    struct mem_map *mmp = rt_memalloc_bestfit(&dbip->dbi_freemap, len);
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
    if (bsize > len) {
        if (DB_DEBUG)
            /* text kept byte for byte */
            ku_log("db5_realloc(%s) returning surplus at %jd, len=%zu\n", dp->d_namep,
                   (intmax_t)(baddr + (int64_t)len), (size_t)(bsize - len));
        if (db5_free_at(dbip, baddr + (int64_t)len, NULL, bsize - len) < 0)
            return DB_IO_FAILED;
        rt_memfree(&dbip->dbi_freemap, bsize - len, baddr + (int64_t)len);
        if (DB_DEBUG)
            /* text kept byte for byte */
            ku_log("db5_realloc(%s) utilizing free block at addr=%jd, len=%zu\n", dp->d_namep,
                   (intmax_t)baddr, len);
        if (db5_free_at(dbip, baddr, NULL, len) < 0)
            return DB_IO_FAILED;
    }
    dp->d_un.d_addr = baddr;
    dp->d_len = len;
    return DB_IO_OK;
}

/* Give dp storage of len bytes, keeping its old place until
 * db5_place_finish; a failure is undone by the caller's undo log. */
static int db5_place(struct db_i *dbip, struct directory *dp, size_t len, struct db5_place *pl)
{
    memset(pl, 0, sizeof(*pl));
    pl->old_addr = dp->d_un.d_addr;
    pl->old_len = dp->d_len;
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db5_realloc(%s) dbip=%p, dp=%p, ext_nbytes=%ld\n", dp->d_namep, (void *)dbip,
               (void *)dp, (long)len);
    KU_ASSERT((len & 7) == 0);
    if (!(dp->d_flags & RT_DIR_INMEM) && dp->d_un.d_addr != RT_DIR_PHONY_ADDR && dp->d_len == len) {
        if (DB_DEBUG)
            /* text kept byte for byte */
            ku_log("db5_realloc(%s) current allocation is exactly right.\n", dp->d_namep);
        return DB_IO_OK;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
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
        return DB_IO_OK;
    }
    if (dp->d_un.d_addr == RT_DIR_PHONY_ADDR)
        KU_ASSERT(dp->d_len == 0);
    if (dbip->dbi_eof == RT_DIR_PHONY_ADDR && db_dirbuild(dbip) < 0)
        return DB_IO_FAILED;
    if (dbip->dbi_read_only) {
        ku_log("db5_realloc(%s) on READ-ONLY file\n", dp->d_namep); /* text kept byte for byte */
        return DB_IO_FAILED;
    }
    if (dp->d_un.d_addr != RT_DIR_PHONY_ADDR && len < dp->d_len) {
        /* Shrinking in place: the remainder becomes a free object.  It
         * ends where the object did, on its closing magic, so a long free
         * object needs only its head. */
        if (DB_DEBUG)
            ku_log("db5_realloc(%s) object is getting smaller\n",
                   dp->d_namep); /* text kept byte for byte */
        size_t rest = dp->d_len - len;
        int64_t raddr = dp->d_un.d_addr + (int64_t)len;
        if (db5_free_at_ex(dbip, raddr, NULL, rest, 1) < 0)
            return DB_IO_FAILED;
        rt_memfree(&dbip->dbi_freemap, rest, raddr);
        dp->d_len = len;
        return DB_IO_OK;
    }
    if (db5_place_new(dbip, dp, len) < 0)
        return DB_IO_FAILED;
    pl->moved = 1;
    return DB_IO_OK;
}

/* The bytes are written: release what the object left behind. */
static int db5_place_finish(struct db_i *dbip, struct directory *dp, const struct db5_place *pl)
{
    if (!pl->moved || pl->old_addr == RT_DIR_PHONY_ADDR)
        return DB_IO_OK;
    if (DB_DEBUG)
        /* text kept byte for byte */
        ku_log("db5_realloc(%s) releasing storage at %jd, len=%zu\n", dp->d_namep,
               (intmax_t)pl->old_addr, (size_t)pl->old_len);
    if (db5_free_at_ex(dbip, pl->old_addr, NULL, pl->old_len, 1) < 0)
        return DB_IO_FAILED;
    rt_memfree(&dbip->dbi_freemap, pl->old_len, pl->old_addr);
    return DB_IO_OK;
}

/* The one version 5 store sequence: place (keeping the old place), write
 * the bytes, release the old place.  A failure at any step rolls the
 * file, its end, the map and the entry back: the old object stays whole
 * and in use.  DB_PUT_OK, DB_PUT_FAILED (a write failed) or
 * DB_PUT_PLACE_FAILED. */
static int db5_store(struct db_i *dbip, struct directory *dp, const struct ku_external *ep)
{
    int inmem = (dp->d_flags & RT_DIR_INMEM) != 0;
    int place = ep->ext_nbytes != dp->d_len || (!inmem && dp->d_un.d_addr == RT_DIR_PHONY_ADDR);
    struct db5_place pl;
    memset(&pl, 0, sizeof(pl));
    if (inmem) {
        if (place && db5_place(dbip, dp, ep->ext_nbytes, &pl) < 0)
            return DB_PUT_PLACE_FAILED;
        KU_ASSERT(ep->ext_nbytes == dp->d_len);
        memcpy(dp->d_un.ptr, ep->ext_buf, ep->ext_nbytes);
        return DB_PUT_OK;
    }
    /* Built before the log starts: the build is not a change to undo. */
    if (place && dbip->dbi_eof == RT_DIR_PHONY_ADDR && db_dirbuild(dbip) < 0)
        return DB_PUT_PLACE_FAILED;
    db_journal_begin(dbip, dp);
    if (place && db5_place(dbip, dp, ep->ext_nbytes, &pl) < 0) {
        db_journal_rollback(dbip);
        return DB_PUT_PLACE_FAILED;
    }
    KU_ASSERT(ep->ext_nbytes == dp->d_len);
    if (db_write(dbip, ep->ext_buf, ep->ext_nbytes, dp->d_un.d_addr) < 0 ||
        db5_place_finish(dbip, dp, &pl) < 0) {
        db_journal_rollback(dbip);
        return DB_PUT_FAILED;
    }
    db_journal_commit();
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
