/*
 * tcl_list.cpp: splitting a brace-and-quote list into an argument vector,
 * and freeing vectors built string by string.
 *
 * The result is one block: the pointer array (room for the number of
 * white-space characters plus 2, which bounds the element count), then the
 * element texts.  Every element's text is no longer than its source, so
 * the text area needs no more bytes than the input.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/text.h"

#include <stdint.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/str.h"

static int tl_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/* Write code point cp (below 0x10000) as UTF-8; returns the bytes written. */
static size_t tl_utf8(char *d, unsigned cp)
{
    if (cp < 0x80) {
        d[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        d[0] = (char)(0xC0 | (cp >> 6));
        d[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    d[0] = (char)(0xE0 | (cp >> 12));
    d[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    d[2] = (char)(0x80 | (cp & 0x3F));
    return 3;
}

/* One backslash sequence starting at s (s[0] is the backslash, end bounds
 * the source).  Writes its replacement to d, stores the replacement length
 * in *dn and returns the number of source characters consumed.  No
 * replacement is longer than its source. */
static size_t tl_backslash(const char *s, const char *end, char *d, size_t *dn)
{
    if (s + 1 >= end) {
        d[0] = '\\';
        *dn = 1;
        return 1;
    }
    char c = s[1];
    switch (c) {
    case 'a':
        d[0] = 7;
        *dn = 1;
        return 2;
    case 'b':
        d[0] = 8;
        *dn = 1;
        return 2;
    case 'f':
        d[0] = 12;
        *dn = 1;
        return 2;
    case 'n':
        d[0] = 10;
        *dn = 1;
        return 2;
    case 'r':
        d[0] = 13;
        *dn = 1;
        return 2;
    case 't':
        d[0] = 9;
        *dn = 1;
        return 2;
    case 'v':
        d[0] = 11;
        *dn = 1;
        return 2;
    case 'x': {
        const char *p = s + 2;
        unsigned v = 0;
        while (p < end && ku_hex_digit(*p) >= 0) {
            v = ((v << 4) | (unsigned)ku_hex_digit(*p)) & 0xFF; /* only the last two digits count */
            p++;
        }
        if (p == s + 2) {
            d[0] = 'x';
            *dn = 1;
            return 2;
        }
        d[0] = (char)v;
        *dn = 1;
        return (size_t)(p - s);
    }
    case 'u': {
        const char *p = s + 2;
        unsigned v = 0;
        while (p < end && p < s + 6 && ku_hex_digit(*p) >= 0) {
            v = (v << 4) | (unsigned)ku_hex_digit(*p);
            p++;
        }
        if (p == s + 2) {
            d[0] = 'u';
            *dn = 1;
            return 2;
        }
        *dn = tl_utf8(d, v); /* at most 3 bytes for at least 3 source characters */
        return (size_t)(p - s);
    }
    case '\n': {
        const char *p = s + 2;
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        d[0] = ' ';
        *dn = 1;
        return (size_t)(p - s);
    }
    default:
        if (c >= '0' && c <= '7') {
            const char *p = s + 1;
            unsigned v = 0;
            while (p < end && p < s + 4 && *p >= '0' && *p <= '7') {
                v = (v << 3) | (unsigned)(*p - '0');
                p++;
            }
            d[0] = (char)(v & 0xFF);
            *dn = 1;
            return (size_t)(p - s);
        }
        d[0] = c;
        *dn = 1;
        return 2;
    }
}

/* Copy [s, end) into d with backslash substitution; returns bytes written. */
static size_t tl_subst(const char *s, const char *end, char *d)
{
    size_t n = 0;
    while (s < end) {
        if (*s == '\\') {
            size_t dn;
            s += tl_backslash(s, end, d + n, &dn);
            n += dn;
        } else {
            d[n++] = *s++;
        }
    }
    return n;
}

static const char *tl_skip_blanks(const char *p)
{
    while (*p && tl_space(*p))
        p++;
    return p;
}

/* End of an element opened at p by a brace or quote, given q at where
 * the closing one should be: its content (p, q) and mode ('{' or '"'), or
 * null when it is missing or not followed by a blank or the end. */
static const char *tl_closed(const char *p, const char *q, char close, const char **cb,
                             const char **ce, char *mode)
{
    if (*q != close)
        return NULL;
    if (q[1] && !tl_space(q[1]))
        return NULL;
    *cb = p + 1;
    *ce = q;
    *mode = *p;
    return q + 1;
}

/* Find the end of the element starting at p.  On success sets the raw
 * content bounds [*cb, *ce), *mode ('{' literal, '"' or 'w' substituted)
 * and returns the position after the element; null when malformed. */
static const char *tl_element(const char *p, const char **cb, const char **ce, char *mode)
{
    if (*p == '{') {
        int depth = 1;
        const char *q = p + 1;
        while (*q) {
            if (*q == '\\' && q[1]) {
                q += 2;
                continue;
            }
            if (*q == '{') {
                depth++;
            } else if (*q == '}' && --depth == 0) {
                break;
            }
            q++;
        }
        return tl_closed(p, q, '}', cb, ce, mode);
    }
    if (*p == '"') {
        const char *q = p + 1;
        while (*q && *q != '"') {
            if (*q == '\\' && q[1])
                q++;
            q++;
        }
        return tl_closed(p, q, '"', cb, ce, mode);
    }
    const char *q = p;
    while (*q && !tl_space(*q)) {
        if (*q == '\\' && q[1] == '\n') {
            /* backslash-newline and the blanks after it are one space of
             * this element, not a separator */
            q += 2;
            while (*q == ' ' || *q == '\t')
                q++;
            continue;
        }
        if (*q == '\\' && q[1])
            q++;
        q++;
    }
    *cb = p;
    *ce = q;
    *mode = 'w';
    return q;
}

/* Results of tl_next. */
#define TL_NEXT_ELEMENT   0 /* one more element */
#define TL_NEXT_END       1 /* only blanks were left */
#define TL_NEXT_MALFORMED 2 /* a malformed element */

/* The element at or after *p (blanks skipped): its text in [*cb, *ce),
 * its kind in *mode, *p moved past it. */
static int tl_next(const char **p, const char **cb, const char **ce, char *mode)
{
    const char *q = tl_skip_blanks(*p);
    if (!*q)
        return TL_NEXT_END;
    q = tl_element(q, cb, ce, mode);
    if (q == NULL)
        return TL_NEXT_MALFORMED;
    *p = q;
    return TL_NEXT_ELEMENT;
}

int ku_argv_from_tcl_list(const char *text, int *argc, const char ***argv)
{
    if (argc == NULL || argv == NULL)
        return 1;
    if (text == NULL)
        text = "";

    /* First pass: validate and bound the vector. */
    size_t nspace = 0, len = 0;
    for (const char *s = text; *s; s++, len++)
        nspace += tl_space(*s) ? 1 : 0;
    const char *p = text, *cb, *ce;
    char mode;
    int step;
    do
        step = tl_next(&p, &cb, &ce, &mode);
    while (step == TL_NEXT_ELEMENT);
    if (step == TL_NEXT_MALFORMED)
        return 1;

    const size_t slots = nspace + 2;
    const size_t bytes = slots * sizeof(char *) + len + slots;
    char **vec = (char **)ku_malloc(bytes, "ku_tcl_list largv");
    char *area = (char *)(vec + slots);

    int n = 0;
    p = text;
    while (tl_next(&p, &cb, &ce, &mode) == TL_NEXT_ELEMENT) {
        size_t k;
        if (mode == '{') {
            k = (size_t)(ce - cb);
            memcpy(area, cb, k);
        } else {
            k = tl_subst(cb, ce, area);
        }
        area[k] = '\0';
        vec[n++] = area;
        area += k + 1;
    }
    vec[n] = NULL;
    *argc = n;
    *argv = (const char **)vec;
    return 0;
}

void ku_argv_free(size_t argc, char **argv)
{
    if (argv == NULL || argc == 0)
        return;
    for (size_t i = 0; i < argc; i++) {
        if (argv[i]) {
            ku_free(argv[i], "ku_argv_free");
            argv[i] = NULL;
        }
    }
    ku_free(argv, "ku_argv_free");
}
