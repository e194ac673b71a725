/*
 * db_dirbuild.cpp: building a version 5 directory by scanning the mapped
 * image or the stream, the entry made for each object, and the _GLOBAL
 * object (title, units, region colour table).
 *
 * Invariant: a scan either reaches the exact end of the file, having seen
 * every byte as part of some object, or stops at one object cut short by
 * the end of the file (the remains of a killed append, with no whole
 * object behind it) and makes that place the end, cutting the file back
 * when it is writable, or fails and leaves the database read-only, so
 * that no later append can land behind objects it missed.  Copies marked
 * free by an interrupted store are settled before the build returns, the
 * same way for read-only and writable opens.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/file.h"
#include "ku/log.h"
#include "ku/mapped_file.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"
#include "virer/db5_update.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/debug.h"
#include "virer/dirbuild.h"
#include "virer/mater.h"
#include "virer/db4.h"
#include "db_stream.h"

#define DB_DEBUG (rt_debug & RT_DEBUG_DB)

/* The combination type id (row of the primitive table). */
#define DB5_MINOR_COMBINATION 31

static void db_set_title(struct db_i *dbip, const char *title)
{
    if (dbip->dbi_title)
        ku_free(dbip->dbi_title, "dbi_title");
    dbip->dbi_title = ku_strdup(title, "dbi_title");
}

struct directory *db5_diradd(struct db_i *dbip, const struct db5_raw_internal *rip, int64_t laddr,
                             void *client_data)
{
    struct ku_vls name = KU_VLS_INIT_ZERO;
    const char *np = (const char *)rip->name.ext_buf;
    ku_vls_strncpy(&name, np, strnlen(np, (size_t)rip->name.ext_nbytes));
    struct directory **headp = NULL;
    if (db_dircheck(dbip, &name, 0, &headp) < 0) {
        ku_vls_free(&name);
        return NULL;
    }
    struct directory *dp = db_enter_entry(dbip, ku_vls_addr(&name));
    ku_vls_free(&name);
    dp->d_un.d_addr = laddr;
    dp->d_major = rip->major_type;
    dp->d_minor = rip->minor_type;
    dp->d_len = rip->object_length;

    switch (rip->major_type) {
    case DB5_MAJORTYPE_KORVID:
        if (rip->minor_type == DB5_MINOR_COMBINATION) {
            dp->d_flags = RT_DIR_COMB;
            if (rip->attributes.ext_nbytes > 0) {
                struct ku_attribute_value_set avs;
                ku_avs_init_empty(&avs);
                if (db5_import_attributes(&avs, &rip->attributes) < 0)
                    ku_log("db5_diradd_handler: Bad attributes on combination '%s'\n", dp->d_namep);
                else if (ku_avs_get(&avs, "region"))
                    dp->d_flags |= RT_DIR_REGION;
                ku_avs_free(&avs);
            }
        } else {
            dp->d_flags = RT_DIR_SOLID;
        }
        break;
    case DB5_MAJORTYPE_BINUNIF:
    case DB5_MAJORTYPE_BINMIME: dp->d_flags = RT_DIR_NON_GEOM; break;
    default: dp->d_flags = 0; break;
    }
    if (rip->h_name_hidden)
        dp->d_flags |= RT_DIR_HIDDEN;
    if (client_data && *(const int *)client_data == 1)
        dp->d_flags |= RT_DIR_INMEM;
    return dp;
}

void db5_diradd_handler(struct db_i *dbip, const struct db5_raw_internal *rip, int64_t laddr,
                        void *client_data)
{
    RT_CK_DBI(dbip);
    if (rip->h_dli == DB5_DLI_HEADER)
        return;
    if (rip->h_dli == DB5_DLI_FREE) {
        rt_memfree(&dbip->dbi_freemap, (size_t)rip->object_length, laddr);
        return;
    }
    /* An empty name is no name: such an object could never be looked up,
     * and adding one by hand is refused as illegal. */
    if (!rip->h_name_present || rip->name.ext_nbytes == 0 || rip->name.ext_buf[0] == '\0')
        return;
    if (DB_DEBUG)
        ku_log("db5_diradd_handler(dbip=%p, name='%s', addr=%jd, len=%zu)\n", (void *)dbip,
               (const char *)rip->name.ext_buf, (intmax_t)laddr, (size_t)rip->object_length);
    db5_diradd(dbip, rip, laddr, client_data);
}

