/*
 * db_io.cpp: stored bytes of objects: positioned reads and writes, whole
 * object get and put for both versions, placing version 5 objects whose
 * size changed, releasing storage, and in-memory copies.
 *
 * Invariant: a store that fails leaves the file holding the object's old
 * bytes at its old place (or its new bytes at the new place) and a file
 * that scans cleanly; the new copy of a moved object is written before
 * its old storage is released.  Write failures force the database
 * read-only and are returned as negative results.
 */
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
#include "virer/db_io.h"
#include "virer/debug.h"
#include "virer/dirbuild.h"
#include "db_stream.h"

#define DB_DEBUG (rt_debug & RT_DEBUG_DB)

int db_read(const struct db_i *dbip, void *addr, size_t count, int64_t offset)
{
    RT_CK_DBI(dbip);
    if (DB_DEBUG)
        ku_log("db_read(dbip=%p, addr=%p, count=%zu., offset=%jd)\n", (const void *)dbip, addr, count,
               (intmax_t)offset);
    if (count == 0)
        return -1;
    if (offset < 0 || (dbip->dbi_eof >= 0 && offset + (int64_t)count > dbip->dbi_eof)) {
        ku_log("db_read(%s) ERROR offset=%jd, count=%zu, dbi_eof=%jd\n", dbip->dbi_filename,
               (intmax_t)offset, count, (intmax_t)dbip->dbi_eof);
        return -1;
    }
    if (dbip->dbi_image) {
        memcpy(addr, dbip->dbi_image + offset, count);
        return 0;
    }
    if (!dbip->dbi_fp)
        return -1;
    ku_semaphore_acquire((unsigned)KU_SEM_SYSCALL);
    int64_t got = db_stream_pread(dbip->dbi_fp, addr, count, offset);
    int err = errno;
    ku_semaphore_release((unsigned)KU_SEM_SYSCALL);
    if (got != (int64_t)count) {
        ku_log("%s: %s\n", dbip->dbi_filename, got < 0 ? strerror(err) : "unexpected end of file");
        ku_log("db_read(%s):  read error.  Wanted %zu, got %zu bytes\n", dbip->dbi_filename, count,
               (size_t)(got < 0 ? 0 : got));
        return -1;
    }
    return 0;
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
        ku_log("db_write: %s\n", strerror(err));
        ku_log("db_write(%s):  write error.  Wanted %zu, got %zu bytes.\nFile forced read-only.\n",
               dbip->dbi_filename, count, (size_t)(got < 0 ? 0 : got));
        dbip->dbi_read_only = 1;
        return -1;
    }
    return 0;
}

int db_write(struct db_i *dbip, const void *addr, size_t count, int64_t offset)
{
    RT_CK_DBI(dbip);
    if (DB_DEBUG)
        ku_log("db_write(dbip=%p, addr=%p, count=%zu., offset=%jd)\n", (void *)dbip, addr, count,
               (intmax_t)offset);
    if (dbip->dbi_read_only) {
        ku_log("db_write(%s):  READ-ONLY file\n", dbip->dbi_filename);
        return -1;
    }
    if (count == 0)
        return -1;
    if (dbip->dbi_image) {
        ku_log("db_write() in memory?\n");
        return -1;
    }
    if (!dbip->dbi_fp || offset < 0)
        return -1;
    return db_write_raw(dbip, addr, count, offset);
}

/* ---- version 4 granules ---- */

int db_get(const struct db_i *dbip, const struct directory *dp, void *where, int64_t offset,
           size_t len)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        ku_log("db_get(%s) %p, %p %p off=%jd len=%zu\n", dp->d_namep, (const void *)dbip,
               (const void *)dp, where, (intmax_t)offset, len);
    if (!(dp->d_flags & RT_DIR_INMEM) && dp->d_un.d_addr == RT_DIR_PHONY_ADDR) {
        ((char *)where)[0] = 0;
        return -1;
    }
    if (offset < 0 || (uint64_t)offset + len > dp->d_len) {
        ku_log("db_get(%s):  xfer %jd..%jd exceeds 0..%zu\n", dp->d_namep, (intmax_t)offset,
               (intmax_t)(offset + (int64_t)len), (size_t)dp->d_len);
        ((char *)where)[0] = 0;
        return -1;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy(where, (const char *)dp->d_un.ptr + offset * DB_GRANULE, len * DB_GRANULE);
        return 0;
    }
    if (db_read(dbip, where, len * DB_GRANULE, dp->d_un.d_addr + offset * DB_GRANULE) < 0) {
        ((char *)where)[0] = 0;
        return -1;
    }
    return 0;
}

