/*
 * read_cmd.cpp: the reader of semicolon-terminated commands with '#'
 * comments and backslash escapes, as rules files are written.
 *
 * Invariant: the buffer always holds room for the terminating NUL; a
 * returned command holds at least one character.
 */
#include <stdio.h>

#include "ku/malloc.h"
#include "virer/regionfix.h"

#define READ_CMD_LABEL "rt_read_cmd command buffer"
#define READ_CMD_START 400

static int read_cmd_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

char *rt_read_cmd(FILE *fp)
{
    size_t cap = READ_CMD_START, len = 0;
    char *buf = (char *)ku_malloc(cap, READ_CMD_LABEL);
    int c;

    while ((c = fgetc(fp)) != EOF && c != ';' && c != '\0') {
        if (c == '#') {
            /* the comment and its closing newline are dropped */
            while ((c = fgetc(fp)) != EOF && c != '\n')
                ;
            if (c == EOF)
                break;
            continue;
        }
        if (c == '\\') {
            if ((c = fgetc(fp)) == EOF)
                break;
        } else if (c == '\n') {
            c = ' ';
        }
        if (len == 0 && read_cmd_blank(c))
            continue;
        if (len + 1 >= cap) {
            cap *= 2;
            buf = (char *)ku_realloc(buf, cap, READ_CMD_LABEL);
        }
        buf[len++] = (char)c;
    }
    if (len == 0) {
        ku_free(buf, READ_CMD_LABEL);
        return NULL;
    }
    buf[len] = '\0';
    return buf;
}
