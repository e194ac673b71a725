/*
 * half.cpp: the half-space storage slots (version 5 and version 4
 * bodies), its own transform slot, describe, params, the fixed wireframe
 * and the tessellation and boundary-representation slots that refuse.
 * The ray slot group is in half_ray.cpp.
 *
 * Invariant: a plane is carried through a matrix by its normal and its
 * point nearest the origin, then N and d are divided together by |N|
 * unless |N| is within 0.001 of 1.  Stored bytes are outside input: a body
 * of the wrong size or kind, or a normal that comes out of no length, is a
 * negative result with a message and leaves no record.
 */
#include "virer/primitives/half.h"

#include <math.h>
#include <stddef.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/rtg.h"

/* N and d: the stored form of both versions. */
#define HALF_NDOUBLES (RT_HALF_V5_BYTES / 8)

/* Half-width of the wireframe's square and length of its normal, mm. */
#define HALF_PLOT_SIZE   1000.0
#define HALF_PLOT_NORMAL 500.0

const struct ku_structparse rt_hlf_parsetab[] = {
    { "%f", 3, "N", offsetof(struct rt_half_internal, eqn), NULL, NULL, NULL },
    { "%f", 1, "d", offsetof(struct rt_half_internal, eqn) + 3 * sizeof(fastf_t), NULL, NULL,
      NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* The record of ip, checked. */
static struct rt_half_internal *half_record(const struct rt_db_internal *ip)
{
    struct rt_half_internal *hip;

    RT_CK_DB_INTERNAL(ip);
    hip = (struct rt_half_internal *)ip->idb_ptr;
    RT_CK_HALF(hip);
    return hip;
}

/* The normal of in through mat (NULL: as it is) into n, and the image of
 * in's point nearest the origin into p. */
static void half_place_parts(vect_t n, point_t p, const plane_t in, const fastf_t *mat)
{
    point_t orig;

    if (!mat)
        mat = kn_mat_identity;
    KN_MAT4X3VEC(n, mat, in);
    KN_VSCALE(orig, in, in[3]);
    KN_MAT4X3PNT(p, mat, orig);
}

/* out = (n, p . n), divided by |n| unless |n| is within 0.001 of 1:
 * RT_PRIM_OK, or RT_HALF_BAD_NORMAL after logging msg with |n| (out then
 * holds the plane as computed, unnormalised). */
static int half_finish(plane_t out, const vect_t n, const point_t p, const char *msg)
{
    double len = KN_MAGNITUDE(n);

    KN_VMOVE(out, n);
    /* A normal so long that its length overflows would be divided down to
     * zero: scale it by its largest component first (the plane is the
     * same). */
    if (isinf(len)) {
        double m = fmax(fabs(n[0]), fmax(fabs(n[1]), fabs(n[2])));
        KN_VSCALE(out, n, 1.0 / m);
        len = KN_MAGNITUDE(out);
    }
    out[3] = KN_VDOT(p, out);
    /* !(len > tiny) also refuses a length that came out NaN */
    if (!(len > 1e-39)) {
        ku_log(msg, len);
        return RT_HALF_BAD_NORMAL;
    }
    if (len - 1.0 > -0.001 && len - 1.0 < 0.001)
        return RT_PRIM_OK;
    KN_VSCALE(out, out, 1.0 / len);
    out[3] /= len;
    return RT_PRIM_OK;
}

/* A new record on ip holding the stored plane vec carried through mat;
 * on a bad normal no record is left and the result is negative. */
static int half_import(struct rt_db_internal *ip, const fastf_t vec[HALF_NDOUBLES],
                       const fastf_t *mat)
{
    struct rt_half_internal *hip;
    vect_t n;
    point_t p;

    RT_CK_DB_INTERNAL(ip);
    hip = (struct rt_half_internal *)rt_prim_new_internal(ip, ID_HALF);
    half_place_parts(n, p, vec, mat);
    if (half_finish(hip->eqn, n, p, "rt_hlf_import4:  bad normal, len=%g\n") == /* fixed text */
        RT_PRIM_OK)
        return RT_PRIM_OK;
    ku_free(hip, "rt_half_internal");
    ip->idb_ptr = NULL;
    ip->idb_meth = NULL;
    ip->idb_major_type = -1;
    ip->idb_type = -1;
    return RT_HALF_BAD_NORMAL;
}

int rt_hlf_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[HALF_NDOUBLES];

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (rt_prim_v5_get_doubles(vec, ep, HALF_NDOUBLES, "rt_hlf_import5") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    return half_import(ip, vec, mat);
}

int rt_hlf_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[6];

    KU_CK_EXTERNAL(ep);
    if (ep->ext_buf && ep->ext_nbytes >= 1 && ep->ext_buf[0] != 'S') {
        ku_log("rt_hlf_import4: defective record, id=x%x\n", /* fixed text */
               (unsigned)(int)(signed char)ep->ext_buf[0]);
        return RT_PRIM_BAD_BODY;
    }
    /* the reader takes two triples, to byte 44; the last two values are
     * not used */
    if (rt_prim_v4_get_points(vec, ep, 2, dbip, "rt_hlf_import4") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    return half_import(ip, vec, mat);
}

/* The record of ip when it is a half-space, else NULL. */
static const struct rt_half_internal *half_export_record(const struct rt_db_internal *ip,
                                                         const struct db_i *dbip)
{
    if (!rt_prim_export_mine(ip, dbip, ID_HALF, ID_HALF))
        return NULL;
    return half_record(ip);
}

/* ip as a version 5 body or a version 4 record in ep, d scaled by
 * local2mm; RT_HALF_NOT_MINE leaves ep untouched. */
static int half_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip, int version)
{
    const struct rt_half_internal *hip = half_export_record(ip, dbip);
    fastf_t vec[HALF_NDOUBLES];

    if (!hip)
        return RT_HALF_NOT_MINE;
    KU_CK_EXTERNAL(ep);
    KN_VMOVE(vec, hip->eqn);
    vec[3] = hip->eqn[3] * local2mm;
    /* A stored plane passes through d N, which the import turns into
     * d |N|^2 for a normal it keeps unnormalised (within 0.001 of unit):
     * write d / |N|^2, so that every read of the writing gives this plane
     * back instead of moving it by d (|N|^2 - 1) each time. */
    double n2 = KN_MAGSQ(hip->eqn);
    if (fabs(n2 - 1.0) > 1e-12 && n2 > 1e-78)
        vec[3] /= n2;
    rt_prim_put_values(ep, version, RT_HALF_V4_CODE, vec, HALF_NDOUBLES, "half external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(hlf, half_export)

/* op made a fresh half-space wrapper carrying a copy of ip's attributes. */
static struct rt_half_internal *half_xform_output(struct rt_db_internal *op,
                                                  const struct rt_db_internal *ip)
{
    struct rt_half_internal *out;

    rt_db_internal_init(op);
    out = (struct rt_half_internal *)rt_prim_new_internal(op, ID_HALF);
    if (ip->idb_avs.magic == KU_AVS_MAGIC) {
        ku_avs_init(&op->idb_avs, ip->idb_avs.count, "avs");
        ku_avs_merge(&op->idb_avs, &ip->idb_avs);
    }
    return out;
}

int rt_half_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                  int release, struct db_i *dbip)
{
    struct rt_half_internal *in, *out;
    vect_t n;
    point_t p;

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    in = half_record(ip);
    RT_CK_DB_INTERNAL(op);
    out = (op == ip) ? in : half_xform_output(op, ip);
    half_place_parts(n, p, in->eqn, mat);
    if (release && op != ip)
        rt_db_free_internal(ip);
    return half_finish(out->eqn, n, p, "rt_half_xform: bad normal, len = %g\n") == /* fixed text */
                   RT_PRIM_OK
               ? RT_XFORM_OK
               : RT_XFORM_FAIL;
}

void rt_hlf_ifree(struct rt_db_internal *ip)
{
    rt_prim_ifree(ip, "hlf ifree");
}

int rt_hlf_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_half_internal *hip = half_record(ip);

    ku_vls_strcat(str, "halfspace\n"); /* fixed text */
    if (!verbose)
        return RT_PRIM_OK;
    ku_vls_printf(str, "\tN (%g, %g, %g) d=%g\n", /* fixed text */
                  rt_prim_snap(hip->eqn[0]), rt_prim_snap(hip->eqn[1]), rt_prim_snap(hip->eqn[2]),
                  rt_prim_snap(hip->eqn[3] * mm2local));
    return RT_PRIM_OK;
}

int rt_hlf_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_hlf_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_half_internal *hip = half_record(ip);
    struct ku_list *vlfree = rt_vlfree();
    vect_t x, y, perp;
    point_t o, pt;
    /* the corners and the normal's tip, as offsets from o */
    const struct {
        int cmd;
        double sx, sy, sn;
    } figure[] = {
        { KN_VLIST_LINE_MOVE, 1, 0, 0 },  { KN_VLIST_LINE_DRAW, -1, 0, 0 },
        { KN_VLIST_LINE_MOVE, 0, 1, 0 },  { KN_VLIST_LINE_DRAW, 0, -1, 0 },
        { KN_VLIST_LINE_DRAW, -1, 0, 0 }, { KN_VLIST_LINE_DRAW, 0, 1, 0 },
        { KN_VLIST_LINE_DRAW, 1, 0, 0 },  { KN_VLIST_LINE_DRAW, 0, -1, 0 },
        { KN_VLIST_LINE_MOVE, 0, 0, 0 },  { KN_VLIST_LINE_DRAW, 0, 0, HALF_PLOT_NORMAL },
    };
    size_t i;

    KN_VSCALE(o, hip->eqn, hip->eqn[3]);
    kn_vec_perp(perp, hip->eqn);
    KN_VMOVE(x, perp);
    kn_vec_unitize(x);
    KN_VSCALE(x, x, HALF_PLOT_SIZE);
    KN_VCROSS(y, perp, hip->eqn);
    kn_vec_unitize(y);
    KN_VSCALE(y, y, HALF_PLOT_SIZE);
    for (i = 0; i < sizeof(figure) / sizeof(figure[0]); i++) {
        KN_VJOIN2(pt, o, figure[i].sx, x, figure[i].sy, y);
        KN_VJOIN1(pt, pt, figure[i].sn, hip->eqn);
        kn_vlist_append(vhead, vlfree, pt, figure[i].cmd);
    }
    return RT_PRIM_OK;
}

int rt_hlf_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    if (r)
        *r = NULL;
    return RT_HALF_NO_TESS;
}

void rt_hlf_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    if (b)
        *b = NULL;
}
