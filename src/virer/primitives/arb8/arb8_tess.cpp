/*
 * arb8_tess.cpp: the eight-vertex polyhedron as a closed non-manifold
 * shell: one face per derived face, either planar (with the derived
 * plane, non-planar quadrilaterals split afterwards) or carrying a
 * bilinear NURBS surface through its corners.
 *
 * Invariant: each stored vertex index owns one vertex slot, so faces
 * meeting at a vertex or an edge share it; every loop runs counter-
 * clockwise seen from outside.  Nothing is made when the faces cannot be
 * derived, nor by the planar slot when a face that the planarity repair
 * would split cannot be cut into two triangles facing outward, at the
 * precision of its coordinates.
 */
#include "virer/primitives/arb8_tess.h"

#include <math.h>
#include <string.h>

#include "ku/log.h"
#include "kn/tol.h"
#include "virer/debug.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arb8_ray.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

/* Control points of three doubles, not rational. */
#define ARB8_TESS_PT_XYZ 100
/* Largest coordinate of a face to be split relative to the distance
 * tolerance (2^-40: the tolerance some 4,096 units in the last place;
 * 550 km at the default tolerance). */
#define ARB8_TESS_PRECISION 9.094947017729282e-13
/* Least turn of a corner of such a face relative to the square of its
 * largest coordinate (2^-46: 64 units in the last place of the products
 * the repair's loop areas sum; a 1 mm corner fails from some 8 km out). */
#define ARB8_TESS_AREA_NOISE 1.4210854715202004e-14

/* The faces of ip's record derived under tol: RT_ARB_FACES_OK or
 * RT_ARB_FACES_TOO_FEW (with the derivation's message). */
static int arb8_tess_faces(struct arb_face_builder *pa, const struct rt_arb_internal **arbp,
                           const struct rt_db_internal *ip, const struct kn_tol *tol,
                           const char *name)
{
    RT_CK_DB_INTERNAL(ip);
    *arbp = (const struct rt_arb_internal *)ip->idb_ptr;
    RT_CK_ARB(*arbp);
    memset(pa, 0, sizeof(*pa));
    pa->tol_sq = tol->dist_sq;
    pa->want_uv = 0;
    return rt_arb_make_faces(pa, *arbp, name);
}

/* How the planar slot builds a derived face. */
enum arb8_tess_cut {
    ARB8_TESS_WHOLE,   /* one face (the planarity repair splits it when it must) */
    ARB8_TESS_CUT_02,  /* two triangles cut along loop corners 0 and 2 */
    ARB8_TESS_CUT_13,  /* two triangles cut along loop corners 1 and 3 */
    ARB8_TESS_UNSOUND  /* twisted or folded: no cut leaves outward triangles */
};

/* A region of one shell in m holding a face per derived face (two
 * triangles for a face that cut[] cuts; cut null: none); fu[i] (and
 * fu2[i] for the second triangle) null for a face that could not be made
 * (logged with fail). */
static struct shell *arb8_tess_build(struct arb_face_builder *pa, struct nmgregion **r,
                                     struct model *m, struct vertex *verts[8],
                                     struct faceuse *fu[RT_ARB_MAX_FACES], const int *cut,
                                     struct faceuse *fu2[RT_ARB_MAX_FACES], const char *fail)
{
    struct shell *s;
    int i, j;

    memset(verts, 0, 8 * sizeof(*verts));
    *r = nmg_mrsv(m);
    s = (struct shell *)(*r)->s_hd.forw;
    for (i = 0; i < pa->nfaces; i++) {
        struct vertex **vp[4];
        int n = pa->npts[i];
        int how = cut ? cut[i] : ARB8_TESS_WHOLE;
        /* derived faces wind outward when flipped, inward otherwise */
        for (j = 0; j < n; j++)
            vp[j] = &verts[pa->pindex[pa->flipped[i] ? j : n - 1 - j][i]];
        if (rt_debug & RT_DEBUG_PRIM_HITS)
            ku_log("face %d, npts=%d, verts %d %d %d %d\n", i, n, pa->pindex[0][i],
                   pa->pindex[1][i], pa->pindex[2][i], pa->pindex[3][i]);
        if (fu2)
            fu2[i] = NULL;
        if (how == ARB8_TESS_WHOLE) {
            fu[i] = nmg_cmface(s, vp, n);
        } else {
            int k = how == ARB8_TESS_CUT_02 ? 0 : 1;
            struct vertex **t1[3] = { vp[k], vp[k + 1], vp[k + 2] };
            struct vertex **t2[3] = { vp[k], vp[k + 2], vp[(k + 3) % 4] };
            fu[i] = nmg_cmface(s, t1, 3);
            fu2[i] = nmg_cmface(s, t2, 3);
        }
        if (!fu[i] || (fu2 && how != ARB8_TESS_WHOLE && !fu2[i]))
            ku_log(fail, i);
    }
    return s;
}

