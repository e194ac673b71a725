/*
 * scan.cpp: ku_sscanf, a scanner that hands the C library's sscanf one
 * conversion at a time and keeps the input position itself.
 *
 * Each step matches white space, literal text or exactly one conversion;
 * every platform call ends in "%n" so the position moves by what that
 * conversion consumed.  %s and %[ without a maximum field width are
 * refused (fatal), so no conversion writes an unbounded amount; %V appends
 * to a ku_vls.
 */
#include "ku/str.h"

#include <ctype.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "vls_grow.h"

/* The message of the last refused format of this thread: kept reachable so
 * that a recovered fatal error leaves no leak behind. */
static thread_local char *scan_bomb_text;

__attribute__((noreturn)) static void scan_refuse(const char *fmt0)
{
    struct ku_vls msg = KU_VLS_INIT_ZERO;
    ku_vls_printf(&msg,
                  "ERROR.\n  ku_sscanf was called with bad format string: \"%s\"\n"
                  "  %%s and %%[...] conversions must be bounded using a maximum field width.",
                  fmt0);
    if (scan_bomb_text != NULL)
        ku_free(scan_bomb_text, "ku_sscanf message");
    scan_bomb_text = ku_vls_strgrab(&msg);
    ku_bomb(scan_bomb_text);
}

/* One conversion as read from the format. */
struct scan_conv {
    int suppress;  /* '*' */
    int hash;      /* '#': %V stops at white space */
    int zero;      /* leading '0' flag */
    int has_width; /* digits other than the zero flag */
    long width;
    char mods[4]; /* length modifier text */
    int nmods;
    int conv;
    const char *set; /* '[': from '[' through ']' */
    size_t setlen;
};

/* Outcome of a step: keep going, or stop with the result. */
enum { SCAN_GO = 0, SCAN_STOP = 1, SCAN_EOF = 2, SCAN_BAD = 3 };

/* Read the conversion at f (just past '%'); returns the character after it,
 * or null when the format is malformed. */
static const char *scan_parse(const char *f, struct scan_conv *c)
{
    memset(c, 0, sizeof *c);
    for (;; f++) {
        if (*f == '*') {
            c->suppress = 1;
        } else if (*f == '#') {
            c->hash = 1;
        } else if (*f == '0' && !c->has_width) {
            c->zero = 1;
        } else if (*f >= '0' && *f <= '9') {
            c->has_width = 1;
            c->width = c->width * 10 + (*f - '0');
            if (c->width > INT_MAX)
                c->width = INT_MAX;
        } else if (strchr("hlLjtz", *f) != NULL && *f != '\0') {
            if (c->nmods >= 2)
                return NULL;
            c->mods[c->nmods++] = *f;
        } else {
            break;
        }
    }
    if (*f == '\0')
        return NULL;
    c->conv = (unsigned char)*f++;
    if (c->conv == '[') {
        const char *s = f;
        if (*s == '^')
            s++;
        if (*s == ']')
            s++;
        while (*s != '\0' && *s != ']')
            s++;
        if (*s != ']')
            return NULL;
        c->set = f - 1;
        c->setlen = (size_t)(s - c->set) + 1;
        f = s + 1;
    }
    return f;
}

static int scan_is_long(const struct scan_conv *c)
{
    return c->nmods >= 1 && c->mods[0] == 'l';
}

/* Literal text: match it byte by byte after the pending white space. */
static int scan_literal(const char *in, size_t *pos, const char *lit, size_t n, int ws)
{
    size_t p = *pos;
    if (ws)
        while (isspace((unsigned char)in[p]))
            p++;
    for (size_t i = 0; i < n; i++, p++) {
        if (in[p] == '\0')
            return SCAN_EOF;
        if (in[p] != lit[i])
            return SCAN_STOP;
    }
    *pos = p;
    return SCAN_GO;
}

/* %V: append characters to a ku_vls. */
static int scan_vls(const char *in, size_t *pos, const struct scan_conv *c, int ws, int *count,
                    va_list *ap)
{
    struct ku_vls *vls = c->suppress ? NULL : va_arg(*ap, struct ku_vls *);
    size_t p = *pos;
    if (in[p] == '\0')
        return SCAN_EOF;
    if (vls != NULL)
        KU_CK_VLS(vls);
    if (ws || c->hash)
        while (isspace((unsigned char)in[p]))
            p++;
    size_t limit = c->has_width ? (size_t)c->width : c->zero ? 0 : SIZE_MAX;
    size_t n = 0;
    while (n < limit && in[p + n] != '\0' && !(c->hash && isspace((unsigned char)in[p + n])))
        n++;
    if (n == 0) {
        if (!c->suppress)
            return SCAN_STOP;
        *pos = p;
        return SCAN_GO;
    }
    if (vls != NULL) {
        ku_vls_append(vls, in + p, n);
        (*count)++;
    }
    *pos = p + n;
    return SCAN_GO;
}

