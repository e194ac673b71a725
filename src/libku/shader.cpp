/*
 * shader.cpp: converting shader text between the key=value
 * form (plastic sh=4 sp=.5) and the list form (plastic {sh 4 sp .5}),
 * including the nesting shaders "stack" and "envmap".
 *
 * Both directions only append to the caller's ku_vls; on failure it keeps
 * what was appended before.  The key=value side works on a private copy,
 * so the caller's text is never written.  A list pair the key=value form
 * cannot carry back as it is (a name with spaces, a value that needs
 * quotes and holds a quote) is refused with a message, never written
 * changed: what a writer stores must read back the same.  Nesting through "stack" and
 * "envmap" is bounded (SH_MAX_DEPTH), so stored text cannot exhaust the
 * stack.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/shader.h"

#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "parse_field.h"

/* Deepest nesting of shaders inside shaders that is converted. */
#define SH_MAX_DEPTH 64

static int sh_too_deep(int depth)
{
    if (depth <= SH_MAX_DEPTH)
        return 0;
    ku_log("ERROR: shaders nested deeper than %d levels\n", SH_MAX_DEPTH);
    return 1;
}

static const char *sh_skip_space(const char *p)
{
    while (parse_isspace(*p))
        p++;
    return p;
}

int ku_key_eq_to_key_val(const char *in, const char **next, struct ku_vls *out)
{
    enum { KEY, VALUE, QUOTED } state = KEY;
    const char *p = in, *s;

    if (next == NULL || out == NULL)
        return -1;
    KU_CK_VLS(out);
    *next = NULL;
    if (p == NULL)
        return 0;
    while (*p != '\0') {
        switch (state) {
        case KEY:
            if (parse_isspace(*p)) {
                p++;
            } else if (*p == ';') {
                *next = p + 1;
                return 0;
            } else {
                for (s = p; *p != '\0' && *p != '='; p++)
                    ;
                ku_vls_strncat(out, s, (size_t)(p - s));
                ku_vls_putc(out, ' ');
                if (*p == '=')
                    p++;
                state = VALUE;
            }
            break;
        case VALUE:
            if (parse_isspace(*p)) {
                p++;
            } else if (*p == '"') {
                p++;
                state = QUOTED;
            } else {
                for (s = p; *p != '\0' && !parse_isspace(*p) && *p != ';'; p++)
                    ;
                ku_vls_strncat(out, s, (size_t)(p - s));
                if (*p != '\0')
                    ku_vls_putc(out, ' ');
                state = KEY;
            }
            break;
        case QUOTED:
            ku_vls_strcat(out, " {");
            /* p[-1] is the opening quote at first, so an empty value ends
             * at once. */
            for (s = p; *p != '\0' && !(*p == '"' && p[-1] != '\\'); p++)
                ;
            ku_vls_strncat(out, s, (size_t)(p - s));
            /* An unclosed quote still gets its brace, so the list stays
             * balanced; the text has ended then. */
            ku_vls_putc(out, '}');
            if (*p == '"') {
                p++;
                if (*p != '\0' && *p != ';')
                    ku_vls_putc(out, ' ');
            }
            state = KEY;
            break;
        }
    }
    if (state == QUOTED)
        ku_vls_strcat(out, " {}"); /* a lone opening quote ended the text */
    return 0;
}

static int sh_to_list(char *cp, struct ku_vls *out, int depth);

/* "stack" followed by its ";"-separated shaders at cp. */
static int sh_stack_to_list(char *cp, struct ku_vls *out, int depth)
{
    int failed = 0;

    ku_vls_strcat(out, "stack {");
    for (;;) {
        char *piece, *semi;

        cp = (char *)sh_skip_space(cp);
        if (*cp == '\0')
            break;
        piece = cp;
        semi = strchr(cp, ';');
        if (semi != NULL) {
            *semi = '\0';
            cp = semi + 1;
        } else {
            cp += strlen(cp);
        }
        ku_vls_putc(out, '{');
        if (sh_to_list(piece, out, depth + 1) != 0)
            failed = 1;
        ku_vls_strcat(out, "} ");
    }
    ku_vls_putc(out, '}');
    return failed;
}

/* cp is a private, writable copy; pieces are cut in it. */
static int sh_to_list(char *cp, struct ku_vls *out, int depth)
{
    if (sh_too_deep(depth))
        return 1;
    for (;;) {
        const char *word, *next = NULL;
        size_t wlen, mark;
        int braced;

        cp = (char *)sh_skip_space(cp);
        for (word = cp; *cp != '\0' && !parse_isspace(*cp) && *cp != ';'; cp++)
            ;
        wlen = (size_t)(cp - word);
        if (wlen == 5 && ku_strncasecmp(word, "stack", 5) == 0)
            return sh_stack_to_list(cp, out, depth);
        if (wlen == 6 && ku_strncasecmp(word, "envmap", 6) == 0) {
            int r;
            ku_vls_strcat(out, "envmap {");
            r = sh_to_list(cp, out, depth + 1);
            ku_vls_putc(out, '}');
            return r != 0 ? 1 : 0;
        }
        ku_vls_strncat(out, word, wlen);
        cp = (char *)sh_skip_space(cp);
        if (*cp == '\0')
            return 0;
        if (*cp == ';') {
            cp++;
            continue;
        }
        ku_vls_strcat(out, " {");
        mark = ku_vls_strlen(out);
        braced = (*cp == '{');
        if (ku_key_eq_to_key_val(braced ? cp + 1 : cp, &next, out) != 0)
            return 1;
        if (!braced) {
            if (ku_vls_strlen(out) > mark)
                ku_vls_putc(out, '}');
            else
                ku_vls_trunc(out, -2); /* nothing came: take back the " {" */
        }
        if (next == NULL)
            return 0;
        cp += next - cp; /* next points into cp's buffer */
    }
}

