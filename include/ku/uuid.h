/*
 * uuid.h: random (version 4) and name-based (version 5) UUIDs and their
 * text form.
 *
 * A UUID is 16 bytes in the byte order of its text form; byte 6 carries the
 * version in its high nibble, byte 8 the variant (binary 10) in its two
 * high bits.
 */
#ifndef KU_UUID_H
#define KU_UUID_H

#include <stddef.h>
#include <stdint.h>
#include "korvid_export.h"

KORVID_BEGIN_C

#define KU_UUID_LEN      16
#define KU_UUID_TEXT_LEN 37 /* 36 characters and the NUL */

/* Fill uuid; version 5 from SHA-1 of namespace_uuid then name when namelen
 * is not 0 and both pointers are given, else version 4 from the system's
 * random source.  Returns the version made. */
int ku_uuid_create(uint8_t uuid[KU_UUID_LEN], size_t namelen, const void *name,
                   const uint8_t namespace_uuid[KU_UUID_LEN]);

/* Upper-case 8-4-4-4-12 text into the 37 bytes at text; returns 0. */
int ku_uuid_encode(const uint8_t uuid[KU_UUID_LEN], char text[KU_UUID_TEXT_LEN]);

KORVID_END_C

#endif /* KU_UUID_H */
