/*
 * sha1.cpp: SHA-1 over a caller-held context.
 *
 * Invariant of a context between calls: the low 9 bits of the bit count,
 * divided by 8, are the bytes waiting in buffer (always fewer than 64).
 */
#include "ku/sha1.h"

#include <string.h>

// Hashes a byte stream with SHA-1, keeping the chaining state, a 64-bit count of message bits and
// a partial block in the caller's context. Init must come first; update may then be called
// repeatedly with pieces of any size, running the transform on each completed 64-byte block. Final
// pads through update itself, writes the digest and zeroes the context, so another message needs a
// new init.
static inline uint32_t rol(uint32_t x, int n)
{
    // n must be 1 to 31: 0 would shift right by 32, which is undefined.
    return (x << n) | (x >> (32 - n));
}

void ku_sha1_init(struct ku_sha1_ctx *ctx)
{
    ctx->state[0] = 0x67452301U;
    ctx->state[1] = 0xEFCDAB89U;
    ctx->state[2] = 0x98BADCFEU;
    ctx->state[3] = 0x10325476U;
    ctx->state[4] = 0xC3D2E1F0U;
    ctx->count[0] = ctx->count[1] = 0;
    memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void ku_sha1_transform(struct ku_sha1_ctx *ctx, const uint8_t block[KU_SHA1_BLOCK_LENGTH])
{
    uint32_t w[80];
    // Words are assembled big-endian byte by byte, so host byte order and block alignment do not
    // matter.
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 |
               (uint32_t)block[4 * i + 2] << 8 | (uint32_t)block[4 * i + 3];
    for (int i = 16; i < 80; i++)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3],
             e = ctx->state[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999U;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1U;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCU;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6U;
        }
        uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    ctx->state[0] += a;
    ctx->state[1] += b;
    ctx->state[2] += c;
    ctx->state[3] += d;
    ctx->state[4] += e;
}

void ku_sha1_update(struct ku_sha1_ctx *ctx, const void *data, uint32_t len)
{
    if (len == 0)
        return;
    const uint8_t *p = (const uint8_t *)data;
    uint32_t have = (ctx->count[0] >> 3) & 63;
    uint32_t bits_lo = len << 3;

    ctx->count[0] += bits_lo;
    // An unsigned sum below its addend has wrapped, so carry into the high word.
    if (ctx->count[0] < bits_lo)
        ctx->count[1]++;
    // These are the top three bits lost by len << 3: a len of 0x20000000 gives bits_lo 0 and adds
    // 1 here.
    ctx->count[1] += len >> 29;

    if (have) {
        uint32_t need = 64 - have;
        if (len < need) {
            memcpy(ctx->buffer + have, p, len);
            return;
        }
        memcpy(ctx->buffer + have, p, need);
        ku_sha1_transform(ctx, ctx->buffer);
        p += need;
        len -= need;
    }
    while (len >= 64) {
        ku_sha1_transform(ctx, p);
        p += 64;
        len -= 64;
    }
    if (len)
        memcpy(ctx->buffer, p, len);
}

void ku_sha1_final(uint8_t digest[KU_SHA1_DIGEST_LENGTH], struct ku_sha1_ctx *ctx)
{
    uint8_t lenbytes[8];
    // Save the length before padding, because the update calls below raise the count.
    for (int i = 0; i < 4; i++) {
        lenbytes[i] = (uint8_t)(ctx->count[1] >> (24 - 8 * i));
        lenbytes[4 + i] = (uint8_t)(ctx->count[0] >> (24 - 8 * i));
    }
    static const uint8_t pad[64] = { 0x80 };
    uint32_t have = (ctx->count[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving room for the length: 55 waiting bytes need 1, but 56
    // need 64, spilling into another block.
    uint32_t padlen = have < 56 ? 56 - have : 120 - have;
    ku_sha1_update(ctx, pad, padlen);
    ku_sha1_update(ctx, lenbytes, 8);
    for (int i = 0; i < 5; i++) {
        digest[4 * i] = (uint8_t)(ctx->state[i] >> 24);
        digest[4 * i + 1] = (uint8_t)(ctx->state[i] >> 16);
        digest[4 * i + 2] = (uint8_t)(ctx->state[i] >> 8);
        digest[4 * i + 3] = (uint8_t)ctx->state[i];
    }
    memset(ctx, 0, sizeof *ctx);
}
