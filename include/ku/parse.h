/*
 * ku/parse.h: structure descriptions.  A static table of ku_structparse
 * entries names the fields of a record, their element kinds and counts and
 * where they lie; the routines here parse keyword=value text and argument
 * vectors into such a record and print its fields back as text.
 *
 * A table ends with an entry whose sp_name is null.  Consecutive entries
 * with the same sp_offset are aliases of one field: each keyword parses into
 * it, the printers print it once, under the first of the run.  A "%p" entry
 * chains to a sub-table (its address in sp_offset) describing further
 * fields of the same record; its count must be 1.
 *
 * Element kinds (sp_fmt) and field storage:
 *   "%c", "%s"  char[sp_count]
 *   "%V"        one struct ku_vls (count 1)
 *   "%d"        sp_count int32_t          "%i"  sp_count int16_t
 *   "%f", "%g"  sp_count doubles          "%x"  sp_count uint32_t (print only)
 *   "%p"        no storage; sub-table
 */
#ifndef KU_PARSE_H
#define KU_PARSE_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"

KORVID_BEGIN_C

struct ku_vls;
struct ku_structparse;

/* Called after a field has been set: (entry, keyword, record base, value
 * text, the caller's data pointer). */
typedef void (*ku_structparse_hook_t)(const struct ku_structparse *sdp, const char *name,
                                      void *base, const char *value, void *data);

struct ku_structparse {
    char sp_fmt[4];                /* element kind, e.g. "%f" */
    size_t sp_count;               /* elements; array size for "%c"/"%s" */
    const char *sp_name;           /* keyword; null ends the table */
    size_t sp_offset;              /* field offset; sub-table address for "%p" */
    ku_structparse_hook_t sp_hook; /* or null */
    const char *sp_desc;           /* not read here */
    void *sp_default;              /* not read here */
};

/* sp_offset value of a "%p" entry chaining to the table tab. */
#define KU_STRUCTPARSE_SUBTABLE(tab) ((size_t)(uintptr_t)(tab))

/* Results of ku_structparse and parse_struct_lookup (values fixed). */
#define KU_STRUCTPARSE_OK        0
#define KU_STRUCTPARSE_UNKNOWN   -1 /* no table; keyword in no table, unknown kind, bad float */
#define KU_STRUCTPARSE_MALFORMED -2 /* keyword without "=", or a malformed integer */
#define KU_STRUCTPARSE_UNCLOSED  -3 /* a quoted value without its closing quote */

/*
 * Parse the keyword=value text of in (unchanged) into the record at base
 * (null base: offsets are absolute addresses).  Values may be double-quoted
 * (a backslash keeps a quote inside).  Unknown keywords warn, print the
 * record and parsing goes on.  Returns 0 when the text was consumed, -1 for
 * a null table, -2 for a keyword without "=" or a malformed integer, -3 for
 * an unclosed quote.  data reaches every hook unchanged.
 */
int ku_structparse(const struct ku_vls *in, const struct ku_structparse *desc, void *base,
                   void *data);

/*
 * Set the one field named name from value and run its hook.  0 on success;
 * -1 when the keyword is in no table, the entry's kind is unknown or a
 * floating value is not a number; -2 for a malformed integer element.
 * A null field address is fatal.
 */
int parse_struct_lookup(const struct ku_structparse *desc, const char *name, void *base,
                        const char *value, void *data);

/*
 * Set fields from argv's keyword/value pairs, echoing what was set (or an
 * error text) into logstr.  0 on success, 1 on error; nothing happens and
 * 0 is returned when logstr or argv is null.
 */
int ku_structparse_argv(struct ku_vls *logstr, int argc, const char **argv,
                        const struct ku_structparse *desc, void *base, void *data);

/* Log title (when not null), then one line per field of the record. */
void ku_struct_print(const char *title, const struct ku_structparse *desc, const void *base);

/* Append every field to vls as keyword=value items separated by blanks. */
void ku_vls_struct_print(struct ku_vls *vls, const struct ku_structparse *desc, const void *base);

/* Append the value of the field of sdp (no name), elements separated by sep. */
void ku_vls_struct_item(struct ku_vls *vls, const struct ku_structparse *sdp, const void *base,
                        int sep);

/* ku_vls_struct_item for the first entry called name: 0 when found, -1 when
 * absent or when vls or desc is null. */
int ku_vls_struct_item_named(struct ku_vls *vls, const struct ku_structparse *desc,
                             const char *name, const void *base, int sep);

/* Append a one-line description of the keywords and their element kinds. */
void ku_structparse_terse_form(struct ku_vls *vls, const struct ku_structparse *desc);

/*
 * Log "label=value <names of set bits>" without newline.  bitnames: first
 * byte the base (8: octal, else hexadecimal), then per bit one byte holding
 * its number from 1 (modulo 32) and its name in characters above ' '.
 */
void ku_print_bits(const char *label, uint32_t value, const char *bitnames);

KORVID_END_C

#endif /* KU_PARSE_H */
