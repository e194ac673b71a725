/*
 * vls_vprintf.cpp: the library's printf engine, appending to a ku_vls.
 *
 * The engine walks the format itself: literal runs are copied, %s and %V are
 * formatted here, and each numeric, character and pointer conversion is
 * handed alone (its own conversion text and arguments) to the C library's
 * snprintf, whose output per conversion is limited to 511 characters.
 * Obsolete and refused conversions are reported on stderr and consume one
 * int argument.  No state outlives a call.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/vls.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "vls_grow.h"

enum vp_len { VP_NONE, VP_H, VP_HH, VP_L, VP_LL, VP_BIGL, VP_J, VP_T, VP_Z };

/* Output of one platform-formatted conversion, terminator included. */
enum { VP_BUFSZ = 512 };

/* Class codes reported before the fatal error of an unhandled character. */
enum { VP_CLASS_CONVERSION = 0x6c, VP_CLASS_OTHER = 0x6e };

/* What the parse of one conversion found. */
struct vp_spec {
    const char *pct;  /* the '%' */
    const char *conv; /* the conversion character */
    int64_t width;
    int64_t prec;
    int prec_seen;
    int left;
    int width_given; /* from '*' (or digits, for %s) */
    int prec_given;
    enum vp_len len;
    int nstars;
    int stars[2]; /* '*' arguments in order of appearance */
};

/* Read flags, widths, precisions and modifiers after the '%' at p.
 * Returns 0 when the format ends before a conversion character. */
static int vp_parse(const char *p, struct vp_spec *s, va_list *ap)
{
    memset(s, 0, sizeof *s);
    s->pct = p;
    for (p++; *p != '\0'; p++) {
        switch (*p) {
        case ' ':
        case '#':
        case '\'':
        case '+':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': break;
        case '.': s->prec_seen = 1; break;
        case '-':
            if (s->prec_seen)
                s->prec = 0;
            else
                s->left = 1;
            break;
        case '*': {
            int v = va_arg(*ap, int);
            if (s->nstars < 2)
                s->stars[s->nstars] = v;
            s->nstars++;
            if (s->prec_seen) {
                s->prec = v;
                s->prec_given = 1;
            } else {
                s->width = v;
                s->width_given = 1;
            }
            break;
        }
        case 'h': s->len = s->len == VP_H ? VP_HH : VP_H; break;
        case 'l': s->len = s->len == VP_L ? VP_LL : VP_L; break;
        case 'L': s->len = VP_BIGL; break;
        case 'j': s->len = VP_J; break;
        case 't': s->len = VP_T; break;
        case 'z': s->len = VP_Z; break;
        default:
            s->conv = p;
            if (s->width_given && s->width < 0) {
                s->width = -s->width;
                s->left = 1;
            }
            return 1;
        }
    }
    return 0;
}

/* snprintf of one conversion with its '*' arguments ahead of the value. */
template <class T>
static int vp_platform(char *buf, const char *text, const struct vp_spec *s, T value)
{
    switch (s->nstars) {
    case 0: return snprintf(buf, VP_BUFSZ, text, value);
    case 1: return snprintf(buf, VP_BUFSZ, text, s->stars[0], value);
    case 2: return snprintf(buf, VP_BUFSZ, text, s->stars[0], s->stars[1], value);
    default: return -1; /* no C conversion takes more; append nothing */
    }
}

static void vp_emit(struct ku_vls *vls, const char *buf, int n)
{
    if (n <= 0)
        return;
    ku_vls_append(vls, buf, n >= VP_BUFSZ ? VP_BUFSZ - 1 : (size_t)n);
}

static void vp_signed(struct ku_vls *vls, const char *text, const struct vp_spec *s, va_list *ap)
{
    char buf[VP_BUFSZ];
    int n;
    switch (s->len) {
    case VP_L: n = vp_platform(buf, text, s, va_arg(*ap, long)); break;
    case VP_LL:
    case VP_BIGL: n = vp_platform(buf, text, s, va_arg(*ap, long long)); break;
    case VP_J: n = vp_platform(buf, text, s, va_arg(*ap, intmax_t)); break;
    case VP_T: n = vp_platform(buf, text, s, va_arg(*ap, ptrdiff_t)); break;
    case VP_Z: n = vp_platform(buf, text, s, va_arg(*ap, ssize_t)); break;
    default: n = vp_platform(buf, text, s, va_arg(*ap, int)); break;
    }
    vp_emit(vls, buf, n);
}

