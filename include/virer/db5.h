/*
 * virer/db5.h: the version 5 object format: the byte layout of one stored
 * object, its variable-width big-endian length fields, building objects
 * into a ku_external, parsing them back from memory or a stream, free
 * objects, the file header and the table of major/minor type codes.
 *
 * Every object is a whole number of 8-byte units: magic 0x76, HFlags,
 * AFlags, BFlags, major, minor, the object length in units, then the
 * optional name, attribute and body parts (each a length field and its
 * bytes), zero padding and magic 0x35 as the last byte.  A parsed object
 * (db5_raw_internal) only points into the bytes it was parsed from; its
 * parts always lie inside the object, before the final magic.
 */
#ifndef VIRER_DB5_H
#define VIRER_DB5_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/magic.h"

KORVID_BEGIN_C

#define DB5_HEADER_MAGIC1 0x76 /* the letter v, first byte of every object */
#define DB5_HEADER_MAGIC2 0x35 /* the digit 5, last byte of every object */

/* Data-location codes (HFlags bits 0-1). */
#define DB5_DLI_APPLICATION 0
#define DB5_DLI_HEADER      1
#define DB5_DLI_FREE        2

/* Width codes of length fields: 1, 2, 4 or 8 bytes. */
#define DB5_ENC_8BIT  0
#define DB5_ENC_16BIT 1
#define DB5_ENC_32BIT 2
#define DB5_ENC_64BIT 3

/* HFlags bits. */
#define DB5HDR_HFLAGS_DLI_MASK           0x03
#define DB5HDR_HFLAGS_HIDDEN_OBJECT      0x04
#define DB5HDR_HFLAGS_NAME_WIDTH_MASK    0x18
#define DB5HDR_HFLAGS_NAME_WIDTH_SHIFT   3
#define DB5HDR_HFLAGS_NAME_PRESENT       0x20
#define DB5HDR_HFLAGS_OBJECT_WIDTH_MASK  0xc0
#define DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT 6

/* AFlags and BFlags share one layout. */
#define DB5HDR_AFLAGS_ZZZ_MASK    0x07
#define DB5HDR_AFLAGS_PRESENT     0x20
#define DB5HDR_AFLAGS_WIDTH_MASK  0xc0
#define DB5HDR_AFLAGS_WIDTH_SHIFT 6
#define DB5HDR_BFLAGS_ZZZ_MASK    0x07
#define DB5HDR_BFLAGS_PRESENT     0x20
#define DB5HDR_BFLAGS_WIDTH_MASK  0xc0
#define DB5HDR_BFLAGS_WIDTH_SHIFT 6

/* Compression codes; only "none" is written or understood. */
#define DB5_ZZZ_UNCOMPRESSED 0

/* Major types. */
#define DB5_MAJORTYPE_RESERVED   0
#define DB5_MAJORTYPE_KORVID     1
#define DB5_MAJORTYPE_ATTRIBONLY 2
#define DB5_MAJORTYPE_BINUNIF    9
#define DB5_MAJORTYPE_BINMIME    10

/* Minor types of DB5_MAJORTYPE_BINUNIF. */
#define DB5_MINORTYPE_BINU_FLOAT      2
#define DB5_MINORTYPE_BINU_DOUBLE     3
#define DB5_MINORTYPE_BINU_8BITINT_U  4
#define DB5_MINORTYPE_BINU_16BITINT_U 5
#define DB5_MINORTYPE_BINU_32BITINT_U 6
#define DB5_MINORTYPE_BINU_64BITINT_U 7
#define DB5_MINORTYPE_BINU_8BITINT    12
#define DB5_MINORTYPE_BINU_16BITINT   13
#define DB5_MINORTYPE_BINU_32BITINT   14
#define DB5_MINORTYPE_BINU_64BITINT   15

/* The parsed form of one object.  name, body and attributes are views
 * into the parsed bytes and never own memory; buf holds the bytes only
 * when the parser read them from a stream (the caller frees it). */