/* Twice the area of the triangle a b c about the outward normal n:
 * negative when it turns inward. */
static double arb8_tess_turn(const fastf_t *n, const fastf_t *a, const fastf_t *b,
                             const fastf_t *c)
{
    vect_t ab, ac, x;

    KN_VSUB2(ab, b, a);
    KN_VSUB2(ac, c, a);
    KN_VCROSS(x, ab, ac);
    return KN_VDOT(n, x);
}

/* The largest coordinate of the npts corners c. */
static double arb8_tess_extent(const fastf_t *c[4], int npts)
{
    double big = 0.0;
    int j, k;

    for (j = 0; j < npts; j++)
        for (k = 0; k < 3; k++)
            big = fmax(big, fabs(c[j][k]));
    return big;
}

/* How face i is built.  A face within tol of its plane, or convex (both
 * diagonals leave two triangles facing outward), stays whole for the
 * planarity repair.  A concave one has a single sound cut, made here:
 * the repair's triangulator may take the other diagonal and end in a
 * fatal error.  The repair works in absolute coordinates, so a face far
 * from the origin for the tolerance, or with a corner whose turn is lost
 * in the rounding of the loop areas there (a corner on the line through
 * its neighbours included), is unsound; so is one with no sound cut
 * (twisted or folded): the triangulator or the plane fit after it would
 * fail, or a triangle would turn inside out.  A triangle is off its
 * plane only by rounding, which the repair's fit mends. */
static int arb8_tess_cut_of(const struct arb_face_builder *pa, const struct rt_arb_internal *arb,
                            int i, const struct kn_tol *tol)
{
    const fastf_t *n = pa->faces[i].peqn;
    const fastf_t *c[4];
    double turn[4], off = 0.0;
    int npts = pa->npts[i], j;

    for (j = 0; j < npts; j++) {
        c[j] = arb->pt[pa->pindex[pa->flipped[i] ? j : npts - 1 - j][i]];
        off = fmax(off, fabs(KN_VDOT(n, c[j]) - n[3]));
    }
    if (!(off > tol->dist))
        return ARB8_TESS_WHOLE;
    double big = arb8_tess_extent(c, npts);
    if (!(big * ARB8_TESS_PRECISION < tol->dist))
        return ARB8_TESS_UNSOUND;
    double eps = fmax(2.0 * tol->dist_sq, ARB8_TESS_AREA_NOISE * big * big);
    for (j = 0; j < npts; j++) {
        turn[j] = arb8_tess_turn(n, c[j], c[(j + 1) % npts], c[(j + 2) % npts]);
        if (!(fabs(turn[j]) > eps))
            return ARB8_TESS_UNSOUND;
    }
    if (npts != 4)
        return ARB8_TESS_WHOLE;
    /* turn[j] is that of the triangle j, j + 1, j + 2: cut 0-2 leaves the
       triangles 0 1 2 and 2 3 0, cut 1-3 the triangles 1 2 3 and 3 0 1 */
    int cut02 = turn[0] > eps && turn[2] > eps, cut13 = turn[1] > eps && turn[3] > eps;
    if (cut02 && cut13)
        return ARB8_TESS_WHOLE;
    if (cut02)
        return ARB8_TESS_CUT_02;
    return cut13 ? ARB8_TESS_CUT_13 : ARB8_TESS_UNSOUND;
}

/* cut[] of every face of pa: -1, or the first unsound face. */
static int arb8_tess_cuts(const struct arb_face_builder *pa, const struct rt_arb_internal *arb,
                          const struct kn_tol *tol, int cut[RT_ARB_MAX_FACES])
{
    int i;

    for (i = 0; i < pa->nfaces; i++) {
        cut[i] = arb8_tess_cut_of(pa, arb, i, tol);
        if (cut[i] == ARB8_TESS_UNSOUND)
            return i;
    }
    return -1;
}

/* The plane through the corners of the triangle fu, outward by its
 * winding (a cut's triangles turn outward, so it is never degenerate). */
static void arb8_tess_triangle_plane(struct faceuse *fu)
{
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
    eu = (struct edgeuse *)eu->l.forw;
    const fastf_t *b = eu->vu_p->v_p->vg_p->coord;
    eu = (struct edgeuse *)eu->l.forw;
    const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
    vect_t ab, ac;
    plane_t pl;

    KN_VSUB2(ab, b, a);
    KN_VSUB2(ac, c, a);
    KN_VCROSS(pl, ab, ac);
    KN_VSCALE(pl, pl, 1.0 / KN_MAGNITUDE(pl));
    pl[3] = KN_VDOT(pl, a);
    nmg_face_g(fu, pl);
}

static void arb8_tess_place(struct vertex *verts[8], const struct rt_arb_internal *arb)
{
    int k;

    for (k = 0; k < 8; k++)
        if (verts[k])
            nmg_vertex_gv(verts[k], arb->pt[k]);
}

