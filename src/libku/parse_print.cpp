/*
 * parse_print.cpp: printing record fields through structure descriptions
 * (to the log, to a ku_vls as keyword=value items, one field's value), the
 * terse description of a table, and the bit-field printer.
 *
 * Invariant: fields are read only within their storage: character arrays
 * up to sp_count bytes even when unterminated, numeric fields sp_count
 * elements (none for a count of 0).  Alias runs (consecutive entries with
 * one sp_offset) print once, under the first keyword.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/parse.h"

#include <stdint.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "parse_field.h"

// Walks a table of field descriptions up to the entry with a null name, turns each entry into an
// address in the caller's record and formats what lies there by the letter after "%". The log
// printer and the keyword=value printer descend into "%p" sub-tables with the same base, while the
// single-item printer and the terse form handle one entry at a time without following them.
// Nothing is kept between calls. The bit-field printer stands apart and works from a packed string
// of names.
static const char pp_null_table[] = "NULL \"struct ku_structparse\" pointer\n";

/* 1 when sdp continues an alias run begun by an earlier entry. */
static int pp_is_alias(const struct ku_structparse *desc, const struct ku_structparse *sdp)
{
    // Only the direct predecessor is compared, which is enough for longer runs: offsets 0, 8, 8,
    // 8, 16 print entries one, two and five. Offsets 8, 16, 8 all print. The test against desc
    // comes first so that sdp[-1] is never read before the table.
    return sdp != desc && sdp[-1].sp_offset == sdp->sp_offset;
}

/* Length of the text in a char[count] that need not be terminated. */
static size_t pp_chars_len(const char *field, size_t count)
{
    // The search stops at count bytes, so a char[4] holding "abcd" gives 4 and one holding "ab"
    // with its NUL gives 2.
    const void *nul = memchr(field, '\0', count);
    return nul != NULL ? (size_t)((const char *)nul - field) : count;
}

/* One element of a numeric field as a double / an int. */
static int pp_int_elem(const struct ku_structparse *sdp, const void *loc, size_t i)
{
    // The letter fixes the element width, and so the stride of i. It must agree with the parsers,
    // which store 2 bytes for "%i" and 4 for "%d".
    if (sdp->sp_fmt[1] == 'i')
        return ((const int16_t *)loc)[i];
    return ((const int32_t *)loc)[i];
}

/* "%f"/"%g" with 16 elements: four rows of "%12E", rows 2 to 4 lined up
 * under the first (current indent plus keyword plus " " and "="). */
static void pp_log_matrix(const char *name, const double *m)
{
    // The four rows are gathered here and logged by one call. The buffer has to be freed before
    // returning.
    struct ku_vls text = KU_VLS_INIT_ZERO;
    int row;

    ku_vls_printf(&text, " %s=", name);
    for (row = 0; row < 4; row++) {
        const double *r = m + 4 * row;
        if (row > 0) {
            ku_log_indent_vls(&text);
            ku_vls_spaces(&text, strlen(name) + 2);
        }
        ku_vls_printf(&text, "%12E %12E %12E %12E\n", r[0], r[1], r[2], r[3]);
    }
    ku_log("%s", ku_vls_addr(&text));
    ku_vls_free(&text);
}

// Needs count of at least 1, since d[0] is read unconditionally; ku_struct_print drops empty
// fields beforehand. Up to 3 values share a line, 16 are laid out as a matrix, and other counts
// get a line per value.
static void pp_log_doubles(const char *name, const double *d, size_t count)
{
    size_t i;
    int delta;

    if (count <= 3) {
        ku_log("\t%s=%.25G", name, d[0]);
        for (i = 1; i < count; i++)
            ku_log("%c%.25G", ',', d[i]);
        ku_log("\n");
        return;
    }
    if (count == 16) {
        pp_log_matrix(name, d);
        return;
    }
    delta = (int)strlen(name) + 2;
    ku_log_indent_delta(delta);
    ku_log("\t%s=%.25G\n", name, d[0]);
    // Stops one short because the last value is logged after the indent has been restored. With
    // count 5 the loop handles elements 1 to 3 and element 4 follows it.
    for (i = 1; i + 1 < count; i++)
        ku_log("%.25G\n", d[i]);
    ku_log_indent_delta(-delta);
    ku_log("%.25G\n", d[count - 1]);
}

