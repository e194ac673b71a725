/*
 * db5_update.cpp: reading the attributes of a stored version 5 object, and
 * rewriting the object with merged or replaced attributes, keeping its
 * kind, hidden flag, body and types.
 *
 * Invariant: the stored object changes only through db_put_external5, so
 * a failed rewrite leaves the old object in place.
 */
#include "virer/db5_update.h"

#include <string.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/debug.h"

int db5_get_attributes(const struct db_i *dbip, struct ku_attribute_value_set *avs,
                       const struct directory *dp)
{
    RT_CK_DBI(dbip);
    if (dbip->dbi_version < 5)
        return 0;
    ku_avs_init_empty(avs);
    RT_CK_DIR(dp);
    struct ku_external ext;
    if (db_get_external(&ext, dp, dbip) < 0)
        return -1;
    int ret = db5_import_object_attributes(avs, &ext);
    ku_free_external(&ext);
    return ret;
}

/* Whether the object built in obj parses and reads back exactly the
 * attribute set want and the body of the stored one: a rewrite must leave
 * what it was asked to, or write nothing.  0 or -1. */
static int db5_reads_back(const struct ku_external *obj, const struct ku_attribute_value_set *want,
                          const struct ku_external *body)
{
    struct db5_raw_internal back;
    if (!db5_get_raw_internal_ptr(&back, obj->ext_buf, obj->ext_nbytes) ||
        back.body.ext_nbytes != body->ext_nbytes ||
        (body->ext_nbytes && memcmp(back.body.ext_buf, body->ext_buf, body->ext_nbytes) != 0))
        return -1;
    struct ku_attribute_value_set got;
    ku_avs_init_empty(&got);
    int ret = 0;
    if (back.attributes.ext_nbytes > 0 && db5_import_attributes(&got, &back.attributes) < 0)
        ret = -1;
    for (size_t i = 0; ret == 0 && i < want->count; i++) {
        const char *name = want->avp[i].name;
        const char *value = want->avp[i].value ? want->avp[i].value : "";
        const char *now = name && name[0] ? ku_avs_get(&got, name) : NULL;
        if (!now || strcmp(now, value) != 0)
            ret = -1;
    }
    if (ret == 0 && got.count != want->count)
        ret = -1;
    ku_avs_free(&got);
    return ret;
}

static int db5_rewrite_attributes(struct directory *dp, struct ku_attribute_value_set *avsp,
                                  struct db_i *dbip, int merge, const char *who)
{
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    KU_CK_AVS(avsp);
    if (rt_debug & RT_DEBUG_DB) {
        ku_log("%s(%s) dbip=%p\n", who, dp->d_namep, (void *)dbip); /* text kept byte for byte */
        ku_avs_print(avsp, "new attributes");
    }
    if (dbip->dbi_read_only) {
        ku_log("%s(%s):  READ-ONLY file\n", who, dp->d_namep); /* text kept byte for byte */
        return DB5_UPDATE_READ_ONLY;
    }
    KU_ASSERT(dbip->dbi_version == 5);

    struct ku_external ext;
    if (db_get_external(&ext, dp, dbip) < 0)
        return DB5_UPDATE_UNREADABLE;
    struct db5_raw_internal raw;
    if (!db5_get_raw_internal_ptr(&raw, ext.ext_buf, ext.ext_nbytes)) {
        ku_log("%s(%s):  import failure\n", who, dp->d_namep); /* text kept byte for byte */
        ku_free_external(&ext);
        return DB5_UPDATE_UNPARSABLE;
    }
    /* Compressed parts cannot be rebuilt, and only ordinary objects may be
     * stored; anything else stays as it is. */
    if (raw.a_zzz || raw.b_zzz || raw.h_dli != DB5_DLI_APPLICATION) {
        ku_log("%s(%s):  import failure\n", who, dp->d_namep); /* text kept byte for byte */
        ku_log("%s(%s):  compressed or non-application object cannot be rewritten\n", who,
               dp->d_namep);
        ku_free_external(&ext);
        return DB5_UPDATE_UNPARSABLE;
    }
    struct ku_attribute_value_set old;
    ku_avs_init_empty(&old);
    if (merge) {
        if (raw.attributes.ext_nbytes > 0 && db5_import_attributes(&old, &raw.attributes) < 0) {
            ku_log("%s(%s):  mal-formed attributes in database\n", who,
                   dp->d_namep); /* text kept byte for byte */
            ku_avs_free(&old);
            ku_free_external(&ext);
            return DB5_UPDATE_BAD_ATTRIBUTES;
        }
        ku_avs_merge(&old, avsp);
    }
    const struct ku_attribute_value_set *use = merge ? &old : avsp;

    struct ku_external attr = KU_EXTERNAL_INIT_ZERO, obj = KU_EXTERNAL_INIT_ZERO;
    db5_export_attributes(&attr, use);
    db5_export_object3(&obj, raw.h_dli, dp->d_namep, raw.h_name_hidden, &attr, &raw.body,
                       raw.major_type, raw.minor_type, raw.a_zzz, raw.b_zzz);
    int ret;
    if (db5_reads_back(&obj, use, &raw.body) < 0) {
        ku_log("%s(%s):  the rewritten object would not read back as intended, nothing "
               "written\n",
               who, dp->d_namep);
        ret = DB5_UPDATE_UNPARSABLE;
    } else {
        ret = db_put_external5(&obj, dp, dbip);
    }
    if (ret < 0)
        ku_log("%s(%s):  db_put_external5() failure\n", who,
               dp->d_namep); /* text kept byte for byte */

    ku_free_external(&obj);
    ku_free_external(&attr);
    ku_free_external(&ext);
    ku_avs_free(&old);
    ku_avs_free(avsp);
    return ret;
}

int db5_update_attributes(struct directory *dp, struct ku_attribute_value_set *avsp,
                          struct db_i *dbip)
{
    return db5_rewrite_attributes(dp, avsp, dbip, 1, "db5_update_attributes");
}

int db5_replace_attributes(struct directory *dp, struct ku_attribute_value_set *avsp,
                           struct db_i *dbip)
{
    return db5_rewrite_attributes(dp, avsp, dbip, 0, "db5_replace_attributes");
}

int db5_update_attribute(const char *obj_name, const char *aname, const char *value,
                         struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    struct directory *dp = db_lookup(dbip, obj_name, 1);
    if (!dp)
        return DB5_UPDATE_NO_OBJECT;
    struct ku_attribute_value_set avs;
    ku_avs_init(&avs, 2, "db5_update_attribute");
    ku_avs_add(&avs, aname, value);
    int ret = db5_update_attributes(dp, &avs, dbip);
    /* On the early failures the set is still ours. */
    if (avs.magic == KU_AVS_MAGIC && avs.avp)
        ku_avs_free(&avs);
    return ret;
}
