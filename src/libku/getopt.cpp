/*
 * getopt.cpp: ku_getopt, scanning "-x" option clusters with required
 * ("x:") and optional ("x::") arguments.
 *
 * Invariant between calls: ku_place points into argv[ku_optind] at the next
 * option character of a cluster, or at an empty text when the next call
 * starts a new argument.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/getopt.h"

#include <stdio.h>
#include <string.h>

int ku_optind = 1;
char *ku_optarg = NULL;
int ku_opterr = 1;
int ku_optopt = 0;

static char go_empty[] = "";
static char *ku_place = go_empty;

/* 1 when c is an option character of optstring (":" never is). */
static int go_isopt(const char *optstring, int c)
{
    return c != 0 && c != ':' && strchr(optstring, c) != NULL;
}

static void go_report(char *const argv[], const char *what, int c)
{
    if (ku_opterr)
        fprintf(stderr, "%s: %s -- %c\n", argv[0] ? argv[0] : "", what, c);
}

int ku_getopt(int argc, char *const argv[], const char *optstring)
{
    if (*ku_place == '\0') {
        if (ku_optind >= argc || argv[ku_optind] == NULL || argv[ku_optind][0] != '-' ||
            argv[ku_optind][1] == '\0') {
            ku_place = go_empty;
            return -1;
        }
        if (argv[ku_optind][1] == '-') {
            ku_optind++;
            ku_place = go_empty;
            return -1;
        }
        ku_place = argv[ku_optind] + 1;
    }

    ku_optopt = (unsigned char)*ku_place++;
    const char *oli = go_isopt(optstring, ku_optopt) ? strchr(optstring, ku_optopt) : NULL;
    if (oli == NULL) {
        ku_optind++;
        ku_place = go_empty;
        go_report(argv, "illegal option", ku_optopt);
        return '?';
    }

    if (oli[1] != ':') {
        ku_optarg = NULL;
        if (*ku_place == '\0') {
            ku_optind++;
            ku_place = go_empty;
        }
        return ku_optopt;
    }

    const int optional = oli[2] == ':';
    if (*ku_place != '\0') {
        ku_optarg = ku_place;
        ku_optind++;
        ku_place = go_empty;
        return ku_optopt;
    }

    /* The argument, if any, is the next element of argv. */
    const char *next = ku_optind + 1 < argc ? argv[ku_optind + 1] : NULL;
    const int next_is_opt = next != NULL && next[0] == '-' &&
                            (next[1] == '\0' || go_isopt(optstring, (unsigned char)next[1]));
    ku_place = go_empty;
    if (optional) {
        if (next != NULL && !next_is_opt) {
            ku_optarg = (char *)next;
            ku_optind += 2;
        } else {
            ku_optarg = NULL;
            ku_optind++;
        }
        return ku_optopt;
    }
    if (next == NULL || next_is_opt) {
        ku_optind++;
        go_report(argv, "option requires an argument", ku_optopt);
        return '?';
    }
    ku_optarg = (char *)next;
    ku_optind += 2;
    return ku_optopt;
}
