/*
 * dsp.cpp: the displacement map's storage: its two parse tables and their
 * hooks, the version 5 body and the version 4 string record with their
 * importers and exporters, the release of the record, and the reference
 * count of the binary object a stored map reads.
 *
 * Invariant: stored bytes are outside input: every field is read within
 * the body or record, and a short body, a text that does not parse, a
 * zero or oversized side or a singular matrix is refused with a message,
 * never a fatal error; every refusal leaves the wrapper with type 0 and
 * no record.  Lengths are scaled on export as every shape scales them.
 */
#include "virer/primitives/dsp.h"

#include <stddef.h>
#include <string.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

/* Version 5 body: width, length, 16 doubles, smoothing, source, cut, name. */
#define DSP_V5_WIDTH  0
#define DSP_V5_LENGTH 4
#define DSP_V5_MAT    8
// The matrix takes 16 * 8 = 128 bytes from offset 8, which puts the two smoothing bytes at 136 and
// the source and cut letters at 138 and 139. These offsets are the stored format, shared by
// import, export and dsp_body_object_name.
#define DSP_V5_SMOOTH 136
#define DSP_V5_SRC    138
#define DSP_V5_CUT    139
#define DSP_V5_NAME   140
#define DSP_V5_FIXED  141 /* the fixed part and the name's NUL */

#define DSP_TRACE (rt_debug & RT_DEBUG_HF)

// Serves the key "file" in both tables. That key and "name" fill the same text, but "file" also
// settles where the data lives: it switches the source to a file and drops the pointer to a binary
// object. The pointer is cleared here, not released.
static void dsp_file_key_hook(const struct ku_structparse *sdp, const char *name, void *base,
                              const char *value, void *data)
{
    struct rt_dsp_internal *dsp = (struct rt_dsp_internal *)base;

    (void)value;
    (void)data;
    if (!sdp || !name || !dsp)
        return;
    dsp->dsp_source = RT_DSP_SRC_FILE;
    dsp->dsp_binary_object = NULL;
}

// An unknown letter is only logged on import, while the version 5 export writes the adaptive cut
// in its place.
static int dsp_cut_known(char c)
{
    return c == RT_DSP_CUT_DIAG_2 || c == RT_DSP_CUT_ADAPT || c == RT_DSP_CUT_DIAG_1;
}

static int dsp_source_known(char c)
{
    return c == RT_DSP_SRC_V4 || c == RT_DSP_SRC_FILE || c == RT_DSP_SRC_OBJ;
}

// Can only log, because a hook returns nothing to stop the parse. Zero sides are refused
// afterwards by dsp_side_fault, but an unknown source or cut stays in the record.
static void dsp_field_check_hook(const struct ku_structparse *sdp, const char *name, void *base,
                                 const char *value, void *data)
{
    const struct rt_dsp_internal *dsp = (const struct rt_dsp_internal *)base;

    (void)value;
    (void)data;
    if (!sdp || !name || !dsp)
        return;
    if (strcmp(name, "src") == 0 && !dsp_source_known(dsp->dsp_source))
        ku_log("Error in DSP data source field s/b one of [%c%c%c]\n", RT_DSP_SRC_V4,
               RT_DSP_SRC_FILE, RT_DSP_SRC_OBJ);
    else if (strcmp(name, "w") == 0 && dsp->dsp_width == 0)
        ku_log("Error in DSP width dimension (0)\n");
    else if (strcmp(name, "n") == 0 && dsp->dsp_length == 0)
        ku_log("Error in DSP width dimension (0)\n");
    else if (strcmp(name, "cut") == 0 && !dsp_cut_known(dsp->dsp_cut_style))
        ku_log("Error in DSP cut type: %c s/b one of [%c%c%c]\n", dsp->dsp_cut_style,
               RT_DSP_CUT_ADAPT, RT_DSP_CUT_DIAG_1, RT_DSP_CUT_DIAG_2);
}

#define DSP_OFF(f) offsetof(struct rt_dsp_internal, f)