/* %n: the position in the type of the length modifier. */
static void scan_position(const struct scan_conv *c, size_t pos, va_list *ap)
{
    if (c->suppress)
        return;
    void *dst = va_arg(*ap, void *);
    if (dst == NULL)
        return;
    if (c->nmods == 2 && c->mods[0] == 'h')
        *(signed char *)dst = (signed char)pos;
    else if (c->nmods == 1 && c->mods[0] == 'h')
        *(short *)dst = (short)pos;
    else if (c->nmods == 2 || (c->nmods == 1 && strchr("jtz", c->mods[0]) != NULL))
        *(int64_t *)dst = (int64_t)pos;
    else
        *(int *)dst = (int)pos;
}

/* One conversion through the platform scanner. */
static int scan_platform(const char *in, size_t *pos, const struct scan_conv *c, int ws, int *count,
                         va_list *ap)
{
    char local[96];
    size_t need = c->setlen + 32;
    char *piece = need <= sizeof local ? local : (char *)ku_malloc(need, "ku_sscanf piece");
    size_t k = 0;

    if (ws)
        piece[k++] = ' ';
    piece[k++] = '%';
    if (c->suppress)
        piece[k++] = '*';
    if (c->has_width)
        k += (size_t)snprintf(piece + k, need - k, "%ld", c->width);
    else if (c->conv == 'c')
        piece[k++] = '1';
    memcpy(piece + k, c->mods, (size_t)c->nmods);
    k += (size_t)c->nmods;
    if (c->conv == '[') {
        memcpy(piece + k, c->set, c->setlen);
        k += c->setlen;
    } else {
        /* Every floating form reads the same input. */
        piece[k++] = strchr("aAeEfFgG", c->conv) != NULL ? 'f' : (char)c->conv;
    }
    memcpy(piece + k, "%n", 3);

    int used = -1;
    int r;
    if (c->suppress) {
        r = sscanf(in + *pos, piece, &used);
    } else {
        void *dst = va_arg(*ap, void *);
        r = sscanf(in + *pos, piece, dst, &used);
    }
    if (piece != local)
        ku_free(piece, "ku_sscanf piece");

    if (r == EOF)
        return SCAN_EOF;
    if (used < 0) /* the conversion did not match */
        return c->suppress ? SCAN_GO : SCAN_STOP;
    *count += r;
    *pos += (size_t)used;
    return SCAN_GO;
}

/* The conversion c after pending white space ws. */
static int scan_convert(const char *fmt0, const char *in, size_t *pos, const struct scan_conv *c,
                        int ws, int *count, va_list *ap)
{
    switch (c->conv) {
    case '%': return scan_literal(in, pos, "%", 1, ws);
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'p':
    case 'a':
    case 'A':
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G': return scan_platform(in, pos, c, ws, count, ap);
    case 'c':
    case 's':
    case '[':
        if (scan_is_long(c))
            return SCAN_BAD; /* wide characters are not read here */
        if (c->conv != 'c' && !c->has_width) {
            if (!c->zero)
                scan_refuse(fmt0);
            if (!c->suppress) {
                char *dst = va_arg(*ap, char *);
                if (dst != NULL)
                    dst[0] = '\0';
                (*count)++;
            }
            return SCAN_GO;
        }
        return scan_platform(in, pos, c, ws, count, ap);
    case 'n':
        if (ws)
            while (isspace((unsigned char)in[*pos]))
                (*pos)++;
        scan_position(c, *pos, ap);
        return SCAN_GO;
    case 'V': return scan_vls(in, pos, c, ws, count, ap);
    default: return SCAN_STOP;
    }
}

static int scan_run(const char *src, const char *fmt0, va_list *ap)
{
    const char *f = fmt0;
    size_t pos = 0;
    int count = 0;

    for (;;) {
        int ws = 0;
        while (isspace((unsigned char)*f)) {
            ws = 1;
            f++;
        }
        if (*f == '\0')
            return count;

        int step;
        if (*f != '%') {
            const char *lit = f;
            while (*f != '\0' && *f != '%' && !isspace((unsigned char)*f))
                f++;
            step = scan_literal(src, &pos, lit, (size_t)(f - lit), ws);
        } else {
            struct scan_conv c;
            const char *next = scan_parse(f + 1, &c);
            if (next == NULL)
                return -1;
            f = next;
            step = scan_convert(fmt0, src, &pos, &c, ws, &count, ap);
        }
        switch (step) {
        case SCAN_GO: break;
        case SCAN_STOP: return count;
        case SCAN_EOF: return count > 0 ? count : -1;
        default: return -1;
        }
    }
}

int ku_sscanf(const char *src, const char *fmt0, ...)
{
    KU_ASSERT(src != NULL);
    KU_ASSERT(fmt0 != NULL);
    va_list ap;
    va_start(ap, fmt0);
    int r = scan_run(src, fmt0, &ap);
    va_end(ap);
    return r;
}
