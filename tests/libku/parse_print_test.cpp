/*
 * parse_print_test.cpp: printing records through structure descriptions
 * (log lines, keyword=value items, single values), the terse form and the
 * bit printer.
 */
#include "ku/parse.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parse_test_util.h"

using testing::HasSubstr;

namespace {

// Prints a record filled by prec_init() through description tables and compares the exact text.
// vls_print() collects the keyword=value form in a string, log_print() captures the log form, and
// later tests cover single values, the terse form and named bits. The tables point into the record
// by offset, and small tables are put together from entries of vtab. Expected doubles that are not
// whole are formatted here with the digit count the printer uses: 27 for keyword=value items, 25
// for log lines and single values. A record owns its file string, so a test that calls prec_init()
// ends with prec_free().
std::string fmt_double(const char *fmt, double d)
{
    char buf[128];
    snprintf(buf, sizeof buf, fmt, d);
    return buf;
}

/* prec_tab without the "%x" entry, which only the log printer accepts. */
const struct ku_structparse vtab[] = { { "%f", 3, "V", offsetof(prec, V), NULL, NULL, NULL },
                                       { "%f", 1, "r", offsetof(prec, r), NULL, NULL, NULL },
                                       { "%d", 1, "n", offsetof(prec, n), NULL, NULL, NULL },
                                       { "%i", 2, "s", offsetof(prec, s), NULL, NULL, NULL },
                                       { "%s", 4, "name", offsetof(prec, name), NULL, NULL, NULL },
                                       { "%c", 1, "c", offsetof(prec, c), NULL, NULL, NULL },
                                       { "%V", 1, "file", offsetof(prec, file), NULL, NULL, NULL },
                                       { "%V", 1, "fname", offsetof(prec, file), NULL, NULL, NULL },
                                       { "%f", 16, "m", offsetof(prec, m), NULL, NULL, NULL },
                                       { "%f", 5, "five", offsetof(prec, five), NULL, NULL, NULL },
                                       PREC_END };

// The printer appends, so prefix is what the string already holds. A prefix that is not empty gets
// a blank before the first item.
std::string vls_print(const struct ku_structparse *tab, const prec *p, const char *prefix = "")
{
    struct ku_vls out = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&out, prefix);
    ku_vls_struct_print(&out, tab, p);
    std::string s = text_of(&out);
    ku_vls_free(&out);
    return s;
}

TEST(VlsStructPrint, ItemsInTableOrderWithAliasesOnce)
{
    prec p;
    prec_init(&p);
    // The entries file and fname share one offset. The value is printed once, under the first
    // name.
    EXPECT_EQ("V=9,9,9 r=9 n=5 s=7,7 name=\"zz\" c=\"k\" file=\"orig\" "
              "m=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 five=1,2,3,4,5",
              vls_print(vtab, &p));
    EXPECT_EQ("x V=9,9,9", vls_print(vtab, &p, "x").substr(0, 9)) << "blank before the first item";
    prec_free(&p);
}

TEST(VlsStructPrint, QuotesTextAndPrintsDoublesWith27Digits)
{
    prec p;
    prec_init(&p);
    // None of these three has an exact binary form, so the expected text shows all 27 digits and
    // not a short rounding.
    p.V[0] = 0.1;
    p.V[1] = -2.5e-300;
    p.V[2] = 1.0 / 3;
    // Three characters and the terminator fill the 4-byte field. In the output, quotes are escaped
    // for "%s" and "%c" but appear as they are for "%V".
    memcpy(p.name, "a\"b", 4);
    p.c = '"';
    ku_vls_strcpy(&p.file, "q\"q");
    const struct ku_structparse tab[] = { vtab[0], vtab[4], vtab[5], vtab[6], PREC_END };
    EXPECT_EQ("V=" + fmt_double("%.27G", 0.1) + "," + fmt_double("%.27G", -2.5e-300) + "," +
                  fmt_double("%.27G", 1.0 / 3) + " name=\"a\\\"b\" c=\"\\\"\" file=\"q\"q\"",
              vls_print(tab, &p));
    p.c = '\0';
    memcpy(p.name, "abcd", 4); /* unterminated: read no further than the field */
    // Starting at tab + 1 skips V. The 16 characters are name="abcd" (11), a blank and c="" (4); a
    // zero character prints as empty quotes.
    EXPECT_EQ("name=\"abcd\" c=\"\"", vls_print(tab + 1, &p).substr(0, 16));
    prec_free(&p);
}

