/*
 * primitives/common/prim_strsol.cpp: the stored forms of the shapes kept
 * as parameter text (the extruded bitmap, the voxel volume, the
 * displacement map, the submodel): the version 4 granule with its keyword
 * and the version 5 zero-ended text.
 *
 * Invariant: a text is written whole or not at all; the granule's bytes
 * after the text are zero.
 */
#include "virer/primitives/common/prim.h"

#include <string.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"

int rt_prim_strsol_export4(struct ku_external *ep, const char *keyword, const char *text,
                           const char *who)
{
    size_t klen = strlen(keyword), tlen = strlen(text);

    KU_CK_EXTERNAL(ep);
    if (klen >= RT_STRSOL_KW_LEN || tlen >= RT_STRSOL_TEXT_LEN) {
        ku_log("%s: parameter text of %zu characters does not fit a version 4 record\n", who, tlen);
        return RT_PRIM_BAD_BODY;
    }
    ep->ext_buf = (uint8_t *)ku_calloc(1, RT_STRSOL_BYTES, "strsol external");
    ep->ext_nbytes = RT_STRSOL_BYTES;
    ep->ext_buf[0] = 's';
    memcpy(ep->ext_buf + RT_STRSOL_KEYWORD, keyword, klen);
    memcpy(ep->ext_buf + RT_STRSOL_TEXT, text, tlen);
    return RT_PRIM_OK;
}

int rt_prim_text_export5(struct ku_external *ep, const char *text)
{
    size_t len = strlen(text) + 1;

    KU_CK_EXTERNAL(ep);
    ep->ext_buf = (uint8_t *)ku_malloc(len, "text external");
    memcpy(ep->ext_buf, text, len);
    ep->ext_nbytes = len;
    return RT_PRIM_OK;
}

int rt_prim_strsol_export(struct ku_external *ep, int version, const char *keyword,
                          const char *text, const char *who)
{
    return version == 4 ? rt_prim_strsol_export4(ep, keyword, text, who)
                        : rt_prim_text_export5(ep, text);
}

int rt_prim_strsol_export_record(struct ku_external *ep, int version, const char *keyword,
                                 const char *who, const struct ku_structparse *desc, const void *rec,
                                 size_t rec_size, size_t mat_offset, double local2mm)
{
    struct ku_vls str;
    fastf_t *mat;
    void *copy;
    int rc;

    KU_CK_EXTERNAL(ep);
    /* the scale lives in the placement's last element: print it from a copy */
    copy = ku_malloc(rec_size, "strsol record copy");
    memcpy(copy, rec, rec_size);
    mat = (fastf_t *)((char *)copy + mat_offset);
    mat[15] /= local2mm;
    ku_vls_init(&str);
    ku_vls_struct_print(&str, desc, copy);
    ku_free(copy, "strsol record copy");
    rc = rt_prim_strsol_export(ep, version, keyword, ku_vls_addr(&str), who);
    ku_vls_free(&str);
    return rc;
}
