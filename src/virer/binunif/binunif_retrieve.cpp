/*
 * binunif_retrieve.cpp: reading a uniform binary object by name, for the
 * primitives that take their sample data from one.
 *
 * Invariant: on success the caller owns the internal form and frees it
 * with rt_db_free_internal; on failure nothing of it is left allocated.
 */
#include <inttypes.h>
#include <string.h>

#include "ku/external.h"
#include "ku/log.h"
#include "kn/mat.h"
#include "virer/binunif.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/debug.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"

int rt_retrieve_binunif(struct rt_db_internal *ip, const struct db_i *dbip, const char *name)
{
    struct directory *dp;
    struct ku_external ext;
    struct db5_raw_internal raw;
    const struct rt_binunif_internal *bip;
    const char *kind;

    RT_CK_DBI(dbip);
    dp = db_lookup(dbip, name, 1);
    if (!dp)
        return RT_BINUNIF_NOT_READ;
    rt_db_internal_init(ip);
    if (rt_db_get_internal(ip, dp, dbip, kn_mat_identity, &rt_uniresource) != ID_BINUNIF) {
        rt_db_free_internal(ip);
        return RT_BINUNIF_NOT_READ;
    }
    if (db_get_external(&ext, dp, dbip) < 0) {
        rt_db_free_internal(ip);
        return RT_BINUNIF_NOT_READ;
    }
    memset(&raw, 0, sizeof(raw));
    if (!ext.ext_buf || !db5_get_raw_internal_ptr(&raw, ext.ext_buf, (size_t)ext.ext_nbytes)) {
        ku_log("%s:%d\n", __FILE__, __LINE__); /* fixed text */
        ku_free_external(&ext);
        rt_db_free_internal(ip);
        return RT_BINUNIF_NOT_READ;
    }
    /* fixed texts, to the end of the function */
    if (rt_debug & RT_DEBUG_BINUNIF) {
        const char *desc = "";
        (void)db5_type_description(&desc, raw.major_type, raw.minor_type);
        ku_log("get_body() sees type (%d, %d)='%s'\n", raw.major_type, raw.minor_type, desc);
    }
    if (raw.major_type != DB5_MAJORTYPE_BINUNIF) {
        ku_free_external(&ext);
        rt_db_free_internal(ip);
        return RT_BINUNIF_NOT_READ;
    }
    bip = (const struct rt_binunif_internal *)ip->idb_ptr;
    RT_CK_BINUNIF(bip);
    if (rt_debug & RT_DEBUG_HF) {
        ku_log("rt_binunif_internal <%p>...\n", (const void *)bip);
        ku_log("  type = x%x = %d", bip->type, bip->type);
        ku_log("  count = %ld  first = 0x%02x", (long)bip->count,
               bip->data ? *(const unsigned char *)bip->data : 0);
        ku_log("- - - - -\n");
    }
    kind = rt_binunif_kind_word(bip->type);
    if (rt_debug & RT_DEBUG_BINUNIF) {
        ku_log("rt_retrieve_binunif thinks bip->count=%zu\n", (size_t)bip->count);
        if (kind)
            ku_log("bip->type switch... %s\n", kind);
    }
    if (!kind)
        ku_log("bip->type switch... default\n");
    ku_free_external(&ext);
    return RT_BINUNIF_OK;
}