int db_put(struct db_i *dbip, const struct directory *dp, const void *where, int64_t offset,
           size_t len)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        ku_log("db_put(%s) %p, %p %p off=%jd len=%zu\n", dp->d_namep, (void *)dbip, (const void *)dp,
               where, (intmax_t)offset, len);
    if (offset < 0 || (uint64_t)offset + len > dp->d_len) {
        ku_log("db_put(%s):  xfer %jd..%jd exceeds 0..%zu\n", dp->d_namep, (intmax_t)offset,
               (intmax_t)(offset + (int64_t)len), (size_t)dp->d_len);
        return -1;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy((char *)dp->d_un.ptr + offset * DB_GRANULE, where, len * DB_GRANULE);
        return 0;
    }
    if (dbip->dbi_read_only) {
        ku_log("db_put(%s):  READ-ONLY file\n", dp->d_namep);
        return -1;
    }
    return db_write(dbip, where, len * DB_GRANULE, dp->d_un.d_addr + offset * DB_GRANULE);
}

int db_zapper(struct db_i *dbip, struct directory *dp, size_t start)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        ku_log("db_zapper(%s) %p, %p, start=%zu\n", dp->d_namep, (void *)dbip, (void *)dp, start);
    if (dp->d_flags & RT_DIR_INMEM)
        ku_bomb("db_zapper() called on RT_DIR_INMEM object\n");
    if (dbip->dbi_read_only)
        return -1;
    KU_ASSERT(dbip->dbi_version == 4);
    if (start > dp->d_len)
        return -1;
    if (start == dp->d_len)
        return 0;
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
        ku_log("db_alloc(%s) %p, %p, count=%zu\n", dp->d_namep, (void *)dbip, (void *)dp, count);
    if (count == 0) {
        ku_log("db_alloc(0)\n");
        return -1;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        dp->d_un.ptr = dp->d_un.ptr ? ku_realloc(dp->d_un.ptr, count * DB_GRANULE, "db_alloc() d_un.ptr")
                                    : ku_malloc(count * DB_GRANULE, "db_alloc() d_un.ptr");
        dp->d_len = count;
        return 0;
    }
    if (dbip->dbi_read_only) {
        ku_log("db_alloc on READ-ONLY file\n");
        return -1;
    }
    for (;;) {
        int64_t start = rt_memalloc(&dbip->dbi_freemap, count);
        if (start == 0)
            break;
        dp->d_un.d_addr = start * DB_GRANULE;
        dp->d_len = count;
        unsigned char rec[DB_GRANULE];
        if (db_get(dbip, dp, rec, 0, 1) < 0)
            return -1;
        if (rec[0] == 'F')
            return db_zapper(dbip, dp, 0);
        ku_log("db_alloc():  len %ld non-FREE (id %d), skipping\n", (long)count, rec[0]);
    }
    if (dbip->dbi_eof < 0) {
        ku_log("db_alloc: bad EOF\n");
        return -1;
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
        ku_log("db_get_external(%s) ep=%p, dbip=%p, dp=%p\n", dp->d_namep, (void *)ep,
               (const void *)dbip, (const void *)dp);
    KU_EXTERNAL_INIT(ep);
    if (!(dp->d_flags & RT_DIR_INMEM) && dp->d_un.d_addr == RT_DIR_PHONY_ADDR)
        return -1;
    uint64_t n = dp->d_len;
    if (dbip->dbi_version < 5)
        n *= DB_GRANULE;
    if (n == 0)
        return -1;
    uint8_t *buf = (uint8_t *)ku_malloc(n, "db_get_ext ext_buf");
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy(buf, dp->d_un.ptr, n);
    } else if (db_read(dbip, buf, n, dp->d_un.d_addr) < 0) {
        ku_free(buf, "db_get_ext ext_buf");
        return -1;
    }
    ep->ext_buf = buf;
    ep->ext_nbytes = n;
    return 0;
}

