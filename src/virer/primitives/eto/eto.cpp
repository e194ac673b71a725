/*
 * eto.cpp: the elliptical torus storage slots (version 5 and version 4
 * bodies), its validity rule, describe, params, bbox, volume, surface area
 * and centroid.  The ray slot group is in eto_ray.cpp.
 *
 * Invariant: stored bytes are outside input: a body of the wrong size or
 * kind, or one holding a value that is not finite, is refused with -1 and
 * a message before any record exists, never a fatal error.
 */
#include "virer/primitives/eto.h"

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

/* V, N, C, r, r_d one after another: the stored form of both versions. */
#define ETO_NVALUES (RT_ETO_V5_BYTES / 8)

/* The smallest length a valid record holds. */
#define ETO_MIN_LENGTH 1e-8

const struct ku_structparse rt_eto_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_eto_internal, v), NULL, NULL, NULL },
    { "%f", 3, "N", offsetof(struct rt_eto_internal, n), NULL, NULL, NULL },
    { "%f", 3, "C", offsetof(struct rt_eto_internal, c), NULL, NULL, NULL },
    { "%f", 1, "r", offsetof(struct rt_eto_internal, r), NULL, NULL, NULL },
    { "%f", 1, "r_d", offsetof(struct rt_eto_internal, rd), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

int eto_is_valid(const struct rt_eto_internal *tip)
{
    double c = KN_MAGNITUDE(tip->c);

    double n = KN_MAGNITUDE(tip->n);

    RT_CK_ETO(tip);
    /* lengths whose squares overflow could not be traced or measured */
    if (!isfinite(n) || !isfinite(c) || !isfinite(tip->r) || !isfinite(tip->rd))
        return 0;
    return n >= ETO_MIN_LENGTH && c >= ETO_MIN_LENGTH && tip->r >= ETO_MIN_LENGTH &&
           tip->rd >= ETO_MIN_LENGTH && tip->rd <= c;
}

int eto_overlaps_itself(const struct rt_eto_internal *tip)
{
    vect_t nu;
    eto_unit_axis(nu, tip);
    double rc = KN_MAGNITUDE(tip->c), m = KN_VDOT(tip->c, nu);
    double t = rc * rc - m * m;
    t = t > 0.0 ? sqrt(t) : 0.0;
    double reach = sqrt(t * t + (tip->rd * m / rc) * (tip->rd * m / rc));
    return tip->r < reach;
}

void eto_unit_axis(vect_t nu, const struct rt_eto_internal *tip)
{
    /* divided by its length whatever that is: the unit rule would zero an
     * axis shorter than 1.5e-8, which the validity rule accepts */
    KN_VSCALE(nu, tip->n, 1.0 / KN_MAGNITUDE(tip->n));
}


/* A new record on ip from the stored values, placed through mat. */
static struct rt_eto_internal *eto_new_placed(struct rt_db_internal *ip,
                                              const fastf_t vec[ETO_NVALUES], const fastf_t *mat)
{
    struct rt_eto_internal *tip = (struct rt_eto_internal *)rt_prim_new_internal(ip, ID_ETO);
    fastf_t *const dst[3] = { tip->v, tip->n, tip->c };
    double w = mat ? mat[15] : 1.0;

    rt_prim_place(dst, vec, 3, 1, mat);
    tip->r = vec[9] / w;
    tip->rd = vec[10] / w;
    return tip;
}

/* 1 when the placed record holds only finite values (a matrix can carry
 * a finite stored value out of range), else 0 with a message. */
static int eto_placed_finite(const struct rt_eto_internal *tip, const char *who)
{
    const fastf_t vals[11] = { tip->v[0], tip->v[1], tip->v[2], tip->n[0], tip->n[1], tip->n[2],
                               tip->c[0], tip->c[1], tip->c[2], tip->r,    tip->rd };

    return rt_prim_finite(vals, 11, who);
}

int rt_eto_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[ETO_NVALUES];
    struct rt_eto_internal *tip;

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (rt_prim_v5_get_doubles(vec, ep, ETO_NVALUES, "rt_eto_import5") != RT_PRIM_OK ||
        !rt_prim_finite(vec, ETO_NVALUES, "rt_eto_import5"))
        return RT_ETO_REFUSED;
    tip = eto_new_placed(ip, vec, mat);
    if (!eto_placed_finite(tip, "rt_eto_import5"))
        return RT_ETO_REFUSED;
    return eto_is_valid(tip) ? RT_PRIM_OK : RT_ETO_REFUSED;
}

