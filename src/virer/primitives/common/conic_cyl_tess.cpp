/*
 * conic_cyl_tess.cpp: the tessellation of the right parabolic and
 * hyperbolic cylinders into one closed shell: the two end faces on the
 * refined cross-section, one quad per chord of it along H (the last one
 * the rectangular face), the body quads' vertexuses carrying the body's
 * analytic normals.
 *
 * Invariant: every face is made through nmg_cmface from the caller's
 * vertex variables, so each edge is shared as soon as its second face is
 * made and every faceuse has its orientation; the end loops run opposite
 * ways, so all faces wind outward.  Every scratch array is released on
 * every return (a fatal error inside the non-manifold calls leaves them,
 * as it leaves the model, to the caller's recovery).
 */
#include <math.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/primitives/common/conic.h"
#include "virer/primitives/common/conic_cyl.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

enum { CCT_Y = 1, CCT_Z = 2 };

#define CCT_LABEL "conic cylinder tessellation"

/* The scratch of one tessellation. */
struct cct_scratch {
    int n;
    fastf_t *front, *back, *norm;    /* n points each */
    struct vertex **fv, **bv, **rev; /* n + 1 each */
    struct faceuse **fu;             /* n + 2 */
};

static void cct_alloc(struct cct_scratch *sc, int n)
{
    sc->n = n;
    sc->front = (fastf_t *)ku_calloc((size_t)n, 3 * sizeof(fastf_t), CCT_LABEL);
    sc->back = (fastf_t *)ku_calloc((size_t)n, 3 * sizeof(fastf_t), CCT_LABEL);
    sc->norm = (fastf_t *)ku_calloc((size_t)n, 3 * sizeof(fastf_t), CCT_LABEL);
    sc->fv = (struct vertex **)ku_calloc((size_t)n + 1, sizeof(struct vertex *), CCT_LABEL);
    sc->bv = (struct vertex **)ku_calloc((size_t)n + 1, sizeof(struct vertex *), CCT_LABEL);
    sc->rev = (struct vertex **)ku_calloc((size_t)n + 1, sizeof(struct vertex *), CCT_LABEL);
    sc->fu = (struct faceuse **)ku_calloc((size_t)n + 2, sizeof(struct faceuse *), CCT_LABEL);
}

static void cct_release(struct cct_scratch *sc)
{
    ku_free(sc->front, CCT_LABEL);
    ku_free(sc->back, CCT_LABEL);
    ku_free(sc->norm, CCT_LABEL);
    ku_free(sc->fv, CCT_LABEL);
    ku_free(sc->bv, CCT_LABEL);
    ku_free(sc->rev, CCT_LABEL);
    ku_free(sc->fu, CCT_LABEL);
}

/* Points and body normals of the refined section (freed here). */
static void cct_points(struct cct_scratch *sc, const struct conic_cyl *cc, struct rt_pnt_node *list)
{
    double bmag = KN_MAGNITUDE(cc->B);
    vect_t hunit, bunit, runit, ln;
    struct rt_pnt_node *p = list;
    int i;

    KN_VMOVE(hunit, cc->H);
    kn_vec_unitize(hunit);
    KN_VMOVE(bunit, cc->B);
    kn_vec_unitize(bunit);
    KN_VCROSS(runit, bunit, hunit);
    for (i = 0; i < sc->n && p; i++, p = p->next) {
        double y = p->p[CCT_Y], z = p->p[CCT_Z];
        KN_VJOIN2(&sc->front[3 * i], cc->V, y, runit, -z, bunit);
        KN_VADD2(&sc->back[3 * i], &sc->front[3 * i], cc->H);
        /* the curve's outward gradient in the section frame, (y, z) */
        if (cc->hyperbolic)
            KN_VSET(ln, 0.0, bmag * (bmag + 2.0 * cc->c) * y, -cc->r * cc->r * (z + bmag + cc->c));
        else
            KN_VSET(ln, 0.0, 2.0 * y, -cc->r * cc->r / bmag);
        KN_VCOMB2(&sc->norm[3 * i], ln[CCT_Y], runit, -ln[CCT_Z], bunit);
        kn_vec_unitize(&sc->norm[3 * i]);
    }
    rt_pnt_list_free(list);
}

/* Drop the section's points nearer than dist to the point kept before
 * them (the last point stays; its too-near predecessor goes instead), so
 * that no edge is shorter than the model's distance tolerance: such faces
 * get no plane.  The number of points left. */
