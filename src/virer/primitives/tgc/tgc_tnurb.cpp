/*
 * tgc_tnurb.cpp: the truncated general cone as three faces with exact
 * NURBS geometry: two trimmed bilinear disks on the end planes and the
 * rational ruled side between the end ellipses.
 *
 * Invariant: the base matrix maps the unit disk's space to V + x P0 + y Q0
 * + z n0, the top matrix to V + H + x P1 + y Q1 + z n1, with (P, Q) the
 * semi-axes (A, B) and (C, D), or (B, A) and (D, C) when that turns them
 * positively about H; so every surface's own normal points out of the
 * solid and the faces need no flip.  The two vertices sit at the ends of
 * the first semi-axes.
 */
#include "virer/primitives/tgc_tess.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/tgc.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nurb.h"

#define TGC_TNURB_LABEL "rt_tgc_tnurb"
/* Point types: three coordinates, plain; three homogeneous parameter
 * coordinates, rational; four homogeneous coordinates, rational. */
#define TGC_TNURB_PT_XYZ  100
#define TGC_TNURB_PT_UVW  103
#define TGC_TNURB_PT_XYZW 135

/* The knots of a full circle of four rational quadratic arcs. */
static const double tgc_tnurb_circle_knots[12] = { 0,   0,    0,    0.25, 0.25, 0.5,
                                                   0.5, 0.75, 0.75, 1,    1,    1 };

/* The matrix taking (x, y, z) to o + x p + y q + z unit(p x q). */
static void tgc_tnurb_frame(mat_t m, const point_t o, const vect_t p, const vect_t q)
{
    vect_t n;
    KN_VCROSS(n, p, q);
    kn_vec_unitize(n);
    for (int i = 0; i < 3; i++) {
        m[4 * i + 0] = p[i];
        m[4 * i + 1] = q[i];
        m[4 * i + 2] = n[i];
        m[4 * i + 3] = o[i];
    }
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
}

/* The surface point at (u, v), divided by its weight when rational. */
static void tgc_tnurb_point(const struct face_g_snurb *fg, double u, double v, point_t out)
{
    hvect_t h;
    nmg_nurb_s_eval(fg, u, v, h);
    if (fg->pt_type & 1) {
        int w = (fg->pt_type >> 5) - 1;
        KN_VSCALE(out, h, 1.0 / h[w]);
    } else {
        KN_VMOVE(out, h);
    }
}

void nmg_tgc_disk_face(struct faceuse *fu, const mat_t m, double z0, int flag)
{
    NMG_CK_FACEUSE(fu);
    nmg_face_g_snurb(fu, 2, 2, 4, 4, NULL, NULL, 2, 2, TGC_TNURB_PT_XYZ, NULL);
    struct face_g_snurb *fg = fu->f_p->g.snurb_p;
    static const double k01[4] = { 0, 0, 1, 1 };
    for (int k = 0; k < 4; k++)
        fg->u.knots[k] = fg->v.knots[k] = k01[k];
    double s = flag ? 1.0 : -1.0;
    const double corner[4][3] = { { s, -1, z0 }, { -s, -1, z0 }, { s, 1, z0 }, { -s, 1, z0 } };
    for (int k = 0; k < 4; k++) {
        hvect_t p = { corner[k][0], corner[k][1], corner[k][2], 1.0 }, q;
        KN_MAT4X4PNT(q, m, p);
        KN_VSCALE(&fg->ctl_points[3 * k], q, 1.0 / q[3]);
    }
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    NMG_CK_LOOPUSE(lu);
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
    NMG_CK_EDGEUSE(eu);
    point_t at;
    tgc_tnurb_point(fg, flag ? 0.0 : 1.0, 0.5, at);
    nmg_vertex_gv(eu->vu_p->v_p, at);

    nmg_edge_g_cnurb(eu, 3, 12, NULL, 9, TGC_TNURB_PT_UVW, NULL);
    struct edge_g_cnurb *eg = eu->g.cnurb_p;
    for (int k = 0; k < 12; k++)
        eg->k.knots[k] = tgc_tnurb_circle_knots[k];
    const double h = sqrt(0.5);
    const double set[9][3] = { { 0, 0.5, 1 }, { 0, 0, h },   { 0.5, 0, 1 },
                               { h, 0, h },   { 1, 0.5, 1 }, { h, h, h },
                               { 0.5, 1, 1 }, { 0, h, h },   { 0, 0.5, 1 } };
    const double unset[9][3] = { { 1, 0.5, 1 }, { h, h, h },   { 0.5, 1, 1 },
                                 { 0, h, h },   { 0, 0.5, 1 }, { 0, 0, h },
                                 { 0.5, 0, 1 }, { h, 0, h },   { 1, 0.5, 1 } };
    for (int k = 0; k < 9; k++)
        KN_VMOVE(&eg->ctl_points[3 * k], flag ? set[k] : unset[k]);
}

