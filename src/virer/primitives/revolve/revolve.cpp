/*
 * revolve.cpp: the revolution's storage slots (the version 5 body only),
 * release, transform, make, describe, its field table and the reference
 * it adds to the recount of the directory.
 *
 * Invariant: a record owns its name text and its loaded sketch; every
 * path that frees or replaces a record frees both, and a sketch moves to
 * another record only when its old holder is freed at once.  Stored bytes
 * are outside input: a body is checked for its fixed head and the NUL of
 * its name before anything is made.
 */
#include "virer/primitives/revolve.h"

#include <stddef.h>
#include <string.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/sketch.h"
#include "virer/resource.h"

/* V, axis, R (three each) and ang. */
#define REVOLVE_NDOUBLES 10

const struct ku_structparse rt_revolve_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_revolve_internal, V), NULL, NULL, NULL },
    { "%f", 3, "axis", offsetof(struct rt_revolve_internal, axis), NULL, NULL, NULL },
    { "%f", 3, "R", offsetof(struct rt_revolve_internal, R), NULL, NULL, NULL },
    { "%f", 1, "ang", offsetof(struct rt_revolve_internal, ang), NULL, NULL, NULL },
    { "%V", 1, "sk_name", offsetof(struct rt_revolve_internal, sketch_name), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

static struct rt_revolve_internal *revolve_record(const struct rt_db_internal *ip)
{
    struct rt_revolve_internal *rip;

    RT_CK_DB_INTERNAL(ip);
    rip = (struct rt_revolve_internal *)ip->idb_ptr;
    RT_CK_REVOLVE(rip);
    return rip;
}

/* A new record on ip with an initialised, empty name. */
static struct rt_revolve_internal *revolve_new_record(struct rt_db_internal *ip)
{
    struct rt_revolve_internal *rip =
        (struct rt_revolve_internal *)rt_prim_new_internal(ip, ID_REVOLVE);

    ku_vls_init(&rip->sketch_name);
    return rip;
}

/* Frees what rip owns and rip itself. */
static void revolve_free_record(struct rt_revolve_internal *rip)
{
    rip->magic = 0;
    if (rip->sketch_name.vls_magic == KU_VLS_MAGIC)
        ku_vls_free(&rip->sketch_name);
    else
        ku_log("Freeing bogus revolve, VLS string not initialized\n"); /* fixed text */
    if (rip->sketch)
        rt_sketch_free_record(rip->sketch);
    rip->sketch = NULL;
    ku_free(rip, "revolve ifree");
}

/* The four parts placed through mat (NULL: as read) into rip. */
static void revolve_place(struct rt_revolve_internal *rip, const fastf_t vec[REVOLVE_NDOUBLES],
                          const fastf_t *mat)
{
    fastf_t *const dst[3] = { rip->V, rip->axis, rip->R };

    rt_prim_place(dst, vec, 3, 1, mat);
    rip->ang = vec[9];
}

/* The sketch named name loaded from dbip into *out: RT_REVOLVE_OK (with
 * *out null when no such object exists), or RT_REVOLVE_FAIL when the
 * object is not a sketch.  The entry's type is checked before reading so
 * that a revolution naming itself, or another revolution, cannot recurse. */
static int revolve_load_sketch(struct rt_sketch_internal **out, const char *name,
                               const struct db_i *dbip)
{
    struct rt_db_internal in;
    struct directory *dp;
    int id;

    *out = NULL;
    dp = db_lookup(dbip, name, 1);
    if (!dp) {
        ku_log("ERROR: Cannot find sketch (%s) for extrusion\n", name); /* fixed text */
        return RT_REVOLVE_OK;
    }
    if (rt_uniresource.re_magic != RT_RESOURCE_MAGIC)
        rt_init_resource(&rt_uniresource, 0, NULL);
    id = -1;
    rt_db_internal_init(&in);
    if (dp->d_major != 1 || dp->d_minor == ID_SKETCH)
        id = rt_db_get_internal(&in, dp, dbip, NULL, &rt_uniresource);
    if (id != ID_SKETCH) {
        ku_log("ERROR: Cannot import sketch (%s) for extrusion\n", name); /* fixed text */
        if (id >= 0)
            rt_db_free_internal(&in);
        return RT_REVOLVE_FAIL;
    }
    *out = (struct rt_sketch_internal *)in.idb_ptr;
    RT_CK_SKETCH(*out);
    in.idb_ptr = NULL; /* the wrapper is not kept: its attributes go */
    rt_db_free_internal(&in);
    return RT_REVOLVE_OK;
}

int rt_revolve_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                       const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[REVOLVE_NDOUBLES];
    struct rt_sketch_internal *sk = NULL;
    struct rt_revolve_internal *rip;
    const char *name;

    (void)resp;
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    if (!ep->ext_buf || ep->ext_nbytes <= RT_REVOLVE_V5_FIXED ||
        !memchr(ep->ext_buf + RT_REVOLVE_V5_FIXED, '\0', ep->ext_nbytes - RT_REVOLVE_V5_FIXED)) {
        ku_log("rt_revolve_import5: body of %zu bytes holds no terminated sketch name\n",
               ep->ext_buf ? ep->ext_nbytes : (size_t)0);
        return RT_REVOLVE_FAIL;
    }
    name = (const char *)ep->ext_buf + RT_REVOLVE_V5_FIXED;
    if (dbip && revolve_load_sketch(&sk, name, dbip) != RT_REVOLVE_OK)
        return RT_REVOLVE_FAIL;
    ku_cv_ntohd(vec, ep->ext_buf, REVOLVE_NDOUBLES);
    rip = revolve_new_record(ip);
    revolve_place(rip, vec, mat);
    ku_vls_strcpy(&rip->sketch_name, name);
    rip->sketch = sk;
    return RT_REVOLVE_OK;
}

