/*
 * ell.cpp: the ellipsoid and sphere storage slots (version 5 and version 4
 * bodies), describe, params, bbox, volume, surface area and centroid.
 *
 * Invariant: both rows share one record, rt_ell_internal; an import stamps
 * the ELL row and the version 5 object reader re-stamps the stored type.
 * Stored bytes are outside input: a body of the wrong size or kind is a
 * negative result with a message, never a fatal error.
 */
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/db4.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"

const struct ku_structparse rt_ell_parsetab[] = {
    {"%f", 3, "V", offsetof(struct rt_ell_internal, v), NULL, NULL, NULL},
    {"%f", 3, "A", offsetof(struct rt_ell_internal, a), NULL, NULL, NULL},
    {"%f", 3, "B", offsetof(struct rt_ell_internal, b), NULL, NULL, NULL},
    {"%f", 3, "C", offsetof(struct rt_ell_internal, c), NULL, NULL, NULL},
    {{'\0', '\0', '\0', '\0'}, 0, NULL, 0, NULL, NULL, NULL}
};

/* Hang a fresh record on ip, stamped as an ellipsoid whatever was stored. */
static struct rt_ell_internal *
ell_new_record(struct rt_db_internal *ip)
{
    struct rt_ell_internal *eip;

    RT_CK_DB_INTERNAL(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_ELL;
    ip->idb_meth = &OBJ[ID_ELL];
    eip = (struct rt_ell_internal *)ku_calloc(1, sizeof(*eip), "rt_ell_internal");
    eip->magic = RT_ELL_INTERNAL_MAGIC;
    ip->idb_ptr = eip;
    return eip;
}

/* vec holds V, A, B, C; place them through mat (NULL: as read). */
static void
ell_place(struct rt_ell_internal *eip, const fastf_t vec[12], const fastf_t *mat)
{
    if (!mat)
        mat = kn_mat_identity;
    KN_MAT4X3PNT(eip->v, mat, &vec[0]);
    KN_MAT4X3VEC(eip->a, mat, &vec[3]);
    KN_MAT4X3VEC(eip->b, mat, &vec[6]);
    KN_MAT4X3VEC(eip->c, mat, &vec[9]);
}

int
rt_ell_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
               const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[12];

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (ep->ext_nbytes != RT_ELL_V5_BYTES || !ep->ext_buf) {
        ku_log("rt_ell_import5: body of %llu bytes, expected %d\n",
               (unsigned long long)ep->ext_nbytes, RT_ELL_V5_BYTES);
        return -1;
    }
    ku_cv_ntohd(vec, ep->ext_buf, 12);
    ell_place(ell_new_record(ip), vec, mat);
    return 0;
}

int
rt_ell_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
               const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[12];

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    /* the record must hold the twelve floats that end at byte 68 */
    if (!ep->ext_buf || ep->ext_nbytes < DB4_GRANULE || ep->ext_buf[0] != ID_SOLID) {
        ku_log("rt_ell_import4: defective record\n");
        return -1;
    }
    RT_CK_DB_INTERNAL(ip);
    v4_points_from_disk(vec, ep->ext_buf + 20, 4, db4_dbi_flipped(dbip));
    ell_place(ell_new_record(ip), vec, mat);
    return 0;
}

/* The record of ip when it is an ellipsoid or a sphere, else NULL. */
static const struct rt_ell_internal *
ell_export_record(const struct rt_db_internal *ip, const struct db_i *dbip)
{
    const struct rt_ell_internal *eip;

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_ELL && ip->idb_type != ID_SPH)
        return NULL;
    eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    return eip;
}

static void
ell_scaled(fastf_t vec[12], const struct rt_ell_internal *eip, double local2mm)
{
    KN_VSCALE(&vec[0], eip->v, local2mm);
    KN_VSCALE(&vec[3], eip->a, local2mm);
    KN_VSCALE(&vec[6], eip->b, local2mm);
    KN_VSCALE(&vec[9], eip->c, local2mm);
}

int
rt_ell_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
               const struct db_i *dbip, struct resource *resp)
{
    const struct rt_ell_internal *eip = ell_export_record(ip, dbip);
    fastf_t vec[12];

    if (!eip)
        return -1;
    KU_CK_EXTERNAL(ep);
    ep->ext_nbytes = RT_ELL_V5_BYTES;
    ep->ext_buf = (uint8_t *)ku_malloc(RT_ELL_V5_BYTES, "ell external");
    ell_scaled(vec, eip, local2mm);
    ku_cv_htond(ep->ext_buf, vec, 12);
    return 0;
}

int
rt_ell_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
               const struct db_i *dbip, struct resource *resp)
{
    const struct rt_ell_internal *eip = ell_export_record(ip, dbip);
    fastf_t vec[12];
    int i;

    if (!eip)
        return -1;
    KU_CK_EXTERNAL(ep);
    ep->ext_nbytes = DB4_GRANULE;
    ep->ext_buf = (uint8_t *)ku_calloc(1, DB4_GRANULE, "ell external");
    ep->ext_buf[0] = ID_SOLID;
    ep->ext_buf[1] = RT_ELL_V4_CODE;
    ell_scaled(vec, eip, local2mm);
    for (i = 0; i < 12; i++) {
        float f = (float)vec[i];
        memcpy(ep->ext_buf + 20 + 4 * i, &f, 4);
    }
    return 0;
}

