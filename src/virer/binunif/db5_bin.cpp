/*
 * db5_bin.cpp: uniform binary objects: the body codec between network
 * order bytes and host-order elements, and the describe, get, adjust, make
 * and free slots of the ID_BINUNIF row.
 *
 * Invariant: a record's data holds exactly count elements of its kind's
 * size (adjust may leave extra trailing bytes that are not counted) and is
 * NULL when there are no bytes; no path allocates zero bytes, so an empty
 * body reads as count 0 and count 0 writes an empty body.
 */
#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/cv.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/binunif.h"
#include "virer/db5.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

// Moves arrays of same-sized numbers between their stored form, in network byte order, and a
// host-order record, and lets callers read or change that record as text. One table of kinds gives
// the element size on which import, export and the text edits base their arithmetic. Import builds
// a record and converts a body into it; export does the reverse, and the get slot prints what
// export produces. The kind is held twice, in the record's type and in the internal form's
// idb_type, and a change of kind must set both. The 64-bit kinds have sizes and names, but import
// and export refuse them before any conversion.
#define BINU_FLOAT    DB5_MINORTYPE_BINU_FLOAT
#define BINU_DOUBLE   DB5_MINORTYPE_BINU_DOUBLE
#define BINU_U8       DB5_MINORTYPE_BINU_8BITINT_U
#define BINU_U16      DB5_MINORTYPE_BINU_16BITINT_U
#define BINU_U32      DB5_MINORTYPE_BINU_32BITINT_U
#define BINU_U64      DB5_MINORTYPE_BINU_64BITINT_U
#define BINU_S8       DB5_MINORTYPE_BINU_8BITINT
#define BINU_S16      DB5_MINORTYPE_BINU_16BITINT
#define BINU_S32      DB5_MINORTYPE_BINU_32BITINT
#define BINU_S64      DB5_MINORTYPE_BINU_64BITINT
// Upper bound for a kind given as a decimal number. A kind numbered above it would be refused by
// binu_parse_kind even if it had a row in the table.
#define BINU_MAX_KIND BINU_S64

/* Result of binu_set_data when the value is no list. */
#define BINU_BAD_LIST (-1)

/* Every element kind: its size and its two names (fixed texts). */
static const struct binu_kind {
    // The key is matched by value, not by row position, so the rows may stand in any order.
    int kind;
    // Bytes per element, the same in a stored body and in host memory, so a converted buffer needs
    // no other size than its source.
    size_t size;
    const char *name; /* rt_binunif_kind_name */
    const char *word; /* rt_binunif_kind_word */
} binu_kinds[] = {
    { BINU_FLOAT, 4, "binary(float)", "float" },
    { BINU_DOUBLE, 8, "binary(double)", "double" },
    { BINU_U8, 1, "binary(u_8bit_int)", "u_8bit_int" },
    { BINU_U16, 2, "binary(u_16bit_int)", "u_16bit_int" },
    { BINU_U32, 4, "binary(u_32bit_int)", "u_32bit_int" },
    { BINU_U64, 8, "binary(u_64bit_int)", "u_64bit_int" },
    { BINU_S8, 1, "binary(8bit_int)", "8bit_int" },
    { BINU_S16, 2, "binary(16bit_int)", "16bit_int" },
    { BINU_S32, 4, "binary(32bit_int)", "32bit_int" },
    { BINU_S64, 8, "binary(64bit_int)", "64bit_int" },
};

// Linear search by minor type. NULL means an unknown kind, which the three lookups below turn into
// size 0 or a NULL text.
static const struct binu_kind *binu_kind(int minor)
{
    size_t i;

    for (i = 0; i < sizeof(binu_kinds) / sizeof(binu_kinds[0]); i++)
        if (binu_kinds[i].kind == minor)
            return &binu_kinds[i];
    return NULL;
}

// Returns 0 for an unknown kind, so a caller that divides by the result must test it first or know
// that the kind has a row.
size_t rt_binunif_elem_size(int minor)
{
    const struct binu_kind *k = binu_kind(minor);

    return k ? k->size : 0;
}

// The text belongs to the static table and must not be freed. Besides naming a kind, a NULL result
// is how binu_parse_kind recognises a number that is no kind.
const char *rt_binunif_kind_name(int minor)
{
    const struct binu_kind *k = binu_kind(minor);

    return k ? k->name : NULL;
}

const char *rt_binunif_kind_word(int minor)
{
    const struct binu_kind *k = binu_kind(minor);

    return k ? k->word : NULL;
}

