/*
 * tgc.cpp: the storage slots of the truncated general cone and the right
 * elliptical cylinder (version 5 and version 4 bodies), describe, params,
 * bbox, volume, surface area and centroid.  The ray slots are in
 * tgc_ray.cpp and rec/rec_ray.cpp.
 *
 * Invariant: both rows share one record, rt_tgc_internal; an import stamps
 * the TGC row and the version 5 object reader re-stamps the stored type.
 * Stored bytes are outside input: a body of the wrong size or kind is a
 * negative result with a message, never a fatal error.
 */
#include "virer/primitives/tgc.h"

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

/* V, H, A, B, C and D one after another: the stored form of both versions. */
#define TGC_NFLOATS (RT_TGC_V5_BYTES / 8)

const struct ku_structparse rt_tgc_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_tgc_internal, v), NULL, NULL, NULL },
    { "%f", 3, "H", offsetof(struct rt_tgc_internal, h), NULL, NULL, NULL },
    { "%f", 3, "A", offsetof(struct rt_tgc_internal, a), NULL, NULL, NULL },
    { "%f", 3, "B", offsetof(struct rt_tgc_internal, b), NULL, NULL, NULL },
    { "%f", 3, "C", offsetof(struct rt_tgc_internal, c), NULL, NULL, NULL },
    { "%f", 3, "D", offsetof(struct rt_tgc_internal, d), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* vec holds V, H, A, B, C, D; place them through mat (NULL: as read) in a
 * new record on ip, stamped as a cone whatever was stored. */
static void tgc_place(struct rt_db_internal *ip, const fastf_t vec[TGC_NFLOATS], const fastf_t *mat)
{
    struct rt_tgc_internal *tip = (struct rt_tgc_internal *)rt_prim_new_internal(ip, ID_TGC);
    fastf_t *const dst[6] = { tip->v, tip->h, tip->a, tip->b, tip->c, tip->d };

    rt_prim_place(dst, vec, 6, 1, mat);
}

int rt_tgc_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[TGC_NFLOATS];

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (rt_prim_v5_get_doubles(vec, ep, TGC_NFLOATS, "rt_tgc_import5") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    tgc_place(ip, vec, mat);
    return RT_PRIM_OK;
}

int rt_tgc_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[TGC_NFLOATS];

    if (rt_prim_v4_get_points(vec, ep, 6, dbip, "rt_tgc_import4") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    RT_CK_DB_INTERNAL(ip);
    tgc_place(ip, vec, mat);
    return RT_PRIM_OK;
}

/* The record of ip, checked. */
static const struct rt_tgc_internal *tgc_record(const struct rt_db_internal *ip)
{
    const struct rt_tgc_internal *tip;

    RT_CK_DB_INTERNAL(ip);
    tip = (const struct rt_tgc_internal *)ip->idb_ptr;
    RT_CK_TGC(tip);
    return tip;
}

/* ip as a version 5 body or a version 4 record in ep, lengths scaled by
 * local2mm; RT_TGC_NOT_MINE leaves ep untouched. */
static int tgc_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    const struct rt_tgc_internal *tip;
    fastf_t vec[TGC_NFLOATS];

    if (!rt_prim_export_mine(ip, dbip, ID_TGC, ID_REC))
        return RT_TGC_NOT_MINE;
    tip = tgc_record(ip);
    {
        const fastf_t *const src[6] = { tip->v, tip->h, tip->a, tip->b, tip->c, tip->d };
        rt_prim_scaled(vec, src, 6, local2mm);
    }
    rt_prim_put_values(ep, version, RT_TGC_V4_CODE, vec, TGC_NFLOATS, "tgc external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(tgc, tgc_export)

void rt_tgc_ifree(struct rt_db_internal *ip)
{
    rt_prim_ifree(ip, "tgc ifree");
}

int rt_tgc_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_tgc_internal *tip = tgc_record(ip);
    point_t top;
    vect_t axb;
    double ang[5];

    ku_vls_strcat(str, "truncated general cone (TGC)\n"); /* fixed text */
    if (!verbose)
        return RT_PRIM_OK;
    rt_prim_pr_point(str, "V", tip->v, mm2local);
    KN_VADD2(top, tip->v, tip->h);
    rt_prim_pr_point(str, "Top", top, mm2local);
    rt_prim_pr_vector(str, "H", tip->h, mm2local);
    if (KN_MAGNITUDE(tip->h) < KN_UNIT_LEN_MIN)
        ku_vls_strcat(str, "H vector is zero!\n"); /* fixed text */
    else
        rt_prim_pr_direction(str, "H", tip->h);
    rt_prim_pr_vector(str, "A", tip->a, mm2local);
    rt_prim_pr_vector(str, "B", tip->b, mm2local);
    rt_prim_pr_vector(str, "C", tip->c, mm2local);
    rt_prim_pr_vector(str, "D", tip->d, mm2local);
    KN_VCROSS(axb, tip->a, tip->b);
    kn_vec_unitize(axb);
    rt_find_fallback_angle(ang, axb);
    rt_pr_fallback_angle(str, "\tAxB", ang);
    return RT_PRIM_OK;
}

int rt_tgc_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_tgc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_tgc_internal *tip = tgc_record(ip);
    point_t top, p;
    int i, sa, sb;

    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    KN_VADD2(top, tip->v, tip->h);
    for (i = 0; i < 8; i++) {
        const fastf_t *centre = i < 4 ? tip->v : top;
        const fastf_t *u = i < 4 ? tip->a : tip->c;
        const fastf_t *w = i < 4 ? tip->b : tip->d;
        sa = (i & 1) ? -1 : 1;
        sb = (i & 2) ? -1 : 1;
        KN_VJOIN2(p, centre, sa, u, sb, w);
        KN_VMINMAX(*min, *max, p);
    }
    return RT_PRIM_OK;
}