void
rt_ell_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    ku_free(ip->idb_ptr, "ell ifree");
    ip->idb_ptr = NULL;
}

/* A value within 2^-23 of an integer prints as that integer. */
static double
ell_snap(double x)
{
    double r = nearbyint(x);
    /* + 0.0 so that a value snapped to zero prints without a sign */
    return fabs(x - r) < 1.1920928955078125e-7 ? r + 0.0 : x;
}

static double
ell_dir_angle(double c)
{
    if (c <= -1.0)
        return 180.0;
    if (c >= 1.0)
        return 0.0;
    return acos(c) * 180.0 / M_PI;
}

/* Direction angles, rotation and fallback angle of a unit vector. */
static void
ell_fallback_angle(double angles[5], const vect_t u)
{
    double elev;

    angles[0] = ell_dir_angle(u[0]);
    angles[1] = ell_dir_angle(u[1]);
    angles[2] = ell_dir_angle(u[2]);
    if (u[2] >= 1.0)
        elev = M_PI / 2.0;
    else if (u[2] <= -1.0)
        elev = 3.0 * M_PI / 2.0;
    else
        elev = asin(u[2]);
    angles[4] = elev * 180.0 / M_PI;
    if (fabs(cos(elev)) <= 1e-16) {
        angles[3] = 0.0;
    } else {
        angles[3] = ell_dir_angle(u[0] / cos(elev));
        if (u[1] < 0.0)
            angles[3] = 360.0 - angles[3];
    }
}

static void
ell_pr_axis(struct ku_vls *str, const char *label, const vect_t v, double mm2local)
{
    double mag = KN_MAGNITUDE(v);

    ku_vls_printf(str, "\t%s (%g, %g, %g) mag=%g\n", label, ell_snap(v[0] * mm2local),
                  ell_snap(v[1] * mm2local), ell_snap(v[2] * mm2local), ell_snap(mag * mm2local));
}

static void
ell_pr_direction(struct ku_vls *str, const char *label, const vect_t v)
{
    double mag = KN_MAGNITUDE(v), ang[5];
    vect_t u;

    KN_VSCALE(u, v, 1.0 / mag);
    ell_fallback_angle(ang, u);
    ku_vls_printf(str, "%s direction cosines=(%1.f, %1.f, %1.f)\n", label, ell_snap(ang[0]),
                  ell_snap(ang[1]), ell_snap(ang[2]));
    ku_vls_printf(str, "%s rotation angle=%1.f, fallback angle=%1.f\n", label, ell_snap(ang[3]),
                  ell_snap(ang[4]));
}

int
rt_ell_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                double mm2local)
{
    const struct rt_ell_internal *eip;

    RT_CK_DB_INTERNAL(ip);
    eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    ku_vls_strcat(str, "ellipsoid (ELL)\n");
    ku_vls_printf(str, "\tV (%g, %g, %g)\n", ell_snap(eip->v[0] * mm2local),
                  ell_snap(eip->v[1] * mm2local), ell_snap(eip->v[2] * mm2local));
    ell_pr_axis(str, "A", eip->a, mm2local);
    ell_pr_axis(str, "B", eip->b, mm2local);
    ell_pr_axis(str, "C", eip->c, mm2local);
    if (verbose) {
        ell_pr_direction(str, "\tA", eip->a);
        ell_pr_direction(str, "\tB", eip->b);
        ell_pr_direction(str, "\tC", eip->c);
    }
    return 0;
}

int
rt_ell_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    return -1;
}

int
rt_sph_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return 0;
}

static const struct rt_ell_internal *
ell_record(const struct rt_db_internal *ip)
{
    const struct rt_ell_internal *eip;

    RT_CK_DB_INTERNAL(ip);
    eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    return eip;
}

int
rt_ell_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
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
        return 0;
    }
    for (k = 0; k < 3; k++) {
        double h = sqrt(eip->a[k] * eip->a[k] + eip->b[k] * eip->b[k] + eip->c[k] * eip->c[k]);
        (*min)[k] = eip->v[k] - h;
        (*max)[k] = eip->v[k] + h;
    }
    return 0;
}

void
rt_ell_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_ell_internal *eip = ell_record(ip);

    *vol = 4.1887902047863905 * KN_MAGNITUDE(eip->a) * KN_MAGNITUDE(eip->b) *
           KN_MAGNITUDE(eip->c);
}

/* Area of the spheroid with equatorial radius r and polar radius p. */
static double
ell_spheroid_area(double r, double p)
{
    double e;

    if (p < r) {
        e = sqrt(1.0 - (p * p) / (r * r));
        return 2.0 * M_PI * r * r + (M_PI * p * p / e) * log((1.0 + e) / (1.0 - e));
    }
    e = sqrt(1.0 - (r * r) / (p * p));
    return 2.0 * M_PI * r * r + (2.0 * M_PI * r * p / e) * asin(e);
}

void
rt_ell_surf_area(fastf_t *area, const struct rt_db_internal *ip)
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
        ku_log("rt_ell_surf_area(): triaxial ellipsoid, cannot find surface area");
}

void
rt_ell_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_ell_internal *eip = ell_record(ip);

    KN_VMOVE(*cent, eip->v);
}
