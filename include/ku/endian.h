/*
 * endian.h: the host byte order and conversions between host order and
 * network order (big-endian, IEEE 754), the form of every stored number.
 *
 * The double and float converters need distinct buffers; the integer
 * converters read each element whole before writing it, so out may be in.
 */
#ifndef KU_ENDIAN_H
#define KU_ENDIAN_H

#include <stddef.h>
#include <stdint.h>
#include "korvid_export.h"

KORVID_BEGIN_C

#define KU_LITTLE_ENDIAN 1234
#define KU_BIG_ENDIAN    4321

/* KU_LITTLE_ENDIAN or KU_BIG_ENDIAN for the running host. */
int ku_byteorder(void);

/* count host doubles at in -> 8*count network bytes at out, and back. */
void ku_cv_htond(unsigned char *out, const double *in, size_t count);
void ku_cv_ntohd(double *out, const unsigned char *in, size_t count);

/* Reverses (on a little-endian host) each of count 4-byte floats; the same
 * operation serves both directions. */
void ku_ntohf(void *out, const void *in, size_t count);

/* 16- and 32-bit integer converters: convert min(count, outsize / width)
 * elements and return that number. */
size_t ku_cv_htonss(void *out, size_t outsize, const void *in, size_t count);
size_t ku_cv_htonus(void *out, size_t outsize, const void *in, size_t count);
size_t ku_cv_htonsl(void *out, size_t outsize, const void *in, size_t count);
size_t ku_cv_ntohss(void *out, size_t outsize, const void *in, size_t count);
size_t ku_cv_ntohus(void *out, size_t outsize, const void *in, size_t count);
size_t ku_cv_ntohsl(void *out, size_t outsize, const void *in, size_t count);
size_t ku_cv_ntohul(void *out, size_t outsize, const void *in, size_t count);

KORVID_END_C

#endif /* KU_ENDIAN_H */