/* The lengths the measures work from.  h is the height: H's part along
 * the normal of the base, which is H's length only for a right solid;
 * slanted says H leans off that normal. */
struct tgc_lengths {
    double a, b, c, d, h;
    int slanted;
};

static struct tgc_lengths tgc_lengths_of(const struct rt_tgc_internal *tip)
{
    struct tgc_lengths l;
    vect_t n;
    double hl = KN_MAGNITUDE(tip->h), nl;

    l.a = KN_MAGNITUDE(tip->a);
    l.b = KN_MAGNITUDE(tip->b);
    l.c = KN_MAGNITUDE(tip->c);
    l.d = KN_MAGNITUDE(tip->d);
    KN_VCROSS(n, tip->a, tip->b);
    nl = KN_MAGNITUDE(n);
    l.h = hl;
    l.slanted = 0;
    if (nl > 0.0 && hl > 0.0) {
        l.h = fabs(KN_VDOT(tip->h, n)) / nl;
        l.slanted = hl - l.h > 1e-12 * hl;
        if (!l.slanted)
            l.h = hl;
    }
    return l;
}

/* Circular ends: |A| = |B| and |C| = |D|. */
static int tgc_circular(const struct tgc_lengths *l)
{
    return KN_ZERO(l->a - l->b) && KN_ZERO(l->c - l->d);
}

/* An elliptical cylinder: |A| = |C| and |B| = |D|. */
static int tgc_cylinder(const struct tgc_lengths *l)
{
    return KN_ZERO(l->a - l->c) && KN_ZERO(l->b - l->d);
}

void rt_tgc_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    struct tgc_lengths l = tgc_lengths_of(tgc_record(ip));

    if (tgc_circular(&l)) {
        if (KN_ZERO(l.a - l.c))
            *vol = M_PI * l.h * l.a * l.b;
        else
            *vol = M_PI * l.h * (l.a * l.a + l.a * l.c + l.c * l.c) / 3.0;
    } else if (tgc_cylinder(&l)) {
        *vol = M_PI * l.h * l.a * l.b;
    } else {
        /* the slices' areas pi (a + t (c - a)) (b + t (d - b)) integrated
         * over the height; sqrt(a b c d) stands in for (a d + b c) / 2
         * only when the two ends are similar */
        *vol = M_PI * l.h * (2.0 * l.a * l.b + l.a * l.d + l.b * l.c + 2.0 * l.c * l.d) / 6.0;
    }
}

void rt_tgc_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    struct tgc_lengths l = tgc_lengths_of(tgc_record(ip));

    /* the slant heights and perimeters below hold for right solids only */
    if (!l.slanted && tgc_circular(&l)) {
        if (KN_ZERO(l.a - l.c))
            *area = 2.0 * M_PI * l.a * (l.h + l.a);
        else
            *area = M_PI * (sqrt((l.a - l.c) * (l.a - l.c) + l.h * l.h) * (l.a + l.c) + l.a * l.a +
                            l.c * l.c);
    } else if (!l.slanted && tgc_cylinder(&l)) {
        /* the perimeter by the second of the two classic approximations */
        double q = (l.a - l.b) / (l.a + l.b), L = q * q;
        double perim = M_PI * (l.a + l.b) * (1.0 + 3.0 * L / (10.0 + sqrt(4.0 - 3.0 * L)));
        *area = perim * l.h + 2.0 * M_PI * l.a * l.b;
    } else {
        ku_log("rt_tgc_surf_area(): cannot find surface area\n"); /* fixed text */
    }
}

void rt_tgc_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_tgc_internal *tip = tgc_record(ip);
    struct tgc_lengths l = tgc_lengths_of(tip);
    double k;

    if (tgc_circular(&l)) {
        if (KN_ZERO(l.a - l.c))
            k = 0.5;
        else
            k = (l.a * l.a + 2.0 * l.a * l.c + 3.0 * l.c * l.c) /
                (4.0 * (l.a * l.a + l.a * l.c + l.c * l.c));
    } else if (tgc_cylinder(&l)) {
        k = 0.5;
    } else {
        ku_log("rt_tgc_centroid(): cannot find centroid\n"); /* fixed text */
        return;
    }
    KN_VJOIN1(*cent, tip->v, k, tip->h);
}
