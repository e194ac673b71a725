/*
 * ell.cpp: the ellipsoid and sphere storage slots (version 5 and version 4
 * bodies), describe, params, bbox, volume, surface area and centroid.  The
 * ray slot group goes in ell_ray.cpp; what other shapes do alike comes from
 * primitives/common/.
 *
 * Invariant: both rows share one record, rt_ell_internal; an import stamps
 * the ELL row and the version 5 object reader re-stamps the stored type.
 * Stored bytes are outside input: a body of the wrong size or kind is a
 * negative result with a message, never a fatal error.
 */
#include "virer/primitives/ell.h"

#include <math.h>
#include <stddef.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

/* V, A, B and C one after another: the stored form of both versions. */
#define ELL_NFLOATS (RT_ELL_V5_BYTES / 8)

const struct ku_structparse rt_ell_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_ell_internal, v), NULL, NULL, NULL },
    { "%f", 3, "A", offsetof(struct rt_ell_internal, a), NULL, NULL, NULL },
    { "%f", 3, "B", offsetof(struct rt_ell_internal, b), NULL, NULL, NULL },
    { "%f", 3, "C", offsetof(struct rt_ell_internal, c), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* A new record on ip, stamped as an ellipsoid whatever was stored. */
static struct rt_ell_internal *ell_new_record(struct rt_db_internal *ip)
{
    return (struct rt_ell_internal *)rt_prim_new_internal(ip, ID_ELL);
}

/* vec holds V, A, B, C; place them through mat (NULL: as read). */
static void ell_place(struct rt_ell_internal *eip, const fastf_t vec[ELL_NFLOATS],
                      const fastf_t *mat)
{
    fastf_t *const dst[4] = { eip->v, eip->a, eip->b, eip->c };

    rt_prim_place(dst, vec, 4, 1, mat);
}

int rt_ell_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[ELL_NFLOATS];

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (rt_prim_v5_get_doubles(vec, ep, ELL_NFLOATS, "rt_ell_import5") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    ell_place(ell_new_record(ip), vec, mat);
    return RT_PRIM_OK;
}

int rt_ell_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[ELL_NFLOATS];

    /* the record must hold the twelve floats that end at byte 68 */
    if (rt_prim_v4_get_points(vec, ep, 4, dbip, "rt_ell_import4") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    RT_CK_DB_INTERNAL(ip);
    ell_place(ell_new_record(ip), vec, mat);
    return RT_PRIM_OK;
}

/* The record of ip, checked. */
static const struct rt_ell_internal *ell_record(const struct rt_db_internal *ip)
{
    const struct rt_ell_internal *eip;

    RT_CK_DB_INTERNAL(ip);
    eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    return eip;
}

/* The record of ip when it is an ellipsoid or a sphere, else NULL. */
static const struct rt_ell_internal *ell_export_record(const struct rt_db_internal *ip,
                                                       const struct db_i *dbip)
{
    if (!rt_prim_export_mine(ip, dbip, ID_ELL, ID_SPH))
        return NULL;
    return ell_record(ip);
}

/* V, A, B, C of eip scaled by local2mm into vec. */
static void ell_scaled(fastf_t vec[ELL_NFLOATS], const struct rt_ell_internal *eip, double local2mm)
{
    const fastf_t *const src[4] = { eip->v, eip->a, eip->b, eip->c };

    rt_prim_scaled(vec, src, 4, local2mm);
}

/* ip as a version 5 body or a version 4 record in ep, lengths scaled by
 * local2mm; RT_ELL_NOT_MINE leaves ep untouched. */
static int ell_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    const struct rt_ell_internal *eip = ell_export_record(ip, dbip);
    fastf_t vec[ELL_NFLOATS];

    if (!eip)
        return RT_ELL_NOT_MINE;
    ell_scaled(vec, eip, local2mm);
    rt_prim_put_values(ep, version, RT_ELL_V4_CODE, vec, ELL_NFLOATS, "ell external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(ell, ell_export)

void rt_ell_ifree(struct rt_db_internal *ip)
{
    rt_prim_ifree(ip, "ell ifree");
}

int rt_ell_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_ell_internal *eip = ell_record(ip);

    ku_vls_strcat(str, "ellipsoid (ELL)\n"); /* fixed text */
    rt_prim_pr_point(str, "V", eip->v, mm2local);
    rt_prim_pr_vector(str, "A", eip->a, mm2local);
    rt_prim_pr_vector(str, "B", eip->b, mm2local);
    rt_prim_pr_vector(str, "C", eip->c, mm2local);
    if (verbose) {
        rt_prim_pr_direction(str, "A", eip->a);
        rt_prim_pr_direction(str, "B", eip->b);
        rt_prim_pr_direction(str, "C", eip->c);
    }
    return RT_PRIM_OK;
}

int rt_ell_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    return RT_ELL_NO_PARAMS;
}

int rt_ell_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_ell_internal *eip = ell_record(ip);
    double a2 = KN_MAGSQ(eip->a), b2 = KN_MAGSQ(eip->b), c2 = KN_MAGSQ(eip->c);
    int k;

    if (KN_ZERO(a2 - b2) && KN_ZERO(a2 - c2)) {
        double a = sqrt(a2);
        for (k = 0; k < 3; k++) {
            (*min)[k] = eip->v[k] - a;
            (*max)[k] = eip->v[k] + a;
        }
        return RT_PRIM_OK;
    }
    for (k = 0; k < 3; k++) {
        double h = sqrt(eip->a[k] * eip->a[k] + eip->b[k] * eip->b[k] + eip->c[k] * eip->c[k]);
        (*min)[k] = eip->v[k] - h;
        (*max)[k] = eip->v[k] + h;
    }
    return RT_PRIM_OK;
}

void rt_ell_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_ell_internal *eip = ell_record(ip);

    *vol = 4.1887902047863905 * KN_MAGNITUDE(eip->a) * KN_MAGNITUDE(eip->b) * KN_MAGNITUDE(eip->c);
}

/* Area of the spheroid with equatorial radius r and polar radius p. */
static double ell_spheroid_area(double r, double p)
{
    double e;

    if (p < r) {
        e = sqrt(1.0 - (p * p) / (r * r));
        return 2.0 * M_PI * r * r + (M_PI * p * p / e) * log((1.0 + e) / (1.0 - e));
    }
    e = sqrt(1.0 - (r * r) / (p * p));
    return 2.0 * M_PI * r * r + (2.0 * M_PI * r * p / e) * asin(e);
}

void rt_ell_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_ell_internal *eip = ell_record(ip);
    double a = KN_MAGNITUDE(eip->a), b = KN_MAGNITUDE(eip->b), c = KN_MAGNITUDE(eip->c);

    if (KN_ZERO(a - b) && KN_ZERO(b - c))
        *area = 12.566370614359172 * a * a;
    else if (KN_ZERO(a - b))
        *area = ell_spheroid_area(a, c);
    else if (KN_ZERO(a - c))
        *area = ell_spheroid_area(a, b);
    else if (KN_ZERO(b - c))
        *area = ell_spheroid_area(b, a);
    else
        ku_log("rt_ell_surf_area(): triaxial ellipsoid, cannot find surface area"); /* fixed text */
}

void rt_ell_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_ell_internal *eip = ell_record(ip);

    KN_VMOVE(*cent, eip->v);
}
