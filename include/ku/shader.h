/*
 * ku/shader.h: shader text in its two forms, and the small
 * brace-list reader the conversions use.
 *
 * Key=value form: a shader name, then blank-separated keyword=value pairs
 * (a value runs to white space or ";", or is double-quoted with \" kept
 * inside), e.g. plastic sh=4 sp=.5.  List form: a brace list, the name and
 * one braced list of keyword value pairs, e.g. plastic {sh 4 sp .5}.  The
 * nesting shaders "stack" (several shaders, ";"-separated in key=value
 * form) and "envmap" (one shader) hold further shaders.
 */
#ifndef KU_SHADER_H
#define KU_SHADER_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct ku_vls;

/* Append the list form of key=value text in (null reads as empty) to out.
 * 0, or 1 when a nested conversion failed. */
int ku_shader_to_list(const char *in, struct ku_vls *out);

/* Append the key=value form of list text in to out.  0 (also for a null
 * in, which appends nothing), or 1 after logging on a malformed list. */
int ku_shader_to_key_eq(const char *in, struct ku_vls *out);

/* Append one run of keyword=value pairs of in as "keyword value" items,
 * stopping at the end of the text or after a ";": *next is the text after
 * that ";", or null when the text ended.  0, or -1 when next or out is
 * null. */
int ku_key_eq_to_key_val(const char *in, const char **next, struct ku_vls *out);

/* Number of top-level elements of a brace list (0 for null or blank). */
int parse_list_length(const char *text);

/* Copy (ku_malloc; the caller frees) of top-level element index, from 0,
 * without its outer braces and the white space just inside them; null
 * when there is no such element or its closing brace is missing. */
char *parse_list_elem(const char *text, int index);

/* First character of the next word after the current word and the white
 * space following it; the terminating NUL at the end; null for null. */
const char *ku_next_token(const char *text);

KORVID_END_C

#endif /* KU_SHADER_H */