void nmg_tgc_nurb_side(struct faceuse *fu, const mat_t top, const mat_t base)
{
    NMG_CK_FACEUSE(fu);
    nmg_face_g_snurb(fu, 3, 2, 12, 4, NULL, NULL, 2, 9, TGC_TNURB_PT_XYZW, NULL);
    struct face_g_snurb *fg = fu->f_p->g.snurb_p;
    static const double k01[4] = { 0, 0, 1, 1 };
    for (int k = 0; k < 12; k++)
        fg->u.knots[k] = tgc_tnurb_circle_knots[k];
    for (int k = 0; k < 4; k++)
        fg->v.knots[k] = k01[k];
    const double h = sqrt(0.5);
    const double circle[9][4] = { { 1, 0, 0, 1 },   { h, -h, 0, h }, { 0, -1, 0, 1 },
                                  { -h, -h, 0, h }, { -1, 0, 0, 1 }, { -h, h, 0, h },
                                  { 0, 1, 0, 1 },   { h, h, 0, h },  { 1, 0, 0, 1 } };
    for (int k = 0; k < 9; k++) {
        KN_MAT4X4PNT(&fg->ctl_points[4 * k], top, circle[k]);
        KN_MAT4X4PNT(&fg->ctl_points[4 * (9 + k)], base, circle[k]);
    }
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    NMG_CK_LOOPUSE(lu);
    struct edgeuse *eus[4];
    eus[0] = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
    for (int k = 1; k < 4; k++)
        eus[k] = (struct edgeuse *)eus[k - 1]->l.forw;
    for (int k = 0; k < 4; k++)
        NMG_CK_EDGEUSE(eus[k]);
    point_t at;
    tgc_tnurb_point(fg, 0.0, 0.0, at);
    nmg_vertex_gv(eus[0]->vu_p->v_p, at);
    tgc_tnurb_point(fg, 1.0, 1.0, at);
    nmg_vertex_gv(eus[2]->vu_p->v_p, at);
    /* the boundary of the unit square: v = 0 the top circle, u = 1 down
     * the seam, v = 1 the base circle, u = 0 up the seam */
    static const fastf_t uv[5][3] = {
        { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 0, 0 }
    };
    for (int k = 0; k < 4; k++) {
        nmg_vertexuse_a_cnurb(eus[k]->vu_p, uv[k]);
        nmg_vertexuse_a_cnurb(eus[k]->eumate_p->vu_p, uv[k + 1]);
    }
    for (int k = 0; k < 4; k++)
        nmg_edge_g_cnurb_plinear(eus[k]);
}

/* A one-edge face on vertex *v, its loop's uses at parameters 0 and 1. */
static struct faceuse *tgc_tnurb_disk(struct shell *s, struct vertex **v)
{
    struct vertex **loop[1] = { v };
    struct faceuse *fu = nmg_cmface(s, loop, 1);
    NMG_CK_FACEUSE(fu);
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
    NMG_CK_EDGEUSE(eu);
    static const fastf_t p0[3] = { 0, 0, 0 }, p1[3] = { 1, 0, 0 };
    nmg_vertexuse_a_cnurb(eu->vu_p, p0);
    nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, p1);
    return fu;
}

/* The first edgeuse of fu's loop. */
static struct edgeuse *tgc_tnurb_first_eu(struct faceuse *fu)
{
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    NMG_CK_LOOPUSE(lu);
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
    NMG_CK_EDGEUSE(eu);
    return eu;
}

int rt_tgc_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    RT_CK_DB_INTERNAL(ip);
    KN_CK_TOL(tol);
    const struct rt_tgc_internal *tip = (const struct rt_tgc_internal *)ip->idb_ptr;
    RT_CK_TGC(tip);
    const fastf_t *vs[6] = { tip->v, tip->h, tip->a, tip->b, tip->c, tip->d };
    for (int i = 0; i < 6; i++)
        if (!prim_tess_finite(TGC_TNURB_LABEL, vs[i], 3))
            return RT_TGC_TESS_FAIL;
    /* the roles that turn positively about H, judged from whichever end
     * has each semi-axis */
    vect_t w;
    KN_VCROSS(w, KN_MAGSQ(tip->a) > 0.0 ? tip->a : tip->c,
              KN_MAGSQ(tip->b) > 0.0 ? tip->b : tip->d);
    int swap = KN_VDOT(w, tip->h) < 0.0;
    point_t vh;
    KN_VADD2(vh, tip->v, tip->h);
    mat_t top, base;
    tgc_tnurb_frame(top, vh, swap ? tip->d : tip->c, swap ? tip->c : tip->d);
    tgc_tnurb_frame(base, tip->v, swap ? tip->b : tip->a, swap ? tip->a : tip->b);

    *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    struct vertex *vtop = NULL, *vbase = NULL;
    struct faceuse *ftop = tgc_tnurb_disk(s, &vtop);
    nmg_tgc_disk_face(ftop, top, 0.0, 0);
    struct faceuse *fbase = tgc_tnurb_disk(s, &vbase);
    nmg_tgc_disk_face(fbase, base, 0.0, 1);
    struct vertex **side[4] = { &vtop, &vtop, &vbase, &vbase };
    struct faceuse *fside = nmg_cmface(s, side, 4);
    NMG_CK_FACEUSE(fside);
    nmg_tgc_nurb_side(fside, top, base);
    /* the side's circles onto the disks' edges (making the side may have
     * shared them already) */
    struct edgeuse *se = tgc_tnurb_first_eu(fside), *dt = tgc_tnurb_first_eu(ftop);
    if (se->e_p != dt->e_p)
        nmg_je(dt, se);
    struct edgeuse *se3 = (struct edgeuse *)((struct edgeuse *)se->l.forw)->l.forw;
    struct edgeuse *db = tgc_tnurb_first_eu(fbase);
    if (se3->e_p != db->e_p)
        nmg_je(db, se3);
    nmg_region_a(*r, tol);
    return 0;
}