static void vp_unsigned(struct ku_vls *vls, const char *text, const struct vp_spec *s, va_list *ap)
{
    char buf[VP_BUFSZ];
    int n;
    switch (s->len) {
    case VP_L: n = vp_platform(buf, text, s, va_arg(*ap, unsigned long)); break;
    case VP_LL:
    case VP_BIGL: n = vp_platform(buf, text, s, va_arg(*ap, unsigned long long)); break;
    case VP_J: n = vp_platform(buf, text, s, va_arg(*ap, uintmax_t)); break;
    case VP_T: n = vp_platform(buf, text, s, va_arg(*ap, ptrdiff_t)); break;
    case VP_Z: n = vp_platform(buf, text, s, va_arg(*ap, size_t)); break;
    default: n = vp_platform(buf, text, s, va_arg(*ap, unsigned int)); break;
    }
    vp_emit(vls, buf, n);
}

/* Append k characters of t padded with spaces to width (when given).  t may
 * be vls's own text: leading padding can move the storage, so its place is
 * kept as an index across the growth. */
static void vp_pad(struct ku_vls *vls, const char *t, size_t k, int width_given, int64_t width,
                   int left)
{
    size_t pad = (width_given && (uint64_t)width > k) ? (size_t)width - k : 0;
    int inside = vls->vls_str != NULL && t >= vls->vls_str && t < vls->vls_str + vls->vls_max;
    size_t at = inside ? (size_t)(t - vls->vls_str) : 0;
    if (!left) {
        ku_vls_append_fill(vls, ' ', pad);
        if (inside)
            t = vls->vls_str + at;
    }
    ku_vls_append(vls, t, k);
    if (left)
        ku_vls_append_fill(vls, ' ', pad);
}

/* Decimal digit run at *pp, saturating at INT_MAX (no C width is larger). */
static int64_t vp_digits(const char **pp)
{
    int64_t v = 0;
    const char *p = *pp;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX)
            v = INT_MAX;
    }
    *pp = p;
    return v;
}

static void vp_string(struct ku_vls *vls, struct vp_spec *s, va_list *ap)
{
    const char *str = va_arg(*ap, const char *);

    /* Digits in the conversion text replace '*' values. */
    int seen_dot = 0;
    for (const char *p = s->pct + 1; p < s->conv;) {
        if (*p >= '0' && *p <= '9') {
            int64_t v = vp_digits(&p);
            if (seen_dot) {
                s->prec = v;
                s->prec_given = 1;
            } else {
                s->width = v;
                s->width_given = 1;
            }
            continue;
        }
        if (*p == '.')
            seen_dot = 1;
        else if (*p == '-')
            s->left = 1;
        p++;
    }

    if (str == NULL) {
        size_t k = 6;
        if (s->width_given && (uint64_t)s->width < k)
            k = (size_t)s->width;
        ku_vls_append(vls, "(null)", k);
        return;
    }
    /* A negative precision from '*' means none, as in C. */
    size_t k = (s->prec_given && s->prec >= 0) ? strnlen(str, (size_t)s->prec) : strlen(str);
    vp_pad(vls, str, k, s->width_given, s->width, s->left);
}

static void vp_vls(struct ku_vls *vls, const struct vp_spec *s, va_list *ap)
{
    const struct ku_vls *src = va_arg(*ap, const struct ku_vls *);

    if (src == NULL) {
        size_t k = 6;
        if (s->width_given && (uint64_t)s->width < k)
            k = (size_t)s->width;
        ku_vls_append(vls, "(null)", k);
        return;
    }
    KU_CK_VLS(src);
    size_t k = src->vls_len;
    const char *t = ku_vls_addr(src);
    if (s->width_given && (uint64_t)s->width < k)
        k = (size_t)s->width;
    vp_pad(vls, t, k, s->width_given, s->width, s->left);
}

/* %n: the characters appended by this call so far, in the modifier's type. */
static void vp_count(const struct vp_spec *s, size_t count, va_list *ap)
{
    void *dst = va_arg(*ap, void *);
    if (dst == NULL)
        return;
    switch (s->len) {
    case VP_HH: *(signed char *)dst = (signed char)count; break;
    case VP_H: *(short *)dst = (short)count; break;
    case VP_L: *(long *)dst = (long)count; break;
    case VP_LL:
    case VP_BIGL: *(long long *)dst = (long long)count; break;
    case VP_J: *(intmax_t *)dst = (intmax_t)count; break;
    case VP_T: *(ptrdiff_t *)dst = (ptrdiff_t)count; break;
    case VP_Z: *(ssize_t *)dst = (ssize_t)count; break;
    default: *(int *)dst = (int)count; break;
    }
}

