/*
 * vls.cpp: the variable-length string ku_vls (storage, growth, trimming,
 * copies and line input).
 *
 * Invariant kept by every routine here: with storage, vls_offset + vls_len
 * < vls_max and the byte at vls_offset + vls_len is zero; without storage the
 * three counts are 0.  Characters before vls_offset stay in the storage so a
 * negative nibble can take them back.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/vls.h"

#include <ctype.h>
#include <limits.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "vls_grow.h"

/* Text of every record without storage; reset to zero on each use. */
static char vls_empty_text;

static int vls_has_storage(const struct ku_vls *vls)
{
    return vls->vls_str != NULL && vls->vls_max > 0;
}

void ku_vls_init(struct ku_vls *vls)
{
    if (vls == NULL)
        ku_bomb("ku_vls_init() passed NULL pointer");
    vls->vls_magic = KU_VLS_MAGIC;
    vls->vls_str = NULL;
    vls->vls_offset = vls->vls_len = vls->vls_max = 0;
}

char *ku_vls_addr(const struct ku_vls *vls)
{
    KU_CK_VLS(vls);
    if (!vls_has_storage(vls)) {
        /* A relaxed store: many threads may reset it at once. */
        __atomic_store_n(&vls_empty_text, 0, __ATOMIC_RELAXED);
        return &vls_empty_text;
    }
    if (vls->vls_offset + vls->vls_len >= vls->vls_max ||
        vls->vls_offset + vls->vls_len < vls->vls_offset) {
        ku_log("ku_vls_addr: bad VLS.  max=%zu, len=%zu, offset=%zu\n", vls->vls_max, vls->vls_len,
               vls->vls_offset);
        ku_bomb("ku_vls_addr\n");
    }
    return vls->vls_str + vls->vls_offset;
}

size_t ku_vls_strlen(const struct ku_vls *vls)
{
    KU_CK_VLS(vls);
    return vls->vls_len;
}

/* Growth without the record check, for callers that already checked. */
void ku_vls_grow(struct ku_vls *vls, size_t n)
{
    size_t c = n < 32 ? 32 : n;

    if (!vls_has_storage(vls)) {
        vls->vls_str = (char *)ku_malloc(c, "ku_vls_str");
        vls->vls_offset = vls->vls_len = 0;
        vls->vls_max = c;
        vls->vls_str[0] = '\0';
        return;
    }
    if (c < 128) {
        c = 128;
    } else {
        /* Rounding up or adding to vls_max must not wrap into a small size. */
        if (c > SIZE_MAX - 127)
            ku_bomb("ku_vls_extend: size overflow\n");
        c = (c + 127) & ~(size_t)127;
    }
    if (vls->vls_offset + vls->vls_len + c < vls->vls_max)
        return;
    /* At least double: a text built by many small appends is copied a
     * logarithmic number of times, not once per block. */
    if (c < vls->vls_max)
        c = vls->vls_max;
    if (vls->vls_max > SIZE_MAX - c)
        ku_bomb("ku_vls_extend: size overflow\n");
    vls->vls_str = (char *)ku_realloc(vls->vls_str, vls->vls_max + c, "ku_vls_str");
    vls->vls_max += c;
}

void ku_vls_extend(struct ku_vls *vls, size_t n)
{
    KU_CK_VLS(vls);
    ku_vls_grow(vls, n);
}

/*
 * Append k bytes at p.  p may point into vls's own storage (appending a
 * string to itself): its position is kept as an index across the resize.
 */
void ku_vls_append(struct ku_vls *vls, const char *p, size_t k)
{
    if (k == 0)
        return;
    int inside = vls_has_storage(vls) && p >= vls->vls_str && p < vls->vls_str + vls->vls_max;
    size_t at = inside ? (size_t)(p - vls->vls_str) : 0;

    if (k > SIZE_MAX - 2 - vls->vls_offset - vls->vls_len)
        ku_bomb("ku_vls_extend: size overflow\n");
    if (vls->vls_offset + vls->vls_len + k + 1 >= vls->vls_max)
        ku_vls_grow(vls, k + 1);
    if (inside)
        p = vls->vls_str + at;
    memmove(vls->vls_str + vls->vls_offset + vls->vls_len, p, k);
    vls->vls_len += k;
    vls->vls_str[vls->vls_offset + vls->vls_len] = '\0';
}