/* count 16-bit elements from cookie in to cookie out; all must convert. */
static void binu_cv16(void *out, const void *in, uint64_t count, const char *from, const char *to)
{
    int inc = ku_cv_cookie(from), outc = ku_cv_cookie(to);
    size_t did;

    // If the input format, taken as its host equivalent, is already the output format, the bytes
    // need no swapping and a plain copy of 2 bytes per element does.
    if (ku_cv_prefer_host(inc) == outc) {
        memcpy(out, in, (size_t)count * 2);
        return;
    }
    // The converter returns how many elements it handled. A short count would leave the tail of
    // out unset, so it is logged and ends in ku_bomb.
    did = ku_cv_w_cookie(out, outc, (size_t)count * 2, in, inc, (size_t)count);
    if (did != count) {
        /* fixed text */
        ku_log("%s:%d: Tried to convert %zu, did %zu", __FILE__, __LINE__, (size_t)count, did);
        ku_bomb("\n");
    }
}

// The direction matters only to the double and 16-bit kinds; the others use the same operation
// both ways.
enum { BINU_TO_HOST, BINU_TO_NETWORK };

/* count elements of a kind that has a size, but not 64-bit integers,
 * between network order (a body) and host order (a record). */
static void binu_convert(void *out, const void *in, int kind, size_t count, int dir)
{
    // A 64-bit integer kind would fall into the default case and have only 4 of every 8 bytes
    // converted, which is why import and export turn those kinds away first. The out buffer must
    // already have room for count elements.
    switch (kind) {
    case BINU_FLOAT:
        ku_ntohf(out, in, count); /* the same swap either way */
        break;
    case BINU_DOUBLE:
        if (dir == BINU_TO_HOST)
            ku_cv_ntohd((double *)out, (const unsigned char *)in, count);
        else
            ku_cv_htond((unsigned char *)out, (const double *)in, count);
        break;
    case BINU_U8:
    case BINU_S8: memcpy(out, in, count); break;
    // Signed and unsigned kinds share a conversion because only the byte order changes; the bit
    // pattern, sign bit included, is kept.
    case BINU_U16:
    case BINU_S16:
        if (dir == BINU_TO_HOST)
            binu_cv16(out, in, count, "nus", "hus");
        else
            binu_cv16(out, in, count, "hus", "nus");
        break;
    default: /* 32-bit kinds: a byte swap is its own inverse */
        ku_cv_ntohul(out, 4 * count, in, count);
        break;
    }
}

/* A new empty record of element kind kind on ip.  The row keeps no record
 * size (it has no preparation), so the size is this file's own. */
static struct rt_binunif_internal *binu_new_record(struct rt_db_internal *ip,
                                                   const struct rt_functab *ftp, int kind)
{
    // The kind goes to the general constructor as the minor type and is then copied into the
    // record, so that both places agree from the start.
    struct rt_binunif_internal *bip = (struct rt_binunif_internal *)rt_prim_new_record(
        ip, DB5_MAJORTYPE_BINUNIF, kind, ftp, sizeof(*bip), RT_BINUNIF_INTERNAL_MAGIC);

    bip->type = kind;
    return bip;
}

// Builds the record first and fills it afterwards, so ip holds a valid record on every return,
// even the 64-bit refusal. An unknown kind or a missing buffer gives RT_BINUNIF_OK with an empty
// record that still carries minor_type.
int rt_binunif_import5_minor_type(struct rt_db_internal *ip, const struct ku_external *ep,
                                  const fastf_t *mat, const struct db_i *dbip,
                                  struct resource *resp, int minor_type)
{
    struct rt_binunif_internal *bip;
    size_t size;

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    if (resp)
        KU_CK_MAGIC(resp, RT_RESOURCE_MAGIC, "struct resource");
    RT_CK_DB_INTERNAL(ip);

    bip = binu_new_record(ip, &OBJ[ID_BINUNIF], minor_type);

    if (minor_type == BINU_U64 || minor_type == BINU_S64) {
        ku_log(
            "rt_binunif_import5_minor_type() Can't handle 64-bit integers yet\n"); /* fixed text */
        return RT_BINUNIF_NO_64BIT;
    }
    size = rt_binunif_elem_size(minor_type);
    if (size == 0 || !ep->ext_buf)
        return RT_BINUNIF_OK;
    // Integer division drops an incomplete last element: a 10-byte body of 4-byte floats gives
    // count 2, and the last 2 bytes are not read.
    bip->count = ep->ext_nbytes / size;
    // Leaving here keeps data NULL and avoids a request for zero bytes when the body is shorter
    // than one element.
    if (bip->count == 0)
        return RT_BINUNIF_OK;
    bip->data = ku_malloc((size_t)bip->count * size, "rt_binunif_internal data");
    binu_convert(bip->data, ep->ext_buf, minor_type, (size_t)bip->count, BINU_TO_HOST);
    return RT_BINUNIF_OK;
}

