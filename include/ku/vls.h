/*
 * ku/vls.h: the variable-length string ku_vls and the library's own
 * printf engine that appends to one.
 *
 * Invariant of every ku_vls: with storage, vls_offset + vls_len < vls_max
 * and the byte at vls_offset + vls_len is zero; without storage all three
 * counts are 0.  A record holding the magic and zeros (KU_VLS_INIT_ZERO) is
 * a valid empty string.
 */
#ifndef KU_VLS_H
#define KU_VLS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct ku_vls {
    uint32_t vls_magic; /* KU_VLS_MAGIC */
    char *vls_str;      /* storage, label "ku_vls_str"; null when none */
    size_t vls_offset;  /* first live character within vls_str */
    size_t vls_len;     /* number of live characters */
    size_t vls_max;     /* bytes of storage; 0 when none */
};

/* Static or automatic initialiser: an empty string without storage. */
#define KU_VLS_INIT_ZERO                                                                           \
    {                                                                                              \
        KU_VLS_MAGIC, NULL, 0, 0, 0                                                                \
    }

/* Record check; a failure is fatal through ku_badmagic. */
#define KU_CK_VLS(_vp) KU_CK_MAGIC(_vp, KU_VLS_MAGIC, "ku_vls")

/* Stamp the magic and zero the rest; null is fatal. */
void ku_vls_init(struct ku_vls *vls);

/* The live text, always zero-terminated; a record without storage gives a
 * shared empty text that callers must not write through.  A record whose
 * counts break the invariant is fatal. */
char *ku_vls_addr(const struct ku_vls *vls);

/* Number of live characters. */
size_t ku_vls_strlen(const struct ku_vls *vls);

/* Make room for n more bytes; growth is at least 32 bytes for the first
 * block and a multiple of 128 after. */
void ku_vls_extend(struct ku_vls *vls, size_t n);

/* Release the storage; the record stays a valid empty string. */
void ku_vls_free(struct ku_vls *vls);

/* Keep the first n characters; negative n keeps all but the last -n. */
void ku_vls_trunc(struct ku_vls *vls, int n);

/* Drop n characters from the front without moving the rest; negative n
 * takes back up to -n characters dropped earlier. */
void ku_vls_nibble(struct ku_vls *vls, int64_t n);

/* Appending; a null s leaves the content as it was. */
void ku_vls_putc(struct ku_vls *vls, int c);
void ku_vls_spaces(struct ku_vls *vls, size_t n);
void ku_vls_strcat(struct ku_vls *vls, const char *s);
void ku_vls_strncat(struct ku_vls *vls, const char *s, size_t n);
void ku_vls_vlscat(struct ku_vls *dest, const struct ku_vls *src);
/* Append src to dest, then empty src. */
void ku_vls_vlscatzap(struct ku_vls *dest, struct ku_vls *src);

/* Replacing; a null s leaves the content as it was. */
void ku_vls_strcpy(struct ku_vls *vls, const char *s);
void ku_vls_strncpy(struct ku_vls *vls, const char *s, size_t n);

/* Remove leading and trailing white space (isspace), moving no characters. */
void ku_vls_trimspace(struct ku_vls *vls);

/* A fresh copy of the text (label "ku_strdup string"); free with ku_free. */
char *ku_vls_strdup(const struct ku_vls *vls);

/* The text as a string the caller now owns (free with ku_free); the record
 * is left empty without storage. */
char *ku_vls_strgrab(struct ku_vls *vls);

/* Append one line from stream, without its terminator; returns the new
 * length, or -1 at end of file. */
int ku_vls_gets(struct ku_vls *vls, FILE *stream);

/* Read one line (at most size - 1 characters, the terminator kept; a
 * carriage return and line feed pair is kept as one carriage return) into
 * buffer.  Returns buffer, or null at end of file or on a bad stream. */
char *ku_fgets(char *buffer, int size, FILE *stream);

/*
 * The formatting engine.  Conversions as printf's, plus %V taking a
 * struct ku_vls pointer.  %s and %V are formatted here, numeric, character
 * and pointer conversions one at a time by the C library.  Obsolete and
 * refused conversions are reported on the standard error stream.
 * ku_vls_vprintf with a null vls or format does nothing.
 */
void ku_vls_vprintf(struct ku_vls *vls, const char *fmt, va_list ap);
/* Append formatted text. */
void ku_vls_printf(struct ku_vls *vls, const char *fmt, ...);
/* Replace the content with formatted text. */
void ku_vls_sprintf(struct ku_vls *vls, const char *fmt, ...);

KORVID_END_C

#endif /* KU_VLS_H */
