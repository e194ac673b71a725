/*
 * str.cpp: string comparisons that read null as the empty string, the
 * allocating duplicator and bounded copies that always terminate.
 *
 * Warnings go straight to stderr, one whole line under KU_SEM_SYSCALL; no
 * routine here fails.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/str.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "ku/sem.h"

static const char *str_or_empty(const char *s)
{
    return s != NULL ? s : "";
}

int ku_strcmp(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)str_or_empty(a);
    const unsigned char *q = (const unsigned char *)str_or_empty(b);
    while (*p != '\0' && *p == *q) {
        p++;
        q++;
    }
    return *p < *q ? -1 : *p > *q ? 1 : 0;
}

int ku_strncmp(const char *a, const char *b, size_t n)
{
    return strncmp(str_or_empty(a), str_or_empty(b), n);
}

int ku_strcasecmp(const char *a, const char *b)
{
    return strcasecmp(str_or_empty(a), str_or_empty(b));
}

int ku_strncasecmp(const char *a, const char *b, size_t n)
{
    if (n == 0)
        return 0;
    return strncasecmp(str_or_empty(a), str_or_empty(b), n);
}

char *ku_strdup(const char *s, const char *label)
{
    if (s == NULL) {
        if (label != NULL) {
            ku_semaphore_acquire(KU_SEM_SYSCALL);
            fprintf(stderr, "WARNING: [%s] NULL copy buffer\n", label);
            ku_semaphore_release(KU_SEM_SYSCALL);
        }
        return NULL;
    }
    size_t n = strlen(s) + 1;
    char *out = (char *)ku_malloc(n, label != NULL ? label : "ku_strdup");
    memcpy(out, s, n);
    return out;
}

static void str_null_dest(size_t size, const char *label)
{
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    fprintf(stderr, "WARNING: NULL destination string, size %lu [%s]\n", (unsigned long)size,
            label);
    ku_semaphore_release(KU_SEM_SYSCALL);
}

/* Whether the bounded copy and concatenation have anything to do: a null
 * destination is reported (when labelled), a null source or a size of 0
 * is quietly nothing. */
static int str_bounded_args(const char *dest, const char *src, size_t size, const char *label)
{
    if (dest == NULL) {
        if (label != NULL)
            str_null_dest(size, label);
        return 0;
    }
    return src != NULL && size != 0;
}

size_t ku_strlcpy(char *dest, const char *src, size_t size, const char *label)
{
    if (!str_bounded_args(dest, src, size, label))
        return 0;
    if (label == NULL)
        label = "ku_strlcpy";

    size_t srclen = strlen(src);
    size_t room = size - 1;
    if (srclen > room && ku_debug != 0) {
        ku_semaphore_acquire(KU_SEM_SYSCALL);
        fprintf(stderr,
                "WARNING: [%s] string truncation, exceeding %lu char max copying %lu chars\n",
                label, (unsigned long)room, (unsigned long)srclen);
        ku_semaphore_release(KU_SEM_SYSCALL);
    }
    strncpy(dest, src, room);
    dest[srclen < room ? srclen : room] = '\0';
    return strlen(dest);
}

size_t ku_strlcat(char *dest, const char *src, size_t size, const char *label)
{
    if (!str_bounded_args(dest, src, size, label))
        return 0;
    if (label == NULL)
        label = "ku_strlcat";

    size_t room = size - 1;
    size_t d = strlen(dest);
    size_t s = strlen(src);
    if (d >= room || (s > room - d && ku_debug != 0)) {
        ku_semaphore_acquire(KU_SEM_SYSCALL);
        if (d == room)
            fprintf(stderr, "WARNING: [%s] concatenation string is already full at %lu chars\n",
                    label, (unsigned long)room);
        else if (d > room)
            fprintf(
                stderr,
                "WARNING: [%s] concatenation string is already full, exceeds size (%lu > %lu)\n",
                label, (unsigned long)d, (unsigned long)room);
        else
            fprintf(
                stderr,
                "WARNING: [%s] string truncation, exceeding %lu char max concatenating %lu chars (started with %lu)\n",
                label, (unsigned long)room, (unsigned long)s, (unsigned long)d);
        ku_semaphore_release(KU_SEM_SYSCALL);
    }

    if (d < room) {
        size_t k = s < room - d ? s : room - d;
        memcpy(dest + d, src, k);
        dest[d + k] = '\0';
    } else {
        dest[room] = '\0';
    }
    return strlen(dest);
}

int ku_hex_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
