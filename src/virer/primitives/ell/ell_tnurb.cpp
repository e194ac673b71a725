/*
 * ell_tnurb.cpp: the ellipsoid (and sphere) as one face carrying the exact
 * rational NURBS surface, and that surface for any mapped unit sphere.
 *
 * Invariant: the surface's u runs from the pole z = -1 (u = 0) to z = +1
 * (u = 1) over five columns, its v round the axis over nine rows (the last
 * repeating the first); the face's loop runs along the boundary of the
 * unit parameter square, S-S on u = 0, S-N on v = 0, N-N on u = 1 and N-S
 * on v = 1, its two vertices at the poles.  The caller's record is never
 * written.
 */
#include "virer/primitives/ell_tess.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

/* Columns (u, pole to pole) and rows (v, round the axis) of the mesh. */
#define ELL_SNURB_COLS 5
#define ELL_SNURB_ROWS 9
/* Four homogeneous coordinates, rational. */
#define ELL_SNURB_PT_TYPE 133

void nmg_sphere_face_snurb(struct faceuse *fu, const mat_t mat)
{
    NMG_CK_FACEUSE(fu);
    const double h = sqrt(0.5);
    static const double xr[ELL_SNURB_ROWS] = { 1, 1, 0, -1, -1, -1, 0, 1, 1 };
    static const double yr[ELL_SNURB_ROWS] = { 0, -1, -1, -1, 0, 1, 1, 1, 0 };
    static const double hc[ELL_SNURB_COLS] = { 0, 1, 1, 1, 0 };
    static const double zc[ELL_SNURB_COLS] = { -1, -1, 0, 1, 1 };
    nmg_face_g_snurb(fu, 3, 3, 8, 12, NULL, NULL, ELL_SNURB_ROWS, ELL_SNURB_COLS, ELL_SNURB_PT_TYPE,
                     NULL);
    struct face_g_snurb *fg = fu->f_p->g.snurb_p;
    static const double uk[8] = { 0, 0, 0, 0.5, 0.5, 1, 1, 1 };
    static const double vk[12] = { 0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1 };
    for (int k = 0; k < 8; k++)
        fg->u.knots[k] = uk[k];
    for (int k = 0; k < 12; k++)
        fg->v.knots[k] = vk[k];
    for (int r = 0; r < ELL_SNURB_ROWS; r++) {
        double wr = r % 2 ? h : 1.0;
        for (int c = 0; c < ELL_SNURB_COLS; c++) {
            double w = wr * (c % 2 ? h : 1.0);
            hvect_t p = { w * xr[r] * hc[c], w * yr[r] * hc[c], w * zc[c], w };
            KN_MAT4X4PNT(&fg->ctl_points[(ELL_SNURB_COLS * r + c) * 4], mat, p);
        }
    }
}

int rt_ell_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    RT_CK_DB_INTERNAL(ip);
    KN_CK_TOL(tol);
    const struct rt_ell_internal *eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    struct ell_tess_axes ax;
    int refusal = ell_tess_axes("tnurb", eip, tol, &ax);
    if (refusal)
        return refusal;
    /* homogeneous unit-sphere points straight to model space */
    mat_t mat;
    for (int i = 0; i < 3; i++) {
        mat[4 * i + 0] = ax.a[i];
        mat[4 * i + 1] = ax.b[i];
        mat[4 * i + 2] = ax.c[i];
        mat[4 * i + 3] = ax.v[i];
    }
    mat[12] = mat[13] = mat[14] = 0.0;
    mat[15] = 1.0;

    *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    struct vertex *south = NULL, *north = NULL;
    struct vertex **loop[4] = { &south, &south, &north, &north };
    struct faceuse *fu = nmg_cmface(s, loop, 4);
    if (!fu) {
        ku_log("rt_ell_tnurb(): nmg_cmface() fail on face\n");
        return RT_ELL_TESS_REFUSED;
    }
    static const fastf_t uv[5][3] = {
        { 0, 1, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }
    };
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    NMG_CK_LOOPUSE(lu);
    int k = 0;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        NMG_CK_EDGEUSE(eu);
        nmg_vertexuse_a_cnurb(eu->vu_p, uv[k]);
        nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, uv[k + 1]);
        k++;
    }
    point_t p;
    KN_VSUB2(p, ax.v, ax.c);
    nmg_vertex_gv(south, p);
    KN_VADD2(p, ax.v, ax.c);
    nmg_vertex_gv(north, p);
    nmg_sphere_face_snurb(fu, mat);
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    nmg_edge_g_cnurb_plinear(eu);
    nmg_region_a(*r, tol);
    return 0;
}
