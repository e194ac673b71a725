/*
 * part.cpp: the particle's storage slots (version 5 bodies and its own
 * version 4 'p' record of big-endian doubles), describe, params, bbox and
 * the measures of the hull of its two end spheres.
 *
 * Invariant: stored bytes are outside input: a body of the wrong size or
 * holding a non-finite number is a negative result with a message, never
 * a fatal error, and a refused import leaves nothing on ip.  The measures
 * describe the same solid the ray slots trace.
 */
#include "virer/primitives/part.h"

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
#include "virer/primitives/common/prim.h"

/* V, H, r_v, r_h one after another: the stored form of both versions. */
#define PART_NVALUES (RT_PART_V5_BYTES / 8)
/* The version 4 record: 'p', then the doubles at these offsets. */
#define PART_V4_ID      'p'
#define PART_V4_V_AT    18
#define PART_V4_H_AT    42
#define PART_V4_VRAD_AT 66
#define PART_V4_HRAD_AT 74
#define PART_V4_END     82

const struct ku_structparse rt_part_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_part_internal, part_V), NULL, NULL, NULL },
    { "%f", 3, "H", offsetof(struct rt_part_internal, part_H), NULL, NULL, NULL },
    { "%f", 1, "r_v", offsetof(struct rt_part_internal, part_vrad), NULL, NULL, NULL },
    { "%f", 1, "r_h", offsetof(struct rt_part_internal, part_hrad), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};


/* The type the radii and H make, with the radii and H evened out. */
static void part_set_type(struct rt_part_internal *pip)
{
    double maxrad = fmax(pip->part_vrad, pip->part_hrad);
    double minrad = fmin(pip->part_vrad, pip->part_hrad);

    if (KN_MAGSQ(pip->part_H) * 1000000.0 < maxrad * maxrad) {
        pip->part_type = PART_TYPE_SPHERE;
        pip->part_vrad = pip->part_hrad = maxrad;
        KN_VSETALL(pip->part_H, 0.0);
    } else if ((maxrad - minrad) / maxrad < 0.001) {
        pip->part_type = PART_TYPE_CYLINDER;
        pip->part_vrad = pip->part_hrad = maxrad;
    } else {
        pip->part_type = PART_TYPE_CONE;
    }
}

/* The radii checks of the import: RT_PRIM_OK or a negative result with
 * its message. */
static int part_check_radii(double vrad, double hrad)
{
    /* fixed texts, to the end of the function */
    if (vrad < 0) {
        ku_log("unable to import particle, negative v radius\n");
        return RT_PART_NEG_VRAD;
    }
    if (hrad < 0) {
        ku_log("unable to import particle, negative h radius\n");
        return RT_PART_NEG_HRAD;
    }
    if (fmax(vrad, hrad) <= 0) {
        ku_log("unable to import particle, negative radius\n");
        return RT_PART_NO_RADIUS;
    }
    return RT_PRIM_OK;
}

/* vec holds V, H, r_v, r_h as stored: placed through mat (NULL: as read),
 * checked, typed and hung on ip; RT_PRIM_OK or a negative result with
 * nothing on ip. */
static int part_place(struct rt_db_internal *ip, const fastf_t vec[PART_NVALUES],
                      const fastf_t *mat, const char *who)
{
    struct rt_part_internal rec, *pip;
    int ret;

    if (!mat)
        mat = kn_mat_identity;
    memset(&rec, 0, sizeof(rec));
    KN_MAT4X3PNT(rec.part_V, mat, &vec[0]);
    KN_MAT4X3VEC(rec.part_H, mat, &vec[3]);
    rec.part_vrad = vec[6] / mat[15];
    rec.part_hrad = vec[7] / mat[15];
    if (!rt_prim_finite(vec, PART_NVALUES, NULL) || !rt_prim_finite(rec.part_V, 3, NULL) ||
        !rt_prim_finite(rec.part_H, 3, NULL) || !isfinite(rec.part_vrad) ||
        !isfinite(rec.part_hrad)) {
        ku_log("%s: particle with a number that is not finite\n", who);
        return RT_PART_BAD_BODY;
    }
    ret = part_check_radii(rec.part_vrad, rec.part_hrad);
    if (ret != RT_PRIM_OK)
        return ret;
    part_set_type(&rec);
    pip = (struct rt_part_internal *)rt_prim_new_internal(ip, ID_PARTICLE);
    rec.magic = pip->magic;
    *pip = rec;
    return RT_PRIM_OK;
}

int rt_part_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[PART_NVALUES];

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (rt_prim_v5_get_doubles(vec, ep, PART_NVALUES, "rt_part_import5") != RT_PRIM_OK)
        return RT_PART_BAD_BODY;
    return part_place(ip, vec, mat, "rt_part_import5");
}

