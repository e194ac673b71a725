/*
 * db5_io.cpp: version 5 objects in bytes: length fields, building an
 * object, parsing one from memory or from a stream, free objects and the
 * file header test.
 *
 * Invariant: a parse that succeeds leaves every view of the raw record
 * inside [object start + header, object end - 1), so that no reader of a
 * view goes past the object; bytes from a file never reach a fatal error.
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/db5.h"
#include "virer/debug.h"

int db5_select_width(uint64_t value)
{
    if (value <= 255)
        return DB5_ENC_8BIT;
    if (value <= 65535)
        return DB5_ENC_16BIT;
    if (value < 0x7ffffffe)
        return DB5_ENC_32BIT;
    return DB5_ENC_64BIT;
}

uint8_t *db5_encode_length(uint8_t *out, uint64_t value, int width)
{
    int n;
    switch (width) {
    case DB5_ENC_8BIT: n = 1; break;
    case DB5_ENC_16BIT: n = 2; break;
    case DB5_ENC_32BIT: n = 4; break;
    case DB5_ENC_64BIT: n = 8; break;
    default: ku_bomb("db5_encode_length(): unknown width code\n"); /* text kept byte for byte */
    }
    for (int i = n - 1; i >= 0; i--) {
        out[i] = (uint8_t)(value & 0xff);
        value >>= 8;
    }
    return out + n;
}

static int db5_width_bytes(int width)
{
    switch (width) {
    case DB5_ENC_8BIT: return 1;
    case DB5_ENC_16BIT: return 2;
    case DB5_ENC_32BIT: return 4;
    case DB5_ENC_64BIT: return 8;
    default: break;
    }
    ku_bomb("db5_decode_length(): unknown width code\n"); /* text kept byte for byte */
}

int db5_decode_length(uint64_t *value, const uint8_t *in, int width)
{
    int n = db5_width_bytes(width);
    uint64_t v = 0;
    for (int i = 0; i < n; i++)
        v = (v << 8) | in[i];
    *value = v;
    return n;
}

int db5_decode_signed(int64_t *value, const uint8_t *in, int width)
{
    int n = db5_width_bytes(width);
    uint64_t v = (in[0] & 0x80) ? ~(uint64_t)0 : 0;
    for (int i = 0; i < n; i++)
        v = (v << 8) | in[i];
    *value = (int64_t)v;
    return n;
}

/* Bytes of one optional part, its length field included. */
static size_t db5_part_need(uint64_t nbytes)
{
    return ((size_t)1 << db5_select_width(nbytes)) + (size_t)nbytes;
}

static uint8_t *db5_put_part(uint8_t *cp, const uint8_t *bytes, uint64_t nbytes, int width)
{
    cp = db5_encode_length(cp, nbytes, width);
    memcpy(cp, bytes, (size_t)nbytes);
    return cp + nbytes;
}

