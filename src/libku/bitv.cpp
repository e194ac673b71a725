/*
 * bitv.cpp: allocation, copying and hexadecimal text of bit vectors.
 *
 * Invariant: a vector is one block of sizeof(struct ku_bitv) + nbits / 8
 * bytes, nbits a multiple of 8, its list links pointing at itself while
 * allocated.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/bitv.h"

#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"

static const char kub_hex[] = "0123456789abcdef";

struct ku_bitv *ku_bitv_new(size_t n)
{
    size_t nbytes = n / 8 + (n % 8 != 0);
    size_t total = sizeof(struct ku_bitv) + nbytes;
    if (total < nbytes)
        total = SIZE_MAX; /* cannot be allocated: fatal in ku_calloc */
    struct ku_bitv *bv = (struct ku_bitv *)ku_calloc(1, total, "struct ku_bitv");
    bv->l.magic = KU_BITV_MAGIC;
    bv->l.forw = bv->l.back = &bv->l;
    bv->nbits = (uint64_t)nbytes * 8;
    return bv;
}

void ku_bitv_clear(struct ku_bitv *bv)
{
    KU_CK_BITV(bv);
    memset(bv->bits, 0, (size_t)(bv->nbits / 8));
}

void ku_bitv_free(struct ku_bitv *bv)
{
    KU_CK_BITV(bv);
    bv->l.forw = bv->l.back = NULL;
    ku_free(bv, "struct ku_bitv");
}

struct ku_bitv *ku_bitv_dup(const struct ku_bitv *bv)
{
    if (bv == NULL)
        return ku_bitv_new(0);
    KU_CK_BITV(bv);
    struct ku_bitv *copy = ku_bitv_new((size_t)bv->nbits);
    memcpy(copy->bits, bv->bits, (size_t)(bv->nbits / 8));
    return copy;
}

void ku_bitv_to_hex(struct ku_vls *vls, const struct ku_bitv *bv)
{
    KU_CK_VLS(vls);
    KU_CK_BITV(bv);
    size_t nbytes = (size_t)(bv->nbits / 8);
    ku_vls_extend(vls, 2 * nbytes + 1);
    /* Format in chunks: one append per 128 bytes, not per byte. */
    char chunk[257];
    size_t used = 0;
    for (size_t i = nbytes; i-- > 0;) {
        chunk[used++] = kub_hex[bv->bits[i] >> 4];
        chunk[used++] = kub_hex[bv->bits[i] & 0xf];
        if (used == sizeof(chunk) - 1) {
            ku_vls_strncat(vls, chunk, used);
            used = 0;
        }
    }
    if (used > 0)
        ku_vls_strncat(vls, chunk, used);
}

struct ku_bitv *ku_hex_to_bitv(const char *text)
{
    const char *s = text ? text : "";
    while (isspace((unsigned char)*s))
        s++;
    size_t ndigits = 0;
    while (isxdigit((unsigned char)s[ndigits]))
        ndigits++;
    if (ndigits < 2 || ndigits % 2 != 0) {
        ku_log("ERROR: bitv length is not a multiple of two.\nIllegal hex bitv: [%s]\n", s);
        return NULL;
    }
    size_t nbytes = ndigits / 2;
    struct ku_bitv *bv = ku_bitv_new(ndigits * 4);
    for (size_t k = 0; k < nbytes; k++) {
        int hi = ku_hex_digit((unsigned char)s[2 * k]);
        int lo = ku_hex_digit((unsigned char)s[2 * k + 1]);
        bv->bits[nbytes - 1 - k] = (unsigned char)(hi << 4 | lo);
    }
    return bv;
}