/* ---- interrupted stores ---- */

/* A store writes the new copy of an object marked as free space (its
 * HFlags carry the free code, everything else is the object, name
 * included), then frees the old copy, then gives the new copy its own
 * code (db_io.cpp).  A free object that still carries a name is such a
 * copy, cut off by a writer that was killed:
 *   - an object of that name is in the directory: the old copy was not
 *     freed yet, so the old object stands and the copy is free space;
 *   - no such object: the old copy was freed (or there was none), so the
 *     store is completed and the copy is the object.
 * A writable file is mended so (free head, or the code byte); a
 * read-only one keeps the marks and db_get_external hands the completed
 * copy out with its own code. */
struct db5_pending {
    int64_t addr;
    uint64_t len;
};

/* What the directory build's handler collects; inmem comes first, where
 * db5_diradd looks for its in-memory marker. */
struct db5_build {
    int inmem;
    struct db5_pending *pending;
    size_t npending, cap;
};

static int db5_is_pending(const struct db5_raw_internal *rip)
{
    return rip->h_dli == DB5_DLI_FREE && rip->h_name_present && rip->name.ext_nbytes > 1 &&
           rip->name.ext_buf[0] != '\0';
}

static void db5_build_handler(struct db_i *dbip, const struct db5_raw_internal *rip, int64_t laddr,
                              void *client_data)
{
    struct db5_build *b = (struct db5_build *)client_data;
    if (!db5_is_pending(rip)) {
        db5_diradd_handler(dbip, rip, laddr, NULL);
        return;
    }
    if (b->npending == b->cap) {
        b->cap = b->cap ? 2 * b->cap : 8;
        b->pending = (struct db5_pending *)(b->pending ? ku_realloc(b->pending,
                                                                   b->cap * sizeof(*b->pending),
                                                                   "db5_build pending")
                                                       : ku_malloc(b->cap * sizeof(*b->pending),
                                                                   "db5_build pending"));
    }
    b->pending[b->npending].addr = laddr;
    b->pending[b->npending].len = rip->object_length;
    b->npending++;
}

/* Settle one marked copy of len bytes at addr (see above). */
static void db5_settle_one(struct db_i *dbip, int64_t addr, uint64_t len, int mend)
{
    uint8_t *buf = (uint8_t *)ku_malloc((size_t)len, "db5_build pending copy");
    struct db5_raw_internal raw;
    if (db_read(dbip, buf, (size_t)len, addr) < 0 ||
        !db5_get_raw_internal_ptr(&raw, buf, (size_t)len)) {
        ku_free(buf, "db5_build pending copy");
        rt_memfree(&dbip->dbi_freemap, (size_t)len, addr);
        return;
    }
    const char *name = (const char *)raw.name.ext_buf;
    if (db_lookup(dbip, name, 0)) {
        ku_log("db_dirbuild(%s): an unfinished copy of %s at offset %jd is free space\n",
               dbip->dbi_filename, name, (intmax_t)addr);
        rt_memfree(&dbip->dbi_freemap, (size_t)len, addr);
        if (mend) {
            /* Over a whole object: its closing magic is in place already. */
            struct ku_external head = KU_EXTERNAL_INIT_ZERO;
            if (len > DB5_FREE_WHOLE_MAX)
                db5_make_free_object_hdr(&head, (size_t)len);
            else
                db5_make_free_object(&head, (size_t)len);
            (void)db_write(dbip, head.ext_buf, head.ext_nbytes, addr);
            ku_free_external(&head);
        }
    } else {
        ku_log("db_dirbuild(%s): completing the interrupted store of %s at offset %jd\n",
               dbip->dbi_filename, name, (intmax_t)addr);
        raw.h_dli = DB5_DLI_APPLICATION;
        (void)db5_diradd(dbip, &raw, addr, NULL);
        if (mend) {
            uint8_t hflags = (uint8_t)(buf[1] & ~DB5HDR_HFLAGS_DLI_MASK);
            (void)db_write(dbip, &hflags, 1, addr + 1);
        }
    }
    ku_free(buf, "db5_build pending copy");
}

