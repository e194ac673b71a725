/*
 * grip.cpp: every slot of the grip row: version 5 and version 4 storage,
 * describe, params, the ray group (a grip is passed over by every ray),
 * the wireframe and the (refused) tessellation.
 *
 * Invariant: an imported grip has a non-zero direction of unit length
 * (within 0.001).  Stored bytes and the placement matrix come from the
 * file: a body of the wrong size or holding a non-finite number, a zero
 * direction or a singular matrix is -1 with a message, never fatal.
 */
#include "virer/primitives/grip.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/db4.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* V, N and L one after another: seven numbers, the stored form. */
#define GRIP_NVALUES (RT_GRIP_V5_BYTES / 8)

const struct ku_structparse rt_grp_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_grip_internal, V), NULL, NULL, NULL },
    { "%f", 3, "N", offsetof(struct rt_grip_internal, N), NULL, NULL, NULL },
    { "%f", 1, "L", offsetof(struct rt_grip_internal, L), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};


/* Unit length for n, kept as is within 0.001 of it: RT_PRIM_OK, or
 * RT_GRIP_BAD for a zero direction. */
static int grip_normalize(vect_t n)
{
    double len = KN_MAGNITUDE(n);

    if (len <= 1e-39) {
        ku_log("rt_grp_import4:  bad normal, len=%g\n", len); /* fixed text */
        return RT_GRIP_BAD;
    }
    if (fabs(len - 1.0) < 0.001)
        return RT_PRIM_OK;
    KN_VSCALE(n, n, 1.0 / len);
    return RT_PRIM_OK;
}

/* The stored V, N, L of vec placed through mat (NULL: as read) into a new
 * record on ip: RT_PRIM_OK, or RT_GRIP_BAD with ip left empty when the
 * numbers or the matrix cannot make a grip. */
static int grip_place(struct rt_db_internal *ip, const fastf_t vec[GRIP_NVALUES],
                      const fastf_t *mat, const char *who)
{
    struct rt_grip_internal *gip;
    point_t v;
    vect_t n;

    if (!mat)
        mat = kn_mat_identity;
    if (!rt_prim_finite(vec, GRIP_NVALUES, NULL)) {
        ku_log("%s: body holds a number that is not finite\n", who);
        return RT_GRIP_BAD;
    }
    /* the matrix comes from a combination of the file */
    if (mat[15] > -0.001 && mat[15] < 0.001) {
        ku_log("%s, scale factor near zero.\n", who); /* fixed text */
        return RT_GRIP_BAD;
    }
    KN_MAT4X3PNT(v, mat, &vec[0]);
    KN_MAT4X3VEC(n, mat, &vec[3]);
    if (!rt_prim_finite(v, 3, NULL) || !rt_prim_finite(n, 3, NULL)) {
        ku_log("%s: placement gives a point that is not finite\n", who);
        return RT_GRIP_BAD;
    }
    if (grip_normalize(n) != RT_PRIM_OK)
        return RT_GRIP_BAD;
    gip = (struct rt_grip_internal *)rt_prim_new_internal(ip, ID_GRIP);
    KN_VMOVE(gip->V, v);
    KN_VMOVE(gip->N, n);
    gip->L = vec[6] / mat[15];
    return RT_PRIM_OK;
}

int rt_grip_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[GRIP_NVALUES];

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    if (rt_prim_v5_get_doubles(vec, ep, GRIP_NVALUES, "rt_grip_import5") != RT_PRIM_OK)
        return RT_GRIP_BAD;
    return grip_place(ip, vec, mat, "rt_grip_import5");
}

int rt_grp_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[9];

    KU_CK_EXTERNAL(ep);
    if (ep->ext_buf && ep->ext_nbytes >= 1 && ep->ext_buf[0] != ID_SOLID) {
        ku_log("rt_grp_import4: defective record, id=x%x\n", ep->ext_buf[0]); /* fixed text */
        return RT_GRIP_BAD;
    }
    /* the third triple's first value is L; bytes 48-55 are read and unused */
    if (rt_prim_v4_get_points(vec, ep, 3, dbip, "rt_grp_import4") != RT_PRIM_OK)
        return RT_GRIP_BAD;
    RT_CK_DB_INTERNAL(ip);
    return grip_place(ip, vec, mat, "rt_grip_import4");
}

/* The record of ip, checked. */
static const struct rt_grip_internal *grip_record(const struct rt_db_internal *ip)
{
    const struct rt_grip_internal *gip;

    RT_CK_DB_INTERNAL(ip);
    gip = (const struct rt_grip_internal *)ip->idb_ptr;
    RT_CK_GRIP(gip);
    return gip;
}

/* ip as a version 5 body or a version 4 record in ep, V and L scaled by
 * local2mm; RT_GRIP_BAD for another type, ep untouched. */
