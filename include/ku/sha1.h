/*
 * sha1.h: the SHA-1 message digest (FIPS 180-4), the basis of name-based
 * UUIDs.
 *
 * The context is the caller's; the routines keep no other state.
 */
#ifndef KU_SHA1_H
#define KU_SHA1_H

#include <stdint.h>
#include "korvid_export.h"

KORVID_BEGIN_C

#define KU_SHA1_DIGEST_LENGTH 20
#define KU_SHA1_BLOCK_LENGTH  64

struct ku_sha1_ctx {
    uint32_t state[5];
    uint32_t count[2]; /* message length in bits: low word, high word */
    uint8_t buffer[KU_SHA1_BLOCK_LENGTH];
};

/* Initial state and a bit count of 0. */
void ku_sha1_init(struct ku_sha1_ctx *ctx);
/* Add len bytes; whole blocks are compressed, the rest waits. */
void ku_sha1_update(struct ku_sha1_ctx *ctx, const void *data, uint32_t len);
/* Pad, write the 20-byte digest and clear the whole context to zero. */
void ku_sha1_final(uint8_t digest[KU_SHA1_DIGEST_LENGTH], struct ku_sha1_ctx *ctx);
/* Compress one 64-byte block into ctx->state. */
void ku_sha1_transform(struct ku_sha1_ctx *ctx, const uint8_t block[KU_SHA1_BLOCK_LENGTH]);

KORVID_END_C

#endif /* KU_SHA1_H */
