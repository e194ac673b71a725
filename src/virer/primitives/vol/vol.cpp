/*
 * vol.cpp: the voxel volume's storage: its parameter table, the version 4
 * string-solid record and the version 5 text body, their importers and
 * exporters, the reasonableness test, release, description and params.
 *
 * Invariant: stored bytes are outside input: the text is read only up to
 * its NUL and never past the record or body; every refusal leaves the
 * wrapper with type id 0 and no record.  Only mat[15] is scaled on export.
 */
#include "virer/primitives/vol.h"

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

#define VOL_MAX_HI 255U

const struct ku_structparse rt_vol_parsetab[] = {
    { "%s", RT_VOL_NAME_LEN, "file", offsetof(struct rt_vol_internal, file), NULL, NULL, NULL },
    { "%d", 1, "w", offsetof(struct rt_vol_internal, w), NULL, NULL, NULL },
    { "%d", 1, "n", offsetof(struct rt_vol_internal, n), NULL, NULL, NULL },
    { "%d", 1, "d", offsetof(struct rt_vol_internal, d), NULL, NULL, NULL },
    { "%d", 1, "lo", offsetof(struct rt_vol_internal, lo), NULL, NULL, NULL },
    { "%d", 1, "hi", offsetof(struct rt_vol_internal, hi), NULL, NULL, NULL },
    { "%f", 3, "size", offsetof(struct rt_vol_internal, cellsize), NULL, NULL, NULL },
    { "%f", 16, "mat", offsetof(struct rt_vol_internal, mat), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

int vol_reasonable(const struct rt_vol_internal *vip)
{
    int ok = vip->file[0] != '\0' && vip->w != 0 && vip->n != 0 && vip->d != 0 &&
             vip->mat[15] > 0 && vip->hi <= VOL_MAX_HI;

    if (!ok)
        ku_struct_print("Unreasonable VOL parameters", rt_vol_parsetab, vip);
    return ok;
}

/* The wrapper emptied after a refusal, the record released. */
static int vol_refuse(struct rt_db_internal *ip, struct rt_vol_internal *vip, int result)
{
    if (vip) {
        vol_release_grid(vip);
        vip->magic = 0;
        ku_free(vip, "rt_vol_internal");
    }
    ip->idb_ptr = NULL;
    ip->idb_type = ID_NULL;
    ip->idb_meth = NULL;
    return result;
}

/* The common start of both importers: a new record on ip parsed from len
 * bytes of text at txt (up to its first NUL), checked, and placed by mat:
 * 0, RT_VOL_BAD or RT_VOL_BAD_TEXT (ip emptied). */
static int vol_parse(struct rt_db_internal *ip, const unsigned char *txt, size_t len,
                     const fastf_t *mat)
{
    struct rt_vol_internal *vip;
    struct ku_vls str;
    const void *nul = memchr(txt, '\0', len);
    int rc;

    vip = (struct rt_vol_internal *)rt_prim_new_internal(ip, ID_VOL);
    memcpy(vip->mat, kn_mat_identity, sizeof(mat_t));
    vip->lo = 0;
    vip->hi = VOL_MAX_HI;
    KN_VSETALL(vip->cellsize, 1.0);
    ku_vls_init(&str);
    ku_vls_strncpy(&str, (const char *)txt, nul ? (size_t)((const unsigned char *)nul - txt) : len);
    rc = ku_structparse(&str, rt_vol_parsetab, vip, NULL);
    ku_vls_free(&str);
    /* the field is filled up to its size: keep it a string whatever came */
    vip->file[RT_VOL_NAME_LEN - 1] = '\0';
    if (rc < 0)
        return vol_refuse(ip, vip, RT_VOL_BAD_TEXT);
    if (!vol_reasonable(vip))
        return vol_refuse(ip, vip, RT_VOL_BAD);
    kn_mat_mul(vip->mat, mat ? mat : kn_mat_identity, vip->mat);
    return RT_PRIM_OK;
}

int rt_vol_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    struct rt_vol_internal *vip;
    int rc;

    (void)resp;
    if (dbip)
        RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    if (!ep->ext_buf || ep->ext_nbytes < 1 || ep->ext_buf[0] != 's') {
        ku_log("rt_vol_import4: defective strsol record\n");
        return RT_VOL_BAD;
    }
    if (ep->ext_nbytes <= RT_STRSOL_TEXT)
        rc = vol_parse(ip, (const unsigned char *)"", 0, mat);
    else
        rc = vol_parse(ip, ep->ext_buf + RT_STRSOL_TEXT, ep->ext_nbytes - RT_STRSOL_TEXT, mat);
    if (rc != RT_PRIM_OK)
        return rc;
    vip = (struct rt_vol_internal *)ip->idb_ptr;
    if (vol_load(vip, dbip, 0) != RT_VOL_LOAD_OK)
        return vol_refuse(ip, vip, RT_VOL_BAD);
    return RT_PRIM_OK;
}

int rt_vol_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    int rc;

    (void)resp;
    if (dbip)
        RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    rc = vol_parse(ip, ep->ext_buf ? ep->ext_buf : (const unsigned char *)"",
                   ep->ext_buf ? ep->ext_nbytes : 0, mat);
    if (rc != RT_PRIM_OK)
        return rc;
    /* without its voxels the record is kept, so that it can be listed and
     * edited; preparation refuses it */
    (void)vol_load((struct rt_vol_internal *)ip->idb_ptr, dbip, 1);
    return RT_PRIM_OK;
}

