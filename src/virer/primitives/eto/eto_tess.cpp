/*
 * eto_tess.cpp: the elliptical torus as one closed shell of
 * quadrilaterals on the grid its wireframe draws.
 *
 * Invariant: grid point (i, j), index np i + j, is point j of the refined
 * cross-section ellipse in half-plane i (eto_plot_point, the wireframe's
 * point); its normal is r_d^2 u_j major + |C|^2 v_j minor unitized, the
 * gradient of the ellipse.  Records are checked and the face count is
 * bounded before the region is made; scratch arrays are freed on every
 * return (a fatal error inside the non-manifold calls leaves them, with
 * the model, to the caller's recovery).
 */
#include "virer/primitives/eto_tess.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/eto_plot.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

#define ETO_TESS_LABEL "rt_eto_tess"
/* Lengths this close to zero leave no ellipse to revolve. */
#define ETO_TESS_MIN_LENGTH 1e-4

/* Scratch of one tessellation. */
struct eto_tess_grid {
    int ne, np;
    fastf_t *pts, *norms;
    struct vertex **verts;
    struct faceuse **faces;
};

/* RT_ETO_TESS_* refusal of the record, or 0. */
static int eto_tess_check(const struct rt_eto_internal *tip)
{
    double s[2] = { tip->r, tip->rd };
    if (!prim_tess_finite(ETO_TESS_LABEL, tip->v, 3) ||
        !prim_tess_finite(ETO_TESS_LABEL, tip->n, 3) ||
        !prim_tess_finite(ETO_TESS_LABEL, tip->c, 3) || !prim_tess_finite(ETO_TESS_LABEL, s, 2))
        return RT_ETO_TESS_REFUSED;
    double rc = KN_MAGNITUDE(tip->c), rn = KN_MAGNITUDE(tip->n);
    if (fabs(tip->r) < ETO_TESS_MIN_LENGTH || fabs(tip->rd) < ETO_TESS_MIN_LENGTH ||
        rc < ETO_TESS_MIN_LENGTH || rn < ETO_TESS_MIN_LENGTH) {
        ku_log("eto_tess: r, rd, or rc zero length\n");
        return RT_ETO_TESS_ZERO;
    }
    if (eto_overlaps_itself(tip)) {
        ku_log("eto_tess: revolved ellipse overlaps itself\n");
        return RT_ETO_TESS_OVERLAP;
    }
    return 0;
}

static void eto_tess_points(struct eto_tess_grid *g, const struct rt_eto_internal *tip,
                            const point_t *ell)
{
    struct eto_plot_frame f;
    eto_plot_make_frame(&f, tip);
    double c2 = KN_MAGSQ(tip->c), d2 = tip->rd * tip->rd;
    for (int i = 0; i < g->ne; i++) {
        double theta = 2.0 * M_PI * i / g->ne;
        vect_t rv, major, minor;
        KN_VCOMB2(rv, cos(theta), f.x, sin(theta), f.y);
        kn_vec_unitize(rv);
        KN_VCOMB2(major, f.sphi, rv, f.cphi, f.nu);
        KN_VCOMB2(minor, -f.cphi, rv, f.sphi, f.nu);
        kn_vec_unitize(major);
        kn_vec_unitize(minor);
        for (int j = 0; j < g->np; j++) {
            int k = g->np * i + j;
            eto_plot_point(&g->pts[3 * k], tip, &f, theta, ell[j]);
            KN_VCOMB2(&g->norms[3 * k], d2 * ell[j][1], major, c2 * ell[j][0], minor);
            kn_vec_unitize(&g->norms[3 * k]);
        }
    }
}

static void eto_tess_release(struct eto_tess_grid *g)
{
    ku_free(g->pts, ETO_TESS_LABEL);
    ku_free(g->norms, ETO_TESS_LABEL);
    ku_free(g->verts, ETO_TESS_LABEL);
    ku_free(g->faces, ETO_TESS_LABEL);
}

/* The quadrilaterals, counter-clockwise seen from outside. */
static void eto_tess_faces(struct eto_tess_grid *g, struct shell *s)
{
    for (int i = 0; i < g->ne; i++)
        for (int j = 0; j < g->np; j++) {
            int i1 = (i + 1) % g->ne, j1 = (j + 1) % g->np;
            struct vertex **quad[4] = { &g->verts[g->np * i + j], &g->verts[g->np * i + j1],
                                        &g->verts[g->np * i1 + j1], &g->verts[g->np * i1 + j] };
            g->faces[g->np * i + j] = nmg_cmface(s, quad, 4);
            if (!g->faces[g->np * i + j])
                ku_log("rt_eto_tess() nmg_cmface failed, i=%d/%d, j=%d/%d\n", i, g->ne, j, g->np);
        }
}

int rt_eto_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_eto_internal *tip = (const struct rt_eto_internal *)ip->idb_ptr;
    RT_CK_ETO(tip);
    int refusal = eto_tess_check(tip);
    if (refusal)
        return refusal;
    struct kg_tess_tol none;
    memset(&none, 0, sizeof(none));
    if (!ttol)
        ttol = &none;
    double dtol = primitive_get_abs_tolerance(ttol, 2.0 * (tip->r < tip->rd ? tip->r : tip->rd));
    double ntol = ttol->norm > 0.0 ? ttol->norm : M_PI;
    struct eto_tess_grid g;
    point_t *ell = make_ellipse(&g.np, KN_MAGNITUDE(tip->c), tip->rd, dtol, ntol);
    g.ne = rt_circle_seg_count(dtol, tip->r);
    if (!prim_tess_fits(ETO_TESS_LABEL, (double)g.ne * g.np)) {
        ku_free(ell, "make_ellipse pts");
        return RT_ETO_TESS_REFUSED;
    }
    size_t n = (size_t)g.ne * g.np;
    g.pts = (fastf_t *)ku_malloc(n * 3 * sizeof(fastf_t), ETO_TESS_LABEL);
    g.norms = (fastf_t *)ku_malloc(n * 3 * sizeof(fastf_t), ETO_TESS_LABEL);
    g.verts = (struct vertex **)ku_calloc(n, sizeof(struct vertex *), ETO_TESS_LABEL);
    g.faces = (struct faceuse **)ku_calloc(n, sizeof(struct faceuse *), ETO_TESS_LABEL);
    eto_tess_points(&g, tip, ell);
    ku_free(ell, "make_ellipse pts");

    *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    eto_tess_faces(&g, s);
    for (size_t k = 0; k < n; k++)
        if (g.verts[k])
            nmg_vertex_gv(g.verts[k], &g.pts[3 * k]);
    for (size_t k = 0; k < n; k++)
        if (g.faces[k] && (!prim_tess_face_has_length(ETO_TESS_LABEL, g.faces[k]) ||
                           nmg_fu_planeeqn(g.faces[k], tol) < 0)) {
            eto_tess_release(&g);
            return RT_ETO_TESS_REFUSED;
        }
    for (size_t k = 0; k < n; k++)
        if (g.verts[k])
            prim_tess_vertex_normal(g.verts[k], &g.norms[3 * k]);
    nmg_region_a(*r, tol);
    eto_tess_release(&g);
    return 0;
}
