/*
 * superell.cpp: the superellipsoid storage slots (version 5 and version 4
 * bodies), describe, params, bbox, volume and surface area.  The ray slot
 * group is in superell_ray.cpp.
 *
 * Invariant: stored bytes are outside input: a body of the wrong size or
 * kind, or one holding a value that is not finite, is refused with -1 and
 * a message before any record exists.  The exponents are never scaled.
 */
#include "virer/primitives/superell.h"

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

/* V, A, B, C, n, e one after another: the stored form of both versions. */
#define SUPERELL_NVALUES (RT_SUPERELL_V5_BYTES / 8)

/* Grid of the first area estimate, and the most halvings after it. */
#define SUPERELL_AREA_FIRST_STEP   (M_PI / 1024.0)
#define SUPERELL_AREA_MAX_HALVINGS 2
#define SUPERELL_AREA_REL_STOP     1e-7

const struct ku_structparse rt_superell_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_superell_internal, v), NULL, NULL, NULL },
    { "%f", 3, "A", offsetof(struct rt_superell_internal, a), NULL, NULL, NULL },
    { "%f", 3, "B", offsetof(struct rt_superell_internal, b), NULL, NULL, NULL },
    { "%f", 3, "C", offsetof(struct rt_superell_internal, c), NULL, NULL, NULL },
    { "%g", 1, "n", offsetof(struct rt_superell_internal, n), NULL, NULL, NULL },
    { "%g", 1, "e", offsetof(struct rt_superell_internal, e), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};


/* A new record on ip from the stored values placed through mat: 1, or 0
 * with a message when the matrix carried a value out of range. */
static int superell_new_placed(struct rt_db_internal *ip, const fastf_t *vec, const fastf_t *mat,
                               const char *who)
{
    struct rt_superell_internal *sip =
        (struct rt_superell_internal *)rt_prim_new_internal(ip, ID_SUPERELL);
    fastf_t *const dst[4] = { sip->v, sip->a, sip->b, sip->c };

    rt_prim_place(dst, vec, 4, 1, mat);
    sip->n = vec[12];
    sip->e = vec[13];
    return rt_prim_finite(&sip->v[0], 3, who) && rt_prim_finite(&sip->a[0], 3, who) &&
           rt_prim_finite(&sip->b[0], 3, who) && rt_prim_finite(&sip->c[0], 3, who);
}

int rt_superell_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                        const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[SUPERELL_NVALUES];

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (rt_prim_v5_get_doubles(vec, ep, SUPERELL_NVALUES, "rt_superell_import5") != RT_PRIM_OK ||
        !rt_prim_finite(vec, SUPERELL_NVALUES, "rt_superell_import5"))
        return RT_SUPERELL_REFUSED;
    if (!superell_new_placed(ip, vec, mat, "rt_superell_import5"))
        return RT_SUPERELL_REFUSED;
    return RT_PRIM_OK;
}

int rt_superell_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                        const struct db_i *dbip, struct resource *resp)
{
    /* V, A, B, C and the triple (n, e, unused) that ends at byte 80 */
    fastf_t vec[15];

    if (rt_prim_v4_get_points(vec, ep, 5, dbip, "rt_superell_import4()") != RT_PRIM_OK ||
        !rt_prim_finite(vec, SUPERELL_NVALUES, "rt_superell_import4"))
        return RT_SUPERELL_REFUSED;
    RT_CK_DB_INTERNAL(ip);
    if (!superell_new_placed(ip, vec, mat, "rt_superell_import4"))
        return RT_SUPERELL_REFUSED;
    return RT_PRIM_OK;
}

static const struct rt_superell_internal *superell_record(const struct rt_db_internal *ip)
{
    const struct rt_superell_internal *sip;

    RT_CK_DB_INTERNAL(ip);
    sip = (const struct rt_superell_internal *)ip->idb_ptr;
    RT_CK_SUPERELL(sip);
    return sip;
}

