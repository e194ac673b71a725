/*
 * kon_textlog.h: ON_wString, a growable wide-character text, ON_String, its
 * narrow counterpart, and ON_TextLog, where the layer writes its reports
 * (the standard error stream or an ON_wString).
 *
 * Invariant: a string's buffer is always zero-terminated when it has one;
 * an empty string may hold no buffer, and Array() then gives "".
 */
#ifndef KON_TEXTLOG_H
#define KON_TEXTLOG_H

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "nurbs/kon_export.h"

namespace kon {

class KON_EXPORT ON_wString {
  public:
    ON_wString() = default;
    ON_wString(const wchar_t *s);
    ON_wString(const char *s);
    ON_wString(const ON_wString &o);
    ON_wString &operator=(const ON_wString &o);
    ~ON_wString();
    int Length() const
    {
        return m_length;
    }
    bool IsEmpty() const
    {
        return m_length == 0;
    }
    const wchar_t *Array() const;
    operator const wchar_t *() const
    {
        return Array();
    }
    /* Appends n characters of s (all when n < 0); false when memory is
       short. */
    bool Append(const wchar_t *s, int n = -1);
    /* Appends narrow text, each byte widened as a UTF-8 unit sequence
       decodes (bytes that do not decode are taken one by one). */
    bool AppendNarrow(const char *s, int n = -1);
    void Empty();

  private:
    bool wstring_reserve(int n);
    wchar_t *m_s = nullptr;
    int m_length = 0;
    int m_capacity = 0;
};

class KON_EXPORT ON_String {
  public:
    ON_String() = default;
    ON_String(const char *s);
    /* The UTF-8 form of a wide text. */
    ON_String(const ON_wString &w);
    ON_String(const ON_String &o);
    ON_String &operator=(const ON_String &o);
    ~ON_String();
    int Length() const
    {
        return m_length;
    }
    bool IsEmpty() const
    {
        return m_length == 0;
    }
    const char *Array() const
    {
        return m_s ? m_s : "";
    }
    operator const char *() const
    {
        return Array();
    }
    bool Append(const char *s, int n = -1);
    void Empty();

  private:
    bool string_reserve(int n);
    char *m_s = nullptr;
    int m_length = 0;
    int m_capacity = 0;
};

class KON_EXPORT ON_TextLog {
  public:
    /* A log to the standard error stream. */
    ON_TextLog();
    /* A log to an open stream (not closed by the log). */
    explicit ON_TextLog(FILE *fp);
    /* A log appending to a wide-character string, which must outlive it. */
    explicit ON_TextLog(ON_wString &s);
    ON_TextLog(const ON_TextLog &) = delete;
    ON_TextLog &operator=(const ON_TextLog &) = delete;
    ~ON_TextLog() = default;
    /* printf-style text; each line starts at the current indentation. */
    void Print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void PrintV(const char *format, va_list args);
    /* Writes "x, y, z" (and ", w") for a point of dim coordinates. */
    void PrintPoint(int dim, const double *p);
    void PushIndent();
    void PopIndent();
    int IndentLevel() const
    {
        return m_indent;
    }

  private:
    void textlog_emit(const char *s, int n);
    FILE *m_fp = nullptr;
    ON_wString *m_ws = nullptr;
    int m_indent = 0;
    bool m_at_line_start = true;
};

} // namespace kon

#endif /* KON_TEXTLOG_H */
