/*
 * db_internal.cpp: reading objects of both database versions into their
 * generic internal form through OBJ, writing them back, the conversions
 * between a whole version 5 object and the internal form, and freeing.
 *
 * Invariant: a wrapper a read fails on is left in its initial state, and
 * put always frees the wrapper it is given.  Stored bytes are outside
 * input: a malformed object ends in a negative result and a message.
 */
#include <string.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/binunif.h"
#include "virer/comb.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"

void rt_db_internal_init(struct rt_db_internal *ip)
{
    ip->idb_magic = RT_DB_INTERNAL_MAGIC;
    ip->idb_major_type = -1;
    ip->idb_type = -1;
    ip->idb_meth = NULL;
    ip->idb_ptr = NULL;
    ku_avs_init_empty(&ip->idb_avs);
}

void rt_db_free_internal(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_meth && ip->idb_ptr) {
        RT_CK_FUNCTAB(ip->idb_meth);
        if (ip->idb_meth->ft_ifree)
            ip->idb_meth->ft_ifree(ip);
    }
    ip->idb_ptr = NULL;
    if (ip->idb_avs.magic == KU_AVS_MAGIC)
        ku_avs_free(&ip->idb_avs);
    rt_db_internal_init(ip);
}

static struct resource *internal_resource(struct resource *resp)
{
    if (!resp)
        resp = &rt_uniresource;
    KU_CK_MAGIC(resp, RT_RESOURCE_MAGIC, "struct resource");
    return resp;
}

int rt_db_external5_to_internal5(struct rt_db_internal *ip, const struct ku_external *ep,
                                 const char *name, const struct db_i *dbip, const fastf_t *mat,
                                 struct resource *resp)
{
    struct db5_raw_internal raw;
    char region_mode[2] = { '\0', '\0' };
    const struct rt_functab *ftp;
    int id, ret, binunif;

    RT_CK_DBI(dbip);
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    KU_ASSERT(dbip->dbi_version == 5);
    if (!name)
        name = "";

    memset(&raw, 0, sizeof(raw));
    if (!ep->ext_buf || !db5_get_raw_internal_ptr(&raw, ep->ext_buf, (size_t)ep->ext_nbytes)) {
        ku_log("rt_db_external5_to_internal5(%s):  import failure\n",
               name); /* text kept byte for byte */
        return RT_DB_GET_UNPARSABLE;
    }
    if (raw.major_type != DB5_MAJORTYPE_KORVID && raw.major_type != DB5_MAJORTYPE_BINUNIF) {
        /* text kept byte for byte */
        ku_log("rt_db_external5_to_internal5(%s):  unable to import non-Korvid object, "
               "major=%d minor=%d\n",
               name, raw.major_type, raw.minor_type);
        return RT_DB_GET_IMPORT_FAILED;
    }
    if (raw.a_present) {
        if (db5_import_attributes(&ip->idb_avs, &raw.attributes) < 0) {
            /* text kept byte for byte */
            ku_log("rt_db_external5_to_internal5(%s):  mal-formed attributes in database\n", name);
            rt_db_free_internal(ip);
            return RT_DB_GET_BAD_ATTRIBUTES;
        }
        /* Normalising turns every true region flag into "R"; keep the
         * stored letter, which tells plate and volume mode apart. */
        if (raw.major_type == DB5_MAJORTYPE_KORVID && raw.minor_type == ID_COMBINATION) {
            const char *v = ku_avs_get(&ip->idb_avs, "region");
            region_mode[0] = v ? v[0] : '\0';
        }
        (void)db5_standardize_avs(&ip->idb_avs);
    }
    binunif = raw.major_type == DB5_MAJORTYPE_BINUNIF ||
              (raw.major_type == DB5_MAJORTYPE_KORVID && raw.minor_type == ID_BINUNIF);
    /* an array of no elements is stored without a body */
    if (!raw.b_present && !binunif) {
        ku_log("rt_db_external5_to_internal5(%s):  object has no body\n",
               name); /* text kept byte for byte */
        rt_db_free_internal(ip);
        return RT_DB_GET_NO_BODY;
    }

    if (binunif) {
        id = ID_BINUNIF;
        ret = rt_binunif_import5_minor_type(ip, &raw.body, mat, dbip, resp, raw.minor_type);
    } else {
        id = raw.minor_type;
        ftp = (id >= 1 && id < ID_MAXIMUM) ? &OBJ[id] : NULL;
        ret = (ftp && ftp->ft_import5) ? ftp->ft_import5(ip, &raw.body, mat, dbip, resp) : -1;
    }
    if (ret < 0) {
        ku_log("rt_db_external5_to_internal5(%s):  import failure\n",
               name); /* text kept byte for byte */
        rt_db_free_internal(ip);
        return RT_DB_GET_IMPORT_FAILED;
    }
    ip->idb_major_type = raw.major_type;
    ip->idb_type = raw.minor_type;
    ip->idb_meth = &OBJ[id];
    if (id == ID_COMBINATION && region_mode[0])
        rt_comb_stored_region_mode((struct rt_comb_internal *)ip->idb_ptr, region_mode);
    return id;
}

int rt_get_internal5(struct rt_db_internal *ip, const struct directory *dp, const struct db_i *dbip,
                     const fastf_t *mat, struct resource *resp)
{
    struct ku_external ext;
    int ret;

    rt_db_internal_init(ip);
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    resp = internal_resource(resp);
    KU_ASSERT(dbip->dbi_version == 5);
    if (db_get_external(&ext, dp, dbip) < 0)
        return RT_DB_GET_UNREADABLE;
    ret = rt_db_external5_to_internal5(ip, &ext, dp->d_namep, dbip, mat, resp);
    ku_free_external(&ext);
    return ret;
}