int ku_shader_to_list(const char *in, struct ku_vls *out)
{
    char *copy;
    int r;

    KU_CK_VLS(out);
    copy = ku_strdup(in != NULL ? in : "", "ku_shader_to_list copy");
    r = sh_to_list(copy, out, 0);
    ku_free(copy, "ku_shader_to_list copy");
    return r;
}

static void sh_sep(struct ku_vls *out)
{
    if (ku_vls_strlen(out) > 0)
        ku_vls_putc(out, ' ');
}

/* Whether w can stand bare after "key=" (or as a key) and read back as
 * itself: the key=value reader ends it at white space or ";", a leading
 * quote would open a quoted value, and the list reader takes braces and a
 * trailing backslash as syntax. */
static int sh_bare_ok(const char *w)
{
    size_t n = strlen(w);

    if (n == 0 || w[0] == '"' || w[n - 1] == '\\')
        return 0;
    for (const char *p = w; *p != '\0'; p++)
        if (parse_isspace(*p) || *p == '{' || *p == '}' || *p == ';')
            return 0;
    return 1;
}

/* Whether w can be written inside quotes and read back as itself: no
 * quote (it would close the value), no backslash, balanced braces (the
 * list form carries the value in braces). */
static int sh_quoted_ok(const char *w)
{
    int depth = 0;

    for (const char *p = w; *p != '\0'; p++) {
        if (*p == '"' || *p == '\\')
            return 0;
        if (*p == '{')
            depth++;
        else if (*p == '}' && --depth < 0)
            return 0;
    }
    return depth == 0;
}

/* key=value for one pair, 0; or 1 with a message when the key=value form
 * cannot carry the pair so that reading it back gives the same pair. */
static int sh_put_pair(const char *key, const char *value, struct ku_vls *out)
{
    if (!sh_bare_ok(key) || strchr(key, '=') != NULL) {
        ku_log("ERROR: shader parameter name '%s' cannot be written as key=value\n", key);
        return 1;
    }
    if (sh_bare_ok(value) && parse_list_length(value) < 2) {
        ku_vls_printf(out, " %s=%s", key, value);
        return 0;
    }
    if (!sh_quoted_ok(value)) {
        ku_log("ERROR: shader parameter %s value '%s' cannot be written as key=value\n", key,
               value);
        return 1;
    }
    ku_vls_printf(out, " %s=\"%s\"", key, value);
    return 0;
}

/* The pairs of a parameter list (name already appended).  0, or 1. */
static int sh_params_to_key_eq(const char *params, struct ku_vls *out)
{
    int n = parse_list_length(params), i;

    if (n == 1) {
        ku_vls_putc(out, ' ');
        ku_vls_strcat(out, params);
        return 0;
    }
    if (n % 2 != 0) {
        ku_log("ERROR: shader parameters must be even numbered! (key value pairings)\n\t%s\n",
               params);
        return 1;
    }
    int failed = 0;
    for (i = 0; i < n && !failed; i += 2) {
        char *key = parse_list_elem(params, i);
        char *value = parse_list_elem(params, i + 1);
        if (key != NULL && value != NULL)
            failed = sh_put_pair(key, value, out);
        if (key != NULL)
            ku_free(key, "shader keyword");
        if (value != NULL)
            ku_free(value, "shader value");
    }
    return failed;
}

/* Nested shaders' results are not used (a bad stacked shader leaves the
 * others converted), but text nested too deeply sets *deep, which makes
 * the whole conversion fail. */
static int sh_to_key_eq(const char *in, struct ku_vls *out, int depth, int *deep)
{
    char *name, *params;
    int n, r = 0;

    if (in == NULL)
        return 0;
    if (sh_too_deep(depth)) {
        *deep = 1;
        return 1;
    }
    n = parse_list_length(in);
    if (n == 0)
        return 0;
    if (n == 1) {
        sh_sep(out);
        ku_vls_strcat(out, in);
        return 0;
    }
    if (n > 2) {
        ku_log("ERROR: expecting exactly two shader parameters (not %d)!!\n\t%s\n", n, in);
        return 1;
    }
    name = parse_list_elem(in, 0);
    if (name == NULL) {
        ku_log("ERROR: failed to parse valid shader name\n");
        return 1;
    }
    params = parse_list_elem(in, 1);
    if (params == NULL) {
        ku_log("ERROR: failed to parse valid shader parameters\n");
        ku_free(name, "shader name");
        return 1;
    }
    sh_sep(out);
    if (strcmp(name, "envmap") == 0) {
        ku_vls_strcat(out, "envmap");
        (void)sh_to_key_eq(params, out, depth + 1, deep);
    } else if (strcmp(name, "stack") == 0) {
        int count = parse_list_length(params), i;
        ku_vls_strcat(out, "stack");
        for (i = 0; i < count; i++) {
            char *shader = parse_list_elem(params, i);
            if (i > 0)
                ku_vls_putc(out, ';');
            if (shader != NULL) {
                (void)sh_to_key_eq(shader, out, depth + 1, deep);
                ku_free(shader, "stacked shader");
            }
        }
    } else {
        ku_vls_strcat(out, name);
        if (params[0] != '\0')
            r = sh_params_to_key_eq(params, out);
    }
    ku_free(name, "shader name");
    ku_free(params, "shader params");
    return r;
}

int ku_shader_to_key_eq(const char *in, struct ku_vls *out)
{
    int deep = 0, r;

    KU_CK_VLS(out);
    r = sh_to_key_eq(in, out, 0, &deep);
    return r != 0 || deep ? 1 : 0;
}
