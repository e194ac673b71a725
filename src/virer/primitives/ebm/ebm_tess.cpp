/*
 * ebm_tess.cpp: the extruded bitmap as one closed non-manifold shell: the
 * outline loops of its solid cells become the base face at local z = 0
 * (outer boundaries as faces, holes as opposite loops of the first face),
 * coplanar faces are merged and the base is extruded by d along local Z.
 *
 * Invariant: every loop gets vertices of its own, placed at its edges'
 * first points through mat; the edge block and the two vertex arrays are
 * plain blocks freed on every way out but a fatal error.
 */
#include <math.h>
#include <stddef.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/ebm.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/ebm/ebm_edges.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_extrude.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

/* What the face building holds. */
struct ebm_tess_state {
    const struct rt_ebm_internal *eip;
    struct shell *s;
    struct faceuse *base; /* the first outer face */
    struct vertex ***fwd; /* L addresses of start_vertex fields */
    struct vertex **rev;  /* L vertices of a hole, last edge first */
    const struct kn_tol *tol;
};

static void ebm_tess_place(struct vertex *v, const struct ebm_edge *e, const mat_t mat)
{
    const double local[3] = { (double)e->x1, (double)e->y1, 0.0 };
    point_t p;

    KN_MAT4X3PNT(p, mat, local);
    nmg_vertex_gv(v, p);
}