static void db5_settle_pending(struct db_i *dbip, struct db5_build *b)
{
    int mend = !dbip->dbi_read_only && !dbip->dbi_mf && dbip->dbi_fp;
    for (size_t i = 0; i < b->npending; i++)
        db5_settle_one(dbip, b->pending[i].addr, b->pending[i].len, mend);
    if (mend && b->npending && db_stream_sync(dbip->dbi_fp) < 0)
        ku_log("db_dirbuild(%s): cannot flush the mended file\n", dbip->dbi_filename);
    if (b->pending)
        ku_free(b->pending, "db5_build pending");
    b->pending = NULL;
    b->npending = b->cap = 0;
}

/* ---- damaged ends ---- */

/* Quietly: the length of the whole object at p (left bytes follow), or 0
 * when it is not one (bad magics, no length, past the end). */
static uint64_t db5_quiet_length(const uint8_t *p, uint64_t left)
{
    if (left < 8 || p[0] != DB5_HEADER_MAGIC1)
        return 0;
    int width = (p[1] & DB5HDR_HFLAGS_OBJECT_WIDTH_MASK) >> DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT;
    if (left < 6 + ((uint64_t)1 << width))
        return 0;
    uint64_t units;
    db5_decode_length(&units, p + 6, width);
    if (units == 0 || units > left / 8 || p[units * 8 - 1] != DB5_HEADER_MAGIC2)
        return 0;
    return units * 8;
}

/* Whether the left bytes at p, where the scan met an object it cannot
 * read, are the start of one object cut short by the end of the file, as
 * a writer killed while appending leaves them: too short for a head, or
 * an object reaching to the end or past it, with no chain of whole
 * objects anywhere behind its start that ends exactly at the end (such a
 * chain would be data that cutting the end off would lose). */
static int db5_is_cut_end(const uint8_t *p, uint64_t left)
{
    if (left >= 8) {
        if (p[0] != DB5_HEADER_MAGIC1)
            return 0;
        int width = (p[1] & DB5HDR_HFLAGS_OBJECT_WIDTH_MASK) >> DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT;
        if (left >= 6 + ((uint64_t)1 << width)) {
            uint64_t units;
            db5_decode_length(&units, p + 6, width);
            if (units == 0 || units < (left + 7) / 8)
                return 0;
        }
    }
    for (uint64_t q = 8; q < left; q += 8) {
        uint64_t at = q, n;
        while (at < left && (n = db5_quiet_length(p + at, left - at)) > 0)
            at += n;
        if (at == left)
            return 0;
    }
    return 1;
}

/* The scan stopped at an object at offset pos that it cannot read.  When
 * the rest of the image is only a cut end (db5_is_cut_end), the objects
 * before it stand: the end of the database is pos, and a writable file is
 * cut back to it.  0 then, else -1. */