int rt_db_get_internal(struct rt_db_internal *ip, const struct directory *dp,
                       const struct db_i *dbip, const fastf_t *mat, struct resource *resp)
{
    struct ku_external ext;
    const struct rt_functab *ftp;
    int id;

    rt_db_internal_init(ip);
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (dbip->dbi_version == 5)
        return rt_get_internal5(ip, dp, dbip, mat, resp);
    resp = internal_resource(resp);

    if (db_get_external(&ext, dp, dbip) < 0)
        return RT_DB_GET_UNREADABLE;
    if (dp->d_flags & RT_DIR_COMB) {
        id = ID_COMBINATION;
    } else {
        id = rt_id_solid(&ext);
        if (!mat)
            mat = kn_mat_identity;
    }
    ftp = &OBJ[id];
    if (!ftp->ft_import4 || ftp->ft_import4(ip, &ext, mat, dbip, resp) < 0) {
        ku_log("rt_db_get_internal(%s):  import failure\n",
               dp->d_namep); /* text kept byte for byte */
        rt_db_free_internal(ip);
        ku_free_external(&ext);
        return RT_DB_GET_IMPORT_FAILED;
    }
    ku_free_external(&ext);
    ip->idb_meth = ftp;
    ku_avs_init_empty(&ip->idb_avs);
    if (id == ID_COMBINATION && ip->idb_ptr)
        db5_sync_comb_to_attr(&ip->idb_avs, (const struct rt_comb_internal *)ip->idb_ptr);
    return id;
}

int rt_db_cvt_to_external5(struct ku_external *ext, const char *name,
                           const struct rt_db_internal *ip, double conv2mm, struct db_i *dbip,
                           struct resource *resp, int major)
{
    struct ku_external body = KU_EXTERNAL_INIT_ZERO, attr = KU_EXTERNAL_INIT_ZERO;
    const struct rt_functab *ftp;

    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        RT_CK_DBI(dbip);
    if (!name) {
        ku_log(
            "rt_db_cvt_to_external5 expecting non-NULL name parameter\n"); /* text kept byte for byte */
        return -1;
    }
    ftp = ip->idb_meth;
    if (ftp)
        RT_CK_FUNCTAB(ftp);
    if (!ftp || !ftp->ft_export5 || ftp->ft_export5(&body, ip, conv2mm, dbip, resp) < 0) {
        ku_log("rt_db_cvt_to_external5(%s):  ft_export5 failure\n",
               name); /* text kept byte for byte */
        ku_free_external(&body);
        return -1;
    }
    if (ip->idb_avs.magic == KU_AVS_MAGIC)
        db5_export_attributes(&attr, &ip->idb_avs);
    db5_export_object3(ext, DB5_DLI_APPLICATION, name, 0, &attr, &body, major, ip->idb_type,
                       DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    ku_free_external(&body);
    ku_free_external(&attr);
    return 0;
}

int rt_db_put_internal5(struct directory *dp, struct db_i *dbip, struct rt_db_internal *ip,
                        struct resource *resp, int major)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    int ret = RT_DB_PUT_OK;

    RT_CK_DIR(dp);
    RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    resp = internal_resource(resp);
    KU_ASSERT(dbip->dbi_version == 5);

    if (rt_db_cvt_to_external5(&ext, dp->d_namep, ip, 1.0, dbip, resp, major) < 0) {
        ku_log("rt_db_put_internal5(%s):  export failure\n",
               dp->d_namep); /* text kept byte for byte */
        ret = RT_DB_PUT_FAILED;
        goto out;
    }
    /* The shared store: a moved object's old place is released only after
     * its new copy is written, and a failure puts everything back. */
    switch (db5_put_placed(dbip, dp, &ext)) {
    case DB_PUT_OK: break;
    case DB_PUT_PLACE_FAILED:
        ku_log("rt_db_put_internal5(%s) db_realloc5() failed\n",
               dp->d_namep); /* text kept byte for byte */
        ret = RT_DB_PUT_FAILED;
        break;
    default: ret = RT_DB_PUT_FAILED; break;
    }
out:
    ku_free_external(&ext);
    rt_db_free_internal(ip);
    return ret;
}

/* The name field of a version 4 record: at most 15 characters kept. */
static void db4_stamp_name(struct ku_external *ext, const char *name)
{
    if (!ext->ext_buf || ext->ext_nbytes < 18 || !name)
        return;
    memset(ext->ext_buf + 2, 0, 16);
    memcpy(ext->ext_buf + 2, name, strnlen(name, 16));
    ext->ext_buf[17] = '\0';
}

int rt_db_put_internal(struct directory *dp, struct db_i *dbip, struct rt_db_internal *ip,
                       struct resource *resp)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    const struct rt_functab *ftp;
    int ret;

    RT_CK_DIR(dp);
    RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (dbip->dbi_version == 5)
        return rt_db_put_internal5(dp, dbip, ip, resp, ip->idb_major_type);
    resp = internal_resource(resp);

    ftp = ip->idb_meth;
    if (ftp)
        RT_CK_FUNCTAB(ftp);
    if (!ftp || !ftp->ft_export4 || ftp->ft_export4(&ext, ip, 1.0, dbip, resp) < 0) {
        ku_log("rt_db_put_internal(%s):  solid export failure\n",
               dp->d_namep); /* text kept byte for byte */
        ku_free_external(&ext);
        rt_db_free_internal(ip);
        return RT_DB_PUT_FAILED;
    }
    rt_db_free_internal(ip);
    db4_stamp_name(&ext, dp->d_namep);
    ret = db_put_external(&ext, dp, dbip) < 0 ? RT_DB_PUT_STORE_FAILED : RT_DB_PUT_OK;
    ku_free_external(&ext);
    return ret;
}