// The title is logged before the checks, so it appears even for a null table or record. A null
// base ends the printing here, although the parsers accept one and then treat offsets as absolute
// addresses.
void ku_struct_print(const char *title, const struct ku_structparse *desc, const void *base)
{
    const struct ku_structparse *sdp;

    if (title != NULL)
        ku_log("%s\n", title);
    if (desc == NULL) {
        ku_log(pp_null_table);
        return;
    }
    if (base == NULL)
        return;
    for (sdp = desc; sdp->sp_name != NULL; sdp++) {
        // For a "%p" entry sp_offset holds a table address, so loc is then no field address and
        // must not be read. That case uses parse_subtable instead.
        const void *loc = parse_field_addr(base, sdp);
        const char *name = sdp->sp_name;
        size_t i;

        // Tested before the format, so a later alias is dropped even when its format differs from
        // the first one's.
        if (pp_is_alias(desc, sdp))
            continue;
        if (sdp->sp_fmt[0] != '%') {
            ku_log("ku_struct_print:  %s: unknown format '%s'\n", name, sdp->sp_fmt);
            continue;
        }
        if (sdp->sp_fmt[1] == 'p') {
            KU_ASSERT(sdp->sp_count == 1);
            // The sub-table describes the same record, hence the unchanged base; the entry's
            // keyword becomes the title. A table that led back to itself would recurse without
            // end.
            ku_struct_print(name, parse_subtable(sdp), base);
            continue;
        }
        // The cases below read element 0 without looking at the count and rely on this test.
        if (sdp->sp_count == 0 && strchr("csVdixfg", sdp->sp_fmt[1]) != NULL)
            continue;
        switch (sdp->sp_fmt[1]) {
        case 'c':
        case 's': {
            const char *field = (const char *)loc;
            // A single char has no room for a terminator, so it is printed as a character and not
            // as a string.
            if (sdp->sp_count == 1) {
                if (field[0] == '\0')
                    ku_log("\t%s=''\n", name);
                else
                    ku_log("\t%s='%c'\n", name, field[0]);
            } else {
                // The precision limits how far the array is read, which keeps an unterminated one
                // within its sp_count bytes.
                ku_log("\t%s=\"%.*s\"\n", name, (int)pp_chars_len(field, sdp->sp_count), field);
            }
            break;
        }
        case 'V': {
            const struct ku_vls *v = (const struct ku_vls *)loc;
            ku_log("\t%s=\"%s\"\n", name, ku_vls_addr(v));
            ku_log("\t\t(vls_magic)0x%lx (vls_offset)%zu (vls_len)%zu (vls_max)%zu\n",
                   (unsigned long)v->vls_magic, v->vls_offset, v->vls_len, v->vls_max);
            break;
        }
        case 'd':
        case 'i':
            ku_log("\t%s=%d", name, pp_int_elem(sdp, loc, 0));
            for (i = 1; i < sdp->sp_count; i++)
                ku_log("%c%d", ',', pp_int_elem(sdp, loc, i));
            ku_log("\n");
            break;
        case 'x': {
            const uint32_t *u = (const uint32_t *)loc;
            ku_log("\t%s=%08x", name, (unsigned)u[0]);
            for (i = 1; i < sdp->sp_count; i++)
                ku_log("%c%08x", ',', (unsigned)u[i]);
            ku_log("\n");
            break;
        }
        case 'f':
        case 'g': pp_log_doubles(name, (const double *)loc, sdp->sp_count); break;
        default: ku_log("ku_struct_print: Unknown format: %s=%s ??\n", name, sdp->sp_fmt); break;
        }
    }
}

/* The text of a char[count] with every double quote written as \". */
static void pp_vls_quoted(struct ku_vls *vls, const char *field, size_t count)
{
    // Copies the stretches between quotes in one go, with start marking the first character not
    // yet copied. For a"b the quote at index 1 flushes a, appends \" and sets start to 2, and the
    // final call adds b. ps_store_chars drops that backslash again on input.
    size_t n = pp_chars_len(field, count), i, start = 0;

    for (i = 0; i < n; i++) {
        if (field[i] == '"') {
            ku_vls_strncat(vls, field + start, i - start);
            ku_vls_strcat(vls, "\\\"");
            start = i + 1;
        }
    }
    ku_vls_strncat(vls, field + start, n - start);
}

