/*
 * parse.cpp: setting record fields through structure descriptions, from
 * keyword=value text (ku_structparse) and from argument vectors
 * (ku_structparse_argv).
 *
 * Invariant: a store never writes outside its field: at most sp_count
 * elements, character arrays of more than one byte always terminated
 * inside the array.  Text is only read up to its terminating NUL.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/parse.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "parse_field.h"

/* Elements of a number list: one integer, or one floating-point number. */

/* Reads "[+-]digits" at s.  Returns the characters used, 0 when there is
 * no digit.  The value saturates at the 64-bit range. */
size_t parse_int_elem(const char *s, int64_t *out)
{
    const char *p = s;
    int neg = 0;
    uint64_t v = 0;

    if (*p == '+' || *p == '-')
        neg = (*p++ == '-');
    if (!parse_isdigit(*p))
        return 0;
    while (parse_isdigit(*p)) {
        unsigned d = (unsigned)(*p++ - '0');
        if (v <= (UINT64_MAX - d) / 10)
            v = v * 10 + d;
        else
            v = UINT64_MAX;
    }
    if (neg)
        *out = v > (uint64_t)INT64_MAX ? INT64_MIN : -(int64_t)v;
    else
        *out = v > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)v;
    return (size_t)(p - s);
}

/* Reads "[+-]digits[.digits][(e|E)[+-][digits]]" at s (at least one digit
 * before the exponent) and converts what it delimited, so "1e" is 1.
 * Returns the characters used, 0 when the text is no number. */
size_t parse_float_elem(const char *s, double *out)
{
    const char *p = s;
    int digits = 0;
    char small[128];
    char *buf = small;
    size_t n;

    if (*p == '+' || *p == '-')
        p++;
    while (parse_isdigit(*p)) {
        p++;
        digits++;
    }
    if (*p == '.') {
        p++;
        while (parse_isdigit(*p)) {
            p++;
            digits++;
        }
    }
    if (digits == 0)
        return 0;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-')
            p++;
        while (parse_isdigit(*p))
            p++;
    }
    n = (size_t)(p - s);
    /* Convert the delimited text alone, so that nothing after it (a hex
     * prefix, say) changes the number. */
    if (n >= sizeof(small))
        buf = (char *)ku_malloc(n + 1, "parse_float_elem number");
    memcpy(buf, s, n);
    buf[n] = '\0';
    *out = strtod(buf, NULL);
    if (buf != small)
        ku_free(buf, "parse_float_elem number");
    return n;
}

/* Skip the gap after a list element: white space, at most one separator
 * that cannot begin a number, white space. */
static const char *ps_skip_gap(const char *p, int floating)
{
    while (parse_isspace(*p))
        p++;
    if (*p != '\0' && !parse_isdigit(*p) && *p != '+' && *p != '-' && !(floating && *p == '.'))
        p++;
    while (parse_isspace(*p))
        p++;
    return p;
}

/* Store up to count integers of the value; width is 4 or 2 bytes. */
static int ps_store_ints(void *field, size_t count, size_t width, const char *value)
{
    const char *p = value;
    size_t i = 0;

    while (*p != '\0' && i < count) {
        int64_t v;
        size_t used = parse_int_elem(p, &v);
        if (used == 0)
            return KU_STRUCTPARSE_MALFORMED;
        if (width == 4)
            ((int32_t *)field)[i] = (int32_t)v;
        else
            ((int16_t *)field)[i] = (int16_t)v;
        i++;
        p = ps_skip_gap(p + used, 0);
    }
    return KU_STRUCTPARSE_OK;
}

static int ps_store_floats(double *field, size_t count, const char *value)
{
    const char *p = value;
    size_t i = 0;

    while (*p != '\0' && i < count) {
        double v;
        size_t used = parse_float_elem(p, &v);
        if (used == 0)
            return KU_STRUCTPARSE_UNKNOWN;
        field[i++] = v;
        p = ps_skip_gap(p + used, 1);
    }
    return KU_STRUCTPARSE_OK;
}

/* Characters of the value into a char[count]; a backslash before a double
 * quote is dropped. */
static void ps_store_chars(char *field, size_t count, const char *value)
{
    const char *v = value;
    size_t i = 0;

    while (*v != '\0' && i < count) {
        if (v[0] == '\\' && v[1] == '"')
            v++;
        field[i++] = *v++;
    }
    if (count > 1)
        field[i < count ? i : count - 1] = '\0';
}