TEST(VlsStructPrint, PrintedTextParsesBackToTheSameRecord)
{
    prec p, q;
    prec_init(&p);
    prec_init(&q);
    // 17 significant digits are enough to restore a double exactly, so values printed with 27 must
    // come back equal. Thirds and very large or small exponents would show a loss.
    p.V[0] = 0.1;
    p.V[1] = -2.5e-300;
    p.V[2] = 1.0 / 3;
    p.r = 6.02214076e23;
    // The lowest 32-bit value and, below, both ends of the 16-bit range check that the limits
    // survive printing and parsing.
    p.n = INT32_MIN;
    p.s[0] = -32768;
    p.s[1] = 32767;
    memcpy(p.name, "a\"b", 4);
    p.c = '"';
    // The blank would end an unquoted value, so this comes back whole only because the printer
    // adds quotes.
    ku_vls_strcpy(&p.file, "x y");
    for (int i = 0; i < 16; i++)
        p.m[i] = (i - 7) / 3.0;
    for (int i = 0; i < 5; i++)
        p.five[i] = -1e-5 * i;
    q.c = 'z';

    struct ku_vls text = KU_VLS_INIT_ZERO;
    ku_vls_struct_print(&text, vtab, &p);
    kt::LogCapture log;
    EXPECT_EQ(0, ku_structparse(&text, vtab, &q, NULL)) << text_of(&text);
    // An empty log shows that no keyword was refused: a refused one only warns, and the return
    // value would still be 0.
    EXPECT_EQ("", log.text);
    expect_same(q, p, text_of(&text));
    ku_vls_free(&text);
    prec_free(&p);
    prec_free(&q);
}

// Its r uses the same keyword as the first entry of chain_tab but points at five[0], so the two
// values, 1 and 9, tell which entry was used.
const struct ku_structparse sub_tab[] = { { "%d", 1, "n", offsetof(prec, n), NULL, NULL, NULL },
                                          { "%f", 1, "r", offsetof(prec, five), NULL, NULL, NULL },
                                          PREC_END };
// A "%p" entry carries the address of another table where other entries carry an offset into the
// record.
const struct ku_structparse chain_tab[] = { { "%f", 1, "r", offsetof(prec, r), NULL, NULL, NULL },
                                            { "%p", 1, "more", KU_STRUCTPARSE_SUBTABLE(sub_tab),
                                              NULL, NULL, NULL },
                                            PREC_END };

TEST(VlsStructPrint, ChainedTableAndBadEntries)
{
    prec p;
    prec_init(&p);
    // The chained table's items follow in place, and its own name, more, is not printed.
    EXPECT_EQ("r=9 n=5 r=1", vls_print(chain_tab, &p));

    // The middle format lacks the percent sign. Only r comes out, since the printer stops there
    // and never gets to n.
    const struct ku_structparse plain[] = {
        vtab[1], { "f", 1, "plain", offsetof(prec, five), NULL, NULL, NULL }, vtab[2], PREC_END
    };
    {
        kt::LogCapture log;
        EXPECT_EQ("r=9", vls_print(plain, &p)) << "printing ends at the bad entry";
        EXPECT_EQ("ku_struct_print:  plain: unknown format 'f'\n", log.text);
    }
    {
        // Both calls share this capture: a null table is reported, while a null record prints
        // nothing and logs nothing.
        kt::LogCapture log;
        EXPECT_EQ("", vls_print(NULL, &p));
        EXPECT_EQ("NULL \"struct ku_structparse\" pointer\n", log.text);
        EXPECT_EQ("", vls_print(vtab, NULL));
    }
    prec_free(&p);
}

TEST(VlsStructPrint, HexEntryIsFatal)
{
    prec p;
    prec_init(&p);
    // Declared outside the lambda so that it can still be freed after the fatal error has left the
    // printer.
    struct ku_vls out = KU_VLS_INIT_ZERO;
    std::string message;
    kt::LogCapture log;
    EXPECT_TRUE(kt::raises_fatal([&] { ku_vls_struct_print(&out, prec_tab, &p); }, &message));
    EXPECT_EQ("\tflags=%x ??\n", log.text);
    EXPECT_EQ("unexpected case encountered in ku_vls_struct_print\n", message);
    ku_vls_free(&out);
    prec_free(&p);
}

// Returns what the log printer wrote. A null title leaves out the title line.
std::string log_print(const char *title, const struct ku_structparse *tab, const prec *p)
{
    kt::LogCapture log;
    ku_struct_print(title, tab, p);
    return log.text;
}