/* Either stored form: the same parameter text in the version 4 granule or
 * as the version 5 body. */
static int vol_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    int rc;

    KU_CK_EXTERNAL(ep);
    if (!rt_prim_export_mine(ip, dbip, ID_VOL, ID_VOL))
        return RT_VOL_BAD;
    RT_CK_VOL((const struct rt_vol_internal *)ip->idb_ptr);
    rc = rt_prim_strsol_export_record(ep, version, "vol", "rt_vol_export4", rt_vol_parsetab, ip->idb_ptr,
                                      sizeof(struct rt_vol_internal),
                                      offsetof(struct rt_vol_internal, mat), local2mm);
    return rc == RT_PRIM_OK ? RT_PRIM_OK : RT_VOL_BAD;
}

RT_PRIM_EXPORT_SLOTS(vol, vol_export)

void rt_vol_ifree(struct rt_db_internal *ip)
{
    struct rt_vol_internal *vip;

    RT_CK_DB_INTERNAL(ip);
    vip = (struct rt_vol_internal *)ip->idb_ptr;
    RT_CK_VOL(vip);
    vol_release_grid(vip);
    vip->magic = 0;
    ku_free(vip, "rt_vol_internal");
    ip->idb_ptr = NULL;
}

int rt_vol_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_vol_internal *vip;
    int i;

    (void)verbose;
    RT_CK_DB_INTERNAL(ip);
    vip = (const struct rt_vol_internal *)ip->idb_ptr;
    RT_CK_VOL(vip);
    ku_vls_strcat(str, "thresholded volumetric solid (VOL)\n");
    ku_vls_printf(
        str, "\tfile=\"%s\"\n\tw=%u n=%u d=%u\n\tlo=%u hi=%u\n\tsize=%g,%g,%g\n", vip->file, vip->w,
        vip->n, vip->d, vip->lo, vip->hi, rt_prim_snap(vip->cellsize[0] * mm2local),
        rt_prim_snap(vip->cellsize[1] * mm2local), rt_prim_snap(vip->cellsize[2] * mm2local));
    ku_vls_strcat(str, "\tmat=");
    for (i = 0; i < 15; i++)
        ku_vls_printf(str, "%g, ", rt_prim_snap(vip->mat[i]));
    ku_vls_printf(str, "%g\n", rt_prim_snap(vip->mat[15]));
    return RT_TEXT_OK;
}

int rt_vol_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ps && ip)
        RT_CK_DB_INTERNAL(ip);
    return 0;
}
