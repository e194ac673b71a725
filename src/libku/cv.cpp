/*
 * cv.cpp: conversion cookies and array conversion between element kinds.
 *
 * Equal kinds are copied, pure byte-order changes go through the endian
 * converters; everything else is widened to doubles in chunks and narrowed
 * again.  Narrowing clamps to the output range before any cast, since a
 * cast of an out-of-range double is undefined.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/cv.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "ku/endian.h"
#include "ku/malloc.h"

int ku_cv_cookie(const char *in)
{
    if (in == NULL || *in == '\0' || strlen(in) > 4)
        return 0;

    const char *p = in;
    int count = 0;
    while (*p >= '0' && *p <= '9') {
        if (count < 1000)
            count = count * 10 + (*p - '0');
        p++;
    }
    if (count == 0)
        count = 1;
    else if (count > 255)
        count = 255;
    int result = count;

    if (*p == 'h') {
        result |= KU_CV_HOST_MASK;
        p++;
    } else if (*p == 'n') {
        p++;
    }
    if (*p == '\0')
        return 0;

    if (*p == 'u') {
        p++;
    } else if (*p == 's' && ((p[1] >= 'a' && p[1] <= 'z') || (p[1] >= '0' && p[1] <= '9'))) {
        /* "s" followed by a type is the sign; a final "s" is the short type. */
        result |= KU_CV_SIGNED_MASK;
        p++;
    }

    switch (*p) {
    case 'c':
    case '8':
        result |= KU_CV_8;
        p++;
        break;
    case 's':
        result |= KU_CV_16;
        p++;
        break;
    case 'i':
        result |= KU_CV_32;
        p++;
        break;
    case 'l':
        result |= KU_CV_64;
        p++;
        break;
    case 'd':
        result |= KU_CV_D;
        p++;
        break;
    case '1':
        if (p[1] != '6')
            return 0;
        result |= KU_CV_16;
        p += 2;
        break;
    case '3':
        if (p[1] != '2')
            return 0;
        result |= KU_CV_32;
        p += 2;
        break;
    case '6':
        if (p[1] != '4')
            return 0;
        result |= KU_CV_64;
        p += 2;
        break;
    default: return 0;
    }

    switch (*p) {
    case '\0': return result;
    case 'C': p++; break;
    case 'N':
        result |= KU_CV_CLIP;
        p++;
        break;
    case 'L':
        result |= KU_CV_NORMAL;
        p++;
        break;
    default: return 0;
    }
    return *p == '\0' ? result : 0;
}

size_t ku_cv_itemlen(int cookie)
{
    const int host = cookie & KU_CV_HOST_MASK;
    switch (cookie & KU_CV_TYPE_MASK) {
    case KU_CV_8: return 1;
    case KU_CV_16: return 2;
    case KU_CV_32: return 4;
    case KU_CV_64: return host ? 4 : 8;
    case KU_CV_D: return 8;
    default: return 0;
    }
}

int ku_cv_prefer_host(int cookie)
{
    if (cookie & KU_CV_HOST_MASK)
        return cookie;
    switch (cookie & KU_CV_TYPE_MASK) {
    case KU_CV_8:
    case KU_CV_D: return cookie | KU_CV_HOST_MASK;
    case KU_CV_16:
    case KU_CV_32:
    case KU_CV_64: return ku_byteorder() == KU_BIG_ENDIAN ? (cookie | KU_CV_HOST_MASK) : cookie;
    default: return 0;
    }
}

/* Read element i of a 16- or 32-bit array in the given order as a host
 * value, sign-extended when sgn is set. */
static double cv_get_int(const unsigned char *in, size_t i, int type, int sgn, int host)
{
    unsigned char b[4];
    const size_t w = type == KU_CV_16 ? 2 : 4;
    if (host) {
        memcpy(b, in + i * w, w);
        if (w == 2) {
            uint16_t u;
            memcpy(&u, b, 2);
            return sgn ? (double)(int16_t)u : (double)u;
        }
        uint32_t u;
        memcpy(&u, b, 4);
        return sgn ? (double)(int32_t)u : (double)u;
    }
    const unsigned char *q = in + i * w;
    if (w == 2) {
        uint16_t u = (uint16_t)(q[0] << 8 | q[1]);
        return sgn ? (double)(int16_t)u : (double)u;
    }
    uint32_t u = (uint32_t)q[0] << 24 | (uint32_t)q[1] << 16 | (uint32_t)q[2] << 8 | q[3];
    return sgn ? (double)(int32_t)u : (double)u;
}

/* Widen n elements to doubles; 0 when the input type has no widening. */
static int cv_widen(double *d, const unsigned char *in, size_t n, int cookie)
{
    const int type = cookie & KU_CV_TYPE_MASK;
    const int sgn = cookie & KU_CV_SIGNED_MASK;
    const int host = cookie & KU_CV_HOST_MASK;
    switch (type) {
    case KU_CV_8:
        for (size_t i = 0; i < n; i++)
            d[i] = sgn ? (double)(int8_t)in[i] : (double)in[i];
        return 1;
    case KU_CV_16:
    case KU_CV_32:
        for (size_t i = 0; i < n; i++)
            d[i] = cv_get_int(in, i, type, sgn, host);
        return 1;
    case KU_CV_D: memcpy(d, in, n * 8); return 1;
    default: return 0;
    }
}