void db5_export_object3(struct ku_external *out, int dli, const char *name, uint8_t hidden,
                        const struct ku_external *attrib, const struct ku_external *body, int major,
                        int minor, int a_zzz, int b_zzz)
{
    size_t namelen = 0, need, total;
    uint64_t alen = 0, blen = 0;
    int h_width, n_width = 0, a_width = 0, b_width = 0;
    uint8_t *cp;

    if (name != NULL && name[0] != '\0')
        namelen = strlen(name) + 1;
    if (attrib != NULL) {
        KU_CK_EXTERNAL(attrib);
        alen = attrib->ext_nbytes;
        if (alen > 0)
            KU_ASSERT(alen >= 4);
    }
    if (body != NULL) {
        KU_CK_EXTERNAL(body);
        blen = body->ext_nbytes;
    }
    if (a_zzz != 0 || b_zzz != 0)
        ku_bomb(
            "db5_export_object3: compression not supported yet\n"); /* text kept byte for byte */

    /* The object-length field takes its width from this estimate, which
     * allows for the widest field, so it may be wider than needed. */
    need = 6 + 8 + 8;
    if (namelen) {
        n_width = db5_select_width(namelen);
        need += db5_part_need(namelen);
    }
    if (alen) {
        a_width = db5_select_width(alen);
        need += db5_part_need(alen);
    }
    if (blen) {
        b_width = db5_select_width(blen);
        need += db5_part_need(blen);
    }
    h_width = db5_select_width((need + 7) / 8);

    KU_CK_EXTERNAL(out);
    out->ext_buf = (uint8_t *)ku_malloc(need, "external object3");
    cp = out->ext_buf;
    *cp++ = DB5_HEADER_MAGIC1;
    *cp = (uint8_t)((dli & DB5HDR_HFLAGS_DLI_MASK) | (h_width << DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT));
    if (namelen)
        *cp |= (uint8_t)((n_width << DB5HDR_HFLAGS_NAME_WIDTH_SHIFT) | DB5HDR_HFLAGS_NAME_PRESENT);
    if (hidden)
        *cp |= DB5HDR_HFLAGS_HIDDEN_OBJECT;
    cp++;
    *cp++ = (uint8_t)((alen ? DB5HDR_AFLAGS_PRESENT : 0) | (a_zzz & DB5HDR_AFLAGS_ZZZ_MASK) |
                      (a_width << DB5HDR_AFLAGS_WIDTH_SHIFT));
    *cp++ = (uint8_t)((blen ? DB5HDR_BFLAGS_PRESENT : 0) | (b_zzz & DB5HDR_BFLAGS_ZZZ_MASK) |
                      (b_width << DB5HDR_BFLAGS_WIDTH_SHIFT));
    *cp++ = (uint8_t)major;
    *cp++ = (uint8_t)minor;
    cp = db5_encode_length(cp, 7, h_width); /* rewritten below */

    if (namelen)
        cp = db5_put_part(cp, (const uint8_t *)name, namelen, n_width);
    if (alen)
        cp = db5_put_part(cp, attrib->ext_buf, alen, a_width);
    if (blen)
        cp = db5_put_part(cp, body->ext_buf, blen, b_width);

    while (((size_t)(cp - out->ext_buf) + 1) % 8 != 0)
        *cp++ = 0;
    *cp++ = DB5_HEADER_MAGIC2;
    total = (size_t)(cp - out->ext_buf);
    KU_ASSERT(total <= need);
    db5_encode_length(out->ext_buf + 6, total / 8, h_width);
    out->ext_nbytes = total;
}

int crack_disk_header(struct db5_raw_internal *raw, const uint8_t *cp)
{
    if (cp[0] != DB5_HEADER_MAGIC1) {
        /* text kept byte for byte */
        ku_log("crack_disk_header() bad magic1: expected x%x, got x%x\n", DB5_HEADER_MAGIC1, cp[0]);
        if (cp[0] == 'I') {
            ku_log(
                "Concatenation of different database versions detected.\n"); /* text kept byte for byte */
            /* text kept byte for byte */
            ku_log("Run 'vormend' on all databases before concatenation (cat command).\n");
        }
        return -1;
    }
    raw->h_dli = (uint8_t)(cp[1] & DB5HDR_HFLAGS_DLI_MASK);
    raw->h_object_width =
        (uint8_t)((cp[1] & DB5HDR_HFLAGS_OBJECT_WIDTH_MASK) >> DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT);
    raw->h_name_present = (uint8_t)(cp[1] & DB5HDR_HFLAGS_NAME_PRESENT);
    raw->h_name_hidden = (uint8_t)(cp[1] & DB5HDR_HFLAGS_HIDDEN_OBJECT);
    raw->h_name_width =
        (uint8_t)((cp[1] & DB5HDR_HFLAGS_NAME_WIDTH_MASK) >> DB5HDR_HFLAGS_NAME_WIDTH_SHIFT);
    raw->a_width = (uint8_t)((cp[2] & DB5HDR_AFLAGS_WIDTH_MASK) >> DB5HDR_AFLAGS_WIDTH_SHIFT);
    raw->a_present = (uint8_t)(cp[2] & DB5HDR_AFLAGS_PRESENT);
    raw->a_zzz = (uint8_t)(cp[2] & DB5HDR_AFLAGS_ZZZ_MASK);
    raw->b_width = (uint8_t)((cp[3] & DB5HDR_BFLAGS_WIDTH_MASK) >> DB5HDR_BFLAGS_WIDTH_SHIFT);
    raw->b_present = (uint8_t)(cp[3] & DB5HDR_BFLAGS_PRESENT);
    raw->b_zzz = (uint8_t)(cp[3] & DB5HDR_BFLAGS_ZZZ_MASK);
    raw->major_type = cp[4];
    raw->minor_type = cp[5];
    if (rt_debug & RT_DEBUG_DB)
        /* text kept byte for byte */
        ku_log(
            "crack_disk_header()\n\th_dli=%d, h_object_width=%d, h_name_present=%d, h_name_width=%d, \n"
            "\ta_width=%d, a_present=%d, a_zzz=%d, \n"
            "\tb_width=%d, b_present=%d, b_zzz=%d, major=%d, minor=%d\n",
            raw->h_dli, raw->h_object_width, raw->h_name_present, raw->h_name_width, raw->a_width,
            raw->a_present, raw->a_zzz, raw->b_width, raw->b_present, raw->b_zzz, raw->major_type,
            raw->minor_type);
    return 0;
}

