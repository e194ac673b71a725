/*
 * prog.h: where the running program lives and where it started.
 *
 * The returned texts live in process-wide 2048-byte buffers that the next
 * call overwrites.
 */
#ifndef KU_PROG_H
#define KU_PROG_H

#include <stddef.h>
#include <stdint.h>
#include "korvid_export.h"

KORVID_BEGIN_C

/* The program's base name; "(Korvid)" when none can be determined. */
const char *ku_getprogname(void);

/* Record the program's path (normally argv[0]) in place of the one the
 * runtime recorded; null or empty returns to the runtime's. */
void ku_setprogname(const char *argv0);

/* The program's full path. */
const char *ku_argv0_full_path(void);

/* Fill buf (a new 2048-byte block, label "alloc ku_getcwd", when null) with
 * the working directory that was current when the library was loaded. */
char *ku_getcwd_initial(char *buf, size_t size);

/* Fill buf (a new zeroed 2048-byte block, label "alloc ku_getcwd", and size
 * 2048 when null) with the current working directory, bounded by size.
 * Falls back to $PWD when the query fails or names nothing that exists,
 * then to ".". */
char *ku_getcwd(char *buf, size_t size);

/* Path of command along $PATH (':'-separated, an empty element meaning
 * "."), or null.  A command containing '/' that exists is returned as
 * given.  The result is a process-wide buffer that the next call
 * overwrites. */
const char *ku_which(const char *cmd);

/* Path of command in the system's program directories, then ".", or null
 * (own process-wide buffer, as ku_which). */
const char *ku_whereis(const char *cmd);

/* Wall clock in microseconds since 1970-01-01 00:00:00 UTC. */
int64_t ku_gettime(void);

/* The process id. */
int ku_process_id(void);

KORVID_END_C

#endif /* KU_PROG_H */
