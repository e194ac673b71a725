/*
 * cache_entry.cpp: the bytes of one preparation-cache entry: a version 5
 * object named by its key, typed "korvid/cache" by its attributes, whose
 * body is the raw length (4 bytes, big-endian) and one LZ4 block.
 *
 * Invariant: an entry file is outside input.  The decoder reads nothing
 * past its buffer, allocates no more than the block can decompress to,
 * and hands out a state only when it decompressed to exactly the declared
 * length and matches the digest stored beside it, so a damaged entry
 * never reaches a serializer; it never raises a fatal error.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <lz4.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/sha1.h"
#include "virer/cache.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"

/* Fixed texts: attribute names are read back by every build. */
#define CACHE_ENTRY_ATTR_MIME    "mime_type"
#define CACHE_ENTRY_ATTR_VERSION "rt_cache::version"
#define CACHE_ENTRY_ATTR_SHA1    "rt_cache::sha1"
#define CACHE_ENTRY_ATTR_OBJ     "rt_cache::source_obj"
#define CACHE_ENTRY_ATTR_G       "rt_cache::source_g"

/* An LZ4 block never expands its input more than 255 times: the cap on
 * the length a block of comp bytes may declare. */
#define CACHE_ENTRY_LZ4_MAX_RATIO 255u

#define CACHE_ENTRY_SHA1_TEXT     (2 * KU_SHA1_DIGEST_LENGTH + 1)

static void cache_entry_put_be32(uint8_t *out, uint32_t v)
{
    out[0] = (uint8_t)(v >> 24);
    out[1] = (uint8_t)(v >> 16);
    out[2] = (uint8_t)(v >> 8);
    out[3] = (uint8_t)v;
}

static uint32_t cache_entry_get_be32(const uint8_t *in)
{
    return (uint32_t)in[0] << 24 | (uint32_t)in[1] << 16 | (uint32_t)in[2] << 8 | in[3];
}

static void cache_entry_digest(char text[CACHE_ENTRY_SHA1_TEXT], const uint8_t *bytes, size_t n)
{
    static const char hex[] = "0123456789abcdef";
    uint8_t digest[KU_SHA1_DIGEST_LENGTH];
    struct ku_sha1_ctx ctx;

    ku_sha1_init(&ctx);
    if (n > 0)
        ku_sha1_update(&ctx, bytes, (uint32_t)n);
    ku_sha1_final(digest, &ctx);
    for (int i = 0; i < KU_SHA1_DIGEST_LENGTH; i++) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0xf];
    }
    text[2 * KU_SHA1_DIGEST_LENGTH] = '\0';
}

/* The body: raw length, then the state as one LZ4 block.  0, or -1 when
 * the compressor refuses the state. */
static int cache_entry_compress(struct ku_external *body, const struct ku_external *state)
{
    static const char empty = 0;
    int raw = (int)state->ext_nbytes;
    int bound = LZ4_compressBound(raw);
    const char *src = raw > 0 ? (const char *)state->ext_buf : &empty;

    if (bound <= 0)
        return -1;
    uint8_t *buf = (uint8_t *)ku_malloc((size_t)bound + 4, "buffer");
    int comp = LZ4_compress_default(src, (char *)buf + 4, raw, bound);
    if (comp <= 0) {
        ku_free(buf, "buffer");
        return -1;
    }
    cache_entry_put_be32(buf, (uint32_t)raw);
    body->ext_buf = buf;
    body->ext_nbytes = (uint64_t)comp + 4;
    return 0;
}

int rt_cache_entry_encode(struct ku_external *out, const char *key, const struct ku_external *state,
                          size_t version, const char *source_obj, const char *source_g)
{
    const struct ku_external *external = state;
    struct ku_external body = KU_EXTERNAL_INIT_ZERO;
    struct ku_external attrs = KU_EXTERNAL_INIT_ZERO;
    struct ku_attribute_value_set avs;
    char text[CACHE_ENTRY_SHA1_TEXT];

    KU_CK_EXTERNAL(out);
    KU_CK_EXTERNAL(external);
    KU_ASSERT(external->ext_nbytes < INT_MAX);
    if (cache_entry_compress(&body, state) < 0)
        return -1;

    ku_avs_init(&avs, 8, "rt_cache attributes");
    ku_avs_add(&avs, CACHE_ENTRY_ATTR_MIME, RT_CACHE_MIME_TYPE);
    snprintf(text, sizeof(text), "%zu", version);
    ku_avs_add(&avs, CACHE_ENTRY_ATTR_VERSION, text);
    cache_entry_digest(text, state->ext_buf, (size_t)state->ext_nbytes);
    ku_avs_add(&avs, CACHE_ENTRY_ATTR_SHA1, text);
    if (source_obj && *source_obj)
        ku_avs_add(&avs, CACHE_ENTRY_ATTR_OBJ, source_obj);
    if (source_g && *source_g)
        ku_avs_add(&avs, CACHE_ENTRY_ATTR_G, source_g);
    db5_export_attributes(&attrs, &avs);
    ku_avs_free(&avs);

    db5_export_object3(out, DB5_DLI_APPLICATION, key, 0, &attrs, &body, DB5_MAJORTYPE_BINMIME, 0,
                       DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    ku_free_external(&attrs);
    ku_free_external(&body);
    return 0;
}

/* A whole base-10 number: digits only, no sign, no range error. */
static int cache_entry_parse_version(const char *text, size_t *version)
{
    size_t v = 0;

    if (!text || !*text)
        return -1;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        size_t d = (size_t)(*p - '0');
        if (v > (SIZE_MAX - d) / 10)
            return -1;
        v = v * 10 + d;
    }
    *version = v;
    return 0;
}

