/*
 * db5_object.cpp: fuzz target for version 5 objects as they come from a
 * file: parse every object of the input in memory and from a stream,
 * decode its attribute block, and rebuild what parsed to check that the
 * parts survive.  Any fatal error aborts, so the fuzzer reports it.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/db5.h"
#include "virer/comb.h"
#include "virer/db5_attr.h"
#include "virer/directory.h"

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

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ku_hook_add(&ku_bomb_hooks, fuzz_bomb, NULL);
    ku_log_add_hook(fuzz_quiet, NULL);
    return 0;
}

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "check failed: %s\n", #cond);                                          \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

/* The views of a parsed object lie inside [base, base + length - 1). */
static void fuzz_check_views(const struct db5_raw_internal *raw, const uint8_t *base)
{
    const struct ku_external *views[3] = { &raw->name, &raw->attributes, &raw->body };
    for (int i = 0; i < 3; i++) {
        if (views[i]->ext_nbytes == 0)
            continue;
        FUZZ_CHECK(views[i]->ext_buf >= base + 7);
        FUZZ_CHECK(views[i]->ext_buf + views[i]->ext_nbytes <= base + raw->object_length - 1);
    }
    if (raw->name.ext_nbytes)
        FUZZ_CHECK(raw->name.ext_buf[raw->name.ext_nbytes - 1] == '\0');
}

/* Rebuild a parsed object and parse the copy: the same parts come back. */
static void fuzz_round_trip(const struct db5_raw_internal *raw,
                            const struct ku_attribute_value_set *avs)
{
    struct ku_external out = KU_EXTERNAL_INIT_ZERO, attr = KU_EXTERNAL_INIT_ZERO;
    struct db5_raw_internal again;

    if (raw->a_zzz || raw->b_zzz)
        return;
    db5_export_attributes(&attr, avs);
    db5_export_object3(&out, raw->h_dli, (const char *)raw->name.ext_buf, raw->h_name_hidden, &attr,
                       &raw->body, raw->major_type, raw->minor_type, 0, 0);
    FUZZ_CHECK(out.ext_nbytes % 8 == 0);
    FUZZ_CHECK(db5_get_raw_internal_ptr(&again, out.ext_buf, (size_t)out.ext_nbytes) ==
               out.ext_buf + out.ext_nbytes);
    FUZZ_CHECK(again.body.ext_nbytes == raw->body.ext_nbytes);
    FUZZ_CHECK(raw->body.ext_nbytes == 0 ||
               memcmp(again.body.ext_buf, raw->body.ext_buf, raw->body.ext_nbytes) == 0);
    FUZZ_CHECK(again.attributes.ext_nbytes == attr.ext_nbytes);
    /* A name of only NULs is no name to the builder. */
    if (raw->name.ext_nbytes && raw->name.ext_buf[0] != '\0')
        FUZZ_CHECK(strcmp((const char *)again.name.ext_buf, (const char *)raw->name.ext_buf) == 0);
    else
        FUZZ_CHECK(again.name.ext_nbytes == 0);
    FUZZ_CHECK(again.major_type == raw->major_type && again.minor_type == raw->minor_type);

    struct ku_attribute_value_set back;
    ku_avs_init_empty(&back);
    FUZZ_CHECK(db5_import_object_attributes(&back, &out) == 0);
    FUZZ_CHECK(back.count == avs->count);
    for (size_t i = 0; i < avs->count; i++)
        FUZZ_CHECK(strcmp(ku_avs_get(&back, avs->avp[i].name), avs->avp[i].value) == 0);
    ku_avs_free(&back);
    ku_free_external(&attr);
    ku_free_external(&out);
}

/* Attribute values are file text too: read them into region fields and
 * back, and normalise the set. */
static void fuzz_region_fields(const struct ku_attribute_value_set *avs)
{
    struct rt_comb_internal comb;
    struct directory dir;
    struct ku_attribute_value_set out, norm;

    memset(&comb, 0, sizeof(comb));
    comb.magic = RT_COMB_MAGIC;
    ku_vls_init(&comb.shader);
    ku_vls_init(&comb.material);
    memset(&dir, 0, sizeof(dir));
    dir.d_magic = RT_DIR_MAGIC;
    dir.d_namep = dir.d_inline_name;
    db5_sync_attr_to_comb(&comb, avs, &dir);
    FUZZ_CHECK(!!comb.is_region == !!(dir.d_flags & RT_DIR_REGION));
    ku_avs_init_empty(&out);
    db5_sync_comb_to_attr(&out, &comb);
    ku_avs_free(&out);
    ku_vls_free(&comb.shader);
    ku_vls_free(&comb.material);

    ku_avs_init(&norm, avs->count, "fuzz");
    ku_avs_merge(&norm, avs);
    int conflicts = db5_standardize_avs(&norm);
    FUZZ_CHECK(conflicts >= 0 && (size_t)conflicts <= avs->count);
    ku_avs_free(&norm);
}

/* One object at cp: its attributes, then the rebuild. */
static void fuzz_object(const struct db5_raw_internal *raw, const uint8_t *cp)
{
    struct ku_attribute_value_set avs;
    fuzz_check_views(raw, cp);
    ku_avs_init_empty(&avs);
    int n = 0;
    if (raw->attributes.ext_nbytes)
        n = db5_import_attributes(&avs, &raw->attributes);
    if (n >= 0) {
        fuzz_round_trip(raw, &avs);
        fuzz_region_fields(&avs);
    }
    ku_avs_free(&avs);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* An exact copy, so that reading one byte too far is caught. */
    uint8_t *buf = (uint8_t *)malloc(size ? size : 1);
    if (size)
        memcpy(buf, data, size);

    const uint8_t *cp = buf, *end = buf + size;
    int objects = 0;
    while (cp < end && objects < 64) {
        struct db5_raw_internal raw;
        const uint8_t *next = db5_get_raw_internal_ptr(&raw, cp, (size_t)(end - cp));
        if (next == NULL)
            break;
        FUZZ_CHECK(next > cp && next <= end);
        fuzz_object(&raw, cp);
        cp = next;
        objects++;
    }

    /* The same bytes as a file: the stream parser agrees on each object. */
    FILE *fp = size ? fmemopen(buf, size, "rb") : NULL;
    if (fp != NULL) {
        const uint8_t *mp = buf;
        int streamed = 0;
        for (int i = 0; i < 64; i++) {
            struct db5_raw_internal raw;
            int r = db5_get_raw_internal_fp(&raw, fp);
            if (r < 0) {
                FUZZ_CHECK(raw.buf == NULL);
                break;
            }
            FUZZ_CHECK(raw.buf != NULL);
            FUZZ_CHECK(i < objects);
            FUZZ_CHECK(memcmp(raw.buf, mp, raw.object_length) == 0);
            fuzz_check_views(&raw, raw.buf);
            mp += raw.object_length;
            ku_free(raw.buf, "raw v5 object");
            streamed++;
        }
        FUZZ_CHECK(streamed == objects);
        fclose(fp);
    }
    free(buf);
    return 0;
}