int db_wrap_v5_external(struct ku_external *ep, const char *name)
{
    KU_CK_EXTERNAL(ep);
    struct db5_raw_internal raw;
    if (!db5_get_raw_internal_ptr(&raw, ep->ext_buf, ep->ext_nbytes)) {
        ku_log("db_put_external5(%s) failure in db5_get_raw_internal_ptr()\n", name);
        return -1;
    }
    KU_ASSERT(raw.h_dli == DB5_DLI_APPLICATION);
    if (raw.h_name_present && raw.name.ext_nbytes > 0 &&
        strcmp((const char *)raw.name.ext_buf, name) == 0)
        return 0;
    if (raw.a_zzz || raw.b_zzz) {
        ku_log("db_wrap_v5_external(%s): compressed object cannot be renamed\n", name);
        return -1;
    }
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    db5_export_object3(&out, DB5_DLI_APPLICATION, name, raw.h_name_hidden, &raw.attributes,
                       &raw.body, raw.major_type, raw.minor_type, raw.a_zzz, raw.b_zzz);
    ku_free_external(ep);
    *ep = out;
    return 0;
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
 * raw: bypass the read-only test (undoing a failed store).  When the
 * bytes at addr are a whole stored object of that length, its last byte
 * is already the closing magic and a long free object needs only its
 * head: one write, which either happens or leaves the object intact. */
static int db5_free_at_ex(struct db_i *dbip, int64_t addr, uint8_t *mem, size_t length, int raw,
                          int over_object)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    int ret = 0;
    if (length <= DB5_FREE_WHOLE_MAX) {
        db5_make_free_object(&ext, length);
        if (mem)
            memcpy(mem, ext.ext_buf, length);
        else
            ret = raw ? db_write_raw(dbip, ext.ext_buf, length, addr) : db_write(dbip, ext.ext_buf, length, addr);
    } else {
        static const uint8_t magic2 = DB5_HEADER_MAGIC2;
        db5_make_free_object_hdr(&ext, length);
        if (mem) {
            memcpy(mem, ext.ext_buf, ext.ext_nbytes);
            mem[length - 1] = magic2;
        } else {
            ret = raw ? db_write_raw(dbip, ext.ext_buf, ext.ext_nbytes, addr)
                      : db_write(dbip, ext.ext_buf, ext.ext_nbytes, addr);
            if (ret == 0 && !over_object)
                ret = raw ? db_write_raw(dbip, &magic2, 1, addr + (int64_t)length - 1)
                          : db_write(dbip, &magic2, 1, addr + (int64_t)length - 1);
        }
    }
    ku_free_external(&ext);
    return ret;
}

static int db5_free_at(struct db_i *dbip, int64_t addr, uint8_t *mem, size_t length, int raw)
{
    return db5_free_at_ex(dbip, addr, mem, length, raw, 0);
}

int db5_write_free(struct db_i *dbip, struct directory *dp, size_t length)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (length < 8)
        return -1;
    if (dp->d_flags & RT_DIR_INMEM)
        return db5_free_at(dbip, 0, (uint8_t *)dp->d_un.ptr, length, 0);
    return db5_free_at(dbip, dp->d_un.d_addr, NULL, length, 0);
}

int db_delete(struct db_i *dbip, struct directory *dp)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (DB_DEBUG)
        ku_log("db_delete(%s) %p, %p\n", dp->d_namep, (void *)dbip, (void *)dp);
    int ret = 0;
    if (dp->d_flags & RT_DIR_INMEM) {
        if (dp->d_un.ptr)
            ku_free(dp->d_un.ptr, "db_delete d_un.ptr");
        dp->d_un.ptr = NULL;
        dp->d_len = 0;
        return 0;
    }
    if (dbip->dbi_version == 4) {
        ret = db_zapper(dbip, dp, 0);
        /* Storage that could not be overwritten still holds the object:
         * it must not be handed out again. */
        if (ret == 0)
            rt_memfree(&dbip->dbi_freemap, dp->d_len, dp->d_un.d_addr / DB_GRANULE);
    } else if (dbip->dbi_version == 5) {
        if (dp->d_un.d_addr == RT_DIR_PHONY_ADDR || dp->d_len == 0) {
            ret = 0;
        } else {
            ret = db5_write_free(dbip, dp, dp->d_len);
            if (ret == 0)
                rt_memfree(&dbip->dbi_freemap, dp->d_len, dp->d_un.d_addr);
        }
    } else {
        ku_bomb("db_delete() unsupported database version\n");
    }
    if (ret < 0)
        return ret;
    dp->d_len = 0;
    dp->d_un.d_addr = RT_DIR_PHONY_ADDR;
    return 0;
}

