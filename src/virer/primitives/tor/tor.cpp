/*
 * tor.cpp: the torus storage slots (version 5 and version 4 bodies),
 * describe, params, bbox, volume, surface area and centroid.  The ray slot
 * group is in tor_ray.cpp; what other shapes do alike comes from
 * primitives/common/.
 *
 * Invariant: an import leaves on ip either a record with h unit (or zero,
 * as stored) and a, b perpendicular to it, or no record at all.  Stored bytes are
 * outside input: a body of the wrong size or kind, or vectors that come
 * out zero, are a negative result with a message, never a fatal error.
 * A version 4 record read back from this writer's floats is written
 * again: r_h never comes out above r_a by rounding alone.
 */
#include "virer/primitives/tor.h"

#include <float.h>
#include <math.h>
#include <stddef.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

/* V, H, r_a, r_h: the version 5 body. */
#define TOR_V5_NDOUBLES (RT_TOR_V5_BYTES / 8)
/* V, H, A, B: the float triples a version 4 record is read from. */
#define TOR_V4_READ_TRIPLES 4
/* V and the seven vectors a version 4 record stores. */
#define TOR_V4_NFLOATS 24
/* How far |H| may exceed |A| by the rounding of their single-precision
 * components alone (each moves a length by at most 2^-24 of it, so a
 * horn torus, r2 = r1, comes back with r2 up to about 2^-23 above r1),
 * relative to |A|, with a factor two to spare. */
#define TOR_V4_ROUNDING 2.384185791015625e-7 /* 2^-22 */

const struct ku_structparse rt_tor_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_tor_internal, v), NULL, NULL, NULL },
    { "%f", 3, "H", offsetof(struct rt_tor_internal, h), NULL, NULL, NULL },
    { "%f", 1, "r_a", offsetof(struct rt_tor_internal, r_a), NULL, NULL, NULL },
    { "%f", 1, "r_h", offsetof(struct rt_tor_internal, r_h), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* The record of ip, checked. */
static const struct rt_tor_internal *tor_record(const struct rt_db_internal *ip)
{
    const struct rt_tor_internal *tip;

    RT_CK_DB_INTERNAL(ip);
    tip = (const struct rt_tor_internal *)ip->idb_ptr;
    RT_CK_TOR(tip);
    return tip;
}

/* Drop the record a failed import made: ip is left without one. */
static void tor_drop_record(struct rt_db_internal *ip)
{
    ku_free(ip->idb_ptr, "rt_tor_internal");
    ip->idb_ptr = NULL;
    ip->idb_meth = NULL;
    ip->idb_major_type = -1;
    ip->idb_type = -1;
}

/* a = a unit vector perpendicular to h times r_a, b = h x unit a times
 * r_b: the in-plane pair a version 5 body does not store. */
static void tor_rebuild_plane(struct rt_tor_internal *tip)
{
    vect_t ua;

    kn_vec_ortho(ua, tip->h);
    KN_VSCALE(tip->a, ua, tip->r_a);
    KN_VCROSS(tip->b, tip->h, ua);
    KN_VSCALE(tip->b, tip->b, tip->r_b);
}

int rt_tor_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[TOR_V5_NDOUBLES];
    struct rt_tor_internal *tip;

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (rt_prim_v5_get_doubles(vec, ep, TOR_V5_NDOUBLES, "rt_tor_import5") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    if (!mat)
        mat = kn_mat_identity;
    if (kn_mat_is_non_uniform(mat))
        ku_log("------------------ WARNING ----------------\n" /* fixed text */
               "Non-uniform matrix transform on torus.  Ignored\n");
    tip = (struct rt_tor_internal *)rt_prim_new_internal(ip, ID_TOR);
    KN_MAT4X3PNT(tip->v, mat, &vec[0]);
    KN_MAT4X3VEC(tip->h, mat, &vec[3]);
    kn_vec_unitize(tip->h);
    tip->r_a = tip->r_b = vec[6] / mat[15];
    tip->r_h = vec[7] / mat[15];
    /* a zero axis is kept as read (a, b come out zero); preparation
     * refuses such a record */
    tor_rebuild_plane(tip);
    return RT_PRIM_OK;
}

int rt_tor_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    const struct rt_tor_internal *tip;
    fastf_t vec[TOR_V5_NDOUBLES];

    if (!rt_prim_export_mine(ip, dbip, ID_TOR, ID_TOR))
        return RT_TOR_NOT_MINE;
    tip = tor_record(ip);
    KU_CK_EXTERNAL(ep);
    KN_VSCALE(&vec[0], tip->v, local2mm);
    KN_VMOVE(&vec[3], tip->h);
    vec[6] = tip->r_a * local2mm;
    vec[7] = tip->r_h * local2mm;
    rt_prim_v5_put_doubles(ep, vec, TOR_V5_NDOUBLES, "tor external");
    return RT_PRIM_OK;
}