/* Append n copies of character c. */
void ku_vls_append_fill(struct ku_vls *vls, int c, size_t n)
{
    if (n == 0)
        return;
    if (n > SIZE_MAX - 2 - vls->vls_offset - vls->vls_len)
        ku_bomb("ku_vls_extend: size overflow\n");
    /* n + 1: the terminator needs its byte too, also in a first block. */
    if (vls->vls_offset + vls->vls_len + n + 1 >= vls->vls_max)
        ku_vls_grow(vls, n + 1);
    memset(vls->vls_str + vls->vls_offset + vls->vls_len, c, n);
    vls->vls_len += n;
    vls->vls_str[vls->vls_offset + vls->vls_len] = '\0';
}

void ku_vls_free(struct ku_vls *vls)
{
    KU_CK_VLS(vls);
    if (vls->vls_str != NULL) {
        if (vls->vls_max > 0)
            vls->vls_str[0] = '?'; /* stale users see garbage, not the text */
        ku_free(vls->vls_str, "ku_vls_free");
    }
    vls->vls_str = NULL;
    vls->vls_offset = vls->vls_len = vls->vls_max = 0;
}

void ku_vls_trunc(struct ku_vls *vls, int n)
{
    KU_CK_VLS(vls);
    int64_t keep = n;
    if (keep < 0)
        keep += (int64_t)vls->vls_len;
    if (keep < 0 || (uint64_t)keep >= vls->vls_len)
        return;
    if (keep == 0)
        vls->vls_offset = 0;
    vls->vls_str[vls->vls_offset + (size_t)keep] = '\0';
    vls->vls_len = (size_t)keep;
}

void ku_vls_nibble(struct ku_vls *vls, int64_t n)
{
    KU_CK_VLS(vls);
    if (n > 0) {
        if ((uint64_t)n >= vls->vls_len) {
            if (vls->vls_len == 0)
                return;
            vls->vls_offset = 0;
            vls->vls_len = 0;
            vls->vls_str[0] = '\0';
            return;
        }
        vls->vls_len -= (size_t)n;
        vls->vls_offset += (size_t)n;
    } else if (n < 0) {
        uint64_t back = (uint64_t)0 - (uint64_t)n;
        if (back > vls->vls_offset)
            back = vls->vls_offset;
        vls->vls_len += back;
        vls->vls_offset -= back;
    }
}

void ku_vls_putc(struct ku_vls *vls, int c)
{
    KU_CK_VLS(vls);
    if (vls->vls_offset + vls->vls_len + 1 >= vls->vls_max)
        ku_vls_grow(vls, 128);
    vls->vls_str[vls->vls_offset + vls->vls_len++] = (char)c;
    vls->vls_str[vls->vls_offset + vls->vls_len] = '\0';
}

void ku_vls_spaces(struct ku_vls *vls, size_t n)
{
    KU_CK_VLS(vls);
    ku_vls_append_fill(vls, ' ', n);
}

void ku_vls_strcat(struct ku_vls *vls, const char *s)
{
    KU_CK_VLS(vls);
    if (s != NULL)
        ku_vls_append(vls, s, strlen(s));
}

void ku_vls_strncat(struct ku_vls *vls, const char *s, size_t n)
{
    KU_CK_VLS(vls);
    if (s != NULL)
        ku_vls_append(vls, s, strnlen(s, n));
}

/* Replace the content with k bytes at s (s may lie in the storage). */
static void vls_copy(struct ku_vls *vls, const char *s, size_t k)
{
    vls->vls_offset = 0;
    if (k == 0) {
        vls->vls_len = 0;
        if (vls_has_storage(vls))
            vls->vls_str[0] = '\0';
        return;
    }
    if (k + 1 >= vls->vls_max) {
        int inside = vls_has_storage(vls) && s >= vls->vls_str && s < vls->vls_str + vls->vls_max;
        size_t at = inside ? (size_t)(s - vls->vls_str) : 0;
        if (k == SIZE_MAX)
            ku_bomb("ku_vls_extend: size overflow\n");
        vls->vls_len = 0; /* the old text is being replaced anyway */
        ku_vls_grow(vls, k + 1);
        if (inside)
            s = vls->vls_str + at;
    }
    memmove(vls->vls_str, s, k);
    vls->vls_str[k] = '\0';
    vls->vls_len = k;
}