int rt_part_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[PART_NVALUES];

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    KU_CK_EXTERNAL(ep);
    if (!ep->ext_buf || ep->ext_nbytes < PART_V4_END || ep->ext_buf[0] != PART_V4_ID) {
        ku_log("rt_part_import4: defective record\n"); /* fixed text */
        return RT_PART_BAD_BODY;
    }
    RT_CK_DB_INTERNAL(ip);
    /* unaligned big-endian doubles: the codec copies bytes */
    ku_cv_ntohd(&vec[0], ep->ext_buf + PART_V4_V_AT, 3);
    ku_cv_ntohd(&vec[3], ep->ext_buf + PART_V4_H_AT, 3);
    ku_cv_ntohd(&vec[6], ep->ext_buf + PART_V4_VRAD_AT, 1);
    ku_cv_ntohd(&vec[7], ep->ext_buf + PART_V4_HRAD_AT, 1);
    return part_place(ip, vec, mat, "rt_part_import4");
}

/* The record of ip, checked. */
static const struct rt_part_internal *part_record(const struct rt_db_internal *ip)
{
    const struct rt_part_internal *pip;

    RT_CK_DB_INTERNAL(ip);
    pip = (const struct rt_part_internal *)ip->idb_ptr;
    RT_CK_PART(pip);
    return pip;
}

/* ip's V, H, r_v, r_h scaled by local2mm into vec; 0 for another type. */
static int part_export_values(fastf_t vec[PART_NVALUES], const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip)
{
    const struct rt_part_internal *pip;

    if (!rt_prim_export_mine(ip, dbip, ID_PARTICLE, ID_PARTICLE))
        return 0;
    pip = part_record(ip);
    KN_VSCALE(&vec[0], pip->part_V, local2mm);
    KN_VSCALE(&vec[3], pip->part_H, local2mm);
    vec[6] = pip->part_vrad * local2mm;
    vec[7] = pip->part_hrad * local2mm;
    return 1;
}

int rt_part_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[PART_NVALUES];

    if (!part_export_values(vec, ip, local2mm, dbip))
        return RT_PART_BAD_BODY;
    rt_prim_v5_put_doubles(ep, vec, PART_NVALUES, "part external");
    return RT_PRIM_OK;
}

int rt_part_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[PART_NVALUES];

    if (!part_export_values(vec, ip, local2mm, dbip))
        return RT_PART_BAD_BODY;
    KU_CK_EXTERNAL(ep);
    ep->ext_nbytes = DB4_GRANULE;
    ep->ext_buf = (uint8_t *)ku_calloc(1, DB4_GRANULE, "part external");
    ep->ext_buf[0] = PART_V4_ID;
    ku_cv_htond(ep->ext_buf + PART_V4_V_AT, &vec[0], 3);
    ku_cv_htond(ep->ext_buf + PART_V4_H_AT, &vec[3], 3);
    ku_cv_htond(ep->ext_buf + PART_V4_VRAD_AT, &vec[6], 1);
    ku_cv_htond(ep->ext_buf + PART_V4_HRAD_AT, &vec[7], 1);
    return RT_PRIM_OK;
}

void rt_part_ifree(struct rt_db_internal *ip)
{
    rt_prim_ifree(ip, "particle ifree");
}

/* "\t<label> = <length>\n", scaled and snapped. */
static void part_pr_length(struct ku_vls *str, const char *label, double len, double mm2local)
{
    ku_vls_printf(str, "\t%s = %g\n", label, rt_prim_snap(len * mm2local));
}

/* "\t<label> (x, y, z)\n", scaled and snapped, without a magnitude. */
static void part_pr_triple(struct ku_vls *str, const char *label, const fastf_t *p, double mm2local)
{
    ku_vls_printf(str, "\t%s (%g, %g, %g)\n", label, rt_prim_snap(p[0] * mm2local),
                  rt_prim_snap(p[1] * mm2local), rt_prim_snap(p[2] * mm2local));
}

int rt_part_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local)
{
    const struct rt_part_internal *pip = part_record(ip);

    /* fixed texts, to the end of the function */
    switch (pip->part_type) {
    case PART_TYPE_SPHERE:
        ku_vls_strcat(str, "spherical particle\n");
        if (verbose) {
            part_pr_triple(str, "V", pip->part_V, mm2local);
            part_pr_length(str, "radius", pip->part_vrad, mm2local);
        }
        return RT_PRIM_OK;
    case PART_TYPE_CYLINDER:
        ku_vls_strcat(str, "cylindrical particle (lozenge)\n");
        if (verbose) {
            part_pr_triple(str, "V", pip->part_V, mm2local);
            part_pr_triple(str, "H", pip->part_H, mm2local);
            part_pr_length(str, "radius", pip->part_vrad, mm2local);
        }
        return RT_PRIM_OK;
    case PART_TYPE_CONE:
        ku_vls_strcat(str, "conical particle\n");
        if (verbose) {
            part_pr_triple(str, "V", pip->part_V, mm2local);
            part_pr_triple(str, "H", pip->part_H, mm2local);
            part_pr_length(str, "v end radius", pip->part_vrad, mm2local);
            part_pr_length(str, "h end radius", pip->part_hrad, mm2local);
        }
        return RT_PRIM_OK;
    default: ku_vls_strcat(str, "Unknown particle type\n"); return RT_PART_BAD_TYPE;
    }
}