/* The attributes: mime type, version and digest text (copied out). */
static int cache_entry_read_attrs(const struct db5_raw_internal *raw, size_t *version,
                                  char digest[CACHE_ENTRY_SHA1_TEXT])
{
    struct ku_attribute_value_set avs;
    int result = RT_CACHE_ENTRY_DAMAGED;

    if (raw->attributes.ext_nbytes == 0)
        return RT_CACHE_ENTRY_DAMAGED;
    ku_avs_init_empty(&avs);
    if (db5_import_attributes(&avs, &raw->attributes) < 0)
        return RT_CACHE_ENTRY_DAMAGED;
    const char *mime = ku_avs_get(&avs, CACHE_ENTRY_ATTR_MIME);
    const char *sha = ku_avs_get(&avs, CACHE_ENTRY_ATTR_SHA1);
    if (mime && strcmp(mime, RT_CACHE_MIME_TYPE) != 0) {
        result = RT_CACHE_ENTRY_FOREIGN;
    } else if (mime && sha && strlen(sha) == CACHE_ENTRY_SHA1_TEXT - 1 &&
               cache_entry_parse_version(ku_avs_get(&avs, CACHE_ENTRY_ATTR_VERSION), version) ==
                   0) {
        memcpy(digest, sha, CACHE_ENTRY_SHA1_TEXT);
        result = RT_CACHE_ENTRY_OK;
    }
    ku_avs_free(&avs);
    return result;
}

/* Decompress the body into a new buffer of exactly the declared length,
 * refusing lengths the block cannot hold. */
static int cache_entry_inflate(const struct ku_external *body, struct ku_external *state)
{
    if (body->ext_nbytes < 5 || body->ext_nbytes - 4 > (uint64_t)INT_MAX)
        return RT_CACHE_ENTRY_DAMAGED;
    uint32_t raw = cache_entry_get_be32(body->ext_buf);
    uint64_t comp = body->ext_nbytes - 4;
    if (raw > RT_CACHE_STATE_MAX || (uint64_t)raw > comp * CACHE_ENTRY_LZ4_MAX_RATIO)
        return RT_CACHE_ENTRY_DAMAGED;
    char *buf = (char *)ku_malloc(raw > 0 ? raw : 1, "buffer");
    int got = LZ4_decompress_safe((const char *)body->ext_buf + 4, buf, (int)comp, (int)raw);
    if (got < 0 || (uint32_t)got != raw) {
        ku_free(buf, "buffer");
        return RT_CACHE_ENTRY_DAMAGED;
    }
    state->ext_buf = (uint8_t *)buf;
    state->ext_nbytes = raw;
    return RT_CACHE_ENTRY_OK;
}

int rt_cache_entry_decode(const uint8_t *bytes, size_t n, struct ku_external *state,
                          size_t *version)
{
    struct db5_raw_internal raw;
    char want[CACHE_ENTRY_SHA1_TEXT], got[CACHE_ENTRY_SHA1_TEXT];
    size_t v = 0;

    KU_CK_EXTERNAL(state);
    state->ext_buf = NULL;
    state->ext_nbytes = 0;
    if (!bytes || n == 0)
        return RT_CACHE_ENTRY_DAMAGED;
    const uint8_t *end = db5_get_raw_internal_ptr(&raw, bytes, n);
    if (!end || end != bytes + n)
        return RT_CACHE_ENTRY_DAMAGED;
    int r = cache_entry_read_attrs(&raw, &v, want);
    if (r != RT_CACHE_ENTRY_OK)
        return r;
    if (cache_entry_inflate(&raw.body, state) != RT_CACHE_ENTRY_OK)
        return RT_CACHE_ENTRY_DAMAGED;
    cache_entry_digest(got, state->ext_buf, (size_t)state->ext_nbytes);
    if (strcmp(got, want) != 0) {
        ku_free_external(state);
        state->ext_nbytes = 0;
        return RT_CACHE_ENTRY_DAMAGED;
    }
    *version = v;
    return RT_CACHE_ENTRY_OK;
}