/* Truncate toward zero and clamp into [lo, hi]; *ok is cleared when the
 * value had to be clamped (NaN included). */
static int64_t cv_narrow(double v, double lo, double hi, int *ok)
{
    if (!(v == v)) {
        *ok = 0;
        return 0;
    }
    double t = trunc(v);
    if (t < lo) {
        *ok = 0;
        return (int64_t)lo;
    }
    if (t > hi) {
        *ok = 0;
        return (int64_t)hi;
    }
    return (int64_t)t;
}

/* Narrow n doubles into out; returns how many were in range, or -1 when
 * the output type has no narrowing. */
static long cv_store(unsigned char *out, const double *d, size_t n, int cookie)
{
    const int type = cookie & KU_CV_TYPE_MASK;
    const int sgn = cookie & KU_CV_SIGNED_MASK;
    const int host = cookie & KU_CV_HOST_MASK;
    long good = 0;

    if (type == KU_CV_D) {
        memcpy(out, d, n * 8);
        return (long)n;
    }
    double lo, hi;
    size_t w;
    switch (type) {
    case KU_CV_8:
        w = 1;
        lo = sgn ? INT8_MIN : 0;
        hi = sgn ? INT8_MAX : UINT8_MAX;
        break;
    case KU_CV_16:
        w = 2;
        lo = sgn ? INT16_MIN : 0;
        hi = sgn ? INT16_MAX : UINT16_MAX;
        break;
    case KU_CV_32:
        w = 4;
        lo = sgn ? (double)INT32_MIN : 0;
        hi = sgn ? (double)INT32_MAX : (double)UINT32_MAX;
        break;
    default: return -1;
    }
    for (size_t i = 0; i < n; i++) {
        int ok = 1;
        uint32_t u = (uint32_t)cv_narrow(d[i], lo, hi, &ok);
        good += ok;
        unsigned char *q = out + i * w;
        if (w == 1) {
            q[0] = (unsigned char)u;
        } else if (host) {
            if (w == 2) {
                uint16_t s = (uint16_t)u;
                memcpy(q, &s, 2);
            } else {
                memcpy(q, &u, 4);
            }
        } else {
            for (size_t k = 0; k < w; k++)
                q[k] = (unsigned char)(u >> (8 * (w - 1 - k)));
        }
    }
    return good;
}

/* Same type, different order: the endian converter named by the input. */
static size_t cv_reorder(void *out, size_t outsize, const void *in, int incookie, size_t count)
{
    const int sgn = incookie & KU_CV_SIGNED_MASK;
    if (incookie & KU_CV_HOST_MASK) {
        if ((incookie & KU_CV_TYPE_MASK) == KU_CV_16)
            return sgn ? ku_cv_htonss(out, outsize, in, count)
                       : ku_cv_htonus(out, outsize, in, count);
        return ku_cv_htonsl(out, outsize, in, count);
    }
    if ((incookie & KU_CV_TYPE_MASK) == KU_CV_16)
        return sgn ? ku_cv_ntohss(out, outsize, in, count) : ku_cv_ntohus(out, outsize, in, count);
    return sgn ? ku_cv_ntohsl(out, outsize, in, count) : ku_cv_ntohul(out, outsize, in, count);
}

#define CV_CHUNK 4096

size_t ku_cv_w_cookie(void *out, int outcookie, size_t outsize, const void *in, int incookie,
                      size_t count)
{
    outcookie = ku_cv_prefer_host(outcookie);
    incookie = ku_cv_prefer_host(incookie);
    const size_t outlen = ku_cv_itemlen(outcookie);
    const size_t inlen = ku_cv_itemlen(incookie);
    if (outcookie == 0 || incookie == 0 || outlen == 0 || inlen == 0 || count == 0)
        return 0;

    const int intype = incookie & KU_CV_TYPE_MASK;
    const int outtype = outcookie & KU_CV_TYPE_MASK;
    if (intype == outtype) {
        if ((incookie & KU_CV_HOST_MASK) == (outcookie & KU_CV_HOST_MASK)) {
            size_t n = outsize / outlen;
            if (count < n)
                n = count;
            if (n > 0)
                memmove(out, in, n * outlen);
            return n;
        }
        if (intype == KU_CV_16 || intype == KU_CV_32)
            return cv_reorder(out, outsize, in, incookie, count);
    }

    /* Longs have no conversion; say so instead of writing garbage. */
    if (intype == KU_CV_64) {
        fputs("Unimplemented input format\n", stderr);
        return 0;
    }
    if (outtype == KU_CV_64) {
        fputs("Unimplemented output format\n", stderr);
        return 0;
    }

    size_t chunkmax = count < CV_CHUNK ? count : CV_CHUNK;
    double *t1 = (double *)ku_malloc(chunkmax * 8, "convert.c: t1");
    unsigned char *op = (unsigned char *)out;
    const unsigned char *ip = (const unsigned char *)in;
    size_t result = 0;
    while (count > 0 && outsize >= outlen) {
        size_t n = count < CV_CHUNK ? count : CV_CHUNK;
        if (n > outsize / outlen)
            n = outsize / outlen;
        cv_widen(t1, ip, n, incookie);
        long good = cv_store(op, t1, n, outcookie);
        result += (size_t)good;
        op += n * outlen;
        outsize -= n * outlen;
        ip += n * inlen;
        count -= n;
    }
    ku_free(t1, "convert.c: t1");
    return result;
}
