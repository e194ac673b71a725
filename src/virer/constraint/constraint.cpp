/*
 * constraint.cpp: the two slots of the constraint row: the body (the
 * record's key=value text with its zero byte) and the release.
 *
 * Invariant: the body is the whole printed text followed by one zero
 * byte, so that the last item's closing quote is kept.
 */
#include "virer/constraint.h"

#include <stddef.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"

const struct ku_structparse rt_constraint_parsetab[] = {
    { "%d", 1, "ID", offsetof(struct rt_constraint_internal, id), NULL, NULL, NULL },
    { "%d", 1, "N", offsetof(struct rt_constraint_internal, n), NULL, NULL, NULL },
    { "%V", 1, "Ex", offsetof(struct rt_constraint_internal, expression), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

int rt_constraint_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                         const struct db_i *dbip, struct resource *resp)
{
    struct ku_vls str;
    size_t len;

    (void)local2mm;
    (void)dbip;
    (void)resp;
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_CONSTRAINT)
        ku_bomb("rt_constraint_export() type not ID_CONSTRAINT"); /* fixed text */
    KU_EXTERNAL_INIT(ep);
    ku_vls_init(&str);
    ku_vls_struct_print(&str, rt_constraint_parsetab, ip->idb_ptr);
    len = ku_vls_strlen(&str);
    ep->ext_nbytes = len + 1;
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "constrnt external");
    memcpy(ep->ext_buf, ku_vls_addr(&str), len);
    ku_vls_free(&str);
    return 0;
}

void rt_constraint_ifree(struct rt_db_internal *ip)
{
    struct rt_constraint_internal *cip;

    RT_CK_DB_INTERNAL(ip);
    cip = (struct rt_constraint_internal *)ip->idb_ptr;
    if (cip) {
        cip->magic = 0;
        ku_vls_free(&cip->expression);
        ku_free(cip, "constraint ifree");
    }
    ip->idb_ptr = NULL;
}
