/*
 * hf.cpp: the height field's storage: its two parse tables, the version 4
 * string-solid record and its import (parameter text, control file, data
 * file, placement) and export, the refusing version 5 slots, release,
 * description and params.
 *
 * Invariant: stored bytes are outside input: the text is read only up to
 * its NUL within the record; every refusal after the record is made leaves
 * ip with type 0 and no record, and a record that survives import holds a
 * mapping of at least w * n held values and finite, placed, positive
 * lengths.
 */
#include "virer/primitives/hf.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

/* The string-solid record: one 's' record of 8 granules. */
#define HF_V4_BYTES    1024
#define HF_V4_KEYWORD  18
#define HF_V4_TEXT     34
#define HF_V4_KW_LEN   16
#define HF_V4_TEXT_LEN 990

#define HF_OFF(f) offsetof(struct rt_hf_internal, f)

const struct ku_structparse rt_hf_parsetab[] = {
    { "%s", RT_HF_NAME_LEN, "cfile", HF_OFF(cfile), NULL, NULL, NULL },
    { "%s", RT_HF_NAME_LEN, "dfile", HF_OFF(dfile), NULL, NULL, NULL },
    { "%s", RT_HF_FMT_LEN, "fmt", HF_OFF(fmt), NULL, NULL, NULL },
    { "%d", 1, "w", HF_OFF(w), NULL, NULL, NULL },
    { "%d", 1, "n", HF_OFF(n), NULL, NULL, NULL },
    { "%d", 1, "shorts", HF_OFF(shorts), NULL, NULL, NULL },
    { "%f", 1, "file2mm", HF_OFF(file2mm), NULL, NULL, NULL },
    { "%f", 3, "v", HF_OFF(v), NULL, NULL, NULL },
    { "%f", 3, "x", HF_OFF(x), NULL, NULL, NULL },
    { "%f", 3, "y", HF_OFF(y), NULL, NULL, NULL },
    { "%f", 1, "xlen", HF_OFF(xlen), NULL, NULL, NULL },
    { "%f", 1, "ylen", HF_OFF(ylen), NULL, NULL, NULL },
    { "%f", 1, "zscale", HF_OFF(zscale), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

const struct ku_structparse rt_hf_cfile_parsetab[] = {
    { "%s", RT_HF_NAME_LEN, "dfile", HF_OFF(dfile), NULL, NULL, NULL },
    { "%s", RT_HF_FMT_LEN, "fmt", HF_OFF(fmt), NULL, NULL, NULL },
    { "%d", 1, "w", HF_OFF(w), NULL, NULL, NULL },
    { "%d", 1, "n", HF_OFF(n), NULL, NULL, NULL },
    { "%d", 1, "shorts", HF_OFF(shorts), NULL, NULL, NULL },
    { "%f", 1, "file2mm", HF_OFF(file2mm), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

static const char hf_deprecated[] = "DEPRECATED:  The 'hf' height field primitive is no longer "
                                    "supported.  Use the 'dsp' displacement map instead.\n";

/* Text fields stay strings whatever the parser wrote into them. */
static void hf_terminate(struct rt_hf_internal *hip)
{
    hip->cfile[RT_HF_NAME_LEN - 1] = '\0';
    hip->dfile[RT_HF_NAME_LEN - 1] = '\0';
    hip->fmt[RT_HF_FMT_LEN - 1] = '\0';
}

/* The failure of an import once the record exists: ip emptied. */
static int hf_refuse(struct rt_db_internal *ip, struct rt_hf_internal *hip)
{
    if (hip->mapped)
        hf_file_give(hip->mapped);
    hip->magic = 0;
    ku_free(hip, "rt_hf_import4: xip");
    ip->idb_ptr = NULL;
    ip->idb_type = ID_NULL;
    ip->idb_meth = NULL;
    return RT_HF_BAD;
}

/* The record's parameter text (up to its NUL within the record) parsed
 * into hip: 1, or 0 when it does not parse. */
static int hf_parse_text(struct rt_hf_internal *hip, const struct ku_external *ep)
{
    struct ku_vls str;
    const unsigned char *txt = ep->ext_buf + HF_V4_TEXT;
    size_t len = ep->ext_nbytes > HF_V4_TEXT ? (size_t)ep->ext_nbytes - HF_V4_TEXT : 0;
    const void *nul = len ? memchr(txt, '\0', len) : NULL;
    int rc;

    ku_vls_init(&str);
    if (len)
        ku_vls_strncpy(&str, (const char *)txt,
                       nul ? (size_t)((const unsigned char *)nul - txt) : len);
    rc = ku_structparse(&str, rt_hf_parsetab, hip, NULL);
    ku_vls_free(&str);
    hf_terminate(hip);
    return rc >= 0;
}

/* The control file's values over the record's: 1, or 0 with a message. */
static int hf_parse_cfile(struct rt_hf_internal *hip)
{
    struct ku_vls text;
    int rc;

    ku_vls_init(&text);
    if (hf_read_cfile(&text, hip->cfile) != 0) {
        ku_log("rt_hf_import4() unable to open cfile=%s\n", hip->cfile);
        ku_vls_free(&text);
        return 0;
    }
    rc = ku_structparse(&text, rt_hf_cfile_parsetab, hip, NULL);
    hf_terminate(hip);
    if (rc < 0)
        ku_log("rt_hf_import4() parse error in cfile input '%s'\n", ku_vls_addr(&text));
    ku_vls_free(&text);
    return rc >= 0;
}

/* The record placed by mat: the vertex as a point; x and y turned by the
 * 3 x 3 part and made unit, their lengths and the heights scaled by the
 * stretch mat gives them and divided by element 15 alike.  1, or 0 with a
 * message when the placement leaves a value that is not finite or a
 * length or height scale of 0. */
static int hf_place(struct rt_hf_internal *hip, const fastf_t *mat)
{
    vect_t x, y, nrm, up, nup;
    point_t v;
    double sx, sy, hs, w15 = mat[15];

    kn_vec_unitize(hip->x);
    kn_vec_unitize(hip->y);
    KN_VCROSS(nrm, hip->x, hip->y);
    kn_vec_unitize(nrm);
    KN_MAT4X3PNT(v, mat, hip->v);
    KN_MAT3X3VEC(x, mat, hip->x);
    KN_MAT3X3VEC(y, mat, hip->y);
    KN_MAT3X3VEC(up, mat, nrm);
    sx = KN_MAGNITUDE(x);
    sy = KN_MAGNITUDE(y);
    KN_VCROSS(nup, x, y);
    kn_vec_unitize(nup);
    hs = KN_VDOT(up, nup);
    kn_vec_unitize(x);
    kn_vec_unitize(y);
    KN_VMOVE(hip->v, v);
    KN_VMOVE(hip->x, x);
    KN_VMOVE(hip->y, y);
    hip->xlen *= sx / w15;
    hip->ylen *= sy / w15;
    hip->file2mm *= hs / w15;
    if (!rt_prim_finite(hip->v, 3, NULL) || !rt_prim_finite(hip->x, 3, NULL) ||
        !rt_prim_finite(hip->y, 3, NULL) || !isfinite(hip->xlen) || !isfinite(hip->ylen) ||
        !isfinite(hip->file2mm) || !(hip->xlen > 0) || !(hip->ylen > 0) || hs == 0 ||
        KN_MAGSQ(hip->x) == 0 || KN_MAGSQ(hip->y) == 0) {
        ku_log("rt_hf_import4() the placement leaves no usable field\n");
        return 0;
    }
    return 1;
}

/* Import steps after the record exists; 1 when the record is complete. */
static int hf_fill(struct rt_hf_internal *hip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip)
{
    if (!hf_parse_text(hip, ep))
        return 0;
    if (hip->cfile[0] != '\0' && !hf_parse_cfile(hip))
        return 0;
    if (hip->dfile[0] == '\0') {
        ku_log("rt_hf_import4() no dfile specified\n");
        return 0;
    }
    if (hip->w < 2 || hip->n < 2) {
        ku_log("rt_hf_import4() w=%u, n=%u too small\n", hip->w, hip->n);
        return 0;
    }
    if (!(hip->xlen > 0) || !(hip->ylen > 0)) {
        ku_log("rt_hf_import4() xlen=%g, ylen=%g too small\n", hip->xlen, hip->ylen);
        return 0;
    }
    if (!rt_prim_finite(hip->v, 3, "rt_hf_import4") || !rt_prim_finite(hip->x, 3, "rt_hf_import4") ||
        !rt_prim_finite(hip->y, 3, "rt_hf_import4") || !isfinite(hip->xlen) ||
        !isfinite(hip->ylen) || !isfinite(hip->file2mm) || !isfinite(hip->zscale)) {
        ku_log("rt_hf_import4() stored values are not finite\n");
        return 0;
    }
    if (!hf_place(hip, mat ? mat : kn_mat_identity))
        return 0;
    return hf_map_data(hip, dbip) == 0;
}

int rt_hf_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                  const struct db_i *dbip, struct resource *resp)
{
    struct rt_hf_internal *hip;

    (void)resp;
    if (dbip)
        RT_CK_DBI(dbip);
    KU_CK_EXTERNAL(ep);
    if (!ep->ext_buf || ep->ext_nbytes < 1 || ep->ext_buf[0] != 's') {
        ku_log("rt_hf_import4: defective record\n");
        return RT_HF_DEFECTIVE;
    }
    RT_CK_DB_INTERNAL(ip);
    hip = (struct rt_hf_internal *)rt_prim_new_internal(ip, ID_HF);
    ku_strlcpy(hip->fmt, "nd", RT_HF_FMT_LEN, "hf fmt");
    hip->shorts = 1;
    hip->file2mm = 1;
    KN_VSET(hip->x, 1, 0, 0);
    KN_VSET(hip->y, 0, 1, 0);
    hip->xlen = hip->ylen = 1000;
    hip->zscale = 1;
    if (!hf_fill(hip, ep, mat, dbip))
        return hf_refuse(ip, hip);
    return RT_PRIM_OK;
}

int rt_hf_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                  const struct db_i *dbip, struct resource *resp)
{
    struct rt_hf_internal copy;
    struct ku_vls str;
    unsigned char *buf;

    (void)resp;
    if (!rt_prim_export_mine(ip, dbip, ID_HF, ID_HF))
        return RT_HF_DEFECTIVE;
    RT_CK_HF((const struct rt_hf_internal *)ip->idb_ptr);
    KU_CK_EXTERNAL(ep);
    copy = *(const struct rt_hf_internal *)ip->idb_ptr;
    /* every length the record holds goes out in the caller's units */
    copy.v[0] /= local2mm;
    copy.v[1] /= local2mm;
    copy.v[2] /= local2mm;
    copy.xlen /= local2mm;
    copy.ylen /= local2mm;
    copy.file2mm /= local2mm;
    ku_vls_init(&str);
    ku_vls_struct_print(&str, rt_hf_parsetab, &copy);
    if (ku_vls_strlen(&str) >= HF_V4_TEXT_LEN) {
        ku_log("rt_hf_export4: the parameter text (%zu characters) does not fit the record\n",
               ku_vls_strlen(&str));
        ku_vls_free(&str);
        return RT_HF_DEFECTIVE;
    }
    buf = (unsigned char *)ku_calloc(1, HF_V4_BYTES, "hf external");
    buf[0] = 's';
    ku_strlcpy((char *)buf + HF_V4_KEYWORD, "hf", HF_V4_KW_LEN, "hf keyword");
    ku_strlcpy((char *)buf + HF_V4_TEXT, ku_vls_addr(&str), HF_V4_TEXT_LEN, "hf text");
    ku_vls_free(&str);
    ep->ext_buf = buf;
    ep->ext_nbytes = HF_V4_BYTES;
    ku_log("%s", hf_deprecated);
    return RT_PRIM_OK;
}

static void hf_v5_notice(void)
{
    ku_log("%s", hf_deprecated);
    ku_log("\tTo convert HF primitives to DSP, use 'vormend'.\n");
}

int rt_hf_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                  const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    if (!ep || !mat)
        return RT_HF_NO_V5;
    if (dbip)
        RT_CK_DBI(dbip);
    hf_v5_notice();
    return RT_HF_NO_V5;
}

int rt_hf_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                  const struct db_i *dbip, struct resource *resp)
{
    (void)local2mm;
    (void)resp;
    if (!ep)
        return RT_HF_NO_V5;
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        RT_CK_DBI(dbip);
    hf_v5_notice();
    return RT_HF_NO_V5;
}

void rt_hf_ifree(struct rt_db_internal *ip)
{
    struct rt_hf_internal *hip;

    RT_CK_DB_INTERNAL(ip);
    hip = (struct rt_hf_internal *)ip->idb_ptr;
    RT_CK_HF(hip);
    hip->magic = 0;
    hf_file_give(hip->mapped);
    hip->mapped = NULL;
    ku_free(hip, "hf ifree");
    ip->idb_ptr = NULL;
}

int rt_hf_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                   double mm2local)
{
    const struct rt_hf_internal *hip;

    KU_CK_VLS(str);
    RT_CK_DB_INTERNAL(ip);
    hip = (const struct rt_hf_internal *)ip->idb_ptr;
    RT_CK_HF(hip);
    ku_vls_printf(str, "Height Field (HF) mm2local=%g\n", mm2local);
    if (verbose) {
        ku_vls_struct_print(str, rt_hf_parsetab, hip);
        ku_vls_strcat(str, "\n");
    }
    return 0;
}

int rt_hf_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return 0;
}
