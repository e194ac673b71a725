/*
 * ebm_edit.cpp: the extruded bitmap's text slots: attribute get and
 * adjust by letter (F/file, O/object, W, N, H, M), the argument form, the
 * default record, params and describe.
 *
 * Invariant: errors of get and adjust go into the caller's text only.  An
 * adjust that changes the name or a side lets go of the record's cells,
 * which no longer match it; the next import loads them again.
 */
#include "virer/primitives/ebm.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/common/primitive_util.h"

static const struct rt_ebm_internal *ebm_edit_record(const struct rt_db_internal *ip)
{
    const struct rt_ebm_internal *eip;

    RT_CK_DB_INTERNAL(ip);
    eip = (const struct rt_ebm_internal *)ip->idb_ptr;
    RT_CK_EBM(eip);
    return eip;
}

/* The value read as a decimal integer as the text stores it: blanks, a
 * sign, digits; 0 without digits, clamped to the 32-bit range. */
static uint32_t ebm_edit_int(const char *value)
{
    long long v;

    errno = 0;
    v = strtoll(value, NULL, 10);
    if (v > INT32_MAX)
        v = INT32_MAX;
    if (v < INT32_MIN)
        v = INT32_MIN;
    return (uint32_t)(int32_t)v;
}

/* name set from value unless it is too long (error text, 1). */
static int ebm_edit_name(struct ku_vls *logstr, struct rt_ebm_internal *eip, const char *value,
                         const char *error)
{
    if (strlen(value) >= RT_EBM_NAME_LEN) {
        ku_vls_strcat(logstr, error);
        return RT_TEXT_ERROR;
    }
    if (strcmp(eip->name, value) != 0)
        ebm_release_data(eip);
    ku_strlcpy(eip->name, value, RT_EBM_NAME_LEN, "ebm name");
    return RT_TEXT_OK;
}

/* A new side: the cells go when it changes. */
static void ebm_edit_side(struct rt_ebm_internal *eip, uint32_t *side, const char *value)
{
    uint32_t v = ebm_edit_int(value);

    if (v != *side)
        ebm_release_data(eip);
    *side = v;
}

static int ebm_edit_mat(struct ku_vls *logstr, struct rt_ebm_internal *eip, const char *value)
{
    fastf_t m[16];
    fastf_t *mp = m;
    int len = 16;

    if (rt_tcl_list_to_double_array(value, &mp, &len) != 16) {
        ku_vls_strcat(logstr, "ERROR: incorrect number of coefficients for matrix\n");
        return RT_TEXT_ERROR;
    }
    memcpy(eip->mat, m, sizeof(mat_t));
    return RT_TEXT_OK;
}

/* One letter and value applied: RT_TEXT_OK or RT_TEXT_ERROR. */
static int ebm_edit_pair(struct ku_vls *logstr, struct rt_ebm_internal *eip, const char *key,
                         const char *value)
{
    if (strcmp(key, "F") == 0 || strcmp(key, "file") == 0)
        return ebm_edit_name(logstr, eip, value, "ERROR: File name too long");
    if (strcmp(key, "O") == 0 || strcmp(key, "object") == 0)
        return ebm_edit_name(logstr, eip, value, "ERROR: Object name too long");
    if (strcmp(key, "W") == 0) {
        ebm_edit_side(eip, &eip->w, value);
        return RT_TEXT_OK;
    }
    if (strcmp(key, "N") == 0) {
        ebm_edit_side(eip, &eip->n, value);
        return RT_TEXT_OK;
    }
    if (strcmp(key, "H") == 0) {
        eip->d = strtod(value, NULL);
        return RT_TEXT_OK;
    }
    if (strcmp(key, "M") == 0)
        return ebm_edit_mat(logstr, eip, value);
    ku_vls_strcat(logstr, "ERROR: illegal argument, choices are F, W, N, or H\n");
    return RT_TEXT_ERROR;
}

int rt_ebm_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv)
{
    struct rt_ebm_internal *eip = (struct rt_ebm_internal *)ebm_edit_record(ip);

    for (; argc >= 2; argc -= 2, argv += 2)
        if (ebm_edit_pair(logstr, eip, argv[0], argv[1]) != RT_TEXT_OK)
            return RT_TEXT_ERROR;
    return RT_TEXT_OK;
}

int rt_ebm_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_ebm_internal *eip = ebm_edit_record(ip);
    int i;

    if (!attr) {
        ku_vls_strcpy(logstr, "ebm");
        ku_vls_printf(logstr, " F %s W %u N %u H %.25g", eip->name, eip->w, eip->n, eip->d);
        ku_vls_strcat(logstr, " M {");
        for (i = 0; i < 16; i++)
            ku_vls_printf(logstr, " %.25g", eip->mat[i]);
        ku_vls_strcat(logstr, " }");
    } else if (strcmp(attr, "F") == 0 || strcmp(attr, "file") == 0) {
        ku_vls_printf(logstr, "%s", eip->name);
    } else if (strcmp(attr, "W") == 0) {
        ku_vls_printf(logstr, "%u", eip->w);
    } else if (strcmp(attr, "N") == 0) {
        ku_vls_printf(logstr, "%u", eip->n);
    } else if (strcmp(attr, "H") == 0) {
        ku_vls_printf(logstr, "%.25g", eip->d);
    } else if (strcmp(attr, "M") == 0) {
        for (i = 0; i < 16; i++)
            ku_vls_printf(logstr, "%.25g ", eip->mat[i]);
    } else {
        ku_vls_strcat(logstr, "ERROR: Unknown attribute, choices are F, W, N, or H\n");
        return RT_TEXT_ERROR;
    }
    return RT_TEXT_OK;
}

int rt_ebm_form(struct ku_vls *logstr, const struct rt_functab *ftp)
{
    RT_CK_FUNCTAB(ftp);
    ku_vls_printf(logstr, "F %%s W %%d N %%d H %%f M { %%f %%f %%f %%f %%f %%f %%f %%f %%f %%f "
                          "%%f %%f %%f %%f %%f %%f }");
    return RT_TEXT_OK;
}

void rt_ebm_make(const struct rt_functab *ftp, struct rt_db_internal *intern)
{
    struct rt_ebm_internal *eip;

    RT_CK_DB_INTERNAL(intern);
    intern->idb_major_type = 1;
    intern->idb_type = ID_EBM;
    KU_ASSERT(&OBJ[intern->idb_type] == ftp);
    eip = (struct rt_ebm_internal *)rt_prim_new_internal(intern, ID_EBM);
    memcpy(eip->mat, kn_mat_identity, sizeof(mat_t));
    eip->d = 1.0;
    eip->datasrc = RT_EBM_SRC_FILE;
}

int rt_ebm_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ps && ip)
        RT_CK_DB_INTERNAL(ip);
    return 0;
}

int rt_ebm_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_ebm_internal *eip = ebm_edit_record(ip);
    int i;

    ku_vls_strcat(str, "extruded bitmap (EBM)\n\t");
    if (!verbose)
        return RT_TEXT_OK;
    ku_vls_printf(str, "  file=\"%s\" w=%u n=%u depth=%g\n   mat=", eip->name, eip->w, eip->n,
                  rt_prim_snap(eip->d * mm2local));
    for (i = 0; i < 15; i++)
        ku_vls_printf(str, "%g, ", rt_prim_snap(eip->mat[i]));
    ku_vls_printf(str, "%g\n", rt_prim_snap(eip->mat[15]));
    return RT_TEXT_OK;
}
