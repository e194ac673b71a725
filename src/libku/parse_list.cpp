/*
 * parse_list.cpp: reading a brace list element by element, and the word
 * skipper ku_next_token.
 *
 * Syntax: elements are separated by white space; a "{" starts an element
 * reaching to its matching "}" (braces nest); any other element is a word
 * ending at white space or a brace that is not preceded by a backslash.
 * Counting and copying share one walk, so an element's index is the same
 * for both.  Nothing is read past the terminating NUL.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/shader.h"

#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "parse_field.h"

/* End of the word starting at w (w is neither white space, a brace nor
 * the end). */
static const char *pl_word_end(const char *w)
{
    const char *p = w + 1;

    while (*p != '\0' && !((parse_isspace(*p) || *p == '{' || *p == '}') && p[-1] != '\\'))
        p++;
    return p;
}

/* The "}" matching the "{" at open, or null when the text ends first. */
static const char *pl_close(const char *open)
{
    const char *p = open + 1;
    int depth = 1;

    while (*p != '\0') {
        if (*p == '{') {
            depth++;
            p++;
        } else if (*p == '}') {
            if (--depth == 0)
                return p;
            p++;
        } else if (parse_isspace(*p)) {
            p++;
        } else {
            p = pl_word_end(p);
        }
    }
    return NULL;
}

/* Walks text counting the elements that start at depth 0.  When element
 * number want is reached, *start is set to its first character (a "{" for
 * a braced element) and the walk stops; returns the count so far. */
static int pl_walk(const char *text, int want, const char **start)
{
    const char *p = text;
    int depth = 0, count = 0;

    while (*p != '\0') {
        if (parse_isspace(*p)) {
            p++;
            continue;
        }
        if (*p == '}') {
            depth--;
            p++;
            continue;
        }
        if (depth == 0) {
            if (count == want) {
                *start = p;
                return count;
            }
            count++;
        }
        if (*p == '{') {
            depth++;
            p++;
        } else {
            p = pl_word_end(p);
        }
    }
    return count;
}

int parse_list_length(const char *text)
{
    const char *unused = NULL;

    if (text == NULL)
        return 0;
    return pl_walk(text, -1, &unused);
}

char *parse_list_elem(const char *text, int index)
{
    const char *start = NULL, *end, *close;
    char *copy;

    if (text == NULL || index < 0)
        return NULL;
    pl_walk(text, index, &start);
    if (start == NULL)
        return NULL;
    if (*start != '{') {
        end = pl_word_end(start);
    } else {
        close = pl_close(start);
        if (close == NULL) {
            ku_log("Error in list (uneven braces?): %s\n", text);
            return NULL;
        }
        start++;
        while (start < close && parse_isspace(*start))
            start++;
        end = close;
        /* Trailing white space goes, unless a backslash keeps it. */
        while (end > start && parse_isspace(end[-1]) && !(end - 1 > start && end[-2] == '\\'))
            end--;
    }
    copy = (char *)ku_malloc((size_t)(end - start) + 1, "parse_list_elem");
    memcpy(copy, start, (size_t)(end - start));
    copy[end - start] = '\0';
    return copy;
}

const char *ku_next_token(const char *text)
{
    const char *p = text;

    if (p == NULL)
        return NULL;
    while (*p != '\0' && !parse_isspace(*p))
        p++;
    while (parse_isspace(*p))
        p++;
    return p;
}