static int superell_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                           const struct db_i *dbip, int version)
{
    const struct rt_superell_internal *sip;
    const fastf_t *src[4];
    fastf_t vec[SUPERELL_NVALUES];

    if (!rt_prim_export_mine(ip, dbip, ID_SUPERELL, ID_SUPERELL))
        return RT_SUPERELL_REFUSED;
    sip = superell_record(ip);
    src[0] = sip->v;
    src[1] = sip->a;
    src[2] = sip->b;
    src[3] = sip->c;
    rt_prim_scaled(vec, src, 4, local2mm);
    vec[12] = sip->n;
    vec[13] = sip->e;
    if (version == 5) {
        rt_prim_v5_put_doubles(ep, vec, SUPERELL_NVALUES, "superell external");
    } else {
        /* the exponents go to the log, not to the host's standard output */
        ku_log("SUPERELL: %g %g\n", sip->n, sip->e);
        rt_prim_v4_put_solid(ep, RT_SUPERELL_V4_CODE, vec, SUPERELL_NVALUES, "superell external");
    }
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(superell, superell_export)

void rt_superell_ifree(struct rt_db_internal *ip)
{
    rt_prim_ifree(ip, "superell ifree");
}

int rt_superell_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                         double mm2local)
{
    const struct rt_superell_internal *sip = superell_record(ip);

    ku_vls_strcat(str, "superellipsoid (SUPERELL)\n"); /* fixed text */
    rt_prim_pr_point(str, "V", sip->v, mm2local);
    rt_prim_pr_vector(str, "A", sip->a, mm2local);
    rt_prim_pr_vector(str, "B", sip->b, mm2local);
    rt_prim_pr_vector(str, "C", sip->c, mm2local);
    ku_vls_printf(str, "\t<n, e> (%g, %g)\n", rt_prim_snap(sip->n), rt_prim_snap(sip->e));
    if (verbose) {
        rt_prim_pr_direction(str, "A", sip->a);
        rt_prim_pr_direction(str, "B", sip->b);
        rt_prim_pr_direction(str, "C", sip->c);
    }
    return RT_PRIM_OK;
}

int rt_superell_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_superell_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                     const struct kn_tol *tol)
{
    const struct rt_superell_internal *sip = superell_record(ip);
    /* exponents of at least 1 keep the surface inside the ellipsoid; any
     * smaller bulges it out towards the box of the three axes */
    int inside = sip->n >= 1.0 && sip->e >= 1.0;
    int k;

    for (k = 0; k < 3; k++) {
        double h = inside
                       ? sqrt(sip->a[k] * sip->a[k] + sip->b[k] * sip->b[k] + sip->c[k] * sip->c[k])
                       : fabs(sip->a[k]) + fabs(sip->b[k]) + fabs(sip->c[k]);
        (*min)[k] = sip->v[k] - h;
        (*max)[k] = sip->v[k] + h;
    }
    return RT_PRIM_OK;
}

/* Gamma(x + 1) Gamma(x/2 + 1) / Gamma(3x/2 + 1) and 4 Gamma(x/2 + 1)^2 /
 * Gamma(x + 1) through log-gamma: finite at x = 0 and for large x. */
static double superell_beta_ns(double n)
{
    int s;
    return exp(lgamma_r(n + 1.0, &s) + lgamma_r(0.5 * n + 1.0, &s) - lgamma_r(1.5 * n + 1.0, &s));
}

static double superell_beta_ew(double e)
{
    int s;
    return 4.0 * exp(2.0 * lgamma_r(0.5 * e + 1.0, &s) - lgamma_r(e + 1.0, &s));
}

void rt_superell_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_superell_internal *sip;

    if (!vol || !ip)
        return;
    sip = superell_record(ip);
    if (!(sip->n >= 0.0) || !(sip->e >= 0.0)) {
        ku_log("rt_superell_volume(): exponents <%g, %g> must not be negative\n", sip->n, sip->e);
        return;
    }
    *vol = 2.0 * KN_MAGNITUDE(sip->a) * KN_MAGNITUDE(sip->b) * KN_MAGNITUDE(sip->c) *
           superell_beta_ns(sip->n) * superell_beta_ew(sip->e);
}