/* Point view at one part that starts at *pos, refusing a length field or
 * bytes that would reach the final magic at end.  who names the caller
 * and what the part in the message. */
static int db5_take_part(struct ku_external *view, const uint8_t *base, size_t *pos, size_t end,
                         int width, const char *who, const char *what)
{
    size_t lw = (size_t)1 << width;
    uint64_t len;
    if (end - *pos < lw) {
        ku_log("%s: %s length field runs past the end of the object, database possibly corrupted\n",
               who, what);
        return -1;
    }
    *pos += (size_t)db5_decode_length(&len, base + *pos, width);
    if (len > end - *pos) {
        ku_log(
            "%s: %s of %llu bytes runs past the end of the object, database possibly corrupted\n",
            who, what, (unsigned long long)len);
        return -1;
    }
    view->ext_nbytes = len;
    view->ext_buf = (uint8_t *)(base + *pos);
    *pos += (size_t)len;
    return 0;
}

/* Fill the three views of raw from the object at base, whose header and
 * object-length field end at pos.  0, or -1 when a part is malformed. */
static int db5_crack_parts(struct db5_raw_internal *raw, const uint8_t *base, size_t pos,
                           const char *who)
{
    size_t end = (size_t)raw->object_length - 1; /* the final magic */

    KU_EXTERNAL_INIT(&raw->name);
    KU_EXTERNAL_INIT(&raw->attributes);
    KU_EXTERNAL_INIT(&raw->body);
    if (raw->h_name_present) {
        if (db5_take_part(&raw->name, base, &pos, end, raw->h_name_width, who, "name") < 0)
            return -1;
        /* Readers take the name as a C string: it must end on its NUL. */
        if (raw->name.ext_nbytes == 0 || raw->name.ext_buf[raw->name.ext_nbytes - 1] != '\0') {
            ku_log("%s: name is not terminated, database possibly corrupted\n", who);
            return -1;
        }
    }
    if (raw->a_present &&
        db5_take_part(&raw->attributes, base, &pos, end, raw->a_width, who, "attributes") < 0)
        return -1;
    if (raw->b_present && db5_take_part(&raw->body, base, &pos, end, raw->b_width, who, "body") < 0)
        return -1;
    return 0;
}

