/*
 * submodel.cpp: the submodel's stored forms (a parameter text, in a
 * version 5 body or a version 4 string-solid record), release,
 * description and the slots that have nothing to compute.
 *
 * Invariant: a record import made always has a non-empty tree top and the
 * import matrix (or the identity) as its placement; no more than the body
 * or record holds is ever read.
 */
#include "virer/primitives/submodel.h"

#include <stddef.h>
#include <string.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "kn/mat.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

const struct ku_structparse rt_submodel_parsetab[] = {
    { "%V", 1, "file", offsetof(struct rt_submodel_internal, file), NULL, NULL, NULL },
    { "%V", 1, "treetop", offsetof(struct rt_submodel_internal, treetop), NULL, NULL, NULL },
    { "%d", 1, "meth", offsetof(struct rt_submodel_internal, meth), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* Bytes of parameter text a version 4 record keeps, with its zero. */
static struct rt_submodel_internal *submodel_record(const struct rt_db_internal *ip)
{
    struct rt_submodel_internal *sip;

    RT_CK_DB_INTERNAL(ip);
    sip = (struct rt_submodel_internal *)ip->idb_ptr;
    RT_CK_SUBMODEL(sip);
    return sip;
}

/* 1 when both texts were initialised (a record made blank by the table's
 * generic code has none). */
static int submodel_texts_set(const struct rt_submodel_internal *sip)
{
    return sip->file.vls_magic == KU_VLS_MAGIC && sip->treetop.vls_magic == KU_VLS_MAGIC;
}

static void submodel_free_record(struct rt_submodel_internal *sip)
{
    sip->magic = 0;
    if (sip->file.vls_magic == KU_VLS_MAGIC)
        ku_vls_free(&sip->file);
    if (sip->treetop.vls_magic == KU_VLS_MAGIC)
        ku_vls_free(&sip->treetop);
    sip->dbip = NULL;
}

/* The record on ip from n bytes of text (cut at its first zero byte). */
static int submodel_import_text(struct rt_db_internal *ip, const uint8_t *text, size_t n,
                                const fastf_t *mat, const struct db_i *dbip)
{
    struct rt_submodel_internal *sip;
    struct ku_vls str = KU_VLS_INIT_ZERO;
    /* An empty body may come without a buffer: nothing to search. */
    const uint8_t *end = n > 0 ? (const uint8_t *)memchr(text, '\0', n) : NULL;
    int ret;

    RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    sip = (struct rt_submodel_internal *)rt_prim_new_internal(ip, ID_SUBMODEL);
    ku_vls_init(&sip->file);
    ku_vls_init(&sip->treetop);
    if (mat)
        KN_MAT_COPY(sip->placement, mat);
    else
        KN_MAT_IDN(sip->placement);
    sip->dbip = (struct db_i *)dbip;

    ku_vls_strncpy(&str, (const char *)text, end ? (size_t)(end - text) : n);
    ret = ku_structparse(&str, rt_submodel_parsetab, sip, NULL);
    ku_vls_free(&str);
    if (ret >= 0 && ku_vls_strlen(&sip->treetop) > 0)
        return RT_PRIM_OK;
    if (ret >= 0)
        ku_log("rt_submodel_import4() treetop= must be specified\n"); /* fixed text */
    submodel_free_record(sip);
    ku_free(sip, "rt_submodel_import4: sip");
    ip->idb_type = 0;
    ip->idb_ptr = NULL;
    return RT_SUBMODEL_NO_TOP;
}

int rt_submodel_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                        const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    KU_CK_EXTERNAL(ep);
    if (!dbip)
        ku_bomb("rt_submodel_import5: no database\n");
    return submodel_import_text(ip, ep->ext_buf, ep->ext_buf ? ep->ext_nbytes : 0, mat, dbip);
}

int rt_submodel_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                        const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    KU_CK_EXTERNAL(ep);
    if (!dbip)
        ku_bomb("rt_submodel_import4: no database\n");
    if (!ep->ext_buf || ep->ext_nbytes < 1 || ep->ext_buf[0] != 's') {
        ku_log("rt_submodel_import4: defective strsol record\n"); /* fixed text */
        return RT_SUBMODEL_BAD;
    }
    if (ep->ext_nbytes <= RT_SUBMODEL_V4_TEXT)
        return submodel_import_text(ip, (const uint8_t *)"", 0, mat, dbip);
    return submodel_import_text(ip, ep->ext_buf + RT_SUBMODEL_V4_TEXT,
                                ep->ext_nbytes - RT_SUBMODEL_V4_TEXT, mat, dbip);
}

/* The parameter text of ip's record into str; 0 when ip is another type. */
static int submodel_text(struct ku_vls *str, const struct rt_db_internal *ip,
                         const struct db_i *dbip)
{
    const struct rt_submodel_internal *sip;

    if (!rt_prim_export_mine(ip, dbip, ID_SUBMODEL, ID_SUBMODEL))
        return 0;
    sip = submodel_record(ip);
    if (!submodel_texts_set(sip))
        return 0;
    ku_vls_struct_print(str, rt_submodel_parsetab, sip);
    return 1;
}

int rt_submodel_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip, struct resource *resp)
{
    struct ku_vls str = KU_VLS_INIT_ZERO;

    (void)local2mm;
    (void)resp;
    if (!submodel_text(&str, ip, dbip))
        return RT_SUBMODEL_BAD;
    KU_EXTERNAL_INIT(ep);
    (void)rt_prim_text_export5(ep, ku_vls_addr(&str));
    ku_vls_free(&str);
    return RT_PRIM_OK;
}

int rt_submodel_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip, struct resource *resp)
{
    struct ku_vls str = KU_VLS_INIT_ZERO;

    (void)local2mm;
    (void)resp;
    if (!submodel_text(&str, ip, dbip))
        return RT_SUBMODEL_BAD;
    /* A cut text would name another file or tree top: refused whole. */
    int rc = rt_prim_strsol_export4(ep, "submodel", ku_vls_addr(&str), "rt_submodel_export4");
    ku_vls_free(&str);
    return rc == RT_PRIM_OK ? RT_PRIM_OK : RT_SUBMODEL_BAD;
}

void rt_submodel_ifree(struct rt_db_internal *ip)
{
    struct rt_submodel_internal *sip = submodel_record(ip);

    submodel_free_record(sip);
    ku_free(sip, "submodel ifree");
    ip->idb_ptr = NULL;
}

int rt_submodel_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                         double mm2local)
{
    const struct rt_submodel_internal *sip = submodel_record(ip);

    (void)mm2local;
    KU_CK_VLS(str);
    ku_vls_strcat(str, "instanced submodel (SUBMODEL)\n");
    if (verbose && submodel_texts_set(sip))
        ku_vls_printf(str, "\tfile='%s', treetop='%s', meth=%d\n", ku_vls_addr(&sip->file),
                      ku_vls_addr(&sip->treetop), sip->meth);
    return 0;
}

int rt_submodel_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return 0;
}

int rt_submodel_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    (void)r;
    (void)m;
    (void)ttol;
    (void)tol;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return -1;
}
