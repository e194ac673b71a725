/*
 * kon_textlog.cpp: the wide and narrow strings and the text log that
 * writes the layer's reports to a stream or into a wide string.
 *
 * Invariant: a string's buffer, when present, is zero-terminated at
 * m_length; a failed growth leaves the string as it was.
 */
#include "nurbs/kon_textlog.h"

#include <cstdlib>
#include <cstring>

namespace kon {

/* Decodes one UTF-8 sequence at s (n bytes left); a byte that starts no
   valid sequence is taken alone.  Returns the bytes used. */
static int kon_textlog_utf8_decode(const unsigned char *s, int n, wchar_t *out)
{
    unsigned c = s[0];
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte matches no pattern and gets 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // ASCII and stray bytes leave here, as does a sequence cut off by the end of the input, so s
    // is not read past n.
    if (len <= 1 || len > n) {
        *out = (wchar_t)c;
        return 1;
    }
    // The mask strips the length bits from the lead byte. For C3 A9 it keeps 3, and the loop adds
    // six bits: (3 << 6) | 0x29 = 0xE9.
    unsigned v = c & (0x7f >> len);
    for (int i = 1; i < len; i++) {
        if ((s[i] & 0xc0) != 0x80) {
            *out = (wchar_t)c;
            // Only the lead byte is used up, so the byte that broke the sequence is decoded afresh
            // by the next call.
            return 1;
        }
        v = (v << 6) | (s[i] & 0x3f);
    }
    *out = (wchar_t)v;
    return len;
}

/* Encodes one code point as UTF-8 into out (4 bytes room); the count. */
static int kon_textlog_utf8_encode(unsigned v, char *out)
{
    if (v < 0x80) {
        out[0] = (char)v;
        return 1;
    }
    // Two bytes carry 5 + 6 bits: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
    if (v < 0x800) {
        out[0] = (char)(0xc0 | (v >> 6));
        out[1] = (char)(0x80 | (v & 0x3f));
        return 2;
    }
    if (v < 0x10000) {
        out[0] = (char)(0xe0 | (v >> 12));
        out[1] = (char)(0x80 | ((v >> 6) & 0x3f));
        out[2] = (char)(0x80 | (v & 0x3f));
        return 3;
    }
    if (v > 0x10ffff)
        v = 0xfffd;
    out[0] = (char)(0xf0 | (v >> 18));
    out[1] = (char)(0x80 | ((v >> 12) & 0x3f));
    out[2] = (char)(0x80 | ((v >> 6) & 0x3f));
    out[3] = (char)(0x80 | (v & 0x3f));
    return 4;
}

ON_wString::ON_wString(const wchar_t *s)
{
    Append(s);
}

ON_wString::ON_wString(const char *s)
{
    AppendNarrow(s);
}

ON_wString::ON_wString(const ON_wString &o)
{
    // The length is passed along, so zeros inside the text are copied instead of ending it.
    Append(o.Array(), o.m_length);
}

ON_wString &ON_wString::operator=(const ON_wString &o)
{
    // Without this test, assigning a string to itself would empty it before the copy.
    if (this != &o) {
        Empty();
        Append(o.Array(), o.m_length);
    }
    return *this;
}

ON_wString::~ON_wString()
{
    std::free(m_s);
}

const wchar_t *ON_wString::Array() const
{
    return m_s ? m_s : L"";
}

// Makes room for n characters and the terminator, hence the strict comparison: 16 characters do
// not fit a capacity of 16, and it doubles to 32.
bool ON_wString::wstring_reserve(int n)
{
    if (n < m_capacity)
        return true;
    int cap = m_capacity < 16 ? 16 : m_capacity;
    while (cap <= n)
        cap *= 2;
    // The result goes to p first, because a failed realloc leaves the old block alive and m_s must
    // go on pointing to it.
    wchar_t *p = (wchar_t *)std::realloc(m_s, sizeof(wchar_t) * (size_t)cap);
    if (!p)
        return false;
    m_s = p;
    m_capacity = cap;
    return true;
}

// A negative n means that s is zero-terminated and gets measured. Null or empty text succeeds
// without allocating, so m_s can stay null; Array covers that case.
bool ON_wString::Append(const wchar_t *s, int n)
{
    if (!s)
        return true;
    if (n < 0)
        n = (int)std::wcslen(s);
    if (n == 0)
        return true;
    if (!wstring_reserve(m_length + n))
        return false;
    std::memmove(m_s + m_length, s, sizeof(wchar_t) * (size_t)n);
    m_length += n;
    m_s[m_length] = 0;
    return true;
}

bool ON_wString::AppendNarrow(const char *s, int n)
{
    if (!s)
        return true;
    if (n < 0)
        n = (int)std::strlen(s);
    const unsigned char *u = (const unsigned char *)s;
    // Each step moves on by the bytes the decoder used, which is at least one, so the loop ends
    // even on malformed text. A sequence split over two calls is not joined.
    for (int i = 0; i < n;) {
        wchar_t c;
        i += kon_textlog_utf8_decode(u + i, n - i, &c);
        if (!Append(&c, 1))
            return false;
    }
    return true;
}

void ON_wString::Empty()
{
    // The buffer and its capacity are kept for reuse; only the length and terminator change.
    m_length = 0;
    if (m_s)
        m_s[0] = 0;
}

ON_String::ON_String(const char *s)
{
    Append(s);
}

ON_String::ON_String(const ON_wString &w)
{
    // Each wide character is encoded alone into at most 4 bytes. A failed append ends the loop and
    // leaves the text converted so far.
    const wchar_t *s = w.Array();
    for (int i = 0; i < w.Length(); i++) {
        char buf[4];
        int n = kon_textlog_utf8_encode((unsigned)s[i], buf);
        if (!Append(buf, n))
            break;
    }
}

ON_String::ON_String(const ON_String &o)
{
    Append(o.Array(), o.m_length);
}

ON_String &ON_String::operator=(const ON_String &o)
{
    if (this != &o) {
        Empty();
        Append(o.Array(), o.m_length);
    }
    return *this;
}

ON_String::~ON_String()
{
    std::free(m_s);
}

bool ON_String::string_reserve(int n)
{
    // As in the wide string, one place beyond n is needed for the terminator; here growth starts
    // at 32.
    if (n < m_capacity)
        return true;
    int cap = m_capacity < 32 ? 32 : m_capacity;
    while (cap <= n)
        cap *= 2;
    char *p = (char *)std::realloc(m_s, (size_t)cap);
    if (!p)
        return false;
    m_s = p;
    m_capacity = cap;
    return true;
}

bool ON_String::Append(const char *s, int n)
{
    if (!s)
        return true;
    if (n < 0)
        n = (int)std::strlen(s);
    if (n == 0)
        return true;
    if (!string_reserve(m_length + n))
        return false;
    std::memmove(m_s + m_length, s, (size_t)n);
    m_length += n;
    m_s[m_length] = 0;
    return true;
}

void ON_String::Empty()
{
    m_length = 0;
    if (m_s)
        m_s[0] = 0;
}

ON_TextLog::ON_TextLog() : m_fp(stderr)
{}

ON_TextLog::ON_TextLog(FILE *fp) : m_fp(fp)
{}

// The log keeps only a pointer, so the string must live as long as the log writes to it.
ON_TextLog::ON_TextLog(ON_wString &s) : m_ws(&s)
{}

void ON_TextLog::textlog_emit(const char *s, int n)
{
    // A string target takes precedence over the stream. With neither, the text is dropped.
    if (m_ws)
        m_ws->AppendNarrow(s, n);
    else if (m_fp && n > 0)
        std::fwrite(s, 1, (size_t)n, m_fp);
}

void ON_TextLog::Print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

void ON_TextLog::PrintV(const char *format, va_list args)
{
    if (!format)
        return;
    char small[512];
    va_list again;
    // The first vsnprintf uses up args, so a second pass for long text needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    char *text = small;
    // vsnprintf returns the full length without the terminator: 511 characters fit in small, while
    // 512 need the heap.
    if (n >= (int)sizeof small) {
        text = (char *)std::malloc((size_t)n + 1);
        if (text)
            std::vsnprintf(text, (size_t)n + 1, format, again);
    }
    va_end(again);
    // A formatting error or a failed allocation drops the whole message instead of printing a cut
    // one.
    if (n < 0 || !text)
        return;
    /* Indentation goes in front of every line that has text. */
    int start = 0;
    for (int i = 0; i < n; i++) {
        // m_at_line_start outlives the call, so a line built from several Print calls is indented
        // once. At a line start start equals i, so no pending text is overtaken by the indent.
        // With one indent level, "a\n\nb" gives two spaces before a and b and none on the blank
        // line.
        if (m_at_line_start && text[i] != '\n') {
            for (int k = 0; k < m_indent; k++)
                textlog_emit("  ", 2);
            m_at_line_start = false;
        }
        if (text[i] == '\n') {
            textlog_emit(text + start, i + 1 - start);
            start = i + 1;
            m_at_line_start = true;
        }
    }
    // Text after the last newline goes out now; the next call continues the same line.
    if (start < n)
        textlog_emit(text + start, n - start);
    if (text != small)
        std::free(text);
}

void ON_TextLog::PrintPoint(int dim, const double *p)
{
    if (!p || dim < 1)
        return;
    // Seventeen significant digits are enough to read the same double back. No newline is added,
    // so the caller ends the line.
    for (int i = 0; i < dim; i++)
        Print(i ? ", %.17g" : "%.17g", p[i]);
}

void ON_TextLog::PushIndent()
{
    m_indent++;
}

void ON_TextLog::PopIndent()
{
    // Extra pops are ignored, so the indent cannot go below zero.
    if (m_indent > 0)
        m_indent--;
}

} // namespace kon
