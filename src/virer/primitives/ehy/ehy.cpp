/*
 * ehy.cpp: the elliptical hyperboloid's storage slots (version 5 and
 * version 4 bodies), validity, describe, params, bbox and its measures.
 * The ray slots are in ehy_ray.cpp, the wireframes and the tessellation
 * in ehy_plot.cpp; what it shares with the paraboloid lives in
 * primitives/common/conic_ell.
 *
 * Invariant: stored bytes are outside input: a body of the wrong size or
 * kind, or r_1, r_2 or c not positive after the matrix, is a negative
 * result with a message and leaves no record on ip.  A writer stores only
 * what its readers take back.
 */
#include "virer/primitives/ehy.h"

#include <math.h>
#include <stddef.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_ell.h"
#include "virer/primitives/common/prim.h"

/* V, H, Au, r_1, r_2, c: the stored values of both versions. */
#define EHY_NVALUES (RT_EHY_V5_BYTES / 8)
/* The version 4 record is read as four float triples: V, H, Au, (r_1, r_2, c). */
#define EHY_V4_TRIPLES 4
/* r_1, r_2 and c at or below this after the matrix are refused. */
#define EHY_MIN_LENGTH 1e-77

const struct ku_structparse rt_ehy_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_ehy_internal, V), NULL, NULL, NULL },
    { "%f", 3, "H", offsetof(struct rt_ehy_internal, H), NULL, NULL, NULL },
    { "%f", 3, "A", offsetof(struct rt_ehy_internal, Au), NULL, NULL, NULL },
    { "%f", 1, "r_1", offsetof(struct rt_ehy_internal, r_1), NULL, NULL, NULL },
    { "%f", 1, "r_2", offsetof(struct rt_ehy_internal, r_2), NULL, NULL, NULL },
    { "%f", 1, "c", offsetof(struct rt_ehy_internal, c), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* The shared view of ehy. */
static struct conic_ell ehy_shape(const struct rt_ehy_internal *ehy)
{
    struct conic_ell ce = { ehy->V, ehy->H, ehy->Au, ehy->r_1, ehy->r_2, ehy->c, 1 };
    return ce;
}

int ehy_is_valid(const struct rt_ehy_internal *ehy)
{
    RT_CK_EHY(ehy);
    struct conic_ell ce = ehy_shape(ehy);
    return rt_conic_ell_check(&ce) == RT_CONIC_ELL_OK;
}

/* The record of ip, checked. */
static const struct rt_ehy_internal *ehy_record(const struct rt_db_internal *ip)
{
    const struct rt_ehy_internal *ehy;

    RT_CK_DB_INTERNAL(ip);
    ehy = (const struct rt_ehy_internal *)ip->idb_ptr;
    RT_CK_EHY(ehy);
    return ehy;
}

/* vec as stored, placed through mat and hung on ip: 0, or RT_EHY_FAIL
 * with the message ("<who>: ...") and nothing on ip. */
static int ehy_place(struct rt_db_internal *ip, const fastf_t *vec, const fastf_t *mat,
                     const char *who)
{
    struct rt_ehy_internal *ehy;
    double w = mat ? mat[15] : 1.0;
    double r1 = vec[9] / w, r2 = vec[10] / w, c = vec[11] / w;

    if (!(r1 > EHY_MIN_LENGTH) || !(r2 > EHY_MIN_LENGTH) || !(c > EHY_MIN_LENGTH)) {
        ku_log("%s: r1, r2, or c are zero\n", who); /* fixed text */
        return RT_EHY_FAIL;
    }
    ehy = (struct rt_ehy_internal *)rt_prim_new_internal(ip, ID_EHY);
    rt_conic_ell_place(ehy->V, ehy->H, ehy->Au, vec, mat);
    ehy->r_1 = r1;
    ehy->r_2 = r2;
    ehy->c = c;
    return RT_PRIM_OK;
}

int rt_ehy_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[EHY_NVALUES];

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    KU_CK_EXTERNAL(ep);
    if (rt_prim_v5_get_doubles(vec, ep, EHY_NVALUES, "rt_ehy_import5") != RT_PRIM_OK)
        return RT_EHY_FAIL;
    RT_CK_DB_INTERNAL(ip);
    return ehy_place(ip, vec, mat, "rt_ehy_import5");
}