struct db5_raw_internal {
    uint32_t magic; /* DB5_RAW_INTERNAL_MAGIC */
    uint8_t h_object_width;
    uint8_t h_name_hidden;  /* 0 or DB5HDR_HFLAGS_HIDDEN_OBJECT */
    uint8_t h_name_present; /* 0 or DB5HDR_HFLAGS_NAME_PRESENT */
    uint8_t h_name_width;
    uint8_t h_dli;
    uint8_t a_width;
    uint8_t a_present; /* 0 or DB5HDR_AFLAGS_PRESENT */
    uint8_t a_zzz;
    uint8_t b_width;
    uint8_t b_present; /* 0 or DB5HDR_BFLAGS_PRESENT */
    uint8_t b_zzz;
    uint8_t major_type;
    uint8_t minor_type;
    uint64_t object_length; /* whole object, in bytes */
    struct ku_external name;
    struct ku_external body;
    struct ku_external attributes;
    uint8_t *buf; /* stream-read bytes, or NULL */
};

#define DB5_CK_RAW_INTERNAL(_p) KU_CK_MAGIC(_p, DB5_RAW_INTERNAL_MAGIC, "db5_raw_internal")

/* One row of the type table. */
struct db5_type {
    int major_code;
    int minor_code;
    int heed_minor; /* the minor code selects the row */
    const char *tag;
    const char *description;
};

/* 52 rows and a terminator row of zeros. */
extern const struct db5_type db5_type_table[];

/* Width code for value: 0 up to 255, 1 up to 65535, 2 below 0x7ffffffe,
 * 3 above. */
int db5_select_width(uint64_t value);

/* Write value big-endian in the width's 1, 2, 4 or 8 bytes (high bits cut
 * off); returns the address just past them.  Another width is fatal. */
uint8_t *db5_encode_length(uint8_t *out, uint64_t value, int width);

/* Read an unsigned (or, for db5_decode_signed, sign-extended) big-endian
 * number of the width's size; returns the bytes consumed.  Another width
 * is fatal.  The caller guarantees that many bytes are readable. */
int db5_decode_length(uint64_t *value, const uint8_t *in, int width);
int db5_decode_signed(int64_t *value, const uint8_t *in, int width);

/* Build one whole object into out (allocated, "external object3").  A
 * NULL or empty name means no name; a NULL or empty attributes or body
 * external means that part is absent.  A non-zero compression code is
 * fatal; so is an attribute block shorter than 4 bytes. */
void db5_export_object3(struct ku_external *out, int dli, const char *name, uint8_t hidden,
                        const struct ku_external *attrib, const struct ku_external *body, int major,
                        int minor, int a_zzz, int b_zzz);

/* Decode the 6 fixed header bytes into raw; 0, or -1 when byte 0 is not
 * the first magic (logged). */
int crack_disk_header(struct db5_raw_internal *raw, const uint8_t *cp);

/* Parse the object at address, of which nbytes bytes are readable.  On
 * success the views of raw point into those bytes, buf is NULL and the
 * result is the address just past the object.  NULL (with a message) when
 * the header, a length or the final magic is wrong, or when the object or
 * any part of it would reach past its end or past the nbytes available.
 * Nothing is allocated. */
const uint8_t *db5_get_raw_internal_ptr(struct db5_raw_internal *raw, const uint8_t *address,
                                        size_t nbytes);

/* Results of db5_get_raw_internal_fp besides 0. */
#define DB5_FP_END (-1) /* clean end of file, or a length that cannot be valid */
#define DB5_FP_BAD (-2) /* read error or malformed object */

/* Read one object from fp into a new buffer (raw->buf, "raw v5 object";
 * the caller frees it).  0 on success; -1 at a clean end of file or for a
 * length that cannot be valid; -2 for a read error, a bad header, a short
 * file, a bad final magic or a part reaching past the object (nothing is
 * left allocated then). */
int db5_get_raw_internal_fp(struct db5_raw_internal *raw, FILE *fp);

/* 1 when the 8 bytes at hp are a valid version 5 file header, else 0. */
KORVID_EXPORT int db5_header_is_valid(const unsigned char *hp);

/* A whole free object of length bytes ("db5_make_free_object"), or only
 * its first 16 bytes -- fewer when the object is shorter -- for callers
 * that write the final magic themselves ("db5_make_free_object_hdr").
 * length must be at least 8 and a multiple of 8 (assertion). */
void db5_make_free_object(struct ku_external *ext, size_t length);
void db5_make_free_object_hdr(struct ku_external *ext, size_t length);

/* *description becomes the table's description of (major, minor): 0, or
 * 1 when the table has no answer. */
int db5_type_description(const char **description, int major, int minor);

KORVID_END_C

#endif /* VIRER_DB5_H */