TEST(StructPrint, OneLinePerField)
{
    prec p;
    prec_init(&p);
    // The capacity of the string depends on how it was allocated, so that number is read from the
    // record. The length 4 is that of "orig".
    char vls_line[160];
    snprintf(vls_line, sizeof vls_line,
             "\t\t(vls_magic)0x89333bbb (vls_offset)0 (vls_len)4 (vls_max)%zu\n", p.file.vls_max);
    // The layout depends on the count: 3 doubles share a line with commas, 16 become a 4 by 4
    // matrix, and 5 take one line each. Characters get single quotes here and double quotes in the
    // keyword=value form.
    EXPECT_EQ(std::string("title\n"
                          "\tV=9,9,9\n"
                          "\tr=9\n"
                          "\tn=5\n"
                          "\ts=7,7\n"
                          "\tname=\"zz\"\n"
                          "\tc='k'\n"
                          "\tfile=\"orig\"\n") +
                  vls_line +
                  "\tflags=0000000f\n"
                  " m=1.000000E+00 0.000000E+00 0.000000E+00 0.000000E+00\n"
                  "   0.000000E+00 1.000000E+00 0.000000E+00 0.000000E+00\n"
                  "   0.000000E+00 0.000000E+00 1.000000E+00 0.000000E+00\n"
                  "   0.000000E+00 0.000000E+00 0.000000E+00 1.000000E+00\n"
                  "\tfive=1\n"
                  "      2\n"
                  "      3\n"
                  "      4\n"
                  "      5\n",
              log_print("title", prec_tab, &p));

    p.r = 0.1;
    p.c = '\0';
    const struct ku_structparse tab[] = { vtab[1], vtab[5], PREC_END };
    EXPECT_EQ("\tr=" + fmt_double("%.25G", 0.1) + "\n\tc=''\n", log_print(NULL, tab, &p));
    prec_free(&p);
}

TEST(StructPrint, MatrixRowsLineUpUnderTheLogIndent)
{
    prec p;
    prec_init(&p);
    const struct ku_structparse tab[] = { vtab[8], PREC_END };
    // The indent is global to the log, so it is taken back right after printing and before any
    // check. Rows two to four start with 3 + 4 = 7 blanks, while the text of the first row is
    // unchanged.
    ku_log_indent_delta(4);
    std::string text = log_print(NULL, tab, &p);
    ku_log_indent_delta(-4);
    EXPECT_EQ(" m=1.000000E+00 0.000000E+00 0.000000E+00 0.000000E+00\n"
              "       0.000000E+00 1.000000E+00 0.000000E+00 0.000000E+00\n"
              "       0.000000E+00 0.000000E+00 1.000000E+00 0.000000E+00\n"
              "       0.000000E+00 0.000000E+00 0.000000E+00 1.000000E+00\n",
              text);
    prec_free(&p);
}

TEST(StructPrint, ChainsNullsAndUnknownKinds)
{
    prec p;
    prec_init(&p);
    // Unlike the keyword=value form, the log form gives the chained entry's name a line of its
    // own.
    EXPECT_EQ("\tr=9\nmore\n\tn=5\n\tr=1\n", log_print(NULL, chain_tab, &p));
    // Bad entries are reported and skipped here, so n is still printed after them. The
    // keyword=value printer stops at the first one.
    const struct ku_structparse odd[] = { { "f", 1, "plain", offsetof(prec, r), NULL, NULL, NULL },
                                          { "%q", 1, "odd", offsetof(prec, five), NULL, NULL,
                                            NULL },
                                          vtab[2],
                                          PREC_END };
    EXPECT_EQ("ku_struct_print:  plain: unknown format 'f'\n"
              "ku_struct_print: Unknown format: odd=%q ??\n"
              "\tn=5\n",
              log_print(NULL, odd, &p));
    // The title is written before the table is checked, so it appears even if the table is null. A
    // null record then adds nothing.
    EXPECT_EQ("t\nNULL \"struct ku_structparse\" pointer\n", log_print("t", NULL, &p));
    EXPECT_EQ("t\n", log_print("t", prec_tab, NULL));
    prec_free(&p);
}

struct item_case {
    int entry; /* index into prec_tab */
    int sep;
    const char *want;
};

