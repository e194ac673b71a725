/*
 * generic.cpp: the text and transform operations that rows of OBJ share:
 * get, adjust and form through the row's field table, and the transform
 * by an export/import round trip.
 *
 * Invariant: these are reached only through a row's slots, so the row is
 * always idb_meth of the internal form (or the row passed in); a missing
 * table or slot is an error text or a negative result, never a call
 * through null.
 */
#include <string.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"

int rt_generic_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_functab *ftp;
    const struct ku_structparse *sp;

    RT_CK_DB_INTERNAL(ip);
    ftp = ip->idb_meth;
    RT_CK_FUNCTAB(ftp);
    sp = ftp->ft_parsetab;
    if (!sp) {
        ku_vls_printf(
            logstr, /* fixed text */
            "%s {a Tcl output routine for this type of object has not yet been implemented}",
            ftp->ft_label);
        return RT_TEXT_ERROR;
    }
    if (attr) {
        if (ku_vls_struct_item_named(logstr, sp, attr, ip->idb_ptr, ' ') < 0) {
            ku_vls_printf(logstr, "Objects of type %s do not have a %s attribute.", /* fixed text */
                          ftp->ft_label, attr);
            return RT_TEXT_ERROR;
        }
        return RT_TEXT_OK;
    }
    ku_vls_printf(logstr, "%s", ftp->ft_label);
    for (; sp->sp_name != NULL; sp++) {
        struct ku_vls item = KU_VLS_INIT_ZERO;
        ku_vls_printf(logstr, " %s", sp->sp_name);
        ku_vls_struct_item(&item, sp, ip->idb_ptr, ' ');
        if (sp->sp_count > 1)
            ku_vls_printf(logstr, " {%s} ", ku_vls_addr(&item));
        else
            ku_vls_printf(logstr, " %s", ku_vls_addr(&item));
        ku_vls_free(&item);
    }
    return RT_TEXT_OK;
}

int rt_generic_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv)
{
    const struct rt_functab *ftp;

    RT_CK_DB_INTERNAL(ip);
    ftp = ip->idb_meth;
    RT_CK_FUNCTAB(ftp);
    if (!ftp->ft_parsetab) {
        /* fixed text */
        ku_vls_printf(logstr, "%s type objects do not yet have a 'db put' (adjust) handler.",
                      ftp->ft_label);
        return RT_TEXT_ERROR;
    }
    return ku_structparse_argv(logstr, argc, argv, ftp->ft_parsetab, (char *)ip->idb_ptr, NULL);
}

int rt_generic_form(struct ku_vls *logstr, const struct rt_functab *ftp)
{
    RT_CK_FUNCTAB(ftp);
    if (!ftp->ft_parsetab) {
        ku_vls_printf(
            logstr, /* fixed text */
            "%s is a valid object type, but a 'form' routine has not yet been implemented.",
            ftp->ft_label);
        return RT_TEXT_ERROR;
    }
    ku_structparse_terse_form(logstr, ftp->ft_parsetab);
    return RT_TEXT_OK;
}

/* Move every pair of src into a new empty set dst. */
static void generic_avs_copy(struct ku_attribute_value_set *dst,
                             const struct ku_attribute_value_set *src)
{
    size_t i;

    for (i = 0; i < src->count; i++)
        if (src->avp[i].name)
            ku_avs_add(dst, src->avp[i].name, src->avp[i].value ? src->avp[i].value : "");
}

static int generic_import_failure(struct ku_external *ext)
{
    ku_log("ERROR:  solid import failure\n"); /* fixed text */
    ku_free_external(ext);
    return RT_XFORM_FAIL;
}

int rt_generic_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                     int release, struct db_i *dbip)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    const struct rt_functab *ftp;
    int version, id;

    RT_CK_DB_INTERNAL(ip);
    RT_CK_DBI(dbip);
    /* the row that handles the record; for uniform binary objects the
     * type id is the element kind, not a row */
    ftp = ip->idb_meth;
    if (!ftp) {
        id = ip->idb_type;
        if (id < 0 || id >= ID_MAXIMUM) {
            ku_log("rt_generic_xform: type id %d has no row\n", id);
            return RT_XFORM_FAIL;
        }
        ftp = &OBJ[id];
    }
    RT_CK_FUNCTAB(ftp);
    version = db_version(dbip);

    if (version == 4) {
        if (!ftp->ft_export4 || ftp->ft_export4(&ext, ip, 1.0, dbip, &rt_uniresource) < 0) {
            ku_log("ERROR:  %s export failure\n", ftp->ft_name); /* fixed text */
            return RT_XFORM_FAIL;
        }
        if (!ftp->ft_import4)
            return generic_import_failure(&ext);
        if (release || op == ip)
            rt_db_free_internal(ip);
        ku_avs_init_empty(&op->idb_avs);
        op->idb_magic = RT_DB_INTERNAL_MAGIC;
        if (ftp->ft_import4(op, &ext, mat, dbip, &rt_uniresource) < 0)
            return generic_import_failure(&ext);
    } else {
        if (!ftp->ft_export5 || ftp->ft_export5(&ext, ip, 1.0, dbip, &rt_uniresource) < 0) {
            ku_log("ERROR:  %s export failure\n", ftp->ft_name); /* fixed text */
            return RT_XFORM_FAIL;
        }
        /* without a way back in, the input must not be given up */
        if (!ftp->ft_import5)
            return generic_import_failure(&ext);
        if (release || op == ip) {
            struct ku_attribute_value_set saved;
            ku_avs_init_empty(&saved);
            if (ip->idb_avs.magic == KU_AVS_MAGIC)
                generic_avs_copy(&saved, &ip->idb_avs);
            rt_db_free_internal(ip);
            op->idb_magic = RT_DB_INTERNAL_MAGIC;
            ku_avs_init_empty(&op->idb_avs);
            generic_avs_copy(&op->idb_avs, &saved);
            ku_avs_free(&saved);
        } else {
            op->idb_magic = RT_DB_INTERNAL_MAGIC;
            ku_avs_init_empty(&op->idb_avs);
            if (ip->idb_avs.magic == KU_AVS_MAGIC)
                generic_avs_copy(&op->idb_avs, &ip->idb_avs);
        }
        if (ftp->ft_import5(op, &ext, mat, dbip, &rt_uniresource) < 0)
            return generic_import_failure(&ext);
    }
    ku_free_external(&ext);
    RT_CK_DB_INTERNAL(op);
    return RT_XFORM_OK;
}