/* Obsolete or refused characters: report on stderr, consume one int. */
static int vp_refused(int c, va_list *ap)
{
    const char *advice;
    const char *what = "Format specifier '%c' is obsolete.\n";
    switch (c) {
    case 'C': advice = "  Use 'lc' instead.\n"; break;
    case 'D': advice = "  Use 'ld' instead.\n"; break;
    case 'O': advice = "  Use 'lo' instead.\n"; break;
    case 'S': advice = "  Use 'ls' instead.\n"; break;
    case 'U': advice = "  Use 'lu' instead.\n"; break;
    case 'm':
        what = "Format specifier '%c' is not allowed.\n";
        advice = "  Use normal formatting to print 'strerror' and 'errno').\n";
        break;
    case 'Z':
        what = "Format length modifier '%c' is obsolete.\n";
        advice = "  Use 'z' instead.\n";
        break;
    case 'I':
        what = "Format flag '%c' is not yet supported.\n";
        advice = NULL;
        break;
    default: return 0;
    }
    fprintf(stderr, what, c);
    if (advice != NULL)
        fputs(advice, stderr);
    (void)va_arg(*ap, int);
    return 1;
}

__attribute__((noreturn)) static void vp_unhandled(int c, int class_code)
{
    fprintf(stderr, "Unknown format character '%c'.\n", c);
    fprintf(stderr, "  Status flags: %x.\n", class_code);
    fflush(stderr);
    ku_bomb("ERROR: Shouldn't get here.\n");
}

/* Format one conversion; the conversion text is s->pct .. s->conv. */
static void vp_convert(struct ku_vls *vls, struct vp_spec *s, va_list *ap, size_t count)
{
    char local[64];
    size_t tlen = (size_t)(s->conv - s->pct) + 1;
    char *text =
        tlen < sizeof local ? local : (char *)ku_malloc(tlen + 1, "vls_vprintf conversion");
    memcpy(text, s->pct, tlen);
    text[tlen] = '\0';

    char buf[VP_BUFSZ];
    int c = (unsigned char)*s->conv;
    switch (c) {
    case '%': ku_vls_append(vls, "%", 1); break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        if (s->len == VP_BIGL)
            vp_emit(vls, buf, vp_platform(buf, text, s, va_arg(*ap, long double)));
        else
            vp_emit(vls, buf, vp_platform(buf, text, s, va_arg(*ap, double)));
        break;
    case 'd':
    case 'i': vp_signed(vls, text, s, ap); break;
    case 'o':
    case 'u':
    case 'x':
    case 'X': vp_unsigned(vls, text, s, ap); break;
    case 'c':
        if (s->len == VP_L)
            vp_emit(vls, buf, vp_platform(buf, text, s, va_arg(*ap, wint_t)));
        else
            vp_emit(vls, buf, vp_platform(buf, text, s, va_arg(*ap, int)));
        break;
    case 'p': vp_emit(vls, buf, vp_platform(buf, text, s, va_arg(*ap, void *))); break;
    case 's':
        if (s->len == VP_L) /* wide text: the C library converts it */
            vp_emit(vls, buf, vp_platform(buf, text, s, va_arg(*ap, const wchar_t *)));
        else
            vp_string(vls, s, ap);
        break;
    case 'V': vp_vls(vls, s, ap); break;
    case 'n': vp_count(s, count, ap); break;
    case 'A':
    case 'a': vp_unhandled(c, VP_CLASS_CONVERSION);
    case ';': vp_unhandled(c, VP_CLASS_OTHER);
    default:
        if (!vp_refused(c, ap)) {
            fprintf(stderr, "ERROR: Unknown format character '%c'.\n", c);
            (void)va_arg(*ap, int);
        }
        break;
    }
    if (text != local)
        ku_free(text, "vls_vprintf conversion");
}

void ku_vls_vprintf(struct ku_vls *vls, const char *fmt, va_list ap_in)
{
    if (vls == NULL || fmt == NULL || *fmt == '\0')
        return;
    KU_CK_VLS(vls);

    va_list ap;
    va_copy(ap, ap_in);
    size_t start_len = vls->vls_len;
    const char *p = fmt;
    while (*p != '\0') {
        const char *pct = strchr(p, '%');
        if (pct == NULL) {
            ku_vls_append(vls, p, strlen(p));
            break;
        }
        ku_vls_append(vls, p, (size_t)(pct - p));
        struct vp_spec s;
        if (!vp_parse(pct, &s, &ap))
            break; /* the format ends inside a conversion */
        vp_convert(vls, &s, &ap, vls->vls_len - start_len);
        p = s.conv + 1;
    }
    va_end(ap);
}

void ku_vls_printf(struct ku_vls *vls, const char *fmt, ...)
{
    KU_CK_VLS(vls);
    va_list ap;
    va_start(ap, fmt);
    ku_vls_vprintf(vls, fmt, ap);
    va_end(ap);
}

void ku_vls_sprintf(struct ku_vls *vls, const char *fmt, ...)
{
    KU_CK_VLS(vls);
    if (vls->vls_len != 0) {
        vls->vls_offset = 0;
        vls->vls_len = 0;
        vls->vls_str[0] = '\0';
    }
    va_list ap;
    va_start(ap, fmt);
    ku_vls_vprintf(vls, fmt, ap);
    va_end(ap);
}