TEST(VlsStructItem, ValueOfOneField)
{
    prec p;
    prec_init(&p);
    // Texts come out bare, without quotes, and sep goes between elements only, so it has no effect
    // on a single value. Entry 8 is flags in prec_tab, whereas vtab has m at that index.
    const item_case cases[] = {
        { 0, ' ', "9 9 9" }, { 0, ',', "9,9,9" }, { 2, ' ', "5" },    { 3, '/', "7/7" },
        { 4, ' ', "zz" },    { 5, ' ', "k" },     { 6, ' ', "orig" }, { 8, ' ', "0000000f" },
    };
    for (const item_case &ic : cases) {
        struct ku_vls out = KU_VLS_INIT_ZERO;
        ku_vls_struct_item(&out, &prec_tab[ic.entry], &p, ic.sep);
        EXPECT_EQ(ic.want, text_of(&out)) << prec_tab[ic.entry].sp_name;
        ku_vls_free(&out);
    }

    struct ku_vls out = KU_VLS_INIT_ZERO;
    p.c = '\0';
    p.r = 0.1;
    // A zero character appends nothing, so out is still empty when r is added next.
    ku_vls_struct_item(&out, &prec_tab[5], &p, ' ');
    EXPECT_EQ("", text_of(&out));
    EXPECT_EQ(0, ku_vls_struct_item_named(&out, prec_tab, "r", &p, ' '));
    EXPECT_EQ(fmt_double("%.25G", 0.1), text_of(&out));
    // An unknown name, a null table and a null output each give -1 and leave the text alone.
    EXPECT_EQ(-1, ku_vls_struct_item_named(&out, prec_tab, "nope", &p, ' '));
    EXPECT_EQ(-1, ku_vls_struct_item_named(&out, NULL, "r", &p, ' '));
    EXPECT_EQ(-1, ku_vls_struct_item_named(NULL, prec_tab, "r", &p, ' '));
    {
        kt::LogCapture log;
        const struct ku_structparse plain = { "f", 1, "plain", 0, NULL, NULL, NULL };
        // A single item does not follow a chained table; it logs an error instead. The check after
        // this block shows that none of the three refusals changed out.
        ku_vls_struct_item(&out, &chain_tab[1], &p, ' ');
        ku_vls_struct_item(&out, &plain, &p, ' ');
        ku_vls_struct_item(&out, NULL, &p, ' ');
        EXPECT_EQ("INTERNAL ERROR: Cannot print type '%p' yet!\n"
                  "ku_vls_struct_item:  plain: unknown format 'f'\n"
                  "NULL \"struct ku_structparse\" pointer\n",
                  log.text);
    }
    EXPECT_EQ(fmt_double("%.25G", 0.1), text_of(&out));
    ku_vls_free(&out);
    prec_free(&p);
}

TEST(TerseForm, KeywordsAndKinds)
{
    // No record is read, so the offsets can all be 0. A count above 1 puts the conversions in
    // braces, a "%s" count becomes the width, and a count of 0 still gives one conversion.
    const struct ku_structparse vr[] = { { "%f", 3, "V", 0, NULL, NULL, NULL },
                                         { "%f", 1, "r", 0, NULL, NULL, NULL },
                                         PREC_END };
    const struct ku_structparse texts[] = {
        { "%s", 128, "file", 0, NULL, NULL, NULL }, { "%c", 1, "c", 0, NULL, NULL, NULL },
        { "%V", 1, "name", 0, NULL, NULL, NULL },   { "%i", 2, "s", 0, NULL, NULL, NULL },
        { "%d", 0, "z", 0, NULL, NULL, NULL },      PREC_END
    };
    struct ku_vls out = KU_VLS_INIT_ZERO;
    ku_structparse_terse_form(&out, vr);
    EXPECT_EQ("V {%f %f %f} r %f ", text_of(&out));
    // The function appends, so the earlier text has to go before a whole-string comparison.
    ku_vls_trunc(&out, 0);
    ku_structparse_terse_form(&out, texts);
    EXPECT_EQ("file %128s c %c name %c s {%i %i} z %d ", text_of(&out));
    ku_structparse_terse_form(&out, NULL);
    ku_structparse_terse_form(NULL, vr);
    EXPECT_EQ("file %128s c %c name %c s {%i %i} z %d ", text_of(&out));
    ku_vls_free(&out);
}

struct bits_case {
    uint32_t value;
    const char *names;
    const char *want;
};

TEST(PrintBits, NamesTheSetBits)
{
    // The first byte is the number base, octal 020 for 16 and 010 for 8. Each name follows a byte
    // with its bit number, counted from 1, so octal 040 puts HIGH on bit 32.
    const char names16[] = "\020\1ONE\2TWO\3FOUR\040HIGH";
    const char names8[] = "\010\1ONE\2TWO\3FOUR";
    const char wrap[] = "\020\041ONE\2TWO"; /* bit number 33 is bit 1 again */
    // Value 5 is bits 1 and 3, hence ONE and FOUR. In base 8 the value 9 prints as 011, and its
    // bit 4 has no name and is left out of the list.
    const bits_case cases[] = {
        { 5, names16, "flags=x5 <ONE,FOUR>" },
        { 0, names16, "flags=x0 <>" },
        { 0x80000006u, names16, "flags=x80000006 <TWO,FOUR,HIGH>" },
        { 9, names8, "flags=011 <ONE>" },
        { 3, wrap, "flags=x3 <ONE,TWO>" },
        { 7, "\020", "flags=x7 <>" },
    };
    for (const bits_case &bc : cases) {
        kt::LogCapture log;
        ku_print_bits("flags", bc.value, bc.names);
        EXPECT_EQ(bc.want, log.text);
    }
}

} // namespace
