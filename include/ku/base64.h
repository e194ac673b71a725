/*
 * base64.h: base64 (standard alphabet, "=" padding) encoding with lines of
 * at most 72 characters, and tolerant decoding.
 */
#ifndef KU_BASE64_H
#define KU_BASE64_H

#include <stddef.h>
#include "korvid_export.h"

KORVID_BEGIN_C

/* A new NUL-terminated text (free with ku_free): the base64 form of len
 * bytes, a line feed after every 72 characters and one at the end. */
char *ku_b64_encode(const unsigned char *data, size_t len);

/* Decode text, skipping every character outside the alphabet, into a new
 * NUL-terminated buffer stored in *out (free with ku_free).  Returns the
 * number of bytes; -1 when out is null. */
long ku_b64_decode(unsigned char **out, const char *text);

KORVID_END_C

#endif /* KU_BASE64_H */