int rt_tor_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[3 * TOR_V4_READ_TRIPLES];
    struct rt_tor_internal *tip;
    vect_t axb;

    if (rt_prim_v4_get_points(vec, ep, TOR_V4_READ_TRIPLES, dbip, "rt_tor_import4") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    RT_CK_DB_INTERNAL(ip);
    tip = (struct rt_tor_internal *)rt_prim_new_internal(ip, ID_TOR);
    {
        fastf_t *const dst[4] = { tip->v, tip->h, tip->a, tip->b };
        rt_prim_place(dst, vec, 4, 1, mat);
    }
    tip->r_a = KN_MAGNITUDE(tip->a);
    tip->r_b = KN_MAGNITUDE(tip->b);
    tip->r_h = KN_MAGNITUDE(tip->h);
    /* !(x > tiny) also refuses lengths that came out NaN */
    if (!(tip->r_a > KN_NEAR_ZERO) || !(tip->r_b > KN_NEAR_ZERO) || !(tip->r_h > KN_NEAR_ZERO)) {
        ku_log("rt_tor_import4:  zero length A, B, or H vector\n"); /* fixed text */
        tor_drop_record(ip);
        return RT_TOR_INVALID;
    }
    /* Floats below the normal range keep too few bits to give the axis a
     * direction; such a record would come back different at every rewrite. */
    if (tip->r_a < FLT_MIN || tip->r_b < FLT_MIN || tip->r_h < FLT_MIN) {
        ku_log("rt_tor_import4: A, B, or H vector too short for single precision\n");
        tor_drop_record(ip);
        return RT_TOR_INVALID;
    }
    KN_VSCALE(tip->h, tip->h, 1.0 / tip->r_h);
    /* A horn torus comes back from its floats with r2 a step above r1: it
     * is read as the horn torus it was, or neither preparation nor a
     * writer would take it. */
    if (tip->r_h > tip->r_a && tip->r_h - tip->r_a <= tip->r_a * TOR_V4_ROUNDING)
        tip->r_h = tip->r_a;
    KN_VCROSS(axb, tip->a, tip->b);
    if (KN_VDOT(tip->h, axb) < 0)
        KN_VREVERSE(tip->h, tip->h);
    return RT_PRIM_OK;
}

/* The eight float triples of a version 4 record of tip, lengths scaled by
 * local2mm, into vec; RT_TOR_INVALID with a message when the radii or the
 * axis cannot make a torus. */
static int tor_v4_vectors(fastf_t vec[TOR_V4_NFLOATS], const struct rt_tor_internal *tip,
                          double local2mm)
{
    double r1 = tip->r_a, r2 = tip->r_h, hmag = KN_MAGNITUDE(tip->h);
    vect_t n, ua, ub;

    if (r2 <= 0) {
        ku_log("rt_tor_export4:  illegal r2=%.12e <= 0\n", r2); /* fixed text */
        return RT_TOR_INVALID;
    }
    if (r2 > r1) {
        ku_log("rt_tor_export4:  illegal r2=%.12e > r1=%.12e\n", r2, r1); /* fixed text */
        return RT_TOR_INVALID;
    }
    if (hmag <= 1e-39) {
        ku_log("rt_tor_export4: normal magnitude is zero!\n"); /* fixed text */
        return RT_TOR_INVALID;
    }
    r1 *= local2mm;
    r2 *= local2mm;
    /* r1 - r2 may be zero (a horn torus); the other lengths have to stay
     * in the normal float range to be read back as written */
    if (!(r2 >= FLT_MIN) || !(r1 + r2 <= FLT_MAX)) {
        ku_log("rt_tor_export4: radii r1=%.12e r2=%.12e out of single precision range\n", r1, r2);
        return RT_TOR_INVALID;
    }
    KN_VSCALE(n, tip->h, 1.0 / hmag);
    kn_vec_ortho(ua, n);
    KN_VCROSS(ub, n, ua);
    kn_vec_unitize(ub);
    KN_VSCALE(&vec[0], tip->v, local2mm);
    KN_VSCALE(&vec[3], n, r2);
    KN_VSCALE(&vec[6], ua, r1);
    KN_VSCALE(&vec[9], ub, r1);
    KN_VSCALE(&vec[12], ua, r1 - r2);
    KN_VSCALE(&vec[15], ub, r1 - r2);
    KN_VSCALE(&vec[18], ua, r1 + r2);
    KN_VSCALE(&vec[21], ub, r1 + r2);
    return RT_PRIM_OK;
}

