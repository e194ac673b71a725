/*
 * parse_field.h: pieces shared by the structure-description parsers and
 * printers: character classes, field addresses and number-list elements.
 */
#ifndef KU_PARSE_FIELD_H
#define KU_PARSE_FIELD_H

#include <ctype.h>
#include <stddef.h>
#include <stdint.h>

#include "ku/parse.h"

static inline int parse_isspace(char c)
{
    return isspace((unsigned char)c) != 0;
}

static inline int parse_isdigit(char c)
{
    return c >= '0' && c <= '9';
}

/* Address of the field of sdp in the record at base; a null base makes
 * sp_offset an absolute address.  Computed on integers, so an offset that
 * is really an address never makes an out-of-object pointer. */
static inline void *parse_field_addr(const void *base, const struct ku_structparse *sdp)
{
    return (void *)((uintptr_t)base + (uintptr_t)sdp->sp_offset);
}

/* The table a "%p" entry chains to. */
static inline const struct ku_structparse *parse_subtable(const struct ku_structparse *sdp)
{
    return (const struct ku_structparse *)(uintptr_t)sdp->sp_offset;
}

/* 1 when sp_fmt is "%" followed by letter (and nothing else matters). */
static inline int parse_kind_is(const struct ku_structparse *sdp, char letter)
{
    return sdp->sp_fmt[0] == '%' && sdp->sp_fmt[1] == letter;
}

/* "[+-]digits" at s: characters used, 0 without a digit; saturates at the
 * 64-bit range. */
size_t parse_int_elem(const char *s, int64_t *out);

/* "[+-]digits[.digits][(e|E)[+-][digits]]" with at least one digit before
 * the exponent: characters used, 0 when s holds no such number. */
size_t parse_float_elem(const char *s, double *out);

#endif /* KU_PARSE_FIELD_H */
