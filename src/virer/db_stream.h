/*
 * db_stream.h: positioned reads and writes of a database stream, on the
 * stream's descriptor so that no stdio buffer ever holds bytes that the
 * file does not have.
 *
 * Test seam: while db_stream_fail_countdown is positive, every write
 * counts it down; the write that brings it to 0 fails.  A failing write
 * that would have extended the file writes the first half of its bytes
 * first (as a full disk does); one inside the file writes nothing (as a
 * read-only or failing device does).
 */
#ifndef VIRER_DB_STREAM_H
#define VIRER_DB_STREAM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* Bytes read (short at end of file), or -1. */
int64_t db_stream_pread(FILE *fp, void *buf, size_t count, int64_t offset);

/* Bytes written; short or -1 on failure (errno set). */
int64_t db_stream_pwrite(FILE *fp, const void *buf, size_t count, int64_t offset);

/* Cut the file to length bytes; 0 or -1. */
int db_stream_truncate(FILE *fp, int64_t length);

/* Make every write so far durable before any later one; 0 or -1. */
int db_stream_sync(FILE *fp);

/* Size of the open file, or -1. */
int64_t db_stream_size(FILE *fp);

extern long db_stream_fail_countdown;

#endif /* VIRER_DB_STREAM_H */