// The full set of keys, which the version 4 import parses with too. dsp_model_to_solid has no key
// because dsp_matrix_fault derives it from stom. The row with the null name ends the table and
// must stay last.
const struct ku_structparse rt_dsp_parsetab[] = {
    { "%V", 1, "file", DSP_OFF(dsp_source_name), dsp_file_key_hook, NULL, NULL },
    { "%V", 1, "name", DSP_OFF(dsp_source_name), NULL, NULL, NULL },
    { "%c", 1, "src", DSP_OFF(dsp_source), dsp_field_check_hook, NULL, NULL },
    { "%d", 1, "w", DSP_OFF(dsp_width), dsp_field_check_hook, NULL, NULL },
    { "%d", 1, "n", DSP_OFF(dsp_length), dsp_field_check_hook, NULL, NULL },
    { "%i", 1, "sm", DSP_OFF(dsp_smoothing), NULL, NULL, NULL },
    { "%c", 1, "cut", DSP_OFF(dsp_cut_style), dsp_field_check_hook, NULL, NULL },
    { "%f", 16, "stom", DSP_OFF(dsp_solid_to_model), dsp_field_check_hook, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

// The keys the version 4 export writes, with neither source nor cut among them. A map exported
// this way reads back with the file source, set by the hook of "file", and with the cut from
// dsp_v4_defaults.
const struct ku_structparse rt_dsp_v4_parsetab[] = {
    { "%V", 1, "file", DSP_OFF(dsp_source_name), dsp_file_key_hook, NULL, NULL },
    { "%i", 1, "sm", DSP_OFF(dsp_smoothing), NULL, NULL, NULL },
    { "%d", 1, "w", DSP_OFF(dsp_width), NULL, NULL, NULL },
    { "%d", 1, "n", DSP_OFF(dsp_length), NULL, NULL, NULL },
    { "%f", 16, "stom", DSP_OFF(dsp_solid_to_model), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* A new zeroed record on ip, name empty, magic set. */
static struct rt_dsp_internal *dsp_new(struct rt_db_internal *ip)
{
    struct rt_dsp_internal *dsp = (struct rt_dsp_internal *)rt_prim_new_internal(ip, ID_DSP);

    // Done at once because dsp_refuse prints and frees this text, even when the refusal comes
    // before a name is read.
    ku_vls_init(&dsp->dsp_source_name);
    return dsp;
}

/* The record released and the wrapper emptied after a refusal at source
 * line line, with its message. */
static int dsp_refuse(struct rt_db_internal *ip, struct rt_dsp_internal *dsp, int line,
                      const char *reason)
{
    // The message comes first, since it needs the name freed below. The idb fields are reset last
    // so that the freed record cannot be reached through ip.
    ku_log("rt_dsp_import4(%d) '%s' %s\n", line, ku_vls_addr(&dsp->dsp_source_name), reason);
    dsp_release_data(dsp);
    ku_vls_free(&dsp->dsp_source_name);
    dsp->magic = 0;
    ku_free(dsp, "rt_dsp_import4: dsp_ip");
    ip->idb_ptr = NULL;
    ip->idb_type = ID_NULL;
    ip->idb_meth = NULL;
    return RT_DSP_BAD;
}

/* The reason to refuse the sides, or null.  Sides above RT_DSP_MAX_SIDE do
 * not fit the pyramid's 16-bit boxes. */
static const char *dsp_side_fault(const struct rt_dsp_internal *dsp)
{
    if (dsp->dsp_width == 0 || dsp->dsp_length == 0)
        return "zero dimension on map";
    // A side of 65536 still passes; 65537 does not.
    if (dsp->dsp_width > RT_DSP_MAX_SIDE || dsp->dsp_length > RT_DSP_MAX_SIDE)
        return "dimension above 65536 on map";
    return NULL;
}

/* The stored matrix checked and inverted: NULL, or the reason to refuse. */
static const char *dsp_matrix_fault(struct rt_dsp_internal *dsp)
{
    // Tested before the inversion, so that NaN or infinite entries are reported as such and do not
    // reach kn_mat_inverse.
    if (!rt_prim_finite(dsp->dsp_solid_to_model, 16, NULL))
        return "matrix not finite";
    // Success leaves the inverse in dsp_model_to_solid, which neither stored form carries.
    if (!kn_mat_inverse(dsp->dsp_model_to_solid, dsp->dsp_solid_to_model))
        return "singular matrix";
    return NULL;
}

// High byte first: 00 01 00 00 gives 65536, the largest side accepted.
static uint32_t dsp_get_u32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static void dsp_put_u32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* The fields of a version 5 body of more than DSP_V5_FIXED bytes. */
static void dsp_v5_fields(struct rt_dsp_internal *dsp, const struct ku_external *ep)
{
    const uint8_t *b = ep->ext_buf;
    const uint8_t *name = b + DSP_V5_NAME;
    // The caller has made sure of more than 141 bytes, so at least two are left to search from
    // offset 140, and the search stops at the end of the body.
    const void *nul = memchr(name, '\0', (size_t)(ep->ext_nbytes - DSP_V5_NAME));

    ku_cv_ntohd(dsp->dsp_solid_to_model, b + DSP_V5_MAT, 16);
    // High byte first: 01 02 gives 258.
    dsp->dsp_smoothing = (uint16_t)((b[DSP_V5_SMOOTH] << 8) | b[DSP_V5_SMOOTH + 1]);
    dsp->dsp_source = (char)b[DSP_V5_SRC];
    dsp->dsp_cut_style = (char)b[DSP_V5_CUT];
    // Logged but not refused: the letter stays in the record and the import goes on.
    if (!dsp_source_known(dsp->dsp_source))
        ku_log("%s:%d bogus DSP datasrc '%c' (%d)\n", "dsp.cpp", __LINE__, dsp->dsp_source,
               dsp->dsp_source);
    if (!dsp_cut_known(dsp->dsp_cut_style))
        ku_log("%s:%d bogus DSP cut type '%c' (%d)\n", "dsp.cpp", __LINE__, dsp->dsp_cut_style,
               dsp->dsp_cut_style);
    // Without a NUL the name ends where the body does.
    ku_vls_strncpy(&dsp->dsp_source_name, (const char *)name,
                   nul ? (size_t)((const uint8_t *)nul - name)
                       : (size_t)(ep->ext_nbytes - DSP_V5_NAME));
}

// Works in stages: the sides, the other fields, the matrix, and last the elevations, once
// everything decoded from the body is in place. After the record exists, each failure goes through
// dsp_refuse. mat is not applied here but passed on to dsp_load_elevations.
int rt_dsp_import4_v5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp)
{
    struct rt_dsp_internal *dsp;
    const char *fault;

    (void)resp;
    if (DSP_TRACE)
        ku_log("rt_dsp_import4_v5()\n");
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        RT_CK_DBI(dbip);
    // A body of exactly 141 bytes has room for an empty name only, so more is required. There is
    // no record to release yet, which is why dsp_refuse is not used.
    if (!ep->ext_buf || ep->ext_nbytes <= DSP_V5_FIXED) {
        ku_log("rt_dsp_import4_v5: body of %zu bytes, expected more than %d\n",
               (size_t)(ep->ext_buf ? ep->ext_nbytes : 0), DSP_V5_FIXED);
        ip->idb_ptr = NULL;
        ip->idb_type = ID_NULL;
        return RT_DSP_BAD;
    }
    dsp = dsp_new(ip);
    dsp->dsp_width = dsp_get_u32(ep->ext_buf + DSP_V5_WIDTH);
    dsp->dsp_length = dsp_get_u32(ep->ext_buf + DSP_V5_LENGTH);
    if (dsp->dsp_width == 0)
        ku_log("%s:%d DSP X dimension (%u) < 1 \n", "dsp.cpp", __LINE__, dsp->dsp_width);
    if (dsp->dsp_length == 0)
        ku_log("%s:%d DSP Y dimension (%u) < 1 \n", "dsp.cpp", __LINE__, dsp->dsp_length);
    fault = dsp_side_fault(dsp);
    // The name has not been read at this point, so the message shows it empty.
    if (fault)
        return dsp_refuse(ip, dsp, __LINE__, fault);
    dsp_v5_fields(dsp, ep);
    fault = dsp_matrix_fault(dsp);
    if (fault)
        return dsp_refuse(ip, dsp, __LINE__, fault);
    if (dsp_load_elevations(dsp, mat, dbip) != 0)
        return dsp_refuse(ip, dsp, __LINE__, "unable to load displacement map data");
    return RT_PRIM_OK;
}

/* The version 4 text within the record, up to its NUL, into str. */
static void dsp_v4_text(struct ku_vls *str, const struct ku_external *ep)
{
    // Compared before subtracting, so that a record shorter than the offset gives 0 instead of a
    // wrapped size.
    size_t len = ep->ext_nbytes > RT_STRSOL_TEXT ? (size_t)(ep->ext_nbytes - RT_STRSOL_TEXT) : 0;
    const uint8_t *txt = ep->ext_buf + RT_STRSOL_TEXT;
    const void *nul;

    // The text ends at the nearest of three limits: the record, the field's length and the first
    // NUL. An empty text leaves the sides at 0, so its record is refused later.
    if (len > RT_STRSOL_TEXT_LEN)
        len = RT_STRSOL_TEXT_LEN;
    nul = len ? memchr(txt, '\0', len) : NULL;
    if (nul)
        len = (size_t)((const uint8_t *)nul - txt);
    if (len)
        ku_vls_strncpy(str, (const char *)txt, len);
}

/* The defaults a version 4 text may override. */
static void dsp_v4_defaults(struct rt_dsp_internal *dsp)
{
    // Set before the parse, which then overrides the fields whose keys appear. The sides get no
    // default and stay 0 unless the text gives w and n.
    dsp->dsp_smoothing = 1;
    dsp->dsp_cut_style = RT_DSP_CUT_ADAPT;
    memcpy(dsp->dsp_solid_to_model, kn_mat_identity, sizeof(mat_t));
    memcpy(dsp->dsp_model_to_solid, kn_mat_identity, sizeof(mat_t));
}

// Parses the record's text over the defaults, then takes the same side, matrix and elevation steps
// as version 5. A record that does not begin with 's' is turned away with its own return code
// before a map is made.
int rt_dsp_import4_v4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp)
{
    struct rt_dsp_internal *dsp;
    struct ku_vls text = KU_VLS_INIT_ZERO;
    const char *fault;
    int rc;

    (void)resp;
    if (DSP_TRACE)
        ku_log("rt_dsp_import4_v4()\n");
    KU_CK_EXTERNAL(ep);
    if (!ep->ext_buf || ep->ext_nbytes < 1 || ep->ext_buf[0] != 's') {
        ku_log("rt_dsp_import4: defective record\n");
        return RT_DSP_DEFECTIVE;
    }
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        RT_CK_DBI(dbip);
    ku_vls_init(&text);
    dsp_v4_text(&text, ep);
    if (DSP_TRACE)
        ku_log("rt_dsp_import4(%s)\n", ku_vls_addr(&text));
    dsp = dsp_new(ip);
    dsp_v4_defaults(dsp);
    // Uses the full table, so a text that carries name, src or cut is understood as well.
    rc = ku_structparse(&text, rt_dsp_parsetab, dsp, NULL);
    ku_vls_free(&text);
    if (rc < 0)
        return dsp_refuse(ip, dsp, __LINE__, "parse error");
    // The matrix is examined only once the sides are good, so the first fault found is the one
    // logged.
    fault = dsp_side_fault(dsp);
    if (!fault)
        fault = dsp_matrix_fault(dsp);
    if (fault)
        return dsp_refuse(ip, dsp, __LINE__, fault);
    if (dsp_load_elevations(dsp, mat, dbip) != 0)
        return dsp_refuse(ip, dsp, __LINE__, "unable to load displacement map data");
    if (DSP_TRACE) {
        struct ku_vls as = KU_VLS_INIT_ZERO;
        ku_vls_init(&as);
        ku_vls_struct_print(&as, rt_dsp_v4_parsetab, dsp);
        ku_log("  imported as(%s)\n", ku_vls_addr(&as));
        ku_vls_free(&as);
    }
    // A map read from a binary object keeps that object attached, so it is checked before the map
    // is handed out.
    if (dsp->dsp_source == RT_DSP_SRC_OBJ) {
        RT_CK_DB_INTERNAL(dsp->dsp_binary_object);
    }
    return RT_PRIM_OK;
}

/* The record of ip when it is a live map of this row, else null (also
 * for a record of zeros, whose name text was never set up). */
static const struct rt_dsp_internal *dsp_export_record(const struct rt_db_internal *ip,
                                                       const struct db_i *dbip)
{
    const struct rt_dsp_internal *dsp;

    if (!rt_prim_export_mine(ip, dbip, ID_DSP, ID_DSP))
        return NULL;
    dsp = (const struct rt_dsp_internal *)ip->idb_ptr;
    RT_CK_DSP(dsp);
    // Both exports read the name, which requires a text that has been set up.
    if (dsp->dsp_source_name.vls_magic != KU_VLS_MAGIC) {
        ku_log("rt_dsp_export: the record's name text was never set up\n");
        return NULL;
    }
    return dsp;
}

// Writes each field at the offset the version 5 import reads it from. The scaling is done on a
// copy of the matrix, so the record itself does not change. A name of five letters gives 141 + 5 =
// 146 bytes, with the NUL at offset 145.
int rt_dsp_export4_v5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp)
{
    const struct rt_dsp_internal *dsp = dsp_export_record(ip, dbip);
    mat_t m;
    size_t nlen;
    uint8_t *b;

    (void)resp;
    if (!dsp)
        return -1;
    KU_CK_EXTERNAL(ep);
    if (DSP_TRACE)
        ku_log("rt_dsp_export4_v5()\n");
    nlen = ku_vls_strlen(&dsp->dsp_source_name);
    // The zeroed buffer supplies the NUL after the name, since only nlen bytes are copied.
    b = (uint8_t *)ku_calloc(1, DSP_V5_FIXED + nlen, "dsp external");
    dsp_put_u32(b + DSP_V5_WIDTH, dsp->dsp_width);
    dsp_put_u32(b + DSP_V5_LENGTH, dsp->dsp_length);
    /* a smaller homogeneous scale makes the terrain larger: lengths grow
     * by local2mm, as every other shape's do */
    memcpy(m, dsp->dsp_solid_to_model, sizeof(mat_t));
    // With local2mm = 25.4 and m[15] = 1 the stored entry is about 0.03937; dividing by it makes
    // coordinates 25.4 times as large.
    m[15] /= local2mm;
    ku_cv_htond(b + DSP_V5_MAT, m, 16);
    b[DSP_V5_SMOOTH] = (uint8_t)(dsp->dsp_smoothing >> 8);
    b[DSP_V5_SMOOTH + 1] = (uint8_t)dsp->dsp_smoothing;
    // Unknown letters are replaced in the body only, so it holds a known source and cut while the
    // record keeps what it had.
    b[DSP_V5_SRC] =
        (uint8_t)(dsp_source_known(dsp->dsp_source) ? dsp->dsp_source : RT_DSP_SRC_FILE);
    b[DSP_V5_CUT] =
        (uint8_t)(dsp_cut_known(dsp->dsp_cut_style) ? dsp->dsp_cut_style : RT_DSP_CUT_ADAPT);
    if (nlen)
        memcpy(b + DSP_V5_NAME, ku_vls_addr(&dsp->dsp_source_name), nlen);
    ep->ext_buf = b;
    ep->ext_nbytes = DSP_V5_FIXED + nlen;
    return RT_PRIM_OK;
}

int rt_dsp_export4_v4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp)
{
    const struct rt_dsp_internal *dsp = dsp_export_record(ip, dbip);
    struct rt_dsp_internal copy;
    struct ku_vls str = KU_VLS_INIT_ZERO;

    (void)resp;
    if (!dsp)
        return -1;
    KU_CK_EXTERNAL(ep);
    // A shallow copy that lets the matrix be scaled without touching the record. Its name still
    // belongs to dsp, so copy is printed from and not freed.
    copy = *dsp;
    copy.dsp_solid_to_model[15] /= local2mm;
    ku_vls_init(&str);
    ku_vls_struct_print(&str, rt_dsp_v4_parsetab, &copy);
    if (DSP_TRACE)
        ku_log("rt_dsp_export4_v4(%s)\n", ku_vls_addr(&str));
    /* a cut text would lose the matrix or name: refused whole */
    int rc = rt_prim_strsol_export4(ep, "dsp", ku_vls_addr(&str), "rt_dsp_export4_v4");
    ku_vls_free(&str);
    // Folds the helper's failure codes into -1, the same value a record that cannot be exported
    // gives.
    return rc == RT_PRIM_OK ? RT_PRIM_OK : -1;
}