static int grip_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip, int version)
{
    const struct rt_grip_internal *gip;
    fastf_t vec[GRIP_NVALUES];

    if (!rt_prim_export_mine(ip, dbip, ID_GRIP, ID_GRIP))
        return RT_GRIP_BAD;
    gip = grip_record(ip);
    KN_VSCALE(&vec[0], gip->V, local2mm);
    KN_VMOVE(&vec[3], gip->N);
    vec[6] = gip->L * local2mm;
    rt_prim_put_values(ep, version, RT_GRIP_V4_CODE, vec, GRIP_NVALUES, "grip external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(grp, grip_export)

void rt_grp_ifree(struct rt_db_internal *ip)
{
    rt_prim_ifree(ip, "grip ifree");
}

int rt_grp_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_grip_internal *gip = grip_record(ip);

    /* fixed texts, to the end of the function */
    ku_vls_strcat(str, "grip\n");
    ku_vls_printf(str, "\tN (%g, %g, %g)\n", rt_prim_snap(gip->N[0]), rt_prim_snap(gip->N[1]),
                  rt_prim_snap(gip->N[2]));
    if (verbose)
        ku_vls_printf(str, "\tC (%g %g %g) mag=%g\n", rt_prim_snap(gip->V[0] * mm2local),
                      rt_prim_snap(gip->V[1] * mm2local), rt_prim_snap(gip->V[2] * mm2local),
                      rt_prim_snap(gip->L * mm2local));
    return RT_PRIM_OK;
}

int rt_grp_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_grp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_grip_internal *gip = grip_record(ip);

    if (rtip)
        RT_CK_RTI(rtip);
    /* Radii 0 make the loader free the solid as dead without calling the
     * free slot, so a prepared copy hung here would leak; the grip needs
     * none, as no ray ever hits it. */
    stp->st_specific = NULL;
    KN_VMOVE(stp->st_min, gip->V);
    KN_VMOVE(stp->st_max, gip->V);
    KN_VMOVE(stp->st_center, gip->V);
    stp->st_aradius = 0.0;
    stp->st_bradius = 0.0;
    return 0;
}

int rt_grp_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    return 0;
}

void rt_grp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    ku_bomb("rt_grp_norm: grips should never be hit.\n"); /* fixed text */
}

void rt_grp_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    if (!cvp)
        return;
    ku_bomb("rt_grp_curve: nobody should be asking for curve of a grip.\n"); /* fixed text */
}

void rt_grp_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    if (uvp)
        ku_bomb("rt_grp_uv: nobody should be asking for UV of a grip.\n"); /* fixed text */
}

void rt_grp_print(const struct soltab *stp)
{
    const struct grip_specific *gs = (const struct grip_specific *)stp->st_specific;

    /* fixed texts, to the end of the function */
    if (!gs) {
        ku_log("grip(%s):  no data?\n", stp->st_dp ? stp->st_dp->d_namep : "?");
        return;
    }
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Center", gs->center[0], gs->center[1],
            gs->center[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Normal", gs->normal[0], gs->normal[1],
            gs->normal[2]);
    ku_log("mag = %f\n", gs->mag);
}

void rt_grp_free(struct soltab *stp)
{
    if (stp->st_specific)
        ku_free(stp->st_specific, "grip_specific");
    stp->st_specific = NULL;
}

/* A move to the first point and draws to the others. */
static void grip_polyline(struct ku_list *vhead, const point_t *pts, int n)
{
    struct ku_list spare; /* none: every chunk is a new one */
    int i;

    ku_list_init(&spare);
    for (i = 0; i < n; i++)
        kn_vlist_append(vhead, &spare, pts[i], i ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE);
}

int rt_grp_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_grip_internal *gip = grip_record(ip);
    vect_t p, q;
    point_t tip, pp, pm, qp, qm;
    double s = gip->L / 4.0;

    kn_vec_perp(p, gip->N);
    kn_vec_unitize(p);
    KN_VCROSS(q, p, gip->N);
    kn_vec_unitize(q);
    KN_VSCALE(p, p, s);
    KN_VADD2(pp, gip->V, p);
    KN_VSUB2(pm, gip->V, p);
    KN_VJOIN1(qp, gip->V, s, q);
    KN_VJOIN1(qm, gip->V, -s, q);
    KN_VJOIN1(tip, gip->V, gip->L, gip->N);
    {
        const point_t square[5] = { { pp[0], pp[1], pp[2] },
                                    { qp[0], qp[1], qp[2] },
                                    { pm[0], pm[1], pm[2] },
                                    { qm[0], qm[1], qm[2] },
                                    { pp[0], pp[1], pp[2] } };
        const point_t tri_p[3] = { { pp[0], pp[1], pp[2] },
                                   { tip[0], tip[1], tip[2] },
                                   { pm[0], pm[1], pm[2] } };
        const point_t tri_q[3] = { { qp[0], qp[1], qp[2] },
                                   { tip[0], tip[1], tip[2] },
                                   { qm[0], qm[1], qm[2] } };
        grip_polyline(vhead, square, 5);
        grip_polyline(vhead, tri_p, 3);
        grip_polyline(vhead, tri_q, 3);
    }
    return RT_PRIM_OK;
}

int rt_grp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    if (r)
        *r = NULL;
    return RT_GRIP_BAD;
}

void rt_grp_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    if (b)
        *b = NULL;
}
