/*
 * tor_tess.cpp: the torus as one closed shell of quadrilaterals on the
 * grid its wireframe draws.
 *
 * Invariant: grid point (i, j), index nsweep j + i, is V + Rv + o with
 * Rv = cos(theta) A + s sin(theta) B and o = cos(phi) (r_h / r_a) Rv +
 * sin(phi) r_h H (s = -1 for a left-handed A, B, H, so that the sweep
 * always turns positively about H and the faces wind outward); its normal
 * is o unitized.  The face count is checked before the region is made.
 * Scratch arrays are freed on every return (a fatal error inside the
 * non-manifold calls leaves them, with the model, to the caller's
 * recovery).
 */
#include "virer/primitives/tor_tess.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/tor.h"
#include "virer/primitives/tor_plot.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

#define TOR_TESS_LABEL "rt_tor_tess"

/* Scratch of one tessellation: points and normals per grid point, the
 * vertex slots and the faces made. */
struct tor_tess_grid {
    int ns, nt;
    fastf_t *pts, *norms;
    struct vertex **verts;
    struct faceuse **faces;
};

/* The checked record of ip, or NULL (with a message) when it cannot be
 * tessellated. */
static const struct rt_tor_internal *tor_tess_record(const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_tor_internal *tip = (const struct rt_tor_internal *)ip->idb_ptr;
    RT_CK_TOR(tip);
    double s[3] = { tip->r_a, tip->r_h, tip->r_b };
    if (!prim_tess_finite(TOR_TESS_LABEL, tip->v, 3) ||
        !prim_tess_finite(TOR_TESS_LABEL, tip->h, 3) ||
        !prim_tess_finite(TOR_TESS_LABEL, tip->a, 3) ||
        !prim_tess_finite(TOR_TESS_LABEL, tip->b, 3) || !prim_tess_finite(TOR_TESS_LABEL, s, 3))
        return NULL;
    if (!(tip->r_a > 0.0) || !(tip->r_h > 0.0)) {
        ku_log("rt_tor_tess: radii %g and %g must be positive\n", tip->r_a, tip->r_h);
        return NULL;
    }
    return tip;
}

static void tor_tess_points(struct tor_tess_grid *g, const struct rt_tor_internal *tip)
{
    vect_t axb;
    KN_VCROSS(axb, tip->a, tip->b);
    double s = KN_VDOT(axb, tip->h) < 0.0 ? -1.0 : 1.0;
    for (int j = 0; j < g->nt; j++) {
        double phi = 2.0 * M_PI * j / g->nt;
        for (int i = 0; i < g->ns; i++) {
            double theta = 2.0 * M_PI * i / g->ns;
            int k = g->ns * j + i;
            vect_t rv, o;
            KN_VCOMB2(rv, cos(theta), tip->a, s * sin(theta), tip->b);
            KN_VCOMB2(o, cos(phi) * tip->r_h / tip->r_a, rv, sin(phi) * tip->r_h, tip->h);
            KN_VADD2(&g->pts[3 * k], tip->v, rv);
            KN_VADD2(&g->pts[3 * k], &g->pts[3 * k], o);
            KN_VMOVE(&g->norms[3 * k], o);
            kn_vec_unitize(&g->norms[3 * k]);
        }
    }
}

static void tor_tess_release(struct tor_tess_grid *g)
{
    ku_free(g->pts, TOR_TESS_LABEL);
    ku_free(g->norms, TOR_TESS_LABEL);
    ku_free(g->verts, TOR_TESS_LABEL);
    ku_free(g->faces, TOR_TESS_LABEL);
}

/* The quadrilaterals, counter-clockwise seen from outside. */
static void tor_tess_faces(struct tor_tess_grid *g, struct shell *s)
{
    for (int j = 0; j < g->nt; j++)
        for (int i = 0; i < g->ns; i++) {
            int i1 = (i + 1) % g->ns, j1 = (j + 1) % g->nt;
            struct vertex **quad[4] = { &g->verts[g->ns * j + i], &g->verts[g->ns * j + i1],
                                        &g->verts[g->ns * j1 + i1], &g->verts[g->ns * j1 + i] };
            g->faces[g->ns * j + i] = nmg_cmface(s, quad, 4);
            if (!g->faces[g->ns * j + i])
                ku_log("rt_tor_tess() nmg_cmface failed, w=%d/%d, len=%d/%d\n", j, g->nt, i, g->ns);
        }
}

int rt_tor_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    const struct rt_tor_internal *tip = tor_tess_record(ip);
    if (!tip)
        return PRIM_TESS_REFUSED;
    struct tor_tess_grid g;
    tor_seg_counts(ttol, tip, &g.ns, &g.nt);
    if (!prim_tess_fits(TOR_TESS_LABEL, (double)g.ns * g.nt))
        return PRIM_TESS_REFUSED;
    size_t n = (size_t)g.ns * g.nt;
    g.pts = (fastf_t *)ku_malloc(n * 3 * sizeof(fastf_t), TOR_TESS_LABEL);
    g.norms = (fastf_t *)ku_malloc(n * 3 * sizeof(fastf_t), TOR_TESS_LABEL);
    g.verts = (struct vertex **)ku_calloc(n, sizeof(struct vertex *), TOR_TESS_LABEL);
    g.faces = (struct faceuse **)ku_calloc(n, sizeof(struct faceuse *), TOR_TESS_LABEL);
    tor_tess_points(&g, tip);

    *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    tor_tess_faces(&g, s);
    for (size_t k = 0; k < n; k++)
        if (g.verts[k])
            nmg_vertex_gv(g.verts[k], &g.pts[3 * k]);
    for (size_t k = 0; k < n; k++)
        if (g.faces[k] && (!prim_tess_face_has_length(TOR_TESS_LABEL, g.faces[k]) ||
                           nmg_fu_planeeqn(g.faces[k], tol) < 0)) {
            tor_tess_release(&g);
            return PRIM_TESS_REFUSED;
        }
    for (size_t k = 0; k < n; k++)
        if (g.verts[k])
            prim_tess_vertex_normal(g.verts[k], &g.norms[3 * k]);
    nmg_keu_zl(s, tol);
    nmg_region_a(*r, tol);
    tor_tess_release(&g);
    return 0;
}
