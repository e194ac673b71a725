/*
 * cv.h: data conversion cookies, integers that name an element kind (size,
 * signedness, byte order) so arrays can be converted between kinds.
 *
 * A cookie of 0 is invalid.  Bits 0-7 count values per item, 0x100 host
 * order, 0x200 signed, 0x1c00 the element type, 0x2000/0x4000 the "N" and
 * "L" suffixes.
 */
#ifndef KU_CV_H
#define KU_CV_H

#include <stddef.h>
#include "korvid_export.h"

KORVID_BEGIN_C

#define KU_CV_CNT_MASK    0x00ff
#define KU_CV_HOST_MASK   0x0100
#define KU_CV_SIGNED_MASK 0x0200
#define KU_CV_TYPE_MASK   0x1c00
#define KU_CV_8           0x0400
#define KU_CV_16          0x0800
#define KU_CV_32          0x0c00
#define KU_CV_64          0x1000 /* "long": 4 bytes in host order, 8 in network */
#define KU_CV_D           0x1400
#define KU_CV_CLIP        0x2000 /* suffix "N" */
#define KU_CV_NORMAL      0x4000 /* suffix "L" */

/* Cookie for a description of at most four characters ("nus", "hd",
 * "3hsi", "n16", ...), or 0 when it is null, empty, too long or malformed. */
int ku_cv_cookie(const char *text);

/* Bytes per element of the cookie's kind; 0 for an unknown type. */
size_t ku_cv_itemlen(int cookie);

/* The cookie with the host bit set where host order costs nothing (8-bit
 * and double always, wider integers on a big-endian host); 0 for an
 * unknown type. */
int ku_cv_prefer_host(int cookie);

/* Convert count elements at in (incookie) into out (outcookie, outsize
 * bytes).  Returns the number of elements converted exactly: elements that
 * did not fit in out, kinds that cannot be converted, and values outside
 * the output kind's range (written clamped) are not counted. */
size_t ku_cv_w_cookie(void *out, int outcookie, size_t outsize, const void *in, int incookie,
                      size_t count);

KORVID_END_C

#endif /* KU_CV_H */
