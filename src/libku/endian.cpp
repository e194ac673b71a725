/*
 * endian.cpp: host/network byte-order conversion of arrays.
 *
 * Network order is big-endian; on a little-endian host every multi-byte
 * element is reversed, on a big-endian host copied.  All access goes
 * through memcpy so that neither side needs to be aligned.
 */
#include "ku/endian.h"

#include <string.h>

int ku_byteorder(void)
{
    const uint16_t probe = 0x0102;
    unsigned char b[2];
    memcpy(b, &probe, 2);
    return b[0] == 0x02 ? KU_LITTLE_ENDIAN : KU_BIG_ENDIAN;
}

/* Copy count groups of width bytes, reversing each group on a little-endian
 * host.  Each group is read into a scratch word first, so out may equal in. */
static void cv_groups(unsigned char *out, const unsigned char *in, size_t count, size_t width)
{
    const int little = ku_byteorder() == KU_LITTLE_ENDIAN;
    unsigned char t[8];
    for (size_t i = 0; i < count; i++) {
        memcpy(t, in + i * width, width);
        if (little) {
            for (size_t k = 0; k < width; k++)
                out[i * width + k] = t[width - 1 - k];
        } else {
            memcpy(out + i * width, t, width);
        }
    }
}

void ku_cv_htond(unsigned char *out, const double *in, size_t count)
{
    cv_groups(out, (const unsigned char *)in, count, 8);
}

void ku_cv_ntohd(double *out, const unsigned char *in, size_t count)
{
    cv_groups((unsigned char *)out, in, count, 8);
}

void ku_ntohf(void *out, const void *in, size_t count)
{
    cv_groups((unsigned char *)out, (const unsigned char *)in, count, 4);
}

/* The integer converters share one body: the limit by outsize is the only
 * thing beyond the byte reversal. */
static size_t cv_int(void *out, size_t outsize, const void *in, size_t count, size_t width)
{
    size_t n = outsize / width;
    if (count < n)
        n = count;
    cv_groups((unsigned char *)out, (const unsigned char *)in, n, width);
    return n;
}

size_t ku_cv_htonss(void *out, size_t outsize, const void *in, size_t count)
{
    return cv_int(out, outsize, in, count, 2);
}
size_t ku_cv_htonus(void *out, size_t outsize, const void *in, size_t count)
{
    return cv_int(out, outsize, in, count, 2);
}
size_t ku_cv_htonsl(void *out, size_t outsize, const void *in, size_t count)
{
    return cv_int(out, outsize, in, count, 4);
}
size_t ku_cv_ntohss(void *out, size_t outsize, const void *in, size_t count)
{
    return cv_int(out, outsize, in, count, 2);
}
size_t ku_cv_ntohus(void *out, size_t outsize, const void *in, size_t count)
{
    return cv_int(out, outsize, in, count, 2);
}
size_t ku_cv_ntohsl(void *out, size_t outsize, const void *in, size_t count)
{
    return cv_int(out, outsize, in, count, 4);
}
size_t ku_cv_ntohul(void *out, size_t outsize, const void *in, size_t count)
{
    return cv_int(out, outsize, in, count, 4);
}