int rt_eto_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    /* V, N, C and the triple (r, r_d, unused) that ends at byte 68 */
    fastf_t vec[12];
    struct rt_eto_internal *tip;

    if (rt_prim_v4_get_points(vec, ep, 4, dbip, "rt_eto_import4") != RT_PRIM_OK ||
        !rt_prim_finite(vec, ETO_NVALUES, "rt_eto_import4"))
        return RT_ETO_REFUSED;
    RT_CK_DB_INTERNAL(ip);
    tip = eto_new_placed(ip, vec, mat);
    if (!eto_placed_finite(tip, "rt_eto_import4"))
        return RT_ETO_REFUSED;
    if (tip->r <= 1e-39 || tip->rd <= 1e-39) {
        ku_log("rt_eto_import4:  zero length R or Rd vector\n"); /* fixed text */
        return RT_ETO_REFUSED;
    }
    return RT_PRIM_OK;
}

/* The record of ip, checked. */
static const struct rt_eto_internal *eto_record(const struct rt_db_internal *ip)
{
    const struct rt_eto_internal *tip;

    RT_CK_DB_INTERNAL(ip);
    tip = (const struct rt_eto_internal *)ip->idb_ptr;
    RT_CK_ETO(tip);
    return tip;
}

/* ip as a version 5 body or a version 4 record in ep, every value scaled
 * by local2mm; RT_ETO_REFUSED leaves ep untouched. */
static int eto_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    const struct rt_eto_internal *tip;
    const fastf_t *src[3];
    fastf_t vec[ETO_NVALUES];

    if (!rt_prim_export_mine(ip, dbip, ID_ETO, ID_ETO))
        return RT_ETO_REFUSED;
    tip = eto_record(ip);
    if (!eto_is_valid(tip))
        return RT_ETO_REFUSED;
    src[0] = tip->v;
    src[1] = tip->n;
    src[2] = tip->c;
    rt_prim_scaled(vec, src, 3, local2mm);
    vec[9] = tip->r * local2mm;
    vec[10] = tip->rd * local2mm;
    rt_prim_put_values(ep, version, RT_ETO_V4_CODE, vec, ETO_NVALUES, "eto external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(eto, eto_export)

void rt_eto_ifree(struct rt_db_internal *ip)
{
    rt_prim_ifree(ip, "eto ifree");
}

int rt_eto_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_eto_internal *tip = eto_record(ip);
    double f = mm2local;

    ku_vls_strcat(str, "Elliptical Torus (ETO)\n"); /* fixed text */
    rt_prim_pr_point(str, "V", tip->v, f);
    ku_vls_printf(str, "\tN=(%g, %g, %g)\n", rt_prim_snap(tip->n[0] * f),
                  rt_prim_snap(tip->n[1] * f), rt_prim_snap(tip->n[2] * f));
    ku_vls_printf(str, "\tC=(%g, %g, %g) mag=%g\n", rt_prim_snap(tip->c[0] * f),
                  rt_prim_snap(tip->c[1] * f), rt_prim_snap(tip->c[2] * f),
                  rt_prim_snap(KN_MAGNITUDE(tip->c) * f));
    if (verbose) {
        ku_vls_printf(str, "\tr=%g\n", rt_prim_snap(tip->r * f));
        ku_vls_printf(str, "\td=%g\n", rt_prim_snap(tip->rd * f));
    }
    return RT_PRIM_OK;
}

int rt_eto_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    return RT_PRIM_OK;
}

int rt_eto_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_eto_internal *tip = eto_record(ip);
    double c = KN_MAGNITUDE(tip->c);
    vect_t nu;
    int k;

    eto_unit_axis(nu, tip);
    for (k = 0; k < 3; k++) {
        /* |N unit x e_k| = sqrt(1 - N_k^2) */
        double s = 1.0 - nu[k] * nu[k];
        double h = fabs(tip->r * sqrt(s > 0.0 ? s : 0.0) + c);
        (*min)[k] = tip->v[k] - h;
        (*max)[k] = tip->v[k] + h;
    }
    return RT_PRIM_OK;
}

void rt_eto_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_eto_internal *tip = eto_record(ip);

    *vol = 19.739208802178716 * tip->r * KN_MAGNITUDE(tip->c) * tip->rd;
}

/* Perimeter of the ellipse of semi-axes a >= b by the arithmetic-geometric
 * mean, exact to rounding (a short series would be off by 1e-11 and more
 * for flat ellipses). */
static double eto_ellipse_perimeter(double a, double b)
{
    double a0sq = a * a, sum = 0.5 * (a * a - b * b), pw = 0.5;
    int i;

    for (i = 0; i < 64; i++) {
        double c = 0.5 * (a - b), an = 0.5 * (a + b);
        if (c <= 1e-17 * an)
            break;
        b = sqrt(a * b);
        a = an;
        pw *= 2.0;
        sum += pw * c * c;
    }
    return 2.0 * M_PI * (a0sq - sum) / a;
}

void rt_eto_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_eto_internal *tip = eto_record(ip);
    double c = KN_MAGNITUDE(tip->c);

    *area = 2.0 * M_PI * tip->r *
            eto_ellipse_perimeter(c > tip->rd ? c : tip->rd, c > tip->rd ? tip->rd : c);
}

void rt_eto_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_eto_internal *tip = eto_record(ip);

    KN_VMOVE(*cent, tip->v);
}