// On success the caller owns ext_buf and must free it if it is not NULL. The record is only read,
// and local2mm plays no part because the elements are plain numbers without units.
int rt_binunif_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip, struct resource *resp)
{
    const struct rt_binunif_internal *bip;
    size_t size, nbytes;

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    bip = (const struct rt_binunif_internal *)ip->idb_ptr;
    RT_CK_BINUNIF(bip);
    KU_CK_EXTERNAL(ep);

    // Cleared before any early return, so a refused or empty record leaves ep with no stale
    // pointer or length.
    ep->ext_nbytes = 0;
    ep->ext_buf = NULL;
    if (bip->type == BINU_U64 || bip->type == BINU_S64) {
        ku_log("rt_binunif_export5() Can't handle 64-bit integers yet\n"); /* fixed text */
        return RT_BINUNIF_NO_64BIT;
    }
    size = rt_binunif_elem_size(bip->type);
    if (size == 0 || bip->count == 0 || !bip->data)
        return RT_BINUNIF_OK;
    nbytes = (size_t)bip->count * size;
    ep->ext_nbytes = nbytes;
    ep->ext_buf = (uint8_t *)ku_malloc(nbytes, "binunif external");
    binu_convert(ep->ext_buf, bip->data, bip->type, (size_t)bip->count, BINU_TO_NETWORK);
    return RT_BINUNIF_OK;
}

// The element array goes first, since the record holds the only pointer to it used here. Clearing
// idb_ptr at the end keeps ip from pointing at freed memory.
void rt_binunif_ifree(struct rt_db_internal *ip)
{
    struct rt_binunif_internal *bip;

    RT_CK_DB_INTERNAL(ip);
    bip = (struct rt_binunif_internal *)ip->idb_ptr;
    RT_CK_BINUNIF(bip);
    if (bip->data)
        ku_free(bip->data, "binunif ifree");
    bip->data = NULL;
    bip->magic = 0;
    ku_free(bip, "binunif ifree");
    ip->idb_ptr = NULL;
}

int rt_binunif_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                        double mm2local)
{
    const struct rt_binunif_internal *bip;
    unsigned long long n;

    RT_CK_DB_INTERNAL(ip);
    bip = (const struct rt_binunif_internal *)ip->idb_ptr;
    RT_CK_BINUNIF(bip);
    n = (unsigned long long)bip->count;

    /* fixed texts, to the end of the function */
    ku_vls_strcat(str, "uniform-array binary object (BINUNIF)\n");
    // Bits 4 and 5 of the type tell how many elements form a group, and the count is divided to
    // match: 12 elements with the bits reading 2 print as 4 triples. A remainder is dropped from
    // the text.
    switch ((bip->type >> 4) & 3) {
    case 0: ku_vls_printf(str, "%llu ", n); break;
    case 1: ku_vls_printf(str, "%llu pairs of ", n / 2); break;
    case 2: ku_vls_printf(str, "%llu triples of ", n / 3); break;
    default: ku_vls_printf(str, "%llu quadruples of ", n / 4); break;
    }
    switch (bip->type & 7) {
    case 2: ku_vls_strcat(str, "floats\n"); break;
    case 3: ku_vls_strcat(str, "doubles\n"); break;
    case 4: ku_vls_strcat(str, "unsigned 8-bit ints\n"); break;
    case 5: ku_vls_strcat(str, "unsigned 16-bit ints\n"); break;
    case 6: ku_vls_strcat(str, "unsigned 32-bit ints\n"); break;
    case 7: ku_vls_strcat(str, "unsigned 64-bit ints\n"); break;
    // By now the heading and the count are already in str, so on this error the caller is left
    // with partial text.
    default: ku_log("%s:%d: This shouldn't happen", __FILE__, __LINE__); return RT_TEXT_ERROR;
    }
    return RT_TEXT_OK;
}

/* The stored bytes as hexadecimal, a newline before each multiple of 40
 * (from index first_break on). */
static void binu_hex(struct ku_vls *str, const struct ku_external *ext, size_t first_break)
{
    size_t i;

    for (i = 0; i < ext->ext_nbytes; i++) {
        if (i % 40 == 0 && i >= first_break)
            ku_vls_strcat(str, "\n");
        // Two digits are printed for every byte, with a leading zero if needed, so the text splits
        // back into bytes without separators.
        ku_vls_printf(str, "%2.2x", ext->ext_buf[i]);
    }
}

