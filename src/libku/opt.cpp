/*
 * opt.cpp: converters of option arguments to booleans, doubles, ints and
 * strings, for the text interfaces of the primitives.
 *
 * Every converter uses exactly one argument on success (result 1) and
 * explains a failure in msg (result -1).
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/text.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "ku/vls.h"

/* The common missing-argument test; returns 1 when argv[0] is usable. */
static int opt_have(struct ku_vls *msg, size_t argc, const char **argv, const char *name)
{
    if (argc != 0 && argv != NULL && argv[0] != NULL && argv[0][0] != '\0')
        return 1;
    if (msg)
        ku_vls_printf(msg, "ERROR: missing required argument: %s\n", name);
    return 0;
}

int ku_opt_bool(struct ku_vls *msg, size_t argc, const char **argv, void *value)
{
    if (!opt_have(msg, argc, argv, "ku_opt_bool"))
        return -1;
    int t = ku_str_true(argv[0]);
    if (t != 0 && t != 1) {
        if (msg)
            ku_vls_printf(msg, "Invalid input for boolean type: %s\n", argv[0]);
        return -1;
    }
    if (value)
        *(int *)value = t;
    return 1;
}

int ku_opt_fastf_t(struct ku_vls *msg, size_t argc, const char **argv, void *value)
{
    if (!opt_have(msg, argc, argv, "ku_opt_fastf_t"))
        return -1;
    char *end = NULL;
    errno = 0;
    double d = strtod(argv[0], &end);
    if (end == argv[0] || *end != '\0') {
        if (msg)
            ku_vls_printf(msg, "Invalid string specifier for fastf_t: %s\n", argv[0]);
        return -1;
    }
    /* Overflow, or underflow to zero; a subnormal result is kept. */
    if (errno == ERANGE && (d == 0.0 || fabs(d) == HUGE_VAL)) {
        if (msg)
            ku_vls_printf(msg, "Invalid input for fastf_t (range error): %s\n", argv[0]);
        return -1;
    }
    if (value)
        *(double *)value = d;
    return 1;
}

int ku_opt_int(struct ku_vls *msg, size_t argc, const char **argv, void *value)
{
    if (!opt_have(msg, argc, argv, "ku_opt_int"))
        return -1;
    char *end = NULL;
    errno = 0;
    long l = strtol(argv[0], &end, 0);
    if (end == argv[0] || *end != '\0') {
        if (msg)
            ku_vls_printf(msg, "Invalid string specifier for int: %s\n", argv[0]);
        return -1;
    }
    /* The whole 32-bit range is accepted, INT_MIN included. */
    if (errno == ERANGE || l < INT_MIN || l > INT_MAX) {
        if (msg)
            ku_vls_printf(msg, "Invalid input for int (range error): %s\n", argv[0]);
        return -1;
    }
    if (value)
        *(int *)value = (int)l;
    return 1;
}

int ku_opt_vls(struct ku_vls *msg, size_t argc, const char **argv, void *value)
{
    if (!opt_have(msg, argc, argv, "ku_opt_vls"))
        return -1;
    if (value) {
        struct ku_vls *v = (struct ku_vls *)value;
        if (ku_vls_strlen(v) > 0)
            ku_vls_putc(v, ' ');
        ku_vls_strcat(v, argv[0]);
    }
    return 1;
}
