/*
 * ku/bitv.h: ku_bitv, a fixed-length bit vector whose bytes follow its
 * header in the same allocation.
 *
 * nbits is always a multiple of 8.  Bit i is bit (i mod 8) of byte i / 8,
 * counting from the least significant bit; callers set, clear and test bits
 * inline with the macros below (no bounds check).  Not synchronised.
 */
#ifndef KU_BITV_H
#define KU_BITV_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct ku_vls;

struct ku_bitv {
    struct ku_list l;     /* l.magic is KU_BITV_MAGIC */
    uint64_t nbits;       /* a multiple of 8 */
    unsigned char bits[]; /* nbits / 8 bytes */
};

#define KU_CK_BITV(_p)        KU_CK_MAGIC(_p, KU_BITV_MAGIC, "ku_bitv")

#define KU_BITV_SET(_bv, _i)  ((_bv)->bits[(size_t)(_i) >> 3] |= (unsigned char)(1u << ((_i)&7)))
#define KU_BITV_CLR(_bv, _i)  ((_bv)->bits[(size_t)(_i) >> 3] &= (unsigned char)~(1u << ((_i)&7)))
#define KU_BITV_TEST(_bv, _i) (((_bv)->bits[(size_t)(_i) >> 3] >> ((_i)&7)) & 1u)

/* A new vector of n bits rounded up to a multiple of 8, all zero. */
KORVID_EXPORT struct ku_bitv *ku_bitv_new(size_t n);

/* Zero every bit. */
KORVID_EXPORT void ku_bitv_clear(struct ku_bitv *bv);

/* Clear the links and free the vector. */
KORVID_EXPORT void ku_bitv_free(struct ku_bitv *bv);

/* A new vector with bv's length and bits; a null bv gives an empty one. */
struct ku_bitv *ku_bitv_dup(const struct ku_bitv *bv);

/* Append the bytes as lower-case hexadecimal, highest byte first (bits 0
 * and 15 of a 16-bit vector give "8001"). */
void ku_bitv_to_hex(struct ku_vls *vls, const struct ku_bitv *bv);

/* A new vector read from hexadecimal text (leading white space skipped,
 * first digit pair = highest byte), or null with a logged error when the
 * digits are fewer than 2 or odd in number. */
struct ku_bitv *ku_hex_to_bitv(const char *text);

KORVID_END_C

#endif /* KU_BITV_H */
