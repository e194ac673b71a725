/*
 * virer/regionfix.h: rewriting region ids after loading from a rules file
 * of regular expressions over region names, and the reader of the file's
 * semicolon-terminated commands.
 *
 * Invariant: a rule only ever changes reg_region_id; rules apply in file
 * order and a bad rule is reported and skipped, never fatal.
 */
#ifndef VIRER_REGIONFIX_H
#define VIRER_REGIONFIX_H

#include <stdio.h>

#include "korvid_export.h"
#include "ku/vls.h"

KORVID_BEGIN_C

struct rt_i;

/* The next command of fp: blanks before it skipped, newlines read as
 * blanks, '#' to end of line ignored, '\' taking the next character as
 * it is, ended by ';', NUL or end of input.  A new text (label
 * "rt_read_cmd command buffer") the caller frees, or null when the
 * command is empty (which includes the end of input). */
char *rt_read_cmd(FILE *fp);

/* Append the rules file name of rtip to out: rti_region_fix_file when
 * set, else the database file name without its last '.' suffix plus
 * ".regexp". */
void rt_regionfix_file_name(struct ku_vls *out, const struct rt_i *rtip);

/* Apply the rules of the instance's rules file to every loaded region.
 * A missing file is silent unless the instance named it. */
void rt_regionfix(struct rt_i *rtip);

KORVID_END_C

#endif /* VIRER_REGIONFIX_H */
