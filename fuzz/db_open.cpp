/*
 * db_open.cpp: fuzz target for whole database images: open each input
 * read-only through the mapping and read-write through the stream, build
 * both directories, check that the two scanners agree, read every object
 * back, then write through the read-write database (identity update, a
 * new object, a deletion) and check that the file still scans cleanly.
 * Version 4 and version 5 images both occur: every check goes through the
 * calls that dispatch on the database's version, or through the reader of
 * the version the image has.  Any fatal error aborts, so the fuzzer
 * reports it.
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/db4.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/dirbuild.h"
#include "virer/internal.h"
#include "virer/mater.h"

static int fuzz_quiet(void *, const char *)
{
    return 0;
}

/* A fatal error aborts at once, so the fuzzer reports it with its stack.
 * (The debug word stays clear: its core-dump bit would also turn checks
 * that only report, like the matrix check, into fatal errors.) */
static int fuzz_bomb(void *, const char *)
{
    abort();
}

static char fuzz_dir[64];

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ku_hook_add(&ku_bomb_hooks, fuzz_bomb, NULL);
    ku_log_add_hook(fuzz_quiet, NULL);
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    snprintf(fuzz_dir, sizeof fuzz_dir, "%s/korvid-fuzz-XXXXXX", base);
    if (!mkdtemp(fuzz_dir))
        abort();
    return 0;
}

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "check failed: %s\n", #cond);                                          \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

static void fuzz_write(const std::string &path, const uint8_t *data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data, size) == (ssize_t)size);
    close(fd);
}

/* A version 4 record kind that heads an object the scan enters. */
static int fuzz_v4_head(unsigned char kind)
{
    return kind != 0 && strchr("SCAPbsNtnwdecp", kind) != NULL;
}

/* The bytes of one entry parse as an object of the database's version:
 * a version 5 object spanning the whole entry, or version 4 granules
 * headed by an object record that the version 4 importers read without a
 * fatal error (a malformed record may still fail to import). */
static void fuzz_check_entry(struct db_i *dbip, struct directory *dp, const struct ku_external *ext)
{
    if (db_version(dbip) == 5) {
        struct db5_raw_internal raw;
        FUZZ_CHECK(db5_get_raw_internal_ptr(&raw, ext->ext_buf, (size_t)ext->ext_nbytes) ==
                   ext->ext_buf + ext->ext_nbytes);
        return;
    }
    FUZZ_CHECK(db_version(dbip) == 4);
    FUZZ_CHECK(ext->ext_nbytes == dp->d_len * DB4_GRANULE);
    FUZZ_CHECK(fuzz_v4_head(ext->ext_buf[0]));
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, dp, dbip, NULL, NULL) >= 0)
        rt_db_free_internal(&in);
}

/* Names of a built directory; every entry's bytes read back and parse. */
static std::set<std::string> fuzz_entries(struct db_i *dbip)
{
    std::set<std::string> names;
    for (int i = 0; i < RT_DBNHASH; i++) {
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next) {
            names.insert(dp->d_namep);
            /* A name holding a slash reads as a path, not as a name. */
            if (!strchr(dp->d_namep, '/'))
                FUZZ_CHECK(db_lookup(dbip, dp->d_namep, 0) != NULL);
            struct ku_external ext;
            FUZZ_CHECK(db_get_external(&ext, dp, dbip) == 0);
            fuzz_check_entry(dbip, dp, &ext);
            ku_free_external(&ext);
        }
    }
    return names;
}

/* A new object of the database's version, named fuzz_new, in obj. */
static void fuzz_new_object(struct db_i *dbip, struct ku_external *obj)
{
    if (db_version(dbip) == 4) {
        /* One combination record without members. */
        obj->ext_nbytes = DB4_GRANULE;
        obj->ext_buf = (uint8_t *)ku_calloc(1, DB4_GRANULE, "fuzz v4 record");
        obj->ext_buf[0] = ID_COMB;
        obj->ext_buf[1] = ' ';
        memcpy(obj->ext_buf + 2, "fuzz_new", 8);
        return;
    }
    uint8_t body[40];
    memset(body, 0x33, sizeof body);
    struct ku_external be = { KU_EXTERNAL_MAGIC, sizeof body, body };
    db5_export_object3(obj, DB5_DLI_APPLICATION, "fuzz_new", 0, NULL, &be, 1, 1, 0, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static unsigned long serial = 0;
    std::string path = std::string(fuzz_dir) + "/in" + std::to_string(serial++) + ".g";
    fuzz_write(path, data, size);

    int mapped_ok = -2, stream_ok = -2;
    std::set<std::string> mapped_names, stream_names;
    struct db_i *ro = db_open(path.c_str(), "r");
    if (ro) {
        mapped_ok = db_dirbuild(ro);
        FUZZ_CHECK(ro->dbi_read_only);
        if (mapped_ok == 0)
            mapped_names = fuzz_entries(ro);
        db_update_nref(ro, NULL);
        db_close(ro);
    }
    struct db_i *rw = db_open(path.c_str(), "rw");
    if (rw) {
        int same_names = 0;
        stream_ok = db_dirbuild(rw);
        if (stream_ok == 0) {
            stream_names = fuzz_entries(rw);
            /* (version 4 files have no _GLOBAL to add) */
            same_names = mapped_names.count("_GLOBAL") != 0 || db_version(rw) == 4;
        }
        /* Both scanners see the same objects; the stream build may add a
         * missing _GLOBAL. */
        if (ro && mapped_ok == 0 && same_names) {
            FUZZ_CHECK(stream_ok == 0);
            FUZZ_CHECK(stream_names == mapped_names);
        }
        if (ro && mapped_ok == 0 && stream_ok != 0)
            FUZZ_CHECK(false);
        if (stream_ok == 0 && !rw->dbi_read_only) {
            (void)db_update_ident(rw, "fuzzed title", 2.0);
            struct ku_external obj = KU_EXTERNAL_INIT_ZERO;
            fuzz_new_object(rw, &obj);
            unsigned char minor = 1;
            struct directory *dp =
                db_diradd(rw, "fuzz_new", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
            if (dp && db_put_external(&obj, dp, rw) < 0)
                db_dirdelete(rw, dp);
            ku_free_external(&obj);
            for (int i = 0; i < RT_DBNHASH; i++) {
                struct directory *victim = rw->dbi_dirhash[i];
                if (victim && strcmp(victim->d_namep, "fuzz_new") != 0) {
                    if (db_delete(rw, victim) == 0)
                        db_dirdelete(rw, victim);
                    break;
                }
            }
        }
        int wrote = stream_ok == 0 && !rw->dbi_read_only;
        db_close(rw);
        if (wrote) {
            struct db_i *again = db_open(path.c_str(), "rw");
            FUZZ_CHECK(again != NULL);
            FUZZ_CHECK(db_dirbuild(again) == 0);
            db_close(again);
        }
    }
    rt_color_free();
    unlink(path.c_str());
    return 0;
}
