/*
 * base64.cpp: base64 encoding and decoding.
 *
 * The encoder's buffer bound: 4 characters per 3 bytes rounded up, one line
 * feed per 72 characters, the final line feed and the NUL.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/base64.h"

#include <string.h>

#include "ku/malloc.h"

static const char b64_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

char *ku_b64_encode(const unsigned char *data, size_t len)
{
    if (data == NULL)
        len = 0;
    size_t chars = (len + 2) / 3 * 4;
    size_t room = chars + chars / 72 + 2;
    char *out = (char *)ku_calloc(room, 1, "Calloc b64 buffer");
    char *o = out;
    size_t line = 0;

    for (size_t i = 0; i < len; i += 3) {
        size_t n = len - i < 3 ? len - i : 3;
        unsigned v = (unsigned)data[i] << 16;
        if (n > 1)
            v |= (unsigned)data[i + 1] << 8;
        if (n > 2)
            v |= data[i + 2];
        *o++ = b64_alphabet[(v >> 18) & 63];
        *o++ = b64_alphabet[(v >> 12) & 63];
        *o++ = n > 1 ? b64_alphabet[(v >> 6) & 63] : '=';
        *o++ = n > 2 ? b64_alphabet[v & 63] : '=';
        line += 4;
        if (line == 72) {
            *o++ = '\n';
            line = 0;
        }
    }
    *o++ = '\n';
    *o = '\0';
    return out;
}

static int b64_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

long ku_b64_decode(unsigned char **out, const char *text)
{
    if (out == NULL)
        return -1;
    if (text == NULL)
        text = "";
    size_t len = strlen(text);
    unsigned char *buf =
        (unsigned char *)ku_calloc(len * 3 / 4 + 2, 1, "Calloc b64 decoding buffer");
    size_t n = 0;
    unsigned acc = 0;
    int have = 0;

    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        int v = b64_value(*p);
        if (v < 0)
            continue;
        acc = (acc << 6) | (unsigned)v;
        if (++have == 4) {
            buf[n++] = (unsigned char)(acc >> 16);
            buf[n++] = (unsigned char)(acc >> 8);
            buf[n++] = (unsigned char)acc;
            acc = 0;
            have = 0;
        }
    }
    if (have == 2) {
        buf[n++] = (unsigned char)(acc >> 4);
    } else if (have == 3) {
        buf[n++] = (unsigned char)(acc >> 10);
        buf[n++] = (unsigned char)(acc >> 2);
    }
    buf[n] = '\0';
    *out = buf;
    return (long)n;
}