int rt_ehy_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[3 * EHY_V4_TRIPLES];

    if (rt_prim_v4_get_points(vec, ep, EHY_V4_TRIPLES, dbip, "rt_ehy_import4") != RT_PRIM_OK)
        return RT_EHY_FAIL;
    RT_CK_DB_INTERNAL(ip);
    return ehy_place(ip, vec, mat, "rt_ehy_import4");
}

/* Either stored form of ip: 0, or RT_EHY_FAIL with ep untouched.  Both
 * forms report under the version 4 writer's name. */
static int ehy_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    fastf_t vec[EHY_NVALUES];

    if (!rt_prim_export_mine(ip, dbip, ID_EHY, ID_EHY))
        return RT_EHY_FAIL;
    struct conic_ell ce = ehy_shape(ehy_record(ip));
    if (rt_conic_ell_export_check(&ce, "rt_ehy_export4") != RT_CONIC_ELL_OK)
        return RT_EHY_FAIL;
    rt_conic_ell_values(vec, &ce, local2mm);
    rt_prim_put_values(ep, version, RT_EHY_V4_CODE, vec, EHY_NVALUES, "ehy external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(ehy, ehy_export)

void rt_ehy_ifree(struct rt_db_internal *ip)
{
    struct rt_ehy_internal *ehy;

    RT_CK_DB_INTERNAL(ip);
    ehy = (struct rt_ehy_internal *)ip->idb_ptr;
    RT_CK_EHY(ehy);
    ehy->magic = 0;
    rt_prim_ifree(ip, "ehy ifree");
}

int rt_ehy_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_ehy_internal *ehy = ehy_record(ip);

    ku_vls_strcat(str, "Elliptical Hyperboloid (EHY)\n"); /* fixed text */
    rt_prim_pr_point(str, "V", ehy->V, mm2local);
    rt_prim_pr_vector(str, "H", ehy->H, mm2local);
    if (!verbose)
        return RT_PRIM_OK;
    ku_vls_printf(str, "\tA=%g\n", rt_prim_snap(ehy->r_1 * mm2local));
    ku_vls_printf(str, "\tB=%g\n", rt_prim_snap(ehy->r_2 * mm2local));
    ku_vls_printf(str, "\tc=%g\n", rt_prim_snap(ehy->c * mm2local));
    return RT_PRIM_OK;
}

int rt_ehy_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ps && ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_ehy_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    struct conic_ell ce = ehy_shape(ehy_record(ip));

    rt_conic_ell_bbox(&ce, min, max);
    return RT_PRIM_OK;
}

void rt_ehy_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    if (!area || !ip)
        return;
    const struct rt_ehy_internal *ehy = ehy_record(ip);
    struct conic_ell ce = ehy_shape(ehy);
    *area = rt_conic_ell_lateral_area(&ce) + M_PI * ehy->r_1 * ehy->r_2;
}

void rt_ehy_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    if (!cent || !ip)
        return;
    const struct rt_ehy_internal *ehy = ehy_record(ip);
    double h = KN_MAGNITUDE(ehy->H), c = ehy->c;
    /* the cross-section's area grows as (s^2 + 2cs) with the distance s
     * from the apex; its mean height above V */
    double d = h * (4.0 * c + h) / (4.0 * (3.0 * c + h));
    vect_t hunit;
    KN_VMOVE(hunit, ehy->H);
    kn_vec_unitize(hunit);
    KN_VJOIN1(*cent, ehy->V, d, hunit);
}