/* ---- version 5 placement ---- */

/* What a placement changed, so that it can be undone or completed. */
struct db5_place {
    int moved;          /* the object got a new place */
    int64_t old_addr;   /* its previous place (RT_DIR_PHONY_ADDR: none) */
    uint64_t old_len;
    int extended;       /* the new place is at the old end of file */
    int64_t old_eof;
    uint8_t *saved;     /* shrink: bytes overwritten behind the new end */
    size_t saved_len;
};

/* Take a new place of len bytes for dp without releasing its old one. */
static int db5_place_new(struct db_i *dbip, struct directory *dp, size_t len, struct db5_place *pl)
{
    struct mem_map *mmp = rt_memalloc_bestfit(&dbip->dbi_freemap, len);
    if (!mmp) {
        pl->extended = 1;
        dp->d_un.d_addr = dbip->dbi_eof;
        dbip->dbi_eof += (int64_t)len;
        dp->d_len = len;
        if (DB_DEBUG)
            ku_log("db5_realloc(%s) extending database addr=%jd, len=%zu\n", dp->d_namep,
                   (intmax_t)dp->d_un.d_addr, len);
        return 0;
    }
    int64_t baddr = mmp->m_addr;
    uint64_t bsize = mmp->m_size;
    if (DB_DEBUG)
        ku_log("db5_realloc(%s) obtained free block at %jd, len=%zu\n", dp->d_namep, (intmax_t)baddr,
               (size_t)bsize);
    KU_ASSERT((size_t)bsize >= (size_t)len);
    if (bsize > len) {
        if (DB_DEBUG)
            ku_log("db5_realloc(%s) returning surplus at %jd, len=%zu\n", dp->d_namep,
                   (intmax_t)(baddr + (int64_t)len), (size_t)(bsize - len));
        if (db5_free_at(dbip, baddr + (int64_t)len, NULL, bsize - len, 0) < 0) {
            rt_memfree(&dbip->dbi_freemap, bsize, baddr);
            return -1;
        }
        rt_memfree(&dbip->dbi_freemap, bsize - len, baddr + (int64_t)len);
        if (DB_DEBUG)
            ku_log("db5_realloc(%s) utilizing free block at addr=%jd, len=%zu\n", dp->d_namep,
                   (intmax_t)baddr, len);
        if (db5_free_at(dbip, baddr, NULL, len, 0) < 0) {
            rt_memfree(&dbip->dbi_freemap, len, baddr);
            return -1;
        }
    }
    dp->d_un.d_addr = baddr;
    dp->d_len = len;
    return 0;
}

/* Give dp storage of len bytes; on success *pl says how to finish
 * (db5_place_finish) or undo (db5_place_undo) once the bytes are written. */