int parse_struct_lookup(const struct ku_structparse *desc, const char *name, void *base,
                        const char *value, void *data)
{
    const struct ku_structparse *sdp;

    if (desc == NULL || name == NULL)
        return KU_STRUCTPARSE_UNKNOWN;
    if (value == NULL)
        value = "";
    for (sdp = desc; sdp->sp_name != NULL; sdp++) {
        char *loc = (char *)parse_field_addr(base, sdp);
        int status = KU_STRUCTPARSE_OK;

        if (loc == NULL) {
            ku_log("Structure inconsistency detected parsing '%s'\n", sdp->sp_name);
            ku_bomb("INTERNAL ERROR: encountered NULL address.\n");
        }
        if (sdp->sp_fmt[0] == '%' && sdp->sp_fmt[1] == 'p') {
            int sub;
            KU_ASSERT(sdp->sp_count == 1);
            sub = parse_struct_lookup(parse_subtable(sdp), name, base, value, data);
            /* A keyword found there but given a bad integer is an error
             * of this text, not a reason to look further. */
            if (sub == KU_STRUCTPARSE_OK || sub == KU_STRUCTPARSE_MALFORMED)
                return sub;
            continue;
        }
        if (strcmp(sdp->sp_name, name) != 0)
            continue;
        if (sdp->sp_fmt[0] != '%') {
            ku_log("parse_struct_lookup(%s): unknown format '%s'\n", name, sdp->sp_fmt);
            return KU_STRUCTPARSE_UNKNOWN;
        }
        switch (sdp->sp_fmt[1]) {
        case 'c':
        case 's': ps_store_chars(loc, sdp->sp_count, value); break;
        case 'V': ku_vls_strcpy((struct ku_vls *)loc, value); break;
        case 'd':
            if (value[0] == '!') {
                int32_t *ip = (int32_t *)loc;
                if (sdp->sp_count > 0)
                    *ip = *ip ? 0 : 1;
                break;
            }
            status = ps_store_ints(loc, sdp->sp_count, 4, value);
            break;
        case 'i': status = ps_store_ints(loc, sdp->sp_count, 2, value); break;
        case 'f':
        case 'g': status = ps_store_floats((double *)loc, sdp->sp_count, value); break;
        default:
            ku_log("parse_struct_lookup(%s): unknown format '%s'\n", name, sdp->sp_fmt);
            return KU_STRUCTPARSE_UNKNOWN;
        }
        if (sdp->sp_hook != NULL)
            sdp->sp_hook(sdp, name, base, value, data);
        return status;
    }
    return KU_STRUCTPARSE_UNKNOWN;
}

#define PS_PAIR 1 /* ps_next_pair cut out one pair */

/* One keyword=value pair of the private copy at *cpp, cut in place.
 * Returns PS_PAIR with *name and *value set, KU_STRUCTPARSE_OK at the end
 * of the text, or KU_STRUCTPARSE_MALFORMED / _UNCLOSED after logging. */
static int ps_next_pair(char **cpp, const char *whole, char **name, char **value)
{
    char *cp = *cpp;

    while (parse_isspace(*cp))
        cp++;
    if (*cp == '\0')
        return KU_STRUCTPARSE_OK;
    *name = cp;
    while (*cp != '\0' && *cp != '=')
        cp++;
    if (*cp == '\0') {
        ku_log("ku_structparse: input keyword '%s' is not followed by '=' in '%s'\n"
               "Input must be in keyword=value format.\n",
               *name, whole);
        return KU_STRUCTPARSE_MALFORMED;
    }
    *cp++ = '\0';
    if (*cp == '"') {
        *value = ++cp;
        /* The first quote right after the opening one, or not escaped
         * (right after the opening one, cp[-1] is that quote). */
        while (*cp != '\0' && !(*cp == '"' && cp[-1] != '\\'))
            cp++;
        if (*cp == '\0') {
            ku_log("ku_structparse: keyword '%s'=\" without closing \"\n", *name);
            return KU_STRUCTPARSE_UNCLOSED;
        }
    } else {
        *value = cp;
        while (*cp != '\0' && !parse_isspace(*cp))
            cp++;
    }
    if (*cp != '\0')
        *cp++ = '\0';
    *cpp = cp;
    return PS_PAIR;
}