/* Items of desc; returns 0, or -1 when printing had to end early. */
static int pp_vls_items(struct ku_vls *vls, const struct ku_structparse *desc, const void *base)
{
    const struct ku_structparse *sdp;

    // Unlike ku_struct_print, an entry whose format lacks the "%" ends the whole walk, through
    // every level of sub-table. Items appended before it stay in vls.
    for (sdp = desc; sdp->sp_name != NULL; sdp++) {
        const void *loc = parse_field_addr(base, sdp);
        const char *name = sdp->sp_name;
        const char *sep;
        size_t i;

        if (pp_is_alias(desc, sdp))
            continue;
        if (sdp->sp_fmt[0] != '%') {
            ku_log("ku_struct_print:  %s: unknown format '%s'\n", name, sdp->sp_fmt);
            return -1;
        }
        if (sdp->sp_fmt[1] == 'p') {
            KU_ASSERT(sdp->sp_count == 1);
            if (pp_vls_items(vls, parse_subtable(sdp), base) < 0)
                return -1;
            continue;
        }
        if (sdp->sp_count == 0 && strchr("csVdifg", sdp->sp_fmt[1]) != NULL)
            continue;
        // Judged by the whole string and not by the position in the table, so the first item of a
        // sub-table, or of a call on a vls that already holds text, is also set off by a space.
        sep = ku_vls_strlen(vls) == 0 ? "" : " ";
        switch (sdp->sp_fmt[1]) {
        case 'V':
            ku_vls_printf(vls, "%s%s=\"%s\"", sep, name, ku_vls_addr((const struct ku_vls *)loc));
            break;
        case 'c':
        case 's': {
            const char *field = (const char *)loc;
            if (sdp->sp_count == 1) {
                if (field[0] == '\0')
                    ku_vls_printf(vls, "%s%s=\"\"", sep, name);
                else if (field[0] == '"')
                    ku_vls_printf(vls, "%s%s=\"\\\"\"", sep, name);
                else
                    ku_vls_printf(vls, "%s%s=\"%c\"", sep, name, field[0]);
            } else {
                ku_vls_printf(vls, "%s%s=\"", sep, name);
                pp_vls_quoted(vls, field, sdp->sp_count);
                ku_vls_putc(vls, '"');
            }
            break;
        }
        case 'd':
        case 'i':
            ku_vls_printf(vls, "%s%s=%d", sep, name, pp_int_elem(sdp, loc, 0));
            for (i = 1; i < sdp->sp_count; i++)
                ku_vls_printf(vls, "%c%d", ',', pp_int_elem(sdp, loc, i));
            break;
        case 'f':
        case 'g': {
            const double *d = (const double *)loc;
            // Requests the room for the list up front, 32 characters a value plus the keyword and
            // 3 more: three values under "pos" ask for 96 + 3 + 3 = 102.
            ku_vls_extend(vls, 32 * sdp->sp_count + strlen(name) + 3);
            ku_vls_printf(vls, "%s%s=%.27G", sep, name, d[0]);
            for (i = 1; i < sdp->sp_count; i++)
                ku_vls_printf(vls, "%c%.27G", ',', d[i]);
            break;
        }
        // "%x" has no case above, so such an entry ends up here although ku_struct_print can print
        // it.
        default:
            ku_log("\t%s=%s ??\n", name, sdp->sp_fmt);
            ku_bomb("unexpected case encountered in ku_vls_struct_print\n");
        }
    }
    return 0;
}

// Complaints about the table go to the log, not into vls. The result of pp_vls_items is discarded,
// so a caller is not told when the items end early.
void ku_vls_struct_print(struct ku_vls *vls, const struct ku_structparse *desc, const void *base)
{
    KU_CK_VLS(vls);
    if (desc == NULL) {
        ku_log(pp_null_table);
        return;
    }
    if (base == NULL)
        return;
    (void)pp_vls_items(vls, desc, base);
}

// Appends the bare value, without keyword, quotes or escapes. sep goes only between numeric
// elements: the integers 1, 2, 3 with '/' give 1/2/3. A count of 0 appends nothing.
void ku_vls_struct_item(struct ku_vls *vls, const struct ku_structparse *sdp, const void *base,
                        int sep)
{
    const void *loc;
    size_t i;

    if (vls == NULL || base == NULL)
        return;
    KU_CK_VLS(vls);
    if (sdp == NULL) {
        ku_log(pp_null_table);
        return;
    }
    if (sdp->sp_fmt[0] != '%') {
        ku_log("ku_vls_struct_item:  %s: unknown format '%s'\n", sdp->sp_name, sdp->sp_fmt);
        return;
    }
    loc = parse_field_addr(base, sdp);
    switch (sdp->sp_fmt[1]) {
    case 'V': ku_vls_vlscat(vls, (const struct ku_vls *)loc); break;
    case 'c':
    case 's': {
        const char *field = (const char *)loc;
        if (sdp->sp_count == 1) {
            if (field[0] != '\0')
                ku_vls_putc(vls, field[0]);
        } else if (sdp->sp_count > 1) {
            ku_vls_strncat(vls, field, pp_chars_len(field, sdp->sp_count));
        }
        break;
    }
    case 'd':
    case 'i':
        for (i = 0; i < sdp->sp_count; i++) {
            if (i > 0)
                ku_vls_putc(vls, sep);
            ku_vls_printf(vls, "%d", pp_int_elem(sdp, loc, i));
        }
        break;
    case 'f':
    case 'g':
        for (i = 0; i < sdp->sp_count; i++) {
            if (i > 0)
                ku_vls_putc(vls, sep);
            ku_vls_printf(vls, "%.25G", ((const double *)loc)[i]);
        }
        break;
    case 'x':
        for (i = 0; i < sdp->sp_count; i++) {
            if (i > 0)
                ku_vls_putc(vls, sep);
            ku_vls_printf(vls, "%08x", (unsigned)((const uint32_t *)loc)[i]);
        }
        break;
    case 'p':
        KU_ASSERT(sdp->sp_count == 1);
        ku_log("INTERNAL ERROR: Cannot print type '%%p' yet!\n");
        break;
    // An unknown letter is passed over silently, whereas a format without "%" is logged above.
    default: break;
    }
}

