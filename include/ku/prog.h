/*
 * prog.h: where the running program lives and where it started.
 *
 * The returned texts live in process-wide 2048-byte buffers that the next
 * call overwrites.
 */
#ifndef KU_PROG_H
#define KU_PROG_H

#include <stddef.h>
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

KORVID_END_C

#endif /* KU_PROG_H */
