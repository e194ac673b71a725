/*
 * rpc.cpp: the right parabolic cylinder's storage slots (version 5 and
 * version 4 bodies), validity, describe, params, bbox and its measures.
 * The ray slots are in rpc_ray.cpp, the wireframes and the tessellation in
 * rpc_plot.cpp; what it shares with the hyperbolic twin lives in
 * primitives/common/conic_cyl.
 *
 * Invariant: stored bytes are outside input: a body of the wrong size or
 * kind, or a radius that is not positive after the matrix, is a negative
 * result with a message and leaves no record on ip.  A writer stores only
 * what rpc_is_valid accepts, so whatever it writes its readers take back.
 */
#include "virer/primitives/rpc.h"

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
#include "virer/primitives/common/conic_cyl.h"
#include "virer/primitives/common/prim.h"

/* V, H, B, r: the stored values of both versions. */
#define RPC_NVALUES (RT_RPC_V5_BYTES / 8)
/* The version 4 record is read as four float triples: V, H, B, (r, ..). */
#define RPC_V4_TRIPLES 4
/* Radii at or below this after the matrix are refused. */
#define RPC_MIN_RADIUS 1e-77

const struct ku_structparse rt_rpc_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_rpc_internal, V), NULL, NULL, NULL },
    { "%f", 3, "H", offsetof(struct rt_rpc_internal, H), NULL, NULL, NULL },
    { "%f", 3, "B", offsetof(struct rt_rpc_internal, B), NULL, NULL, NULL },
    { "%f", 1, "r", offsetof(struct rt_rpc_internal, r), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* The shared view of rpc. */
static struct conic_cyl rpc_shape(const struct rt_rpc_internal *rpc)
{
    struct conic_cyl cc = { rpc->V, rpc->H, rpc->B, rpc->r, 0.0, 0 };
    return cc;
}

int rpc_is_valid(const struct rt_rpc_internal *rpc)
{
    struct conic_cyl cc;
    double dot;

    RT_CK_RPC(rpc);
    cc = rpc_shape(rpc);
    return rt_conic_cyl_check(&cc, &dot) == RT_CONIC_CYL_OK;
}

/* The record of ip, checked. */
static const struct rt_rpc_internal *rpc_record(const struct rt_db_internal *ip)
{
    const struct rt_rpc_internal *rpc;

    RT_CK_DB_INTERNAL(ip);
    rpc = (const struct rt_rpc_internal *)ip->idb_ptr;
    RT_CK_RPC(rpc);
    return rpc;
}

/* vec as stored, placed through mat and hung on ip: 0, or RT_RPC_FAIL
 * with the message and nothing on ip. */
static int rpc_place(struct rt_db_internal *ip, const fastf_t vec[RPC_NVALUES + 2],
                     const fastf_t *mat)
{
    struct rt_rpc_internal *rpc;
    double r = vec[9] / (mat ? mat[15] : 1.0);

    if (!(r > RPC_MIN_RADIUS)) {
        ku_log("rt_rpc_import4: r is zero\n"); /* fixed text */
        return RT_RPC_FAIL;
    }
    rpc = (struct rt_rpc_internal *)rt_prim_new_internal(ip, ID_RPC);
    {
        fastf_t *const dst[3] = { rpc->V, rpc->H, rpc->B };
        rt_prim_place(dst, vec, 3, 1, mat);
    }
    rpc->r = r;
    return RT_PRIM_OK;
}

int rt_rpc_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[RPC_NVALUES + 2];

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    KU_CK_EXTERNAL(ep);
    if (rt_prim_v5_get_doubles(vec, ep, RPC_NVALUES, "rt_rpc_import5") != RT_PRIM_OK)
        return RT_RPC_FAIL;
    RT_CK_DB_INTERNAL(ip);
    return rpc_place(ip, vec, mat);
}

int rt_rpc_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[3 * RPC_V4_TRIPLES];

    if (rt_prim_v4_get_points(vec, ep, RPC_V4_TRIPLES, dbip, "rt_rpc_import4") != RT_PRIM_OK)
        return RT_RPC_FAIL;
    RT_CK_DB_INTERNAL(ip);
    return rpc_place(ip, vec, mat);
}

/* ip's values scaled by local2mm into vec, when ip is a record the
 * readers take back: 1; 0 for another row or (with a message naming the
 * version 4 writer, as both writers always have) an invalid record. */
