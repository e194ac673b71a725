/*
 * arb8.cpp: the storage slots of the eight-vertex polyhedron (version 5
 * and version 4 bodies), describe, params, and the classification of a
 * record into the standard layouts ARB4 to ARB8.  The ray slots are in
 * arb8_ray.cpp.
 *
 * Invariant: stored bytes are outside input: a body of the wrong size or
 * kind is a negative result with a message, never a fatal error.  The
 * classification writes only inside the lists it is given.
 */
#include "virer/primitives/arb8.h"

#include <math.h>
#include <stddef.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/db4.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

#define ARB_NFLOATS (RT_ARB_V5_BYTES / 8)

const struct ku_structparse rt_arb_parsetab[] = {
    { "%f", 3, "V1", offsetof(struct rt_arb_internal, pt[0]), NULL, NULL, NULL },
    { "%f", 3, "V2", offsetof(struct rt_arb_internal, pt[1]), NULL, NULL, NULL },
    { "%f", 3, "V3", offsetof(struct rt_arb_internal, pt[2]), NULL, NULL, NULL },
    { "%f", 3, "V4", offsetof(struct rt_arb_internal, pt[3]), NULL, NULL, NULL },
    { "%f", 3, "V5", offsetof(struct rt_arb_internal, pt[4]), NULL, NULL, NULL },
    { "%f", 3, "V6", offsetof(struct rt_arb_internal, pt[5]), NULL, NULL, NULL },
    { "%f", 3, "V7", offsetof(struct rt_arb_internal, pt[6]), NULL, NULL, NULL },
    { "%f", 3, "V8", offsetof(struct rt_arb_internal, pt[7]), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* The fixed tolerance of the description's classification. */
static const struct kn_tol arb_describe_tol = { KN_TOL_MAGIC, 0.0001, 1e-8, 1e-5, 0.99999 };

/* vec holds the eight vertices; place them through mat in a new record. */
static void arb_place(struct rt_db_internal *ip, const fastf_t vec[ARB_NFLOATS], const fastf_t *mat)
{
    struct rt_arb_internal *aip = (struct rt_arb_internal *)rt_prim_new_internal(ip, ID_ARB8);
    fastf_t *const dst[8] = { aip->pt[0], aip->pt[1], aip->pt[2], aip->pt[3],
                              aip->pt[4], aip->pt[5], aip->pt[6], aip->pt[7] };

    rt_prim_place(dst, vec, 8, 8, mat);
}

int rt_arb_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[ARB_NFLOATS];

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (rt_prim_v5_get_doubles(vec, ep, ARB_NFLOATS, "rt_arb_import5") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    arb_place(ip, vec, mat);
    return RT_PRIM_OK;
}

int rt_arb_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[ARB_NFLOATS];
    int i, k;

    KU_CK_EXTERNAL(ep);
    if (ep->ext_buf && ep->ext_nbytes >= 1 && ep->ext_buf[0] != ID_SOLID) {
        ku_log("rt_arb_import4: defective record, id=x%x\n", ep->ext_buf[0]); /* fixed text */
        return RT_PRIM_BAD_BODY;
    }
    if (rt_prim_v4_get_points(vec, ep, 8, dbip, "rt_arb_import4") != RT_PRIM_OK)
        return RT_PRIM_BAD_BODY;
    RT_CK_DB_INTERNAL(ip);
    /* vertices 2 to 8 are stored as differences from vertex 1 */
    for (i = 1; i < 8; i++)
        for (k = 0; k < 3; k++)
            vec[3 * i + k] += vec[k];
    arb_place(ip, vec, mat);
    return RT_PRIM_OK;
}

/* The record of ip, checked. */
static const struct rt_arb_internal *arb_record(const struct rt_db_internal *ip)
{
    const struct rt_arb_internal *aip;

    RT_CK_DB_INTERNAL(ip);
    aip = (const struct rt_arb_internal *)ip->idb_ptr;
    RT_CK_ARB(aip);
    return aip;
}

/* ip as a version 5 body (the eight points) or a version 4 record (the
 * first point and the offsets of the others from it) in ep, scaled by
 * local2mm; RT_ARB_NOT_MINE leaves ep untouched. */
static int arb_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    const struct rt_arb_internal *aip;
    fastf_t vec[ARB_NFLOATS];
    int i;

    if (!rt_prim_export_mine(ip, dbip, ID_ARB8, ID_ARB8))
        return RT_ARB_NOT_MINE;
    aip = arb_record(ip);
    KN_VSCALE(&vec[0], aip->pt[0], local2mm);
    for (i = 1; i < 8; i++) {
        vect_t p;
        if (version == 5)
            KN_VMOVE(p, aip->pt[i]);
        else
            KN_VSUB2(p, aip->pt[i], aip->pt[0]);
        KN_VSCALE(&vec[3 * i], p, local2mm);
    }
    rt_prim_put_values(ep, version, RT_ARB_V4_CODE, vec, ARB_NFLOATS, "arb external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(arb, arb_export)

void rt_arb_ifree(struct rt_db_internal *ip)
{
    rt_prim_ifree(ip, "arb ifree");
}

int rt_arb_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

/* Each coordinate of a and b differs by less than dist. */
static int arb_same_point(const fastf_t *a, const fastf_t *b, double dist)
{
    return fabs(a[0] - b[0]) < dist && fabs(a[1] - b[1]) < dist && fabs(a[2] - b[2]) < dist;
}

/* The first two sets of equal vertices into svec; 0, or -1 when they do
 * not fit in its RT_ARB_SVEC_LEN entries (six or more equal vertices). */
static int arb_like_sets(const struct rt_arb_internal *arb, double dist, int *svec)
{
    int p = 2, first_end = 0, nsets = 0, i, j;

    svec[0] = svec[1] = 0;
    for (i = 0; i < 7; i++) {
        int found = 0;

        if (p >= RT_ARB_SVEC_LEN)
            return -1;
        svec[p] = i;
        for (j = i + 1; j < 8; j++) {
            if (!arb_same_point(arb->pt[i], arb->pt[j], dist))
                continue;
            if (++p >= RT_ARB_SVEC_LEN)
                return -1;
            svec[p] = j;
            found = 1;
        }
        if (!found)
            continue;
        if (nsets++ == 0) {
            svec[0] = p - 1;
            if (p == 5 && svec[5] >= 6)
                break; /* four equal vertices ending at 7 or 8 */
            first_end = p;
            p++;
        } else {
            svec[1] = p - first_end;
            break;
        }
    }
    return 0;
}

int rt_arb_get_cgtype(int *cgtype, const struct rt_arb_internal *arb, const struct kn_tol *tol,
                      int *uvec, int *svec)
{
    int nlike, numuvec = 0, i, j, type;

    RT_CK_ARB(arb);
    KU_CK_MAGIC(tol, KN_TOL_MAGIC, "kn_tol");
    if (arb_like_sets(arb, tol->dist, svec) != 0) {
        /* too many equal vertices to be any standard layout */
        for (i = 0; i < RT_ARB_SVEC_LEN; i++)
            svec[i] = -1;
        svec[0] = svec[1] = 0;
        ku_log("rt_arb_get_cgtype: bad number of unique vectors (%d)\n", 0); /* fixed text */
        return 0;
    }
    nlike = svec[0] + svec[1];
    for (i = nlike + 2; i < RT_ARB_SVEC_LEN; i++)
        svec[i] = -1;
    for (i = 0; i < 8; i++) {
        int listed = 0;
        for (j = 2; j < nlike + 2; j++)
            if (svec[j] == i)
                listed = 1;
        if (!listed)
            uvec[numuvec++] = i;
    }
    switch (numuvec) {
    case 2: type = 4; break;
    case 4: type = svec[0] == 2 ? 6 : 5; break;
    case 6: type = 7; break;
    case 8: type = 8; break;
    default:
        ku_log("rt_arb_get_cgtype: bad number of unique vectors (%d)\n", numuvec); /* fixed text */
        return 0;
    }
    *cgtype = type;
    return numuvec;
}

int rt_arb_std_type(const struct rt_db_internal *ip, const struct kn_tol *tol)
{
    int uvec[RT_ARB_UVEC_LEN], svec[RT_ARB_SVEC_LEN], type = 0;

    RT_CK_DB_INTERNAL(ip);
    KU_CK_MAGIC(tol, KN_TOL_MAGIC, "kn_tol");
    if (ip->idb_type != ID_ARB8)
        ku_bomb("rt_arb_std_type: not ARB!\n"); /* fixed text */
    if (rt_arb_get_cgtype(&type, arb_record(ip), tol, uvec, svec) == 0)
        return 0;
    return type;
}

/* "\t<n> (x, y, z)\n" for vertex p. */
static void arb_pr_vertex(struct ku_vls *str, int n, const fastf_t *p, double mm2local)
{
    ku_vls_printf(str, "\t%d (%g, %g, %g)\n", n, rt_prim_snap(p[0] * mm2local), /* fixed text */
                  rt_prim_snap(p[1] * mm2local), rt_prim_snap(p[2] * mm2local));
}

int rt_arb_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_arb_internal *aip = arb_record(ip);
    int type = rt_arb_std_type(ip, &arb_describe_tol), i;

    if (type == 0) {
        ku_vls_strcat(str, "ARB8\n"); /* fixed text */
        arb_pr_vertex(str, 1, aip->pt[0], mm2local);
        for (i = 1; verbose && i < 8; i++)
            arb_pr_vertex(str, i + 1, aip->pt[i], mm2local);
        return RT_PRIM_OK;
    }
    ku_vls_printf(str, "ARB%d\n", type); /* fixed text */
    switch (type) {
    case 6:
        for (i = 0; i < 5; i++)
            arb_pr_vertex(str, i + 1, aip->pt[i], mm2local);
        arb_pr_vertex(str, 6, aip->pt[6], mm2local);
        break;
    case 4:
        for (i = 0; i < 3; i++)
            arb_pr_vertex(str, i + 1, aip->pt[i], mm2local);
        arb_pr_vertex(str, 4, aip->pt[4], mm2local);
        break;
    default:
        for (i = 0; i < type; i++)
            arb_pr_vertex(str, i + 1, aip->pt[i], mm2local);
        break;
    }
    return RT_PRIM_OK;
}
