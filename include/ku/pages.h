/*
 * pages.h: large blocks: hints to the system about their pages, and
 * copies spread over the threads of the calling parallel call.
 *
 * Neither changes what a block holds: a hint only changes how fast its
 * pages first come (where the platform has no such hint it does nothing),
 * and a copy on several threads writes the bytes a plain copy would.
 */
#ifndef KU_PAGES_H
#define KU_PAGES_H

#include <stddef.h>
#include "korvid_export.h"

KORVID_BEGIN_C

/* Blocks from this size on are worth large pages. */
#define KU_LARGE_PAGES_MIN ((size_t)4 << 20)

/* Ask the system to back the whole pages of block [p, p + bytes), not
 * yet touched, with large pages where it can: each first write of a
 * small page costs a fault (about 0.75 ms a megabyte, against 0.09 with
 * large pages).  Ignored for blocks below KU_LARGE_PAGES_MIN. */
void ku_advise_large_pages(void *p, size_t bytes);

/* Copy n bytes from src to dst (blocks that do not overlap), as memcpy.
 * A copy of many megabytes made by a worker of a ku_parallel call is
 * split into shares that as many threads as that call has copy (the
 * first write of fresh pages, which costs more than the copy, is then
 * spread too); on any other thread it is one memcpy. */
void ku_copy_large(void *dst, const void *src, size_t n);

KORVID_END_C

#endif /* KU_PAGES_H */