static int db5_end_at_damage(struct db_i *dbip, const uint8_t *rest, int64_t pos, int64_t size)
{
    if (!db5_is_cut_end(rest, (uint64_t)(size - pos)))
        return -1;
    ku_log("db5_scan(%s): the last %jd bytes, from offset %jd, are a cut object and are left out\n",
           dbip->dbi_filename, (intmax_t)(size - pos), (intmax_t)pos);
    dbip->dbi_eof = pos;
    if (dbip->dbi_read_only || !dbip->dbi_fp || dbip->dbi_mf)
        return 0;
    if (db_stream_truncate(dbip->dbi_fp, pos) < 0 || db_stream_sync(dbip->dbi_fp) < 0) {
        ku_log("db5_scan(%s): cannot cut the file back to %jd bytes, database is read-only\n",
               dbip->dbi_filename, (intmax_t)pos);
        return -1;
    }
    ku_log("db5_scan(%s): file cut back to %jd bytes\n", dbip->dbi_filename, (intmax_t)pos);
    return 0;
}

static int db5_scan_image(struct db_i *dbip, db5_scan_handler_t handler, void *client_data)
{
    const uint8_t *img = dbip->dbi_image;
    uint64_t len = dbip->dbi_mf ? dbip->dbi_mf->buflen : 0;
    if (len < 8 || !db5_header_is_valid(img)) {
        ku_log("db5_scan ERROR:  %s is lacking a proper Korvid v5 database header\n",
               dbip->dbi_filename);
        return -1;
    }
    uint64_t off = 8, nobj = 0;
    while (off < len) {
        struct db5_raw_internal raw;
        if (!db5_get_raw_internal_ptr(&raw, img + off, (size_t)(len - off))) {
            if (db5_end_at_damage(dbip, img + off, (int64_t)off, (int64_t)len) < 0)
                return -1;
            break;
        }
        handler(dbip, &raw, (int64_t)off, client_data);
        nobj++;
        off += raw.object_length;
    }
    dbip->dbi_eof = (int64_t)off;
    dbip->dbi_nobj = nobj;
    return 0;
}

/* The stream met an object it cannot read at pos: see db5_end_at_damage. */
static int db5_stream_damage(struct db_i *dbip, int64_t pos, int64_t size)
{
    /* A longer rest is no cut end of one object worth reading in. */
    if (size - pos > ((int64_t)1 << 30))
        return -1;
    size_t n = (size_t)(size - pos);
    uint8_t *rest = (uint8_t *)ku_malloc(n ? n : 1, "db5_scan damaged end");
    int ret = -1;
    if (db_stream_pread(dbip->dbi_fp, rest, n, pos) == (int64_t)n)
        ret = db5_end_at_damage(dbip, rest, pos, size);
    ku_free(rest, "db5_scan damaged end");
    return ret;
}

static int db5_scan_stream(struct db_i *dbip, db5_scan_handler_t handler, void *client_data)
{
    FILE *fp = dbip->dbi_fp;
    unsigned char hdr[8];
    rewind(fp);
    if (fread(hdr, 1, 8, fp) != 8 || !db5_header_is_valid(hdr)) {
        ku_log("db5_scan ERROR:  %s is lacking a proper Korvid v5 database header\n",
               dbip->dbi_filename);
        return -1;
    }
    int64_t size = db_stream_size(fp);
    uint64_t nobj = 0;
    for (;;) {
        int64_t pos = ku_ftell(fp);
        struct db5_raw_internal raw;
        int r = db5_get_raw_internal_fp(&raw, fp);
        if (r == -1 && pos == size) {
            dbip->dbi_eof = pos;
            rewind(fp);
            dbip->dbi_nobj = nobj;
            return 0;
        }
        if (r < 0) {
            /* Only a cut end may stop the scan early: an unreadable object
             * in the middle hides everything behind it. */
            if (db5_stream_damage(dbip, pos, size) < 0) {
                ku_log("db5_scan(%s): invalid object at offset %jd of %jd, database is read-only\n",
                       dbip->dbi_filename, (intmax_t)pos, (intmax_t)size);
                return -1;
            }
            rewind(fp);
            dbip->dbi_nobj = nobj;
            return 0;
        }
        handler(dbip, &raw, pos, client_data);
        ku_free(raw.buf, "raw v5 object");
        nobj++;
    }
}