int ku_structparse(const struct ku_vls *in, const struct ku_structparse *desc, void *base,
                   void *data)
{
    char *copy, *cp, *name = NULL, *value = NULL;
    const char *whole;
    int r;

    KU_CK_VLS(in);
    if (desc == NULL)
        return KU_STRUCTPARSE_UNKNOWN;
    whole = ku_vls_addr(in);
    copy = ku_vls_strdup(in);
    cp = copy;
    while ((r = ps_next_pair(&cp, whole, &name, &value)) == PS_PAIR) {
        r = parse_struct_lookup(desc, name, base, value, data);
        if (r == KU_STRUCTPARSE_UNKNOWN) {
            ku_log("WARNING: Keyword '%s=%s' not recognized.\n", name, value);
            ku_struct_print("Current key values:", desc, base);
        } else if (r == KU_STRUCTPARSE_MALFORMED) {
            break;
        }
    }
    /* r is KU_STRUCTPARSE_OK at the end of the text, else _MALFORMED or
     * _UNCLOSED. */
    ku_free(copy, "ku_structparse copy");
    return r;
}

/* The first entry of desc (not of its sub-tables) called name. */
static const struct ku_structparse *ps_find(const struct ku_structparse *desc, const char *name)
{
    const struct ku_structparse *sdp;

    for (sdp = desc; sdp->sp_name != NULL; sdp++) {
        if (strcmp(sdp->sp_name, name) == 0)
            return sdp;
    }
    return NULL;
}

/* The message for a keyword given as the last word, without its value. */
static void pa_missing_value(struct ku_vls *logstr, const struct ku_structparse *sdp,
                             const char *key, int left)
{
    switch (sdp->sp_fmt[1]) {
    case 'c':
    case 's':
    case 'V':
        ku_vls_printf(logstr, "not enough values for \"%s\" argument: should be %zu", key,
                      sdp->sp_count);
        break;
    case 'd':
    case 'i':
        ku_vls_printf(logstr, "not enough values for \"%s\" argument: should have %zu", key,
                      sdp->sp_count);
        break;
    default:
        ku_vls_printf(logstr,
                      "not enough values for \"%s\" argument: should have %zu, only %d given", key,
                      sdp->sp_count, left);
        break;
    }
}

static void pa_chars(struct ku_vls *logstr, char *field, size_t count, const char *key,
                     const char *value)
{
    size_t i;

    for (i = 0; i < count && value[i] != '\0'; i++)
        field[i] = value[i];
    if (i < count)
        field[i] = '\0';
    if (count > 1) {
        field[count - 1] = '\0';
        ku_vls_printf(logstr, "%s %s ", key, field);
    } else if (count == 1 && value[0] != '\0') {
        ku_vls_printf(logstr, "%s %c ", key, field[0]);
    } else {
        ku_vls_printf(logstr, "%s \"\" ", key);
    }
}

/* Skip what may stand before a list element of an argument value. */
static const char *pa_skip(const char *p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '{')
        p++;
    return p;
}

/* "%d" (width 4) and "%i" (width 2).  0, or 1 after appending the error. */
static int pa_ints(struct ku_vls *logstr, void *field, size_t count, size_t width, const char *key,
                   const char *value)
{
    const char *p = value;
    size_t i;

    ku_vls_printf(logstr, "%s ", key);
    if (value[0] == '!') {
        if (count == 0)
            return 0;
        if (width == 4) {
            int32_t *ip = (int32_t *)field;
            *ip = *ip ? 0 : 1;
            ku_vls_printf(logstr, "%d ", (int)*ip);
        } else {
            int16_t *sp = (int16_t *)field;
            *sp = (int16_t)(*sp ? 0 : 1);
            ku_vls_printf(logstr, "%d ", (int)*sp);
        }
        return 0;
    }
    for (i = 0; i < count; i++) {
        int64_t v;
        size_t used;

        p = pa_skip(p);
        if (*p == '\0') {
            ku_vls_printf(logstr, "not enough values for \"%s\" argument: should have %zu", key,
                          count);
            return 1;
        }
        used = parse_int_elem(p, &v);
        if (used == 0) {
            ku_vls_printf(logstr, "value \"%s\" to argument %s isn't an integer", value, key);
            return 1;
        }
        if (width == 4)
            ((int32_t *)field)[i] = (int32_t)v;
        else
            ((int16_t *)field)[i] = (int16_t)v;
        p += used;
    }
    ku_vls_printf(logstr, count == 1 ? "%s " : "{%s} ", value);
    return 0;
}