void ku_vls_strcpy(struct ku_vls *vls, const char *s)
{
    KU_CK_VLS(vls);
    if (s != NULL)
        vls_copy(vls, s, strlen(s));
}

void ku_vls_strncpy(struct ku_vls *vls, const char *s, size_t n)
{
    KU_CK_VLS(vls);
    if (s != NULL)
        vls_copy(vls, s, strnlen(s, n));
}

void ku_vls_vlscat(struct ku_vls *dest, const struct ku_vls *src)
{
    KU_CK_VLS(src);
    KU_CK_VLS(dest);
    if (src->vls_len == 0)
        return;
    ku_vls_append(dest, ku_vls_addr(src), src->vls_len);
}

void ku_vls_vlscatzap(struct ku_vls *dest, struct ku_vls *src)
{
    ku_vls_vlscat(dest, src);
    ku_vls_trunc(src, 0);
}

void ku_vls_trimspace(struct ku_vls *vls)
{
    KU_CK_VLS(vls);
    while (vls->vls_len > 0 &&
           isspace((unsigned char)vls->vls_str[vls->vls_offset + vls->vls_len - 1]))
        ku_vls_trunc(vls, -1);
    while (vls->vls_len > 0 && isspace((unsigned char)vls->vls_str[vls->vls_offset]))
        ku_vls_nibble(vls, 1);
}

char *ku_vls_strdup(const struct ku_vls *vls)
{
    KU_CK_VLS(vls);
    char *out = (char *)ku_malloc(vls->vls_len + 1, "ku_strdup string");
    if (vls->vls_len > 0)
        memcpy(out, ku_vls_addr(vls), vls->vls_len);
    out[vls->vls_len] = '\0';
    return out;
}

char *ku_vls_strgrab(struct ku_vls *vls)
{
    KU_CK_VLS(vls);
    if (vls->vls_offset == 0 && vls_has_storage(vls)) {
        char *own = vls->vls_str;
        vls->vls_str = NULL;
        vls->vls_offset = vls->vls_len = vls->vls_max = 0;
        return own;
    }
    char *copy = ku_vls_strdup(vls);
    ku_vls_free(vls);
    return copy;
}

char *ku_fgets(char *buffer, int size, FILE *stream)
{
    if (size <= 0 || buffer == NULL)
        return buffer;
    if (size == 1) {
        buffer[0] = '\0';
        return buffer;
    }
    if (stream == NULL || feof(stream) || ferror(stream))
        return NULL;

    int n = 0;
    while (n < size - 1) {
        int c = getc(stream);
        if (c == EOF)
            break;
        buffer[n++] = (char)c;
        if (c == '\n')
            break;
        if (c == '\r') {
            int next = getc(stream);
            if (next != '\n' && next != EOF)
                ungetc(next, stream);
            break;
        }
    }
    if (n == 0)
        return NULL;
    buffer[n] = '\0';
    return buffer;
}

int ku_vls_gets(struct ku_vls *vls, FILE *stream)
{
    enum { CHUNK = 512 };
    char buf[CHUNK + 1];

    KU_CK_VLS(vls);
    /* End of file right after a full chunk still ends a line: a last line
     * whose length is a multiple of the chunk is not lost. */
    for (int got = 0;; got = 1) {
        if (ku_fgets(buf, CHUNK + 1, stream) == NULL) {
            if (!got)
                return -1;
            break;
        }
        size_t n = strlen(buf);
        int ended = n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r');
        if (ended)
            buf[--n] = '\0';
        ku_vls_append(vls, buf, n);
        if (ended || n != CHUNK)
            break;
    }
    return vls->vls_len > INT_MAX ? INT_MAX : (int)vls->vls_len;
}