// With attr NULL the whole object is written, kind and data; "T" gives only the kind number and
// "D" only the hex bytes. The bytes come from rt_binunif_export5, so they show the stored network
// order rather than the host's.
int rt_binunif_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_binunif_internal *bip;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;

    RT_CK_DB_INTERNAL(ip);
    bip = (const struct rt_binunif_internal *)ip->idb_ptr;
    RT_CK_BINUNIF(bip);

    if (attr && strcmp(attr, "T") == 0) {
        ku_vls_printf(logstr, "%d", bip->type);
        return RT_TEXT_OK;
    }
    if (attr && strcmp(attr, "D") != 0) {
        ku_vls_printf(logstr, "Binary object has no attribute '%s'", attr); /* fixed text */
        return RT_TEXT_ERROR;
    }
    if (rt_binunif_export5(&ext, ip, 1.0, NULL, NULL) < 0) {
        ku_vls_strcpy(logstr, "Failed to export binary object!!\n"); /* fixed text */
        return RT_TEXT_ERROR;
    }
    if (!attr) {
        ku_vls_strcpy(logstr, "binunif"); /* fixed text */
        // T stands before D because rt_binunif_adjust works through its pairs in order and counts
        // the data by the kind then in force.
        ku_vls_printf(logstr, " T %d D {", bip->type);
        // A first break of 0 puts a newline straight after the brace; the bare "D" form passes 1,
        // so its first newline comes before byte 40.
        binu_hex(logstr, &ext, 0);
        ku_vls_strcat(logstr, "}");
    } else {
        binu_hex(logstr, &ext, 1);
    }
    // An empty object exports successfully with a NULL buffer, which leaves nothing to free.
    if (ext.ext_buf)
        ku_free_external(&ext);
    return RT_TEXT_OK;
}

/* New element kind from the text of a "T" value; 0, or 1 with a message. */
static int binu_parse_kind(struct ku_vls *logstr, const char *value, int *kind)
{
    // Each letter's position selects the entry of kinds, so the two arrays must stay in step: 'c'
    // is at index 2 and gives BINU_U8, 'C' at index 6 gives BINU_S8.
    static const char letters[] = "fdcsilCSIL";
    static const int kinds[] = { BINU_FLOAT, BINU_DOUBLE, BINU_U8,  BINU_U16, BINU_U32,
                                 BINU_U64,   BINU_S8,     BINU_S16, BINU_S32, BINU_S64 };
    size_t len = strlen(value), i;
    const char *hit;

    for (i = 0; i < len && isdigit((unsigned char)value[i]); i++)
        ;
    if (len > 0 && i == len) {
        unsigned long n = 0;
        // Stops as soon as n passes the largest kind, so a very long run of digits cannot overflow
        // n and is still refused below.
        for (i = 0; i < len && n <= BINU_MAX_KIND; i++)
            n = n * 10 + (unsigned long)(value[i] - '0');
        if (n > BINU_MAX_KIND || !rt_binunif_kind_name((int)n)) {
            ku_vls_printf(logstr, "Illegal value for binary type: %s", value); /* fixed text */
            return RT_TEXT_ERROR;
        }
        *kind = (int)n;
        return RT_TEXT_OK;
    }
    // An empty value also ends here, since the digit branch requires at least one character.
    if (len != 1) {
        ku_vls_printf(logstr, /* fixed text */
                      "Illegal type: %s, must be 'f', 'd', 'c', 'i', 'l', 'C', 'S', 'I', or 'L'",
                      value);
        return RT_TEXT_ERROR;
    }
    hit = strchr(letters, value[0]);
    if (!hit) {
        ku_vls_printf(logstr, "Illegal value for binary type: %s", value); /* fixed text */
        return RT_TEXT_ERROR;
    }
    *kind = kinds[hit - letters];
    return RT_TEXT_OK;
}

/* Change the element kind, keeping the bytes (padded with zeros). */
static void binu_set_kind(struct rt_db_internal *ip, struct rt_binunif_internal *bip, int kind)
{
    size_t oldsize = rt_binunif_elem_size(bip->type), newsize = rt_binunif_elem_size(kind);

    if (bip->data && oldsize > 0) {
        size_t nbytes = (size_t)bip->count * oldsize;
        // Rounds up so that no counted byte is lost: 3 floats are 12 bytes, which become (12 + 7)
        // / 8 = 2 doubles in 16 bytes, the last 4 set to zero. Going from 2 doubles to floats
        // gives exactly 4 and needs no reallocation.
        size_t ncount = (nbytes + newsize - 1) / newsize;
        if (ncount * newsize != nbytes) {
            bip->data = ku_realloc(bip->data, ncount * newsize, "new bytes for binunif");
            memset((uint8_t *)bip->data + nbytes, 0, ncount * newsize - nbytes);
        }
        bip->count = ncount;
    }
    bip->type = kind;
    ip->idb_type = kind;
}