int db5_scan(struct db_i *dbip, db5_scan_handler_t handler, void *client_data)
{
    RT_CK_DBI(dbip);
    if (DB_DEBUG)
        ku_log("db5_scan(%p, %lx)\n", (void *)dbip, (unsigned long)(uintptr_t)handler);
    int ret;
    if (dbip->dbi_mf)
        ret = db5_scan_image(dbip, handler, client_data);
    else if (dbip->dbi_fp)
        ret = db5_scan_stream(dbip, handler, client_data);
    else
        ret = -1;
    if (ret < 0)
        dbip->dbi_read_only = 1;
    return ret;
}

/* Title, units and colour table from the attributes of _GLOBAL.  who
 * starts every message ("db_dirbuild(<file>)" or "db_dirbuild_inmem()"). */
static int db5_read_global(struct db_i *dbip, const char *who)
{
    struct directory *dp = db_lookup(dbip, DB5_GLOBAL_OBJECT_NAME, 1);
    if (!dp) {
        ku_log("%s: improper database, no %s object\n", who, DB5_GLOBAL_OBJECT_NAME);
        db_set_title(dbip, DB5_GLOBAL_OBJECT_NAME);
        (void)db5_update_ident(dbip, DB_DEFAULT_TITLE, 1.0);
        return 0;
    }
    struct ku_external ext;
    struct db5_raw_internal raw;
    if (db_get_external(&ext, dp, dbip) < 0 ||
        !db5_get_raw_internal_ptr(&raw, ext.ext_buf, ext.ext_nbytes)) {
        ku_log("%s: improper database, unable to read %s object\n", who, DB5_GLOBAL_OBJECT_NAME);
        ku_free_external(&ext);
        return -1;
    }
    if (raw.major_type != DB5_MAJORTYPE_ATTRIBONLY) {
        ku_log("%s: improper database, %s exists but is not an attribute-only object\n", who,
               DB5_GLOBAL_OBJECT_NAME);
        db_set_title(dbip, DB5_GLOBAL_OBJECT_NAME);
        ku_free_external(&ext);
        return 0;
    }
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    if (raw.attributes.ext_nbytes > 0 && db5_import_attributes(&avs, &raw.attributes) < 0) {
        ku_log("%s: improper database, corrupted attribute-only %s object\n", who,
               DB5_GLOBAL_OBJECT_NAME);
        ku_avs_free(&avs);
        ku_free_external(&ext);
        return -1;
    }
    const char *title = ku_avs_get(&avs, "title");
    db_set_title(dbip, title ? title : "Untitled Korvid database");

    const char *units = ku_avs_get(&avs, "units");
    if (units) {
        char *end = NULL;
        double v = strtod(units, &end);
        if (end == units || !isfinite(v) || (v > -1.0 / 8388608.0 && v < 1.0 / 8388608.0)) {
            ku_log("%s: improper database, %s object attribute 'units'=%s is invalid\n", who,
                   DB5_GLOBAL_OBJECT_NAME, units);
        } else {
            dbip->dbi_local2mm = v;
            dbip->dbi_mm2local = 1.0 / v;
        }
    }
    const char *ct = ku_avs_get(&avs, "regionid_colortable");
    if (ct)
        db5_import_color_table(ct);
    ku_avs_free(&avs);
    ku_free_external(&ext);
    return 0;
}

int db_dirbuild(struct db_i *dbip)
{
    if (!dbip)
        return -1;
    RT_CK_DBI(dbip);
    if (!dbip->dbi_fp)
        return -1;
    int version = db_version(dbip);
    if (dbip->dbi_version < 0 && version == 1)
        version = -1; /* the stored "not a database" mark */
    if (version != 5 && version != 4) {
        ku_log(
            "ERROR: Cannot build object directory.\n\tFile '%s' does not seem to be in Korvid geometry database format.\n",
            dbip->dbi_filename);
        return -1;
    }
    if (version == 4)
        return db_scan(dbip, db_diradd4, 1, NULL) < 0 ? -1 : 0;
    struct db5_build build;
    memset(&build, 0, sizeof(build));
    if (db5_scan(dbip, db5_build_handler, &build) < 0) {
        if (build.pending)
            ku_free(build.pending, "db5_build pending");
        ku_log("db_dirbuild(%s): db5_scan() failed\n", dbip->dbi_filename);
        return -1;
    }
    db5_settle_pending(dbip, &build);
    struct ku_vls who = KU_VLS_INIT_ZERO;
    ku_vls_printf(&who, "db_dirbuild(%s)", dbip->dbi_filename);
    int ret = db5_read_global(dbip, ku_vls_addr(&who));
    ku_vls_free(&who);
    return ret;
}