const uint8_t *db5_get_raw_internal_ptr(struct db5_raw_internal *raw, const uint8_t *address,
                                        size_t nbytes)
{
    static const char who[] = "db5_get_raw_internal_ptr()";
    uint64_t units;
    size_t lw, pos;

    raw->magic = DB5_RAW_INTERNAL_MAGIC;
    raw->buf = NULL;
    if (nbytes < 6) {
        ku_log("%s: only %zu bytes left, database possibly corrupted\n", who, nbytes);
        return NULL;
    }
    if (crack_disk_header(raw, address) < 0)
        return NULL;
    lw = (size_t)1 << raw->h_object_width;
    if (nbytes - 6 < lw) {
        ku_log("%s: only %zu bytes left, database possibly corrupted\n", who, nbytes);
        return NULL;
    }
    pos = 6 + (size_t)db5_decode_length(&units, address + 6, raw->h_object_width);
    if (units == 0) {
        /* text kept byte for byte */
        ku_log(
            "db5_get_raw_internal_ptr(): object_length=%ld is too short, database possibly corrupted\n",
            0L);
        return NULL;
    }
    if (units > nbytes / 8) {
        ku_log(
            "%s: object of %llu units runs past the %zu bytes left, database possibly corrupted\n",
            who, (unsigned long long)units, nbytes);
        return NULL;
    }
    raw->object_length = units * 8;
    if (raw->object_length < pos + 1) {
        /* text kept byte for byte */
        ku_log(
            "db5_get_raw_internal_ptr(): object_length=%ld is too short, database possibly corrupted\n",
            (long)raw->object_length);
        return NULL;
    }
    if (address[raw->object_length - 1] != DB5_HEADER_MAGIC2) {
        /* text kept byte for byte */
        ku_log("db5_get_raw_internal_ptr() bad magic2: expected x%x, got x%x\n", DB5_HEADER_MAGIC2,
               address[raw->object_length - 1]);
        return NULL;
    }
    if (db5_crack_parts(raw, address, pos, who) < 0)
        return NULL;
    return address + raw->object_length;
}

/* Largest first allocation for a stream object; the buffer then doubles
 * as bytes really arrive, so a huge length in a short file costs little. */
#define DB5_FP_FIRST_CHUNK ((size_t)1 << 20)

int db5_get_raw_internal_fp(struct db5_raw_internal *raw, FILE *fp)
{
    static const char who[] = "db5_get_raw_internal_fp()";
    uint8_t header[8 + 8];
    uint64_t units, want, got;
    size_t lw, hlen, cap;
    uint8_t *buf;

    raw->magic = DB5_RAW_INTERNAL_MAGIC;
    raw->buf = NULL;
    size_t n = fread(header, 1, 6, fp);
    if (n != 6) {
        if (n == 0 && feof(fp))
            return DB5_FP_END;
        ku_log("db5_get_raw_internal_fp(): fread header error\n"); /* text kept byte for byte */
        return DB5_FP_BAD;
    }
    if (crack_disk_header(raw, header) < 0)
        return DB5_FP_BAD;
    lw = (size_t)1 << raw->h_object_width;
    if (fread(header + 6, 1, lw, fp) != lw) {
        ku_log("db5_get_raw_internal_fp(): fread lenbuf error\n"); /* text kept byte for byte */
        return DB5_FP_BAD;
    }
    hlen = 6 + (size_t)db5_decode_length(&units, header + 6, raw->h_object_width);
    if (units > ((uint64_t)1 << 61) - 1) {
        ku_log("db5_get_raw_internal_fp():  bad length read\n"); /* text kept byte for byte */
        return DB5_FP_END;
    }
    raw->object_length = units * 8;
    /* The final magic must follow the length field, not overlap it. */
    if (raw->object_length < hlen + 1) {
        /* text kept byte for byte */
        ku_log(
            "db5_get_raw_internal_fp(): object_length=%ld is too short, database possibly corrupted\n",
            (long)raw->object_length);
        return DB5_FP_END;
    }

    want = raw->object_length;
    cap = want < DB5_FP_FIRST_CHUNK ? (size_t)want : DB5_FP_FIRST_CHUNK;
    buf = (uint8_t *)ku_malloc(cap, "raw v5 object");
    memcpy(buf, header, hlen);
    got = hlen;
    while (got < want) {
        if (got == cap) {
            cap = (want - cap < cap) ? (size_t)want : cap * 2;
            buf = (uint8_t *)ku_realloc(buf, cap, "raw v5 object");
        }
        size_t r = fread(buf + got, 1, cap - (size_t)got, fp);
        got += r;
        if (r == 0)
            break;
    }
    if (got < want) {
        /* text kept byte for byte */
        ku_log("db5_get_raw_internal_fp(): database is too short, want=%ld, got=%ld\n",
               (long)(want - hlen), (long)(got - hlen));
        ku_free(buf, "raw v5 object");
        return DB5_FP_BAD;
    }
    if (buf[want - 1] != DB5_HEADER_MAGIC2) {
        /* text kept byte for byte */
        ku_log("db5_get_raw_internal_fp() bad magic2: expected x%x, got x%x\n", DB5_HEADER_MAGIC2,
               buf[want - 1]);
        ku_free(buf, "raw v5 object");
        return DB5_FP_BAD;
    }
    if (db5_crack_parts(raw, buf, hlen, who) < 0) {
        ku_free(buf, "raw v5 object");
        return DB5_FP_BAD;
    }
    raw->buf = buf;
    return 0;
}