int rt_part_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_part_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_part_internal *pip = part_record(ip);
    point_t top;
    int k;

    for (k = 0; k < 3; k++) {
        (*min)[k] = pip->part_V[k] - pip->part_vrad;
        (*max)[k] = pip->part_V[k] + pip->part_vrad;
    }
    if (pip->part_type == PART_TYPE_SPHERE)
        return RT_PRIM_OK;
    KN_VADD2(top, pip->part_V, pip->part_H);
    for (k = 0; k < 3; k++) {
        (*min)[k] = fmin((*min)[k], top[k] - pip->part_hrad);
        (*max)[k] = fmax((*max)[k], top[k] + pip->part_hrad);
    }
    return RT_PRIM_OK;
}

int rt_part_hull_is_ball(const struct rt_part_internal *pip, point_t center, double *radius)
{
    double h;

    RT_CK_PART(pip);
    if (pip->part_type == PART_TYPE_SPHERE) {
        KN_VMOVE(center, pip->part_V);
        *radius = pip->part_vrad;
        return 1;
    }
    h = KN_MAGNITUDE(pip->part_H);
    if (fabs(pip->part_vrad - pip->part_hrad) < h)
        return 0;
    if (pip->part_vrad >= pip->part_hrad) {
        KN_VMOVE(center, pip->part_V);
        *radius = pip->part_vrad;
    } else {
        KN_VADD2(center, pip->part_V, pip->part_H);
        *radius = pip->part_hrad;
    }
    return 1;
}

/*
 * The hull of two spheres that neither encloses: the V sphere's cap below
 * its tangent circle, the frustum between the tangent circles and the H
 * sphere's cap above its own.  With a = r_v, b = r_h, h = |H|,
 * s = (a - b) / h the sine of the body's half angle and c2 = 1 - s^2, the
 * caps have heights a(1 + s) and b(1 - s), the tangent circles lie at
 * a s and h + b s along H with radii a c and b c.
 */
struct part_hull {
    double vol[3]; /* V cap, frustum, H cap */
    double zc[3];  /* their centroids along H from V */
    double area;
};

/* Volume of a cap of height k of a ball of radius r; its centroid's
 * distance from the centre in *zc. */
static double part_cap(double r, double k, double *zc)
{
    double d = 2.0 * r - k;

    *zc = 0.0;
    if (!(r > 0.0)) /* the zero radius end of a cone: no cap */
        return 0.0;
    *zc = 3.0 * d * d / (4.0 * (3.0 * r - k));
    return M_PI * k * k * (3.0 * r - k) / 3.0;
}

static void part_hull_pieces(const struct rt_part_internal *pip, struct part_hull *hp)
{
    double a = pip->part_vrad, b = pip->part_hrad, h = KN_MAGNITUDE(pip->part_H);
    double s = (a - b) / h, c2 = 1.0 - s * s;
    double z0 = a * s, z1 = h + b * s, len = z1 - z0;
    double r0 = a * a * c2, r1 = b * b * c2, rr = sqrt(r0 * r1); /* squared radii */
    double zc;

    hp->vol[0] = part_cap(a, a * (1.0 + s), &zc);
    hp->zc[0] = -zc;
    hp->vol[2] = part_cap(b, b * (1.0 - s), &zc);
    hp->zc[2] = h + zc;
    hp->vol[1] = M_PI * len * (r0 + rr + r1) / 3.0;
    hp->zc[1] = z0 + len * (r0 + 2.0 * rr + 3.0 * r1) / (4.0 * (r0 + rr + r1));
    hp->area =
        2.0 * M_PI * a * a * (1.0 + s) + 2.0 * M_PI * b * b * (1.0 - s) + M_PI * (a + b) * h * c2;
}

/* 1 when the particle of ip is a ball of radius *r, else 0 with its hull
 * pieces in hull. */
static int part_measured(const struct rt_db_internal *ip, struct part_hull *hull, double *r)
{
    const struct rt_part_internal *pip = part_record(ip);
    point_t c;

    if (rt_part_hull_is_ball(pip, c, r))
        return 1;
    part_hull_pieces(pip, hull);
    return 0;
}

void rt_part_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    struct part_hull hull;
    double r;

    if (part_measured(ip, &hull, &r))
        *vol = 4.0 * M_PI * r * r * r / 3.0;
    else
        *vol = hull.vol[0] + hull.vol[1] + hull.vol[2];
}

void rt_part_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    struct part_hull hull;
    double r;

    *area = part_measured(ip, &hull, &r) ? 4.0 * M_PI * r * r : hull.area;
}

void rt_part_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_part_internal *pip = part_record(ip);
    struct part_hull hull;
    double r, sum, moment;
    vect_t u;
    int i;

    if (rt_part_hull_is_ball(pip, *cent, &r))
        return;
    part_hull_pieces(pip, &hull);
    sum = moment = 0.0;
    for (i = 0; i < 3; i++) {
        sum += hull.vol[i];
        moment += hull.vol[i] * hull.zc[i];
    }
    KN_VMOVE(u, pip->part_H);
    kn_vec_unitize(u);
    KN_VJOIN1(*cent, pip->part_V, moment / sum, u);
}