/* Enter every object of a caller's version 5 image into an in-memory
 * database; each named object gets its own copy of its bytes. */
static int db5_scan_inmem(struct db_i *dbip, const uint8_t *img, size_t len)
{
    static int inmem_marker = 1;
    if (DB_DEBUG)
        ku_log("db5_scan_inmem(%p, %lx)\n", (void *)dbip, (unsigned long)(uintptr_t)img);
    if (len < 8 || !db5_header_is_valid(img)) {
        ku_log("db5_scan_inmem ERROR:  data is lacking a proper Korvid v5 database header\n");
        return -1;
    }
    size_t off = 8;
    uint64_t nobj = 0;
    while (off < len) {
        struct db5_raw_internal raw;
        const uint8_t *obj = img + off;
        if (!db5_get_raw_internal_ptr(&raw, obj, len - off))
            return -1;
        nobj++;
        off += (size_t)raw.object_length;
        /* Header and free objects hold nothing to look up, and an
         * in-memory database has no file space to reuse: keeping their
         * copies would only leak them. */
        if (raw.h_dli == DB5_DLI_HEADER || raw.h_dli == DB5_DLI_FREE)
            continue;
        if (!raw.h_name_present || raw.name.ext_nbytes == 0 || raw.name.ext_buf[0] == '\0')
            continue;
        void *copy = ku_malloc((size_t)raw.object_length, "db5_scan_inmem raw dp data");
        memcpy(copy, obj, (size_t)raw.object_length);
        if (DB_DEBUG)
            ku_log("db5_diradd_handler(dbip=%p, name='%s', addr=%jd, len=%zu)\n", (void *)dbip,
                   (const char *)raw.name.ext_buf, (intmax_t)(intptr_t)copy,
                   (size_t)raw.object_length);
        if (!db5_diradd(dbip, &raw, (int64_t)(intptr_t)copy, &inmem_marker))
            ku_free(copy, "db5_scan_inmem raw dp data");
    }
    dbip->dbi_nobj = nobj;
    return 0;
}

int db_dirbuild_inmem(struct db_i *dbip, const void *data, size_t len)
{
    if (!dbip)
        return -1;
    RT_CK_DBI(dbip);
    if (dbip->dbi_version == 4)
        return db_scan(dbip, db_diradd4, 1, NULL) < 0 ? -1 : 0;
    if (dbip->dbi_version != 5) {
        ku_log(
            "ERROR: Cannot build object directory.\n\tData does not seem to be in Korvid geometry database format.\n");
        return -1;
    }
    if (!data || db5_scan_inmem(dbip, (const uint8_t *)data, len) < 0) {
        dbip->dbi_read_only = 1;
        ku_log("db_dirbuild_inmem(): db5_scan_inmem() failed\n");
        return -1;
    }
    return db5_read_global(dbip, "db_dirbuild_inmem()");
}

/* A new set holding the _GLOBAL attributes "title" and "units" (the
 * factor in full precision), in that order. */
static void db_dirbuild_ident_avs(struct ku_attribute_value_set *avs, const char *title,
                                  double local2mm, const char *label)
{
    ku_avs_init(avs, 4, label);
    ku_avs_add(avs, "title", title);
    struct ku_vls units = KU_VLS_INIT_ZERO;
    ku_vls_printf(&units, "%.25e", local2mm);
    ku_avs_add_vls(avs, "units", &units);
    ku_vls_free(&units);
}