int rt_revolve_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip, struct resource *resp)
{
    const struct rt_revolve_internal *rip;
    fastf_t vec[REVOLVE_NDOUBLES];
    size_t n;

    (void)resp;
    if (!rt_prim_export_mine(ip, dbip, ID_REVOLVE, ID_REVOLVE))
        return RT_REVOLVE_FAIL;
    rip = revolve_record(ip);
    {
        const fastf_t *const src[3] = { rip->V, rip->axis, rip->R };
        rt_prim_scaled(vec, src, 3, local2mm);
    }
    vec[9] = rip->ang;
    n = rip->sketch_name.vls_magic == KU_VLS_MAGIC ? ku_vls_strlen(&rip->sketch_name) : 0;
    KU_EXTERNAL_INIT(ep);
    ep->ext_nbytes = RT_REVOLVE_V5_FIXED + n + 1;
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "revolve external");
    ku_cv_htond(ep->ext_buf, vec, REVOLVE_NDOUBLES);
    if (n)
        ku_strlcpy((char *)ep->ext_buf + RT_REVOLVE_V5_FIXED, ku_vls_addr(&rip->sketch_name), n + 1,
                   "rt_revolve_export5");
    return RT_REVOLVE_OK;
}

void rt_revolve_ifree(struct rt_db_internal *ip)
{
    struct rt_revolve_internal *rip = revolve_record(ip);

    revolve_free_record(rip);
    ip->idb_ptr = NULL;
}

/* op made an empty wrapper holding a new record named like in, with ip's
 * attributes. */
static struct rt_revolve_internal *revolve_xform_output(struct rt_db_internal *op,
                                                        const struct rt_db_internal *ip,
                                                        const struct rt_revolve_internal *in)
{
    struct rt_revolve_internal *out;

    rt_db_internal_init(op);
    out = revolve_new_record(op);
    if (in->sketch_name.vls_magic == KU_VLS_MAGIC)
        ku_vls_strcpy(&out->sketch_name, ku_vls_addr(&in->sketch_name));
    if (ip->idb_avs.magic == KU_AVS_MAGIC) {
        ku_avs_init(&op->idb_avs, ip->idb_avs.count, "avs");
        ku_avs_merge(&op->idb_avs, &ip->idb_avs);
    }
    return out;
}

int rt_revolve_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                     int release, struct db_i *dbip)
{
    struct rt_revolve_internal *in, *out;
    fastf_t vec[REVOLVE_NDOUBLES];

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    in = revolve_record(ip);
    RT_CK_DB_INTERNAL(op);
    KN_VMOVE(vec, in->V);
    KN_VMOVE(vec + 3, in->axis);
    KN_VMOVE(vec + 6, in->R);
    vec[9] = in->ang;
    if (op == ip) {
        /* the sketch holds 2-D profile coordinates: nothing to redo */
        revolve_place(in, vec, mat);
        return RT_XFORM_OK;
    }
    out = revolve_xform_output(op, ip, in);
    revolve_place(out, vec, mat);
    if (release) {
        out->sketch = in->sketch;
        in->sketch = NULL;
        rt_db_free_internal(ip);
    } else if (in->sketch) {
        out->sketch = rt_copy_sketch(in->sketch);
    }
    return RT_XFORM_OK;
}

void rt_revolve_make(const struct rt_functab *ftp, struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_REVOLVE;
    KU_ASSERT(&OBJ[ip->idb_type] == ftp);
    revolve_new_record(ip);
}

int rt_revolve_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                        double mm2local)
{
    const struct rt_revolve_internal *rip = revolve_record(ip);

    KU_CK_VLS(str);
    ku_vls_strcat(str, "truncated general revolve (REVOLVE)\n"); /* fixed text */
    if (!verbose)
        return RT_TEXT_OK;
    rt_prim_pr_point(str, "V", rip->V, mm2local);
    rt_prim_pr_point(str, "Axis", rip->axis, mm2local);
    rt_prim_pr_point(str, "R", rip->R, mm2local);
    ku_vls_printf(str, "\tAngle=%g\n", rt_prim_snap(rip->ang * 57.29577951308232));
    ku_vls_strcat(str, "\tsketch name: ");
    if (rip->sketch_name.vls_magic == KU_VLS_MAGIC)
        ku_vls_strcat(str, ku_vls_addr(&rip->sketch_name));
    return RT_TEXT_OK;
}

void rt_revolve_nref(struct db_i *dbip, struct directory *dp, struct resource *resp)
{
    struct rt_db_internal in;
    const struct rt_revolve_internal *rip;

    rt_db_internal_init(&in);
    if (rt_db_get_internal(&in, dp, dbip, NULL, resp) < 0)
        return;
    if (in.idb_type == ID_REVOLVE) {
        rip = revolve_record(&in);
        if (ku_vls_strlen(&rip->sketch_name) > 0)
            db_nref_count(dbip, ku_vls_addr(&rip->sketch_name));
    }
    rt_db_free_internal(&in);
}