static int pa_floats(struct ku_vls *logstr, double *field, size_t count, const char *key,
                     const char *value)
{
    const char *p = value;
    size_t i;

    ku_vls_printf(logstr, "%s ", key);
    for (i = 0; i < count; i++) {
        double v;
        size_t used;

        p = pa_skip(p);
        if (*p == '\0') {
            ku_vls_printf(logstr,
                          "not enough values for \"%s\" argument: should have %zu, only %zu given",
                          key, count, i);
            return 1;
        }
        used = parse_float_elem(p, &v);
        if (used == 0) {
            ku_vls_printf(logstr, "value \"%s\" to argument %s isn't a float", value, key);
            return 1;
        }
        field[i] = v;
        p += used;
    }
    ku_vls_printf(logstr, count == 1 ? "%s " : "{%s} ", value);
    return 0;
}

int ku_structparse_argv(struct ku_vls *logstr, int argc, const char **argv,
                        const struct ku_structparse *desc, void *base, void *data)
{
    if (logstr == NULL || argv == NULL)
        return 0;
    KU_CK_VLS(logstr);
    if (desc == NULL) {
        ku_vls_strcat(logstr, "ku_structparse_argv: NULL desc pointer\n");
        return 1;
    }
    for (; argc > 0; argc -= 2, argv += 2) {
        const char *key = argv[0] != NULL ? argv[0] : "";
        const char *value;
        const struct ku_structparse *sdp = ps_find(desc, key);
        char *loc;
        int err = 0;

        if (sdp == NULL) {
            ku_vls_printf(logstr, "invalid attribute %s\n", key);
            return 1;
        }
        if (sdp->sp_fmt[0] != '%') {
            ku_vls_strcat(logstr, "ku_structparse_argv: unknown format\n");
            return 1;
        }
        if (sdp->sp_fmt[1] == '\0' || strchr("csVdifgp", sdp->sp_fmt[1]) == NULL) {
            ku_vls_printf(logstr, "%s line:%d Parse error, unknown format: '%s' for element \"%s\"",
                          __FILE__, __LINE__, sdp->sp_fmt, key);
            return 1;
        }
        if (sdp->sp_fmt[1] == 'p') {
            KU_ASSERT(sdp->sp_count == 1);
            ku_log("INTERNAL ERROR: referencing indirect ku_structparse table, unimplemented\n");
            if (argc >= 2 && sdp->sp_hook != NULL)
                sdp->sp_hook(sdp, key, base, argv[1] != NULL ? argv[1] : "", data);
            continue;
        }
        if (argc < 2) {
            pa_missing_value(logstr, sdp, key, argc - 1);
            return 1;
        }
        value = argv[1] != NULL ? argv[1] : "";
        loc = (char *)parse_field_addr(base, sdp);
        if (loc == NULL) {
            ku_log("Structure inconsistency detected parsing '%s'\n", sdp->sp_name);
            ku_bomb("INTERNAL ERROR: encountered NULL address.\n");
        }
        switch (sdp->sp_fmt[1]) {
        case 'c':
        case 's': pa_chars(logstr, loc, sdp->sp_count, key, value); break;
        case 'V':
            KU_ASSERT(sdp->sp_count == 1);
            ku_vls_printf(logstr, "%s ", key);
            ku_vls_strcpy((struct ku_vls *)loc, value);
            ku_vls_printf(logstr, "%s ", value);
            break;
        case 'd': err = pa_ints(logstr, loc, sdp->sp_count, 4, key, value); break;
        case 'i': err = pa_ints(logstr, loc, sdp->sp_count, 2, key, value); break;
        default: /* 'f', 'g' */
            err = pa_floats(logstr, (double *)loc, sdp->sp_count, key, value);
            break;
        }
        if (err)
            return 1;
        if (sdp->sp_hook != NULL)
            sdp->sp_hook(sdp, key, base, value, data);
    }
    return 0;
}