static int cct_thin(struct rt_pnt_node *list, double dist)
{
    struct rt_pnt_node *p = list;
    int n = 1;

    while (p->next) {
        struct rt_pnt_node *q = p->next;
        vect_t d;
        KN_VSUB2(d, q->p, p->p);
        int last = q->next == NULL;
        if (KN_MAGNITUDE(d) >= dist || (last && p == list)) {
            p = q;
            n++;
            continue;
        }
        if (!last) {
            p->next = q->next;
            ku_free(q, "struct rt_pnt_node (KU_ALLOC) approximate curve");
            continue;
        }
        /* the last point is too near p: p goes, unless p is the first */
        struct rt_pnt_node *before = list;
        while (before->next != p)
            before = before->next;
        before->next = q;
        ku_free(p, "struct rt_pnt_node (KU_ALLOC) approximate curve");
        n--;
        p = before;
    }
    return n;
}

/* The n + 2 faces of the shell s, their vertices placed. */
static void cct_faces(struct cct_scratch *sc, struct shell *s)
{
    int n = sc->n, i;
    struct vertex ***loop =
        (struct vertex ***)ku_calloc((size_t)n, sizeof(struct vertex **), CCT_LABEL);

    for (i = 0; i < n; i++)
        loop[i] = &sc->fv[i];
    sc->fu[0] = nmg_cmface(s, loop, n);
    for (i = 0; i < n; i++)
        loop[i] = &sc->bv[i];
    sc->fu[1] = nmg_cmface(s, loop, n);
    ku_free(loop, CCT_LABEL);
    /* the far end's loop runs the other way round the section */
    for (i = 0; i < n; i++)
        sc->rev[i] = sc->bv[n - 1 - i];
    sc->fv[n] = sc->fv[0];
    sc->rev[n] = sc->rev[0];
    for (i = 0; i < n; i++) {
        struct vertex **quad[4] = { &sc->fv[i], &sc->rev[i], &sc->rev[i + 1], &sc->fv[i + 1] };
        sc->fu[i + 2] = nmg_cmface(s, quad, 4);
    }
    for (i = 0; i < n; i++) {
        NMG_CK_VERTEX(sc->fv[i]);
        NMG_CK_VERTEX(sc->rev[i]);
        nmg_vertex_gv(sc->fv[i], &sc->front[3 * i]);
        nmg_vertex_gv(sc->rev[i], &sc->back[3 * i]);
    }
}

/* Whether fu lies on one of the flat faces. */
static int cct_flat(const struct cct_scratch *sc, const struct faceuse *fu)
{
    return fu->f_p == sc->fu[0]->f_p || fu->f_p == sc->fu[1]->f_p ||
           fu->f_p == sc->fu[sc->n + 1]->f_p;
}

/* The body normal on every body-quad use of v. */
static void cct_vertex_normals(const struct cct_scratch *sc, struct vertex *v, const fastf_t *n)
{
    vect_t neg;
    struct ku_list *lp;

    KN_VREVERSE(neg, n);
    for (lp = v->vu_hd.forw; lp != &v->vu_hd; lp = lp->forw) {
        struct vertexuse *vu = (struct vertexuse *)lp;
        struct faceuse *fu = nmg_find_fu_of_vu(vu);
        if (!fu || cct_flat(sc, fu))
            continue;
        if (fu->orientation == OT_SAME)
            nmg_vertexuse_nv(vu, n);
        else if (fu->orientation == OT_OPPOSITE)
            nmg_vertexuse_nv(vu, neg);
    }
}

int rt_conic_cyl_tess(struct nmgregion **r, struct model *m, const struct conic_cyl *cc,
                      const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    struct cct_scratch sc;
    struct shell *s;
    int n, i;

    point_t lo, hi;
    rt_conic_cyl_bbox(cc, &lo, &hi);
    if (!rt_conic_resolvable(lo, hi, tol, cc->hyperbolic ? "rt_rhc_tess" : "rt_rpc_tess"))
        return RT_CONIC_CYL_NO_PLANE;
    struct rt_pnt_node *list = rt_conic_cyl_section(cc, ttol, 1, &n);

    n = cct_thin(list, tol->dist);
    cct_alloc(&sc, n);
    cct_points(&sc, cc, list);
    *r = nmg_mrsv(m);
    s = (struct shell *)(*r)->s_hd.forw;
    cct_faces(&sc, s);
    for (i = 0; i < n + 2; i++)
        if (nmg_fu_planeeqn(sc.fu[i], tol) < 0) {
            cct_release(&sc);
            return RT_CONIC_CYL_NO_PLANE;
        }
    for (i = 0; i < n; i++) {
        cct_vertex_normals(&sc, sc.fv[i], &sc.norm[3 * i]);
        cct_vertex_normals(&sc, sc.rev[i], &sc.norm[3 * i]);
    }
    nmg_gluefaces(sc.fu, n + 2, rt_vlfree(), tol);
    nmg_region_a(*r, tol);
    cct_release(&sc);
    return 0;
}