static int db5_place(struct db_i *dbip, struct directory *dp, size_t len, struct db5_place *pl)
{
    memset(pl, 0, sizeof(*pl));
    pl->old_addr = dp->d_un.d_addr;
    pl->old_len = dp->d_len;
    pl->old_eof = dbip->dbi_eof;
    if (DB_DEBUG)
        ku_log("db5_realloc(%s) dbip=%p, dp=%p, ext_nbytes=%ld\n", dp->d_namep, (void *)dbip, (void *)dp,
               (long)len);
    KU_ASSERT((len & 7) == 0);
    if (!(dp->d_flags & RT_DIR_INMEM) && dp->d_un.d_addr != RT_DIR_PHONY_ADDR && dp->d_len == len) {
        if (DB_DEBUG)
            ku_log("db5_realloc(%s) current allocation is exactly right.\n", dp->d_namep);
        return 0;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        if (dp->d_un.ptr) {
            if (DB_DEBUG)
                ku_log("db5_realloc(%s) ku_realloc()ing memory resident object\n", dp->d_namep);
            dp->d_un.ptr = ku_realloc(dp->d_un.ptr, len, "db5_realloc() d_un.ptr");
        } else {
            if (DB_DEBUG)
                ku_log("db5_realloc(%s) ku_malloc()ing memory resident object\n", dp->d_namep);
            dp->d_un.ptr = ku_malloc(len, "db5_realloc() d_un.ptr");
        }
        dp->d_len = len;
        return 0;
    }
    if (dp->d_un.d_addr == RT_DIR_PHONY_ADDR)
        KU_ASSERT(dp->d_len == 0);
    if (dbip->dbi_eof == RT_DIR_PHONY_ADDR) {
        if (db_dirbuild(dbip) < 0)
            return -1;
        pl->old_eof = dbip->dbi_eof;
    }
    if (dbip->dbi_read_only) {
        ku_log("db5_realloc(%s) on READ-ONLY file\n", dp->d_namep);
        return -1;
    }
    if (dp->d_un.d_addr != RT_DIR_PHONY_ADDR && len < dp->d_len) {
        /* Shrinking in place: the remainder becomes a free object; its
         * old bytes are kept so that a failed write can be undone. */
        if (DB_DEBUG)
            ku_log("db5_realloc(%s) object is getting smaller\n", dp->d_namep);
        size_t rest = dp->d_len - len;
        int64_t raddr = dp->d_un.d_addr + (int64_t)len;
        pl->saved_len = rest <= DB5_FREE_WHOLE_MAX ? rest : 16;
        pl->saved = (uint8_t *)ku_malloc(pl->saved_len, "db5_realloc saved bytes");
        /* The remainder ends where the object did, on its closing magic,
         * so a long free object needs only its head: one write. */
        if (db_read(dbip, pl->saved, pl->saved_len, raddr) < 0 ||
            db5_free_at_ex(dbip, raddr, NULL, rest, 0, 1) < 0) {
            ku_free(pl->saved, "db5_realloc saved bytes");
            pl->saved = NULL;
            return -1;
        }
        rt_memfree(&dbip->dbi_freemap, rest, raddr);
        dp->d_len = len;
        return 0;
    }
    if (db5_place_new(dbip, dp, len, pl) < 0) {
        dp->d_un.d_addr = pl->old_addr;
        dp->d_len = pl->old_len;
        return -1;
    }
    pl->moved = 1;
    return 0;
}

/* The bytes are written: release what the object left behind. */
static int db5_place_finish(struct db_i *dbip, struct directory *dp, struct db5_place *pl)
{
    if (pl->saved) {
        ku_free(pl->saved, "db5_realloc saved bytes");
        pl->saved = NULL;
    }
    if (!pl->moved || pl->old_addr == RT_DIR_PHONY_ADDR)
        return 0;
    if (DB_DEBUG)
        ku_log("db5_realloc(%s) releasing storage at %jd, len=%zu\n", dp->d_namep, (intmax_t)pl->old_addr,
               (size_t)pl->old_len);
    if (db5_free_at_ex(dbip, pl->old_addr, NULL, pl->old_len, 0, 1) < 0)
        return -1;
    rt_memfree(&dbip->dbi_freemap, pl->old_len, pl->old_addr);
    return 0;
}

/* The bytes could not be written (or the old copy not released): put the
 * file, the map and the entry back as they were before the placement. */
static void db5_place_undo(struct db_i *dbip, struct directory *dp, struct db5_place *pl)
{
    if (pl->saved) {
        int64_t raddr = pl->old_addr + (int64_t)dp->d_len;
        rt_memfree_remove(&dbip->dbi_freemap, pl->old_len - dp->d_len, raddr);
        (void)db_write_raw(dbip, pl->saved, pl->saved_len, raddr);
        ku_free(pl->saved, "db5_realloc saved bytes");
        pl->saved = NULL;
    } else if (pl->moved) {
        if (pl->extended) {
            if (db_stream_truncate(dbip->dbi_fp, pl->old_eof) == 0)
                dbip->dbi_eof = pl->old_eof;
            else
                (void)db5_free_at_ex(dbip, dp->d_un.d_addr, NULL, dp->d_len, 1, 1);
        } else {
            (void)db5_free_at_ex(dbip, dp->d_un.d_addr, NULL, dp->d_len, 1, 1);
            rt_memfree(&dbip->dbi_freemap, dp->d_len, dp->d_un.d_addr);
        }
    }
    dp->d_un.d_addr = pl->old_addr;
    dp->d_len = pl->old_len;
}

