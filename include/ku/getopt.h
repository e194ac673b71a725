/*
 * getopt.h: the library's command-line option scanner.
 *
 * Its state is process-wide and belongs to one thread at a time; to scan
 * another vector set ku_optind back to 1.
 */
#ifndef KU_GETOPT_H
#define KU_GETOPT_H

#include "korvid_export.h"

KORVID_BEGIN_C

KORVID_EXPORT extern int ku_optind;   /* index of the next argument; starts at 1 */
KORVID_EXPORT extern char *ku_optarg; /* argument of the last option, or null */
extern int ku_opterr;                 /* non-zero: report errors on stderr */
extern int ku_optopt;                 /* option character last examined */

/* The next option character of argv, '?' for an error, or -1 at the end of
 * the options.  optstring lists the option characters; one ":" after a
 * character means a required argument, "::" an optional one. */
KORVID_EXPORT int ku_getopt(int argc, char *const argv[], const char *optstring);

KORVID_END_C

#endif /* KU_GETOPT_H */
