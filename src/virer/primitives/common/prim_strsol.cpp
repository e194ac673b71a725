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