int db5_realloc(struct db_i *dbip, struct directory *dp, struct ku_external *ep)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    KU_CK_EXTERNAL(ep);
    struct db5_place pl;
    if (db5_place(dbip, dp, ep->ext_nbytes, &pl) < 0)
        return -1;
    /* The caller writes later: the old place can only be released now. */
    if (db5_place_finish(dbip, dp, &pl) < 0)
        return -1;
    return 0;
}

int db_put_external5(struct ku_external *ep, struct directory *dp, struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    KU_CK_EXTERNAL(ep);
    if (DB_DEBUG)
        ku_log("db_put_external5(%s) ep=%p, dbip=%p, dp=%p\n", dp->d_namep, (void *)ep, (void *)dbip,
               (void *)dp);
    if (dbip->dbi_read_only) {
        ku_log("db_put_external5(%s):  READ-ONLY file\n", dp->d_namep);
        return -1;
    }
    KU_ASSERT(dbip->dbi_version == 5);
    if (db_wrap_v5_external(ep, dp->d_namep) < 0) {
        ku_log("db_put_external5(%s) failure in db_wrap_v5_external()\n", dp->d_namep);
        return -1;
    }
    struct db5_place pl;
    memset(&pl, 0, sizeof(pl));
    if (ep->ext_nbytes != dp->d_len || (!(dp->d_flags & RT_DIR_INMEM) && dp->d_un.d_addr == RT_DIR_PHONY_ADDR)) {
        if (db5_place(dbip, dp, ep->ext_nbytes, &pl) < 0) {
            ku_log("db_put_external(%s) db_realloc5() failed\n", dp->d_namep);
            return -5;
        }
    }
    KU_ASSERT(ep->ext_nbytes == dp->d_len);
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy(dp->d_un.ptr, ep->ext_buf, ep->ext_nbytes);
        return 0;
    }
    if (db_write(dbip, ep->ext_buf, ep->ext_nbytes, dp->d_un.d_addr) < 0 ||
        db5_place_finish(dbip, dp, &pl) < 0) {
        db5_place_undo(dbip, dp, &pl);
        return -1;
    }
    return 0;
}

int db_put_external(struct ku_external *ep, struct directory *dp, struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    KU_CK_EXTERNAL(ep);
    if (DB_DEBUG)
        ku_log("db_put_external(%s) ep=%p, dbip=%p, dp=%p\n", dp->d_namep, (void *)ep, (void *)dbip,
               (void *)dp);
    if (dbip->dbi_read_only) {
        ku_log("db_put_external(%s):  READ-ONLY file\n", dp->d_namep);
        return -1;
    }
    if (dbip->dbi_version == 5)
        return db_put_external5(ep, dp, dbip);
    if (dbip->dbi_version > 5)
        ku_bomb("db_put_external(): unknown dbi_version\n");
    size_t ngran = (size_t)((ep->ext_nbytes + DB_GRANULE - 1) / DB_GRANULE);
    if (ngran != dp->d_len) {
        if (dp->d_un.d_addr != RT_DIR_PHONY_ADDR && db_delete(dbip, dp) < 0)
            return -2;
        if (db_alloc(dbip, dp, ngran) < 0)
            return -3;
    }
    if (ngran != dp->d_len) {
        ku_log("db_put_external(%s) ngran=%zu != dp->d_len %zu\n", dp->d_namep, ngran, (size_t)dp->d_len);
        ku_bomb("db_io.c: db_put_external()");
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy(dp->d_un.ptr, ep->ext_buf, ep->ext_nbytes);
        return 0;
    }
    return db_write(dbip, ep->ext_buf, ep->ext_nbytes, dp->d_un.d_addr);
}