static int rpc_export_values(fastf_t vec[RPC_NVALUES], const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip)
{
    const struct rt_rpc_internal *rpc;
    struct conic_cyl cc;
    double dot;

    if (!rt_prim_export_mine(ip, dbip, ID_RPC, ID_RPC))
        return 0;
    rpc = rpc_record(ip);
    cc = rpc_shape(rpc);
    /* fixed texts, to the end of the switch */
    switch (rt_conic_cyl_check(&cc, &dot)) {
    case RT_CONIC_CYL_OK: break;
    case RT_CONIC_CYL_NOT_FINITE: ku_log("rt_rpc_export4: not all values finite!\n"); return 0;
    case RT_CONIC_CYL_TOO_SMALL: ku_log("rt_rpc_export4: not all dimensions positive!\n"); return 0;
    default: ku_log("rt_rpc_export4: B and H are not perpendicular! (dot = %g)\n", dot); return 0;
    }
    KN_VSCALE(&vec[0], rpc->V, local2mm);
    KN_VSCALE(&vec[3], rpc->H, local2mm);
    KN_VSCALE(&vec[6], rpc->B, local2mm);
    vec[9] = rpc->r * local2mm;
    return 1;
}

/* Either stored form of ip: 0, or RT_RPC_FAIL with ep untouched. */
static int rpc_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    fastf_t vec[RPC_NVALUES];

    if (!rpc_export_values(vec, ip, local2mm, dbip))
        return RT_RPC_FAIL;
    rt_prim_put_values(ep, version, RT_RPC_V4_CODE, vec, RPC_NVALUES, "rpc external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(rpc, rpc_export)

void rt_rpc_ifree(struct rt_db_internal *ip)
{
    struct rt_rpc_internal *rpc;

    RT_CK_DB_INTERNAL(ip);
    rpc = (struct rt_rpc_internal *)ip->idb_ptr;
    RT_CK_RPC(rpc);
    rpc->magic = 0;
    rt_prim_ifree(ip, "rpc ifree");
}

int rt_rpc_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_rpc_internal *rpc = rpc_record(ip);

    ku_vls_strcat(str, "Right Parabolic Cylinder (RPC)\n"); /* fixed text */
    if (!verbose)
        return RT_PRIM_OK;
    rt_prim_pr_point(str, "V", rpc->V, mm2local);
    rt_prim_pr_vector(str, "B", rpc->B, mm2local);
    rt_prim_pr_vector(str, "H", rpc->H, mm2local);
    ku_vls_printf(str, "\tr=%g\n", rt_prim_snap(rpc->r * mm2local));
    return RT_PRIM_OK;
}

int rt_rpc_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_rpc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    struct conic_cyl cc = rpc_shape(rpc_record(ip));

    rt_conic_cyl_bbox(&cc, min, max);
    return RT_PRIM_OK;
}

/* Area of the parabolic segment of an end face. */
static double rpc_face_area(const struct rt_rpc_internal *rpc)
{
    return 4.0 / 3.0 * rpc->r * KN_MAGNITUDE(rpc->B);
}

void rt_rpc_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_rpc_internal *rpc;

    if (!vol || !ip)
        return;
    rpc = rpc_record(ip);
    *vol = rpc_face_area(rpc) * KN_MAGNITUDE(rpc->H);
}

void rt_rpc_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_rpc_internal *rpc;
    double b, h, r, arc;

    if (!area || !ip)
        return;
    rpc = rpc_record(ip);
    b = KN_MAGNITUDE(rpc->B);
    h = KN_MAGNITUDE(rpc->H);
    r = rpc->r;
    /* arc length of the parabola from -r to r */
    arc = sqrt(r * r + 4.0 * b * b) + (r * r / (2.0 * b)) * asinh(2.0 * b / r);
    *area = 2.0 * r * h + 2.0 * rpc_face_area(rpc) + arc * h;
}

void rt_rpc_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_rpc_internal *rpc;

    if (!cent || !ip)
        return;
    rpc = rpc_record(ip);
    /* a parabolic segment's centroid lies 2/5 of its depth from the chord */
    KN_VJOIN2(*cent, rpc->V, 0.5, rpc->H, 0.4, rpc->B);
}