/* sign(t) |t|^p, with the sign of 0 taken as 0. */
static double superell_spow(double t, double p)
{
    if (t == 0.0)
        return 0.0;
    return t > 0.0 ? pow(t, p) : -pow(-t, p);
}

void superell_surface_point(vect_t out, double lon, double lat, const vect_t lengths,
                            const struct rt_superell_internal *sip)
{
    double cl = superell_spow(cos(lat), sip->n);

    out[0] = lengths[0] * cl * superell_spow(cos(lon), sip->e);
    out[1] = lengths[1] * cl * superell_spow(sin(lon), sip->e);
    out[2] = lengths[2] * superell_spow(sin(lat), sip->n);
}

double superell_surf_area_general(const struct rt_superell_internal *sip, const vect_t lengths,
                                  double s)
{
    /* the point factors separate by latitude and longitude: tabulate them
     * once, then every grid point is three products */
    int nlat = (int)ceil(M_PI / s), nlon = 2 * nlat, i, j;
    double *clat = (double *)ku_malloc(sizeof(double) * 2 * (nlat + 1), "superell lat");
    double *slat = clat + nlat + 1;
    double area = 0.0, plon[2] = { 0, 0 };

    for (i = 0; i <= nlat; i++) {
        double lat = -M_PI_2 + M_PI * i / nlat;
        clat[i] = superell_spow(cos(lat), sip->n);
        slat[i] = lengths[2] * superell_spow(sin(lat), sip->n);
    }
    for (j = 0; j <= nlon; j++) {
        double lon = -M_PI + 2.0 * M_PI * j / nlon;
        double cx = lengths[0] * superell_spow(cos(lon), sip->e);
        double cy = lengths[1] * superell_spow(sin(lon), sip->e);
        if (j > 0) {
            for (i = 0; i < nlat; i++) {
                /* corners p00 (prev lon, i), p01 (prev, i+1), p10, p11 */
                vect_t d1, d2, x;
                d1[0] = cx * clat[i + 1] - plon[0] * clat[i];
                d1[1] = cy * clat[i + 1] - plon[1] * clat[i];
                d1[2] = slat[i + 1] - slat[i];
                d2[0] = cx * clat[i] - plon[0] * clat[i + 1];
                d2[1] = cy * clat[i] - plon[1] * clat[i + 1];
                d2[2] = slat[i] - slat[i + 1];
                KN_VCROSS(x, d1, d2);
                area += 0.5 * KN_MAGNITUDE(x);
            }
        }
        plon[0] = cx;
        plon[1] = cy;
    }
    ku_free(clat, "superell lat");
    return area;
}

void rt_superell_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_superell_internal *sip = superell_record(ip);
    vect_t len;
    double s = SUPERELL_AREA_FIRST_STEP, prev, cur;
    int h;

    KN_VSET(len, KN_MAGNITUDE(sip->a), KN_MAGNITUDE(sip->b), KN_MAGNITUDE(sip->c));
    if (sip->e > -5e-4 && sip->e < 5e-4 && sip->n > -5e-4 && sip->n < 5e-4) {
        *area = 8.0 * (len[0] * len[1] + len[1] * len[2] + len[2] * len[0]);
        return;
    }
    cur = superell_surf_area_general(sip, len, s);
    for (h = 0;; h++) {
        prev = cur;
        if (h == SUPERELL_AREA_MAX_HALVINGS) {
            ku_log("rt_superell_surf_area(): stopped after %d halvings of the grid\n", h);
            break;
        }
        s *= 0.5;
        cur = superell_surf_area_general(sip, len, s);
        if (fabs(cur - prev) < SUPERELL_AREA_REL_STOP * fabs(cur))
            break;
    }
    *area = cur;
}
