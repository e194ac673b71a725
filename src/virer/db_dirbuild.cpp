/*
 * db_dirbuild.cpp: building a version 5 directory by scanning the mapped
 * image or the stream, the entry made for each object, and the _GLOBAL
 * object (title, units, region colour table).
 *
 * Invariant: a scan either reaches the exact end of the file, having seen
 * every byte as part of some object, or fails and leaves the database
 * read-only, so that no later append can land behind objects it missed.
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
        if (!db5_get_raw_internal_ptr(&raw, img + off, (size_t)(len - off)))
            return -1;
        handler(dbip, &raw, (int64_t)off, client_data);
        nobj++;
        off += raw.object_length;
    }
    dbip->dbi_eof = (int64_t)off;
    dbip->dbi_nobj = nobj;
    return 0;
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
        if (r == -1) {
            /* Only the exact end of the file is a clean end: an invalid
             * length in the middle hides everything behind it. */
            if (pos != size) {
                ku_log("db5_scan(%s): invalid object at offset %jd of %jd, database is read-only\n",
                       dbip->dbi_filename, (intmax_t)pos, (intmax_t)size);
                return -1;
            }
            dbip->dbi_eof = pos;
            rewind(fp);
            dbip->dbi_nobj = nobj;
            return 0;
        }
        if (r < 0)
            return -1;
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
    if (db5_scan(dbip, db5_diradd_handler, NULL) < 0) {
        ku_log("db_dirbuild(%s): db5_scan() failed\n", dbip->dbi_filename);
        return -1;
    }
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