// Takes the first entry with this name and does not search "%p" sub-tables. A return of 0 means
// only that the name was found; with a null base nothing is appended and the result is still 0.
int ku_vls_struct_item_named(struct ku_vls *vls, const struct ku_structparse *desc,
                             const char *name, const void *base, int sep)
{
    const struct ku_structparse *sdp;

    if (vls == NULL || desc == NULL || name == NULL)
        return -1;
    for (sdp = desc; sdp->sp_name != NULL; sdp++) {
        if (strcmp(sdp->sp_name, name) == 0) {
            ku_vls_struct_item(vls, sdp, base, sep);
            return 0;
        }
    }
    return -1;
}

// Lists every entry, aliases included, and shows a "%p" entry by its format without opening the
// sub-table. A "%f" entry "pos" with count 3 becomes pos {%f %f %f}, and a "%s" entry with count
// 32 shows %32s.
void ku_structparse_terse_form(struct ku_vls *vls, const struct ku_structparse *desc)
{
    const struct ku_structparse *sdp;

    if (vls == NULL || desc == NULL)
        return;
    KU_CK_VLS(vls);
    for (sdp = desc; sdp->sp_name != NULL; sdp++) {
        ku_vls_printf(vls, "%s ", sdp->sp_name);
        if (parse_kind_is(sdp, 'c') || parse_kind_is(sdp, 's') || parse_kind_is(sdp, 'V')) {
            if (sdp->sp_count < 2)
                ku_vls_strcat(vls, "%c ");
            else
                ku_vls_printf(vls, "%%%zus ", sdp->sp_count);
        } else if (sdp->sp_count < 2) {
            ku_vls_printf(vls, "%s ", sdp->sp_fmt);
        } else {
            size_t i;
            ku_vls_putc(vls, '{');
            for (i = 0; i < sdp->sp_count; i++)
                ku_vls_printf(vls, i == 0 ? "%s" : " %s", sdp->sp_fmt);
            ku_vls_strcat(vls, "} ");
        }
    }
}

// The first byte of bitnames selects the number base, 8 for octal and anything else for
// hexadecimal. After it come groups of one bit-number byte, counted from 1, and a name. With base
// byte 16, then 1 READ 2 WRITE, the value 2 under label "mode" logs mode=x2 <WRITE>. No newline is
// added.
void ku_print_bits(const char *label, uint32_t value, const char *bitnames)
{
    struct ku_vls line = KU_VLS_INIT_ZERO;
    const unsigned char *p;
    int any = 0;

    if (label == NULL)
        label = "";
    if (bitnames == NULL)
        bitnames = "";
    if (bitnames[0] == 8)
        ku_vls_printf(&line, "%s=0%lo <", label, (unsigned long)value);
    else
        ku_vls_printf(&line, "%s=x%lx <", label, (unsigned long)value);
    p = (const unsigned char *)bitnames;
    // An empty string has no base byte; stepping over its NUL would read past the end.
    if (*p != '\0')
        p++;
    while (*p != '\0') {
        // Bytes 1 to 32 map to bits 0 to 31, and the remainder keeps the shift below the width of
        // the value. A name ends at the first byte not above a space, which is why those bytes can
        // serve as bit numbers.
        unsigned bit = (unsigned)(*p++ - 1) % 32u;
        const unsigned char *name = p;
        while (*p > ' ')
            p++;
        if (value & (1u << bit)) {
            if (any)
                ku_vls_putc(&line, ',');
            ku_vls_strncat(&line, (const char *)name, (size_t)(p - name));
            any = 1;
        }
    }
    ku_vls_putc(&line, '>');
    ku_log("%s", ku_vls_addr(&line));
    ku_vls_free(&line);
}
