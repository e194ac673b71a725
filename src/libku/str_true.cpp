/*
 * str_true.cpp: truth words.
 *
 * The word is judged with surrounding white space removed; only the words
 * and numbers listed below are true or false, anything else yields the code
 * of its first character so callers can tell "neither" apart.
 */
#include "ku/text.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

/* 1 when [s, s+n) is a decimal integer text (digits only) whose value is v. */
static int st_decimal_is(const char *s, size_t n, int v)
{
    if (n == 0)
        return 0;
    int seen = 0;
    for (size_t i = 0; i < n; i++) {
        if (!isdigit((unsigned char)s[i]))
            return 0;
        if (s[i] != '0') {
            /* Only a single non-zero digit 1, last, can equal 1. */
            if (v == 1 && s[i] == '1' && i == n - 1 && !seen)
                seen = 1;
            else
                return 0;
        }
    }
    return v == 0 ? !seen : seen;
}

static int st_word_is(const char *s, size_t n, const char *w)
{
    return strlen(w) == n && strncasecmp(s, w, n) == 0;
}

int ku_str_true(const char *str)
{
    if (str == NULL)
        return 0;
    while (*str && isspace((unsigned char)*str))
        str++;
    size_t n = strlen(str);
    while (n > 0 && isspace((unsigned char)str[n - 1]))
        n--;
    if (n == 0)
        return 0;

    if (st_word_is(str, n, "n") || st_word_is(str, n, "no") || st_word_is(str, n, "false") ||
        st_word_is(str, n, "off") || st_decimal_is(str, n, 0) ||
        (n == 6 && strncmp(str, "(null)", 6) == 0))
        return 0;
    if (st_word_is(str, n, "y") || st_word_is(str, n, "yes") || st_word_is(str, n, "true") ||
        st_word_is(str, n, "on") || st_decimal_is(str, n, 1))
        return 1;
    return (unsigned char)str[0];
}

int ku_str_false(const char *str)
{
    return ku_str_true(str) == 0 ? 1 : 0;
}