int rt_tor_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    const struct rt_tor_internal *tip;
    fastf_t vec[TOR_V4_NFLOATS];

    if (!rt_prim_export_mine(ip, dbip, ID_TOR, ID_TOR))
        return RT_TOR_NOT_MINE;
    tip = tor_record(ip);
    KU_CK_EXTERNAL(ep);
    /* checked before the buffer exists, so a refusal leaves ep untouched */
    if (tor_v4_vectors(vec, tip, local2mm) != RT_PRIM_OK)
        return RT_TOR_INVALID;
    rt_prim_v4_put_solid(ep, RT_TOR_V4_CODE, vec, TOR_V4_NFLOATS, "tor external");
    return RT_PRIM_OK;
}

void rt_tor_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    RT_CK_TOR((const struct rt_tor_internal *)ip->idb_ptr);
    rt_prim_ifree(ip, "tor ifree");
}

/* "\t<label>=(x, y, z)\n" with each component snapped. */
static void tor_pr_triple(struct ku_vls *str, const char *fmt, const fastf_t *p, double scale)
{
    ku_vls_printf(str, fmt, rt_prim_snap(p[0] * scale), rt_prim_snap(p[1] * scale),
                  rt_prim_snap(p[2] * scale));
}

int rt_tor_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_tor_internal *tip = tor_record(ip);
    vect_t ua, ub;

    ku_vls_strcat(str, "torus (TOR)\n");                           /* fixed text */
    ku_vls_printf(str, "\tV (%g, %g, %g), r1=%g (A), r2=%g (H)\n", /* fixed text */
                  rt_prim_snap(tip->v[0] * mm2local), rt_prim_snap(tip->v[1] * mm2local),
                  rt_prim_snap(tip->v[2] * mm2local), rt_prim_snap(tip->r_a * mm2local),
                  rt_prim_snap(tip->r_h * mm2local));
    /* directions carry no length, so the units factor does not apply */
    tor_pr_triple(str, "\tN=(%g, %g, %g)\n", tip->h, 1.0); /* fixed text */
    if (!verbose)
        return RT_PRIM_OK;
    KN_VSCALE(ua, tip->a, 1.0 / tip->r_a);
    KN_VSCALE(ub, tip->b, 1.0 / tip->r_b);
    tor_pr_triple(str, "\tA=(%g, %g, %g)\n", ua, 1.0);                /* fixed text */
    tor_pr_triple(str, "\tB=(%g, %g, %g)\n", ub, 1.0);                /* fixed text */
    tor_pr_triple(str, "\tvector to inner edge = (%g, %g, %g)\n", ua, /* fixed text */
                  (tip->r_a - tip->r_h) * mm2local);
    tor_pr_triple(str, "\tvector to outer edge = (%g, %g, %g)\n", ua, /* fixed text */
                  (tip->r_a + tip->r_h) * mm2local);
    return RT_PRIM_OK;
}

int rt_tor_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_tor_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_tor_internal *tip = tor_record(ip);
    const fastf_t *h = tip->h;
    double across[3];
    int k;

    /* |h x e| for the three axes e */
    across[0] = sqrt(h[1] * h[1] + h[2] * h[2]);
    across[1] = sqrt(h[0] * h[0] + h[2] * h[2]);
    across[2] = sqrt(h[0] * h[0] + h[1] * h[1]);
    for (k = 0; k < 3; k++) {
        double d = fabs(tip->r_a * across[k] + tip->r_h);
        (*min)[k] = tip->v[k] - d;
        (*max)[k] = tip->v[k] + d;
    }
    return RT_PRIM_OK;
}

void rt_tor_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_tor_internal *tip = tor_record(ip);

    *vol = 19.739208802178716 * tip->r_a * tip->r_h * tip->r_h; /* 2 pi^2 */
}

void rt_tor_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_tor_internal *tip = tor_record(ip);

    *area = 39.47841760435743 * tip->r_a * tip->r_h; /* 4 pi^2 */
}

void rt_tor_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_tor_internal *tip = tor_record(ip);

    KN_VMOVE(*cent, tip->v);
}