/* Newell's normal of a loop's model points, moved by v when given. */
static void ebm_tess_newell(vect_t nrm, struct ebm_edge *e0, int n, const mat_t mat,
                            const fastf_t *v)
{
    struct ebm_edge *e = e0;
    point_t first, a, b;
    int i;

    KN_VSETALL(nrm, 0.0);
    for (i = 0; i < n; i++, e = (struct ebm_edge *)e->l.forw) {
        const double pa[3] = { (double)e->x1, (double)e->y1, 0.0 };
        const double pb[3] = { (double)e->x2, (double)e->y2, 0.0 };
        KN_MAT4X3PNT(a, mat, pa);
        KN_MAT4X3PNT(b, mat, pb);
        if (v) {
            KN_VADD2(a, a, v);
            KN_VADD2(b, b, v);
        }
        if (i == 0)
            KN_VMOVE(first, a);
        /* relative to the first point, so that far placements keep digits */
        KN_VSUB2(a, a, first);
        KN_VSUB2(b, b, first);
        nrm[0] += (a[1] - b[1]) * (a[2] + b[2]);
        nrm[1] += (a[2] - b[2]) * (a[0] + b[0]);
        nrm[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
}

/* 1 when every edge of the loop from e0, moved by v, still joins two
 * distinct points. */
static int ebm_tess_moved_edges_have_length(struct ebm_edge *e0, int n, const mat_t mat,
                                            const vect_t v)
{
    struct ebm_edge *e = e0;
    int i;

    for (i = 0; i < n; i++, e = (struct ebm_edge *)e->l.forw) {
        const double pa[3] = { (double)e->x1, (double)e->y1, 0.0 };
        const double pb[3] = { (double)e->x2, (double)e->y2, 0.0 };
        point_t a, b;

        KN_MAT4X3PNT(a, mat, pa);
        KN_MAT4X3PNT(b, mat, pb);
        KN_VADD2(a, a, v);
        KN_VADD2(b, b, v);
        if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
            return 0;
    }
    return 1;
}

/* 1 when every loop, moved by v as the extrusion moves the top face,
 * keeps its shape to 1e-6; else 0 (logged).  A depth or a placement so
 * large that the moved points round together would leave the top face
 * without a plane, which the extrusion cannot survive. */
static int ebm_tess_top_keeps_shape(struct ku_list *head, const mat_t mat, const vect_t v)
{
    struct ku_list *lp = head->forw;

    while (lp != head) {
        struct ebm_edge *e0 = (struct ebm_edge *)lp, *e = e0;
        vect_t nb, nt, diff;
        int n = 1;

        while (e->x2 != e0->x1 || e->y2 != e0->y1) {
            e = (struct ebm_edge *)e->l.forw;
            n++;
        }
        ebm_tess_newell(nb, e0, n, mat, NULL);
        ebm_tess_newell(nt, e0, n, mat, v);
        if (!ebm_tess_moved_edges_have_length(e0, n, mat, v)) {
            ku_log("rt_ebm_tess: the top face would round away at this depth and placement\n");
            return 0;
        }
        KN_VSUB2(diff, nt, nb);
        if (!(KN_MAGNITUDE(nb) > 0) || !(KN_MAGNITUDE(diff) <= 1e-6 * KN_MAGNITUDE(nb))) {
            ku_log("rt_ebm_tess: the top face would round away at this depth and placement\n");
            return 0;
        }
        lp = e->l.forw;
    }
    return 1;
}

/* 1 when distinct grid points, at the bottom or the top, stay farther
 * apart in the model than the vertex fusing distance (with room to
 * spare); else 0 (logged).  The model layer fuses closer vertices and
 * then meets edges without length, which it cannot survive.  For an
 * affine mat the closest two are sigma_min of its X and Y columns apart
 * within a face, and the top lies |v . n| above the base. */
static int ebm_tess_cells_resolved(const struct rt_ebm_internal *eip, const vect_t v,
                                   const struct kn_tol *tol)
{
    const double s = 1.0 / eip->mat[15], need = 4.0 * tol->dist;
    vect_t cx, cy, n, e1, e2;
    fastf_t l1, l2;

    if (eip->mat[12] != 0.0 || eip->mat[13] != 0.0 || eip->mat[14] != 0.0) {
        ku_log("rt_ebm_tess: a matrix with a perspective row cannot be tessellated\n");
        return 0;
    }
    KN_VSET(cx, eip->mat[0] * s, eip->mat[4] * s, eip->mat[8] * s);
    KN_VSET(cy, eip->mat[1] * s, eip->mat[5] * s, eip->mat[9] * s);
    kn_eigen2x2(&l1, &l2, e1, e2, KN_VDOT(cx, cx), KN_VDOT(cx, cy), KN_VDOT(cy, cy));
    KN_VCROSS(n, cx, cy);
    if (!(sqrt(fabs(l1)) > need) || !(fabs(KN_VDOT(v, n)) > need * KN_MAGNITUDE(n))) {
        ku_log("rt_ebm_tess: cells smaller than the distance tolerance cannot be tessellated\n");
        return 0;
    }
    return 1;
}

/* An outer loop of n edges from e0 as a face: 0, or -1 when it gets no
 * plane. */
static int ebm_tess_outer(struct ebm_tess_state *ts, struct ebm_edge *e0, int n)
{
    struct ebm_edge *e = e0;
    struct faceuse *fu;
    int i;

    for (i = 0; i < n; i++, e = (struct ebm_edge *)e->l.forw)
        ts->fwd[i] = &e->start_vertex;
    fu = nmg_cmface(ts->s, ts->fwd, n);
    for (i = 0, e = e0; i < n; i++, e = (struct ebm_edge *)e->l.forw)
        ebm_tess_place(e->start_vertex, e, ts->eip->mat);
    /* a placement far out for the cell size rounds neighbours together */
    if (!prim_tess_face_has_length("rt_ebm_tess", fu) || nmg_fu_planeeqn(fu, ts->tol) < 0)
        return -1;
    if (!ts->base)
        ts->base = fu;
    return 0;
}

/* A hole of n edges from e0 as an opposite loop of the base face: 0, or
 * -1 when an edge of it rounds to a point. */
static int ebm_tess_hole(struct ebm_tess_state *ts, struct ebm_edge *e0, int n)
{
    struct ebm_edge *e = e0;
    struct faceuse *fu;
    int i;

    for (i = 0; i < n; i++, e = (struct ebm_edge *)e->l.forw)
        ts->rev[n - 1 - i] = e->start_vertex;
    fu = nmg_add_loop_to_face(ts->s, ts->base, ts->rev, n, OT_OPPOSITE);
    if (!ts->base)
        ts->base = fu;
    for (i = 0, e = e0; i < n; i++, e = (struct ebm_edge *)e->l.forw) {
        struct vertex *v = ts->rev[n - 1 - i];
        if (!v->vg_p)
            ebm_tess_place(v, e, ts->eip->mat);
        e->start_vertex = v;
    }
    return prim_tess_face_has_length("rt_ebm_tess", fu) ? 0 : -1;
}

/* The faces of every loop of the sorted list head: 0, or -1. */
static int ebm_tess_faces(struct ebm_tess_state *ts, struct ku_list *head)
{
    struct ku_list *lp = head->forw;

    while (lp != head) {
        struct ebm_edge *e0 = (struct ebm_edge *)lp, *e = e0;
        int n = 1;

        while (e->x2 != e0->x1 || e->y2 != e0->y1) {
            e = (struct ebm_edge *)e->l.forw;
            n++;
        }
        if (e->solid_right) {
            if (ebm_tess_outer(ts, e0, n) < 0)
                return -1;
        } else if (ebm_tess_hole(ts, e0, n) < 0) {
            return -1;
        }
        lp = e->l.forw;
    }
    return 0;
}

int rt_ebm_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_ebm_internal *eip;
    struct ebm_tess_state ts;
    struct ebm_edge *block = NULL;
    struct ku_list head;
    vect_t up;
    size_t nedges;
    int longest, rc;

    (void)ttol;
    KN_CK_TOL(tol);
    NMG_CK_MODEL(m);
    RT_CK_DB_INTERNAL(ip);
    eip = (const struct rt_ebm_internal *)ip->idb_ptr;
    RT_CK_EBM(eip);
    if (!ebm_grid(eip) || !prim_tess_finite("rt_ebm_tess", eip->mat, 16) ||
        !prim_tess_finite("rt_ebm_tess", &eip->d, 1))
        return RT_EBM_NO_GRID;
    ku_list_init(&head);
    nedges = ebm_collect_edges(&head, &block, eip);
    if (nedges == 0)
        return RT_EBM_NO_GRID; /* no solid cell: nothing to bound */
    /* a side face per edge, and the base and the top */
    if (!prim_tess_fits("rt_ebm_tess", (double)nedges + 2)) {
        ku_free(block, "ebm edges");
        return PRIM_TESS_REFUSED;
    }
    longest = rt_ebm_sort_edges(&head);
    {
        const double depth[3] = { 0.0, 0.0, eip->d };
        KN_MAT4X3VEC(up, eip->mat, depth);
    }
    if (!ebm_tess_cells_resolved(eip, up, tol) || !ebm_tess_top_keeps_shape(&head, eip->mat, up)) {
        ku_free(block, "ebm edges");
        return PRIM_TESS_REFUSED;
    }

    *r = nmg_mrsv(m);
    ts.eip = eip;
    ts.s = (struct shell *)(*r)->s_hd.forw;
    ts.base = NULL;
    ts.tol = tol;
    ts.fwd = (struct vertex ***)ku_calloc((size_t)longest, sizeof(*ts.fwd), "ebm tess fwd");
    ts.rev = (struct vertex **)ku_calloc((size_t)longest, sizeof(*ts.rev), "ebm tess rev");
    rc = ebm_tess_faces(&ts, &head);
    if (rc == 0) {
        nmg_shell_coplanar_face_merge(ts.s, tol, 1, rt_vlfree());
        if (nmg_extrude_face((struct faceuse *)ts.s->fu_hd.forw, up, rt_vlfree(), tol) < 0)
            rc = -1;
    }
    if (rc == 0) {
        nmg_region_a(*r, tol);
        nmg_mark_edges_real(&ts.s->l.magic, rt_vlfree());
    }
    ku_free(ts.fwd, "ebm tess fwd");
    ku_free(ts.rev, "ebm tess rev");
    ku_free(block, "ebm edges");
    return rc;
}