int db5_fwrite_ident(FILE *fp, const char *title, double local2mm)
{
    if (local2mm <= 0) {
        ku_log("db5_fwrite_ident(%s, %g) local2mm <= 0\n", title, local2mm);
        return -1;
    }
    static const unsigned char header[8] = { 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 };
    if (fwrite(header, 1, sizeof(header), fp) != sizeof(header))
        return -1;
    struct ku_attribute_value_set avs;
    db_dirbuild_ident_avs(&avs, title, local2mm, "db5_fwrite_ident");
    struct ku_external attr = KU_EXTERNAL_INIT_ZERO, out = KU_EXTERNAL_INIT_ZERO;
    db5_export_attributes(&attr, &avs);
    db5_export_object3(&out, DB5_DLI_APPLICATION, DB5_GLOBAL_OBJECT_NAME, 1, &attr, NULL,
                       DB5_MAJORTYPE_ATTRIBONLY, 0, DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    int ret = ku_fwrite_external(fp, &out) < 0 ? -1 : 0;
    ku_free_external(&attr);
    ku_free_external(&out);
    ku_avs_free(&avs);
    return ret;
}

int db5_update_ident(struct db_i *dbip, const char *title, double local2mm)
{
    RT_CK_DBI(dbip);
    struct directory *dp = db_lookup(dbip, DB5_GLOBAL_OBJECT_NAME, 0);
    if (!dp) {
        ku_log(
            "db5_update_ident() WARNING: %s object is missing, creating new one.\nYou may have lost important global state when you deleted this object.\n",
            DB5_GLOBAL_OBJECT_NAME);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        db5_export_object3(&ext, DB5_DLI_APPLICATION, DB5_GLOBAL_OBJECT_NAME, 1, NULL, NULL,
                           DB5_MAJORTYPE_ATTRIBONLY, 0, DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
        unsigned char minor = 0;
        dp = db_diradd(dbip, DB5_GLOBAL_OBJECT_NAME, RT_DIR_PHONY_ADDR, 0, 0, &minor);
        int stored = -1;
        if (dp) {
            dp->d_major = DB5_MAJORTYPE_ATTRIBONLY;
            if (!dbip->dbi_fp && !dbip->dbi_mf) {
                /* An in-memory database has no file to place it in. */
                db_inmem(dp, &ext, dp->d_flags, dbip);
                stored = 0;
            } else {
                stored = db_put_external(&ext, dp, dbip);
            }
        }
        ku_free_external(&ext);
        if (stored < 0) {
            ku_log("db5_update_ident() unable to create replacement %s object!\n",
                   DB5_GLOBAL_OBJECT_NAME);
            /* An entry without stored bytes would look like a real object. */
            if (dp)
                db_dirdelete(dbip, dp);
            return -1;
        }
    }
    struct ku_attribute_value_set avs;
    db_dirbuild_ident_avs(&avs, title, local2mm, "db5_update_ident");
    int ret = db5_update_attributes(dp, &avs, dbip);
    ku_avs_free(&avs); /* still ours when the update gave up early */
    db_set_title(dbip, title);
    return ret;
}

int db_update_ident(struct db_i *dbip, const char *title, double local2mm)
{
    RT_CK_DBI(dbip);
    if (dbip->dbi_version == 5)
        return db5_update_ident(dbip, title, local2mm);
    return db4_update_ident(dbip, title, local2mm);
}

void db5_import_color_table(const char *text)
{
    if (!text)
        return;
    const char *cp = text;
    while ((cp = strchr(cp, '{')) != NULL) {
        cp++;
        int low, high, r, g, b;
        if (sscanf(cp, "%d %d %d %d %d", &low, &high, &r, &g, &b) != 5)
            break;
        rt_color_addrec(low, high, r, g, b, 0);
    }
}
