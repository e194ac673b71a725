/*
 * fnmatch.h: the library's shell-wildcard matcher ("*", "?", bracket
 * expressions with character classes, backslash escapes).
 */
#ifndef KU_FNMATCH_H
#define KU_FNMATCH_H

#include "korvid_export.h"

KORVID_BEGIN_C

#define KU_FNMATCH_NOESCAPE 0x1 /* a backslash is an ordinary character */
#define KU_FNMATCH_PATHNAME 0x2 /* "/" is matched only by "/" */
#define KU_FNMATCH_PERIOD   0x4 /* a leading "." is matched only by "." */
#define KU_FNMATCH_CASEFOLD 0x8 /* letter case is ignored */

#define KU_FNMATCH_NOMATCH  1

/* 0 when name matches pattern, KU_FNMATCH_NOMATCH otherwise.  A match
 * that needs more work than the matcher's budget is reported as no
 * match. */
int ku_fnmatch(const char *pattern, const char *name, int flags);

KORVID_END_C

#endif /* KU_FNMATCH_H */
