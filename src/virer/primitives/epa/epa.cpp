/*
 * epa.cpp: the elliptical paraboloid's storage slots (version 5 and
 * version 4 bodies), validity, describe, params, bbox and its measures.
 * The ray slots are in epa_ray.cpp, the wireframes and the tessellation
 * in epa_plot.cpp; what it shares with the hyperboloid lives in
 * primitives/common/conic_ell.
 *
 * Invariant: stored bytes are outside input: a body of the wrong size or
 * kind, or radii not positive after the matrix, is a negative result with
 * a message and leaves no record on ip.  A writer stores only what its
 * readers take back and epa_is_valid accepts.
 */
#include "virer/primitives/epa.h"

#include <math.h>
#include <stddef.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_ell.h"
#include "virer/primitives/common/prim.h"

/* V, H, Au, r_1, r_2: the stored values of both versions. */
#define EPA_NVALUES (RT_EPA_V5_BYTES / 8)
/* The version 4 record is read as four float triples: V, H, Au, (r_1, r_2, .). */
#define EPA_V4_TRIPLES 4
/* Radii at or below this after the matrix are refused. */
#define EPA_MIN_LENGTH 1e-77

const struct ku_structparse rt_epa_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_epa_internal, V), NULL, NULL, NULL },
    { "%f", 3, "H", offsetof(struct rt_epa_internal, H), NULL, NULL, NULL },
    { "%f", 3, "A", offsetof(struct rt_epa_internal, Au), NULL, NULL, NULL },
    { "%f", 1, "r_1", offsetof(struct rt_epa_internal, r_1), NULL, NULL, NULL },
    { "%f", 1, "r_2", offsetof(struct rt_epa_internal, r_2), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* The shared view of epa. */
static struct conic_ell epa_shape(const struct rt_epa_internal *epa)
{
    struct conic_ell ce = { epa->V, epa->H, epa->Au, epa->r_1, epa->r_2, 0.0, 0 };
    return ce;
}

int epa_is_valid(const struct rt_epa_internal *epa)
{
    RT_CK_EPA(epa);
    struct conic_ell ce = epa_shape(epa);
    return rt_conic_ell_check(&ce) == RT_CONIC_ELL_OK;
}

/* The record of ip, checked. */
static const struct rt_epa_internal *epa_record(const struct rt_db_internal *ip)
{
    const struct rt_epa_internal *epa;

    RT_CK_DB_INTERNAL(ip);
    epa = (const struct rt_epa_internal *)ip->idb_ptr;
    RT_CK_EPA(epa);
    return epa;
}

/* vec as stored, placed through mat and hung on ip: 0, or RT_EPA_FAIL
 * with the message and nothing on ip. */
static int epa_place(struct rt_db_internal *ip, const fastf_t *vec, const fastf_t *mat)
{
    struct rt_epa_internal *epa;
    double w = mat ? mat[15] : 1.0;
    double r1 = vec[9] / w, r2 = vec[10] / w;

    if (!(r1 > EPA_MIN_LENGTH) || !(r2 > EPA_MIN_LENGTH)) {
        ku_log("rt_epa_import4: r1 or r2 are zero\n"); /* fixed text */
        return RT_EPA_FAIL;
    }
    epa = (struct rt_epa_internal *)rt_prim_new_internal(ip, ID_EPA);
    rt_conic_ell_place(epa->V, epa->H, epa->Au, vec, mat);
    epa->r_1 = r1;
    epa->r_2 = r2;
    return RT_PRIM_OK;
}

int rt_epa_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[EPA_NVALUES];

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    KU_CK_EXTERNAL(ep);
    if (rt_prim_v5_get_doubles(vec, ep, EPA_NVALUES, "rt_epa_import5") != RT_PRIM_OK)
        return RT_EPA_FAIL;
    RT_CK_DB_INTERNAL(ip);
    return epa_place(ip, vec, mat);
}

int rt_epa_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[3 * EPA_V4_TRIPLES];

    if (rt_prim_v4_get_points(vec, ep, EPA_V4_TRIPLES, dbip, "rt_epa_import4") != RT_PRIM_OK)
        return RT_EPA_FAIL;
    RT_CK_DB_INTERNAL(ip);
    return epa_place(ip, vec, mat);
}

/* Either stored form of ip: 0, or RT_EPA_FAIL with ep untouched.  Both
 * forms report under the version 4 writer's name. */
static int epa_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    fastf_t vec[EPA_NVALUES];

    if (!rt_prim_export_mine(ip, dbip, ID_EPA, ID_EPA))
        return RT_EPA_FAIL;
    struct conic_ell ce = epa_shape(epa_record(ip));
    if (rt_conic_ell_export_check(&ce, "rt_epa_export4") != RT_CONIC_ELL_OK)
        return RT_EPA_FAIL;
    rt_conic_ell_values(vec, &ce, local2mm);
    rt_prim_put_values(ep, version, RT_EPA_V4_CODE, vec, EPA_NVALUES, "epa external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(epa, epa_export)

void rt_epa_ifree(struct rt_db_internal *ip)
{
    struct rt_epa_internal *epa;

    RT_CK_DB_INTERNAL(ip);
    epa = (struct rt_epa_internal *)ip->idb_ptr;
    RT_CK_EPA(epa);
    epa->magic = 0;
    rt_prim_ifree(ip, "epa ifree");
}

int rt_epa_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_epa_internal *epa = epa_record(ip);

    ku_vls_strcat(str, "Elliptical Paraboloid (EPA)\n"); /* fixed text */
    rt_prim_pr_point(str, "V", epa->V, mm2local);
    rt_prim_pr_vector(str, "H", epa->H, mm2local);
    if (!verbose)
        return RT_PRIM_OK;
    ku_vls_printf(str, "\tA=%g\n", rt_prim_snap(epa->r_1 * mm2local));
    ku_vls_printf(str, "\tB=%g\n", rt_prim_snap(epa->r_2 * mm2local));
    return RT_PRIM_OK;
}

int rt_epa_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ps && ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_epa_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    struct conic_ell ce = epa_shape(epa_record(ip));

    rt_conic_ell_bbox(&ce, min, max);
    return RT_PRIM_OK;
}

void rt_epa_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    if (!vol || !ip)
        return;
    const struct rt_epa_internal *epa = epa_record(ip);
    *vol = M_PI_2 * epa->r_1 * epa->r_2 * KN_MAGNITUDE(epa->H);
}

void rt_epa_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    if (!area || !ip)
        return;
    struct conic_ell ce = epa_shape(epa_record(ip));
    /* the closed form (2 pi / 3) r1 r2 (s + 1 / (s + 1)) holds for
     * r1 = r2 only; the integral holds for every base */
    *area = rt_conic_ell_lateral_area(&ce);
}

void rt_epa_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    if (!cent || !ip)
        return;
    const struct rt_epa_internal *epa = epa_record(ip);
    KN_VJOIN1(*cent, epa->V, 1.0 / 3.0, epa->H);
}
