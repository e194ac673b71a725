/*
 * fnmatch.cpp: ku_fnmatch.
 *
 * A recursive matcher: each "*" tries the rest of the pattern at every
 * later position of the name.  Two guards keep it bounded: every attempt
 * may advance through at most FNM_BUDGET pattern characters (running out
 * means no match), and a trial that ran off the end of the name aborts the
 * enclosing "*" loops, since trying the same rest at later positions
 * cannot do better.  That keeps patterns with many stars polynomial.
 * Trials nest once per "*", so their depth is capped as well (beyond it
 * the answer is no match) to keep huge patterns from exhausting the stack.
 */
#include "ku/fnmatch.h"

#include <ctype.h>
#include <string.h>

#include "ku/log.h"

#define FNM_BUDGET    10000
#define FNM_MAX_DEPTH 1000 /* nested "*" trials; bounds the stack */

enum { FNM_MATCH = 0, FNM_FAIL = 1, FNM_ABORT = 2, FNM_EXHAUSTED = 3 };

static int fnm_fold(int c, int flags)
{
    return (flags & KU_FNMATCH_CASEFOLD) ? tolower((unsigned char)c) : c;
}

static int fnm_class(const char *name, size_t len, int c)
{
    static const struct {
        const char *name;
        int (*test)(int);
    } classes[] = {
        { "alnum", isalnum }, { "alpha", isalpha }, { "blank", isblank }, { "cntrl", iscntrl },
        { "digit", isdigit }, { "graph", isgraph }, { "lower", islower }, { "print", isprint },
        { "punct", ispunct }, { "space", isspace }, { "upper", isupper }, { "xdigit", isxdigit },
    };
    for (size_t i = 0; i < sizeof classes / sizeof classes[0]; i++)
        if (strlen(classes[i].name) == len && strncmp(classes[i].name, name, len) == 0)
            return classes[i].test((unsigned char)c) ? 1 : 0;
    return -1;
}

/* Match one name character c against the bracket expression after the
 * "[" at p.  Returns 1 (member), 0 (not a member) or -1 (malformed: the
 * "[" is then literal); *after is set past the closing "]". */
static int fnm_bracket(const char *p, int c, int flags, const char **after)
{
    int negate = 0, found = 0;
    if (*p == '!' || *p == '^') {
        negate = 1;
        p++;
    }
    const int fc = fnm_fold(c, flags);
    int first = 1;
    for (;;) {
        if (*p == '\0')
            return -1;
        if (*p == ']' && !first)
            break;
        first = 0;
        if (*p == '/' && (flags & KU_FNMATCH_PATHNAME))
            return 0; /* a "/" can never be matched by a bracket */
        if (*p == '[' && p[1] == ':') {
            const char *q = p + 2;
            const char *e = strstr(q, ":]");
            if (e == NULL)
                return -1;
            int r = fnm_class(q, (size_t)(e - q), c);
            if (r < 0) {
                ku_log("Unknown character class type: %.*s\n", (int)(e - q), q);
                return -1;
            }
            found |= r;
            p = e + 2;
            continue;
        }
        int lo = (unsigned char)*p;
        if (lo == '\\' && !(flags & KU_FNMATCH_NOESCAPE)) {
            p++;
            if (*p == '\0')
                return -1;
            lo = (unsigned char)*p;
        }
        p++;
        if (*p == '-' && p[1] != ']' && p[1] != '\0') {
            int hi = (unsigned char)p[1];
            p += 2;
            if (hi == '\\' && !(flags & KU_FNMATCH_NOESCAPE)) {
                if (*p == '\0')
                    return -1;
                hi = (unsigned char)*p++;
            }
            /* Ranges follow the order of signed characters. */
            signed char slo = (signed char)fnm_fold(lo, flags),
                        shi = (signed char)fnm_fold(hi, flags);
            signed char sc = (signed char)fc;
            if (sc >= slo && sc <= shi)
                found = 1;
        } else if (fnm_fold(lo, flags) == fc) {
            found = 1;
        }
    }
    *after = p + 1;
    return found != negate;
}

/* A name position holds a leading period when the period flag is set and
 * it starts the name or (with the path flag) follows a "/". */
static int fnm_leading_period(const char *name, const char *start, int flags)
{
    if (!(flags & KU_FNMATCH_PERIOD) || *name != '.')
        return 0;
    return name == start || ((flags & KU_FNMATCH_PATHNAME) && name[-1] == '/');
}

static int fnm_match(const char *p, const char *n, const char *start, int flags, int depth)
{
    int budget = FNM_BUDGET;
    if (depth > FNM_MAX_DEPTH)
        return FNM_EXHAUSTED;
    for (;;) {
        if (budget-- <= 0)
            return FNM_EXHAUSTED;
        char c = *p++;
        switch (c) {
        case '\0': return *n == '\0' ? FNM_MATCH : FNM_FAIL;
        case '?':
            if (*n == '\0')
                return FNM_ABORT;
            if ((*n == '/' && (flags & KU_FNMATCH_PATHNAME)) || fnm_leading_period(n, start, flags))
                return FNM_FAIL;
            n++;
            break;
        case '*': {
            while (*p == '*')
                p++;
            if (fnm_leading_period(n, start, flags))
                return FNM_FAIL;
            if (*p == '\0') {
                if ((flags & KU_FNMATCH_PATHNAME) && strchr(n, '/'))
                    return FNM_FAIL;
                return FNM_MATCH;
            }
            if (*p == '/' && (flags & KU_FNMATCH_PATHNAME)) {
                n = strchr(n, '/');
                if (n == NULL)
                    return FNM_FAIL;
                break;
            }
            const int sub = flags & ~KU_FNMATCH_PERIOD;
            for (; *n; n++) {
                int r = fnm_match(p, n, start, sub, depth + 1);
                if (r != FNM_FAIL)
                    return r;
                if (*n == '/' && (flags & KU_FNMATCH_PATHNAME))
                    return FNM_FAIL;
            }
            return fnm_match(p, n, start, sub, depth + 1) == FNM_MATCH ? FNM_MATCH : FNM_ABORT;
        }
        case '[': {
            if (*n == '\0')
                return FNM_ABORT;
            if ((*n == '/' && (flags & KU_FNMATCH_PATHNAME)) || fnm_leading_period(n, start, flags))
                return FNM_FAIL;
            const char *after = NULL;
            int r = fnm_bracket(p, (unsigned char)*n, flags, &after);
            if (r < 0) {
                if (*n != '[')
                    return FNM_FAIL; /* malformed: "[" is literal */
                n++;
                break;
            }
            if (r == 0)
                return FNM_FAIL;
            p = after;
            n++;
            break;
        }
        case '\\':
            if (!(flags & KU_FNMATCH_NOESCAPE)) {
                if (*p != '\0')
                    c = *p++;
                /* a trailing backslash matches a backslash */
            }
            /* fall through */
        default:
            if (*n == '\0')
                return FNM_ABORT;
            if (fnm_fold(c, flags) != fnm_fold(*n, flags))
                return FNM_FAIL;
            n++;
            break;
        }
    }
}

int ku_fnmatch(const char *pattern, const char *name, int flags)
{
    if (pattern == NULL || name == NULL)
        return KU_FNMATCH_NOMATCH;
    return fnm_match(pattern, name, name, flags, 0) == FNM_MATCH ? 0 : KU_FNMATCH_NOMATCH;
}