int rt_arb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    struct arb_face_builder pa;
    const struct rt_arb_internal *arb;
    struct vertex *verts[8];
    struct faceuse *fu[RT_ARB_MAX_FACES], *fu2[RT_ARB_MAX_FACES];
    int cut[RT_ARB_MAX_FACES];
    struct shell *s;
    int i;

    (void)ttol;
    if (arb8_tess_faces(&pa, &arb, ip, tol, "(tess)") != RT_ARB_FACES_OK)
        return RT_ARB_TESS_NO_FACES;
    i = arb8_tess_cuts(&pa, arb, tol, cut);
    if (i >= 0) {
        ku_log("rt_arb_tess(): face %d is twisted, folded or finer than its coordinates' "
               "precision and cannot be made planar\n",
               i);
        return RT_ARB_TESS_TWISTED;
    }
    s = arb8_tess_build(&pa, r, m, verts, fu, cut, fu2,
                        "rt_arb_tess(): nmg_cmface() fail on face %d\n");
    arb8_tess_place(verts, arb);
    for (i = 0; i < pa.nfaces; i++) {
        if (cut[i] == ARB8_TESS_WHOLE) {
            if (fu[i])
                nmg_face_g(fu[i], pa.faces[i].peqn);
            continue;
        }
        if (fu[i])
            arb8_tess_triangle_plane(fu[i]);
        if (fu2[i])
            arb8_tess_triangle_plane(fu2[i]);
    }
    nmg_mark_edges_real(&s->l.magic, rt_vlfree());
    nmg_region_a(*r, tol);
    nmg_make_faces_within_tol(s, rt_vlfree(), tol);
    return 0;
}

/* The k-th edgeuse of fu's first loop, k from 0. */
static struct edgeuse *arb8_tess_eu(struct faceuse *fu, int k)
{
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct ku_list *lp = lu->down_hd.forw;

    while (k-- > 0)
        lp = lp->forw;
    return (struct edgeuse *)lp;
}

/* The corners' surface parameters, on the use starting each edgeuse and
 * on its predecessor's mate, which ends there. */
static void arb8_tess_corner_params(struct faceuse *fu, int n)
{
    static const fastf_t uvw[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
    int k;

    for (k = 0; k < n; k++) {
        struct edgeuse *eu = arb8_tess_eu(fu, k), *prev = arb8_tess_eu(fu, (k + n - 1) % n);
        nmg_vertexuse_a_cnurb(eu->vu_p, uvw[k]);
        nmg_vertexuse_a_cnurb(prev->eumate_p->vu_p, uvw[k]);
    }
}

/* The bilinear surface through the face's corners: control point 2v + u
 * of each corner, the parallelogram's fourth corner on a triangle. */
static void arb8_tess_surface(struct faceuse *fu, int n)
{
    static const int slot[4] = { 0, 1, 3, 2 };
    struct face_g_snurb *fg;
    int k, c;

    nmg_face_g_snurb(fu, 2, 2, 4, 4, NULL, NULL, 2, 2, ARB8_TESS_PT_XYZ, NULL);
    fg = fu->f_p->g.snurb_p;
    for (k = 0; k < 4; k++) {
        fg->u.knots[k] = k < 2 ? 0.0 : 1.0;
        fg->v.knots[k] = k < 2 ? 0.0 : 1.0;
    }
    for (k = 0; k < n; k++) {
        struct edgeuse *eu = arb8_tess_eu(fu, k);
        KN_VMOVE(&fg->ctl_points[3 * slot[k]], eu->vu_p->v_p->vg_p->coord);
        nmg_edge_g_cnurb_plinear(eu);
    }
    if (n == 3)
        for (c = 0; c < 3; c++)
            fg->ctl_points[3 * 2 + c] =
                fg->ctl_points[3 * 3 + c] - fg->ctl_points[3 * 1 + c] + fg->ctl_points[c];
}

int rt_arb_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kn_tol *tol)
{
    struct arb_face_builder pa;
    const struct rt_arb_internal *arb;
    struct vertex *verts[8];
    struct faceuse *fu[RT_ARB_MAX_FACES];
    struct shell *s;
    int i;

    if (arb8_tess_faces(&pa, &arb, ip, tol, "(tnurb)") != RT_ARB_FACES_OK)
        return RT_ARB_TESS_NO_FACES;
    s = arb8_tess_build(&pa, r, m, verts, fu, NULL, NULL,
                        "rt_arb_tnurb(): nmg_cmface() fail on face %d\n");
    for (i = 0; i < pa.nfaces; i++)
        if (fu[i])
            arb8_tess_corner_params(fu[i], pa.npts[i]);
    arb8_tess_place(verts, arb);
    for (i = 0; i < pa.nfaces; i++)
        if (fu[i])
            arb8_tess_surface(fu[i], pa.npts[i]);
    nmg_mark_edges_real(&s->l.magic, rt_vlfree());
    nmg_region_a(*r, tol);
    return 0;
}
