/*
 * mapped_file.h: whole-file read-only images shared by file name and
 * application tag.
 *
 * ku_open_mapped_file maps a file read-only (or reads it into a buffer when
 * it cannot be mapped) and keeps the record in one process-wide table; an
 * open of the same name with the same tag returns the same record while
 * the file's size and modification time are unchanged.  A record whose
 * file changed gets the tag "_INVALID_" and is never found again.  Records
 * stay at their address until ku_free_mapped_files releases them (only
 * those whose uses dropped to 0 or below).
 *
 * Truncation: an image that is mapped shares the file's pages, so a file
 * truncated (or rewritten in place shorter) by anyone while mapped makes
 * reads of the vanished pages raise SIGBUS.  The library never truncates a
 * file it maps; writers of such files must replace them with a new file
 * renamed over the old one, which leaves existing images intact, and the
 * next open then finds the record stale and maps the new file.
 */
#ifndef KU_MAPPED_FILE_H
#define KU_MAPPED_FILE_H

#include <stdint.h>
#include "korvid_export.h"
#include "ku/magic.h"

KORVID_BEGIN_C

/* Tag given to a record whose file changed on disk. */
#define KU_MAPPED_FILE_INVALID "_INVALID_"

struct ku_mapped_file {
    uint32_t magic;  /* KU_MAPPED_FILE_MAGIC */
    char *name;      /* owned copy of the file name */
    const void *buf; /* the image, buflen bytes; read-only */
    uint64_t buflen; /* file size at the open */
    int is_mapped;   /* 1: buf is a mapping; 0: an allocated copy */
    char *appl;      /* owned tag, null for none */
    void *apbuf;     /* tag user's converted data; never freed here */
    uint64_t apbuflen;
    int64_t modtime; /* modification time at the open, ns since 1970 */
    int uses;        /* opens not yet closed */
    void *handle;    /* platform mapping object; unused on POSIX */
};

/* The shared record for name and appl (null and "" are the same tag), or
 * null (null name, missing, unreadable or empty file). */
struct ku_mapped_file *ku_open_mapped_file(const char *name, const char *appl);

/* Give back one use; nothing is freed.  Null is ignored. */
void ku_close_mapped_file(struct ku_mapped_file *mp);

/* Release every record whose uses are 0 or below; verbose logs each. */
void ku_free_mapped_files(int verbose);

/* Open name directly when it begins with "/", else dir "/" name for each
 * directory of the null-terminated list pathp in turn; the first record
 * obtained, or null.  name and pathp must not be null (fatal). */
struct ku_mapped_file *ku_open_mapped_file_with_path(const char *const *pathp, const char *name,
                                                     const char *appl);

KORVID_END_C

#endif /* KU_MAPPED_FILE_H */