void rt_dsp_ifree(struct rt_db_internal *ip)
{
    struct rt_dsp_internal *dsp;

    RT_CK_DB_INTERNAL(ip);
    dsp = (struct rt_dsp_internal *)ip->idb_ptr;
    RT_CK_DSP(dsp);
    dsp_release_data(dsp);
    dsp->magic = 0;
    // A record may carry the right magic and still have a name that was never set up; freeing that
    // text is skipped, and the rest is released as usual.
    if (dsp->dsp_source_name.vls_magic == KU_VLS_MAGIC)
        ku_vls_free(&dsp->dsp_source_name);
    else
        ku_log("Freeing Bogus DSP, VLS string not initialized\n");
    ku_free(dsp, "dsp ifree");
    ip->idb_ptr = NULL;
}

// Makes a starting map with identity matrices, the file source and the adaptive cut. The sides
// stay 0 and no elevations are loaded, so the sides must be filled in before the map is stored:
// both imports refuse a zero side.
void rt_dsp_make(const struct rt_functab *ftp, struct rt_db_internal *ip)
{
    struct rt_dsp_internal *dsp;

    RT_CK_DB_INTERNAL(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_DSP;
    // The type is set first because it picks the row compared; ftp must be the table's own entry
    // for this shape.
    KU_ASSERT(&OBJ[ip->idb_type] == ftp);
    dsp = dsp_new(ip);
    ku_vls_strcpy(&dsp->dsp_source_name, "/dev/null");
    memcpy(dsp->dsp_solid_to_model, kn_mat_identity, sizeof(mat_t));
    memcpy(dsp->dsp_model_to_solid, kn_mat_identity, sizeof(mat_t));
    dsp->dsp_cut_style = RT_DSP_CUT_ADAPT;
    dsp->dsp_source = RT_DSP_SRC_FILE;
}

// Returns 1 with the object's name, or 0 with name untouched when the source is not an object or
// the body is too short to import. The length is tested before the source letter is read, and the
// name ends by the same rule as in dsp_v5_fields, so both find the same object.
int dsp_body_object_name(struct ku_vls *name, const struct ku_external *ep)
{
    const uint8_t *n;
    const void *nul;

    if (!ep->ext_buf || ep->ext_nbytes <= DSP_V5_FIXED || ep->ext_buf[DSP_V5_SRC] != RT_DSP_SRC_OBJ)
        return 0;
    n = ep->ext_buf + DSP_V5_NAME;
    nul = memchr(n, '\0', (size_t)(ep->ext_nbytes - DSP_V5_NAME));
    ku_vls_strncpy(name, (const char *)n,
                   nul ? (size_t)((const uint8_t *)nul - n)
                       : (size_t)(ep->ext_nbytes - DSP_V5_NAME));
    return 1;
}

// Counts the one reference a stored map can make, to its binary object. A map with another source
// adds nothing, and neither does an object that cannot be read or decoded.
void dsp_count_nref(struct db_i *dbip, struct directory *dp)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    struct db5_raw_internal raw;
    struct ku_vls name = KU_VLS_INIT_ZERO;

    /* only the stored source and name are needed: the body is read as it
     * is, without loading any elevations */
    if (db_get_external(&ext, dp, dbip) < 0)
        return;
    if (db5_get_raw_internal_ptr(&raw, ext.ext_buf, (size_t)ext.ext_nbytes)) {
        ku_vls_init(&name);
        if (dsp_body_object_name(&name, &raw.body))
            db_nref_count(dbip, ku_vls_addr(&name));
        ku_vls_free(&name);
    }
    // Released last, after the name has been copied out and used, and also when decoding failed.
    ku_free_external(&ext);
}
