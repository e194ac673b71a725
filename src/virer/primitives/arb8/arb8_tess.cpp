/*
 * arb8_tess.cpp: the eight-vertex polyhedron as a closed non-manifold
 * shell: one face per derived face, either planar (with the derived
 * plane, non-planar quadrilaterals split afterwards) or carrying a
 * bilinear NURBS surface through its corners.
 *
 * Invariant: each stored vertex index owns one vertex slot, so faces
 * meeting at a vertex or an edge share it; every loop runs counter-
 * clockwise seen from outside.  Nothing is made when the faces cannot be
 * derived.
 */
#include "virer/primitives/arb8_tess.h"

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

/* A region of one shell in m holding a face per derived face; fu[i] is
 * null for a face that could not be made (logged with fail). */
static struct shell *arb8_tess_build(struct arb_face_builder *pa, struct nmgregion **r,
                                     struct model *m, struct vertex *verts[8],
                                     struct faceuse *fu[RT_ARB_MAX_FACES], const char *fail)
{
    struct shell *s;
    int i, j;

    memset(verts, 0, 8 * sizeof(*verts));
    *r = nmg_mrsv(m);
    s = (struct shell *)(*r)->s_hd.forw;
    for (i = 0; i < pa->nfaces; i++) {
        struct vertex **vp[4];
        int n = pa->npts[i];
        /* derived faces wind outward when flipped, inward otherwise */
        for (j = 0; j < n; j++)
            vp[j] = &verts[pa->pindex[pa->flipped[i] ? j : n - 1 - j][i]];
        if (rt_debug & RT_DEBUG_PRIM_HITS)
            ku_log("face %d, npts=%d, verts %d %d %d %d\n", i, n, pa->pindex[0][i],
                   pa->pindex[1][i], pa->pindex[2][i], pa->pindex[3][i]);
        fu[i] = nmg_cmface(s, vp, n);
        if (!fu[i])
            ku_log(fail, i);
    }
    return s;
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
    struct faceuse *fu[RT_ARB_MAX_FACES];
    struct shell *s;
    int i;

    (void)ttol;
    if (arb8_tess_faces(&pa, &arb, ip, tol, "(tess)") != RT_ARB_FACES_OK)
        return RT_ARB_TESS_NO_FACES;
    s = arb8_tess_build(&pa, r, m, verts, fu, "rt_arb_tess(): nmg_cmface() fail on face %d\n");
    arb8_tess_place(verts, arb);
    for (i = 0; i < pa.nfaces; i++)
        if (fu[i])
            nmg_face_g(fu[i], pa.faces[i].peqn);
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
    s = arb8_tess_build(&pa, r, m, verts, fu, "rt_arb_tnurb(): nmg_cmface() fail on face %d\n");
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