/* New data from a list of hexadecimal words; 0, 1 with a message, or -1
 * when the list does not split. */
static int binu_set_data(struct ku_vls *logstr, struct rt_binunif_internal *bip, const char *value)
{
    int argc = 0, w;
    const char **argv = NULL;
    size_t ndigits = 0, nbytes, k = 0, size;
    uint8_t *buf = NULL;
    int hi = -1;

    if (ku_argv_from_tcl_list(value, &argc, &argv) != 0)
        return BINU_BAD_LIST;
    // The first pass checks and counts the digits before anything is changed, so a refused value
    // leaves the old data in place.
    for (w = 0; w < argc; w++) {
        const char *s;
        for (s = argv[w]; *s; s++) {
            if (isspace((unsigned char)*s))
                continue;
            if (ku_hex_digit((unsigned char)*s) < 0) {
                ku_vls_strcat(logstr, "Hex form of binary data must hold only hex digits");
                ku_free((void *)argv, "tcl list");
                return RT_TEXT_ERROR;
            }
            ndigits++;
        }
    }
    if (ndigits % 2 != 0) {
        /* fixed text */
        ku_vls_strcat(logstr, "Hex form of binary data must have an even number of hex digits");
        ku_free((void *)argv, "tcl list");
        return RT_TEXT_ERROR;
    }
    nbytes = ndigits / 2;
    if (nbytes > 0)
        buf = (uint8_t *)ku_malloc(nbytes, "tcladjust binary data");
    // The second pass skips the same characters as the first, so it writes exactly nbytes bytes.
    // The pending high digit carries over from word to word: the words "a", "bc" and "d" give 0xab
    // and 0xcd.
    for (w = 0; w < argc; w++) {
        const char *s;
        for (s = argv[w]; *s; s++) {
            int v = ku_hex_digit((unsigned char)*s);
            if (v < 0)
                continue; /* blanks inside a braced word */
            if (hi < 0) {
                hi = v;
            } else {
                buf[k++] = (uint8_t)(hi * 16 + v);
                hi = -1;
            }
        }
    }
    ku_free((void *)argv, "tcl list");
    // The old array is released only now that the new one is complete. A value without digits
    // leaves data NULL and count 0.
    if (bip->data)
        ku_free(bip->data, "binunif data");
    bip->data = buf;
    size = rt_binunif_elem_size(bip->type);
    // Counts whole elements of the current kind: 10 bytes under a 4-byte kind give count 2, and
    // the other 2 bytes stay allocated but uncounted.
    bip->count = size ? nbytes / size : 0;
    return RT_TEXT_OK;
}

// Applies name and value pairs from left to right, and a last name without a value is ignored. An
// error stops the loop without undoing earlier pairs, so a bad "D" after a good "T" leaves the new
// kind set.
int rt_binunif_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv)
{
    struct rt_binunif_internal *bip;

    RT_CK_DB_INTERNAL(ip);
    bip = (struct rt_binunif_internal *)ip->idb_ptr;
    RT_CK_BINUNIF(bip);

    for (; argc >= 2; argc -= 2, argv += 2) {
        if (strcmp(argv[0], "T") == 0) {
            int kind;
            if (binu_parse_kind(logstr, argv[1], &kind) != RT_TEXT_OK)
                return RT_TEXT_ERROR;
            binu_set_kind(ip, bip, kind);
        } else if (strcmp(argv[0], "D") == 0) {
            int ret = binu_set_data(logstr, bip, argv[1]);
            // Passes on BINU_BAD_LIST as well as RT_TEXT_ERROR; for a bad list binu_set_data has
            // written no message to logstr.
            if (ret != RT_TEXT_OK)
                return ret;
        }
    }
    return RT_TEXT_OK;
}

// Gives ip a fresh, empty record of signed 8-bit elements, whose kind and data can then be set
// through rt_binunif_adjust. The row passed in must be the ID_BINUNIF one, as it is handed on to
// the record's constructor.
void rt_binunif_make(const struct rt_functab *ftp, struct rt_db_internal *ip)
{
    KU_ASSERT(&OBJ[ID_BINUNIF] == ftp);
    RT_CK_DB_INTERNAL(ip);
    (void)binu_new_record(ip, ftp, BINU_S8);
}
