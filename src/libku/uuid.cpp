/*
 * uuid.cpp: UUID creation and text form.
 *
 * Random UUIDs draw every byte from the system's non-deterministic source
 * (the C library's rand() is too weak and too often mis-scaled for ids that
 * must not collide); name-based ones are the first 16 bytes of SHA-1 over
 * the namespace and the name.
 */
#include "ku/uuid.h"

#include <stdio.h>
#include <random>

#include "ku/sha1.h"

/* No ku_bomb is reachable here, so the standard generator may live on the
 * stack. */
static void uuid_random_bytes(uint8_t uuid[KU_UUID_LEN])
{
    std::random_device rd;
    for (int i = 0; i < KU_UUID_LEN; i += 4) {
        unsigned int r = rd();
        for (int k = 0; k < 4; k++)
            uuid[i + k] = (uint8_t)(r >> (8 * k));
    }
}

int ku_uuid_create(uint8_t uuid[KU_UUID_LEN], size_t namelen, const void *name,
                   const uint8_t namespace_uuid[KU_UUID_LEN])
{
    if (namelen == 0 || name == NULL || namespace_uuid == NULL) {
        uuid_random_bytes(uuid);
        uuid[6] = (uint8_t)((uuid[6] & 0x0F) | 0x40);
        uuid[8] = (uint8_t)((uuid[8] & 0x3F) | 0x80);
        return 4;
    }

    struct ku_sha1_ctx ctx;
    uint8_t digest[KU_SHA1_DIGEST_LENGTH];
    const uint8_t *p = (const uint8_t *)name;
    ku_sha1_init(&ctx);
    ku_sha1_update(&ctx, namespace_uuid, KU_UUID_LEN);
    /* The digest takes 32-bit lengths; longer names go in slices. */
    while (namelen > 0) {
        uint32_t n = namelen > 0x40000000U ? 0x40000000U : (uint32_t)namelen;
        ku_sha1_update(&ctx, p, n);
        p += n;
        namelen -= n;
    }
    ku_sha1_final(digest, &ctx);
    for (int i = 0; i < KU_UUID_LEN; i++)
        uuid[i] = digest[i];
    uuid[6] = (uint8_t)((uuid[6] & 0x0F) | 0x50);
    uuid[8] = (uint8_t)((uuid[8] & 0x3F) | 0x80);
    return 5;
}

int ku_uuid_encode(const uint8_t uuid[KU_UUID_LEN], char text[KU_UUID_TEXT_LEN])
{
    snprintf(text, KU_UUID_TEXT_LEN,
             "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", uuid[0],
             uuid[1], uuid[2], uuid[3], uuid[4], uuid[5], uuid[6], uuid[7], uuid[8], uuid[9],
             uuid[10], uuid[11], uuid[12], uuid[13], uuid[14], uuid[15]);
    return 0;
}
