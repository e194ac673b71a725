/*
 * ebm.cpp: the extruded bitmap's storage: its parameter table, the version
 * 4 string-solid record and the version 5 text body, their importers and
 * exporters, the reasonableness test and the release of the record.
 *
 * Invariant: stored bytes are outside input: the text is read only up to
 * its NUL and never past the record or body; every refusal leaves the
 * wrapper with type id 0 and no record.  w, n and d are never scaled.
 */
#include "virer/primitives/ebm.h"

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

const struct ku_structparse rt_ebm_parsetab[] = {
    { "%s", RT_EBM_NAME_LEN, "file", offsetof(struct rt_ebm_internal, name), NULL, NULL, NULL },
    { "%s", RT_EBM_NAME_LEN, "name", offsetof(struct rt_ebm_internal, name), NULL, NULL, NULL },
    { "%c", 1, "src", offsetof(struct rt_ebm_internal, datasrc), NULL, NULL, NULL },
    { "%d", 1, "w", offsetof(struct rt_ebm_internal, w), NULL, NULL, NULL },
    { "%d", 1, "n", offsetof(struct rt_ebm_internal, n), NULL, NULL, NULL },
    { "%f", 1, "d", offsetof(struct rt_ebm_internal, d), NULL, NULL, NULL },
    { "%f", 16, "mat", offsetof(struct rt_ebm_internal, mat), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

int ebm_reasonable(const struct rt_ebm_internal *eip, int check_src)
{
    /* w and n are stored as signed text: a negative one is no size */
    int ok = eip->name[0] != '\0' && eip->d > 0 && eip->w != 0 && eip->n != 0 &&
             eip->w <= RT_EBM_MAX_SIDE && eip->n <= RT_EBM_MAX_SIDE && eip->mat[15] > 0;

    if (ok && check_src)
        ok = eip->datasrc == RT_EBM_SRC_FILE || eip->datasrc == RT_EBM_SRC_OBJECT;
    if (!ok)
        ku_struct_print("Unreasonable EBM parameters", rt_ebm_parsetab, eip);
    return ok;
}

/* The wrapper emptied after a refusal, the record released. */
static int ebm_refuse(struct rt_db_internal *ip, struct rt_ebm_internal *eip, int result)
{
    if (eip) {
        ebm_release_data(eip);
        eip->magic = 0;
        ku_free(eip, "rt_ebm_internal");
    }
    ip->idb_ptr = NULL;
    ip->idb_type = ID_NULL;
    ip->idb_meth = NULL;
    return result;
}

/* A new record on ip parsed from len bytes of text at txt (up to its
 * first NUL): 0, RT_EBM_BAD or RT_EBM_BAD_TEXT (ip emptied). */
static int ebm_parse(struct rt_db_internal *ip, const unsigned char *txt, size_t len, int check_src)
{
    struct rt_ebm_internal *eip;
    struct ku_vls str;
    const void *nul = memchr(txt, '\0', len);
    int rc;

    eip = (struct rt_ebm_internal *)rt_prim_new_internal(ip, ID_EBM);
    memcpy(eip->mat, kn_mat_identity, sizeof(mat_t));
    eip->datasrc = RT_EBM_SRC_FILE;
    ku_vls_init(&str);
    ku_vls_strncpy(&str, (const char *)txt, nul ? (size_t)((const unsigned char *)nul - txt) : len);
    rc = ku_structparse(&str, rt_ebm_parsetab, eip, NULL);
    ku_vls_free(&str);
    if (rc < 0)
        return ebm_refuse(ip, eip, RT_EBM_BAD_TEXT);
    if (!ebm_reasonable(eip, check_src))
        return ebm_refuse(ip, eip, RT_EBM_BAD);
    return RT_PRIM_OK;
}

int rt_ebm_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    struct rt_ebm_internal *eip;
    int rc;

    (void)resp;
    if (dbip)
        RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    if (!ep->ext_buf || ep->ext_nbytes < 1 || ep->ext_buf[0] != 's') {
        ku_log("rt_ebm_import4: defective strsol record\n");
        return RT_EBM_BAD;
    }
    if (ep->ext_nbytes <= RT_STRSOL_TEXT)
        rc = ebm_parse(ip, (const unsigned char *)"", 0, 0);
    else
        rc = ebm_parse(ip, ep->ext_buf + RT_STRSOL_TEXT, ep->ext_nbytes - RT_STRSOL_TEXT, 0);
    if (rc != RT_PRIM_OK)
        return rc;
    eip = (struct rt_ebm_internal *)ip->idb_ptr;
    /* this form names a data file whatever the text says */
    eip->datasrc = RT_EBM_SRC_FILE;
    kn_mat_mul(eip->mat, mat ? mat : kn_mat_identity, eip->mat);
    if (ebm_load_data_from_file(eip, dbip, "rt_ebm_import4") != RT_PRIM_OK)
        return ebm_refuse(ip, eip, RT_EBM_BAD);
    return RT_PRIM_OK;
}

int rt_ebm_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    struct rt_ebm_internal *eip;
    int rc;

    (void)resp;
    if (dbip)
        RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    rc = ebm_parse(ip, ep->ext_buf ? ep->ext_buf : (const unsigned char *)"",
                   ep->ext_buf ? ep->ext_nbytes : 0, 1);
    if (rc != RT_PRIM_OK)
        return rc;
    eip = (struct rt_ebm_internal *)ip->idb_ptr;
    if (ebm_load_data(eip, mat, dbip) != RT_PRIM_OK) {
        ku_log("rt_ebm_import4(%d) '%s' %s\n", 995, eip->name, "unable to load bitmap data");
        return ebm_refuse(ip, eip, RT_EBM_BAD);
    }
    return RT_PRIM_OK;
}

/* Either stored form: the same parameter text in the version 4 granule or
 * as the version 5 body. */
static int ebm_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    int rc;

    KU_CK_EXTERNAL(ep);
    if (!rt_prim_export_mine(ip, dbip, ID_EBM, ID_EBM))
        return RT_EBM_BAD;
    RT_CK_EBM((const struct rt_ebm_internal *)ip->idb_ptr);
    rc = rt_prim_strsol_export_record(ep, version, "ebm", "rt_ebm_export4", rt_ebm_parsetab, ip->idb_ptr,
                                      sizeof(struct rt_ebm_internal),
                                      offsetof(struct rt_ebm_internal, mat), local2mm);
    return rc == RT_PRIM_OK ? RT_PRIM_OK : RT_EBM_BAD;
}

RT_PRIM_EXPORT_SLOTS(ebm, ebm_export)

void rt_ebm_ifree(struct rt_db_internal *ip)
{
    struct rt_ebm_internal *eip;

    RT_CK_DB_INTERNAL(ip);
    eip = (struct rt_ebm_internal *)ip->idb_ptr;
    RT_CK_EBM(eip);
    ebm_release_data(eip);
    eip->magic = 0;
    ku_free(eip, "rt_ebm_internal");
    ip->idb_ptr = NULL;
    ip->idb_type = ID_NULL;
}
