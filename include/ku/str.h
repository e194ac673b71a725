/*
 * ku/str.h: string helpers that read a null pointer as the empty string,
 * bounded copies that always terminate and report truncation, and
 * ku_sscanf, a scanner that refuses unbounded string conversions and
 * adds %V (read into a struct ku_vls).
 */
#ifndef KU_STR_H
#define KU_STR_H

#include <stddef.h>

#include "korvid_export.h"

KORVID_BEGIN_C

/* The value 0..15 of the hexadecimal digit c (either case), else -1. */
int ku_hex_digit(int c);

/* Comparisons; null reads as "", 0 means equal. */
int ku_strcmp(const char *a, const char *b); /* -1, 0 or 1 */
int ku_strncmp(const char *a, const char *b, size_t n);
int ku_strcasecmp(const char *a, const char *b);
int ku_strncasecmp(const char *a, const char *b, size_t n);

/* A copy of s through ku_malloc (label names the caller); null gives null,
 * with a warning when a label was given. */
char *ku_strdup(const char *s, const char *label);

/* Copy or append so that dest holds at most size - 1 characters, always
 * terminated; returns the length of dest afterwards (0 when dest or src is
 * null or size is 0).  A null label means the routine's own name. */
size_t ku_strlcpy(char *dest, const char *src, size_t size, const char *label);
size_t ku_strlcat(char *dest, const char *src, size_t size, const char *label);

/*
 * Scan input one conversion at a time.  Returns the number of assignments,
 * or -1 when the input ended before any, or the format is malformed.  %s and
 * %[...] need a maximum field width (fatal otherwise); %V appends to a
 * struct ku_vls (with '#': stops at white space).
 */
int ku_sscanf(const char *input, const char *format, ...);

KORVID_END_C

#endif /* KU_STR_H */