int db5_header_is_valid(const unsigned char *hp)
{
    if (hp[0] != DB5_HEADER_MAGIC1 || hp[7] != DB5_HEADER_MAGIC2)
        return 0;
    /* HFlags: DLI header, no name, object width 1 byte; the hidden and
     * name-width bits are not examined. */
    if ((hp[1] & DB5HDR_HFLAGS_DLI_MASK) != DB5_DLI_HEADER)
        return 0;
    if (hp[1] & DB5HDR_HFLAGS_NAME_PRESENT)
        return 0;
    if (hp[1] & DB5HDR_HFLAGS_OBJECT_WIDTH_MASK)
        return 0;
    if ((hp[2] & DB5HDR_AFLAGS_ZZZ_MASK) || (hp[2] & DB5HDR_AFLAGS_PRESENT) ||
        (hp[2] & DB5HDR_AFLAGS_WIDTH_MASK))
        return 0;
    if ((hp[3] & DB5HDR_BFLAGS_ZZZ_MASK) || (hp[3] & DB5HDR_BFLAGS_PRESENT) ||
        (hp[3] & DB5HDR_BFLAGS_WIDTH_MASK))
        return 0;
    if (hp[4] != 0 || hp[5] != 0)
        return 0;
    if (hp[6] != 1)
        return 0;
    return 1;
}

/* The first bytes of a free object of length bytes into cp (zeroed by the
 * caller): magic, HFlags with the length width, the length, and, when the
 * object is whole, the final magic. */
static void db5_free_head(uint8_t *cp, size_t length)
{
    int width = db5_select_width(length / 8);
    cp[0] = DB5_HEADER_MAGIC1;
    cp[1] = (uint8_t)((width << DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT) | DB5_DLI_FREE);
    db5_encode_length(cp + 6, length / 8, width);
}

void db5_make_free_object(struct ku_external *ext, size_t length)
{
    KU_CK_EXTERNAL(ext);
    KU_ASSERT(length >= 8);
    KU_ASSERT(length % 8 == 0);
    ext->ext_buf = (uint8_t *)ku_calloc(1, length, "db5_make_free_object");
    ext->ext_nbytes = length;
    db5_free_head(ext->ext_buf, length);
    ext->ext_buf[length - 1] = DB5_HEADER_MAGIC2;
}

void db5_make_free_object_hdr(struct ku_external *ext, size_t length)
{
    KU_CK_EXTERNAL(ext);
    KU_ASSERT(length >= 8);
    KU_ASSERT(length % 8 == 0);
    /* Never longer than the object itself: a head written over an 8-byte
     * hole must not reach into the next object. */
    size_t n = length < 16 ? length : 16;
    uint8_t head[16] = { 0 };
    db5_free_head(head, length);
    ext->ext_buf = (uint8_t *)ku_calloc(1, n, "db5_make_free_object_hdr");
    memcpy(ext->ext_buf, head, n);
    ext->ext_nbytes = n;
}
